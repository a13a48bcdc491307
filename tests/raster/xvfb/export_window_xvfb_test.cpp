// The export window on the X server as a user meets it: the cartogram
// window editor's "Печатать карту ..." button opens it with the map
// description's pattern and the cartogram window in its data list; the
// preview button shows the pattern in a raster window. The pictures of
// both windows are kept as <build>/artifacts/export-window.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include <cstring>

#include "atlas/maps.h"
#include "atlas/ui/cartogram_editor.h"
#include "atlas/ui/hooks.h"
#include "raster/ui/export_fixture.h"
#include "raster/ui/export_window.h"
#include "spl/script_files.h"
#include "spl_units.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "window_shots.h"

namespace {

TEST_F(ExportWindowTest, OpenedFromTheCartogramEditorWithItsPreview) {
  TK_UDUnit* unit = nullptr;
  ASSERT_EQ(K_CompileSPLUnitFile(p3test::DataUnitFile("K_AtlasTypes.spl"), unit, true, false), K_splfCompiled);
  TN_UDBase* folder = Keep(new TN_UDBase);
  p3test::PatternComp* pat = Pattern("Quarters", {400, 300});
  folder->AddOneChild(pat);
  TK_UDRArray* md = K_CreateUDByTypeName("TK_QzMapDescr", 1);
  md->ObjName = "World";
  folder->AddOneChild(md);
  K_PutUDRefAt(static_cast<char*>(md->ElemPtr(0)) + 4, pat);
  auto* win = new TK_UDQzWCartWin;
  win->ObjName = "Cart";
  win->ObjAliase = "Map of the world";
  folder->AddOneChild(win);
  p3test::HooksScope<TK_QzCartMapHooks> scope(K_SetQzCartMapHooks, K_QzCartMapHooks());
  N_InstallRasterUi();  // the program's raster install fills the print hook

  // The editor's print button; the editor's record is not needed for it.
  auto* editor = new TK_FormUDQzWebCart;
  TN_BaseForm::BaseFormInit(editor, nullptr);
  editor->setGeometry(40, 40, 420, 160);
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  editor->CartWin = win;
  editor->PrintMap->setEnabled(true);
  // the window has no map description of its own: the editor's hook gets
  // this one through a small wrapper
  const TK_QzCartMapHooks installed = K_QzCartMapHooks();
  TK_QzCartMapHooks h = installed;
  h.PrintMap = [&](TK_UDQzWCartWin* w, TN_UDBase*, TN_BaseForm* owner, const std::function<void(int32_t)>& chosen) {
    installed.PrintMap(w, md, owner, chosen);
  };
  p3test::HooksScope<TK_QzCartMapHooks> wrap(K_SetQzCartMapHooks, h);
  QWidget* button = editor->ToolBar->widgetForAction(editor->PrintMap);
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  TN_ExpComponentForm* f = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* e = qobject_cast<TN_ExpComponentForm*>(w); e && e->isVisible()) f = e;
  ASSERT_NE(f, nullptr);
  f->setGeometry(40, 40, 560, 620);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  EXPECT_EQ(f->mbVPatternName->currentText(), "Quarters (400 x 300 pix)");
  ASSERT_EQ(f->RAEditFrame->rowCount(), 1);
  EXPECT_EQ(f->RowObjects[0], win);
  // sizes in pixels typed by the user, then the preview from the tool bar
  QTest::mouseClick(f->cbSizeInPix, Qt::LeftButton);
  EXPECT_TRUE(f->cbSizeInPix->isChecked());
  f->mbSize->lineEdit()->selectAll();
  QTest::keyClicks(f->mbSize->lineEdit(), "200 150");
  QTest::keyClick(f->mbSize->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(f->mbSize->currentText().toStdString(), " 200 150");
  QToolBar* tb = f->findChild<QToolBar*>("ToolBar1");
  ASSERT_TRUE(tb);
  QTest::mouseClick(tb->widgetForAction(f->aPreviewSmall), Qt::LeftButton);
  ASSERT_NE(f->PreviewForm, nullptr);
  TN_RastVCTForm* preview = f->PreviewForm;
  preview->setGeometry(620, 40, 440, 360);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
  preview->RFrame->RFrame.aInitFrameExecute(2);
  preview->RFrame->RFrame.RedrawAllAndShow();
  EXPECT_EQ(preview->Caption(), "Map of the world");
  EXPECT_GE(pat->Draws, 1);
  QTest::qWait(50);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({f, preview}, QString(P3_ARTIFACTS_DIR), "export-window.png"));
  K_PutUDRefAt(static_cast<char*>(md->ElemPtr(0)) + 4, nullptr);
}

}  // namespace
