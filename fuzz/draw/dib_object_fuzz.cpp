// Fuzz target for the packed-DIB loader of the DIB object: any input loads
// or is refused without reading past it; what loads, saved and loaded again,
// saves to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "draw/gui/dib_object.h"

namespace dib_object_fuzz {

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exact-size copy, so that a read past the input is seen.
  std::vector<uint8_t> in(data, data + size);
  TN_DIBObj a;
  if (!a.LoadFromMem(in.data(), in.size())) {
    if (a.HasDIB()) std::abort();
    return 0;
  }
  std::vector<uint8_t> first(size_t(a.GetMemSize()));
  a.SaveToMem(first.data(), int32_t(first.size()));
  TN_DIBObj b;
  if (!b.LoadFromMem(first.data(), first.size())) {
    std::fprintf(stderr, "property failed: a saved DIB loads again\n");
    std::abort();
  }
  std::vector<uint8_t> second(size_t(b.GetMemSize()));
  b.SaveToMem(second.data(), int32_t(second.size()));
  if (first != second) {
    std::fprintf(stderr, "property failed: save, load, save gives the same bytes\n");
    std::abort();
  }
  return 0;
}

}  // namespace dib_object_fuzz
