// Tests of TK_PlainTokens (src/base/plain_tokens.h): every token it reads is
// the one the tokenizer's NextTokenView reads, with the same position and
// pending states after it, and where it declines the tokenizer is untouched;
// over a table of delimiter and bracket sets and texts, and random texts;
// and runs of tokens of given kinds read at once read the same tokens and,
// committed, leave the tokenizer as reading them one by one does (short
// fixed-point numbers as a plain token and its reading by the short reader).
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "base/plain_tokens.h"
#include "base/tokenizer.h"
#include "platform/short_decimals.h"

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

// ---- runs ----

enum Kind { kDecimal, kPlainToken, kQuotedToken, kShortDecimal };

bool IsDecimalText(std::string_view t) {
  if (t.empty() || t.size() > 9) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads the kinds as one run from every token start of the text (the
// reference tokenizer stepping token by token) and checks the run against
// the reference: the same tokens, values and, committed, state; a short
// fixed-point number is read exactly where a twin run reads a plain token
// that p3::TryShortDecimalToFloat takes, to its value. Gives the runs read
// whole.
int CompareRuns(const TokenSetup& s, const std::string& text, const std::vector<Kind>& kinds) {
  TK_Tokenizer start = MakeTokenizer(s, text);
  const TK_PlainTokens plain(start);
  if (!plain.NumbersPlain()) return 0;
  int whole = 0;
  for (int guard = 0; guard < 200; ++guard) {
    TK_Tokenizer ref = start, fast = start, twinTokenizer = start;
    TK_PlainTokens::Run run(plain, fast), twin(plain, twinTokenizer);
    size_t k = 0;
    for (; k < kinds.size(); ++k) {
      const bool quoted = ref.CPos >= 1 && ref.CPos <= int32_t(text.size()) && !ref.BracketPending &&
                          text.find_first_not_of(s.delims, size_t(ref.CPos - 1)) != std::string::npos &&
                          ref.QuoteCloseIndex(text[text.find_first_not_of(s.delims, size_t(ref.CPos - 1))]) != 0;
      const std::string want(ref.NextTokenView(false));
      std::string_view got;
      uint32_t value = 0, twinValue = 0;
      double number = 0, twinNumber = 0;
      bool ok = false, twinOk = false;
      std::string_view twinGot;
      switch (kinds[k]) {
        case kDecimal: ok = run.Decimal(value), twinOk = twin.Decimal(twinValue); break;
        case kPlainToken: ok = run.Plain(got), twinOk = twin.Plain(twinGot); break;
        case kQuotedToken: ok = run.Quoted(got), twinOk = twin.Quoted(twinGot); break;
        case kShortDecimal:
          ok = run.ShortDecimal(number);
          twinOk = twin.Plain(twinGot) && p3::TryShortDecimalToFloat(twinGot, twinNumber);
          break;
      }
      EXPECT_EQ(ok, twinOk) << s.name << " \"" << text << "\" kind " << kinds[k] << " token " << want;
      if (!ok || !twinOk) break;
      if (kinds[k] == kShortDecimal) {
        EXPECT_EQ(std::bit_cast<uint64_t>(number), std::bit_cast<uint64_t>(twinNumber)) << s.name << " " << want;
        EXPECT_EQ(std::string(twinGot), want) << s.name << " \"" << text << "\"";
      } else if (kinds[k] == kDecimal) {
        EXPECT_TRUE(IsDecimalText(want)) << s.name << " \"" << text << "\" read a decimal where the token is " << want;
        if (IsDecimalText(want)) {
          EXPECT_EQ(value, uint32_t(std::stoul(want))) << s.name << " \"" << text << "\"";
        }
      } else {
        EXPECT_EQ(std::string(got), want) << s.name << " \"" << text << "\" kind " << kinds[k];
        EXPECT_EQ(kinds[k] == kQuotedToken, quoted) << s.name << " \"" << text << "\" token " << want;
      }
    }
    EXPECT_TRUE(StateOf(fast) == StateOf(start)) << s.name << " a run moved the tokenizer before its commit";
    if (k == kinds.size()) {
      ++whole;
      run.Commit(fast);
      twin.Commit(twinTokenizer);
      EXPECT_TRUE(StateOf(fast) == StateOf(ref)) << s.name << " \"" << text << "\" from " << start.CPos;
      EXPECT_TRUE(StateOf(twinTokenizer) == StateOf(ref)) << s.name << " \"" << text << "\" from " << start.CPos;
    }
    if (::testing::Test::HasFailure()) return whole;
    const bool more = start.HasMoreTokens();
    const std::string_view tok = start.NextTokenView(false);
    if (!more && tok.empty()) break;
  }
  return whole;
}

const std::vector<std::vector<Kind>> kRunKinds = {
    {kDecimal, kQuotedToken, kPlainToken, kDecimal, kPlainToken},  // an item header
    {kDecimal, kPlainToken, kPlainToken},                           // a point line
    {kDecimal, kShortDecimal, kShortDecimal},                       // a point line read at once
    {kShortDecimal},
    {kDecimal},
    {kPlainToken},
    {kQuotedToken},
    {kQuotedToken, kQuotedToken, kDecimal},
};

TEST(PlainTokens, RunsReadAsTheTokenizerDoesOnCases) {
  const char* texts[] = {
      "",
      "  000012  \" 0 4999 \"  $00  1 *\r\n     00 123.456  789.012 \r\n000013  \" \"  $80  2 *\r\n",
      "123456789 1234567890 12a 0 00 -1 +2 $1F ",
      "\" 1 2 \" \"\" 5 '7 8' 9 ",
      "\"a\\\"b\" 1 ",
      "\"a\"\"b\" 1 ",
      "{1 2} 3 ",
      "7\"x\" 8 ",
      "a,b,,c, 1 ",
      "1 2 3",
      "\" no close ",
      "tab\t1 2 ",
      "_End_of_Array_ 000001 \" 0 1 \" $00 1 * ",
      "00 1.5 -2.25 00 -0 0.000 01 123456789012345 1234567890123456 ",
      "02 1. .5 - -. 1.2.3 1e5 +1 0x1 12345678.1234567 1234567.1234567 1\"2\" 3{4} 5'6' ",
      "03 000000000000001.5 0.000000000000001 99999999999999.9 -999999999999999 7",
  };
  int whole = 0;
  for (const TokenSetup& s : kSetups)
    for (const char* t : texts)
      for (const auto& kinds : kRunKinds) whole += CompareRuns(s, t, kinds);
  EXPECT_GT(whole, 100);  // most of these runs are read whole
}

TEST(PlainTokens, RunsReadAsTheTokenizerDoesOnRandomTexts) {
  const std::string alphabet = "  \r\n\t\"'{}\\,ab0123456789..--$*e";
  std::mt19937 rng(11);
  int whole = 0;
  for (const TokenSetup& s : kSetups) {
    for (int k = 0; k < 150; ++k) {
      std::string text(size_t(rng() % 48), ' ');
      for (char& c : text) c = alphabet[rng() % alphabet.size()];
      for (const auto& kinds : kRunKinds) whole += CompareRuns(s, text, kinds);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(whole, 1000);
}

// Decimal reads digits inside plain tokens only: a set in which a number's
// character is a delimiter or an opener says so.
TEST(PlainTokens, NumbersPlainOnlyWhereNumbersAreWholeTokens) {
  const struct {
    const char* delims;
    const char* brackets;
    bool plain;
  } cases[] = {{" \r\n", "\"\"''{}", true},   {" ,", "\"\"", true},        {" .\r\n", "\"\"", false},
               {" -", "\"\"", false},            {" ", "$$", false},           {" 5", "", false},
               {" ", "(aA)", false},              {" \t", "<>", true}};
  for (const auto& c : cases) {
    const TK_Tokenizer t("", c.delims, c.brackets);
    EXPECT_EQ(TK_PlainTokens(t).NumbersPlain(), c.plain) << "\"" << c.delims << "\" \"" << c.brackets << "\"";
  }
}

}  // namespace
