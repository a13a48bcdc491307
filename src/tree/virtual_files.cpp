// Virtual files over disk files and TN_UDMem bodies (see virtual_files.h).
#include "tree/virtual_files.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include <zlib.h>

#include "base/conditions.h"
#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/file_ops.h"
#include "base/serial_io.h"
#include "base/tokenizer.h"
#include "base/byte_blocks.h"
#include "platform/datetime.h"
#include "platform/huge_pages.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "platform/zlib_errors.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/atomic_files.h"
#include "tree/memory_blocks.h"
#include "tree/paths.h"
#include "tree/sections.h"
#include "tree/view_updates.h"
#include "tree/text_fragments.h"

namespace {

// "!" is an ordinary character of memory file names.
struct TExclOff {
  // Ties the off and on calls to a scope, so the path syntax is switched back on early returns and
  // exceptions too.
  TExclOff() { K_UDPathExclMarkOff(); }
  ~TExclOff() { K_UDPathExclMarkOn(); }
};

// Answers null both for an unresolved Body and for an object that is no memory file, so callers
// handle a folder like a missing file. The cast rests on CI() being 2.
TN_UDMem* VFMem(const TK_VFile& vf) {
  return vf.Body && vf.Body->CI() == 2 ? static_cast<TN_UDMem*>(vf.Body) : nullptr;
}

std::string VFDiskPath(const TK_VFile& vf) { return K_ExpandFileName(vf.DiskName); }

// A whole name with its macros expanded; a disk name is made absolute.
std::string ExpandVFName(std::string_view name) {
  // With a bar in it the name holds an object path, which must not be joined to the current disk
  // folder, so just the macros are expanded.
  return name.find('|') == std::string_view::npos ? K_ExpandFileName(name) : K_ExpandFileEnvMacros(name);
}

std::string WithoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// Kind 1: the object path below the file object as a full "@:" path.
void VFResolvePath(TK_VFile& vf) {
  // Once resolved, ObjPath starts with "@:\" and passes K_IsUDCursorPath, so a second call changes
  // nothing. Kind 2 names must bring their full path themselves.
  if (vf.Kind != 1 || K_IsUDCursorPath(vf.ObjPath)) return;
  if (!vf.FileObj) vf.FileObj = K_GetFileObj(vf.DiskName);
  // Without a file object or a main root ObjPath stays as it was given, and the lookup that
  // follows works on that text.
  if (!vf.FileObj || !K_MainRootObj) return;
  std::string p = "@:\\" + vf.FileObj->GetPathFromRoot(K_MainRootObj);
  std::string rest = WithoutTrailingSlash(vf.ObjPath);
  if (!rest.empty()) p += "\\" + rest;
  vf.ObjPath = p;
}

// Finds an object without creating one. Trailing separators are cut first, so "@:\A\" and "@:\A"
// lead to the same object.
TN_UDBase* VFLookup(const std::string& path) {
  TExclOff excl;
  const std::string p = WithoutTrailingSlash(path);
  TN_UDBase* obj = K_UDCursorGetObj(p, 0);
  if (!obj) obj = K_UDCursorGetObj(p, 1);  // memory files may be named by their alias
  return obj;
}

// A memory source's bytes or a disk source read whole; false when unreadable.
// Room for bytes about to be overwritten whole: not zero-filled first.
using TByteBuf = std::unique_ptr<uint8_t[]>;
// At least one byte is allocated, so an empty file still has a valid pointer to pass on. The
// contents are indeterminate until the caller fills them.
TByteBuf NewBytes(int32_t n) { return std::make_unique_for_overwrite<uint8_t[]>(size_t(std::max(n, 1))); }

bool VFReadBytes(TK_VFile& vf, TByteBuf& bytes, int32_t& size) {
  size = K_VFOpen(vf);
  // On this path size stays negative and bytes is left as it came.
  if (size < 0) return false;
  bytes = NewBytes(size);
  return K_VFReadAll(vf, bytes.get());
}

// A written memory file marks its owners up to the enclosing section (which
// then must be saved) or archive. Unlike K_MarkChanged it does not stop at
// an owner already marked: folders the path walk created come marked.
void MarkWritten(TN_UDBase* o) {
  // The depth limit ends the walk even if the owner chain should loop.
  for (int depth = 0; o && depth < K_UDMaxLoadDepth; o = o->Owner, ++depth) {
    // The written object itself (depth 0) is not taken for its own section. A joined section root
    // is passed through, so the mark travels on to the next section or the archive above it.
    if (depth > 0 && (o->ObjFlags & K_fpObjSLSRoot) && !(o->ObjFlags & K_fpObjSLSJoined)) {
      o->ClassFlags |= K_ChangedSLSRBit;
      return;
    }
    o->ClassFlags |= K_ChangedSubTreeBit;
    if (K_IsArchive(o)) {
      K_SetArchiveChangedFlag(o);
      return;
    }
  }
}

// Packing into a plain disk file: the compressed block (the layout of
// N_CompressMem, same zlib settings) is written piece by piece into the safe
// write, so no buffer of the packed size is ever filled.
bool PackToDisk(const uint8_t* data, int32_t size, int32_t level, TK_VFile& dst) {
  // Returning false here means nothing has been written; K_VFCopyFile then packs in memory and
  // writes through K_VFWriteAll, which handles memory files and the other encryption types.
  if (dst.Kind != 0 || dst.CreateParams.DFEncryptionType != K_dfeBare) return false;
  // Indexed by the pack level: 1 is zlib's fastest, 2 its default, 3 its strongest. The level must
  // stay within 0 to 3.
  static const int kZLevels[4] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
  uint8_t header[64];
  // Compressing zero bytes into the scratch array is done just to get a filled header. The size
  // stored in it would be that of the empty input, so the four bytes at offset 16 are then
  // overwritten with the real unpacked size.
  N_CompressMem(header, 0, header, int32_t(sizeof header), 0);  // the block marker
  std::memcpy(header + 16, &size, 4);
  K_UDWriteFileSafe(
      VFDiskPath(dst),
      [&](p3::TStream& s) {
        s.WriteBuffer(header, N_CompressedHeaderSize);
        z_stream z{};
        if (deflateInit2(&z, kZLevels[level], Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw p3::EZCompressionError();
        // Set up after a successful init, so deflateEnd runs on an initialised stream and also
        // when a write below throws.
        const p3::ScopeExit end([&z] { deflateEnd(&z); });
        constexpr uInt kPiece = 256u << 10;
        const auto out = std::make_unique_for_overwrite<Bytef[]>(kPiece);
        z.next_in = const_cast<Bytef*>(data);
        // The whole input is handed over at once, which is why Z_FINISH can be passed from the
        // first call on.
        z.avail_in = uInt(size);
        int rc;
        do {
          z.next_out = out.get();
          z.avail_out = kPiece;
          rc = deflate(&z, Z_FINISH);
          const uInt made = kPiece - z.avail_out;
          // Until the end is reached, Z_OK or Z_BUF_ERROR with output means the piece was full and
          // another call is due. A packed size of 600 KiB is written as 256, 256 and 88 KiB, the
          // last with Z_STREAM_END. Z_BUF_ERROR without output is an error, otherwise the loop
          // could spin without progress.
          if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && made > 0)) throw p3::EZCompressionError();
          s.WriteBuffer(out.get(), made);
        } while (rc != Z_STREAM_END);
      },
      false);
  return true;
}

// A bare disk file copied to a plain disk file unchanged (no packing or
// unpacking to do): the bytes go across as they are, the date with them.
bool DiskCopyAsIs(TK_VFile& src, TK_VFile& dst, int32_t flags) {
  if (dst.CreateParams.DFEncryptionType != K_dfeBare) return false;
  const std::string from = VFDiskPath(src), to = VFDiskPath(dst);
  const int64_t fileSize = p3::FileSize(from);
  // Sizes are held in int32_t by the callers and by the block header check below, so larger files
  // are turned away here.
  if (fileSize < 0 || fileSize > INT32_MAX) return false;
  TK_DFile df;
  if (!K_DFOpen(from, df, 0) || !df.DFIsBare) return false;
  uint8_t head[N_CompressedHeaderSize];
  // A file shorter than the header is read as far as it goes; it cannot be a packed block, which
  // is why the test below also asks for n to be the full header size.
  const int32_t n = int32_t(std::min<int64_t>(fileSize, N_CompressedHeaderSize));
  if (!K_DFRead(head, n, df, {}, true)) return false;
  const bool block = n == N_CompressedHeaderSize && N_GetDecompressedSize(head, int32_t(fileSize)) >= 0;
  const bool pack = (flags & (K_vfcfPack1 | K_vfcfPack2 | K_vfcfPack3)) != 0;
  // Hands the file back when its bytes have to change: unpacking asked for a block, or packing
  // asked for plain bytes. A block with a pack flag is copied as it is, so it is not packed twice.
  // With both kinds of flag set, unpacking decides.
  if ((flags & K_vfcfUnpack) ? block : (pack && !block)) return false;
  if (!p3::CopyFile(from, to, false)) throw p3::EFCreateError("Cannot create file \"" + to + "\"");
  return true;
}

}  // namespace

