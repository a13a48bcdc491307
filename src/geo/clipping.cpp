// Rectangle clipping of polylines and rings, one template per algorithm for
// float and double points. The ring clipper walks the ring into pieces,
// records where each piece meets the border, sorts those records along the
// border and joins the pieces by walking the border between them.
#include "geo/clipping.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "base/byte_blocks.h"
#include "geo/rings.h"
#include "platform/exceptions.h"

TN_IArray N_ClipPieceLengths;
TN_AFPArray N_ClipFPieces;
TN_ADPArray N_ClipDPieces;
TN_FPArray N_ClipFSegmBuf;
TN_DPArray N_ClipDSegmBuf;

void N_InitClipBuffers() {
  N_ClipPieceLengths.SetLength(3);
  N_ClipFPieces.SetLength(3);
  N_ClipDPieces.SetLength(3);
  N_ClipFSegmBuf.SetLength(2);
  N_ClipDSegmBuf.SetLength(2);
}

namespace {

template <class Pt>
int32_t OutCode(Pt P, const TFRect& R) {
  return (P.X < R.Left ? 1 : 0) | (P.Y < R.Top ? 2 : 0) | (P.X > R.Right ? 4 : 0) | (P.Y > R.Bottom ? 8 : 0);
}

template <class Pt>
int32_t EdgeFlags(Pt P, const TFRect& R) {
  return (P.X == R.Left ? 1 : 0) | (P.Y == R.Top ? 2 : 0) | (P.X == R.Right ? 4 : 0) | (P.Y == R.Bottom ? 8 : 0);
}

// A point with a NaN or infinite coordinate is no point: the clippers leave
// it out (its neighbours are joined, a ring is closed again over its finite
// points). X - X is 0 exactly when X is finite.
template <class Pt>
inline bool IsFinitePt(const Pt& P) {
  return (P.X - P.X) == 0 && (P.Y - P.Y) == 0;
}

template <class Pt>
bool AllFinite(const Pt* P, int32_t N) {
  bool ok = true;
  for (int32_t i = 0; i < N; ++i) ok &= IsFinitePt(P[i]);
  return ok;
}

// The finite points of P[0..N-1] into a process-wide buffer (grown, never
// shrunk); a ring gets its first finite point again at its end when the
// finite points do not close.
template <class Pt>
const Pt* FinitePoints(const Pt* P, int32_t& N, bool Ring) {
  static std::vector<Pt> Buf;
  Buf.clear();
  for (int32_t i = 0; i < N; ++i)
    if (IsFinitePt(P[i])) Buf.push_back(P[i]);
  if (Ring && !Buf.empty() && !(Buf.back() == Buf.front())) Buf.push_back(Buf.front());
  N = int32_t(Buf.size());
  return Buf.data();
}

template <class Pt>
Pt MakePt(double X, double Y) {
  using Real = decltype(Pt::X);
  return Pt{Real(X), Real(Y)};
}

// The crossing from an inside point toward an outside one. Differences and
// quotients in extended precision; slope and coordinate rounded to double.
template <class Pt>
int32_t BorderPoint(Pt& Res, const TFRect& R, Pt PIn, Pt POut) {
  using LD = long double;
  if (PIn.X != POut.X) {
    const double K = double((LD(POut.Y) - LD(PIn.Y)) / (LD(POut.X) - LD(PIn.X)));
    const double Edge = PIn.X < POut.X ? R.Right : R.Left;
    const double Y = double((LD(Edge) - LD(PIn.X)) * LD(K) + LD(PIn.Y));
    if (Y > R.Bottom)
      Res = MakePt<Pt>(double(LD(PIn.X) + (LD(R.Bottom) - LD(PIn.Y)) / LD(K)), R.Bottom);
    else if (Y < R.Top)
      Res = MakePt<Pt>(double(LD(PIn.X) + (LD(R.Top) - LD(PIn.Y)) / LD(K)), R.Top);
    else
      Res = MakePt<Pt>(Edge, Y);
  } else {
    Res = MakePt<Pt>(PIn.X, POut.Y < R.Top ? R.Top : R.Bottom);
  }
  return EdgeFlags(Res, R);
}

inline double Dist2(double AX, double AY, double BX, double BY) {
  return (AX - BX) * (AX - BX) + (AY - BY) * (AY - BY);
}

// Both ends outside: Out[0] the entry (the crossing nearest P1), Out[1] the
// exit (nearest P2). A line through a corner finds that corner on two
// edges; the candidates are reduced to the two nearest the ends, so the two
// output places always suffice. Result nibbles: entry flags | exit flags << 4.
template <class Pt>
int32_t SegmCrossings(Pt* Out, const TFRect& R, Pt P1, int32_t& C1, Pt P2, int32_t& C2) {
  if (C1 == -1) C1 = OutCode(P1, R);
  if (C2 == -1) C2 = OutCode(P2, R);
  if (C1 & C2) return 0;
  Pt Cand[4];
  int32_t NC = 0;
  if (P1.Y == P2.Y) {
    Cand[NC++] = MakePt<Pt>(R.Left, P1.Y);
    Cand[NC++] = MakePt<Pt>(R.Right, P1.Y);
  } else if (P1.X == P2.X) {
    Cand[NC++] = MakePt<Pt>(P1.X, R.Top);
    Cand[NC++] = MakePt<Pt>(P1.X, R.Bottom);
  } else {
    const double D = (double(P2.X) - P1.X) / (double(P2.Y) - P1.Y);
    double V = (R.Left - double(P1.X)) / D + P1.Y;
    if (V >= R.Top && V <= R.Bottom) Cand[NC++] = MakePt<Pt>(R.Left, V);
    V = (R.Top - double(P1.Y)) * D + P1.X;
    if (V >= R.Left && V <= R.Right) Cand[NC++] = MakePt<Pt>(V, R.Top);
    V = (R.Right - double(P1.X)) / D + P1.Y;
    if (V >= R.Top && V <= R.Bottom) Cand[NC++] = MakePt<Pt>(R.Right, V);
    V = (R.Bottom - double(P1.Y)) * D + P1.X;
    if (V >= R.Left && V <= R.Right) Cand[NC++] = MakePt<Pt>(V, R.Bottom);
  }
  if (NC == 0) return 0;
  int32_t In = 0, Ex = NC - 1;
  for (int32_t i = 1; i < NC; ++i) {
    if (Dist2(Cand[i].X, Cand[i].Y, P1.X, P1.Y) < Dist2(Cand[In].X, Cand[In].Y, P1.X, P1.Y)) In = i;
  }
  for (int32_t i = NC - 2; i >= 0; --i) {
    if (Dist2(Cand[i].X, Cand[i].Y, P2.X, P2.Y) < Dist2(Cand[Ex].X, Cand[Ex].Y, P2.X, P2.Y)) Ex = i;
  }
  Out[0] = Cand[In];
  Out[1] = Cand[Ex];
  return EdgeFlags(Out[0], R) | (EdgeFlags(Out[1], R) << 4);
}

template <class Pt>
double BorderPos(int32_t Flags, const TFRect& R, Pt P) {
  const double W = double(R.Right) - R.Left, H = double(R.Bottom) - R.Top;
  if (Flags & 2) return double(P.X) - R.Left;
  if (Flags & 4) return W + (double(P.Y) - R.Top);
  if (Flags & 8) return W + H + (double(R.Right) - P.X);
  if (Flags & 1) return 2 * W + H + (double(R.Bottom) - P.Y);
  return 0;
}

// A border record of the ring clippers; Seq keeps equal positions in the
// order the walk met them.
struct BorderRec {
  double Pos;
  int32_t PieceInd;
  int32_t Flags;
  int32_t Seq;
};
constexpr int32_t kEntry = 0x11, kExit = 0x22;
inline bool IsCorner(int32_t Flags) { return (Flags & 0xF00) != 0; }

// The ring clippers' tables, kept between calls (grown, never shrunk).
struct RingWork {
  std::vector<BorderRec> Table;
  std::vector<int32_t> ExitAt;
  std::vector<int32_t> EntryAt;
};
RingWork& Work() {
  static RingWork w;
  return w;
}

template <class Pt, class AArr>
void EnsurePiece(AArr& Pieces, int32_t I, int32_t N) {
  auto& A = Pieces.data()[I];
  if (A.Length() < N) {
    A.SetLength(0);
    A.SetLength(N_NewCapacity(N, 0));
  }
}

// The walk shared by the line and ring clippers; with Table it also records
// where pieces enter and leave the rectangle.
template <class Pt, class AArr>
int32_t ClipWalk(const TFRect& R, const Pt* P, int32_t N, TN_IArray& Lengths, AArr& Pieces,
                 std::vector<BorderRec>* Table) {
  P3_ASSERT(N >= 1 && Lengths.Length() >= 1, "Bad clip arguments");
  if (Lengths.Length() > Pieces.Length()) Pieces.SetLength(Lengths.Length());
  int32_t I = 0, J = 0;
  EnsurePiece<Pt>(Pieces, 0, N);
  Pt* Cur = Pieces.data()[0].data();
  auto Record = [&](double Pos, int32_t Flags) {
    if (Table) Table->push_back({Pos, I, Flags, int32_t(Table->size())});
  };
  auto NewPiece = [&] {
    ++I;
    if (I > Lengths.High()) {
      const int32_t n = N_NewCapacity(I, 0);
      Lengths.SetLength(n);
      Pieces.SetLength(n);
    }
    EnsurePiece<Pt>(Pieces, I, N);
    Cur = Pieces.data()[I].data();
    J = 0;
  };
  int32_t Cq = OutCode(P[0], R);
  Pt Q = P[0];
  int32_t k = 1;
  if (Cq == 0) {
    Cur[J++] = P[0];
  }
  for (; k < N; ++k) {
    const Pt B = P[k];
    int32_t C = OutCode(B, R);
    if (C == 0) {
      if (Cq != 0) {
        Pt X;
        const int32_t F = BorderPoint(X, R, B, Q);
        Cur[J++] = X;
        if (Table) Record(BorderPos(F, R, X), kEntry);
      }
      Cur[J++] = B;
    } else if (Cq == 0) {
      Pt X;
      const int32_t F = BorderPoint(X, R, Q, B);
      Cur[J++] = X;
      if (Table) Record(BorderPos(F, R, X), kExit);
      Lengths.data()[I] = J;
      NewPiece();
    } else {
      int32_t c1 = Cq, c2 = C;
      Pt Two[2];
      const int32_t Res = SegmCrossings(Two, R, Q, c1, B, c2);
      if (Res != 0) {
        Cur[0] = Two[0];
        Cur[1] = Two[1];
        if (Table) {
          Record(BorderPos(Res & 0xF, R, Two[0]), kEntry);
          Record(BorderPos((Res >> 4) & 0xF, R, Two[1]), kExit);
        }
        Lengths.data()[I] = 2;
        NewPiece();
      }
    }
    Q = B;
    Cq = C;
  }
  Lengths.data()[I] = J;
  return J > 0 ? I + 1 : I;
}

// Twice the signed area of the first N points taken as a closed ring
// (positive when it runs the way border positions grow).
template <class Pt>
double SignedArea2(const Pt* P, int32_t N) {
  double S = 0;
  for (int32_t i = 0; i + 1 < N; ++i) S += double(P[i].X) * P[i + 1].Y - double(P[i + 1].X) * P[i].Y;
  return S;
}

template <class Pt>
bool AllSame(const Pt* P, int32_t N) {
  for (int32_t i = 1; i < N; ++i)
    if (!(P[i] == P[0])) return false;
  return true;
}

template <class Pt, class Arr>
void AppendToRing(Arr& Ring, int32_t& M, const Pt* Src, int32_t n) {
  if (Ring.Length() < M + n) Ring.SetLength(N_NewCapacity(M + n, 0));
  std::copy(Src, Src + n, Ring.data() + M);
  M += n;
}

template <class Pt, class Arr, class AArr>
int32_t ClipRing(const TFRect& R, int32_t Descending, const Pt* P, int32_t N, TN_IArray& Lengths, AArr& Rings,
                 AArr& WorkPieces) {
  if (N >= 1 && !AllFinite(P, N)) {
    P = FinitePoints(P, N, true);
    if (N < 4) return 0;  // no area left
  }
  RingWork& W = Work();
  W.Table.clear();
  TN_IArray& PL = N_ClipPieceLengths;
  if (PL.Length() < 1) PL.SetLength(3);
  if (WorkPieces.Length() < 1) WorkPieces.SetLength(3);
  int32_t NP = ClipWalk<Pt>(R, P, N, PL, WorkPieces, &W.Table);

  // Pieces that meet the border at one point only (the ring touches it from
  // outside) carry no area: dropped with their records. A closed loop that
  // enters and leaves at one border point and runs in the ring's sense is a
  // ring of its own; against the sense it is a hole and is joined as usual.
  W.EntryAt.assign(size_t(NP), -1);
  W.ExitAt.assign(size_t(NP), -2);
  for (const BorderRec& E : W.Table) (E.Flags == kEntry ? W.EntryAt : W.ExitAt)[size_t(E.PieceInd)] = 0;
  const double Sense = Descending == 0 ? 1.0 : -1.0;
  int32_t Live = 0;
  bool Filter = false;
  for (int32_t i = 0; i < NP; ++i) {
    const Pt* A = WorkPieces.data()[i].data();
    const int32_t n = PL.data()[i];
    if (W.EntryAt[size_t(i)] == 0 && W.ExitAt[size_t(i)] == 0 && A[0] == A[n - 1]) {
      if (AllSame(A, n)) {
        W.EntryAt[size_t(i)] = -10;  // dropped
        Filter = true;
        continue;
      }
      if (SignedArea2(A, n) * Sense > 0) {
        W.EntryAt[size_t(i)] = -3;  // a ring of its own
        Filter = true;
      }
    }
    ++Live;
  }
  if (Filter) {
    W.Table.erase(std::remove_if(W.Table.begin(), W.Table.end(),
                                 [&](const BorderRec& E) { return W.EntryAt[size_t(E.PieceInd)] < -1; }),
                  W.Table.end());
  }

  if (!W.Table.empty()) {
    const double Wd = double(R.Right) - R.Left, Ht = double(R.Bottom) - R.Top;
    const int32_t s = int32_t(W.Table.size());
    W.Table.push_back({0, -1, 0x100, s});
    W.Table.push_back({Wd, -1, 0x200, s + 1});
    W.Table.push_back({Wd + Ht, -1, 0x300, s + 2});
    W.Table.push_back({2 * Wd + Ht, -1, 0x400, s + 3});
  }

  if (Rings.Length() < 1) Rings.SetLength(1);
  if (Lengths.Length() < 1) Lengths.SetLength(1);
  if (Live == 0) {
    const TDPoint Centre{(double(R.Left) + R.Right) / 2, (double(R.Top) + R.Bottom) / 2};
    int32_t Loc;
    if constexpr (std::is_same_v<Pt, TFPoint>)
      Loc = N_DPointInFRing(P, N, R, Centre);
    else
      Loc = N_DPointInDRing(P, N, R, Centre);
    if (Loc != 0) return 0;
    Arr& Ring = Rings.data()[0];
    if (Ring.Length() < 5) Ring.SetLength(5);
    Pt* D = Ring.data();
    D[0] = MakePt<Pt>(R.Left, R.Top);
    D[1] = MakePt<Pt>(R.Right, R.Top);
    D[2] = MakePt<Pt>(R.Right, R.Bottom);
    D[3] = MakePt<Pt>(R.Left, R.Bottom);
    D[4] = D[0];
    Lengths.data()[0] = 5;
    return 1;
  }

  // Equal positions: exits, then corners, then entries, whichever way the
  // walk goes. An exit then meets the entry at its own point first, so a
  // spike into the rectangle closes on itself, a spike out of it joins its
  // two sides, and a ring that touches itself on the border is joined
  // lobe by lobe.
  auto Rank = [](int32_t Flags) { return IsCorner(Flags) ? 1 : Flags == kExit ? 0 : 2; };
  if (Descending == 0)
    std::sort(W.Table.begin(), W.Table.end(), [&](const BorderRec& a, const BorderRec& b) {
      if (a.Pos != b.Pos) return a.Pos < b.Pos;
      if (Rank(a.Flags) != Rank(b.Flags)) return Rank(a.Flags) < Rank(b.Flags);
      return a.Seq < b.Seq;
    });
  else
    std::sort(W.Table.begin(), W.Table.end(), [&](const BorderRec& a, const BorderRec& b) {
      if (a.Pos != b.Pos) return a.Pos > b.Pos;
      if (Rank(a.Flags) != Rank(b.Flags)) return Rank(a.Flags) < Rank(b.Flags);
      return a.Seq < b.Seq;
    });
  const int32_t TS = int32_t(W.Table.size());
  for (int32_t i = 0; i < NP; ++i) {
    const int32_t e = W.EntryAt[size_t(i)];
    W.ExitAt[size_t(i)] = e == -10 ? -10 : -2;
  }
  for (int32_t k = 0; k < TS; ++k) {
    const BorderRec& E = W.Table[size_t(k)];
    if (!IsCorner(E.Flags) && ((E.Flags >> 4) & 0xF) == 2) W.ExitAt[size_t(E.PieceInd)] = k;
  }
  if (Rings.Length() < NP) Rings.SetLength(NP);
  if (Lengths.Length() < NP) Lengths.SetLength(NP);

  const Pt Corners[4] = {MakePt<Pt>(R.Left, R.Top), MakePt<Pt>(R.Right, R.Top), MakePt<Pt>(R.Right, R.Bottom),
                         MakePt<Pt>(R.Left, R.Bottom)};
  int32_t RN = 0;
  for (int32_t K = 0; K < NP; ++K) {
    if (W.ExitAt[size_t(K)] == -10) continue;
    Arr& Ring = Rings.data()[RN];
    int32_t M = 0;
    int32_t CurP = K;
    for (;;) {
      AppendToRing<Pt>(Ring, M, WorkPieces.data()[CurP].data(), PL.data()[CurP]);
      int32_t Next = W.ExitAt[size_t(CurP)] + 1;
      if (Next == TS) Next = 0;
      W.ExitAt[size_t(CurP)] = -10;
      if (Next == -9 || Next == -1) break;
      P3_ASSERT(Next >= 0, "error1");
      while (IsCorner(W.Table[size_t(Next)].Flags)) {
        AppendToRing<Pt>(Ring, M, &Corners[(W.Table[size_t(Next)].Flags >> 8) - 1], 1);
        if (++Next == TS) Next = 0;
      }
      CurP = W.Table[size_t(Next)].PieceInd;
      if (CurP == K) {
        AppendToRing<Pt>(Ring, M, WorkPieces.data()[K].data(), 1);
        break;
      }
    }
    Lengths.data()[RN] = M;
    ++RN;
  }
  return RN;
}

}  // namespace

