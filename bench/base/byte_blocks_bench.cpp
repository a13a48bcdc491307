// Byte services against zlib in the same run: Adler-32 against zlib's
// adler32, the compressed block against compress2/uncompress on the same
// data, and the scrambler's throughput.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "base/byte_blocks.h"

namespace {

// Runs checksum, compression and scrambling routines over one 4 MiB buffer, with zlib doing the
// equivalent checksum and compression work. Each benchmark builds the buffer before its timed
// loop, and the fixed seed gives all of them identical bytes. Rates count uncompressed bytes, even
// for decompression, so peers compare directly. The scrambling and XOR loops never refill the
// buffer, so each iteration works on what the previous one left.
std::vector<uint8_t> Data(size_t n) {
  // Half text-like, half random: compresses to about 60 %.
  static const char kWords[] = "region population density 1999 2000 map layer code ";
  std::mt19937 rng(1);
  std::vector<uint8_t> v(n);
  // Odd 4096-byte stretches are random, even ones text. Index 13 picks (91 + 1) % 51 = 41, the "a"
  // of "layer"; the minus 1 keeps the terminating zero out. Without i / 13 the index sequence
  // would repeat every 51 bytes instead of every 663.
  for (size_t i = 0; i < n; ++i)
    v[i] = (i / 4096) % 2 ? uint8_t(rng()) : uint8_t(kWords[(i * 7 + i / 13) % (sizeof(kWords) - 1)]);
  return v;
}

// 4,194,304 bytes, small enough for the int32_t lengths the calls take.
constexpr size_t kSize = 4 << 20;

void BM_Adler32(benchmark::State& st) {
  auto d = Data(kSize);
  for (auto _ : st) benchmark::DoNotOptimize(N_Adler32(d.data(), int32_t(d.size())));
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}
void BM_ZlibAdler32(benchmark::State& st) {
  auto d = Data(kSize);
  // 1 is the standard starting value of an Adler-32 sum.
  for (auto _ : st) benchmark::DoNotOptimize(adler32(1, d.data(), uInt(d.size())));
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}

void BM_CompressMem(benchmark::State& st) {
  auto d = Data(kSize);
  // Sized by the bound rather than by kSize, since the random half may not shrink.
  std::vector<uint8_t> out(static_cast<size_t>(N_CompressBound(int32_t(kSize))));
  for (auto _ : st)
    benchmark::DoNotOptimize(N_CompressMem(d.data(), int32_t(kSize), out.data(), int32_t(out.size()), 2));
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}
void BM_ZlibCompress2(benchmark::State& st) {
  auto d = Data(kSize);
  std::vector<uint8_t> out(compressBound(kSize));
  for (auto _ : st) {
    // compress2 reads n as the capacity and overwrites it with the compressed length, so it must
    // be set again for each call.
    uLongf n = uLongf(out.size());
    benchmark::DoNotOptimize(compress2(out.data(), &n, d.data(), kSize, Z_DEFAULT_COMPRESSION));
  }
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}

void BM_DecompressMem(benchmark::State& st) {
  auto d = Data(kSize);
  std::vector<uint8_t> block(static_cast<size_t>(N_CompressBound(int32_t(kSize))));
  // Compressed once outside the timing; len, not the size of block, tells the decoder where the
  // data ends.
  int32_t len = N_CompressMem(d.data(), int32_t(kSize), block.data(), int32_t(block.size()), 2);
  std::vector<uint8_t> out(kSize);
  for (auto _ : st) benchmark::DoNotOptimize(N_DecompressMem(block.data(), len, out.data(), int32_t(kSize)));
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}
void BM_ZlibUncompress(benchmark::State& st) {
  auto d = Data(kSize);
  std::vector<uint8_t> z(compressBound(kSize));
  // Holds the capacity before compress2 and the compressed length after it, which uncompress needs
  // below.
  uLongf zn = uLongf(z.size());
  compress2(z.data(), &zn, d.data(), kSize, Z_DEFAULT_COMPRESSION);
  std::vector<uint8_t> out(kSize);
  for (auto _ : st) {
    uLongf n = kSize;
    benchmark::DoNotOptimize(uncompress(out.data(), &n, z.data(), zn));
  }
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}

void BM_EncodeBytes(benchmark::State& st) {
  auto d = Data(kSize);
  for (auto _ : st) {
    N_EncodeBytes(d.data(), int32_t(kSize), "907_FE61_kol");
    // The result is only in memory, so the compiler must be made to treat those writes as seen.
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}
void BM_DecodeBytes(benchmark::State& st) {
  auto d = Data(kSize);
  for (auto _ : st) {
    // The input is the plain test data, not encoded output: this measures speed and checks no
    // round trip.
    N_DecodeBytes(d.data(), int32_t(kSize), "907_FE61_kol");
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}
// Peer for the scrambler: a plain XOR pass over the same bytes.
void BM_XorBytes(benchmark::State& st) {
  auto d = Data(kSize);
  for (auto _ : st) {
    // XOR with the same byte twice restores the data, so iterations alternate between two states
    // of the buffer.
    N_XorBytes(d.data(), int32_t(kSize), 0x5A);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}
// The checksum and the XOR of a data file's body in one pass: against the
// two passes (BM_Adler32, then BM_XorBytes).
void BM_Adler32Xor(benchmark::State& st) {
  auto d = Data(kSize);
  for (auto _ : st) {
    benchmark::DoNotOptimize(N_Adler32Xor(d.data(), int32_t(kSize), 1, 0x5A));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations() * kSize));
}

}  // namespace

BENCHMARK(BM_Adler32);
BENCHMARK(BM_ZlibAdler32);
BENCHMARK(BM_CompressMem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressMem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XorBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adler32Xor)->Unit(benchmark::kMillisecond);
