// Operator, conversion and scalar routines of the routine table. Arguments
// fixed by type are read by layout from the stack; every string the body
// reads is checked first, so a wrongly declared header gives the run-time
// error. Numbers go through explicit checks: overflow and range errors and
// the floating-point faults raise the platform's errors.
#include <cfenv>
#include <cmath>
#include <limits>

#include "base/value_codes.h"
#include "base/text_scan.h"
#include "platform/datetime.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/random.h"
#include "spl/routine_table.h"
#include "tree/typed_values.h"

namespace {

// Values are copied with memcpy because stack entries have odd sizes (a byte entry takes 9 bytes),
// so a number above one may lie at an unaligned address.
inline int32_t RdI(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline void WrI(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
inline double RdD(const uint8_t* p) { double v; std::memcpy(&v, p, 8); return v; }
inline void WrD(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
inline float RdF(const uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }
inline void WrF(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
inline void WrT(uint8_t* p, TK_SPLDataType t) { std::memcpy(p, &t, 8); }
inline TK_SPLDataType RdT(const uint8_t* p) { TK_SPLDataType t; std::memcpy(&t, p, 8); return t; }

constexpr TK_SPLDataType kInt(K_isInteger, 0);

[[noreturn]] void FDivZero() { throw p3::EZeroDivide("Floating point division by zero"); }
[[noreturn]] void FInvalid() { throw p3::EInvalidOperation("Invalid floating point operation"); }
[[noreturn]] void FOverflow() { throw p3::EIntOverflow("Floating point overflow"); }

// A result computed from finite operands must be finite.
inline double CheckD(double r, double a, double b) {
  // An infinity or NaN that came in as an operand passes through; one that the operation itself
  // made raises. 1e308 * 10 gives infinity from finite operands, so it ends in FOverflow.
  if (!std::isfinite(r) && std::isfinite(a) && std::isfinite(b)) {
    if (std::isnan(r)) FInvalid();
    FOverflow();
  }
  return r;
}
inline float CheckF(double r, float a, float b) {
  // The result arrives in double and the overflow shows after narrowing: 3e38 + 3e38 is a finite
  // double, but as a float it is infinite and raises.
  float f = float(r);
  if (!std::isfinite(f) && std::isfinite(a) && std::isfinite(b)) {
    if (std::isnan(f)) FInvalid();
    FOverflow();
  }
  return f;
}

// The call's operand type for a 4-byte number result.
inline TK_SPLDataType Result4(const TK_CSPLCont& C) {
  // The top byte of the flags is dropped before the type is used for the result.
  TK_SPLDataType t(C.OperandType.TypeCode, C.OperandType.TypeFlags & 0x00FFFFFF);
  if (t.LowFlags() == 0 && t.TypeCode >= K_isInteger && t.TypeCode <= K_isUInt4) return t;
  // a pointer (to an array or a string field, say) is a plain address
  if ((t.TypeFlags & K_ffPointerMask) && K_SPLValidTypeCode(t.TypeCode)) return t;
  // Other types must be plain and 4 bytes wide. With a counted type here the sum would later be
  // handled as a reference and released.
  if (K_GetSPLTypeSize(t) != 4 || !K_SPLTypeIsPlain(t)) K_RaiseBadRef();
  return t;
}

// A string argument read by layout: its type pair must be a string's.
inline p3::HRef ArgStr(const uint8_t* entry) {
  // The type pair is tested before the reference is looked at. No reference is added: the one
  // returned still belongs to the stack entry until the caller lowers the top.
  TK_SPLDataType t = RdT(entry + 4);
  if (t.TypeCode != K_isString || t.LowFlags() != 0) K_RaiseBadRef();
  return K_SPLCheckString(K_LoadRef(entry));
}
// The view points into the string itself, so it must not be used after the string's release.
inline std::string_view StrView(p3::HRef r) { return {p3::hstr::Chars(r), size_t(p3::hstr::Length(r))}; }

// Pops one value by type into 8 bytes of number (zero-extended); anything
// it held is released.
struct Num {
  // The zero fill lets a shorter value be read wider: a popped byte 200 reads as the integer 200.
  uint8_t b[8] = {};
  TK_SPLDataType type;
};
Num PopNum(TK_CSPLCont& C) {
  Num n;
  int32_t size;
  uint8_t* p = C.PopExprValue(n.type, size);
  // p points into the part of the stack just given up. Its bytes are copied out at once, before a
  // release or the next push can change them.
  std::memcpy(n.b, p, size_t(std::min(size, 8)));
  if (!K_SPLTypeIsPlain(n.type)) K_FreeSPLData(p, false, n.type);
  return n;
}
// Pops a string by type (the reference passes to the caller).
p3::HRef PopStr(TK_CSPLCont& C) {
  TK_SPLDataType t;
  int32_t size;
  // The value is peeked and checked while still on the stack, so a failed check leaves it to the
  // unwinding. Lowering the top by 12 (4 bytes of reference, 8 of type pair) then hands the
  // reference over.
  uint8_t* p = C.PeekExprValue(t, size);
  p3::HRef r = ArgStr(p);
  C.ExprTop -= 12;
  return r;
}

// ---------------------------------------------------------------- arithmetic

void IntAdd(TK_CSPLCont& C) {
  // Two 12-byte entries are taken off and the result overwrites the first, which adding 12 to the
  // top puts back. If the checked addition raises, both plain operands are already gone and
  // nothing needs release.
  uint8_t* p = C.PopExprBytes(24);
  WrI(p, p3::CheckedAdd32(RdI(p), RdI(p + 12)));
  // The sum takes the operand type of the call, so adding to a pointer can give a pointer and not
  // an integer.
  WrT(p + 4, Result4(C));
  C.ExprTop += 12;
}
// As in IntMul, the first operand's type pair is left in place and becomes the type of the result.
void IntSub(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(24);
  WrI(p, p3::CheckedSub32(RdI(p), RdI(p + 12)));
  C.ExprTop += 12;
}
void IntMul(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(24);
  WrI(p, p3::CheckedMul32(RdI(p), RdI(p + 12)));
  C.ExprTop += 12;
}

// Op 0 adds, 1 subtracts, 2 multiplies, and another value divides. Entries are 16 bytes; the first
// one's type pair stays, which lets the same code serve the "TDate+" and "TDate-" slots with the
// left operand's type kept.
template <int Op>
void DblOp(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(32);
  double a = RdD(p), b = RdD(p + 16), r;
  if constexpr (Op == 0) r = a + b;
  else if constexpr (Op == 1) r = a - b;
  else if constexpr (Op == 2) r = a * b;
  else {
    if (b == 0) {
      b = 0.0;  // -0 counts as +0
      // A zero divisor is sorted out before dividing: 0/0 and NaN/0 are invalid operations, 5/0 is
      // a division by zero.
      if (a == 0 || std::isnan(a)) FInvalid();
      FDivZero();
    }
    r = a / b;
  }
  WrD(p, CheckD(r, a, b));
  C.ExprTop += 16;
}

// The same Op numbers as DblOp, on 12-byte entries. The work is done in double, so 1e30 * 1e30 is
// still finite there and CheckF finds the overflow when it narrows.
template <int Op>
void FltOp(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(24);
  float a = RdF(p), b = RdF(p + 12);
  double r;
  if constexpr (Op == 0) r = double(a) + b;
  else if constexpr (Op == 1) r = double(a) - b;
  else if constexpr (Op == 2) r = double(a) * b;
  else {
    if (b == 0) {
      if (a == 0 || std::isnan(a)) FInvalid();
      FDivZero();
    }
    r = double(a) / b;
  }
  WrF(p, CheckF(r, a, b));
  C.ExprTop += 12;
}

// Byte entries are 9 bytes (1 of value, 8 of type pair), so the second operand is at p[9]. The sum
// is made in 32 bits: 200 + 55 = 255 passes, 200 + 100 = 300 raises the range error.
void ByteAdd(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(18);
  int32_t r = int32_t(p[0]) + int32_t(p[9]);
  if (r > 255) throw p3::ERangeError();
  p[0] = uint8_t(r);
  C.ExprTop += 9;
}

void StrAdd(TK_CSPLCont& C) {
  // Both strings are checked while they are still on the stack; once the top is lowered the
  // routine owns both references.
  uint8_t* p = C.PeekExprBytes(24);
  p3::HRef a = ArgStr(p), b = ArgStr(p + 12);
  C.ExprTop -= 24;
  p3::HRef r;
  // With one side empty the other's reference moves into the result, with no copy and no release.
  // Two empty strings give the null reference.
  if (!b) {
    r = a;
  } else if (!a) {
    r = b;
  } else {
    int32_t la = p3::hstr::Length(a), lb = p3::hstr::Length(b);
    // The lengths are added in 64 bits, since two long strings could wrap a 32-bit sum past this
    // test.
    if (int64_t(la) + lb > INT32_MAX - 64) throw p3::EOutOfMemory();
    r = p3::hstr::New(nullptr, size_t(la) + size_t(lb));
    // The new string has no other holder yet, so its characters can be filled in here before the
    // reference is pushed.
    char* d = const_cast<char*>(p3::hstr::Chars(r));
    std::memcpy(d, p3::hstr::Chars(a), size_t(la));
    std::memcpy(d + la, p3::hstr::Chars(b), size_t(lb));
    p3::hstr::Release(a);
    p3::hstr::Release(b);
  }
  C.PushStringRef(r);
}

// ---------------------------------------------------------------- comparisons

void StrEQ(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  p3::HRef a = ArgStr(p), b = ArgStr(p + 12);
  // Compared byte by byte, letter case included, and before the releases, as the views point into
  // both strings.
  bool eq = StrView(a) == StrView(b);
  C.ExprTop -= 24;
  p3::hstr::Release(a);
  p3::hstr::Release(b);
  // True is -1, with every bit set, and false is 0, so the bitwise routines work as logical ones
  // on these results: not -1 is 0.
  C.PushInt(eq ? -1 : 0);
}

// Rel 0 tests equal, a negative Rel less, a positive one greater. The left operand's type pair is
// replaced, because the result is an integer whatever was compared.
template <int Rel>
void IntCmp(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(24);
  int32_t a = RdI(p), b = RdI(p + 12);
  bool r = Rel == 0 ? a == b : Rel < 0 ? a < b : a > b;
  WrI(p, r ? -1 : 0);
  WrT(p + 4, kInt);
  C.ExprTop += 12;
}
// Two 16-byte entries become one of 12: the type pair is written at p + 4, over the upper half of
// the old double, and the top rises by 12. A NaN operand makes each of the three relations false.
template <int Rel>
void DblCmp(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(32);
  double a = RdD(p), b = RdD(p + 16);
  bool r = Rel == 0 ? a == b : Rel < 0 ? a < b : a > b;
  WrI(p, r ? -1 : 0);
  WrT(p + 4, kInt);
  C.ExprTop += 12;
}
template <int Rel>
void FltCmp(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(24);
  float a = RdF(p), b = RdF(p + 12);
  bool r = Rel == 0 ? a == b : Rel < 0 ? a < b : a > b;
  WrI(p, r ? -1 : 0);
  WrT(p + 4, kInt);
  C.ExprTop += 12;
}

// ---------------------------------------------------------------- bits and unary

template <int Op>
void IntBits(TK_CSPLCont& C) {
  uint8_t* p = C.PopExprBytes(24);
  int32_t a = RdI(p), b = RdI(p + 12);
  // The result keeps the left operand's type pair.
  WrI(p, Op == 0 ? (a & b) : Op == 1 ? (a | b) : (a ^ b));
  C.ExprTop += 12;
}
void IntNot(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  WrI(p, ~RdI(p));
}
void Bit(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  // The bit number is taken modulo 32, so 33 gives 2 and -1 gives bit 31, the value -2147483648.
  // The shift is unsigned so that reaching bit 31 is well defined.
  WrI(p, int32_t(uint32_t(1) << (uint32_t(RdI(p)) & 31)));
}
void IntNeg(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  int32_t a = RdI(p);
  // -2147483648 has no positive counterpart in 32 bits.
  if (a == std::numeric_limits<int32_t>::min()) throw p3::EIntOverflow();
  WrI(p, -a);
}
void DblNeg(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(16);
  WrD(p, -RdD(p));
}
void FltNeg(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  WrF(p, -RdF(p));
}

// ---------------------------------------------------------------- conversions

// Nearest integer, halves to the even neighbour.
double RoundEven(double x) {
  double r = std::round(x);
  // std::round takes halves away from zero, so exact halves are done again through x / 2: 2.5
  // gives 1.25, rounded 1, doubled 2; 3.5 gives 1.75, rounded 2, doubled 4.
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}

void IntToDbl(TK_CSPLCont& C) { Num n = PopNum(C); C.PushDouble(double(RdI(n.b))); }
void DblToInt(TK_CSPLCont& C) {
  Num n = PopNum(C);
  double r = RoundEven(RdD(n.b));
  // The range is tested after rounding: 2147483647.4 passes, 2147483647.5 becomes 2147483648 and
  // raises. The negated form also catches NaN, for which both comparisons are false.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw p3::ERangeError();
  C.PushInt(int32_t(r));
}
void IntToByte(TK_CSPLCont& C) {
  Num n = PopNum(C);
  // The first byte is kept without a range check, unlike ByteAdd: on a little-endian machine 300
  // becomes 44.
  C.PushPlain(n.b, 1, TK_SPLDataType(K_isByte, 0));
}
void ByteToInt(TK_CSPLCont& C) { Num n = PopNum(C); C.PushInt(n.b[0]); }
void IntToShort(TK_CSPLCont& C) {
  Num n = PopNum(C);
  // The same cut to two bytes: 40000 reads back through ShortToInt as -25536.
  C.PushPlain(n.b, 2, TK_SPLDataType(K_isShort, 0));
}
void ShortToInt(TK_CSPLCont& C) {
  Num n = PopNum(C);
  // Reading through int16_t restores the sign that PopNum's zero fill hides: the bytes FF FF give
  // -1, not 65535.
  int16_t s;
  std::memcpy(&s, n.b, 2);
  C.PushInt(s);
}
void FltToDbl(TK_CSPLCont& C) { Num n = PopNum(C); C.PushDouble(double(RdF(n.b))); }
void DblToFlt(TK_CSPLCont& C) {
  Num n = PopNum(C);
  double d = RdD(n.b);
  // The zeros stand in as finite operands, so an infinity or NaN that comes in raises here too,
  // though DblOp would let it pass.
  float f = CheckF(d, 0.0f, 0.0f);
  if (std::isfinite(d) && !std::isfinite(f)) FOverflow();
  C.PushPlain(&f, 4, TK_SPLDataType(K_isFloat, 0));
}
void IntToStr(TK_CSPLCont& C) {
  Num n = PopNum(C);
  std::string s = std::to_string(RdI(n.b));
  C.PushStringRef(p3::hstr::New(s.data(), s.size()));
}
void PushText(TK_CSPLCont& C, const std::string& s) { C.PushStringRef(p3::hstr::New(s.data(), s.size())); }
void DblToStr(TK_CSPLCont& C) { Num n = PopNum(C); PushText(C, p3::FloatToStr(RdD(n.b))); }
void FltToStr(TK_CSPLCont& C) { Num n = PopNum(C); PushText(C, p3::FloatToStr(double(RdF(n.b)))); }

// Retyping: only the top value's type pair changes.
void UDToInt(TK_CSPLCont& C) {
  TK_SPLDataType t;
  int32_t size;
  uint8_t* p = C.PeekExprValue(t, size);
  TK_SPLDataType e = K_GetExecType(t);
  // An object reference is either the bare reference type or a type flagged as a class instance.
  // Object references are not counted on the stack, so retyping one needs no release.
  bool objRef = (e.TypeCode == K_isUDRef && e.LowFlags() == 0) || (e.LowFlags() & K_ffClassInst);
  if (size != 4 || !(objRef || K_SPLTypeIsPlain(t))) K_RaiseBadRef();
  WrT(p + 4, kInt);
}
void IntToUD(TK_CSPLCont& C) {
  TK_SPLDataType t;
  int32_t size;
  uint8_t* p = C.PeekExprValue(t, size);
  if (size != 4 || !K_SPLTypeIsPlain(t)) K_RaiseBadRef();
  // The number is checked as an object reference before the entry is retyped; if the check raises,
  // the entry is still a plain integer.
  K_SPLCheckUDObj(K_LoadRef(p));
  WrT(p + 4, TK_SPLDataType(K_isUDRef, 0));
}

void StrToDate(TK_CSPLCont& C) {
  p3::HRef s = PopStr(C);
  double d = 0;
  // Text that can't be read as a date gives 0 and no error. Catching here also makes sure the
  // string taken by PopStr is released.
  try {
    d = K_StrToDateTime(StrView(s));
  } catch (const std::exception&) {
    d = 0;
  }
  p3::hstr::Release(s);
  C.PushDouble(d, TK_SPLDataType(K_isTDate, 0));
}
void DateToStr(TK_CSPLCont& C) { Num n = PopNum(C); PushText(C, K_DateTimeToStr({}, RdD(n.b))); }

void StrToTypeCode(TK_CSPLCont& C) {
  p3::HRef s = PopStr(C);
  TK_SPLDataType t(0, 0);
  try {
    t = K_GetExtSPLTypeCode(StrView(s));
    // An unknown name and a failed look-up both end as the zero type pair, so a script tests for
    // that and gets no error.
    if (t.TypeCode == K_UnknownTypeCode) t = TK_SPLDataType(0, 0);
  } catch (const std::exception&) {
    t = TK_SPLDataType(0, 0);
  }
  p3::hstr::Release(s);
  C.PushPlain(&t, 8, TK_SPLDataType(K_isTypeCode, 0));
}
void TypeCodeToStr(TK_CSPLCont& C) {
  Num n = PopNum(C);
  TK_SPLDataType t = RdT(n.b);
  // The pair may come from any script value, so its code is checked before a name is looked up for
  // it.
  if (!K_SPLValidTypeCode(t.TypeCode)) K_RaiseBadRef();
  PushText(C, K_GetSPLTypeName(t));
}

// ---------------------------------------------------------------- scalars

void Beep(TK_CSPLCont&) { p3::MessageLog("\a"); }
void RandomD(TK_CSPLCont& C) { C.PushDouble(p3::RandomFloat()); }

// Kind 0 is Ceil, 1 Floor, 2 Round, 3 Sqrt, and the rest Abs. The result overwrites the argument
// in place and stays a double with the argument's type pair.
template <int Kind>
void DblFunc(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(16);
  double x = RdD(p), r = 0;
  if constexpr (Kind == 0 || Kind == 1) {  // Ceil, Floor through a 32-bit integer
    double f = Kind == 0 ? std::ceil(x) : std::floor(x);
    // Converting an out-of-range double to an integer is undefined, so the test must come before
    // the cast. NaN fails it as well.
    if (!(f >= -2147483648.0 && f <= 2147483647.0)) throw p3::ERangeError();
    r = double(int32_t(f));
  } else if constexpr (Kind == 2) {  // Round through a 64-bit integer
    double f = RoundEven(x);
    // The upper bound is exclusive: 2^63 is exact as a double but one more than the largest 64-bit
    // integer.
    if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) throw p3::ERangeError();
    r = double(int64_t(f));
  } else if constexpr (Kind == 3) {
    if (x < 0) FInvalid();
    r = std::sqrt(x);
  } else {
    r = std::fabs(x);
  }
  WrD(p, r);
}

void SLength(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  p3::HRef s = ArgStr(p);
  int32_t n = p3::hstr::Length(s);
  p3::hstr::Release(s);
  // The string entry and the integer entry have the same size, so the released reference is
  // overwritten in place and the type pair must follow, or the length would pass for a string.
  WrI(p, n);
  WrT(p + 4, kInt);
}

void SubString(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(36);
  p3::HRef s = ArgStr(p);
  int32_t start = RdI(p + 12), count = RdI(p + 24);
  C.ExprTop -= 36;
  int32_t len = p3::hstr::Length(s);
  // A start below 1 becomes 1 and the count is not shortened: start -3 with count 5 gives the
  // first five characters.
  if (start < 1) start = 1;
  p3::HRef r = 0;
  if (start <= len && count > 0) {
    // The count is cut to what is left: for "abcdef", start 5 and count 10 give min(10, 6 - 5 + 1)
    // = 2, so "ef". A start past the end or a count below 1 leaves r null, the empty string.
    int64_t n = std::min<int64_t>(count, int64_t(len) - start + 1);
    r = p3::hstr::New(p3::hstr::Chars(s) + start - 1, size_t(n));
  }
  p3::hstr::Release(s);
  C.PushStringRef(r);
}

template <bool Upper>
void ChangeCase(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  p3::HRef s = ArgStr(p);
  C.ExprTop -= 12;
  // A copy of its own, since the source is released before the letters are changed and may have
  // other holders.
  std::string t(StrView(s));
  p3::hstr::Release(s);
  for (char& c : t) {
    // Just the ASCII letters change; bytes outside a-z or A-Z stay as they are.
    if (Upper && c >= 'a' && c <= 'z') c = char(c - 32);
    if (!Upper && c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  PushText(C, t);
}

void StrToIBool(TK_CSPLCont& C) {
  p3::HRef s = PopStr(C);
  bool v = N_StrToBool(StrView(s));
  p3::hstr::Release(s);
  C.PushInt(v ? 0 : -1);
}

// Reads a number the way the platform's Val does: 0 on success, else the
// 1-based position of the first character that could not be read.
int32_t ValInt64(std::string_view s, int64_t& v) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  bool hex = false;
  if (i < n && s[i] == '$') { hex = true; ++i; }
  // Nothing follows the sign or "$": the position is one past the end, so "" gives 1 and "-" gives
  // 2.
  if (i >= n) return int32_t(i) + 1;
  uint64_t acc = 0;
  size_t digits = 0;
  for (; i < n; ++i, ++digits) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return int32_t(i) + 1;
    uint64_t base = hex ? 16 : 10;
    // Tested before the multiplication, so acc * base + d can't wrap around 64 bits.
    if (acc > (UINT64_MAX - uint64_t(d)) / base) return int32_t(i) + 1;
    acc = acc * base + uint64_t(d);
    // Decimal numbers must fit the signed range, with one more allowed below zero. Hex digits may
    // fill all 64 bits, so "$FFFFFFFFFFFFFFFF" gives -1.
    if (!hex && acc > uint64_t(INT64_MAX) + (neg ? 1 : 0)) return int32_t(i) + 1;
  }
  // Negating while still unsigned lets the lowest 64-bit value through without overflow. v is
  // written on success alone.
  v = neg ? int64_t(0 - acc) : int64_t(acc);
  return 0;
}

// The text is first scanned for its form, to find the position of the first bad character; the
// conversion proper comes last.
int32_t ValDouble(std::string_view s, double& v) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  size_t from = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && std::isdigit(uint8_t(s[i]))) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && std::isdigit(uint8_t(s[i]))) ++i, ++digits;
  }
  // One digit before or after the point is enough: ".5" and "5." pass, "." gives 2.
  if (digits == 0) return int32_t(i) + 1;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t e = 0;
    while (i < n && std::isdigit(uint8_t(s[i]))) ++i, ++e;
    if (e == 0) return int32_t(i) + 1;
  }
  // Anything left over is an error, blanks included: "1.5 " gives 4.
  if (i < n) return int32_t(i) + 1;
  // The form was right but the conversion refused it, so no single character is to blame and the
  // position is one past the end.
  if (!p3::TryStrToFloat(s.substr(from), v)) return int32_t(n) + 1;
  return 0;
}

