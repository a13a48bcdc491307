// The components that do a job during a run: their records against the
// compiled N_Comps and their classes; the iterator's passes and global
// parameters (planned counts, an open count a child ends, a stopping
// child); the coordinate conversion's steps on a points layer; the
// user-parameter calculator's unit (golden) and the order of its runs; the
// dynamic-picture procedure "JustCreate".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comp/action_component.h"
#include "comp/job_components.h"
#include "comp/query_component.h"
#include "comp_units.h"
#include "draw/context.h"
#include "draw/tree_utils.h"
#include "geo/points_layer.h"
#include "spl/code_items.h"
#include "spl/hooks.h"
#include "tree/typed_values.h"

namespace {

using JobRecordsTest = CompUnitsTest;

// Field positions count from the start of the type that declares them, so a position in a whole
// component record needs the 44 bytes before the component's own part added. The sizes follow from
// the last fields: in TN_OneNonLinConv, NCCoef at 45 with its 4 bytes gives 49.
TEST_F(JobRecordsTest, FieldOffsetsAndSizesMatchTheCompiledUnit) {
  struct Row {
    const char* type;
    const char* field;
    int32_t pos;
  };
  const Row rows[] = {
      {"TN_CQ1Elem", "QEFromYear", 1},      {"TN_CQ1Elem", "QEToYear", 9},
      {"TN_CQ1Elem", "QECode", 17},         {"TN_CQ1Elem", "QEResult", 25},
      {"TN_CQ1Elem", "QEModeA", 29},        {"TN_CQ1Elem", "QETable", 33},
      {"TN_CQ1Elem", "QEModeB", 37},        {"TN_CQ1Elem", "QEComp", 41},
      {"TN_CQ1Elem", "QEResTag", 45},       {"TN_CQuery1", "Q1Elems", 1},
      {"TN_CQuery1", "Q1FromYear", 5},      {"TN_CQuery1", "Q1ToYear", 13},
      {"TN_CQuery1", "Q1Code", 21},         {"TN_CQuery1", "Q1Result", 29},
      {"TN_CQuery1", "Q1ModeA", 33},        {"TN_CQuery1", "Q1Table", 37},
      {"TN_CQuery1", "Q1ModeB", 41},        {"TN_CQuery1", "Q1Comp", 45},
      {"TN_RQuery1", "CQuery1", 44},        {"TN_Query1Res", "QRValues", 4},
      {"TN_Query1Res", "QRRanks", 8},       {"TN_Query1Res", "QRTag", 16},
      {"TN_Query1Res", "QRTableCapt", 20},  {"TN_Query1Res", "QRCodeName", 24},
      {"TN_CIterator", "ITCount", 8},       {"TN_CIterator", "ITName", 12},
      {"TN_RIterator", "CIterator", 44},    {"TN_OneNonLinConv", "NCPoint", 1},
      {"TN_OneNonLinConv", "NCShift", 9},   {"TN_OneNonLinConv", "NCAngle", 17},
      {"TN_OneNonLinConv", "NCScale", 21},  {"TN_OneNonLinConv", "NCPoint1", 29},
      {"TN_OneNonLinConv", "NCPoint2", 37}, {"TN_OneNonLinConv", "NCCoef", 45},
      {"TN_CNonLinConv", "NLCDstDir", 4},   {"TN_CNonLinConv", "NLCRefComp", 8},
      {"TN_CNonLinConv", "NLCSteps", 12},   {"TN_RNonLinConv", "CNonLinConv", 44},
      {"TN_CalcUParamsElem", "CUText", 8},  {"TN_RCalcUParams", "CCalcUParams", 44},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;
  // The iterator's count and name at record bytes 52 and 56.
  EXPECT_EQ(44 + p3test::CompFieldPos("TN_CIterator", "ITCount"), 52);
  // The sum 44 + 12 = 56 is spelled out for readers who reach the field by its byte in the whole
  // record.
  EXPECT_EQ(44 + p3test::CompFieldPos("TN_CIterator", "ITName"), 56);
  struct Size {
    const char* type;
    int32_t size;
  };
  // Where sizeof stands, the script type is compared with the C++ struct, so a field added on one
  // side alone shows up here. The plain numbers pin the size itself.
  const Size sizes[] = {
      {"TN_CQ1Elem", 57},
      {"TN_CQuery1", int32_t(sizeof(TN_CQuery1))},
      {"TN_RQuery1", 93},
      {"TN_Query1Res", int32_t(sizeof(TN_Query1Res))},
      {"TN_CIterator", 16},
      {"TN_RIterator", int32_t(sizeof(TN_RIterator))},
      {"TN_OneNonLinConv", 49},
      {"TN_CNonLinConv", 16},
      {"TN_RNonLinConv", int32_t(sizeof(TN_RNonLinConv))},
      {"TN_CalcUParamsElem", 12},
      {"TN_RCalcUParams", int32_t(sizeof(TN_RCalcUParams))},
  };
  for (const Size& s : sizes) EXPECT_EQ(K_GetSPLTypeSize(Type(s.type)), s.size) << s.type;
}

// Creates each class by its code, as done for an object known only by number, and checks that
// code, name, image and parameter type agree.
TEST_F(JobRecordsTest, ClassesAreRegisteredWithCodesNamesAndImages) {
  struct Row {
    int32_t code;
    const char* name;
    int32_t img;
  };
  const Row rows[] = {{113, "Query1", 82}, {115, "Iterator", 84}, {118, "NonLinConv", 81}, {121, "CalcUParams", 92}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(K_UDClassNames[r.code], r.name);
    TN_UDBase* o = K_CreateUDByClassCode(r.code);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->CI(), r.code);
    EXPECT_EQ(o->ImgInd, r.img);
    auto* c = N_AsComp(o);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CompKindFlags, N_ckfNonVisual);
    // The parameter record exists after this call, so its size can be compared with the type that
    // the class names for itself.
    c->SetDefParams();
    EXPECT_EQ(c->R->ElemSize, K_GetSPLTypeSize(Type(c->ParamsTypeName())));
    // Objects made by code aren't kept by the fixture, so each pass releases its own.
    TN_UDBase::ReleaseRef(o);
  }
  // The procedures "JustCreate" and "LinHist_2Page".
  EXPECT_EQ(N_FindDynPictProc("justcreate"), &N_DynPictJustCreate);
  // Two names lead to the same procedure, and the lower-case lookup above shows that the case of
  // the letters doesn't matter.
  EXPECT_EQ(N_FindDynPictProc("LinHist_2Page"), &N_DynPictJustCreate);
  // Defaults.
  auto* it = Keep(NewComp<TN_UDIterator>("It"));
  // A new iterator makes one pass, so its children run even if nobody sets a count.
  EXPECT_EQ(+it->GetStaticCIterator()->ITCount, 1);
  EXPECT_EQ(it->GetStaticCIterator()->ITName.Str(), "???");
  auto* nl = Keep(NewComp<TN_UDNonLinConv>("NL"));
  TK_RArray* steps = nl->GetStaticParams()->CNonLinConv.NLCSteps.Get();
  // The defaults already contain one step, which the conversion tests below change instead of
  // adding their own.
  ASSERT_EQ(TK_RArray::ALength(steps), 1);
  const auto& s = *static_cast<TN_OneNonLinConv*>(steps->ElemPtr(0));
  // The value 16 lets the shift take effect: the "shift 10 0" case sets no flags and relies on
  // this default.
  EXPECT_EQ(s.NCFlags, 16);
  EXPECT_EQ(TFPoint(s.NCPoint).X, 50);
  EXPECT_EQ(TFPoint(s.NCScale).Y, 1);
  EXPECT_EQ(TFPoint(s.NCPoint2).X, 70);
  EXPECT_EQ(float(s.NCCoef), 1);
}

