// File lists: the entries of a folder matching a mask (name, attributes,
// size, time), and deletion by such a list or by mask, recursively through
// sub-folders (folders emptied and removed; links removed, never entered).
// The program's file-date format is beside them (the folder listing of the
// file actions writes it).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One entry of a file list.
class TN_FileAttribs {
public:
  std::string FullName;  // the folder part of the mask + the entry's name
  int32_t Attribs = 0;   // 0x10 marks a folder
  int32_t Size = 0;      // low 32 bits of the size
  double DateTime = 0;   // last write time
};
using TN_FileList = std::vector<std::unique_ptr<TN_FileAttribs>>;

// The format (p3::FormatDateTime) of file dates in the program's listings:
// day, month, full year, hours, minutes, seconds and milliseconds, the
// colons written as quoted literals so that no time separator replaces them.
extern std::string N_FileDateFormat;
inline constexpr const char* N_DefFileDateFormat = "dd.mm.yyy hh\":\"nn\":\"ss.z";

// Entries matching APathMask ("folder\mask"), files and folders, hidden ones
// too, without "." and ".."; nullptr when nothing matches (also when the
// folder is missing); an empty list when only "." and ".." would match.
std::unique_ptr<TN_FileList> N_GetFileList(std::string_view APathMask);
// Folders are emptied (all their contents) and removed, files deleted.
// Failures are passed over. Symbolic links are removed, never entered.
void N_DeleteFilesByList(const TN_FileList& AList);
// Deletes the entries matching APathMask; with AFlags bit 0 the mask is
// applied in every sub-folder at any depth too.
void N_DeleteFiles(std::string_view APathMask, int32_t AFlags);
