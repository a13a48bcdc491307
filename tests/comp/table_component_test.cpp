// The table component: default size and cell texts, resizing (cells keep
// their place, dropped cells freed: the fixture checks the heap), the cell
// layout over a width, HTML output of a 1 x 1 table and of a 2 x 2 table
// with attributes, row priority, an attribute block and a component cell,
// set blocks of doubles and strings, the cell procedures, "_UP" macros in
// cell texts, and a control image with panels and a component cell.
#include <gtest/gtest.h>

#include <optional>

#include "comp/table_component.h"
#include "comp/text_boxes.h"
#include "comp/user_params.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/control_image.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "draw/tree_utils.h"
#include "spl/code_items.h"
#include "text_fixture.h"

namespace {

using TableTest = TextCompTest;

TN_TaCell* Cell(TN_UDTable* t, int32_t c, int32_t r, bool cur = false) {
  TN_CTable* T = cur ? t->GetCurCTable() : t->GetStaticCTable();
  const int32_t cols = TK_RArray::ALength(T->TaColumns.Get());
  return static_cast<TN_TaCell*>(TK_RArray::ElemPtr(T->TaCells.Get(), r * cols + c));
}
TN_TaRowColumn* Desc(TK_RArray* a, int32_t i) {
  return static_cast<TN_TaRowColumn*>(TK_RArray::ElemPtr(a, i));
}
// The cell texts row by row ("|" between cells, "/" between rows).
std::string Texts(TN_UDTable* t, bool cur = false) {
  TN_CTable* T = cur ? t->GetCurCTable() : t->GetStaticCTable();
  const int32_t cols = TK_RArray::ALength(T->TaColumns.Get()), rows = TK_RArray::ALength(T->TaRows.Get());
  std::string s;
  for (int32_t r = 0; r < rows; ++r) {
    if (r) s += "/";
    for (int32_t c = 0; c < cols; ++c) s += (c ? "|" : "") + Cell(t, c, r, cur)->TaText.Str();
  }
  return s;
}

TEST_F(TableTest, DefaultsAndResizing) {
  auto* t = Keep(NewComp<TN_UDTable>("T"));
  TN_CTable* T = t->GetStaticCTable();
  EXPECT_EQ(TK_RArray::ALength(T->TaColumns.Get()), 5);
  EXPECT_EQ(TK_RArray::ALength(T->TaRows.Get()), 3);
  EXPECT_EQ(Cell(t, 3, 1)->TaText.Str(), "Cell[1,3]");
  EXPECT_EQ(Cell(t, 4, 2)->TaText.Str(), "Cell[2,4]");
  // the cells are a matrix of the table's columns, as a matrix editor shows them
  EXPECT_EQ(T->TaCells.Get()->AColCount(), 5);
  EXPECT_EQ(T->TaCells.Get()->ARowCount(), 3);
  // Cells with arrays of their own: those dropped by the resize are freed
  // (the fixture finds any block left on the heap), those kept move.
  for (int32_t c : {0, 4}) {
    TN_TaCell* e = Cell(t, c, 2);
    K_PutRArrayAt(e->TaTextBlocks.Raw, K_RCreateByTypeName("TN_OneTextBlock", 2, 1));
    N_InitTextBlocks(e->TaTextBlocks.Get(), 0, 2);
  }
  t->SetTableSize(false, 3, 4);
  T = t->GetStaticCTable();
  EXPECT_EQ(TK_RArray::ALength(T->TaColumns.Get()), 3);
  EXPECT_EQ(TK_RArray::ALength(T->TaRows.Get()), 4);
  EXPECT_EQ(Texts(t), "Cell[0,0]|Cell[0,1]|Cell[0,2]/Cell[1,0]|Cell[1,1]|Cell[1,2]/Cell[2,0]|Cell[2,1]|Cell[2,2]/||");
  EXPECT_EQ(TK_RArray::ALength(Cell(t, 0, 2)->TaTextBlocks.Get()), 2);
  EXPECT_EQ(T->TaCells.Get()->AColCount(), 3);
  EXPECT_EQ(T->TaCells.Get()->ARowCount(), 4);
  // cells stored as one column (an archive of before) take the columns
  // at the next count check
  T->TaCells.Get()->HighColumn = 0;
  t->SyncCellsCount(false);
  EXPECT_EQ(T->TaCells.Get()->AColCount(), 3);
  EXPECT_EQ(Texts(t), "Cell[0,0]|Cell[0,1]|Cell[0,2]/Cell[1,0]|Cell[1,1]|Cell[1,2]/Cell[2,0]|Cell[2,1]|Cell[2,2]/||");
  t->EnsureTableSize(false, 2, 2);  // smaller: nothing changes
  EXPECT_EQ(TK_RArray::ALength(t->GetStaticCTable()->TaCells.Get()), 12);
  t->SetDefCellTexts();
  EXPECT_EQ(Cell(t, 2, 3)->TaText.Str(), "Cell[3,2]");
  t->SetTableSize(false, 1, 1);
  EXPECT_EQ(Texts(t), "Cell[0,0]");
}

TEST_F(TableTest, CellLayout) {
  struct Row {
    const char* name;
    std::vector<std::pair<float, uint8_t>> cols;  // size, unit
    int32_t width;
    std::vector<int32_t> edges;
  };
  const Row rows[] = {
      {"two relative and 50 pixels", {{0, 0}, {0, 2}, {50, 2}}, 250, {109, 209, 259}},
      {"three equal weights", {{0, 3}, {0, 3}, {0, 3}}, 100, {43, 76, 109}},
      {"weights 1 and 3", {{1, 3}, {3, 3}}, 100, {34, 109}},
      {"a unit without pixels counts as 20 pixels", {{25, 3}, {20, 4}}, 200, {189, 209}},
      {"a fixed size of 0 pixels after rounding is 20", {{0.2f, 2}, {0, 3}}, 100, {29, 109}},
      {"fixed sizes past the width", {{80, 2}, {80, 2}, {0, 3}}, 100, {89, 169, 169}},
  };
  auto* t = Keep(NewComp<TN_UDTable>("T"));
  TN_GlobCont G;
  t->GCont = &G;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    t->SetTableSize(false, int32_t(r.cols.size()), 1);
    TK_RArray* cols = t->GetStaticCTable()->TaColumns.Get();
    for (size_t i = 0; i < r.cols.size(); ++i) {
      Desc(cols, int32_t(i))->TaSize = r.cols[i].first;
      Desc(cols, int32_t(i))->TaSizeUnit = r.cols[i].second;
    }
    t->CalcCellsLayout(TRect{10, 5, 10 + r.width - 1, 24});
    ASSERT_EQ(t->TaColEdges.Length(), int32_t(r.edges.size()));
    for (size_t i = 0; i < r.edges.size(); ++i) EXPECT_EQ(t->TaColEdges[int32_t(i)], r.edges[i]) << i;
    EXPECT_EQ(t->TaRowEdges[0], 24);
  }
}

