// The main form as a real window on an X display (Xvfb): after a
// successful "Создать Атлас" it is exposed with the result in its status
// bar, and a screenshot of the screen is saved as
// <build>/artifacts/main-form.png for a look by eye. The program started
// twice as processes: the second start with the units file of the first.
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "app/program_folder.h"
#include "text_patterns.h"
#include "app/ui/main_form_fixture.h"
#include "base/hooks.h"
#include "base/progress.h"
#include "forms/ui/info_forms.h"

using namespace kovra;

TEST_F(KovraTest, MainFormOnXWithTheResult) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Open();
  form->move(30, 30);
  form->resize(720, K_KovraHeight);
  Pick(SampleTable(), SampleSettings(), "");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 5000));
  Press();
  const std::string outName = p3::Cp1251ToUtf8(p3::ShownPath(K_ExpandFileName("(#OutFiles#)Atlas")));
  EXPECT_EQ(Status(), "Создан Атлас " + outName);
  EXPECT_TRUE(fs::exists(dir / "out" / "Atlas" / "index.htm"));
  // kept for the published page check in a browser (tests/app/published_page.js)
  const fs::path kept = fs::path(P3_ARTIFACTS_DIR) / "main-form-atlas";
  fs::remove_all(kept);
  fs::create_directories(kept);
  fs::copy(dir / "out" / "Atlas", kept, fs::copy_options::recursive);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->height(), K_KovraHeight);
  QTest::qWait(300);

  const QDir artifacts(QString::fromUtf8(P3_ARTIFACTS_DIR));
  ASSERT_TRUE(QDir().mkpath(artifacts.absolutePath()));
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(artifacts.filePath("main-form.png")));
  // the window is drawn: the screen is not one colour, and the form's area
  // differs from the background
  const QImage img = shot.toImage();
  const QRgb background = img.pixel(img.width() - 1, img.height() - 1);
  int32_t differing = 0;
  const QRect area = form->frameGeometry();
  for (int y = area.top(); y < area.bottom(); y += 4)
    for (int x = area.left(); x < area.right(); x += 4)
      differing += img.valid(x, y) && img.pixel(x, y) != background;
  EXPECT_GT(differing, 100);
}

// ---- two starts of the program as processes ----

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name);

// The process that made window w (its _NET_WM_PID; 0: not said).
uint32_t WindowPid(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_property_reply_t* p =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
  uint32_t pid = 0;
  if (p && xcb_get_property_value_length(p) == 4) std::memcpy(&pid, xcb_get_property_value(p), 4);
  std::free(p);
  return pid;
}

// The top-level window of the X display whose title holds part (0: none);
// the windows of this test's own process do not count.
xcb_window_t FindWindow(xcb_connection_t* c, const std::string& part) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
  if (!tree) return 0;
  xcb_window_t found = 0;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  for (int i = 0; !found && i < xcb_query_tree_children_length(tree); ++i) {
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (!p) continue;
    const std::string title(static_cast<const char*>(xcb_get_property_value(p)),
                            size_t(xcb_get_property_value_length(p)));
    std::free(p);
    if (title.find(part) != std::string::npos && WindowPid(c, kids[i]) != uint32_t(::getpid())) found = kids[i];
  }
  std::free(tree);
  return found;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

// What a window manager sends when the user closes a window.
void AskToClose(xcb_connection_t* c, xcb_window_t w) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = Atom(c, "WM_PROTOCOLS");
  ev.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

