// The archive commands without their window frame (see archive_actions.h).
#include "tree/archive_actions.h"

#include <algorithm>

#include "base/file_environment.h"
#include "base/file_ops.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/hooks.h"
#include "tree/paths.h"
#include "tree/view_updates.h"

namespace {

// Runs the archive commands on K_CurArchive and leaves the file, undo and environment work to the
// functions of tree/archives.h. A command that switches the current archive or changes its file
// ends in K_ArchActUpdate or in a hook call, so a frame can refresh itself. Save and Save As call
// each other: the New mark sends a save to Save As, which clears the mark before it calls Save
// again. Save All and the question to save walk the children of K_ArchsRootObj and move
// K_CurArchive along, because K_ArchActSave takes no archive of its own.
void ActsInfo(const std::string& text) { TK_InfoWatch::AddInfoLine(K_InfoWatch, text); }

// The alias is the file name given to the archive; a node without one is shown by its object name.
std::string ActsAlias(const TN_UDBase* a) { return a->ObjAliase.empty() ? a->ObjName.str() : a->ObjAliase.str(); }

// Guard for the commands that need a current archive. OnNoArchive is optional, as are the other
// hooks, so a batch run without a frame just gets false.
bool ActsNeedArchive() {
  if (K_IsArchive(K_CurArchive)) return true;
  if (const auto& no = K_ArchActsHooks().OnNoArchive) no();
  return false;
}

int32_t ActsArchiveCount() {
  int32_t n = 0;
  if (K_ArchsRootObj)
    for (int i = 0; i < K_ArchsRootObj->DirLength(); ++i)
      if (K_IsArchive(K_ArchsRootObj->DirChild(i))) ++n;
  return n;
}

}  // namespace

TK_ArchActs& K_ArchActs() {
  static TK_ArchActs acts;
  return acts;
}

void K_ArchActUpdate() {
  // With no current archive, as after the last one is closed, the report is skipped but OnUpdate
  // still runs.
  if (K_CurArchive) {
    K_AfterArchiveLoad(K_CurArchive);
    ActsInfo(ActsAlias(K_CurArchive) + " is current");
  }
  if (const auto& update = K_ArchActsHooks().OnUpdate) update();
}

TN_UDBase* K_ArchActCreate(bool SkipInitArchive) {
  // The node gets its default environment and undo positions of -1 here; the New mark set below
  // makes the first save ask for a real file name.
  TN_UDBase* a = K_CreateArchiveNode("Untitled.sdb");
  K_CurArchive = a;
  TK_ArchiveData d = K_GetArchiveData(a);
  *d.New = 1;
  *d.Changed = 0;
  const std::string init = N_CurMemIni ? N_CurMemIni->ReadString("Application", "InitArchive", "") : "";
  if (!init.empty() && !SkipInitArchive) {
    const std::string file = K_ExpandFileName(init);
    // A failed load is reported but the new archive stays and is still returned.
    if (!K_LoadArchive(a, file, 0)) {
      const std::string msg = p3::Ru("Не удалось открыть инициализирующий архив ") + "\"" + file + "\"";
      p3::ShowMessage(msg);
      ActsInfo(msg);
    }
  }
  ActsInfo("New archive was created");
  // Taken after the initial file is loaded, so that state 0 of a new archive includes its
  // contents. K_ArchActsEnabled relies on this base state.
  K_AddUndoState();
  K_ArchActUpdate();
  return a;
}

bool K_ArchActOpen(const std::string& FileName, uint32_t Mode) {
  if (FileName.empty()) return false;
  const bool ok = K_OpenArchive(FileName, Mode, false);
  if (ok) {
    ActsInfo(ActsAlias(K_CurArchive) + " was opened");
    K_ArchActUpdate();
  }
  // OnAfterOpen also hears of a failure. No update is needed then, since K_OpenArchive has put the
  // previous current archive back.
  if (const auto& opened = K_ArchActsHooks().OnAfterOpen) opened(ok, FileName);
  return ok;
}

