// Shape coordinates: segment bookkeeping, the additions and the replay into
// a path recorder.
#include "geo/shape_coords.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/byte_blocks.h"
#include "base/numbers.h"
#include "geom/checked_math.h"
#include "geom/envelopes.h"
#include "geom/points.h"
#include "platform/exceptions.h"

// With the value 1, AddArc and AddRoundRect record arc and round-rectangle segments for
// CreateGDIPath to replay. With any other value AddArc adds nothing and AddRoundRect only asks for
// a new figure.
uint8_t N_UseGDIArcs = 0;

namespace {
// Only ever grows the array, so its Length is a capacity. The number of valid elements is kept
// apart, in BFCNumPoints or SCNumPoints.
template <class Arr>
void GrowTo(Arr& A, int32_t Need) {
  if (A.Length() < Need) A.SetLength(N_NewCapacity(A.Length(), Need));
}
}  // namespace

// Keeps the segments' buffers for reuse. Zeroing BFCType matters, because ReservePoints recognises
// an unused first segment by type 0.
void TN_ShapeCoords::Clear() {
  for (int32_t i = 0; i < SCBufs.Length(); ++i) {
    Seg(i).BFCType = 0;
    Seg(i).BFCNumPoints = 0;
  }
  SCNumBufs = 0;
}

// Makes room for N points of kind K and returns the segment's index, with SCFirstInd set to the
// first new point. Kinds 1 to 3 extend a last segment of the same kind; any other kind gets a
// segment of its own. Callers must fetch the data pointer after this call, as the arrays may have
// grown.
int32_t TN_ShapeCoords::ReservePoints(int32_t N, int32_t K) {
  // Seg(Li) is read below even when nothing has been added yet, so at least one slot must exist.
  if (SCNumBufs >= SCBufs.Length()) SCBufs.SetLength(N_NewCapacity(SCBufs.Length(), SCNumBufs + 1));
  const int32_t Li = SCNumBufs > 0 ? SCNumBufs - 1 : 0;
  int32_t I;
  if (Seg(Li).BFCType == 0) {
    I = Li;
    if (I == 0) SCNewFigure = 1;
    SCFirstInd = 0;
    Seg(I).BFCNumPoints = N;
    Seg(I).BFCType = uint8_t(K);
  } else if (Seg(Li).BFCType <= 3 && K <= 3) {
    // A run of points holds one kind only: Bezier points (2) directly after a polyline (1) fail
    // here, while an arc or close segment between them starts a fresh run.
    P3_ASSERT(Seg(Li).BFCType == K, "Bad ABFCType!");
    I = Li;
    // With 3 points present and N = 2, the new points start at index 3 and the count becomes 5.
    SCFirstInd = Seg(I).BFCNumPoints;
    Seg(I).BFCNumPoints = p3::CheckedAdd32(Seg(I).BFCNumPoints, N);
  } else {
    I = Li + 1;
    if (I >= SCBufs.Length()) SCBufs.SetLength(N_NewCapacity(SCBufs.Length(), I + 1));
    SCFirstInd = 0;
    Seg(I).BFCNumPoints = N;
    Seg(I).BFCType = uint8_t(K);
  }
  SCNumBufs = I + 1;
  TN_BufFCoords& S = Seg(I);
  GrowTo(S.BFCPoints, S.BFCNumPoints);
  GrowTo(S.BFCTypes, S.BFCNumPoints);
  if (K == 1 || K == 2) {
    const uint8_t T = K == 1 ? PT_LINETO : PT_BEZIERTO;
    uint8_t* Types = S.BFCTypes.data();
    for (int32_t j = SCFirstInd; j < SCFirstInd + N; ++j) Types[j] = T;
    // An empty addition leaves SCNewFigure set, so the next real point still gets PT_MOVETO. Four
    // Bezier points opening a figure become one move and three PT_BEZIERTO; a continuation needs
    // multiples of three.
    if (N > 0 && SCNewFigure) {
      Types[SCFirstInd] = PT_MOVETO;
      SCNewFigure = 0;
    }
  }
  return I;
}

// After a run of points the close flag goes on its last point; otherwise a kind 4 segment without
// points records the closing. SCNewFigure is left alone, so callers set it themselves.
void TN_ShapeCoords::CloseFigure() {
  if (SCNumBufs > 0) {
    TN_BufFCoords& S = Seg(SCNumBufs - 1);
    if (S.BFCType >= 1 && S.BFCType <= 3) {
      if (S.BFCNumPoints > 0) S.BFCTypes.data()[S.BFCNumPoints - 1] |= PT_CLOSEFIGURE;
      return;
    }
  }
  ReservePoints(0, 4);
}

