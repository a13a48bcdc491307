// The non-linear convertor window driven offscreen over a fake raster frame
// and component: opening once, "DO!" accumulating the rectangle warp in the
// node matrix, node counts rejected and accepted (with and without the old
// warp), dragging, the scale dialog, the edits' texts, the ini state and
// closing from either side.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/ui/form_helpers.h"
#include "geo/hooks.h"
#include "geo/ui/convertor_form.h"
#include "geo/ui/fake_raster_host.h"
#include "geom/text_forms.h"
#include "hooks_scope.h"
#include "platform/messages.h"
#include "platform/ui/messages_qt.h"

namespace {

// The window under test sits between three fakes: host is the raster frame it draws on, comp
// supplies its parameters and nodes, and layers counts and records the conversions it starts. The
// pointers are empty until SetUp fills them, before the body of each test.
struct NLConvFormTest : FormsTest {
  std::unique_ptr<FakeRasterHost> host;
  std::unique_ptr<FakeNLConvComp> comp;
  std::unique_ptr<FakeLayerConversion> layers;
  std::optional<p3test::HooksScope<TN_RastWindowHooks>> showScope;
  int32_t showCalls = 0;
  std::string shownCaption;

  void SetUp() override {
    FormsTest::SetUp();
    host = std::make_unique<FakeRasterHost>();
    comp = std::make_unique<FakeNLConvComp>();
    layers = std::make_unique<FakeLayerConversion>();
    TN_RastWindowHooks show;
    // The lambda reads host when it is called, not when it is installed, so a test can put a new
    // FakeRasterHost there and the next Open uses it.
    show.ShowCompInRastWindow = [this](TN_UDBase*, const std::string& ACaption, TN_BaseForm*) {
      ++showCalls;
      shownCaption = ACaption;
      return host.get();
    };
    showScope.emplace(N_SetRastWindowHooks, show);
  }
  void TearDown() override {
    // The form is closed and deleted first, while the frame, the component and the hooks it works
    // with still exist. The show hook goes before the host whose pointer it returns.
    if (N_NLConvForm) N_NLConvForm->close();
    ProcessDeferredDeletes();
    showScope.reset();
    layers.reset();
    comp.reset();
    host.reset();
    FormsTest::TearDown();
  }
  TN_NLConvForm* Open() {
    TN_NLConvForm* f = N_GetNLConvForm(nullptr, comp.get());
    EXPECT_NE(f, nullptr);
    return f;
  }
  static std::string Text(QLineEdit* e) { return p3::FromQString(e->text()); }
  static void Enter(QLineEdit* e, const char* text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Setting the text does not send returnPressed, so the key click is what hands the text to the
    // form. The modifiers let a test hold Ctrl with it.
    e->setText(text);
    QTest::keyClick(e, Qt::Key_Return, mods);
  }
};

void ExpectSameNodes(const std::vector<TFPoint>& got, const std::vector<TFPoint>& want) {
  // A wrong size ends this helper before the loop could index past want, but it does not end the
  // calling test.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "node " << i;
}

TEST_F(NLConvFormTest, OpensOnceWithItsRectanglesAndConvertsTheLayers) {
  TN_NLConvForm* f = Open();
  EXPECT_EQ(showCalls, 1);
  EXPECT_EQ(shownCaption, "Non Linear Coords convertor");
  EXPECT_EQ(f->Caption(), "Non Linear Convertor");
  EXPECT_TRUE(host->HasGroup("3RectsEdGroup"));
  EXPECT_EQ(f->NLRFAction->ActName, "Ed3Rects");
  // All three rectangles share the centre (350, 262.5). Against the envelope's 500 by 375, the
  // source has 0.8 of the size (400 by 300) and the destination 0.6 (300 by 225).
  const TFRect* r = f->NLRFAction->ERRects;
  EXPECT_EQ(r[N_EREnv], (TFRect{100, 75, 600, 450}));
  EXPECT_EQ(r[N_ERSrc], (TFRect{150, 112.5f, 550, 412.5f}));
  EXPECT_EQ(r[N_ERDst], (TFRect{200, 150, 500, 375}));
  EXPECT_EQ(layers->Calls, 1);
  EXPECT_EQ(layers->LastZoom, 1.5);
  EXPECT_EQ(Text(f->edNXNY), "  5  4");
  EXPECT_EQ(Text(f->edSrcRect), N_FRectToStrPrec(r[N_ERSrc], 1));
  EXPECT_NE(Text(f->edSrcRect).find("112.5"), std::string::npos);
  EXPECT_EQ(Text(f->edSrcRect).find("112.50"), std::string::npos);

  // The changed rectangle marks the state of the open form. The second call gets another
  // component, yet must return the same form without showing, converting or resetting anything.
  f->NLRFAction->ERRects[N_ERDst] = {210, 160, 490, 360};
  FakeNLConvComp other;
  EXPECT_EQ(N_GetNLConvForm(nullptr, &other), f);
  EXPECT_EQ(showCalls, 1);
  EXPECT_EQ(layers->Calls, 1);
  EXPECT_EQ(f->NLConvComp, comp.get());
  EXPECT_EQ(f->NLRFAction->ERRects[N_ERDst], (TFRect{210, 160, 490, 360}));
}

TEST_F(NLConvFormTest, DoTwiceAppliesTheRectangleWarpTwiceToTheNodes) {
  TN_NLConvForm* f = Open();
  std::vector<TFPoint> want = comp->NodesCopy();
  TN_MatrConvObj m;
  m.Init(5, 4, comp->Cur.EnvRect, want.data());
  TN_RectsConvObj r;
  r.Init(f->NLRFAction->ERRects[0], f->NLRFAction->ERRects[1], f->NLRFAction->ERRects[2]);
  // ConvNodes changes the nodes in place, so the second call starts from the result of the first.
  // Two clicks must give the same, as the warp builds up in the matrix. want is a copy, which
  // leaves the component's own nodes alone.
  m.ConvNodes(r.ConvFunc());
  m.ConvNodes(r.ConvFunc());
  f->bnConvert->click();
  f->bnConvert->click();
  ExpectSameNodes(comp->NodesCopy(), want);
  EXPECT_NE(comp->NodesCopy()[6], (TFPoint{250, 187.5f}));  // an inner node moved
  // One conversion comes from opening and one from each click. Dst is refilled from the unchanged
  // Src every time, so it has to equal a single pass through the current matrix.
  EXPECT_EQ(layers->Calls, 3);
  for (size_t i = 0; i < layers->Src.size(); ++i) {
    TDPoint q;
    comp->Matr.ConvPoint(layers->Src[i], 0, q);
    EXPECT_EQ(layers->Dst[i], q);
  }
  EXPECT_GE(host->Redraws, 3);
}

TEST_F(NLConvFormTest, RejectedCountsLeaveTheMatrixWorking) {
  TN_NLConvForm* f = Open();
  const auto before = comp->NodesCopy();
  Enter(f->edNXNY, "1 5");
  EXPECT_EQ(f->StatusText(), "MatrConv Error = 3");
  EXPECT_EQ(comp->Cur.NXNYText, "1 5");  // the parameters keep the text
  // Only the text follows the rejected input. The matrix and the record array stay 5 by 4 and
  // MPNodes still points into that array, so the click below can go on warping.
  EXPECT_EQ(comp->Matr.MNX, 5);
  EXPECT_EQ(comp->Matr.MNY, 4);
  EXPECT_EQ(comp->Matr.MPNodes, comp->Nodes());
  EXPECT_EQ(comp->Cur.Nodes->AColCount(), 5);
  EXPECT_EQ(comp->Cur.Nodes->ARowCount(), 4);
  ExpectSameNodes(comp->NodesCopy(), before);
  EXPECT_EQ(layers->Calls, 1);
  f->bnConvert->click();
  EXPECT_EQ(layers->Calls, 2);
  EXPECT_NE(comp->NodesCopy()[6], before[6]);
}

TEST_F(NLConvFormTest, CtrlEnterGivesARegularMatrixEnterKeepsTheOldWarp) {
  TN_NLConvForm* f = Open();
  Enter(f->edNXNY, "4 6", Qt::ControlModifier);
  ASSERT_EQ(comp->Matr.MNX, 4);
  ASSERT_EQ(comp->Matr.MNY, 6);
  EXPECT_EQ(comp->Cur.Nodes->AColCount(), 4);
  EXPECT_EQ(comp->Cur.Nodes->ARowCount(), 6);
  EXPECT_EQ(comp->Matr.MPNodes, comp->Nodes());
  EXPECT_EQ(Text(f->edNXNY), "  4  6");
  EXPECT_EQ(layers->Calls, 2);
  // Nodes lie row by row. Four columns over 1000 give steps of 1000 / 3 and six rows over 750 give
  // steps of 150, so node 5 (row 1, column 1) is at about (333.3, 150).
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 4; ++j)
      EXPECT_EQ(comp->Nodes()[i * 4 + j], (TFPoint{float(j * (1000.0 / 3)), float(i * 150.0)}));

