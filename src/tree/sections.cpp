// Separately stored sub-trees: inline rule, load queue, change marks,
// section saves and file objects (see sections.h).
#include "tree/sections.h"

#include <algorithm>
#include <filesystem>

#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/message_box.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/hooks.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/references.h"
#include "tree/subtree_scan.h"
#include "tree/virtual_files.h"
#include "tree/view_updates.h"

// Decides for sections, the sub-trees kept in files of their own, whether their contents sit
// inline or apart, and loads and saves the apart ones. On load, K_JoinedContentsElsewhere puts
// section roots on the queue that g_slsQueue points to, and K_LoadSLSQueue reads them, noting
// failures in K_SLSErrorList. Edits run up the owners through K_MarkChanged, which leaves
// K_ChangedSLSRBit on an apart section; SaveJoinedSubTrees and K_SaveFileObj write by that bit and
// then clear it. The bits of K_UDOperateFlags steer both directions. File objects under
// K_FilesRootObj are sections too, opened by name, and use the same marks.
TN_UDBase* K_FilesRootObj = nullptr;

namespace {

TK_UDList* g_slsQueue = nullptr;

bool IsSLSRoot(const TN_UDBase* o) { return o && (o->ObjFlags & K_fpObjSLSRoot); }
// A section marked joined is still a section root, but its contents belong to the enclosing file,
// so change marks pass through it as through a plain object.
bool IsSLSApart(const TN_UDBase* o) { return IsSLSRoot(o) && !(o->ObjFlags & K_fpObjSLSJoined); }

std::string AliasElseName(const TN_UDBase* o) { return o->ObjAliase.empty() ? o->ObjName.str() : o->ObjAliase.str(); }

void SLSInfo(const std::string& text) { TK_InfoWatch::AddInfoLine(K_InfoWatch, text); }

bool InErrorList(const TN_UDBase* o) {
  for (const TK_SLSError& e : K_SLSErrorList())
    if (e.Root == o) return true;
  return false;
}

void SetOpBit(int bit) { K_UDOperateFlags |= 1u << bit; }

std::vector<std::string>& LoadingFiles() {
  static std::vector<std::string> files;
  return files;
}
// The full OS path with "." and "..", letter case and links resolved, so
// that two names of one file compare equal.
std::string LoadingFileKey(std::string_view fileName) {
  const std::string os = p3::OsPath(p3::ExpandFileName(fileName));
  std::error_code ec;
  // The error_code form does not throw: when the path cannot be resolved, the expanded OS path
  // serves as the key instead.
  const std::filesystem::path real = std::filesystem::weakly_canonical(os, ec);
  return ec ? os : real.string();
}
}  // namespace

// Both checks come before the push, so a constructor that throws leaves the list as it was; its
// destructor will not run, and nothing is popped too much. With 64 files loading, the 65th is
// refused.
TK_LoadingFileScope::TK_LoadingFileScope(std::string_view fileName) {
  std::vector<std::string>& files = LoadingFiles();
  if (int(files.size()) >= K_MaxSectionFileNesting)
    throw TK_LoadUDFileError("Error while loading " + std::string(fileName) + " : section files nested deeper than " +
                             std::to_string(K_MaxSectionFileNesting));
  std::string key = LoadingFileKey(fileName);
  for (const std::string& f : files)
    if (f == key)
      throw TK_LoadUDFileError("Error while loading " + std::string(fileName) +
                               " : section file cycle, the file is already loading");
  files.push_back(std::move(key));
}
// Removes the last entry, whichever it is, so these scopes must end in the reverse order of their
// start.
TK_LoadingFileScope::~TK_LoadingFileScope() { LoadingFiles().pop_back(); }

// prev takes the outer queue before the pointer is turned to this object's own member. The scope
// must therefore outlive any use of K_SLSLoadQueue made inside it.
TK_SLSQueueScope::TK_SLSQueueScope() : prev(g_slsQueue) { g_slsQueue = &queue; }
TK_SLSQueueScope::~TK_SLSQueueScope() { g_slsQueue = prev; }
TK_UDList* K_SLSLoadQueue() { return g_slsQueue; }

std::vector<TK_SLSError>& K_SLSErrorList() {
  static std::vector<TK_SLSError> list;
  return list;
}

