// Elliptic arcs, pies and ring sectors as (type, X, Y) integer triples of
// Bezier control points for a point-and-type path (types 6 move, 2 line,
// 4 Bezier). Each routine appends from a free index (a multiple of 3) and
// returns the new one; the buffer grows by the shared growth rule. Used by
// the drawing context's shapes; the canvas argument is not read.
#pragma once
#include <cstdint>

#include "base/array_types.h"

class TN_OCanvas;

// One Bezier segment (a sweep below 0.01 degrees adds nothing). Angles in
// degrees, counter-clockwise as seen, 0 along +X.
int32_t N_AddArcBezierPoints(TN_OCanvas* C, TN_IArray& Buf, int32_t Free, int32_t CX, int32_t CY, int32_t RX,
                             int32_t RY, float Start, float Sweep);
// Floor(|Sweep| / 45) equal pieces (one for 45 degrees or less).
int32_t N_AddArcPoints(TN_OCanvas* C, TN_IArray& Buf, int32_t Free, int32_t CX, int32_t CY, int32_t RX, int32_t RY,
                       float Start, float Sweep);
// The arc, then lines to the centre and back to the arc's start.
int32_t N_AddPiePoints(TN_OCanvas* C, TN_IArray& Buf, int32_t Free, int32_t CX, int32_t CY, int32_t RX, int32_t RY,
                       float Start, float Sweep);
// Sweep 0 or 360 and more: the whole ellipse; inner coefficient 0 or less: a
// pie; otherwise the ring sector between the radii and their Q-fold.
int32_t N_AddEllipseFragmPoints(TN_OCanvas* C, TN_IArray& Buf, int32_t Free, int32_t CX, int32_t CY, int32_t RX,
                                int32_t RY, float Start, float Sweep, float Q);
