// Binary form of objects, entries and children blocks; in-memory trees and
// binary archive files (see binary_archive.h for the layout).
#include "tree/binary_archive.h"

#include <cstring>

#include "base/data_file.h"
#include "base/info_watch.h"
#include "base/message_box.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "tree/atomic_files.h"
#include "tree/hooks.h"
#include "tree/name_index.h"
#include "tree/memory_blocks.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/references.h"
#include "tree/save_ref_targets.h"
#include "tree/subtree_scan.h"
#include "tree/sections.h"

namespace {

// Smallest stored entry record: empty name (1), four integers, the kind tag.
constexpr int32_t kMinEntrySize = 1 + 4 * 4 + 4;

int32_t g_savePieceSize = 1 << 20;  // see K_UDSetSavePieceSize

// A box goes with its text once closed: the info log keeps it too (without
// the windows' boxes the message log already writes it there).
void ShowLoadError(const std::string& text) {
  const p3::TMessageHooks& boxes = p3::MessageHooks();
  if (boxes.MessageDlg || boxes.CaptionMessageDlg) TK_InfoWatch::AddTypedLine(K_InfoWatch, text, 2);
  K_ShowMessage(text, {}, K_msError);
}

// "L@" is put onto the tree being loaded for its walks and dropped after.
void SetLoadCursor(TN_UDBase* root) { K_UDCursorSetRootObj(K_UDCursorGet("L@:"), root); }

std::string LastPathPart(std::string_view path) {
  // a plain scan from the end: a reference's name is its path's short tail
  size_t from = path.size();
  while (from > 0 && path[from - 1] != '\\' && path[from - 1] != ':') --from;
  return std::string(path.substr(from));
}

}  // namespace

void K_RaiseSBufError(const TN_SerialBuf& sbuf, std::string_view what, int64_t value) {
  throw TK_LoadUDDataError(p3::Format("Wrong %s %d while loading Data at offset  $%.4X", std::string(what), value,
                                      sbuf.ReadOfs - 4));
}

int32_t K_GetSBufCount(TN_SerialBuf& sbuf, int32_t minSize, std::string_view what, bool allowNull) {
  int32_t n;
  sbuf.GetInteger(n);
  const int64_t left = int64_t(sbuf.WriteOfs) - sbuf.ReadOfs;
  if ((n < 0 && !(allowNull && n == -1)) || int64_t(n) * minSize > left) K_RaiseSBufError(sbuf, what, n);
  return n;
}

// ---------------------------------------------------------------- object fields

void TN_UDBase::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_SBufWriter w(sbuf, 4 + 8 + 8 + 4 + 4 + 3 + int32_t(ObjName.size() + ObjAliase.size() + ObjInfo.size()));
  w.AddInteger(int32_t(ObjFlags));
  w.AddBytes(8, &ObjDateTime);
  w.AddBytes(8, ObjUFlags);
  w.AddBytes(4, ObjVFlags);
  w.AddString(ObjName.view());
  w.AddString(ObjAliase.view());
  w.AddInteger(ImgInd);
  w.AddString(ObjInfo.view());
}

void TN_UDBase::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  int32_t flags;
  sbuf.GetInteger(flags);
  // the date and both flag words in one checked read (a cut buffer raises
  // before any of them is taken; the loads then drop the object whole)
  static_assert(sizeof(TDateTime) == 8);
  uint8_t fixed[20];
  sbuf.GetBytes(20, fixed);
  ObjFlags = uint32_t(flags);
  std::memcpy(&ObjDateTime, fixed, 8);
  std::memcpy(ObjUFlags, fixed + 8, 8);
  std::memcpy(ObjVFlags, fixed + 16, 4);
  p3::HString s;
  sbuf.GetString(s);
  ObjName = s;
  sbuf.GetString(s);
  ObjAliase = s;
  sbuf.GetInteger(ImgInd);
  sbuf.GetString(ObjInfo);
}

void TK_UDRef::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::AddFieldsToSBuf(sbuf);
  sbuf.AddString(RefPath.view());
}

void TK_UDRef::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  sbuf.GetString(RefPath);
  ObjName = LastPathPart(RefPath.view());
}

void TN_UDMem::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::AddFieldsToSBuf(sbuf);
  sbuf.AddBArray(SelfMem);
}

void TN_UDMem::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  sbuf.GetBArray(SelfMem);
}

