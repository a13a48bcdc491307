// TK_FRADataDeliveryForm: copies the values of the marked columns of a
// grid's current record into the same fields of the record-array objects
// marked in its tree (and their descendants), or only counts where they
// differ; it can then show the objects changed. The grid's SendFVals action
// opens it.
#pragma once
#include <QAction>
#include <QCheckBox>
#include <QStatusBar>

#include <string>
#include <vector>

#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/tree_frame.h"
#include "platform/strings.h"

class TK_FRADataDeliveryForm : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TK_FRADataDeliveryForm(QWidget* AParent = nullptr);
  ~TK_FRADataDeliveryForm() override;

  TN_VTreeFrame* VTreeFrame = nullptr;
  QCheckBox *ChBUseChilds = nullptr, *ChBSkipFieldsReplace = nullptr, *ChBUseAllAvailableFields = nullptr,
            *ChBUseObjType = nullptr;
  QStatusBar* StatusBar = nullptr;
  QAction *SendFieldValues = nullptr, *ShowChangedObjs = nullptr, *ShowFileds = nullptr;

  TK_FrameRAEdit* Frame = nullptr;
  TN_UDBase* RootObj = nullptr;
  std::string RootPath;
  p3::TStringList MarkedPaths, ExpandedPaths;
  struct TField {
    void* Src = nullptr;
    TK_SPLDataType Type;
    std::string Path;
  };
  std::vector<TField> Fields;
  int32_t ChangedFields = 0;
  std::vector<TN_UDBase*> ChangedObjs, ChangedMarked;
  p3::TStringList ChangedPaths;
  bool ChangedView = false;

  // Binds the frame and shows the form (closes at once without cells).
  void ShowFor(TK_FrameRAEdit* frame);
  int32_t CollectFields();
  void SendFieldValuesExecute();
  // The delivery itself over the given marked objects (the tree's marks).
  void DeliverTo(const std::vector<TN_UDBase*>& marked);
  void ShowChangedObjsExecute();
  void ShowFiledsExecute();
  void CurStateToMemIni() override;
  void MemIniToCurState() override;
  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;
  std::string StatusText() const;

private:
  void ProcessObject(TN_UDBase* obj, TN_UDBase* marked);
  void LeaveChangedView();
  TN_UDBase* sourceObj_ = nullptr;
};