int32_t N_FEdgeFlags(TFPoint P, const TFRect& R) { return EdgeFlags(P, R); }
int32_t N_DEdgeFlags(TDPoint P, const TFRect& R) { return EdgeFlags(P, R); }

int32_t N_FSegmBorderPoint(TFPoint& Res, const TFRect& R, TFPoint PIn, TFPoint POut) {
  return BorderPoint(Res, R, PIn, POut);
}
int32_t N_DSegmBorderPoint(TDPoint& Res, const TFRect& R, TDPoint PIn, TDPoint POut) {
  return BorderPoint(Res, R, PIn, POut);
}

namespace {
// The crossings of a segment appended to Buf at Count (two points, or none).
template <class P, class A>
int32_t ClipSegmInto(A& Buf, int32_t& Count, const TFRect& R, P P1, int32_t& Code1, P P2, int32_t& Code2) {
  P Two[2];
  const int32_t Res = SegmCrossings(Two, R, P1, Code1, P2, Code2);
  if (Res != 0) {
    Buf[Count + 1] = Two[1];
    Buf[Count] = Two[0];
    Count += 2;
  }
  return Res;
}
}  // namespace

int32_t N_ClipFSegmByRect(TN_FPArray& Buf, int32_t& Count, const TFRect& R, TFPoint P1, int32_t& Code1,
                          TFPoint P2, int32_t& Code2) {
  return ClipSegmInto(Buf, Count, R, P1, Code1, P2, Code2);
}
int32_t N_ClipDSegmByRect(TN_DPArray& Buf, int32_t& Count, const TFRect& R, TDPoint P1, int32_t& Code1,
                          TDPoint P2, int32_t& Code2) {
  return ClipSegmInto(Buf, Count, R, P1, Code1, P2, Code2);
}

