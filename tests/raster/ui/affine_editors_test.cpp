// The affine coefficient editors over a map in an offscreen raster window:
// the clipboard text of "OK", rotation by "Alfa" about the fixed point, the
// tilt without a usable second fixed point, the repeat timing of a held
// button and the size of its steps, a new adjustment after a change of kind,
// "Cancel" with and without Shift, picking the fixed points in the picture,
// and the four-coefficient editor's standard cases and two rectangles.
#include <QTimer>

#include <cmath>

#include "base/clipboard_text.h"
#include "draw/canvas.h"
#include "platform/window_system.h"
#include "raster/ui/vector_editor_fixture.h"

namespace {

// Open shows the map and builds the editor on its frame. From then on, each coefficient set the
// editor sends out is appended to applied together with the number passed before it. Tests clear
// applied before the action they count. ed is a plain pointer, so it is no longer usable once the
// form has closed and been freed.
struct AffEditorTest : VectorEditorTest {
  TN_AffCoefsEditorForm* ed = nullptr;
  std::vector<std::pair<int32_t, TN_AffCoefs8>> applied;
  void Open() {
    ShowMap();
    ed = N_CreateAffCoefsEditorForm(N_ActiveRFrame, win);
    ed->OnApplyCoefs = [this](int32_t m, const TN_AffCoefs8& c) { applied.emplace_back(m, c); };
  }
  // CX of these coefficients is the width of one screen pixel in user units; the shift tests use
  // it to turn pixel steps into expected coordinates.
  TN_AffCoefs4 P2U() const { return N_ActiveRFrame->OCanv->P2U; }
};

TDPoint Conv(const TN_AffCoefs8& C, TDPoint P) {
  return N_AffConv8DP(C, P);
}

TEST_F(AffEditorTest, OkPutsTheCoefficientsOnTheClipboard) {
  // The second row covers the number format: 1e10 appears as 1E10, and a third is cut to nine
  // digits.
  struct Case {
    TN_AffCoefs8 coefs;
    const char* text;
  } cases[] = {
      {N_DefAffCoefs8, "N_AffCoefs8=( 1, 0, 0, 0, 0, 1, 0, 0 ), (CXX, CXY, SX, WX, CYX, CYY, SY, WY)"},
      {{2.5, -0.125, 1e10, 1.0 / 3, 7, 8, 9, 0.001},
       "N_AffCoefs8=( 2.5, -0.125, 1E10, 0.333333333, 7, 8, 9, 0.001 ), (CXX, CXY, SX, WX, CYX, CYY, SY, WY)"},
  };
  for (const Case& c : cases) {
    Open();
    // A QPointer becomes null when its object is destroyed, so the check below never touches the
    // freed form.
    QPointer<TN_AffCoefsEditorForm> guard(ed);
    ed->CurCoefs = c.coefs;
    ed->bnOK->click();
    // The form is deleted through the event loop; without this call the guard would still be set
    // after the click.
    ProcessDeferredDeletes();
    EXPECT_EQ(K_GetTextFromClipboard(), c.text);
    EXPECT_TRUE(guard.isNull());  // closed and freed
    CloseAll();
  }
}

TEST_F(AffEditorTest, AlfaTurnsAboutTheFixedPoint) {
  Open();
  ed->SetFixedPoint({10, 10});
  // A positive angle turns +X towards smaller Y: at 90 the offset (10, 0) from the fixed point
  // becomes (0, -10), so (20, 10) goes to (10, 0). At 45 the offset (sqrt 2, 0) becomes (1, -1),
  // which gives (11, 9). The fourth row checks that the fixed point itself stays put.
  struct Case {
    const char* alfa;
    TDPoint from, to;
  } cases[] = {
      {" 90", {20, 10}, {10, 0}},
      {"180", {20, 10}, {0, 10}},
      {"-90", {20, 10}, {10, 20}},
      {" 90", {10, 10}, {10, 10}},
      {"45", {10 + std::sqrt(2.0), 10}, {11, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alfa);
    ed->CurCoefs = N_DefAffCoefs8;
    ed->edAlfa->setText(c.alfa);
    applied.clear();
    // setText does not act as the Enter key, so the handler is called directly.
    ed->edAlfaEnter();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first, 0);
    const TDPoint p = Conv(applied[0].second, c.from);
    EXPECT_NEAR(p.X, c.to.X, 1e-9);
    EXPECT_NEAR(p.Y, c.to.Y, 1e-9);
  }
}

TEST_F(AffEditorTest, TiltWithoutAUsableSecondPointWarnsAndKeepsTheCoefficients) {
  Open();
  // Not the identity, so a refused tilt that reset the coefficients would be noticed.
  const TN_AffCoefs8 start{1.5, 0, 3, 0, 0, 1.5, -2, 0};
  // A tilt needs the two points to differ in both X and Y. The second row shares X = 10 and the
  // third shares Y = 10, so neither pair spans a rectangle. The "not given" row comes first,
  // before any case has set a second point.
  struct Case {
    const char* name;
    TDPoint p1;
    std::optional<TDPoint> p2;  // none: not given
  } cases[] = {
      {"not given", {10, 10}, std::nullopt},
      {"one vertical line", {10, 10}, TDPoint{10, 40}},
      {"one horizontal line", {10, 10}, TDPoint{40, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msgs->log.clear();
    ed->SetFixedPoint(c.p1);
    if (c.p2) {
      // With Shift down SetFixedPoint stores the second point and leaves the first. The key is
      // released at once, or the next case's first point would go to the second.
      p3::SetKeyDown(p3::VK_SHIFT, true);
      ed->SetFixedPoint(*c.p2);
      p3::SetKeyDown(p3::VK_SHIFT, false);
    }
    ed->CurCoefs = start;
    applied.clear();
    ed->StepButtonDown(N_acekTilt | 1);
    EXPECT_EQ(ed->CurCoefs, start);
    EXPECT_TRUE(applied.empty());
    // The timer repeats the step while the button is held, so a refused step must not start it.
    EXPECT_FALSE(ed->PSTimer->isActive());
    EXPECT_TRUE(Logged("CurFixedPoint2 is not defined!"));
    ed->StepButtonUp();
  }
  // With two fixed points that span a rectangle the tilt keeps the first.
  ed->SetFixedPoint({10, 10});
  p3::SetKeyDown(p3::VK_SHIFT, true);
  ed->SetFixedPoint({40, 60});
  p3::SetKeyDown(p3::VK_SHIFT, false);
  ed->CurCoefs = N_DefAffCoefs8;
  applied.clear();
  ed->StepButtonDown(N_acekTilt | 4 | 1);
  ed->StepButtonUp();
  ASSERT_EQ(applied.size(), 1u);
  const TN_AffCoefs8& t = applied[0].second;
  // a step along X tilts by WY
  EXPECT_EQ(t.WX, 0.0);
  EXPECT_NE(t.WY, 0.0);
  const TDPoint f = Conv(t, {10, 10});
  EXPECT_NEAR(f.X, 10, 1e-9);
  EXPECT_NEAR(f.Y, 10, 1e-9);
}

// The ticks are made by calling PSTimerTimer by hand, so the test checks the intervals without
// waiting for them.
TEST_F(AffEditorTest, AHeldButtonStepsAtOnceThenAfter250AndEvery35Ms) {
  Open();
  const double px = P2U().CX;
  // With a zero pixel size the shift checks below would hold even if nothing moved.
  ASSERT_NE(px, 0.0);
  ed->StepButtonDown(N_acekShift | 1);  // ">"
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_TRUE(ed->PSTimer->isActive());
  EXPECT_EQ(ed->PSTimer->interval(), 250);
  EXPECT_DOUBLE_EQ(ed->StepTotal.X, px);
  for (int tick = 1; tick <= 3; ++tick) {
    ed->PSTimerTimer();
    EXPECT_EQ(ed->PSTimer->interval(), 35);
    // The press itself counts as one step, so after tick 3 there are four results and a total of
    // four pixels.
    EXPECT_EQ(applied.size(), size_t(tick) + 1);
    EXPECT_DOUBLE_EQ(ed->StepTotal.X, px * (tick + 1));
  }
  ed->StepButtonUp();
  EXPECT_FALSE(ed->PSTimer->isActive());
  // the shift so far: four pixels to the right
  const TDPoint p = Conv(applied.back().second, {20, 20});
  EXPECT_NEAR(p.X, 20 + 4 * px, 1e-4);
  EXPECT_NEAR(p.Y, 20, 1e-4);
  // an eight-pixel step left takes it back past the start
  ed->StepButtonDown(N_acekShift | 4);
  ed->StepButtonUp();
  // The kind is still a shift, so the step adds to the same total: 4 - 8 = -4 pixels from the
  // start.
  EXPECT_NEAR(Conv(applied.back().second, {20, 20}).X, 20 - 4 * px, 1e-4);
}

TEST_F(AffEditorTest, AChangeOfKindStartsANewAdjustmentOnTheResult) {
  Open();
  ed->SetFixedPoint({0, 0});
  for (int i = 0; i < 3; ++i) {
    ed->StepButtonDown(N_acekShift | 1);
    ed->StepButtonUp();
  }
  const TN_AffCoefs8 shifted = ed->CurCoefs;
  ed->StepButtonDown(N_acekScale | 4 | 1);
  ed->StepButtonUp();
  // BaseCoefs is what the running adjustment is applied to. Changing from shift to scale makes the
  // result so far the new base, so the three shifts are kept.
  EXPECT_EQ(ed->BaseCoefs, shifted);
  const TN_AffCoefs8 scaled = ed->CurCoefs;
  // If the scale step changed nothing, the comparison with scaled below would prove nothing.
  EXPECT_NE(scaled, shifted);
  ed->StepButtonDown(N_acekShift | 1);
  ed->StepButtonUp();
  EXPECT_EQ(ed->BaseCoefs, scaled);
  // The total restarts with the new adjustment: one pixel, not the four shift presses made in all.
  EXPECT_DOUBLE_EQ(ed->StepTotal.X, P2U().CX);
  EXPECT_DOUBLE_EQ(ed->StepTotal.Y, 0.0);
  // the last shift is one pixel on top of the scaled result
  const TDPoint a = Conv(scaled, {30, 30}), b = Conv(ed->CurCoefs, {30, 30});
  EXPECT_NEAR(b.X - a.X, P2U().CX, 1e-4);
  EXPECT_NEAR(b.Y, a.Y, 1e-4);
}

TEST_F(AffEditorTest, CancelRestoresTheStartAndClosesUnlessShiftIsHeld) {
  for (const bool shift : {true, false}) {
    SCOPED_TRACE(shift ? "Shift held" : "no Shift");
    Open();
    QPointer<TN_AffCoefsEditorForm> guard(ed);
    // Start and current values differ, so applied shows which of the two was sent.
    ed->StartCoefs = {2, 0, 5, 0, 0, 2, 6, 0};
    ed->CurCoefs = {3, 0, 0, 0, 0, 3, 0, 0};
    p3::SetKeyDown(p3::VK_SHIFT, shift);
    ed->bnCancel->click();
    p3::SetKeyDown(p3::VK_SHIFT, false);
    ProcessDeferredDeletes();
    ASSERT_EQ(applied.size(), 1u);
    // Cancel sends 1 as the first argument, where the rotation by "Alfa" sends 0.
    EXPECT_EQ(applied[0].first, 1);
    EXPECT_EQ(applied[0].second, (TN_AffCoefs8{2, 0, 5, 0, 0, 2, 6, 0}));
    // With Shift the form must still exist; without it the form must be gone.
    EXPECT_EQ(!guard.isNull(), shift);
    applied.clear();
    CloseAll();
  }
}

TEST_F(AffEditorTest, FixedPointsArePickedInThePictureAndMarked) {
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  ed = N_CreateAffCoefsEditorForm(N_ActiveRFrame, E);
  TN_Rast1Frame& F = *N_ActiveRFrame;
  // The group is searched anew on each call, because the action appears with the editor and goes
  // away with it.
  auto marks = [&]() -> TN_RFAMarkPoints* {
    for (TN_RFrameAction* a : N_GetVectEditGroup(&F)->GActions)
      if (auto* m = dynamic_cast<TN_RFAMarkPoints*>(a)) return m;
    return nullptr;
  };
  // the centre of the view at creation, one point marked
  ASSERT_TRUE(marks());
  EXPECT_EQ(marks()->MPCount, 1);
  ed->bnSetFixedPointClick();
  // The button adds a pick action at the end of the first group. The test calls its callback in
  // place of a mouse click in the picture.
  auto* pick = dynamic_cast<TN_RFAGetUPoint*>(F.RFSGroups[0]->GActions.back());
  ASSERT_TRUE(pick);
  TDPoint p{25, 35};
  pick->OnGetUPoint(&p);
  EXPECT_EQ(ed->FixedPoint1, p);
  // N_NotADouble in X marks a second point that is not set.
  EXPECT_EQ(ed->FixedPoint2.X, N_NotADouble);
  // The pick serves for one point only and must have left the group afterwards.
  for (TN_RFrameAction* a : F.RFSGroups[0]->GActions) EXPECT_FALSE(dynamic_cast<TN_RFAGetUPoint*>(a));
  EXPECT_EQ(marks()->MPCount, 1);
  EXPECT_EQ(ed->edFixedPoint->text().toStdString(), "25.000 35.000");
  p3::SetKeyDown(p3::VK_SHIFT, true);
  ed->SetFixedPoint({60, 70});
  p3::SetKeyDown(p3::VK_SHIFT, false);
  EXPECT_EQ(ed->FixedPoint1, p);
  EXPECT_EQ(ed->FixedPoint2, (TDPoint{60, 70}));
  ASSERT_EQ(marks()->MPCount, 2);
  EXPECT_EQ(marks()->MPPoints[1], (TDPoint{60, 70}));
  // The frame outlives the editor, so closing has to take the marks out of its group.
  ed->close();
  ProcessDeferredDeletes();
  EXPECT_FALSE(marks());
}

TEST_F(AffEditorTest, TheFourCoefficientEditorGivesStandardAndRectangleCoefficients) {
  // The coefficients are in the order CX, SX, CY, SY. For the two rectangles CX = (25 - 5) / 10 =
  // 2 and CY = (25 + 5) / 10 = 3, with the shifts 5 and -5 from the output's first corner.
  struct Case {
    const char* name;
    bool twoRects, yReverse;
    const char *inp, *out;
    TN_AffCoefs4 expected;
  } cases[] = {
      {"identity", false, false, "", "", {1, 0, 1, 0}},
      {"Y reverse", false, true, "", "", {1, 0, -1, 0}},
      {"two rectangles", true, false, "0 0 10 10", "5 -5 25 25", {2, 5, 3, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects 7, so an untouched result fails, and "7 7" in the edit shows that the form
    // starts from the caller's values.
    TN_AffCoefs4 result{7, 7, 7, 7};
    int calls = 0;
    // The form writes through this pointer, so result has to live until the form is done.
    TN_AffCoefs4Form* f = N_CreateAffCoefs4Form(&result);
    EXPECT_EQ(f->edCxSx->text().toStdString(), "7 7");
    f->OnApplyCoefs4 = [&](TN_AffCoefs4* p) {
      ++calls;
      EXPECT_EQ(*p, c.expected);
    };
    if (c.twoRects) {
      f->PageControl->setCurrentWidget(f->tsTwoRects);
      f->edInpRect->setText(c.inp);
      f->edOutRect->setText(c.out);
      f->bnRecalc->click();
    } else {
      f->PageControl->setCurrentWidget(f->tsStandard);
      (c.yReverse ? f->rbYReverse : f->rbIdentity)->click();
    }
    f->bnOK->click();
    ProcessDeferredDeletes();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(calls, 1);
  }
}

}  // namespace
