// The atlas table editor as a real window on the X display: it opens on its
// values page, coloured by the scales, and a picture of it (QWidget::grab)
// is saved as <build>/artifacts/atlas-table-editor.png.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "atlas/data_objects.h"
#include "atlas/special_values.h"
#include "atlas/ui/table_editor.h"
#include "atlas/window_fixture.h"
#include "base/ini_values.h"
#include "forms/form_state.h"
#include "forms/ui/grid_frame.h"
#include "codes/ui/table_editor.h"
#include "platform/ini_file.h"
#include "window_shots.h"

namespace {

struct TableEditorXvfb : QzSpaceTest {};

TEST_F(TableEditorXvfb, OpensColouredOnItsValuesPageAndItsPictureIsSaved) {
  int argc = 1;
  char name[] = "atlas_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3::TMemIniFile ini;
  p3::TStringList l;
  for (std::string s : {std::string("[DataSpecValues]"), std::string("L=-1000000"), std::string("U=1000000"),
                        p3::Ru("N1=1 0 \"н/д\" #0000FF \"\" 0 0"), std::string("N2=3 0 \"no data\" #C0C0C0 \"\" 0 1")})
    l.Add(s);
  ini.SetStrings(l);
  N_CurMemIni = &ini;
  K_InitDataSpecValues();
  N_InitFormFramework();
  N_IntToMemIni("K_FormQzTabEd", "PGInd", 0);
  qztest::AddArchiveDefaults(holder);
  TK_UDQzTable* t = Table(holder, "T", full, {"Area", "People", "Towns"});
  const double na = K_SpecValValue(K_DataSpecValues->ElemPtr(0));
  const double vals[3][5] = {{12, 40, 7, 25, 33}, {100, na, 300, 150, 220}, {1, 4, 2, na, 5}};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 5; ++j) K_GetTableVector(t, i)->Values()->At<double>(j) = vals[i][j];
  K_RebuildTableScales(t, -1);
  bool shown = false, saved = false;
  QTimer::singleShot(0, [&] {
    TK_FormQzTabEd* f = K_QzTabEdForm();
    ASSERT_NE(f, nullptr);
    f->resize(640, 360);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    shown = f->isVisible() && f->Panels->currentWidget() == f->PnQzTab && f->PageControl1->currentIndex() == 0;
    f->ColoredMatrix->trigger();
    EXPECT_EQ(f->DataFrame->CellColorInds.size(), 15u);
    EXPECT_EQ(f->ColorMatrix[1 * 5 + 1], K_SpecValColor(K_DataSpecValues->ElemPtr(0)));
    QCoreApplication::processEvents();
    saved = p3test::SaveWindowsSideBySide({f}, P3_ARTIFACTS_DIR, "atlas-table-editor.png");
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  K_EditQzTable(t, "", nullptr, {});
  EXPECT_TRUE(shown);
  EXPECT_TRUE(saved);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  N_FreeFormFramework();
  K_DefSpecValsSet = nullptr;
  K_DefColorPath = nullptr;
  K_FreeDataSpecValues();
  N_CurMemIni = nullptr;
}

}  // namespace
