// The path of a device context: points and types as the platform records
// them, arcs as cubic Bezier points rounded to whole device units.
#include "platform/path_recorder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace p3 {

namespace {
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
TPoint RoundPt(double X, double Y) { return {int32_t(std::lround(X)), int32_t(std::lround(Y))}; }
}  // namespace

// Discards the points of an earlier path, finished or not. The current position stays, so a
// segment drawn before any MoveTo starts from it.
bool PathRecorder::BeginPath() {
  pts_.clear();
  types_.clear();
  open_ = true;
  hasPath_ = false;
  inFigure_ = false;
  return true;
}

// Keeps the points for GetPath, which reads them only between this call and the next BeginPath.
bool PathRecorder::EndPath() {
  if (!open_) return false;
  open_ = false;
  hasPath_ = true;
  inFigure_ = false;
  return true;
}

// The only place that appends, so pts_ and types_ stay equally long and share their indexes.
void PathRecorder::Add(TPoint P, uint8_t Type) {
  pts_.push_back(P);
  types_.push_back(Type);
}

// A figure's opening point is recorded late, when its first segment arrives. figureStart_ is an
// index, so it stays valid when pts_ reallocates.
void PathRecorder::StartFigureIfNeeded() {
  if (!inFigure_) {
    figureStart_ = int32_t(pts_.size());
    Add(cur_, PT_MOVETO);
    inFigure_ = true;
  }
}

bool PathRecorder::CloseFigure() {
  if (!open_) return false;
  // The close flag goes on a segment's last point; a figure holding only its move point has none
  // to mark.
  if (inFigure_ && !types_.empty() && types_.back() != PT_MOVETO) {
    types_.back() |= PT_CLOSEFIGURE;
    cur_ = pts_[size_t(figureStart_)];
  }
  inFigure_ = false;
  return true;
}

// Returns the previous direction, or 0 with nothing changed for an unknown value.
int32_t PathRecorder::SetArcDirection(int32_t Dir) {
  if (Dir != AD_COUNTERCLOCKWISE && Dir != AD_CLOCKWISE) return 0;
  const int32_t Old = arcDir_;
  arcDir_ = Dir;
  return Old;
}

bool PathRecorder::MoveTo(int32_t X, int32_t Y) {
  cur_ = {X, Y};
  // Ends the figure without recording a point, so several moves in a row leave just the last
  // position for the next segment.
  if (open_) inFigure_ = false;
  return true;
}