TEST(SplitByWeights, SharesAndRest) {
  const float w[] = {100, 100, 100};
  int32_t s[3];
  N_SplitByWeights(w, 3, 100, s);
  EXPECT_EQ(std::vector<int32_t>(s, s + 3), (std::vector<int32_t>{34, 33, 33}));
  N_SplitByWeights(w, 3, -5, s);
  EXPECT_EQ(std::vector<int32_t>(s, s + 3), (std::vector<int32_t>{0, 0, 0}));
}

// Runs the table in HTML output and answers the lines.
std::vector<std::string> HTMLRun(TN_UDTable* t) {
  TN_GlobCont G;
  G.InitDst(N_omHTML, 0);
  G.GCHTMLOut = true;
  t->GCont = &G;
  TN_UDCompBase::InitSubTreeRunTime(t, 0);
  t->CRunFlags = 1;
  TN_UDCompBase::ExecSubTree(t);
  TN_UDCompBase::ClearSubTreeRunTime(t);
  std::vector<std::string> lines;
  for (int i = 0; i < G.GCHTMLSL->Count(); ++i) lines.push_back(G.GCHTMLSL->Get(i));
  t->GCont = nullptr;
  return lines;
}

TEST_F(TableTest, HTMLOfOneCell) {
  auto* t = Keep(NewComp<TN_UDTable>("T"));
  t->SetTableSize(false, 1, 1);
  Cell(t, 0, 0)->TaText.Assign("x");
  EXPECT_EQ(HTMLRun(t), (std::vector<std::string>{"<table >", "<tr >", "<td >", "x", "</td>", "</tr>", "</table>"}));
}

