// The script environment window, offscreen: pages of units, compile, save,
// run, the run-mode window at every break and its commands, the closing
// questions, the trace settings across a restart, and the installation
// behind the compiler's error display, the break hook and the archive
// action frame.
#include "forms/ui/script_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "base/info_watch.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/archive_actions_frame.h"
#include "forms/ui/trace_params.h"
#include "form_helpers.h"
#include "hooks_scope.h"
#include "platform/ui/messages_qt.h"
#include "spl/code_items.h"
#include "spl/compiler.h"
#include "spl/context.h"
#include "spl/routine_table.h"
#include "spl_units.h"
#include "tree/record_lists.h"
#include "tree/subtree_scan.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "tree/hooks.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace {

// Lines of the info watches, by watch: each watch's window keeps them.
struct WatchLines {
  // Keyed by address in a std::map because each Window keeps a pointer to its vector, and
  // inserting another watch leaves those pointers valid. An entry stays after its window is
  // released, so the lines can still be read then.
  std::map<const TK_InfoWatch*, std::vector<std::string>> lines;
  struct Window : TK_IWWindowIntf {
    std::vector<std::string>* out;
    void SetPlacement(int32_t, int32_t, int32_t, int32_t) override {}
    // There is no real window, so the placement is reported as all zeros and whatever SetPlacement
    // was given is dropped.
    void GetPlacement(int32_t& l, int32_t& t, int32_t& w, int32_t& h) const override { l = t = w = h = 0; }
    void ShowWindow() override {}
    void AppendLine(const std::string& l) override { out->push_back(l); }
    // Deliberately empty: a line the watch drops from its window stays in the vector, so the tests
    // see everything that was ever appended.
    void DeleteFirstLine() override {}
    // The factory below makes the window with new and keeps no pointer to it, so the window frees
    // itself here and must not be used afterwards.
    void Release() override { delete this; }
  };
  // Declared after lines, so it is destroyed first and the factory cannot be asked for a window
  // once the map is gone. The factory captures this, so a WatchLines must stay at one address
  // while the scope lives.
  p3test::HooksScope<TK_IWWindowHooks> scope{K_SetIWWindowHooks,
                                             TK_IWWindowHooks{[this](TK_InfoWatch& w) -> TK_IWWindowIntf* {
                                               auto* win = new Window;
                                               win->out = &lines[&w];
                                               return win;
                                             }}};
  // Whether a line of the watch ends with the text (lines start with
  // their number).
  bool Has(const TK_InfoWatch* w, const std::string& text) const {
    // find instead of operator[], since the method is const and a watch that never got a window
    // has no entry. Such a watch, or a null one, gives false and not a failure.
    auto it = lines.find(w);
    if (it == lines.end()) return false;
    // The size test comes first because the subtraction is unsigned: a line shorter than the text
    // would wrap to a huge offset and compare would throw.
    for (const std::string& l : it->second)
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  std::vector<std::string> Of(const TK_InfoWatch* w) const {
    auto it = lines.find(w);
    return it == lines.end() ? std::vector<std::string>{} : it->second;
  }
};

// A display that keeps the errors that reach it.
struct KeptErrors {
  std::vector<std::string> lines;
  void ShowCompileError(TN_UDBase*, const std::string& unitName, int32_t column, int32_t row, int32_t, int32_t,
                        const std::string& message) {
    // Built with the program's own formatter, so a kept line can be compared directly with the
    // Info text of an editor page. Length and position are not part of it.
    lines.push_back(K_SPLCompileErrorLine(unitName, column, row, message));
  }
  // What the installed table holds: a type of its own, so that a test can
  // tell this display among the installed ones.
  struct Forward {
    // Not owned: the KeptErrors must outlive every hook table that holds a copy of this Forward.
    KeptErrors* keeper;
    void operator()(TN_UDBase* unit, const std::string& unitName, int32_t column, int32_t row, int32_t length,
                    int32_t pos, const std::string& message) const {
      keeper->ShowCompileError(unit, unitName, column, row, length, pos, message);
    }
  };
  // The table that installs this display.
  TK_SPLCompileErrorHooks Hooks() {
    TK_SPLCompileErrorHooks h;
    h.ShowCompileError = Forward{this};
    return h;
  }
};

// Two parameterless routines with one that takes an argument between them, so the choice of the
// last parameterless one, Second, can be told from First and from Twice. Second has two
// statements, which gives a stepped run exactly two places to break: X := 2 and X := X + 3.
const char kCalc[] =
    "unit Calc;\n"
    "procedure First;\n"
    "var X: Integer;\n"
    "begin\n"
    "  X := 1;\n"
    "end;\n"
    "procedure Twice(N: Integer);\n"
    "begin\n"
    "end;\n"
    "procedure Second;\n"
    "var X: Integer;\n"
    "begin\n"
    "  X := 2;\n"
    "  X := X + 3;\n"
    "end;\n";

// Gives each test a fresh tree with an SPL root, scripted message boxes and file dialogs, and its
// own info watch, error display and debug hooks. Much of what it replaces is global state, so
// whatever SetUp changes, TearDown has to put back, in an order that leaves no global pointing at
// a freed object.
struct ScriptEditorTest : FormsTest {
  static void SetUpTestSuite() { K_ASPLInit(); }
  TN_UDBase* root = nullptr;
  TN_UDBase* spl = nullptr;
  std::unique_ptr<ScriptedMessages> msgs;
  // File dialogs take their results from here in the order pushed, and Calls keeps the parameters
  // of each for later checks.
  TN_ScriptedFileDialog files;
  std::optional<p3test::HooksScope<TN_DialogHooks>> filesScope;
  std::unique_ptr<WatchLines> watches;
  std::unique_ptr<TK_InfoWatch> global;
  // The program's watch from before the test. TearDown puts it back before the test's own watch is
  // freed.
  TK_InfoWatch* prevGlobal = nullptr;
  KeptErrors kept;
  std::optional<p3test::HooksScope<TK_SPLCompileErrorHooks>> keptScope;
  std::optional<p3test::HooksScope<TK_SPLDebugHooks>> debugScope;
  std::unique_ptr<TempFolder> temp;

