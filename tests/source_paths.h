// Where the tests and benchmarks find the source tree's fixtures and data and
// the build's own files (artifacts, the program): worked out when they run,
// from the place of the running program, which CMake puts in the build
// folder. No compile names an absolute path, so the compiler cache serves the
// same units again in another clone of the sources. CMake force-includes this
// header in every test and benchmark program and defines
// P3_SOURCE_FROM_BUILD, the source root relative to the build folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace p3test {

// The folder of the running program, without a closing "/".
inline const std::string& ProgramFolder() {
  static const std::string folder = [] {
    std::string exe(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    exe.resize(n > 0 ? static_cast<size_t>(n) : 0);
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
  }();
  return folder;
}

// The source root, normalised (no "." or ".." parts), without a closing "/".
inline const std::string& SourceRoot() {
  static const std::string root = [] {
    std::string r = (std::filesystem::path(ProgramFolder()) / P3_SOURCE_FROM_BUILD).lexically_normal().string();
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
  }();
  return root;
}

}  // namespace p3test

// Each use keeps its text for the whole run, so the macros stand where a
// const char* is wanted.
#define P3_SOURCE_PATH(rel)                                                   \
  ([]() -> const char* {                                                      \
    static const std::string path = ::p3test::SourceRoot() + "/" rel;        \
    return path.c_str();                                                      \
  }())
#define P3_BUILD_PATH(rel)                                                    \
  ([]() -> const char* {                                                      \
    static const std::string path = ::p3test::ProgramFolder() + "/" rel;     \
    return path.c_str();                                                      \
  }())

#define P3_FIXTURES P3_SOURCE_PATH("tests/fixtures")
#define P3_DATA P3_SOURCE_PATH("data")
#define P3_GEO_FIXTURES P3_SOURCE_PATH("tests/fixtures/geo")
#define P3_GEO_BENCH_DATA P3_SOURCE_PATH("bench/geo/countries-10m.rings")
#define P3_OFFICE_BENCH_DIR P3_SOURCE_PATH("bench/office")
#define P3_ARTIFACTS_DIR P3_BUILD_PATH("artifacts")
#define P3R_EXE P3_BUILD_PATH("p3r")
