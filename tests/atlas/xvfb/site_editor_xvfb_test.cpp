// The web-site editor and the text viewer showing the work log as real
// windows on the X display; a picture of the two (QWidget::grab) is saved
// as <build>/artifacts/site-editor.png.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <unistd.h>

#include "atlas/ui/editor_registration.h"
#include "atlas/ui/site_editor.h"
#include "atlas/ui/text_viewer.h"
#include "atlas/window_fixture.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "forms/form_state.h"
#include "platform/ini_file.h"
#include "tree/record_lists.h"
#include "window_shots.h"

namespace {

// Runs one pass through the editor and the log viewer: process-wide settings, the info log and the
// form framework are set up first, the site form is opened and left open, its log action is
// triggered while a queued callback inspects the viewer, and the globals are put back after both
// windows are closed.
struct SiteEditorXvfb : QzWinTest {};

TEST_F(SiteEditorXvfb, TheEditorAndItsWorkLogOpenAsWindowsAndTheirPictureIsSaved) {
  int argc = 1;
  char name[] = "atlas_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  namespace fs = std::filesystem;
  // The process id keeps runs going on at the same time out of each other's directory.
  const fs::path tmp = fs::temp_directory_path() / ("p3siteedx_" + std::to_string(getpid()));
  fs::create_directories(tmp);
  p3::TMemIniFile ini;
  // The global points at a local object, so it is cleared again before the test returns.
  N_CurMemIni = &ini;
  N_InitFormFramework();
  K_ClearRAEditFuncs();
  K_RegisterAtlasEditFuncs();
  TK_InfoWatch* saved = K_InfoWatch;
  K_InfoWatch = new TK_InfoWatch(0, p3::SysPath((tmp / "work.log").string()), nullptr);
  for (int i = 1; i <= 60; ++i)
    K_InfoWatch->AddInfoLine(p3::Ru("Шаг ") + std::to_string(i) + p3::Ru(": создание архива AD") + std::to_string(i));
  TN_UDBase* site = Make("TK_QzWebSite", K_UDQzWSiteCI, "Site", p3::Ru("Сайт"));
  TN_UDBase* tree = Make("TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "tree", p3::Ru("Дерево"));
  site->AddOneChild(tree);
  SetStr(site, 8, "atlas");
  SetStr(site, 24, p3::Ru("Атлас регионов"));

  bool changed = false;
  ASSERT_TRUE(K_EditUDObjData(site, holder, changed, nullptr, {}, 1));
  TK_FormUDQzWebSite* f = nullptr;
  for (QWidget* w : K_AppForms())
    if (auto* x = qobject_cast<TK_FormUDQzWebSite*>(w)) f = x;
  ASSERT_NE(f, nullptr);
  f->resize(620, 380);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  f->SetSimpleText(p3::Ru("Готово"));
  bool shown = false, picture = false;
  // Queued before the trigger below because shown and picture are read as soon as that call
  // returns, so the callback has to run inside it. A failed ASSERT here leaves only the lambda;
  // the flags then stay false and the checks after the trigger fail too.
  QTimer::singleShot(0, [&] {
    TK_FormViewTextFile* v = nullptr;
    for (QWidget* w : K_AppForms())
      if (auto* x = qobject_cast<TK_FormViewTextFile*>(w); x && !x->IsClosed()) v = x;
    ASSERT_NE(v, nullptr);
    v->resize(520, 380);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    QCoreApplication::processEvents();
    // AD60 is in the last of the 60 lines added, so finding it shows that the text reaches the end
    // of the log.
    shown = v->isVisible() && v->Frame->Memo->toPlainText().contains("AD60");
    picture = p3test::SaveWindowsSideBySide({f, v}, P3_ARTIFACTS_DIR, "site-editor.png");
    v->close();
  });
  f->WatchDump->trigger();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(picture);
  f->close();
  // processEvents alone does not carry out deleteLater requests made outside an event loop, so
  // they are sent explicitly while the framework and the ini object still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  delete K_InfoWatch;
  K_InfoWatch = saved;
  K_ClearRAEditFuncs();
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
  fs::remove_all(tmp);
}

}  // namespace
