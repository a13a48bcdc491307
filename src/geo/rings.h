// Point location in closed rings (inside, on the border, outside), tests of
// a polyline against a rectangle, and envelopes of point runs, in single
// and double precision. Used by the ring clippers, map search and the
// hit tests of the layers and components.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// Location of P against the closed ring of N >= 4 points (last equal to
// first) with envelope Env: 0 inside, 1 on the border (within
// N_CalcRectEps(Env)), 2 outside. Index (when given) gets -1, or the offset
// of the vertex before the place where the border was met. A point outside
// Env answers 2 before the ring is checked; otherwise N < 4 fails "Bad Ring!".
int32_t N_DPointInFRing(const TFPoint* Ring, int32_t N, const TFRect& Env, TDPoint P, int32_t* Index = nullptr);
int32_t N_DPointInDRing(const TDPoint* Ring, int32_t N, const TFRect& Env, TDPoint P, int32_t* Index = nullptr);

// Tolerance of the ring tests: 1e-14 times the largest absolute edge.
double N_CalcRectEps(const TFRect& R);

// True when the run of N points from First has a point inside R or a
// segment that meets it; SegmInd = offset of the first such segment (0 for
// a first point inside), -1 when none.
bool N_FLineCrossesRect(const TN_FPArray& P, int32_t First, int32_t N, const TFRect& R, int32_t& SegmInd);
bool N_DLineCrossesRect(const TDPoint* P, int32_t First, int32_t N, const TFRect& R, int32_t& SegmInd);

// By Mode: 0 the crossing test without outs, 1 with SegmInd, 2 the first
// point inside (VertInd), 3 mode 2 and then mode 1; other modes false.
bool N_FLineTouchesRect(const TN_FPArray& P, int32_t First, int32_t N, const TFRect& R, int32_t Mode,
                        int32_t& SegmInd, int32_t& VertInd);
bool N_DLineTouchesRect(const TDPoint* P, int32_t First, int32_t N, const TFRect& R, int32_t Mode,
                        int32_t& SegmInd, int32_t& VertInd);

// Envelopes; no points give Left = N_NotAnInteger / N_NotAFloat.
TRect N_CalcIPointsEnvRect(const TN_IPArray& P, int32_t N);
TFRect N_CalcFPartEnvRect(const TN_FPArray& P, int32_t First, int32_t N);
TFRect N_CalcDPartEnvRect(const TDPoint* P, int32_t First, int32_t N);
TFRect N_CalcDPointsEnvRect(const TDPoint* P, int32_t N);