bool PathRecorder::PolyDraw(const TPoint* Pts, const uint8_t* Types, int32_t N) {
  for (int32_t i = 0; i < N;) {  // check the run first: nothing is drawn from a malformed one
    const uint8_t T = Types[i] & ~PT_CLOSEFIGURE;
    if (T == PT_BEZIERTO) {
      if (i + 2 >= N || (Types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
          (Types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
        return false;
      i += 3;
    } else if (T == PT_LINETO || (Types[i] == PT_MOVETO)) {
      ++i;
    } else {
      return false;
    }
  }
  if (!open_) {  // outside a path nothing is recorded; only the position moves
    if (N > 0) cur_ = Pts[N - 1];
    return true;
  }
  for (int32_t i = 0; i < N; ++i) {
    const uint8_t T = Types[i];
    if (T == PT_MOVETO) {
      cur_ = Pts[i];
      inFigure_ = false;
      // Unlike MoveTo, a move in the run is recorded at once, even if no segment follows.
      StartFigureIfNeeded();
      continue;
    }
    StartFigureIfNeeded();
    Add(Pts[i], T);
    cur_ = Pts[i];
    if (T & PT_CLOSEFIGURE) {
      // A closed figure leaves the position at its start, where the next figure begins unless a
      // move comes first.
      cur_ = pts_[size_t(figureStart_)];
      inFigure_ = false;
    }
  }
  return true;
}

// Adds two control points and an end point per piece; the caller must already have recorded the
// arc's start. A negative Sweep makes D and K negative, which turns the controls the other way.
void PathRecorder::AddArcBeziers(double CX, double CY, double RX, double RY, double A0, double Sweep) {
  // Pieces span at most a quarter turn: a sweep of 3/4 pi gives 2. The small subtraction keeps
  // rounding noise in an exact quarter from adding a piece.
  const int32_t Pieces = std::max(1, int32_t(std::ceil(std::abs(Sweep) / (std::numbers::pi / 2) - 1e-9)));
  const double D = Sweep / Pieces;
  const double K = 4.0 / 3.0 * std::tan(D / 4);
  for (int32_t i = 0; i < Pieces; ++i) {
    const double a = A0 + i * D, b = a + D;
    // Y grows downward: the point at angle t is (CX + RX cos t, CY - RY sin t).
    const double x0 = std::cos(a), y0 = std::sin(a), x1 = std::cos(b), y1 = std::sin(b);
    Add(RoundPt(CX + RX * (x0 - K * y0), CY - RY * (y0 + K * x0)), PT_BEZIERTO);
    Add(RoundPt(CX + RX * (x1 + K * y1), CY - RY * (y1 - K * x1)), PT_BEZIERTO);
    Add(RoundPt(CX + RX * x1, CY - RY * y1), PT_BEZIERTO);
  }
}

bool PathRecorder::ArcTo(int32_t L, int32_t T, int32_t R, int32_t B, int32_t X1, int32_t Y1, int32_t X2,
                         int32_t Y2) {
  // The right and bottom edges are exclusive: L = 0, R = 101 gives centre 50 and radius 50.
  const double CX = (L + (R - 1.0)) / 2, CY = (T + (B - 1.0)) / 2;
  const double RX = ((R - 1.0) - L) / 2, RY = ((B - 1.0) - T) / 2;
  // Dividing by the radii turns the ellipse into a unit circle; a zero radius divides by 1
  // instead.
  auto AngleOf = [&](int32_t X, int32_t Y) {
    return std::atan2(-(Y - CY) / (RY != 0 ? RY : 1), (X - CX) / (RX != 0 ? RX : 1));
  };
  const double A1 = AngleOf(X1, Y1), A2 = AngleOf(X2, Y2);
  double Sweep = A2 - A1;
  constexpr double TwoPi = 2 * std::numbers::pi;
  // Equal angles give a full turn. From pi/2 to 0 the sweep is 3/2 pi counter-clockwise and -pi/2
  // clockwise.
  if (arcDir_ == AD_COUNTERCLOCKWISE) {
    while (Sweep <= 0) Sweep += TwoPi;
  } else {
    while (Sweep >= 0) Sweep -= TwoPi;
  }
  const TPoint Start = RoundPt(CX + RX * std::cos(A1), CY - RY * std::sin(A1));
  if (open_) {
    StartFigureIfNeeded();
    Add(Start, PT_LINETO);
    AddArcBeziers(CX, CY, RX, RY, A1, Sweep);
    cur_ = pts_.back();
  } else {
    cur_ = RoundPt(CX + RX * std::cos(A1 + Sweep), CY - RY * std::sin(A1 + Sweep));
  }
  return true;
}

bool PathRecorder::Ellipse(int32_t L, int32_t T, int32_t R, int32_t B) {
  if (!open_) return true;
  const double CX = (L + (R - 1.0)) / 2, CY = (T + (B - 1.0)) / 2;
  const double RX = ((R - 1.0) - L) / 2, RY = ((B - 1.0) - T) / 2;
  // The ellipse is a figure of its own: the current position is neither used nor moved, and a
  // later segment starts a new figure.
  inFigure_ = false;
  figureStart_ = int32_t(pts_.size());
  Add(RoundPt(CX + RX, CY), PT_MOVETO);
  AddArcBeziers(CX, CY, RX, RY, 0, 2 * std::numbers::pi);
  types_.back() |= PT_CLOSEFIGURE;
  return true;
}

bool PathRecorder::RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) {
  if (!open_) return true;
  const double Rt = R - 1.0, Bt = B - 1.0;
  // Corner radii are limited to half the box: W = 30 in a box with L = 0, R = 21 gives 10, not 15.
  const double RX = std::min(std::abs(W) / 2.0, (Rt - L) / 2), RY = std::min(std::abs(H) / 2.0, (Bt - T) / 2);
  constexpr double Q = std::numbers::pi / 2;
  inFigure_ = false;
  figureStart_ = int32_t(pts_.size());
  // Counter-clockwise as seen, from the top edge's right end.
  Add(RoundPt(Rt - RX, T), PT_MOVETO);
  Add(RoundPt(L + RX, T), PT_LINETO);
  AddArcBeziers(L + RX, T + RY, RX, RY, Q, Q);
  Add(RoundPt(L, Bt - RY), PT_LINETO);
  AddArcBeziers(L + RX, Bt - RY, RX, RY, 2 * Q, Q);
  Add(RoundPt(Rt - RX, Bt), PT_LINETO);
  AddArcBeziers(Rt - RX, Bt - RY, RX, RY, 3 * Q, Q);
  Add(RoundPt(Rt, T + RY), PT_LINETO);
  AddArcBeziers(Rt - RX, T + RY, RX, RY, 0, Q);
  types_.back() |= PT_CLOSEFIGURE;
  return true;
}

// N = 0 asks for the count and leaves the buffers untouched; a buffer that is too small gets
// nothing and -1.
int32_t PathRecorder::GetPath(TPoint* Pts, uint8_t* Types, int32_t N) const {
  if (!hasPath_ || open_) return -1;
  const int32_t Count = int32_t(pts_.size());
  if (N == 0) return Count;
  if (N < Count) return -1;
  for (int32_t i = 0; i < Count; ++i) {
    Pts[i] = pts_[size_t(i)];
    Types[i] = types_[size_t(i)];
  }
  return Count;
}

}  // namespace p3
