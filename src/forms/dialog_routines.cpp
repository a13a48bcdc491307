// Message and file dialogs through the message interface and the hooks of
// the windowed program.
#include "forms/dialog_routines.h"

#include "forms/hooks.h"
#include "base/file_environment.h"
#include "base/file_ops.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

void ReportMissing(const std::string& name) {
  N_MessageDlg("File  " + Quoted(name) + " not exists!", 2, p3::mbOK, "");
}

// Asks for the new name of an existing file and confirms an overwrite.
bool AskNewFileName(const std::string& name, std::string& newName) {
  std::string text = name;
  if (!N_EditStringDlg(text, "Enter New File Name", 400, "")) return false;
  // The question comes before newName is written, so a refusal at either step leaves the caller's
  // string as it was. Typing the old name again also asks, since that file exists.
  if (!N_ConfirmOverwriteDlg(text)) return false;
  newName = K_ExpandFileName(text);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) { return p3::OsPath(a) == p3::OsPath(b); }

}  // namespace

// ---- message dialog ----

std::string N_MessageDlgCaption(int32_t AKind, const std::string& ACaptionPrefix) {
  static const char* const kSuffix[] = {" Warning :", " Error :", " Info :", " Confirmation :"};
  // The suffixes stand in the order of the kinds. Kind 1 with the prefix "Editor" gives "Editor
  // Error :", and a kind outside 0 to 3 gives the prefix alone.
  const char* suffix = (AKind >= 0 && AKind <= 3) ? kSuffix[AKind] : "";
  return ACaptionPrefix + suffix;
}

int32_t N_MessageDlg(const std::string& AMessage, int32_t AKind, int32_t AButtons, const std::string& ACaptionPrefix) {
  // The caption is composed before the branch so that the hook and the platform dialog show the
  // same one.
  const std::string caption = N_MessageDlgCaption(AKind, ACaptionPrefix);
  if (const auto& hook = N_DialogHooks().MessageDlg) return hook(AMessage, AKind, AButtons, caption);
  static const p3::TMsgDlgType kTypes[] = {p3::mtWarning, p3::mtError, p3::mtInformation, p3::mtConfirmation};
  const p3::TMsgDlgType type = (AKind >= 0 && AKind <= 3) ? kTypes[AKind] : p3::mtCustom;
  // Bits other than the four known buttons are dropped. If nothing remains, as with 0 or 16, OK is
  // shown so that the dialog has a button.
  const p3::TMsgDlgButtons buttons = p3::TMsgDlgButtons(AButtons) & (p3::mbYes | p3::mbNo | p3::mbOK | p3::mbCancel);
  return p3::CaptionMessageDlg(caption, AMessage, type, buttons ? buttons : p3::mbOK);
}

void N_ShowInfoDlg(const std::string& AMessage) { N_MessageDlg(AMessage, 2, p3::mbOK, ""); }

// ---- string dialogs ----

bool N_EditStringDlg(std::string& AText, const std::string& ACaption, int32_t AWidth, const std::string& ALabel) {
  if (const auto& hook = N_DialogHooks().EditStringDlg) return hook(AText, ACaption, AWidth, ALabel);
  // The platform question has no width, so AWidth matters only to the hook.
  return p3::InputQuery(ACaption, ALabel, AText);
}

bool N_ShowHelpTopic(const std::string& ATopic, void* AOwnerForm) {
  const auto& hook = N_HelpHooks().ShowTopic;
  if (!hook) return false;
  hook(ATopic, AOwnerForm);
  return true;
}

bool N_HelpTopicsAvailable() { return bool(N_HelpHooks().ShowTopic); }

int32_t N_SelectStringDlg(const p3::TStringList& AStrings, int32_t AIndex, const std::string& ACaption,
                          const std::string& ALabel) {
  if (const auto& hook = N_DialogHooks().SelectStringDlg) return hook(AStrings, AIndex, ACaption, ALabel);
  // An index outside the list, such as -1 or 5 with three strings, starts the question with an
  // empty text.
  std::string text = (AIndex >= 0 && AIndex < AStrings.Count()) ? AStrings[AIndex] : std::string();
  if (!p3::InputQuery(ACaption, ALabel, text)) return -1;
  return AStrings.IndexOf(text);
}

// ---- file questions ----

bool N_ConfirmOverwriteDlg(const std::string& AFileName) {
  const std::string name = K_ExpandFileName(AFileName);
  if (!p3::FileExists(name)) return true;
  // Only mrCancel refuses; any other result lets the overwrite go on.
  return N_MessageDlg("File  " + Quoted(name) + " already exists. Overwrite it ?", 3, p3::mbOK | p3::mbCancel, "") !=
         p3::mrCancel;
}

bool N_CreateFileDlg(const std::string& AFileName) {
  if (!N_ConfirmOverwriteDlg(AFileName)) return false;
  try {
    // Writing empty contents also empties a file that already exists, which is why the question
    // comes first. A p3::Exception from the write becomes false, while other exceptions pass
    // through.
    p3::WriteFileAtomic(K_ExpandFileName(AFileName), "");
    return true;
  } catch (const p3::Exception&) {
    return false;
  }
}

