// Line nodes and the topology tools on them: nodes of exactly equal ends,
// combining chains and rings, near-duplicate lines (the stop bound taken
// from the tolerance), the parity check of codes, layer smoothing, toggled
// and moved codes, the report lines against a golden, and the real
// countries map under every tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geo/hooks.h"
#include "geo/layer_codes.h"
#include "geo/line_nodes.h"
#include "geo/repeated_fragments.h"
#include "geo/status_texts.h"
#include "geom/point_arrays.h"
#include "geom/print_helpers.h"
#include "hooks_scope.h"
#include "lines_fixture.h"

namespace {

using LineNodes = MapLayerTest;

int32_t C0(int32_t code) { return N_PackCode(0, code); }
int32_t C1(int32_t code) { return N_PackCode(1, code); }

// One line of a test layer: its one part and its packed code words.
struct Line {
  Pts Points;
  std::vector<int32_t> Words;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  for (const TDPoint& p : l.Points) os << "(" << p.X << "," << p.Y << ")";
  os << " {";
  for (int32_t w : l.Words) os << N_CodeDim(w) << ":" << N_CodeValue(w) << " ";
  return os << "}";
}

void Fill(TN_ULines& l, int32_t lcType, const std::vector<Line>& lines) {
  l.WLCType = lcType;
  l.InitItems(0, 0);
  l.ObjName = "Borders";
  for (const Line& s : lines) {
    const int32_t ind = l.PutItem(MakeLine(lcType, {s.Points}), -1);
    l.SetItemCodes(ind, s.Words.data(), int32_t(s.Words.size()));
  }
  l.CalcEnvRect();
}

std::vector<int32_t> Words(const TN_UCObjLayer& l, int32_t item) {
  int32_t n;
  const int32_t* p = l.GetPItemCodes(item, n);
  return std::vector<int32_t>(p, p + n);
}

// The non-empty items, each with its first part and its codes.
std::vector<Line> Kept(TN_ULines& l) {
  std::vector<Line> r;
  for (int32_t i = 0; i < l.WrkNumItems; ++i)
    if (l.GetNumParts(i) > 0) r.push_back({PartPoints(l, i, 0), Words(l, i)});
  return r;
}

std::vector<std::string> Texts(const p3::TStringList& s) {
  std::vector<std::string> r;
  for (int i = 0; i < s.Count(); ++i) r.push_back(s[i]);
  return r;
}

// A report's lines, each ended by "\n".
std::string Joined(const p3::TStringList& s) {
  std::string r;
  for (int i = 0; i < s.Count(); ++i) r += s[i] + "\n";
  return r;
}

// One case of a tool table: the lines of a layer, the tool's parameter,
// its answer and the lines it leaves.
struct ToolCase {
  const char* what;
  std::vector<Line> lines;
  double param;
  int32_t result;
  std::vector<Line> want;
};

// Runs tool(source, destination, parameter) on every case in both
// precisions; the destination starts with a line of its own, the source
// must stay as it was.
template <class Tool>
void RunCases(const std::vector<ToolCase>& cases, Tool tool) {
  for (int32_t lcType : {0, 1}) {
    for (const ToolCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (lcType ? " (double)" : " (single)"));
      Owned<TN_ULines> src, dst;
      Fill(*src, lcType, c.lines);
      Fill(*dst, lcType, {{{{7, 7}, {8, 8}}, {C0(99)}}});
      const std::vector<Line> before = Kept(*src);
      EXPECT_EQ(tool(*src, *dst, c.param), c.result);
      EXPECT_EQ(Kept(*dst), c.want);
      EXPECT_EQ(Kept(*src), before);
    }
  }
}

// ---------------------------------------------------------------- nodes

