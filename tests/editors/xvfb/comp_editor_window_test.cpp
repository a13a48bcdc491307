// The record-array editor on a fixture panel component in its user-parameters
// view as a real window on the X server: the view's tool button is pressed,
// the status names the view and the grid shows the parameters; "View Object
// Help" opens the help window on the panel's topic. Their picture is kept as
// <build>/artifacts/comp-editor.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "../ui/component_views_fixture.h"
#include "base/file_environment.h"
#include "comp/panel.h"
#include "editors/ui/help_window.h"
#include "window_shots.h"

using comptest::CompViewsTest;

TEST_F(CompViewsTest, PanelUserParamsOnTheScreen) {
  auto* panel = NewComp<TN_UDPanel>("FixturePanel");
  panel->AddStaticUserParInt("Width", "Panel width", 120);
  panel->AddStaticUserParInt("Height", "Panel height", 80);
  panel->GetPanel();  // its panel params: the panel view is offered
  TN_RAEditForm* ed = Open(panel, 2);
  ed->SetCaption("FixturePanel");
  ed->SetBounds(20, 20, 620, 320);
  ed->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ed));
  ed->resize(620, 320);
  EXPECT_EQ(ed->CurView, 2);
  EXPECT_EQ(ed->StatusText(), "Static Params, User");
  EXPECT_TRUE(ed->aCompUserParams->isChecked());
  EXPECT_TRUE(ed->aCompPanelParams->isVisible());
  // the two parameters, one a grid column, fields in rows
  EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(ed->EditedRAVar)), 2);
  EXPECT_EQ(ed->RAEditFrame->ObjPath, "CCompBase.CBUserParams");
  EXPECT_EQ(ed->FrameDescrName, "TN_UserParamsFormDescr");
  // the help window on the panel's topic of the shipped help files
  const std::string savedEnv = K_FilesEnv->Text();
  K_FilesEnv->Add("QzHelpFiles=" + p3::SysPath(std::string(P3_DATA) + "/help") + "\\");
  ed->aViewObjHelp->trigger();
  K_FilesEnv->SetText(savedEnv);
  TN_HelpForm* help = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* h = qobject_cast<TN_HelpForm*>(w)) help = h;
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
  EXPECT_EQ(help->CurTopic, "Panel");
  EXPECT_NE(help->TopicText().find("Panel"), std::string::npos);
  QTest::qWait(50);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({ed, help}, P3_ARTIFACTS_DIR, "comp-editor.png"));
  EXPECT_FALSE(QImage(QString(P3_ARTIFACTS_DIR) + "/comp-editor.png").isNull());
  ed->close();
}
