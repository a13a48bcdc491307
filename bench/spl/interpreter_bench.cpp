// The interpreter against Lua 5.4 on the same algorithms: a 10^7-step
// integer loop, recursive fib(25) and a sum over a 10^6-element array, the
// SPL routines assembled item by item as the compiler would emit them. Then
// a table of four workloads compiled from SPL source, each run side by side
// with the same Lua function in one loop (ratio = SPL time / Lua time, both
// in this process, so start-up is not in either): fib(24), a 10^7-step
// integer loop, fill + sum + heap sort of 10^6 numbers, field access over
// an array of 10^6 records.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "../script_peers.h"
#include "spl/code_items.h"
#include "spl/compiler.h"
#include "spl/context.h"
#include "spl/routine_table.h"

namespace {

constexpr TK_SPLDataType tInt(K_isInteger, 0), tUD(K_isUDRef, 0);

struct Builder {
  TK_UDProgramItem* r;
  TK_UDFieldsDescr* d;
  Builder(TN_UDBase* unit, const char* name) {
    r = new TK_UDProgramItem;
    r->ObjName = name;
    r->Unit = unit;
    d = new TK_UDFieldsDescr;
    d->DataType = K_fdtRoutine;
    r->AddOneChild(d);
    unit->AddOneChild(r);
  }
  int32_t Param(const char* name, TK_SPLDataType t) {
    int32_t pos = d->RecSize;
    d->AddField(name, t, -1, K_GetSPLTypeSize(t) + 8);
    ++r->ParamsCount;
    return pos;
  }
  int32_t Local(const char* name, TK_SPLDataType t) {
    int32_t pos = d->RecSize;
    d->AddField(name, t);
    return pos;
  }
  Builder& Stmt() { r->AddDebug(1, 1); return *this; }
  Builder& It(int32_t v, TK_SPLDataType t, uint32_t kind) { r->AddCode(v, t.TypeCode, t.TypeFlags | kind); return *this; }
  Builder& Imm(int32_t v) { return It(v, tInt, K_ectImmediate); }
  Builder& Var(int32_t off, TK_SPLDataType t = tInt) { return It(off, t, K_ectRelative); }
  Builder& Addr(int32_t off) { return It(off, TK_SPLDataType(K_isInteger, K_ffPointer), K_ectRelative | K_ectAddress); }
  Builder& Call(const char* name, TK_SPLDataType t = tInt) { return It(K_SPLRoutineSlot(name), t, K_ectOperation); }
  Builder& Ctl(int32_t op, int32_t code = 0) { r->AddCode(op, code, K_ectOperation | K_ectControl); return *this; }
  Builder& Set() { return Call("Set", tUD); }
  TK_UDProgramItem* End() { r->AddDebug(1, 3); return r; }
};

// Runs a function routine on one argument; its Integer result (a run-time
// error ends the benchmark).
int32_t RunRoutine(TK_UDProgramItem* r, const TK_SPLParam& arg, TK_CSPLCont* cont) {
  K_ExecSPLRoutine(r, {arg}, cont);
  if (K_SPLRTE().RTECode != 0) {
    std::fprintf(stderr, "SPL: %s\n", K_SPLRTE().RTEMessage.c_str());
    std::abort();
  }
  int32_t v;
  std::memcpy(&v, cont->ExprStack + cont->ExprTop - 12, 4);
  cont->DropTop();
  return v;
}

struct World {
  TN_UDBase* unit;
  TK_UDProgramItem *loop, *fib, *asum;
  TK_CSPLCont* cont;
  TK_RArray* array;
  lua_State* L;

