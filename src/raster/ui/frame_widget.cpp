// The raster frame's widget: paint box, scroll bars, timer, actions and the
// mapping of Qt's events.
#include "raster/ui/frame_widget.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

#include "draw/canvas.h"
#include "draw/gui/raster_device.h"
#include "forms/ui/base_form.h"
#include "forms/ui/tree_icons.h"
#include "forms/ui/window_kit.h"
#include "geo/ui/scroll_bars_qt.h"
#include "platform/ui/messages_qt.h"
#include "raster/ui/hooks.h"


namespace {

// Shows a raster frame in a Qt widget and passes Qt's input to it. Mouse events of the paint box
// and wheel and key events of the widget are translated into the frame's own button, shift and key
// codes, and the frame's handlers run under K_RunGuarded. In the other direction the frame draws
// through its Screen pointer: canvas pixels are copied into the paint box's backing picture, and a
// later paint event puts that on the display. Scroll bar models in the frame are tied to the Qt
// bars, and LayoutChildren derives the layout and the size of the backing picture from them.
QColor ColorOf(int32_t C) {
  return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

// A TRect includes its right and bottom pixels, so 0 to 9 is 10 pixels wide.
QRect QRectOf(const TRect& R) {
  return QRect(R.Left, R.Top, R.Right - R.Left + 1, R.Bottom - R.Top + 1);
}

// The left button and any button not named here give 0.
int32_t ButtonOf(Qt::MouseButton B) {
  return B == Qt::RightButton ? 1 : B == Qt::MiddleButton ? 2 : 0;
}

// Copies rows of Src (buffer rectangle S) to Dst at (X, Y), both 32 bits
// per pixel; clipped to both pictures.
void CopyRows(const QImage& Src, QRect S, QImage& Dst, int X, int Y) {
  QRect d(X, Y, S.width(), S.height());
  const QRect dc = d.intersected(Dst.rect());
  // What the target's edge cuts off is skipped in the source as well: with X = -5 the copy starts
  // at the source's sixth column.
  S.translate(dc.left() - d.left(), dc.top() - d.top());
  S.setSize(dc.size());
  const QRect sc = S.intersected(Src.rect());
  if (sc.isEmpty()) return;
  // Clipping the source can move its start again, and the target's start moves by the same amount.
  const int dx = dc.left() + (sc.left() - S.left()), dy = dc.top() + (sc.top() - S.top());
  const size_t bytes = size_t(sc.width()) * 4;
  for (int y = 0; y < sc.height(); ++y)
    std::memcpy(Dst.scanLine(dy + y) + size_t(dx) * 4, Src.constScanLine(sc.top() + y) + size_t(sc.left()) * 4, bytes);
}

// Tells whether CopyRows may move raw bytes. RGB32 fits premultiplied ARGB32 because its fourth
// byte is 0xFF, meaning opaque; the other direction is not allowed, as transparency would be lost.
bool RowCopyable(const QImage& A, const QImage& B) {
  return A.depth() == 32 && B.depth() == 32 &&
         (A.format() == B.format() ||
          (A.format() == QImage::Format_RGB32 && B.format() == QImage::Format_ARGB32_Premultiplied));
}

}  // namespace

// Returns null when the canvas does not draw on a raster device, so callers must test it. The
// picture still belongs to the device.
const QImage* N_CanvasImage(TN_OCanvas& ACanvas) {
  auto* D = dynamic_cast<TN_RasterDevice*>(&ACanvas.Device());
  return D ? &D->Image() : nullptr;
}

void N_ShowBufOnImage(const QImage& ABuf, const TRect& ASrc, const TRect& ADst, int32_t ABackColor, QImage& AScreen) {
  const QRect s = QRectOf(ASrc), d = QRectOf(ADst);
  // Equal sizes and matching formats are copied row by row; anything else goes through a painter,
  // which scales or converts.
  if (s.size() == d.size() && RowCopyable(ABuf, AScreen)) {
    CopyRows(ABuf, s, AScreen, d.left(), d.top());
  } else {
    QPainter p(&AScreen);
    p.setRenderHint(QPainter::SmoothPixmapTransform, s.size() != d.size());
    // Source mode replaces the old pixels instead of blending the buffer over them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(d, ABuf, s);
  }
  // A negative colour means that the surroundings stay as they are.
  if (ABackColor < 0) return;
  // The rest of the paint box in up to four rectangles.
  const QRect all = AScreen.rect();
  const QRect dc = d.intersected(all);
  // A picture takes one painter at a time; the one above has already ended with its block.
  QPainter p(&AScreen);
  const QColor c = ColorOf(ABackColor);
  if (dc.isEmpty()) {
    p.fillRect(all, c);
    return;
  }
  // The top and bottom strips span the full width and the side strips only the picture's height,
  // so they do not overlap. QRect's bottom and right are the last pixels inside: with a height of
  // 100 and the picture ending at row 89, the lower strip starts at 90 and is 10 high.
  if (dc.top() > 0) p.fillRect(QRect(0, 0, all.width(), dc.top()), c);
  if (dc.bottom() < all.bottom()) p.fillRect(QRect(0, dc.bottom() + 1, all.width(), all.bottom() - dc.bottom()), c);
  if (dc.left() > 0) p.fillRect(QRect(0, dc.top(), dc.left(), dc.height()), c);
  if (dc.right() < all.right()) p.fillRect(QRect(dc.right() + 1, dc.top(), all.right() - dc.right(), dc.height()), c);
}

// ---------------------------------------------------------------- paint box

TN_RFPaintBox::TN_RFPaintBox(TN_Rast1FrameWidget* AFrame) : QWidget(AFrame), frame_(AFrame) {
  setObjectName("PaintBox");
  // Opaque and never erased: the picture does not flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Moves must arrive without a pressed button too.
  setMouseTracking(true);
}

void TN_RFPaintBox::paintEvent(QPaintEvent* E) {
  QPainter p(this);
  // Until the backing picture exists the box shows the plain frame colour; afterwards only the
  // exposed part is drawn, at its own size.
  if (Screen.isNull())
    p.fillRect(rect(), ColorOf(frame_->RFrame.FrameBackColor));
  else
    p.drawImage(E->rect(), Screen, E->rect());
  // The first paint after creation enables resizing.
  frame_->RFrame.SkipResize = 0;
}

void TN_RFPaintBox::mousePressEvent(QMouseEvent* E) {
  const QPoint q = E->position().toPoint();
  K_RunGuarded([&] {
    frame_->RFrame.PaintBoxMouseDown(ButtonOf(E->button()), TN_Rast1FrameWidget::ShiftOf(E->modifiers(), E->buttons()),
                                     q.x(), q.y());
  });
}

void TN_RFPaintBox::mouseMoveEvent(QMouseEvent* E) {
  const QPoint q = E->position().toPoint();
  K_RunGuarded([&] {
    frame_->RFrame.PaintBoxMouseMove(TN_Rast1FrameWidget::ShiftOf(E->modifiers(), E->buttons()), q.x(), q.y());
  });
}

void TN_RFPaintBox::mouseReleaseEvent(QMouseEvent* E) {
  const QPoint q = E->position().toPoint();
  K_RunGuarded([&] {
    // On release Qt's buttons() no longer contains the released button, so that one is passed
    // separately.
    frame_->RFrame.PaintBoxMouseUp(ButtonOf(E->button()), TN_Rast1FrameWidget::ShiftOf(E->modifiers(), E->buttons()),
                                   q.x(), q.y());
  });
}

// Qt's default would forward this event to mousePressEvent. Here the frame gets the double click
// alone, without a second mouse down.
void TN_RFPaintBox::mouseDoubleClickEvent(QMouseEvent*) {
  K_RunGuarded([&] { frame_->RFrame.PaintBoxDblClick(); });
}

// ---------------------------------------------------------------- frame

TN_Rast1FrameWidget::TN_Rast1FrameWidget(QWidget* AParent) : QWidget(AParent) {
  setObjectName("RFrame");
  // No minimum size: a small picture is shown at its own pixel size.
  setFocusPolicy(Qt::StrongFocus);
  PaintBox = new TN_RFPaintBox(this);
  HScrollBar = new QScrollBar(Qt::Horizontal, this);
  HScrollBar->setObjectName("HScrollBar");
  VScrollBar = new QScrollBar(Qt::Vertical, this);
  VScrollBar->setObjectName("VScrollBar");
  // The bars start hidden; LayoutChildren shows them when the frame's models say so.
  HScrollBar->hide();
  VScrollBar->hide();
  // X is the width of the vertical bar and Y the height of the horizontal one, which is how
  // LayoutChildren subtracts them.
  RFrame.BarSizes = {VScrollBar->sizeHint().width(), HScrollBar->sizeHint().height()};
  N_BindScrollBarModel(RFrame.HScrollBar, *HScrollBar);
  N_BindScrollBarModel(RFrame.VScrollBar, *VScrollBar);
  auto changed = [this](TScrollBarModel&) { K_RunGuarded([this] { RFrame.HVScrollBarChange(); }); };
  RFrame.HScrollBar.OnChange = changed;
  RFrame.VScrollBar.OnChange = changed;
  RepeatMouseDown = new QTimer(this);
  RepeatMouseDown->setObjectName("RepeatMouseDown");
  // Each start gives one CallMouseDown; a further repeat needs a new StartTimer.
  RepeatMouseDown->setSingleShot(true);
  connect(RepeatMouseDown, &QTimer::timeout, this, [this] { K_RunGuarded([this] { RFrame.CallMouseDown(); }); });
  // Set after the paint box, the bars and the timer exist, because the frame's calls through
  // Screen use them.
  RFrame.Screen = this;
  BuildActions();
}

// The body cuts the links before members and child widgets are destroyed, so that the frame cannot
// call back into a widget that is half gone.
TN_Rast1FrameWidget::~TN_Rast1FrameWidget() {
  RFrame.HScrollBar.OnChange = nullptr;
  RFrame.VScrollBar.OnChange = nullptr;
  RFrame.Screen = nullptr;
}

void TN_Rast1FrameWidget::BuildActions() {
  struct Row {
    QAction** action;
    const char* name;
    const char* caption;
    const char* hint;
    int image;
    std::function<void()> run;
  };
  TN_Rast1Frame& F = RFrame;
  // The table drives the loop below: each row names the member that receives the action, its
  // texts, its picture number and its command. The options hook is looked up at each click, so it
  // can be installed after the widget was built.
  const Row rows[] = {
      {&aShowOptionsForm, "aShowOptionsForm", "Options  ...", "View and Edit Options", 19,
       [this] {
         if (const auto& show = N_RFrameWidgetHooks().ShowOptionsForm) show(this);
       }},
      {&aInitFrame, "aInitFrame", "View Full Image", "View Full Image and Adjust Form Size", 52,
       [&F] { F.aInitFrameExecute(N_rfKeysSender); }},
      {&aRedrawFrame, "aRedrawFrame", "Redraw", "Redraw", 38, [&F] { F.RedrawAllAndShow(); }},
      {&aShowCompBorders, "aShowCompBorders", "Show Componets Borders", "Show Componets Borders", 55,
       [&F] { F.aShowCompBordersExecute(); }},
      {&aFitInWindow, "aFitInWindow", "Fit To Window", "Fit To Window", 212,
       [&F] { F.aFitInWindowExecute(N_rfKeysSender); }},
      {&aFitInCompSize, "aFitInCompSize", "View 1:1", "View 1:1", 222,
       [&F] { F.aFitInCompSizeExecute(N_rfKeysSender); }},
      {&aCopyToClipboard, "aCopyToClipboard", "aCopyToClipboard", "", 12, [&F] { F.aCopyToClipboardExecute(); }},
      {&aZoomIn, "aZoomIn", "aZoomIn", "", 63, [&F] { F.aZoomInExecute(); }},
      {&aZoomOut, "aZoomOut", "aZoomOut", "", 62, [&F] { F.aZoomOutExecute(); }},
  };
  for (const Row& r : rows) {
    QAction* a = p3::NewAction(this, r.name, QString::fromLatin1(r.caption), QString::fromLatin1(r.hint), r.run);
    const QPixmap pic = N_ButtonPicture(r.image);
    // An action without a picture keeps no icon, but its number is still recorded in the property.
    if (!pic.isNull()) a->setIcon(QIcon(pic));
    a->setProperty("ImageIndex", r.image);
    *r.action = a;
  }
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->addAction(p3::NewAction(PopupMenu1, "aa1", "aa1"));
  PopupMenu1->addAction(p3::NewAction(PopupMenu1, "RedrawFrame1", "Redraw Frame", {}, [&F] { F.RedrawAllAndShow(); }));
  ExtPopupMenu1 = new QMenu(this);
  ExtPopupMenu1->setObjectName("ExtPopupMenu1");
}

// The text is kept even while hints are off, so that SetShowHint can bring it back later.
void TN_Rast1FrameWidget::SetHint(const std::string& AText) {
  hint_ = AText;
  PaintBox->setToolTip(showHint_ ? p3::ToQString(hint_) : QString());
}

void TN_Rast1FrameWidget::SetShowHint(bool AOn) {
  showHint_ = AOn;
  SetHint(hint_);
}

// Combines Qt's keyboard and mouse state into one bit set: Shift held with the left button gives
// ssShift and ssLeft together.
p3::TShiftState TN_Rast1FrameWidget::ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons B, bool ADouble) {
  p3::TShiftState s = 0;
  if (M & Qt::ShiftModifier) s |= p3::ssShift;
  if (M & Qt::AltModifier) s |= p3::ssAlt;
  if (M & Qt::ControlModifier) s |= p3::ssCtrl;
  if (B & Qt::LeftButton) s |= p3::ssLeft;
  if (B & Qt::RightButton) s |= p3::ssRight;
  if (B & Qt::MiddleButton) s |= p3::ssMiddle;
  if (ADouble) s |= p3::ssDouble;
  return s;
}

