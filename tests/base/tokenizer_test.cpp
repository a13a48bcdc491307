// The tokenizer: merged separators and field delimiters, quote and nesting
// bracket pairs, backslash escapes and doubled quotes, the pending flags,
// the token writer's choice of brackets, write-then-read round trips, the
// character-set scan and the line locator.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/tokenizer.h"

namespace {
// Reads from the current position to the end and leaves t there. The end is found by
// HasMoreTokens, not by an empty result, since an empty token is a legal value. Both calls must
// get the same clear flag, or they could disagree on whether an empty field counts.
std::vector<std::string> AllTokens(TK_Tokenizer& t, bool clear) {
  std::vector<std::string> r;
  std::string tok;
  while (t.HasMoreTokens(clear)) {
    t.NextToken(clear, tok);
    r.push_back(tok);
  }
  return r;
}
using Toks = std::vector<std::string>;
}  // namespace

TEST(Tokenizer, ReadingCases) {
  struct Case {
    const char* name;
    std::string text, delims, brackets;
    // Zero means that the setter is not called and the constructor's settings stay. Positions
    // count from 1: with delimiters " ,", 2 leaves the blank a merged separator and makes the
    // comma a field delimiter. With the three pairs "\"\"''()", 4 lets the parentheses nest but
    // not the two quote pairs before them.
    int32_t fieldStart, nestingStart;
    bool clear, doubled;
    Toks expected;
  } cases[] = {
      {"merged separators", "  a, b ,,c  ", " ,", "\"\"", 0, 0, false, false, {"a", "b", "c"}},
      {"empty field kept", "a,,b", " ,", "\"\"", 2, 0, false, false, {"a", "", "b"}},
      {"empty field cleared", "a,,b", " ,", "\"\"", 2, 0, true, false, {"a", "b"}},
      {"blank after field delimiter", "a , b", " ,", "\"\"", 2, 0, false, false, {"a", "", "b"}},
      {"nesting pair", "(a(b)c) d", " ", "\"\"''()", 0, 4, false, false, {"a(b)c", "d"}},
      {"no pair nests", "(a(b)c) d", " ", "\"\"''()", 0, 0, false, false, {"a(b", "c)", "d"}},
      {"quoted brackets inside nesting", "(a \"x(\" 'y)' (b)) c", " ", "\"\"''()", 0, 4, false, false,
       {"a \"x(\" 'y)' (b)", "c"}},
      {"escaped quote inside nesting", "(\"p\\\")\" q) r", " ", "\"\"''()", 0, 4, false, false,
       {"\"p\\\")\" q", "r"}},
      {"quotes do not nest", "'a\"b' \"c'd\" \"(x\"", " ", "\"\"''()", 0, 4, false, false, {"a\"b", "c'd", "(x"}},
      {"plain token meets bracket", "ab\"c d\"e", " ,", "\"\"", 0, 0, false, false, {"ab", "c d", "e"}},
      {"bracket closed by own partner", "x(y\"z)w", " ", "\"\"()", 0, 0, false, false, {"x", "y\"z", "w"}},
      {"escaped quote", "\"a\\\"b\" c", " ", "\"\"", 0, 0, false, false, {"a\"b", "c"}},
      {"doubled backslash ends", "\"a\\\\\" c", " ", "\"\"", 0, 0, false, false, {"a\\", "c"}},
      {"lone backslash token", "\"\\\\\"", " ", "\"\"", 0, 0, false, false, {"\\"}},
      {"backslash inside kept", "\"a\\b\"", " ", "\"\"", 0, 0, false, false, {"a\\b"}},
      {"doubled quotes on", "\"a\"\"b\" c", " ", "\"\"", 0, 0, false, true, {"a\"b", "c"}},
      {"doubled quotes off", "\"a\"\"b\" c", " ", "\"\"", 0, 0, false, false, {"a", "b", "c"}},
      {"empty bracketed", "\"\" x", " ", "\"\"", 0, 0, false, false, {"", "x"}},
      {"unclosed runs to end", "\"abc def", " ", "\"\"", 0, 0, false, false, {"abc def"}},
      {"nested escape only at outer level", "(a\\)b) c", " ", "()", 0, 0, false, false, {"a)b", "c"}},
      {"no delimiters", "abc", "", "", 0, 0, false, false, {"abc"}},
      {"all field delimiters", ";;a;", ";", "", 1, 0, false, false, {"", "a"}},
  };
  for (const Case& c : cases) {
    // Reading moves the position and sets the pending flags, so each reader gets its own fresh
    // tokenizer, set up in the same way.
    auto make = [&] {
      TK_Tokenizer t(c.text, c.delims, c.brackets);
      if (c.fieldStart) t.SetDelimiters(c.delims, c.fieldStart);
      if (c.nestingStart) t.SetBrackets(c.brackets, c.nestingStart);
      t.DoubledQuotes = c.doubled;
      return t;
    };
    TK_Tokenizer t = make();
    EXPECT_EQ(AllTokens(t, c.clear), c.expected) << c.name;
    // the view reader gives the same tokens and leaves the same state, step
    // by step, every third step read by the copying reader
    TK_Tokenizer a = make(), b = make();
    std::string tok;
    // The limit of 20 steps only stops a reader that never reaches the end; no case has more than
    // three tokens.
    for (int step = 0; step < 20; ++step) {
      const bool more = a.HasMoreTokens(c.clear);
      ASSERT_EQ(b.HasMoreTokens(c.clear), more) << c.name;
      a.NextToken(c.clear, tok);
      std::string got;
      if (step % 3 != 2) got = std::string(b.NextTokenView(c.clear));
      else b.NextToken(c.clear, got);
      ASSERT_EQ(got, tok) << c.name << " step " << step;
      ASSERT_EQ(b.CPos, a.CPos) << c.name << " step " << step;
      ASSERT_EQ(b.BracketPending, a.BracketPending) << c.name << " step " << step;
      ASSERT_EQ(b.FieldDelimPending, a.FieldDelimPending) << c.name << " step " << step;
      ASSERT_EQ(b.CloseBracketInd, a.CloseBracketInd) << c.name << " step " << step;
      // Leaving after the comparison, not before it, also checks the read past the end: three
      // tokens take steps 0 to 2, and step 3 compares the empty result and the final state.
      if (!more) break;
    }
  }
}