// Needs at least one character before the first colon, no separator among them, and a backslash
// right after it. "@:\A" passes, ":\A" and "A\B:\C" do not. An absolute disk path such as "C:\A"
// has the same shape and passes too.
bool K_IsUDCursorPath(std::string_view Text) {
  const size_t p = Text.find(':');
  if (p == std::string_view::npos || p < 1 || p + 1 >= Text.size() || Text[p + 1] != '\\') return false;
  return Text.substr(0, p).find('\\') == std::string_view::npos;
}

uint8_t K_VFAssign(TK_VFile& VFile, std::string_view Name, const TK_DFCreateParams* CreateParams) {
  // The record is reset before Name and CreateParams are read, so neither may point into VFile
  // itself. The reset also drops a Body found for an earlier name.
  VFile = TK_VFile();
  // The first bar decides the kind. "C:\A\x.txt" is kind 0, "C:\A\x.dat|D\f" is kind 1 with "D\f"
  // as its object path, and "|@:\D\f" is kind 2 with an empty disk name.
  const size_t bar = Name.find('|');
  if (bar == std::string_view::npos) {
    VFile.Kind = 0;
    VFile.DiskName = std::string(Name);
  } else {
    VFile.DiskName = std::string(Name.substr(0, bar));
    VFile.ObjPath = std::string(Name.substr(bar + 1));
    VFile.Kind = bar == 0 ? 2 : 1;
  }
  if (CreateParams) VFile.CreateParams = *CreateParams;
  return VFile.Kind;
}

bool K_VFExists(TK_VFile& VFile) {
  if (VFile.Kind == 0) return p3::FileExists(VFDiskPath(VFile));
  // A found object is kept in Body and not looked up again, while a miss is retried on the next
  // call. Changes of the tree after a hit are therefore not noticed through the same record.
  if (!VFile.Body) {
    VFResolvePath(VFile);
    VFile.Body = VFLookup(VFile.ObjPath);
  }
  return VFile.Body != nullptr;
}

bool K_VFileExists(std::string_view Name) {
  TK_VFile vf;
  K_VFAssign(vf, Name);
  return K_VFExists(vf);
}

bool K_VFDirExists(TK_VFile& VFile) {
  if (VFile.Kind == 0) return p3::DirectoryExists(VFDiskPath(VFile));
  // For the memory kinds an object of whatever class counts here, a memory file included.
  return K_VFExists(VFile);
}

