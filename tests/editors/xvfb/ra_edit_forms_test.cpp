// The record-array editor on fixture records with a rectangle value editor
// and the colour form open as real windows on the X server; their picture
// (each window grabbed, side by side) is kept as
// <build>/artifacts/ra-edit-forms.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "../ui/editor_forms_fixture.h"
#include "editors/ui/color_editing.h"
#include "editors/ui/value_editors.h"
#include "window_shots.h"

using namespace edtest;

TEST_F(EditorFormsTest, EditorWindowsOnTheScreen) {
  NewVals(3);
  for (int32_t i = 0; i < 3; ++i) {
    Put<int32_t>(Field(i, "Int"), 10 * (i + 1));
    Put<double>(Field(i, "Dbl"), 1.5 * i);
    Put<int32_t>(Field(i, "Col"), 0x3060C0 + i * 0x20);
  }
  TN_RAEditForm* ed = OpenValsEditor();
  ed->SetCaption("Fixture values");
  ed->SetBounds(20, 20, 560, 300);
  ed->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ed));
  ASSERT_TRUE(SetCell(ed->RAEditFrame, "DRc", 1));
  TK_RAFEditor* re = K_CreateRAFEditor("NRectVEditor");
  ASSERT_NE(re, nullptr);
  re->Frame = ed->RAEditFrame;
  re->Edit(ed->RAEditFrame->CellPtr(ed->RAEditFrame->CurDataCol, 1));
  delete re;
  ASSERT_TRUE(SetCell(ed->RAEditFrame, "Col", 2));
  TK_RAFEditor* ce = K_CreateRAFEditor("NRAFColorVEditor");
  ASSERT_NE(ce, nullptr);
  ce->Frame = ed->RAEditFrame;
  ce->Edit(ed->RAEditFrame->CellPtr(ed->RAEditFrame->CurDataCol, 2));
  delete ce;
  TN_VRectEd1Form* rect = nullptr;
  TN_Color1Form* color = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* r = qobject_cast<TN_VRectEd1Form*>(w)) rect = r;
    if (auto* c = qobject_cast<TN_Color1Form*>(w)) color = c;
  }
  ASSERT_NE(rect, nullptr);
  ASSERT_NE(color, nullptr);
  rect->SetValues({10, 20, 110, 70});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(rect));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(color));
  EXPECT_TRUE(rect->isVisible());
  EXPECT_TRUE(color->isVisible());
  // The rectangle reached the grid's data.
  const TDRect r = Get<TDRect>(Field(1, "DRc"));
  EXPECT_EQ(r, (TDRect{10, 20, 110, 70}));
  QTest::qWait(50);

  ASSERT_TRUE(p3test::SaveWindowsSideBySide({ed, rect, color}, P3_ARTIFACTS_DIR, "ra-edit-forms.png"));
  EXPECT_FALSE(QImage(QString(P3_ARTIFACTS_DIR) + "/ra-edit-forms.png").isNull());
}
