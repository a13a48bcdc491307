// One "Создать Атлас" without the window, through the routine the window
// calls (K_KovraCreateAtlas): a generated level-marked table of 5,000
// territories by 200 indicators read from its file, the working archive
// restored from its snapshot, the import and the site, against writing the
// same output bytes (every file of that atlas) with plain file writes. The
// ratio of the two is the figure.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "app/atlas_run.h"
#include "atlas/archive_layout.h"
#include "atlas/level_import.h"
#include "atlas/system_types.h"
#include "base/binary_buffer.h"
#include "codes/data_spaces.h"
#include "platform/text.h"
#include "spl/routine_table.h"
#include "tree/archive_actions.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/startup.h"
#include "tree/text_fragments.h"

#include "../smoke_mode.h"
#include "../scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTerritories = 5000;
constexpr int kIndicators = 200;

struct KovraBenchEnv {
  fs::path dir = fs::path(p3bench::ScratchFolder()) / "kovra";
  TK_KovraRunWork work;
  TN_MemTextFragms settings;
  TK_KovraRunParams params;
  std::vector<std::pair<fs::path, std::string>> files;  // the output of one run
  double readMs = 0, restoreMs = 0, importMs = 0, buildMs = 0;  // the steps' times, summed

  KovraBenchEnv() {
    fs::create_directories(dir);
    const std::string data = P3_DATA;
    const std::string spl = data + "/spl/", atlas = data + "/atlas/", site = data + "/site/";
    std::ofstream(dir / "p3r.ini", std::ios::binary)
        << "[SPLSrcFiles]\r\nK_SysTypes=" << spl << "K_SysTypes.spl\r\nK_Routines=" << spl
        << "K_Routines.spl\r\nK_CSTypes=" << spl << "K_CSTypes.spl\r\nK_AtlasTypes=" << spl
        << "K_AtlasTypes.spl\r\nN_DrawTypes=" << spl << "N_DrawTypes.spl\r\n[FileGPaths]\r\nJSPat=" << site
        << "pat/\r\nJSLib=" << site << "lib/\r\nJSImg=" << site << "img/\r\n[Application]\r\nInitArchive=" << atlas
        << "init.sdt\r\n[Tiblo]\r\nAddSysFolders=" << atlas << "sysfolders.sdt\r\nWinDescriptions=" << atlas
        << "windescrs.sdt\r\n[DataSpecValues]\r\nLower=-1E15\r\nUpper=1E15\r\nSV1=-1 0 \"nv\" #C0C0C0 \"\" 0 0\r\n"
        << "SV2=1 0 \"nd\" #FFFFFF \"\" 0 1\r\n[HTM]\r\nVTreeVWin=left\r\nSightImgDir=img\\\r\n"
        << "SightTextsDir=texts\\\r\nSightAtlasDir=atlas\\\r\nSightDataDir=data\\\r\n";
    K_AUDTreeInit();
    K_ASPLInit();
    K_AppStartUp((dir / "p3r.ini").string());

    // the working archive with a code space of kTerritories codes, then
    // its snapshot, as the main form takes it when shown
    K_ArchActCreate(false);
    TK_UDDCSpace* cs = K_CreateDCSpace("Gen", "Gen");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = cs->ItemsArray(k);
      a->ASetLength(kTerritories);
      for (int i = 0; i < kTerritories; ++i)
        K_QzSetStr(a->ElemPtr(i), k == 2 ? std::string() : (k == 0 ? "" : "T") + std::to_string(i + 1));
    }
    cs->InitFullSSpace(kTerritories);
    cs->CreateAliasesDir();
    work.Snapshot = K_KovraTakeSnapshot(K_CurArchive);

