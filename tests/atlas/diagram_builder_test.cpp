// The diagram and table builder on a fake component with named parameter
// arrays: sorting and numbering, rows on other subspaces, special values,
// marks, cross references, texts and missing parameters.
#include "atlas/diagram_builder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document_fixture.h"
#include "map_fixture.h"

namespace {

struct QzDiagBuilderTest : QzMapTest {
  qzdoc::FakeUserPars pars;
  std::unique_ptr<qzdoc::ScopedUserPars> scoped;
  TN_UDBase* comp = nullptr;
  TK_UDQzTable *tab = nullptr, *tabA = nullptr;
  TK_UDVector* names = nullptr;

  void SetUp() override {
    QzMapTest::SetUp();
    scoped = std::make_unique<qzdoc::ScopedUserPars>(&pars);
    comp = new TN_UDBase;
    comp->ObjName = "Diag";
    holder->AddOneChild(comp);
    AddAllParams(comp);
    TN_UDBase* data = nullptr;
    for (int i = 0; i < arch->DirLength(); ++i)
      if (arch->DirChild(i) && arch->DirChild(i)->ObjName.str() == "Data") data = arch->DirChild(i);
    ASSERT_NE(data, nullptr);
    tab = Table(data, "TD", full, {"P", "Q"});
    SetVector(tab, 0, "P", "Pop", {30, 10, 50, 20, 40});
    SetVector(tab, 1, "Q", "Quo", {1, 2, 3, 4, 5});
    tabA = Table(data, "TA", ssA, {"A"});
    SetVector(tabA, 0, "A", "Area", {7, 8, 9});
    names = K_CreateDCSSVector(full, "Names", nullptr, TK_SPLDataType(K_isString, 0));
    holder->AddOneChild(names);
    for (int i = 0; i < 5; ++i) K_QzSetStr(names->PElem(i), "N" + std::to_string(i));
  }
  void TearDown() override {
    scoped.reset();
    pars.ReleaseAll();
    QzMapTest::TearDown();
  }
  void AddAllParams(TN_UDBase* c, bool colors = true) {
    for (const char* n : {"LHColNames", "ValTexts", "RowNames", "LHRowNums", "CRRowNames", "CRRowNums",
                          "AxisMarkText", "AxisTickFormat", "HeaderText"})
      pars.Add(c, n, K_isString);
    for (const char* n : {"Values", "FuncsMin", "FuncsMax", "FuncsBase", "FuncsTicks", "AxisTickStep10",
                          "AxisTickStep5", "AxisTickStep1"})
      pars.Add(c, n, K_isDouble);
    for (const char* n : {"ValStyleInds", "RowStyleInds"}) pars.Add(c, n, K_isInteger);
    if (colors) pars.Add(c, "Colors", K_isColor);
  }
  TK_QzVAttrs* Attrs(TK_UDQzTable* t, int i) { return K_VAttrsRecord(K_GetTableVAttrs(t, i)); }
  void AddRows(TK_QzLDiagramAndTableBuilder0& b, TK_UDQzTable* t) {
    for (int i = 0; i < t->Vectors()->DirLength(); ++i)
      b.AddRow(Str(K_GetTableVector(t, i), 12), K_GetTableVector(t, i), K_GetTableVAttrs(t, i));
  }
  std::vector<std::string> T(const char* name) { return pars.Texts(comp, name); }
  std::vector<std::string> Row(const char* name, int h) { return pars.MatrRow(comp, name, h); }
  static std::vector<std::string> S(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }
  std::vector<int32_t> Colors(int h) {
    std::vector<int32_t> r;
    TK_RArray* a = pars.GetUserParValue(comp, "Colors");
    for (int32_t i = 0; a && h < a->AColCount() && i < a->ARowCount(); ++i)
      if (void* p = a->MatrElemPtr(h, i)) r.push_back(*static_cast<int32_t*>(p));
    return r;
  }
};

// Bit 0: the largest first-row value first; numbers stay 1, 2, ...; the
// cross references give the new positions of the space's elements.
TEST_F(QzDiagBuilderTest, SortsDescendingAndNumbers) {
  Attrs(tab, 0)->ValuePrec = 0;
  Attrs(tab, 1)->ValuePrec = 0;
  TK_QzLDiagramAndTableBuilder1 b(1);
  AddRows(b, tab);
  b.SetSubspaces(nullptr, nullptr, nullptr, names);
  b.SetTarget(comp, "Header");
  b.Build(-1, 0, nullptr, 0, nullptr, false);
  EXPECT_EQ(b.ElemOrder(), (std::vector<int32_t>{2, 4, 0, 3, 1}));
  EXPECT_EQ(T("HeaderText"), S({"Header"}));
  EXPECT_EQ(T("LHColNames"), S({"Pop", "Quo"}));
  EXPECT_EQ(Row("ValTexts", 0), S({"50", "40", "30", "20", "10"}));
  EXPECT_EQ(Row("ValTexts", 1), S({"3", "5", "1", "4", "2"}));
  EXPECT_EQ(Row("Values", 1), S({"3", "5", "1", "4", "2"}));
  EXPECT_EQ(T("LHRowNums"), S({"1", "2", "3", "4", "5"}));
  EXPECT_EQ(T("RowNames"), S({"N2", "N4", "N0", "N3", "N1"}));
  // the full subspace in its own order: element 0 is third, 1 fifth, ...
  EXPECT_EQ(T("CRRowNums"), S({"3", "5", "1", "4", "2"}));
  EXPECT_EQ(T("CRRowNames"), S({"N0", "N1", "N2", "N3", "N4"}));
  EXPECT_EQ(Row("ValStyleInds", 0), S({"0", "0", "0", "0", "0"}));
  // ascending (bit 1) and none keep their meaning
  TK_QzLDiagramAndTableBuilder1 asc(2);
  AddRows(asc, tab);
  asc.SetTarget(comp, "");
  asc.Build(-1, 0, nullptr, 0, nullptr, true);
  EXPECT_EQ(asc.ElemOrder(), (std::vector<int32_t>{1, 3, 0, 4, 2}));
  TK_QzLDiagramAndTableBuilder1 none(0);
  AddRows(none, tab);
  none.SetTarget(comp, "");
  const int32_t pick[3] = {4, 0, 2};
  none.Build(-1, 3, pick, 0, nullptr, true);
  EXPECT_EQ(none.ElemOrder(), (std::vector<int32_t>{4, 0, 2}));
  EXPECT_EQ(Row("Values", 0), S({"40", "30", "50"}));
}

// Special values ("no data", a NaN) come after every ordinary value, in
// their given order, whichever way the elements are sorted; the style of
// their cells stays 1.
TEST_F(QzDiagBuilderTest, SpecialValuesSortLastBothWays) {
  double* p = static_cast<double*>(K_GetTableVector(tab, 0)->PData());
  p[1] = K_NoDataValue();  // 30 nd 50 20 40
  p[3] = std::nan("");     // 30 nd 50 NaN 40
  for (const auto& [options, order] : {std::pair{1, std::vector<int32_t>{2, 4, 0, 1, 3}},
                                       std::pair{2, std::vector<int32_t>{0, 4, 2, 1, 3}}}) {
    SCOPED_TRACE(options);
    TK_QzLDiagramAndTableBuilder1 b(options);
    AddRows(b, tab);
    b.SetTarget(comp, "");
    b.Build(-1, 0, nullptr, 0, nullptr, false);
    EXPECT_EQ(b.ElemOrder(), order);
    EXPECT_EQ(Row("ValStyleInds", 0), S({"0", "0", "0", "1", "1"}));
  }
}

// Without an element-names vector (none given, none in the attributes) the
// rows are named by the code space's names of their elements, in the sorted
// order; a names vector given wins.
TEST_F(QzDiagBuilderTest, RowNamesFromTheCodeSpaceWithoutANamesVector) {
  TK_UDDCSpace* space = full->GetDCSpace();
  ASSERT_NE(space, nullptr);
  struct Case {
    const char* what;
    TK_UDVector* names;
  };
  for (const Case& c : {Case{"the code space's names", nullptr}, Case{"the vector's names", names}}) {
    SCOPED_TRACE(c.what);
    TK_QzLDiagramAndTableBuilder1 b(1);
    AddRows(b, tab);
    b.SetSubspaces(nullptr, nullptr, nullptr, c.names);
    b.SetTarget(comp, "");
    b.Build(-1, 0, nullptr, 0, nullptr, false);
    std::vector<std::string> want;
    for (int32_t pos : b.ElemOrder())
      want.push_back(c.names ? K_QzGetStr(names->PElem(pos)) : space->PItemInfo(1, full->Entry(pos))->str());
    ASSERT_EQ(want.size(), 5u);
    EXPECT_FALSE(want[0].empty());
    EXPECT_NE(want[0], want[1]);
    EXPECT_EQ(T("RowNames"), want);
    EXPECT_EQ(T("CRRowNames").size(), 5u);
  }
}

// A row on a smaller subspace is written through the subspace mapping; the
// elements it lacks show the absent-data special value with style 1, and a
// special value in the data shows its own caption.
TEST_F(QzDiagBuilderTest, RowOnOtherSubspaceShowsAbsentData) {
  double* p = static_cast<double*>(K_GetTableVector(tab, 0)->PData());
  p[1] = K_NoDataValue();
  TK_QzLDiagramAndTableBuilder1 b(0);
  b.AddRow("P", K_GetTableVector(tab, 0), K_GetTableVAttrs(tab, 0));
  b.AddRow("A", K_GetTableVector(tabA, 0), K_GetTableVAttrs(tabA, 0));
  Attrs(tabA, 0)->ValuePrec = 1;
  b.SetTarget(comp, "");
  b.Build(-1, 0, nullptr, 0, nullptr, false);
  EXPECT_EQ(Row("ValTexts", 1), S({"7.0", "8.0", "9.0", "no value", "no value"}));
  EXPECT_EQ(Row("ValStyleInds", 1), S({"0", "0", "0", "1", "1"}));
  EXPECT_EQ(Colors(1).at(3), kGrey);
  EXPECT_EQ(Row("ValTexts", 0)[1], "no data");
  EXPECT_EQ(Row("ValStyleInds", 0)[1], "1");
  EXPECT_EQ(Colors(0).at(1), kWhite);
  // ordinary values take their class colours from the rebuilt scale
  TK_RArray* rc = K_GetRArrayAt(&Attrs(tabA, 0)->RangeColors);
  ASSERT_GT(TK_RArray::ALength(rc), 0);
  std::vector<int32_t> colors = Colors(1);
  for (int i = 0; i < 3; ++i) {
    const double v = 7 + i;
    TK_RArray* bounds = K_GetRArrayAt(&Attrs(tabA, 0)->RangeValues);
    int32_t k = 0;
    while (k < TK_RArray::ALength(bounds) && *static_cast<double*>(bounds->ElemPtr(k)) <= v) ++k;
    EXPECT_EQ(colors.at(size_t(i)), *static_cast<int32_t*>(rc->ElemPtr(k))) << i;
  }
}

// Marks: the marked element gives "FuncsTicks" and style 1, extra subspaces
// 2 and 3; without a marked element "FuncsTicks" is empty.
TEST_F(QzDiagBuilderTest, MarksAndTicks) {
  TK_UDDCSSpace* m = Sub("M", {4});
  TK_UDDCSSpace* e2 = Sub("E2", {0});
  TK_UDDCSSpace* e3 = Sub("E3", {1, 3});
  TK_QzLDiagramAndTableBuilder1 b(1);
  AddRows(b, tab);
  b.SetSubspaces(m, e2, nullptr, nullptr, e3);
  b.SetTarget(comp, "");
  b.Build(-1, 0, nullptr, 0, nullptr, false);
  // order 2, 4, 0, 3, 1
  EXPECT_EQ(T("RowStyleInds"), S({"0", "1", "2", "3", "3"}));
  EXPECT_EQ(T("FuncsTicks"), S({"40", "5"}));

  TK_QzLDiagramAndTableBuilder1 c(1);
  AddRows(c, tab);
  c.SetTarget(comp, "");
  c.Build(-1, 0, nullptr, 0, nullptr, false);
  EXPECT_EQ(T("FuncsTicks").size(), 0u);
  EXPECT_EQ(T("RowStyleInds"), S({"0", "0", "0", "0", "0"}));
  // a marked subspace of another space is not found: no ticks either
  TK_UDDCSSpace* other = x2->GetFullSSpace();
  c.SetSubspaces(other, nullptr, nullptr, nullptr);
  c.Build(-1, 0, nullptr, 0, nullptr, true);
  EXPECT_EQ(T("FuncsTicks").size(), 0u);
}

// Texts: the values format when set, else "%.*f" with the precision; per-row
// axis values from the attributes; a component without "Colors" gets none.
TEST_F(QzDiagBuilderTest, TextsAxesAndMissingParameters) {
  TN_UDBase* plain = new TN_UDBase;
  plain->ObjName = "Plain";
  holder->AddOneChild(plain);
  AddAllParams(plain, false);
  struct Case {
    const char* format;
    int32_t prec;
    const char* first;
  } cases[] = {{"%.2f", 0, "50.00"}, {"", 3, "50.000"}, {"<%g>", 9, "<50>"}};
  for (const Case& k : cases) {
    TK_QzVAttrs* a = Attrs(tab, 0);
    a->ValueFormat = p3::HString(k.format);
    a->ValuePrec = k.prec;
    TK_QzLDiagramAndTableBuilder1 b(1);
    AddRows(b, tab);
    b.SetTarget(plain, "");
    b.Build(-1, 0, nullptr, 1, std::vector<int32_t>{0}.data(), false);
    EXPECT_EQ(pars.MatrRow(plain, "ValTexts", 0).at(0), k.first) << k.format;
    EXPECT_EQ(pars.Texts(plain, "LHColNames"), S({"Pop"}));
    EXPECT_EQ(pars.GetUserParValue(plain, "Colors"), nullptr);
    EXPECT_EQ(pars.Texts(plain, "FuncsMin"), S({p3::Format("%g", a->VMin).c_str()}));
    EXPECT_EQ(pars.Texts(plain, "AxisTickStep5"), S({p3::Format("%g", a->VStep / 2).c_str()}));
    EXPECT_EQ(pars.Texts(plain, "AxisTickFormat"), S({a->VFormat.str().c_str()}));
  }
  // units come from the vector when the attributes have none
  SetStr(K_GetTableVector(tab, 1), 16, "kg");
  Attrs(tab, 1)->Units = p3::HString("");
  TK_QzLDiagramAndTableBuilder1 b(0);
  AddRows(b, tab);
  b.SetTarget(plain, "");
  const int32_t row1 = 1;
  b.Build(-1, 0, nullptr, 1, &row1, false);
  EXPECT_EQ(Attrs(tab, 1)->Units.str(), "kg");
  // bad row and element indices are skipped, an empty build empties
  const int32_t bad[2] = {-1, 7};
  b.Build(-1, 2, bad, 2, bad, true);
  EXPECT_EQ(pars.Texts(plain, "LHColNames").size(), 0u);
  EXPECT_EQ(pars.Texts(plain, "ValTexts").size(), 0u);
  EXPECT_EQ(pars.Texts(plain, "LHRowNums").size(), 0u);
}

}  // namespace

