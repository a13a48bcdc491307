// The record-array editor's special edit actions (offscreen): code-space
// items from the open code-space editor into fields and into runs of
// code-space item records, a table component sized from the spreadsheet's
// selection (the recording office fake) and through the size dialog, and
// the edited object's info string.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "codes/current_archive.h"
#include "codes/data_spaces.h"
#include "codes/ui/space_editor.h"
#include "comp/query_component.h"
#include "comp/table_component.h"
#include "component_views_fixture.h"
#include "draw/office_fake.h"
#include "forms/hooks.h"
#include "platform/format.h"
#include "platform/text.h"
#include "spl/compiler.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

namespace {

// A code-space item record as the unit lays it out: space, then code.
struct CSItem {
  TN_UDBase* Space;
  std::string Code;
  bool operator==(const CSItem& o) const { return Space == o.Space && Code == o.Code; }
};
void PrintTo(const CSItem& i, std::ostream* os) {
  *os << "{" << (i.Space ? std::string(i.Space->ObjName.view()) : std::string("nil")) << ", " << i.Code << "}";
}

std::string SlotText(const void* slot) {
  const p3::HRef r = K_LoadRef(slot);
  return r ? std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))) : std::string();
}
void PutSlotText(void* slot, const std::string& s) {
  p3::hstr::Release(K_LoadRef(slot));
  K_StoreRef(slot, s.empty() ? 0 : p3::hstr::New(s.data(), s.size()));
}

std::vector<CSItem> Items(const TK_RArray* a) {
  std::vector<CSItem> r;
  for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) {
    const auto* rec = static_cast<const uint8_t*>(a->ElemPtr(i));
    r.push_back({K_GetUDRefAt(rec), SlotText(rec + 4)});
  }
  return r;
}

struct SpecialEditTest : comptest::CompViewsTest {
  TN_UDBase* arch = nullptr;
  TK_UDDCSpace* reg = nullptr;
  TK_UDUnit* wholeUnit = nullptr;
  uint32_t csVar = 0;  // an arrayof TN_CodeSpaceItem the grids edit
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  // The string dialog: what it was asked, and its answer (nullopt: Cancel).
  std::vector<std::string> asked;
  std::optional<std::string> answer;

  void SetUp() override {
    CompViewsTest::SetUp();
    K_RegisterUDRArrayClass();
    K_RegisterDCSpaceClasses();
    arch = p3test::NewCurrentArchive();
    reg = K_CreateDCSpace("Reg", "Regions");
    const char* codes[] = {"01", "02", "03", "04"};
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = reg->ItemsArray(k);
      a->ASetLength(4);
      for (int32_t i = 0; i < 4; ++i) PutSlotText(a->ElemPtr(i), k == 0 ? codes[i] : "n" + std::string(codes[i]));
    }
    reg->InitFullSSpace(4);
    // A description showing the whole code-space item record in one column.
    p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
    ASSERT_TRUE(
        K_CompileSPLUnitText("unit TestCSItemDescr;\nuses K_Routines, K_FrameTypes;\n"
                             "type TTestCSItemWholeDescr = class\n"
                             "  Common: TK_RAFrDescr;\n"
                             "  Columns: arrayof TK_RAFColDescr;\n"
                             "  constructor Create();\n"
                             "end;\n"
                             "constructor TTestCSItemWholeDescr!Create();\n"
                             "begin\n"
                             "  SetLength(adr(self!Columns), 1);\n"
                             "  self!Columns[0]!Name := 'Item';\n"
                             "  self!Columns[0]!Caption := 'Item';\n"
                             "end;\n",
                             wholeUnit))
        << errors.last;
    TN_DialogHooks d = N_DialogHooks();
    d.EditStringDlg = [this](std::string& text, const std::string& caption, int32_t, const std::string&) {
      asked.push_back(caption + "|" + text);
      if (!answer) return false;
      text = *answer;
      return true;
    };
    dialogScope.emplace(N_SetDialogHooks, d);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    ProcessDeferredDeletes();
    dialogScope.reset();
    TK_RArray::ARelease(K_GetRArrayAt(&csVar));
    csVar = 0;
    // the components first: their parameters may hold the code space
    for (TN_UDBase* o : kept) {
      o->RefCounter = 1;
      TN_UDBase::ReleaseRef(o);
    }
    kept.clear();
    K_CurArchive = nullptr;
    K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
    CompViewsTest::TearDown();
  }

  // csVar := records with the codes, no space.
  void MakeItems(const std::vector<std::string>& codes) {
    TK_RArray::ARelease(K_GetRArrayAt(&csVar));
    TK_RArray* a = K_RCreateByTypeName("TN_CodeSpaceItem", int32_t(codes.size()), 1);
    for (size_t i = 0; i < codes.size(); ++i) PutSlotText(static_cast<uint8_t*>(a->ElemPtr(int32_t(i))) + 4, codes[i]);
    K_PutRArrayAt(&csVar, a);
  }
  // The editor on csVar with the description (empty: by fields).
  TN_RAEditForm* OpenItems(const std::string& descr) {
    return N_PrepRAEditForm(0, nullptr, &csVar, "arrayof TN_CodeSpaceItem", descr, nullptr, nullptr, nullptr);
  }
  // The code-space editor open on reg with items first .. first+count-1.
  void ChooseItems(int32_t first, int32_t count) {
    K_ShowDCSpaceEditor(reg, first, count, 1, nullptr);
    ASSERT_NE(K_DCSpaceEditorForm(), nullptr);
    K_DCSpaceEditorForm()->SelectRows(first, count);  // also when it was open already
    TK_UDDCSpace* s = nullptr;
    int32_t f = -1, c = -1;
    K_GetDCSpaceEditorState(s, f, c);
    ASSERT_EQ(s, reg);
    ASSERT_EQ(f, first);
    ASSERT_EQ(c, count);
  }
  // Record lines top..bottom selected in the column (1: the first record),
  // the current cell the column's in the first of them.
  static void SelectRows(TN_RAEditForm* f, const char* column, int32_t top, int32_t bottom) {
    TK_FrameRAEdit* fr = f->RAEditFrame;
    const int32_t col = fr->IndexOfColumn(column);
    ASSERT_GE(col, 0) << column;
    fr->SetDataSelection(col, top - 1, bottom - 1, col);
    fr->CurDataCol = col;
    fr->CurDataRow = top - 1;
  }
  // The selected record lines (first, last), whichever way the grid is turned.
  static std::pair<int32_t, int32_t> SelectedRecordLines(TN_RAEditForm* f) {
    const TK_FrameRAEdit* fr = f->RAEditFrame;
    return fr->Modes.Has(K_ramFieldsInCols) ? std::make_pair(fr->Selection.Top, fr->Selection.Bottom)
                                            : std::make_pair(fr->Selection.Left, fr->Selection.Right);
  }
  std::vector<CSItem> CsItems() const { return Items(K_GetRArrayAt(&csVar)); }
};

