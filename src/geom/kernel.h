// The geometry kernel in one include: points and rectangles, rectangle set
// operations, affine and projective maps, point arrays and pixel mapping,
// envelopes and rectangle tests.
#pragma once
#include "geom/affine.h"
#include "geom/envelopes.h"
#include "geom/point_arrays.h"
#include "geom/points.h"
#include "geom/rectangles.h"
