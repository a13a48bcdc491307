// Tests of the MIF/MID import: the objects of each kind, the MID columns of
// codes and labels with either delimiter, the target objects found or made
// under the roots, the map layer step and status texts through their hooks,
// the failures that keep what was appended, and the real countries-110m map.
#include "geo/hooks.h"
#include "geo/map_import.h"
#include "geo/status_texts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/info_watch.h"
#include "geo/lines_layer.h"
#include "geom/envelopes.h"
#include "hooks_scope.h"
#include "map_layer_fixture.h"
#include "platform/files.h"
#include "tree/record_object.h"

namespace {

// Joins the name to the geo fixtures directory. An empty name gives that directory with its
// trailing slash, which the failure test puts in front of its relative error texts.
std::string Fixture(const char* name) { return std::string(P3_FIXTURES) + "/geo/" + name; }

// Gives each test two empty roots for N_ImportMIF, one for data objects and one for map layers,
// and replaces the two hooks with recorders. Tests then check the tree under data and what the
// hooks left in steps and status.
struct MapImport : MapLayerTest {
  // Optional so that the roots are created only after the base SetUp has registered the classes,
  // and can be freed before the base TearDown. The raw pointers below borrow from these holders
  // and dangle once they are reset.
  std::optional<Owned<TN_UDBase>> dataHolder, mapsHolder;
  TN_UDBase* data = nullptr;
  TN_UDBase* maps = nullptr;
  std::vector<TN_MapLayerSetup> steps;
  std::vector<std::string> status;
  std::optional<p3test::HooksScope<TN_MapLayerSetupHooks>> setupScope;
  std::optional<p3test::HooksScope<TN_StatusTextHooks>> statusScope;

  void SetUp() override {
    MapLayerTest::SetUp();
    // The base fixture does not make this call; label imports store their texts in a TK_UDRArray.
    K_RegisterUDRArrayClass();
    data = dataHolder.emplace().get();
    maps = mapsHolder.emplace().get();
    data->ObjName = "Data";
    maps->ObjName = "Maps";
    // Both lambdas capture this and append to the fixture's vectors, so the scopes must end while
    // the fixture is still alive; TearDown resets them explicitly.
    setupScope.emplace(N_SetMapLayerSetupHooks,
                       TN_MapLayerSetupHooks{[this](const TN_MapLayerSetup& s) { steps.push_back(s); }});
    statusScope.emplace(N_SetStatusTextHooks,
                        TN_StatusTextHooks{[this](const std::string& s) { status.push_back(s); }});
  }
  // Undoes SetUp in reverse: hooks first, so that nothing reaches the recorders any more, then the
  // roots, and the base tear-down last, while no test object is left in the trees.
  void TearDown() override {
    setupScope.reset();
    statusScope.reset();
    dataHolder.reset();
    mapsHolder.reset();
    MapLayerTest::TearDown();
  }
  // The params string is a list of numbers. As the tests show, the second is the 1-based MID
  // column of the codes, the third that of the labels and the fourth the dimension the codes go
  // to; a column of 0 means none. Flags and colours keep their defaults unless the test sets them.
  TN_MIFImportParams Params(const char* kind, const char* file, const char* params = "0 0 0 0") {
    TN_MIFImportParams p;
    p.Kind = kind;
    p.Suffix = "Map";
    p.FileName = Fixture(file);
    p.DataRoot = data;
    p.MapRoot = maps;
    p.Params = params;
    return p;
  }
  TN_UDBase* CObjects() { return data->DirChildByObjName("CObjects"); }
  // Null covers three cases: no CObjects yet, no child of that name, or a child of another class.
  // Tests assert on the result before they use it, or compare it with null to show that a layer is
  // absent.
  template <class T>
  T* Layer(const char* name) {
    TN_UDBase* c = CObjects();
    return c ? dynamic_cast<T*>(c->DirChildByObjName(name)) : nullptr;
  }
};

// The layer keeps the points of its items in one shared array, and GetItemInds gives the item's
// start and count in it. The result is a copy, so a later import that empties the layer does not
// affect it.
std::vector<TDPoint> ItemPoints(TN_UDPoints& l, int32_t item) {
  int32_t first, count;
  l.GetItemInds(item, first, count);
  return std::vector<TDPoint>(l.DPoints.data() + first, l.DPoints.data() + first + count);
}

// Reads part 0 only, which is the whole item as long as it has one part; the countries test checks
// GetNumParts for that reason.
std::vector<TDPoint> LinePoints(TN_ULines& l, int32_t item) {
  TN_DPArray a;
  l.GetPartDCoords(item, 0, a);
  return std::vector<TDPoint>(a.begin(), a.end());
}

// Sizes are compared first, so that indexing b with a's range stays in bounds. Whether two points
// are equal is left to N_SameDPoints.
bool Same(const std::vector<TDPoint>& a, const std::vector<TDPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!N_SameDPoints(a[i], b[i])) return false;
  return true;
}

}  // namespace

