// The Word and Excel action procedures on the recording fake of the
// document interface: the table text and sizes (transposed, cut to 63
// columns), WordCreateTable1 with and without the macros (the parameter
// string, the clipboard, the table calls), the Word operations, the button
// faces, the debug information only under MEDebFlags $2, and no Word.
#include "raster/office_actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/clipboard_text.h"
#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/ini_values.h"
#include "base/show_info.h"
#include "base/temp_folders.h"
#include "comp/comp_units.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "draw/office_fake.h"
#include "draw/word_export.h"
#include "forms/hooks.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/messages.h"

namespace {

// The fixture replaces process-wide state (the files environment, the current memory ini, the
// clipboard and show-info hooks, the N_MEGlobObj globals) with objects of its own, and TearDown
// puts the old state back. A test writes its settings with Flags, installs Fake and passes Args()
// to a procedure, which reaches G through the component. Fake.Install is left to the tests because
// one of them must run without Word.
struct OfficeActionsTest : CompUnitsTest {
  TempDir Dir;
  std::string SavedEnv;
  p3::TMemIniFile* PrevIni = nullptr;
  p3::TMemIniFile Ini;
  p3::LocalClipboard Clip;
  // Both scopes are optional so that SetUp can open them midway and TearDown can close them at a
  // fixed point, rather than with the members' lifetime.
  std::optional<p3test::HooksScope<p3::TClipboardHooks>> ClipScope;
  std::optional<p3test::HooksScope<TN_ShowInfoHooks>> InfoScope;
  std::vector<std::string> Info;
  p3test::OfficeFake Fake;
  TN_GlobCont G;
  TN_UDCompBase* Act = nullptr;

  void SetUp() override {
    CompUnitsTest::SetUp();
    K_AInit0();
    // Taken before Clear, because TearDown rebuilds the whole environment from this text.
    SavedEnv = K_FilesEnv->Text();
    K_FilesEnv->Clear();
    K_FilesEnv->Add("TmpFiles=" + Dir.Sys() + "Tmp\\");
    K_FilesEnv->Add("OutFiles=" + Dir.Sys() + "Out\\");
    p3::ForceDirectories(Dir.Sys() + "Tmp");
    p3::ForceDirectories(Dir.Sys() + "Out");
    PrevIni = N_CurMemIni;
    // The global now points into this fixture, so PrevIni has to be back in place before the
    // fixture is destroyed.
    N_CurMemIni = &Ini;
    N_CreateMEGlobals();
    ClipScope.emplace(p3::SetClipboardHooks, Clip.Hooks());
    // Starting from a copy of the current hooks replaces Text alone; the lines shown are then
    // collected in Info.
    TN_ShowInfoHooks H = N_ShowInfoHooks();
    H.Text = [this](const std::string& S) { Info.push_back(S); };
    InfoScope.emplace(N_SetShowInfoHooks, H);
    Act = Keep(NewComp("Act"));
    // The procedures get their context through CAComp's GCont, so Act needs no data of its own.
    Act->GCont = &G;
  }
  void TearDown() override {
    // The shared Word objects go first, while the hooks, the globals and the ini they were used
    // with are still installed; the rest is then undone in the reverse of SetUp's order.
    G.GCWordServer.reset();
    G.GCWordDoc.reset();
    G.GCPSDoc.reset();
    G.GCWordInsRange.reset();
    InfoScope.reset();
    ClipScope.reset();
    N_FreeMEGlobals();
    N_CurMemIni = PrevIni;
    K_FilesEnv->SetText(SavedEnv);
    CompUnitsTest::TearDown();
  }
  // The settings in their SPL text forms (the set and the enumeration).
  void Flags(int32_t WordFlags, int32_t PSMode) {
    // PSMode is the index into this table and must be 0 to 6, as nothing checks it; 3 writes
    // psmSharedMem.
    static const char* const Modes[] = {"psmNotGiven", "psmFile",      "psmClipboardByAPI", "psmSharedMem",
                                        "psmPSDocVar", "psmPSDocText", "psmPSDocClb"};
    // Bit 0 of WordFlags alone counts here: 1 writes the set with wfUseVBA, 0 the empty set.
    Ini.WriteString("VBAParams", "WordFlags", (WordFlags & 1) ? "[wfUseVBA]" : "[]");
    Ini.WriteString("VBAParams", "WordPSMode", Modes[PSMode]);
  }
  // A data component with an NC x NR "ValTexts" ("c,r"), row and column names.
  TN_UDCompBase* Data(int32_t NC, int32_t NR) {
    auto* U = Keep(NewComp("Hist"));
    auto Strings = [U](const char* Name, int32_t Cols, int32_t Rows, auto Text) {
      // Cols * Rows strings are created first and then given their shape, so a single running
      // index can fill both the matrix and the one-column name lists.
      TK_RArray* A = U->GetOrAddStaticUserPar(Name, "", Cols * Rows, TK_SPLDataType(K_isString, 0))->UPValue.Get();
      A->ASetColsRows(Cols, Rows);
      for (int32_t i = 0; i < Cols * Rows; ++i) static_cast<K_PackedString*>(A->ElemPtr(i))->Assign(Text(i));
    };
    // Cells run row by row and each text names its own column and row: with NC = 3, index 4
    // becomes "1,1".
    Strings("ValTexts", NC, NR, [NC](int32_t i) { return std::to_string(i % NC) + "," + std::to_string(i / NC); });
    Strings("LHRowNames", 1, NR, [](int32_t i) { return "R" + std::to_string(i); });
    Strings("LHColNames", 1, NC, [](int32_t i) { return "C" + std::to_string(i); });
    return U;
  }
  TN_ActArgs Args() {
    TN_ActArgs A;
    A.Comp = Act;
    return A;
  }
};

}  // namespace

