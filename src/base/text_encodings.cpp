// Encoded text files (the KOI8-R table built from the code points of
// RFC 1489), lines read in UTF-8, and the script, HTML and substring
// helpers.
#include "base/text_encodings.h"

#include <algorithm>
#include <array>

#include "platform/files.h"
#include "platform/text.h"

// ---- encoded text files ----

namespace {
// KOI8-R code points of the bytes 0x80..0xFF (RFC 1489).
constexpr char16_t kKoi8r[128] = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580, 0x2584,
    0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248, 0x2264, 0x2265,
    0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555,
    0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E, 0x255F, 0x2560, 0x2561, 0x0401,
    0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9, 0x044E,
    0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437,
    0x0448, 0x044D, 0x0449, 0x0447, 0x044A, 0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422,
    0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A};

// Windows-1251 bytes that KOI8-R lacks, with the byte written for each: a
// look-alike, or "?". No byte becomes a quote, a backslash, "<" or a control
// byte, so a letter can never end a string or an element of a page.
struct Koi8Subst {
  uint8_t to;
  // A zero-terminated list of source bytes; Koi8Table walks it up to the terminator, so byte 0
  // itself cannot be listed.
  const char* from;
};
constexpr Koi8Subst kKoi8Subst[] = {
    {0x3F, "\x80\x81\x83\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F\xA1\xA2\xA3\xA4\xA5\xAA\xAF\xB2\xB3\xB4"
           "\xB9\xBA\xBC\xBD\xBE\xBF"},
    {0x3F, "\x82\x84\x8B\x91\x92\x93\x94\x9B\xAB\xBB\xA7\xB6"},  // quotation marks, section, pilcrow
    {0x2D, "\x96\x97\xAD"},
    {0x3A, "\x85"}, {0x25, "\x89"}, {0x54, "\x99"}, {0x52, "\xAE"}, {0x2B, "\xB1"}, {0x8A, "\x86"},
    {0xBC, "\x87"}, {0x95, "\x95"}, {0x81, "\xA6"}, {0x83, "\xAC"}, {0xDE, "\xB5"},
};

// The table is built on the first call and shared afterwards. It maps a Windows-1251 byte to a
// KOI8-R byte by way of Unicode: 0xC0 is U+0410, found at index 97 of kKoi8r, which gives 0x80 +
// 97 = 0xE1. Bytes below 0x80 map to themselves.
const std::array<uint8_t, 256>& Koi8Table() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = uint8_t(b);
    for (int b = 0x80; b < 0x100; ++b) {
      char16_t u = p3::Cp1251ToUnicode(uint8_t(b));
      // The default for a character that the search below does not find in kKoi8r.
      t[size_t(b)] = '?';
      for (int k = 0; k < 128; ++k)
        if (kKoi8r[k] == u) t[size_t(b)] = uint8_t(0x80 + k);
    }
    // The substitutions come last because they overwrite what the search left, mostly the "?"
    // default. Run earlier, they would be reset by the loop above.
    for (const Koi8Subst& s : kKoi8Subst)
      for (const char* p = s.from; *p; ++p) t[uint8_t(*p)] = s.to;
    return t;
  }();
  return table;
}
}  // namespace

uint8_t K_CP1251ToKOI8R(uint8_t C) { return Koi8Table()[C]; }

// Text is in Windows-1251. The two Unicode forms begin with a byte order mark, which
// K_DecodeMarkedText later recognises them by. KOI8-R gets no mark, so it cannot be told from
// Windows-1251 when read back. A mode without a case of its own returns the text unchanged.
std::string K_EncodeText(std::string_view Text, uint8_t Mode) {
  std::string out;
  switch (Mode) {
    case K_tfmUTF8:
      out = "\xEF\xBB\xBF" + p3::Cp1251ToUtf8(Text);
      break;
    case K_tfmUTF16: {
      std::u16string w = p3::Cp1251ToUtf16(Text);
      out.reserve(2 + 2 * w.size());
      out += "\xFF\xFE";
      // Low byte first, to agree with the FF FE mark: U+0410 goes out as 10 04.
      for (char16_t c : w) {
        out += char(c & 0xFF);
        out += char(c >> 8);
      }
      break;
    }
    case K_tfmKOI8R: {
      const auto& t = Koi8Table();
      out.resize(Text.size());
      for (size_t i = 0; i < Text.size(); ++i) out[i] = char(t[uint8_t(Text[i])]);
      break;
    }
    default:
      out.assign(Text);
  }
  return out;
}

