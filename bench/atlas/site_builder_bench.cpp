// Publishing a large atlas against plain writing, in one run: 5,000
// territories x 200 indicators (10 tables of 20 vectors, each with its
// diagram, table and cartogram window, over a map of 5,000 objects) in one
// window group, built as a web site (encoding 0, no packing), against a loop
// writing the same 1,000,000 values with std::to_chars and fwrite into as
// many files as the site's archive pages, and a bare fwrite of as many bytes
// as the site's pages hold. Also the build with optimal packing and with
// UTF-8. Side by side in one loop, as ratios: the unpacked build against the
// plain value writes, and the build with optimal packing against the
// unpacked one.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "atlas_world.h"
#include "atlas/data_objects.h"
#include "atlas/registration.h"
#include "atlas/js_writers.h"
#include "atlas/maps.h"
#include "atlas/special_values.h"
#include "base/file_environment.h"
#include "codes/registration.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "platform/files.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/typed_values.h"
#include "tree/paths.h"
#include "../bench_ratio.h"

#include "../smoke_mode.h"
#include "../scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Builds an atlas and a folder of page templates once, then times site builds from them against
// simpler file writing. SiteGet makes the shared world; SiteMeasure must follow it before any peer
// runs, because the peers take their file count or byte count from the pages of that first
// unpacked build. Builds go to the "out" subfolder, while the peers write their own files beside
// it. A static cleanup object removes the whole folder when the process ends.
constexpr int kSiteTerr = 5000, kSiteTables = 10, kSiteVecs = 20;

struct SiteWorld {
  TN_UDBase* group = nullptr;
  fs::path dir;
  int64_t pageBytes = 0;  // bytes of the archive pages of one build
  // Zero until SiteMeasure has run, which also uses it as its "already done" mark.
  int pageFiles = 0;
  // The table values in creation order: table, then vector, then territory.
  std::vector<double> values;
};

// Removes the benchmark's folder at exit.
struct SiteCleanup {
  fs::path dir;
  ~SiteCleanup() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor
    // running at exit. An empty path is skipped.
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// The three item arrays are sized and filled with the same strings before InitFullSSpace makes the
// full subspace over the same n elements.
TK_UDDCSpace* SiteSpace(const char* name, int n) {
  TK_UDDCSpace* s = K_CreateDCSpace(name, name);
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = s->ItemsArray(k);
    a->ASetLength(n);
    for (int i = 0; i < n; ++i) K_QzSetStr(a->ElemPtr(i), std::string(name) + std::to_string(i));
  }
  s->InitFullSSpace(n);
  return s;
}

// obj must be a TK_UDRArray, since the cast is unchecked; off is the offset of the reference field
// in its record.
void SiteRef(TN_UDBase* obj, int32_t off, TN_UDBase* target) {
  static_cast<TK_UDRArray*>(obj)->R->SetCountUDRefs();
  K_SetUDRefField(K_QzRecField(obj, off, TK_QzFieldKind::UDRef), target, true);
}

