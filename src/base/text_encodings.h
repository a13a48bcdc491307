// Texts encoded for other programs: string lists saved in one of four
// encodings (Windows-1251, UTF-8, UTF-16, KOI8-R), lines read from a file in
// UTF-8 or Windows-1251, escapes for texts placed in script strings,
// <script> elements and HTML, a bounds-safe substring, and OEM (code page
// 866) text read into Windows-1251. Used by the web-site builder, its
// JavaScript writers, the table import and the script library.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/strings.h"

// ---- encoded text files ----
enum : uint8_t {
  K_tfmANSI = 0,   // the 8-bit text as it is (Windows-1251)
  K_tfmUTF8 = 1,   // EF BB BF, UTF-8
  K_tfmUTF16 = 2,  // FF FE, UTF-16 little-endian
  K_tfmKOI8R = 3,  // recoded byte by byte, no mark
};
// Writes the lines joined by CR LF, without a final line break, in the
// encoding of Mode (through a temporary file renamed into place). False for
// a mode above 3 (nothing is written); write failures raise EInOutError.
bool K_SaveStringsToTextFile(std::string_view FileName, const p3::TStringList& Strings, uint8_t Mode);
// The same for a text already joined (no final line break); encoding 0 writes
// Text as it stands, without a copy.
bool K_SaveTextToTextFile(std::string_view FileName, std::string_view Text, uint8_t Mode);
// The encoded bytes K_SaveStringsToTextFile writes for Text.
std::string K_EncodeText(std::string_view Text, uint8_t Mode);
// The text of a file's bytes: a byte-order mark selects the decoding into
// Windows-1251 and is dropped (EF BB BF UTF-8, FF FE UTF-16 little-endian,
// FE FF UTF-16 big-endian); bytes without a mark are the text as they are
// (given back without a copy).
std::string K_DecodeMarkedText(std::string Bytes);
// Windows-1251 byte to KOI8-R: Cyrillic letters and the signs KOI8-R holds
// take their codes, the others a near look-alike or "?" (never a quote, a
// backslash, "<" or a control byte).
uint8_t K_CP1251ToKOI8R(uint8_t C);

// ---- lines read from a file ----
// What the lines of a file are, as K_CheckUtf8Lines finds them.
struct TK_LinesDecoding {
  bool Mark = false;  // a UTF-8 byte-order mark opens the first line
  bool Utf8 = false;  // well-formed UTF-8 holding a multi-byte sequence
  // In UTF-8 lines, the first character Windows-1251 cannot hold: its
  // 1-based line and character column and its code point; Line 0 when
  // there is none.
  int32_t BadLine = 0, BadColumn = 0;
  char32_t BadChar = 0;
};
// Lines as read from a file, bytes unchanged: UTF-8 when they are
// well-formed UTF-8 holding a multi-byte sequence (after a byte-order mark,
// if one opens the first line); anything else is Windows-1251.
TK_LinesDecoding K_CheckUtf8Lines(const p3::TStringList& Lines);
// Drops a byte-order mark and decodes UTF-8 lines into Windows-1251 (lines
// of ASCII alone are not touched); nothing is decoded when a character has
// no Windows-1251 form (the result names it).
TK_LinesDecoding K_DecodeUtf8Lines(p3::TStringList& Lines);

// ---- escapes ----
// A page text made safe for the encoding of Mode before it is encoded: in
// KOI8-R every character but ASCII and the letters А..я becomes an escape
// (the ones KOI8-R lacks would be written as look-alikes; Ё, ё and the few
// signs it holds lie outside the restricted packing alphabet), as \uXXXX in
// a script text (read back as the same character inside strings) or as a
// character reference &#N; in HTML text. Other modes hold every character:
// the text is returned as it is.
std::string K_EscapeForEncoding(std::string_view Text, uint8_t Mode, bool Html);
// In this order: backslashes doubled; CR LF and a lone CR become \r, a lone
// LF \n; TABs become blanks (always); apostrophes get a backslash.
std::string K_EscapeJSString(std::string_view Text, bool EscapeCR, bool EscapeQuote, bool EscapeBackslash);
// For a script string literal placed inside a <script> element (apply after
// K_EscapeJSString): every "<" becomes \x3C, so "</script>" or "<!--" in the
// text cannot end or upset the element.
std::string K_EscapeScriptElementText(std::string_view Text);
// For text inside HTML elements and attribute values: & < > " ' as entities,
// the no-break space (0xA0) as &#160;.
std::string K_EscapeHTMLText(std::string_view Text);
// Count characters from the 1-based position From; "" when Count <= 0 or
// From lies outside the text.
std::string K_SafeCopy(std::string_view Text, int32_t From, int32_t Count);

// OEM (DOS, code page 866) text to the system's ANSI code page (1251), one
// character for one.
void N_DosToWinStr(std::string_view AText, std::string& AResult);