// ---------------------------------------------------------------- entries

namespace {

// The object part of an entry record, after its kind tag was found due.
bool AddDEObjectToSBuf(TN_SerialBuf& sbuf, TN_DirEntryPar& entry) {
  TN_UDBase* obj = entry.Child;
  TN_UDBase* const orig = obj;
  K_PrepDEForSave(entry, true);
  obj = entry.Child;
  TN_UDBase* const tempNode = obj != orig ? obj : nullptr;
  // a node made for this write carries no date of its own, so that the same
  // tree always gives the same bytes
  if (tempNode) tempNode->ObjDateTime = 0;
  const p3::ScopeExit drop([tempNode, &entry, orig] {
    if (tempNode) TN_UDBase::ReleaseRef(tempNode, nullptr);
    entry.Child = orig;
  });
  const int ci = obj->CI();
  if (K_UDClassRefs[ci] != &obj->ClassType()) {
    K_ShowMessage(std::string("Save to file -> Error in obj Class Flags  for ") + obj->ClassName());
    P3_ASSERT(false, "Assertion failure");
  }
  {
    TN_SBufWriter w(sbuf, 8);
    w.AddTag(K_sbkObject);
    w.AddInteger(ci);
  }
  obj->AddFieldsToSBuf(sbuf);
  sbuf.AddInteger(obj->RefInd);
  if (ci == K_UDRefCI) return false;
  obj->Marker = 1;
  return true;
}

// The array of a record-array object (or, with records, its first
// elements) toward the cache.
void PrefetchRecords(const TN_UDBase* obj, bool records) {
  if (!K_IsUDRArray(obj)) return;
  const TK_RArray* a = static_cast<const TK_UDRArray*>(obj)->R.get();
  if (!a) return;
  if (!records) {
    __builtin_prefetch(a);
    return;
  }
  const char* first = static_cast<const char*>(a->FirstElemPtr());
  if (!first) return;
  __builtin_prefetch(first);
  __builtin_prefetch(first + 64);
}

bool SkipsSelfSave(const TN_UDBase* obj) {
  return !obj || obj == K_EmptyUDObj || (obj->ClassFlags & K_SkipSelfSaveBit);
}

// K_AddDEToSBuf for entry i of dir's owner, the cells read where they lie
// (what GetDirEntry would copy out).
bool AddDirEntryToSBuf(TN_SerialBuf& sbuf, TN_UDBase* parent, const TN_UDDir* dir, int i) {
  auto cell = [&](int column) {
    const TN_IArray& c = dir->Cols[column];
    return i < c.Length() ? c.data()[i] : 0;
  };
  TN_UDBase* child = i < dir->Childs.Length() ? dir->Childs.data()[i].get() : nullptr;
  const std::string_view name = i < dir->Names.Length() ? dir->Names.data()[i].view() : std::string_view();
  {
    TN_SBufWriter w(sbuf, int32_t(name.size()) + 5 + 4 * 4 + 4);
    w.AddString(name);
    w.AddInteger(cell(K_DEFieldCode));
    w.AddInteger(cell(K_DEFieldFlags));
    w.AddInteger(0);
    w.AddInteger(cell(K_DEFieldVFlags));
    if (SkipsSelfSave(child)) {
      w.AddTag(K_sbkNoObject);
      return false;
    }
  }
  TN_DirEntryPar e;
  e.Child = child;
  e.Parent = parent;
  e.DirIndex = i;
  return AddDEObjectToSBuf(sbuf, e);
}

}  // namespace

bool K_AddDEToSBuf(TN_SerialBuf& sbuf, TN_DirEntryPar& entry) {
  sbuf.AddString(entry.DEName);
  sbuf.AddInteger(entry.DECode);
  sbuf.AddInteger(int32_t(entry.DEFlags));
  sbuf.AddInteger(0);
  sbuf.AddInteger(int32_t(entry.DEVFlags));
  if (SkipsSelfSave(entry.Child)) {
    sbuf.AddTag(K_sbkNoObject);
    return false;
  }
  return AddDEObjectToSBuf(sbuf, entry);
}