TEST(WordTableText, SizesAndText) {
  struct Row {
    int32_t NC, NR;
    bool Transpose;
    int32_t Cols, Rows;
  };
  // The names add one column and one row, so 3x2 gives 4x3, or 3x4 transposed. The 63 limit
  // applies after that and after transposing: 100 columns would need 101 and are cut, 100 rows are
  // cut once they become columns, and 62 columns just fit.
  const Row Rows[] = {{3, 2, false, 4, 3},   {3, 2, true, 3, 4},    {100, 2, false, 63, 3},
                      {2, 100, true, 63, 3}, {62, 1, false, 63, 2}, {1, 1, false, 2, 2}};
  for (const Row& R : Rows) {
    SCOPED_TRACE(std::to_string(R.NC) + "x" + std::to_string(R.NR) + (R.Transpose ? " T" : ""));
    std::vector<std::string> V(size_t(R.NC * R.NR), "v");
    const TN_WordTableText T = N_WordTableText(V, R.NC, R.NR, {}, {}, R.Transpose);
    EXPECT_EQ(T.Cols, R.Cols);
    EXPECT_EQ(T.Rows, R.Rows);
    // every line holds Cols cells
    size_t Lines = 1, Tabs = 0;
    // Line breaks separate the rows and none follows the last, hence the count from 1. Tabs
    // separate cells, so 4 columns by 3 rows need 3 * 3 = 9.
    for (char C : T.Text) {
      Lines += C == '\n';
      Tabs += C == '\t';
    }
    EXPECT_EQ(Lines, size_t(R.Rows));
    EXPECT_EQ(Tabs, size_t(R.Rows * (R.Cols - 1)));
  }
  const std::vector<std::string> V = {"a", "b", "c", "d", "e", "f"};  // 3 columns, 2 rows
  // The corner cell is empty, so the text begins with a tab.
  EXPECT_EQ(N_WordTableText(V, 3, 2, {"r0", "r1"}, {"c0", "c1", "c2"}, false).Text,
            "\tc0\tc1\tc2\r\nr0\ta\tb\tc\r\nr1\td\te\tf");
  // Transposing picks every third value: c0 takes indexes 0 and 3, which are a and d.
  EXPECT_EQ(N_WordTableText(V, 3, 2, {"r0", "r1"}, {"c0", "c1", "c2"}, true).Text,
            "\tr0\tr1\r\nc0\ta\td\r\nc1\tb\te\r\nc2\tc\tf");
}

TEST_F(OfficeActionsTest, CreateTableWithMacros) {
  Flags(1, N_psmDocText);
  Fake.Install();
  TN_ActArgs A = Args();
  A.CAUDBase1 = Data(3, 2);
  A.CAStr1 = "MakeTable";
  N_WordCreateTable1(A);
  auto PSDoc = std::dynamic_pointer_cast<p3test::FakeWordDoc>(G.GCPSDoc);
  ASSERT_TRUE(PSDoc);
  // The size counts the name cells too: 3x2 data is passed as 4 columns and 3 rows.
  EXPECT_EQ(PSDoc->Data().Text, "4%%3%%10.0");
  EXPECT_EQ(K_GetTextFromClipboard(), "\tC0\tC1\tC2\r\nR0\t0,0\t1,0\t2,0\r\nR1\t0,1\t1,1\t2,1");
  EXPECT_EQ(Fake.Log.Calls.back(), "Word.Run MakeTable");
  // transposed: 3 columns, 4 rows
  A.CAFlags = 0x100;
  // PSDoc still points to the document of the first run, so the next check also requires this run
  // to write its parameters into that same document.
  N_WordCreateTable1(A);
  EXPECT_EQ(PSDoc->Data().Text, "3%%4%%10.0");
}

