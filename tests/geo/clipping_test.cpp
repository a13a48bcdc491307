// Rectangle clipping: outcodes, border crossings and positions, the line
// clipper and the ring clipper, each case run in single and double
// precision; the clippers' work arrays allocate nothing once warm; NaN and
// infinite coordinates are left out of lines and rings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geo/clipping.h"
#include "geo/layer_init.h"
#include "geom/print_helpers.h"
#include "platform/heap.h"

namespace {

using Pts = std::vector<TDPoint>;
using Parts = std::vector<Pts>;
// With W = H = 10 the border is 40 units long. The positions in the tests below run along it from
// the top-left corner: Top 0 to 10, Right 10 to 20, Bottom 20 to 30, Left 30 to 40.
const TFRect kR{0, 0, 10, 10};

// Narrows each coordinate to single. Values such as 5 or 6.5 pass unchanged, while 0.2 would be
// rounded, so cases that compare both precisions exactly need coordinates that a single can hold.
std::vector<TFPoint> ToF(const Pts& P) {
  std::vector<TFPoint> F;
  for (const TDPoint& p : P) F.push_back({float(p.X), float(p.Y)});
  return F;
}

// Reads the first N pieces and the first Lengths[i] points of each, since the caller's arrays may
// be longer than the result. Points go into doubles whatever AArr holds, which lets single and
// double results be compared directly.
template <class AArr>
Parts Collect(const AArr& Pieces, const TN_IArray& Lengths, int32_t N) {
  Parts R;
  for (int32_t i = 0; i < N; ++i) {
    Pts P;
    for (int32_t j = 0; j < Lengths[i]; ++j) P.push_back({Pieces[i][j].X, Pieces[i][j].Y});
    R.push_back(P);
  }
  return R;
}

// Both precisions must give the same pieces; returns the double ones.
Parts ClipLine(const Pts& P, const TFRect& R = kR) {
  // The arrays start with one slot on purpose: a case with more pieces, such as the one with three
  // crossings, then relies on the clipper to grow them.
  TN_IArray LF(1), LD(1);
  TN_AFPArray PF(1);
  TN_ADPArray PD(1);
  const auto F = ToF(P);
  const int32_t nf = N_ClipFLineByRect(R, F.data(), int32_t(F.size()), LF, PF);
  const int32_t nd = N_ClipDLineByRect(R, P.data(), int32_t(P.size()), LD, PD);
  Parts D = Collect(PD, LD, nd);
  // The comparison has no tolerance, so a new case needs input and crossing points that are exact
  // in single precision.
  EXPECT_EQ(Collect(PF, LF, nf), D) << "single and double precision differ";
  return D;
}

// Exact: the cases' coordinates are singles, so both precisions agree.
Parts ClipRing(const Pts& P, int32_t Descending, const TFRect& R = kR, bool Exact = true) {
  TN_IArray LF(1), LD(1);
  TN_AFPArray PF(1);
  TN_ADPArray PD(1);
  const auto F = ToF(P);
  const int32_t nf = N_ClipFRingByRect(R, Descending, F.data(), int32_t(F.size()), LF, PF);
  const int32_t nd = N_ClipDRingByRect(R, Descending, P.data(), int32_t(P.size()), LD, PD);
  Parts D = Collect(PD, LD, nd);
  // With Exact false the points may differ by single-precision rounding. The number of pieces must
  // still agree, which is checked below in either case.
  if (Exact) {
    EXPECT_EQ(Collect(PF, LF, nf), D) << "single and double precision differ";
  }
  EXPECT_EQ(nf, nd);
  return D;
}

class GeoClip : public ::testing::Test {
protected:
  // The set-up runs before each test in this fixture; the clippers' shared work arrays, checked in
  // StartUpMakesTheWorkArrays, have to exist before a clipper is called.
  void SetUp() override { N_InitGeoLayer(); }
};

// Outcode and edge flags use the same bits: 1 Left, 2 Top, 4 Right, 8 Bottom. Outcodes add up the
// sides a point lies beyond, so (11, 11) gives 4 + 8 = 12. Edge flags add up the sides it lies on,
// so (10, 0) gives 4 + 2 = 6. The border counts as inside: its points have outcode 0.
TEST_F(GeoClip, OutcodesAndEdgeFlags) {
  struct Case { TDPoint p; int32_t code, edges; };
  const Case cases[] = {
      {{5, 5}, 0, 0},   {{-1, 5}, 1, 0}, {{5, -1}, 2, 0},  {{11, 5}, 4, 0},  {{5, 11}, 8, 0},
      {{-1, -1}, 3, 0}, {{11, 11}, 12, 0}, {{0, 5}, 0, 1}, {{5, 0}, 0, 2},  {{10, 5}, 0, 4},
      {{5, 10}, 0, 8},  {{0, 0}, 0, 3},  {{10, 10}, 0, 12}, {{10, 0}, 0, 6}, {{0, 10}, 0, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N_DPointOutCode(c.p, kR), c.code);
    EXPECT_EQ(N_FPointOutCode({float(c.p.X), float(c.p.Y)}, kR), c.code);
    // The integer version can share the table because the coordinates are whole numbers, so the
    // casts lose nothing.
    EXPECT_EQ(N_IPointOutCode({int32_t(c.p.X), int32_t(c.p.Y)}, TRect{0, 0, 10, 10}), c.code);
    EXPECT_EQ(N_DEdgeFlags(c.p, kR), c.edges);
  }
}

// For the steep case the segment from (5, 5) to (6, 15) meets Y = 10 halfway, at X = 5.5, and its
// position is 10 + 10 + (10 - 5.5) = 24.5. At the top-left corner flags 3 name both Top and Left;
// the Left formula would give 40, but the wanted position is 0, so Top decides.
TEST_F(GeoClip, BorderPointsAndPositions) {
  struct Case { TDPoint in, out, want; int32_t flags; double pos; };
  const Case cases[] = {
      {{5, 5}, {15, 5}, {10, 5}, 4, 15},      // Right: W + (Y - Top)
      {{5, 5}, {-5, 5}, {0, 5}, 1, 35},       // Left: 2W + H + (Bottom - Y)
      {{5, 5}, {5, -5}, {5, 0}, 2, 5},        // vertical, Top
      {{5, 5}, {5, 15}, {5, 10}, 8, 25},      // vertical, Bottom: W + H + (Right - X)
      {{5, 5}, {6, 15}, {5.5, 10}, 8, 24.5},  // steep: Bottom
      {{5, 5}, {15, 15}, {10, 10}, 12, 20},   // through the corner: both flags
      {{5, 5}, {-5, -5}, {0, 0}, 3, 0},       // top-left corner: position 0
  };
  for (const Case& c : cases) {
    TDPoint d;
    EXPECT_EQ(N_DSegmBorderPoint(d, kR, c.in, c.out), c.flags);
    EXPECT_EQ(d, c.want);
    EXPECT_DOUBLE_EQ(N_DBorderPos(c.flags, kR, d), c.pos);
    TFPoint f;
    EXPECT_EQ(N_FSegmBorderPoint(f, kR, {float(c.in.X), float(c.in.Y)}, {float(c.out.X), float(c.out.Y)}), c.flags);
    EXPECT_EQ(N_FBorderPos(c.flags, kR, f), c.pos);
  }
}

// The result packs the edge flags of both clipped ends, the first in the low four bits and the
// second in the high four. For (-1, 5) to (11, 5) the first end is on Left (1) and the second on
// Right (4), giving 0x41. Zero means that nothing is left. The last case has outcodes 1 and 2 with
// no common bit, so the miss shows only when the crossing is computed: at X = 0 the segment is
// already at Y = -2.
TEST_F(GeoClip, SegmentsWithBothEndsOutside) {
  struct Case { TDPoint a, b; int32_t res; Pts want; };
  const Case cases[] = {
      {{-1, 5}, {11, 5}, 0x41, {{0, 5}, {10, 5}}},
      {{11, 5}, {-1, 5}, 0x14, {{10, 5}, {0, 5}}},
      {{5, -5}, {5, 15}, 0x82, {{5, 0}, {5, 10}}},
      {{-1, 1}, {1, -1}, 0x33, {{0, 0}, {0, 0}}},          // touches the corner only
      {{-5, -5}, {15, 15}, 0xC3, {{0, 0}, {10, 10}}},      // the diagonal: corners on two edges each
      {{15, 15}, {-5, -5}, 0x3C, {{10, 10}, {0, 0}}},
      {{-5, 15}, {15, -5}, 0x69, {{0, 10}, {10, 0}}},      // the other diagonal
      {{-2, 4}, {4, -2}, 0x21, {{0, 2}, {2, 0}}},          // cuts the corner
      {{-5, -1}, {15, -1}, 0, {}},                         // shares the Top side
      {{-3, 1}, {1, -3}, 0, {}},                           // passes the corner outside
  };
  for (const Case& c : cases) {
    TN_DPArray buf(2);
    // The outcodes start at -1, which no point yields, so the checks below prove that the clipper
    // fills in both of them even when it returns 0.
    int32_t n = 0, c1 = -1, c2 = -1;
    EXPECT_EQ(N_ClipDSegmByRect(buf, n, kR, c.a, c1, c.b, c2), c.res) << c.a.X << "," << c.a.Y;
    EXPECT_EQ(c1, N_DPointOutCode(c.a, kR));
    EXPECT_EQ(c2, N_DPointOutCode(c.b, kR));
    ASSERT_EQ(n, int32_t(c.want.size()));
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(buf[i], c.want[size_t(i)]);
    // The single version must give the same packed flags and the same number of points; the point
    // values themselves are compared for the double version.
    TN_FPArray fbuf(2);
    int32_t fn = 0, f1 = -1, f2 = -1;
    EXPECT_EQ(N_ClipFSegmByRect(fbuf, fn, kR, {float(c.a.X), float(c.a.Y)}, f1, {float(c.b.X), float(c.b.Y)}, f2),
              c.res);
    EXPECT_EQ(fn, n);
  }
}

// A line that leaves and returns is split. In "out and back" the second segment, from (15, 5) to
// (5, 8), meets X = 10 halfway at Y = 6.5, which starts the second piece. A vertex on the border
// reached from outside appears three times: as the entry, as the vertex itself and as the exit.
TEST_F(GeoClip, Lines) {
  struct Case { const char* what; Pts line; Parts want; };
  const Case cases[] = {
      {"inside", {{1, 1}, {5, 2}, {9, 9}}, {{{1, 1}, {5, 2}, {9, 9}}}},
      {"outside on one side", {{-5, 1}, {-1, 5}, {-3, 9}}, {}},
      {"crossing", {{-1, 5}, {11, 5}}, {{{0, 5}, {10, 5}}}},
      {"crossing backward", {{11, 5}, {-1, 5}}, {{{10, 5}, {0, 5}}}},
      {"corner touch", {{-1, 1}, {1, -1}}, {{{0, 0}, {0, 0}}}},
      {"out and back", {{5, 5}, {15, 5}, {5, 8}}, {{{5, 5}, {10, 5}}, {{10, 6.5}, {5, 8}}}},
      {"vertex on the border", {{-5, 5}, {0, 5}, {-5, 6}}, {{{0, 5}, {0, 5}, {0, 5}}}},
      {"diagonal through corners", {{-5, -5}, {15, 15}}, {{{0, 0}, {10, 10}}}},
      {"one point inside", {{3, 3}}, {{{3, 3}}}},
      {"one point outside", {{-3, 3}}, {}},
      {"three crossings", {{-1, 1}, {11, 1}, {11, 3}, {-1, 3}, {-1, 5}, {11, 5}},
       {{{0, 1}, {10, 1}}, {{10, 3}, {0, 3}}, {{0, 5}, {10, 5}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipLine(c.line), c.want) << c.what;
}

TEST_F(GeoClip, ManyPiecesGrowTheCallersArrays) {
  Pts zig;
  // The 40 vertices alternate between X = -2 and X = 12 while Y rises by 0.2 to 7.8, so Y stays
  // within the rectangle and each of the 39 segments crosses it from side to side as a piece of
  // its own.
  for (int i = 0; i < 40; ++i) zig.push_back({i % 2 ? 12.0 : -2.0, 0.2 * i});
  TN_IArray L(1);
  TN_ADPArray P(1);
  const int32_t n = N_ClipDLineByRect(kR, zig.data(), int32_t(zig.size()), L, P);
  EXPECT_EQ(n, 39);
  EXPECT_GE(L.Length(), 39);
  EXPECT_EQ(P.Length(), L.Length());
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(L[i], 2);
    // A segment spans 14 units in X and enters after 2 of them, so it has risen by 0.2 * 2 / 14.
    // Even segments enter at X = 0 and odd ones at X = 10. The tolerance is needed because 0.2 is
    // not exact in binary.
    EXPECT_NEAR(P[i][0].Y, 0.2 * i + 0.2 * 2 / 14, 1e-12) << i;  // the entry comes first
    EXPECT_EQ(P[i][0].X, i % 2 ? 10 : 0);
  }
}

// Descending sets the direction in which the border is followed from an exit to the next entry.
// The reversed corner square exits at (5, 0), position 5, and entered at (0, 5), position 35. With
// 1 the walk goes down through (0, 0); with 0 it goes up through the corners at 10, 20 and 30,
// which yields the complement.
TEST_F(GeoClip, Rings) {
  struct Case { const char* what; Pts ring; int32_t desc; Parts want; };
  // In the U case the exit at (4, 10) has position 26, and the next entry going up is (2, 10) at
  // 28, so the first arm closes without taking in the second. The finger and the notch both leave
  // and enter at one border point: the finger closes there at once, while the notch walks round
  // all four corners.
  const Case cases[] = {
      {"corner square", {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}}, 0, {{{5, 0}, {5, 5}, {0, 5}, {0, 0}, {5, 0}}}},
      {"corner square, other sense",
       {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}, {-5, -5}},
       1,
       {{{0, 5}, {5, 5}, {5, 0}, {0, 0}, {0, 5}}}},
      {"the other sense with Descending 0: the complement",
       {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}, {-5, -5}},
       0,
       {{{0, 5}, {5, 5}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}}},
      {"U open at the top",
       {{2, -5}, {4, -5}, {4, 15}, {6, 15}, {6, -5}, {8, -5}, {8, 20}, {2, 20}, {2, -5}},
       0,
       {{{4, 0}, {4, 10}, {2, 10}, {2, 0}, {4, 0}}, {{6, 10}, {6, 0}, {8, 0}, {8, 10}, {6, 10}}}},
      {"starts inside", {{5, 5}, {15, 5}, {15, 8}, {5, 8}, {5, 5}}, 0, {{{5, 5}, {10, 5}, {10, 8}, {5, 8}, {5, 5}}}},
      {"inside", {{1, 1}, {9, 1}, {5, 9}, {1, 1}}, 0, {{{1, 1}, {9, 1}, {5, 9}, {1, 1}}}},
      {"encloses",
       {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}, {-5, -5}},
       0,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
      {"misses", {{20, 20}, {30, 20}, {30, 30}, {20, 20}}, 0, {}},
      {"envelope holds the rectangle, ring misses",
       {{-5, -5}, {15, -5}, {15, -2}, {-2, -2}, {-2, 15}, {-5, 15}, {-5, -5}},
       0,
       {}},
      {"band", {{-5, 2}, {15, 2}, {15, 4}, {-5, 4}, {-5, 2}}, 0, {{{0, 2}, {10, 2}, {10, 4}, {0, 4}, {0, 2}}}},
      {"diagonal edge", {{-5, -5}, {15, 15}, {15, -5}, {-5, -5}}, 1, {{{0, 0}, {10, 10}, {10, 0}, {0, 0}}}},
      {"touches the border from outside", {{-5, 0}, {0, 5}, {-5, 10}, {-5, 0}}, 0, {}},
      {"touches a corner from outside", {{-5, 0}, {0, 0}, {0, -5}, {-5, 0}}, 0, {}},
      {"encloses and touches from outside",
       {{-5, -5}, {15, -5}, {15, 15}, {5, 15}, {5, 10}, {4, 15}, {-5, 15}, {-5, -5}},
       0,
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
      {"a finger in through one border point",
       {{-5, -10}, {15, -10}, {15, -5}, {5, 0}, {8, 5}, {2, 5}, {5, 0}, {-5, -5}, {-5, -10}},
       0,
       {{{5, 0}, {5, 0}, {8, 5}, {2, 5}, {5, 0}, {5, 0}}}},
      {"a notch in through one border point",
       {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}, {-5, 8}, {0, 5}, {5, 7}, {5, 3}, {0, 5}, {-5, 2}, {-5, -5}},
       0,
       {{{0, 5}, {0, 5}, {5, 7}, {5, 3}, {0, 5}, {0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}}},
  };
  // Unlike a line, a ring that merely touches the border from outside yields no piece.
  for (const Case& c : cases) EXPECT_EQ(ClipRing(c.ring, c.desc), c.want) << c.what;
}

TEST_F(GeoClip, RingsStayClosedAndInsideOnAWiderRect) {
  // Fractional bounds make the crossings round differently in single and double, hence the false
  // passed for Exact below. The star is clipped in both directions to exercise different border
  // walks.
  const TFRect r{-3.5f, 1.25f, 7.75f, 9.5f};
  const Pts star{{0, -6}, {2, 0}, {9, 1}, {3, 4}, {6, 12}, {0, 6}, {-7, 10}, {-2, 3}, {-8, 0}, {-1, 0}, {0, -6}};
  for (int32_t desc : {0, 1}) {
    for (const Pts& ring : ClipRing(star, desc, r, false)) {
      // The smallest closed ring is a triangle with its first point repeated, which makes four
      // points.
      ASSERT_GE(ring.size(), 4u);
      EXPECT_EQ(ring.front(), ring.back());
      // No tolerance is allowed: a computed crossing that rounds to just beyond a side would get a
      // nonzero outcode and fail.
      for (const TDPoint& p : ring) EXPECT_EQ(N_DPointOutCode(p, r), 0) << p.X << "," << p.Y;
    }
  }
}

TEST_F(GeoClip, WarmClippersAllocateNothing) {
  const Pts ring{{2, -5}, {4, -5}, {4, 15}, {6, 15}, {6, -5}, {8, -5}, {8, 20}, {2, 20}, {2, -5}};
  const Pts line{{-1, 1}, {11, 1}, {11, 3}, {-1, 3}, {-1, 5}, {11, 5}};
  const auto fring = ToF(ring), fline = ToF(line);
  TN_IArray L(1);
  TN_ADPArray D(1);
  TN_AFPArray F(1);
  // One round runs all four clippers over the same caller arrays, with L shared by them all, so
  // these arrays too must reach their final size in the first round.
  auto Round = [&] {
    N_ClipDRingByRect(kR, 1, ring.data(), int32_t(ring.size()), L, D);
    N_ClipFRingByRect(kR, 1, fring.data(), int32_t(fring.size()), L, F);
    N_ClipDLineByRect(kR, line.data(), int32_t(line.size()), L, D);
    N_ClipFLineByRect(kR, fline.data(), int32_t(fline.size()), L, F);
  };
  // This round does the growing, so the heap snapshot has to come after it. Later rounds must
  // leave the live block and byte counts as they were.
  Round();
  const p3::HeapStats before = p3::HeapGetStats();
  for (int i = 0; i < 5; ++i) Round();
  EXPECT_EQ(p3::HeapGetStats().liveBlocks, before.liveBlocks);
  EXPECT_EQ(p3::HeapGetStats().liveBytes, before.liveBytes);
}

TEST_F(GeoClip, StartUpMakesTheWorkArrays) {
  EXPECT_EQ(N_ClipPieceLengths.Length() >= 3, true);
  EXPECT_GE(N_ClipFPieces.Length(), 3);
  EXPECT_GE(N_ClipDPieces.Length(), 3);
  // Two slots suffice here, as one clipped segment has at most two ends.
  EXPECT_EQ(N_ClipFSegmBuf.Length(), 2);
  EXPECT_EQ(N_ClipDSegmBuf.Length(), 2);
}

// Vertices with a NaN or infinite coordinate are left out: a line or ring
// clips as the same line or ring without them (a ring closed again over
// its finite vertices), in both precisions.
TEST_F(GeoClip, NonFiniteVerticesAreLeftOut) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const Pts line{{-5, 5}, {5, 5}, {15, 8}, {5, 8}, {5, 12}};
  const Pts ring{{-5, 2}, {15, 2}, {15, 4}, {5, 6}, {-5, 4}, {-5, 2}};
  // Builds the reference by dropping the bad vertices. If the closing vertex was among them, the
  // first remaining one is repeated at the end to close the ring again.
  auto Finite = [](Pts p, bool closeIt) {
    Pts k;
    for (const TDPoint& q : p)
      if (std::isfinite(q.X) && std::isfinite(q.Y)) k.push_back(q);
    if (closeIt && !k.empty() && k.front() != k.back()) k.push_back(k.front());
    return k;
  };
  for (double v : {nan, inf, -inf}) {
    for (int coord = 0; coord < 2; ++coord) {
      // Just one coordinate is bad and the other is an ordinary 5, so a single bad coordinate has
      // to be enough to drop the vertex.
      const TDPoint bad = coord ? TDPoint{5, v} : TDPoint{v, 5};
      for (size_t at : {size_t(0), size_t(2), size_t(5)}) {
        const std::string what = std::to_string(v) + (coord ? " Y" : " X") + " at " + std::to_string(at);
        Pts l = line;
        l.insert(l.begin() + std::ptrdiff_t(at), bad);
        EXPECT_EQ(ClipLine(l), ClipLine(line)) << what;
        Pts r = ring;
        // Replacing both ends loses the vertex (-5, 2) and changes the shape. That is why the
        // result is compared with Finite(r) and not with the original ring.
        if (at == 0) {
          r.front() = bad;  // the ring closes on the bad vertex
          r.back() = bad;
        } else {
          r.insert(r.begin() + std::ptrdiff_t(at), bad);
        }
        for (int32_t desc : {0, 1}) EXPECT_EQ(ClipRing(r, desc), ClipRing(Finite(r, true), desc)) << what;
      }
      // Nothing finite, or too little for a ring.
      EXPECT_TRUE(ClipLine({bad, bad}).empty());
      // Two finite vertices are left, and these cannot enclose an area.
      EXPECT_TRUE(ClipRing({bad, {5, 5}, {6, 6}, bad}, 0).empty());
    }
  }
  // A band between the infinities has no finite vertex left: no ring, and
  // never a ring that crosses itself.
  EXPECT_TRUE(ClipRing({{-inf, 2}, {inf, 2}, {inf, 4}, {-inf, 4}, {-inf, 2}}, 0).empty());
  EXPECT_TRUE(ClipRing({{-inf, 2}, {inf, 2}, {inf, 4}, {-inf, 4}, {-inf, 2}}, 1).empty());
  // A NaN vertex is never an output point.
  const Parts out = ClipRing({{2, 2}, {nan, nan}, {8, 2}, {8, 8}, {2, 8}, {2, 2}}, 0);
  // Without the NaN vertex the input is the square from 2 to 8, wholly inside, so exactly one
  // piece is due.
  ASSERT_EQ(out.size(), 1u);
  for (const TDPoint& p : out[0]) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
}

}  // namespace
