// The tree editor as a real window on the X server beside a tree frame on a
// small fixture archive: the "Edit" tab's paste puts the clipboard's entry
// into the shown tree; the picture of both windows is kept as
// <build>/artifacts/tree-editor.png.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "../ui/editor_forms_fixture.h"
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
  child(arch, "Tables");
  TN_UDBase* clip = child(groot, "Clipboard1");
  child(clip, "Pasted");
  TN_UDBase* prevMain = K_MainRootObj;
  TN_UDBase* prevArchs = K_ArchsRootObj;
  K_MainRootObj = groot;
  K_ArchsRootObj = archs;

  auto* tree = new TN_VTreeFrame;
  tree->setWindowTitle("Atlas");
  tree->resize(260, 380);
  tree->CreateVTree(arch);
  tree->VTree->ExpandAll(nullptr);
  K_CurVTree = tree->VTree;
  TK_FormTreeEdit* form = K_GetFormTreeEdit();
  form->resize(460, 620);
  form->show();
  tree->move(form->x() + form->width() + 20, form->y());
  tree->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tree));
  EXPECT_EQ(form->PageControl->tabText(form->PageControl->currentIndex()), "Edit");

  // Links copy of the clipboard as a child of "Maps", by the buttons.
  TN_VNode* mapsNode = tree->VTree->RootVNode->FirstChild;
  while (mapsNode && mapsNode->VNUDObj != maps) mapsNode = mapsNode->NextSibling;
  ASSERT_NE(mapsNode, nullptr);
  tree->VTree->SetCurVNode(mapsNode);
  form->cbPasteFlagsSet->setCurrentIndex(1);
  form->ApplyPasteFlagsSet();
  form->rgWhereTo->button(K_ptChild)->click();
  form->bnPaste->click();
  ASSERT_EQ(maps->DirLength(), 3);
  EXPECT_EQ(maps->GetDEChild(2)->ObjName.str(), "Pasted");
  EXPECT_EQ(tree->VTree->UpdateCounter, 0);
  tree->VTree->ExpandAll(nullptr);
  QTest::qWait(50);

  ASSERT_TRUE(p3test::SaveWindowsSideBySide({form, tree}, P3_ARTIFACTS_DIR, "tree-editor.png"));
  EXPECT_FALSE(QImage(QString(P3_ARTIFACTS_DIR) + "/tree-editor.png").isNull());

  K_FreeFormTreeEdit();
  delete tree;
  K_CurVTree = nullptr;
  K_MainRootObj = prevMain;
  K_ArchsRootObj = prevArchs;
  TN_UDBase::ReleaseRef(groot);
}
