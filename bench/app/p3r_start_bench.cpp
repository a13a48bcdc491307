// The program's start to exit: "p3r Run=empty.spl,Main" (program ini, the
// start-up units of the installed data compiled, an empty routine run, the
// environment freed) against the start and exit of "lua5.4 -e ''", both run
// as child processes in the same loop. The ratio p3r / lua5.4 is the figure.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../script_peers.h"
#include "../smoke_mode.h"

namespace {

// Runs argv to its exit; false when it did not exit with status 0.
bool RunChild(const std::vector<std::string>& args) { return p3bench::RunChildCpu(args) >= 0; }

// In this process's scratch folder, removed at exit.
std::string EmptyScript() {
  static const std::string path = [] {
    std::string p = p3bench::ScratchFolder() + "/empty.spl";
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

// The two side by side, in CPU time, pair by pair (counters ratio_min /
// _med / _max, each side's mean).
void BM_P3RRunEmptyVsLua(benchmark::State& state) {
  const std::vector<std::string> ours = {P3R_EXE, "Run=" + EmptyScript() + ",Main"};
  const std::vector<std::string> lua = {"lua5.4", "-e", ""};
  std::vector<double> pairs;
  double a = 0, b = 0;
  for (auto _ : state) {
    const double x = p3bench::RunChildCpu(ours), y = p3bench::RunChildCpu(lua);
    if (x < 0 || y < 0) {
      state.SkipWithError(x < 0 ? "p3r failed" : "lua5.4 failed");
      return;
    }
    a += x, b += y;
    if (y > 0) pairs.push_back(x / y);
    state.SetIterationTime(x + y);
  }
  state.counters["ours_ms"] = 1000 * a / double(state.iterations());
  state.counters["lua_ms"] = 1000 * b / double(state.iterations());
  p3bench::PairRatioSpread(state, "ratio", pairs);
}
BENCHMARK(BM_P3RRunEmptyVsLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(21));

}  // namespace


