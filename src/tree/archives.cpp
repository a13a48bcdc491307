// Archives, their file environment and undo states (see archives.h).
#include "tree/archives.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/file_environment.h"
#include "base/file_ops.h"
#include "base/info_watch.h"
#include "base/macro_processor.h"
#include "base/message_box.h"
#include "base/name_lists.h"
#include "base/serial_io.h"
#include "base/ini_values.h"
#include "base/binary_buffer.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/archive_locks.h"
#include "tree/atomic_files.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/binary_archive.h"
#include "tree/hooks.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/references.h"
#include "tree/subtree_scan.h"
#include "tree/sections.h"
#include "tree/view_updates.h"

// Keeps archives as child nodes of K_ArchsRootObj, with their state in a "TK_Archive" record that
// must be registered before a node is created. Loading fills a node's children, and
// K_AfterArchiveLoad then sets up the file environment and the "CA:" cursor. Saves, and loads from
// the archive's own file, run under its lock. Undo states are complete binary copies listed in the
// record, and Undo and Redo load them through the same K_LoadArchive. K_CurArchive is shared by
// all of this, and many functions take it when they are given null.
int32_t K_ChangedArchivesCount = 0;
// While this is set, K_AddUndoState returns before it touches the record.
bool K_ArchUndoOff = false;
// Shared by the archives of this process, so that their undo files get different names. The value
// 0 also means that the undo folder has not been prepared yet.
int32_t K_UndoFilesCounter = 0;
// Default for archives whose description has no FilesEnvID; while it is empty,
// K_SetArchEnvDefaults adds no such entry.
std::string K_NewArchFilesEnvID;
std::string K_NewArchAppID;
// Empty until the start-up reads section "Global" of the program ini, which
// the format check of loads reads too: both sides then agree.
std::string K_ArchFmtMinVer;
std::string K_ArchFmtCurVer;

namespace {

constexpr const char* kArchTypeName = "TK_Archive";

void ArchInfoLine(const std::string& text) { TK_InfoWatch::AddInfoLine(K_InfoWatch, text); }

// An archive another process holds: said in the info log and to the user;
// the operation answers false.
bool ArchiveBusy(const TK_ArchiveBusyError& e) {
  ArchInfoLine(e.Message());
  K_ShowMessage(e.Message());
  return false;
}

// The result is still null when there is no current archive, so callers that use the node check it
// again.
TN_UDBase* OrCurrent(TN_UDBase* a) { return a ? a : K_CurArchive; }

// Read anew at each save, and false without an ini. The result sets operate flag 8 for that save.
bool ArchSDTCopy() { return N_CurMemIni && N_CurMemIni->ReadBool("Global", "ArchSDTCopy", false); }

// The environment description parsed by the last call (for reuse).
p3::TStringList& EnvLines() {
  // One list for the process: a call with reuse is right only directly after a call for the same
  // archive.
  static p3::TStringList lines;
  return lines;
}

void ParseEnv(TN_UDBase* a, bool reuse) {
  if (reuse) return;
  p3::TStringList& l = EnvLines();
  l.SetText(a ? a->ObjInfo.str() : std::string());
  // A description of one line without "=" is a bare environment ID: "Main" is read as
  // "FilesEnvID=Main".
  if (l.Count() == 1 && l[0].find('=') == std::string::npos) l.Put(0, "FilesEnvID=" + l[0]);
}

std::string EnvText(const p3::TStringList& l) {
  std::string t;
  for (int i = 0; i < l.Count(); ++i) {
    // The break goes between lines and not after the last one, so parsing and joining again does
    // not make the text grow.
    if (i) t += "\r\n";
    t += l[i];
  }
  return t;
}

// The raw "UNDOFPath" entry, expanded.
std::string UndoPathEntry() {
  // A missing environment, a missing entry and an empty value all give an empty path, which
  // K_SaveArchUndoState takes as a reason to write no file.
  if (!K_FilesEnv) return {};
  const int i = K_FilesEnv->IndexOfName("UNDOFPath");
  if (i < 0) return {};
  const std::string v = K_FilesEnv->ValueFromIndex(i);
  return v.empty() ? std::string() : K_ExpandFileName(v);
}

// The first undo file of this process: its own sub-folder emptied, the
// sub-folders of processes that no longer run removed.
void PrepareUndoFolder(const std::string& base, const std::string& own) {
  K_ForceDirPath(own);
  // The folder is named by process id, and ids are used again by the system, so files of an
  // earlier process may lie in it.
  K_DeleteFolderFiles(own, "*.*", K_dffRecurse);
  for (const p3::TSearchRec& e : p3::FindFiles(base, "*", p3::faDirectory)) {
    if (!(e.Attr & p3::faDirectory) || e.Name.empty()) continue;
    char* end = nullptr;
    const long pid = std::strtol(e.Name.c_str(), &end, 10);
    // Only names that are wholly a positive number count as process folders: "12a" stops at "a"
    // and is kept. The folders of running processes are kept too, as their undo lists still point
    // into them.
    if (*end || pid <= 0 || pid == long(::getpid()) || K_ProcessRuns(pid)) continue;
    const std::string dir = base + e.Name;
    K_DeleteFolderFiles(dir, "*.*", K_dffRecurse);
    p3::RemoveDir(dir);
  }
}

// The file whose lock covers a section of the archive: the archive's own,
// else (no archive) the section's.
std::string ArchiveFileOf(TN_UDBase* archive, TN_UDBase* section) {
  // Section saves and archive loads must name the same lock file to keep each other out, so the
  // archive's name goes before the section's.
  if (archive && !archive->ObjAliase.empty()) return archive->ObjAliase.str();
  return K_ExpandFileName(section->ObjInfo.view());
}

// Reads the archive file, binary or text; false when the file cannot be
// read or the reading stopped on an error.
bool LoadArchiveFile(TN_UDBase* archive, std::string_view fileName, uint32_t mode) {
  // The serial buffer is made on first use and kept for later loads.
  if (!K_UDSerialBuf) K_UDSerialBuf = new TN_SerialBuf;
  // The header decides between binary (0) and text (above 0), whatever the extension says; a
  // negative kind means the file could not be read.
  const int32_t kind = K_UDSerialBuf->CheckFileHeader(fileName, true);
  if (kind < 0) {
    ArchInfoLine(K_UnreadableFileText(fileName, K_UDSerialBuf->DFile));
    return false;
  }
  if (kind == 0) return LoadTreeFromBinFile(archive, fileName, mode);
  // K_LoadArchive has set Binary to 1 beforehand, so only the text path has to correct it.
  if (K_IsArchive(archive)) *K_GetArchiveData(archive).Binary = 0;
  TK_UDOperateFlagScope flag9(9);
  bool stopped = false;
  LoadTreeFromAnyFile(archive, fileName, mode, &stopped);
  return !stopped;
}

constexpr uint32_t kUndoMode = K_smAllInline;  // undo files hold the sections' contents too

// Removes the files from index `from` on; 0 removes them all. The list in the record is not
// changed, so the caller stores the shortened one.
void DeleteUndoFiles(const std::vector<std::string>& files, size_t from) {
  for (size_t k = from; k < files.size(); ++k)
    if (!files[k].empty()) p3::DeleteFile(files[k]);
}

// Undo last and undo position point into the list of `count` undo files, or
// are -1 (before its first state).
void KeepUndoIndexesInList(const TK_ArchiveData& d, size_t count) {
  // With three files the highest index is 2, so a stored 5 becomes 2; with no files both positions
  // become -1.
  const int32_t top = int32_t(count) - 1;
  *d.UndoLast = std::clamp(*d.UndoLast, int32_t(-1), top);
  *d.UndoPos = std::clamp(*d.UndoPos, int32_t(-1), top);
}

}  // namespace

