// The tree editor as a real window on the X server with a page host window
// it opened ("PWin") holding two data-tree pages it opened ("Page") on a
// small fixture archive; a paste by the editor's buttons reaches the active
// page's tree. The picture of the editor and the host is kept as
// <build>/artifacts/tree-editor.png.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "../ui/editor_forms_fixture.h"
#include "editors/page_lists.h"
#include "editors/ui/dock_pages.h"
#include "editors/ui/tree_editor.h"
#include "forms/ui/tree_frame.h"
#include "tree/paths.h"
#include "tree/visual_tree.h"
#include "window_shots.h"

using namespace edtest;

TEST_F(EditorFormsTest, TreeEditorOnTheScreen) {
  auto* groot = new TN_UDBase;
  groot->ObjName = "GRoot";
  groot->RefCounter = 1;
  auto child = [](TN_UDBase* parent, const char* name) {
    auto* o = new TN_UDBase;
    o->ObjName = name;
    parent->AddOneChild(o);
    return o;
  };
  TN_UDBase* archs = child(groot, "Archives");
  TN_UDBase* arch = child(archs, "Atlas");
  TN_UDBase* maps = child(arch, "Maps");
  child(maps, "Regions");
  child(maps, "Rivers");
  child(child(arch, "Tables"), "Population");
  TN_UDBase* clip = child(groot, "Clipboard1");
  child(clip, "Pasted");
  TN_UDBase* prevMain = K_MainRootObj;
  TN_UDBase* prevArchs = K_ArchsRootObj;
  K_MainRootObj = groot;
  K_ArchsRootObj = archs;
  N_CreatePageLists();

  TK_FormTreeEdit* form = K_GetFormTreeEdit();
  form->resize(460, 620);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->PageControl->tabText(form->PageControl->currentIndex()), "Edit");

  // A host and two pages, by the "View" tab's buttons.
  form->PageControl->setCurrentIndex(1);
  form->bnPWin->click();
  ASSERT_EQ(N_PWinForms->size(), 1u);
  auto* host = dynamic_cast<TN_PWinForm*>(N_PWinForms->front());
  ASSERT_NE(host, nullptr);
  host->resize(360, 420);
  host->move(form->x() + form->width() + 20, form->y());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
  host->HostActivated();
  form->SelectedRoot = arch->DirChild(1);  // "Tables"
  form->bnPage->click();
  form->SelectedRoot = arch;
  form->bnPage->click();
  ASSERT_EQ(host->DockedPages().size(), 2u);
  auto* page = dynamic_cast<TN_DTree1Page*>(N_ActiveBasePage);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Host(), host);
  ASSERT_EQ(K_CurVTree, page->VTree());

  // Links copy of the clipboard as a child of "Maps", by the buttons.
  page->VTree()->ExpandAll(nullptr);
  TN_VNode* mapsNode = page->VTree()->RootVNode->FirstChild;
  while (mapsNode && mapsNode->VNUDObj != maps) mapsNode = mapsNode->NextSibling;
  ASSERT_NE(mapsNode, nullptr);
  page->VTree()->SetCurVNode(mapsNode);
  form->PageControl->setCurrentIndex(2);
  form->cbPasteFlagsSet->setCurrentIndex(1);
  form->ApplyPasteFlagsSet();
  form->rgWhereTo->button(K_ptChild)->click();
  form->bnPaste->click();
  ASSERT_EQ(maps->DirLength(), 3);
  EXPECT_EQ(maps->GetDEChild(2)->ObjName.str(), "Pasted");
  EXPECT_EQ(page->VTree()->UpdateCounter, 0);
  page->VTree()->ExpandAll(nullptr);
  QTest::qWait(50);

  ASSERT_TRUE(p3test::SaveWindowsSideBySide({form, host}, P3_ARTIFACTS_DIR, "tree-editor.png"));
  EXPECT_FALSE(QImage(QString(P3_ARTIFACTS_DIR) + "/tree-editor.png").isNull());

  K_FreeFormTreeEdit();
  N_FreePageLists();
  EXPECT_EQ(K_CurVTree, nullptr);
  K_MainRootObj = prevMain;
  K_ArchsRootObj = prevArchs;
  TN_UDBase::ReleaseRef(groot);
}
