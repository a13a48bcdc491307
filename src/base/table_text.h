// Small free-standing services of the base library: buffer capacities,
// freeing the objects that lists hold, a list of string lists, name helpers,
// string matrices from delimited or spreadsheet text, file and folder
// operations, name=value lines and name registries, prefix and line searches,
// and bit sets. Used by nearly every subsystem.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/capacity.h"
#include "base/array_types.h"
#include "platform/exceptions.h"
#include "platform/objects.h"
#include "platform/strings.h"

// ---- capacities ----
// N >= 0: grows by the growth rule (new bytes zero) when N exceeds the length.
// N < 0: the length becomes the growth rule of -N counted from empty, which
// may also shorten. Returns the new length.
int32_t K_SetBArrayCapacity(TN_BArray& Bytes, int32_t N);
int32_t K_SetStringCapacity(std::string& Text, int32_t N);
int32_t K_SetStringCapacity(p3::HString& Text, int32_t N);

// ---- objects held by lists (slots of 1000 or less hold numbers) ----
void K_FreeTStringsObjects(p3::TStringList* Strings);
void K_FreeTListObjects(p3::TList* List);
void K_FreeTObjectsArray(std::vector<p3::TObject*>& Objects, bool ClearArray);

// A pointer list of owned string lists.
class TK_TStringsList : public p3::TList {
public:
  TK_TStringsList() = default;
  TK_TStringsList(const TK_TStringsList&) = delete;
  TK_TStringsList& operator=(const TK_TStringsList&) = delete;
  ~TK_TStringsList() override { Clear(); }

  p3::TStringList* Lists(int I) const { return static_cast<p3::TStringList*>(Get(I)); }
  // I = -1 appends a new list first; returns the index of the list used.
  int AddString(int I, std::string_view Text);
  int AddStringObject(int I, std::string_view Text, void* Obj);
  void Clear() override;
  int GetTotalCount() const;
};

// ---- names and characters ----
void K_ReplaceChars(std::string& Text, std::string_view SrcChars, std::string_view DstChars);
int32_t K_GetUniqNameBaseLength(std::string_view Name);
std::string K_BuildUniqName(std::string_view Name, int32_t N, int32_t Number);

// ---- string matrices ----
// Mode 0: cells separated by ";"; 1: by TAB; 2: by TAB with a spreadsheet's
// quoting; other: by runs of blanks.
void K_LoadStrMatrFromStrings(TN_ASArray& Matr, const p3::TStringList& Lines, int32_t Mode);
bool K_LoadStrMatrFromFile(TN_ASArray& Matr, std::string_view FileName, int32_t Mode);
void K_LoadStrMatrFromText(TN_ASArray& Matr, std::string_view Text, int32_t Mode);
void K_SplitSpreadsheetText(p3::TStringList& Lines, std::string_view Text);
// Width < 0: the length of row 0; 0: the longest row. Refused (with the
// matrix unchanged) when the padded matrix would break K_CheckMatrPadding.
void K_SetMatrWidth(TN_ASArray& Matr, int32_t Width);
// A table text of a few short lines and one long one would pad into far more
// cells than it holds: padding Rows rows to Width cells is refused with
// TK_MatrSizeError when the result exceeds both K_MatrPadMinCells cells and
// K_MatrPadMaxFactor times the Cells the rows hold. Table loaders and
// importers check with it before padding.
P3_EXCEPTION_CLASS(TK_MatrSizeError, p3::Exception, "Table too large")
constexpr int64_t K_MatrPadMinCells = int64_t(1) << 24;
constexpr int64_t K_MatrPadMaxFactor = 4;
void K_CheckMatrPadding(int64_t Rows, int64_t Width, int64_t Cells);

// ---- files and folders (system paths) ----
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
void K_DeleteFolderFiles(std::string_view Path, std::string_view Mask, int32_t Flags);
std::string K_BackupFileName(std::string_view FileName);
void K_RenameToBackup(std::string_view FileName);

// ---- name=value lines and registries ----
int32_t K_SetStringsValue(p3::TStringList& Strings, std::string_view Name, std::string_view Value);
std::string K_GetStringsValue(const p3::TStringList& Strings, std::string_view Name, std::string_view Default);
int32_t K_IndexOfStringsName(const p3::TStringList& Strings, std::string_view Name);
int32_t K_RegisterNamedObject(p3::THashedStringList*& List, std::string_view Name, void* Pointer);

// ---- searches in string lists ----
bool K_StrStartsWith(std::string_view Prefix, std::string_view Text, bool IgnoreCase, int32_t MaxLen = 0);
int32_t K_SearchInStrings(const p3::TStringList& Strings, std::string_view Text, int32_t Start, bool IgnoreCase,
                          bool WholeLine, int32_t Count = 0);

// ---- bit sets: element i is bit i mod 8 of byte i div 8 ----
bool K_SetOp(uint8_t* Dest, const uint8_t* A, const uint8_t* B, int32_t Op, int32_t N);
int32_t K_SetToInds(void* Out, const uint8_t* Set, int32_t N, int32_t Step, int32_t Base);
uint8_t K_BitMaskOfIndex(int32_t& V);
