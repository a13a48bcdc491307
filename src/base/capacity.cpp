// The capacity setters of byte arrays and strings (the growth rule itself is
// inline in capacity.h).
#include "base/capacity.h"

#include "platform/exceptions.h"

// Each setter hands the current length and the request to K_NewCapacity and resizes only when that
// returns true, so a non-negative N never shortens. A negative N counts from 0 instead: -10 gives
// length 26, whatever the length was.
int32_t K_SetBArrayCapacity(TN_BArray& Bytes, int32_t N) {
  int32_t cap = N >= 0 ? Bytes.Length() : 0;
  int32_t need = N >= 0 ? N : p3::CheckedSub32(0, N);
  if (K_NewCapacity(need, cap)) Bytes.SetLength(cap);
  return Bytes.Length();
}

int32_t K_SetStringCapacity(std::string& Text, int32_t N) {
  int32_t cap = N >= 0 ? int32_t(Text.size()) : 0;
  // Goes through CheckedSub32 because the lowest int32_t has no positive counterpart.
  int32_t need = N >= 0 ? N : p3::CheckedSub32(0, N);
  if (K_NewCapacity(need, cap)) Text.resize(size_t(cap), '\0');
  return int32_t(Text.size());
}

int32_t K_SetStringCapacity(p3::HString& Text, int32_t N) {
  int32_t cap = N >= 0 ? int32_t(Text.size()) : 0;
  int32_t need = N >= 0 ? N : p3::CheckedSub32(0, N);
  if (K_NewCapacity(need, cap)) Text.SetLength(size_t(cap));
  return int32_t(Text.size());
}
