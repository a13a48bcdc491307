// Checksum, scrambler, check blocks, compressed blocks and the array helpers,
// compared against zlib where zlib has the same operation.
#include "base/byte_blocks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/zlib_errors.h"

namespace {

// The generator is seeded with a fixed value, so every run sees the same bytes and a failure can
// be repeated. Each byte keeps the low 8 bits of one generator output.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// Text-like data that compresses well.
std::vector<uint8_t> TextBytes(size_t n) {
  // The divisor is the text length without the closing NUL, 51. Steps of 7 walk through the text,
  // and i / 13 shifts the walk by one more every 13 bytes: i = 1 takes index 7, i = 13 takes (91 +
  // 1) % 51 = 41.
  static const char kWords[] = "region population density 1999 2000 map layer code ";
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(kWords[(i * 7 + i / 13) % (sizeof(kWords) - 1)]);
  return v;
}

TEST(Adler32, EqualsZlibOnLengthsAroundItsRuns) {
  // The 11 bytes after three full runs leave a tail shorter than one 16-byte step.
  const std::vector<uint8_t> ff(3 * 5552 + 11, 0xFF);  // largest sums: catches a late modulo
  const std::vector<uint8_t> rnd = RandomBytes(200000, 7);
  // lengths around the 16-byte steps and the runs, from every start in a
  // step (the steps read unaligned)
  for (int32_t n : {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 5520, 5536, 5551, 5552, 5553,
                    5568, 5569, 11104, 11105, 11120, 3 * 5552 + 11, 3 * 5552 - 16})
    for (int32_t at : {0, 1, 3, 8, 15}) {
      // Only the longest length, 16667, is affected: it fits from start 0 alone. The random buffer
      // is far longer, so this one check covers both.
      if (at + n > int32_t(ff.size())) continue;
      // zlib is given the start value 1 because N_Adler32 without a third argument starts there
      // too.
      EXPECT_EQ(N_Adler32(ff.data() + at, n), adler32(1, ff.data() + at, uInt(n))) << "0xFF x " << n << " at " << at;
      EXPECT_EQ(N_Adler32(rnd.data() + at, n), adler32(1, rnd.data() + at, uInt(n))) << "random x " << n << " at " << at;
    }
  EXPECT_EQ(N_Adler32(rnd.data(), int32_t(rnd.size())), adler32(1, rnd.data(), uInt(rnd.size())));
  EXPECT_EQ(N_Adler32(nullptr, 0), 1u);
  // A negative count is treated like an empty range and gives the start value 1.
  EXPECT_EQ(N_Adler32(rnd.data(), -5), 1u);
}

// A checksum taken in pieces (continued from the one before, or two
// pieces' checksums joined) equals zlib's of the whole, at every cut.
TEST(Adler32, InPiecesEqualsZlibOfTheWhole) {
  const std::vector<uint8_t> ff(3 * 5552 + 11, 0xFF);
  const std::vector<uint8_t> rnd = RandomBytes(3 * 5552 + 11, 9);
  for (const std::vector<uint8_t>* v : {&ff, &rnd}) {
    const int32_t n = int32_t(v->size());
    const uint32_t whole = adler32(1, v->data(), uInt(n));
    // The cuts 0 and n make one of the two pieces empty, and the others fall next to a 16-byte
    // step, a run boundary or the end.
    for (int32_t cut : {0, 1, 13, 16, 5551, 5552, 5553, 11111, n - 1, n}) {
      // Both pieces are summed from the start value 1. Joining needs the second sum in that form,
      // whereas continuing sums the second piece again from the first result.
      const uint32_t first = N_Adler32(v->data(), cut), second = N_Adler32(v->data() + cut, n - cut);
      EXPECT_EQ(N_Adler32(v->data() + cut, n - cut, first), whole) << cut;
      // Joining never sees the bytes, only the two sums and the length of the second piece.
      // Passing the length of the first piece or of the whole would give a wrong high half.
      EXPECT_EQ(N_Adler32Joined(first, second, n - cut), whole) << cut;
    }
  }
  // the joined length counts modulo the checksum's prime: 65521 zeros and more
  const std::vector<uint8_t> zeros(65521 * 2 + 5, 0);
  const uint32_t head = N_Adler32(rnd.data(), 100);
  // Zero bytes leave the low sum alone and add it to the high sum once per byte, modulo 65521. So
  // 65521 zeros bring the checksum back to head, 65522 act like one zero, and 131047 act like
  // five.
  for (int32_t n : {65520, 65521, 65522, 65521 * 2 + 5})
    EXPECT_EQ(N_Adler32Joined(head, N_Adler32(zeros.data(), n), n), adler32(head, zeros.data(), uInt(n))) << n;
}

// The one-pass checksum and XOR of a data file's body: zlib's checksum of
// the plain bytes, continued from any start, and exactly the bytes in the
// range XORed (those around it untouched), on lengths around the 16- and
// 32-byte steps and the runs.
TEST(Adler32, WithXorCountsThePlainBytesAndXorsExactlyTheRange) {
  // The 80 extra bytes leave room for the longest range, 16667 bytes from start 31, with 38 bytes
  // behind it that must stay as they were.
  const std::vector<uint8_t> ff(3 * 5552 + 80, 0xFF);
  const std::vector<uint8_t> rnd = RandomBytes(3 * 5552 + 80, 13);
  for (const std::vector<uint8_t>* v : {&ff, &rnd})
    for (int32_t n : {0, 1, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 95, 5520, 5535, 5551, 5552, 5553, 5584, 5600,
                      11104, 11137, 3 * 5552 + 11})
      for (int32_t at : {0, 1, 17, 31})
        for (uint32_t start : {1u, 0xFFF0FFF0u, uint32_t(adler32(1, rnd.data(), 777))}) {
          // The XOR works in place, so each case needs its own copy, and *v stays plain for the
          // comparison. The start 0xFFF0FFF0 has both halves at 65520, the largest reduced value,
          // which leaves the least room before the sums overflow.
          std::vector<uint8_t> buf = *v;
          const uint32_t sum = N_Adler32Xor(buf.data() + at, n, start, 0xA7);
          // zlib reads the plain bytes from *v, so the sums agree only if each byte is counted
          // before it is XORed.
          EXPECT_EQ(sum, adler32(start, v->data() + at, uInt(n))) << n << " at " << at << " from " << start;
          size_t wrong = 0;
          // Wrong bytes are counted over the whole buffer, including those before and after the
          // range, so a bad case gives one message and not thousands. With n = 0 no byte is inside
          // and the buffer must be unchanged.
          for (size_t i = 0; i < buf.size(); ++i) {
            const bool inside = int64_t(i) >= at && int64_t(i) < int64_t(at) + n;
            wrong += buf[i] != uint8_t(inside ? (*v)[i] ^ 0xA7 : (*v)[i]);
          }
          EXPECT_EQ(wrong, 0u) << n << " at " << at;
        }
}

TEST(Scrambler, RoundTripsEveryLengthUnderKeysOfSeveralLengths) {
  const std::vector<uint8_t> plain = RandomBytes(3000, 11);
  // The last key holds a NUL, so its length of 5 is passed explicitly; built from the literal
  // alone it would end after "ab".
  for (std::string key : {std::string("K"), std::string("907_FE61_kol"), std::string("ab\0c\xFF", 5)}) {
    for (int32_t n = 0; n <= 3000; ++n) {
      std::vector<uint8_t> buf(plain.begin(), plain.begin() + n);
      N_EncodeBytes(buf.data(), n, key);
      // At n = 0 the comparison finds no difference, so a change is demanded only from 64 bytes
      // on.
      if (n >= 64) { EXPECT_NE(0, std::memcmp(buf.data(), plain.data(), size_t(n))) << n; }
      N_DecodeBytes(buf.data(), n, key);
      // An empty vector may return a null pointer from data(), which memcmp must not be given, so
      // n = 0 is answered without the call.
      ASSERT_EQ(0, n ? std::memcmp(buf.data(), plain.data(), size_t(n)) : 0) << "key length " << key.size() << " n " << n;
    }
  }
}

TEST(Scrambler, RoundTripsTenMegabytes) {
  std::vector<uint8_t> plain = RandomBytes(10 << 20, 3);
  std::vector<uint8_t> buf = plain;
  N_EncodeBytes(buf.data(), int32_t(buf.size()), "907_FE61_kol");
  size_t same = 0;
  for (size_t i = 0; i < buf.size(); ++i) same += buf[i] == plain[i];
  // For 10485760 bytes chance alone gives about 40960 matches, well under the limit of 104857.
  EXPECT_LT(same, buf.size() / 100);  // about 1/256 of the bytes by chance
  N_DecodeBytes(buf.data(), int32_t(buf.size()), "907_FE61_kol");
  EXPECT_TRUE(buf == plain);
}

// This pins down how the key evolves: the first pass over it is a plain XOR, and later key bytes
// depend on the data already processed. Both directions must update the key from the same values,
// or decoding drifts away after the first pass.
TEST(Scrambler, FirstPassUsesTheKeyAsGivenAndPrefixesDecodeAlone) {
  const std::string key = "Secret";
  std::vector<uint8_t> plain = TextBytes(100);
  std::vector<uint8_t> enc = plain;
  N_EncodeBytes(enc.data(), 100, key);
  // Every key byte is used once unchanged before it is first updated.
  for (size_t i = 0; i < key.size(); ++i) EXPECT_EQ(enc[i], uint8_t(plain[i] ^ uint8_t(key[i]))) << i;
  // Decoding a prefix alone gives the plain prefix.
  for (int32_t n : {1, 5, 6, 7, 50}) {
    // The lengths 5, 6 and 7 lie around the key length of 6, where the first updated key byte
    // comes into use. A prefix can be decoded alone only because no byte depends on a later one.
    std::vector<uint8_t> part(enc.begin(), enc.begin() + n);
    N_DecodeBytes(part.data(), n, key);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), plain.begin())) << n;
  }
  // A changed plain byte changes the scrambled bytes after it, not before.
  std::vector<uint8_t> plain2 = plain;
  plain2[20] ^= 1;
  std::vector<uint8_t> enc2 = plain2;
  N_EncodeBytes(enc2.data(), 100, key);
  // The first range ends before byte 20 and the next starts at 21, so the changed byte itself is
  // in neither. The second check asks for at least one difference, not for every byte to differ.
  EXPECT_TRUE(std::equal(enc.begin(), enc.begin() + 20, enc2.begin()));
  EXPECT_FALSE(std::equal(enc.begin() + 21, enc.end(), enc2.begin() + 21));
}

