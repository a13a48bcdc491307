// String lists and vector routines against their peers in the same run: a
// script builds a 10^5-line string list of random numbers and the list is
// sorted, against the same in Lua 5.4 (table.sort); a vector formula over
// 10^6 doubles run by a script through "DVAddExpr", against a plain C++ loop.
// No routine sorts a list from a script, so the sort is the list's own
// (TStringList::Sort, what a host routine would call).
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "spl/compiler.h"
#include "spl/context.h"
#include "spl/handles.h"
#include "spl/list_routines.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/paths.h"

namespace listbench {

// Build gets this count as N and the finished list must hold exactly this many lines, so the same
// constant drives both the work and its check.
constexpr int32_t kLines = 100000;
constexpr int32_t kDoubles = 1000000;

// Declarations without bodies, which give the compiler the signatures of routines the host
// supplies. They form a unit of their own because the script below names BenchSys in its uses
// clause.
const char* kHeaders =
    "unit BenchSys;\n"
    "function Random(): Double;\n"
    "function StringsAdd(SL: ^Integer; S: String): Integer;\n"
    "procedure DVAddExpr(R: arrayof Double; V: arrayof Double; C: arrayof Double; K: Double; M: Double);\n";
const char* kScript =
    "unit BenchLists;\n"
    "uses BenchSys;\n"
    "function Build(N: Integer): Integer;\n"
    "var SL: Integer; I: Integer;\n"
    "begin\n"
    "  while (I LT N) do begin StringsAdd(adr(SL), String(Random())); I := I + 1; end;\n"
    "  Result := SL;\n"
    "end;\n"
    "procedure Vec(R: arrayof Double; V: arrayof Double; C: arrayof Double);\n"
    "begin DVAddExpr(R, V, C, 2.5, 0.5); end;\n";

struct Env {
  TN_UDBase* root;
  TK_UDUnit* sys = nullptr;
  TK_UDUnit* unit = nullptr;
  TK_UDProgramItem *build = nullptr, *vec = nullptr;
  TK_RArray *r, *v, *c;
  TK_CSPLCont* cont;

  // Checks the class before the cast, since a unit's children need not be routines. A null unit or
  // an unknown name gives nullptr.
  static TK_UDProgramItem* Find(TK_UDUnit* u, const char* name) {
    for (int i = 0; u && i < u->DirLength(); ++i)
      if (TN_UDBase* ch = u->DirChild(i); ch && ch->CI() == K_UDProgramItemCI && ch->ObjName.view() == name)
        return static_cast<TK_UDProgramItem*>(ch);
    return nullptr;
  }
  Env() {
    K_ASPLInit();
    root = new TN_UDBase;
    root->ObjName = "Root";
    K_MainRootObj = root;
    auto* spl = new TN_UDBase;
    spl->ObjName = "SPL";
    root->AddOneChild(spl);
    // The order matters: the header unit compiles first, and if it fails the || skips the script.
    if (!K_CompileSPLUnitText(std::string(kHeaders), sys, true) ||
        !K_CompileSPLUnitText(std::string(kScript), unit, true)) {
      std::fprintf(stderr, "bench units do not compile\n");
      std::abort();
    }
    build = Find(unit, "Build");
    vec = Find(unit, "Vec");
    const TK_SPLDataType dbl(K_isDouble, 0);
    r = K_RCreateByTypeCode(kDoubles, 0, dbl);
    v = K_RCreateByTypeCode(kDoubles, 0, dbl);
    c = K_RCreateByTypeCode(kDoubles, 0, dbl);
    // The divisor i + 1 keeps element 0 finite: v[0] = 0 and c[0] = 1, v[1] = 0.001 and c[1] =
    // 0.5.
    for (int32_t i = 0; i < kDoubles; ++i) {
      double a = i * 0.001, b = 1.0 / (i + 1);
      std::memcpy(v->ElemPtr(i), &a, 8);
      std::memcpy(c->ElemPtr(i), &b, 8);
    }
    cont = K_IncSPLContUse(nullptr);
  }
};
Env& E() {
  static Env* e = new Env;  // lives to the end of the process
  return *e;
}

void BM_SPLStringListBuildAndSort(benchmark::State& state) {
  Env& e = E();
  for (auto _ : state) {
    // Build leaves its result on the expression stack and this loop does not pop it, so each pass
    // first clears what the last one left.
    e.cont->UnwindTo(0);
    K_ExecSPLRoutine(e.build, {TK_SPLParam::Int(kLines)}, e.cont);
    int32_t h;
    // An Integer result takes 12 bytes at the top of the stack, 4 of value and 8 more, with the
    // value first.
    std::memcpy(&h, e.cont->ExprStack + e.cont->ExprTop - 12, 4);
    p3::TStringList* l = K_SPLStringList(h);
    // SkipWithError does not leave the current pass, so the lines below still have to allow for a
    // null list.
    if (!l || l->Count() != kLines) state.SkipWithError(("the script built no list: " + K_SPLRTE().RTEMessage).c_str());
    if (l) l->Sort();
    benchmark::DoNotOptimize(l ? (*l)[0].data() : nullptr);
    // The list outlives the script run and is reached through its handle; without this, every pass
    // would leave another 100,000 strings behind. l must not be used after it.
    K_SPLHandles().Free(h, TK_SPLHandleKind::StringList);
  }
  e.cont->UnwindTo(0);
}
BENCHMARK(BM_SPLStringListBuildAndSort)->Unit(benchmark::kMillisecond);

void BM_LuaStringListBuildAndSort(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const char* src =
      "return function(n) local t = {} for i = 1, n do t[i] = tostring(math.random()) end "
      "table.sort(t) return #t end";
  if (luaL_loadstring(L, src) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) state.SkipWithError("lua");
  for (auto _ : state) {
    // lua_pcall consumes the function it calls, so a copy is pushed and the original stays at the
    // bottom for the next pass.
    lua_pushvalue(L, -1);
    lua_pushinteger(L, kLines);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) state.SkipWithError("lua");
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
}
BENCHMARK(BM_LuaStringListBuildAndSort)->Unit(benchmark::kMillisecond);

void BM_SPLVectorFormula(benchmark::State& state) {
  Env& e = E();
  std::vector<TK_SPLParam> args = {TK_SPLParam::Arr(e.r), TK_SPLParam::Arr(e.v), TK_SPLParam::Arr(e.c)};
  for (auto _ : state) {
    K_ExecSPLRoutine(e.vec, args, e.cont);
    benchmark::DoNotOptimize(e.r->FirstElemPtr());
  }
}
BENCHMARK(BM_SPLVectorFormula)->Unit(benchmark::kMicrosecond);

void BM_CxxVectorFormula(benchmark::State& state) {
  Env& e = E();
  auto* r = static_cast<double*>(e.r->FirstElemPtr());
  const auto* v = static_cast<const double*>(e.v->FirstElemPtr());
  const auto* c = static_cast<const double*>(e.c->FirstElemPtr());
  // Volatile keeps the compiler from folding the two factors into the loop; reading them once per
  // pass into locals leaves the inner loop free to be vectorised. For i = 0 the result is 0.5 *
  // (2.5 * 1 + 0) = 1.25.
  volatile double k = 2.5, m = 0.5;
  for (auto _ : state) {
    const double kk = k, mm = m;
    for (int32_t i = 0; i < kDoubles; ++i) r[i] = mm * (kk * c[i] + v[i]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CxxVectorFormula)->Unit(benchmark::kMicrosecond);

}  // namespace listbench
