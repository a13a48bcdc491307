// The atlas document made in the windowed program as its user makes it, with
// the real LibreOffice (label office; the test program runs on an X display
// of its own, scripts/with_xvfb): p3r builds the sample atlas as a process
// (data/sample/build.spl), the program then starts with its own start-up and
// windowed branch (K_AppStartUp, the office backend as main installs it,
// K_RunMainWindow), opens that archive, the site's object menu opens the
// web-site editor and a mouse click on its document button makes the
// publication's document. The document is turned into PDF by the engine and read with
// pdftotext; the editor's picture goes to <build>/artifacts/.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/app_window.h"
#include "app/program_windows.h"
#include "app/ui/main_form_fixture.h"
#include "atlas/archive_layout.h"
#include "atlas/ui/site_editor.h"
#include "draw/hooks.h"
#include "draw/office_backend.h"
#include "draw/office_engine.h"
#include "hooks_scope.h"
#include "editors/ui/object_selector.h"
#include "platform/scope_exit.h"
#include "sample_data.h"
#include "tree/archive_actions.h"
#include "window_shots.h"

using namespace kovra;

namespace {

const std::string kSample = std::string(P3_DATA) + "/sample/";



TK_FormKovra* MainForm() {
  for (QWidget* w : K_AppForms())
    if (auto* f = qobject_cast<TK_FormKovra*>(w)) return f;
  return nullptr;
}

// Runs the step inside the program's windows once its start is done and the
// main form is on the screen; the windows the step opened and then the main
// form are closed afterwards, which ends the loop. The windowed branch's status.
int InTheProgram(const std::function<void(TK_FormKovra*)>& step) {
  return p3test::RunWhenStarted([&](bool shown) {
    TK_FormKovra* form = MainForm();
    const std::vector<QWidget*> before = K_AppForms();
    const p3::ScopeExit end([&] {
      for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
        if (std::find(before.begin(), before.end(), w) == before.end()) w->close();
      ProcessDeferredDeletes();
      if (MainForm())
        MainForm()->close();
      else
        QCoreApplication::quit();
    });
    ASSERT_TRUE(shown);
    step(form);
  });
}

// Message boxes that come up while the test acts: the question whether to
// make a missing folder is answered yes, as the user does (Asked); any other
// box is noted (Texts) and closed.
struct MessageBoxWatch {
  std::vector<std::string> Texts, Asked;
  QTimer Timer;
  MessageBoxWatch() {
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
          const std::string text = b->text().toStdString();
          QAbstractButton* yes = b->button(QMessageBox::Yes) ? b->button(QMessageBox::Yes) : b->button(QMessageBox::Ok);
          if (text.find("не найден. Создать?") != std::string::npos && yes) {
            Asked.push_back(text);
            yes->click();
          } else {
            Texts.push_back(text);
            b->reject();
          }
        }
    });
    Timer.start(50);
  }
};

// The program's fixture without its "Создать Атлас" warm-up: the sample
// archive comes from p3r itself.
struct SiteDocumentWindow : KovraTest {
  // the office hooks as they were, put back after the test
  std::optional<p3test::HooksScope<TN_OfficeHooks>> office;
  void WarmUp() override {}
  void SetUp() override {
    KovraTest::SetUp();
    office.emplace(N_SetOfficeHooks, TN_OfficeHooks(N_OfficeHooks()));
  }
  void TearDown() override {
    N_StopOfficeEngine();
    office.reset();
    KovraTest::TearDown();
  }
};

}  // namespace