TEST_F(LineNodes, NodesJoinExactlyEqualEnds) {
  const double nextX = std::nextafter(10.0, 20.0);
  Owned<TN_ULines> l;
  Fill(*l, 1,
       {{{{0, 0}, {10, 0}}, {}},                 // 0
        {{{10, 0}, {10, 10}, {0, 0}}, {}},       // 1: ends at 0's start
        {{{5, 5}, {6, 5}, {5, 6}, {5, 5}}, {}},  // 2: closed
        {{{nextX, 0}, {20, 0}}, {}},             // 3: one bit off 0's end
        {{{3, 3}}, {}}});                        // 4: one point
  l->SetEmptyFlags(l->PutItem(MakeLine(1, {{{0, 0}, {1, 1}}}), -1), 1);  // 5: empty
  TN_NodesObj n;
  n.Init();
  n.AddLayer(*l);
  n.BuildEndPoints();
  n.BuildNodes();
  ASSERT_EQ(n.NumGlobItems, 5);
  EXPECT_EQ(n.NumEndPoints, 10);
  EXPECT_EQ(n.GlobItems[4].ItemInd, 4);  // the one-point line; the empty item 5 has none
  EXPECT_EQ(n.GlobItems[0].GIFlags, 1);
  EXPECT_DOUBLE_EQ(n.GlobItems[1].LineLength, 10 + std::sqrt(200.0));
  EXPECT_EQ(n.GlobItems[1].SegmLens[0], 10);
  for (int32_t e = 0; e < n.NumEndPoints; ++e) {
    EXPECT_EQ(n.EndPoints[e].GlobInd, e / 2);
    EXPECT_EQ(n.EndPoints[e].EndFlag, e % 2 == 0 ? 1 : 0);
    EXPECT_EQ(&n.SortedEnd(n.EndPoints[e].SortInd), &n.EndPoints[e]);
    if (e > 0) {
      EXPECT_LE(N_CompareDPoints(0, &n.SortedEnd(e - 1), &n.SortedEnd(e)), 0);
    }
  }
  // (0,0): 0 first, 1 last; (3,3): 4 twice; (5,5): 2 twice; (10,0): 0
  // last, 1 first; (nextX,0): 3 first; (20,0): 3 last
  struct Want {
    TDPoint at;
    std::vector<std::pair<int32_t, int32_t>> ends;  // sorted by end record: later runs first
  };
  const std::vector<Want> want = {{{0, 0}, {{1, 0}, {0, 1}}}, {{3, 3}, {{4, 0}, {4, 1}}},
                                  {{5, 5}, {{2, 0}, {2, 1}}}, {{10, 0}, {{1, 1}, {0, 0}}},
                                  {{nextX, 0}, {{3, 1}}},     {{20, 0}, {{3, 0}}}};
  ASSERT_EQ(n.NumNodes, int32_t(want.size()));
  for (int32_t k = 0; k < n.NumNodes; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(n.Nodes[k].NodeCoords, want[size_t(k)].at);
    std::vector<std::pair<int32_t, int32_t>> ends;
    for (const TPoint& e : n.Nodes[k].NodeEnds) ends.push_back({e.X, e.Y});
    std::vector<std::pair<int32_t, int32_t>> expected = want[size_t(k)].ends;
    std::sort(ends.begin(), ends.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ends, expected);
  }
  // Init forgets everything, keeping the capacity; a layer without items
  // gives no ends and no nodes
  const int32_t capacity = n.Nodes.Length();
  Owned<TN_ULines> none;
  Fill(*none, 0, {});
  n.Init();
  n.AddLayer(*none);
  n.BuildEndPoints();
  n.BuildNodes();
  EXPECT_EQ(n.NumULines, 1);
  EXPECT_EQ(n.NumGlobItems, 0);
  EXPECT_EQ(n.NumNodes, 0);
  EXPECT_EQ(n.Nodes.Length(), capacity);
}

TEST_F(LineNodes, NodesOfTwoLayersOfBothPrecisions) {
  Owned<TN_ULines> a, b;
  Fill(*a, 0, {{{{0.1, 0}, {1, 1}}, {C0(5)}}});
  Fill(*b, 1, {{{{1, 1}, {2, 0}}, {C0(5)}}, {{{0.1, 0}, {2, 0}}, {C0(7)}}});
  TN_NodesObj n;
  n.Init();
  n.AddLayer(*a);
  n.AddLayer(*b);
  n.BuildEndPoints();
  n.BuildNodes();
  EXPECT_EQ(n.NumULines, 2);
  ASSERT_EQ(n.NumGlobItems, 3);
  EXPECT_EQ(n.GlobItems[2].LayerInd, 1);
  EXPECT_EQ(n.GlobItems[2].ItemInd, 1);
  EXPECT_EQ(n.GlobItems[0].GIFlags, 0);
  // 0.1 as a single is not the double 0.1: four nodes, not three
  EXPECT_EQ(n.NumNodes, 4);
  EXPECT_EQ(n.Nodes[0].NodeCoords, (TDPoint{0.1, 0}));  // the single rounds up
  EXPECT_EQ(n.Nodes[1].NodeCoords, (TDPoint{double(0.1f), 0}));
  // code 5 meets itself at (1,1), but the single 0.1 leaves codes 5 and 7
  // alone at their own nodes, and (2,0) holds one line of each
  EXPECT_EQ(n.CheckLinesCodes(nullptr, 0), 3);
}

