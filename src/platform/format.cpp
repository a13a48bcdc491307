// The platform's Format and number conversions, built on std::to_chars and
// std::from_chars so that no locale can change a text. Floats are first
// turned into at most 18 significant decimal digits (the platform's decimal
// record: 0.d1d2... x 10^exp), then rounded half away from zero to the
// digits a conversion asks for, and laid out by the conversion's rules.
#include "platform/format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace p3 {

namespace format_detail {
bool g_referencePaths = false;  // tests: the general paths only
}  // namespace format_detail

namespace {

char g_thousandSep = ',';
using format_detail::g_referencePaths;

// A number's text is built here and appended to the result in one step.
struct NumBuf {
  char b[128];
  size_t n = 0;
  NumBuf& operator+=(char c) { b[n++] = c; return *this; }
  NumBuf& operator+=(const char* s) { return append(s, std::strlen(s)); }
  NumBuf& append(const char* s, size_t k) { std::memcpy(b + n, s, k); n += k; return *this; }
  NumBuf& append(size_t k, char c) { std::memset(b + n, c, k); n += k; return *this; }
};

// ---- decimal record ----
constexpr int kMaxDigits = 18;
constexpr int kNoDecimals = 9999;  // "no limit on decimals" for ToDecimal

struct DecRec {
  bool neg = false;
  int exp = 0;    // value = 0.d[0]d[1]... x 10^exp
  int n = 0;      // digit count, trailing zeros removed; 0 for zero
  char d[kMaxDigits + 2] = {};
};

// The significant digits of a > 0 in scientific form, rounded to prec + 1
// digits (prec < 0: the shortest that read back as a), and its exponent.
int SciDigits(double a, int prec, char* digits, int& e10) {
  char buf[48];
  auto res = prec < 0 ? std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific)
                      : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, prec);
  int nd = 0;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[nd++] = *p;
  e10 = 0;
  std::from_chars(p + 1 + (p[1] == '+'), res.ptr, e10);
  return nd;
}

// Rounds |v| (finite) to at most precision significant digits and at most
// decimals digits after the point, half away from zero.
DecRec ToDecimal(double v, int precision, int decimals) {
  DecRec r;
  r.neg = std::signbit(v);
  double a = std::fabs(v);
  if (a == 0) { r.neg = false; return r; }
  char digits[kMaxDigits];
  int e10 = 0;
  // The shortest digits that read back as the value are enough when at most
  // 15 are kept. With at most 15 of them the double lies far closer to them
  // than half a unit of the 15th digit. With 16 or 17 of them, no number of
  // 16 or fewer digits but the shortest itself lies as close to the value
  // (else it would be the shortest), so no rounding point of 15 or fewer
  // digits lies between the value and them. Only a last digit that is
  // exactly the half is unsafe. Keeping more digits, a subnormal, or that
  // half takes 18 digits of the value itself.
  int nd = SciDigits(a, -1, digits, e10);
  r.exp = e10 + 1;
  if (precision > kMaxDigits) precision = kMaxDigits;
  if (precision < 1) precision = 1;
  auto keepOf = [&]() -> long {
    long keep = precision;
    if (decimals != kNoDecimals && long(r.exp) + decimals < keep) keep = long(r.exp) + decimals;
    return keep;
  };
  long keep = keepOf();
  if ((g_referencePaths && nd > 15) || keep > 15 || a < std::numeric_limits<double>::min() ||
      (keep >= 0 && keep + 1 == nd && digits[keep] == '5')) {
    nd = SciDigits(a, kMaxDigits - 1, digits, e10);
    r.exp = e10 + 1;
    keep = keepOf();
  }
  if (keep < 0) { r.neg = false; r.exp = 0; return r; }
  bool up = false;
  if (keep < nd && digits[keep] >= '5') {
    up = true;
    bool tie = digits[keep] == '5';
    for (long i = keep + 1; tie && i < nd; ++i) tie = digits[i] == '0';
    if (tie) {
      // The 18 digits end in exactly half a unit: the value itself may lie a
      // little below the half. Look at more digits; a true tie rounds away
      // from zero.
      char big[64];
      auto rb = std::to_chars(big, big + sizeof big, a, std::chars_format::scientific, 39);
      int bigExp = 0;
      const char* pe = static_cast<const char*>(std::memchr(big, 'e', size_t(rb.ptr - big)));
      if (pe) std::from_chars(pe + 1 + (pe[1] == '+'), rb.ptr, bigExp);
      if (pe && bigExp == e10) {
        long idx = keep == 0 ? 0 : keep + 1;  // skip the point after the first digit
        up = big[idx] >= '5';
      }
    }
  }
  int k = keep < nd ? int(keep) : nd;
  if (up) {
    int i = k - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits[0] = '1';
      k = 1;
      r.exp += 1;
    } else {
      digits[i] += 1;
    }
  }
  while (k > 0 && digits[k - 1] == '0') --k;
  if (k == 0) { r.neg = false; r.exp = 0; return r; }
  std::memcpy(r.d, digits, size_t(k));
  r.n = k;
  return r;
}

