// CP1251 tables and case folding.
#include "platform/text.h"

#include <array>

namespace p3 {

namespace {
// Unicode of bytes 0x80..0xBF; 0x98 is unassigned and maps to U+0098.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Four byte-to-byte maps, filled once in the constructor and then only read. up and lo fold Latin
// and Cyrillic, latinUp folds a to z alone, and weight gives a byte's place in the sort order.
struct Tables {
  std::array<unsigned char, 256> up, lo, latinUp, weight;
  Tables() {
    // Start from identity, so a byte without a case partner folds to itself.
    for (int i = 0; i < 256; ++i) up[i] = lo[i] = latinUp[i] = (unsigned char)i;
    for (int c = 'a'; c <= 'z'; ++c) { up[c] = latinUp[c] = (unsigned char)(c - 32); lo[c - 32] = (unsigned char)c; }
    for (int c = 0xE0; c <= 0xFF; ++c) { up[c] = (unsigned char)(c - 32); lo[c - 32] = (unsigned char)c; }
    // Cyrillic pairs in 0x80..0xBF: (upper, lower)
    const int pairs[][2] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
                            {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
                            {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    // These pairs lie at irregular distances, so the -32 step used above does not fit them.
    for (auto& p : pairs) { up[p[1]] = (unsigned char)p[0]; lo[p[0]] = (unsigned char)p[1]; }
    // Collation weight of an upper-cased byte: everything keeps its byte order
    // except that Cyrillic letters sort after all other characters and Ё
    // right after Е. Weights are 16-bit in effect; stored as order rank.
    std::array<int, 256> key{};
    // Steps of 4 leave gaps in which a letter can be slotted between two neighbours.
    for (int i = 0; i < 256; ++i) key[i] = i * 4;
    // The largest key left below 0xC0 is 191 * 4 = 764, so starting at 2000 puts this block after
    // all of them.
    for (int c = 0xC0; c <= 0xFF; ++c) key[c] = 2000 + (c - 0xC0) * 4;
    // Е (0xC5) has key 2000 + 5 * 4 = 2020 and Ж has 2024, so Ё gets 2021 and falls between them.
    key[0xA8] = key[0xC5] + 1;  // Ё after Е
    key[0xB8] = key[0xE5] + 1;
    // rank the keys into 0..255
    std::array<int, 256> order{};
    for (int i = 0; i < 256; ++i) order[i] = i;
    // Insertion sort of the byte values by key. The keys are all different, so each byte gets a
    // rank of its own, and 256 ranks just fit an unsigned char.
    for (int i = 1; i < 256; ++i)
      for (int j = i; j > 0 && key[order[j]] < key[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
    for (int r = 0; r < 256; ++r) weight[order[r]] = (unsigned char)r;
  }
};
// Built on the first call, so static initialisers in other units can use the folding functions
// too.
const Tables& T() { static const Tables t; return t; }

// Appends one code point as UTF-8. Ж, U+0416, takes the two-byte branch: 0xC0 | 0x10 = 0xD0, then
// 0x80 | 0x16 = 0x96.
void PutUtf8(std::string& out, char32_t u) {
  if (u < 0x80) out += char(u);
  else if (u < 0x800) { out += char(0xC0 | (u >> 6)); out += char(0x80 | (u & 0x3F)); }
  else if (u < 0x10000) {
    out += char(0xE0 | (u >> 12)); out += char(0x80 | ((u >> 6) & 0x3F)); out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xF0 | (u >> 18)); out += char(0x80 | ((u >> 12) & 0x3F));
    out += char(0x80 | ((u >> 6) & 0x3F)); out += char(0x80 | (u & 0x3F));
  }
}
}  // namespace

char16_t Cp1251ToUnicode(unsigned char c) {
  if (c < 0x80) return c;
  // The last 64 bytes are А to я in Unicode order, so an offset is enough: 0xC6 gives 0x0410 + 6 =
  // 0x0416, Ж.
  if (c >= 0xC0) return char16_t(0x0410 + (c - 0xC0));
  return kHigh[c - 0x80];
}

unsigned char UnicodeToCp1251(char32_t u) {
  if (u < 0x80) return (unsigned char)u;
  if (u >= 0x0410 && u <= 0x044F) return (unsigned char)(0xC0 + (u - 0x0410));
  // What is neither ASCII nor А to я is looked up in kHigh backwards; the index found plus 0x80 is
  // the byte.
  for (int i = 0; i < 64; ++i)
    if (kHigh[i] == u) return (unsigned char)(0x80 + i);
  return '?';
}

std::string Cp1251ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) PutUtf8(out, Cp1251ToUnicode(c));
  return out;
}

std::string Utf8ToCp1251(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80) { out += char(c); ++i; continue; }
    // The lead byte tells the length; 0 marks a continuation byte that has no lead before it.
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // The length test also keeps the loop below from reading past the end of a text cut inside a
    // character.
    if (len == 0 || i + len > n) { out += '?'; ++i; continue; }
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For D0
    // 96 that is 0x10, and the loop makes (0x10 << 6) | 0x16 = 0x0416.
    char32_t u = c & (0x3F >> (len - 1));
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = (unsigned char)s[i + k];
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      u = (u << 6) | (cc & 0x3F);
    }
    // Only the lead is skipped, so a good character right after it is still read. Continuation
    // bytes left behind each give their own '?'.
    if (!ok) { out += '?'; ++i; continue; }
    out += char(UnicodeToCp1251(u));
    i += len;
  }
  return out;
}

