// The web-site editor offscreen: the encoding and packing from the program
// ini, library pages kept between builds unless a combo box changed, the
// published atlas handed to the shell opener (a missing one reported), the
// work log in the text viewer, and a close or a second build pressed from
// inside a running build refused. The registry opens the editor by the
// site's record type.
#include "atlas/ui/site_editor.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

#include "atlas/document_fixture.h"
#include "atlas/hooks.h"
#include "atlas/ui/editor_registration.h"
#include "atlas/ui/text_viewer.h"
#include "atlas/window_fixture.h"
#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/shell_execute.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/reference_editors.h"
#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_lists.h"

namespace fs = std::filesystem;

namespace {

const std::string kSiteEdFix = std::string(P3_FIXTURES) + "/atlas/site/";

std::string SiteEdRead(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Waits for a file the opener (a process of its own) writes: at most a
// minute, ten times what a busy machine takes.
bool SiteEdWaitForFile(const fs::path& p) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(fs::exists(p) && !SiteEdRead(p).empty())) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

struct QzSiteEditor : QzWinTest {
  p3::TMemIniFile ini;
  ScriptedMessages msgs;
  fs::path tmp;
  TN_UDBase *site = nullptr, *tree = nullptr;
  TK_InfoWatch* savedWatch = nullptr;

  void SetUp() override {
    p3::TStringList l;
    for (const char* s : {"[HTM]", "SightImgDir=img\\", "SightTextsDir=texts\\", "SightAtlasDir=atlas\\",
                          "SightDataDir=data\\", "VTreeVWin=left"})
      l.Add(s);
    ini.SetStrings(l);
    N_CurMemIni = &ini;
    QzWinTest::SetUp();
    EnsureApp();
    N_InitFormFramework();
    tmp = fs::temp_directory_path() / ("p3siteed_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp / "pat");
    for (auto& e : fs::directory_iterator(kSiteEdFix + "pat")) fs::copy(e.path(), tmp / "pat" / e.path().filename());
    fs::copy(std::string(P3_DATA) + "/site/pat/u.js", tmp / "pat" / "u.js");
    K_FilesEnv->Clear();
    K_FilesEnv->Add("JSPat=" + p3::SysPath((tmp / "pat").string()) + "\\");
    K_FilesEnv->Add("JSLib=" + p3::SysPath(kSiteEdFix + "lib") + "\\");
    K_FilesEnv->Add("JSImg=" + p3::SysPath(kSiteEdFix + "img") + "\\");
    K_FilesEnv->Add("OutFiles=" + p3::SysPath(tmp.string()) + "\\");
    const fs::path opener = tmp / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (tmp / "opened.txt").string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    K_SetShellOpener(opener.string());
    K_ClearRAEditFuncs();
    K_RegisterAtlasEditFuncs();
    // a site publishing a tree over one folder, into "out" below OutFiles
    site = Make("TK_QzWebSite", K_UDQzWSiteCI, "Site", p3::Ru("Сайт"));
    tree = Make("TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "tree", p3::Ru("Дерево"));
    TN_UDBase* folder = Make("TK_QzWebFolder", K_UDQzWFolderCI, "root", "Root");
    SetStr(folder, 0, p3::Ru("Раздел"));
    tree->AddOneChild(folder);
    site->AddOneChild(tree);
    SetStr(site, 8, "out");
    SetStr(site, 24, p3::Ru("Атлас"));
    savedWatch = K_InfoWatch;
  }
  void TearDown() override {
    for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
      if (auto* f = qobject_cast<TK_FormQzBase0*>(w); f && !f->IsClosed()) {
        f->DataChanged = false;
        f->close();
      }
    ProcessDeferredDeletes();
    if (K_InfoWatch != savedWatch) {
      delete K_InfoWatch;
      K_InfoWatch = savedWatch;
    }
    K_ClearRAEditFuncs();
    K_SetShellOpener("");
    N_FreeFormFramework();
    K_FilesEnv->Clear();
    N_CurMemIni = nullptr;
    QzWinTest::TearDown();
    fs::remove_all(tmp);
  }
  template <class T> T* Newest() const {
    T* r = nullptr;
    for (QWidget* w : K_AppForms())
      if (auto* f = qobject_cast<T*>(w); f && !f->IsClosed()) r = f;
    return r;
  }
  std::vector<std::string> said;  // every message the open editors gave
  // The site's editor, opened modeless through the registry.
  TK_FormUDQzWebSite* Open() {
    bool changed = false;
    EXPECT_TRUE(K_EditUDObjData(site, holder, changed, nullptr, {}, 1));
    TK_FormUDQzWebSite* f = Newest<TK_FormUDQzWebSite>();
    if (f) f->OnMessage = [this](const std::string& t, int32_t) { said.push_back(t); };
    return f;
  }
  int Said(const char* utf8) const {
    const std::string t = p3::Ru(utf8);
    int n = 0;
    for (const std::string& l : said)
      if (l.find(t) != std::string::npos) ++n;
    return n;
  }
  int Logged(const char* utf8) const {
    const std::string t = p3::Ru(utf8);
    int n = 0;
    for (const std::string& l : msgs.log)
      if (l.find(t) != std::string::npos) ++n;
    return n;
  }
  fs::path Atlas() const { return tmp / "out" / "atlas"; }
};

TEST(QzSiteEncoding, IndexOfTheIniText) {
  struct Case {
    const char* text;
    int32_t index;
  };
  const Case cases[] = {{"UTF8", 1}, {"utf8", 1}, {"Unicode", 2}, {"koi8-r", 3}, {"KOI", 3},
                        {"ANSI", 0}, {"", 0},     {"UTF-8", 0},   {"Windows-1251", 0}};
  for (const Case& c : cases) EXPECT_EQ(K_QzEncodeIndexOfText(c.text), c.index) << c.text;
}

// Without keys of its own the form takes [HTM] TextEncoding and optimal
// packing; its keys come back on the next show; a key out of range gives
// the default.
TEST_F(QzSiteEditor, EncodingAndPackingFromTheIni) {
  ini.WriteString("HTM", "TextEncoding", "koi8-r");
  TK_FormUDQzWebSite* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->EncodeIndex, 3);
  EXPECT_EQ(f->CmBHTMEncode->currentIndex(), 3);
  EXPECT_EQ(f->PackIndex, 2);
  EXPECT_EQ(p3::FromQString(f->CmBHTMPack->currentText()), p3::Ru("Оптимальная упаковка"));
  EXPECT_EQ(f->Builder->EncodeMode, 3);
  f->CmBHTMEncode->setCurrentIndex(1);
  f->CmBHTMPack->setCurrentIndex(0);
  f->close();
  ProcessDeferredDeletes();
  f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->EncodeIndex, 1);
  EXPECT_EQ(f->PackIndex, 0);
  const std::string sect = f->BFIniName;
  f->close();
  ProcessDeferredDeletes();
  ini.WriteString(sect, "EncodeIndex", "9");
  ini.WriteString(sect, "PackIndex", "-4");
  f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->EncodeIndex, 3);
  EXPECT_EQ(f->PackIndex, 2);
}

