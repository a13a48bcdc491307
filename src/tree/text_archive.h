// Text archives: data trees, sub-trees and single objects as tagged text in
// TK_SerialTextBuf (".sdt"/".txt" archives, clipboard and editor copies,
// script routines that read and write object fields as text), the class
// tags, the format-version check, and the text forms of record arrays,
// typed values and records. Used by the archive layer, the tagged table
// import, the editors and the script routines.
//
// Archive file:
//   <sdml ArchInfo="...">            ArchInfo only when not empty
//     entry elements of the root, in directory order (root fields not written)
//   </sdml>
// Entry element:
//   <Tag DECode= DEName= DEF= DEVF0= DEVF1= object attributes>
//     the object's entries (when written in full and its class says so)
//   </Tag ObjName>                   "<Tag ... />" when nothing is inside
//   Tag: the object's class tag ("Ref" for a reference node, the record type
//   name for plain record-array objects), "empty" for an entry without object.
// Base attributes: Name Aliase Info Flags($) RefInd ImgInd UDFlags0 UEFlags0
//   VFlags0 VFlags1 SysFmt Date, each only when set (see AddFieldsToText).
// References: a reference node "<Ref ...>path</Ref>", or the attribute form
//   Ref="path" RefInd=n on an element tagged with the object's class.
//
// Record array (attributes on its own tag, or on the open tag without one):
//   TypeName ElemCount(-1 null) HighColumn TypeFlags($) CompactArray
//   one element without attributes: Value=...
//   else a compact row block, or elements "[i]" holding Value / the record;
//   the attributes record in an element "##AttrsValue".
//
// Loads check every count against the text that remains and a 2 GiB cap
// before sizing anything, cap nesting, and on an error keep what was read,
// show the error and answer false ("stopped"), as the binary loads do.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_buffer.h"
#include "tree/type_codes.h"
#include "tree/objects.h"
#include "tree/binary_archive.h"

class TK_RArray;

// A class name that no class code carries.
class TK_UDTypeNameError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// Text save flags read by the tree and record-array writers (the buffer
// itself reads 0x2, 0x4 and 0x800).
enum : uint16_t {
  K_txmDate = 0x0001,         // base attribute "Date"
  K_txmSysFormat = 0x0008,    // "SysFmt", entry and object user/visual flags
  K_txmDEVFlags = 0x0010,     // entry visual flags
  K_txmObjFlags = 0x0020,     // object user and visual flags
  K_txmNoImgInd = 0x0040,     // no "ImgInd"; no "TypeName" of arrays
  K_txmSkipZeros = 0x0080,    // omit values whose bytes are all zero, null arrays
  K_txmCompact = 0x0100,      // compact rows for arrays of simple values
};

// Deepest nesting of elements a text load accepts.
constexpr int32_t K_UDMaxTextDepth = 1000;

// ---- class tags ----
// Builds the tag list from the class registry (short name, else class name,
// which then becomes the short name); looked up without regard to case. The
// look-ups rebuild it when the registry has changed since.
void K_BuildUDClassTagList();
// Tag of an object's element.
std::string K_GetUDTagName(const TN_UDBase* obj);
// Class code of a tag; -1 when unknown, or TK_UDTypeNameError when raise.
int K_GetUDClassIndByTag(std::string_view tag, bool raise);
// Class code of an element just opened: a class tag, else a script type name
// (class from its "UDClass" attribute, else 180; "TypeName" supplied from the
// tag when missing). Raises TK_LoadUDDataError for any other tag.
int K_GetUDClassIndFromOpenTag(const std::string& tag, TK_SerialTextBuf& sbuf);

// ---- element writers and readers ----
// Writes the entries of obj (from start, count of them when > 0) as entry
// elements, optionally wrapped in a tag.
void AddChildsToText(TN_UDBase* obj, TK_SerialTextBuf& sbuf, std::string_view wrapTag = {}, int count = 0,
                     int start = 0);
// The object's own attributes, or the "Ref" attribute form; true when its
// entries follow.
bool AddFieldsOrRefToText(TN_UDBase* obj, TK_SerialTextBuf& sbuf, bool asRef);
// Reads entries into obj until the close tag of tag (empty: the short name
// of its class); the open tag was read (checkOpen: reads and checks it).
void GetChildsFromText(TN_UDBase* obj, TK_SerialTextBuf& sbuf, std::string tag, int count, int start,
                       bool checkOpen, int32_t depth = 0);

