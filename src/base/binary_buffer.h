// TN_SerialBuf: the byte buffer into which objects write their binary form
// and from which they read it back in the same order (binary archives, the
// pristine archive snapshot, record arrays, type descriptors, compiled units,
// memory blocks, map layers). Saved and loaded through the data-file
// container (see serial_io.h for the file seam).
//
//  offset  size         content (integers little-endian)
//  0       9            signature "Data_Tree"
//  9       4            total length in bytes, header included (the write offset)
//  13      length - 13  the values in the order written
//
//  value             bytes
//  integer           4, signed
//  tag               4: 0x12345600 + tag number (0..255)
//  string            length L in one byte when L <= 254, else 255 and L as
//                    an integer; then the L characters
//  string list       its text (every line followed by CR LF) as one string
//  dynamic arrays    element count (integer), then the elements (strings as
//                    above, points as two floats or two doubles, x first)
//
// Values carry no type marks: only the tags and the header keep a reader in
// step. Every read is checked against the end of the data written (or
// loaded), never against the capacity; a read past it, a bad tag or a count
// that the remaining data cannot hold raises TK_LoadUDDataError.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/data_file.h"
#include "base/serial_io.h"
#include "base/array_types.h"
#include "platform/strings.h"

constexpr int32_t N_SBufHeaderSize = 13;
constexpr int32_t N_SBufTagBase = 0x12345600;
// Init(false) cuts a buffer above this size back (in place) to the growth
// rule's capacity for it.
constexpr int32_t N_SBufKeepLimit = 8388608;

class TN_SerialBuf {
public:
  TN_BArray Buffer;              // the bytes; its length is the capacity
  int32_t Capacity = 0;          // Buffer's length
  int32_t WriteOfs = N_SBufHeaderSize;  // next value goes here; the data's end
  int32_t ReadOfs = N_SBufHeaderSize;   // next value is read from here
  TK_DFile DFile;                // state of the last file whose header was read

  TN_SerialBuf() { Init(false); }
  TN_SerialBuf(const TN_SerialBuf&) = delete;
  TN_SerialBuf& operator=(const TN_SerialBuf&) = delete;

  // Offsets back to the header's end; unless AKeepMemory, a buffer above
  // N_SBufKeepLimit is cut back in place to the growth rule's size for it.
  void Init(bool AKeepMemory = false);
  // Holds at least max(N, 13) bytes (growth rule, new bytes zero). A
  // negative N drops the contents first and then asks for -N bytes.
  void SetCapacity(int32_t N);
  void IncCapacity(int32_t N) { SetCapacity(p3::CheckedAdd32(WriteOfs, N)); }
  // Address of byte AOffset; ERangeError at or past the capacity.
  uint8_t* GetPtr(int32_t AOffset);
  // The written (or loaded) bytes, header included.
  std::string_view Data() const;

  void AddTag(int32_t ATag);
  void GetTag(int32_t& ATag);
  // Inline: the archives write and read most of their data this way.
  void AddInteger(int32_t AValue) {
    std::memcpy(Reserve(4), &AValue, 4);
    WriteOfs += 4;
  }
  void GetInteger(int32_t& AValue) {
    Need(4);
    std::memcpy(&AValue, Raw() + ReadOfs, 4);
    ReadOfs += 4;
  }
  void AddBytes(int32_t ACount, const void* AP);
  void GetBytes(int32_t ACount, void* AP);
  // ACount integers taken from (stored to) memory every AStep bytes.
  void AddIntsWithStep(int32_t ACount, int32_t AStep, const void* AP);
  void GetIntsWithStep(int32_t ACount, int32_t AStep, void* AP);
  void AddString(std::string_view AText) { AddChars(AText.data(), int32_t(AText.size())); }
  void GetString(std::string& AText);
  void GetString(p3::HString& AText);
  void AddChars(const char* AP, int32_t ALength);
  // Reads a string header; AOffset and ALength give where its characters
  // stand in the buffer; they are skipped.
  void GetStringPos(int32_t& AOffset, int32_t& ALength);
  // The next string as a view of the buffer's bytes (valid while the buffer
  // is not changed); inline and without a copy: the loads read most of their
  // paths this way.
  std::string_view GetStringView() {
    if (ReadOfs >= 0 && ReadOfs < WriteOfs) [[likely]] {
      const int32_t len = Raw()[ReadOfs];
      if (len < 255 && len < WriteOfs - ReadOfs) [[likely]] {
        const char* p = reinterpret_cast<const char*>(Raw() + ReadOfs + 1);
        ReadOfs += 1 + len;
        return {p, size_t(len)};
      }
    }
    int32_t ofs, len;
    GetStringPos(ofs, len);
    return {reinterpret_cast<const char*>(Raw() + ofs), size_t(len)};
  }
  void AddStringList(const p3::TStringList& AList) { AddString(AList.Text()); }
  void GetStringList(p3::TStringList& AList);

