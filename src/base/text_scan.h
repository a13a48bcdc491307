// Small values as 8-bit text: scanners that take the next number or word from
// the front of a string, colour texts, hexadecimal byte texts, quoting,
// Boolean and size-unit texts, numbered names, Russian number words and the
// hexadecimal dump of a string.
// Used by settings, editor cells, component parameters and the tagged text
// format; every text is CP1251.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/not_set.h"  // N_NotAnInteger, N_NotAFloat, N_NotADouble
#include "base/array_types.h"
#include "platform/strings.h"

// Colour values: 0x00BBGGRR, red in the low byte.
constexpr int32_t N_NoColor = -1;
constexpr int32_t N_CurColor = -2;

// ---- scanners; what is taken is removed from the front of S ----
int32_t N_ScanInteger(std::string& S);
// A token that is not a number is removed too and gives the not-set marker.
float N_ScanFloat(std::string& S);
double N_ScanDouble(std::string& S);
void N_ScanToken(std::string& S, std::string& Token);
// Number of values stored from index 0; the array may be left longer.
int32_t N_ScanFArray(std::string& S, TN_FArray& Values);
int32_t N_ScanSArray(std::string& S, TN_SArray& Tokens);
// Every word of Text as N_ScanToken takes them, stored from index 0 (the
// array grows by N_NewCapacity and may be left longer); their number. Linear
// in the length of Text.
int32_t N_ScanAllTokens(std::string_view Text, TN_SArray& Tokens);

// ---- colours ----
int32_t N_SwapRedBlue(int32_t Colour);
int32_t N_StrToColor(std::string_view Text);
std::string N_ColorToHTMLStr(int32_t Colour);
std::string N_ColorToQHTMLStr(int32_t Colour);
std::string N_ColorToRGBStr(int32_t Colour);

// ---- hexadecimal bytes and quoting ----
// Two upper-case digits per byte, 2 * Count characters, no terminator.
void N_BytesToHexChars(const void* Bytes, int32_t Count, char* Chars);
// Reads 2 * Count characters; raises ERangeError on a character that is not
// a digit or an upper-case letter A..F.
void N_HexCharsToBytes(const char* Chars, void* Bytes, int32_t Count);
// Writes Quote, Text (each Quote doubled) and Quote at Cursor and advances
// it; the caller provides room for 2 * Length + 2 characters.
void N_QuoteToBuf(const char* Text, int32_t Length, char Quote, char*& Cursor);
std::string N_QuotedStr(std::string_view Text, char Quote);
std::string N_QuoteStr(std::string_view Text, char Quote);
// Cursor points into a #0-terminated text; see the .cpp for the rules.
std::string N_ExtractQuotedStr(const char*& Cursor, int32_t InitialCapacity);

// ---- other values ----
bool N_StrToBool(std::string_view Text);
bool N_ScanBool(const char*& Cursor);
std::string N_DotToLocaleSep(std::string_view Text);
// The decimal separator of the user's locale as read once at first use;
// tests may replace it.
char N_LocaleDecimalSep();
void N_SetLocaleDecimalSep(char Sep);
double N_Round7Digits(float Value);

constexpr int32_t N_MSUnitCount = 7;
extern const char* const N_MSUnitNames[N_MSUnitCount];  // "LSU", "mm", ...
int32_t N_StrToMSUnit(std::string_view Text);

std::u16string N_StringToWide(std::string_view Text);
std::string N_WideToString(std::u16string_view Text);

int32_t N_SplitNameNumber(std::string_view Name, std::string& Prefix, std::string& NumberText,
                          std::string& Extension);
std::string N_ChangeNameNumber(std::string_view Name, int32_t Delta);

// ---- Russian number words (CP1251) ----
// Tables: units 0..20 masculine or feminine, tens 0..9, hundreds 0..9, and
// the thousand, million and billion words in case forms 0..2.
const std::string* N_RusUnits(bool Feminine);
const std::string* N_RusTens();
const std::string* N_RusHundreds();
const std::string& N_RusGroupWord(int32_t Group, int32_t Form);  // Group 0 thousand, 1 million, 2 billion

int32_t N_GetRusNumCase(int32_t N);
std::string N_RusGroupToWords(int32_t N, const std::string* Units);
std::string N_NumberToWords(int32_t N);
std::string N_MakeFragmText(std::string_view Start, int32_t Number, int32_t MinLength);

// Adds a hexadecimal dump of AText, 16 bytes a line, at most AMaxBytes
// (rounded up to whole lines).
void N_AddHexDump(std::string_view AText, p3::TStringList& AStrings, int32_t AMaxBytes);