// ---------------------------------------------------------------- combining

TEST_F(LineNodes, CombiningJoinsChainsAndRings) {
  const Pts a{{0, 0}, {1, 0}}, b{{1, 0}, {2, 1}}, c{{2, 1}, {3, 0}};
  const double oneBitOff = std::nextafter(1.0f, 2.0f);  // in single precision
  // parameter: the largest number of passes
  const std::vector<ToolCase> cases = {
      {"A-B, B-C, C-D become A-D", {{a, {C0(1)}}, {b, {C0(1)}}, {c, {C0(1)}}}, 0, 2,
       {{{{0, 0}, {1, 0}, {2, 1}, {3, 0}}, {C0(1)}}}},
      {"one pass joins one pair of the chain", {{a, {C0(1)}}, {b, {C0(1)}}, {c, {C0(1)}}}, 1, 1,
       {{c, {C0(1)}}, {{{0, 0}, {1, 0}, {2, 1}}, {C0(1)}}}},
      {"lines drawn against each other", {{{{1, 0}, {0, 0}}, {C0(2)}}, {{{1, 0}, {2, 1}}, {C0(2)}}}, 0, 1,
       {{{{2, 1}, {1, 0}, {0, 0}}, {C0(2)}}}},
      {"two lines closing a ring become one closed line",
       {{{{0, 0}, {4, 0}, {4, 4}}, {C0(3)}}, {{{4, 4}, {0, 4}, {0, 0}}, {C0(3)}}}, 0, 1,
       {{{{4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}}, {C0(3)}}}},
      {"a closed line alone is never joined with itself", {{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {C0(3)}}}, 0, 0,
       {{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {C0(3)}}}},
      {"different codes stay apart", {{a, {C0(1)}}, {b, {C0(1), C1(4)}}}, 0, 0, {{a, {C0(1)}}, {b, {C0(1), C1(4)}}}},
      {"three lines at a node stay apart", {{a, {}}, {b, {}}, {{{1, 0}, {1, 5}}, {}}}, 0, 0,
       {{a, {}}, {b, {}}, {{{1, 0}, {1, 5}}, {}}}},
      {"ends one bit apart stay apart", {{a, {}}, {{{oneBitOff, 0}, {2, 1}}, {}}}, 0, 0,
       {{a, {}}, {{{oneBitOff, 0}, {2, 1}}, {}}}},
      {"no lines", {}, 0, 0, {}},
  };
  RunCases(cases, [](TN_ULines& src, TN_ULines& dst, double passes) {
    dst.CopyContent(&src);
    return N_CombineAdjacentLines(dst, int32_t(passes), nullptr, 0);
  });
}

// ---------------------------------------------------------------- near lines

