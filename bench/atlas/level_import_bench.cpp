// The level-marked table import against a plain parser, in one run: a ";"
// table of 200 data lines over N territory columns (and its transposed
// twin) goes from its text through K_LoadStrMatrFromStrings and
// K_ImportLevelTable into an atlas archive; the peer splits the same text at
// line breaks and ";", turns "," into "." and reads every value with
// std::from_chars into a std::vector<double>. The phases of ours are timed
// apart too: splitting, reading the values, the scales, the rest (objects).
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "atlas/archive_layout.h"
#include "atlas/registration.h"
#include "atlas/level_import.h"
#include "base/file_environment.h"
#include "base/table_text.h"
#include "base/value_codes.h"
#include "base/ini_values.h"
#include "codes/registration.h"
#include "codes/data_spaces.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/record_array.h"
#include "tree/paths.h"
#include "tree/startup.h"

#include "../../fuzz/atlas/import_env.h"

namespace {

constexpr int kLevIndicators = 200;
constexpr int kLevMaxTerritories = 10000;

struct LevWorld {
  p3::TMemIniFile ini;
  TK_UDDCSpace* cs = nullptr;
  int subspaces = 0;
};

// The shared atlas set-up of the import benchmarks (import_env.h: the
// units, the atlas archive; once per process, so the tagged-import
// benchmarks in the same run find it made), then a code space "L" of this
// benchmark's own with kLevMaxTerritories elements.
LevWorld& LevGet() {
  static LevWorld* w = [] {
    auto* r = new LevWorld;
    qzfuzz::InitAtlasArchiveEnv("/tmp/p3_levimport_bench.sdt");
    r->cs = K_CreateDCSpace("LevRegions", "L");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = r->cs->ItemsArray(k);
      a->ASetLength(kLevMaxTerritories);
      for (int i = 0; i < kLevMaxTerritories; ++i) K_QzSetStr(a->ElemPtr(i), k == 0 ? std::to_string(i + 1) : "n");
    }
    r->cs->InitFullSSpace(kLevMaxTerritories);
    r->subspaces = r->cs->GetSSpacesDir()->DirLength();
    r->ini.WriteString("Common", "#DCSpace", "L");
    return r;
  }();
  return *w;
}

// The table text: header, L0, T, 200 data lines; transposed: one line per
// field. Values like "1234,56".
std::string LevTableText(int territories, bool transposed) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(0, 999999);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> h = {"#LevelType", "#ID", "#Caption"};
  for (int t = 1; t <= territories; ++t) h.push_back(std::to_string(t));
  rows.push_back(h);
  rows.push_back({"L0", "A", "a"});
  rows.push_back({"T", "T", "t"});
  for (int i = 0; i < kLevIndicators; ++i) {
    std::vector<std::string> r = {"D", "V" + std::to_string(i), "v"};
    for (int t = 0; t < territories; ++t) {
      const int x = d(rng);
      r.push_back(std::to_string(x / 100) + "," + std::to_string(10 + x % 90));
    }
    rows.push_back(std::move(r));
  }
  const size_t w = h.size();
  for (auto& r : rows) r.resize(w);
  std::string text;
  if (!transposed) {
    for (auto& r : rows) {
      for (size_t c = 0; c < w; ++c) text += (c ? ";" : "") + r[c];
      text += "\r\n";
    }
  } else {
    for (size_t c = 0; c < w; ++c) {
      for (size_t r = 0; r < rows.size(); ++r) text += (r ? ";" : "") + rows[r][c];
      text += "\r\n";
    }
  }
  return text;
}

const std::string& LevText(int territories, bool transposed) {
  static std::string cache[2][3];
  std::string& s = cache[transposed][territories / 5000];
  if (s.empty()) s = LevTableText(territories, transposed);
  return s;
}

void LevReset(LevWorld& w) {
  K_UserRootObj()->ClearChilds();
  TN_UDBase* ss = w.cs->GetSSpacesDir();
  if (ss->DirLength() > w.subspaces) ss->ClearChilds(w.subspaces);
}

