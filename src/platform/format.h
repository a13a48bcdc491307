// The platform's number formatting and parsing: Format with its conversions
// (%d %u %x %s %c %p %g %e %f %n), IntToStr/IntToHex, StrToInt/StrToFloat and
// FloatToStrF/FormatFloat. Every text a file, a page or a message gets from a
// number comes from here. The decimal separator is always '.', whatever the
// process locale: conversions go through std::to_chars/from_chars only.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/exceptions.h"
#include "platform/managed.h"

namespace p3 {

// One argument of Format, type-erased so that the formatter itself is not a
// template. Integers keep their width because %x and %u of a negative value
// print its two's complement in that width (8 or 16 digits).
struct FmtArg {
  // kRef: a 4-byte heap reference (HPtr), printed by %p as it stands.
  enum Kind : uint8_t { kInt32, kInt64, kUInt64, kFloat, kStr, kChar, kPtr, kRef };
  Kind kind;
  union {
    int64_t i;
    uint64_t u;
    double d;
    const void* p;
    char c;
  };
  std::string_view s;

  FmtArg(const std::string& v) : kind(kStr), i(0), s(v) {}
  FmtArg(std::string_view v) : kind(kStr), i(0), s(v) {}
  FmtArg(const char* v) : kind(kStr), i(0), s(v ? std::string_view(v) : std::string_view()) {}
  FmtArg(char* v) : FmtArg(static_cast<const char*>(v)) {}
  FmtArg(const HString& v) : kind(kStr), i(0), s(v.view()) {}
  FmtArg(char v) : kind(kChar), i(0) { c = v; }
  FmtArg(float v) : kind(kFloat), d(v) {}
  FmtArg(double v) : kind(kFloat), d(v) {}
  FmtArg(long double v) : kind(kFloat), d(static_cast<double>(v)) {}
  FmtArg(std::nullptr_t) : kind(kPtr), p(nullptr) {}
  template <class T>
  FmtArg(const HPtr<T>& v) : kind(kRef), u(v.Ref()) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char>, int> = 0>
  FmtArg(T v) : i(0) {
    if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) { kind = kInt32; i = v; }
    else if constexpr (sizeof(T) < 8 || std::is_signed_v<T>) { kind = kInt64; i = static_cast<int64_t>(v); }
    else { kind = kUInt64; u = v; }
  }
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FmtArg(T v) : FmtArg(static_cast<std::underlying_type_t<T>>(v)) {}
  template <class T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>, int> = 0>
  FmtArg(T* v) : kind(kPtr), p(v) {}
};

// The formatter behind Format; args may be null when count is 0.
std::string FormatV(std::string_view fmt, const FmtArg* args, size_t count);
// Appends to out instead of returning a new string.
void FormatAppendV(std::string& out, std::string_view fmt, const FmtArg* args, size_t count);

// Format specifier: "%" [index ":"] ["-"] [width] ["." precision] type, with
// "*" taking width or precision from the next argument; "%%" is a percent.
// Types (either case): d u x s c p g e f n. An argument that does not suit its
// conversion, or a broken specifier, raises EConvertError.
template <class... A>
std::string Format(std::string_view fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return FormatV(fmt, nullptr, 0);
  } else {
    const FmtArg a[] = {FmtArg(args)...};
    return FormatV(fmt, a, sizeof...(A));
  }
}

// Appending without a format to read, for writers of many numbers:
// AppendInt as Format("%.<minDigits>d", v), AppendFixed as
// Format("%<width>.<decimals>f", v).
void AppendInt(std::string& out, int64_t v, int minDigits = 1);
void AppendFixed(std::string& out, double v, int width, int decimals);

// ---- integers ----
std::string IntToStr(int64_t v);
// Upper-case hexadecimal of the bits of v with at least digits digits; a
// negative value is written as the two's complement of its own width
// (a 32-bit -1 gives "FFFFFFFF", a 64-bit -1 sixteen F; smaller types count
// as 32-bit, as in Format's %x).
std::string IntToHexBits(uint64_t bits, int digits);
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
std::string IntToHex(T v, int digits) {
  if constexpr (sizeof(T) <= 4) return IntToHexBits(static_cast<uint32_t>(v), digits);
  else return IntToHexBits(static_cast<uint64_t>(v), digits);
}

// Decimal, or hexadecimal after "$", "0x" or "x"; an optional sign; leading
// blanks allowed, nothing after the number. Hexadecimal texts may use the
// full unsigned width ("$FFFFFFFF" is -1); decimal texts must be in range.
int32_t StrToInt(std::string_view s);  // EConvertError "'s' is not a valid integer value"
int32_t StrToIntDef(std::string_view s, int32_t def);
bool TryStrToInt(std::string_view s, int32_t& v);
int64_t StrToInt64(std::string_view s);
int64_t StrToInt64Def(std::string_view s, int64_t def);
bool TryStrToInt64(std::string_view s, int64_t& v);

// ---- floating point ----
// Decimal with '.' and an optional exponent ("1.5E-3"), an optional sign,
// blanks before and after. No thousands separators, no hexadecimal, no
// "INF"/"NAN". A value beyond the double range is an error; one too small
// to represent becomes 0.
// StrToFloat raises EConvertError "'s' is not a valid floating point value".
namespace format_detail {
extern bool g_referencePaths;
double StrToFloatSlow(std::string_view s);
}  // namespace format_detail
// A plain number (a digit first, no blanks, in range) is read inline; every
// other text goes the general way.
inline double StrToFloat(std::string_view s) {
  if (!s.empty() && unsigned(s[0] - '0') <= 9 && !format_detail::g_referencePaths) {
    double r;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), r, std::chars_format::general);
    if (res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(r)) return r;
  }
  return format_detail::StrToFloatSlow(s);
}
double StrToFloatDef(std::string_view s, double def);
bool TryStrToFloat(std::string_view s, double& v);
// The reader of stored value texts (number rows, single values, record
// fields): TryStrToFloat, except that every text beyond the double range
// reads as the largest double of its sign, and the texts the float formats
// write for the values that are not finite ("NAN", "INF", "-INF", exactly
// so) read as those values, so that every double written reads back.
bool TryFloatTextToFloat(std::string_view s, double& v);
// Tests: true makes the float texts take their general (slower) paths
// only, so the fast paths can be compared with them.
void SetNumberTextReferencePaths(bool On);

enum FloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The platform's FloatToStrF. Precision is the number of significant digits
// (1..18); for ffGeneral and ffExponent digits is the minimum number of
// exponent digits (0..4), for ffFixed/ffNumber/ffCurrency the number of
// decimals (0..18). NaN and infinities give "NAN", "INF" and "-INF".
std::string FloatToStrF(double v, FloatFormat fmt, int precision, int digits);
// Format("%g", v): 15 significant digits, trailing zeros dropped.
std::string FloatToStr(double v);

// Pattern formatting: "0" a digit always shown, "#" a digit shown when
// significant, "." the decimal point, "," anywhere in the integer part turns
// on thousands separators, "E+00"/"E-00" scientific, quoted text literal,
// ";" separates the sections for positive, negative and zero values.
std::string FormatFloat(std::string_view pattern, double v);

// Separator between groups of thousands in %n, ffNumber and FormatFloat.
char ThousandSeparator();
void SetThousandSeparator(char c);

}  // namespace p3
