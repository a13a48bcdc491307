// The program p3r. Start-up, then the command parameters decide: Run=<file>
// runs a script in batch mode and ends the program; otherwise Exec=<file>
// runs a script first and the windows would open.
//
// Exit statuses: 0 the Run script ran cleanly, or the main window closed
// after a start without Run (or a script asked the program to end); 1 the
// Run script failed (its failure line is on stderr and in the info watch),
// the main window could not open for want of what it needs, or an exception
// reached main; 2 the windowed mode could not start (no display, or a build
// without the windows). Only the windowed end writes
// the program ini back (and the SPL binary file); batch mode writes nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/environment.h"
#include "app/startup.h"
#include "base/ini_values.h"
#include "draw/office_backend.h"
#include "platform/exceptions.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "spl/compiler.h"
#include "spl/hooks.h"
#include "spl/routine_table.h"
#ifdef P3_APP_UI
#include "app/ui/app_window.h"
#include "editors/ui/install.h"
#endif
#ifdef P3_DRAW_GUI
#include <QtGui/QGuiApplication>

#include <memory>

#include "comp/gui/dynamic_picture.h"
#include "comp/gui/picture_components.h"
#include "draw/gui/gui_install.h"
#include "raster/gui/picture_actions.h"
#endif

namespace {

bool HasDisplay() {
  const char* vars[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  for (const char* v : vars) {
    const char* s = std::getenv(v);
    if (s && *s) return true;
  }
  return false;
}

// The program ini: the program's file name (as started, made absolute) with
// its extension replaced by ".ini".
std::string ProgramIniName(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe;
  if (argv0 && std::string_view(argv0).find('/') != std::string_view::npos)
    exe = std::filesystem::absolute(argv0, ec);
  else
    exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (exe.empty()) exe = "p3r";
  exe.replace_extension(".ini");
  return exe.string();
}

// A line for the user on stderr, in the terminal's character set.
void StderrLine(const std::string& cp1251) { p3::WriteStderrLine(p3::Cp1251ToTerminal(cp1251)); }

// Compile errors go where the default display puts them and, one line each,
// to stderr, so that a batch run shows where its script failed.
TK_SPLCompileErrorHooks StderrCompileErrors() {
  TK_SPLCompileErrorHooks h;
  h.ShowCompileError = [](TN_UDBase* unit, const std::string& unitName, int32_t column, int32_t row, int32_t length,
                          int32_t pos, const std::string& message) {
    K_ShowSPLCompileError({}, unit, unitName, column, row, length, pos, message);
    StderrLine(K_SPLCompileErrorLine(unitName, column, row, message));
  };
  return h;
}

// The end of the program. Only the windowed end (the main window closed)
// saves: the SPL binary file and the file objects, then the program ini;
// batch mode and a start that could not open its windows write nothing.
void FreeAll(bool save) {
  K_SetSPLCompileErrorHooks({});
  K_AppShutDown(save);
}

// A command parameter (name compared without regard to letter case).
std::string Param(const char* name) { return K_CMDParams ? K_CMDParams->Values(name) : std::string(); }

int RunProgram(int argc, char** argv);

#ifdef P3_DRAW_GUI
// The Qt application of a batch run that draws: made on the offscreen
// platform (as QT_QPA_PLATFORM=offscreen would) before the first drawing,
// only when none exists; freed after everything else. A script that draws
// nothing starts none.
std::unique_ptr<QGuiApplication> g_batchApp;
int g_batchArgc = 3;
char g_arg0[] = "p3r", g_arg1[] = "-platform", g_arg2[] = "offscreen";
char* g_batchArgv[] = {g_arg0, g_arg1, g_arg2, nullptr};

void PrepareBatchDrawing() {
  if (QCoreApplication::instance()) return;
  g_batchApp = std::make_unique<QGuiApplication>(g_batchArgc, g_batchArgv);
}
#endif

}  // namespace

// No exception leaves the program: one that gets this far is reported and
// ends it with status 1.
int main(int argc, char** argv) {
  try {
    const int status = RunProgram(argc, argv);
#ifdef P3_DRAW_GUI
    g_batchApp.reset();
#endif
    return status;
  } catch (const p3::Exception& e) {
    StderrLine("p3r: " + e.Message());
  } catch (const std::exception& e) {
    StderrLine(std::string("p3r: ") + e.what());
  } catch (...) {
    StderrLine("p3r: unknown exception");
  }
  return 1;
}

namespace {

int RunProgram(int argc, char** argv) {
  K_SetSPLCompileErrorHooks(StderrCompileErrors());  // the start-up units' errors too
#ifdef P3_DRAW_GUI
  // The picture and DIB component classes join the start-up's registration.
  N_InstallPictureClasses();
  // CreateGif converts pictures through the raster objects.
  N_InstallRasterGuiActions();
  N_InstallDynPictClass();
#endif
  try {
    K_AppStartUp(ProgramIniName(argc > 0 ? argv[0] : nullptr));
  } catch (const p3::Exception& e) {
    // A setting that does not parse stops start-up.
    StderrLine(e.Message());
    FreeAll(false);
    return 1;
  }

  // Documents and workbooks are made by LibreOffice when it is installed;
  // without it a document run says that no word processor is found. The
  // environment switch P3_NO_OFFICE=1 leaves it out also where it is
  // installed (runs that must not start it, tests of the run without it).
  const char* noOffice = std::getenv("P3_NO_OFFICE");
  if (!noOffice || std::string_view(noOffice) != "1") N_InstallOfficeBackend();
  std::string run = Param("Run");
#ifdef P3_DRAW_GUI
  // New canvases draw on the raster device and pictures are written
  // through Qt; a batch run makes its Qt application when it first draws.
  if (!run.empty()) N_InstallDrawGuiOutputs(&PrepareBatchDrawing);
  else N_InstallDrawGuiOutputs();  // the windowed install makes the same
#endif
  bool runFailed = false;
  if (!run.empty()) {
    if (K_RunScriptParam(run)) {
      // Batch mode: the program ends right after the script.
      FreeAll(false);
      return 0;
    }
    runFailed = true;
  }
  K_RunScriptParam(Param("Exec"));

  int status = 2;
  bool windowClosed = false;
  if (K_SPLTerminateRequested) {
    // a script asked the program to end ("ApplicationTerminate"): the
    // windows never open
    status = runFailed ? 1 : 0;
  } else if (!HasDisplay()) {
    StderrLine("no display available");
  } else {
#ifdef P3_APP_UI
#ifdef P3_DRAW_GUI
    // A failed Run script that drew made the offscreen application; the
    // windows make their own.
    g_batchApp.reset();
#endif
    // The windows: the program ends when the main window closes.
    const int rc = K_RunMainWindow(argc, argv);
    status = rc == 0 ? 0 : rc == K_MainWindowNotOpened ? 1 : 2;
    windowClosed = rc == 0;
#else
    StderrLine("the main window is not available in this build");
#endif
  }
  if (runFailed) status = 1;
  FreeAll(windowClosed);
  return status;
}

}  // namespace
