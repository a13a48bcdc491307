// The action component: its record against the compiled N_Comps, its
// class, the procedures it calls at its three phases (by a table of name
// strings, with the status line of unknown names), the action part they
// receive, and what it lets go of when it is freed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "comp/action_component.h"
#include "comp_units.h"
#include "draw/context.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "geo/hooks.h"
#include "tree/typed_values.h"

namespace {

// One recorded procedure call. The part and component are kept as bare addresses for comparison,
// so they mean something only while that component is alive.
struct ActCall {
  std::string name;
  int32_t phase;
  void* part;
  TN_UDBase* comp;
  int32_t aux;
};
// Global because the procedures are registered as plain functions and have no fixture to write to;
// SetUp empties both lists before each test.
std::vector<ActCall> g_actCalls;
std::vector<std::string> g_actLog;  // procedure calls and children's runs in order

// Each N makes a separate function, so a log entry tells which registration was called: ActProc<1>
// at phase 2 logs "Proc2:2". The phase is read from the component during the call, and -1 means
// the component is not an action.
template <int N>
void ActProc(void* part, TN_UDBase*& comp, int32_t aux) {
  static const char* const names[] = {"Proc1", "Proc2", "Prep", "My Proc"};
  auto* a = dynamic_cast<TN_UDAction*>(comp);
  g_actCalls.push_back({names[N], a ? a->ActPhase : -1, part, comp, aux});
  g_actLog.push_back(std::string(names[N]) + ":" + std::to_string(a ? a->ActPhase : -1));
}

// A child that logs its run.
class ActChild : public TN_UDCompBase {
public:
  void BeforeAction() override { g_actLog.push_back("child"); }
};

struct ActionTest : CompUnitsTest {
  std::vector<std::string> status;
  std::optional<p3test::HooksScope<TN_StatusTextHooks>> statusHooks;
  void SetUp() override {
    CompUnitsTest::SetUp();
    g_actCalls.clear();
    g_actLog.clear();
    TN_StatusTextHooks h;
    // The lambda holds the fixture's address, so TearDown has to reset the hook scope while the
    // fixture still exists.
    h.Show = [this](const std::string& t) { status.push_back(t); };
    statusHooks.emplace(N_SetStatusTextHooks, h);
    N_RegActionProc("Proc1", &ActProc<0>);
    // Registered in capitals while the cases ask for "Proc2", so finding it depends on a lookup
    // that ignores case.
    N_RegActionProc("PROC2", &ActProc<1>);
    N_RegActionProc("Prep", &ActProc<2>);
    N_RegActionProc("My Proc", &ActProc<3>);
  }
  void TearDown() override {
    N_FreeActionProcs();
    statusHooks.reset();
    CompUnitsTest::TearDown();
  }
  // The names go into the static record, which must be filled before the run. The caller has to
  // keep the result or add it to a kept parent.
  TN_UDAction* Action(const std::string& names) {
    auto* a = NewComp<TN_UDAction>("A");
    a->GetStaticCAction()->CAProcNames.Assign(names);
    return a;
  }
};

TEST_F(ActionTest, RecordLayoutAndClass) {
  struct Row {
    const char* field;
    int32_t pos;
  };
  const Row rows[] = {
      {"CAProcNames", 0}, {"CAFlags", 4},         {"CAInt1", 8},     {"CAInt2", 12},    {"CAStr1", 16},
      {"CAStr6", 36},     {"CAUDBase1", 40},      {"CAUDBase3", 48}, {"CAParStr1", 52}, {"CAParStr3", 60},
      {"CAInt3", 64},     {"CAInt4", 68},         {"CAFRect", 72},   {"CARArray1", 88}, {"CARArray2", 92},
      {"CARArray3", 96},  {"CAOwnedUDBase", 128},
  };
  // Positions are byte offsets without gaps: CAStr1 to CAStr6 are six slots of 4 bytes, so the
  // last begins at 16 + 5 * 4 = 36.
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos("TN_CAction", r.field), r.pos) << r.field;
  EXPECT_EQ(p3test::CompFieldPos("TN_RAction", "CAction"), 133);
  // Compares the size in the type description with the compiled struct, so a field or padding
  // added on one side only shows up here.
  EXPECT_EQ(K_GetSPLTypeSize(Type("TN_CAction")), int32_t(sizeof(TN_CAction)));
  EXPECT_EQ(K_GetSPLTypeSize(Type("TN_RAction")), int32_t(sizeof(TN_RAction)));

