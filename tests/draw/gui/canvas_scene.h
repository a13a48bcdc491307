// The canvas issue's control scene, drawn onto a 400 x 300 canvas: lines of
// every kind, rectangles, a star, straight and turned Cyrillic text in the
// bundled font, a pie, a ring sector and a stretched DIB. The control-image
// test of the canvas and the context's export tests draw it.
#pragma once
#include <cmath>
#include <vector>

#include "draw/arc_points.h"
#include "draw/canvas.h"
#include "draw/gui/dib_object.h"
#include "platform/text.h"

namespace p3test {

// Arc triples into the canvas's path, filled and framed.
inline void DrawTriples(TN_OCanvas& C, const TN_IArray& T, int32_t Free, int32_t Fill, int32_t Border) {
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

// The scene on a canvas already sized 400 x 300.
inline void DrawCanvasScene(TN_OCanvas& c) {
  c.SetCoefsAndURects({0, 0, 400, 300}, {0, 0, 399, 299}, 0);
  c.SetPenAttribs(-1, 0, 1);
  c.ClearSelf(0xF0F0F0);

  // Lines: one pixel, thick with round and flat ends, dashed, miter joins.
  const TDPoint zig[4] = {{10, 20}, {60, 60}, {110, 20}, {160, 60}};
  c.DrawUserDPolyline(zig, 4, 0x000000, 1);
  const TDPoint zig2[4] = {{10, 50}, {60, 90}, {110, 50}, {160, 90}};
  c.DrawUserDPolyline(zig2, 4, 0x0000C0, 5);
  c.SetPenAttribs(0x008000, PS_ENDCAP_FLAT | PS_JOIN_MITER, 7);
  const TDPoint zig3[3] = {{20, 110}, {80, 130}, {150, 105}};
  c.DrawUserDPoly(nullptr, zig3, 3);
  const float dashes[2] = {6, 3};
  c.SetPenAttribs(0x800080, 0, 2, dashes, 2);
  const TDPoint dash[2] = {{10, 150}, {190, 150}};
  c.DrawUserDPoly(nullptr, dash, 2);
  c.SetPenAttribsByStr(0x808000, "1 0 2 2");
  const TDPoint dots[2] = {{10, 160}, {190, 175}};
  c.DrawUserDPoly(nullptr, dots, 2);

  // Rectangles: pen and brush, by attributes, rounded, dashed frame.
  c.SetPenAttribs(0x000080, 0, 1);
  c.SetBrushAttribs(0xA0E0FF);
  c.DrawPixRect({200, 10, 260, 50});
  TN_RectAttr ra{0x13, 0x2020C0, 2, 0, 0xC0FFC0, 0};
  c.DrawPixRectByAttribs({280, 15, 330, 45}, 1, &ra);
  c.DrawPixRoundRect({345, 10, 390, 50}, {8, 6}, 0xFFC0C0, 0x400000, 2);
  c.DrawDashedRect({200, 60, 390, 80}, 4, 0xFFFFFF, 0x000000);

  // A star with its odd-even hole.
  c.PolylineMode = 0;
  c.ClipAsLine = 0;
  c.SetPenAttribs(0x000000, 0, 1);
  c.SetBrushAttribs(0x00C0FF);
  TDPoint star[6];
  for (int i = 0; i <= 5; ++i) {
    const double a = (90 + 144.0 * i) * M_PI / 180;
    star[i] = {250 + 40 * std::cos(a), 140 - 40 * std::sin(a)};
  }
  c.DrawUserDPoly(nullptr, star, 6);
  c.PolylineMode = 1;
  c.ClipAsLine = 1;

  // Text in the bundled font: straight, then turned by 30 degrees.
  LOGFONT lf;
  lf.lfHeight = -18;
  const int32_t straight = c.Device().CreateFont(lf);
  lf.lfEscapement = 300;
  lf.lfWeight = 700;
  const int32_t turned = c.Device().CreateFont(lf);
  c.SetFontAttribs(0x202020, -1);
  c.SelectFont(straight);
  c.DrawUserString({10, 195}, {0, 0}, {0, 0}, p3::Ru("Атлас регионов"));
  c.SetFontAttribs(0x0000A0, 0xE0FFFF);
  c.SelectFont(turned);
  c.DrawPixString({20, 290}, p3::Ru("Карта 2026"));
  c.SelectFont(0);

  // A pie and a ring sector.
  TN_IArray t;
  int32_t f = N_AddPiePoints(&c, t, 0, 330, 230, 50, 40, 20, 110);
  DrawTriples(c, t, f, 0x4040FF, 0x000000);
  f = N_AddEllipseFragmPoints(&c, t, 0, 330, 230, 60, 50, 160, 150, 0.6f);
  DrawTriples(c, t, f, 0x40C040, 0x004000);

  // A DIB of 4 x 3 checks stretched to 80 x 60.
  TN_DIBObj d;
  d.PrepEmptyDIB(4, 3, 0xFFFFFF, pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      if ((x + y) % 2) d.Image.setPixel(x, y, qRgb(200, 40, 40));
  c.DrawPixDIB(d, {150, 210, 229, 269}, {0, 0, -1, -1});
}

}  // namespace p3test
