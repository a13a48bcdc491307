// Parts headers: the width and size rule at its boundaries, the bytes
// written, reading and rewriting entries of every width; ring assembly from
// bounding lines in both precisions, with reversed and touching lines.
#include <gtest/gtest.h>

#include <vector>

#include "geo/parts_header.h"
#include "lines_fixture.h"

namespace {

using PartsHeader = MapLayerTest;

TEST(PartsHeaderSize, WidthAndSlotsByPointsPartsAndSlotSize) {
  const struct {
    int32_t n, t, e, width, slots;
  } cases[] = {
      {2, 7, 16, 1, 1},         // 5 bytes in one double slot
      {2, 7, 8, 1, 1},          // 5 bytes in one single slot
      {2, 300, 8, 2, 2},        // 9 bytes: two single slots
      {2, 251, 8, 1, 1},        // the largest total of width 1: 252 - 4 div 8
      {2, 252, 8, 2, 2},
      {10, 249, 8, 1, 2},       // 252 - 12 div 8 = 251: still width 1, 13 bytes
      {10, 250, 8, 1, 2},
      {10, 251, 8, 2, 4},       // 25 bytes
      {2, 65530, 16, 2, 1},     // 65532 - 8 div 16
      {2, 65531, 16, 2, 1},
      {2, 65532, 16, 4, 2},     // 17 bytes
      {2, 65530, 8, 2, 2},      // 65532 - 8 div 8 = 65531
      {2, 65531, 8, 4, 3},      // 17 bytes in three single slots
      {1, 5, 8, 1, 1},          // a one-part header: 4 bytes
      {5, 0, 16, 1, 1},         // 8 bytes
      {13, 10, 16, 1, 2},       // 16 bytes: a whole spare slot
  };
  for (const auto& c : cases) {
    const TN_PartsHeaderSize s = N_PartsHeaderSize(c.n, c.t, c.e);
    EXPECT_EQ(s.Width, c.width) << c.n << " parts, " << c.t << " points, " << c.e;
    EXPECT_EQ(s.Slots, c.slots) << c.n << " parts, " << c.t << " points, " << c.e;
    // the header's bytes always fit its slots with a byte to spare
    EXPECT_LT(1 + (c.n + 2) * s.Width, s.Slots * c.e);
  }
}

TEST(PartsHeaderBytes, WrittenLittleEndianAndReadBack) {
  const struct {
    std::vector<int32_t> offsets;
    int32_t e;
    int32_t slots;
    std::vector<int> bytes;
  } cases[] = {
      {{0, 3, 7}, 16, 1, {1, 2, 1, 4, 8}},
      {{0, 3, 7}, 8, 1, {1, 2, 1, 4, 8}},
      {{0, 2, 5}, 8, 1, {1, 2, 1, 3, 6}},
      {{0, 150, 300}, 8, 2, {2, 2, 0, 2, 0, 152, 0, 46, 1}},
      {{0, 70000, 70001}, 16, 2, {4, 2, 0, 0, 0, 2, 0, 0, 0, 0x72, 0x11, 1, 0, 0x73, 0x11, 1, 0}},
  };
  for (const auto& c : cases) {
    const int32_t n = int32_t(c.offsets.size()) - 1;
    std::vector<uint8_t> buf(64, 0xEE);
    EXPECT_EQ(N_PutPartsHeader(buf.data(), c.offsets.data(), n, c.e), c.slots);
    EXPECT_EQ(std::vector<int>(buf.begin(), buf.begin() + int(c.bytes.size())), c.bytes);
    EXPECT_EQ(buf[c.bytes.size()], 0xEE) << "nothing written past the header";
    EXPECT_EQ(N_GetPartsHeaderInt(buf.data(), 0), n);
    for (int32_t k = 0; k <= n; ++k) EXPECT_EQ(N_GetPartsHeaderInt(buf.data(), k + 1), c.offsets[k] + c.slots);
    N_SetPartsHeaderInt(buf.data(), 2, 200);
    EXPECT_EQ(N_GetPartsHeaderInt(buf.data(), 2), 200);
    EXPECT_EQ(N_GetPartsHeaderInt(buf.data(), 1), c.offsets[0] + c.slots) << "the neighbour is kept";
  }
  uint8_t untouched[4] = {9, 9, 9, 9};
  const int32_t o[1] = {0};
  EXPECT_EQ(N_PutPartsHeader(untouched, o, 0, 8), 0);
  EXPECT_EQ(N_PutPartsHeader(untouched, o, -1, 8), 0);
  EXPECT_EQ(untouched[0], 9);
  for (uint8_t w : {0, 3, 5, 8}) {
    uint8_t bad[8] = {w, 1, 2, 3};
    EXPECT_EQ(AssertOf([&] { N_GetPartsHeaderInt(bad, 0); }), "Bad IntType") << int(w);
    EXPECT_EQ(AssertOf([&] { N_SetPartsHeaderInt(bad, 0, 1); }), "Bad IntType") << int(w);
  }
  // width 4 is read as a signed value
  const uint8_t neg[5] = {4, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(N_GetPartsHeaderInt(neg, 0), -1);
}

// A lines layer of the type with one one-part item per line.
void AddRingLines(TN_ULines& l, int32_t type, std::initializer_list<Pts> lines) {
  l.WLCType = type;
  l.InitItems(0, 0);
  for (const Pts& p : lines) l.PutItem(MakeLine(type, {p}), -1);
}

Pts RingOf(TN_ULines& l, std::vector<int32_t> inds, int32_t first, int32_t count) {
  TN_IArray a;
  a.SetLength(int64_t(inds.size()));
  for (size_t i = 0; i < inds.size(); ++i) a[int64_t(i)] = inds[i];
  if (l.WLCType == 1) {
    TN_DPArray r;
    N_GetRingDCoords(l, a, first, count, r);
    return Pts(r.begin(), r.end());
  }
  TN_FPArray r;
  N_GetRingFCoords(l, a, first, count, r);
  Pts res;
  for (const TFPoint& p : r) res.push_back({p.X, p.Y});
  return res;
}

TEST_F(PartsHeader, RingsJoinTheirLinesEndToEnd) {
  const Pts a = {{0, 0}, {1, 0}, {1, 1}}, b = {{0, 0}, {0, 2}}, c = {{1, 1}, {0.5, 3}, {0, 2}};
  const Pts closed = {{0, 0}, {4, 0}, {4, 4}, {0, 0}};
  const struct {
    const char* name;
    std::vector<int32_t> inds;
    int32_t first, count;
    Pts ring;
  } cases[] = {
      {"one line as it is", {3}, 0, 1, closed},
      // the second line starts at the first one's start: the first is reversed
      {"second line at the first's start", {0, 1, 2}, 0, 3, {{1, 1}, {1, 0}, {0, 0}, {0, 2}, {0.5, 3}, {1, 1}}},
      // the second line ends at the first one's start
      {"second line ending at the first's start", {2, 0, 1}, 0, 3,
       {{0, 2}, {0.5, 3}, {1, 1}, {1, 0}, {0, 0}, {0, 2}}},
      // the second line touches the first one's end only
      {"first line as it is", {1, 2, 0}, 0, 3, {{0, 0}, {0, 2}, {0.5, 3}, {1, 1}, {1, 0}, {0, 0}}},
      // two lines: the first is never reversed, the second follows its end
      {"two lines", {1, 2}, 0, 2, {{0, 0}, {0, 2}, {0.5, 3}, {1, 1}}},
      {"a start inside the array", {3, 3, 0, 1, 2}, 2, 3, {{1, 1}, {1, 0}, {0, 0}, {0, 2}, {0.5, 3}, {1, 1}}},
  };
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    AddRingLines(*l, type, {a, b, c, closed});
    for (const auto& k : cases) EXPECT_EQ(RingOf(*l, k.inds, k.first, k.count), k.ring) << k.name << ", type " << type;
  }
}

TEST_F(PartsHeader, RingsOfHeaderedLinesAndBadCalls) {
  Owned<TN_ULines> l;
  AddRingLines(*l, 1, {Ramp(9), {{5, 5}}});
  // a shorter line stored in place keeps a one-part header: only its points count
  l->PutItem(MakeLine(1, {{{0, 0}, {3, 0}, {0, 0}}}), 0);
  ASSERT_NE(l->CItems[0].FirstIndFlags & N_CItemPartsHeader, 0u);
  EXPECT_EQ(RingOf(*l, {0}, 0, 1), (Pts{{0, 0}, {3, 0}, {0, 0}}));
  EXPECT_EQ(AssertOf([&] { RingOf(*l, {0}, 0, 0); }), "Bad Ring");
  TN_FPArray f;
  EXPECT_EQ(AssertOf([&] { N_GetRingFCoords(*l, TN_IArray{0}, 0, 1, f); }), "Bad Coords Type");
  Owned<TN_ULines> single;
  AddRingLines(*single, 0, {Ramp(2)});
  TN_DPArray d;
  EXPECT_EQ(AssertOf([&] { N_GetRingDCoords(*single, TN_IArray{0}, 0, 1, d); }), "Bad Coords Type");
  EXPECT_EQ(AssertOf([&] { RingOf(*single, {5}, 0, 1); }), "Bad ItemInd");
}

}  // namespace
