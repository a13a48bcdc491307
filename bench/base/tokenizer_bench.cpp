// Tokenizing a 10 MB text with TK_Tokenizer against a plain std::string_view
// split on the same delimiter set (the peer). Both visit every token and sum
// token lengths so that neither loop can be optimised away.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>

#include "base/tokenizer.h"

namespace {
const std::string& Text(bool quoted) {
  static std::string plain, withQuotes;
  std::string& s = quoted ? withQuotes : plain;
  if (s.empty()) {
    std::mt19937 rng(1);
    s.reserve(10 << 20);
    while (s.size() < (10u << 20)) {
      if (quoted && rng() % 8 == 0) {
        s += "\"quoted, text\"";
      } else {
        int len = 1 + int(rng() % 10);
        for (int i = 0; i < len; ++i) s += char('a' + rng() % 26);
      }
      s += (rng() % 4 == 0) ? ", " : " ";
    }
  }
  return s;
}

void BM_Tokenizer(benchmark::State& state) {
  const std::string& text = Text(state.range(0) != 0);
  TK_Tokenizer t(text);
  std::string tok;
  for (auto _ : state) {
    t.SetPos(1);
    size_t n = 0, total = 0;
    while (t.HasMoreTokens()) {
      t.NextToken(false, tok);
      total += tok.size();
      ++n;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The peer: split at blanks and commas, runs merged, no brackets.
void BM_StringViewSplit(benchmark::State& state) {
  const std::string& text = Text(state.range(0) != 0);
  std::string tok;
  for (auto _ : state) {
    std::string_view v(text);
    size_t n = 0, total = 0;
    size_t i = 0;
    while (true) {
      i = v.find_first_not_of(" ,", i);
      if (i == std::string_view::npos) break;
      size_t j = v.find_first_of(" ,", i);
      if (j == std::string_view::npos) j = v.size();
      tok.assign(v.substr(i, j - i));  // the tokenizer hands out a string too
      total += tok.size();
      ++n;
      i = j;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
}  // namespace

BENCHMARK(BM_Tokenizer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringViewSplit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
