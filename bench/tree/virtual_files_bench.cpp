// Copying a 100 MB file (4 MB in the smoke pass) through K_VFCopyFile, plain and packed (level 1,
// i.e. zlib level 1) on compressible and incompressible data, against the
// floors of the same work in the same run: the system's cp for the plain
// copy, and reading the file, zlib's compress2 at the same level and
// writing the result for the packed copy (compress2 alone is reported too).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "base/data_file.h"
#include "tree/virtual_files.h"

#include "../smoke_mode.h"
#include "../scratch_folder.h"

namespace {

namespace fs = std::filesystem;
// Measures file copying through K_VFCopyFile, plain and packed, beside cp and direct zlib calls on
// the same two generated inputs. The inputs are made once on first use and shared; each benchmark
// overwrites its own kind of output file in the same folder, which is removed at exit. Separate
// benchmarks give absolute times, and the ratio ones run both sides in turn within one benchmark.
// This size is also the byte count behind every reported rate, so packed rates refer to unpacked
// input.
const size_t kSize = size_t(p3bench::Amount(double(100u << 20), double(4u << 20)));

// Owns the scratch folder and both inputs. The two strings hold paths, not contents; the generated
// bytes are dropped once written.
struct Files {
  fs::path dir;
  std::string text, noise;
  Files() {
    dir = fs::path(p3bench::ScratchFolder()) / "virtual_files";
    fs::create_directories(dir);
    std::string t;
    t.reserve(kSize);
    uint32_t x = 1;
    while (t.size() < kSize) {
      x = x * 1103515245u + 12345u;
      // Repeated words and short numbers make this input compressible. The first step gives x =
      // 1103527590, hence "Territory 228", a tab and "value 10654".
      t += "Territory " + std::to_string(x % 977) + "\tvalue " + std::to_string((x >> 8) % 100000) + "\r\n";
    }
    // The last line usually overshoots, so it is cut to make both inputs exactly kSize long.
    t.resize(kSize);
    std::string n(kSize, '\0');
    // The xorshift state must start nonzero, as zero would reproduce itself for ever and fill the
    // file with zeros.
    uint64_t s = 88172645463325252ull;
    // Only whole 8-byte steps are filled; a shorter tail would keep its zeros.
    for (size_t i = 0; i + 8 <= n.size(); i += 8) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      std::memcpy(&n[i], &s, 8);
    }
    Write("text.bin", t);
    Write("noise.bin", n);
    text = F("text.bin");
    noise = F("noise.bin");
  }
  ~Files() { fs::remove_all(dir); }
  std::string F(const std::string& n) const { return (dir / n).string(); }
  // The stream closes on return, so the bytes are flushed before a benchmark opens the file.
  void Write(const std::string& n, const std::string& bytes) const {
    std::ofstream f(F(n), std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
};

Files& VFBenchFiles() {
  static Files f;
  return f;
}

// Reads at most kSize bytes, which covers both inputs in full. A shorter file gives a shorter
// string, and one that can't be opened gives an empty one.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string s(kSize, '\0');
  f.read(s.data(), std::streamsize(s.size()));
  s.resize(size_t(f.gcount()));
  return s;
}

void BM_VFCopyPlain(benchmark::State& st) {
  Files& f = VFBenchFiles();
  for (auto _ : st) {
    if (K_VFCopyFile(f.text, f.F("out.bin"), K_DFCreatePlain, K_vfcfAlways) != K_vfcCopied) st.SkipWithError("copy");
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kSize));
}

void BM_Cp(benchmark::State& st) {
  Files& f = VFBenchFiles();
  // The measured time includes starting a shell and the cp process, a fixed cost that weighs more
  // on the small smoke file.
  const std::string cmd = "cp '" + f.text + "' '" + f.F("cp.bin") + "'";
  for (auto _ : st) {
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("cp");
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kSize));
}

