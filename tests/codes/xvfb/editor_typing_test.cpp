// The code-space, dimension and data-block editors edited as a user edits
// them on the X display: a cell clicked, its inline editor opened by a typed
// letter or digit, by Enter or by a double click, the text typed and Enter
// pressed (QTest); "Применить" stores it into the object. The data-block
// editor without a block offers no row or column to add. A picture of the
// edited windows is saved as <build>/artifacts/cs-editors-typed.png.
#include <QApplication>
#include <QTest>

#include "base/file_environment.h"
#include "codes/change_fixture.h"
#include "codes/data_space_fixture.h"
#include "codes/dimension_archive.h"
#include "codes/dimension_store.h"
#include "codes/ui/block_forms.h"
#include "codes/ui/block_frames.h"
#include "codes/ui/dimension_editor.h"
#include "codes/ui/editor_registration.h"
#include "codes/ui/space_editor.h"
#include "forms/form_state.h"
#include "grid_typing.h"
#include "platform/ini_file.h"
#include "window_shots.h"

using namespace p3test;

namespace {

struct EditorTypingXvfb : DimensionArchive {
  p3::TMemIniFile ini;
  void StartWindows() {
    K_AInit0();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    K_InstallCodeEditorsUi();
  }
  void EndWindows() {
    for (QWidget* w : std::vector<QWidget*>(K_AppForms())) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    K_CurDCSpacesRoot = nullptr;
  }
  template <class Form>
  static Form* OpenForm() {
    for (QWidget* w : K_AppForms())
      if (auto* f = qobject_cast<Form*>(w)) return f;
    return nullptr;
  }
};

std::string Utf8(const std::string& cp1251) {
  return p3::Cp1251ToUtf8(cp1251);
}

TEST_F(EditorTypingXvfb, CellsOfTheSpaceDimensionAndBlockEditorsTakeTypedValues) {
  int argc = 1;
  char name[] = "codes_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  StartWindows();
  std::vector<QWidget*> shots;
  bool changed = false;

  // the code-space editor: a code by a digit, a name by Enter
  TK_UDDCSpace* reg = DCSTest::Space("Reg", "Регионы", {{"01", "Москва", "Moscow"}, {"02", "Тверь", "Tver"}});
  ASSERT_TRUE(K_EditUDObjData(reg, nullptr, changed, nullptr, {}, 1));
  TK_FormDCSpace* space = K_DCSpaceEditorForm();
  ASSERT_NE(space, nullptr);
  space->resize(560, 320);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(space));
  {
    TK_FrameRAEdit* g = space->FrameRAEdit;
    const int32_t code = GridColOf(g, "Код"), title = GridColOf(g, "Название");
    ASSERT_GT(code, 0);
    ASSERT_GT(title, 0);
    for (int32_t c = 1; c < int32_t(g->ColInds.size()); ++c)
      EXPECT_GE(g->SGrid->columnWidth(c - 1), g->TextWidth(g->HeaderText(true, c))) << c;
    TypeIntoCell(g, code, 2, "07", ByLetter);
    TypeIntoCell(g, title, 2, QString::fromUtf8("Псков"), ByEnter);
    EXPECT_EQ(g->CellText(g->ColInds[size_t(code)], 1), "07");
    EXPECT_EQ(Utf8(g->CellText(g->ColInds[size_t(title)], 1)), "Псков");
    EXPECT_TRUE(space->BtApply->isEnabled());
    shots.push_back(space);
  }

  // the dimension editor: a code by Enter, a name by a double click, stored
  ASSERT_TRUE(K_EditUDObjData(D, nullptr, changed, nullptr, {}, 1));
  TK_FormUDCDim* dim = K_CDimEditorForm();
  ASSERT_NE(dim, nullptr);
  dim->resize(520, 320);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dim));
  {
    TK_FrameRAEdit* g = dim->FrameRAEdit;
    const int32_t code = GridColOf(g, "Код"), title = GridColOf(g, "Название");
    ASSERT_GT(code, 0);
    ASSERT_GT(title, 0);
    // every column at least as wide as its caption
    for (int32_t c = 1; c < int32_t(g->ColInds.size()); ++c)
      EXPECT_GE(g->SGrid->columnWidth(c - 1), g->TextWidth(g->HeaderText(true, c))) << c;
    TypeIntoCell(g, code, 3, "R7", ByEnter);
    TypeIntoCell(g, title, 3, QString::fromUtf8("Юг"), ByDoubleClick);
    TypeIntoCell(g, title, 1, "Nord", ByLetter);
    shots.push_back(dim);
    QTest::mouseClick(dim->BtApply, Qt::LeftButton);
    const std::vector<TK_CDimEditRow> rows = K_CDimEditRows(D);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Name, "Nord");
    EXPECT_EQ(rows[2].Code, "R7");
    EXPECT_EQ(Utf8(rows[2].Name), "Юг");
  }

  // the data-block editor: a value by a digit, stored
  ASSERT_TRUE(K_EditUDObjData(Blk, nullptr, changed, nullptr, {}, 1));
  auto* blk = OpenForm<TK_FormBlockBase>();
  ASSERT_NE(blk, nullptr);
  blk->resize(520, 320);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(blk));
  {
    TK_FrameRAEdit* g = blk->FrameCSDBlockEdit->FrameCSDBDataEdit;
    ASSERT_GT(g->GridColCount(), 1);
    TypeIntoCell(g, 1, 2, "42", ByLetter);
    TypeIntoCell(g, 1, 3, "7.5", ByDoubleClick);
    shots.push_back(blk);
    EXPECT_TRUE(SaveWindowsSideBySide(shots, P3_ARTIFACTS_DIR, "cs-editors-typed.png"));
    QTest::mouseClick(blk->BtApply, Qt::LeftButton);
    EXPECT_EQ(Doubles(Blk->R.get()), (std::vector<double>{10, 42, 7.5}));
  }
  EndWindows();
}

TEST_F(EditorTypingXvfb, TheBlockEditorWithoutABlockOffersNoRowOrColumnToAdd) {
  int argc = 1;
  char name[] = "codes_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  StartWindows();
  ASSERT_FALSE(K_EditUDCSDBlock(nullptr, nullptr, true, {}));
  auto* blk = OpenForm<TK_FormBlockBase>();
  ASSERT_NE(blk, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(blk));
  TK_FrameRAEdit* g = blk->FrameCSDBlockEdit->FrameCSDBDataEdit;
  for (const char* n : {"AddRow", "AddCol", "InsRow", "InsCol", "DelRow", "DelCol"}) {
    ASSERT_NE(g->Action(n), nullptr) << n;
    EXPECT_FALSE(g->Action(n)->isEnabled()) << n;
  }
  // a block shown: its modes decide again
  bool changed = false;
  ASSERT_TRUE(K_EditUDObjData(Blk, nullptr, changed, nullptr, {}, 1));
  blk = OpenForm<TK_FormBlockBase>();
  ASSERT_NE(blk, nullptr);
  g = blk->FrameCSDBlockEdit->FrameCSDBDataEdit;
  EXPECT_EQ(g->Action("AddRow")->isEnabled(), g->Modes.Has(K_ramAddRows));
  EXPECT_EQ(g->Action("AddCol")->isEnabled(), g->Modes.Has(K_ramAddCols));
  EndWindows();
}

}  // namespace
