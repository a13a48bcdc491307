// TK_FormUDCDim, the code-dimension editor: the elements of one dimension
// (code, name, third text) in a record-array grid; its store turns the
// edited rows into a new element order and runs the change protocol, so
// every sub-dimension, relation, correspondence and data block of the
// current archive follows. Opened by K_EditCDim and the edit function
// "TK_UDCDim"; at most one exists.
#pragma once
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/dimension_store.h"
#include "codes/ui/change_protocol.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "tree/record_lists.h"

class TK_UDCDIM;

class TK_FormUDCDim : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormUDCDim(QWidget* AParent = nullptr);
  ~TK_FormUDCDim() override;

  TK_UDCDIM* CDim = nullptr;             // the dimension shown
  TN_UDBase* NewObjFolder = nullptr;     // folder of new dimensions
  QMenuBar* MenuBar = nullptr;
  // "Объект" (create, rename, exit), "Изменить" (add, insert, delete row,
  // copy, paste, search), "Вид" (rebuild, transpose).
  QMenu *MnObject = nullptr, *MnEdit = nullptr, *MnView = nullptr;
  QToolBar* ToolBar = nullptr;
  QLineEdit* EdID = nullptr;
  TK_FrameRAEdit* FrameRAEdit = nullptr;
  TK_FRAData* FRAData = nullptr;
  QAction *CreateCDimA = nullptr, *RenameCDimA = nullptr, *CloseA = nullptr;

  // Flags cleared, close reason 4, default folder, the grid emptied; then
  // the dimension shown at the top of the object list (nil: the list's
  // newest entry).
  void InitData(TK_UDCDIM* cdim);
  // Asks to save, then shows the dimension's elements; false on Cancel.
  bool ShowCDim(TK_UDCDIM* cdim);
  // The grid's rows in displayed order.
  std::vector<TK_CDimEditRow> DisplayedRows() const;
  // A new dimension in the folder after the rename dialog.
  void CreateCDim();
  void RenameCDim();
  // The duplicate-code message of the frame description.
  std::string DupCodeMessage(const std::string& code, int32_t row1, int32_t row2);

protected:
  bool StoreCurrent() override;
  void AfterApply() override;
  void ForgetCurrent() override;
  bool ShowListed(TN_UDBase* obj) override;
  TN_UDBase* ShownObject() const override;

private:
  void LoadRows(TK_UDCDIM* cdim);
  void SetGridActions(bool enabled);
  void NewRowsAdded(int32_t count);
  p3::HRef editVar_ = 0;  // the variable holding the TK_CDimEdit array
  std::function<void(int32_t)> frameAddRows_;
};

// The one code-dimension editor; null when none is open.
TK_FormUDCDim* K_CDimEditorForm();
// Edits cdim in the one editor (reused when open): shown modeless or modal;
// whether it stored.
bool K_EditCDim(TK_UDCDIM* cdim, TN_BaseForm* ownerForm, bool modeless,
                std::function<bool(void* sender, uint8_t code)> onApply);
// The edit function "TK_UDCDim": data is the variable holding the object.
bool K_EditUDCDimFunc(void* data, TK_RAEditFuncCont& cont);