  // Warp, then Enter alone: the new nodes sample the old warp.
  f->bnConvert->click();
  // New counts rewrite the component's nodes, so the old warp needs its own copy. A TN_MatrConvObj
  // keeps a pointer to its nodes: oldNodes must stay alive and keep its size while oldWarp is
  // used.
  std::vector<TFPoint> oldNodes = comp->NodesCopy();
  TN_MatrConvObj oldWarp;
  oldWarp.Init(4, 6, comp->Cur.EnvRect, oldNodes.data());
  Enter(f->edNXNY, "7 3");
  ASSERT_EQ(comp->Matr.MNX, 7);
  ASSERT_EQ(comp->Matr.MNY, 3);
  std::vector<TFPoint> want(21);
  TN_MatrConvObj expect;
  expect.Init(7, 3, comp->Cur.EnvRect, want.data());
  expect.SetRegularNodes();
  expect.ConvNodes(oldWarp.ConvFunc());
  ExpectSameNodes(comp->NodesCopy(), want);
  // Index 8 is row 1, column 1 of seven columns. Its regular place, about (166.7, 375), lies
  // inside the source rectangle of 150 to 550 by 112.5 to 412.5.
  EXPECT_NE(want[8], (TFPoint{float(1000.0 / 6), 375}));  // the old warp moved it
}

