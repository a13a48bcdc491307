// The level-marked import as a whole process, by size: "p3r Run=import.spl,
// Main" opens the sample atlas's initial archive, reads a table of N data
// lines over the sample's 177 territories (the lines of
// data/sample/indicators.csv repeated under new IDs) and its settings, and
// imports it (QzImportTab, as data/sample/build.spl does); the peer is
// Python's csv module reading the same file into a list of rows. Both run
// in turn in one loop, each in the CPU time and peak memory of the child
// (wait4), so start-up and exit are in both. A third process runs our side
// with the info log off (a program ini without a dump file), which gives
// what the log costs. Counters: the pair ratios of CPU time (ratio_min /
// _med / _max), of peak memory (mem_min / _med / _max) and of the log
// (log_on_off_min / _med / _max), and each side's means.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../script_peers.h"
#include "../smoke_mode.h"

namespace {

namespace fs = std::filesystem;

// The run's folder, removed at exit: the tables, the script, the settings
// and a program folder whose ini has no dump file (p3r reads the ini beside
// the name it was started by; the program and data are the build's).
struct ImportFolder {
  fs::path dir = fs::path(p3bench::ScratchFolder()) / "import";
  ImportFolder() {
    fs::create_directories(dir / "nolog");
    std::error_code ec;
    fs::create_symlink(P3R_EXE, dir / "nolog" / "p3r", ec);
    std::ifstream in(std::string(P3R_EXE) + ".ini", std::ios::binary);
    std::ostringstream ini;
    for (std::string line; std::getline(in, line);) ini << (line.rfind("DumpFile=", 0) == 0 ? "DumpFile=\r" : line) << "\n";
    std::ofstream(dir / "nolog" / "p3r.ini", std::ios::binary) << ini.str();
    std::ofstream(dir / "import.spl")
        << "unit ImportRun;\nuses K_Routines;\nprocedure Main();\n"
           "var Res: Integer; Settings: Integer; Table: Integer; T: String;\nbegin\n"
           "  T := GetCMDLinePar('In', -1);\n"
           "  if (OpenCurArchive('(##Exe#)data\\sample\\document_settings.sdt') NE 0) then FailRun('archive');\n"
           "  if (StringsLoad(adr(Settings), '(##Exe#)data\\sample\\settings.ini') LT 1) then FailRun('ini');\n"
           "  if (StringsLoad(adr(Table), T) LT 2) then FailRun('table');\n"
           "  Res := QzImportTab(IntegerToShort(64), UDP('CA:\\UserRoot'), Table, IntegerToByte(0), 'bench.csv',"
           " Settings, 0);\n"
           "  Free(Table);\n  Free(Settings);\n"
           "  if (Res NE 0) then FailRun('import');\nend;\n";
  }
  ~ImportFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
const ImportFolder& ImportDir() {
  static const ImportFolder folder;
  return folder;
}

// The table of n data lines: the sample's header, its L0 line and first L1
// line, then its data lines in turn, each under an ID of its own.
std::string ImportTable(int64_t n) {
  const fs::path p = ImportDir().dir / ("table_" + std::to_string(n) + ".csv");
  if (fs::exists(p)) return p.string();
  std::ifstream in(std::string(P3_DATA) + "/sample/indicators.csv", std::ios::binary);
  std::vector<std::string> head, data;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("D;", 0) == 0)
      data.push_back(line);
    else if (line.rfind("#", 0) == 0 || line.rfind("L0;", 0) == 0 || (line.rfind("L1;", 0) == 0 && head.size() < 3))
      head.push_back(line);
  }
  std::ofstream out(p, std::ios::binary);
  for (const std::string& h : head) out << h << "\r\n";
  for (int64_t i = 0; i < n && !data.empty(); ++i) {
    const std::string& d = data[size_t(i) % data.size()];
    const size_t a = d.find(';') + 1, b = d.find(';', a);
    out << d.substr(0, a) << d.substr(a, b - a) << "_" << i << d.substr(b) << "\r\n";
  }
  return p.string();
}

void BM_ImportVsPythonCsv(benchmark::State& st) {
  const int64_t n = st.range(0);
  const std::string table = ImportTable(n);
  const std::string script = (ImportDir().dir / "import.spl").string();
  const std::vector<std::string> ours = {P3R_EXE, "Run=" + script + ",Main", "In=" + table};
  const std::vector<std::string> quiet = {(ImportDir().dir / "nolog" / "p3r").string(), "Run=" + script + ",Main",
                                          "In=" + table};
  // the system's interpreter, not a version manager's wrapper script (whose
  // own start would be counted)
  const std::vector<std::string> python = {
      fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", "-c",
      "import csv, sys\nwith open(sys.argv[1], newline='', encoding='cp1251') as f:\n"
      "    rows = list(csv.reader(f, delimiter=';'))\n",
      table};
  std::vector<double> cpu, mem, log;
  double a = 0, b = 0, c = 0, am = 0, bm = 0;
  for (auto _ : st) {
    const p3bench::ChildUsage x = p3bench::RunChild(ours);
    const p3bench::ChildUsage y = p3bench::RunChild(python);
    const p3bench::ChildUsage z = p3bench::RunChild(quiet);
    if (x.Cpu < 0 || y.Cpu < 0 || z.Cpu < 0) {
      st.SkipWithError(y.Cpu < 0 ? "python3 failed" : "p3r failed");
      return;
    }
    a += x.Cpu, b += y.Cpu, c += z.Cpu, am += x.PeakBytes, bm += y.PeakBytes;
    if (y.Cpu > 0) cpu.push_back(x.Cpu / y.Cpu);
    if (y.PeakBytes > 0) mem.push_back(x.PeakBytes / y.PeakBytes);
    if (z.Cpu > 0) log.push_back(x.Cpu / z.Cpu);
    st.SetIterationTime(x.Cpu + y.Cpu);
  }
  const double it = double(st.iterations());
  st.counters["ours_ms"] = 1000 * a / it;
  st.counters["python_ms"] = 1000 * b / it;
  st.counters["nolog_ms"] = 1000 * c / it;
  st.counters["ours_MB"] = am / it / 1e6;
  st.counters["python_MB"] = bm / it / 1e6;
  p3bench::PairRatioSpread(st, "ratio", cpu);
  p3bench::PairRatioSpread(st, "mem", mem);
  p3bench::PairRatioSpread(st, "log_on_off", log);
}
// The first argument is the quick one CI runs; then the sizes of the table.
BENCHMARK(BM_ImportVsPythonCsv)
    ->Arg(100)
    ->Arg(2'500)
    ->Arg(10'000)
    ->Arg(40'000)
    ->Arg(160'000)
    ->Iterations(p3bench::Iterations(5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
