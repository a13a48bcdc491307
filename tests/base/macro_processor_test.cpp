// The macro-template processor: unresolved-name modes, markers and "{#"
// macros, unterminated and nested macros, defaults, indexes and sub-lists,
// the callback's drop result, counting, the reusable buffer, list expansion,
// and the statement language with its conditions and level errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_environment.h"
#include "base/macro_processor.h"
#include "platform/strings.h"

namespace {
p3::TStringList LineList(std::initializer_list<const char*> lines) {
  p3::TStringList l;
  for (const char* s : lines) l.Add(s);
  return l;
}

// The tests share the global K_MRProcessor, so its flags are put back to brace macros alone on
// both sides of each test. A case that switches them cannot affect the next one.
class MRProcess : public ::testing::Test {
protected:
  void SetUp() override {
    K_AInit0();
    K_MRProcessor->Flags = K_mrfBraceMacros;
  }
  void TearDown() override { K_MRProcessor->Flags = K_mrfBraceMacros; }
};
}  // namespace

TEST_F(MRProcess, ExpansionCases) {
  // In flags, 4 turns on the "{#" form and 2 turns on defaults such as Size=10. In the nested case
  // the first "#)" closes the macro, so the name is "A(#B"; mode 3 writes that name and the
  // remaining "#)" follows as plain text. An index counts from 0 and brings the whole line, so
  // "[2" gives "C=3" and not just "3".
  struct Case {
    const char* name;
    std::string source;
    std::vector<const char*> names;
    uint8_t mode, flags;
    // Positive means that many characters of the work buffer are the result. Zero means the source
    // text stands, which is also what a lone macro with an empty value gives. Negative means the
    // result is empty.
    int32_t sign;  // expected sign of the returned length
    // Counts unresolved macros by occurrence, not by name: A, B and A again make 3.
    int32_t count;
    std::string expected;
  } cases[] = {
      {"no macro", "plain text", {}, 0, 4, 0, 0, "plain text"},
      {"mode 0", "a(#X#)b", {}, 0, 4, 1, 1, "a <!-- Macro Error - name \"X\" not found -->!!! b"},
      {"mode 1", "a(#X#)b", {}, 1, 4, 1, 1, "ab"},
      {"mode 2", "a(#X#)b", {}, 2, 4, 1, 1, "a(#X#)b"},
      {"mode 3", "a(#X#)b", {}, 3, 4, 1, 1, "aXb"},
      {"mode 4", "a(#X#)b", {}, 4, 4, 1, 1, "ab"},
      {"mode 7 like 4", "a(#X#)b", {}, 7, 4, 1, 1, "ab"},
      {"lone unresolved mode 1", "(#X#)", {}, 1, 4, -1, 1, ""},
      {"lone unresolved mode 4", "(#X#)", {}, 4, 4, -1, 1, ""},
      {"empty value gives 0", "(#Y#)", {"Y="}, 1, 4, 0, 0, "(#Y#)"},
      {"resolved", "x(#A#)y(#B#)z", {"A=1", "B=22"}, 0, 4, 1, 0, "x1y22z"},
      {"name case ignored", "(#path#)", {"PATH=p"}, 0, 4, 1, 0, "p"},
      {"name not trimmed", "(# A #)", {"A=1"}, 3, 4, 1, 1, " A "},
      {"unterminated", "a(#b", {"b=1"}, 0, 4, 1, 0, "a(#b"},
      {"unterminated then brace", "a(#b {#X#}", {"X=1"}, 0, 4, 1, 0, "a(#b 1"},
      {"brace alone", "<{#X#}>", {"X=1"}, 0, 4, 1, 0, "<1>"},
      {"brace before start marker", "{#X#} (#Y#)", {"X=1", "Y=2"}, 0, 4, 1, 0, "{#X#} 2"},
      {"brace off", "<{#X#}>", {"X=1"}, 0, 0, 0, 0, "<{#X#}>"},
      {"brace mode 2 uses markers", "{#X#}", {}, 2, 4, 1, 1, "(#X#)"},
      {"nested: first end marker wins", "(#A(#B#)#)", {"B=1"}, 3, 4, 1, 1, "A(#B#)"},
      {"value not expanded again", "(#X#)", {"X=(#Y#)", "Y=1"}, 0, 4, 1, 0, "(#Y#)"},
      {"default when missing", "(#Size=10#)", {}, 0, 6, 1, 0, "10"},
      {"listed value wins", "(#Size=10#)", {"Size=5"}, 0, 6, 1, 0, "5"},
      {"default holding a point", "(#Ratio=0.5#)", {}, 0, 6, 1, 0, "0.5"},
      {"default needs flag", "(#Size=10#)", {}, 3, 4, 1, 1, "Size=10"},
      {"index", "(#[2#)", {"A=1", "B=2", "C=3"}, 0, 4, 1, 0, "C=3"},
      {"index with bracket", "(#[2]#)", {"A=1", "B=2", "C=3"}, 3, 4, 1, 1, "[2]"},
      {"index out of range", "(#[3#)", {"A=1", "B=2", "C=3"}, 1, 4, -1, 1, ""},
      {"index not a number", "(#[-1#)", {"A=1"}, 1, 4, -1, 1, ""},
      {"sub-name without sub-list", "(#A.b#)", {"A=1"}, 0, 4, 1, 0, "1"},
      {"counted", "(#A#)-(#B#)-(#A#)", {}, 1, 4, 1, 3, "--"},
      {"empty name", "a(##)b", {"=1"}, 3, 4, 1, 1, "ab"},
  };
  for (const Case& c : cases) {
    p3::TStringList names;
    for (const char* s : c.names) names.Add(s);
    K_MRProcessor->Flags = c.flags;
    std::string work;
    // The odd starting value shows that the count is written even when it is 0.
    int32_t count = -5;
    int32_t n = K_MacroReplaceText(c.source, work, &names, &count, c.mode);
    EXPECT_EQ(n > 0 ? 1 : n < 0 ? -1 : 0, c.sign) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(K_CopyMacroResult(work, n, c.source), c.expected) << c.name;
    // The string form must agree with the buffer form, including the cases where the length is
    // zero or negative.
    EXPECT_EQ(K_MacroReplaceString(c.source, &names, c.mode), c.expected) << c.name;
  }
}

