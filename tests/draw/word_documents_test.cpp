// Work inside documents and workbooks over the recording fake: macro names
// with and without a value provider, "_" bookmarks, numbered "AUTO_"
// bookmarks, the placeholder commands F and M of bookmarks, footnotes and
// Excel names, inserts at bookmarks, and the end of Word and Excel runs
// (tables of contents, bookmarks, saving without losing the old file,
// clipboard export, closing, visibility and quitting).
#include <gtest/gtest.h>

#include "base/clipboard_text.h"
#include "draw/context.h"
#include "draw/fake_root.h"
#include "draw/word_fixture.h"
#include "platform/exceptions.h"
#include "platform/text.h"

namespace {

using p3test::FakeWordDoc;
using p3test::FakeWorkbook;

// Each test begins with Word attached to G, an open Main.doc and an empty call log. Tests fill
// Doc, run a method of G, then check both the document's data and the order of calls in fake.Log.
struct WordDocsTest : p3test::WordTest {
  p3test::FakeComps Comps;
  TN_UDBase* Comp = nullptr;
  TN_GlobCont G;
  std::shared_ptr<FakeWordDoc> Doc;

  void SetUp() override {
    WordTest::SetUp();
    // The result repeats the code behind "R:", so the text of a document shows which code was
    // evaluated and where its result went.
    Comp = Comps.Add({.Visual = false, .MSOResult = [](const std::string& Code) { return "R:" + Code; }}, 160);
    Flags(0, 3);
    Running(true);
    G.StartWordServer();
    ASSERT_FALSE(G.GCWordFailed);
    Doc = fake.Word->NewDoc(sysDir + "Main.doc");
    // Drops the calls of the start, so that a test sees only what its own steps sent.
    fake.Log.Calls.clear();
  }
  void TearDown() override {
    Comps.Release();
    WordTest::TearDown();
  }
  // Sets the document's text and its bookmarks (name, start, end).
  void Fill(const std::string& Text, std::vector<p3test::FakeDocData::Mark> Marks = {}) {
    Doc->Data().Text = Text;
    Doc->Data().Marks = std::move(Marks);
  }
  std::vector<std::string> MarkNames() {
    std::vector<std::string> R;
    for (auto& M : Doc->Data().Marks) R.push_back(M.Name);
    return R;
  }
};

TEST_F(WordDocsTest, MacroNamesUnderscoreAndAutoBookmarks) {
  for (bool Provider : {false, true}) {
    SCOPED_TRACE(Provider);
    G.GCMacroValueFunc = nullptr;
    if (Provider) G.GCMacroValueFunc = [](const std::string& N) { return "<" + N + " value>"; };
    // "Val_" covers "Xyz" at 20..23 and supplies the macro name from the bookmarked text;
    // "AUTO_Tab" covers "end" at 24..27.
    Fill("A (#Abc#) b (#D#) c Xyz end", {{"Val_", 20, 23}, {"AUTO_Tab", 24, 27}});
    G.GCFragmCounter = 3;
    G.ProcessWordDocMacros(Comp, Doc);
    const std::string Abc = Provider ? "<Abc value>" : "(\?\?Abc\?\?)";
    const std::string D = Provider ? "<D value>" : "(\?\?D\?\?)";
    const std::string Xyz = Provider ? "<Xyz value>" : "(\?\?Xyz\?\?)";
    EXPECT_EQ(Doc->Data().Text, "A " + Abc + " b " + D + " c " + Xyz + " end");
    // The prefix "AUTO_" is dropped, the rest is put in upper case and GCFragmCounter is appended:
    // "AUTO_Tab" with 3 gives "TAB3". "Val_" keeps its name.
    EXPECT_EQ(MarkNames(), (std::vector<std::string>{"Val_", "TAB3"}));
    // The replacements change the text's length, so fixed offsets would not do. The second mark
    // must still start one space after the first, which now covers the inserted value.
    EXPECT_EQ(Doc->Data().Marks[1].Start, Doc->Data().Marks[0].End + 1);
    EXPECT_TRUE(fake.Log.Has("Main.doc.Find (#"));
  }
}

TEST_F(WordDocsTest, ShowHiddenTextRestoredAndSwitchOff) {
  for (bool Before : {false, true}) {
    Fill("x");
    Doc->Data().ShowHidden = Before;
    fake.Log.Calls.clear();
    G.ProcessWordDocMacros(Comp, Doc);
    EXPECT_EQ(Doc->Data().ShowHidden, Before);
    EXPECT_TRUE(fake.Log.Has("Main.doc.ShowHiddenText 1"));
    // Hidden text is switched on for the processing and off again only if it was off before, so
    // the second call is expected just for Before = false.
    EXPECT_EQ(fake.Log.Has("Main.doc.ShowHiddenText 0"), !Before);
  }
  // With this switch set on the component, the same kind of macro name that is replaced elsewhere
  // stays in the text as it was.
  Comps.Of(Comp).SkipDocMacros = true;
  Fill("(#Abc#)");
  G.ProcessWordDocMacros(Comp, Doc);
  EXPECT_EQ(Doc->Data().Text, "(#Abc#)");
}

TEST_F(WordDocsTest, ScriptPlaceholdersOfBookmarksAndFootnotes) {
  // This is what the B command pastes. "CLIP" in the result tells a real paste from an insert of
  // "R:Code3".
  K_PutTextToClipboard("CLIP", false);
  // Bookmarks: T replaces, E erases, B pastes specially, Cyrillic look-alike
  // letters of the command count as Latin; a footnote of another bookmark.
  const std::string Cyr = p3::Ru("МТ");
  const std::string Text = "[MT Code1][ME Code2][MB Code3][" + Cyr + " Code4][Note]";
  // A bookmark over the text between the brackets that follow At.
  auto Mark = [&](const std::string& Name, const std::string& At) -> p3test::FakeDocData::Mark {
    // The mark starts after the bracket and ends before the closing one: "[MT Code1]" at offset 0
    // gives 1..9. The brackets stay outside and show in the result that nothing beyond the mark
    // was touched.
    const int32_t S = int32_t(Text.find(At)) + 1;
    return {Name, S, int32_t(Text.find(']', S))};
  };
  // "Macro2" is written in mixed case to show that the prefix of a bookmark's name is matched
  // without regard to case.
  Fill(Text, {Mark("MACRO1", "[MT"), Mark("Macro2", "[ME"), Mark("MACRO3", "[MB"), Mark("MACRO4", "[" + Cyr),
              Mark("Note", "[Note")});
  // The footnote is keyed by the offset where the bookmark "Note" starts. That name has no macro
  // prefix, so the command comes from the footnote, and its result replaces the bookmarked word.
  Doc->Data().Footnotes[int32_t(Text.find("Note"))] = "MT FromNote";
  G.ProcessWordDocMacros(Comp, Doc);
  EXPECT_EQ(Doc->Data().Text, "[R:Code1][][CLIP][R:Code4][R:FromNote]");
  EXPECT_TRUE(fake.Log.Has("Main.doc.PasteSpecial 1 0"));
}

TEST_F(WordDocsTest, FileCommandsWithDocumentsAndWorkbooks) {
  p3::WriteFileAtomic(sysDir + "Part.doc", "part (#P#)");
  struct Case {
    std::string Cmd, Text;
    bool Processed;
  };
  // With M the opened file's own macro names are processed before its text is taken, so "(#P#)"
  // arrives as a placeholder; without M it arrives unchanged. B pastes over the command and E
  // erases it. With neither, the command's text stays, although the file is still opened.
  const Case Cases[] = {
      {"FMCB", "[part (\?\?P\?\?)]", true},
      {"FCB", "[part (#P#)]", false},
      {"FE", "[]", false},
      {"FC", "[FC " + sysDir + "Part.doc]", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Cmd);
    // Overwrites what the previous case left on the clipboard, which could otherwise pass for this
    // case's paste.
    K_PutTextToClipboard("none", false);
    const std::string Text = C.Cmd + " " + sysDir + "Part.doc";
    Fill("[" + Text + "]", {{"MACRO_F", 1, 1 + int32_t(Text.size())}});
    fake.Log.Calls.clear();
    G.ProcessWordDocMacros(Comp, Doc);
    EXPECT_EQ(Doc->Data().Text, C.Text);
    EXPECT_TRUE(fake.Log.Has("Word.Add " + sysDir + "Part.doc"));
    auto Part = fake.Word->Docs.back();
    EXPECT_TRUE(Part->Data().Closed);
    // The part is marked as saved before it is closed without saving (0), so Word has no changes
    // to ask about.
    EXPECT_TRUE(fake.Log.Pos(Part->Name() + ".Saved 1") < fake.Log.Pos(Part->Name() + ".Close 0"));
  }
  // A workbook: its MACRO names run first, its first sheet is copied and
  // pasted at the document's first bookmark.
  auto Book = std::make_shared<FakeWorkbook>("Data.xls", &fake.Log);
  auto Sheet = Book->AddSheet("S1");
  Sheet->Cells[{1, 1}] = "a";
  Sheet->Cells[{1, 2}] = "b";
  Sheet->Cells[{2, 1}] = "MT Sum";
  // The last three values place the name on sheet 0, row 2, column 1, the cell that holds "MT
  // Sum".
  Book->Names.push_back({"MACRO_X", "=S1!$A$2", 0, 2, 1});
  fake.Excel = std::make_shared<p3test::FakeExcelApp>(&fake.Log);
  fake.Excel->Files[sysDir + "Data.xls"] = Book;
  const std::string Text = "F " + sysDir + "Data.xls";
  // "First" lies at 1..6, and with "}[" after it the command starts at 8. The command has neither
  // B nor E, so its own text stays while the sheet goes over "First".
  Fill("{First}[" + Text + "]", {{"First", 1, 6}, {"MACRO_X", 8, 8 + int32_t(Text.size())}});
  G.ProcessWordDocMacros(Comp, Doc);
  // In the copied sheet each cell is followed by a tab and the rows are parted by a line end.
  // "R:Sum" shows that the workbook's macro ran before the copy.
  EXPECT_EQ(Doc->Data().Text, "{a\tb\t\r\nR:Sum\t}[" + Text + "]");
  EXPECT_TRUE(Book->Closed);
  EXPECT_EQ(G.GCExcelRefersTo, "=S1!$A$2");
  // A chart sheet is copied as a picture.
  Sheet->Type = 3;
  // The first run replaced the text under "First", so both text and marks are set again before the
  // second.
  Fill("{First}[" + Text + "]", {{"First", 1, 6}, {"MACRO_X", 8, 8 + int32_t(Text.size())}});
  G.ProcessWordDocMacros(Comp, Doc);
  EXPECT_EQ(Doc->Data().Text, "{picture of S1}[" + Text + "]");
}

TEST_F(WordDocsTest, ExcelMacroNames) {
  p3::WriteFileAtomic(sysDir + "Part.doc", "part");
  G.StartExcelServer();
  auto Book = std::make_shared<FakeWorkbook>("Book.xls", &fake.Log);
  auto S = Book->AddSheet("S1");
  // Name i refers to row i + 1 of column A. The list mixes commands that act on a cell with ones
  // that must leave it alone.
  const std::vector<std::pair<std::string, std::string>> Names = {
      {"MacroT", "MT Code"}, {"MACROE", "ME Code"}, {"MACROB", "MB Code"}, {"Other", "MT Code"},
      {"MACROF", "FCB " + sysDir + "Part.doc"}, {"MACROFE", "FE " + sysDir + "Part.doc"},
      {"MACROX", "FE " + sysDir + "Other.xls"}};
  for (size_t i = 0; i < Names.size(); ++i) {
    S->Cells[{int32_t(i) + 1, 1}] = Names[i].second;
    Book->Names.push_back({Names[i].first, "=S1!A" + std::to_string(i + 1), 0, int32_t(i) + 1, 1});
  }
  G.ProcessExcelMacros(Comp, Book);
  // T, E, FCB and FE with a document change their cells. B, a name without the macro prefix and an
  // F command naming a workbook leave theirs as they were.
  const std::vector<std::string> Expected = {"R:Code", "", "MB Code", "MT Code", "part", "",
                                             "FE " + sysDir + "Other.xls"};
  for (size_t i = 0; i < Names.size(); ++i) EXPECT_EQ((S->Cells[{int32_t(i) + 1, 1}]), Expected[i]) << Names[i].first;
  // The reference of the last macro name processed remains set after the run, while the current
  // workbook is released.
  EXPECT_EQ(G.GCExcelRefersTo, "=S1!A7");
  EXPECT_FALSE(G.GCCurWorkbook);
  EXPECT_FALSE(fake.Log.Has("Excel.Open " + sysDir + "Other.xls"));
}

TEST_F(WordDocsTest, InsertAtBookmarkEveryWhereAndWhat) {
  p3::WriteFileAtomic(sysDir + "Ins.txt", "FILE");
  struct Case {
    uint8_t Where, What;
    std::string Text;
    int32_t OutStart;
  };
  // The mark covers "345" at 3..6. Where 0 inserts one character before it, 2 at its start, 5 one
  // before its end, 7 at its end; 1 replaces it and 8 uses GCWordInsRange. What 0 takes the
  // clipboard, 1 the given string and 2 a file.
  const Case Cases[] = {
      {0, 1, "01XY23456789", 2}, {2, 1, "012XY3456789", 3}, {5, 1, "01234XY56789", 5},
      {7, 1, "012345XY6789", 6}, {1, 1, "012XY6789", 3},    {8, 1, "012345678XY9", 9},
      {2, 0, "012CB3456789", 3}, {7, 2, "012345FILE6789", 6},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Where) + " " + std::to_string(C.What));
    Fill("0123456789", {{"BM", 3, 6}});
    K_PutTextToClipboard("CB", false);
    G.GCWordDoc = Doc;
    G.GCWordInsRange = Doc->Content();
    // Set to 9, away from the bookmark, so that Where 8 gives a result no other case can produce.
    G.GCWordInsRange->SetRange(9, 9);
    TN_WordRangeRef Out;
    G.InsertAtWordBookmark(C.Where, C.What, Out, C.What == 2 ? sysDir + "Ins.txt" : "XY", "BM");
    EXPECT_EQ(Doc->Data().Text, C.Text);
    ASSERT_TRUE(Out);
    // The returned range starts where the new text starts: for Where 7 that is 6, the mark's old
    // end.
    EXPECT_EQ(Out->Start(), C.OutStart);
  }
  // A subdocument: master view for the insert, then the view restored.
  Fill("0123456789", {{"BM", 3, 6}});
  fake.Log.Calls.clear();
  TN_WordRangeRef Out;
  G.InsertAtWordBookmark(7, 3, Out, "C:\\Sub.doc", "BM");
  // Word accepts a subdocument only in outline or master view, so the view changes first. The
  // insert goes through the selection, placed at 6, the bookmark's end, and one character before
  // it is deleted afterwards.
  const std::vector<std::string> Expected = {"Main.doc.ViewType 5", "Main.doc.Select 6",
                                             "Main.doc.AddSubdocument C:\\Sub.doc", "Word.Selection.Collapse 1",
                                             "Word.Selection.Delete -1", "Main.doc.ViewType 1"};
  EXPECT_EQ(fake.Log.Calls, Expected);
  // An unknown bookmark is not skipped: the error reaches the caller.
  EXPECT_THROW(G.InsertAtWordBookmark(7, 1, Out, "x", "Missing"), EOleSysError);
}

