// The binary serialisation buffer: appending and taking values, the header,
// saving and loading through the file seam.
#include "base/binary_buffer.h"

#include <algorithm>

#include "base/capacity.h"
#include <bit>
#include <cstring>

#include "platform/format.h"
#include "platform/unzeroed_arrays.h"

// Turns values into one run of bytes and back, with WriteOfs as the end of the data and ReadOfs as
// the place of the next take. Both start behind a header area that SetHeader fills in last, when
// the length is known. The bytes lie in Buffer or, after a large file is loaded, in a mapping that
// SetCapacity copies into Buffer before anything is written. While a spill writer is set, MakeRoom
// hands full stretches to it and starts again behind the header. Takers check counts and lengths
// against the data before they allocate or copy, and raise TK_LoadUDDataError when these do not
// fit.
static_assert(std::endian::native == std::endian::little, "the buffer stores integers as they lie in memory");

namespace {
constexpr char kSignature[9] = {'D', 'a', 't', 'a', '_', 'T', 'r', 'e', 'e'};

std::string OffsetText(int32_t AOffset) { return "$" + p3::IntToHex(AOffset, 4); }

// Byte count of n elements of size bytes, in 64 bits: a count no data can
// hold raises instead of wrapping into a small or negative size.
int32_t SBufArrayBytes(int32_t n, int32_t size) {
  const int64_t bytes = int64_t(n) * size;
  // The 64-bit product matters: 536870912 elements of 8 bytes make 4294967296, which 32 bits would
  // wrap to 0.
  if (n < 0 || bytes > INT32_MAX)
    throw TK_LoadUDDataError("Bad element count " + std::to_string(n) + " while loading Data");
  return int32_t(bytes);
}
}  // namespace

void TN_SerialBuf::Init(bool AKeepMemory) {
  DropMapped();
  if (!AKeepMemory && Capacity > N_SBufKeepLimit) {
    // Cut back in place: the pages past the new end go back to the heap,
    // which keeps them at hand, so a buffer filled again grows where it is.
    int32_t cap = 0;
    K_NewCapacity(N_SBufKeepLimit, cap);
    Buffer.SetLength(cap);
    Capacity = Buffer.Length();
    Limit_ = Spill_ ? std::min(Capacity, SpillAt_) : Capacity;
  }
  WriteOfs = N_SBufHeaderSize;
  ReadOfs = N_SBufHeaderSize;
  K_SBufProgressFinish();
}

void TN_SerialBuf::DropMapped() {
  // Without a mapping this changes nothing; with one, Limit_ was 0 and has to describe the
  // buffer's own memory again.
  if (!Mapped_.Data()) return;
  Mapped_.Reset();
  Limit_ = Spill_ ? std::min(Capacity, SpillAt_) : Capacity;
}

void TN_SerialBuf::KeepMapped() {
  if (!Mapped_.Data()) return;
  // the bytes loaded so far into the buffer's own memory (grown by the rule)
  const int32_t n = std::min(WriteOfs, Mapped_.Size());
  if (n > Capacity) Capacity = K_SetBArrayCapacity(Buffer, n);
  // The copy must come before DropMapped, which gives up the mapping it reads from.
  if (n > 0) std::memcpy(Buffer.data(), Mapped_.Data(), size_t(n));
  DropMapped();
}

void TN_SerialBuf::SetCapacity(int32_t N) {
  KeepMapped();
  // A negative N discards the contents and allocates afresh: -5000 frees the old block first, then
  // asks for 5000 bytes, so nothing old is copied. A positive N keeps the contents and never
  // shrinks the buffer.
  if (N < 0) {
    Buffer = TN_BArray();
    Capacity = 0;
    N = p3::CheckedSub32(0, N);
  }
  if (N < N_SBufHeaderSize) N = N_SBufHeaderSize;
  if (N > Capacity) Capacity = K_SetBArrayCapacity(Buffer, N);
  Limit_ = Spill_ ? std::min(Capacity, SpillAt_) : Capacity;
}

void TN_SerialBuf::MakeRoom(int32_t N) {
  // Spilled once the bytes reach the spill size; below it the buffer grows.
  if (Spill_ && int64_t(WriteOfs) + N > SpillAt_ && WriteOfs > N_SBufHeaderSize) {
    const int32_t n = WriteOfs - N_SBufHeaderSize;
    Spill_->Add(Raw() + N_SBufHeaderSize, n);
    Spilled_ += n;
    WriteOfs = N_SBufHeaderSize;
  }
  const int32_t need = p3::CheckedAdd32(WriteOfs, N);
  SetCapacity(need);
  // SetCapacity has just set the limit to the spill size at most, so it is raised for this one
  // value and falls back at the next call.
  if (need > Limit_) Limit_ = need;  // a value longer than the spill size
}

