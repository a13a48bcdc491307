// Trees of visual components drawn on a 400 x 300 raster canvas: panels,
// placement modes, layout flags and the four transforms, and the mark
// frames, against control images (exactly, no text) and a dump of every
// rectangle and internal-rectangle stack against a golden file; a stopped
// run inside a turned, clipped child leaves the canvas as it found it.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "comp_units.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/control_image.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "draw/shape_drawing.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"

namespace {

struct CompDrawingTest : CompUnitsTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  void SetUp() override {
    CompUnitsTest::SetUp();
    p3test::EnsureGuiApp();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
  }
  void TearDown() override {
    device.reset();
    CompUnitsTest::TearDown();
  }

  // A visual component with a panel (fill, border in LSU, paddings in LSU).
  TN_UDCompVis* Vis(const std::string& name, TN_UDBase* parentObj, int32_t fill, int32_t border = -1,
                    float borderWidth = 0, float padding = 0) {
    auto* c = NewComp<TN_UDCompVis>(name);
    if (parentObj) parentObj->AddOneChild(c);
    TN_CPanel* p = c->GetPanel();
    p->FillColor = fill;
    p->BorderColor = border;
    p->BorderWidth = borderWidth;
    p->Paddings.Left = p->Paddings.Top = p->Paddings.Right = p->Paddings.Bottom = padding;
    return c;
  }
  static TN_CompCoords& CC(TN_UDCompVis* c) { return *c->GetStaticCompVis(); }
  static void Place(TN_UDCompVis* c, float x, float y, float w, float h) {
    TN_CompCoords& cc = CC(c);
    cc.CCPos = TFPoint{x, y};
    cc.CCSize = TFPoint{w, h};
  }

  // Draws the root on a canvas of the context (made when it has none) and
  // gives the picture.
  static QImage Draw(TN_GlobCont& G, TN_UDBase* rootComp) {
    if (!G.DstOCanv) {
      G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
      G.DstOCanv->OCanvType = N_ctRaster;
      G.DstOCanv->SetCurCRectSize(400, 300, pf24bit);
    }
    G.DstOCanv->ClearSelf(0xFFFFFF);
    G.SetVCTreeRoot(rootComp);
    G.SetDstPixRect({0, 0, 399, 299}, {});
    G.DrawVCTreeRoot({0, 0, 399, 299});
    return static_cast<TN_RasterDevice&>(G.DstOCanv->Device()).Image().copy();
  }

  // Every rectangle of the tree, one component a line, depth-first.
  static void Dump(TN_UDBase* obj, int depth, std::ostringstream& out) {
    auto* v = dynamic_cast<TN_UDCompVis*>(obj);
    if (!v) return;
    auto r = [](const TRect& x) {
      return "(" + std::to_string(x.Left) + "," + std::to_string(x.Top) + "," + std::to_string(x.Right) + "," +
             std::to_string(x.Bottom) + ")";
    };
    out << std::string(size_t(depth) * 2, ' ') << v->ObjName.str() << " base "
        << (v->BasePixRect.Left == N_NotAnInteger ? std::string("root") : r(v->BasePixRect)) << " outer "
        << r(v->CompPixRect) << " inner " << r(v->CompIntPixRect) << " stack";
    for (const TRect& s : v->IntRectStack) out << " " << r(s);
    out << "\n";
    for (int i = 0; i < obj->DirLength(); ++i) Dump(obj->DirChild(i), depth + 1, out);
  }

