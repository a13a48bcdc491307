// Array blocks taken without zeroing their elements, for a reader that
// writes every element it keeps before anything reads it and cuts the rest
// off (the points layer's text reader takes its item and point arrays so).
// Elements must be trivially copyable; the block is the one HArray holds.
#pragma once
#include <type_traits>

#include "platform/managed.h"

namespace p3 {

namespace hdyn {
// New array block of count elements left as the heap gives them, refs 1;
// count 0 gives nil. Limits and errors as New.
HRef NewUnzeroed(size_t elemSize, int64_t count);
}  // namespace hdyn

// A unique array of n elements whose values are not set: each must be
// written before it is read.
template <class T>
HArray<T> UnzeroedArray(int64_t n) {
  static_assert(std::is_trivially_copyable_v<T>, "only for elements of plain bytes");
  if (n > INT32_MAX) throw EOutOfMemory();
  const HRef r = hdyn::NewUnzeroed(sizeof(T), n);
  HArray<T> a = HArray<T>::FromRef(r);  // a second reference ...
  hdyn::DecRef(r);                      // ... given back: a holds the only one
  return a;
}

}  // namespace p3
