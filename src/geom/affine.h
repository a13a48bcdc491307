// Linear (4 coefficients), affine (6) and projective (8) coordinate maps:
// building them from rectangles, point triples and modes, applying them to
// points, rectangles and arrays, converting and composing them, and the
// conversion object whose method any map layer takes as its point
// conversion. Used by the canvas, the components and the map layers.
#pragma once
#include <cstdint>
#include <span>

#include "geom/points.h"
#include "platform/xform.h"

// X' = CX * X + SX, Y' = CY * Y + SY
struct TN_AffCoefs4 {
  double CX = 0, SX = 0, CY = 0, SY = 0;
  bool operator==(const TN_AffCoefs4&) const = default;
};
// X' = CXX * X + CXY * Y + SX, Y' = CYX * X + CYY * Y + SY. Not set when CXX
// is N_NotADouble.
struct TN_AffCoefs6 {
  double CXX = 0, CXY = 0, SX = 0, CYX = 0, CYY = 0, SY = 0;
  bool operator==(const TN_AffCoefs6&) const = default;
};
// The 3 by 3 matrix ((CXX, CXY, SX), (CYX, CYY, SY), (WX, WY, 1)) on (X, Y, 1):
// D = WX * X + WY * Y + 1, X' = (CXX * X + CXY * Y + SX) / D, likewise Y'.
struct TN_AffCoefs8 {
  double CXX = 0, CXY = 0, SX = 0, WX = 0, CYX = 0, CYY = 0, SY = 0, WY = 0;
  bool operator==(const TN_AffCoefs8&) const = default;
};
static_assert(sizeof(TN_AffCoefs4) == 32 && sizeof(TN_AffCoefs6) == 48 && sizeof(TN_AffCoefs8) == 64);

inline constexpr TN_AffCoefs4 N_DefAffCoefs4{1, 0, 1, 0};
inline constexpr TN_AffCoefs6 N_DefAffCoefs6{1, 0, 0, 0, 1, 0};
inline constexpr TN_AffCoefs8 N_DefAffCoefs8{1, 0, 0, 0, 0, 1, 0, 0};

// The point conversion method shared by every conversion object (affine,
// projection, warp): an object and a function taking it, the input point, a
// mode word passed through from the caller and the output point.
struct TN_DPConvFunc {
  using Fn = void (*)(void* Obj, const TDPoint& Inp, int32_t Mode, TDPoint& Out);
  void* Obj = nullptr;
  Fn Func = nullptr;
  explicit operator bool() const { return Func != nullptr; }
  void operator()(const TDPoint& Inp, int32_t Mode, TDPoint& Out) const { Func(Obj, Inp, Mode, Out); }
  // The method M of the object O as a conversion method.
  template <class T, void (T::*M)(const TDPoint&, int32_t, TDPoint&)>
  static TN_DPConvFunc Of(T* O) {
    return {O, [](void* o, const TDPoint& i, int32_t m, TDPoint& out) { (static_cast<T*>(o)->*M)(i, m, out); }};
  }
};

// ---- coefficients from rectangles and points ----
// Source onto destination by plain edge differences: a source of width 0
// gives all zeros, one of height 0 only CX.
TN_AffCoefs4 N_CalcAffCoefs4(const TFRect& Src, const TFRect& Dst);
TN_AffCoefs4 N_CalcAffCoefs4ByIRects(const TRect& Src, const TRect& Dst);
TN_AffCoefs4 N_CalcAffCoefs4ByDRects(const TDRect& Src, const TDRect& Dst);
// The map carrying three source points onto three destination points.
// Collinear source points raise the assertion "Bad Coefs"; a zero divisor in
// the axis-parallel cases raises the division error.
TN_AffCoefs6 N_CalcAffCoefs6(const TN_3DPArray& Src, const TN_3DPArray& Dst);
// Coefficients by mode (low four bits of Flags): 1 shift (P[0], P[1]),
// 2 scale (P[0], P[1]), 3 rotation by P[0] degrees about (P[1], P[2]),
// 4 rectangle by two corner pairs P[0..7], 5 similarity by two point pairs
// P[0..7], 6 three point pairs P[0..11], 7 the six coefficients P[0..5];
// other modes raise the assertion "Bad AFlags". With flag 0x10 the result
// applies the coefficients in Coefs first and the new ones second; without
// it Coefs is replaced. Too few parameters raise the range error.
void N_CalcAffCoefs6ByFlags(int32_t Flags, TN_AffCoefs6& Coefs, std::span<const double> P);
// World transform and drawing rectangle for a drawing mirrored or turned in
// R: kind 0 identity, 1 mirrored left-right, 2 mirrored top-bottom, 3 turned
// a quarter counter-clockwise, 4 clockwise (as seen). Either output may be nil.
void N_CalcFlipRotXForm(uint8_t Kind, const TRect& R, XFORM* XForm, TRect* DrawRect);
XFORM N_AffCoefs6ToXForm(const TN_AffCoefs6& C);
TN_AffCoefs8 N_AffCoefs4To8(const TN_AffCoefs4& C);
TN_AffCoefs8 N_AffCoefs6To8(const TN_AffCoefs6& C);
// The map that applies B first and A second.
TN_AffCoefs8 N_CombineAffCoefs8(const TN_AffCoefs8& A, const TN_AffCoefs8& B);