  void SetUp() override {
    FormsTest::SetUp();
    spl = p3test::NewRootWithSPL(root);
    msgs = std::make_unique<ScriptedMessages>();
    // Starts from the table in force and replaces the file dialog alone, so the other dialog hooks
    // keep working as they did.
    TN_DialogHooks dialogs = N_DialogHooks();
    dialogs.FileDialog = [this](TN_FileDlgParams& p) { return files.Execute(p); };
    filesScope.emplace(N_SetDialogHooks, dialogs);
    // Installed before the watch below is made, so that any window that watch opens comes from the
    // keeping factory.
    watches = std::make_unique<WatchLines>();
    prevGlobal = K_InfoWatch;
    global = std::make_unique<TK_InfoWatch>(100, "", nullptr);
    K_InfoWatch = global.get();
    // In place before a test can install the editor, which makes it the earlier display that the
    // editor passes errors on to and that uninstalling has to bring back.
    keptScope.emplace(K_SetSPLCompileErrorHooks, kept.Hooks());
    // Sets the table that is already in force, so nothing changes here. The scope is opened for
    // the sake of what a test installs later, and it ends in TearDown after the editor is
    // uninstalled.
    debugScope.emplace(K_SetSPLDebugHooks, K_SPLDebugHooks());
    temp = std::make_unique<TempFolder>();
  }
  void TearDown() override {
    // A test may end, or fail, with the window still open. It is closed first, while the units,
    // hooks and message script it works with still exist.
    if (TK_FormQzDeb* f = K_FormQzDebIfOpen()) {
      f->CloseResult = 7;  // leave without saving
      f->close();
    }
    // Carries out deletions that closing has put off, before the tree holding the pages' units is
    // released.
    ProcessDeferredDeletes();
    K_UninstallScriptEditor();
    K_FreeFormDebParams();
    keptScope.reset();
    debugScope.reset();
    K_SetDefaultSPLCont(nullptr);
    // The run-time error records are global, so they are reset to empty values. Otherwise an error
    // in one test could show up in the RTECode check of another.
    K_SPLRTE() = TK_RTEInfo();
    K_SPLInitRTE() = TK_RTEInfo();
    // The global pointer is moved off the test's watch before that watch is freed, and watches
    // goes after it because the watch's window writes into the vectors kept there.
    K_InfoWatch = prevGlobal;
    global.reset();
    watches.reset();
    filesScope.reset();
    msgs.reset();
    temp.reset();
    K_CreateSPLTypeLists();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    FormsTest::TearDown();
  }

  // A unit below the SPL root with the given lines, not compiled.
  TK_UDUnit* AddUnit(const std::string& name, const std::string& alias, const std::string& text) {
    // The name and the alias are separate because the editor uses both: tabs show ObjName, while a
    // page's Name is the alias. The tree holds the unit, so the returned pointer is borrowed.
    auto* u = new TK_UDUnit;
    u->ObjName = name;
    u->ObjAliase = p3::HString(alias);
    u->SL.SetText(text);
    spl->AddOneChild(u);
    return u;
  }
  TK_UDUnit* CompiledUnit(const std::string& text) {
    TK_UDUnit* u = nullptr;
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. Callers
    // therefore check the pointer themselves. On failure the last kept compile error is printed,
    // if there is one.
    EXPECT_TRUE(K_CompileSPLUnitText(text, u, true)) << (kept.lines.empty() ? "" : kept.lines.back());
    return u;
  }
  // The user's edit: the memo's whole text replaced (the memo is modified).
  static void Edit(QPlainTextEdit* m, const char* text) {
    // Replacing a selection counts as an edit and marks the document modified. setPlainText would
    // load the text as new and clear that mark, so the closing questions would not be asked.
    m->selectAll();
    m->insertPlainText(text);
  }
  static std::string Text(QPlainTextEdit* m) { return p3::FromQString(m->toPlainText()); }
  // Qt returns a line break inside a selection as the paragraph separator U+2029, not as a
  // newline, so comparisons with plain literals suit selections within one line.
  static std::string Selected(QPlainTextEdit* m) { return p3::FromQString(m->textCursor().selectedText()); }
  static std::string Tab(TK_FormQzDeb* f, int i) { return p3::FromQString(f->PageControl1->tabText(i)); }
  // The editor's context watch.
  static TK_InfoWatch* ContWatch() { return K_DefaultSPLCont() ? K_DefaultSPLCont()->IWatch : nullptr; }
  // A running total since the start of the test, because the log is not cleared: a second question
  // makes it 2, not 1.
  int Questions() const {
    int n = 0;
    // rfind with position 0 can match at the very start alone, which makes it a prefix test that
    // does not scan the rest of the line.
    for (const std::string& l : msgs->log) n += l.rfind("Confirmation:", 0) == 0;
    return n;
  }
  bool Logged(const std::string& start) const {
    for (const std::string& l : msgs->log)
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }
};

// The run-mode window shown modally now, if any.
TK_FormQzDeb* ModalRunWindow() {
  for (QWidget* w : K_AppForms()) {
    auto* f = qobject_cast<TK_FormQzDeb*>(w);
    // All the conditions are needed: the ordinary editor window is of the same class, and a closed
    // run window may stay in the list until its deferred deletion.
    if (f && f->RunMode && f->IsModalShown() && !f->IsClosed()) return f;
  }
  return nullptr;
}

// Answers the breaks of a debugged run: each step gets the run-mode window
// of one break; breaks beyond the steps close the window without a command.
struct BreakScript {
  // A step must end its break by triggering a command or closing the window. If it left the window
  // waiting, the next tick would count the same break again.
  std::vector<std::function<void(TK_FormQzDeb*)>> steps;
  int breaks = 0;
  QTimer timer;
  // The command that starts a run does not return until the run ends, so the answers have to come
  // from inside the modal window's event loop. A timer with interval 0 fires there as soon as the
  // loop is idle.
  BreakScript() {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      TK_FormQzDeb* f = ModalRunWindow();
      // Ticks that come before, between or after breaks find no waiting window and are not
      // counted.
      if (!f) return;
      // Counted before the step runs, so breaks is already right while the step is working. With
      // one step and two breaks, i is 0 and then 1, and the second break closes the window.
      const int i = breaks++;
      if (size_t(i) < steps.size()) steps[size_t(i)](f);
      else f->close();
    });
    timer.start();
  }
};

