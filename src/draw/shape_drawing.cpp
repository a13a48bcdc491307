// The drawing context's figures: DrawShape with fills, dashed borders and
// marker symbols placed along the flattened figure (PrepMarkers), the
// pixel paths, the straight arrow's outline, point signs (text rows and
// lines-layer signs among them), laid-out text lines and the default
// contour array. Legends, map signs, arrows and framed components call them.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/byte_blocks.h"
#include "draw/arc_points.h"
#include "draw/array_utils.h"
#include "draw/context.h"
#include "draw/font_objects.h"
#include "geo/line_walk.h"
#include "geo/lines_layer.h"
#include "geom/affine.h"
#include "geom/checked_math.h"
#include "geom/envelopes.h"
#include "geom/points.h"
#include "platform/exceptions.h"
#include "tree/record_array.h"

namespace {
// Both arrays are made on first use and shared by their callers, who must not release them.
// N_FreeDefContAttrs releases them and clears the pointers, so a second call does nothing and a
// later request builds a new array.
TK_RArray* g_defContAttrs = nullptr;
TK_RArray* g_defContAttrs2 = nullptr;

// Equal to 72 / 25.4, which makes an LSU one 72nd of an inch. DrawShape uses it for dash lengths
// given in millimetres.
constexpr float MmLSU = 2.8346457f;  // LSU per millimetre

int32_t ALen(const K_PackedArray& A) { return TK_RArray::ALength(A.Get()); }

const TN_ContAttr& ContAt(TK_RArray* A, int32_t I) { return *static_cast<const TN_ContAttr*>(A->ElemPtr(I)); }

// Adds the flattened points of a cubic Bezier from P0 to the line.
void AddBezier(std::vector<TFPoint>& L, TFPoint P0, TPoint C1, TPoint C2, TPoint P3) {
  // Eight chords replace the curve. The loop starts at 1 because P0 is already the last point of
  // the line, and at s = 8 the weights are 0, 0, 0 and 1, so the last chord ends exactly on P3.
  // Halfway, at t = 0.5, the weights are 1/8, 3/8, 3/8 and 1/8.
  constexpr int n = 8;
  for (int s = 1; s <= n; ++s) {
    const double t = double(s) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    L.push_back({float(a * P0.X + b * C1.X + c * C2.X + d * P3.X), float(a * P0.Y + b * C1.Y + c * C2.Y + d * P3.Y)});
  }
}

// The flat lines of the path read back into B (a move-to starts a line).
void FlattenPath(TN_GContBuf& B, int32_t N) {
  // Only the count is reset; the lines and their arrays stay allocated for the next figure.
  // Entries past NumFlatLines, and points past a line's NumPoints, are therefore left over from
  // earlier figures and must not be read.
  B.NumFlatLines = 0;
  std::vector<TFPoint> cur;
  auto finish = [&] {
    if (cur.empty()) return;
    // The growth has to come before the reference below is taken, since a resize may move the
    // lines.
    if (int32_t(B.FlatLines.size()) <= B.NumFlatLines) B.FlatLines.resize(size_t(B.NumFlatLines) + 10);
    TN_OneFlatLine& F = B.FlatLines[size_t(B.NumFlatLines++)];
    const int32_t n = int32_t(cur.size());
    if (F.Points.Length() < n) F.Points.SetLength(n);
    if (F.Lengths.Length() < n) F.Lengths.SetLength(n);
    F.NumPoints = n;
    F.Total = 0;
    for (int32_t i = 0; i < n; ++i) {
      F.Points[i] = cur[size_t(i)];
      if (i > 0) {
        // Lengths[i - 1] belongs to the segment from point i - 1 to point i, so a line of n points
        // has n - 1 valid lengths. PrepMarkers passes that segment count when it walks the line.
        F.Lengths[i - 1] = float(std::hypot(double(cur[size_t(i)].X) - cur[size_t(i - 1)].X,
                                            double(cur[size_t(i)].Y) - cur[size_t(i - 1)].Y));
        F.Total += F.Lengths[i - 1];
      }
    }
    cur.clear();
  };
  const TPoint* P = B.PathPoints.data();
  const uint8_t* T = B.PathTypes.data();
  for (int32_t i = 0; i < N; ++i) {
    // The close bit is combined with the point type, so it is masked off to compare types and
    // tested on the raw byte at the end of the loop body.
    const uint8_t t = T[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO) {
      finish();
      cur.push_back({float(P[i].X), float(P[i].Y)});
    } else if (t == PT_BEZIERTO && i + 2 < N && !cur.empty()) {
      AddBezier(cur, cur.back(), P[i], P[i + 1], P[i + 2]);
      // A Bezier takes three records: two control points and the end point. Moving i to the end
      // point here lets the close test below look at the record that ends the curve; the loop's
      // own step then goes past it.
      i += 2;
    } else {
      cur.push_back({float(P[i].X), float(P[i].Y)});
    }
    // The start point is repeated so that the closing side becomes a real segment with a length. A
    // closed square given by 4 points becomes 5 points and 4 lengths, and markers along the line
    // also run over its last side.
    if ((T[i] & PT_CLOSEFIGURE) && !cur.empty()) cur.push_back(cur.front());
  }
  finish();
}

// A shape of a marker symbol in LSU, as PrepMarkers adds it.
struct WorkShape {
  // Chooses the case in AddShape and DrawPointShape: 1 strokes, 2 rounded rectangle, 3 ellipse
  // fragment, 4 regular polygon fragment. The meaning of Form depends on it. The tables of
  // standard shapes fill this struct by position, so changing the order of the fields changes
  // those shapes.
  uint8_t Kind = 0;
  uint8_t Form = 0;
  float Angle = 0, Sweep = 360;  // stroke rotation or start angle; sweep
  int32_t NumVertices = 0;
  TFPoint Corners{0, 0};
};

// The strokes of kind 1 in rect R about centre C: plus (form 0), minus
// (1) or cross (2), turned by the angle; end points in pairs, their number.
int32_t StrokeEnds(const WorkShape& W, TDPoint C, const TFRect& R, TDPoint E[4]) {
  // A positive angle turns the right end towards the rect's top, as Y grows downwards. With the
  // centre at (0, 0) and angle 90, the end (10, 0) goes to (0, -10). Points are turned after being
  // taken from the rect, so in a rect that is not square the strokes keep their unturned lengths.
  const double a = W.Angle * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
  auto rot = [&](double X, double Y) {
    const double dx = X - C.X, dy = Y - C.Y;
    return TDPoint{C.X + dx * ca + dy * sa, C.Y - dx * sa + dy * ca};
  };
  if (W.Form == 2) {
    E[0] = rot(R.Left, R.Top), E[1] = rot(R.Right, R.Bottom);
    E[2] = rot(R.Left, R.Bottom), E[3] = rot(R.Right, R.Top);
    return 2;
  }
  E[0] = rot(R.Left, C.Y), E[1] = rot(R.Right, C.Y);
  if (W.Form != 0) return 1;
  E[2] = rot(C.X, R.Top), E[3] = rot(C.X, R.Bottom);
  return 2;
}

// Adds shape W to the figure in pixels, K pixels per LSU, placed about the origin; DrawShape later
// shifts the finished symbol to each position. Alignment moves the centre: with SizeX 10 and no
// shift, AlignX 0 puts it at +5, 0.5 at 0 and 1 at -5 LSU, so the marked point falls on the left
// edge, the middle or the right edge.
void AddShape(TN_ShapeCoords& F, const WorkShape& W, const TN_PointShape& S, double K) {
  const TFPoint c = N_ScaleFPointRound({(0.5f - S.AlignX) * S.SizeX + S.ShiftX, (0.5f - S.AlignY) * S.SizeY + S.ShiftY}, K);
  const TFRect r = N_SymbolFRect(c, {float(S.SizeX * K), float(S.SizeY * K)});
  switch (W.Kind) {
    case 1: {
      TDPoint e[4];
      const int32_t n = StrokeEnds(W, {c.X, c.Y}, {r.Left, r.Top, r.Right, r.Bottom}, e);
      for (int32_t i = 0; i < n; ++i) {
        const TFPoint p[2] = {{float(e[2 * i].X), float(e[2 * i].Y)}, {float(e[2 * i + 1].X), float(e[2 * i + 1].Y)}};
        // Set again before each pair of ends, so that the two strokes of a plus or cross stay
        // separate lines and are not joined end to end.
        F.SCNewFigure = 1;
        F.AddPolylineFP(p, 2);
      }
      break;
    }
    case 2:
      F.AddRoundRect(r, {float(W.Corners.X * K), float(W.Corners.Y * K)});
      break;
    case 3:
      F.AddArcPieChord(r, W.Form, W.Angle, W.Sweep);
      break;
    case 4:
      F.AddArcPieChordByPolyline(r, W.Form, W.Angle, W.Sweep, W.NumVertices);
      break;
    default:  // text rows, pictures, arrows and layer lines add nothing to a symbol
      break;
  }
}

// The kind and parameters of a shape record; false for the kinds that add
// nothing here (4 without parameters, 5 to 8).
bool ShapeParams(const TN_PointAttr2& M, WorkShape& W) {
  // Parameters are optional for kinds 1 to 3. Fields without a parameter keep what W already
  // holds, so callers pass a fresh WorkShape: kind 1 then gives an unturned plus, kind 2 square
  // corners and kind 3 a sweep of 360. Kind 4 has no usable default, because its vertex count
  // would be 0.
  TK_RArray* p = M.Params.Get();
  const void* v = TK_RArray::ALength(p) > 0 ? p->ElemPtr(0) : nullptr;
  W.Kind = M.Kind;
  switch (M.Kind) {
    case 1:
      if (v) {
        W.Form = static_cast<const TN_PA2StrokeShape*>(v)->Form;
        W.Angle = static_cast<const TN_PA2StrokeShape*>(v)->Angle;
      }
      return true;
    case 2:
      if (v) W.Corners = {static_cast<const TN_PA2RoundRect*>(v)->CornerX, static_cast<const TN_PA2RoundRect*>(v)->CornerY};
      return true;
    case 3:
      if (v) {
        const auto* e = static_cast<const TN_PA2EllipseFragm*>(v);
        W.Form = e->Form;
        W.Angle = e->StartAngle;
        W.Sweep = e->SweepAngle;
      }
      return true;
    case 4:
      if (!v) return false;
      {
        const auto* e = static_cast<const TN_PA2RegPolyFragm*>(v);
        W.Form = e->Form;
        W.Angle = e->StartAngle;
        W.Sweep = e->SweepAngle;
        W.NumVertices = e->NumVertices;
      }
      return true;
    default:
      return false;
  }
}

// The standard shapes of point attributes, in drawing order.
struct StdShape {
  uint16_t Flag;
  WorkShape W;
};
// Triangles: flag 1 with its apex up, flag 2 with its apex down (the
// polygon figure puts 90 degrees at the top).
constexpr float TriangleUpStart = 90, TriangleDownStart = -90;
// Each row holds kind, form, angle, sweep, vertex count and corners. The flags are independent
// bits, so a marker can ask for several shapes at once. Diamond and triangles are the same polygon
// kind with 4 and 3 vertices, and the two pluses differ only in their angle of 0 or 45.
constexpr StdShape StdMarkerShapes[] = {
    {N_pafRect, {2, 0, 0, 0, 0, {0, 0}}},
    {N_pafEllipse, {3, 2, 0, 360, 0, {0, 0}}},
    {N_pafDiamond, {4, 0, 90, 360, 4, {0, 0}}},
    {N_pafTriangleUp, {4, 0, TriangleUpStart, 360, 3, {0, 0}}},
    {N_pafTriangleDown, {4, 0, TriangleDownStart, 360, 3, {0, 0}}},
    {N_pafPlus, {1, 0, 0, 0, 0, {0, 0}}},
    {N_pafPlus45, {1, 0, 45, 0, 0, {0, 0}}},
    {N_pafCross, {1, 2, 0, 0, 0, {0, 0}}},
};
// Those of a point attribute's base: the ellipse whole, no second triangle.
constexpr StdShape StdBaseShapes[] = {
    {N_pafRect, {2, 0, 0, 0, 0, {0, 0}}},       {N_pafEllipse, {3, 0, 0, 0, 0, {0, 0}}},
    {N_pafDiamond, {4, 0, 90, 360, 4, {0, 0}}}, {N_pafTriangleUp, {4, 0, TriangleUpStart, 360, 3, {0, 0}}},
    {N_pafPlus, {1, 0, 0, 0, 0, {0, 0}}},       {N_pafPlus45, {1, 0, 45, 0, 0, {0, 0}}},
    {N_pafCross, {1, 2, 0, 0, 0, {0, 0}}},
};

// The standard shapes asked for by the flags, then the marker's own kind.
void AddMarkerShapes(TN_ShapeCoords& F, const TN_PointAttr2& M, double K) {
  // All shapes go into the one figure F, so they share the fill, border and width of the symbol
  // that owns it. The marker's own kind comes on top of the flagged shapes and does not replace
  // them.
  for (const StdShape& s : StdMarkerShapes)
    if (M.Flags & s.Flag) AddShape(F, s.W, M.S, K);
  WorkShape W;
  if (!ShapeParams(M, W)) return;
  AddShape(F, W, M.S, K);
}

// The canvas's extra character spacing (pixels), set when it changes.
void SetCharExtra(TN_OCanvas& C, int32_t Extra) {
  // The comparison relies on CurCharExtra matching the device. Spacing set on the device by
  // another way would leave the two apart, and a later call here could then skip a needed change.
  if (Extra == C.CurCharExtra) return;
  C.Device().SetCharExtra(Extra);
  C.CurCharExtra = Extra;
}

// A text row's font (nullptr: the library's default) at the row's size in
// LSU (0: the font's own size).
void SelectRowFont(TN_OCanvas& C, const TN_PA2TextRow& R) {
  // The sign separates the two uses of the last argument: a row size of 12 LSU goes in as -12,
  // while 1 keeps the font's own size. A reference to some other kind of object casts to nullptr
  // and so also gives the default font.
  N_SetUDFont(dynamic_cast<TN_UDLogFont*>(K_GetUDRefAt(R.Font)), C, R.FontSize > 0 ? -R.FontSize : 1.0f);
}

// A text row as a marker adds nothing to the symbol's figure; it leaves the
// canvas with the row's font, its extra spacing and its text colour (the
// marker's border colour, resolved by the owner). A negative colour leaves
// the canvas as it was.
void SetRowMarkerText(TN_OCanvas& C, const TN_PointAttr2& M, int32_t TextColor) {
  TK_RArray* p = M.Params.Get();
  // Nothing is put back afterwards, so when several markers are text rows, the last one
  // PrepMarkers handles decides the font, spacing and colour the canvas keeps.
  if (M.Kind != 5 || TK_RArray::ALength(p) == 0 || TextColor < 0) return;
  const auto& R = *static_cast<const TN_PA2TextRow*>(p->ElemPtr(0));
  SelectRowFont(C, R);
  SetCharExtra(C, C.LSUToPix(R.CharSpacing));
  C.SetFontAttribs(TextColor, -2);
}

void AddPosition(TN_PrepMarker& PM, TFPoint P) {
  // The array's length is its capacity and NumPositions the number in use. Positions are rounded
  // to whole pixels, so every copy of a symbol is shifted by whole pixels and keeps the same form.
  if (PM.Positions.Length() <= PM.NumPositions) PM.Positions.SetLength(N_NewCapacity(PM.NumPositions + 1, 0));
  PM.Positions[PM.NumPositions++] = {ngeom::Round(P.X), ngeom::Round(P.Y)};
}
}  // namespace