TEST(Scrambler, EmptyKeyOrCountLeavesBufferAlone) {
  std::vector<uint8_t> plain = TextBytes(40), buf = plain;
  N_EncodeBytes(buf.data(), 40, "");
  N_DecodeBytes(buf.data(), 40, "");
  N_EncodeBytes(buf.data(), 0, "key");
  N_EncodeBytes(buf.data(), -3, "key");
  EXPECT_TRUE(buf == plain);
  N_XorBytes(buf.data(), 40, 0x5A);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(buf[i], plain[i] ^ 0x5A);
  // XOR with the same value is its own inverse, so the second call must restore the plain bytes.
  N_XorBytes(buf.data(), 40, 0x5A);
  EXPECT_TRUE(buf == plain);
}

TEST(Scrambler, XorChangesExactlyTheBytesGivenFromAnyStart) {
  const std::vector<uint8_t> plain = RandomBytes(200, 5);
  for (int32_t at : {0, 1, 5, 8})
    for (int32_t n : {0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 100, 150}) {
      std::vector<uint8_t> buf = plain;
      N_XorBytes(buf.data() + at, n, 0xA7);
      // The furthest range ends at byte 158 of 200, so in each case there are bytes behind it that
      // would show an overrun.
      for (int32_t i = 0; i < int32_t(buf.size()); ++i)
        ASSERT_EQ(buf[size_t(i)], i >= at && i < at + n ? uint8_t(plain[size_t(i)] ^ 0xA7) : plain[size_t(i)])
            << "at " << at << " n " << n << " byte " << i;
    }
}

