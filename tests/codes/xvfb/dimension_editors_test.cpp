// The three dimension editors as real windows on the X display: the
// code-dimension, sub-dimension and correspondence editors open through
// their edit functions and are exposed; a picture of the three windows
// (each QWidget::grab, side by side) is saved as
// <build>/artifacts/cdim-editors.png.
#include <QApplication>
#include <QTest>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "codes/dimension_archive.h"
#include "codes/ui/correspondence_editor.h"
#include "codes/ui/dimension_editor.h"
#include "codes/ui/editor_registration.h"
#include "codes/ui/subdimension_editors.h"
#include "forms/form_state.h"
#include "platform/ini_file.h"
#include "window_shots.h"

using namespace p3test;

namespace {

struct DimensionEditorsXvfb : DimensionArchive {};

TEST_F(DimensionEditorsXvfb, TheThreeEditorsOpenAsWindowsAndTheirPictureIsSaved) {
  int argc = 1;
  char name[] = "codes_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3::TMemIniFile ini;
  K_AInit0();
  N_CurMemIni = &ini;
  N_InitFormFramework();
  K_InstallCodeEditorsUi();
  {
    bool changed = false;
    ASSERT_TRUE(K_EditUDObjData(D, nullptr, changed, nullptr, {}, 1));
    ASSERT_TRUE(K_EditUDObjData(S1, nullptr, changed, nullptr, {}, 1));
    ASSERT_TRUE(K_EditUDObjData(Cor, nullptr, changed, nullptr, {}, 1));
    std::vector<QWidget*> windows;
    for (QWidget* w : K_AppForms())
      if (qobject_cast<TK_FormCSEditBase*>(w)) windows.push_back(w);
    ASSERT_EQ(windows.size(), 3u);
    for (QWidget* w : windows) {
      w->resize(520, 360);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      EXPECT_TRUE(w->isVisible());
    }
    // the code-dimension editor shows D's codes
    TK_FormUDCDim* f = K_CDimEditorForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FrameRAEdit->CellText(0, 2), "R3");
    EXPECT_TRUE(SaveWindowsSideBySide(windows, P3_ARTIFACTS_DIR, "cdim-editors.png"));
    for (QWidget* w : windows) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
}

}  // namespace
