// Edits, measures and generalisation of point arrays. No state; only the
// arrays given by reference are written.
#include "geo/line_edits.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/byte_blocks.h"
#include "geom/point_arrays.h"
#include "platform/exceptions.h"

namespace {

template <class Arr>
void AppendPoints(Arr& A, const Arr& B, bool AReverse) {
  const int32_t n = A.Length(), m = B.Length();
  if (m == 0) return;
  const auto First = AReverse ? B.data()[m - 1] : B.data()[0];
  const int32_t Skip = (n > 0 && A.data()[n - 1] == First) ? 1 : 0;
  A.SetLength(int64_t(n) + m - Skip);
  auto* D = A.data() + n;
  if (!AReverse)
    std::copy(B.data() + Skip, B.data() + m, D);
  else
    for (int32_t i = m - 1 - Skip; i >= 0; --i) *D++ = B.data()[i];
}

template <class Arr>
void ReverseArray(Arr& A) {
  if (A.Length() > 0) std::reverse(A.data(), A.data() + A.Length());
}

// The 2-point line and the closed triangle are only copied.
bool OnlyCopied(const TN_DPArray& Src, TN_DPArray& Res) {
  const int32_t N = Src.Length();
  if (N == 2 || (N == 4 && Src.data()[0] == Src.data()[3])) {
    Res.SetLength(N);
    std::copy(Src.data(), Src.data() + N, Res.data());
    return true;
  }
  return false;
}

}  // namespace

void N_AppendDPoints(TN_DPArray& A, const TN_DPArray& B, bool AReverse) { AppendPoints(A, B, AReverse); }
void N_AppendFPoints(TN_FPArray& A, const TN_FPArray& B, bool AReverse) { AppendPoints(A, B, AReverse); }

void N_InsertDPoints(TN_DPArray& A, int32_t AInd, const TN_DPArray& B, int32_t ABegInd, int32_t ANum) {
  const int32_t n = A.Length();
  if (AInd < 0 || AInd > n - 1) AInd = n;
  if (B.Length() > 0) {
    p3::CheckIndex(ABegInd, B.Length());
    if (ANum < 0 || ANum > B.Length() - ABegInd) ANum = B.Length() - ABegInd;
  } else if (ANum < 0) {
    return;
  }
  A.SetLength(p3::CheckedAdd32(n, ANum));
  TDPoint* D = A.data();
  std::copy_backward(D + AInd, D + n, D + n + ANum);
  if (B.Length() > 0) std::copy(B.data() + ABegInd, B.data() + ABegInd + ANum, D + AInd);
}

void N_DeleteDPoints(TN_DPArray& A, int32_t ABegInd, int32_t ANum) {
  const int32_t n = A.Length();
  if (n == 0) return;
  P3_ASSERT(ABegInd >= 0 && ABegInd <= n - 1, "Bad ABegInd!");
  if (ANum <= 0) return;
  if (ANum > n - ABegInd) ANum = n - ABegInd;
  TDPoint* D = A.data();
  std::copy(D + ABegInd + ANum, D + n, D + ABegInd);
  A.SetLength(n - ANum);
}

void N_ReplaceSameDPoints(TDPoint P, TDPoint Q, TDPoint* Points, int32_t N) {
  for (int32_t i = 0; i < N; ++i)
    if (Points[i].X == P.X && Points[i].Y == P.Y) Points[i] = Q;
}

void N_ReverseDArray(TN_DArray& A) { ReverseArray(A); }
void N_ReverseDPArray(TN_DPArray& A) { ReverseArray(A); }

void N_CalcDPointsCumDists(const TDPoint* P, int32_t N, TN_DArray& D) {
  if (N <= 0) return;
  if (D.Length() < N) D.SetLength(N_NewCapacity(D.Length(), N));
  double* d = D.data();
  d[0] = 0;
  for (int32_t i = 1; i < N; ++i) d[i] = d[i - 1] + N_DPointsDist(P[i - 1], P[i]);
}

void N_CalcDPArrayCumDists(const TN_DPArray& P, TN_DArray& D) { N_CalcDPointsCumDists(P.data(), P.Length(), D); }