TEST_F(MRProcess, SubListsByObject) {
  // Declared before names, so it outlives the list that holds its address.
  p3::TStringList sub = LineList({"q=7", "r=8"});
  p3::TStringList names = LineList({"P=pv"});
  // The object slot of a line is where a dotted name looks for its sub-list: P.q finds q=7 there,
  // while plain P still reads its own value pv.
  names.PutObject(0, &sub);
  names.AddObject("N=nv", reinterpret_cast<void*>(5));  // a number in the object slot, no list
  struct {
    const char* src;
    const char* expected;
  } cases[] = {{"(#P.q#)", "7"}, {"(#P.r#)", "8"}, {"<(#P.z#)>", "<>"}, {"(#P#)", "pv"}, {"(#N.q#)", "nv"},
               {"(#P.[1#)", "r=8"}};
  // Mode 3 would normally write an unresolved name, but a name missing from an existing sub-list
  // gives nothing: "<(#P.z#)>" becomes "<>". With no sub-list the part after the point is ignored,
  // so N.q gives nv.
  for (auto& c : cases) EXPECT_EQ(K_MacroReplaceString(c.src, &names, 3), c.expected) << c.src;
}

TEST_F(MRProcess, CallbackDropAndOwnMarkers) {
  TK_MRProcess p("<%", "%>", [](TK_MRProcess&, const std::string& name, std::string& value) -> uint8_t {
    if (name == "D") {
      value = "[d]";
      // The value itself is still written; what is dropped is the plain text after the macro, up
      // to the next macro or the end of the source.
      return K_mrDropText;
    }
    if (name == "E") {
      value = "[e]";
      return K_mrResolved;
    }
    // Unresolved hands the decision to Mode; mode 2, set below, puts the macro back with its
    // markers.
    return K_mrUnresolved;
  });
  p.Mode = 2;
  struct {
    const char* src;
    const char* expected;
  } cases[] = {
      {"x<%D%>dropped<%E%>y", "x[d][e]y"},
      {"x<%D%>all dropped to the end", "x[d]"},
      {"<%E%> and (#E#)", "[e] and (#E#)"},
      {"<%U%>!", "<%U%>!"},
  };
  for (auto& c : cases) {
    std::string work;
    int32_t n = p.ReplaceMacros(c.src, work);
    EXPECT_EQ(K_CopyMacroResult(work, n, c.src), c.expected) << c.src;
  }
}

