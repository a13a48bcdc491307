// libFuzzer's entry points of the fuzz program: the target is chosen before
// libFuzzer reads its flags, and every input goes to it.
#include <cstddef>
#include <cstdint>

#include "target_choice.h"

namespace {
p3fuzz::TestOneInputFn g_target = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  g_target = p3fuzz::ChooseTarget(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return g_target(data, size); }
