// Line breaks made uniform: a text split into lines as a string list splits
// it, each line followed by CR LF. Used by the SPL compiler on every unit
// text it compiles.
#pragma once
#include <string>
#include <string_view>

namespace p3 {

// Index of the first CR or LF at or after p, or text.size().
inline size_t LineBreakAt(std::string_view text, size_t p) {
  const size_t n = text.size();
  const char* s = text.data();
  while (p < n) {
    const unsigned char c = static_cast<unsigned char>(s[p]);
    if (c <= '\r' && (c == '\r' || c == '\n')) break;
    ++p;
  }
  return p;
}

// The text a TStringList's Text() gives after SetText(text), made without the
// list: every line (split at CR LF, LF or CR; a final break adds no empty
// line) followed by CR LF.
std::string LinesWithCRLF(std::string_view text);

}  // namespace p3
