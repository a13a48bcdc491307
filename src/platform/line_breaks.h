// Line breaks made uniform: a text split into lines as a string list splits
// it, each line followed by CR LF. Used by the SPL compiler on every unit
// text it compiles.
#pragma once
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace p3 {

// Index of the first CR or LF at or after p, or text.size().
inline size_t LineBreakAt(std::string_view text, size_t p) {
  const size_t n = text.size();
  const char* s = text.data();
#if defined(__SSE2__)
  // sixteen bytes at a time while they hold no break
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; p + 16 <= n; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (hits) return p + size_t(__builtin_ctz(unsigned(hits)));
  }
#endif
  while (p < n) {
    const unsigned char c = static_cast<unsigned char>(s[p]);
    if (c <= '\r' && (c == '\r' || c == '\n')) break;
    ++p;
  }
  return p;
}

// How many CR and LF characters the text holds.
inline size_t CountLineBreaks(std::string_view text) {
  const size_t n = text.size();
  const char* s = text.data();
  size_t count = 0, p = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; p + 16 <= n; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
    count += size_t(__builtin_popcount(
        unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))))));
  }
#endif
  for (; p < n; ++p) count += s[p] == '\r' || s[p] == '\n';
  return count;
}

// The text a TStringList's Text() gives after SetText(text), made without the
// list: every line (split at CR LF, LF or CR; a final break adds no empty
// line) followed by CR LF.
std::string LinesWithCRLF(std::string_view text);

}  // namespace p3