TEST_F(TableTest, HTMLOfTwoByTwo) {
  auto* t = Keep(NewComp<TN_UDTable>("T"));
  t->GetStaticParams()->CCompBase.CBAuxText.Assign("border=1");
  t->SetTableSize(false, 2, 2);
  TN_CTable* T = t->GetStaticCTable();
  Desc(T->TaColumns.Get(), 0)->TaHTMLAttrs.Assign("width=40%");
  Desc(T->TaColumns.Get(), 1)->TaHTMLAttrs.Assign("width=60%");
  Desc(T->TaRows.Get(), 1)->TaHTMLAttrs.Assign("bgcolor=#EEEEEE");
  // Row 1, column 0: the row's settings win, the column's attributes go.
  Cell(t, 0, 1)->TaCellFlags = 0x02;
  // Row 0, column 1: text blocks with an attribute block.
  TN_TaCell* c01 = Cell(t, 1, 0);
  TK_RArray* blocks = N_PrepTextBlocks(c01->TaTextBlocks, 0, 2, true);
  auto* b0 = static_cast<TN_OneTextBlock*>(blocks->ElemPtr(0));
  b0->OTBType = 1;
  b0->OTBText.Assign(" align=right");
  static_cast<TN_OneTextBlock*>(blocks->ElemPtr(1))->OTBText.Assign("<b>2.5</b>");
  // Row 1, column 1: a component cell: its text block runs a text box
  // that writes its paragraph.
  TN_TaCell* c11 = Cell(t, 1, 1);
  auto* tb = NewComp<TN_UDTextBox>("Inner");
  tb->GetStaticParams()->CTextBox.TBSrcText.Assign("inner text");
  Keep(new TN_UDBase)->AddOneChild(tb);  // outside the table's subtree
  K_PutUDRefAt(c11->TaComp.Raw, tb);
  tb->RefCounter++;
  TK_RArray* cb = N_PrepTextBlocks(c11->TaTextBlocks, 0, 1, true);
  auto* cb0 = static_cast<TN_OneTextBlock*>(cb->ElemPtr(0));
  cb0->OTBType = 2;
  K_PutUDRefAt(cb0->OTBComp, tb);
  tb->RefCounter++;
  EXPECT_EQ(HTMLRun(t), (std::vector<std::string>{"<table border=1>",
                                                  "<tr >",
                                                  "<td width=40%>",
                                                  "Cell[0,0]",
                                                  "</td>",
                                                  "<td width=60% align=right>",
                                                  "<b>2.5</b>",
                                                  "</td>",
                                                  "</tr>",
                                                  "<tr bgcolor=#EEEEEE>",
                                                  "<td >",
                                                  "Cell[1,0]",
                                                  "</td>",
                                                  "<td width=60%>",
                                                  "<p>inner text</p>",
                                                  "</td>",
                                                  "</tr>",
                                                  "</table>"}));
}

// Tables whose one cell holds a text block of kind 2 running the next
// table, written as HTML: a chain past the depth bound is refused with the
// depth message (no stack runs out on the way down, the instrumented build
// included), a table whose block runs itself is refused as reaching
// itself, and no table keeps a run-chain mark.
TEST_F(TableTest, TextBlocksThatRunTablesInAChainOrACycle) {
  auto table = [this](const std::string& name) {
    auto* t = Keep(NewComp<TN_UDTable>(name));
    t->SetTableSize(false, 1, 1);
    return t;
  };
  auto runs = [](TN_UDTable* t, TN_UDBase* next) {
    TK_RArray* b = N_PrepTextBlocks(Cell(t, 0, 0)->TaTextBlocks, 0, 1, true);
    auto* b0 = static_cast<TN_OneTextBlock*>(b->ElemPtr(0));
    b0->OTBType = 2;
    K_PutUDRefAt(b0->OTBComp, next);
    next->RefCounter++;
  };
  std::vector<TN_UDTable*> chain{table("T0")};
  for (int32_t i = 1; i < 2 * N_MaxCompRunDepth; ++i) {
    chain.push_back(table("T" + std::to_string(i)));
    runs(chain[size_t(i) - 1], chain.back());
  }
  auto unmarked = [&chain] {
    for (TN_UDTable* t : chain)
      if (t->RunChainMarks != 0) return false;
    return true;
  };
  try {
    HTMLRun(chain[0]);
    ADD_FAILURE() << "a chain past the bound ran";
  } catch (const N_ECompRunRefused& e) {
    EXPECT_NE(e.Message().find("Components nest deeper than 200 levels"), std::string::npos) << e.Message();
  }
  EXPECT_TRUE(unmarked());
  auto* self = table("Self");
  runs(self, self);
  try {
    HTMLRun(self);
    ADD_FAILURE() << "a table that runs itself ran";
  } catch (const N_ECompRunRefused& e) {
    EXPECT_EQ(e.Message(), "Component \"Self\" reaches itself (a cycle of components): the run is refused");
  }
  EXPECT_EQ(self->RunChainMarks, 0);
  // the cycle of counted references (the params and their run-time copy)
  // goes with the test
  for (TN_CTable* T : {self->GetStaticCTable(), self->GetCurCTable()}) T->TaCells.Get()->ASetLength(0);
}

