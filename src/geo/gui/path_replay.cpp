// Path replay into QPainterPath.
#include "geo/gui/path_replay.h"

#include <vector>

QPainterPath N_PathToQPainterPath(const p3::PathRecorder& DC) {
  QPainterPath Path;
  // This first call passes no buffers and only yields the count that sizes both arrays.
  const int32_t n = DC.GetPath(nullptr, nullptr, 0);
  if (n <= 0) return Path;
  std::vector<TPoint> P(static_cast<size_t>(n));
  std::vector<uint8_t> T(static_cast<size_t>(n));
  DC.GetPath(P.data(), T.data(), n);
  for (int32_t i = 0; i < n; ++i) {
    // The close bit is masked off because it can accompany a point type.
    const uint8_t type = T[size_t(i)] & ~PT_CLOSEFIGURE;
    const QPointF p(P[size_t(i)].X, P[size_t(i)].Y);
    if (type == PT_MOVETO) {
      Path.moveTo(p);
    } else if (type == PT_BEZIERTO && i + 2 < n) {
      Path.cubicTo(p, QPointF(P[size_t(i) + 1].X, P[size_t(i) + 1].Y), QPointF(P[size_t(i) + 2].X, P[size_t(i) + 2].Y));
      i += 2;
    } else {
      Path.lineTo(p);
    }
    // After a curve, i already stands on its third point, so that point's close bit counts.
    if (T[size_t(i)] & PT_CLOSEFIGURE) Path.closeSubpath();
  }
  return Path;
}
