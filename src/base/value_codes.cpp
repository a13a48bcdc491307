// Sizes, array access and text conversions of values by value-type code.
#include "base/value_codes.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/tokenizer.h"
#include "base/array_types.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/format.h"

namespace {
// Converts and measures untyped values by switching on their one-byte code. For sizes, formats and
// output text an array code is first reduced to its element's code; the parser instead lists both
// codes in its cases. In both directions an array code therefore goes with the address of one
// element, while the array routines take the address of the slot that holds the array. Date text
// goes through a tokenizer into six number fields, which are shifted into place, checked and only
// then encoded.
struct CodeInfo {
  int32_t size;
  // Used when the caller gives no format. The entries of codes 12 and 13 are date patterns and go
  // to K_DateTimeToStr, not to p3::Format.
  const char* format;
};
// Simple codes 0..14; array codes 15..29 share their element's entry.
const CodeInfo kCodes[15] = {
    {4, "%d"}, {4, "%s"}, {8, "%g"}, {1, "%u"}, {2, "%d"}, {8, "%d"}, {4, "$%x"}, {1, "%d"},
    {1, "%d"}, {0, "%u"}, {0, "%u"}, {4, "%.6g"}, {8, "dd.mm.yyyy"}, {8, "dd.mm.yyyy hh:mm:ss"}, {0, "%p"},
};

// The element code of an array code; simple codes stay.
int ElemCode(TK_ValueTypeCode c) { return c >= 15 && c <= 29 ? c - 15 : c; }

// Copying the bytes lets p be unaligned, as a field inside a packed record may be.
template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Writes exactly sizeof(T) bytes, so the cast at the call decides how much of the target changes.
template <class T>
void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Element size of the array codes whose arrays exist; 0 for the others.
int32_t ArrayElemSize(TK_ValueTypeCode c) {
  // This list, not the size table, decides which arrays can be indexed: code 19 has element size 2
  // in kCodes but gets 0 here.
  switch (c) {
    case 15: case 16: case 21: return 4;
    case 17: case 20: return 8;
    case 18: return 1;
    default: return 0;
  }
}
}  // namespace

int32_t K_ValueTypeSize(TK_ValueTypeCode ACode) {
  // Code 30 has no table entry and ElemCode returns it unchanged, so it must be answered before
  // the lookup or the index would run past the 15 entries.
  if (ACode == 30) return 8;
  if (ACode > 30) return 0;
  return kCodes[ElemCode(ACode)].size;
}

std::string_view K_ValueTypeDefaultFormat(TK_ValueTypeCode ACode) {
  if (ACode >= 30) return {};
  return kCodes[ElemCode(ACode)].format;
}

void* K_ValueArrayElemPtr(void* APArray, TK_ValueTypeCode ACode, int32_t AIndex) {
  int32_t es = ArrayElemSize(ACode);
  if (!es) return nullptr;
  p3::HRef r = Load<p3::HRef>(APArray);
  p3::CheckIndex(AIndex, p3::hdyn::Length(r));
  // The 64-bit product matters for big arrays: index 300000000 times 8 no longer fits in 32 bits.
  return static_cast<uint8_t*>(p3::HeapPtr(r)) + int64_t(AIndex) * es;
}

int32_t K_ValueArrayHigh(const void* APArray, TK_ValueTypeCode ACode) {
  if (!ArrayElemSize(ACode)) return -1;
  // An empty array gives -1, the same as an unsupported code, so a loop from 0 to the result does
  // nothing in either case.
  return p3::hdyn::Length(Load<p3::HRef>(APArray)) - 1;
}

void K_ValueArraySetLength(void* APArray, TK_ValueTypeCode ACode, int32_t ALength) {
  // A simple code here stands for the array of its values, so 2 and 17 both resize a TN_DArray.
  // K_ValueArrayElemPtr accepts the array codes alone.
  switch (ACode) {
    case 0: case 6: case 15: case 21: static_cast<TN_IArray*>(APArray)->SetLength(ALength); break;
    case 1: case 16: static_cast<TN_SArray*>(APArray)->SetLength(ALength); break;
    case 2: case 17: static_cast<TN_DArray*>(APArray)->SetLength(ALength); break;
    case 3: case 18: static_cast<TN_BArray*>(APArray)->SetLength(ALength); break;
    case 5: case 20: static_cast<TN_I64Array*>(APArray)->SetLength(ALength); break;
    default: break;
  }
}

