// Rectangle set operations, placement and aspect fitting: intersection,
// union and envelope growth (the not-set rectangle is the neutral start of a
// union), the difference of pixel rectangles as strips, bounded resizing and
// fitting to an aspect (height / width; 0 means no aspect). Used by the map
// layers' envelopes, the canvas, the components and the raster frame.
#pragma once
#include <algorithm>
#include <cstdint>

#include "geom/points.h"

// Result codes of the intersections: 0 empty, 1 A was clipped, 2 A was
// already inside B. A keeps its clipped edges also when the code is 0.
// Inline and branch-free: every clipper and redraw loop runs through it.
inline int32_t N_IntersectIRects(TRect& A, const TRect& B) {
  int32_t code = ((A.Left < B.Left) | (A.Top < B.Top) | (A.Right > B.Right) | (A.Bottom > B.Bottom)) ? 1 : 2;
  A.Left = std::max(A.Left, B.Left);
  A.Top = std::max(A.Top, B.Top);
  A.Right = std::min(A.Right, B.Right);
  A.Bottom = std::min(A.Bottom, B.Bottom);
  return ((A.Right < A.Left) | (A.Bottom < A.Top)) ? 0 : code;
}
// Empty when Left + abs(Left * 1e-14) > Right (likewise vertically).
int32_t N_IntersectFRects(TFRect& A, const TFRect& B);
// The strips of A outside B (left, right, top, bottom; side strips only as
// high as the overlap), stored from Rects[0]; Rects gets at least four
// elements. A inside B gives 0 with Rects unchanged; A apart from B gives 1
// with Rects[0] = A.
int32_t N_SubtractIRects(TN_IRArray& Rects, const TRect& A, const TRect& B);
// A := the union of A and B; a not-set A takes B, a not-set B changes
// nothing. True when A changed.
bool N_UniteFRects(TFRect& A, const TFRect& B);
// A extended to contain P (a not-set A becomes the point); true when A changed.
bool N_IncludeDPointInFRect(TFRect& A, TDPoint P);
void N_ExtendFRectByDPoint(TFRect& A, TDPoint P);
// Closed rectangles: touching edges count.
bool N_FRectsOverlap(const TFRect& A, const TFRect& B);
TRect N_NormalizeIRect(const TRect& R);
TDRect N_NormalizeDRect(const TDRect& R);
// W by H pixels at R's Left-Top, or centred in R.
TRect N_PlaceIRectBySize(const TRect& R, int32_t W, int32_t H, bool Centre);
// R clamped to B's size and at least S on each axis, brought to the aspect
// when it is positive, then moved inside B.
void N_AdjustIRectInBounds(TRect& R, const TRect& B, int32_t S, double Aspect);
// New size for the aspect. Mode 0 or aspect 0: unchanged. A zero width or
// height gives (100, 100 * Aspect). Mode 1 enlarges one side, 2 shrinks one
// side, any other turns the size to the aspect's orientation, then shrinks.
void N_AdjustSizeByAspect(uint8_t Mode, TPoint Size, TPoint& NewSize, double Aspect);
void N_AdjustFSizeByAspect(uint8_t Mode, TFPoint Size, TFPoint& NewSize, double Aspect);
void N_AdjustDSizeByAspect(uint8_t Mode, TDPoint Size, TDPoint& NewSize, double Aspect);
// The largest rectangle of the aspect inside R, centred in R.
void N_FitIRectByAspect(const TRect& R, TRect& Res, double Aspect);
// Mode 1 enlarges about the centre, mode 2 shrinks keeping Left and Top.
void N_AdjustIRectByAspect(uint8_t Mode, TRect& R, double Aspect);
void N_AdjustFRectByAspect(uint8_t Mode, TFRect& R, double Aspect);
// The closed ring (Left, Top), (Right, Top), (Right, Bottom), (Left, Bottom),
// (Left, Top) in points 0..4; a shorter array is lengthened to 5.
void N_IRectToRingIPoints(TN_IPArray& Ring, const TRect& R);

inline bool N_FRectIsNotSet(const TFRect& R) { return R.Left == N_NotAFloat; }
inline bool N_DRectIsNotSet(const TDRect& R) { return R.Left == N_NotADouble; }
inline constexpr TFRect N_NotSetFRect{N_NotAFloat, 0, 0, 0};
inline constexpr TDRect N_NotSetDRect{N_NotADouble, 0, 0, 0};
