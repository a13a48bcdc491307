// The shared small dialogs: the text editor, selection from a list, the
// file-name dialog, the rename dialog, the string dialogs, the message form
// and the page view, with the routines that create, fill and show them. Windowed, the
// forms layer installs the message form and the string dialogs behind the
// routines of forms/dialog_routines.h (N_InstallFormsUi).
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/ui/base_form.h"
#include "forms/ui/tree_select.h"
#include "platform/strings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TK_UDFilter;
struct TN_DirEntryPar;
class QTextEdit;
class TN_FileNameFrame;
class TN_UDBase;

// ---- text editor ----
class TK_FormTextEdit : public TK_FormBase {
  Q_OBJECT
public:
  QWidget* Panel1;
  QPlainTextEdit* MMemo;
  QTextEdit* REMemo;  // hidden
  QPushButton* BtOK;
  QPushButton* BtCancel;
  std::string SavedCaption;  // put back on close
  QPlainTextEdit* CurMemo;   // always MMemo

  explicit TK_FormTextEdit(QWidget* AParent = nullptr);
  // View only: shows the form and returns false at once (read-only memo).
  // Otherwise modal; true with the memo's text on OK.
  bool EditText(std::string& AText, const std::string& ACaption, bool AViewOnly);
  bool EditStrings(p3::TStringList& AStrings, const std::string& ACaption, bool AViewOnly);
  void BtFormCloselClick(int32_t AModalResult);
  void MemIniToCurState() override;
  void FormClose(TN_CloseAction& Action) override;

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  std::string* resultText_ = nullptr;
};
TK_FormTextEdit* K_GetFormTextEdit(TN_BaseForm* AOwner, const std::string& AIniName);

// ---- selection from a list ----
class TK_FormSelectFromCombo : public TN_BaseForm {
  Q_OBJECT
public:
  QComboBox* CmBList;
  explicit TK_FormSelectFromCombo(QWidget* AParent = nullptr);
  // True only when OK was given on an index other than the incoming one,
  // which then becomes AIndex.
  bool SelectItem(int32_t& AIndex, const std::string& ACaption);

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  int32_t* chosen_ = nullptr;
};
TK_FormSelectFromCombo* K_GetFormSelectFromCombo(TN_BaseForm* AOwner);
bool K_SelectFromStrings(const p3::TStringList& AStrings, int32_t& AIndex, const std::string& ACaption);
// Items: the children by alias-or-name; the current child (else the last)
// preselected.
bool K_SelectUDChild(TN_UDBase* AParent, TN_UDBase*& AChild, const std::string& ACaption);
// Items: the SPL base type names of codes 0 to 23 (each with its code),
// then the sorted names of the user record, array and class types (each
// with its descriptor). Codes 0 to 23 preselect themselves, a descriptor's
// code its item; on a change ATypeCode becomes the chosen item's code.
bool K_SelectSPLDataType(int32_t& ATypeCode, const std::string& ACaption);
// The items of K_SelectSPLDataType: the base or descriptor code of each line.
void K_GetSPLTypeSelectItems(p3::TStringList& AItems, std::vector<int32_t>& ACodes);
// Items: the key names of the section of the program ini; none preselected.
bool K_SelectIniSectionKey(const std::string& ASection, std::string& AKey, const std::string& ACaption);

// ---- file name ----
class TK_FormFileName : public TN_BaseForm {
  Q_OBJECT
public:
  TN_FileNameFrame* FileNameFrame;
  QPushButton* BtOK;
  QPushButton* BtCancel;
  bool FreeAfterUse = false;
  explicit TK_FormFileName(QWidget* AParent = nullptr);
  void FormClose(TN_CloseAction& Action) override;
};
// The shared dialog (nullptr before the first call or after a freeing one).
TK_FormFileName* K_FileNameForm();
// Frees the shared dialog kept hidden for the next call (the windows' end).
void K_FreeFileNameForm();
bool K_SelectFileNameDlg(p3::TStringList* AHistory, const std::string& AStartName, const std::string& ACaption,
                         std::string& AResult, bool AFreeAfterUse);

// ---- rename ----
class TK_FormUDRename : public TN_BaseForm {
  Q_OBJECT
public:
  QLineEdit* EdName;
  QLineEdit* EdAliase;
  QPushButton* BtOK;
  QPushButton* BtCancel;
  explicit TK_FormUDRename(QWidget* AParent = nullptr);
};
bool K_EditNameAndAliase(std::string& AName, std::string& AAliase);
bool K_EditUDObjNameAndAliase(TN_UDBase* AObj);

// ---- strings ----
class TN_StrEditForm : public TN_BaseForm {
  Q_OBJECT
public:
  QLabel* label1;
  QComboBox* mb1;
  QLineEdit* edStr1;
  QLineEdit* edStr2;
  QPushButton* bnOk;
  QPushButton* bnCancel;
  explicit TN_StrEditForm(QWidget* AParent = nullptr);
};
// The windowed forms behind N_EditStringDlg and N_SelectStringDlg.
bool N_EditStringByForm(std::string& AText, const std::string& ACaption, int32_t AWidth, const std::string& ALabel);
int32_t N_SelectStringByForm(const p3::TStringList& AStrings, int32_t AIndex, const std::string& ACaption,
                             const std::string& ALabel);

// ---- message form ----
class TN_MsgDialogForm : public TN_BaseForm {
  Q_OBJECT
public:
  static constexpr int32_t BaseHeight = 140;  // of the form resource
  QLabel* lbMessage;
  QPushButton *bnOK, *bnCancel, *bnYes, *bnNo, *Button1;
  explicit TN_MsgDialogForm(QWidget* AParent = nullptr);
  // Message, caption and buttons (bits 1 Yes, 2 No, 4 OK, 8 Cancel); grows
  // by 16 pixels for every line beyond seven.
  void Prepare(const std::string& AMessage, int32_t AButtons, const std::string& ACaption);
};
// The windowed N_MessageDlg: a new message form, shown modally, freed on close.
int32_t N_MessageDlgByForm(const std::string& AMessage, int32_t AKind, int32_t AButtons, const std::string& ACaption);

// ---- object selection ----
// The selection window and K_SelectUDEntry are in tree_select.h.

// ---- page view ----
// A page shown on the desktop: each page is handed to the desktop's browser
// (K_ShellExecute "Open"); the form keeps the pages shown and the address
// of the current one, and its two actions go back to the previous page and
// show the current one again (each opened in the browser anew).
class TN_WebBrForm : public TN_BaseForm {
  Q_OBJECT
public:
  QToolBar* ToolBar;
  QAction* aGoBack;   // image 76
  QAction* aRefresh;  // "Refresh", image 38
  QLabel* WebBr;      // the current page's address
  std::vector<std::string> History;  // pages shown, the current one last
  std::string LastError;             // text of the last failed opening

  explicit TN_WebBrForm(QWidget* AParent = nullptr);
  // Shows the page (a file name or URL); false, with LastError set and the
  // history unchanged, when the browser could not be started.
  bool Navigate(const std::string& AURL);
  void aGoBackExecute();
  void aRefreshExecute();

private:
  bool Open(const std::string& AURL);
  void UpdateActions();
};
TN_WebBrForm* N_GetWebBrForm(TN_BaseForm* AOwner);

// ---- memo frame ----
class TN_MemoFrame : public QWidget {
  Q_OBJECT
public:
  QPlainTextEdit* Memo;
  explicit TN_MemoFrame(QWidget* AParent = nullptr);
};
