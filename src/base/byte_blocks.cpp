// Checksum, scrambler, check blocks, compressed memory blocks and the small
// memory and integer-array helpers of the N_ modules. zlib does the
// compression; nothing here keeps state between calls.
#include "base/byte_blocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "platform/exceptions.h"
#include "platform/zlib_errors.h"

namespace {

// The scrambler's two fixed addends; changing them changes every scrambled
// file, so they are part of the format.
constexpr uint8_t kScrambleA1 = 0x3B;
constexpr uint8_t kScrambleA2 = 0x65;

constexpr uint8_t kBlockMarker[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                      0xFF, 0xFF, 0xFF, 0xFF, 'b',  'i',  'L',  'Z'};

// Deflate cannot expand more than 1032 times (a 258-byte match costs at least
// two bits); the slack covers the first literal and the block headers.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateSlack = 1032;

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

[[noreturn]] void RaiseZ(int code, const z_stream& z, bool compress) {
  std::string msg = compress ? "Compression error: " : "Decompression error: ";
  msg += z.msg ? z.msg : zError(code);
  if (compress) throw p3::EZCompressionError(msg);
  throw p3::EZDecompressionError(msg);
}

}  // namespace

uint32_t N_Adler32(const void* Data, int32_t Count) { return N_Adler32(Data, Count, 1); }

uint32_t N_Adler32Joined(uint32_t First, uint32_t Second, int64_t SecondLength) {
  // The first run's sum a1 adds to the second's a2 (less the 1 both start
  // from); every byte of the second run adds a1 - 1 once more to b.
  constexpr uint64_t kMod = 65521;
  const uint64_t n = uint64_t(SecondLength) % kMod;
  const uint64_t a1 = First & 0xFFFF, b1 = First >> 16, a2 = Second & 0xFFFF, b2 = Second >> 16;
  const uint64_t a = (a1 + a2 + kMod - 1) % kMod;
  const uint64_t b = (b1 + b2 + n * ((a1 + kMod - 1) % kMod)) % kMod;
  return uint32_t((b << 16) | a);
}

namespace {

constexpr uint32_t kAdlerMod = 65521;
constexpr int32_t kAdlerMaxRun = 5552;  // largest run whose sums fit 32 bits before the modulo

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define P3_ADLER_WIDE 1

bool HasWideSteps() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// 32 bytes a step on the processors that have the instructions: byte i of
// a step adds its value to a once and to b (32 - i) times, on top of 32
// times the a the step starts with. With kXor every byte read is written
// back XORed with key. Returns the bytes taken (whole steps of the run).
template <bool kXor>
__attribute__((target("avx2"))) int32_t AdlerWideSteps(uint8_t* p, int32_t run, uint32_t& a, uint32_t& b,
                                                       uint8_t key) {
  const int32_t steps = run / 32;
  if (steps == 0) return 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i keys = _mm256_set1_epi8(char(key));
  __m256i sums = zero, sumsAcc = zero, weighted = zero;
  for (int32_t k = 0; k < steps; ++k, p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if constexpr (kXor) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_xor_si256(v, keys));
    sumsAcc = _mm256_add_epi32(sumsAcc, sums);
    sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
    // pairs of bytes times their weights (at most 16,065 a pair), then summed
    weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
  }
  alignas(32) uint32_t l[3][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l[0]), sums);
  _mm256_store_si256(reinterpret_cast<__m256i*>(l[1]), sumsAcc);
  _mm256_store_si256(reinterpret_cast<__m256i*>(l[2]), weighted);
  uint64_t total[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    for (const uint32_t v : l[i]) total[i] += v;
  b = uint32_t((b + 32 * (uint64_t(a) * uint64_t(steps) + total[1]) + total[2]) % kAdlerMod);
  a = uint32_t((a + total[0]) % kAdlerMod);
  return steps * 32;
}
#endif