template <class Out>
bool NonFinite(double v, Out& out) {
  if (std::isnan(v)) { out += "NAN"; return true; }
  if (std::isinf(v)) { out += v < 0 ? "-INF" : "INF"; return true; }
  return false;
}

template <class Out>
void AppendUInt(Out& out, uint64_t v, int minDigits = 1) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  for (int i = int(res.ptr - buf); i < minDigits; ++i) out += '0';
  out.append(buf, size_t(res.ptr - buf));
}

template <class Out>
void AppendHex(Out& out, uint64_t v, int minDigits) {
  char buf[20];
  int n = 0;
  do {
    buf[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v);
  for (int i = n; i < minDigits; ++i) out += '0';
  while (n) out += buf[--n];
}

template <class Out>
void AppendExponent(Out& out, int e, bool plus, int minDigits) {
  out += 'E';
  if (e < 0) out += '-';
  else if (plus) out += '+';
  AppendUInt(out, uint64_t(e < 0 ? -int64_t(e) : e), minDigits);
}

template <class Out>
void GeneralOf(Out& out, const DecRec& r, int precision, int expDigits) {
  if (r.n == 0) { out += '0'; return; }
  if (r.neg) out += '-';
  if (r.exp > precision || r.exp < -4) {
    out += r.d[0];
    if (r.n > 1) { out += '.'; out.append(r.d + 1, size_t(r.n - 1)); }
    AppendExponent(out, r.exp - 1, false, expDigits);
  } else if (r.exp <= 0) {
    out += "0.";
    out.append(size_t(-r.exp), '0');
    out.append(r.d, size_t(r.n));
  } else {
    for (int i = 0; i < r.exp; ++i) out += i < r.n ? r.d[i] : '0';
    if (r.n > r.exp) { out += '.'; out.append(r.d + r.exp, size_t(r.n - r.exp)); }
  }
}

template <class Out>
void GeneralFmt(Out& out, double v, int precision, int expDigits) {
  if (NonFinite(v, out)) return;
  if (precision < 1) precision = 1;
  if (precision > kMaxDigits) precision = kMaxDigits;
  GeneralOf(out, ToDecimal(v, precision, kNoDecimals), precision, expDigits);
}

template <class Out>
void ExponentFmt(Out& out, double v, int precision, int expDigits) {
  if (NonFinite(v, out)) return;
  if (precision < 1) precision = 1;
  if (precision > kMaxDigits) precision = kMaxDigits;
  DecRec r = ToDecimal(v, precision, kNoDecimals);
  if (r.neg) out += '-';
  out += r.n ? r.d[0] : '0';
  if (precision > 1) {
    out += '.';
    for (int i = 1; i < precision; ++i) out += i < r.n ? r.d[i] : '0';
  }
  AppendExponent(out, r.n ? r.exp - 1 : 0, true, expDigits);
}

// Fixed notation straight from std::to_chars where it gives ToDecimal's
// digits: below 10^(14 - decimals) at most 15 digits are kept, which
// ToDecimal rounds from the value itself, as to_chars does. They differ on
// an exact tie (to_chars rounds it to even, we away from zero: such a value
// goes the general way) and on the sign of a zero result (we write none).
bool FastFixed(NumBuf& out, double v, int decimals) {
  static constexpr double kLimit[kMaxDigits + 1] = {1e14, 1e13, 1e12, 1e11, 1e10, 1e9,  1e8,  1e7,  1e6, 1e5,
                                                    1e4,  1e3,  1e2,  1e1,  1,    1e-1, 1e-2, 1e-3, 1e-4};
  if (g_referencePaths || !(std::fabs(v) < kLimit[decimals])) return false;
  if (v != 0) {
    // v = odd x 2^e2; a tie at the last decimal is an odd multiple of
    // 10^-decimals / 2, that is e2 = -(decimals + 1)
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);
    const uint64_t bits = uint64_t(m * 9007199254740992.0);  // m x 2^53, exact
    if (e - 53 + std::countr_zero(bits) == -(decimals + 1)) return false;
  }
  char buf[48];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  const char* b = buf;
  if (*b == '-') {
    const char* p = b + 1;
    while (p < res.ptr && (*p == '0' || *p == '.')) ++p;
    if (p == res.ptr) ++b;  // rounds to zero: no sign
  }
  out.append(b, size_t(res.ptr - b));
  return true;
}

