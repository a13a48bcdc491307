// Fuzz target for text sections, bracket info, word wrap and text clean-up.
// The input is a text: the section named by its first line copies no more
// lines than the text has and ends inside it, every bracket found lies
// inside the text after the one before, the "<br>" replacement keeps the
// length, and nothing raises but the system's exceptions.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text_ops.h"
#include "platform/exceptions.h"
#include "platform/strings.h"

namespace text_ops_fuzz {

namespace {
void CheckText(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  p3::TStringList src, dst;
  src.SetText(text);
  const std::string name = src.Count() > 0 ? src[0].substr(0, 16) : std::string();
  const int32_t next = N_GetTextSection(src, dst, name, 0);
  CheckText(next == -1 || (next >= 0 && next <= src.Count()));
  CheckText(dst.Count() <= src.Count());

  TN_BracketsInfo infos;
  N_GetBracketsInfo(text, infos);
  int32_t last = 0;
  for (const TN_BracketInfo& b : infos) {
    CheckText(b.Start >= 1 && b.Start > last && b.End >= b.Start && b.End <= int32_t(text.size()));
    last = b.End;
  }
  const int32_t width = size > 0 ? 1 + data[0] % 40 : 10;
  p3::TStringList wrapped;
  N_WrapTextToLines(text, width, wrapped);
  N_WrapText(text, width);
  N_CorrectText(text);
  N_TrimLineEnds(text);
  std::string t(text);
  try {
    N_ReplaceBRTags(t, "    ");
    CheckText(t.size() == text.size());
  } catch (const p3::EAssertionFailed&) {
    std::abort();  // damaged input is no bug of ours
  } catch (const p3::Exception&) {
  }
  return 0;
}

}  // namespace text_ops_fuzz