  // The tree of the control image: a grey root with a border and
  // paddings; a header cutting the top of the root's area; a mirrored
  // block placed in what is left, with a child that shows the mirror; a
  // quarter-turned block at the right edge with a child; mirrored
  // top-bottom and turned the other way blocks placed in LSU and
  // millimetres; a block fitted to its aspect.
  TN_UDCompVis* Tree() {
    TN_UDCompVis* r = Keep(Vis("Root", nullptr, 0xDDDDDD, 0x000000, 2, 8));
    TN_UDCompVis* head = Vis("Head", r, 0x996633, -1, 0, 4);
    Place(head, 0, 0, 100, 15);
    CC(head).CCLayoutFlags = 0x0004 | 0x0400;
    TN_UDCompVis* mirror = Vis("Mirror", r, 0x33AA33, 0x003300, 1);
    CC(mirror).CCPlaceMode = 1;
    Place(mirror, 0, 10, 45, 50);
    CC(mirror).CCTransform = 1;
    TN_UDCompVis* m1 = Vis("MirrorInner", mirror, 0x0000CC);
    Place(m1, 5, 5, 30, 40);
    TN_UDCompVis* turn = Vis("Turn", r, 0xCC66CC, 0x330033, 1);
    CC(turn).CCPlaceMode = 1;
    CC(turn).CCPosUnitX = 6;  // from the right edge in LSU
    Place(turn, 0, 5, 120, 80);
    CC(turn).CCSizeUnitX = CC(turn).CCSizeUnitY = 4;
    CC(turn).CCAnchor = TFPoint{1, 0};
    CC(turn).CCTransform = 3;
    TN_UDCompVis* t1 = Vis("TurnInner", turn, 0x00CCCC);
    Place(t1, 0, 0, 50, 25);
    TN_UDCompVis* flip = Vis("Flip", r, 0x6699FF, 0x000066, 1);
    CC(flip).CCPosUnitX = CC(flip).CCPosUnitY = 3;
    Place(flip, 20, 180, 100, 60);
    CC(flip).CCSizeUnitX = CC(flip).CCSizeUnitY = 4;
    CC(flip).CCTransform = 2;
    TN_UDCompVis* f1 = Vis("FlipInner", flip, 0xFF0000);
    Place(f1, 0, 0, 40, 30);
    TN_UDCompVis* turn4 = Vis("Turn4", r, 0xFFCC00, 0x663300, 1);
    CC(turn4).CCPosUnitX = CC(turn4).CCPosUnitY = 4;
    Place(turn4, 50, 60, 30, 20);
    CC(turn4).CCSizeUnitX = CC(turn4).CCSizeUnitY = 5;
    CC(turn4).CCTransform = 4;
    TN_UDCompVis* g1 = Vis("Turn4Inner", turn4, 0x000000);
    Place(g1, 0, 0, 30, 60);
    TN_UDCompVis* fit = Vis("Fit", r, 0x888888, 0xFFFFFF, 1);
    CC(fit).CCPlaceMode = 4;
    CC(fit).CCPos = TFPoint{0, 0};
    CC(fit).CCLayoutFlags = 0x4000;
    CC(fit).CCAspect = 0.25f;
    Place(fit, 0, 0, 100, 100);
    TN_CPanel* fp = fit->GetPanel();
    fp->FillColor = -1;  // a frame only
    return r;
  }
};

TEST_F(CompDrawingTest, TreeMatchesTheControlImageAndTheDump) {
  TN_UDCompVis* r = Tree();
  TN_GlobCont G;
  const QImage img = Draw(G, r);
  p3test::ExpectControlImage(img, "comp/layout-tree.png", "layout-tree", 0, 0);
  std::ostringstream dump;
  Dump(r, 0, dump);
  const std::string file = std::string(P3_FIXTURES) + "/comp/layout-tree.txt";
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(file) << dump.str();
  std::ifstream in(file);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(dump.str(), want.str());
  // The canvas is left as the run found it.
  EXPECT_EQ(G.DstOCanv->UseWorldTransform, 0);
}

TEST_F(CompDrawingTest, MarkFramesMatchTheControlImage) {
  TN_UDCompVis* r = Keep(Vis("Root", nullptr, 0xFFFFFF));
  TN_UDCompVis* a = Vis("A", r, 0xAACCAA);
  Place(a, 10, 10, 40, 30);
  TN_UDCompVis* b = Vis("B", r, 0xCCAAAA);
  Place(b, 55, 50, 40, 40);
  CC(b).CCTransform = 4;
  TN_UDCompVis* b1 = Vis("B1", b, -1);
  Place(b1, 10, 10, 50, 50);
  TN_GlobCont G;
  G.GCMarkFlags = 1;
  const QImage img = Draw(G, r);
  p3test::ExpectControlImage(img, "comp/mark-frames.png", "mark-frames", 0, 0);
}

TEST_F(CompDrawingTest, AStoppedRunLeavesTheCanvasAsItFoundIt) {
  auto build = [&](bool stop) {
    TN_UDCompVis* r = Keep(Vis("Root", nullptr, 0xEEEEEE));
    TN_UDCompVis* t = Vis("Turned", r, 0x3366CC, 0x000000, 2, 6);
    Place(t, 10, 10, 60, 50);
    CC(t).CCTransform = 3;
    t->GetStaticParams()->CCompBase.CBFlags1 = N_cbfClip;
    TN_UDCompVis* s = Vis("Stop", t, 0xFF0000);
    Place(s, -20, -20, 80, 80);  // reaches out of the clip
    s->GetStaticParams()->CCompBase.CBStopRun = stop ? 1 : 0;
    TN_UDCompVis* after = Vis("After", r, 0x00AA00);
    Place(after, 75, 70, 20, 20);
    return r;
  };
  TN_GlobCont G;
  G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
  G.DstOCanv->OCanvType = N_ctRaster;
  G.DstOCanv->SetCurCRectSize(400, 300, pf24bit);
  const TRect clipBefore = G.DstOCanv->PClipRect;
  TN_UDCompVis* stopped = build(true);
  Draw(G, stopped);
  EXPECT_EQ(G.DstOCanv->UseWorldTransform, 0);
  EXPECT_EQ(G.DstOCanv->CurXForm, N_AffCoefs6ToXForm(N_DefAffCoefs6));
  EXPECT_EQ(G.DstOCanv->PClipRect, clipBefore);
  // The same canvas draws the tree without the stop as a fresh one does.
  static_cast<TN_UDCompVis*>(stopped->DirChild(0)->DirChild(0))->GetStaticParams()->CCompBase.CBStopRun = 0;
  const QImage again = Draw(G, stopped);
  TN_GlobCont Fresh;
  const QImage fresh = Draw(Fresh, build(false));
  EXPECT_TRUE(again == fresh);
  // The stop shows: the sibling after the stopped branch is not drawn.
  TN_UDCompVis* stopped2 = build(true);
  const QImage withStop = Draw(G, stopped2);
  EXPECT_FALSE(withStop == fresh);
}

