// The code space editor's store without its window.
#include "codes/space_store.h"

#include <cstring>

#include "codes/data_spaces.h"
#include "platform/managed.h"
#include "platform/text.h"
#include "tree/record_array.h"

namespace {

// Loads a space's three parallel text lists into rows and stores edited rows back. A store first
// rejects empty or duplicate input, then derives the new-to-old order from the codes still in the
// space, hands it to ApplyItemsChange, and overwrites the texts last. Writing the texts earlier
// would lose the old codes that the order is matched against.
std::string_view SpaceTrim(std::string_view s) {
  // The uint8_t casts below matter: where char is signed, bytes from 128 up would compare as
  // negative and be cut off as blanks.
  size_t b = 0, e = s.size();
  while (b < e && uint8_t(s[b]) <= ' ') ++b;
  while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

std::vector<std::string> K_DCSpaceTexts(const TK_UDDCSpace* space, int kind) {
  std::vector<std::string> r;
  const TK_RArray* a = space ? space->ItemsArray(kind) : nullptr;
  if (!a) return r;
  r.reserve(size_t(a->ElemCount));
  for (int32_t i = 0; i < a->ElemCount; ++i) r.emplace_back(a->At<p3::HString>(i).view());
  return r;
}

std::vector<TK_DCSpaceEditRow> K_DCSpaceEditRows(const TK_UDDCSpace* space) {
  const std::vector<std::string> t[3] = {K_DCSpaceTexts(space, 0), K_DCSpaceTexts(space, 1),
                                         K_DCSpaceTexts(space, 2)};
  // The code list sets the row count; names or third texts beyond it are dropped, and missing ones
  // stay empty.
  std::vector<TK_DCSpaceEditRow> rows(t[0].size());
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].OldInd = int32_t(i);
    rows[i].Code = t[0][i];
    if (i < t[1].size()) rows[i].Name = t[1][i];
    if (i < t[2].size()) rows[i].Text = t[2][i];
  }
  return rows;
}

void K_SetDCSpaceTexts(TK_UDDCSpace* space, const std::vector<std::string>* texts[3]) {
  if (!space || !texts[0]) return;
  const int32_t n = int32_t(texts[0]->size());
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = space->ItemsArray(k);
    if (!a) continue;
    a->ASetLength(n);
    const std::vector<std::string>* src = texts[k];
    for (int32_t i = 0; i < n; ++i) {
      // A null or short source yields empty strings, so old text does not survive in slots kept by
      // the resize.
      const std::string_view s = src && size_t(i) < src->size() ? std::string_view((*src)[size_t(i)]) : "";
      a->At<p3::HString>(i) = p3::HString(s);
    }
  }
}

std::vector<int32_t> K_BuildDCSpaceNewOrder(const TK_UDDCSpace* space, const std::vector<TK_DCSpaceEditRow>& rows) {
  std::vector<int32_t> oldInds(rows.size());
  // These views borrow from rows, so rows must stay unchanged until the order is built.
  std::vector<std::string_view> codes(rows.size());
  for (size_t j = 0; j < rows.size(); ++j) {
    oldInds[j] = rows[j].OldInd;
    codes[j] = rows[j].Code;
  }
  return K_BuildCDimNewOrder(oldInds, codes, K_DCSpaceTexts(space, 0));
}

TK_DCSpaceStoreResult K_StoreDCSpaceRows(
    TK_UDDCSpace* space, const std::vector<TK_DCSpaceEditRow>& rows, std::string& errorText,
    const std::function<std::string(const std::string& code, int32_t row1, int32_t row2)>& dupMessage) {
  errorText.clear();
  if (rows.empty()) {
    errorText = p3::Ru("Создание пустого пространства недопустимо");
    return K_dcssEmpty;
  }
  std::vector<std::string_view> codes(rows.size());
  for (size_t j = 0; j < rows.size(); ++j) codes[j] = rows[j].Code;
  int32_t i = -1, j = -1;
  if (K_FindDupCDimCode(codes, i, j)) {
    const std::string& code = rows[size_t(i)].Code;
    // Without a callback the bare code serves as the message.
    errorText = dupMessage ? dupMessage(code, i, j) : code;
    return K_dcssDuplicate;
  }
  // With old codes A, B, a row typed anew as B (OldInd -1) gets 1 in q, so it still counts as old
  // element 1.
  const std::vector<int32_t> q = K_BuildDCSpaceNewOrder(space, rows);
  space->ApplyItemsChange(q.data(), int32_t(q.size()));
  std::vector<std::string> t[3];
  for (auto& v : t) v.reserve(rows.size());
  for (const TK_DCSpaceEditRow& r : rows) {
    t[0].emplace_back(SpaceTrim(r.Code));
    t[1].emplace_back(SpaceTrim(r.Name));
    t[2].emplace_back(SpaceTrim(r.Text));
  }
  const std::vector<std::string>* p[3] = {&t[0], &t[1], &t[2]};
  K_SetDCSpaceTexts(space, p);
  return K_dcssOK;
}
