// The vertex editing action's Qt context menu and the code actions' dialog
// as the program installs them (N_InstallRasterUi): the menu is made once
// with its ten items and the string table's captions, pops up five pixels
// below the press, shows the steps for what is under the cursor and runs
// the chosen one; the item codes are edited in the shared string dialog.
#include <QApplication>
#include <QMenu>

#include "draw/ui_texts.h"
#include "forms/hooks.h"
#include "forms/ui/form_helpers.h"
#include "hooks_scope.h"
#include "raster/hooks.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/vertex_menu.h"
#include "platform/ui/messages_qt.h"
#include "raster/vector_edit_fixture.h"

struct VertexMenuTest : VectEditTest {
  std::optional<p3test::HooksScope<TN_VectEditUiHooks>> ui;
  void SetUp() override {
    EnsureApp();
    VectEditTest::SetUp();
    ui.emplace(N_SetVectEditUiHooks, N_VectEditUiHooks());
    N_InstallVectEditUi();
    N_InitGSTable();
  }
  void TearDown() override {
    N_FreeGSTable();
    ui.reset();
    VectEditTest::TearDown();
  }
};

TEST_F(VertexMenuTest, TheMenuIsMadeOnceAndRunsTheChosenStep) {
  auto* A = static_cast<TN_RFAEditVertex*>(Edit(mLines, N_rfaEditVertex));
  A->SubAction = N_evMoveVertex;
  auto* M = dynamic_cast<TN_VEQtPopupMenu*>(A->PopupMenu.get());
  ASSERT_NE(M, nullptr);
  N_SetVectEditAction(N_rfaEditVertex, 0, 1);  // selected again
  ASSERT_EQ(A->PopupMenu.get(), M);
  QMenu* Q = M->Menu();
  ASSERT_EQ(Q->actions().size(), 10);
  EXPECT_EQ(M->ItemTags(), (std::vector<int32_t>{102, 103, 104, 105, 106, 107, 108, 110, 109, 111}));
  EXPECT_EQ(p3::FromQString(Q->actions()[1]->text()), N_GetGSText(103));
  EXPECT_EQ(Q->actions()[6]->shortcut(), QKeySequence(Qt::Key_Space));
  struct Case {
    const char* name;
    TDPoint at;
    int32_t flags;
    std::vector<int32_t> visible;
  } cases[] = {
      {"nothing under the cursor: no menu", {95, 5}, 2, {}},
      {"an inner vertex", {50, 60}, 2, {103, 107, 110}},
      {"the end of line 3", {90, 75}, 2, {103, 106, 107, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Q->hide();
    if (F->SkipMouseMove) Move(c.at);  // the move after the last menu is dropped
    EXPECT_EQ(F->SkipMouseMove, 0);
    G->SComps[0].SCFlags = c.flags;
    Down(c.at, 1);
    QApplication::processEvents();
    if (c.visible.empty()) {
      EXPECT_FALSE(Q->isVisible());
      continue;
    }
    EXPECT_TRUE(Q->isVisible());
    std::vector<int32_t> vis = M->VisibleTags();
    std::sort(vis.begin(), vis.end());
    EXPECT_EQ(vis, c.visible);
    const TPoint p = Pix(c.at);
    EXPECT_EQ(Q->pos(), QPoint(p.X, p.Y + 5));
  }
  // "Move Vertex" chosen: the move runs in click mode and ends at the next click.
  Q->actions()[1]->trigger();
  EXPECT_EQ(A->ClickMode, 1);
  Move({90, 75});  // the move after the menu: dropped
  Move({93, 72});
  const TPoint p = Pix({93, 72});
  F->PaintBoxMouseDown(0, p3::ssLeft, p.X, p.Y);
  EXPECT_EQ(A->ClickMode, 0);
  EXPECT_EQ(Part(3)[1], AtPix({93, 72}));
}

TEST_F(VertexMenuTest, ItemCodesAreEditedInTheStringDialog) {
  TN_DialogHooks d;
  std::vector<std::string> asked;
  d.EditStringDlg = [&](std::string& T, const std::string& C, int32_t, const std::string&) {
    asked.push_back(C + "|" + T);
    T = "0 12";
    return true;
  };
  p3test::HooksScope<TN_DialogHooks> ds(N_SetDialogHooks, d);
  Edit(mPts, N_rfaEditItemCode);
  Click({10, 10});
  EXPECT_EQ(pts->GetItemCode(2), 12);
  EXPECT_EQ(asked, (std::vector<std::string>{"Edit Item Code :|0 7 "}));
}
