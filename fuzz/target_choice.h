// The fuzz targets are one program (p3_fuzzers) with a link to it per target,
// <name>_fuzz, beside it: the name the program is started under picks the
// target, or under its own name the first argument does (`p3_fuzzers jpeg
// ...`). Each target is fuzz/<layer>/<name>_fuzz.cpp with its
// <name>_fuzz::TestOneInput; the build makes the table of them from the file
// names.
#pragma once
#include <cstddef>
#include <cstdint>

namespace p3fuzz {

using TestOneInputFn = int (*)(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;  // the file's name less _fuzz.cpp
  TestOneInputFn run;
};

// Made by the build: every target, sorted by name.
extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;

// The target the program was started as. Under its own name the first
// argument names the target and is taken off the arguments. An unknown or
// missing name ends the process with status 2 and a message listing the
// targets.
TestOneInputFn ChooseTarget(int& argc, char**& argv);

}  // namespace p3fuzz
