// Whole point-array operations (see point_arrays.h).
#include "geom/point_arrays.h"

#include <cmath>
#include <cstring>

#include "base/byte_blocks.h"

using namespace ngeom;

namespace {
// Converts, maps, snaps, measures and compares points held in arrays or behind plain pointers.
// Array forms size the destination first and fetch data pointers afterwards, since resizing can
// replace the block; the affine forms share one template that differs only in the point conversion
// passed in. The sort comparisons read their key at a byte offset inside each element and compare
// field by field until one differs. Bounds are checked in 64 bits here, so that start plus count
// cannot wrap.
void CheckRun(int64_t first, int64_t n, int64_t length) {
  if (first < 0 || n < 0 || first + n > length) RaiseRange();
}
}  // namespace

void N_FPArrayToDPArray(const TN_FPArray& Src, TN_DPArray& Dst) {
  Dst.SetLength(Src.Length());
  N_FPointsToDPoints(Src.data(), Dst.data(), Src.Length());
}

void N_DPArrayToFPArray(const TN_DPArray& Src, TN_FPArray& Dst) {
  Dst.SetLength(Src.Length());
  const TDPoint* s = Src.data();
  TFPoint* d = Dst.data();
  for (int32_t i = 0, n = Src.Length(); i < n; ++i) d[i] = N_DPToFP(s[i]);
}

void N_FPointsToDPoints(const TFPoint* Src, TDPoint* Dst, int32_t N) {
  for (int32_t i = 0; i < N; ++i) Dst[i] = N_FPToDP(Src[i]);
}

void N_CopyFPointsToDPArray(const TN_FPArray& Src, int32_t SI, TN_DPArray& Dst, int32_t DI, int32_t N) {
  CheckRun(SI, N, Src.Length());
  // The run check above covers only Src, so the destination start needs its own test.
  if (DI < 0) RaiseRange();
  if (N == 0) return;
  int32_t last = Sub(Add(DI, N), 1);
  // Dst only ever grows here; a longer array keeps its length and the points outside the run.
  if (Dst.High() < last) Dst.SetLength(N_NewCapacity(last, 0));
  N_FPointsToDPoints(Src.data() + SI, Dst.data() + DI, N);
}

void N_CopyDPointsToFPArray(const TDPoint* Src, int32_t SI, TN_FPArray& Dst, int32_t DI, int32_t N) {
  // A plain pointer carries no length, so the caller must guarantee that Src holds SI + N points.
  if (SI < 0 || N < 0 || DI < 0) RaiseRange();
  if (N == 0) return;
  int32_t last = Sub(Add(DI, N), 1);
  if (Dst.High() < last) Dst.SetLength(N_NewCapacity(last, 0));
  TFPoint* d = Dst.data() + DI;
  for (int32_t i = 0; i < N; ++i) d[i] = N_DPToFP(Src[SI + i]);
}

namespace {
template <class Conv>
void ConvArray(const TN_DPArray& Src, TN_DPArray& Dst, Conv conv) {
  int32_t n = Src.Length();
  Dst.SetLength(n);  // Dst unique now; a Dst that is Src keeps its block
  const TDPoint* s = Src.data();
  TDPoint* d = Dst.data();
  // Each result depends only on the point at the same index, so converting in place is sound.
  for (int32_t i = 0; i < n; ++i) d[i] = conv(s[i]);
}
}  // namespace

void N_AffConv4DPArray(const TN_AffCoefs4& C, const TN_DPArray& Src, TN_DPArray& Dst) {
  ConvArray(Src, Dst, [&](TDPoint p) { return N_AffConvDPToDP(C, p); });
}
void N_AffConv6DPArray(const TN_AffCoefs6& C, const TN_DPArray& Src, TN_DPArray& Dst) {
  ConvArray(Src, Dst, [&](TDPoint p) { return N_AffConv6DP(C, p); });
}
void N_AffConv8DPArray(const TN_AffCoefs8& C, const TN_DPArray& Src, TN_DPArray& Dst) {
  ConvArray(Src, Dst, [&](TDPoint p) { return N_AffConv8DP(C, p); });
}

namespace {
template <class P>
int32_t ConvToPixels(const TN_AffCoefs4& C, int32_t N, const P* Src, TPoint* Dst) {
  if (N <= 0) return 0;
  const double cx = C.CX, sx = C.SX, cy = C.CY, sy = C.SY;
  TPoint last{Round(cx * Src[0].X + sx), Round(cy * Src[0].Y + sy)};
  Dst[0] = last;
  int32_t n = 1;
  for (int32_t i = 1; i < N; ++i) {
    TPoint p{Round(cx * Src[i].X + sx), Round(cy * Src[i].Y + sy)};
    // Only the last written pixel is compared: X values 5, 5, 6, 5 on one row give 5, 6, 5, so a
    // line that returns keeps its way back.
    if (p.X != last.X || p.Y != last.Y) {
      Dst[n++] = p;
      last = p;
    }
  }
  // All points fell on one pixel; the second point gives the polyline a segment to draw.
  if (n == 1) {
    Dst[1] = {Sub(last.X, 1), last.Y};
    n = 2;
  }
  return n;
}
}  // namespace

