// The map layer component drawing the fixture map (map_fixture.h) under a
// panel on 400 x 300: every case against a control image and its device
// call list against a golden file (tests/fixtures/comp/map-<case>.png and
// .calls); XOR drawn twice restores the picture; the edge cases of items,
// vectors, labels and bad parameters; the record layout; N_CreateMapLayer
// and the reference fields; the panel's user rectangle; the MIF import's
// set-up hook.
#include <gtest/gtest.h>

#include <cstring>

#include "codes/current_archive.h"
#include "codes/data_spaces.h"
#include "draw/font_objects.h"
#include "draw/gui/control_image.h"
#include "geo/map_import.h"
#include "map_fixture.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"
#include "tree/typed_values.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"

namespace {

// Base of the tests below: the map fixture plus a folder of default objects holding a line style
// and a font. N_DefObjectsDir is a global plain pointer to that folder, and the base TearDown sets
// it to null before it frees what the tests kept.
struct MapLayerTest : MapFixtureTest {
  TN_UDBase* defs = nullptr;  // the default-objects folder of the test

  void SetUp() override {
    MapFixtureTest::SetUp();
    defs = Keep(new TN_UDBase);
    defs->ObjName = "DefObjs";
    // "DefSysLines": a red line of 2 LSU, its first half-segment green and
    // 4 LSU wide, a black square at every vertex, a blue disc at the first.
    TK_UDRArray* sys = K_CreateUDByTypeName("TN_LineAttr", 1);
    sys->ObjName = "DefSysLines";
    auto& la = *static_cast<TN_LineAttr*>(sys->R->ElemPtr(0));
    // Colours are numbers in BGR order, so 0x0000FF is red and the 0xFF0000 of the first vertex is
    // blue. QImage pixels come in RGB order, and the pixel checks below have to swap the bytes.
    la.LineColor = 0x0000FF;
    la.LineWidth = 2;
    la.HalfColor = 0x00AA00;
    la.HalfWidth = 4;
    la.Vertex.Flags = N_pafRect;
    la.Vertex.S = {-1, 0, 1, 0, 5, 5, 0, 0, 0.5f, 0.5f};
    la.FirstVertex.Flags = N_pafEllipse;
    la.FirstVertex.S = {0xFF0000, 0xFF0000, 1, 0, 9, 9, 0, 0, 0.5f, 0.5f};
    defs->AddOneChild(sys);
    TN_UDNFont* nf = TN_UDNFont::CreateByFace("Arial", 11);
    nf->ObjName = "DefNFont";
    defs->AddOneChild(nf);
    // Set last, when the folder already holds both objects, so that nothing can look up a default
    // in a half-filled folder.
    N_DefObjectsDir = defs;
  }

  // Contour attribute array of one element.
  static TK_RArray* Attrs(int32_t border, float width, int32_t fill) {
    TK_RArray* a = K_RCreateByTypeName("TN_ContAttr", 1, 1);
    auto& e = *static_cast<TN_ContAttr*>(a->ElemPtr(0));
    e.BorderColor = border;
    e.BorderWidth = width;
    e.FillColor = fill;
    return a;
  }
};

// One drawing case. The setup puts its layers under an empty panel, and the name selects both
// expected files: "points" is compared with comp/map-points.png and comp/map-points.calls.
struct DrawCase {
  const char* name;
  bool text;  // drawn with text: the control image's tolerance
  // A plain function pointer, which a lambda converts to only if it captures nothing. The fixture
  // and the panel therefore come in as arguments.
  void (*setup)(MapLayerTest& t, TN_UDPanel* p);
};

// Shared by the four path cases, which use the same pen and fill, so that their pictures can
// differ by the draw flags alone.
void LinesPath(MapLayerTest& t, TN_UDPanel* p, int32_t flags) {
  TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.lines, 0));
  m.MLDrawFlags = flags;
  m.MLPenColor = 0x000088;
  m.MLPenWidth = 2;
  m.MLFillColor = 0xFFDDBB;
}

