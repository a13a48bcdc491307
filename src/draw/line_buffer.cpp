// The line buffer of the drawing context's text output.
#include "draw/line_buffer.h"

// Gathers tokens into lines for SL; the last line stays in CurLine until AddTokenAndFlush.
void TN_SLBuf::AddToken(std::string_view Token) {
  if (int64_t(CurLine.size()) + int64_t(Token.size()) > MaxWidth) {
    SL->Add(CurLine);
    CurLine.assign(size_t(Indent > 0 ? Indent : 0), ' ');
  }
  CurLine += Token;
}

// The comma skips the width test, so it ends the old line when the token wraps.
void TN_SLBuf::AddCommaToken(std::string_view Token) {
  if (NeedComma) CurLine += ',';
  else NeedComma = true;
  AddToken(Token);
}

void TN_SLBuf::AddTokenAndFlush(std::string_view Token) {
  NeedComma = false;
  AddToken(Token);
  if (CurLine.empty()) return;
  SL->Add(CurLine);
  CurLine.assign(size_t(Indent > 0 ? Indent : 0), ' ');
}
