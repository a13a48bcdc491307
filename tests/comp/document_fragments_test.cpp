// The document fragments and the Word document builder: the records'
// layout against the compiled N_Comps, the classes at start-up, the text
// fragment's lines and macros in an HTML run, the Word fragment's call
// sequences against the recording fake of the document interface (as the
// root and inside a run, with and without the macros), missing files, kept
// documents and workbooks in temporary files that are gone afterwards,
// table template rows multiplied from data, the Excel fragment, the
// builder's AddComp and the atlas layer's document through its maker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "atlas/document_services.h"
#include "base/clipboard_text.h"
#include "comp/action_component.h"
#include "comp/document_fragments.h"
#include "comp/user_params.h"
#include "draw/array_utils.h"
#include "comp_units.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "draw/word_export.h"
#include "draw/word_fixture.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tree/objects.h"
#include "tree/record_array.h"
#include "tree/virtual_files.h"

namespace {

// The Word fixture as a member of the component fixture.
struct WordEnv : p3test::WordTest {
  void TestBody() override {}
};

struct FragmTest : CompUnitsTest {
  WordEnv word;
  std::vector<std::string> states;

  void SetUp() override {
    CompUnitsTest::SetUp();
    if (HasFatalFailure()) return;
    word.SetUp();
    N_StateString->OnString = [this](const std::string& t) { states.push_back(t); };
  }
  void TearDown() override {
    word.TearDown();
    CompUnitsTest::TearDown();
  }
  p3test::OfficeFake& fake() { return word.fake; }
  std::string Dir() const { return word.sysDir; }
  std::string File(const std::string& name, const std::string& text) {
    const std::string f = Dir() + name;
    p3::WriteFileAtomic(f, text);
    return f;
  }

  TN_UDWordFragm* WordFragm(const std::string& name, uint8_t flags, const std::string& file) {
    auto* f = NewComp<TN_UDWordFragm>(name);
    f->GetStaticParams()->CWordFragm.WFFlags = flags;
    f->GetStaticParams()->CWordFragm.WFFileName.Assign(file);
    return f;
  }
  TN_UDExcelFragm* ExcelFragm(const std::string& name, uint8_t flags, const std::string& file) {
    auto* f = NewComp<TN_UDExcelFragm>(name);
    f->GetStaticParams()->CExcelFragm.EFFlags = flags;
    f->GetStaticParams()->CExcelFragm.EFFileName.Assign(file);
    return f;
  }
  static void SetBytes(K_PackedArray& slot, const std::string& bytes) {
    TK_RArray* a = K_RCreateByTypeName("Byte", int32_t(bytes.size()), 1);
    for (size_t i = 0; i < bytes.size(); ++i) *static_cast<char*>(a->ElemPtr(int32_t(i))) = bytes[i];
    TK_RArray* old = slot.Get();
    K_PutRArrayAt(slot.Raw, a);
    TK_RArray::ARelease(old);
  }