// ffFixed (thousands == false) and ffNumber.
template <class Out>
void FixedFmt(Out& out, double v, int precision, int decimals, bool thousands) {
  if (NonFinite(v, out)) return;
  if (precision < 1) precision = 1;
  if (precision > kMaxDigits) precision = kMaxDigits;
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDigits) decimals = kMaxDigits;
  if constexpr (std::is_same_v<Out, NumBuf>) {
    if (!thousands && precision == kMaxDigits && FastFixed(out, v, decimals)) return;
  }
  DecRec r = ToDecimal(v, precision, decimals);
  if (r.exp > precision) {  // too many integer digits for the precision
    GeneralOf(out, r, precision, 0);
    return;
  }
  if (r.neg) out += '-';
  if (r.exp <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < r.exp; ++i) {
      if (thousands && i > 0 && (r.exp - i) % 3 == 0) out += g_thousandSep;
      out += i < r.n ? r.d[i] : '0';
    }
  }
  if (decimals > 0) {
    out += '.';
    for (int k = r.exp; k < r.exp + decimals; ++k) out += (k >= 0 && k < r.n) ? r.d[k] : '0';
  }
}

// ---- Format ----
[[noreturn]] void FormatError(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}
[[noreturn]] void NoArgument(std::string_view fmt) {
  throw EConvertError("No argument for format '" + std::string(fmt) + "'");
}

bool IsInt(const FmtArg& a) {
  return a.kind == FmtArg::kInt32 || a.kind == FmtArg::kInt64 || a.kind == FmtArg::kUInt64;
}

void Pad(std::string& out, size_t start, int width, bool left) {
  size_t len = out.size() - start;
  if (width <= 0 || len >= size_t(width)) return;
  size_t fill = size_t(width) - len;
  if (left) out.append(fill, ' ');
  else out.insert(start, fill, ' ');
}

}  // namespace

