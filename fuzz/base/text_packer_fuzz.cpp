// Fuzz target for packed texts. The input is unpacked as a packed text
// under a small cap: it may only raise TK_PackJSTextError and never gives
// more than the cap. Then the input, as a text, is packed by the packer and
// its two references (the same output) and unpacks to itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text_packer.h"

namespace {
void CheckPack(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  K_SelectPackAlphabet(size > 0 && (data[0] & 1));
  constexpr int64_t kCap = 1 << 16;
  try {
    CheckPack(int64_t(K_UnpackText(in, kCap).size()) <= kCap);
  } catch (const TK_PackJSTextError&) {
  }
  std::string fast, automaton, scan;
  try {
    K_PackText(in, "t", fast);
  } catch (const TK_PackJSTextError&) {
    return 0;  // a character the literal alphabet lacks
  }
  K_PackTextByAutomaton(in, "t", automaton);
  CheckPack(automaton == fast);
  if (size <= 512) {
    K_PackTextByScan(in, "t", scan);
    CheckPack(scan == fast);
  }
  CheckPack(K_UnpackText(fast) == in);
  return 0;
}
