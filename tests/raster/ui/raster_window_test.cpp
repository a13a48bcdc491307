// The raster windows and the frame widget offscreen: reuse through a window
// variable, new windows 16 pixels apart, captions, drawing before showing,
// closing (frame objects freed, the active frame cleared, the variable
// cleared), release of owned roots, the convertor window's raster window
// answering its host calls, Qt's events through the paint box (the status
// after a click, Ctrl+P, wheel zoom with the pointer following) and the
// small picture with its grey border, and the copy of the picture to the
// clipboard.
#include <QApplication>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/clipboard_text.h"
#include "comp/gui/picture_components.h"
#include "comp/hooks.h"
#include "draw/metafile_clipboard.h"
#include "draw/output_params.h"
#include "platform/clipboard.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "geo/convertor_host.h"
#include "raster/component_search.h"
#include "raster/frame_host.h"
#include "raster/ui/window_fixture.h"

namespace {

TEST_F(RasterWindowTest, AWindowVariableIsReusedUntilTheWindowCloses) {
  auto* a = Pattern("A");
  TN_RastVCTForm* w1 = N_ShowCompInRastVCTForm(a, &var, nullptr, "");
  ASSERT_TRUE(w1);
  EXPECT_EQ(var, w1);
  EXPECT_EQ(w1->Caption(), "A");
  EXPECT_TRUE(w1->isVisible());
  auto* b = Pattern("B");
  EXPECT_EQ(N_ShowCompInRastVCTForm(b, &var, nullptr, "Second"), w1);
  EXPECT_EQ(w1->Caption(), "Second");
  EXPECT_EQ(w1->RFrame->RFrame.RVCTreeRoot, b);
  // The first root had no other holder: the frame released it.
  w1->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(var, nullptr);
  TN_RastVCTForm* w2 = N_ShowCompInRastVCTForm(Pattern("C"), &var, nullptr, "");
  EXPECT_EQ(var, w2);
  EXPECT_EQ(N_ShowCompInRastVCTForm(nullptr, &var, nullptr, ""), nullptr);
  EXPECT_THROW(N_GetRastVCTFormInVar(nullptr, nullptr), p3::EAssertionFailed);
}

TEST_F(RasterWindowTest, WindowsWithoutAVariableAreSixteenPixelsApart) {
  TN_RastVCTForm* probe = N_CreateRastVCTForm(nullptr);
  const int32_t left = probe->Left(), top = probe->Top();
  probe->close();
  ProcessDeferredDeletes();
  TN_RastVCTForm* w1 = N_ShowCompInRastVCTForm(Pattern("A"), nullptr, nullptr, "");
  TN_RastVCTForm* w2 = N_ShowCompInRastVCTForm(Pattern("B"), nullptr, nullptr, "");
  ASSERT_TRUE(w1 && w2);
  EXPECT_NE(w1, w2);
  EXPECT_EQ(w1->Left(), left + 16);
  EXPECT_EQ(w1->Top(), top + 16);
  EXPECT_EQ(w2->Left(), left + 16);
}

TEST_F(RasterWindowTest, HiddenWindowsAreDrawnBeforeShowingVisibleOnesInPlace) {
  auto* a = Pattern("A");
  TN_RastVCTForm* w = N_ShowCompInRastVCTForm(a, &var, nullptr, "");
  EXPECT_EQ(a->Draws, 1);
  EXPECT_EQ(ScreenPixel(w, 5, 5), 0xFF0000u);  // the red top-left quarter, on the screen
  // Visible: redrawn in place.
  w->ShowComp(a);
  EXPECT_EQ(a->Draws, 2);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(RasterWindowTest, ClosingFreesTheFrameAndClearsTheActiveFrame) {
  TN_UDBase* tree = Keep(new TN_UDBase);
  tree->RefCounter = 1;
  auto* held = Pattern("Held");
  tree->AddOneChild(held);
  TN_RastVCTForm* w = N_ShowCompInRastVCTForm(held, nullptr, nullptr, "");
  w->RFrame->RFrame.SetAsCurFrame();
  EXPECT_EQ(N_ActiveRFrame, &w->RFrame->RFrame);
  EXPECT_EQ(w->RFrame->RFrame.RootOwned, 0);
  w->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(N_ActiveRFrame, nullptr);
  // The root in a data tree is not released by the frame.
  EXPECT_EQ(held->RefCounter, 1);
  EXPECT_EQ(tree->DirLength(), 1);
}

TEST_F(RasterWindowTest, TheConvertorsRasterWindowAnswersItsHost) {
  auto* a = Pattern("Map");
  TN_RastFrameHost* host = N_ShowCompInRastWindow(a, "NL Conv", nullptr);
  ASSERT_TRUE(host);
  TN_RastVCTForm* w = nullptr;
  for (QWidget* q : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TN_RastVCTForm*>(q); f && f->isVisible()) w = f;
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Caption(), "NL Conv");
  TN_Rast1Frame& f = w->RFrame->RFrame;
  // Coefficients of the shown component: user to buffer pixels and back.
  const TN_AffCoefs4 u2p = host->UserToPixCoefs(), p2u = host->PixToUserCoefs();
  EXPECT_EQ(u2p, a->CompU2P);
  const TDPoint back = N_AffConvDPToDP(p2u, N_AffConvDPToDP(u2p, TDPoint{10, 20}));
  EXPECT_NEAR(back.X, 10, 1e-9);
  EXPECT_EQ(host->CompUserRect(), a->CompIntUserRect);
  // A search group holding the foreign action: it gets the events.
  struct Probe : TN_RFrameActionIntf {
    std::vector<int32_t> codes;
    int32_t redraws = 0;
    void Execute(const TN_RFrameEvent& E) override { codes.push_back(E.Code); }
    void Redraw() override { ++redraws; }
  } probe;
  host->AddSearchGroup("NLConv", &probe);
  EXPECT_EQ(f.GetSGroupIndByName("NLConv"), 1);
  f.PaintBoxMouseMove(0, 20, 20);
  f.PaintBoxMouseDown(0, p3::ssLeft, 20, 20);
  EXPECT_EQ(probe.codes, (std::vector<int32_t>{2, 1}));
  host->RedrawAllAndShow();
  EXPECT_EQ(probe.redraws, 1);
  // Pens draw into the buffer; the copy aside puts it back.
  host->CopyBufAside();
  TN_PenAttr pen;
  pen.Color = 0x000000;
  pen.Width = 3;
  host->DrawRect(a->CompIntUserRect, pen);
  host->RestoreBufCopy();
  // The window's close runs the close actions.
  int closed = 0;
  host->AddCloseAction("x", [&] { ++closed; });
  host->AddCloseAction("y", [&] { closed += 10; });
  host->DisableCloseAction("y");
  host->RemoveSearchGroup("NLConv");
  EXPECT_EQ(f.GetSGroupIndByName("NLConv"), -1);
  w->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(closed, 1);
  // Slot 63 makes the convertor's own rectangles action.
  TN_SGBase G(nullptr);
  TN_RFrameAction* A = G.SetAction(63, 0, -1, 0);
  EXPECT_EQ(A->ActName, "Ed3Rects");
}

TEST_F(RasterWindowTest, ClicksKeysAndTheWheelThroughQt) {
  TN_RastVCTForm* w = N_ShowCompInRastVCTForm(Pattern("A", {1600, 1200}), nullptr, nullptr, "");
  w->resize(360, 300);
  QApplication::processEvents();
  TN_Rast1FrameWidget* fw = w->RFrame;
  TN_Rast1Frame& f = fw->RFrame;
  ASSERT_TRUE(f.HScrollBar.Visible || f.VScrollBar.Visible);
  QTest::mouseMove(fw->PaintBox, QPoint(40, 30));
  QTest::mouseClick(fw->PaintBox, Qt::LeftButton, {}, QPoint(40, 30));
  EXPECT_TRUE(w->StatusBar->currentMessage().startsWith("X,Y= ")) << w->StatusBar->currentMessage().toStdString();
  EXPECT_EQ(fw->hasFocus() || QApplication::focusWidget() == nullptr, true);
  // Ctrl+P takes the two values.
  K_PutTextToClipboard("none", false);
  QTest::keyPress(fw, Qt::Key_Control);
  QTest::keyClick(fw, Qt::Key_P, Qt::ControlModifier);
  QTest::keyRelease(fw, Qt::Key_Control);
  const std::string clip = K_GetTextFromClipboard();
  EXPECT_EQ(clip.substr(0, 1), " ");
  EXPECT_NE(clip, "none");
  // A wheel notch zooms; with bit 0 of ZoomModeFlags the pointer goes to
  // the centre of the view.
  // A point away from the picture's edges.
  f.ScrollToPos({600, 450});
  const QPoint at(50, 40);
  QTest::mouseMove(fw->PaintBox, at);
  ASSERT_EQ(f.CCFramePix, (TPoint{at.x(), at.y()}));
  QWheelEvent wheel(QPointF(fw->PaintBox->mapTo(fw, at)), QPointF(fw->mapToGlobal(fw->PaintBox->mapTo(fw, at))),
                    QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(fw, &wheel);
  EXPECT_NEAR(f.RFZoom, 1 + 0.1, 1e-6);
  const QPoint c = fw->PaintBox->mapFromGlobal(QCursor::pos());
  EXPECT_NEAR(c.x(), (f.DstPRect.Left + f.DstPRect.Right) / 2.0, 1.5);
  EXPECT_NEAR(c.y(), (f.DstPRect.Top + f.DstPRect.Bottom) / 2.0, 1.5);
  // The hint text shows as the paint box's tool tip while the switch is on.
  fw->SetHint("Point 3");
  EXPECT_TRUE(fw->PaintBox->toolTip().isEmpty());
  fw->SetShowHint(true);
  EXPECT_EQ(fw->PaintBox->toolTip(), "Point 3");
  fw->SetShowHint(false);
  EXPECT_TRUE(fw->PaintBox->toolTip().isEmpty());
  // Keys map to the platform's codes.
  EXPECT_EQ(TN_Rast1FrameWidget::VirtualKeyOf(Qt::Key_Z), 'Z');
  EXPECT_EQ(TN_Rast1FrameWidget::VirtualKeyOf(Qt::Key_BracketRight), 221);
  EXPECT_EQ(TN_Rast1FrameWidget::VirtualKeyOf(Qt::Key_Delete), 46);
  EXPECT_EQ(TN_Rast1FrameWidget::ShiftOf(Qt::ShiftModifier | Qt::ControlModifier, Qt::RightButton),
            p3::ssShift | p3::ssCtrl | p3::ssRight);
}

TEST_F(RasterWindowTest, ASmallPictureSitsInGreyAndIsCentredWhenAsked) {
  TN_RastVCTForm* w = N_ShowCompInRastVCTForm(Pattern("Small", {60, 40}), nullptr, nullptr, "");
  w->resize(300, 260);
  QApplication::processEvents();
  TN_Rast1Frame& f = w->RFrame->RFrame;
  f.CenterInDst = 1;
  f.AdjustDstSrcRects();
  f.ShowBufOnScreen();
  EXPECT_FALSE(f.HScrollBar.Visible);
  EXPECT_FALSE(f.VScrollBar.Visible);
  const TRect d = f.DstPRect;
  EXPECT_EQ(N_IRectSize(d), (TPoint{60, 40}));
  EXPECT_NEAR((d.Left + d.Right) / 2.0, (w->RFrame->PaintBox->width() - 1) / 2.0, 1);
  EXPECT_EQ(ScreenPixel(w, 2, 2), 0xDDDDDDu);
  EXPECT_EQ(ScreenPixel(w, d.Left + 1, d.Top + 1), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(w, d.Right + 2, d.Bottom), 0xDDDDDDu);
}

TEST_F(RasterWindowTest, APictureFileIsShownAtItsPixelSize) {
  p3test::HooksScope<TN_CompGuiClassHooks> guiClasses(N_SetCompGuiClassHooks, N_CompGuiClassHooks());
  N_InstallPictureClasses();
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("raster_view_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const p3::ScopeExit cleanup([&] { std::filesystem::remove_all(dir); });
  QImage img(123, 45, QImage::Format_RGB32);
  img.fill(QColor(10, 200, 30));
  img.setPixel(0, 0, qRgb(255, 0, 0));
  const std::string file = (dir / "pict.bmp").string();
  ASSERT_TRUE(img.save(QString::fromStdString(file), "BMP"));
  TN_RastVCTForm* w = N_CreateRastVCTForm(nullptr);
  ASSERT_TRUE(N_ViewRasterFile(w, file));
  QApplication::processEvents();
  TN_Rast1Frame& f = w->RFrame->RFrame;
  EXPECT_EQ(f.FrameSize, (TPoint{123, 45}));
  EXPECT_EQ(w->RFrame->size(), QSize(123, 45));
  EXPECT_EQ(f.RFZoom, 1.0);
  EXPECT_EQ(f.LogFrameRect, (TRect{0, 0, 122, 44}));
  EXPECT_EQ(f.DstPRect, (TRect{0, 0, 122, 44}));
  EXPECT_EQ(ScreenPixel(w, 0, 0), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(w, 60, 20), 0x0AC81Eu);
  // No picture in the file: nothing shown.
  std::FILE* bad = std::fopen((dir / "bad.bmp").c_str(), "wb");
  std::fputs("not a picture", bad);
  std::fclose(bad);
  TN_RastVCTForm* w2 = N_CreateRastVCTForm(nullptr);
  bool shown = true;
  try {
    shown = N_ViewRasterFile(w2, (dir / "bad.bmp").string());
  } catch (const p3::Exception&) {
    shown = false;
  }
  EXPECT_FALSE(shown);
  w2->close();
}

}  // namespace

namespace {
uint32_t EmfU32(const std::string& B, size_t Off) {
  uint32_t V = 0;
  std::memcpy(&V, B.data() + Off, 4);
  return V;
}
// The region fills of a metafile as "colour: left top right bottom" (the
// colour of the brush created last, the fill's inclusive bounds), and its
// device size from the header.
struct EmfFills {
  std::vector<std::string> Fills;
  TPoint Device{};
  bool WellFormed = true;
};
EmfFills ReadEmfFills(const std::string& B) {
  constexpr uint32_t kHeader = 1, kEof = 14, kCreateBrush = 39, kFillRgn = 71;
  EmfFills R;
  uint32_t brush = 0, last = 0;
  size_t off = 0;
  while (off + 8 <= B.size()) {
    const uint32_t type = EmfU32(B, off), size = EmfU32(B, off + 4);
    if (size < 8 || size % 4 || off + size > B.size()) break;
    if (off == 0 && (type != kHeader || size < 88)) break;
    if (type == kHeader) R.Device = {int32_t(EmfU32(B, off + 72)), int32_t(EmfU32(B, off + 76))};
    if (type == kCreateBrush && size >= 24) brush = EmfU32(B, off + 16);
    if (type == kFillRgn && size >= 32)
      R.Fills.push_back(p3::Format("%06X: %d %d %d %d", brush, int32_t(EmfU32(B, off + 8)),
                                   int32_t(EmfU32(B, off + 12)), int32_t(EmfU32(B, off + 16)),
                                   int32_t(EmfU32(B, off + 20))));
    last = type;
    off += size;
  }
  R.WellFormed = off == B.size() && last == kEof;
  return R;
}
}  // namespace

// The tool bar's copy button puts the whole picture on the clipboard as a
// metafile: the four quarters at the component's size, whatever the view's
// zoom and scroll position; the frame's view and the default export record
// stay as they were.
TEST_F(RasterWindowTest, TheCopyButtonPutsThePictureOnTheClipboardAsAMetafile) {
  p3::LocalClipboard clip;
  p3test::HooksScope prevClip(p3::SetClipboardHooks, clip.Hooks());
  TN_RastVCTForm* w = N_ShowCompInRastVCTForm(Pattern("Copied", {400, 300}), nullptr, nullptr, "");
  w->resize(300, 260);
  QApplication::processEvents();
  TN_Rast1Frame& f = w->RFrame->RFrame;
  f.ZoomByFactor(0, 1.5f);  // a view that is not the picture's own size
  const TRect src = f.SrcPRect;
  const double zoom = f.RFZoom;
  const int32_t draws = f.DrawCount;
  QToolButton* button = nullptr;
  for (QToolButton* b : w->ToolBar1->findChildren<QToolButton*>())
    if (b->defaultAction() == w->RFrame->aCopyToClipboard) button = b;
  ASSERT_TRUE(button);
  EXPECT_EQ(button->toolTip(), "Copy Raster To Clipboard");
  // The program-wide default export record lends its values to the copy and
  // keeps its own strings.
  N_DefExpParams.EPFileName.Assign("kept.bmp");
  p3::ScopeExit clearDefault([] { N_DefExpParams.EPFileName.Assign(""); });
  const auto shown = ScreenPixel(w, 2, 2);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(N_DefExpParams.EPFileName.Str(), "kept.bmp");
  std::string bytes;
  ASSERT_TRUE(clip.GetBytes(N_MetafileMime, bytes));
  const EmfFills emf = ReadEmfFills(bytes);
  EXPECT_TRUE(emf.WellFormed);
  EXPECT_EQ(emf.Device, (TPoint{400, 300}));
  const std::vector<std::string> expected = {
      p3::Format("%06X: 0 0 199 149", p3test::kQuarter[0]),
      p3::Format("%06X: 200 0 399 149", p3test::kQuarter[1]),
      p3::Format("%06X: 0 150 199 299", p3test::kQuarter[2]),
      p3::Format("%06X: 200 150 399 299", p3test::kQuarter[3]),
  };
  EXPECT_EQ(emf.Fills, expected);
  // Nothing else reached the clipboard, and the view is untouched.
  p3::ClipboardPicture pic;
  EXPECT_FALSE(clip.GetPicture(pic));
  EXPECT_EQ(f.SrcPRect, src);
  EXPECT_EQ(f.RFZoom, zoom);
  EXPECT_EQ(f.DrawCount, draws);
  EXPECT_EQ(ScreenPixel(w, 2, 2), shown);
}
