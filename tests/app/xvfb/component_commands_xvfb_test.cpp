// The component commands of the object menu and what they open, met in the
// windowed program as a user starts it (K_AppStartUp, K_RunMainWindow with
// its own installs, no hook put in by the test), on an X display:
// - "View Component" shows the whole of a 300 x 200 pixel panel at once in
//   its raster window (one show, no resize, no "fit");
// - the frame's numbered status line reaches the memo window, and the next
//   mouse event over the picture clears it;
// - "Execute Comp." is offered for an action component (export flags bit 0)
//   and runs it: its procedure NonLinConv1 opens the non-linear convertor
//   beside a raster window of the component's map;
// - a visual component is of the atlas's system type 34 "Рисунок";
// - "Edit UDVector" on a vector of records shows one column per field, each
//   made from the column template of its type.
// Screenshots under <build>/artifacts/.
#include <QMenu>
#include <QPlainTextEdit>

#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/program_windows.h"
#include "app/ui/archive_window.h"
#include "atlas/maps.h"
#include "atlas/ui/cartogram_editor.h"
#include "atlas/system_types.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/ui/vector_editors.h"
#include "comp/action_component.h"
#include "comp/panel.h"
#include "editors/ui/dock_pages.h"
#include "editors/ui/help_window.h"
#include "editors/ui/object_selector.h"
#include "geo/ui/convertor_form.h"
#include "geom/points.h"
#include "raster/raster_frame.h"
#include "raster/ui/frame_widget.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/view_comp_window.h"
#include "tree/archives.h"
#include "tree/typed_values.h"
#include "window_shots.h"