// ---------------------------------------------------------------- the record type

TK_UDFieldsDescr* K_ArchiveType() { return K_FindSPLType(kArchTypeName); }

// A second call answers the type already registered. K_GetArchiveData reaches the fields by
// number, so their order here must match its indexes 0 to 7; a new field belongs at the end.
TK_UDFieldsDescr* K_RegisterArchiveType(TN_UDBase* holder) {
  if (TK_UDFieldsDescr* d = K_ArchiveType()) return d;
  auto* d = new TK_UDFieldsDescr;
  d->ObjName = kArchTypeName;
  d->DataType = K_fdtRecord;
  if (holder) holder->AddOneChild(d);
  d->AddField("Changed", {K_isByte, 0});
  d->AddField("WholeSave", {K_isByte, 0});
  d->AddField("New", {K_isByte, 0});
  d->AddField("UndoPending", {K_isByte, 0});
  d->AddField("UndoPos", {K_isInteger, 0});
  d->AddField("UndoLast", {K_isInteger, 0});
  d->AddField("UndoFiles", {K_isString, K_ffArray});
  d->AddField("Binary", {K_isByte, 0});
  d->EndFields();
  K_AddSPLType(d);
  return d;
}

bool K_IsArchive(const TN_UDBase* obj) {
  if (!obj || !K_IsUDRArray(obj)) return false;
  const auto* ra = static_cast<const TK_UDRArray*>(obj);
  TK_UDFieldsDescr* d = K_ArchiveType();
  // The element count is checked because K_GetArchiveData reads element 0 without asking again.
  return d && ra->R && ra->R->ElemSType.TypeCode == d->TypeCode() && ra->R->ElemCount > 0;
}

// The answer holds pointers into the archive's record, not copies: a write through them changes
// the archive at once, and they must not be used after the node is deleted.
TK_ArchiveData K_GetArchiveData(TN_UDBase* archive) {
  P3_ASSERT(K_IsArchive(archive), "Not an archive!");
  auto* ra = static_cast<TK_UDRArray*>(archive);
  TK_UDFieldsDescr* d = K_ArchiveType();
  auto* r = static_cast<uint8_t*>(ra->ElemPtr(0));
  // Positions come from the registered type, so the record's layout is not repeated here; just the
  // field order is assumed.
  auto at = [&](int i) { return r + d->FDFieldsArray[size_t(i)].FieldPos; };
  return TK_ArchiveData{at(0), at(1), at(2), at(3), reinterpret_cast<int32_t*>(at(4)),
                        reinterpret_cast<int32_t*>(at(5)), at(6), at(7)};
}

