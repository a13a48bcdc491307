// The three non-linear warps: the three-rectangle rubber sheet, the node
// matrix with bilinear interpolation, and the piecewise one-dimensional warp
// with its parameter-array reader. Every ConvPoint copies the input to the
// output first, so a point it leaves alone comes out unchanged.
#include "geo/warps.h"

#include <cmath>

#include "base/not_set.h"
#include "base/searches.h"
#include "platform/exceptions.h"

// ---- three rectangles ----

void TN_RectsConvObj::Init(const TFRect& AEnvRect, const TFRect& ASrcRect, const TFRect& ADstRect) {
  // ConvPoint divides by the source's width and height, so neither may be zero.
  EnvRect = AEnvRect;
  SrcRect = ASrcRect;
  DstRect = ADstRect;
}

void TN_RectsConvObj::ConvPoint(const TDPoint& Inp, int32_t, TDPoint& Out) {
  Out = Inp;
  const TFRect &E = EnvRect, &S = SrcRect, &D = DstRect;
  const double X = Inp.X, Y = Inp.Y;
  // The test is strict, so points on the envelope's border stay put. The bands below also map that
  // border onto itself, which keeps the warp continuous there.
  if (!(E.Left < X && X < E.Right && E.Top < Y && Y < E.Bottom)) return;
  if (S.Left <= X && X <= S.Right && S.Top <= Y && Y <= S.Bottom) {
    // Inside the source the map is linear on each axis: with source 10 .. 20 and destination 12 ..
    // 32, X = 15 gives 12 + 20 * 5 / 10 = 22.
    Out.X = D.Left + (double(D.Right) - D.Left) * (X - S.Left) / (double(S.Right) - S.Left);
    Out.Y = D.Top + (double(D.Bottom) - D.Top) * (Y - S.Top) / (double(S.Bottom) - S.Top);
    return;
  }
  const TFPoint ETL{E.Left, E.Top}, ETR{E.Right, E.Top}, EBL{E.Left, E.Bottom}, EBR{E.Right, E.Bottom};
  const TFPoint STL{S.Left, S.Top}, STR{S.Right, S.Top}, SBL{S.Left, S.Bottom}, SBR{S.Right, S.Bottom};
  const TFPoint DTL{D.Left, D.Top}, DTR{D.Right, D.Top}, DBL{D.Left, D.Bottom}, DBR{D.Right, D.Bottom};
  enum { Top, Right, Bottom, Left } side;
  double F = 0, G = 0;
  // The ring between source and envelope is split into four bands by the lines joining their
  // matching corners. F and G are the heights of the upper and lower line at X. With the source's
  // top right corner at (20, 10) and the envelope's at (30, 0), F is 5 at X = 25, so Y = 3 falls
  // in the top band.
  if (X > S.Left && X >= S.Right) {
    F = N_LineYAtX(STR, ETR, X);
    if (Y <= F) {
      side = Top;
    } else {
      G = N_LineYAtX(SBR, EBR, X);
      side = Y < G ? Right : Bottom;
    }
  } else if (S.Left < X && X < S.Right) {
    // Points level with the source were handled above, so only the top and bottom bands remain,
    // and these do not use F and G.
    side = Y <= S.Top ? Top : Bottom;
  } else {
    F = N_LineYAtX(STL, ETL, X);
    if (Y <= F) {
      side = Top;
    } else {
      G = N_LineYAtX(SBL, EBL, X);
      side = Y < G ? Left : Bottom;
    }
  }
  // A band maps its coordinate across from S's edge (SE) towards E's edge (EE)
  // onto D's edge (DE), and the other coordinate between the band's two
  // diagonals, at the source and at the destination.
  auto across = [](double V, double SE, double EE, double DE) { return DE + (EE - DE) * (V - SE) / (EE - SE); };
  auto horizontalBand = [&](float SE, float EE, float DE, TFPoint S1, TFPoint E1, TFPoint S2, TFPoint E2,
                            TFPoint D1, TFPoint D2) {
    // With S's edge at 10, E's at 0 and D's at 6, Y = 5 gives 6 - 6 * 5 / 10 = 3.
    const double Y1 = across(Y, SE, EE, DE);
    const double C = N_LineXAtY(S1, E1, Y), H = N_LineXAtY(S2, E2, Y);
    // The destination diagonals are taken at the new Y1, not at Y. X then keeps its share of the
    // way between the diagonals, so neighbouring bands meet along them.
    const double K = N_LineXAtY(D1, E1, Y1), L = N_LineXAtY(D2, E2, Y1);
    Out = {K + (L - K) * (X - C) / (H - C), Y1};
  };
  auto verticalBand = [&](float SE, float EE, float DE, TFPoint E1, TFPoint E2, TFPoint D1, TFPoint D2) {
    const double X1 = across(X, SE, EE, DE);
    const double I = N_LineYAtX(D1, E1, X1), J = N_LineYAtX(D2, E2, X1);
    // F and G already hold the source diagonals at X: a side of Left or Right is chosen only after
    // both were computed.
    Out = {X1, I + (J - I) * (Y - F) / (G - F)};
  };
  switch (side) {
  case Top: horizontalBand(S.Top, E.Top, D.Top, STL, ETL, STR, ETR, DTL, DTR); break;
  case Bottom: horizontalBand(S.Bottom, E.Bottom, D.Bottom, SBL, EBL, SBR, EBR, DBL, DBR); break;
  case Right: verticalBand(S.Right, E.Right, D.Right, ETR, EBR, DTR, DBR); break;
  case Left: verticalBand(S.Left, E.Left, D.Left, ETL, EBL, DTL, DBL); break;
  }
}