TEST_F(WordDocsTest, FinishingTablesOfContentsAndBookmarks) {
  struct Case {
    uint8_t GCFlags;
    uint32_t FragmFlags;
    int32_t TOCs;
    std::vector<std::string> Calls;  // the calls before saving
  };
  // GCFlags 1 hands the whole job to one macro, 0 does it call by call. FragmFlags 0x60 removes
  // the bookmarks and no table is updated first. Bookmarks go from last to first, so a deletion
  // doesn't shift the index of those still to come. With two tables, the page numbers are
  // refreshed after both have their final length.
  const Case Cases[] = {
      {1, 0, 2, {"Word.Run N_UpdateTOCsAll"}},
      {1, 0x60, 2, {"Word.Run N_RemoveBookmarks"}},
      {0, 0, 1, {"Main.doc.UpdateTOC 1"}},
      {0, 0, 2, {"Main.doc.UpdateTOC 2", "Main.doc.UpdateTOC 1", "Main.doc.UpdatePageNumbers 1",
                 "Main.doc.UpdatePageNumbers 2"}},
      {0, 0x60, 2, {"Main.doc.DeleteBookmark B", "Main.doc.DeleteBookmark A"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.GCFlags) * 1000 + int(C.FragmFlags) + C.TOCs);
    // FinishWordRun lets go of the server, so every round after the first has to attach again.
    if (!G.GCWordServer) G.StartWordServer();
    Doc = fake.Word->NewDoc(sysDir + "Main.doc");
    Fill("text", {{"A", 0, 1}, {"B", 2, 3}});
    Doc->Data().TOCs = C.TOCs;
    Comps.Of(Comp).WordFragmFlags = C.FragmFlags;
    G.VCTreeRoot = Comp;
    G.GCWordDoc = Doc;
    G.GCWordFlags = C.GCFlags;
    G.GCExpFName.clear();
    fake.Log.Calls.clear();
    G.FinishWordRun(false);
    // Only the leading calls are compared, since those of saving and closing follow them in the
    // log.
    std::vector<std::string> Calls(fake.Log.Calls.begin(), fake.Log.Calls.begin() + C.Calls.size());
    EXPECT_EQ(Calls, C.Calls);
    // The fake only logs a macro and doesn't carry it out, so the marks disappear only when they
    // are deleted directly.
    EXPECT_EQ(MarkNames().empty(), C.FragmFlags == 0x60 && C.GCFlags == 0);
    EXPECT_FALSE(G.GCWordServer);
  }
  TN_UDBase* Other = Comps.Add({}, 120);
  G.StartWordServer();
  G.VCTreeRoot = Other;
  G.GCWordDoc = Doc;
  // A root added with 120 instead of the fixture's 160 is refused by an assertion.
  EXPECT_THROW(G.FinishWordRun(false), p3::EAssertionFailed);
}