// The mark alone decides the encoding, and the result is Windows-1251. Bytes without a mark come
// back untouched, whatever they hold. Input shorter than a mark is fine, since substr(0, n) just
// yields what there is.
std::string K_DecodeMarkedText(std::string Bytes) {
  const std::string_view b = Bytes;
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return p3::Utf8ToCp1251(b.substr(3));
  const bool le = b.substr(0, 2) == "\xFF\xFE", be = b.substr(0, 2) == "\xFE\xFF";
  if (!le && !be) return Bytes;
  std::u16string w;
  // The subtraction cannot wrap: a mark was matched, so there are at least two bytes.
  w.reserve((Bytes.size() - 2) / 2);
  // Starts after the mark and takes whole pairs only; an odd byte at the end is dropped.
  for (size_t i = 2; i + 1 < Bytes.size(); i += 2) {
    const uint8_t a = uint8_t(Bytes[i]), b = uint8_t(Bytes[i + 1]);
    w += char16_t(le ? a | (b << 8) : (a << 8) | b);
  }
  return p3::Utf16ToCp1251(w);
}

// Joins the lines and hands them to K_SaveTextToTextFile. The mode is checked here as well, so
// that a refused one costs no joining.
bool K_SaveStringsToTextFile(std::string_view FileName, const p3::TStringList& Strings, uint8_t Mode) {
  if (Mode > K_tfmKOI8R) return false;
  std::string text = Strings.Text();
  // The cut takes two bytes, so it relies on Text() ending each line with a two-byte break. The
  // size test keeps the subtraction from wrapping on an empty text.
  if (text.size() >= 2) text.resize(text.size() - 2);  // no final line break
  return K_SaveTextToTextFile(FileName, text, Mode);
}

// False means that the mode is above K_tfmKOI8R; nothing is written then, and an existing file
// stays as it was.
bool K_SaveTextToTextFile(std::string_view FileName, std::string_view Text, uint8_t Mode) {
  if (Mode > K_tfmKOI8R) return false;
  if (Mode == K_tfmANSI)
    p3::WriteFileAtomic(FileName, Text);
  else
    p3::WriteFileAtomic(FileName, K_EncodeText(Text, Mode));
  return true;
}

// ---- lines read from a file ----

namespace {
// The length of the well-formed UTF-8 sequence at s[i] (1 for ASCII) with
// its code point in u; 0 for a malformed one (overlong forms and surrogates
// included).
size_t Utf8SeqAt(std::string_view s, size_t i, char32_t& u) {
  // The caller must pass i < s.size(). On a 0 result u may hold a partial value and must not be
  // used.
  const uint8_t c = uint8_t(s[i]);
  if (c < 0x80) {
    u = c;
    return 1;
  }
  size_t len;
  char32_t least;
  // The lead byte gives the length, its own payload bits and the least code point allowed for that
  // length. C0 and C1 are left out because they could start only overlong forms, and bytes above
  // F4 because they would pass U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) len = 2, u = c & 0x1F, least = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, u = c & 0x0F, least = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, u = c & 0x07, least = 0x10000;
  else return 0;
  // A sequence cut off by the end of the line is malformed; the test also keeps the loop below
  // inside the string.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const uint8_t cc = uint8_t(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: D0 90 gives 0x10, then 0x10 << 6 | 0x10 = 0x410.
    u = (u << 6) | (cc & 0x3F);
  }
  // Catches what the lead byte cannot show: E0 80 80 has the right shape but decodes to 0, below
  // the least value 0x800.
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  return len;
}
}  // namespace