void StrToNumber(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  p3::HRef s = ArgStr(p);
  p3::HRef vr = K_LoadRef(p + 12);
  TK_SPLDataType vt = RdT(p + 16);
  C.ExprTop -= 12;  // the result goes in place of S
  // Stays -1 when nothing was tried: the second argument is not a single-level pointer to a number
  // type, or it is null.
  int32_t result = -1;
  try {
    if (vt.LowFlags() == K_ffPointer && vt.TypeCode >= K_isByte && vt.TypeCode <= K_isFloat) {
      TK_SPLDataType t(vt.TypeCode, 0);
      int32_t size = K_GetSPLTypeSize(t);
      uint8_t* dst = vr ? K_SPLCheckPtr(C, vr, size) : nullptr;
      if (dst && t.TypeCode <= K_isInt64) {
        int64_t v = 0;
        result = ValInt64(StrView(s), v);
        // The low bytes are stored without a range check: on a little-endian machine "300" read
        // into a byte variable stores 44 and still gives 0. On a failed read the variable is left
        // as it was.
        if (result == 0) std::memcpy(dst, &v, size_t(size));
      } else if (dst) {
        std::string text(StrView(s));
        // A comma before a digit counts as the decimal point: "3,14" reads as 3.14, and "1,234" as
        // 1.234. The replacement is one for one, so error positions still fit the script's text.
        for (size_t i = 0; i + 1 < text.size(); ++i)
          if (text[i] == ',' && std::isdigit(uint8_t(text[i + 1]))) text[i] = '.';
        double v = 0;
        result = ValDouble(text, v);
        if (result == 0) {
          if (t.TypeCode == K_isDouble) WrD(dst, v);
          else WrF(dst, float(v));
        }
      }
    }
  } catch (...) {
    // The entry of S is still on the stack here. Once its reference is released the entry must
    // become an integer, or the unwinding would release the string a second time.
    p3::hstr::Release(s);
    WrI(p, 0);
    WrT(p + 4, kInt);
    throw;
  }
  p3::hstr::Release(s);
  WrI(p, result);
  WrT(p + 4, kInt);
}

