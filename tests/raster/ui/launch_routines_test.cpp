// The map editor's launch routines offscreen: kept forms and their getters
// (Shift, AlwaysNewForms, a closed form recreated, the lines getter neither
// showing nor moving a held form), temporary map panels and the raster
// windows of map layers, a component run shown by its export flags, an
// object edited as text and applied, the record-array editor opener with
// ModalForms, the archive-section settings and the reload question, and
// the start-up's hooks; the marking group an open tree window gets,
// documents opened in Word and a Word fragment run into Word.
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comp/document_fragments.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "draw/context.h"
#include "draw/font_objects.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "draw/output_params.h"
#include "draw/office_fake.h"
#include "draw/shape_drawing.h"
#include "forms/hooks.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/text_editors.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "base/file_environment.h"
#include "base/shell_execute.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "platform/window_system.h"
#include "raster/component_moving.h"
#include "raster/hooks.h"
#include "raster/raster_frame.h"
#include "raster/ui/launch_routines.h"
#include "raster/ui/window_fixture.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"

namespace {

// Fixture of the launch-routine cases. It wraps four hook tables in scopes held as optionals, so
// that they start after the editor globals exist and end at a chosen point of TearDown instead of
// in destructors. Each scope starts with the table already in force, so entering a case changes
// nothing; cases may then install fakes through the plain setters and leave the undoing to the
// scopes.
struct LaunchTest : RasterWindowTest {
  std::optional<p3test::HooksScope<TN_RAEditFormHooks>> raHooks;
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogHooks;
  std::optional<p3test::HooksScope<TN_SysActionHooks>> sysHooks;
  std::optional<p3test::HooksScope<TN_ActionWindowHooks>> windowHooks;
  // Variables a case hands to the getters for a form it leaves open: the form
  // clears its variable when it closes, in TearDown, after the case's own
  // locals are gone, so the variables live as long as the fixture.
  TN_PlainEditorForm* plainVar = nullptr;
  TN_RastVCTForm* rastVar = nullptr;
  // The base fixture comes up first and goes down last, since the root, the ini and the window
  // support used here belong to it. The globals come before the hook scopes, and the cases read
  // N_MEGlobObj and N_MEForms from their first lines on.
  void SetUp() override {
    RasterWindowTest::SetUp();
    N_CreateMEGlobals();
    N_InitMapLayerClasses();
    raHooks.emplace(N_SetRAEditFormHooks, N_RAEditFormHooks());
    dialogHooks.emplace(N_SetDialogHooks, N_DialogHooks());
    sysHooks.emplace(N_SetSysActionHooks, N_SysActionHooks());
    windowHooks.emplace(N_SetActionWindowHooks, N_ActionWindowHooks());
  }
  // The order matters: the forms close while the globals and hooks still exist, because a closing
  // form writes null into its variable. The keys are released first because a case may end with
  // Shift still down. The hook scopes then end in the reverse order of their start.
  void TearDown() override {
    p3::ReleaseAllKeys();
    CloseAll();  // the slots clear themselves
    // A slot that is not null here would point at a form already deleted, so each kept variable is
    // checked after the closing.
    EXPECT_EQ(plainVar, nullptr);
    EXPECT_EQ(rastVar, nullptr);
    EXPECT_EQ(N_MEForms.PlainEdForm, nullptr);
    EXPECT_EQ(N_MEForms.InfoForm, nullptr);
    EXPECT_EQ(N_MEForms.RastForm, nullptr);
    // Emptied even when a check above failed, so that a stale pointer does not pass to the next
    // case.
    N_MEForms = {};
    N_FreeMEGlobals();
    // The default contour arrays the first map layer drawn makes.
    N_FreeDefContAttrs();
    windowHooks.reset();
    sysHooks.reset();
    dialogHooks.reset();
    raHooks.reset();
    RasterWindowTest::TearDown();
  }
  // Closes the open forms and runs their pending deletes. The forms are collected before the first
  // one closes, because closing changes the list of top-level widgets; the QPointer turns null if
  // closing one form destroys another, and IsClosed skips one that was closed on the way.
  static void CloseAll() {
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
  }
  // Hangs a new object under the fixture's root and hands back the same pointer with its own type.
  // The tree holds the object from then on, so the cases do not release what they pass through
  // here.
  template <class T>
  T* InRoot(T* o) {
    root->AddOneChild(o);
    return o;
  }
  // Makes a coordinates layer with one line of two points. The envelope is computed after the item
  // is in, so it comes out as (10, 20) - (30, 60), which the temporary panel case relies on for
  // its numbers.
  TN_ULines* Lines(const std::string& name) {
    TN_ULines* L = TN_ULines::CreateOfType(1, name);
    L->InitItems(0, 0);
    const std::vector<TDPoint> pts = {{10, 20}, {30, 60}};
    TN_ULinesItem buf(1);
    buf.AddPartDPoints(pts.data(), 2);
    L->PutItem(buf, -1);
    L->CalcEnvRect();
    return InRoot(L);
  }
  // Gives a component a user rectangle of its own. The rectangle and the coordinate type 1 are set
  // as a pair: the panel case expects a component without type 1 to be passed over in the search
  // for a rectangle.
  static void FixRect(TN_UDCompVis* c, TFRect r) {
    TN_CompCoords* cc = c->GetStaticCompVis();
    cc->CCUserRect = r;
    cc->CCUCoordsType = 1;
  }
  static TFRect UserRect(TN_UDCompVis* c) { return c->GetStaticCompVis()->CCUserRect; }
};

// ---------------- kept forms ----------------

TEST_F(LaunchTest, GettersReuseTheKeptFormUnlessShiftOrAlwaysNewForms) {
  // The flag same tells whether two calls in a row must give one form. Shift counts only while
  // ShiftForNewForm is on, so the third row reuses the form with the key down; AlwaysNewForms
  // needs no key, so the fourth row makes new forms with Shift up.
  const struct {
    const char* name;
    bool alwaysNew, shiftRule, shiftDown, same;
  } cases[] = {
      {"Shift up", false, true, false, true},
      {"Shift down", false, true, true, false},
      {"Shift down, no Shift rule", false, false, true, true},
      {"AlwaysNewForms", true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    N_MEGlobObj->AlwaysNewForms = c.alwaysNew;
    N_MEGlobObj->ShiftForNewForm = c.shiftRule;
    // Set in both directions on each pass, so that a row does not inherit the key state of the row
    // before.
    p3::SetKeyDown(p3::VK_SHIFT, c.shiftDown);
    TN_PlainEditorForm* p1 = N_GetPlainEdForm(nullptr);
    TN_PlainEditorForm* p2 = N_GetPlainEdForm(nullptr);
    TN_RichEditorForm* r1 = N_GetRichEdForm(nullptr);
    TN_RichEditorForm* r2 = N_GetRichEdForm(nullptr);
    TN_RastVCTForm* w1 = N_GetMERastVCTForm(nullptr);
    TN_RastVCTForm* w2 = N_GetMERastVCTForm(nullptr);
    TN_WebBrForm* b1 = N_GetMEWebBrForm(nullptr);
    TN_WebBrForm* b2 = N_GetMEWebBrForm(nullptr);
    ASSERT_TRUE(p1 && p2 && r1 && r2 && w1 && w2 && b1 && b2);
    EXPECT_EQ(p1 == p2, c.same);
    EXPECT_EQ(r1 == r2, c.same);
    EXPECT_EQ(w1 == w2, c.same);
    EXPECT_EQ(b1 == b2, c.same);
    // The getters do not show; the kept slot holds the form only when kept.
    EXPECT_FALSE(p1->isVisible());
    EXPECT_EQ(N_MEForms.PlainEdForm == p1, c.same);
    EXPECT_EQ(N_MEForms.WebBrForm == b1, c.same);
    // When the form is reused, both pointers of a pair name the same form, so the second visit
    // finds it closed and skips it. The form can still be asked because its deletion waits for
    // ProcessDeferredDeletes.
    for (TN_BaseForm* f : std::vector<TN_BaseForm*>{p1, p2, r1, r2, w1, w2, b1, b2})
      if (!f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    // Checked inside the loop: a slot left filled would hand the next row an old form and spoil
    // its comparison.
    EXPECT_EQ(N_MEForms.PlainEdForm, nullptr);
    EXPECT_EQ(N_MEForms.RichEdForm, nullptr);
    EXPECT_EQ(N_MEForms.RastForm, nullptr);
    EXPECT_EQ(N_MEForms.WebBrForm, nullptr);
  }
}

TEST_F(LaunchTest, AClosedKeptFormIsRecreatedIntoTheSameVariable) {
  TN_PlainEditorForm* var = nullptr;
  // The variable starts null, so this call creates a form and stores it; the next call finds it
  // there and returns it unchanged.
  TN_PlainEditorForm* f1 = N_CreatePlainEdFormInVar(&var, nullptr);
  EXPECT_EQ(var, f1);
  EXPECT_EQ(N_CreatePlainEdFormInVar(&var, nullptr), f1);
  QPointer<TN_PlainEditorForm> g1(f1);
  f1->close();
  // The form is deleted only here. The variable has to be null afterwards, or the next call would
  // return a deleted form.
  ProcessDeferredDeletes();
  EXPECT_EQ(var, nullptr);
  // The second form may land on the address of the first, so it is compared with the variable and
  // not with the old pointer.
  TN_PlainEditorForm* f2 = N_CreatePlainEdFormInVar(&var, nullptr);
  ASSERT_TRUE(f2);
  EXPECT_EQ(var, f2);
  f2->close();
  ProcessDeferredDeletes();
  EXPECT_EQ(var, nullptr);
  // Without a variable every call makes a fresh form.
  TN_PlainEditorForm* a = N_CreatePlainEdFormInVar(nullptr, nullptr);
  // Both forms are alive at the same time, so different addresses prove two forms. No variable
  // keeps them; TearDown finds them among the top-level widgets.
  TN_PlainEditorForm* b = N_CreatePlainEdFormInVar(nullptr, nullptr);
  EXPECT_NE(a, b);
}

TEST_F(LaunchTest, TheLinesGetterShowsOnlyAFormItCreated) {
  TN_PlainEditorForm*& var = plainVar;
  TN_PlainEditorForm* f = N_GetPlainEdFormLines(&var, nullptr);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isVisible());
  // Hiding and moving the form makes both possible side effects visible: a second call that showed
  // it or placed it anew would change one of the values compared below.
  f->hide();
  f->SetLeftTop(37, 41);
  // Read back rather than taken as 37 and 41, so the check does not depend on what the window
  // system made of the request.
  const int32_t left = f->Left(), top = f->Top();
  EXPECT_EQ(N_GetPlainEdFormLines(&var, nullptr), f);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->Left(), left);
  EXPECT_EQ(f->Top(), top);
  // The info form: the same rule on InfoForm, no Shift rule.
  p3::SetKeyDown(p3::VK_SHIFT, true);
  // Shift is down now, which makes the other getters create a new form while their rule is on; the
  // same pointer twice shows that this getter does not look at the key. TearDown releases it.
  TN_PlainEditorForm* i1 = N_GetInfoFormLines(nullptr);
  EXPECT_EQ(N_GetInfoFormLines(nullptr), i1);
  EXPECT_EQ(N_MEForms.InfoForm, i1);
}

// ---------------- viewing ----------------

TEST_F(LaunchTest, TemporaryPanelsTakeTheirUserRectangle) {
  TN_ULines* lines = Lines("Roads");  // envelope (10, 20) - (30, 60)
  const TFRect fixedRect{1, 2, 3, 4}, parentRect{5, 6, 7, 8}, grandRect{9, 10, 11, 12};
  // Zoomed by 1.1 about the middle: the envelope is 20 wide and 40 high, so it grows by 2 and 4,
  // half on each side. That gives (9, 18) - (31, 62), of which the left and bottom values are
  // confirmed at the end of the case.
  const TFRect enlarged = N_ZoomFRect(TFRect{10, 20, 30, 60}, TDPoint{0.5, 0.5}, 1.1);
  // The layer alone, in a panel, two levels below a panel, three below.
  const struct {
    const char* name;
    int levels;      // visual parents above the layer
    int fixedLevel;  // 0 the layer itself, 1 its parent, 2 the grandparent, -1 none
    TFRect expected;
    bool panelRectSet;
  } cases[] = {
      {"fixed layer", 0, 0, fixedRect, false},  {"parent's", 1, 1, parentRect, true},
      {"grandparent's", 2, 2, grandRect, true}, {"great-grandparent's is too far", 3, 3, enlarged, true},
      {"free-standing", 0, -1, enlarged, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TN_UDMapLayer* ml = N_CreateMapLayer(lines, 0);
    TN_UDBase* top = ml;
    std::vector<TN_UDPanel*> parents;
    // Builds the chain from the layer upwards. With two levels P1 holds the layer and P2 holds P1,
    // so parents[0] is the direct parent and only the last panel made goes under the root.
    for (int k = 1; k <= c.levels; ++k) {
      TN_UDPanel* p = N_CreateUDPanel("P" + std::to_string(k));
      p->AddOneChild(top);
      top = p;
      parents.push_back(p);
    }
    InRoot(top);
    if (c.fixedLevel == 0) FixRect(ml, fixedRect);
    // A level of k stands for parents[k - 1]. The third level gets (0, 0) - (1, 1), a rectangle
    // unlike the expected one, so that using it by mistake would show.
    if (c.fixedLevel >= 1)
      FixRect(parents[size_t(c.fixedLevel - 1)], c.fixedLevel == 1   ? parentRect
                                                 : c.fixedLevel == 2 ? grandRect
                                                                     : TFRect{0, 0, 1, 1});
    TN_UDPanel* panel = N_CreateTmpMapPanel(ml);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->ObjName.str(), "TmpMap_" + ml->ObjName.str());
    ASSERT_EQ(panel->DirLength(), 1);
    // The layer itself is the panel's child, not a copy, though it already hangs in the tree: the
    // panel shares it with its old parent.
    EXPECT_EQ(panel->GetDEChild(0), ml);
    const TN_CompCoords* cc = panel->GetStaticCompVis();
    if (c.panelRectSet) {
      EXPECT_EQ(cc->CCUCoordsType, 1);
      EXPECT_FLOAT_EQ(float(cc->CCUAspectCoef), 1.0f);
      const TFRect r = cc->CCUserRect;
      EXPECT_FLOAT_EQ(r.Left, c.expected.Left);
      EXPECT_FLOAT_EQ(r.Top, c.expected.Top);
      EXPECT_FLOAT_EQ(r.Right, c.expected.Right);
      EXPECT_FLOAT_EQ(r.Bottom, c.expected.Bottom);
    } else {
      EXPECT_NE(cc->CCUCoordsType, 1);  // unchanged
    }
    // The panel was not put under the root, so the case drops its reference itself. The layer
    // stays, held by the tree.
    TN_UDBase::ReleaseRef(panel);
  }
  EXPECT_FLOAT_EQ(enlarged.Left, 9.0f);
  EXPECT_FLOAT_EQ(enlarged.Bottom, 62.0f);
  // A null layer is refused with an assertion exception and not answered with a null panel, so
  // callers have to check beforehand.
  EXPECT_THROW(N_CreateCObjTmpPanel(nullptr), p3::EAssertionFailed);
}

TEST_F(LaunchTest, MapLayersAndCoordsLayersShowUnderTheirCaptions) {
  TN_ULines* lines = Lines("Roads");
  TN_UDMapLayer* fixed = InRoot(N_CreateMapLayer(lines, 0));
  // With a rectangle of its own this layer can be shown directly. The second layer gets none, so
  // it has to be wrapped in a temporary panel; that difference drives both halves of the case.
  FixRect(fixed, TFRect{0, 0, 100, 100});
  TN_UDMapLayer* loose = InRoot(N_CreateMapLayer(lines, 3));
  // A reference to the fixture's variable: the views below all pass it, so they work in one window
  // and each replaces the tree root of the one before.
  TN_RastVCTForm*& w = rastVar;
  // A fixed rectangle: the layer itself, no panel.
  EXPECT_EQ(N_ViewMapLayerInRastForm(fixed, &w, nullptr), fixed);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->RFrame->RFrame.RVCTreeRoot, fixed);
  EXPECT_EQ(w->Caption(), N_MapLayerCaptionPrefix + fixed->ObjName.str());
  // The result is the component that went into the window, here the panel, while the caption is
  // still built from the layer's own name.
  TN_UDCompVis* shown = N_ViewMapLayerInRastForm(loose, &w, nullptr);
  ASSERT_TRUE(shown);
  EXPECT_NE(shown, loose);
  EXPECT_EQ(shown->ObjName.str(), "TmpMap_" + loose->ObjName.str());
  EXPECT_EQ(w->RFrame->RFrame.RVCTreeRoot, shown);
  EXPECT_EQ(w->Caption(), N_MapLayerCaptionPrefix + loose->ObjName.str());
  // A coordinates layer: a temporary panel over a new map layer.
  N_ViewUObjInRastForm(lines, &w, nullptr);
  EXPECT_EQ(w->Caption(), "CObjLayer - Roads");
  // rfind with start position 0 can match only at the beginning, so the result 0 means that the
  // name starts with the prefix.
  EXPECT_EQ(w->RFrame->RFrame.RVCTreeRoot->ObjName.str().rfind("TmpMap_", 0), 0u);
  // Any other visual component under its name; a plain object not at all.
  auto* pat = Pattern("Pat");
  N_ViewUObjInRastForm(pat, &w, nullptr);
  EXPECT_EQ(w->Caption(), "Pat");
  auto* plain = InRoot(new TN_UDBase);
  N_ViewUObjInRastForm(plain, &w, nullptr);
  // The plain object left the window alone: the component shown before it is still the root.
  EXPECT_EQ(w->RFrame->RFrame.RVCTreeRoot, pat);
}

