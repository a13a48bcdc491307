// Numeric kernels of the geometry side: the value of a grid of singles at a
// fractional position (four interpolation modes), Catmull-Rom smoothing of
// polylines, and piecewise tables (a flat layout of doubles describing a
// function of one variable) with their reader and evaluator. Used by the value
// matrices, the isolines and the piecewise warp (geo/warps.h).
#pragma once
#include <array>
#include <cstdint>

#include "base/array_types.h"

// ---- grids ----
// Values: NX * NY singles, row after row (node (i, j) at j * NX + i); X runs
// along the columns, Y along the rows; NX, NY >= 2. Modes: 0 nearest lower
// node, 1 bilinear, 2 two triangles, 3 bicubic (Catmull-Rom, extrapolated
// border window); any other mode gives N_NotADouble. Reentrant: border
// windows are built locally.
double N_GridValueAt(const float* Values, int32_t NX, int32_t NY, uint8_t Mode, double X, double Y);

// Twice the Catmull-Rom basis weights at t in 0..1.
std::array<double, 4> N_CatmullRomWeights(double t);

// ---- spline lines ----
// The spline parameter record of the calling component: smoothing on when
// not 0; K points inserted into each segment (K >= 0).
struct TN_SplineLineParams {
  uint8_t SLPSmooth = 0;
  int32_t SLPNumInserted = 0;
};
// Out gets (n - 1) * (K + 1) + 1 points through every input point (a copy of
// the input when smoothing is off); a line whose first and last points are
// equal is smoothed across its closing point.
void N_CalcSplineLine(const TN_SplineLineParams& P, const TN_DPArray& Inp, TN_DPArray& Out);

// ---- piecewise tables ----
// Layout in doubles: [0] N points (0: open table, counted by the reader),
// [1] mode M (thousands digit 5; tens: 0 linear, 1 rounded corners; units:
// extension 0 constant, 1 linear, 2 shifted identity), [2] smoothing v,
// [3] unused, [4 + 2i, 5 + 2i] point i (x ascending), then the trailer (a
// copy of [0], [1]) and the end marker (123456, 0).
inline constexpr double N_PWEndMarker = 123456;

// Reads the table at P, never at or past End. Result N (P then stands after
// the end marker; an open table gets N written into [0] and its trailer) or
// a code: -1 bad mode, a negative count or a counted trailer unlike the
// header; -2 an open trailer unlike the header; -3 no end marker among the
// first 101 pairs of an open table or within the array; -4 a counted table
// cut short by End or without its end marker.
int32_t N_ReadPWTable(double*& P, const double* End);

inline double N_SegmLinValue(double XA, double YA, double XB, double YB, double X) {
  return YA + (X - XA) * (YB - YA) / (XB - XA);
}
// The function of table T at X; SegmInd (when given) gets the segment index,
// -2 below the table, -1 above it. An open table is counted first (within
// End, or within the largest open table when End is nil). Assertions: a
// table with no points or a negative count "PPCoefs Error1!", an unknown
// extension mode "BadExtMode(Min)!" / "BadExtMode(Max)!", an unknown
// interpolation mode "IntMode not Implemented!".
double N_PWTableValue(double* T, double X, int32_t* SegmInd = nullptr, const double* End = nullptr);
