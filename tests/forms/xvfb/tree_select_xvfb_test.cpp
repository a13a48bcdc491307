// The object selection window and the plain text editor on a real X
// display: the selection window runs modally over a small tree, a node is
// chosen with the mouse and OK; the editor shows a file and follows the
// caret. Their own pictures are saved side by side as
// <build>/artifacts/tree-select.png.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "forms/form_state.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/text_editors.h"
#include "forms/ui/tree_select.h"
#include "platform/ini_file.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree_display.h"

namespace {

TEST(TreeSelectOnX, SelectionWindowAndPlainEditorOpenAndAreSaved) {
  TreeWindowsOnX x("tree_select_xvfb");
  ASSERT_TRUE(x.OnX());
  const auto AddNode = &TreeWindowsOnX::AddNode;

  auto* root = new TN_UDBase;
  root->ObjName = "Atlas";
  root->RefCounter = 1;
  TN_UDBase* maps = AddNode(root, "Maps");
  AddNode(maps, "Regions");
  TN_UDBase* districts = AddNode(maps, "Districts");
  AddNode(root, "Tables");
  AddNode(root, "Vectors");

  // the plain editor beside it, with a file's text
  const QDir dir(QString::fromUtf8(P3_ARTIFACTS_DIR));
  ASSERT_TRUE(QDir().mkpath(dir.absolutePath()));
  TN_PlainEditorForm* editor = N_GetPlainEditorForm(nullptr);
  editor->SetText("Regions;Population\r\nNorth;1200\r\nSouth;800");
  editor->setGeometry(380, 30, 360, 260);
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 5000));
  editor->activateWindow();
  editor->Memo->setFocus();
  QTest::keyClick(editor->Memo, Qt::Key_Down);
  QTest::keyClick(editor->Memo, Qt::Key_End);
  QTest::qWait(50);
  EXPECT_EQ(editor->edRowCol->text(), QStringLiteral("R: 2, C:11"));

  QImage dialogShot;
  bool exposed = false;
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<TK_FormSelectUDB*>(QApplication::activeModalWidget());
    if (!f) return;
    f->setGeometry(30, 30, 320, 360);
    exposed = QTest::qWaitForWindowExposed(f, 5000);
    TN_VNode* n = nullptr;
    f->VTreeFrame->VTree->FindVNodeByPath(n, "Maps\\Districts");
    if (n && n->TreeNode) {
      QTreeWidgetItem* it = TN_TreeViewQt::Q(n->TreeNode);
      f->VTreeFrame->TreeView->scrollToItem(it);
      QTest::qWait(50);
      QTest::mouseClick(f->VTreeFrame->TreeView->viewport(), Qt::LeftButton, {},
                        f->VTreeFrame->TreeView->TextRect(it).center());
    }
    QTest::qWait(200);
    dialogShot = f->grab().toImage();
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  TN_UDBase* chosen = K_SelectUDB(root, "Tables", nullptr, {}, false, true, "Select object");
  EXPECT_TRUE(exposed);
  EXPECT_EQ(chosen, districts);

  QTest::qWait(100);
  const QImage editorShot = editor->grab().toImage();
  ASSERT_FALSE(dialogShot.isNull());
  ASSERT_FALSE(editorShot.isNull());
  // the chosen row's marked background is in the window's picture
  bool markedRow = false;
  for (int y = 0; y < dialogShot.height() && !markedRow; ++y)
    for (int x = 0; x < dialogShot.width() && !markedRow; x += 3)
      markedRow = dialogShot.pixelColor(x, y) == QColor(0xDD, 0xEE, 0xFF);
  EXPECT_TRUE(markedRow);
  QImage both(dialogShot.width() + editorShot.width() + 10, std::max(dialogShot.height(), editorShot.height()),
              QImage::Format_RGB32);
  both.fill(Qt::white);
  {
    QPainter g(&both);
    g.drawImage(0, 0, dialogShot);
    g.drawImage(dialogShot.width() + 10, 0, editorShot);
  }
  ASSERT_TRUE(both.save(dir.filePath("tree-select.png")));

  editor->close();
  K_FreeSelectUDBForm();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TN_UDBase::ReleaseRef(root);
}

}  // namespace
