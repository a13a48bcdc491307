// Tests of the contours layer: rings assembled from shared lines, point
// location through nested rings, contour copies between layers, ring
// statistics, the refused conversions and the binary and text forms with
// their load checks.
#include "geo/contours_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "geo/line_statistics.h"
#include "geo/lines_layer.h"
#include "geo/map_import.h"
#include "geo/projections.h"
#include "map_layer_fixture.h"
#include "tree/record_object.h"

namespace {

struct ContoursLayer : MapLayerTest {};

using Pts = std::vector<TDPoint>;
struct RingDef {
  uint32_t flags;  // level in bits 0-7
  std::vector<int32_t> lines;
};

// A new lines layer of the type holding one-part lines.
TN_ULines* MakeLines(const std::vector<Pts>& lines, int32_t lcType = 1) {
  TN_ULines* l = TN_ULines::CreateOfType(lcType, "Lines");
  TN_ULinesItem buf(lcType);
  for (const Pts& p : lines) {
    buf.Init();
    buf.AddPartDPoints(p.data(), int32_t(p.size()));
    l->PutItem(buf, -1);
  }
  return l;
}

// Appends a contour of the rings, written into the layer's arrays the way
// its readers leave them (ring sentinel after the last ring).
int32_t AddContour(TN_UContours& c, const std::vector<RingDef>& rings, int32_t code = -1) {
  const int32_t e = c.AddItem();
  int32_t r = c.WrkNumRings(), m = c.NumLineInds();
  c.CRings.SetLength(int64_t(r) + int64_t(rings.size()) + 1);
  for (const RingDef& d : rings) {
    c.CRings[r] = TN_CRing{{N_NotAFloat, 0, 0, 0}, d.flags, m, {}, {}};
    c.RingLineInds.SetLength(m + int32_t(d.lines.size()));
    for (int32_t v : d.lines) c.RingLineInds[m++] = v;
    ++r;
  }
  c.CRings[r] = TN_CRing{{N_NotAFloat, 0, 0, 0}, 0, m, {}, {}};
  c.SetNumElems(r);
  if (code >= 0) c.SetItemCode(e, code);
  c.CalcItemEnvRect(e);
  return e;
}

Pts Square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

// Lines: 0 outer square, 1 hole, 2 island in the hole, 3 a second outer
// square, 4-6 a third square cut into three lines whose second line starts
// at the first line's start.
std::vector<Pts> MapLines() {
  return {Square(0, 0, 10, 10),
          Square(2, 2, 6, 6),
          Square(3, 3, 5, 5),
          Square(20, 0, 30, 10),
          {{40, 0}, {50, 0}},
          {{40, 0}, {40, 10}},
          {{50, 0}, {50, 10}, {40, 10}}};
}

}  // namespace

TEST_F(ContoursLayer, NewLayerIsEmptyWithItsClassAndRingSentinel) {
  Owned<TN_UContours> c;
  EXPECT_EQ(c->CI(), N_UContoursCI);
  EXPECT_EQ(c->GetImgInd(), 3);
  EXPECT_EQ(c->WrkNumItems, 0);
  EXPECT_EQ(c->WrkNumRings(), 0);
  ASSERT_GE(c->CRings.Length(), 1);
  EXPECT_EQ(c->CRings[0].EnvRect.Left, N_NotAFloat);
  EXPECT_EQ(c->CRings[0].FirstLineInd, 0);
  EXPECT_EQ(c->GetLinesLayer(), nullptr);
  // a class-code registry entry creates the same class
  Owned<TN_UDBase> made(K_CreateUDByClassCode(N_UContoursCI));
  EXPECT_NE(dynamic_cast<TN_UContours*>(made.get()), nullptr);
  // the stored ring record: envelope first, flags at byte 16
  TN_CRing ring{{1, 2, 3, 4}, 0xA1B2C3D4, 77, {}, {}};
  float left;
  uint32_t flags;
  int32_t first;
  std::memcpy(&left, reinterpret_cast<const char*>(&ring), 4);
  std::memcpy(&flags, reinterpret_cast<const char*>(&ring) + 16, 4);
  std::memcpy(&first, reinterpret_cast<const char*>(&ring) + 20, 4);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(flags, 0xA1B2C3D4u);
  EXPECT_EQ(first, 77);
}