// Answers copies of the names. A changed list takes effect only through K_SetArchUndoFiles.
std::vector<std::string> K_GetArchUndoFiles(TN_UDBase* archive) {
  std::vector<std::string> v;
  TK_RArray* a = K_GetRArrayAt(K_GetArchiveData(archive).UndoFiles);
  if (!a) return v;
  for (int32_t i = 0; i < a->ALength(); ++i) {
    p3::HRef r = K_LoadRef(a->ElemPtr(i));
    v.emplace_back(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
  }
  return v;
}

void K_SetArchUndoFiles(TN_UDBase* archive, const std::vector<std::string>& files) {
  void* slot = K_GetArchiveData(archive).UndoFiles;
  // The new array is filled completely before the old one is released and the slot is set to it.
  TK_RArray* a = K_RCreateByTypeCode(int32_t(files.size()), 0, {K_isString, 0});
  for (size_t i = 0; i < files.size(); ++i) K_StoreRef(a->ElemPtr(int32_t(i)), p3::hstr::New(files[i].data(), files[i].size()));
  TK_RArray::ARelease(K_GetRArrayAt(slot));
  K_PutRArrayAt(slot, a);
}

// The extension is compared in lower case: "A.SDT" gives 1, "a" without an extension gives 0, and
// "a.bak" gives 2. K_SaveArchive writes kinds 0 and 2 as binary.
int32_t K_GetArchiveFileKind(std::string_view fileName) {
  const std::string ext = p3::LowerCase(p3::ExtractFileExt(fileName));
  if (ext == ".sdt" || ext == ".txt") return 1;
  if (ext == ".sdb" || ext.empty()) return 0;
  return 2;
}

// ---------------------------------------------------------------- objects and state

void K_SetArchiveName(TN_UDBase* archive, std::string_view fileName) {
  // For "Main.sdb" the object name starts as "Main"; the next two steps may still change it to be
  // valid and unique among the open archives. The alias keeps the file name as given, since loads,
  // saves and locks use it.
  archive->ObjName = p3::ChangeFileExt(p3::ExtractFileName(fileName), "");
  archive->CorrectObjName();
  if (K_ArchsRootObj) K_ArchsRootObj->SetUniqChildName(archive, 0);
  archive->ObjAliase = p3::HString(fileName);
}

TN_UDBase* K_CreateArchiveNode(std::string_view fileName) {
  TK_UDFieldsDescr* d = K_ArchiveType();
  P3_ASSERT(d && K_ArchsRootObj, "No archive type or root!");
  // One record element, which is what K_IsArchive and K_GetArchiveData expect.
  TK_UDRArray* a = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, {d->TypeCode(), 0});
  K_ArchsRootObj->AddOneChildV(a);
  a->Owner = K_ArchsRootObj;
  a->ObjFlags |= K_fpObjSysFolder | (1u << K_fpObjFolderTypeShift);
  K_SetArchiveName(a, fileName);
  K_SetArchEnvDefaults(a);
  // The undo positions must be set to -1 by hand, because 0 would point at a first undo file that
  // does not exist yet.
  TK_ArchiveData ad = K_GetArchiveData(a);
  *ad.UndoPos = -1;
  *ad.UndoLast = -1;
  *ad.UndoPending = 0;
  return a;
}

void K_ClearArchives() {
  if (!K_ArchsRootObj) return;
  TK_TreeViewsUpdateScope views;
  for (int i = 0; i < K_ArchsRootObj->DirLength(); ++i) {
    TN_UDBase* a = K_ArchsRootObj->GetDEChild(i);
    // The file names are stored in the archive records, so the files have to go before ClearChilds
    // drops the nodes.
    if (K_IsArchive(a)) DeleteUndoFiles(K_GetArchUndoFiles(a), 0);
  }
  K_ArchsRootObj->ClearChilds();
  K_CurArchive = nullptr;
  K_ChangedArchivesCount = 0;
}

TN_UDBase* K_GetOwnerArchive(TN_UDBase* obj) {
  // The walk starts with the object itself, so an archive is its own owner archive. The depth
  // limit ends it even if the owners form a ring.
  for (int depth = 0; obj && depth < K_UDMaxLoadDepth; obj = obj->Owner, ++depth)
    if (K_IsArchive(obj)) return obj;
  return nullptr;
}

TN_UDBase* K_GetArchUserRoot(TN_UDBase* archive) {
  return archive ? archive->DirChildByObjName("UserRoot") : nullptr;
}

void K_SetArchiveChangedFlag(TN_UDBase* archive) {
  archive = OrCurrent(archive);
  if (!K_IsArchive(archive)) return;
  TK_ArchiveData d = K_GetArchiveData(archive);
  // The count goes up only when the mark changes from 0 to 1, so marking an archive twice counts
  // it once. The date below is renewed on each call.
  if (!*d.Changed) ++K_ChangedArchivesCount;
  *d.Changed = 1;
  archive->ObjDateTime = p3::Now();
}