// Each byte becomes exactly one UTF-16 unit, so positions are the same in both strings.
std::u16string Cp1251ToUtf16(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = Cp1251ToUnicode((unsigned char)s[i]);
  return out;
}

std::string Utf16ToCp1251(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    // A surrogate pair is one character in two units, so the second is skipped and the pair gives
    // a single '?'.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size()) { ++i; out += '?'; continue; }
    out += char(UnicodeToCp1251(u));
  }
  return out;
}

std::string Ru(std::string_view utf8) { return Utf8ToCp1251(utf8); }

char UpChar(char c) { return char(T().latinUp[(unsigned char)c]); }
char LoChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
std::string UpperCase(std::string_view s) {
  std::string r(s);
  const auto& up = T().latinUp;
  for (char& c : r) c = char(up[(unsigned char)c]);
  return r;
}
std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LoChar(c);
  return r;
}
// Reduces the result to -1, 0 or 1. Bytes compare as unsigned, so Cyrillic comes after ASCII.
int CompareStr(std::string_view a, std::string_view b) {
  int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}
// The first differing folded byte decides; if there is none, the shorter text comes first. Folding
// goes to upper case, so '_' (0x5F) sorts after the letters.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  const auto& up = T().latinUp;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = up[(unsigned char)a[i]], y = up[(unsigned char)b[i]];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

char AnsiUpChar(char c) { return char(T().up[(unsigned char)c]); }
char AnsiLoChar(char c) { return char(T().lo[(unsigned char)c]); }
std::string AnsiUpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AnsiUpChar(c);
  return r;
}
std::string AnsiLowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AnsiLoChar(c);
  return r;
}
// Folds each byte first and then takes its weight, so Ё and ё both rank between Е and Ж. Weights
// are unique, so 0 means the same as a true AnsiSameText.
int AnsiCompareText(std::string_view a, std::string_view b) {
  const Tables& t = T();
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = t.weight[t.up[(unsigned char)a[i]]], y = t.weight[t.up[(unsigned char)b[i]]];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
int AnsiCompareStr(std::string_view a, std::string_view b) {
  int r = AnsiCompareText(a, b);
  if (r != 0) return r;
  // Same letters: lower case sorts before upper case, as in the user's locale.
  const Tables& t = T();
  // A zero from AnsiCompareText implies equal lengths, so b[i] is in range. The first differing
  // byte decides: a byte that lo leaves unchanged is the lower-case one.
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x != y) return t.lo[x] == x ? -1 : 1;
  }
  return 0;
}
bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const Tables& t = T();
  for (size_t i = 0; i < a.size(); ++i)
    if (t.up[(unsigned char)a[i]] != t.up[(unsigned char)b[i]]) return false;
  return true;
}
// Mixes the folded bytes, not the raw ones, so texts equal under AnsiSameText share a hash. The
// product wraps as unsigned arithmetic.
size_t AnsiTextHash(std::string_view s) {
  const Tables& t = T();
  size_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ t.up[c]) * 1099511628211ull;
  return h;
}

// The string TrimLeft returns lives until the whole expression ends, so TrimRight's view of it
// stays valid.
std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }
// The comparison is unsigned; as signed chars the Cyrillic bytes would be negative and be cut off
// as blanks.
std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (unsigned char)s[i] <= ' ') ++i;
  return std::string(s.substr(i));
}
std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && (unsigned char)s[n - 1] <= ' ') --n;
  return std::string(s.substr(0, n));
}

}  // namespace p3
