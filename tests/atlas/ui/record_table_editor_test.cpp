// The record-table editor on a table of four children whose third holds a
// record of another type: the rows it shows, the children a store keeps,
// rows added and deleted in the grid, the registered editor that applies
// every change at once, and the close protocol.
#include "atlas/ui/record_table_editor.h"

#include <QPushButton>
#include <QTest>

#include <cstring>
#include <string>
#include <vector>

#include "atlas/ui/editor_registration.h"
#include "atlas/window_fixture.h"
#include "forms/frame_data.h"
#include "forms/ui/form_helpers.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "spl/compiler.h"
#include "tree/record_lists.h"
#include "tree/type_descriptors.h"

namespace {

// A row type of two fields, another record type and the table's record.
const char* const kRPTabTestUnit =
    "unit K_RPTabTestTypes;\n"
    "type TK_TestRPRow = record\n  Caption: String;\n  Count: Integer;\nend;\n"
    "type TK_TestRPOther = record\n  X: Double;\nend;\n"
    "type TK_TestRPTab = record\n  RowType: TypeCode;\n  RowCI: Integer;\nend;\n";

struct QzRPTab : QzWinTest {
  static void SetUpTestSuite() {
    QzWinTest::SetUpTestSuite();
    static bool compiled = false;
    if (compiled) return;
    compiled = true;
    TK_UDUnit* unit = nullptr;
    if (!K_CompileSPLUnitText(std::string(kRPTabTestUnit), unit, true)) ADD_FAILURE() << "test types do not compile";
  }
  p3::TMemIniFile ini;
  ScriptedMessages msgs;
  std::vector<int> codes;
  TK_UDRPTab* tab = nullptr;
  TK_UDRArray* odd = nullptr;  // the third child, of another record type

  void SetUp() override {
    QzWinTest::SetUp();
    EnsureApp();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    tab = NewTable("RP", K_GetSPLTypeCode("TK_TestRPRow"));
    AddRow("row", "a", 1);
    AddRow("row(1)", "b", 2);
    odd = K_CreateUDByTypeName("TK_TestRPOther", 1, K_UDRArrayCI, false);
    odd->ObjName = "odd";
    *static_cast<double*>(odd->ElemPtr(0)) = 2.5;
    tab->AddOneChild(odd);
    AddRow("row(2)", "d", 4);
  }
  void TearDown() override {
    if (TK_FormUDRPTab* f = K_UDRPTabForm()) {
      f->Changed = false;
      f->OnNotify = nullptr;
      f->close();
    }
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    QzWinTest::TearDown();
  }
  TK_UDRPTab* NewTable(const std::string& name, TK_SPLDataType rowType) {
    TK_UDRArray* o = K_CreateUDByTypeName("TK_TestRPTab", 1, K_UDRPTabCI, false);
    auto* t = dynamic_cast<TK_UDRPTab*>(o);
    EXPECT_NE(t, nullptr);
    std::memcpy(o->ElemPtr(0), &rowType, 8);
    const int32_t ci = K_UDRArrayCI;
    std::memcpy(static_cast<uint8_t*>(o->ElemPtr(0)) + 8, &ci, 4);
    o->ObjName = name;
    holder->AddOneChild(o);
    return t;
  }
  void AddRow(const std::string& name, const std::string& caption, int32_t count) {
    TK_UDRArray* r = K_CreateUDByTypeName("TK_TestRPRow", 1, K_UDRArrayCI, false);
    r->ObjName = name;
    K_QzSetStr(r->ElemPtr(0), caption);
    std::memcpy(static_cast<uint8_t*>(r->ElemPtr(0)) + 4, &count, 4);
    tab->AddOneChild(r);
  }
  static std::string Caption(TN_UDBase* row) { return K_QzGetStr(static_cast<TK_UDRArray*>(row)->ElemPtr(0)); }
  static int32_t Count(TN_UDBase* row) {
    int32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(static_cast<TK_UDRArray*>(row)->ElemPtr(0)) + 4, 4);
    return v;
  }
  std::function<bool(void*, uint8_t)> Recorder() {
    return [this](void*, uint8_t code) {
      codes.push_back(code);
      return true;
    };
  }
  // Opens the form modally on the table; script runs in its modal loop.
  bool Open(const TK_RAFrModeFlags& modes, std::function<void(TK_FormUDRPTab*)> script) {
    WhenModal([script] {
      TK_FormUDRPTab* f = K_UDRPTabForm();
      ASSERT_NE(f, nullptr);
      script(f);
      if (K_UDRPTabForm()) {  // a failed script leaves the form open
        f->Changed = false;
        f->close();
      }
    });
    return K_EditUDRPTab(tab, "", modes, Recorder(), nullptr, "");
  }
  // Types a text into a cell as the grid's inline editor does (the frame
  // tells of the change once).
  static void TypeCell(TK_FrameRAEdit* frame, const char* column, int32_t row, const std::string& text) {
    frame->CurDataCol = frame->IndexOfColumn(column);
    frame->CurDataRow = row;
    void* p = frame->CellPtr(frame->CurDataCol, row);
    ASSERT_NE(p, nullptr) << column;
    ASSERT_TRUE(frame->SetValueFromText(text, p)) << text;
  }
  int Asked() const {
    int n = 0;
    for (const std::string& l : msgs.log) n += l.find(p3::Ru("Данные были изменены - запомнить?")) != std::string::npos;
    return n;
  }
};