TEST_F(LaunchTest, StartUpFillsTheActionProceduresWindows) {
  N_InstallLaunchRoutines();
  TN_ULines* lines = Lines("Rivers");
  // The hooks are asserted before use, because calling an empty std::function would throw instead
  // of failing the case with a clear message.
  ASSERT_TRUE(N_SysActionHooks().ViewUObjInRastForm);
  ASSERT_TRUE(N_ActionWindowHooks().ViewCObjLayer);
  // Gathers the captions of visible raster windows only, so that a form created but not shown does
  // not count.
  auto captions = [] {
    std::vector<std::string> c;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* r = qobject_cast<TN_RastVCTForm*>(w); r && r->isVisible()) c.push_back(r->Caption());
    return c;
  };
  N_ActionWindowHooks().ViewCObjLayer(lines, nullptr);
  N_SysActionHooks().ViewUObjInRastForm(Pattern("Shown"));
  std::vector<std::string> got = captions();
  // Qt gives no order for its top-level widgets, so the captions are sorted before the comparison.
  // Finding both also shows that the second view did not take over the first one's window.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"CObjLayer - Rivers", "Shown"}));
}

// ---------------- running a component ----------------

TEST_F(LaunchTest, RunCompAndShowResultFollowsTheExportFlags) {
  std::vector<std::string> notes;
  // An empty message is turned into a visible word, so that the first notification of a run, which
  // is an empty text, can be told from a missing one in a failure report.
  auto notify = [&notes](const std::string& t) { notes.push_back(t.empty() ? "<nil>" : t); };
  // A drawing component ($2): in the kept raster window, a new one with Shift.
  auto* pat = Pattern("Drawn");
  N_RunCompAndShowResult(pat, nullptr, notify);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), "<nil>");
  ASSERT_TRUE(N_MEForms.RastForm);
  TN_RastVCTForm* kept = N_MEForms.RastForm;
  EXPECT_EQ(kept->RFrame->RFrame.RVCTreeRoot, pat);
  EXPECT_FALSE(N_MEGlobObj->GCont->GCNotifyProc);  // cleared again
  // Runs again with an empty callback: none is required, and without Shift the window of the first
  // run is used again.
  N_RunCompAndShowResult(pat, nullptr, {});
  EXPECT_EQ(N_MEForms.RastForm, kept);
  p3::SetKeyDown(p3::VK_SHIFT, true);
  N_RunCompAndShowResult(pat, nullptr, {});
  p3::SetKeyDown(p3::VK_SHIFT, false);
  int windows = 0;
  // The kept window still shows the component after the run with Shift, so the count is 2: the
  // kept one and the new one. Had the run reused the kept window, it would be 1.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* r = qobject_cast<TN_RastVCTForm*>(w); r && r->isVisible() && r->RFrame->RFrame.RVCTreeRoot == pat)
      ++windows;
  EXPECT_EQ(windows, 2);
  // Not a component: nothing, not even the notification.
  notes.clear();
  N_RunCompAndShowResult(InRoot(new TN_UDBase), nullptr, notify);
  EXPECT_TRUE(notes.empty());
}

