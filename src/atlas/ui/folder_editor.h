// The web folder editor: the folder's common record (captions and the way
// its children are captioned) in one grid, its children with their captions
// in another; storing reorders the children by the rows. Opened through the
// edit-function registry for "TK_QzWebFolder:TK_UDQzWFolder".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "atlas/ui/editor_forms.h"
#include "platform/managed.h"

class TN_UDBase;

class TK_FormQzFolder : public TK_FormQzBase0 {
  Q_OBJECT
public:
  explicit TK_FormQzFolder(QWidget* AParent = nullptr);
  ~TK_FormQzFolder() override;

  TK_FrameRAEdit *CommonFrame = nullptr, *ItemsListFrame = nullptr;
  TK_FRAData *CommonData = nullptr, *ItemsData = nullptr;
  QToolBar* ToolBar1 = nullptr;
  TN_UDBase* Folder = nullptr;

  void FormShow() override;
  void SaveData() override;

  // The naming type shown in the common grid.
  int32_t ShownWENType() const;
  // The rows of the items grid in row order: each row's object and caption.
  std::vector<TN_UDBase*> RowObjects() const;
  std::vector<std::string> RowCaptions() const;
  // The caption of obj by a naming type (2: its alias).
  static std::string CaptionByType(TN_UDBase* obj, int32_t type);

protected:
  void ForgetData() override;

private:
  void CommonChanged();
  void SetItemsCaptionsReadOnly();
  p3::HRef commonVar_ = 0, itemsVar_ = 0;
  int32_t shownType_ = 0;
};

// data: the variable holding the folder.
bool K_OpenQzFolderForm(void* data, TK_RAEditFuncCont& cont);