void TN_SerialBuf::StartSpill(TK_DFPieceWriter* AFile, int32_t AAt) {
  KeepMapped();
  Spill_ = AFile;
  // The spill size stays above the header, since only bytes behind it are ever handed over.
  SpillAt_ = std::max(AAt, N_SBufHeaderSize + 1);
  Spilled_ = 0;
  Limit_ = std::min(Capacity, SpillAt_);
}

// Bytes still in the buffer are not handed to the writer. Call SetHeader before this if the header
// must count the spilled bytes, because their total is cleared here.
void TN_SerialBuf::StopSpill() {
  KeepMapped();
  Spill_ = nullptr;
  Spilled_ = 0;
  Limit_ = Capacity;
}

// The address holds only until the buffer is reallocated, spilled or leaves its mapping.
uint8_t* TN_SerialBuf::GetPtr(int32_t AOffset) {
  p3::CheckIndex(AOffset, Extent());
  return Raw() + AOffset;
}

std::string_view TN_SerialBuf::Data() const {
  const int32_t n = std::min(WriteOfs, Extent());
  if (n <= 0) return {};
  return std::string_view(reinterpret_cast<const char*>(Raw()), size_t(n));
}

void TN_SerialBuf::RaiseEnd() {
  throw TK_LoadUDDataError("Data end reached while loading Data at offset  " + OffsetText(ReadOfs));
}

void TN_SerialBuf::AddTag(int32_t ATag) {
  P3_ASSERT(ATag >= 0 && ATag <= 255, "Bad Tag number!");
  AddInteger(N_SBufTagBase + ATag);
}

void TN_SerialBuf::GetTag(int32_t& ATag) {
  Need(4);
  int32_t w;
  std::memcpy(&w, Raw() + ReadOfs, 4);
  // Unsigned subtraction lets one comparison catch both sides: a word one below the base becomes
  // 4294967295, which is over 255. ReadOfs moves only after the check, so the message gives the
  // offset of the tag.
  uint32_t t = uint32_t(w) - uint32_t(N_SBufTagBase);
  if (t > 255)
    throw TK_LoadUDDataError("Bad Tag while loading Data at offset  " + OffsetText(ReadOfs));
  ATag = int32_t(t);
  ReadOfs += 4;
}

void TN_SerialBuf::AddBytes(int32_t ACount, const void* AP) {
  if (ACount <= 0) return;
  std::memcpy(Reserve(ACount), AP, size_t(ACount));
  WriteOfs += ACount;
}

void TN_SerialBuf::GetBytes(int32_t ACount, void* AP) {
  if (ACount <= 0) return;
  Need(ACount);
  std::memcpy(AP, Raw() + ReadOfs, size_t(ACount));
  ReadOfs += ACount;
}

// AStep is the distance in bytes between the integers in the source: 3 integers with step 16 are
// read at 0, 16 and 32 and stored as 12 adjacent bytes.
void TN_SerialBuf::AddIntsWithStep(int32_t ACount, int32_t AStep, const void* AP) {
  if (ACount <= 0) return;
  uint8_t* d = Reserve(p3::CheckedMul32(ACount, 4));
  const uint8_t* s = static_cast<const uint8_t*>(AP);
  for (int32_t i = 0; i < ACount; ++i, s += AStep, d += 4) std::memcpy(d, s, 4);
  WriteOfs += ACount * 4;
}

void TN_SerialBuf::GetIntsWithStep(int32_t ACount, int32_t AStep, void* AP) {
  if (ACount <= 0) return;
  const int32_t bytes = SBufArrayBytes(ACount, 4);
  Need(bytes);
  const uint8_t* s = Raw() + ReadOfs;
  uint8_t* d = static_cast<uint8_t*>(AP);
  // Bytes between the target integers are left as they were, so one field of an array of records
  // can be filled.
  for (int32_t i = 0; i < ACount; ++i, s += 4, d += AStep) std::memcpy(d, s, 4);
  ReadOfs += bytes;
}

void TN_SerialBuf::AddChars(const char* AP, int32_t ALength) {
  P3_ASSERT(ALength >= 0, "Bad string length!");
  // Room is taken for the longer prefix before the form is chosen. A text of 254 bytes then uses
  // 255 in all, one of 255 bytes uses 260, because a first byte of 255 announces a 4-byte length.
  uint8_t* d = Reserve(p3::CheckedAdd32(ALength, 5));
  int32_t h;
  if (ALength <= 254) {
    d[0] = uint8_t(ALength);
    h = 1;
  } else {
    d[0] = 255;
    std::memcpy(d + 1, &ALength, 4);
    h = 5;
  }
  if (ALength) std::memcpy(d + h, AP, size_t(ALength));
  WriteOfs += h + ALength;
}

