// The extended data-block frame on an archive with dimensions, a relation
// object of 10 tuples and time-stamp objects of 10 and 12 stamps: value
// rows or columns deleted with an axis described by attributes only,
// relation rows moved with embedded stamps, all stamps cleared, stamp
// objects against relation objects and bare axes, the attribute-type
// refusals, the layout keys, the store (embedded parts as copies, objects
// by reference), and blocks whose stamps or attribute arrays are shorter
// than the matrix.
#include "codes/ui/extended_block_frame.h"

#include <QAction>
#include <QGroupBox>
#include <QTabBar>
#include <QTabWidget>

#include <cstring>
#include <deque>
#include <optional>

#include "base/ini_values.h"
#include "base/serial_io.h"
#include "codes/hooks.h"
#include "codes/space_indexes.h"
#include "codes/ui/attribute_list_frame.h"
#include "codes/ui/block_frames.h"
#include "codes/ui/relation_frames.h"
#include "codes/ui/time_stamp_frame.h"
#include "editors_fixture.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "hooks_scope.h"
#include "tree/compare.h"
#include "tree/record_object.h"
#include "tree/text_archive.h"
#include "tree/typed_values.h"

using namespace p3test;

namespace {

using V = std::vector<int32_t>;
using VD = std::vector<double>;
using ERF = TK_FrameERDBlockEdit;

// Works on the frame without its form. A test builds a block array, hangs relations, stamps and
// attribute lists into its attributes with Put, shows it with SetBlock, edits through grids or
// actions, and stores it with StoreBlock. The frame's working arrays (Matrix, Rows, Cols) and the
// block's own (read through At) are separate, so many tests check both sides. Page changes matter:
// after an edit the tests move to another page with GoTo before they look at the parts that should
// have followed. Object choices are answered from a queue filled beforehand.
struct ERBlockFrames : EditorsTest {
  std::deque<TN_UDBase*> choices;  // answers of the object choice (null: cancel)
  std::vector<std::string> asked;
  std::vector<TK_RArray*> made;  // block arrays released at the end
  TK_UDCDRel* Rel10 = nullptr;   // a relation object of 10 tuples
  TK_UDRArray *TS10 = nullptr, *TS12 = nullptr;
  int changes = 0;
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope;
  void SetUp() override {
    EditorsTest::SetUp();
    TN_UDBase* dims[] = {D};
    Rel10 = TK_UDCDRel::CreateAndInit("Rel10", dims, 1, "Rel10", arch);
    Rel10->R->ASetColsRows(1, 10);
    for (int32_t i = 0; i < 10; ++i) {
      // The indexes repeat 0, 1, 2, so ten tuples need only three elements of the dimension.
      const int32_t e = i % 3;
      std::memcpy(Rel10->R->ElemPtr(i), &e, 4);
    }
    // Ten stamps fit the ten tuples of Rel10 and twelve do not, which gives one accepted and one
    // refused choice.
    TS10 = StampObject("TS10", 10);
    TS12 = StampObject("TS12", 12);
    TK_CSChoiceHooks choiceHooks = K_CSChoiceHooks();
    choiceHooks.ChooseObj = [this](const std::string& caption, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* {
      // Recorded before the answer is picked, so cancelled choices leave their caption too.
      asked.push_back(caption);
      // An exhausted queue also means cancel, so a test that queues nothing cancels the dialog.
      if (choices.empty()) return nullptr;
      TN_UDBase* o = choices.front();
      choices.pop_front();
      return o;
    };
    choiceScope.emplace(K_SetCSChoiceHooks, choiceHooks);
  }
  void TearDown() override {
    choiceScope.reset();
    // The frames are locals of the tests and are destroyed by now, so none of them still works
    // with these arrays.
    for (TK_RArray* a : made) TK_RArray::ARelease(a);
    EditorsTest::TearDown();
  }
  // Builds an archive object holding the stamps 0 to n-1 and adds it under arch, so blocks can
  // refer to it instead of embedding stamps.
  TK_UDRArray* StampObject(const char* name, int32_t n) {
    TK_UDRArray* o = K_CreateUDByTypeCode(n, K_UDRArrayCI, true, K_GetTimeStampsType());
    for (int32_t i = 0; i < n; ++i) std::memcpy(o->R->ElemPtr(i), &i, 4);
    o->ObjName = name;
    arch->AddOneChild(o);
    return o;
  }
  // Makes embedded stamps at multiples of the step: Stamps(3, 3) holds 0, 3, 6. The caller hands
  // the array on to a block with Put.
  static TK_RArray* Stamps(int32_t n, int32_t step = 1) {
    TK_RArray* ts = K_RCreateByTypeName("TK_TimeStamps", 0, 1);
    ts->ASetLength(n);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t v = i * step;
      std::memcpy(ts->ElemPtr(i), &v, 4);
    }
    return ts;
  }
  // A list under the rows' description: "Weight" 1..n, "Comment" c1..cn.
  static TK_RArray* List(int32_t n, const char* descr = "TK_ERDBRowAttrsForm") {
    std::string err;
    TK_RArray* list = K_RCreateByTypeName("TK_RAList", 2);
    K_SPLValueFromString(list->AttrsPtr(), descr, err, TK_SPLDataType(K_isString, 0));
    const char* names[] = {"Weight", "Comment"};
    for (int32_t k = 0; k < 2; ++k) {
      // A list item starts with the reference to its value array, and its name string follows at
      // offset 4. Dump reads the same layout.
      auto* item = static_cast<uint8_t*>(list->ElemPtr(k));
      const TK_SPLDataType t(k == 0 ? K_isDouble : K_isString, 0);
      TK_RArray* a = K_RCreateByTypeCode(n, 0, t);
      for (int32_t e = 0; e < n; ++e)
        K_SPLValueFromString(a->ElemPtr(e), (k ? "c" : "") + std::to_string(e + 1), err, t);
      K_PutRArrayAt(item, a);
      K_SPLValueFromString(item + 4, names[k], err, TK_SPLDataType(K_isString, 0));
    }
    return list;
  }
  // "name:v,v" of every item of a list.
  static std::string Dump(const TK_RArray* l) {
    // Items are parted by a space and values by a comma, so an empty string value shows as nothing
    // between commas: three comments with the first empty give "Comment:,c1,c2".
    std::string s;
    for (int32_t i = 0; i < TK_RArray::ALength(l); ++i) {
      const auto* item = static_cast<const uint8_t*>(l->ElemPtr(i));
      const TK_RArray* a = K_GetRArrayAt(item);
      s += (i ? " " : "") + K_SPLValueToString(item + 4, TK_SPLDataType(K_isString, 0), 0, "") + ":";
      for (int32_t e = 0; e < TK_RArray::ALength(a); ++e)
        s += (e ? "," : "") + K_SPLValueToString(a->ElemPtr(e), a->ElemSType, 0, "");
    }
    return s;
  }
  // Cells are given row by row, one column per dimension, so their number must be a multiple of
  // the column count. One dimension with {0, 1, 2} makes three rows.
  static TK_RArray* RelArray(std::vector<TN_UDBase*> dims, const V& cells) {
    std::vector<p3::HRef> refs;
    for (TN_UDBase* d : dims) refs.push_back(p3::HeapRef(d));
    TK_RArray* r = K_CreateCDRelRArray(refs.data(), int32_t(refs.size()), 0, true);
    // At least one column, which keeps the division below valid when no dimension is given.
    const int32_t cols = std::max<int32_t>(int32_t(dims.size()), 1);
    r->ASetColsRows(cols, int32_t(cells.size()) / cols);
    for (size_t i = 0; i < cells.size(); ++i) std::memcpy(r->ElemPtr(int32_t(i)), &cells[i], 4);
    return r;
  }
  // An extended block of numbers, values row-major; rows: a relation
  // array (taken over) or none.
  TK_RArray* Block(TK_RArray* rows, int32_t colCount, const VD& values) {
    TK_RArray* b = K_CreateDBlockRArray(K_FindSPLTypeCode("TK_ERDBDouble"), 0, rows ? p3::HeapRef(rows) : 0, 1, 0);
    // The block holds its own reference by now, so the caller's is dropped and the block alone
    // keeps the relation alive.
    if (rows) TK_RArray::ARelease(rows);
    // HighColumn is the index of the last column, and the rows follow from the length: ten values
    // with two columns make five rows.
    b->HighColumn = colCount - 1;
    b->ASetLength(int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(b->ElemPtr(int32_t(i)), &values[i], 8);
    made.push_back(b);
    return b;
  }
  // A part of the block's attributes set (arrays taken over, objects referenced).
  static void Put(TK_RArray* b, int32_t offset, p3::HRef ref) {
    // The last argument tells whether this block counts its object references, so that setting the
    // field agrees with how the block later releases it.
    K_SetVArrayField(static_cast<uint8_t*>(b->AttrsPtr()) + offset, ref, b->CountsUDRefs() ? 1 : 0);
  }
  // Gives the address inside the attributes, not the array. Use K_GetRArrayAt for an embedded
  // array or K_LoadRef for the bare reference, and fetch again after StoreBlock, which puts new
  // copies there.
  static const uint8_t* At(const TK_RArray* b, int32_t offset) {
    return static_cast<const uint8_t*>(b->AttrsPtr()) + offset;
  }
  // Changes page by a real click on the tab, the way a user leaves a page. Without a sub page the
  // inner tabs stay as they are.
  static void GoTo(ERF& fr, int page, int sub = -1) {
    // The tab bar needs a laid-out, visible frame before its rectangles can be clicked.
    if (!fr.isVisible()) {
      fr.resize(900, 500);
      fr.show();
    }
    QTabBar* bar = fr.PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(fr.PageControl->currentIndex(), page);
    if (sub >= 0) {
      QTabWidget* pc = page == ERF::RowsPage ? fr.RowsPageControl : fr.ColsPageControl;
      QTabBar* sb = pc->tabBar();
      QTest::mouseClick(sb, Qt::LeftButton, {}, sb->tabRect(sub).center());
      ASSERT_EQ(pc->currentIndex(), sub);
    }
  }
};

// No relation describes the rows here, so the attribute list alone must follow the matrix.
// Deleting the third of five rows removes 5 and 6 from the values, and 3 and c3 from the list.
TEST_F(ERBlockFrames, DeletedValueRowsTakeTheirAttributesAlong) {
  TK_RArray* b = Block(nullptr, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  Put(b, K_dbaRowsAttrs, p3::HeapRef(List(5)));
  ERF fr;
  fr.SetBlock(b);
  // The attribute list alone is enough to make the rows page appear, with just its attributes tab.
  // The columns have no description, so their page stays hidden.
  ASSERT_TRUE(fr.PageControl->isTabVisible(ERF::RowsPage));
  EXPECT_TRUE(fr.RowsPageControl->isTabVisible(ERF::AttrsSub));
  EXPECT_FALSE(fr.RowsPageControl->isTabVisible(ERF::RelationSub));
  EXPECT_FALSE(fr.PageControl->isTabVisible(ERF::ColsPage));
  GoTo(fr, ERF::DataPage);
  // The arguments are left column, top row, bottom row and right column, counted from 1: here row
  // 3 across columns 1 to 2.
  fr.FrameERDBDataEdit->SetGridSelection(1, 3, 3, 2);
  fr.FrameERDBDataEdit->Action("DelRow")->trigger();
  GoTo(fr, ERF::RowsPage, ERF::AttrsSub);
  EXPECT_EQ(Doubles(fr.Matrix()), (VD{1, 2, 3, 4, 7, 8, 9, 10}));
  EXPECT_EQ(Dump(ERF::AttrList(fr.Rows)), "Weight:1,2,4,5 Comment:c1,c2,c4,c5");
  // Asked for -1, the grid gives its number of data rows.
  EXPECT_EQ(fr.FrameRowsAttrs->FrameRAEdit->GetDataRowInd(-1), 4);
  fr.StoreBlock();
  EXPECT_EQ(Doubles(b), (VD{1, 2, 3, 4, 7, 8, 9, 10}));
  EXPECT_EQ(Dump(K_GetRArrayAt(At(b, K_dbaRowsAttrs))), "Weight:1,2,4,5 Comment:c1,c2,c4,c5");
}

// Moving the third relation row to the front turns the values 10, 11, 12 into 12, 10, 11 and the
// stamps 0, 3, 6 into 6, 0, 3. Deleting all stamps, in contrast, removes only the stamps: the
// rows, their values and the relation remain.
TEST_F(ERBlockFrames, RelationRowsMovedOrStampsClearedReachTheOtherParts) {
  struct Case {
    const char* what;
    int sub;
    std::function<void(ERF&)> edit;
    VD values;
    V stamps;  // empty: no stamps left
  };
  const std::vector<Case> cases = {
      {"relation row moved", ERF::RelationSub,
       [](ERF& f) { f.FrameRowECDRel->FrRACDRel->MoveGridLine(false, 3, 1); }, {12, 10, 11}, {6, 0, 3}},
      {"every stamp deleted", ERF::TimeSub,
       [](ERF& f) {
         // Selects all three stamp rows. Deleting just some of them is not covered by this case.
         f.FrameRowsTStamps->FrameRAEdit->SetGridSelection(1, 1, 3, 1);
         f.FrameRowsTStamps->FrameRAEdit->Action("DelRow")->trigger();
       },
       {10, 11, 12}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TK_RArray* b = Block(RelArray({D}, {0, 1, 2}), 1, {10, 11, 12});
    Put(b, K_dbaRowsTimeStamps, p3::HeapRef(Stamps(3, 3)));
    ERF fr;
    fr.SetBlock(b);
    ASSERT_TRUE(fr.RowsPageControl->isTabVisible(ERF::TimeSub));
    GoTo(fr, ERF::RowsPage, c.sub);
    c.edit(fr);
    // Leaves the edited page before the other parts are read.
    GoTo(fr, ERF::DataPage);
    EXPECT_EQ(Doubles(fr.Matrix()), c.values);
    // Once the last stamp is gone there must be no array at all, not an empty one.
    EXPECT_EQ(ERF::Stamps(fr.Rows) != nullptr, !c.stamps.empty());
    if (!c.stamps.empty()) {
      EXPECT_EQ(Ints(ERF::Stamps(fr.Rows)), c.stamps);
    }
    EXPECT_NE(fr.Rows.Rel, nullptr);  // the relation stays
    fr.StoreBlock();
    EXPECT_EQ(Doubles(b), c.values);
    const TK_RArray* ts = K_GetRArrayAt(At(b, K_dbaRowsTimeStamps));
    EXPECT_EQ(ts != nullptr, !c.stamps.empty());
    if (ts) {
      EXPECT_EQ(Ints(ts), c.stamps);
    }
    EXPECT_EQ(K_GetDBlockRowsCSDim(b)->ARowCount(), 3);
  }
}

// The counterpart for columns. The values lie row by row, so removing the third of five columns
// takes out 3 and 8, one from each row, and the rest must close up.
TEST_F(ERBlockFrames, DeletedValueColumnsTakeTheirAttributesAlong) {
  // two rows of five columns, the columns described by attributes only
  TK_RArray* b = Block(nullptr, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  Put(b, K_dbaColsAttrs, p3::HeapRef(List(5, "TK_ERDBColAttrsForm")));
  ERF fr;
  fr.SetBlock(b);
  ASSERT_TRUE(fr.PageControl->isTabVisible(ERF::ColsPage));
  EXPECT_TRUE(fr.ColsPageControl->isTabVisible(ERF::AttrsSub));
  EXPECT_FALSE(fr.ColsPageControl->isTabVisible(ERF::RelationSub));
  EXPECT_FALSE(fr.PageControl->isTabVisible(ERF::RowsPage));
  GoTo(fr, ERF::DataPage);
  fr.FrameERDBDataEdit->SetGridSelection(3, 1, 2, 3);  // the third column
  fr.FrameERDBDataEdit->Action("DelCol")->trigger();
  GoTo(fr, ERF::ColsPage, ERF::AttrsSub);
  EXPECT_EQ(Doubles(fr.Matrix()), (VD{1, 2, 4, 5, 6, 7, 9, 10}));
  EXPECT_EQ(Dump(ERF::AttrList(fr.Cols)), "Weight:1,2,4,5 Comment:c1,c2,c4,c5");
  fr.StoreBlock();
  EXPECT_EQ(Doubles(b), (VD{1, 2, 4, 5, 6, 7, 9, 10}));
  // Four columns are left, so the last index is 3. Without this update the eight values would be
  // split into rows of the wrong width.
  EXPECT_EQ(b->HighColumn, 3);
  EXPECT_EQ(Dump(K_GetRArrayAt(At(b, K_dbaColsAttrs))), "Weight:1,2,4,5 Comment:c1,c2,c4,c5");
}

// Attribute arrays shorter than the axis are filled up on opening, from two values to four, and
// then grow to five with the appended column.
TEST_F(ERBlockFrames, ShortColumnAttributeArraysOpenAndStoreWithinTheirArrays) {
  // one row of four columns with two attribute values; a column appended
  TK_RArray* b = Block(nullptr, 4, {1, 2, 3, 4});
  Put(b, K_dbaColsAttrs, p3::HeapRef(List(2, "TK_ERDBColAttrsForm")));
  ERF fr;
  fr.SetBlock(b);
  const TK_RArray* shown = ERF::AttrList(fr.Cols);
  ASSERT_NE(shown, nullptr);
  // Checked before any edit: the filling up is done by SetBlock itself.
  for (int32_t i = 0; i < shown->ElemCount; ++i) EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(shown->ElemPtr(i))), 4);
  // Visits the attribute page once before the column is added, so the filled-up arrays also pass
  // through their grid.
  GoTo(fr, ERF::ColsPage, ERF::AttrsSub);
  GoTo(fr, ERF::DataPage);
  fr.FrameERDBDataEdit->Action("AddCol")->trigger();
  GoTo(fr, ERF::ColsPage, ERF::AttrsSub);
  GoTo(fr, ERF::DataPage);
  fr.StoreBlock();
  EXPECT_EQ(b->HighColumn, 4);
  // With one row, the element count equals the five columns.
  EXPECT_EQ(b->ElemCount, 5);
  const TK_RArray* l = K_GetRArrayAt(At(b, K_dbaColsAttrs));
  ASSERT_NE(l, nullptr);
  for (int32_t i = 0; i < l->ElemCount; ++i) EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(l->ElemPtr(i))), 5);
  // Compares just the 16 characters of the Weight item: the two given values, then zeros for the
  // filled-up and appended columns.
  EXPECT_EQ(Dump(l).substr(0, 16), "Weight:1,2,0,0,0");
}

// Embedded arrays are copied twice, into the frame by SetBlock and back by StoreBlock, so frame
// and block never share one. Archive objects are kept as references in both directions.
TEST_F(ERBlockFrames, EmbeddedPartsAreStoredAsCopiesObjectsByReference) {
  {
    SCOPED_TRACE("embedded relation and stamps");
    TK_RArray* b = Block(RelArray({D}, {0, 1, 2}), 1, {10, 11, 12});
    Put(b, K_dbaRowsTimeStamps, p3::HeapRef(Stamps(3, 3)));
    // Offset 4 is the row relation. The pointer is kept for comparing addresses only.
    const TK_RArray* origRel = K_GetRArrayAt(At(b, 4));
    ERF fr;
    fr.SetBlock(b);
    ASSERT_NE(fr.Rows.Rel, nullptr);
    EXPECT_NE(fr.Rows.Rel, origRel);  // the frame works on its own copy
    fr.StoreBlock();
    const TK_RArray* rel = K_GetRArrayAt(At(b, 4));
    const TK_RArray* ts = K_GetRArrayAt(At(b, K_dbaRowsTimeStamps));
    ASSERT_NE(rel, nullptr);
    ASSERT_NE(ts, nullptr);
    // Different addresses with equal contents prove a copy. A shared array would let later edits
    // in the frame change the stored block.
    EXPECT_NE(rel, fr.Rows.Rel);
    EXPECT_NE(ts, ERF::Stamps(fr.Rows));
    EXPECT_EQ(Ints(rel), (V{0, 1, 2}));
    EXPECT_EQ(Ints(ts), (V{0, 3, 6}));
    // a later edit in the frame leaves the stored block alone
    GoTo(fr, ERF::RowsPage, ERF::RelationSub);
    // No second StoreBlock follows, so this move must stay inside the frame.
    fr.FrameRowECDRel->FrRACDRel->MoveGridLine(false, 3, 1);
    GoTo(fr, ERF::DataPage);
    EXPECT_EQ(Ints(K_GetRArrayAt(At(b, 4))), (V{0, 1, 2}));
    EXPECT_EQ(Ints(K_GetRArrayAt(At(b, K_dbaRowsTimeStamps))), (V{0, 3, 6}));
    EXPECT_EQ(Doubles(b), (VD{10, 11, 12}));
  }
  {
    SCOPED_TRACE("relation and stamp objects");
    TK_RArray* b = Block(nullptr, 1, VD(10, 1.0));
    Put(b, 4, p3::HeapRef(Rel10));
    Put(b, K_dbaRowsTimeStamps, p3::HeapRef(TS10));
    ERF fr;
    fr.SetBlock(b);
    // Objects are remembered as such, which lets StoreBlock write the same references back.
    EXPECT_EQ(fr.Rows.RelObj, Rel10);
    EXPECT_EQ(fr.Rows.TSObj, TS10);
    fr.StoreBlock();
    EXPECT_EQ(K_LoadRef(At(b, 4)), p3::HeapRef(Rel10));
    EXPECT_EQ(K_LoadRef(At(b, K_dbaRowsTimeStamps)), p3::HeapRef(TS10));
    // Showing and storing must not touch the shared stamp object, since other blocks may refer to
    // it.
    EXPECT_EQ(Ints(TS10->R.get()), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
}

// What happens on a length mismatch depends on the axis. A relation object fixes the row count, so
// other stamp counts are refused, while a bare axis or an embedded relation is resized to fit the
// stamps.
TEST_F(ERBlockFrames, StampObjectsAgainstRelationObjectsAndBareAxes) {
  // rows by the relation object of 10 tuples: 12 stamps refused, 10 taken
  {
    TK_RArray* b = Block(nullptr, 1, VD(10, 1.0));
    Put(b, 4, p3::HeapRef(Rel10));
    ERF fr;
    fr.SetBlock(b);
    ASSERT_EQ(fr.Rows.RelObj, Rel10);
    // Twelve stamps against ten tuples: the message is logged and the frame stays as it was, with
    // no stamp object, ten rows and no time tab.
    choices = {TS12};
    fr.SetRowTS->trigger();
    EXPECT_TRUE(Logged("Набор меток времени не соответствует отношению"));
    EXPECT_EQ(fr.Rows.TSObj, nullptr);
    EXPECT_EQ(fr.Matrix()->ARowCount(), 10);
    EXPECT_FALSE(fr.RowsPageControl->isTabVisible(ERF::TimeSub));
    EXPECT_EQ(asked.back(), p3::Ru("Выбор набора меток времени для рядов"));
    choices = {TS10};
    fr.SetRowTS->trigger();
    EXPECT_EQ(fr.Rows.TSObj, TS10);
    // The stamps belong to an archive object here, so the frame shows them without letting them be
    // edited.
    EXPECT_TRUE(fr.FrameRowsTStamps->ReadOnly);
    fr.StoreBlock();
    EXPECT_EQ(K_LoadRef(At(b, K_dbaRowsTimeStamps)), p3::HeapRef(TS10));  // by reference
    EXPECT_EQ(K_LoadRef(At(b, 4)), p3::HeapRef(Rel10));
  }
  // a bare axis of 7 rows follows the 10 stamps; cancel changes nothing
  {
    // Fourteen values in two columns make seven rows.
    TK_RArray* b = Block(nullptr, 2, VD(14, 2.0));
    ERF fr;
    fr.SetBlock(b);
    // The queue is empty at this point, so the choice returns null.
    fr.SetRowTS->trigger();  // cancelled
    EXPECT_EQ(fr.Rows.TS, 0);
    choices = {TS10};
    fr.SetRowTS->trigger();
    // The rows grow from seven to ten while the two columns keep their number.
    EXPECT_EQ(fr.Matrix()->ARowCount(), 10);
    EXPECT_EQ(fr.Matrix()->AColCount(), 2);
    EXPECT_EQ(fr.FrameERDBDataEdit->GetDataRowInd(-1), 10);
    // confirmed without an object: embedded stamps 0, 1, ... over the columns
    choices = {arch};
    fr.SetColTS->trigger();
    // Two columns get two stamps, numbered from 0.
    EXPECT_EQ(Ints(ERF::Stamps(fr.Cols)), (V{0, 1}));
    EXPECT_EQ(asked.back(), p3::Ru("Выбор набора меток времени для колонок"));
    fr.StoreBlock();
    EXPECT_EQ(b->ARowCount(), 10);
    const TK_RArray* cts = K_GetRArrayAt(At(b, K_dbaColsTimeStamps));
    ASSERT_NE(cts, nullptr);
    EXPECT_NE(cts, ERF::Stamps(fr.Cols));  // a copy
    EXPECT_EQ(Ints(cts), (V{0, 1}));
  }
  // an embedded relation and the attributes follow the 10 stamps too
  {
    TK_RArray* b = Block(RelArray({D}, {0, 1, 2}), 1, {1, 2, 3});
    Put(b, K_dbaRowsAttrs, p3::HeapRef(List(3)));
    ERF fr;
    fr.SetBlock(b);
    choices = {TS10};
    fr.SetRowTS->trigger();
    EXPECT_EQ(fr.Matrix()->ARowCount(), 10);
    V cells = {0, 1, 2};
    // The seven rows added to the embedded relation hold -1, so the expected cells are 0, 1, 2
    // followed by seven times -1.
    cells.resize(10, -1);
    EXPECT_EQ(Ints(fr.Rows.Rel), cells);
    EXPECT_EQ(fr.FrameRowsAttrs->FrameRAEdit->GetDataRowInd(-1), 10);
    fr.StoreBlock();
    EXPECT_EQ(K_GetDBlockRowsCSDim(b)->ARowCount(), 10);
    const TK_RArray* l = K_GetRArrayAt(At(b, K_dbaRowsAttrs));
    for (int32_t i = 0; i < TK_RArray::ALength(l); ++i) EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(l->ElemPtr(i))), 10);
  }
}

// The first string of a candidate names the attribute type. Only a list type leads to a list,
// while a missing candidate or another type ends in a message and leaves the rows without
// attributes.
TEST_F(ERBlockFrames, AttributeTypeChoiceRefusesWhatIsNoList) {
  auto selector = [](std::vector<std::vector<const char*>> candidates) {
    auto* s = new TK_TreeViewSelect;
    s->SetSelType(0, TK_SPLDataType(K_isString, 0));
    for (const auto& c : candidates) {
      // Room for the strings at four bytes apiece, zeroed so that storing the first value finds an
      // empty field.
      std::vector<uint8_t> data(c.size() * 4, 0);
      std::string err;
      for (size_t k = 0; k < c.size(); ++k) K_SPLValueFromString(data.data() + 4 * k, c[k], err, TK_SPLDataType(K_isString, 0));
      // Set anew for each candidate before it is added, because candidates differ in length: two
      // strings in one case, three in another.
      s->RecordCount = int32_t(c.size());
      s->AddItem(data.data(), "C");
      // The vector knows only bytes, so the strings stored in it have to be released by hand.
      for (size_t k = 0; k < c.size(); ++k) K_FreeSPLData(data.data() + 4 * k, false, TK_SPLDataType(K_isString, 0));
    }
    return s;
  };
  TK_RArray* b = Block(nullptr, 1, {1, 2, 3});
  ERF fr;
  fr.SetBlock(b);
  struct Case {
    const char* what;
    std::vector<std::vector<const char*>> candidates;
    const char* message;  // null: a list is made
  };
  const std::vector<Case> cases = {
      {"no candidates", {}, "Отсутствуют параметры типа атрибутов"},
      {"an item type", {{"TK_RAListItem", "TK_ERDBRowAttrsForm"}}, "Неверный тип атрибутов - TK_RAListItem"},
      {"a list", {{"TK_RAList", "TK_ERDBRowAttrsForm", "1"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    msgs.log.clear();
    // The test takes the place of the ini loading here: the present selector is deleted before the
    // pointer is replaced.
    delete fr.RowsAttrsSelect;
    fr.RowsAttrsSelect = selector(c.candidates);
    fr.SetRowAttrs->trigger();
    if (c.message) {
      EXPECT_TRUE(Logged(c.message));
      EXPECT_EQ(ERF::AttrList(fr.Rows), nullptr);
      continue;
    }
    TK_RArray* l = ERF::AttrList(fr.Rows);
    ASSERT_NE(l, nullptr);
    ASSERT_GE(l->ElemCount, 1);
    // A new list is sized to the axis at once, three values per attribute for three rows.
    for (int32_t i = 0; i < l->ElemCount; ++i) EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(l->ElemPtr(i))), 3);
    EXPECT_TRUE(fr.RowsPageControl->isTabVisible(ERF::AttrsSub));
    // Setting is blocked while a list exists, so it has to be cleared first. With the list gone
    // nothing describes the rows any more, and their page disappears.
    EXPECT_FALSE(fr.SetRowAttrs->isEnabled());
    fr.ClearRowAttrs->trigger();
    EXPECT_EQ(ERF::AttrList(fr.Rows), nullptr);
    EXPECT_FALSE(fr.PageControl->isTabVisible(ERF::RowsPage));
  }
}

// StoreBlock rewrites the attributes, so what the frame does not edit has to survive and what was
// cleared has to go. The row move also checks that the other parts are still stored correctly
// alongside.
TEST_F(ERBlockFrames, StoreKeepsTheCommonStampAndDropsClearedBlockAttributes) {
  TK_RArray* b = Block(RelArray({D}, {0, 1, 2}), 1, {10, 11, 12});
  uint8_t stamp[13];
  // The bytes all differ, so a shifted or partial copy of the stamp is noticed.
  for (int i = 0; i < 13; ++i) stamp[i] = uint8_t(0xA0 + i);
  std::memcpy(static_cast<uint8_t*>(b->AttrsPtr()) + K_dbaComTimeStamp, stamp, 13);
  Put(b, K_dbaComAttrs, p3::HeapRef(List(1, "TK_ERDBComAttrsForm")));
  Put(b, K_dbaRowsTimeStamps, p3::HeapRef(Stamps(3)));
  ERF fr;
  fr.SetBlock(b);
  EXPECT_FALSE(fr.GBAttrs->isHidden());
  EXPECT_TRUE(fr.ClearDBAttrs->isEnabled());
  // an edit of other parts
  GoTo(fr, ERF::RowsPage, ERF::RelationSub);
  fr.FrameRowECDRel->FrRACDRel->MoveGridLine(false, 3, 1);
  // Returns to the page with the block attributes before clearing them.
  GoTo(fr, ERF::CDInfoPage);
  fr.ClearDBAttrs->trigger();
  EXPECT_TRUE(fr.GBAttrs->isHidden());
  EXPECT_TRUE(fr.SetDBAttrs->isEnabled());
  fr.StoreBlock();
  EXPECT_EQ(std::memcmp(At(b, K_dbaComTimeStamp), stamp, 13), 0);
  // The field must hold no reference at all, not an empty list.
  EXPECT_EQ(K_LoadRef(At(b, K_dbaComAttrs)), 0);
  EXPECT_EQ(Doubles(b), (VD{12, 10, 11}));
  // Stamps 0, 1, 2 followed the third row to the front, in step with the values and the relation.
  EXPECT_EQ(Ints(K_GetRArrayAt(At(b, K_dbaRowsTimeStamps))), (V{2, 0, 1}));
  EXPECT_EQ(Ints(K_GetDBlockRowsCSDim(b)), (V{2, 0, 1}));
}

// Stamps and attributes for two of four rows are filled up on opening, so that moving row 4 to the
// front stays within the arrays. The values become 4, 1, 2, 3.
TEST_F(ERBlockFrames, ShortStampsAndAttributeArraysOpenAndStoreWithinTheirArrays) {
  // four rows, two stamps and two attribute values; then every part edited
  TK_RArray* b = Block(RelArray({D}, {0, 1, 2, 0}), 1, {1, 2, 3, 4});
  Put(b, K_dbaRowsTimeStamps, p3::HeapRef(Stamps(2)));
  Put(b, K_dbaRowsAttrs, p3::HeapRef(List(2)));
  // A list whose arrays hold no values at all, as a further short case.
  Put(b, K_dbaComAttrs, p3::HeapRef(List(0, "TK_ERDBComAttrsForm")));
  ERF fr;
  fr.SetBlock(b);
  // Two stamps have become four before any page was opened.
  EXPECT_EQ(TK_RArray::ALength(ERF::Stamps(fr.Rows)), 4);
  for (int sub : {ERF::RelationSub, ERF::TimeSub, ERF::AttrsSub}) {
    GoTo(fr, ERF::RowsPage, sub);
    if (sub == ERF::RelationSub) fr.FrameRowECDRel->FrRACDRel->MoveGridLine(false, 4, 1);
    // Fills the stamps anew, so only their number is checked afterwards and not their values.
    if (sub == ERF::TimeSub) fr.FrameRowsTStamps->BtFillClick();
  }
  GoTo(fr, ERF::DataPage);
  fr.StoreBlock();
  EXPECT_EQ(Doubles(b), (VD{4, 1, 2, 3}));
  EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(At(b, K_dbaRowsTimeStamps))), 4);
  const TK_RArray* l = K_GetRArrayAt(At(b, K_dbaRowsAttrs));
  ASSERT_NE(l, nullptr);
  for (int32_t i = 0; i < l->ElemCount; ++i) EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(l->ElemPtr(i))), 4);
  // The moved row had no attributes of its own, so its filled-up values come first: weight 0 and
  // an empty comment. The last row has the same for the same reason.
  EXPECT_EQ(Dump(l), "Weight:0,1,2,0 Comment:,c1,c2,");
}

