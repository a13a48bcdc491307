// TK_Tokenizer: the library's one tokenizer. Reading splits a text into
// tokens by merged separators, field delimiters and bracket pairs (quote pairs
// and nesting pairs, backslash escapes); writing appends tokens, bracketed
// and escaped as needed, to a growing text. Also the character-set scan and
// the line locator. Used by the text buffers, the SPL compiler, path and
// condition parsers, table import and the value conversions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

class TK_TokenizerError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// Positions are 1-based, as in the system's strings: character CPos of Text is
// Text[CPos - 1]. Fields are open for the users that inspect or move the
// position; ScanSet and Brackets change only through SetDelimiters and
// SetBrackets (the scan table follows them).
class TK_Tokenizer {
public:
  std::string ScanSet;             // delimiters, then the opening character of every pair
  int32_t FieldDelimsStart = 1;    // delimiters from this index on are field delimiters
  int32_t BracketsStart = 1;       // index in ScanSet of the first opening character
  std::string Brackets;            // open, close, open, close, ...
  int32_t NestingStart = 0;        // pairs whose closing index is above this nest
  bool DoubledQuotes = false;      // a doubled closing character stands for one
  bool BracketPending = false;     // an opening bracket was passed
  bool FieldDelimPending = false;  // the last token ended at a field delimiter
  int32_t CloseBracketInd = 1;     // index in Brackets of the pending pair's closing character
  int32_t TextLength = 0;          // reading: length of Text; writing: its capacity
  int32_t CPos = 1;
  std::string Text;

  // Create, CreateDelims and CreateFull: delimiters blank and comma and one
  // pair of double quotes unless given.
  explicit TK_Tokenizer(std::string_view AText = {}, std::string_view ADelimiters = " ,",
                        std::string_view ABrackets = "\"\"");
  // No text yet (for writing).
  static TK_Tokenizer CreateEmpty(std::string_view ADelimiters = " ,", std::string_view ABrackets = "\"\"") {
    return TK_Tokenizer({}, ADelimiters, ABrackets);
  }

  void SetSource(std::string_view AText);
  // The same, taking the text over without a copy.
  void TakeSource(std::string&& AText);
  void ShiftPos(int32_t ADelta);
  void SetPos(int32_t APos) { ShiftPos(APos - CPos); }
  // AFieldStart <= 0: no field delimiters.
  void SetDelimiters(std::string_view ADelimiters, int32_t AFieldStart = 0);
  void SetFieldDelimsStart(int32_t N) { FieldDelimsStart = N < 0 ? 0 : N; FieldDelimPending = false; }
  // ANestingStart <= 0: no pair nests. An unpaired last character is ignored.
  void SetBrackets(std::string_view ABrackets, int32_t ANestingStart = 0);
  void SetNestingStart(int32_t N) { NestingStart = N < 1 ? 1 : N; }
  std::string GetDelimiters() const { return ScanSet.substr(0, size_t(BracketsStart - 1)); }

  bool HasMoreTokens(bool AClearFieldDelim = false);
  // Empty at the end of the text and for an empty field; HasMoreTokens tells
  // the two apart.
  void NextToken(bool AClearFieldDelim, std::string& AToken);
  // NextToken without a copy: the token as a view into Text, or, for a
  // bracketed token (whose escapes are resolved), into a buffer of the
  // tokenizer. Either is valid until the next read or change.
  std::string_view NextTokenView(bool AClearFieldDelim = false);
  // Index in Brackets of the closing character of the quote pair (a pair
  // that does not nest) opened by c; 0 when c opens none.
  int32_t QuoteCloseIndex(char c) const;
  bool HoldsQuoteOpener(std::string_view AToken) const;
  std::string NextToken(bool AClearFieldDelim = false) {
    std::string t;
    NextToken(AClearFieldDelim, t);
    return t;
  }
  // Tokens from CPos up to the first empty one; the position is kept.
  int32_t CountTokens();
  // The delimiter that ended the last token, or with a pending bracket and
  // AOwnBracket false the separator before that bracket; #0 outside the text.
  char GetDelimiterChar(bool AOwnBracket = false) const;
  // Same text and sets, at position 1.
  TK_Tokenizer Clone() const;

  // Writing: Text holds at least CPos + N characters; TextLength is the capacity.
  void SetCapacity(int32_t N);
  // Writes AToken at CPos, bracketed unless ABare or it can stand bare, then
  // ADelimiter (#0: the first delimiter of the set). ABracketInd -1 picks the
  // pair; otherwise it is the index of the pair's closing character in Brackets.
  void AddToken(std::string_view AToken, bool ABare = false, int32_t ABracketInd = -1, char ADelimiter = 0);
  // The text written so far: the first CPos - 1 characters.
  std::string WrittenText() const { return Text.substr(0, size_t(CPos > 1 ? CPos - 1 : 0)); }

private:
  void RebuildScanSet(std::string_view ADelimiters);
  int32_t Limit() const;  // last readable position
  // Moves CPos to the delimiter that ends an unbracketed token (or past the
  // end), noting a bracket or field delimiter found there.
  void ScanPlainToken();
  void Put(char c) { Text[size_t(CPos - 1)] = c; ++CPos; }
  int32_t ScanIndex(char c) const { return scanIndex_[static_cast<unsigned char>(c)]; }

  // 1-based index of each character's first occurrence in ScanSet, 0 when absent.
  int32_t scanIndex_[256] = {};
  std::string viewBuf_;  // NextTokenView's bracketed token
};

// First i = AStart, AStart + AStep, ... up to the text's length whose
// character is (AFindMembers) or is not (!AFindMembers) in AChars; when none,
// the first such i past the end. AStart < 1 or AStep < 1 raise ERangeError.
int32_t K_StrScanBySet(std::string_view AText, std::string_view AChars, int32_t AStart, bool AFindMembers,
                       int32_t AStep = 1);

// Line number (counted from 1 at AFrom) of APosition; ALineStart and
// ALineLength give the stretch of that line, ending with its CR when it has one.
int32_t K_GetTextLineInfo(std::string_view AText, int32_t& ALineLength, int32_t& ALineStart, int32_t AFrom,
                          int32_t APosition);