// True means the children belong in the section's own file. A plain object, a joined section or
// operation flag 16 gives false, and the contents are handled in the enclosing file.
bool K_JoinedContentsElsewhere(TN_UDBase* obj, bool save) {
  if (!IsSLSRoot(obj)) return false;
  // Has to come before the test below, which then sees the fresh mark and reports the section as
  // inline.
  if (save && K_UDOperateFlag(17)) obj->ObjFlags |= K_fpObjSLSJoined;
  if ((obj->ObjFlags & K_fpObjSLSJoined) || K_UDOperateFlag(16)) {
    SLSInfo(std::string(save ? "Save" : "Load") + " \"" + AliasElseName(obj) + "\" joined");
    // An inline section is not queued itself, but section roots listed in its record may still
    // need their files.
    if (!save && g_slsQueue) K_AddSLSRootItems(obj, *g_slsQueue);
    return false;
  }
  // An on-demand section without flag 15 still returns true but is not queued, so it stays without
  // contents after the load. The same holds for any apart section under flag 14.
  if (!save && g_slsQueue && !K_UDOperateFlag(14) &&
      !((obj->ObjFlags & K_fpObjSLSOnDemand) && !K_UDOperateFlag(15)))
    g_slsQueue->push_back(obj);
  return true;
}

// Finds sections through the record data of obj and not through its directory. Roots that already
// have children or have failed are left out, so they are not loaded again.
void K_AddSLSRootItems(TN_UDBase* obj, TK_UDList& list) {
  void* root = K_GetSLSRootData(obj);
  if (!root || InErrorList(obj)) return;
  // The first field of the record: a record array whose elements begin
  // with an object reference.
  TK_RArray* items = K_GetRArrayAt(root);
  // Elements under 4 bytes are turned away before a reference is read from their start.
  if (!items || items->ElemSize < 4) return;
  for (int32_t i = 0; i < items->ALength(); ++i) {
    TN_UDBase* o = K_GetUDRefAt(items->ElemPtr(i));
    if (o && o->CI() != K_UDRefCI && IsSLSRoot(o) && o->DirLength() == 0 && !InErrorList(o)) list.push_back(o);
  }
}

void K_ShowSLSErrors() {
  std::vector<TK_SLSError>& errors = K_SLSErrorList();
  if (errors.empty()) return;
  std::string text = "Sections not loaded:";
  for (const TK_SLSError& e : errors) text += "\r\n" + e.Text;
  K_ShowMessage(text);
  // Emptying the list also lifts the block that InErrorList puts on these roots, so a later load
  // may queue them again. It also drops the raw Root pointers before their objects can go away.
  errors.clear();
}

// Lists a section before the sections inside it. SaveJoinedSubTrees relies on this when it goes
// through the list backwards to meet inner sections first.
void CollectJoinedSubTrees(TN_UDBase* obj, TK_UDList& list) {
  const TN_UDDir* dir = obj ? obj->DirEntries : nullptr;
  if (!dir) return;
  // The walk changes no directory: the children column is read where it
  // stands (a cell past its end holds no child), the children a few places
  // ahead fetched while this one is looked at.
  constexpr int kAhead = 4;
  const int n = std::min(int(dir->Count), int(dir->Childs.Length()));
  const p3::HObj<TN_UDBase>* cells = dir->Childs.data();
  for (int i = 0; i < n; ++i) {
    if (i + kAhead < n) K_UDPrefetch(cells[i + kAhead].get());
    TN_UDBase* c = cells[i].get();
    if (!c || c->CI() == K_UDRefCI || c->Owner != obj) continue;  // the owned sub-tree only
    if (IsSLSRoot(c)) list.push_back(c);
    CollectJoinedSubTrees(c, list);
  }
}

void K_LoadSLSQueue(TN_UDBase* root) {
  if (!g_slsQueue || g_slsQueue->empty()) return;
  TK_UDList queue;
  // The list is taken out whole, so a section queued while the loop runs cannot grow the vector
  // being walked.
  queue.swap(*g_slsQueue);
  // Each section is a load of its own, which empties the shared pending
  // list; what this load still waits for is kept aside meanwhile.
  std::vector<TK_UDPendingRef> pending = std::move(K_UDBuildRefControl.Pending);
  // Runs on an exception as well, so the outer load gets its waiting references back even when a
  // section ends it.
  p3::ScopeExit putBack([&pending] {
    K_UDBuildRefControl.Pending.insert(K_UDBuildRefControl.Pending.end(), pending.begin(), pending.end());
  });
  for (TN_UDBase* sec : queue) {
    // A root queued twice is read once: after the first load it has children.
    if (sec->DirLength() > 0) continue;
    try {
      LoadJoinedSubTree(sec);
    } catch (const p3::Exception& e) {
      const std::string text = sec->GetPathFromRoot(root, 0, 0x10) + " --> " + e.Message();
      SLSInfo(text);
      K_SLSErrorList().push_back({sec, text});
      // A TK_LoadUDFileError costs this one section and the loop goes on. Any other p3 exception
      // is noted too, but then ends the whole load as a TK_LoadUDDataError.
      if (!dynamic_cast<const TK_LoadUDFileError*>(&e)) throw TK_LoadUDDataError(text);
    }
  }
  TK_UDList more;
  // Runs after all the loads, because the records that list further sections may have come in with
  // the files just read.
  for (TN_UDBase* sec : queue) K_AddSLSRootItems(sec, more);
  if (!more.empty()) {
    // K_LoadSLSQueue takes its work from g_slsQueue, so the next round needs a scope that points
    // there; the former queue returns when the scope ends.
    TK_SLSQueueScope nested;
    nested.queue = std::move(more);
    K_LoadSLSQueue(root);
  }
}