TEST_F(LineNodes, NearLinesAreRemovedWithTheirCodesMerged) {
  const Pts straight{{0, 0}, {90, 0}};
  const Pts bent{{0, 0}, {10, 3}, {20, 10}, {70, 10}, {80, 3}, {90, 0}};
  // parameter: the tolerance
  const std::vector<ToolCase> cases = {
      {"extra vertex 0.125 off",
       {{{{0, 0}, {10, 0}}, {C0(1)}}, {{{0, 0}, {5, 0.125}, {10, 0}}, {C0(2), C1(9)}}}, 0.5, 1,
       {{{{0, 0}, {5, 0.125}, {10, 0}}, {C0(1), C0(2), C1(9)}}}},
      {"the same line drawn the other way",
       {{{{0, 0}, {10, 0}}, {C0(1)}}, {{{10, 0}, {5, 0.125}, {0, 0}}, {C0(1), C0(3)}}}, 0.5, 1,
       {{{{10, 0}, {5, 0.125}, {0, 0}}, {C0(1), C0(3)}}}},
      {"near at the first samples, far in the middle", {{straight, {C0(1)}}, {bent, {C0(2)}}}, 5, 0,
       {{straight, {C0(1)}}, {bent, {C0(2)}}}},
      {"the same pair within a wider tolerance", {{straight, {C0(1)}}, {bent, {C0(2)}}}, 10.5, 1,
       {{bent, {C0(1), C0(2)}}}},
      {"one shared end only", {{{{0, 0}, {10, 0}}, {C0(1)}}, {{{0, 0}, {10, 0.375}}, {C0(2)}}}, 0.1, 0,
       {{{{0, 0}, {10, 0}}, {C0(1)}}, {{{0, 0}, {10, 0.375}}, {C0(2)}}}},
      {"three lines, two of them near",
       {{{{0, 0}, {10, 0}}, {C0(1)}}, {{{0, 0}, {10, 5}}, {C0(2)}}, {{{0, 0}, {5, 0.25}, {10, 0}}, {C0(3)}}}, 0.5, 1,
       {{{{0, 0}, {10, 5}}, {C0(2)}}, {{{0, 0}, {5, 0.25}, {10, 0}}, {C0(1), C0(3)}}}},
      {"a small closed line is not near itself", {{{{0, 0}, {0.125, 0}, {0, 0.125}, {0, 0}}, {C0(4)}}}, 0.5, 0,
       {{{{0, 0}, {0.125, 0}, {0, 0.125}, {0, 0}}, {C0(4)}}}},
      {"two one-point lines at one place", {{{{2, 2}}, {C0(1)}}, {{{2, 2}}, {C0(2)}}}, 0.5, 1,
       {{{{2, 2}}, {C0(1), C0(2)}}}},
      {"a line of no length beside a line", {{{{2, 2}, {2, 2}}, {C0(1)}}, {{{2, 2}, {3, 2}, {2, 2}}, {C0(2)}}}, 0.5, 0,
       {{{{2, 2}, {2, 2}}, {C0(1)}}, {{{2, 2}, {3, 2}, {2, 2}}, {C0(2)}}}},
      {"no lines", {}, 0.5, 0, {}},
  };
  RunCases(cases, [](TN_ULines& src, TN_ULines& dst, double T) { return N_RemoveNearLines(src, dst, nullptr, 0, T); });
}

TEST_F(LineNodes, NearLinesInPlaceIntoOtherPrecisionAndFromStaleNodes) {
  // the line of the highest item at a node is its first line
  Owned<TN_ULines> l;
  Fill(*l, 1, {{{{0, 0}, {10, 0}}, {C0(1)}}, {{{0, 0}, {10, 0.125}, {10, 0}}, {C0(2)}}});
  EXPECT_EQ(N_RemoveNearLines(*l, *l, nullptr, 0, 0.5), 1);
  EXPECT_EQ(Kept(*l), (std::vector<Line>{{{{0, 0}, {10, 0.125}, {10, 0}}, {C0(1), C0(2)}}}));
  // a double destination of a single source
  Owned<TN_ULines> single, dst;
  Fill(*single, 0, {{{{0, 0}, {10, 0}}, {C0(1)}}, {{{0, 0}, {10, 0.125}, {10, 0}}, {C0(2)}}});
  Fill(*dst, 1, {});
  EXPECT_EQ(N_RemoveNearLines(*single, *dst, nullptr, 0, 0.5), 1);
  EXPECT_EQ(dst->WLCType, 1);
  EXPECT_EQ(Kept(*dst), Kept(*l));
  // nodes built before a line was removed: a removed candidate is passed
  // over, a removed first line leaves its node alone
  for (int32_t gone : {0, 2}) {
    SCOPED_TRACE(gone);
    Owned<TN_ULines> m;
    Fill(*m, 1, {{{{0, 0}, {10, 0}}, {C0(1)}}, {{{0, 0}, {10, 0.125}, {10, 0}}, {C0(2)}}, {{{0, 0}, {10, 0}}, {C0(3)}}});
    TN_NodesObj n;
    n.Init();
    n.AddLayer(*m);
    n.BuildEndPoints();
    n.BuildNodes();
    m->SetEmptyFlags(gone, 1);
    EXPECT_EQ(n.RemoveNearLines(*m, nullptr, 0, 0.5), gone == 0 ? 1 : 0);
    const std::vector<Line> want =
        gone == 0 ? std::vector<Line>{{{{0, 0}, {10, 0}}, {C0(2), C0(3)}}}
                  : std::vector<Line>{{{{0, 0}, {10, 0}}, {C0(1)}}, {{{0, 0}, {10, 0.125}, {10, 0}}, {C0(2)}}};
    EXPECT_EQ(Kept(*m), want);
  }
}