// The checksum going on from Start over Count bytes at p; with kXor every
// byte is XORed with key once it is counted (p is written only then).
template <bool kXor>
uint32_t AdlerRuns(uint8_t* p, int32_t Count, uint32_t Start, uint8_t key) {
  uint32_t a = Start & 0xFFFF, b = Start >> 16;
#ifdef P3_ADLER_WIDE
  const bool wide = HasWideSteps();
#endif
  while (Count > 0) {
    int32_t run = Count < kAdlerMaxRun ? Count : kAdlerMaxRun;
    Count -= run;
#ifdef P3_ADLER_WIDE
    if (wide) {
      const int32_t done = AdlerWideSteps<kXor>(p, run, a, b, key);
      p += done;
      run -= done;
    }
#endif
#ifdef __SSE2__
    // 16 bytes a step: byte i of a step adds its value to a once and to b
    // (16 - i) times, on top of 16 times the a the step starts with.
    if (run >= 16) {
      const int32_t steps = run / 16;
      const __m128i zero = _mm_setzero_si128();
      const __m128i weightsLo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i weightsHi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      const __m128i keys = _mm_set1_epi8(char(key));
      __m128i sums = zero;     // the bytes' sum so far
      __m128i sumsAcc = zero;  // the sums before each step, added up
      __m128i weighted = zero;
      for (int32_t k = 0; k < steps; ++k, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (kXor) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_xor_si128(v, keys));
        sumsAcc = _mm_add_epi32(sumsAcc, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLo));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHi));
      }
      auto total = [](__m128i x) {
        alignas(16) uint32_t l[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), x);
        return uint64_t(l[0]) + l[1] + l[2] + l[3];
      };
      const uint64_t bytes = total(sums);
      b = uint32_t((b + 16 * (uint64_t(a) * uint64_t(steps) + total(sumsAcc)) + total(weighted)) % kAdlerMod);
      a = uint32_t((a + bytes) % kAdlerMod);
      run -= steps * 16;
    }
#endif
    while (run >= 8) {
      a += p[0]; b += a; a += p[1]; b += a; a += p[2]; b += a; a += p[3]; b += a;
      a += p[4]; b += a; a += p[5]; b += a; a += p[6]; b += a; a += p[7]; b += a;
      if constexpr (kXor)
        for (int i = 0; i < 8; ++i) p[i] ^= key;
      p += 8;
      run -= 8;
    }
    for (; run > 0; --run, ++p) {
      a += *p;
      b += a;
      if constexpr (kXor) *p ^= key;
    }
    a %= kAdlerMod;
    b %= kAdlerMod;
  }
  return (b << 16) | a;
}

}  // namespace

uint32_t N_Adler32(const void* Data, int32_t Count, uint32_t Start) {
  // nothing is written without kXor
  return AdlerRuns<false>(const_cast<uint8_t*>(static_cast<const uint8_t*>(Data)), Count, Start, 0);
}

uint32_t N_Adler32Xor(void* Data, int32_t Count, uint32_t Start, uint8_t KeyByte) {
  return AdlerRuns<true>(static_cast<uint8_t*>(Data), Count, Start, KeyByte);
}

void N_EncodeBytes(void* Data, int32_t Count, std::string_view Key) {
  const size_t len = Key.size();
  if (len == 0 || Count <= 0) return;
  std::string w(Key);  // working key; only its low bytes matter
  uint8_t* p = static_cast<uint8_t*>(Data);
  uint8_t s = 0;       // running sum, kept modulo 256
  size_t j = 0;
  for (int32_t i = 0; i < Count; ++i) {
    uint8_t c = p[i];
    uint8_t k = uint8_t(w[j]);
    p[i] = c ^ k;
    w[j] = char(uint8_t(k + s + kScrambleA1));
    s = uint8_t(s + c + kScrambleA2);
    if (++j == len) j = 0;
  }
}

void N_DecodeBytes(void* Data, int32_t Count, std::string_view Key) {
  const size_t len = Key.size();
  if (len == 0 || Count <= 0) return;
  std::string w(Key);
  uint8_t* p = static_cast<uint8_t*>(Data);
  uint8_t s = 0;
  size_t j = 0;
  for (int32_t i = 0; i < Count; ++i) {
    uint8_t k = uint8_t(w[j]);
    uint8_t c = p[i] ^ k;
    p[i] = c;
    w[j] = char(uint8_t(k + s + kScrambleA1));
    s = uint8_t(s + c + kScrambleA2);
    if (++j == len) j = 0;
  }
}

