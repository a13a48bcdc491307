// Files and folders by system path: creating missing folders (with or
// without asking), comparing file ages, copying and deleting with read-only
// handling, emptying folders by mask, the "~" backup name, and a whole-file
// copy. Used by the
// archives, the atomic file writes, virtual files and the web-site builder.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

bool K_ForceDirPath(std::string_view Path);
bool K_ForceFilePath(std::string_view FileName);
// Ask (OK / Cancel) before creating a missing folder or overwriting a file.
bool K_ForceDirPathDlg(std::string_view Path);
bool K_OverwriteFileDlg(std::string_view FileName);
// 3: Src missing; 0: Dst missing; 1: Src newer; 2: Dst not older.
int32_t K_CompareFileAge(std::string_view Src, std::string_view Dst);

enum : int32_t {
  K_cfeCopyAlways = 1,     // copy even when Dst is not older
  K_cfeClearReadOnly = 2,  // clear the read-only attribute of an existing Dst
};
// 0 copied, 1 Dst read-only, 2 Dst not older, 3 Src missing, 4 copy failed,
// 5 Dst folder could not be created.
int32_t K_CopyFileEx(std::string_view Src, std::string_view Dst, int32_t Flags);
bool K_DeleteFileEx(std::string_view FileName, bool ClearReadOnly);

enum : int32_t {
  K_dffRecurse = 1,        // walk into matching sub-folders and remove them
  K_dffClearReadOnly = 2,  // clear read-only attributes before deleting
};
// Deletes the matching files of the folder Path. A link among its entries
// (to a folder or a file) is removed itself, never entered; Path itself may
// be a link to the folder to empty (a configured temporary folder).
void K_DeleteFolderFiles(std::string_view Path, std::string_view Mask, int32_t Flags);
// Name, with the links on its way resolved (its last part too, when it
// exists), is Folder (resolved likewise) or lies below it. Disk names only.
bool K_IsPathInsideFolder(std::string_view Folder, std::string_view Name);
// Path (a trailing "\" ignored) is a link: the link removed, true; false
// for anything else, which stays as it was.
bool K_RemoveFolderLink(std::string_view Path);
std::string K_BackupFileName(std::string_view FileName);
void K_RenameToBackup(std::string_view FileName);

// Copies a whole file; the destination is replaced through a temporary file.
// A missing source raises p3::EFOpenError, an unwritable destination
// p3::EFCreateError.
void N_CopyFile(std::string_view ASrcName, std::string_view ADestName);
