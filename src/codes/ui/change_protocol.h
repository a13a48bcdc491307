// The object choice and the change protocol shared by the dimension editors: the unchanged look
// ("Выход", "Отказ" and "Применить" disabled) and the changed look, the save
// question, OK, Cancel and Apply with the close codes handed to the caller's
// apply method, and warnings shown in a box and on the status bar. The
// code-dimension, sub-dimension and correspondence editors derive from it.
#pragma once
#include <QPushButton>
#include <QStatusBar>

#include <cstdint>
#include <functional>
#include <string>

#include "forms/ui/base_form.h"
#include "forms/ui/tree_select.h"

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class TK_FrameRAEdit;
class TK_UDFilter;
class TN_UDBase;

// The object choices of the editors (a folder, a dimension, a target):
// (caption, root, filter, default) -> the chosen object, null when cancelled.
// TK_CSChoiceHooks::ChooseObj (codes/hooks.h), else the data-tree selection
// dialog.
TN_UDBase* K_CSChooseObj(const std::string& caption, TN_UDBase* root, TK_UDFilter* filter, TN_UDBase* def);

struct TK_RAEditFuncCont;
// An edit function's apply method with the close code (the plain one
// wrapped), and its owner form.
std::function<bool(void* sender, uint8_t code)> K_CSApplyOf(TK_RAEditFuncCont& cont);
class TN_BaseForm;
TN_BaseForm* K_CSOwnerForm(TK_RAEditFuncCont& cont);

// The duplicate-code message of an editor's frame description object: its
// SPL method "GetErrorMessage" (code and the two 0-based rows) fills its
// "ErrorMessage" field; without either, "<code> <row1> <row2>".
std::string K_CSDupCodeMessage(TN_UDBase* descrObj, const std::string& code, int32_t row1, int32_t row2);

// The rename dialog on obj; on OK the name and then the alias are made
// unique in its folder and the folder's tree nodes refreshed. False when
// cancelled.
bool K_CSRenameObj(TN_UDBase* obj);

// Two grids side by side with four buttons between them (names, captions
// ">", ">>", "X<", "X<<" and hints as given), the right grid stretched by
// rightStretch.
struct TK_CSTwoGrids {
  TK_FrameRAEdit *Left = nullptr, *Right = nullptr;
  QPushButton* Buttons[4] = {};
};
TK_CSTwoGrids K_CSBuildTwoGrids(QWidget* owner, const char* leftName, const char* rightName,
                                const char* const buttonNames[4], const char* const hintsUtf8[4], int rightStretch);

class TK_FormCSEditBase : public TK_FormBase {
  Q_OBJECT
public:
  explicit TK_FormCSEditBase(QWidget* AParent = nullptr);

  QVBoxLayout* MainLayout = nullptr;
  QPushButton *BtApply = nullptr, *BtCancel = nullptr, *BtOK = nullptr;
  QStatusBar* StatusBar = nullptr;

  bool Changed = false;
  int32_t ButtonResult = 0;  // 6 after OK, 7 after Cancel, 0 otherwise
  uint8_t CloseReason = 4;   // 4 after show, cancel and apply, 3 after a store
  bool Stored = false;       // returned to a modal caller
  bool* StoredOut = nullptr; // where a modal caller reads Stored after the close
  // The caller's apply method: (form, code) with code 0 applied, 3 stored or
  // renamed, 4 closed without storing.
  std::function<bool(void* sender, uint8_t code)> OnApply;

  void SetChangedState();
  void SetUnchangedState();
  // Without changes: true. With changes: OK stores, Cancel drops, else the
  // question "Данные были изменены - запомнить?" (Yes stores, No drops,
  // Cancel stops the operation that asked: false). A failed store is false.
  bool AskToSave();
  // A warning box, also on the status bar, with a beep.
  void ShowWarning(const std::string& text);
  void CallOnApply(uint8_t code);
  // A push button of the form's button row, named and captioned (CP1251),
  // running its command with errors shown.
  QPushButton* AddButton(QHBoxLayout* row, const char* name, const char* caption, std::function<void()> run);

  virtual void ApplyExecute();
  void OKExecute();
  void CancelExecute();
  // A row "ID :" with a read-only edit (returned in edID), inserted at the
  // top of the layout.
  QHBoxLayout* AddIDRow(QLineEdit*& edID);
  // Shows the form modally and returns whether it stored.
  bool ShowModalStored();

  // The object list (none in windows without one): objects of class code
  // AClassInd under the current archive, chosen by "..." in the selection
  // window titled ADialogCaption; its paths are kept in the ini section
  // named the form's ini name followed by AIniSuffix, one line per key
  // "0", "1", .... A choice shows the object (ShowListed).
  TK_FrameUDList* FrameUDList = nullptr;
  std::string ListIniSuffix;
  TK_FrameUDList* AddObjectList(const char* AName, int32_t AClassInd, const std::string& ADialogCaption,
                                const char* AIniSuffix);
  // The object put at the top of the list without being shown again.
  void ListObject(TN_UDBase* AObj);
  // On opening: the given object, put at the top of the list; else the
  // object of the list's newest line (null when it names none).
  TN_UDBase* ListedOrLast(TN_UDBase* AGiven);
  // The list's top line and entry follow a renamed object.
  void RelistRenamed();
  void CurStateToMemIni() override;
  void MemIniToCurState() override;

  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;
  bool IsDataChanged() override { return Changed; }

protected:
  // The object list chose AObj: shows it; false when the save question was
  // cancelled (the list then goes back to the shown object).
  virtual bool ShowListed(TN_UDBase* AObj) {
    (void)AObj;
    return true;
  }
  // The object shown; null when none.
  virtual TN_UDBase* ShownObject() const { return nullptr; }

  // Writes the edited data back; false leaves everything as it was.
  virtual bool StoreCurrent() = 0;
  // After a successful store by "Применить": the current object shown again.
  virtual void AfterApply() {}
  // Called once the close is decided: the object is forgotten.
  virtual void ForgetCurrent() {}

private:
  bool listQuiet_ = false;  // a choice made by the form itself, not the user
};