// The result follows the order of this list, not that of the menu or toolbar, and callers compare
// it as an exact vector.
std::vector<std::string> VisibleActions(TK_FormQzDeb* f) {
  std::vector<std::string> v;
  for (QAction* a : {f->ActionRun, f->ActionOpen, f->ActionImport, f->ActionCompile, f->ActionExport, f->ActionSave,
                     f->ActionNew, f->ActionClose, f->ActionBreak, f->ActionStepOver, f->ActionStepInto,
                     f->ActionStepOut, f->ActionParams})
    if (a->isVisible()) v.push_back(a->objectName().toStdString());
  return v;
}

// Positions count from 1. The unit's text has CR LF at a line break where the memo has one
// character, so each break passed takes one off. For "a\n\nb" the unit holds a, CR, LF, CR, LF, b:
// position 6 is b, two breaks are passed, and the memo position is 4. Both halves of a CR LF map
// to the same memo character, and a position past the end is not clamped.
TEST(UnitPositions, MapToMemoPositions) {
  struct Case {
    const char* memo;
    int32_t unitPos, memoPos;
  } cases[] = {
      {"abc", 1, 1},        {"abc", 3, 3},          {"ab\ncd", 3, 3},  // the break itself
      {"ab\ncd", 4, 3},     {"ab\ncd", 5, 4},       {"ab\ncd", 6, 5},   // after one CR LF
      {"a\n\nb", 5, 3},     {"a\n\nb", 6, 4},       {"x\ny\nzz", 8, 6}, // two breaks before
      {"ab", 5, 5},                                                     // past the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(K_UnitPosToMemoPos(c.memo, c.unitPos), c.memoPos) << c.memo << " @" << c.unitPos;
}

TEST_F(ScriptEditorTest, OpenUnitActivatesItsPageAndCopiesAPageOfTheSameName) {
  TK_UDUnit* a = AddUnit("A", "Shared", "unit A;");
  TK_UDUnit* b = AddUnit("B", "Shared", "unit B;");
  TK_UDUnit* c = AddUnit("C", "Shared", "unit C;");
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(a, true, "");
  f->OpenUnitPage(b, true, "");
  ASSERT_EQ(f->PagesList.size(), 2u);
  f->OpenUnitPage(a, true, "");  // already on a page
  EXPECT_EQ(f->PagesList.size(), 2u);
  EXPECT_EQ(f->CurPageInd, 0);
  EXPECT_EQ(f->PageControl1->currentIndex(), 0);
  // Two pages called Shared are open already, so the third gets the suffix (2). The suffix goes on
  // the tab alone; Name stays the same on all three pages.
  f->OpenUnitPage(c, true, "");
  ASSERT_EQ(f->PagesList.size(), 3u);
  EXPECT_EQ(Tab(f, 0), "A");
  EXPECT_EQ(Tab(f, 1), "B(1)");
  EXPECT_EQ(Tab(f, 2), "C(2)");
  for (const auto& p : f->PagesList) EXPECT_EQ(p.Name, "Shared");
  EXPECT_EQ(f->PagesList[2].Unit, c);
  EXPECT_EQ(Text(f->PagesList[2].Memo), "unit C;");
  EXPECT_EQ(f->PagesList[2].Memo->font().pixelSize(), 13);
  EXPECT_TRUE(f->PagesList[2].Memo->font().fixedPitch());
  EXPECT_FALSE(f->PagesList[2].Memo->isReadOnly());
  EXPECT_EQ(f->Caption(), "Shared");
  EXPECT_TRUE(f->isVisible());
  // without a copy the page of that name is taken with its own unit
  TK_UDUnit* d = AddUnit("D", "Shared", "unit D;");
  // The copy flag is false here, so unit D gets no page: the first page named Shared becomes
  // current and brings its own unit, A, with it.
  f->OpenUnitPage(d, false, "");
  EXPECT_EQ(f->PagesList.size(), 3u);
  EXPECT_EQ(f->CurUnit, a);
}

TEST_F(ScriptEditorTest, CompilingANewPageAttachesTheUnit) {
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->ActionNew->trigger();
  ASSERT_EQ(f->CurPageInd, 0);
  EXPECT_TRUE(f->ActionCompile->isEnabled());
  f->PagesList[0].Memo->setPlainText("unit Fresh;\nprocedure P;\nbegin\nend;\n");
  f->ActionCompile->trigger();
  // The unit's name is read from the text, not from the page. The second sentence appears because
  // the page had no unit yet, and the repeat compilation below drops it.
  EXPECT_EQ(f->StatusText(), "Fresh is compiled - OK. Unit Fresh is created.");
  TN_UDBase* made = spl->DirChildByObjName("Fresh");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(f->PagesList[0].Unit, made);
  EXPECT_EQ(f->CurUnit, made);
  EXPECT_EQ(f->PagesList[0].Name, "Fresh");
  EXPECT_EQ(f->Caption(), "Fresh");
  EXPECT_EQ(Tab(f, 0), "Fresh");
  // Compiling fills the unit with children, so a directory that is not empty is the sign of a
  // compiled unit throughout these tests.
  EXPECT_GT(made->DirLength(), 0);
  // again: the page has its unit now
  f->ActionCompile->trigger();
  EXPECT_EQ(f->StatusText(), "Fresh is compiled - OK.");
}

TEST_F(ScriptEditorTest, AFreeStandingUnitGoesWithItsPage) {
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->ActionNew->trigger();
  // With # before the name the unit is compiled but not put below the SPL root, so it has no owner
  // and lives and dies with the page.
  f->PagesList[0].Memo->setPlainText("unit #Loose;\nprocedure P;\nbegin\nend;\n");
  f->ActionCompile->trigger();
  EXPECT_EQ(f->StatusText(), "Loose is compiled - OK. Unit new is created.");  // named after the page
  // A borrowed pointer: closing the page below frees the unit, after which u must not be touched.
  TK_UDUnit* u = f->PagesList[0].Unit;
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->Owner, nullptr);
  EXPECT_EQ(spl->DirLength(), 0);
  f->ActionClose->trigger();  // releases the unit: the heap check would see it otherwise
  EXPECT_TRUE(f->PagesList.empty());
}

