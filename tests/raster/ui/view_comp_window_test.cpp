// The component view window offscreen: showing with flags 0, 1 and 2 (redraw
// keeping the view, rebinding, redrawing hidden), activations and the
// preparation context, conserving and closing with the on-close procedure and
// the ini's "RFCState", the saved copy's caption, the actions shown only with
// their procedures, and the view restored from the ini.
#include <QApplication>
#include <QToolBar>
#include <QToolButton>

#include "base/ini_values.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"
#include "raster/ui/view_comp_window.h"
#include "raster/ui/window_fixture.h"

namespace {

// Counts its calls.
struct CountingContext : TK_PrepCompContext {
  int32_t* prepares;
  int32_t* freezes;
  int32_t* infos;
  CountingContext(int32_t* p, int32_t* f, int32_t* i) : prepares(p), freezes(f), infos(i) {}
  void PrepareComp() override { ++*prepares; }
  void FreezeParams() override { ++*freezes; }
  void BuildUserInfo(TN_SArray& AInfo) override {
    ++*infos;
    AInfo = TN_SArray{p3::HString("first"), p3::HString("second")};
  }
};

void Activate(QWidget* W) {
  QEvent e(QEvent::WindowActivate);
  QApplication::sendEvent(W, &e);
}

std::string IniState(const std::string& ASection) {
  std::string s;
  N_MemIniToString(ASection, "RFCState", "<absent>", s);
  return s;
}

}  // namespace

struct ViewCompWindowTest : RasterWindowTest {
  int32_t prepares = 0, freezes = 0, infos = 0;
  TK_FormViewComp* Make(const std::string& AName = "ViewComp") {
    TK_FormViewComp* W = K_CreateFormViewComp(nullptr, AName);
    W->resize(420, 380);
    return W;
  }
  // A pattern the test holds (windows do not free it).
  p3test::PatternComp* Held(const std::string& AName) {
    return Keep(Pattern(AName));
  }
  void Count(TK_FormViewComp* W) { W->PrepContext = std::make_unique<CountingContext>(&prepares, &freezes, &infos); }
};

TEST_F(ViewCompWindowTest, ShowingRedrawsRebindsOrOnlyDraws) {
  TK_FormViewComp* W = Make();
  TN_Rast1Frame& F = W->RFrame->RFrame;
  EXPECT_EQ(F.CenterInDst, 1);
  EXPECT_EQ(F.MouseFlags & 5, 4);  // no coordinates shown, dragging scrolls
  auto* A = Held("A");
  auto* B = Held("B");

  // Bit 0 on a hidden window: drawn, not shown.
  W->ShowComp(K_vcfOnlyRedraw, "Only drawn", A);
  EXPECT_FALSE(W->isVisible());
  EXPECT_EQ(F.RVCTreeRoot, A);
  EXPECT_EQ(A->Draws, 1);
  EXPECT_EQ(W->Caption(), "Only drawn");

  // Flags 0 on a hidden window: bound and shown.
  W->ShowComp(0, "Shown", A);
  EXPECT_TRUE(W->isVisible());
  QApplication::processEvents();

  struct Case {
    const char* name;
    uint8_t flags;
    p3test::PatternComp* comp;
    bool keepsView;
  } cases[] = {
      {"the same component: redrawn in place", 0, A, true},
      {"bit 0 on the shown component: redrawn in place", K_vcfOnlyRedraw, A, true},
      {"bit 1: rebound, the view reset", K_vcfRebind, A, false},
      {"another component: bound, the view reset", 0, B, false},
  };
  for (const Case& c : cases) {
    W->ShowComp(K_vcfRebind, "Reset", A);
    const double fitted = F.RFZoom;
    F.ZoomByFactor(0, 2.0f);
    const double zoomed = F.RFZoom;
    const TRect zoomedSrc = F.SrcPRect;
    ASSERT_GT(zoomed, fitted * 1.5) << c.name;
    const int32_t draws = c.comp->Draws;
    W->ShowComp(c.flags, c.name, c.comp);
    EXPECT_EQ(F.RVCTreeRoot, c.comp) << c.name;
    EXPECT_GT(c.comp->Draws, draws) << c.name;
    EXPECT_EQ(F.RFZoom == zoomed && F.SrcPRect == zoomedSrc, c.keepsView) << c.name;
    if (!c.keepsView) {
      EXPECT_DOUBLE_EQ(F.RFZoom, fitted) << c.name;
    }
    EXPECT_TRUE(W->isVisible()) << c.name;
  }
}

