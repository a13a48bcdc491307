// Fixture of the map layer and panel tests: the component units compiled
// (comp_units.h), the geometry layer's buffers, the map layer class
// registered, and a small map built in code under a folder the test
// frees: points (5 items, codes 1 to 5, item 4 with two points), lines
// (3 items, item 1 of two parts, item 2 a closed ring, codes 1 to 3),
// "Strokes" (5 short lines), contours of one square with a square hole
// (over their own lines layer) and a reference layer over the lines whose
// item 0 is the range 0 .. 1 and item 1 the line 2. Map layers go under a
// panel whose user rectangle is not set; the tree is drawn on a 400 x 300
// raster canvas or a recording canvas.
#pragma once
#include <QtGui/QImage>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comp/map_layer.h"
#include "comp/panel.h"
#include "comp_units.h"
#include "codes/data_vectors.h"
#include "codes/registration.h"
#include "draw/draw_globals.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "draw/recording_device.h"
#include "draw/shape_drawing.h"
#include "draw/tree_utils.h"
#include "geo/contour_builder.h"
#include "geo/contours_layer.h"
#include "geo/hooks.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "geo/reference_layer.h"

struct MapFixtureTest : CompUnitsTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<p3test::HooksScope<TN_MapLayerSetupHooks>> setupHooks;
  TN_UDBase* objs = nullptr;  // owns the coordinates objects and vectors
  TN_UDPoints* points = nullptr;
  TN_ULines* lines = nullptr;
  TN_ULines* strokes = nullptr;
  TN_ULines* contLines = nullptr;
  TN_UContours* conts = nullptr;
  TN_UCObjRefs* refs = nullptr;

  void SetUp() override {
    CompUnitsTest::SetUp();
    p3test::EnsureGuiApp();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    setupHooks.emplace(N_SetMapLayerSetupHooks, N_MapLayerSetupHooks());
    N_UseRasterCanvasDevice();
    K_ACSInit();  // the vector and code-space classes
    N_InitDrawLibGlobals();  // the standard colours
    N_InitGeoLayer();
    N_InitMapLayerComp();
    objs = Keep(new TN_UDBase);
    objs->ObjName = "CObjects";
    BuildMap();
  }
  void TearDown() override {
    N_DefObjectsDir = nullptr;
    N_FreeDrawLibGlobals();
    setupHooks.reset();
    device.reset();
    CompUnitsTest::TearDown();
  }

  template <class T>
  T* Obj(T* o, const char* name) {
    o->ObjName = p3::HString(name);
    objs->AddOneChild(o);
    return o;
  }
  static void AddLine(TN_ULines* l, std::initializer_list<TDPoint> p, int32_t code) {
    std::vector<TDPoint> v(p);
    TN_ULinesItem it(1);
    it.AddPartDPoints(v.data(), int32_t(v.size()));
    const int32_t i = l->PutItem(it, -1);
    if (code >= 0) l->SetItemCode(i, code);
  }

  void BuildMap() {
    points = Obj(new TN_UDPoints, "Pts");
    for (int k = 0; k < 4; ++k) points->AddOnePointItem({15.0 + 17.0 * k, 8.0 + 3.0 * k}, k + 1);
    // item 4 has two points
    const TDPoint two[2] = {{83, 20}, {92, 8}};
    points->SetItemCode(points->AddItemPoints(two, 2, -1), 5);
    points->CalcEnvRect();

    lines = Obj(TN_ULines::CreateOfType(1, "Lines"), "Lines");
    AddLine(lines, {{5, 30}, {30, 36}, {55, 28}}, 1);
    TN_ULinesItem two2(1);
    const TDPoint a[2] = {{5, 45}, {30, 40}}, b[3] = {{35, 45}, {50, 38}, {60, 44}};
    two2.AddPartDPoints(a, 2);
    two2.AddPartDPoints(b, 3);
    lines->SetItemCode(lines->PutItem(two2, -1), 2);
    AddLine(lines, {{65, 28}, {95, 28}, {95, 48}, {65, 48}, {65, 28}}, 3);
    lines->CalcEnvRect();

    strokes = Obj(TN_ULines::CreateOfType(1, "Strokes"), "Strokes");
    for (int k = 0; k < 5; ++k) AddLine(strokes, {{8.0 + 18 * k, 56}, {18.0 + 18 * k, 56}, {18.0 + 18 * k, 60}}, k + 1);
    strokes->CalcEnvRect();

    contLines = Obj(TN_ULines::CreateOfType(1, "CLines"), "CLines");
    AddLine(contLines, {{10, 62}, {50, 62}, {50, 80}, {10, 80}, {10, 62}}, -1);
    AddLine(contLines, {{20, 66}, {40, 66}, {40, 76}, {20, 76}, {20, 66}}, -1);
    contLines->SetItemDimCodes(0, 0, 1, 0);
    contLines->SetItemDimCodes(1, 0, 1, 0);
    conts = Obj(new TN_UContours, "Conts");
    N_LinesToContours(0, 0, *contLines, *conts);
    conts->SetLinesLayer(contLines);
    conts->CalcEnvRect();

    refs = Obj(new TN_UCObjRefs, "Refs");
    refs->AddOneChild(new TN_UDBase);
    refs->AddOneChild(lines);
    refs->InitItems(4);
    for (std::vector<int32_t> r : {std::vector<int32_t>{0, -1}, std::vector<int32_t>{2}}) {
      const int32_t i = refs->AddItem();
      const int32_t n0 = refs->NumElems();
      refs->CRefs.SetLength(n0 + int32_t(r.size()));
      for (size_t j = 0; j < r.size(); ++j) refs->CRefs[n0 + int32_t(j)] = r[j];
      refs->SetNumElems(n0 + int64_t(r.size()));
      refs->SetItemCode(i, i + 1);
    }
  }

  // A panel with a not-set user rectangle (type 1) and a white fill.
  TN_UDPanel* NewPanel() {
    TN_UDPanel* p = Keep(N_CreateUDPanel("Map"));
    TN_CompCoords& cc = *p->GetStaticCompVis();
    cc.CCUCoordsType = 1;
    TFRect u = cc.CCUserRect;
    u.Left = N_NotAFloat;
    cc.CCUserRect = u;
    p->GetPanel()->FillColor = 0xFFFFFF;
    return p;
  }
  // A map layer of the type for the object under the panel.
  static TN_UDMapLayer* AddLayer(TN_UDPanel* panel, TN_UDBase* cobj, int32_t type) {
    TN_UDMapLayer* ml = N_CreateMapLayer(cobj, type);
    panel->AddOneChild(ml);
    return ml;
  }
  static TN_CMapLayer& CML(TN_UDMapLayer* ml) { return *ml->GetStaticCMapLayer(); }

  // A vector of n values of the type (no subspace), values given.
  template <class T>
  TK_UDVector* Vector(const char* name, const char* type, std::initializer_list<T> values) {
    TK_UDVector* v = K_CreateUDVector(name, int32_t(values.size()), nullptr, K_GetSPLTypeCode(type));
    int32_t i = 0;
    for (const T& x : values) std::memcpy(v->PElem(i++), &x, sizeof(T));
    return Obj(v, name);
  }

  // Draws the root on a 400 x 300 raster canvas.
  static QImage DrawRaster(TN_UDBase* rootComp, TN_GlobCont* G = nullptr) {
    TN_GlobCont own;
    TN_GlobCont& g = G ? *G : own;
    if (!g.DstOCanv) {
      g.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
      g.DstOCanv->OCanvType = N_ctRaster;
      g.DstOCanv->SetCurCRectSize(400, 300, pf24bit);
      g.DstOCanv->ClearSelf(0xFFFFFF);
    }
    g.SetVCTreeRoot(rootComp);
    g.SetDstPixRect({0, 0, 399, 299}, {});
    g.DrawVCTreeRoot({0, 0, 399, 299});
    return static_cast<TN_RasterDevice&>(g.DstOCanv->Device()).Image().copy();
  }
  // The device calls of drawing the root on a recording canvas, one a line.
  static std::string DrawCalls(TN_UDBase* rootComp) {
    TN_GlobCont g;
    auto d = std::make_unique<TN_RecordingDevice>();
    TN_RecordingDevice* dev = d.get();
    g.DstOCanv = new TN_OCanvas(std::move(d));
    g.DstOCanv->OCanvType = N_ctRaster;
    g.DstOCanv->SetCurCRectSize(400, 300, pf24bit);
    dev->Clear();
    g.SetVCTreeRoot(rootComp);
    g.SetDstPixRect({0, 0, 399, 299}, {});
    g.DrawVCTreeRoot({0, 0, 399, 299});
    std::string out;
    for (const std::string& c : dev->Calls) out += c + "\n";
    return out;
  }
  // Compares text with the golden file (P3_UPDATE_GOLDEN=1 writes it).
  static void ExpectGolden(const std::string& text, const std::string& fixture) {
    const std::string file = std::string(P3_FIXTURES) + "/" + fixture;
    if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << text;
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing " << file;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text, want.str()) << fixture;
  }
};
