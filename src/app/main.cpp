// The program p3r. Start-up, then the command parameters decide: Run=<file>
// runs a script in batch mode and ends the program; otherwise Exec=<file>
// runs a script first and the windows would open; WriteUnits=1 writes the
// SPL binary file of the start-up units and ends the program.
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
#include "app/startup_units.h"
#include "base/ini_values.h"
#include "draw/office_backend.h"
#include "platform/exceptions.h"
#include "platform/process_threads.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "spl/compiler.h"
#include "spl/hooks.h"
#include "spl/routine_table.h"
#ifdef P3_WINDOWS_MODULE
#include "app/windows_module.h"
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
// The process ends right after: the compiled units stay in memory.
void FreeAll(bool save) {
  K_SetSPLCompileErrorHooks({});
  K_AppShutDown(save, true);
}

// A command parameter (name compared without regard to letter case).
std::string Param(const char* name) { return K_CMDParams ? K_CMDParams->Values(name) : std::string(); }

int RunProgram(int argc, char** argv);

#ifdef P3_WINDOWS_MODULE
// The offscreen Qt application of a batch run that drew (made by the window
// module) is freed after everything else.
void FreeBatchApp() {
  if (const TK_WindowsModule* m = K_WindowsModuleIfOpen()) m->FreeBatchApp();
}
#endif

}  // namespace

// No exception leaves the program: one that gets this far is reported and
// ends it with status 1.
int main(int argc, char** argv) {
  // before anything starts a thread: the end waits for threads still ending
  p3::AwaitEndingThreadsAtExit();
  try {
    const int status = RunProgram(argc, argv);
#ifdef P3_WINDOWS_MODULE
    FreeBatchApp();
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
#ifdef P3_WINDOWS_MODULE
  // The picture, DIB and dynamic picture classes join the start-up's
  // registration, and CreateGif converts pictures; all of them in the window
  // module, opened when the first such object is made.
  K_InstallWindowsModuleClasses();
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
  // WriteUnits=1 (the build's step after it copied the data beside the
  // program): the start-up units are written to the SPL binary file, for
  // later starts (batch runs too) to read instead of compiling them, and the
  // program ends; status 1 when the file could not be written (the info
  // log says why).
  if (!Param("WriteUnits").empty()) {
    const bool written = K_SaveSPLBinFile();
    FreeAll(false);
    return written ? 0 : 1;
  }
  const char* noOffice = std::getenv("P3_NO_OFFICE");
  if (!noOffice || std::string_view(noOffice) != "1") N_InstallOfficeBackend();
  std::string run = Param("Run");
#ifdef P3_WINDOWS_MODULE
  // New canvases draw on the raster device and pictures are written
  // through Qt (the window module, opened at the first drawing); a batch
  // run makes its Qt application when it first draws.
  K_InstallWindowsModuleOutputs(!run.empty());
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
    // after a failed Run its own reason is the last word: the windows it
    // would go on to do not exist here
    if (!runFailed) StderrLine("no display available");
  } else {
#ifdef P3_WINDOWS_MODULE
    const TK_WindowsModule* m = nullptr;
    try {
      m = &K_OpenWindowsModule();
    } catch (const p3::Exception&) {
      // the module said why on stderr, once; the status of its own
      status = 3;
    }
    if (m && m->RunMainWindow) {
      // A failed Run script that drew made the offscreen application; the
      // windows make their own.
      m->FreeBatchApp();
      // The windows: the program ends when the main window closes.
      const int rc = m->RunMainWindow(argc, argv);
      status = rc == 0 ? 0 : rc == K_ModuleMainWindowNotOpened ? 1 : 2;
      windowClosed = rc == 0;
    } else if (m) {
      StderrLine("the main window is not available in this build");
    }
#else
    StderrLine("the main window is not available in this build");
#endif
  }
  if (runFailed) status = 1;
  FreeAll(windowClosed);
  return status;
}

}  // namespace