TEST_F(ScriptEditorTest, SaveReportsWhatItDid) {
  // Compiled beforehand so that the unit has children: the first save must leave them alone, and
  // the second, with changed text, must remove them.
  TK_UDUnit* u = CompiledUnit(kCalc);
  ASSERT_NE(u, nullptr);
  const int children = u->DirLength();
  ASSERT_GT(children, 0);
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(u, true, "");
  f->ActionSave->trigger();  // unchanged and equal to its unit
  EXPECT_EQ(f->StatusText(), "Nothing to do.");
  EXPECT_EQ(u->DirLength(), children);
  EXPECT_TRUE(msgs->log.empty());

  f->PagesList[0].Memo->appendPlainText("{ more }");
  f->ActionSave->trigger();
  EXPECT_EQ(f->StatusText(), "Modified Text is saved to Unit.");
  EXPECT_EQ(u->SL[u->SL.Count() - 1], "{ more }");
  EXPECT_EQ(u->DirLength(), 0);  // to be compiled again
  EXPECT_FALSE(f->PagesList[0].Memo->document()->isModified());

  f->ActionNew->trigger();
  // The text looks like a unit, but the page has none attached until it is compiled, so there is
  // nowhere to save it and a warning is given.
  Edit(f->PagesList[1].Memo, "unit Loose;");
  f->ActionSave->trigger();
  EXPECT_EQ(f->StatusText(), "Text is not Unit. Try to compile it before saving.");
  EXPECT_TRUE(Logged("Warning: Text is not Unit. Try to compile it before saving."));
}

TEST_F(ScriptEditorTest, RunRunsTheLastParameterlessRoutine) {
  TK_UDUnit* u = AddUnit("Calc", "Calc", kCalc);
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(u, true, "");
  // The unit was added without being compiled, so the command has to compile it before it can look
  // for a routine to run.
  f->ActionRun->trigger();
  TK_InfoWatch* w = ContWatch();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(watches->Has(w, "Running Calc\\Second"));
  EXPECT_TRUE(watches->Has(w, "Finish Calc\\Second"));
  EXPECT_FALSE(watches->Has(w, "Running Calc\\First"));
  EXPECT_EQ(f->StatusText(), "Run complete");
  EXPECT_EQ(K_SPLRTE().RTECode, 0);
}

TEST_F(ScriptEditorTest, RunWithoutParameterlessRoutineRunsNothing) {
  TK_UDUnit* u = AddUnit("Args", "ArgsAlias", "unit Args;\nprocedure P(N: Integer);\nbegin\nend;\n");
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(u, true, "");
  f->ActionRun->trigger();
  // The message names the unit by its alias, while the watch lines use ObjName. The two differ
  // here so that a mix-up would be noticed.
  EXPECT_EQ(f->StatusText(), "Nothing to Run in Unit ArgsAlias");
  EXPECT_TRUE(Logged("Warning: Nothing to Run in Unit ArgsAlias"));
  EXPECT_FALSE(watches->Has(ContWatch(), "Running Args\\P"));
}

TEST_F(ScriptEditorTest, ACompileErrorSelectsTheOffendingText) {
  K_SetSPLCompileErrorHooks({});  // the default display: a line in the program's info watch
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->ActionNew->trigger();
  f->PagesList[0].Memo->setPlainText("unit Bad;\nprocedure P;\nbegin Zzz := 1; end;\n");
  f->ActionCompile->trigger();
  ASSERT_EQ(f->PagesList.size(), 1u);  // shown on the page compiled
  EXPECT_EQ(Selected(f->PagesList[0].Memo), "Zzz");
  // The column is left out of the prefix checked below. Row 3 is the line "begin Zzz := 1; end;",
  // counting from 1.
  const std::string line = f->PagesList[0].Info;
  EXPECT_EQ(line.rfind("Unit \"Bad\" row 3 pos ", 0), 0u) << line;
  EXPECT_NE(line.find(" -> "), std::string::npos);
  EXPECT_EQ(p3::FromQString(f->InfoMemo->toPlainText()), line);
  EXPECT_TRUE(watches->Has(K_InfoWatch, line));  // once, by the display installed before
  // Exactly one line: the editor shows the error on its page and passes it on once, without
  // writing a second copy to this watch.
  EXPECT_EQ(watches->Of(K_InfoWatch).size(), 1u);
  // A failed first compilation still creates the unit and attaches it to the page, but leaves it
  // without children.
  EXPECT_EQ(f->StatusText(), "Bad is compiled - errors. Unit Bad is created.");
  EXPECT_EQ(f->PagesList[0].Unit->DirLength(), 0);
}