// Picks the file to read: a section flagged as text uses its own name, a binary one may be
// replaced by its ".sdt" copy.
void LoadJoinedSubTree(TN_UDBase* root) {
  std::string file = K_ExpandFileName(root->ObjInfo.view());
  if (!(root->ObjFlags & K_fpObjSLSText)) {
    const std::string sdt = p3::ChangeFileExt(file, ".sdt");
    if (!p3::FileExists(file)) {
      // A missing binary file with its text copy beside it: load the copy.
      if (p3::FileExists(sdt)) file = sdt;
    } else if (K_UDOperateFlag(9) && p3::FileExists(sdt)) {
      // With flag 9 a copy of the same age or newer wins without a question; an older one is used
      // only if the user says yes.
      if (p3::FileAge(sdt) >= p3::FileAge(file)) {
        file = sdt;
      } else {
        const int r = p3::MessageDlg("Use old " + sdt + " section version?", p3::mtWarning, p3::mbYesNoCancel,
                                     p3::mrNo);
        // Cancel leaves the section without contents and raises nothing, so it does not appear
        // among the load errors.
        if (r == p3::mrCancel) return;
        if (r == p3::mrYes) file = sdt;
      }
    }
  }
  SLSInfo("Load \"" + AliasElseName(root) + "\" <- " + file);
  bool stopped = false;
  LoadTreeFromAnyFile(root, file, 0, &stopped);
  if (stopped) {
    // A file cut short (a save that did not finish) or spoiled: the section
    // is one that could not be read, not a part of one.
    root->ClearChilds();
    throw TK_LoadUDFileError("File <" + file + "> is damaged: its reading stopped on an error");
  }
}

void SaveJoinedSubTrees(TN_UDBase* archRoot) {
  // Flag 14 is set for the length of the save, so a call made from within the saving of a section
  // returns here at once. Flags 16 and 17 put all contents inline, which leaves no section files
  // to write.
  if (!archRoot || K_UDOperateFlag(14) || K_UDOperateFlag(16) || K_UDOperateFlag(17)) return;
  SetOpBit(14);
  p3::ScopeExit clear14([] { K_UDOperateFlags &= ~(1u << 14); });
  TK_UDList queue;
  CollectJoinedSubTrees(archRoot, queue);
  TK_UDList keep;
  // Backwards means inner sections first. An inner section turned inline marks the sections around
  // it before their own turn, and the files in keep are written from the inside out.
  for (size_t k = queue.size(); k-- > 0;) {
    TN_UDBase* r = queue[k];
    if (K_UDOperateFlag(19)) {
      if (r->ObjFlags & K_fpObjSLSJoined) {
        r->ObjFlags &= ~K_fpObjSLSJoined;
        // Its contents have so far been in the enclosing file, so the section must count as
        // changed to pass the test below and get a file.
        r->ClassFlags |= K_ChangedSLSRBit;
      }
    } else if (!K_UDOperateFlag(18) && (r->ClassFlags & K_ChangedSLSRBit)) {
      // Without flags 18 and 19 a changed section gets no file of its own here: it and the
      // sections around it go inline, to be written with the archive.
      K_MarkSectionInline(r);
      continue;
    }
    if (!(r->ClassFlags & K_ChangedSLSRBit) && !K_UDOperateFlag(24)) continue;
    const bool ro = (r->ObjFlags & K_fpObjSLSReadOnly) != 0;
    const bool empty = !ro && r->DirLength() == 0;
    if (ro || empty) {
      // The answers for all are kept as operation flags, 20 and 21 for read-only sections, 22 and
      // 23 for empty ones. A section that is both counts as read-only.
      const int noAll = ro ? 20 : 22, yesAll = ro ? 21 : 23;
      if (K_UDOperateFlag(noAll)) continue;
      if (!K_UDOperateFlag(yesAll)) {
        const std::string q = std::string(ro ? "Save read-only " : "Save empty ") + "section " +
                              r->GetPathFromRoot(archRoot, 0, 8 | 0x10) + " to file " +
                              K_ExpandFileName(r->ObjInfo.view()) + "?";
        // Not writing is the answer that changes nothing.
        const int a = p3::MessageDlg(q, p3::mtConfirmation, p3::mbYesAllNoAllCancel, p3::mrNo);
        if (a == p3::mrYesToAll) {
          SetOpBit(yesAll);
        } else if (a == p3::mrNoToAll) {
          SetOpBit(noAll);
          continue;
        } else if (a != p3::mrYes) {
          continue;
        }
      }
    }
    keep.push_back(r);
  }
  for (TN_UDBase* r : keep) {
    // Under flag 24 a section can be in keep although it is inline, for example when a changed
    // section inside it marked it so. Its contents then go with the enclosing file.
    if (r->ObjFlags & K_fpObjSLSJoined) continue;
    // SaveTreeToFile may clear the RefPath of archRoot before writing a text copy, so it is put
    // back after each section.
    const p3::HString path = archRoot->RefPath;
    SaveTreeToFile(r, archRoot, K_ExpandFileName(r->ObjInfo.view()), (r->ObjFlags & K_fpObjSLSText) != 0, 0, {},
                   false);
    // Reached only when the save did not throw; a section that failed keeps its marks and is tried
    // at the next save.
    r->ClassFlags &= ~K_ChangeMarkBits;
    archRoot->RefPath = path;
  }
}