TEST_F(MRProcess, WorkBufferAndCountOnly) {
  p3::TStringList names = LineList({"A=1"});
  TK_MRProcess p;
  p.Names = &names;
  // Longer than the result, to show that the buffer is not cut to length. A caller must use the
  // returned length and not work.size().
  std::string work(40, 'Z');
  int32_t n = p.ReplaceMacros("<(#A#)>", work);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(work.substr(0, 3), "<1>");
  EXPECT_EQ(work.substr(3), std::string(37, 'Z'));  // left over from earlier use

  // No macro: Work is not touched.
  work.assign("keep");
  EXPECT_EQ(p.ReplaceMacros("no macros", work), 0);
  EXPECT_EQ(work, "keep");

  // Count only: nothing written; unresolved macros counted.
  p.Flags |= K_mrfCountOnly;
  // Mode 3 would write the names B and C if anything were written at all.
  p.Mode = 3;
  int32_t count = 0;
  work.assign("keep");
  // With counting only, -1 says that some macro is unresolved and 0 that none is; it does not mean
  // an empty result here.
  EXPECT_EQ(p.ReplaceMacros("(#A#)(#B#)(#C#)", work, &count), -1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(work, "keep");
  EXPECT_EQ(p.ReplaceMacros("(#A#)", work, &count), 0);
  EXPECT_EQ(count, 0);

  // A long expansion grows the buffer.
  p.Flags = K_mrfBraceMacros;
  // Each piece "ab(#A#)" shrinks from 7 characters to 3, so 5000 of them give 15000, far beyond
  // the 4 characters work holds at this point.
  std::string src;
  for (int i = 0; i < 5000; ++i) src += "ab(#A#)";
  n = p.ReplaceMacros(src, work);
  ASSERT_EQ(n, 15000);
  EXPECT_EQ(work.substr(0, 6), "ab1ab1");
}

TEST_F(MRProcess, ReplaceStringsByMode) {
  p3::TStringList names = LineList({"A=1"});
  p3::TStringList lines = LineList({"x(#A#)", "(#B#)", "y(#B#)", "plain", "(#A#)(#B#)"});
  // Taken first because the call below edits lines in place.
  p3::TStringList copy = lines;
  // Mode 4 deletes each line that has an unresolved macro, even if other macros in it were
  // resolved: "(#A#)(#B#)" goes although A is known.
  K_MacroReplaceStrings(lines, &names, 4);
  EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{"x1", "plain"}));
  K_MacroReplaceStrings(copy, &names, 1);
  // The lone unresolved macro gives -1: the line stays as it was.
  EXPECT_EQ(copy.ToVector(), (std::vector<std::string>{"x1", "(#B#)", "y", "plain", "1"}));
}

TEST_F(MRProcess, Statements) {
  // Conditions are read from left to right without precedence: for C AND A OR B with 0, 0, 1 the
  // AND gives 0 and the OR then gives 1. A true value before OR ends the reading, so A OR B AND C
  // with 1, 0, 0 is true. Comparing a missing variable is false for both EQ and NE. Statements in
  // an inactive branch do not run, so a var there sets nothing. An expansion that drops everything
  // returns the source text, which is why some cases end in a point or "!" to keep the result
  // non-empty.
  struct Case {
    const char* name;
    const char* text;
    std::vector<const char*> vars;
    const char* expected;
  } cases[] = {
      {"if true", "(%var A 1%)(%if A%)yes(%else%)no(%end%)", {}, "yes"},
      {"if false", "(%var A 0%)(%if A%)yes(%else%)no(%end%)", {}, "no"},
      {"given variables", "(%if A%)yes(%else%)no(%end%)!", {"A=True"}, "yes!"},
      {"variable reads false", "(%if A%)yes(%else%)no(%end%)", {"A=no"}, "no"},
      {"missing variable", "(%if A%)yes(%else%)no(%end%)", {}, "no"},
      {"var with equals", "(%var A=1%)(%if A%)y(%end%)", {}, "y"},
      {"var keeps value", "(%var A%)(%if A%)y(%else%)n(%end%)", {"A=1"}, "y"},
      {"new var is empty", "(%var Z%)(%if Z EQ ''%)empty(%end%)", {}, "empty"},
      {"AND", "(%if A AND B%)t(%else%)f(%end%)", {"A=0", "B=1"}, "f"},
      {"OR", "(%if A OR B%)t(%else%)f(%end%)", {"A=1", "B=0"}, "t"},
      {"OR after true ends reading", "(%if A OR B AND C%)t(%else%)f(%end%)", {"A=1", "B=0", "C=0"}, "t"},
      {"OR then AND", "(%if A OR B AND C%)t(%else%)f(%end%)", {"A=0", "B=1", "C=0"}, "f"},
      {"left to right 2", "(%if C AND A OR B%)t(%else%)f(%end%)", {"A=0", "B=1", "C=0"}, "t"},
      {"NOT", "(%if NOT A%)t(%else%)f(%end%)", {"A=0"}, "t"},
      {"EQ ignores Latin case", "(%if A EQ abc%)t(%else%)f(%end%)", {"A=ABC"}, "t"},
      {"NE", "(%if A NE abc%)t(%else%)f(%end%)", {"A=abd"}, "t"},
      {"EQ against a variable", "(%if A EQ B%)t(%else%)f(%end%)", {"A=5", "B=5"}, "t"},
      {"EQ of missing variable", "(%if Q EQ x%)t(%else%)f(%end%)", {}, "f"},
      {"NE of missing variable", "(%if Q NE x%)t(%else%)f(%end%)", {}, "f"},
      {"NOT after compare", "(%if NOT A EQ 1%)t(%else%)f(%end%)", {"A=1"}, "f"},
      {"quoted value", "(%var T 'a b'%)(%if T EQ \"A B\"%)ok(%end%)", {}, "ok"},
      {"junk ends condition", "(%if A junk B%)t(%else%)f(%end%)", {"A=1", "B=0"}, "t"},
      {"empty endif condition", "(%if A%)x(%else%)y(%endif%)z", {"A=0"}, "yz"},
      {"endif after taken branch", "(%if A%)x(%else%)y(%endif%)z", {"A=1"}, "xz"},
      {"elseif first", "(%if A%)a(%elseif B%)b(%else%)c(%end%)", {"A=1", "B=1"}, "a"},
      {"elseif second", "(%if A%)a(%elseif B%)b(%else%)c(%end%)", {"A=0", "B=1"}, "b"},
      {"elseif none", "(%if A%)a(%elseif B%)b(%else%)c(%end%)", {"A=0", "B=0"}, "c"},
      {"nested inactive", "(%if A%)<(%if B%)b(%else%)nb(%end%)>(%end%)!", {"A=0", "B=1"}, "!"},
      {"nested active", "(%if A%)<(%if B%)b(%else%)nb(%end%)>(%end%)!", {"A=1", "B=0"}, "<nb>!"},
      {"unknown macro stays", "a(%X%)b", {}, "a(%X%)b"},
      {"unknown macro in inactive branch", "(%if A%)(%X%)q(%end%)r", {}, "r"},
      {"var in inactive branch", "(%if A%)(%var B 1%)(%end%)(%if B%)b(%end%).", {}, "."},
      {"all dropped gives the text back", "(%if A%)x(%end%)", {}, "(%if A%)x(%end%)"},
      {"else branch skipped whole", "(%if A%)x(%else%)y(%var B 1%)z(%end%)(%if B%)B(%end%)", {"A=1"}, "x"},
      {"elseif after taken branch", "(%if A%)x(%elseif B%)y(%X%)z(%end%)", {"A=1", "B=1"}, "x"},
      {"statement keywords any case", "(%VAR A 1%)(%If A%)y(%END%)", {}, "y"},
  };
  for (const Case& c : cases) {
    // A new list for each case, so that variables set by one text cannot reach the next.
    p3::TStringList vars;
    for (const char* s : c.vars) vars.Add(s);
    EXPECT_EQ(K_MacroExecStatements(c.text, "(%", "%)", &vars), c.expected) << c.name;
  }
  // The processor's markers and mode are restored.
  EXPECT_EQ(K_MRProcessor->MacroStart(), "(#");
  EXPECT_EQ(K_MRProcessor->MacroEnd(), "#)");
}

