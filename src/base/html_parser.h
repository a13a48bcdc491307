// HTML portion parser: a forgiving reader of simple HTML-like markup that
// returns the next tag (with its attributes and STYLE properties) or the next
// run of text (white space collapsed, four entities replaced) per call. The
// text formatting of the drawing components walks its sources with it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/strings.h"

// Portion types.
enum : uint8_t {
  N_hptOpenTag = 1,
  N_hptCloseTag = 2,
  N_hptSingleTag = 3,  // BR or a comment
  N_hptText = 4,
  N_hptEnd = 6,
  N_hptError = 7,
};
// Flags: bit 0 the previous text ended in white space (kept across calls);
// bit 1 write every portion to protocol channel 0.
enum : uint8_t { N_hpfLastWasBlank = 1, N_hpfProtocol = 2 };

// One step's result. Start with a default one and pass the same record to
// every call; the lists are created on first need and reused.
struct TN_HTMLPortion {
  uint8_t HPPortionType = 0;
  uint8_t HPFlags = 0;
  std::string HPText;  // tag name upper-cased, or the text
  std::unique_ptr<p3::TStringList> HPAttribsSL;  // NAME=value as written
  std::unique_ptr<p3::TStringList> HPStyleSL;    // NAME=value trimmed
  std::unique_ptr<p3::TStringList> HPErrorSL;    // four lines of an error
  int32_t HPErrCode = 0;
  int32_t HPErrPos = 0;  // 1-based, from the portion's first character
};

// Cursor points into a zero-terminated source and is advanced past the
// portion returned. Errors never raise: they are portions of type 7 (codes
// 101..107 in the tag, 201, 205, 206 in its STYLE value, where the position
// counts from the first character of the STYLE value); the cursor then stays
// where the error was found.
void N_GetNextHTMLPortion(const char*& Cursor, TN_HTMLPortion& Portion);
void N_ParseHTMLTag(const char*& Cursor, TN_HTMLPortion& Portion);
void N_ParseHTMLText(const char*& Cursor, TN_HTMLPortion& Portion);
