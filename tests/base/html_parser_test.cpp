// HTML portion parser: a table of sources and the portions they give, call by
// call, with error codes and positions; error lines; protocol output.
#include "base/html_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/info_watch.h"
#include "platform/files.h"
#include "temp_folders.h"

namespace {

// One portion as a short text:
//   T'text'  O:NAME  C:NAME  S:NAME, then [attr|attr] and {style|style} when
//   present; E101@5 for an error; END.
std::string Show(const TN_HTMLPortion& P) {
  std::string S;
  // Text, end and error return at once; the three tag kinds go on to have their name and lists
  // appended.
  switch (P.HPPortionType) {
    case N_hptText: return "T'" + P.HPText + "'";
    case N_hptEnd: return "END";
    case N_hptError: return "E" + std::to_string(P.HPErrCode) + "@" + std::to_string(P.HPErrPos);
    case N_hptOpenTag: S = "O:"; break;
    case N_hptCloseTag: S = "C:"; break;
    case N_hptSingleTag: S = "S:"; break;
    default: return "?" + std::to_string(P.HPPortionType);
  }
  S += P.HPText;
  auto list = [&](const std::unique_ptr<p3::TStringList>& L, char open, char close) {
    // A list that was never created and one that was emptied print alike, so the expected texts
    // don't depend on which of the two the parser left.
    if (!L || L->Count() == 0) return;
    S += open;
    for (int i = 0; i < L->Count(); ++i) S += (i ? "|" : "") + L->Get(i);
    S += close;
  };
  list(P.HPAttribsSL, '[', ']');
  list(P.HPStyleSL, '{', '}');
  return S;
}

// Collects portions up to and including the end or the first error. One P serves all calls,
// because the blank flag and the lists carry over from portion to portion; flags sets only the
// starting state.
std::vector<std::string> Walk(const std::string& src, uint8_t flags = 0) {
  std::vector<std::string> out;
  TN_HTMLPortion P;
  P.HPFlags = flags;
  const char* cur = src.c_str();
  // The limit turns a parser that stops advancing into a failed comparison instead of an endless
  // loop.
  for (int guard = 0; guard < 100; ++guard) {
    N_GetNextHTMLPortion(cur, P);
    out.push_back(Show(P));
    // After an error the cursor stays where the error was found, so there is no sensible next
    // portion to ask for.
    if (P.HPPortionType == N_hptEnd || P.HPPortionType == N_hptError) break;
  }
  return out;
}

struct Case {
  const char* name;
  std::string src;
  std::vector<std::string> want;
};

TEST(HTMLPortions, CaseTable) {
  // Tag error positions count from 1 at the opening bracket: in "<font size big=1>" the b of big
  // is character 12. Style errors (the 200s) count inside the style value: in "color red:1" the
  // second word starts at 7. A source that just ends reports one past its last character, so
  // "<font" gives 6. Quotes don't protect a >: the tag ends there and the rest becomes text.
  // Entity names match in either case and without the semicolon, and unknown ones stay as written.
  const Case cases[] = {
      {"tags and text", "a<B>c</B>", {"T'a'", "O:B", "T'c'", "C:B", "END"}},
      {"white space collapsed", "one  \r\n two", {"T'one two'", "END"}},
      {"blank after a blank across a tag", "x <i> y</i>", {"T'x '", "O:I", "T'y'", "C:I", "END"}},
      {"a blank after a blank is skipped", "a <b> </b>", {"T'a '", "O:B", "C:B", "END"}},
      {"a lone blank is text", "<b> </b>", {"O:B", "T' '", "C:B", "END"}},
      {"line feed alone is kept", "a\nb", {"T'a\nb'", "END"}},
      {"entities", "&AMP;&lt&gt;&nbsp;x&copy;", {"T'&<> x&copy;'", "END"}},
      {"nbsp is not white space", "a&nbsp; b", {"T'a  b'", "END"}},
      {"font attributes", "<FONT color=\"#FF0000\" size=3>t</FONT>",
       {"O:FONT[COLOR=#FF0000|SIZE=3]", "T't'", "C:FONT", "END"}},
      {"apostrophes and blanks in a quoted value", "<a href='x y.htm'>", {"O:A[HREF=x y.htm]", "END"}},
      {"blanks around =", "<p align = left >", {"O:P[ALIGN=left]", "END"}},
      {"span style", "<SPAN style=\"color:red; font-size :12pt\">",
       {"O:SPAN[STYLE=color:red; font-size :12pt]{COLOR=red|FONT-SIZE=12pt}", "END"}},
      {"style ends with blanks after ;", "<span style='a:1;  '>", {"O:SPAN[STYLE=a:1;  ]{A=1}", "END"}},
      {"BR", "a<br>b", {"T'a'", "S:BR", "T'b'", "END"}},
      {"BR with slash is an opening tag", "<BR/>", {"O:BR/", "END"}},
      {"BR blank slash", "<BR />", {"E105@6"}},
      {"bare attribute", "<td nowrap>", {"E105@11"}},
      {"= after the name", "<font =3>", {"E101@7"}},
      {"second word", "<font size big=1>", {"E106@12"}},
      {"> right after =", "<font size=>", {"E107@12"}},
      {"source ends in a tag", "<font size=3", {"E104@13"}},
      {"source ends in a quoted value", "<font face=\"Arial", {"E104@18"}},
      {"source ends after a name", "<font", {"E104@6"}},
      {"quoted value holding >", "<a title=\"x>y\">", {"O:A[TITLE=x]", "T'y\">'", "END"}},
      {"comment", "<!-- note -->xyz<b>", {"S:!--", "T'yz'", "O:B", "END"}},
      {"comment at the very end", "<!-- note -->", {"S:!--", "END"}},
      {"comment without end", "<!-- note", {"E103@6"}},
      {"line break inside a tag", "<font\r\nsize=3\r\ncolor='a\r\nb'>", {"O:FONT[SIZE=3|COLOR=a b]", "END"}},
      {"closing tag upper-cased", "</span >", {"C:SPAN", "END"}},
      {"style without name", "<p style=':x'>", {"E201@1"}},
      {"style ends in a name", "<p style='color'>", {"E205@6"}},
      {"style second word", "<p style='color red:1'>", {"E206@7"}},
      {"empty source", "", {"END"}},
  };
  // EXPECT keeps going after a mismatch, so one run reports every failing row by name.
  for (const Case& c : cases) EXPECT_EQ(Walk(c.src), c.want) << c.name;
}

TEST(HTMLPortions, TagMustStartAtBracket) {
  TN_HTMLPortion P;
  const std::string src = "abc";
  const char* cur = src.c_str();
  // Called directly, because N_GetNextHTMLPortion takes a source that starts with a letter as
  // text.
  N_ParseHTMLTag(cur, P);
  EXPECT_EQ(P.HPPortionType, N_hptError);
  EXPECT_EQ(P.HPErrCode, 102);
  EXPECT_EQ(P.HPErrPos, 1);
  // Compares pointers, not contents: the cursor must not have moved at all.
  EXPECT_EQ(cur, src.c_str());
}

TEST(HTMLPortions, ErrorLinesAndCursor) {
  const std::string src = "ab<font size big=1>rest";
  TN_HTMLPortion P;
  const char* cur = src.c_str();
  N_GetNextHTMLPortion(cur, P);
  ASSERT_EQ(P.HPText, "ab");
  N_GetNextHTMLPortion(cur, P);
  ASSERT_EQ(P.HPPortionType, N_hptError);
  ASSERT_TRUE(P.HPErrorSL);
  // The count is asserted first, since the reads below need all four lines to exist.
  ASSERT_EQ(P.HPErrorSL->Count(), 4);
  EXPECT_EQ(P.HPErrorSL->Get(0), "");
  // Position 12 leaves out the two characters of "ab": it counts from the tag's bracket, not from
  // the start of the source.
  EXPECT_EQ(P.HPErrorSL->Get(1), "HTML Parser Error 106  at Pos=12");
  EXPECT_EQ(P.HPErrorSL->Get(2), "Last Src: <font size big=1>rest");
  // This line is the tag's source up to and including the character at the error position, here 12
  // characters ending in the b of "big".
  EXPECT_EQ(P.HPErrorSL->Get(3), "OK   Src: <font size b");
  // The cursor stays at the error: on "big".
  EXPECT_EQ(std::string(cur), "big=1>rest");
}

TEST(HTMLPortions, BlankFlagCarriesAcrossCallsAndListsAreReused) {
  TN_HTMLPortion P;
  const std::string src = "a <b x=1> c<b>";
  const char* cur = src.c_str();
  N_GetNextHTMLPortion(cur, P);
  EXPECT_EQ(P.HPText, "a ");
  // The flag records that the text ended in a blank. It outlives the tag in between, which is why
  // the blank before "c" is dropped two calls later.
  EXPECT_TRUE(P.HPFlags & N_hpfLastWasBlank);
  N_GetNextHTMLPortion(cur, P);
  EXPECT_EQ(P.HPAttribsSL->Count(), 1);
  // A plain pointer that owns nothing; P keeps the list.
  p3::TStringList* attrs = P.HPAttribsSL.get();
  N_GetNextHTMLPortion(cur, P);
  EXPECT_EQ(P.HPText, "c");
  EXPECT_FALSE(P.HPFlags & N_hpfLastWasBlank);
  N_GetNextHTMLPortion(cur, P);
  // Since the next tag empties and refills the same list, a caller must copy the attributes it
  // wants to keep before asking for another portion.
  EXPECT_EQ(P.HPAttribsSL.get(), attrs);  // the same list, emptied
  EXPECT_EQ(P.HPAttribsSL->Count(), 0);
}

TEST(HTMLPortions, ProtocolChannel) {
  const TempDir dir;  // the test's own
  const std::string file = dir.Os() + "/prot0.txt";
  p3::DeleteFile(file);
  // Makes one channel, number 0, which is then switched on and pointed at the file. The channels
  // are global, so the test has to free them again.
  N_InitProtChannels(1);
  (*N_ProtChannels)[0].Options = N_pcoOn;
  (*N_ProtChannels)[0].FileNamePattern = file;
  // The portions returned are ignored; only what the flag makes the parser write to channel 0
  // matters here.
  Walk("x <FONT size=3 style='a:b'>", N_hpfProtocol);
  N_ProtChannelCmd(0, 2, 0);
  const std::string text = p3::ReadFileBytes(file);
  N_FreeProtChannels();
  EXPECT_NE(text.find("TextPortion(2):x "), std::string::npos) << text;
  // The kind is logged as a number, so the value of N_hptOpenTag is part of the expected text.
  EXPECT_NE(text.find("*** HPPortionType:1, HPText:FONT"), std::string::npos) << text;
  EXPECT_NE(text.find("HPAttribsSL:"), std::string::npos);
  EXPECT_NE(text.find("SIZE=3"), std::string::npos);
  EXPECT_NE(text.find("HPStyleSL:"), std::string::npos);
  // Style names are upper-cased and values kept. The attribute itself is logged as STYLE=a:b,
  // which doesn't contain this text, so a match can come only from the style list.
  EXPECT_NE(text.find("A=b"), std::string::npos);
}

}  // namespace