bool K_VFForceDir(TK_VFile& VFile) {
  if (K_VFDirExists(VFile)) return true;
  if (VFile.Kind == 0) return K_ForceDirPath(VFDiskPath(VFile));
  VFResolvePath(VFile);
  TExclOff excl;
  // Creates the object when the lookup above missed it, and keeps it in Body so that later calls
  // on this record find it at once.
  VFile.Body = K_UDCursorForceObj(WithoutTrailingSlash(VFile.ObjPath));
  return VFile.Body != nullptr;
}

bool K_VFForceDirPath(std::string_view Name) {
  TK_VFile vf;
  K_VFAssign(vf, Name);
  return K_VFForceDir(vf);
}

TDateTime K_VFileGetDate(TK_VFile& VFile) {
  // The 0 stands for a missing file, so callers that must tell it from a date ask K_VFExists
  // first.
  if (!K_VFExists(VFile)) return 0;
  if (VFile.Kind == 0) return p3::FileAge(VFDiskPath(VFile));
  return VFile.Body->ObjDateTime;
}

void K_VFileSetDate(TK_VFile& VFile, TDateTime DateTime) {
  if (!K_VFExists(VFile)) return;
  if (VFile.Kind == 0)
    p3::FileSetAge(VFDiskPath(VFile), DateTime);
  else
    VFile.Body->ObjDateTime = DateTime;
}

// Answers the data size, or -1 with the error code left in DFile. It must come before K_VFRead and
// K_VFReadAll: for a disk file it opens DFile, for a memory file it resolves Body, and both
// readers use these without looking them up.
int32_t K_VFOpen(TK_VFile& VFile) {
  if (VFile.Kind == 0) {
    if (!K_DFOpen(VFDiskPath(VFile), VFile.DFile, 0, &VFile.CreateParams)) return -1;
    return VFile.DFile.DFDataSize;
  }
  VFile.DFile = TK_DFile();
  TN_UDMem* mem = K_VFExists(VFile) ? VFMem(VFile) : nullptr;
  if (!mem) {
    VFile.DFile.DFErrorCode = K_dfeNotFound;
    return -1;
  }
  VFile.DFile.DFDataSize = mem->SelfMem.Length();
  return VFile.DFile.DFDataSize;
}

bool K_VFRead(TK_VFile& VFile, void* Buffer, int32_t Count, bool CloseAfter) {
  if (VFile.Kind == 0) return K_DFRead(Buffer, Count, VFile.DFile, VFile.CreateParams.DFKey, CloseAfter);
  TN_UDMem* mem = VFMem(VFile);
  // A memory file has no read position: each call copies from the first byte, so two reads of 4
  // bytes give the same 4. Asking for 12 bytes of a 10-byte body fails and copies nothing.
  if (!mem || Count < 0 || mem->SelfMem.Length() < Count) return false;
  if (Count > 0) std::memcpy(Buffer, mem->SelfMem.data(), size_t(Count));
  return true;
}

// Buffer must have room for the size K_VFOpen answered, as no length is passed to check against.
bool K_VFReadAll(TK_VFile& VFile, void* Buffer) {
  if (VFile.Kind == 0) return K_DFReadAll(Buffer, VFile.DFile, VFile.CreateParams.DFKey);
  TN_UDMem* mem = VFMem(VFile);
  if (!mem) return false;
  if (mem->SelfMem.Length() > 0) std::memcpy(Buffer, mem->SelfMem.data(), size_t(mem->SelfMem.Length()));
  return true;
}

void K_VFWriteAll(TK_VFile& VFile, const void* Data, int32_t Size) {
  if (VFile.Kind == 0) {
    K_DFWriteAll(VFDiskPath(VFile), VFile.CreateParams, const_cast<void*>(Data), Size);
    return;
  }
  // A missing memory file is created here, its parent folder first and then the file itself.
  if (!K_VFExists(VFile)) {
    VFResolvePath(VFile);
    TExclOff excl;
    const std::string path = WithoutTrailingSlash(VFile.ObjPath);
    const size_t cut = path.rfind('\\');
    const size_t colon = path.find(':');
    // Skips the parent when the last separator is the one right after the colon. In "@:\A\f.txt"
    // the cut is at 4 and the colon at 1, so "@:\A" is forced; in "@:\f.txt" the cut is at 2 and
    // there is no folder to create.
    if (cut != std::string::npos && colon != std::string::npos && cut > colon + 1)
      K_UDCursorForceObj(path.substr(0, cut));
    VFile.Body = K_UDCursorForceObj(path + "&UDMem");
  }
  TN_UDMem* mem = VFMem(VFile);
  // Reached when nothing could be created, or when the name already belongs to an object that is
  // not a memory file, such as a folder.
  if (!mem) throw p3::EFCreateError("Cannot create file \"|" + VFile.ObjPath + "\"");
  // The body is resized before the bytes are copied, so Data must not point into it.
  mem->SelfMem.SetLength(Size);
  if (Size > 0) std::memcpy(mem->SelfMem.data(), Data, size_t(Size));
  // Stamped with the current time on purpose of the write itself; K_VFCopyFile puts the source's
  // date over it afterwards.
  mem->ObjDateTime = p3::Now();
  MarkWritten(mem);
}

bool K_VFReadText(std::string& Text, TK_VFile& VFile) {
  const int32_t n = K_VFOpen(VFile);
  if (n < 0) return false;
  // a large file's text fills fresh pages: 2 MiB ones where the kernel has them
  Text.clear();
  // The order matters: reserve fixes the buffer, the advice has to reach its pages before they are
  // first touched, and assign then fills them within the reserved capacity, so the advised address
  // stays valid.
  Text.reserve(size_t(n));
  p3::AdviseHugePages(Text.data(), size_t(n));
  Text.assign(size_t(n), '\0');
  return K_VFReadAll(VFile, Text.data());
}