bool N_DeleteFileDlg(const std::string& AFileName) {
  const std::string name = K_ExpandFileName(AFileName);
  if (!p3::FileExists(name)) {
    ReportMissing(name);
    return false;
  }
  // Cancel returns true like a successful deletion, so a caller that must know whether the file is
  // gone has to check for it.
  if (N_MessageDlg("Are You shure to delete file  " + Quoted(name) + "  ?", 3, p3::mbOK | p3::mbCancel, "") ==
      p3::mrCancel)
    return true;
  return p3::DeleteFile(name);
}

bool N_CopyFileDlg(const std::string& AFileName, std::string& ANewName) {
  // Cleared at once so that every early return leaves it empty. The caller must therefore not pass
  // the same string as AFileName, which is read only afterwards.
  ANewName.clear();
  const std::string name = K_ExpandFileName(AFileName);
  if (!p3::FileExists(name)) {
    ReportMissing(name);
    return false;
  }
  std::string newName;
  if (!AskNewFileName(name, newName)) return false;
  if (!SameFile(name, newName)) {  // a copy onto itself would be the file again
    try {
      N_CopyFile(name, newName);
    } catch (const p3::Exception&) {
      return false;
    }
  }
  ANewName = newName;
  return true;
}

bool N_RenameFileDlg(const std::string& AFileName, std::string& ANewName) {
  ANewName.clear();
  const std::string name = K_ExpandFileName(AFileName);
  if (!p3::FileExists(name)) {
    ReportMissing(name);
    return false;
  }
  std::string newName;
  if (!AskNewFileName(name, newName)) return false;
  if (!SameFile(name, newName)) {
    // The file in the way is deleted before the rename; if that fails, the source keeps its name
    // and the result is false.
    if (p3::FileExists(newName) && !p3::DeleteFile(newName)) return false;
    if (!p3::RenameFile(name, newName)) return false;
  }
  ANewName = newName;
  return true;
}

// ---- open and picture dialogs ----

bool TN_ScriptedFileDialog::Execute(TN_FileDlgParams& P) {
  // The copy is stored before FileName is overwritten below, so Calls shows what the caller asked.
  Calls.push_back(P);
  std::optional<std::string> answer;
  // An exhausted queue leaves answer empty, which is the same as a queued Cancel: false, with P
  // unchanged.
  if (!answers_.empty()) {
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  p3::MessageLog(std::string(P.Save ? "SaveDialog: " : P.Picture ? "OpenPictureDialog: " : "OpenDialog: ") + P.InitialDir + " " + P.FileName +
                 (answer ? " => \"" + *answer + "\"" : " => Cancel"));
  if (!answer) return false;
  P.FileName = *answer;
  return true;
}

TN_ScriptedFileDialog& N_DefaultFileDialog() {
  // One object serves the whole process, so queued answers and recorded calls carry over from one
  // user to the next.
  static TN_ScriptedFileDialog d;
  return d;
}

bool N_ExecuteFileDialog(TN_FileDlgParams& P) {
  if (const auto& hook = N_DialogHooks().FileDialog) return hook(P);
  return N_DefaultFileDialog().Execute(P);
}

// ---- compiling SPL unit files ----

bool N_CompileSPLFile(const std::string& AFileName) {
  const auto& hook = N_SPLCompileHooks().CompileFile;
  // An empty hook gives false without a call.
  return hook && hook(AFileName);
}

// Splits the text at the bars, pairs each description with its masks and writes each pair anew.
// "All (*.*)|*.*" becomes "All (*)": the mask turns into "*", whose upper and lower forms are
// equal and are kept once.
std::string N_QtFileFilter(const std::string& AFilter) {
  std::vector<std::string> parts;
  size_t b = 0;
  for (;;) {
    const size_t e = AFilter.find('|', b);
    parts.push_back(AFilter.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  std::string r;
  // Parts are taken in pairs, so a last description without masks is dropped: "Text|*.txt|All"
  // gives "Text (*.TXT *.txt)". An empty filter gives an empty result.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string desc = p3::Trim(parts[i]);
    const size_t open = desc.rfind('(');
    // A closing group in parentheses is cut off because the masks are appended in parentheses
    // below. Only the last group goes: "Data (old) (*.dat)" keeps "Data (old)".
    if (open != std::string::npos && desc.back() == ')') desc = p3::Trim(desc.substr(0, open));
    std::vector<std::string> masks;
    auto addMask = [&masks](const std::string& m) {
      for (const std::string& x : masks)
        if (x == m) return;
      masks.push_back(m);
    };
    size_t mb = 0;
    const std::string& ms = parts[i + 1];
    for (;;) {
      const size_t me = ms.find(';', mb);
      std::string m = p3::Trim(ms.substr(mb, me == std::string::npos ? std::string::npos : me - mb));
      // Qt would take "*.*" literally and hide names without a dot.
      if (m == "*.*") m = "*";
      if (!m.empty()) {
        addMask(p3::UpperCase(m));
        addMask(p3::LowerCase(m));
      }
      if (me == std::string::npos) break;
      mb = me + 1;
    }
    if (!r.empty()) r += ";;";
    r += desc + " (";
    for (size_t k = 0; k < masks.size(); ++k) r += (k ? " " : "") + masks[k];
    r += ")";
  }
  return r;
}
