// Loading a 20 MB binary buffer file into a TN_SerialBuf that loaded it
// before, against fread of the same file into a buffer allocated once: the
// load is one read into the buffer plus the buffer's upkeep (Init cuts a big
// buffer back, the load grows it again).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/binary_buffer.h"

#include "../scratch_folder.h"

namespace {

const std::string& SBufFile() {
  static std::string path;
  if (path.empty()) {
    K_InitSerialBufs();
    path = (std::filesystem::path(p3bench::ScratchFolder()) / "sbuf.sdb").string();
    TN_SerialBuf b;
    std::vector<int32_t> v(5 << 20);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int32_t(i * 2654435761u);
    b.AddBytes(int32_t(v.size() * 4), v.data());
    b.SaveToFile(path, K_DFCreatePlain);
    std::atexit([] { std::filesystem::remove(path); });
  }
  return path;
}

void BM_SerialBufLoad20MB(benchmark::State& st) {
  const std::string& f = SBufFile();
  TN_SerialBuf b;
  for (auto _ : st) {
    if (!b.LoadFromFile(f)) st.SkipWithError("load failed");
    benchmark::DoNotOptimize(b.WriteOfs);
  }
}
BENCHMARK(BM_SerialBufLoad20MB)->Unit(benchmark::kMicrosecond);

void BM_FreadWarm20MB(benchmark::State& st) {
  const std::string& f = SBufFile();
  std::vector<char> buf(size_t(std::filesystem::file_size(f)));
  for (auto _ : st) {
    FILE* h = std::fopen(f.c_str(), "rb");
    size_t n = std::fread(buf.data(), 1, buf.size(), h);
    std::fclose(h);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FreadWarm20MB)->Unit(benchmark::kMicrosecond);

}  // namespace