void FormatAppendV(std::string& out, std::string_view fmt, const FmtArg* args, size_t count) {
  size_t argIndex = 0;
  const char* p = fmt.data();
  const char* end = p + fmt.size();
  auto nextArg = [&]() -> const FmtArg& {
    if (argIndex >= count) NoArgument(fmt);
    return args[argIndex++];
  };
  // A number, or "*" taking an integer argument; false when neither is there.
  auto readNumber = [&](int64_t& n) -> bool {
    if (p < end && *p == '*') {
      ++p;
      const FmtArg& a = nextArg();
      if (a.kind != FmtArg::kInt32 && a.kind != FmtArg::kInt64) FormatError(fmt);
      n = a.i;
      return true;
    }
    if (p >= end || *p < '0' || *p > '9') return false;
    n = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      n = n * 10 + (*p++ - '0');
      if (n > 1000000) FormatError(fmt);
    }
    return true;
  };

  while (p < end) {
    const char* pct = static_cast<const char*>(std::memchr(p, '%', size_t(end - p)));
    if (!pct) { out.append(p, end); break; }
    out.append(p, pct);
    p = pct + 1;
    if (p >= end) FormatError(fmt);
    if (*p == '%') { out += '%'; ++p; continue; }

    bool left = false;
    int64_t width = 0;
    bool hasWidth = readNumber(width);
    if (hasWidth && p < end && *p == ':') {  // argument index
      ++p;
      if (width < 0) FormatError(fmt);
      argIndex = size_t(width);
      width = 0;
      hasWidth = false;
    }
    if (!hasWidth) {
      if (p < end && *p == '-') { left = true; ++p; }
      if (!readNumber(width)) width = 0;
    }
    if (width < 0) { left = true; width = -width; }  // "*" with a negative value
    if (width > 1000000) FormatError(fmt);
    int64_t prec = -1;
    if (p < end && *p == '.') {
      ++p;
      if (!readNumber(prec) || prec < 0) prec = 0;
      if (prec > 1000000) FormatError(fmt);
    }
    if (p >= end) FormatError(fmt);
    char type = *p++;
    if (type >= 'A' && type <= 'Z') type = char(type + 32);

    const FmtArg& a = nextArg();
    size_t start = out.size();
    switch (type) {
      case 'd': {
        if (!IsInt(a)) FormatError(fmt);
        int minDigits = prec < 0 ? 1 : int(prec > 64 ? 64 : prec);
        if (a.kind == FmtArg::kUInt64) {
          AppendUInt(out, a.u, minDigits);
        } else {
          if (a.i < 0) out += '-';
          AppendUInt(out, a.i < 0 ? 0 - uint64_t(a.i) : uint64_t(a.i), minDigits);
        }
        break;
      }
      case 'u':
      case 'x': {
        if (!IsInt(a)) FormatError(fmt);
        uint64_t v = a.kind == FmtArg::kInt32 ? uint64_t(uint32_t(int32_t(a.i))) : a.u;
        int minDigits = prec < 0 ? 1 : int(prec > 64 ? 64 : prec);
        if (type == 'u') AppendUInt(out, v, minDigits);
        else AppendHex(out, v, minDigits);
        break;
      }
      case 's':
        if (a.kind == FmtArg::kStr) {
          std::string_view s = a.s;
          if (prec >= 0 && size_t(prec) < s.size()) s = s.substr(0, size_t(prec));
          out += s;
        } else if (a.kind == FmtArg::kChar) {
          if (prec != 0) out += a.c;
        } else {
          FormatError(fmt);
        }
        break;
      case 'c':
        if (a.kind == FmtArg::kChar) out += a.c;
        else if (IsInt(a)) out += char(a.i);
        else FormatError(fmt);
        break;
      case 'p':
        if (a.kind == FmtArg::kRef) {
          AppendHex(out, a.u, 8);
        } else if (a.kind == FmtArg::kPtr) {
          // Pointers into the system heap print as the 4-byte reference the
          // system sees; others (rare) print in full.
          if (a.p && HeapBase() && HeapContains(a.p)) AppendHex(out, HeapRef(a.p), 8);
          else AppendHex(out, uint64_t(reinterpret_cast<uintptr_t>(a.p)), 8);
        } else {
          FormatError(fmt);
        }
        break;
      case 'g':
      case 'e':
      case 'f':
      case 'n': {
        if (a.kind != FmtArg::kFloat) FormatError(fmt);
        NumBuf nb;
        if (type == 'g') GeneralFmt(nb, a.d, prec < 0 ? 15 : int(prec), 0);
        else if (type == 'e') ExponentFmt(nb, a.d, prec < 0 ? 15 : int(prec), 3);
        else FixedFmt(nb, a.d, kMaxDigits, prec < 0 ? 2 : int(prec), type == 'n');
        out.append(nb.b, nb.n);
        break;
      }
      default:
        FormatError(fmt);
    }
    Pad(out, start, int(width), left);
  }
}