  TN_UDBase* o = K_CreateUDByClassCode(154);
  ASSERT_NE(o, nullptr);
  auto* a = dynamic_cast<TN_UDAction*>(o);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(K_UDClassNames[154], "Action");
  EXPECT_EQ(a->ImgInd, 50);
  EXPECT_EQ(a->CompKindFlags, 27);
  EXPECT_TRUE(N_IsComp(a));
  a->SetDefParams();
  EXPECT_EQ(a->R->ElemSize, K_GetSPLTypeSize(Type("TN_RAction")));
  TN_UDBase::ReleaseRef(o);
}

// The names string of an action component under a plain root, and what
// its run calls and shows.
TEST_F(ActionTest, PhasesByNames) {
  struct Case {
    const char* names;
    std::vector<std::string> log;
    std::vector<std::string> status;
  };
  // A name's place selects its phase: the first runs before the children (1), the second after
  // them (2). A minus leaves its place without a call, whether it stands alone or directly before
  // a name, and quotes hold a name with a space together.
  const Case cases[] = {
      {"- Proc1", {"child", "Proc1:2"}, {}},
      {"Proc1 Proc2", {"Proc1:1", "child", "Proc2:2"}, {}},
      {"proc1 PROC1", {"Proc1:1", "child", "Proc1:2"}, {}},
      {"Missing Proc2", {"child", "Proc2:2"}, {"Action Before Not Found: Missing"}},
      {"Proc1 Missing", {"Proc1:1", "child"}, {"Action After Not Found: Missing"}},
      {"\"My Proc\" -Proc2", {"My Proc:1", "child"}, {}},
      {"-Proc1 \"My Proc\"", {"child", "My Proc:2"}, {}},
      {"", {"child"}, {}},
      {"Proc1 Proc2 Prep", {"Proc1:1", "child", "Proc2:2"}, {}},  // no PrepRoot below a root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    auto* root = Keep(NewComp("Root"));
    TN_UDAction* a = Action(c.names);
    root->AddOneChild(a);
    a->AddOneChild(NewComp<ActChild>("K"));
    g_actLog.clear();
    g_actCalls.clear();
    status.clear();
    TN_GlobCont g;
    g.ExecuteRootComp(root, 0, nullptr, nullptr, {});
    EXPECT_EQ(g_actLog, c.log);
    EXPECT_EQ(status, c.status);
    // Every procedure gets the run-time record's action part, the
    // component and 0.
    for (const ActCall& k : g_actCalls) {
      // Compared after the run has ended, so this also relies on the run-time record staying at
      // the address the procedure received.
      EXPECT_EQ(k.part, TN_UDAction::GetCurCAction(a));
      EXPECT_NE(k.part, a->GetStaticCAction());
      EXPECT_EQ(k.comp, a);
      EXPECT_EQ(k.aux, 0);
    }
  }
}