// The cases run one after another on one fixture and share its coordinates objects. A setup may
// change its own layer and add vectors, but a change to the points or lines themselves would alter
// the pictures of the cases that follow.
const DrawCase kDrawCases[] = {
    {"points", false,
     [](MapLayerTest& t, TN_UDPanel* p) {
       // With type 0 N_CreateMapLayer picks the layer type from the class of the object, here a
       // points layer.
       TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.points, 0));
       // Element k belongs to item k, not to point k: five colours serve six points, and both
       // points of item 4 take the fifth.
       K_SetUDRefField(m.MLVect[0].Raw,
                       t.Vector<int32_t>("PColors", "Color", {0x0000FF, 0x00AA00, 0xFF0000, 0x0088FF, 0x880088}),
                       true);
       K_SetUDRefField(m.MLVect[2].Raw, t.Vector<float>("PSizes", "Float", {6, 9, 12, 15, 18}), true);
     }},
    {"lines-mode0", false,
     [](MapLayerTest& t, TN_UDPanel* p) {
       // The draw flags stay as N_CreateMapLayer set them, while the next two cases put draw mode
       // 1 and 2 into the low bits. Mode 3 is refused, see BadParametersStopTheRun.
       TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.lines, 0));
       m.MLPenColor = 0x0000CC;
       m.MLPenWidth = 3;
     }},
    {"lines-mode1", false,
     [](MapLayerTest& t, TN_UDPanel* p) {
       TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.lines, 0));
       m.MLDrawFlags = 1;
       m.MLFillColor = 0xAAEEAA;
     }},
    {"lines-mode2", false,
     [](MapLayerTest& t, TN_UDPanel* p) { MapLayerTest::CML(MapLayerTest::AddLayer(p, t.lines, 0)).MLDrawFlags = 2; }},
    {"path-10", false, [](MapLayerTest& t, TN_UDPanel* p) { LinesPath(t, p, 0x10); }},
    {"path-20", false, [](MapLayerTest& t, TN_UDPanel* p) { LinesPath(t, p, 0x20); }},
    {"path-30", false, [](MapLayerTest& t, TN_UDPanel* p) { LinesPath(t, p, 0x30); }},
    {"path-70", false, [](MapLayerTest& t, TN_UDPanel* p) { LinesPath(t, p, 0x70); }},
    {"shape-list", false,
     [](MapLayerTest& t, TN_UDPanel* p) {
       TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.strokes, 0));
       m.MLDrawFlags = 0x80;
       // A nested array: each of the three elements refers to an attribute array of its own with
       // one TN_ContAttr, and the three differ in border colour.
       TK_RArray* list = K_RCreateByTypeName("TN_ContAttrArray", 3, 1);
       const int32_t colors[3] = {0x0000FF, 0x00AA00, 0xFF0000};
       for (int k = 0; k < 3; ++k) K_PutRArrayAt(list->ElemPtr(k), MapLayerTest::Attrs(colors[k], 3, -1));
       K_PutRArrayAt(m.MLContAttrsList.Raw, list);
     }},
    {"smooth", false,
     [](MapLayerTest& t, TN_UDPanel* p) {
       TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.lines, 0));
       // The meaning of a draw flag depends on the layer type: 0x100 is the smooth case for lines,
       // but on a label layer it asks for the label rectangles to be recorded.
       m.MLDrawFlags = 0x100;
       m.MLPenColor = 0x660066;
       m.MLPenWidth = 2;
     }},
    {"contours", false,
     [](MapLayerTest& t, TN_UDPanel* p) {
       // Apart from the pen width this case draws with the defaults of a contours layer, draw
       // flags 0x30 and colour mode 0x22, so a change of those defaults shows up here too.
       TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.conts, 0));
       m.MLPenWidth = 2;
     }},
    {"reference", false,
     [](MapLayerTest& t, TN_UDPanel* p) {
       TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.refs, 0));
       m.MLPenColor = 0x008800;
       m.MLPenWidth = 2;
     }},
    {"labels", true,
     [](MapLayerTest& t, TN_UDPanel* p) {
       TN_CMapLayer& m = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.points, 5));
       m.MLTextColor = 0x000000;
       // The point labels take their texts from MLTexts, one for each item, while the line labels
       // below take theirs from the first vector.
       TK_RArray* texts = K_RCreateByTypeName("String", 5, 1);
       const char* names[5] = {"One", "Two", "Three", "Four", "Five"};
       for (int k = 0; k < 5; ++k) static_cast<K_PackedString*>(texts->ElemPtr(k))->Assign(names[k]);
       K_PutRArrayAt(m.MLTexts.Raw, texts);
       TN_CMapLayer& a = MapLayerTest::CML(MapLayerTest::AddLayer(p, t.lines, 7));
       a.MLTextColor = 0x0000AA;
       // Built by hand because the fixture's Vector copies raw bytes with memcpy, and a packed
       // string has to be filled through Assign. Of the three lines only the first is given a
       // text.
       TK_UDVector* v = K_CreateUDVector("LNames", 3, nullptr, K_GetSPLTypeCode("String"));
       static_cast<K_PackedString*>(v->PElem(0))->Assign("Along the line");
       K_SetUDRefField(a.MLVect[0].Raw, t.Obj(v, "LNames"), true);
     }},
};

TEST_F(MapLayerTest, CasesMatchTheirControlImagesAndCallLists) {
  // Each case is drawn twice from the same tree, first to pixels and then to a list of device
  // calls. The first drawing fixes the panel's user rectangle, and the second works with that same
  // rectangle.
  for (const DrawCase& c : kDrawCases) {
    SCOPED_TRACE(c.name);
    TN_UDPanel* p = NewPanel();
    c.setup(*this, p);
    QImage img;
    // An exception fails its own case and the loop goes on with the next. The continue also skips
    // both comparisons, since there is no picture to compare.
    try {
      img = DrawRaster(p);
    } catch (const p3::Exception& e) {
      ADD_FAILURE() << c.name << ": " << e.Message();
      continue;
    }
    const std::string base = std::string("comp/map-") + c.name;
    // Cases without text pass 0, 0 and have to match exactly. Text keeps the default tolerance of
    // ExpectControlImage, because glyph pixels depend on the font rendering of the machine.
    if (c.text)
      p3test::ExpectControlImage(img, QString::fromStdString(base + ".png"), QString("map-") + c.name);
    else
      p3test::ExpectControlImage(img, QString::fromStdString(base + ".png"), QString("map-") + c.name, 0, 0);
    // A missing golden file does not end the loop: the ASSERT in ExpectGolden returns from that
    // helper alone.
    ExpectGolden(DrawCalls(p), base + ".calls");
  }
}