// Writes the layout of one frame and reads it into a second one, so the values found there can
// only come from the ini.
TEST_F(ERBlockFrames, LayoutKeysAreWrittenAndReadBack) {
  TK_RArray* b = Block(nullptr, 1, {1, 2});
  Put(b, K_dbaRowsAttrs, p3::HeapRef(List(2)));
  Put(b, K_dbaRowsTimeStamps, p3::HeapRef(Stamps(2)));
  ERF fr;
  fr.SetBlock(b);
  GoTo(fr, ERF::RowsPage, ERF::AttrsSub);
  fr.FrameRowsTStamps->TSStep = 5;
  fr.StateToMemIni("FormXFER");
  EXPECT_EQ(N_MemIniToInt("FormXFER", "PC.TabIndex", -1), ERF::RowsPage);
  EXPECT_EQ(N_MemIniToInt("FormXFER", "RPC.TabIndex", -1), ERF::AttrsSub);
  EXPECT_EQ(N_MemIniToInt("FormXFER", "RowsTSStep", -1), 5);
  // The column step was left alone and is written with its initial value, 1.
  EXPECT_EQ(N_MemIniToInt("FormXFER", "ColsTSStep", -1), 1);
  std::string vis;
  N_MemIniToString("FormXFER", "GBAttrs.Visible", "", vis);
  // This block has no common attributes, so their group is hidden.
  EXPECT_EQ(vis, "False");
  EXPECT_GT(N_MemIniToInt("FormXFER", "GBRel.Width", -1), 0);
  ERF again;
  again.SetBlock(b);
  // Read after SetBlock, because the tabs to be selected become visible only once the block is
  // known.
  again.MemIniToState("FormXFER");
  EXPECT_EQ(again.PageControl->currentIndex(), ERF::RowsPage);
  EXPECT_EQ(again.RowsPageControl->currentIndex(), ERF::AttrsSub);
  EXPECT_EQ(again.FrameRowsTStamps->TSStep, 5);
  // missing keys keep the current values
  again.MemIniToState("Nothing");
  EXPECT_EQ(again.PageControl->currentIndex(), ERF::RowsPage);
  EXPECT_EQ(again.FrameRowsTStamps->TSStep, 5);
}