SiteWorld& SiteGet() {
  static SiteWorld w = [] {
    SiteWorld r;
    TN_UDBase* arch = p3bench::NewAtlasArchive("SiteArch");

    r.dir = fs::path(p3bench::ScratchFolder()) / "site";
    // Clears what an earlier run may have left, so that old pages cannot be counted by
    // SiteMeasure.
    fs::remove_all(r.dir);
    fs::create_directories(r.dir / "pat");
    fs::create_directories(r.dir / "lib");
    fs::create_directories(r.dir / "img");
    // The templates are kept to little more than their (#...#) placeholders, so the fixed text
    // adds few bytes to the pages. Binary mode keeps the \r\n as written.
    std::ofstream(r.dir / "pat/ArchPat.htm", std::ios::binary) << "'(#ArchName#)';\r\n(#ArchBody#)";
    std::ofstream(r.dir / "pat/SArchPat.htm", std::ios::binary) << "'(#ArchName#)';GTVWM=null;\r\n(#ArchBody#)";
    std::ofstream(r.dir / "pat/PackedArchPat.htm", std::ios::binary) << "UnpackArch('(#ArchName#)','(#PackedBody#)');";
    std::ofstream(r.dir / "pat/index.htm", std::ios::binary) << "<html>(#StartArchsList#)(#ArchsDescriptions#)</html>";
    std::ofstream(r.dir / "pat/u.js", std::ios::binary) << "var D='(#CharNumString#)',V='(#ValidCharString#)';";
    std::ofstream(r.dir / "lib/K_ALib1.htm", std::ios::binary) << "var x = 1;";
    {
      std::ofstream layer(r.dir / "world.js", std::ios::binary);
      // One entry per map object: i = 3 gives [[3,0,4,0,4,1],'m3'], and the line break. The bare
      // [] written after the loop follows the last comma.
      for (int i = 0; i < kSiteTerr; ++i) layer << "[[" << i << ",0," << i + 1 << ",0," << i + 1 << ",1],'m" << i << "'],\r\n";
      layer << "[]";
    }
    // Emptied first, so the entries below are the only ones in the list when the site is built.
    K_FilesEnv->Clear();
    const std::string sys = p3::SysPath(r.dir.string()) + "\\";
    K_FilesEnv->Add("JSPat=" + sys + "pat\\");
    K_FilesEnv->Add("JSLib=" + sys + "lib\\");
    K_FilesEnv->Add("JSImg=" + sys + "img\\");
    K_FilesEnv->Add("Maps=" + sys);

    TK_UDDCSpace* terr = SiteSpace("T", kSiteTerr);
    TK_UDDCSpace* map = SiteSpace("M", kSiteTerr);
    TK_UDVector* proj = K_CreateDCSProjection(terr, map, {}, {});
    auto* pi = static_cast<int32_t*>(proj->PData());
    // An identity projection: map object i stands for territory i, so none is left without a
    // value.
    for (int i = 0; i < kSiteTerr; ++i) pi[i] = i;
    auto* maps = new TN_UDBase;
    maps->ObjName = "Maps";
    arch->AddOneChild(maps);
    TK_UDRArray* md = K_CreateUDByTypeName("TK_QzMapDescr", 1, K_UDQzMapDescrCI, false);
    md->ObjName = "World";
    maps->AddOneChild(md);
    TK_UDRArray* params = K_CreateUDByTypeName("TK_QzMapParams", 1, 180, false);
    maps->AddOneChild(params);
    SiteRef(md, 12, params);
    TK_UDVector* colors = K_CreateDCSSVector(map->GetFullSSpace(), "Colors", nullptr, TK_SPLDataType(K_isColor, 0));
    maps->AddOneChild(colors);
    TK_UDRArray* ld = K_CreateUDByTypeName("TK_QzMLDColorFill", 1, K_UDQzMLDColorFillCI, false);
    md->AddOneChild(ld);
    SiteRef(ld, 24, colors);
    TK_RArray* corrs = K_RCreateByTypeName("TK_QzMLDataCorr", 1);
    K_PutRArrayAt(K_QzRecField(ld, 4, TK_QzFieldKind::RecArray), corrs);
    // The reference sits in the correspondence record itself, so the field address is computed
    // from that array's first element and not through SiteRef.
    K_SetUDRefField(static_cast<char*>(corrs->ElemPtr(0)) + 8, proj, true);
    TK_RArray* views = K_RCreateByTypeName("TK_QzMapView", 1);
    K_PutRArrayAt(K_QzRecField(md, 20, TK_QzFieldKind::RecArray), views);
    // Must match the name of the layer file written above; the "Maps" entry points to the folder
    // that holds it.
    K_QzSetStr(static_cast<char*>(views->ElemPtr(0)) + 168, "world.js");

    auto* group = static_cast<TK_UDRArray*>(K_CreateUDByTypeName("TK_QzWebWinGroup", 1, K_UDQzWWinGroupCI, false));
    group->ObjName = "All";
    arch->AddOneChild(group);
    r.group = group;
    std::mt19937 rng(7);
    std::lognormal_distribution<double> dist(3.0, 1.0);
    for (int t = 0; t < kSiteTables; ++t) {
      auto* table = static_cast<TK_UDQzTable*>(K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, false));
      table->ObjName = "Tab" + std::to_string(t);
      arch->AddOneChild(table);
      table->InitChilds(terr->GetFullSSpace());
      for (int v = 0; v < kSiteVecs; ++v) {
        K_AddTableVector(table, "V" + std::to_string(v));
        TK_UDQzVector* vec = K_GetTableVector(table, v);
        // The table number makes the name unique across tables: vector 7 of table 3 is V3_7, while
        // the name passed to K_AddTableVector repeats in each table.
        vec->ObjName = "V" + std::to_string(t) + "_" + std::to_string(v);
        auto* d = static_cast<double*>(vec->PData());
        for (int i = 0; i < kSiteTerr; ++i) {
          d[i] = std::round(dist(rng) * 100) / 100;
          // The plain writer prints exactly these numbers, so both sides handle the same 10 x 20 x
          // 5,000 values.
          r.values.push_back(d[i]);
        }
      }
      TN_DirEntryPar e;
      e.Child = table;
      e.Parent = arch;
      // The index is asked for only after the table has been added to the archive, and the same
      // entry then serves both windows in the loop below.
      e.DirIndex = arch->IndexOfChild(table);
      for (auto [type, ci] : {std::pair<const char*, int>{"TK_QzWebLDiagramWin", K_UDQzWLDiagramWinCI},
                              std::pair<const char*, int>{"TK_QzWebTableWin", K_UDQzWTableWinCI}}) {
        TK_UDRArray* win = K_CreateUDByTypeName(type, 1, ci, false);
        // Names such as D3 and T3 share the table's number; the cartogram window below becomes C3.
        win->ObjName = std::string(ci == K_UDQzWTableWinCI ? "T" : "D") + std::to_string(t);
        arch->AddOneChild(win);
        win->AddChildToSubTree(&e);
        // The window now hangs under both the archive and the group. The group is what the build
        // receives, and it ends up with 3 x 10 = 30 windows.
        group->AddOneChild(win);
      }
      TK_UDQzWCartWin* cart = K_CreateWebCartWin(md);
      cart->ObjName = "C" + std::to_string(t);
      arch->AddOneChild(cart);
      TN_DirEntryPar ev;
      // The cartogram window shows only the table's first vector, whereas the other two windows
      // take the whole table.
      ev.Child = K_GetTableVector(table, 0);
      ev.Parent = table->Vectors();
      cart->AddChildToSubTree(&ev);
      group->AddOneChild(cart);
    }
    return r;
  }();
  // Constructed after w and therefore destroyed before it; it holds its own copy of the path.
  static SiteCleanup cleanup{w.dir};
  return w;
}