// Letters and digits become their ASCII codes, so Key_C gives 67. Zero means that the frame does
// not handle the key, and the key handlers then leave it to Qt.
int32_t TN_Rast1FrameWidget::VirtualKeyOf(int K) {
  if (K >= Qt::Key_A && K <= Qt::Key_Z) return 'A' + (K - Qt::Key_A);
  if (K >= Qt::Key_0 && K <= Qt::Key_9) return '0' + (K - Qt::Key_0);
  switch (K) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return p3::VK_RETURN;
    case Qt::Key_Shift:
      return p3::VK_SHIFT;
    case Qt::Key_Control:
      return p3::VK_CONTROL;
    case Qt::Key_Escape:
      return p3::VK_ESCAPE;
    case Qt::Key_Space:
      return p3::VK_SPACE;
    case Qt::Key_Delete:
      return p3::VK_DELETE;
    case Qt::Key_BracketRight:
      return 221;
    default:
      return 0;
  }
}

void TN_Rast1FrameWidget::LayoutChildren() {
  const int W = width(), H = height();
  // Visibility comes from the frame's models, not from the Qt bars, which are only made to follow
  // here.
  const bool hb = RFrame.HScrollBar.Visible, vb = RFrame.VScrollBar.Visible;
  const int bw = vb ? RFrame.BarSizes.X : 0, bh = hb ? RFrame.BarSizes.Y : 0;
  // A visible vertical bar 17 wide leaves a frame of 400 a paint box of 383. The minimum of 1
  // keeps the box from becoming empty in a tiny frame.
  PaintBox->setGeometry(0, 0, std::max(1, W - bw), std::max(1, H - bh));
  HScrollBar->setVisible(hb);
  VScrollBar->setVisible(vb);
  // Each bar stops short of the other, leaving the corner where they would meet free.
  if (hb) HScrollBar->setGeometry(0, H - bh, W - bw, bh);
  if (vb) VScrollBar->setGeometry(W - bw, 0, bw, H - bh);
  // The backing picture keeps the frame's full size: the bars only cover it.
  const QSize full(std::max(1, W), std::max(1, H));
  // A new picture is made only when the frame's size changed. The old content is kept at the top
  // left and the added area gets the frame colour, so there is something to show until the next
  // redraw.
  if (PaintBox->Screen.size() != full) {
    QImage n(full, QImage::Format_RGB32);
    n.fill(ColorOf(RFrame.FrameBackColor));
    if (!PaintBox->Screen.isNull()) {
      QPainter p(&n);
      p.drawImage(0, 0, PaintBox->Screen);
    }
    PaintBox->Screen = n;
  }
}