  // The log with the test folder left out of the file names, the documents
  // Documents.Add made named by their template's file name ("New" without
  // one) and the parameter texts of the macros alone.
  std::vector<std::string> Calls() {
    std::map<std::string, std::string> alias;
    if (fake().Word)
      for (size_t i = 0; i < fake().Word->Docs.size(); ++i) {
        // Documents.Add names the i-th document "Document<i + 1>" (SaveAs
        // renames it later).
        const p3test::FakeDocData& d = fake().Word->Docs[i]->Data();
        const std::string added = "Document" + std::to_string(i + 1);
        if (!d.Template.empty() || d.FullName == added)
          alias[added + "."] = (d.Template.empty() ? "New" : p3::ExtractFileName(d.Template)) + ".";
      }
    std::vector<std::string> out;
    for (std::string c : fake().Log.Calls) {
      if (c.rfind("GetWord ", 0) == 0 || c.rfind("GetExcel ", 0) == 0) continue;
      for (auto& [from, to] : alias)
        if (c.rfind(from, 0) == 0) c = to + c.substr(from.size());
      for (size_t p; (p = c.find(Dir())) != std::string::npos;) c.erase(p, Dir().size());
      if (c.rfind("PSDoc.SetText ", 0) == 0) c = "PSDoc.SetText " + c.substr(c.rfind(' ') + 1);
      out.push_back(c);
    }
    return out;
  }
  // The Word settings as the program's ini holds them (texts of the SPL
  // types): the macros or none, parameters through the parameter document.
  void WordSettings(bool macros) {
    word.ini.WriteString("VBAParams", "WordFlags", macros ? "[wfUseVBA]" : "[]");
    word.ini.WriteString("VBAParams", "WordPSMode", "psmPSDocText");
  }
  // A Word document builder whose Word is already started (the start-up
  // calls are not logged).
  // The fragment with these string arrays as user parameters run as the
  // root of b's document; the document's data.
  const p3test::FakeDocData& Expand(TN_WordDocBuilder& b, TN_UDWordFragm* f,
                                    std::initializer_list<std::pair<const char*, std::vector<std::string>>> params) {
    for (const auto& [name, v] : params) {
      TK_RArray* a = N_GetOrAddUserPar(f->R.get(), name, "", int32_t(v.size()), Type("String"))->UPValue.Get();
      a->ASetLength(int32_t(v.size()));
      for (size_t i = 0; i < v.size(); ++i) static_cast<K_PackedString*>(a->ElemPtr(int32_t(i)))->Assign(v[i]);
    }
    b.RunWordFragm(f, "", 0);
    static p3test::FakeDocData none;
    return b.GCont.GCWordDoc ? static_cast<p3test::FakeWordDoc*>(b.GCont.GCWordDoc.get())->Data() : none;
  }
  void StartWord(TN_WordDocBuilder& b, int32_t wordFlags) {
    WordSettings(wordFlags & N_wfVBA);
    // A hidden Word left from an earlier run would be asked about: a new one.
    if (fake().Word && !fake().Word->IsVisible) fake().Word.reset();
    b.GCont.StartWordServer();
    ASSERT_FALSE(b.GCont.GCWordFailed);
    fake().Log.Calls.clear();
  }
};

using Strings = std::vector<std::string>;

TEST_F(FragmTest, RecordsMatchTheCompiledUnit) {
  struct Row {
    const char* type;
    const char* field;
    int32_t pos;
  };
  const Row rows[] = {
      {"TN_CTextFragm", "TFHeader", 0},    {"TN_CTextFragm", "TFBody", 4},      {"TN_CTextFragm", "TFClosing", 8},
      {"TN_RTextFragm", "CTextFragm", 44}, {"TN_CWordFragm", "WFFlags", 0},     {"TN_CWordFragm", "WFFileName", 4},
      {"TN_CWordFragm", "WFKeptDoc", 12},  {"TN_RWordFragm", "CWordFragm", 44}, {"TN_CExcelFragm", "EFFlags", 0},
      {"TN_CExcelFragm", "EFFileName", 4}, {"TN_CExcelFragm", "EFKeptBook", 8}, {"TN_RExcelFragm", "CExcelFragm", 44},
      {"TN_RWordFragm", "CCompBase", 4},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;
  EXPECT_EQ(p3test::CompFieldPos("TN_RWordFragm", "CWordFragm") + p3test::CompFieldPos("TN_CWordFragm", "WFKeptDoc"),
            int32_t(offsetof(TN_RWordFragm, CWordFragm) + offsetof(TN_CWordFragm, WFKeptDoc)));
  struct Size {
    const char* type;
    int32_t size;
  };
  const Size sizes[] = {
      {"TN_CTextFragm", int32_t(sizeof(TN_CTextFragm))},   {"TN_RTextFragm", 56},
      {"TN_CWordFragm", int32_t(sizeof(TN_CWordFragm))},   {"TN_RWordFragm", 60},
      {"TN_CExcelFragm", int32_t(sizeof(TN_CExcelFragm))}, {"TN_RExcelFragm", 56},
  };
  for (const Size& s : sizes) EXPECT_EQ(K_GetSPLTypeSize(Type(s.type)), s.size) << s.type;
}

TEST_F(FragmTest, ClassesAreRegisteredWithCodesNamesAndKinds) {
  struct Row {
    int32_t code;
    const char* name;
    TN_UDBase* (*make)();
    int32_t img;
    uint8_t kind;
    const char* type;
  };
  const Row rows[] = {
      {155, "TextFragm", &TN_UDTextFragm::NewInstance, 51, N_ckfNonVisual | N_ckfAfterPhases, "TN_RTextFragm"},
      {160, "WordFragm", &TN_UDWordFragm::NewInstance, 90, N_ckfNonVisual | N_ckfExported, "TN_RWordFragm"},
      {161, "ExcelFragm", &TN_UDExcelFragm::NewInstance, 91, N_ckfNonVisual | N_ckfExported, "TN_RExcelFragm"},
  };
  for (const Row& r : rows) {
    TN_UDBase* o = Keep(r.make());
    EXPECT_EQ(o->CI(), r.code) << r.name;
    EXPECT_EQ(o->ImgInd, r.img) << r.name;
    ASSERT_TRUE(N_IsComp(o)) << r.name;
    auto* c = static_cast<TN_UDCompBase*>(o);
    EXPECT_EQ(c->CompKindFlags, r.kind) << r.name;
    TN_UDBase* again = Keep(K_CreateUDByClassCode(r.code));
    ASSERT_NE(again, nullptr) << r.name;
    EXPECT_EQ(&again->ClassType(), &o->ClassType()) << r.name;
    EXPECT_EQ(K_UDClassNames[r.code], r.name);
    c->SetDefParams();
    EXPECT_EQ(c->R->ElemSType.TypeCode, Type(r.type).TypeCode) << r.name;
  }
  // Only the Word and Excel fragments are exported with the default params.
  EXPECT_EQ(Keep(NewComp<TN_UDWordFragm>("W"))->GetExportFlags(nullptr), N_efExport | N_efWord);
  EXPECT_EQ(Keep(NewComp<TN_UDExcelFragm>("E"))->GetExportFlags(nullptr), N_efExport | N_efExcel);
  EXPECT_EQ(Keep(NewComp<TN_UDTextFragm>("T"))->GetExportFlags(nullptr), 0);
}

TEST_F(FragmTest, CopiesCarryTheOwnPart) {
  auto* a = Keep(WordFragm("A", N_wffInsert | N_wffTemplateRows, "x.doc"));
  SetBytes(a->GetStaticParams()->CWordFragm.WFKeptDoc, "abc");
  auto* b = Keep(NewComp<TN_UDWordFragm>("B"));
  b->CopyFields(a);
  const TN_CWordFragm& p = b->GetStaticParams()->CWordFragm;
  EXPECT_EQ(p.WFFlags, N_wffInsert | N_wffTemplateRows);
  EXPECT_EQ(p.WFFileName.Str(), "x.doc");
  ASSERT_EQ(TK_RArray::ALength(p.WFKeptDoc.Get()), 3);
  // A deep copy: the arrays are two.
  EXPECT_NE(p.WFKeptDoc.Get(), a->GetStaticParams()->CWordFragm.WFKeptDoc.Get());
}

// ---------------------------------------------------------------- text fragment

TEST_F(FragmTest, TextFragmentsFillTheLinesOfAnHTMLRun) {
  auto* page = Keep(NewComp<TN_UDTextFragm>("Page"));
  TN_CTextFragm& pp = page->GetStaticParams()->CTextFragm;
  pp.TFHeader.Assign("<style>p {}</style>");
  pp.TFBody.Assign("<html><head>\r\n<<PlaceForStyle>>\n</head><body>");
  pp.TFClosing.Assign("</body>\r\n</html>");
  auto* part = NewComp<TN_UDTextFragm>("Part");
  page->AddOneChild(part);
  TN_CTextFragm& tp = part->GetStaticParams()->CTextFragm;
  tp.TFHeader.Assign("<style>h1 {}</style>");
  tp.TFBody.Assign("<h1>_UP1_Title_</h1>\r\n<p>text</p>");
  tp.TFClosing.Assign("<hr _UP1_Title_>");
  part->GetStaticParams()->CCompBase.CBFlags1 = N_cbfUPMacros;
  N_AddUserPar(part->R.get(), "Title", "", 1, TK_SPLDataType(K_isString, 0));
  part->SetStaticUserParStr("Title", "Map");
  auto* empty = NewComp<TN_UDTextFragm>("Empty");  // adds nothing
  page->AddOneChild(empty);

  TN_ExpParams ep{};
  ep.EPFileName.Assign(Dir() + "page.htm");
  TN_GlobCont g;
  g.ExecuteRootComp(page, 0, &ep, nullptr, {});
  N_ClearExpParams(ep);
  // The root's body split at its line ends, the child's as one entry, the
  // closing texts after the children as one entry each; the header lines
  // in place of "<<PlaceForStyle>>".
  const Strings body = {"<html><head>",  "<style>p {}</style>\r\n<style>h1 {}</style>",
                        "</head><body>", "<h1>Map</h1>\r\n<p>text</p>",
                        "<hr Map>",      "</body>\r\n</html>"};
  ASSERT_TRUE(g.GCHTMLSL);
  Strings got;
  for (int32_t i = 0; i < g.GCHTMLSL->Count(); ++i) got.push_back(g.GCHTMLSL->Get(i));
  EXPECT_EQ(got, body);
  EXPECT_EQ(p3::ReadFileBytes(Dir() + "page.htm"),
            "<html><head>\r\n<style>p {}</style>\r\n<style>h1 {}</style>\r\n</head><body>\r\n<h1>Map</h1>\r\n"
            "<p>text</p>\r\n<hr Map>\r\n</body>\r\n</html>\r\n");
  // The macros changed the run-time copy only.
  EXPECT_EQ(tp.TFBody.Str(), "<h1>_UP1_Title_</h1>\r\n<p>text</p>");
}

TEST_F(FragmTest, TextFragmentOutsideAnHTMLRunAddsNothing) {
  auto* t = Keep(NewComp<TN_UDTextFragm>("T"));
  t->GetStaticParams()->CTextFragm.TFBody.Assign("body");
  TN_GlobCont g;  // no lists: a run without text output
  g.ExecuteRootComp(t, 0, nullptr, nullptr, {});
  EXPECT_FALSE(g.GCHTMLSL);
}

// ---------------------------------------------------------------- Word fragment

// The call sequences of a Word fragment: as the root of the run with and
// without flag 2, inside a run with and without flag 1, each with and
// without the macros.
TEST_F(FragmTest, WordFragmentCallSequences) {
  const std::string mainDoc = File("main.doc", "Main text\r");
  const std::string fragDoc = File("frag.doc", "Frag text\r");
  struct Row {
    const char* what;
    bool root;  // the fragment is the root of the run
    uint8_t flags;
    int32_t wordFlags;
    Strings calls;
    std::string mainText;  // the main document's text afterwards
    bool noFile = false;   // the fragment has neither a file nor a kept document
  };
  const Row rows[] = {
      {"root",
       true,
       0,
       0,
       {"Word.Add main.doc", "main.doc.ShowHiddenText 1", "main.doc.ShowHiddenText 0"},
       "Main text\r"},
      {"root, macros",
       true,
       0,
       N_wfVBA,
       {"Word.Add main.doc", "main.doc.ShowHiddenText 1", "main.doc.ShowHiddenText 0", "main.doc.Activate",
        "Word.Run N_SetGCMainDoc"},
       "Main text\r"},
      {"root, flag 2",
       true,
       N_wffActiveDoc,
       0,
       {"Word.Add main.doc", "main.doc.ShowHiddenText 1", "main.doc.ShowHiddenText 0", "main.doc.Copy 0 9",
        "main.doc.Saved 1", "main.doc.Close 0", "Active.doc.Paste 12"},
       "Active text\rMain text"},
      {"root, flag 2, macros",
       true,
       N_wffActiveDoc,
       N_wfVBA,
       {"Word.Add main.doc", "main.doc.ShowHiddenText 1", "main.doc.ShowHiddenText 0", "PSDoc.SetText LA",
        "Word.Run N_InsertFragmDoc"},
       "Active text\r"},
      {"inside, flag 1",
       false,
       N_wffInsert,
       0,
       {"Word.Open frag.doc Visible=0", "Word.Add frag.doc", "frag.doc.Copy 0 9", "frag.doc.Saved 1",
        "frag.doc.Close 0", "main.doc.Paste 10", "main.doc.ShowHiddenText 1", "main.doc.ShowHiddenText 0"},
       "Main text\rFrag text"},
      {"inside, flag 1, macros",
       false,
       N_wffInsert,
       N_wfVBA,
       {"Word.Open frag.doc Visible=0", "Word.Add frag.doc", "PSDoc.SetText LA", "Word.Run N_InsertFragmDoc",
        "main.doc.ShowHiddenText 1", "main.doc.ShowHiddenText 0"},
       "Main text\r"},
      {"inside",
       false,
       0,
       0,
       {"Word.Open frag.doc Visible=0", "Word.Add frag.doc", "frag.doc.ShowHiddenText 1", "frag.doc.ShowHiddenText 0",
        "frag.doc.Copy 0 9", "frag.doc.Saved 1", "frag.doc.Close 0", "main.doc.Paste 10"},
       "Main text\rFrag text"},
      {"inside, macros",
       false,
       0,
       N_wfVBA,
       {"Word.Open frag.doc Visible=0", "Word.Add frag.doc", "frag.doc.Activate", "Word.Run N_SetGCFragmDoc",
        "frag.doc.ShowHiddenText 1", "frag.doc.ShowHiddenText 0", "PSDoc.SetText LA", "Word.Run N_InsertFragmDoc"},
       "Main text\r"},
      {"inside, flag 8: no copy, the clipboard pasted",
       false,
       N_wffNoCopy,
       0,
       {"Word.Open frag.doc Visible=0", "Word.Add frag.doc", "frag.doc.ShowHiddenText 1", "frag.doc.ShowHiddenText 0",
        "frag.doc.Saved 1", "frag.doc.Close 0", "main.doc.Paste 10"},
       "Main text\rclip"},
      {"inside, flag 8, macros",
       false,
       N_wffNoCopy,
       N_wfVBA,
       {"Word.Open frag.doc Visible=0", "Word.Add frag.doc", "frag.doc.Activate", "Word.Run N_SetGCFragmDoc",
        "frag.doc.ShowHiddenText 1", "frag.doc.ShowHiddenText 0", "PSDoc.SetText A", "Word.Run N_InsertFragmDoc"},
       "Main text\r"},
      {"inside, no file and no kept document: a new empty document, nothing pasted",
       false,
       N_wffInsert,
       0,
       {"Word.Add ", "New.Saved 1", "New.Close 0", "main.doc.ShowHiddenText 1", "main.doc.ShowHiddenText 0"},
       "Main text\r",
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fake().Log.Calls.clear();
    word.Running(true, {"Active.doc"})->Docs[0]->Data().Text = "Active text\r";
    TN_WordDocBuilder b;
    StartWord(b, r.wordFlags);
    fake().Word->Active = fake().Word->Docs[0];  // the macros' parameter document is not the active one
    K_PutTextToClipboard("clip", false);
    TN_UDWordFragm* root = Keep(WordFragm("Main", r.root ? r.flags : 0, mainDoc));
    TN_UDWordFragm* frag = Keep(WordFragm("Frag", r.flags, r.noFile ? "" : fragDoc));
    if (!r.root) {
      b.RunWordFragm(root, "", 0);
      fake().Log.Calls.clear();
      b.AddComp(frag);
    } else {
      b.RunWordFragm(root, "", 0);
    }
    EXPECT_EQ(Calls(), r.calls);
    ASSERT_TRUE(b.GCont.GCWordDoc);
    EXPECT_EQ(b.GCont.GCWordDoc->Content()->Text(), r.mainText);
    EXPECT_EQ(b.GCont.GCFragmCounter, r.root ? 1 : 2);
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
}

// A fragment inserted after the context parameters changed (a section's
// "LeftHeader", "RightHeader") starts running heads with them where it
// begins in the main document; unchanged parameters start none.
TEST_F(FragmTest, ChangedContextParametersStartRunningHeads) {
  const std::string mainDoc = File("main.doc", "Main text\r");
  const std::string partDoc = File("part.doc", "Part\r");
  word.Running(true);
  TN_WordDocBuilder b;
  StartWord(b, 0);
  b.RunWordFragm(Keep(WordFragm("Main", 0, mainDoc)), "", 0);
  TN_UDWordFragm* part = Keep(WordFragm("Part", 0, partDoc));
  fake().Log.Calls.clear();
  Strings want;
  auto Add = [&](bool starts) {
    const size_t at = b.GCont.GCWordDoc->Content()->Text().size();  // the content's end, where it goes
    if (starts) {
      std::string line = "main.doc.StartRunningHead " + std::to_string(at);
      for (int32_t i = 0; i < b.GCont.GCParams->Count(); ++i) line += " " + b.GCont.GCParams->Get(i);
      want.push_back(line);
    }
    b.AddComp(part);
  };
  Add(false);
  b.GCont.SetParamValue("LeftHeader", "Atlas");
  b.GCont.SetParamValue("RightHeader", "One");
  Add(true);
  Add(false);
  b.GCont.SetParamValue("RightHeader", "Two");
  Add(true);
  Strings heads;
  for (const std::string& c : Calls())
    if (c.rfind("main.doc.StartRunningHead", 0) == 0) heads.push_back(c);
  EXPECT_EQ(heads, want);
  b.GCont.GCWordDoc.reset();
  b.GCont.GCWordServer.reset();
}

TEST_F(FragmTest, MissingFileGivesTheStateTextAndNothingElse) {
  const std::string mainDoc = File("main.doc", "Main text\r");
  for (uint8_t flags : {uint8_t(0), uint8_t(N_wffInsert), uint8_t(N_wffActiveDoc)}) {
    SCOPED_TRACE(int(flags));
    states.clear();
    TN_WordDocBuilder b;
    StartWord(b, 0);
    b.RunWordFragm(Keep(WordFragm("Main", 0, mainDoc)), "", 0);
    fake().Log.Calls.clear();
    b.AddComp(Keep(WordFragm("Frag", flags, "(#OutFiles#)missing.doc")));
    EXPECT_EQ(states, Strings{"File not found: " + Dir() + "Out\\missing.doc"});
    EXPECT_EQ(Calls(), Strings{});
    EXPECT_EQ(b.GCont.GCFragmCounter, 2);
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
  // As the root: no main document either.
  states.clear();
  TN_WordDocBuilder b;
  StartWord(b, 0);
  b.RunWordFragm(Keep(WordFragm("Main", 0, Dir() + "missing.doc")), "", 0);
  EXPECT_EQ(states, Strings{"File not found: " + Dir() + "missing.doc"});
  EXPECT_EQ(Calls(), Strings{});
  EXPECT_FALSE(b.GCont.GCWordDoc);
}

// A failing Word: Documents.Add raises after looking at the file it gets.
struct RefusingWordApp : p3test::FakeWordApp {
  using FakeWordApp::FakeWordApp;
  std::string seen;
  std::string content;
  TN_WordDocRef AddDocument(std::string_view t) override {
    seen = std::string(t);
    content = p3::FileExists(t) ? p3::ReadFileBytes(t) : "(none)";
    throw EOleSysError("Word refused " + seen);
  }
};

TEST_F(FragmTest, KeptDocumentOpensFromATemporaryFileThatIsGoneAfterwards) {
  const std::string tmp =
      p3::IncludeTrailingPathDelimiter(p3::SysPath(std::filesystem::temp_directory_path().string()));
  struct Row {
    uint8_t flags;
    const char* ext;
  };
  for (const Row& r : {Row{0, ".doc"}, Row{N_wffXML, ".xml"}}) {
    SCOPED_TRACE(r.ext);
    TN_WordDocBuilder b;
    StartWord(b, 0);
    TN_UDWordFragm* f = Keep(WordFragm("Kept", r.flags, ""));
    SetBytes(f->GetStaticParams()->CWordFragm.WFKeptDoc, "Kept text\r");
    b.RunWordFragm(f, "", 0);
    ASSERT_FALSE(fake().Log.Calls.empty());
    const std::string add = fake().Log.Calls[0];
    ASSERT_EQ(add.rfind("Word.Add ", 0), 0u) << add;
    const std::string name = add.substr(9);
    EXPECT_EQ(name.rfind(tmp, 0), 0u) << name;  // in the system's temporary folder
    EXPECT_EQ(p3::ExtractFileExt(name), r.ext);
    EXPECT_FALSE(p3::FileExists(name)) << name;                      // removed after the opening
    EXPECT_EQ(b.GCont.GCWordDoc->Content()->Text(), "Kept text\r");  // the kept bytes were the file
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
  // Two fragments at once get two files.
  {
    TN_WordDocBuilder b;
    StartWord(b, 0);
    b.RunWordFragm(Keep(WordFragm("Main", 0, File("main.doc", "Main\r"))), "", 0);
    TN_UDWordFragm* f = Keep(WordFragm("Kept", N_wffInsert, ""));
    SetBytes(f->GetStaticParams()->CWordFragm.WFKeptDoc, "One\r");
    b.AddComp(f);
    SetBytes(f->GetStaticParams()->CWordFragm.WFKeptDoc, "Two\r");
    b.AddComp(f);
    EXPECT_EQ(b.GCont.GCWordDoc->Content()->Text(), "Main\rOneTwo");
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
}

TEST_F(FragmTest, KeptDocumentIsGoneAlsoWhenWordRefusesIt) {
  fake().Word = std::make_shared<RefusingWordApp>(&fake().Log);
  auto* refusing = static_cast<RefusingWordApp*>(fake().Word.get());
  TN_WordDocBuilder b;
  StartWord(b, 0);
  TN_UDWordFragm* f = Keep(WordFragm("Kept", 0, ""));
  SetBytes(f->GetStaticParams()->CWordFragm.WFKeptDoc, "Kept text\r");
  EXPECT_THROW(b.RunWordFragm(f, "", 0), EOleSysError);
  EXPECT_EQ(refusing->content, "Kept text\r");
  EXPECT_FALSE(refusing->seen.empty());
  EXPECT_FALSE(p3::FileExists(refusing->seen));
  b.GCont.GCWordServer.reset();
}

TEST_F(FragmTest, FilesWordCannotReadAreCopiedToTheTemporaryFilesFolder) {
  // A file kept in the data tree, a disk file in a container and a packed
  // disk file are no files Word can open: a plain copy of the same name in
  // the temporary files folder serves. A plain disk file is opened as it is.
  auto write = [](const std::string& name, const std::string& text, const TK_DFCreateParams& p) {
    TK_VFile vf;
    K_VFAssign(vf, name, &p);
    K_VFWriteText(text, vf);
  };
  write("|@:\\Mem\\frag.doc", "Archived\r", K_DFCreatePlain);
  write(Dir() + "cont.doc", "Container\r", K_DFCreateProtected);
  write(Dir() + "plain.doc", "Plain\r", K_DFCreatePlain);
  ASSERT_EQ(K_VFCopyFile(Dir() + "plain.doc", Dir() + "packed.doc", K_DFCreatePlain, K_vfcfPack1), K_vfcCopied);
  ASSERT_NE(p3::ReadFileBytes(Dir() + "packed.doc"), "Plain\r");
  struct Row {
    std::string file;
    std::string opened;
    std::string text;
  };
  const Row rows[] = {
      {"|@:\\Mem\\frag.doc", "Tmp\\frag.doc", "Archived"},
      {Dir() + "cont.doc", "Tmp\\cont.doc", "Container"},
      {Dir() + "packed.doc", "Tmp\\packed.doc", "Plain"},
      {Dir() + "plain.doc", "plain.doc", "Plain"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    TN_WordDocBuilder b;
    StartWord(b, 0);
    b.RunWordFragm(Keep(WordFragm("Main", 0, File("main.doc", "Main\r"))), "", 0);
    fake().Log.Calls.clear();
    b.AddComp(Keep(WordFragm("Frag", N_wffInsert, r.file)));
    const Strings calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Word.Open " + r.opened + " Visible=0");
    EXPECT_EQ(calls[1], "Word.Add " + r.opened);
    EXPECT_EQ(b.GCont.GCWordDoc->Content()->Text(), "Main\r" + r.text);
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
}

// A template row of three column macros and five data rows: four rows
// inserted below it, the five rows' text pasted, the template row's font
// (its colour above version 8) on the pasted rows.
TEST_F(FragmTest, TableTemplateRowsAreMultipliedFromData) {
  const std::string tblDoc = File("tbl.doc", "Table\r");
  const TN_WordFont font{"Arial", 9.5f, true, true, 255};
  struct Row {
    const char* build;
    std::string fontCall;
    int32_t color;  // of the pasted cells afterwards
  };
  const Row rows[] = {
      {"16.0.1", "tbl.doc.Rows.Font 2 6 Arial 9.5 1 1 255", 255},
      {"8.0.1", "tbl.doc.Rows.Font 2 6 Arial 9.5 1 1", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.build);
    word.Running(true)->BuildText = r.build;
    p3test::FakeDocData& t = fake().Word->Tables["tbl.doc"];
    t.Cells = {{{1, 1}, "Name"},      {{1, 2}, "Value"},      {{1, 3}, "Year"},
               {{2, 1}, "(#!Name#)"}, {{2, 2}, "(#!Value#)"}, {{2, 3}, "(#!Year#)\r\a"},
               {{3, 1}, "Total"},     {{3, 2}, ""},           {{3, 3}, ""}};
    for (int32_t c = 1; c <= 3; ++c) t.CellFonts[{2, c}] = font;
    TN_WordDocBuilder b;
    StartWord(b, 0);
    std::vector<std::string> asked;
    b.GCont.GCMacroValueFunc = [&asked](const std::string& name) -> std::string {
      asked.push_back(name);
      if (name == "Name") return "A\r\nB\r\nC\r\nD\r\nE";
      if (name == "Value") return "1\n2\n3\n4\n5";
      return "2000\r\n2001\r\n2002\r\n2003\r\n2004\r\n";
    };
    b.RunWordFragm(Keep(WordFragm("Tbl", N_wffTemplateRows, tblDoc)), "", 0);
    EXPECT_EQ(asked, (Strings{"Name", "Value", "Year"}));
    const Strings calls = Calls();
    const Strings expected = {"Word.Add tbl.doc",
                              "tbl.doc.Table 1",
                              "tbl.doc.Table.Select 1 1",
                              "tbl.doc.Rows.Select 2 2",
                              "tbl.doc.Table.InsertRowsBelow 2 4",
                              "tbl.doc.Rows.Select 2 6",
                              "tbl.doc.Rows.Paste 2 6",
                              r.fontCall};
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(Strings(calls.begin(), calls.begin() + std::ptrdiff_t(expected.size())), expected);
    auto* doc = static_cast<p3test::FakeWordDoc*>(b.GCont.GCWordDoc.get());
    const p3test::FakeDocData& d = doc->Data();
    const char* names = "ABCDE";
    for (int32_t row = 2; row <= 6; ++row) {
      EXPECT_EQ(d.Cells.at({row, 1}), std::string(1, names[row - 2])) << row;
      EXPECT_EQ(d.Cells.at({row, 2}), std::to_string(row - 1)) << row;
      EXPECT_EQ(d.Cells.at({row, 3}), std::to_string(1998 + row)) << row;
      for (int32_t c = 1; c <= 3; ++c) {
        const TN_WordFont f = d.CellFont({row, c});
        EXPECT_EQ(f.Name, "Arial");
        EXPECT_EQ(f.Size, 9.5f);
        EXPECT_TRUE(f.Bold && f.Italic);
        EXPECT_EQ(f.Color, row == 2 ? 255 : r.color) << row;  // the template row had its colour
      }
    }
    EXPECT_EQ(d.Cells.at({1, 1}), "Name");
    EXPECT_EQ(d.Cells.at({7, 1}), "Total");  // the row below moved down
    EXPECT_EQ(d.CellFont({7, 1}).Name, "Times New Roman");
    EXPECT_EQ(K_GetTextFromClipboard(), "A\t1\t2000\r\nB\t2\t2001\r\nC\t3\t2002\r\nD\t4\t2003\r\nE\t5\t2004");
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
}

// Without a value provider of the context's own, a fragment fills its
// document from its own user parameters: "(#Name#)" the first element,
// "(#Name[k]#)" element k ("" past the end, for an unknown name or a bad
// index), and a template row's columns take whole arrays: "(#!Name#)" every
// element, one a row, "(#!Name[k]#)" column k of a matrix (its rows in
// order) or element k of a list (one row); an empty column for a column or
// element the array lacks.
TEST_F(FragmTest, OwnUserParamsFillMacrosAndTemplateRows) {
  struct Case {
    const char* what;
    std::vector<std::string> columns;             // the template row's column macros
    std::vector<std::vector<std::string>> cells;  // rows 2.. afterwards
  };
  // Vals: two rows of three columns, {1.5, 2, 3} and {10, 20, 30}
  const Case cases[] = {
      {"whole arrays and matrix columns",
       {"(#!Nums#)", "(#!Names#)", "(#!Vals[0]#)", "(#!Vals[1]#)"},
       {{"1", "X", "1.5", "2"}, {"2", "Y", "10", "20"}, {"3", "Z", "", ""}}},
      {"a column the array lacks stays empty, the longest column decides the rows",
       {"(#!Vals[2]#)", "(#!Vals[3]#)", "(#!Names[1]#)", "(#!Nope#)"},
       {{"3", "", "Y", ""}, {"30", "", "", ""}}},
      {"a matrix as a whole: every element; a list's element 0 alone",
       {"(#!Vals#)", "(#!Nums[0]#)", "(#!Names#)", "(#!Vals[x]#)"},
       {{"1.5", "1", "X", ""},
        {"2", "", "Y", ""},
        {"3", "", "Z", ""},
        {"10", "", "", ""},
        {"20", "", "", ""},
        {"30", "", "", ""}}},
  };
  auto strings = [](TN_UDCompBase* c, const char* name, const std::vector<std::string>& v) {
    TK_RArray* a = N_GetOrAddUserPar(c->R.get(), name, "", int32_t(v.size()), Type("String"))->UPValue.Get();
    a->ASetLength(int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) static_cast<K_PackedString*>(a->ElemPtr(int32_t(i)))->Assign(v[i]);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string doc = File("own.doc", "Head (#Cols[1]#)/(#Cols#)/(#Cols[2]#)/(#Nope#)/(#Cols[-1]#).\r");
    word.Running(true);
    p3test::FakeDocData& t = fake().Word->Tables["own.doc"];
    t.Cells.clear();
    for (int32_t col = 1; col <= int32_t(c.columns.size()); ++col) {
      t.Cells[{1, col}] = "H" + std::to_string(col);
      t.Cells[{2, col}] = c.columns[size_t(col - 1)] + (col == int32_t(c.columns.size()) ? "\r\a" : "");
    }
    TN_WordDocBuilder b;
    StartWord(b, 0);
    TN_UDWordFragm* f = Keep(WordFragm("Own", N_wffTemplateRows, doc));
    strings(f, "Cols", {"first", "second"});
    strings(f, "Nums", {"1", "2", "3"});
    strings(f, "Names", {"X", "Y", "Z"});
    // two rows of three columns
    TK_RArray* vals = N_GetOrAddUserPar(f->R.get(), "Vals", "", 6, Type("Double"))->UPValue.Get();
    vals->ASetLength(0);
    vals->ASetColsRows(3, 2);
    const double v[] = {1.5, 2, 3, 10, 20, 30};
    for (int32_t i = 0; i < 6; ++i) vals->At<double>(i) = v[i];
    ASSERT_EQ(vals->AColCount(), 3);
    b.RunWordFragm(f, "", 0);
    ASSERT_TRUE(b.GCont.GCWordDoc);
    const p3test::FakeDocData& d = static_cast<p3test::FakeWordDoc*>(b.GCont.GCWordDoc.get())->Data();
    EXPECT_EQ(d.RowCount(), int32_t(c.cells.size()) + 1);
    for (size_t r = 0; r < c.cells.size(); ++r)
      for (size_t col = 0; col < c.cells[r].size(); ++col) {
        const auto it = d.Cells.find({int32_t(r) + 2, int32_t(col) + 1});
        EXPECT_EQ(it == d.Cells.end() ? std::string() : it->second, c.cells[r][col]) << r + 2 << " " << col + 1;
      }
    EXPECT_EQ(d.Cells.at({1, 1}), "H1");
    EXPECT_EQ(b.GCont.GCWordDoc->Content()->Text(), "Head second/first///.\r");
    // the context's provider is its own again after the run
    EXPECT_FALSE(b.GCont.GCMacroValueFunc);
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
}

// A table with two template rows (a head row of names and the rows of
// their values, one table so that its head repeats on every page): each is
// filled in turn, the head row from its one-row arrays, the values below it.
TEST_F(FragmTest, EveryTemplateRowOfATableIsFilled) {
  const std::string doc = File("two.doc", "Two\r");
  word.Running(true);
  p3test::FakeDocData& t = fake().Word->Tables["two.doc"];
  t.Cells = {{{1, 1}, "(#!NumHead#)"}, {{1, 2}, "(#!Cols[1]#)\r\a"}, {{2, 1}, "(#!Nums#)"},
             {{2, 2}, "(#!Names#)\r\a"}, {{3, 1}, "Total"},        {{3, 2}, ""}};
  TN_WordDocBuilder b;
  StartWord(b, 0);
  TN_UDWordFragm* f = Keep(WordFragm("Two", N_wffTemplateRows, doc));
  const p3test::FakeDocData& d = Expand(b, f, {{"NumHead", {"No"}},
                                               {"Cols", {"first", "Name"}},
                                               {"Nums", {"1", "2", "3"}},
                                               {"Names", {"X", "Y", "Z"}}});
  ASSERT_TRUE(b.GCont.GCWordDoc);
  const std::vector<std::vector<std::string>> want = {{"No", "Name"}, {"1", "X"}, {"2", "Y"}, {"3", "Z"},
                                                      {"Total", ""}};
  EXPECT_EQ(d.RowCount(), 5);
  for (size_t r = 0; r < want.size(); ++r)
    for (size_t c = 0; c < 2; ++c) {
      const auto it = d.Cells.find({int32_t(r) + 1, int32_t(c) + 1});
      EXPECT_EQ(it == d.Cells.end() ? std::string() : it->second, want[r][c]) << r + 1 << " " << c + 1;
    }
  b.GCont.GCWordDoc.reset();
  b.GCont.GCWordServer.reset();
}

// Columns of a template row that no data reached (elements the arrays
// lack) are left out of the table; a column with text in any row stays:
// here the head names two of four indicator columns, the values fill the
// first only, the third column is empty everywhere and the fourth has a
// note in the last row.
TEST_F(FragmTest, ColumnsNoDataReachedAreLeftOut) {
  const std::string doc = File("cols.doc", "Cols\r");
  word.Running(true);
  p3test::FakeDocData& t = fake().Word->Tables["cols.doc"];
  t.Cells = {{{1, 1}, "(#!NumHead#)"}, {{1, 2}, "(#!Cols[0]#)"}, {{1, 3}, "(#!Cols[1]#)"},
             {{1, 4}, "(#!Cols[2]#)"}, {{1, 5}, "(#!Cols[3]#)"}, {{2, 1}, "(#!Nums#)"},
             {{2, 2}, "(#!Vals0#)"},   {{2, 3}, "(#!Vals1#)"},   {{2, 4}, "(#!Vals2#)"},
             {{2, 5}, "(#!Vals3#)"},   {{3, 1}, "Total"},        {{3, 2}, ""},
             {{3, 3}, ""},             {{3, 4}, ""},             {{3, 5}, "note"}};
  TN_WordDocBuilder b;
  StartWord(b, 0);
  TN_UDWordFragm* f = Keep(WordFragm("Cols", N_wffTemplateRows, doc));
  const p3test::FakeDocData& d = Expand(b, f, {{"NumHead", {"No"}},
                                               {"Cols", {"A", "B"}},
                                               {"Nums", {"1", "2"}},
                                               {"Vals0", {"x", "y"}}});
  ASSERT_TRUE(b.GCont.GCWordDoc);
  const std::vector<std::vector<std::string>> want = {
      {"No", "A", "B", ""}, {"1", "x", "", ""}, {"2", "y", "", ""}, {"Total", "", "", "note"}};
  EXPECT_EQ(d.ColumnCount(), 4);
  for (size_t r = 0; r < want.size(); ++r)
    for (size_t c = 0; c < 4; ++c) {
      const auto it = d.Cells.find({int32_t(r) + 1, int32_t(c) + 1});
      EXPECT_EQ(it == d.Cells.end() ? std::string() : it->second, want[r][c]) << r + 1 << " " << c + 1;
    }
  // one call for the one empty column
  const Strings calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "cols.doc.Table.DeleteColumns 4"), 1);
  b.GCont.GCWordDoc.reset();
  b.GCont.GCWordServer.reset();
}

// The atlas's builders fill a component through the installed user
// parameter hooks between its runs: each run shows what was filled last,
// also after an earlier run of the component (whose run-time copy of the
// parameters must not shadow the new values).
TEST_F(FragmTest, ParamsFilledThroughTheHooksReachEveryRun) {
  const std::string doc = File("fill.doc", "Fill\r");
  TN_UDWordFragm* f = Keep(WordFragm("Fill", N_wffTemplateRows, doc));
  N_GetOrAddUserPar(f->R.get(), "Vals", "", 0, Type("String"));
  const std::vector<std::vector<std::string>> runs = {{"a", "b"}, {"c", "d", "e"}, {"f"}};
  for (const auto& vals : runs) {
    SCOPED_TRACE(vals.front());
    TK_RArray* a = K_QzGetUserPar(f, "Vals");
    ASSERT_NE(a, nullptr);
    a->ASetLength(int32_t(vals.size()));
    for (size_t i = 0; i < vals.size(); ++i) static_cast<K_PackedString*>(a->ElemPtr(int32_t(i)))->Assign(vals[i]);
    word.Running(true);
    fake().Word->Tables["fill.doc"].Cells = {{{1, 1}, "V"}, {{2, 1}, "(#!Vals#)\r\a"}};
    TN_WordDocBuilder b;
    StartWord(b, 0);
    b.RunWordFragm(f, "", 0);
    ASSERT_TRUE(b.GCont.GCWordDoc);
    const p3test::FakeDocData& d = static_cast<p3test::FakeWordDoc*>(b.GCont.GCWordDoc.get())->Data();
    std::vector<std::string> shown;
    for (int32_t r = 2; r <= d.RowCount(); ++r) shown.push_back(d.Cells.at({r, 1}));
    EXPECT_EQ(shown, vals);
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
}

TEST_F(FragmTest, TablesWithoutTemplateRowStayAndFlagOffLeavesThemAlone) {
  const std::string tblDoc = File("tbl.doc", "Table\r");
  struct Row {
    const char* file;
    uint8_t flags;
    Strings calls;
  };
  const Row rows[] = {
      {"plain.doc", N_wffTemplateRows, {"Word.Add plain.doc", "plain.doc.Table 1", "plain.doc.Table.Select 1 1"}},
      {"tbl.doc", 0, {"Word.Add tbl.doc"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    word.Running(true);
    fake().Word->Tables["tbl.doc"].Cells = {{{1, 1}, "Name"}, {{2, 1}, "(#!Name#)"}};
    fake().Word->Tables["plain.doc"].Cells = {{{1, 1}, "Name"}, {{2, 1}, "x(#!Name#)"}};
    TN_WordDocBuilder b;
    StartWord(b, 0);
    b.RunWordFragm(Keep(WordFragm("Tbl", r.flags, File(r.file, "T\r"))), "", 0);
    const Strings calls = Calls();
    ASSERT_GE(calls.size(), r.calls.size());
    EXPECT_EQ(Strings(calls.begin(), calls.begin() + std::ptrdiff_t(r.calls.size())), r.calls);
    EXPECT_EQ(static_cast<p3test::FakeWordDoc*>(b.GCont.GCWordDoc.get())->Data().RowCount(), 2);
    b.GCont.GCWordDoc.reset();
    b.GCont.GCWordServer.reset();
  }
}

// ---------------------------------------------------------------- Excel fragment

TEST_F(FragmTest, ExcelFragmentAsRootExpandsInsideARunOnlyOpens) {
  fake().Excel = std::make_shared<p3test::FakeExcelApp>(&fake().Log);
  for (const char* name : {"book.xls", "child.xls"}) {
    auto w = std::make_shared<p3test::FakeWorkbook>(name, &fake().Log);
    w->AddSheet("Sheet1")->Cells[{1, 1}] = "ME";  // a placeholder command: empty the cell
    w->Names.push_back({"MACRO1", "=Sheet1!$A$1", 0, 1, 1});
    fake().Excel->Files[Dir() + name] = w;
  }
  TN_UDExcelFragm* book = Keep(ExcelFragm("Book", 0, File("book.xls", "x")));
  book->AddOneChild(ExcelFragm("Child", 0, File("child.xls", "x")));
  book->AddOneChild(ExcelFragm("Missing", 0, Dir() + "none.xls"));
  TN_ExpParams ep{};
  ep.EPFileName.Assign(Dir() + "Out\\result.xls");
  TN_GlobCont g;
  g.ExecuteRootComp(book, 0, &ep, nullptr, {});
  N_ClearExpParams(ep);
  const Strings calls = Calls();
  const Strings expected = {"Excel.Add book.xls", "Sheet1(1,1) := ", "Excel.Add child.xls"};
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(Strings(calls.begin(), calls.begin() + 3), expected);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Sheet1(1,1) := "), 1);  // the child's is not expanded
  ASSERT_EQ(fake().Excel->Books.size(), 2u);
  EXPECT_EQ((fake().Excel->Books[1]->Sheets[0]->Cells[{1, 1}]), "ME");
  EXPECT_EQ((fake().Excel->Books[0]->Sheets[0]->Cells[{1, 1}]), "");
  EXPECT_EQ(states, Strings{"File not found: " + Dir() + "none.xls"});
  // The root's workbook was the main one: it was saved as the result.
  EXPECT_EQ(p3::ReadFileBytes(Dir() + "Out\\result.xls"), "workbook Book1");
  EXPECT_EQ(g.GCFragmCounter, 3);
}

TEST_F(FragmTest, KeptWorkbookOpensFromATemporaryFileThatIsGoneAfterwards) {
  fake().Excel = std::make_shared<p3test::FakeExcelApp>(&fake().Log);
  struct Row {
    uint8_t flags;
    const char* ext;
  };
  for (const Row& r : {Row{0, ".xls"}, Row{N_effXML, ".xml"}}) {
    SCOPED_TRACE(r.ext);
    fake().Log.Calls.clear();
    TN_UDExcelFragm* f = Keep(ExcelFragm("Kept", r.flags, ""));
    SetBytes(f->GetStaticParams()->CExcelFragm.EFKeptBook, "kept workbook");
    TN_GlobCont g;
    g.ExecuteRootComp(f, 0, nullptr, nullptr, {});
    ASSERT_FALSE(fake().Log.Calls.empty());
    const std::string name = Calls()[0].substr(std::strlen("Excel.Add "));
    EXPECT_EQ(p3::ExtractFileExt(name), r.ext);
    EXPECT_FALSE(p3::FileExists(name)) << name;
    EXPECT_EQ((fake().Excel->Books.back()->Sheets[0]->Cells[{1, 1}]), "kept workbook");
  }
  // Without a file and without a kept workbook: Workbooks.Add with no template.
  fake().Log.Calls.clear();
  TN_GlobCont g;
  g.ExecuteRootComp(Keep(ExcelFragm("None", 0, "")), 0, nullptr, nullptr, {});
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls()[0], "Excel.Add ");
}

// ---------------------------------------------------------------- the builder

// An action procedure that notes the context its component runs in and
// the phase.
struct DocActCall {
  TN_GlobCont* gcont;
  int32_t phase;
};
std::vector<DocActCall> g_docActCalls;
void DocActProc(void* part, TN_UDBase*& comp, int32_t) {
  auto* a = dynamic_cast<TN_UDAction*>(comp);
  g_docActCalls.push_back({a ? a->GCont : nullptr, a ? a->ActPhase : -1});
}

TEST_F(FragmTest, BuilderAddCompRunsFragmentsAndPastesOtherComponents) {
  TN_WordDocBuilder b;
  StartWord(b, 0);
  b.RunWordFragm(Keep(WordFragm("Main", 0, File("main.doc", "Main\r"))), "", 0);
  // Not a component: nothing.
  fake().Log.Calls.clear();
  TN_UDBase* plain = Keep(new TN_UDBase);
  b.AddComp(plain);
  b.AddComp(nullptr);
  EXPECT_EQ(Calls(), Strings{});
  // A fragment runs in the document's context, as a run's child (mode 0).
  TN_UDWordFragm* frag = Keep(WordFragm("Frag", N_wffInsert, File("frag.doc", "Frag\r")));
  b.AddComp(frag);
  EXPECT_EQ(b.GCont.GCFragmCounter, 2);
  EXPECT_EQ(frag->CRunFlags, 0);
  EXPECT_TRUE(frag->DynParams);
  EXPECT_EQ(b.GCont.GCWordDoc->Content()->Text(), "Main\rFrag");
  // Another component runs in a context of its own; its result (the
  // clipboard) is pasted into the main document.
  fake().Log.Calls.clear();
  auto* other = Keep(NewComp("Other"));
  N_CreateExpParams(other);
  other->GetExpParams(nullptr)->EPMode = 1;
  b.AddComp(other);
  EXPECT_EQ(Calls(), Strings{"main.doc.PasteSpecial 0 0"});
  EXPECT_EQ(other->GCont, &b.GCont);
  // An action runs in the document's context (its procedures reach the
  // document through it), and nothing is pasted.
  g_docActCalls.clear();
  N_RegActionProc("DocAct", &DocActProc);
  auto* act = Keep(NewComp<TN_UDAction>("Act"));
  act->GetStaticCAction()->CAProcNames.Assign("DocAct DocAct");
  fake().Log.Calls.clear();
  b.AddComp(act);
  N_FreeActionProcs();
  ASSERT_EQ(g_docActCalls.size(), 2u);
  EXPECT_EQ(g_docActCalls[0].gcont, &b.GCont);
  EXPECT_EQ(g_docActCalls[0].phase, N_apBefore);
  EXPECT_EQ(g_docActCalls[1].phase, N_apAfter);
  EXPECT_EQ(Calls(), Strings{});
  // The end of the run saves the document.
  b.GCont.GCExpFName = Dir() + "Out\\doc.doc";
  b.FinishDoc();
  EXPECT_EQ(p3::ReadFileBytes(Dir() + "Out\\doc.doc").rfind("Main\rFrag", 0), 0u);
  EXPECT_FALSE(b.GCont.GCWordServer);
}

// The end of the run reads the root fragment's flags: 0x20 leaves the
// tables of contents, 0x40 removes the bookmarks.
TEST_F(FragmTest, EndOfTheRunFollowsTheRootFragmentsFlags) {
  struct Row {
    uint8_t flags;
    bool updates, removes;
  };
  const Row rows[] = {{0, true, false},
                      {N_wffNoTOCs, false, false},
                      {N_wffNoBookmarks, true, true},
                      {N_wffNoTOCs | N_wffNoBookmarks, false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.flags));
    TN_WordDocBuilder b;
    StartWord(b, 0);
    b.RunWordFragm(Keep(WordFragm("Main", r.flags, File("main.doc", "Main\r"))), Dir() + "Out\\r.doc", 0);
    auto* doc = static_cast<p3test::FakeWordDoc*>(b.GCont.GCWordDoc.get());
    doc->Data().TOCs = 1;
    doc->Data().Marks.push_back({"Mark", 0, 2});
    fake().Log.Calls.clear();
    b.FinishDoc();
    const Strings calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "main.doc.UpdateTOC 1"), r.updates ? 1 : 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "main.doc.DeleteBookmark Mark"), r.removes ? 1 : 0);
    EXPECT_EQ(p3::ReadFileBytes(Dir() + "Out\\r.doc"), "Main\r");
  }
}

TEST_F(FragmTest, ExecWordFragmWantsAWordFragment) {
  TN_WordDocBuilder b;
  StartWord(b, 0);
  EXPECT_ANY_THROW(b.ExecWordFragm(Keep(NewComp("Plain")), nullptr));
  EXPECT_ANY_THROW(b.ExecWordFragm(Keep(NewComp<TN_UDTextFragm>("Text")), nullptr));
  EXPECT_EQ(Calls(), Strings{});
  b.GCont.GCWordServer.reset();
}

TEST_F(FragmTest, AtlasDocumentThroughTheInstalledMaker) {
  TN_UDWordFragm* main = Keep(WordFragm("Main", 0, File("main.doc", "Main\r")));
  TN_UDWordFragm* frag = Keep(WordFragm("Frag", N_wffInsert, File("frag.doc", "Frag\r")));
  {
    // Without Word "begin" finds none.
    p3test::HooksScope<TN_OfficeHooks> noOffice(N_SetOfficeHooks, TN_OfficeHooks{});
    std::unique_ptr<TK_QzWordDoc> doc = K_NewQzWordDoc();
    EXPECT_TRUE(doc->FragmentReady(main));
    EXPECT_FALSE(doc->FragmentReady(Keep(NewComp("Plain"))));
    EXPECT_FALSE(doc->FragmentReady(nullptr));
    EXPECT_FALSE(doc->Begin(main, Dir() + "Out\\atlas.doc", 0));
    EXPECT_EQ(Calls(), Strings{});
  }
  // With Word: the whole document.
  WordSettings(false);
  std::unique_ptr<TK_QzWordDoc> doc = K_NewQzWordDoc();
  ASSERT_TRUE(doc->Begin(main, Dir() + "Out\\atlas.doc", 0));
  doc->SetParamValue("LeftHeader", "Atlas");
  doc->AddComp(frag);
  doc->Finish();
  EXPECT_EQ(p3::ReadFileBytes(Dir() + "Out\\atlas.doc"), "Main\rFrag");
}

}  // namespace