  void AddBArray(const TN_BArray& A);
  void GetBArray(TN_BArray& A);
  void AddIArray(const TN_IArray& A);
  void GetIArray(TN_IArray& A);
  void AddSArray(const TN_SArray& A);
  void GetSArray(TN_SArray& A);
  // AAccuracy (from the map layers) does not change what is written.
  void AddFPArray(const TN_FPArray& A, int32_t AAccuracy = 0);
  void GetFPArray(TN_FPArray& A);
  void AddDPArray(const TN_DPArray& A, int32_t AAccuracy = 0);
  void GetDPArray(TN_DPArray& A);

  // Signature at 0, write offset at 9 (with the bytes spilled, see
  // StartSpill).
  void SetHeader();
  // Until StopSpill, a buffer holding AAt bytes or more past its header, or
  // needing room beyond its capacity, first hands those bytes to AFile (the
  // container of the file being written) and goes on right after its
  // header: a large tree is written to its file in pieces, through a buffer
  // of about AAt bytes, and the file is the same as from the whole buffer.
  // Data() then holds only the bytes not handed over yet.
  void StartSpill(TK_DFPieceWriter* AFile, int32_t AAt);
  void StopSpill();
  // The bytes 0 .. write offset - 1 as one file (a file that cannot be
  // created raises p3::EFCreateError).
  void SaveToFile(std::string_view AFileName, const TK_DFCreateParams& ACreateParams);
  // -1: cannot open or shorter than 9 bytes; 0: starts with "Data_Tree";
  // 1: anything else. Unless AClose a disk file stays open.
  int32_t CheckFileHeader(std::string_view AFileName, bool AClose);
  // True when the file is a binary archive read whole and its stored length
  // equals its size; reading then starts at 13. On false the buffer is empty
  // (write offset 13) and no file stays open.
  bool LoadFromFile(std::string_view AFileName);
  // A copy of ASize bytes, header included; the stored length is not
  // compared with ASize.
  void LoadFromMem(const void* AP, int32_t ASize);

  void ShowProgress();
  void StartProgress();

private:
  // A file's body read by mapping (LoadFromFile) is read where it lies; the
  // first change of the buffer moves it into Buffer (KeepMapped). While it
  // is mapped the write limit is 0, so every write passes through there.
  uint8_t* Raw() { return Mapped_.Data() ? Mapped_.Data() : Buffer.data(); }
  const uint8_t* Raw() const { return Mapped_.Data() ? Mapped_.Data() : Buffer.data(); }
  void KeepMapped();  // (nothing when no body is mapped)
  void DropMapped();  // the mapped body goes (the buffer's own bytes are current again)
  // The bytes addressable now: the mapped body's size or the capacity.
  int32_t Extent() const { return Mapped_.Data() ? Mapped_.Size() : Capacity; }
  TK_DFMappedData Mapped_;
  // Raises TK_LoadUDDataError unless N bytes remain between the read offset
  // and the data's end.
  void Need(int64_t N) {
    if (N < 0 || N > int64_t(WriteOfs) - ReadOfs || ReadOfs < 0) [[unlikely]] RaiseEnd();
  }
  [[noreturn]] void RaiseEnd();
  // A count read from the data, checked against what the rest can hold at
  // AMinSize bytes an element.
  int32_t GetCount(int32_t AMinSize);
  uint8_t* Reserve(int32_t N) {
    if (int64_t(WriteOfs) + N > Limit_) [[unlikely]] MakeRoom(N);
    return Raw() + WriteOfs;
  }
  // Spills (while spilling) and grows for N more bytes.
  void MakeRoom(int32_t N);
  // The end of the room values are written into: the capacity, or the
  // spill size while spilling.
  int32_t Limit_ = 0;
  TK_DFPieceWriter* Spill_ = nullptr;
  int32_t SpillAt_ = 0;
  int64_t Spilled_ = 0;
  friend class TN_SBufWriter;
};

