// Scanners, colour, hexadecimal, quoting and number-word texts of the base
// library (see text_scan.h). No locale-dependent conversion is used here except
// the one deliberate look-up of the user's decimal separator.
#include "base/text_scan.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/byte_blocks.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// The buffer fits the longest int64_t text (a sign and 19 digits). std::to_chars ignores the
// locale and writes no terminating #0, so the end comes from r.ptr.
std::string DecimalText(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

const char kHex[] = "0123456789ABCDEF";

// The unsigned cast matters: where char is signed, CP1251 letters from 0x80 up are negative and
// would count as blanks without it.
bool IsBlankOrCtl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Drops characters <= ' ' from the front of S.
void TrimLeftInPlace(std::string& S) {
  size_t i = 0;
  while (i < S.size() && IsBlankOrCtl(S[i])) ++i;
  S.erase(0, i);
}

// The token up to the first blank (or the whole of S), removed from S with
// that blank.
std::string TakeToBlank(std::string& S) {
  // Only ' ' ends a token; a tab or line break stays inside it. Just one blank goes with the
  // token, so "a  b" gives "a" and leaves " b"; callers trim the front before the next token.
  size_t p = S.find(' ');
  std::string tok = S.substr(0, p);
  S.erase(0, p == std::string::npos ? S.size() : p + 1);
  return tok;
}

// The front of S for the number scanners: false when S is exhausted.
bool PrepareNumberScan(std::string& S) {
  if (S.empty()) return false;
  if (IsBlankOrCtl(S[0])) {
    TrimLeftInPlace(S);
    if (S.empty()) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- scanners

int32_t N_ScanInteger(std::string& S) {
  // The front is trimmed even when no integer follows, but the rejected word itself stays in S, so
  // the caller can try another scanner on it.
  TrimLeftInPlace(S);
  if (S.empty()) return N_NotAnInteger;
  char c = S[0];
  // Only the first character is tested here. A word such as "abc" quietly gives N_NotAnInteger,
  // while one that starts like a number goes on to p3::StrToInt, which decides about the rest.
  if (!((c >= '0' && c <= '9') || c == '$' || c == '+' || c == '-')) return N_NotAnInteger;
  size_t p = S.find(' ');
  int32_t v = p3::StrToInt(std::string_view(S).substr(0, p));  // raises before S changes
  S.erase(0, p == std::string::npos ? S.size() : p + 1);
  return v;
}

// The result N_NotAFloat stands both for an exhausted S and for a bad token. Unlike N_ScanInteger,
// this scanner removes the token before converting it, so a token that fails is gone from S.
float N_ScanFloat(std::string& S) {
  if (!PrepareNumberScan(S)) return N_NotAFloat;
  double d;
  if (!p3::TryStrToFloat(TakeToBlank(S), d)) return N_NotAFloat;
  // A number beyond the single range is no valid single either.
  if (!(std::fabs(d) <= double(std::numeric_limits<float>::max()))) return N_NotAFloat;
  return static_cast<float>(d);
}

double N_ScanDouble(std::string& S) {
  if (!PrepareNumberScan(S)) return N_NotADouble;
  double d;
  if (!p3::TryStrToFloat(TakeToBlank(S), d)) return N_NotADouble;
  return d;
}

// Takes one word or one quoted text from the front of S. For `"a b" c` the token is `a b` and S
// becomes ` c`. Doubled quotes get no special treatment: the next quote closes the text. An empty
// Token alone does not mean the end, since `""` gives one too; callers also have to look at S.
void N_ScanToken(std::string& S, std::string& Token) {
  S = p3::Trim(S);
  Token.clear();
  if (S.empty()) return;
  if (S[0] == '"') {
    size_t q = S.find('"', 1);
    // With no closing quote the token runs to the end of S, whose trailing blanks Trim has already
    // taken.
    if (q == std::string::npos) {
      Token = S.substr(1);
      S.clear();
    } else {
      Token = S.substr(1, q - 1);
      S.erase(0, q + 1);  // the blank after the closing quote stays for the next call
    }
    return;
  }
  Token = TakeToBlank(S);
}

// Stores from index 0 and returns the number of values. The array only grows, so its Length() may
// exceed that number and elements past it are not part of the result. The scan stops at the first
// token that is not a float, and that token has already been taken from S.
int32_t N_ScanFArray(std::string& S, TN_FArray& Values) {
  int32_t n = 0;
  for (;;) {
    float v = N_ScanFloat(S);
    if (v == N_NotAFloat) break;
    if (n >= Values.Length()) Values.SetLength(N_NewCapacity(Values.Length(), n + 1));
    Values[n++] = v;
  }
  return n;
}

// As with N_ScanFArray, the returned count and not Tokens.Length() tells how many elements are
// valid.
int32_t N_ScanSArray(std::string& S, TN_SArray& Tokens) {
  int32_t n = 0;
  std::string tok;
  while (!S.empty()) {
    N_ScanToken(S, tok);
    // Both tests are needed: an empty token with text left in S is a quoted empty string in the
    // middle and is stored.
    if (tok.empty() && S.empty()) break;  // an empty last token is not stored
    if (n >= Tokens.Length()) Tokens.SetLength(N_NewCapacity(Tokens.Length(), n + 1));
    Tokens[n++] = p3::HString(tok);
  }
  return n;
}

// Leaves the text as it is and moves a position instead of erasing the front for each token, so a
// long text is not shifted again and again. `a "" b` gives three tokens, `a ""` only one.
int32_t N_ScanAllTokens(std::string_view Text, TN_SArray& Tokens) {
  // The rules of N_ScanToken on a cursor: blanks and control characters
  // before a word are skipped, a plain word ends at the next blank, a quoted
  // one at the next quote; trailing blanks end the text.
  size_t end = Text.size();
  while (end > 0 && static_cast<unsigned char>(Text[end - 1]) <= ' ') --end;
  int32_t n = 0;
  size_t pos = 0;
  for (;;) {
    while (pos < end && static_cast<unsigned char>(Text[pos]) <= ' ') ++pos;
    if (pos >= end) break;
    std::string_view tok;
    if (Text[pos] == '"') {
      // Cutting the view at end keeps the search out of the trailing blanks, and since the cut
      // starts at 0 the position found is still valid in Text.
      const size_t q = Text.substr(0, end).find('"', pos + 1);
      if (q == std::string_view::npos) {
        tok = Text.substr(pos + 1, end - pos - 1);
        pos = end;
      } else {
        tok = Text.substr(pos + 1, q - pos - 1);
        pos = q + 1;
      }
      if (tok.empty() && pos >= end) break;  // an empty last token is not stored
    } else {
      size_t b = Text.substr(0, end).find(' ', pos);
      if (b == std::string_view::npos) b = end;
      tok = Text.substr(pos, b - pos);
      // For the last word this puts pos one past end, which is why the end tests use >= and not
      // equality.
      pos = b + 1;
    }
    if (n >= Tokens.Length()) Tokens.SetLength(N_NewCapacity(Tokens.Length(), n + 1));
    Tokens[n++] = p3::HString(tok);
  }
  return n;
}

// ----------------------------------------------------------------- colours

int32_t N_SwapRedBlue(int32_t Colour) {
  // Works on unsigned values so that the shifts bring in no sign bits. The top byte is dropped, so
  // $00FF8040 becomes $004080FF, and a second swap restores any colour whose top byte is 0.
  uint32_t c = static_cast<uint32_t>(Colour);
  return static_cast<int32_t>(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}

// Accepts the special names, a '$' number, '#RRGGBB', three parts for red, green and blue, or a
// plain number. The trimmed upper-case copy makes the names and the part letters case-independent.
// An empty text gives 0, not N_NoColor.
int32_t N_StrToColor(std::string_view Text) {
  std::string t = p3::UpperCase(p3::Trim(Text));
  if (t.empty()) return 0;
  if (t == "NONE" || t == "-1") return N_NoColor;
  if (t == "CUR" || t == "CURRENT" || t == "-2") return N_CurColor;
  if (t[0] == '$') return p3::StrToInt(Text);
  if (t[0] == '#') {
    // HTML order has red in the high byte while the colour value has it in the low one, hence the
    // swap: "#FF8000" is read as $FF8000 and returned as $0080FF. Characters after the sixth digit
    // are ignored.
    std::string hex = "$" + t.substr(1, 6);  // RRGGBB
    return N_SwapRedBlue(p3::StrToInt(hex));
  }
  // Reads the form that N_ColorToRGBStr writes. The letter may stand before or after its number or
  // be left out, but the order is fixed as red, green, blue: "10r 20g 30b" gives 10 + 20*256 +
  // 30*65536 = 1971210.
  if (t.find(' ') != std::string::npos) {
    static const char kLetters[3] = {'R', 'G', 'B'};
    int32_t part[3];
    std::string rest = t, word;
    for (int i = 0; i < 3; ++i) {
      N_ScanToken(rest, word);
      word = p3::UpperCase(word);
      if (!word.empty() && word.front() == kLetters[i])
        word.erase(0, 1);
      else if (!word.empty() && word.back() == kLetters[i])
        word.pop_back();
      part[i] = p3::StrToInt(word);  // a missing word raises the conversion error
    }
    uint32_t c = static_cast<uint32_t>(part[0]) | static_cast<uint32_t>(p3::CheckedMul32(part[1], 256)) |
                 static_cast<uint32_t>(p3::CheckedMul32(part[2], 65536));
    return static_cast<int32_t>(c);
  }
  return p3::StrToInt(t);
}

std::string N_ColorToHTMLStr(int32_t Colour) {
  // The two special values must be tested before the swap, which clears the top byte and would
  // turn them into ordinary colours.
  if (Colour == N_NoColor) return "none";
  if (Colour == N_CurColor) return "Current";
  uint32_t c = static_cast<uint32_t>(N_SwapRedBlue(Colour));
  std::string s = "#";
  // Shifts 20 down to 0 in steps of 4 give exactly six digits with leading zeros kept, so $0000FF
  // becomes "#FF0000".
  for (int sh = 20; sh >= 0; sh -= 4) s += kHex[(c >> sh) & 0xF];
  return s;
}

std::string N_ColorToQHTMLStr(int32_t Colour) { return "\"" + N_ColorToHTMLStr(Colour) + "\""; }

std::string N_ColorToRGBStr(int32_t Colour) {
  uint32_t c = static_cast<uint32_t>(Colour);
  return DecimalText(c & 0xFF) + "r " + DecimalText((c >> 8) & 0xFF) + "g " + DecimalText(c >> 16) + "b";
}

// ------------------------------------------------------- hexadecimal, quoting

void N_BytesToHexChars(const void* Bytes, int32_t Count, char* Chars) {
  const uint8_t* b = static_cast<const uint8_t*>(Bytes);
  for (int32_t i = 0; i < Count; ++i) {
    *Chars++ = kHex[b[i] >> 4];
    *Chars++ = kHex[b[i] & 0xF];
  }
}

// Count is the number of bytes, so 2 * Count characters are read. Only upper-case digits are
// accepted, matching what N_BytesToHexChars writes. When a bad digit raises, the bytes before it
// have already been stored.
void N_HexCharsToBytes(const char* Chars, void* Bytes, int32_t Count) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Damaged input must not turn silently into other bytes.
    throw p3::ERangeError();
  };
  uint8_t* b = static_cast<uint8_t*>(Bytes);
  for (int32_t i = 0; i < Count; ++i) {
    int hi = digit(Chars[2 * i]);
    int lo = digit(Chars[2 * i + 1]);
    b[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
}

// The caller must provide up to 2 * Length + 2 bytes, the case where each character is a quote.
// Cursor is left just past the closing quote, so calls can be chained; no #0 is written.
void N_QuoteToBuf(const char* Text, int32_t Length, char Quote, char*& Cursor) {
  char* p = Cursor;
  *p++ = Quote;
  for (int32_t i = 0; i < Length; ++i) {
    if (Text[i] == Quote) *p++ = Quote;
    *p++ = Text[i];
  }
  *p++ = Quote;
  Cursor = p;
}

std::string N_QuotedStr(std::string_view Text, char Quote) {
  // Allocates for the worst case of N_QuoteToBuf and cuts the string to the written length
  // afterwards.
  std::string r(2 * Text.size() + 2, '\0');
  char* cur = r.data();
  N_QuoteToBuf(Text.data(), static_cast<int32_t>(Text.size()), Quote, cur);
  r.resize(static_cast<size_t>(cur - r.data()));
  return r;
}

std::string N_QuoteStr(std::string_view Text, char Quote) {
  std::string r;
  r.reserve(Text.size() + 2);
  r += Quote;
  size_t from = 0;
  // Copies whole stretches up to and including each quote, then adds the second quote. With '"' as
  // Quote, `a"b` becomes `"a""b"`.
  for (size_t q; (q = Text.find(Quote, from)) != std::string_view::npos; from = q + 1) {
    r.append(Text.substr(from, q + 1 - from));
    r += Quote;
  }
  r.append(Text.substr(from));
  r += Quote;
  return r;
}

// Skips characters <= ' ' (never the terminating #0); the character found
// is the quote. Doubled quotes inside give one quote. The cursor ends past
// the closing quote and the one separator after it, never past the #0; a
// value without its closing quote runs to the end of the text.
std::string N_ExtractQuotedStr(const char*& Cursor, int32_t InitialCapacity) {
  const char* p = Cursor;
  while (*p != 0 && IsBlankOrCtl(*p)) ++p;
  std::string r;
  if (*p == 0) {
    Cursor = p;
    return r;
  }
  // InitialCapacity is only a hint: a negative one counts as 0 and a huge one is held to 65536,
  // while the string still grows as needed.
  r.reserve(static_cast<size_t>(std::clamp<int32_t>(InitialCapacity, 0, 1 << 16)));
  char q = *p++;
  for (;;) {
    char c = *p;
    if (c == 0) break;
    if (c == q) {
      // Looking one character ahead stays within the text because *p is not the #0 here. With ' as
      // the quote, `'it''s',x` yields `it's` and leaves the cursor at x.
      if (p[1] == q) {
        r += q;
        p += 2;
        continue;
      }
      ++p;                 // the closing quote
      if (*p != 0) ++p;    // the separator after it
      break;
    }
    r += c;
    ++p;
  }
  Cursor = p;
  return r;
}

// ------------------------------------------------------------- other values

namespace {
// The Boolean readers judge a word by this one character, so "0", "No" and "false" are false and
// any other first character means true.
bool FalseLetter(char c) {
  // "Н" and "н" are CP1251 0xCD and 0xED.
  return c == '0' || c == 'F' || c == 'N' || c == 'f' || c == 'n' || c == '\xCD' || c == '\xED';
}
}  // namespace

bool N_StrToBool(std::string_view Text) {
  size_t i = 0;
  while (i < Text.size() && IsBlankOrCtl(Text[i])) ++i;
  if (i >= Text.size()) return false;
  return !FalseLetter(Text[i]);
}

// Reads like N_StrToBool but also moves the cursor past the whole word, stopping on the blank or
// #0 after it. At the end of the text the result is false, the same as for a false word.
bool N_ScanBool(const char*& Cursor) {
  const char* p = Cursor;
  while (*p != 0 && IsBlankOrCtl(*p)) ++p;
  if (*p == 0) {
    Cursor = p;
    return false;
  }
  bool r = !FalseLetter(*p);
  while (*p != 0 && !IsBlankOrCtl(*p)) ++p;
  Cursor = p;
  return r;
}

namespace {
char& LocaleSepSlot() {
  // Initialised once, on the first call of the getter or the setter; a later change of the
  // environment has no effect. The setter overwrites this same slot.
  static char sep = [] {
    char s = '.';
    // A separate locale object is asked, so the process-wide locale stays unchanged. If it cannot
    // be created, '.' remains.
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
      const char* r = nl_langinfo_l(RADIXCHAR, loc);
      // Only a one-byte separator can stand in an 8-bit text.
      if (r && r[0] && !r[1] && static_cast<unsigned char>(r[0]) < 0x80) s = r[0];
      freelocale(loc);
    }
    return s;
  }();
  return sep;
}
}  // namespace

char N_LocaleDecimalSep() { return LocaleSepSlot(); }
void N_SetLocaleDecimalSep(char Sep) { LocaleSepSlot() = Sep; }

std::string N_DotToLocaleSep(std::string_view Text) {
  std::string r(Text);
  char sep = N_LocaleDecimalSep();
  if (sep != '.') std::replace(r.begin(), r.end(), '.', sep);
  return r;
}

// Scales the value so that seven significant digits stand before the point, rounds, and scales
// back. For 123.456789 e is 2 and k is 4: 1234567.89 rounds to 1234568, giving 123.4568.
double N_Round7Digits(float Value) {
  double v = Value;
  // Zero has no finite logarithm, and infinities and NaN have no digits to round, so they are
  // returned as they are.
  if (v == 0 || !std::isfinite(v)) return v;
  int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  int k = 6 - e;
  // Dividing by an exact power of ten keeps large values exact where a
  // negative power (inexact in binary) would not.
  if (k >= 0) {
    double c = std::pow(10.0, k);
    return std::nearbyint(v * c) / c;
  }
  double c = std::pow(10.0, -k);
  return std::nearbyint(v / c) * c;
}

// The index is the unit number that N_StrToMSUnit returns, so the order here and the numbers there
// must change together.
const char* const N_MSUnitNames[N_MSUnitCount] = {"LSU", "mm", "Pixels", "Percents", "User", "Special1", "??"};

int32_t N_StrToMSUnit(std::string_view Text) {
  std::string t = p3::UpperCase(p3::TrimLeft(Text));
  if (t.empty()) return 0;
  switch (t[0]) {
    case 'L': return 0;
    case 'M': return 1;
    case 'U': return 4;
    case 'P':
      if (t.size() == 1 || t[1] == 'I') return 2;
      if (t[1] == 'E') return 3;
      return 6;
    default: return 6;
  }
}

std::u16string N_StringToWide(std::string_view Text) { return p3::Cp1251ToUtf16(Text); }
std::string N_WideToString(std::u16string_view Text) { return p3::Utf16ToCp1251(Text); }

// Splits off the digits that end the name before its extension: "pic07" gives "pic", "07" and the
// result 7. Without such digits the result is -1 and Prefix gets a "_", ready for a number to be
// appended.
int32_t N_SplitNameNumber(std::string_view Name, std::string& Prefix, std::string& NumberText,
                          std::string& Extension) {
  Extension = p3::ExtractFileExt(Name);
  std::string_view base = Name.substr(0, Name.size() - Extension.size());
  size_t d = base.size();
  while (d > 0 && base[d - 1] >= '0' && base[d - 1] <= '9') --d;
  if (d == base.size()) {
    NumberText.clear();
    Prefix = std::string(base) + "_";
    return -1;
  }
  Prefix = std::string(base.substr(0, d));
  NumberText = std::string(base.substr(d));
  return p3::StrToInt(NumberText);
}

std::string N_ChangeNameNumber(std::string_view Name, int32_t Delta) {
  std::string prefix, number, ext;
  // A name without a number counts as -1, so a Delta of 1 turns "pic" into "pic_00", and a Delta
  // of 0 leaves it unchanged through the test below.
  int32_t n = p3::CheckedAdd32(N_SplitNameNumber(Name, prefix, number, ext), Delta);
  if (n < 0) return std::string(Name);
  std::string digits = DecimalText(n);
  // Pads to two digits only; the old width is not kept, so "pic007" with a Delta of 1 becomes
  // "pic08".
  if (digits.size() < 2) digits.insert(0, "0");
  return prefix + digits + ext;
}

// ------------------------------------------------------ Russian number words

const std::string* N_RusUnits(bool Feminine) {
  static const std::string masc[21] = {
      "", p3::Ru("один"), p3::Ru("два"), p3::Ru("три"), p3::Ru("четыре"), p3::Ru("пять"), p3::Ru("шесть"),
      p3::Ru("семь"), p3::Ru("восемь"), p3::Ru("девять"), p3::Ru("десять"), p3::Ru("одиннадцать"),
      p3::Ru("двенадцать"), p3::Ru("тринадцать"), p3::Ru("четырнадцать"), p3::Ru("пятнадцать"),
      p3::Ru("шестнадцать"), p3::Ru("семнадцать"), p3::Ru("восемнадцать"), p3::Ru("девятнадцать"),
      p3::Ru("двадцать")};
  // Copied from masc, which must therefore be declared first; just the words for 1 and 2 differ by
  // gender.
  static const std::string* fem = [] {
    static std::string f[21];
    std::copy(std::begin(masc), std::end(masc), f);
    f[1] = p3::Ru("одна");
    f[2] = p3::Ru("две");
    return f;
  }();
  return Feminine ? fem : masc;
}

const std::string* N_RusTens() {
  static const std::string t[10] = {"", p3::Ru("десять"), p3::Ru("двадцать"), p3::Ru("тридцать"),
                                    p3::Ru("сорок"), p3::Ru("пятьдесят"), p3::Ru("шестьдесят"),
                                    p3::Ru("семьдесят"), p3::Ru("восемьдесят"), p3::Ru("девяносто")};
  return t;
}

const std::string* N_RusHundreds() {
  static const std::string h[10] = {"", p3::Ru("сто"), p3::Ru("двести"), p3::Ru("триста"),
                                    p3::Ru("четыреста"), p3::Ru("пятьсот"), p3::Ru("шестьсот"),
                                    p3::Ru("семьсот"), p3::Ru("восемьсот"), p3::Ru("девятьсот")};
  return h;
}

// Form is the result of N_GetRusNumCase; the columns follow its order: after one, after two to
// four, after the rest.
const std::string& N_RusGroupWord(int32_t Group, int32_t Form) {
  static const std::string w[3][3] = {
      {p3::Ru("тысяча"), p3::Ru("тысячи"), p3::Ru("тысяч")},
      {p3::Ru("миллион"), p3::Ru("миллиона"), p3::Ru("миллионов")},
      {p3::Ru("миллиард"), p3::Ru("миллиарда"), p3::Ru("миллиардов")}};
  p3::CheckIndex(Group, 3);
  p3::CheckIndex(Form, 3);
  return w[Group][Form];
}

int32_t N_GetRusNumCase(int32_t N) {
  int32_t m100 = N % 100;
  // The teens must be tested before the last digit: 11 takes form 2 although it ends in 1, while
  // 21 takes form 0 and 22 form 1.
  if (m100 >= 10 && m100 <= 20) return 2;
  int32_t m10 = N % 10;
  if (m10 == 1) return 0;
  if (m10 >= 2 && m10 <= 4) return 1;
  return 2;
}

std::string N_RusGroupToWords(int32_t N, const std::string* Units) {
  if (N < 0 || N > 999) throw p3::ERangeError();
  if (N == 0) return {};
  std::string r;
  if (N / 100 >= 1) r = N_RusHundreds()[N / 100] + " ";
  int32_t rem = N % 100;
  // Units has its own entries up to 20, so tens and units are joined only from 21 on. An exact
  // hundred adds the empty entry 0 and keeps the blank after its word.
  if (rem <= 20)
    r += Units[rem];
  else
    r += N_RusTens()[rem / 10] + " " + Units[N % 10];  // a multiple of ten keeps the blank
  return r;
}

std::string N_NumberToWords(int32_t N) {
  if (N < 0) throw p3::ERangeError();
  if (N == 0) return p3::Ru("ноль");
  std::string r;
  struct Group { int32_t size; int32_t word; bool feminine; };
  // The sizes must descend, since each step leaves only the remainder for the next. Thousands are
  // feminine in Russian, hence the flag: 2001000 takes the masculine "два" for the millions and
  // the feminine "одна" for the thousand.
  static const Group groups[3] = {{1000000000, 2, false}, {1000000, 1, false}, {1000, 0, true}};
  for (const Group& g : groups) {
    if (N < g.size) continue;
    // Stays within the 0 to 999 that N_RusGroupToWords accepts: an int32_t holds at most 2
    // milliards, and later groups work on a remainder below 1000 of their own units.
    int32_t q = N / g.size;
    if (!r.empty()) r += " ";
    r += N_RusGroupToWords(q, N_RusUnits(g.feminine)) + " " + N_RusGroupWord(g.word, N_GetRusNumCase(q));
    N %= g.size;
  }
  if (N > 0) {
    if (!r.empty()) r += " ";
    r += N_RusGroupToWords(N, N_RusUnits(false));
  }
  return r;
}

std::string N_MakeFragmText(std::string_view Start, int32_t Number, int32_t MinLength) {
  std::string r(Start);
  // Limits the requested length to ten million characters, so a huge MinLength cannot grow the
  // text without bound.
  int64_t minLen = std::min<int32_t>(MinLength, 10000000);
  std::string words = N_NumberToWords(Number);
  // A length of 1 is a special request for just Start and the number in words.
  if (minLen == 1) return r + words;
  const std::string head = p3::Ru(" Фрагмент номер ");
  const std::string body = p3::Ru(" Содержание фрагмента (") + DecimalText(Number) + ").";
  // Head and body are appended in turn until the text is longer than minLen, so it may end after
  // either one. If Start is already longer, it is returned alone.
  while (static_cast<int64_t>(r.size()) <= minLen) {
    r += head + words + ".";
    if (static_cast<int64_t>(r.size()) > minLen) break;
    r += body;
  }
  return r;
}

void N_AddHexDump(std::string_view AText, p3::TStringList& AStrings, int32_t AMaxBytes) {
  static const char kHex[] = "0123456789ABCDEF";
  // The limit is rounded up to whole lines of 16 bytes: 20 allows two lines, which show up to 32
  // bytes. A limit of 0 or less adds no lines.
  const int64_t maxLines = (int64_t(AMaxBytes) + 15) / 16;
  // An empty text still counts as one line, which then shows only the offset.
  const int64_t needLines = std::max<int64_t>(1, (int64_t(AText.size()) + 15) / 16);
  const int64_t lines = std::min(maxLines, needLines);
  for (int64_t l = 0; l < lines; ++l) {
    const size_t off = size_t(l) * 16;
    const size_t count = std::min<size_t>(16, AText.size() - off);
    std::string line = p3::IntToHex(int64_t(off), 8) + " ";
    std::string chars;
    for (size_t b = 0; b < count; ++b) {
      const uint8_t byte = uint8_t(AText[off + b]);
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
      line += ' ';
      if (b == 3 || b == 7 || b == 11) line += "| ";
      chars += byte == '\r' ? char(182) : byte == '\t' ? char(176) : char(byte);
    }
    // A full line has 9 characters of offset, 48 of hex and 6 of separators, 63 in all; padding to
    // 64 lines up the character column of a short last line.
    if (line.size() < 64) line.resize(64, ' ');
    // Inserting from the right keeps the smaller positions valid, as each insertion shifts only
    // what follows it.
    for (size_t at : {size_t(12), size_t(8), size_t(4)})
      if (chars.size() > at) chars.insert(at, 1, '|');
    AStrings.Add(line + " " + chars);
  }
}