TEST(Tokenizer, EmptyResultAtEndAndCountTokensKeepsPosition) {
  TK_Tokenizer t("one two \"three four\" five");
  EXPECT_EQ(t.CountTokens(), 4);
  EXPECT_EQ(t.CPos, 1);
  EXPECT_EQ(t.NextToken(), "one");
  EXPECT_EQ(t.CountTokens(), 3);
  EXPECT_EQ(t.NextToken(), "two");
  // The bracket is already passed: CountTokens must leave it pending.
  EXPECT_TRUE(t.HasMoreTokens());
  EXPECT_TRUE(t.BracketPending);
  // The position is already behind the opening quote here. Were the flag lost, "three four" would
  // be read as plain text and split at its blank, and the count would be wrong.
  EXPECT_EQ(t.CountTokens(), 2);
  EXPECT_TRUE(t.BracketPending);
  EXPECT_EQ(t.NextToken(), "three four");
  EXPECT_EQ(t.NextToken(), "five");
  EXPECT_FALSE(t.HasMoreTokens());
  EXPECT_EQ(t.NextToken(), "");
  EXPECT_EQ(t.CountTokens(), 0);
  // Counting stops at the first empty token.
  TK_Tokenizer f("a;b;;c", ";");
  // From position 1 on, each semicolon is a field delimiter, so "a;b;;c" holds an empty third
  // field. The count is 2 although "c" still follows.
  f.SetDelimiters(";", 1);
  EXPECT_EQ(f.CountTokens(), 2);
}

TEST(Tokenizer, DelimiterCharAndPositions) {
  TK_Tokenizer t("ab,cd \"ef\"");
  EXPECT_EQ(t.GetDelimiterChar(), '\0');  // nothing before position 1
  EXPECT_EQ(t.NextToken(), "ab");
  // The result is the character just before the current position, here the comma at position 3
  // that ended "ab".
  EXPECT_EQ(t.GetDelimiterChar(), ',');
  EXPECT_EQ(t.NextToken(), "cd");
  EXPECT_EQ(t.GetDelimiterChar(), ' ');
  EXPECT_TRUE(t.HasMoreTokens());  // passes the opening quote
  EXPECT_EQ(t.GetDelimiterChar(true), '"');
  // The pending quote at position 7 is looked past, which gives the blank at position 6 that
  // really separated the tokens.
  EXPECT_EQ(t.GetDelimiterChar(false), ' ');
  EXPECT_EQ(t.NextToken(), "ef");
  EXPECT_EQ(t.GetDelimiterChar(), '"');

  // Positions count from 1, so 4 is the "c" of "cd"; moves to before the text stop at 1.
  t.SetPos(4);
  EXPECT_EQ(t.NextToken(), "cd");
  t.ShiftPos(-100);
  EXPECT_EQ(t.CPos, 1);
  t.SetPos(0);
  EXPECT_EQ(t.CPos, 1);
  // A pending bracket survives a zero shift, not a real one.
  t.SetPos(7);
  // Position 7 is the opening quote. Passing it sets the flag, which belongs to that one place in
  // the text, so a real move has to drop it.
  EXPECT_TRUE(t.HasMoreTokens());
  EXPECT_TRUE(t.BracketPending);
  t.ShiftPos(0);
  EXPECT_TRUE(t.BracketPending);
  t.ShiftPos(1);
  EXPECT_FALSE(t.BracketPending);
}