// ---- node matrix ----

int32_t TN_MatrConvObj::Init(int32_t ANX, int32_t ANY, const TFRect& AEnvRect, TFPoint* ANodes) {
  MNX = ANX;
  MNY = ANY;
  MEnvRect = AEnvRect;
  // Only the pointer is kept. The nodes stay in the caller's array, which must outlive the use of
  // this object and is written by SetRegularNodes and ConvNodes.
  MPNodes = ANodes;
  // The members are set even when the check fails, so the caller has to look at the result before
  // converting points. Without nodes only the rectangle and the dimensions are checked.
  return Check(ANodes != nullptr);
}

int32_t TN_MatrConvObj::Check(bool ACheckNodes) const {
  // The marker for an unset rectangle is looked for before any arithmetic on the sides.
  if (MEnvRect.Left == N_NotAFloat) return 1;
  // Written as a negated condition so that a NaN side is refused too.
  if (!(MEnvRect.Right - MEnvRect.Left > 0 && MEnvRect.Bottom - MEnvRect.Top > 0)) return 2;
  if (MNX < 2 || MNY < 2) return 3;
  if (!ACheckNodes) return 0;
  if (!MPNodes) return 4;
  for (int32_t i = 0; i < MNY; ++i)
    for (int32_t j = 0; j < MNX; ++j) {
      const TFPoint& p = MPNodes[int64_t(i) * MNX + j];
      // X must strictly grow along each row and Y down each column; two equal neighbours already
      // give 5. Otherwise cells could fold over or collapse.
      if (j + 1 < MNX && !(p.X < MPNodes[int64_t(i) * MNX + j + 1].X)) return 5;
      if (i + 1 < MNY && !(p.Y < MPNodes[int64_t(i + 1) * MNX + j].Y)) return 5;
    }
  return 0;
}

void TN_MatrConvObj::SetRegularNodes() {
  // Both dimensions must be at least 2 here. An envelope 0 .. 100 wide with 5 columns gets a step
  // of 25.
  const double dx = (double(MEnvRect.Right) - MEnvRect.Left) / (MNX - 1);
  const double dy = (double(MEnvRect.Bottom) - MEnvRect.Top) / (MNY - 1);
  for (int32_t i = 0; i < MNY; ++i)
    for (int32_t j = 0; j < MNX; ++j)
      MPNodes[int64_t(i) * MNX + j] = {float(MEnvRect.Left + j * dx), float(MEnvRect.Top + i * dy)};
}

void TN_MatrConvObj::ConvNodes(const TN_DPConvFunc& AFunc) {
  const int64_t n = int64_t(MNX) * MNY;
  for (int64_t k = 0; k < n; ++k) {
    // The function receives the node's current position, not its regular one, so repeated calls
    // compose: each new warp acts on the result of those before.
    const TDPoint inp{MPNodes[k].X, MPNodes[k].Y};
    TDPoint out = inp;
    AFunc(inp, 0, out);
    MPNodes[k] = {float(out.X), float(out.Y)};
  }
}