std::string K_ReplaceDecimalSeparator(std::string_view AText, bool AToComma) {
  const char from = AToComma ? '.' : ',', to = AToComma ? ',' : '.';
  std::string r(AText);
  // Writing the bound as i + 1 keeps an empty text from wrapping the unsigned size. With AToComma
  // false, "1,5, a" becomes "1.5, a": the second comma has no digit after it.
  for (size_t i = 0; i + 1 < r.size(); ++i)
    if (r[i] == from && r[i + 1] >= '0' && r[i + 1] <= '9') r[i] = to;
  return r;
}

std::string K_DateTimeToStr(std::string_view AFormat, TDateTime AValue) {
  return p3::FormatDateTime(AFormat.empty() ? std::string_view("dd.mm.yyyy hh:nn:ss") : AFormat, AValue);
}

std::string K_ValueToString(const void* APValue, TK_ValueTypeCode ACode, std::string_view AFormat) {
  if (ACode == 30) return "$" + p3::IntToHex(Load<int64_t>(APValue), 16);
  if (ACode > 30) return {};
  const std::string_view fmt = AFormat.empty() ? K_ValueTypeDefaultFormat(ACode) : AFormat;
  switch (ElemCode(ACode)) {
    case 0: case 6: case 10: return p3::Format(fmt, Load<int32_t>(APValue));
    case 1: return p3::Format(fmt, *static_cast<const p3::HString*>(APValue));
    // The replacement runs over the whole formatted text, so a comma followed by a digit in the
    // caller's format changes too.
    case 2: return K_ReplaceDecimalSeparator(p3::Format(fmt, Load<double>(APValue)), false);
    case 11: return K_ReplaceDecimalSeparator(p3::Format(fmt, double(Load<float>(APValue))), false);
    case 3: return p3::Format(fmt, int32_t(Load<uint8_t>(APValue)));
    case 4: return p3::Format(fmt, int32_t(Load<int16_t>(APValue)));
    case 8: return p3::Format(fmt, int32_t(Load<int8_t>(APValue)));
    case 9: return p3::Format(fmt, int32_t(Load<uint16_t>(APValue)));
    // A format passed with this code has no effect.
    case 5: return p3::IntToStr(Load<int64_t>(APValue));
    case 7: return Load<uint8_t>(APValue) ? "true" : "false";
    case 12: case 13: return K_DateTimeToStr(fmt, Load<double>(APValue));
    default: return {};  // 14: pointers have no text
  }
}