namespace componentcommands {

using namespace kovra;
using p3test::ChooseItem;
using p3test::InTheProgram;
using p3test::MenuItem;
using p3test::OpenForms;
using p3test::OpenPopup;

namespace {

const QString kArtifacts = QString::fromUtf8(P3_ARTIFACTS_DIR);

// The object menu of the object over the main form, open.
QMenu* ObjectMenu(TN_UDBase* obj, TK_FormKovra* form) {
  QCursor::setPos(form->mapToGlobal(form->rect().center()));
  N_ShowUObjMenu(obj, form, form);
  return OpenPopup();
}

TN_UDPanel* SizedPanel(const std::string& name, float w, float h) {
  TN_UDPanel* panel = N_CreateUDPanel(name);
  TN_CompCoords* C = panel->GetStaticCompVis();
  C->CCSize = TFPoint{w, h};
  C->CCSizeUnitX = C->CCSizeUnitY = 6;  // pixels
  return panel;
}

}  // namespace

TEST_F(KovraTest, ComponentCommandsOfTheObjectMenu) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3test::MessageBoxWatch boxes;
  InTheProgram([&](TK_FormKovra* form) {
    ASSERT_NE(K_CurArchive, nullptr);
    TN_UDPanel* panel = SizedPanel("Chart", 300, 200);
    K_CurArchive->AddOneChild(panel);

    // a visual component is the atlas's picture
    EXPECT_EQ(K_GetTIBLOSysType(panel), K_msdQzRVisComp);
    EXPECT_EQ(K_TIBLOSysTypeCaption(K_GetTIBLOSysType(panel)), p3::Ru("Рисунок"));

    // "View Component": the whole panel at once
    QMenu* menu = ObjectMenu(panel, form);
    ASSERT_NE(menu, nullptr);
    QAction* view = MenuItem(menu, "View Component");
    ASSERT_TRUE(view && view->isVisible());
    EXPECT_TRUE(!MenuItem(menu, "Execute Comp.")->isVisible());  // no export flag on a panel
    ChooseItem(menu, view);
    std::vector<TN_RastVCTForm*> windows = OpenForms<TN_RastVCTForm>();
    ASSERT_EQ(windows.size(), 1u);
    TN_RastVCTForm* win = windows[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win, 5000));
    QTest::qWait(100);
    TN_Rast1Frame& F = win->RFrame->RFrame;
    EXPECT_EQ(F.FrameSize, (TPoint{win->RFrame->width(), win->RFrame->height()}));
    const TRect buf = F.BufRect();
    EXPECT_EQ(N_IRectSize(buf), (TPoint{300, 200}));
    EXPECT_EQ(F.SrcPRect, buf) << "the visible part " << N_IRectWidth(F.SrcPRect) << "x" << N_IRectHeight(F.SrcPRect);
    EXPECT_EQ(F.RFScale, 1.0);
    EXPECT_FALSE(F.HScrollBar.Visible || F.VScrollBar.Visible);

    // the frame's numbered status line in the memo window, cleared by the
    // next mouse event over the picture
    F.ShowString(0x10, "Memo line");
    TN_MemoForm* memo = N_MemoFormIfOpen();
    ASSERT_NE(memo, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(memo, 5000));
    EXPECT_EQ(memo->Memo->toPlainText(), "  Memo line");
    p3test::SaveWindowsSideBySide({win, memo}, kArtifacts, "program-view-component.png");
    QTest::mouseMove(win->RFrame->PaintBox, QPoint(40, 40));
    QTest::qWait(50);
    QTest::mouseMove(win->RFrame->PaintBox, QPoint(60, 50));
    QTest::qWait(50);
    EXPECT_EQ(memo->Memo->toPlainText(), "");

    // "Execute Comp." of an action component whose procedure is NonLinConv1:
    // the non-linear convertor over its map
    TN_UDBase* src = K_CurArchive->AddOneChild(new TN_UDBase);
    src->ObjName = p3::HString("Source");
    TN_UDBase* dst = K_CurArchive->AddOneChild(new TN_UDBase);
    dst->ObjName = p3::HString("Converted");
    auto* act = new TN_UDAction;
    act->ObjName = p3::HString("Warp");
    act->SetDefParams();
    TN_CAction* A = act->GetStaticCAction();
    A->CAProcNames.Assign("NonLinConv1");
    A->CAParStr1.Assign("4 4");
    A->CAFRect = TFRect{0, 0, 300, 200};
    K_SetUDRefField(A->CAUDBase1.Raw, src, true);
    K_SetUDRefField(A->CAUDBase2.Raw, dst, true);
    K_SetUDRefField(A->CAUDBase3.Raw, panel, true);
    K_CurArchive->AddOneChild(act);
    menu = ObjectMenu(act, form);
    ASSERT_NE(menu, nullptr);
    QAction* exec = MenuItem(menu, "Execute Comp.");
    ASSERT_NE(exec, nullptr);
    ASSERT_TRUE(exec->isVisible());
    ChooseItem(menu, exec);
    ASSERT_NE(N_NLConvForm, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(N_NLConvForm, 5000));
    EXPECT_EQ(N_NLConvForm->windowTitle(), "Non Linear Convertor");
    EXPECT_EQ(N_NLConvForm->NLSrcDir, src);
    EXPECT_EQ(N_NLConvForm->NLDstDir, dst);
    ASSERT_NE(N_NLConvForm->NLMatrConv, nullptr);
    EXPECT_EQ(N_NLConvForm->NLMatrConv->MNX, 4);
    TN_RastVCTForm* mapWin = nullptr;
    for (TN_RastVCTForm* w : OpenForms<TN_RastVCTForm>())
      if (w->windowTitle() == "Non Linear Coords convertor") mapWin = w;
    ASSERT_NE(mapWin, nullptr);
    EXPECT_EQ(mapWin->RFrame->RFrame.RVCTreeRoot, panel);
    QTest::qWait(100);
    p3test::SaveWindowsSideBySide({mapWin, N_NLConvForm}, kArtifacts, "program-execute-comp.png");
    EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  });
}

