// The atlas table editor on a table of four vectors with special values: the
// page it opens on, new columns and the rows they give the lists, moves kept
// in step, sorting, the attribute cells' editability, colouring by the
// scales, the scale of selected cells, the close protocol; and the wizard
// filling an empty table from a copied fragment or binding it to a subspace.
#include "atlas/ui/table_editor.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "atlas/data_objects.h"
#include "atlas/hooks.h"
#include "atlas/special_values.h"
#include "atlas/ui/editor_registration.h"
#include "atlas/ui/wizard_pages.h"
#include "atlas/window_fixture.h"
#include "base/ini_values.h"
#include "codes/ui/link_form.h"
#include "codes/ui/table_editor.h"
#include "hooks_scope.h"
#include "forms/frame_data.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/grid_frame.h"
#include "platform/clipboard.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/typed_values.h"

namespace {

// Runs act once ready() holds, from the event loop of whatever modal window
// runs then (nested dialogs open one after another).
void WhenReady(std::function<bool()> ready, std::function<void()> act) {
  // The timer has no parent and deletes itself through deleteLater, since it is still inside its
  // own timeout signal when the wait ends. With interval 0 it fires on each pass of whichever
  // event loop is running, including the loop of a dialog opened later.
  auto* t = new QTimer;
  t->setInterval(0);
  QObject::connect(t, &QTimer::timeout, [t, ready, act] {
    if (!ready()) return;
    // Stopped before act runs: act may open or drive another modal loop, and a timer still ticking
    // there would find ready() true again and run act a second time.
    t->stop();
    t->deleteLater();
    act();
  });
  t->start();
}

// Copies the elements out, so a test can compare a vector with a plain list in one expectation.
std::vector<double> Values(TK_UDVector* v) {
  std::vector<double> r;
  for (int32_t i = 0; i < v->VLength(); ++i) r.push_back(v->Values()->At<double>(i));
  return r;
}

std::vector<double> Doubles(const p3::HRef& slot) {
  std::vector<double> r;
  TK_RArray* a = K_GetRArrayAt(&slot);
  for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) r.push_back(a->At<double>(i));
  return r;
}

// One attribute record in an array that counts its object references.
TK_RArray* NewAttrsArray() {
  // The caller owns the array and ends it with ARelease. A record pointer taken from ElemPtr(0)
  // lives inside the array and must not be used after that.
  return K_RCreateByTypeCode(1, 1, K_GetSPLTypeCode("TK_QzVAttrs"));
}

// Puts a new array of doubles into the slot. The old array is read from the slot before the new
// one overwrites it, or its pointer would be lost, and it is released last, when the slot no
// longer refers to it.
void PutDoubles(p3::HRef& slot, const std::vector<double>& v) {
  TK_RArray* a = K_RCreateByTypeCode(int32_t(v.size()), 0, TK_SPLDataType(K_isDouble, 0));
  for (size_t i = 0; i < v.size(); ++i) a->At<double>(int32_t(i)) = v[i];
  TK_RArray* old = K_GetRArrayAt(&slot);
  K_PutRArrayAt(&slot, a);
  TK_RArray::ARelease(old);
}

// Fixture for the editor tests: an ini with two special values, the form framework and table T
// with four vectors of three elements. Tests pass a script to Open, which runs it inside the
// editor's modal loop, and then check the stored table and the codes the editor reported.
struct QzTabEd : QzSpaceTest {
  p3::TMemIniFile* ini = nullptr;  // freed before the leak check
  ScriptedMessages msgs;
  // The codes passed to the notify callback, in order, added up over successive Open calls until a
  // test clears them. The tests expect 3 when the table was stored, 4 when the editor closed
  // without storing, and 1 after the Cancel button on a changed table.
  std::vector<int> codes;
  TK_UDQzTable* table = nullptr;
  double noData = 0, naValue = 0;  // the two special values
  // Optional so that TearDown can end the scope at a fixed point, before the special values and
  // the ini go, and not only when the fixture is destroyed.
  std::optional<p3test::HooksScope<TK_QzEditorChoiceHooks>> choiceScope;

