// Shared test helper: the time and the peak memory a step takes, for tests
// that show a loader refusing hostile input quickly and without a large
// allocation. Memory is the growth of the resident high-water mark (the
// kernel's VmHWM, reset through /proc/self/clear_refs), so it counts the
// system heap, malloc and libraries alike; -1 where the platform lacks it.
// Time is CPU time of the process and its waited-for children, so a loaded
// machine (parallel test runs) does not make a quick step look slow; a bound
// is at least ten times the step's time measured in the instrumented build
// (kBoundSeconds for steps under 0.1 s, EXPECT_WITHIN_BOUNDS_OF otherwise).
#pragma once
#include <sys/resource.h>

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
    start_ = CpuSeconds();
  }
  double Seconds() const { return CpuSeconds() - start_; }
  static double CpuSeconds() {
    double s = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
      rusage u{};
      if (getrusage(who, &u) == 0)
        s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return s;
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
  double start_ = 0;
};

constexpr int64_t kBoundBytes = int64_t(64) << 20;
constexpr double kBoundSeconds = 1.0;

}  // namespace p3test

// Within `seconds` of CPU time and 64 MB since `rb` was made.
#define EXPECT_WITHIN_BOUNDS_OF(rb, seconds)                              \
  do {                                                                    \
    EXPECT_LT((rb).Seconds(), seconds);                                   \
    EXPECT_LT((rb).PeakGrowthBytes(), p3test::kBoundBytes);               \
  } while (0)
// Within a second and 64 MB: steps measured under a tenth of a second.
#define EXPECT_WITHIN_BOUNDS(rb) EXPECT_WITHIN_BOUNDS_OF(rb, p3test::kBoundSeconds)
