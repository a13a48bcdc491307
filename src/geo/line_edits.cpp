// Edits, measures and generalisation of point arrays. No state; only the
// arrays given by reference are written.
#include "geo/line_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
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
    // A chord from a whose inner vertices all keep within m keeps every
    // chord to an end between within 2 m: vertex e' of the chord a-e lies
    // m / s_e' from its place, so the velocity of a-e' differs by that much.
    // Ends are taken in doubling steps while the chord keeps within T / 2.
    const double first = d_[a + 2] - d_[a];
    P3_ASSERT(first > 0, "Vertex coordinates are the same!");  // as the first end would
    const double half = (t_ - margin_) / 2 - margin_;
    int32_t e1 = a + 1;  // every end up to e1 keeps within T
    double m1 = 0;       // the largest deviation of chord a-e1
    for (int32_t step = 2;; step *= 2) {
      const int32_t e2 = int32_t(std::min<int64_t>(int64_t(a) + step, n_ - 1));
      const double m = FastMaxDev(a, e2);
      if (!(m <= half)) break;
      e1 = e2;
      m1 = m;
      if (e2 == n_ - 1) return -1;
    }
    // End by end from e1 + 1; the vertices before e1 keep within m1 at
    // the velocity of chord a-e1.
    if (e1 - 1 >= a + 1) {
      const double L = d_[e1] - d_[a];
      blocks_.push_back(
          {a + 1, e1 - 1, (p_[e1].X - p_[a].X) / L, (p_[e1].Y - p_[a].Y) / L, m1 + margin_, d_[e1 - 1] - d_[a]});
    }
    for (int32_t e = std::max(e1 + 1, a + 2);; ++e) {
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

  // The largest deviation of the inner vertices of chord a-e, by the
  // formula with a reciprocal (its rounding is inside the margin); NaN when
  // one is not a number.
  double FastMaxDev(int32_t a, int32_t e) const {
    const double L = d_[e] - d_[a];
    if (!(L > 0)) return std::numeric_limits<double>::quiet_NaN();
    const double r = 1 / L, ax = p_[a].X, ay = p_[a].Y, ex = p_[e].X - ax, ey = p_[e].Y - ay, da = d_[a];
    double m2 = 0;
    bool nan = false;
    for (int32_t i = a + 1; i < e; ++i) {
      const double t = (d_[i] - da) * r;
      const double dx = ax + t * ex - p_[i].X, dy = ay + t * ey - p_[i].Y;
      const double q = dx * dx + dy * dy;
      m2 = q > m2 ? q : m2;
      nan |= q != q;
    }
    return nan ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(m2);
  }

  // Measures block b exactly at V; a block of more than 64 vertices is cut
  // in two, so that the next measures fall on the part that needs them.
  bool Remeasure(size_t bi, int32_t a, int32_t e, double L, double vx, double vy) {
    Block& b = blocks_[bi];
    if (b.hi - b.lo >= 64) {
      const int32_t mid = b.lo + (b.hi - b.lo) / 2;
      Block left{b.lo, mid, vx, vy, 0, d_[mid] - d_[a]};
      Block right{mid + 1, b.hi, vx, vy, 0, b.s};
      if (Measure(left, a, e, L) || Measure(right, a, e, L)) return true;
      blocks_[bi] = right;
      blocks_.insert(blocks_.begin() + std::ptrdiff_t(bi), left);
      return false;
    }
    b.vx = vx;
    b.vy = vy;
    return Measure(b, a, e, L);
  }

  bool Measure(Block& b, int32_t a, int32_t e, double L) const {
    double m = 0;
    for (int32_t i = b.lo; i <= b.hi; ++i) {
      double dev;
      if (VertexBeyond(a, e, L, i, dev)) return true;
      m = std::max(m, dev);
    }
    b.m = m;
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
        for (size_t bi = 0; bi < blocks_.size(); ++bi) {
          if (!(Bound(blocks_[bi], vx, vy) <= limit)) {
            const size_t before = blocks_.size();
            if (Remeasure(bi, a, e, L, vx, vy)) return true;
            if (blocks_.size() > before) {
              gm = std::max(gm, Bound(blocks_[bi], vx, vy));
              ++bi;  // the two halves
            }
          }
          gm = std::max(gm, Bound(blocks_[bi], vx, vy));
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
  const TDPoint* s = Src.data();
  // The cumulative distances as N_CalcDPointsCumDists makes them, in a
  // buffer that is not cleared first.
  std::unique_ptr<double[]> D(new double[size_t(N)]);
  D[0] = 0;
  for (int32_t i = 1; i < N; ++i) D[size_t(i)] = D[size_t(i - 1)] + N_DPointsDist(s[i - 1], s[i]);
  ChordRunSearch Search(s, D.get(), N, T);
  std::vector<int32_t> Kept{0};
  int32_t a = 0;
  for (;;) {
    const int32_t e = Search.FirstBeyond(a);
    if (e < 0) break;  // every chord up to the last point within T
    a = e - 1;         // the last vertex whose chord kept within T
    Kept.push_back(a);
    if (a == N - 2) break;
  }
  Kept.push_back(N - 1);
  const int32_t M = int32_t(Kept.size());
  Res.SetLength(M);
  for (int32_t k = 0; k < M; ++k) Res.data()[k] = s[Kept[size_t(k)]];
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
