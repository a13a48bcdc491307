// The correlation portrait's hint action on a frame widget: the class slot
// it is installed in, and the hint over points found by the view's search
// group (kept while the mouse stays on one point, hidden once on another,
// then shown with the new text; off where nothing is found).
#include <QApplication>

#include "raster/map_layer_search.h"
#include "raster/portrait_preparation.h"
#include "raster/ui/frame_widget.h"
#include "raster/ui/portrait_hint_action.h"
#include "raster/ui/window_fixture.h"

using CorPictHintTest = RasterWindowTest;

TEST_F(CorPictHintTest, InstalledAsClass75) {
  ASSERT_TRUE(bool(N_RFAClassRefs[75]));
  TN_RFrameAction* a = N_RFAClassRefs[75].Create();
  EXPECT_NE(dynamic_cast<TK_CorPictRFA*>(a), nullptr);
  EXPECT_TRUE(N_RFAClassRefs[75].IsA(a));
  delete a;
}

TEST_F(CorPictHintTest, HintFollowsThePointUnderTheMouse) {
  TN_Rast1FrameWidget W;
  TN_Rast1Frame& F = W.RFrame;
  TN_RFStatusBar bar;
  F.StatusBar = &bar;
  auto* G = new TN_SGMLayers(&F);
  F.RFSGroups.push_back(G);
  auto* A = dynamic_cast<TK_CorPictRFA*>(G->SetAction(75, 1, -1, 0));
  ASSERT_NE(A, nullptr);
  TK_PrepCorPictCompContext ctx;
  ctx.PlaneTexts = {{"Alpha", "Beta"}, {"Gamma\r\nDelta"}};
  A->PictContext = &ctx;
  struct Step {
    int32_t entry, point;  // -1: nothing found
    const char* hint;      // the widget's hint text
    bool shown;            // the paint box's tool tip shows it
    const char* status;
  } steps[] = {
      {0, 0, "Alpha", true, "Alpha"},
      {0, 0, "Alpha", true, "Alpha"},           // back and forth over one point
      {0, 1, "Alpha", false, "Beta"},           // another point: hidden once
      {0, 1, "Beta", true, "Beta"},             // then the new text
      {-1, -1, "Beta", false, "Beta"},          // nothing found: off
      {0, 1, "Beta", true, "Beta"},             // the same point again
      {1, 0, "Beta", false, "Gamma\r\nDelta"},  // a point of another plane
      {1, 0, "Gamma\r\nDelta", true, "Gamma\r\nDelta"},
      {1, 5, "Gamma\r\nDelta", false, "Gamma\r\nDelta"},  // no text for the point
  };
  int k = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(k++);
    F.CurEvent = N_rfeMouseMove;
    G->NumSR = s.entry >= 0 ? 1 : 0;
    G->CurSR = TN_SearchResult{};
    G->CurSR.SRCompInd = s.entry;
    G->CurSR.SRType = N_srtPoint;
    G->CurSR.SRValues[N_srvItem] = s.point;
    A->Execute();
    EXPECT_EQ(W.Hint(), s.hint);
    EXPECT_EQ(W.PaintBox->toolTip().toStdString(), s.shown ? std::string(s.hint) : std::string());
    EXPECT_EQ(bar.Text, s.status);
  }
  // Other events leave the hint alone.
  G->NumSR = 1;
  G->CurSR.SRValues[N_srvItem] = 0;
  A->Execute();
  ASSERT_EQ(W.PaintBox->toolTip().toStdString(), "Gamma\r\nDelta");
  F.CurEvent = N_rfeMouseDown;
  G->NumSR = 0;
  A->Execute();
  EXPECT_EQ(W.PaintBox->toolTip().toStdString(), "Gamma\r\nDelta");
  F.StatusBar = nullptr;
}
