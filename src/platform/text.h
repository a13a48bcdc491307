// Windows-1251 text: conversion to and from UTF-8 and UTF-16, the one place
// where Russian literals of the sources become CP1251, and case folding and
// comparison with or without the Cyrillic letters.
#pragma once
#include <string>
#include <string_view>

namespace p3 {

char16_t Cp1251ToUnicode(unsigned char c);
// '?' for a character that CP1251 cannot hold.
unsigned char UnicodeToCp1251(char32_t u);

std::string Cp1251ToUtf8(std::string_view s);
// Malformed UTF-8 bytes and characters outside CP1251 become '?'.
std::string Utf8ToCp1251(std::string_view s);
std::u16string Cp1251ToUtf16(std::string_view s);
std::string Utf16ToCp1251(std::u16string_view s);

// A Russian (or any) literal written in UTF-8 in the sources, as CP1251 bytes.
std::string Ru(std::string_view utf8);

// Case of the Latin letters only (the platform's UpperCase, CompareText).
char UpChar(char c);
char LoChar(char c);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
int CompareStr(std::string_view a, std::string_view b);   // ordinal: <0, 0, >0
int CompareText(std::string_view a, std::string_view b);  // ordinal, Latin case folded
bool SameText(std::string_view a, std::string_view b);

// Case of Latin and Cyrillic letters (the platform's Ansi... routines).
char AnsiUpChar(char c);
char AnsiLoChar(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Alphabetic order of the user's locale: Latin before Cyrillic, Ё beside Е.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Hash consistent with AnsiSameText.
size_t AnsiTextHash(std::string_view s);

std::string Trim(std::string_view s);       // drops characters <= ' ' at both ends
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

}  // namespace p3