// Whether the element whose open tag was read last ended with "/>". The
// field readers of objects consult it: nothing inside such an element may
// be read (the next tag belongs to a sibling).
bool K_TextElemIsEmpty();
void K_SetTextElemEmpty(bool empty);
// Reads an open tag of that name when it comes next; else the read position
// stays. empty receives whether it ended with "/>".
bool K_STBufPeekOpenTag(TK_SerialTextBuf& sbuf, std::string_view name, bool& empty);
// The close tag of an element known to have contents.
void K_STBufReadCloseTag(TK_SerialTextBuf& sbuf, std::string_view name);

// ---- trees and objects ----
// Writes an archive file through K_UDWriteFileSafe (temporary file, backup,
// rename); raises on failure with the old file unchanged.
void SaveTreeToTextFile(TN_UDBase* root, std::string_view fileName, uint16_t textModeFlags, uint32_t mode,
                        std::string_view archInfo);
// Raises TK_LoadUDFileError when the file is missing, its root tag is bad or
// its format is refused (the root's entries then unchanged). False when the
// reading stopped on an error (shown; what was read kept).
bool LoadTreeFromTextFile(TN_UDBase* root, std::string_view fileName, uint32_t mode = 0);
void K_SaveTreeToText(TN_UDBase* root, TK_SerialTextBuf& sbuf, bool childrenOnly, uint32_t mode = 0);
// Reads the text the buffer holds (Lines, or the text already prepared).
// Without children only, root receives a new object (RefCounter 0; nullptr
// when none could be read). False when the reading stopped on an error.
bool K_LoadTreeFromText(TN_UDBase*& root, TK_SerialTextBuf& sbuf, bool childrenOnly, uint32_t mode = 0);
TN_UDBase* K_GetTreeFromText(TK_SerialTextBuf& sbuf, uint32_t mode = 0, bool* stopped = nullptr);
// One element with the object's own attributes, in system format.
void K_SaveFieldsToText(TN_UDBase* obj, TK_SerialTextBuf& sbuf);
// Reads such an element into a fresh object of the same class and copies its
// fields into obj only when the whole element read well: on any error obj is
// unchanged, the error is shown and the answer is false.
bool K_LoadFieldsFromText(TN_UDBase* obj, TK_SerialTextBuf& sbuf);

// ---- format versions ----
// The file's versions from an archive information text ("ArchFmtCurVer=",
// "ArchFmtMinVer=" lines); kept for the next check.
void K_SetFileArchFmt(std::string_view archInfo);
// 0 same, 1 file too old, 2 file too new; versions compared as texts
// (program's from section "Global" of the program ini).
int K_CompareArchFormat(bool strict);
// Logs and asks on 1 or 2; any answer but Yes raises TK_LoadUDFileError.
void K_CheckArchFormat(std::string_view fileName, bool strict);

// Installs the text loader, the format check (LoadTreeFromAnyFile, binary
// loads) and the text writer (sections and ".sdt" copies) in
// TK_UDArchiveHooks (tree/hooks.h).
void K_UDTextInit();

// ---- tree views' stored path lists (program ini) ----
void K_LoadTreeViewLists(p3::TStringList& marked, p3::TStringList& expanded, std::string_view name,
                         std::string& rootPath);
void K_SaveTreeViewLists(p3::TStringList& marked, const p3::TStringList& expanded, std::string_view rootPath,
                         std::string_view name);

// ---- record arrays, values and records ----
// Mode 0 writes under name into the open tag (arrays and nested records as
// their own elements); mode 1 is the element mode of "[i]" and
// "##AttrsValue", in which arrays get no tag of their own.
void K_AddRArrayToSTBuf(const TK_RArray* a, TK_SerialTextBuf& sbuf, std::string_view tagName);
// With a tag name: reads the element when it comes next (false: nothing
// read, the place unchanged). Without: from the open tag just read. The
// place (an array slot) receives the new array (null for "ElemCount" -1).
bool K_GetRArrayFromSTBuf(void* place, TK_SerialTextBuf& sbuf, std::string_view tagName, int32_t depth = 0);
void K_AddDataToSTBuf(const void* value, TK_SPLDataType type, TK_SerialTextBuf& sbuf, std::string_view name,
                      int mode);
void K_GetDataFromSTBuf(void* value, TK_SPLDataType type, TK_SerialTextBuf& sbuf, std::string_view name, int mode,
                        int32_t depth = 0);
// A complete text document for one value, in an element named by its type.
void K_SaveSPLDataToSTBuf(const void* value, TK_SPLDataType type, TK_SerialTextBuf& sbuf, TN_UDBase* comp,
                          std::string_view name);