void TN_Rast1FrameWidget::resizeEvent(QResizeEvent*) {
  // The size and the layout are settled before OnResizeFrame, so that whatever the frame draws
  // there meets a backing picture of the new size.
  RFrame.FrameSize = {width(), height()};
  LayoutChildren();
  K_RunGuarded([this] { RFrame.OnResizeFrame(); });
}

void TN_Rast1FrameWidget::wheelEvent(QWheelEvent* E) {
  // The event's position is relative to the whole widget, while the frame counts from the paint
  // box.
  const QPoint q = PaintBox->mapFrom(this, E->position().toPoint());
  E->accept();
  K_RunGuarded(
      [&] { RFrame.FrameMouseWheel(ShiftOf(E->modifiers(), E->buttons()), E->angleDelta().y(), q.x(), q.y()); });
}

void TN_Rast1FrameWidget::keyPressEvent(QKeyEvent* E) {
  const int32_t vk = VirtualKeyOf(E->key());
  if (!vk) {
    QWidget::keyPressEvent(E);
    return;
  }
  // Bit 30 marks a key that was already down, as in the Windows key message.
  const int32_t data = E->isAutoRepeat() ? (1 << 30) : 0;
  K_RunGuarded([&] { RFrame.KeyDown(vk, data); });
}

void TN_Rast1FrameWidget::keyReleaseEvent(QKeyEvent* E) {
  const int32_t vk = VirtualKeyOf(E->key());
  // While a key is held Qt may send releases between the repeats; only the real one reaches KeyUp.
  if (!vk || E->isAutoRepeat()) {
    QWidget::keyReleaseEvent(E);
    return;
  }
  K_RunGuarded([&] { RFrame.KeyUp(vk); });
}

