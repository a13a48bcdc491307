// The named action procedures run as a user meets them: an action component
// (class 154) under a root names them, a drawing context runs the root, and
// the objects, status texts and channel files they leave are compared, row
// by row, with one golden file. The procedures are registered as the
// program's start-up does; the tick counter and the map editor's clock are
// fixed by their hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/temp_folders.h"
#include "base/timers.h"
#include "comp/action_component.h"
#include "comp/comp_units.h"
#include "comp/text_boxes.h"
#include "draw/context.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "geo/hooks.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "platform/datetime.h"
#include "platform/format.h"
#include "raster/action_frame.h"
#include "platform/messages.h"
#include "raster/hooks.h"
#include "tree/hooks.h"
#include "raster/layout_actions.h"
#include "raster/script_text_maps.h"
#include "raster/system_actions.h"
#include "tree/typed_values.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as written. A file that can't be opened gives an empty string, so a
// missing channel file reads the same as an empty one.
std::string ReadActFile(const std::string& OsName) {
  std::ifstream f(OsName, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Surrounds each test with recording hooks, two fixed clocks and a temporary folder for the debug
// channels. SetUp saves the CPU timer globals and the files environment before changing them, and
// TearDown puts them back. The hook scopes are optional so that they can begin after the base
// SetUp and end before the base TearDown.
struct ActionProcsTest : CompUnitsTest {
  TempDir Dir;
  std::vector<std::string> Status;
  std::vector<std::string> Calls;  // hook calls of the windows and the screen
  std::optional<p3test::HooksScope<TN_StatusTextHooks>> StatusScope;
  std::optional<p3test::HooksScope<TN_SysActionHooks>> SysScope;
  std::optional<p3test::HooksScope<TN_CPUCounterHooks>> ClockScope;
  std::optional<p3test::HooksScope<TN_MEClockHooks>> MEClockScope;
  uint64_t Ticks = 5000000000ull;
  std::string SavedEnv;
  double SavedFreq = 0;
  int32_t SavedDelta = 0;

  void SetUp() override {
    CompUnitsTest::SetUp();
    // User params made here live in the components' counted params, as the
    // set-params engine makes them: their references count.
    N_UPCountRefs = true;
    TN_StatusTextHooks S;
    S.Show = [this](const std::string& T) { Status.push_back(T); };
    StatusScope.emplace(N_SetStatusTextHooks, S);
    TN_SysActionHooks H;
    // The windows and the screen are replaced by text lines, so a row can be compared without a
    // display; a null object is recorded as "nil".
    H.ViewUObjInRastForm = [this](TN_UDBase* O) {
      Calls.push_back("view " + (O ? std::string(O->ObjName) : std::string("nil")));
    };
    H.FillScreenRect = [this](const TRect& R, int32_t C) {
      Calls.push_back("fill " + std::to_string(R.Left) + " " + std::to_string(R.Top) + " " + std::to_string(R.Right) +
                      " " + std::to_string(R.Bottom) + " colour " + std::to_string(C));
    };
    SysScope.emplace(N_SetSysActionHooks, H);
    TN_CPUCounterHooks C;
    // The addition comes before the return: the first reading is 6250000000, the next 7500000000.
    // Any two neighbouring readings differ by the same amount, whichever row asks.
    C.Counter = [this] { return Ticks += 1250000000ull; };  // 1.25 s a reading
    ClockScope.emplace(N_SetCPUCounterHooks, C);
    TN_MEClockHooks Now;
    Now.Now = [] { return p3::EncodeDateTime(2026, 3, 5, 14, 7, 9, 0); };
    MEClockScope.emplace(N_SetMEClockHooks, Now);
    SavedFreq = N_CPUFrequency;
    SavedDelta = N_CPUTimer1Delta;
    // At 1e9 ticks a second the counter's step of 1250000000 is exactly 1.25 s, so the measured
    // times don't depend on the machine.
    N_CPUFrequency = 1e9;
    N_CPUTimer1Delta = 0;
    K_AInit0();
    // The whole text is saved because the environment is shared by the process; clearing it leaves
    // DebOutFiles as its one entry, and the channels go to the temporary folder where Channel
    // looks for them.
    SavedEnv = K_FilesEnv->Text();
    K_FilesEnv->Clear();
    K_FilesEnv->Add("DebOutFiles=" + Dir.Sys());
    N_ResetDebChannelRunMask();
    N_RegActionProcs();  // step 28 of the start-up
  }
  void TearDown() override {
    N_FreeActionProcs();
    K_FilesEnv->SetText(SavedEnv);
    // Channels marked as used while they pointed into the temporary folder mustn't count as used
    // for the tests that follow.
    N_ResetDebChannelRunMask();
    N_CPUFrequency = SavedFreq;
    N_CPUTimer1Delta = SavedDelta;
    // The scopes end in the reverse of the order in which they were set, while the members their
    // lambdas reach through this still exist.
    MEClockScope.reset();
    ClockScope.reset();
    SysScope.reset();
    StatusScope.reset();
    CompUnitsTest::TearDown();
  }
  // An action component naming the procedures, under a new root.
  TN_UDAction* Action(TN_UDBase*& Root, const std::string& Names) {
    // Root is an output: the caller executes it, while the returned component is what it fills in.
    // Names may hold several procedures separated by spaces, as in the rows that serve both
    // phases.
    Root = Keep(NewComp("Root"));
    auto* A = NewComp<TN_UDAction>("Act");
    A->GetStaticCAction()->CAProcNames.Assign(Names);
    Root->AddOneChild(A);
    return A;
  }
  std::string Channel(int N) const { return ReadActFile(Dir.Os() + "/Chn" + std::to_string(N) + ".txt"); }
  // Gets the named user parameter of a component, or adds it with Count elements, and returns its
  // value array. The caller writes raw elements into it, so the type code given here must match
  // what is written: 8 bytes for K_isDouble, a K_PackedString for K_isString.
  static TK_RArray* UP(TN_UDCompBase* C, const char* Name, int32_t TypeCode, int32_t Count) {
    return C->GetOrAddStaticUserPar(Name, "", Count, TK_SPLDataType(TypeCode, 0))->UPValue.Get();
  }
};

// Joins the child names in directory order, so both the set and its order count in the report; a
// null child isn't allowed for.
std::string Names(TN_UDBase* Folder) {
  std::string S;
  for (int i = 0; i < Folder->DirLength(); ++i) S += (i ? " " : "") + std::string(Folder->DirChild(i)->ObjName);
  return S;
}

}  // namespace

TEST_F(ActionProcsTest, ProceduresThroughActionComponents) {
  // A row works in two stages: Setup fills the part before the run, and the function it returns is
  // called after the run to describe the result. That function must capture its objects by value,
  // since Setup's locals are gone by then.
  struct Row {
    const char* What;
    const char* Names;
    // fills the static action part and the component; returns the row's report
    std::function<std::function<std::string()>(TN_UDAction*, TN_CAction&)> Setup;
  };
  const std::string Fixtures = p3::SysPath(std::string(P3_FIXTURES) + "/raster/");
  std::vector<Row> Rows = {
      {"LayoutComps 10/5/10", "LayoutComps",
       [this](TN_UDAction*, TN_CAction& P) {
         auto* Parent = Keep(NewComp<TN_UDCompVis>("Parent"));
         Parent->AddOneChild(NewComp<TN_UDCompVis>("A"));
         Parent->AddOneChild(NewComp<TN_UDCompVis>("B"));
         K_SetUDRefField(P.CAUDBase1.Raw, Parent, true);
         // Left, Top and Right carry the label's 10, 5 and 10; the row then reports the X range
         // given to each of the two children.
         P.CAFRect = TFRect{10, 5, 10, 0};
         return [Parent] {
           std::string S;
           for (int i = 0; i < 2; ++i) {
             const TN_CompCoords* C = dynamic_cast<TN_UDCompVis*>(Parent->DirChild(i))->GetStaticCompVis();
             S += p3::Format("%g..%g ", double(C->CCPos.Get().X), double(C->CCFarPos.Get().X));
           }
           return S;
         };
       }},
      {"SysActions1 $10 for both phases", "SysActions1 SysActions1",
       [this](TN_UDAction*, TN_CAction& P) {
         // The label's $10 with a low digit of 7. CAInt4 picks channel 3, the one read back after
         // the run.
         P.CAFlags = 0x17;
         P.CAStr3.Assign("Run");
         P.CAInt4 = 3;
         return [this] { return Channel(3); };
       }},
      {"SysActions1 VIEWUOBJ and CLEARUOBJ", "SysActions1 SysActions1",
       [this](TN_UDAction*, TN_CAction& P) {
         auto* F = Keep(new TN_UDBase);
         // One child to begin with, so the count reported after the run tells whether the folder
         // was emptied.
         F->AddOneChild(new TN_UDBase);
         auto* Shown = Keep(new TN_UDBase);
         Shown->ObjName = "Shown";
         // The two commands are spelled in mixed case and with a leading space, so the row also
         // covers how loosely they are matched.
         P.CAStr1.Assign("ViewUObj");
         P.CAStr2.Assign(" clearuobj");
         K_SetUDRefField(P.CAUDBase1.Raw, F, true);
         K_SetUDRefField(P.CAUDBase3.Raw, Shown, true);
         return [F] { return "children left " + std::to_string(F->DirLength()); };
       }},
      {"DebAction1", "DebAction1", [](TN_UDAction*, TN_CAction&) { return [] { return std::string(); }; }},
      {"FileActions $105", "FileActions",
       [this](TN_UDAction*, TN_CAction& P) {
         fs::create_directories(Dir.Os() + "/list");
         // The temporary stream is closed at the end of the statement, so the text is on disk
         // before the procedure looks. Sizes of 1 and 3 bytes keep the two files distinguishable
         // in a listing.
         std::ofstream(Dir.Os() + "/list/one.txt") << "1";
         std::ofstream(Dir.Os() + "/list/three.txt") << "333";
         P.CAFlags = 0x105;
         // Dir.Sys() already ends with a separator, whereas Dir.Os() needs one added. The listing
         // is read back from the folder part of this path.
         P.CAStr4.Assign(Dir.Sys() + "list\\x");
         P.CAStr1.Assign("*.txt");
         return [this] { return ReadActFile(Dir.Os() + "/list/DirContent.txt"); };
       }},
      {"VFileCodec level 4", "VFileCodec",
       [this](TN_UDAction*, TN_CAction& P) {
         std::ofstream(Dir.Os() + "/src.bin") << "abc";
         P.CAStr4.Assign(Dir.Sys() + "src.bin");
         P.CAStr5.Assign(Dir.Sys() + "dst.bin");
         P.CAFlags = 0x140;
         // Reports whether the output file exists, not what is in it.
         return [this] { return fs::exists(Dir.Os() + "/dst.bin") ? "written" : "nothing written"; };
       }},
      {"CreateTextBlocks", "CreateTextBlocks",
       [this](TN_UDAction*, TN_CAction& P) {
         auto* Folder = Keep(new TN_UDBase);
         auto* Pat = Keep(NewComp<TN_UDParaBox>("Box"));
         auto* Pts = Keep(new TN_UDPoints);
         const TDPoint Pt[2] = {{1, 2}, {3, 4}};
         // The codes differ from the indices 0 and 1, so block names made from one can't be
         // mistaken for names made from the other.
         const int32_t Codes[2] = {21, 5};
         Pts->AddPointsItems(2, Pt, Codes);
         K_SetUDRefField(P.CAUDBase1.Raw, Folder, true);
         K_SetUDRefField(P.CAUDBase2.Raw, Pat, true);
         K_SetUDRefField(P.CAUDBase3.Raw, Pts, true);
         return [Folder] { return Names(Folder); };
       }},
      {"SetMCLHUP", "SetMCLHUP",
       [this](TN_UDAction* A, TN_CAction& P) {
         auto* M = Keep(NewComp("M"));
         TK_RArray* Ref = UP(A, "MCLinHist", K_isUDRef, 1);
         // Whether an array counts its references is a property of the array, so the flag is asked
         // of it; the part's own CAUDBase fields are set with true.
         K_SetUDRefField(Ref->ElemPtr(0), M, Ref->CountsUDRefs());
         const double NX = 2, NY = 5;
         // The element is raw storage, so the double is copied in as its 8 bytes.
         std::memcpy(UP(A, "NX", K_isDouble, 1)->ElemPtr(0), &NX, 8);
         std::memcpy(UP(A, "NY", K_isDouble, 1)->ElemPtr(0), &NY, 8);
         TK_RArray* Pat = UP(A, "PatRowNames", K_isString, 2);
         static_cast<K_PackedString*>(Pat->ElemPtr(0))->Assign("1");
         static_cast<K_PackedString*>(Pat->ElemPtr(1))->Assign("2");
         P.CAFRect = TFRect{0, 1, 0, 0};
         // The inputs sit on the action component while the result is looked for on M, the
         // component that MCLinHist refers to.
         return [M] {
           std::string S;
           const TK_RArray* R = M->GetStaticUserParValue("RowNames");
           for (int32_t i = 0; i < TK_RArray::ALength(R); ++i)
             S += static_cast<const K_PackedString*>(R->ElemPtr(i))->Str() + " ";
           return S;
         };
       }},
      {"JavaToULines", "JavaToULines",
       [this, Fixtures](TN_UDAction*, TN_CAction& P) {
         TN_ULines* L = TN_ULines::CreateOfType(1, "L");
         Keep(L);
         P.CAStr4.Assign(Fixtures + "script_map.txt");
         K_SetUDRefField(P.CAUDBase1.Raw, L, true);
         // The item count and each item's codes are reported; coordinates aren't, so a change in
         // those alone would pass here.
         return [L] {
           std::string S = std::to_string(L->WrkNumItems) + " items;";
           for (int32_t k = 0; k < L->WrkNumItems; ++k) S += " " + L->GetItemCodesStr(k) + ";";
           return S;
         };
       }},
  };
  std::string Report;
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.What);
    // Status texts, calls and the channel mask start afresh for each row. The temporary folder and
    // the tick counter carry on, so a new row should use file names that no earlier row has left
    // there.
    Status.clear();
    Calls.clear();
    N_ResetDebChannelRunMask();
    TN_UDBase* Root = nullptr;
    TN_UDAction* A = Action(Root, R.Names);
    auto Check = R.Setup(A, *A->GetStaticCAction());
    std::string Raised;
    // An exception of the program's own kind becomes a line of the report, so one raising
    // procedure doesn't keep the later rows from running.
    try {
      TN_GlobCont G;
      G.ExecuteRootComp(Root, 0, nullptr, nullptr, {});
    } catch (const p3::Exception& E) {
      Raised = E.Message();
    }
    Report += "== " + std::string(R.What) + "\n";
    for (const std::string& S : Status)
      if (!S.empty()) {
        std::string T = S;
        // The temporary folder's name changes from run to run, so it is replaced before comparing.
        // The loop ends because the replacement doesn't contain the text searched for.
        for (size_t P; (P = T.find(Dir.Sys())) != std::string::npos;) T.replace(P, Dir.Sys().size(), "<dir>\\");
        Report += "status: " + T + "\n";
      }
    for (const std::string& C : Calls) Report += "call: " + C + "\n";
    if (!Raised.empty()) Report += "raised: " + Raised + "\n";
    Report += Check() + "\n";
  }
  const std::string Golden = std::string(P3_FIXTURES) + "/raster/action_procs.txt";
  // The temporary stream is closed before the next line reads the same file back, so an updating
  // run compares the report with itself.
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(Golden, std::ios::binary) << Report;
  EXPECT_EQ(Report, ReadActFile(Golden));
}