// Besides the mark this throws away the undo history: positions go to -1, pending is cleared and
// the files are deleted. After a save, the archive's own file is the state that position -1 stands
// for.
void K_ClearArchiveChangedFlag(TN_UDBase* archive) {
  archive = OrCurrent(archive);
  if (!K_IsArchive(archive)) return;
  TK_ArchiveData d = K_GetArchiveData(archive);
  // Matches the count in K_SetArchiveChangedFlag; an archive that is not marked must not lower it.
  if (*d.Changed) --K_ChangedArchivesCount;
  *d.Changed = 0;
  *d.UndoPos = -1;
  *d.UndoLast = -1;
  *d.UndoPending = 0;
  DeleteUndoFiles(K_GetArchUndoFiles(archive), 0);
  K_SetArchUndoFiles(archive, {});
}

void K_SetCACursor(TN_UDBase* archive) { K_UDCursorSetRootByPath(OrCurrent(archive), "CA:"); }

void K_PrepArchiveRefs(TN_UDBase* archive) {
  archive = OrCurrent(archive);
  if (archive) ClearRefInfo(archive, 1);
  K_SetCACursor(archive);
}

void K_ScanArchiveSubTree(TK_ScanTreeFunc visitor, void* data) {
  if (!K_CurArchive) return;
  K_UDScanFlags = uint16_t((K_UDScanFlags | K_udsfOwnedOnly) & ~K_udsfDefault);
  // Runs on every way out, also when the visitor throws. It sets the default flags, not the ones
  // found on entry.
  p3::ScopeExit back([] { K_UDScanFlags = K_udsfDefault; });
  K_CurArchive->ScanSubTree(0, visitor, data);
}

// ---------------------------------------------------------------- environment

std::string K_GetArchEnvValue(std::string_view name, TN_UDBase* archive, bool reuse) {
  // With reuse the archive is ignored and the lines of the last call are read.
  ParseEnv(OrCurrent(archive), reuse);
  return K_GetStringsValue(EnvLines(), name, "");
}

void K_SetArchEnvValue(std::string_view name, std::string_view value, TN_UDBase* archive, bool reuse) {
  archive = OrCurrent(archive);
  ParseEnv(archive, reuse);
  K_SetStringsValue(EnvLines(), name, value);
  // The whole description is written back, with the other entries kept. Without an archive just
  // the shared lines change.
  if (archive) archive->ObjInfo = p3::HString(EnvText(EnvLines()));
}

void K_SetArchEnvDefaults(TN_UDBase* archive) {
  archive = OrCurrent(archive);
  if (!archive) return;
  // The lookup must stand first in this condition: it parses the archive's description, and the
  // calls below reuse those lines. With the operands swapped, an empty default ID would skip the
  // parsing.
  if (K_GetArchEnvValue("FilesEnvID", archive).empty() && !K_NewArchFilesEnvID.empty())
    K_SetArchEnvValue("FilesEnvID", K_NewArchFilesEnvID, archive, true);
  if (K_GetArchEnvValue("AppID", archive, true).empty()) K_SetArchEnvValue("AppID", K_NewArchAppID, archive, true);
  // FilesEnvID and AppID keep values they already have, but the two format versions are
  // overwritten with the program's own.
  K_SetArchEnvValue("ArchFmtMinVer", K_ArchFmtMinVer, archive, true);
  K_SetArchEnvValue("ArchFmtCurVer", K_ArchFmtCurVer, archive, true);
}

std::string K_InitFilesEnvByArchInfo(std::string_view archPath, std::string_view archFileName,
                                     std::string_view description) {
  // Works on a list of its own and so leaves the lines kept for reuse alone.
  p3::TStringList l;
  l.SetText(std::string(description));
  bool added = false;
  if (l.Count() == 1 && l[0].find('=') == std::string::npos) {
    l.Put(0, "FilesEnvID=" + l[0]);
    added = true;
  }
  if (K_IndexOfStringsName(l, "AppID") < 0) {
    l.Add("AppID=" + K_NewArchAppID);
    added = true;
  }
  // A missing ArchFmtMinVer replaces ArchFmtCurVer as well, so that the two come from the same
  // program; when it is present, neither is touched.
  if (K_IndexOfStringsName(l, "ArchFmtMinVer") < 0) {
    l.Add("ArchFmtMinVer=" + K_ArchFmtMinVer);
    K_SetStringsValue(l, "ArchFmtCurVer", K_ArchFmtCurVer);
    added = true;
  }
  K_SetFilesEnv(archPath, archFileName, K_GetStringsValue(l, "FilesEnvID", ""));
  // A complete description comes back exactly as it was given; otherwise the text is joined again
  // from the lines.
  return added ? EnvText(l) : std::string(description);
}