TEST_F(OfficeActionsTest, CreateTableWithoutMacros) {
  Flags(0, 3);
  Fake.Install();
  TN_ActArgs A = Args();
  A.CAUDBase1 = Data(3, 2);
  A.CAFlags = 0x100;
  G.StartWordServer();
  G.GCWordDoc = Fake.Word->NewDoc("Main", "Text");
  // Starting the server and creating the document are logged too; clearing here lets the whole log
  // be compared with Want.
  Fake.Log.Calls.clear();
  N_WordCreateTable1(A);
  // "Text" has 4 characters, the added paragraph brings the end to 5, and the table goes in at the
  // empty range 5..5. Its size, 4 x 3, is rows by columns, the reverse of the parameter string's
  // order.
  const std::vector<std::string> Want = {
      "Main.InsertParagraphAfter 4",
      "Main.MoveStart 1 1",
      "Main.Tables.Add 4 x 3 at 5..5",
      "Main.Table.Select",
      "Document2.Paste 0",  // the selection of the fake is its active document's content
      "Main.Table.Look 10 Arial align 1 break 0 borders 1 row1 2 bold 1 col1 bold 1 fit 1",
  };
  ASSERT_EQ(Fake.Log.Calls.size(), Want.size());
  // The paste counts towards the length, but its text is not compared, since the document name
  // depends on which one the fake holds active.
  for (size_t i = 0; i < Want.size(); ++i)
    if (i != 4) {
      EXPECT_EQ(Fake.Log.Calls[i], Want[i]);
    }
  EXPECT_EQ(K_GetTextFromClipboard(), "\tR0\tR1\r\nC0\t0,0\t0,1\r\nC1\t1,0\t1,1\r\nC2\t2,0\t2,1");
  // a component without the three string arrays: nothing happens
  Fake.Log.Calls.clear();
  A.CAUDBase1 = Keep(NewComp("Empty"));
  N_WordCreateTable1(A);
  EXPECT_TRUE(Fake.Log.Calls.empty());
}

TEST_F(OfficeActionsTest, WordOperationsIconsAndInfo) {
  Flags(0, 3);
  Fake.Install();
  struct Row {
    const char* What;
    int32_t Flags;
    std::vector<std::string> Calls;  // the log's tail
  };
  // The operation number is the hex digit above the low byte, so 0x200 is operation 2. CAStr1
  // serves as the printer name in operation 2 and as the macro name in operation 3.
  const Row Rows[] = {
      {"op 2 printer", 0x200, {"Word.ActivePrinter PDF", "Word.PrintOut 1"}},
      {"op 3 macro", 0x300, {"Word.Run PDF"}},
      {"op 5 nothing", 0x500, {}},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    G.StartWordServer();
    Fake.Log.Calls.clear();
    TN_ActArgs A = Args();
    A.CAFlags = R.Flags;
    A.CAStr1 = "PDF";
    A.CAInt3 = 1;
    N_WordActions(A);
    EXPECT_EQ(Fake.Log.Calls, R.Calls);
  }
  // op 1 on the current range: paste, collapse, page break
  G.GCWordDoc = Fake.Word->NewDoc("Main", "abc");
  // The range covers all of "abc", so the paste replaces it; after the collapse the break lands at
  // 2, the length of "XY".
  G.GCWordInsRange = G.GCWordDoc->Content();
  K_PutTextToClipboard("XY", false);
  Fake.Log.Calls.clear();
  TN_ActArgs A = Args();
  A.CAFlags = 0x100;
  N_WordActions(A);
  EXPECT_EQ(Fake.Log.Calls, (std::vector<std::string>{"Main.Paste 0", "Main.InsertBreak 7 at 2"}));
  EXPECT_EQ(std::dynamic_pointer_cast<p3test::FakeWordDoc>(G.GCWordDoc)->Data().Text, "XY\f");
  // op 4: nothing without MEDebFlags $2
  A.CAFlags = 0x400;
  N_MEGlobObj->MEDebFlags = 0;
  N_WordActions(A);
  EXPECT_TRUE(Info.empty());
  N_MEGlobObj->MEDebFlags = 2;
  N_WordActions(A);
  N_MEGlobObj->MEDebFlags = 0;
  // The lines in the middle are left open; the checks fix the first two and the last two.
  ASSERT_GE(Info.size(), 4u);
  EXPECT_EQ(Info.front(), "");
  EXPECT_EQ(Info[1], "Info about MS Word Server:");
  // This line reflects the Flags(0, 3) written at the start of the test.
  EXPECT_EQ(Info[Info.size() - 2], "Prefered mode: Do NOT Use VBA, PSM: Vantor Mem");
  EXPECT_EQ(Info.back(), "");
  // button faces
  Fake.Log.Calls.clear();
  A.CAStr1 = "all";
  N_WordIcons(A);
  N_ExcelIcons(A);
  EXPECT_TRUE(Fake.Log.Has("Word.CommandBar \"Word Icons from 1  to 100 (all)\" 1..100"));
  EXPECT_TRUE(Fake.Log.Has("Excel.CommandBar \"Excel Icons from 1  to 100 (all)\" 1..100"));
  EXPECT_TRUE(Fake.Excel->Visible());
}