TEST_F(ScriptEditorTest, ACompileErrorOfAnotherUnitOpensItsPage) {
  TK_UDUnit* broken = AddUnit("Broken", "Broken", "unit Broken;\nprocedure Q;\nbegin\n  Nope := 2;\nend;\n");
  ASSERT_NE(broken, nullptr);
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->ActionNew->trigger();
  // The text has no mistake of its own. It fails because compiling the unit it uses fails, so the
  // error belongs to Broken and must appear on a page of that unit, not on the page being
  // compiled.
  f->PagesList[0].Memo->setPlainText("unit User;\nuses Broken;\n");
  f->ActionCompile->trigger();
  ASSERT_EQ(f->PagesList.size(), 2u);
  EXPECT_EQ(f->PagesList[1].Unit, broken);
  EXPECT_EQ(Selected(f->PagesList[1].Memo), "Nope");
  EXPECT_EQ(f->PagesList[1].Info.rfind("Unit \"Broken\" row 4 pos ", 0), 0u) << f->PagesList[1].Info;
}

TEST_F(ScriptEditorTest, AnErrorWithoutUnitGoesToTheFirstPlainPageOrOnlyToTheWatch) {
  // Needed because the compilations below are started outside the window, and their errors reach
  // the editor through the installed hook.
  K_InstallScriptEditor();
  TK_UDUnit* none = nullptr;
  EXPECT_FALSE(K_CompileSPLUnitText(std::string("procedure P;"), none));  // no "unit" statement
  EXPECT_EQ(K_FormQzDebIfOpen(), nullptr);  // no window is made for it
  ASSERT_EQ(kept.lines.size(), 1u);

  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(AddUnit("Only", "Only", "unit Only;"), true, "");
  EXPECT_FALSE(K_CompileSPLUnitText(std::string("procedure P;"), none));
  EXPECT_EQ(f->PagesList.size(), 1u);  // every page has a unit: shown nowhere
  EXPECT_TRUE(f->PagesList[0].Info.empty());
  EXPECT_EQ(kept.lines.size(), 2u);

  f->ActionNew->trigger();
  // Makes the first page current again, so that CurPageInd being 1 afterwards can only come from
  // the error being shown there and not from the new page.
  f->OpenUnitPage(f->PagesList[0].Unit, true, "");
  EXPECT_FALSE(K_CompileSPLUnitText(std::string("procedure P;"), none));
  EXPECT_EQ(f->CurPageInd, 1);  // the first page without unit
  EXPECT_EQ(f->PagesList[1].Info, kept.lines.back());
  EXPECT_TRUE(f->PagesList[0].Info.empty());
}

TEST_F(ScriptEditorTest, StepOverStoresCompilesAndBreaksAtTheFirstStatement) {
  TK_UDUnit* u = AddUnit("Calc", "Calc", kCalc);
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(u, true, "");
  f->PagesList[0].Memo->appendPlainText("{ edited }");
  // Filled inside the break and compared after the run, because the run-mode window need not exist
  // any more by then.
  std::vector<std::string> visible;
  std::string caption, selected;
  bool readOnly = false;
  BreakScript script;
  script.steps.push_back([&](TK_FormQzDeb* r) {
    caption = r->Caption();
    visible = VisibleActions(r);
    // Inside a lambda ASSERT leaves the lambda alone. The command below would then not be given,
    // but the next tick finds no further step and closes the window, so the run still ends.
    ASSERT_EQ(r->PagesList.size(), 1u);
    readOnly = r->PagesList[0].Memo->isReadOnly();
    selected = Selected(r->PagesList[0].Memo);
    // Continues without stepping, so the second statement of Second causes no break and the count
    // stays at 1.
    r->ActionRun->trigger();
  });
  f->ActionStepOver->trigger();
  EXPECT_EQ(script.breaks, 1);
  EXPECT_EQ(u->SL[u->SL.Count() - 1], "{ edited }");  // stored before compiling
  EXPECT_GT(u->DirLength(), 0);
  EXPECT_EQ(caption, "Calc - Run");
  EXPECT_EQ(visible, (std::vector<std::string>{"ActionRun", "ActionBreak", "ActionStepOver", "ActionStepInto",
                                               "ActionStepOut", "ActionParams"}));
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(selected, "X := 2;");  // the statement
  EXPECT_TRUE(watches->Has(ContWatch(), ">>X := 2;"));
  EXPECT_TRUE(watches->Has(ContWatch(), "Finish Calc\\Second"));
  EXPECT_EQ(f->StatusText(), "Run complete");
}

// Second has two statements, which explains the counts. Stepping over or into stops again at X :=
// X + 3, and that window is closed without a command, giving 2. Run, step out and break leave no
// later stop in this routine, giving 1.
TEST_F(ScriptEditorTest, RunModeCommandsSetTheDebugFlags) {
  struct Case {
    const char* action;
    int32_t flags;  // after the command at the first break
    int breaks;     // breaks of the whole run (later ones closed without command)
  } cases[] = {
      {"ActionRun", K_dfDebugOn, 1},
      {"ActionStepOver", K_dfDebugOn | K_dfStep, 2},
      {"ActionStepInto", K_dfDebugOn | K_dfStepInto, 2},
      {"ActionStepOut", K_dfDebugOn | K_dfStepOut, 1},
      {"ActionBreak", K_dfDebugOn | K_dfStop, 1},
  };
  TK_UDUnit* u = AddUnit("Calc", "Calc", kCalc);
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(u, true, "");
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a run that never breaks fails the check.
    int32_t flags = -1;
    // Made anew for each case, so the break count starts at 0 and the timer of the case before is
    // gone and cannot answer these breaks.
    BreakScript script;
    script.steps.push_back([&](TK_FormQzDeb* r) {
      r->findChild<QAction*>(c.action)->trigger();
      // Read straight after the command, before control returns to the run, so the value is the
      // command's own and not one left by a later break.
      flags = K_DefaultSPLCont()->DebFlags;
    });
    f->ActionStepOver->trigger();
    EXPECT_EQ(flags, c.flags) << c.action;
    EXPECT_EQ(script.breaks, c.breaks) << c.action;
    EXPECT_EQ(f->StatusText(), "Run complete") << c.action;
  }
}