  void SetUp() override {
    QzSpaceTest::SetUp();
    choiceScope.emplace(K_SetQzEditorChoiceHooks, K_QzEditorChoiceHooks());
    p3::TStringList l;
    for (std::string s : {std::string("[DataSpecValues]"), std::string("L=-1000000"), std::string("U=1000000"),
                          p3::Ru("N1=1 0 \"н/д\" #0000FF \"\" 0 0"), std::string("N2=3 0 \"no data\" #FFFFFF \"\" 0 1")})
      l.Add(s);
    // The ini has to be current before K_InitDataSpecValues runs. The assertion after it stops the
    // setup unless the two N lines gave exactly two entries; L and U are bounds and add none.
    ini = new p3::TMemIniFile;
    ini->SetStrings(l);
    N_CurMemIni = ini;
    K_InitDataSpecValues();
    ASSERT_EQ(TK_RArray::ALength(K_DataSpecValues), 2);
    // The values are read back from the loaded entries rather than written here as constants.
    // Entry 0 is the one captioned "н/д", entry 1 the one captioned "no data".
    naValue = K_SpecValValue(K_DataSpecValues->ElemPtr(0));
    noData = K_SpecValValue(K_DataSpecValues->ElemPtr(1));
    EnsureApp();
    N_InitFormFramework();
    qztest::AddArchiveDefaults(holder);
    // four vectors on A (three elements): V0 3 1 2, V1 10 "н/д" 30, V2 and V3
    table = Table(holder, "T", ssA, {"V0", "V1", "V2", "V3"});
    // One line per vector, one number per element: vals[1][1] is element 1 of V1, which the data
    // grid shows in data column 1, data row 1.
    const double vals[4][3] = {{3, 1, 2}, {10, naValue, 30}, {5, 6, 7}, {-1, 0, 1}};
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 3; ++j) K_GetTableVector(table, i)->Values()->At<double>(j) = vals[i][j];
    // Comes after the loop because the scales are built from the values just written.
    K_RebuildTableScales(table, -1);
  }
  void TearDown() override {
    // A form can still be open here if a test stopped early. Clearing Changed keeps close() from
    // asking its question, and clearing OnNotify keeps it from reporting into the test.
    if (TK_FormQzTabEd* f = K_QzTabEdForm()) {
      f->Changed = false;
      f->OnNotify = nullptr;
      f->close();
    }
    // Closed forms are really deleted here, while the framework, the special values and the ini
    // still exist; those are taken down in the steps below.
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    // The clipboard outlives the test, so a fragment left in it could be picked up by the next
    // test that opens the wizard.
    p3::GetClipboard().SetText8("");
    choiceScope.reset();
    K_DefSpecValsSet = nullptr;
    K_DefColorPath = nullptr;
    K_FreeDataSpecValues();
    // The global pointer is cleared before the ini is deleted, so it never points to freed memory.
    // The deletion itself comes before the base TearDown, for the leak check.
    N_CurMemIni = nullptr;
    delete ini;
    QzSpaceTest::TearDown();
  }
  // Opens the editor modally on the table; script runs in its modal loop.
  bool Open(TK_UDQzTable* t, std::function<void(TK_FormQzTabEd*)> script) {
    // Queued before the editor is opened, because K_EditQzTable returns only after its modal loop
    // has ended. The script is captured by value and runs from within that loop.
    WhenModal([script] {
      TK_FormQzTabEd* f = K_QzTabEdForm();
      // A failed ASSERT leaves only the function it stands in, here the lambda. One inside script
      // returns to the check below, which closes the form so that the modal loop can end.
      ASSERT_NE(f, nullptr);
      script(f);
      if (K_QzTabEdForm()) {  // a failed script leaves the form open
        f->Changed = false;
        f->close();
      }
    });
    // The result tells whether the editor saved; the tests expect true together with code 3 when
    // OK or the answer Yes stored the changes.
    return K_EditQzTable(t, "", nullptr, [this](void*, uint8_t code) {
      codes.push_back(code);
      return true;
    });
  }
  // Turns a grid's line map into the data indexes in display order by dropping entry 0, the header
  // line. With V0 moved to the third place the result is 1, 2, 0, 3. The map must not be empty, as
  // begin() + 1 would then be invalid.
  static std::vector<int32_t> Lines(const std::vector<int32_t>& map) { return {map.begin() + 1, map.end()}; }
  // Aliases of the folder's children in stored order, so a comparison checks both the names and
  // their sequence.
  static std::vector<std::string> Aliases(TN_UDBase* folder) {
    std::vector<std::string> r;
    for (int i = 0; i < TN_UDBase::DirLength(folder); ++i) r.push_back(folder->DirChild(i)->ObjAliase.str());
    return r;
  }
  // Sends a real mouse click, which a disabled button ignores; a script therefore also depends on
  // the button being enabled at that point.
  static void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

TEST_F(QzTabEd, AnEmptyTableStartsTheWizardAndATableOpensOnItsSavedPage) {
  TK_UDRArray* empty = Make("TK_QzTable", K_UDQzTableCI, "E");
  Open(static_cast<TK_UDQzTable*>(empty), [](TK_FormQzTabEd* f) {
    EXPECT_EQ(f->Panels->currentWidget(), f->PnNewStart);
    EXPECT_EQ(f->Caption(), p3::Ru("Выбор способа создания таблицы"));
    EXPECT_TRUE(f->RBImport->isChecked());
    Click(f->BtNSCancel);
  });
  // Cancelling on the first wizard panel must not create the vector or attribute folders, so the
  // table still has no children.
  EXPECT_EQ(empty->DirLength(), 0);
  EXPECT_EQ(codes, std::vector<int>{4});

  // without "PGInd": "Названия"; the page shown last is remembered
  Open(table, [&](TK_FormQzTabEd* f) {
    EXPECT_EQ(f->Panels->currentWidget(), f->PnQzTab);
    EXPECT_EQ(f->Caption(), "T-alias");
    EXPECT_EQ(f->PageControl1->currentIndex(), 1);
    // As long as nothing has changed, the OK button is labelled as an exit and Cancel is disabled;
    // the next test sees the label become "OK" after a column is inserted.
    EXPECT_EQ(f->BtOK->text(), p3::ToQString(p3::Ru("Выход")));
    EXPECT_FALSE(f->BtCancel->isEnabled());
    EXPECT_EQ(f->NamesFrame->RowCaptions, (std::vector<std::string>{"V0", "V1", "V2", "V3"}));
    // the special value shows its caption, others their number
    EXPECT_EQ(f->DataFrame->CellText(1, 1), p3::Ru("н/д"));
    // CellText takes the data column first and the data row second: column 1 is V1, and its
    // elements 0 and 1 are 10 and the special value.
    EXPECT_EQ(f->DataFrame->CellText(1, 0), "10");
    f->PageControl1->setCurrentIndex(2);
    Click(f->BtOK);
  });
  // The page is written to the ini when the form closes. The default -1 is no page index, so a
  // missing entry cannot pass for a saved one.
  EXPECT_EQ(N_MemIniToInt("K_FormQzTabEd", "PGInd", -1), 2);
  Open(table, [](TK_FormQzTabEd* f) {
    EXPECT_EQ(f->PageControl1->currentIndex(), 2);
    Click(f->BtOK);
  });
  // Three openings, each closed with nothing to store. The OK button on an unchanged table reports
  // 4, the same code as cancelling the wizard.
  EXPECT_EQ(codes, (std::vector<int>{4, 4, 4}));
}

