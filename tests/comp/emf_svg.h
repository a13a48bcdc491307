// The libemf2svg reader of the component image tests: EMF bytes to SVG
// text (empty when the library refuses them). One guarded include, since
// the library's header has no guard of its own and the tests are built
// several files to a unit.
#pragma once
#include <emf2svg.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace p3test {

inline std::string EmfToSvg(const std::vector<uint8_t>& Bytes) {
  generatorOptions opt{};
  opt.svgDelimiter = true;
  char* out = nullptr;
  size_t len = 0;
  std::vector<uint8_t> b = Bytes;
  const int ok = emf2svg(reinterpret_cast<char*>(b.data()), b.size(), &out, &len, &opt);
  std::string svg = ok && out ? std::string(out, len) : std::string();
  std::free(out);
  return svg;
}

}  // namespace p3test