void K_InitArchFilesEnv(TN_UDBase* archive) {
  archive = OrCurrent(archive);
  std::string path, file;
  // A new archive's alias names no saved file, so the folder comes from the "Archives" path of the
  // environment and the file name stays empty.
  if (!archive || (K_IsArchive(archive) && *K_GetArchiveData(archive).New)) {
    K_AInit0();
    K_MacroReplaceStrings(*K_FilesEnv, K_FilesEnv, 2);
    path = p3::IncludeTrailingPathDelimiter(K_GetFileEnvPath("Archives"));
  } else {
    const std::string alias = archive->ObjAliase.str();
    path = p3::ExtractFilePath(alias);
    file = p3::ExtractFileName(alias);
  }
  K_InitFilesEnvByArchInfo(path, file, archive ? archive->ObjInfo.view() : std::string_view());
}

void K_AfterArchiveLoad(TN_UDBase* archive) {
  archive = OrCurrent(archive);
  // The environment and the cursor are set before the hook is called, so the hook can use both.
  K_InitArchFilesEnv(archive);
  K_SetCACursor(archive);
  K_AfterArchiveLoadHook(archive);
}

// ---------------------------------------------------------------- loading and saving

bool K_LoadArchive(TN_UDBase* archive, std::string_view fileName, uint32_t mode) {
  // An empty name counts as success with nothing loaded, even without an archive.
  if (fileName.empty()) return true;
  if (!archive) return false;
  TK_UDOperateFlagScope flag3(3);
  ArchInfoLine("");
  ArchInfoLine("Load Archive <- " + std::string(fileName));
  const bool isArch = K_IsArchive(archive);
  // Assumes binary; LoadArchiveFile sets it back to 0 when the header shows a text file.
  if (isArch) *K_GetArchiveData(archive).Binary = 1;
  try {
    // The archive read from its own file: with its sections, under the
    // archive's lock, so that no save runs meanwhile.
    const bool ownFile = p3::AnsiSameText(fileName, archive->ObjAliase.view());
    // Runs at most twice. The lock is made inside the loop, so the first one is gone before the
    // second attempt takes its own.
    for (int attempt = 0;; ++attempt) {
      std::optional<TK_ArchiveLock> lock;
      // Undo files and an initial file loaded into a new archive have other names than the alias,
      // so they are read without a lock.
      if (ownFile) lock.emplace(fileName, false);
      const bool ok = LoadArchiveFile(archive, fileName, mode);
      // Without a lock file (no save since) a save that began meanwhile has
      // made one and may have been met halfway: loaded again under its lock.
      if (!ownFile || lock->Held() || attempt > 0 || !p3::FileExists(K_ArchiveLockFileName(fileName))) return ok;
    }
  } catch (const TK_ArchiveBusyError& e) {
    return ArchiveBusy(e);
  } catch (const p3::Exception& e) {
    // Other errors go to the info log alone, while a busy archive is also shown to the user. That
    // case is caught first because its class derives from p3::Exception.
    ArchInfoLine(e.Message());
    return false;
  }
}

bool K_OpenArchive(std::string_view fileName, uint32_t mode, bool onlyIfOpen) {
  if (fileName.empty()) return true;
  if (K_ArchsRootObj) {
    for (int i = 0; i < K_ArchsRootObj->DirLength(); ++i) {
      TN_UDBase* a = K_ArchsRootObj->GetDEChild(i);
      if (K_IsArchive(a) && p3::AnsiSameText(a->ObjAliase.view(), fileName)) {
        // An archive already open is just made current; its contents are not read again and `mode`
        // has no effect.
        K_CurArchive = a;
        return true;
      }
    }
  }
  if (onlyIfOpen) return false;
  TN_UDBase* prev = K_CurArchive;
  TN_UDBase* a = K_CreateArchiveNode(fileName);
  // The node is current during the load, as functions such as K_LoadJoinedSection find the archive
  // through K_CurArchive.
  K_CurArchive = a;
  if (K_LoadArchive(a, fileName, mode)) return true;
  // A failed load removes the half-filled node and brings the previous archive back, so the caller
  // finds the state it had before.
  K_ArchsRootObj->DeleteOneChild(a, true);
  K_CurArchive = prev;
  return false;
}

bool K_SaveArchive(TN_UDBase* archive, uint32_t mode) {
  archive = OrCurrent(archive);
  if (!archive) return false;
  const std::string file = archive->ObjAliase.str();
  const std::string osFile = K_ExpandFileName(file);
  // Checked before the record or the description is changed, so a refused save leaves the archive
  // as it was.
  if (p3::FileExists(osFile) && p3::IsReadOnly(osFile)) {
    K_ShowMessage("File \"" + file + "\" has read only attribute.\r\n\t\tSaving is impossible.");
    return false;
  }
  TK_UDOperateFlagScope flag8(8, ArchSDTCopy());
  K_SetCACursor(K_CurArchive);
  // Brings the format versions in the description up to date before it is passed to SaveTreeToFile
  // below.
  K_SetArchEnvDefaults(archive);
  ArchInfoLine("");
  const bool binary = K_GetArchiveFileKind(file) != 1;
  if (K_IsArchive(archive)) *K_GetArchiveData(archive).Binary = binary ? 1 : 0;
  try {
    // The archive with its sections, under the archive's lock: loads in
    // other processes wait for the whole save.
    const TK_ArchiveLock lock(file, true);
    SaveTreeToFile(archive, archive, file, !binary, mode, archive->ObjInfo.view(), true);
  } catch (const TK_ArchiveBusyError& e) {
    return ArchiveBusy(e);
  } catch (const p3::EFCreateError& e) {
    ArchInfoLine(e.Message());
    return false;
  } catch (const p3::EStreamError& e) {
    ArchInfoLine(e.Message());
    return false;
  }
  // Reached only after a complete save, so an archive whose save failed keeps the New mark it had.
  if (K_IsArchive(archive)) *K_GetArchiveData(archive).New = 0;
  return true;
}

