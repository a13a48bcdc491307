// The component building and layout procedures on small component trees:
// LayoutComps' percent placement, CreateTextBlocks run twice, SetMCLHUP's
// seeded test data and CreateLinHist_1's histogram row with equal and
// relative widths.
#include "raster/layout_actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comp/chart_components.h"
#include "comp/chart_records.h"
#include "comp/comp_units.h"
#include "comp/panel.h"
#include "comp/text_boxes.h"
#include "comp/text_records.h"
#include "draw/context.h"
#include "draw/tree_utils.h"
#include "geo/hooks.h"
#include "geo/points_layer.h"
#include "hooks_scope.h"
#include "platform/random.h"
#include "tree/typed_values.h"

namespace {

// Fixture for the layout procedures. Its static helpers put typed values into a component's static
// user params and read them back, so a test can prepare a procedure's input, run it with a
// TN_ActArgs and compare what it left in the component tree. Status collects the status texts
// shown meanwhile; a test that runs a procedure several times clears it before each run.
struct LayoutActionsTest : CompUnitsTest {
  std::vector<std::string> Status;
  std::unique_ptr<p3test::HooksScope<TN_StatusTextHooks>> StatusScope;
  void SetUp() override {
    CompUnitsTest::SetUp();
    // User params made here live in the components' counted params, as the
    // set-params engine makes them: their references count.
    N_UPCountRefs = true;
    TN_StatusTextHooks H;
    // The hook captures this, so it must not outlive the fixture; StatusScope holds it for that
    // reason.
    H.Show = [this](const std::string& T) { Status.push_back(T); };
    StatusScope = std::make_unique<p3test::HooksScope<TN_StatusTextHooks>>(N_SetStatusTextHooks, H);
  }
  void TearDown() override {
    // Reverse order of SetUp: the hooks went in last and are released first, while Status still
    // exists.
    StatusScope.reset();
    CompUnitsTest::TearDown();
  }
  // A static user param of Count elements of the type.
  static TK_RArray* UP(TN_UDCompBase* C, const char* Name, int32_t TypeCode, int32_t Count) {
    // A failed EXPECT_NE only records the failure, and an ASSERT cannot be used in a function that
    // returns a value, hence the null result below.
    TN_OneUserParam* P = C->GetOrAddStaticUserPar(Name, "", Count, TK_SPLDataType(TypeCode, 0));
    EXPECT_NE(P, nullptr) << Name;
    return P ? P->UPValue.Get() : nullptr;
  }
  static void SetRef(TN_UDCompBase* C, const char* Name, TN_UDBase* Obj) {
    TK_RArray* A = UP(C, Name, K_isUDRef, 1);
    // The array itself says whether it counts references, so the stored one follows the array's
    // own mode instead of assuming N_UPCountRefs.
    K_SetUDRefField(A->ElemPtr(0), Obj, A->CountsUDRefs());
  }
  static void SetDoubles(TN_UDCompBase* C, const char* Name, const std::vector<double>& V, int32_t Cols = 1) {
    TK_RArray* A = UP(C, Name, K_isDouble, int32_t(V.size()));
    // The row count is an integer quotient, so the size of V must be a multiple of Cols. With the
    // default of one column, each value is a row.
    A->ASetColsRows(Cols, int32_t(V.size()) / Cols);
    // Elements are copied as 8 raw bytes, which asks nothing of the alignment of ElemPtr's
    // address.
    for (size_t i = 0; i < V.size(); ++i) std::memcpy(A->ElemPtr(int32_t(i)), &V[i], 8);
  }
  static void SetStrings(TN_UDCompBase* C, const char* Name, const std::vector<std::string>& V) {
    TK_RArray* A = UP(C, Name, K_isString, int32_t(V.size()));
    for (size_t i = 0; i < V.size(); ++i) static_cast<K_PackedString*>(A->ElemPtr(int32_t(i)))->Assign(V[i]);
  }
  static std::vector<std::string> Strings(const TK_RArray* A) {
    std::vector<std::string> R;
    for (int32_t i = 0; i < TK_RArray::ALength(A); ++i)
      R.push_back(static_cast<const K_PackedString*>(A->ElemPtr(i))->Str());
    return R;
  }
  // "left..right" of a visual component's static placement, with the units checked.
  static std::string Span(TN_UDBase* O) {
    auto* C = dynamic_cast<TN_UDCompVis*>(O);
    if (!C) return "not visual";
    const TN_CompCoords* P = C->GetStaticCompVis();
    EXPECT_EQ(P->CCPosUnitX, 2);
    EXPECT_EQ(P->CCFarUnitX, 2);
    EXPECT_EQ(P->CCSizeUnitX, 0);
    char B[64];
    // %g keeps six significant digits, so a third of the width reads as 33.3333 and float noise
    // beyond that does not reach the comparison.
    std::snprintf(B, sizeof B, "%g..%g", double(P->CCPos.Get().X), double(P->CCFarPos.Get().X));
    return B;
  }
};

}  // namespace

