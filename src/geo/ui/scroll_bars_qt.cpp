// The scroll-bar model on a QScrollBar.
#include "geo/ui/scroll_bars_qt.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QScrollBar>

#include <algorithm>

// Keeps a scroll-bar model and a Qt scroll bar in step, one function for each direction.
void N_ScrollBarModelToQt(const TScrollBarModel& M, QScrollBar& B) {
  // Unblocked, setRange could emit valueChanged and feed a half-updated position back into a bound
  // model.
  const QSignalBlocker Blocker(B);
  const int32_t Hi = M.PageSize() > 0 ? std::max(M.Min(), M.Range()) : M.Max();
  B.setRange(M.Min(), Hi);
  B.setPageStep(std::max(1, M.PageSize()));
  B.setSingleStep(M.SmallChange());
  B.setValue(M.Position());
  B.setVisible(M.Visible);
}

QMetaObject::Connection N_BindScrollBarModel(TScrollBarModel& M, QScrollBar& B) {
  // M is captured by reference, so it must outlive B or the connection.
  return QObject::connect(&B, &QScrollBar::valueChanged, &B, [&M](int V) { M.SetPosition(V); });
}
