// The visual tree frame on a real X display: a frame over a small archive
// (marks, the current node, a link, a shared object, a separately stored
// section, a permanent highlight, user mark 1) opens as a window, and its
// own picture is saved as <build>/artifacts/vtree.png.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "forms/form_state.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/tree_frame.h"
#include "platform/ini_file.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree_display.h"

namespace {

using AddNodeFn = TN_UDBase* (*)(TN_UDBase*, const char*);
constexpr AddNodeFn AddNode = &TreeWindowsOnX::AddNode;

TEST(TreeFrameOnX, FrameOverAnArchiveOpensAndIsSaved) {
  TreeWindowsOnX x("tree_frame_xvfb");
  ASSERT_TRUE(x.OnX());

  auto* groot = new TN_UDBase;
  groot->ObjName = "GRoot";
  groot->RefCounter = 1;
  K_MainRootObj = groot;
  TN_UDBase* arch = AddNode(groot, "Atlas.sdb");
  TN_UDBase* data = AddNode(arch, "Data");
  TN_UDBase* maps = AddNode(arch, "Maps");
  TN_UDBase* shared = AddNode(data, "Regions");
  maps->AddOneChild(shared);  // held twice: a link under Maps
  AddNode(data, "Population");
  TN_UDBase* sect = AddNode(arch, "Section");
  sect->ObjFlags |= K_fpObjSLSRoot | K_fpObjSLSJoined;
  sect->ClassFlags |= K_ChangedSLSRBit;
  AddNode(sect, "Part");
  TN_UDBase* hl = AddNode(arch, "Highlighted");
  hl->ClassFlags |= K_HighlightBit;
  AddNode(arch, "Marked by user")->ObjAliase = p3::HString("User mark");

  auto* frame = new TN_VTreeFrame;
  frame->setWindowTitle("vtree");
  frame->resize(320, 300);
  frame->move(30, 30);
  frame->RebuildVTree(arch);
  TN_VTree* t = frame->VTree;
  TN_VNode* n = nullptr;
  t->FindVNodeByPath(n, "Data\\Regions");
  ASSERT_TRUE(n);
  n->Mark();
  t->FindVNodeByPath(n, "Maps\\Regions");
  ASSERT_TRUE(n);
  t->FindVNodeByPath(n, "Data\\Population");
  ASSERT_TRUE(n);
  n->Mark();
  t->SetCurVNode(n);
  t->FindVNodeByPath(n, "Section\\Part");
  t->FindVNodeByPath(n, "Marked by user");
  ASSERT_TRUE(n);
  n->ChangeState(1, K_vnsUserMark1);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame, 5000));
  QTest::qWait(200);

  const QDir dir(QString::fromUtf8(P3_ARTIFACTS_DIR));
  ASSERT_TRUE(QDir().mkpath(dir.absolutePath()));
  const QImage shot = frame->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(dir.filePath("vtree.png")));
  // the marked rows' background is there
  bool markedRow = false;
  for (int y = 0; y < shot.height() && !markedRow; ++y) markedRow = shot.pixelColor(shot.width() - 5, y) == QColor(0xDD, 0xEE, 0xFF);
  EXPECT_TRUE(markedRow);

  delete frame;
  TN_UDBase::ReleaseRef(groot);
  K_MainRootObj = nullptr;
}

}  // namespace
