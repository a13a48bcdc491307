// Value matrices: numbers on a regular grid of nodes. TN_FVMatr (singles) is
// resampled, interpolated anywhere and traced into isolines and isobands by
// the isolines component; TN_DVMatr (doubles) only fills itself and serves
// the test-data fill of two-dimensional record arrays. Positions are grid
// coordinates: X the column 0 .. NX - 1, Y the row 0 .. NY - 1, node (i, j)
// at index j * NX + i. The tracing itself is in geo/isolines.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/array_types.h"
#include "platform/managed.h"

class TN_ULines;
class TN_UContours;

// One crossing of a level with a border edge, in border-walk order.
struct TN_VMSideCross {
  int32_t VMSNode = 0;      // node index of the crossed border edge
  int32_t VMSSide = 0;      // border side 0 .. 3
  uint8_t VMSRising = 0;    // 1: the value rises past the level along the walk
  uint8_t VMSIsLevel1 = 0;  // 1: the crossing belongs to the first level
};
using TN_VMSidesList = std::vector<TN_VMSideCross>;

// Traced lines as one run of points cut into parts; part k holds the points
// from PartEnds[k - 1] (0 for the first) up to PartEnds[k].
struct TN_VMLines {
  std::vector<TDPoint> Points;
  std::vector<int32_t> PartEnds;
  int32_t NumParts() const { return int32_t(PartEnds.size()); }
  std::span<const TDPoint> Part(int32_t k) const {
    const int32_t b = k == 0 ? 0 : PartEnds[size_t(k) - 1];
    return {Points.data() + b, size_t(PartEnds[size_t(k)] - b)};
  }
  void EndPart() { PartEnds.push_back(int32_t(Points.size())); }
  void Clear() { Points.clear(); PartEnds.clear(); }
};

// The far-away segment that stands for a level without isoline.
inline constexpr TDPoint N_VMNoLineBeg{0, 100000};
inline constexpr TDPoint N_VMNoLineEnd{0, 110000};

class TN_FVMatr {
public:
  TN_FVMatr() = default;
  TN_FVMatr(const double* Values, int32_t NX, int32_t NY) { SetFromDoubles(Values, NX, NY); }

  int32_t VMNX = 0;
  int32_t VMNY = 0;
  int32_t VMNumNodes = 0;
  TN_FArray VMElems;
  double VMLevel = 0;   // the level being traced
  uint8_t VMRising = 0; // result flag of the last crossing test
  int32_t VMSide = 0;   // border side kind the crossing tests use

  // Unchanged size: nothing. NX < 2 or NY < 2: assertion "Bad dim!".
  // Otherwise the new size with NX * NY zeroes.
  void SetDims(int32_t NX, int32_t NY);
  void SetFromDoubles(const double* Values, int32_t NX, int32_t NY);
  // Grid interpolation (geo/grid_tables.h, modes 0 .. 3) at (X, Y).
  double ValueAt(uint8_t Mode, double X, double Y) const;
  // Every node of this matrix (sized by the caller) from Src at the same
  // relative position.
  void Resample(const TN_FVMatr& Src, uint8_t Mode);
  // The level raised until no node value equals it.
  double AdjustLevel(double Level) const;
  // Crossing tests of VMLevel on the edge of node p (to p + 1, to p + NX);
  // they set VMRising as seen along border side VMSide.
  bool CrossesHorEdge(int32_t p);
  bool CrossesVertEdge(int32_t p);
  // The point where level L crosses the horizontal / vertical edge of p.
  TDPoint HorCrossPoint(int32_t p, double L) const;
  TDPoint VertCrossPoint(int32_t p, double L) const;
  // The crossings of levels A and B (B only when it differs) with the
  // border edges, walking counter-clockwise from node 0.
  void CollectBorderCrossings(TN_VMSidesList& List, double A, double B);

