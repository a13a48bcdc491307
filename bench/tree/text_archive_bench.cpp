// Text archives of numbers: writing and reading a 50 MB text tree of record
// arrays of doubles and integers (compact rows) against the floor of the same
// work, std::to_chars and std::from_chars of the same numbers with one blank
// between them (15 significant digits, as the archive writes doubles). The
// smoke pass writes and reads 2 MB.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "tree/record_object.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

#include "../smoke_mode.h"

namespace {
// Times the text archive's save and load of one generated tree beside bare charconv conversion of
// the same numbers. All four benchmarks draw on a single sample: the tree and its saved text feed
// the archive pair, and the flat number lists feed the floor pair. The sample is built on first
// use, before the timed loop of whichever benchmark runs first, so any filter or order works.
const int kObjects = int(p3bench::Amount(50, 2));
constexpr int kDoubles = 60000, kInts = 8000;  // per object: about 1 MB of text

struct TextSample {
  TN_UDBase* root = nullptr;
  std::vector<double> doubles;
  std::vector<int32_t> ints;
  std::string text;  // the archive as one text
  size_t peerBytes = 0;
};

// The tree and type registrations come first because the nodes below are created by type code. The
// static local keeps the sample for the whole process.
TextSample& GetText() {
  static TextSample s = [] {
    TextSample r;
    K_AUDTreeInit();
    K_InitSerialBufs();
    K_RegisterFieldsDescrClass();
    K_RegisterUDRArrayClass();
    r.root = new TN_UDBase;
    r.root->RefCounter = 1;
    uint32_t seed = 12345;
    for (int o = 0; o < kObjects; ++o) {
      TK_UDRArray* d = K_CreateUDByTypeCode(kDoubles, K_UDRArrayCI, false, {K_isDouble, 0});
      d->ObjName = "D" + std::to_string(o);
      for (int i = 0; i < kDoubles; ++i) {
        // A fixed start and wrap-around at 32 bits give the same numbers on every run.
        seed = seed * 1103515245u + 12345u;
        // Scales a 24-bit integer down by 0 to 23 binary places, so lengths and magnitudes vary.
        // For seed 769: 769 >> 8 is 3, 769 % 24 is 1, giving 1.5, and the odd seed makes it -1.5.
        const double v = std::ldexp(double(seed >> 8), -int(seed % 24)) * (seed & 1 ? -1 : 1);
        d->R->At<double>(i) = v;
        r.doubles.push_back(v);
      }
      r.root->AddOneChild(d);
      TK_UDRArray* n = K_CreateUDByTypeCode(kInts, K_UDRArrayCI, false, {K_isInteger, 0});
      n->ObjName = "I" + std::to_string(o);
      for (int i = 0; i < kInts; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The signed shift by 0 to 15 bits varies the digit count; a shift of 15 leaves -65536 to
        // 65535.
        n->R->At<int32_t>(i) = int32_t(seed) >> int(seed % 16);
        r.ints.push_back(n->R->At<int32_t>(i));
      }
      r.root->AddOneChild(n);
    }
    TK_SerialTextBuf buf;
    K_SaveTreeToText(r.root, buf, true);
    r.text = buf.Lines.Text();
    return r;
  }();
  return s;
}

void BM_TextWrite(benchmark::State& st) {
  TextSample& s = GetText();
  TK_SerialTextBuf buf;
  for (auto _ : st) {
    K_SaveTreeToText(s.root, buf, true);
    benchmark::DoNotOptimize(buf.Lines.Count());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.text.size()));
  st.counters["MB"] = double(s.text.size()) / 1e6;
}
BENCHMARK(BM_TextWrite)->Unit(benchmark::kMillisecond);

void BM_TextWriteFloorToChars(benchmark::State& st) {
  TextSample& s = GetText();
  std::string out;
  for (auto _ : st) {
    // Room for the longest results, since the writes below don't check for overflow: a blank and
    // at most 22 characters per double, a blank and 11 per integer. It is repeated each pass
    // because the end of the pass trims the string.
    out.resize(s.doubles.size() * 26 + s.ints.size() * 13);
    char* p = out.data();
    char* const e = out.data() + out.size();
    for (double v : s.doubles) {
      *p++ = ' ';
      p = std::to_chars(p, e, v, std::chars_format::general, 15).ptr;
    }
    for (int32_t v : s.ints) {
      *p++ = ' ';
      p = std::to_chars(p, e, v).ptr;
    }
    out.resize(size_t(p - out.data()));
    benchmark::DoNotOptimize(out.data());
  }
  s.peerBytes = out.size();
  // Counts this loop's own output, not the archive's length, so compare times rather than byte
  // rates with BM_TextWrite.
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_TextWriteFloorToChars)->Unit(benchmark::kMillisecond);

void BM_TextRead(benchmark::State& st) {
  TextSample& s = GetText();
  TK_SerialTextBuf buf;
  for (auto _ : st) {
    buf.Init();
    buf.Lines.SetText(s.text);
    auto* copy = new TN_UDBase;
    // This one reference is what ReleaseRef drops below, so freeing the loaded tree is part of the
    // measured time.
    copy->RefCounter = 1;
    TN_UDBase* r = copy;
    if (!K_LoadTreeFromText(r, buf, true)) st.SkipWithError("load stopped");
    TN_UDBase::ReleaseRef(copy, nullptr);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.text.size()));
}
BENCHMARK(BM_TextRead)->Unit(benchmark::kMillisecond);

void BM_TextReadFloorFromChars(benchmark::State& st) {
  TextSample& s = GetText();
  std::string in;
  for (double v : s.doubles) {
    char b[32];
    in += ' ';
    in.append(b, std::to_chars(b, b + 32, v, std::chars_format::general, 15).ptr);
  }
  // Marks where the doubles end, so that parsing them can't run into the integers.
  const size_t split = in.size();
  for (int32_t v : s.ints) {
    char b[16];
    in += ' ';
    in.append(b, std::to_chars(b, b + 16, v).ptr);
  }
  std::vector<double> d(s.doubles.size());
  std::vector<int32_t> n(s.ints.size());
  for (auto _ : st) {
    // the text is copied once, as the loader joins the lines into one text
    std::string text = in;
    const char* p = text.data();
    const char* const mid = text.data() + split;
    const char* const e = text.data() + text.size();
    // Each result pointer stops at the next blank, which p + 1 skips. In " 1.5 -7" the first parse
    // starts at 1 and stops at 4.
    for (double& v : d) p = std::from_chars(p + 1, mid, v).ptr;
    for (int32_t& v : n) p = std::from_chars(p + 1, e, v).ptr;
    benchmark::DoNotOptimize(d.data());
    benchmark::DoNotOptimize(n.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_TextReadFloorFromChars)->Unit(benchmark::kMillisecond);

}  // namespace
