// The file environment and file-name macros: K_FilesEnv holds name=value
// lines (folders and files) built from the program ini and the current
// archive; every file name of the system is expanded through it before use
// (K_ExpandFileName). Also the small path routines that go with it, and
// K_AInit0, which creates the library's process-wide objects.
#pragma once
#include <string>
#include <string_view>

#include "platform/strings.h"

// Name=value lines, case-insensitive names (created by K_AInit0).
extern p3::THashedStringList* K_FilesEnv;

// Creates the macro processor K_MRProcessor, the condition tokenizer and the
// file environment when they do not exist yet. K_AFree0 frees them.
void K_AInit0();
void K_AFree0();

// Rebuilds K_FilesEnv: "#Exe" (kept once set), "#Arch" and "#ArchDFiles"
// for an archive folder and file, section "FileGPaths", then the archive's
// section EnvSection; macros inside are expanded with the list itself (an
// entry whose macro names no entry is dropped) and paths are optimised.
void K_SetFilesEnv(std::string_view ArchPath, std::string_view ArchFileName, std::string_view EnvSection);
// The temporary files folder: "(#TmpFiles#)" expanded, or the run's own
// folder when the files environment names none.
std::string K_TmpFilesDir();
// The run's own folder, with a trailing "/": made by mkdtemp in the system's
// temporary folder as "p3tmp<process id>.XXXXXX" (a name nobody can
// foresee, owned by the user, mode 0700) when first asked for, and made
// afresh when it has gone. Its first making also sweeps the user's own
// folders of that form whose process has ended (left by a killed run);
// links, folders of other users and those of live processes stay.
std::string K_RunTmpFilesDir();
// Whether Dir (with or without its trailing "/") names the run's own folder
// (made or not), without making one.
bool K_IsRunTmpFilesDir(std::string_view Dir);
// Removes the run's own folder with what is in it (the program's end, and
// an exit handler): only the folder made, and only while it is still a real
// folder of the user; a link or anything else at its name is left alone.
void K_RemoveRunTmpFilesDir();
// Macros replaced by K_FilesEnv values; unknown names become empty.
std::string K_ExpandFileEnvMacros(std::string_view Text);
// K_ExpandFileEnvMacros, made absolute against the current folder unless it
// is a full path already.
std::string K_ExpandFileName(std::string_view FileName);
// K_ExpandFileEnvMacros of FileName; a relative result gets the folder
// K_GetFileEnvPath(DirName) in front.
std::string K_ExpandFileNameByDirPath(std::string_view DirName, std::string_view FileName);
// The value of Name in K_FilesEnv made absolute.
std::string K_GetFileEnvPath(std::string_view Name);
// Every item and the edit text of a combo box through K_ExpandFileName.
void K_ExpandComboBoxFileNames(p3::TStringList& Items, std::string& Text);

// At least 3 characters and a drive ("C:"), "//", or one leading "\" or "/"
// (the root of this system's paths).
bool K_IsFullPath(std::string_view Text);
// Begins with "http://" or "https://" (case-sensitive).
bool K_IsURL(std::string_view Text);
// A file name that stays inside the folder it is resolved against: not
// empty, no drive or other ":", no leading "\" or "/" and no ".." step
// (between "\" or "/" separators). Files named in data (map layers and
// images, pages linked from HTML texts) must be such names.
bool K_IsNameInsideFolder(std::string_view Name);
// Removes each ".." segment with the segment before it (never a drive, "//"
// or root); consecutive backslashes count as one.
std::string K_OptimizePath(std::string_view Path);
// FileName relative to the folder BaseDir (ending in "\"); "" when FileName
// is BaseDir itself; a file on another drive comes back unchanged.
std::string K_GetRelativePath(std::string_view BaseDir, std::string_view FileName);
