// Scripts run as whole processes against Lua 5.4: "p3r Run=file.spl,Main"
// and "lua5.4 file.lua" on the same algorithm (fib, an integer loop, fill +
// sum + heap sort of integers, two fields summed over an array of records,
// calls of a two-argument function, an array appended to one element at a
// time and summed five times, records filled and summed in five passes),
// in turn in one loop, each timed in the CPU time of the child (user +
// system, from wait4), so start-up and exit are in both and the load of a
// shared machine weighs on neither side more. The records run by size to
// show that the cost of an access does not grow with its distance into the
// array ("ns_per_record" of each side).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../script_peers.h"
#include "../smoke_mode.h"

namespace {

// The routines of both languages; Main calls the one of the benchmark with N
// and fails the run when the result is not the one Lua gives (Check).
const std::string kSPL = p3bench::PeerSPLUnit("ScriptRuns");

const char* const kLua = p3bench::kPeerLua;

// The scripts' folder of this process, removed at exit.
const std::string& Folder() { return p3bench::ScratchFolder(); }

// The expected result, from a Lua run of the routine that prints it.
long long LuaResult(const std::string& fn, int64_t n) {
  const std::string p = Folder() + "/probe.lua";
  std::ofstream(p) << kLua << "\nprint(" << fn << "(" << n << "))\n";
  const std::string cmd = "lua5.4 " + p;
  FILE* f = popen(cmd.c_str(), "r");
  long long v = -1;
  if (f) {
    if (std::fscanf(f, "%lld", &v) != 1) v = -1;
    pclose(f);
  }
  return v;
}

// Both scripts for routine fn on n; false when Lua gives no result.
bool WriteScripts(const std::string& fn, int64_t n, std::string& spl, std::string& lua) {
  const long long want = LuaResult(fn, n);
  if (want < 0) return false;
  const std::string stem = Folder() + "/" + fn + "_" + std::to_string(n);
  spl = stem + ".spl";
  lua = stem + ".lua";
  // A wrong result ends the run with a run-time error (an index into an
  // empty array: status 1).
  std::ofstream(spl) << kSPL << "procedure Main();\nvar R: Integer; E: arrayof Integer;\nbegin\n  R := " << fn << "("
                     << n << ");\n  if (R NE " << want << ") then R := E[R];\nend;\n";
  std::ofstream(lua) << kLua << "\nlocal r = " << fn << "(" << n << ")\nif r ~= " << want
                     << " then error('wrong result') end\n";
  return true;
}

void ProcessVsLua(benchmark::State& st, const char* fn) {
  const int64_t n = st.range(0);
  std::string spl, lua;
  if (!WriteScripts(fn, n, spl, lua)) {
    st.SkipWithError("lua5.4 gives no result");
    return;
  }
  const std::vector<std::string> ours = {P3R_EXE, "Run=" + spl + ",Main"};
  const std::vector<std::string> theirs = {"lua5.4", lua};
  double a = 0, b = 0;
  std::vector<double> pairs;
  for (auto _ : st) {
    const double x = p3bench::RunChildCpu(ours);
    const double y = p3bench::RunChildCpu(theirs);
    if (x < 0 || y < 0) {
      st.SkipWithError(x < 0 ? "p3r failed or gave another result" : "lua5.4 failed");
      return;
    }
    a += x;
    b += y;
    if (y > 0) pairs.push_back(x / y);
    st.SetIterationTime(x + y);
  }
  p3bench::PairRatioSpread(st, "ratio", pairs);
  const double it = double(st.iterations());
  st.counters["ours_ms"] = 1000 * a / it;
  st.counters["lua_ms"] = 1000 * b / it;
  st.counters["ratio"] = b > 0 ? a / b : 0;
  if (std::string(fn) == "Rec" || std::string(fn) == "Rec5") {
    st.counters["ns_per_record"] = 1e9 * a / it / double(n);
    st.counters["lua_ns_per_record"] = 1e9 * b / it / double(n);
  }
}

void BM_ProcessVsLua_Fib(benchmark::State& st) { ProcessVsLua(st, "Fib"); }
void BM_ProcessVsLua_IntLoop(benchmark::State& st) { ProcessVsLua(st, "Loop"); }
void BM_ProcessVsLua_HeapSort(benchmark::State& st) { ProcessVsLua(st, "Sort"); }
void BM_ProcessVsLua_RecordFields(benchmark::State& st) { ProcessVsLua(st, "Rec"); }
void BM_ProcessVsLua_RecordPasses(benchmark::State& st) { ProcessVsLua(st, "Rec5"); }
void BM_ProcessVsLua_Calls(benchmark::State& st) { ProcessVsLua(st, "Calls"); }
void BM_ProcessVsLua_Appends(benchmark::State& st) { ProcessVsLua(st, "Append"); }
// The first argument is the quick one CI runs; then the table's sizes.
BENCHMARK(BM_ProcessVsLua_Fib)->Arg(16)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessVsLua_IntLoop)->Arg(100'000)->Arg(10'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);
// A row by size, five pairs at each, timed by the pairs themselves.
template <int64_t... Sizes>
void FivePairsBySize(benchmark::internal::Benchmark* b) {
  (b->Arg(Sizes), ...);
  b->Iterations(p3bench::Iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ProcessVsLua_HeapSort)->Apply(FivePairsBySize<10'000, 250'000, 1'000'000, 4'000'000>);
BENCHMARK(BM_ProcessVsLua_RecordFields)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(2'000'000)
    ->Arg(4'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessVsLua_RecordPasses)->Apply(FivePairsBySize<10'000, 250'000, 1'000'000, 4'000'000>);
BENCHMARK(BM_ProcessVsLua_Calls)->Apply(FivePairsBySize<10'000, 1'000'000, 4'000'000, 16'000'000>);
BENCHMARK(BM_ProcessVsLua_Appends)->Apply(FivePairsBySize<10'000, 250'000, 1'000'000, 4'000'000>);

}  // namespace
