// The program p3r run as a process: batch runs of fixture scripts, each
// failure's line on stderr and the exit status.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "program_folder.h"

namespace {

const std::string kFix = std::string(P3_FIXTURES) + "/app/";

struct ProcResult {
  int status = -1;  // exit status; -1 when the process did not exit normally
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The test process's own program folder (see program_folder.h), made once.
std::string OwnProgram() {
  static const std::string exe =
      p3test::MakeProgramFolder(testing::TempDir() + "p3r_prog_" + std::to_string(::getpid())).string();
  return exe;
}

struct OwnProgramCleanup : testing::Environment {
  void TearDown() override {
    std::filesystem::remove_all(testing::TempDir() + "p3r_prog_" + std::to_string(::getpid()) + "/");
  }
};
[[maybe_unused]] testing::Environment* const kOwnProgramCleanup =
    testing::AddGlobalTestEnvironment(new OwnProgramCleanup);

// Runs p3r with the given arguments; display is the value of
// QT_QPA_PLATFORM, or empty for a machine with no display at all.
// exe: the program to start (default the test's own program folder); prefix:
// a command in front of it (such as a time limit).
ProcResult RunP3R(const std::string& args, const std::string& display = {}, const std::string& exe = OwnProgram(),
                  const std::string& prefix = {}) {
  // The process id keeps runs of several checkouts on one machine apart.
  std::string errFile = testing::TempDir() + "p3r_stderr_" + std::to_string(::getpid()) + "_" +
                        testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  if (!display.empty()) cmd += "QT_QPA_PLATFORM=" + display + " ";
  cmd += prefix + "'" + exe + "' " + args + " 2>'" + errFile + "' >/dev/null";
  int w = std::system(cmd.c_str());
  ProcResult r;
  if (w != -1 && WIFEXITED(w)) r.status = WEXITSTATUS(w);
  r.err = ReadAll(errFile);
  std::remove(errFile.c_str());
  return r;
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(P3RProgram, RunsTheNamedRoutineAndExitsZero) {
  ProcResult r = RunP3R("'Run=" + kFix + "hello.spl,Main'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "hello from p3r")) << r.err;
  EXPECT_FALSE(Has(r.err, "first routine ran")) << r.err;
  EXPECT_FALSE(Has(r.err, "no display available")) << r.err;
}

TEST(P3RProgram, RoutineNameAfterAnyOneSeparatorAndExtensionCase) {
  ProcResult r = RunP3R("'Run=" + kFix + "hello.SPL;First'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "first routine ran")) << r.err;
}

TEST(P3RProgram, WithoutRoutineNameRunsTheLastParameterlessRoutine) {
  // Twice is a function, so Main (after First) is the one started.
  ProcResult r = RunP3R("'Run=" + kFix + "hello.spl'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "hello from p3r")) << r.err;
  EXPECT_FALSE(Has(r.err, "first routine ran")) << r.err;
}

TEST(P3RProgram, ScriptWithoutUnitLineRuns) {
  ProcResult r = RunP3R("'Run=" + kFix + "nounit.spl,Main'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "no unit line")) << r.err;
}

TEST(P3RProgram, RunSucceedsWithADisplayToo) {
  ProcResult r = RunP3R("'Run=" + kFix + "hello.spl,Main'", "offscreen");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "hello from p3r")) << r.err;
}

TEST(P3RProgram, MissingFile) {
  std::string param = kFix + "no_such_script.spl,Main";
  ProcResult r = RunP3R("'Run=" + param + "'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "File " + param + " not found\n")) << r.err;
  // the run's own reason ends the output, without the windowed branch's
  EXPECT_FALSE(Has(r.err, "no display available")) << r.err;
}

TEST(P3RProgram, CompileErrors) {
  std::string param = kFix + "broken.spl,Main";
  ProcResult r = RunP3R("'Run=" + param + "'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "Compile " + param + " errors\n")) << r.err;
  // where it failed: the compiler's line, with the unit, row and column
  EXPECT_TRUE(Has(r.err, "Unit \"Broken\" row 5 pos ")) << r.err;
  EXPECT_FALSE(Has(r.err, "no display available")) << r.err;
}

// The failure lines go to the log file named in section "Dump" of the
// program ini, which lies next to the program under its name with ".ini".
TEST(P3RProgram, FailureLinesReachTheDumpFile) {
  std::string dir = testing::TempDir() + "p3r_dumpdir_" + std::to_string(::getpid()) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(P3R_EXE, dir + "p3r");
  std::string dump = dir + "dump.txt";
  std::ofstream(dir + "p3r.ini") << "[Dump]\nDumpFile=" << dump << "\n";
  std::string param = kFix + "no_such_script.spl,Main";
  ProcResult r = RunP3R("'Run=" + param + "'", {}, dir + "p3r");
  EXPECT_EQ(r.status, 1) << r.err;
  std::string log = ReadAll(dump);
  EXPECT_TRUE(Has(log, "File " + param + " not found")) << log;
  ProcResult rt = RunP3R("'Run=" + kFix + "runtime_error.spl,Main'", {}, dir + "p3r");
  EXPECT_EQ(rt.status, 1) << rt.err;
  log = ReadAll(dump);
  EXPECT_TRUE(Has(log, "Runtime error in Main")) << log;
  EXPECT_TRUE(Has(log, "Empty array or wrong operand type")) << log;  // the message follows
  std::filesystem::remove_all(dir);
}

// The program's message log feeds the info log: a batch answer (here a
// plain message) is kept in the dump file as well as on stderr, where its
// user reads it once.
TEST(P3RProgram, BatchAnswersReachStderrAndTheDumpFile) {
  std::string dir = testing::TempDir() + "p3r_answers_" + std::to_string(::getpid()) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(P3R_EXE, dir + "p3r");
  const std::string dump = dir + "dump.txt";
  std::ofstream(dir + "p3r.ini") << "[Dump]\nDumpFile=" << dump << "\n";
  ProcResult r = RunP3R("'Run=" + kFix + "hello.spl,Main'", {}, dir + "p3r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "hello from p3r\n");
  const std::string log = ReadAll(dump);
  EXPECT_TRUE(Has(log, "hello from p3r")) << log;
  std::filesystem::remove_all(dir);
}

TEST(P3RProgram, CommentBeforeUnitLineDoesNotCompile) {
  std::string param = kFix + "comment_first.spl";
  ProcResult r = RunP3R("'Run=" + param + "'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "Compile " + param + " errors\n")) << r.err;
}

TEST(P3RProgram, MissingRoutine) {
  ProcResult r = RunP3R("'Run=" + kFix + "hello.spl,Nope'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "Script Nope not found\n")) << r.err;
}

TEST(P3RProgram, FunctionIsNotARunnableRoutine) {
  ProcResult r = RunP3R("'Run=" + kFix + "hello.spl,Twice'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "Script Twice not found\n")) << r.err;
}

TEST(P3RProgram, EmptyFileHasNoRoutine) {
  ProcResult r = RunP3R("'Run=" + kFix + "empty.spl'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "Script  not found\n")) << r.err;
}

TEST(P3RProgram, RuntimeErrorIsAFailure) {
  ProcResult r = RunP3R("'Run=" + kFix + "runtime_error.spl,Main'");
  EXPECT_EQ(r.status, 1) << r.err;
  size_t at = r.err.find("Runtime error in Main\n");
  ASSERT_NE(at, std::string::npos) << r.err;
  // The error's message follows on its own, non-empty line.
  size_t next = at + std::string("Runtime error in Main\n").size();
  ASSERT_LT(next, r.err.size()) << r.err;
  EXPECT_NE(r.err[next], '\n') << r.err;
}

// A plain message is the message itself on stderr, as the README shows.
TEST(P3RProgram, PlainMessageIsTheTextAlone) {
  ProcResult r = RunP3R("'Run=" + kFix + "../../../data/sample/hello.spl,Main'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Hello from p3r: 10! = 3628800\n");
}

// A program folder that cannot be written (an installed program): the info
// log goes to the user's state folder, and stderr says where, once.
TEST(P3RProgram, ReadOnlyProgramFolderLogsToTheStateFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = testing::TempDir() + "p3r_readonly_" + std::to_string(::getpid());
  const fs::path exe = p3test::MakeProgramFolder(dir / "prog");
  const fs::path home = dir / "home", state = dir / "state";
  for (const fs::path& d : {home, state}) {
    fs::create_directories(d);
    fs::permissions(d, fs::perms::all);  // the unprivileged user below writes there
  }
  fs::permissions(dir / "prog", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // root writes anywhere: the program then runs as an unprivileged user
  const std::string user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  struct Case {
    std::string env;
    fs::path log;
  } cases[] = {
      {"XDG_STATE_HOME=" + state.string() + " HOME=" + home.string(), state / "p3r" / "p3r_log.txt"},
      {"-u XDG_STATE_HOME HOME=" + home.string(), home / ".local" / "state" / "p3r" / "p3r_log.txt"},
  };
  for (const Case& c : cases) {
    const std::string param = kFix + "no_such_script.spl,Main";
    ProcResult r = RunP3R("'Run=" + param + "'", {}, exe.string(), "env " + c.env + " " + user);
    EXPECT_EQ(r.status, 1) << c.env << "\n" << r.err;
    EXPECT_FALSE(fs::exists(dir / "prog" / "p3r_log.txt"));
    const std::string notice = "the info log is " + c.log.string() + "\n";
    const size_t at = r.err.find(notice);
    EXPECT_NE(at, std::string::npos) << c.env << "\n" << r.err;
    EXPECT_EQ(r.err.find(notice, at + 1), std::string::npos) << "said once\n" << r.err;
    EXPECT_TRUE(Has(ReadAll(c.log.string()), "File " + param + " not found")) << c.env;
  }
  fs::permissions(dir / "prog", fs::perms::owner_all, fs::perm_options::add);
  fs::remove_all(dir);
}

// The run's own temporary folder in a temporary folder other users share:
// a link planted at the name a run's process id gives (<temp>/p3tmp<pid>,
// which anyone can foresee) or at a name of the run folders' own form is
// never followed, so the folder it points to keeps everything; the user's
// own folders of runs whose process has ended are swept, those of a live
// process and of another user stay; the run leaves no folder of its own.
TEST(P3RProgram, RunTemporaryFolderFollowsNoLinkAndSweepsOnlyItsOwn) {
  namespace fs = std::filesystem;
  const fs::path dir = testing::TempDir() + "p3r_runtmp_" + std::to_string(::getpid());
  fs::remove_all(dir);
  const fs::path tmp = dir / "tmp", victim = dir / "victim";
  fs::create_directories(tmp);
  fs::create_directories(victim / "sub");
  std::ofstream(victim / "keep.txt") << "kept";
  std::ofstream(victim / "sub" / "deep.txt") << "kept";
  // a process id whose process has ended
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string D = std::to_string(dead);
  const fs::path link = tmp / ("p3tmp" + D + ".aaaaaa"), stale = tmp / ("p3tmp" + D + ".bbbbbb"),
                 live = tmp / ("p3tmp" + std::to_string(::getpid()) + ".cccccc"),
                 foreign = tmp / ("p3tmp" + D + ".dddddd");
  fs::create_directory_symlink(victim, link);
  fs::create_directories(stale / "inner");
  std::ofstream(stale / "inner" / "left.txt") << "left by a killed run";
  fs::create_directories(live);
  // root can give a folder to another user; others test without one
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  // the shell plants a link at its own process id's name, then becomes p3r
  const std::string errFile = (dir / "err.txt").string();
  const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR='" +
                          tmp.string() + "' sh -c 'ln -s \"$1\" \"$TMPDIR/p3tmp$$\" && exec \"$2\" \"$3\"' sh '" +
                          victim.string() + "' '" + OwnProgram() + "' 'Run=" + kFix + "hello.spl,Main' 2>'" + errFile +
                          "' >/dev/null";
  const int w = std::system(cmd.c_str());
  const std::string err = ReadAll(errFile);
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0) << err;
  EXPECT_TRUE(Has(err, "hello from p3r")) << err;
  // the folder behind both links keeps all it had
  EXPECT_EQ(ReadAll((victim / "keep.txt").string()), "kept");
  EXPECT_EQ(ReadAll((victim / "sub" / "deep.txt").string()), "kept");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(stale)) << "the user's folder of an ended run is swept";
  EXPECT_TRUE(fs::is_directory(live));
  if (asRoot) {
    EXPECT_TRUE(fs::is_directory(foreign));
  }
  // the planted link is where it was; the run's own folder has gone
  std::string runPid;
  for (const auto& e : fs::directory_iterator(tmp)) {
    const std::string n = e.path().filename().string();
    if (fs::is_symlink(e.symlink_status()) && n.find('.') == std::string::npos) runPid = n.substr(5);
  }
  ASSERT_FALSE(runPid.empty()) << "the planted link has gone";
  for (const auto& e : fs::directory_iterator(tmp))
    EXPECT_NE(e.path().filename().string().rfind("p3tmp" + runPid + ".", 0), 0u) << e.path();
  fs::remove_all(dir);
}

TEST(P3RProgram, NoRunAndNoDisplay) {
  ProcResult r = RunP3R("");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(Has(r.err, "no display available\n")) << r.err;
}

#ifdef P3_APP_UI
// With a display the main window opens and the message loop runs until it
// closes: the process is still there when the time limit ends it (status 124).
TEST(P3RProgram, WithADisplayTheWindowOpens) {
  ProcResult r = RunP3R("", "offscreen", OwnProgram(), "timeout -s TERM 6 ");
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_FALSE(Has(r.err, "no display available")) << r.err;
}

// A failed Run does not end the program: the failure is reported and the
// windows open. The report is awaited (on a busy machine the instrumented
// program's start took over 6 s); the process is still there a while after
// it, in the window's loop, and is then ended.
TEST(P3RProgram, FailedRunGoesOnToTheWindow) {
  const std::string param = kFix + "no_such_script.spl,Main", line = "File " + param + " not found\n";
  const std::string base = testing::TempDir() + "p3r_failed_run_" + std::to_string(::getpid());
  const std::string errFile = base + ".err", pidFile = base + ".pid";
  // $! is the program's own process: the subshell and env replace themselves
  const std::string cmd = "(exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" + OwnProgram() +
                          "' 'Run=" + param + "' 2>'" + errFile + "' >/dev/null) & echo $! >'" + pidFile + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const pid_t pid = pid_t(std::stol(ReadAll(pidFile)));
  const auto alive = [pid] { return ::kill(pid, 0) == 0; };
  std::string err;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (alive() && !Has(err, line) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    err = ReadAll(errFile);
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const bool stillAlive = alive();
  ::kill(pid, SIGKILL);
  while (alive()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  err = ReadAll(errFile);
  std::remove(errFile.c_str());
  std::remove(pidFile.c_str());
  EXPECT_TRUE(stillAlive) << err;
  EXPECT_TRUE(Has(err, line)) << err;
}
#else
TEST(P3RProgram, WithADisplayButNoWindowsInTheBuild) {
  ProcResult r = RunP3R("", "offscreen");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(Has(r.err, "the main window is not available in this build\n")) << r.err;
}
#endif

TEST(P3RProgram, ExecRunsBeforeTheWindowedBranch) {
  ProcResult r = RunP3R("'Exec=" + kFix + "hello.spl,First'");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(Has(r.err, "first routine ran")) << r.err;
  EXPECT_TRUE(Has(r.err, "no display available\n")) << r.err;
}

TEST(P3RProgram, ExecFailureIsReportedAndIgnored) {
  std::string param = kFix + "broken.spl,Main";
  ProcResult r = RunP3R("'Exec=" + param + "'");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(Has(r.err, "Compile " + param + " errors\n")) << r.err;
}

// A batch script of the list, vector and set routines writes its results
// through a string list saved to the file named by the command parameter
// Out; the file matches the golden one.
TEST(P3RProgram, ListVectorAndSetRoutinesEndToEnd) {
  std::string dir = testing::TempDir() + "p3r_lists_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(dir);
  std::string out = dir + "out.txt";
  ProcResult r = RunP3R("'Run=" + kFix + "spl_lists.spl,Main' 'Out=" + out + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got = ReadAll(out), want = ReadAll(kFix + "spl_lists.golden");
  // the golden file ends its lines with LF; the saved list with CR LF and no final break
  std::string norm;
  for (char ch : got)
    if (ch != '\r') norm += ch;
  EXPECT_EQ(norm + "\n", want);
  std::filesystem::remove_all(dir);
}

}  // namespace