void FormatValue(TK_CSPLCont& C) {
  TK_SPLDataType t;
  int32_t size;
  uint8_t* v = C.PeekExprValue(t, size);
  // The value, its 8 bytes of type pair and the 12-byte format entry below must all lie above the
  // floor before v - 12 may be read.
  if (int64_t(size) + 8 + 12 > C.ExprTop - C.ExprFloor) TK_CSPLCont::RaiseUnderflow();
  uint8_t* pf = v - 12;
  p3::HRef fmt = ArgStr(pf);
  // The text is made while both arguments are on the stack, so an error in the conversion leaves
  // them to the unwinding.
  std::string text = K_SPLValueToString(v, t, 1, StrView(fmt));
  // The top goes down before the value is freed, so that an error during the release doesn't meet
  // the value on the stack again.
  C.ExprTop -= size + 8;
  if (!K_SPLTypeIsPlain(t)) K_FreeSPLData(v, false, t);
  C.ExprTop -= 12;
  p3::hstr::Release(fmt);
  PushText(C, text);
}

void ToStringV(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  p3::HRef r = K_LoadRef(p);
  TK_SPLDataType t = RdT(p + 4);
  if (!(t.TypeFlags & K_ffPointerMask)) throw p3::EIntOverflow();
  // One pointer level is taken off to get the type of the value pointed to.
  t.TypeFlags = (t.TypeFlags - K_ffPointer) & 0x00FFFFFF;
  if (!K_SPLValidTypeCode(t.TypeCode)) K_RaiseBadRef();
  int32_t size = K_GetSPLTypeSize(t);
  if (size < 0) K_RaiseBadRef();
  // The size must be known first, as the pointer is checked for that many bytes; then the value is
  // checked as its type. It is read in place and stays with its variable, so nothing is released.
  uint8_t* v = K_SPLCheckPtr(C, r, size);
  K_SPLCheckValue(v, t);
  std::string text = K_SPLValueToString(v, t, 1);
  C.ExprTop -= 12;
  PushText(C, text);
}

