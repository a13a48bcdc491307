// Line vertices: the vertex reference record, edits of point arrays (append
// with reversal, insert, delete, replace, reverse), cumulative distances and
// segment lengths, and generalisation by distance and chord deviation. Used
// by the lines layer's editing, the node tools and the map-editing actions.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// One vertex of one part of one line of a lines layer.
struct TN_VertexRef {
  int32_t ItemInd;   // line in its layer
  int32_t PartInd;   // part within the line
  int32_t VertInd;   // vertex within the part (0 = first)
  int32_t CoordInd;  // absolute index in the layer's coordinates
  int32_t VertKind;  // 0 first, 1 inner, 2 last
};
static_assert(sizeof(TN_VertexRef) == 20);
using TN_VertexRefs = p3::HArray<TN_VertexRef>;

// Appends B (reversed when AReverse) to A, without doubling a first point
// equal to A's last.
void N_AppendDPoints(TN_DPArray& A, const TN_DPArray& B, bool AReverse);
void N_AppendFPoints(TN_FPArray& A, const TN_FPArray& B, bool AReverse);
// Inserts ANum points of B from ABegInd before AInd (AInd out of range
// appends; ANum < 0 or too large takes B to its end). With an empty B the
// opened places keep copies of the points that stood there.
void N_InsertDPoints(TN_DPArray& A, int32_t AInd, const TN_DPArray& B, int32_t ABegInd, int32_t ANum);
// Deletes up to ANum points from ABegInd ("Bad ABegInd!" outside A).
void N_DeleteDPoints(TN_DPArray& A, int32_t ABegInd, int32_t ANum);
// Every one of the N points exactly equal to P becomes Q.
void N_ReplaceSameDPoints(TDPoint P, TDPoint Q, TDPoint* Points, int32_t N);
void N_ReverseDArray(TN_DArray& A);
void N_ReverseDPArray(TN_DPArray& A);

// D[0] = 0, D[i] = D[i-1] + |P[i] - P[i-1]|; D is grown (never shrunk).
void N_CalcDPArrayCumDists(const TN_DPArray& P, TN_DArray& D);
void N_CalcDPointsCumDists(const TDPoint* P, int32_t N, TN_DArray& D);
// L[i] = |P[i+1] - P[i]|; L is grown (never shrunk); result the total.
double N_CalcDPointsSegmLengths(const TDPoint* P, int32_t N, TN_DArray& L);
// Largest distance of P[B+1..E-1] from the places on the chord P[B]-P[E]
// proportional to the walked length.
double N_MaxChordDeviation(const TN_DPArray& P, const TN_DArray& D, int32_t B, int32_t E);

// Generalisers: Res gets exactly the kept points. Results: the number of
// removed vertices, or -1 when the line (2 points, or a closed triangle) was
// only copied.
int32_t N_ThinLineByDist(const TN_DPArray& Src, TN_DPArray& Res, double T);
int32_t N_ThinLineByDeviation(const TN_DPArray& Src, TN_DPArray& Res, double T);
// Thinning by T0 / 100, then deviation passes from T0 growing by K up to
// TMax; result the number of deviation passes. K <= 1, or T0 <= 0 while
// T0 < TMax, raise an error and write nothing.
int32_t N_GeneralizeLine(const TN_DPArray& Src, TN_DPArray& Res, int32_t Mode, double T0, double TMax, double K);