TEST_F(LayoutActionsTest, LayoutCompsPlacesChildrenInPercent) {
  struct Row {
    const char* What;
    float L, G, R;
    std::vector<bool> Visual;        // the children
    std::vector<std::string> Spans;  // per visual child
  };
  // A child's width is (100 - L - R - G * (n - 1)) / n, with n counting the plain children too.
  // First row: (100 - 10 - 10 - 5) / 2 = 37.5, so 10..47.5, then 5 further on 52.5..90. Last row:
  // (100 - 2 - 2 - 12) / 4 = 21, so the starts are 25 apart.
  const Row Rows[] = {
      {"margins 10, gap 5, two children", 10, 5, 10, {true, true}, {"10..47.5", "52.5..90"}},
      {"one child from L to 100 - R", 10, 5, 20, {true}, {"10..80"}},
      {"a plain child keeps its place in the count", 0, 0, 0, {true, false, true}, {"0..33.3333", "66.6667..100"}},
      {"four children, gap 4", 2, 4, 2, {true, true, true, true}, {"2..23", "27..48", "52..73", "77..98"}},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    auto* Parent = Keep(NewComp<TN_UDCompVis>("Parent"));
    std::vector<TN_UDBase*> Vis;
    for (bool V : R.Visual) {
      // A plain child is added to the parent but not to Vis: it takes up a slot, yet has no
      // placement to compare.
      TN_UDBase* C = V ? static_cast<TN_UDBase*>(NewComp<TN_UDCompVis>("C")) : new TN_UDBase;
      Parent->AddOneChild(C);
      if (V) Vis.push_back(C);
    }
    TN_ActArgs A;
    A.CAUDBase1 = Parent;
    // The rectangle is only a carrier of numbers here: left margin, gap and right margin, in that
    // order.
    A.CAFRect = TFRect{R.L, R.G, R.R, 0};
    N_LayoutComps(A);
    std::vector<std::string> Got;
    for (TN_UDBase* C : Vis) Got.push_back(Span(C));
    EXPECT_EQ(Got, R.Spans);
  }
  TN_ActArgs None;  // no parent: nothing
  EXPECT_NO_THROW(N_LayoutComps(None));
}