TK_RArray* N_DefContAttrs() {
  if (!g_defContAttrs) {
    g_defContAttrs = K_RCreateByTypeName("TN_ContAttr", 1, 0);
    N_InitContAttrElems(g_defContAttrs, 0, 1);
  }
  return g_defContAttrs;
}

TK_RArray* N_DefContAttrs2() {
  if (!g_defContAttrs2) {
    g_defContAttrs2 = K_RCreateByTypeName("TN_ContAttr", 1, 0);
    N_InitContAttrElems(g_defContAttrs2, 0, 1);
    // The one difference from N_DefContAttrs: -1 means no fill, so a figure drawn with this record
    // gets only its border.
    static_cast<TN_ContAttr*>(g_defContAttrs2->ElemPtr(0))->FillColor = -1;
  }
  return g_defContAttrs2;
}

void N_FreeDefContAttrs() {
  if (g_defContAttrs) TK_RArray::ARelease(g_defContAttrs);
  g_defContAttrs = nullptr;
  if (g_defContAttrs2) TK_RArray::ARelease(g_defContAttrs2);
  g_defContAttrs2 = nullptr;
}

// ---------------------------------------------------------------- pixel paths

void TN_GlobCont::DrawPixPolyDraw(const TPoint* P, const uint8_t* Types, int32_t N, int32_t FillColor,
                                  int32_t BorderColor, int32_t NDashes, const float* Dashes, int32_t PenFlags,
                                  float Width) {
  // A colour of -1 means none, so with both at -1 there is nothing to paint. The other pixel path
  // methods end in this one and rely on its check of the output mode.
  if ((FillColor == -1 && BorderColor == -1) || N < 2 || GCOutMode != N_omCanvas || !DstOCanv) return;
  TN_OCanvas& C = *DstOCanv;
  C.Path.BeginPath();
  N_PolyDraw(C.Path, P, Types, N);
  C.Path.EndPath();
  // DrawCurPath takes width, pen flags, dashes and their count, which is the reverse of this
  // method's own parameter order.
  C.DrawCurPath(FillColor, BorderColor, Width, PenFlags, Dashes, NDashes);
}