// Pixels of the contours case: the ring's band is filled, the hole and
// the outside keep the panel's white.
TEST_F(MapLayerTest, AContourHoleStaysUnfilled) {
  TN_UDPanel* p = NewPanel();
  TN_UDMapLayer* ml = AddLayer(p, conts, 0);
  // Needed because a contours layer is created with colour mode 0x22, under which the expected
  // fill colour would not be certain.
  CML(ml).MLColorMode = 0;  // the layer's fill
  // The drawing has to come before CCUserRect is read, since the panel works out its not-set
  // rectangle while it is drawn.
  const QImage img = DrawRaster(p);
  TN_GlobCont g;
  // The panel's user rectangle maps the contour to pixels.
  const TFRect u = p->GetStaticCompVis()->CCUserRect;
  // Repeats the panel's fit: one scale for both axes, the smaller one, with the picture centred.
  // The contour spans 10 .. 50 by 62 .. 80, which zoomed by 1.05 gives 9 .. 51 by 61.55 .. 80.45.
  // The scales are 400 / 42 = 9.52 and 300 / 18.9 = 15.87, so s is 9.52, ox is 0 and oy is 60. The
  // point (15, 71) then falls on about pixel (57, 150). The mask drops the alpha byte.
  auto px = [&](double x, double y) {
    const double sx = 400.0 / (double(u.Right) - u.Left), sy = 300.0 / (double(u.Bottom) - u.Top);
    const double s = std::min(sx, sy);
    const double ox = (400 - s * (u.Right - u.Left)) / 2, oy = (300 - s * (u.Bottom - u.Top)) / 2;
    return img.pixel(int(ox + (x - u.Left) * s), int(oy + (y - u.Top) * s)) & 0xFFFFFF;
  };
  EXPECT_EQ(px(15, 71), 0x9999DDu);  // in the band: 0xDD9999 as BGR
  EXPECT_EQ(px(30, 71), 0xFFFFFFu);  // in the hole
}

TEST_F(MapLayerTest, XorDrawnTwiceRestoresThePicture) {
  // Two equal XOR layers over a contour: the second undoes the first.
  for (float width : {3.0f, 1.0f}) {  // one-pixel lines go the platform's own way
    SCOPED_TRACE(width);
    TN_UDPanel* p = NewPanel();
    AddLayer(p, conts, 0);
    TN_UDMapLayer* x[2];
    // Both layers start with items mode 0, which draws nothing, so the first picture shows the
    // contour alone. They are then switched on one at a time in an unchanged tree.
    for (TN_UDMapLayer*& l : x) {
      l = AddLayer(p, lines, 0);
      CML(l).MLColorMode = 0x40;
      CML(l).MLPenColor = 0x3366CC;
      CML(l).MLPenWidth = width;
      CML(l).MLItemsMode = 0;
    }
    const QImage before = DrawRaster(p);
    CML(x[0]).MLItemsMode = 1;
    const QImage once = DrawRaster(p);
    EXPECT_NE(once, before);
    // The lines' pixels are the XOR of the contour picture and the pen.
    int changed = 0;
    // Each changed pixel must differ by exactly the pen colour, 0x3366CC in BGR being 0xCC6633 in
    // RGB. White, for example, becomes 0xFFFFFF ^ 0xCC6633 = 0x3399CC. A blended edge pixel would
    // break this, so the lines must be drawn without smoothing.
    for (int y = 0; y < 300; ++y)
      for (int xx = 0; xx < 400; ++xx)
        if (once.pixel(xx, y) != before.pixel(xx, y)) {
          ++changed;
          EXPECT_EQ((once.pixel(xx, y) ^ before.pixel(xx, y)) & 0xFFFFFF, 0xCC6633u);
        }
    // Guards the loop above, which would also pass if hardly any pixel had changed.
    EXPECT_GT(changed, 100);
    // The second layer applies the same XOR to the same pixels, and a ^ b ^ b is a, so the picture
    // must equal the first one bit for bit.
    CML(x[1]).MLItemsMode = 1;
    EXPECT_EQ(DrawRaster(p), before);
  }
}

// ---------------------------------------------------------------- edge cases