// Only inspects the lines and changes nothing. Pure ASCII reports Utf8 as false, since there is
// nothing to convert. BadLine and BadColumn count from 1, and BadLine 0 means that every character
// fits Windows-1251.
TK_LinesDecoding K_CheckUtf8Lines(const p3::TStringList& Lines) {
  TK_LinesDecoding r;
  r.Mark = Lines.Count() > 0 && Lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0;
  // one pass: well-formed throughout, a multi-byte sequence somewhere, the
  // first character Windows-1251 lacks
  bool multi = false;
  // Held apart from r until the whole list has passed: a malformed byte in a later line means the
  // text is not UTF-8, and the position found so far must not be reported.
  TK_LinesDecoding bad;
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string_view l = std::string_view(Lines[i]).substr(i == 0 && r.Mark ? 3 : 0);
    int32_t col = 0;
    for (size_t k = 0; k < l.size();) {
      char32_t u;
      const size_t n = Utf8SeqAt(l, k, u);
      if (n == 0) return r;  // not UTF-8: Windows-1251 as it is
      // Columns count characters, not bytes, and the mark is not counted.
      ++col;
      k += n;
      if (n == 1) continue;
      multi = true;
      // Only the first such character is kept. A "?" result is unambiguous here because a real
      // question mark is ASCII and has already left through the continue above.
      if (bad.BadLine == 0 && p3::UnicodeToCp1251(u) == '?') bad.BadLine = i + 1, bad.BadColumn = col, bad.BadChar = u;
    }
  }
  r.Utf8 = multi;
  r.BadLine = bad.BadLine, r.BadColumn = bad.BadColumn, r.BadChar = bad.BadChar;
  return r;
}

// All or nothing: either every line is converted or, when one character has no Windows-1251 form,
// none is, and the caller gets its position in the result.
TK_LinesDecoding K_DecodeUtf8Lines(p3::TStringList& Lines) {
  const TK_LinesDecoding r = K_CheckUtf8Lines(Lines);
  // The mark goes even when the lines are not converted, so a second call would no longer report
  // it.
  if (r.Mark) Lines.Put(0, Lines[0].substr(3));
  if (!r.Utf8 || r.BadLine != 0) return r;
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string& l = Lines[i];
    // ASCII lines read the same in both encodings and are not rewritten.
    if (std::any_of(l.begin(), l.end(), [](char c) { return uint8_t(c) >= 0x80; })) Lines.Put(i, p3::Utf8ToCp1251(l));
  }
  return r;
}

// ---- escapes ----

std::string K_EscapeForEncoding(std::string_view Text, uint8_t Mode, bool Html) {
  // Text must still be Windows-1251, so this runs before K_EncodeText, which would already have
  // replaced the characters KOI8-R lacks. For HTML it also belongs after K_EscapeHTMLText, which
  // would turn the "&" of a reference made here into "&amp;".
  if (Mode != K_tfmKOI8R) return std::string(Text);
  auto kept = [](uint8_t c) { return c < 0x80 || c >= 0xC0; };
  size_t i = 0;
  while (i < Text.size() && kept(uint8_t(Text[i]))) ++i;
  if (i == Text.size()) return std::string(Text);
  static const char* hex = "0123456789ABCDEF";
  std::string r(Text.substr(0, i));
  r.reserve(Text.size() + 16);
  for (; i < Text.size(); ++i) {
    const uint8_t c = uint8_t(Text[i]);
    if (kept(c)) {
      r += char(c);
      continue;
    }
    const char16_t u = p3::Cp1251ToUnicode(c);
    if (Html) {
      r += "&#" + std::to_string(unsigned(u)) + ";";
      continue;
    }
    // After an odd run of backslashes the character was itself escaped
    // ("\\«" means "«"): that backslash begins the new escape.
    size_t bs = 0;
    while (bs < r.size() && r[r.size() - 1 - bs] == '\\') ++bs;
    if (bs % 2 == 0) r += '\\';
    r += 'u';
    for (int k = 12; k >= 0; k -= 4) r += hex[(u >> k) & 15];
  }
  return r;
}