void TN_Rast1FrameWidget::contextMenuEvent(QContextMenuEvent* E) {
  // The right button belongs to the actions; the menu opens with the
  // context-menu key only.
  if (E->reason() == QContextMenuEvent::Keyboard) PopupMenu1->popup(E->globalPos());
}

// ---------------------------------------------------------------- screen

void TN_Rast1FrameWidget::ShowBuf(TN_OCanvas& ABuf, const TRect& ASrc, const TRect& ADst, int32_t ABackColor) {
  const QImage* img = N_CanvasImage(ABuf);
  if (!img) return;
  QImage& S = PaintBox->Screen;
  // The first picture may come before any resize event, so the backing picture is created here.
  if (S.isNull()) LayoutChildren();
  // Only the paint box's part of the backing picture is the frame's to fill.
  QImage part(S.bits(), PaintBox->width(), PaintBox->height(), S.bytesPerLine(), S.format());
  // The part is a view onto the backing picture's own bytes with the same line length, so drawing
  // into it changes Screen directly and nothing has to be copied back.
  N_ShowBufOnImage(*img, ASrc, ADst, ABackColor, part);
  PaintBox->update();
}

void TN_Rast1FrameWidget::ShowBufRects(TN_OCanvas& ABuf, const TRect* ARects, int32_t ACount, TPoint AShift) {
  const QImage* img = N_CanvasImage(ABuf);
  if (!img) return;
  QImage& S = PaintBox->Screen;
  QImage part(S.bits(), PaintBox->width(), PaintBox->height(), S.bytesPerLine(), S.format());
  const QRect dst = QRectOf(RFrame.DstPRect);
  for (int32_t i = 0; i < ACount; ++i) {
    const QRect r = QRectOf(ARects[i]);
    // The rectangle is moved to its place in the paint box and clipped to the shown area, then
    // moved back to find the source. Columns 0 to 49 shifted by 10 become 10 to 59; with the area
    // starting at 20, 20 to 59 are drawn from source columns 10 to 49.
    QRect d = r.translated(AShift.X, AShift.Y).intersected(dst);
    if (d.isEmpty()) continue;
    const QRect s = d.translated(-AShift.X, -AShift.Y);
    if (RowCopyable(*img, part))
      CopyRows(*img, s, part, d.left(), d.top());
    else {
      QPainter p(&part);
      p.drawImage(d, *img, s);
    }
    // Only the changed rectangle is queued for painting, which keeps small updates cheap.
    PaintBox->update(d);
  }
}