// Runs exe with the arguments in folder dir; its exit status (-1: killed
// or not ended within the time). With closeTitle the run's main window is
// closed as a user closes it once it is shown, after whileShown (when given)
// has worked in it. The desktop's opener the program calls is dir/bin's
// "xdg-open" when the test put one there. env: more of the program's
// environment; errFile: where its standard error goes (else the test's).
int RunProgramProcess(const fs::path& exe, const std::vector<std::string>& args, const fs::path& dir,
                      const std::string& closeTitle = {},
                      const std::function<void(xcb_connection_t*, xcb_window_t)>& whileShown = {},
                      const std::vector<std::pair<std::string, std::string>>& env = {},
                      const fs::path& errFile = {}) {
  const std::string path = (dir / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    if (!errFile.empty()) {
      const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(127);
    }
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("PATH", path.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  xcb_connection_t* c = closeTitle.empty() ? nullptr : xcb_connect(nullptr, nullptr);
  bool asked = false;
  int status = -1;
  // a busy machine starts the program slowly: two minutes at most
  for (int tick = 0; tick < 1200; ++tick) {
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      break;
    }
    if (c && !asked)
      if (const xcb_window_t w = FindWindow(c, closeTitle)) {
        QTest::qWait(500);  // shown and past its first show
        if (whileShown) whileShown(c, w);
        AskToClose(c, w);
        asked = true;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (status == -1 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (c) xcb_disconnect(c);
  return status;
}

}  // namespace

// The program started twice from a fresh program folder: the first start
// opens the main window, which the user closes (the SPL units are written
// to the units file then); the second reads the units back from that file
// and runs a batch form of "Создать Атлас" (the sample table imported
// into the installed atlas archive), which is saved in binary form and read
// back. No load error anywhere: none in the info log. (The snapshot road
// itself, whose restore failed on every run of a second start, is
// KovraRunTest.SecondStartWithUnitsFromTheBinaryFile of atlas_run_test.cpp.)
TEST(TwoStarts, UnitsFromTheBinaryFileResolveTheArchiveTypes) {
  EnsureApp();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const fs::path dir = fs::path(testing::TempDir()) / ("two_starts_" + std::to_string(::getpid()));
  const fs::path exe = p3test::MakeProgramFolder(dir / "prog");
  const fs::path units = dir / "prog" / "p3r_units.sdb", log = dir / "prog" / "p3r_log.txt";
  ASSERT_FALSE(fs::exists(units));

  EXPECT_EQ(RunProgramProcess(exe, {}, dir, "Vururedav Irevudu"), 0);
  ASSERT_TRUE(fs::exists(units)) << "the first start wrote no units file";

  const std::string out = (dir / "out").string() + "/";
  fs::create_directories(dir / "out");
  const std::string script = std::string(P3_FIXTURES) + "/app/binary_round_trip.spl,Main";
  EXPECT_EQ(RunProgramProcess(exe, {"Run=" + script, "Out=" + out}, dir), 0);
  const std::string done = ReadBytes(dir / "out" / "out.txt");
  EXPECT_NE(done.find("import 0"), std::string::npos) << done;
  EXPECT_NE(done.find("save 0"), std::string::npos) << done;
  EXPECT_NE(done.find("open 0"), std::string::npos) << done;
  const std::string text = p3::Cp1251ToUtf8(ReadBytes(log));
  for (const char* fault : {"Unknown SPL type path", "Error while loading", "rror"})
    EXPECT_EQ(text.find(fault), std::string::npos) << fault << "\n" << text;
  fs::remove_all(dir);
}

// The windowed program ends only once its threads are gone: the threads
// that Qt's exit-time destructors stop (the D-Bus connection's among them)
// may still be ending a moment after they were joined, and the program's
// exit handlers, a leak check among them, must not meet one half gone. The
// preloaded library keeps every thread busy for 300 ms after its work and
// counts the threads left at the very end.
TEST(ProgramEnd, TheWindowsThreadsAreGoneWhenTheWindowedProgramEnds) {
  EnsureApp();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const std::string linger = P3_BUILD_PATH("p3_thread_linger.so");
  ASSERT_TRUE(fs::exists(linger)) << linger;
  const fs::path dir = fs::path(testing::TempDir()) / ("program_end_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path exe = p3test::MakeProgramFolder(dir / "prog");
  const fs::path err = dir / "stderr.txt";
  EXPECT_EQ(RunProgramProcess(exe, {}, dir, "Vururedav Irevudu", {},
                              {{"LD_PRELOAD", linger}, {"P3_THREAD_LINGER_MS", "300"}, {"P3_THREAD_LINGER_SPIN", "1"}},
                              err),
            0);
  const std::string text = ReadBytes(err);
  std::vector<std::string> m;
  ASSERT_TRUE(p3test::TextPattern("threads started: ([0-9]+), left at the end: (-?[0-9]+)\n").FoundIn(text, &m))
      << text;
  EXPECT_GT(std::stoi(m[1]), 0) << text;  // the windows start threads of their own
  EXPECT_EQ(m[2], "0") << text;
  fs::remove_all(dir);
}

// The same second start as a user meets it: the program ini names the
// sample's table and settings and an atlas folder, the user presses
// "Создать Атлас" in the window of the second start with the mouse (a real
// pointer click through the X server's input), the atlas is made from the
// archive snapshot with the units read back from the binary file and opened
// by the desktop's opener; no error box, nothing in the info log.
TEST_F(KovraTest, SecondStartCreatesTheAtlasFromItsWindow) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is not installed (scripts/deps)";
  const fs::path d = fs::path(testing::TempDir()) / ("window_run_" + std::to_string(::getpid()));
  fs::remove_all(d);
  const fs::path exe = p3test::MakeProgramFolder(d / "prog");
  const fs::path units = d / "prog" / "p3r_units.sdb", log = d / "prog" / "p3r_log.txt", ini = d / "prog" / "p3r.ini";
  ASSERT_EQ(RunProgramProcess(exe, {}, d, "Vururedav Irevudu"), 0);
  ASSERT_TRUE(fs::exists(units)) << "the first start wrote no units file";

  // the names the user chose in an earlier session, as the window keeps them
  std::string text = ReadBytes(ini);
  ASSERT_NE(text.find("[Global]"), std::string::npos) << "the program ini is not kept as text";
  for (const char* section : {"KovraTabAtlasTSHistory", "KovraIniAtlasTSHistory", "KovraResAtlasTSHistory"}) {
    const size_t at = text.find(std::string("[") + section + "]");
    if (at == std::string::npos) continue;
    const size_t next = text.find("\n[", at + 1);
    text.erase(at, next == std::string::npos ? std::string::npos : next + 1 - at);
  }
  const fs::path atlas = d / "out" / "Atlas";
  text += "\r\n[KovraTabAtlasTSHistory]\r\n" + SampleTable() + "\r\n[KovraIniAtlasTSHistory]\r\n" + SampleSettings() +
          "\r\n[KovraResAtlasTSHistory]\r\n" + atlas.string() + "\r\n";
  WriteBytes(ini, text);
  fs::create_directories(atlas);  // else the run asks whether to make it
  fs::create_directories(d / "bin");
  const fs::path opened = d / "opened.txt";
  WriteBytes(d / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  fs::permissions(d / "bin" / "xdg-open", fs::perms::owner_all);

  // where "Создать Атлас" lies in a window of that size: the same form,
  // laid out here at the same size
  Open();
  form->move(660, 600);  // beside the other window, never over it
  bool clicked = false, logFault = false;
  const auto press = [&](xcb_connection_t* c, xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    ASSERT_NE(g, nullptr);
    form->resize(g->width, g->height);
    std::free(g);
    form->layout()->activate();
    QCoreApplication::processEvents();
    const QPoint at = form->BtOk->mapTo(form, form->BtOk->rect().center());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, int16_t(at.x()), int16_t(at.y())), nullptr);
    ASSERT_NE(t, nullptr);
    const std::string cmd = "xdotool mousemove --sync " + std::to_string(t->dst_x) + " " + std::to_string(t->dst_y) +
                            " click 1";
    std::free(t);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    clicked = true;
    // the atlas is opened when it is made; a failed restore is logged
    // (and its box waits for the user), so the log ends the wait too (three
    // minutes at most: the instrumented program on a busy machine took over
    // 20 s to make it)
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < end && ReadBytes(opened).empty()) {
      if (fs::exists(log) && p3::Cp1251ToUtf8(ReadBytes(log)).find("rror") != std::string::npos) {
        logFault = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // the second start's window with its result (or its box), for a look
    QTest::qWait(300);
    const QDir artifacts(QString::fromUtf8(P3_ARTIFACTS_DIR));
    QDir().mkpath(artifacts.absolutePath());
    QGuiApplication::primaryScreen()->grabWindow(0).save(artifacts.filePath("main-form-second-start.png"));
  };
  EXPECT_EQ(RunProgramProcess(exe, {}, d, "Vururedav Irevudu", press), 0);
  ASSERT_TRUE(clicked);
  EXPECT_FALSE(logFault);
  EXPECT_EQ(ReadBytes(opened), (atlas / "index.htm").string() + "\n");
  EXPECT_TRUE(fs::exists(atlas / "index.htm"));
  const std::string logText = fs::exists(log) ? p3::Cp1251ToUtf8(ReadBytes(log)) : std::string();
  for (const char* fault : {"Unknown SPL type path", "Error while loading", "rror"})
    EXPECT_EQ(logText.find(fault), std::string::npos) << fault << "\n" << logText;
  fs::remove_all(d);
}

// The edit fields' standard context menus (Qt's own texts) follow the
// window's language: Russian in the main form, Qt's English in a window
// that says it speaks English.
TEST_F(KovraTest, ContextMenusFollowTheWindowsLanguage) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QTranslator ru;
  ASSERT_TRUE(ru.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      << "Qt's translations are not installed";
  N_InstallFormsUi();
  Open();
  form->move(30, 30);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 5000));
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form, 5000));
  QLineEdit* edit = form->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  struct Case {
    const char* language;
    QString undo;
  } cases[] = {{"ru", ru.translate("QLineEdit", "&Undo")}, {"en", QStringLiteral("&Undo")}};
  ASSERT_NE(cases[0].undo, cases[1].undo);
  for (const Case& c : cases) {
    form->setProperty("p3Language", QString::fromLatin1(c.language));
    QStringList texts;
    // the field's standard menu (the one Qt gives an edit field whose frame
    // adds none of its own), made while the window is active
    QMenu* m = edit->createStandardContextMenu();
    ASSERT_NE(m, nullptr);
    for (QAction* a : m->actions())
      if (!a->isSeparator()) texts << a->text();
    if (std::string(c.language) == "ru") {
      m->popup(form->mapToGlobal(QPoint(40, 60)));
      QTest::qWait(300);
      const QDir artifacts(QString::fromUtf8(P3_ARTIFACTS_DIR));
      QDir().mkpath(artifacts.absolutePath());
      QGuiApplication::primaryScreen()->grabWindow(0).save(artifacts.filePath("main-form-context-menu.png"));
      m->close();
      QTest::qWait(50);
    }
    delete m;
    ASSERT_FALSE(texts.isEmpty()) << c.language << ": no context menu";
    // the text, then a tab and the key
    EXPECT_EQ(texts.front().section(QLatin1Char('\t'), 0, 0), c.undo)
        << c.language << " " << texts.front().toStdString();
  }
  form->setProperty("p3Language", QStringLiteral("ru"));
  N_UninstallFormsUi();
}