TEST_F(NLConvFormTest, DraggingTheSourceFarOutsideKeepsItInsideTheEnvelope) {
  TN_NLConvForm* f = Open();
  TN_Ed3RectsRFA& a = *f->NLRFAction;
  // Code 2 without a button only picks the rectangle under the point and sets the cursor and
  // status. Code 1 then starts the drag, and code 2 with ssLeft carries it on.
  host->Event(2, {350, 262.5});  // the centre of S (inside D too)
  EXPECT_EQ(a.ERCurRect, N_ERSrc);
  EXPECT_EQ(f->StatusText(), "Src Rect");
  EXPECT_EQ(host->Cursor, 16);
  host->Event(1, {350, 262.5});
  host->Event(2, {5000, 6000}, p3::ssLeft);
  const TFRect inner = N_ZoomFRect(a.ERRects[N_EREnv], {0.5, 0.5}, 0.99);
  const TFRect& s = a.ERRects[N_ERSrc];
  EXPECT_GE(s.Left, inner.Left);
  EXPECT_GE(s.Top, inner.Top);
  EXPECT_LE(s.Right, inner.Right);
  EXPECT_LE(s.Bottom, inner.Bottom);
  // The limit has to shift both edges together, which keeps the width at 550 - 150 = 400. The
  // tolerance leaves room for float rounding.
  EXPECT_NEAR(s.Right - s.Left, 400, 0.01);  // moved, not resized
  EXPECT_EQ(Text(f->edSrcRect), N_FRectToStrPrec(s, 1));
  EXPECT_EQ(a.ERRects[N_ERDst], (TFRect{200, 150, 500, 375}));

  // Near the envelope's right edge: the envelope, with a resize cursor.
  host->Event(2, {600, 300});
  EXPECT_EQ(a.ERCurRect, N_EREnv);
  EXPECT_EQ(f->StatusText(), "Env Rect");
  EXPECT_EQ(host->Cursor, 16 | 2);
  host->Event(2, {800, 700});
  EXPECT_EQ(a.ERCurRect, N_ERNone);
  EXPECT_EQ(host->Cursor, 0);
  EXPECT_EQ(f->StatusText(), "");
}