void TN_GlobCont::DrawPixTypedPoints(const int32_t* T, int32_t NInts, int32_t FillColor, int32_t BorderColor,
                                     int32_t NDashes, const float* Dashes, int32_t PenFlags, float Width) {
  // The input is triples of type, x and y, and NInts counts integers, not points. Six integers
  // {PT_MOVETO, 10, 20, PT_LINETO, 30, 40} give n = 2 and a line from (10, 20) to (30, 40). An
  // incomplete triple at the end is dropped.
  const int32_t n = NInts / 3;
  if (n <= 1 || !DstOCanv) return;
  TN_OCanvas& C = *DstOCanv;
  if (C.PDPoints.Length() < n) C.PDPoints.SetLength(N_NewCapacity(n, 0));
  if (C.PDTypes.Length() < n) C.PDTypes.SetLength(N_NewCapacity(n, 0));
  for (int32_t i = 0; i < n; ++i) {
    C.PDTypes[i] = uint8_t(T[3 * i]);
    C.PDPoints[i] = {T[3 * i + 1], T[3 * i + 2]};
  }
  DrawPixPolyDraw(C.PDPoints.data(), C.PDTypes.data(), n, FillColor, BorderColor, NDashes, Dashes, PenFlags, Width);
}

void TN_GlobCont::DrawPixPolyPath(const TPoint* P, int32_t N, int32_t FillColor, int32_t BorderColor, int32_t NDashes,
                                  const float* Dashes, int32_t PenFlags, float Width) {
  if (N < 2 || !DstOCanv) return;
  TN_OCanvas& C = *DstOCanv;
  if (C.PDTypes.Length() < N) C.PDTypes.SetLength(N_NewCapacity(N, 0));
  C.PDTypes[0] = PT_MOVETO;
  for (int32_t i = 1; i < N; ++i) C.PDTypes[i] = PT_LINETO;
  // When the last point repeats the first, the figure is marked closed, so the border is joined at
  // that corner instead of ending there twice.
  if (P[N - 1] == P[0]) C.PDTypes[N - 1] |= PT_CLOSEFIGURE;
  DrawPixPolyDraw(P, C.PDTypes.data(), N, FillColor, BorderColor, NDashes, Dashes, PenFlags, Width);
}

