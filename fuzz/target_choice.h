// The fuzz targets are built into two programs (p3_base_fuzzers for the
// lower layers, p3_tree_fuzzers above) with a link to its program per
// target, <name>_fuzz, beside them: the name a program is started under picks
// the target, or under its own name the first argument does
// (`p3_base_fuzzers jpeg ...`). Each target is fuzz/<layer>/<name>_fuzz.cpp
// with its <name>_fuzz::TestOneInput; the build makes each program's table
// from the file names.
#pragma once
#include <cstddef>
#include <cstdint>

namespace p3fuzz {

using TestOneInputFn = int (*)(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;  // the file's name less _fuzz.cpp
  TestOneInputFn run;
};

// Made by the build: the program's own name and every target in it, sorted
// by name.
extern const char kFuzzProgram[];
extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;

// The target the program was started as. Under its own name the first
// argument names the target and is taken off the arguments. An unknown or
// missing name ends the process with status 2 and a message listing the
// targets.
TestOneInputFn ChooseTarget(int& argc, char**& argv);

}  // namespace p3fuzz