void K_VFWriteText(std::string_view Text, TK_VFile& VFile) { K_VFWriteAll(VFile, Text.data(), int32_t(Text.size())); }

bool K_VFLoadText(std::string& Text, std::string_view Name, TK_DFCreateParams* CreateParams, std::string_view Key) {
  TK_VFile vf;
  K_VFAssign(vf, Name);
  // The key has to be in the record before the read, since K_VFReadAll takes it from there.
  vf.CreateParams.DFKey = std::string(Key);
  if (!K_VFReadText(Text, vf)) return false;
  // A disk file gives back the record that went through K_DFOpen, a memory file gives defaults.
  // The key is put in for both, so the parameters can be used again for saving. After a failed
  // read the caller's record is untouched.
  if (CreateParams) {
    if (vf.Kind == 0) {
      *CreateParams = vf.CreateParams;
    } else {
      *CreateParams = TK_DFCreateParams();
    }
    CreateParams->DFKey = std::string(Key);
  }
  return true;
}

bool K_VFLoadStrings(p3::TStringList& Strings, std::string_view Name, TK_DFCreateParams* CreateParams,
                     std::string_view Key) {
  std::string text;
  if (!K_VFLoadText(text, Name, CreateParams, Key)) return false;
  Strings.SetText(text);
  return true;
}

void K_VFSaveStrings(const p3::TStringList& Strings, std::string_view Name, const TK_DFCreateParams& CreateParams) {
  std::string text;
  // The last line gets its line end too: "a" and "b" become 6 bytes, and an empty list becomes an
  // empty file.
  for (int i = 0; i < Strings.Count(); ++i) {
    text += Strings[i];
    text += "\r\n";
  }
  TK_VFile vf;
  K_VFAssign(vf, Name, &CreateParams);
  K_VFWriteText(text, vf);
}

// ---------------------------------------------------------------- copying

int32_t K_VFCompareAge(TK_VFile& Source, TK_VFile& Destination) {
  // Answers 2 without a source, 0 when the destination is missing or older, and 1 otherwise. Equal
  // dates give 1, so repeating a copy that carried its date over does no work.
  if (!K_VFExists(Source)) return 2;
  if (!K_VFExists(Destination)) return 0;
  return K_VFileGetDate(Destination) < K_VFileGetDate(Source) ? 0 : 1;
}

int32_t K_VFCompareFileAge(std::string_view SourceName, std::string_view DestinationName) {
  TK_VFile s, d;
  K_VFAssign(s, SourceName);
  K_VFAssign(d, DestinationName);
  return K_VFCompareAge(s, d);
}

int32_t K_VFCopyFile(std::string_view SourceName, std::string_view DestinationName,
                     const TK_DFCreateParams& CreateParams, int32_t Flags) {
  TK_VFile src, dst;
  K_VFAssign(src, SourceName);
  K_VFAssign(dst, DestinationName, &CreateParams);
  const int32_t age = K_VFCompareAge(src, dst);
  if (age == 2) return K_vfcNoSource;
  if (age == 1 && !(Flags & K_vfcfAlways)) return K_vfcNotOlder;
  // the destination's folder
  {
    // Takes the folder part up to the last separator, provided it lies after a bar if there is
    // one. "C:\A\f.txt" forces "C:\A\", while "C:\x.dat|f" has its last separator in the disk name
    // and forces nothing.
    std::string d(DestinationName);
    const size_t cut = d.rfind('\\');
    const size_t bar = d.find('|');
    if (cut != std::string::npos && (bar == std::string::npos || cut > bar)) {
      if (!K_VFForceDirPath(d.substr(0, cut + 1))) return K_vfcNoDestDir;
    }
  }
  // Tried first because it needs no buffer for the contents. It answers false before it has
  // written, so the general route below can start afresh.
  if (src.Kind == 0 && dst.Kind == 0 && DiskCopyAsIs(src, dst, Flags)) return K_vfcCopied;
  TByteBuf bytes;
  const uint8_t* data;
  int32_t size;
  if (src.Kind == 0) {
    if (!VFReadBytes(src, bytes, size)) return K_vfcReadFailed;
    data = bytes.get();
  } else {
    // Body was resolved by K_VFCompareAge above. The bytes are used in place, not copied, so the
    // source body must stay unchanged until the write has finished.
    TN_UDMem* mem = VFMem(src);
    if (!mem) return K_vfcReadFailed;
    data = mem->SelfMem.data();
    size = mem->SelfMem.Length();
  }
  // A negative value means the bytes are no packed block; otherwise it is the unpacked size.
  const int32_t plain = N_GetDecompressedSize(data, size);
  TByteBuf out;
  if (Flags & K_vfcfUnpack) {
    // Plain bytes are no error when unpacking is asked for: they are written as they are.
    if (plain >= 0) {
      out = NewBytes(plain);
      try {
        // A result of another length than the header promised counts as a failure, before the
        // destination is touched.
        if (N_DecompressMem(data, size, out.get(), plain) != plain) return K_vfcUnpackFailed;
      } catch (const p3::Exception&) {
        return K_vfcUnpackFailed;
      }
      data = out.get();
      size = plain;
    }
  } else if ((Flags & (K_vfcfPack1 | K_vfcfPack2 | K_vfcfPack3)) && plain < 0) {
    // The strongest flag wins, so Pack1 together with Pack3 packs at level 3.
    const int32_t level = (Flags & K_vfcfPack3) ? 3 : (Flags & K_vfcfPack2) ? 2 : 1;
    try {
      if (PackToDisk(data, size, level, dst)) {
        K_VFileSetDate(dst, K_VFileGetDate(src));
        return K_vfcCopied;
      }
    } catch (const p3::EZLibError&) {
      // zlib errors become a result code; exceptions of other types, as from the disk write, go on
      // to the caller.
      return K_vfcPackFailed;
    }
    // Room for any input: the incompressible case needs the bound, never
    // the input size plus a fixed margin.
    const int32_t cap = N_CompressBound(size);
    if (cap <= 0) return K_vfcPackFailed;
    out = NewBytes(cap);
    try {
      size = N_CompressMem(data, size, out.get(), cap, level);
    } catch (const p3::Exception&) {
      return K_vfcPackFailed;
    }
    data = out.get();
  }
  // Read before the write: if both names lead to one memory object, the write would already have
  // replaced its date.
  const TDateTime date = K_VFileGetDate(src);
  K_VFWriteAll(dst, data, size);
  K_VFileSetDate(dst, date);
  return K_vfcCopied;
}