TEST_F(ContoursLayer, RingsAreAssembledFromTheirLinesWithEnvelopes) {
  for (int32_t lcType : {0, 1}) {
    SCOPED_TRACE(lcType);
    Owned<TN_UContours> c;
    c->SetLinesLayer(MakeLines(MapLines(), lcType));
    AddContour(*c, {{0, {0}}, {1, {1}}});
    AddContour(*c, {{0, {4, 5, 6}}});
    c->WEnvRect.Left = N_NotAFloat;
    c->BuildRingsCoords();
    EXPECT_EQ(c->WLCType, lcType);
    // the three-line ring is closed: the first line is taken reversed
    const Pts want = {{50, 0}, {40, 0}, {40, 10}, {50, 10}, {50, 0}};
    Pts got;
    if (lcType) {
      got.assign(c->CRings[2].RDCoords.begin(), c->CRings[2].RDCoords.end());
      EXPECT_EQ(c->CRings[2].RFCoords.Length(), 0);
    } else {
      for (const TFPoint& p : c->CRings[2].RFCoords) got.push_back({p.X, p.Y});
      EXPECT_EQ(c->CRings[2].RDCoords.Length(), 0);
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(N_SameDPoints(got[i], want[i])) << i;
    const TFRect e1 = c->CRings[1].EnvRect, c1 = c->CItems[1].EnvRect;
    EXPECT_EQ(std::vector<float>({e1.Left, e1.Top, e1.Right, e1.Bottom}), std::vector<float>({2, 2, 6, 6}));
    EXPECT_EQ(std::vector<float>({c1.Left, c1.Top, c1.Right, c1.Bottom}), std::vector<float>({40, 0, 50, 10}));
    EXPECT_EQ(c->WEnvRect.Left, 0);
    EXPECT_EQ(c->WEnvRect.Right, 50);
    // stale caches: ClearRingsCoords marks them, the next build refills them
    c->ClearRingsCoords();
    EXPECT_EQ(c->WEnvRect.Left, N_NotAFloat);
    EXPECT_EQ(c->CRings[0].RFCoords.Length() + c->CRings[0].RDCoords.Length(), 0);
    c->BuildRingsCoords();
    EXPECT_EQ(c->CRings[0].RFCoords.Length() + c->CRings[0].RDCoords.Length(), 5);
  }
}

TEST_F(ContoursLayer, PointLocationWalksTheNestedRings) {
  Owned<TN_UContours> c;
  c->SetLinesLayer(MakeLines(MapLines()));
  // outer square, its hole, an island in the hole, a second outer square
  AddContour(*c, {{0, {0}}, {1, {1}}, {2, {2}}, {0, {3}}});
  AddContour(*c, {{0, {0}}});
  c->BuildRingsCoords();
  const struct {
    int32_t item;
    TDPoint p;
    int32_t result, ring, level;
  } cases[] = {
      {0, {1, 1}, 0, 0, 0},       // in the first ring, out of the hole: decided at the second outer ring
      {0, {2.5, 2.5}, 2, -1, -1},  // in the hole
      {0, {4, 4}, 0, 2, 0},       // on the island
      {0, {25, 5}, 0, 3, 0},      // only in the second outer ring: decided at the end
      {0, {10, 5}, 1, 0, 0},      // on the first ring
      {0, {2, 4}, 1, 1, 1},       // on the hole's ring
      {0, {15, 5}, 2, -1, -1},    // between the outer rings
      {1, {5, 5}, 0, 0, 0},       // one ring of level 0: inside
      {1, {0, 5}, 1, 0, 0},       // on it
      {1, {11, 5}, 2, -1, -1},    // outside its envelope
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.item << " (" << t.p.X << ", " << t.p.Y << ")");
    TN_ContourHit hit;
    EXPECT_EQ(N_DPointInContour(*c, t.item, t.p, hit), t.result);
    EXPECT_EQ(hit.RingInd, t.ring);
    EXPECT_EQ(hit.Level, t.level);
  }
}

