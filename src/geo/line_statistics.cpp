// TN_LineInfo: line-set statistics collected line by line and written as
// report lines; the process-wide N_LineInfo that the layers' statistics
// texts share.
#include "geo/line_statistics.h"

#include <algorithm>
#include <climits>

#include "geo/rings.h"
#include "geom/point_arrays.h"
#include "geom/points.h"
#include "platform/format.h"

// Stays allocated between reports and is shared, so its figures belong to whichever layer filled
// it last; a collector calls Init before adding its own lines.
TN_LineInfo* N_LineInfo = nullptr;

// An existing collector keeps its counts: this call does not reset them.
void N_CreateLineInfo() {
  if (!N_LineInfo) N_LineInfo = new TN_LineInfo;
}

void N_FreeLineInfo() {
  delete N_LineInfo;
  // With the pointer back at null, a second call deletes nothing and N_CreateLineInfo can build a
  // new collector.
  N_LineInfo = nullptr;
}

namespace {
// Any ordinary length is smaller and replaces it. A set without non-zero segments still reports it
// as the minimum.
constexpr double kMaxSingle = 3.3e38;  // the reset value of the minima
}  // namespace

void TN_LineInfo::Init() {
  NumNonEmptyItems = NumMultiPartItems = 0;
  AvrParts = 0;
  MaxParts = 0;
  NumLines = NumClosedLines = NumNonZeroSegms = NumZeroSegms = NumPoints = 0;
  MinPoints = INT32_MAX;
  AvrPoints = 0;
  MaxPoints = 0;
  SegmSum = 0;
  MinSegm = kMaxSingle;
  AvrSegm = MaxSegm = 0;
  MinSize = kMaxSingle;
  AvrSize = MaxSize = 0;
}

void TN_LineInfo::AddItem(int32_t numParts) {
  if (numParts <= 0) return;
  ++NumNonEmptyItems;
  if (numParts > 1) {
    ++NumMultiPartItems;
    // The counter is already raised, so the old mean weighs one less. Items of 1, 2 and 4 parts
    // give (1 * 2 + 4) / 2 = 3, since the one-part item stays out of the mean, though it does
    // count for MaxParts.
    AvrParts = ((NumMultiPartItems - 1) * AvrParts + numParts) / NumMultiPartItems;
  }
  MaxParts = std::max(MaxParts, numParts);
}

void TN_LineInfo::AddLine(const TDPoint* points, int32_t n) {
  // A negative count is taken as a line without points, which pulls MinPoints down to 0.
  n = std::max(n, 0);
  ++NumLines;
  if (n > 0 && N_SameDPoints(points[0], points[n - 1])) ++NumClosedLines;
  NumPoints += n;
  MinPoints = std::min(MinPoints, n);
  MaxPoints = std::max(MaxPoints, n);
  AvrPoints = ((NumLines - 1) * AvrPoints + n) / NumLines;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double d = N_DPointsDist(points[i], points[i + 1]);
    // Repeated points are counted apart, so they neither force MinSegm to 0 nor lower the mean
    // length.
    if (d != 0) {
      ++NumNonZeroSegms;
      SegmSum += d;
      MinSegm = std::min(MinSegm, d);
      MaxSegm = std::max(MaxSegm, d);
      AvrSegm = ((NumNonZeroSegms - 1) * AvrSegm + d) / NumNonZeroSegms;
    } else {
      ++NumZeroSegms;
    }
  }
  // A line without points keeps size 0 and still enters the minimum and the mean.
  double size = 0;
  if (n > 0) {
    const TFRect env = N_CalcDPointsEnvRect(points, n);
    size = std::max(N_FRectWidth(env), N_FRectHeight(env));
  }
  MinSize = std::min(MinSize, size);
  MaxSize = std::max(MaxSize, size);
  AvrSize = ((NumLines - 1) * AvrSize + size) / NumLines;
}

void TN_LineInfo::AddToStrings(p3::TStringList& strings) const {
  // One double argument serves both kinds of field, as a double holds each 32-bit count exactly.
  const auto add = [&strings](const char* fmt, double value) { strings.Add(p3::Format(fmt, value)); };
  add("   Number of Non empty Items: %.0n", NumNonEmptyItems);
  add("   Number of MultiPart Items: %.0n", NumMultiPartItems);
  add(" Max Parts in MultiPart Item: %.0n", MaxParts);
  add(" Avr.Parts in MultiPart Item: %.1n", AvrParts);
  add("             Number of Lines: %.0n", NumLines);
  add("      Number of Closed Lines: %.0n", NumClosedLines);
  add(" Number of Non Zero Segments: %.0n", NumNonZeroSegms);
  add("     Number of Zero Segments: %.0n", NumZeroSegms);
  strings.Add("");
  add("      Whole Number of Points: %.0n", NumPoints);
  add("          Min Points in Line: %.0n", MinPoints);
  add("          Max Points in Line: %.0n", MaxPoints);
  add("      Average Points in Line: %.1n", AvrPoints);
  add("    Sum of all Segment Sizes: %.3e", SegmSum);
  add("            Min Segment Size: %.3e", MinSegm);
  add("            Max Segment Size: %.3e", MaxSegm);
  add("        Average Segment Size: %.3e", AvrSegm);
  add("       Min Line EnvRect Size: %.3e", MinSize);
  add("       Max Line EnvRect Size: %.3e", MaxSize);
  add("   Average Line EnvRect Size: %.3e", AvrSize);
}