TEST_F(QzTabEd, NewColumnsAreCaptionedGiveListRowsAndBecomeVectors) {
  const bool saved = Open(table, [](TK_FormQzTabEd* f) {
    f->EdiColName->clear();
    f->DataFrame->InsCols(0, 1);
    ASSERT_EQ(f->DataFrame->Data->Columns.size(), 5u);
    EXPECT_EQ(f->DataFrame->Data->Columns[4].Caption, "???");
    // The new column has data index 4, after the existing 0 to 3, and both lists must gain a row
    // with the same index, since a vector is matched across the three grids by that index.
    EXPECT_EQ(Lines(f->NamesFrame->RowInds), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Lines(f->AttrsFrame->RowInds), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(f->NamesFrame->RowCaptions.at(4), "???");
    // the new attribute record has its scale and the column its special values
    ASSERT_NE(f->AttrsRec(4), nullptr);
    EXPECT_NE(K_QzAttrsSpecValues(*f->AttrsRec(4)), nullptr);
    EXPECT_EQ(f->DataFrame->Data->Columns[4].SpecValues, K_QzAttrsSpecValues(*f->AttrsRec(4)));
    f->EdiColName->setText(p3::ToQString(p3::Ru("Пятый")));
    f->DataFrame->InsCols(0, 1);
    EXPECT_EQ(f->DataFrame->Data->Columns[5].Caption, p3::Ru("Пятый"));
    EXPECT_EQ(f->BtOK->text(), QString("OK"));
    // Enter in the caption box renames the current column and its list rows
    f->ColumnSelected(2);
    // ColumnSelected counts grid columns, where 0 is the header. Grid column 2 is therefore data
    // column 1, which is V1.
    EXPECT_EQ(f->EdiColName->text(), "V1");
    f->EdiColName->setText("W1");
    QTest::keyClick(f->EdiColName, Qt::Key_Return);
    EXPECT_EQ(f->DataFrame->Data->Columns[1].Caption, "W1");
    EXPECT_EQ(f->NamesFrame->RowCaptions.at(1), "W1");
    EXPECT_EQ(f->AttrsFrame->RowCaptions.at(1), "W1");
    Click(f->BtOK);
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(codes, std::vector<int>{3});
  const std::vector<std::string> aliases{"V0", "W1", "V2", "V3", "???", p3::Ru("Пятый")};
  EXPECT_EQ(Aliases(table->Vectors()), aliases);
  EXPECT_EQ(Aliases(table->Attribs()), aliases);
  TK_UDQzVector* v = K_GetTableVector(table, 5);
  ASSERT_NE(v, nullptr);
  // A column added in the editor gets the length of the table's other vectors, three elements
  // here.
  EXPECT_EQ(v->VLength(), 3);
  // rfind with position 0 can match only at the start, so this tests that the generated name
  // begins with "~VV" and leaves the rest of the name open.
  EXPECT_EQ(v->ObjName.str().rfind("~VV", 0), 0u);
  EXPECT_NE(K_VAttrsRecord(K_GetTableVAttrs(table, 5)), nullptr);
}

// A move in any of the three grids moves the other two; the store follows
// the columns' order with each vector's attribute object.
TEST_F(QzTabEd, MovesInOneGridMoveTheOtherTwoAndTheStoreKeepsThePairs) {
  // The attribute objects are remembered by pointer before the edit. Comparing pointers afterwards
  // shows that the same objects were reordered, and not new ones created with equal contents.
  std::vector<TN_UDBase*> attrs;
  for (int32_t i = 0; i < 4; ++i) attrs.push_back(K_GetTableVAttrs(table, i));
  Open(table, [](TK_FormQzTabEd* f) {
    auto all = [f] {
      return std::vector<std::vector<int32_t>>{Lines(f->DataFrame->ColInds), Lines(f->NamesFrame->RowInds),
                                               Lines(f->AttrsFrame->RowInds)};
    };
    using V = std::vector<int32_t>;
    f->DataFrame->MoveGridLine(f->DataFrame->Modes.Has(K_ramFieldsInCols), 1, 3);
    EXPECT_EQ(all(), (std::vector<V>{{1, 2, 0, 3}, {1, 2, 0, 3}, {1, 2, 0, 3}}));
    // Moves the last line to the front: 1, 2, 0, 3 becomes 3, 1, 2, 0. The move is made in the
    // names list this time, so the update has to travel the other way, to the data grid.
    f->NamesFrame->MoveGridLine(!f->NamesFrame->Modes.Has(K_ramFieldsInCols), 4, 1);
    EXPECT_EQ(all(), (std::vector<V>{{3, 1, 2, 0}, {3, 1, 2, 0}, {3, 1, 2, 0}}));
    f->AttrsFrame->MoveGridLine(!f->AttrsFrame->Modes.Has(K_ramFieldsInCols), 2, 3);
    EXPECT_EQ(all(), (std::vector<V>{{3, 2, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}}));
    // Moving one grid makes the form move the other two, and MoveDepth must be back at 0 once that
    // is done. A leftover count would mean that a nested move did not unwind.
    EXPECT_EQ(f->MoveDepth, 0);
    Click(f->BtOK);
  });
  EXPECT_EQ(Aliases(table->Vectors()), (std::vector<std::string>{"V3", "V2", "V1", "V0"}));
  // The final order is the reverse of the first, so the object now at place i was at place 3 - i.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(table->Attribs()->DirChild(i), attrs[size_t(3 - i)]) << i;
  EXPECT_EQ(Values(K_GetTableVector(table, 3)), (std::vector<double>{3, 1, 2}));
}

TEST_F(QzTabEd, SortingByTheCurrentColumnAndPressingAgainGivesTheNaturalOrder) {
  Open(table, [](TK_FormQzTabEd* f) {
    f->PageControl1->setCurrentIndex(0);
    f->ColumnSelected(1);  // V0: 3 1 2
    EXPECT_EQ(f->EdiColName->text(), "V0");
    struct Step {
      QAction* action;
      std::vector<int32_t> rows;
      bool asc, desc;
    };
    // Each step starts from the state the previous one left. Rows are element indexes: V0 holds 3,
    // 1, 2, so ascending order is 1, 2, 0 and descending is 0, 2, 1. Repeating the active
    // direction returns to 0, 1, 2 with both actions unchecked, while the other direction sorts at
    // once without passing through the natural order.
    const Step steps[] = {
        {f->AscSort, {1, 2, 0}, true, false},  {f->AscSort, {0, 1, 2}, false, false},
        {f->DescSort, {0, 2, 1}, false, true}, {f->AscSort, {1, 2, 0}, true, false},
        {f->DescSort, {0, 2, 1}, false, true}, {f->DescSort, {0, 1, 2}, false, false},
    };
    for (const Step& s : steps) {
      s.action->trigger();
      EXPECT_EQ(Lines(f->DataFrame->RowInds), s.rows) << s.action->objectName().toStdString();
      EXPECT_EQ(f->AscSort->isChecked(), s.asc);
      EXPECT_EQ(f->DescSort->isChecked(), s.desc);
    }
    // sorted by V2 after selecting it while sorting is on: 5 6 7
    f->DescSort->trigger();
    // Selecting another column while a sort is on must sort again by that column. V2 rises from 5
    // to 7, so descending order is 2, 1, 0, which differs from the 0, 2, 1 that V0 gave.
    f->ColumnSelected(3);
    EXPECT_EQ(Lines(f->DataFrame->RowInds), (std::vector<int32_t>{2, 1, 0}));
    Click(f->BtOK);
  });
}

TEST_F(QzTabEd, AttributeCellsAreEditableByTheirFlags) {
  Open(table, [](TK_FormQzTabEd* f) {
    // The cases write straight into this record, past the grid. The grid has to work out a cell's
    // state from the record at each query for the changes to show.
    TK_QzVAttrs* a = f->AttrsRec(0);
    ASSERT_NE(a, nullptr);
    // One case: a column, a setter for the field that governs it, a value that must lock the cell
    // (off) and one that must open it (on).
    struct Case {
      const char* column;
      std::function<void(uint8_t)> set;
      uint8_t off, on;
    };
    const Case cases[] = {
        {"VMin", [a](uint8_t v) { a->AutoMinMax = v; }, 0, 1},
        {"VMax", [a](uint8_t v) { a->AutoMinMax = v; }, 0, 1},
        {"RangeValues", [a](uint8_t v) { a->AutoRangeVals = v; }, 0, 1},
        {"RangeCaptions", [a](uint8_t v) { a->AutoRangeCapts = v; }, 0, 1},
        {"PureValToTextPat", [a](uint8_t v) { a->PureValPatType = v; }, 3, 7},
        {"NamedValToTextPat", [a](uint8_t v) { a->NamedValPatType = v; }, 0, 7},
        {"AutoCaptsFormat",
         [a](uint8_t v) {
           // This cell depends on two fields. The RangeCaptions case leaves AutoRangeCapts at 1,
           // so it is set back to 0 here and ValueType alone decides: 1 locks the cell, 0 opens
           // it.
           a->AutoRangeCapts = 0;
           a->ValueType = v;
         },
         1, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.column);
      const int32_t col = f->AttrsFrame->IndexOfColumn(c.column);
      ASSERT_GE(col, 0);
      c.set(c.off);
      // State 0 means an editable cell. For the locking value both the state and the inline
      // editor's own check are tested, so that a locked cell cannot be edited through either.
      EXPECT_NE(f->AttrsFrame->GetCellState(col, 0), 0);
      EXPECT_FALSE(f->AttrsFrame->CanEditInline(col, 0, false));
      c.set(c.on);
      EXPECT_EQ(f->AttrsFrame->GetCellState(col, 0), 0);
    }
    Click(f->BtOK);
  });
}

TEST_F(QzTabEd, CellColourFollowsSpecialValuesAndTheScale) {
  TK_RArray* arr = NewAttrsArray();
  auto* a = static_cast<TK_QzVAttrs*>(arr->ElemPtr(0));
  K_SetUDRefField(&a->SpecVals, K_DefSpecValsSet, true);
  // Three boundaries go with four colours: one colour below the first boundary and one from each
  // boundary upwards.
  PutDoubles(a->RangeValues, {10, 20, 30});
  TK_RArray* colors = K_RCreateByTypeCode(4, 0, TK_SPLDataType(K_isColor, 0));
  for (int32_t i = 0; i < 4; ++i) colors->At<int32_t>(i) = 0x100 * (i + 1);
  // The slot holds the colour array from here on, so the test releases only the outer array at the
  // end.
  K_PutRArrayAt(&a->RangeColors, colors);
  const TK_RArray* specs = K_QzAttrsSpecValues(*a);
  ASSERT_NE(specs, nullptr);
  // The const_cast is there only because ElemPtr is called on a non-const array; the entry is just
  // read.
  const int32_t naColor = K_SpecValColor(const_cast<TK_RArray*>(specs)->ElemPtr(0));
  struct Case {
    uint8_t fixed;
    double value;
    int32_t color;
  };
  // With ValueType 0 the colour index is the number of boundaries not above the value: 15 passes
  // only 10, giving index 1 and 0x200, and 20 already counts as reached, giving 0x300. With
  // ValueType 1 the value must equal an entry: 20 is entry 1, so 0x200, and 15 has no colour, -1.
  // A special value takes its own colour under both.
  const Case cases[] = {
      {0, 5, 0x100},   {0, 10, 0x200},  {0, 15, 0x200}, {0, 20, 0x300}, {0, 99, 0x400},
      {1, 5, -1},      {1, 10, 0x100},  {1, 15, -1},    {1, 20, 0x200}, {1, 30, 0x300},
      {0, naValue, naColor}, {1, naValue, naColor},
  };
  for (const Case& c : cases) {
    a->ValueType = c.fixed;
    EXPECT_EQ(K_QzTabCellColor(c.value, *a, specs), c.color) << int(c.fixed) << " " << c.value;
  }
  // the matrix: a column past the attribute records gets no colour, nor
  // does any cell of a matrix that holds no doubles
  a->ValueType = 0;
  TK_RArray* m = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isDouble, 0));
  m->ASetColsRows(2, 2);
  const double mv[2][2] = {{15, naValue}, {5, 99}};  // [row][column]
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t col = 0; col < 2; ++col) *static_cast<double*>(m->MatrElemPtr(col, r)) = mv[r][col];
  std::vector<int32_t> matrix;
  K_QzTabColorMatrix(m, arr, matrix);
  // The result runs column by column. Column 0 holds 15 and 5, giving 0x200 and 0x100. Column 1
  // has no attribute record, so both cells are -1, even the one with the special value.
  EXPECT_EQ(matrix, (std::vector<int32_t>{0x200, 0x100, -1, -1}));
  TK_RArray* ints = K_RCreateByTypeCode(4, 0, TK_SPLDataType(K_isInteger, 0));
  // The vector still holds the previous result, so this call and the next also show that old
  // contents are replaced: by one -1 per element for integers, and by nothing for a null matrix.
  K_QzTabColorMatrix(ints, arr, matrix);
  EXPECT_EQ(matrix, (std::vector<int32_t>(4, -1)));
  K_QzTabColorMatrix(nullptr, arr, matrix);
  EXPECT_TRUE(matrix.empty());
  TK_RArray::ARelease(ints);
  TK_RArray::ARelease(m);
  // Released last: the record pointer and the special values used above are reached through this
  // array.
  TK_RArray::ARelease(arr);

  Open(table, [&](TK_FormQzTabEd* f) {
    f->PageControl1->setCurrentIndex(0);
    f->ColoredMatrix->trigger();
    EXPECT_TRUE(f->DataFrame->Modes.Has(K_ramDirectColors));
    const int32_t rows = f->DataFrame->RowCount;
    ASSERT_EQ(rows, 3);
    ASSERT_EQ(f->DataFrame->CellColorInds.size(), size_t(4 * rows));
    for (int32_t dc = 0; dc < 4; ++dc) {
      // Nothing was edited in this session, so the stored attribute objects and vectors still
      // match what the form displays and can serve to compute the expected colours.
      const TK_QzVAttrs* rec = K_VAttrsRecord(K_GetTableVAttrs(table, dc));
      for (int32_t r = 0; r < rows; ++r) {
        const double v = K_GetTableVector(table, dc)->Values()->At<double>(r);
        const int32_t want = K_QzTabCellColor(v, *rec, K_QzAttrsSpecValues(*rec));
        EXPECT_EQ(f->ColorMatrix[size_t(dc * rows + r)], want) << dc << " " << r;
        // ColorMatrix keeps -1 for a cell without a colour, while the grid needs a real one, so
        // the same cell is white, 0xFFFFFF, in CellColorInds. Both are indexed by column * rows +
        // row.
        EXPECT_EQ(f->DataFrame->CellColorInds[size_t(dc * rows + r)], want == -1 ? 0xFFFFFF : want);
      }
    }
    EXPECT_EQ(f->ColorMatrix[size_t(1 * rows + 1)], naColor);  // V1's "н/д"
    // Makes sure the loop above compared real colours; it would also pass if both sides gave -1
    // throughout.
    EXPECT_NE(f->ColorMatrix[0], -1);
    // The action is a toggle. Switching it off must both empty the colour list and drop the mode
    // flag.
    f->ColoredMatrix->trigger();
    EXPECT_TRUE(f->DataFrame->CellColorInds.empty());
    EXPECT_FALSE(f->DataFrame->Modes.Has(K_ramDirectColors));
    Click(f->BtOK);
  });
}

