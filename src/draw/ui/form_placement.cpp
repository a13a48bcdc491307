// Window placement within the work area (see form_placement.h).
#include "draw/ui/form_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "draw/hooks.h"
#include "geom/points.h"

namespace {
// Right and bottom are inclusive: a widget 100 wide at x = 10 ends at 109. For a child widget the
// position is relative to its parent.
TRect FormRect(const QWidget* W) { return {W->x(), W->y(), W->x() + W->width() - 1, W->y() + W->height() - 1}; }
}  // namespace

TRect N_GetWorkArea() {
  if (const auto& workArea = N_WorkAreaHooks().WorkArea) return workArea();
  const QScreen* s = QGuiApplication::primaryScreen();
  // With no screen at hand, a work area of 1024 by 768 is assumed.
  if (!s) return {0, 0, 1023, 767};
  const QRect r = s->availableGeometry();
  return {r.left(), r.top(), r.right(), r.bottom()};
}

TRect N_GetControlScreenRect(const QWidget* Control) {
  TRect r = FormRect(Control);
  const QWidget* parent = Control->parentWidget();
  // A window's position is already in screen coordinates. A child's is relative to its parent, so
  // the corners are mapped through the parent and not through the control itself.
  if (Control->isWindow() || !parent) return r;
  const QPoint tl = parent->mapToGlobal(QPoint(r.Left, r.Top));
  const QPoint br = parent->mapToGlobal(QPoint(r.Right, r.Bottom));
  return {tl.x(), tl.y(), br.x(), br.y()};
}

void N_PlaceFormInWorkArea(QWidget* Form, const QWidget* Control) {
  const TRect area = N_GetWorkArea();
  TRect res = FormRect(Form);
  if (Control)
    N_PlaceRectByMode(3, area, N_GetControlScreenRect(Control), Form->width(), Form->height(), res);
  else
    N_PlaceRectByMode(5, area, FormRect(Form), Form->width(), Form->height(), res);
  Form->move(res.Left, res.Top);
  // The added 1 turns the inclusive edges back into a width and a height.
  Form->resize(res.Right - res.Left + 1, res.Bottom - res.Top + 1);
}

void N_ChangeFormSize(QWidget* Form, int32_t DW, int32_t DH) {
  const TRect area = N_GetWorkArea();
  int32_t left = Form->x(), top = Form->y(), width = Form->width(), height = Form->height();
  // The width is limited before the position is corrected, so the shift below cannot push the left
  // edge out of the area. With an area of 0 to 1023, a form at 900 that becomes 300 wide would end
  // at 1199 and moves to 724.
  const int32_t newWidth = std::min(area.Right - area.Left + 1, width + DW);
  if (newWidth != width) width = newWidth;
  if (left < 0) left = 0;
  if (left + width - 1 > area.Right) left = area.Right - width + 1;
  const int32_t newHeight = std::min(area.Bottom - area.Top + 1, height + DH);
  if (newHeight != height) height = newHeight;
  if (top < 0) top = 0;
  if (top + height - 1 > area.Bottom) top = area.Bottom - height + 1;
  Form->move(left, top);
  Form->resize(width, height);
}