TEST_F(ContoursLayer, PointOutsideTheEnvelopeTestsNoRing) {
  Owned<TN_UContours> c;
  c->SetLinesLayer(MakeLines(MapLines()));
  AddContour(*c, {{0, {0}}});
  c->BuildRingsCoords();
  // a ring that would answer for the point if it were tested: an empty
  // cache under an envelope holding the point fails the ring test
  c->CRings[0].RDCoords = TN_DPArray();
  c->CRings[0].EnvRect = {0, 0, 100, 100};
  TN_ContourHit hit;
  EXPECT_EQ(N_DPointInContour(*c, 0, {50, 50}, hit), 2);
  EXPECT_NE(ErrorOf([&] { N_DPointInContour(*c, 0, {5, 5}, hit); }), "");
  for (int32_t item : {-1, 1})
    EXPECT_EQ(ErrorOf([&] { N_DPointInContour(*c, item, {5, 5}, hit); }).rfind("Bad ItemInd", 0), 0u) << item;
}

TEST_F(ContoursLayer, CopyContourNeedsTheSameLinesLayer) {
  Owned<TN_UContours> src;
  src->SetLinesLayer(MakeLines(MapLines()));
  AddContour(*src, {{0, {3}}}, 7);
  AddContour(*src, {{0, {0}}, {1, {1}}, {2, {2}}}, 12);
  // an empty layer without lines adopts the source's and copies
  Owned<TN_UContours> dst;
  EXPECT_EQ(dst->CopyContour(*src, 1), 0);
  EXPECT_EQ(dst->GetLinesLayer(), src->GetLinesLayer());
  EXPECT_EQ(dst->CopyContour(*src, 0), 1);
  EXPECT_EQ(dst->CopyContour(*src, 1), 2);
  EXPECT_EQ(dst->WrkNumRings(), 7);
  EXPECT_EQ(dst->NumLineInds(), 7);
  EXPECT_EQ(dst->GetItemCode(0), 12);
  EXPECT_EQ(dst->GetItemCode(1), 7);
  const int32_t wantFirst[] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int32_t wantLines[] = {0, 1, 2, 3, 0, 1, 2};
  const uint32_t wantLevels[] = {0, 1, 2, 0, 0, 1, 2};
  for (int32_t r = 0; r < 7; ++r) {
    EXPECT_EQ(dst->CRings[r].FirstLineInd, wantFirst[r]);
    EXPECT_EQ(dst->RingLineInds[r], wantLines[r]);
    EXPECT_EQ(dst->CRings[r].RFlags, wantLevels[r]);
  }
  EXPECT_EQ(dst->CRings[7].FirstLineInd, 7);
  EXPECT_EQ(dst->CItems[1].EnvRect.Left, 20);
  EXPECT_EQ(dst->WEnvRect.Left, N_NotAFloat);
  // copies within one layer
  EXPECT_EQ(dst->CopyContour(*dst, 1), 3);
  EXPECT_EQ(dst->RingLineInds[7], 3);
  // another lines layer: refused, nothing added
  Owned<TN_UContours> other;
  other->SetLinesLayer(MakeLines(MapLines()));
  AddContour(*other, {{0, {0}}});
  EXPECT_EQ(dst->CopyContour(*other, 0), -1);
  EXPECT_EQ(dst->WrkNumItems, 4);
  // a contour without rings: refused
  src->SetEmptyFlags(0, 1);
  EXPECT_EQ(dst->CopyContour(*src, 0), -1);
}