void TN_MatrConvObj::ConvPoint(const TDPoint& Inp, int32_t, TDPoint& Out) {
  Out = Inp;
  // u and v are the position in cells: in an envelope 0 .. 100 with 5 columns, X = 30 gives u =
  // 1.2, hence column 1 and c = 0.2.
  const double u = (Inp.X - MEnvRect.Left) * (MNX - 1) / (double(MEnvRect.Right) - MEnvRect.Left);
  const double v = (Inp.Y - MEnvRect.Top) * (MNY - 1) / (double(MEnvRect.Bottom) - MEnvRect.Top);
  // A point exactly on the right or bottom border floors to the last node, which starts no cell,
  // so the test below leaves it unchanged.
  const double fj = std::floor(u), fi = std::floor(v);
  // Compared as doubles first: a point far away must not overflow the index.
  if (!(fj >= 0 && fj < MNX - 1 && fi >= 0 && fi < MNY - 1)) return;
  const int32_t j = int32_t(fj), i = int32_t(fi);
  const double c = u - j, d = v - i;
  const TFPoint& N00 = MPNodes[int64_t(i) * MNX + j];
  const TFPoint& N01 = MPNodes[int64_t(i) * MNX + j + 1];
  const TFPoint& N10 = MPNodes[int64_t(i + 1) * MNX + j];
  const TFPoint& N11 = MPNodes[int64_t(i + 1) * MNX + j + 1];
  // A is the point on the cell's left side and B the one on its right side, both at height d; the
  // result lies at c between them. On shared sides neighbouring cells agree, so the warp has no
  // jumps.
  const double AX = N00.X + (double(N10.X) - N00.X) * d, BX = N01.X + (double(N11.X) - N01.X) * d;
  const double AY = N00.Y + (double(N10.Y) - N00.Y) * d, BY = N01.Y + (double(N11.Y) - N01.Y) * d;
  Out = {AX + (BX - AX) * c, AY + (BY - AY) * c};
}

// ---- piecewise warp ----

namespace {

// A whole number of the parameter array (code, function number); false when
// it is not finite or beyond 32 bits.
bool ParamInt(double V, int64_t& Out) {
  // The negated comparison also refuses NaN.
  if (!(std::abs(V) < 2147483647.0)) return false;
  // Rounding to nearest, not truncation, keeps a number such as 2.9999999 from becoming 2.
  Out = std::llrint(V);
  return true;
}

inline bool IsPWEnd(const double* P) { return P[0] == N_PWEndMarker && P[1] == 0; }

}  // namespace

