// The platform's world-transform record of a drawing surface: a 2 by 3
// affine matrix in singles, x' = eM11 * x + eM21 * y + eDx,
// y' = eM12 * x + eM22 * y + eDy. Filled by the geometry kernel, applied by
// the canvas.
#pragma once

struct XFORM {
  float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
  bool operator==(const XFORM&) const = default;
};
static_assert(sizeof(XFORM) == 24);
