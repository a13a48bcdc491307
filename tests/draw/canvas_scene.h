// The fixed scene of the canvas tests, drawn on any device: lines of every
// kind, rectangles, a star, straight and turned Cyrillic text, a pie, a ring
// sector and a 4 x 3 DIB of checks stretched to 80 x 60, on a 400 x 300
// canvas. The raster device's control image and the metafile device's
// listing and SVG are made of it.
#pragma once
#include <cmath>
#include <vector>

#include "draw/arc_points.h"
#include "draw/canvas.h"
#include "platform/text.h"

namespace p3test {

// Arc triples into the canvas's path, filled and framed.
inline void SceneTriples(TN_OCanvas& C, const TN_IArray& T, int32_t Free, int32_t Fill, int32_t Border) {
  std::vector<TPoint> pts;
  std::vector<uint8_t> types;
  for (int32_t i = 0; i < Free; i += 3) {
    types.push_back(uint8_t(T[i]));
    pts.push_back({T[i + 1], T[i + 2]});
  }
  types.back() |= PT_CLOSEFIGURE;
  C.Path.BeginPath();
  C.Path.PolyDraw(pts.data(), types.data(), int32_t(pts.size()));
  C.Path.EndPath();
  C.DrawCurPath(Fill, Border, 1);
}

// Checks is a 4 x 3 DIB of white and red checks (red where x + y, counted
// from the top, is odd).
inline void DrawCanvasScene(TN_OCanvas& C, uint8_t PixFmt, const TN_DIBBase& Checks) {
  C.SetCurCRectSize(400, 300, PixFmt);
  C.SetCoefsAndURects({0, 0, 400, 300}, {0, 0, 399, 299}, 0);
  C.SetPenAttribs(-1, 0, 1);
  C.ClearSelf(0xF0F0F0);

  // Lines: one pixel, thick with round and flat ends, dashed, miter joins.
  const TDPoint zig[4] = {{10, 20}, {60, 60}, {110, 20}, {160, 60}};
  C.DrawUserDPolyline(zig, 4, 0x000000, 1);
  const TDPoint zig2[4] = {{10, 50}, {60, 90}, {110, 50}, {160, 90}};
  C.DrawUserDPolyline(zig2, 4, 0x0000C0, 5);
  C.SetPenAttribs(0x008000, PS_ENDCAP_FLAT | PS_JOIN_MITER, 7);
  const TDPoint zig3[3] = {{20, 110}, {80, 130}, {150, 105}};
  C.DrawUserDPoly(nullptr, zig3, 3);
  const float dashes[2] = {6, 3};
  C.SetPenAttribs(0x800080, 0, 2, dashes, 2);
  const TDPoint dash[2] = {{10, 150}, {190, 150}};
  C.DrawUserDPoly(nullptr, dash, 2);
  C.SetPenAttribsByStr(0x808000, "1 0 2 2");
  const TDPoint dots[2] = {{10, 160}, {190, 175}};
  C.DrawUserDPoly(nullptr, dots, 2);

  // Rectangles: pen and brush, by attributes, rounded, dashed frame.
  C.SetPenAttribs(0x000080, 0, 1);
  C.SetBrushAttribs(0xA0E0FF);
  C.DrawPixRect({200, 10, 260, 50});
  TN_RectAttr ra{0x13, 0x2020C0, 2, 0, 0xC0FFC0, 0};
  C.DrawPixRectByAttribs({280, 15, 330, 45}, 1, &ra);
  C.DrawPixRoundRect({345, 10, 390, 50}, {8, 6}, 0xFFC0C0, 0x400000, 2);
  C.DrawDashedRect({200, 60, 390, 80}, 4, 0xFFFFFF, 0x000000);

  // A star with its odd-even hole.
  C.PolylineMode = 0;
  C.ClipAsLine = 0;
  C.SetPenAttribs(0x000000, 0, 1);
  C.SetBrushAttribs(0x00C0FF);
  TDPoint star[6];
  for (int i = 0; i <= 5; ++i) {
    const double a = (90 + 144.0 * i) * M_PI / 180;
    star[i] = {250 + 40 * std::cos(a), 140 - 40 * std::sin(a)};
  }
  C.DrawUserDPoly(nullptr, star, 6);
  C.PolylineMode = 1;
  C.ClipAsLine = 1;

  // Text in the bundled font: straight, then turned by 30 degrees.
  LOGFONT lf;
  lf.lfHeight = -18;
  const int32_t straight = C.Device().CreateFont(lf);
  lf.lfEscapement = 300;
  lf.lfWeight = 700;
  const int32_t turned = C.Device().CreateFont(lf);
  C.SetFontAttribs(0x202020, -1);
  C.SelectFont(straight);
  C.DrawUserString({10, 195}, {0, 0}, {0, 0}, p3::Ru("Атлас регионов"));
  C.SetFontAttribs(0x0000A0, 0xE0FFFF);
  C.SelectFont(turned);
  C.DrawPixString({20, 290}, p3::Ru("Карта 2026"));
  C.SelectFont(0);

  // A pie and a ring sector.
  TN_IArray t;
  int32_t f = N_AddPiePoints(&C, t, 0, 330, 230, 50, 40, 20, 110);
  SceneTriples(C, t, f, 0x4040FF, 0x000000);
  f = N_AddEllipseFragmPoints(&C, t, 0, 330, 230, 60, 50, 160, 150, 0.6f);
  SceneTriples(C, t, f, 0x40C040, 0x004000);

  C.DrawPixDIB(Checks, {150, 210, 229, 269}, {0, 0, -1, -1});
}

}  // namespace p3test