// ---- application of 4 coefficients ----
inline TDPoint N_AffConvDPToDP(const TN_AffCoefs4& C, TDPoint P) {
  return {C.CX * P.X + C.SX, C.CY * P.Y + C.SY};
}
inline TDPoint N_AffConvIPToDP(const TN_AffCoefs4& C, TPoint P) { return N_AffConvDPToDP(C, N_IPToDP(P)); }
inline TFPoint N_AffConvIPToFP(const TN_AffCoefs4& C, TPoint P) { return N_DPToFP(N_AffConvIPToDP(C, P)); }
inline TPoint N_AffConvDPToIP(const TN_AffCoefs4& C, TDPoint P) { return N_DPToIP(N_AffConvDPToDP(C, P)); }
inline TPoint N_AffConvFPToIP(const TN_AffCoefs4& C, TFPoint P) { return N_AffConvDPToIP(C, N_FPToDP(P)); }
TFRect N_AffConvIRectToFRect(const TN_AffCoefs4& C, const TRect& R);
TFRect N_AffConvFRectToFRect(const TN_AffCoefs4& C, const TFRect& R);
TRect N_AffConvFRectToIRect(const TN_AffCoefs4& C, const TFRect& R);
// The pixels' outer edges: (Left - 0.5, Top - 0.5) and (Right + 0.5, Bottom + 0.5).
TFRect N_AffConvPixRectToFRect(const TN_AffCoefs4& C, const TRect& R);

// ---- application of 6 and 8 coefficients ----
inline TDPoint N_AffConv6XY(const TN_AffCoefs6& C, double X, double Y) {
  return {C.CXX * X + C.CXY * Y + C.SX, C.CYX * X + C.CYY * Y + C.SY};
}
inline TDPoint N_AffConv6DP(const TN_AffCoefs6& C, TDPoint P) { return N_AffConv6XY(C, P.X, P.Y); }
// The point (V, V) converted; callers take X or Y of it.
inline TDPoint N_AffConv6Value(const TN_AffCoefs6& C, double V) { return N_AffConv6XY(C, V, V); }
// A zero denominator raises the division error.
TDPoint N_AffConv8DP(const TN_AffCoefs8& C, TDPoint P);
// N points from Src to Dst; each point is read whole before it is written,
// so Dst may be Src.
void N_AffConv6DPoints(const TN_AffCoefs6& C, const TDPoint* Src, TDPoint* Dst, int32_t N);
void N_AffConv8DPoints(const TN_AffCoefs8& C, const TDPoint* Src, TDPoint* Dst, int32_t N);
void N_AffConv6XYToFPoints(const TN_AffCoefs6& C, const double* Xs, const double* Ys, TFPoint* Dst, int32_t N);
// N values at byte steps: X from PX, Y from PY to X' at PXOut, Y' at PYOut.
// N of 0 or less does nothing.
void N_AffConv6Strided(const TN_AffCoefs6& C, const void* PX, const void* PY, void* PXOut, void* PYOut,
                       int32_t StepX, int32_t StepY, int32_t StepXOut, int32_t StepYOut, int32_t N);
void N_AffConv8Strided(const TN_AffCoefs8& C, const void* PX, const void* PY, void* PXOut, void* PYOut,
                       int32_t StepX, int32_t StepY, int32_t StepXOut, int32_t StepYOut, int32_t N);
// Both corners converted; the result normalised (Left <= Right, Top <= Bottom).
TDRect N_AffConv6DRect(const TN_AffCoefs6& C, const TDRect& R);
TRect N_AffConv6DRectToIRect(const TN_AffCoefs6& C, const TDRect& R);

// Conversion object: applies the first of its coefficient records that is
// set (4, then 6, then 8); with none set the output is left as it was. The
// records belong to the creator, who keeps them alive for the object's life.
class TN_AffConvObj {
public:
  TN_AffCoefs4* PAffCoefs4 = nullptr;
  TN_AffCoefs6* PAffCoefs6 = nullptr;
  TN_AffCoefs8* PAffCoefs8 = nullptr;
  // The mode word is ignored.
  void ConvPoint(const TDPoint& Inp, int32_t Mode, TDPoint& Out);
  TN_DPConvFunc ConvFunc() { return TN_DPConvFunc::Of<TN_AffConvObj, &TN_AffConvObj::ConvPoint>(this); }
};
