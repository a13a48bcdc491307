// A fast 64-bit mix of a text taken eight bytes a step: the state before
// each user's own finishing step (the start-up units' text hash, which is
// stored in the units file and must keep its values, and the load's path
// table).
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

namespace p3 {

inline uint64_t WordMix(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    mix(w);
  }
  uint64_t tail = 0;
  if (i < s.size()) std::memcpy(&tail, s.data() + i, s.size() - i);
  mix(tail);
  return h;
}

}  // namespace p3
