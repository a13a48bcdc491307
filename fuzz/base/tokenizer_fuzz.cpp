// Fuzz target for the tokenizer. The first bytes of the input choose the
// delimiter, bracket and nesting settings; the rest is read as text to the
// end (it must terminate and never read outside the text). Then the tokens
// read are written with the token writer and read again: they must come back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/tokenizer.h"

namespace tokenizer_fuzz {

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
const char* const kDelims[] = {" ,", " ", ",", ";\t", ". :", ""};
const char* const kBrackets[] = {"\"\"", "\"\"''", "\"\"''()", "()", "", "[]{}<>"};
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 16)) return 0;
  const char* delims = kDelims[data[0] % 6];
  const char* brackets = kBrackets[data[1] % 6];
  const int32_t fieldStart = data[2] & 3;
  const int32_t nesting = (data[2] >> 2) & 7;
  const bool doubled = (data[2] >> 5) & 1;
  const bool clear = (data[2] >> 6) & 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);

  TK_Tokenizer t(text, delims, brackets);
  t.SetDelimiters(delims, fieldStart);
  t.SetBrackets(brackets, nesting);
  t.DoubledQuotes = doubled;
  std::vector<std::string> toks;
  std::string tok;
  size_t steps = 0;
  while (t.HasMoreTokens(clear)) {
    int32_t before = t.CPos;
    t.NextToken(clear, tok);
    Check(t.CPos > before);           // always advances
    Check(tok.size() <= text.size());
    toks.push_back(tok);
    Check(++steps <= text.size() + 1);
  }
  int32_t lineLen = 0, lineStart = 0;
  int32_t line = K_GetTextLineInfo(text, lineLen, lineStart, 1, int32_t(text.size() / 2));
  Check(line >= 1 && lineStart >= 1 && lineLen >= 0 && lineStart + lineLen - 1 <= int32_t(text.size()));

  // Written by the default writer settings and read back with the same sets.
  TK_Tokenizer w = TK_Tokenizer::CreateEmpty(" ,", "\"\"''");
  std::vector<std::string> written;
  for (const std::string& s : toks) {
    try {
      w.AddToken(s);
      written.push_back(s);
    } catch (const TK_TokenizerError&) {
    }
  }
  TK_Tokenizer r(w.WrittenText(), " ,", "\"\"''");
  size_t i = 0;
  while (r.HasMoreTokens()) {
    Check(i < written.size());
    Check(r.NextToken() == written[i]);
    ++i;
  }
  Check(i == written.size());
  return 0;
}

}  // namespace tokenizer_fuzz