void TN_ShapeCoords::AddPoint(TFPoint P) {
  const int32_t I = ReservePoints(1, 1);
  Seg(I).BFCPoints.data()[SCFirstInd] = P;
}

// Leaves SCNewFigure set, so the point added next begins a figure instead of a line from P2.
void TN_ShapeCoords::AddSegment(TPoint P1, TPoint P2) {
  const int32_t I = ReservePoints(2, 1);
  SCNewFigure = 1;
  TFPoint* D = Seg(I).BFCPoints.data() + SCFirstInd;
  D[0] = {float(P1.X), float(P1.Y)};
  D[1] = {float(P2.X), float(P2.Y)};
  SCNewFigure = 1;
}

template <class Pt, class Conv>
void TN_ShapeCoords::AddPoints(const Pt* P, int32_t N, int32_t Kind, Conv Convert) {
  const int32_t I = ReservePoints(N, Kind);
  TFPoint* D = Seg(I).BFCPoints.data() + SCFirstInd;
  for (int32_t i = 0; i < N; ++i) D[i] = Convert(P[i]);
}

namespace {
auto Plain() {
  return [](auto P) { return TFPoint{float(P.X), float(P.Y)}; };
}
// Scales and shifts in double and narrows to float last: CX = 2, SX = 10 turn X = 3 into 16.
auto Aff4(const TN_AffCoefs4& C) {
  return [C](auto P) { return TFPoint{float(C.CX * double(P.X) + C.SX), float(C.CY * double(P.Y) + C.SY)}; };
}
}  // namespace

void TN_ShapeCoords::AddPolylineIP(const TPoint* P, int32_t N) { AddPoints(P, N, 1, Plain()); }
void TN_ShapeCoords::AddPolylineFP(const TFPoint* P, int32_t N) { AddPoints(P, N, 1, Plain()); }
void TN_ShapeCoords::AddPolylineDP(const TDPoint* P, int32_t N) { AddPoints(P, N, 1, Plain()); }
void TN_ShapeCoords::AddPolylineFPAff4(const TFPoint* P, int32_t N, const TN_AffCoefs4& C) {
  AddPoints(P, N, 1, Aff4(C));
}
void TN_ShapeCoords::AddPolylineDPAff4(const TDPoint* P, int32_t N, const TN_AffCoefs4& C) {
  AddPoints(P, N, 1, Aff4(C));
}
void TN_ShapeCoords::AddBezierFP(const TFPoint* P, int32_t N) { AddPoints(P, N, 2, Plain()); }
void TN_ShapeCoords::AddBezierDP(const TDPoint* P, int32_t N) { AddPoints(P, N, 2, Plain()); }
void TN_ShapeCoords::AddBezierFPAff4(const TFPoint* P, int32_t N, const TN_AffCoefs4& C) {
  AddPoints(P, N, 2, Aff4(C));
}
void TN_ShapeCoords::AddBezierDPAff4(const TDPoint* P, int32_t N, const TN_AffCoefs4& C) {
  AddPoints(P, N, 2, Aff4(C));
}

void TN_ShapeCoords::AddEllipse(const TFRect& R) {
  const int32_t I = ReservePoints(2, 8);
  TFPoint* D = Seg(I).BFCPoints.data();
  D[0] = {R.Left, R.Top};
  D[1] = {R.Right, R.Bottom};
}

void TN_ShapeCoords::AddRoundRect(const TFRect& R, TFPoint Corner) {
  if (N_UseGDIArcs == 1) {
    const int32_t I = ReservePoints(3, 9);
    TFPoint* D = Seg(I).BFCPoints.data();
    D[0] = {R.Left, R.Top};
    D[1] = {R.Right, R.Bottom};
    D[2] = Corner;
  }
  SCNewFigure = 1;
}