TEST_F(ViewCompWindowTest, ActivationsRebuildOnceExceptTheOneShowingCauses) {
  TK_FormViewComp* W = Make();
  Count(W);
  int32_t activations = 0;
  int32_t data = 7;
  W->OnActivateProc = [&](void* D) {
    EXPECT_EQ(D, &data);
    ++activations;
  };
  W->ActivateData = &data;
  auto* A = Pattern("A");
  W->ShowComp(0, "Map", A);
  EXPECT_EQ(prepares, 1);
  EXPECT_EQ(infos, 1);
  ASSERT_EQ(W->RFrame->RFrame.RFUserInfo.Length(), 2);
  EXPECT_EQ(W->RFrame->RFrame.RFUserInfo[1].str(), "second");
  // The activation that showing causes (delivered here whether or not the
  // platform sends one).
  QApplication::processEvents();
  if (W->SkipActivate) Activate(W);
  EXPECT_EQ(W->SkipActivate, 0);
  EXPECT_EQ(prepares, 1);
  EXPECT_EQ(activations, 0);
  // Later activations: once each.
  for (int k = 1; k <= 2; ++k) {
    N_ActiveRFrame = nullptr;
    const int32_t draws = A->Draws;
    Activate(W);
    EXPECT_EQ(prepares, 1 + k);
    EXPECT_EQ(activations, k);
    EXPECT_GT(A->Draws, draws);
    EXPECT_EQ(N_ActiveRFrame, &W->RFrame->RFrame);
  }
}

TEST_F(ViewCompWindowTest, ConservingKeepsTheIniStateThroughClose) {
  TK_FormViewComp* W = Make("Conserved");
  Count(W);
  std::vector<std::pair<bool, bool>> calls;  // (AFlag, the frame still shows a component)
  W->CloseNotify = [&](TK_FormBase* S, bool AFlag) {
    EXPECT_EQ(S, W);
    calls.emplace_back(AFlag, W->RFrame->RFrame.RVCTreeRoot != nullptr);
    return true;
  };
  W->ShowComp(0, "Map", Pattern("A"));
  W->RFrame->RFrame.ZoomByFactor(0, 1.5f);
  W->SkipComponentChange->trigger();
  EXPECT_FALSE(W->SkipComponentChange->isVisible());
  EXPECT_EQ(freezes, 1);
  EXPECT_TRUE(W->PrepContext->Frozen);
  EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{false, true}}));
  EXPECT_EQ(W->StateFrozen, 1);
  const std::string atConserving = IniState("Conserved");
  ASSERT_NE(atConserving, "<absent>");
  // The view changes after conserving; closing keeps the ini as it was.
  W->RFrame->RFrame.ZoomByFactor(0, 2.0f);
  calls.clear();
  W->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(IniState("Conserved"), atConserving);
  // Closing: twice with mode 1, the first while the frame still holds its view.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(true, true));
  EXPECT_EQ(calls[1].first, true);
}

TEST_F(ViewCompWindowTest, WithoutAnOnCloseProcedureConservingOnlyFreezes) {
  TK_FormViewComp* W = Make("Plain");
  Count(W);
  W->ShowComp(0, "Map", Pattern("A"));
  EXPECT_FALSE(W->SkipComponentChange->isVisible());
  EXPECT_FALSE(W->SaveComponentCopy->isVisible());
  EXPECT_FALSE(W->SkipButton->isVisible());
  W->SkipComponentChangeExecute();
  EXPECT_EQ(freezes, 1);
  EXPECT_EQ(W->StateFrozen, 0);
  EXPECT_EQ(IniState("Plain"), "<absent>");
  // The view still reaches the ini when the window closes.
  W->close();
  ProcessDeferredDeletes();
  EXPECT_NE(IniState("Plain"), "<absent>");
}

