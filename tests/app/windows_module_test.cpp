// The program's Qt parts live in the window module beside it (p3r_windows.so),
// opened only when a run needs them: batch runs of p3r as processes, the
// libraries each loads read from the dynamic loader's own account
// (LD_DEBUG=files), and a copy of the program without the module.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_folder.h"

namespace windowsmoduletest {

namespace fs = std::filesystem;
const std::string kCompFix = std::string(P3_FIXTURES) + "/comp/";
const std::string kAppFix = std::string(P3_FIXTURES) + "/app/";

// Opens the fixture archive whose root holds a DIB and a picture component
// (classes of the module) and, with Draw, writes its picture out.bmp.
std::string PicturesScript(bool Draw) {
  std::string s =
      "unit PicturesOnly;\nuses K_Routines;\nprocedure Main();\nbegin\n"
      "  AddStrToFile('out.txt', 'open ' + IntegerToString(OpenCurArchive('pictures.sdt')));\n";
  if (Draw) s += "  AddStrToFile('out.txt', 'exec ' + IntegerToString(ExecComp(UDP('CA:\\UserRoot\\Picture'))));\n";
  return s + "end;\n";
}

struct WindowModuleRun : p3test::ProgramFolderTest {
  WindowModuleRun() : ProgramFolderTest("p3r_window_module_") {}
  std::string loads;  // the loader's lines of the libraries it loaded
  // Runs exe in dir on Run=param with the loader's account of its files.
  int Run(const fs::path& program, const std::string& param) {
    for (const char* f : {"pictures.sdt", "b.bmp"})
      fs::copy_file(kCompFix + f, dir / f, fs::copy_options::overwrite_existing);
    fs::remove(dir / "out.txt");
    fs::remove(dir / "out.bmp");
    const fs::path errFile = dir / "stderr.txt", ldFile = dir / "ld";
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("ld.", 0) == 0) fs::remove(e.path());
    const std::string cmd = "cd '" + dir.string() +
                            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_DEBUG=files LD_DEBUG_OUTPUT='" +
                            ldFile.string() + "' '" + program.string() + "' 'Run=" + param + "' 2>'" +
                            errFile.string() + "' >/dev/null";
    const int w = std::system(cmd.c_str());
    err = p3test::ReadWholeFile(errFile);
    loads.clear();
    // one file per process (ld.<pid>)
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("ld.", 0) == 0) loads += p3test::ReadWholeFile(e.path());
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  bool Loaded(const std::string& file) const { return loads.find("file=" + file) != std::string::npos; }
  std::string Out() const { return p3test::ReadWholeFile(dir / "out.txt"); }
};

// Each run: what it does, whether the module (and Qt with it) is loaded and
// what the script wrote.
TEST_F(WindowModuleRun, QtIsLoadedOnlyByRunsThatNeedIt) {
  struct Case {
    const char* what;
    std::string script;  // written to dir/case.spl; empty: the fixture hello.spl
    bool module;
    const char* out;
  };
  const Case cases[] = {
      {"a script that draws nothing", "", false, ""},
      {"an archive with the module's classes opened", PicturesScript(false), true, "open 0\r\n"},
      {"the archive's picture drawn and written", PicturesScript(true), true, "open 0\r\nexec 0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string param = kAppFix + "hello.spl,Main";
    if (!c.script.empty()) {
      std::ofstream(dir / "case.spl", std::ios::binary) << c.script;
      param = (dir / "case.spl").string() + ",Main";
    }
    ASSERT_EQ(Run(exe, param), 0) << err;
    ASSERT_TRUE(Loaded("libc.so")) << "no account of the loaded files:\n" << loads.substr(0, 2000);
    EXPECT_EQ(Loaded("libQt6Core.so"), c.module) << loads.substr(0, 4000);
    EXPECT_EQ(Loaded("libQt6Gui.so"), c.module);
    EXPECT_EQ(loads.find("p3r_windows.so") != std::string::npos, c.module);
    // The widgets come with the module; no batch run starts a window.
    EXPECT_EQ(Out(), c.out);
    if (c.script.empty()) {
      EXPECT_NE(err.find("hello from p3r"), std::string::npos) << err;
    }
    EXPECT_EQ(fs::exists(dir / "out.bmp"), std::string(c.out).find("exec") != std::string::npos);
  }
}

// A program without its module beside it runs what needs no Qt and refuses,
// with a line naming the missing file, what does.
TEST_F(WindowModuleRun, WithoutTheModuleOnlyRunsThatNeedItFail) {
  // a copy (not a link: the module is looked for beside the program's own
  // file) in a folder of its own, with the program ini and the data folder
  const fs::path alone = dir / "alone";
  fs::create_directories(alone);
  fs::copy_file(fs::read_symlink(exe), alone / "p3r");
  fs::copy_file(exe.parent_path() / "p3r.ini", alone / "p3r.ini");
  fs::create_directory_symlink(fs::path(P3R_EXE).parent_path() / "data", alone / "data");

  ASSERT_EQ(Run(alone / "p3r", kAppFix + "hello.spl,Main"), 0) << err;
  EXPECT_NE(err.find("hello from p3r"), std::string::npos) << err;
  EXPECT_FALSE(Loaded("libQt6Core.so"));

  std::ofstream(dir / "case.spl", std::ios::binary) << PicturesScript(true);
  EXPECT_EQ(Run(alone / "p3r", (dir / "case.spl").string() + ",Main"), 1) << err;
  EXPECT_NE(err.find("Cannot open the window module " + (alone / "p3r_windows.so").string()), std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dir / "out.bmp"));

  // the windows without their module: the line once, status 3
  const fs::path errFile = dir / "windows_stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" +
                          (alone / "p3r").string() + "' 2>'" + errFile.string() + "' >/dev/null";
  const int w = std::system(cmd.c_str());
  ASSERT_TRUE(w != -1 && WIFEXITED(w));
  EXPECT_EQ(WEXITSTATUS(w), 3);
  const std::string windowsErr = p3test::ReadWholeFile(errFile);
  const std::string line = "Cannot open the window module " + (alone / "p3r_windows.so").string();
  const size_t at = windowsErr.find(line);
  EXPECT_NE(at, std::string::npos) << windowsErr;
  EXPECT_EQ(windowsErr.find(line, at + 1), std::string::npos) << "said twice:\n" << windowsErr;
}

}  // namespace windowsmoduletest
