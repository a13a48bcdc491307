// Binary form of data-tree objects and binary archives: base fields, entry
// records and children blocks in TN_SerialBuf, in-memory tree copies (undo
// states, the atlas run's pristine archive copy) and ".sdb" archive files.
// Used by archives, sub-tree copies, the SPL binary file and the script layer
// (objects with typed contents write their own fields after the base ones).
//
// Base fields of an object (TN_UDBase::AddFieldsToSBuf), then the fields its
// class adds:
//   int32 ObjFlags | 8 ObjDateTime (double) | 8 ObjUFlags[0..1] |
//   4 ObjVFlags[0..1] (two 16-bit words) | string ObjName | string ObjAliase |
//   int32 ImgInd | string ObjInfo
//
// Entry record:
//   string DEName | int32 DECode | int32 DEFlags | 4 reserved (0) |
//   4 DEVFlags | tag kind: 0 no object, 1 object follows, 2 old form (an
//   int32 follows; the entry is read without object)
//   kind 1: int32 class code | the object's fields | int32 RefInd |
//   children block, unless the object is a reference node (class 74)
// Children block: int32 count, then count entry records. Trailing entries
// without object that are not protected are not stored.
//
// Archive file (stored in the data-file container, K_DFCreateEncryptedInPlace):
//   offset 0  9  "Data_Tree"          buffer header
//          9  4  total length         buffer header
//         13  4  format version (3)
//         17  -  string archive information (versions above 2 only)
//          -  4  tag 8 | int32 0 (reserved) | children block of the root
//          -  4  tag 15
// In-memory tree (K_SaveTreeToSBuf): after the header either one entry record
// for the root (with its children block) or, children only, the root's
// children block.
//
// Loads are defensive: every count is checked against the bytes left before
// anything is allocated, nesting is capped, and an error stops the reading
// with what was read kept; the loaders then answer false ("stopped").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/binary_buffer.h"
#include "platform/exceptions.h"
#include "tree/objects.h"

// Open failures, bad signatures and refused format versions of archive files.
class TK_LoadUDFileError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

constexpr int32_t K_UDBinFormatVersion = 3;
enum : int32_t {
  K_sbkNoObject = 0,
  K_sbkObject = 1,
  K_sbkOldBackRef = 2,
  K_sbkArchStart = 8,
  K_sbkArchEnd = 15,
};
// Deepest nesting of directories (and of values inside records) a load
// accepts; deeper data is a load error, never a stack overflow.
constexpr int32_t K_UDMaxLoadDepth = 2000;
// Largest single allocation a load makes from counts in the data.
constexpr int64_t K_UDMaxLoadAlloc = int64_t(1) << 31;

// ---- shared by the binary and the text forms ----
// Operation flags of one save or load: counted bits set on entry and
// cleared on every way out, the mode word put back (-1: no bit).
struct TK_UDOpFlagsScope {
  uint32_t prev;
  int a, b;
  TK_UDOpFlagsScope(uint32_t mode, int bitA, int bitB);
  void Clear();
  ~TK_UDOpFlagsScope() {
    if (a >= 0 || b >= 0) Clear();
  }
};
// The frame of one save of a tree: an archive file (binary or text), an
// in-memory copy, the fields of one object. On every way out, in this order:
// the mark of the root's owner is put back (MarkOwner), a file save's own
// flags are undone, the save's operation flags cleared (flags.Clear), the
// save marks of the saved tree dropped and the root's cached path put back
// (savedPath: its path before the save set it to "L@:"). A file save also
// holds operation flags 1 and 0 while it runs, puts the root's mark back to
// 0 and drops the change marks of the tree with the save marks.
class TK_UDSaveScope {
public:
  enum TKind { K_sskCopy, K_sskFile };
  TK_UDSaveScope(TN_UDBase* root, p3::HString savedPath, TK_UDOpFlagsScope& flags, TKind kind = K_sskCopy);
  ~TK_UDSaveScope();
  TK_UDSaveScope(const TK_UDSaveScope&) = delete;
  TK_UDSaveScope& operator=(const TK_UDSaveScope&) = delete;
  // Marks the root's owner (1) for the save: references back to it are
  // written as references.
  void MarkOwner();

private:
  TN_UDBase* root_;
  p3::HString path_;
  TK_UDOpFlagsScope& flags_;
  TKind kind_;
  TN_UDBase* owner_ = nullptr;
  int32_t ownerMarker_ = 0;
};
// Resolves what a load left and reports it; an error of this step ends the
// load like an error of the reading (answers ok, or false after one).
bool K_ResolveAfterLoad(TN_UDBase* root, bool ok);

