// Fuzz target for the token scanners and the colour, Boolean and quoted texts
// that settings and component parameters hold. Checks: malformed text raises
// only the system's own exceptions, scanners always consume their input,
// quoting and extraction give the text back, and colour texts read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text_scan.h"

namespace text_scan_fuzz {

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  p3::HeapInit();
  const size_t liveBefore = p3::HeapGetStats().liveBlocks;
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::string s = text;
    TN_SArray tokens;
    int32_t n = N_ScanSArray(s, tokens);
    Check(s.empty() && n <= tokens.Length() && size_t(n) <= text.size());
    s = text;
    TN_FArray values;
    N_ScanFArray(s, values);  // stops at the first token that is no number
    s = text;
    for (int guard = 0; !s.empty() && guard <= int(size); ++guard) {
      size_t before = s.size();
      try {
        if (N_ScanInteger(s) == N_NotAnInteger) break;
      } catch (const p3::EConvertError&) {
        break;
      }
      Check(s.size() < before);
    }
  }
  try {
    int32_t c = N_StrToColor(text);
    if (c >= -2) Check(N_StrToColor(N_ColorToHTMLStr(c)) == (c < 0 ? c : (c & 0xFFFFFF)));
  } catch (const p3::EConvertError&) {
  } catch (const p3::EIntOverflow&) {
  }
  N_StrToBool(text);
  const char* cur = text.c_str();
  N_ScanBool(cur);
  Check(cur <= text.c_str() + text.size());

  const char quote = size > 0 ? char(data[0]) : '"';
  if (quote != 0 && text.find('\0') == std::string::npos) {
    std::string q = N_QuotedStr(text, quote);
    Check(q == N_QuoteStr(text, quote));
    const char* p = q.c_str();
    Check(N_ExtractQuotedStr(p, 0) == text || static_cast<unsigned char>(quote) <= ' ');
    Check(p == q.c_str() + q.size() || static_cast<unsigned char>(quote) <= ' ');
  }
  std::string name = text.substr(0, 64);
  try {
    N_ChangeNameNumber(name, 1);
  } catch (const p3::EConvertError&) {  // a digit run beyond 32 bits
  } catch (const p3::EIntOverflow&) {
  }
  Check(p3::HeapGetStats().liveBlocks == liveBefore);
  return 0;
}

}  // namespace text_scan_fuzz