// Every break of one run waits in the same run-mode window, which stays
// open from the first break to the end of the run and then goes.
TEST_F(ScriptEditorTest, OneRunWindowForTheWholeRun) {
  TK_UDUnit* u = AddUnit("Calc", "Calc", kCalc);
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(u, true, "");
  // A QPointer turns null when the window is deleted, so it can be tested after the deferred
  // deletes without touching freed memory.
  QPointer<TK_FormQzDeb> first;
  int same = 0, shown = 0;
  BreakScript script;
  // More steps than Second has statements, so each break gets a step over and none falls through
  // to the closing branch.
  for (int i = 0; i < 6; ++i)
    script.steps.push_back([&](TK_FormQzDeb* r) {
      if (!first) first = r;
      same += r == first.data();
      shown += r->isVisible() && !r->IsClosed();
      r->ActionStepOver->trigger();
    });
  f->ActionStepOver->trigger();
  ASSERT_GE(script.breaks, 2);
  EXPECT_EQ(same, script.breaks);
  EXPECT_EQ(shown, script.breaks);
  EXPECT_TRUE(watches->Has(ContWatch(), "Finish Calc\\Second"));
  ProcessDeferredDeletes();
  EXPECT_TRUE(!first || first->IsClosed());
  EXPECT_EQ(ModalRunWindow(), nullptr);
}

TEST_F(ScriptEditorTest, ClosingTheRunWindowLetsTheRunFinish) {
  TK_UDUnit* u = AddUnit("Calc", "Calc", kCalc);
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->OpenUnitPage(u, true, "");
  BreakScript script;
  script.steps.push_back([](TK_FormQzDeb* r) { r->close(); });
  f->ActionStepInto->trigger();
  EXPECT_EQ(script.breaks, 1);
  // Closing clears the step bits, which is why the remaining statement runs without another break
  // although the run began with step into.
  EXPECT_EQ(K_DefaultSPLCont()->DebFlags & K_dfStepBits, 0);
  EXPECT_TRUE(watches->Has(ContWatch(), "Finish Calc\\Second"));
  ProcessDeferredDeletes();
  EXPECT_EQ(ModalRunWindow(), nullptr);
}

TEST_F(ScriptEditorTest, YesToAllSavesEveryModifiedPageWithOneQuestion) {
  TK_UDUnit* a = AddUnit("A", "A", "unit A;");
  TK_UDUnit* b = AddUnit("B", "B", "unit B;");
  // Held as a QPointer because a close that succeeds may delete the window, while a cancelled one
  // must leave it alive, which is checked below.
  QPointer<TK_FormQzDeb> f = K_GetFormQzDeb();
  f->OpenUnitPage(a, true, "");
  f->OpenUnitPage(b, true, "");
  Edit(f->PagesList[0].Memo, "unit A; { a }");
  Edit(f->PagesList[1].Memo, "unit B; { b }");
  EXPECT_TRUE(f->IsDataChanged());
  // Two pages are modified but one answer is enough: Cancel at the first question stops the
  // closing, so the second page is not asked about.
  msgs->ui.PushAnswer(p3::mrCancel);
  f->close();
  ASSERT_FALSE(f.isNull());
  EXPECT_FALSE(f->IsClosed());
  EXPECT_EQ(Questions(), 1);
  EXPECT_EQ(a->SL[0], "unit A;");  // Cancel keeps everything
  EXPECT_EQ(Text(f->PagesList[1].Memo), "unit B; { b }");
  EXPECT_TRUE(f->PagesList[1].Memo->document()->isModified());

  msgs->ui.PushAnswer(p3::mrYesToAll);
  f->close();
  // The total covers both attempts: one question ended by Cancel and one answered with Yes to All,
  // which also covered the second page.
  EXPECT_EQ(Questions(), 2);  // one more only
  EXPECT_EQ(a->SL[0], "unit A; { a }");
  EXPECT_EQ(b->SL[0], "unit B; { b }");
  EXPECT_EQ(K_FormQzDebIfOpen(), nullptr);
}

TEST_F(ScriptEditorTest, AFailedSaveKeepsThePageAndTheWindow) {
  QPointer<TK_FormQzDeb> f = K_GetFormQzDeb();
  f->ActionNew->trigger();
  // A page whose text is not a unit can be saved to a file alone, so answering Yes leads to the
  // file dialog.
  Edit(f->PagesList[0].Memo, "plain text");
  // closing the page: Yes, the export dialog cancelled
  msgs->ui.PushAnswer(p3::mrYes);
  // An empty optional stands for a cancelled file dialog. The save then counts as failed, and the
  // page must stay with its text.
  files.Push(std::nullopt);
  f->ActionClose->trigger();
  ASSERT_EQ(f->PagesList.size(), 1u);
  EXPECT_EQ(Text(f->PagesList[0].Memo), "plain text");
  // closing the window likewise
  msgs->ui.PushAnswer(p3::mrYes);
  files.Push(std::nullopt);
  f->close();
  ASSERT_FALSE(f.isNull());
  EXPECT_FALSE(f->IsClosed());
  EXPECT_EQ(f->PagesList.size(), 1u);
  EXPECT_EQ(files.Calls.size(), 2u);
  EXPECT_TRUE(files.Calls[0].Save);
  // a chosen file is written and the page goes
  const std::string out = temp->Path("plain.spl");
  msgs->ui.PushAnswer(p3::mrYes);
  files.Push(out);
  f->ActionClose->trigger();
  EXPECT_TRUE(f->PagesList.empty());
  p3::TStringList written;
  written.LoadFromFile(out);
  EXPECT_EQ(written.Text(), "plain text\r\n");
}

