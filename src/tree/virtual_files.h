// Virtual files: one name for a disk file or a memory file (a TN_UDMem body
// in the data tree), so that archives carry their own files (templates,
// scripts, pictures) and every part of the system reads and writes them
// alike. Names, split at the first "|":
//   "C:\A\x.bin"          kind 0, a disk file (through the data-file container)
//   "C:\A\p.sdt|Doc\x.htm" kind 1, the memory file Doc\x.htm below the object of
//                          the separately stored file C:\A\p.sdt
//   "|CA:\Doc\x.htm"       kind 2, the memory file at that data-tree path
// Also copying with optional packing, folder searches, deletion, dates, and
// copying the files an HTML page links. The serial buffers reach files
// through K_VFInstallSBufHooks.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_file.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "platform/win_types.h"
#include "tree/objects.h"

class TN_UDMem;
class TN_MemTextFragms;

struct TK_VFile {
  uint8_t Kind = 0;
  std::string ObjPath;            // the part after the bar (a full cursor path once found)
  TN_UDBase* Body = nullptr;      // the memory file (or folder object) once found; not counted
  TN_UDBase* FileObj = nullptr;   // kind 1: the object of the separately stored file
  std::string DiskName;           // the part before the bar; the whole name for kind 0
  TK_DFile DFile;                 // disk files
  TK_DFCreateParams CreateParams; // form for writing; after opening, the form found
};

// ":" after a first character and directly followed by "\" ("CA:\x", "@:\x",
// "C:\x"), with no "\" before it.
bool K_IsUDCursorPath(std::string_view Text);

uint8_t K_VFAssign(TK_VFile& VFile, std::string_view Name, const TK_DFCreateParams* CreateParams = nullptr);
bool K_VFExists(TK_VFile& VFile);
bool K_VFileExists(std::string_view Name);
bool K_VFDirExists(TK_VFile& VFile);
bool K_VFForceDir(TK_VFile& VFile);
bool K_VFForceDirPath(std::string_view Name);
TDateTime K_VFileGetDate(TK_VFile& VFile);
void K_VFileSetDate(TK_VFile& VFile, TDateTime DateTime);
// The data size, or -1 (the state then holds the error code).
int32_t K_VFOpen(TK_VFile& VFile);
bool K_VFRead(TK_VFile& VFile, void* Buffer, int32_t Count, bool CloseAfter);
bool K_VFReadAll(TK_VFile& VFile, void* Buffer);
// A disk file that cannot be created raises p3::EFCreateError.
void K_VFWriteAll(TK_VFile& VFile, const void* Data, int32_t Size);
bool K_VFReadText(std::string& Text, TK_VFile& VFile);
void K_VFWriteText(std::string_view Text, TK_VFile& VFile);
bool K_VFLoadText(std::string& Text, std::string_view Name, TK_DFCreateParams* CreateParams, std::string_view Key);
bool K_VFLoadStrings(p3::TStringList& Strings, std::string_view Name, TK_DFCreateParams* CreateParams,
                     std::string_view Key);
void K_VFSaveStrings(const p3::TStringList& Strings, std::string_view Name, const TK_DFCreateParams& CreateParams);

// 2 source missing, 0 destination missing or older, 1 destination not older.
int32_t K_VFCompareAge(TK_VFile& Source, TK_VFile& Destination);
int32_t K_VFCompareFileAge(std::string_view SourceName, std::string_view DestinationName);

// K_VFCopyFile codes and flags.
enum : int32_t {
  K_vfcCopied = 0, K_vfcNotOlder = 1, K_vfcNoSource = 2, K_vfcReadFailed = 3, K_vfcNoDestDir = 4,
  K_vfcUnpackFailed = 5, K_vfcPackFailed = 6,
};
enum : int32_t {
  K_vfcfRecurse = 1, K_vfcfAlways = 2, K_vfcfUnpack = 4, K_vfcfPack1 = 0x08, K_vfcfPack2 = 0x10, K_vfcfPack3 = 0x20,
};
int32_t K_VFCopyFile(std::string_view SourceName, std::string_view DestinationName,
                     const TK_DFCreateParams& CreateParams, int32_t Flags);