TEST_F(LayoutActionsTest, CreateTextBlocksTwiceGivesTheSameChildren) {
  auto* Folder = Keep(new TN_UDBase);
  auto* Pat = Keep(NewComp<TN_UDParaBox>("Pat"));
  // A marker text: the copies must get "#" and their code instead, while the pattern must still
  // say "old" at the end.
  Entry(Pat, 0, 0).SPSrcField.Assign("old");
  auto* Pts = Keep(new TN_UDPoints);
  const TDPoint P[3] = {{1.5, 2.5}, {10, 20}, {-3, 4}};
  // The codes are not consecutive, so names and texts built from a point's index instead of its
  // code would fail.
  const int32_t Codes[3] = {7, 8, 12};
  Pts->AddPointsItems(3, P, Codes);
  TN_ActArgs A;
  A.CAUDBase1 = Folder;
  A.CAUDBase2 = Pat;
  A.CAUDBase3 = Pts;
  // The second run finds the folder already holding three blocks; it must end with three again,
  // not six.
  for (int Run = 0; Run < 2; ++Run) {
    SCOPED_TRACE(Run);
    Status.clear();
    N_CreateTextBlocks(A);
    ASSERT_EQ(Folder->DirLength(), 3);
    for (int i = 0; i < 3; ++i) {
      auto* B = dynamic_cast<TN_UDParaBox*>(Folder->DirChild(i));
      ASSERT_NE(B, nullptr);
      EXPECT_EQ(std::string(B->ObjName), "Pat_" + std::to_string(Codes[i]));
      const TN_RParaBox* R = B->GetStaticParams();
      EXPECT_EQ(static_cast<TN_OneSetParam*>(R->CSetParams.Get()->ElemPtr(0))->SPSrcField.Str(),
                "#" + std::to_string(Codes[i]));
      EXPECT_EQ(R->CCoords.CCPos.Get(), (TFPoint{float(P[i].X), float(P[i].Y)}));
    }
    EXPECT_EQ(Status, std::vector<std::string>{"3 TextBlocks Created"});
  }
  // the pattern itself is left as it was
  EXPECT_EQ(static_cast<TN_OneSetParam*>(Pat->GetStaticParams()->CSetParams.Get()->ElemPtr(0))->SPSrcField.Str(),
            "old");
  // wrong kinds stop with their message, the folder untouched
  struct Bad {
    TN_UDBase *Pattern, *Points;
    const char* Message;
  };
  auto* Plain = Keep(NewComp<TN_UDCompVis>("Plain"));
  // Each row spoils one argument and keeps the other valid, so the message shows which check
  // stopped the procedure. The folder still has the three blocks of the good runs.
  const Bad Rows[] = {{Plain, Pts, "Plainis not TN_UDParaBox!"}, {Pat, Plain, "Plainis not TN_UDPoints!"}};
  for (const Bad& R : Rows) {
    Status.clear();
    A.CAUDBase2 = R.Pattern;
    A.CAUDBase3 = R.Points;
    N_CreateTextBlocks(A);
    EXPECT_EQ(Status, std::vector<std::string>{R.Message});
    EXPECT_EQ(Folder->DirLength(), 3);
  }
}

TEST_F(LayoutActionsTest, SetMCLHUPFillsSeededTestData) {
  auto* M = Keep(NewComp("MCLinHist"));
  auto* Act = Keep(NewComp("Action"));
  SetRef(Act, "MCLinHist", M);
  // A fractional count is rounded to the nearest integer: 2.6 gives 3 columns, and 0.2 further
  // down gives 0.
  SetDoubles(Act, "NX", {2.6});
  SetDoubles(Act, "NY", {5});
  SetStrings(Act, "PatRowNames", {"1", "2"});
  TN_ActArgs A;
  A.Comp = Act;
  // The first two numbers are the lower and upper bounds of the generated values.
  A.CAFRect = TFRect{10, 20, 0, 0};
  const uint32_t Saved = p3::RandSeed;
  std::vector<double> First;
  for (int Run = 0; Run < 2; ++Run) {
    // The seed is set again before each run because the draws advance it; without this the second
    // run would give other values.
    p3::RandSeed = 77;
    N_SetMCLHUP(A);
    const TK_RArray* V = M->GetStaticUserParValue("Values");
    ASSERT_NE(V, nullptr);
    EXPECT_EQ(V->AColCount(), 3);
    EXPECT_EQ(V->ARowCount(), 5);
    std::vector<double> Got;
    for (int32_t k = 0; k < V->ALength(); ++k) {
      double X;
      std::memcpy(&X, V->ElemPtr(k), 8);
      EXPECT_GE(X, 10);
      EXPECT_LT(X, 20);
      Got.push_back(X);
    }
    if (Run == 0)
      First = Got;
    else
      EXPECT_EQ(Got, First);  // seeded runs repeat
  }
  // the first value is the generator's first draw
  p3::RandSeed = 77;
  EXPECT_DOUBLE_EQ(First[0], 10 + p3::RandomFloat() * 10);
  p3::RandSeed = Saved;
  // The two pattern names are repeated over the five rows. No pattern was set for the columns, so
  // each of the three gets the placeholder text.
  EXPECT_EQ(Strings(M->GetStaticUserParValue("RowNames")), (std::vector<std::string>{"1", "2", "1", "2", "1"}));
  EXPECT_EQ(Strings(M->GetStaticUserParValue("ColNames")),
            (std::vector<std::string>{"Not Given!", "Not Given!", "Not Given!"}));
  // NX of 0 changes nothing
  SetDoubles(Act, "NX", {0.2});
  SetDoubles(Act, "NY", {1});
  N_SetMCLHUP(A);
  // Still the 3 * 5 values of the earlier runs; NY is a valid 1 here, so the zero column count
  // alone stops the procedure.
  EXPECT_EQ(M->GetStaticUserParValue("Values")->ALength(), 15);
}

