// Tests of TK_PlainTokens (src/base/plain_tokens.h): every token it reads is
// the one the tokenizer's NextTokenView reads, with the same position and
// pending states after it, and where it declines the tokenizer is untouched;
// over a table of delimiter and bracket sets and texts, and random texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/plain_tokens.h"
#include "base/tokenizer.h"

namespace {

struct TokenSetup {
  const char* name;
  const char* delims;
  int32_t fieldStart;  // SetDelimiters' AFieldStart (0: none)
  const char* brackets;
  int32_t nestingStart;  // SetBrackets' ANestingStart (0: none nest)
  bool doubledQuotes;
};

const TokenSetup kSetups[] = {
    {"text buffer values", " \r\n", 0, "\"\"''{}", 0, false},
    {"nesting braces", " \r\n", 0, "\"\"''{}", 4, false},
    {"comma field delimiter", " ,", 2, "\"\"", 0, false},
    {"doubled quotes", " \r\n", 0, "\"\"''", 0, true},
    {"delimiters repeated", "  \r\n\r", 0, "\"\"", 0, false},
    {"no brackets", " \t\r\n", 0, "", 0, false},
    {"opener also a delimiter", " \"\r\n", 0, "\"\"", 0, false},
    {"unpaired last bracket", " \r\n", 0, "\"\"'", 0, false},
};

TK_Tokenizer MakeTokenizer(const TokenSetup& s, std::string_view text) {
  TK_Tokenizer t(text, s.delims, s.brackets);
  t.SetBrackets(s.brackets, s.nestingStart);
  t.SetDelimiters(s.delims, s.fieldStart);
  t.DoubledQuotes = s.doubledQuotes;
  return t;
}

struct State {
  int32_t pos;
  bool bracket, field;
  int32_t closeInd;
  bool operator==(const State&) const = default;
};
State StateOf(const TK_Tokenizer& t) {
  return {t.CPos, t.BracketPending, t.FieldDelimPending, t.CloseBracketInd};
}

// Reads the whole text both ways in step; gives the tokens the fast reader
// took. The reference tokenizer reads every token; where the fast reader
// declines, its tokenizer must be untouched and then reads the token itself.
int CompareWholeText(const TokenSetup& s, const std::string& text) {
  TK_Tokenizer ref = MakeTokenizer(s, text), fast = MakeTokenizer(s, text);
  const TK_PlainTokens plain(fast);
  int taken = 0;
  for (int guard = 0; guard < 10000; ++guard) {
    const bool more = ref.HasMoreTokens();
    const std::string want(ref.NextTokenView(false));
    const State before = StateOf(fast);
    std::string_view tok;
    if (plain.Next(fast, tok)) {
      ++taken;
      EXPECT_EQ(std::string(tok), want) << s.name << " text \"" << text << "\" at " << before.pos;
    } else {
      EXPECT_TRUE(StateOf(fast) == before) << s.name << " declined but moved, text \"" << text << "\"";
      EXPECT_EQ(std::string(fast.NextTokenView(false)), want) << s.name << " text \"" << text << "\"";
    }
    EXPECT_TRUE(StateOf(fast) == StateOf(ref)) << s.name << " text \"" << text << "\" token \"" << want << "\"";
    if (::testing::Test::HasFailure()) return taken;
    if (!more && want.empty()) break;
  }
  return taken;
}

TEST(PlainTokens, AgreesWithTheTokenizerOnCases) {
  const char* texts[] = {
      "",
      "   ",
      "abc",
      "abc ",
      "  000012  \" 0 4999 \"  $00  1 *\r\n     00 123.456  789.012 \r\n",
      "\" 0 4999 \" x",
      "\"no close",
      "\"\" empty ",
      "\"a\\\"b\" tail ",
      "\"a\"\"b\" tail ",
      "'single' \"double\" {brace} {a {b} c} ",
      "a,b,,c, d ",
      "x\"y\" z ",
      "x{y} z ",
      "tab\there ",
      "\r\n\r\n_End_of_Array_\r\n",
      "NoValue 1 2 ",
      "-1.5e3 +7 $FF ",
      "last",
      "ends with quote \"",
      "a' b' ",
      "\x01\x02 ctl ",
  };
  int taken = 0;
  for (const TokenSetup& s : kSetups) {
    for (const char* t : texts) taken += CompareWholeText(s, t);
  }
  EXPECT_GT(taken, 50);  // the fast reader does take most tokens of these texts
}

TEST(PlainTokens, AgreesWithTheTokenizerOnRandomTexts) {
  const std::string alphabet = "  \r\n\t\"'{}\\,ab01.-$*";
  std::mt19937 rng(7);
  int taken = 0;
  for (const TokenSetup& s : kSetups) {
    for (int k = 0; k < 300; ++k) {
      std::string text(size_t(rng() % 40), ' ');
      for (char& c : text) c = alphabet[rng() % alphabet.size()];
      taken += CompareWholeText(s, text);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(taken, 1000);
}

// The reader works from the tokenizer's position and limit: a text whose
// room is larger than its length (as a written text is) ends at the length.
TEST(PlainTokens, StopsAtTheTextLength) {
  TK_Tokenizer t("ab cd ef", " ", "\"\"");
  t.TextLength = 5;  // "ab cd": the token "cd" ends at the limit
  const TK_PlainTokens plain(t);
  std::string_view tok;
  ASSERT_TRUE(plain.Next(t, tok));
  EXPECT_EQ(tok, "ab");
  EXPECT_FALSE(plain.Next(t, tok));  // ended by the limit: left to the tokenizer
  EXPECT_EQ(plain.NextView(t), "cd");
  EXPECT_EQ(plain.NextView(t), "");
}

}  // namespace
