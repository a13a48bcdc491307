// Line breaks made uniform (see line_breaks.h).
#include "platform/line_breaks.h"

namespace p3 {

// Copies the text line by line, each up to the break LineBreakAt finds.
std::string LinesWithCRLF(std::string_view text) {
  std::string r;
  r.reserve(text.size() + text.size() / 16 + 2);
  size_t p = 0;
  while (p < text.size()) {
    const size_t e = LineBreakAt(text, p);
    r.append(text.data() + p, e - p);
    r += "\r\n";
    p = e;
    // CR LF passes both tests as one break; LF CR makes two.
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
  return r;
}

}  // namespace p3