// ---------------------------------------------------------------- undo states

std::string K_UndoFilesFolder() {
  const std::string entry = UndoPathEntry();
  if (entry.empty()) return {};
  // An entry "C:\Undo\st" in process 412 gives "C:\Undo\412\", so that two running programs do not
  // share undo files.
  return p3::ExtractFilePath(entry) + std::to_string(::getpid()) + "\\";
}

void K_AddUndoState() {
  if (!K_CurArchive || K_ArchUndoOff || !K_IsArchive(K_CurArchive)) return;
  TK_ArchiveData d = K_GetArchiveData(K_CurArchive);
  *d.UndoPending = 1;
  std::vector<std::string> files = K_GetArchUndoFiles(K_CurArchive);
  // States behind UndoLast are dropped once a new change is recorded: with UndoLast = 1 and four
  // files, files 0 and 1 stay and files 2 and 3 are deleted, so Redo cannot reach them any more.
  const size_t keep = size_t(std::max(*d.UndoLast + 1, 0));
  if (files.size() > keep) {
    DeleteUndoFiles(files, keep);
    files.resize(keep);
    K_SetArchUndoFiles(K_CurArchive, files);
  }
  // If no undo path is set or the write fails, the pending mark stays and K_ArchUndo can still
  // give up the change.
  K_SaveArchUndoState(K_CurArchive);
}

// Writes the pending state as a new file at index UndoLast + 1 and makes it the current position.
// Without an undo path or a pending change it does nothing.
void K_SaveArchUndoState(TN_UDBase* archive) {
  if (!K_IsArchive(archive)) return;
  const std::string entry = UndoPathEntry();
  TK_ArchiveData d = K_GetArchiveData(archive);
  if (entry.empty() || !*d.UndoPending) return;
  *d.UndoPending = 0;
  const std::string own = K_UndoFilesFolder();
  // Must come before the counter is raised on the next line, because the value 0 marks the first
  // undo file of the process.
  if (K_UndoFilesCounter == 0) PrepareUndoFolder(p3::ExtractFilePath(entry), own);
  const std::string name = own + p3::ExtractFileName(entry) + std::to_string(K_UndoFilesCounter++);
  std::vector<std::string> files = K_GetArchUndoFiles(archive);
  KeepUndoIndexesInList(d, files.size());
  // The old names and positions are kept so that a failed write can be taken back; the record's
  // file list is not changed until the end.
  const std::vector<std::string> before = files;
  const int32_t lastBefore = *d.UndoLast, posBefore = *d.UndoPos;
  const size_t keep = size_t(std::max(*d.UndoLast + 1, 0));
  *d.UndoLast += 1;
  // With UndoLast raised from 1 to 2 the list has three places, and the new name goes into index
  // 2.
  files.resize(size_t(*d.UndoLast) + 1);
  *d.UndoPos = *d.UndoLast;
  files[size_t(*d.UndoLast)] = name;
  try {
    SaveTreeToBinFile(archive, name, archive->ObjInfo.view(), kUndoMode);
  } catch (const p3::Exception& e) {
    // No state without its file: the list stays as it was and the changes
    // wait for the next undo state.
    *d.UndoLast = lastBefore;
    *d.UndoPos = posBefore;
    *d.UndoPending = 1;
    ArchInfoLine("Undo state not saved: " + e.Message());
    return;
  }
  // Old files behind the new state are deleted only after the new file is written, so a failure
  // costs no existing state.
  if (before.size() > keep) DeleteUndoFiles(before, keep);
  K_SetArchUndoFiles(archive, files);
}

