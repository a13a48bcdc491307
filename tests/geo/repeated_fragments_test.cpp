// Removal of repeated line fragments: shared edges of neighbouring outlines
// kept once with both codes, cuts where the code set changes, repeats inside
// one line, merged equal points, multi-part sources, both precisions, the
// report lines of each mode and the real countries map.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geo/hooks.h"
#include "geo/map_import.h"
#include "geo/repeated_fragments.h"
#include "geo/status_texts.h"
#include "hooks_scope.h"
#include "lines_fixture.h"
#include "tree/record_object.h"

namespace {

using RepeatedFragments = MapLayerTest;

// One destination line: its single part and its dimension-0 codes.
struct Fragment {
  Pts Points;
  std::vector<int32_t> Codes;
  // Coordinates are compared exactly, without a tolerance.
  bool operator==(const Fragment&) const = default;
};

// Lets gtest print a readable fragment when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Fragment& f) {
  for (const TDPoint& p : f.Points) os << "(" << p.X << "," << p.Y << ")";
  os << " {";
  for (int32_t c : f.Codes) os << c << " ";
  return os << "}";
}

std::vector<Fragment> Fragments(TN_ULines& l) {
  std::vector<Fragment> r;
  for (int32_t i = 0; i < l.WrkNumItems; ++i) {
    // EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(l.GetNumParts(i), 1) << "item " << i;
    Fragment f{PartPoints(l, i, 0), {}};
    int32_t c1, c2;
    // This call gives at most two codes, a negative value standing for none, so a fragment with
    // three codes shows two of them here.
    l.GetItemDimCodes(i, 0, c1, c2);
    for (int32_t c : {c1, c2})
      if (c >= 0) f.Codes.push_back(c);
    r.push_back(std::move(f));
  }
  return r;
}

// A source layer of the type: one line an entry, each with its parts and
// at most one dimension-0 code.
struct SrcLine {
  std::vector<Pts> Parts;
  std::vector<int32_t> Codes;
};
void FillSource(TN_ULines& l, int32_t lcType, const std::vector<SrcLine>& lines) {
  // The type is set before the items are initialised, and the item buffer below is built with the
  // same type.
  l.WLCType = lcType;
  l.InitItems(0, 0);
  // The name, accuracy and flags are set to recognisable values because
  // DestinationTakesTheSourceAttributesAndIsReplaced looks for them in the result.
  l.ObjName = "Outlines";
  l.WAccuracy = 4;
  l.WFlags = N_cofDrawFlag;
  for (const SrcLine& s : lines) {
    TN_ULinesItem b(lcType);
    for (const Pts& p : s.Parts) b.AddPartDPoints(p.data(), int32_t(p.size()));
    const int32_t ind = l.PutItem(b, -1);
    for (int32_t c : s.Codes) l.SetItemCode(ind, c);
  }
}

// The squares share the edge between (1, 0) and (1, 1). The first runs along it upwards as its
// segment 1, the second downwards as its segment 3, so a match must ignore direction.
const Pts Square1 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
const Pts Square2 = {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}};

int32_t RemovedCount(const p3::TStringList& s) {
  int32_t n = -1;
  // The count is read from the last report line, so the list must come from a call with mode 1 or
  // 2. The result stays -1 if no number is found.
  EXPECT_EQ(std::sscanf(s[s.Count() - 1].c_str(), "  %d  Segments Removed", &n), 1);
  return n;
}

