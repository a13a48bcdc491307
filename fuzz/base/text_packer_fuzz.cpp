// Fuzz target for packed texts. The input is unpacked as a packed text
// under a small cap: it may only raise TK_PackJSTextError and never gives
// more than the cap. Then the input, as a text, is packed by the packer and
// its two references (the same output) and unpacks to itself. The suffix
// array the packer builds on is checked on every input (any byte): each start
// once, each suffix below the next one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/suffix_sort.h"
#include "base/text_packer.h"

namespace text_packer_fuzz {

namespace {
void CheckPack(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  {
    std::vector<int32_t> sa(size), work(K_SuffixSortWork(size));
    std::vector<bool> seen(size);
    K_SuffixSort(in, sa.data(), work.data());
    for (size_t i = 0; i < size; ++i) {
      CheckPack(sa[i] >= 0 && size_t(sa[i]) < size && !seen[size_t(sa[i])]);
      seen[size_t(sa[i])] = true;
      CheckPack(i == 0 || in.substr(size_t(sa[i - 1])) < in.substr(size_t(sa[i])));
    }
  }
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

}  // namespace text_packer_fuzz