TEST(Tokenizer, SetsAndClone) {
  TK_Tokenizer t("x", ";:", "[]{}");
  // The scan set is the delimiters followed by the opening character of each pair. Closing
  // characters are left out because they do not end a plain token: "c)" is read as one token.
  EXPECT_EQ(t.ScanSet, ";:[{");
  // BracketsStart is the position in ScanSet of the first opening character, here 3, after the two
  // delimiters. It has to follow each change of the delimiters.
  EXPECT_EQ(t.BracketsStart, 3);
  EXPECT_EQ(t.FieldDelimsStart, 3);  // none
  EXPECT_EQ(t.NestingStart, 4);      // no pair nests
  EXPECT_EQ(t.GetDelimiters(), ";:");
  t.SetDelimiters(" ", 1);
  EXPECT_EQ(t.ScanSet, " [{");
  EXPECT_EQ(t.FieldDelimsStart, 1);
  t.SetBrackets("()", 0);
  EXPECT_EQ(t.ScanSet, " (");
  t.SetNestingStart(-3);
  EXPECT_EQ(t.NestingStart, 1);
  t.SetFieldDelimsStart(-2);
  EXPECT_EQ(t.FieldDelimsStart, 0);
  // An unpaired last bracket character is not an opening character.
  t.SetBrackets("()<", 0);
  EXPECT_EQ(t.ScanSet, " (");

  TK_Tokenizer src("p q (r s) t", " ", "()");
  src.SetBrackets("()", 1);
  src.NextToken();
  // The clone takes over the settings but not the reading position: src has already read "p", and
  // the clone still starts with it.
  TK_Tokenizer c = src.Clone();
  EXPECT_EQ(c.CPos, 1);
  EXPECT_EQ(c.NestingStart, 1);
  EXPECT_EQ(AllTokens(c, false), (Toks{"p", "q", "r s", "t"}));
}

