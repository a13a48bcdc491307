// The tokenizer's reading and writing, the character-set scan and the line
// locator.
#include "base/tokenizer.h"

#include <algorithm>
#include <cstring>

#include "base/capacity.h"

// Splits a text into tokens and writes tokens so that the same rules can read them back. A
// character's index in ScanSet decides its role: merged separators come first, then field
// delimiters from FieldDelimsStart, then opening brackets from BracketsStart. HasMoreTokens moves
// CPos to the next token and NextToken takes it, leaving CPos just past the character that ended
// it; the two pending flags carry what that character was into the next call. AddToken writes at
// the same CPos and enlarges Text through SetCapacity. The two closing functions scan plain text
// without a tokenizer.
TK_Tokenizer::TK_Tokenizer(std::string_view AText, std::string_view ADelimiters, std::string_view ABrackets) {
  SetSource(AText);
  SetDelimiters(ADelimiters, 0);
  SetBrackets(ABrackets, 0);
}

void TK_Tokenizer::SetSource(std::string_view AText) {
  // NextToken can leave CPos two past the last character; this limit keeps that within int32_t.
  if (AText.size() > size_t(INT32_MAX) - 2) throw TK_TokenizerError("Text is too long");
  Text.assign(AText);
  CPos = 1;
  TextLength = int32_t(Text.size());
  BracketPending = false;
  FieldDelimPending = false;
}

void TK_Tokenizer::TakeSource(std::string&& AText) {
  // Checked before the move, so on an exception the caller still has its text.
  if (AText.size() > size_t(INT32_MAX) - 2) throw TK_TokenizerError("Text is too long");
  Text = std::move(AText);
  CPos = 1;
  TextLength = int32_t(Text.size());
  BracketPending = false;
  FieldDelimPending = false;
}

void TK_Tokenizer::ShiftPos(int32_t ADelta) {
  int64_t p = int64_t(CPos) + ADelta;
  // There is no upper bound at the end of the text; a position beyond it simply reads as no more
  // tokens.
  CPos = p < 1 ? 1 : p > INT32_MAX ? INT32_MAX : int32_t(p);
  FieldDelimPending = false;
  // A shift of 0 keeps a pending bracket, since CPos still stands just inside it.
  if (ADelta != 0) BracketPending = false;
}

void TK_Tokenizer::RebuildScanSet(std::string_view ADelimiters) {
  ScanSet.assign(ADelimiters);
  // With delimiters blank and comma and brackets ""(), ScanSet is blank, comma, quote, parenthesis
  // and BracketsStart is 3. The parenthesis has index 4, so its closing index is 2 * (4 - 3 + 1) =
  // 4 in Brackets.
  BracketsStart = int32_t(ScanSet.size()) + 1;
  for (size_t i = 0; i + 1 < Brackets.size(); i += 2) ScanSet += Brackets[i];
  std::memset(scanIndex_, 0, sizeof scanIndex_);
  for (size_t i = ScanSet.size(); i-- > 0;)  // the first occurrence wins
    scanIndex_[static_cast<unsigned char>(ScanSet[i])] = int32_t(i) + 1;
}

void TK_Tokenizer::SetDelimiters(std::string_view ADelimiters, int32_t AFieldStart) {
  std::string delims(ADelimiters);  // ADelimiters may view ScanSet itself
  RebuildScanSet(delims);
  // Falling back to BracketsStart leaves no delimiter at or above the field start, so all of them
  // merge.
  SetFieldDelimsStart(AFieldStart > 0 ? AFieldStart : BracketsStart);
}

void TK_Tokenizer::SetBrackets(std::string_view ABrackets, int32_t ANestingStart) {
  std::string delims = GetDelimiters();
  Brackets.assign(ABrackets);
  // A pending bracket refers to a pair of the old Brackets, so it cannot outlive the change.
  BracketPending = false;
  FieldDelimPending = false;
  CloseBracketInd = 1;
  NestingStart = ANestingStart > 0 ? ANestingStart : int32_t(Brackets.size());
  RebuildScanSet(delims);
}

int32_t TK_Tokenizer::Limit() const {
  // TextLength is an open field, so the smaller value keeps reads inside Text.
  return TextLength < int32_t(Text.size()) ? TextLength : int32_t(Text.size());
}

