// Exception helpers and checked arithmetic of the platform runtime.
#include "platform/exceptions.h"

#include <cstring>

namespace p3 {

void RaiseAssertion(const char* msg, const char* file, int line) {
  // Keeps only the file name, so the text does not depend on the folder of the build:
  // "src/platform/files.cpp" becomes "files.cpp".
  const char* base = std::strrchr(file, '/');
  base = base ? base + 1 : file;
  throw EAssertionFailed(std::string(msg) + " (" + base + ", line " + std::to_string(line) + ")");
}

int32_t CheckedAdd32(int32_t a, int32_t b) {
  int32_t r;
  // The builtin reports whether the exact sum fits r, without the undefined behaviour of a signed
  // overflow: 2147483647 + 1 raises.
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int32_t CheckedSub32(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int32_t CheckedMul32(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int64_t CheckedAdd64(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int64_t CheckedMul64(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
void CheckIndex(int64_t i, int64_t n) {
  // With n = 0 every index raises.
  if (i < 0 || i >= n) throw ERangeError();
}

}  // namespace p3
