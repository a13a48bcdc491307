// Named text fragments over a 10 MB settings-like text in the section form:
// LoadFromStrings (with the split into lines) and SaveToStrings (with the
// join) against a plain string list's load and save of the same text in the
// same run (and a save that copies the plain list first, the floor of any
// save that builds a new list). Report ours / plain. The smoke pass takes
// 1 MB of text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "../bench_ratio.h"
#include "platform/strings.h"
#include "tree/text_fragments.h"

#include "../smoke_mode.h"

namespace {

// Sections of 1 to 64 lines "  key = value  ", with comment and blank lines.
const std::string& FragmsBenchText() {
  static const std::string text = [] {
    std::string t;
    t.reserve(11u << 20);
    uint32_t x = 7;
    const size_t size = size_t(p3bench::Amount(double(10u << 20), double(1u << 20)));
    for (int s = 0; t.size() < size; ++s) {
      x = x * 1103515245u + 12345u;
      t += "[Section" + std::to_string(s) + "]\r\n; about section " + std::to_string(s) + "\r\n";
      const int lines = 1 + int((x >> 8) % 64);
      for (int k = 0; k < lines; ++k)
        t += "  Key" + std::to_string(k) + " = value " + std::to_string((x >> 4) % 100000 + k) + "  \r\n";
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

// The steps measured, alone and in the ratios.
void PlainLoad() {
  p3::TStringList p;
  p.SetText(FragmsBenchText());
  benchmark::DoNotOptimize(p.Count());
}
void FragmsLoadFrom(const p3::TStringList& l) {
  TN_MemTextFragms f;
  f.LoadFromStrings(l);
  benchmark::DoNotOptimize(f.Count());
}
void FragmsLoadText() {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  FragmsLoadFrom(l);
}
void PlainSave(const p3::TStringList& l) {
  std::string t = l.Text();
  benchmark::DoNotOptimize(t.size());
}
void FragmsSaveText(const TN_MemTextFragms& f) {
  p3::TStringList out;
  f.SaveToStrings(out);
  std::string t = out.Text();
  benchmark::DoNotOptimize(t.size());
}

// The lines of the text in a plain list, and the fragments loaded from them.
struct FragmsLoaded {
  p3::TStringList lines;
  TN_MemTextFragms fragms;
  FragmsLoaded() {
    lines.SetText(FragmsBenchText());
    fragms.LoadFromStrings(lines);
  }
};

void SetTextBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FragmsBenchText().size()));
}

void BM_PlainListLoad(benchmark::State& state) {
  for (auto _ : state) PlainLoad();
  SetTextBytes(state);
}

void BM_FragmsLoad(benchmark::State& state) {
  for (auto _ : state) FragmsLoadText();
  SetTextBytes(state);
}

// LoadFromStrings alone: the lines are in a list already, as after the
// plain load.
void BM_FragmsLoadFromStrings(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  for (auto _ : state) FragmsLoadFrom(l);
  SetTextBytes(state);
}

void BM_PlainListSave(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  for (auto _ : state) PlainSave(l);
  SetTextBytes(state);
}

// The floor of a save that must build a new list of lines: a copy of the
// plain list, then its text.
void BM_PlainListCopySave(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  for (auto _ : state) {
    p3::TStringList copy;
    copy.Assign(l);
    PlainSave(copy);
  }
  SetTextBytes(state);
}

// SaveToStrings alone: the lines of the canonical text in a new list.
void BM_FragmsSaveToStrings(benchmark::State& state) {
  const FragmsLoaded loaded;
  for (auto _ : state) {
    p3::TStringList out;
    loaded.fragms.SaveToStrings(out);
    benchmark::DoNotOptimize(out.Count());
  }
  SetTextBytes(state);
}

void BM_FragmsSave(benchmark::State& state) {
  const FragmsLoaded loaded;
  for (auto _ : state) FragmsSaveText(loaded.fragms);
  SetTextBytes(state);
}

// Ours and the plain list in turn, each iteration; the ratio is ours / plain.
template <class Ours, class Plain>
void AlternateFragms(benchmark::State& st, Ours ours, Plain plain) {
  p3bench::AlternateRatio(st, "plain", ours, plain);
}

// LoadFromStrings (the lines in a list already) against the plain load of
// the text into a list: each builds one copy of every line.
void BM_RatioLoadFromStrings(benchmark::State& st) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  AlternateFragms(st, [&] { FragmsLoadFrom(l); }, PlainLoad);
}

// The whole load from the text (split, then LoadFromStrings) against the
// plain load.
void BM_RatioLoadFromText(benchmark::State& st) { AlternateFragms(st, FragmsLoadText, PlainLoad); }

// SaveToStrings and the text of its list against the plain list's text.
void BM_RatioSave(benchmark::State& st) {
  const FragmsLoaded loaded;
  AlternateFragms(st, [&] { FragmsSaveText(loaded.fragms); }, [&] { PlainSave(loaded.lines); });
}

}  // namespace

BENCHMARK(BM_RatioLoadFromStrings)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(20));
BENCHMARK(BM_RatioLoadFromText)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(20));
BENCHMARK(BM_RatioSave)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(20));
BENCHMARK(BM_PlainListLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsLoadFromStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListCopySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsSaveToStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsSave)->Unit(benchmark::kMillisecond);