    // the table file: territories as columns, indicators as data lines
    p3::TStringList table;
    std::string line = "#LevelType;#ID;#Caption;#LCaption;#Units";
    for (int i = 1; i <= kTerritories; ++i) line += ";" + std::to_string(i);
    table.Add(line);
    table.Add("L0;Gen;Generated;Generated atlas;");
    table.Add("L1;Part;Part;All indicators;");
    for (int r = 0; r < kIndicators; ++r) {
      line = "D;I" + std::to_string(r) + ";Indicator " + std::to_string(r) + ";Indicator " + std::to_string(r) + ";u";
      for (int i = 0; i < kTerritories; ++i) line += ";" + std::to_string((i * 37 + r * 11) % 1000) + ",5";
      table.Add(line);
    }
    table.SaveToFile((dir / "gen.csv").string());
    settings.LoadFromText("[Common]\r\n#DCSpace=Gen\r\n#SpecValInfo=nd=1\r\n#AbsDataSpecInd=1\r\n#VTreeWinID=Tree\r\n"
                          "#HeaderWinID=Head\r\n#DiagramWinID=Chart\r\n#TableWinID=Table\r\n#ValuesPrecision=1\r\n");
    params.Settings = &settings;
    params.TableName = (dir / "gen.csv").string();
    params.Flags = K_litNoMap | K_kfIgnoreWarnings;
  }
  ~KovraBenchEnv() {
    work.ClearWork();
    K_FreeTIBLORefs();
    K_CurArchive = nullptr;
    K_ClearArchives();
    K_AppShutDown(false);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // One run into out; true when the atlas was written. The steps are timed
  // at the run's own marks: the work start (source read), the import's
  // first and last message, the end.
  bool Run(const fs::path& out, int32_t packMode) {
    using clock = std::chrono::steady_clock;
    const clock::time_point t0 = clock::now();
    clock::time_point started = t0, importing = t0, imported = t0;
    params.AtlasName = out.string();
    params.PackMode = packMode;
    params.OnWorkStart = [&started] { started = clock::now(); };
    const TK_MessageSink marks = [&](const std::string& text, int32_t) {
      if (importing == t0) importing = clock::now();
      if (text.find(p3::Ru(" - импорт завершен")) != std::string::npos) imported = clock::now();
    };
    const bool ok = K_KovraCreateAtlas(params, work, marks).Code == K_krDone;
    const clock::time_point end = clock::now();
    const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    readMs += ms(t0, started);
    restoreMs += ms(started, importing);
    importMs += ms(importing, imported);
    buildMs += ms(imported, end);
    return ok;
  }
};

KovraBenchEnv& Env() {
  static KovraBenchEnv env;
  return env;
}

// pack mode 2 (the program's default: packed archive pages) or 0 (plain)
void CreateAtlas(benchmark::State& state, int32_t packMode) {
  KovraBenchEnv& env = Env();
  env.readMs = env.restoreMs = env.importMs = env.buildMs = 0;
  int n = 0;
  for (auto _ : state) {
    const fs::path out = env.dir / ("atlas" + std::to_string(n++ % 2));
    if (!env.Run(out, packMode)) {
      state.SkipWithError("the run failed");
      return;
    }
  }
  // the output of the last run, for the peer
  env.files.clear();
  const fs::path out = env.dir / ("atlas" + std::to_string((n - 1) % 2));
  int64_t bytes = 0;
  for (auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file()) {
      std::ifstream f(e.path(), std::ios::binary);
      env.files.emplace_back(e.path().lexically_relative(out), std::string(std::istreambuf_iterator<char>(f), {}));
      bytes += int64_t(env.files.back().second.size());
    }
  state.counters["files"] = double(env.files.size());
  state.counters["read_ms"] = env.readMs / n;
  state.counters["restore_ms"] = env.restoreMs / n;
  state.counters["import_ms"] = env.importMs / n;
  state.counters["build_ms"] = env.buildMs / n;
  state.counters["out_bytes"] = double(bytes);
}
// The peer: the same files and bytes, written with plain file writes into
// a fresh folder tree.
void PlainWrites(benchmark::State& state) {
  KovraBenchEnv& env = Env();
  if (env.files.empty()) {
    state.SkipWithError("no atlas to copy");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    const fs::path out = env.dir / ("plain" + std::to_string(n++ % 2));
    for (const auto& [rel, bytes] : env.files) {
      fs::create_directories((out / rel).parent_path());
      std::ofstream(out / rel, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
  }
}
// Each peer copies the output of the run registered before it.
void BM_CreateAtlasPacked(benchmark::State& state) { CreateAtlas(state, 2); }
void BM_PlainWritesPacked(benchmark::State& state) { PlainWrites(state); }
void BM_CreateAtlasUnpacked(benchmark::State& state) { CreateAtlas(state, 0); }
void BM_PlainWritesUnpacked(benchmark::State& state) { PlainWrites(state); }
BENCHMARK(BM_CreateAtlasPacked)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
BENCHMARK(BM_PlainWritesPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateAtlasUnpacked)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
BENCHMARK(BM_PlainWritesUnpacked)->Unit(benchmark::kMillisecond);

}  // namespace