// Transposing exchanges the captions of the two structure pages and the texts of their relation
// actions along with the data. The texts are taken beforehand, so the test needs no fixed wording
// for the swap itself.
TEST_F(ERBlockFrames, TransposingSwapsTheStructureCaptionsAndActions) {
  TK_RArray* b = Block(RelArray({D}, {0, 1, 2}), 1, {1, 2, 3});
  Put(b, K_dbaColsTimeStamps, p3::HeapRef(Stamps(1)));
  ERF fr;
  fr.SetBlock(b);
  auto tab = [&](int page) { return p3::FromQString(fr.PageControl->tabText(page)); };
  const std::string rows = tab(ERF::RowsPage), cols = tab(ERF::ColsPage);
  const QString setRow = fr.SetRowCDRel->text(), setCol = fr.SetColCDRel->text();
  fr.TranspCurFrame->trigger();
  EXPECT_EQ(tab(ERF::RowsPage), cols);
  EXPECT_EQ(tab(ERF::ColsPage), rows);
  EXPECT_EQ(fr.SetRowCDRel->text(), setCol);
  EXPECT_EQ(fr.SetColCDRel->text(), setRow);
  // a block shown again starts from the creation captions
  fr.SetBlock(b);
  EXPECT_EQ(tab(ERF::RowsPage), p3::Ru("Структура рядов"));
}