void TN_GlobCont::DrawPixPolyline(const TPoint* P, int32_t N, int32_t BorderColor, int32_t NDashes,
                                  const float* Dashes, int32_t PenFlags, float Width) {
  // The fill is fixed at -1, so a polyline whose ends meet gets its closing corner but is not
  // filled.
  DrawPixPolyPath(P, N, -1, BorderColor, NDashes, Dashes, PenFlags, Width);
}

// ---------------------------------------------------------------- figures

void TN_GlobCont::PrepMarkers(int32_t K, TK_RArray* A) {
  // Fills the markers of buffer K: for each contour record, the symbols drawn about the origin and
  // the pixel positions where they are repeated. It reads the buffer's flat lines and scaled
  // dashes, so DrawShape has to prepare both for the current figure first.
  TN_GContBuf& B = *GCBufs[size_t(K)];
  const int32_t n = TK_RArray::ALength(A);
  if (int32_t(B.Markers.size()) < n) B.Markers.resize(size_t(n));
  const double k = DstOCanv ? DstOCanv->ShiftLSUPix : 1.0, lk = DstOCanv ? DstOCanv->LineLSUPix : 1.0;
  for (int32_t e = 0; e < n; ++e) {
    const TN_ContAttr& E = ContAt(A, e);
    TN_PrepMarker& PM = B.Markers[size_t(e)];
    PM.NumSymbols = PM.NumPositions = 0;
    TK_RArray* M = E.Markers.Get();
    const int32_t nm = TK_RArray::ALength(M);
    if (nm == 0) continue;
    for (int32_t j = 0; j < nm; ++j) {
      const TN_PointAttr2& mk = *static_cast<const TN_PointAttr2*>(M->ElemPtr(j));
      // With the one-symbol flag, only the first marker opens a symbol and sets its colours; the
      // others add their shapes to it. Three markers thus give one symbol with the flag and three
      // without. The test for j == 0 also guarantees that a symbol exists when the shapes are
      // added below.
      if (j == 0 || !(E.Flags & N_cafOneSymbol)) {
        if (int32_t(PM.Symbols.size()) <= PM.NumSymbols) PM.Symbols.push_back(std::make_unique<TN_MarkerSymbol>());
        TN_MarkerSymbol& S = *PM.Symbols[size_t(PM.NumSymbols++)];
        // A value of -2 in the marker means it takes the contour record's own value; the same
        // holds for the border colour and width.
        S.FillColor = mk.S.FillColor == -2 ? E.FillColor : mk.S.FillColor;
        S.BorderColor = mk.S.BorderColor == -2 ? E.BorderColor : mk.S.BorderColor;
        S.BorderWidth = mk.S.BorderWidth == -2.0f ? E.BorderWidth : mk.S.BorderWidth;
        S.PenFlags = mk.S.PenFlags | 0x10000;
        S.Figure.Clear();
      }
      AddMarkerShapes(PM.Symbols[size_t(PM.NumSymbols - 1)]->Figure, mk, k);
      if (DstOCanv) SetRowMarkerText(*DstOCanv, mk, mk.S.BorderColor == -2 ? E.BorderColor : mk.S.BorderColor);
    }
    // Here the dash list serves as marker spacing. A record beyond the stored lists gets an empty
    // one, which turns off placement along the line.
    const std::vector<float>& D = B.Dashes.size() > size_t(e) ? B.Dashes[size_t(e)] : std::vector<float>{};
    for (int32_t l = 0; l < B.NumFlatLines; ++l) {
      const TN_OneFlatLine& F = B.FlatLines[size_t(l)];
      if (F.NumPoints == 0) continue;
      if (E.Flags & N_cafFirstPoints) AddPosition(PM, F.Points[0]);
      if (E.Flags & N_cafLastPoints) AddPosition(PM, F.Points[F.NumPoints - 1]);
      // Inner points run from index 1 to NumPoints - 2, so together with the first and last flags
      // each point gets a marker. On a flattened curve they include the chord points added by
      // AddBezier, not only the vertices of the figure.
      if (E.Flags & N_cafInnerPoints)
        for (int32_t i = 1; i < F.NumPoints - 1; ++i) AddPosition(PM, F.Points[i]);
      if ((E.Flags & N_cafAlongLine) && D.size() >= 2 && F.NumPoints >= 2) {
        // The first dash is the distance to the first marker and the second the step between
        // markers, both turned into pixels. With dashes 5 and 20 at 2 pixels per LSU, markers
        // stand 10, 50 and 90 pixels along a line of 100. Kk, Ff and P carry the place from one
        // step to the next, and a negative Kk ends the walk. A step of 0 or less would not
        // advance, so it leaves just one marker.
        const double d0 = D[0] * lk, d1 = D[1] * lk;
        int32_t Kk = 0;
        float Ff = 0;
        TFPoint P = F.Points[0];
        if (d0 > 0) N_StepAlongFLine(F.Points.data(), F.Lengths, F.NumPoints - 1, d0, Kk, Ff, P);
        while (Kk >= 0) {
          AddPosition(PM, P);
          if (d1 <= 0) break;
          N_StepAlongFLine(F.Points.data(), F.Lengths, F.NumPoints - 1, d1, Kk, Ff, P);
        }
      }
    }
  }
}