TEST(CheckBlock, RoundTripsAndRejectsWrongKeyOrDamage) {
  struct Case { int32_t v1, v2; } cases[] = {{0, 0}, {59, 1}, {-1, int32_t(0x80000000)}, {123456789, -987654321}};
  for (const Case& c : cases) {
    uint8_t block[16];
    N_MakeCheckBlock(c.v1, c.v2, block, "OpenKey_1234");
    uint8_t copy[16];
    std::memcpy(copy, block, 16);
    // No case stores 7, so a reader that left a or b unset would fail the two value checks.
    int32_t a = 7, b = 7;
    EXPECT_TRUE(N_ReadCheckBlock(a, b, block, "OpenKey_1234"));
    EXPECT_EQ(a, c.v1);
    EXPECT_EQ(b, c.v2);
    EXPECT_EQ(0, std::memcmp(copy, block, 16)) << "reader changed the caller's block";

    EXPECT_FALSE(N_ReadCheckBlock(a, b, block, "CloseKey_999"));
    uint8_t plain[16];
    // The block is decoded by hand with the wrong key to learn what the reader must have seen. The
    // two values are the first two 4-byte words of the decoded block, and the reader hands them
    // out even when it returns false, so callers must test the result before using them.
    std::memcpy(plain, block, 16);
    N_DecodeBytes(plain, 16, "CloseKey_999");
    int32_t w1, w2;
    std::memcpy(&w1, plain, 4);
    std::memcpy(&w2, plain + 4, 4);
    EXPECT_EQ(a, w1) << "values are returned also on failure";
    EXPECT_EQ(b, w2);

    // These are the first and last bytes of the two values and of the eight bytes after them. One
    // flipped bit in any of these must be enough for refusal.
    for (int pos : {0, 7, 8, 15}) {
      uint8_t bad[16];
      std::memcpy(bad, block, 16);
      bad[pos] ^= 0x10;
      EXPECT_FALSE(N_ReadCheckBlock(a, b, bad, "OpenKey_1234")) << pos;
    }
  }
}