TEST(Tokenizer, WriterCases) {
  struct Case {
    const char* name;
    std::string token, brackets;
    bool bare;
    // With -1 the writer looks for a pair itself. A given index picks the pair that holds that
    // position, so 4 in "\"\"''" means the single quotes; 8 lies past the string and falls back to
    // the writer's own choice.
    int32_t bracketInd;
    // Zero stands for the default delimiter, a blank in these cases.
    char delim;
    std::string expected;
  } cases[] = {
      {"plain", "abc", "\"\"''", false, -1, 0, "abc "},
      {"blank needs brackets", "a b", "\"\"''", false, -1, 0, "\"a b\" "},
      {"comma needs brackets", "a,b", "\"\"''", false, -1, 0, "\"a,b\" "},
      {"double quote picks single quotes", "a\"b", "\"\"''", false, -1, 0, "'a\"b' "},
      {"opening char first", "(x", "()", false, -1, 0, "((x) "},
      {"only pair escapes", "'x", "''", false, -1, 0, "'\\'x' "},
      {"both quotes escape first pair", "a\"b'", "\"\"''", false, -1, 0, "\"a\\\"b'\" "},
      {"empty token", "", "\"\"''", false, -1, 0, "\"\" "},
      {"bare writes as is", "a b", "\"\"''", true, -1, ';', "a b;"},
      {"given pair, no escaping", "a b", "\"\"''", false, 4, 0, "'a b' "},
      {"given index past the string", "a b", "\"\"''", false, 8, 0, "\"a b\" "},
      {"trailing backslash doubled", "a b\\", "\"\"", false, -1, 0, "\"a b\\\\\" "},
      {"own delimiter", "x", "\"\"", false, -1, ',', "x,"},
      {"backslash before escaped quote uses other pair", "\\\"'", "\"\"''", false, -1, 0, "'\\\"\\'' "},
  };
  for (const Case& c : cases) {
    TK_Tokenizer w = TK_Tokenizer::CreateEmpty(" ,", c.brackets);
    // A backslash before the closing character rules a pair out. For the token \"' the double
    // quotes fall away, so the single quotes are used and only the ' is escaped: '\"\''. A
    // backslash at the end of a bracketed token is doubled, or it would escape the closing quote.
    w.AddToken(c.token, c.bare, c.bracketInd, c.delim);
    EXPECT_EQ(w.WrittenText(), c.expected) << c.name;
    // What was written reads back as the token (bare tokens excepted).
    if (!c.bare && c.bracketInd == -1) {
      TK_Tokenizer r(w.WrittenText(), " ,", c.brackets);
      // NextToken also returns an empty string at the end of the text, so only this check proves
      // that the empty token was really written.
      ASSERT_TRUE(r.HasMoreTokens()) << c.name;
      EXPECT_EQ(r.NextToken(), c.token) << c.name;
    }
  }
  TK_Tokenizer none = TK_Tokenizer::CreateEmpty(" ", "");
  none.AddToken("ok");
  try {
    none.AddToken("not ok");
    FAIL() << "no error";
  } catch (const TK_TokenizerError& e) {
    EXPECT_STREQ(e.what(), "Brackets are absent");
  }
  // The refused token left nothing behind, not even a part of itself.
  EXPECT_EQ(none.WrittenText(), "ok ");
  // No pair can carry a backslash before each closing character.
  TK_Tokenizer w = TK_Tokenizer::CreateEmpty(" ", "\"\"");
  // Escaping the quote would give a\\"b between the quotes. The reader takes the two backslashes
  // as one and the quote after them as the closing one, so the token would be cut short.
  EXPECT_THROW(w.AddToken("a\\\"b"), TK_TokenizerError);
}

TEST(Tokenizer, WriterKeepsQuotesOutOfNestingPairs) {
  // A token holding both quote kinds is not put in the nesting pair (the
  // reader passes over quoted runs inside it); the first pair is escaped.
  TK_Tokenizer w = TK_Tokenizer::CreateEmpty(" ", "\"\"''()");
  // The writer has to know that the parentheses nest, with the same start as the reader below, to
  // keep them from being chosen here.
  w.SetBrackets("\"\"''()", 4);
  w.AddToken("1\"u'oa");
  EXPECT_EQ(w.WrittenText(), "\"1\\\"u'oa\" ");
  // Nested inside a record's parentheses it still reads back whole.
  std::string rec = "(" + w.WrittenText() + "0 a) tail";
  TK_Tokenizer r(rec, " ", "\"\"''()");
  r.SetBrackets("\"\"''()", 4);
  // Only the outer parentheses are taken off. The inner quotes and the backslash come back
  // unchanged, so the content can be tokenized again.
  EXPECT_EQ(r.NextToken(), w.WrittenText() + "0 a");
  EXPECT_EQ(r.NextToken(), "tail");
}

TEST(Tokenizer, WriterCapacityFollowsGrowthRule) {
  TK_Tokenizer w = TK_Tokenizer::CreateEmpty();
  EXPECT_EQ(w.CPos, 1);
  w.SetCapacity(10);  // 11 needed: 11 + 16
  EXPECT_EQ(w.TextLength, 27);
  EXPECT_EQ(w.Text.size(), 27u);
  w.SetCapacity(5);  // fits already
  EXPECT_EQ(w.TextLength, 27);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    w.AddToken("t" + std::to_string(i));
    expected += "t" + std::to_string(i) + " ";
  }
  EXPECT_EQ(w.WrittenText(), expected);
  // CPos is the next position to write, counted from 1, so CPos - 1 characters are in use: 30 +
  // 360 + 500 = 890 for the 200 tokens.
  EXPECT_GE(w.TextLength, w.CPos - 1);
}