TEST_F(QzTabEd, RecalcAttribsBuildsTheSelectedRowsScaleFromAllSelectedCells) {
  Open(table, [&](TK_FormQzTabEd* f) {
    f->PageControl1->setCurrentIndex(0);
    // V0, V1 and V2, rows 1 and 2 (elements 0 and 1), for the row of V3
    f->DataFrame->SetGridSelection(1, 1, 2, 3);
    // The last two arguments of the selection call are easy to swap. These checks settle that the
    // selection covers grid columns 1 to 3 and rows 1 to 2.
    EXPECT_EQ(f->DataFrame->Selection.Right, 3);
    EXPECT_EQ(f->DataFrame->Selection.Bottom, 2);
    // Grid row 4 of the attribute list is data row 3, the record of V3. V3 itself lies outside the
    // data selection, so its scale can come only from other vectors' cells.
    f->AttrsFrame->SetCurCell(1, 4);
    f->AttrsFrame->Selection = {1, 4, 1, 4};
    // Set before the record is copied, so that the form's record and the expected one are built
    // with the same range count.
    f->AttrsRec(3)->RangeCount = 3;
    const std::vector<double> before = Doubles(f->AttrsRec(3)->RangeValues);
    TK_RArray* expArr = NewAttrsArray();
    auto* expected = static_cast<TK_QzVAttrs*>(expArr->ElemPtr(0));
    // The expected scale is built on a copy, so that the form's own record stays untouched until
    // the action runs and the settings of both are the same.
    K_MoveSPLData(f->AttrsRec(3), expected, expArr->ElemSType, K_mdfSafeCopy);
    TK_RArray* pool = K_RCreateByTypeCode(6, 0, TK_SPLDataType(K_isDouble, 0));
    // The selected cells column by column: 3 and 1 from V0, 10 and the special value from V1, 5
    // and 6 from V2. The special value is part of the pool and is left for K_BuildVectorScale to
    // deal with.
    const double pooled[6] = {3, 1, 10, naValue, 5, 6};
    for (int32_t i = 0; i < 6; ++i) pool->At<double>(i) = pooled[i];
    K_BuildVectorScale(*expected, pool);
    f->RecalcAttribs->trigger();
    EXPECT_EQ(Doubles(f->AttrsRec(3)->RangeValues), Doubles(expected->RangeValues));
    // Without this the test would also pass if the action did nothing and the old scale happened
    // to equal the expected one.
    EXPECT_NE(Doubles(f->AttrsRec(3)->RangeValues), before);
    EXPECT_EQ(f->AttrsRec(3)->AutoRangeVals, 1);
    EXPECT_TRUE(f->Changed);
    TK_RArray::ARelease(pool);
    TK_RArray::ARelease(expArr);
    Click(f->BtCancel);
  });
  // The Cancel button on a changed table reports 1, unlike closing the window and answering No,
  // which reports 4.
  EXPECT_EQ(codes, std::vector<int>{1});
}

