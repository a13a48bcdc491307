// The tagged import of a 5,000 x 200 table (5,000 names, 200 number
// vectors, a 5,000-element code space whose conditions are the names)
// against reading the same text with the text-archive reader alone (goal:
// within 3x); 10,000 names show how the time grows with the names. The
// default scales (natural breaks) sort every vector's values; a run with
// equal intervals shows the import without that.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <string>
#include <string_view>

#include "atlas/archive_layout.h"
#include "atlas/registration.h"
#include "atlas/import_dispatch.h"
#include "atlas/level_import.h"
#include "base/file_environment.h"
#include "base/text_buffer.h"
#include "base/ini_values.h"
#include "codes/registration.h"
#include "codes/data_spaces.h"
#include "platform/heap.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/text_archive.h"

#include "../../fuzz/atlas/import_env.h"

namespace {

using namespace qzfuzz;

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  InitAtlasArchiveEnv("/tmp/p3_wyimport_bench.sdt");
  g_workIni = new p3::TMemIniFile;
  g_workIni->WriteString("Common", "#DCSpace", "R");
}

std::string Name(int i) { return "Region " + std::to_string(i); }

// A space of n elements whose conditions are ".<name>".
void SetSpace(int n) {
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = g_cs->ItemsArray(k);
    a->ASetLength(n);
    for (int i = 0; i < n; ++i)
      K_QzSetStr(a->ElemPtr(i), k == 0 ? std::to_string(i + 1) : k == 1 ? Name(i) : "\".Region " + std::to_string(i) + "\"");
  }
  g_cs->InitFullSSpace(n);
}

p3::TStringList Table(int names, int vectors) {
  std::mt19937 rnd(1);
  p3::TStringList l;
  l.Add("<WyTable (#T#) Name=T Aliase=Bench>");
  l.Add("<RAList (#S#) Name=N ElemCount=" + std::to_string(names) + ">");
  std::string row;
  for (int i = 0; i < names; ++i) row += "\"" + Name(i) + "\" ";
  l.Add(row);
  l.Add("</RAList>");
  l.Add("<WyTabSection (#T#) Name=S Aliase=Section>");
  for (int v = 0; v < vectors; ++v) {
    l.Add("<RAList (#D#) Name=V" + std::to_string(v) + " ElemCount=" + std::to_string(names) + ">");
    row.clear();
    for (int i = 0; i < names; ++i) row += std::to_string(rnd() % 100000) + "." + std::to_string(rnd() % 100) + " ";
    l.Add(row);
    l.Add("</RAList>");
  }
  l.Add("</WyTabSection>");
  l.Add("</WyTable>");
  return l;
}

void Reset(int n) {
  K_UserRootObj()->ClearChilds();
  TN_UDBase* ss = g_cs->GetSSpacesDir();
  for (int i = ss->DirLength() - 1; i >= 0; --i)
    if (ss->DirChild(i) != g_cs->GetFullSSpace()) ss->DeleteDirEntry(i, 0, true);
  Check(g_cs->ItemsCount() == n, "no element was appended");
}

void BM_WyImport(benchmark::State& state) {
  Init();
  g_workIni->WriteString("Common", "#AutoScaleType", "");
  const int n = int(state.range(0));
  SetSpace(n);
  const p3::TStringList lines = Table(n, 200);
  for (auto _ : state) {
    Check(K_ImportWyTable(K_UserRootObj(), lines, *g_workIni, "bench", [](const std::string&, uint8_t) {}),
          "import failed");
    state.PauseTiming();
    Reset(n);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * 200);
}
BENCHMARK(BM_WyImport)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same with scales by equal intervals: no sorting of the values, so
// what is left is the import itself.
void BM_WyImportEqualIntervals(benchmark::State& state) {
  Init();
  g_workIni->WriteString("Common", "#AutoScaleType", "2");
  const int n = int(state.range(0));
  SetSpace(n);
  const p3::TStringList lines = Table(n, 200);
  for (auto _ : state) {
    Check(K_ImportWyTable(K_UserRootObj(), lines, *g_workIni, "bench", [](const std::string&, uint8_t) {}),
          "import failed");
    state.PauseTiming();
    Reset(n);
    state.ResumeTiming();
  }
  g_workIni->WriteString("Common", "#AutoScaleType", "");
  state.SetItemsProcessed(state.iterations() * int64_t(n) * 200);
}
BENCHMARK(BM_WyImportEqualIntervals)->Arg(5000)->Unit(benchmark::kMillisecond);

// The peer: the same text, abbreviations written out, read into a tree.
void BM_TextArchiveRead(benchmark::State& state) {
  Init();
  const int n = int(state.range(0));
  p3::TStringList lines = Table(n, 200);
  for (int i = 0; i < lines.Count(); ++i) {
    std::string s = lines[i];
    for (auto [m, v] : {std::pair<const char*, const char*>{"(#S#)", "CompactArray=1 TypeName=string UDClass=RAList"},
                        {"(#D#)", "CompactArray=1 TypeName=double UDClass=RAList"},
                        {"(#T#)", "UDClass=RAList"}})
      if (size_t p = s.find(m); p != std::string::npos) s.replace(p, 5, v);
    lines.Put(i, s);
  }
  for (auto _ : state) {
    TK_SerialTextBuf buf;
    buf.Lines = lines;
    bool stopped = true;
    TN_UDBase* t = K_GetTreeFromText(buf, 0, &stopped);
    Check(t && !stopped, "reading failed");
    t->RefCounter = 1;
    TN_UDBase::ReleaseRef(t);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * 200);
}
BENCHMARK(BM_TextArchiveRead)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