// A capacity of 16 or more grows by half, smaller or negative ones go to 20, and a larger need
// wins. So 15 gives 20 and not 22, 16 gives 24, and 100 with a need of 500 gives 500.
TEST(NewCapacity, GrowthTable) {
  struct Case { int32_t cur, need, want; } cases[] = {
      {0, 0, 20}, {15, 0, 20}, {16, 0, 24}, {100, 0, 150}, {100, 500, 500}, {20, 3, 30}, {-4, 0, 20}, {15, 21, 21}};
  for (const Case& c : cases) EXPECT_EQ(N_NewCapacity(c.cur, c.need), c.want) << c.cur << "," << c.need;
  // Half as much again would be about 3.2 billion, beyond int32_t, so the call must throw and not
  // wrap to a negative capacity.
  EXPECT_THROW(N_NewCapacity(INT32_MAX - 10, 0), p3::EIntOverflow);
}

TEST(ReplaceIArrayElems, ReplacesMovesTailAndGrows) {
  // The live block count is taken before any array exists, so the check at the end finds storage
  // lost while arrays are resized or destroyed.
  const size_t live = p3::HeapGetStats().liveBlocks;
  struct Case {
    const char* what;
    std::vector<int32_t> start;  // array contents (its length is the array length)
    int32_t used, index, oldCount;
    std::vector<int32_t> values;
    std::vector<int32_t> wantUsed;  // first used' elements afterwards
    int32_t wantLength;
  } cases[] = {
      {"same count moves nothing", {1, 2, 3, 4}, 4, 1, 2, {8, 9}, {1, 8, 9, 4}, 4},
      {"shrinking run pulls tail", {1, 2, 3, 4, 5}, 5, 1, 3, {7}, {1, 7, 5}, 5},
      {"growing run pushes tail, no realloc", {1, 2, 3, 0, 0, 0}, 3, 0, 1, {7, 8, 9}, {7, 8, 9, 2, 3}, 6},
      {"append at used count", {1, 2}, 2, 2, 0, {5, 6, 7}, {1, 2, 5, 6, 7}, 20},
      {"delete with no new values", {1, 2, 3}, 3, 0, 2, {}, {3}, 3},
      {"empty array", {}, 0, 0, 0, {4}, {4}, 20},
  };
  for (const Case& c : cases) {
    TN_IArray a;
    a.SetLength(int64_t(c.start.size()));
    for (size_t i = 0; i < c.start.size(); ++i) a[int64_t(i)] = c.start[i];
    N_ReplaceIArrayElems(a, c.index, c.oldCount, c.used, c.values.data(), int32_t(c.values.size()));
    // The length changes only when the result no longer fits. Growing 3 used elements by 2 gives
    // 5, which fits in 6, so the length stays 6; appending 3 to 2 needs 5 where only 2 fit, so it
    // becomes 20, as in the growth table.
    EXPECT_EQ(a.Length(), c.wantLength) << c.what;
    for (size_t i = 0; i < c.wantUsed.size(); ++i) EXPECT_EQ(a[int64_t(i)], c.wantUsed[i]) << c.what << " @" << i;
  }
  TN_IArray a{1, 2, 3};
  int32_t v = 0;
  // Each call breaks one bound: the replaced run ends at 4 of 3 used elements, the used count 4
  // exceeds the array length 3, and the index is negative.
  EXPECT_THROW(N_ReplaceIArrayElems(a, 2, 2, 3, &v, 1), p3::ERangeError);
  EXPECT_THROW(N_ReplaceIArrayElems(a, 0, 0, 4, &v, 1), p3::ERangeError);
  EXPECT_THROW(N_ReplaceIArrayElems(a, -1, 0, 3, &v, 1), p3::ERangeError);
  // This frees the storage of a before the count is compared; otherwise its block would still be
  // live.
  a = TN_IArray();
  EXPECT_EQ(p3::HeapGetStats().liveBlocks, live);
}

