// The record-array editor form: the frame description it chooses, the kept
// view number, the form variable, nested editors at the mouse, "To
// Marked", the apply modes of OK and Close, the "Debug" menu, a variable
// that holds a record-array object, and the current-cell adapter.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QStatusBar>

#include <optional>

#include "base/ini_values.h"
#include "base/show_info.h"
#include "draw/hooks.h"
#include "draw/tree_utils.h"
#include "draw/ui/form_placement.h"
#include "editor_forms_fixture.h"
#include "editors/objects_tree.h"
#include "forms/frame_descriptions.h"
#include "hooks_scope.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

using namespace edtest;

namespace {

// Starts from an empty set, so a bit left out of the list is expected to be off, not ignored.
TK_RAFrModeFlags Bits(std::initializer_list<int32_t> bits) {
  TK_RAFrModeFlags m;
  for (int32_t b : bits) m.Include(b);
  return m;
}

// Turns a flag set into text so that a failed comparison prints the bit numbers; bits 12, 14 and
// 25 give "12 14 25 ". A flag numbered 40 or above would escape the comparison.
std::string BitList(const TK_RAFrModeFlags& m) {
  std::string s;
  for (int32_t b = 0; b < 40; ++b)
    if (m.Has(b)) s += std::to_string(b) + " ";
  return s;
}

// The objects-tree window of the tests: marked objects given by the test.
struct FakeTree : TN_ObjectsTreeWindow {
  // Plain pointers: the fake neither adds nor drops references, so the test must keep the objects
  // alive while the tree is registered.
  std::vector<TN_UDBase*> marked;
  // The first marked object doubles as the current one, and an empty list means there is none.
  TN_UDBase* CurrentObject() const override { return marked.empty() ? nullptr : marked[0]; }
  std::vector<TN_UDBase*> MarkedObjects() const override { return marked; }
};

struct RAEditFormTest : EditorFormsTest {
  // Held in an optional because the hook goes in after the base SetUp and comes out before the
  // base TearDown, not when the fixture is built.
  std::optional<p3test::HooksScope<TN_WorkAreaHooks>> workArea;
  void SetUp() override {
    EditorFormsTest::SetUp();
    // A fixed rectangle, 0 to 999 by 0 to 799, makes the window placement independent of the real
    // screen.
    workArea.emplace(N_SetWorkAreaHooks, TN_WorkAreaHooks{[] { return TRect{0, 0, 999, 799}; }});
  }
  void TearDown() override {
    workArea.reset();
    // The registered tree is a local of a test body, so the global pointer has to be cleared
    // before another test opens a form.
    N_SetObjectsTreeWindow(nullptr);
    // The debug flags are global as well, and the menu test leaves them at 3.
    N_MEDebFlags = 0;
    EditorFormsTest::TearDown();
  }
  // Hands out an object with one record and one extra reference, which the caller gives back with
  // TN_UDBase::ReleaseRef.
  TK_UDRArray* NewValsObject() {
    TK_UDRArray* o = K_DescrCreateUDInstance(Descr("TEdVals"), 1);
    ++o->RefCounter;
    return o;
  }
};

}  // namespace