// Makes a new builder for each call, so no builder state carries over between passes. The output
// folder is the same each time, whatever the encoding and packing.
int32_t SiteBuild(SiteWorld& w, int enc, int pack) {
  TK_WebSiteBuilder1 b(uint8_t(enc), false, true);
  return b.BuildSite(p3::SysPath((w.dir / "out").string()), w.group, nullptr, nullptr, "MAIN", "Atlas", pack);
}

// Runs one untimed build with encoding 0 and no packing and adds up its archive pages. Later calls
// return at once, so the benchmarks can call it in any order.
void SiteMeasure(SiteWorld& w) {
  if (w.pageFiles) return;
  SiteBuild(w, 0, 0);
  for (auto& e : fs::directory_iterator(w.dir / "out")) {
    const std::string n = e.path().filename().string();
    // The length test comes first because n.size() - 4 would wrap round for a shorter name. A name
    // like A1.htm is counted; index.htm is not.
    if (n.size() < 4 || n[0] != 'A' || n.substr(n.size() - 4) != ".htm") continue;
    w.pageBytes += int64_t(e.file_size());
    ++w.pageFiles;
  }
}

void BM_SiteBuild(benchmark::State& st) {
  SiteWorld& w = SiteGet();
  SiteMeasure(w);
  const int enc = int(st.range(0)), pack = int(st.range(1));
  for (auto _ : st) benchmark::DoNotOptimize(SiteBuild(w, enc, pack));
  // These counters describe the unpacked reference build, also when the arguments ask for packing
  // or another encoding.
  st.counters["pages"] = w.pageFiles;
  st.counters["MB"] = double(w.pageBytes) / 1e6;
}
// The argument pairs are encoding and packing: the plain build, the optimally packed one and the
// UTF-8 one.
BENCHMARK(BM_SiteBuild)->Args({0, 0})->Args({0, 2})->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));