void SaveTreeToFile(TN_UDBase* root, TN_UDBase* archRoot, std::string_view fileName, bool asText, uint32_t mode,
                    std::string_view archInfo, bool withArchInfo) {
  std::string log = withArchInfo ? std::string("Save Archive") : "Save \"" + AliasElseName(root) + "\"";
  log += " -> " + p3::ShownPath(fileName);
  if (asText) {
    K_UDSaveTextFile(root, fileName, mode, archInfo);
  } else {
    SaveTreeToBinFile(root, fileName, archInfo, mode);
    // Checked beforehand because K_UDSaveTextFile throws without a writer, which would fail a save
    // whose binary file is already written.
    if (K_UDOperateFlag(8) && K_UDArchiveHooks().SaveTextFile) {
      if (archRoot) archRoot->RefPath = p3::HString();
      K_UDSaveTextFile(root, p3::ChangeFileExt(fileName, ".sdt"), mode, archInfo);
      log += " (+sdt)";
    }
  }
  SLSInfo(log);
}

// ---------------------------------------------------------------- change marks

void K_MarkChanged(TN_UDBase* obj, bool section) {
  while (obj) {
    if (section && IsSLSApart(obj)) {
      obj->ClassFlags |= K_ChangedSLSRBit;
      return;
    }
    // A marked object means an earlier call has already gone up from here, so the walk can end.
    if (obj->ClassFlags & K_ChangedSubTreeBit) return;
    obj->ClassFlags |= K_ChangedSubTreeBit;
    if (K_IsArchive(obj)) {
      K_SetArchiveChangedFlag(obj);
      return;
    }
    TN_UDBase* owner = obj->Owner;
    section = IsSLSApart(owner);
    obj = owner;
  }
}

namespace {
// Goes on into apart sections as well, so each of those below obj gets its own changed bit.
void MarkOwned(TN_UDBase* obj, int depth) {
  if (depth > K_UDMaxLoadDepth) return;
  for (int i = 0; i < obj->DirLength(); ++i) {
    TN_UDBase* c = obj->GetDEChild(i);
    if (!c || c->Owner != obj || c->CI() == K_UDRefCI) continue;
    K_MarkChanged(c, true);
    MarkOwned(c, depth + 1);
  }
}
}  // namespace

// Flag 2 lets obj itself take the change as an apart section; without it the change counts as one
// to the object stored in the enclosing file.
void K_SetChangeSubTreeFlags(TN_UDBase* obj, int flags) {
  if (!obj) return;
  K_MarkChanged(obj, (flags & 2) != 0);
  if (flags & 1) MarkOwned(obj, 0);
  if ((flags & 4) && obj->RefCounter > 1 && K_CurArchive) {
    TK_ScanUDSubTree scan;
    scan.ScanForParents(K_CurArchive, obj, K_udsfOwnedOnly);
    for (TN_UDBase* p : scan.Parents) K_SetChangeSubTreeFlags(p, 2);
  }
  K_TreeViewsRepaint();
}