  // All isolines of the already adjusted level L (no placeholder); Out is
  // cleared first. Sets VMLevel. In a saddle cell a line turns to the first
  // candidate edge; with SaddleByMean (the bands) it cuts off the corners
  // on the other side of L than the cell's mean value, the same whichever
  // edge it came in by, so that the isolines of two levels never cross.
  void TraceLevel(double L, TN_VMLines& Out, bool SaddleByMean = false);
  // The parts of the item AddIsolines adds: the level adjusted and traced,
  // the placeholder segment when nothing was traced. Result: the level used.
  double CollectIsolines(float Level, TN_VMLines& Out);
  // The closed rings bounding the band between two levels (swapped when P1 >
  // P2): both levels' isolines and the border pieces joined end to end.
  // Rings close on their first point; a piece end met by no other piece
  // raises the assertion "Not closed ring".
  void CollectIsobands(float P1, float P2, TN_VMLines& Rings);

  // One new item of Lines (double coordinates) holding the parts
  // CollectIsolines gives; its index.
  int32_t AddIsolines(TN_ULines& Lines, float Level);
  // The lines of the band between two levels as new one-part items of
  // Lines: level 1's isolines (or its placeholder), level 2's, then the
  // border stretches (or the frame when the whole border lies in the band).
  // All but the placeholders get the band code in dimension 1: one more
  // than the largest dimension-1 code on Lines, 2 when there is none. Result:
  // the band code. Joined on that code with outside code 0, the lines bound
  // the band's contour.
  int32_t AddIsobandLines(TN_ULines& Lines, float P1, float P2);
  // The band as AddIsobandLines puts it into Lines, and as one new contour
  // of Conts (coded with the band code): the contour builder assembles the
  // band's coded lines on dimension 1 with outside code 0, rings nested in
  // depth-first order. Lines (double only: "Not Double Coords!") becomes
  // Conts' lines layer, the envelopes are recomputed and the comment says
  // where the contours come from. Result: the new contour, -1 for a band
  // without area.
  int32_t AddIsobands(TN_ULines& Lines, TN_UContours& Conts, float P1, float P2);

  // One text per node into the strings at Buf, Stride bytes apart: mode 0
  // Fmt of column and row, mode 1 Fmt of the value, other modes nothing.
  void NodesToStrings(int32_t Mode, std::string_view Fmt, int32_t Stride, p3::HString* Buf) const;

private:
  // The crossing test of VMLevel on an edge from value a to value b; the
  // border side WalkSide walks such edges in their own direction.
  bool CrossTest(double a, double b, int32_t WalkSide);
  std::vector<uint8_t> HMarks_, VMarks_;  // visited edges, kept between traces
  bool SaddleByMean_ = false;             // the saddle rule of the running trace
  std::vector<int32_t> Starts_;           // interior start edges: node * 2 + (1 vertical)
  int32_t TraceOne(int32_t Start, bool StartHor, int32_t Dir, TN_VMLines& Out);
  // The band's pieces: level 1's NumParts1 isoline parts, level 2's
  // NumParts2, then the border stretches or the frame.
  void BandPieces(float P1, float P2, TN_VMLines& Pieces, int32_t& NumParts1, int32_t& NumParts2);
  // The border stretch from crossing IA to crossing IB of List, corners
  // included, as one part of Out.
  void AddBorderPiece(const TN_VMSidesList& List, size_t IA, size_t IB, double L1, double L2, TN_VMLines& Out) const;
};

class TN_DVMatr {
public:
  TN_DVMatr() = default;
  TN_DVMatr(int32_t NX, int32_t NY) { SetDims(NX, NY); }

  int32_t VMNX = 0;
  int32_t VMNY = 0;
  int32_t VMNumNodes = 0;
  TN_DArray VMElems;

  void SetDims(int32_t NX, int32_t NY);
  void Clear();
  void SetFromInts(const int32_t* Values, int32_t NX, int32_t NY);
  void SetFromFloats(const float* Values, int32_t NX, int32_t NY);
  void SetFromDoubles(const double* Values, int32_t NX, int32_t NY);
  // v(i, j) = A + B * i + C * j.
  void FillLinear(double A, double B, double C);
  // The plane through A at (0, 0), B at (NX - 1, 0) and C at (0, NY - 1).
  void FillPlane(double A, double B, double C);
  // v(i, j) += C + B * (i - cx)^2 + A * (j - cy)^2.
  void AddParaboloid(TDPoint Centre, double C, double B, double A);
  // v(i, j) += Q + (P - Q) * exp(-r), r the distance to Centre in radii.
  void AddExpPeak(TDPoint Centre, double P, double Q, double RX, double RY);
};