bool K_GetDEFromSBuf(TN_SerialBuf& sbuf, TN_DirEntryPar& entry) {
  K_ClearDirEntry(entry);
  int32_t v;
  sbuf.GetString(entry.DEName);
  sbuf.GetInteger(entry.DECode);
  sbuf.GetInteger(v);
  entry.DEFlags = uint32_t(v);
  sbuf.GetInteger(v);  // reserved
  sbuf.GetInteger(v);
  entry.DEVFlags = uint32_t(v);
  int32_t kind;
  sbuf.GetTag(kind);
  if (kind == K_sbkNoObject) return false;
  if (kind == K_sbkOldBackRef) {
    // An old file's position of an object address: nothing here stores
    // such addresses, so the entry is read without object.
    sbuf.GetInteger(v);
    TK_InfoWatch::AddInfoLine(K_InfoWatch, p3::Format("Old back reference entry skipped at offset  $%.4X",
                                                      sbuf.ReadOfs - 4));
    return false;
  }
  if (kind != K_sbkObject) K_RaiseSBufError(sbuf, "entry kind", kind);
  int32_t ci;
  sbuf.GetInteger(ci);
  TN_UDBase* obj = nullptr;
  try {
    obj = ci >= 0 && ci < K_MaxUDClassCodes ? K_CreateUDByClassCode(ci) : nullptr;
  } catch (const p3::Exception&) {
    obj = nullptr;
  }
  if (!obj) throw TK_LoadUDDataError("Error in Class Reference Array index -> " + std::to_string(ci));
  try {
    obj->GetFieldsFromSBuf(sbuf);
    sbuf.GetInteger(obj->RefInd);
  } catch (...) {
    obj->RefInd = 0;
    TN_UDBase::ReleaseRef(obj, nullptr);
    throw;
  }
  entry.Child = obj;
  return K_RegisterLoadedObj(obj);
}

// ---------------------------------------------------------------- children blocks

void AddChildsToSBuf(TN_UDBase* obj, TN_SerialBuf& sbuf) {
  int count = obj->DirLength();
  if ((obj->ObjFlags & K_fpObjSkipChilds) && !(obj->CI() == 77 && K_UDOperateFlag(12))) count = 0;
  while (count > 0) {
    const TN_UDBase* c = obj->GetDEChild(count - 1);
    const bool empty = !c || (c->ClassFlags & K_SkipSelfSaveBit);
    if (!empty || (uint32_t(obj->GetDEField(count - 1, K_DEFieldFlags)) & K_fpDEProtected)) break;
    --count;
  }
  sbuf.AddInteger(count);
  for (int i = 0; i < count; ++i) {
    // the directory is looked up again for every entry: writing one may
    // change it
    const TN_UDDir* dir = obj->DirEntries;
    if (!dir) {
      TN_DirEntryPar e = obj->GetDirEntry(i);
      e.Parent = obj;
      if (K_AddDEToSBuf(sbuf, e) && !K_JoinedContentsElsewhere(e.Child, true)) AddChildsToSBuf(e.Child, sbuf);
      continue;
    }
    const int32_t nChilds = dir->Childs.Length();
    if (i + 4 < nChilds) K_UDPrefetch(dir->Childs.data()[i + 4].get());
    // a record-array object's array, and a step later its records, are
    // fetched ahead too (three dependent misses a child otherwise)
    if (i + 2 < nChilds) PrefetchRecords(dir->Childs.data()[i + 2].get(), false);
    if (i + 1 < nChilds) PrefetchRecords(dir->Childs.data()[i + 1].get(), true);
    TN_UDBase* child = i < nChilds ? dir->Childs.data()[i].get() : nullptr;
    if (AddDirEntryToSBuf(sbuf, obj, dir, i) && !K_JoinedContentsElsewhere(child, true)) AddChildsToSBuf(child, sbuf);
  }
}

void GetChildsFromSBuf(TN_UDBase* obj, TN_SerialBuf& sbuf, int32_t depth) {
  if (depth > K_UDMaxLoadDepth) K_RaiseSBufError(sbuf, "nesting depth", depth);
  const int32_t count = K_GetSBufCount(sbuf, kMinEntrySize, "children count");
  obj->SetDirLength(count);
  for (int32_t i = 0; i < count; ++i) {
    TN_DirEntryPar e;
    const bool due = K_GetDEFromSBuf(sbuf, e);
    TN_UDBase* child = e.Child;
    obj->PutDirEntry(i, e);
    if (child) {
      if (child->CI() != K_UDRefCI && !child->Owner && !(obj->ObjFlags & K_fpObjNoOwnerAdopt)) child->Owner = obj;
      if (child->RefCounter == 0) TN_UDBase::ReleaseRef(child, nullptr);  // not stored: never leak it
    }
    if (due && child && child->RefCounter > 0 && !K_JoinedContentsElsewhere(child, false))
      GetChildsFromSBuf(child, sbuf, depth + 1);
  }
  if (depth <= 1) sbuf.ShowProgress();
}

