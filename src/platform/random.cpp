// State of the process-wide pseudo-random generator and its clock seeding.
#include "platform/random.h"

#include <chrono>

namespace p3 {

uint32_t RandSeed = 0;

void Randomize() {
  auto t = std::chrono::system_clock::now().time_since_epoch();
  uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count());
  RandSeed = uint32_t(ns ^ (ns >> 32));
}

}  // namespace p3
