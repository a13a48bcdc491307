// Named text fragments over a 10 MB settings-like text in the section form:
// LoadFromStrings (with the split into lines) and SaveToStrings (with the
// join) against a plain string list's load and save of the same text in the
// same run (and a save that copies the plain list first, the floor of any
// save that builds a new list). Report ours / plain.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/strings.h"
#include "tree/n_textfragms.h"

namespace {

// Sections of 1 to 64 lines "  key = value  ", with comment and blank lines.
const std::string& FragmsBenchText() {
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
    l.SetText(FragmsBenchText());
    benchmark::DoNotOptimize(l.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FragmsBenchText().size()));
}

void BM_FragmsLoad(benchmark::State& state) {
  for (auto _ : state) {
    p3::TStringList l;
    l.SetText(FragmsBenchText());
    TN_MemTextFragms f;
    f.LoadFromStrings(l);
    benchmark::DoNotOptimize(f.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FragmsBenchText().size()));
}

// LoadFromStrings alone: the lines are in a list already, as after the
// plain load.
void BM_FragmsLoadFromStrings(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  for (auto _ : state) {
    TN_MemTextFragms f;
    f.LoadFromStrings(l);
    benchmark::DoNotOptimize(f.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FragmsBenchText().size()));
}

void BM_PlainListSave(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  for (auto _ : state) {
    std::string t = l.Text();
    benchmark::DoNotOptimize(t.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FragmsBenchText().size()));
}

// The floor of a save that must build a new list of lines: a copy of the
// plain list, then its text.
void BM_PlainListCopySave(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  for (auto _ : state) {
    p3::TStringList copy;
    copy.Assign(l);
    std::string t = copy.Text();
    benchmark::DoNotOptimize(t.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FragmsBenchText().size()));
}

// SaveToStrings alone: the lines of the canonical text in a new list.
void BM_FragmsSaveToStrings(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  TN_MemTextFragms f;
  f.LoadFromStrings(l);
  for (auto _ : state) {
    p3::TStringList out;
    f.SaveToStrings(out);
    benchmark::DoNotOptimize(out.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FragmsBenchText().size()));
}

void BM_FragmsSave(benchmark::State& state) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  TN_MemTextFragms f;
  f.LoadFromStrings(l);
  for (auto _ : state) {
    p3::TStringList out;
    f.SaveToStrings(out);
    std::string t = out.Text();
    benchmark::DoNotOptimize(t.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FragmsBenchText().size()));
}


// Ours and the plain list in turn, each iteration, so that the load of a
// shared machine falls on both alike; the ratio is ours / plain.
template <class Ours, class Plain>
void AlternateFragms(benchmark::State& st, Ours ours, Plain plain) {
  using Clock = std::chrono::steady_clock;
  double a = 0, b = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    ours();
    auto t1 = Clock::now();
    plain();
    auto t2 = Clock::now();
    a += std::chrono::duration<double>(t1 - t0).count();
    b += std::chrono::duration<double>(t2 - t1).count();
  }
  st.counters["ours_ms"] = 1000 * a / double(st.iterations());
  st.counters["plain_ms"] = 1000 * b / double(st.iterations());
  st.counters["ratio"] = b > 0 ? a / b : 0;
}

// LoadFromStrings (the lines in a list already) against the plain load of
// the text into a list: each builds one copy of every line.
void BM_RatioLoadFromStrings(benchmark::State& st) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  AlternateFragms(
      st,
      [&] {
        TN_MemTextFragms f;
        f.LoadFromStrings(l);
        benchmark::DoNotOptimize(f.Count());
      },
      [&] {
        p3::TStringList p;
        p.SetText(FragmsBenchText());
        benchmark::DoNotOptimize(p.Count());
      });
}

// The whole load from the text (split, then LoadFromStrings) against the
// plain load.
void BM_RatioLoadFromText(benchmark::State& st) {
  AlternateFragms(
      st,
      [&] {
        p3::TStringList l;
        l.SetText(FragmsBenchText());
        TN_MemTextFragms f;
        f.LoadFromStrings(l);
        benchmark::DoNotOptimize(f.Count());
      },
      [&] {
        p3::TStringList p;
        p.SetText(FragmsBenchText());
        benchmark::DoNotOptimize(p.Count());
      });
}

// SaveToStrings and the text of its list against the plain list's text.
void BM_RatioSave(benchmark::State& st) {
  p3::TStringList l;
  l.SetText(FragmsBenchText());
  TN_MemTextFragms f;
  f.LoadFromStrings(l);
  AlternateFragms(
      st,
      [&] {
        p3::TStringList out;
        f.SaveToStrings(out);
        std::string t = out.Text();
        benchmark::DoNotOptimize(t.size());
      },
      [&] {
        std::string t = l.Text();
        benchmark::DoNotOptimize(t.size());
      });
}

}  // namespace

BENCHMARK(BM_RatioLoadFromStrings)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RatioLoadFromText)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RatioSave)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlainListLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsLoadFromStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListCopySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsSaveToStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmsSave)->Unit(benchmark::kMillisecond);
