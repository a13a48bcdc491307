// The geometry kernel in one include: points and rectangles, rectangle set
// operations, affine and projective maps, point arrays and pixel mapping,
// envelopes and rectangle tests.
#pragma once
#include "geom/n_affine.h"
#include "geom/n_envelopes.h"
#include "geom/n_parrays.h"
#include "geom/n_points.h"
#include "geom/n_rects.h"