std::string FormatV(std::string_view fmt, const FmtArg* args, size_t count) {
  std::string out;
  if (fmt.size() > 15) out.reserve(fmt.size() + 16);
  FormatAppendV(out, fmt, args, count);
  return out;
}

void AppendInt(std::string& out, int64_t v, int minDigits) {
  if (v < 0) out += '-';
  AppendUInt(out, v < 0 ? 0 - uint64_t(v) : uint64_t(v), minDigits > 64 ? 64 : minDigits);
}

void AppendFixed(std::string& out, double v, int width, int decimals) {
  NumBuf nb;
  FixedFmt(nb, v, kMaxDigits, decimals, false);
  if (width > int(nb.n)) out.append(size_t(width) - nb.n, ' ');
  out.append(nb.b, nb.n);
}

// ---- integers ----
std::string IntToStr(int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string IntToHexBits(uint64_t bits, int digits) {
  std::string out;
  AppendHex(out, bits, digits > 64 ? 64 : digits);
  return out;
}

namespace {

// Parses an integer text; bits is 32 or 64. Decimal texts must fit the signed
// range; hexadecimal ones may use all bits (wrapping into the negatives).
bool ParseInt(std::string_view s, int bits, int64_t& out) {
  // the common text first: up to nine decimal digits, which fit any limit
  if (!s.empty() && s.size() <= 9) {
    uint32_t d = 0;
    size_t k = 0;
    for (; k < s.size() && unsigned(s[k] - '0') <= 9; ++k) d = d * 10 + unsigned(s[k] - '0');
    if (k == s.size()) {
      out = int64_t(d);
      return true;
    }
  }
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t limit = hex ? (bits == 32 ? 0xFFFFFFFFull : ~0ull)
                       : (bits == 32 ? 2147483647ull : 9223372036854775807ull) + (neg ? 1 : 0);
  const unsigned base = hex ? 16 : 10;
  // v * base + dg > limit, told without a division: past limit / base (the
  // same for both signs) the product alone passes the limit, below it
  // cannot wrap
  const uint64_t most = hex ? (bits == 32 ? 0xFFFFFFFFull / 16 : ~0ull / 16)
                            : (bits == 32 ? 2147483647ull / 10 : 9223372036854775807ull / 10);
  static_assert(2147483648ull / 10 == 2147483647ull / 10 && 9223372036854775808ull / 10 == 9223372036854775807ull / 10);
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    unsigned dg;
    if (c >= '0' && c <= '9') dg = unsigned(c - '0');
    else if (hex && c >= 'A' && c <= 'F') dg = unsigned(c - 'A' + 10);
    else if (hex && c >= 'a' && c <= 'f') dg = unsigned(c - 'a' + 10);
    else return false;
    if (v > most || v * base > limit - dg) return false;
    v = v * base + dg;
  }
  if (bits == 32) {
    int32_t w = int32_t(uint32_t(v));
    out = neg ? int64_t(int32_t(0u - uint32_t(w))) : int64_t(w);
  } else {
    out = int64_t(neg ? 0 - v : v);
  }
  return true;
}

[[noreturn]] void BadInt(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(std::string_view s, int32_t& v) {
  int64_t r;
  if (!ParseInt(s, 32, r)) return false;
  v = int32_t(r);
  return true;
}
int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!TryStrToInt(s, v)) BadInt(s);
  return v;
}
int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}
bool TryStrToInt64(std::string_view s, int64_t& v) { return ParseInt(s, 64, v); }
int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!ParseInt(s, 64, v)) BadInt(s);
  return v;
}
int64_t StrToInt64Def(std::string_view s, int64_t def) {
  int64_t v;
  return ParseInt(s, 64, v) ? v : def;
}

