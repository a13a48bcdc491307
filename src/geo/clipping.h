// Clipping of polylines and closed rings by a float rectangle: point
// outcodes, border crossings, border positions, and the line and ring
// clippers in single and double precision. The canvas clips every polyline
// and polygon with them; hit tests and the contour layer use the outcodes.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// Outcode bits: 1 X < Left, 2 Y < Top, 4 X > Right, 8 Y > Bottom. The
// rectangle is closed (a point on an edge has outcode 0).
inline int32_t N_IPointOutCode(TPoint P, const TRect& R) {
  return (P.X < R.Left ? 1 : 0) | (P.Y < R.Top ? 2 : 0) | (P.X > R.Right ? 4 : 0) | (P.Y > R.Bottom ? 8 : 0);
}
inline int32_t N_FPointOutCode(TFPoint P, const TFRect& R) {
  return (P.X < R.Left ? 1 : 0) | (P.Y < R.Top ? 2 : 0) | (P.X > R.Right ? 4 : 0) | (P.Y > R.Bottom ? 8 : 0);
}
inline int32_t N_DPointOutCode(TDPoint P, const TFRect& R) {
  return (P.X < R.Left ? 1 : 0) | (P.Y < R.Top ? 2 : 0) | (P.X > R.Right ? 4 : 0) | (P.Y > R.Bottom ? 8 : 0);
}

// Edge flags of a border point (exact equality): 1 Left, 2 Top, 4 Right,
// 8 Bottom; a corner carries two.
int32_t N_FEdgeFlags(TFPoint P, const TFRect& R);
int32_t N_DEdgeFlags(TDPoint P, const TFRect& R);

// Res = where the segment from PIn (outcode 0) to POut (outcode not 0)
// crosses the border; returns the edge flags of Res.
int32_t N_FSegmBorderPoint(TFPoint& Res, const TFRect& R, TFPoint PIn, TFPoint POut);
int32_t N_DSegmBorderPoint(TDPoint& Res, const TFRect& R, TDPoint PIn, TDPoint POut);

// A segment with both ends outside: appends its entry (nearest P1) and exit
// (nearest P2) to Buf at Count and advances Count by 2, or appends nothing
// when the segment misses the rectangle. Result: the entry's edge flags in
// the low nibble, the exit's in the next (0 when it misses). A code of -1
// is computed and stored. Buf must have room for two points at Count.
int32_t N_ClipFSegmByRect(TN_FPArray& Buf, int32_t& Count, const TFRect& R, TFPoint P1, int32_t& Code1,
                          TFPoint P2, int32_t& Code2);
int32_t N_ClipDSegmByRect(TN_DPArray& Buf, int32_t& Count, const TFRect& R, TDPoint P1, int32_t& Code1,
                          TDPoint P2, int32_t& Code2);

// Position of a border point along the unrolled border (Top from Left,
// Right downward, Bottom leftward, Left upward), by the first edge flag
// present in the order Top, Right, Bottom, Left; 0 without a flag.
double N_FBorderPos(int32_t Flags, const TFRect& R, TFPoint P);
double N_DBorderPos(int32_t Flags, const TFRect& R, TDPoint P);

// Clips the polyline of N >= 1 points into pieces inside R; piece i is the
// first Lengths[i] points of Pieces[i]. Both arrays hold at least one element
// on entry and are grown, never shrunk. Result: the number of pieces.
int32_t N_ClipFLineByRect(const TFRect& R, const TFPoint* P, int32_t N, TN_IArray& Lengths, TN_AFPArray& Pieces);
int32_t N_ClipDLineByRect(const TFRect& R, const TDPoint* P, int32_t N, TN_IArray& Lengths, TN_ADPArray& Pieces);

// Clips the closed ring of N >= 4 points (last equal to first) into closed
// rings inside R, joined along the border. Descending 0 suits a ring that
// runs the way border positions grow (Top edge rightward, Right edge down),
// not 0 the other sense; the opposite choice gives the complementary region.
// Result: the number of rings (ring i is the first Lengths[i] of Rings[i]).
int32_t N_ClipFRingByRect(const TFRect& R, int32_t Descending, const TFPoint* P, int32_t N, TN_IArray& Lengths,
                          TN_AFPArray& Rings);
int32_t N_ClipDRingByRect(const TFRect& R, int32_t Descending, const TDPoint* P, int32_t N, TN_IArray& Lengths,
                          TN_ADPArray& Rings);

// An entry of the border table of the ring clippers.
struct TN_LEP {
  double Pos;        // border position
  int32_t PieceInd;  // piece that begins or ends here (not for corners)
  int32_t Flags;     // 0x11 entry, 0x22 exit, 0x100..0x400 the corners from top-left clockwise
};
static_assert(sizeof(TN_LEP) == 16);

// Process-wide work arrays of the clippers, made by N_InitClipBuffers (the
// geometry layer's start-up) and only grown afterwards.
extern TN_IArray N_ClipPieceLengths;
extern TN_AFPArray N_ClipFPieces;
extern TN_ADPArray N_ClipDPieces;
extern TN_FPArray N_ClipFSegmBuf;
extern TN_DPArray N_ClipDSegmBuf;
void N_InitClipBuffers();