TEST_F(LaunchTest, ATextExportOpensItsOutputInTheBrowser) {
  // The process id and the test's name make the folder's name, so that test processes running side
  // by side do not share it.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("p3_launch_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  p3::ScopeExit cleanup([&] { std::filesystem::remove_all(dir); });
  // A program that just succeeds takes the place of the desktop's opener, so the test starts no
  // real browser.
  K_SetShellOpener(std::filesystem::exists("/bin/true") ? "/bin/true" : "/usr/bin/true");
  p3::ScopeExit opener([] { K_SetShellOpener(""); });
  auto* c = InRoot(NewComp<TN_UDCompBase>("Report"));
  // Export params of its own (the process default stays untouched).
  TK_RArray* params = K_RCreateByTypeName("TN_ExpParams", 1);
  ASSERT_TRUE(params);
  K_PutRArrayAt(c->GetStaticParams()->CCompBase.CBExpParams.Raw, params);
  TN_ExpParams* ep = c->GetExpParams(nullptr);
  // The same address proves that the component answers with its own array's element; the file name
  // set next therefore goes into this component and nowhere else.
  ASSERT_EQ(ep, params->ElemPtr(0));
  ep->EPFileName.Assign((dir / "out.txt").string());
  // The run picks its branch from these flags, so the bit is asserted first; without it the checks
  // below would say nothing about this branch.
  ASSERT_TRUE(c->GetExportFlags(nullptr) & 0x10);
  std::vector<std::string> notes;
  N_RunCompAndShowResult(c, nullptr, [&notes](const std::string& t) { notes.push_back(t); });
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), "");
  const std::string out = N_MEGlobObj->GCont->GCExpFName;
  if (out.empty()) {
    EXPECT_EQ(N_MEForms.WebBrForm, nullptr);  // no output, nothing shown
  } else {
    ASSERT_TRUE(N_MEForms.WebBrForm);
    ASSERT_FALSE(N_MEForms.WebBrForm->History.empty());
    EXPECT_EQ(N_MEForms.WebBrForm->History.back(), "file://" + out);
  }
}