// The main form's texts are Russian: the open dialog of its "..." shows its
// own texts in Russian too; a picture of the two is saved as
// <build>/artifacts/main-form-dialog.png.
TEST_F(KovraTest, OpenDialogFollowsTheWindowsLanguage) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  N_InstallFormsUi();
  Open();
  form->move(30, 30);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 5000));
  form->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(form, 5000));
  // The dialog opens in a small folder of the test's own: the current
  // folder may be large, or change all the time under other tests, and its
  // listing then keeps the dialog's event loop busy.
  const fs::path start = dir / "dialog_start";
  fs::create_directories(start);
  form->TabFileFrame->SetFileName((start / "table.csv").string());
  QString accept, reject, lookIn, nameHead;
  QImage shot;
  QElapsedTimer waited;
  waited.start();
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // never longer than two minutes: a dialog still open then is closed
    // unread, and the checks below fail instead of the test hanging
    if (waited.elapsed() > 120000) {
      timer.stop();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) d->reject();
      return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
        timer.stop();
        accept = d->labelText(QFileDialog::Accept);
        reject = d->labelText(QFileDialog::Reject);
        lookIn = d->labelText(QFileDialog::LookIn);
        // Qt's own texts of the dialog: the list's column heads
        if (auto* tree = d->findChild<QTreeView*>(); tree && tree->model())
          nameHead = tree->model()->headerData(0, Qt::Horizontal).toString();
        d->move(120, 120);
        QTest::qWait(400);
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        d->reject();
      }
  });
  timer.start();
  QTest::mouseClick(form->TabFileFrame->bnBrowse, Qt::LeftButton);
  timer.stop();
  N_UninstallFormsUi();
  EXPECT_EQ(p3::Cp1251ToUtf8(p3::FromQString(accept)), "Открыть");
  EXPECT_EQ(p3::Cp1251ToUtf8(p3::FromQString(reject)), "Отмена");
  EXPECT_EQ(p3::Cp1251ToUtf8(p3::FromQString(lookIn)), "Папка:");
  // Qt's Russian catalogue (the texts Qt itself has for its dialogs and menus)
  QTranslator ru;
  ASSERT_TRUE(ru.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      << "Qt's translations are not installed";
  EXPECT_EQ(nameHead, ru.translate("QFileSystemModel", "Name"));
  EXPECT_NE(nameHead, QStringLiteral("Name"));
  ASSERT_FALSE(shot.isNull());
  const QDir artifacts(QString::fromUtf8(P3_ARTIFACTS_DIR));
  ASSERT_TRUE(QDir().mkpath(artifacts.absolutePath()));
  EXPECT_TRUE(shot.save(artifacts.filePath("main-form-dialog.png")));
}