// ---------------------------------------------------------------- iterator

std::vector<std::string> g_itLog;
// Must equal the ITName of the iterator under test, because the child builds the parameter names
// "_ii_" and "_li_" from it.
std::string g_itName;
int32_t g_itEndAt = -1;  // the pass in which a child sets the last-pass flag

// A child that logs the iterator's parameters of its pass and can end the
// loop.
class PassChild : public TN_UDCompBase {
public:
  // Logs the parameters first and sets the flag afterwards. The child that ends the loop therefore
  // still logs 0 for the flag in that pass, and its later siblings log 1. It needs
  // N_GlobUserParams to be set, as it reads through it without a check.
  void BeforeAction() override {
    auto* g = N_AsComp(N_GlobUserParams);
    const int32_t ii = g->GetCurUserParInt("_ii_" + g_itName), li = g->GetCurUserParInt("_li_" + g_itName);
    g_itLog.push_back(ObjName.str() + ":" + std::to_string(ii) + "," + std::to_string(li));
    // Writes the index back unchanged, as the call sets index and flag together.
    if (ii == g_itEndAt) N_SetIteratorUPs(g_itName, ii, 1);
  }
};

// Gives each test a global parameter component of its own and a clean log, so index and flag
// values can't pass from one test to the next.
struct IteratorTest : CompUnitsTest {
  TN_UDCompBase* glob = nullptr;
  void SetUp() override {
    CompUnitsTest::SetUp();
    glob = Keep(NewComp("GlobUserParams"));
    N_GlobUserParams = glob;
    g_itLog.clear();
    g_itEndAt = -1;
  }
  void TearDown() override {
    // The global pointer is cleared before the base fixture cleans up, so it no longer leads to
    // this test's component.
    N_GlobUserParams = nullptr;
    CompUnitsTest::TearDown();
  }
  // The iterator is handed to its parent and not to Keep, so it lives as long as the tree it
  // belongs to.
  TN_UDIterator* Iterator(TN_UDBase* parent, int32_t count, const std::string& name) {
    auto* it = NewComp<TN_UDIterator>("It");
    it->GetStaticCIterator()->ITCount = count;
    it->GetStaticCIterator()->ITName.Assign(name);
    parent->AddOneChild(it);
    return it;
  }
};

