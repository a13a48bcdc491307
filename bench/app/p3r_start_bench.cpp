// The program's start to exit: "p3r Run=empty.spl,Main" (program ini, the
// start-up units of the installed data compiled, an empty routine run, the
// environment freed) against the start and exit of "lua5.4 -e ''", both run
// as child processes in the same loop. The ratio p3r / lua5.4 is the figure.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../smoke_mode.h"

extern char** environ;

namespace {

// Runs argv to its exit with stdin, stdout and stderr on /dev/null; false
// when it did not exit with status 0.
bool RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string EmptyScript() {
  static const std::string path = [] {
    std::string p = "/tmp/p3r_bench_empty_" + std::to_string(::getpid()) + ".spl";
    std::ofstream(p) << "unit #;\nprocedure Main();\nbegin\nend;\n";
    return p;
  }();
  return path;
}

void BM_P3RRunEmpty(benchmark::State& state) {
  const std::vector<std::string> args = {P3R_EXE, "Run=" + EmptyScript() + ",Main"};
  for (auto _ : state)
    if (!RunChild(args)) state.SkipWithError("p3r failed");
}
BENCHMARK(BM_P3RRunEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(p3bench::MinTime(1.0));

void BM_Lua54Empty(benchmark::State& state) {
  const std::vector<std::string> args = {"lua5.4", "-e", ""};
  for (auto _ : state)
    if (!RunChild(args)) state.SkipWithError("lua5.4 failed");
}
BENCHMARK(BM_Lua54Empty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(p3bench::MinTime(1.0));

}  // namespace


