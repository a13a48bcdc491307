// Whole point-array operations: single/double conversion, affine conversion
// of arrays, mapping to pixels for polylines, grid snapping, distances and
// the comparison functions by which point and segment arrays are sorted.
// Used by the map layers, the line tools and the canvas.
#pragma once
#include <cstdint>

#include "geom/affine.h"

// Pointer forms trust the count they are given; array forms check indices
// (range error).
void N_FPArrayToDPArray(const TN_FPArray& Src, TN_DPArray& Dst);
void N_DPArrayToFPArray(const TN_DPArray& Src, TN_FPArray& Dst);
void N_FPointsToDPoints(const TFPoint* Src, TDPoint* Dst, int32_t N);
// Src[SI .. SI + N - 1] into Dst[DI ..]; Dst grows by the capacity rule
// (keeping its content) when it is too short.
void N_CopyFPointsToDPArray(const TN_FPArray& Src, int32_t SI, TN_DPArray& Dst, int32_t DI, int32_t N);
void N_CopyDPointsToFPArray(const TDPoint* Src, int32_t SI, TN_FPArray& Dst, int32_t DI, int32_t N);

// Dst gets Src's length and every converted point; Dst may share Src.
void N_AffConv4DPArray(const TN_AffCoefs4& C, const TN_DPArray& Src, TN_DPArray& Dst);
void N_AffConv6DPArray(const TN_AffCoefs6& C, const TN_DPArray& Src, TN_DPArray& Dst);
void N_AffConv8DPArray(const TN_AffCoefs8& C, const TN_DPArray& Src, TN_DPArray& Dst);

// N points to pixels for a polyline: consecutive equal pixels are dropped and
// a lone pixel P gets the second point (P.X - 1, P.Y). Returns the number
// written; Dst must hold max(N, 2) points. N of 0 or less writes nothing.
int32_t N_AffConvDPointsToIPoints(const TN_AffCoefs4& C, int32_t N, const TDPoint* Src, TPoint* Dst);
int32_t N_AffConvFPointsToIPoints(const TN_AffCoefs4& C, int32_t N, const TFPoint* Src, TPoint* Dst);

// V to the nearest multiple of S (V itself when S = 0).
float N_RoundToStep(float V, float S);
// P with each coordinate whose step is not 0 on the nearest line O + k * S.
void N_SnapDPointToGrid(TDPoint O, TDPoint S, TDPoint P, TDPoint& Res);
double N_DPointsDist(TDPoint A, TDPoint B);
double N_DistToSegment(TDPoint P, TDPoint A, TDPoint B);
// ArcTan2(Y, X) in radians, -pi .. pi.
double N_ArcTan2XY(double X, double Y);

// Comparison functions of the element sorter: Param is the byte offset of the
// key inside the elements; result -1, 0 or 1.
using TN_CompareFunc = int32_t (*)(int32_t Param, const void* E1, const void* E2);
// Key: a TDPoint, ordered by X then Y.
int32_t N_CompareDPoints(int32_t Param, const void* E1, const void* E2);
// Key: three doubles, ordered first to third.
int32_t N_Compare3Doubles(int32_t Param, const void* E1, const void* E2);
// Segment references: ordered by the first point's X, Y, the second point's
// X, Y, then Ind.
struct TN_FSegmRef {
  const TFPoint* P1;
  const TFPoint* P2;
  int32_t Ind;
};
struct TN_DSegmRef {
  const TDPoint* P1;
  const TDPoint* P2;
  int32_t Ind;
};
int32_t N_CompareFSegmRefs(int32_t Param, const void* E1, const void* E2);
int32_t N_CompareDSegmRefs(int32_t Param, const void* E1, const void* E2);