// Covers the ways a loop ends: by its count, by a child in an open loop, by a child in a counted
// one, and before the first pass when the count is 0. A flag set by a child takes effect after the
// pass, so the siblings behind it still run.
TEST_F(IteratorTest, PassesByCount) {
  struct Case {
    int32_t count;
    int32_t endAt;  // a child sets the flag in this pass
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {3, -1, {"A:0,0", "B:0,0", "A:1,0", "B:1,0", "A:2,1", "B:2,1"}},
      {-1, 1, {"A:0,0", "B:0,0", "A:1,0", "B:1,1"}},  // A sets it in pass 2; B sees it
      {0, -1, {}},
      {5, 0, {"A:0,0", "B:0,1"}},  // a child ends a planned loop early
  };
  // The cases share one global component and the name "x". The first leaves _li_x at 1, so the 0
  // logged at the start of the second shows that a loop resets the flag when it begins.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    g_itLog.clear();
    g_itName = "x";
    g_itEndAt = c.endAt;
    auto* root = Keep(NewComp("Root"));
    TN_UDIterator* it = Iterator(root, c.count, "x");
    it->AddOneChild(NewComp<PassChild>("A"));
    it->AddOneChild(NewComp<PassChild>("B"));
    TN_GlobCont g;
    g.ExecuteRootComp(root, 0, nullptr, nullptr, {});
    EXPECT_EQ(g_itLog, c.log);
    // Checked for the planned loop, where the last index is known: three passes leave index 2 and
    // flag 1.
    if (c.count == 3) {
      // The parameters stay in the global component with their descriptions.
      EXPECT_EQ(glob->GetCurUserParInt("_ii_x"), 2);
      EXPECT_EQ(glob->GetCurUserParInt("_li_x"), 1);
      EXPECT_EQ(N_GetUserParPtr(glob->R.get(), "_ii_x")->UPDescr.Str(), "Iterator Index");
      EXPECT_EQ(N_GetUserParPtr(glob->R.get(), "_li_x")->UPDescr.Str(), "LastIteration Flag");
      int32_t ii = 0;
      // Reads the values by the iterator's name, the way other code can learn the pass without
      // knowing how the parameters are named.
      EXPECT_TRUE(N_GetIteratorUPs("x", &ii));
      EXPECT_EQ(ii, 2);
    }
  }
  int32_t ii = 0;
  EXPECT_FALSE(N_GetIteratorUPs("unknown", &ii));
  // The index is set to -1 even though the call fails, so the 0 it was given doesn't survive to be
  // taken for the first pass.
  EXPECT_EQ(ii, -1);
}