TEST(SameBytes, CountsThenContents) {
  const uint8_t x[] = {1, 2, 3, 4}, y[] = {1, 2, 3, 5};
  // The third values share their low byte, and the first three bytes of both arrays are equal. A
  // comparison that took the count as bytes would therefore wrongly find them the same.
  const int32_t i1[] = {1, 2, 0x100}, i2[] = {1, 2, 0x200};
  EXPECT_TRUE(N_SameBytes(nullptr, 0, nullptr, 0));
  EXPECT_TRUE(N_SameBytes(x, -1, y, -1));
  EXPECT_FALSE(N_SameBytes(x, 3, y, 4));
  EXPECT_TRUE(N_SameBytes(x, 3, y, 3));
  EXPECT_FALSE(N_SameBytes(x, 4, y, 4));
  EXPECT_TRUE(N_SameInts(i1, 2, i2, 2));
  EXPECT_FALSE(N_SameInts(i1, 3, i2, 3));  // differ in a byte beyond the third
  EXPECT_FALSE(N_SameInts(i1, 2, i2, 3));
  EXPECT_TRUE(N_SameInts(nullptr, 0, nullptr, 0));
}

// ---- compressed blocks ----

std::vector<uint8_t> Compress(const std::vector<uint8_t>& src, int level) {
  // The buffer starts at the size given by N_CompressBound and is then cut to the returned length,
  // so block.size() is the true block length that later tests damage or shorten.
  std::vector<uint8_t> block(size_t(N_CompressBound(int32_t(src.size()))));
  int32_t n = N_CompressMem(src.data(), int32_t(src.size()), block.data(), int32_t(block.size()), level);
  block.resize(size_t(n));
  return block;
}