namespace {
// A name read from a folder listing or a container that is one plain name
// in its folder: K_IsNameInsideFolder's rule, and no folder separator.
bool IsPlainMemberName(const std::string& name) {
  return K_IsNameInsideFolder(name) && name.find_first_of("\\/") == std::string::npos;
}

// A disk destination that, links resolved, leaves the top destination.
bool LeavesDestination(const std::string& top, const std::string& name) {
  // Names with a bar lead into the tree, where there are no disk links to follow.
  if (name.find('|') != std::string::npos) return false;
  return !K_IsPathInsideFolder(K_ExpandFileName(top), K_ExpandFileName(name));
}

void CopyDirFiles(const std::string& sd, const std::string& dd, const std::string& top,
                  const TK_DFCreateParams& CreateParams, int32_t Flags, std::string_view Mask,
                  std::vector<std::string>* Refused) {
  TK_VFileSearchRec rec;
  std::vector<std::pair<std::string, uint8_t>> entries;
  // The listing is finished and closed before anything is copied. A memory search walks the live
  // folder by index, so files created in that folder during the walk could shift or extend it.
  // Names with a leading dot are left out, which also keeps "." and ".." from being entered.
  for (bool ok = K_VFFindFirst(rec, sd, (Flags & K_vfcfRecurse) ? 3 : 1, Mask); ok; ok = K_VFFindNext(rec))
    if (!rec.Name.empty() && rec.Name[0] != '.' && rec.Kind != 2) entries.emplace_back(rec.Name, rec.Kind);
  K_VFFindClose(rec);
  for (const auto& [name, kind] : entries) {
    // dd must begin with top, as it does in the first call and in the recursion. With top
    // "D:\Out\" and dd "D:\Out\Sub\" the file "a.txt" is listed as "Sub\a.txt".
    const std::string rel = dd.substr(top.size()) + name;
    if (!IsPlainMemberName(name) || LeavesDestination(top, dd + name)) {
      if (Refused) Refused->push_back(rel);
      continue;
    }
    if (kind == 1)
      CopyDirFiles(sd + name + "\\", dd + name + "\\", top, CreateParams, Flags, Mask, Refused);
    else
      K_VFCopyFile(sd + name, dd + name, CreateParams, Flags & ~K_vfcfRecurse);
  }
}
}  // namespace

void K_VFCopyDirFiles(std::string_view SourceDir, std::string_view DestinationDir,
                      const TK_DFCreateParams& CreateParams, int32_t Flags, std::string_view Mask,
                      std::vector<std::string>* Refused) {
  TK_VFile d;
  K_VFAssign(d, DestinationDir);
  std::unique_ptr<TK_TreeViewsUpdateScope> views;
  // The views are held just for a memory destination, since disk files do not change the tree. The
  // pointer lets the scope be conditional and still end on an exception.
  if (d.Kind != 0) views = std::make_unique<TK_TreeViewsUpdateScope>();
  const std::string dd(DestinationDir);
  // Names are appended to both folders directly, so both must end with a separator.
  CopyDirFiles(std::string(SourceDir), dd, dd, CreateParams, Flags, Mask, Refused);
}

// ---------------------------------------------------------------- deleting

bool K_VFDeleteFile(std::string_view Name, bool ClearReadOnly) {
  TK_VFile vf;
  K_VFAssign(vf, Name);
  if (vf.Kind == 0) return K_DeleteFileEx(VFDiskPath(vf), ClearReadOnly);
  // The deletion goes through the owner, so an object without one cannot be deleted this way.
  if (!K_VFExists(vf) || !vf.Body->Owner) return false;
  return vf.Body->Owner->DeleteOneChild(vf.Body) >= 0;
}

namespace {
void DeleteMemFolderFiles(TN_UDBase* dir, std::string_view Mask, int32_t Flags) {
  // Runs from the last entry down, so deleting one does not move those still to be visited.
  for (int i = dir->DirHigh(); i >= 0; --i) {
    TN_UDBase* c = dir->GetDEChild(i);
    if (!c) continue;
    if (c->CI() == 2) {
      if (K_MatchMask(c->ObjAliase.empty() ? c->ObjName.view() : c->ObjAliase.view(), Mask, true))
        dir->DeleteDirEntry(i);
    } else if (Flags & 1) {
      // A subfolder loses its matching files but stays in place itself.
      DeleteMemFolderFiles(c, Mask, Flags);
    }
  }
}
}  // namespace

void K_VFDeleteDirFiles(std::string_view DirName, std::string_view Mask, int32_t Flags) {
  TK_VFile vf;
  K_VFAssign(vf, DirName);
  if (vf.Kind == 0) {
    // a folder named through a link: the link goes, what it points to stays
    if (!K_RemoveFolderLink(VFDiskPath(vf))) K_DeleteFolderFiles(VFDiskPath(vf), Mask, Flags);
    return;
  }
  if (!K_VFExists(vf)) return;
  TK_TreeViewsUpdateScope views;
  // With the recursion bit and the full mask the subfolders go as well, whereas the other branch
  // leaves them standing.
  if ((Flags & 1) && Mask == "*.*")
    vf.Body->ClearChilds();
  else
    DeleteMemFolderFiles(vf.Body, Mask, Flags);
}