// Stopping is stronger than the last-pass flag: it cuts the pass short instead of letting it
// finish. The log holds just A, so the stopping child's own action, B behind it and the two
// remaining passes are all left out.
TEST_F(IteratorTest, AStoppingChildEndsTheLoopAtOnce) {
  g_itName = "s";
  auto* root = Keep(NewComp("Root"));
  TN_UDIterator* it = Iterator(root, 3, "s");
  it->AddOneChild(NewComp<PassChild>("A"));
  auto* stop = NewComp<PassChild>("Stop");
  stop->GetStaticParams()->CCompBase.CBStopRun = 1;
  it->AddOneChild(stop);
  it->AddOneChild(NewComp<PassChild>("B"));
  // Placed after the iterator in the root, to show that the stop reaches beyond the loop and ends
  // the siblings' run as well.
  root->AddOneChild(NewComp<PassChild>("After"));
  TN_GlobCont g;
  g.ExecuteRootComp(root, 0, nullptr, nullptr, {});
  EXPECT_EQ(g_itLog, std::vector<std::string>{"A:0,0"});
  // The children's run state is cleared; the next run starts afresh.
  EXPECT_EQ(stop->ParentComp, nullptr);
}

// Without the global component no child can raise the last-pass flag, so an open loop would have
// nothing to end it; it makes one pass instead. A counted loop doesn't depend on the flag and
// keeps its three passes.
TEST_F(IteratorTest, WithoutTheGlobalParametersAnOpenLoopRunsOnce) {
  N_GlobUserParams = nullptr;
  // Static because a class defined inside a function may not use the function's automatic
  // variables. It is set to 0 before each run, as its value would otherwise carry over.
  static int passes;
  passes = 0;
  struct Count : TN_UDCompBase {
    void BeforeAction() override { ++passes; }
  };
  for (const auto& [count, want] : std::vector<std::pair<int32_t, int>>{{-1, 1}, {3, 3}}) {
    passes = 0;
    auto* root = Keep(NewComp("Root"));
    TN_UDIterator* it = Iterator(root, count, "n");
    it->AddOneChild(NewComp<Count>("C"));
    TN_GlobCont g;
    g.ExecuteRootComp(root, 0, nullptr, nullptr, {});
    EXPECT_EQ(passes, want) << count;
  }
}

// ---------------------------------------------------------------- coordinate conversion