void N_XorBytes(void* Data, int32_t Count, uint8_t KeyByte) {
  uint8_t* p = static_cast<uint8_t*>(Data);
  int32_t i = 0;
  // eight bytes at a time, then the rest one by one
  const uint64_t key = 0x0101010101010101ull * KeyByte;
  for (; i + 32 <= Count; i += 32) {
    uint64_t w[4];
    std::memcpy(w, p + i, 32);
    w[0] ^= key; w[1] ^= key; w[2] ^= key; w[3] ^= key;
    std::memcpy(p + i, w, 32);
  }
  for (; i < Count; ++i) p[i] ^= KeyByte;
}

void N_MakeCheckBlock(int32_t Value1, int32_t Value2, void* Block16, std::string_view Key) {
  uint8_t* b = static_cast<uint8_t*>(Block16);
  PutLE32(b, uint32_t(Value1));
  PutLE32(b + 4, uint32_t(Value2));
  std::memcpy(b + 8, b, 8);
  N_EncodeBytes(b, 16, Key);
}

bool N_ReadCheckBlock(int32_t& Value1, int32_t& Value2, const void* Block16, std::string_view Key) {
  uint8_t b[16];
  std::memcpy(b, Block16, 16);
  N_DecodeBytes(b, 16, Key);
  Value1 = int32_t(GetLE32(b));
  Value2 = int32_t(GetLE32(b + 4));
  return std::memcmp(b, b + 8, 8) == 0;
}

int32_t N_NewCapacity(int32_t Current, int32_t Needed) {
  int32_t r = Current <= 15 ? 20 : p3::CheckedAdd32(Current, Current / 2);
  return r < Needed ? Needed : r;
}

void N_ReplaceIArrayElems(TN_IArray& Arr, int32_t Index, int32_t OldCount, int32_t UsedCount,
                          const int32_t* NewValues, int32_t NewCount) {
  if (Index < 0 || OldCount < 0 || NewCount < 0 || UsedCount < 0 || UsedCount > Arr.Length() ||
      Index > UsedCount || OldCount > UsedCount - Index)
    throw p3::ERangeError();
  const int32_t total = p3::CheckedAdd32(UsedCount - OldCount, NewCount);
  if (Arr.Length() < total) Arr.SetLength(N_NewCapacity(total, 0));
  int32_t* a = Arr.data();
  const int32_t tail = UsedCount - Index - OldCount;
  if (NewCount != OldCount && tail > 0)
    std::memmove(a + Index + NewCount, a + Index + OldCount, size_t(tail) * sizeof(int32_t));
  if (NewCount > 0) std::memmove(a + Index, NewValues, size_t(NewCount) * sizeof(int32_t));
}

bool N_SameBytes(const void* Data1, int32_t Count1, const void* Data2, int32_t Count2) {
  if (Count1 != Count2) return false;
  if (Count1 <= 0) return true;
  return std::memcmp(Data1, Data2, size_t(Count1)) == 0;
}

bool N_SameInts(const int32_t* Ints1, int32_t Count1, const int32_t* Ints2, int32_t Count2) {
  if (Count1 != Count2) return false;
  if (Count1 <= 0) return true;
  return std::memcmp(Ints1, Ints2, size_t(Count1) * sizeof(int32_t)) == 0;
}

int32_t N_CompressBound(int32_t SourceSize) {
  if (SourceSize < 0) throw p3::ERangeError();
  uint64_t bound = compressBound(uLong(SourceSize)) + N_CompressedHeaderSize;
  if (bound > uint64_t(INT32_MAX)) throw p3::EIntOverflow();
  return int32_t(bound);
}

int32_t N_CompressMem(const void* Source, int32_t SourceSize, void* Dest, int32_t DestCapacity,
                      int32_t Level) {
  static const int kLevels[4] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
  if (Level < 0 || Level > 3 || SourceSize < 0) throw p3::ERangeError();
  if (DestCapacity < N_CompressedHeaderSize) P3_ASSERT(false, "Cannot Realloc!");
  uint8_t* d = static_cast<uint8_t*>(Dest);
  std::memcpy(d, kBlockMarker, 16);
  PutLE32(d + 16, uint32_t(SourceSize));

  z_stream z{};
  int rc = deflateInit2(&z, kLevels[Level], Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) RaiseZ(rc, z, true);
  z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(Source));
  z.avail_in = uInt(SourceSize);
  z.next_out = d + N_CompressedHeaderSize;
  z.avail_out = uInt(DestCapacity - N_CompressedHeaderSize);
  rc = deflate(&z, Z_FINISH);
  const uLong produced = z.total_out;
  deflateEnd(&z);
  if (rc == Z_OK || rc == Z_BUF_ERROR) P3_ASSERT(false, "Cannot Realloc!");  // output full before the end
  if (rc != Z_STREAM_END) RaiseZ(rc, z, true);
  return int32_t(N_CompressedHeaderSize + produced);
}