// The web-site editor's "Создание документа MS Office ..." on the sample's
// publication writes the document its record names (sample-atlas.docx beside
// the archive): the title, the contents and the parts' numbered headings, a
// map picture for every indicator; no error was shown.
TEST_F(SiteDocumentWindow, DocumentCommandOfTheSiteEditorWritesTheAtlasDocument) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  if (!N_OfficeEngineInstalled()) GTEST_SKIP() << "LibreOffice and python3-uno are not installed (scripts/deps_office)";
  // the sample archive, as data/sample/build.spl writes it, in a folder the
  // fixture's restart keeps
  const fs::path work = Root() / "sample", out = work / "out";
  fs::remove_all(work);
  fs::create_directories(work);
  const p3::ScopeExit removeWork([work] {
    std::error_code ec;
    fs::remove_all(work, ec);
  });
  const std::string build = "cd '" + work.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                            std::string(P3R_EXE) + "' 'Run=" + kSample +
                            "build.spl' 'Out=" + (out / "sample-atlas").string() + "' >'" +
                            (work / "build.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0) << ReadBytes(work / "build.txt");
  const fs::path archive = out / "sample.sdt", docx = out / "sample-atlas.docx";
  ASSERT_TRUE(fs::exists(archive));
  ASSERT_FALSE(fs::exists(docx));

  // the office backend installed as main installs it after the start-up
  N_InstallOfficeBackend();
  MessageBoxWatch boxes;
  double seconds = -1;
  std::string status;
  const int rc = InTheProgram([&](TK_FormKovra* form) {
    // the sample archive opened as the archive window's open command does
    // (the main form's show made its own working archive current), then
    // CA:\UserRoot\~WSTWorld
    ASSERT_TRUE(K_ArchActOpen(Sys(archive)));
    ASSERT_NE(K_CurArchive, nullptr);
    TN_UDBase* user = K_CurArchive->DirChildByObjName("UserRoot");
    ASSERT_NE(user, nullptr);
    TN_UDBase* site = nullptr;
    std::string seen;
    for (int32_t i = 0; i < user->DirLength(); ++i)
      if (TN_UDBase* c = user->DirChild(i)) {
        seen += " " + c->ObjName.str();
        if (c->ObjName.str() == "~WSTWorld") site = c;
      }
    ASSERT_NE(site, nullptr) << "the sample archive has no publication ~WSTWorld:" << seen;
    // the site's object menu: "Edit WEB Site Description", chosen with the keys
    QCursor::setPos(form->mapToGlobal(form->rect().center()));
    N_ShowUObjMenu(site, form, form);
    QMenu* menu = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 10000));
    QAction* edit = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == "Edit WEB Site Description") edit = a;
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
    // the editor is modal: it is driven from a timer inside its own loop
    // and closed at the end, which returns from the menu's key
    bool drove = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      TK_FormUDQzWebSite* editor = nullptr;
      for (QWidget* w : K_AppForms())
        if (auto* f = qobject_cast<TK_FormUDQzWebSite*>(w); f && f->isVisible()) editor = f;
      if (!editor) return;
      watch.stop();
      drove = true;
      const p3::ScopeExit closeEditor([editor] { editor->close(); });
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 10000));
      EXPECT_EQ(editor->WSite, site);
      ASSERT_TRUE(editor->CreateMSDocument->isEnabled());
      QWidget* button = editor->ToolBar->widgetForAction(editor->CreateMSDocument);
      ASSERT_NE(button, nullptr);
      // the click runs the document (the progress lets messages through); a
      // run measured at 194 s on a loaded machine: at most ten times that
      const auto t0 = std::chrono::steady_clock::now();
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([editor] { return !editor->IsRunning(); }, 1940000));
      EXPECT_TRUE(fs::exists(docx));
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      status = editor->StatusText();
      QTest::qWait(200);
      p3test::SaveWindowsSideBySide({form, editor}, QString::fromUtf8(P3_ARTIFACTS_DIR), "site-editor-document.png");
    });
    watch.start(50);
    menu->setActiveAction(edit);
    QTest::keyClick(menu, Qt::Key_Return);
    watch.stop();
    EXPECT_TRUE(drove) << "the site editor did not open";
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  // at most the question for the connection's output folder, answered yes;
  // none for the run's own temporary folder, which exists from the start
  EXPECT_LE(boxes.Asked.size(), 1u);
  for (const std::string& q : boxes.Asked) EXPECT_EQ(q.find("/p3tmp"), std::string::npos) << q;
  ASSERT_TRUE(fs::exists(docx)) << "status: " << status << "\n" << p3::Cp1251ToUtf8(ReadBytes(dir / "log.txt"));
  std::printf("the document took %.1f s\n", seconds);
  EXPECT_EQ(ReadBytes(docx).substr(0, 2), "PK");

  // the engine's PDF of it (a profile of the test's own), read as text
  ASSERT_EQ(p3test::OfficeConvert(work.string(), "pdf --outdir pdf '" + docx.string() + "'", 900), 0);
  const fs::path pdf = work / "pdf" / "sample-atlas.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = p3test::ShellOutput("pdftotext -layout '" + pdf.string() + "' -");
  const auto l0 = p3test::SampleTableLines("L0"), parts = p3test::SampleTableLines("L1");
  ASSERT_EQ(l0.size(), 1u);
  ASSERT_GE(parts.size(), 1u);
  EXPECT_NE(text.find(l0[0][3]), std::string::npos) << "the title\n" << text.substr(0, 2000);
  EXPECT_NE(text.find("Содержание"), std::string::npos);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string heading = std::to_string(i + 1) + ". " + parts[i][3];
    // once in the contents, once as the part's heading
    size_t n = 0;
    for (size_t at = text.find(heading); at != std::string::npos; at = text.find(heading, at + 1)) ++n;
    EXPECT_GE(n, 2u) << heading;
  }
  // a picture for every map at least
  const std::string media = p3test::ShellOutput("unzip -l '" + docx.string() + "'");
  size_t pictures = 0;
  std::istringstream ml(media);
  for (std::string line; std::getline(ml, line);)
    if (line.find("word/media/") != std::string::npos) ++pictures;
  EXPECT_GE(pictures, p3test::SampleTableLines("D").size());
}
