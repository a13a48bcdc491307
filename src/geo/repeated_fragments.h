// N_RemoveSameFragments: copies a lines layer of closed outlines (one a
// territory) into a coverage of boundary lines in which every segment occurs
// once, carrying the codes of all the lines it belonged to, cut wherever that
// code set changes. Used by the map editor's line actions before contours are
// assembled from lines.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "geo/lines_layer.h"
#include "platform/strings.h"

// One segment of the source layer: its end points (the smaller first, by X
// then Y), its item, its first point's index in the part and its position in
// the sorted order (-1 once handled).
struct TN_SegmInfo {
  const void* P1;  // a TFPoint or TDPoint of the source, by its precision
  const void* P2;
  int32_t LineInd;
  int32_t SegmInd;
  int32_t SortedInd;
};

// Fills dst from src. Strings (may be nil) receive, for mode >= 1, the time
// line and the removed-count line; mode >= 2 first lists every segment
// before and after sorting. The last line made goes to the state hook.
void N_RemoveSameFragments(TN_ULines& src, TN_ULines& dst, p3::TStringList* strings, int32_t mode);
