// The raster frame's widget: the paint box (an opaque backing picture the
// buffer is copied into and that is never erased), the two scroll bars
// (0..10000) bound to the frame's bar models, the repeat timer, the
// frame's actions with their captions and images and its pop-up menu; it
// maps Qt's mouse, wheel and key events to the frame's event path. Used by
// the raster windows and every window that shows a component.
#pragma once
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "raster/raster_frame.h"

class QAction;
class QMenu;
class QScrollBar;
class QTimer;
class TN_Rast1FrameWidget;

// The paint box: shows the backing picture; its tool tip is the frame's
// hint text.
class TN_RFPaintBox : public QWidget {
  Q_OBJECT
public:
  explicit TN_RFPaintBox(TN_Rast1FrameWidget* AFrame);
  QImage Screen;  // the paint box's pixels (RGB32)

protected:
  void paintEvent(QPaintEvent* E) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void mouseDoubleClickEvent(QMouseEvent* E) override;

private:
  TN_Rast1FrameWidget* frame_;
};

class TN_Rast1FrameWidget : public QWidget, public TN_RFrameScreen {
  Q_OBJECT
public:
  explicit TN_Rast1FrameWidget(QWidget* AParent = nullptr);
  ~TN_Rast1FrameWidget() override;

  TN_Rast1Frame RFrame;
  TN_RFPaintBox* PaintBox;
  QScrollBar* HScrollBar;
  QScrollBar* VScrollBar;
  QTimer* RepeatMouseDown;
  QMenu* PopupMenu1;
  QMenu* ExtPopupMenu1;
  QAction* aShowOptionsForm;
  QAction* aInitFrame;
  QAction* aRedrawFrame;
  QAction* aShowCompBorders;
  QAction* aFitInWindow;
  QAction* aFitInCompSize;
  QAction* aCopyToClipboard;
  QAction* aZoomIn;
  QAction* aZoomOut;

  // The frame's hint text and its show-hint switch (the portrait editor's
  // hint action): the paint box's tool tip.
  void SetHint(const std::string& AText);
  void SetShowHint(bool AOn);
  const std::string& Hint() const { return hint_; }

  // The Shift state of a Qt event: the platform's bits.
  static p3::TShiftState ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons B, bool ADouble = false);
  // The platform's virtual key of a Qt key; 0 for keys the frame ignores.
  static int32_t VirtualKeyOf(int AQtKey);

  // TN_RFrameScreen
  void ShowBuf(TN_OCanvas& ABuf, const TRect& ASrc, const TRect& ADst, int32_t ABackColor) override;
  void ShowBufRects(TN_OCanvas& ABuf, const TRect* ARects, int32_t ACount, TPoint AShift) override;
  void DrawPixGrid(const TRect& ADst, int32_t AStep) override;
  void ScrollBarsChanged() override;
  bool MoveCursorTo(TPoint APaintBoxPoint) override;
  TPoint CursorPos() const override;
  void SetCursorShape(int32_t AShape) override;
  void SetFocusToFrame() override;
  void StartTimer(int32_t AMs) override;
  void StopTimer() override;
  void SetFrameSize(TPoint ASize) override;
  // Before the hidden window is first shown: its layout is run so that the
  // frame takes the size the window gives it (a component bound then is
  // fitted to what the user will see, not to the default size).
  void TakeLaidOutSize();

protected:
  void resizeEvent(QResizeEvent* E) override;
  void wheelEvent(QWheelEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;
  void keyReleaseEvent(QKeyEvent* E) override;
  void contextMenuEvent(QContextMenuEvent* E) override;

private:
  void BuildActions();
  void LayoutChildren();
  bool layingOut_ = false;
  std::string hint_;
  bool showHint_ = false;
};

// The buffer's picture of a canvas on the raster device; nullptr otherwise.
const QImage* N_CanvasImage(TN_OCanvas& ACanvas);
// Copies ASrc of the buffer onto ADst of the picture (a row copy at equal
// sizes and formats, else a smooth stretch) and fills the rest of the
// picture with the colour (COLORREF). The paint box's and the benchmark's.
void N_ShowBufOnImage(const QImage& ABuf, const TRect& ASrc, const TRect& ADst, int32_t ABackColor, QImage& AScreen);