// Names read from the source folder that are no plain names (K_IsNameInsideFolder,
// no separator) or whose disk destination leads through a link out of
// DestinationDir are not copied; they go to Refused when given, relative to
// the folders.
void K_VFCopyDirFiles(std::string_view SourceDir, std::string_view DestinationDir,
                      const TK_DFCreateParams& CreateParams, int32_t Flags, std::string_view Mask = "*.*",
                      std::vector<std::string>* Refused = nullptr);

bool K_VFDeleteFile(std::string_view Name, bool ClearReadOnly = false);
// A disk folder named by a link (the name itself is the link): the link is
// removed and nothing under the folder it points to is touched; links among
// the entries likewise.
void K_VFDeleteDirFiles(std::string_view DirName, std::string_view Mask = "*.*", int32_t Flags = 0);
bool K_VFDeleteDir(std::string_view DirName);

// Options: bit 0 files, bit 1 folders, bit 2 empty entries.
struct TK_VFileSearchRec {
  uint8_t Options = 1;
  std::string Mask;
  uint8_t Kind = 0;  // of the current entry: 0 file, 1 folder, 2 empty entry
  std::string Name;
  int32_t Size = 0;
  uint8_t DirKind = 0;  // kind of the searched folder's name
  int32_t Index = 0;
  TN_UDBase* DirObj = nullptr;
  std::vector<p3::TSearchRec> DiskEntries;  // disk folders, "." and ".." first
};
// DirName ends with a backslash.
bool K_VFFindFirst(TK_VFileSearchRec& Rec, std::string_view DirName, uint8_t Options, std::string_view Mask);
bool K_VFFindNext(TK_VFileSearchRec& Rec);
void K_VFFindClose(TK_VFileSearchRec& Rec);

// Fragments files: a folder packed into one file of named text fragments
// (TN_MemTextFragms in the block form), one fragment per file.
// Every matching file of SourceDir (flag 1: and of its sub-folders, the
// names then carrying the sub-folder path) as the fragment Prefix + name;
// a fragment of the same name is replaced.
void K_VFDirToTextFragms(TN_MemTextFragms& Fragments, std::string_view Prefix, std::string_view SourceDir,
                         int32_t Flags, std::string_view Mask = "*.*");
void K_VFDirToFragmsFile(std::string_view FragmentsFile, std::string_view SourceDir, std::string_view Mask = "*.*",
                         int32_t Flags = 0);
// Every fragment of the file written as plain text to DestinationDir + name.
// A fragment whose name would leave DestinationDir (a drive, a root, a ".."
// step, a link on its way leading out) or that cannot be written goes to
// Refused when given; the others are still written.
void K_VFFragmsFileToDir(std::string_view DestinationDir, std::string_view FragmentsFile,
                         std::vector<std::string>* Refused = nullptr);

// Copies every file an HTML file links ("src=", "href="), and the files
// linked by copied pages; each page is handled once per call. Only names
// inside the linking page's folder are copied (K_IsNameInsideFolder); the
// others (absolute names, ".." steps) go to Refused when given. Links with
// a scheme ("https:", "mailto:" ...) and "#" anchors are not files.
void K_VFCopyHTMLLinkedFiles(std::string_view FileName, std::string_view DestinationPath, int32_t Flags,
                             std::vector<std::string>* Refused = nullptr);
std::string K_ExpandUDFileNameByDirPath(std::string_view DirName, std::string_view FileName);

// Opens a data file for a memory-block object: the body is read
// into the block with the key. Any virtual file name.
bool K_UDMemLoadDataFile(TN_UDMem* Obj, std::string_view FileName, int32_t OpenFlags, std::string_view Key);

// Points the serial buffers' file seam at virtual files.
void K_VFInstallSBufHooks();
