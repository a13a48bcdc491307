// The packer on 1 MB and 10 MB data pages against zlib deflate at level 6 on
// the same text (time and output size; peak memory per character of one
// call), the packer against deflate-6 side by side on pages of 1 to 16 M
// characters, the suffix sort alone on the 1 MB and 10 MB pages, the
// automaton packer it replaced, the scanning reference packer on a
// small page, and macro expansion of a large template against a plain C++
// find-and-look-up loop. The smoke pass takes a sixteenth of each page.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "../../tests/base/ujs/sample_page.h"
#include "../bench_ratio.h"
#include "base/file_environment.h"
#include "base/macro_processor.h"
#include "base/suffix_sort.h"
#include "base/text_encodings.h"
#include "base/text_packer.h"
#include "platform/strings.h"

#include "../smoke_mode.h"

namespace {
// The page as the site builder packs it: line breaks escaped.
const std::string& Page(int64_t mb) {
  static std::map<int64_t, std::string> pages;
  std::string& p = pages[mb];
  const size_t size = size_t(p3bench::Amount(double(mb << 20), double(mb << 16)));
  if (p.empty()) p = K_EscapeJSString(P3SamplePage(size), true, false, false);
  return p;
}

// Growth of the peak resident memory while Fn runs (0 where the kernel does
// not let the peak be reset).
template <class F>
int64_t PeakGrowth(F&& Fn) {
  auto field = [](const char* name) -> int64_t {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind(name, 0) == 0) return std::atoll(line.c_str() + std::strlen(name)) * 1024;
    return -1;
  };
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t before = field("VmRSS:");
  Fn();
  const int64_t peak = field("VmHWM:");
  return before > 0 && peak > before ? peak - before : 0;
}

void BM_PackText(benchmark::State& state) {
  K_SelectPackAlphabet(true);
  const std::string& text = Page(state.range(0));
  std::string out;
  // Peak memory of one call from nothing kept, the output included.
  K_ReleasePackMemory();
  const int64_t peak = PeakGrowth([&] {
    std::string o;
    K_PackText(text, "bench", o);
  });
  for (auto _ : state) {
    K_PackText(text, "bench", out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["out_ratio"] = double(out.size()) / double(text.size());
  state.counters["peak_bytes_per_char"] = double(peak) / double(text.size());
}

// The packer's first step alone: the suffix array of the same page.
void BM_SuffixSort(benchmark::State& state) {
  const std::string& text = Page(state.range(0));
  std::vector<int32_t> sa(text.size()), work(K_SuffixSortWork(text.size()));
  for (auto _ : state) {
    K_SuffixSort(text, sa.data(), work.data());
    benchmark::DoNotOptimize(sa.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Packer and deflate-6 in turn on a page of range(0) M characters; the
// ratio counter is packer time over deflate time.
void BM_PackVsDeflate6(benchmark::State& state) {
  K_SelectPackAlphabet(true);
  const std::string& text = Page(state.range(0));
  std::string out, z(compressBound(uLong(text.size())), '\0');
  p3bench::AlternateRatio(
      state, "deflate6",
      [&] {
        K_PackText(text, "bench", out);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        uLongf n = uLongf(z.size());
        compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
                  uLong(text.size()), 6);
        benchmark::DoNotOptimize(z.data());
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PackTextByAutomaton(benchmark::State& state) {
  K_SelectPackAlphabet(true);
  const std::string& text = Page(state.range(0));
  std::string out;
  const int64_t peak = PeakGrowth([&] {
    std::string o;
    K_PackTextByAutomaton(text, "bench", o);
  });
  for (auto _ : state) {
    K_PackTextByAutomaton(text, "bench", out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["peak_bytes_per_char"] = double(peak) / double(text.size());
}

void BM_Deflate6(benchmark::State& state) {
  const std::string& text = Page(state.range(0));
  std::string out(compressBound(uLong(text.size())), '\0');
  uLongf n = 0;
  for (auto _ : state) {
    n = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
              uLong(text.size()), 6);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["out_ratio"] = double(n) / double(text.size());
}

// The reference packer is quadratic: a small slice of the page only.
void BM_PackTextByScan(benchmark::State& state) {
  K_SelectPackAlphabet(true);
  const std::string text = Page(1).substr(0, size_t(state.range(0)));
  std::string out;
  for (auto _ : state) {
    K_PackTextByScan(text, "bench", out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_PackTextSlice(benchmark::State& state) {
  K_SelectPackAlphabet(true);
  const std::string text = Page(1).substr(0, size_t(state.range(0)));
  std::string out;
  for (auto _ : state) {
    K_PackText(text, "bench", out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// A 10 MB template: plain text with a macro every 60 characters or so, 200
// names, one in ten macros unknown.
struct Template {
  std::string text;
  p3::THashedStringList names;
  std::unordered_map<std::string, std::string> map;
  Template() {
    for (int i = 0; i < 200; ++i) {
      std::string n = "Name" + std::to_string(i), v = "value-" + std::to_string(i * 7);
      names.Add(n + "=" + v);
      map[n] = v;
    }
    std::mt19937 rng(3);
    while (text.size() < (10u << 20)) {
      text.append(size_t(30 + rng() % 60), 'x');
      text += "(#Name" + std::to_string(rng() % 220) + "#)";
    }
  }
};
const Template& Tpl() {
  static const Template t;
  return t;
}

void BM_MacroExpand(benchmark::State& state) {
  K_AInit0();
  const Template& t = Tpl();
  std::string work;
  int32_t n = 0;
  for (auto _ : state) {
    n = K_MacroReplaceText(t.text, work, const_cast<p3::THashedStringList*>(&t.names), nullptr, 1);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.text.size()));
  state.counters["out_MB"] = double(n) / 1048576.0;
}

// The peer: find "(#", find "#)", look the name up in a hash map, append.
void BM_MacroExpandPlainLoop(benchmark::State& state) {
  const Template& t = Tpl();
  std::string out;
  for (auto _ : state) {
    out.clear();
    std::string_view s(t.text);
    size_t p = 0;
    while (true) {
      size_t a = s.find("(#", p);
      if (a == std::string_view::npos) break;
      size_t b = s.find("#)", a + 2);
      if (b == std::string_view::npos) break;
      out.append(s.substr(p, a - p));
      auto it = t.map.find(std::string(s.substr(a + 2, b - a - 2)));
      if (it != t.map.end()) out += it->second;
      p = b + 2;
    }
    out.append(s.substr(p));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.text.size()));
}
}  // namespace

BENCHMARK(BM_PackText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuffixSort)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deflate6)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackVsDeflate6)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTextByAutomaton)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTextSlice)->Arg(64 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTextByScan)->Arg(64 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacroExpand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacroExpandPlainLoop)->Unit(benchmark::kMillisecond);
