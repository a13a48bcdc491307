// Image maps of published pictures: the one-code runs of a code raster
// merged into coloured rectangles, and those rectangles as the nested array
// text of the program's JavaScript pages. The raster objects collect the
// runs (draw/gui/raster_objects); the drawing context writes the text.
#pragma once
#include <cstdint>
#include <vector>

#include "draw/canvas.h"

class TN_SLBuf;

// A run of one code in a row of a code raster: pixels X1 to X2, and the
// farthest columns (limits) a rectangle built from it may reach.
struct TN_OPCRow {
  int32_t OPCCode = 0;    // 0..253 a real code; the largest int32 marks a merged-away run
  int32_t OPCRunNum = 0;
  int32_t OPCRow = 0;     // counted from the top of the picture
  int32_t OPCX1 = 0, OPCXL = 0, OPCXR = 0, OPCX2 = 0;
  bool operator==(const TN_OPCRow&) const = default;
};
static_assert(sizeof(TN_OPCRow) == 28);
using TN_OPCRowArray = std::vector<TN_OPCRow>;

// Coloured rectangles (colour = code index, inclusive rectangles).
using TN_CRectArray = std::vector<TN_CRect>;

// Merges the first N runs (reordered in place) into rectangles: runs of a
// row and code with equal limits join, then runs of consecutive rows grow
// a rectangle while the union stays inside every run's limits. Codes above
// 253 give no rectangle. Rects is overwritten from its start (grown when
// short); the result is the number of rectangles.
int32_t N_OPCRowsToCRects(TN_OPCRowArray& Runs, int32_t N, TN_CRectArray& Rects);
// The first N rectangles (grouped by colour, stacked columns from the top)
// as "[[colour,[x,y,w,h,h,dl,dr...],[...]],[colour,...]]"; no rectangles
// give "[]".
void N_CRectsToJSArray(TN_SLBuf& B, const TN_CRectArray& Rects, int32_t N);
