// The run of a component subtree without drawing: the phase order of a
// logging component class, the components a phase-0 switch-off, a stop, an
// iterator and a data object between components leave out, the next run
// after a stop; and the set-params engine by a table of entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codes/current_archive.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/registration.h"
#include "comp_units.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "platform/exceptions.h"
#include "platform/scope_exit.h"

namespace {

std::vector<std::string> g_log;

// A non-visual component with after-phases that logs every step of its run.
class LogComp : public TN_UDCompBase {
public:
  LogComp() { CompKindFlags = N_ckfNonVisual | N_ckfAfterPhases; }
  void InitRun(int32_t Mode) override { g_log.push_back(ObjName.str() + " InitRun"); }
  void BeforeAction() override { g_log.push_back(ObjName.str() + " Before"); }
  void AfterAction() override { g_log.push_back(ObjName.str() + " After"); }
  void SetParams(uint8_t Phase) override {
    g_log.push_back(ObjName.str() + " Phase" + std::to_string(Phase));
    TN_UDCompBase::SetParams(Phase);
  }
};

// A logging component whose BeforeAction marks its run-time copy and then
// raises while g_raise is set.
bool g_raise = false;
class RaisingComp : public LogComp {
public:
  void BeforeAction() override {
    LogComp::BeforeAction();
    GetCurParams()->CCompBase.CBAuxText.Assign("touched");
    if (g_raise) throw p3::Exception("raised in " + ObjName.str());
  }
};

struct CompRunTest : CompUnitsTest {
  void SetUp() override {
    CompUnitsTest::SetUp();
    g_log.clear();
  }
  LogComp* Log(const std::string& name, TN_UDBase* parent = nullptr) {
    auto* c = NewComp<LogComp>(name);
    if (parent) parent->AddOneChild(c);
    return c;
  }
  // A run of the root in a new context, as "ExecComp" makes it.
  void Run(TN_UDBase* rootComp) {
    TN_GlobCont g;
    g.ExecuteRootComp(rootComp, 0, nullptr, nullptr, {});
  }
};

TEST_F(CompRunTest, PhaseOrderOfATree) {
  LogComp* r = Keep(Log("R"));
  Log("A", r);
  auto* data = new TN_UDBase;  // a plain data object between components
  data->ObjName = p3::HString("Data");
  r->AddOneChild(data);
  LogComp* b = Log("B", r);
  Log("B1", b);
  Run(r);
  const std::vector<std::string> want = {"R Phase0",                                         // preparation of the root
                                         "R InitRun", "R Phase0",  "R Before",  "R Phase1",  // the root's first phases
                                         "A InitRun", "A Phase0",  "A Before",  "A Phase1",  "A Phase2", "A After",
                                         "A Phase3",  "B InitRun", "B Phase0",  "B Before",  "B Phase1", "B1 InitRun",
                                         "B1 Phase0", "B1 Before", "B1 Phase1", "B1 Phase2", "B1 After", "B1 Phase3",
                                         "B Phase2",  "B After",   "B Phase3",  "R Phase2",  "R After",  "R Phase3"};
  EXPECT_EQ(g_log, want);
  // Run-time state is cleared, the run-time copies stay.
  EXPECT_EQ(r->CRunFlags, 0);
  EXPECT_EQ(b->ParentComp, nullptr);
  EXPECT_NE(b->DynParams, nullptr);
  // Without the after-phases flag a component ends after its children.
  g_log.clear();
  r->CompKindFlags = N_ckfNonVisual;
  for (int i = 0; i < r->DirLength(); ++i)
    if (TN_UDCompBase* k = N_AsComp(r->DirChild(i))) k->CompKindFlags = N_ckfNonVisual;
  Run(r);
  const std::vector<std::string> want2 = {"R Phase0",  "R InitRun", "R Phase0",  "R Before",   "R Phase1",
                                          "A InitRun", "A Phase0",  "A Before",  "A Phase1",   "B InitRun",
                                          "B Phase0",  "B Before",  "B Phase1",  "B1 InitRun", "B1 Phase0",
                                          "B1 Before", "B1 Phase1", "B1 Phase2", "B1 After",   "B1 Phase3"};
  EXPECT_EQ(g_log, want2);
}

TEST_F(CompRunTest, SwitchOffStopIteratorAndTheNextRun) {
  LogComp* r = Keep(Log("R"));
  LogComp* a = Log("A", r);
  Log("A1", a);
  LogComp* s = Log("S", r);  // stops the run
  Log("T", r);               // never reached
  // A switches itself off at phase 0: initialised, not run further.
  TK_RArray* on = N_AddUserPar(a->R.get(), "On", "", 1, TK_SPLDataType(K_isByte, 0))->UPValue.Get();
  *static_cast<uint8_t*>(on->ElemPtr(0)) = 1;
  TN_OneSetParam& e = Entry(a, 0, 4);
  e.SPSrcFlags = 2;
  e.SPSrcField.Assign("On");
  e.SPDstField.Assign("CCompBase.CBSkipSelf");
  e.SPText.Assign("255");
  s->GetStaticParams()->CCompBase.CBStopRun = 1;
  s->GetStaticParams()->CCompBase.CBTimerFlags = 0x1F;  // timers freed without their reports
  Run(r);
  const std::vector<std::string> want = {"R Phase0", "R InitRun", "R Phase0", "R Before",
                                         "R Phase1", "A InitRun", "A Phase0",  // switched off here
                                         "S InitRun"};                         // stops here
  EXPECT_EQ(g_log, want);
  EXPECT_EQ(a->GetStaticParams()->CCompBase.CBSkipSelf, 0);  // only the run-time copy changed
  EXPECT_EQ(a->GetCurParams()->CCompBase.CBSkipSelf, 255);
  // The next run starts normally (the stop flag was reset with the root).
  s->GetStaticParams()->CCompBase.CBStopRun = 0;
  g_log.clear();
  Run(r);
  EXPECT_EQ(g_log.back(), "R Phase3");
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "T InitRun"), g_log.end());
  // An iterator runs its BeforeAction part and phase 1; its children are
  // neither prepared nor run by the tree.
  auto* it = Keep(Log("It"));
  it->ClassFlags = (it->ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDIteratorCI);
  LogComp* inner = Log("Inner", it);
  g_log.clear();
  Run(it);
  const std::vector<std::string> want3 = {"It Phase0", "It InitRun", "It Phase0", "It Before", "It Phase1"};
  EXPECT_EQ(g_log, want3);
  EXPECT_EQ(inner->DynParams, nullptr);
}