double N_CalcDPointsSegmLengths(const TDPoint* P, int32_t N, TN_DArray& L) {
  if (N < 2) return 0;
  if (L.Length() < N - 1) L.SetLength(N_NewCapacity(L.Length(), N - 1));
  double* l = L.data();
  double Total = 0;
  for (int32_t i = 0; i + 1 < N; ++i) {
    l[i] = N_DPointsDist(P[i], P[i + 1]);
    Total += l[i];
  }
  return Total;
}

double N_MaxChordDeviation(const TN_DPArray& P, const TN_DArray& D, int32_t B, int32_t E) {
  P3_ASSERT(B >= 0 && B <= E && E <= P.High() && E <= D.High(), "Bad Line Indexes!");
  const double* d = D.data();
  const TDPoint* p = P.data();
  const double L = d[E] - d[B];
  P3_ASSERT(L > 0, "Vertex coordinates are the same!");
  double Max = 0;
  for (int32_t i = B + 1; i < E; ++i) {
    const double t = (d[i] - d[B]) / L;
    const TDPoint Q{p[B].X + t * (p[E].X - p[B].X), p[B].Y + t * (p[E].Y - p[B].Y)};
    Max = std::max(Max, N_DPointsDist(Q, p[i]));
  }
  return Max;
}

int32_t N_ThinLineByDist(const TN_DPArray& Src, TN_DPArray& Res, double T) {
  if (OnlyCopied(Src, Res)) return -1;
  const int32_t N = Src.Length();
  P3_ASSERT(N >= 2, "Bad NumPoints!");
  Res.SetLength(N);
  const TDPoint* s = Src.data();
  TDPoint* r = Res.data();
  int32_t M = 0;
  r[M++] = s[0];
  for (int32_t j = 1; j <= N - 2; ++j)
    if (N_DPointsDist(s[j], r[M - 1]) > T) r[M++] = s[j];
  r[M++] = s[N - 1];
  Res.SetLength(M);
  return N - M;
}

int32_t N_ThinLineByDeviation(const TN_DPArray& Src, TN_DPArray& Res, double T) {
  if (OnlyCopied(Src, Res)) return -1;
  const int32_t N = Src.Length();
  P3_ASSERT(N >= 2, "Bad NumPoints!");
  TN_DArray D;
  N_CalcDPArrayCumDists(Src, D);
  Res.SetLength(N);
  const TDPoint* s = Src.data();
  int32_t M = 0;
  Res.data()[M++] = s[0];
  int32_t a = 0;
  for (bool Done = false; !Done;) {
    int32_t e = a + 2;
    for (;;) {
      if (N_MaxChordDeviation(Src, D, a, e) > T) break;
      if (e == N - 1) {  // every chord up to the last point within T
        Done = true;
        break;
      }
      ++e;
    }
    if (Done) break;
    a = e - 1;  // the last vertex whose chord kept within T
    Res.data()[M++] = s[a];
    Done = a == N - 2;
  }
  Res.data()[M++] = s[N - 1];
  Res.SetLength(M);
  return N - M;
}

int32_t N_GeneralizeLine(const TN_DPArray& Src, TN_DPArray& Res, int32_t Mode, double T0, double TMax, double K) {
  if (!(K > 1) || (!(T0 > 0) && T0 < TMax))
    throw p3::EInvalidOperation("N_GeneralizeLine: the tolerance must grow (K = " + std::to_string(K) +
                                ", T0 = " + std::to_string(T0) + ")");
  TN_DPArray Cur;
  if (N_ThinLineByDist(Src, Cur, T0 * 0.01) == -1) {
    Res = Cur;
    return 0;
  }
  int32_t Passes = 0;
  double T = T0;
  TN_DPArray Next;
  while (T < TMax) {
    const int32_t Removed = N_ThinLineByDeviation(Cur, Next, T);
    ++Passes;
    if (Removed == -1) {
      Res = Next;
      return Passes;
    }
    if (Removed > 0)
      std::swap(Cur, Next);
    else
      T *= K;
  }
  Res = Cur;
  return Passes;
}
