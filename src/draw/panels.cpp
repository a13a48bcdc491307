// The drawing context's panels: the rects of a TN_CPanel inside an outer
// rect (margins, border or side widths, paddings) and their drawing as a
// rounded border with background, side strips or a plain fill. Framed
// components, table cells, legends and text boxes call them.
#include <algorithm>

#include "draw/context.h"
#include "draw/draw_globals.h"
#include "tree/record_array.h"

namespace {
// The panel records of A, or nullptr when A is nil, empty or of another type.
const TN_CPanel* PanelsOf(TK_RArray* A) {
  if (TK_RArray::ALength(A) == 0 || N_SPLTCPanel < 0 || A->ElemType().TypeCode != N_SPLTCPanel) return nullptr;
  return static_cast<const TN_CPanel*>(A->ElemPtr(0));
}

enum { sLeft, sTop, sRight, sBottom };
}  // namespace

void TN_GlobCont::FillPixRect(const TRect& R, int32_t Color) {
  if (Color == -1 || GCOutMode != N_omCanvas || !DstOCanv) return;
  N_FillPixRect(DstOCanv->Device(), R, Color);
}

void TN_GlobCont::CalcOneCPanelRects(const TN_CPanel& P, const TRect& O, TRect& Content, TN_CPanelRects* R) {
  const TRect m = SizeToPixRect(P.Margins), p = SizeToPixRect(P.Paddings);
  TN_CPanelRects r;
  r.BorderWidth = P.BorderColor == -1 || !DstOCanv ? 0 : DstOCanv->LSUToPix1(P.BorderWidth);
  const TRect E{O.Left + m.Left, O.Top + m.Top, O.Right - m.Right, O.Bottom - m.Bottom};
  r.BorderRect = E;
  TK_RArray* sides = P.Sides.Get();
  if (!sides) {
    const int32_t bw = r.BorderWidth;
    Content = {E.Left + bw + p.Left, E.Top + bw + p.Top, E.Right - bw - p.Right, E.Bottom - bw - p.Bottom};
  } else {
    for (int i = 0; i < 4; ++i) {
      TN_CPanelSide s{-2, -2.0f};
      if (i < TK_RArray::ALength(sides)) s = *static_cast<const TN_CPanelSide*>(sides->ElemPtr(i));
      if (s.Color == -2) s.Color = P.BorderColor;
      if (s.Color == -1) s.Width = -1.0f;
      if (s.Width == -2.0f) s.Width = P.BorderWidth;
      r.Sides[i].Color = s.Color;
      r.Sides[i].Width = s.Width >= 0 && DstOCanv ? DstOCanv->LSUToPix1(s.Width) : 0;
    }
    Content = {E.Left + r.Sides[sLeft].Width + p.Left, E.Top + r.Sides[sTop].Width + p.Top,
               E.Right - r.Sides[sRight].Width - p.Right, E.Bottom - r.Sides[sBottom].Width - p.Bottom};
  }
  if (R) *R = r;
}

void TN_GlobCont::CalcCPanelRects(TK_RArray* Panels, const TRect& O, TRect& Content, TN_CPanelRects* R) {
  const TN_CPanel* P = PanelsOf(Panels);
  if (!P) {
    Content = O;
    return;
  }
  CalcOneCPanelRects(*P, O, Content, R);
}

namespace {
// The strips of the side borders: where two meet, the wider keeps the corner.
void DrawSideStrips(TN_GlobCont& G, const TN_CPanelRects& R) {
  const TRect& E = R.BorderRect;
  const int32_t l = R.Sides[sLeft].Width, t = R.Sides[sTop].Width, r = R.Sides[sRight].Width,
                b = R.Sides[sBottom].Width;
  auto strip = [&](int side, TRect S) {
    if (R.Sides[side].Width > 0 && R.Sides[side].Color != -2) G.FillPixRect(S, R.Sides[side].Color);
  };
  strip(sLeft, {E.Left, l < t ? E.Top + t : E.Top, E.Left + l - 1, l < b ? E.Bottom - b : E.Bottom});
  strip(sTop, {t < l ? E.Left + l : E.Left, E.Top, t < r ? E.Right - r : E.Right, E.Top + t - 1});
  strip(sRight, {E.Right - r + 1, r < t ? E.Top + t : E.Top, E.Right, r < b ? E.Bottom - b : E.Bottom});
  strip(sBottom, {b < l ? E.Left + l : E.Left, E.Bottom - b + 1, b < r ? E.Right - r : E.Right, E.Bottom});
}
}  // namespace

void TN_GlobCont::DrawOneCPanel(const TN_CPanel& P, const TRect& O, TRect& Content, int32_t DefColor) {
  TN_CPanel Q = P;
  // A colour left at -2 (no default given) draws nothing.
  auto resolve = [DefColor](int32_t C) { return C == -2 ? (DefColor == -2 ? -1 : DefColor) : C; };
  Q.FillColor = resolve(P.FillColor);
  Q.BorderColor = resolve(P.BorderColor);
  TN_CPanelRects R;
  CalcOneCPanelRects(Q, O, Content, &R);
  if (Q.Sides.Get()) {
    DrawSideStrips(*this, R);
  } else if (R.BorderWidth > 0) {
    DrawRoundRect(R.BorderRect, SizeToPixPoint(Q.Corners), Q.BorderWidth, Q.BorderColor, Q.FillColor);
  } else {
    FillPixRect(R.BorderRect, Q.FillColor);
  }
}

void TN_GlobCont::DrawCPanel(TK_RArray* Panels, const TRect& O, TRect& Content) {
  Content = O;
  const TN_CPanel* P = PanelsOf(Panels);
  if (!P) return;
  for (int32_t i = TK_RArray::ALength(Panels) - 1; i >= 0; --i) {
    // The corners' per cent bases come from this element's content rect.
    TRect C;
    CalcOneCPanelRects(*static_cast<const TN_CPanel*>(Panels->ElemPtr(i)), O, C);
    PercentBaseX = float((C.Right - C.Left) * 0.5);
    PercentBaseY = float((C.Bottom - C.Top) * 0.5);
    DrawOneCPanel(*static_cast<const TN_CPanel*>(Panels->ElemPtr(i)), O, C, -2);
    if (i == 0) Content = C;
  }
}
