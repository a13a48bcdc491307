// Name conditions, wildcard masks, name flags, combinations and set selection.
#include "base/conditions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/bit_sets.h"
#include "base/tokenizer.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "platform/text.h"

// Tests names against condition lines and wildcard masks, turns name lists into bit flags, and
// builds and filters bit-set rows. Condition lines are split by this one shared tokenizer, whose
// source each call replaces, so calls must not overlap; their mask operands go to K_MatchMask.
// Rows from K_BuildCombinations can be passed to K_SelectSetsByCondition, with one of the set
// tests at the end as its callback.
TK_Tokenizer* K_CondTokenizer = nullptr;

// ---- conditions and masks ----

bool K_CheckTextByCondition(std::string_view Text, std::string_view Condition) {
  P3_ASSERT(K_CondTokenizer != nullptr, "K_AInit0 was not called");
  TK_Tokenizer& t = *K_CondTokenizer;
  t.SetSource(Condition);
  const std::string u = p3::UpperCase(Text);
  bool result = false, andOp = false, neg = false, afterOperand = false;
  std::string w;
  while (t.HasMoreTokens()) {
    t.NextToken(false, w);
    if (p3::SameText(w, "not")) {
      neg = !neg;
      continue;
    }
    if (afterOperand) {
      // Connectors count only after an operand; a leading "or" is searched for as an ordinary
      // word. Operands with nothing between them are joined by "or".
      if (p3::SameText(w, "or") || p3::SameText(w, "and")) {
        andOp = p3::SameText(w, "and");
        neg = false;
        afterOperand = false;
        continue;
      }
      andOp = false;
    }
    // Skips operands that can't change the result. There is no precedence: "a or b and c" means (a
    // or b) and c.
    if (andOp == result) {  // or with false, and with true: the operand counts
      bool v;
      if (!w.empty() && w[0] == '#')
        v = K_MatchMask(u, std::string_view(w).substr(1), false);
      else if (!w.empty() && w[0] == '.')
        v = p3::SameText(std::string_view(w).substr(1), Text);
      else
        v = u.find(p3::UpperCase(w)) != std::string::npos;
      if (neg) v = !v;
      result = andOp ? (result && v) : (result || v);
    }
    afterOperand = true;
    neg = false;
  }
  return result;
}

// Wildcard match with backtracking to the last star: a star takes the
// shortest run that lets the rest of the mask match.
bool K_MatchMask(std::string_view Text, std::string_view Mask, bool FileNameMode) {
  // Declared outside the block because Text may go on to view it until the end. "README" becomes
  // "README." and so matches "*.*".
  std::string withDot;
  if (FileNameMode && Text.find('.') == std::string_view::npos && Mask.find('.') != std::string_view::npos) {
    withDot.assign(Text);
    withDot += '.';
    Text = withDot;
  }
  constexpr size_t npos = std::string_view::npos;
  size_t t = 0, m = 0, starM = npos, starT = 0;
  while (t < Text.size()) {
    // The star is excluded first, so that a "*" in the text isn't consumed as a literal match.
    if (m < Mask.size() && Mask[m] != '*' && (Mask[m] == '?' || Mask[m] == Text[t])) {
      ++t, ++m;
    } else if (m < Mask.size() && Mask[m] == '*') {
      starM = m++;
      starT = t;
    } else if (starM != npos) {
      // Lets the last star take one more character and retries the mask after it. For "aab" and
      // "*ab" the first try fails at the second "a"; the star then takes one "a" and "ab" matches.
      m = starM + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (m < Mask.size() && Mask[m] == '*') ++m;
  return m == Mask.size();
}

uint32_t K_SetFromNames(std::string_view Names, std::string_view AllNames) {
  p3::TStringList names, all;
  names.SetCommaText(Names);
  all.SetCommaText(AllNames);
  uint32_t r = 0;
  for (int i = 0; i < names.Count(); ++i) {
    // Unknown names are skipped. "b,d" against "a,b,c,d" sets bits 1 and 3, giving 10.
    int k = all.IndexOf(names[i]);
    if (k >= 0) r |= 1u << (k % 32);
  }
  return r;
}

// ---- combinations ----

int32_t K_CombinationsCount(int32_t N, int32_t K) {
  if (K < 0 || K > N) return 0;
  int32_t k = std::min(K, N - K);
  double x = 1;
  // Intermediate values may be fractions, so rounding waits until the end: C(5, 2) goes 5 / 2 =
  // 2.5, then 2.5 * 4 / 1 = 10.
  for (int32_t i = 0; i < k; ++i) x = x * double(N - i) / double(k - i);
  double r = std::nearbyint(x);  // the default rounding: halves to even
  if (!(r <= double(INT32_MAX))) throw p3::ERangeError();
  return int32_t(r);
}

int32_t K_BuildCombinations(void* Data, int32_t RowBytes, int32_t N, int32_t K) {
  if (K < 1 || K > N) return 0;
  if (int64_t(RowBytes) * 8 < N) throw p3::ERangeError("Combination rows are too short for the elements");
  uint8_t* data = static_cast<uint8_t*>(Data);
  std::vector<int32_t> c(static_cast<size_t>(K));
  for (int32_t i = 0; i < K; ++i) c[size_t(i)] = i;
  int32_t rows = 0;
  for (;;) {
    uint8_t* row = data + int64_t(rows) * RowBytes;
    // Bits are only added, which is why the rows must start zeroed. N = 4, K = 2 gives the bytes
    // 3, 5, 9, 6, 10, 12.
    for (int32_t e : c) row[e >> 3] |= uint8_t(1u << (e & 7));
    rows = p3::CheckedAdd32(rows, 1);
    // Next combination in lexicographic order.
    int32_t i = K - 1;
    while (i >= 0 && c[size_t(i)] == N - K + i) --i;
    if (i < 0) break;
    // Raises the rightmost element that still has room and restarts those after it as closely as
    // possible: with N = 4, {0, 3} is followed by {1, 2}.
    ++c[size_t(i)];
    for (int32_t j = i + 1; j < K; ++j) c[size_t(j)] = c[size_t(j - 1)] + 1;
  }
  return rows;
}

int32_t K_SelectSetsByCondition(int32_t* Out, const void* Sets, int32_t SetStep, int32_t SetCount,
                                const void* Conds, int32_t CondStep, int32_t CondCount, int32_t N,
                                TK_SetTestFunc Test) {
  const uint8_t* sets = static_cast<const uint8_t*>(Sets);
  const uint8_t* conds = static_cast<const uint8_t*>(Conds);
  int32_t n = 0;
  for (int32_t i = 0; i < SetCount; ++i) {
    const uint8_t* s = sets + int64_t(i) * SetStep;
    bool ok = true;
    for (int32_t j = 0; ok && j < CondCount; ++j) ok = Test(s, conds + int64_t(j) * CondStep, N);
    // Out needs room for SetCount indexes, since every set may pass; with no conditions they all
    // do.
    if (ok) Out[n++] = i;
  }
  return n;
}

// T goes first because the question is what T has beyond S: S = {0, 1} and T = {1, 2} give true,
// because of 2.
bool K_SetNotContains(const uint8_t* S, const uint8_t* T, int32_t N) { return K_SetOp(nullptr, T, S, 1, N); }

bool K_SetDisjoint(const uint8_t* S, const uint8_t* T, int32_t N) { return !K_SetOp(nullptr, S, T, 2, N); }