// A run that raises leaves no component marked as prepared: a later run
// that prepares the tree itself (a frame's drawing, a run inside another
// run) makes fresh run-time copies instead of going on with the failed
// run's, and the tree is whole for the next run.
TEST_F(CompRunTest, ARaisingRunLeavesNothingPrepared) {
  auto* r = Keep(NewComp<RaisingComp>("R"));
  LogComp* a = Log("A", r);
  g_raise = true;
  auto reset = p3::ScopeExit([] { g_raise = false; });
  EXPECT_THROW(Run(r), p3::Exception);
  EXPECT_EQ(r->GetCurParams()->CCompBase.CBAuxText.Str(), "touched");
  EXPECT_EQ(r->CRunFlags, 0);
  EXPECT_EQ(a->ParentComp, nullptr);
  TN_UDCompBase::InitSubTreeRunTime(r, 0);
  EXPECT_EQ(r->GetCurParams()->CCompBase.CBAuxText.Str(), "") << "the failed run's copy was kept";
  TN_UDCompBase::ClearSubTreeRunTime(r);
  g_raise = false;
  g_log.clear();
  Run(r);
  EXPECT_EQ(g_log.back(), "R Phase3");
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "A After"), g_log.end());
}

// Components nest at most N_MaxCompRunDepth deep: a chain of that many runs
// whole, one more is refused with the depth message before any of it runs
// twice; a child linked to its own ancestor is refused as reaching itself.
// However the run ends, no component keeps a run-chain mark, and the same
// tree mended runs again.
TEST_F(CompRunTest, ChainsOfComponentsAndCycles) {
  auto chain = [this](int32_t n) {
    std::vector<LogComp*> c{Keep(Log("C1"))};
    for (int32_t i = 2; i <= n; ++i) c.push_back(Log("C" + std::to_string(i), c.back()));
    return c;
  };
  auto unmarked = [](const std::vector<LogComp*>& c) {
    for (LogComp* k : c)
      if (k->RunChainMarks != 0) return false;
    return true;
  };
  std::vector<LogComp*> deep = chain(N_MaxCompRunDepth);
  Run(deep[0]);
  EXPECT_EQ(g_log.back(), "C1 Phase3");
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "C200 After"), g_log.end());
  EXPECT_TRUE(unmarked(deep));

  std::vector<LogComp*> deeper = chain(N_MaxCompRunDepth + 1);
  g_log.clear();
  try {
    Run(deeper[0]);
    ADD_FAILURE() << "a chain past the bound ran";
  } catch (const N_ECompRunRefused& e) {
    EXPECT_EQ(e.Message(), "Components nest deeper than 200 levels at \"C201\": the run is refused");
  }
  // refused while the tree was prepared: no component began its run
  for (const std::string& step : g_log) EXPECT_EQ(step.find("InitRun"), std::string::npos) << step;
  EXPECT_TRUE(unmarked(deeper));

  // C3 linked below C5: C3 -> C4 -> C5 -> C3
  std::vector<LogComp*> loop = chain(5);
  loop[4]->AddOneChild(loop[2]);
  g_log.clear();
  try {
    Run(loop[0]);
    ADD_FAILURE() << "a cycle ran";
  } catch (const N_ECompRunRefused& e) {
    EXPECT_EQ(e.Message(), "Component \"C3\" reaches itself (a cycle of components): the run is refused");
  }
  EXPECT_TRUE(unmarked(loop));
  EXPECT_EQ(loop[2]->CRunFlags, 0);
  // mended, the same tree runs
  loop[4]->DeleteOneChild(loop[2]);
  g_log.clear();
  Run(loop[0]);
  EXPECT_EQ(g_log.back(), "C1 Phase3");
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "C5 After"), g_log.end());
  EXPECT_TRUE(unmarked(loop));
}

