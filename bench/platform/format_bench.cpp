// Number texts: our Format("%g")/StrToFloat/IntToStr against std::to_chars
// and std::from_chars with the same precision, on the same values (StrToFloat
// also side by side with from_chars, as a ratio).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/format.h"
#include "../bench_ratio.h"

namespace {

// Set 0: doubles using all their digits (results of arithmetic). Set 1:
// values with a few decimals, as coordinates and table values are.
const std::vector<double>& Values(int set) {
  // Both sets are built together on the first call, whichever is asked for, and then kept. The
  // fixed seeds give the same values on every run.
  static const std::vector<double> v[2] = {[] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-1000, 1000);
    std::uniform_int_distribution<int> ex(-12, 12);
    std::vector<double> r(4096);
    // The scaled product is rounded in binary, so its decimal text is usually long. Magnitudes
    // stay within about 1e15.
    for (double& d : r) d = mant(rng) * std::pow(10.0, ex(rng));
    return r;
  }(), [] {
    std::mt19937_64 rng(8);
    std::uniform_int_distribution<int> mant(-9999999, 9999999);
    std::uniform_int_distribution<int> ex(-6, 3);
    std::vector<double> r(4096);
    // The exponent -ex + 3 runs from 0 to 9, so the divisor is a power of ten that a double holds
    // exactly. For example, 1234567 with ex = 0 gives 1234567 / 1000 = 1234.567, and ex = 3 leaves
    // a whole number.
    for (double& d : r) d = mant(rng) / std::pow(10.0, -ex(rng) + 3);
    return r;
  }()};
  // The index is not checked: set must be 0 or 1, as the registered Args are.
  return v[set];
}

// Text i is written from value i of the same set, so the parsing benchmarks read what FloatToStr
// writes. Calling this before a timed loop keeps that writing out of the measurement.
const std::vector<std::string>& Texts(int set) {
  static const std::vector<std::string> t[2] = {[] {
    std::vector<std::string> r;
    for (double d : Values(0)) r.push_back(p3::FloatToStr(d));
    return r;
  }(), [] {
    std::vector<std::string> r;
    for (double d : Values(1)) r.push_back(p3::FloatToStr(d));
    return r;
  }()};
  return t[set];
}

void BM_FormatG(benchmark::State& st) {
  const auto& v = Values(int(st.range(0)));
  size_t i = 0;
  for (auto _ : st) {
    // The mask wraps the index without a division: 4096 & 4095 is 0. It relies on each set holding
    // exactly 4096 values.
    std::string s = p3::Format("%g", v[i++ & 4095]);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FormatG)->Arg(0)->Arg(1);

void BM_FloatToStr(benchmark::State& st) {
  const auto& v = Values(int(st.range(0)));
  size_t i = 0;
  for (auto _ : st) {
    std::string s = p3::FloatToStr(v[i++ & 4095]);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FloatToStr)->Arg(0)->Arg(1);

void BM_ToChars15(benchmark::State& st) {
  const auto& v = Values(int(st.range(0)));
  size_t i = 0;
  for (auto _ : st) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v[i++ & 4095], std::chars_format::general, 15);
    // to_chars writes no terminating zero, so r.ptr marks the end. Building a string puts the same
    // kind of result on both sides.
    std::string s(buf, r.ptr);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ToChars15)->Arg(0)->Arg(1);

void BM_FormatF2(benchmark::State& st) {
  const auto& v = Values(int(st.range(0)));
  size_t i = 0;
  for (auto _ : st) {
    std::string s = p3::Format("%.2f", v[i++ & 4095]);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FormatF2)->Arg(0)->Arg(1);

void BM_StrToFloat(benchmark::State& st) {
  const auto& t = Texts(int(st.range(0)));
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(p3::StrToFloat(t[i++ & 4095]));
}
BENCHMARK(BM_StrToFloat)->Arg(0)->Arg(1);

void BM_FromChars(benchmark::State& st) {
  const auto& t = Texts(int(st.range(0)));
  size_t i = 0;
  for (auto _ : st) {
    const std::string& s = t[i++ & 4095];
    double d;
    std::from_chars(s.data(), s.data() + s.size(), d);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_FromChars)->Arg(0)->Arg(1);

// StrToFloat and from_chars in turn over the same 4,096 texts; the ratio
// counter is ours over from_chars (set 1: short texts).
void BM_StrToFloatVsFromChars(benchmark::State& st) {
  const auto& t = Texts(int(st.range(0)));
  p3bench::AlternateRatio(
      st, "from_chars",
      [&] {
        // The sum uses every parsed value, so a single DoNotOptimize per pass is enough. The other
        // side adds up in the same way.
        double s = 0;
        for (const std::string& x : t) s += p3::StrToFloat(x);
        benchmark::DoNotOptimize(s);
      },
      [&] {
        double s = 0;
        for (const std::string& x : t) {
          double d;
          std::from_chars(x.data(), x.data() + x.size(), d);
          s += d;
        }
        benchmark::DoNotOptimize(s);
      });
}
BENCHMARK(BM_StrToFloatVsFromChars)->Arg(0)->Arg(1);

void BM_FormatD(benchmark::State& st) {
  int32_t x = 123456;
  for (auto _ : st) {
    std::string s = p3::Format("%d", x++);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FormatD);

void BM_ToCharsInt(benchmark::State& st) {
  int32_t x = 123456;
  for (auto _ : st) {
    // The longest int32_t text, -2147483648, takes 11 characters, so 16 bytes always suffice.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, x++);
    std::string s(buf, r.ptr);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ToCharsInt);

}  // namespace
