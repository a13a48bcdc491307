// Byte-level services of the N_ modules: the Adler-32 checksum, the keyed
// byte scrambler and its 16-byte check blocks (used by the data-file
// container), compressed memory blocks (a marker, the plain size and a zlib
// stream; used by virtual files and file conversion), the given-buffer memory
// stream and small helpers on memory blocks and integer arrays.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/array_types.h"
#include "platform/files.h"

// ---- checksum and scrambler ----

// Adler-32 of Count bytes (zlib's definition); Count <= 0 gives 1.
uint32_t N_Adler32(const void* Data, int32_t Count);
// The same, going on from the checksum Start of the bytes before.
uint32_t N_Adler32(const void* Data, int32_t Count, uint32_t Start);
// The same over the plain bytes, each byte XORed with KeyByte as it is
// counted (N_Adler32 and then N_XorBytes, in one pass over the bytes).
uint32_t N_Adler32Xor(void* Data, int32_t Count, uint32_t Start, uint8_t KeyByte);
// The checksum of two runs one after the other from each run's own checksum
// and the second run's length.
uint32_t N_Adler32Joined(uint32_t First, uint32_t Second, int64_t SecondLength);

// Scrambles Count bytes in place under the key text; an empty key or
// Count <= 0 leaves the buffer unchanged. The working key follows the plain
// bytes, so decoding a prefix of a scrambled buffer yields the plain prefix.
void N_EncodeBytes(void* Data, int32_t Count, std::string_view Key);
// The exact inverse of N_EncodeBytes under the same key.
void N_DecodeBytes(void* Data, int32_t Count, std::string_view Key);
// XORs every byte with KeyByte (its own inverse).
void N_XorBytes(void* Data, int32_t Count, uint8_t KeyByte);

// Check block: Value1, Value2 and the same 8 bytes again, scrambled under Key.
void N_MakeCheckBlock(int32_t Value1, int32_t Value2, void* Block16, std::string_view Key);
// Unscrambles a private copy; the values are always returned, the result is
// true only when the repeated half matches. The caller's block is unchanged.
bool N_ReadCheckBlock(int32_t& Value1, int32_t& Value2, const void* Block16, std::string_view Key);

// ---- growth rule and small helpers ----

// Capacity for a growing array: 20 when Current <= 15, else Current * 1.5;
// at least Needed.
int32_t N_NewCapacity(int32_t Current, int32_t Needed);

// Replaces OldCount elements at Index of the first UsedCount elements of Arr
// by NewCount values; lengthens Arr (never shortens) when needed. The caller's
// used count becomes UsedCount + NewCount - OldCount. Index and counts outside
// the used part raise ERangeError.
void N_ReplaceIArrayElems(TN_IArray& Arr, int32_t Index, int32_t OldCount, int32_t UsedCount,
                          const int32_t* NewValues, int32_t NewCount);

bool N_SameBytes(const void* Data1, int32_t Count1, const void* Data2, int32_t Count2);
bool N_SameInts(const int32_t* Ints1, int32_t Count1, const int32_t* Ints2, int32_t Count2);

// ---- compressed memory blocks ----
//
//  offset size  content
//  0      16    marker FF FF FF FF 00 00 00 00 FF FF FF FF "biLZ"
//  16     4     plain size, signed 32-bit little-endian
//  20     rest  zlib stream (header, deflate data, Adler-32 trailer)
//
// The block carries no total length: the writer returns it and the caller
// keeps it.
constexpr int32_t N_CompressedHeaderSize = 20;

// Writes a compressed block of SourceSize bytes (Level 0 stored, 1 fastest,
// 2 default, 3 best) and returns its total length. A destination too small
// raises EAssertionFailed "Cannot Realloc!"; N_CompressBound gives a
// capacity that always suffices.
int32_t N_CompressMem(const void* Source, int32_t SourceSize, void* Dest, int32_t DestCapacity,
                      int32_t Level);
int32_t N_CompressBound(int32_t SourceSize);

// The stored plain size, or -1 when BlockSize < 20, the marker is missing, or
// the stored size is negative or more than BlockSize bytes of zlib data can
// hold (a damaged size field must not lead the caller into a huge allocation).
int32_t N_GetDecompressedSize(const void* Block, int32_t BlockSize);

// Unpacks a compressed block: -1 when it is not one; the stored size without
// touching Dest when DestCapacity is smaller; else the stored size after
// unpacking. A damaged zlib stream raises p3::EZDecompressionError, and so
// does one that does not give exactly the stored size ("Decompr Error!").
// Never reads past BlockSize, nor writes past the stored size or DestCapacity.
int32_t N_DecompressMem(const void* Block, int32_t BlockSize, void* Dest, int32_t DestCapacity);

// ---- memory stream over a caller's buffer ----

// A stream whose memory is a buffer the caller owns: all Size bytes count as
// content from the start, position 0. The stream never moves, grows or frees
// the buffer: writing past its end raises EAssertionFailed "Cannot Realloc!"
// (nothing is written), SetSize above it "ANewSize too big!", and a smaller
// SetSize is ignored.
class TN_GivenMemStream : public p3::TStream {
public:
  TN_GivenMemStream(void* Buffer, int32_t Size);
  int64_t Read(void* Buf, int64_t Count) override;
  int64_t Write(const void* Buf, int64_t Count) override;
  int64_t Seek(int64_t Offset, p3::TSeekOrigin Origin) override;
  int64_t Size() override { return GMSSize; }
  void SetSize(int64_t NewSize) override;
  void* Memory() const { return GMSBuffer; }

private:
  uint8_t* GMSBuffer;
  int32_t GMSSize;
  int64_t GMSPos = 0;
};