bool K_ArchActSave() {
  TK_ArchActs& s = K_ArchActs();
  if (!ActsNeedArchive()) return false;
  TN_UDBase* a = K_CurArchive;
  TK_ArchiveData d = K_GetArchiveData(a);
  bool ok;
  if (s.SaveAllFlag && !*d.WholeSave) {
    ok = K_SaveJoinedSections(0x110);  // the archive itself is kept; its changed sections are saved
  } else if (*d.New) {
    // Returns at once because Save As comes back into this function with New cleared; the inner
    // call does the report and OnAfterSave, which would otherwise run twice.
    return K_ArchActSaveAs();
  } else {
    ok = K_SaveArchive(a, s.UseSaveMode ? s.SaveMode : 0x30);
  }
  if (ok) {
    // This also drops the undo states and their files, so Undo does not reach back past a
    // successful save.
    K_ClearArchiveChangedFlag(a);
    ActsInfo(ActsAlias(a) + " was saved");
  }
  if (const auto& saved = K_ArchActsHooks().OnAfterSave) saved(ok);
  return ok;
}

bool K_ArchActSaveAs(const std::string& FileName) {
  if (!ActsNeedArchive()) return false;
  TN_UDBase* a = K_CurArchive;
  std::string file = FileName;
  if (file.empty()) {
    const auto& ask = K_ArchActsHooks().AskSaveAsName;
    if (!ask) return false;
    const std::string alias = ActsAlias(a);
    // The kind picks both the filter number and the default extension: alias "notes.sdt" has kind
    // 1, so the asker gets "notes", filter 2 and ".sdt".
    const int32_t kind = K_GetArchiveFileKind(alias);  // 0 binary, 1 text, 2 other
    static const char* const kExt[] = {".sdb", ".sdt", ".txt"};
    file = p3::ChangeFileExt(alias, "");
    if (!ask(file, kind + 1, kExt[kind]) || file.empty()) return false;
  }
  K_SetArchiveName(a, file);
  // New has to be 0 before K_ArchActSave runs, or that call would return here and ask again.
  TK_ArchiveData d = K_GetArchiveData(a);
  *d.New = 0;
  if (!K_OverwriteFileDlg(K_ExpandFileName(file))) {
    // Refused: the archive keeps the new name but stays unsaved, so the next
    // Save asks again instead of writing over that file.
    *d.New = 1;
    return false;
  }
  return K_ArchActSave();
}

bool K_ArchActSaveAsWithMode(uint16_t Mode, const std::string& FileName) {
  TK_ArchActs& s = K_ArchActs();
  s.UseSaveMode = true;
  s.SaveMode = Mode;
  bool ok = false;
  // The mode must be switched off on an exception too, or later plain saves would go on using it
  // instead of 0x30.
  try {
    ok = K_ArchActSaveAs(FileName);
  } catch (...) {
    s.UseSaveMode = false;
    throw;
  }
  s.UseSaveMode = false;
  return ok;
}

void K_ArchActSaveAll() {
  TK_ArchActs& s = K_ArchActs();
  if (!K_ArchsRootObj) return;
  TN_UDBase* prev = K_CurArchive;
  s.SaveAllFlag = true;
  for (int i = 0; i < K_ArchsRootObj->DirLength(); ++i) {
    TN_UDBase* a = K_ArchsRootObj->DirChild(i);
    if (!K_IsArchive(a) || !*K_GetArchiveData(a).Changed) continue;
    K_CurArchive = a;
    if (const auto& update = K_ArchActsHooks().OnUpdate) update();
    // The result is not used: after a failed save the walk goes on, and that archive keeps its
    // changed mark.
    K_ArchActSave();
  }
  s.SaveAllFlag = false;
  K_CurArchive = prev;
  // The full update rebuilds the file environment and the "CA:" cursor for the archive that is
  // current again.
  K_ArchActUpdate();
}

