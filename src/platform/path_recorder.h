// A device context's path, as the platform's graphics interface keeps it:
// BeginPath/EndPath brackets, PolyDraw with point types, CloseFigure, the
// arc direction, ArcTo, Ellipse and RoundRect (arcs stored as cubic Bezier
// points, rectangles with exclusive right and bottom), and GetPath. The
// shape coordinates replay into it; the canvas owns one for its context.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win_types.h"

// Point types of a path (PT_CLOSEFIGURE is or-ed into a line or Bezier type).
constexpr uint8_t PT_CLOSEFIGURE = 1;
constexpr uint8_t PT_LINETO = 2;
constexpr uint8_t PT_BEZIERTO = 4;
constexpr uint8_t PT_MOVETO = 6;
// Arc directions as seen on a Y-down surface.
constexpr int32_t AD_COUNTERCLOCKWISE = 1;
constexpr int32_t AD_CLOCKWISE = 2;

namespace p3 {

class PathRecorder {
public:
  // Discards the old path and opens a bracket.
  bool BeginPath();
  // Closes the bracket; the path can then be read back.
  bool EndPath();
  // Whether a bracket is open (figures drawn now go into the path).
  bool IsOpen() const { return open_; }
  // Marks the last point of the open figure as closing it.
  bool CloseFigure();
  // Returns the old direction; 0 (and no change) for another value.
  int32_t SetArcDirection(int32_t Dir);
  int32_t GetArcDirection() const { return arcDir_; }
  bool MoveTo(int32_t X, int32_t Y);
  // Types 6 (move), 2 (line), 4 (Bezier, three at a time), with bit 1 closing
  // the figure; false (nothing drawn) for a malformed run.
  bool PolyDraw(const TPoint* Pts, const uint8_t* Types, int32_t N);
  // A line from the current position to the arc's start, then the arc of the
  // ellipse in (L, T, R, B) from the radial through (X1, Y1) to the one
  // through (X2, Y2) in the arc direction; the current position ends there.
  bool ArcTo(int32_t L, int32_t T, int32_t R, int32_t B, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  bool Ellipse(int32_t L, int32_t T, int32_t R, int32_t B);
  // Corner ellipses W wide and H high.
  bool RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H);
  // N = 0: the number of points; else copies them when N is large enough.
  // -1 when there is no closed path (none begun, or its bracket still open)
  // or N is too small.
  int32_t GetPath(TPoint* Pts, uint8_t* Types, int32_t N) const;
  TPoint CurrentPosition() const { return cur_; }

private:
  void Add(TPoint P, uint8_t Type);
  void StartFigureIfNeeded();
  // Cubic Bezier pieces (at most 90 degrees each) of the ellipse with centre
  // (CX, CY) and half axes RX, RY from angle A0 by Sweep (radians,
  // counter-clockwise as seen); the start point is not added.
  void AddArcBeziers(double CX, double CY, double RX, double RY, double A0, double Sweep);
  bool open_ = false;      // inside BeginPath .. EndPath
  bool hasPath_ = false;   // a closed path is there
  bool inFigure_ = false;  // the last point belongs to an open figure
  int32_t figureStart_ = 0;
  int32_t arcDir_ = AD_COUNTERCLOCKWISE;
  TPoint cur_{0, 0};
  std::vector<TPoint> pts_;
  std::vector<uint8_t> types_;
};

}  // namespace p3