void TimeNow(TK_CSPLCont& C) { C.PushDouble(p3::Time(), TK_SPLDataType(K_isTDateTime, 0)); }
void DateNow(TK_CSPLCont& C) { C.PushDouble(p3::Date(), TK_SPLDataType(K_isTDate, 0)); }

void ShowMessageS(TK_CSPLCont& C) {
  p3::HRef s = PopStr(C);
  // The text is copied and the string released first, so no reference is held while the dialog is
  // open.
  std::string text(StrView(s));
  p3::hstr::Release(s);
  p3::MessageDlg(text, p3::mtWarning, p3::mbOK);
}

}  // namespace

// K_SetSPLRoutine keeps the first name and body a slot is given, so a second entry for the same
// number would be ignored silently. K_ASPLInit runs this before K_FillSPLLibraryNames, which names
// just the slots still empty.
void K_FillSPLOperatorSlots() {
  K_SetSPLRoutine(4, "Integer+", &IntAdd);
  K_SetSPLRoutine(15, "Double+", &DblOp<0>);
  K_SetSPLRoutine(16, "Float+", &FltOp<0>);
  K_SetSPLRoutine(17, "Byte+", &ByteAdd);
  K_SetSPLRoutine(18, "String+", &StrAdd);
  K_SetSPLRoutine(19, "Integer-", &IntSub);
  K_SetSPLRoutine(20, "Double-", &DblOp<1>);
  K_SetSPLRoutine(21, "Float-", &FltOp<1>);
  K_SetSPLRoutine(22, "Integer*", &IntMul);
  K_SetSPLRoutine(23, "Double*", &DblOp<2>);
  K_SetSPLRoutine(24, "Float*", &FltOp<2>);
  K_SetSPLRoutine(25, "Double/", &DblOp<3>);
  K_SetSPLRoutine(26, "Float/", &FltOp<3>);
  K_SetSPLRoutine(27, "IntegerToDouble", &IntToDbl);
  K_SetSPLRoutine(28, "DoubleToInteger", &DblToInt);
  K_SetSPLRoutine(29, "IntegerToByte", &IntToByte);
  K_SetSPLRoutine(30, "ByteToInteger", &ByteToInt);
  K_SetSPLRoutine(31, "FloatToDouble", &FltToDbl);
  K_SetSPLRoutine(32, "DoubleToFloat", &DblToFlt);
  K_SetSPLRoutine(33, "IntegerToString", &IntToStr);
  K_SetSPLRoutine(34, "DoubleToString", &DblToStr);
  K_SetSPLRoutine(35, "FloatToString", &FltToStr);
  K_SetSPLRoutine(36, "TN_UDBaseToInteger", &UDToInt);
  K_SetSPLRoutine(37, "IntegerToTN_UDBase", &IntToUD);
  K_SetSPLRoutine(39, "IntegerToShort", &IntToShort);
  K_SetSPLRoutine(40, "ShortToInteger", &ShortToInt);
  K_SetSPLRoutine(42, "Beep", &Beep);
  K_SetSPLRoutine(43, "Random", &RandomD);
  K_SetSPLRoutine(47, "SubString", &SubString);
  K_SetSPLRoutine(49, "format", &FormatValue);
  K_SetSPLRoutine(63, "ToString", &ToStringV);
  K_SetSPLRoutine(66, "ShowMessage", &ShowMessageS);
  K_SetSPLRoutine(69, "TDate+", &DblOp<0>);
  K_SetSPLRoutine(70, "TDate-", &DblOp<1>);
  K_SetSPLRoutine(71, "StringToTDate", &StrToDate);
  K_SetSPLRoutine(72, "TDateToString", &DateToStr);
  K_SetSPLRoutine(73, "time", &TimeNow);
  K_SetSPLRoutine(74, "date", &DateNow);
  K_SetSPLRoutine(75, "SLength", &SLength);
  K_SetSPLRoutine(79, "Bit", &Bit);
  K_SetSPLRoutine(80, "Integerand", &IntBits<0>);
  K_SetSPLRoutine(81, "Integeror", &IntBits<1>);
  K_SetSPLRoutine(82, "Integerxor", &IntBits<2>);
  K_SetSPLRoutine(83, "notInteger", &IntNot);
  K_SetSPLRoutine(87, "StringEQ", &StrEQ);
  K_SetSPLRoutine(88, "IntegerEQ", &IntCmp<0>);
  K_SetSPLRoutine(89, "DoubleEQ", &DblCmp<0>);
  K_SetSPLRoutine(90, "FloatEQ", &FltCmp<0>);
  K_SetSPLRoutine(91, "IntegerLT", &IntCmp<-1>);
  K_SetSPLRoutine(92, "DoubleLT", &DblCmp<-1>);
  K_SetSPLRoutine(93, "FloatLT", &FltCmp<-1>);
  K_SetSPLRoutine(94, "IntegerGT", &IntCmp<1>);
  K_SetSPLRoutine(95, "DoubleGT", &DblCmp<1>);
  K_SetSPLRoutine(96, "FloatGT", &FltCmp<1>);
  K_SetSPLRoutine(97, "-Integer", &IntNeg);
  K_SetSPLRoutine(98, "-Double", &DblNeg);
  K_SetSPLRoutine(99, "-Float", &FltNeg);
  K_SetSPLRoutine(111, "StrToNumber", &StrToNumber);
  K_SetSPLRoutine(119, "Ceil", &DblFunc<0>);
  K_SetSPLRoutine(120, "Floor", &DblFunc<1>);
  K_SetSPLRoutine(121, "Round", &DblFunc<2>);
  K_SetSPLRoutine(122, "Sqrt", &DblFunc<3>);
  K_SetSPLRoutine(123, "StrToIBool", &StrToIBool);
  K_SetSPLRoutine(124, "UpperCase", &ChangeCase<true>);
  K_SetSPLRoutine(125, "LowerCase", &ChangeCase<false>);
  K_SetSPLRoutine(127, "Abs", &DblFunc<4>);
  K_SetSPLRoutine(165, "StringToTypeCode", &StrToTypeCode);
  K_SetSPLRoutine(166, "TypeCodeToString", &TypeCodeToStr);
}