  World() {
    K_ASPLInit();
    unit = new TK_UDUnit;
    unit->ObjName = "Bench";
    {  // Loop(N): i := 0; s := 0; while i < N do begin s := s xor i; i := i + 1 end; Result := s
      Builder b(unit, "Loop");
      int32_t res = b.Param("Result", tInt);
      b.r->FuncFlag = 1;
      int32_t n = b.Param("N", tInt), i = b.Local("i", tInt), s = b.Local("s", tInt);
      b.d->EndFields();
      b.Stmt().Addr(i).Imm(0).Set();
      b.Stmt().Addr(s).Imm(0).Set();
      b.Stmt().Var(i).Var(n).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 5);
      b.Stmt().Addr(s).Var(s).Var(i).Call("Integerxor").Set();
      b.Stmt().Addr(i).Var(i).Imm(1).Call("Integer+").Set().Ctl(K_ecoJump, 2);
      b.Stmt().Addr(res).Var(s).Set();
      loop = b.End();
    }
    {  // Fib(n): if n < 2 then Result := n else Result := Fib(n-1) + Fib(n-2)
      Builder b(unit, "Fib");
      int32_t res = b.Param("Result", tInt);
      b.r->FuncFlag = 1;
      int32_t n = b.Param("n", tInt);
      b.d->EndFields();
      int32_t self = int32_t(p3::HeapRef(b.r));
      b.Stmt().Var(n).Imm(2).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 2);
      b.Stmt().Addr(res).Var(n).Set().Ctl(K_ecoExit);
      b.Stmt().Addr(res).Ctl(K_ecoPushZero, K_isInteger).Var(n).Imm(1).Call("Integer-").It(self, tUD, K_ectImmediate)
          .Call("_call").Set();
      b.Stmt().Addr(res).Var(res).Ctl(K_ecoPushZero, K_isInteger).Var(n).Imm(2).Call("Integer-")
          .It(self, tUD, K_ectImmediate).Call("_call").Call("Integer+").Set();
      fib = b.End();
    }
    {  // ASum(A): n := ALength(A); i := 0; s := 0; while i < n do begin s := s + A[i]; i := i + 1 end
      Builder b(unit, "ASum");
      TK_SPLDataType tArr(K_isInteger, K_ffArray);
      int32_t res = b.Param("Result", tInt);
      b.r->FuncFlag = 1;
      int32_t a = b.Param("A", tArr), i = b.Local("i", tInt), n = b.Local("n", tInt), s = b.Local("s", tInt);
      b.d->EndFields();
      b.Stmt().Addr(n).Var(a, tArr).Call("ALength").Set();
      b.Stmt().Addr(i).Imm(0).Set();
      b.Stmt().Addr(s).Imm(0).Set();
      b.Stmt().Var(i).Var(n).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 6);
      b.Stmt().Addr(s).Var(s).Var(a, tArr).Var(i).Call("_ElemPointer", TK_SPLDataType(K_isInteger, K_ffPointer))
          .Call("value").Call("Integer+").Set();
      b.Stmt().Addr(i).Var(i).Imm(1).Call("Integer+").Set().Ctl(K_ecoJump, 3);
      b.Stmt().Addr(res).Var(s).Set();
      asum = b.End();
    }
    cont = K_IncSPLContUse(nullptr);
    array = new TK_RArray(1'000'000, tInt);
    for (int32_t k = 0; k < array->ElemCount; ++k) array->At<int32_t>(k) = k % 1000;

    L = luaL_newstate();
    luaL_openlibs(L);
    const char* src =
        "function loop(n) local i, s = 0, 0 while i < n do s = s ~ i i = i + 1 end return s end\n"
        "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
        "function asum(t) local n = #t local i, s = 0, 0 while i < n do s = s + t[i + 1] i = i + 1 end return s end\n"
        "arr = {} for k = 0, 999999 do arr[k + 1] = k % 1000 end\n";
    if (luaL_dostring(L, src) != LUA_OK) {
      std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
      std::abort();
    }
  }

  int32_t RunSPL(TK_UDProgramItem* r, const TK_SPLParam& arg) { return RunRoutine(r, arg, cont); }
  int64_t RunLua(const char* fn, int64_t n, bool table = false) {
    lua_getglobal(L, fn);
    if (table) lua_getglobal(L, "arr");
    else lua_pushinteger(L, n);
    lua_call(L, 1, 1);
    int64_t v = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return v;
  }
};