void BM_VFCopyPacked(benchmark::State& st) {
  Files& f = VFBenchFiles();
  // Argument 0 picks the compressible text, 1 the noise; the other benchmarks with an argument use
  // the same coding.
  const std::string& src = st.range(0) ? f.noise : f.text;
  for (auto _ : st) {
    if (K_VFCopyFile(src, f.F("out.z"), K_DFCreatePlain, K_vfcfAlways | K_vfcfPack1) != K_vfcCopied)
      st.SkipWithError("pack");
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kSize));
}

// The same work with zlib directly: read, compress2 at level 1, write.
void BM_ZlibFile(benchmark::State& st) {
  Files& f = VFBenchFiles();
  const std::string& src = st.range(0) ? f.noise : f.text;
  // compressBound covers the worst case, so noise that grows when packed still fits. Allocating
  // here keeps that cost out of the loop.
  std::vector<Bytef> out(compressBound(uLong(kSize)));
  for (auto _ : st) {
    const std::string in = ReadAll(src);
    // compress2 takes the capacity in len and returns the packed size there, so it must be set
    // again on every pass.
    uLongf len = uLongf(out.size());
    if (compress2(out.data(), &len, reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()), 1) != Z_OK)
      st.SkipWithError("zlib");
    // Closes at the end of the loop body, so the flush is timed too.
    std::ofstream o(f.F("zlib.z"), std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(len));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kSize));
}

void BM_Compress2(benchmark::State& st) {
  Files& f = VFBenchFiles();
  // Read once before the loop, which leaves compression alone in the measured time.
  const std::string in = ReadAll(st.range(0) ? f.noise : f.text);
  std::vector<Bytef> out(compressBound(uLong(kSize)));
  for (auto _ : st) {
    uLongf len = uLongf(out.size());
    compress2(out.data(), &len, reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()), 1);
    benchmark::DoNotOptimize(len);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kSize));
}

// The two sides of a ratio measured alternately; "ratio" is ours / theirs.
template <class Ours, class Theirs>
void Alternate(benchmark::State& st, Ours ours, Theirs theirs) {
  p3bench::AlternateRatio(st, "theirs", ours, theirs);
}

void BM_RatioPlainVsCp(benchmark::State& st) {
  Files& f = VFBenchFiles();
  const std::string cmd = "cp '" + f.text + "' '" + f.F("cp.bin") + "'";
  Alternate(
      st, [&] { K_VFCopyFile(f.text, f.F("out.bin"), K_DFCreatePlain, K_vfcfAlways); },
      [&] { (void)!std::system(cmd.c_str()); });
}

void BM_RatioPackedVsZlib(benchmark::State& st) {
  Files& f = VFBenchFiles();
  const std::string& src = st.range(0) ? f.noise : f.text;
  std::vector<Bytef> out(compressBound(uLong(kSize)));
  Alternate(
      st, [&] { K_VFCopyFile(src, f.F("out.z"), K_DFCreatePlain, K_vfcfAlways | K_vfcfPack1); },
      [&] {
        // Reading belongs to the timed side here because K_VFCopyFile also starts from a file.
        const std::string in = ReadAll(src);
        uLongf len = uLongf(out.size());
        compress2(out.data(), &len, reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()), 1);
        std::ofstream o(f.F("zlib.z"), std::ios::binary);
        o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(len));
      });
}

// The ratio benchmarks run a set number of pairs, while the single ones below repeat until a
// minimum time is reached.
BENCHMARK(BM_RatioPlainVsCp)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(10));
BENCHMARK(BM_RatioPackedVsZlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(4));
BENCHMARK(BM_VFCopyPlain)->Unit(benchmark::kMillisecond)->MinTime(p3bench::MinTime(1.0));
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->MinTime(p3bench::MinTime(1.0));
BENCHMARK(BM_VFCopyPacked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(p3bench::MinTime(1.0));
BENCHMARK(BM_ZlibFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(p3bench::MinTime(1.0));
BENCHMARK(BM_Compress2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(p3bench::MinTime(1.0));

}  // namespace