double N_FBorderPos(int32_t Flags, const TFRect& R, TFPoint P) { return BorderPos(Flags, R, P); }
double N_DBorderPos(int32_t Flags, const TFRect& R, TDPoint P) { return BorderPos(Flags, R, P); }

namespace {
template <class Pt, class AArr>
int32_t ClipLine(const TFRect& R, const Pt* P, int32_t N, TN_IArray& Lengths, AArr& Pieces) {
  if (N >= 1 && !AllFinite(P, N)) {
    P = FinitePoints(P, N, false);
    if (N == 0) return 0;
  }
  return ClipWalk<Pt>(R, P, N, Lengths, Pieces, nullptr);
}
}  // namespace

int32_t N_ClipFLineByRect(const TFRect& R, const TFPoint* P, int32_t N, TN_IArray& Lengths, TN_AFPArray& Pieces) {
  return ClipLine(R, P, N, Lengths, Pieces);
}
int32_t N_ClipDLineByRect(const TFRect& R, const TDPoint* P, int32_t N, TN_IArray& Lengths, TN_ADPArray& Pieces) {
  return ClipLine(R, P, N, Lengths, Pieces);
}

int32_t N_ClipFRingByRect(const TFRect& R, int32_t Descending, const TFPoint* P, int32_t N, TN_IArray& Lengths,
                          TN_AFPArray& Rings) {
  return ClipRing<TFPoint, TN_FPArray>(R, Descending, P, N, Lengths, Rings, N_ClipFPieces);
}
int32_t N_ClipDRingByRect(const TFRect& R, int32_t Descending, const TDPoint* P, int32_t N, TN_IArray& Lengths,
                          TN_ADPArray& Rings) {
  return ClipRing<TDPoint, TN_DPArray>(R, Descending, P, N, Lengths, Rings, N_ClipDPieces);
}