struct MapLayerEdgeTest : MapLayerTest {
  // Runs the layer alone on a recording canvas with the identity
  // conversion; its device calls.
  std::vector<std::string> Run(TN_UDMapLayer* ml, TN_GlobCont& g) {
    auto d = std::make_unique<TN_RecordingDevice>();
    // Taken before the move: the canvas owns the device afterwards, and this pointer is the way
    // back to the recorded calls.
    TN_RecordingDevice* dev = d.get();
    g.DstOCanv = new TN_OCanvas(std::move(d));
    g.DstOCanv->OCanvType = N_ctRaster;
    g.DstOCanv->SetCurCRectSize(400, 300, pf24bit);
    // Maps the square 0 .. 100 onto the pixel rectangle 0 .. 399 by 0 .. 299. A test that needs a
    // pixel position gets it through the canvas's U2P.
    g.DstOCanv->SetCoefsAndURects({0, 0, 100, 100}, {0, 0, 399, 299}, 0);
    // Drops the calls recorded while the canvas was set up, so the counts in the tests cover the
    // layer's own drawing.
    dev->Clear();
    // The context is a local of the calling test, while the layer is kept until TearDown, so the
    // pointer is lent for the run and taken back after it.
    ml->GCont = &g;
    ml->BeforeAction();
    ml->GCont = nullptr;
    return dev->Calls;
  }
  // Counts the calls that begin with the prefix. rfind with position 0 can match at the start of
  // the text only, so the arguments after the name do not matter.
  static int32_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
    int32_t n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  TN_UDMapLayer* Layer(TN_UDBase* cobj, int32_t type) { return Keep(N_CreateMapLayer(cobj, type)); }
};

TEST_F(MapLayerEdgeTest, ItemsModeZeroBuildsNothingAndDrawsNothing) {
  TN_UDMapLayer* ml = Layer(points, 0);
  CML(ml).MLItemsMode = 0;
  // The colour vector gives the layer something to prepare, so the checks below show that mode 0
  // returns before any run-time list is built.
  K_SetUDRefField(CML(ml).MLVect[0].Raw, Vector<int32_t>("C", "Color", {1, 2, 3, 4, 5}), true);
  TN_GlobCont g;
  const auto calls = Run(ml, g);
  EXPECT_EQ(Count(calls, "Polygon") + Count(calls, "DrawPath") + Count(calls, "Polyline"), 0);
  EXPECT_FALSE(ml->RTCodeTexts || ml->RTValueInds || ml->RTInds[0]);
  // Mode 1 draws the five items (six signs).
  CML(ml).MLItemsMode = 1;
  // Run puts a new canvas into the context it is given, so every run in these tests gets a fresh
  // one.
  TN_GlobCont g2;
  EXPECT_EQ(Count(Run(ml, g2), "DrawPath"), 6);
}

TEST_F(MapLayerEdgeTest, ItemsMissingFromTheDataVectorAreSkipped) {
  TN_UDBase* arch = p3test::NewCurrentArchive();
  // Runs also when an ASSERT leaves the test early. The globals are cleared first, so that none of
  // them refers to the archive while it is being released.
  auto freeArch = p3::ScopeExit([arch] {
    K_CurArchive = nullptr;
    K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
  });
  // The code space has five items, and item i gets the text of i + 1 in all three of its string
  // arrays. Code 4 is thus item 3 of the space.
  TK_UDDCSpace* space = K_CreateDCSpace("Objs", "");
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = space->ItemsArray(k);
    a->ASetLength(5);
    for (int i = 0; i < 5; ++i) static_cast<K_PackedString*>(a->ElemPtr(i))->Assign(std::to_string(i + 1));
  }
  space->InitFullSSpace(5);
  TK_UDDCSSpace* some = space->CreateDCSSpace("Some", 3, "");
  const int32_t inds[3] = {0, 1, 3};  // codes 1, 2 and 4
  some->SetItemsInds(inds, 3, false);
  // A vector over the subspace has three elements, for the codes 1, 2 and 4, and the layer has to
  // find the element of an item through its code.
  TK_UDVector* sel = K_CreateDCSSVector(some, "Sel", nullptr, TK_SPLDataType(K_isInteger, 0));
  objs->AddOneChild(sel);
  // Ties the codes of the points to the space by name; the name has to equal the one given to
  // K_CreateDCSpace.
  points->WItemsCSName = p3::HString("Objs");
  TN_UDMapLayer* ml = Layer(points, 0);
  K_SetUDRefField(CML(ml).MLDataVector.Raw, sel, true);
  TN_GlobCont g;
  const auto calls = Run(ml, g);
  ASSERT_TRUE(ml->RTValueInds);
  // Each entry leads from a map item to its element in the vector. Item 3 has code 4, which is
  // third in the subspace, hence 2. Items 2 and 4 have codes 3 and 5, which are not in it, hence
  // -1.
  EXPECT_EQ(*ml->RTValueInds, (std::vector<int32_t>{0, 1, -1, 2, -1}));
  // The items 0, 1 and 3 have one point each, which makes three signs; both points of item 4 are
  // left out with it.
  EXPECT_EQ(Count(calls, "DrawPath"), 3);
  const bool skipped[5] = {false, false, true, false, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ml->IsItemSkipped(i), skipped[i]) << i;
}

TEST_F(MapLayerEdgeTest, CodeAsIndexWithoutACodeSpace) {
  // Points' codes are 1 .. 5: with MLRTFlags 1 item k takes element k + 1
  // of a vector of 6; the last item's code is past a vector of 5.
  TN_UDMapLayer* ml = Layer(points, 0);
  CML(ml).MLRTFlags = 1;
  K_SetUDRefField(CML(ml).MLVect[0].Raw, Vector<int32_t>("C6", "Color", {10, 11, 12, 13, 14, 15}), true);
  // The layer is not run here, so its current record is fetched by hand before elements are asked
  // for.
  ml->GetCurCMapLayer();
  // Item 0 has code 1 and takes element 1, which is 11; element 0 with its 10 is not used by any
  // item.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*static_cast<int32_t*>(ml->GetVect1Elem(i)), 11 + i);
  K_SetUDRefField(CML(ml).MLVect[0].Raw, Vector<int32_t>("C5", "Color", {10, 11, 12, 13, 14}), true);
  // The vector of five has the elements 0 .. 4, and item 4 asks for element 5. An index outside
  // the vector, like a negative item, gives null instead of an error.
  EXPECT_EQ(ml->GetVect1Elem(4), nullptr);
  EXPECT_EQ(ml->GetVect1Elem(-1), nullptr);
}

