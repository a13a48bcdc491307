// Point-array edits, cumulative distances, chord deviation and the
// generalisers, with their assertions and the refusal of a tolerance that
// would not grow; the thinning by deviation against a vertex-by-vertex scan
// of every chord on random lines (the same points kept), and every removed
// vertex within the tolerance of the thinned line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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

// The thinning by deviation as defined: from each anchor, every end is
// checked by scanning its whole chord.
int32_t ScanThinning(const TN_DPArray& Src, TN_DPArray& Res, double T) {
  const int32_t N = Src.Length();
  if (N == 2 || (N == 4 && Src[0] == Src[3])) {
    Res = Src.Copy();
    return -1;
  }
  TN_DArray D;
  N_CalcDPArrayCumDists(Src, D);
  Pts kept{Src[0]};
  int32_t a = 0;
  for (bool done = false; !done;) {
    int32_t e = a + 2;
    for (;;) {
      if (N_MaxChordDeviation(Src, D, a, e) > T) break;
      if (e == N - 1) {
        done = true;
        break;
      }
      ++e;
    }
    if (done) break;
    a = e - 1;
    kept.push_back(Src[a]);
    done = a == N - 2;
  }
  kept.push_back(Src[N - 1]);
  Res = Arr(kept);
  return N - int32_t(kept.size());
}

// Random lines of several kinds: near-straight with noise well below T,
// wiggly, a random walk, a smooth curve, with repeated points, far from
// the origin; the tolerance sometimes exactly one of the line's deviations.
struct ThinningLine {
  TN_DPArray line;
  double t;
  std::string kind;
};
ThinningLine MakeThinningLine(std::mt19937& Rng, int Kind, int N) {
  std::uniform_real_distribution<double> U(0, 1);
  Pts p;
  double t = 1;
  std::string kind;
  const double ox = Kind >= 5 ? 3.5e6 : 0, oy = Kind >= 5 ? -7.25e6 : 0;
  double x = 0, y = 0, h = 0;
  for (int i = 0; i < N; ++i) {
    switch (Kind % 5) {
      case 0:  // near-straight
        kind = "near-straight";
        p.push_back({ox + i * 0.7, oy + 0.3 * i + 0.05 * (U(Rng) - 0.5)});
        t = 0.2;
        break;
      case 1:  // wiggly
        kind = "wiggly";
        p.push_back({ox + i, oy + 5 * std::sin(i * 0.4) + U(Rng)});
        t = 0.8;
        break;
      case 2:  // random walk
        kind = "random walk";
        h += (U(Rng) - 0.5) * 1.2;
        x += std::cos(h), y += std::sin(h);
        p.push_back({ox + x, oy + y});
        t = 0.5 + 2 * U(Rng);
        break;
      case 3:  // smooth curve, long runs that end by curvature
        kind = "curve";
        p.push_back({ox + 100 * std::cos(i * 0.01), oy + 100 * std::sin(i * 0.01)});
        t = 0.05 + 0.5 * U(Rng);
        break;
      default:  // grid steps with repeated points (never three equal in a row)
        kind = "grid with repeats";
        if (i > 0 && Rng() % 4 == 0 && !(p.size() >= 2 && p[p.size() - 1] == p[p.size() - 2])) {
          p.push_back(p.back());
        } else {
          x += double(1 + Rng() % 2), y += double(int(Rng() % 3) - 1);
          p.push_back({ox + x, oy + y});
        }
        t = 0.5 * double(Rng() % 4);
        break;
    }
  }
  ThinningLine r{Arr(p), t, kind + (Kind >= 5 ? " far from the origin" : "")};
  // A tolerance equal to a deviation the scan meets: ties decide exactly.
  if (Rng() % 3 == 0 && N > 10) {
    TN_DArray D;
    N_CalcDPArrayCumDists(r.line, D);
    const int32_t a = int32_t(Rng() % uint32_t(N - 3));
    const int32_t e = std::min(N - 1, a + 2 + int32_t(Rng() % 40));
    if (D[e] > D[a]) r.t = N_MaxChordDeviation(r.line, D, a, e);
    r.kind += ", tolerance a deviation";
  }
  return r;
}