void TN_SerialBuf::GetStringPos(int32_t& AOffset, int32_t& ALength) {
  Need(1);
  int32_t len = Raw()[ReadOfs];
  int32_t h = 1;
  if (len == 255) {
    Need(5);
    std::memcpy(&len, Raw() + ReadOfs + 1, 4);
    h = 5;
    if (len < 0) RaiseEnd();
  }
  // The sum is made in 64 bits, since a damaged length near INT32_MAX would overflow with the
  // prefix added. ReadOfs moves only once the whole string is known to be there.
  Need(int64_t(h) + len);
  AOffset = ReadOfs + h;
  ALength = len;
  ReadOfs += h + len;
}

void TN_SerialBuf::GetString(std::string& AText) {
  // most strings of a tree's fields are empty: no assignment for them
  const std::string_view v = GetStringView();
  if (v.empty())
    AText.clear();
  else
    AText.assign(v);
}

void TN_SerialBuf::GetString(p3::HString& AText) { AText = p3::HString(GetStringView()); }

void TN_SerialBuf::GetStringList(p3::TStringList& AList) {
  AList.Clear();
  int32_t ofs, len;
  GetStringPos(ofs, len);
  AList.SetText(std::string_view(reinterpret_cast<const char*>(Raw() + ofs), size_t(len)));
}

int32_t TN_SerialBuf::GetCount(int32_t AMinSize) {
  int32_t n;
  GetInteger(n);
  // AMinSize is the least an element can occupy. With 100 bytes left and 8 per element, 12 passes
  // and 13 raises, so a damaged count is refused before the caller sizes an array by it.
  if (n < 0 || int64_t(n) * AMinSize > int64_t(WriteOfs) - ReadOfs) {
    ReadOfs -= 4;  // the offset of the bad count
    throw TK_LoadUDDataError("Bad element count " + std::to_string(n) + " while loading Data at offset  " +
                             OffsetText(ReadOfs));
  }
  return n;
}

void TN_SerialBuf::AddBArray(const TN_BArray& A) {
  AddInteger(A.Length());
  AddBytes(A.Length(), A.data());
}

void TN_SerialBuf::GetBArray(TN_BArray& A) {
  int32_t n = GetCount(1);
  A.SetLength(n);
  GetBytes(n, A.data());
}

void TN_SerialBuf::AddIArray(const TN_IArray& A) {
  AddInteger(A.Length());
  AddBytes(A.Length() * 4, A.data());
}

void TN_SerialBuf::GetIArray(TN_IArray& A) {
  int32_t n = GetCount(4);
  const int32_t bytes = SBufArrayBytes(n, 4);  // before any allocation
  A.SetLength(n);
  GetBytes(bytes, A.data());
}

void TN_SerialBuf::AddSArray(const TN_SArray& A) {
  // The guess is one length byte and eight characters per string. The cap of 1048576 strings keeps
  // the product within 32 bits.
  TN_SBufWriter w(*this, 4 + std::min<int32_t>(A.Length(), 1 << 20) * 9);  // short strings expected
  w.AddInteger(A.Length());
  for (const p3::HString& s : A) w.AddChars(s.data(), int32_t(s.size()));
}

void TN_SerialBuf::GetSArray(TN_SArray& A) {
  // Even an empty string occupies its length byte, hence the minimum of 1.
  int32_t n = GetCount(1);
  A.SetLength(n);
  for (int32_t i = 0; i < n; ++i) GetString(A.data()[i]);
}

void TN_SerialBuf::AddFPArray(const TN_FPArray& A, int32_t) {
  AddInteger(A.Length());
  AddBytes(A.Length() * int32_t(sizeof(TFPoint)), A.data());
}

void TN_SerialBuf::GetFPArray(TN_FPArray& A) {
  int32_t n = GetCount(sizeof(TFPoint));
  const int32_t bytes = SBufArrayBytes(n, int32_t(sizeof(TFPoint)));  // before any allocation
  A.SetLength(n);
  GetBytes(bytes, A.data());
}

void TN_SerialBuf::AddDPArray(const TN_DPArray& A, int32_t) {
  AddInteger(A.Length());
  AddBytes(A.Length() * int32_t(sizeof(TDPoint)), A.data());
}