TEST_F(ContoursLayer, StatisticsCountRingsByLevel) {
  Owned<TN_UContours> c;
  c->SetLinesLayer(MakeLines(MapLines()));
  AddContour(*c, {{0, {0}}, {1, {1}}, {0x101, {2}}});  // bits above the level are kept apart
  AddContour(*c, {{3, {3}}});
  AddContour(*c, {});
  p3::TStringList lines;
  c->AddStatInfoToStrings(lines);
  std::vector<std::string> tail;
  for (int i = lines.Count() - 26; i < lines.Count(); ++i) tail.push_back(lines[i]);
  const std::vector<std::string> want = {
      "   Number of Non empty Items: 2",
      "   Number of MultiPart Items: 1",
      " Max Parts in MultiPart Item: 3",
      " Avr.Parts in MultiPart Item: 3.0",
      "             Number of Lines: 4",
      "      Number of Closed Lines: 4",
      " Number of Non Zero Segments: 16",
      "     Number of Zero Segments: 0",
      "",
      "      Whole Number of Points: 20",
      "          Min Points in Line: 5",
      "          Max Points in Line: 5",
      "      Average Points in Line: 5.0",
      "    Sum of all Segment Sizes: 1.04E+002",
      "            Min Segment Size: 2.00E+000",
      "            Max Segment Size: 1.00E+001",
      "        Average Segment Size: 6.50E+000",
      "       Min Line EnvRect Size: 2.00E+000",
      "       Max Line EnvRect Size: 1.00E+001",
      "   Average Line EnvRect Size: 6.50E+000",
      "",
      "              Max Ring Level: 3",
      "     Number of Level 0 Rings: 1",
      "     Number of Level 1 Rings: 2",
      "     Number of Level 2 Rings: 0",
      "   Number of Level >=3 Rings: 1",
  };
  EXPECT_EQ(tail, want);
  EXPECT_NE(c->WEnvRect.Left, N_NotAFloat);  // rebuilt on the way
  // a layer without contours: min points 0
  Owned<TN_UContours> none;
  lines.Clear();
  none->AddStatInfoToStrings(lines);
  EXPECT_EQ(N_LineInfo->MinPoints, 0);
  EXPECT_EQ(lines[lines.Count() - 5], "              Max Ring Level: 0");
}

TEST_F(ContoursLayer, StatisticsOfLayersWithoutRingsShowTheResetValues) {
  // after a report of rings, the shared collector starts again from its
  // reset values: min points 0 without contours, 2147483647 when the
  // contours exist but hold no ring
  const std::string noRings =
      "\n"
      "              Max Ring Level: 0\n"
      "     Number of Level 0 Rings: 0\n"
      "     Number of Level 1 Rings: 0\n"
      "     Number of Level 2 Rings: 0\n"
      "   Number of Level >=3 Rings: 0\n";
  for (int32_t lcType : {0, 1}) {
    SCOPED_TRACE(lcType);
    Owned<TN_UContours> busy, none, empty;
    busy->SetLinesLayer(MakeLines(MapLines(), lcType));
    AddContour(*busy, {{0, {0}}, {1, {1}}});
    empty->SetLinesLayer(MakeLines(MapLines(), lcType));
    AddContour(*empty, {});
    AddContour(*empty, {});
    empty->SetEmptyFlags(1, 1);
    const std::string first = StatsAfterBase(*busy);
    EXPECT_NE(first.find("             Number of Lines: 2\n"), std::string::npos) << first;
    EXPECT_EQ(StatsAfterBase(*none), GeoFixtureText("line_stats_no_items.txt") + noRings);
    EXPECT_EQ(StatsAfterBase(*empty), GeoFixtureText("line_stats_reset.txt") + noRings);
    EXPECT_EQ(StatsAfterBase(*busy), first);
  }
}

TEST_F(ContoursLayer, ConversionsAreRefused) {
  Owned<TN_UContours> c;
  TN_GeoProjPar par;
  const std::function<void()> ops[] = {
      [&] { c->ConvCoordsByProc(0, TN_DPConvFunc()); },
      [&] { c->AffConvCoords4(TN_AffCoefs4{}); },
      [&] { c->AffConvCoords6(TN_AffCoefs6{}); },
      [&] { c->AffConvCoords8(TN_AffCoefs8{}); },
      [&] { c->GeoProjCoords(par, 0); },
  };
  for (const auto& op : ops) EXPECT_EQ(ErrorOf(op).rfind("Cannot convert UContours!", 0), 0u);
}

// ---- stored forms

namespace {
// A layer of three contours (one marked empty) over a lines layer, with
// codes and ring flags beyond the level.
void FillSample(TN_UContours& c) {
  c.SetLinesLayer(MakeLines(MapLines()));
  c.WAccuracy = 2;
  AddContour(c, {{0, {0}}, {0x8001, {1}}, {2, {2}}}, 5);
  AddContour(c, {{0, {4, 5, 6}}});
  AddContour(c, {{0, {3}}}, 900);
  c.SetEmptyFlags(1, 1);
}
}  // namespace