TEST_F(QzRPTab, RowsEndAtTheFirstChildOfAnotherTypeAndOKKeepsTheRest) {
  const bool saved = Open({}, [&](TK_FormUDRPTab* f) {
    TK_FrameRARPTabEdit* fr = f->RARPTabFrame;
    EXPECT_EQ(f->Caption(), "RP");
    EXPECT_EQ(fr->LoadedCount, 2);
    EXPECT_EQ(fr->GetDataRowInd(-1), 2);
    EXPECT_EQ(fr->NameBase, "row");
    EXPECT_EQ(fr->CellText(fr->IndexOfColumn("Caption"), 1), "b");
    EXPECT_EQ(fr->CellText(fr->IndexOfColumn("Count"), 0), "1");
    EXPECT_EQ(f->BtOK->text(), p3::ToQString(p3::Ru("Выход")));
    EXPECT_FALSE(f->BtCancel->isEnabled());
    TypeCell(fr, "Count", 0, "7");
    EXPECT_EQ(f->BtOK->text(), QString("OK"));
    EXPECT_TRUE(f->BtCancel->isEnabled());
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(codes, std::vector<int>{3});
  ASSERT_EQ(Names(tab), (std::vector<std::string>{"row", "row(1)", "odd", "row(2)"}));
  EXPECT_EQ(Count(tab->DirChild(0)), 7);
  EXPECT_EQ(tab->DirChild(2), odd);
  EXPECT_EQ(*static_cast<double*>(odd->ElemPtr(0)), 2.5);
  EXPECT_EQ(Caption(tab->DirChild(3)), "d");
  EXPECT_EQ(Count(tab->DirChild(3)), 4);
}

// A row added in the grid becomes a new child named by the name base made
// unique, placed among the rows; a deleted row's child leaves; the children
// not loaded stay after the rows, unchanged.
TEST_F(QzRPTab, RowsAddedAndDeletedInTheGridAreStoredAsChildren) {
  TN_UDBase* last = tab->DirChild(3);
  Open({}, [&](TK_FormUDRPTab* f) {
    TK_FrameRARPTabEdit* fr = f->RARPTabFrame;
    fr->InsRows(0, 1);
    ASSERT_EQ(fr->GetDataRowInd(-1), 3);
    TypeCell(fr, "Caption", 2, "new");
    TypeCell(fr, "Count", 2, "5");
    fr->DelRows(1, 1);  // the first grid row: "row"
    ASSERT_EQ(fr->GetDataRowInd(-1), 2);
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  const std::vector<std::string> names = Names(tab);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "row(1)");
  EXPECT_EQ(names[1].rfind("row(", 0), 0u) << names[1];
  for (const char* other : {"row", "row(1)", "row(2)", "odd"}) EXPECT_NE(names[1], other);
  EXPECT_EQ(Caption(tab->DirChild(1)), "new");
  EXPECT_EQ(Count(tab->DirChild(1)), 5);
  EXPECT_EQ(tab->DirChild(2), odd);
  EXPECT_EQ(*static_cast<double*>(odd->ElemPtr(0)), 2.5);
  EXPECT_EQ(tab->DirChild(3), last);
  EXPECT_EQ(Caption(last), "d");
}

// The registered editor applies every change at once: the children not
// loaded survive the first cell edit, a row added becomes one new child
// however often it is edited, and closing after the applies asks nothing.
TEST_F(QzRPTab, TheRegisteredEditorAppliesEachChangeAndKeepsTheOtherChildren) {
  K_RegisterAtlasEditFuncs();
  ASSERT_GE(K_FindRAEditFunc("TK_UDRPTab"), 0);
  WhenModal([&] {
    TK_FormUDRPTab* f = K_UDRPTabForm();
    ASSERT_NE(f, nullptr);
    TK_FrameRARPTabEdit* fr = f->RARPTabFrame;
    EXPECT_TRUE(fr->Modes.Has(K_ramAutoApply));
    TypeCell(fr, "Count", 1, "9");
    EXPECT_EQ(Count(tab->DirChild(1)), 9);
    EXPECT_EQ(Names(tab), (std::vector<std::string>{"row", "row(1)", "odd", "row(2)"}));
    fr->InsRows(0, 1);
    ASSERT_EQ(tab->DirLength(), 5);
    TN_UDBase* added = tab->DirChild(2);
    TypeCell(fr, "Caption", 2, "late");
    EXPECT_EQ(tab->DirLength(), 5);
    EXPECT_EQ(tab->DirChild(2), added);
    EXPECT_EQ(Caption(added), "late");
    EXPECT_EQ(tab->DirChild(3), odd);
    EXPECT_EQ(*static_cast<double*>(odd->ElemPtr(0)), 2.5);
    EXPECT_EQ(f->BtOK->text(), QString("OK"));
    f->close();  // by the window, nothing changed since the last apply
    EXPECT_TRUE(f->IsClosed());
  });
  bool changed = false;
  EXPECT_TRUE(K_EditUDObjData(tab, holder, changed, nullptr, {}, 0, Recorder()));
  EXPECT_TRUE(changed);
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 4}));
  EXPECT_EQ(Asked(), 0);
}

