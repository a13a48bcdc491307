// The record-array editor on fixture records with a rectangle value editor
// and the colour form open as real windows on the X server; their picture
// (each window grabbed, side by side) is kept as
// <build>/artifacts/ra-edit-forms.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "../ui/editor_forms_fixture.h"
#include "editors/ui/color_editing.h"
#include "editors/ui/value_editors.h"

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

  const QPixmap shots[] = {ed->grab(), rect->grab(), color->grab()};
  int w = 0, h = 0;
  for (const QPixmap& p : shots) {
    EXPECT_FALSE(p.isNull());
    w += p.width() + 8;
    h = std::max(h, p.height());
  }
  QImage out(w, h, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter painter(&out);
  int x = 0;
  for (const QPixmap& p : shots) {
    painter.drawPixmap(x, 0, p);
    x += p.width() + 8;
  }
  painter.end();
  QDir().mkpath(P3_ARTIFACTS_DIR);
  const QString file = QString(P3_ARTIFACTS_DIR) + "/ra-edit-forms.png";
  ASSERT_TRUE(out.save(file));
  EXPECT_FALSE(QImage(file).isNull());
}
