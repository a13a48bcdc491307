// The code space editor and the element-link form as real windows on the X
// display: both open and are exposed; a picture of the two windows (each
// QWidget::grab, side by side) is saved as <build>/artifacts/dcs-editors.png.
#include <QApplication>
#include <QTest>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "codes/data_space_fixture.h"
#include "codes/dimension_archive.h"
#include "codes/ui/editor_registration.h"
#include "codes/ui/link_form.h"
#include "codes/ui/space_editor.h"
#include "forms/form_state.h"
#include "platform/ini_file.h"
#include "window_shots.h"

using namespace p3test;

namespace {

// Opens a three-item code space in its editor and matches a list of names against the same space
// in the link form, then photographs both windows. The ini, form framework and editor registration
// must be in place before either form is requested, and both windows are closed and deleted before
// that setup is undone.
struct SpaceEditorsXvfb : DimensionArchive {};

TEST_F(SpaceEditorsXvfb, SpaceEditorAndLinkFormOpenAsWindowsAndTheirPictureIsSaved) {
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
  TK_UDDCSpace* reg = DCSTest::Space("Reg", "Регионы", {{"01", "Москва", "Moscow"},
                                                         {"02", "Тверь", "Tver"},
                                                         {"03", "Санкт Петербург", "St Petersburg"}});
  {
    bool changed = false;
    ASSERT_TRUE(K_EditUDObjData(reg, nullptr, changed, nullptr, {}, 1));
    TK_FormDCSpace* space = K_DCSpaceEditorForm();
    ASSERT_NE(space, nullptr);
    std::vector<int32_t> inds;
    TK_FormDCSSLink* link = K_GetFormDCSSLink(nullptr, "", {});
    // Matching ignores case and writes one item index per name into inds: "tver" finds item 1,
    // "Kazan" finds nothing and gives -1, "moscow" finds item 0.
    link->SetItems(&inds, {"tver", "Kazan", "moscow"}, p3::Ru("Привязка"), reg);
    link->show();
    EXPECT_EQ(inds, (std::vector<int32_t>{1, -1, 0}));
    std::vector<QWidget*> windows = {space, link};
    for (QWidget* w : windows) {
      w->resize(560, 360);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      EXPECT_TRUE(w->isVisible());
    }
    // Column and row count from zero, so row 2 is the third item, whose code is "03".
    EXPECT_EQ(space->FrameRAEdit->CellText(0, 2), "03");
    EXPECT_TRUE(SaveWindowsSideBySide(windows, P3_ARTIFACTS_DIR, "dcs-editors.png"));
    for (QWidget* w : windows) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  N_FreeFormFramework();
  // The global points at the local ini, so it is cleared before that object goes out of scope.
  N_CurMemIni = nullptr;
  K_CurDCSpacesRoot = nullptr;
}

}  // namespace
