// The diagram builder against a plain loop, in one run: Build of 50 rows of
// 10,000 elements sorted by the first row (scales kept: values, class
// colours, value texts, styles, row numbers into the component's arrays)
// against a loop doing the same gather, std::stable_sort of the element
// order and the value texts into std::vector<std::string>.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "atlas_world.h"
#include "../smoke_mode.h"
#include "atlas/data_objects.h"
#include "atlas/diagram_builder.h"
#include "atlas/document_services.h"
#include "atlas/hooks.h"
#include "atlas/registration.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "base/file_environment.h"
#include "codes/data_spaces.h"
#include "codes/registration.h"
#include "codes/space_indexes.h"
#include "platform/format.h"
#include "spl/routine_table.h"
#include "spl/script_files.h"
#include "tree/record_array.h"
#include "tree/startup.h"

namespace {

// Builds one table and one set of named parameter arrays on the first call of DgbGet and reuses
// them for the rest of the process. The hooks route parameter lookups by name to those arrays, so
// they are installed before any Build runs. Registering the rows and sizing the peer's buffers
// happen before the timed lambdas; sorting, gathering and formatting happen inside them. Both
// sides read the same vectors, which keeps their times comparable.
constexpr int kDgbRows = 50;

// A component's parameter arrays by name.
struct DgbBenchPars {
  std::map<std::string, TK_RArray*> arrays;
  TK_RArray* GetUserParValue(TN_UDBase*, const std::string& name) {
    // find is used rather than operator[], so an unknown name gives nullptr and adds no null entry
    // to the map.
    auto i = arrays.find(name);
    return i == arrays.end() ? nullptr : i->second;
  }
};

struct DgbWorld {
  int elems = 0;
  TK_UDQzTable* table = nullptr;
  TN_UDBase* comp = nullptr;
  DgbBenchPars pars;
};

DgbWorld& DgbGet() {
  static DgbWorld w = [] {
    DgbWorld r;
    r.elems = int(p3bench::Amount(10000, 500));
    TN_UDBase* arch = p3bench::NewAtlasArchive("Arch");
    TK_UDDCSpace* space = K_CreateDCSpace("T", "T");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = space->ItemsArray(k);
      a->ASetLength(r.elems);
      for (int i = 0; i < r.elems; ++i) K_QzSetStr(a->ElemPtr(i), "T" + std::to_string(i));
    }
    // The item arrays get their length and strings first; the full subspace has the same element
    // count, and the table below is laid out on it.
    space->InitFullSSpace(r.elems);
    r.table = static_cast<TK_UDQzTable*>(K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, false));
    arch->AddOneChild(r.table);
    r.table->InitChilds(space->GetFullSSpace());
    std::mt19937 rng(5);
    std::lognormal_distribution<double> dist(3.0, 1.0);
    for (int v = 0; v < kDgbRows; ++v) {
      K_AddTableVector(r.table, "V" + std::to_string(v));
      auto* d = static_cast<double*>(K_GetTableVector(r.table, v)->PData());
      // Rounded to two decimals, so 20.0855 is stored as 20.09 and the two-digit texts made from
      // it lose nothing.
      for (int i = 0; i < r.elems; ++i) d[i] = std::round(dist(rng) * 100) / 100;
      TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(r.table, v));
      // The class count and precision must be in the record before K_BuildVectorScale receives it.
      a->RangeCount = 7;
      a->ValuePrec = 2;
      K_BuildVectorScale(*a, K_GetTableVector(r.table, v)->Values());
    }
    r.comp = new TN_UDBase;
    r.comp->ObjName = "Diag";
    arch->AddOneChild(r.comp);
    auto add = [&r](const char* name, int32_t code) {
      r.pars.arrays[name] = K_RCreateByTypeCode(0, 0, TK_SPLDataType(code, 0));
    };
    for (const char* n : {"LHColNames", "ValTexts", "LHRowNums"}) add(n, K_isString);
    add("Values", K_isDouble);
    add("Colors", K_isColor);
    for (const char* n : {"ValStyleInds", "RowStyleInds"}) add(n, K_isInteger);
    // The parameters are answered from the arrays of the world once built (w).
    TK_QzCompUserParsHooks hooks;
    hooks.GetUserParValue = [](TN_UDBase* comp, const std::string& name) { return w.pars.GetUserParValue(comp, name); };
    hooks.SetUserParStr = [](TN_UDBase*, const std::string&, const std::string&) {};
    hooks.SetUserParInt = [](TN_UDBase*, const std::string&, int32_t) {};
    K_SetQzCompUserParsHooks(hooks);
    return r;
  }();
  return w;
}

void BM_DiagramBuildVsPlainLoop(benchmark::State& st) {
  DgbWorld& w = DgbGet();
  TK_QzLDiagramAndTableBuilder1 b(1);
  std::vector<const double*> rows;
  for (int v = 0; v < kDgbRows; ++v) {
    b.AddRow("V" + std::to_string(v), K_GetTableVector(w.table, v), K_GetTableVAttrs(w.table, v));
    // The raw pointer stays usable because the table is not changed after DgbGet has built it.
    rows.push_back(static_cast<const double*>(K_GetTableVector(w.table, v)->PData()));
  }
  b.SetTarget(w.comp, "Header");
  const int n = w.elems;
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::vector<double> values(size_t(n) * kDgbRows);
  std::vector<std::string> texts(size_t(n) * kDgbRows);
  p3bench::AlternateRatio(
      st, "plain",
      [&] {
        b.Build(-1, 0, nullptr, 0, nullptr, true);
        benchmark::DoNotOptimize(w.pars.arrays["ValTexts"]->FirstElemPtr());
      },
      [&] {
        // The order is reset on each pass; otherwise later passes would sort data that is already
        // in order and do less work.
        std::iota(order.begin(), order.end(), 0);
        const double* first = rows[0];
        // Sorts descending with ties in element order: first-row values 5, 9, 5 give the order 1,
        // 0, 2.
        std::stable_sort(order.begin(), order.end(), [first](int32_t x, int32_t y) { return first[x] > first[y]; });
        for (int h = 0; h < kDgbRows; ++h)
          for (int i = 0; i < n; ++i) {
            const double v = rows[size_t(h)][order[size_t(i)]];
            // One row after another: with n = 10,000, row 2 at sorted position 3 lands at 20,003.
            // The size_t cast widens the product.
            values[size_t(h) * n + i] = v;
            texts[size_t(h) * n + i] = p3::Format("%.*f", 2, v);
          }
        benchmark::DoNotOptimize(texts.data());
      });
  st.SetItemsProcessed(st.iterations() * int64_t(n) * kDgbRows);
}

BENCHMARK(BM_DiagramBuildVsPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(10));

}  // namespace