void TN_GlobCont::DrawShape(TN_ShapeCoords* F, TK_RArray* A, TFPoint S) {
  // GCBufInd works as a nesting level. This call uses buffer k and raises the index while it
  // draws, so a DrawShape started before it ends takes the next buffer and leaves these lines and
  // markers alone. Buffers are held by pointer, so B stays valid when the list grows.
  const int32_t k = GCBufInd;
  if (int32_t(GCBufs.size()) < k + 1)
    while (int32_t(GCBufs.size()) < k + 10) GCBufs.push_back(std::make_unique<TN_GContBuf>());
  TN_GContBuf& B = *GCBufs[size_t(k)];
  if (!F || F->SCNumBufs == 0 || !DstOCanv) return;
  if (TK_RArray::ALength(A) == 0) A = N_DefContAttrs();
  const int32_t n = TK_RArray::ALength(A);
  int32_t D = 0;
  bool M = false, H = false;
  // D counts the records that paint the figure itself; M and H tell whether some record has
  // markers or dashes. These decide which of the preparation steps below are run.
  for (int32_t i = 0; i < n; ++i) {
    const TN_ContAttr& E = ContAt(A, i);
    if (!(E.Flags & N_cafMarkersOnly)) ++D;
    M = M || ALen(E.Markers) > 0;
    H = H || ALen(E.Dashes) > 0;
  }
  if (D == 0 && !M) return;
  GCBufInd = k + 1;
  TN_OCanvas& C = *DstOCanv;
  if (M || H) {
    F->CreateGDIPath(C.Path, S);
    // A result of zero or less is treated as a path without points: no flat lines are stored, and
    // so no marker positions are found.
    const int32_t np = N_GetPathPoints(C.Path, B.PathPoints, B.PathTypes);
    FlattenPath(B, np > 0 ? np : 0);
  }
  if (H) {
    if (int32_t(B.Dashes.size()) < n) B.Dashes.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      const TN_ContAttr& E = ContAt(A, i);
      TK_RArray* d = E.Dashes.Get();
      const int32_t nd = TK_RArray::ALength(d);
      // Brings dashes to LSU: unit 1 is millimetres, 2 pixels, 3 multiples of the border width,
      // and others are LSU already. A dash of 6 pixels at 2 pixels per LSU becomes 3, and a dash
      // of 2 with border width 1.5 also becomes 3.
      const double f = E.DashUnit == 1 ? MmLSU : E.DashUnit == 2 ? 1.0 / C.LineLSUPix : E.DashUnit == 3 ? E.BorderWidth : 1.0;
      std::vector<float>& out = B.Dashes[size_t(i)];
      out.resize(size_t(nd));
      for (int32_t j = 0; j < nd; ++j) out[size_t(j)] = float(*static_cast<const float*>(d->ElemPtr(j)) * f);
    }
  } else {
    for (std::vector<float>& d : B.Dashes) d.clear();  // none from an earlier figure
  }
  if (M) PrepMarkers(k, A);
  if (GCOutMode == N_omCanvas) {
    for (int32_t i = 0; i < n; ++i) {
      const TN_ContAttr& E = ContAt(A, i);
      if (!(E.Flags & N_cafMarkersOnly) && (E.FillColor != -1 || E.BorderColor != -1)) {
        // The path is built anew for each record, because the markers of the record before were
        // drawn through the same path object.
        F->CreateGDIPath(C.Path, S);
        // With the solid flag, the dashes do not break up the border but still give the marker
        // spacing used in PrepMarkers.
        const bool dashed = H && !(E.Flags & N_cafSolid) && !B.Dashes[size_t(i)].empty();
        C.DrawCurPath(E.FillColor, E.BorderColor, E.BorderWidth, E.PenFlags,
                      dashed ? B.Dashes[size_t(i)].data() : nullptr, dashed ? int32_t(B.Dashes[size_t(i)].size()) : 0);
      }
      if (!M || ALen(E.Markers) == 0) continue;
      TN_PrepMarker& PM = B.Markers[size_t(i)];
      for (int32_t s = 0; s < PM.NumSymbols; ++s) {
        TN_MarkerSymbol& Y = *PM.Symbols[size_t(s)];
        if (Y.Figure.SCNumBufs == 0 || (Y.FillColor == -1 && Y.BorderColor == -1)) continue;
        // The symbol's path is read back once and then shifted for each position: a point (-3, 2)
        // at position (100, 50) lands on (97, 52). The source points stay in PixPoints and only
        // the copy in PDPoints changes, so shifts do not add up.
        Y.Figure.CreateGDIPath(C.Path, {0, 0});
        const int32_t np = N_GetPathPoints(C.Path, C.PixPoints, C.PDTypes);
        if (np <= 0) continue;
        if (C.PDPoints.Length() < np) C.PDPoints.SetLength(N_NewCapacity(np, 0));
        for (int32_t p = 0; p < PM.NumPositions; ++p) {
          N_ShiftIPoints(C.PixPoints.data(), C.PDPoints.data(), np, PM.Positions[p]);
          C.Path.BeginPath();
          N_PolyDraw(C.Path, C.PDPoints.data(), C.PDTypes.data(), np);
          C.Path.EndPath();
          C.DrawCurPath(Y.FillColor, Y.BorderColor, Y.BorderWidth, Y.PenFlags);
        }
      }
    }
  }
  // Gives the buffer back to the next figure. A return added anywhere after the index was raised
  // must do this too, or the level stays too high.
  GCBufInd = k;
}

