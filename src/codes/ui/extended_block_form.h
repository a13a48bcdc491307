// TK_FormUDERDBlock: the editor window of an extended data-block object
// ("TK_UDERDBlock" and the archive action frame). It hosts
// TK_FrameERDBlockEdit, loads the frame's attribute-type candidates from the
// files the program ini names, and keeps the frame's layout next to its own.
#pragma once
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <cstdint>
#include <functional>

#include "codes/ui/change_protocol.h"

class TK_FrameERDBlockEdit;
class TK_UDCSDBlock;
struct TK_RAEditFuncCont;

class TK_FormUDERDBlock : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormUDERDBlock(QWidget* AParent = nullptr);

  TK_FrameERDBlockEdit* FrameERDBlockEdit = nullptr;
  QToolBar* ToolBar = nullptr;
  QMenu* MnObject = nullptr;  // "Объект"
  QLineEdit* EdID = nullptr;
  QAction *CreateUDERDBlock = nullptr, *SelectUDERDBlock = nullptr, *RenameUDERDBlock = nullptr,
          *CloseAction = nullptr;
  QToolButton* TBRebuildCurFrame = nullptr;
  TK_UDCSDBlock* Blk = nullptr;
  TN_UDBase* NewObjFolder = nullptr;

  bool ShowUDERDBlock(TK_UDCSDBlock* ABlock);
  // A new extended block object ("DataBlock", alias "Данные"): folder, name
  // and alias, then the element type.
  void CreateUDERDBlockExecute();
  void ApplyExecute() override;
  void OKToAllExecute();
  void CancelToAllExecute();
  void CurStateToMemIni() override;
  void MemIniToCurState() override;
  // The frame's three candidate lists from the files of [FERDBlock].
  void LoadAttrTypes();

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
  void AfterApply() override;
  bool ShowListed(TN_UDBase* AObj) override;
  TN_UDBase* ShownObject() const override;
};

bool K_EditUDERDBlock(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                      std::function<bool(void* sender, uint8_t code)> AOnApply);
bool K_EditUDERDBlockFunc(void* data, TK_RAEditFuncCont& cont);