// ---------------- texts ----------------

TEST_F(LaunchTest, EditedTextIsAppliedToTheObjectAndRedraws) {
  TN_Rast1Frame& frame = MakeFrame();
  N_ActiveRFrame = &frame;
  // A guard rather than a last statement, because a failed ASSERT returns early and the global
  // would go on pointing at this case's frame.
  p3::ScopeExit noFrame([] { N_ActiveRFrame = nullptr; });
  auto* c = InRoot(NewComp<TN_UDCompBase>("Edited"));
  // Cleared so that the bit found set later can come only from the apply.
  c->ClassFlags &= ~K_ChangedSubTreeBit;
  N_EditUObjAsText(c, &N_MEForms.InfoForm, nullptr);
  TN_PlainEditorForm* f = N_MEForms.InfoForm;
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(N_MEGlobObj->EditedUObj, c);
  ASSERT_TRUE(f->ApplyProc);
  std::string text = f->Text();
  ASSERT_NE(text.find("Edited"), std::string::npos);
  // A new info text in the object's attributes.
  const size_t at = text.find("Edited");
  // Replaces the 6 characters of the old name in the serialized text and leaves the rest readable,
  // so the text is still a valid form of the same object.
  text.replace(at, 6, "Renamed");
  const int draws = comp->Draws;
  f->SetText(text);
  // Runs the form's own apply action, so the path is the user's: the form hands its text to
  // ApplyProc, the object is rewritten and marked changed, and the current frame redraws.
  f->ControlApplyExecute();
  EXPECT_EQ(c->ObjName.str(), "Renamed");
  EXPECT_TRUE(c->ClassFlags & K_ChangedSubTreeBit);
  EXPECT_GT(comp->Draws, draws);
  // A text that does not read leaves the object as it was.
  c->ClassFlags &= ~K_ChangedSubTreeBit;
  // The function gets only a text; the object it writes to is the one remembered in EditedUObj,
  // still the renamed component here. A failed read must not mark it changed either.
  EXPECT_FALSE(N_ApplyEditedText("<garbage"));
  EXPECT_EQ(c->ObjName.str(), "Renamed");
  EXPECT_FALSE(c->ClassFlags & K_ChangedSubTreeBit);
  // Without a variable no apply handler is set.
  N_MEGlobObj->EditedUObj = nullptr;
  // EditedUObj was emptied just before, so finding it still null shows that this way of opening
  // leaves the remembered object alone.
  N_EditUObjAsText(c, nullptr, nullptr);
  EXPECT_EQ(N_MEGlobObj->EditedUObj, nullptr);
}

TEST_F(LaunchTest, TextViewsAreReadOnlyAndStayHiddenOnTheSecondShow) {
  auto* c = InRoot(NewComp<TN_UDCompBase>("Viewed"));
  c->ObjInfo = p3::HString("about it");
  // The first pass creates the form, the second finds it in the slot. The read-only look must hold
  // on both, as showing a kept form again could bring its tool bar back.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    N_ShowUObjAsText(c, &N_MEForms.InfoForm, nullptr);
    TN_PlainEditorForm* f = N_MEForms.InfoForm;
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Memo->isReadOnly());
    EXPECT_FALSE(f->bnOK->isVisible());
    EXPECT_FALSE(f->bnApply->isVisible());
    EXPECT_FALSE(f->ToolBar->isVisible());
    EXPECT_FALSE(f->actButtons->isChecked());
    EXPECT_NE(f->Text().find("Viewed"), std::string::npos);
  }
  // The system info after what the form holds, then the info text.
  TN_PlainEditorForm* f = N_MEForms.InfoForm;
  f->SetText("kept");
  N_ShowUObjSysInfo(c, &N_MEForms.InfoForm, nullptr);
  p3::TStringList lines = N_PlainEdLines(f);
  ASSERT_GT(lines.Count(), 2);
  EXPECT_EQ(lines[0], "kept");
  EXPECT_EQ(lines[lines.Count() - 1], "Info: about it");
  // The description replaces the text.
  N_ShowUObjInfo(c, &N_MEForms.InfoForm, nullptr);
  lines = N_PlainEdLines(f);
  ASSERT_GT(lines.Count(), 1);
  EXPECT_EQ(lines[1], "***** Info about Component \"Viewed\":");
}

// ---------------- record-array editor and sections ----------------

struct FakeRAEditor {
  std::vector<std::string> calls;
  int32_t answer = 1;
  std::function<void(void* ARAVar)> edit;  // changes the record before the answer
  TN_RAEditFormHooks Hooks() {
    TN_RAEditFormHooks h;
    h.CreateRAEditForm = [this](int32_t AKind, void* ARAVar, const std::string& AType, TN_BaseForm*, TN_UDBase*,
                                TN_RAEditForm** AVar, const std::string& ADescr,
                                std::function<bool(TK_RArray*, int32_t)> AOnApply) -> TN_BaseForm* {
      // The log entry is kind, type and description, then " var" and " cb" if a form variable and
      // an apply callback were given. An empty description leaves two spaces in a row, which the
      // expected strings have to repeat.
      calls.push_back(std::to_string(AKind) + " " + AType + " " + ADescr + (AVar ? " var" : "") +
                      (AOnApply ? " cb" : ""));
      auto* f = new TN_BaseForm;
      TN_BaseForm::BaseFormInit(f, nullptr);
      // A zero timer fires only when an event loop runs, so the opener has returned by then and
      // its caller can already be waiting in the modal loop. The record is changed before the
      // result is set, because setting it ends the wait. With the form as context, the timer dies
      // with the form.
      QTimer::singleShot(0, f, [this, f, ARAVar] {
        if (edit) edit(ARAVar);
        f->SetModalResult(answer);
      });
      return f;
    };
    return h;
  }
};

