// The help window on the X server: a panel component's help topic, found
// by its kind in the shipped help files, shown in a real window; its
// picture is kept as <build>/artifacts/help-window.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTextEdit>

#include "../ui/editor_forms_fixture.h"
#include "base/file_environment.h"
#include "atlas/hooks.h"
#include "comp/comp_init.h"
#include "comp/component_base.h"
#include "draw/hooks.h"
#include "hooks_scope.h"
#include "comp/panel.h"
#include "editors/help_topics.h"
#include "editors/ui/help_window.h"
#include "window_shots.h"

using namespace edtest;

TEST_F(EditorFormsTest, HelpWindowShowsAComponentsTopic) {
  const std::string savedEnv = K_FilesEnv->Text();
  K_FilesEnv->Add("QzHelpFiles=" + p3::SysPath(std::string(P3_DATA) + "/help") + "\\");
  // the component classes as the start-up registers them
  p3test::HooksScope compHooks(N_SetCompHooks, N_CompHooks());
  p3test::HooksScope coordHooks(N_SetLayerCoordsHooks, N_LayerCoordsHooks());
  p3test::HooksScope upHooks(K_SetQzCompUserParsHooks, K_QzCompUserParsHooks());
  p3test::HooksScope wordDocHooks(K_SetQzWordDocHooks, K_QzWordDocHooks());
  N_InitCompLayer();
  auto* panel = new TN_UDPanel;
  std::string file, topic;
  N_GetCompHelpTopic(panel, file, topic);
  TN_UDBase::ReleaseRef(panel);
  EXPECT_EQ(file, "QzHelpComps2.txt");
  EXPECT_EQ(topic, "Panel");

  TN_HelpForm* f = N_ShowHelpTopic(file, topic, nullptr);
  ASSERT_NE(f, nullptr);
  f->setGeometry(30, 30, 720, 300);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  EXPECT_EQ(f->TopicText().rfind("Panel\n", 0), 0u) << f->TopicText();
  EXPECT_FALSE(f->ContentMenu->actions().isEmpty());
  EXPECT_EQ(f->SeeAlsoMenu->actions().size(), 1);
  // its see-also link leads to the class's own topic
  f->ShowTopicOf(f->SeeAlsoMenu, 0, false);
  EXPECT_EQ(f->CurTopic, "TN_UDPanel");
  f->ShowTopicOf(f->HistoryMenu, 1, false);
  EXPECT_EQ(f->CurTopic, "Panel");
  QTest::qWait(50);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({f}, P3_ARTIFACTS_DIR, "help-window.png"));
  EXPECT_FALSE(QImage(QString(P3_ARTIFACTS_DIR) + "/help-window.png").isNull());
  f->close();
  K_FilesEnv->SetText(savedEnv);
}