int32_t N_GetDecompressedSize(const void* Block, int32_t BlockSize) {
  if (BlockSize < N_CompressedHeaderSize) return -1;
  const uint8_t* b = static_cast<const uint8_t*>(Block);
  if (std::memcmp(b, kBlockMarker, 16) != 0) return -1;
  const int32_t size = int32_t(GetLE32(b + 16));
  if (size < 0) return -1;
  if (int64_t(size) > int64_t(BlockSize - N_CompressedHeaderSize) * kMaxInflateRatio + kInflateSlack)
    return -1;
  return size;
}

int32_t N_DecompressMem(const void* Block, int32_t BlockSize, void* Dest, int32_t DestCapacity) {
  const int32_t size = N_GetDecompressedSize(Block, BlockSize);
  if (size < 0) return -1;
  if (DestCapacity < size) return size;

  z_stream z{};
  int rc = inflateInit2(&z, 15);
  if (rc != Z_OK) RaiseZ(rc, z, false);
  z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(Block) + N_CompressedHeaderSize);
  z.avail_in = uInt(BlockSize - N_CompressedHeaderSize);
  uint8_t none;  // zlib wants an output pointer even for an empty result
  z.next_out = Dest ? static_cast<Bytef*>(Dest) : &none;
  z.avail_out = uInt(size);
  rc = inflate(&z, Z_FINISH);
  if (rc == Z_BUF_ERROR && z.avail_out == 0) {
    // The destination holds the stored size; the stream must end here, with
    // its checksum, and yield nothing more.
    uint8_t extra;
    z.next_out = &extra;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
    if (z.avail_out == 0) {
      inflateEnd(&z);
      throw p3::EZDecompressionError("Decompr Error!");
    }
  }
  const uLong produced = z.total_out;
  const z_stream copy = z;
  inflateEnd(&z);
  // A stream yielding another size than the stored one is damaged data, not
  // our bug: it raises the decompression error with the assertion's old text.
  if (rc == Z_STREAM_END) {
    if (produced != uLong(size)) throw p3::EZDecompressionError("Decompr Error!");
    return size;
  }
  if (rc == Z_BUF_ERROR) {  // the data ended before the stream did
    if (produced != uLong(size)) throw p3::EZDecompressionError("Decompr Error!");
    throw p3::EZDecompressionError("Decompression error: unexpected end of data");
  }
  RaiseZ(rc, copy, false);
}

TN_GivenMemStream::TN_GivenMemStream(void* Buffer, int32_t Size)
    : GMSBuffer(static_cast<uint8_t*>(Buffer)), GMSSize(Size < 0 ? 0 : Size) {}

int64_t TN_GivenMemStream::Read(void* Buf, int64_t Count) {
  if (GMSPos < 0 || Count <= 0 || GMSPos >= GMSSize) return 0;
  const int64_t n = std::min<int64_t>(Count, GMSSize - GMSPos);
  std::memcpy(Buf, GMSBuffer + GMSPos, size_t(n));
  GMSPos += n;
  return n;
}

int64_t TN_GivenMemStream::Write(const void* Buf, int64_t Count) {
  if (GMSPos < 0 || Count <= 0) return 0;
  P3_ASSERT(Count <= GMSSize - GMSPos, "Cannot Realloc!");
  std::memcpy(GMSBuffer + GMSPos, Buf, size_t(Count));
  GMSPos += Count;
  return Count;
}

int64_t TN_GivenMemStream::Seek(int64_t Offset, p3::TSeekOrigin Origin) {
  switch (Origin) {
    case p3::soBeginning: GMSPos = Offset; break;
    case p3::soCurrent: GMSPos += Offset; break;
    case p3::soEnd: GMSPos = GMSSize + Offset; break;
  }
  return GMSPos;
}

void TN_GivenMemStream::SetSize(int64_t NewSize) {
  P3_ASSERT(NewSize <= GMSSize, "ANewSize too big!");
}