// "Edit UDVector" on a vector whose elements are records: the object menu's
// editor lays the columns of its description type ("TK_TypeUDVTabUni", one
// column per element type) over the records, one column per field, each a
// copy of the template of the field's type (the date and the enumeration,
// which have none, by their own type or as they are).
TEST_F(KovraTest, VectorOfRecordsShowsAColumnPerField) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3test::MessageBoxWatch boxes;
  InTheProgram([&](TK_FormKovra* form) {
    ASSERT_NE(K_CurArchive, nullptr);
    TK_UDDCSpace* space = K_CreateDCSpace("StampCodes", "Stamp codes");
    ASSERT_NE(space, nullptr);
    space->InitFullSSpace(3);
    // time stamps: a date, an integer period and an enumerated period kind
    const TK_SPLDataType stampType = K_GetSPLTypeCode("TK_OneTimeStamp");
    ASSERT_NE(stampType.TypeCode, 0);
    const std::vector<uint8_t> zero(256, 0);
    TK_UDVector* vec = K_CreateDCSSVector(space->GetFullSSpace(), "Stamps", zero.data(), stampType);
    ASSERT_NE(vec, nullptr);
    K_CurArchive->AddOneChild(vec);
    QMenu* menu = ObjectMenu(vec, form);
    ASSERT_NE(menu, nullptr);
    QAction* edit = MenuItem(menu, "Edit UDVector");
    ASSERT_TRUE(edit && edit->isVisible());
    ChooseItem(menu, edit);
    TK_FormUDVector* editor = K_UDVectorForm();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 5000));
    const TK_RAFCArray& cols = editor->DataFrame->Data->Columns;
    std::vector<std::string> names;
    for (const TK_RAFColumn& c : cols) names.push_back(c.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"TSDate", "TSPeriod", "TSPeriodKind"}));
    for (const TK_RAFColumn& c : cols) EXPECT_EQ(c.VEList.size(), 4u) << c.Name;
    // the integer period is a copy of the description's integer column
    if (cols.size() == 3) {
      EXPECT_EQ(cols[1].FieldType.TypeCode, K_isInteger);
      EXPECT_GT(cols[1].FieldOffset, 0);
      EXPECT_EQ(cols[1].Caption, "TSPeriod");
    }
    EXPECT_EQ(editor->DataFrame->RowCount, 3);
    // the grid shows the three fields (as its rows: the description turns
    // the grid) with their values: the period of the first stamp reads 0
    TK_FrameRAVectorEdit* g = editor->DataFrame;
    std::vector<std::string> headers;
    for (int32_t line = 1; line <= 3; ++line) headers.push_back(g->HeaderText(true, line));
    EXPECT_NE(std::find(headers.begin(), headers.end(), "TSPeriod"), headers.end())
        << testing::PrintToString(headers);
    EXPECT_EQ(g->CellText(1, 0), "0");
    QTest::qWait(100);
    p3test::SaveWindowsSideBySide({editor}, kArtifacts, "program-vector-of-records.png");
    editor->close();
    ProcessDeferredDeletes();
    EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
  });
}

