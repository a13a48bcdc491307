// The target of the fuzz program from the name it was started under or its
// first argument.
#include "target_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace p3fuzz {

namespace {
constexpr std::string_view kSuffix = "_fuzz";

// Never returns, so ChooseTarget may read argv[1] right after its argc check and end without a
// return value.
[[noreturn]] void Refuse(std::string_view program, const std::string& what) {
  std::string known;
  for (size_t i = 0; i < kFuzzTargetCount; ++i) known += std::string(i ? ", " : "") + kFuzzTargets[i].name;
  // The views carry no terminating zero of their own, so each is printed by an explicit length.
  std::fprintf(stderr, "%.*s: %s\nthe targets (started as <target>_fuzz, or as %.*s <target>): %s\n",
               int(program.size()), program.data(), what.c_str(), int(std::strlen(kFuzzProgram)), kFuzzProgram,
               known.c_str());
  std::exit(2);
}
}  // namespace

TestOneInputFn ChooseTarget(int& argc, char**& argv) {
  // A missing argv[0] becomes an empty name, as a string_view must not be built from null.
  std::string_view program = argc > 0 && argv[0] ? argv[0] : "";
  if (const size_t slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  std::string_view name;
  if (program == kFuzzProgram) {
    if (argc < 2) Refuse(program, "no target named");
    name = argv[1];
    // The name was taken before its slot is overwritten; the caller's {p3_base_fuzzers, jpeg, dir}
    // becomes {p3_base_fuzzers, dir}, argc 2.
    argv[1] = argv[0];  // the rest are the target's arguments
    ++argv;
    --argc;
  } else if (program.size() > kSuffix.size() && program.substr(program.size() - kSuffix.size()) == kSuffix) {
    // "jpeg_fuzz" leaves 9 - 5 = 4 characters, "jpeg"; a bare "_fuzz" is refused below.
    name = program.substr(0, program.size() - kSuffix.size());
  } else {
    Refuse(program, "started under a name that is no target's");
  }
  for (size_t i = 0; i < kFuzzTargetCount; ++i)
    if (name == kFuzzTargets[i].name) return kFuzzTargets[i].run;
  Refuse(program, "no fuzz target \"" + std::string(name) + "\"");
}

}  // namespace p3fuzz
