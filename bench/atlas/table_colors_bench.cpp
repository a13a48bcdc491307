// The colour matrix of the atlas table editor, in one run: recomputing the
// colours of a table of 200 vectors by 5,000 elements (five classes on three
// columns in four, a fixed scale of ten values on every fourth, one cell in a
// hundred a special value) against a plain loop over prepared std::vectors
// that does the same interval search and colour lookup per cell. Counter
// "ratio" is ours / the plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "atlas_world.h"
#include "../smoke_mode.h"
#include "atlas/special_values.h"
#include "atlas/table_colors.h"
#include "base/file_environment.h"
#include "codes/registration.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/startup.h"

namespace {

constexpr int32_t kTabVectors = 200, kTabElems = 5000;
constexpr double kTabSpecial1 = 2e6, kTabSpecial2 = 3e6;
constexpr double kTabLower = -1e6, kTabUpper = 1e6;  // the ordinary values' bounds

// What the plain loop gets of a column, prepared once.
struct TabPlainColumn {
  std::vector<double> bounds;
  std::vector<int32_t> colors;
  bool fixed = false;
};

struct TabWorld {
  TK_RArray* values = nullptr;  // kTabVectors columns x kTabElems rows of doubles
  TK_RArray* attrs = nullptr;   // one TK_QzVAttrs per column
  std::vector<TabPlainColumn> plain;
  std::vector<double> specValues;
  std::vector<int32_t> specColors;
  bool same = false;  // both sides gave the same matrix
  // the special values the matrix is made with
  TN_UDBase* specSet = nullptr;
  TN_UDBase* colorPath = nullptr;
};

// The current archive and special values of the program, which the
// benchmark changes while it runs and gives back at its end: the import
// benchmarks of the same run work on an archive of their own.
class TabGlobals {
 public:
  TabGlobals()
      : archive_(K_CurArchive), specSet_(K_DefSpecValsSet), colorPath_(K_DefColorPath),
        lower_(K_SVLowerBound), upper_(K_SVUpperBound) {}
  ~TabGlobals() {
    if (K_CurArchive != archive_) {
      K_CurArchive = archive_;
      if (archive_) K_TIBLOAfterLoad(archive_);  // its roots and code spaces again
    }
    K_DefSpecValsSet = specSet_;
    K_DefColorPath = colorPath_;
    K_SVLowerBound = lower_;
    K_SVUpperBound = upper_;
  }
  TabGlobals(const TabGlobals&) = delete;
  TabGlobals& operator=(const TabGlobals&) = delete;

