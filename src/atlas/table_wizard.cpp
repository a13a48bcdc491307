// The table wizard's work on a copied fragment; see table_wizard.h. Numbers
// are read as the stored value texts are, so that a fragment's "1.5" and
// "-1E3" read as they print.
#include "atlas/table_wizard.h"

#include <algorithm>

#include "atlas/special_values.h"
#include "base/array_types.h"
#include "base/table_text.h"
#include "platform/format.h"
#include "tree/record_array.h"

// Reads a copied spreadsheet fragment into rows of strings and answers the wizard's questions
// about it. The functions share one layout, in which row 0 holds captions, column 0 holds names
// and the other cells hold values, and line numbers are indexes into the matrix. Row lengths and
// line numbers are checked before use, so a short row or a bad line is passed over.
TK_QzCellMatrix K_QzSplitFragment(std::string_view text) {
  TN_ASArray m;
  K_LoadStrMatrFromText(m, text, 2);
  TK_QzCellMatrix r(size_t(m.Length()));
  for (int32_t i = 0; i < m.Length(); ++i)
    for (int32_t j = 0; j < m[i].Length(); ++j) r[size_t(i)].emplace_back(m[i][j].view());
  return r;
}

std::vector<std::string> K_QzFragmentNames(const TK_QzCellMatrix& m) {
  std::vector<std::string> r;
  for (size_t i = 1; i < m.size(); ++i) r.push_back(m[i].empty() ? std::string() : m[i][0]);
  return r;
}

std::string K_QzFragmentCaption(const TK_QzCellMatrix& m) {
  if (m.empty() || m[0].empty() || m[0][0].empty()) return "Untitled";
  return m[0][0];
}

std::vector<int32_t> K_QzLinkedLines(const TK_QzCellMatrix& m, const std::vector<int32_t>& links) {
  std::vector<int32_t> r;
  for (size_t i = 1; i < m.size(); ++i)
    if (i - 1 < links.size() && links[i - 1] != -1) r.push_back(int32_t(i));
  return r;
}

std::vector<std::string> K_QzNonNumericTexts(const TK_QzCellMatrix& m, const std::vector<int32_t>& lines) {
  std::vector<std::string> r;
  for (int32_t line : lines) {
    if (line < 0 || size_t(line) >= m.size()) continue;
    const std::vector<std::string>& row = m[size_t(line)];
    for (size_t j = 1; j < row.size(); ++j) {
      double v = 0;
      if (p3::TryFloatTextToFloat(row[j], v)) continue;
      if (std::find(r.begin(), r.end(), row[j]) == r.end()) r.push_back(row[j]);
    }
  }
  return r;
}

double K_QzWizardCellValue(std::string_view text, const TK_RArray* specValues, int32_t line, int32_t col,
                           std::string* warning) {
  const int32_t n = TK_RArray::ALength(specValues);
  auto* svs = const_cast<TK_RArray*>(specValues);
  // Captions are compared before the text is tried as a number, so a special value captioned "0"
  // wins over the number 0.
  for (int32_t i = 0; i < n; ++i)
    if (K_SpecValCaption(svs->ElemPtr(i)) == text) return K_SpecValValue(svs->ElemPtr(i));
  double v = 0;
  if (p3::TryFloatTextToFloat(text, v)) return v;
  if (warning)
    *warning = "Cell (" + std::to_string(line) + ", " + std::to_string(col) + ") \"" + std::string(text) +
               "\" is neither a number nor a special value: the first special value is taken";
  return n > 0 ? K_SpecValValue(svs->ElemPtr(0)) : 0;
}
