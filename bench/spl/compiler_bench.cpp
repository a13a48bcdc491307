// Compiling a generated 10,000-line SPL unit against Lua 5.4 loading (the
// parse and code generation of "luac -p") a Lua chunk of the same size and
// shape: routines with locals, loops, conditions, arithmetic and calls. The
// figure is the time per KB of source (bytes_per_second).
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string>

#include "../bench_units.h"
#include "platform/format.h"
#include "spl/code_items.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "tree/paths.h"

namespace splcomp_bench {

// 10 lines per routine, 1000 routines.
std::string SplSource() {
  std::string s = "unit BenchUnit;\n";
  for (int i = 0; i < 1000; ++i) {
    s += p3::Format("function F%d(N: Integer; D: Double): Integer;\n", i);
    s += "var I: Integer; S: Integer; V: arrayof Integer;\n";
    s += "begin\n";
    s += "  I := 0; S := N * 2 + 1;\n";
    s += "  while (I LT N) do begin\n";
    s += "    if (S GT 100) then S := S - 100; else S := S + I * 3;\n";
    s += "    I := I + 1;\n";
    s += "  end;\n";
    s += i > 0 ? p3::Format("  Result := S + F%d(N - 1, D * 2.5);\n", i - 1) : std::string("  Result := S;\n");
    s += "end;\n";
  }
  return s;
}

std::string LuaSource(size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i) {
    s += "function F" + std::to_string(i) + "(N, D)\n";
    s += "  local I, S, V = 0, N * 2 + 1, {}\n";
    s += "  while I < N do\n";
    s += "    if S > 100 then S = S - 100 else S = S + I * 3 end\n";
    s += "    I = I + 1\n";
    s += "  end\n";
    s += "  return S + N * (D * 2.5)\n";
    s += "end\n";
  }
  return s;
}

struct World {
  TN_UDBase* root = nullptr;
  std::string spl, lua;
  World() {
    K_ASPLInit();
    root = p3bench::NewRootWithSPL();
    spl = SplSource();
    lua = LuaSource(spl.size());
  }
};
World& W() {
  static World w;
  return w;
}

void BM_SPL_CompileUnit(benchmark::State& st) {
  World& w = W();
  for (auto _ : st) {
    TK_UDUnit* u = nullptr;
    bool ok = K_CompileSPLUnitText(w.spl, u, true);
    if (!ok) st.SkipWithError("compile failed");
    benchmark::DoNotOptimize(u);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(w.spl.size()));
  st.counters["lines"] = 10001;
}

void BM_Lua_LoadChunk(benchmark::State& st) {
  World& w = W();
  lua_State* L = luaL_newstate();
  for (auto _ : st) {
    if (luaL_loadbuffer(L, w.lua.data(), w.lua.size(), "bench") != 0) st.SkipWithError("lua load failed");
    lua_pop(L, 1);
  }
  lua_close(L);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(w.lua.size()));
}

BENCHMARK(BM_SPL_CompileUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_LoadChunk)->Unit(benchmark::kMillisecond);

}  // namespace splcomp_bench
