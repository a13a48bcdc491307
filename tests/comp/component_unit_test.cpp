// The generated script unit of a component: its text for a parent and
// child against a golden file, compiled; procedure bodies by a table; the
// "_UP" macros; the three macro kinds in their order; kind-1 set-params
// entries run through the unit; a unit that does not compile.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "comp_units.h"
#include "draw/context.h"
#include "platform/strings.h"
#include "spl/hooks.h"
#include "draw/script_routines.h"

namespace {

struct CompUnitTest : CompUnitsTest {
  // Compile errors are kept here instead of shown.
  struct Errors {
    std::vector<std::string> lines;
    void ShowCompileError(TN_UDBase*, const std::string& unit, int32_t col, int32_t row, int32_t, int32_t,
                          const std::string& msg) {
      lines.push_back(unit + " " + std::to_string(row) + ":" + std::to_string(col) + " " + msg);
    }
  } errors;
  std::unique_ptr<p3test::HooksScope<TK_SPLCompileErrorHooks>> errScope;
  TN_GlobCont G;
  static void SetUpTestSuite() {
    CompUnitsTest::SetUpTestSuite();
    // The process-wide empty text of "CSItemKeyPDyn" is made on first use.
    p3::HeapInit();
    N_EmptyTextSlot();
  }
  void SetUp() override {
    CompUnitsTest::SetUp();
    errScope = std::make_unique<p3test::HooksScope<TK_SPLCompileErrorHooks>>(K_SetSPLCompileErrorHooks,
                                                                             p3test::CompileErrorHooksOf(errors));
  }
  void TearDown() override {
    errScope.reset();
    CompUnitsTest::TearDown();
  }
  static std::string Text() { return N_CompUnitText().Text(); }
};

TEST_F(CompUnitTest, GeneratedUnitOfAParentAndChildEqualsTheGoldenFile) {
  TN_UDCompBase* parent = Keep(NewComp("Parent"));
  parent->AddStaticUserParInt("Level", "the level", 2);
  TN_UDCompBase* c = NewComp("Child");
  parent->AddOneChild(c);
  // User params 0 to 4: Integer, String, an Integer array, Double Scale at
  // index 3, a code-space item.
  c->AddStaticUserParInt("Count", "count", 4);
  N_AddUserPar(c->R.get(), "Title", "title", 1, TK_SPLDataType(K_isString, 0));
  N_AddUserPar(c->R.get(), "Values", "values", 3, TK_SPLDataType(K_isInteger, 0));
  N_AddUserPar(c->R.get(), "Scale", "scale", 1, TK_SPLDataType(K_isDouble, 0));
  N_AddUserPar(c->R.get(), "Item", "code item", 1, Type("TN_CodeSpaceItem"));
  N_AddUserPar(c->R.get(), "", "no name: no declaration", 1, TK_SPLDataType(K_isInteger, 0));
  TN_CCompBase& cb = c->GetStaticParams()->CCompBase;
  cb.CBSPLGlobals.Assign("Total: integer;\nprocedure Twice(); begin Total := 2 * _1Count; end;");
  K_PutUDRefAt(cb.CBUDBase1.Raw, parent);
  parent->RefCounter++;
  Entry(c, 1, 1).SPProcText.Assign("3 + 4");
  Entry(c, 1, 0);
  Entry(c, 2, 1).SPProcText.Assign("var S: string; begin S := 'x'; _ResStr := S");
  TN_UDCompBase::InitSubTreeRunTime(parent, 0);
  c->ParentComp = parent;
  c->GCont = &G;
  c->BuildSPLUnitText();
  const std::string file = std::string(P3_FIXTURES) + "/comp/generated_unit.txt";
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << Text();
  std::ifstream in(file, std::ios::binary);
  std::stringstream want;
  want << in.rdbuf();
  p3::TStringList w, g;
  w.SetText(want.str());
  g.SetText(Text());
  ASSERT_EQ(g.Count(), w.Count());
  for (int i = 0; i < g.Count(); ++i) EXPECT_EQ(g[i], w[i]) << "line " << i + 1;
  EXPECT_TRUE(c->CompileSPLUnit()) << (errors.lines.empty() ? "" : errors.lines[0]);
  EXPECT_NE(c->SPLUnit, nullptr);
  // The globals reach the user params.
  double scale = 2.5;
  std::memcpy(c->GetCurUserParValue("Scale")->ElemPtr(0), &scale, 8);
  c->SetSPLGlobals();
  std::string out;
  N_CompUnitProcPrefix = "T";
  N_CompUnitProcCounter = 1;
  EXPECT_TRUE(c->RunSPLProcStr("SPProc1", out));
  EXPECT_EQ(out, "7");
  EXPECT_TRUE(c->RunSPLProcStr("SPProc3", out));
  EXPECT_EQ(out, "x");
  EXPECT_TRUE(c->RunSPLProcStr("NoSuchProc", out));
  EXPECT_EQ(out, "");
  c->ParentComp = nullptr;
  TN_UDCompBase::ClearSubTreeRunTime(parent);
  K_PutUDRefAt(c->GetStaticParams()->CCompBase.CBUDBase1.Raw, nullptr);
  parent->RefCounter--;
}

TEST_F(CompUnitTest, ProcedureBodies) {
  struct Row {
    const char* text;
    const char* body;
  };
  const Row rows[] = {
      {"3 + 4", "begin _ResStr=3 + 4; end;"},
      {"VAR X: integer; begin _ResStr := 'a'", "VAR X: integer; begin _ResStr := 'a'; end;"},
      {" \r\n var X: integer; begin", " \r\n var X: integer; begin; end;"},
      {"Begin _ResStr := 'b'", "Begin _ResStr := 'b'; end;"},
      {"begx", "begx; end;"},  // "BEG" is enough
      {"", "begin _ResStr=\"\"; end;"},
      {" \r\n \n", "begin _ResStr=\"\"; end;"},
  };
  auto* c = Keep(NewComp("C"));
  N_CompUnitText().Clear();
  N_CompUnitProcPrefix = "P";
  N_CompUnitProcCounter = 5;
  int n = 5;
  for (const Row& r : rows) {
    std::string macro;
    EXPECT_TRUE(c->AddSPLProcText(r.text, macro));
    EXPECT_EQ(macro, "(#P" + std::to_string(n) + "#)");
    const p3::TStringList& L = N_CompUnitText();
    ASSERT_GE(L.Count(), 3);
    EXPECT_EQ(L[L.Count() - 3], "procedure P" + std::to_string(n) + "();");
    EXPECT_EQ(L[L.Count() - 2], r.body) << r.text;
    EXPECT_EQ(L[L.Count() - 1], "");
    ++n;
  }
}

TEST_F(CompUnitTest, UPMacros) {
  TN_UDCompBase* parent = Keep(NewComp("Parent"));
  N_AddUserPar(parent->R.get(), "Who", "", 1, TK_SPLDataType(K_isString, 0));
  parent->SetStaticUserParStr("Who", "parent");
  TN_UDCompBase* c = NewComp("C");
  parent->AddOneChild(c);
  TN_UDCompBase* c8 = NewComp("C8");
  parent->AddOneChild(c8);
  N_AddUserPar(c8->R.get(), "Who", "", 1, TK_SPLDataType(K_isString, 0));
  c8->SetStaticUserParStr("Who", "eight");
  N_AddUserPar(c->R.get(), "Title", "", 1, TK_SPLDataType(K_isString, 0));
  c->SetStaticUserParStr("Title", "Map");
  c->AddStaticUserParInt("N", "", 5);
  K_PutUDRefAt(c->GetStaticParams()->CCompBase.CBUPComp8.Raw, c8);
  c->GetStaticParams()->CCompBase.CBFlags1 = N_cbfUPMacros;
  TN_UDCompBase::InitSubTreeRunTime(parent, 0);
  c->ParentComp = parent;
  struct Row {
    const char* text;
    const char* want;
  };
  const Row rows[] = {
      {"_UP1_Title_", "Map"},
      {"A _UP1_Title_ and _UP1_Title_.", "A Map and Map."},
      {"_UP1_N_", "_UP1_N_"},          // an Integer param stays
      {"_UP7_Title_", "_UP7_Title_"},  // another digit stays
      {"_UP1_Missing_", "_UP1_Missing_"},
      {"_UP2_Who_ _UP8_Who_ _UP9_Who_", "parent eight _UP9_Who_"},
      {"_UP1_Title", "_UP1_Title"},  // no closing "_"
      {"_UP1_ThisNameIsFarTooLongToBeAMacroName_", "_UP1_ThisNameIsFarTooLongToBeAMacroName_"},
      {"", ""},
  };
  for (const Row& r : rows) {
    std::string t = r.text;
    const bool changed = c->ExpandUPMacros(t);
    EXPECT_EQ(t, r.want) << r.text;
    EXPECT_EQ(changed, std::string(r.text) != r.want) << r.text;
  }
  // Without the flag nothing is replaced.
  c->GetCurParams()->CCompBase.CBFlags1 = 0;
  std::string t = "_UP1_Title_";
  EXPECT_FALSE(c->ExpandUPMacros(t));
  K_PutUDRefAt(c->GetStaticParams()->CCompBase.CBUPComp8.Raw, nullptr);
  K_PutUDRefAt(c->GetCurParams()->CCompBase.CBUPComp8.Raw, nullptr);
  c->ParentComp = nullptr;
}

// A component whose macro texts are its comment and auxiliary text.
class MacroComp : public TN_UDCompBase {
public:
  void CollectMacroTexts() override {
    TN_UDCompBase::CollectMacroTexts();
    GCont->AddStrForMacros(&GetCurParams()->CCompBase.CBComment);
    GCont->AddStrForMacros(&GetCurParams()->CCompBase.CBAuxText);
  }
};

TEST_F(CompUnitTest, MacroKindsInTheirOrder) {
  auto* c = Keep(NewComp<MacroComp>("M"));
  N_AddUserPar(c->R.get(), "Title", "", 1, TK_SPLDataType(K_isString, 0));
  c->SetStaticUserParStr("Title", "T1");
  c->AddStaticUserParInt("N", "", 6);
  TN_CCompBase& cb = c->GetStaticParams()->CCompBase;
  cb.CBFlags1 = N_cbfUPMacros | N_cbfSPLMacros | N_cbfMRMacros;
  // Bit 2 first makes the SPL macro's text; bit 4 runs it; bit 8 last.
  cb.CBComment.Assign("[(#'_UP1_Title_' + IntegerToString(_1N * 7)#)]");
  cb.CBAuxText.Assign("(##var X=1##)(##if X##)yes(##else##)no(##end##)-_UP1_Title_");
  TN_UDCompBase::InitSubTreeRunTime(c, 0);
  c->GCont = &G;
  c->ExpandMacros();
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBComment.Str(), "[T142]") << (errors.lines.empty() ? "" : errors.lines[0]);
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBAuxText.Str(), "yes-T1");
  EXPECT_EQ(cb.CBComment.Str(), "[(#'_UP1_Title_' + IntegerToString(_1N * 7)#)]");  // static params unchanged
  // A unit that does not compile: SPLUnit nil, the texts keep their
  // call macros, nothing else changes.
  TN_UDCompBase::InitSubTreeRunTime(c, 0);
  c->GetCurParams()->CCompBase.CBFlags1 = N_cbfSPLMacros;
  c->GetCurParams()->CCompBase.CBComment.Assign("(#NoSuchName + #)");
  c->GetCurParams()->CCompBase.CBAuxText.Assign("plain");
  c->ExpandMacros();
  EXPECT_EQ(c->SPLUnit, nullptr);
  EXPECT_FALSE(errors.lines.empty());
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBAuxText.Str(), "plain");
  c->GCont = nullptr;
}

