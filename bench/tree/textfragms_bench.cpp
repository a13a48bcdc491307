// Named text fragments over a 10 MB settings-like text in the section form:
// LoadFromStrings (with the split into lines) and SaveToStrings (with the
// join) against a plain string list's load and save of the same text in the
// same run (and a save that copies the plain list first, the floor of any
// save that builds a new list). Report ours / plain.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/strings.h"
#include "tree/n_textfragms.h"

namespace {

// Sections of 1 to 64 lines "  key = value  ", with comment and blank lines.
const std::string& Text() {
  static const std::string text = [] {
    std::string t;
    t.reserve(11u << 20);
    uint32_t x = 7;
    for (int s = 0; t.size() < (10u << 20); ++s) {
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

void BM_PlainListLoad(benchmark::State& state) {
  for (auto _ : state) {
    p3::TStringList l;
    l.SetText(Text());
    benchmark::DoNotOptimize(l.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void BM_FragmsLoad(benchmark::State& state) {
  for (auto _ : state) {
    p3::TStringList l;
    l.SetText(Text());
    TN_MemTextFragms f;
    f.LoadFromStrings(l);
    benchmark::DoNotOptimize(f.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void BM_PlainListSave(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(Text());
  for (auto _ : state) {
    std::string t = l.Text();
    benchmark::DoNotOptimize(t.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

// The floor of a save that must build a new list of lines: a copy of the
// plain list, then its text.
void BM_PlainListCopySave(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(Text());
  for (auto _ : state) {
    p3::TStringList copy;
    copy.Assign(l);
    std::string t = copy.Text();
    benchmark::DoNotOptimize(t.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void BM_FragmsSave(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(Text());
  TN_MemTextFragms f;
  f.LoadFromStrings(l);
  for (auto _ : state) {
    p3::TStringList out;
    f.SaveToStrings(out);
    std::string t = out.Text();
    benchmark::DoNotOptimize(t.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

}  // namespace

BENCHMARK(BM_PlainListLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListCopySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsSave)->Unit(benchmark::kMillisecond);
