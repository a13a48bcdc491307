// The subspace editor offscreen: a new subspace with every element, removed
// rows stored with either answer to the vector question, view-only lists
// that still export, import refused and put back, vectors moved to
// another subspace, and the menus.
#include "codes/ui/subspace_editor.h"

#include <QAbstractItemView>
#include <QAction>

#include "codes/hooks.h"
#include "hooks_scope.h"
#include "spaces_fixture.h"

using namespace p3test;

namespace {

// Works the subspace editor offscreen on the spaces of the fixture and compares three things: the
// list displayed, the indices stored in the subspace and the values of vectors lying on it. Adding
// and removing rows changes the displayed list alone until Apply stores it, whereas an import
// writes into the subspace at once and is undone if the close is answered with No. Export writes
// the stored list. File names and answers are queued before the command that takes them, so their
// order has to follow the order of the commands.
struct SubspaceEditor : SpacesEditorTest {
  // Opens the editor modeless through the edit-function registry.
  TK_FormDCSSpace* Open(TK_UDVector* css) {
    bool changed = false;
    EXPECT_TRUE(K_EditUDObjData(css, nullptr, changed, nullptr, {}, 1, Recorder()));
    TK_FormDCSSpace* f = K_DCSSpaceEditorForm();
    if (f) f->resize(700, 400);
    return f;
  }
  // The vector gets its length from the subspace, so vals must not be longer than the subspace's
  // list at the time of the call. It is put into the "Data" folder that the fixture's SetUp made.
  TK_UDVector* DataVec(TK_UDDCSSpace* css, const char* name, const std::vector<double>& vals) {
    TK_UDVector* v = K_CreateDCSSVector(css, name, nullptr, kDDbl);
    arch->DirChildByObjName("Data")->AddOneChild(v);
    for (size_t i = 0; i < vals.size(); ++i) v->Values()->At<double>(int32_t(i)) = vals[i];
    return v;
  }
};

TEST_F(SubspaceEditor, NewSubspaceHoldsEveryElementAndRemovedRowsFollowTheAnswer) {
  // Element 1 is removed from {0, 1, 2} under a vector {5, 6, 7}. Yes drops its value 6 and leaves
  // {5, 7}; No leaves all three values, though the subspace then has two elements.
  struct Case {
    int answer;
    std::vector<double> vec;
  } cases[] = {{p3::mrNo, {5, 6, 7}}, {p3::mrYes, {5, 7}}};
  bool first = true;
  for (const Case& c : cases) {
    // The second case needs fresh spaces and a form of its own. The test framework itself runs the
    // first SetUp and the last TearDown, so only the pair between the cases is called here.
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    TK_FormDCSSpace* f = Open(Reg->GetFullSSpace());
    ASSERT_NE(f, nullptr);
    std::string name, aliase;
    // Set before the trigger, because creation asks for the name and alias while it runs; the
    // proposed texts land in the two strings.
    AnswerRename(&name, &aliase);
    f->CreateDCSSpaceA->trigger();
    EXPECT_EQ(name, "DCSS");
    EXPECT_EQ(aliase, p3::Ru("Регионы 1"));  // after the full subspace and a projection
    TK_UDDCSSpace* ss = K_AsDCSSpace(f->CSS);
    ASSERT_NE(ss, nullptr);
    EXPECT_EQ(f->DisplayedList(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(f->Changed);
    msgs.ui.PushAnswer(p3::mrNo);
    QTest::mouseClick(f->BtApply, Qt::LeftButton);
    EXPECT_EQ(DCSTest::Ints(ss), (std::vector<int32_t>{0, 1, 2}));
    // Made after the first Apply has stored three elements, which gives the vector room for three
    // values.
    TK_UDVector* v = DataVec(ss, "V", {5, 6, 7});
    f->FrameSS->SetCurCell(1, 2);
    // Row 0 is the header, so row 2 is the second entry, element 1.
    f->FrameSS->SetGridSelection(1, 2, 2, 1);
    QTest::mouseClick(f->BBtnDel, Qt::LeftButton);
    EXPECT_EQ(f->DisplayedList(), (std::vector<int32_t>{0, 2}));
    msgs.ui.PushAnswer(c.answer);
    QTest::mouseClick(f->BtApply, Qt::LeftButton);
    EXPECT_TRUE(Logged("Изменять ли согласовано связанные вектора?"));
    EXPECT_EQ(DCSTest::Ints(ss), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(DCSTest::Dbls(v), c.vec);
    // rows of the left grid appended by ">>"
    f->FrameS->SetGridSelection(1, 2, 3, 1);
    QTest::mouseClick(f->BBtnAdd, Qt::LeftButton);
    // Elements 1 and 2 are appended although 2 is already listed: a subspace list may repeat an
    // element.
    EXPECT_EQ(f->DisplayedList(), (std::vector<int32_t>{0, 2, 1, 2}));
    msgs.ui.PushAnswer(p3::mrNo);
    f->close();
    EXPECT_TRUE(f->IsClosed());
    EXPECT_EQ(DCSTest::Ints(ss), (std::vector<int32_t>{0, 2}));
  }
}

TEST_F(SubspaceEditor, FullSubspaceAndProjectionsAreViewOnlyButExport) {
  TK_FormDCSSpace* f = Open(Reg->GetFullSSpace());
  ASSERT_NE(f, nullptr);
  // One form shows both in turn. The full subspace exports all three regions; the projection holds
  // {0, 1}, so it exports the first two.
  struct Case {
    TK_UDVector* css;
    std::string file;
  } cases[] = {{Reg->GetFullSSpace(), "0   01   Москва\r\n1   02   Тверь\r\n2   03   Тула\r\n"},
               {ProjRO, "0   01   Москва\r\n1   02   Тверь\r\n"}};
  int n = 0;
  for (const Case& c : cases) {
    f->ShowSSpace(c.css);
    EXPECT_TRUE(f->ViewOnly());
    EXPECT_FALSE(f->BBtnAdd->isEnabled());
    EXPECT_FALSE(f->ImportA->isEnabled());
    EXPECT_FALSE(f->RenameA->isEnabled());
    // The action may be absent or present but disabled; either way no row can be deleted through
    // it.
    QAction* del = f->FrameSS->Action("DelRow");
    EXPECT_TRUE(!del || !del->isEnabled());
    // Each case writes a file of its own, so the second comparison cannot read the first export.
    const std::string out = File(("out" + std::to_string(n++) + ".txt").c_str());
    files.push_back(out);
    f->ExportA->trigger();
    EXPECT_EQ(p3::ReadFileBytes(out), p3::Ru(c.file.c_str()));
  }
  EXPECT_FALSE(f->Changed);
}

TEST_F(SubspaceEditor, ImportIsRefusedForUsedSubspacesAndPutBackOnNo) {
  TK_FormDCSSpace* f = Open(Sel);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Space, Okr);
  EXPECT_FALSE(f->ViewOnly());
  // The temporary vector lives until the end of this statement, long enough for the call to read
  // its data. The list is changed behind the form, so ShowSSpace has to load it again.
  Sel->SetItemsInds(std::vector<int32_t>{1, -1, 0}.data(), 3, false);
  f->ShowSSpace(Sel);
  const std::string out = File("sel.txt");
  files.push_back(out);
  f->ExportA->trigger();
  // The code column is as wide as its longest entry, followed by three spaces. Here "-1" makes it
  // two wide, so "N" has four spaces after it; an entry of -1 has no name.
  EXPECT_EQ(p3::ReadFileBytes(out), p3::Ru("0   N    Север\r\n1   -1\r\n2   C    Центр\r\n"));
  // A list other than the exported one, so that the import visibly changes it and the later No has
  // {0} to return to.
  Sel->SetItemsInds(std::vector<int32_t>{0}.data(), 1, false);
  f->ShowSSpace(Sel);
  files.push_back(out);
  f->ImportA->trigger();
  // Already in the subspace, with no Apply in between.
  EXPECT_EQ(DCSTest::Ints(Sel), (std::vector<int32_t>{1, -1, 0}));  // -1 reads back as -1
  EXPECT_EQ(f->DisplayedList(), (std::vector<int32_t>{1, -1, 0}));
  EXPECT_TRUE(f->Changed);
  msgs.ui.PushAnswer(p3::mrNo);
  f->close();
  EXPECT_EQ(DCSTest::Ints(Sel), (std::vector<int32_t>{0}));  // put back
  // a vector on the subspace refuses the import
  f = Open(Sel);
  ASSERT_NE(f, nullptr);
  DataVec(Sel, "OnSel", {1});
  files.push_back(out);
  f->ImportA->trigger();
  EXPECT_TRUE(Logged("Подпространство имеет связанные вектора - перезагрука невозжна"));
  // The queued name is still there, so the refusal came before any file was asked for.
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(DCSTest::Ints(Sel), (std::vector<int32_t>{0}));
}

TEST_F(SubspaceEditor, VectorsMoveToTheChosenSubspace) {
  TK_UDDCSSpace* sel2 = DCSTest::Sub(Okr, "Sel2", {1, 0});
  TK_UDVector* v = DataVec(Sel, "OnSel", {42});
  TK_FormDCSSpace* f = Open(Sel);
  ASSERT_NE(f, nullptr);
  std::string caption;
  TK_CSChoiceHooks choices = K_CSChoiceHooks();
  // The choice has to start in the subspace folder of the same space, with the current subspace as
  // the default.
  choices.ChooseObj = [&](const std::string& c, TN_UDBase* root, TK_UDFilter*, TN_UDBase* def) -> TN_UDBase* {
    caption = c;
    EXPECT_EQ(root, Okr->GetSSpacesDir());
    EXPECT_EQ(def, Sel);
    return sel2;
  };
  // Declared after the locals the hook refers to, so it is destroyed before them.
  p3test::HooksScope choiceScope(K_SetCSChoiceHooks, choices);
  f->ReLinkA->trigger();
  EXPECT_EQ(caption, p3::Ru("Подпространство для замены"));
  EXPECT_EQ(v->GetDCSSpace(), sel2);
  // Sel lists {1} and the new subspace {1, 0}, so the vector grows from one value to two. Values
  // follow their element, and element 1 is at position 0 in both lists.
  EXPECT_EQ(DCSTest::Dbls(v).size(), 2u);
  EXPECT_EQ(DCSTest::Dbls(v)[0], 42);  // element 1 keeps its value
  EXPECT_EQ(codes, (std::vector<int>{3}));
}

// "Подпространство" and "Правка": the items run the editor's commands.
TEST_F(SubspaceEditor, MenuItemsRunTheirCommands) {
  TK_FormDCSSpace* f = Open(Sel);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(MenuTitles(f->MenuBar), (std::vector<std::string>{p3::Ru("Подпространство"), p3::Ru("Правка")}));
  ASSERT_TRUE(Choose(f->MnSSpace, "OpenDCSSpace"));
  EXPECT_TRUE(f->CmBSSList->view()->isVisible());
  // An open popup grabs mouse and keyboard, so it is closed before the grids are used.
  f->CmBSSList->hidePopup();
  f->FrameS->SetCurCell(1, 1);
  f->FrameS->SetGridSelection(1, 1, 1, 1);  // element 0, "C"
  ASSERT_TRUE(Choose(f->MnEdit, "Добавить элементы"));
  EXPECT_EQ(f->DisplayedList(), (std::vector<int32_t>{1, 0}));
  EXPECT_TRUE(f->Changed);
  msgs.ui.PushAnswer(p3::mrNo);  // the vector question
  ASSERT_TRUE(Choose(f->MnSSpace, "Применить"));
  EXPECT_EQ(DCSTest::Ints(Sel), (std::vector<int32_t>{1, 0}));
  EXPECT_FALSE(f->Changed);
  // This removal is never applied: the form shows {0} while the subspace keeps {1, 0}, and both
  // the export and the exit below meet that difference.
  f->FrameSS->SetCurCell(1, 1);
  f->FrameSS->SetGridSelection(1, 1, 1, 1);
  ASSERT_TRUE(Choose(f->MnEdit, "Удалить выделенные"));
  EXPECT_EQ(f->DisplayedList(), (std::vector<int32_t>{0}));
  const std::string out = File("menu.txt");
  files.push_back(out);
  ASSERT_TRUE(Choose(f->MnSSpace, "Экспорт ..."));
  EXPECT_EQ(p3::ReadFileBytes(out), p3::Ru("0   N   Север\r\n1   C   Центр\r\n"));  // the stored list
  msgs.ui.PushAnswer(p3::mrNo);  // the removed row is dropped
  ASSERT_TRUE(Choose(f->MnSSpace, "Выход"));
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(DCSTest::Ints(Sel), (std::vector<int32_t>{1, 0}));
}

}  // namespace
