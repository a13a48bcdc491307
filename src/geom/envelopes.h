// Small pixel-rectangle and point routines of the canvas, the drawing context
// and the raster frame: lists of changed rectangles, finding the rectangle
// and edge under a mouse point, nearest segment points, containment tests,
// averages, symbol rectangles, ellipse points and coordinate text widths.
#pragma once
#include <cstdint>

#include "geom/points.h"

// Edge flags of a point against a rectangle enlarged by a tolerance.
enum : int32_t {
  N_EdgeTop = 1,
  N_EdgeRight = 2,
  N_EdgeBottom = 4,
  N_EdgeLeft = 8,
  N_EdgeInside = 16,
};

// A rectangle list is an array (its length the capacity) and a count in use.
void N_AddIRect(TN_IRArray& List, int32_t& Count, const TRect& R);
// Appends the envelope of Points[0 .. N - 1] enlarged by (W div 2) + 2;
// N below 1 or beyond the array raises the range error.
void N_AddIPointsEnvRect(const TN_IPArray& Points, int32_t N, TN_IRArray& List, int32_t& Count, int32_t W);
// Deletes rectangles B..E; E beyond the count is cut to the last, negative
// indices count back from the end (-1 the last); an empty or invalid range
// does nothing. The array's length is kept.
void N_DeleteIRects(TN_IRArray& List, int32_t& Count, int32_t B, int32_t E);

// The point of segment A-B nearest to P; A or B exactly beyond the ends; A
// for a segment of length 0.
TDPoint N_NearestSegmPoint(TDPoint P, TDPoint A, TDPoint B);
// Means summed in order (singles in single precision); N below 1 gives the
// not-set point.
TFPoint N_FPointsAverage(const TFPoint* P, int32_t N);
TDPoint N_DPointsAverage(const TDPoint* P, int32_t N);
TFPoint N_ScaleFPointRound(TFPoint P, double K);
// Point at angle A degrees (counter-clockwise as seen on a Y-down surface,
// 0 at the right) of the ellipse inscribed in R, rounded to whole units.
TFPoint N_EllipseFPoint(const TFRect& R, float A);
// Inclusive pixel rectangle of a symbol of Round(S) pixels centred on P; an
// even size has the extra pixel left of and above P.
TFRect N_SymbolFRect(TFPoint P, TFPoint S);

inline bool N_IRectNotWithin(const TRect& A, const TRect& B) {
  return A.Left < B.Left || A.Top < B.Top || A.Right > B.Right || A.Bottom > B.Bottom;
}
inline bool N_FRectNotWithin(const TFRect& A, const TFRect& B) {
  return A.Left < B.Left || A.Top < B.Top || A.Right > B.Right || A.Bottom > B.Bottom;
}
// Edge flags of P against R with tolerance T; 0 outside R enlarged by T.
int32_t N_IPointNearRectEdges(const TRect& R, TPoint P, int32_t T);
// First rectangle from I0 to the end of List whose enlarged area holds P,
// or -1; Flags are its edge flags, 0 when none.
int32_t N_FindRectByEdges(int32_t I0, const TN_IRArray& List, TPoint P, int32_t T, int32_t& Flags);
// Minimum characters for a coordinate of R with D decimals.
int32_t N_CoordsTextWidth(const TFRect& R, int32_t D);
