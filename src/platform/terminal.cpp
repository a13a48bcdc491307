// The terminal's character set and stderr lines (see terminal.h).
#include "platform/terminal.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace p3 {

namespace {

// "UTF-8", "utf8", "Utf_8" -> "utf8".
std::string Folded(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (c == '-' || c == '_') continue;
    r += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return r;
}

bool IsUtf8(const std::string& codeset) { return Folded(codeset) == "utf8"; }

// Replaces every "→" by "->" (sets other than UTF-8 have no arrow).
std::string PlainArrows(std::string_view utf8) {
  static const std::string_view kArrow = "\xE2\x86\x92";
  std::string r;
  size_t p = 0;
  for (size_t at = utf8.find(kArrow); at != std::string_view::npos; at = utf8.find(kArrow, p)) {
    r.append(utf8.substr(p, at - p));
    r += "->";
    p = at + kArrow.size();
  }
  r.append(utf8.substr(p));
  return r;
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
size_t SequenceLength(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string TerminalCodeset() {
  const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* v : vars) {
    const char* s = std::getenv(v);
    if (!s || !*s) continue;
    const std::string_view locale(s);
    const size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return "UTF-8";
    std::string_view set = locale.substr(dot + 1);
    set = set.substr(0, set.find('@'));
    return set.empty() ? std::string("UTF-8") : std::string(set);
  }
  return "UTF-8";
}

std::string Utf8ToTerminal(std::string_view utf8) {
  const std::string codeset = TerminalCodeset();
  if (IsUtf8(codeset)) return std::string(utf8);
  const std::string text = PlainArrows(utf8);
  iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
  if (cd == iconv_t(-1)) return text;  // a set iconv does not know: as UTF-8
  std::string out;
  char buf[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, size_t(o - buf));
    if (r == size_t(-1) && errno != E2BIG) {
      // a character the set lacks (or a broken sequence): '?' in its place
      out += '?';
      const size_t skip = std::min(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
      in += skip;
      inLeft -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

std::string Cp1251ToTerminal(std::string_view cp1251) { return Utf8ToTerminal(Cp1251ToUtf8(cp1251)); }

void WriteStderrLine(std::string_view terminalText) {
  std::string line(terminalText);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace p3