void K_ArchUndo(TN_UDBase* archive) {
  archive = OrCurrent(archive);
  if (!K_IsArchive(archive)) return;
  TK_ArchiveData d = K_GetArchiveData(archive);
  // There is nothing to go back to at position -1 without a pending change. A new archive cannot
  // use a pending one either, having no file of its own to load.
  if (*d.UndoPos == -1 && (!*d.UndoPending || *d.New)) return;
  // Read before the pending state is saved, since saving raises UndoLast. The old value then
  // already names the state before the change.
  int32_t i = *d.UndoLast;
  if (*d.UndoPending) K_SaveArchUndoState(archive);
  d = K_GetArchiveData(archive);
  const std::vector<std::string> files = K_GetArchUndoFiles(archive);
  // Keeps the target inside the list as it is after the save; an empty list gives -1.
  i = std::clamp(i, int32_t(-1), int32_t(files.size()) - 1);
  // The last file holds the current state unless it is still pending (its
  // write failed): then the last file is already one state back, and the
  // current state is given up.
  if (!*d.UndoPending && i == int32_t(files.size()) - 1) --i;
  *d.UndoLast = i;
  *d.UndoPos = i;
  // Below the first undo file lies the archive's own file. Loading it makes the archive unchanged
  // again, so the mark and the count go down together.
  if (i < 0) {
    if (*d.Changed) --K_ChangedArchivesCount;
    *d.Changed = 0;
    K_LoadArchUndoState(archive, archive->ObjAliase.view());
  } else {
    // UndoLast is moved after the load to the next target of Undo. With three files and UndoLast =
    // 2, the first Undo loads file 1 and sets UndoPos to 1 and UndoLast to 0; the second loads
    // file 0.
    K_LoadArchUndoState(archive, files[size_t(i)]);
    *K_GetArchiveData(archive).UndoLast = i - 1;
  }
}

void K_ArchRedo(TN_UDBase* archive) {
  archive = OrCurrent(archive);
  if (!K_IsArchive(archive)) return;
  TK_ArchiveData d = K_GetArchiveData(archive);
  const std::vector<std::string> files = K_GetArchUndoFiles(archive);
  KeepUndoIndexesInList(d, files.size());
  // The position is already at the last file, or there are no files, where both sides are -1.
  if (*d.UndoPos >= int32_t(files.size()) - 1) return;
  *d.UndoPos += 1;
  *d.UndoLast = *d.UndoPos;
  // The step from -1 to 0 leaves the contents of the archive's own file, so the archive counts as
  // changed again.
  if (!*d.Changed && *d.UndoPos == 0) {
    *d.Changed = 1;
    ++K_ChangedArchivesCount;
  }
  K_LoadArchUndoState(archive, files[size_t(*d.UndoPos)]);
}

void K_LoadArchUndoState(TN_UDBase* archive, std::string_view fileName) {
  if (!K_IsArchive(archive)) return;
  // The record keeps the undo bookkeeping across the load (a load replaces
  // the archive's children only).
  *K_GetArchiveData(archive).UndoPending = 0;
  // The archive's own file is loaded with mode 0. An undo file needs the mode it was written with,
  // because it holds the contents of the sections too.
  const bool own = p3::AnsiSameText(fileName, archive->ObjAliase.view());
  K_TreeViewsUpdateModeSet();
  K_LoadArchive(archive, fileName, own ? 0 : kUndoMode);
  K_TreeViewsUpdateModeClear(true);
  // The children are new objects after the load, so the environment, the cursor and the hook are
  // run as after opening.
  K_AfterArchiveLoad(archive);
}

// ---------------------------------------------------------------- sections and folders

bool K_SaveJoinedSections(uint32_t mode) {
  if (!K_CurArchive) return false;
  // Declared outside the try block so that the lock lives until the function ends and covers the
  // whole save.
  std::optional<TK_ArchiveLock> lock;
  try {
    lock.emplace(ArchiveFileOf(K_CurArchive, K_CurArchive), true);
  } catch (const TK_ArchiveBusyError& e) {
    return ArchiveBusy(e);
  }
  const uint32_t saved = K_UDOperateFlags;
  const p3::HString path = K_CurArchive->RefPath;
  K_CurArchive->RefPath = p3::HString("L@:");
  // Puts back the operate flags and points "CA:" at the archive again, also when saving a section
  // throws.
  p3::ScopeExit back([saved] {
    K_UDOperateFlags = saved;
    K_SetCACursor(K_CurArchive);
  });
  // The low 14 bits keep their flags and the mode goes into the 16 bits above them: mode 0x110 is
  // stored as 0x440000. Bit 8, set on the next line, lies in the low part and does not disturb the
  // mode.
  K_UDOperateFlags = (K_UDOperateFlags & 0x3FFF) | ((mode & 0xFFFF) << 14);
  if (ArchSDTCopy()) K_UDOperateFlags |= 1u << 8;
  SaveJoinedSubTrees(K_CurArchive);
  K_CurArchive->RefPath = path;
  return true;
}

bool K_SaveJoinedSection(TN_UDBase* section) {
  // Only the root object of a section has a file of its own to write, named by its ObjInfo.
  if (!section || !(section->ObjFlags & K_fpObjSLSRoot)) return false;
  TN_UDBase* arch = K_CurArchive;
  // The lock is taken outside any try block, so TK_ArchiveBusyError reaches the caller here,
  // unlike in K_SaveJoinedSections.
  const TK_ArchiveLock lock(ArchiveFileOf(arch, section), true);
  if (arch) arch->RefPath = p3::HString("L@:");
  TK_UDOperateFlagScope flag8(8, ArchSDTCopy());
  p3::ScopeExit back([] { K_SetCACursor(K_CurArchive); });
  SaveTreeToFile(section, arch, K_ExpandFileName(section->ObjInfo.view()), (section->ObjFlags & K_fpObjSLSText) != 0,
                 K_smNoSLSLoad, {}, false);
  // The change marks go only after the write has returned; an exception leaves them set.
  section->ClassFlags &= ~K_ChangeMarkBits;
  return true;
}