TEST_F(MapImport, PointsTakeObjectPositionsAndCodesOfTheirRows) {
  TN_MIFImportParams p = Params("points", "mif/objects.mif", "0 2 0 3");
  p.Flags = 0x5000 | 0x20000;  // sign shape 5 shr 10, size 2 + 3
  p.Color1 = 0xFF;
  p.Color2 = 0xFF00;
  // The result counts the objects read, not the items stored: the NONE object is the fifth,
  // although the layer gets four items.
  EXPECT_EQ(N_ImportMIF(p), 5);
  auto* pts = Layer<TN_UDPoints>("PMap");
  ASSERT_NE(pts, nullptr);
  // POINT (10, -20); PLINE mean; REGION mean with its repeated first point;
  // NONE adds nothing but takes row 3; the last point takes row 4
  const std::vector<std::vector<TDPoint>> want = {{{10, -20}}, {{2, -2}}, {{2, -1}}, {{1, -2}}};
  const int32_t codes[] = {17, 18, 19, 21};
  ASSERT_EQ(pts->WrkNumItems, 4);
  for (int32_t i = 0; i < 4; ++i) {
    // The polyline (0,0), (3,0), (3,-6) gives (6/3, -6/3) = (2,-2). The region (0,0), (4,0),
    // (4,-4), (0,0) is divided by four points, not three: (8/4, -4/4) = (2,-1).
    EXPECT_TRUE(Same(ItemPoints(*pts, i), want[i])) << i;
    int32_t c1, c2;
    pts->GetItemDimCodes(i, 3, c1, c2);
    EXPECT_EQ(c1, codes[i]) << i;
    EXPECT_EQ(c2, -1) << i;
    EXPECT_EQ(pts->GetItemCode(i), -1) << i;  // nothing in dimension 0
  }
  EXPECT_EQ(pts->WComment.str(), "Created from " + Fixture("mif/objects.mif"));
  // Taken over the four stored points: X runs from 1 to 10 and Y from -20 to -1. Top is the
  // smaller Y, so the rectangle is not flipped for map coordinates.
  EXPECT_EQ(pts->WEnvRect.Left, 1);
  EXPECT_EQ(pts->WEnvRect.Top, -20);
  EXPECT_EQ(pts->WEnvRect.Right, 10);
  EXPECT_EQ(pts->WEnvRect.Bottom, -1);
  ASSERT_EQ(steps.size(), 1u);
  const TN_MapLayerSetup& s = steps[0];
  EXPECT_EQ(s.MapRoot, maps);
  EXPECT_EQ(s.Name, "MLMap");
  EXPECT_EQ(s.LayerType, 1);
  EXPECT_EQ(s.PenColor, 0xFF);
  EXPECT_EQ(s.BrushColor, 0xFF00);
  // 0x5000 is 20480, and divided by 1024 it gives shape 20. The size comes from 0x20000 / 65536 =
  // 2, plus 3, which is 5.
  EXPECT_EQ(s.SignShape, 0x5000 >> 10);
  EXPECT_EQ(s.SignSize, 5.0f);
  EXPECT_EQ(s.CObj, pts);
  EXPECT_EQ(s.LabelTexts, nullptr);
  EXPECT_TRUE(status.empty());  // reporting is off
}