TEST(Tokenizer, WriteThenReadRoundTripsRandomTokens) {
  // The fixed seed gives the same tokens on each run, so a failure can be repeated.
  std::mt19937 rng(77);
  const char alphabet[] = {'a', 'b', ' ', ',', '"', '\'', '\\', '(', ')'};
  for (const char* brackets : {"\"\"''", "\"\"", "\"\"''()"}) {
    for (int round = 0; round < 300; ++round) {
      TK_Tokenizer w = TK_Tokenizer::CreateEmpty(" ,", brackets);
      std::vector<std::string> written;
      int n = 1 + int(rng() % 6);
      for (int i = 0; i < n; ++i) {
        std::string tok;
        int len = int(rng() % 7);
        // The array is built from single characters and has no terminating zero, so sizeof is
        // exactly the nine characters to choose from.
        for (int k = 0; k < len; ++k) tok += alphabet[rng() % sizeof alphabet];
        try {
          w.AddToken(tok);
          // Reached only if AddToken did not throw. A refused token is not expected back, so it
          // must leave the written text as it was.
          written.push_back(tok);
        } catch (const TK_TokenizerError&) {
          // Only a backslash before every pair's closing character is refused.
          bool blocked = true;
          // Each pair is an opening and a closing character, so the closing ones sit at the odd
          // indexes 1, 3 and 5.
          for (size_t p = 1; p < std::string(brackets).size(); p += 2) {
            char cl = brackets[p];
            bool has = false;
            for (size_t q = 1; q < tok.size(); ++q) has |= tok[q] == cl && tok[q - 1] == '\\';
            blocked &= has;
          }
          ASSERT_TRUE(blocked) << tok;
        }
      }
      TK_Tokenizer r(w.WrittenText(), " ,", brackets);
      // Empty tokens were written as bracket pairs and have to come back too, hence no clearing.
      ASSERT_EQ(AllTokens(r, false), written) << brackets << " | " << w.WrittenText();
    }
  }
}

TEST(StrScanBySet, Cases) {
  // The scan visits start, start + step and so on, and returns the first position whose character
  // is in the set (members true) or outside it (false). Without a hit the result is the first
  // visited position past the end, not always the length plus one: "aaab" with step 2 visits 1 and
  // 3, jumps over the "b" and gives 5.
  struct Case { std::string text, chars; int32_t start; bool members; int32_t step, expected; } cases[] = {
      {"  ab c", " ", 1, false, 1, 3}, {"  ab c", " ", 3, true, 1, 5}, {"  ab c", " ", 6, true, 1, 7},
      {"a.b.c.", ".", 2, true, 2, 2},  {"a.b.c.", ".", 1, true, 2, 7}, {"a.b.c.", ".", 1, false, 2, 1},
      {"abc", "xyz", 10, true, 1, 10}, {"", "a", 1, true, 1, 1},      {"aaab", "a", 1, false, 3, 4},
      {"aaab", "a", 1, false, 2, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(K_StrScanBySet(c.text, c.chars, c.start, c.members, c.step), c.expected)
        << c.text << " " << c.start << " " << c.step;
  // Positions count from 1, so 0 is an error, while a start past the end is allowed and returned
  // as it is. A step of 0 would never advance.
  EXPECT_THROW(K_StrScanBySet("abc", "a", 0, true, 1), p3::ERangeError);
  EXPECT_THROW(K_StrScanBySet("abc", "a", 1, true, 0), p3::ERangeError);
}

TEST(GetTextLineInfo, Cases) {
  const std::string crlf = "ab\r\ncd\r\nef";  // CRs at 3 and 7
  struct Case { std::string text; int32_t from, pos, line, start, length; } cases[] = {
      {crlf, 1, 1, 1, 1, 3},  {crlf, 1, 3, 1, 1, 3},  {crlf, 1, 5, 2, 4, 4},  {crlf, 1, 9, 3, 8, 2},
      {crlf, 1, 0, 3, 8, 3},  {crlf, 1, -2, 3, 8, 3}, {crlf, 5, 9, 2, 8, 2},  {crlf, -4, 5, 2, 4, 4},
      {"", 1, 0, 1, 1, 0},    {"x\ry", 1, 3, 2, 3, 1}, {"x\ry", 1, 2, 1, 1, 2},
  };
  for (const Case& c : cases) {
    // No case expects -9, so an output that was not written shows up.
    int32_t len = -9, start = -9;
    EXPECT_EQ(K_GetTextLineInfo(c.text, len, start, c.from, c.pos), c.line) << c.from << "," << c.pos;
    EXPECT_EQ(start, c.start) << c.from << "," << c.pos;
    EXPECT_EQ(len, c.length) << c.from << "," << c.pos;
  }
}