TEST_F(ActionProcsTest, ReplaceRefsRepointsIntoTheNewSubtree) {
  // Top holds Prev (A, B), New (A) and Sub, whose entries are references to
  // Prev's A and B; the previous and the new subtree come as user params of
  // the action, the subtree to change from CAUDBase1.
  auto* Top = Keep(new TN_UDBase);
  Top->ObjName = "Top";
  // Adds a named node under Parent and returns it, so that the trees below can be compared by
  // pointer.
  auto Child = [](TN_UDBase* Parent, const char* Name) {
    auto* O = new TN_UDBase;
    O->ObjName = Name;
    Parent->AddOneChild(O);
    return O;
  };
  TN_UDBase* Prev = Child(Top, "Prev");
  TN_UDBase* New = Child(Top, "New");
  TN_UDBase* Sub = Child(Top, "Sub");
  TN_UDBase* PrevA = Child(Prev, "A");
  // New gets no child named B, which makes this the reference that can't be replaced.
  TN_UDBase* PrevB = Child(Prev, "B");
  TN_UDBase* NewA = Child(New, "A");
  // The same objects now hang under both Prev and Sub; the action is to change the entries of Sub.
  Sub->AddOneChild(PrevA);
  Sub->AddOneChild(PrevB);
  std::vector<TN_UDBase*> Reported;
  TK_UnresolvedRefsHooks R;
  // Records the root the report would be shown for, in place of opening a window.
  R.ShowReport = [&Reported](TN_UDBase* Root) { Reported.push_back(Root); };
  p3test::HooksScope ReportScope(K_SetUnresolvedRefsHooks, R);
  // The answer has to be queued before the run, as nobody is there to press a button; whatever is
  // left is dropped after it.
  p3::DefaultBatchMessageUi().PushAnswer(p3::mrOk);  // "Show detailes?"

  TN_UDBase* Root = nullptr;
  TN_UDAction* A = Action(Root, "ReplaceRefs");
  K_SetUDRefField(A->GetStaticCAction()->CAUDBase1.Raw, Sub, true);
  K_SetUDRefField(A->GetStaticCAction()->CAUDBase2.Raw, New, true);  // overridden by the user param
  for (auto [Name, Obj] : {std::pair{"PrevSubTree", Prev}, std::pair{"NewSubTree", New}}) {
    // The subtrees are passed through parameters found by name, so these two names must match what
    // the procedure looks for.
    TK_RArray* V = UP(A, Name, K_isUDRef, 1);
    K_SetUDRefField(V->ElemPtr(0), Obj, V->CountsUDRefs());
  }
  TN_GlobCont G;
  G.ExecuteRootComp(Root, 0, nullptr, nullptr, {});
  p3::DefaultBatchMessageUi().ClearAnswers();
  // The replacement is matched by name: Sub's entry for Prev's A now points to the A under New.
  EXPECT_EQ(Sub->DirChild(0), NewA);
  EXPECT_NE(Sub->DirChild(1), PrevB);  // no counterpart: left as an unresolved reference
  EXPECT_EQ(Reported, std::vector<TN_UDBase*>{Sub});
  EXPECT_EQ(Status, std::vector<std::string>{"Refs Replaced in Sub"});
  // without the subtrees the action says so and changes nothing
  Status.clear();
  TN_UDBase* Root2 = nullptr;
  // This component gets neither a subtree to change nor the two parameters, so the action has to
  // stop with a single status text.
  Action(Root2, "ReplaceRefs");
  TN_GlobCont G2;
  G2.ExecuteRootComp(Root2, 0, nullptr, nullptr, {});
  EXPECT_EQ(Status, std::vector<std::string>{"ReplaceRefs: no SubTreeToChange, PrevSubTree or NewSubTree"});
}