// Every refusal is a status and leaves the records as they were.
TEST_F(SpecialEditTest, SetCSRefusalsLeaveTheDataAlone) {
  const struct {
    const char* what;
    int editor;  // 0 no code-space editor, 1 open without a selection, 2 open with items 1..2
    bool noColumn;
    const char* descr;
    const char* column;
    const char* status;
  } cases[] = {
      {"no code-space editor", 0, false, "TN_CSItem1FormDescr", "CSICode", "Choose CS Item"},
      {"no item selected", 1, false, "TN_CSItem1FormDescr", "CSICode", "CS Item(s) not Selected!"},
      {"no current column", 2, true, "TN_CSItem1FormDescr", "CSICode", "No Selected Items!"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (TK_FormDCSpace* e = K_DCSpaceEditorForm()) {
      e->close();
      ProcessDeferredDeletes();
    }
    MakeItems({"a", "b", "c"});
    const std::vector<CSItem> before = CsItems();
    if (k.editor >= 1) {
      K_ShowDCSpaceEditor(reg, 0, 0, 1, nullptr);
      K_DCSpaceEditorForm()->FrameRAEdit->SetGridSelection(-2, -2, -2, -2);
    }
    if (k.editor == 2) ChooseItems(1, 2);
    TN_RAEditForm* f = OpenItems(k.descr);
    SelectRows(f, k.column, 1, 1);
    if (k.noColumn) f->RAEditFrame->CurDataCol = -1;
    f->aSESetCSAndCSCode->trigger();
    EXPECT_EQ(Status(f), k.status);
    f->bnApplyClick();
    EXPECT_EQ(CsItems(), before);
    if (k.editor == 0) {
      EXPECT_NE(K_DCSpaceEditorForm(), nullptr) << "the code-space editor is opened to choose";
    }
    f->close();
    ProcessDeferredDeletes();
  }
}

// A code-space item field in a grid of another record type: several
// records cannot be replaced there.
TEST_F(SpecialEditTest, SetCSItemsOutsideAnItemArrayIsRefused) {
  uint32_t var = 0;
  K_PutRArrayAt(&var, K_RCreateByTypeName("TN_CQ1Elem", 3, 1));
  ChooseItems(0, 2);
  TN_RAEditForm* f = N_PrepRAEditForm(0, nullptr, &var, "arrayof TN_CQ1Elem", "", nullptr, nullptr, nullptr);
  SelectRows(f, "QECode", 1, 2);
  f->aSESetCSAndCSCode->trigger();
  EXPECT_EQ(Status(f), "Not an arrayof TN_CodeSpaceItem!");
  f->bnApplyClick();
  const TK_RArray* a = K_GetRArrayAt(&var);
  ASSERT_EQ(TK_RArray::ALength(a), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const auto* rec = static_cast<const TN_CQ1Elem*>(a->ElemPtr(i));
    EXPECT_EQ(rec->QECode.CSIUDCSpace.Get(), nullptr) << i;
  }
  f->close();
  ProcessDeferredDeletes();
  TK_RArray::ARelease(K_GetRArrayAt(&var));
}

// The field the column's parameter names gets the space ("CSUObj") or the
// first chosen code ("CSCode"); a column without the parameter keeps its value.
TEST_F(SpecialEditTest, SetCSFillsTheFieldTheParameterNames) {
  const struct {
    const char* what;
    const char* descr;
    const char* column;
    int32_t row;
    std::vector<CSItem> want;
  } cases[] = {
      {"CSUObj column", "TN_CSItem1FormDescr", "CSIUDCSpace", 2, {{nullptr, "a"}, {nullptr, "b"}, {reg, "c"}}},
      {"CSCode column", "TN_CSItem1FormDescr", "CSICode", 1, {{nullptr, "a"}, {nullptr, "02"}, {nullptr, "c"}}},
      {"String column without the parameter",
       "NoDescr",
       "CSICode",
       1,
       {{nullptr, "a"}, {nullptr, "b"}, {nullptr, "c"}}},
      {"reference column without the parameter",
       "NoDescr",
       "CSIUDCSpace",
       1,
       {{nullptr, "a"}, {nullptr, "b"}, {nullptr, "c"}}},
  };
  ChooseItems(1, 2);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    MakeItems({"a", "b", "c"});
    TN_RAEditForm* f = OpenItems(k.descr);
    SelectRows(f, k.column, k.row + 1, k.row + 1);
    f->aSESetCSAndCSCode->trigger();
    EXPECT_EQ(Status(f), "Res(Regions): 1, 2");
    f->bnApplyClick();
    EXPECT_EQ(CsItems(), k.want);
    f->close();
    ProcessDeferredDeletes();
  }
}

