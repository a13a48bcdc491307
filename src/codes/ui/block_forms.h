// The data-block editor windows: TK_FormCSDBlock edits a bare block array
// in a caller's variable (opened by "arrayof " + each block type with
// TK_CSDBAttrs attributes), TK_FormUDCSDBlock a block object ("TK_UDCSDBlock"
// and the archive action frame). Both host TK_FrameCSDBlockEdit; the value
// grid's nested editors may close them with OK or Cancel for all.
#pragma once
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <string>

#include "codes/ui/change_protocol.h"

class TK_FrameCSDBlockEdit;
class TK_RArray;
class TK_UDCSDBlock;
struct TK_RAEditFuncCont;

// Shared by the two block windows: the frame, the tool bar with the frame's
// transpose, rebuild and structure actions, Apply that leaves the edit
// function's result false, and the grid's requests.
class TK_FormBlockBase : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormBlockBase(QWidget* AParent = nullptr);

  TK_FrameCSDBlockEdit* FrameCSDBlockEdit = nullptr;
  QToolBar* ToolBar = nullptr;
  QMenu* MnObject = nullptr;  // "Объект"
  QAction* CloseAction = nullptr;  // "Выход": the window closes

  void ApplyExecute() override;
  virtual void OKToAllExecute();
  virtual void CancelToAllExecute();

protected:
  void AfterApply() override;
  virtual void ShowAgain() = 0;
};

class TK_FormCSDBlock : public TK_FormBlockBase {
  Q_OBJECT
public:
  explicit TK_FormCSDBlock(QWidget* AParent = nullptr);
  ~TK_FormCSDBlock() override;

  QPushButton *BtOKToAll = nullptr, *BtCancelToAll = nullptr;
  QAction* CreateCSDBlock = nullptr;
  void* PVar = nullptr;           // the caller's variable holding the block array
  TK_RArray* BlockArray = nullptr;  // the block shown (the variable's, or a new one owned here)
  bool OwnsBlock = false;
  bool Counted = false;  // a new block counts its object references
  bool ToAllMode = false;

  // Shows the array in *APVar (none: the element type is asked at once).
  void SetRArray(void* APVar);
  // "Создать блок данных ...": a new empty block of a chosen type.
  void CreateCSDBlockExecute();
  void OKToAllExecute() override;
  void CancelToAllExecute() override;
  void SetLook(bool changed);

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
  void ShowAgain() override;
};

class TK_FormUDCSDBlock : public TK_FormBlockBase {
  Q_OBJECT
public:
  explicit TK_FormUDCSDBlock(QWidget* AParent = nullptr);

  QLineEdit* EdID = nullptr;
  QAction* CreateUDCSDBlock = nullptr;
  QAction *SelectUDCSDBlock = nullptr, *RenameUDCSDBlock = nullptr;
  TK_UDCSDBlock* Blk = nullptr;
  TN_UDBase* NewObjFolder = nullptr;

  bool ShowUDCSDBlock(TK_UDCSDBlock* ABlock);
  // A new block object ("DataBlock", alias "Данные") in a chosen folder.
  void CreateUDCSDBlockExecute();
  void OKToAllExecute() override;

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
  bool ShowListed(TN_UDBase* AObj) override;
  TN_UDBase* ShownObject() const override;
  void ShowAgain() override;
};

bool K_EditCSDBlockRArray(void* APVar, TN_BaseForm* AOwnerForm, bool AModeless, bool ACounted,
                          std::function<bool(void* sender, uint8_t code)> AOnApply);
bool K_EditUDCSDBlock(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                      std::function<bool(void* sender, uint8_t code)> AOnApply);
bool K_EditCSDBlockRArrayFunc(void* data, TK_RAEditFuncCont& cont);
bool K_EditUDCSDBlockFunc(void* data, TK_RAEditFuncCont& cont);
// "arrayof " + the name of every block type with TK_CSDBAttrs attributes,
// all with one shared context; run once the SPL units are loaded.
void K_RegisterCSDBlockEditFuncs();