TEST_F(ContoursLayer, BinaryFormRoundTrips) {
  Owned<TN_UContours> c;
  FillSample(*c);
  c->CalcEnvRect();
  const std::string bytes = BinForm(*c);
  Owned<TN_UContours> back;
  ASSERT_EQ(ReadBin(*back, bytes), "");
  EXPECT_EQ(BinForm(*back), bytes);
  EXPECT_EQ(back->WrkNumRings(), 5);
  EXPECT_EQ(back->CRings[1].RFlags, 0x8001u);
  EXPECT_EQ(back->CRings[1].EnvRect.Right, 6);  // envelopes are stored, caches are not
  EXPECT_EQ(back->CRings[1].RDCoords.Length(), 0);
  // the cache bytes of every stored ring are zero
  const size_t rings = bytes.size() - 4 * (1 + 7) - 32 * 6;
  for (int r = 0; r < 6; ++r)
    EXPECT_EQ(bytes.substr(rings + 32 * r + 24, 8), std::string(8, '\0')) << r;
  // with empty caches on both sides the fields are the same
  for (int r = 0; r < 5; ++r) c->CRings[r].RDCoords = TN_DPArray();
  EXPECT_TRUE(back->SameFields(c.get(), 0));
  back->CRings[2].RFlags ^= 0x100;
  EXPECT_FALSE(back->SameFields(c.get(), 0));
}

TEST_F(ContoursLayer, TextFormRoundTripsAndReadsAnnouncedRings) {
  Owned<TN_UContours> c;
  FillSample(*c);
  const std::string t = TextForm(*c);
  EXPECT_NE(t.find("WrkNumRings=5"), std::string::npos) << t;
  const std::vector<std::string> lines = {
      "000000  \" 0 5 \"  $00  3 *", "$0000 1", "0", "$8001 1", "1", "$0002 1", "2",
      "000001  \" \"  $02  1 *",     "$0000 3", "4 5 6",
      "000002  \" 0 900 \"  $00  1 *", "$0000 1", "3", "_End_of_Array_"};
  size_t pos = 0;
  for (const std::string& l : lines) {
    const size_t at = t.find(l, pos);
    ASSERT_NE(at, std::string::npos) << l << "\n" << t;
    pos = at + l.size();
  }
  Owned<TN_UContours> back;
  ASSERT_EQ(ReadText(*back, t), "");
  EXPECT_EQ(TextForm(*back), t);
  EXPECT_EQ(back->WrkNumItems, 3);
  EXPECT_EQ(back->WrkNumRings(), 5);
  EXPECT_EQ(back->NumLineInds(), 7);
  EXPECT_EQ(back->CRings[1].RFlags, 0x8001u);
  EXPECT_EQ(back->CRings[4].FirstLineInd, 6);
  EXPECT_EQ(back->GetItemCode(2), 900);
  EXPECT_EQ(back->WEnvRect.Left, N_NotAFloat);
  Owned<TN_UContours> again;
  ASSERT_EQ(ReadText(*again, t), "");
  EXPECT_TRUE(again->SameFields(back.get(), 0));
  // a read layer works once its lines layer is set
  back->SetLinesLayer(MakeLines(MapLines()));
  back->BuildRingsCoords();
  TN_ContourHit hit;
  EXPECT_EQ(N_DPointInContour(*back, 2, {25, 5}, hit), 0);
}

TEST_F(ContoursLayer, EmptyLayerWritesTheEndTokenAlone) {
  Owned<TN_UContours> c;
  const std::string t = TextForm(*c);
  EXPECT_EQ(t.find("WrkNumRings"), std::string::npos) << t;
  EXPECT_NE(t.find("_End_of_Array_"), std::string::npos) << t;
  Owned<TN_UContours> back;
  ASSERT_EQ(ReadText(*back, t), "");
  EXPECT_EQ(back->WrkNumItems, 0);
  const std::string bytes = BinForm(*c);
  ASSERT_EQ(ReadBin(*back, bytes), "");
  EXPECT_EQ(BinForm(*back), bytes);
}

