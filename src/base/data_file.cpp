// Reader and writer of the data-file container.
//
//  offset  size  content (integers little-endian, N = body size)
//  0       22    signature 00 00 0F 00 FF 00 00 F0 FF FF FF FF FF FF 55 55 "QzFile"
//  22      4     format value (1 in every file the reader accepts)
//  26      16    opening check block: N, Adler-32 of the plain body, the same
//                8 bytes again, scrambled under the opening block key
//  42      1     encryption type (0, 2 or 3)
//  43      N     body, encrypted according to the type
//  43+N    16    closing check block (same values, closing block key)
//
// A bare file is the body alone. The reader checks every size against the
// file length before reading, so a damaged file gives an error code, never a
// huge allocation or a read past its end.
#include "base/data_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/byte_blocks.h"
#include "platform/exceptions.h"

const TK_DFCreateParams K_DFCreatePlain{0, K_dfeBare, 0, {}};
const TK_DFCreateParams K_DFCreateProtected{0, K_dfeNone, 0, {}};
const TK_DFCreateParams K_DFCreateEncrypted{0, K_dfeXorByte, 0, {}};
const TK_DFCreateParams K_DFCreateEncryptedInPlace{K_dfoEncryptInPlace, K_dfeXorByte, 0, {}};

namespace {

constexpr uint8_t kContainerSignature[22] = {0x00, 0x00, 0x0F, 0x00, 0xFF, 0x00, 0x00, 0xF0, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0x55, 0x55, 'Q',  'z',  'F',  'i',  'l',  'e'};

uint8_t KeyByte(std::string_view key) {
  return key.empty() ? K_DFKeySettings().DefaultKeyByte : uint8_t(key[0]);
}
std::string_view KeyText(std::string_view key) {
  return key.empty() ? std::string_view(K_DFKeySettings().DefaultKeyText) : key;
}

void Decrypt(void* buf, int32_t count, uint8_t type, std::string_view key) {
  if (type == K_dfeXorByte) N_XorBytes(buf, count, KeyByte(key));
  else if (type == K_dfeScrambled) N_DecodeBytes(buf, count, KeyText(key));
}

void CloseDF(TK_DFile& df) { df.DFStream.reset(); }

// The container's header for a body of size bytes with that checksum.
void MakeHeader(uint8_t (&header)[K_DFHeaderSize], int32_t size, uint32_t checksum, uint8_t type) {
  std::memcpy(header, kContainerSignature, 22);
  const uint32_t format = 1;  // 0 and 1 are both written as 1
  for (int i = 0; i < 4; ++i) header[22 + i] = uint8_t(format >> (8 * i));
  N_MakeCheckBlock(size, int32_t(checksum), header + 26, K_DFKeySettings().OpenBlockKey);
  header[42] = type;
}

// Reads count bytes; false when the stream ends first.
bool ReadAll(p3::TStream& s, void* buf, int64_t count) {
  return count <= 0 || s.Read(buf, count) == count;
}

}  // namespace

TK_DFKeySettings& K_DFKeySettings() {
  static TK_DFKeySettings keys{0xA7, "907_FE61_kol", "hdr#7Kq2_zXw", "end$4Rv9_mPy"};
  return keys;
}

void K_DFWriteToStream(p3::TStream& Stream, const TK_DFCreateParams& CreateParams, void* Data,
                       int32_t Size) {
  const uint8_t type = CreateParams.DFEncryptionType;
  P3_ASSERT(Size >= 0 && type <= K_dfeScrambled && CreateParams.DFFormatVersion >= 0 &&
                CreateParams.DFFormatVersion <= 1,
            "Bad data file parameters!");
  if (type == K_dfeBare) {
    Stream.WriteBuffer(Data, Size);
    return;
  }
  uint8_t header[K_DFHeaderSize];
  const uint32_t checksum = N_Adler32(Data, Size);
  MakeHeader(header, Size, checksum, type);
  Stream.WriteBuffer(header, K_DFHeaderSize);

  if (type == K_dfeNone) {
    Stream.WriteBuffer(Data, Size);
  } else {
    std::vector<uint8_t> copy;
    uint8_t* body = static_cast<uint8_t*>(Data);
    if (!(CreateParams.DFOptions & K_dfoEncryptInPlace)) {
      copy.assign(body, body + Size);
      body = copy.data();
    }
    if (type == K_dfeXorByte) N_XorBytes(body, Size, KeyByte(CreateParams.DFKey));
    else N_EncodeBytes(body, Size, KeyText(CreateParams.DFKey));
    Stream.WriteBuffer(body, Size);
  }
  uint8_t closing[16];
  N_MakeCheckBlock(Size, int32_t(checksum), closing, K_DFKeySettings().CloseBlockKey);
  Stream.WriteBuffer(closing, 16);
}

