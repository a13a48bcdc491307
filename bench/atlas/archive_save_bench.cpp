// The binary archive save by size against `cp` of the file it wrote: an
// atlas archive holding a level-marked table of N data lines over 177
// territories (imported once per size, outside the time) is saved as a
// binary archive file (K_SaveArchive, the user's save: the tree written
// into the buffer, the container, the safe file writer), then `cp` copies
// that file as a child process. Each pair runs in turn in one loop: our
// save in the CPU time of this process (user + system, the save is
// single-threaded; the system part holds the flush of the new file to the
// disk, which `cp` does not do), the copy in the CPU time of the child
// (wait4), start and exit of `cp` included. The first pair is the first
// save after the import, as in a run that imports and saves. Counters: the
// ratios of single pairs (ratio_min / _med / _max), each side's mean
// milliseconds, ours_sys_ms, the page faults of the first save and their
// mean (fresh memory the save touched), and the file's size. Beside the
// plain copy, a second peer that also flushes its copy to the disk as our
// save does (`cp`, then `sync` of the copy, each a child; cp_sync_ms, and
// ours against it, sync_ratio_min / _med / _max): not the ratio above.
// After each pair the plain copy is flushed outside the time, so that the
// next save does not start with the copy's pages still to be written (our
// save leaves none of its own: it flushes its file).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "atlas/level_import.h"
#include "base/table_text.h"
#include "base/text_buffer.h"
#include "codes/data_spaces.h"
#include "platform/ini_file.h"
#include "tree/archives.h"
#include "tree/paths.h"

#include "../../fuzz/atlas/import_env.h"
#include "../bench_ratio.h"
#include "../script_peers.h"
#include "../smoke_mode.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSavTerritories = 177;

// The folder of the written files, removed at exit.
struct SavFolder {
  fs::path dir = fs::path(p3bench::ScratchFolder()) / "save";
  SavFolder() { fs::create_directories(dir); }
  ~SavFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
const SavFolder& SavDir() {
  static const SavFolder folder;
  return folder;
}

struct SavWorld {
  p3::TMemIniFile ini;
  TK_UDDCSpace* cs = nullptr;
  int subspaces = 0;
};

// The atlas archive of the import benchmarks (import_env.h) and a code
// space "S" of 177 territories of this benchmark's own.
SavWorld& SavGet() {
  static SavWorld* w = [] {
    auto* r = new SavWorld;
    qzfuzz::InitAtlasArchiveEnv("/tmp/p3_levimport_bench.sdt");
    r->cs = qzfuzz::NewNumberedCodeSpace("SaveRegions", "S", kSavTerritories);
    r->subspaces = r->cs->GetSSpacesDir()->DirLength();
    r->ini.WriteString("Common", "#DCSpace", "S");
    return r;
  }();
  return *w;
}

// Header, L0, T, then n data lines of 177 values like "1234,56".
std::string SavTableText(int n) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(0, 999999);
  std::string text = "#LevelType;#ID;#Caption";
  for (int t = 1; t <= kSavTerritories; ++t) text += ";" + std::to_string(t);
  text += "\r\nL0;A;a\r\nT;T;t\r\n";
  for (int i = 0; i < n; ++i) {
    text += "D;V" + std::to_string(i) + ";Indicator " + std::to_string(i);
    for (int t = 0; t < kSavTerritories; ++t) {
      const int x = d(rng);
      text += ";" + std::to_string(x / 100) + "," + std::to_string(10 + x % 90);
    }
    text += "\r\n";
  }
  return text;
}

// The user root and the sub-spaces as they were before any import (the
// other import benchmarks of this program share the archive).
void SavClear(SavWorld& w) {
  K_UserRootObj()->ClearChilds();
  TN_UDBase* ss = w.cs->GetSSpacesDir();
  if (ss->DirLength() > w.subspaces) ss->ClearChilds(w.subspaces);
}

// The archive holds the import of n data lines (and nothing else under
// its user root).
bool SavFill(SavWorld& w, int n) {
  SavClear(w);
  p3::TStringList lines;
  lines.SetText(SavTableText(n));
  TK_CellTable m;
  K_LoadCellTableFromStrings(m, lines, 0);
  return K_ImportLevelTable(uint16_t(K_litNoMap | K_litNoUndefAsk), K_UserRootObj(), K_UserRootObj(), m, w.ini,
                            "bench", nullptr, nullptr);
}

// User and system CPU seconds of this process, and its page faults.
struct SavCpu {
  double user = 0, sys = 0, faults = 0;
};
SavCpu SavCpuNow() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return {sec(ru.ru_utime), sec(ru.ru_stime), double(ru.ru_minflt + ru.ru_majflt)};
}

void BM_BinarySaveVsCp(benchmark::State& st) {
  SavWorld& w = SavGet();
  const int n = int(p3bench::Amount(double(st.range(0)), 500));
  if (!SavFill(w, n)) {
    st.SkipWithError("import");
    return;
  }
  const std::string file = (SavDir().dir / "saved.sdb").string();
  const std::string copy = (SavDir().dir / "copy.sdb").string();
  const std::string oldName = K_CurArchive->ObjAliase.str();
  K_SetArchiveName(K_CurArchive, file);
  std::vector<double> ratios, syncRatios;
  double user = 0, sys = 0, peer = 0, synced = 0, faults = 0, firstFaults = -1;
  for (auto _ : st) {
    const SavCpu t0 = SavCpuNow();
    const bool saved = K_SaveArchive(K_CurArchive, 0);
    const SavCpu t1 = SavCpuNow();
    const double cp = p3bench::RunChildCpu({"cp", file, copy});
    if (!saved || cp < 0) {
      st.SkipWithError(saved ? "cp" : "save");
      break;
    }
    const double ours = (t1.user - t0.user) + (t1.sys - t0.sys);
    user += t1.user - t0.user;
    faults += t1.faults - t0.faults;
    if (firstFaults < 0) firstFaults = t1.faults - t0.faults;
    sys += t1.sys - t0.sys;
    peer += cp;
    if (cp > 0) ratios.push_back(ours / cp);
    // the flushing peer: a fresh copy flushed
    const double cp2 = p3bench::RunChildCpu({"cp", file, copy + ".2"});
    const double flush = p3bench::RunChildCpu({"sync", copy + ".2"});
    if (cp2 >= 0 && flush >= 0) {
      synced += cp2 + flush;
      if (cp2 + flush > 0) syncRatios.push_back(ours / (cp2 + flush));
    }
    // The plain copy is flushed too, outside the time: each side then
    // starts with none of the other's pages still to be written.
    p3bench::RunChildCpu({"sync", copy});
  }
  p3bench::PairRatioSpread(st, "ratio", ratios);
  p3bench::PairRatioSpread(st, "sync_ratio", syncRatios);
  const double its = double(std::max<int64_t>(st.iterations(), 1));
  st.counters["ours_ms"] = 1000 * (user + sys) / its;
  st.counters["ours_sys_ms"] = 1000 * sys / its;  // the file's writing and its flush to the disk
  st.counters["cp_ms"] = 1000 * peer / its;
  st.counters["cp_sync_ms"] = 1000 * synced / its;
  // fresh pages the save touched: the first save's, and the mean
  st.counters["faults_first"] = std::max(firstFaults, 0.0);
  st.counters["faults_mean"] = faults / its;
  std::error_code ec;
  st.counters["MB"] = double(fs::file_size(file, ec)) / 1e6;
  K_SetArchiveName(K_CurArchive, oldName);
  SavClear(w);
}
BENCHMARK(BM_BinarySaveVsCp)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(7));

}  // namespace