TEST_F(CompRunTest, SetParamsEntries) {
  auto* c = Keep(NewComp("C"));
  auto* src = NewComp("Src");
  c->AddOneChild(src);
  // Source values: a static and a run-time Integer, a counted object
  // reference, a Boolean4 condition.
  src->AddStaticUserParInt("N", "", 10);
  TN_OneUserParam* many = N_AddUserPar(src->R.get(), "Many", "", 3, TK_SPLDataType(K_isInteger, 0));
  for (int32_t i = 0; i < 3; ++i) std::memcpy(many->UPValue.Get()->ElemPtr(i), &i, 4);
  N_AddUserPar(c->R.get(), "Cond", "", 1, Type("TN_Boolean4"));
  c->AddStaticUserParInt("Dst", "", 0);
  N_AddUserPar(c->R.get(), "Text", "", 1, TK_SPLDataType(K_isString, 0));
  c->SetStaticUserParStr("Text", "unchanged");
  c->AddStaticUserParInt("True", "", 1);
  N_AddUserPar(c->R.get(), "Big", "", 1, Type("TN_CompCoords"));  // 81 bytes

  // 0: copy from the source's static params into C's current Dst.
  TN_OneSetParam& copy = Entry(c, 1, 0);
  copy.SPSrcPath.Assign("Src");
  copy.SPSrcFlags = 1 | 2;
  copy.SPSrcField.Assign("N");
  copy.SPDstField.Assign("CCompBase.CBUserParams[1].UPValue[0]");
  // #UP: the whole array of Many into a new param "Arr", then reused.
  TN_OneSetParam& up = Entry(c, 1, 0);
  up.SPSrcPath.Assign("Src");
  up.SPSrcFlags = 2;
  up.SPSrcField.Assign("Many");
  up.SPDstField.Assign("#UP");
  up.SPText.Assign("Arr an array");
  // Conditional set-from-text, on while Cond is true.
  TN_OneSetParam& cnd = Entry(c, 1, 4);
  cnd.SPCondFlags = 1;
  cnd.SPText.Assign("Cond");
  cnd.SPSrcFlags = 2;
  cnd.SPSrcField.Assign("True");
  cnd.SPDstField.Assign("CCompBase.CBAuxText");
  // Set and clear bits of CBFlags1 (a 1-byte destination) and the 4-byte Dst.
  TN_OneSetParam& setb = Entry(c, 2, 5);
  setb.SPSrcFlags = 2;
  setb.SPSrcField.Assign("True");
  setb.SPDstField.Assign("CCompBase.CBTimerFlags");
  setb.SPText.Assign("[ctfBefore ctfAfter]");
  TN_OneSetParam& clrb = Entry(c, 3, 6);
  clrb.SPSrcFlags = 2;
  clrb.SPSrcField.Assign("True");
  clrb.SPDstField.Assign("CCompBase.CBTimerFlags");
  clrb.SPText.Assign("[ctfBefore]");
  TN_OneSetParam& orDst = Entry(c, 3, 5);
  orDst.SPSrcFlags = 2;
  orDst.SPSrcField.Assign("True");
  orDst.SPDstField.Assign("CCompBase.CBUserParams[1].UPValue[0]");
  orDst.SPText.Assign("256");
  // CONVINT with "%5d" and its two errors.
  TN_OneSetParam& conv = Entry(c, 3, 7);
  conv.SPSrcFlags = 2;
  conv.SPSrcField.Assign("True");
  conv.SPDstField.Assign("CCompBase.CBComment");
  conv.SPText.Assign("convint %5d");
  TN_OneSetParam& badSrc = Entry(c, 3, 7);
  badSrc.SPSrcFlags = 2;
  badSrc.SPSrcField.Assign("Text");
  badSrc.SPDstField.Assign("CCompBase.CBComment");
  badSrc.SPText.Assign("CONVINT %d");
  TN_OneSetParam& badDst = Entry(c, 3, 7);
  badDst.SPSrcFlags = 2;
  badDst.SPSrcField.Assign("True");
  badDst.SPDstField.Assign("CCompBase.CBUserParams[1].UPValue[0]");  // Integer, no string
  badDst.SPText.Assign("CONVINT %d");
  // A copy between different types and a set-from-text without a source
  // field do nothing.
  TN_OneSetParam& mismatch = Entry(c, 3, 0);
  mismatch.SPSrcFlags = 2;
  mismatch.SPSrcField.Assign("Text");
  mismatch.SPDstField.Assign("CCompBase.CBUserParams[1].UPValue[0]");
  TN_OneSetParam& noSrc = Entry(c, 3, 4);
  noSrc.SPDstField.Assign("CCompBase.CBSPLGlobals");
  noSrc.SPText.Assign("never");

  c->SetStaticUserParInt("Cond", 1);
  N_CreateMEGlobals();
  auto freeGlobals = p3::ScopeExit([] { N_FreeMEGlobals(); });
  N_MEGlobObj->Protocol.Clear();

  TN_UDCompBase::InitSubTreeRunTime(c, 0);
  c->SetParams(1);
  EXPECT_EQ(c->GetCurUserParInt("Dst"), 10);
  EXPECT_EQ(c->GetStaticUserParValue("Arr"), nullptr);  // created in the run-time copy
  TK_RArray* arr = c->GetCurUserParValue("Arr");
  ASSERT_NE(arr, nullptr);
  EXPECT_EQ(arr->ALength(), 3);
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBAuxText.Str(), "Cond");
  c->SetParams(1);  // the second time "Arr" is reused
  EXPECT_EQ(TK_RArray::ALength(c->GetCurParams()->CCompBase.CBUserParams.Get()), 6);
  c->SetParams(2);
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBTimerFlags, N_ctfBefore | N_ctfAfter);
  c->SetParams(3);
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBTimerFlags, N_ctfAfter);
  EXPECT_EQ(c->GetCurUserParInt("Dst"), 10 | 256);
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBComment.Str(), "    1");
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBSPLGlobals.Str(), "");
  // The two errors of the convert entries, the destinations unchanged.
  const std::vector<std::string> errLines = {N_MEGlobObj->Protocol.Get(0), N_MEGlobObj->Protocol.Get(1)};
  EXPECT_EQ(errLines, (std::vector<std::string>{"ASrcFTCode is not nptInt", "ADstFTCode is not nptString"}));
  EXPECT_EQ(N_MEGlobObj->Protocol.Count(), 2);
  // The condition off: the text entry does nothing.
  std::memcpy(static_cast<TN_OneUserParam*>(c->GetCurParams()->CCompBase.CBUserParams.Get()->ElemPtr(0))
                  ->UPValue.Get()
                  ->ElemPtr(0),
              "\0\0\0\0", 4);
  c->GetCurParams()->CCompBase.CBAuxText.Assign("");
  c->SetParams(1);
  EXPECT_EQ(c->GetCurParams()->CCompBase.CBAuxText.Str(), "");

  // Bits into a destination larger than 32 bytes stop with "> 32 bytes".
  TN_OneSetParam& big = Entry(c, 4, 5);
  big.SPSrcFlags = 2;
  big.SPSrcField.Assign("True");
  big.SPDstField.Assign("CCompBase.CBUserParams[4].UPValue[0]");
  big.SPText.Assign("(CCPosUnitX:1)");
  TN_UDCompBase::InitSubTreeRunTime(c, 0);
  try {
    c->SetParams(4);
    ADD_FAILURE() << "no assertion";
  } catch (const p3::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("> 32 bytes"), std::string::npos) << e.what();
  }
  // "#UP" onto an existing param of another type: "Bad UP Type!".
  TN_OneSetParam& badUp = Entry(c, 5, 0);
  badUp.SPSrcFlags = 2;
  badUp.SPSrcField.Assign("Text");
  badUp.SPDstField.Assign("#UP");
  badUp.SPText.Assign("Dst");
  TN_UDCompBase::InitSubTreeRunTime(c, 0);
  EXPECT_THROW(c->SetParams(5), p3::Exception);
}

}  // namespace