TEST_F(RepeatedFragments, CutsLinesWhereTheCodeSetChanges) {
  const struct {
    const char* what;
    // Equal points side by side form a zero-length segment. Met once, as with (0, 0) and (3, 1) in
    // the merging case, it just disappears; met twice at one place, its second copy is a repeat,
    // which is counted and cuts the line.
    std::vector<SrcLine> src;
    // The order matters as well as the content: fragments follow the source lines, and the first
    // line to hold a shared segment keeps it. The first and third fragments of square 1 both have
    // code 1 and meet at (0, 0), yet stay apart, since a closed outline is not joined over its
    // start vertex.
    std::vector<Fragment> want;
    // Counts dropped segments, one for each occurrence after the first: three lines over one
    // segment give 2.
    int32_t removed;
  } cases[] = {
      {"two unit squares sharing an edge",
       {{{Square1}, {1}}, {{Square2}, {2}}},
       {{{{0, 0}, {1, 0}}, {1}},
        {{{1, 0}, {1, 1}}, {1, 2}},
        {{{1, 1}, {0, 1}, {0, 0}}, {1}},
        {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {2}}},
       1},
      {"shared edge drawn the same way round in both",
       {{{{{0, 0}, {1, 0}, {1, 1}}}, {3}}, {{{{1, 0}, {1, 1}, {2, 1}}}, {4}}},
       {{{{0, 0}, {1, 0}}, {3}}, {{{1, 0}, {1, 1}}, {3, 4}}, {{{1, 1}, {2, 1}}, {4}}},
       1},
      {"segment repeated inside one line",
       {{{{{0, 0}, {1, 0}, {2, 0}, {1, 0}, {1, 5}}}, {6}}},
       {{{{0, 0}, {1, 0}, {2, 0}}, {6}}, {{{1, 0}, {1, 5}}, {6}}},
       1},
      {"line without repeats copied with equal points merged",
       {{{{{0, 0}, {0, 0}, {3, 1}, {3, 1}, {5, 2}}}, {9}}},
       {{{{0, 0}, {3, 1}, {5, 2}}, {9}}},
       0},
      {"zero-length segment met twice is a repeat and cuts the line",
       {{{{{0, 0}, {3, 1}, {3, 1}, {3, 1}, {5, 2}}}, {9}}},
       {{{{0, 0}, {3, 1}}, {9}}, {{{3, 1}, {5, 2}}, {9}}},
       1},
      {"line without codes",
       {{{{{0, 0}, {3, 1}}}, {}}},
       {{{{0, 0}, {3, 1}}, {}}},
       0},
      {"three lines over one segment: one copy with all codes",
       {{{{{0, 0}, {4, 0}}}, {5}}, {{{{4, 0}, {0, 0}}}, {2}}, {{{{0, 0}, {4, 0}}}, {8}}},
       {{{{0, 0}, {4, 0}}, {2, 5}}},  // the first two of three codes; all three below
       2},
      {"multi-part item gives one-part lines per part",
       {{{{{0, 0}, {1, 0}}, {{5, 5}, {6, 5}, {6, 6}}}, {7}}},
       {{{{0, 0}, {1, 0}}, {7}}, {{{5, 5}, {6, 5}, {6, 6}}, {7}}},
       0},
      {"fragment that would hold one point is not written",
       {{{{{0, 0}, {1, 0}}}, {1}}, {{{{1, 0}, {0, 0}, {0, 0}}}, {2}}},
       {{{{0, 0}, {1, 0}}, {1, 2}}},
       1},
      {"one-point and empty parts add nothing",
       {{{{{3, 3}}}, {1}}, {{}, {}}},
       {},
       0},
  };
  // The coordinates are small whole numbers, exact in single precision too, so one table serves
  // both source types.
  for (int32_t lcType : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (lcType ? " (double)" : " (single)"));
      Owned<TN_ULines> src, dst;
      FillSource(*src, lcType, c.src);
      p3::TStringList s;
      // Mode 1 is the lowest that writes the count line RemovedCount needs.
      N_RemoveSameFragments(*src, *dst, &s, 1);
      EXPECT_EQ(Fragments(*dst), c.want);
      EXPECT_EQ(RemovedCount(s), c.removed);
    }
  }
}