namespace {

// A rebuild into arrays of the same size rewrites every cell; a text held
// elsewhere (a shared string) keeps its own value.
TEST_F(QzDiagBuilderTest, RebuildRewritesKeptArrays) {
  Attrs(tab, 0)->ValuePrec = 0;
  Attrs(tab, 1)->ValuePrec = 0;
  TK_QzLDiagramAndTableBuilder1 b(1);
  AddRows(b, tab);
  b.SetTarget(comp, "");
  b.Build(-1, 0, nullptr, 0, nullptr, false);
  TK_RArray* texts = pars.GetUserParValue(comp, "ValTexts");
  const p3::HString held = *static_cast<p3::HString*>(texts->MatrElemPtr(0, 0));  // "50"
  b.Options = 2;
  b.Build(-1, 0, nullptr, 0, nullptr, false);
  EXPECT_EQ(pars.GetUserParValue(comp, "ValTexts"), texts);
  EXPECT_EQ(Row("ValTexts", 0), S({"10", "20", "30", "40", "50"}));
  EXPECT_EQ(Row("ValTexts", 1), S({"2", "4", "1", "5", "3"}));
  EXPECT_EQ(held.str(), "50");
  // another shape: two rows become one, five elements three
  const int32_t row1 = 1, pick[3] = {0, 1, 2};
  b.Build(-1, 3, pick, 1, &row1, true);
  EXPECT_EQ(Row("ValTexts", 0), S({"1", "2", "3"}));
  EXPECT_EQ(pars.GetUserParValue(comp, "ValTexts")->ALength(), 3);
  EXPECT_EQ(T("LHRowNums"), S({"1", "2", "3"}));
}

}  // namespace