TEST_F(NLConvFormTest, AllRectsMoveTogetherWithTheEnvelope) {
  TN_NLConvForm* f = Open();
  TN_Ed3RectsRFA& a = *f->NLRFAction;
  f->SetRectsToChange(3);
  host->Event(2, {350, 262.5});
  ASSERT_EQ(a.ERCurRect, N_EREnv);
  host->Event(1, {350, 262.5});
  host->Event(2, {400, 262.5}, p3::ssLeft);  // 20 pixels to the right
  // The frame shows 0.4 pixels per user unit, so X 350 and 400 fall on the whole pixels 140 and
  // 160. The way back gives exactly 50 units, which allows an exact comparison.
  EXPECT_EQ(a.ERRects[N_EREnv], (TFRect{150, 75, 650, 450}));
  EXPECT_EQ(a.ERRects[N_ERSrc], (TFRect{200, 112.5f, 600, 412.5f}));
  EXPECT_EQ(a.ERRects[N_ERDst], (TFRect{250, 150, 550, 375}));
}

TEST_F(NLConvFormTest, ScaleDestinationBySourceAndCancel) {
  TN_NLConvForm* f = Open();
  ScriptedMessages msgs;
  msgs.ui.PushInput("100 100 100 100");
  f->aRectsScaleDst->trigger();
  const TFRect* r = f->NLRFAction->ERRects;
  // The destination was 200 to 500 by 150 to 375 before, so equality shows that the percentages
  // apply to the source and not to the old destination.
  EXPECT_EQ(r[N_ERDst], r[N_ERSrc]);
  msgs.ui.PushInput("50 100 100 100");
  f->aRectsScaleDst->trigger();
  EXPECT_EQ(r[N_ERDst], (TFRect{350, 112.5f, 550, 412.5f}));  // Left halfway from Right
  msgs.ui.PushAnswer(p3::mrCancel);
  f->aRectsScaleDst->trigger();
  EXPECT_EQ(r[N_ERDst], (TFRect{350, 112.5f, 550, 412.5f}));
  ASSERT_FALSE(msgs.log.empty());
  EXPECT_NE(msgs.log.back().find("Scale coefs in %"), std::string::npos);

  f->aRectsSameSrcDst->trigger();
  // Both become half the envelope's size, 250 by 187.5, around its centre (350, 262.5): X runs
  // from 350 - 125 to 350 + 125.
  EXPECT_EQ(r[N_ERSrc], (TFRect{225, 168.75f, 475, 356.25f}));
  EXPECT_EQ(r[N_ERDst], r[N_ERSrc]);
  EXPECT_EQ(f->RectsToChange(), 2);
  f->NLRFAction->ERRects[N_ERSrc] = {100, 100, 200, 200};
  f->aRectsCenterSrcDst->trigger();
  EXPECT_EQ(r[N_ERSrc], (TFRect{300, 212.5f, 400, 312.5f}));
}