TEST_F(LaunchTest, SectionSettingsRoundTripThroughTheEditor) {
  // Booleans 0 to 4 of the record stand for bits of ObjFlags, boolean 5 for a bit of ClassFlags.
  // For 0x15 booleans 0, 2 and 4 are on, so ObjFlags gets 0x20 + 0x80 + 0x200 = 0x2A0; its
  // opposite 0x2A means 0x40 + 0x100 = 0x140 and the ClassFlags bit.
  const uint32_t bits[6] = {0x20, 0x40, 0x80, 0x100, 0x200, 0x10000};
  const struct {
    const char* name;
    uint8_t before, after;  // bit i: boolean i
    int32_t answer;
    bool changed;
  } cases[] = {
      {"all set", 0x00, 0x3F, 1, true},
      {"all cleared", 0x3F, 0x00, 1, true},
      {"mixed", 0x15, 0x2A, 1, true},
      {"cancelled", 0x15, 0x2A, 2, false},
  };
  FakeRAEditor fake;
  N_SetRAEditFormHooks(fake.Hooks());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* s = InRoot(new TN_UDBase);
    s->ObjName = "Sec";
    s->ObjInfo = p3::HString("old.sdt");
    for (int i = 0; i < 5; ++i)
      if (c.before & (1 << i)) s->ObjFlags |= bits[i];
    if (c.before & 0x20) s->ClassFlags |= bits[5];
    std::vector<uint8_t> seen;
    std::string seenName;
    fake.answer = c.answer;
    fake.edit = [&](void* var) {
      TK_RArray* ra = K_GetRArrayAt(var);  // a record-array variable: a heap reference
      auto* p = static_cast<uint8_t*>(ra->FirstElemPtr());
      // The record begins with six one-byte booleans, and the file name follows at offset 6. The
      // incoming values are copied out before the loop below overwrites them.
      seen.assign(p, p + 6);
      seenName = static_cast<K_PackedString*>(static_cast<void*>(p + 6))->Str();
      for (int i = 0; i < 6; ++i) p[i] = (c.after >> i) & 1;
      static_cast<K_PackedString*>(static_cast<void*>(p + 6))->Assign("new.sdt");
    };
    // The editor has to run modal to give an answer, so the function needs the flag on for a
    // while; starting from false shows that it puts the old value back.
    N_MEGlobObj->ModalForms = false;
    const bool ok = N_EditArchSectionParams(s, nullptr);
    EXPECT_EQ(ok, c.changed);
    EXPECT_FALSE(N_MEGlobObj->ModalForms);  // restored
    ASSERT_EQ(seen.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[size_t(i)], (c.before >> i) & 1) << i;
    EXPECT_EQ(seenName, "old.sdt");
    // The cancelled row changes the record too, so finding the old flags and the old file name in
    // the section proves that the record is copied back only after an accepted answer.
    const uint8_t expect = c.changed ? c.after : c.before;
    for (int i = 0; i < 5; ++i) EXPECT_EQ((s->ObjFlags & bits[i]) != 0, bool(expect & (1 << i))) << i;
    EXPECT_EQ((s->ClassFlags & bits[5]) != 0, bool(expect & 0x20));
    EXPECT_EQ(s->ObjInfo.str(), c.changed ? "new.sdt" : "old.sdt");
    EXPECT_EQ((s->ClassFlags & K_ChangedSubTreeBit) != 0, c.changed);
  }
  ASSERT_FALSE(fake.calls.empty());
  EXPECT_EQ(fake.calls.front(), "1 TN_ArchSectionParams TN_ArchSectionParFormDescr cb");
  // ModalForms set before stays set; nil does nothing.
  N_MEGlobObj->ModalForms = true;
  // With no edit the record stays as filled, and the answer is still the 2 of the last row, so
  // this call is a cancelled one. The flag must keep its value on that path as well.
  fake.edit = nullptr;
  N_EditArchSectionParams(InRoot(new TN_UDBase), nullptr);
  EXPECT_TRUE(N_MEGlobObj->ModalForms);
  const size_t calls = fake.calls.size();
  EXPECT_FALSE(N_EditArchSectionParams(nullptr, nullptr));
  EXPECT_EQ(fake.calls.size(), calls);
}

TEST_F(LaunchTest, TheRecordArrayEditorOpensModalOnlyUnderModalForms) {
  FakeRAEditor fake;
  // A number unlike the other answers here, so that finding it in ModalResult shows that it came
  // through from the form.
  fake.answer = 7;
  N_SetRAEditFormHooks(fake.Hooks());
  TK_UDRArray* ra = InRoot(K_CreateUDByTypeName("TN_CodeSpaceItem", 2));
  ASSERT_TRUE(ra);
  ra->ObjName = "Items";
  N_MEGlobObj->ModalForms = true;
  N_MEGlobObj->ModalResult = 0;
  N_EditUDRArrayInRAEditForm(ra, nullptr);
  EXPECT_EQ(N_MEGlobObj->ModalResult, 7);
  ASSERT_EQ(fake.calls.size(), 1u);
  // The kind is worked out from the array's element type and not fixed in the test. The two spaces
  // before "var" come from the empty description.
  EXPECT_EQ(fake.calls[0],
            std::to_string(N_GetTypeArrayKind(TK_RArray::ElemType(ra->R.get()))) + " arrayof TN_CodeSpaceItem  var cb");
  // With the flag off the same opener shows the form and returns at once: the form is already
  // visible, and ModalResult keeps the 0 set here.
  N_MEGlobObj->ModalForms = false;
  N_MEGlobObj->ModalResult = 0;
  TN_BaseForm* f = N_OpenRAEditForm(0, &ra->R, "arrayof TN_CodeSpaceItem", nullptr, nullptr, nullptr, "D", "Cap");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->Caption(), "Cap");
  EXPECT_EQ(N_MEGlobObj->ModalResult, 0);
  // The after-apply callback redraws the current frame unless the mode is 1.
  TN_Rast1Frame& frame = MakeFrame();
  N_ActiveRFrame = &frame;
  p3::ScopeExit noFrame([] { N_ActiveRFrame = nullptr; });
  const int draws = comp->Draws;
  EXPECT_TRUE(N_RedrawAfterEdit(nullptr, 1));
  EXPECT_EQ(comp->Draws, draws);
  // Three modes with one redraw each make the count rise by 3; mode 1 before them added none.
  for (int32_t mode : {0, 2, 3}) EXPECT_TRUE(N_RedrawAfterEdit(nullptr, mode));
  EXPECT_EQ(comp->Draws, draws + 3);
  // Without an opener nothing opens.
  N_SetRAEditFormHooks({});
  EXPECT_EQ(N_OpenRAEditForm(0, &ra->R, "x", nullptr, nullptr, nullptr, "", ""), nullptr);
}

TEST_F(LaunchTest, ReloadAsksOnlyForANonEmptySection) {
  std::vector<std::string> asked;
  int32_t answer = 2;
  // A copy of the table in force with one entry replaced, so the other dialogs keep their
  // handlers.
  TN_DialogHooks d = N_DialogHooks();
  d.MessageDlg = [&](const std::string& AMessage, int32_t AKind, int32_t AButtons, const std::string&) {
    asked.push_back(AMessage + "|" + std::to_string(AKind) + "|" + std::to_string(AButtons));
    return answer;
  };
  N_SetDialogHooks(d);
  auto* s = InRoot(new TN_UDBase);
  s->ObjName = "Sec";
  s->AddOneChild(new TN_UDBase);
  // Answer 2 refuses the reload. The child count below proves that the section was not emptied
  // before the question was put.
  EXPECT_FALSE(N_ReloadArchSection(s));  // Cancel
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Section \"Sec\" is not empty. Reload it ?|3|12");
  EXPECT_EQ(s->DirLength(), 1);
  // An empty section is reloaded without a question; its file is missing
  // here, so the reload fails with the loader's message.
  asked.clear();
  std::vector<std::string> shown;
  p3::TMessageHooks m;
  m.MessageDlg = [&shown](std::string_view text, p3::TMsgDlgType, p3::TMsgDlgButtons, int) {
    shown.emplace_back(text);
    return int(p3::mrOk);
  };
  p3test::HooksScope<p3::TMessageHooks> messages(p3::SetMessageHooks, m);
  auto* empty = InRoot(new TN_UDBase);
  empty->ObjName = "Empty";
  empty->ObjInfo = p3::HString("/nonexistent/p3_launch_missing.sdt");
  EXPECT_FALSE(N_ReloadArchSection(empty));
  for (const std::string& a : asked) EXPECT_EQ(a.find("is not empty"), std::string::npos) << a;
  // The message may arrive through either of the two replaced tables, so one entry in either is
  // enough; the loop above makes sure that it is not the reload question.
  EXPECT_FALSE(shown.empty() && asked.empty());  // the failure was reported
  // A null section gives false without a crash.
  EXPECT_FALSE(N_ReloadArchSection(nullptr));
}

}  // namespace

