// The level-marked table import against a plain parser, in one run: a ";"
// table of 200 data lines over N territory columns (and its transposed
// twin) goes from its text through K_LoadCellTableFromStrings and
// K_ImportLevelTable into an atlas archive; the peer splits the same text at
// line breaks and ";", turns "," into "." and reads every value with
// std::from_chars into a std::vector<double>. The phases of ours are timed
// apart too: splitting, reading the values, the scales, the rest (objects).
// The growth with the number of indicator lines (177 territories, with a
// map): N lines side by side with N / 2, the ratio being the cost of one
// doubling.
// BM_LevArchiveSizes gives the sizes of the archive an import of N columns
// makes, in the binary form and in the text form (counters binMB, textMB and
// their ratio binPerText).
// BM_LevImportPeak measures the peak memory of one import of the 5,000-column
// table against the size of its text (counter peakPerFileSize; the bound
// is 20).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "atlas/archive_layout.h"
#include "atlas/registration.h"
#include "atlas/level_import.h"
#include "atlas/maps.h"
#include "atlas/system_types.h"
#include "base/binary_buffer.h"
#include "base/file_environment.h"
#include "base/table_text.h"
#include "base/text_buffer.h"
#include "base/value_codes.h"
#include "base/ini_values.h"
#include "codes/registration.h"
#include "codes/data_spaces.h"
#include "platform/format.h"
#include "platform/heap.h"
#include "platform/messages.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/record_array.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/text_archive.h"
#include "tree/typed_values.h"

#include "../../fuzz/atlas/import_env.h"

namespace {

constexpr int kLevIndicators = 200;
constexpr int kLevMaxTerritories = 20000;

struct LevWorld {
  p3::TMemIniFile ini, iniMap;  // iniMap: with the map description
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
    r->cs = qzfuzz::NewNumberedCodeSpace("LevRegions", "L", kLevMaxTerritories);
    // A map description over the regions themselves (no projection): a
    // stand-in map, a parameter set and a colour-fill layer.
    auto ref = [](TN_UDBase* o, int32_t off, TN_UDBase* target) {
      K_SetUDRefField(K_QzRecField(o, off, TK_QzFieldKind::UDRef), target, true);
    };
    auto* maps = new TN_UDBase;
    maps->ObjName = "Maps";
    K_CurArchive->AddOneChild(maps);
    TK_UDRArray* md = K_CreateUDByTypeName("TK_QzMapDescr", 1, K_UDQzMapDescrCI, false);
    md->ObjName = "BenchMap";
    K_GetTIBLOSysFolder(K_msdMapDescrs, nullptr)->AddOneChild(md);
    auto* map = new TN_UDBase;
    map->ObjName = "Map";
    maps->AddOneChild(map);
    ref(md, 4, map);
    TK_UDRArray* params = K_CreateUDByTypeName("TK_QzMapParams", 1, 180, false);
    maps->AddOneChild(params);
    ref(md, 12, params);
    TK_UDVector* colors =
        K_CreateDCSSVector(r->cs->GetFullSSpace(), "Colors", nullptr, TK_SPLDataType(K_isColor, 0));
    maps->AddOneChild(colors);
    TK_UDRArray* ld = K_CreateUDByTypeName("TK_QzMLDColorFill", 1, K_UDQzMLDColorFillCI, false);
    md->AddOneChild(ld);
    K_QzSetStr(K_QzRecField(ld, 0, TK_QzFieldKind::String), "TK_QzCartLayer1");
    ref(ld, 24, colors);
    r->subspaces = r->cs->GetSSpacesDir()->DirLength();
    r->ini.WriteString("Common", "#DCSpace", "L");
    r->iniMap.WriteString("Common", "#DCSpace", "L");
    r->iniMap.WriteString("Common", "#MapDescription", "BenchMap");
    return r;
  }();
  return *w;
}

// The table text: header, L0, T, 200 data lines; transposed: one line per
// field. Values like "1234,56".
std::string LevTableText(int territories, bool transposed, int indicators = kLevIndicators) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(0, 999999);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> h = {"#LevelType", "#ID", "#Caption"};
  for (int t = 1; t <= territories; ++t) h.push_back(std::to_string(t));
  rows.push_back(h);
  rows.push_back({"L0", "A", "a"});
  rows.push_back({"T", "T", "t"});
  for (int i = 0; i < indicators; ++i) {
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
    TK_CellTable m;
    K_LoadCellTableFromStrings(m, lines, 0);
    bool ok = K_ImportLevelTable(uint16_t(K_litNoMap | K_litNoUndefAsk | (tr ? K_litTransposed : 0)),
                                 K_UserRootObj(), K_UserRootObj(), m, w.ini, "bench", nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
    state.PauseTiming();
    LevReset(w);
    state.ResumeTiming();
  }
}

// One import of a text, the archive cleared afterwards (outside the time
// of the caller's clock only when it pauses).
bool LevImportOnce(LevWorld& w, const std::string& text) {
  p3::TStringList lines;
  lines.SetText(text);
  TK_CellTable m;
  K_LoadCellTableFromStrings(m, lines, 0);
  return K_ImportLevelTable(uint16_t(K_litNoUndefAsk), K_UserRootObj(), K_UserRootObj(), m, w.iniMap, "bench",
                            nullptr, nullptr);
}

