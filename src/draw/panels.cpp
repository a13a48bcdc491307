// The drawing context's panels: the rects of a TN_CPanel inside an outer
// rect (margins, border or side widths, paddings) and their drawing as a
// rounded border with background, side strips or a plain fill. Framed
// components, table cells, legends and text boxes call them.
#include <algorithm>
#include <cstdint>

#include "draw/context.h"
#include "draw/draw_globals.h"
#include "platform/exceptions.h"
#include "tree/record_array.h"

namespace {
// The panel records of A, or nullptr when A is nil, empty or of another type.
const TN_CPanel* PanelsOf(TK_RArray* A) {
  if (TK_RArray::ALength(A) == 0 || N_SPLTCPanel < 0 || A->ElemType().TypeCode != N_SPLTCPanel) return nullptr;
  return static_cast<const TN_CPanel*>(A->ElemPtr(0));
}

enum { sLeft, sTop, sRight, sBottom };

// A pixel coordinate worked out in 64 bits: one outside the 32-bit range (a
// hostile width, margin or padding in the archive) raises the range error.
int32_t PanelFit(int64_t V) {
  if (V < INT32_MIN || V > INT32_MAX) throw p3::ERangeError("Panel size out of range");
  return int32_t(V);
}
}  // namespace

void TN_GlobCont::FillPixRect(const TRect& R, int32_t Color) {
  if (Color == -1 || GCOutMode != N_omCanvas || !DstOCanv) return;
  N_FillPixRect(DstOCanv->Device(), R, Color);
}

void TN_GlobCont::CalcOneCPanelRects(const TN_CPanel& P, const TRect& O, TRect& Content, TN_CPanelRects* R) {
  const TRect m = SizeToPixRect(P.Margins), p = SizeToPixRect(P.Paddings);
  TN_CPanelRects r;
  r.BorderWidth = P.BorderColor == -1 || !DstOCanv ? 0 : DstOCanv->LSUToPix1(P.BorderWidth);
  using W = int64_t;
  const TRect E{PanelFit(W(O.Left) + m.Left), PanelFit(W(O.Top) + m.Top), PanelFit(W(O.Right) - m.Right),
                PanelFit(W(O.Bottom) - m.Bottom)};
  r.BorderRect = E;
  TK_RArray* sides = P.Sides.Get();
  if (!sides) {
    const W bw = r.BorderWidth;
    Content = {PanelFit(E.Left + bw + p.Left), PanelFit(E.Top + bw + p.Top), PanelFit(E.Right - bw - p.Right),
               PanelFit(E.Bottom - bw - p.Bottom)};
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
    Content = {PanelFit(W(E.Left) + r.Sides[sLeft].Width + p.Left), PanelFit(W(E.Top) + r.Sides[sTop].Width + p.Top),
               PanelFit(W(E.Right) - r.Sides[sRight].Width - p.Right),
               PanelFit(W(E.Bottom) - r.Sides[sBottom].Width - p.Bottom)};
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
  const int64_t l = R.Sides[sLeft].Width, t = R.Sides[sTop].Width, r = R.Sides[sRight].Width,
                b = R.Sides[sBottom].Width;
  auto strip = [&](int side, TRect S) {
    if (R.Sides[side].Width > 0 && R.Sides[side].Color != -2) G.FillPixRect(S, R.Sides[side].Color);
  };
  const int64_t L = E.Left, T = E.Top, Rt = E.Right, B = E.Bottom;
  strip(sLeft, {E.Left, PanelFit(l < t ? T + t : T), PanelFit(L + l - 1), PanelFit(l < b ? B - b : B)});
  strip(sTop, {PanelFit(t < l ? L + l : L), E.Top, PanelFit(t < r ? Rt - r : Rt), PanelFit(T + t - 1)});
  strip(sRight, {PanelFit(Rt - r + 1), PanelFit(r < t ? T + t : T), E.Right, PanelFit(r < b ? B - b : B)});
  strip(sBottom, {PanelFit(b < l ? L + l : L), PanelFit(B - b + 1), PanelFit(b < r ? Rt - r : Rt), E.Bottom});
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
    PercentBaseX = float((double(C.Right) - C.Left) * 0.5);
    PercentBaseY = float((double(C.Bottom) - C.Top) * 0.5);
    DrawOneCPanel(*static_cast<const TN_CPanel*>(Panels->ElemPtr(i)), O, C, -2);
    if (i == 0) Content = C;
  }
}