// An auxiliary line in the parent's scope (percents): the line in its colour,
// and, when the record names point attributes, those drawn at every point:
// point marks (the first TN_PointAttr1) or point shapes (TN_PointAttr2).
TEST_F(CompDrawingTest, AuxLineDrawsItsPointAttributesAtThePoints) {
  TN_UDCompVis* p = Keep(Vis("P", nullptr, 0xFFFFFF));
  TN_UDCompVis* c = Vis("C", p, -1);
  c->ParentComp = p;
  p->CompIntPixRect = c->CompIntPixRect = {0, 0, 100, 100};
  TN_GlobCont G;
  G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
  G.DstOCanv->OCanvType = N_ctRaster;
  G.DstOCanv->SetCurCRectSize(101, 101, pf24bit);
  c->GCont = &G;
  const int32_t red = 0x0000FF, green = 0x00FF00;  // 0x00BBGGRR
  struct Case {
    const char* what;
    const char* attrType;  // nullptr: no point attributes
    int32_t atPoints;      // the colour at each point
  } cases[] = {
      {"line only", nullptr, red}, {"point marks", "TN_PointAttr1", green}, {"point shapes", "TN_PointAttr2", green}};
  for (const Case& k : cases) {
    G.DstOCanv->ClearSelf(0xFFFFFF);
    TK_RArray* rec = K_RCreateByTypeCode(68, 0, TK_SPLDataType(K_isByte, 0));
    uint8_t* b = static_cast<uint8_t*>(rec->ElemPtr(0));
    b[1] = 4;  // percents of the scope
    const float width = 1;
    const int32_t count = 3;
    const float pts[6] = {10, 50, 50, 50, 90, 50};
    std::memcpy(b + 4, &red, 4);
    std::memcpy(b + 8, &width, 4);
    std::memcpy(b + 16, &count, 4);
    std::memcpy(b + 20, pts, sizeof pts);
    TK_RArray* attrs = nullptr;
    if (k.attrType) {
      const TK_SPLDataType t = K_FindSPLTypeCode(k.attrType);
      ASSERT_GT(t.TypeCode, 0) << k.attrType;
      attrs = K_RCreateByTypeCode(1, 0, t);
      TN_PointShape* s = nullptr;
      if (std::string(k.attrType) == "TN_PointAttr1") {
        auto* a = static_cast<TN_PointAttr1*>(attrs->ElemPtr(0));
        a->Flags = N_pafRect;
        s = &a->S;
      } else {
        auto* a = static_cast<TN_PointAttr2*>(attrs->ElemPtr(0));
        a->Kind = 2;  // a rectangle
        s = &a->S;
      }
      s->FillColor = green;
      s->BorderColor = green;
      s->BorderWidth = 0;
      s->SizeX = s->SizeY = 10;
      s->AlignX = s->AlignY = 0.5f;
      K_PutRArrayAt(b + 12, attrs);
    }
    c->DrawAuxLine(rec);
    const QImage img = static_cast<TN_RasterDevice&>(G.DstOCanv->Device()).Image();
    auto colour = [&](int x, int y) { return int32_t(img.pixel(x, y) & 0xFFFFFF); };
    const int32_t want = k.atPoints == red ? 0xFF0000 : 0x00FF00;  // QRgb is 0xRRGGBB
    for (int x : {10, 50, 90}) EXPECT_EQ(colour(x, 50), want) << k.what << " at " << x;
    // between the points only the line; away from it the background
    EXPECT_EQ(colour(30, 50), 0xFF0000) << k.what;
    EXPECT_EQ(colour(10, 60), 0xFFFFFF) << k.what;
    TK_RArray::ARelease(rec);
    if (attrs) TK_RArray::ARelease(attrs);
  }
  c->GCont = nullptr;
}

}  // namespace
