// TN_LineInfo: the accumulator of line-set statistics (item and part
// counts, points per line, segment lengths, line sizes) and its report
// lines. The lines and contours layers fill the process-wide N_LineInfo in
// their statistics text; the geometry layer's start-up creates it.
#pragma once
#include <cstdint>

#include "base/array_types.h"
#include "platform/strings.h"

class TN_LineInfo {
public:
  // ---- fields, in order (counts 32-bit, sizes double) ----
  int32_t NumNonEmptyItems;  // items with at least one part (the layer counts them)
  int32_t NumMultiPartItems;  // items with more than one part (the layer counts them)
  double AvrParts;  // running mean of the part count over multipart items
  int32_t MaxParts;
  int32_t NumLines;
  int32_t NumClosedLines;  // first point equal to the last
  int32_t NumNonZeroSegms;
  int32_t NumZeroSegms;
  int32_t NumPoints;
  int32_t MinPoints;
  double AvrPoints;
  int32_t MaxPoints;
  double SegmSum;  // sum of the non-zero segment lengths
  double MinSegm;  // shortest non-zero segment
  double AvrSegm;
  double MaxSegm;
  double MinSize;  // line size: the larger side of its single-precision envelope
  double AvrSize;
  double MaxSize;

  TN_LineInfo() { Init(); }
  // Every field to its reset value: 0, min points 2147483647, min segment
  // and min size 3.3e38.
  void Init();
  // Counts one item of numParts parts: a non-empty item when numParts > 0,
  // also a multipart one (with the mean and maximum of its parts) when > 1.
  void AddItem(int32_t numParts);
  // Adds one line of n points (a line without points counts as a line of
  // size 0 with no segments).
  void AddLine(const TDPoint* points, int32_t n);
  void AddLine(const TN_DPArray& points) { AddLine(points.data(), points.Length()); }
  // Appends the twenty report lines (and one empty line among them).
  void AddToStrings(p3::TStringList& strings) const;
};

// The process-wide collector; nil until N_CreateLineInfo.
extern TN_LineInfo* N_LineInfo;
// Creates N_LineInfo when it does not exist (start-up; repeated calls keep it).
void N_CreateLineInfo();
void N_FreeLineInfo();