bool TK_Tokenizer::HasMoreTokens(bool AClearFieldDelim) {
  if (AClearFieldDelim) FieldDelimPending = false;
  if (CPos < 1) CPos = 1;
  const int32_t end = Limit();
  // With a flag pending, CPos already stands at the token's first character. Skipping here would
  // lose empty fields: in a,,b with comma as field delimiter, the second token is empty and the
  // third is b.
  if (!FieldDelimPending && !BracketPending) {
    const char* t = Text.data();
    while (CPos <= end) {
      int32_t k = ScanIndex(t[CPos - 1]);
      if (k == 0) break;  // a token begins
      ++CPos;
      // Tested before field delimiters, because bracket indexes normally lie above
      // FieldDelimsStart too.
      if (k >= BracketsStart) {
        CloseBracketInd = 2 * (k - BracketsStart + 1);
        BracketPending = true;
        break;
      }
      if (k >= FieldDelimsStart) {
        // A field delimiter met here belongs to the token before it, as the comma after a closing
        // quote or after a blank does. Stopping at one lets a second comma yield an empty field.
        FieldDelimPending = true;
        break;
      }
    }
  }
  return CPos <= end;
}

bool TK_Tokenizer::HoldsQuoteOpener(std::string_view AToken) const {
  for (char c : AToken)
    if (QuoteCloseIndex(c)) return true;
  return false;
}

int32_t TK_Tokenizer::QuoteCloseIndex(char c) const {
  const int32_t n = int32_t(Brackets.size());
  // i is an opening index and i + 1 its closing one. With brackets ""() and NestingStart 2 the
  // quote gives 2, while the parenthesis gives 0 because 4 is above 2.
  for (int32_t i = 1; i + 1 <= n && i + 1 <= NestingStart; i += 2)
    if (Brackets[size_t(i - 1)] == c) return i + 1;
  return 0;
}

void TK_Tokenizer::NextToken(bool AClearFieldDelim, std::string& AToken) {
  AToken.clear();
  if (!HasMoreTokens(AClearFieldDelim)) return;
  const int32_t end = Limit();
  const char* t = Text.data();  // t[i - 1] is character i
  int32_t start = CPos;
  FieldDelimPending = false;
  bool bracketed = BracketPending;
  BracketPending = false;
  // CloseBracketInd can be set from outside; an index without a pair makes the token read as
  // unbracketed.
  if (bracketed && (CloseBracketInd < 2 || CloseBracketInd > int32_t(Brackets.size()))) bracketed = false;

  if (bracketed) {
    const char closeCh = Brackets[size_t(CloseBracketInd - 1)];
    const bool nests = CloseBracketInd > NestingStart;
    const char openCh = Brackets[size_t(CloseBracketInd - 2)];
    int32_t depth = 0;
    for (; CPos <= end; ++CPos) {
      char c = t[CPos - 1];
      // Inside a nesting token a quoted run (a quote pair before the nesting
      // pairs) is passed over whole, so that brackets inside quoted texts of
      // nested values do not change the depth.
      if (nests && c != closeCh) {
        int32_t q = QuoteCloseIndex(c);
        if (q > 0) {
          const char qc = Brackets[size_t(q - 1)];
          int32_t p = CPos + 1;
          for (; p <= end; ++p) {
            if (t[p - 1] != qc) continue;
            // A quote after a single backslash stays inside the run; after two backslashes it
            // closes the run.
            bool escaped = p - 1 > CPos && t[p - 2] == '\\' && !(p - 2 > CPos && t[p - 3] == '\\');
            if (!escaped) break;
          }
          // CPos is left on the closing quote and the loop steps past it. An unclosed run takes
          // the rest of the text.
          CPos = p <= end ? p : end;
          continue;
        }
      }
      if (nests && c == openCh && openCh != closeCh) {
        // For (a(b)c) depth goes 0, 1, 0 and falls below 0 at the last parenthesis, giving a(b)c.
        // Pairs that do not nest stay at 0, so their first unescaped closing character ends the
        // token.
        ++depth;
      } else if (c == closeCh && --depth < 0) {
        if (CPos > start && t[CPos - 2] == '\\') {
          // Escaped closing character, or a doubled backslash that ends the token.
          int32_t n = CPos - start;
          bool doubled = n >= 2 && t[CPos - 3] == '\\';
          // Copies the stretch since start. A doubled backslash loses one of its two and ends the
          // token; a single one is copied along and overwritten below.
          AToken.append(t + start - 1, size_t(doubled ? n - 1 : n));
          start = CPos + 1;
          depth = 0;
          if (doubled) break;
          // The backslash just copied becomes the closing character: a\" turns into a".
          AToken.back() = closeCh;
        } else if (DoubledQuotes && CPos < end && t[CPos] == closeCh) {
          // Copies one of the two closing characters and skips the other, so a""b yields a"b.
          AToken.append(t + start - 1, size_t(CPos - start + 1));
          ++CPos;
          start = CPos + 1;
          depth = 0;
        } else {
          break;
        }
      }
    }
  } else {
    ScanPlainToken();
  }
  // Without a closing character or delimiter the token runs to the end of the text.
  int32_t stop = CPos <= end ? CPos : end + 1;
  if (stop > start) AToken.append(t + start - 1, size_t(stop - start));
  // Steps past the ending character. If that was an opening bracket, BracketPending is set and the
  // next read starts inside it: ab"cd" gives ab, then cd.
  ++CPos;
}