void TN_Rast1FrameWidget::DrawPixGrid(const TRect& ADst, int32_t AStep) {
  QImage& S = PaintBox->Screen;
  if (S.isNull()) return;
  QPainter p(&S);
  // The first lines lie on the last pixel of the first cell: with a step of 8 from 0 that is pixel
  // 7. The grid is drawn into the backing picture itself and lasts until the buffer is shown over
  // it again.
  N_DrawPixelsGrid(p, ADst, ADst.Left + AStep - 1, ADst.Top + AStep - 1, AStep, AStep);
  PaintBox->update(QRectOf(ADst));
}

void TN_Rast1FrameWidget::ScrollBarsChanged() {
  N_ScrollBarModelToQt(RFrame.HScrollBar, *HScrollBar);
  N_ScrollBarModelToQt(RFrame.VScrollBar, *VScrollBar);
  // A bar that appears or goes changes the room for the paint box, so the layout follows the
  // models.
  LayoutChildren();
}

// The result tells the caller whether a mouse move can be expected to follow from the platform.
bool TN_Rast1FrameWidget::MoveCursorTo(TPoint P) {
  QCursor::setPos(PaintBox->mapToGlobal(QPoint(P.X, P.Y)));
  // The offscreen platform sends no move for a warp.
  return QGuiApplication::platformName() != QLatin1String("offscreen") && PaintBox->isVisible();
}

