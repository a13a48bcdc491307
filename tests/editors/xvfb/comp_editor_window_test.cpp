// The record-array editor on a fixture panel component in its user-parameters
// view as a real window on the X server: the view's tool button is pressed,
// the status names the view and the grid shows the parameters' rows; its
// picture is kept as <build>/artifacts/comp-editor.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "../ui/component_views_fixture.h"
#include "comp/panel.h"
#include "window_shots.h"

using comptest::CompViewsTest;

TEST_F(CompViewsTest, PanelUserParamsOnTheScreen) {
  auto* panel = NewComp<TN_UDPanel>("FixturePanel");
  panel->AddStaticUserParInt("Width", "Panel width", 120);
  panel->AddStaticUserParInt("Height", "Panel height", 80);
  TN_RAEditForm* ed = Open(panel, 2);
  ed->SetCaption("FixturePanel");
  ed->SetBounds(20, 20, 620, 320);
  ed->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ed));
  EXPECT_EQ(ed->CurView, 2);
  EXPECT_EQ(ed->StatusText(), "Static Params, User");
  EXPECT_TRUE(ed->aCompUserParams->isChecked());
  EXPECT_TRUE(ed->aCompPanelParams->isVisible());
  EXPECT_EQ(ed->RAEditFrame->RowCount - 1, 2);  // a header row and the two parameters
  QTest::qWait(50);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({ed}, P3_ARTIFACTS_DIR, "comp-editor.png"));
  EXPECT_FALSE(QImage(QString(P3_ARTIFACTS_DIR) + "/comp-editor.png").isNull());
  ed->close();
}
