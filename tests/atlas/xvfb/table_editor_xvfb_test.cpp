// The atlas editors as real windows on the X display: the table editor opens
// on its values page, coloured by the scales, the record-table editor over it
// shows a table of special values, and a picture of both (QWidget::grab) is
// saved as <build>/artifacts/atlas-editors.png.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "atlas/data_objects.h"
#include "atlas/special_values.h"
#include "atlas/ui/record_table_editor.h"
#include "atlas/ui/table_editor.h"
#include "atlas/window_fixture.h"
#include "base/ini_values.h"
#include "forms/form_state.h"
#include "forms/ui/grid_frame.h"
#include "codes/ui/table_editor.h"
#include "platform/ini_file.h"
#include "spl/compiler.h"
#include "tree/record_lists.h"
#include "window_shots.h"

namespace {

// Adds to the base fixture a record type compiled from source text and a builder for a table of
// that type.
struct TableEditorXvfb : QzSpaceTest {
  static void SetUpTestSuite() {
    QzSpaceTest::SetUpTestSuite();
    // The flag is set before the compile, so a later suite start in the same process neither
    // declares the type twice nor retries a failed compile.
    static bool compiled = false;
    if (compiled) return;
    compiled = true;
    TK_UDUnit* unit = nullptr;
    const std::string src = "unit K_RPTabShotTypes;\ntype TK_ShotRPTab = record\n  RowType: TypeCode;\n  RowCI: Integer;\nend;\n";
    if (!K_CompileSPLUnitText(src, unit, true)) ADD_FAILURE() << "the record-table type does not compile";
  }
  // A record table of the special values: one child per special value.
  TK_UDRPTab* SpecValsTable() {
    // Finds the type by name, so SetUpTestSuite must have compiled it first.
    TK_UDRArray* o = K_CreateUDByTypeName("TK_ShotRPTab", 1, K_UDRPTabCI, false);
    const TK_SPLDataType row = K_GetSPLTypeCode("TK_QzDataSpecVal");
    // The header record is filled by offset: the 8-byte RowType code at 0, then the 4-byte RowCI
    // at 8, in the order the record text declares them.
    std::memcpy(o->ElemPtr(0), &row, 8);
    const int32_t ci = K_UDRArrayCI;
    std::memcpy(static_cast<uint8_t*>(o->ElemPtr(0)) + 8, &ci, 4);
    o->ObjName = "SpecVals";
    holder->AddOneChild(o);
    for (int32_t i = 0; i < K_DataSpecValues->ElemCount; ++i) {
      TK_UDRArray* r = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, row);
      K_MoveSPLData(K_DataSpecValues->ElemPtr(i), r->ElemPtr(0), row, K_mdfSafeCopy);
      r->ObjName = o->BuildUniqChildName("sv");
      o->AddOneChild(r);
    }
    // Gives null if the created object is of another class; the test asserts on that before
    // opening a window.
    return dynamic_cast<TK_UDRPTab*>(o);
  }
};

TEST_F(TableEditorXvfb, OpensColouredOnItsValuesPageAndItsPictureIsSaved) {
  int argc = 1;
  // QApplication keeps references to argc and argv, so these locals are declared before it and
  // outlive it.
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
  // ini is a local, so this global pointer is set before the calls that follow and cleared again
  // at the end of the test.
  N_CurMemIni = &ini;
  K_InitDataSpecValues();
  N_InitFormFramework();
  N_IntToMemIni("K_FormQzTabEd", "PGInd", 0);
  qztest::AddArchiveDefaults(holder);
  TK_UDQzTable* t = Table(holder, "T", full, {"Area", "People", "Towns"});
  // The number that stands for the first special value; it is put at vals[1][1] and vals[2][3]
  // among ordinary values.
  const double na = K_SpecValValue(K_DataSpecValues->ElemPtr(0));
  const double vals[3][5] = {{12, 40, 7, 25, 33}, {100, na, 300, 150, 220}, {1, 4, 2, na, 5}};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 5; ++j) K_GetTableVector(t, i)->Values()->At<double>(j) = vals[i][j];
  K_RebuildTableScales(t, -1);
  TK_UDRPTab* svTable = SpecValsTable();
  ASSERT_NE(svTable, nullptr);
  bool shown = false, saved = false, rowsShown = false;
  // Queued before K_EditQzTable, which runs the event loop until BtOK is clicked; the lambda
  // therefore runs while the editor is open.
  QTimer::singleShot(0, [&] {
    TK_FormQzTabEd* f = K_QzTabEdForm();
    ASSERT_NE(f, nullptr);
    f->resize(640, 360);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    shown = f->isVisible() && f->Panels->currentWidget() == f->PnQzTab && f->PageControl1->currentIndex() == 0;
    f->ColoredMatrix->trigger();
    // Three vectors of five values give 15 cells.
    EXPECT_EQ(f->DataFrame->CellColorInds.size(), 15u);
    // Colours lie five to a vector, so index 1 * 5 + 1 = 6 is vals[1][1], the special value.
    EXPECT_EQ(f->ColorMatrix[1 * 5 + 1], K_SpecValColor(K_DataSpecValues->ElemPtr(0)));
    // the record-table editor opens over it; both are grabbed side by side
    QTimer::singleShot(0, [&] {
      // Runs inside the K_EditUDRPTab call below, by the same timer arrangement.
      TK_FormUDRPTab* r = K_UDRPTabForm();
      ASSERT_NE(r, nullptr);
      r->resize(420, 200);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
      rowsShown = r->RARPTabFrame->GetDataRowInd(-1) == K_DataSpecValues->ElemCount;
      // Lets pending paint events run, so that the picture shows both windows drawn.
      QCoreApplication::processEvents();
      saved = p3test::SaveWindowsSideBySide({f, r}, P3_ARTIFACTS_DIR, "atlas-editors.png");
      // Closing this editor lets K_EditUDRPTab return; only then is the table editor's own button
      // clicked.
      QTest::mouseClick(r->BtOK, Qt::LeftButton);
    });
    K_EditUDRPTab(svTable, "", {}, {}, f, "");
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  K_EditQzTable(t, "", nullptr, {});
  EXPECT_TRUE(shown);
  EXPECT_TRUE(rowsShown);
  EXPECT_TRUE(saved);
  // Objects given to deleteLater wait for an event loop, which has ended here; they are deleted by
  // hand before the form framework goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  N_FreeFormFramework();
  K_DefSpecValsSet = nullptr;
  K_DefColorPath = nullptr;
  K_FreeDataSpecValues();
  N_CurMemIni = nullptr;
}

}  // namespace