// A source component with a user parameter of Rows x Cols values.
TN_UDCompBase* Source(CompUnitsTest& f, const char* name, TK_SPLDataType type, int32_t cols, int32_t rows) {
  auto* s = f.Keep(f.NewComp<TN_UDCompBase>("Src"));
  s->RefCounter = 1;  // the test's own hold beside the set blocks' counted ones
  TN_OneUserParam* up = s->GetOrAddStaticUserPar(name, "", cols * rows, type);
  TK_RArray* v = up->UPValue.Get();
  v->HighColumn = cols - 1;
  for (int32_t i = 0; i < cols * rows; ++i) {
    if (type.TypeCode == K_isDouble) {
      const double d = i + 0.3;
      std::memcpy(v->ElemPtr(i), &d, 8);
    } else if (type.TypeCode == K_isString) {
      static_cast<K_PackedString*>(v->ElemPtr(i))->Assign("s" + std::to_string(i));
    }
  }
  return s;
}

TN_TaSetBlock& AddSetBlock(TN_UDTable* t, TN_UDBase* src, const char* name) {
  TN_CTable* T = t->GetStaticCTable();
  TK_RArray* a = T->TaSetBlocks.Get();
  if (!a) {
    a = K_RCreateByTypeName("TN_TaSetBlock", 0, 1);
    K_PutRArrayAt(T->TaSetBlocks.Raw, a);
  }
  a->ASetLength(a->ALength() + 1);
  auto& b = *static_cast<TN_TaSetBlock*>(a->ElemPtr(a->AHigh()));
  K_PutUDRefAt(b.TaSBSrcComp.Raw, src);
  src->RefCounter++;
  b.TaSBSrcUPName.Assign(name);
  return b;
}