// The shown-window field chooses among the objects below the site.
TEST_F(QzSiteEditor, TheWindowFieldChoosesBelowTheSite) {
  TK_FormUDQzWebSite* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->WSite, site);
  TK_RAFColumn* col = f->FrameRAEdit->ColumnAt(f->FrameRAEdit->IndexOfColumn("UDWWinObj"));
  ASSERT_NE(col, nullptr);
  int roots = 0;
  for (TK_RAFColVEAttrs& ve : col->VEList)
    if (auto* e = dynamic_cast<TK_RAFUDRefEditor*>(ve.Editor)) {
      EXPECT_EQ(e->Root(), site);
      ++roots;
    }
  EXPECT_GT(roots, 0);
}

// A second build keeps the library pages it finds up to date; a changed
// combo box makes the next build write them again, once.
TEST_F(QzSiteEditor, LibraryPagesAreRewrittenOnlyAfterAComboChange) {
  TK_FormUDQzWebSite* f = Open();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->BuildSite->isEnabled());
  f->BuildSite->trigger();
  const fs::path lib = Atlas() / "K_ALib2.htm";
  ASSERT_TRUE(fs::exists(lib)) << msgs.log.size();
  EXPECT_TRUE(fs::exists(tmp / "out" / "index.htm"));
  auto mark = [&] {
    std::ofstream(lib, std::ios::binary) << "kept";
    fs::last_write_time(lib, fs::file_time_type::clock::now() + std::chrono::hours(1));
  };
  mark();
  f->BuildSite->trigger();
  EXPECT_EQ(SiteEdRead(lib), "kept");
  f->CmBHTMPack->setCurrentIndex(0);
  EXPECT_TRUE(f->Builder->RewriteLibs);
  f->BuildSite->trigger();
  EXPECT_NE(SiteEdRead(lib), "kept");
  EXPECT_FALSE(f->Builder->RewriteLibs);
  mark();
  f->BuildSite->trigger();
  EXPECT_EQ(SiteEdRead(lib), "kept");
  f->CmBHTMEncode->setCurrentIndex(1);
  f->BuildSite->trigger();
  EXPECT_NE(SiteEdRead(lib), "kept");
  EXPECT_EQ(Said("Создание сайта завершено"), 5);
}