// The atlas's cartogram view by its own road from a program start: the
// sample atlas made with the main window's button, the archive window's
// tree page, a double click on a web cartogram window (its editor), the
// editor's tool button "Показать карту": the view window's first show (one
// show, no resize) has the whole map in its laid-out frame at zoom 1.
TEST_F(KovraTest, TheCartogramViewShowsTheWholeMapAtItsFirstShow) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3test::MessageBoxWatch boxes;
  std::filesystem::create_directories(dir / "out" / "Atlas");  // the atlas's folder is there
  InTheProgram([&](TK_FormKovra* form) {
    SetName(form->TabFileFrame, SampleTable());
    SetName(form->IniFileFrame, SampleSettings());
    QTest::mouseClick(form->BtOk, Qt::LeftButton);
    ASSERT_NE(p3::Cp1251ToUtf8(form->StatusText()).find("Создан Атлас"), std::string::npos)
        << p3::Cp1251ToUtf8(form->StatusText());
    const size_t runBoxes = boxes.Texts.size();  // the run's own warnings (a missing page frame)
    // a cartogram window of the atlas and the folders above it
    TK_UDQzWCartWin* cart = nullptr;
    std::vector<TN_UDBase*> stack{K_CurArchive}, path;
    std::set<TN_UDBase*> seen;
    std::function<bool(TN_UDBase*)> find = [&](TN_UDBase* o) {
      if (!o || !seen.insert(o).second) return false;
      path.push_back(o);
      if (auto* w = dynamic_cast<TK_UDQzWCartWin*>(o); w && w->GetLayerVector(0)) {
        cart = w;
        return true;
      }
      for (int i = 0; i < o->DirLength(); ++i)
        if (find(o->DirChild(i))) return true;
      path.pop_back();
      return false;
    };
    ASSERT_TRUE(find(K_CurArchive));
    path.erase(path.begin());  // the archive is the tree page's root
    QTest::mouseClick(form->BtArchive, Qt::LeftButton);
    TK_FormArchive* arch = K_ArchiveWindow();
    ASSERT_TRUE(arch && QTest::qWaitForWindowExposed(arch, 5000));
    TN_TreeViewQt* view = arch->TreePage->VTreeFrame->TreeView;
    QTreeWidgetItem* item = nullptr;
    for (TN_UDBase* o : path) {
      item = nullptr;
      for (QTreeWidgetItemIterator it(view); *it && !item; ++it)
        if (TN_VNode* n = view->ItemData(TN_TreeViewQt::T(*it)); n && n->VNUDObj == o) item = *it;
      ASSERT_NE(item, nullptr) << o->ObjName.str();
      if (o != path.back()) arch->TreePage->VTreeFrame->RequestExpand(item, true, {});
      QTest::qWait(20);
    }
    view->scrollToItem(item);
    QTest::qWait(50);
    const QRect r = view->visualItemRect(item);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
    TK_FormUDQzWebCart* ed = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (TK_FormUDQzWebCart* f : OpenForms<TK_FormUDQzWebCart>()) ed = f;
          return ed != nullptr;
        },
        5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ed, 5000));
    QWidget* button = ed->ToolBar->widgetForAction(ed->ViewMap);
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    std::vector<TK_FormViewComp*> views = OpenForms<TK_FormViewComp>();
    ASSERT_EQ(views.size(), 1u);
    TK_FormViewComp* W = views[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W, 5000));
    QTest::qWait(100);
    const TN_Rast1Frame& F = W->RFrame->RFrame;
    const TPoint frame{W->RFrame->width(), W->RFrame->height()};
    EXPECT_EQ(F.FrameSize, frame);
    const TPoint buf = N_IRectSize(F.BufRect());
    // the whole map: all of the buffer in view, at zoom 1, the buffer
    // fitted to the frame (one side as long as the frame's)
    EXPECT_EQ(F.SrcPRect, F.BufRect()) << "the visible part " << N_IRectWidth(F.SrcPRect) << "x"
                                       << N_IRectHeight(F.SrcPRect) << " of " << buf.X << "x" << buf.Y;
    EXPECT_EQ(F.RFScale, 1.0);
    EXPECT_TRUE(buf.X <= frame.X && buf.Y <= frame.Y && (buf.X >= frame.X - 1 || buf.Y >= frame.Y - 1))
        << "buffer " << buf.X << "x" << buf.Y << " in a frame of " << frame.X << "x" << frame.Y;
    EXPECT_FALSE(F.HScrollBar.Visible || F.VScrollBar.Visible);
    p3test::SaveWindowsSideBySide({ed, W}, QString::fromUtf8(P3_ARTIFACTS_DIR), "cartogram-view-first-show.png");
    EXPECT_EQ(boxes.Texts.size(), runBoxes) << boxes.Texts.back();
  });
}

}  // namespace componentcommands
