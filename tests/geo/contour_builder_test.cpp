// The contour builder: a table of coverages (two regions, a hole with an
// island, a closed line alone, four lines at one node, a line inside one
// region, the outside code) with the contours, rings, levels and ring lines
// they give; the open boundary that stops the build and leaves the dump
// file (golden) with the contours layer as it was; the channel-5 trace; the
// dump's modes; and the real countries map turned into a coverage first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/info_watch.h"
#include "geo/contour_builder.h"
#include "geo/contours_layer.h"
#include "geo/repeated_fragments.h"
#include "hooks_scope.h"
#include "lines_fixture.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/messages.h"

namespace {

namespace fs = std::filesystem;

// A coverage line: its points and its two region codes in dimension 0
// (-1 for none).
struct CovLine {
  Pts P;
  int32_t C1, C2;
};

void FillCoverage(TN_ULines& L, const std::vector<CovLine>& Lines) {
  L.WLCType = 1;
  L.InitItems(0, 0);
  for (const CovLine& c : Lines) {
    const int32_t i = L.PutItem(MakeLine(1, {c.P}), -1);
    L.SetItemDimCodes(i, 0, c.C1, c.C2);
  }
}

struct WantRing {
  int32_t Level;
  std::vector<int32_t> Lines;
  bool operator==(const WantRing&) const = default;
};
struct WantCont {
  int32_t Code;
  std::vector<WantRing> Rings;
  bool operator==(const WantCont&) const = default;
};

std::ostream& operator<<(std::ostream& os, const WantCont& c) {
  os << "{code " << c.Code << ":";
  for (const WantRing& r : c.Rings) {
    os << " [L" << r.Level << ":";
    for (int32_t l : r.Lines) os << " " << l;
    os << "]";
  }
  return os << "}";
}

std::vector<WantCont> ContoursOf(const TN_UContours& C) {
  std::vector<WantCont> r;
  for (int32_t k = 0; k < C.WrkNumItems; ++k) {
    WantCont c{C.GetItemCode(k), {}};
    int32_t first, count;
    C.GetItemInds(k, first, count);
    for (int32_t q = first; q < first + count; ++q) {
      int32_t f, n;
      C.GetRingLineInds(q, f, n);
      c.Rings.push_back({int32_t(C.CRings[q].RFlags & 0xFF), std::vector<int32_t>(C.RingLineInds.data() + f,
                                                                                   C.RingLineInds.data() + f + n)});
    }
    r.push_back(std::move(c));
  }
  return r;
}

// The closed square of side S at (X, Y), counter-clockwise as drawn.
Pts Sq(double X, double Y, double S) { return {{X, Y}, {X + S, Y}, {X + S, Y + S}, {X, Y + S}, {X, Y}}; }

struct ContourBuilder : MapLayerTest {
  // A folder of the test's own as the debug files' folder.
  fs::path dir = fs::temp_directory_path() / ("p3r_contfl_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TN_DebStream savedStreams[2];
  int32_t savedChannels[10];
  void SetUp() override {
    MapLayerTest::SetUp();
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int k = 0; k < 2; ++k) savedStreams[k] = N_DebStreams[k];
    std::copy(std::begin(N_DumpChannelFiles), std::end(N_DumpChannelFiles), savedChannels);
    N_DebStreams[0].FileName = p3::SysPath((dir / "Deb_0.txt").string());
    N_DebStreams[1].FileName = p3::SysPath((dir / "Deb_1.txt").string());
  }
  void TearDown() override {
    for (int k = 0; k < 2; ++k) N_DebStreams[k] = savedStreams[k];
    std::copy(std::begin(savedChannels), std::end(savedChannels), N_DumpChannelFiles);
    fs::remove_all(dir);
    MapLayerTest::TearDown();
  }
  std::string DumpFile() const { return p3::ReadFileBytes(p3::SysPath((dir / "ADump_01.~txt").string())); }
};

TEST_F(ContourBuilder, CoveragesGiveTheirContours) {
  struct Case {
    const char* name;
    std::vector<CovLine> lines;
    int32_t outside;
    std::vector<WantCont> want;
  };
  const Case cases[] = {
      {"two regions split by one line",
       {{{{5, 0}, {5, 10}}, 1, 2}, {{{5, 10}, {0, 10}, {0, 0}, {5, 0}}, 0, 1}, {{{5, 0}, {10, 0}, {10, 10}, {5, 10}}, 0, 2}},
       0,
       {{1, {{0, {0, 1}}}}, {2, {{0, {0, 2}}}}}},
      // listed island first: the rings still come outer, hole, island
      {"a hole with an island, depth first",
       {{Sq(13, 13, 4), 1, 2}, {Sq(0, 0, 30), 0, 1}, {Sq(10, 10, 10), 1, 2}},
       0,
       {{1, {{0, {1}}, {1, {2}}, {2, {0}}}}, {2, {{0, {2}}, {1, {0}}}}}},
      {"a closed line alone", {{Sq(0, 0, 1), 0, 3}}, 0, {{3, {{0, {0}}}}}},
      // the singles of the outer ring's envelope lie inside its doubles and
      // the hole's start point between the two
      {"a hole closer to its ring than a single's step",
       {{Sq(0.1, 0.1, 1), 0, 1}, {Sq(0.1 + 1e-10, 0.1 + 1e-10, 1 - 2e-10), 1, 2}},
       0,
       {{1, {{0, {0}}, {1, {1}}}}, {2, {{0, {1}}}}}},
      // two triangles meeting at (0, 0): the walk takes the next line in
      // angle order there, so each triangle is a ring of its own
      {"four lines at one node",
       {{{{0, 0}, {10, -5}, {10, 5}}, 0, 1},
        {{{10, 5}, {0, 0}}, 0, 1},
        {{{0, 0}, {-10, 5}, {-10, -5}}, 0, 1},
        {{{-10, -5}, {0, 0}}, 0, 1}},
       0,
       {{1, {{0, {0, 1}}, {0, {2, 3}}}}}},
      // a line with the region on both sides enters its list twice and is
      // walked there and back
      {"a line inside one region",
       {{{{0, 0}, {10, 0}, {10, 10}}, 0, 1}, {{{10, 10}, {0, 10}, {0, 0}}, 0, 1}, {{{0, 0}, {5, 5}}, 1, 1}},
       0,
       {{1, {{0, {0, 2, 2, 1}}}}}},
      // the outside code and codes <= 0 never form contours
      {"outside code 7", {{Sq(0, 0, 1), 5, 7}, {Sq(2, 0, 1), 0, 7}}, 7, {{5, {{0, {0}}}}}},
      {"no codes", {{Sq(0, 0, 1), -1, -1}}, 0, {}},
      // contours come in code order, whatever the order the codes are met
      // in and however large they are
      {"codes out of order", {{Sq(0, 0, 1), 0, 16000000}, {Sq(2, 0, 1), 0, 3}}, 0,
       {{3, {{0, {1}}}}, {16000000, {{0, {0}}}}}},
  };
  for (const Case& c : cases) {
    Owned<TN_ULines> lines;
    FillCoverage(*lines, c.lines);
    Owned<TN_UContours> conts;
    N_LinesToContours(c.outside, 0, *lines, *conts);
    EXPECT_EQ(ContoursOf(*conts), c.want) << c.name;
    // the rings close, and the region holds a point of its own
    conts->SetLinesLayer(lines.get());
    conts->BuildRingsCoords();
    for (int32_t r = 0; r < conts->WrkNumRings(); ++r) {
      const TN_DPArray& p = conts->CRings[r].RDCoords;
      ASSERT_GE(p.Length(), 3) << c.name;
      EXPECT_EQ(p[0], p[p.Length() - 1]) << c.name << " ring " << r;
    }
  }
}

TEST_F(ContourBuilder, NestedRingsLocatePoints) {
  Owned<TN_ULines> lines;
  FillCoverage(*lines, {{Sq(13, 13, 4), 1, 2}, {Sq(0, 0, 30), 0, 1}, {Sq(10, 10, 10), 1, 2}});
  Owned<TN_UContours> conts;
  N_LinesToContours(0, 0, *lines, *conts);
  conts->SetLinesLayer(lines.get());
  conts->BuildRingsCoords();
  ASSERT_EQ(conts->WrkNumItems, 2);
  const struct {
    TDPoint p;
    int32_t in1, in2;
  } cases[] = {{{5, 5}, 0, 2}, {{12, 12}, 2, 0}, {{15, 15}, 0, 2}, {{10, 15}, 1, 1}, {{40, 5}, 2, 2}};
  for (const auto& t : cases) {
    TN_ContourHit hit;
    EXPECT_EQ(N_DPointInContour(*conts, 0, t.p, hit), t.in1) << t.p.X << "," << t.p.Y;
    EXPECT_EQ(N_DPointInContour(*conts, 1, t.p, hit), t.in2) << t.p.X << "," << t.p.Y;
  }
}

TEST_F(ContourBuilder, OpenBoundaryStopsBeforeTheContoursChange) {
  Owned<TN_ULines> good;
  FillCoverage(*good, {{Sq(0, 0, 1), 0, 4}});
  Owned<TN_UContours> conts;
  N_LinesToContours(0, 0, *good, *conts);
  const std::string before = BinForm(*conts);
  // the square's second line ends 1e-12 short of the first one's start
  Owned<TN_ULines> gap;
  FillCoverage(*gap, {{{{0, 0}, {10, 0}, {10, 10}}, 0, 1}, {{{10, 10}, {0, 10}, {0, 1e-12}}, 0, 1}});
  EXPECT_EQ(AssertOf([&] { N_LinesToContours(0, 0, *gap, *conts); }), "Not closed ring");
  EXPECT_EQ(BinForm(*conts), before);
  EXPECT_EQ(DumpFile(), GeoFixtureText("contour_dump.txt"));
  // a single layer is refused before anything is done
  Owned<TN_ULines> single;
  single->WLCType = 0;
  EXPECT_EQ(AssertOf([&] { N_LinesToContours(0, 0, *single, *conts); }), "Not Double Coords!");
  EXPECT_EQ(BinForm(*conts), before);
}

TEST_F(ContourBuilder, DumpModesAddHeaderAppendAndMessage) {
  Owned<TN_ULines> lines;
  FillCoverage(*lines, {{Sq(0, 0, 1), 0, 1}});
  TN_UDLinesCoverage cov;
  cov.SetLinesLayer(lines.get());
  cov.CollectContLines(0);
  cov.BuildAllConts();
  const std::string body = cov.DumpText();
  std::vector<std::string> messages;
  p3test::HooksScope savedHook(p3::SetMessageLogHooks,
                               p3::TMessageLogHooks{[&](const std::string& s) { messages.push_back(s); }});
  cov.DumpSelf("ADump_01.~txt", 0);
  EXPECT_EQ(DumpFile(), body);
  cov.DumpSelf("ADump_01.~txt", 0);  // created anew
  EXPECT_EQ(DumpFile(), body);
  cov.DumpSelf("ADump_01.~txt", 1 | 2);
  std::string got = DumpFile();
  ASSERT_EQ(got.substr(0, body.size()), body);
  got.erase(0, body.size());
  // "Dump file from  dd.mm.yyyy hh:nn:ss", an empty line, the body
  ASSERT_GT(got.size(), 16u + 19u);
  EXPECT_EQ(got.substr(0, 16), "Dump file from  ");
  EXPECT_EQ(got.substr(16 + 19), "\r\n\r\n" + body);
  EXPECT_TRUE(messages.empty());
  cov.DumpSelf("ADump_01.~txt", 4);
  EXPECT_EQ(DumpFile(), body);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Dump File  " + N_DebugFilesFolder() + "ADump_01.~txt  was created"), std::string::npos)
      << messages[0];
}

TEST_F(ContourBuilder, EveryStepIsTracedToChannelFive) {
  N_DumpChannelFiles[5] = 1;
  N_DebStreams[1].RunStarted = true;  // no run header with the time
  N_DebStreams[1].LineCounter = 1;
  Owned<TN_ULines> lines;
  FillCoverage(*lines, {{{{5, 0}, {5, 10}}, 1, 2}, {{{5, 10}, {0, 10}, {0, 0}, {5, 0}}, 0, 1}});
  Owned<TN_UContours> conts;
  // region 2 has one open line: its walk stops
  EXPECT_EQ(AssertOf([&] { N_LinesToContours(0, 0, *lines, *conts); }), "Not closed ring");
  const std::string want =
      "5 001: **********************  Contour = 1\r\n"
      "5 002: Assemble Rings\r\n"
      "5 003: i=0\r\n"
      "5 004: \r\n"
      "5 005: ***   NewRing=0, NextPtrInd=2\r\n"
      "5 006: Inp NPI=2\r\n"
      "5 007: New NPI=3, RI=0, LI=1\r\n"
      "5 008: Inp NPI=1\r\n"
      "5 009: New NPI=0, RI=0, LI=0\r\n"
      "5 010: i=1\r\n"
      "5 011: **********************  Contour = 2\r\n"
      "5 012: Assemble Rings\r\n"
      "5 013: i=0\r\n"
      "5 014: \r\n"
      "5 015: ***   NewRing=0, NextPtrInd=0\r\n"
      "5 016: Inp NPI=0\r\n";
  EXPECT_EQ(p3::ReadFileBytes(N_DebStreams[1].FileName), want);
}

// The real map: the country rings made a coverage, then one contour a
// country, Lesotho a hole in South Africa.
TEST_F(ContourBuilder, CountryCoverageGivesOneContourACountry) {
  Owned<TN_UDBase> root;
  TN_ULines* lines = ImportCountryLines(root.get());
  ASSERT_NE(lines, nullptr);
  Owned<TN_ULines> single;
  N_RemoveSameFragments(*lines, *single, nullptr, 0);
  Owned<TN_ULines> cov(TN_ULines::CreateOfType(1, "Coverage"));  // the builder takes doubles
  cov->CopyContent(single.get());
  Owned<TN_UContours> conts;
  N_LinesToContours(0, 0, *cov, *conts);
  conts->SetLinesLayer(cov.get());
  conts->BuildRingsCoords();
  EXPECT_EQ(conts->WrkNumItems, 177);
  EXPECT_EQ(conts->WrkNumRings(), 285);
  std::vector<std::pair<int32_t, int32_t>> deep;  // (code, ring) of every ring below level 0
  auto contourOf = [&](int32_t code) {
    for (int32_t k = 0; k < conts->WrkNumItems; ++k)
      if (conts->GetItemCode(k) == code) return k;
    return -1;
  };
  for (int32_t k = 0; k < conts->WrkNumItems; ++k) {
    int32_t first, count;
    conts->GetItemInds(k, first, count);
    for (int32_t r = first; r < first + count; ++r)
      if (conts->CRings[r].RFlags & 0xFF) deep.push_back({conts->GetItemCode(k), r});
  }
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0].first, 710);
  // the hole is Lesotho's ring: the same lines
  const int32_t za = contourOf(710), ls = contourOf(426);
  ASSERT_GE(za, 0);
  ASSERT_GE(ls, 0);
  int32_t f1, n1, f2, n2, lsFirst, lsCount;
  conts->GetRingLineInds(deep[0].second, f1, n1);
  conts->GetItemInds(ls, lsFirst, lsCount);
  ASSERT_EQ(lsCount, 1);
  conts->GetRingLineInds(lsFirst, f2, n2);
  std::vector<int32_t> a(conts->RingLineInds.data() + f1, conts->RingLineInds.data() + f1 + n1);
  std::vector<int32_t> b(conts->RingLineInds.data() + f2, conts->RingLineInds.data() + f2 + n2);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
  // points in layer coordinates (Y negated)
  TN_ContourHit hit;
  const int32_t fr = contourOf(250);
  ASSERT_GE(fr, 0);
  EXPECT_EQ(N_DPointInContour(*conts, fr, {2.35, -48.86}, hit), 0);
  EXPECT_EQ(N_DPointInContour(*conts, za, {27.48, 29.31}, hit), 2);
  EXPECT_EQ(N_DPointInContour(*conts, ls, {27.48, 29.31}, hit), 0);
  EXPECT_EQ(N_DPointInContour(*conts, za, {24.0, 29.0}, hit), 0);
}

}  // namespace