namespace {

// The histogram pattern: a panel with the children the builder fills.
TN_UDPanel* MakePattern(LayoutActionsTest& T) {
  // The builder's copies are searched for these children by name, so the names must stay as they
  // are. CBSkipSelf is set on the pattern, and the test expects it cleared in each copy.
  auto* Pat = T.NewComp<TN_UDPanel>("PatLinHist");
  Pat->GetStaticParams()->CCompBase.CBSkipSelf = 1;
  Pat->AddOneChild(T.NewComp<TN_UDAxisTics>("FuncTics"));
  Pat->AddOneChild(T.NewComp<TN_UDAxisTics>("FuncTics_20"));
  Pat->AddOneChild(T.NewComp<TN_UDAxisTics>("FuncTics_40"));
  Pat->AddOneChild(T.NewComp<TN_UDTextMarks>("TicsMarks"));
  auto* Name = T.NewComp<TN_UDParaBox>("ColumnName");
  // One text block is enough: the test reads the column's name from element 0 of the copy.
  TK_RArray* TB = K_RCreateByTypeName("TN_OneTextBlock", 1);
  K_PutRArrayAt(Name->GetStaticParams()->CParaBox.PBTextBlocks.Raw, TB);
  Pat->AddOneChild(Name);
  Pat->AddOneChild(T.NewComp<TN_UD2DLinHist>("2DLinHist"));
  return Pat;
}

}  // namespace