TEST_F(MapImport, LinesTakePolylinesAndRegionsAndPassOverPoints) {
  // the debug lines go to channel 3, routed to a file of this test
  const std::filesystem::path deb = std::filesystem::temp_directory_path() /
                                    ("p3_mapimport_" + std::to_string(::getpid()) + "_deb.txt");
  // The stream and the route are globals shared with other tests. They are put back right after
  // the import, ahead of the first assertion, because a failing ASSERT leaves the function at
  // once.
  const TN_DebStream saved = N_DebStreams[0];
  const int32_t savedRoute = N_DumpChannelFiles[3];
  N_DebStreams[0] = TN_DebStream{-1, p3::SysPath(deb.string()), 1, false};
  N_DumpChannelFiles[3] = 0;
  // With the third and fourth numbers left out, the codes of column 2 land in dimension 0, where
  // GetItemCode reads them.
  TN_MIFImportParams p = Params("LINES", "mif/objects.mif", "3 2");
  p.Flags = 0x31 | 0x400;  // reporting on; bits 4-5 for the map layer
  p.Color1 = 3;
  const int32_t objects = N_ImportMIF(p);
  N_DebStreams[0] = saved;
  N_DumpChannelFiles[3] = savedRoute;
  std::string dump;
  p3::TryReadFileBytes(p3::SysPath(deb.string()), dump);
  std::filesystem::remove(deb);
  EXPECT_EQ(objects, 5);
  auto* lines = Layer<TN_ULines>("LMap");
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->WLCType, 1);
  EXPECT_EQ(lines->WAccuracy, 4);
  ASSERT_EQ(lines->WrkNumItems, 2);
  EXPECT_TRUE(Same(LinePoints(*lines, 0), {{0, 0}, {3, 0}, {3, -6}}));
  EXPECT_TRUE(Same(LinePoints(*lines, 1), {{0, 0}, {4, 0}, {4, -4}, {0, 0}}));
  EXPECT_EQ(lines->GetItemCode(0), 18);
  EXPECT_EQ(lines->GetItemCode(1), 19);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].LayerType, 3);
  // Of the bits in 0x31 only 4 and 5 reach the map layer: 0x31 & 0x30 = 0x30. Bit 0, which turns
  // reporting on, is not passed along.
  EXPECT_EQ(steps[0].FlagsOr, 0x30u);
  EXPECT_EQ(steps[0].PenColor, 3);
  EXPECT_EQ(steps[0].CObj, lines);
  const std::string name = Fixture("mif/objects.mif");
  EXPECT_EQ(status, (std::vector<std::string>{"Begin Import from " + name, "End Import from " + name}));
  const std::string path = "CObjects\\LMap";  // from the top of the data root's tree
  for (const std::string& l : {std::string("3 001: \r\n"), "3 002: Begin Import from " + name + "\r\n",
                               "3 003: CObjName: " + path + "\r\n", "3 004: End Import from " + name + "\r\n"})
    EXPECT_NE(dump.find(l), std::string::npos) << l << dump;
  // bit 9 appends to the found layer and extends its comment
  p.Flags = 0x200;
  N_ImportMIF(p);
  EXPECT_EQ(lines->WrkNumItems, 4);
  EXPECT_EQ(lines->WComment.str(), "Created from " + name + " + objects.mif");
  // Two items from the first run plus two appended make four, so item 3 is the second copy of the
  // region held by item 1.
  EXPECT_TRUE(Same(LinePoints(*lines, 3), LinePoints(*lines, 1)));
  // without it the layer is emptied first
  p.Flags = 0;
  N_ImportMIF(p);
  EXPECT_EQ(lines->WrkNumItems, 2);
  EXPECT_EQ(Layer<TN_ULines>("LMap"), lines);
}

TEST_F(MapImport, LabelsStayParallelToTheItems) {
  const struct {
    const char* params;
    std::vector<std::string> labels;
  } cases[] = {
      {"0 0 3", {"A, label", "B", "C", "\xcc\xee\xf1\xea\xe2\xe0"}},  // the CP1251 bytes as they are
      {"0 0 0", {"Label0", "Label1", "Label2", "Label3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    // Each case expects exactly one recorded step, so the step of the case before must go.
    steps.clear();
    // The kind is spelled in mixed case here, and in lower and upper case in other tests: its case
    // does not matter.
    TN_MIFImportParams p = Params("Labels", "mif/objects.mif", c.params);
    p.Color1 = 0x123456;
    N_ImportMIF(p);
    auto* pts = Layer<TN_UDPoints>("PMap");
    auto* texts = Layer<TK_UDRArray>("DSMap");
    ASSERT_NE(pts, nullptr);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(pts->WrkNumItems, 4);
    ASSERT_EQ(texts->ALength(), 4);
    // Text i belongs to item i, not to MID row i. The NONE object adds neither an item nor a text,
    // so the last point, from row 4, is item 3 and its generated label is Label3.
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(static_cast<p3::HString*>(texts->ElemPtr(i))->str(), c.labels[size_t(i)]) << i;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].LayerType, 5);
    // For labels Color1 arrives as the label colour, while for points and lines it is the pen
    // colour.
    EXPECT_EQ(steps[0].LabelColor, 0x123456);
    EXPECT_EQ(steps[0].LabelTexts, texts);
    EXPECT_EQ(steps[0].CObj, pts);
  }
  // the second run found the string array and the layer again
  EXPECT_EQ(CObjects()->DirLength(), 2);
}

