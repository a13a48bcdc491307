// Scripts run as whole processes against Lua 5.4: "p3r Run=file.spl,Main"
// and "lua5.4 file.lua" on the same algorithm (fib, an integer loop, fill +
// sum + heap sort of integers, two fields summed over an array of records),
// in turn in one loop, each timed in the CPU time of the child (user +
// system, from wait4), so start-up and exit are in both and the load of a
// shared machine weighs on neither side more. The records run by size to
// show that the cost of an access does not grow with its distance into the
// array ("ns_per_record" of each side).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../smoke_mode.h"

extern char** environ;

namespace {

// Runs argv to its exit with stdin, stdout and stderr on /dev/null; the
// child's CPU seconds, -1 when it did not exit with status 0.
double RunChildCpu(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// The routines of both languages; Main calls the one of the benchmark with N
// and fails the run when the result is not the one Lua gives (Check).
const char* const kSPL = R"(unit ScriptRuns;
uses K_Routines;
type TPt = record X: Integer; Y: Integer; W: Double; end;
function Fib(N: Integer): Integer;
begin
  if (N LT 2) then Result := N; else Result := Fib(N - 1) + Fib(N - 2);
end;
function Loop(N: Integer): Integer;
var I: Integer; S: Integer;
begin
  I := 0; S := 0;
  while (I LT N) do begin
    S := S xor I;
    I := I + 1;
  end;
  Result := S;
end;
procedure Sift(A: arrayof Integer; K: Integer; E: Integer);
var C: Integer; T: Integer; Go: Integer;
begin
  Go := 1;
  while (Go EQ 1) do begin
    C := (K * 2) + 1;
    if (C GE E) then Go := 0; else begin
      if ((C + 1) LT E) then begin
        if (A[C] LT A[C + 1]) then C := C + 1;
      end;
      if (A[K] LT A[C]) then begin
        T := A[K]; A[K] := A[C]; A[C] := T; K := C;
      end; else Go := 0;
    end;
  end;
end;
function Sort(N: Integer): Integer;
var A: arrayof Integer; I: Integer; X: Integer; S: Integer; T: Integer; Bad: Integer;
begin
  SetLength(adr(A), N);
  X := 1; I := 0;
  while (I LT N) do begin
    X := (X * 65 + 17) and 65535;
    A[I] := X;
    I := I + 1;
  end;
  I := 0; S := 0;
  while (I LT N) do begin
    S := (S + A[I]) and 1048575;
    I := I + 1;
  end;
  I := N - 1;
  while (I GE 0) do begin
    Sift(A, I, N);
    I := I - 1;
  end;
  I := N - 1;
  while (I GT 0) do begin
    T := A[0]; A[0] := A[I]; A[I] := T;
    Sift(A, 0, I);
    I := I - 1;
  end;
  I := 1; Bad := 0;
  while (I LT N) do begin
    if (A[I - 1] GT A[I]) then Bad := Bad + 1;
    I := I + 1;
  end;
  Result := S + (Bad * 1048576);
end;
function Rec(N: Integer): Integer;
var P: arrayof TPt; I: Integer; S: Integer;
begin
  SetLength(adr(P), N);
  I := 0;
  while (I LT N) do begin
    P[I]!X := I;
    P[I]!Y := I and 255;
    I := I + 1;
  end;
  I := 0; S := 0;
  while (I LT N) do begin
    S := (S + P[I]!X + P[I]!Y) and 1048575;
    I := I + 1;
  end;
  Result := S;
end;
)";

const char* const kLua = R"(
function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end
function Loop(n) local i, s = 0, 0 while i < n do s = s ~ i i = i + 1 end return s end
local function sift(a, k, e)
  while true do
    local c = k * 2 + 1
    if c >= e then return end
    if c + 1 < e and a[c + 1] < a[c + 2] then c = c + 1 end
    if a[k + 1] < a[c + 1] then
      a[k + 1], a[c + 1] = a[c + 1], a[k + 1]
      k = c
    else return end
  end
end
function Sort(n)
  local a, x = {}, 1
  for i = 1, n do x = (x * 65 + 17) & 65535 a[i] = x end
  local s = 0
  for i = 1, n do s = (s + a[i]) & 1048575 end
  for i = n - 1, 0, -1 do sift(a, i, n) end
  for i = n - 1, 1, -1 do a[1], a[i + 1] = a[i + 1], a[1] sift(a, 0, i) end
  local bad = 0
  for i = 2, n do if a[i - 1] > a[i] then bad = bad + 1 end end
  return s + bad * 1048576
end
function Rec(n)
  local p = {}
  for i = 0, n - 1 do p[i + 1] = {x = i, y = i & 255, w = 0.0} end
  local s = 0
  for i = 1, n do s = (s + p[i].x + p[i].y) & 1048575 end
  return s
end
)";

// The scripts' folder of this process, removed at exit.
struct ScriptFolder {
  std::string dir = "/tmp/p3r_bench_scripts_" + std::to_string(::getpid());
  ScriptFolder() { std::filesystem::create_directories(dir); }
  ~ScriptFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};
std::string Folder() {
  static const ScriptFolder folder;
  return folder.dir;
}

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
  for (auto _ : st) {
    const double x = RunChildCpu(ours);
    const double y = RunChildCpu(theirs);
    if (x < 0 || y < 0) {
      st.SkipWithError(x < 0 ? "p3r failed or gave another result" : "lua5.4 failed");
      return;
    }
    a += x;
    b += y;
    st.SetIterationTime(x + y);
  }
  const double it = double(st.iterations());
  st.counters["ours_ms"] = 1000 * a / it;
  st.counters["lua_ms"] = 1000 * b / it;
  st.counters["ratio"] = b > 0 ? a / b : 0;
  if (std::string(fn) == "Rec") {
    st.counters["ns_per_record"] = 1e9 * a / it / double(n);
    st.counters["lua_ns_per_record"] = 1e9 * b / it / double(n);
  }
}

void BM_ProcessVsLua_Fib(benchmark::State& st) { ProcessVsLua(st, "Fib"); }
void BM_ProcessVsLua_IntLoop(benchmark::State& st) { ProcessVsLua(st, "Loop"); }
void BM_ProcessVsLua_HeapSort(benchmark::State& st) { ProcessVsLua(st, "Sort"); }
void BM_ProcessVsLua_RecordFields(benchmark::State& st) { ProcessVsLua(st, "Rec"); }
// The first argument is the quick one CI runs; then the table's sizes.
BENCHMARK(BM_ProcessVsLua_Fib)->Arg(16)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessVsLua_IntLoop)->Arg(100'000)->Arg(10'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessVsLua_HeapSort)->Arg(10'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessVsLua_RecordFields)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(2'000'000)
    ->Arg(4'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
