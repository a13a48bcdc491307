// The line buffer: tokens are never split, a line is passed on before a
// token that would make it too long (also when it is empty, so a long first
// token follows an empty line), the indent starts every new line, commas go
// between tokens and a flush passes the last line on.
#include "draw/line_buffer.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Lines(const p3::TStringList& SL) { return SL.ToVector(); }

TEST(LineBuffer, TokensFillLinesUpToTheWidth) {
  struct Case {
    const char* Name;
    int32_t Width, Indent;
    std::vector<std::string> Tokens;
    std::vector<std::string> Want;  // after a final flush of ""
  };
  const std::vector<Case> Cases = {
      {"fits on one line", 10, 0, {"ab", "cd", "ef"}, {"abcdef"}},
      {"exactly the width", 4, 0, {"ab", "cd", "e"}, {"abcd", "e"}},
      {"a long first token follows an empty line", 3, 0, {"abcdef", "g"}, {"", "abcdef", "g"}},
      {"a long later token stands alone", 4, 0, {"ab", "cdefgh", "ij"}, {"ab", "cdefgh", "ij"}},
      {"indent starts new lines", 6, 2, {"abcd", "efgh", "ij"}, {"abcd", "  efgh", "  ij"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    p3::TStringList SL;
    TN_SLBuf B(&SL, C.Width);
    B.Indent = C.Indent;
    for (const std::string& T : C.Tokens) B.AddToken(T);
    B.AddTokenAndFlush("");
    EXPECT_EQ(Lines(SL), C.Want);
  }
}

TEST(LineBuffer, CommasAndFlush) {
  p3::TStringList SL;
  TN_SLBuf B(&SL, 80);
  B.AddCommaToken("1");
  B.AddCommaToken("2");
  B.AddCommaToken("3");
  EXPECT_EQ(B.CurLine, "1,2,3");
  B.AddTokenAndFlush("]");
  EXPECT_FALSE(B.NeedComma);
  B.AddCommaToken("4");  // no comma after a flush
  B.AddTokenAndFlush("");
  EXPECT_EQ(Lines(SL), (std::vector<std::string>{"1,2,3]", "4"}));
  B.AddTokenAndFlush("");  // an empty line is not passed on
  EXPECT_EQ(SL.Count(), 2);
}

}  // namespace