bool K_VFDeleteDir(std::string_view DirName) {
  TK_VFile vf;
  K_VFAssign(vf, DirName);
  if (vf.Kind == 0) {
    const std::string p = WithoutTrailingSlash(VFDiskPath(vf));
    if (K_RemoveFolderLink(p)) return true;  // the link goes, what it points to stays
    // The folder is emptied with its subfolders first, because a directory must be empty to be
    // removed.
    K_DeleteFolderFiles(p, "*.*", 1);
    return p3::RemoveDir(p);
  }
  if (!K_VFExists(vf) || !vf.Body->Owner) return false;
  return vf.Body->Owner->DeleteOneChild(vf.Body) >= 0;
}

// ---------------------------------------------------------------- searching

namespace {
bool VFSearchStep(TK_VFileSearchRec& r) {
  if (r.DirKind == 0) {
    while (r.Index < int32_t(r.DiskEntries.size())) {
      // The index moves on before the entry is tested, so the next call resumes behind it whether
      // it was reported or not.
      const p3::TSearchRec& e = r.DiskEntries[size_t(r.Index++)];
      const bool folder = (e.Attr & p3::faDirectory) != 0;
      if (folder) {
        if (!(r.Options & 2)) continue;  // folders are reported without a mask test
      } else if (!(r.Options & 1) || !K_MatchMask(e.Name, r.Mask, true)) {
        continue;
      }
      r.Kind = folder ? 1 : 0;
      r.Name = e.Name;
      // A size beyond the field's range is capped: a 3 GiB file is reported as 2147483647.
      r.Size = folder ? 0 : int32_t(std::min<int64_t>(e.Size, INT32_MAX));
      return true;
    }
    return false;
  }
  // The length is asked again at each step, because the folder is read live and not from a
  // snapshot as on disk.
  while (r.DirObj && r.Index < r.DirObj->DirLength()) {
    TN_UDBase* c = r.DirObj->GetDEChild(r.Index++);
    uint8_t kind;
    std::string name;
    int32_t size = 0;
    if (!c) {
      // An empty slot of the folder, reported with an empty name if bit 4 is set in Options.
      kind = 2;
    } else if (c->CI() == 2) {
      kind = 0;
      name = c->ObjAliase.empty() ? c->ObjName.str() : c->ObjAliase.str();
      size = static_cast<TN_UDMem*>(c)->SelfMem.Length();
    } else {
      kind = 1;
      name = c->ObjAliase.empty() ? c->ObjName.str() : c->ObjAliase.str();
    }
    // The kind picks its option bit: files 1, folders 2, empty slots 4. Options 3 therefore
    // reports files and folders and passes over empty slots.
    if (!(r.Options & (1 << kind))) continue;
    if (kind != 2 && !K_MatchMask(name, r.Mask, true)) continue;
    r.Kind = kind;
    r.Name = name;
    r.Size = size;
    return true;
  }
  return false;
}
}  // namespace

bool K_VFFindFirst(TK_VFileSearchRec& Rec, std::string_view DirName, uint8_t Options, std::string_view Mask) {
  // Cleared before DirName and Mask are read, so neither may point into Rec.
  Rec = TK_VFileSearchRec();
  Rec.Options = Options;
  Rec.Mask = std::string(Mask);
  TK_VFile vf;
  Rec.DirKind = K_VFAssign(vf, DirName);
  if (Rec.DirKind == 0) {
    const std::string dir = VFDiskPath(vf);
    if (!p3::DirectoryExists(dir)) return false;
    // The two dot entries come before the real ones in a folder search. A caller that descends
    // into folders has to skip them or it would walk in circles.
    if (Options & 2) {
      p3::TSearchRec dot;
      dot.Attr = p3::faDirectory;
      dot.Name = ".";
      Rec.DiskEntries.push_back(dot);
      dot.Name = "..";
      Rec.DiskEntries.push_back(dot);
    }
    // Fetches everything and leaves the mask to VFSearchStep, since folders are reported whatever
    // their name.
    auto found = p3::FindFiles(dir, "*.*", p3::faAnyFile);
    Rec.DiskEntries.insert(Rec.DiskEntries.end(), found.begin(), found.end());
  } else {
    if (!K_VFExists(vf)) return false;
    Rec.DirObj = vf.Body;
  }
  // When nothing matches, the search is closed here, so a caller has to close it after a true
  // answer only.
  if (VFSearchStep(Rec)) return true;
  K_VFFindClose(Rec);
  return false;
}

bool K_VFFindNext(TK_VFileSearchRec& Rec) { return VFSearchStep(Rec); }

void K_VFFindClose(TK_VFileSearchRec& Rec) {
  Rec.DiskEntries.clear();
  Rec.DirObj = nullptr;
}

// ---------------------------------------------------------------- text fragments

void K_VFDirToTextFragms(TN_MemTextFragms& Fragments, std::string_view Prefix, std::string_view SourceDir,
                         int32_t Flags, std::string_view Mask) {
  TK_VFileSearchRec rec;
  std::vector<std::pair<std::string, uint8_t>> entries;
  // The entries are gathered before the recursion, and dot names are skipped so that the walk does
  // not enter "." or "..".
  for (bool ok = K_VFFindFirst(rec, SourceDir, (Flags & 1) ? 3 : 1, Mask); ok; ok = K_VFFindNext(rec))
    if (!rec.Name.empty() && rec.Name[0] != '.' && rec.Kind != 2) entries.emplace_back(rec.Name, rec.Kind);
  K_VFFindClose(rec);
  for (const auto& [name, kind] : entries) {
    const std::string full = std::string(SourceDir) + name;
    if (kind == 1) {
      // The prefix grows with the folders, so "a.txt" in "Sub" becomes the fragment "Sub\a.txt".
      K_VFDirToTextFragms(Fragments, std::string(Prefix) + name + "\\", full + "\\", Flags, Mask);
      continue;
    }
    std::string text;
    // A file that cannot be read is left out and the walk goes on.
    if (!K_VFLoadText(text, full, nullptr, {})) continue;
    Fragments.SetFragm(std::string(Prefix) + name, text);
  }
}