// ---------------------------------------------------------------- in-memory trees

void K_SaveTreeToSBuf(TN_UDBase* root, TN_SerialBuf& sbuf, bool childrenOnly, uint32_t mode) {
  if (!root) return;
  TK_SavePlanScope plans;
  sbuf.Init(true);  // a copy made again and again keeps its room
  TK_UDOpFlagsScope flags(mode, 1, -1);
  K_UDOperateFlags |= 1u << 16;  // an in-memory copy holds the sections' contents too
  K_UDRefIndCounter = 0;
  K_UDCommonDate = K_UDNow();
  const p3::HString savedPath = root->RefPath;
  root->RefPath = p3::HString("L@:");
  // what the writer notes of the records for the closing walk (held until
  // the walk has run)
  TK_SaveRefTargetsScope gathered;
  TK_UDSaveScope finish(root, savedPath, flags);
  if (childrenOnly) {
    // As in a file save: a reference back to the root is stored as "L@:",
    // and children owned elsewhere but hanging under it are stored in full.
    root->Marker = 2;
    AddChildsToSBuf(root, sbuf);
  } else {
    TN_DirEntryPar e;
    e.Child = root;
    e.Parent = root->Owner;
    if (K_AddDEToSBuf(sbuf, e)) AddChildsToSBuf(root, sbuf);
  }
  sbuf.SetHeader();
}

TK_UDOpFlagsScope::TK_UDOpFlagsScope(uint32_t mode, int bitA, int bitB) : a(bitA), b(bitB) {
  prev = K_UDSetModeFlags(mode);
  if (a >= 0) K_UDChangeOperateFlag(1, a);
  if (b >= 0) K_UDChangeOperateFlag(1, b);
}

void TK_UDOpFlagsScope::Clear() {
  if (b >= 0) K_UDChangeOperateFlag(-1, b);
  if (a >= 0) K_UDChangeOperateFlag(-1, a);
  a = b = -1;
  K_UDOperateFlags = (K_UDOperateFlags & 0x3FFF) | (prev & ~uint32_t(0x3FFF));
}

TK_UDSaveScope::TK_UDSaveScope(TN_UDBase* root, p3::HString savedPath, TK_UDOpFlagsScope& flags, TKind kind)
    : root_(root), path_(std::move(savedPath)), flags_(flags), kind_(kind) {
  if (kind_ == K_sskFile) {
    K_UDChangeOperateFlag(1, 1);
    K_UDChangeOperateFlag(1, 0);
  }
}

void TK_UDSaveScope::MarkOwner() {
  owner_ = root_->Owner;
  if (!owner_) return;
  ownerMarker_ = owner_->Marker;
  owner_->Marker = 1;
}

TK_UDSaveScope::~TK_UDSaveScope() {
  if (owner_) owner_->Marker = ownerMarker_;
  if (kind_ == K_sskFile) {
    root_->Marker = 0;
    K_UDChangeOperateFlag(-1, 0);
    K_UDChangeOperateFlag(-1, 1);
  }
  flags_.Clear();
  ClearRefInfo(root_, kind_ == K_sskFile ? 2 | 4 : 2);
  root_->RefPath = path_;
}

bool K_ResolveAfterLoad(TN_UDBase* root, bool ok) {
  if (!root) return ok;
  try {
    int32_t n = K_BuildDirectReferences(root, 3);
    if (n > 0) n = K_RetryPendingRefs(root);
    if (n > 0) ShowUnresolvedRefs(root, n, false);
  } catch (const p3::Exception& e) {
    ShowLoadError(e.Message());
    ok = false;
  }
  K_UDBuildRefControl.Pending.clear();
  return ok;
}