// Before a build the atlas is missing and said to be; after it the opener
// gets its start page.
TEST_F(QzSiteEditor, ViewSiteOpensTheBuiltAtlas) {
  TK_FormUDQzWebSite* f = Open();
  ASSERT_NE(f, nullptr);
  const std::string page = f->StartPageName();
  EXPECT_EQ(p3::OsPath(page), (tmp / "out" / "index.htm").string());
  f->ViewSite->trigger();
  EXPECT_EQ(Logged("Отсутствует файл "), 1);
  EXPECT_GE(Logged(p3::Cp1251ToUtf8(p3::ShownPath(page)).c_str()), 1);
  EXPECT_FALSE(fs::exists(tmp / "opened.txt"));
  f->BuildSite->trigger();
  f->ViewSite->trigger();
  ASSERT_TRUE(SiteEdWaitForFile(tmp / "opened.txt"));
  EXPECT_EQ(SiteEdRead(tmp / "opened.txt"), (tmp / "out" / "index.htm").string() + "\n");
  EXPECT_EQ(Logged("Отсутствует файл "), 1);
  // a page name: the page itself
  SetStr(site, 8, "page.html");
  EXPECT_EQ(p3::OsPath(f->StartPageName()), (tmp / "page.html").string());
}

// The info watch's log in the viewer at its end, captioned "Протокол работы";
// without a log file the message and no window.
TEST_F(QzSiteEditor, WatchDumpShowsTheWorkLog) {
  const std::string log = p3::SysPath((tmp / "work.log").string());
  K_InfoWatch = new TK_InfoWatch(0, log, nullptr);
  for (int i = 1; i <= 120; ++i) K_InfoWatch->AddInfoLine("step " + std::to_string(i));
  TK_FormUDQzWebSite* f = Open();
  ASSERT_NE(f, nullptr);
  std::string caption, lastLine;
  bool ownedBySite = false;
  WhenModal([&] {
    auto* v = Newest<TK_FormViewTextFile>();
    ASSERT_NE(v, nullptr);
    caption = v->Caption();
    ownedBySite = v->BFOwnerForm == f;
    const QStringList lines = v->Frame->Memo->toPlainText().split('\n');
    for (const QString& l : lines)
      if (!l.isEmpty()) lastLine = p3::FromQString(l);
    v->close();
  });
  f->WatchDump->trigger();
  EXPECT_EQ(caption, p3::Ru("Протокол работы"));
  EXPECT_TRUE(ownedBySite);
  EXPECT_NE(lastLine.find("step 120"), std::string::npos) << lastLine;
  EXPECT_EQ(Logged("Отсутствует файл "), 0);
  fs::remove(tmp / "work.log");
  f->WatchDump->trigger();
  EXPECT_EQ(Logged("Отсутствует файл "), 1);
  EXPECT_EQ(Newest<TK_FormViewTextFile>(), nullptr);
}

// Pressed from inside a running build (the progress reporter lets input
// through), a close and a second build are refused; afterwards both work.
TEST_F(QzSiteEditor, CloseAndSecondBuildAreRefusedDuringABuild) {
  TK_FormUDQzWebSite* f = Open();
  ASSERT_NE(f, nullptr);
  int inside = 0;
  bool closed = true, buildEnabled = true, viewEnabled = true, okEnabled = true;
  f->OnMessage = [&](const std::string& t, int32_t) {
    said.push_back(t);
    if (inside++ != 0) return;
    buildEnabled = f->BuildSite->isEnabled();
    viewEnabled = f->ViewSite->isEnabled() || f->WatchDump->isEnabled();
    okEnabled = f->BtOK->isEnabled();
    closed = f->close();
    f->BuildSite->trigger();
    f->BuildSiteExecute();
  };
  f->BuildSite->trigger();
  EXPECT_GT(inside, 0);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(f->IsClosed());
  EXPECT_FALSE(buildEnabled);
  EXPECT_FALSE(viewEnabled);
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(Said("Начато создание"), 1);
  EXPECT_EQ(Said("Создание сайта завершено"), 1);
  EXPECT_FALSE(f->IsRunning());
  EXPECT_TRUE(f->BuildSite->isEnabled());
  f->OnMessage = [this](const std::string& t, int32_t) { said.push_back(t); };
  f->BuildSite->trigger();
  EXPECT_EQ(Said("Создание сайта завершено"), 2);
  EXPECT_TRUE(f->close());
  ProcessDeferredDeletes();
  EXPECT_EQ(Newest<TK_FormUDQzWebSite>(), nullptr);
}