// ---------------------------------------------------------------- arrows

void TN_GlobCont::DrawSArrow(const TN_SArrowParams& R) {
  TN_ShapeCoords F;
  if (R.Flags & 1) {
    const TFPoint seg[2] = {R.Start, R.End};
    F.SCNewFigure = 1;
    F.AddPolylineFP(seg, 2);
    DrawShape(&F, R.ContAttrs);
    return;
  }
  if (!DstOCanv) return;
  TN_OCanvas& C = *DstOCanv;
  const TPoint P{ngeom::Round(R.Start.X), ngeom::Round(R.Start.Y)}, Q{ngeom::Round(R.End.X), ngeom::Round(R.End.Y)};
  const double dx = double(Q.X) - P.X, dy = double(Q.Y) - P.Y, L = std::hypot(dx, dy);
  if (L == 0) return;
  // The outline runs from one side of the start (0) along the shaft (1), out to the head's corner
  // (2), to the tip (3), and back by the other corner (4) and shaft side (5, 6). Point 7 repeats
  // point 0 to close it.
  TPoint o[8];
  C.CalcWidthSegment(P, Q, R.ShaftWidth, o[6], o[0]);
  o[7] = o[0];
  const double t = C.LSUToPix(R.ShaftEnd);
  // ShaftEnd and HeadLength are both measured back from the tip. For an arrow of 100 pixels with
  // values of 20 and 30 pixels, the shaft's sides stop at 80 and the head's corners lie at 70,
  // which sweeps the head backwards.
  const TPoint V{ngeom::Round(dx * (L - t) / L), ngeom::Round(dy * (L - t) / L)};
  o[1] = N_AddIPoints(o[0], V);
  o[5] = N_AddIPoints(o[6], V);
  const double h = C.LSUToPix(R.HeadLength);
  const TPoint Hp = N_AddIPoints(P, {ngeom::Round(dx * (L - h) / L), ngeom::Round(dy * (L - h) / L)});
  // The segment is given from the head's base back to the start, against the arrow's direction.
  // That swaps the two sides, so o[2] falls on the side of o[1] and the outline does not cross
  // itself.
  C.CalcWidthSegment(Hp, P, R.HeadWidth, o[2], o[4]);
  o[3] = Q;
  F.SCNewFigure = 1;
  F.AddPolylineIP(o, 8);
  DrawShape(&F, R.ContAttrs);
}

// ---------------------------------------------------------------- point signs

namespace {
// The pixel rect of a point shape at P: about its aligned and shifted
// centre, half sizes of at least one pixel (K pixels per LSU); C the centre.
TRect SignRect(const TN_PointShape& S, TPoint P, double K, TPoint* C = nullptr) {
  const TPoint c = N_AddIPoints(P, {ngeom::Round(((0.5 - S.AlignX) * S.SizeX + S.ShiftX) * K),
                                    ngeom::Round(((0.5 - S.AlignY) * S.SizeY + S.ShiftY) * K)});
  // One pixel is taken off because both edges belong to the rect: a size of 11 pixels gives a half
  // size of 5, from c - 5 to c + 5. A size of 0 still gives a half size of 1.
  const TPoint h{std::max(ngeom::Round((S.SizeX * K - 1) * 0.5), 1), std::max(ngeom::Round((S.SizeY * K - 1) * 0.5), 1)};
  if (C) *C = c;
  return {c.X - h.X, c.Y - h.Y, c.X + h.X, c.Y + h.Y};
}

// Shape W with attributes S at pixel point P (DrawPixPointShape's body).
void DrawPointShape(TN_GlobCont& G, const WorkShape& W, const TN_PointShape& S, TPoint P) {
  TN_OCanvas& C = *G.DstOCanv;
  const double k = C.ShiftLSUPix;
  TPoint c;
  const TRect r = SignRect(S, P, k, &c);
  const int32_t pen = S.PenFlags | 0x10000;
  switch (W.Kind) {
    case 1: {
      TDPoint e[4];
      const int32_t n = StrokeEnds(W, {double(c.X), double(c.Y)},
                                   {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)}, e);
      for (int32_t i = 0; i < n; ++i) {
        const TPoint p[2] = {N_DPToIP(e[2 * i]), N_DPToIP(e[2 * i + 1])};
        G.DrawPixPolyline(p, 2, S.BorderColor, 0, nullptr, pen, S.BorderWidth);
      }
      break;
    }
    case 2:
      C.DrawPixRoundRect(r, {ngeom::Round(W.Corners.X * 0.5 * k), ngeom::Round(W.Corners.Y * 0.5 * k)}, S.FillColor,
                         S.BorderColor, S.BorderWidth);
      break;
    case 3: {
      // The returned n counts integers, three for each point, which is what DrawPixTypedPoints
      // expects.
      const int32_t n =
          N_AddEllipseFragmPoints(&C, C.ArcTriples, 0, c.X, c.Y, c.X - r.Left, c.Y - r.Top, W.Angle, W.Sweep, 0);
      G.DrawPixTypedPoints(C.ArcTriples.data(), n, S.FillColor, S.BorderColor, 0, nullptr, pen, S.BorderWidth);
      break;
    }
    case 4: {
      // This case draws the path itself and so has to check the output mode, which the stroke and
      // ellipse cases leave to DrawPixPolyDraw.
      if (G.GCOutMode != N_omCanvas) break;
      TN_ShapeCoords F;
      F.AddArcPieChordByPolyline({float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)}, W.Form, W.Angle,
                                 W.Sweep, W.NumVertices);
      F.CreateGDIPath(C.Path, {0, 0});
      C.DrawCurPath(S.FillColor, S.BorderColor, S.BorderWidth, pen);
      break;
    }
    default:  // text rows, pictures, arrows and layer lines: not drawn here
      break;
  }
}

