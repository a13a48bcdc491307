// Points and rectangles: make, convert, compare, measure, shift, place, zoom
// and round the six value records (TPoint, TRect, TFPoint, TDPoint, TFRect,
// TDRect). Used by every geometry, drawing and editing routine.
// A TRect is inclusive (width Right - Left + 1); TFRect and TDRect are
// continuous (width Right - Left). Integer results are overflow-checked and
// rounding is to nearest with halves to even (see checked_math.h).
#pragma once
#include <array>
#include <cstdint>

#include "base/not_set.h"
#include "base/array_types.h"
#include "geom/checked_math.h"

// Three points of a parallelogram: (Left, Top), (Right, Top), (Left, Bottom).
using TN_3DPArray = std::array<TDPoint, 3>;

// ---- make and convert ----
inline TFPoint N_MakeFPoint(float X, float Y) { return {X, Y}; }
inline TDPoint N_MakeDPoint(double X, double Y) { return {X, Y}; }
inline TFRect N_MakeFRect(float L, float T, float R, float B) { return {L, T, R, B}; }
inline TDRect N_MakeDRect(double L, double T, double R, double B) { return {L, T, R, B}; }
inline TRect N_MakeIRectRound(double L, double T, double R, double B) {
  return {ngeom::Round(L), ngeom::Round(T), ngeom::Round(R), ngeom::Round(B)};
}
// (0, 0, Size.X - 1, Size.Y - 1); a zero size gives an empty rectangle.
TRect N_MakeIRectBySize(TPoint Size);

inline TFPoint N_IPToFP(TPoint P) { return {float(P.X), float(P.Y)}; }
inline TDPoint N_IPToDP(TPoint P) { return {double(P.X), double(P.Y)}; }
inline TDPoint N_FPToDP(TFPoint P) { return {P.X, P.Y}; }
inline TFPoint N_DPToFP(TDPoint P) { return {float(P.X), float(P.Y)}; }
inline TPoint N_FPToIP(TFPoint P) { return {ngeom::Round(P.X), ngeom::Round(P.Y)}; }
inline TPoint N_DPToIP(TDPoint P) { return {ngeom::Round(P.X), ngeom::Round(P.Y)}; }

inline TFRect N_IRectToFRect(const TRect& R) {
  return {float(R.Left), float(R.Top), float(R.Right), float(R.Bottom)};
}
inline TFRect N_DRectToFRect(const TDRect& R) {
  return {float(R.Left), float(R.Top), float(R.Right), float(R.Bottom)};
}
inline TDRect N_FRectToDRect(const TFRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }
inline TRect N_FRectToIRect(const TFRect& R) { return N_MakeIRectRound(R.Left, R.Top, R.Right, R.Bottom); }
inline TRect N_DRectToIRect(const TDRect& R) { return N_MakeIRectRound(R.Left, R.Top, R.Right, R.Bottom); }
inline TFRect N_IPointsToFRect(TPoint P1, TPoint P2) {
  return {float(P1.X), float(P1.Y), float(P2.X), float(P2.Y)};
}
// The pixels' outer edges: (Left, Top, Right + 1, Bottom + 1).
TFRect N_PixRectToFRect(const TRect& R);
// The inverse: (Round(Left), Round(Top), Round(Right - 1), Round(Bottom - 1)).
TRect N_FRectToPixRect(const TFRect& R);

inline TN_3DPArray N_Make3DPoints(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  return {TDPoint{X1, Y1}, TDPoint{X2, Y2}, TDPoint{X3, Y3}};
}
TN_3DPArray N_IRectTo3DPoints(const TRect& R);
TN_3DPArray N_FRectTo3DPoints(const TFRect& R);
TN_3DPArray N_DRectTo3DPoints(const TDRect& R);

// ---- arithmetic and comparison ----
inline TPoint N_AddIPoints(TPoint A, TPoint B) { return {ngeom::Add(A.X, B.X), ngeom::Add(A.Y, B.Y)}; }
inline TPoint N_SubIPoints(TPoint A, TPoint B) { return {ngeom::Sub(A.X, B.X), ngeom::Sub(A.Y, B.Y)}; }
inline TDPoint N_AddDPoints(TDPoint A, TDPoint B) { return {A.X + B.X, A.Y + B.Y}; }
inline TDPoint N_SubDPoints(TDPoint A, TDPoint B) { return {A.X - B.X, A.Y - B.Y}; }
inline bool N_SameIPoints(TPoint A, TPoint B) { return A.X == B.X && A.Y == B.Y; }
inline bool N_SameFPoints(TFPoint A, TFPoint B) { return A.X == B.X && A.Y == B.Y; }
inline bool N_SameDPoints(TDPoint A, TDPoint B) { return A.X == B.X && A.Y == B.Y; }
inline bool N_SameIRects(const TRect& A, const TRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}
inline bool N_SameFRects(const TFRect& A, const TFRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}
// Relation flags of A against B: low nibble the sides on which A reaches at
// least as far as B (0x0F: A contains B), high nibble those on which it
// reaches strictly farther. Left 0x01/0x11, Top 0x02/0x22, Right 0x04/0x44,
// Bottom 0x08/0x88.
int32_t N_CompareIRects(const TRect& A, const TRect& B);
// Degeneracy flags: 1 Left = Right, 2 Left > Right, 0x10 Top = Bottom,
// 0x20 Top > Bottom; 0 for a proper rectangle.
int32_t N_CheckFRect(const TFRect& R);
// Direction of P1 -> P2 in degrees, (-180, 180]; 0 along +X, positive toward
// -Y (counter-clockwise as seen on a Y-down surface).
double N_SegmAngle(TDPoint P1, TDPoint P2);
// N_SegmAngle(P2, P3) - N_SegmAngle(P1, P2), not brought into any range.
double N_TurnAngle(TDPoint P1, TDPoint P2, TDPoint P3);