// The atlas document: with no word processor the run says so; with the
// recording document the builder walks the site's top folder with the
// site's title, first number and parameters; the close and a second run
// pressed from inside the run are refused.
TEST_F(QzSiteEditor, DocumentRunWithTheRecordingDocument) {
  qzdoc::FakeUserPars pars;
  qzdoc::ScopedUserPars scoped(&pars);
  std::vector<std::string> log;
  pars.log = &log;
  auto comp = [&](const char* name) {
    TN_UDBase* c = new TN_UDBase;
    c->ObjName = name;
    holder->AddOneChild(c);
    return c;
  };
  TN_UDBase* fragm = comp("Fragm");
  pars.Add(fragm, "Title", K_isString, 1);
  TN_UDBase* l1 = comp("L1");
  TK_UDRArray* params = Make("TK_QzMSWDVAttrs", 180, "WordParams");
  SetRef(params, 0, fragm);
  TK_RArray* levels = K_RCreateByTypeCode(1, 0, TK_SPLDataType(K_isUDRef, 0));
  if (params->R->CountsUDRefs()) levels->SetCountUDRefs();
  K_SetUDRefField(levels->ElemPtr(0), l1, levels->CountsUDRefs());
  K_PutRArrayAt(static_cast<char*>(params->R->ElemPtr(0)) + 4, levels);
  TN_UDBase* top = tree->DirChild(0);
  TN_UDBase* part = Make("TK_QzWebFolder", K_UDQzWFolderCI, "F1", "F1");
  SetStr(part, 0, p3::Ru("Часть"));
  top->AddOneChild(part);
  SetStr(site, 12, "atlas.doc");
  SetInt(site, 16, 3);
  SetRef(site, 20, params);

  TK_FormUDQzWebSite* f = Open();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->CreateMSDocument->isEnabled());
  f->CreateMSDocument->trigger();  // the default document: no word processor
  EXPECT_EQ(Said("Отсутствует нужная версия MS Word. Создание документа прервано."), 1);
  EXPECT_TRUE(log.empty() || log.size() == 1);  // at most the title parameter

  struct PressingDoc : qzdoc::RecordingDoc {
    std::function<void()> inside;
    using RecordingDoc::RecordingDoc;
    void AddComp(TN_UDBase* c) override {
      RecordingDoc::AddComp(c);
      if (inside) inside();
    }
  };
  bool closed = true, enabled = true;
  int presses = 0;
  TK_QzWordDocHooks docs;
  docs.NewDoc = [&]() -> std::unique_ptr<TK_QzWordDoc> {
    auto d = std::make_unique<PressingDoc>(&log, &pars, true);
    d->inside = [&] {
      if (presses++) return;
      enabled = f->CreateMSDocument->isEnabled() || f->BuildSite->isEnabled();
      closed = f->close();
      f->CreateMSDocument->trigger();
      f->CreateMSDocumentExecute();
    };
    return d;
  };
  std::optional<p3test::HooksScope<TK_QzWordDocHooks>> wordDocScope(std::in_place, K_SetQzWordDocHooks, docs);
  log.clear();
  f->CreateMSDocument->trigger();
  wordDocScope.reset();
  EXPECT_FALSE(closed);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(f->IsClosed());
  // the whole run, once: the title, the document file, the first number
  const std::string docName = p3::Cp1251ToUtf8(p3::SysPath((tmp / "atlas.doc").string()));
  const std::vector<std::string> want = {
      "  Fragm.Title := \"Атлас\"",
      "Begin Fragm \"" + docName + "\" mode 0",
      "SetParamValue LeftHeader=\"Атлас\"",
      "SetParamValue RightHeader=\"\"",
      "  L1.TOCLevel := 1",
      "  L1.NumPref := \"3.\"",
      "  L1.ShortName := \"\"",
      "  L1.FullName := \"Часть\"",
      "  L1.List := \"\"",
      "AddComp L1",
      "Finish",
  };
  EXPECT_EQ(log, want);
  EXPECT_EQ(Said("Cоздание документа завершено"), 1);
  EXPECT_TRUE(f->CreateMSDocument->isEnabled());
}