// A user parameter holding one code-space item takes the space and the
// first chosen code; one holding two items is left alone.
TEST_F(SpecialEditTest, SetCSFillsAUserParameterOfOneItem) {
  const TK_SPLDataType itemType = K_FindSPLTypeCode("TN_CodeSpaceItem");
  for (int32_t count : {1, 2}) {
    SCOPED_TRACE(count);
    auto* t = NewComp<TN_UDTextBox>("T");
    TN_OneUserParam* up = t->GetOrAddStaticUserPar("Where", "a code", count, itemType);
    ASSERT_NE(up, nullptr);
    ChooseItems(2, 1);
    TN_RAEditForm* f = Open(t, 2);
    ASSERT_EQ(f->CurView, 2);
    SelectRows(f, "UPValue", 1, 1);
    f->aSESetCSAndCSCode->trigger();
    EXPECT_EQ(Status(f), "Res(Regions): 2, 1");
    f->bnApplyClick();
    up = N_GetUserParPtr(t->R.get(), "Where");
    ASSERT_NE(up, nullptr);
    const std::vector<CSItem> got = Items(up->UPValue.Get());
    ASSERT_EQ(int32_t(got.size()), count);
    if (count == 1)
      EXPECT_EQ(got[0], (CSItem{reg, "03"}));
    else
      EXPECT_EQ(got, (std::vector<CSItem>{{nullptr, ""}, {nullptr, ""}}));
    f->close();
    ProcessDeferredDeletes();
  }
}