TEST_F(TableTest, SetBlocks) {
  struct Row {
    const char* name;
    bool strings, transposed;
    int32_t a, b, dstRow, dstCol, rows, cols;
    const char* texts;  // of the current cells after the run
  };
  // The source: 3 columns by 4 rows, value i + 0.3 (or "s" + i) at i.
  const Row rows[] = {
      {"doubles", false, false, 1, 2, 0, 0, 2, 2, "7.3|8.3/10.3|11.3"},
      {"counts past the source are cut", false, false, 1, 2, 0, 0, 9, 9, "7.3|8.3/10.3|11.3"},
      {"counts below 1: the room left less them", false, false, 0, 1, 0, 1, 0, -1, "|3.3|4.3/|6.3|7.3/|9.3|10.3"},
      {"transposed", false, true, 1, 2, 0, 0, 2, 2, "7.3|10.3/8.3|11.3"},
      {"transposed, counts past the source", false, true, 1, 2, 0, 0, 9, 9, "7.3|10.3/8.3|11.3"},
      {"strings", true, false, 0, 3, 1, 0, 1, 3, "||/s9|s10|s11"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* t = Keep(NewComp<TN_UDTable>("T"));
    t->SetTableSize(false, 1, 1);
    Cell(t, 0, 0)->TaText.Assign("");
    TN_UDCompBase* src = Source(*this, "V", TK_SPLDataType(r.strings ? K_isString : K_isDouble, 0), 3, 4);
    TN_TaSetBlock& b = AddSetBlock(t, src, "V");
    b.TaSBTransposed = r.transposed;
    b.TaSBSrcA = r.a;
    b.TaSBSrcB = r.b;
    b.TaSBDstRow = r.dstRow;
    b.TaSBDstCol = r.dstCol;
    b.TaSBNumRows = r.rows;
    b.TaSBNumCols = r.cols;
    b.TaSBFormat.Assign("%.1f");
    // A block switched off and one without a source are skipped.
    AddSetBlock(t, src, "V").TaSBFlags = 1;
    AddSetBlock(t, src, "NoSuchParam");
    HTMLRun(t);
    EXPECT_EQ(Texts(t, true), r.texts);
    if (!r.strings) {
      EXPECT_DOUBLE_EQ(Cell(t, r.dstCol, r.dstRow, true)->TaValue, r.b * 3 + r.a + 0.3);
    }
    EXPECT_EQ(Texts(t), "");  // the static params stay as they were
  }
}

TEST_F(TableTest, SetBlockOfOtherValuesStops) {
  auto* t = Keep(NewComp<TN_UDTable>("T"));
  TN_UDCompBase* src = Source(*this, "V", TK_SPLDataType(K_isInteger, 0), 2, 2);
  AddSetBlock(t, src, "V").TaSBNumRows = 1;
  try {
    HTMLRun(t);
    ADD_FAILURE() << "no assertion";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Bad SrcType!"), std::string::npos) << e.what();
  }
  TN_UDCompBase::ClearSubTreeRunTime(t);
}

TEST_F(TableTest, CellProceduresAndUPMacros) {
  auto* t = Keep(NewComp<TN_UDTable>("T"));
  t->SetTableSize(false, 2, 2);
  TN_CCompBase& cb = t->GetStaticParams()->CCompBase;
  cb.CBFlags1 = N_cbfUPMacros;
  N_AddUserPar(t->R.get(), "Name", "", 1, TK_SPLDataType(K_isString, 0));
  static_cast<K_PackedString*>(t->GetStaticUserParValue("Name")->ElemPtr(0))->Assign("Moscow");
  Cell(t, 0, 0)->TaText.Assign("City: _UP1_Name_");
  Cell(t, 1, 0)->TaInit = 1;
  Cell(t, 0, 1)->TaInit = 1;
  cb.CBSPLGlobals.Assign(
      "Seen: string;\n"
      "procedure Ta_10_Init(C: integer; R: integer); begin Seen := Seen + IntegerToString(C) + ',' + "
      "IntegerToString(R) + ';'; end;\n"
      "procedure Ta_01_Init(C: integer; R: integer); begin Seen := Seen + 'b' + IntegerToString(C) + ',' + "
      "IntegerToString(R) + ';'; end;");
  TN_GlobCont G;
  t->GCont = &G;
  t->BuildSPLUnitText();
  ASSERT_TRUE(t->CompileSPLUnit());
  const std::vector<std::string> lines = HTMLRun(t);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "City: Moscow");
  TK_UDUnitData* d = K_GetSPLUnitData(t->SPLUnit);
  ASSERT_TRUE(d);
  TK_SPLDataType type;
  auto* seen = static_cast<K_PackedString*>(N_CompFieldPtr(d->R, "Seen", type));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Str(), "1,0;b0,1;");
  t->FreeSPLUnit();
}