void TN_ShapeCoords::AddArc(const TFRect& R, float A0, float Sweep) {
  if (N_UseGDIArcs != 1) return;
  const float A = float(N_NormAngle360(A0));
  const TFPoint P = N_EllipseFPoint(R, A), Q = N_EllipseFPoint(R, A + Sweep);
  // ArcTo first draws a line from the current position to the arc's start, so the path is brought
  // to P beforehand.
  AddPoint(P);
  if (Sweep >= 360) {
    AddEllipse(R);
  } else if (!(P == Q)) {
    const int32_t I = ReservePoints(4, Sweep > 0 ? 7 : 6);
    TFPoint* D = Seg(I).BFCPoints.data();
    D[0] = {R.Left, R.Top};
    D[1] = {R.Right, R.Bottom};
    D[2] = P;
    D[3] = Q;
  }
}

// Mode 0 returns to the start through the centre, mode 1 straight along the chord.
void TN_ShapeCoords::AddArcPieChord(const TFRect& R, int32_t Mode, float A0, float Sweep) {
  if (Mode != 2 && Sweep != 360) SCNewFigure = 1;
  AddArc(R, A0, Sweep);
  if (Sweep == 0 || Sweep > 360) return;
  if (Mode == 0) {
    const TDPoint C = N_FRectCenter(R);
    AddPoint({float(C.X), float(C.Y)});
    AddPoint(N_EllipseFPoint(R, A0));
  } else if (Mode == 1) {
    AddPoint(N_EllipseFPoint(R, A0));
  }
  if (!(Mode == 2 && Sweep == 360)) {
    CloseFigure();
    SCNewFigure = 1;
  }
}

// Needs no GDI arcs: N steps give N + 1 points, both ends included. A Sweep of 0 or above 360
// means the full ellipse.
void TN_ShapeCoords::AddArcPieChordByPolyline(const TFRect& R, int32_t Mode, float A0, float Sweep, int32_t N) {
  if (N < 1) N = 1;
  if (Sweep == 0 || Sweep > 360) Sweep = 360;
  const TDPoint C = N_FRectCenter(R);
  const double RX = C.X - R.Left, RY = C.Y - R.Top;
  if (Mode != 2 && Sweep != 360) SCNewFigure = 1;
  const int32_t I = ReservePoints(p3::CheckedAdd32(N, 1), 1);
  TFPoint* D = Seg(I).BFCPoints.data() + SCFirstInd;
  for (int32_t i = 0; i <= N; ++i) {
    const double a = (A0 + double(Sweep) * i / N) * std::numbers::pi / 180;
    // Y grows downwards, hence the minus. With centre (10, 5), radii 10 and 5, A0 = 0, Sweep = 90
    // and N = 2, the points are (20, 5), (17, 1) and (10, 0).
    D[i] = {float(ngeom::Round(C.X + std::cos(a) * RX)), float(ngeom::Round(C.Y - std::sin(a) * RY))};
  }
  // Copied out because AddPoint may grow the buffer and leave D dangling.
  const TFPoint First = D[0];
  if (Sweep != 360) {
    if (Mode == 0) {
      AddPoint({float(C.X), float(C.Y)});
      AddPoint(First);
    } else if (Mode == 1) {
      AddPoint(First);
    }
  }
  if (!(Mode == 2 && Sweep == 360)) {
    CloseFigure();
    SCNewFigure = 1;
  }
}

// Outlines the strip between an arc and the same arc W lower: along the upper arc, down to the
// lower one, back with the opposite sweep, then up to the start.
void TN_ShapeCoords::AddBand(const TFRect& R, float A, float S, float W) {
  const TFPoint E = N_EllipseFPoint(R, A + S), B = N_EllipseFPoint(R, A);
  AddArc(R, A, S);
  AddPoint({E.X, E.Y + W});
  AddArc(N_ShiftFRect(R, 0, W), A + S, -S);
  AddPoint(B);
  CloseFigure();
}

// Draws the side only where it shows, along the lower half of the ellipse, angles 180 to 360. A
// negative sweep is first turned round: 30 with -60 becomes -30 with 60.
void TN_ShapeCoords::AddPieSide(const TFRect& R, float A0, float Sweep, float W) {
  if (Sweep < 0) {
    A0 -= std::abs(Sweep);
    Sweep = std::abs(Sweep);
  }
  if (Sweep > 360) Sweep = 360;
  float A = float(N_NormAngle360(A0));
  // Cuts off the part in the upper half: A = 150 with Sweep = 100 becomes 180 with 70.
  if (A < 180) {
    Sweep -= 180 - A;
    A = 180;
  }
  if (Sweep <= 0) return;
  const float E = A + Sweep;
  // The arc crosses the whole upper half and enters the lower one again: A = 300 with Sweep = 300
  // ends at 600, giving bands 300 to 360 and 180 to 240.
  if (E > 540) {
    AddBand(R, A, 360 - A, W);
    SCNewFigure = 1;
    AddBand(R, 180, E - 540, W);
    return;
  }
  if (E > 360) Sweep = 360 - A;
  AddBand(R, A, Sweep, W);
}