TEST_F(LayoutActionsTest, CreateLinHist1BuildsTheRow) {
  struct Row {
    const char* What;
    int32_t NC;
    std::vector<double> RelWidths;
    std::vector<std::string> Spans;
    const char* Marks;  // the base of every copy's tick marks
  };
  // Widths are shares of the sum over the columns, the list being repeated when it is short. Last
  // row: 1, 2, 1 add up to 4, giving 25, 50 and 25 per cent. The tick marks' base is the same for
  // every copy in a row: FuncTics_40 with four columns, FuncTics_20 with two or three.
  const Row Rows[] = {
      {"4 columns at 25 per cent", 4, {}, {"0..25", "25..50", "50..75", "75..100"}, "FuncTics_40"},
      {"relative widths 1, 3", 2, {1, 3}, {"0..25", "25..100"}, "FuncTics_20"},
      {"relative widths cycle", 3, {1, 2}, {"0..25", "25..75", "75..100"}, "FuncTics_20"},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    auto* U = Keep(NewComp<TN_UDCompVis>("Data"));
    U->AddOneChild(MakePattern(*this));
    U->AddOneChild(NewComp<TN_UDTextMarks>("LHRowNames"));
    auto* P = Keep(NewComp<TN_UDPanel>("AllHists"));
    // A leftover child that the builder has to remove, or the panel would hold more than NC
    // children.
    P->AddOneChild(NewComp<TN_UDPanel>("Old"));
    std::vector<double> Values;  // NC columns, 2 rows: column i, row j = 10 i + j
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < R.NC; ++i) Values.push_back(10 * i + j);
    // Values lie row by row. With four columns they are 0, 10, 20, 30, 1, 11, 21, 31, so the
    // second histogram has to gather 10 and 11 from indexes 1 and 5.
    SetDoubles(U, "Values", Values, R.NC);
    if (!R.RelWidths.empty()) SetDoubles(U, "RelWidths", R.RelWidths);
    // These lists are shorter than some rows have columns, so the loop below checks the tick
    // origin for the first copy only and the maximum for the first two.
    SetDoubles(U, "FuncTics", {5});
    SetDoubles(U, "FuncsMax", {50, 60});
    SetStrings(U, "ColNames", {"A", "B"});
    SetStrings(U, "RowNames", {"r1", "r2"});
    auto* Act = Keep(NewComp("Action"));
    SetRef(Act, "UPComp", U);
    SetRef(Act, "AllHistsPanel", P);
    TN_ActArgs A;
    A.Comp = Act;
    N_CreateLinHist_1(A);
    ASSERT_EQ(P->DirLength(), R.NC);
    std::vector<std::string> Spans;
    TN_UDBase* FirstHist = nullptr;
    for (int32_t i = 0; i < R.NC; ++i) {
      auto* C = dynamic_cast<TN_UDPanel*>(P->DirChild(i));
      ASSERT_NE(C, nullptr);
      EXPECT_EQ(std::string(C->ObjName), "PatLinHist" + std::to_string(i + 1));
      EXPECT_EQ(C->GetStaticParams()->CCompBase.CBSkipSelf, 0);
      Spans.push_back(Span(C));
      auto* Tics = dynamic_cast<TN_UDAxisTics*>(N_GetUObjByName(C, "FuncTics"));
      if (i == 0) {
        EXPECT_EQ(double(Tics->GetStaticCAxisTics()->ATOrigin), 5);
      }
      auto* Marks = dynamic_cast<TN_UDTextMarks*>(N_GetUObjByName(C, "TicsMarks"));
      // The base is looked up inside the copy, so marks still pointing at the pattern's own tics
      // would fail.
      EXPECT_EQ(Marks->GetStaticCTextMarks()->TMBaseComp.Get(), N_GetUObjByName(C, R.Marks));
      auto* Name = dynamic_cast<TN_UDParaBox*>(N_GetUObjByName(C, "ColumnName"));
      const auto* TB =
          static_cast<const TN_OneTextBlock*>(Name->GetStaticParams()->CParaBox.PBTextBlocks.Get()->ElemPtr(0));
      // Unlike the relative widths, column names are not repeated: the third and later columns get
      // an empty text.
      EXPECT_EQ(TB->OTBText.Str(), i < 2 ? std::string(i ? "B" : "A") : std::string());
      auto* Hist = dynamic_cast<TN_UD2DLinHist*>(N_GetUObjByName(C, "2DLinHist"));
      if (!FirstHist) FirstHist = Hist;
      const TK_RArray* LV = Hist->GetStaticParams()->C2DLinHist.LHValues.Get();
      ASSERT_EQ(TK_RArray::ALength(LV), 2);
      double V0, V1;
      std::memcpy(&V0, LV->ElemPtr(0), 8);
      std::memcpy(&V1, LV->ElemPtr(1), 8);
      EXPECT_EQ(V0, 10 * i);
      EXPECT_EQ(V1, 10 * i + 1);
      const double DSY1 = Hist->GetStaticParams()->C2DSpace.DSY1;  // a packed field: read by value
      if (i < 2) {
        EXPECT_EQ(DSY1, i ? 60 : 50);
      }
    }
    EXPECT_EQ(Spans, R.Spans);
    auto* RowNames = dynamic_cast<TN_UDTextMarks*>(N_GetUObjByName(U, "LHRowNames"));
    // The row names stand once for the whole row and are based on the first column's histogram.
    EXPECT_EQ(RowNames->GetStaticCTextMarks()->TMBaseComp.Get(), FirstHist);
    EXPECT_EQ(Strings(RowNames->GetStaticCTextMarks()->TMTexts.Get()), (std::vector<std::string>{"r1", "r2"}));
  }
}
