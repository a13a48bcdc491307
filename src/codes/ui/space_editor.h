// TK_FormDCSpace, the code space editor: the elements of one data code space
// (code, name, third text) in a record-array grid, with creating, renaming,
// importing and exporting spaces; its store carries the element changes to
// every subspace, projection and vector of the space. Opened by the edit
// function "TK_UDDCSpace", K_EditDCSpace and K_ShowDCSpaceEditor; at most
// one exists.
#pragma once
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/space_store.h"
#include "codes/ui/space_forms.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "tree/record_lists.h"

class TK_UDDCSpace;

// The file choice of the code-space editors: (save, caption, name) -> true
// with name set, false when cancelled. TK_CSChoiceHooks::ChooseFile
// (codes/hooks.h), else the file-name dialog.
bool K_CSChooseFile(bool save, const std::string& caption, std::string& name);

class TK_FormDCSpace : public TK_FormCSDropBase {
  Q_OBJECT
public:
  explicit TK_FormDCSpace(QWidget* AParent = nullptr);
  ~TK_FormDCSpace() override;

  TK_UDDCSpace* Space = nullptr;  // the space shown
  int32_t SpaceInd = -1;          // its list index (-1: created, not stored)
  uint32_t AccessFlags = 1;       // bit 0 editable, bit 1 list locked
  QToolBar* ToolBar = nullptr;
  QMenuBar* MenuBar = nullptr;
  QMenu *MnFile = nullptr, *MnEdit = nullptr, *MnView = nullptr;
  QComboBox* CmBSList = nullptr;
  QLineEdit* EdID = nullptr;
  TK_FrameRAEdit* FrameRAEdit = nullptr;
  TK_FRAData* FRAData = nullptr;
  QAction *CreateDCSpaceA = nullptr, *ImportDCSpaceA = nullptr, *ExportDCSpaceA = nullptr,
          *RenameDCSpaceA = nullptr, *AddRowA = nullptr, *CloseA = nullptr, *EditAliasesA = nullptr,
          *OpenDCSpaceA = nullptr, *SaveCurDCSpaceA = nullptr, *DeleteDCSpaceA = nullptr;

  // The list refilled from the code-space root; the space (nil: the
  // remembered list index, else the first) shown.
  void PrepareForm(TK_UDDCSpace* space);
  // Asks to save, then shows the space; false on Cancel.
  bool ShowSpace(TK_UDDCSpace* space);
  // The grid's rows in displayed order.
  std::vector<TK_DCSpaceEditRow> DisplayedRows() const;
  void CreateSpace();
  void RenameSpace();
  // The file chosen and read into the space (refused while the space has
  // other subspaces); the rows shown again and the form changed.
  void ImportSpace();
  void ExportSpace();
  // After the save question ("Yes" or nothing changed) the space's "Aliases"
  // table in the subspace table editor.
  void EditAliases();
  // Selects data rows first .. first + count - 1.
  void SelectRows(int32_t first, int32_t count);
  // The selected data rows (first, count); (0, 0) without a selection.
  void SelectedRows(int32_t& first, int32_t& count) const;
  std::string DupCodeMessage(const std::string& code, int32_t row1, int32_t row2);
  // The editing actions and the list follow the access flags.
  void SetEditActions();

protected:
  bool StoreCurrent() override;
  void AfterApply() override;
  void ForgetCurrent() override;
  // A new space deleted, an import put back.
  void DropEdits() override;

private:
  // What the first import since the last store replaced.
  struct ImportBackup {
    bool Taken = false;
    std::vector<std::string> Texts[3];
    std::string Name, Aliase;
  };
  ImportBackup backup_;
  bool created_ = false;  // Space was created here and never stored
  bool filling_ = false;  // the list is being filled
  p3::HRef editVar_ = 0;
  std::vector<TK_UDDCSpace*> listed_;
  std::function<void(int32_t)> frameAddRows_;

  void LoadRows();
  void FillList();
  void ListActivated(int index);
  void ListTextEdited(const QString& text);
  // The constructor's parts, in the order it runs them.
  void BuildPanels();
  void BuildActions();
};

TK_FormDCSpace* K_DCSpaceEditorForm();
// Edits the space in the one editor; modal: whether a store happened.
bool K_EditDCSpace(TK_UDDCSpace* space, TN_BaseForm* ownerForm, bool modal,
                   std::function<bool(void* sender, uint8_t code)> onApply);
// Shows the editor without waiting, with the access flags, rows first ..
// first + count - 1 selected when count is not 0.
void K_ShowDCSpaceEditor(TK_UDDCSpace* space, int32_t first, int32_t count, uint32_t accessFlags,
                         TN_BaseForm* ownerForm);
// The open editor's space and selected data rows; nil and zeros when closed.
void K_GetDCSpaceEditorState(TK_UDDCSpace*& space, int32_t& first, int32_t& count);
// The edit function "TK_UDDCSpace": data is the variable holding the object.
bool K_EditUDDCSpaceFunc(void* data, TK_RAEditFuncCont& cont);