void TN_SerialBuf::GetDPArray(TN_DPArray& A) {
  int32_t n = GetCount(sizeof(TDPoint));
  const int32_t bytes = SBufArrayBytes(n, int32_t(sizeof(TDPoint)));  // before any allocation
  A.SetLength(n);
  GetBytes(bytes, A.data());
}

TN_SBufWriter::Span TN_SBufWriter::Grow(TN_SerialBuf& B, uint8_t* P, int32_t N) {
  // The writer keeps its own position, so it is stored first: Reserve works from WriteOfs and may
  // move or spill the buffer. The old pointer is invalid afterwards and both ends are returned
  // anew.
  B.WriteOfs = int32_t(P - B.Raw());
  uint8_t* p = B.Reserve(N);
  return {p, B.Raw() + B.Limit_};
}

void TN_SerialBuf::SetHeader() {
  // This also brings mapped data into the buffer's own memory, so the header is not written into
  // the mapping.
  SetCapacity(N_SBufHeaderSize);
  // The header area is counted once, in WriteOfs, as spilled stretches leave it out.
  const int64_t total = Spilled_ + WriteOfs;
  if (total > INT32_MAX) throw p3::ERangeError();
  const int32_t length = int32_t(total);
  std::memcpy(Raw(), kSignature, 9);
  std::memcpy(Raw() + 9, &length, 4);
}

void TN_SerialBuf::SaveToFile(std::string_view AFileName, const TK_DFCreateParams& ACreateParams) {
  SetHeader();
  K_SBufWriteAll(AFileName, ACreateParams, Raw(), WriteOfs);
}

// Returns -1 when the file cannot be opened or read, 0 when the signature matches and 1 when it
// differs.
int32_t TN_SerialBuf::CheckFileHeader(std::string_view AFileName, bool AClose) {
  char head[9];
  if (!K_SBufOpenRead(AFileName, DFile, head, 9, AClose)) {
    DFile.DFStream.reset();
    return -1;
  }
  return std::memcmp(head, kSignature, 9) == 0 ? 0 : 1;
}

bool TN_SerialBuf::LoadFromFile(std::string_view AFileName) {
  // Emptying the buffer first means that a failed load leaves no data behind, since WriteOfs is
  // set to the file's size only on success.
  Init(false);
  const int32_t r = CheckFileHeader(AFileName, false);
  bool ok = false;
  // A large body of a disk file is mapped (the file opened by the header's
  // check, through the stream the read hook would read; see K_DFMapAll),
  // any other is read into the buffer.
  if (r == 0 && DFile.DFDataSize >= N_SBufHeaderSize && K_DFMapAll(DFile, {}, Mapped_)) {
    // A limit of 0 offers no room for writing while the data is mapped.
    Limit_ = 0;
    int32_t stored;
    std::memcpy(&stored, Raw() + 9, 4);
    // A file whose size differs from the length in its header, such as one cut short, is refused.
    ok = stored == DFile.DFDataSize;
    if (!ok) DropMapped();
  } else if (r == 0 && DFile.DFDataSize >= N_SBufHeaderSize) {
    if (DFile.DFDataSize > Capacity) {
      // A fresh block by the growth rule, not zeroed: the read fills the
      // file's bytes and nothing reads past them (they are not the data).
      int32_t cap = 0;
      K_NewCapacity(DFile.DFDataSize, cap);
      Buffer = p3::UnzeroedArray<uint8_t>(cap);
      Capacity = Buffer.Length();
      Limit_ = Spill_ ? std::min(Capacity, SpillAt_) : Capacity;
    }
    if (K_SBufReadAll(AFileName, DFile, Raw())) {
      int32_t stored;
      std::memcpy(&stored, Raw() + 9, 4);
      ok = stored == DFile.DFDataSize;
    }
  }
  DFile.DFStream.reset();
  if (!ok) return false;
  WriteOfs = DFile.DFDataSize;
  ReadOfs = N_SBufHeaderSize;
  K_SBufProgressStart(WriteOfs);
  return true;
}

void TN_SerialBuf::LoadFromMem(const void* AP, int32_t ASize) {
  if (ASize < 0) throw p3::ERangeError();
  SetCapacity(ASize);
  if (ASize) std::memcpy(Raw(), AP, size_t(ASize));
  // Init resets both offsets but keeps the bytes just copied, so WriteOfs must be set after it.
  // The memory must start with the header area, which is skipped without a check of its signature.
  Init(true);
  WriteOfs = ASize;
  ReadOfs = N_SBufHeaderSize;
  StartProgress();
}

void TN_SerialBuf::ShowProgress() { K_SBufProgressUpdate(ReadOfs); }

void TN_SerialBuf::StartProgress() { K_SBufProgressStart(WriteOfs); }