// ---- floating point ----
namespace {
// True when mantissa x 10^e (a value just past the largest double) lies
// within a rounding of 15 significant digits of it.
bool NearMaxDouble(std::string_view mantissa, long e) {
  std::string t(mantissa);
  t += 'e';
  t += std::to_string(e - 1);
  double tenth = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), tenth, std::chars_format::general);
  if (res.ec != std::errc()) return false;
  return tenth <= std::numeric_limits<double>::max() / 10 * (1 + 1e-14);
}
}  // namespace

void SetNumberTextReferencePaths(bool On) { g_referencePaths = On; }

namespace {
// TryStrToFloat; with clampBeyond a text beyond the double range reads as
// the largest double of its sign, else only the texts that 15 digits round
// past it do.
bool ParseFloatText(std::string_view s, double& v, bool clampBeyond) {
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  bool neg = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  size_t numStart = i;
  // Most texts are plain numbers in range: from_chars takes them whole. Its
  // grammar after our sign is ours (digits with one optional point, an
  // optional exponent with digits), except "inf"/"nan" (not finite) and a
  // second sign (not a digit or point first); anything it does not take
  // whole, or out of range, goes through the scan below.
  if (!g_referencePaths && i < n && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
    // Digits with one optional point and no exponent, at most 2^53 as an
    // integer and at most 22 of them after the point: both the integer and
    // the power of ten are exact doubles, so their one division is rounded
    // as the full reading rounds the text.
    static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Such a text is at most 20 characters long (19 digits and the point);
    // the integer digits, then those after the point, are read without a
    // check a digit (a longer run wraps m, but is refused by its count).
    const char* q = s.data() + i;
    const char* const end = s.data() + n;
    if (end - q <= 20) {
      uint64_t m = 0;
      const char* const intStart = q;
      for (; q < end && unsigned(*q - '0') <= 9; ++q) m = m * 10 + unsigned(*q - '0');
      long digits = q - intStart, frac = -1;
      if (q < end && *q == '.') {
        const char* const fracStart = ++q;
        for (; q < end && unsigned(*q - '0') <= 9; ++q) m = m * 10 + unsigned(*q - '0');
        frac = q - fracStart;
        digits += frac;
      }
      if (q == end && digits > 0 && digits <= 19 && m <= (uint64_t(1) << 53) && frac <= 22) {
        const double r = frac > 0 ? double(m) / kPow10[frac] : double(m);
        v = neg ? -r : r;
        return true;
      }
    }
    double r = 0;
    auto res = std::from_chars(s.data() + i, s.data() + n, r, std::chars_format::general);
    if (res.ec == std::errc() && res.ptr == s.data() + n && std::isfinite(r)) {
      v = neg ? -r : r;
      return true;
    }
  }
  // Decimal exponent of the first significant digit, to tell an overflow
  // from an underflow when from_chars reports the value out of range.
  long lead = 0;
  bool seenSig = false;
  size_t mant = 0;
  long intDigits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0' && !seenSig) { seenSig = true; lead = 0; }
    if (seenSig) ++intDigits;
    ++i;
    ++mant;
  }
  lead = intDigits;
  if (i < n && s[i] == '.') {
    ++i;
    long zeros = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      if (!seenSig) {
        if (s[i] == '0') ++zeros;
        else { seenSig = true; lead = -zeros; }
      }
      ++i;
      ++mant;
    }
  }
  if (mant == 0) return false;
  long e = 0;
  size_t expPos = i;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) eneg = s[i++] == '-';
    if (i >= n || s[i] < '0' || s[i] > '9') return false;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      if (e < 100000) e = e * 10 + (s[i] - '0');
      ++i;
    }
    if (eneg) e = -e;
  }
  if (i != n) return false;
  double r = 0;
  auto res = std::from_chars(s.data() + numStart, s.data() + n, r, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    if (seenSig && lead + e > 0) {
      // Beyond the double range; but the largest double written with 15
      // digits ("1.79769313486232E308") must read back, as the largest.
      if (!clampBeyond && (lead + e != 309 || !NearMaxDouble(s.substr(numStart, expPos - numStart), e)))
        return false;
      r = std::numeric_limits<double>::max();
    } else {
      r = 0;
    }
  } else if (res.ec != std::errc() || res.ptr != s.data() + n) {
    return false;
  }
  if (std::isinf(r)) return false;
  v = neg ? -r : r;
  return true;
}
}  // namespace