TK_DFPieceWriter::TK_DFPieceWriter(p3::TStream& Stream, const TK_DFCreateParams& CreateParams, int32_t HeadSize)
    : s_(Stream), start_(Stream.Position()), head_(HeadSize), size_(HeadSize),
      type_(CreateParams.DFEncryptionType), key_(KeyByte(CreateParams.DFKey)) {
  P3_ASSERT(HeadSize >= 0 && (type_ == K_dfeNone || type_ == K_dfeXorByte) && CreateParams.DFFormatVersion >= 0 &&
                CreateParams.DFFormatVersion <= 1,
            "Bad data file parameters!");
  // The header and the head's room, filled in by Finish.
  const std::vector<uint8_t> room(size_t(K_DFHeaderSize + HeadSize), 0);
  s_.WriteBuffer(room.data(), int64_t(room.size()));
}

void TK_DFPieceWriter::Add(void* Data, int32_t Count) {
  if (Count <= 0) return;
  size_ = p3::CheckedAdd32(size_, Count);
  if (type_ == K_dfeXorByte)
    restSum_ = N_Adler32Xor(Data, Count, restSum_, key_);
  else
    restSum_ = N_Adler32(Data, Count, restSum_);
  s_.WriteBuffer(Data, Count);
}

void TK_DFPieceWriter::Finish(void* Head) {
  uint8_t* head = static_cast<uint8_t*>(Head);
  const uint32_t checksum = N_Adler32Joined(N_Adler32(head, head_), restSum_, int64_t(size_) - head_);
  if (type_ == K_dfeXorByte) N_XorBytes(head, head_, key_);
  uint8_t closing[16];
  N_MakeCheckBlock(size_, int32_t(checksum), closing, K_DFKeySettings().CloseBlockKey);
  s_.WriteBuffer(closing, 16);
  const int64_t end = s_.Position();
  uint8_t header[K_DFHeaderSize];
  MakeHeader(header, size_, checksum, type_);
  s_.SetPosition(start_);
  s_.WriteBuffer(header, K_DFHeaderSize);
  s_.WriteBuffer(head, head_);
  s_.SetPosition(end);
}

void K_DFWriteAll(std::string_view FileName, const TK_DFCreateParams& CreateParams, void* Data,
                  int32_t Size) {
  p3::TFileStream f(FileName, p3::fmCreate);
  try {
    K_DFWriteToStream(f, CreateParams, Data, Size);
  } catch (...) {
    f.Abandon();
    throw;
  }
  f.Close();
}

