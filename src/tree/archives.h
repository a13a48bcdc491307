// Archives: record-array objects (one "TK_Archive" record) under the
// "Archives" root, each one file of the data tree; the current archive
// ("CA:"), opening, loading and saving them, the environment description in
// their Info and the file environment built from it, undo states held in
// binary files, sections saved and reloaded at archive level, system folders.
// Used by the archive actions, the scripts and the atlas side.
//
// Record "TK_Archive" (the leading fields this module reads and writes):
//   changed byte | whole save byte | new byte | undo pending byte |
//   undo position int32 | undo last int32 | undo files arrayof String |
//   binary byte
// The script units may define the type with more fields after these;
// K_RegisterArchiveType supplies the built-in one when they do not.
//
// Undo files: "UNDOFPath" of the file environment names the folder and name
// prefix; each process writes into its own sub-folder named by its process
// id, so two running instances never meet. The first undo file of a process
// empties its sub-folder and removes those of processes that no longer run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"
#include "tree/objects.h"

class TK_UDFieldsDescr;

// Archive ObjFlags: system folder, folder type 1.
enum : uint32_t { K_fpObjSysFolder = 0x800000, K_fpObjFolderTypeShift = 20 };

extern int32_t K_ChangedArchivesCount;
extern bool K_ArchUndoOff;
extern int32_t K_UndoFilesCounter;
// Defaults of new archives' environment descriptions (set by the start-up).
extern std::string K_NewArchFilesEnvID;
extern std::string K_NewArchAppID;
extern std::string K_ArchFmtMinVer;
extern std::string K_ArchFmtCurVer;

// The built-in "TK_Archive" record type, entered in the SPL types under
// holder unless the script units defined it already. Answers the type.
TK_UDFieldsDescr* K_RegisterArchiveType(TN_UDBase* holder);
TK_UDFieldsDescr* K_ArchiveType();

// The fields of an archive's record.
struct TK_ArchiveData {
  uint8_t* Changed;
  uint8_t* WholeSave;
  uint8_t* New;
  uint8_t* UndoPending;
  int32_t* UndoPos;
  int32_t* UndoLast;
  void* UndoFiles;  // slot of the record array of strings
  uint8_t* Binary;
};
bool K_IsArchive(const TN_UDBase* obj);
// Raises EAssertionFailed for an object that is no archive.
TK_ArchiveData K_GetArchiveData(TN_UDBase* archive);
std::vector<std::string> K_GetArchUndoFiles(TN_UDBase* archive);
void K_SetArchUndoFiles(TN_UDBase* archive, const std::vector<std::string>& files);

// 1 text (".sdt", ".txt"), 0 binary (".sdb", no extension), 2 other.
int32_t K_GetArchiveFileKind(std::string_view fileName);

TN_UDBase* K_CreateArchiveNode(std::string_view fileName);
void K_SetArchiveName(TN_UDBase* archive, std::string_view fileName);
void K_ClearArchives();
TN_UDBase* K_GetOwnerArchive(TN_UDBase* obj);
TN_UDBase* K_GetArchUserRoot(TN_UDBase* archive);
void K_SetArchiveChangedFlag(TN_UDBase* archive = nullptr);
void K_ClearArchiveChangedFlag(TN_UDBase* archive = nullptr);
void K_SetCACursor(TN_UDBase* archive = nullptr);
void K_PrepArchiveRefs(TN_UDBase* archive = nullptr);
void K_ScanArchiveSubTree(TK_ScanTreeFunc visitor, void* data);

// ---- environment ----
std::string K_GetArchEnvValue(std::string_view name, TN_UDBase* archive = nullptr, bool reuse = false);
void K_SetArchEnvValue(std::string_view name, std::string_view value, TN_UDBase* archive = nullptr,
                       bool reuse = false);
void K_SetArchEnvDefaults(TN_UDBase* archive = nullptr);
std::string K_InitFilesEnvByArchInfo(std::string_view archPath, std::string_view archFileName,
                                     std::string_view description);
void K_InitArchFilesEnv(TN_UDBase* archive = nullptr);
void K_AfterArchiveLoad(TN_UDBase* archive = nullptr);

// ---- loading and saving ----
// A load from the archive's own file holds its lock shared, a save holds it
// exclusive, for the archive with its sections (see archive_locks.h); one
// that cannot have it in time fails with a message saying so.
bool K_LoadArchive(TN_UDBase* archive, std::string_view fileName, uint32_t mode);
bool K_OpenArchive(std::string_view fileName, uint32_t mode, bool onlyIfOpen = false);
// False for a read-only file (reported) or a file that cannot be written
// (the old file and its backup then stay as they were).
bool K_SaveArchive(TN_UDBase* archive, uint32_t mode);

// ---- undo states ----
void K_AddUndoState();
void K_SaveArchUndoState(TN_UDBase* archive);
void K_ArchUndo(TN_UDBase* archive = nullptr);
void K_ArchRedo(TN_UDBase* archive = nullptr);
void K_LoadArchUndoState(TN_UDBase* archive, std::string_view fileName);
// This process's undo folder (with trailing "\"); empty without "UNDOFPath".
std::string K_UndoFilesFolder();

// ---- sections and folders ----
// Each holds the archive's lock (exclusive to save, shared to load) while it
// runs; another process holding it past the wait is reported and the answer
// is false. K_SaveJoinedSection raises that as TK_ArchiveBusyError.
bool K_SaveJoinedSections(uint32_t mode);
bool K_SaveJoinedSection(TN_UDBase* section);
bool K_LoadJoinedSection(TN_UDBase* section);
bool K_ReloadJoinedSection(TN_UDBase* section);
// The archive's child of that name, else a new folder of the atlas folder
// class (K_UDQzFolderCI; a plain object while that code is free) marked as
// system folder of the kind.
constexpr int K_UDQzFolderCI = 184;
TN_UDBase* K_GetArchiveFolder(std::string_view name, int folderType, TN_UDBase* archive = nullptr);
void K_SetSysFolder(TN_UDBase* parent, TN_UDBase* obj, int folderType, int index);
void K_SetSysFolderFlags(TN_UDBase* obj, int folderType);