void TK_Tokenizer::ScanPlainToken() {
  const int32_t end = Limit();
  const char* t = Text.data();
  for (; CPos <= end; ++CPos) {
    const int32_t k = ScanIndex(t[CPos - 1]);
    if (k == 0) continue;
    if (k >= BracketsStart) {
      BracketPending = true;
      CloseBracketInd = 2 * (k - BracketsStart + 1);
    } else if (k >= FieldDelimsStart) {
      FieldDelimPending = true;
    }
    // A merged separator ends the token without a flag, so HasMoreTokens skips the rest of its
    // run.
    break;
  }
}

std::string_view TK_Tokenizer::NextTokenView(bool AClearFieldDelim) {
  if (!HasMoreTokens(AClearFieldDelim)) return {};
  if (BracketPending) {
    // Resolving escapes changes the characters, so a bracketed token cannot be a view into Text.
    NextToken(false, viewBuf_);
    return viewBuf_;
  }
  // the unbracketed branch of NextToken, without the copy
  const int32_t end = Limit();
  const char* t = Text.data();
  const int32_t start = CPos;
  FieldDelimPending = false;
  ScanPlainToken();
  const int32_t stop = CPos <= end ? CPos : end + 1;
  ++CPos;
  return std::string_view(t + start - 1, size_t(stop - start));
}

// Reads ahead with NextToken, then restores the four fields that reading changes. An empty field
// ends the count, so a,,b with comma as field delimiter counts 1 from the start.
int32_t TK_Tokenizer::CountTokens() {
  const int32_t pos = CPos, closeInd = CloseBracketInd;
  const bool bracket = BracketPending, field = FieldDelimPending;
  int32_t n = 0;
  std::string tok;
  for (;;) {
    NextToken(false, tok);
    if (tok.empty()) break;
    ++n;
  }
  CPos = pos;
  CloseBracketInd = closeInd;
  BracketPending = bracket;
  FieldDelimPending = field;
  return n;
}

char TK_Tokenizer::GetDelimiterChar(bool AOwnBracket) const {
  // CPos stands one past the ending character. With a bracket pending that character is the
  // bracket, so the separator lies one further back.
  int64_t p = int64_t(CPos) - 1;
  if (BracketPending && !AOwnBracket) --p;
  return p >= 1 && p <= Limit() ? Text[size_t(p - 1)] : '\0';
}

TK_Tokenizer TK_Tokenizer::Clone() const {
  TK_Tokenizer r(std::string_view(Text).substr(0, size_t(Limit())), GetDelimiters(), Brackets);
  // The constructor switches field delimiters and nesting off, so both starts are copied after it.
  r.FieldDelimsStart = FieldDelimsStart;
  r.NestingStart = NestingStart;
  r.BracketsStart = BracketsStart;
  return r;
}

void TK_Tokenizer::SetCapacity(int32_t N) {
  if (CPos < 1) CPos = 1;
  int32_t cap = int32_t(Text.size());
  if (K_NewCapacity(p3::CheckedAdd32(CPos, N), cap)) Text.resize(size_t(cap), '\0');
  // This counts the unwritten tail too; the text written so far ends at CPos - 1.
  TextLength = int32_t(Text.size());
}

namespace {
bool Contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// A backslash right before an escaped closing character would read back as
// the end of the token, so such a pair cannot carry the token.
bool EscapeSafe(std::string_view tok, char closeCh) {
  for (size_t i = 1; i < tok.size(); ++i)
    if (tok[i] == closeCh && tok[i - 1] == '\\') return false;
  return true;
}
}  // namespace