struct NonLinConvTest : CompUnitsTest {
  TN_UDBase* src = nullptr;
  TN_UDBase* dst = nullptr;
  TN_UDCompVis* ref = nullptr;
  TN_UDNonLinConv* nl = nullptr;
  // User coordinates chosen against the reference rectangle: two of its corners, the middle of its
  // far edge and a point inside. In percent they are (0, 0), (100, 0), (50, 100) and (25, 50).
  const std::vector<TDPoint> pts = {{10, 20}, {110, 20}, {60, 70}, {35, 45}};
  void SetUp() override {
    CompUnitsTest::SetUp();
    // Held by the test (the parameters' counted references come and go).
    src = Keep(new TN_UDBase);
    dst = Keep(new TN_UDBase);
    // One count held by the test keeps the folders alive when a parameter field that refers to
    // them is cleared or replaced.
    src->RefCounter = dst->RefCounter = 1;
    auto* p = new TN_UDPoints;
    p->ObjName = "P";
    for (size_t i = 0; i < pts.size(); ++i) p->AddOnePointItem(pts[i], int32_t(i));
    src->AddOneChild(p);
    // The destination has an empty layer with the same name as the source layer, and Run reads its
    // result from there.
    auto* q = new TN_UDPoints;
    q->ObjName = "P";
    dst->AddOneChild(q);
    auto* other = new TN_UDBase;  // not a layer: skipped
    other->ObjName = "Other";
    src->AddOneChild(other);
    // The reference rectangle: pixels (0, 0)-(200, 100), user (10, 20)-(110, 70).
    ref = Keep(NewComp<TN_UDCompVis>("Ref"));
    ref->RefCounter = 1;
    ref->CompIntPixRect = {0, 0, 200, 100};
    // Pixels to user units, scale and offset per axis: X = 0.5 x 200 + 10 = 110 and Y = 0.5 x 100
    // + 20 = 70 for the far corner.
    ref->CompP2U = TN_AffCoefs4{0.5, 10, 0.5, 20};
    nl = Keep(NewComp<TN_UDNonLinConv>("NL"));
    TN_CNonLinConv& c = nl->GetStaticParams()->CNonLinConv;
    K_SetUDRefField(c.NLCSrcDir.Raw, src, true);
    K_SetUDRefField(c.NLCDstDir.Raw, dst, true);
    K_SetUDRefField(c.NLCRefComp.Raw, ref, true);
  }
  void TearDown() override {
    // The conversion lets go of its folders and reference before they go.
    TN_CNonLinConv& c = nl->GetStaticParams()->CNonLinConv;
    for (uint8_t* slot : {c.NLCSrcDir.Raw, c.NLCDstDir.Raw, c.NLCRefComp.Raw}) K_SetUDRefField(slot, nullptr, true);
    CompUnitsTest::TearDown();
  }
  // Returns step i and adds it if it is the next one. The added step starts as a copy of step 0 as
  // that stands at the moment, settings of the test included. Take the indices in order, since
  // skipping one would leave a step between that isn't a copy.
  TN_OneNonLinConv& Step(int32_t i) {
    TK_RArray* a = nl->GetStaticParams()->CNonLinConv.NLCSteps.Get();
    if (a->ALength() <= i) {
      a->ASetLength(i + 1);
      *static_cast<TN_OneNonLinConv*>(a->ElemPtr(i)) = *static_cast<TN_OneNonLinConv*>(a->ElemPtr(0));
    }
    // The address is taken again after the array may have grown, and a reference from an earlier
    // call shouldn't be used past that point.
    return *static_cast<TN_OneNonLinConv*>(a->ElemPtr(i));
  }
  // Runs the conversion as a root component and reads back the first point of each item. An
  // untouched destination layer has no items, so "nothing was done" comes out as an empty list.
  std::vector<TDPoint> Run() {
    TN_GlobCont g;
    g.ExecuteRootComp(nl, 0, nullptr, nullptr, {});
    // Relies on SetUp having put the layer first in the destination folder.
    auto* q = static_cast<TN_UDPoints*>(dst->DirChild(0));
    std::vector<TDPoint> r;
    for (int32_t i = 0; i < q->WrkNumItems; ++i) r.push_back(q->GetItemPoint(i, 0));
    return r;
  }
};