// ---------------------------------------------------------------- code check

TEST_F(LineNodes, CodeCheckFindsOddCodesAtNodes) {
  const struct {
    const char* what;
    std::vector<Line> lines;
    int32_t errors;
    std::vector<std::string> report;
  } cases[] = {
      {"5 once and 7 twice at a node",
       {{{{0, 0}, {1, 0}}, {C0(5)}}, {{{0, 0}, {0, 1}}, {C0(7)}}, {{{-1, -1}, {0, 0}}, {C0(7)}}},
       4,
       {"i=000 (X=-1, Y=-1) CDim=00 Code=0007 NumLines=1", "i=001 (X=0, Y=0) CDim=00 Code=0005 NumLines=1",
        "i=002 (X=0, Y=1) CDim=00 Code=0007 NumLines=1", "i=003 (X=1, Y=0) CDim=00 Code=0005 NumLines=1",
        "4 Error Nodes"}},
      {"a ring of two lines with the codes of both sides",
       {{{{0, 0}, {4, 0}, {4, 4}}, {C0(1), C0(2)}}, {{{4, 4}, {0, 4}, {0, 0}}, {C0(1), C0(2)}}},
       0,
       {"0 Error Nodes"}},
      {"a closed line counts twice at its node", {{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {C0(1), C1(3)}}}, 0,
       {"0 Error Nodes"}},
      {"codes of another dimension are checked too",
       {{{{0, 0}, {4, 0}}, {C0(1), C1(12345)}}, {{{4, 0}, {0, 0}}, {C0(1)}}},
       2,
       {"i=000 (X=0, Y=0) CDim=01 Code=12345 NumLines=1", "i=001 (X=4, Y=0) CDim=01 Code=12345 NumLines=1",
        "2 Error Nodes"}},
      {"lines without codes", {{{{0, 0}, {4, 0}}, {}}}, 0, {"0 Error Nodes"}},
      {"no lines", {}, 0, {"0 Error Nodes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owned<TN_ULines> l;
    Fill(*l, 1, c.lines);
    p3::TStringList s;
    EXPECT_EQ(N_CheckNodeLinesCodes(*l, &s, 2), c.errors);
    std::vector<std::string> want = c.report;
    want.push_back("  Check LinesCodes: " + std::to_string(c.errors) + " Errors");
    EXPECT_EQ(Texts(s), want);
  }
}

// ---------------------------------------------------------------- smoothing

TEST_F(LineNodes, SmoothingAnswersThePercentageOfPointsLeft) {
  // a layer without coordinates: 100, D as it was
  Owned<TN_ULines> empty, dst;
  Fill(*empty, 1, {});
  Fill(*dst, 1, {{{{7, 7}, {8, 8}}, {C0(99)}}});
  p3::TStringList s;
  EXPECT_EQ(N_SmoothULines(*empty, *dst, &s, 1, 1, 2, 1.5), 100);
  EXPECT_EQ(Kept(*dst), (std::vector<Line>{{{{7, 7}, {8, 8}}, {C0(99)}}}));
  EXPECT_EQ(s.Count(), 0);

  // a zigzag of 11 points within 0.01 of a line and a square: the zigzag
  // keeps its ends, the square its corners
  Pts zigzag;
  for (int32_t k = 0; k <= 10; ++k) zigzag.push_back({double(k), k % 2 ? 0.01 : 0});
  const Pts square{{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}};
  Owned<TN_ULines> src;
  Fill(*src, 1, {{zigzag, {C0(1)}}, {square, {C0(2)}}});
  for (double k : {0.0, 1.5}) {
    SCOPED_TRACE(k);
    Owned<TN_ULines> out;
    p3::TStringList r;
    const double res = N_SmoothULines(*src, *out, &r, 0x11, 0.5, 1, k);
    EXPECT_DOUBLE_EQ(res, 7 * 100.0 / 16);
    EXPECT_EQ(Texts(r), std::vector<std::string>{"Num Inp,Out Points: 16, 7 (43.8%)"});
    EXPECT_EQ(Kept(*out), (std::vector<Line>{{{{0, 0}, {10, 0}}, {C0(1)}}, {square, {C0(2)}}}));
  }
  // without report bits no line; a growth coefficient of 1 is refused
  Owned<TN_ULines> out;
  p3::TStringList r;
  N_SmoothULines(*src, *out, &r, 0x10, 0.5, 1, 0);
  EXPECT_EQ(r.Count(), 0);
  EXPECT_NE(ErrorOf([&] { N_SmoothULines(*src, *out, &r, 0, 0.5, 1, 1); }), "");
}

// ---------------------------------------------------------------- codes

TEST_F(LineNodes, ToggledCodesComeBackAfterASecondToggle) {
  Owned<TN_ULines> l;
  Fill(*l, 0,
       {{{{0, 0}, {1, 0}}, {C0(5)}},
        {{{0, 0}, {2, 0}}, {C0(5), C0(8), C1(1)}},
        {{{0, 0}, {3, 0}}, {C0(6)}},
        {{{0, 0}, {4, 0}}, {C1(5)}}});
  l->SetEmptyFlags(l->PutItem(MakeLine(0, {{{0, 0}, {5, 0}}}), -1), 1);
  std::vector<std::vector<int32_t>> before;
  for (int32_t i = 0; i < l->WrkNumItems; ++i) before.push_back(Words(*l, i));
  p3::TStringList s;
  EXPECT_EQ(N_XORCObjCodes(*l, 0, 5, 8, &s, 2), 2);
  EXPECT_EQ(Words(*l, 0), (std::vector<int32_t>{C0(5), C0(8)}));
  EXPECT_EQ(Words(*l, 1), (std::vector<int32_t>{C0(5), C1(1)}));
  EXPECT_EQ(Words(*l, 3), before[3]);  // code 5 of another dimension
  EXPECT_EQ(N_XORCObjCodes(*l, 0, 5, 8, &s, 1), 2);
  for (int32_t i = 0; i < l->WrkNumItems; ++i) EXPECT_EQ(Words(*l, i), before[size_t(i)]) << i;
  EXPECT_EQ(Texts(s), (std::vector<std::string>{"", "  CDimInd=00  SearchCode=0005  XOR Code=0008",
                                                 "ItemInd=000 Before=\"0 5 \"  After=\"0 5 0 8 \"",
                                                 "ItemInd=001 Before=\"0 5 0 8 1 1 \"  After=\"0 5 1 1 \"",
                                                 "  XOR CObj Codes: 2 Items Changed", "",
                                                 "  CDimInd=00  SearchCode=0005  XOR Code=0008",
                                                 "  XOR CObj Codes: 2 Items Changed"}));
  // toggling the search code itself never takes an item's last code
  EXPECT_EQ(N_XORCObjCodes(*l, 0, 6, 6, nullptr, 0), 1);
  EXPECT_EQ(Words(*l, 2), before[2]);
  EXPECT_EQ(N_XORCObjCodes(*l, 1, 1, 1, nullptr, 0), 1);
  EXPECT_EQ(Words(*l, 1), (std::vector<int32_t>{C0(5), C0(8)}));
  EXPECT_NE(ErrorOf([&] { N_XORCObjCodes(*l, 32, 1, 1, nullptr, 0); }), "");
}

TEST_F(LineNodes, MovedCodesTakeThePlaceOfTheOtherDimension) {
  const int32_t C2_4 = N_PackCode(2, 4), C3_1 = N_PackCode(3, 1);
  const struct {
    const char* what;
    int32_t A, B;
    std::vector<int32_t> codes;
    std::vector<int32_t> want;
  } cases[] = {
      {"dimension 0 onto dimension 1", 0, 1, {C0(5), C0(7), C1(2), C2_4}, {C1(5), C1(7), C2_4}},
      {"into a dimension the item lacks", 0, 3, {C0(5), C1(2)}, {C1(2), N_PackCode(3, 5)}},
      {"down to a lower dimension", 3, 0, {C0(5), C1(2), C3_1}, {C0(1), C1(2)}},
      {"between two others", 3, 1, {C0(5), C2_4, C3_1}, {C0(5), C1(1), C2_4}},
      {"an item without the moved dimension loses the other", 2, 0, {C0(5), C1(2)}, {C1(2)}},
      {"neither dimension", 4, 5, {C0(5), C1(2)}, {C0(5), C1(2)}},
      {"a dimension onto itself", 1, 1, {C0(5), C1(2)}, {C0(5), C1(2)}},
      {"no codes", 0, 1, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Owned<TN_ULines> l;
    Fill(*l, 1, {{{{0, 0}, {1, 0}}, c.codes}, {{{0, 0}, {2, 0}}, {C2_4}}});
    EXPECT_EQ(N_MoveCObjCodes(*l, c.A, c.B), 0);
    EXPECT_EQ(Words(*l, 0), c.want);
    EXPECT_TRUE(std::is_sorted(c.want.begin(), c.want.end()));
    // the second item's codes follow the same rule
    const bool keeps = c.A == c.B || (c.A != 2 && c.B != 2);
    EXPECT_EQ(Words(*l, 1), keeps ? std::vector<int32_t>{C2_4}
                                  : c.A == 2 ? std::vector<int32_t>{N_PackCode(c.B, 4)} : std::vector<int32_t>{});
    EXPECT_EQ(l->NumCodes(), int32_t(c.want.size() + Words(*l, 1).size()));
  }
  Owned<TN_ULines> l;
  Fill(*l, 1, {{{{0, 0}, {1, 0}}, {C0(5)}}});
  EXPECT_NE(ErrorOf([&] { N_MoveCObjCodes(*l, 0, 32); }), "");
  EXPECT_NE(ErrorOf([&] { N_MoveCObjCodes(*l, -1, 0); }), "");
  EXPECT_EQ(Words(*l, 0), std::vector<int32_t>{C0(5)});
}

// ---------------------------------------------------------------- reports

// Two squares of regions 1 and 2 sharing a border, the bottom of square 1
// drawn twice, the last copy (the first line at its nodes) coded 3 by
// mistake, through every node tool at the highest verbosity; the report
// lines against the golden.
TEST_F(LineNodes, ReportLinesEqualTheGolden) {
  std::vector<std::string> states;
  p3test::HooksScope scope(N_SetStateStringHooks, {[&](const std::string& t) { states.push_back(t); }});
  Owned<TN_ULines> src, dst;
  Fill(*src, 1,
       {{{{10, 0}, {10, 10}}, {C0(1), C0(2)}},
        {{{10, 10}, {0, 10}, {0, 0}}, {C0(1)}},
        {{{10, 0}, {20, 0}, {20, 10}}, {C0(2)}},
        {{{20, 10}, {10, 10}}, {C0(2)}},
        {{{0, 0}, {10, 0}}, {C0(1)}},
        {{{0, 0}, {5, 0.25}, {10, 0}}, {C0(3)}}});
  p3::TStringList s;
  s.Add("-- near lines");
  N_RemoveNearLines(*src, *dst, &s, 3, 0.5);
  s.Add("-- code check");
  N_CheckNodeLinesCodes(*dst, &s, 3);
  s.Add("-- combining");
  N_CombineAdjacentLines(*dst, 0, &s, 3);
  s.Add("-- code check");
  N_CheckNodeLinesCodes(*dst, &s, 3);
  s.Add("-- smoothing");
  N_SmoothULines(*dst, *dst, &s, 0x11, 1, 2, 0);
  s.Add("-- toggle");
  N_XORCObjCodes(*dst, 0, 1, 4, &s, 3);
  EXPECT_EQ(Joined(s), GeoFixtureText("line_nodes_report.txt"));
  // the state string gets each tool's total
  EXPECT_EQ(states, (std::vector<std::string>{"1 Lines Removed", "  Check LinesCodes: 2 Errors",
                                              "    Total - 1 Lines Combined", "  Check LinesCodes: 2 Errors",
                                              "Num Inp,Out Points: 19, 11 (57.9%)",
                                              "  XOR CObj Codes: 3 Items Changed"}));
}

// ---------------------------------------------------------------- the real map

TEST_F(LineNodes, CountriesMapUnderEveryTool) {
  Owned<TN_UDBase> root;
  TN_ULines* rings = ImportCountryLines(root.get());
  ASSERT_NE(rings, nullptr);
  // every ring closes on itself: no error node, nothing to combine
  EXPECT_EQ(N_CheckNodeLinesCodes(*rings, nullptr, 0), 0);
  Owned<TN_ULines> coverage;
  N_RemoveSameFragments(*rings, *coverage, nullptr, 0);
  auto segments = [](TN_ULines& l) {
    int32_t n = 0;
    for (const Line& k : Kept(l)) n += int32_t(k.Points.size()) - 1;
    return n;
  };
  const int32_t numSegms = segments(*coverage);
  EXPECT_EQ(numSegms, 7650);
  // the coverage's lines carry the codes of both sides, and every border
  // closes at every node
  EXPECT_EQ(N_CheckNodeLinesCodes(*coverage, nullptr, 0), 0);
  // the borders of the coverage meet at junctions of three or more, or
  // close on themselves: nothing to combine; split in two, every border
  // comes back whole
  EXPECT_EQ(N_CombineAdjacentLines(*coverage, 0, nullptr, 0), 0);
  const int32_t numLines = int32_t(Kept(*coverage).size());
  int32_t splits = 0;
  for (int32_t i = 0, n = coverage->WrkNumItems; i < n; ++i) {
    if (coverage->GetNumParts(i) == 0) continue;
    const int32_t numPoints = int32_t(PartPoints(*coverage, i, 0).size());
    if (numPoints < 3) continue;
    coverage->SplitAtVertex(i, 0, numPoints / 2);
    ++splits;
  }
  ASSERT_GT(splits, 500);
  EXPECT_EQ(int32_t(Kept(*coverage).size()), numLines + splits);
  p3::TStringList passes;
  EXPECT_EQ(N_CombineAdjacentLines(*coverage, 0, &passes, 1), splits);
  EXPECT_EQ(int32_t(Kept(*coverage).size()), numLines);
  EXPECT_EQ(segments(*coverage), numSegms);
  EXPECT_EQ(N_CheckNodeLinesCodes(*coverage, nullptr, 0), 0);
  // one pass joins every pair (the halves of a closed border at one of
  // their two common ends), the second finds nothing
  EXPECT_EQ(Texts(passes), (std::vector<std::string>{"  " + std::to_string(splits) + " Lines Combined",
                                                      "  0 Lines Combined",
                                                      "    Total - " + std::to_string(splits) + " Lines Combined"}));
  // no two borders of the coverage coincide; at a coarse tolerance some
  // borders between the same nodes are near, and the kept ones carry the
  // removed ones' codes
  Owned<TN_ULines> near;
  EXPECT_EQ(N_RemoveNearLines(*coverage, *near, nullptr, 0, 1e-9), 0);
  p3::TStringList report;
  const int32_t removed = N_RemoveNearLines(*coverage, *near, &report, 2, 2.0);
  EXPECT_GT(removed, 0);
  EXPECT_EQ(int32_t(Kept(*near).size()), int32_t(Kept(*coverage).size()) - removed);
  // each removed border names the line that took its codes; that line may
  // have gone to a later one in turn
  std::map<int32_t, int32_t> takenBy;
  for (int i = 0; i < report.Count(); ++i) {
    int32_t i1, i2;
    double dist;
    ASSERT_EQ(std::sscanf(report[i].c_str(), "I1=%d, I2=%d,  Dist=%lg", &i1, &i2, &dist), i + 1 < report.Count() ? 3 : 0)
        << report[i];
    if (i + 1 == report.Count()) break;
    EXPECT_LT(dist, 2.0);
    EXPECT_EQ(near->GetNumParts(i2), 0);
    takenBy[i2] = i1;
  }
  for (const auto& [removedLine, ref] : takenBy) {
    int32_t holder = ref;
    while (takenBy.contains(holder)) holder = takenBy[holder];
    for (int32_t w : Words(*coverage, removedLine)) EXPECT_TRUE(near->ItemHasCode(holder, w)) << removedLine;
  }
  const int32_t pairs = int32_t(takenBy.size());
  EXPECT_EQ(pairs, removed);
  // smoothing keeps fewer points; toggling twice and moving codes back and
  // forth leave the codes as they were
  Owned<TN_ULines> smooth;
  const double left = N_SmoothULines(*rings, *smooth, nullptr, 0, 0.1, 1, 2);
  EXPECT_GT(left, 10);
  EXPECT_LT(left, 100);
  const std::vector<Line> coded = Kept(*coverage);
  EXPECT_GT(N_XORCObjCodes(*coverage, 0, 250, 77, nullptr, 0), 0);
  N_XORCObjCodes(*coverage, 0, 250, 77, nullptr, 0);
  N_MoveCObjCodes(*coverage, 0, 1);
  N_MoveCObjCodes(*coverage, 1, 0);
  EXPECT_EQ(Kept(*coverage), coded);
}

}  // namespace
