// The script environment window on a real X display: the editor with a
// unit's page and, at a break of a debugged run, the run-mode window (one
// for every break of the run) open as real windows, their tool bars with
// the pictures the program has; a picture of the two is saved as
// <build>/artifacts/spl-debugger.png for a look by eye.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "forms/form_state.h"
#include "forms/ui/base_form.h"
#include "forms/ui/info_forms.h"
#include "forms/ui/script_editor.h"
#include "forms/ui/startup_forms.h"
#include "platform/ini_file.h"
#include "spl/code_items.h"
#include "spl/context.h"
#include "spl/routine_table.h"
#include "spl_units.h"
#include "tree/startup.h"
#include "tree/type_codes.h"

namespace {

const char kSum[] =
    "unit Sum;\n"
    "procedure Main;\n"
    "var I: Integer; S: Integer;\n"
    "begin\n"
    "  S := 0;\n"
    "  I := 1;\n"
    "  S := S + I;\n"
    "  S := S * 2;\n"
    "end;\n";

TEST(ScriptEditorOnX, EditorAndRunWindowOpenAtABreak) {
  int argc = 1;
  char name[] = "forms_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  K_AInit0();
  K_AUDTreeInit();
  K_ASPLInit();
  p3::TMemIniFile ini;
  N_CurMemIni = &ini;
  N_InitFormFramework();
  N_InstallFormsUi();
  K_InstallScriptEditor();
  // the shared image lists, as the windowed program makes them
  N_ButtonsForm = new TN_ButtonsForm;
  TN_UDBase* root = nullptr;
  TN_UDBase* spl = p3test::NewRootWithSPL(root);
  auto* unit = new TK_UDUnit;
  unit->ObjName = "Sum";
  unit->SL.SetText(kSum);
  spl->AddOneChild(unit);

  TK_FormQzDeb* editor = K_GetFormQzDeb();
  editor->OpenUnitPage(unit, true, "");
  editor->SetBounds(20, 20, 619, 461);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 5000));

  // at the second break: both windows are shown; their picture is taken
  int breaks = 0, sameRun = 0;
  QPointer<TK_FormQzDeb> firstRun;
  bool runExposed = false;
  QImage shot;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    TK_FormQzDeb* run = nullptr;
    for (QWidget* w : K_AppForms()) {
      auto* f = qobject_cast<TK_FormQzDeb*>(w);
      if (f && f->RunMode && f->IsModalShown() && !f->IsClosed()) run = f;
    }
    if (!run) return;
    ++breaks;
    if (!firstRun) firstRun = run;
    sameRun += run == firstRun.data();
    if (breaks == 2) {
      run->move(editor->x() + 80, editor->y() + 120);
      runExposed = QTest::qWaitForWindowExposed(run, 5000);
      QTest::qWait(200);
      const QPixmap e = editor->grab();
      const QPixmap r = run->grab();
      shot = QImage(std::max(e.width(), 80 + r.width()), std::max(e.height(), 120 + r.height()),
                    QImage::Format_RGB32);
      shot.fill(Qt::darkGray);
      QPainter p(&shot);
      p.drawPixmap(0, 0, e);
      p.drawPixmap(80, 120, r);
      p.end();
    }
    run->ActionStepOver->trigger();
  });
  timer.start();
  editor->ActionStepOver->trigger();
  timer.stop();

  EXPECT_GE(breaks, 2);
  EXPECT_EQ(sameRun, breaks);  // one window for the whole run
  EXPECT_TRUE(runExposed);
  for (QAction* a : {editor->ActionRun, editor->ActionStepOver, editor->ActionStepInto, editor->ActionCompile})
    EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
  ASSERT_FALSE(shot.isNull());
  const QDir dir(QString::fromUtf8(P3_ARTIFACTS_DIR));
  ASSERT_TRUE(QDir().mkpath(dir.absolutePath()));
  ASSERT_TRUE(shot.save(dir.filePath("spl-debugger.png")));
  // the windows are drawn: the picture is not one colour
  bool varied = false;
  for (int y = 0; y < shot.height() && !varied; y += 5)
    for (int x = 0; x < shot.width() && !varied; x += 5) varied = shot.pixel(x, y) != shot.pixel(0, 0);
  EXPECT_TRUE(varied);
  EXPECT_EQ(editor->StatusText(), "Run complete");

  editor->CloseResult = 7;
  editor->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  K_UninstallScriptEditor();
  delete N_ButtonsForm;
  N_ButtonsForm = nullptr;
  N_FreeInfoForm();
  N_UninstallFormsUi();
  K_SetDefaultSPLCont(nullptr);
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
  K_CreateSPLTypeLists();
  K_MainRootObj = nullptr;
  TN_UDBase::ReleaseRef(root);
}

}  // namespace