TEST_F(NonLinConvTest, StepsInPercentOfTheReferenceRectangle) {
  // R is (10, 20)-(110, 70): 100 wide, 50 high.
  auto rot90 = [](TDPoint p) {
    // 90 degrees about (50 %, 50 %) = (60, 45); percent axes are 1 : 2 in Y.
    const double u = (p.X - 10), v = (p.Y - 20) * 2;  // percent
    const double a = 90 * std::acos(-1.0) / 180;
    const double du = u - 50, dv = v - 50;
    const double ru = 50 + du * std::cos(a) + dv * std::sin(a), rv = 50 - du * std::sin(a) + dv * std::cos(a);
    return TDPoint{10 + ru, 20 + rv / 2};
  };
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<TDPoint(TDPoint)> want;
  };
  const std::vector<Case> cases = {
      {"shift 10 0",
       [&] {
         // The shift is in percent: 10 % of a width of 100 is 10 user units.
         Step(0).NCShift = TFPoint{10, 0};
       },
       [](TDPoint p) {
         return TDPoint{p.X + 10, p.Y};
       }},
      {"disabled",
       [&] {
         Step(0).NCShift = TFPoint{10, 5};
         // Bit 1 switches the step off, whatever else is set, so the points are copied as they
         // are.
         Step(0).NCFlags = 1 | 16;
       },
       [](TDPoint p) { return p; }},
      {"rotate 90",
       [&] {
         Step(0).NCFlags = 2;
         Step(0).NCAngle = 90;
       },
       rot90},
      {"scale 2 about (0, 0)",
       [&] {
         Step(0).NCFlags = 4;
         // The centre (0, 0) in percent is the corner (10, 20) in user units.
         Step(0).NCPoint = TFPoint{0, 0};
         // With flag 4 the X factor serves both axes. The 7 is there to show that the Y factor is
         // ignored.
         Step(0).NCScale = TFPoint{2, 7};
       },
       [](TDPoint p) {
         return TDPoint{10 + (p.X - 10) * 2, 20 + (p.Y - 20) * 2};
       }},
      {"scale 2, 3 about (50, 50)",
       [&] {
         Step(0).NCFlags = 8;
         // Flag 8 uses a factor for each axis. The centre is the default (50, 50) in percent,
         // which is (60, 45) in user units.
         Step(0).NCScale = TFPoint{2, 3};
       },
       [](TDPoint p) {
         return TDPoint{60 + (p.X - 60) * 2, 45 + (p.Y - 45) * 3};
       }},
      {"two steps: shift then off",
       [&] {
         // In Y, 20 % of a height of 50 is 10 user units.
         Step(0).NCShift = TFPoint{0, 20};
         // This step is a copy of step 0 and carries its shift too. If bit 1 didn't switch it off,
         // the points would be moved or turned a second time.
         Step(1).NCFlags = 1 | 2;
         Step(1).NCAngle = 45;
       },
       [](TDPoint p) {
         return TDPoint{p.X, p.Y + 10};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes back to a single default step for each case. This also empties the folder and reference
    // fields, so they have to be set again before the run.
    nl->SetDefParams();
    TN_CNonLinConv& cc = nl->GetStaticParams()->CNonLinConv;
    K_SetUDRefField(cc.NLCSrcDir.Raw, src, true);
    K_SetUDRefField(cc.NLCDstDir.Raw, dst, true);
    K_SetUDRefField(cc.NLCRefComp.Raw, ref, true);
    c.set();
    const std::vector<TDPoint> got = Run();
    // The number stays the same from case to case, so a new run replaces the points of the
    // destination instead of adding to them.
    ASSERT_EQ(got.size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      const TDPoint w = c.want(pts[i]);
      // A tolerance is needed because the rotation goes through sine and cosine, and the cosine of
      // 90 degrees isn't exactly 0 in floating point.
      EXPECT_NEAR(got[i].X, w.X, 1e-9) << i;
      EXPECT_NEAR(got[i].Y, w.Y, 1e-9) << i;
    }
    // The source stays as it was.
    EXPECT_EQ(static_cast<TN_UDPoints*>(src->DirChild(0))->GetItemPoint(1, 0).X, 110);
  }
}

TEST_F(NonLinConvTest, NothingWithoutFoldersOrAVisualReference) {
  TN_CNonLinConv& c = nl->GetStaticParams()->CNonLinConv;
  // A step that would move the points, so the empty results can't be put down to a lack of work.
  Step(0).NCShift = TFPoint{10, 0};
  auto* plain = Keep(NewComp("Plain"));
  plain->RefCounter = 1;  // held by the test while the parameters let go of it
  K_SetUDRefField(c.NLCRefComp.Raw, plain, true);
  EXPECT_TRUE(Run().empty());
  // The good reference is put back first, so the second empty result is due to the missing
  // destination alone.
  K_SetUDRefField(c.NLCRefComp.Raw, ref, true);
  K_SetUDRefField(c.NLCDstDir.Raw, nullptr, true);
  EXPECT_TRUE(Run().empty());
}

// ---------------------------------------------------------------- calculator

TEST_F(JobRecordsTest, CalculatorUnitAndRuns) {
  auto* c = Keep(NewComp<TN_UDCalcUParams>("Calc"));
  // The texts reach this parameter under the name _1Step, so the calculator has to declare it in
  // the unit and fill it before the first procedure runs.
  c->AddStaticUserParInt("Step", "", 7);
  TK_RArray* a = K_RCreateByTypeName("TN_CalcUParamsElem", 4, 1);
  K_PutRArrayAt(c->GetCurCUParams()->CVElems.Raw, a);
  // Record 1 is skipped, record 3 has no text.
  const char* texts[] = {"begin _ResStr = _ResStr + \"0\"; _ResInt = _1Step; end;", "begin _ResStr = \"1\"; end;",
                         "var S: string;\nbegin S = \"2\"; _ResStr = _ResStr + S; _ResInt = _ResInt + 1; end;", ""};
  for (int i = 0; i < 4; ++i) static_cast<TN_CalcUParamsElem*>(a->ElemPtr(i))->CUText.Assign(texts[i]);
  // The flag 1 switches record 1 off. Its text would set _ResStr to "1", which the result would
  // show.
  static_cast<TN_CalcUParamsElem*>(a->ElemPtr(1))->CUFlags = 1;
  // Keeps the last compile error as one line, so a failure shows where the generated text is
  // wrong.
  struct Err {
    std::string line;
    void ShowCompileError(TN_UDBase*, const std::string& unit, int32_t col, int32_t row, int32_t, int32_t,
                          const std::string& msg) {
      line = unit + " " + std::to_string(row) + ":" + std::to_string(col) + " " + msg;
    }
  } err;
  {
    // The inner block limits the hooks to the run, and they are taken away again before err is
    // checked.
    p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(err));
    TN_GlobCont g;
    g.ExecuteRootComp(c, 0, nullptr, nullptr, {});
  }
  EXPECT_EQ(err.line, "");
  // Both procedures ran, in order, after the globals were set.
  ASSERT_NE(c->SPLUnit, nullptr);
  TK_UDUnitData* data = K_GetSPLUnitData(c->SPLUnit);
  ASSERT_NE(data, nullptr);
  TK_SPLDataType t;
  // The unit's variables are found by name in its data, and t receives the type that was found.
  auto* res = static_cast<K_PackedString*>(N_CompFieldPtr(data->R, "_ResStr", t));
  auto* resInt = static_cast<int32_t*>(N_CompFieldPtr(data->R, "_ResInt", t));
  ASSERT_NE(res, nullptr);
  ASSERT_NE(resInt, nullptr);
  // Record 0 appends "0" and sets _ResInt to 7; record 2 appends "2" and adds 1, which gives "02"
  // and 8. In the other order the string would be "20" and the number 7.
  EXPECT_EQ(res->Str(), "02");
  EXPECT_EQ(*resInt, 8);
  // The unit text: the generated head, then CalcUP_00 and CalcUP_02.
  const std::string text = N_CompUnitText().Text();
  const std::string golden = std::string(P3_FIXTURES) + "/comp/calc_unit.txt";
  // When updating, the file is written and closed before it is opened for reading, so the
  // comparison then passes with the new text. Binary mode keeps line ends as they are on both
  // sides.
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
  std::ifstream in(golden, std::ios::binary);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(text, want.str());
  EXPECT_NE(text.find("procedure CalcUP_00();"), std::string::npos);
  // The procedures carry the number of their record, so a skipped record leaves a gap and the ones
  // after it keep their names.
  EXPECT_EQ(text.find("CalcUP_01"), std::string::npos);
}

