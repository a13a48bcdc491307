// Edits, measures and generalisation of point arrays. No state; only the
// arrays given by reference are written.
#include "geo/line_edits.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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


// The deviation of vertex i from the place on the chord B-E (of walked
// length L) proportional to the length walked to it. Every decision of the
// thinning on a vertex ends in this computation.
inline double ChordDev(const TDPoint* p, const double* d, int32_t B, int32_t E, double L, int32_t i) {
  const double t = (d[i] - d[B]) / L;
  const TDPoint Q{p[B].X + t * (p[E].X - p[B].X), p[B].Y + t * (p[E].Y - p[B].Y)};
  return N_DPointsDist(Q, p[i]);
}

// The search of the thinning by deviation: from anchor a, the first end
// e >= a + 2 whose chord leaves some inner vertex farther than T, without
// scanning the run again for every end.
//
// With s_i the length walked from a to vertex i and V = (P[e] - P[a]) / L
// the chord's velocity, the deviation of vertex i is |s_i V - (P[i] - P[a])|;
// as a function of V it moves by at most s_i |V' - V|. The inner vertices
// are kept in blocks (sizes halving from the oldest, as a binary counter):
// a block knows a bound M of its deviations at a reference V0, so at any V
// they stay within M + s_hi |V - V0|. Blocks whose bound does not clear
// T by a margin above the rounding of the deviations are measured again
// exactly at the current V (and take it as their reference); a bound over
// all blocks at one reference answers most ends in constant time. Only
// exact deviations decide that a chord goes beyond T, so the ends found are
// those of the vertex-by-vertex scan.
class ChordRunSearch {
public:
  ChordRunSearch(const TDPoint* P, const double* D, int32_t N, double T) : p_(P), d_(D), n_(N), t_(T) {
    double big = 0;
    for (int32_t i = 0; i < N; ++i) big = std::max({big, std::abs(P[i].X), std::abs(P[i].Y)});
    // NaN or infinity here makes every bound inconclusive: exact scans.
    margin_ = 1e-13 * (big + D[N - 1]);
  }

  // -1 when every chord from a up to the last point keeps within T.
  int32_t FirstBeyond(int32_t a) {
    blocks_.clear();
    global_ = false;
    for (int32_t e = a + 2;; ++e) {
      const double L = d_[e] - d_[a];
      P3_ASSERT(L > 0, "Vertex coordinates are the same!");
      if (Beyond(a, e, L)) return e;
      if (e == n_ - 1) return -1;
    }
  }

private:
  struct Block {
    int32_t lo, hi;
    double vx, vy;  // reference velocity
    double m;       // bound of the block's deviations at the reference
    double s;       // length walked to the block's last vertex
  };

  // Vertex i's deviation for the chord a-e; beyond T or not decided by the
  // exact computation when the quick one is near T (or not finite).
  bool VertexBeyond(int32_t a, int32_t e, double L, int32_t i, double& Dev) const {
    const double t = (d_[i] - d_[a]) / L;
    const double dx = p_[a].X + t * (p_[e].X - p_[a].X) - p_[i].X;
    const double dy = p_[a].Y + t * (p_[e].Y - p_[a].Y) - p_[i].Y;
    Dev = std::sqrt(dx * dx + dy * dy);
    if (Dev <= t_ - margin_) return false;
    if (Dev > t_ + margin_ && (Dev - Dev) == 0) return true;
    Dev = ChordDev(p_, d_, a, e, L, i);
    return Dev > t_;
  }

  // Measures block b exactly at V.
  bool Remeasure(Block& b, int32_t a, int32_t e, double L, double vx, double vy) const {
    double m = 0;
    for (int32_t i = b.lo; i <= b.hi; ++i) {
      double dev;
      if (VertexBeyond(a, e, L, i, dev)) return true;
      m = std::max(m, dev);
    }
    b.m = m;
    b.vx = vx;
    b.vy = vy;
    return false;
  }

  static double Bound(const Block& b, double vx, double vy) {
    return b.m + b.s * (std::abs(vx - b.vx) + std::abs(vy - b.vy));
  }

  bool Beyond(int32_t a, int32_t e, double L) {
    const double vx = (p_[e].X - p_[a].X) / L, vy = (p_[e].Y - p_[a].Y) / L;
    const double limit = t_ - margin_;
    // The older vertices: the global bound, else block by block.
    if (!blocks_.empty()) {
      const bool clear = global_ && gm_ + gs_ * (std::abs(vx - gvx_) + std::abs(vy - gvy_)) <= limit;
      if (!clear) {
        double gm = 0;
        for (Block& b : blocks_) {
          if (!(Bound(b, vx, vy) <= limit) && Remeasure(b, a, e, L, vx, vy)) return true;
          gm = std::max(gm, Bound(b, vx, vy));
        }
        global_ = true;
        gm_ = gm;
        gs_ = blocks_.back().s;
        gvx_ = vx;
        gvy_ = vy;
      }
    }
    // The vertex new to this chord.
    const int32_t i = e - 1;
    double dev;
    if (VertexBeyond(a, e, L, i, dev)) return true;
    const double s = d_[i] - d_[a];
    Block nb{i, i, vx, vy, dev, s};
    if (global_) {
      gm_ = std::max(gm_, Bound(nb, gvx_, gvy_));
      gs_ = s;
    }
    blocks_.push_back(nb);
    while (blocks_.size() >= 2) {
      Block& y = blocks_[blocks_.size() - 1];
      Block& x = blocks_[blocks_.size() - 2];
      if (x.hi - x.lo > y.hi - y.lo) break;
      x = Block{x.lo, y.hi, vx, vy, std::max(Bound(x, vx, vy), Bound(y, vx, vy)), y.s};
      blocks_.pop_back();
    }
    return false;
  }

  const TDPoint* p_;
  const double* d_;
  int32_t n_;
  double t_, margin_;
  std::vector<Block> blocks_;
  bool global_ = false;
  double gm_ = 0, gs_ = 0, gvx_ = 0, gvy_ = 0;
};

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
  for (int32_t i = B + 1; i < E; ++i) Max = std::max(Max, ChordDev(p, d, B, E, L, i));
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
  ChordRunSearch Search(s, D.data(), N, T);
  int32_t M = 0;
  Res.data()[M++] = s[0];
  int32_t a = 0;
  for (;;) {
    const int32_t e = Search.FirstBeyond(a);
    if (e < 0) break;  // every chord up to the last point within T
    a = e - 1;         // the last vertex whose chord kept within T
    Res.data()[M++] = s[a];
    if (a == N - 2) break;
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