// Without the fixture's relation and time-stamp objects: the archive holds
// the dimensions and the block only.
struct ERBlockStore : ERBlockFrames {
  // Skips the parent's SetUp on purpose. Its pointers then stay null and the choice hooks are not
  // installed.
  void SetUp() override { EditorsTest::SetUp(); }
  void TearDown() override {
    // the archive forms' shared buffers
    delete K_UDSerialBuf;
    K_UDSerialBuf = nullptr;
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    // Works without the parent's SetUp: the hook scope is empty, and made holds just what the test
    // itself created through Block, here nothing.
    ERBlockFrames::TearDown();
  }
};

// Edits a block object that carries all kinds of row parts, stores it, then writes and reads the
// whole archive in both forms. The copy must compare equal to the original.
TEST_F(ERBlockStore, AStoredBlockObjectReloadsEqualFromTextAndBinary) {
  TK_UDCSDBlock* eb =
      TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_ERDBDouble"), "EB", 0, 0, "EB", arch, 3, true);
  ASSERT_NE(eb, nullptr);
  TK_RArray* b = eb->R.get();
  ASSERT_EQ(b->ARowCount(), 3);
  SetDoubles(b, {10, 11, 12});
  Put(b, 4, p3::HeapRef(RelArray({D}, {0, 1, 2})));
  Put(b, K_dbaRowsTimeStamps, p3::HeapRef(Stamps(3, 3)));
  Put(b, K_dbaRowsAttrs, p3::HeapRef(List(3)));
  Put(b, K_dbaComAttrs, p3::HeapRef(List(1, "TK_ERDBComAttrsForm")));
  ERF fr;
  fr.SetBlock(b);
  GoTo(fr, ERF::RowsPage, ERF::RelationSub);
  fr.FrameRowECDRel->FrRACDRel->MoveGridLine(false, 3, 1);
  fr.StoreBlock();
  EXPECT_EQ(Doubles(b), (VD{12, 10, 11}));
  // embedded parts are stored as copies of the frame's working arrays
  EXPECT_NE(K_GetRArrayAt(At(b, K_dbaRowsTimeStamps)), ERF::Stamps(fr.Rows));
  EXPECT_NE(K_GetRArrayAt(At(b, 4)), fr.Rows.Rel);
  EXPECT_NE(K_GetRArrayAt(At(b, K_dbaRowsAttrs)), ERF::AttrList(fr.Rows));
  // Weights and comments followed the third row to the front, like the values above.
  EXPECT_EQ(Dump(K_GetRArrayAt(At(b, K_dbaRowsAttrs))), "Weight:3,1,2 Comment:c3,c1,c2");
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    // Starts as true, so a helper that never reports back fails the check below.
    bool stopped = true;
    TN_UDBase* copy = CopyThroughArchiveForm(arch, text, stopped);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(stopped);
    // Gives the copy a reference of its own until ReleaseArchive at the end of the pass.
    copy->RefCounter = 1;
    constexpr int kErtMask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase;
    // On a failure the comparison's own log is printed, when there is one, to show where the trees
    // differ.
    EXPECT_TRUE(TN_UDBase::CompareTree(arch, copy, kErtMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
    auto* again = K_AsUDCSDBlock(copy->DirChildByObjName("EB"));
    ASSERT_NE(again, nullptr);
    // Checked by value as well, so the moved order 6, 0, 3 is known to come from the reloaded
    // data.
    EXPECT_EQ(Ints(K_GetRArrayAt(At(again->R.get(), K_dbaRowsTimeStamps))), (V{6, 0, 3}));
    // the copy's dimensions hold their children as the original's do
    if (TN_UDBase* dims = copy->DirChildByObjName(K_CDimsRoot->ObjName.str()))
      for (int i = 0, n = dims->DirLength(); i < n; ++i)
        if (TK_UDCDIM* d = K_AsUDCDim(dims->GetDEChild(i))) d->ClearChilds();
    ReleaseArchive(copy);
  }
}

}  // namespace