TEST_F(ContoursLayer, DamagedFormsGiveLoadErrors) {
  Owned<TN_UContours> c;
  FillSample(*c);
  const std::string bytes = BinForm(*c);
  // offsets from the end: entries (4 + 7 * 4), ring records (4 + 6 * 32)
  const size_t entries = bytes.size() - 4 * 8;
  const size_t rings = entries - 32 * 6 - 4;
  const auto put = [](std::string b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in the entries", bytes.substr(0, bytes.size() - 2)},
      {"ring count off by one", put(bytes, rings, 7)},
      {"huge ring count", put(bytes, rings, 0x7FFFFFFF)},
      {"ring 0 not at entry 0", put(bytes, rings + 4 + 20, 1)},
      {"a ring without lines", put(bytes, rings + 4 + 32 * 2 + 20, 1)},
      {"sentinel past the entries", put(bytes, rings + 4 + 32 * 5 + 20, 10)},
      {"entry count off", put(bytes, entries, 6)},
      {"negative line", put(bytes, entries + 4 + 8, -3)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Owned<TN_UContours> back;
    EXPECT_NE(ReadBin(*back, k.bytes), "");
    EXPECT_EQ(back->WrkNumItems, 0);
    EXPECT_EQ(back->WrkNumRings(), 0);
  }
  const std::string t = TextForm(*c);
  const auto replace = [&t](const std::string& from, const std::string& to) {
    std::string s = t;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
  } texts[] = {
      {"bad flags", replace("$8001 1", "$80z1 1")},
      {"no line count", replace("$0000 3", "$0000 x")},
      {"zero lines", replace("$0000 3", "$0000 0")},
      {"negative line", replace("4 5 6", "4 -5 6")},
      {"lines cut", replace("4 5 6 \n", "4\n")},
      {"ring count beyond the text", replace("$02  1 *", "$02  99999 *")},
      {"huge WrkNumRings", replace("WrkNumRings=5", "WrkNumRings=2000000000")},
  };
  for (const auto& k : texts) {
    SCOPED_TRACE(k.what);
    Owned<TN_UContours> back;
    EXPECT_NE(ReadText(*back, k.text), "");
    EXPECT_EQ(back->WrkNumItems, 0);
  }
}

// ---- the real map: one contour a country ring

TEST_F(ContoursLayer, CountryRingsLocateCapitals) {
  Owned<TN_UDBase> root;
  TN_ULines* lines = ImportCountryLines(root.get());
  ASSERT_NE(lines, nullptr);
  Owned<TN_UContours> c;
  c->SetLinesLayer(lines);
  for (int32_t i = 0; i < lines->WrkNumItems; ++i) AddContour(*c, {{0, {i}}}, lines->GetItemCode(i));
  c->BuildRingsCoords();
  const struct {
    const char* city;
    TDPoint p;  // longitude, -latitude
    int32_t code;
  } cases[] = {{"Paris", {2.35, -48.86}, 250},    {"Canberra", {149.13, 35.28}, 36},
               {"Brasilia", {-47.88, 15.79}, 76}, {"Ottawa", {-75.70, -45.42}, 124},
               {"Nairobi", {36.82, 1.29}, 404},   {"Mid-Atlantic", {-30, -30}, -1}};
  for (const auto& t : cases) {
    std::vector<int32_t> found;
    for (int32_t i = 0; i < c->WrkNumItems; ++i) {
      TN_ContourHit hit;
      if (N_DPointInContour(*c, i, t.p, hit) == 0) found.push_back(c->GetItemCode(i));
    }
    EXPECT_EQ(found, t.code < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{t.code}) << t.city;
  }
  // every ring is one closed line of its country's points
  p3::TStringList stats;
  c->AddStatInfoToStrings(stats);
  const TN_LineInfo& info = *N_LineInfo;
  EXPECT_EQ(info.NumLines, 286);
  EXPECT_EQ(info.NumClosedLines, 286);
  EXPECT_EQ(info.NumPoints, 10587);
  EXPECT_EQ(info.NumNonEmptyItems, 286);
  EXPECT_EQ(info.NumMultiPartItems, 0);
}