TEST_F(RepeatedFragments, KeepsEveryCodeOfTheLinesSharingASegment) {
  Owned<TN_ULines> src, dst;
  FillSource(*src, 1, {{{{{0, 0}, {4, 0}}}, {5}}, {{{{4, 0}, {0, 0}}}, {2}}, {{{{0, 0}, {4, 0}}}, {8}}});
  N_RemoveSameFragments(*src, *dst, nullptr, 0);
  ASSERT_EQ(dst->WrkNumItems, 1);
  TN_IArray words;
  // Reads the complete code list, where the table test sees just two codes. The lines bring 5, 2,
  // 8 in that order, and the result must be sorted.
  const int32_t n = dst->GetItemCodes(0, words);
  ASSERT_EQ(n, 3);
  EXPECT_TRUE(std::is_sorted(words.data(), words.data() + n));
  for (int32_t line = 0; line < 3; ++line) {
    int32_t cnt;
    const int32_t* w = src->GetPItemCodes(line, cnt);
    ASSERT_EQ(cnt, 1);
    // The stored code word of each source line is looked up, so the test does not depend on how a
    // code is packed into it.
    EXPECT_TRUE(dst->ItemHasCode(0, *w)) << line;
  }
}

TEST_F(RepeatedFragments, DestinationTakesTheSourceAttributesAndIsReplaced) {
  Owned<TN_ULines> src, dst;
  FillSource(*src, 0, {{{Square1}, {1}}, {{Square2}, {2}}});
  // The old line and the accuracy of 9 must both be gone afterwards, which shows that the
  // destination is replaced and not added to.
  FillLines(*dst, 1);  // old content to be replaced
  dst->WAccuracy = 9;
  const Pts before = PartPoints(*src, 1, 0);
  N_RemoveSameFragments(*src, *dst, nullptr, 2);  // nil strings: no listing
  EXPECT_EQ(dst->WrkNumItems, 4);
  EXPECT_EQ(dst->WLCType, 1);  // keeps its own type
  EXPECT_EQ(dst->WAccuracy, 4);
  EXPECT_EQ(dst->WFlags, uint32_t(N_cofDrawFlag));
  EXPECT_EQ(dst->WComment.str(), "From Outlines");
  // The envelope of both squares together, so it is already calculated when the call returns.
  EXPECT_EQ(dst->WEnvRect, (TFRect{0, 0, 2, 1}));
  EXPECT_EQ(src->WrkNumItems, 2);  // the source unchanged
  EXPECT_EQ(PartPoints(*src, 1, 0), before);
}

TEST_F(RepeatedFragments, ReportLinesFollowTheMode) {
  std::vector<std::string> states;
  // The hook writes into states by reference. The vector is declared before the scope and so
  // outlives it.
  p3test::HooksScope scope(N_SetStateStringHooks, {[&](const std::string& t) { states.push_back(t); }});
  Owned<TN_ULines> src;
  FillSource(*src, 1, {{{Square1}, {1}}, {{Square2}, {2}}});
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    // A new destination and list for each mode, while states goes on collecting over all three.
    Owned<TN_ULines> dst;
    p3::TStringList s;
    N_RemoveSameFragments(*src, *dst, &s, mode);
    EXPECT_EQ(dst->WrkNumItems, 4);
    // Mode 1 gives the time and the count. Mode 2 puts two listings before them, each with a
    // title, a column header, 8 segments and an end line, and one blank line between the two: 25
    // lines in all.
    ASSERT_EQ(s.Count(), mode == 0 ? 0 : mode == 1 ? 2 : 2 + 2 * (2 + 8 + 1) + 1);
    if (mode == 0) {
      EXPECT_TRUE(states.back().starts_with("Remove Same Fragments Time : ")) << states.back();
      continue;
    }
    EXPECT_TRUE(s[s.Count() - 2].starts_with("Remove Same Fragments Time : ")) << s[s.Count() - 2];
    EXPECT_EQ(s[s.Count() - 1], "  1  Segments Removed");
    EXPECT_EQ(states.back(), "  1  Segments Removed");
    if (mode < 2) continue;
    const std::vector<std::string> head = {
        "Not ordered segments",
        " i    Li  Si Ptri   P1.X    P1.Y      P2.X    P2.Y",
        "000  000 000 0001 (      0,      0) (      1,      0)",
        "001  000 001 0003 (      1,      0) (      1,      1)",
        "002  000 002 0002 (      0,      1) (      1,      1)",
        "003  000 003 0000 (      0,      0) (      0,      1)",
        "004  001 000 0005 (      1,      0) (      2,      0)",
        "005  001 001 0007 (      2,      0) (      2,      1)",
        "006  001 002 0006 (      1,      1) (      2,      1)",
        "007  001 003 0004 (      1,      0) (      1,      1)",
        "End of not ordered segments",
        "",
        "Ordered segments",
        " i    Li  Si Ptri   P1.X    P1.Y      P2.X    P2.Y",
        "000  000 003 0000 (      0,      0) (      0,      1)",
        "001  000 000 0001 (      0,      0) (      1,      0)",
        "002  000 002 0002 (      0,      1) (      1,      1)",
        "003  000 001 0003 (      1,      0) (      1,      1)",
        "004  001 003 0004 (      1,      0) (      1,      1)",
        "005  001 000 0005 (      1,      0) (      2,      0)",
        "006  001 002 0006 (      1,      1) (      2,      1)",
        "007  001 001 0007 (      2,      0) (      2,      1)",
        "End of ordered segments",
    };
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(s[int(i)], head[i]) << i;
  }
  // One state string for each of the three calls: the time in mode 0, the removed count in the
  // others.
  EXPECT_EQ(states.size(), 3u);
}

