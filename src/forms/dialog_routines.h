// The shared message and file dialogs of the form framework as routines:
// N_MessageDlg and the file questions (confirm overwrite, create, delete,
// copy, rename). Everything asks through the platform's message interface or
// through the dialog hooks the windowed program fills (forms/hooks.h: the
// message form, the string dialogs, the open and picture dialogs), so batch
// runs and tests never block. Used by editors, the file-name frame and the
// main window.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/strings.h"

// ---- message dialog ----
// Kinds: 0 warning, 1 error, 2 information, 3 confirmation. Buttons: 1 Yes,
// 2 No, 4 OK, 8 Cancel. The caption is the prefix and " Warning :",
// " Error :", " Info :" or " Confirmation :". Returns the modal result of the
// button (1 OK, 2 Cancel, 6 Yes, 7 No).
int32_t N_MessageDlg(const std::string& AMessage, int32_t AKind, int32_t AButtons, const std::string& ACaptionPrefix);
// Caption the message form takes for a kind and prefix.
std::string N_MessageDlgCaption(int32_t AKind, const std::string& ACaptionPrefix);
// Information kind with OK.
void N_ShowInfoDlg(const std::string& AMessage);
// Windowed, the forms layer shows N_MessageDlg as its message form
// (TN_DialogHooks::MessageDlg); without it the message goes to
// p3::CaptionMessageDlg (batch: logged, safe answer).

// ---- string dialogs ----
// N_EditStringDlg: true with the edited text on OK. AWidth -1 keeps the
// form's width. Without the dialog hook: p3::InputQuery (caption, label).
bool N_EditStringDlg(std::string& AText, const std::string& ACaption, int32_t AWidth, const std::string& ALabel);

// N_SelectStringDlg: the chosen index, -1 on Cancel. Without the hook the
// question goes to p3::InputQuery with the preselected string; an answer
// equal to one of the strings (compared as the list does) chooses it.
int32_t N_SelectStringDlg(const p3::TStringList& AStrings, int32_t AIndex, const std::string& ACaption,
                          const std::string& ALabel);

// ---- help ----
// N_ShowHelpTopic: the topic (its words) in the help window for the owner
// form, through the help hook (TN_HelpHooks); false, with nothing shown,
// while it is empty (commands hide their help items then).
bool N_ShowHelpTopic(const std::string& ATopic, void* AOwnerForm);
bool N_HelpTopicsAvailable();

// ---- file questions; names are expanded (K_ExpandFileName) first ----
// False only when the file exists and the overwrite question is answered
// Cancel.
bool N_ConfirmOverwriteDlg(const std::string& AFileName);
// After N_ConfirmOverwriteDlg creates the file empty; true when created.
bool N_CreateFileDlg(const std::string& AFileName);
// An existing file: asks, deletes on OK (result: deleted), true on Cancel.
// A missing file: "File  \"<name>\" not exists!" and false.
bool N_DeleteFileDlg(const std::string& AFileName);
// Ask "Enter New File Name" (starting with the old name), confirm an
// overwrite, copy; true with ANewName on success, ANewName empty otherwise.
bool N_CopyFileDlg(const std::string& AFileName, std::string& ANewName);
// The same, renaming; an existing file of the new name is deleted first.
bool N_RenameFileDlg(const std::string& AFileName, std::string& ANewName);

// ---- open and picture dialogs ----
struct TN_FileDlgParams {
  bool Picture = false;     // the picture open dialog
  std::string Caption;
  std::string Filter;       // "Text|*.txt|All|*.*" as the platform writes it
  std::string InitialDir;   // system form; empty: the current folder
  std::string FileName;     // in: the start name; out: the chosen name
  bool Save = false;        // the save dialog (overwrite is asked by the caller)
  int32_t FilterIndex = 1;  // 1-based filter chosen at the start
  std::string DefaultExt;   // ".sdb": added to a name typed without one
};
// The open, picture or save dialog: TN_DialogHooks::FileDialog, else the
// process's scripted dialog. True with P.FileName set when a file was chosen.
bool N_ExecuteFileDialog(TN_FileDlgParams& P);
// Batch and tests: answers queued with Push (a name, or nullopt for Cancel),
// then Cancel; each call is logged ("OpenDialog: <dir> <name> => ...") and
// its parameters kept for the test to look at. Tests install one as the
// FileDialog member of the dialog hooks.
class TN_ScriptedFileDialog {
public:
  bool Execute(TN_FileDlgParams& P);
  void Push(std::optional<std::string> AAnswer) { answers_.push_back(std::move(AAnswer)); }
  std::vector<TN_FileDlgParams> Calls;  // parameters as received

private:
  std::deque<std::optional<std::string>> answers_;
};
// The scripted dialog the process falls back on.
TN_ScriptedFileDialog& N_DefaultFileDialog();

// ---- compiling SPL unit files ----
// Through TN_SPLCompileHooks: true when the unit was compiled now; false
// without the hook (nothing can be compiled).
bool N_CompileSPLFile(const std::string& AFileName);

// The platform's dialog filter ("Text files (*.txt;*.sdm)|*.TXT;*.SDM|...")
// in Qt's form ("Text files (*.TXT *.txt *.SDM *.sdm);;..."): each mask in
// both cases, so that names match without regard to case, and "*.*" as "*".
std::string N_QtFileFilter(const std::string& AFilter);