bool K_LoadJoinedSection(TN_UDBase* section) {
  if (!section) return false;
  // The old contents go before the lock is asked for, so a busy archive or an unreadable file
  // leaves the section empty.
  section->ClearChilds();
  try {
    const TK_ArchiveLock lock(ArchiveFileOf(K_CurArchive, section), false);
    LoadJoinedSubTree(section);
    return true;
  } catch (const TK_ArchiveBusyError& e) {
    return ArchiveBusy(e);
  } catch (const p3::Exception& e) {
    const std::string text = "CA:" + section->GetPathFromRoot(K_CurArchive) + " --> " + e.Message();
    ArchInfoLine(text);
    K_ShowMessage(text);
    // A file that cannot be loaded is reported and answered with false. Any other error is raised
    // again as TK_LoadUDDataError, with the section's path in its text.
    if (!dynamic_cast<const TK_LoadUDFileError*>(&e)) throw TK_LoadUDDataError(text);
    return false;
  }
}

bool K_ReloadJoinedSection(TN_UDBase* section) {
  if (!section || !(section->ObjFlags & K_fpObjSLSRoot)) return false;
  TK_UDOperateFlagScope flag6(6);
  // Sets flag 9, as LoadArchiveFile does for text, when the archive was last loaded or saved as
  // text.
  TK_UDOperateFlagScope flag9(9, K_CurArchive && K_IsArchive(K_CurArchive) && !*K_GetArchiveData(K_CurArchive).Binary);
  // Objects of the archive that hold objects of the section by a second
  // entry hold reference nodes meanwhile, found again by path afterwards.
  if (K_CurArchive && section->DirLength() > 0) {
    const std::string loadRoot = "L@:";
    PrepareSubTreeRefs(K_CurArchive, &loadRoot, true);
  }
  bool ok;
  {
    // The scope has to enclose both the load and K_LoadSLSQueue, which works through the sections
    // queued meanwhile.
    TK_SLSQueueScope queue;
    section->ClearChilds();
    ok = K_LoadJoinedSection(section);
    TN_UDBase::RebuildVNodes(section, 0);
    if (K_CurArchive) {
      K_UDCursorSetRootObj(K_UDCursorGet("L@:"), K_CurArchive);
      K_LoadSLSQueue(K_CurArchive);
    }
  }
  // The references are built again even when the load answered false, because the nodes prepared
  // above still stand in for objects.
  if (K_CurArchive) {
    K_UDCursorSetRootObj(K_UDCursorGet("L@:"), K_CurArchive);
    K_CurArchive->RefPath = p3::HString("L@:");
    // Answers how many references stay unresolved. They are reported but do not change the result,
    // which tells just whether the section was loaded.
    const int32_t n = K_BuildDirectReferences(K_CurArchive, 3);
    if (n > 0) ShowUnresolvedRefs(K_CurArchive, n, false);
    K_UDBuildRefControl.Pending.clear();
    K_SetCACursor(K_CurArchive);
  }
  return ok;
}

void K_SetSysFolderFlags(TN_UDBase* obj, int folderType) {
  if (!obj) return;
  // The old folder type is cleared before the new one is set; with a plain OR, type 1 followed by
  // type 2 would read as 3.
  obj->ObjFlags = (obj->ObjFlags & ~(1u | (0x7Fu << 20))) | 1u | K_fpObjSysFolder |
                  (uint32_t(folderType) << K_fpObjFolderTypeShift);
}

void K_SetSysFolder(TN_UDBase* parent, TN_UDBase* obj, int folderType, int index) {
  K_SetSysFolderFlags(obj, folderType);
  if (!parent) return;
  // A negative index means the last child. In an empty parent it is still negative afterwards, and
  // nothing is marked.
  if (index < 0) index = parent->DirHigh();
  if (index < 0) return;
  // The protected bit is added to the flags already in the entry, so the others stay.
  parent->PutDEField(index, parent->GetDEField(index, K_DEFieldFlags) | int32_t(K_fpDEProtected), K_DEFieldFlags);
}

TN_UDBase* K_GetArchiveFolder(std::string_view name, int folderType, TN_UDBase* archive) {
  archive = OrCurrent(archive);
  if (!archive) return nullptr;
  // A folder found by name is returned as it is; folderType matters only for a folder made here.
  if (TN_UDBase* f = archive->DirChildByObjName(name)) return f;
  // The atlas folder class (registered by the atlas side); a plain object
  // stands for it while no class is registered at its code.
  TN_UDBase* f = K_CreateUDByClassCode(K_UDQzFolderCI);
  if (!f) f = new TN_UDBase;
  f->ObjName = name;
  archive->AddOneChildV(f);
  f->Owner = archive;
  // The index -1 protects the last entry, which is the folder just added.
  K_SetSysFolder(archive, f, folderType, -1);
  return f;
}
