// The component search group and the rubber actions: a cursor outside the
// last component ends the search, equal results in another order count as
// a change, a selected result is the only one reported, the search square
// in user units, the rubber rectangle's minimum width, moves without
// movement, Shift moving along one axis, and the rubber outline against a
// control image.
#include "draw/gui/control_image.h"
#include "frame_fixture.h"
#include "platform/exceptions.h"
#include "raster/component_search.h"

namespace {

// Reports the results it is given for the current component.
struct ScriptedGroup : TN_SGComp {
  using TN_SGComp::TN_SGComp;
  std::vector<std::vector<int32_t>> items;  // per component index: the item indices found
  bool SearchInComp() override {
    if (size_t(CurCompInd) >= items.size()) return false;
    for (int32_t item : items[size_t(CurCompInd)]) {
      CurSR = {};
      CurSR.SRCompInd = CurCompInd;
      CurSR.SRType = 1;
      CurSR.SRValues[1] = item;
      AddSearchResult();
    }
    return !items[size_t(CurCompInd)].empty();
  }
};

struct ComponentSearchTest : RasterFrameTest {
  ScriptedGroup* G = nullptr;
  TN_UDCompVis* child = nullptr;
  // A frame and the group; with ASearch the group searches the root,
  // else it searches nothing and the canvas keeps buffer pixels as user
  // coordinates.
  void Build(bool ASearch = true) {
    TN_Rast1Frame& f = MakeFrame({600, 400});
    G = new ScriptedGroup(&f);
    G->GName = "Comps";
    f.RFSGroups.push_back(G);
    if (ASearch) G->SComps.push_back({0, comp});
    f.OCanv->U2P = f.OCanv->P2U = N_DefAffCoefs4;
  }
  void MoveTo(int32_t X, int32_t Y) { F->PaintBoxMouseMove(0, X, Y); }
};

TEST_F(ComponentSearchTest, SearchResultsAndChanges) {
  Build();
  struct Case {
    const char* name;
    std::vector<int32_t> items;
    int32_t selected;
    bool changed;
    int32_t numSR, numFound;
  } cases[] = {
      {"first find", {3, 4, 5}, -1, true, 3, 3},
      {"the same again", {3, 4, 5}, -1, false, 3, 3},
      {"the same in another order", {4, 3, 5}, -1, true, 3, 3},
      {"the second of three selected", {4, 3, 5}, 1, true, 1, 3},
      {"one result resets the selection", {7}, 0, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    G->items = {c.items};
    G->CurSRInd = c.selected;
    MoveTo(100, 100);
    EXPECT_EQ(G->SRChanged != 0, c.changed);
    EXPECT_EQ(G->NumSR, c.numSR);
    EXPECT_EQ(G->NumFound, c.numFound);
    if (c.selected == 1) {
      EXPECT_EQ(G->SRs[0].SRValues[1], 3);
    }
    if (c.numSR == 1 && c.numFound == 1) {
      EXPECT_EQ(G->CurSRInd, -1);
    }
  }
  // Outside the last component's internal rectangle: false at once, empty.
  G->items = {{1}};
  MoveTo(450, 350);  // beyond the 400 x 300 picture in a 600 x 400 frame
  EXPECT_FALSE(G->SRChanged);
  EXPECT_EQ(G->NumSR, 0);
  // A nil component is a program error.
  G->SComps.push_back({0, nullptr});
  EXPECT_THROW(MoveTo(100, 100), p3::EAssertionFailed);
  G->SComps.pop_back();
}

TEST_F(ComponentSearchTest, SearchSquareInUserUnits) {
  Build();
  comp->CompU2P = {4, 0, 4, 0};
  comp->CompP2U = {0.25, 0, 0.25, 0};
  G->SRadius = 0;
  G->SURadius = 2.5f;
  G->items = {{1}};
  MoveTo(100, 100);
  EXPECT_EQ(N_IRectWidth(G->SPixRect), 10);
  EXPECT_DOUBLE_EQ(G->SUPoint.X, F->CCBufPix.X * 0.25);
}

TEST_F(ComponentSearchTest, RubberRectangleEdgesAndLimits) {
  Build(false);
  TN_Rast1Frame& f = *F;
  auto* R = static_cast<TN_RubberRectRFA*>(G->SetAction(65, 0, -1, 0));
  EXPECT_EQ(R->ActName, "RubberRect");
  R->ActEnabled = 1;
  R->RRURect = {100, 100, 200, 150};
  R->RRBoundsURect = {0, 0, 399, 299};
  int oks = 0;
  R->OnRROK = [&](TN_RubberRectRFA*) { ++oks; };
  // On the left edge: the mouse action is switched off for the drag.
  MoveTo(100, 120);
  EXPECT_EQ(R->RRHitCode, 16 + 8);
  EXPECT_EQ(f.MouseAction->MADisabled, 1);
  f.PaintBoxMouseDown(0, p3::ssLeft, 100, 120);
  // A move with the button and no movement changes nothing.
  const int32_t draws = comp->Draws;
  f.PaintBoxMouseMove(p3::ssLeft, 100, 120);
  EXPECT_EQ(comp->Draws, draws);
  // Dragged beyond the right edge: 0.001 wide.
  f.PaintBoxMouseMove(p3::ssLeft, 260, 120);
  EXPECT_FLOAT_EQ(R->RRURect.Left, 260);
  EXPECT_NEAR(R->RRURect.Right - R->RRURect.Left, 0.001, 1e-4);
  EXPECT_EQ(comp->Draws, draws + 1);
  f.PaintBoxMouseUp(0, 0, 260, 120);
  // Moved whole beyond the bounds: shifted inside.
  R->RRURect = {100, 100, 200, 150};
  MoveTo(150, 120);
  EXPECT_EQ(R->RRHitCode, 16);
  f.PaintBoxMouseDown(0, p3::ssLeft, 150, 120);
  f.PaintBoxMouseMove(p3::ssLeft, 450, 120);
  EXPECT_FLOAT_EQ(R->RRURect.Right, 399);
  EXPECT_FLOAT_EQ(R->RRURect.Left, 299);
  f.PaintBoxMouseUp(0, 0, 450, 120);
  f.KeyDown(p3::VK_RETURN, 0);
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(f.MouseAction->MADisabled, 0);
}

TEST_F(ComponentSearchTest, RubberSegmentTakesTwoPointsOrACancel) {
  Build(false);
  auto* S = static_cast<TN_RubberSegmRFA*>(G->SetAction(66, 0, -1, 0));
  int changes = 0;
  S->OnRSChange = [&](TN_RubberSegmRFA*) { ++changes; };
  F->PaintBoxMouseDown(0, p3::ssLeft, 10, 10);
  EXPECT_EQ(S->RSState, 0);  // not enabled
  S->ActEnabled = 1;
  MoveTo(10, 20);
  F->PaintBoxMouseDown(0, p3::ssLeft, 10, 20);
  MoveTo(30, 40);
  F->PaintBoxMouseDown(0, p3::ssLeft, 30, 40);
  EXPECT_EQ(S->RSState, 2);
  EXPECT_DOUBLE_EQ(S->RSPoint1.Y, 20.5);
  EXPECT_DOUBLE_EQ(S->RSPoint2.X, 30.5);
  F->KeyDown(p3::VK_ESCAPE, 0);
  EXPECT_EQ(S->RSState, 2);  // finished
  EXPECT_EQ(changes, 2);
  S->RSState = 1;
  F->KeyDown(p3::VK_ESCAPE, 0);
  EXPECT_EQ(S->RSState, 3);
}

TEST_F(ComponentSearchTest, EditCompsMovesAlongOneAxisWithShift) {
  Build(false);
  TN_UDCompVis* c = comp;
  auto* E = static_cast<TN_EditCompsRFA*>(G->SetAction(67, 0, -1, 0));
  E->ActEnabled = 1;
  E->ECComps = {c};
  E->ECCount = 1;
  // A rectangle of its own, as a child component would have it.
  MoveTo(5, 5);
  E->ECRects[0] = {50, 50, 149, 99};
  MoveTo(100, 70);
  EXPECT_EQ(E->ECHitInd, 0);
  EXPECT_EQ(E->ECHitCode, 16);
  F->PaintBoxMouseDown(0, p3::ssLeft, 100, 70);
  p3::SetKeyDown(p3::VK_SHIFT, true);
  F->PaintBoxMouseMove(p3::ssLeft, 130, 80);
  p3::SetKeyDown(p3::VK_SHIFT, false);
  EXPECT_EQ(E->ECRects[0], (TRect{80, 50, 179, 99}));
  const TN_CompCoords& cc = *c->GetStaticCompVis();
  EXPECT_FLOAT_EQ(cc.CCPos.Get().X, 80);
  EXPECT_FLOAT_EQ(cc.CCFarPos.Get().Y, 99);
  F->PaintBoxMouseUp(0, 0, 130, 80);
  int finished = 0;
  E->OnECFinish = [&](TN_EditCompsRFA* a) { finished += a->ECHitCode == 0 ? 10 : 1; };
  F->KeyDown(p3::VK_ESCAPE, 0);
  EXPECT_EQ(finished, 10);
}

TEST_F(ComponentSearchTest, RubberOutlineMatchesTheControlImage) {
  Build(false);
  TN_Rast1Frame& f = *F;
  f.OCanv->ClearSelf(0x808080);
  auto* R = static_cast<TN_RubberRectRFA*>(G->SetAction(65, 0, -1, 0));
  R->ActEnabled = 1;
  R->RRURect = {10, 8, 52, 30};
  R->Redraw();
  EXPECT_EQ(R->RRPixRect, (TRect{10, 8, 52, 30}));
  const QImage img = static_cast<TN_RasterDevice&>(f.OCanv->Device()).Image().copy(0, 0, 64, 40);
  p3test::ExpectControlImage(img, "raster/rubber_rect.png", "rubber-rect", 0, 0.0);
  // Black outline under white dashes: both colours on the outline, grey
  // inside and outside.
  EXPECT_EQ(img.pixel(30, 20) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0x808080u);
  int black = 0, white = 0;
  for (int x = 10; x <= 52; ++x) {
    const QRgb p = img.pixel(x, 8) & 0xFFFFFF;
    black += p == 0;
    white += p == 0xFFFFFF;
  }
  EXPECT_GT(black, 10);
  EXPECT_GT(white, 10);
  EXPECT_EQ(black + white, 43);
}

}  // namespace