void K_VFDirToFragmsFile(std::string_view FragmentsFile, std::string_view SourceDir, std::string_view Mask,
                         int32_t Flags) {
  TN_MemTextFragms frags;
  std::string dir = ExpandVFName(SourceDir);
  // The walk appends names directly to the folder, so the separator has to be there.
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  K_VFDirToTextFragms(frags, {}, dir, Flags, Mask);
  frags.SaveToFile(FragmentsFile, K_DFCreatePlain);
}

void K_VFFragmsFileToDir(std::string_view DestinationDir, std::string_view FragmentsFile,
                         std::vector<std::string>* Refused) {
  TN_MemTextFragms frags;
  if (!frags.LoadFromFile(FragmentsFile)) return;
  std::string dir = ExpandVFName(DestinationDir);
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  const bool disk = dir.find('|') == std::string::npos;
  for (int32_t i = 0; i < frags.Count(); ++i) {
    // A fragment's name is data: it names a file in the destination or
    // nothing (no drive, root, ".." step, nor a way out through a link).
    std::string rel = frags.Name(i);
    // One kind of separator from here on, so that the folder cut below finds the last one.
    std::replace(rel.begin(), rel.end(), '/', '\\');
    const std::string name = dir + rel;
    // A trailing separator would name a folder, not a file. The link check needs a disk path and
    // is left out for memory destinations. Refused gets the fragment's name as it was spelled,
    // before the slashes were changed.
    if (!K_IsNameInsideFolder(rel) || rel.back() == '\\' || (disk && !K_IsPathInsideFolder(dir, name))) {
      if (Refused) Refused->push_back(frags.Name(i));
      continue;
    }
    K_VFForceDirPath(name.substr(0, name.rfind('\\') + 1));
    // One fragment that cannot be written is listed as refused and the rest are still unpacked.
    try {
      K_VFSaveStrings(frags.Lines(i), name, K_DFCreatePlain);
    } catch (const p3::Exception&) {
      if (Refused) Refused->push_back(frags.Name(i));
    }
  }
}

// ---------------------------------------------------------------- HTML links

namespace {
// A link that names no file: a scheme before any folder separator, or an
// anchor.
bool VFIsNotAFile(const std::string& t) {
  // The text must not be empty, which the caller checks first.
  if (t[0] == '#') return true;
  const size_t colon = t.find(':');
  if (colon == std::string::npos || colon < 2) return false;  // "C:" is a drive
  const size_t sep = t.find_first_of("\\/");
  return sep == std::string::npos || colon < sep;
}

void CopyLinkedFiles(const std::string& fileName, const std::string& destPath, int32_t flags,
                     std::set<std::string>& handled, std::vector<std::string>* refused) {
  std::string ext = fileName.substr(std::min(fileName.size(), p3::ExtractFileExt(fileName).empty()
                                                                  ? fileName.size()
                                                                  : fileName.size() - p3::ExtractFileExt(fileName).size()));
  ext = p3::LowerCase(ext);
  // Pages are recognised by an extension that starts with ".ht"; other files are not searched for
  // links.
  if (ext.rfind(".ht", 0) != 0) return;
  // Each page is entered once under its upper-case name, so pages that link to each other do not
  // recurse endlessly.
  if (!handled.insert(p3::AnsiUpperCase(fileName)).second) return;
  p3::TStringList lines;
  if (!K_VFLoadStrings(lines, fileName, nullptr, {})) return;
  const std::string srcDir = fileName.substr(0, fileName.rfind('\\') == std::string::npos ? 0 : fileName.rfind('\\') + 1);
  for (int li = 0; li < lines.Count(); ++li) {
    const std::string line = lines[li];
    // The lower-case copy serves to find the attributes, while the link is cut from the original
    // line to keep its case. Positions must agree in both.
    const std::string lower = p3::LowerCase(line);
    for (const char* attr : {"src=", "href="}) {
      size_t pos = 0;
      while ((pos = lower.find(attr, pos)) != std::string::npos) {
        TK_Tokenizer tok(line, " >", "\"\"''{}");
        // Tokenizer positions count from 1. With "src=" found at 5, the value starts at index 9,
        // which is position 10.
        tok.SetPos(int32_t(pos + std::strlen(attr)) + 1);
        std::string t = tok.NextToken();
        // Goes on behind the token, but by at least one character, so the search ends even if the
        // tokenizer did not move.
        pos = size_t(std::max<int32_t>(tok.CPos - 1, int32_t(pos + 1)));
        if (t.empty() || VFIsNotAFile(t)) continue;
        if (!K_IsNameInsideFolder(t)) {
          // The search before the insert keeps a link that occurs several times to one entry.
          if (refused && std::find(refused->begin(), refused->end(), t) == refused->end()) refused->push_back(t);
          continue;
        }
        std::replace(t.begin(), t.end(), '/', '\\');
        if (LeavesDestination(destPath, destPath + t)) {  // a link in the destination leads out
          if (refused && std::find(refused->begin(), refused->end(), t) == refused->end()) refused->push_back(t);
          continue;
        }
        const int32_t code = K_VFCopyFile(srcDir + t, destPath + t, K_DFCreatePlain, flags);
        // A linked page is followed when it was copied just now; one that was kept as not older is
        // not searched.
        if (code == K_vfcCopied && p3::LowerCase(p3::ExtractFileExt(t)).rfind(".htm", 0) == 0) {
          const std::string dst = destPath + t;
          // Links inside that page are relative to it, so the destination becomes its own folder:
          // "sub\p.htm" goes on in destPath + "sub\".
          CopyLinkedFiles(srcDir + t, dst.substr(0, dst.rfind('\\') + 1), flags, handled, refused);
        }
      }
    }
  }
}
}  // namespace

