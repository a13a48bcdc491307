// Value matrices: sizes and "Bad dim!", level adjustment, the crossing tests
// with their rising flag on every border side, the border crossing list,
// resampling, node texts, and the fills of the double matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geo/value_matrices.h"
#include "platform/exceptions.h"

namespace {

// The tests build small matrices, run one operation and compare the nodes with values worked out
// by hand. Nodes lie row after row, so column i of row j is element j * NX + i. The crossing tests
// also depend on state in the matrix: VMLevel and VMSide are set before a call and VMRising is
// read after it. Failed assertions are turned into their text so that a test can look for the
// message; an exception of another type passes through.
std::string VMAssertionText(const std::function<void()>& f) {
  try {
    f();
  } catch (const p3::EAssertionFailed& e) {
    return e.Message();
  }
  return "no assertion";
}

// Needs at least one row, and rows of equal length: the first one alone gives the column count.
TN_FVMatr VMFromRows(const std::vector<std::vector<double>>& rows) {
  std::vector<double> v;
  for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
  return TN_FVMatr(v.data(), int32_t(rows[0].size()), int32_t(rows.size()));
}

TEST(GeoValueMatrix, BadDimsFailAndSameSizeKeepsValues) {
  struct Dims { int32_t nx, ny; };
  // Each pair has a side below 2. The matrices are new for each pair, so the zero size checked
  // afterwards shows that a refused call left the matrix as it was.
  for (Dims d : {Dims{1, 5}, Dims{5, 1}, Dims{0, 3}, Dims{-3, 4}, Dims{2, -2}}) {
    TN_FVMatr f;
    TN_DVMatr dv;
    EXPECT_NE(VMAssertionText([&] { f.SetDims(d.nx, d.ny); }).find("Bad dim!"), std::string::npos) << d.nx << "x" << d.ny;
    EXPECT_NE(VMAssertionText([&] { dv.SetDims(d.nx, d.ny); }).find("Bad dim!"), std::string::npos) << d.nx << "x" << d.ny;
    EXPECT_EQ(f.VMNX, 0);
    EXPECT_EQ(f.VMNumNodes, 0);
  }
  // 0 x 0 is the size of an empty matrix: unchanged, so no failure; from
  // another size it fails.
  TN_FVMatr e;
  e.SetDims(0, 0);
  EXPECT_EQ(e.VMNumNodes, 0);
  TN_FVMatr m = VMFromRows({{1, 2, 3}, {4, 5, 6}});
  EXPECT_NE(VMAssertionText([&] { m.SetDims(0, 0); }).find("Bad dim!"), std::string::npos);
  EXPECT_EQ(m.VMNumNodes, 6);
  m.SetDims(3, 2);
  EXPECT_EQ(m.VMElems[4], 5.0f);
  // Six nodes again but another shape: the values are cleared, so it is the two sides that must
  // match, not the node count.
  m.SetDims(2, 3);
  ASSERT_EQ(m.VMElems.Length(), 6);
  for (float v : m.VMElems) EXPECT_EQ(v, 0.0f);
  // Values are kept as singles.
  const double d[4] = {0.1, 1e40, -2.5, 3};
  // 1e40 is beyond the range of a single and becomes infinity.
  TN_FVMatr s(d, 2, 2);
  EXPECT_EQ(s.VMElems[0], 0.1f);
  EXPECT_TRUE(std::isinf(s.VMElems[1]));
}

TEST(GeoValueMatrix, AdjustLevelMovesOffEveryNodeValue) {
  TN_FVMatr m = VMFromRows({{0, 0.5f, 3}, {-2, 7, 0.5f}});
  EXPECT_EQ(m.AdjustLevel(0), 1E-30);
  EXPECT_EQ(m.AdjustLevel(1), 1.0);  // no node holds it: unchanged
  // A level equal to a node value goes up by its magnitude times eps, plus 1E-30. So -2 also moves
  // up, and at 0, where the product vanishes, the 1E-30 alone moves it.
  const double eps = 1.1920928955E-7;
  EXPECT_EQ(m.AdjustLevel(0.5), 0.5 + 0.5 * eps + 1E-30);
  EXPECT_EQ(m.AdjustLevel(-2), -2 + 2 * eps + 1E-30);
  EXPECT_EQ(m.AdjustLevel(7), 7 + 7 * eps + 1E-30);
  EXPECT_EQ(m.AdjustLevel(3), 3 + 3 * eps + 1E-30);  // the last node
  // Single-valued nodes are compared promoted: a double level near but not
  // at 0.1f stays.
  TN_FVMatr t = VMFromRows({{0.1, 0}, {0, 0}});
  EXPECT_EQ(t.AdjustLevel(0.1), 0.1);
  EXPECT_EQ(t.AdjustLevel(double(0.1f)), double(0.1f) + double(0.1f) * eps + 1E-30);
}

TEST(GeoValueMatrix, CrossingTestsSetRisingAlongTheWalk) {
  // Node 0 = 0, node 1 = 2, node 2 (above node 0) = 4, node 3 = -1.
  TN_FVMatr m = VMFromRows({{0, 2}, {4, -1}});
  // The side gives the walk's direction: 0 to the right, 1 up, 2 to the left, 3 down. The edge 0
  // -> 2 at level 1 therefore rises on side 0 and falls on side 2. A level equal to an end value,
  // such as 2 or 0 here, is no crossing.
  struct Case { bool hor; int32_t node; double level; int32_t side; bool crosses; uint8_t rising; };
  const Case cases[] = {
      {true, 0, 1, 0, true, 1},    {true, 0, 1, 2, true, 0},   {true, 2, 1, 0, true, 0},
      {true, 2, 1, 2, true, 1},    {false, 0, 3, 1, true, 1},  {false, 0, 3, 3, true, 0},
      {false, 1, 1, 1, true, 0},   {false, 1, 1, 3, true, 1},  {true, 0, 2, 0, false, 0},
      {true, 0, 0, 0, false, 0},   {true, 0, 5, 0, false, 0},  {false, 0, -0.5, 1, false, 0},
  };
  for (const Case& c : cases) {
    m.VMLevel = c.level;
    m.VMSide = c.side;
    // 7 is neither flag value, so it shows whether a call that finds no crossing left the field
    // alone.
    m.VMRising = 7;
    const bool got = c.hor ? m.CrossesHorEdge(c.node) : m.CrossesVertEdge(c.node);
    EXPECT_EQ(got, c.crosses) << c.hor << " " << c.node << " " << c.level << " " << c.side;
    if (c.crosses) EXPECT_EQ(m.VMRising, c.rising) << c.hor << " " << c.node << " " << c.side;
    else EXPECT_EQ(m.VMRising, 7);
  }
  // Points are in node steps: from 4 down to -1, level 1.5 lies 2.5 / 5 = 0.5 along the edge.
  EXPECT_EQ(m.HorCrossPoint(2, 1.5), (TDPoint{0.5, 1}));
  EXPECT_EQ(m.VertCrossPoint(1, 0.5), (TDPoint{1, 0.5}));
}

TEST(GeoValueMatrix, BorderCrossingsInWalkOrder) {
  // 3 x 3: a peak of 4 in the top-right corner, 0 elsewhere but a 2 at the
  // middle of the left column.
  TN_FVMatr m = VMFromRows({{0, 0, 0}, {2, 0, 0}, {0, 0, 4}});
  TN_VMSidesList l;
  m.CollectBorderCrossings(l, 1, 3);
  // An edge is named by its lower-numbered node, whichever way it is walked. Where both levels
  // cross one edge, the first level's record comes first, even on the falling edge 7 where the
  // walk meets level 3 before level 1.
  struct Rec { int32_t node, side; uint8_t rising, level1; };
  const std::vector<Rec> want = {
      {5, 1, 1, 1}, {5, 1, 1, 0},  // right column going up: 0 -> 4
      {7, 2, 0, 1}, {7, 2, 0, 0},  // last row right to left: 4 -> 0 falls along the walk
      {3, 3, 1, 1},                // left column down: 0 (node 6) -> 2 (node 3)
      {0, 3, 0, 1},                // 2 (node 3) -> 0 (node 0)
  };
  ASSERT_EQ(l.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(l[k].VMSNode, want[k].node) << k;
    EXPECT_EQ(l[k].VMSSide, want[k].side) << k;
    EXPECT_EQ(l[k].VMSRising, want[k].rising) << k;
    EXPECT_EQ(l[k].VMSIsLevel1, want[k].level1) << k;
  }
  m.CollectBorderCrossings(l, 1, 1);  // one level: each crossing once
  EXPECT_EQ(l.size(), 4u);
  // The list still holds four records here, so an empty result shows that each call starts it
  // afresh.
  m.CollectBorderCrossings(l, 9, 10);
  EXPECT_TRUE(l.empty());
}

TEST(GeoValueMatrix, ResampleThreeByThreeIntoFiveByFive) {
  TN_FVMatr src = VMFromRows({{1.1, 2, -3}, {4, 5.5, 6}, {0.3, 8, 9}});
  for (uint8_t mode : {uint8_t(1), uint8_t(3)}) {
    TN_FVMatr dst;
    dst.SetDims(5, 5);
    dst.Resample(src, mode);
    // Four steps over two make every second target node fall on a source node; both modes must
    // keep those values.
    for (int32_t j = 0; j < 5; j += 2)
      for (int32_t i = 0; i < 5; i += 2)
        EXPECT_NEAR(dst.VMElems[j * 5 + i], src.VMElems[(j / 2) * 3 + i / 2], 1e-6) << int(mode) << " " << i << "," << j;
    if (mode != 1) continue;
    for (int32_t j = 0; j < 5; ++j)
      for (int32_t i = 0; i < 5; ++i) {
        // Mean of the source nodes around the position.
        double sum = 0;
        int32_t n = 0;
        // For an even index both halves are the same node, which is then counted twice without
        // changing the mean. At i = 1, j = 0 the sum is 2 * (1.1 + 2), and 6.2 / 4 = 1.55.
        for (int32_t sj : {j / 2, (j + 1) / 2})
          for (int32_t si : {i / 2, (i + 1) / 2}) {
            sum += src.VMElems[sj * 3 + si];
            ++n;
          }
        EXPECT_NEAR(dst.VMElems[j * 5 + i], sum / n, 1e-5) << i << "," << j;
      }
  }
  // Shrinking to 2 x 2 takes the corners.
  TN_FVMatr small;
  small.SetDims(2, 2);
  small.Resample(src, 3);
  EXPECT_NEAR(small.VMElems[3], 9, 1e-6);
  EXPECT_NEAR(small.VMElems[1], -3, 1e-6);
}

TEST(GeoValueMatrix, NodesToStringsFollowsTheStride) {
  // The guard makes the slot larger than its string, so a wrong stride or a write past the string
  // would show.
  struct Slot {
    p3::HString s;
    int32_t guard = 77;
  };
  TN_FVMatr m = VMFromRows({{1.234, 2}, {3, -4.567}, {0, 10}});
  std::vector<Slot> slots(6);
  m.NodesToStrings(0, "%d:%d", int32_t(sizeof(Slot)), &slots[0].s);
  const char* idx[] = {"0:0", "1:0", "0:1", "1:1", "0:2", "1:2"};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(slots[size_t(k)].s.str(), idx[k]);
    EXPECT_EQ(slots[size_t(k)].guard, 77);
  }
  m.NodesToStrings(1, "%.2f", int32_t(sizeof(Slot)), &slots[0].s);
  const char* val[] = {"1.23", "2.00", "3.00", "-4.57", "0.00", "10.00"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(slots[size_t(k)].s.str(), val[k]);
  // Mode 2 writes nothing: the value text from the call before is still there.
  m.NodesToStrings(2, "%d:%d", int32_t(sizeof(Slot)), &slots[0].s);
  EXPECT_EQ(slots[3].s.str(), "-4.57");
}

TEST(GeoValueMatrix, DoubleMatrixFills) {
  TN_DVMatr m(4, 3);
  EXPECT_EQ(m.VMNumNodes, 12);
  for (double v : m.VMElems) EXPECT_EQ(v, 0);
  // The row length 4 is fixed here, so this helper fits only until SetFromInts changes the size.
  auto at = [&](int32_t i, int32_t j) { return m.VMElems[j * 4 + i]; };

  // The arguments are the values at three corners. They give steps of 2 per column and -3 per row,
  // so the fourth corner is 1.
  m.FillPlane(1, 7, -5);
  EXPECT_DOUBLE_EQ(at(0, 0), 1);
  EXPECT_DOUBLE_EQ(at(3, 0), 7);
  EXPECT_DOUBLE_EQ(at(0, 2), -5);
  EXPECT_DOUBLE_EQ(at(3, 2), 7 - 5 - 1);
  EXPECT_DOUBLE_EQ(at(1, 1), 1 + 2 - 3);

  m.FillLinear(0.5, 2, -1);
  EXPECT_DOUBLE_EQ(at(3, 2), 0.5 + 6 - 2);
  EXPECT_DOUBLE_EQ(at(2, 1), 0.5 + 4 - 1);

  m.Clear();
  m.AddParaboloid({1.5, 1}, 3, 2, 0.5);
  // The fills with Add in their name accumulate: this flat 1 raises the constant from 3 to 4.
  m.AddParaboloid({1.5, 1}, 1, 0, 0);
  EXPECT_DOUBLE_EQ(at(1, 1), 4 + 2 * 0.25);
  EXPECT_DOUBLE_EQ(at(3, 0), 4 + 2 * 2.25 + 0.5);

  m.Clear();
  // The value is 2 + (10 - 2) * exp(-d), where d is the distance with X divided by 2 and Y by 0.5.
  // Node (3, 0) is one radius off in X and two in Y, so d = sqrt(1 + 4).
  m.AddExpPeak({1, 1}, 10, 2, 2, 0.5);
  EXPECT_DOUBLE_EQ(at(1, 1), 10);
  EXPECT_DOUBLE_EQ(at(3, 1), 2 + 8 * std::exp(-1.0));    // one radius along X
  EXPECT_DOUBLE_EQ(at(1, 0), 2 + 8 * std::exp(-2.0));    // two radii along Y
  EXPECT_DOUBLE_EQ(at(3, 0), 2 + 8 * std::exp(-std::sqrt(5.0)));

  // 2147483647 is exact in a double but not in a single, so a detour through singles would show.
  const int32_t ints[6] = {1, -2, 3, 2147483647, 5, 6};
  m.SetFromInts(ints, 3, 2);
  EXPECT_EQ(m.VMNX, 3);
  EXPECT_EQ(m.VMElems[3], 2147483647.0);
  const float fl[4] = {0.1f, 2, 3, 4};
  m.SetFromFloats(fl, 2, 2);
  EXPECT_EQ(m.VMElems[0], double(0.1f));
  const double db[4] = {0.1, 2, 3, 4};
  m.SetFromDoubles(db, 2, 2);
  EXPECT_EQ(m.VMElems[0], 0.1);
  // The count of four fits, but a single row is still refused.
  EXPECT_NE(VMAssertionText([&] { m.SetFromDoubles(db, 4, 1); }).find("Bad dim!"), std::string::npos);
}

}  // namespace