int32_t N_AffConvDPointsToIPoints(const TN_AffCoefs4& C, int32_t N, const TDPoint* Src, TPoint* Dst) {
  return ConvToPixels(C, N, Src, Dst);
}
int32_t N_AffConvFPointsToIPoints(const TN_AffCoefs4& C, int32_t N, const TFPoint* Src, TPoint* Dst) {
  return ConvToPixels(C, N, Src, Dst);
}

float N_RoundToStep(float V, float S) {
  if (S == 0) return V;
  // V = 7.3 with S = 0.5 gives 14.6, rounded to 15, hence 7.5. Exact halves go to the even
  // multiple, so 0.25 gives 0.
  return float(double(Round64(double(V) / S)) * S);
}

void N_SnapDPointToGrid(TDPoint O, TDPoint S, TDPoint P, TDPoint& Res) {
  Res = P;
  // With O.X = 1 and S.X = 5, P.X = 9 gives 1.6, rounded to 2, hence 11.
  if (S.X != 0) Res.X = O.X + double(Round64((P.X - O.X) / S.X)) * S.X;
  if (S.Y != 0) Res.Y = O.Y + double(Round64((P.Y - O.Y) / S.Y)) * S.Y;
}

double N_DPointsDist(TDPoint A, TDPoint B) { return std::hypot(B.X - A.X, B.Y - A.Y); }

double N_DistToSegment(TDPoint P, TDPoint A, TDPoint B) {
  double abx = B.X - A.X, aby = B.Y - A.Y;
  double apx = A.X - P.X, apy = A.Y - P.Y;
  double h = apx * abx + apy * aby;
  double g = abx * (B.X - P.X) + aby * (B.Y - P.Y);
  // h and g differ in sign only when P projects strictly between A and B; otherwise the sign of h
  // picks the nearer end. Coinciding ends give h = 0 and return here, before the division by the
  // length. For A (0, 0), B (10, 0) and P (4, 3), h = -40 and g = 60, so the result is 30 / 10 =
  // 3.
  if (h * g >= 0) return h >= 0 ? N_DPointsDist(P, A) : N_DPointsDist(P, B);
  return std::abs(apx * aby - apy * abx) / std::hypot(abx, aby);
}

double N_ArcTan2XY(double X, double Y) { return std::atan2(Y, X); }

namespace {
template <class T>
T Key(const void* e, int32_t off) {
  T v;
  // Copying the bytes lets the key sit at any offset, aligned or not.
  std::memcpy(&v, static_cast<const char*>(e) + off, sizeof v);
  return v;
}
template <class T>
int32_t Cmp(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

template <class Ref>
int32_t CompareSegmRefs(int32_t Param, const void* E1, const void* E2) {
  // Only the references are copied; the points they refer to must stay in place while the sort
  // runs.
  Ref a = Key<Ref>(E1, Param), b = Key<Ref>(E2, Param);
  if (int32_t c = Cmp(a.P1->X, b.P1->X)) return c;
  if (int32_t c = Cmp(a.P1->Y, b.P1->Y)) return c;
  if (int32_t c = Cmp(a.P2->X, b.P2->X)) return c;
  if (int32_t c = Cmp(a.P2->Y, b.P2->Y)) return c;
  // Ind settles equal segments, so their order does not depend on the sorting method.
  return Cmp(a.Ind, b.Ind);
}
}  // namespace

int32_t N_CompareDPoints(int32_t Param, const void* E1, const void* E2) {
  TDPoint a = Key<TDPoint>(E1, Param), b = Key<TDPoint>(E2, Param);
  if (int32_t c = Cmp(a.X, b.X)) return c;
  return Cmp(a.Y, b.Y);
}

int32_t N_Compare3Doubles(int32_t Param, const void* E1, const void* E2) {
  for (int32_t i = 0; i < 3; ++i)
    if (int32_t c = Cmp(Key<double>(E1, Param + 8 * i), Key<double>(E2, Param + 8 * i))) return c;
  return 0;
}

int32_t N_CompareFSegmRefs(int32_t Param, const void* E1, const void* E2) {
  return CompareSegmRefs<TN_FSegmRef>(Param, E1, E2);
}
int32_t N_CompareDSegmRefs(int32_t Param, const void* E1, const void* E2) {
  return CompareSegmRefs<TN_DSegmRef>(Param, E1, E2);
}