TEST_F(RAEditFormTest, ChoosesTheFrameDescription) {
  // Ties the type name to a description, which the row with an empty description name relies on.
  // The TGridRec row reaches the same description by naming it.
  K_RegRAFormDescr("TEdVals", "TEdValsView");
  const TK_RAFrModeFlags fixed = Bits({3, 8, 9, 10, 14, 25});
  const TK_RAFrModeFlags byFields = Bits({12, 14, 25});
  // The set for one column is the fixed set plus bit 1; the one for several columns adds 12 and 16
  // to 19 to that.
  const TK_RAFrModeFlags oneD = Bits({1, 3, 8, 9, 10, 14, 25});
  const TK_RAFrModeFlags twoD = Bits({1, 3, 8, 9, 10, 12, 14, 16, 17, 18, 19, 25});
  const struct {
    const char* type;
    const char* descr;
    int32_t cols;  // columns of the array (0: a record)
    const char* want;
    TK_RAFrModeFlags modes;
  } rows[] = {
      {"TN_LogFont", "", 0, "TN_LogFontEdForm", fixed},
      {"arrayof TN_NFont", "", 1, "TN_NFontFormDescr", fixed},
      {"arrayof TGridRec", "TEdValsView", 1, "TEdValsView", fixed},   // a given name
      {"arrayof TEdVals", "", 1, "TEdValsView", fixed},               // the registered one
      {"TN_MRectSize", "", 0, "", byFields},                          // none: from the fields
      {"TN_MRectSize", "NoSuchType", 0, "", byFields},                // a name of no type
      {"arrayof Double", "", 1, "", oneD},
      {"arrayof Double", "", 3, "", twoD},
  };
  for (const auto& r : rows) {
    std::string elem = r.type;
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The prefix has eight characters, hence substr(8) for the element type.
    const bool isArray = elem.rfind("arrayof ", 0) == 0;
    if (isArray) elem = elem.substr(8);
    uint8_t var[16] = {};
    TK_RArray* a = nullptr;
    // The form gets the address of the variable that holds the array, or, for a plain record, the
    // address of the record itself.
    void* data = var;
    if (isArray) {
      // Six elements are created for the three-column case because 3 columns by 2 rows need
      // exactly six.
      a = K_RCreateByTypeCode(r.cols == 3 ? 6 : 2, 0, TypeOf(elem.c_str()));
      if (r.cols == 3) a->ASetColsRows(3, 2);
      K_PutRArrayAt(var, a);
    } else {
      // Here the one-element array is just storage for the record, so it has to live until the
      // form is closed.
      a = K_RCreateByTypeCode(1, 0, TypeOf(elem.c_str()));
      data = a->ElemPtr(0);
    }
    TN_RAEditForm* f = N_PrepRAEditForm(0, nullptr, data, r.type, r.descr, nullptr, nullptr, nullptr);
    EXPECT_EQ(f->FrameDescrName, r.want) << r.type << " " << r.descr;
    EXPECT_EQ(f->FrameDescrObj != nullptr, *r.want != 0) << r.type;
    EXPECT_EQ(BitList(f->FrameModeSet), BitList(r.modes)) << r.type << " " << r.descr;
    // The form offers the switch to the other view: one column shows the 2D action, three columns
    // show the 1D action.
    if (std::string(r.type) == "arrayof Double") {
      EXPECT_EQ(f->aAEEditAs2DRArray->isVisible(), r.cols == 1) << r.cols;
      EXPECT_EQ(f->aAEEditAs1DRArray->isVisible(), r.cols == 3) << r.cols;
      EXPECT_EQ(f->RAEditFrame->MatrixPaths != 0, r.cols == 3);
    }
    f->close();
    ProcessDeferredDeletes();
    // In the array case the array is read back from the variable, so what gets released is
    // whatever the variable holds after the form has closed.
    TK_RArray::ARelease(isArray ? K_GetRArrayAt(var) : a);
  }
}

TEST_F(RAEditFormTest, EditAs1DAnd2DSwitchTheView) {
  K_PutRArrayAt(slot, K_RCreateByTypeCode(6, 0, TK_SPLDataType(K_isDouble, 0)));
  K_GetRArrayAt(slot)->ASetColsRows(3, 2);
  TN_RAEditForm* f = N_PrepRAEditForm(0, nullptr, slot, "arrayof Double", "", nullptr, nullptr, nullptr);
  // Passing -1 asks for the count instead of an index: 3 columns and 2 rows here.
  EXPECT_EQ(f->RAEditFrame->GetDataColInd(-1), 3);
  EXPECT_EQ(f->RAEditFrame->GetDataRowInd(-1), 2);
  f->aAEEditAs1DRArray->trigger();
  EXPECT_EQ(f->RAEditFrame->MatrixPaths, 0);
  EXPECT_EQ(f->RAEditFrame->minimumWidth(), 230);
  EXPECT_FALSE(f->FrameModeSet.Has(K_ramColNumbers));
  // The product is compared, so the check holds whether the six elements lie in a row or in a
  // column.
  EXPECT_EQ(f->RAEditFrame->GetDataRowInd(-1) * f->RAEditFrame->GetDataColInd(-1), 6);
  f->aAEEditAs2DRArray->trigger();
  EXPECT_EQ(f->RAEditFrame->minimumWidth(), 300);
  // Three columns come back, so the detour through the 1D view does not lose the 3 by 2 shape.
  EXPECT_EQ(f->RAEditFrame->GetDataColInd(-1), 3);
  f->close();
}