namespace {

// The run-time data folder, the "TmpData" child cleared with the run-time
// state, the starter of a script run, the help topic and the hooks the
// lower layers reach components through.
TEST_F(CompRunTest, RunTimeFoldersStarterAndHooks) {
  LogComp* r = Keep(Log("R"));
  EXPECT_EQ(r->GetRunTimeDataDir(false), nullptr);
  TN_UDBase* rt = r->GetRunTimeDataDir(true);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(r->DirChild(0), rt);
  EXPECT_TRUE(rt->ClassFlags & K_SkipSelfSaveBit);
  EXPECT_EQ(r->GetRunTimeDataDir(true), rt);
  auto* tmp = new TN_UDBase;
  tmp->ObjName = p3::HString("TmpData");
  r->AddOneChild(tmp);
  tmp->AddOneChild(new TN_UDBase);
  Log("A", r);
  Run(r);
  EXPECT_EQ(tmp->DirLength(), 0);
  // The child loop skips the plain folders.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "A InitRun"), 1);
  r->ChildInd = -1;
  EXPECT_EQ(r->GetNextChildComp()->ObjName.str(), "A");
  EXPECT_EQ(r->GetNextChildComp(), nullptr);
  r->ChildInd = r->DirLength();
  EXPECT_EQ(r->GetPrevChildComp()->ObjName.str(), "A");
  EXPECT_EQ(r->GetPrevChildComp(), nullptr);

  const TN_CompHooks& h = N_CompHooks();
  auto* starter = Keep(NewComp("Starter"));
  ASSERT_TRUE(h.SetStarterComp);
  h.SetStarterComp(r, starter);
  EXPECT_EQ(r->StarterComp, starter);
  EXPECT_TRUE(h.IsComp(r));
  EXPECT_FALSE(h.IsVisual(r));
  EXPECT_FALSE(h.IsComp(tmp));
  EXPECT_EQ(h.CompParams(r, false), r->R.get());
  EXPECT_EQ(h.CompParams(r, true), r->DynParams);
  r->GetStaticParams()->CCompBase.CBFlags1 = N_cbfFreshCopy;
  EXPECT_TRUE(h.DemandsPrep(r));
  // The visual coordinates of the layer conversion.
  auto* v = Keep(NewComp<TN_UDCompVis>("V"));
  const TN_LayerCoordsHooks& lc = N_LayerCoordsHooks();
  EXPECT_TRUE(lc.IsCompVis(v));
  EXPECT_FALSE(lc.IsCompVis(r));
  TN_CompVisCoords c = lc.GetCompVisCoords(v);
  EXPECT_EQ(c.P[1], (TFPoint{100, 100}));
  c.P[0] = {5, 6};
  c.Units[0] = 1;
  lc.SetCompVisCoords(v, c);
  EXPECT_EQ(v->GetStaticCompVis()->CCPos.Get(), (TFPoint{5, 6}));
  EXPECT_EQ(v->GetStaticCompVis()->CCPosUnitX, 1);
  lc.SetCompUserRect(v, TFRect{1, 2, 3, 4});
  EXPECT_EQ(v->GetStaticCompVis()->CCUserRect.Get(), (TFRect{1, 2, 3, 4}));
}

}  // namespace