int32_t TN_XYPWIConvObj::Init(double* AParams, int32_t ACount) {
  double* const end = AParams + (ACount > 0 ? ACount : 0);
  // Results of an earlier Init go first. A failure further down can leave the members partly
  // filled, so ConvPoint may be called only after a result of 0.
  XYSegms.clear();
  XYFuncs.clear();
  XYNumSegms = XYNumFuncs = 0;
  XYBounds = TN_DArray();
  if (ACount < 4) return 3;
  int64_t code;
  // The thousands digit must be 6; the last digit is the argument mode and the tens digit the
  // affine mode. Code 6010 thus means argument mode 0 with the affine step.
  if (!ParamInt(AParams[0], code) || (code % 10000) / 1000 != 6) return 1;
  XYArgMode = int32_t(code % 10);
  XYAffMode = int32_t((code % 100) / 10);
  const double v = AParams[1];
  XYAffCoefs.CXX = N_NotADouble;
  XYInvAffCoefs.CXX = N_NotADouble;
  double* p = AParams + 4;
  if (XYAffMode == 1) {
    if (end - p < 6) return 3;
    // Three points given by six numbers are mapped to (0, 0), (100, 0) and (0, 100). Bounds and
    // function tables then work in that frame, and the swapped call gives the way back.
    const TN_3DPArray src = N_Make3DPoints(p[0], p[1], p[2], p[3], p[4], p[5]);
    const TN_3DPArray dst = N_Make3DPoints(0, 0, 100, 0, 0, 100);
    XYAffCoefs = N_CalcAffCoefs6(src, dst);
    XYInvAffCoefs = N_CalcAffCoefs6(dst, src);
    p += 6;
  }

  // Segment list: B0, 100 + F0, then per segment pairs (a, w) up to the pair
  // (Bk, 100 + Fk) that closes it; the end marker after a closing pair ends it.
  if (end - p < 2) return 3;
  if (p[1] < 100) return 2;
  std::vector<double> bounds{p[0]};
  int64_t f;
  if (!ParamInt(p[1] - 100, f)) return 5;
  int64_t startFunc = f;
  p += 2;
  const int32_t mode = v == 0 ? 5000 : 5010;
  std::vector<TDPoint> pairs;
  bool closed = true;  // the last pair read closed a segment (or was B0)
  XYSegms.reserve(10);
  for (;;) {
    if (end - p < 2) return 3;
    // The marker counts only right after a closing pair; elsewhere the same two numbers would be
    // read as a point of weight 0.
    if (closed && IsPWEnd(p)) {
      p += 2;
      break;
    }
    // Weights stay within 0 .. 1, so a second number of 100 or more can only be a function number:
    // 103 closes the segment with function 3.
    if (p[1] >= 100) {
      if (!ParamInt(p[1] - 100, f)) return 5;
      TN_ArgSegmData sd;
      sd.SAFuncInd = int32_t(startFunc);
      sd.SBFuncInd = int32_t(f);
      // The segment's own two ends are added to the inner pairs, with weight 0 at the start and 1
      // at the close. One inner pair gives npts = 3 and 7 entries: two of header, three points,
      // the header repeated and the end marker.
      const int32_t npts = int32_t(pairs.size()) + 2;
      sd.SWeights.SetLength(npts + 4);
      TDPoint* w = sd.SWeights.data();
      w[0] = {double(npts), double(mode)};
      w[1] = {v, 0};
      w[2] = {bounds.back(), 0};
      for (size_t k = 0; k < pairs.size(); ++k) w[3 + k] = pairs[k];
      w[npts + 1] = {p[0], 1};
      w[npts + 2] = w[0];
      w[npts + 3] = {N_PWEndMarker, 0};
      XYSegms.push_back(std::move(sd));
      bounds.push_back(p[0]);
      // The closing function also opens the next segment, so the blend gives the same value on
      // both sides of a bound.
      startFunc = f;
      pairs.clear();
      closed = true;
    } else {
      if (!(p[1] >= 0 && p[1] <= 1)) return 4;
      pairs.push_back({p[0], p[1]});
      closed = false;
    }
    p += 2;
  }
  if (XYSegms.empty()) return 3;

  // Function tables up to the end marker.
  XYFuncs.reserve(100);
  for (;;) {
    if (end - p < 2) return 3;
    if (IsPWEnd(p)) break;
    // Reading moves p past the table, so its start is saved first. XYFuncs keeps these pointers
    // into AParams, which must therefore stay in place as long as ConvPoint is used.
    double* t = p;
    if (N_ReadPWTable(p, end) <= 0) return 10 + int32_t(XYFuncs.size());
    XYFuncs.push_back(t);
  }
  XYFuncs.shrink_to_fit();
  XYNumFuncs = int32_t(XYFuncs.size());
  XYNumSegms = int32_t(XYSegms.size());
  // Segments come before the tables in the array, so their function numbers can be checked only
  // now; ConvPoint indexes XYFuncs with them directly.
  for (const TN_ArgSegmData& s : XYSegms)
    if (s.SAFuncInd < 0 || s.SAFuncInd >= XYNumFuncs || s.SBFuncInd < 0 || s.SBFuncInd >= XYNumFuncs) return 5;
  XYBounds.SetLength(int64_t(bounds.size()));
  for (size_t k = 0; k < bounds.size(); ++k) XYBounds[int64_t(k)] = bounds[k];
  return 0;
}

void TN_XYPWIConvObj::ConvPoint(const TDPoint& Inp, int32_t, TDPoint& Out) {
  TDPoint q = XYAffMode == 1 ? N_AffConv6DP(XYAffCoefs, Inp) : Inp;
  // A selects the segment and the weight and stays as it is; V is the coordinate that the
  // functions change.
  const double A = XYArgMode == 0 ? q.X : q.Y;
  const double V = XYArgMode == 0 ? q.Y : q.X;
  const double* B = XYBounds.data();
  double R;
  // At or beyond the outer bounds there is nothing to blend, and the first or last function
  // applies alone.
  if (A <= B[0]) {
    R = N_PWTableValue(XYFuncs[XYSegms[0].SAFuncInd], V);
  } else if (A >= B[XYNumSegms]) {
    R = N_PWTableValue(XYFuncs[XYSegms[XYNumSegms - 1].SBFuncInd], V);
  } else {
    const int32_t k = XYNumSegms == 1 ? 0 : N_FindDoubleInterval(B, XYNumSegms + 1, sizeof(double), A);
    TN_ArgSegmData& s = XYSegms[k];
    const double w = N_PWTableValue(&s.SWeights.data()->X, A);
    // With w = 0.25 and function values 40 and 80, the result is 0.75 * 40 + 0.25 * 80 = 50.
    R = (1 - w) * N_PWTableValue(XYFuncs[s.SAFuncInd], V) + w * N_PWTableValue(XYFuncs[s.SBFuncInd], V);
  }
  (XYArgMode == 0 ? q.Y : q.X) = R;
  Out = XYAffMode == 1 ? N_AffConv6DP(XYInvAffCoefs, q) : q;
}
