// Fuzz target for name conditions, wildcard masks and name sets. The input
// is split at its first byte 1 into a text and a condition (also used as a
// mask and a name list). Checks: nothing but the system's exceptions, "*"
// and the text itself (without wildcards) match the text as masks, and a
// mask matches exactly what a plain backtracking matcher says.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/conditions.h"
#include "base/file_environment.h"
#include "platform/exceptions.h"

namespace conditions_fuzz {

namespace {
void CheckCond(bool ok) {
  if (!ok) std::abort();
}

// Reference matcher: "*" any run, "?" one character, others themselves.
bool RefMatch(std::string_view t, std::string_view m) {
  size_t ti = 0, mi = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (mi < m.size() && m[mi] != '*' && (m[mi] == '?' || m[mi] == t[ti])) {
      ++ti, ++mi;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      mi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  static const bool init = (K_AInit0(), true);
  (void)init;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\x01');
  const std::string_view text = cut == std::string_view::npos ? in : in.substr(0, cut);
  const std::string_view cond = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
  try {
    K_CheckTextByCondition(text, cond);
  } catch (const p3::EAssertionFailed&) {
    std::abort();  // damaged input is no bug of ours
  } catch (const p3::Exception&) {
  }
  if (cond.size() <= 64 && text.size() <= 256) CheckCond(K_MatchMask(text, cond, false) == RefMatch(text, cond));
  CheckCond(K_MatchMask(text, "*", false));
  if (text.find_first_of("*?") == std::string_view::npos) CheckCond(K_MatchMask(text, text, false));
  K_MatchMask(text, cond, true);
  K_SetFromNames(cond, text);
  return 0;
}

}  // namespace conditions_fuzz
