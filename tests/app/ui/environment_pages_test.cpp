// The program's environment and the tree editor's pages: the start-up makes
// the lists of host windows and pages, the shutdown frees every host and
// page (docked, floating out of a host, free-standing) while the trees they
// show still stand, and leaves no list behind.
#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

#include "app/environment.h"
#include "editors/ui/dock_pages.h"
#include "forms/ui/dialogs.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "tree/paths.h"
#include "tree/sections.h"
#include "tree/startup.h"
#include "tree/visual_tree.h"

namespace {

void EnsurePagesApp() {
  static int argc = 1;
  static char name[] = "app_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

struct EnvironmentPages : HeapLeakCheck {
  p3::BatchMessageUi batch;
  void SetUp() override {
    K_AUDTreeInit();
    EnsurePagesApp();
    HeapLeakCheck::SetUp();
  }
};

TEST_F(EnvironmentPages, ShutdownFreesEveryHostAndPage) {
  p3test::HooksScope ui(p3::SetMessageHooks, batch.Hooks());
  ASSERT_TRUE(K_InitEnvironment(-1));
  ASSERT_NE(N_PWinForms, nullptr);
  ASSERT_NE(N_BasePages, nullptr);
  EXPECT_TRUE(N_PWinForms->empty());
  EXPECT_TRUE(N_BasePages->empty());

  std::vector<QPointer<QWidget>> windows;
  TN_PWinForm* host = N_CreatePWinForm("PWin 1");
  windows.emplace_back(host);
  for (TN_UDBase* r : {K_ArchsRootObj, K_MainRootObj}) {
    auto* p = new TN_DTree1Page(r->ObjName.str(), r, new TN_MemoFrame, 0x4080, 0, 0);
    TN_PWinForm::AddPage(host, p, true);
    windows.emplace_back(p);
  }
  auto* out = new TN_DTree1Page("Out", K_MainRootObj, new TN_MemoFrame, 0x4080, 2, 0);
  TN_PWinForm::AddPage(host, out, true);
  out->setFloating(true);
  windows.emplace_back(out);
  auto* standalone = new TN_DTree1Page("Free", K_FilesRootObj, new TN_MemoFrame, 0x4080, 0, 0);
  TN_PWinForm::AddPage(nullptr, standalone, false);
  windows.emplace_back(standalone);
  host->HostActivated();
  EXPECT_EQ(N_PWinForms->size(), 1u);
  EXPECT_EQ(N_BasePages->size(), 4u);
  EXPECT_EQ(N_ActivePWinForm, host);
  EXPECT_NE(K_CurVTree, nullptr);

  K_FreeEnvironment(false);
  for (size_t i = 0; i < windows.size(); ++i) EXPECT_TRUE(windows[i].isNull()) << i;
  EXPECT_EQ(N_PWinForms, nullptr);
  EXPECT_EQ(N_BasePages, nullptr);
  EXPECT_EQ(N_ActivePWinForm, nullptr);
  EXPECT_EQ(N_ActiveBasePage, nullptr);
  EXPECT_EQ(K_CurVTree, nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // a second environment starts with empty lists again
  ASSERT_TRUE(K_InitEnvironment(-1));
  ASSERT_NE(N_BasePages, nullptr);
  EXPECT_TRUE(N_BasePages->empty());
  K_FreeEnvironment(false);
  EXPECT_EQ(N_BasePages, nullptr);
}

}  // namespace