// Chosen items replace the selected item records, the records before and
// after them kept; the new records are selected.
TEST_F(SpecialEditTest, ChosenItemsReplaceTheSelectedRecords) {
  const struct {
    const char* what;
    int32_t top, bottom;   // grid rows (1: the first record)
    int32_t first, count;  // chosen items
    std::vector<std::string> codes;
    int32_t spaced0, spacedN;  // records given the space
  } cases[] = {
      {"two records by three items", 2, 3, 1, 3, {"x0", "02", "03", "04", "x3"}, 1, 3},
      {"one record by one item, in place", 2, 2, 3, 1, {"x0", "04", "x2", "x3"}, 1, 1},
      {"one record by two items", 1, 1, 0, 2, {"01", "02", "x1", "x2", "x3"}, 0, 1},
      {"three records by one item", 2, 4, 0, 1, {"x0", "01"}, 1, 1},
      {"the last record by two items", 4, 4, 2, 2, {"x0", "x1", "x2", "03", "04"}, 3, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    MakeItems({"x0", "x1", "x2", "x3"});
    ChooseItems(k.first, k.count);
    TN_RAEditForm* f = OpenItems("TTestCSItemWholeDescr");
    SelectRows(f, "Item", k.top, k.bottom);
    f->GetCurFieldInfo();
    ASSERT_EQ(f->CurField.TypeName, "TN_CodeSpaceItem");
    f->aSESetCSAndCSCode->trigger();
    EXPECT_EQ(Status(f), p3::Format("Res(Regions): %d, %d", k.first, k.count));
    f->bnApplyClick();
    std::vector<CSItem> want;
    for (size_t i = 0; i < k.codes.size(); ++i)
      want.push_back({int32_t(i) >= k.spaced0 && int32_t(i) <= k.spacedN ? reg : nullptr, k.codes[i]});
    EXPECT_EQ(CsItems(), want);
    EXPECT_EQ(f->RAEditFrame->GetDataRowInd(-1), int32_t(k.codes.size()));
    if (k.top != k.bottom || k.count != 1) {
      EXPECT_EQ(SelectedRecordLines(f), std::make_pair(k.top, k.top + k.count - 1));
    }
    f->close();
    ProcessDeferredDeletes();
  }
}

// "Import UDTable": the spreadsheet's selection sizes the table; without
// a spreadsheet, a selection or a table nothing changes.
TEST_F(SpecialEditTest, ImportUDTableSizesTheTableFromTheSelection) {
  const struct {
    const char* what;
    int office;  // 0 none installed, 1 the fake
    int32_t selCols, selRows;
    bool table;
    const char* status;
    int32_t cols, rows;
  } cases[] = {
      {"no office backend", 0, 4, 2, true, "Excel not found!", 5, 3},
      {"nothing selected", 1, 0, 0, true, "No Selection!", 5, 3},
      {"a selection of 4 x 2", 1, 4, 2, true, "Cols=4, Rows=2", 4, 2},
      {"a selection of 2 x 6", 1, 2, 6, true, "Cols=2, Rows=6", 2, 6},
      {"no table", 1, 4, 2, false, "", 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    p3test::OfficeFake office;
    std::optional<p3test::HooksScope<TN_OfficeHooks>> none;
    if (k.office == 1) {
      office.Install();
      office.Excel = std::make_shared<p3test::FakeExcelApp>(&office.Log);
      office.Excel->SelCols = k.selCols;
      office.Excel->SelRows = k.selRows;
    } else {
      none.emplace(N_SetOfficeHooks, TN_OfficeHooks{});
    }
    TN_UDCompBase* c = k.table ? static_cast<TN_UDCompBase*>(NewComp<TN_UDTable>("Tab"))
                               : static_cast<TN_UDCompBase*>(NewComp<TN_UDTextBox>("T"));
    TN_RAEditForm* f = Open(c, 7);
    f->aSEImportUDTable->trigger();
    EXPECT_EQ(Status(f), k.status);
    if (k.office == 1) {
      EXPECT_TRUE(office.Log.Has("Excel.Selection"));
    }
    if (auto* t = dynamic_cast<TN_UDTable*>(c)) {
      const TN_CTable* ct = t->GetStaticCTable();
      EXPECT_EQ(TK_RArray::ALength(ct->TaColumns.Get()), k.cols);
      EXPECT_EQ(TK_RArray::ALength(ct->TaRows.Get()), k.rows);
      EXPECT_EQ(TK_RArray::ALength(ct->TaCells.Get()), k.cols * k.rows);
    }
    f->close();
    ProcessDeferredDeletes();
  }
}

// "Set Table Dimensions" from the table's individual button: the dialog
// starts with the table's size; a valid answer resizes it and gives every
// cell its default text; apply runs whatever the answer.
TEST_F(SpecialEditTest, SetTableSizeThroughTheDialog) {
  const struct {
    const char* what;
    std::optional<std::string> answer;
    int32_t cols, rows;
    const char* cell;  // the text of the last cell
  } cases[] = {
      {"three by two", std::string("3 2"), 3, 2, "Cell[1,2]"},
      {"one by four", std::string(" 1  4 "), 1, 4, "Cell[3,0]"},
      {"cancelled", std::nullopt, 5, 3, "Cell[2,4]"},
      {"not a number", std::string("x 2"), 5, 3, "Cell[2,4]"},
      {"one number only", std::string("7"), 5, 3, "Cell[2,4]"},
      {"negative", std::string("-1 2"), 5, 3, "Cell[2,4]"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto* t = NewComp<TN_UDTable>("Tab");
    TN_RAEditForm* f = Open(t, 7);
    int applies = 0;
    f->OnApply = [&applies](TN_RAEditForm*, int32_t mode) { applies += mode == 0; };
    ASSERT_TRUE(f->tbIndEdit1->isVisible());
    EXPECT_EQ(f->tbIndEdit1->text().toStdString(), "Set Table Dimensions");
    asked.clear();
    answer = k.answer;
    f->tbIndEdit1->trigger();
    EXPECT_EQ(asked, std::vector<std::string>{"Enter NumColumns NumRows: | 5 3"});
    EXPECT_EQ(applies, 1);
    const TN_CTable* ct = t->GetStaticCTable();
    EXPECT_EQ(TK_RArray::ALength(ct->TaColumns.Get()), k.cols);
    EXPECT_EQ(TK_RArray::ALength(ct->TaRows.Get()), k.rows);
    const TK_RArray* cells = ct->TaCells.Get();
    ASSERT_EQ(TK_RArray::ALength(cells), k.cols * k.rows);
    const auto* last = static_cast<const TN_TaCell*>(cells->ElemPtr(k.cols * k.rows - 1));
    EXPECT_EQ(last->TaText.Str(), k.cell);
    f->close();
    ProcessDeferredDeletes();
  }
  // Another component's editor has no table to size.
  auto* box = NewComp<TN_UDTextBox>("T");
  TN_RAEditForm* f = Open(box, 7);
  EXPECT_FALSE(f->tbIndEdit1->isVisible());
  asked.clear();
  f->aIESetTableSize->trigger();
  EXPECT_TRUE(asked.empty());
  f->close();
}

// "View / Edit Obj Info": the edited object's info string in the dialog;
// OK keeps the new text, Cancel the old one.
TEST_F(SpecialEditTest, ObjectInfoEditedAndKept) {
  const struct {
    const char* what;
    std::optional<std::string> answer;
    const char* info;
    const char* status;
  } cases[] = {
      {"new text", std::string("Regions of 2020"), "Regions of 2020", "Obj Info set OK"},
      {"emptied", std::string(""), "", "Obj Info set OK"},
      {"cancelled", std::nullopt, "old info", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto* t = NewComp<TN_UDTextBox>("T");
    t->ObjInfo = p3::HString(std::string("old info"));
    TN_RAEditForm* f = Open(t, 7);
    f->ShowStatus("");
    asked.clear();
    answer = k.answer;
    f->aViewEditObjInfo->trigger();
    EXPECT_EQ(asked, std::vector<std::string>{"Edit Obj Info :|old info"});
    EXPECT_EQ(std::string(t->ObjInfo.view()), k.info);
    EXPECT_EQ(Status(f), k.status);
    f->close();
    ProcessDeferredDeletes();
  }
}

// The actions sit in their menus in order; "Export UDTable" changes nothing.
TEST_F(SpecialEditTest, ActionsInTheirMenus) {
  auto* t = NewComp<TN_UDTable>("Tab");
  TN_RAEditForm* f = Open(t, 7);
  auto names = [](QMenu* m) {
    std::vector<std::string> r;
    for (QAction* a : m->actions())
      if (!a->objectName().isEmpty()) r.push_back(a->objectName().toStdString());
    return r;
  };
  EXPECT_EQ(names(f->miOther), (std::vector<std::string>{"aSECopyFullFieldName", "aSESetCSAndCSCode", "aSESetUObj",
                                                         "aSEImportUDTable", "aSEExportUDTable", "aIEView2DRArray"}));
  const std::vector<std::string> view = names(f->ViewMMI);
  const auto fi = std::find(view.begin(), view.end(), "aViewFieldInfo");
  ASSERT_NE(fi, view.end());
  ASSERT_NE(fi + 1, view.end());
  EXPECT_EQ(*(fi + 1), "aViewEditObjInfo");
  EXPECT_EQ(f->aSESetCSAndCSCode->text().toStdString(), "Set CS or CS Code(s)");
  EXPECT_EQ(f->aViewEditObjInfo->text().toStdString(), "View / Edit Obj Info");
  f->ShowStatus("kept");
  f->aSEExportUDTable->trigger();
  EXPECT_EQ(Status(f), "kept");
  const TN_CTable* ct = t->GetStaticCTable();
  EXPECT_EQ(TK_RArray::ALength(ct->TaCells.Get()), 15);
  f->close();
}

}  // namespace