TEST_F(MapLayerEdgeTest, AShortVectorDrawsTheMissingItemsWithTheLayersValues) {
  // Two colours for five items: items 2 .. 4 take MLFillColor.
  TN_UDMapLayer* ml = Layer(points, 0);
  CML(ml).MLFillColor = 0x123456;
  K_SetUDRefField(CML(ml).MLVect[0].Raw, Vector<int32_t>("C2", "Color", {0x0000FF, 0x00FF00}), true);
  TN_GlobCont g;
  const auto calls = Run(ml, g);
  // Keeps the brush selections in drawing order, which follows the items. The test looks at the
  // first two and the last and leaves the total open, so the layer may select a brush more often
  // than strictly needed.
  std::vector<std::string> brushes;
  for (const std::string& c : calls)
    if (c.rfind("SelectBrush", 0) == 0) brushes.push_back(c);
  ASSERT_GE(brushes.size(), 3u);
  EXPECT_EQ(brushes[0], "SelectBrush 255");
  EXPECT_EQ(brushes[1], "SelectBrush 65280");
  EXPECT_EQ(brushes.back(), "SelectBrush " + std::to_string(0x123456));
  EXPECT_EQ(Count(calls, "DrawPath"), 6);
}

TEST_F(MapLayerEdgeTest, UnbuildableRingsDrawNothingAndReportNothing) {
  // Contours without a lines layer.
  auto* bare = Obj(new TN_UContours, "Bare");
  // The copy brings over the contour's references to lines, and the next call takes the lines
  // layer away, so the ring has nothing to be built from.
  bare->CopyContour(*conts, 0);
  bare->SetLinesLayer(nullptr);
  TN_UDMapLayer* ml = Layer(bare, 0);
  TN_GlobCont g;
  EXPECT_NO_THROW({
    const auto calls = Run(ml, g);
    EXPECT_EQ(Count(calls, "DrawPath") + Count(calls, "Polygon"), 0);
  });
}

TEST_F(MapLayerEdgeTest, LabelColourMinusOneDrawsNothingAlsoWithLabelRects) {
  TN_UDMapLayer* ml = Layer(points, 5);
  // Checks the precondition: a new label layer has the flag that records rectangles. Without it
  // the empty LabelRects below would prove nothing.
  ASSERT_TRUE(CML(ml).MLDrawFlags & 0x100);
  CML(ml).MLTextColor = -1;
  TN_GlobCont g;
  const auto calls = Run(ml, g);
  EXPECT_EQ(Count(calls, "TextOut"), 0);
  EXPECT_EQ(ml->LabelRects.Length(), 0);
  // Another negative colour is a range error.
  CML(ml).MLTextColor = -5;
  TN_GlobCont g2;
  EXPECT_THROW(Run(ml, g2), p3::ERangeError);
}

TEST_F(MapLayerEdgeTest, LabelRectsAreFilledWithFlag100) {
  TN_UDMapLayer* ml = Layer(points, 5);
  CML(ml).MLTextColor = 0;
  TN_GlobCont g;
  const auto calls = Run(ml, g);
  EXPECT_EQ(Count(calls, "TextOut"), 6);  // "NotDef" at every point
  ASSERT_EQ(ml->LabelRects.Length(), 6);
  // The expected corner is computed with the canvas's own conversion, so the check holds for
  // whatever mapping Run sets.
  const TPoint p0 = N_AffConvDPToIP(g.DstOCanv->U2P, points->DPoints[0]);
  EXPECT_EQ(ml->LabelRects[0].Left, p0.X);  // base point (0, 0): the text's top-left
  EXPECT_EQ(ml->LabelRects[0].Top, p0.Y);
  EXPECT_GT(ml->LabelRects[0].Right, ml->LabelRects[0].Left);
  // Without the flag nothing is recorded.
  TN_UDMapLayer* m2 = Layer(points, 5);
  CML(m2).MLTextColor = 0;
  CML(m2).MLDrawFlags = 0;
  TN_GlobCont g2;
  Run(m2, g2);
  EXPECT_EQ(m2->LabelRects.Length(), 0);
}

