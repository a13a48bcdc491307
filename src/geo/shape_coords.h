// Shape coordinates: the outline of a figure as segments of polyline and
// Bezier points, figure closings, arcs, ellipses and rounded rectangles in
// float pixels, replayed into a device context's path with an offset; and
// the thin path routines (PolyDraw, reading a path back, shifting points).
// The drawing context builds markers, arrows and pie slices with them.
#pragma once
#include <cstdint>

#include "base/array_types.h"
#include "geom/affine.h"
#include "platform/path_recorder.h"

// While 0, AddArc and AddRoundRect add nothing (set to 1 at start-up).
extern uint8_t N_UseGDIArcs;

// One segment. Kinds: 0 unused, 1 polyline, 2 Bezier, 3 caller's types,
// 4 close figure, 5/6/7 ArcTo (device's, clockwise, counter-clockwise
// direction) with (Left, Top), (Right, Bottom), start, end; 8 ellipse with
// its two corners; 9 rounded rectangle with its corners and corner size.
struct TN_BufFCoords {
  TN_FPArray BFCPoints;
  TN_BArray BFCTypes;  // point types, point segments only
  int32_t BFCNumPoints;
  uint8_t BFCType;
};
using TN_BFCArray = p3::HArray<TN_BufFCoords>;

class TN_ShapeCoords {
public:
  TN_BFCArray SCBufs;
  int32_t SCNumBufs = 0;
  TN_IPArray SCIPoints;  // replay work buffers
  TN_BArray SCPTypes;
  int32_t SCNumPoints = 0;
  int32_t SCFirstInd = 0;   // first place reserved by the last addition
  uint8_t SCNewFigure = 0;  // 1: the next point starts a figure

  void Clear();
  // N places of kind K from SCFirstInd on in the returned segment; points of
  // one kind only in a point segment ("Bad ABFCType!").
  int32_t ReservePoints(int32_t N, int32_t K);
  void CloseFigure();
  void AddPoint(TFPoint P);
  void AddSegment(TPoint P1, TPoint P2);
  void AddPolylineIP(const TPoint* P, int32_t N);
  void AddPolylineFP(const TFPoint* P, int32_t N);
  void AddPolylineDP(const TDPoint* P, int32_t N);
  void AddPolylineFPAff4(const TFPoint* P, int32_t N, const TN_AffCoefs4& C);
  void AddPolylineDPAff4(const TDPoint* P, int32_t N, const TN_AffCoefs4& C);
  void AddBezierFP(const TFPoint* P, int32_t N);
  void AddBezierDP(const TDPoint* P, int32_t N);
  void AddBezierFPAff4(const TFPoint* P, int32_t N, const TN_AffCoefs4& C);
  void AddBezierDPAff4(const TDPoint* P, int32_t N, const TN_AffCoefs4& C);
  void AddEllipse(const TFRect& R);
  void AddRoundRect(const TFRect& R, TFPoint Corner);
  // Angles in degrees, counter-clockwise on a Y-down surface (90 up).
  void AddArc(const TFRect& R, float A0, float Sweep);
  // Mode 0 pie, 1 chord, 2 arc.
  void AddArcPieChord(const TFRect& R, int32_t Mode, float A0, float Sweep);
  void AddArcPieChordByPolyline(const TFRect& R, int32_t Mode, float A0, float Sweep, int32_t N);
  // The side band, W thick, of the pie slice (only below the horizontal axis).
  void AddPieSide(const TFRect& R, float A0, float Sweep, float W);
  // Replays the segments, shifted by Offset, as the current path of DC.
  void CreateGDIPath(p3::PathRecorder& DC, TFPoint Offset);

private:
  TN_BufFCoords& Seg(int32_t I) { return SCBufs.data()[I]; }
  template <class Pt, class Conv>
  void AddPoints(const Pt* P, int32_t N, int32_t Kind, Conv Convert);
  void AddBand(const TFRect& R, float A, float S, float W);
};

// The platform's PolyDraw on DC's path.
bool N_PolyDraw(p3::PathRecorder& DC, const TPoint* Points, const uint8_t* Types, int32_t N);
// The points and types of DC's current path into the arrays (grown as
// needed); result their number, or the negative answer of a context
// without a path (arrays unchanged).
int32_t N_GetPathPoints(p3::PathRecorder& DC, TN_IPArray& Points, TN_BArray& Types);
// Dst[i] = Src[i] + D, overflow-checked.
void N_ShiftIPoints(const TPoint* Src, TPoint* Dst, int32_t N, TPoint D);