// ---------------- fonts ----------------

namespace {

// Stands in for the font dialog: choose plays the user's picks and accept the button pressed.
struct FakeFontDialog {
  std::vector<TN_FontDlgValues> shown;
  std::function<void(TN_FontDlgValues&)> choose;
  bool accept = true;
  TN_FontDialogHooks Hooks() {
    TN_FontDialogHooks h;
    h.Execute = [this](TN_FontDlgValues& v, QWidget*) {
      // Recorded before choose changes the values, so shown holds what the code under test offered
      // and not what was picked.
      shown.push_back(v);
      if (choose) choose(v);
      return accept;
    };
    return h;
  }
};

}  // namespace

TEST_F(LaunchTest, LogFontDialogStoresExactlyTheChosenStyles) {
  FakeFontDialog fake;
  p3test::HooksScope<TN_FontDialogHooks> dialog(N_SetFontDialogHooks, fake.Hooks());
  auto* font = InRoot(new TN_UDLogFont);
  font->SetDefParams();
  font->Font()->Size = 10.5f;
  font->Font()->FaceName.Assign("Times");
  // The value is 0x82. The dialog can show only the italic part, and the style is rebuilt from its
  // answer, so an accept without changes brings it down to 2.
  font->Font()->Style = 0x80 | 2;  // italic and a bit no dialog shows
  // Accepted unchanged: the size keeps its fraction, the font is marked changed.
  font->ClassFlags &= ~K_ChangedSubTreeBit;
  ASSERT_TRUE(N_EditUDLogFontDlg(font, nullptr));
  ASSERT_EQ(fake.shown.size(), 1u);
  // 10.5 has an exact binary form, so it passes from float to double unchanged and can be compared
  // strictly. A size rounded to a whole number on the way would fail here.
  EXPECT_DOUBLE_EQ(fake.shown[0].Size, 10.5);
  EXPECT_EQ(fake.shown[0].Face, "Times");
  EXPECT_FALSE(fake.shown[0].Bold);
  EXPECT_TRUE(fake.shown[0].Italic);
  EXPECT_FLOAT_EQ(font->Font()->Size, 10.5f);
  EXPECT_EQ(font->Font()->Style, 2);  // only the dialog's bits
  EXPECT_TRUE(font->ClassFlags & K_ChangedSubTreeBit);
  // The style is a sum: bold 1, italic 2, underline 4, so all three give 7. Strike-out is picked
  // in each row and must never show in the result.
  const struct {
    bool bold, italic, underline;
    uint8_t style;
  } cases[] = {{true, false, false, 1},
               {false, true, false, 2},
               {false, false, true, 4},
               {true, true, true, 7},
               {false, false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.style));
    fake.choose = [&c](TN_FontDlgValues& v) {
      v.Bold = c.bold;
      v.Italic = c.italic;
      v.Underline = c.underline;
      v.StrikeOut = true;  // not kept by log fonts
      v.Size = 14;
      v.Face = "Courier";
    };
    // Starts with the five upper bits set and the three style bits clear, so a result that merged
    // the choice into the old style, for example 0xF9 for bold, would be caught.
    font->Font()->Style = 0xF8;
    ASSERT_TRUE(N_EditUDLogFontDlg(font, nullptr));
    EXPECT_EQ(font->Font()->Style, c.style);
    EXPECT_FLOAT_EQ(font->Font()->Size, 14.0f);
    EXPECT_EQ(font->Font()->FaceName.Str(), "Courier");
  }
  // Cancel: nothing changes; nil: no dialog.
  fake.accept = false;
  font->ClassFlags &= ~K_ChangedSubTreeBit;
  // The last row's choice still runs inside the cancelled dialog and turns all styles off. Had it
  // been stored, the style would be 0; finding 5 shows that the dialog's values were dropped.
  font->Font()->Style = 5;
  EXPECT_FALSE(N_EditUDLogFontDlg(font, nullptr));
  EXPECT_EQ(font->Font()->Style, 5);
  EXPECT_FALSE(font->ClassFlags & K_ChangedSubTreeBit);
  const size_t shown = fake.shown.size();
  EXPECT_FALSE(N_EditUDLogFontDlg(nullptr, nullptr));
  EXPECT_FALSE(N_EditUDLogFontDlg(InRoot(new TN_UDBase), nullptr));
  // Neither the null nor the object of another type may reach the dialog, so its record has not
  // grown.
  EXPECT_EQ(fake.shown.size(), shown);
}

TEST_F(LaunchTest, NFontDialogFollowsTheBoldAndWeightRules) {
  FakeFontDialog fake;
  p3test::HooksScope<TN_FontDialogHooks> dialog(N_SetFontDialogHooks, fake.Hooks());
  // The font record lives as element 0 of a record array made by type name. The pointer taken from
  // it is good only while the array is held, which the guard does until the case ends.
  TK_RArray* ra = K_RCreateByTypeName("TN_NFont", 1);
  ASSERT_TRUE(ra);
  p3::ScopeExit release([&] { TK_RArray::ARelease(ra); });
  auto* f = static_cast<TN_NFont*>(ra->ElemPtr(0));
  TN_Rast1Frame& frame = MakeFrame();
  N_ActiveRFrame = &frame;
  p3::ScopeExit noFrame([] { N_ActiveRFrame = nullptr; });
  // Bold is offered only when Weight is 0, so 700 with Bold set is shown as not bold. Leaving bold
  // off keeps the weight and clears Bold: 700, 1 becomes 700, 0. Choosing bold drops the weight:
  // 300, 0 becomes 0, 1.
  const struct {
    const char* name;
    int32_t weight;
    uint8_t bold;
    bool shownBold;   // what the dialog gets
    bool chooseBold;  // what the user picks
    int32_t weightAfter;
    uint8_t boldAfter;
  } cases[] = {
      {"bold kept", 0, 1, true, true, 0, 1},
      {"bold taken off", 0, 1, true, false, 0, 0},
      {"weight override hides bold", 700, 1, false, false, 700, 0},
      {"bold clears the override", 300, 0, false, true, 0, 1},
      {"plain stays plain", 0, 0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All fields are written anew in each pass, because the accepted dialog of the previous row
    // changed the same record.
    f->Weight = c.weight;
    f->Bold = c.bold;
    f->Size = 10.5f;
    f->FaceName.Assign("Arial");
    f->LogFont.lfCharSet = 204;
    f->LogFont.lfItalic = 1;
    f->LogFont.lfUnderline = 0;
    f->LogFont.lfStrikeOut = 1;
    // Any number but 0 would do: the field must be 0 after an accept, and a cancel must leave it
    // alone, as the last part of the case checks with 5.
    f->WinHandle = 77;
    fake.shown.clear();
    fake.choose = [&c](TN_FontDlgValues& v) {
      v.Bold = c.chooseBold;
      v.Italic = false;
      v.Underline = true;
    };
    const int draws = comp->Draws;
    ASSERT_TRUE(N_EditNFontDlg(f, nullptr));
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown[0].Bold, c.shownBold);
    EXPECT_TRUE(fake.shown[0].Italic);
    EXPECT_FALSE(fake.shown[0].Underline);
    EXPECT_TRUE(fake.shown[0].StrikeOut);
    EXPECT_EQ(fake.shown[0].CharSet, 204);
    EXPECT_DOUBLE_EQ(fake.shown[0].Size, 10.5);
    // The unary plus hands over a plain number instead of a reference into the record; without it
    // a uint8_t would also be printed as a character.
    EXPECT_EQ(+f->Weight, c.weightAfter);
    EXPECT_EQ(+f->Bold, c.boldAfter);
    EXPECT_EQ(+f->LogFont.lfItalic, 0);
    EXPECT_EQ(+f->LogFont.lfUnderline, 1);
    EXPECT_EQ(+f->LogFont.lfStrikeOut, 1);
    EXPECT_EQ(+f->LogFont.lfCharSet, 204);  // kept as data
    EXPECT_FLOAT_EQ(+f->Size, 10.5f);
    EXPECT_EQ(+f->WinHandle, 0);
    // Exactly one redraw for each accepted dialog, counted from the value taken just before it.
    EXPECT_EQ(comp->Draws, draws + 1);
  }
  fake.accept = false;
  f->WinHandle = 5;
  EXPECT_FALSE(N_EditNFontDlg(f, nullptr));
  EXPECT_EQ(+f->WinHandle, 5);
  EXPECT_FALSE(N_EditNFontDlg(nullptr, nullptr));
}