// The flags choose which characters are escaped, but a tab becomes a blank in any case. Double
// quotes pass through unchanged, so the result suits a literal in single quotes.
std::string K_EscapeJSString(std::string_view Text, bool EscapeCR, bool EscapeQuote, bool EscapeBackslash) {
  std::string r;
  r.reserve(Text.size() + Text.size() / 8 + 8);
  // Runs of characters that stay as they are go out in one append (a data
  // page of several megabytes holds few characters to escape).
  size_t run = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    const bool plain = !((c == '\\' && EscapeBackslash) || ((c == '\r' || c == '\n') && EscapeCR) || c == '\t' ||
                         (c == '\'' && EscapeQuote));
    if (plain) continue;
    r.append(Text.data() + run, i - run);
    if (c == '\\') {
      r += "\\\\";
    } else if (c == '\r') {
      r += "\\r";
      // A CR LF pair becomes the single escape "\r"; the LF is skipped so that it does not add a
      // second break.
      if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      r += "\\n";
    } else if (c == '\t') {
      r += ' ';
    } else {
      r += "\\'";
    }
    // Set after the possible skip of LF, so the next run starts behind the whole pair.
    run = i + 1;
  }
  r.append(Text.data() + run, Text.size() - run);
  return r;
}

// Inside a string literal "\x3C" is still "<" to the script, but the HTML parser sees no tag or
// comment opening. Outside a literal it would break the code, as in a comparison. Apply it after
// K_EscapeJSString, which may double the backslash added here.
std::string K_EscapeScriptElementText(std::string_view Text) {
  std::string r;
  r.reserve(Text.size());
  for (char c : Text) {
    if (c == '<')
      r += "\\x3C";
    else
      r += c;
  }
  return r;
}

// Each character is looked at once, so the "&" of an entity just written is not escaped again.
// Calling it twice on a text does that: "&amp;" becomes "&amp;amp;".
std::string K_EscapeHTMLText(std::string_view Text) {
  std::string r;
  r.reserve(Text.size() + Text.size() / 8);
  for (char c : Text) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&#39;"; break;
      case '\xA0': r += "&#160;"; break;  // kept: the page writer makes raw ones blanks
      default: r += c;
    }
  }
  return r;
}

// From counts from 1. A Count past the end is cut to what is left: "abc" from 2 for 10 gives "bc",
// while from 4 it gives an empty string.
std::string K_SafeCopy(std::string_view Text, int32_t From, int32_t Count) {
  if (Count <= 0 || From < 1 || size_t(From) > Text.size()) return std::string();
  return std::string(Text.substr(size_t(From - 1), size_t(Count)));
}

// One byte in gives one byte out, so positions and length stay the same. Byte 0x80 is U+0410 in
// the table and comes out as 0xC0.
void N_DosToWinStr(std::string_view AText, std::string& AResult) {
  // Code page 866, 0x80..0xFF, as Unicode; characters 1251 lacks are given
  // their nearest look (box lines as + - |, shades and blocks as ?).
  static const char16_t kCp866[128] = {
      0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
      0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
      0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
      0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
      0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
      0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  AResult.resize(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    const uint8_t c = uint8_t(AText[i]);
    if (c < 0x80) {
      AResult[i] = char(c);
      continue;
    }
    const char16_t u = kCp866[c - 0x80];
    char w;
    // The vertical and horizontal lines are tested first because they also lie in the
    // 0x2500..0x257F range, which turns the remaining box characters into "+".
    if (u == 0x2502 || u == 0x2551) w = '|';
    else if (u == 0x2500 || u == 0x2550) w = '-';
    else if (u >= 0x2500 && u < 0x2580) w = '+';
    else if (u == 0x2219) w = char(0xB7);
    else w = char(p3::UnicodeToCp1251(u));
    AResult[i] = w;
  }
}
