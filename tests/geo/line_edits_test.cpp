// Point-array edits, cumulative distances, chord deviation and the
// generalisers, with their assertions and the refusal of a tolerance that
// would not grow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geo/line_edits.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

using Pts = std::vector<TDPoint>;

TN_DPArray Arr(const Pts& P) {
  TN_DPArray A(int64_t(P.size()));
  for (size_t i = 0; i < P.size(); ++i) A[int64_t(i)] = P[i];
  return A;
}
Pts Vec(const TN_DPArray& A) { return Pts(A.begin(), A.end()); }

template <class F>
std::string AssertionOf(F f) {
  try {
    f();
  } catch (const p3::EAssertionFailed& e) {
    return e.what();
  }
  return "";
}

TEST(GeoLineEdits, Append) {
  struct Case { Pts a, b; bool rev; Pts want; };
  const Case cases[] = {
      {{{1, 1}, {5, 5}}, {{5, 5}, {6, 6}}, false, {{1, 1}, {5, 5}, {6, 6}}},
      {{{1, 1}, {5, 5}}, {{6, 6}, {5, 5}}, true, {{1, 1}, {5, 5}, {6, 6}}},
      {{{1, 1}, {5, 5}}, {{7, 7}, {8, 8}}, false, {{1, 1}, {5, 5}, {7, 7}, {8, 8}}},
      {{{1, 1}, {5, 5}}, {{7, 7}, {8, 8}}, true, {{1, 1}, {5, 5}, {8, 8}, {7, 7}}},
      {{}, {{5, 5}, {6, 6}}, false, {{5, 5}, {6, 6}}},  // nothing skipped into an empty line
      {{}, {{5, 5}, {6, 6}}, true, {{6, 6}, {5, 5}}},
  };
  for (const Case& c : cases) {
    TN_DPArray a = Arr(c.a);
    N_AppendDPoints(a, Arr(c.b), c.rev);
    EXPECT_EQ(Vec(a), c.want);
  }
  TN_FPArray fa{{1, 1}, {5, 5}}, fb{{6, 6}, {5, 5}};
  N_AppendFPoints(fa, fb, true);
  ASSERT_EQ(fa.Length(), 3);
  EXPECT_EQ(fa[2], (TFPoint{6, 6}));
}

