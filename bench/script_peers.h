// The peer workloads of the interpreter benchmarks, one text for each
// language: fib, an integer loop, fill + sum + heap sort of integers, two
// fields summed over an array of records (Fib, Loop, Sort, Rec in both),
// calls of a two-argument function (Calls), an integer array grown by one
// element at a time and summed five times (Append), records filled and their
// two fields summed in five passes (Rec5), the run of a child process in
// CPU time and peak memory; the scripts go into the scratch folder
// (scratch_folder.h).
// Used by bench/spl/interpreter_bench (in process, through the Lua C API),
// bench/app/script_runs_bench and bench/app/p3r_start_bench (whole
// processes).
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "scratch_folder.h"

extern char** environ;

namespace p3bench {

// The SPL unit of the routines, named UnitName.
inline std::string PeerSPLUnit(const std::string& UnitName) {
  return "unit " + UnitName + ";\n" + R"(uses K_Routines;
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
function Add3(A: Integer; B: Integer): Integer;
begin
  Result := (A + B + 3) and 1048575;
end;
function Calls(N: Integer): Integer;
var I: Integer; S: Integer;
begin
  I := 0; S := 0;
  while (I LT N) do begin
    S := Add3(S, I);
    I := I + 1;
  end;
  Result := S;
end;
function Append(N: Integer): Integer;
var A: arrayof Integer; I: Integer; S: Integer; K: Integer;
begin
  I := 0;
  while (I LT N) do begin
    SetLength(adr(A), I + 1);
    A[I] := I and 1023;
    I := I + 1;
  end;
  S := 0; K := 0;
  while (K LT 5) do begin
    I := 0;
    while (I LT N) do begin
      S := (S + A[I]) and 1048575;
      I := I + 1;
    end;
    K := K + 1;
  end;
  Result := S;
end;
function Rec5(N: Integer): Integer;
var P: arrayof TPt; I: Integer; S: Integer; K: Integer;
begin
  SetLength(adr(P), N);
  I := 0;
  while (I LT N) do begin
    P[I]!X := I;
    P[I]!Y := I and 255;
    I := I + 1;
  end;
  S := 0; K := 0;
  while (K LT 5) do begin
    I := 0;
    while (I LT N) do begin
      S := (S + P[I]!X + P[I]!Y) and 1048575;
      I := I + 1;
    end;
    K := K + 1;
  end;
  Result := S;
end;
)";
}

// The same routines in Lua.
inline const char* const kPeerLua = R"(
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
function Add3(a, b) return (a + b + 3) & 1048575 end
function Calls(n) local s = 0 for i = 0, n - 1 do s = Add3(s, i) end return s end
function Append(n)
  local a = {}
  for i = 0, n - 1 do a[i + 1] = i & 1023 end
  local s = 0
  for k = 1, 5 do for i = 1, n do s = (s + a[i]) & 1048575 end end
  return s
end
function Rec5(n)
  local p = {}
  for i = 0, n - 1 do p[i + 1] = {x = i, y = i & 255, w = 0.0} end
  local s = 0
  for k = 1, 5 do for i = 1, n do s = (s + p[i].x + p[i].y) & 1048575 end end
  return s
end
)";

// What a child process took: CPU seconds (user + system) and its peak
// resident memory in bytes, both from wait4.
struct ChildUsage {
  double Cpu = -1;
  double PeakBytes = 0;
};

// Runs argv to its exit with stdin, stdout and stderr on /dev/null; Cpu is
// -1 when it did not exit with status 0.
inline ChildUsage RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return {};
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return {sec(ru.ru_utime) + sec(ru.ru_stime), double(ru.ru_maxrss) * 1024.0};
}

// The child's CPU seconds, -1 when it did not exit with status 0.
inline double RunChildCpu(const std::vector<std::string>& args) { return RunChild(args).Cpu; }

}  // namespace p3bench
