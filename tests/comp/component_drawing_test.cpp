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

}  // namespace
