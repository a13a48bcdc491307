// Shared test helper: the time and the peak memory a step takes, for tests
// that show a loader refusing hostile input quickly and without a large
// allocation. Memory is the growth of the resident high-water mark (the
// kernel's VmHWM, reset through /proc/self/clear_refs), so it counts the
// system heap, malloc and libraries alike; -1 where the platform lacks it.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace p3test {

inline int64_t ProcStatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::stoll(line.substr(n + 1));
  return -1;
}

class ResourceBound {
public:
  ResourceBound() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      resetOk_ = std::fputs("5", f) >= 0;  // 5: reset the peak resident size
      resetOk_ = std::fclose(f) == 0 && resetOk_;
    }
    rssKb_ = ProcStatusKb("VmRSS");
    start_ = std::chrono::steady_clock::now();
  }
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  // Growth of the peak resident size since construction, in bytes.
  int64_t PeakGrowthBytes() const {
    const int64_t hwm = ProcStatusKb("VmHWM");
    if (!resetOk_ || hwm < 0 || rssKb_ < 0) return -1;
    return (hwm - rssKb_) * 1024;
  }

private:
  bool resetOk_ = false;
  int64_t rssKb_ = -1;
  std::chrono::steady_clock::time_point start_;
};

constexpr int64_t kBoundBytes = int64_t(64) << 20;
constexpr double kBoundSeconds = 1.0;

}  // namespace p3test

// Within a second and 64 MB since `rb` was made.
#define EXPECT_WITHIN_BOUNDS(rb)                                          \
  do {                                                                    \
    EXPECT_LT((rb).Seconds(), p3test::kBoundSeconds);                     \
    EXPECT_LT((rb).PeakGrowthBytes(), p3test::kBoundBytes);               \
  } while (0)