bool K_ArchActCheckSave(TN_UDBase* Archive) {
  TK_ArchActs& s = K_ArchActs();
  if (!K_ArchsRootObj) return true;
  TK_TreeViewsUpdateScope views;
  TN_UDBase* prev = K_CurArchive;
  bool yesToAll = false, cancelled = false;
  for (int i = 0; i < K_ArchsRootObj->DirLength(); ++i) {
    TN_UDBase* a = K_ArchsRootObj->DirChild(i);
    // Given one archive, the walk passes over the others and ends after it, by the break at the
    // loop's end.
    if (!K_IsArchive(a) || (Archive && a != Archive)) continue;
    K_CurArchive = a;
    if (const auto& update = K_ArchActsHooks().OnUpdate) update();
    if (*K_GetArchiveData(a).Changed) {
      int answer = p3::mrYes;
      if (!yesToAll) {
        const std::string q = s.SaveQuestionBefore + p3::ShownPath(ActsAlias(a)) + s.SaveQuestionAfter;
        // Batch runs take Cancel: nothing is closed unsaved without an answer.
        answer = p3::MessageDlg(q, p3::mtConfirmation, Archive ? p3::mbYesNoCancel : p3::mbYesAllNoAllCancel,
                                p3::mrCancel);
      }
      // From here on the later changed archives keep the preset answer mrYes and are saved without
      // a question.
      if (answer == p3::mrYesToAll) yesToAll = true;
      // A save that was asked for and did not happen (a cancelled Save As
      // dialog, a failed write) stops the walk as Cancel does: nothing is
      // closed with its changes lost.
      if ((answer == p3::mrYes || answer == p3::mrYesToAll) && !K_ArchActSave()) answer = p3::mrCancel;
      if (answer == p3::mrCancel) cancelled = true;
      // "No to all" ends the walk without cancelling, so the caller may go on; a plain "No" leaves
      // this archive changed and moves to the next.
      if (answer == p3::mrCancel || answer == p3::mrNoToAll) break;
    }
    if (Archive) break;
  }
  // After a full walk that was not cancelled, K_CurArchive stays on the last archive visited;
  // K_ArchActCloseAll clears it right afterwards. A new caller that keeps the archives open must
  // set it itself.
  if (cancelled || Archive) {
    const bool differs = K_CurArchive != prev;
    K_CurArchive = prev;
    if (differs) K_ArchActUpdate();
  }
  return !cancelled;
}

bool K_ArchActClose() {
  if (!ActsNeedArchive()) return false;
  TN_UDBase* a = K_CurArchive;
  if (!K_ArchActCheckSave(a)) return false;
  // After the answer "No" the archive is still marked changed. Clearing it here keeps
  // K_ChangedArchivesCount right and deletes the undo files while their list still exists.
  K_ClearArchiveChangedFlag(a);
  // The place must be read before the node is deleted.
  int index = K_ArchsRootObj->IndexOfChild(a);
  K_CurArchive = nullptr;
  {
    TK_TreeViewsUpdateScope views;
    K_ArchsRootObj->DeleteOneChild(a, true);
  }
  const int n = K_ArchsRootObj->DirLength();
  // Closing index 2 of three archives leaves n = 2, and min(2, 1) selects index 1, the new last
  // one; closing index 0 selects the one that moved up to 0.
  if (n > 0) K_CurArchive = K_ArchsRootObj->DirChild(std::min(std::max(index, 0), n - 1));
  K_ArchActUpdate();
  return true;
}

bool K_ArchActCloseAll() {
  if (!K_ArchActCheckSave(nullptr)) return false;
  K_ClearArchives();
  K_ChangedArchivesCount = 0;
  K_ArchActUpdate();
  return true;
}

bool K_ArchActSelect(TN_UDBase* Archive) {
  // An archive node outside the root is refused, as is null, which K_IsArchive answers with false.
  if (!K_IsArchive(Archive) || !K_ArchsRootObj || K_ArchsRootObj->IndexOfChild(Archive) < 0) return false;
  K_CurArchive = Archive;
  K_ArchActUpdate();
  return true;
}

void K_ArchActUndo() {
  if (K_IsArchive(K_CurArchive)) K_ArchUndo(K_CurArchive);
}

void K_ArchActRedo() {
  if (K_IsArchive(K_CurArchive)) K_ArchRedo(K_CurArchive);
}

TK_ArchActsEnabled K_ArchActsEnabled() {
  TK_ArchActsEnabled e;
  const int32_t n = ActsArchiveCount();
  const bool any = K_CurArchive != nullptr || n > 0;
  e.Save = any;
  e.SelectCur = n > 1;
  e.SaveAll = K_ChangedArchivesCount > 0;
  e.Merge = any || n > 1;
  if (K_IsArchive(K_CurArchive)) {
    TK_ArchiveData d = K_GetArchiveData(K_CurArchive);
    // A new archive has no file behind state 0, so Undo needs a position above 0. A saved one can
    // go back from state 0 to its own file, which position -1 stands for, or give up pending
    // changes.
    e.Undo = *d.New ? *d.UndoPos > 0 : (*d.UndoPos >= 0 || *d.UndoPending);
    const std::vector<std::string> files = K_GetArchUndoFiles(K_CurArchive);
    // With three undo files Redo is possible while UndoLast is below 2.
    e.Redo = !files.empty() && *d.UndoLast < int32_t(files.size()) - 1;
    e.AddUndoState = *d.Changed != 0;
  }
  return e;
}
