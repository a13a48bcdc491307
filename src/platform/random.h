// The process-wide pseudo-random generator of the platform runtime: a 32-bit
// linear congruential state (s := s * 134775813 + 1 mod 2^32). Random(M) takes
// the high half of s * M. The base library's colour generator, the index
// iterator and the script routine "Random" all draw from this one state, so a
// run is reproducible from its seed.
#pragma once
#include <cstdint>

namespace p3 {

// The generator's state; callers may save and restore it.
extern uint32_t RandSeed;

// Advances the state and returns it.
inline uint32_t NextRandState() {
  RandSeed = RandSeed * 134775813u + 1u;
  return RandSeed;
}
// An integer 0 .. M-1 (0 when M <= 0); always advances the state once.
inline int32_t Random(int32_t M) {
  uint32_t s = NextRandState();
  if (M <= 0) return 0;
  return int32_t((uint64_t(s) * uint64_t(uint32_t(M))) >> 32);
}
// A value in [0, 1); advances the state once.
inline double RandomFloat() { return double(NextRandState()) * (1.0 / 4294967296.0); }
// Seeds the state from the clock.
void Randomize();

}  // namespace p3