TEST(CompressedBlock, RoundTripsAtEveryLevelAndInflatesWithZlib) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, {42}, TextBytes(1000), RandomBytes(70000, 5), std::vector<uint8_t>(1 << 20, 0)};
  for (const auto& src : inputs) {
    // This keeps the smaller result of levels 1 and 2, which level 3 must not exceed for the
    // 1000-byte text. It relies on the levels running in ascending order.
    size_t lastSize = SIZE_MAX;
    for (int level = 0; level <= 3; ++level) {
      std::vector<uint8_t> block = Compress(src, level);
      // A block is these 16 fixed bytes, then the plain size as a 4-byte integer at offset 16,
      // then the zlib stream from offset 20.
      static const uint8_t kMarker[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'b', 'i', 'L', 'Z'};
      ASSERT_EQ(0, std::memcmp(block.data(), kMarker, 16));
      int32_t stored;
      std::memcpy(&stored, block.data() + 16, 4);
      EXPECT_EQ(size_t(stored), src.size());
      EXPECT_EQ(N_GetDecompressedSize(block.data(), int32_t(block.size())), int32_t(src.size()));

      // The part after the header is a plain zlib stream.
      std::vector<uint8_t> z(src.size() + 1);
      // uncompress takes the room available in zlen and replaces it with the length produced. The
      // one spare byte gives z a real buffer for the empty input and lets a stream that is too
      // long show up in the size check.
      uLongf zlen = uLongf(z.size());
      ASSERT_EQ(Z_OK, uncompress(z.data(), &zlen, block.data() + 20, uLong(block.size() - 20)));
      EXPECT_EQ(zlen, src.size());
      EXPECT_EQ(0, src.empty() ? 0 : std::memcmp(z.data(), src.data(), src.size()));

      // With three bytes more than needed, the returned value must be the stored size and not the
      // size of the destination.
      std::vector<uint8_t> out(src.size() + 3, 0xEE);
      EXPECT_EQ(N_DecompressMem(block.data(), int32_t(block.size()), out.data(), int32_t(out.size())), int32_t(src.size()));
      EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin())) << "level " << level << " size " << src.size();
      // Level 0 must not compress at all: even the megabyte of zeros comes out larger than it went
      // in.
      if (level == 0 && src.size() > 1000) { EXPECT_GT(block.size(), src.size()); }
      if (src.size() == 1000 && level == 3) { EXPECT_LE(block.size(), lastSize); }
      if (level == 1 || level == 2) lastSize = std::min(lastSize, block.size());
    }
  }
}

// A destination larger than the stored size keeps every byte past it, for
// good blocks and for blocks whose stream yields more than they state.
TEST(CompressedBlock, BytesPastTheStoredSizeStayUntouched) {
  for (size_t n : {size_t(0), size_t(1), size_t(777), size_t(20000)}) {
    const std::vector<uint8_t> src = TextBytes(n);
    for (int level : {0, 2}) {
      std::vector<uint8_t> block = Compress(src, level);
      for (int32_t understate : {0, 1, 100}) {
        // A stored size below zero is a different kind of damage, so this skips 1 and 100 for the
        // empty input and 100 for the single byte.
        if (size_t(understate) > n) continue;
        const int32_t stored = int32_t(n) - understate;
        std::memcpy(block.data() + 16, &stored, 4);
        std::vector<uint8_t> out(n + 64, 0xEE);
        if (understate == 0) {
          EXPECT_EQ(N_DecompressMem(block.data(), int32_t(block.size()), out.data(), int32_t(out.size())), stored);
          EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin())) << n;
        } else {
          // The destination could hold the whole stream, so the error must come from the stored
          // size being the limit.
          EXPECT_THROW(N_DecompressMem(block.data(), int32_t(block.size()), out.data(), int32_t(out.size())),
                       p3::EZDecompressionError) << n << " " << understate;
        }
        // The check starts at the stored size, not the real one. For n = 777 understated by 100,
        // bytes 677 to 840 must keep 0xEE, although the stream has data for the first 100 of them.
        for (size_t i = size_t(stored); i < out.size(); ++i)
          ASSERT_EQ(out[i], 0xEE) << "byte " << i << " of " << n << " stored " << stored << " level " << level;
      }
    }
  }
}

