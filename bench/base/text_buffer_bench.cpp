// Numeric rows of the tagged text buffer against the plain conversions, and
// the binary buffer against memcpy. About 50 MB of row text each: writing
// with AddRowInts/AddRowDoubles against std::to_chars into one string with
// the same separators, reading with GetRowInts/GetRowDoubles against
// std::from_chars over that text. The binary buffer appends and reads the
// same integers one by one and as one array; the peer copies the same bytes
// with memcpy. The smoke pass takes a fiftieth of the values (1 MB of text).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/text_buffer.h"
#include "base/binary_buffer.h"

#include "../smoke_mode.h"

namespace {

// Measures how fast numbers go into and out of a text buffer and a binary buffer, each beside a
// plain standard-library loop. All benchmarks draw on two shared, seeded vectors, one of integers
// and one of doubles. Text rows are written to Lines, then turned into readable text before the
// row readers run; the from_chars peers parse text taken from the same Lines. Text rates count
// characters including separators, binary rates count 4 bytes a value. Only the integer text
// readers compare what they read with the source.
constexpr int32_t kRow = 1000;  // values a row (one call)

const std::vector<int32_t>& Ints() {
  static std::vector<int32_t> v;
  // Filled on the first call and then shared, so each integer benchmark handles the same values in
  // the same order.
  if (v.empty()) {
    std::mt19937 rng(7);
    v.resize(size_t(p3bench::Amount(5'500'000, 110'000)));  // about 9 characters each with the blank: 50 MB
    // The remainder is below 2,000,000,000 and so fits int32_t before the subtraction; values run
    // from -1,000,000,000 to 999,999,999.
    for (int32_t& x : v) x = int32_t(rng() % 2000000000u) - 1000000000;
  }
  return v;
}

const std::vector<double>& Doubles() {
  static std::vector<double> v;
  if (v.empty()) {
    std::mt19937_64 rng(7);
    // Both signs and up to six digits before the point, with a fraction that fills the remaining
    // digits when written.
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    v.resize(size_t(p3bench::Amount(2'800'000, 56'000)));  // about 18 characters each: 50 MB
    for (double& x : v) x = d(rng);
  }
  return v;
}

template <class T>
void WriteRows(TK_SerialTextBuf& b, const std::vector<T>& v) {
  // Starts the buffer afresh, so repeated calls in a timed loop do not pile up rows.
  b.Init();
  for (size_t i = 0; i < v.size(); i += kRow) {
    // The last row takes what is left: 2,500 values would give rows of 1000, 1000 and 500.
    const int32_t n = int32_t(std::min<size_t>(kRow, v.size() - i));
    // The choice must be made at compile time: with a plain if, both calls would have to compile
    // for either element type.
    if constexpr (std::is_same_v<T, int32_t>) b.AddRowInts(v.data() + i, n);
    else b.AddRowDoubles(v.data() + i, n);
  }
}

int64_t TextBytes(const TK_SerialTextBuf& b) {
  int64_t n = 0;
  // Lines are held without their line break, so 2 is added for the CR and LF that the peer writes
  // out.
  for (int i = 0; i < b.Lines.Count(); ++i) n += int64_t(b.Lines[i].size()) + 2;
  return n;
}

void BM_TextRowIntsWrite(benchmark::State& state) {
  TK_SerialTextBuf b;
  for (auto _ : state) {
    WriteRows(b, Ints());
    benchmark::DoNotOptimize(b.Lines.Count());
  }
  // Counted once after the loop, as every pass writes the same rows.
  state.SetBytesProcessed(int64_t(state.iterations()) * TextBytes(b));
}

void BM_ToCharsIntsWrite(benchmark::State& state) {
  const auto& v = Ints();
  std::string out;
  for (auto _ : state) {
    // Empties the string but in practice keeps its memory, so later passes hardly reallocate.
    out.clear();
    // The longest value, -1000000000, takes 11 characters, so the conversion cannot run out of
    // room.
    char buf[16];
    for (size_t i = 0; i < v.size(); ++i) {
      out += ' ';
      auto r = std::to_chars(buf, buf + sizeof buf, v[i]);
      out.append(buf, r.ptr);
      // Ends a row after its last value, at i = 999, 1999 and so on, to match the rows of kRow
      // values on the other side.
      if (i % kRow == kRow - 1) out += "\r\n";
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_TextRowIntsRead(benchmark::State& state) {
  const auto& v = Ints();
  TK_SerialTextBuf b;
  WriteRows(b, v);
  // Must follow the writing and precede the first read, as rows are written to Lines but read from
  // the text.
  b.SetTextFromLines();
  std::vector<int32_t> back(v.size());
  for (auto _ : state) {
    // Rewinds for each pass; without it the second pass would start where the first ended.
    b.SetPos(1);
    for (size_t i = 0; i < v.size(); i += kRow)
      b.GetRowInts(back.data() + i, int32_t(std::min<size_t>(kRow, v.size() - i)));
    benchmark::DoNotOptimize(back.data());
  }
  // Integers survive the trip through text exactly, so any difference is an error. The check is
  // outside the loop and sees the values of the last pass.
  if (back != v) state.SkipWithError("rows did not read back");
  // The position after the last read stands for the characters consumed in one pass.
  state.SetBytesProcessed(int64_t(state.iterations()) * b.LinePos);
}

void BM_FromCharsIntsRead(benchmark::State& state) {
  const auto& v = Ints();
  TK_SerialTextBuf b;
  WriteRows(b, v);
  // The lines joined into one string, so this parser and the row reader get the same numbers in
  // the same format.
  const std::string text = b.Lines.Text();
  std::vector<int32_t> back(v.size());
  for (auto _ : state) {
    const char* p = text.data();
    const char* e = p + text.size();
    // from_chars does not skip leading white space, so the blank before each number and the CR LF
    // between rows must be passed over first. Bytes up to 32 cover all three.
    for (size_t i = 0; i < v.size(); ++i) {
      while (p < e && static_cast<unsigned char>(*p) <= 32) ++p;
      // ptr is the first character after the number, where the next search begins.
      p = std::from_chars(p, e, back[i]).ptr;
    }
    benchmark::DoNotOptimize(back.data());
  }
  if (back != v) state.SkipWithError("numbers did not read back");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_TextRowDoublesWrite(benchmark::State& state) {
  TK_SerialTextBuf b;
  for (auto _ : state) {
    WriteRows(b, Doubles());
    benchmark::DoNotOptimize(b.Lines.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * TextBytes(b));
}

// The peer writes 15 significant digits, as the row does.
void BM_ToCharsDoublesWrite(benchmark::State& state) {
  const auto& v = Doubles();
  std::string out;
  for (auto _ : state) {
    out.clear();
    // At 15 digits a double needs at most 22 characters, with sign, point and a three-digit
    // exponent.
    char buf[32];
    for (size_t i = 0; i < v.size(); ++i) {
      out += ' ';
      // General format with precision 15 counts significant digits, not decimals: 123456.789012345
      // keeps nine after the point.
      auto r = std::to_chars(buf, buf + sizeof buf, v[i], std::chars_format::general, 15);
      out.append(buf, r.ptr);
      if (i % kRow == kRow - 1) out += "\r\n";
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// Times reading only. Fifteen digits do not identify every double, which can take 17, so the
// values in back may differ from v in the last bits and are not compared.
void BM_TextRowDoublesRead(benchmark::State& state) {
  const auto& v = Doubles();
  TK_SerialTextBuf b;
  WriteRows(b, v);
  b.SetTextFromLines();
  std::vector<double> back(v.size());
  for (auto _ : state) {
    b.SetPos(1);
    for (size_t i = 0; i < v.size(); i += kRow)
      b.GetRowDoubles(back.data() + i, int32_t(std::min<size_t>(kRow, v.size() - i)));
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * b.LinePos);
}

void BM_FromCharsDoublesRead(benchmark::State& state) {
  const auto& v = Doubles();
  TK_SerialTextBuf b;
  WriteRows(b, v);
  // Holds the 15-digit numbers written by the row writer, so both readers convert digit strings of
  // the same length.
  const std::string text = b.Lines.Text();
  std::vector<double> back(v.size());
  for (auto _ : state) {
    const char* p = text.data();
    const char* e = p + text.size();
    for (size_t i = 0; i < v.size(); ++i) {
      while (p < e && static_cast<unsigned char>(*p) <= 32) ++p;
      p = std::from_chars(p, e, back[i]).ptr;
    }
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// ---- binary buffer against memcpy of the same bytes ----

void BM_SBufAddIntegers(benchmark::State& state) {
  const auto& v = Ints();
  TN_SerialBuf b;
  for (auto _ : state) {
    // Resets the buffer so that each pass appends from the start instead of growing it further.
    b.Init(true);
    for (int32_t x : v) b.AddInteger(x);
    benchmark::DoNotOptimize(b.WriteOfs);
  }
  // Counts the 4-byte values only, without the buffer's header, so the figure matches the memcpy
  // peer.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()) * 4);
}

// The same appends through a scoped writer (room reserved once).
void BM_SBufWriterIntegers(benchmark::State& state) {
  const auto& v = Ints();
  TN_SerialBuf b;
  for (auto _ : state) {
    b.Init(true);
    {
      // The full amount, 22,000,000 bytes for 5.5 million values, is announced up front and fits
      // int32_t. The inner block ends the writer's life before WriteOfs is read.
      TN_SBufWriter w(b, int32_t(v.size() * 4));
      for (int32_t x : v) w.AddInteger(x);
    }
    benchmark::DoNotOptimize(b.WriteOfs);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()) * 4);
}

void BM_SBufGetIntegers(benchmark::State& state) {
  const auto& v = Ints();
  TN_SerialBuf b;
  for (int32_t x : v) b.AddInteger(x);
  std::vector<int32_t> back(v.size());
  for (auto _ : state) {
    // Moves reading back to the first value, just after the header; the data is written once and
    // read again in each pass.
    b.ReadOfs = N_SBufHeaderSize;
    for (int32_t& x : back) b.GetInteger(x);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()) * 4);
}

// memcpy of 4 bytes a value into a buffer sized beforehand: the floor for
// one-by-one appends.
void BM_MemcpyIntegers(benchmark::State& state) {
  const auto& v = Ints();
  // The 13 bytes in front are never written and must match the offset used in the loop. They also
  // put the values at an odd offset, which memcpy allows and a direct int32_t store would not.
  std::vector<uint8_t> out(v.size() * 4 + 13);
  for (auto _ : state) {
    uint8_t* d = out.data() + 13;
    for (int32_t x : v) {
      std::memcpy(d, &x, 4);
      d += 4;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()) * 4);
}

void BM_SBufAddIArray(benchmark::State& state) {
  const auto& v = Ints();
  TN_IArray a(int64_t(v.size()));
  // The array is filled before the timing, so the loop measures only the append. It must already
  // hold v.size() elements.
  std::memcpy(a.data(), v.data(), v.size() * 4);
  TN_SerialBuf b;
  for (auto _ : state) {
    b.Init(true);
    b.AddIArray(a);
    benchmark::DoNotOptimize(b.WriteOfs);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()) * 4);
}

void BM_SBufGetIArray(benchmark::State& state) {
  const auto& v = Ints();
  TN_IArray a(int64_t(v.size()));
  std::memcpy(a.data(), v.data(), v.size() * 4);
  TN_SerialBuf b;
  b.AddIArray(a);
  TN_IArray back;
  for (auto _ : state) {
    // Returns to the start of the stored array; a second GetIArray would otherwise begin after it.
    b.ReadOfs = N_SBufHeaderSize;
    b.GetIArray(back);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()) * 4);
}

void BM_MemcpyBlock(benchmark::State& state) {
  const auto& v = Ints();
  // One copy of all values is the floor for the two array benchmarks above, as the loop of 4-byte
  // copies is for single appends. The 17 bytes in front must be part of the size, since the copy
  // starts after them.
  std::vector<uint8_t> out(v.size() * 4 + 17);
  for (auto _ : state) {
    std::memcpy(out.data() + 17, v.data(), v.size() * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()) * 4);
}

}  // namespace

// Each buffer routine is registered next to its plain peer, so their times stand together in the
// report.
BENCHMARK(BM_TextRowIntsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsIntsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRowIntsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsIntsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRowDoublesWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsDoublesWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRowDoublesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsDoublesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SBufAddIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SBufWriterIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SBufGetIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SBufAddIArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SBufGetIArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBlock)->Unit(benchmark::kMillisecond);
