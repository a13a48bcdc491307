// The benchmarks' scratch folder: one folder of the process's own for the
// files a benchmark writes (scripts, tables, saved archives, published
// sites), made by mkdtemp in the temporary folder (TMPDIR, else /tmp: a
// name nobody can foresee, mode 0700) and removed with what it holds when
// the process ends. A benchmark keeps its files in a subfolder of it.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace p3bench {

// The folder, made on the first call.
inline const std::string& ScratchFolder() {
  struct Folder {
    std::string dir;
    Folder() {
      const char* tmp = std::getenv("TMPDIR");
      std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/p3r_bench_XXXXXX";
      if (!::mkdtemp(name.data())) {
        std::perror("p3r_bench: no scratch folder");
        std::abort();
      }
      dir = name;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  };
  static const Folder folder;
  return folder.dir;
}

}  // namespace p3bench