bool TryStrToFloat(std::string_view s, double& v) { return ParseFloatText(s, v, false); }

bool TryFloatTextToFloat(std::string_view s, double& v) {
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  const std::string_view t = s.substr(i, n - i);
  if (t.compare("NAN") == 0) v = std::numeric_limits<double>::quiet_NaN();
  else if (t.compare("INF") == 0) v = std::numeric_limits<double>::infinity();
  else if (t.compare("-INF") == 0) v = -std::numeric_limits<double>::infinity();
  else return ParseFloatText(s, v, true);
  return true;
}

double format_detail::StrToFloatSlow(std::string_view s) {
  double v;
  if (!TryStrToFloat(s, v))
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}
double StrToFloatDef(std::string_view s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

std::string FloatToStrF(double v, FloatFormat fmt, int precision, int digits) {
  std::string out;
  switch (fmt) {
    case ffGeneral:
      GeneralFmt(out, v, precision, digits < 0 ? 0 : digits > 4 ? 4 : digits);
      break;
    case ffExponent:
      ExponentFmt(out, v, precision, digits < 0 ? 0 : digits > 4 ? 4 : digits);
      break;
    case ffFixed:
      FixedFmt(out, v, precision, digits, false);
      break;
    case ffNumber:
    case ffCurrency:
      FixedFmt(out, v, precision, digits, true);
      break;
  }
  return out;
}

std::string FloatToStr(double v) {
  std::string out;
  GeneralFmt(out, v, 15, 0);
  return out;
}

char ThousandSeparator() { return g_thousandSep; }
void SetThousandSeparator(char c) { g_thousandSep = c; }

// ---- FormatFloat ----
namespace {

struct Section {
  std::string_view text;
  int intPlaces = 0;     // '0' and '#' before the point
  int intZeros = 0;      // places from the first '0' before the point on
  int minDec = 0;        // '0' after the point
  int maxDec = 0;        // '0' and '#' after the point
  bool thousands = false;
  bool sci = false;
  bool sciPlus = false;
  int expDigits = 0;
};

Section Analyse(std::string_view t) {
  Section s;
  s.text = t;
  bool afterPoint = false, firstZero = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      size_t j = t.find(c, i + 1);
      i = j == std::string_view::npos ? t.size() : j;
      continue;
    }
    if (s.sci) continue;
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++s.maxDec;
        if (c == '0') s.minDec = s.maxDec;
      } else {
        ++s.intPlaces;
        if (c == '0') firstZero = true;
        if (firstZero) ++s.intZeros;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      if (!afterPoint) s.thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
      s.sci = true;
      s.sciPlus = t[i + 1] == '+';
      for (size_t j = i + 2; j < t.size() && t[j] == '0'; ++j) ++s.expDigits;
      if (s.expDigits > 4) s.expDigits = 4;
    }
  }
  return s;
}

