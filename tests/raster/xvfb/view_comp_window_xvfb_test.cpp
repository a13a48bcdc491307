// The component view window on the X server with a fixture map (contours,
// lines, points): its preparation context fills the map objects' information
// texts, the pointer is moved onto a point with QTest and the status line
// shows that point's text, the zoom buttons are clicked; the window's picture is kept
// as <build>/artifacts/view-comp-window.png.
#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <algorithm>

#include "comp/map_fixture.h"
#include "forms/form_state.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"
#include "raster/base_actions.h"
#include "raster/map_layer_search.h"
#include "raster/ui/view_comp_window.h"
#include "window_shots.h"

namespace {

// Fills one text per point item: "Пункт <code>".
struct PointNames : TK_PrepCompContext {
  int32_t Prepares = 0;
  void PrepareComp() override { ++Prepares; }
  void BuildUserInfo(TN_SArray& AInfo) override {
    AInfo.SetLength(5);
    for (int32_t k = 0; k < 5; ++k)
      AInfo[k] = p3::HString(p3::FromQString(p3::RuQString("Пункт ") + QString::number(k + 1)));
  }
};

struct ViewMapXvfbTest : MapFixtureTest {
  p3::TMemIniFile ini;
  void SetUp() override {
    EnsureApp();
    MapFixtureTest::SetUp();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    N_RegRFAClasses(12);
    N_RegRFAClasses(20);
  }
  void TearDown() override {
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    for (auto& c : N_RFAClassRefs) c = {};
    MapFixtureTest::TearDown();
  }
};

TEST_F(ViewMapXvfbTest, AFixtureMapWithItsPointTexts) {
  TN_UDPanel* panel = NewPanel();
  panel->RefCounter = 1;  // held by the test, not by the window
  TN_UDMapLayer* mConts = AddLayer(panel, conts, 4);
  CML(mConts).MLFillColor = 0x40B040;
  CML(mConts).MLColorMode = 0;  // the layer's fill
  AddLayer(panel, lines, 3);
  TN_UDMapLayer* mPts = AddLayer(panel, points, 1);
  CML(mPts).MLFillColor = 0x0000FF;

  TK_FormViewComp* W = K_CreateFormViewComp(nullptr, "MapView");
  auto* ctx = new PointNames;
  W->PrepContext.reset(ctx);
  W->setGeometry(60, 60, 560, 460);
  W->ShowComp(0, p3::FromQString(p3::RuQString("Карта")), panel);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  EXPECT_EQ(ctx->Prepares, 1);
  TN_Rast1Frame& F = W->RFrame->RFrame;
  // one show fits the view to the laid-out window, not to the frame's
  // default size
  EXPECT_EQ(F.FrameSize, (TPoint{W->RFrame->width(), W->RFrame->height()}));
  const TPoint bufSize = F.OCanv->CCRSize;
  EXPECT_GE(std::max(double(bufSize.X) / W->RFrame->width(), double(bufSize.Y) / W->RFrame->height()), 0.9)
      << bufSize.X << "x" << bufSize.Y;
  F.ScrollToPos({0, 0});  // the square panel is cut at the bottom: the points are at the top
  ASSERT_EQ(F.RFUserInfo.Length(), 5);

  // The map layers' search with the user-info action.
  auto* G = new TN_SGMLayers(&F);
  G->GName = "MapSearch";
  G->SComps = {{N_mlsfPoints | N_mlsfDistance | N_mlsfSignRadius | N_mlsfSignInPixels, mPts}};
  F.RFSGroups.push_back(G);
  G->SetAction(14, 1, -1, 0);
  auto paintBoxPoint = [&](TDPoint U) {
    const TPoint b = N_AffConvDPToIP(mPts->CompU2P, U);
    return QPoint(int(std::lround((b.X - F.SrcPRect.Left) * F.RFScale)) + F.DstPRect.Left,
                  int(std::lround((b.Y - F.SrcPRect.Top) * F.RFScale)) + F.DstPRect.Top);
  };
  const QPoint onPoint = paintBoxPoint(points->DPoints[2]);  // item 2, code 3
  ASSERT_TRUE(W->RFrame->PaintBox->rect().contains(onPoint));
  QTest::mouseMove(W->RFrame->PaintBox, onPoint + QPoint(20, 20));
  QTest::mouseMove(W->RFrame->PaintBox, onPoint);
  // The server reports the move when it comes to it.
  (void)QTest::qWaitFor([&] { return W->StatusBar->currentMessage() == p3::RuQString("Пункт 3"); }, 5000);
  EXPECT_EQ(W->StatusBar->currentMessage(), p3::RuQString("Пункт 3"));

  // The zoom-in button (the view about the picture's centre).
  const double z0 = F.RFZoom;
  QTest::mouseClick(W->ToolBar1->widgetForAction(W->ZoomIn), Qt::LeftButton);
  EXPECT_NEAR(F.RFZoom, z0 * 1.2, z0 * 0.01);
  QTest::mouseClick(W->ToolBar1->widgetForAction(W->ZoomOut), Qt::LeftButton);
  EXPECT_NEAR(F.RFZoom, z0, z0 * 0.01);
  F.ScrollToPos({0, 0});

  // The picture: the point's sign at the point, the window's grab as the
  // paint box has it.
  QTest::qWait(50);
  const QImage shot = W->RFrame->PaintBox->grab().toImage();
  const QPoint sign = paintBoxPoint(points->DPoints[2]);
  ASSERT_TRUE(shot.rect().contains(sign));
  const QRgb c = shot.pixel(sign);
  EXPECT_EQ(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16), 0x0000FF);
  EXPECT_EQ(c & 0xFFFFFF, W->RFrame->PaintBox->Screen.pixel(sign) & 0xFFFFFF);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({W}, QString(P3_ARTIFACTS_DIR), "view-comp-window.png"));
}

}  // namespace