// Appends values to a buffer through a local pointer: room is reserved once
// (and grown when a value does not fit), the write offset is committed when
// the writer ends or on Commit. For loops of appends: the pointer stays in a
// register instead of the offset being stored and reloaded for every value.
// While a writer is live, nothing else writes to its buffer. The bytes are
// exactly those of the buffer's own Add functions.
class TN_SBufWriter {
public:
  // ABytes: the room expected (a hint; values past it grow the buffer).
  TN_SBufWriter(TN_SerialBuf& ABuf, int32_t ABytes) : B_(ABuf) {
    uint8_t* base = B_.Reserve(ABytes < 0 ? 0 : ABytes) - B_.WriteOfs;
    P_ = base + B_.WriteOfs;
    End_ = base + B_.Limit_;
  }
  ~TN_SBufWriter() { Commit(); }
  TN_SBufWriter(const TN_SBufWriter&) = delete;
  TN_SBufWriter& operator=(const TN_SBufWriter&) = delete;

  void Commit() { B_.WriteOfs = int32_t(P_ - B_.Raw()); }
  // Goes on at the buffer's write offset after the buffer's own functions
  // appended there (the writer committed before handing the buffer over).
  void Resume() {
    uint8_t* base = B_.Raw();
    P_ = base + B_.WriteOfs;
    End_ = base + B_.Limit_;
  }
  void AddInteger(int32_t AValue) {
    Room(4);
    std::memcpy(P_, &AValue, 4);
    P_ += 4;
  }
  void AddTag(int32_t ATag) {
    P3_ASSERT(ATag >= 0 && ATag <= 255, "Bad Tag number!");
    AddInteger(N_SBufTagBase + ATag);
  }
  void AddBytes(int32_t ACount, const void* AP) {
    if (ACount <= 0) return;
    Room(ACount);
    std::memcpy(P_, AP, size_t(ACount));
    P_ += ACount;
  }
  void AddChars(const char* AP, int32_t ALength) {
    P3_ASSERT(ALength >= 0, "Bad string length!");
    Room(p3::CheckedAdd32(ALength, 5));
    if (ALength <= 254) {
      *P_++ = uint8_t(ALength);
    } else {
      *P_ = 255;
      std::memcpy(P_ + 1, &ALength, 4);
      P_ += 5;
    }
    if (ALength) std::memcpy(P_, AP, size_t(ALength));
    P_ += ALength;
  }
  void AddString(std::string_view AText) { AddChars(AText.data(), int32_t(AText.size())); }

private:
  struct Span {
    uint8_t *p, *end;
  };
  // Commits, grows the buffer for N more bytes and gives the new span.
  static Span Grow(TN_SerialBuf& B, uint8_t* P, int32_t N);
  void Room(int32_t N) {
    if (End_ - P_ < N) [[unlikely]] {
      const Span s = Grow(B_, P_, N);
      P_ = s.p;
      End_ = s.end;
    }
  }
  TN_SerialBuf& B_;
  uint8_t* P_;
  uint8_t* End_;
};