// Kind 5: the row's text in its font and size, its size taken from the text
// extent, in the border colour (nothing for a negative one) at the top-left
// of its rect.
void DrawTextRow(TN_GlobCont& G, const TN_PointAttr2& W, TPoint P) {
  TK_RArray* p = W.Params.Get();
  if (TK_RArray::ALength(p) == 0 || W.S.BorderColor < 0) return;
  const auto& R = *static_cast<const TN_PA2TextRow*>(p->ElemPtr(0));
  const std::string text = R.Text.Str();
  if (text.empty()) return;
  TN_OCanvas& C = *G.DstOCanv;
  SelectRowFont(C, R);
  // Font and spacing must both be set before the text is measured, or the extent would not match
  // what is drawn. The old spacing is kept here and put back at the end.
  const int32_t oldExtra = C.CurCharExtra;
  SetCharExtra(C, C.LSUToPix(R.CharSpacing));
  const TPoint e = C.GetStringSize(text);
  // Works on a copy whose size is the measured text, so alignment follows the real extent: with
  // AlignX 0.5 and no shift, a text 40 pixels wide starts about 20 pixels left of P.
  TN_PointShape S = W.S;
  S.SizeX = float(e.X / C.ShiftLSUPix);
  S.SizeY = float(e.Y / C.ShiftLSUPix);
  const TRect r = SignRect(S, P, C.ShiftLSUPix);
  C.SetFontAttribs(S.BorderColor, -1);
  C.DrawPixString({r.Left, r.Top}, text);
  SetCharExtra(C, oldExtra);
}

// Kind 8: the parts of the layer's items as polylines in the rect of the
// shape's size about P, layer units taken as LSU from the rect's left and
// bottom (Y up); one path per item, or one for all with flag 1, each filled
// and stroked with the shape's attributes.
void DrawLayerLines(TN_GlobCont& G, const TN_PointAttr2& W, TPoint P) {
  TK_RArray* p = W.Params.Get();
  if (TK_RArray::ALength(p) == 0 || (W.S.FillColor == -1 && W.S.BorderColor == -1)) return;
  const auto& R = *static_cast<const TN_PA2PolyLine*>(p->ElemPtr(0));
  auto* L = dynamic_cast<TN_ULines*>(K_GetUDRefAt(R.Lines));
  if (!L) return;
  const int32_t firstItem = R.FirstItem, numItems = R.NumItems;  // packed fields: copied, not bound
  // A negative first item counts as 0, and a count of 0 or less means up to the layer's end. With
  // first 3, count 4 and a layer of 5 items, last is 5 and items 3 and 4 are drawn. The sum is
  // made in 64 bits so that a huge count cannot overflow.
  const int32_t first = std::max(firstItem, 0);
  const int32_t last = numItems > 0 ? int32_t(std::min<int64_t>(int64_t(first) + numItems, L->WrkNumItems)) : L->WrkNumItems;
  if (first >= last) return;
  TN_OCanvas& C = *G.DstOCanv;
  const double k = C.ShiftLSUPix;
  const TRect r = SignRect(W.S, P, k);
  const int32_t left = r.Left, bottom = r.Bottom;
  const bool onePath = R.Flags & 1;
  TN_DPArray part;
  auto finish = [&] {
    C.Path.EndPath();
    C.DrawCurPath(W.S.FillColor, W.S.BorderColor, W.S.BorderWidth, W.S.PenFlags | 0x10000);
  };
  if (onePath) C.Path.BeginPath();
  for (int32_t i = first; i < last; ++i) {
    if (!onePath) C.Path.BeginPath();
    const int32_t np = L->GetNumParts(i);
    for (int32_t j = 0; j < np; ++j) {
      L->GetPartDCoords(i, j, part);
      const int32_t n = part.Length();
      if (n < 2) continue;
      if (C.PDPoints.Length() < n) C.PDPoints.SetLength(N_NewCapacity(n, 0));
      if (C.PDTypes.Length() < n) C.PDTypes.SetLength(N_NewCapacity(n, 0));
      for (int32_t q = 0; q < n; ++q) {
        // Layer Y grows upwards and pixel Y downwards, hence the subtraction. With left 100,
        // bottom 200 and 2 pixels per LSU, the layer point (5, 10) goes to pixel (110, 180).
        C.PDPoints[q] = {left + ngeom::Round(part[q].X * k), bottom - ngeom::Round(part[q].Y * k)};
        C.PDTypes[q] = q == 0 ? PT_MOVETO : PT_LINETO;
      }
      N_PolyDraw(C.Path, C.PDPoints.data(), C.PDTypes.data(), n);
    }
    if (!onePath) finish();
  }
  if (onePath) finish();
}

// A shape record at pixel point P: text rows and layer lines here, the
// figure kinds by DrawPointShape.
void DrawPointRecord(TN_GlobCont& G, const TN_PointAttr2& W, TPoint P) {
  WorkShape S;
  if (W.Kind == 5)
    DrawTextRow(G, W, P);
  else if (W.Kind == 8)
    DrawLayerLines(G, W, P);
  else if (ShapeParams(W, S))
    DrawPointShape(G, S, W.S, P);
}

// Switches the canvas to advanced mode for a drawing and back.
struct AdvancedModeScope {
  TN_OCanvas* C;
  bool Old;
  // The canvas is kept only for canvas output; otherwise C is nullptr and both ends do nothing.
  // The earlier mode is read before it is changed, so a scope opened inside another leaves
  // advanced mode on.
  explicit AdvancedModeScope(TN_GlobCont& G) : C(G.GCOutMode == N_omCanvas ? G.DstOCanv : nullptr) {
    Old = C && C->AdvancedMode;
    if (C) C->SetAdvancedMode(true);
  }
  ~AdvancedModeScope() {
    if (C) C->SetAdvancedMode(Old);
  }
};
}  // namespace

