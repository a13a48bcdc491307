// Numeric conventions of the geometry kernel: Round to the nearest integer
// with halves to even (range-checked), and overflow-checked 32-bit integer
// arithmetic. Used by every geometry routine that yields integers.
#pragma once
#include <cstdint>

namespace ngeom {

[[noreturn]] void RaiseOverflow();           // p3::EIntOverflow
[[noreturn]] void RaiseRange();              // p3::ERangeError
[[noreturn]] void RaiseZeroDivide();         // p3::EZeroDivide

// Nearest integer, halves to even; outside the 32-bit range (or NaN) raises
// the range error. Adding and subtracting 1.5 * 2^52 rounds in the default
// (nearest-even) mode without a library call.
inline int32_t Round(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) {
    double r = (v + 6755399441055744.0) - 6755399441055744.0;
    if (r >= -2147483648.0 && r <= 2147483647.0) return int32_t(r);
  }
  RaiseRange();
}
// The same into 64 bits.
int64_t Round64(double v);
// Nearest integral double, halves to even, no range limit.
double RoundEven(double v);

inline int32_t Add(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) RaiseOverflow();
  return r;
}
inline int32_t Sub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) RaiseOverflow();
  return r;
}
inline int32_t Mul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) RaiseOverflow();
  return r;
}
// Floating division that raises the division error on a zero divisor, as the
// platform's unmasked floating-point unit does.
inline double Div(double a, double b) {
  if (b == 0) RaiseZeroDivide();
  return a / b;
}

}  // namespace ngeom