TEST_F(RepeatedFragments, CountryRingsBecomeACoverage) {
  Owned<TN_UDBase> root;
  TN_ULines* lines = ImportCountryLines(root.get());
  ASSERT_NE(lines, nullptr);
  Owned<TN_ULines> dst;
  p3::TStringList s;
  N_RemoveSameFragments(*lines, *dst, &s, 1);
  EXPECT_EQ(RemovedCount(s), 2650);
  std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> segms;
  int32_t total = 0;
  for (int32_t i = 0; i < dst->WrkNumItems; ++i) {
    ASSERT_EQ(dst->GetNumParts(i), 1);
    const Pts pts = PartPoints(*dst, i, 0);
    // Written as k + 1 < size because size() - 1 would wrap round for an empty part.
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      auto a = std::make_pair(pts[k].X, pts[k].Y), b = std::make_pair(pts[k + 1].X, pts[k + 1].Y);
      // Equal neighbouring points have been merged, so no zero-length segment may remain.
      EXPECT_NE(a, b);
      // The smaller end goes first, so a segment met in the opposite direction gives the same key
      // and would leave the set smaller than total.
      segms.insert(std::minmax(a, b));
      ++total;
    }
  }
  EXPECT_EQ(total, 7650);
  EXPECT_EQ(int32_t(segms.size()), total);  // none twice
  // North Korea (408) has a degenerate ring of four equal points: its
  // zero-length segments repeat one another and leave no fragment
  std::vector<Pts> degenerate;
  // The four points pick out the degenerate ring among the outlines with this code; the assertion
  // below makes sure that exactly one was found before it is indexed.
  for (int32_t i = 0; i < lines->WrkNumItems; ++i)
    if (lines->GetItemCode(i) == 408 && PartPoints(*lines, i, 0).size() == 4) degenerate.push_back(PartPoints(*lines, i, 0));
  ASSERT_EQ(degenerate.size(), 1u);
  const TDPoint q = degenerate[0][0];
  EXPECT_EQ(degenerate[0], Pts(4, q));
  // Of the three zero-length segments one survives as the first occurrence, but it merges into a
  // single point and is not written. The check also relies on no other outline passing through q.
  for (int32_t i = 0; i < dst->WrkNumItems; ++i)
    for (const TDPoint& v : PartPoints(*dst, i, 0)) EXPECT_NE(v, q) << i;
}

}  // namespace