TEST_F(RAEditFormTest, KeepsTheViewAndTheFormVariable) {
  NewVals(1);
  TN_RAEditForm* var = nullptr;
  TN_RAEditForm* first = OpenValsEditor(&var);
  EXPECT_EQ(var, first);
  // A position the test can recognise; the second form must take it over from the first.
  first->SetLeftTop(40, 50);
  QPointer<TN_RAEditForm> firstGuard(first);
  // Opening with the same variable and no record-array owner closes the form it held. The deletion
  // is deferred, so the guard turns null after the pending deletes have run.
  TN_RAEditForm* second = OpenValsEditor(&var);
  ProcessDeferredDeletes();
  EXPECT_TRUE(firstGuard.isNull());  // the old one is closed
  EXPECT_EQ(var, second);
  EXPECT_EQ(second->Left(), 40);
  EXPECT_EQ(second->Top(), 50);
  bool named = false;
  // The entry in the run-on-close list is what resets the form variable when the form goes away.
  for (int32_t i = 0; i < second->BFRunOnCloseList->Count(); ++i)
    named |= second->BFRunOnCloseList->Items(i)->Name == "Clear_PRAEditForm";
  EXPECT_TRUE(named);
  // Opened from a record-array editor the old form stays open.
  TN_RAEditForm* nested =
      N_PrepRAEditForm(0, &var, ValsVar(), "arrayof TEdVals", "", nullptr, nullptr, second);
  ProcessDeferredDeletes();
  EXPECT_FALSE(second->IsClosed());
  EXPECT_EQ(var, nested);
  // The view number is written on closing and read back below from the "StructType" key.
  nested->CurView = 5;
  nested->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(var, nullptr);  // cleared by the closing form
  EXPECT_EQ(N_MemIniToInt("N_RaEdF", "StructType", -1), 5);
  second->close();
}

TEST_F(RAEditFormTest, NestedEditorAtTheCursorInsideTheWorkArea) {
  NewVals(1);
  TK_RArray* cells = K_RCreateByTypeCode(2, 0, TypeOf("TN_TaCell"));
  K_PutRArrayAt(Field(0, "Cells"), cells);
  TN_RAEditForm* f = OpenValsEditor();
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Cells", 0));
  void* cell = f->RAEditFrame->CellPtr(f->RAEditFrame->CurDataCol, 0);
  // The second cursor lies 9 pixels from the corner of the work area, so a window placed there has
  // to be moved to fit.
  const struct {
    QPoint cursor;
    bool inside;
  } rows[] = {{{100, 100}, true}, {{990, 790}, false}};
  for (const auto& r : rows) {
    QCursor::setPos(r.cursor);
    // Some platforms do not let a program move the cursor, so the real position is read back and
    // the exact placement is checked just when the move worked.
    const QPoint at = QCursor::pos();
    TN_RAEditForm* n = N_EditRAFieldInRAEditForm(cell, f->RAEditFrame);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->BFOwnerForm, f);
    EXPECT_EQ(n->EditedTypeName, K_GetSPLTypeName(f->RAEditFrame->ColumnAt(f->RAEditFrame->CurDataCol)->FieldType));
    EXPECT_EQ(n->RAEditFrame->GetDataRowInd(-1), 2);
    // The placement's rectangle: the window's position and its client size.
    const QRect g(n->x(), n->y(), n->width(), n->height());
    EXPECT_GE(g.left(), 0);
    EXPECT_GE(g.top(), 0);
    EXPECT_LE(g.right(), 999);
    EXPECT_LE(g.bottom(), 799);
    if (r.inside && at == r.cursor) {
      EXPECT_EQ(n->x(), at.x());
      // The window opens 16 pixels below the cursor: a cursor at 100, 100 gives a window at 100,
      // 116.
      EXPECT_EQ(n->y(), at.y() + 16);
    }
    n->close();
  }
}

TEST_F(RAEditFormTest, ToMarkedWritesTheMarkedObjects) {
  NewVals(1);
  TK_UDRArray* a = NewValsObject();
  TK_UDRArray* b = NewValsObject();
  FakeTree tree;
  TN_RAEditForm* f = OpenValsEditor();
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Int", 0));
  // Writes into the form's working copy; Apply is what carries 77 to the edited variable and to
  // the marked objects.
  Put<int32_t>(f->RAEditFrame->CellPtr(f->RAEditFrame->CurDataCol, 0), 77);
  f->cbApplyToMarked->setChecked(true);
  f->bnApplyClick();  // no objects-tree window: nothing, no message
  EXPECT_EQ(f->StatusText(), "");
  EXPECT_EQ(Get<int32_t>(Field(0, "Int")), 77);
  tree.marked = {a, b};
  N_SetObjectsTreeWindow(&tree);
  f->bnApplyClick();
  EXPECT_EQ(f->StatusText(), "2  UObject(s) changed");
  // The number is read from the start of the record, where the Int field lies.
  for (TK_UDRArray* o : {a, b}) EXPECT_EQ(Get<int32_t>(o->ElemPtr(0)), 77);
  f->close();
  TN_UDBase::ReleaseRef(a);
  TN_UDBase::ReleaseRef(b);
}

