// Values handled by a one-byte value-type code: sizes, access to the dynamic
// arrays of array codes, and conversion to text and back. The tagged text
// buffers, table importers and record-array editors pass a value as an
// untyped address together with its code.
//
// Codes 0..14 are simple values, c + 15 (15..29) a dynamic array of code c,
// 30 a 64-bit integer shown in hexadecimal:
//   0 Integer (4)   1 string (4)    2 Double (8)   3 Byte (1)    4 Int16 (2)
//   5 Int64 (8)     6 hex Integer (4)  7 Boolean (1)  8 Int8 (1)  9 UInt16 (0)
//   10 UInt32 (0)   11 Single (4)   12 date (8)    13 date-time (8)  14 pointer (0)
// Size 0 marks the codes without array support. Strings and arrays are the
// 4-byte managed values of the system heap (HString, TN_*Array).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

using TK_ValueTypeCode = uint8_t;

// Size in bytes of a value (an array code: of its element); 0 above 30.
int32_t K_ValueTypeSize(TK_ValueTypeCode ACode);
// Default format of a code (an array code: of its element); empty for 30 and
// invalid codes.
std::string_view K_ValueTypeDefaultFormat(TK_ValueTypeCode ACode);

// APArray is the address of the 4-byte array slot. Array codes with support:
// 15 (TN_IArray), 16 (TN_SArray), 17 (TN_DArray), 18 (TN_BArray),
// 20 (TN_I64Array), 21 (TN_IArray). Other codes: null. An index outside the
// array raises ERangeError.
void* K_ValueArrayElemPtr(void* APArray, TK_ValueTypeCode ACode, int32_t AIndex);
// High index (-1 when empty) for the supported array codes, -1 for all others.
int32_t K_ValueArrayHigh(const void* APArray, TK_ValueTypeCode ACode);
// Sets the length for codes 0, 6, 15, 21 (TN_IArray), 1, 16 (TN_SArray),
// 2, 17 (TN_DArray), 3, 18 (TN_BArray), 5, 20 (TN_I64Array); nothing else.
void K_ValueArraySetLength(void* APArray, TK_ValueTypeCode ACode, int32_t ALength);

// Text of the value at APValue; an empty format selects the code's default.
// Floats always get "." as decimal separator. Invalid codes give "".
std::string K_ValueToString(const void* APValue, TK_ValueTypeCode ACode, std::string_view AFormat = {});
// Stores the value read from AText at APValue. Bad texts give 0 or leave the
// value unchanged by code; 64-bit codes raise EConvertError, unsigned 32-bit
// codes ERangeError for a number out of 0..4294967295, Boolean codes
// ERangeError for an empty text. AFormat is not used.
void K_ValueFromString(std::string_view AText, void* APValue, TK_ValueTypeCode ACode, std::string_view AFormat = {});

// Every "." (AToComma) or "," (!AToComma) followed by a digit becomes the other.
std::string K_ReplaceDecimalSeparator(std::string_view AText, bool AToComma);
// Empty format: "dd.mm.yyyy hh:nn:ss".
std::string K_DateTimeToStr(std::string_view AFormat, TDateTime AValue);
// A loosely written "dd.mm.yyyy hh:nn:ss" (missing date fields at the front
// default to 1, a two-digit year is 20xx, the time is optional); 0 when the
// text gives no valid date and time: a field out of range ("32.13.2020"), a
// field that is no number ("junk", "x.3.2010") or no field at all.
TDateTime K_StrToDateTime(std::string_view AText);
// The same reading; false (ADT unchanged) where K_StrToDateTime gives 0 for
// a bad text, so a caller can tell a bad text from 30.12.1899.
bool K_TryStrToDateTime(std::string_view AText, TDateTime& ADT);
