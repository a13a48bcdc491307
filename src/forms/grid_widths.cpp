// Compact widths and spare-width spreading of the record-array grid window
// (forms/ui/grid_frame.cpp calls them when it sets its column widths).
#include "forms/grid_widths.h"

#include <cmath>
#include <cstddef>

namespace {
// The flag list may be shorter than the width list: a line past its end takes part, so an empty
// list leaves nobody out.
bool Takes(const std::vector<uint8_t>& flags, size_t i) { return i >= flags.size() || !flags[i]; }
}  // namespace

void K_CompactLineWidths(std::vector<int32_t>& widths, const std::vector<uint8_t>& excluded, int32_t available) {
  int64_t sum = 0, total = 0;
  size_t last = widths.size();
  for (size_t i = 0; i < widths.size(); ++i) {
    sum += widths[i];
    if (Takes(excluded, i)) {
      total += widths[i];
      last = i;
    }
  }
  // Excluded lines count towards the sum but not towards total, so the others pay for their width
  // too.
  int64_t excess = sum - available;
  if (excess <= 0 || total <= 0) return;
  for (size_t i = 0; i < widths.size() && excess > 0; ++i) {
    if (!Takes(excluded, i)) continue;
    const int64_t w = widths[i];
    // Widths 50, 30, 20 with 90 available give up 5 (10*50/100), then 3 (5*30/50), and the last
    // line the remaining 2.
    int64_t give = i == last ? excess : std::llround(double(excess) * double(w) / double(total));
    if (give > w) give = w;
    widths[i] = int32_t(w - give);
    excess -= give;
    total -= w;
    if (total <= 0) break;
  }
}

void K_SpreadSpareWidth(std::vector<int32_t>& widths, const std::vector<uint8_t>& skipped, int32_t spare) {
  if (spare <= 0) return;
  int32_t n = 0;
  for (size_t i = 0; i < widths.size(); ++i) n += Takes(skipped, i) ? 1 : 0;
  if (n == 0) return;
  int32_t extra = spare % n;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (!Takes(skipped, i)) continue;
    // Spare 11 over three lines adds 4, 4 and 3.
    widths[i] += spare / n + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
  }
}
