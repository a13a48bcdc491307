// TK_FormDCSProjection, the projection editor: for every element of a
// destination space the element of a source space that supplies its data,
// paired from two grids, built from the inverse projection, stored by code.
// Opened modally by K_EditDCSProjection (the data tree's object menu and the
// atlas archive services); at most one exists.
#pragma once
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/ui/space_forms.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "platform/managed.h"

class TK_UDDCSpace;
class TK_UDVector;

class TK_FormDCSProjection : public TK_FormCSDropBase {
  Q_OBJECT
public:
  explicit TK_FormDCSProjection(QWidget* AParent = nullptr);
  ~TK_FormDCSProjection() override;

  TK_UDDCSpace *Src = nullptr, *Dst = nullptr;
  TK_UDVector* Proj = nullptr;
  std::vector<int32_t> Links;  // per destination element: the linked source element or -1
  QToolBar* ToolBar = nullptr;
  QComboBox *CmBSListS = nullptr, *CmBSListD = nullptr, *CmBPList = nullptr;
  QLineEdit *EdComment = nullptr, *EdID = nullptr;
  TK_FrameRAEdit *FrameS = nullptr, *FrameD = nullptr;
  QPushButton *BBtnAdd = nullptr, *BBtnDel = nullptr;
  QAction *CreateA = nullptr, *BuildByRProjA = nullptr, *AddItemsA = nullptr, *DelItemsA = nullptr,
          *RenameA = nullptr, *CloseA = nullptr, *SaveA = nullptr, *DeleteA = nullptr;
  // "Проекция" (the projection's commands) and "Правка" (pairing)
  QMenuBar* MenuBar = nullptr;
  QMenu *MnProj = nullptr, *MnEdit = nullptr;

  // Both lists filled; the projection's spaces (nil: the remembered ones)
  // and the projection shown.
  void PrepareForm(TK_UDVector* proj);
  // Asks to save, then shows the spaces and their projections; false on Cancel.
  bool SelectSpaces(TK_UDDCSpace* src, TK_UDDCSpace* dst, TK_UDVector* proj);
  // The projections from the source to the destination, in directory order.
  std::vector<TK_UDVector*> Projections() const;
  bool ShowProjection(TK_UDVector* proj);
  // ">>": the selected source rows linked to destination rows from the top
  // of the destination selection down.
  void AddItems();
  // "X": the selected destination rows unlinked.
  void DelItems();
  void BuildByRProj();
  void CreateProjection();
  void RenameProjection();

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
  // A projection created here deleted.
  void DropEdits() override;

private:
  TK_FRAData *dataS_ = nullptr, *dataD_ = nullptr;
  p3::HRef varS_ = 0, varD_ = 0;
  std::vector<TK_UDDCSpace*> spaces_;
  std::vector<TK_UDVector*> projs_;
  bool filling_ = false;
  bool created_ = false;
  void ShowLinks();
  void FillProjList(TK_UDVector* select);
  void SetEditActions();
  int32_t IndexOfSpace(TK_UDDCSpace* s) const;
  // The constructor's parts, in the order it runs them.
  void BuildPanels();
  void BuildActions();
  void ConnectControls();
};

TK_FormDCSProjection* K_DCSProjectionEditorForm();
// Edits the projection (nil: the remembered spaces); modal: whether it
// stored, else shown without waiting (false).
bool K_EditDCSProjection(TK_UDVector* proj, TN_BaseForm* ownerForm,
                         std::function<bool(void* sender, uint8_t code)> onApply, bool modal = true);