void BM_LevImport(benchmark::State& state) {
  LevWorld& w = LevGet();
  const int n = int(state.range(0));
  const bool tr = state.range(1) != 0;
  const std::string& text = LevText(n, tr);
  for (auto _ : state) {
    p3::TStringList lines;
    lines.SetText(text);
    TN_ASArray m;
    K_LoadStrMatrFromStrings(m, lines, 0);
    bool ok = K_ImportLevelTable(uint16_t(K_litNoMap | K_litNoUndefAsk | (tr ? K_litTransposed : 0)),
                                 K_UserRootObj(), K_UserRootObj(), m, w.ini, "bench", nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
    state.PauseTiming();
    LevReset(w);
    state.ResumeTiming();
  }
}

// Phase: lines and cells only.
void BM_LevImportSplit(benchmark::State& state) {
  LevGet();
  const std::string& text = LevText(int(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    p3::TStringList lines;
    lines.SetText(text);
    TN_ASArray m;
    K_LoadStrMatrFromStrings(m, lines, 0);
    benchmark::DoNotOptimize(m.Length());
  }
}

// Phase: the values as the import reads them (decimal comma, then the
// platform's number reader), 200 x N cells.
void BM_LevImportValues(benchmark::State& state) {
  LevGet();
  const int n = int(state.range(0));
  std::vector<std::string> cells;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(0, 999999);
  for (int i = 0; i < kLevIndicators * n; ++i) {
    const int x = d(rng);
    cells.push_back(std::to_string(x / 100) + "," + std::to_string(10 + x % 90));
  }
  for (auto _ : state) {
    double s = 0;
    for (auto& c : cells) {
      double v;
      if (p3::TryStrToFloat(K_ReplaceDecimalSeparator(c, false), v)) s += v;
    }
    benchmark::DoNotOptimize(s);
  }
}

// Phase: the 200 scales (natural breaks, 5 classes) of N values each.
void BM_LevImportScales(benchmark::State& state) {
  LevGet();
  const int n = int(state.range(0));
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(0, 999999);
  std::vector<TK_RArray*> vecs;
  for (int i = 0; i < kLevIndicators; ++i) {
    TK_RArray* a = K_RCreateByTypeCode(n, 0, TK_SPLDataType(K_isDouble, 0));
    for (int t = 0; t < n; ++t) static_cast<double*>(a->ElemPtr(t))[0] = d(rng) / 100.0;
    vecs.push_back(a);
  }
  TK_RArray* attrs = K_RCreateByTypeName("TK_QzVAttrs", 1);
  auto* a = static_cast<TK_QzVAttrs*>(attrs->FirstElemPtr());
  for (auto _ : state) {
    for (TK_RArray* v : vecs) {
      a->AutoRangeType = 1;
      a->RangeCount = 5;
      K_BuildVectorScale(*a, v);
    }
  }
  TK_RArray::ARelease(attrs);
  for (TK_RArray* v : vecs) TK_RArray::ARelease(v);
}

// The peer: split at line breaks and ";", "," to ".", std::from_chars.
void BM_PlainParser(benchmark::State& state) {
  const std::string& text = LevText(int(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    std::vector<double> values;
    std::string cell;
    size_t s = 0;
    while (s < text.size()) {
      size_t e = text.find('\n', s);
      if (e == std::string::npos) e = text.size();
      std::string_view line(text.data() + s, e - s);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      size_t a = 0;
      while (a <= line.size()) {
        size_t b = line.find(';', a);
        if (b == std::string_view::npos) b = line.size();
        cell.assign(line.substr(a, b - a));
        for (char& ch : cell)
          if (ch == ',') ch = '.';
        double v;
        auto r = std::from_chars(cell.data(), cell.data() + cell.size(), v);
        if (r.ec == std::errc() && r.ptr == cell.data() + cell.size()) values.push_back(v);
        a = b + 1;
      }
      s = e + 1;
    }
    benchmark::DoNotOptimize(values.data());
  }
}

}  // namespace

BENCHMARK(BM_LevImport)->Args({5000, 0})->Args({5000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParser)->Args({5000, 0})->Args({5000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImportSplit)->Args({5000, 0})->Args({5000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImportValues)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImportScales)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