bool K_DFOpenStream(std::unique_ptr<p3::TStream> Stream, TK_DFile& DFile, int32_t OpenFlags,
                    TK_DFCreateParams* CreateParams) {
  DFile = TK_DFile();
  DFile.DFStream = std::move(Stream);
  p3::TStream& s = *DFile.DFStream;
  const int64_t length = s.Size();
  bool ok = true;

  if (length > INT32_MAX) {
    // Body sizes are 32-bit: neither a container nor bare data can be longer.
    DFile.DFErrorCode = K_dfeTooLarge;
    ok = false;
  } else if (OpenFlags & K_dofBare) {
    DFile.DFIsBare = true;
  } else {
    uint8_t header[K_DFHeaderSize] = {};
    s.SetPosition(0);
    s.Read(header, K_DFHeaderSize);
    if (std::memcmp(header, kContainerSignature, 22) != 0) {
      if (OpenFlags & K_dofNeedContainer) {
        DFile.DFErrorCode = K_dfeNoSignature;
        ok = false;
      } else {
        DFile.DFIsBare = true;
      }
    } else {
      int32_t size, checksum;
      const bool verified = N_ReadCheckBlock(size, checksum, header + 26, K_DFKeySettings().OpenBlockKey);
      DFile.DFDataSize = size;
      DFile.DFChecksum = uint32_t(checksum);
      DFile.DFFormatVersion = int32_t(uint32_t(header[22]) | uint32_t(header[23]) << 8 |
                                      uint32_t(header[24]) << 16 | uint32_t(header[25]) << 24);
      DFile.DFEncryptionType = header[42];
      if (length < K_DFHeaderSize) DFile.DFErrorCode = K_dfeTooSmall;
      else if (int64_t(size) + K_DFOverheadSize != length) DFile.DFErrorCode = K_dfeBadSize;
      else if (DFile.DFFormatVersion != 1) DFile.DFErrorCode = K_dfeBadFormat;
      else if (DFile.DFEncryptionType > K_dfeScrambled) DFile.DFErrorCode = K_dfeBadType;
      else if (!verified) DFile.DFErrorCode = K_dfeBadCheckBlock;
      ok = DFile.DFErrorCode == K_dfeOK;
    }
  }
  if (ok && DFile.DFIsBare) {
    DFile.DFDataSize = int32_t(length);
    DFile.DFEncryptionType = 0;
    s.SetPosition(0);
  }
  if (!ok) {
    CloseDF(DFile);
    DFile.DFDataSize = -1;
  }
  if (CreateParams) {
    if (DFile.DFIsBare) {
      *CreateParams = K_DFCreatePlain;
    } else {
      CreateParams->DFFormatVersion = DFile.DFFormatVersion;
      CreateParams->DFEncryptionType = DFile.DFEncryptionType;
    }
  }
  return ok;
}

bool K_DFOpen(std::string_view FileName, TK_DFile& DFile, int32_t OpenFlags,
              TK_DFCreateParams* CreateParams) {
  if (!p3::FileExists(FileName)) {
    DFile = TK_DFile();
    DFile.DFErrorCode = K_dfeNotFound;
    if (CreateParams) {
      CreateParams->DFFormatVersion = 0;
      CreateParams->DFEncryptionType = 0;
    }
    return false;
  }
  return K_DFOpenStream(std::make_unique<p3::TFileStream>(FileName, p3::fmOpenRead), DFile, OpenFlags,
                        CreateParams);
}

namespace {

// The checks after the body was read whole: decrypts it in place and
// compares its checksum and the closing check block. The error code, or
// K_dfeOK.
uint8_t CheckBody(void* Buffer, const uint8_t* closing, const TK_DFile& DFile, std::string_view Key) {
  const int32_t size = DFile.DFDataSize;
  Decrypt(Buffer, size, DFile.DFEncryptionType, Key);
  const uint32_t checksum = N_Adler32(Buffer, size);
  int32_t closeSize, closeChecksum;
  uint8_t code = K_dfeOK;
  if (!N_ReadCheckBlock(closeSize, closeChecksum, closing, K_DFKeySettings().CloseBlockKey) ||
      closeSize != size)
    code = K_dfeBadCheckBlock;
  if (checksum != DFile.DFChecksum || checksum != uint32_t(closeChecksum)) code = K_dfeBadChecksum;
  return code;
}

}  // namespace

bool K_DFReadAll(void* Buffer, TK_DFile& DFile, std::string_view Key) {
  if (DFile.DFDataSize < 0 || !DFile.DFStream) return false;
  p3::TStream& s = *DFile.DFStream;
  const int32_t size = DFile.DFDataSize;
  if (!ReadAll(s, Buffer, size)) {  // the file shrank since it was opened
    DFile.DFErrorCode = K_dfeBadSize;
    CloseDF(DFile);
    return false;
  }
  if (DFile.DFIsBare) {
    CloseDF(DFile);
    return true;
  }
  uint8_t closing[16];
  if (!ReadAll(s, closing, 16)) {
    DFile.DFErrorCode = K_dfeBadSize;
    CloseDF(DFile);
    return false;
  }
  DFile.DFErrorCode = CheckBody(Buffer, closing, DFile, Key);
  CloseDF(DFile);
  return DFile.DFErrorCode == K_dfeOK;
}

void TK_DFMappedData::Reset() {
  if (base_) ::munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  data_ = nullptr;
  size_ = 0;
}