TEST_F(CompUnitTest, KindOneEntryGivesItsResult) {
  // The entry's expression gives the text its destination is parsed from:
  // a number becomes its text in the unit's result string.
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"3 + 4", 7}, {"$10 + 1", 17}, {"2 * (3 + 4) - 1", 13}, {"IntegerToString(3 + 4)", 7}, {"'4' + '2'", 42}};
  for (const Case& k : cases) {
    auto* c = Keep(NewComp("C"));
    c->AddStaticUserParInt("Sum", "", 0);
    // First entry: the unit is built and compiled by a kind-2 entry.
    Entry(c, 0, 2);
    TN_OneSetParam& e = Entry(c, 0, 1);
    e.SPProcText.Assign(k.text);
    e.SPDstField.Assign("CCompBase.CBUserParams[0].UPValue[0]");
    TN_UDCompBase::InitSubTreeRunTime(c, 0);
    c->GCont = &G;
    c->BuildSPLUnitText();
    ASSERT_TRUE(c->CompileSPLUnit()) << k.text << ": " << (errors.lines.empty() ? "" : errors.lines[0]);
    c->SetParams(0);
    EXPECT_EQ(c->GetCurUserParInt("Sum"), k.want) << k.text;
    // Without a unit the entry does nothing.
    c->FreeSPLUnit();
    TN_UDCompBase::InitSubTreeRunTime(c, 0);
    c->SetParams(0);
    EXPECT_EQ(c->GetCurUserParInt("Sum"), 0) << k.text;
    c->GCont = nullptr;
  }
  auto* c = Keep(NewComp("C"));
  c->GCont = &G;
  // The result of a script placeholder.
  std::string out = "unchanged";
  c->GetMSOProcResult("'v' + IntegerToString(2 * 21)", out);
  EXPECT_EQ(out, "v42");
  out = "unchanged";
  c->GetMSOProcResult("2 * 21", out);
  EXPECT_EQ(out, "42");
  out = "unchanged";
  c->GetMSOProcResult("NoSuchThing(", out);
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(c->SPLUnit, nullptr);
  c->GCont = nullptr;
}

}  // namespace
