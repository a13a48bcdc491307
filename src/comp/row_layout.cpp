// The one-dimensional row layout (see row_layout.h).
#include "comp/row_layout.h"

#include <algorithm>

#include "platform/exceptions.h"

// Breaks the elements greedily into rows, then turns the free width of each row into a start
// offset and a spacing, from which the positions follow. The second pass needs the first one
// finished, because rows are aligned against ResWidth, which is the widest row unless flag 1 asks
// for the given width. Rows is enlarged but not shortened here, so just its first NumRows entries
// belong to the result.
void N_OneDimLayout(TN_OneDimLayout& L) {
  const float gap = L.Gap == 0 ? 0.0001f : L.Gap;
  if (L.MarginPerc == 0) L.MarginPerc = 100;
  if (L.MaxGap == 0) L.MaxGap = 3.3e38f;
  const int32_t n = std::min<int32_t>(L.NumElems, int32_t(L.Elems.size()));
  if (int32_t(L.Rows.size()) < n) L.Rows.resize(size_t(n));
  L.NumRows = 0;

  // Greedy distribution.
  float allowed = L.GivenWidth, running = 0, widest = 0;
  int32_t start = 0, gaps = 0;
  bool lastGap = false;
  auto close = [&](int32_t last, float width, uint8_t paraEnd) {
    TN_ODLRow& R = L.Rows[size_t(L.NumRows++)];
    R.FirstElem = start;
    R.NumElems = last - start + 1;
    R.Width = width;
    R.ParaEnd = paraEnd;
    R.NumGaps = gaps;
    widest = std::max(widest, width);
    // A row wider than the given width raises the limit for the rows after it, not for those
    // already closed.
    allowed = std::max(allowed, width);
    start = last + 1;
    running = 0;
    gaps = 0;
    lastGap = false;
  };
  for (int32_t i = 0; i < n; ++i) {
    const TN_ODLElem& E = L.Elems[size_t(i)];
    if (i > start && (running + E.SlotWidth > allowed || (L.MaxInRow > 0 && i - start >= L.MaxInRow))) {
      // The gap added after the row's last element does not belong to the row. With given width
      // 100, gap 10 and elements of 40, the third element finds running 100 and 2 gaps, and the
      // row closes at 90 with 1 gap.
      if (lastGap) {
        running -= gap;
        --gaps;
      }
      close(i - 1, running, 0);
    }
    const float after = (E.Flags & 2) ? 0 : gap;
    if (running + E.SlotWidth + after > allowed || (E.Flags & 1) || i == n - 1) {
      close(i, running + E.SlotWidth, ((E.Flags & 1) || i == n - 1) ? 1 : 0);
      lastGap = false;
      continue;
    }
    if (running == 0) gaps = 0;
    running += E.SlotWidth + after;
    if (after > 0) {
      ++gaps;
      lastGap = true;
    } else {
      lastGap = false;
    }
  }
  L.ResWidth = (L.Flags & 1) ? L.GivenWidth : widest;

  const float perc = L.MarginPerc, maxGap = L.MaxGap;
  // The offset and extra spacing of a row of types 4 and 5.
  auto margins = [&](const TN_ODLRow& R, float& offset, float& extra) {
    const float free = L.ResWidth - R.Width;
    const float rest = free - 2 * gap * perc / 100;
    if (rest <= 0) {
      extra = 0;
      offset = free / 2;
      return;
    }
    // At 100 percent a margin is one gap plus extra. Free 50, gap 10 and one inner gap give rest
    // 30, extra 30 / 3 = 10 and offset 20; 20 + 10 + 20 uses up the free 50.
    extra = rest / (float(R.NumGaps) + 0.02f * perc);
    offset = (gap + extra) * 0.01f * perc;
    if (extra > maxGap) {
      // What the cap takes from the inner gaps goes half to each margin.
      offset += float(R.NumGaps) * (extra - maxGap) / 2;
      extra = maxGap;
    }
  };
  float common = 3.3e38f;
  if (L.Type == 5)
    for (int32_t r = 0; r < L.NumRows; ++r) {
      float o, e;
      margins(L.Rows[size_t(r)], o, e);
      common = std::min(common, o);
    }
  for (int32_t r = 0; r < L.NumRows; ++r) {
    const TN_ODLRow& R = L.Rows[size_t(r)];
    const float free = L.ResWidth - R.Width;
    float spacing = gap, offset, extra;
    margins(R, offset, extra);
    switch (L.Type) {
      case 0:
        offset = 0;
        break;
      case 1:
        offset = free / 2;
        break;
      case 2:
        offset = free;
        break;
      case 3:
        offset = 0;
        if (R.NumGaps > 0 && !R.ParaEnd) spacing = gap + free / float(R.NumGaps);
        break;
      case 4:
        spacing = gap + extra;
        break;
      case 5:
        spacing = gap + extra;
        offset = common;
        break;
      default:
        break;
    }
    float x = offset;
    for (int32_t k = 0; k < R.NumElems; ++k) {
      TN_ODLElem& E = L.Elems[size_t(R.FirstElem + k)];
      E.Pos = x + ((L.Flags & 2) ? (E.SlotWidth - E.OwnWidth) / 2 : 0);
      E.RowInd = r;
      x += E.SlotWidth;
      if (!(E.Flags & 2)) x += spacing;
    }
  }
}
