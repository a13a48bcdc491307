// TK_FormDCSSpace, the subspace editor: the elements of a data code space on
// the left, the chosen list of a subspace on the right; creating, storing
// (the vectors on the subspace follow when the user agrees), renaming,
// import with its undo copy, export, and moving every vector of a subspace
// to another. The full subspace and projections are shown read-only. Opened
// by the edit function "TK_UDDCSSpace" and K_EditDCSSpace; at most one exists.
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
#include "tree/record_lists.h"

class TK_UDDCSpace;
class TK_UDDCSSpace;
class TK_UDVector;

class TK_FormDCSSpace : public TK_FormCSDropBase {
  Q_OBJECT
public:
  explicit TK_FormDCSSpace(QWidget* AParent = nullptr);
  ~TK_FormDCSSpace() override;

  TK_UDDCSpace* Space = nullptr;
  TK_UDVector* CSS = nullptr;  // the subspace or projection shown
  int32_t CSSInd = -1;         // its list index (-1: created, not stored)
  QToolBar* ToolBar = nullptr;
  QComboBox *CmBSList = nullptr, *CmBSSList = nullptr;
  QLineEdit* EdID = nullptr;
  TK_FrameRAEdit *FrameS = nullptr, *FrameSS = nullptr;
  QPushButton *BBtnAdd = nullptr, *BBtnDel = nullptr;
  QAction *CreateDCSSpaceA = nullptr, *ImportA = nullptr, *ExportA = nullptr, *AddSSItemsA = nullptr,
          *RenameA = nullptr, *ReLinkA = nullptr, *CloseA = nullptr, *OpenA = nullptr, *SaveA = nullptr;
  // "Подпространство" (the subspace's commands) and "Правка" (the list's rows)
  QMenuBar* MenuBar = nullptr;
  QMenu *MnSSpace = nullptr, *MnEdit = nullptr;

  // The space list filled; the subspace (nil: the remembered indexes) shown.
  void PrepareForm(TK_UDVector* css);
  // Asks to save; then the space's elements, its subspace list and the
  // subspace (nil: the first child) shown. False on Cancel.
  bool SelectSpace(TK_UDDCSpace* space, TK_UDVector* css);
  bool ShowSSpace(TK_UDVector* css);
  // Whether the shown list is read-only (the full subspace, a projection).
  bool ViewOnly() const;
  // The element of every right row in grid order.
  std::vector<int32_t> DisplayedList() const;
  // ">>": the selected left elements appended and selected.
  void AddSSItems();
  void CreateSSpace();
  void RenameSSpace();
  void ImportSSpace();
  void ExportSSpace();
  // Every vector of the current archive on the shown subspace re-linked to
  // the chosen one.
  void ReLinkCSSData();

protected:
  bool StoreCurrent() override;
  void AfterApply() override;
  void ForgetCurrent() override;
  // A new subspace deleted, an import put back.
  void DropEdits() override;

private:
  TK_FRAData *dataS_ = nullptr, *dataSS_ = nullptr;
  p3::HRef varS_ = 0, varSS_ = 0;
  std::vector<TK_UDDCSpace*> spaces_;
  std::vector<TK_UDVector*> subs_;  // the children of "SubSpaces" listed
  bool filling_ = false;
  bool created_ = false;
  bool backupTaken_ = false;
  std::vector<int32_t> backup_;  // the list the first import since the last store replaced
  std::function<void(int32_t)> frameAddRows_;

  void FillSubList();
  void ShowList(const std::vector<int32_t>& list);
  void SetEditActions();
  // The constructor's parts, in the order it runs them.
  void BuildPanels();
  void BuildActions();
  void ConnectControls();
};

TK_FormDCSSpace* K_DCSSpaceEditorForm();
// Edits the subspace (nil: the remembered one); modal: whether it stored,
// else shown without waiting (false).
bool K_EditDCSSpace(TK_UDVector* css, TN_BaseForm* ownerForm,
                    std::function<bool(void* sender, uint8_t code)> onApply, bool modal = true);
// The edit function "TK_UDDCSSpace": data is the variable holding the object.
bool K_EditUDDCSSpaceFunc(void* data, TK_RAEditFuncCont& cont);