// CPU time of the process (the import is single-threaded), so that the load
// of a shared machine does not weigh on one side more.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// range(0) indicator lines over 177 territories, with the map (a cartogram
// window per line), against range(0) / 2; the clearing of the archive after
// each import is outside both times.
void BM_LevImportRowsDoubling(benchmark::State& state) {
  LevWorld& w = LevGet();
  const int n = int(state.range(0));
  static std::map<int, std::string> texts;
  for (int k : {n, n / 2})
    if (texts[k].empty()) texts[k] = LevTableText(177, false, k);
  // The first import of a size takes its memory as fresh pages (see the
  // report of the first iteration, "cold_ms"); both sides are timed on memory
  // the process already holds.
  const double c0 = CpuSeconds();
  LevImportOnce(w, texts[n]);
  state.counters["cold_ms"] = 1000 * (CpuSeconds() - c0);
  LevReset(w);
  double a = 0, b = 0;
  for (auto _ : state) {
    for (int k : {n, n / 2}) {
      const double t0 = CpuSeconds();
      benchmark::DoNotOptimize(LevImportOnce(w, texts[k]));
      (k == n ? a : b) += CpuSeconds() - t0;
      state.PauseTiming();
      LevReset(w);
      state.ResumeTiming();
    }
  }
  state.counters["ours_ms"] = 1000 * a / double(state.iterations());
  state.counters["half_ms"] = 1000 * b / double(state.iterations());
  state.counters["ratio"] = b > 0 ? a / b : 0;
  state.counters["us_per_value"] = 1e6 * a / double(state.iterations()) / (double(n) * 177);
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 without it.
int64_t LevStatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  const size_t n = std::strlen(key);
  for (std::string line; std::getline(f, line);)
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::stoll(line.substr(n + 1));
  return -1;
}

// One import from the text as a file gives it (lines, cells, objects) with
// the resident high-water mark reset before it: the peak it reached above
// what was resident before, less the freed pages the system heap kept for
// reuse (an import may take them without growing), against the text's size.
void BM_LevImportPeak(benchmark::State& state) {
  LevWorld& w = LevGet();
  const int n = int(state.range(0));
  const std::string& text = LevText(n, false);
  double peak = -1;
  for (auto _ : state) {
    LevReset(w);
    bool reset = false;
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      reset = std::fputs("5", f) >= 0;  // 5: the peak resident size starts again from now
      reset = std::fclose(f) == 0 && reset;
    }
    const int64_t before = LevStatusKb("VmRSS") * 1024 - int64_t(p3::HeapGetStats().cachedBytes);
    {
      p3::TStringList lines;
      lines.SetText(text);
      TK_CellTable m;
      K_LoadCellTableFromStrings(m, lines, 0);
      bool ok = K_ImportLevelTable(uint16_t(K_litNoMap | K_litNoUndefAsk), K_UserRootObj(), K_UserRootObj(), m,
                                   w.ini, "bench", nullptr, nullptr);
      benchmark::DoNotOptimize(ok);
    }
    const int64_t hwm = LevStatusKb("VmHWM") * 1024;
    if (reset && hwm > 0) peak = std::max(peak, double(hwm - before));
  }
  LevReset(w);
  state.counters["fileMB"] = double(text.size()) / 1048576.0;
  state.counters["peakMB"] = peak / 1048576.0;
  state.counters["peakPerFileSize"] = peak / double(text.size());
}

// Phase: lines and cells only.
void BM_LevImportSplit(benchmark::State& state) {
  LevGet();
  const std::string& text = LevText(int(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    p3::TStringList lines;
    lines.SetText(text);
    TK_CellTable m;
    K_LoadCellTableFromStrings(m, lines, 0);
    benchmark::DoNotOptimize(m.Rows());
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

// The archive one import of range(0) territory columns makes: its binary
// form (the bytes the binary writer gives) and its text form (the lines of
// the text writer, each ended by CR LF as in the file), in MB.
void BM_LevArchiveSizes(benchmark::State& state) {
  LevWorld& w = LevGet();
  const std::string& text = LevText(int(state.range(0)), false);
  double bin = 0, txt = 0;
  for (auto _ : state) {
    p3::TStringList lines;
    lines.SetText(text);
    TK_CellTable m;
    K_LoadCellTableFromStrings(m, lines, 0);
    benchmark::DoNotOptimize(K_ImportLevelTable(uint16_t(K_litNoMap | K_litNoUndefAsk), K_UserRootObj(),
                                                K_UserRootObj(), m, w.ini, "bench", nullptr, nullptr));
    TN_SerialBuf buf;
    K_SaveTreeToSBuf(K_UserRootObj(), buf, true);
    bin = double(buf.Data().size());
    TK_SerialTextBuf sbuf;
    K_SaveTreeToText(K_UserRootObj(), sbuf, true);
    txt = 0;
    for (int i = 0; i < sbuf.Lines.Count(); ++i) txt += double(sbuf.Lines[i].size()) + 2;
    state.PauseTiming();
    LevReset(w);
    state.ResumeTiming();
  }
  state.counters["binMB"] = bin / 1e6;
  state.counters["textMB"] = txt / 1e6;
  state.counters["binPerText"] = txt > 0 ? bin / txt : 0;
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

// First, while no earlier run has left memory resident to reuse.
BENCHMARK(BM_LevArchiveSizes)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImportPeak)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImportRowsDoubling)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImport)->Args({5000, 0})->Args({5000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParser)->Args({5000, 0})->Args({5000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImportSplit)->Args({5000, 0})->Args({5000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImportValues)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevImportScales)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