void TN_GlobCont::DrawPixPointShape(const TN_PointAttr2& W, TPoint P) {
  if (!DstOCanv) return;
  AdvancedModeScope mode(*this);
  DrawPointRecord(*this, W, P);
}

void TN_GlobCont::DrawPixPointAttr2(TPoint P, const TN_PointAttr1* Base, int32_t N, const TN_PointAttr2* Shapes) {
  if (!DstOCanv) return;
  const TN_PointAttr1 B = Base ? *Base : TN_PointAttr1{};
  AdvancedModeScope mode(*this);
  // Given shapes replace the base's own flagged shapes; the base then only supplies the colours
  // and width that a shape marks with -2. Each record is copied first, so the caller's array is
  // not changed.
  if (Shapes && N > 0) {
    for (int32_t i = 0; i < N; ++i) {
      TN_PointAttr2 W = Shapes[i];
      if (W.S.FillColor == -2) W.S.FillColor = B.S.FillColor;
      if (W.S.BorderColor == -2) W.S.BorderColor = B.S.BorderColor;
      if (W.S.BorderWidth == -2.0f) W.S.BorderWidth = B.S.BorderWidth;
      DrawPointRecord(*this, W, P);
    }
    return;
  }
  for (const StdShape& s : StdBaseShapes)
    if (B.Flags & s.Flag) DrawPointShape(*this, s.W, B.S, P);
}

void TN_GlobCont::DrawUserPointAttr2(TDPoint U, const TN_PointAttr1* Base, int32_t N, const TN_PointAttr2* Shapes) {
  if (!DstOCanv) return;
  DrawPixPointAttr2(N_AffConvDPToIP(DstOCanv->U2P, U), Base, N, Shapes);
}

void TN_GlobCont::DrawUserLineAttr(const TDPoint* Q, int32_t N, const TN_LineAttr& L) {
  if (!DstOCanv || N < 1) return;
  TN_OCanvas& C = *DstOCanv;
  // Covers the first half of the first segment: from (0, 0) to (10, 4) it ends at (5, 2). It is
  // drawn first, so the vertex signs and then the whole line lie over it.
  if (L.HalfColor != -1 && N >= 2) {
    const TDPoint half[2] = {Q[0], {(Q[0].X + Q[1].X) * 0.5, (Q[0].Y + Q[1].Y) * 0.5}};
    C.DrawUserDPolyline(half, 2, L.HalfColor, L.HalfWidth);
  }
  // The border colour alone decides whether signs are drawn. Point 0 can get both signs, with the
  // first-vertex sign on top.
  if (L.Vertex.S.BorderColor != -1)
    for (int32_t i = 0; i < N; ++i) DrawUserPointAttr2(Q[i], &L.Vertex, 0, nullptr);
  if (L.FirstVertex.S.BorderColor != -1) DrawUserPointAttr2(Q[0], &L.FirstVertex, 0, nullptr);
  if (L.LineColor != -1) C.DrawUserDPolyline(Q, N, L.LineColor, L.LineWidth);
}

void TN_GlobCont::DrawString(std::string_view S, TFPoint P, const TN_StrPosParams* R) {
  if (GCOutMode != N_omCanvas || !DstOCanv) return;
  const TFPoint o = DstOCanv->CalcStringPos(S, R);
  DstOCanv->DrawPixString({ngeom::Round(double(P.X) + o.X), ngeom::Round(double(P.Y) + o.Y)}, S);
}

void TN_GlobCont::DrawTextLine(TN_TextItem* Items, int32_t N, TPoint Origin, const TN_OneTextBlock* Blocks) {
  if (GCOutMode != N_omCanvas || !DstOCanv || N <= 0 || !Items || !Blocks) return;
  TN_OCanvas& C = *DstOCanv;
  // Each item's BaseY is the text's baseline, so the device has to align by baseline while the
  // items are drawn.
  const uint32_t oldAlign = C.Device().SetTextAlign(TA_BASELINE);
  for (int32_t i = 0; i < N; ++i) {
    TN_TextItem& T = Items[i];
    if (T.BlockInd < 0) continue;
    const TN_OneTextBlock& B = Blocks[T.BlockInd];
    // A block's own font array takes precedence, and the font object is used only when that array
    // is empty.
    if (TK_RArray* nf = B.OTBNFont.Get(); TK_RArray::ALength(nf) > 0)
      N_SetNFont(nf, C, 0);
    else
      N_SetUDFont(dynamic_cast<TN_UDLogFont*>(K_GetUDRefAt(B.OTBUDFont)), C, 1);
    C.SetFontAttribs(B.OTBTextColor, B.OTBBackColor);
    std::string text;
    // Kind 0 takes a slice of the block's text. A start outside the text gives an empty string,
    // and a count past the end is cut: from "abcdef", First 4 and Count 10 give "ef". Kinds 1 and
    // 2 draw a fixed character and ignore the block's text.
    if (T.Kind == 0) {
      const std::string all = B.OTBText.Str();
      if (T.First >= 0 && size_t(T.First) < all.size() && T.Count > 0) text = all.substr(size_t(T.First), size_t(T.Count));
    } else if (T.Kind == 1) {
      text = "-";
    } else if (T.Kind == 2) {
      text = ">";
    }
    const int32_t x = p3::CheckedAdd32(Origin.X, T.X), y = p3::CheckedAdd32(Origin.Y, T.BaseY);
    // Set before the drawing test, so an item with empty text or a text colour of -1 still gets
    // its rect. Items without a block were skipped above and keep their old one.
    T.OutRect = {x, y, p3::CheckedAdd32(x, T.Width), p3::CheckedAdd32(y, 10)};
    if (!text.empty() && B.OTBTextColor != -1) C.DrawPixString({x, y}, text);
  }
  // The former alignment returns, but the font does not: the canvas keeps the font of the last
  // item that had a block.
  C.Device().SetTextAlign(oldAlign);
  C.SetFontAttribs(0, -1);
}