// An edited attribute row gets its scale from its column again; a scale made
// fixed lists the distinct values. The attributes page gives a row without
// units the vector's units.
TEST_F(QzTabEd, AnEditedAttributeRowRebuildsItsScale) {
  Open(table, [](TK_FormQzTabEd* f) {
    f->PageControl1->setCurrentIndex(1);
    TK_FrameRAEdit* n = f->NamesFrame;
    // DoDataChange takes no arguments, so the current data column and row have to be set first to
    // tell the form which cell was edited.
    n->CurDataCol = n->IndexOfColumn("Units");
    n->CurDataRow = 0;
    ASSERT_TRUE(n->SetValueFromText("km", n->CellPtr(n->CurDataCol, 0)));
    n->DoDataChange();
    // The units typed on the names page are not copied at once; the record receives them when the
    // attributes page is shown by the next line.
    ASSERT_EQ(f->AttrsRec(0)->Units.str(), "");
    f->PageControl1->setCurrentIndex(2);
    EXPECT_EQ(f->AttrsRec(0)->Units.str(), "km");
    TK_FrameRAEdit* a = f->AttrsFrame;
    a->CurDataCol = a->IndexOfColumn("ValueType");
    a->CurDataRow = 0;
    ASSERT_GE(a->CurDataCol, 0);
    ASSERT_TRUE(a->SetValueFromText("1", a->CellPtr(a->CurDataCol, 0)));
    a->DoDataChange();
    // V0 holds 3, 1, 2, so the fixed scale lists its distinct values in ascending order: 1, 2, 3.
    EXPECT_EQ(Doubles(f->AttrsRec(0)->RangeValues), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(f->Changed);
    Click(f->BtOK);
  });
  // Read from the stored table after the form has closed, which shows that OK wrote the edited
  // record and not just that the form held it.
  const TK_QzVAttrs* stored = K_VAttrsRecord(K_GetTableVAttrs(table, 0));
  EXPECT_EQ(stored->ValueType, 1);
  EXPECT_EQ(Doubles(stored->RangeValues), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(stored->Units.str(), "km");
}

// The window closed after an edit: the question; Cancel keeps the form, No
// closes it without storing (4), Yes stores (3).
TEST_F(QzTabEd, ClosingAfterAnEditAsksAndReportsItsCode) {
  struct Case {
    int answer;
    int code;
    const char* stored;
  };
  // The order matters, since both cases use the same table. No comes first and must leave the full
  // name empty; after Yes it stays "Full", and the No case would then fail.
  const Case cases[] = {{p3::mrNo, 4, ""}, {p3::mrYes, 3, "Full"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    codes.clear();
    msgs.log.clear();
    const bool saved = Open(table, [&](TK_FormQzTabEd* f) {
      f->EdTabFullName->setFocus();
      QTest::keyClicks(f->EdTabFullName, "Full");
      EXPECT_TRUE(f->BtCancel->isEnabled());
      // The answer is queued before close(), because the question is asked and answered within
      // that call. Cancel must leave the form open, so the same form can be closed again with the
      // answer under test.
      msgs.ui.PushAnswer(p3::mrCancel);
      f->close();
      EXPECT_FALSE(f->IsClosed());
      msgs.ui.PushAnswer(k.answer);
      f->close();
      EXPECT_TRUE(f->IsClosed());
    });
    EXPECT_EQ(saved, k.code == 3);
    EXPECT_EQ(codes, std::vector<int>{k.code});
    EXPECT_EQ(K_QzGetStrField(table, 0), k.stored);
    int asked = 0;
    for (const std::string& l : msgs.log) asked += l.find(p3::Ru("Данные были изменены - запомнить?")) != std::string::npos;
    // One question for the cancelled close and one for the final one. The log is cleared for each
    // case, so the count does not carry over.
    EXPECT_EQ(asked, 2);
  }
}

TEST_F(QzTabEd, NamesAndValuesEditedAreStoredByOK) {
  Open(table, [](TK_FormQzTabEd* f) {
    TK_FrameRAEdit* n = f->NamesFrame;
    n->CurDataCol = n->IndexOfColumn("ShortCapt");
    n->CurDataRow = 2;
    ASSERT_GE(n->CurDataCol, 0);
    ASSERT_TRUE(n->SetValueFromText("Short", n->CellPtr(n->CurDataCol, 2)));
    // SetValueFromText writes the cell; DoDataChange then reports the edit to the form. The
    // current cell was set beforehand so the report refers to the right row.
    n->DoDataChange();
    TK_FrameRATabEdit* d = f->DataFrame;
    d->CurDataCol = 0;
    d->CurDataRow = 1;
    // Data column 0, row 1 is element 1 of V0, so the stored vector changes from 3, 1, 2 to 3,
    // 4.5, 2.
    ASSERT_TRUE(d->SetValueFromText("4.5", d->CellPtr(0, 1)));
    d->DoDataChange();
    Click(f->BtOK);
  });
  // The short caption is read directly from the vector's record, at byte offset 8. This has to
  // follow the record's layout if that changes.
  EXPECT_EQ(K_QzGetStr(K_GetTableVector(table, 2)->VRecord() + 8), "Short");
  EXPECT_EQ(Values(K_GetTableVector(table, 0)), (std::vector<double>{3, 4.5, 2}));
  EXPECT_EQ(codes, std::vector<int>{3});
}

// ---------------------------------------------------------------- the wizard

struct QzTabWizard : QzTabEd {
  // A second table without vectors next to T. Opening the editor on it starts the wizard, while T
  // stays available with its data.
  TK_UDQzTable* empty = nullptr;
  void SetUp() override {
    QzTabEd::SetUp();
    empty = static_cast<TK_UDQzTable*>(Make("TK_QzTable", K_UDQzTableCI, "E"));
  }
};

TEST_F(QzTabWizard, AFragmentLinkedToASubspaceFillsTheTable) {
  // four rows (names E1, E3, E4, E5 of S5) and three value columns
  p3::GetClipboard().SetText8(p3::Ru("Таблица\tA\tB\tC\r\n"
                                     "E1\t1.5\tн/д\t7\r\n"
                                     "E3\t-2\t3\tн/д\r\n"
                                     "E4\tн/д\t4\t8\r\n"
                                     "E5\t1E3\tx\t9\r\n"));
  std::vector<std::string> corItems;
  const bool saved = Open(empty, [&](TK_FormQzTabEd* f) {
    f->RBImport->setChecked(true);
    Click(f->BtNSNext);
    EXPECT_EQ(f->Caption(), p3::Ru("Задание значений"));
    // Five clipboard lines plus the grid's own caption row make six rows. The fragment's header is
    // thus grid row 1 and E1 is row 2, so item (2, 2) is E1's value for B.
    ASSERT_EQ(f->SGridImp1->rowCount(), 6);
    ASSERT_EQ(f->SGridImp1->columnCount(), 4);
    EXPECT_EQ(f->SGridImp1->item(0, 0)->text(), p3::ToQString(p3::Ru("Названия из буфера")));
    EXPECT_EQ(f->SGridImp1->item(2, 2)->text(), p3::ToQString(p3::Ru("н/д")));
    EXPECT_TRUE(f->BtImp1Next->isEnabled());
    // the link form: rows linked by their names; OK makes the subspace
    WhenReady([] { return K_DCSSLinkForm() && K_DCSSLinkForm()->IsModalShown(); },
              [] {
                // This and the next callback are set up before the Next button is clicked, because
                // that click returns only after both dialogs have been closed. Each waits for its
                // own form to be shown modally, so they run in the order in which the dialogs
                // open.
                TK_FormDCSSLink* lf = K_DCSSLinkForm();
                EXPECT_EQ(lf->Caption(), p3::Ru("Привязка данных"));
                QTest::mouseClick(lf->BtOK, Qt::LeftButton);
              });
    // "н/д" and "x" get the first special value; "н/д" is then chosen
    // explicitly for "x"'s row too
    WhenReady([] { return K_LLCorForm() && K_LLCorForm()->IsModalShown(); },
              [&] {
                TK_FormLLCor* c = K_LLCorForm();
                // Row 0 is the heading. The list has each non-numeric text once: "н/д" occurs
                // three times in the fragment but gives one row, followed by "x".
                for (int r = 1; r < c->SGD->rowCount(); ++r) corItems.push_back(p3::FromQString(c->SGD->item(r, 1)->text()));
                EXPECT_EQ(c->SGS->item(1, 0)->text(), p3::ToQString(p3::Ru("н/д")));
                // The button joins the current row of the special values to the current row of the
                // texts, so both have to be selected before the click. Row 2 is "no data" on one
                // side and "x" on the other.
                c->SGS->setCurrentCell(2, 0);  // "no data"
                c->SGD->setCurrentCell(2, 0);  // "x"
                QTest::mouseClick(c->Button1, Qt::LeftButton);
                EXPECT_EQ(c->SGD->item(2, 0)->text(), "no data");
                QTest::mouseClick(c->BtOK, Qt::LeftButton);
              });
    Click(f->BtImp1Next);
    ASSERT_NE(f->ChosenSS, nullptr);
    EXPECT_EQ(f->Panels->currentWidget(), f->PnImp2);
    EXPECT_EQ(f->Caption(), p3::Ru("Уточнение нечисловых значений"));
    EXPECT_TRUE(f->BtImp2Next->isEnabled());
    // One heading row and the four linked elements; the fragment's header line is no longer shown
    // as data. Item (4, 2) is therefore E5's value for B, the former "x".
    ASSERT_EQ(f->SGridImp2->rowCount(), 5);
    EXPECT_EQ(f->SGridImp2->item(1, 0)->text(), "E1");
    EXPECT_EQ(f->SGridImp2->item(4, 2)->text(), "no data");
    Click(f->BtImp2Next);
    EXPECT_EQ(f->Panels->currentWidget(), f->PnQzTab);
    Click(f->BtOK);
  });
  EXPECT_EQ(corItems, (std::vector<std::string>{p3::Ru("н/д"), "x"}));
  EXPECT_TRUE(saved);
  ASSERT_NE(empty->Vectors(), nullptr);
  TK_UDDCSSpace* css = empty->Vectors()->GetDCSSpace();
  ASSERT_NE(css, nullptr);
  ASSERT_EQ(css->Count(), 4);
  // Entries are zero-based element indexes in the full space. The fragment has no row E2, so index
  // 1 is missing: E1, E3, E4, E5 give 0, 2, 3, 4.
  EXPECT_EQ((std::vector<int32_t>{css->Entry(0), css->Entry(1), css->Entry(2), css->Entry(3)}),
            (std::vector<int32_t>{0, 2, 3, 4}));
  ASSERT_EQ(empty->Vectors()->DirLength(), 3);
  EXPECT_EQ(Aliases(empty->Vectors()), (std::vector<std::string>{"A", "B", "C"}));
  // One column of the fragment per vector, in the subspace's order. In A the text "1E3" is read as
  // the number 1000, and in B the "x" became the value chosen for it, noData, while "н/д" stayed
  // naValue.
  EXPECT_EQ(Values(K_GetTableVector(empty, 0)), (std::vector<double>{1.5, -2, naValue, 1000}));
  EXPECT_EQ(Values(K_GetTableVector(empty, 1)), (std::vector<double>{naValue, 3, 4, noData}));
  EXPECT_EQ(Values(K_GetTableVector(empty, 2)), (std::vector<double>{7, naValue, 8, 9}));
  EXPECT_EQ(empty->Attribs()->DirLength(), 3);
  // filled (3), then closed unchanged (4)
  EXPECT_EQ(codes, (std::vector<int>{3, 4}));
}

TEST_F(QzTabWizard, AnEmptyStructureIsBoundToTheChosenSubspaceAndCancellingLeavesTheTable) {
  struct Case {
    bool choose;
    std::vector<int> codes;
  };
  // Cancelling comes first because both cases share one table: once a subspace has been chosen the
  // table has folders, and opening it would no longer start the wizard.
  for (const Case& k : {Case{false, {4}}, Case{true, {3, 4}}}) {
    SCOPED_TRACE(k.choose);
    codes.clear();
    TN_UDBase* offeredRoot = nullptr;
    TK_QzEditorChoiceHooks choices = K_QzEditorChoiceHooks();
    choices.ChooseSubspace = [&](TN_UDBase* root, const std::string&) -> TN_UDBase* {
      offeredRoot = root;
      return k.choose ? ssB : nullptr;
    };
    // Installed directly over the hooks the fixture's scope set up; that scope is ended in
    // TearDown.
    K_SetQzEditorChoiceHooks(choices);
    std::vector<int> codesAtChoice;
    Open(empty, [&](TK_FormQzTabEd* f) {
      f->RBEmpty->setChecked(true);
      EXPECT_TRUE(f->MemoNewStart->isHidden());
      Click(f->BtNSNext);
      // A snapshot taken right after the click, while the editor is still open. It shows that 3 is
      // reported when the structure is created, and that the 4 which follows belongs to closing
      // the editor.
      codesAtChoice = codes;
      if (!k.choose) return;
      EXPECT_EQ(f->Panels->currentWidget(), f->PnQzTab);
      Click(f->BtOK);
    });
    EXPECT_EQ(offeredRoot, K_CurDCSpacesRoot);
    EXPECT_EQ(codes, k.codes);
    if (k.choose) {
      EXPECT_EQ(codesAtChoice, std::vector<int>{3});
      ASSERT_NE(empty->Vectors(), nullptr);
      // The vectors folder refers to the chosen subspace itself, not to a copy of it.
      EXPECT_EQ(empty->Vectors()->GetDCSSpace(), ssB);
      EXPECT_NE(empty->Attribs(), nullptr);
    } else {
      EXPECT_EQ(empty->DirLength(), 0);
    }
  }
  // a cancelled link form leaves the table as it was
  codes.clear();
  p3::GetClipboard().SetText8("T\tA\r\nE1\t1\r\n");
  // A fresh table is needed, since the one above now has its structure and would not start the
  // wizard.
  TK_UDQzTable* other = static_cast<TK_UDQzTable*>(Make("TK_QzTable", K_UDQzTableCI, "O"));
  Open(other, [&](TK_FormQzTabEd* f) {
    Click(f->BtNSNext);
    // Set up before the Next click for the same reason as in the fragment test: the click does not
    // return until the link form is closed.
    WhenReady([] { return K_DCSSLinkForm() && K_DCSSLinkForm()->IsModalShown(); },
              [] { QTest::mouseClick(K_DCSSLinkForm()->BtCancel, Qt::LeftButton); });
    Click(f->BtImp1Next);
    EXPECT_EQ(f->Panels->currentWidget(), f->PnImp1);
    EXPECT_EQ(f->ChosenSS, nullptr);
    Click(f->BtImp1Back);
    EXPECT_EQ(f->Panels->currentWidget(), f->PnNewStart);
    // Going back also disables the import page's Next button, so the old fragment cannot be
    // carried on from the start panel.
    EXPECT_FALSE(f->BtImp1Next->isEnabled());
    Click(f->BtNSCancel);
  });
  EXPECT_EQ(other->DirLength(), 0);
  EXPECT_EQ(codes, std::vector<int>{4});
}

// Any object editor opens the table editor for a table: the class is in the
// edit-function registry.
TEST_F(QzTabEd, TheTableClassEditsThroughTheRegistry) {
  K_RegisterAtlasEditFuncs();
  // A negative index would mean that the class is not registered, and the call below could not
  // reach the table editor.
  ASSERT_GE(K_FindRAEditFunc("TK_UDQzTable"), 0);
  bool opened = false;
  // Open is not used here, because the editor has to be started by K_EditUDObjData, through the
  // registry. The script is queued first, as that call blocks until the editor closes.
  WhenModal([&] {
    TK_FormQzTabEd* f = K_QzTabEdForm();
    ASSERT_NE(f, nullptr);
    opened = f->Table == table && f->Panels->currentWidget() == f->PnQzTab;
    f->EdTabBriefName->setText("Brief");
    // The text was set from code and not typed, so the form is told of the change explicitly; OK
    // then stores the table and reports 3.
    f->SetChanged();
    Click(f->BtOK);
  });
  bool changed = false;
  EXPECT_TRUE(K_EditUDObjData(table, holder, changed, nullptr, {}, 0, [this](void*, uint8_t code) {
    codes.push_back(code);
    return true;
  }));
  EXPECT_TRUE(opened);
  // Field 4 of the table's record holds the brief name; the closing test reads the full name from
  // field 0.
  EXPECT_EQ(K_QzGetStrField(table, 4), "Brief");
  EXPECT_EQ(codes, std::vector<int>{3});
}

}  // namespace