bool K_DFMapAll(TK_DFile& DFile, std::string_view Key, TK_DFMappedData& Map) {
  Map.Reset();
  if (DFile.DFIsBare || DFile.DFDataSize < K_DFMapAtLeast || !DFile.DFStream) return false;
  auto* fs = dynamic_cast<p3::TFileStream*>(DFile.DFStream.get());
  if (!fs) return false;
  const int64_t start = fs->Position();
  const std::string os = p3::OsPath(fs->FileName());
  if (start < 0 || os.empty()) return false;
  const int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const int64_t end = start + DFile.DFDataSize + 16;
  // Private and writable: populating such a mapping gives every page its
  // own copy at once, so the bytes belong to the process from here on (a
  // later change or shortening of the file reaches none of them). Pages past
  // the file's end are left out: the size is asked after the populating,
  // and a file shorter than the body by then is read instead.
  void* base = ::mmap(nullptr, size_t(end), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  struct stat st;
  const bool whole = base != MAP_FAILED && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= end;
  ::close(fd);
  if (base == MAP_FAILED) return false;
  Map.base_ = base;
  Map.length_ = size_t(end);
  // The file was opened again by its name: its body is taken only when it
  // passes the checks of the header read through the stream (size and
  // checksum). Anything else is read through the stream as it stands, which
  // gives a damaged file its own error.
  uint8_t* body = static_cast<uint8_t*>(base) + start;
  if (!whole || CheckBody(body, body + DFile.DFDataSize, DFile, Key) != K_dfeOK) {
    Map.Reset();
    return false;
  }
  DFile.DFErrorCode = K_dfeOK;
  CloseDF(DFile);
  Map.data_ = body;
  Map.size_ = DFile.DFDataSize;
  return true;
}

bool K_DFRead(void* Buffer, int32_t Count, TK_DFile& DFile, std::string_view Key, bool CloseAfter) {
  if (DFile.DFDataSize < 0 || !DFile.DFStream) return false;
  p3::TStream& s = *DFile.DFStream;
  bool ok = Count >= 0 && Count <= DFile.DFDataSize;
  const int64_t start = s.Position();
  if (ok) ok = ReadAll(s, Buffer, Count);
  if (ok && !DFile.DFIsBare) Decrypt(Buffer, Count, DFile.DFEncryptionType, Key);
  if (CloseAfter || !ok) CloseDF(DFile);
  else s.SetPosition(start);
  return ok;
}

std::string K_GetDFErrorText(uint8_t ErrorCode) {
  switch (ErrorCode) {
    case K_dfeOK: return {};
    case K_dfeTooSmall: return "too small file length";
    case K_dfeNoSignature: return "bad file signature";
    case K_dfeBadSize: return "bad file data size";
    case K_dfeBadChecksum: return "bad file CRC";
    case K_dfeBadFormat: return "bad file encryption type";
    case K_dfeBadType: return "bad file signature";
    case K_dfeBadCheckBlock: return "bad file meta info";
    case K_dfeNotFound: return "file not found";
    case K_dfeTooLarge: return "file too large (more than 2147483647 bytes)";
    default: return "unknown file error " + std::to_string(ErrorCode);
  }
}

std::string K_GetDFErrorText(const TK_DFile& DFile) { return K_GetDFErrorText(DFile.DFErrorCode); }

void K_DFSaveStrings(const p3::TStringList& Strings, std::string_view FileName,
                     const TK_DFCreateParams& CreateParams) {
  std::string text = Strings.Text();
  if (text.size() > size_t(INT32_MAX)) throw p3::EIntOverflow();
  K_DFWriteAll(FileName, CreateParams, text.data(), int32_t(text.size()));
}

bool K_DFLoadStrings(p3::TStringList& Strings, std::string_view FileName,
                     TK_DFCreateParams* CreateParams, std::string_view Key, int32_t OpenFlags) {
  TK_DFile df;
  if (!K_DFOpen(FileName, df, OpenFlags, CreateParams)) return false;
  std::string text(size_t(df.DFDataSize), '\0');
  if (!K_DFReadAll(text.data(), df, Key)) return false;
  if (CreateParams) CreateParams->DFKey = std::string(Key);
  Strings.SetText(text);
  return true;
}