// ---- measure ----
inline int32_t N_IRectWidth(const TRect& R) { return ngeom::Add(ngeom::Sub(R.Right, R.Left), 1); }
inline int32_t N_IRectHeight(const TRect& R) { return ngeom::Add(ngeom::Sub(R.Bottom, R.Top), 1); }
inline TPoint N_IRectSize(const TRect& R) { return {N_IRectWidth(R), N_IRectHeight(R)}; }
inline TPoint N_RectSizeToPoint(const TRect& R) { return N_IRectSize(R); }
inline double N_FRectWidth(const TFRect& R) { return double(R.Right) - R.Left; }
inline double N_FRectHeight(const TFRect& R) { return double(R.Bottom) - R.Top; }
inline TDPoint N_FRectSize(const TFRect& R) { return {N_FRectWidth(R), N_FRectHeight(R)}; }
inline TDPoint N_DRectSize(const TDRect& R) { return {R.Right - R.Left, R.Bottom - R.Top}; }
// ((Left + Right) div 2, (Top + Bottom) div 2), truncating toward zero.
TPoint N_IRectCenter(const TRect& R);
inline TDPoint N_FRectCenter(const TFRect& R) {
  return {(double(R.Left) + R.Right) / 2, (double(R.Top) + R.Bottom) / 2};
}
// abs(height / width) by the inclusive rule; -1 when Right < Left or Bottom < Top.
double N_IRectAspect(const TRect& R);
// abs((Bottom - Top) / (Right - Left)); -1 unless Right > Left and Bottom > Top.
double N_FRectAspect(const TFRect& R);
double N_DRectAspect(const TDRect& R);
float N_FRectMaxAbs(const TFRect& R);
// P relative to R by plain differences: ((P.X - Left) / (Right - Left), ...);
// a zero width or height raises the division error.
TDPoint N_IRectAbsToRel(const TRect& R, TDPoint P);
TDPoint N_IRectRelToAbs(const TRect& R, TDPoint P);

// ---- shift, resize and place ----
TRect N_ShiftIRect(const TRect& R, int32_t DX, int32_t DY);
inline TRect N_ShiftIRectByPoint(const TRect& R, TPoint D) { return N_ShiftIRect(R, D.X, D.Y); }
TFRect N_ShiftFRect(const TFRect& R, double DX, double DY);
// (Left - DX, Top - DY, Right + DX, Bottom + DY)
TRect N_EnlargeIRect(const TRect& R, int32_t DX, int32_t DY);
// Negative edges count back from the far side: W is added to a negative Left
// or Right, H to a negative Top or Bottom.
TRect N_ResolveNegIRect(const TRect& R, int32_t W, int32_t H);
// A moved into B (left, top, right, bottom in that order), then clipped to B.
TRect N_ShiftIRectInside(const TRect& A, const TRect& B);
TFRect N_ShiftFRectInside(const TFRect& A, const TFRect& B);
// A moved so that it covers B; when A is smaller, it is aligned with B's
// Left and Top. No clipping.
TRect N_ShiftIRectToInclude(const TRect& A, const TRect& B);
// Left = Round(P.X - S.X * R.X), Right = Left + S.X - 1, likewise vertically.
TRect N_PlaceIRectAtPoint(TPoint P, TPoint S, TDPoint R);
TRect N_PlaceIRectAtDPoint(TDPoint P, TPoint S, TDPoint R);
// Left = P.X - S.X * R.X, Right = Left + S.X (from the stored single Left).
TFRect N_PlaceFRectAtPoint(TDPoint P, TDPoint S, TDPoint R);
TDRect N_PlaceDRectAtPoint(TDPoint P, TDPoint S, TDPoint R);
// Zoom by C keeping the point at relative position R in place.
TRect N_ZoomIRect(const TRect& Rect, TDPoint R, double C);
TFRect N_ZoomFRect(const TFRect& Rect, TDPoint R, double C);
// Zoom by C keeping the absolute point P in place; a rectangle of zero width
// or height raises the division error.
TFRect N_ZoomFRectAtPoint(const TFRect& Rect, TDPoint P, double C);
TDRect N_ZoomDRectAtPoint(const TDRect& Rect, TDPoint P, double C);
// Places a W by H pixel rectangle by mode inside the bounding rectangle A,
// relative to the base rectangle B (low four bits: 0 least-conflict corner,
// 1 aligned by bits 4-7 / 8-11, 3 next to B, 4 centred, 5 B itself). Every
// mode finishes by moving the result inside A. Other modes leave Res as it
// is; mode 1 with an alignment of 3..15 keeps Res's own edges on that axis.
void N_PlaceRectByMode(int32_t Mode, const TRect& A, const TRect& B, int32_t W, int32_t H, TRect& Res);
// The smallest rectangle with edges on the 10^D grid that contains R;
// D outside -37..37 raises the range error.
TFRect N_RoundFRectOutward(const TFRect& R, int32_t D);