TEST(GeoLineEdits, ThinningByDeviationKeepsWhatTheScanKeeps) {
  std::mt19937 rng(113);
  int compared = 0, removedSome = 0;
  for (int n = 0; n < 600; ++n) {
    const int kind = n % 10;
    const int size = 3 + int(rng() % (n % 7 == 0 ? 3000 : 200));
    const ThinningLine r = MakeThinningLine(rng, kind, size);
    TN_DPArray want, got;
    const int32_t a = ScanThinning(r.line, want, r.t);
    const int32_t b = N_ThinLineByDeviation(r.line, got, r.t);
    ASSERT_EQ(b, a) << r.kind << " case " << n << " size " << size << " t " << r.t;
    ASSERT_EQ(Vec(got), Vec(want)) << r.kind << " case " << n;
    ++compared;
    removedSome += a > 0;
  }
  EXPECT_EQ(compared, 600);
  EXPECT_GT(removedSome, 400);
}

// No removed vertex lies farther than T from the thinned line: each lies
// within T of its place on the chord between the kept vertices around it,
// so within T of that chord.
TEST(GeoLineEdits, RemovedVerticesStayWithinTheTolerance) {
  std::mt19937 rng(1130);
  int checked = 0;
  for (int n = 0; n < 300; ++n) {
    const ThinningLine r = MakeThinningLine(rng, n % 10, 3 + int(rng() % 500));
    TN_DPArray res;
    if (N_ThinLineByDeviation(r.line, res, r.t) <= 0) continue;
    // The kept points are a subsequence of the line; walk both.
    int32_t k = 0;
    for (int32_t i = 0; i < r.line.Length(); ++i) {
      if (k < res.Length() && r.line[i] == res[k]) {
        ++k;
        continue;
      }
      ASSERT_GT(k, 0);
      const TDPoint P = r.line[i];
      if (P == res[k - 1]) continue;  // a repeated point, matched to the kept one before it
      ASSERT_LT(k, res.Length());
      const TDPoint A = res[k - 1], B = res[k];
      const double len = std::hypot(B.X - A.X, B.Y - A.Y);
      const double cross = std::abs((B.X - A.X) * (P.Y - A.Y) - (B.Y - A.Y) * (P.X - A.X));
      const double off = len > 0 ? cross / len : std::hypot(P.X - A.X, P.Y - A.Y);
      EXPECT_LE(off, r.t * (1 + 1e-9) + 1e-9) << r.kind << " case " << n << " vertex " << i;
      ++checked;
    }
    EXPECT_EQ(k, res.Length()) << "kept points are not the line's";
  }
  EXPECT_GT(checked, 10000);
}

// The repeated generalisation over the same random lines gives the points
// that repeated scans give.
TEST(GeoLineEdits, GeneralizeMatchesRepeatedScans) {
  std::mt19937 rng(1131);
  for (int n = 0; n < 60; ++n) {
    const ThinningLine r = MakeThinningLine(rng, n % 10, 3 + int(rng() % 400));
    const double t0 = std::max(r.t, 0.05) / 4, tmax = std::max(r.t, 0.05) * 4;
    TN_DPArray got;
    const int32_t passes = N_GeneralizeLine(r.line, got, 0, t0, tmax, 1.5);
    // The same steps with the scan.
    TN_DPArray cur;
    int32_t want = 0;
    if (N_ThinLineByDist(r.line, cur, t0 * 0.01) != -1) {
      for (double t = t0; t < tmax;) {
        TN_DPArray next;
        const int32_t removed = ScanThinning(cur, next, t);
        ++want;
        if (removed == -1) {
          cur = next;
          break;
        }
        if (removed > 0)
          cur = next;
        else
          t *= 1.5;
      }
    }
    EXPECT_EQ(passes, want) << r.kind << " case " << n;
    EXPECT_EQ(Vec(got), Vec(cur)) << r.kind << " case " << n;
  }
}

}  // namespace