void K_ValueFromString(std::string_view AText, void* APValue, TK_ValueTypeCode ACode, std::string_view) {
  switch (ACode) {
    case 0: case 15: {
      int32_t v = 0;
      if (!p3::TryStrToInt(AText, v)) v = 0;
      Store(APValue, v);
      break;
    }
    case 1: case 16: *static_cast<p3::HString*>(APValue) = p3::HString(AText); break;
    case 2: case 17: {
      double d;
      // Unreadable text leaves the old number in place, unlike the integer codes above, which
      // store 0.
      if (p3::TryFloatTextToFloat(AText, d)) Store(APValue, d);
      break;
    }
    case 3: case 8: case 18: case 23: {
      int32_t v = 0;
      if (!p3::TryStrToInt(AText, v)) v = 0;
      // Keeps the low 8 bits without a range check: 300 is stored as 44, and -1 as 255, which
      // reads back as -1 under code 8.
      Store(APValue, uint8_t(uint32_t(v) & 0xFF));
      break;
    }
    case 4: case 9: case 19: case 24: {
      int32_t v = 0;
      if (!p3::TryStrToInt(AText, v)) v = 0;
      Store(APValue, uint16_t(uint32_t(v) & 0xFFFF));
      break;
    }
    case 5: case 20: case 30:
      // Zero is stored first because StrToInt64 raises on bad text; the target then holds 0 and
      // not its old value.
      Store(APValue, int64_t(0));
      Store(APValue, p3::StrToInt64(AText));
      break;
    case 6: case 10: case 21: case 25: {
      // Parsed in 64 bits so that values from 2147483648 to 4294967295 can be read and the range
      // tested before narrowing.
      int64_t v;
      if (!p3::TryStrToInt64(AText, v)) break;
      if (v < 0 || v > 0xFFFFFFFFll) throw p3::ERangeError();
      Store(APValue, uint32_t(v));
      break;
    }
    case 7: case 22:
      if (AText.empty()) throw p3::ERangeError();
      // Only the first character counts: "true" and "T" give 1, while "1" and "yes" give 0.
      Store(APValue, uint8_t(AText[0] == 't' || AText[0] == 'T'));
      break;
    case 11: case 26: {
      double d;
      if (!p3::TryFloatTextToFloat(AText, d)) break;
      // Infinity and NaN have float forms and pass; a finite number beyond the float range must be
      // stopped before the cast.
      if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max())) throw p3::ERangeError();
      Store(APValue, float(d));
      break;
    }
    case 12: case 13: case 27: case 28: Store(APValue, K_StrToDateTime(AText)); break;
    default: break;  // 14, 29 and invalid codes: nothing
  }
}

namespace {
// Fewer than three date fields read move to the end of the date part:
// one is the year, two are month and year; the places before become 1.
void CloseDatePart(int32_t f[6], int32_t read) {
  // The text "2010" arrives as {2010, 1, 1} and becomes day 1, month 1, year 2010.
  if (read == 1) {
    f[2] = f[0];
    f[0] = f[1] = 1;
  } else if (read == 2) {
    // The year moves first, since its old place is overwritten next: {3, 2010, 1} becomes {1, 3,
    // 2010}.
    f[2] = f[1];
    f[1] = f[0];
    f[0] = 1;
  }
}
}  // namespace

bool K_TryStrToDateTime(std::string_view AText, TDateTime& ADT) {
  int32_t f[6] = {1, 1, 1, 0, 0, 0};  // day, month, year, hour, minute, second
  TK_Tokenizer t(AText, ". :");
  int32_t i = 0;
  bool dateClosed = false;
  std::string tok;
  int n = 0;
  for (; n < 6 && t.HasMoreTokens(); ++n) {
    t.NextToken(false, tok);
    int32_t v = 0;
    if (!p3::TryStrToInt(tok, v)) return false;  // "junk" is no year 2000
    // A colon after a number marks it as the hour and ends the date, however few fields were read.
    // In "2010 14:30" the 14 closes a date of one field and goes to f[3], then 30 goes to f[4].
    if (!dateClosed && t.GetDelimiterChar() == ':') {
      CloseDatePart(f, i < 3 ? i : 3);
      dateClosed = true;
      i = 3;
    }
    // The jump to 3 can push i past the array: in "1:2:3:4" the fourth number has no place and is
    // dropped.
    if (i < 6) f[i] = v;
    ++i;
  }
  if (n == 0) return false;  // a blank text names no date
  if (!dateClosed) CloseDatePart(f, i < 3 ? i : 3);
  for (int32_t v : f)
    if (v < 0 || v > 65535) return false;
  // The shift follows the range check: 24 becomes 2024 and 99 becomes 2099, but 100 stays the year
  // 100.
  if (f[2] < 100) f[2] += 2000;
  TDateTime d, tm;
  if (!p3::TryEncodeDate(f[2], f[1], f[0], d)) return false;
  if (!p3::TryEncodeTime(f[3], f[4], f[5], 0, tm)) return false;
  // Day -1 with 06:00 gives -1.25, not -0.75. ADT is written here alone, after both encodings
  // succeeded.
  ADT = d < 0 ? d - tm : d + tm;  // before 30.12.1899 the time counts away from zero
  return true;
}

TDateTime K_StrToDateTime(std::string_view AText) {
  TDateTime dt = 0;
  return K_TryStrToDateTime(AText, dt) ? dt : 0;
}