// The window closed after an edit that was not applied: the question;
// Cancel keeps the form, No closes it without storing (4), Yes stores (3).
TEST_F(QzRPTab, ClosingAfterAnEditAsksAndReportsItsCode) {
  struct Case {
    int answer;
    int code;
    int32_t stored;
  };
  const Case cases[] = {{p3::mrNo, 4, 1}, {p3::mrYes, 3, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    codes.clear();
    msgs.log.clear();
    const bool saved = Open({}, [&](TK_FormUDRPTab* f) {
      TypeCell(f->RARPTabFrame, "Count", 0, "8");
      msgs.ui.PushAnswer(p3::mrCancel);
      f->close();
      EXPECT_FALSE(f->IsClosed());
      msgs.ui.PushAnswer(k.answer);
      f->close();
      EXPECT_TRUE(f->IsClosed());
    });
    EXPECT_EQ(saved, k.code == 3);
    EXPECT_EQ(codes, std::vector<int>{k.code});
    EXPECT_EQ(Count(tab->DirChild(0)), k.stored);
    EXPECT_EQ(Asked(), 2);
  }
}

// A table whose record names no row type shows nothing and stores nothing.
TEST_F(QzRPTab, ATableWithoutARowTypeIsRefused) {
  TK_UDRPTab* bad = NewTable("Bad", TK_SPLDataType(0, 0));
  TK_FrameRARPTabEdit frame;
  EXPECT_FALSE(frame.SetRPTab({}, bad, "", ""));
  EXPECT_EQ(frame.RPTab, nullptr);
  frame.StoreRPTab(false, false);
  EXPECT_EQ(bad->DirLength(), 0);
  EXPECT_TRUE(frame.SetRPTab({}, tab, "given", ""));
  EXPECT_EQ(frame.NameBase, "given");
  EXPECT_EQ(frame.GetDataRowInd(-1), 2);
  frame.Data->FreeContext();
  // the editor says so and opens no window
  EXPECT_FALSE(K_EditUDRPTab(bad, "", {}, Recorder(), nullptr, ""));
  EXPECT_EQ(K_UDRPTabForm(), nullptr);
  EXPECT_TRUE(codes.empty());
  bool told = false;
  for (const std::string& l : msgs.log) told |= l.find("Record table \"Bad\" names no row type") != std::string::npos;
  EXPECT_TRUE(told);
}

// Storing the cells directly and loading again: the rows' records hold the
// typed values and the frame shows the table as stored.
TEST_F(QzRPTab, StoringCellsDirectlyAndReloading) {
  TK_FrameRARPTabEdit frame;
  ASSERT_TRUE(frame.SetRPTab({K_ramAddRows}, tab, "", ""));
  TypeCell(&frame, "Caption", 1, "bb");
  frame.InsRows(0, 1);
  TypeCell(&frame, "Count", 2, "12");
  frame.StoreRPTab(true, true);
  ASSERT_EQ(tab->DirLength(), 5);
  EXPECT_EQ(Caption(tab->DirChild(1)), "bb");
  EXPECT_EQ(Count(tab->DirChild(2)), 12);
  EXPECT_EQ(tab->DirChild(3), odd);
  EXPECT_EQ(frame.RPTab, tab);
  EXPECT_EQ(frame.LoadedCount, 3);
  EXPECT_EQ(frame.CellText(frame.IndexOfColumn("Count"), 2), "12");
  frame.Data->FreeContext();
}

}  // namespace