TEST_F(MapImport, TabsSplitRowsWithoutADelimiterLine) {
  N_ImportMIF(Params("POINTS", "mif/tabs.mif", "0 1"));
  auto* pts = Layer<TN_UDPoints>("PMap");
  ASSERT_NE(pts, nullptr);
  ASSERT_EQ(pts->WrkNumItems, 2);
  EXPECT_EQ(pts->GetItemCode(0), 5);
  EXPECT_EQ(pts->GetItemCode(1), 6);
  EXPECT_TRUE(Same(ItemPoints(*pts, 1), {{1.5, -1.5}}));  // the mean of a one-section PLINE MULTIPLE
  N_ImportMIF(Params("LABELS", "mif/tabs.mif", "0 0 2"));
  auto* texts = Layer<TK_UDRArray>("DSMap");
  ASSERT_NE(texts, nullptr);
  // The comma stays inside the field because TAB is the delimiter when the file names none.
  EXPECT_EQ(static_cast<p3::HString*>(texts->ElemPtr(0))->str(), "x,y");
  EXPECT_EQ(static_cast<p3::HString*>(texts->ElemPtr(1))->str(), "\"q\"");  // no quote character with TAB
}

TEST_F(MapImport, RerunReusesTheLayerAndTheMapLayerStep) {
  N_ImportMIF(Params("POINTS", "mif/objects.mif"));
  auto* first = Layer<TN_UDPoints>("PMap");
  N_ImportMIF(Params("POINTS", "mif/tabs.mif"));
  EXPECT_EQ(Layer<TN_UDPoints>("PMap"), first);
  EXPECT_EQ(first->WrkNumItems, 2);  // the second run's objects only
  EXPECT_EQ(CObjects()->DirLength(), 1);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1].CObj, first);
  // without a hook the step is skipped; an unknown kind stores nothing
  p3test::HooksScope noSetup(N_SetMapLayerSetupHooks, TN_MapLayerSetupHooks{});
  // The file is still read to its end for an unknown kind, hence the count of 5 with no new child
  // under CObjects.
  EXPECT_EQ(N_ImportMIF(Params("AREAS", "mif/objects.mif")), 5);
  EXPECT_EQ(CObjects()->DirLength(), 1);
  EXPECT_EQ(steps.size(), 2u);
}

TEST_F(MapImport, ClearingFlagEmptiesBothRoots) {
  N_ImportMIF(Params("POINTS", "mif/objects.mif"));
  Owned<TN_UDBase> extra;
  // The recording hook builds no map layers, so a child is added by hand; without it the map root
  // would have nothing to clear and the check for 0 would prove little.
  maps->AddOneChildV(extra.get());
  TN_MIFImportParams p = Params("LINES", "mif/objects.mif");
  p.Flags = 0x100;
  N_ImportMIF(p);
  EXPECT_EQ(maps->DirLength(), 0);
  // The points layer of the first run is gone while the new lines layer exists, so the clearing
  // comes before the import creates its objects.
  EXPECT_EQ(Layer<TN_UDPoints>("PMap"), nullptr);
  ASSERT_NE(Layer<TN_ULines>("LMap"), nullptr);
  EXPECT_EQ(Layer<TN_ULines>("LMap")->WrkNumItems, 2);
}