TEST_F(MapLayerEdgeTest, BadParametersStopTheRun) {
  struct Case {
    const char* name;
    TN_UDBase* cobj;
    int32_t type, drawFlags;
    const char* message;
  };
  TN_UDBase* plain = Obj(new TN_UDPoints, "NotLines");
  // A points object posing as a lines layer: a lines object of class 21.
  TN_ULines* odd = Obj(TN_ULines::CreateOfType(1, "Odd"), "Odd");
  // Swaps the class code alone; the object remains a TN_ULines in C++. The layer goes by the code
  // and so meets a points class in the middle of drawing lines.
  odd->ClassFlags = (odd->ClassFlags & ~K_UDClassCodeMask) | N_UDPointsCI;
  // The flags word holds several fields: the low bits are the draw mode, where 3 is out of range,
  // and 0x1000 sets the coordinates type to 1.
  const Case cases[] = {
      {"draw mode 3", lines, 3, 3, "Bad DrawMode"},
      {"coordinates type 1", lines, 3, 0x1000, "Bad CoordsType!"},
      {"lines of class 21", odd, 3, 0, "Bad CL"},
  };
  (void)plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TN_UDMapLayer* ml = Layer(c.cobj, c.type);
    CML(ml).MLDrawFlags = c.drawFlags;
    TN_GlobCont g;
    try {
      Run(ml, g);
      // ADD_FAILURE records the failure and does not throw, so a run without an error is not
      // mistaken for one by the catch below.
      ADD_FAILURE() << "no error";
    } catch (const p3::Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST_F(MapLayerEdgeTest, WrongObjectsWarnAndDrawNothing) {
  struct Case {
    TN_UDBase* cobj;
    int32_t type;
    const char* warning;
  };
  // a layer without objects (a template's) draws nothing and says nothing
  const Case cases[] = {{lines, 1, "Not Points!"}, {points, 3, "Not Lines!"}, {lines, 4, "Not Contours!"},
                        {nullptr, 1, nullptr},     {nullptr, 3, nullptr},     {nullptr, 4, nullptr}};
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    p3::TMessageHooks rec;
    // Stands in for the message box: it stores the text and answers OK at once, so no dialog waits
    // for a user.
    rec.MessageDlg = [&](std::string_view text, p3::TMsgDlgType, p3::TMsgDlgButtons, int) {
      shown.push_back(std::string(text));
      return p3::mrOk;
    };
    p3test::HooksScope scope(p3::SetMessageHooks, rec);
    // N_CreateMapLayer throws on a null object, so the layers without objects are created over the
    // lines and have the reference cleared afterwards.
    TN_UDMapLayer* ml = Layer(c.cobj ? c.cobj : lines, c.type);
    if (!c.cobj) K_SetUDRefField(CML(ml).MLCObj.Raw, nullptr, true);
    TN_GlobCont g;
    const auto calls = Run(ml, g);
    EXPECT_EQ(Count(calls, "DrawPath") + Count(calls, "Polyline") + Count(calls, "Polygon"), 0) << c.type;
    // Compares the whole list, so a warning shown twice fails as well as a missing one.
    EXPECT_EQ(shown, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.type;
  }
}

// ---------------------------------------------------------------- layout, creation, references

TEST_F(MapLayerTest, SplLayoutEqualsTheProgramsRecords) {
  // The expected byte position of a field in its record. The records are packed: MLItemsMode sits
  // at 7, and the map layer part of TN_RMapLayer begins at 133, right after the 133 bytes of
  // TN_RPanel.
  struct Row {
    const char* type;
    const char* field;
    int32_t pos;
  };
  const Row rows[] = {
      {"TN_CMapLayer", "MLAuxStr", 0},       {"TN_CMapLayer", "MLType", 4},
      {"TN_CMapLayer", "MLItemsMode", 7},    {"TN_CMapLayer", "MLCDimInd", 8},
      {"TN_CMapLayer", "MLRTFlags", 12},     {"TN_CMapLayer", "MLDrawFlags", 16},
      {"TN_CMapLayer", "MLColorMode", 20},   {"TN_CMapLayer", "MLPenColor", 24},
      {"TN_CMapLayer", "MLPenWidth", 28},    {"TN_CMapLayer", "MLPenFlags", 32},
      {"TN_CMapLayer", "MLFillColor", 36},   {"TN_CMapLayer", "MLTextColor", 40},
      {"TN_CMapLayer", "MLHTMLAttrs", 52},   {"TN_CMapLayer", "MLSignShape", 58},
      {"TN_CMapLayer", "MLSignSize", 60},    {"TN_CMapLayer", "MLShift", 68},
      {"TN_CMapLayer", "MLBasePoint", 76},   {"TN_CMapLayer", "MLContAttrs", 84},
      {"TN_CMapLayer", "MLContAttrsList", 88}, {"TN_CMapLayer", "MLCObj", 92},
      {"TN_CMapLayer", "MLDataVector", 96},  {"TN_CMapLayer", "MLVect1", 100},
      {"TN_CMapLayer", "MLVect2", 104},      {"TN_CMapLayer", "MLVect3", 108},
      {"TN_CMapLayer", "MLVect4", 112},      {"TN_CMapLayer", "MLVect5", 116},
      {"TN_CMapLayer", "MLAttrUObj", 120},   {"TN_CMapLayer", "MLUObj2", 124},
      {"TN_CMapLayer", "MLUObj3", 128},      {"TN_CMapLayer", "MLTexts", 132},
      {"TN_CMapLayer", "MLUObj4", 136},      {"TN_CMapLayer", "MLUObj7", 148},
      {"TN_CMapLayer", "MLNFont", 152},      {"TN_CMapLayer", "MLUObj8", 156},
      {"TN_CMapLayer", "MLUObj9", 160},      {"TN_RMapLayer", "CMapLayer", 133},
      {"TN_RPanel", "CPanel", 129},          {"TN_LineAttr", "Vertex", 16},
      {"TN_LineAttr", "FirstVertex", 60},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;
  // The C++ twins agree field by field.
  EXPECT_EQ(int32_t(offsetof(TN_CMapLayer, MLVect)), 100);
  EXPECT_EQ(int32_t(offsetof(TN_CMapLayer, MLNFont)), 152);
  EXPECT_EQ(int32_t(offsetof(TN_LineAttr, Vertex)), 16);
  EXPECT_EQ(int32_t(offsetof(TN_LineAttr, FirstVertex)), 60);
  struct Size {
    const char* type;
    int32_t size;
  };
  // The sizes fit together: 133 bytes of panel record and 164 of TN_CMapLayer make the 297 of
  // TN_RMapLayer.
  for (const Size& s : {Size{"TN_CMapLayer", 164}, Size{"TN_RMapLayer", 297}, Size{"TN_RPanel", 133},
                        Size{"TN_LineAttr", int32_t(sizeof(TN_LineAttr))}}) {
    // Created just to read the element size. The fixture does not keep it, so the loop releases it
    // itself.
    TK_RArray* a = K_RCreateByTypeName(s.type, 1);
    ASSERT_TRUE(a) << s.type;
    EXPECT_EQ(a->ElemSize, s.size) << s.type;
    TK_RArray::ARelease(a);
  }
}

TEST_F(MapLayerTest, CreateMapLayerTypesAndNames) {
  TN_UCObjRefs* lineRefs = refs;
  struct Case {
    TN_UDBase* cobj;
    int32_t type;
    uint8_t wantType;
    std::string wantName;
    int32_t icon;
  };
  // The name is a prefix and the object's name: "M" for points, lines and contours, "ML" for the
  // two label types, so "Pts" gives "MPts" or "MLPts". A reference layer over lines becomes a
  // lines layer.
  const Case cases[] = {
      {points, 0, N_mltPoints, "MPts", 4},     {lineRefs, 0, N_mltLines, "MRefs", 5},
      {conts, 0, N_mltContours, "MConts", 6},  {points, 5, N_mltLabels, "MLPts", 7},
      {lines, 7, N_mltLineLabels, "MLLines", 8},
  };
  for (const Case& c : cases) {
    TN_UDMapLayer* ml = Keep(N_CreateMapLayer(c.cobj, c.type));
    EXPECT_EQ(ml->ObjName.str(), c.wantName);
    EXPECT_EQ(CML(ml).MLType, c.wantType) << c.wantName;
    EXPECT_EQ(CML(ml).MLCObj.Get(), c.cobj);
    EXPECT_EQ(ml->ImgInd, c.icon);
    EXPECT_EQ(ml->CI(), N_UDMapLayerCI);
  }
  // Type defaults.
  TN_UDMapLayer* pl = Keep(N_CreateMapLayer(points, 0));
  EXPECT_EQ(CML(pl).MLSignSize.Get().X, 9);
  EXPECT_EQ(CML(pl).MLSignShape.Get(), 8);
  EXPECT_EQ(CML(pl).MLFillColor.Get(), 0xFFCCCC);
  TN_UDMapLayer* cl = Keep(N_CreateMapLayer(conts, 0));
  EXPECT_EQ(CML(cl).MLDrawFlags.Get(), 0x30);
  EXPECT_EQ(CML(cl).MLColorMode.Get(), 0x22);
  EXPECT_EQ(cl->GetStaticCompVis()->CCSizeUnitX, 3);
  try {
    N_CreateMapLayer(nullptr, 0);
    ADD_FAILURE() << "no error";
  } catch (const p3::Exception& e) {
    EXPECT_NE(e.Message().find("Error!"), std::string::npos);
  }
}

TEST_F(MapLayerTest, RefFieldsOfAContoursLayerListChildOneSecond) {
  TN_UDMapLayer* ml = Keep(N_CreateMapLayer(conts, 0));
  std::vector<TN_UDRefField> f;
  ml->GetUDRefFields(f);
  // An ASSERT, because the indices up to 6 are read below.
  ASSERT_GE(f.size(), 7u);
  EXPECT_EQ(f[0].Field, CML(ml).MLCObj.Raw);
  // The contours' lines layer is listed without a field, as the layer's record has no reference to
  // it. The count is 1 object, 1 child and 5 vectors, which makes 7.
  EXPECT_EQ(f[1].Field, nullptr);
  EXPECT_EQ(f[1].Obj, contLines);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(f[size_t(2 + k)].Field, CML(ml).MLVect[k].Raw);
  EXPECT_EQ(f.size(), 7u);
  // A points layer has no child entry; a font object is listed.
  TN_UDMapLayer* pl = Keep(N_CreateMapLayer(points, 0));
  // A font of its own, held by the layer alone: the fixture frees its kept
  // objects one by one, and a folder it keeps would go before this layer.
  K_SetUDRefField(CML(pl).MLAttrUObj.Raw, TN_UDNFont::CreateByFace("Arial", 11), true);
  pl->GetUDRefFields(f);
  // The vector still held the seven entries of the contours layer, so a size of 7 also shows that
  // the call replaces the list and does not append to it. Here it is 1 object, 5 vectors and 1
  // font.
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[1].Field, CML(pl).MLVect[0].Raw);
  EXPECT_EQ(f[6].Field, CML(pl).MLAttrUObj.Raw);
}

TEST_F(MapLayerTest, PanelUserRectIsTheLayersUnionZoomedAndStays) {
  TN_UDPanel* p = NewPanel();
  AddLayer(p, points, 0);
  AddLayer(p, conts, 0);
  // The points span 15 .. 92 by 8 .. 20 and the contour 10 .. 50 by 62 .. 80, so the union is 10
  // .. 92 by 8 .. 80. Zoomed by 1.05 about its centre (51, 44) it becomes about 7.95 .. 94.05 by
  // 6.2 .. 81.8.
  TFRect want = points->WEnvRect;
  N_UniteFRects(want, conts->WEnvRect);
  want = N_ZoomFRect(want, {0.5, 0.5}, 1.05);
  DrawRaster(p);
  const TFRect got = p->GetStaticCompVis()->CCUserRect;
  EXPECT_EQ(got.Left, want.Left);
  EXPECT_EQ(got.Top, want.Top);
  EXPECT_EQ(got.Right, want.Right);
  EXPECT_EQ(got.Bottom, want.Bottom);
  // A second run keeps it, also when the layers grow.
  points->AddOnePointItem({500, 500}, 6);
  DrawRaster(p);
  EXPECT_EQ(p->GetStaticCompVis()->CCUserRect.Get().Right, want.Right);
  // Without map layers: (0, 0, 100, 100).
  TN_UDPanel* empty = NewPanel();
  DrawRaster(empty);
  const TFRect e = empty->GetStaticCompVis()->CCUserRect;
  EXPECT_EQ(e.Left, 0);
  EXPECT_EQ(e.Top, 0);
  EXPECT_EQ(e.Right, 100);
  EXPECT_EQ(e.Bottom, 100);
}

TEST_F(MapLayerTest, PanelAndMapLayerRegisteredByName) {
  EXPECT_EQ(K_UDClassNames[N_UDPanelCI], "Panel");
  EXPECT_EQ(K_UDClassNames[N_UDMapLayerCI], "MapLayer");
  // Creates the object through the class table, with no C++ type named, so the cast below proves
  // that the right class stands at this index.
  TN_UDBase* o = K_UDClassRefs[N_UDMapLayerCI]->Create();
  EXPECT_TRUE(dynamic_cast<TN_UDMapLayer*>(o));
  TN_UDBase::ReleaseRef(o);
}

TEST_F(MapLayerTest, MifImportHookSetsUpTheLayer) {
  TN_UDBase* root = Keep(new TN_UDBase);
  // Checked first, since calling an empty hook would throw and hide the reason.
  ASSERT_TRUE(N_MapLayerSetupHooks().SetupMapLayer);
  struct Case {
    int32_t type;
    TN_UDBase* cobj;
  };
  TK_UDRArray* texts = Obj(K_CreateUDByTypeName("String", 3), "DSX");
  // All three types go through one root and one name, so the second and third call reuse the layer
  // of the first. This tests that values of the earlier type do not stay behind.
  for (const Case& c : {Case{1, points}, Case{3, lines}, Case{5, points}}) {
    TN_MapLayerSetup s;
    s.MapRoot = root;
    s.Name = "MLX";
    s.LayerType = c.type;
    s.PenColor = 0x112233;
    s.BrushColor = 0x445566;
    s.LabelColor = 0x778899;
    s.SignShape = 4;
    s.SignSize = 7;
    s.FlagsOr = 0x20;
    s.CObj = c.cobj;
    s.LabelTexts = texts;
    N_MapLayerSetupHooks().SetupMapLayer(s);
    ASSERT_EQ(root->DirLength(), 1);  // found again, not added twice
    auto* ml = dynamic_cast<TN_UDMapLayer*>(root->DirChild(0));
    ASSERT_TRUE(ml);
    TN_CMapLayer& m = CML(ml);
    EXPECT_EQ(m.MLType, c.type);
    EXPECT_EQ(m.MLCObj.Get(), c.cobj);
    if (c.type == 1) {
      EXPECT_EQ(m.MLPenColor.Get(), 0x112233);
      EXPECT_EQ(m.MLSignShape.Get(), 4);
      EXPECT_EQ(m.MLSignSize.Get().Y, 7);
    } else if (c.type == 3) {
      EXPECT_EQ(m.MLFillColor.Get(), 0x445566);
      // Exactly 0x20, although the layer was a points layer one step earlier: no flag of the old
      // type is left under the new one.
      EXPECT_EQ(m.MLDrawFlags.Get(), 0x20);
    } else {
      EXPECT_EQ(m.MLTextColor.Get(), 0x778899);
      // Compares pointers: the layer shares the array of the texts object and has no copy of it.
      EXPECT_EQ(m.MLTexts.Get(), texts->R.get());
      EXPECT_EQ(m.MLPenColor.Get(), 0);  // reset for the type
    }
  }
}

}  // namespace