bool K_LoadTreeFromSBuf(TN_UDBase*& root, TN_SerialBuf& sbuf, bool childrenOnly, uint32_t mode) {
  if (childrenOnly && !root) return false;
  bool ok = true;
  {
    TK_UDOpFlagsScope flags(mode, 1, 0);
    TK_RefPathShareScope sharePaths;
    K_UDOperateFlags |= 1u << 16;  // sections' contents are inline in memory copies
    K_UDCommonDate = K_UDNow();
    K_UDRefIndTable().clear();
    sbuf.StartProgress();
    ++K_UDLoadNesting;
    try {
      if (childrenOnly) {
        root->ClearChilds();
        SetLoadCursor(root);
        GetChildsFromSBuf(root, sbuf);
      } else {
        root = nullptr;
        TN_DirEntryPar e;
        const bool due = K_GetDEFromSBuf(sbuf, e);
        root = e.Child;
        SetLoadCursor(root);
        if (due && root) GetChildsFromSBuf(root, sbuf, 1);
      }
    } catch (const p3::Exception& e) {
      ShowLoadError(e.Message());
      ok = false;
    }
    --K_UDLoadNesting;
  }
  ok = K_ResolveAfterLoad(root, ok);
  K_UDRefIndTable().clear();
  SetLoadCursor(nullptr);
  sbuf.Init(true);
  return ok;
}

TN_UDBase* K_GetTreeFromSBuf(TN_SerialBuf& sbuf, uint32_t mode, bool* stopped) {
  TN_UDBase* root = nullptr;
  const bool ok = K_LoadTreeFromSBuf(root, sbuf, false, mode);
  if (stopped) *stopped = !ok;
  return root;
}

// ---------------------------------------------------------------- archive files

void SaveTreeToBinFile(TN_UDBase* root, std::string_view fileName, std::string_view archInfo, uint32_t mode) {
  if (!root) return;
  TK_SavePlanScope plans;
  if (!K_UDSerialBuf) K_UDSerialBuf = new TN_SerialBuf;
  TN_SerialBuf& sbuf = *K_UDSerialBuf;
  // "L@:" while the save runs; put back on every way out, a failed section save too
  p3::ValueRestorer rootPath(root->RefPath, p3::HString("L@:"));
  TK_UDOpFlagsScope flags(mode, -1, -1);
  // Changed sections go to their own files first (they use the same buffer).
  SaveJoinedSubTrees(root);
  sbuf.Init(false);
  K_UDRefIndCounter = 0;
  K_UDCommonDate = K_UDNow();
  TK_SaveRefTargetsScope gathered;
  TK_UDSaveScope finish(root, rootPath.Saved(), flags, TK_UDSaveScope::K_sskFile);
  // The tree goes to the file while it is written, through a buffer of
  // g_savePieceSize bytes: a large archive never lies whole in memory.
  K_UDWriteFileSafe(fileName, [&](p3::TStream& s) {
    TK_DFPieceWriter file(s, K_DFCreateEncryptedInPlace, N_SBufHeaderSize);
    sbuf.StartSpill(&file, g_savePieceSize);
    const p3::ScopeExit spilled([&sbuf] { sbuf.StopSpill(); });
    sbuf.AddInteger(K_UDBinFormatVersion);
    sbuf.AddString(archInfo);
    sbuf.AddTag(K_sbkArchStart);
    sbuf.AddInteger(0);
    root->Marker = 2;
    AddChildsToSBuf(root, sbuf);
    root->Marker = 0;
    sbuf.AddTag(K_sbkArchEnd);
    sbuf.SetHeader();
    const std::string_view rest = sbuf.Data().substr(N_SBufHeaderSize);
    file.Add(const_cast<char*>(rest.data()), int32_t(rest.size()));
    file.Finish(sbuf.GetPtr(0));
  });
  sbuf.Init(false);
}

int32_t K_UDSetSavePieceSize(int32_t bytes) {
  const int32_t was = g_savePieceSize;
  g_savePieceSize = bytes;
  return was;
}