namespace {

// An archive of n nodes in the text form.
std::string ManyNodesArchive(int n) {
  std::string text = "<sdml>\r\n";
  for (int i = 0; i < n; ++i) text += "  <Node Name=N" + std::to_string(i) + " />\r\n";
  return text + "</sdml>\r\n";
}

// Runs the program's windowed branch with its loads as a slow disk gives
// them, on any machine: while slowing() holds, each report of a load's
// progress comes after the progress's interval (at most 50 times), so that
// the progress lets the window's events through while the load runs; the
// report itself is the program's. user(form) is called at every turn of the
// loop once the main form shows, until it returns true. The number of the
// slowed reports.
int32_t RunWithSlowLoads(const std::function<bool()>& slowing, const std::function<bool(TK_FormKovra*)>& user) {
  int32_t slowReports = 0;
  TK_SBufHooks slow = K_SBufHooks();
  slow.ProgressUpdate = [&](double current) {
    if (slowReports < 50 && N_PBCaller && slowing()) {
      ++slowReports;
      std::this_thread::sleep_for(std::chrono::duration<double>(N_PBCaller->MinInterval));
    }
    if (N_PBCaller) N_PBCaller->Update(current);
  };
  const p3test::HooksScope slowLoad(K_SetSBufHooks, slow);
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* form = K_AppForms().empty() ? nullptr : qobject_cast<TK_FormKovra*>(K_AppForms().front());
    if (form && form->isVisible() && user(form)) timer.stop();
  });
  timer.start(0);
  int argc = 1;
  char name[] = "p3r";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(K_RunMainWindow(argc, argv), 0);
  timer.stop();
  return slowReports;
}

}  // namespace