TEST_F(ViewCompWindowTest, SavingACopyAndTheActionsShownWithTheirProcedures) {
  TK_FormViewComp* W = Make();
  TN_UDCompVis* got = nullptr;
  std::string caption;
  int32_t flags = -1;
  W->OnSaveCopyProc = [&](TN_UDCompVis* C, const std::string& S, int32_t F) {
    got = C;
    caption = S;
    flags = F;
  };
  W->CloseNotify = [](TK_FormBase*, bool) { return true; };
  auto* A = Pattern("A");
  W->ShowComp(0, "World", A);
  EXPECT_TRUE(W->SkipComponentChange->isVisible());
  EXPECT_TRUE(W->SaveComponentCopy->isVisible());
  EXPECT_TRUE(W->SkipButton->isVisible());
  // The tool bar in its order, the button of the copy action clicked.
  const QList<QAction*> bar = W->ToolBar1->actions();
  ASSERT_EQ(bar.size(), 10);
  const QAction* order[] = {W->FitInWindow, W->ZoomToOriginalSize, W->ZoomIn, W->ZoomOut,
                            nullptr,        W->ExportButton,       nullptr,   W->SkipButton,
                            nullptr,        W->SaveComponentCopy};
  for (int i = 0; i < 10; ++i) {
    if (order[i])
      EXPECT_EQ(bar[i], order[i]) << i;
    else
      EXPECT_TRUE(bar[i]->isSeparator()) << i;
  }
  EXPECT_EQ(W->ExportButton->toolTip(), p3::RuQString("Экспортировать изображение в буфер обмена"));
  EXPECT_EQ(W->SaveComponentCopy->toolTip(),
            p3::RuQString("Сохранить копию изображения для последующего редактирования"));
  auto* button = qobject_cast<QToolButton*>(W->ToolBar1->widgetForAction(W->SaveComponentCopy));
  ASSERT_TRUE(button);
  button->click();
  EXPECT_EQ(got, A);
  EXPECT_EQ(caption, p3::FromQString(p3::RuQString("Рисунок \"World\"")));
  EXPECT_EQ(flags, 0);
}

TEST_F(ViewCompWindowTest, TheSavedViewComesBackFromTheIni) {
  auto* A = Held("A");
  TK_FormViewComp* W = Make("Kept");
  EXPECT_EQ(W->SavedRFCState.RFScale, 0.0f);
  W->ShowComp(0, "Map", A);
  QApplication::processEvents();
  TN_Rast1Frame& F = W->RFrame->RFrame;
  const double fitted = F.RFZoom;
  F.ZoomByFactor(0, 4.0f);
  ASSERT_GT(F.RFZoom, fitted * 3);
  ASSERT_GT(N_IRectWidth(F.LogFrameRect), N_IRectWidth(F.SrcPRect) + 40);  // room to scroll
  F.ScrollToPos({40, 30});
  const double zoom = F.RFZoom;
  const TRect src = F.SrcPRect, log = F.LogFrameRect;
  W->close();
  ProcessDeferredDeletes();
  const std::string text = IniState("Kept");
  ASSERT_NE(text, "<absent>");

  TK_FormViewComp* V = Make("Kept");
  EXPECT_NE(V->SavedRFCState.RFScale, 0.0f);  // read back at creation
  V->ShowComp(0, "Map", A);
  QApplication::processEvents();
  V->ShowComp(K_vcfRebind, "Map", A, &V->SavedRFCState);
  TN_Rast1Frame& G = V->RFrame->RFrame;
  EXPECT_DOUBLE_EQ(G.RFZoom, zoom);
  // The same part of the picture at the visible part's corner.
  EXPECT_EQ(G.SrcPRect.Left - G.LogFrameRect.Left, src.Left - log.Left);
  EXPECT_EQ(G.SrcPRect.Top - G.LogFrameRect.Top, src.Top - log.Top);
  EXPECT_GT(src.Left - log.Left, 0);
  // Without it the whole picture is fitted again.
  V->ShowComp(K_vcfRebind, "Map", A);
  EXPECT_NE(G.RFZoom, zoom);
}