TEST_F(RAEditFormTest, ApplyModesOfOKAndClose) {
  NewVals(1);
  std::vector<int32_t> modes;
  // No form variable is passed, so each call opens a separate form whose apply callback appends
  // its mode to the list.
  auto open = [&] {
    return N_PrepRAEditForm(0, nullptr, ValsVar(), "arrayof TEdVals", "",
                            [&](TN_RAEditForm*, int32_t m) { modes.push_back(m); }, nullptr, nullptr);
  };
  open()->bnOKClick();
  EXPECT_EQ(modes, std::vector<int32_t>{0});
  modes.clear();
  {
    HeldKey shift(p3::VK_SHIFT);
    open()->bnOKClick();
  }
  // OK with Shift applies three times, and the order counts: mode 0 twice, then mode 2. Without
  // Shift it is mode 0 once.
  EXPECT_EQ(modes, (std::vector<int32_t>{0, 0, 2}));
  modes.clear();
  {
    HeldKey shift(p3::VK_SHIFT);
    open()->bnCancelClick();
  }
  // Close applies nothing by itself, but with Shift held it makes one call with mode 1.
  EXPECT_EQ(modes, std::vector<int32_t>{1});
  modes.clear();
  open()->bnCancelClick();
  EXPECT_TRUE(modes.empty());
}

TEST_F(RAEditFormTest, DebugMenuFollowsTheDebugFlags) {
  NewVals(1);
  // Bit 0 alone decides: 1 and 3 show the menu, 0 and 2 leave it hidden.
  for (uint8_t flags : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)}) {
    N_MEDebFlags = flags;
    TN_RAEditForm* f = OpenValsEditor();
    EXPECT_EQ(f->miDebug->menuAction()->isVisible(), (flags & 1) != 0) << int(flags);
    EXPECT_FALSE(f->CompMMI->menuAction()->isVisible());
    f->close();
  }
}

TEST_F(RAEditFormTest, VariableHoldingARecordArrayObject) {
  TK_UDRArray* o = NewValsObject();
  Put<int32_t>(static_cast<uint8_t*>(o->ElemPtr(0)), 5);
  uint8_t var[4];
  K_PutUDRefAt(var, o);
  TN_RAEditForm* f = N_PrepRAEditForm(2, nullptr, var, "TEdVals", "", nullptr, nullptr, nullptr);
  // The form edits the array slot inside the object, not the four-byte variable that refers to the
  // object.
  EXPECT_EQ(f->EditedRAVar, K_UDRArraySlot(o));
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Int", 0));
  EXPECT_EQ(Get<int32_t>(f->RAEditFrame->CellPtr(f->RAEditFrame->CurDataCol, 0)), 5);
  f->close();
  ProcessDeferredDeletes();
  TN_UDBase::ReleaseRef(o);
}

TEST_F(RAEditFormTest, CurrentFieldInfoAndTheCellAdapter) {
  NewVals(1);
  K_PutRArrayAt(Field(0, "Cells"), K_RCreateByTypeCode(3, 0, TypeOf("TN_TaCell")));
  TN_RAEditForm* f = OpenValsEditor();
  TN_GridFrameCells cells(f->RAEditFrame);
  TN_CurRAFrFieldInfo info;
  // Column -1 stands for no current cell; both the adapter and the form must then answer -1.
  f->RAEditFrame->CurDataCol = -1;
  N_GetCurRAFrFieldInfo(&cells, info);
  EXPECT_EQ(info.TypeCode, -1);
  f->GetCurFieldInfo();
  EXPECT_EQ(f->CurField.DataCol, -1);

  ASSERT_TRUE(SetCell(f->RAEditFrame, "Cells", 0));
  N_GetCurRAFrFieldInfo(&cells, info);
  EXPECT_EQ(info.TypeCode, TypeOf("TN_TaCell").TypeCode);
  EXPECT_EQ(info.DataPtr, f->RAEditFrame->CellPtr(f->RAEditFrame->CurDataCol, 0));
  f->GetCurFieldInfo();
  EXPECT_EQ(f->CurField.ColName, "Cells");
  EXPECT_EQ(f->CurField.RAVar, info.DataPtr);
  EXPECT_EQ(f->CurField.Type.TypeCode, TypeOf("TN_TaCell").TypeCode);
  // The type code describes the element, while the form's type name keeps the "arrayof" prefix.
  EXPECT_EQ(f->CurField.TypeName, "arrayof TN_TaCell");
  EXPECT_FALSE(f->CurField.DataPath.empty());

  ASSERT_TRUE(SetCell(f->RAEditFrame, "Dbl", 0));
  N_GetCurRAFrFieldInfo(&cells, info);
  EXPECT_EQ(info.TypeCode, K_isDouble);
  // The same info record held the Cells pointer a moment ago, so null here also shows that a
  // scalar field clears it.
  EXPECT_EQ(info.DataPtr, nullptr);
  f->close();
}