// ---- entries and children blocks ----
// Writes one entry record; true when the object was written in full and its
// children block is due.
bool K_AddDEToSBuf(TN_SerialBuf& sbuf, TN_DirEntryPar& entry);
// Reads one entry record; entry.Child receives a new object (RefCounter 0,
// the caller stores or frees it). True when its children block follows.
bool K_GetDEFromSBuf(TN_SerialBuf& sbuf, TN_DirEntryPar& entry);
void AddChildsToSBuf(TN_UDBase* obj, TN_SerialBuf& sbuf);
void GetChildsFromSBuf(TN_UDBase* obj, TN_SerialBuf& sbuf, int32_t depth = 0);

// ---- in-memory trees ----
void K_SaveTreeToSBuf(TN_UDBase* root, TN_SerialBuf& sbuf, bool childrenOnly, uint32_t mode = 0);
// Children only: root's entries are replaced by those read. Otherwise root
// receives a new object (RefCounter 0; nullptr when none could be read).
// False when the reading stopped on an error (shown in the message box).
bool K_LoadTreeFromSBuf(TN_UDBase*& root, TN_SerialBuf& sbuf, bool childrenOnly, uint32_t mode = 0);
TN_UDBase* K_GetTreeFromSBuf(TN_SerialBuf& sbuf, uint32_t mode = 0, bool* stopped = nullptr);

// ---- archive files ----
// Builds the whole archive in K_UDSerialBuf, then writes it through
// K_UDWriteFileSafe (temporary file, "~" backup, rename). Raises on failure;
// the old file is then unchanged.
void SaveTreeToBinFile(TN_UDBase* root, std::string_view fileName, std::string_view archInfo, uint32_t mode = 0);
// The size of the pieces SaveTreeToBinFile writes its file in (1 MB unless
// set); gives the size before.
int32_t K_UDSetSavePieceSize(int32_t bytes);
// Raises TK_LoadUDFileError when the file cannot be read as a binary archive
// or its format is refused. False when the reading stopped on an error or
// the archive's start tag was missing. acceptInfo (when given) decides on the
// archive's information text in place of the archive hooks: false refuses
// the file (TK_LoadUDFileError) before anything of root changes.
bool LoadTreeFromBinFile(TN_UDBase* root, std::string_view fileName, uint32_t mode = 0,
                         bool (*acceptInfo)(std::string_view info) = nullptr);
// What to say of a file whose archive header could not be read (dfile as
// the header check left it): "File <x> not found" when it is not there,
// else that it is damaged (empty, too short, a cut or spoiled container).
std::string K_UnreadableFileText(std::string_view fileName, const TK_DFile& dfile);
// 0 binary archive, 1 text archive (through the installed text loader);
// stopped (when given) tells whether the load stopped on an error. A file
// that is missing or damaged raises TK_LoadUDFileError saying which.
int32_t LoadTreeFromAnyFile(TN_UDBase* root, std::string_view fileName, uint32_t mode = 0, bool* stopped = nullptr);

// Raises TK_LoadUDDataError naming what was read and where.
[[noreturn]] void K_RaiseSBufError(const TN_SerialBuf& sbuf, std::string_view what, int64_t value);
// A count read from the data: -1 .. bytes left / minSize (minSize >= 1).
int32_t K_GetSBufCount(TN_SerialBuf& sbuf, int32_t minSize, std::string_view what, bool allowNull = false);