// A 3 x 3 table over a panel: cells with the default panel, a header row
// of its own panel and bold text, a centred column, a cell of its own panel
// and a component cell, drawn with the bundled font.
struct TableDrawTest : TableTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  void SetUp() override {
    TableTest::SetUp();
    p3test::EnsureGuiApp();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    // The library's default font: the cells' plain texts draw with it.
    defaults = Keep(new TN_UDBase);
    defaults->AddOneChild(N_CreateUDLogFont("DefFont", "Arial", 0, 11));
    N_DefObjectsDir = defaults;
  }
  void TearDown() override {
    N_DefObjectsDir = nullptr;
    device.reset();
    TableTest::TearDown();
  }
  TN_UDBase* defaults = nullptr;
  static TK_RArray* Panel(int32_t fill, int32_t border, float width, float padding) {
    TK_RArray* a = K_RCreateByTypeName("TN_CPanel", 1, 1);
    auto* p = static_cast<TN_CPanel*>(a->ElemPtr(0));
    p->FillColor = fill;
    p->BorderColor = border;
    p->BorderWidth = width;
    p->Paddings = TN_MRectSize{padding, padding, padding, padding, 0, 0, 0, 0};
    return a;
  }
  static TK_RArray* Para(uint8_t hor, uint8_t vert, float size, uint8_t bold) {
    TK_RArray* a = K_RCreateByTypeName("TN_CParaBox", 1, 1);
    auto* p = static_cast<TN_CParaBox*>(a->ElemPtr(0));
    p->PBHorMode = hor;
    p->PBVertMode = vert;
    (void)size;
    (void)bold;
    return a;
  }
};

TEST_F(TableDrawTest, ControlImage) {
  auto* root = Keep(NewComp<TN_UDCompVis>("Root"));
  auto* t = NewComp<TN_UDTable>("T");
  root->AddOneChild(t);
  TN_CompCoords& cc = *t->GetStaticCompVis();
  cc.CCPos = TFPoint{5, 5};
  cc.CCSize = TFPoint{90, 90};
  TN_UDCompVis* inner = NewComp<TN_UDCompVis>("Inner");
  Keep(new TN_UDBase)->AddOneChild(inner);  // outside the table's subtree
  inner->GetPanel()->FillColor = 0x3399FF;
  inner->GetPanel()->BorderColor = 0x003366;
  inner->GetPanel()->BorderWidth = 1;
  TN_CompCoords& ic = *inner->GetStaticCompVis();
  ic.CCPos = TFPoint{20, 20};
  ic.CCSize = TFPoint{60, 60};
  t->SetTableSize(false, 3, 3);
  t->SetDefCellTexts();
  TN_CTable* T = t->GetStaticCTable();
  K_PutRArrayAt(t->GetStaticParams()->CPanel.Raw, Panel(0xF0F0F0, 0x404040, 2, 4));
  K_PutRArrayAt(T->TaDefPanel.Raw, Panel(0xFFFFFF, 0x808080, 1, 3));
  K_PutRArrayAt(T->TaDefPara.Raw, Para(0, 1, 0, 0));
  TN_TaRowColumn* head = Desc(T->TaRows.Get(), 0);
  head->TaSize = 30;
  head->TaSizeUnit = 2;
  K_PutRArrayAt(head->TaPanel.Raw, Panel(0x996633, 0x402010, 1, 3));
  K_PutRArrayAt(Desc(T->TaColumns.Get(), 1)->TaPara.Raw, Para(1, 1, 0, 0));
  Desc(T->TaColumns.Get(), 0)->TaSize = 50;
  for (int32_t c = 0; c < 3; ++c) {
    TN_TaCell* e = Cell(t, c, 0);
    e->TaCellFlags = 0x02;  // the header row's panel wins over the column's
    N_HTMLToTextBlocks(p3::Format("<B>Head %d</B>", c), e->TaTextBlocks, nullptr, true);
    static_cast<TN_OneTextBlock*>(e->TaTextBlocks.Get()->ElemPtr(1))->OTBTextColor = 0xFFFFFF;
  }
  K_PutRArrayAt(Cell(t, 2, 1)->TaCellPanel.Raw, Panel(0xCCFFCC, 0x008000, 2, 3));
  K_PutUDRefAt(Cell(t, 2, 2)->TaComp.Raw, inner);
  inner->RefCounter++;
  TN_GlobCont G;
  G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
  G.DstOCanv->OCanvType = N_ctRaster;
  G.DstOCanv->SetCurCRectSize(320, 200, pf24bit);
  G.DstOCanv->ClearSelf(0xFFFFFF);
  G.SetVCTreeRoot(root);
  G.SetDstPixRect({0, 0, 319, 199}, {});
  G.DrawVCTreeRoot({0, 0, 319, 199});
  p3test::ExpectControlImage(static_cast<TN_RasterDevice&>(G.DstOCanv->Device()).Image().copy(),
                             "comp/table-cells.png", "table-cells");
  G.VCTreeRoot = nullptr;
}

}  // namespace
