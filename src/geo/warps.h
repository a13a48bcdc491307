// Non-linear coordinate warps, each with its TN_DPConvFunc method: the
// three-rectangle rubber sheet (TN_RectsConvObj), the node-matrix warp
// interpolated bilinearly (TN_MatrConvObj), the piecewise one-dimensional
// warp read from a flat array of doubles (TN_XYPWIConvObj), and the spline
// line object that smooths polylines. Used by the map layers, the convertor
// window and the isolines.
#pragma once
#include <cstdint>
#include <vector>

#include "base/array_types.h"
#include "geo/grid_tables.h"
#include "geom/affine.h"

// Y on the line AB at X, and X at Y.
inline double N_LineYAtX(TFPoint A, TFPoint B, double X) {
  return A.Y + (X - A.X) * (double(B.Y) - A.Y) / (double(B.X) - A.X);
}
inline double N_LineXAtY(TFPoint A, TFPoint B, double Y) {
  return A.X + (Y - A.Y) * (double(B.X) - A.X) / (double(B.Y) - A.Y);
}

// Rubber sheet: inside the envelope E the source rectangle S goes onto the
// destination D, the band between them by four trapezoids; E's border and
// everything outside stay fixed.
class TN_RectsConvObj {
public:
  TFRect EnvRect, SrcRect, DstRect;
  void Init(const TFRect& AEnvRect, const TFRect& ASrcRect, const TFRect& ADstRect);
  void ConvPoint(const TDPoint& Inp, int32_t Mode, TDPoint& Out);
  TN_DPConvFunc ConvFunc() { return TN_DPConvFunc::Of<TN_RectsConvObj, &TN_RectsConvObj::ConvPoint>(this); }
};

// Node-matrix warp: MNX by MNY TFPoint nodes row after row (node (i, j) at
// i * MNX + j) over the envelope; the nodes belong to the caller.
class TN_MatrConvObj {
public:
  int32_t MNX = 0;
  int32_t MNY = 0;
  TFRect MEnvRect{N_NotAFloat, 0, 0, 0};
  TFPoint* MPNodes = nullptr;

  // Stores the fields; the Check code, with node checking when ANodes is set.
  int32_t Init(int32_t ANX, int32_t ANY, const TFRect& AEnvRect, TFPoint* ANodes);
  // 1 envelope not set, 2 envelope not of positive size, 3 fewer than 2
  // columns or rows, (only with ACheckNodes) 4 no nodes, 5 a node not
  // strictly left of its right or above its lower neighbour; else 0.
  int32_t Check(bool ACheckNodes) const;
  void SetRegularNodes();
  // Every node through AFunc (mode 0), stored back as singles.
  void ConvNodes(const TN_DPConvFunc& AFunc);
  // Outside the node grid (the Right and Bottom edges included) the point
  // is unchanged.
  void ConvPoint(const TDPoint& Inp, int32_t Mode, TDPoint& Out);
  TN_DPConvFunc ConvFunc() { return TN_DPConvFunc::Of<TN_MatrConvObj, &TN_MatrConvObj::ConvPoint>(this); }
};

struct TN_ArgSegmData {
  int32_t SAFuncInd = 0;   // value function at the segment start
  int32_t SBFuncInd = 0;   // value function at the segment end
  TN_DPArray SWeights;     // weight table: header, parameter row, points, trailer, end marker
};
using TN_ArgSegmentsData = std::vector<TN_ArgSegmData>;

// Piecewise warp of one coordinate (the value) along the other (the
// argument). XYFuncs point into the parameter array, which must outlive the
// object (open function tables get their counts written into it).
class TN_XYPWIConvObj {
public:
  int32_t XYArgMode = 0;   // 0: X is the argument, Y the value; else the other way round
  int32_t XYAffMode = 0;   // 1: through a normalised frame
  TN_AffCoefs6 XYAffCoefs, XYInvAffCoefs;
  TN_ArgSegmentsData XYSegms;
  TN_DArray XYBounds;      // XYNumSegms + 1 ascending bounds
  int32_t XYNumSegms = 0;
  int32_t XYNumFuncs = 0;
  std::vector<double*> XYFuncs;

  // Builds the object from the ACount doubles at AParams, reading none past
  // them. 0 built; 1 thousands digit of the code not 6; 2 no start function
  // after B0; 3 the array ends before the segment list or the function list
  // is complete (also a list without a segment); 4 a weight outside 0..1;
  // 5 a function number outside 0..XYNumFuncs - 1; 10 + k function table k
  // unreadable.
  int32_t Init(double* AParams, int32_t ACount);
  // Defined only after Init returned 0.
  void ConvPoint(const TDPoint& Inp, int32_t Mode, TDPoint& Out);
  TN_DPConvFunc ConvFunc() { return TN_DPConvFunc::Of<TN_XYPWIConvObj, &TN_XYPWIConvObj::ConvPoint>(this); }
};

class TN_SplineLineObj {
public:
  const TN_SplineLineParams* PSplineParams = nullptr;
  void ConvLine(const TN_DPArray& Inp, TN_DPArray& Out) const { N_CalcSplineLine(*PSplineParams, Inp, Out); }
};
