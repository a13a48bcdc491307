// Value texts of record arrays written into string lists.
#include "codes/record_strings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tree/typed_values.h"

void K_ValuesToStrings(p3::TStringList& strings, int32_t first, const void* data, int32_t step, int32_t count,
                       TK_SPLDataType type, const int32_t* inds, std::string_view format, int32_t mode) {
  if (count <= 0) return;
  const auto* base = static_cast<const uint8_t*>(data);
  for (int32_t k = 0; k < count; ++k) {
    // Positions and line numbers are computed in 64 bits, so a large index times step, or first +
    // k, does not overflow 32 bits.
    const int64_t pos = inds ? int64_t(inds[k]) : int64_t(k);
    std::string text;
    // With null data every value becomes an empty text, yet the lines are still written, so the
    // row count stays the same.
    if (pos >= 0 && base) text = K_SPLValueToString(base + pos * int64_t(step), type, mode, format);
    const int64_t line = int64_t(first) + k;
    if (line >= 0 && line < strings.Count())
      strings.Put(int(line), std::move(text));
    else
      strings.Add(std::move(text));
  }
}

void K_RAFieldToStrings(p3::TStringList& strings, int32_t first, const TK_RArray* ra, int32_t start, int32_t count,
                        const TK_RArray* inds, int32_t fieldOffset, std::string_view format) {
  if (!ra || start < 0) return;
  const int32_t walked = inds ? inds->ElemCount : ra->ElemCount;
  // With 10 walked elements, start 7 and count -1, avail is 3 and three lines result; a start past
  // the end gives 0.
  const int32_t avail = std::max(walked - start, 0);
  if (count < 0 || count > avail) count = avail;
  if (count <= 0) return;
  const int32_t* ix = nullptr;
  const uint8_t* data = static_cast<const uint8_t*>(ra->FirstElemPtr()) + fieldOffset;
  if (inds) {
    // With an index array, start skips entries of that array, and the data pointer stays at
    // element 0 because the entries count from there.
    ix = static_cast<const int32_t*>(inds->FirstElemPtr()) + start;
  } else {
    data += int64_t(start) * ra->ElemSize;
  }
  // Entries naming no element of ra give empty texts, like negative ones.
  std::vector<int32_t> checked;
  if (ix) {
    // The check works on a copy, so the caller's index array is not altered.
    checked.assign(ix, ix + count);
    for (int32_t& e : checked)
      if (e >= ra->ElemCount) e = -1;
    ix = checked.data();
  }
  K_ValuesToStrings(strings, first, data, ra->ElemSize, count, ra->ElemSType, ix, format, 0);
}