TEST_F(WordDocsTest, FinishingSavesWithoutLosingTheOldFile) {
  const std::string FName = sysDir + "Out\\Result.doc";
  for (bool Fail : {true, false}) {
    SCOPED_TRACE(Fail);
    // The explicit length, 3 + 1 + 5 = 9, keeps the bytes after the zero; without it the string
    // would end at "old".
    p3::WriteFileAtomic(FName, std::string("old\0bytes", 9));
    if (!G.GCWordServer) G.StartWordServer();
    Doc = fake.Word->NewDoc("Document1", "new text");
    Doc->FailSave = Fail;
    G.VCTreeRoot = Comp;
    G.GCWordDoc = Doc;
    G.GCWordFlags = 0;
    G.GCExpFName = FName;
    if (Fail) {
      EXPECT_THROW(G.FinishWordRun(false), EOleSysError);
      // A failed save must leave the old file byte for byte, so the target can't be overwritten
      // until the new content has been written.
      EXPECT_EQ(p3::ReadFileBytes(FName), std::string("old\0bytes", 9));
    } else {
      G.FinishWordRun(false);
      EXPECT_EQ(p3::ReadFileBytes(FName), "new text");
      // Left open (bit 4 clear) under the export's name.
      EXPECT_FALSE(Doc->Data().Closed);
      EXPECT_EQ(Doc->Name(), "Result.doc");
      EXPECT_TRUE(fake.Log.Has("Result.doc.Activate"));
    }
    // Checked after both outcomes: a failure has to clear away what it wrote, and a success has to
    // replace the old file and not add a second one.
    EXPECT_EQ(p3::FindFiles(sysDir + "Out", "*").size(), 1u) << "no temporary file is left";
  }
  // Excel likewise.
  const std::string XName = sysDir + "Out\\Result.xls";
  G.StartExcelServer();
  for (bool Fail : {true, false}) {
    SCOPED_TRACE(Fail);
    p3::WriteFileAtomic(XName, "old book");
    if (!G.GCExcelServer) G.StartExcelServer();
    auto Book = std::make_shared<FakeWorkbook>("Book1", &fake.Log);
    Book->FailSave = Fail;
    G.GCExcelWorkbook = Book;
    G.GCExpFName = XName;
    if (Fail) {
      EXPECT_THROW(G.FinishExcelRun(), EOleSysError);
      EXPECT_EQ(p3::ReadFileBytes(XName), "old book");
    } else {
      G.FinishExcelRun();
      EXPECT_EQ(p3::ReadFileBytes(XName), "workbook Book1");
      EXPECT_FALSE(G.GCExcelServer);
    }
    // The folder still holds Result.doc from the first half, hence the narrower pattern; the
    // trailing star also catches names that continue after ".xls".
    EXPECT_EQ(p3::FindFiles(sysDir + "Out", "*.xls*").size(), 1u);
  }
}

