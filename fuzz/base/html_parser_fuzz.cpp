// Fuzz target for the HTML portion parser. Errors are portions, never
// exceptions: every call returns a known portion type, the cursor never
// moves backwards nor past the terminating zero, and the walk ends (every
// portion but an error or the end moves the cursor).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/html_parser.h"

namespace html_parser_fuzz {

namespace {
void CheckHtml(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string src(reinterpret_cast<const char*>(data), size);  // zero-terminated
  const char* const begin = src.c_str();
  const char* const end = begin + std::char_traits<char>::length(begin);
  const char* cur = begin;
  TN_HTMLPortion p;
  for (size_t steps = 0;; ++steps) {
    CheckHtml(steps <= size + 2);
    const char* before = cur;
    N_GetNextHTMLPortion(cur, p);
    CheckHtml(cur >= before && cur <= end);
    const uint8_t t = p.HPPortionType;
    CheckHtml(t == N_hptOpenTag || t == N_hptCloseTag || t == N_hptSingleTag || t == N_hptText ||
              t == N_hptEnd || t == N_hptError);
    if (t == N_hptEnd || t == N_hptError) break;
    CheckHtml(cur > before);
  }
  return 0;
}

}  // namespace html_parser_fuzz
