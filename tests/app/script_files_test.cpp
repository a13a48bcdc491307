// Script files in process: the result codes of compiling and running a file,
// the compile-if-newer test, the command-parameter split and the failure
// lines of the command-parameter runner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/hooks.h"
#include "base/info_watch.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "spl_units.h"
#include "platform/files.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace {

// Compiles and runs script files inside the test process and checks what each call returns and
// leaves behind. SetUp builds a fresh environment for each test and puts in two hooks, one that
// counts compile errors and one that collects failure lines in g_failures; TearDown takes them out
// again. The tests set the returned code against these records, the process-wide K_SPLRTE() and
// the unit tree below K_SPLRootObj. The type registries are made once for the suite and must exist
// before the first environment.
const std::string kFixDir = std::string(P3_FIXTURES) + "/app/";

std::vector<std::string> g_failures;
// The hook gets a plain function with no object behind it, so the lines land in a namespace-level
// vector; SetUp empties it, which lets a test count from zero.
void CaptureFailure(const std::string& line) { g_failures.push_back(line); }

struct QuietCompileErrors {
  int count = 0;
  void ShowCompileError(TN_UDBase*, const std::string&, int32_t, int32_t, int32_t, int32_t,
                        const std::string&) {
    ++count;
  }
};

struct ScriptFileTest : HeapLeakCheck {
  QuietCompileErrors errors;
  // Optional, so that the hooks can go in after the environment exists and come out before it is
  // freed, instead of living as long as the fixture object.
  std::optional<p3test::HooksScope<TK_SPLCompileErrorHooks>> errorsScope;
  std::vector<std::string> temps;
  std::optional<p3test::HooksScope<TK_ScriptFailureHooks>> failures;
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    // The call answers false while an environment exists, so one left over from an earlier test
    // stops this test here.
    ASSERT_TRUE(K_InitEnvironment(-1));
    errorsScope.emplace(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
    failures.emplace(K_SetScriptFailureHooks, TK_ScriptFailureHooks{&CaptureFailure});
    g_failures.clear();
    K_SPLRTE() = TK_RTEInfo();
  }
  // Undoes SetUp in reverse: the hooks go while the environment still stands, and the base class
  // closes last, after all that the test built is released.
  void TearDown() override {
    failures.reset();
    errorsScope.reset();
    // Drops the error text a failed run recorded, so that it neither outlives this test nor shows
    // up in the next.
    K_SPLRTE() = TK_RTEInfo();
    K_FreeEnvironment();
    for (const std::string& t : temps) std::remove(t.c_str());
    HeapLeakCheck::TearDown();
  }
  // The process id keeps parallel test processes from sharing a file. The stream is a temporary
  // that closes at the end of its statement, so the text is complete on disk when the path is
  // returned.
  std::string Temp(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + "p3r_sf_" + std::to_string(::getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << text;
    temps.push_back(path);
    return path;
  }
  // Replacing: the named unit of an earlier run in this process is compiled anew.
  int32_t Run(const std::string& file, const std::string& routine, std::string* started = nullptr) {
    return K_RunSPLScriptFile(kFixDir + file, routine, true, nullptr, started);
  }
};

TEST_F(ScriptFileTest, EnvironmentRootsInOrder) {
  ASSERT_NE(K_MainRootObj, nullptr);
  EXPECT_EQ(K_MainRootObj->ObjName.str(), "GRoot");
  const char* names[] = {"Archives", "SPL", "Files", "Clipboard2", "Clipboard1"};
  ASSERT_EQ(K_MainRootObj->DirLength(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(K_MainRootObj->DirChild(i)->ObjName.str(), names[i]);
  EXPECT_EQ(K_CurClipboardRootObj, K_ClipboardRootObjs[0]);
  EXPECT_EQ(K_ClipboardRootObjs[0]->ObjName.str(), "Clipboard1");
  EXPECT_EQ(K_ClipboardRootObjs[2], nullptr);
  EXPECT_FALSE(K_InitEnvironment(-1));  // a second start-up does nothing
  EXPECT_EQ(K_MainRootObj->DirLength(), 5);
}

TEST_F(ScriptFileTest, RunResultCodes) {
  std::string started;
  // K_splfCompiled is also the answer for a routine that was started; whether it ran without error
  // is told by RTECode alone.
  EXPECT_EQ(Run("hello.spl", "Main", &started), K_splfCompiled);
  EXPECT_EQ(started, "Main");
  EXPECT_EQ(K_SPLRTE().RTECode, 0);
  EXPECT_EQ(Run("no_such.spl", "Main"), K_splfNoFile);
  EXPECT_EQ(K_RunSPLScriptFile("", "Main", false), K_splfNoFile);
  EXPECT_EQ(Run("broken.spl", "Main"), K_splfNotCompiled);
  EXPECT_GE(errors.count, 1);
  EXPECT_EQ(Run("hello.spl", "Nope"), K_splfNoRoutine);
  EXPECT_EQ(Run("hello.spl", "Twice"), K_splfNoRoutine);  // a function
  EXPECT_EQ(Run("empty.spl", ""), K_splfNoRoutine);       // reads as "unit #": nothing to run
  EXPECT_EQ(Run("nounit.spl", "Main"), K_splfCompiled);
  EXPECT_EQ(Run("comment_first.spl", "Main"), K_splfNotCompiled);
}

TEST_F(ScriptFileTest, NamedUnitIsReplacedOnlyWhenAllowed) {
  EXPECT_EQ(K_RunSPLScriptFile(kFixDir + "hello.spl", "Main", false), K_splfCompiled);
  // The first compile passed without permission because the fresh environment held no unit
  // "Hello". The count is taken here to show that the refusal is reported through the error hook,
  // exactly once.
  int before = errors.count;
  // the unit "Hello" exists now: compiling it again needs the permission
  EXPECT_EQ(K_RunSPLScriptFile(kFixDir + "hello.spl", "Main", false), K_splfNotCompiled);
  EXPECT_EQ(errors.count, before + 1);
  EXPECT_EQ(K_RunSPLScriptFile(kFixDir + "hello.spl", "Main", true), K_splfCompiled);
}

TEST_F(ScriptFileTest, WithoutANameTheLastParameterlessRoutineStarts) {
  std::string started;
  EXPECT_EQ(Run("hello.spl", "", &started), K_splfCompiled);
  // The result code is the same whichever routine starts, so the name handed back is what shows
  // the choice.
  EXPECT_EQ(started, "Main");
}

// A run-time error does not change the result code: a caller that looks at the code alone takes
// the failed run for a good one and must read K_SPLRTE() too.
TEST_F(ScriptFileTest, RuntimeErrorAnswersOneAndIsRecorded) {
  EXPECT_EQ(Run("runtime_error.spl", "Main"), K_splfCompiled);
  EXPECT_EQ(K_SPLRTE().RTECode, 1);
  EXPECT_FALSE(K_SPLRTE().RTEMessage.empty());
}

TEST_F(ScriptFileTest, NamedUnitStaysBelowSPLRootFreeStandingOneGoes) {
  ASSERT_EQ(Run("hello.spl", "Main"), K_splfCompiled);
  EXPECT_NE(K_SPLRootObj->DirChildByObjName("Hello"), nullptr);
  // Taken after "Hello" was added, so an equal length later means that the unit without a name
  // left nothing below the root.
  int before = K_SPLRootObj->DirLength();
  ASSERT_EQ(Run("nounit.spl", "Main"), K_splfCompiled);
  EXPECT_EQ(K_SPLRootObj->DirLength(), before);
}

// Both files hold the same text, so a recompile can come only from the date or from the file name
// kept in ObjAliase. The same unit pointer is passed through all the calls: null at first, then
// the unit to be tested against the file.
TEST_F(ScriptFileTest, CompileOnlyWhenNewer) {
  std::string a = Temp("newer_a.spl", "unit #;\nprocedure Main();\nbegin\nend;\n");
  std::string b = Temp("newer_b.spl", "unit #;\nprocedure Main();\nbegin\nend;\n");
  TK_UDUnit* unit = nullptr;
  ASSERT_EQ(K_CompileSPLUnitFile(a, unit, false, true), K_splfCompiled);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->ObjAliase.view(), a);
  EXPECT_EQ(K_CompileSPLUnitFile(a, unit, false, true), K_splfUpToDate);
  // a later date makes the file newer again
  unit->ObjDateTime = unit->ObjDateTime - 1.0;
  EXPECT_EQ(K_CompileSPLUnitFile(a, unit, false, true), K_splfCompiled);
  // another file name (the alias differs) compiles too
  EXPECT_EQ(K_CompileSPLUnitFile(b, unit, false, true), K_splfCompiled);
  EXPECT_EQ(unit->ObjAliase.view(), b);
  ASSERT_NE(unit, nullptr);
  // Nothing holds a reference to the free-standing unit, so the test has to release it itself.
  EXPECT_EQ(unit->RefCounter, 0);
  TN_UDBase::ReleaseRef(unit);
}

TEST_F(ScriptFileTest, FailedCompileFreesTheFreeStandingUnit) {
  std::string bad = Temp("bad.spl", "unit #;\nprocedure Main();\nbegin\n  X := ;\nend;\n");
  TK_UDUnit* unit = nullptr;
  EXPECT_EQ(K_CompileSPLUnitFile(bad, unit, false, true), K_splfNotCompiled);
  // A null pointer tells the caller that there is nothing to release, unlike after a successful
  // compile.
  EXPECT_EQ(unit, nullptr);
}

TEST_F(ScriptFileTest, TestCompile) {
  EXPECT_TRUE(K_TestCompileSPLFile(kFixDir + "hello.spl", true));
  EXPECT_FALSE(K_TestCompileSPLFile(kFixDir + "broken.spl", true));
  EXPECT_FALSE(K_TestCompileSPLFile(kFixDir + "no_such.spl", true));
  // without the unit line rule a file with no unit header does not compile
  EXPECT_FALSE(K_TestCompileSPLFile(kFixDir + "nounit.spl", true));
}

TEST_F(ScriptFileTest, SplitScriptParam) {
  struct Case {
    const char* param;
    const char* file;
    const char* routine;
  };
  // In "job.splMain" the character after ".spl" is dropped as the separator although it is a
  // letter, which leaves "ain"; "job.SPL;Go" loses its ";" the same way and its ending comes back
  // in lower case. A single character after the ending, as in "job.splx", or a colon there leaves
  // the whole text as the file name.
  const Case cases[] = {
      {"C:\\s\\job.spl,Main", "C:\\s\\job.spl", "Main"},
      {"job.splMain", "job.spl", "ain"},
      {"C:\\s\\job.spl:Main", "C:\\s\\job.spl:Main", ""},
      {"job.txt", "job.txt", ""},
      {"job.SPL;Go", "job.spl", "Go"},
      {"job.splx", "job.splx", ""},
      {"job.spl", "job.spl", ""},
      {"/a/b.c/job", "/a/b.c/job", ""},
  };
  for (const Case& c : cases) {
    std::string file, routine;
    K_SplitScriptParam(c.param, file, routine);
    EXPECT_EQ(file, c.file) << c.param;
    EXPECT_EQ(routine, c.routine) << c.param;
  }
}

TEST_F(ScriptFileTest, RunScriptParamFailureLines) {
  // An empty parameter answers false without a failure line, so silence does not mean success.
  EXPECT_FALSE(K_RunScriptParam(""));
  EXPECT_TRUE(g_failures.empty());

  std::string missing = kFixDir + "no_such.spl,Main";
  EXPECT_FALSE(K_RunScriptParam(missing));
  std::string broken = kFixDir + "broken.spl,Main";
  EXPECT_FALSE(K_RunScriptParam(broken));
  EXPECT_FALSE(K_RunScriptParam(kFixDir + "hello.spl,Nope", true));
  EXPECT_FALSE(K_RunScriptParam(kFixDir + "runtime_error.spl,Main"));
  // Four failed calls give five lines, since a run-time error adds its message after the line that
  // names the routine. The file and compile lines quote the whole parameter, ",Main" included.
  ASSERT_EQ(g_failures.size(), 5u);
  EXPECT_EQ(g_failures[0], "File " + missing + " not found");
  EXPECT_EQ(g_failures[1], "Compile " + broken + " errors");
  EXPECT_EQ(g_failures[2], "Script Nope not found");
  EXPECT_EQ(g_failures[3], "Runtime error in Main");
  EXPECT_FALSE(g_failures[4].empty());

  g_failures.clear();
  EXPECT_TRUE(K_RunScriptParam(kFixDir + "hello.spl,Main", true));
  EXPECT_TRUE(g_failures.empty());
}

// While the script runs, the info watch's warnings and errors (level 1 and
// up) reach the runner's sink too; "FailRun" ends the run with the script's
// own reason; after the run the watch is quiet again.
TEST_F(ScriptFileTest, WarningsAndErrorsOfTheRunReachTheSink) {
  // The parameter names no routine, so Main starts: it is the one routine here without parameters.
  // The two headers without a body stand for built-in routines.
  const std::string file = Temp("echo.spl",
                                "unit #;\nprocedure ShowDump(S: String; Level: Integer);\n"
                                "procedure FailRun(Msg: String);\nprocedure Main();\nbegin\n"
                                "  ShowDump('info', 0);\n  ShowDump('warning', 1);\n  ShowDump('error', 2);\n"
                                "  FailRun('the reason');\n  ShowDump('never', 2);\nend;\n");
  EXPECT_FALSE(K_RunScriptParam(file));
  // Level 0 is filtered out and FailRun stops the script before 'never', which leaves the warning,
  // the error and the two lines of the run-time error.
  ASSERT_EQ(g_failures.size(), 4u);
  EXPECT_EQ(g_failures[0], "warning");
  EXPECT_EQ(g_failures[1], "error");
  EXPECT_EQ(g_failures[2], "Runtime error in Main");
  EXPECT_EQ(g_failures[3].rfind("the reason", 0), 0u) << g_failures[3];
  // Level 2 would have reached the sink during the run; the unchanged count shows that the link
  // ended with it.
  TK_InfoWatch::AddInfoLine(K_InfoWatch, "after the run", 2);
  EXPECT_EQ(g_failures.size(), 4u);
}

TEST_F(ScriptFileTest, FailureLinesReachTheInfoWatch) {
  ASSERT_NE(K_InfoWatch, nullptr);
  // Compared as a difference, because the watch may have counted lines before this point.
  int32_t before = K_InfoWatch->LineCounter;
  EXPECT_FALSE(K_RunScriptParam(kFixDir + "hello.spl,Nope"));
  EXPECT_EQ(K_InfoWatch->LineCounter, before + 1);
}

}  // namespace