TEST_F(WordDocsTest, FinishingClipboardClosingVisibilityAndQuit) {
  // Clipboard export: the whole range copied, the document closed.
  G.VCTreeRoot = Comp;
  G.GCWordDoc = Doc;
  Fill("all of it");
  G.GCExpFName = sysDir + "Clipboard.doc";
  G.FinishWordRun(true);
  EXPECT_EQ(K_GetTextFromClipboard(), "all of it");
  EXPECT_TRUE(Doc->Data().Closed);

  struct Case {
    bool WasVisible;
    int32_t IniFlags;  // WordFlags of the ini
    uint8_t GCFlags;
    bool Quit, DocClosed;
  };
  // Word quits only if it was hidden before, the ini flag 8 is not set and GCFlags has 4. The
  // document's closing depends on that 4 alone, so in the second and third cases it closes while
  // Word stays.
  const Case Cases[] = {
      {false, 0, 4, true, true},    {true, 0, 4, false, true},  {false, 8, 4, false, true},
      {false, 0, 0, false, false},  {true, 8, 0, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.WasVisible) * 100 + C.IniFlags * 10 + C.GCFlags);
    Flags(C.IniFlags, 3);
    // Before.doc is open ahead of the attach and must outlive the run, while Mine.doc, opened
    // through the context, must be closed by it.
    Running(true, {sysDir + "Before.doc"});
    G.StartWordServer();
    G.OpenWordDoc(sysDir + "Mine.doc");
    auto Mine = fake.Word->Docs.back();
    auto Before = fake.Word->Docs.front();
    Doc = fake.Word->NewDoc("Document9");
    G.VCTreeRoot = Comp;
    G.GCWordDoc = Doc;
    // Replaces what the start recorded, since the fake is made visible in every round.
    G.GCWordWasVisible = C.WasVisible;
    G.GCWordFlags = C.GCFlags;
    G.GCExpFName.clear();
    G.FinishWordRun(false);
    EXPECT_EQ(fake.Word->Quitted, C.Quit);
    // A Word that is not quit must end up visible, or the user would be left with a hidden
    // process.
    EXPECT_EQ(fake.Word->IsVisible, !C.Quit);
    EXPECT_EQ(Doc->Data().Closed, C.DocClosed);
    EXPECT_TRUE(Mine->Data().Closed);
    EXPECT_FALSE(Before->Data().Closed);
  }
}