void TK_Tokenizer::AddToken(std::string_view AToken, bool ABare, int32_t ABracketInd, char ADelimiter) {
  // Keeps 2 * n + 4, the room asked for a bracketed token, within int32_t.
  if (AToken.size() > size_t(INT32_MAX / 2 - 8)) throw TK_TokenizerError("Token is too long");
  const int32_t n = int32_t(AToken.size());
  bool bracket = false;
  if (!ABare) {
    // An empty token needs brackets, or it would vanish among merged separators.
    bracket = AToken.empty();
    for (size_t i = 0; !bracket && i < AToken.size(); ++i) bracket = ScanIndex(AToken[i]) != 0;
    // The first character as an opening bracket is covered by ScanSet, which
    // holds every opening character.
  }
  if (!bracket) {
    SetCapacity(n + 1);
    if (n) std::memcpy(&Text[size_t(CPos - 1)], AToken.data(), size_t(n));
    CPos += n;
  } else {
    const int32_t pairs = int32_t(Brackets.size() / 2);
    if (pairs == 0) throw TK_TokenizerError("Brackets are absent");
    int32_t ci = 0;  // index of the closing character in Brackets
    bool escape = false;
    if (ABracketInd > 0) {
      // A pair chosen by the caller is used without escaping, so the token must not contain its
      // closing character. An unusable index leaves ci at 0 and falls through to the escaping
      // search.
      if (ABracketInd <= 2 * pairs && ABracketInd % 2 == 0) ci = ABracketInd;
    } else {
      // Prefers the first pair that needs no escapes: with brackets ""() and no nesting, a token
      // holding a quote is written in parentheses.
      for (int32_t i = 2; i <= 2 * pairs && !ci; i += 2) {
        bool nests = i > NestingStart;
        // A nesting pair's opening character inside would open a level, and
        // a quote inside would start a quoted run that the reader passes over.
        if (!Contains(AToken, Brackets[size_t(i - 1)]) &&
            !(nests && (Contains(AToken, Brackets[size_t(i - 2)]) || HoldsQuoteOpener(AToken))))
          ci = i;
      }
    }
    if (!ci) {
      escape = true;
      for (int32_t i = 2; i <= 2 * pairs && !ci; i += 2)
        if (EscapeSafe(AToken, Brackets[size_t(i - 1)]) && !(i > NestingStart && HoldsQuoteOpener(AToken))) ci = i;
      if (!ci) throw TK_TokenizerError("Token cannot be bracketed: \\ before every closing bracket");
    }
    const char closeCh = Brackets[size_t(ci - 1)], openCh = Brackets[size_t(ci - 2)];
    // Worst case is every character escaped, two brackets and one extra backslash: 2 * n + 3.
    SetCapacity(2 * n + 4);
    const int32_t openPos = CPos++;
    char last = 0;
    for (char c : AToken) {
      if (escape && c == closeCh) Put('\\');
      Put(c);
      last = c;
    }
    // A final backslash would escape the closing character, so it is doubled; NextToken drops the
    // extra one.
    if (last == '\\') Put('\\');
    Put(closeCh);
    Text[size_t(openPos - 1)] = openCh;
  }
  // Nothing is written after the token when no delimiter is given and the set has none.
  char d = ADelimiter ? ADelimiter : (BracketsStart > 1 ? ScanSet[0] : '\0');
  if (d) {
    SetCapacity(1);
    Put(d);
  }
}

int32_t K_StrScanBySet(std::string_view AText, std::string_view AChars, int32_t AStart, bool AFindMembers,
                       int32_t AStep) {
  if (AStart < 1 || AStep < 1) throw p3::ERangeError();
  bool member[256] = {};
  for (char c : AChars) member[static_cast<unsigned char>(c)] = true;
  // 64 bits, so adding a large AStep near the end cannot overflow; the result is capped on return.
  int64_t i = AStart;
  const int64_t len = int64_t(AText.size());
  for (; i <= len; i += AStep)
    if (member[static_cast<unsigned char>(AText[size_t(i - 1)])] == AFindMembers) break;
  return i > INT32_MAX ? INT32_MAX : int32_t(i);
}

int32_t K_GetTextLineInfo(std::string_view AText, int32_t& ALineLength, int32_t& ALineStart, int32_t AFrom,
                          int32_t APosition) {
  const int64_t len = int64_t(AText.size());
  int64_t from = AFrom < 1 ? 1 : AFrom;
  int64_t pos = APosition;
  if (pos <= 0) pos = len - pos;
  if (pos < 1) pos = 1;
  auto at = [&](int64_t i) { return AText[size_t(i - 1)]; };

  int64_t lineStart = 1;
  // AFrom may lie in the middle of a line, so its start is sought backwards; with no CR before it
  // the line starts at 1.
  for (int64_t i = std::min(from, len); i >= 1; --i)
    if (at(i) == '\r') { lineStart = i + 1; break; }
  int32_t line = 1;
  for (int64_t i = from; i < pos && i <= len; ++i)
    if (at(i) == '\r') { ++line; lineStart = i + 1; }

  int64_t e = pos;
  while (e <= len && at(e) != '\r') ++e;
  int64_t last = e <= len ? e : std::min(pos, len);
  int64_t length = last - lineStart + 1;
  ALineStart = int32_t(lineStart);
  // A position on a line before AFrom's gives a negative difference, reported as 0.
  ALineLength = int32_t(length < 0 ? 0 : length);
  return line;
}