TEST(GeoLineEdits, InsertAndDelete) {
  const Pts line{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  TN_DPArray a = Arr(line);
  N_InsertDPoints(a, -1, Arr({{9, 9}}), 0, 1);  // AInd -1 appends
  EXPECT_EQ(Vec(a).back(), (TDPoint{9, 9}));
  a = Arr(line);
  N_InsertDPoints(a, 1, Arr({{7, 7}, {8, 8}, {9, 9}}), 1, -1);  // ANum -1: to the end of B
  EXPECT_EQ(Vec(a), (Pts{{0, 0}, {8, 8}, {9, 9}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  a = Arr(line);
  N_InsertDPoints(a, 1, TN_DPArray(), 0, 2);  // opened places keep the old points
  EXPECT_EQ(Vec(a), (Pts{{0, 0}, {1, 1}, {2, 2}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  a = Arr(line);
  N_InsertDPoints(a, 1, TN_DPArray(), 0, -1);
  EXPECT_EQ(Vec(a), line);

  a = Arr(line);
  N_DeleteDPoints(a, 3, 10);
  EXPECT_EQ(Vec(a), (Pts{{0, 0}, {1, 1}, {2, 2}}));
  a = Arr(line);
  N_DeleteDPoints(a, 1, 2);
  EXPECT_EQ(Vec(a), (Pts{{0, 0}, {3, 3}, {4, 4}}));
  EXPECT_EQ(AssertionOf([&] { N_DeleteDPoints(a, 3, 1); }).find("Bad ABegInd!") != std::string::npos, true);
  EXPECT_EQ(a.Length(), 3);
  TN_DPArray empty;
  N_DeleteDPoints(empty, 5, 1);  // an empty line is left alone
  EXPECT_EQ(empty.Length(), 0);
}

TEST(GeoLineEdits, ReplaceAndReverse) {
  TN_DPArray a = Arr({{1, 1}, {2, 2}, {1, 1}, {1, 2}});
  N_ReplaceSameDPoints({1, 1}, {5, 5}, a.data(), a.Length());
  EXPECT_EQ(Vec(a), (Pts{{5, 5}, {2, 2}, {5, 5}, {1, 2}}));
  N_ReverseDPArray(a);
  EXPECT_EQ(Vec(a), (Pts{{1, 2}, {5, 5}, {2, 2}, {5, 5}}));
  TN_DArray d{1, 2, 3};
  N_ReverseDArray(d);
  EXPECT_EQ(std::vector<double>(d.begin(), d.end()), (std::vector<double>{3, 2, 1}));
  TN_DArray e;
  N_ReverseDArray(e);
  EXPECT_EQ(e.Length(), 0);
}

TEST(GeoLineEdits, DistancesAndDeviation) {
  const TN_DPArray line = Arr({{0, 0}, {3, 4}, {3, 10}});
  TN_DArray D;
  N_CalcDPArrayCumDists(line, D);
  EXPECT_GE(D.Length(), 3);
  EXPECT_EQ(D[0], 0);
  EXPECT_EQ(D[1], 5);
  EXPECT_EQ(D[2], 11);
  TN_DArray L(10);  // longer than needed: kept
  EXPECT_EQ(N_CalcDPointsSegmLengths(line.data(), 3, L), 11);
  EXPECT_EQ(L.Length(), 10);
  EXPECT_EQ(L[1], 6);
  TN_DArray one;
  N_CalcDPointsCumDists(line.data(), 1, one);
  EXPECT_EQ(one[0], 0);

  // On the chord but out of step with the walked length still deviates.
  const TN_DPArray onChord = Arr({{0, 0}, {9, 0}, {10, 0}});
  N_CalcDPArrayCumDists(onChord, D);
  EXPECT_EQ(N_MaxChordDeviation(onChord, D, 0, 2), 0);
  const TN_DPArray detour = Arr({{0, 0}, {0, 3}, {4, 0}});  // walked 3 of 8
  N_CalcDPArrayCumDists(detour, D);
  EXPECT_DOUBLE_EQ(N_MaxChordDeviation(detour, D, 0, 2), std::hypot(1.5, 3.0));
  EXPECT_EQ(N_MaxChordDeviation(detour, D, 0, 1), 0);
  EXPECT_NE(AssertionOf([&] { N_MaxChordDeviation(detour, D, 1, 1); }).find("Vertex coordinates are the same!"),
            std::string::npos);
  EXPECT_NE(AssertionOf([&] { N_MaxChordDeviation(detour, D, 0, 3); }).find("Bad Line Indexes!"), std::string::npos);
  EXPECT_NE(AssertionOf([&] { N_MaxChordDeviation(detour, D, 2, 1); }).find("Bad Line Indexes!"), std::string::npos);
}

TEST(GeoLineEdits, Thinning) {
  struct Case { const char* what; Pts src; bool byDist; double t; Pts want; int32_t answer; };
  const Case cases[] = {
      {"two points", {{0, 0}, {1, 1}}, true, 5, {{0, 0}, {1, 1}}, -1},
      {"by distance", {{0, 0}, {0.5, 0}, {3, 0}, {3.2, 0}, {6, 0}}, true, 1, {{0, 0}, {3, 0}, {6, 0}}, 2},
      {"distance is strict", {{0, 0}, {1, 0}, {2, 0}}, true, 1, {{0, 0}, {2, 0}}, 1},
      {"closed triangle by deviation", {{0, 0}, {1, 0}, {0, 1}, {0, 0}}, false, 100, {{0, 0}, {1, 0}, {0, 1}, {0, 0}}, -1},
      {"middle kept above T", {{0, 0}, {5, 1}, {10, 0}}, false, 0.5, {{0, 0}, {5, 1}, {10, 0}}, 0},
      {"middle dropped within T", {{0, 0}, {5, 1}, {10, 0}}, false, 2, {{0, 0}, {10, 0}}, 1},
      {"a corner is kept", {{0, 0}, {1, 0.01}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3.01, 3}}, false, 0.1,
       {{0, 0}, {3, 0}, {3.01, 3}}, 4},
  };
  for (const Case& c : cases) {
    TN_DPArray res = Arr({{99, 99}});
    const int32_t n = c.byDist ? N_ThinLineByDist(Arr(c.src), res, c.t) : N_ThinLineByDeviation(Arr(c.src), res, c.t);
    EXPECT_EQ(n, c.answer) << c.what;
    EXPECT_EQ(Vec(res), c.want) << c.what;
  }
}

TEST(GeoLineEdits, Generalize) {
  const TN_DPArray wavy = Arr({{0, 0}, {1, 0.3}, {2, 0}, {3, 0.3}, {4, 0}, {5, 3}, {6, 0}, {7, 0.001}, {8, 0}});
  TN_DPArray res;
  EXPECT_EQ(N_GeneralizeLine(wavy, res, 0, 1, 1, 1.5), 0);  // T0 not below TMax: only the distance pass
  EXPECT_EQ(res.Length(), 9);
  const int32_t passes = N_GeneralizeLine(wavy, res, 0, 0.1, 1, 1.5);
  EXPECT_GT(passes, 1);
  EXPECT_EQ(Vec(res).front(), (TDPoint{0, 0}));
  EXPECT_EQ(Vec(res).back(), (TDPoint{8, 0}));
  EXPECT_LT(res.Length(), 9);
  // Refused before anything is written.
  TN_DPArray untouched = Arr({{42, 42}});
  EXPECT_THROW(N_GeneralizeLine(wavy, untouched, 0, 0.1, 1, 1.0), p3::EInvalidOperation);
  EXPECT_THROW(N_GeneralizeLine(wavy, untouched, 0, 0, 1, 1.5), p3::EInvalidOperation);
  EXPECT_THROW(N_GeneralizeLine(wavy, untouched, 0, -1, 1, 2), p3::EInvalidOperation);
  EXPECT_EQ(Vec(untouched), (Pts{{42, 42}}));
  EXPECT_EQ(N_GeneralizeLine(wavy, res, 0, 0, 0, 1.5), 0);  // T0 = 0 = TMax ends at once
}

}  // namespace