TEST_F(ActionTest, PrepRootRunsWhenTheActionIsTheRoot) {
  p3test::EnsureGuiApp();
  p3test::HooksScope<TN_CanvasDeviceHooks> device(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();
  struct Case {
    const char* names;
    std::vector<std::string> log;
    std::vector<std::string> status;
  };
  // The third place is phase 0, which runs first although it is written last. In "- - Proc1" two
  // minuses use up the first two places, so Proc1 is called at phase 0 only.
  const Case cases[] = {
      {"Proc1 Proc2 Prep", {"Prep:0", "Proc1:1", "Proc2:2"}, {}},
      {"- - Proc1", {"Proc1:0"}, {}},
      {"- - Gone", {}, {"Action PrepRoot Not Found: Gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    TN_UDAction* a = Keep(Action(c.names));
    g_actLog.clear();
    status.clear();
    TN_GlobCont g;
    g.ExecuteRootComp(a, 0, nullptr, nullptr, {});
    EXPECT_EQ(g_actLog, c.log);
    // Empty status texts are dropped before comparing, so only messages with words count here.
    std::vector<std::string> shown;
    for (const std::string& s : status)
      if (!s.empty()) shown.push_back(s);
    EXPECT_EQ(shown, c.status);
  }
}

TEST_F(ActionTest, ProceduresReadTheCurrentRecord) {
  // A set-params entry changes CAStr1 of the run-time copy; the procedure
  // sees the changed text, the static record keeps its own.
  static std::string seen;
  // The lambda captures nothing and so can serve as a plain function; that is why the text it
  // reads goes to a static variable.
  N_RegActionProc("Read",
                  [](void* part, TN_UDBase*&, int32_t) { seen = static_cast<TN_CAction*>(part)->CAStr1.Str(); });
  auto* root = Keep(NewComp("Root"));
  TN_UDAction* a = Action("Read");
  root->AddOneChild(a);
  a->GetStaticCAction()->CAStr1.Assign("static");
  a->AddStaticUserParInt("On", "", 1);
  TN_OneSetParam& e = Entry(a, 0, 4);
  e.SPSrcFlags = 2;
  e.SPSrcField.Assign("On");
  // The path starts at CAction because the action part is a field inside the component's whole
  // record.
  e.SPDstField.Assign("CAction.CAStr1");
  e.SPText.Assign("RunTime");
  TN_GlobCont g;
  g.ExecuteRootComp(root, 0, nullptr, nullptr, {});
  EXPECT_EQ(seen, "RunTime");
  EXPECT_EQ(a->GetStaticCAction()->CAStr1.Str(), "static");
  // A component whose record has no room for an action part has none.
  auto* plain = Keep(NewComp("Plain"));
  EXPECT_EQ(TN_UDAction::GetCurCAction(plain), nullptr);
  EXPECT_EQ(TN_UDAction::GetCurCAction(nullptr), nullptr);
}

// Counts living instances in the caller's integer, which must outlive every instance.
struct ActCounted {
  explicit ActCounted(int* n) : n(n) { ++*n; }
  ~ActCounted() { --*n; }
  int* n;
};

TEST_F(ActionTest, FreedWithWhatItKeeps) {
  auto* kept = new TN_UDBase;
  kept->ObjName = p3::HString("Kept");
  // This reference keeps the object alive after the component is freed, so its counter can still
  // be read: 1, then 2 while the component holds it, then 1 again.
  kept->RefCounter = 1;  // ours
  int alive = 0;
  {
    TN_UDAction* a = NewComp<TN_UDAction>("A");
    a->RefCounter = 1;
    // Checked first because the counter can only fall back on freeing if the record array counts
    // its object references.
    ASSERT_TRUE(a->R->CountsUDRefs());
    K_SetUDRefField(a->GetStaticCAction()->CAOwnedUDBase.Raw, kept, true);
    EXPECT_EQ(kept->RefCounter, 2);
    a->UDActObj1.Make<ActCounted>(&alive);
    a->UDActObj2.Make<ActCounted>(&alive);
    EXPECT_EQ(alive, 2);
    // A new object in a slot frees the old one; a wrong type reads nil.
    a->UDActObj2.Make<ActCounted>(&alive);
    // Three objects have been made by now, so a count of 2 shows the replaced one was destroyed.
    EXPECT_EQ(alive, 2);
    EXPECT_NE(a->UDActObj1.Get<ActCounted>(), nullptr);
    EXPECT_EQ(a->UDActObj1.Get<int>(), nullptr);
    TN_UDBase::ReleaseRef(a);
  }
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(kept->RefCounter, 1);
  TN_UDBase::ReleaseRef(kept);
}

TEST_F(ActionTest, CopyFieldsCopiesTheActionPart) {
  TN_UDAction* a = Keep(Action("Proc1 Proc2"));
  a->GetStaticCAction()->CAFlags = 0x105;
  a->GetStaticCAction()->CAStr3.Assign("three");
  TN_UDAction* b = Keep(Action(""));
  b->CopyFields(a);
  EXPECT_EQ(b->GetStaticCAction()->CAProcNames.Str(), "Proc1 Proc2");
  // The plus passes a copy of the number, since EXPECT_EQ takes references and a field of a packed
  // record cannot be bound to one.
  EXPECT_EQ(+b->GetStaticCAction()->CAFlags, 0x105);
  EXPECT_EQ(b->GetStaticCAction()->CAStr3.Str(), "three");
  // Changing the source afterwards shows that the copy has its own text and does not share the
  // string.
  a->GetStaticCAction()->CAStr3.Assign("changed");
  EXPECT_EQ(b->GetStaticCAction()->CAStr3.Str(), "three");
}

}  // namespace