World& W() {
  static World w;
  return w;
}

void BM_SPL_IntLoop(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(W().RunSPL(W().loop, TK_SPLParam::Int(10'000'000)));
}
void BM_Lua_IntLoop(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(W().RunLua("loop", 10'000'000));
}
void BM_SPL_Fib25(benchmark::State& st) {
  for (auto _ : st) {
    int32_t v = W().RunSPL(W().fib, TK_SPLParam::Int(25));
    if (v != 75025) st.SkipWithError("wrong fib");
  }
}
void BM_Lua_Fib25(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(W().RunLua("fib", 25));
}
void BM_SPL_ArraySum(benchmark::State& st) {
  for (auto _ : st) {
    int32_t v = W().RunSPL(W().asum, TK_SPLParam::Arr(W().array));
    if (v != 499500000) st.SkipWithError("wrong sum");
  }
}
void BM_Lua_ArraySum(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(W().RunLua("asum", 0, true));
}
BENCHMARK(BM_SPL_IntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_IntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SPL_Fib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Fib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SPL_ArraySum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_ArraySum)->Unit(benchmark::kMillisecond);

// ---- the table against Lua, from source ----

const std::string kPeerSPL = p3bench::PeerSPLUnit("LuaPeer");


struct PeerWorld {
  TK_UDUnit* unit = nullptr;
  lua_State* L = nullptr;
  TK_CSPLCont* cont = nullptr;
  PeerWorld() {
    K_ASPLInit();
    if (!K_MainRootObj) p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_Routines.spl"});
    if (!K_CompileSPLUnitText(std::string(kPeerSPL), unit, true) || !unit) {
      std::fprintf(stderr, "SPL workloads do not compile\n");
      std::abort();
    }
    cont = K_IncSPLContUse(nullptr);
    L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, p3bench::kPeerLua) != LUA_OK) {
      std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
      std::abort();
    }
  }
  TK_UDProgramItem* Routine(const char* name) const {
    for (int i = 0; i < unit->DirLength(); ++i) {
      TN_UDBase* c = unit->DirChild(i);
      if (c && c->CI() == K_UDProgramItemCI && c->ObjName.view() == name) return static_cast<TK_UDProgramItem*>(c);
    }
    std::abort();
  }
  int64_t SPL(TK_UDProgramItem* r, int32_t n) { return RunRoutine(r, TK_SPLParam::Int(n), cont); }
  int64_t Lua(const char* fn, int64_t n) {
    lua_getglobal(L, fn);
    lua_pushinteger(L, n);
    lua_call(L, 1, 1);
    const int64_t v = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return v;
  }
};

PeerWorld& PW() {
  static PeerWorld w;
  return w;
}

// SPL routine spl and Lua function lua on range(0), in turn; both must give
// the same result.
void SplVsLua(benchmark::State& st, const char* spl, const char* lua) {
  PeerWorld& w = PW();
  TK_UDProgramItem* r = w.Routine(spl);
  const int32_t n = int32_t(st.range(0));
  int64_t a = 0, b = 0;
  p3bench::AlternateRatio(st, "lua", [&] { a = w.SPL(r, n); }, [&] { b = w.Lua(lua, n); });
  if (a != b) st.SkipWithError(("results differ: " + std::to_string(a) + " vs " + std::to_string(b)).c_str());
}
void BM_VsLua_Fib(benchmark::State& st) { SplVsLua(st, "Fib", "Fib"); }
void BM_VsLua_IntLoop(benchmark::State& st) { SplVsLua(st, "Loop", "Loop"); }
void BM_VsLua_HeapSort(benchmark::State& st) { SplVsLua(st, "Sort", "Sort"); }
void BM_VsLua_RecordFields(benchmark::State& st) { SplVsLua(st, "Rec", "Rec"); }
// The first argument is the quick one CI runs; the second the table's size.
BENCHMARK(BM_VsLua_Fib)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsLua_IntLoop)->Arg(100'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsLua_HeapSort)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsLua_RecordFields)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