TEST(CompressedBlock, SmallDestinationsAndNonBlocks) {
  const std::vector<uint8_t> src = TextBytes(5000);
  std::vector<uint8_t> block = Compress(src, 2);
  // Too small a destination for the writer.
  std::vector<uint8_t> small(block.size() - 1);
  try {
    N_CompressMem(src.data(), int32_t(src.size()), small.data(), int32_t(small.size()), 2);
    FAIL() << "no error";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot Realloc!"), std::string::npos);
  }
  // 19 bytes cannot even hold the 20-byte header, so this must fail before any compressed data is
  // placed.
  EXPECT_THROW(N_CompressMem(src.data(), int32_t(src.size()), small.data(), 19, 2), p3::EAssertionFailed);
  EXPECT_THROW(N_CompressMem(src.data(), 10, small.data(), int32_t(small.size()), 4), p3::ERangeError);

  // One byte too few for the reader: the size comes back, nothing is written.
  std::vector<uint8_t> out(src.size() - 1, 0xAB);
  // The returned size is larger than the destination, which is how a caller learns that nothing
  // was unpacked and how much room is needed.
  EXPECT_EQ(N_DecompressMem(block.data(), int32_t(block.size()), out.data(), int32_t(out.size())), 5000);
  for (uint8_t b : out) ASSERT_EQ(b, 0xAB);

  // Not a block: short, or marker damaged.
  EXPECT_EQ(N_GetDecompressedSize(block.data(), 19), -1);
  // The size is read without looking at the zlib data, as long as that many
  // bytes of deflate data could hold it.
  EXPECT_EQ(N_GetDecompressedSize(block.data(), 30), 5000);
  // A length of 20 leaves no zlib data behind the header, so a stored size of 5000 cannot be true.
  EXPECT_EQ(N_GetDecompressedSize(block.data(), 20), -1);
  std::vector<uint8_t> bad = block;
  // This changes only the case of one marker letter, so the marker must match byte for byte.
  bad[13] = 'I';
  EXPECT_EQ(N_GetDecompressedSize(bad.data(), int32_t(bad.size())), -1);
  // A block without a valid marker is reported by -1, whereas a damaged stream behind a good
  // marker throws.
  EXPECT_EQ(N_DecompressMem(bad.data(), int32_t(bad.size()), out.data(), int32_t(out.size())), -1);
}

