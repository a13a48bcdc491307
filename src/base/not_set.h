// Not-set markers: a fixed out-of-range number in the first field of a value
// says that the value has not been given. Tested by exact equality with the
// marker of the field's own type; the single marker is a power of two, so it
// stays exact when widened to double.
#pragma once
#include <cstdint>

inline constexpr int32_t N_NotAnInteger = -1234567890;          // hex B669FD2E
inline constexpr float N_NotAFloat = -144115188075855872.0f;    // -2^57, bits DC000000
inline constexpr double N_NotADouble = -1.2345678901234e17;     // bits C37B69B4BA630DD2