std::string Apply(const Section& s, double a, bool minus) {
  // Integer digits, decimal digits and exponent text.
  std::string intText, decText, expText;
  if (s.sci) {
    int ip = s.intPlaces < 1 ? 1 : s.intPlaces;
    DecRec r = ToDecimal(a, ip + s.maxDec, kNoDecimals);
    int e = r.n ? r.exp - ip : 0;
    for (int i = 0; i < ip; ++i) intText += i < r.n ? r.d[i] : '0';
    for (int i = ip; i < ip + s.maxDec; ++i) decText += i < r.n ? r.d[i] : '0';
    while (int(decText.size()) > s.minDec && decText.back() == '0') decText.pop_back();
    AppendExponent(expText, e, s.sciPlus, s.expDigits);
    expText.erase(0, 1);  // the pattern's own 'E' is kept in place
  } else {
    DecRec r = ToDecimal(a, kMaxDigits, s.maxDec);
    if (r.exp > kMaxDigits) return FloatToStrF(minus ? -a : a, ffGeneral, 15, 0);
    std::string digits;
    for (int i = 0; i < r.exp; ++i) digits += i < r.n ? r.d[i] : '0';
    while (int(digits.size()) < s.intZeros) digits.insert(digits.begin(), '0');
    if (s.thousands) {
      for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) intText += g_thousandSep;
        intText += digits[i];
      }
    } else {
      intText = digits;
    }
    for (int k = r.exp; k < r.exp + s.maxDec; ++k) decText += (k >= 0 && k < r.n) ? r.d[k] : '0';
    while (int(decText.size()) > s.minDec && decText.back() == '0') decText.pop_back();
    if (r.n == 0) minus = false;
  }

  std::string out;
  if (minus) out += '-';
  bool afterPoint = false, intDone = false, decDone = false, expDone = false;
  const std::string_view t = s.text;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      size_t j = t.find(c, i + 1);
      if (j == std::string_view::npos) j = t.size();
      out.append(t.substr(i + 1, j - i - 1));
      i = j;
      continue;
    }
    if (s.sci && expDone) { out += c; continue; }
    if (c == '0' || c == '#') {
      if (!afterPoint) {
        if (!intDone) { out += intText; intDone = true; }
      } else if (!decDone) {
        out += decText;
        decDone = true;
      }
    } else if (c == '.') {
      if (!afterPoint) {
        if (!intDone) { out += intText; intDone = true; }
        afterPoint = true;
        if (!decText.empty()) out += '.';
      }
    } else if (c == ',') {
      // thousands flag, not printed itself
    } else if (s.sci && (c == 'E' || c == 'e') && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
      if (!intDone) { out += intText; intDone = true; }
      out += c;
      out += expText;
      ++i;
      while (i + 1 < t.size() && t[i + 1] == '0') ++i;
      expDone = true;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double v) {
  std::string out;
  if (NonFinite(v, out)) return out;
  if (pattern.empty()) return FloatToStr(v);
  // Split into up to three sections at ';' outside quotes.
  std::string_view sec[3];
  int nsec = 0;
  size_t from = 0;
  char quote = 0;
  for (size_t i = 0; i <= pattern.size(); ++i) {
    if (i < pattern.size() && quote) {
      if (pattern[i] == quote) quote = 0;
      continue;
    }
    if (i < pattern.size() && (pattern[i] == '"' || pattern[i] == '\'')) { quote = pattern[i]; continue; }
    if (i == pattern.size() || pattern[i] == ';') {
      if (nsec < 3) sec[nsec++] = pattern.substr(from, i - from);
      from = i + 1;
    }
  }
  double a = std::fabs(v);
  if (v == 0 && nsec >= 3 && !sec[2].empty()) return Apply(Analyse(sec[2]), a, false);
  if (v < 0 && nsec >= 2 && !sec[1].empty()) return Apply(Analyse(sec[1]), a, false);
  return Apply(Analyse(sec[0]), a, v < 0);
}

}  // namespace p3