TEST_F(NLConvFormTest, PensAndVisibilityOfTheFeedback) {
  TN_NLConvForm* f = Open();
  // Opening has already drawn, so the counters restart here to count one redraw alone.
  host->RectsDrawn = host->LinesDrawn = 0;
  f->cbMatrIsVisible->click();
  EXPECT_EQ(host->LinesDrawn, 4 + 5);  // rows and columns
  EXPECT_EQ(host->RectsDrawn, 3);
  f->cbHideRects->click();
  // The count stays at 3 because the hidden rectangles are left out; drawing them again would make
  // it 6.
  EXPECT_EQ(host->RectsDrawn, 3);
  p3test::HooksScope colors(N_SetColorDialogHooks, {[](int32_t) { return 0x0000FF; }});
  QTest::mouseClick(f->edMatrColor, Qt::LeftButton);
  EXPECT_EQ(TN_NLConvForm::ColorOfEdit(f->edMatrColor), 0x0000FF);
  const TDPoint node = N_AffConvDPToDP(host->U2P, N_FPToDP(comp->Nodes()[6]));
  // The node rarely falls on a pixel centre, so a 3 by 3 window around it is searched. A line
  // running through the window covers at least three of its pixels.
  int32_t red = 0;  // the matrix drawn in the chosen colour through the node
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) red += host->Main.pixelColor(int(node.X) + dx, int(node.Y) + dy) == QColor(255, 0, 0);
  EXPECT_GE(red, 3);
}

TEST_F(NLConvFormTest, StateIsSavedAndRestored) {
  TN_NLConvForm* f = Open();
  f->edMatrAttr->setText("2 4 2");
  // The three bytes differ, so a swapped channel would show in the saved text or in the restored
  // colour.
  p3test::HooksScope colors(N_SetColorDialogHooks, {[](int32_t) { return 0x12AB34; }});
  QTest::mouseClick(f->edSrcRectColor, Qt::LeftButton);
  f->cbStayOnTop->click();
  EXPECT_FALSE(f->cbStayOnTop->isChecked());
  f->close();
  ProcessDeferredDeletes();
  std::string v;
  N_MemIniToString("N_NLConvF", "edMatrAttr", "", v);
  EXPECT_EQ(v, "2 4 2");
  N_MemIniToString("N_NLConvF", "edSrcRectColor", "", v);
  EXPECT_EQ(v, "$12AB34");
  N_MemIniToString("N_NLConvF", "cbStayOnTop", "", v);
  EXPECT_EQ(v, "False");

  TN_NLConvForm* g = Open();
  EXPECT_EQ(Text(g->edMatrAttr), "2 4 2");
  EXPECT_EQ(Text(g->edEnvRectAttr), "1");
  EXPECT_EQ(TN_NLConvForm::ColorOfEdit(g->edSrcRectColor), 0x12AB34);
  EXPECT_EQ(TN_NLConvForm::ColorOfEdit(g->edDstRectColor), 0);
  EXPECT_FALSE(g->cbStayOnTop->isChecked());
}

TEST_F(NLConvFormTest, ClosingRemovesTheSearchGroupFromEitherSide) {
  TN_NLConvForm* f = Open();
  f->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(N_NLConvForm, nullptr);
  EXPECT_FALSE(host->HasGroup("3RectsEdGroup"));
  // With its close action disabled, the form is not called when the raster window closes after it.
  EXPECT_TRUE(host->Disabled.count("Close NLConvForm"));
  // The component keeps its warp.
  EXPECT_EQ(comp->Matr.Check(true), 0);

  // The raster window closing first closes the convertor.
  host = std::make_unique<FakeRasterHost>();
  TN_NLConvForm* g = Open();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(host->HasGroup("3RectsEdGroup"));
  // This runs the close action the form registered. The form goes away through a deferred delete,
  // so the checks must wait for ProcessDeferredDeletes.
  host->CloseWindow();
  ProcessDeferredDeletes();
  EXPECT_EQ(N_NLConvForm, nullptr);
  EXPECT_FALSE(host->HasGroup("3RectsEdGroup"));
}

}  // namespace
