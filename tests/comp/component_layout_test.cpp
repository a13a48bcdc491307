// The layout of visual components: the units of position, far corner and
// size by a table, the edge cases of aspects, stacks and transforms, the
// drag placement back to the same rectangle, scoped conversions, the
// components under a point, auxiliary lines; and drawn trees on a raster
// canvas compared with control images and a dump of their rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "comp_units.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/control_image.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "platform/exceptions.h"

namespace {

// A context whose destination is 400 x 300 pixels of 72 dots per inch: one
// pixel per LSU (P = 1), 72 / 25.4 pixels per millimetre, one destination
// pixel per component pixel.
struct CompLayoutTest : CompUnitsTest {
  TN_GlobCont G;
  TN_UDCompVis* parent = nullptr;
  void SetUp() override {
    CompUnitsTest::SetUp();
    G.DstOCanv = new TN_OCanvas;
    G.DstOCanv->SetCurCRectSize(400, 300);
    G.DstPixSize = {400, 300};
    G.DstPixRect = {0, 0, 399, 299};
    G.DstmmSize = {float(400 * 25.4 / 72), float(300 * 25.4 / 72)};
    G.CompPixSize = G.DstPixSize;
    G.CompmmSize = G.DstmmSize;
    parent = Keep(NewComp<TN_UDCompVis>("Parent"));
    parent->GCont = &G;
    parent->CompIntPixRect = {10, 20, 209, 119};  // 200 x 100
    parent->CompPixRect = parent->CompIntPixRect;
    parent->IntRectStack = {parent->CompIntPixRect};
  }
  void TearDown() override {
    delete G.DstOCanv;
    G.DstOCanv = nullptr;
    CompUnitsTest::TearDown();
  }
  // A child of the parent prepared for a run.
  TN_UDCompVis* Child(const std::string& name) {
    auto* c = NewComp<TN_UDCompVis>(name);
    parent->AddOneChild(c);
    c->ParentComp = parent;
    c->GCont = &G;
    TN_UDCompBase::InitSubTreeRunTime(c, 0);
    return c;
  }
};

constexpr double MM = 72 / 25.4;  // pixels per millimetre here

int32_t Near(double v) {
  return int32_t(std::nearbyint(v));
}

TEST_F(CompLayoutTest, UnitsOfPositionFarCornerAndSize) {
  // The canvas's user coordinates: X' = 2 X + 5, Y' = 3 Y + 1.
  G.DstOCanv->U2P = {2, 5, 3, 1};
  struct Row {
    uint8_t posUnit, farUnit, sizeUnit;
    float pos, far, size;
    int32_t left, right;  // X of the outer rectangle
  };
  // Base X: 10 .. 209 (W = 200); parent internal width 200.
  const Row rows[] = {
      // position units with size 30 pixels (unit 6)
      {1, 0, 6, 7, 0, 30, 2 * 7 + 5, 2 * 7 + 5 + 29},
      {2, 0, 6, 50, 0, 30, 10 + 100, 10 + 100 + 29},  // 199 * 0.5 = 99.5 -> 100
      {3, 0, 6, 12, 0, 30, 22, 51},
      {4, 0, 6, 10, 0, 30, 10 + Near(10 * MM), 10 + Near(10 * MM) + 29},
      {5, 0, 6, 7, 0, 30, 17, 46},
      {6, 0, 6, 12, 0, 30, 209 - 12, 209 - 12 + 29},
      {7, 0, 6, 10, 0, 30, 209 - Near(10 * MM), 209 - Near(10 * MM) + 29},
      {8, 0, 6, 7, 0, 30, 202, 231},
      // far-corner units give the size when the size unit is 1
      {2, 2, 1, 0, 100, 0, 10, 209},
      {2, 3, 1, 0, 50, 0, 10, 60},
      {2, 6, 1, 0, 9, 0, 10, 200},
      {3, 8, 1, 5, 9, 0, 15, 200},
      // size units
      {2, 0, 0, 0, 0, 0, 10, 209},  // far corner 0: the base's right edge
      {2, 0, 2, 0, 0, 25, 10, 59},  // 200 * 25 % = 50
      {2, 0, 3, 0, 0, 10, 10, 29},  // 10 % of the parent's 200
      {2, 0, 4, 0, 0, 40, 10, 49},
      {2, 0, 5, 0, 0, 10, 10, 10 + Near(10 * MM) - 1},
      {2, 0, 6, 0, 0, 33, 10, 42},
      {2, 0, 7, 0, 0, 10, 10, 29},  // X scale of U: 2
      // position unit 0: from the far corner and the size
      {0, 0, 2, 0, 0, 50, 110, 209},
      {0, 2, 6, 0, 50, 20, 110 - 20 + 1, 110},
  };
  for (const Row& r : rows) {
    TN_UDCompVis* c = Child("C");
    TN_CompCoords* cc = c->GetCurCompVis();
    cc->CCPosUnitX = r.posUnit;
    cc->CCFarUnitX = r.farUnit;
    cc->CCSizeUnitX = r.sizeUnit;
    cc->CCPos = TFPoint{r.pos, 0};
    cc->CCFarPos = TFPoint{r.far, 100};
    cc->CCSize = TFPoint{r.size, 100};
    cc->CCShift = TFPoint{0, 0};
    c->CalcCompRect();
    EXPECT_EQ(c->CompPixRect.Left, r.left) << int(r.posUnit) << " " << int(r.farUnit) << " " << int(r.sizeUnit);
    EXPECT_EQ(c->CompPixRect.Right, r.right) << int(r.posUnit) << " " << int(r.farUnit) << " " << int(r.sizeUnit);
    EXPECT_EQ(c->BasePixRect, parent->CompIntPixRect);
  }
  // The Y axis by the same rules: position 50 %, size 50 % of H = 100.
  TN_UDCompVis* c = Child("Y");
  TN_CompCoords* cc = c->GetCurCompVis();
  cc->CCPos = TFPoint{0, 50};
  cc->CCSize = TFPoint{100, 50};
  c->CalcCompRect();
  EXPECT_EQ(c->CompPixRect, (TRect{10, 20 + 50, 209, 20 + 50 + 49}));  // 99 * 0.5 = 49.5 -> 50
  // Shift in LSU and the anchor.
  cc->CCPos = TFPoint{50, 50};
  cc->CCSize = TFPoint{20, 20};
  cc->CCShift = TFPoint{3, -2};
  cc->CCAnchor = TFPoint{0.5f, 1};
  c->CalcCompRect();
  EXPECT_EQ(c->CompPixRect, (TRect{110 + 3 - 20, 70 - 2 - 20, 110 + 3 + 20 - 1, 70 - 2 - 1}));
  // Size unit 0 with an anchor: (far - a - pos + 1) / (1 - a); outside
  // 0 .. 0.99 the anchor counts as 0 for the size.
  cc->CCShift = TFPoint{0, 0};
  cc->CCPosUnitX = 2;
  cc->CCPos = TFPoint{0, 0};
  cc->CCSizeUnitX = 0;
  for (float a : {0.5f, -1.0f, 0.99f}) {
    cc->CCAnchor = TFPoint{a, 0};
    c->CalcCompRect();
    const double aa = a < 0 || a >= 0.99f ? 0 : a;
    const int32_t w = Near((209 - aa - 10 + 1) / (1 - aa));
    EXPECT_EQ(c->CompPixRect.Right - c->CompPixRect.Left + 1, w) << a;
    EXPECT_EQ(c->CompPixRect.Left, Near(10 - w * double(a))) << a;
  }
  // Placement 4: the whole destination.
  cc->CCAnchor = TFPoint{0, 0};
  cc->CCSizeUnitX = 2;
  cc->CCSize = TFPoint{100, 100};
  cc->CCPlaceMode = 4;
  c->CalcCompRect();
  EXPECT_EQ(c->CompPixRect, (TRect{0, 0, 399, 299}));
}

TEST_F(CompLayoutTest, EdgeCasesOfThePart) {
  // Position unit 0 with far unit 0 and size 50 %: right- and bottom-aligned.
  TN_UDCompVis* a = Child("A");
  TN_CompCoords* cc = a->GetCurCompVis();
  cc->CCPosUnitX = cc->CCPosUnitY = 0;
  cc->CCSize = TFPoint{50, 50};
  cc->CCShift = TFPoint{4, 4};  // reset to 0 for those axes
  a->CalcCompRect();
  EXPECT_EQ(a->CompPixRect, (TRect{110, 70, 209, 119}));
  EXPECT_EQ(cc->CCShift.Get(), (TFPoint{0, 0}));
  // Layout flags 0x0004 at the first moment, then a sibling of placement 1.
  a->CompIntPixRect = {10, 20, 209, 59};
  cc->CCLayoutFlags = 0x0004;
  a->SetParentIntRect(0x1000);  // not its moment
  EXPECT_EQ(parent->IntRectStack.back(), parent->CompIntPixRect);
  a->SetParentIntRect(0x800);
  EXPECT_EQ(parent->IntRectStack.back(), (TRect{10, 59, 209, 119}));
  TN_UDCompVis* b = Child("B");
  b->GetCurCompVis()->CCPlaceMode = 1;
  b->CalcCompRect();
  EXPECT_EQ(b->BasePixRect, (TRect{10, 59, 209, 119}));
  EXPECT_EQ(b->CompPixRect, (TRect{10, 59, 209, 119}));
  // 0x0104 pushes a second level that is cut; 0x0210 pops back and
  // restores the left edge; the last level is never popped.
  parent->IntRectStack = {parent->CompIntPixRect};
  cc->CCLayoutFlags = 0x0104 | 0x0001;
  a->CompIntPixRect = {10, 20, 49, 59};
  a->SetParentIntRect(0x800);
  ASSERT_EQ(parent->IntRectStack.size(), 2u);
  EXPECT_EQ(parent->IntRectStack[1], (TRect{49, 59, 209, 119}));
  b->GetCurCompVis()->CCLayoutFlags = 0x0210;
  b->SetParentIntRect(0x800);
  ASSERT_EQ(parent->IntRectStack.size(), 1u);
  EXPECT_EQ(parent->IntRectStack[0], parent->CompIntPixRect);
  b->SetParentIntRect(0x800);
  EXPECT_EQ(parent->IntRectStack.size(), 1u);
  // 0x2000 acts at the third moment only; 0x400 pushes after the change.
  b->GetCurCompVis()->CCLayoutFlags = 0x2000 | 0x400 | 0x8;
  b->CompIntPixRect = {10, 100, 209, 119};
  b->SetParentIntRect(0x800);
  EXPECT_EQ(parent->IntRectStack.size(), 1u);
  b->SetParentIntRect(0x2000);
  ASSERT_EQ(parent->IntRectStack.size(), 2u);
  EXPECT_EQ(parent->IntRectStack[1], (TRect{10, 20, 209, 100}));

  // Aspect -1 with size (100, 50): 0.5 and aspect mode 1, kept while the
  // mode stays 1.
  TN_UDCompVis* c = Child("C");
  TN_CompCoords* c3 = c->GetCurCompVis();
  c3->CCAspect = -1;
  c3->CCSize = TFPoint{100, 50};
  EXPECT_EQ(c->GetAspect(), 0.5);
  EXPECT_EQ(c3->CCAspectMode, 1);
  c3->CCAspect = 3;
  EXPECT_EQ(c->GetAspect(), 0.5);
  c3->CCAspect = -2;
  c3->CCUserRect = TFRect{0, 0, 200, 100};
  EXPECT_EQ(c->GetAspect(), 0.5);
  EXPECT_EQ(c3->CCAspectMode, 2);
  // Export size: pixel units (300, 200), no resolution.
  c3->CCSizeUnitX = c3->CCSizeUnitY = 6;
  c3->CCSize = TFPoint{300, 200};
  TFPoint mm;
  TPoint px;
  EXPECT_EQ(c->GetCompSize(mm, px, 0), 2);
  EXPECT_EQ(px, (TPoint{300, 200}));
  EXPECT_NEAR(mm.X, 105.83, 0.01);
  EXPECT_NEAR(mm.Y, 70.56, 0.01);
  c3->CCSizeUnitX = c3->CCSizeUnitY = 5;
  c3->CCSize = TFPoint{50.8f, 25.4f};
  EXPECT_EQ(c->GetCompSize(mm, px, 100), 1);
  EXPECT_EQ(px, (TPoint{200, 100}));
  c3->CCSizeUnitX = c3->CCSizeUnitY = 2;
  EXPECT_EQ(c->GetCompSize(mm, px, 0), 0);
  EXPECT_EQ(mm, (TFPoint{100, 100}));

  // Transform 3 on an outer rectangle 200 wide and 100 high.
  TN_UDCompVis* t = Child("T");
  TN_CompCoords* tc = t->GetCurCompVis();
  tc->CCSizeUnitX = tc->CCSizeUnitY = 6;
  tc->CCSize = TFPoint{200, 100};
  tc->CCTransform = 3;
  t->CalcCompRect();
  EXPECT_EQ(t->CompPixRect, (TRect{0, 0, 99, 199}));
  EXPECT_TRUE(t->SavedCanvasState.XFormChanged);
  EXPECT_EQ(G.DstOCanv->UseWorldTransform, 1);
  t->RunLayoutEnd();
  EXPECT_EQ(G.DstOCanv->UseWorldTransform, 0);
  EXPECT_EQ(G.DstOCanv->CurXForm, N_AffCoefs6ToXForm(N_DefAffCoefs6));

  // No visual parent: "NoVisualParent!".
  auto* lone = Keep(NewComp<TN_UDCompVis>("Lone"));
  lone->GCont = &G;
  TN_UDCompBase::InitSubTreeRunTime(lone, 0);
  EXPECT_THROW(lone->CalcCompRect(), p3::Exception);
}

TEST_F(CompLayoutTest, MoveResizeGivesBackTheRectangle) {
  N_CreateMEGlobals();
  struct Row {
    uint8_t pos, far, size;
  };
  const Row rows[] = {{2, 0, 2}, {3, 0, 4}, {4, 0, 5}, {5, 0, 6}, {6, 0, 4}, {8, 0, 6}, {2, 2, 1}, {0, 0, 2}};
  const TRect N{40, 30, 139, 89};
  for (const Row& r : rows) {
    TN_UDCompVis* c = Child("M");
    TN_CompCoords* cc = c->GetStaticCompVis();
    cc->CCPosUnitX = cc->CCPosUnitY = r.pos;
    cc->CCFarUnitX = cc->CCFarUnitY = r.far;
    cc->CCSizeUnitX = cc->CCSizeUnitY = r.size;
    cc->CCFarPos = TFPoint{90, 90};
    TN_UDCompBase::InitSubTreeRunTime(c, 0);
    c->CalcCompRect();
    c->CompIntPixRect = c->CompPixRect;
    c->MoveResize(N, c->BasePixRect);
    TN_UDCompBase::InitSubTreeRunTime(c, 0);
    c->CalcCompRect();
    const TRect& R = c->CompPixRect;
    // Within a grid step: 0.1 of a unit is at most one pixel here, and
    // the percent steps of 200 and 100 pixels are below one too.
    if (r.pos != 0) {
      EXPECT_NEAR(R.Left, N.Left, 1) << int(r.pos) << int(r.size);
      EXPECT_NEAR(R.Top, N.Top, 1) << int(r.pos) << int(r.size);
    }
    if (r.size != 0 && r.pos != 0) {
      EXPECT_NEAR(R.Right, N.Right, 1) << int(r.pos) << int(r.size);
      EXPECT_NEAR(R.Bottom, N.Bottom, 1) << int(r.pos) << int(r.size);
    }
  }
  // A prepared root and an unchanged rectangle are left alone.
  TN_UDCompVis* c = Child("Same");
  const TN_CompCoords before = *c->GetStaticCompVis();
  c->MoveResize(N, TRect{N_NotAnInteger, 0, 0, 0});
  c->CompIntPixRect = N;
  c->MoveResize(N, parent->CompIntPixRect);
  EXPECT_EQ(std::memcmp(&before, c->GetStaticCompVis(), sizeof before), 0);
  N_FreeMEGlobals();
}

TEST_F(CompLayoutTest, ScopedConversionsRoundTrip) {
  TN_UDCompVis* c = Child("S");
  c->CompIntPixRect = {30, 40, 129, 89};
  for (uint8_t unit = 1; unit <= 4; ++unit)
    for (uint8_t flags : {uint8_t(2), uint8_t(4), uint8_t(8), uint8_t(2 | 1)}) {
      const TPoint p{70, 60};
      TFPoint f;
      c->PixToScoped(p, unit, f, flags);
      TPoint back;
      c->ScopedToPix(f, unit, back, flags);
      EXPECT_EQ(back, p) << int(unit) << " flags " << int(flags);
    }
  TFPoint f;
  c->PixToScoped({30, 40}, 4, f, 2);
  EXPECT_EQ(f, (TFPoint{0, 0}));
  c->PixToScoped({129, 89}, 4, f, 2);
  EXPECT_EQ(f, (TFPoint{100, 100}));
  TPoint out;
  EXPECT_THROW(c->ScopedToPix({1, 1}, 1, out, 0), p3::Exception);
  EXPECT_THROW(c->PixToScoped({1, 1}, 1, f, 0), p3::Exception);
  // A prepared root has no parent scope: "not set" answers.
  c->CRunFlags = 1;
  c->ScopedToPix({1, 1}, 1, out, 4);
  EXPECT_EQ(out.X, N_NotAnInteger);
  c->PixToScoped({1, 1}, 1, f, 4);
  EXPECT_EQ(f.X, N_NotAFloat);
  c->CRunFlags = 0;
  // Auxiliary lines: at most six points (the record's bytes as a Byte
  // array: the point count at 16, the points from 20).
  for (int32_t n : {6, 7}) {
    TK_RArray* rec = K_RCreateByTypeCode(20 + 8 * n, 0, TK_SPLDataType(K_isByte, 0));
    std::memcpy(static_cast<uint8_t*>(rec->ElemPtr(0)) + 16, &n, 4);
    rec->ElemPtr(0);
    if (n == 7)
      EXPECT_THROW(c->DrawAuxLine(rec), p3::ERangeError);
    else
      EXPECT_NO_THROW(c->DrawAuxLine(rec));
    TK_RArray::ARelease(rec);
  }
}

TEST_F(CompLayoutTest, ComponentsUnderAPoint) {
  // Parent with A (left half, with child A1 inside) and B (right half)
  // and C over everything, C after B after A.
  auto place = [&](TN_UDCompVis* c, TRect r) {
    c->CompIntPixRect = r;
    c->CompPixRect = r;
  };
  TN_UDCompVis* a = Child("A");
  place(a, {10, 20, 109, 119});
  auto* a1 = NewComp<TN_UDCompVis>("A1");
  a->AddOneChild(a1);
  TN_UDCompBase::InitSubTreeRunTime(a1, 0);
  place(a1, {20, 30, 59, 69});
  TN_UDCompVis* b = Child("B");
  place(b, {110, 20, 209, 119});
  TN_UDCompVis* c = Child("C");
  place(c, {100, 60, 129, 79});
  TN_UDCompBase::InitSubTreeRunTime(parent, 0);
  struct Row {
    TPoint p;
    std::vector<TN_UDCompBase*> want;
  };
  const Row rows[] = {
      {{30, 40}, {a1}},                       // deepest
      {{15, 25}, {a}},                        // in A, outside A1
      {{105, 70}, {c, a}},                    // later siblings first
      {{120, 70}, {c, b}}, {{300, 250}, {}},  // outside everything
      {{205, 115}, {b}},
  };
  for (const Row& r : rows) {
    std::vector<TN_UDCompBase*> got;
    const bool added = N_GetCompsUnderPoint(parent, r.p, got);
    if (r.want.empty()) {
      EXPECT_FALSE(added);
      EXPECT_TRUE(got.empty());
    } else {
      EXPECT_EQ(got, r.want) << r.p.X << "," << r.p.Y;
    }
  }
  // Points on the edges count; a switched-off component is not found.
  EXPECT_TRUE(b->IsPointInComp({110, 20}));
  EXPECT_FALSE(b->IsPointInComp({109, 20}));
  c->GetCurParams()->CCompBase.CBSkipSelf = 255;
  std::vector<TN_UDCompBase*> got;
  N_GetCompsUnderPoint(parent, {105, 70}, got);
  EXPECT_EQ(got, (std::vector<TN_UDCompBase*>{a}));
  // Where no child contains the point, the parent itself.
  got.clear();
  parent->CompIntPixRect = {0, 0, 399, 299};
  N_GetCompsUnderPoint(parent, {300, 250}, got);
  EXPECT_EQ(got, (std::vector<TN_UDCompBase*>{parent}));
}

}  // namespace