TEST_F(WordDocsTest, WordFragmentExportThroughTheRun) {
  // A Word fragment root that adds a document and writes into it.
  TN_UDBase* Root = Comps.Add({.Visual = false, .Draw = [](TN_GlobCont& G, const TRect&) {
                                 if (!G.GCWordOut) return;
                                 G.GCWordDoc = G.GCWordServer->AddDocument("");
                                 G.GCWordDoc->Range()->InsertAfter("fragment text");
                               },
                               .ExtraFlags = N_efWord},
                              160);
  fake.Word->IsVisible = true;  // the user's Word, visible
  TN_ExpParams P{};
  P.EPFileName.Assign(sysDir + "Out\\Run.doc");
  // A fresh context without a server: ExecuteRootComp has to attach to Word, draw the root and
  // finish by itself.
  TN_GlobCont R;
  R.ExecuteRootComp(Root, 0, &P, nullptr, {});
  N_ClearExpParams(P);
  EXPECT_FALSE(R.GCSkipRun);

  EXPECT_EQ(Comps.Of(Root).Runs, 1);
  // The text went from the draw callback into the document, and from there to the file named in
  // the parameters.
  EXPECT_EQ(p3::ReadFileBytes(sysDir + "Out\\Run.doc"), "fragment text");
  EXPECT_FALSE(R.GCWordServer);
}

}  // namespace