bool LoadTreeFromBinFile(TN_UDBase* root, std::string_view fileName, uint32_t mode,
                         bool (*acceptInfo)(std::string_view info)) {
  if (!root) return false;
  const TK_LoadingFileScope loading(fileName);  // refuses section files that name each other
  if (!K_UDSerialBuf) K_UDSerialBuf = new TN_SerialBuf;
  TN_SerialBuf& sbuf = *K_UDSerialBuf;
  if (!sbuf.LoadFromFile(fileName)) {
    std::string reason = K_GetDFErrorText(sbuf.DFile);
    if (reason.empty()) reason = "bad data signature";
    sbuf.Init(false);
    throw TK_LoadUDFileError("Error while loading " + std::string(fileName) + " : " + reason);
  }
  bool ok = true;
  try {
    int32_t version;
    sbuf.GetInteger(version);
    if (acceptInfo) {
      std::string info;
      if (version > 2) sbuf.GetString(info);
      if (!acceptInfo(info)) throw TK_LoadUDFileError("Archive " + std::string(fileName) + " is refused");
    } else if (version > 2) {
      std::string info;
      sbuf.GetString(info);
      if (!info.empty()) {
        const TK_UDArchiveHooks& h = K_UDArchiveHooks();
        root->ObjInfo = p3::HString(h.ReadArchInfo ? h.ReadArchInfo(info) : info);
        if (h.CheckArchFormat && !h.CheckArchFormat(info, fileName))
          throw TK_LoadUDFileError("Archive format of " + std::string(fileName) + " is refused");
      }
    }
  } catch (const TK_LoadUDDataError& e) {
    sbuf.Init(false);
    throw TK_LoadUDFileError("Error while loading " + std::string(fileName) + " : " + e.Message());
  } catch (...) {
    sbuf.Init(false);
    throw;
  }
  {
    SetLoadCursor(root);
    K_UDRefIndTable().clear();
    TK_UDOpFlagsScope flags(mode, 0, 1);
    K_UDCommonDate = K_UDNow();
    const bool outermost = K_UDLoadNesting == 0;
    if (outermost) K_SLSErrorList().clear();
    TK_SLSQueueScope slsQueue;  // sections read elsewhere, loaded by the finish
    TK_RefPathShareScope sharePaths;
    ++K_UDLoadNesting;
    try {
      int32_t tag;
      sbuf.GetTag(tag);
      if (tag != K_sbkArchStart) {
        ok = false;  // nothing read: the archive is not there
      } else {
        int32_t reserved;
        sbuf.GetInteger(reserved);
        root->ClearChilds();
        GetChildsFromSBuf(root, sbuf);
      }
    } catch (const p3::Exception& e) {
      ShowLoadError(e.Message());
      ok = false;
    }
    K_UDBuildRefControl.ResolvedCount = 0;
    // Deferred references (operation flag 4) wait for the pass of the finish.
    const bool flag4 = K_UDOperateFlag(4);
    flags.Clear();
    if (flag4) K_UDOperateFlags |= 1u << 4;
    sbuf.ShowProgress();
    try {
      if (!flag4) {
        K_BuildDirectReferences(root, 2);
      }
      FinishTreeLoad(root, outermost);
      ClearRefInfo(root, 0);
    } catch (const p3::Exception& e) {
      ShowLoadError(e.Message());
      ok = false;
    }
    --K_UDLoadNesting;
    K_UDBuildRefControl.Pending.clear();
    K_UDRefIndTable().clear();
  }
  SetLoadCursor(nullptr);
  sbuf.Init(false);
  return ok;
}

std::string K_UnreadableFileText(std::string_view fileName, const TK_DFile& dfile) {
  const std::string file(fileName);
  if (dfile.DFErrorCode == K_dfeNotFound) return "File <" + file + "> not found";
  std::string reason = K_GetDFErrorText(dfile);
  if (reason.empty())
    reason = dfile.DFDataSize == 0 ? "the file is empty"
                                   : "the file is too short (" + std::to_string(dfile.DFDataSize) + " bytes)";
  return "File <" + file + "> is damaged: " + reason;
}

int32_t LoadTreeFromAnyFile(TN_UDBase* root, std::string_view fileName, uint32_t mode, bool* stopped) {
  if (!K_UDSerialBuf) K_UDSerialBuf = new TN_SerialBuf;
  const int32_t kind = K_UDSerialBuf->CheckFileHeader(fileName, true);
  if (kind < 0) throw TK_LoadUDFileError(K_UnreadableFileText(fileName, K_UDSerialBuf->DFile));
  bool ok;
  if (kind == 0) {
    ok = LoadTreeFromBinFile(root, fileName, mode);
  } else {
    const TK_UDArchiveHooks& h = K_UDArchiveHooks();
    if (!h.LoadTextFile) throw TK_LoadUDFileError("Error while loading " + std::string(fileName) + " : no text archive loader");
    ok = h.LoadTextFile(root, fileName, mode);
  }
  if (stopped) *stopped = !ok;
  return kind == 0 ? 0 : 1;
}