TEST_F(ScriptEditorTest, CtrlF4ClosesPagesAndTheLastDisablesThePageCommands) {
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->ActionNew->trigger();
  f->ActionNew->trigger();
  ASSERT_EQ(f->PagesList.size(), 2u);
  // Just the release is sent, so this passes only if the memo's page closes on key release and not
  // on the press.
  QTest::keyRelease(f->PagesList[1].Memo, Qt::Key_F4, Qt::ControlModifier);
  ASSERT_EQ(f->PagesList.size(), 1u);
  EXPECT_TRUE(f->ActionRun->isEnabled());
  QTest::keyRelease(f->PagesList[0].Memo, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_TRUE(f->PagesList.empty());
  EXPECT_EQ(f->CurPageInd, -1);
  // These commands need a current page. The ones in the next loop can make or load a page, or
  // change settings, and so stay enabled.
  for (QAction* a : {f->ActionRun, f->ActionCompile, f->ActionExport, f->ActionSave, f->ActionClose,
                     f->ActionStepOver, f->ActionStepInto})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  for (QAction* a : {f->ActionNew, f->ActionOpen, f->ActionImport, f->ActionParams}) EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(msgs->log.empty());  // nothing was modified
}

TEST_F(ScriptEditorTest, ImportLoadsAFileOntoItsPage) {
  const std::string file = temp->Path("lib.spl");
  {
    // Binary mode writes the CR LF pairs as they stand on any platform, and the enclosing block
    // closes the file before it is imported.
    std::ofstream o(p3::OsPath(file), std::ios::binary);
    o << "unit Lib;\r\nprocedure P;\r\nbegin\r\nend;\r\n";
  }
  TK_FormQzDeb* f = K_GetFormQzDeb();
  files.Push(file);
  f->ActionImport->trigger();
  ASSERT_EQ(f->PagesList.size(), 1u);
  EXPECT_EQ(f->PagesList[0].Name, file);
  EXPECT_EQ(Tab(f, 0), "lib.spl");
  // Each CR LF becomes a single newline, and the break that ends the file adds no empty last line.
  EXPECT_EQ(Text(f->PagesList[0].Memo), "unit Lib;\nprocedure P;\nbegin\nend;");
  EXPECT_EQ(files.Calls[0].Filter, "Program Files( *.spl )|*.spl|All files (*.*)|*.*");
  // The page is found again by its Name, which is the full path, although its tab shows the bare
  // file name.
  files.Push(file);  // the same file again: the same page
  f->ActionImport->trigger();
  EXPECT_EQ(f->PagesList.size(), 1u);
  EXPECT_EQ(f->FileName, file);
}

TEST_F(ScriptEditorTest, TraceSettingsAreInForceAfterARestart) {
  TK_FormQzDeb* f = K_GetFormQzDeb();
  bool drawEditsFollowTheBox = false;
  std::string masked;
  // Set up before the command is triggered, because ActionParams does not return until the
  // settings window has closed.
  WhenModal([&] {
    TK_FormDebParams* d = K_GetFormDebParams();
    EXPECT_EQ(d->MEWWinCapacity->text(), "200");
    d->MEWWinCapacity->clear();
    QTest::keyClicks(d->MEWWinCapacity, "1234567");
    // Seven digits were typed and six are kept. The text is noted here because the next line
    // replaces it with the value to be stored.
    masked = d->MEWWinCapacity->text().toStdString();
    d->MEWWinCapacity->setText("150");
    d->MEWWinLeft->setText("10");
    d->MEWWinTop->setText("20");
    d->MEWWinWidth->setText("300");
    d->MEWWinHeight->setText("120");
    d->EdFileName->setText("watch.txt");
    d->ChBShowDumpInStatusBar->setChecked(true);
    d->ChBDumpInitSection->setChecked(true);
    // Taken before the click, so the result proves that both edits change from disabled to enabled
    // with the box.
    const bool off = !d->MaskEditDWinWidth->isEnabled() && !d->MaskEditDWinHeight->isEnabled();
    d->ChBShowDWindow->click();
    drawEditsFollowTheBox = off && d->MaskEditDWinWidth->isEnabled() && d->MaskEditDWinHeight->isEnabled();
    d->MaskEditDWinWidth->setText("640");
    d->BtOK1->click();
  });
  f->ActionParams->trigger();
  EXPECT_EQ(masked, "123456");
  EXPECT_TRUE(drawEditsFollowTheBox);
  EXPECT_EQ(f->WatchLinesNum, 150);
  // The last two numbers are the width and height as typed, not a right and bottom edge.
  EXPECT_EQ(f->WRect, (TRect{10, 20, 300, 120}));
  EXPECT_EQ(f->DWinWidth, 640);
  EXPECT_TRUE(f->ShowDWindow);
  EXPECT_EQ(ContWatch()->WindowLeft, 10);
  f->close();
  // The old window has to be gone completely, or K_GetFormQzDeb would hand it back with its values
  // in memory and the ini would not be tested.
  ProcessDeferredDeletes();
  ASSERT_EQ(K_FormQzDebIfOpen(), nullptr);

  // the program ini as the next start reads it
  p3::TStringList text;
  ini.GetStrings(text);
  p3::TMemIniFile next;
  next.SetStrings(text);
  // Points the global at a local object, so it has to be set back before this test returns. The
  // window is closed and deleted first, while the ini it was opened with is still the current one.
  N_CurMemIni = &next;
  TK_FormQzDeb* g = K_GetFormQzDeb();
  EXPECT_EQ(g->WatchLinesNum, 150);
  EXPECT_EQ(g->WRect, (TRect{10, 20, 300, 120}));
  EXPECT_EQ(g->DumpFileName, "watch.txt");
  EXPECT_TRUE(g->ShowDumpInStatusBar);
  EXPECT_TRUE(g->DumpInitSection);
  EXPECT_EQ(ContWatch()->StatusBar, g->StatusBarIntf());
  g->close();
  ProcessDeferredDeletes();
  N_CurMemIni = &ini;
}

TEST_F(ScriptEditorTest, CancelledSettingsChangeNothing) {
  TK_FormQzDeb* f = K_GetFormQzDeb();
  f->DumpFileName = "first.txt";
  std::string picked;
  WhenModal([&] {
    TK_FormDebParams* d = K_GetFormDebParams();
    d->MEWWinCapacity->setText("7");
    // The answer must be queued before the button is clicked, since the dialog takes it during the
    // click.
    files.Push("second.txt");
    d->Button1->click();  // the file dialog starts at the edit's text
    picked = p3::FromQString(d->EdFileName->text());
    d->BtCancel2->click();
  });
  f->ActionParams->trigger();
  EXPECT_EQ(picked, "second.txt");
  ASSERT_EQ(files.Calls.size(), 1u);
  // The dialog's starting name came by way of the edit, which was filled from the window's
  // DumpFileName when the settings opened.
  EXPECT_EQ(files.Calls[0].FileName, "first.txt");
  EXPECT_EQ(f->WatchLinesNum, 200);
  EXPECT_EQ(f->DumpFileName, "first.txt");
}

TEST_F(ScriptEditorTest, OpenOffersTheUnitsOfTheRoot) {
  TK_UDUnit* u = AddUnit("Picked", "Picked", "unit Picked;");
  auto* plain = new TN_UDBase;
  plain->ObjName = "Plain";
  spl->AddOneChild(plain);
  bool filtered = false;
  std::string caption;
  TN_UDBase* shownRoot = nullptr;
  TK_FormQzDeb* f = K_GetFormQzDeb();
  {
    TK_SelectUDNodeHooks dialog;
    dialog.SelectUDNode = [&](TN_UDBase* r, const std::string& c, uint32_t, int32_t, TK_UDFilter* filter,
                              TN_UDBase*& chosen, std::string&) {
      shownRoot = r;
      caption = c;
      // The filter is tried here, during the call, because nothing says that the pointer stays
      // valid after the dialog returns. It must accept the unit and refuse the plain object beside
      // it.
      filtered = TK_UDFilter::Check(filter, u) && !TK_UDFilter::Check(filter, plain);
      chosen = u;
      return true;
    };
    // Limited to this block, so the hook, which captures the test's locals by reference, is not
    // left in place after they are gone.
    p3test::HooksScope scope(K_SetSelectUDNodeHooks, dialog);
    f->ActionOpen->trigger();
  }
  EXPECT_EQ(shownRoot, spl);
  EXPECT_EQ(caption, "Select Unit");
  EXPECT_TRUE(filtered);
  ASSERT_EQ(f->PagesList.size(), 1u);
  EXPECT_EQ(f->PagesList[0].Unit, u);
  EXPECT_EQ(Text(f->PagesList[0].Memo), "unit Picked;");
}

TEST_F(ScriptEditorTest, InstalledTheEditorShowsErrorsBreaksAndOpensFromTheArchiveFrame) {
  K_InstallScriptEditor();
  const TK_ArchActsOpener* open = K_GetArchActsOpener("SPLEditor");
  ASSERT_NE(open, nullptr);
  (*open)(nullptr);
  TK_FormQzDeb* f = K_FormQzDebIfOpen();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());

  // a compilation elsewhere: the failing unit's page, and the display
  // installed before
  TK_UDUnit* u = AddUnit("Elsewhere", "Elsewhere", "unit Elsewhere;\nprocedure P;\nbegin\n  Nope := 1;\nend;\n");
  // A separate variable, since the compiler takes the pointer by reference and may change it,
  // while u is still needed for the page check. With a null text the unit's own lines are
  // compiled.
  TK_UDUnit* given = u;
  EXPECT_FALSE(K_CompileSPLUnitText(nullptr, given));
  ASSERT_EQ(f->PagesList.size(), 1u);
  EXPECT_EQ(f->PagesList[0].Unit, u);
  EXPECT_EQ(Selected(f->PagesList[0].Memo), "Nope");
  // The editor passes the error on to the display that was there before it, once, besides showing
  // it on the page.
  EXPECT_EQ(kept.lines.size(), 1u);

  // a debugged run started elsewhere breaks in a run-mode window
  TK_UDUnit* calc = CompiledUnit(kCalc);
  ASSERT_NE(calc, nullptr);
  TK_UDProgramItem* second = nullptr;
  // Found by name among the compiled unit's children. The cast is unchecked and relies on the
  // child called Second being a routine.
  for (int i = 0; i < calc->DirLength(); ++i)
    if (calc->DirChild(i)->ObjName.view() == "Second") second = static_cast<TK_UDProgramItem*>(calc->DirChild(i));
  ASSERT_NE(second, nullptr);
  std::string selected;
  BreakScript script;
  script.steps.push_back([&](TK_FormQzDeb* r) {
    selected = Selected(r->PagesList[0].Memo);
    r->ActionStepOver->trigger();
  });
  // Does by hand what a step command in the editor would do. The run breaks at X := 2, the script
  // steps over, and the break at X := X + 3 is closed without a command, so the count below is 2.
  K_DefaultSPLCont()->DebFlags = K_dfDebugOn | K_dfStep;
  K_RunSPLProgramItem(second, K_DefaultSPLCont());
  EXPECT_EQ(script.breaks, 2);
  EXPECT_EQ(selected, "X := 2;");

  K_UninstallScriptEditor();
  EXPECT_EQ(K_GetArchActsOpener("SPLEditor"), nullptr);
  // target gives a pointer only if the stored callable is exactly a Forward, and null for any
  // other type. A non-null result with the right keeper therefore shows that uninstalling brought
  // back this test's display.
  const auto* shown = K_SPLCompileErrorHooks().ShowCompileError.target<KeptErrors::Forward>();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->keeper, &kept);
  // Uninstalling also takes away the window that the opener made, although nothing in the test
  // closed it.
  EXPECT_EQ(K_FormQzDebIfOpen(), nullptr);
}

}  // namespace
