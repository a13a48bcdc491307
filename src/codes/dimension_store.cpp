// The code-dimension editor's store: duplicate test, new order, proposed
// codes, and the write-back through the change protocol.
#include "codes/dimension_store.h"

#include <cstring>
#include <unordered_map>

#include "codes/dimension_classes.h"
#include "platform/managed.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "tree/record_array.h"

namespace {

// The k-th text array of the dimension record (codes, names, third texts).
TK_RArray* DimTextArray(TK_UDCDIM* cdim, int kind) {
  // The record holds three 4-byte array slots at offsets 0, 4 and 8. Elements must be 4 bytes wide
  // because StringAt and PutString copy string handles in and out of them.
  if (!cdim || !cdim->R || cdim->R->ElemCount < 1 || kind < 0 || kind > 2) return nullptr;
  auto* rec = static_cast<uint8_t*>(cdim->R->FirstElemPtr());
  TK_RArray* a = K_GetRArrayAt(rec + 4 * kind);
  return a && a->ElemSize == 4 ? a : nullptr;
}

// The view points into the string held by the slot and takes no reference of its own; do not use
// it after PutString on that slot.
std::string_view StringAt(const TK_RArray* a, int32_t i) {
  p3::HRef r;
  std::memcpy(&r, a->ElemPtr(i), 4);
  return {p3::hstr::Chars(r), size_t(p3::hstr::Length(r))};
}

// The slot takes over the reference that New returns. The old handle is released last, so the slot
// at no point holds a released string.
void PutString(TK_RArray* a, int32_t i, std::string_view s) {
  p3::HRef old;
  std::memcpy(&old, a->ElemPtr(i), 4);
  const p3::HRef r = p3::hstr::New(s.data(), s.size());
  std::memcpy(a->ElemPtr(i), &r, 4);
  p3::hstr::Release(old);
}

// Trimmed view: characters <= ' ' dropped at both ends.
std::string_view TrimView(std::string_view s) {
  // The cast to uint8_t matters: with a signed char, bytes from 0x80 up would compare as negative
  // and letters outside ASCII would be trimmed too.
  size_t b = 0, e = s.size();
  while (b < e && uint8_t(s[b]) <= ' ') ++b;
  while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

// Returns copies, so the texts stay usable while the dimension's own arrays are resized or
// rewritten.
std::vector<std::string> K_GetCDimTexts(TK_UDCDIM* cdim, int kind) {
  std::vector<std::string> r;
  const TK_RArray* a = DimTextArray(cdim, kind);
  if (!a) return r;
  r.reserve(size_t(a->ElemCount));
  for (int32_t i = 0; i < a->ElemCount; ++i) r.emplace_back(StringAt(a, i));
  return r;
}

// The codes list sets the number of rows; where the names or third texts are absent or shorter,
// the field stays empty. A null dimension gives no rows.
std::vector<TK_CDimEditRow> K_CDimEditRows(TK_UDCDIM* cdim) {
  std::vector<TK_CDimEditRow> rows;
  const int32_t n = cdim ? cdim->ElemCount() : 0;
  const TK_RArray* t[3] = {DimTextArray(cdim, 0), DimTextArray(cdim, 1), DimTextArray(cdim, 2)};
  rows.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    TK_CDimEditRow& r = rows[size_t(i)];
    r.OldInd = i;
    std::string* dst[3] = {&r.Code, &r.Name, &r.Text};
    for (int k = 0; k < 3; ++k)
      if (t[k] && i < t[k]->ElemCount) *dst[k] = StringAt(t[k], i);
  }
  return rows;
}

bool K_FindDupCDimCode(const std::vector<std::string_view>& codes, int32_t& i, int32_t& j) {
  // The first row of every code; a later row with a seen code pairs with it.
  // The pair with the smallest first row wins; for that row the first later
  // row found (the smallest) is kept.
  std::unordered_map<std::string_view, int32_t> first;
  first.reserve(codes.size());
  i = j = -1;
  for (int32_t k = 0; k < int32_t(codes.size()); ++k) {
    auto [it, fresh] = first.emplace(codes[size_t(k)], k);
    if (fresh) continue;
    // Codes A, B, B, A give (1, 2) at k = 2, then (0, 3) at k = 3, because first row 0 is smaller.
    // The strict comparison keeps the earliest partner: A, A, A stays at (0, 1).
    if (i < 0 || it->second < i) {
      i = it->second;
      j = k;
    }
  }
  return i >= 0;
}

std::vector<int32_t> K_BuildCDimNewOrder(const std::vector<int32_t>& oldInds,
                                         const std::vector<std::string_view>& rowCodes,
                                         const std::vector<std::string>& oldCodes) {
  const int32_t oldCount = int32_t(oldCodes.size());
  std::unordered_map<std::string_view, int32_t> byCode;
  byCode.reserve(oldCodes.size());
  // The keys are views into oldCodes, which must therefore outlive the map.
  for (int32_t e = 0; e < oldCount; ++e) byCode[oldCodes[size_t(e)]] = e;  // the last wins
  std::vector<int32_t> order(rowCodes.size(), -1);
  for (size_t j = 0; j < rowCodes.size(); ++j) {
    const int32_t old = j < oldInds.size() ? oldInds[j] : -1;
    order[j] = old >= 0 && old < oldCount ? old : -1;
    // A matching code overrides the row's own old index. With old codes A, B, old indexes 0, -1
    // and row codes X, B the order is 0, 1: the renamed row keeps element 0, and the added row
    // takes up element 1 with its data.
    auto it = byCode.find(TrimView(rowCodes[j]));
    if (it != byCode.end()) order[j] = it->second;
  }
  return order;
}

std::string K_CDimNewRowCode(const std::vector<std::string_view>& codes, int32_t rowCount) {
  std::string_view last;
  for (size_t k = codes.size(); k-- > 0;)
    if (!codes[k].empty()) {
      last = codes[k];
      break;
    }
  size_t cut = last.size();
  while (cut > 0 && last[cut - 1] >= '0' && last[cut - 1] <= '9') --cut;
  const std::string prefix(last.substr(0, cut));
  int64_t n = 0;
  // The bound stops reading digits once n reaches 2^40, so a long digit tail cannot overflow
  // int64.
  for (size_t k = cut; k < last.size() && n < (int64_t(1) << 40); ++k) n = n * 10 + (last[k] - '0');
  // Codes A7, A8 and an empty one with rowCount 3 give n = 8 and the code A9, or A10 if A9 is
  // shown. With no code filled in, the prefix is empty and n rises from 0 to 2, giving 3. Leading
  // zeros are not kept: A07 leads to A8.
  if (n < rowCount - 1) n = rowCount - 1;
  ++n;
  std::unordered_map<std::string_view, bool> shown;
  for (std::string_view c : codes) shown.emplace(c, true);
  std::string code = prefix + std::to_string(n);
  while (shown.count(code)) code = prefix + std::to_string(++n);
  return code;
}

TK_CDimStoreResult K_StoreCDimRows(
    TK_UDCDIM* cdim, const std::vector<TK_CDimEditRow>& rows, std::string& errorText,
    const std::function<std::string(const std::string& code, int32_t row1, int32_t row2)>& dupMessage) {
  errorText.clear();
  if (rows.empty()) {
    errorText = p3::Ru("Создание пустого измерения недопустимо");
    return K_cdsEmpty;
  }
  std::vector<std::string_view> codes;
  std::vector<int32_t> oldInds;
  codes.reserve(rows.size());
  oldInds.reserve(rows.size());
  for (const TK_CDimEditRow& r : rows) {
    codes.push_back(r.Code);
    oldInds.push_back(r.OldInd);
  }
  // Both refusals come before the first write, so a refused store leaves the dimension as it was.
  int32_t i, j;
  if (K_FindDupCDimCode(codes, i, j)) {
    errorText = dupMessage ? dupMessage(rows[size_t(i)].Code, i + 1, j + 1) : rows[size_t(i)].Code;
    return K_cdsDuplicate;
  }
  const std::vector<std::string> oldCodes = K_GetCDimTexts(cdim, 0);
  const std::vector<int32_t> order = K_BuildCDimNewOrder(oldInds, codes, oldCodes);
  // Counts distinct old elements that some row still names. Three old codes with order 2, -1, 0
  // give 2, so element 1 is being dropped and the user is asked about its data.
  std::vector<uint8_t> named(oldCodes.size(), 0);
  size_t namedCount = 0;
  for (int32_t e : order)
    if (e >= 0 && !named[size_t(e)]) {
      named[size_t(e)] = 1;
      ++namedCount;
    }
  bool deleteFlag = false;
  if (namedCount < oldCodes.size())
    deleteFlag = p3::MessageDlg(p3::Ru("Исключать ли данные, соответствующие удаленным элементам измерения?"),
                                p3::mtConfirmation, p3::mbYesNo) == p3::mrYes;
  // ChangeElems must run before SetElemCount, since it takes the current element count as the old
  // one. On refusal no text has been written and errorText stays empty.
  if (!cdim->ChangeElems(order.data(), int32_t(order.size()), deleteFlag)) return K_cdsBusy;
  const int32_t n = int32_t(rows.size());
  cdim->SetElemCount(n);
  // Fetched only now, because SetElemCount may put new arrays into the slots.
  TK_RArray* t[3] = {DimTextArray(cdim, 0), DimTextArray(cdim, 1), DimTextArray(cdim, 2)};
  for (int32_t r = 0; r < n; ++r) {
    const TK_CDimEditRow& row = rows[size_t(r)];
    const std::string* src[3] = {&row.Code, &row.Name, &row.Text};
    for (int k = 0; k < 3; ++k)
      if (t[k] && r < t[k]->ElemCount) PutString(t[k], r, TrimView(*src[k]));
  }
  return K_cdsOK;
}