// Replays the segments in the order they were added. The segments stay unchanged, so the path can
// be made again with another offset.
void TN_ShapeCoords::CreateGDIPath(p3::PathRecorder& DC, TFPoint O) {
  using ngeom::Round;
  DC.BeginPath();
  SCNumPoints = 0;
  // The offset is added before rounding: 0.4 + 0.3 gives 1, whereas rounding each part would give
  // 0.
  auto RX = [&](float X) { return Round(double(X) + O.X); };
  auto RY = [&](float Y) { return Round(double(Y) + O.Y); };
  for (int32_t s = 0; s < SCNumBufs; ++s) {
    const TN_BufFCoords& S = Seg(s);
    const TFPoint* P = S.BFCPoints.data();
    switch (S.BFCType) {
      case 1:
      case 2:
      case 3: {
        const int32_t n = S.BFCNumPoints, First = SCNumPoints;
        GrowTo(SCIPoints, First + n);
        GrowTo(SCPTypes, First + n);
        for (int32_t i = 0; i < n; ++i) {
          SCIPoints.data()[First + i] = {RX(P[i].X), RY(P[i].Y)};
          SCPTypes.data()[First + i] = S.BFCTypes.data()[i];
        }
        SCNumPoints += n;
        N_PolyDraw(DC, SCIPoints.data() + First, SCPTypes.data() + First, n);
        break;
      }
      case 4:
        DC.CloseFigure();
        break;
      case 5:
      case 6:
      case 7:
        if (S.BFCType == 6) DC.SetArcDirection(AD_CLOCKWISE);
        if (S.BFCType == 7) DC.SetArcDirection(AD_COUNTERCLOCKWISE);
        // GDI leaves out the right and bottom edges of a bounding rectangle, hence the + 1 here
        // and in the shapes below.
        DC.ArcTo(RX(P[0].X), RY(P[0].Y), RX(P[1].X) + 1, RY(P[1].Y) + 1, RX(P[2].X), RY(P[2].Y), RX(P[3].X),
                 RY(P[3].Y));
        break;
      case 8:
        DC.Ellipse(RX(P[0].X), RY(P[0].Y), RX(P[1].X) + 1, RY(P[1].Y) + 1);
        break;
      case 9:
        // The third point is the corner ellipse's size, not a position, so it is not shifted by O.
        DC.RoundRect(RX(P[0].X), RY(P[0].Y), RX(P[1].X) + 1, RY(P[1].Y) + 1, Round(P[2].X), Round(P[2].Y));
        break;
      default:
        break;
    }
  }
  DC.EndPath();
}

bool N_PolyDraw(p3::PathRecorder& DC, const TPoint* Points, const uint8_t* Types, int32_t N) {
  return DC.PolyDraw(Points, Types, N);
}

// Asks for the count first, then fetches the points. The result is the number of valid elements,
// which may be less than the arrays' lengths; a negative result is passed on with the arrays
// untouched.
int32_t N_GetPathPoints(p3::PathRecorder& DC, TN_IPArray& Points, TN_BArray& Types) {
  const int32_t n = DC.GetPath(nullptr, nullptr, 0);
  if (n == 0) {
    if (Points.Length() == 0) Points.SetLength(1);
    if (Types.Length() == 0) Types.SetLength(1);
    return 0;
  }
  if (n < 0) return n;
  if (Points.Length() < n || Types.Length() < n) {
    // Emptied first so that growing has no old elements to carry over.
    Points.SetLength(0);
    Types.SetLength(0);
    Points.SetLength(N_NewCapacity(n, 0));
    Types.SetLength(N_NewCapacity(n, 0));
  }
  return DC.GetPath(Points.data(), Types.data(), n);
}

// Src and Dst may be the same array, since each point is read before its own place is written.
void N_ShiftIPoints(const TPoint* Src, TPoint* Dst, int32_t N, TPoint D) {
  for (int32_t i = 0; i < N; ++i) Dst[i] = N_AddIPoints(Src[i], D);
}