TEST_F(OfficeActionsTest, NoWordEndsTheProcedure) {
  // For the length of this test the empty hooks stand in for the office interface, so Word cannot
  // be started.
  p3test::HooksScope NoOffice(N_SetOfficeHooks, TN_OfficeHooks{});
  TN_ActArgs A = Args();
  // The data is complete, so a quiet return for missing arrays cannot be the outcome here.
  A.CAUDBase1 = Data(3, 2);
  EXPECT_THROW(N_WordCreateTable1(A), p3::Exception);
  A.CAFlags = 0x300;
  EXPECT_THROW(N_WordActions(A), p3::Exception);
  // outside a run there is no context
  TN_ActArgs B;
  // B has no Comp, and so no way to a GCont.
  B.CAFlags = 0x300;
  EXPECT_THROW(N_WordActions(B), p3::Exception);
  // the interactive test ends at once in batch runs (the dialog answers Cancel)
  // and the do-nothing procedures do nothing
  EXPECT_NO_THROW(N_ExcelDeb1(A));
  EXPECT_NO_THROW(N_ExcelDeb2(A));
}

TEST_F(OfficeActionsTest, InteractiveWordTestRunsTheCommandsUntilCancel) {
  Flags(0, 3);
  Fake.Install();
  // Each dialog takes the next command; once the list is empty the hook returns false, which is
  // the Cancel that ends the loop. Four commands therefore make five questions.
  std::vector<std::string> Script = {"ml", "1", "m", "**"};
  std::vector<std::string> Asked;
  TN_DialogHooks D = N_DialogHooks();
  D.EditStringDlg = [&](std::string& Text, const std::string& Caption, int32_t, const std::string&) {
    // Recorded before Text is overwritten, so Asked holds the text offered, not the answer given.
    Asked.push_back(Caption + " " + Text);
    if (Script.empty()) return false;
    Text = Script.front();
    Script.erase(Script.begin());
    return true;
  };
  // Declared after Script and Asked, which the hook captures by reference, so it is removed before
  // they are destroyed.
  p3test::HooksScope DialogScope(N_SetDialogHooks, D);
  std::vector<std::string> Notes;
  G.GCNotifyProc = [&Notes](const std::string& S) { Notes.push_back(S); };
  G.StartWordServer();
  Fake.Word->NewDoc("Main", "abcdef");
  K_PutTextToClipboard("XY", false);
  Fake.Log.Calls.clear();
  TN_ActArgs A = Args();
  N_WordDebActive1(A);
  // the first text offered is "t1"; each command is offered again next time
  EXPECT_EQ(Asked, (std::vector<std::string>{"Enter Command: t1", "Enter Command: ml", "Enter Command: 1",
                                             "Enter Command: m", "Enter Command: **"}));
  for (const char* Call : {"Main.Select 0", "Main.Paste 0", "Word.Add ", "Word.Run Normal.Module1.TestMacro2",
                           "Word.Run Normal.Module1.TestMacro3"})
    EXPECT_TRUE(Fake.Log.Has(Call)) << Call;
  EXPECT_LT(Fake.Log.Pos("Main.Paste 0"), Fake.Log.Pos("Word.Add "));
  EXPECT_EQ(Notes, (std::vector<std::string>{"Main", "Finished OK"}));
  // The procedure itself lets go of the server and the document at its end, without waiting for
  // TearDown.
  EXPECT_FALSE(G.GCWordServer);
  EXPECT_FALSE(G.GCWordDoc);
}