// ---------------------------------------------------------------- "JustCreate"

TEST_F(JobRecordsTest, JustCreateCopiesTheSourceForAComponent) {
  // A record type with the four fields at 52, 56, 64 and 68.
  TK_UDUnit* u = nullptr;
  struct Err {
    std::string line;
    void ShowCompileError(TN_UDBase*, const std::string& unit, int32_t col, int32_t row, int32_t, int32_t,
                          const std::string& msg) {
      line = unit + " " + std::to_string(row) + ":" + std::to_string(col) + " " + msg;
    }
  } err;
  p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(err));
  // Compiles a record type with the fields where the procedure expects them. The head takes 44
  // bytes and Pad 8, so Src is at 52 and Dst at 56; Pad2 takes 60 to 63, and Comp and UPName
  // follow at 64 and 68.
  ASSERT_TRUE(
      K_CompileSPLUnitText("unit JustT;\nuses @:\\SPL\\N_Types;\ntype TJust = record\n  Head: TN_RCompBase;\n"
                           "  Pad: Int64;\n  Src: TN_UDBase;\n  Dst: TN_UDBase;\n  Pad2: Integer;\n"
                           "  Comp: TN_UDBase;\n  UPName: String;\nend;\n",
                           u, true))
      << err.line;
  auto* holder = Keep(NewComp("Holder"));
  auto* src = new TN_UDBase;
  src->ObjName = "Src";
  src->AddOneChild(new TN_UDBase);
  holder->AddOneChild(src);
  auto* dst = new TN_UDBase;
  dst->ObjName = "Dst";
  dst->AddOneChild(new TN_UDBase);  // made way for the copy
  holder->AddOneChild(dst);
  auto* target = NewComp("Target");
  holder->AddOneChild(target);
  // The parameter that receives the copy must hold an object reference, hence the K_isUDRef type.
  N_AddUserPar(target->R.get(), "Copy", "", 1, TK_SPLDataType(K_isUDRef, 0));
  TN_UDCompBase* c = NewComp("C");
  holder->AddOneChild(c);
  TK_RArray* rec = K_RCreateByTypeName("TJust", 1, 1);
  // The component's record is exchanged for one of the new type. The old one is remembered first
  // and released after the new one is in place, so the component has a record throughout.
  TK_RArray* old = c->R.get();
  c->R = rec;
  TK_RArray::ARelease(old);
  auto* b = static_cast<uint8_t*>(rec->ElemPtr(0));
  K_SetUDRefField(b + 52, src, true);
  K_SetUDRefField(b + 56, dst, true);
  K_SetUDRefField(b + 64, target, true);
  reinterpret_cast<K_PackedString*>(b + 68)->Assign("Copy");
  TN_UDBase* comp = c;
  N_DynPictJustCreate(nullptr, comp, 0);
  // One child and not two: what was in the destination folder is replaced by the copy.
  ASSERT_EQ(dst->DirLength(), 1);
  TN_UDBase* copy = dst->DirChild(0);
  EXPECT_NE(copy, src);
  EXPECT_EQ(copy->ObjName.str(), "Src");
  // The child of the source came along, so the copy takes in the whole subtree.
  EXPECT_EQ(copy->DirLength(), 1);
  EXPECT_TRUE(copy->ClassFlags & K_SkipSelfSaveBit);
  EXPECT_EQ(target->GetCurUserParUDBase("Copy"), copy);
  // Another record type: nothing happens.
  auto* plain = Keep(NewComp("Plain"));
  TN_UDBase* p = plain;
  // The fields are read at fixed positions, so the record type has to be recognised first; a
  // record without them must leave the destination alone.
  N_DynPictJustCreate(nullptr, p, 0);
  EXPECT_EQ(dst->DirChild(0), copy);
  // The parameter lets go of the copy before the tree is taken down, so that no reference to it
  // remains in the target.
  K_SetUDRefField(target->GetCurUserParValue("Copy")->ElemPtr(0), nullptr, false);
}

}  // namespace