// The position is relative to the paint box and can be negative or beyond its size when the cursor
// is outside.
TPoint TN_Rast1FrameWidget::CursorPos() const {
  const QPoint q = PaintBox->mapFromGlobal(QCursor::pos());
  return {q.x(), q.y()};
}

// Several numbers share one shape, and a number not listed gives the arrow.
void TN_Rast1FrameWidget::SetCursorShape(int32_t S) {
  Qt::CursorShape c = Qt::ArrowCursor;
  switch (S) {
    case -1:
      c = Qt::ClosedHandCursor;
      break;
    case 16:
      c = Qt::SizeAllCursor;
      break;
    case 17:
    case 20:
      c = Qt::SizeVerCursor;
      break;
    case 18:
    case 24:
      c = Qt::SizeHorCursor;
      break;
    case 19:
    case 28:
      c = Qt::SizeBDiagCursor;
      break;
    case 22:
    case 25:
      c = Qt::SizeFDiagCursor;
      break;
    default:
      break;
  }
  PaintBox->setCursor(c);
}

void TN_Rast1FrameWidget::SetFocusToFrame() {
  setFocus(Qt::MouseFocusReason);
}

void TN_Rast1FrameWidget::StartTimer(int32_t AMs) {
  // Starting a running timer begins its wait anew.
  RepeatMouseDown->start(AMs);
}

void TN_Rast1FrameWidget::StopTimer() {
  RepeatMouseDown->stop();
}

// Gives the frame its real size before the window is first shown, when no resize event has come
// yet.
void TN_Rast1FrameWidget::TakeLaidOutSize() {
  QWidget* w = window();
  if (w != this && !w->testAttribute(Qt::WA_Resized)) w->adjustSize();  // what the first show does
  // Runs the pending layout at once, so that width() and height() below are the final ones.
  if (QLayout* l = w->layout()) l->activate();
  RFrame.FrameSize = {std::max(1, width()), std::max(1, height())};
  LayoutChildren();
}

void TN_Rast1FrameWidget::SetFrameSize(TPoint ASize) {
  QWidget* w = window();
  // The window changes by the difference, so that everything around the frame keeps its size: a
  // frame going from 300 to 400 turns a window of 340 into 440.
  const QSize d(ASize.X - width(), ASize.Y - height());
  if (w != this) w->resize(w->size() + d);
  resize(ASize.X, ASize.Y);
  // Stored last, so the requested size replaces whatever resizeEvent recorded during the two
  // resizes above.
  RFrame.FrameSize = ASize;
}
