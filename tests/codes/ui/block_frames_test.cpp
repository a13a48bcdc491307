// The data-block editor frame on an archive with dimensions and blocks: a
// new block's first row, structure edits carried to the values when a
// structure page is left (also towards the other structure page), removal
// of the row structure, a dimension chosen as column structure, a bound
// column relation, transposing, tuple captions, the common-link refusals and
// the store.
#include "codes/ui/block_frames.h"

#include <QAction>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <deque>
#include <optional>

#include "codes/hooks.h"
#include "codes/ui/relation_frames.h"
#include "editors_fixture.h"
#include "forms/frame_data.h"
#include "hooks_scope.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

using namespace p3test;

namespace {

using V = std::vector<int32_t>;
using VD = std::vector<double>;

// Fixture for the editor frame. It adds dimensions of four and two elements to the three-element D
// of the base fixture, and replaces the object choice by a queue of prepared answers. Frames are
// local to the tests, so they are gone before TearDown releases the block arrays they were given.
struct BlockFrames : EditorsTest {
  TK_UDCDIM* E = nullptr;  // four elements
  TK_UDCDIM* G = nullptr;  // two elements
  std::deque<TN_UDBase*> choices;  // answers of the object choice (null: cancel)
  std::vector<std::string> asked;
  std::vector<TK_RArray*> made;  // block arrays released at the end
  int changes = 0;
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope;
  void SetUp() override {
    EditorsTest::SetUp();
    E = TK_UDCDIM::CreateAndInit("E", K_CDimsRoot, "Fours");
    SetCDimTexts(E, {"E1", "E2", "E3", "E4"}, {"a", "b", "c", "d"});
    G = TK_UDCDIM::CreateAndInit("G", K_CDimsRoot, "Twos");
    SetCDimTexts(G, {"G1", "G2"}, {"x", "y"});
    TK_CSChoiceHooks choiceHooks = K_CSChoiceHooks();
    choiceHooks.ChooseObj = [this](const std::string& caption, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* {
      asked.push_back(caption);
      // A question beyond the prepared answers counts as cancelled, but its caption is already
      // recorded, so a test can still notice it.
      if (choices.empty()) return nullptr;
      TN_UDBase* o = choices.front();
      choices.pop_front();
      return o;
    };
    choiceScope.emplace(K_SetCSChoiceHooks, choiceHooks);
  }
  void TearDown() override {
    // The choice hook captures the fixture, so it goes first; the arrays and the base fixture's
    // objects follow.
    choiceScope.reset();
    for (TK_RArray* a : made) TK_RArray::ARelease(a);
    EditorsTest::TearDown();
  }
  static TK_SPLDataType DoubleBlock() { return K_FindSPLTypeCode("TK_CSDBDouble"); }
  // The value the element type's initialiser gives a new cell.
  static double NewCell() {
    // Builds a block without structures that has one row and reads its single cell, so expected
    // values for added rows follow the type's initialiser instead of a fixed number.
    TK_RArray* a = K_CreateDBlockRArray(DoubleBlock(), 0, 0, 0, 1);
    double v = 0;
    std::memcpy(&v, a->ElemPtr(0), 8);
    TK_RArray::ARelease(a);
    return v;
  }
  // A relation array over dims with the rows given row-major.
  static TK_RArray* RelArray(std::vector<TN_UDBase*> dims, const V& cells) {
    std::vector<p3::HRef> refs;
    for (TN_UDBase* d : dims) refs.push_back(p3::HeapRef(d));
    TK_RArray* r = K_CreateCDRelRArray(refs.data(), int32_t(refs.size()), 0, true);
    // One column per dimension, and at least one so that the division below is defined. Two
    // dimensions with four cells give 2 columns and 2 rows; the cell count must be a multiple of
    // the column count.
    const int32_t cols = std::max<int32_t>(int32_t(dims.size()), 1);
    r->ASetColsRows(cols, int32_t(cells.size()) / cols);
    for (size_t i = 0; i < cells.size(); ++i) std::memcpy(r->ElemPtr(int32_t(i)), &cells[i], 4);
    return r;
  }
  // A block array with embedded relations (copies of cols and rows, which
  // are released) and the values row-major.
  TK_RArray* Block(TK_RArray* cols, TK_RArray* rows, int32_t colCount, const VD& values) {
    // An absent structure is passed as a zero reference, which gives a block without relation on
    // that side.
    TK_RArray* b = K_CreateDBlockRArray(DoubleBlock(), cols ? p3::HeapRef(cols) : 0, rows ? p3::HeapRef(rows) : 0,
                                        1, 0);
    if (cols) TK_RArray::ARelease(cols);
    if (rows) TK_RArray::ARelease(rows);
    // The column count is set before the length, so the values fall into rows of colCount cells:
    // six values with two columns make three rows.
    b->HighColumn = colCount - 1;
    b->ASetLength(int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(b->ElemPtr(int32_t(i)), &values[i], 8);
    // The fixture owns the block from here on; a test must not release it itself.
    made.push_back(b);
    return b;
  }
  // Call it before SetBlock when changes made while loading the block should be counted too.
  void Watch(TK_FrameCSDBlockEdit& fr) {
    fr.SetOnDataChange([this] { ++changes; });
  }
  // The page's tab clicked as the user does.
  static void GoTo(TK_FrameCSDBlockEdit& fr, int page) {
    // The tab rectangles are needed for the click, so the frame is given a size and shown before
    // they are read.
    if (!fr.isVisible()) {
      fr.resize(800, 500);
      fr.show();
    }
    QTabBar* bar = fr.PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    // A refused or missed click would leave the old page current. The assertion ends this helper
    // alone, so the calling test goes on after a failure.
    ASSERT_EQ(fr.PageControl->currentIndex(), page);
  }
  static std::string Tab(TK_FrameCSDBlockEdit& fr, int page) {
    return p3::FromQString(fr.PageControl->tabText(page));
  }
};

// Each row gives one caption, its element names joined by a comma and a space. Over D and E the
// cells 2, 0, 1, 3 are the rows (2, 0) and (1, 3), giving "South, a" and "Middle, d". An index of
// -1 gives an empty name but keeps the separator, as in ", b" and "North, ".
TEST_F(BlockFrames, TupleCaptionsJoinTheElementNamesOfEachRow) {
  struct Case {
    std::vector<TN_UDBase*> dims;
    V cells;
    std::vector<std::string> caps;
  };
  const std::vector<Case> cases = {
      {{D}, {2, 0}, {"South", "North"}},
      {{D, E}, {2, 0, 1, 3}, {"South, a", "Middle, d"}},
      {{D, E}, {-1, 1, 0, -1}, {", b", "North, "}},
      {{D, D, E}, {0, 1, 2}, {"North, Middle, c"}},
  };
  for (const Case& c : cases) {
    TK_RArray* r = RelArray(c.dims, c.cells);
    EXPECT_EQ(K_CDRelTupleCaptions(r), c.caps);
    TK_RArray::ARelease(r);
  }
  // A missing relation is accepted and gives no captions.
  EXPECT_TRUE(K_CDRelTupleCaptions(nullptr).empty());
}

// The order lists old line numbers in their new places, and -1 stands for a new line of zeros.
// Rows {2, 0, -1} turn 1 2 / 3 4 / 5 6 into 5 6 / 1 2 / 0 0; columns {1, -1, 0} turn the same
// matrix into 2 0 1 / 4 0 3 / 6 0 5. Lines left out are dropped.
TEST_F(BlockFrames, MatrixLinesFollowAnOrderOfOldLines) {
  struct Case {
    bool rows;
    V order;
    int32_t cols;
    VD values;
  };
  // 2 columns x 3 rows: 1 2 / 3 4 / 5 6
  const std::vector<Case> cases = {
      {true, {0, 2}, 2, {1, 2, 5, 6}},
      {true, {2, 0, -1}, 2, {5, 6, 1, 2, 0, 0}},
      {true, {}, 2, {}},
      {false, {1}, 1, {2, 4, 6}},
      {false, {1, -1, 0}, 3, {2, 0, 1, 4, 0, 3, 6, 0, 5}},
  };
  for (const Case& c : cases) {
    TK_RArray* m = K_RCreateByTypeCode(0, 0, TK_SPLDataType{K_isDouble, 0});
    m->ASetColsRows(2, 3);
    SetDoubles(m, {1, 2, 3, 4, 5, 6});
    K_ReorderMatrixLines(m, c.rows, c.order);
    // When the order is empty no cells remain, so the column count is not compared and the check
    // is that the matrix has no values.
    if (!c.values.empty()) {
      EXPECT_EQ(m->AColCount(), c.cols);
    }
    EXPECT_EQ(Doubles(m), c.values);
    TK_RArray::ARelease(m);
  }
}

TEST_F(BlockFrames, ANewEmptyBlockShowsOneRowAndCountsAsChanged) {
  TK_RArray* b = Block(nullptr, nullptr, 1, {});
  TK_FrameCSDBlockEdit fr;
  Watch(fr);
  fr.SetBlock(b);
  EXPECT_EQ(fr.Matrix()->ARowCount(), 1);
  EXPECT_EQ(fr.FrameCSDBDataEdit->GetDataRowInd(-1), 1);
  // The row is added while the block is being set, and this alone reports one change, without any
  // action by the user.
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(fr.PageControl->isTabVisible(TK_FrameCSDBlockEdit::RowsPage));
  EXPECT_TRUE(fr.SetRowCDRel->isEnabled());
  EXPECT_FALSE(fr.ClearRowCDRel->isEnabled());
  // Until now the new row was in the frame's matrix; the store carries it into the block, with the
  // initialiser's value in its cell.
  fr.StoreBlock();
  EXPECT_EQ(Doubles(b), (VD{NewCell()}));
}

// Each case edits the row relation on its page and then leaves it. The values must follow their
// rows: removing the second gives 10, 12, moving the last to the top gives 12, 10, 11, and an
// added row gets the initial value. Deleting all dimensions removes the structure but keeps the
// values.
TEST_F(BlockFrames, RowStructureEditsReachTheValuesWhenThePageIsLeft) {
  struct Case {
    const char* what;
    std::function<void(TK_FrameECDRel*)> edit;
    int leaveTo;
    VD values;
    bool rowStructure;
  };
  const double nc = NewCell();
  const std::vector<Case> cases = {
      {"second row removed", [](TK_FrameECDRel* f) { f->FrRACDRel->DeleteShownRows({{1, 1}}); },
       TK_FrameCSDBlockEdit::DataPage, {10, 12}, true},
      {"row added", [](TK_FrameECDRel* f) { f->FrRACDRel->AppendRows(1); }, TK_FrameCSDBlockEdit::DataPage,
       {10, 11, 12, nc}, true},
      {"rows moved", [](TK_FrameECDRel* f) { f->FrRACDRel->MoveGridLine(false, 3, 1); },
       TK_FrameCSDBlockEdit::DataPage, {12, 10, 11}, true},
      {"every dimension deleted",
       [](TK_FrameECDRel* f) {
         f->FrRACDRel->SetGridSelection(1, 1, 3, 1);
         f->FrRACDRel->DelCDimExecute();
       },
       TK_FrameCSDBlockEdit::DataPage, {10, 11, 12}, false},
      {"second row removed, then the column page", [](TK_FrameECDRel* f) { f->FrRACDRel->DeleteShownRows({{1, 1}}); },
       TK_FrameCSDBlockEdit::ColsPage, {10, 12}, true},
      {"nothing changed", [](TK_FrameECDRel*) {}, TK_FrameCSDBlockEdit::DataPage, {10, 11, 12}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new block for each case, with one column and a row structure over all three elements of D,
    // so that the number of values equals the number of rows.
    TK_RArray* b = Block(RelArray({G}, {0}), RelArray({D}, {0, 1, 2}), 1, {10, 11, 12});
    TK_FrameCSDBlockEdit fr;
    fr.SetBlock(b);
    ASSERT_TRUE(fr.PageControl->isTabVisible(TK_FrameCSDBlockEdit::RowsPage));
    GoTo(fr, TK_FrameCSDBlockEdit::RowsPage);
    c.edit(fr.FrameRowECDRel);
    GoTo(fr, c.leaveTo);
    // Checked before the store: leaving the page has already brought the matrix in line with the
    // edited relation.
    EXPECT_EQ(Doubles(fr.Matrix()), c.values);
    EXPECT_EQ(fr.RowsRel != nullptr, c.rowStructure);
    EXPECT_EQ(fr.PageControl->isTabVisible(TK_FrameCSDBlockEdit::RowsPage), c.rowStructure);
    EXPECT_EQ(fr.FrameCSDBDataEdit->GetDataRowInd(-1), int32_t(c.values.size()));
    // the store keeps what the page left
    fr.StoreBlock();
    EXPECT_EQ(Doubles(b), c.values);
    TK_RArray* rows = K_GetDBlockRowsCSDim(b);
    // The stored block must agree with the frame: either no row structure at all, or one with as
    // many rows as there are values.
    EXPECT_EQ(rows != nullptr, c.rowStructure);
    if (rows) {
      EXPECT_EQ(rows->ARowCount(), int32_t(c.values.size()));
    }
  }
}

TEST_F(BlockFrames, RowEditsSurviveTheColumnPageAndTheStoreWithoutVisitingTheValues) {
  TK_RArray* b = Block(RelArray({G}, {0, 1}), RelArray({D}, {0, 1, 2}), 2, {1, 2, 3, 4, 5, 6});
  TK_FrameCSDBlockEdit fr;
  fr.SetBlock(b);
  GoTo(fr, TK_FrameCSDBlockEdit::RowsPage);
  // The pair is the first row and the number of rows, so the first row goes: 1 2 / 3 4 / 5 6
  // becomes 3 4 / 5 6 once the page is left.
  fr.FrameRowECDRel->FrRACDRel->DeleteShownRows({{0, 1}});
  GoTo(fr, TK_FrameCSDBlockEdit::ColsPage);
  // The rows of the column relation describe the columns of the values, so deleting its second row
  // takes the second value column away and leaves 3 and 5.
  fr.FrameColECDRel->FrRACDRel->DeleteShownRows({{1, 1}});
  // Called with the column page still open, so the store itself has to carry over the pending
  // edit; it also brings the frame back to the data page.
  fr.StoreBlock();
  EXPECT_EQ(fr.PageControl->currentIndex(), TK_FrameCSDBlockEdit::DataPage);
  EXPECT_EQ(Doubles(b), (VD{3, 5}));
  EXPECT_EQ(Ints(K_GetDBlockRowsCSDim(b)), (V{1, 2}));
  EXPECT_EQ(Ints(K_GetDBlockColsCSDim(b)), (V{0}));
}

TEST_F(BlockFrames, AnEmbeddedSubDimensionIsEditedAsARelationAndKeptWhenUnchanged) {
  TK_RArray* cs = K_CreateCSDimRArray(D, K_cdrList, true);
  cs->ASetLength(3);
  SetInts(cs, {2, 0, 1});
  TK_RArray* b = Block(nullptr, cs, 1, {1, 2, 3});
  // The row structure's reference lies 4 bytes into the block's attributes, after the one for the
  // columns. The pointer is kept to tell later whether the block still holds the very same array.
  TK_RArray* held = K_GetRArrayAt(Attrs(b) + 4);
  ASSERT_EQ(held->ComplexCode, K_GetCSDimType().TypeCode);
  TK_FrameCSDBlockEdit fr;
  fr.SetBlock(b);
  ASSERT_TRUE(fr.PageControl->isTabVisible(TK_FrameCSDBlockEdit::RowsPage));
  // The captions follow the stored index order 2, 0, 1 and not the order of the elements in D.
  EXPECT_EQ(fr.FrameCSDBDataEdit->Data->RowCaptions, (std::vector<std::string>{"South", "North", "Middle"}));
  // visited, not changed: the block keeps its own array
  GoTo(fr, TK_FrameCSDBlockEdit::RowsPage);
  GoTo(fr, TK_FrameCSDBlockEdit::DataPage);
  fr.StoreBlock();
  EXPECT_EQ(K_GetRArrayAt(Attrs(b) + 4), held);
  // changed: a relation of the rows shown
  GoTo(fr, TK_FrameCSDBlockEdit::RowsPage);
  // Drops the row of index 2, so indexes 0 and 1 remain with their values 2 and 3. The store then
  // replaces the sub-dimension by a relation over D that keeps the list kind.
  fr.FrameRowECDRel->FrRACDRel->DeleteShownRows({{0, 1}});
  fr.StoreBlock();
  TK_RArray* rows = K_GetDBlockRowsCSDim(b);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(Ints(rows), (V{0, 1}));
  EXPECT_EQ(K_GetCDRelCDim(rows, 0), D);
  EXPECT_EQ(K_GetCSDimCDRType(rows), K_cdrList);
  EXPECT_EQ(Doubles(b), (VD{2, 3}));
}

TEST_F(BlockFrames, ADimensionChosenAsColumnStructureGivesItsTuples) {
  // Twelve values in 6 columns make two rows, 1 to 6 and 7 to 12, so there are more columns than E
  // has elements.
  TK_RArray* b = Block(nullptr, nullptr, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  TK_FrameCSDBlockEdit fr;
  Watch(fr);
  fr.SetBlock(b);
  ASSERT_TRUE(fr.SetColCDRel->isEnabled());
  // The null answer is a cancelled choice: no structure is set and no change is reported.
  choices = {nullptr};
  fr.SetColCDRelExecute();
  EXPECT_EQ(fr.ColsRel, nullptr);
  EXPECT_EQ(changes, 0);
  choices = {E};
  fr.SetColCDRelExecute();
  EXPECT_EQ(asked.back(),
            p3::Ru("Выбор готового отношения или измерения для создания встроенного отношения для колонок"));
  ASSERT_NE(fr.ColsRel, nullptr);
  EXPECT_EQ(Ints(fr.ColsRel), (V{0, 1, 2, 3}));
  // E has four elements, so the matrix shrinks from 6 to 4 columns while both rows stay. The
  // second row becomes 7, 8, 9, 10, which is why the cell in column 3, row 1 shows 10.
  EXPECT_EQ(fr.Matrix()->AColCount(), 4);
  EXPECT_EQ(fr.Matrix()->ARowCount(), 2);
  EXPECT_EQ(fr.FrameCSDBDataEdit->Data->Columns.size(), 4u);
  EXPECT_EQ(fr.FrameCSDBDataEdit->Data->Columns[3].Caption, "d");
  // the cells show the numbers of the kept columns
  EXPECT_EQ(fr.FrameCSDBDataEdit->CellText(3, 1), "10");
  EXPECT_TRUE(fr.PageControl->isTabVisible(TK_FrameCSDBlockEdit::ColsPage));
  EXPECT_FALSE(fr.SetColCDRel->isEnabled());
  EXPECT_TRUE(fr.ClearColCDRel->isEnabled());
  EXPECT_EQ(changes, 1);
  // a relation object is referenced, its page hidden
  fr.ClearColCDRelExecute();
  EXPECT_EQ(fr.ColsRel, nullptr);
  choices = {S1};
  fr.SetColCDRelExecute();
  // The frame keeps the object itself instead of an embedded relation, and the matrix takes its
  // column count from it. The store writes a reference to that same object into the block.
  EXPECT_EQ(fr.ColsObj, S1);
  EXPECT_EQ(fr.Matrix()->AColCount(), 3);
  EXPECT_FALSE(fr.PageControl->isTabVisible(TK_FrameCSDBlockEdit::ColsPage));
  fr.StoreBlock();
  EXPECT_EQ(K_GetUDRefAt(Attrs(b)), S1);
  EXPECT_EQ(b->AColCount(), 3);
}

TEST_F(BlockFrames, AColumnRelationBoundToASubDimensionIsNotShownAndStoredUnchanged) {
  TK_RArray* cols = RelArray({D}, {2, 1, 0});
  // The binding is written straight into the relation's attributes before Block copies the
  // relation, so the block's embedded copy carries it too.
  K_SetUDRefField(Attrs(cols) + 5, S1, true);
  Attrs(cols)[4] = uint8_t(1);
  TK_RArray* b = Block(cols, nullptr, 3, {1, 2, 3});
  TK_FrameCSDBlockEdit fr;
  fr.SetBlock(b);
  EXPECT_FALSE(fr.PageControl->isTabVisible(TK_FrameCSDBlockEdit::ColsPage));
  // A hidden page does not mean a missing structure: the bound relation is there and can still be
  // cleared.
  EXPECT_TRUE(fr.ClearColCDRel->isEnabled());
  // The store must bring back the order 2, 1, 0, the bound object and the dimension, although the
  // frame never showed any of them for editing.
  fr.StoreBlock();
  TK_RArray* stored = K_GetDBlockColsCSDim(b);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(Ints(stored), (V{2, 1, 0}));
  EXPECT_EQ(K_GetCDRelCUDCSDim(stored), S1);
  EXPECT_EQ(K_GetCDRelCDim(stored, 0), D);
  EXPECT_EQ(Doubles(b), (VD{1, 2, 3}));
}

TEST_F(BlockFrames, TransposingSwapsThePageCaptionsAndTheStructureActions) {
  TK_RArray* b = Block(RelArray({G}, {0, 1}), RelArray({D}, {0, 1}), 2, {1, 2, 3, 4});
  TK_FrameCSDBlockEdit fr;
  fr.SetBlock(b);
  const std::string rows = p3::Ru("Структура рядов"), cols = p3::Ru("Структура колонок");
  EXPECT_EQ(Tab(fr, TK_FrameCSDBlockEdit::RowsPage), rows);
  EXPECT_EQ(fr.FrameCSDBDataEdit->Data->Columns[1].Caption, "y");
  // The pages and actions stay the same objects and swap their wording: what the user now sees as
  // columns is still handled by the row page and the row actions. A second call restores the first
  // wording.
  fr.TranspCurFrameExecute();
  EXPECT_EQ(Tab(fr, TK_FrameCSDBlockEdit::RowsPage), cols);
  EXPECT_EQ(Tab(fr, TK_FrameCSDBlockEdit::ColsPage), rows);
  EXPECT_EQ(p3::FromQString(fr.SetRowCDRel->text()), p3::Ru("Задать структуру колонок ..."));
  EXPECT_EQ(p3::FromQString(fr.ClearColCDRel->toolTip()), p3::Ru("Убрать структуру рядов"));
  fr.TranspCurFrameExecute();
  EXPECT_EQ(Tab(fr, TK_FrameCSDBlockEdit::RowsPage), rows);
  EXPECT_EQ(p3::FromQString(fr.SetRowCDRel->text()), p3::Ru("Задать структуру рядов ..."));
  // another block shows the creation captions
  fr.TranspCurFrameExecute();
  // The frame is transposed at this point, so the row caption on the rows page shows that setting
  // a block resets the orientation, even for the same block.
  fr.SetBlock(b);
  EXPECT_EQ(Tab(fr, TK_FrameCSDBlockEdit::RowsPage), rows);
}

TEST_F(BlockFrames, CommonLinksRefuseDimensionsInUseAndStoreTheRest) {
  TK_RArray* b = Block(RelArray({D}, {0}), RelArray({E}, {1}), 1, {5});
  {
    // Gives the block an existing link to G with element index 1, placed in the attributes at
    // offset 8 before the frame reads the block.
    TK_CDIRef link{p3::HeapRef(G), 1};
    TK_RArray* fix = K_CreateCDRelRArray(nullptr, 0, 0, true);
    K_SetCDRelByCDIRefs(fix, &link, 1);
    K_SetVArrayField(Attrs(b) + 8, p3::HeapRef(fix), 1);
  }
  TK_FrameCSDBlockEdit fr;
  Watch(fr);
  fr.SetBlock(b);
  ASSERT_EQ(fr.CDIRefs()->ElemCount, 1);
  TK_UDCDIM* H = TK_UDCDIM::CreateAndInit("H", K_CDimsRoot, "Threes");
  SetCDimTexts(H, {"H1", "H2", "H3"}, {"p", "q", "r"});
  // D is taken by the columns, E by the rows and G is already linked. Each refusal logs its reason
  // and asks again, so one click leads to four questions until the null answer cancels.
  choices = {D, E, G, nullptr};
  GoTo(fr, TK_FrameCSDBlockEdit::CSItemsPage);
  auto* plus = fr.findChild<QPushButton*>("BtAddCDItem");
  ASSERT_NE(plus, nullptr);
  QTest::mouseClick(plus, Qt::LeftButton);
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_TRUE(Logged("Это измерение используется для идентификации данных колонок"));
  EXPECT_TRUE(Logged("Это измерение используется для идентификации данных рядов"));
  EXPECT_TRUE(Logged("Связь с этим измерением уже существует"));
  EXPECT_EQ(fr.CDIRefs()->ElemCount, 1);
  EXPECT_EQ(changes, 0);
  // H is used nowhere in this block, so it is accepted at the first question and counts as one
  // change.
  choices = {H};
  fr.AddCDItemExecute();
  ASSERT_EQ(fr.CDIRefs()->ElemCount, 2);
  EXPECT_EQ(changes, 1);
  fr.StoreBlock();
  TK_RArray* fix = K_GetDBlockFixCDRel(b);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(K_GetCDRelCDim(fix, 0), G);
  EXPECT_EQ(K_GetCDRelCDim(fix, 1), H);
  // The old link keeps its element index 1, and the new one has -1 because no element of H has
  // been chosen yet.
  EXPECT_EQ(Ints(fix), (V{1, -1}));
  // a block without links after one with links shows none; an emptied list
  // releases the block's links
  TK_RArray* plain = Block(nullptr, nullptr, 1, {1});
  fr.SetBlock(plain);
  EXPECT_EQ(fr.CDIRefs()->ElemCount, 0);
  fr.SetBlock(b);
  // Takes out both links, that of G and that of H, so the list is empty when the block is stored.
  fr.FrameCDIRefs->DelRows(1, 2);
  fr.StoreBlock();
  EXPECT_EQ(K_GetDBlockFixCDRel(b), nullptr);
}

}  // namespace
