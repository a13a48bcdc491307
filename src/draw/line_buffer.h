// TN_SLBuf: a line buffer over a string list that joins tokens into lines
// of a maximal width and never splits a token. The drawing context writes
// its HTML, VML and array texts through it (GCOutSLBuf).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/strings.h"

class TN_SLBuf {
public:
  // The list is not owned; CurLine starts empty, Indent 0.
  TN_SLBuf(p3::TStringList* SL, int32_t MaxWidth) : SL(SL), MaxWidth(MaxWidth) {}

  p3::TStringList* SL;
  std::string CurLine;
  int32_t MaxWidth;
  int32_t Indent = 0;
  bool NeedComma = false;

  // Appends the token; when it would make CurLine longer than MaxWidth,
  // CurLine goes to SL first as it is (even when empty) and the token
  // starts a new line after Indent blanks.
  void AddToken(std::string_view Token);
  // "," first unless NeedComma is false (which sets it), then AddToken.
  void AddCommaToken(std::string_view Token);
  // Clears NeedComma, AddToken, then a non-empty CurLine goes to SL and
  // restarts with Indent blanks.
  void AddTokenAndFlush(std::string_view Token);
};
