// Faults a user meets through `p3r Run=`: a failed run going on to a window
// that cannot open, a script that exhausts its memory, errors of a unit's
// initialization and unclosed comments, script-file references in uses
// clauses, results that were wrong, and the routines the program wires
// (subspace indexes, the end request, the folder dialog in batch runs).
// Each test starts p3r in a folder of its own (program_folder.h) and checks
// the exit status, stderr and what the script wrote.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "program_folder.h"

namespace scriptfaults {

namespace fs = std::filesystem;
const std::string kFaults = std::string(P3_FIXTURES) + "/app/faults/";
const std::string kApp = std::string(P3_FIXTURES) + "/app/";

struct ScriptFaults : p3test::ProgramFolderTest {
  ScriptFaults() : ProgramFolderTest("p3r_faults_") {}
  // The program ini with a memory bound for scripts of 256 MiB.
  void BoundScriptMemory() {
    const fs::path ini = dir / "prog" / "p3r.ini";
    std::string text = p3test::ReadWholeFile(ini);
    const size_t at = text.find("SPLMemoryLimit=");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 15, "256");
    std::ofstream(ini, std::ios::binary) << text;
  }
  // The program ini without the lines that name the atlas units.
  void DropAtlasUnits() {
    const fs::path ini = dir / "prog" / "p3r.ini";
    std::ifstream in(ini, std::ios::binary);
    std::string line, out;
    while (std::getline(in, line))
      if (line.rfind("K_AtlasTypes=", 0) != 0 && line.rfind("N_DrawTypes=", 0) != 0) out += line + "\n";
    in.close();
    std::ofstream(ini, std::ios::binary) << out;
  }
  // Runs p3r in the folder with the arguments; display is the value of
  // QT_QPA_PLATFORM ("" for none) and prefix a command in front (a time
  // limit). The exit status; -1 when the process ended by a signal.
  int Run(const std::string& args, const std::string& display = {}, const std::string& prefix = {}) {
    const fs::path errFile = dir / "stderr.txt";
    std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    if (!display.empty()) cmd += "QT_QPA_PLATFORM=" + display + " ";
    cmd += prefix + "'" + exe.string() + "' " + args + " 2>'" + errFile.string() + "' >/dev/null";
    const int w = std::system(cmd.c_str());
    err = p3test::ReadWholeFile(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  int RunScript(const std::string& script, const std::string& display = {}, const std::string& prefix = {}) {
    return Run("'Run=" + kFaults + script + "'", display, prefix);
  }
  std::string Out() { return p3test::ReadWholeFile(dir / "out.txt"); }
  std::string Log() { return p3test::ReadWholeFile(dir / "prog" / "p3r_log.txt"); }
  bool Has(const std::string& text) const { return err.find(text) != std::string::npos; }
};

#ifdef P3_APP_UI
// Every kind of failed run goes on to the window; without the atlas units
// the window cannot open: it says why and the program ends with status 1,
// never by a signal (the time limit would give 124).
TEST_F(ScriptFaults, FailedRunWithoutTheAtlasUnitsEndsWithTheWindowsError) {
  DropAtlasUnits();
  const struct {
    std::string param, line;
  } cases[] = {
      {kApp + "no_such_script.spl,Main", "File " + kApp + "no_such_script.spl,Main not found\n"},
      {kApp + "broken.spl,Main", "Compile " + kApp + "broken.spl,Main errors\n"},
      {kApp + "hello.spl,Nope", "Script Nope not found\n"},
      {kApp + "runtime_error.spl,Main", "Runtime error in Main\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("'Run=" + c.param + "'", "offscreen", "timeout -s TERM 60 "), 1) << c.param << "\n" << err;
    EXPECT_TRUE(Has(c.line)) << err;
    EXPECT_TRUE(Has("The main window cannot open: the SPL type \"")) << err;
  }
  EXPECT_NE(Log().find("The main window cannot open"), std::string::npos);
}

// A script filling string lists stops at its memory bound (256 MiB here,
// the lines counted with the heap's blocks); the lists it held go with the
// failed run and the window still opens: the process is still alive a while
// after the failure is on stderr, and then it is ended. The run may take
// long on a busy machine: the failure is awaited up to the time limit.
TEST_F(ScriptFaults, WindowOpensAfterAScriptThatExhaustedItsMemory) {
  BoundScriptMemory();
  const fs::path errFile = dir / "stderr.txt", pidFile = dir / "pid.txt";
  // $! is the program's own process: the subshell and env replace themselves
  const std::string cmd = "(cd '" + dir.string() +
                          "' && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" + exe.string() +
                          "' 'Run=" + kFaults + "exhaust_memory.spl,Main' 2>'" + errFile.string() +
                          "' >/dev/null) & echo $! >'" + pidFile.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const pid_t pid = pid_t(std::stol(p3test::ReadWholeFile(pidFile)));
  const auto alive = [pid] { return ::kill(pid, 0) == 0; };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
  while (alive() && !Has("Out of memory") && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    err = p3test::ReadWholeFile(errFile);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const bool stillAlive = alive();
  ::kill(pid, SIGKILL);
  while (alive()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  err = p3test::ReadWholeFile(errFile);
  EXPECT_TRUE(stillAlive) << err;
  EXPECT_TRUE(Has("Runtime error in Main\n")) << err;
  EXPECT_TRUE(Has("Out of memory")) << err;
}
#endif

TEST_F(ScriptFaults, BatchRunSurvivesAScriptThatExhaustsItsMemory) {
  BoundScriptMemory();
  EXPECT_EQ(RunScript("exhaust_memory.spl,Main"), 1) << err;
  EXPECT_TRUE(Has("Runtime error in Main\n")) << err;
  EXPECT_TRUE(Has("Out of memory")) << err;
  EXPECT_EQ(Out(), "");
}

// A run-time error of a unit's initialization fails the run before any of
// its routines starts.
TEST_F(ScriptFaults, InitializationErrorFailsTheRun) {
  EXPECT_EQ(RunScript("init_error.spl,Main"), 1) << err;
  const size_t at = err.find("Runtime error in InitFail.____Init\n");
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_NE(err.find("Empty array or wrong operand type", at), std::string::npos) << err;
  EXPECT_EQ(Out(), "");  // Main never ran on the half-set globals
  EXPECT_NE(Log().find("Runtime error in InitFail.____Init"), std::string::npos);
}

// An unclosed "{" would swallow the rest of the unit (here the whole
// initialization section): it is a compile error at the brace.
TEST_F(ScriptFaults, UnclosedCommentIsACompileErrorAtItsBrace) {
  EXPECT_EQ(RunScript("open_comment.spl,Main"), 1) << err;
  EXPECT_TRUE(Has("Compile " + kFaults + "open_comment.spl,Main errors\n")) << err;
  EXPECT_TRUE(Has("Unit \"OpenComment\" row 8 pos ")) << err;
  EXPECT_TRUE(Has("Comment is not closed")) << err;
  EXPECT_EQ(Out(), "");
}

// "uses Name%file": the file, relative to the using file's folder, compiled
// into the unit Name; a file with errors fails the using unit.
TEST_F(ScriptFaults, UsesClauseCompilesTheNamedFile) {
  EXPECT_EQ(RunScript("uses_file.spl,Main"), 0) << err;
  EXPECT_EQ(Out(), "hello from the file unit\r\n");
  EXPECT_EQ(RunScript("uses_broken_file.spl,Main"), 1) << err;
  EXPECT_TRUE(Has("Unit \"BrokenHelper\" row 4 pos ")) << err;
  EXPECT_TRUE(Has("couldn't be compiled because of errors in used units")) << err;
  EXPECT_EQ(Out(), "hello from the file unit\r\n");
}

TEST_F(ScriptFaults, ResultsOfOrdSetLengthClassTagsAndArrayLiterals) {
  EXPECT_EQ(RunScript("wrong_results.spl,Main"), 0) << err;
  EXPECT_EQ(Out(),
            "ord 2 0\r\n"
            "ord of a variable 1\r\n"
            "negative length of empty 0\r\n"
            "negative length of own 3\r\n"
            "lower-case tag -1\r\n"
            "upper-case tag -1\r\n"
            "literal 4 5 6 0 7\r\n");
}

// A byte-order mark selects the decoding into Windows-1251 and is dropped.
TEST_F(ScriptFaults, StringsLoadDecodesMarkedText) {
  const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // UTF-8
  const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
  std::ofstream(dir / "utf8.txt", std::ios::binary) << "\xEF\xBB\xBF" << privet << "\r\nok";
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : std::u16string(u"Привет\r\nok")) {
    utf16 += char(c & 0xFF);
    utf16 += char(c >> 8);
  }
  std::ofstream(dir / "utf16.txt", std::ios::binary) << utf16;
  std::ofstream(dir / "plain.txt", std::ios::binary) << cp1251;
  EXPECT_EQ(RunScript("load_marked.spl,Main"), 0) << err;
  EXPECT_EQ(Out(), "2 " + cp1251 + " ok\r\n2 " + cp1251 + " ok\r\n1 " + cp1251 + "\r\n");
}

// The program installs the subspace routine's hooks: the sample's code space
// has the subspaces World and MapObjs, both of its 177 elements.
TEST_F(ScriptFaults, SubspaceIndexesOfTheSample) {
  EXPECT_EQ(RunScript("subspaces.spl,Main"), 0) << err;
  const std::string out = Out();
  EXPECT_EQ(out.rfind("result 0 length 177 found 177 first ", 0), 0u) << out;
  EXPECT_NE(out.find("\r\nsame 0 0 1 176\r\n"), std::string::npos) << out;
}

// "ApplicationTerminate": the script runs on, and the program ends after it
// instead of opening the windows. "SelectFilePath" answers the path
// unchanged without windows.
TEST_F(ScriptFaults, TerminateRequestEndsTheProgramAfterTheScript) {
  EXPECT_EQ(Run("'Exec=" + kFaults + "terminate.spl,Main'", "offscreen", "timeout -s TERM 20 "), 0) << err;
  EXPECT_EQ(Out(), "script ran on; C:\\kept\\as\\it\\is\r\n");
  EXPECT_FALSE(Has("no display available")) << err;
}

}  // namespace scriptfaults
