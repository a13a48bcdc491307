// A page host window with two docked data-tree pages as real windows on the
// X server: the window manager's activation marks the host and the page on
// the current tab, a click on the other tab activates that page; the
// picture of the host is kept as <build>/artifacts/tree-pages.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QTabBar>
#include <QTest>

#include "editors/objects_tree.h"
#include "editors/ui/dock_pages.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/tree_frame.h"
#include "tree/visual_tree.h"
#include "window_shots.h"

namespace {

struct TreePagesOnScreen : FormsTest {
  TN_UDBase* root = nullptr;
  void SetUp() override {
    FormsTest::SetUp();
    root = new TN_UDBase;
    root->RefCounter = 1;
    root->ObjName = "R";
    for (const char* n : {"Maps", "Tables", "Texts"}) {
      auto* o = new TN_UDBase;
      o->ObjName = n;
      TN_UDBase* c = root->AddOneChild(o);
      for (int i = 1; i <= 3; ++i) {
        auto* g = new TN_UDBase;
        g->ObjName = std::string(n) + std::to_string(i);
        c->AddOneChild(g);
      }
    }
    N_CreatePageLists();
  }
  void TearDown() override {
    N_FreePageLists();
    ProcessDeferredDeletes();
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();
    FormsTest::TearDown();
  }
};

TEST_F(TreePagesOnScreen, HostWithTwoDockedPages) {
  TN_PWinForm* host = N_CreatePWinForm("PWin 1");
  host->setGeometry(40, 40, 460, 360);
  auto* first = new TN_DTree1Page("R", root, new TN_MemoFrame, 0x4080, 0, 0);
  auto* second = new TN_DTree1Page("Maps", root->DirChild(0), new TN_MemoFrame, 0x4080, 0, 0);
  TN_PWinForm::AddPage(host, first, true);
  TN_PWinForm::AddPage(host, second, true);
  second->SetFramesLayout(3);
  second->SetTreeFrameWidth(200);
  TN_VNode* n = nullptr;
  second->VTree()->FindVNodeByPath(n, "Maps2");
  ASSERT_NE(n, nullptr);
  second->VTree()->SetCurVNode(n);
  n->Mark();
  second->ShowNodeDump(n);
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
  host->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host));
  QTRY_COMPARE(host->Caption(), std::string("(*) PWin 1"));
  EXPECT_EQ(N_ActivePWinForm, host);
  EXPECT_EQ(N_ActiveBasePage, second);
  EXPECT_EQ(second->Caption(), "(*)Maps");
  EXPECT_EQ(K_CurVTree, second->VTree());
  ASSERT_NE(N_ObjectsTreeWindow(), nullptr);
  TN_UDBase* cur = N_ObjectsTreeWindow()->CurrentObject();
  ASSERT_NE(cur, nullptr);
  EXPECT_EQ(cur->ObjName.str(), "Maps2");

  // the tab of the first page
  QTabBar* tabs = nullptr;
  for (QTabBar* t : host->findChildren<QTabBar*>())
    if (t->isVisible() && t->count() == 2) tabs = t;
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("(*)Maps"));
  int firstTab = tabs->currentIndex() == 0 ? 1 : 0;
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(firstTab).center());
  QTRY_VERIFY(N_ActiveBasePage == first);
  EXPECT_EQ(first->Caption(), "(*)R");
  EXPECT_EQ(second->Caption(), "Maps");
  EXPECT_EQ(host->ActiveSheetPage(), first);
  EXPECT_EQ(K_CurVTree, first->VTree());
  // back to the second page for the picture
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1 - firstTab).center());
  QTRY_VERIFY(N_ActiveBasePage == second);
  QTest::qWait(50);

  ASSERT_TRUE(p3test::SaveWindowsSideBySide({host}, P3_ARTIFACTS_DIR, "tree-pages.png"));
  EXPECT_FALSE(QImage(QString(P3_ARTIFACTS_DIR) + "/tree-pages.png").isNull());
}

}  // namespace
