// The Word connection over the recording fake: the shared buffer's layout
// and its limit, the first parameter string, the start with and without
// macros (passing modes, "APIOK"), a hidden Word left running and the
// close modes, a too old Word, a refused folder, documents open before the
// attach, macro renaming, the passing modes' destinations and the
// connection's description.
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "base/clipboard_text.h"
#include "draw/context.h"
#include "draw/word_fixture.h"
#include "platform/exceptions.h"
#include "text_patterns.h"

namespace {

using p3test::FakeWordApp;
using p3test::g_asked;
using p3test::g_closeMode;
using WordExportTest = p3test::WordTest;

TEST(ParamsStrBuf, LayoutAndLimit) {
  // Room for the longest string, 64000 bytes, plus 8. The 0xEE filling makes untouched bytes
  // recognisable.
  std::vector<uint8_t> Buf(64008, 0xEE);
  const uint8_t* Addr = Buf.data();
  ASSERT_TRUE(N_FillParamsStrBuf(Buf, "0123456789"));
  // The length comes first, as four bytes with the lowest one in front; the text follows from
  // offset 4.
  EXPECT_EQ(std::vector<uint8_t>(Buf.begin(), Buf.begin() + 4), (std::vector<uint8_t>{10, 0, 0, 0}));
  EXPECT_EQ(std::string(Buf.begin() + 4, Buf.begin() + 14), "0123456789");
  EXPECT_EQ(Buf[14], 0xEE);  // no terminator

  ASSERT_TRUE(N_FillParamsStrBuf(Buf, std::string(64000, 'x')));
  // 64000 is 0xFA00, hence 00 FA 00 00.
  EXPECT_EQ(std::vector<uint8_t>(Buf.begin(), Buf.begin() + 4), (std::vector<uint8_t>{0x00, 0xFA, 0, 0}));
  // One byte more is refused; the buffer neither moves nor changes.
  const std::vector<uint8_t> Before = Buf;
  EXPECT_FALSE(N_FillParamsStrBuf(Buf, std::string(64001, 'y')));
  EXPECT_EQ(Buf, Before);
  // The address matters as much as the content, because the macros are given it once, at the
  // start, and keep reading there.
  EXPECT_EQ(Buf.data(), Addr);

  ASSERT_TRUE(N_FillParamsStrBuf(Buf, ""));  // only the length
  EXPECT_EQ(std::vector<uint8_t>(Buf.begin(), Buf.begin() + 5), (std::vector<uint8_t>{0, 0, 0, 0, 'x'}));

  std::vector<uint8_t> Small;  // a short buffer grows to the length + 8
  ASSERT_TRUE(N_FillParamsStrBuf(Small, "ab"));
  // Two characters need 2 + 8 = 10 bytes.
  EXPECT_EQ(Small.size(), 10u);
}

TEST(ColumnMacroValues, RowsOfTheColumnsCells) {
  struct Row {
    const char* what;
    std::vector<std::string> names;
    std::map<std::string, std::string> values;  // nothing: no callback
    std::vector<std::string> lines;
  };
  // There are as many rows as the longest column has lines: columns of 1, 3 and 0 lines give three
  // rows. CR LF, a lone LF and a lone CR each end a line, and an end after the last line adds no
  // row.
  const Row rows[] = {
      {"equal columns, any line ends",
       {"A", "B"},
       {{"A", "1\r\n2\r\n3"}, {"B", "x\ny\rz\r\n"}},
       {"1\tx", "2\ty", "3\tz"}},
      {"a shorter column leaves its cells empty",
       {"A", "B", "C"},
       {{"A", "1"}, {"B", "x\ny\nz"}, {"C", ""}},
       {"1\tx\t", "\ty\t", "\tz\t"}},
      {"no data: no rows", {"A"}, {{"A", ""}}, {}},
      {"no columns: no rows", {}, {{"A", "1"}}, {}},
      {"no callback: four placeholder rows",
       {"A", "B"},
       {},
       {"(\?\?A\?\?)\t(\?\?B\?\?)", "(\?\?A\?\?)\t(\?\?B\?\?)", "(\?\?A\?\?)\t(\?\?B\?\?)",
        "(\?\?A\?\?)\t(\?\?B\?\?)"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::function<std::string(const std::string&)> f;
    // The function stays unset when a case has no values, which is what asks for the placeholder
    // rows.
    if (!r.values.empty()) f = [&r](const std::string& n) { return r.values.count(n) ? r.values.at(n) : "?"; };
    p3::TStringList lines;
    // An earlier line must be gone afterwards: the list is replaced, not added to. The -1 in n
    // likewise shows that the count is written even when it is 0.
    lines.Add("old line");
    int32_t n = -1;
    N_GetColumnMacroValues(r.names, lines, n, f);
    EXPECT_EQ(n, int32_t(r.lines.size()));
    std::vector<std::string> got;
    for (int32_t i = 0; i < lines.Count(); ++i) got.push_back(lines.Get(i));
    EXPECT_EQ(got, r.lines);
  }
}

TEST(ParamsStrBuf, FirstStringAndModeNames) {
  // Names and values alternate, parted by "%%". The two folders get their file names appended, and
  // the process number and buffer address are written in decimal.
  EXPECT_EQ(N_FirstParamsStr("C:\\T\\", "D:\\O\\", 4711, 123456),
            "N_ParamsStrFName%%C:\\T\\ParamsStr.~txt%%N_ProtocolFName%%D:\\O\\Protocol.txt"
            "%%N_VantorProcId%%4711%%N_VantorMemAdr%%123456");
  // The index is the mode's number, so the order of this list is fixed.
  const char* Names[] = {"Not Given", "File", "Clipboard by API", "Vantor Mem", "PSDoc Var", "PSDoc Text", "PSDoc Clb"};
  for (uint8_t m = 0; m < 7; ++m) EXPECT_EQ(N_ParamsStrModeName(m), Names[m]);
  EXPECT_EQ(N_ParamsStrModeName(7), "");
}

TEST_F(WordExportTest, StartWithMacrosWithoutApiSwitchesToClipboardDocMode) {
  // The first number is the Word flags, the second the mode for passing parameters; mode 3 is the
  // shared buffer, which needs the API.
  Flags(3, 3);
  ini.WriteString("WordTemplates", "1", sysDir + "Main.dot");
  ini.WriteString("WordMacros", "N_InitVBA2", "");  // skipped
  TN_GlobCont G;
  fake.Log.Calls.clear();
  auto Word = Running(true);
  // Stands for the macros' answer in the shared document. As it doesn't begin with "APIOK", the
  // flags drop from 3 to 1 and mode 3 gives way to mode 6.
  Word->PSDocText = "NOAPI";
  G.StartWordServer();
  ASSERT_FALSE(G.GCWordFailed);
  EXPECT_FALSE(G.GCWordWasCreated);
  EXPECT_EQ(G.GCWordVersion, 16);
  EXPECT_EQ(G.GCWordFlags, 1);  // bit 2 cleared without "APIOK"
  EXPECT_EQ(G.GCParamsStrMode, N_psmDocClb);
  // Built after the start, which gives the buffer its size; an address read earlier might no
  // longer be valid.
  const std::string First = N_FirstParamsStr(sysDir + "Tmp\\", sysDir + "Out\\", getpid(),
                                             reinterpret_cast<uintptr_t>(N_ParamsStrBuf.data()));
  // Each string replaces the whole previous text, so the end offset is the old length: 5 for
  // "NOAPI", then that of First. N_SetGlobVars runs after each one so that the macros take it in.
  // The switch to mode 6 itself still travels as document text.
  const std::vector<std::string> Expected = {
      "GetWord Word.Application",
      "Word.Visible 0",
      "Word.AddIn " + sysDir + "Main.dot",
      "Word.Run N_InitVBA1",
      "PSDoc.SetText 0 5 " + First,
      "Word.Run N_SetGlobVars",
      "PSDoc.SetText 0 " + std::to_string(First.size()) + " N_ParamsStrMode%%6",
      "Word.Run N_SetGlobVars",
  };
  EXPECT_EQ(fake.Log.Calls, Expected);
  // Now in mode 6 the string goes to the clipboard.
  G.SetWordParamsStr("A%%1");
  EXPECT_EQ(K_GetTextFromClipboard(), "A%%1");
}

TEST_F(WordExportTest, ModesAndTheirDestinations) {
  Flags(3, 3);
  // Swapping with an empty vector also gives up the capacity, which clear() would keep, and the
  // check below needs it to be 0.
  std::vector<uint8_t>().swap(N_ParamsStrBuf);  // as a fresh process has it
  TN_GlobCont G;
  EXPECT_EQ(N_ParamsStrBuf.capacity(), 0u) << "a context alone takes no shared buffer";
  // Only the beginning of the answer counts, so the words after "APIOK" do no harm.
  Running(true)->PSDocText = "APIOK from the macros";
  G.StartWordServer();
  ASSERT_FALSE(G.GCWordFailed);
  EXPECT_EQ(G.GCWordFlags, 3);
  EXPECT_EQ(G.GCParamsStrMode, N_psmSharedMem);
  // The macros got the buffer's address at the start: it has its full size
  // from then on, so that no string of the limit's length moves it.
  EXPECT_GE(N_ParamsStrBuf.size(), size_t(N_MaxParamsStr) + 8);
  // Compared again after a string of the greatest length: growth would move the buffer away from
  // the address the macros hold.
  const size_t Capacity = N_ParamsStrBuf.capacity();
  auto PSDoc = std::dynamic_pointer_cast<p3test::FakeWordDoc>(G.GCPSDoc);
  ASSERT_TRUE(PSDoc);
  // The switch string went in mode 5, before the switch.
  EXPECT_EQ(PSDoc->Data().Text, "N_ParamsStrMode%%3");

  G.SetWordParamsStr("Shared");
  EXPECT_EQ(std::string(N_ParamsStrBuf.begin() + 4, N_ParamsStrBuf.begin() + 10), "Shared");
  EXPECT_EQ(N_ParamsStrBuf[0], 6);
  G.SetWordParamsStr(std::string(N_MaxParamsStr, 's'));
  // The text starts at offset 4, so its last byte is at 4 + N_MaxParamsStr - 1.
  EXPECT_EQ(N_ParamsStrBuf[N_MaxParamsStr + 3], 's');
  EXPECT_EQ(N_ParamsStrBuf.capacity(), Capacity) << "the shared buffer was reallocated";

  G.SetParamsStrMode(N_psmFile);
  G.SetWordParamsStr("In the file");
  EXPECT_EQ(p3::ReadFileBytes(sysDir + "Tmp\\ParamsStr.~txt"), "In the file");

  G.SetParamsStrMode(N_psmClipbAPI);
  G.SetWordParamsStr("On the clipboard");
  EXPECT_EQ(K_GetTextFromClipboard(), "On the clipboard");

  G.SetParamsStrMode(N_psmDocVar);
  // The limit of 64000 holds for a document variable too; one character more fails the assertion.
  G.SetWordParamsStr(std::string(64000, 'v'));
  EXPECT_EQ(PSDoc->Data().Vars["N_ParStrDocVar"].size(), 64000u);
  EXPECT_THROW(G.SetWordParamsStr(std::string(64001, 'v')), p3::EAssertionFailed);

  G.SetParamsStrMode(N_psmDocText);
  G.SetWordParamsStr("Doc text");
  EXPECT_EQ(PSDoc->Data().Text, "Doc text");

  EXPECT_THROW(G.SetParamsStrMode(0), p3::EAssertionFailed);
  // Without the macro flag no mode can be set, not even one that works without the API.
  G.GCWordFlags = 0;
  EXPECT_THROW(G.SetParamsStrMode(N_psmDocText), p3::EAssertionFailed);
  // Modes 1 to 3 need the API.
  G.GCWordFlags = 1;
  // Set directly, to combine a mode that needs the API with flags that lack it; the check in
  // SetWordParamsStr has to catch this.
  G.GCParamsStrMode = N_psmFile;
  EXPECT_THROW(G.SetWordParamsStr("x"), p3::EAssertionFailed);
}

TEST_F(WordExportTest, WithoutMacrosNoTemplateAndNoMacro) {
  Flags(0, 3);
  // A template is configured, yet with flags 0 it must not be loaded and no macro may run; the
  // mode stays 0.
  ini.WriteString("WordTemplates", "1", sysDir + "Main.dot");
  TN_GlobCont G;
  G.StartWordServer();
  ASSERT_FALSE(G.GCWordFailed);
  EXPECT_TRUE(G.GCWordWasCreated);
  EXPECT_EQ(G.GCParamsStrMode, 0);
  for (auto& C : fake.Log.Calls) {
    EXPECT_EQ(C.find("Word.Run"), std::string::npos) << C;
    EXPECT_EQ(C.find("Word.AddIn"), std::string::npos) << C;
  }
  EXPECT_THROW(G.SetParamsStrMode(N_psmDocText), p3::EAssertionFailed);
}

TEST_F(WordExportTest, HiddenWordLeftRunningAndTheCloseModes) {
  struct Case {
    int32_t Mode;
    bool Failed, Quit;
    std::vector<std::string> Closing;  // the calls on the old documents, in order
  };
  // Modes 3 and -1 give up and leave the old Word running. Mode 0 closes its documents with saving
  // (-1). Mode 1 marks each as saved first, so the same Close finds no changes to write. Mode 2
  // quits without touching them. Documents are closed from the last to the first.
  const Case Cases[] = {
      {3, true, false, {}},
      {-1, true, false, {}},
      {0, false, true, {"B.doc.Close -1", "A.doc.Close -1"}},
      {1, false, true, {"B.doc.Saved 1", "B.doc.Close -1", "A.doc.Saved 1", "A.doc.Close -1"}},
      {2, false, true, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Mode);
    Flags(0, 3);
    fake.Log.Calls.clear();
    ui.Texts.clear();
    g_asked = 0;
    g_closeMode = C.Mode;
    auto Old = Running(false, {"C:\\D\\A.doc", "C:\\D\\B.doc"});
    TN_GlobCont G;
    G.StartWordServer();
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(G.GCWordFailed, C.Failed);
    EXPECT_EQ(Old->Quitted, C.Quit);
    EXPECT_TRUE(Old->IsVisible);  // made visible for the question
    std::vector<std::string> Closing;
    for (auto& L : fake.Log.Calls)
      if (L.rfind("A.doc", 0) == 0 || L.rfind("B.doc", 0) == 0) Closing.push_back(L);
    EXPECT_EQ(Closing, C.Closing);
    if (C.Failed) {
      EXPECT_FALSE(G.GCWordServer);
      // After a refusal the old Word stays visible, so the user can get at the documents in it.
      EXPECT_EQ(fake.Log.Calls.back(), "Word.Visible 1");  // nothing more went to Word
      EXPECT_TRUE(ui.Texts.empty());
    } else {
      EXPECT_EQ(G.GCWordServer, fake.Word);
      // The old Word has quit, so the context must hold a new one and count it as created by
      // itself.
      EXPECT_NE(fake.Word, Old);
      EXPECT_TRUE(G.GCWordWasCreated);
      ASSERT_EQ(ui.Texts.size(), 1u);
      EXPECT_NE(ui.Texts[0].find("New copy of Word would be created"), std::string::npos);
    }
  }
}

TEST_F(WordExportTest, TooOldWordAndRefusedFolder) {
  Flags(0, 3);
  // A Word this context started quits; a running one stays.
  for (bool Created : {true, false}) {
    SCOPED_TRACE(Created);
    if (Created) {
      fake.Word.reset();
      ini.WriteString("VBAParams", "WordMinVersion", "17");
    } else {
      Running(true)->BuildText = "7.0";
      ini.WriteString("VBAParams", "WordMinVersion", "8");
    }
    TN_GlobCont G;
    G.StartWordServer();
    EXPECT_TRUE(G.GCWordFailed);
    EXPECT_FALSE(G.GCWordServer);
    EXPECT_EQ(fake.Word->Quitted, Created);
  }
  ini.WriteString("VBAParams", "WordMinVersion", "8");
  K_FilesEnv->SetValue("OutFiles", sysDir + "Missing\\");
  Running(true);
  // The answer to the question about the missing folder. Cancelling fails the start, and the
  // folder must not be created.
  ui.Answers = {p3::mrCancel};
  TN_GlobCont G;
  G.StartWordServer();
  EXPECT_TRUE(G.GCWordFailed);
  EXPECT_EQ(ui.Texts.size(), 1u);
  EXPECT_FALSE(p3::DirectoryExists(sysDir + "Missing"));
}

// Without "TmpFiles" in the files environment the connection works in the
// run's own temporary folder: it exists from its making (a folder of the
// user's alone, mode 0700, under a name nobody can foresee), so no question
// comes for it, nor when it has gone (made afresh). A "TmpFiles" folder of
// the settings that is missing keeps its question.
TEST_F(WordExportTest, RunTemporaryFolderWithoutQuestion) {
  Flags(0, 3);
  K_FilesEnv->SetValue("TmpFiles", "");
  std::string First;
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    Running(true);
    TN_GlobCont G;
    G.StartWordServer();
    EXPECT_FALSE(G.GCWordFailed);
    EXPECT_TRUE(ui.Texts.empty()) << ui.Texts.front();
    EXPECT_EQ(G.GCTmpFilesDir, K_RunTmpFilesDir());
    const fs::path Own = fs::path(G.GCTmpFilesDir).parent_path();
    EXPECT_TRUE(p3test::MatchesWhole(Own.filename().string(),
                                     "p3tmp" + std::to_string(::getpid()) + "\\.[A-Za-z0-9]{6}"))
        << Own;
    struct stat St {};
    // lstat doesn't follow links, so a symbolic link to a folder would fail the check below.
    ASSERT_EQ(::lstat(Own.c_str(), &St), 0);
    EXPECT_TRUE(S_ISDIR(St.st_mode));
    // The mask includes the set-id and sticky bits, so the mode must be 0700 and nothing besides.
    EXPECT_EQ(St.st_mode & 07777, 0700u);
    EXPECT_EQ(St.st_uid, ::geteuid());
    if (Round == 0) {
      First = G.GCTmpFilesDir;
      // Removes the folder between the rounds; the second start must make another one under a
      // different name.
      K_RemoveRunTmpFilesDir();
      EXPECT_FALSE(fs::exists(Own));
    } else {
      EXPECT_NE(G.GCTmpFilesDir, First);
    }
  }
  K_FilesEnv->SetValue("TmpFiles", sysDir + "MissingTmp\\");
  Running(true);
  ui.Answers = {p3::mrCancel};
  TN_GlobCont G;
  G.StartWordServer();
  EXPECT_TRUE(G.GCWordFailed);
  ASSERT_EQ(ui.Texts.size(), 1u);
  EXPECT_NE(ui.Texts[0].find("MissingTmp"), std::string::npos) << ui.Texts[0];
}

TEST_F(WordExportTest, DocumentsOpenBeforeKeepTheirMarkAndOpenOnce) {
  Flags(0, 3);
  Running(true, {sysDir + "Before.doc"});
  TN_GlobCont G;
  G.StartWordServer();
  ASSERT_EQ(G.GCOpenedDocs->Count(), 1);
  // The mark 1 stands for a document that was open before the attach; one opened through the
  // context has a null pointer. This keeps the two apart when documents are closed at the end of a
  // run.
  EXPECT_EQ(G.GCOpenedDocs->Objects(0), reinterpret_cast<void*>(1));
  fake.Log.Calls.clear();
  G.OpenWordDoc(sysDir + "Before.doc");
  // The path is reduced to New.doc before the lookup, so the next call finds it in the list. Of
  // three requests only one reaches Word.
  G.OpenWordDoc(sysDir + "Sub\\..\\New.doc");
  G.OpenWordDoc(sysDir + "New.doc");
  const std::vector<std::string> Expected = {"Word.Open " + sysDir + "New.doc Visible=0"};
  EXPECT_EQ(fake.Log.Calls, Expected);
  ASSERT_EQ(G.GCOpenedDocs->Count(), 2);
  EXPECT_EQ(G.GCOpenedDocs->Objects(1), nullptr);
}

TEST_F(WordExportTest, MacroRenamingAndSkipping) {
  Flags(1, 5);
  ini.WriteString("WordMacros", "N_InitVBA2", "");
  // The code goes on asking for N_SetGlobVars; the ini entry decides which name Word is told to
  // run.
  ini.WriteString("WordMacros", "N_SetGlobVars", "My_SetVars");
  TN_GlobCont G;
  Running(true);
  G.StartWordServer();
  ASSERT_FALSE(G.GCWordFailed);
  EXPECT_FALSE(fake.Log.Has("Word.Run N_InitVBA2"));
  EXPECT_FALSE(fake.Log.Has("Word.Run N_SetGlobVars"));
  EXPECT_TRUE(fake.Log.Has("Word.Run My_SetVars"));
  fake.Log.Calls.clear();
  // A name without an entry in the ini goes to Word unchanged.
  G.RunWordMacro("Other");
  G.RunWordMacro("N_InitVBA2");
  EXPECT_EQ(fake.Log.Calls, std::vector<std::string>{"Word.Run Other"});
}

TEST_F(WordExportTest, ServerInfoLines) {
  TN_GlobCont G;
  EXPECT_EQ(G.GetWordServerInfo(1, "First").ToVector(), std::vector<std::string>{"GCWordServer is not defined!"});
  Flags(3, 4);
  ini.WriteString("WordTemplates", "1", sysDir + "Main.dot");
  // A hidden Word is running and mode 2 replaces it, which is why the lines below say WasVisible:0
  // and WasCreated:1.
  Running(false, {"C:\\D\\A.doc"});
  g_closeMode = 2;  // a new Word
  G.StartWordServer();
  ASSERT_FALSE(G.GCWordFailed);
  // The digits after "Fl:" are the passing mode 4 and the flags 3 set above.
  EXPECT_EQ(G.GetWordServerInfo(0, "First").ToVector(), std::vector<std::string>{"Ver:16.0.4266, Fl:43"});
  const std::vector<std::string> One = {"First", "Word 16.0.4266, NDocs=1, NAddIns=1",
                                        "VBA and Win32API Used, PSM:PSDoc Var, WasVisible:0, WasCreated:1", ""};
  EXPECT_EQ(G.GetWordServerInfo(1, "First").ToVector(), One);
  // Level 2 gives the lines of level 1 and adds the names of the open documents and add-ins.
  const std::vector<std::string> Two = {"Word 16.0.4266, NDocs=1, NAddIns=1",
                                        "VBA and Win32API Used, PSM:PSDoc Var, WasVisible:0, WasCreated:1",
                                        "Docs: PSDoc", "AddIns: Main.dot", ""};
  EXPECT_EQ(G.GetWordServerInfo(2, "").ToVector(), Two);
  // Changed directly on the attached context: the text follows the current flags, not those of the
  // start. With flags 0 the line of add-in names is left out too, though their count still shows.
  G.GCWordFlags = 1;
  EXPECT_EQ(G.GetWordServerInfo(1, "").ToVector()[1].substr(0, 27), "VBA is Used, Win32API NOT, ");
  G.GCWordFlags = 0;
  EXPECT_EQ(G.GetWordServerInfo(2, "").ToVector(),
            (std::vector<std::string>{"Word 16.0.4266, NDocs=1, NAddIns=1",
                                      "VBA NOT Used, PSM:PSDoc Var, WasVisible:0, WasCreated:1", "Docs: PSDoc", ""}));
}

}  // namespace
