// Panels that frame a component, table cell, legend or text box: the
// TN_CPanel record (margins, background, uniform rounded border or four
// side strips, paddings) and the rects the drawing context computes for it
// (TN_GlobCont::CalcCPanelRects, DrawCPanel and their one-panel forms).
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/size_units.h"
#include "forms/frame_descriptions.h"
#include "platform/win_types.h"

#pragma pack(push, 1)
// One side border: colour (-1 none, -2 the panel's border colour), width in
// LSU (-2 the panel's border width).
struct TN_CPanelSide {
  int32_t Color;
  float Width;
};
// The panel record (72 bytes, SPL "TN_CPanel").
struct TN_CPanel {
  TN_MRectSize Margins;
  TN_MRectSize Paddings;
  uint8_t Reserved[4];
  int32_t FillColor;    // -1 no background, -2 the caller's default colour
  int32_t BorderColor;  // -1 no border, -2 the caller's default colour
  float BorderWidth;    // LSU
  TN_MPointSize Corners;
  K_PackedArray Sides;  // TN_CPanelSide: left, top, right, bottom, or nil
};
#pragma pack(pop)
static_assert(sizeof(TN_CPanelSide) == 8);
static_assert(sizeof(TN_CPanel) == 72 && offsetof(TN_CPanel, Paddings) == 20 && offsetof(TN_CPanel, FillColor) == 44 &&
              offsetof(TN_CPanel, BorderColor) == 48 && offsetof(TN_CPanel, BorderWidth) == 52 &&
              offsetof(TN_CPanel, Corners) == 56 && offsetof(TN_CPanel, Sides) == 68);

// What the panel computation gives besides the content rect: the border
// rect, the uniform border's width in pixels and each side's pixel width
// and colour (left, top, right, bottom; only with side borders).
struct TN_CPanelRects {
  TRect BorderRect{};
  int32_t BorderWidth = 0;
  struct Side {
    int32_t Width = 0;
    int32_t Color = -1;
  } Sides[4];
};