// The window closed (as the window manager closes it) while the start still
// loads the working archive, whose progress lets the window's events
// through: the close is refused until the start is done (it freed the
// archive under the load, which then read freed objects), and the next
// close ends the program.
TEST_F(KovraTest, ACloseWhileTheStartLoadsWaitsForTheStart) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  // a working archive of many lines
  WriteBytes(dir / "big.sdt", ManyNodesArchive(20000));
  N_CurMemIni->WriteString("Application", "InitArchive", (dir / "big.sdt").string());
  bool closedInStart = false, keptOpen = false;
  int32_t entries = -1;
  // slowed until the first close has come
  const int32_t slowReports = RunWithSlowLoads([&] { return !closedInStart; }, [&](TK_FormKovra* form) {
    if (!closedInStart) {
      closedInStart = true;
      keptOpen = K_KovraWorkArchive() == nullptr;  // not started yet: the load runs
      form->close();
      return false;
    }
    if (!K_KovraWorkArchive()) return false;
    keptOpen = keptOpen && form->isVisible();
    entries = K_KovraWorkArchive()->DirLength();
    form->close();
    return true;
  });
  EXPECT_TRUE(closedInStart);
  EXPECT_GT(slowReports, 0) << "the load reported no progress";
  EXPECT_TRUE(keptOpen) << "the first close did not come during the start's load, or it closed the window";
  EXPECT_GE(entries, 20000) << "the working archive is not the whole file";
}

// The archive the command line names opens once the start is done, and its
// load is still part of the start: a close while it loads (its progress
// lets the window's events through) is refused, the window stays, and the
// archive window shows the whole archive.
TEST_F(KovraTest, ACloseWhileTheCommandLinesArchiveLoadsWaitsForIt) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const fs::path big = dir / "big.sdt";
  Restart("[CMDParams]\r\nArchive=" + big.string() + "\r\n");
  // the command parameters live as long as the process: the next cases
  // start without this one's archive
  const p3::ScopeExit forget([] {
    if (const int i = K_CMDParams ? K_CMDParams->IndexOfName("Archive") : -1; i >= 0) K_CMDParams->Delete(i);
  });
  WriteBytes(big, ManyNodesArchive(4000));
  bool loading = false, closedInLoad = false, keptOpen = false;
  int32_t entries = -1;
  // slowed once the start is done (the reports are the command line
  // archive's) until the close has come
  const auto slowing = [&] {
    if (!K_KovraWorkArchive() || closedInLoad) return false;
    loading = true;
    return true;
  };
  const int32_t slowReports = RunWithSlowLoads(slowing, [&](TK_FormKovra* form) {
    if (!closedInLoad) {
      if (!loading) return false;
      closedInLoad = true;
      form->close();
      keptOpen = form->isVisible();
      return false;
    }
    if (!K_ArchiveWindow() || !K_ArchiveWindow()->isVisible()) return false;
    keptOpen = keptOpen && form->isVisible() && !form->IsRunning();
    entries = K_CurArchive ? K_CurArchive->DirLength() : -1;
    form->close();
    return true;
  });
  EXPECT_TRUE(closedInLoad) << "no close came while the command line's archive loaded";
  EXPECT_GT(slowReports, 0) << "the load reported no progress";
  EXPECT_TRUE(keptOpen) << "the close during the archive's load closed the window";
  EXPECT_GE(entries, 4000) << "the archive window's archive is not the whole file";
}
