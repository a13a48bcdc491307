// Where the tests and benchmarks find the source tree's fixtures and data and
// the build's own files (artifacts, the program): worked out when they run,
// from the place of the running program, which CMake puts in the build
// folder. No compile names an absolute path, so the compiler cache serves the
// same units again in another clone of the sources. CMake force-includes this
// header in every test and benchmark program and defines
// P3_SOURCE_FROM_BUILD, the source root relative to the build folder.
#pragma once

#include <unistd.h>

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

// The absolute path to folder rel (absolute itself, or relative to base),
// normalised by its text alone: no "." or ".." parts, no empty ones, no
// closing "/". Needs only <string>: every test and benchmark unit includes
// this header, most of which use no <filesystem>.
inline std::string NormalPath(const std::string& base, const std::string& rel) {
  const std::string full = rel.empty() || rel[0] != '/' ? base + "/" + rel : rel;
  std::string r;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    const size_t n = j - i;
    if (n == 2 && full.compare(i, 2, "..") == 0) {
      r.erase(r.empty() ? 0 : r.rfind('/'));  // above the root stays the root
    } else if (n > 0 && !(n == 1 && full[i] == '.')) {
      r += '/';
      r.append(full, i, n);
    }
    i = j + 1;
  }
  return r.empty() ? std::string("/") : r;
}

// The source root, normalised (no "." or ".." parts), without a closing "/".
inline const std::string& SourceRoot() {
  static const std::string root = NormalPath(ProgramFolder(), P3_SOURCE_FROM_BUILD);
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