TEST(CompressedBlock, DamagedBlocksFailCleanly) {
  const std::vector<uint8_t> src = TextBytes(20000);
  const std::vector<uint8_t> block = Compress(src, 2);
  std::vector<uint8_t> out(src.size() + 100);
  // The length is passed separately so that a truncated block can be tried without copying it. The
  // 100 spare bytes in out keep a slightly raised stored size from being answered as a destination
  // that is too small.
  auto decompress = [&](const std::vector<uint8_t>& b, int32_t len) {
    return N_DecompressMem(b.data(), len, out.data(), int32_t(out.size()));
  };

  struct SizeCase { int32_t stored; int32_t want; } sizes[] = {
      {-1, -1}, {INT32_MIN, -1}, {INT32_MAX, -1},  // more than the data can hold
  };
  for (const SizeCase& c : sizes) {
    std::vector<uint8_t> b = block;
    std::memcpy(b.data() + 16, &c.stored, 4);
    EXPECT_EQ(N_GetDecompressedSize(b.data(), int32_t(b.size())), c.want) << c.stored;
  }
  {  // A stored size one off in either direction.
    // With 19999 stored the stream yields one byte too many, and with 20001 it ends one byte
    // early. Both must give the same error.
    for (int32_t delta : {-1, 1}) {
      std::vector<uint8_t> b = block;
      int32_t s = int32_t(src.size()) + delta;
      std::memcpy(b.data() + 16, &s, 4);
      // Damaged data, not our bug: the decompression error, with the old text.
      try {
        decompress(b, int32_t(b.size()));
        ADD_FAILURE() << delta;
      } catch (const p3::EZDecompressionError& e) {
        EXPECT_EQ(std::string(e.what()), "Decompr Error!") << delta;
      }
    }
  }
  {  // Truncated zlib data.
    // Cuts of 1 and 4 bytes hit only the 4-byte checksum at the end of the stream, while the
    // larger ones also remove deflate data.
    for (int32_t cut : {1, 4, 10, int32_t(block.size()) / 2}) {
      EXPECT_THROW(decompress(block, int32_t(block.size()) - cut), p3::Exception) << cut;
    }
  }
  {  // A flipped byte in the deflate data or the checksum trailer.
    // Offset 20 is the first byte of the zlib stream, and the last position lies in its checksum.
    for (size_t pos : {size_t(20), size_t(40), block.size() / 2, block.size() - 1}) {
      std::vector<uint8_t> b = block;
      b[pos] ^= 0x41;
      EXPECT_THROW(decompress(b, int32_t(b.size())), p3::Exception) << pos;
    }
    std::vector<uint8_t> b = block;
    b[b.size() - 2] ^= 1;  // checksum only: the data inflates fully, then must be refused
    EXPECT_THROW(decompress(b, int32_t(b.size())), p3::EZDecompressionError);
  }
}

}  // namespace

namespace {

TEST(GivenMemStream, ReadsWritesAndSeeksInsideTheGivenBuffer) {
  uint8_t buf[10];
  for (int i = 0; i < 10; ++i) buf[i] = uint8_t(i);
  {
    // The inner scope destroys the stream before the last check, which reads the buffer again.
    TN_GivenMemStream s(buf, 10);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Position(), 0);
    uint8_t r[4];
    EXPECT_EQ(s.Read(r, 4), 4);
    EXPECT_EQ(r[3], 3);
    // Reading and writing share one position, so after reading 4 bytes the write lands on bytes 4
    // and 5 of the caller's buffer.
    EXPECT_EQ(s.Write("\xAA\xBB", 2), 2);
    EXPECT_EQ(buf[4], 0xAA);
    EXPECT_EQ(buf[5], 0xBB);
    EXPECT_EQ(s.Seek(-2, p3::soEnd), 8);
    EXPECT_EQ(s.Read(r, 4), 2) << "reads stop at the given size";
    EXPECT_EQ(s.Read(r, 4), 0);
    // From position 7 only 3 bytes are left, so a write of 4 must fail as a whole: no partial
    // write, and the position stays at 7.
    s.SetPosition(7);
    const uint8_t w[4] = {1, 2, 3, 4};
    try {
      s.Write(w, 4);
      FAIL() << "wrote past the buffer";
    } catch (const p3::EAssertionFailed& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot Realloc!"), std::string::npos);
    }
    EXPECT_EQ(buf[7], 7) << "nothing written by the failed write";
    EXPECT_EQ(s.Position(), 7);
    EXPECT_THROW(s.WriteBuffer(w, 4), p3::EAssertionFailed);
    s.SetSize(3);  // accepted and ignored
    EXPECT_EQ(s.Size(), 10);
    try {
      s.SetSize(11);
      FAIL() << "grew";
    } catch (const p3::EAssertionFailed& e) {
      EXPECT_NE(std::string(e.what()).find("ANewSize too big!"), std::string::npos);
    }
    s.SetPosition(0);
    p3::TMemoryStream copy;
    // A count of 0 copies the entire source, so all 10 bytes arrive.
    copy.CopyFrom(s, 0);
    EXPECT_EQ(copy.Size(), 10);
    EXPECT_EQ(uint8_t(copy.Bytes()[4]), 0xAA);
  }
  EXPECT_EQ(buf[9], 9) << "destroying the stream leaves the buffer alone";
}

}  // namespace