namespace {

// "#code" in the source field: the element of a data vector whose code is
// found in the vector's code space; an absent code copies nothing.
TEST_F(CompRunTest, CodeOfADataVector) {
  K_ACSInit();
  TN_UDBase* arch = p3test::NewCurrentArchive();
  TK_UDDCSpace* space = K_CreateDCSpace("Space", "");
  ASSERT_NE(space, nullptr);
  TK_RArray* codes = space->ItemsArray(0);
  ASSERT_NE(codes, nullptr);
  codes->ASetLength(3);
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) static_cast<K_PackedString*>(codes->ElemPtr(i))->Assign(names[i]);
  space->InitFullSSpace(3);
  TK_UDDCSSpace* css = space->GetFullSSpace();
  ASSERT_NE(css, nullptr);
  const double init = 0;
  TK_UDVector* vec = K_CreateDCSSVector(css, "V", &init, TK_SPLDataType(K_isDouble, 0));
  arch->AddOneChild(vec);
  for (int i = 0; i < 3; ++i) {
    const double v = 10.5 * (i + 1);
    std::memcpy(vec->ElemPtr(i), &v, 8);
  }
  auto* c = NewComp("C");
  arch->AddOneChild(c);
  N_AddUserPar(c->R.get(), "D", "", 1, TK_SPLDataType(K_isDouble, 0));
  struct Row {
    const char* code;
    double want;
  };
  for (Row r : {Row{"#B", 21.0}, Row{"#C", 31.5}, Row{"#Z", 0.0}}) {
    if (TK_RArray* entries = c->GetStaticParams()->CSetParams.Get()) entries->ASetLength(0);
    TN_OneSetParam& e = Entry(c, 1, 0);
    K_PutUDRefAt(e.SPSrcUObj.Raw, vec);
    e.SPSrcField.Assign(r.code);
    e.SPDstField.Assign("CCompBase.CBUserParams[0].UPValue[0]");
    TN_UDCompBase::InitSubTreeRunTime(c, 0);
    c->SetParams(1);
    EXPECT_EQ(c->GetCurUserParDouble("D"), r.want) << r.code;
    K_PutUDRefAt(e.SPSrcUObj.Raw, nullptr);
  }
  K_CurArchive = nullptr;
  K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
  TN_UDBase::ReleaseRef(arch);
  K_ClearWellKnownTypes();
}

}  // namespace
