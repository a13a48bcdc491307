// Outline shapes and smooth curves as point arrays: rectangle rings,
// elliptic arcs and spirals, regular polygons, rounded rectangles, corner
// rounding by quadratic Bezier arcs and equally spaced positions with
// tangent angles along such a curve. Used by the canvas (text along lines),
// the map layer component, the ring clipper and the map-editing actions.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// P1 * (1 - T) + P2 * T.
inline TDPoint N_InterpDPoint(TDPoint P1, TDPoint P2, double T) {
  return {P1.X * (1 - T) + P2.X * T, P1.Y * (1 - T) + P2.Y * T};
}

// (Left, Top), (Right, Top), (Right, Bottom), (Left, Bottom), (Left, Top).
void N_FRectToFRing(TN_FPArray& Ring, const TFRect& R);
void N_FRectToDRing(TN_DPArray& Ring, const TFRect& R);
// N >= 2 points of the ellipse inscribed in R from angle A1 to A2 (degrees,
// 90 at the bottom on a Y-down surface), the radius growing from 1 to K.
void N_CalcArcDPoints(TN_DPArray& Res, const TFRect& R, int32_t N, double A1, double A2, double K);
// The closed regular polygon of N >= 3 vertices inscribed in R from A0.
void N_CalcRegPolyDPoints(TN_DPArray& Res, const TFRect& R, int32_t N, double A0);
// The closed outline with corner arcs of radii (RX, RY) and N points each:
// 4N + 1 points, or the 5-point ring when RX is 0 or N <= 1.
void N_CalcRoundRectDPoints(const TFRect& R, TFPoint Radii, int32_t N, TN_DPArray& Res);
// The polyline with every corner replaced by a quadratic Bezier arc between
// the midpoints of its segments: M inner points a corner when M > 0, else
// by angle step SA and length step SL. Count gets the points written.
void N_SmoothCorners(const TDPoint* P, int32_t N, int32_t M, float SA, float SL, TN_DPArray& Res, int32_t& Count);
// M positions at equal lengths along the smoothed curve through the N
// points, with the tangent angles in degrees.
void N_ResampleSmoothLine(const TDPoint* P, int32_t N, int32_t M, TN_DPArray& Pos, TN_DArray& Angles);