// Contents written inline need an enclosing file that holds them, so the section roots above obj
// are marked as well, up to the archive or the first one already marked.
void K_MarkSectionInline(TN_UDBase* obj) {
  for (TN_UDBase* o = obj; o && !K_IsArchive(o); o = o->Owner) {
    if (!IsSLSRoot(o)) continue;
    if (o->ObjFlags & K_fpObjSLSJoined) return;
    o->ObjFlags |= K_fpObjSLSJoined;
  }
}

// ---------------------------------------------------------------- file objects

TN_UDBase* K_FindFileObj(std::string_view fileName) {
  if (!K_FilesRootObj) return nullptr;
  for (int i = 0; i < K_FilesRootObj->DirLength(); ++i) {
    TN_UDBase* c = K_FilesRootObj->GetDEChild(i);
    if (c && c->ObjInfo.view() == fileName) return c;
  }
  return nullptr;
}

void K_InitFileObj(TN_UDBase* obj, std::string_view fileName) {
  std::string n = p3::ExtractFileName(fileName);
  n = p3::ChangeFileExt(n, "");
  obj->ObjName = n;
  obj->CorrectObjName();
  if (K_FilesRootObj) K_FilesRootObj->SetUniqChildName(obj, 0);
  obj->ObjInfo = p3::HString(fileName);
  // As an apart section root the object collects K_ChangedSLSRBit from edits below it, the bit
  // K_SaveFileObj looks for.
  obj->ObjFlags = (obj->ObjFlags & ~K_fpObjSLSReadOnly) | K_fpObjSLSRoot;
}

TN_UDBase* K_GetFileObj(std::string_view fileName) {
  if (TN_UDBase* o = K_FindFileObj(fileName)) return o;
  if (!K_FilesRootObj) return nullptr;
  auto* obj = new TN_UDBase;
  K_FilesRootObj->AddOneChild(obj);
  obj->Owner = K_FilesRootObj;
  K_InitFileObj(obj, fileName);
  const std::string file = K_ExpandFileName(fileName);
  if (p3::FileExists(file)) {
    LoadTreeFromAnyFile(obj, file, 0);
    obj->ObjInfo = p3::HString(fileName);  // the file's archive information does not replace its name
    if (p3::IsReadOnly(file)) obj->ObjFlags |= K_fpObjSLSReadOnly;
  } else if (p3::ExtractFileName(fileName).rfind('*', 0) == 0) {
    obj->ObjFlags |= K_fpObjSLSReadOnly;
  }
  return obj;
}

void K_SaveFileObj(TN_UDBase* obj) {
  if (!obj || !(obj->ClassFlags & K_ChangedSLSRBit) || (obj->ObjFlags & K_fpObjSLSReadOnly)) return;
  if (obj->ObjFlags & K_fpObjSLSText)
    K_UDSaveTextFile(obj, obj->ObjInfo.view(), 0, {});
  else
    SaveTreeToBinFile(obj, obj->ObjInfo.view(), {}, 0);
  // Cleared after the writer returns, so an exception leaves the object marked as unsaved.
  obj->ClassFlags &= ~K_ChangeMarkBits;
}

void K_CloseFileObj(TN_UDBase* obj) {
  if (!obj || !K_FilesRootObj) return;
  // Saving comes first: if it throws, the object stays open with its edits.
  K_SaveFileObj(obj);
  K_FilesRootObj->DeleteOneChild(obj, true);
}

void K_SaveAllFileObjs() {
  if (!K_FilesRootObj) return;
  for (int i = 0; i < K_FilesRootObj->DirLength(); ++i) K_SaveFileObj(K_FilesRootObj->GetDEChild(i));
}

void K_CloseAllFileObjs() {
  if (!K_FilesRootObj) return;
  // Read-only objects are not written, so edits made to them end with the ClearChilds below.
  K_SaveAllFileObjs();
  K_FilesRootObj->ClearChilds();
}

// ---------------------------------------------------------------- text writer seam

void K_UDSaveTextFile(TN_UDBase* root, std::string_view fileName, uint32_t mode, std::string_view archInfo) {
  const auto& h = K_UDArchiveHooks().SaveTextFile;
  if (!h) throw p3::EFCreateError("Cannot create file \"" + std::string(fileName) + "\": no text archive writer");
  h(root, fileName, mode, archInfo);
}
