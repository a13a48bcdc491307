// The relation editor windows: TK_FormCDRel edits a bare relation array in
// a caller's variable, TK_FormUDCDRel a relation object, the data laid
// along it following its row moves. Opened by the edit functions
// "arrayof TK_CDRel" and "TK_UDCDRel" and the archive action frame.
#pragma once
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>

#include "codes/ui/change_protocol.h"

class TK_FrameECDRel;
class TK_RArray;
class TK_UDCDRel;
struct TK_RAEditFuncCont;

class TK_FormCDRel : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormCDRel(QWidget* AParent = nullptr);

  TK_FrameECDRel* FrameECDRel = nullptr;
  QPushButton* BtCreate = nullptr;
  void* PVar = nullptr;  // the caller's variable holding the relation array
  bool Counted = false;  // a new relation counts its object references

  // Shows the array in *APVar (none: a new empty relation at once).
  void SetRArray(void* APVar);
  // "Создать": a new empty relation (no dimension, type 0).
  void CreateCDRel();

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
};

class TK_FormUDCDRel : public TK_FormCSEditBase {
  Q_OBJECT
public:
  explicit TK_FormUDCDRel(QWidget* AParent = nullptr);

  TK_FrameECDRel* FrameECDRel = nullptr;
  QLineEdit* EdID = nullptr;
  QPushButton *BtCreate = nullptr, *BtRename = nullptr;
  TK_UDCDRel* Rel = nullptr;
  TN_UDBase* NewObjFolder = nullptr;

  bool ShowUDCDRel(TK_UDCDRel* ARel);
  // A new relation object ("CDR", alias "Untitled") in a chosen folder.
  void CreateUDCDRel();
  void RenameUDCDRel();

protected:
  bool StoreCurrent() override;
  void ForgetCurrent() override;
  bool ShowListed(TN_UDBase* AObj) override;
  TN_UDBase* ShownObject() const override;
};

bool K_EditCDRelRArray(void* APVar, TN_BaseForm* AOwnerForm, bool AModeless, bool ACounted,
                       std::function<bool(void* sender, uint8_t code)> AOnApply);
bool K_EditUDCDRel(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                   std::function<bool(void* sender, uint8_t code)> AOnApply);
bool K_EditCDRelRArrayFunc(void* data, TK_RAEditFuncCont& cont);
bool K_EditUDCDRelFunc(void* data, TK_RAEditFuncCont& cont);