TEST_F(MapImport, FailuresNameFileAndLineAndKeepTheItemsAppended) {
  const struct {
    const char* file;
    const char* params;
    std::string error;  // the file (relative to the fixtures) and the text
    int32_t items;      // appended before the failure
  } cases[] = {
      {"mif/missing.mif", "0 0", "Cannot read " + Fixture("mif/missing.mif"), 0},
      {"mif/region2.mif", "0 0", "mif/region2.mif, line 4: Not Implemented!", 1},
      {"mif/pline_multiple2.mif", "0 0", "mif/pline_multiple2.mif, line 6: Not Implemented!", 1},
      {"mif/no_data.mif", "0 0", "mif/no_data.mif, line 5: No DATA line", 0},
      {"mif/short_mid.mif", "0 1", "mif/short_mid.mid, line 2: Short MID file", 1},
      {"mif/bad_code.mif", "0 1", "mif/bad_code.mid, line 2: Bad Code!", 1},
      {"mif/text_code.mif", "0 1", "mif/text_code.mid, line 2: Bad Code!", 1},
      {"mif/cut_pline.mif", "0 0", "mif/cut_pline.mif, line 4: Bad point count 5", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string err = ErrorOf([&] { N_ImportMIF(Params("POINTS", c.file, c.params)); });
    // The "Cannot read" text already holds the full path, so it is taken as it is; the others are
    // relative and get the fixtures directory in front.
    const std::string want = c.error.rfind("Cannot", 0) == 0 ? c.error : Fixture("") + c.error;
    EXPECT_EQ(err, want);
    auto* pts = Layer<TN_UDPoints>("PMap");
    // The cases share one data root. The layer may not exist yet after the first, and each later
    // run empties it before appending, so no_data gives 0 even though the case before left one
    // item.
    EXPECT_EQ(pts ? pts->WrkNumItems : 0, c.items);
  }
}

// ---- the real map

namespace {
// The first field of every MID row: the country codes in object order.
std::vector<int32_t> MidCodes() {
  // A file that cannot be opened yields an empty list, which the caller's size check catches
  // before it indexes by object.
  std::ifstream f(Fixture("countries-110m.mid"));
  std::vector<int32_t> codes;
  std::string line;
  while (std::getline(f, line)) codes.push_back(std::stoi(line.substr(0, line.find(','))));
  return codes;
}
}  // namespace

TEST_F(MapImport, CountriesAsLinesAndPoints) {
  const std::vector<int32_t> codes = MidCodes();
  ASSERT_EQ(codes.size(), 286u);
  EXPECT_EQ(N_ImportMIF(Params("LINES", "countries-110m.mif", "0 1")), 286);
  auto* lines = Layer<TN_ULines>("LMap");
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->WrkNumItems, 286);
  int64_t points = 0;
  for (int32_t i = 0; i < 286; ++i) {
    EXPECT_EQ(lines->GetNumParts(i), 1) << i;
    const std::vector<TDPoint> pts = LinePoints(*lines, i);
    EXPECT_TRUE(N_SameDPoints(pts.front(), pts.back())) << i;  // closed rings
    points += int64_t(pts.size());
    EXPECT_EQ(lines->GetItemCode(i), codes[size_t(i)]) << i;
  }
  EXPECT_EQ(points, 10587);
  EXPECT_EQ(lines->GetItemCode(0), 242);  // Fiji first
  EXPECT_FLOAT_EQ(lines->WEnvRect.Left, -180);
  EXPECT_FLOAT_EQ(lines->WEnvRect.Top, -83.64513f);
  EXPECT_FLOAT_EQ(lines->WEnvRect.Right, 180);
  EXPECT_FLOAT_EQ(lines->WEnvRect.Bottom, 85.609038f);
  // the imported layer round trips in both forms
  const std::string bytes = BinForm(*lines);
  Owned<TN_ULines> bin;
  ASSERT_EQ(ReadBin(*bin, bytes), "");
  // Writing the reread object again must give identical bytes; SameFields then compares the
  // objects themselves.
  EXPECT_EQ(BinForm(*bin), bytes);
  EXPECT_TRUE(bin->SameFields(lines, 0));
  const std::string text = TextForm(*lines);
  Owned<TN_ULines> txt;
  ASSERT_EQ(ReadText(*txt, text), "");
  EXPECT_EQ(TextForm(*txt), text);
  // the text keeps WAccuracy (4) decimals
  for (int32_t i = 0; i < 286; ++i) {
    const std::vector<TDPoint> a = LinePoints(*txt, i), b = LinePoints(*lines, i);
    ASSERT_EQ(a.size(), b.size()) << i;
    for (size_t k = 0; k < a.size(); ++k) {
      // Rounding to four decimals moves a value by at most half of 0.0001, hence 0.5e-4. The
      // binary form needs no such tolerance.
      EXPECT_NEAR(a[k].X, b[k].X, 0.5e-4) << i << " " << k;
      EXPECT_NEAR(a[k].Y, b[k].Y, 0.5e-4) << i << " " << k;
    }
  }

  // the same objects as points: one at every ring's mean
  EXPECT_EQ(N_ImportMIF(Params("POINTS", "countries-110m.mif", "0 1")), 286);
  auto* pts = Layer<TN_UDPoints>("PMap");
  ASSERT_NE(pts, nullptr);
  ASSERT_EQ(pts->WrkNumItems, 286);
  for (int32_t i = 0; i < 286; ++i) {
    const std::vector<TDPoint> ring = LinePoints(*lines, i);
    // The ring includes its repeated closing point, so that point counts twice in the mean, as it
    // does in the import.
    const TDPoint mean = N_DPointsAverage(ring.data(), int32_t(ring.size()));
    EXPECT_TRUE(Same(ItemPoints(*pts, i), {mean})) << i;
    EXPECT_EQ(pts->GetItemCode(i), codes[size_t(i)]) << i;
  }
}