TEST_F(MRProcess, StatementLevelErrors) {
  std::string deep;
  for (int i = 0; i < 9; ++i) deep += "(#if A#)";
  // Empty marker arguments leave "(#" and "#)" in force, and var works without a caller's list. A
  // is set first so that all nine conditions hold and the x is reached.
  EXPECT_EQ(K_MacroExecStatements("(#var A 1#)" + deep + "x", "", "", nullptr), "x");  // nine levels are fine
  // The tenth open level is the error. A is not set in this text, so the inner ifs lie in an
  // inactive branch and still count as levels.
  EXPECT_THROW(K_MacroExecStatements(deep + "(#if A#)", "", "", nullptr), TK_MRProcessError);
  EXPECT_THROW(K_MacroExecStatements("a(#end#)", "", "", nullptr), TK_MRProcessError);
  // The first end closes the only open level, which leaves the second without an if.
  EXPECT_THROW(K_MacroExecStatements("(#if A#)(#end#)(#end#)", "", "", nullptr), TK_MRProcessError);
  // After an error the processor is usable again, markers and mode intact.
  EXPECT_EQ(K_MRProcessor->MacroStart(), "(#");
  p3::TStringList names = LineList({"A=1"});
  // Resolving A from the list again shows that plain replacement works after the exceptions above.
  EXPECT_EQ(K_MacroReplaceString("(#A#)", &names, 0), "1");
}

TEST_F(MRProcess, EmptyMarkersAreIgnored) {
  TK_MRProcess p("", "");
  EXPECT_EQ(p.MacroStart(), "(#");
  p.SetMacroStart("");
  p.SetMacroEnd("");
  EXPECT_EQ(p.MacroEnd(), "#)");
  // Non-empty markers replace the earlier pair entirely, so "(#A#)" below is plain text.
  p.InitMacroParams("[[", "]]");
  p3::TStringList names = LineList({"A=1"});
  p.Names = &names;
  std::string work;
  int32_t n = p.ReplaceMacros("[[A]] (#A#)", work);
  // The empty fallback differs from the source on purpose: a length of 0 would give "" here and
  // fail, so the text must come from work.
  EXPECT_EQ(K_CopyMacroResult(work, n, ""), "1 (#A#)");
}