void K_VFCopyHTMLLinkedFiles(std::string_view FileName, std::string_view DestinationPath, int32_t Flags,
                             std::vector<std::string>* Refused) {
  std::set<std::string> handled;
  CopyLinkedFiles(std::string(FileName), std::string(DestinationPath), Flags, handled, Refused);
}

std::string K_ExpandUDFileNameByDirPath(std::string_view DirName, std::string_view FileName) {
  std::string r = K_ExpandFileEnvMacros(FileName);
  // A full object path or a name with a leading bar is complete and must not be joined to DirName.
  if (K_IsUDCursorPath(r) || (!r.empty() && r[0] == '|')) return r;
  return K_ExpandFileNameByDirPath(DirName, FileName);
}

bool K_UDMemLoadDataFile(TN_UDMem* Obj, std::string_view FileName, int32_t OpenFlags, std::string_view Key) {
  if (!Obj) return false;
  TK_VFile vf;
  K_VFAssign(vf, FileName);
  if (vf.Kind == 0) {
    if (!K_DFOpen(VFDiskPath(vf), vf.DFile, OpenFlags)) return false;
    Obj->SelfMem.SetLength(vf.DFile.DFDataSize);
    return K_DFReadAll(Obj->SelfMem.data(), vf.DFile, Key);
  }
  TN_UDMem* mem = K_VFExists(vf) ? VFMem(vf) : nullptr;
  if (!mem) return false;
  // A memory copy of a data file: opened as the disk file would be.
  auto s = std::make_unique<p3::TMemoryStream>();
  s->Write(mem->SelfMem.data(), mem->SelfMem.Length());
  // Writing left the position at the end; the reader has to start at the first byte.
  s->SetPosition(0);
  TK_DFile df;
  if (!K_DFOpenStream(std::move(s), df, OpenFlags)) return false;
  // Read into a separate array, so Obj keeps its old bytes if the key or the data turn out wrong.
  TN_BArray body;
  body.SetLength(df.DFDataSize);
  if (!K_DFReadAll(body.data(), df, Key)) return false;
  Obj->SelfMem = body;
  return true;
}

// ---------------------------------------------------------------- serial buffers' seam

namespace {

bool VFHookLoadStrings(p3::TStringList& Lines, std::string_view FileName) {
  TK_VFile vf;
  if (K_VFAssign(vf, FileName) == 0) return K_DFLoadStrings(Lines, VFDiskPath(vf), nullptr, {}, 0);
  return K_VFLoadStrings(Lines, FileName, nullptr, {});
}

void VFHookSaveStrings(const p3::TStringList& Lines, std::string_view FileName) {
  K_VFSaveStrings(Lines, FileName, K_DFCreatePlain);
}

// Memory files hold what a disk file would: they are opened through the
// data-file reader over their bytes, so a copied archive loads as it did
// on disk.
bool VFHookOpenRead(std::string_view FileName, TK_DFile& DFile, void* Buffer, int32_t Count, bool CloseAfter) {
  // DFile carries the state from this hook to VFHookReadAll. With CloseAfter false it keeps the
  // stream, which for a memory file holds a copy of the bytes, so later changes of the object do
  // not reach the reader.
  DFile = TK_DFile();
  TK_VFile vf;
  if (K_VFAssign(vf, FileName) == 0) {
    if (!K_DFOpen(VFDiskPath(vf), DFile, 0)) return false;
  } else {
    TN_UDMem* mem = K_VFExists(vf) ? VFMem(vf) : nullptr;
    if (!mem) {
      DFile.DFErrorCode = K_dfeNotFound;
      return false;
    }
    auto s = std::make_unique<p3::TMemoryStream>();
    s->Write(mem->SelfMem.data(), mem->SelfMem.Length());
    s->SetPosition(0);
    if (!K_DFOpenStream(std::move(s), DFile, 0)) return false;
  }
  return K_DFRead(Buffer, Count, DFile, {}, CloseAfter);
}

bool VFHookReadAll(std::string_view, TK_DFile& DFile, void* Buffer) {
  // The name is not used: the data come from the DFile that VFHookOpenRead left open, and without
  // its stream there is nothing to read.
  if (!DFile.DFStream) return false;
  return K_DFReadAll(Buffer, DFile, {});
}

void VFHookWriteAll(std::string_view FileName, const TK_DFCreateParams& Params, void* Data, int32_t Size) {
  TK_VFile vf;
  K_VFAssign(vf, FileName, &Params);
  if (vf.Kind == 0) {
    K_VFWriteAll(vf, Data, Size);
    return;
  }
  // A memory file keeps the bytes a disk file would hold.
  p3::TMemoryStream s;
  // Params take effect here, because K_VFWriteAll stores a memory file's bytes as given and does
  // not look at them. VFHookOpenRead undoes this by reading through the data-file reader.
  K_DFWriteToStream(s, Params, Data, Size);
  K_VFWriteAll(vf, s.Bytes().data(), int32_t(s.Bytes().size()));
}

}  // namespace

void K_VFInstallSBufHooks() {
  // Starts from the hooks in force, so those not set below keep their present values.
  TK_SBufHooks h = K_SBufHooks();
  h.LoadStrings = VFHookLoadStrings;
  h.SaveStrings = VFHookSaveStrings;
  h.OpenRead = VFHookOpenRead;
  h.ReadAll = VFHookReadAll;
  h.WriteAll = VFHookWriteAll;
  K_SetSBufHooks(h);
}
