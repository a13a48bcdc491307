// Rectangle clipping of polylines and rings, one template per algorithm for
// float and double points. The ring clipper walks the ring into pieces,
// records where each piece meets the border, sorts those records along the
// border and joins the pieces by walking the border between them.
#include "geo/clipping.h"

#include <algorithm>
#include <cmath>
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

// The line through A and B at X = V (A.X != B.X), and at Y = V (A.Y !=
// B.Y): one quotient of the ends' weighted sum in extended precision,
// rounded to double. It is the same expression whichever end comes first,
// and where the coordinates make its products exact it is the true
// crossing rounded once, so segments of one line (the two sides of a spike,
// an edge walked there and back) cross the border at the very same point
// whatever their ends.
template <class Pt>
double YAtX(Pt A, Pt B, double V) {
  using LD = long double;
  return double((LD(A.Y) * (LD(B.X) - V) + LD(B.Y) * (V - LD(A.X))) / (LD(B.X) - LD(A.X)));
}
template <class Pt>
double XAtY(Pt A, Pt B, double V) {
  using LD = long double;
  return double((LD(A.X) * (LD(B.Y) - V) + LD(B.X) * (V - LD(A.Y))) / (LD(B.Y) - LD(A.Y)));
}

// The crossing from an inside point toward an outside one.
template <class Pt>
int32_t BorderPoint(Pt& Res, const TFRect& R, Pt PIn, Pt POut) {
  if (PIn.X != POut.X) {
    const double Edge = PIn.X < POut.X ? R.Right : R.Left;
    const double Y = YAtX(PIn, POut, Edge);
    if (Y > R.Bottom)
      Res = MakePt<Pt>(XAtY(PIn, POut, R.Bottom), R.Bottom);
    else if (Y < R.Top)
      Res = MakePt<Pt>(XAtY(PIn, POut, R.Top), R.Top);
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
    double V = YAtX(P1, P2, R.Left);
    if (V >= R.Top && V <= R.Bottom) Cand[NC++] = MakePt<Pt>(R.Left, V);
    V = XAtY(P1, P2, R.Top);
    if (V >= R.Left && V <= R.Right) Cand[NC++] = MakePt<Pt>(V, R.Top);
    V = YAtX(P1, P2, R.Right);
    if (V >= R.Top && V <= R.Bottom) Cand[NC++] = MakePt<Pt>(R.Right, V);
    V = XAtY(P1, P2, R.Bottom);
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

// A border record of the ring clippers: Edge is the edge its position was
// taken on, Alpha the angle (0 to pi) of the piece's way into the rectangle
// from the border point, counted from the direction of growing positions
// toward the inside; Seq keeps the order the walk met them.
struct BorderRec {
  double Pos;
  int32_t PieceInd;
  int32_t Flags;
  int32_t Seq;
  int32_t Edge = 0;
  double Alpha = 0;
};

// The edge whose formula gives the border position (the first flag of 2,
// 4, 8, 1 present).
inline int32_t PosEdge(int32_t F) {
  return (F & 2) ? 2 : (F & 4) ? 4 : (F & 8) ? 8 : (F & 1) ? 1 : 0;
}

// The angle of the way (DX, DY) from a point of edge Edge into the
// rectangle: measured from the direction in which positions grow along that
// edge, toward the inside.
// The inward part is made +0 where it is a zero (a way along the border
// behind is pi, never -pi).
inline double WayAngle(int32_t Edge, double DX, double DY) {
  switch (Edge) {
    case 2:
      return std::atan2(DY + 0.0, DX);  // Top: positions grow to +X, inside is +Y
    case 4:
      return std::atan2(-DX + 0.0, DY);  // Right: +Y, inside -X
    case 8:
      return std::atan2(-DY + 0.0, -DX);  // Bottom: -X, inside -Y
    default:
      return std::atan2(DX + 0.0, -DY);  // Left: -Y, inside +X
  }
}
constexpr int32_t kEntry = 0x11, kExit = 0x22;
inline bool IsCorner(int32_t Flags) { return (Flags & 0xF00) != 0; }

// The ring clippers' tables, kept between calls (grown, never shrunk).
struct RingWork {
  std::vector<BorderRec> Table;
  std::vector<int32_t> ExitAt;
  std::vector<int32_t> EntryAt;
  std::vector<BorderRec> Group;
};

// The border point at position Pos (0 <= Pos < the perimeter).
inline TDPoint PointAtPos(const TFRect& R, double Pos) {
  const double W = double(R.Right) - R.Left, H = double(R.Bottom) - R.Top;
  if (Pos < W) return {R.Left + Pos, R.Top};
  if (Pos < W + H) return {R.Right, R.Top + (Pos - W)};
  if (Pos < 2 * W + H) return {R.Right - (Pos - W - H), R.Bottom};
  return {R.Left, R.Bottom - (Pos - 2 * W - H)};
}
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
  auto Record = [&](double Pos, int32_t Flags, int32_t F) {
    if (Table) Table->push_back({Pos, I, Flags, int32_t(Table->size()), PosEdge(F)});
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
        if (Table) Record(BorderPos(F, R, X), kEntry, F);
      }
      Cur[J++] = B;
    } else if (Cq == 0) {
      Pt X;
      const int32_t F = BorderPoint(X, R, Q, B);
      Cur[J++] = X;
      if (Table) Record(BorderPos(F, R, X), kExit, F);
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
          Record(BorderPos(Res & 0xF, R, Two[0]), kEntry, Res & 0xF);
          Record(BorderPos((Res >> 4) & 0xF, R, Two[1]), kExit, (Res >> 4) & 0xF);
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

template <class Pt, class Arr>
void AppendToRing(Arr& Ring, int32_t& M, const Pt* Src, int32_t n) {
  if (Ring.Length() < M + n) Ring.SetLength(N_NewCapacity(M + n, 0));
  std::copy(Src, Src + n, Ring.data() + M);
  M += n;
}

// Along the border, in the walk's direction, exits and entries alternate:
// after an exit the border belongs to the ring's inside up to the next
// entry. The angles order the records at one border point as the pieces'
// ways leave it, but they cannot tell an exit from an entry on one way (a
// spike of no width), nor do they see a way that passes through the point
// without a record (a spike folded back through a pinch on the border).
// So the records at every point that holds several are checked against
// the alternation, counted from a point whose records tell what follows
// them (more exits than entries: the border after it is inside; more
// entries: outside). A point whose order breaks it takes its records in
// that order, each kind in turn. When every point holds as many exits as
// entries, a point of the border after the first point of several records
// is located in the ring to tell.
template <class Pt>
void SettleTies(RingWork& W, const TFRect& R, int32_t Descending, const Pt* P, int32_t N) {
  std::vector<BorderRec>& T = W.Table;
  const int32_t TS = int32_t(T.size());
  // The records at the border point of record g: [g, GroupEnd(g)).
  auto GroupEnd = [&](int32_t g) {
    int32_t e = g + 1;
    while (e < TS && !IsCorner(T[size_t(e)].Flags) && T[size_t(e)].Pos == T[size_t(g)].Pos) ++e;
    return e;
  };
  int32_t anchor = -1, firstShared = -1;
  bool inside = false;  // whether the border after the anchor is inside
  for (int32_t g = 0; g < TS;) {
    if (IsCorner(T[size_t(g)].Flags)) {
      ++g;
      continue;
    }
    const int32_t e = GroupEnd(g);
    int32_t d = 0;
    for (int32_t k = g; k < e; ++k) d += T[size_t(k)].Flags == kExit ? 1 : -1;
    if (e - g > 1 && firstShared < 0) firstShared = g;
    if (d != 0 && anchor < 0) {
      anchor = g;
      inside = d > 0;
    }
    g = e;
  }
  if (firstShared < 0) return;  // no border point holds two records
  int32_t start;
  if (anchor >= 0) {
    start = GroupEnd(anchor);
  } else {
    // Every point holds as many exits as entries: a point of the border
    // between one of them and the next position met (or half way round) is
    // located in the ring, the first that is not on the ring; the border
    // before that point of records is as after it.
    const double Wd = double(R.Right) - R.Left, Ht = double(R.Bottom) - R.Top, Per = 2 * (Wd + Ht);
    const double dir = Descending == 0 ? 1.0 : -1.0;
    double l = P[0].X, t = P[0].Y, r = l, b = t;
    for (int32_t i = 1; i < N; ++i) {
      l = std::min(l, double(P[i].X)), r = std::max(r, double(P[i].X));
      t = std::min(t, double(P[i].Y)), b = std::max(b, double(P[i].Y));
    }
    auto Down = [](double v) {
      const float f = float(v);
      return double(f) > v ? std::nextafter(f, -INFINITY) : f;
    };
    auto Up = [](double v) {
      const float f = float(v);
      return double(f) < v ? std::nextafter(f, INFINITY) : f;
    };
    const TFRect RingEnv{Down(l), Down(t), Up(r), Up(b)};
    int32_t loc = 1;
    start = -1;
    for (int32_t g = firstShared; g < TS && loc == 1;) {
      if (IsCorner(T[size_t(g)].Flags)) {
        ++g;
        continue;
      }
      const double p0 = T[size_t(g)].Pos;
      double gap = Per;  // distance to the next position in the walk's direction
      for (int32_t k = 0; k < TS; ++k) {
        if (IsCorner(T[size_t(k)].Flags) || T[size_t(k)].Pos == p0) continue;
        const double d = std::fmod(dir * (T[size_t(k)].Pos - p0) + 2 * Per, Per);
        gap = std::min(gap, d);
      }
      for (double frac : {0.5, 0.25, 0.75, 0.125, 0.875}) {
        const TDPoint X = PointAtPos(R, std::fmod(p0 + dir * gap * frac + 2 * Per, Per));
        if constexpr (std::is_same_v<Pt, TFPoint>)
          loc = N_DPointInFRing(P, N, RingEnv, X);
        else
          loc = N_DPointInDRing(P, N, RingEnv, X);
        if (loc != 1) break;
      }
      if (loc != 1) start = g;
      g = GroupEnd(g);
    }
    if (loc == 1) return;  // left as sorted
    inside = loc == 0;
  }
  // Puts the records of [g, e) in the alternation from the border before
  // them (inside or not); answers whether the border after them is inside.
  auto Settle = [&](int32_t g, int32_t e, bool in) {
    bool ok = true, st = in;
    for (int32_t k = g; k < e && ok; ++k) {
      ok = T[size_t(k)].Flags == (st ? kEntry : kExit);
      st = !st;
    }
    if (ok) return st;
    std::vector<BorderRec>& G = W.Group;
    G.assign(T.begin() + g, T.begin() + e);
    size_t xi = 0, ni = 0;
    auto NextOf = [&](int32_t kind, size_t& i) {
      while (i < G.size() && G[i].Flags != kind) ++i;
      return i < G.size() ? int32_t(i++) : -1;
    };
    for (int32_t k = g; k < e; ++k) {
      int32_t pick = in ? NextOf(kEntry, ni) : NextOf(kExit, xi);
      if (pick < 0) pick = in ? NextOf(kExit, xi) : NextOf(kEntry, ni);
      T[size_t(k)] = G[size_t(pick)];
      in = T[size_t(k)].Flags == kExit;
    }
    return in;
  };
  // One turn round the border from start.
  for (int32_t done = 0; done < TS;) {
    const int32_t g = start % TS;
    if (IsCorner(T[size_t(g)].Flags)) {
      start = g + 1;
      ++done;
      continue;
    }
    const int32_t e = GroupEnd(g);
    inside = e - g > 1 ? Settle(g, e, inside) : T[size_t(g)].Flags == kExit;
    done += e - g;
    start = e;
  }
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

  // A ring that starts inside has its first piece begin without an entry
  // and its last piece end without an exit at the same point: the two are
  // one piece (last, then first) for the ways taken at the border and for
  // a piece of one point.
  const bool Linked = NP >= 2 && OutCode(P[0], R) == 0;
  auto PieceAt = [&](int32_t i) { return WorkPieces.data()[i].data(); };
  // The first point after (Dir 1) or before (Dir -1) index j of piece i
  // (carried on into the linked piece) that differs from point X; false
  // when there is none.
  auto OtherPoint = [&](int32_t i, int32_t j, int32_t Dir, const Pt& X, Pt& Out) {
    for (int32_t pass = 0; pass < 2; ++pass) {
      const Pt* A = PieceAt(i);
      const int32_t n = PL.data()[i];
      for (; j >= 0 && j < n; j += Dir)
        if (!(A[j] == X)) {
          Out = A[j];
          return true;
        }
      if (!Linked) return false;
      if (Dir > 0 && i == NP - 1) {
        i = 0;
        j = 1;
      } else if (Dir < 0 && i == 0) {
        i = NP - 1;
        j = PL.data()[NP - 1] - 2;
      } else {
        return false;
      }
    }
    return false;
  };
  // Pieces that meet the border at one point only (the ring touches it from
  // outside) carry no area: dropped with their records. Every other record
  // gets the angle of its piece's way into the rectangle.
  W.EntryAt.assign(size_t(NP), -1);
  W.ExitAt.assign(size_t(NP), -2);
  bool Filter = false;
  for (BorderRec& E : W.Table) {
    const int32_t i = E.PieceInd;
    const Pt* A = PieceAt(i);
    const int32_t n = PL.data()[i];
    const Pt X = E.Flags == kEntry ? A[0] : A[n - 1];
    Pt O;
    if (E.Flags == kEntry ? OtherPoint(i, 1, 1, X, O) : OtherPoint(i, n - 2, -1, X, O)) {
      E.Alpha = WayAngle(E.Edge, double(O.X) - X.X, double(O.Y) - X.Y);
    } else {
      W.EntryAt[size_t(i)] = -10;  // dropped, with the piece linked to it
      if (Linked && (i == 0 || i == NP - 1)) W.EntryAt[size_t(i == 0 ? NP - 1 : 0)] = -10;
      Filter = true;
    }
  }
  int32_t Live = 0;
  for (int32_t i = 0; i < NP; ++i) Live += W.EntryAt[size_t(i)] != -10;
  if (Filter) {
    W.Table.erase(std::remove_if(W.Table.begin(), W.Table.end(),
                                 [&](const BorderRec& E) { return W.EntryAt[size_t(E.PieceInd)] == -10; }),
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

  // Records at one position are taken as the pieces' ways leave the border
  // point, swept from the side the walk comes from: a corner first (the
  // walk turns there before it meets a piece), then by angle (from the
  // border behind toward the border ahead), an exit before an entry on the
  // same way. An exit then joins the entry next to it around the point: a
  // spike into the rectangle closes on itself, a spike out of it joins its
  // two sides, a loop that touches the border runs on as its own ring or
  // as a notch of the outline, whichever its sense makes it.
  auto Rank = [](int32_t Flags) { return IsCorner(Flags) ? 0 : Flags == kExit ? 1 : 2; };
  if (Descending == 0)
    std::sort(W.Table.begin(), W.Table.end(), [&](const BorderRec& a, const BorderRec& b) {
      if (a.Pos != b.Pos) return a.Pos < b.Pos;
      if (IsCorner(a.Flags) != IsCorner(b.Flags)) return IsCorner(a.Flags);
      if (a.Alpha != b.Alpha) return a.Alpha > b.Alpha;
      if (Rank(a.Flags) != Rank(b.Flags)) return Rank(a.Flags) < Rank(b.Flags);
      return a.Seq < b.Seq;
    });
  else
    std::sort(W.Table.begin(), W.Table.end(), [&](const BorderRec& a, const BorderRec& b) {
      if (a.Pos != b.Pos) return a.Pos > b.Pos;
      if (IsCorner(a.Flags) != IsCorner(b.Flags)) return IsCorner(a.Flags);
      if (a.Alpha != b.Alpha) return a.Alpha < b.Alpha;
      if (Rank(a.Flags) != Rank(b.Flags)) return Rank(a.Flags) < Rank(b.Flags);
      return a.Seq < b.Seq;
    });
  SettleTies<Pt>(W, R, Descending, P, N);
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
        if (!(Ring.data()[M - 1] == Ring.data()[0])) AppendToRing<Pt>(Ring, M, WorkPieces.data()[K].data(), 1);
        break;
      }
    }
    // Every ring closes on its first point.
    if (M > 0 && !(Ring.data()[M - 1] == Ring.data()[0])) {
      const Pt First = Ring.data()[0];
      AppendToRing<Pt>(Ring, M, &First, 1);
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