 private:
  TN_UDBase* archive_;
  TN_UDBase* specSet_;
  TN_UDBase* colorPath_;
  double lower_, upper_;
};

void UseTabGlobals(const TabWorld& w) {
  K_DefSpecValsSet = w.specSet;
  K_DefColorPath = w.colorPath;
  K_SVLowerBound = kTabLower;
  K_SVUpperBound = kTabUpper;
}

void TabPlainMatrix(const TabWorld& w, std::vector<int32_t>& out) {
  out.resize(size_t(kTabVectors) * kTabElems);
  const auto* vals = static_cast<const double*>(w.values->FirstElemPtr());
  for (int32_t c = 0; c < kTabVectors; ++c) {
    const TabPlainColumn& pc = w.plain[size_t(c)];
    for (int32_t r = 0; r < kTabElems; ++r) {
      const double v = vals[size_t(r) * kTabVectors + size_t(c)];
      int32_t color = -1;
      if (v < K_SVLowerBound || v > K_SVUpperBound) {
        for (size_t i = 0; i < w.specValues.size(); ++i)
          if (w.specValues[i] == v) color = w.specColors[i];
      } else {
        size_t k = size_t(std::upper_bound(pc.bounds.begin(), pc.bounds.end(), v) - pc.bounds.begin());
        bool ok = true;
        if (pc.fixed) {
          ok = k > 0 && pc.bounds[k - 1] == v;
          --k;
        }
        if (ok && k < pc.colors.size()) color = pc.colors[k];
      }
      out[size_t(c) * kTabElems + size_t(r)] = color;
    }
  }
}

TabWorld& GetTabWorld() {
  static TabWorld w = [] {
    const TabGlobals kept;
    TabWorld r;
    p3bench::NewAtlasArchive("TabArch");
    K_SVLowerBound = kTabLower;
    K_SVUpperBound = kTabUpper;
    // the special-value set and the colour path every scale takes
    TK_UDRArray* svs = K_CreateUDByTypeName("TK_QzDataSpecVal", 2, 180, false);
    for (int32_t i = 0; i < 2; ++i) {
      K_SetSpecValValue(svs->ElemPtr(i), i == 0 ? kTabSpecial1 : kTabSpecial2);
      const int32_t color = i == 0 ? 0xFF0000 : 0xC0C0C0;
      std::memcpy(static_cast<uint8_t*>(svs->ElemPtr(i)) + 16, &color, 4);
      r.specValues.push_back(K_SpecValValue(svs->ElemPtr(i)));
      r.specColors.push_back(color);
    }
    svs->RefCounter = 1;
    K_DefSpecValsSet = svs;
    TK_UDRArray* path = K_CreateUDByTypeCode(2, 180, false, TK_SPLDataType(K_isColor, 0));
    const int32_t ends[2] = {0xF0F0FF, 0x0000FF};
    std::memcpy(path->R->FirstElemPtr(), ends, 8);
    path->RefCounter = 1;
    K_DefColorPath = path;
    r.specSet = svs;
    r.colorPath = path;

    std::mt19937 rng(11);
    std::lognormal_distribution<double> dist(3.0, 1.0);
    std::uniform_int_distribution<int> small(0, 9), hundred(0, 99);
    r.values = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isDouble, 0));
    r.values->ASetColsRows(kTabVectors, kTabElems);
    r.attrs = K_RCreateByTypeName("TK_QzVAttrs", kTabVectors);
    TK_RArray* column = K_RCreateByTypeCode(kTabElems, 0, TK_SPLDataType(K_isDouble, 0));
    for (int32_t c = 0; c < kTabVectors; ++c) {
      const bool fixed = c % 4 == 3;
      for (int32_t e = 0; e < kTabElems; ++e) {
        double v = fixed ? double(small(rng)) : std::round(dist(rng) * 100) / 100;
        if (hundred(rng) == 0) v = e % 2 ? kTabSpecial1 : kTabSpecial2;
        *static_cast<double*>(r.values->MatrElemPtr(c, e)) = v;
        column->At<double>(e) = v;
      }
      auto* a = static_cast<TK_QzVAttrs*>(r.attrs->ElemPtr(c));
      a->ValueType = fixed ? 1 : 0;
      a->RangeCount = 5;
      K_BuildVectorScale(*a, column);
      TabPlainColumn pc;
      pc.fixed = fixed;
      const TK_RArray* b = K_GetRArrayAt(&a->RangeValues);
      for (int32_t i = 0; i < TK_RArray::ALength(b); ++i) pc.bounds.push_back(b->At<double>(i));
      const TK_RArray* k = K_GetRArrayAt(&a->RangeColors);
      for (int32_t i = 0; i < TK_RArray::ALength(k); ++i) pc.colors.push_back(k->At<int32_t>(i));
      r.plain.push_back(std::move(pc));
    }
    TK_RArray::ARelease(column);
    std::vector<int32_t> ours, theirs;
    K_QzTabColorMatrix(r.values, r.attrs, ours);
    TabPlainMatrix(r, theirs);
    r.same = ours == theirs && std::count(ours.begin(), ours.end(), -1) < int64_t(ours.size()) / 2;
    return r;
  }();
  return w;
}

void BM_QzTabColorMatrix_vs_PlainLoop(benchmark::State& st) {
  TabWorld& w = GetTabWorld();
  const TabGlobals kept;
  UseTabGlobals(w);
  if (!w.same) {
    st.SkipWithError("the colour matrix differs from the plain loop's");
    return;
  }
  std::vector<int32_t> ours, theirs;
  p3bench::AlternateRatio(
      st, "plain_loop",
      [&] {
        K_QzTabColorMatrix(w.values, w.attrs, ours);
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        TabPlainMatrix(w, theirs);
        benchmark::DoNotOptimize(theirs.data());
      });
  st.SetItemsProcessed(st.iterations() * int64_t(kTabVectors) * kTabElems);
}

BENCHMARK(BM_QzTabColorMatrix_vs_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(30));

}  // namespace