// The same values as decimal text, spread over as many files.
void SitePlainWrite(SiteWorld& w, std::vector<char>& buf) {
  // Rounds up so that no value is left over: 1,000,000 values in 30 files give 33,334 per file and
  // 33,314 in the last. pageFiles is the divisor, so SiteMeasure has to come first.
  const size_t per = (w.values.size() + size_t(w.pageFiles) - 1) / size_t(w.pageFiles);
  size_t k = 0;
  for (int f = 0; f < w.pageFiles; ++f) {
    FILE* out = std::fopen((w.dir / ("plain" + std::to_string(f) + ".txt")).c_str(), "wb");
    size_t used = 0;
    for (size_t i = 0; i < per && k < w.values.size(); ++i, ++k) {
      // Flushes while 32 bytes are still free: the shortest form of a double takes at most 24
      // characters, plus the comma. This is why the to_chars result needs no error check.
      if (used + 32 > buf.size()) {
        std::fwrite(buf.data(), 1, used, out);
        used = 0;
      }
      auto res = std::to_chars(buf.data() + used, buf.data() + buf.size(), w.values[k]);
      used = size_t(res.ptr - buf.data());
      buf[used++] = ',';
    }
    // Writes what is left in the buffer; the next file starts with used = 0, while k runs on
    // through the values.
    std::fwrite(buf.data(), 1, used, out);
    std::fclose(out);
  }
}

void BM_SitePlainValues(benchmark::State& st) {
  SiteWorld& w = SiteGet();
  SiteMeasure(w);
  // Allocated once outside the loop, so the peer's time is formatting and file writing only.
  std::vector<char> buf(1 << 16);
  for (auto _ : st) SitePlainWrite(w, buf);
}
BENCHMARK(BM_SitePlainValues)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));

// The unpacked build (encoding 0) against the plain value writes, in turn.
void BM_SiteBuildVsPlain(benchmark::State& st) {
  SiteWorld& w = SiteGet();
  SiteMeasure(w);
  std::vector<char> buf(1 << 16);
  p3bench::AlternateRatio(
      st, "plain", [&] { benchmark::DoNotOptimize(SiteBuild(w, 0, 0)); }, [&] { SitePlainWrite(w, buf); });
}
BENCHMARK(BM_SiteBuildVsPlain)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));

// The build with optimal packing (mode 2) against the unpacked one, in turn,
// both in CPU time.
void BM_SitePack2VsUnpacked(benchmark::State& st) {
  SiteWorld& w = SiteGet();
  SiteMeasure(w);
  p3bench::AlternateRatioCpu(
      st, "unpacked", [&] { benchmark::DoNotOptimize(SiteBuild(w, 0, 2)); },
      [&] { benchmark::DoNotOptimize(SiteBuild(w, 0, 0)); }, false);
}
BENCHMARK(BM_SitePack2VsUnpacked)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(2));

// As many bytes as the site's pages, written as they stand.
void BM_SiteBareWrite(benchmark::State& st) {
  SiteWorld& w = SiteGet();
  SiteMeasure(w);
  // The average page size, rounded down: 1,000 bytes in 3 pages would give 333 each. The total
  // written falls short of the pages by fewer bytes than there are files.
  std::string bytes(size_t(w.pageBytes / w.pageFiles), 'x');
  for (auto _ : st) {
    for (int f = 0; f < w.pageFiles; ++f) {
      FILE* out = std::fopen((w.dir / ("bare" + std::to_string(f) + ".txt")).c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
  }
}
BENCHMARK(BM_SiteBareWrite)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));

}  // namespace