// ---------------- the marking group of an open tree window ----------------

namespace {

// A component tree window that only holds its MarksChanged flag.
struct QuietTreeWindow : TN_CompTreeWindow {
  std::vector<TN_CTMarkedNode> MarkedNodes() const override { return {}; }
  void UnMarkAll() override {}
  void MarkNodeByPath(const std::vector<TN_UDBase*>&) override {}
  void SelectNode(TN_UDBase*) override {}
  void AddMark(TN_UDBase*) override {}
  void ToggleMark(TN_UDBase*) override {}
  void RefreshTree() override {}
  void DoubleClickProc(TN_UDCompVis*) override {}
  void ShiftRightProc(TN_UDCompVis*) override {}
  void CtrlRightProc(TN_UDCompVis*) override {}
  void SetMenuObject(TN_UDCompVis*) override {}
  void PopupObjectMenu(const std::string&, TPoint) override {}
};

// The frame's groups named "MarkCompGroup".
std::vector<TN_SGBase*> MarkGroups(TN_Rast1Frame& F) {
  std::vector<TN_SGBase*> r;
  for (TN_SGBase* g : F.RFSGroups)
    if (g->GName == "MarkCompGroup") r.push_back(g);
  return r;
}

}  // namespace

TEST_F(LaunchTest, AnOpenTreeWindowGetsOneMarkCompGroupPerFrame) {
  N_RegCompMovingRFAClasses();  // step 20 of the start-up
  // Covers a failed ASSERT, which leaves the case before the loop clears the global itself.
  p3::ScopeExit noTree([] { N_ActiveVTreeFrame = nullptr; });
  struct Row {
    const char* what;
    bool treeOpen;
    bool frameCurrent;
    size_t groups;  // "MarkCompGroup" groups of the window's frame after two views
    bool marksChanged;
  };
  // Both conditions are needed: the group appears only with a tree window open and the viewing
  // frame current. The other two rows each lack one of them and must leave the frame and the flag
  // untouched.
  const Row rows[] = {
      {"no tree window: nothing installed", false, true, 0, false},
      {"a tree window and a current frame: one group, the marks taken over", true, true, 1, true},
      {"a tree window but no current frame: nothing", true, false, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto* pat = Pattern("Marked");  // its window lets it go when it closes
    QuietTreeWindow tree;
    N_ActiveVTreeFrame = r.treeOpen ? &tree : nullptr;
    // The window is fetched before any view, so that its frame can be made the current one, or
    // left out, before the view decides about the group.
    TN_RastVCTForm* w = N_GetMERastVCTForm(nullptr);
    ASSERT_TRUE(w);
    TN_Rast1Frame& frame = w->RFrame->RFrame;
    // Cleared first, so that the row alone decides whether a frame is current, whatever creating
    // the window may have done.
    N_ActiveRFrame = nullptr;
    if (r.frameCurrent) frame.SetAsCurFrame();
    N_ViewUObjInRastForm(pat, &N_MEForms.RastForm, nullptr);
    EXPECT_EQ(N_MEForms.RastForm, w);
    EXPECT_EQ(tree.MarksChanged, r.marksChanged);
    // The action takes the marks over at its next event; the next view
    // tells it again, with no second group.
    tree.MarksChanged = false;
    N_ViewUObjInRastForm(pat, &N_MEForms.RastForm, nullptr);
    EXPECT_EQ(tree.MarksChanged, r.marksChanged);
    const std::vector<TN_SGBase*> groups = MarkGroups(frame);
    ASSERT_EQ(groups.size(), r.groups);
    if (r.groups) {
      ASSERT_EQ(groups[0]->GActions.size(), 1u);
      auto* mark = dynamic_cast<TN_RFAMarkComps*>(groups[0]->GActions[0]);
      ASSERT_TRUE(mark);
      EXPECT_EQ(mark->ActName, "MarkComps");
      EXPECT_EQ(mark->MKTreeForm, &tree);
      // Another tree window later: the same action is bound to it.
      QuietTreeWindow other;
      N_ActiveVTreeFrame = &other;
      N_ViewUObjInRastForm(pat, &N_MEForms.RastForm, nullptr);
      EXPECT_EQ(MarkGroups(frame).size(), 1u);
      EXPECT_EQ(mark->MKTreeForm, &other);
      EXPECT_TRUE(other.MarksChanged);
    }
    // The tree windows are locals of this pass, so the global lets go of them before the raster
    // window closes.
    N_ActiveVTreeFrame = nullptr;
    w->close();
    ProcessDeferredDeletes();
    // An empty slot here means that the next row gets a new window, whose frame has no groups left
    // from this one.
    ASSERT_EQ(N_MEForms.RastForm, nullptr);
  }
}

// ---------------- Word ----------------

namespace {

// A temporary folder of the test's own.
std::filesystem::path TestDir() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("p3_launch_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Process ids are used again over time, so the remains of an earlier run under the same name are
  // cleared first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Messages shown, answered with OK.
struct ShownMessages {
  std::vector<std::string> Texts;
  p3::TMessageHooks Hooks() {
    p3::TMessageHooks h = p3::MessageHooks();
    h.MessageDlg = [this](std::string_view t, p3::TMsgDlgType, p3::TMsgDlgButtons, int) {
      Texts.emplace_back(t);
      return int(p3::mrOk);
    };
    h.ShowReport = [this](std::string_view, std::string_view t) { Texts.emplace_back(t); };
    h.CaptionMessageDlg = nullptr;  // such boxes come to MessageDlg
    return h;
  }
};

}  // namespace

TEST_F(LaunchTest, DocumentsOpenInWordOrWithTheDesktopsOpener) {
  const std::filesystem::path dir = TestDir();
  p3::ScopeExit cleanup([&] { std::filesystem::remove_all(dir); });
  const std::string doc = (dir / "report.doc").string();
  p3::WriteFileAtomic(doc, "Report text");
  const std::string trueProgram = std::filesystem::exists("/bin/true") ? "/bin/true" : "/usr/bin/true";
  ShownMessages shown;
  p3test::HooksScope<p3::TMessageHooks> messages(p3::SetMessageHooks, shown.Hooks());
  // Each row is a state of the machine and the exact calls expected from it. The rows with a
  // backend name an opener that does not exist: falling through to the desktop would show its
  // error and break the expected count of 0 messages.
  struct Row {
    const char* what;
    bool backend;        // an office backend installed
    int running;         // -1 no Word running, 0 a hidden one, 1 a visible one
    std::string progID;  // the settings' program id
    std::string opener;  // the desktop's opener
    bool opened;
    std::vector<std::string> calls;
    size_t messages;
  };
  const Row rows[] = {
      {"a hidden Word running",
       true,
       0,
       "Word.Application",
       "/nonexistent/opener",
       true,
       {"GetWord Word.Application", "Word.Open " + doc, "Word.Visible 1"},
       0},
      {"no Word running: a new one",
       true,
       -1,
       "Word.Application.8",
       "/nonexistent/opener",
       true,
       {"GetWord Word.Application.8", "Word.Open " + doc, "Word.Visible 1"},
       0},
      {"a visible Word",
       true,
       1,
       "Word.Application",
       "/nonexistent/opener",
       true,
       {"GetWord Word.Application", "Word.Open " + doc, "Word.Visible 1"},
       0},
      {"no backend: the desktop's opener", false, -1, "Word.Application", trueProgram, true, {}, 0},
      {"no backend and no opener: its error shown", false, -1, "Word.Application", "/nonexistent/opener", false, {}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    shown.Texts.clear();
    // A new fake for each row, so its log starts empty and the whole list of calls can be
    // compared.
    p3test::OfficeFake fake;
    // An optional, so that the empty hook table is installed only in the rows without a backend;
    // it ends with the pass.
    std::optional<p3test::HooksScope<TN_OfficeHooks>> noBackend;
    if (r.backend) {
      fake.Install();
      // A preset Word object plays the running program. For -1 it stays unset, and the assertion
      // after the run shows that opening the document created one. It writes to the same log as
      // the backend, so the order of calls across both is kept.
      if (r.running >= 0) {
        fake.Word = std::make_shared<p3test::FakeWordApp>(&fake.Log);
        fake.Word->IsVisible = r.running == 1;
      }
    } else {
      noBackend.emplace(N_SetOfficeHooks, TN_OfficeHooks{});
    }
    N_MEGlobObj->WordProgID = r.progID;
    K_SetShellOpener(r.opener);
    p3::ScopeExit opener([] { K_SetShellOpener(""); });
    EXPECT_EQ(N_OpenDocInWord(doc), r.opened);
    EXPECT_EQ(fake.Log.Calls, r.calls);
    EXPECT_EQ(shown.Texts.size(), r.messages);
    if (r.backend) {
      ASSERT_TRUE(fake.Word);
      EXPECT_TRUE(fake.Word->IsVisible);
      ASSERT_EQ(fake.Word->Open().size(), 1u);
      // The text equals what was written to disk, so the document opened is the real file and not
      // just one of the same name.
      EXPECT_EQ(fake.Word->Open()[0]->Data().Text, "Report text");
    }
    if (r.messages) {
      EXPECT_FALSE(shown.Texts[0].empty());
    }
  }
}

TEST_F(LaunchTest, AWordFragmentRunsAsRootIntoWord) {
  const std::filesystem::path dir = TestDir();
  p3::ScopeExit cleanup([&] { std::filesystem::remove_all(dir); });
  const std::string mainDoc = (dir / "main.doc").string();
  p3::WriteFileAtomic(mainDoc, "Main text\r");
  // The folders of a Word run, of the test's own.
  const std::string sysDir = p3::SysPath(dir.string()) + "\\";
  ASSERT_TRUE(K_FilesEnv);
  // The environment is shared by the whole process, so its full text is saved and put back
  // whatever way the case ends.
  const std::string savedEnv = K_FilesEnv->Text();
  p3::ScopeExit restoreEnv([&] { K_FilesEnv->SetText(savedEnv); });
  K_FilesEnv->Add("TmpFiles=" + sysDir + "Tmp\\");
  K_FilesEnv->Add("OutFiles=" + sysDir + "Out\\");
  std::filesystem::create_directories(dir / "Tmp");
  std::filesystem::create_directories(dir / "Out");
  // No macros, Word made visible.
  ini.WriteString("VBAParams", "WordFlags", "[wfVisible]");
  ini.WriteString("VBAParams", "WordPSMode", "psmPSDocText");
  ShownMessages shown;
  p3test::HooksScope<p3::TMessageHooks> messages(p3::SetMessageHooks, shown.Hooks());
  struct Row {
    const char* what;
    std::string output;  // the fragment's own export file, empty: no export params of its own
  };
  const Row rows[] = {{"without export params of its own", ""}, {"saved to its export file", "out.doc"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    p3test::OfficeFake fake;
    fake.Install();
    auto* frag = InRoot(NewComp<TN_UDWordFragm>("Main"));
    frag->GetStaticParams()->CWordFragm.WFFileName.Assign(mainDoc);
    const std::string out = r.output.empty() ? std::string() : (dir / r.output).string();
    // Only the second row gets an export array of its own. In the first the component falls back
    // on the default parameters, so no file name is set and no save may follow.
    if (!out.empty()) {
      TK_RArray* params = K_RCreateByTypeName("TN_ExpParams", 1);
      ASSERT_TRUE(params);
      K_PutRArrayAt(frag->GetStaticParams()->CCompBase.CBExpParams.Raw, params);
      frag->GetExpParams(nullptr)->EPFileName.Assign(out);
    }
    // This bit leads to the Word branch; it is asserted so that a wrong branch shows here and not
    // in the log checks.
    ASSERT_TRUE(frag->GetExportFlags(nullptr) & 0x20);
    std::vector<std::string> notes;
    N_RunCompAndShowResult(frag, nullptr, [&notes](const std::string& t) { notes.push_back(t.empty() ? "<nil>" : t); });
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), "<nil>");
    // Nothing of the drawing or file branches.
    EXPECT_EQ(N_MEForms.RastForm, nullptr);
    EXPECT_EQ(N_MEForms.WebBrForm, nullptr);
    // A new Word made visible, a document made from the fragment's file,
    // saved to the export file when there is one, then activated.
    ASSERT_EQ(fake.Created.size(), 1u);
    const std::vector<std::string>& calls = fake.Log.Calls;
    // Positions in the log are compared below, so the checks are about order and not mere
    // presence: made, then saved if there is a file, then activated.
    const int made = fake.Log.Pos("Word.Add " + mainDoc);
    const int visible = fake.Log.Pos("Word.Visible 1");
    ASSERT_GE(made, 0) << testing::PrintToString(calls);
    EXPECT_GE(visible, 0) << testing::PrintToString(calls);
    EXPECT_TRUE(fake.Word->IsVisible);
    // A new document is called Document1 until it is saved, and then takes the file's name. The
    // activation is therefore logged as Document1.Activate in the first row and out.doc.Activate
    // in the second.
    const std::string docName = out.empty() ? "Document1" : p3::ExtractFileName(out);
    const int saved = out.empty() ? -1 : fake.Log.Pos("Document1.SaveAs " + out);
    const int shownAt = fake.Log.Pos(docName + ".Activate");
    ASSERT_GE(shownAt, 0) << testing::PrintToString(calls);
    EXPECT_GT(shownAt, made);
    if (!out.empty()) {
      EXPECT_GT(saved, made) << testing::PrintToString(calls);
      EXPECT_LT(saved, shownAt);
      // The export file holds the main document's text, which reached it through the new document
      // made from that file.
      EXPECT_EQ(p3::ReadFileBytes(out), "Main text\r");
    } else {
      // The whole log is searched for any save, whatever the document's name, because without an
      // export file none may happen.
      EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                              [](const std::string& c) { return c.find(".SaveAs ") != std::string::npos; }),
                0);
    }
    EXPECT_EQ(N_MEGlobObj->GCont->GCWordDoc, nullptr);  // the run let the document go
    EXPECT_TRUE(shown.Texts.empty()) << testing::PrintToString(shown.Texts);
  }
}
