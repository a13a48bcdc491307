// The program p3r. Start-up, then the command parameters decide: Run=<file>
// runs a script in batch mode and ends the program; otherwise Exec=<file>
// runs a script first and the windows would open.
//
// Exit statuses: 0 the Run script ran cleanly, or the main window closed
// after a start without Run; 1 the Run script failed (its failure line is on
// stderr and in the info watch); 2 the windowed mode could not start (no
// display, or a build without the windows).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/k_appenv.h"
#include "app/k_appstart.h"
#include "base/n_memini.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "spl/k_splcomp.h"
#ifdef P3_APP_UI
#include "app/ui/k_appwindow.h"
#endif

namespace {

// The value of parameter Name (name=value, name compared without regard to
// letter case); the first occurrence wins.
std::string ParamValue(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    size_t eq = a.find('=');
    if (eq != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < eq && same; ++k) {
      char x = a[k], y = name[k];
      if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
      same = x == y;
    }
    if (same) return std::string(a.substr(eq + 1));
  }
  return {};
}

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

// Compile errors go where the default display puts them and, one line each,
// to stderr, so that a batch run shows where its script failed.
struct StderrCompileErrors : TK_SPLCompileErrorDisplay {
  void ShowCompileError(TN_UDBase* unit, const std::string& unitName, int32_t column, int32_t row, int32_t length,
                        int32_t pos, const std::string& message) override {
    TK_SPLCompileErrorDisplay::ShowCompileError(unit, unitName, column, row, length, pos, message);
    std::fprintf(stderr, "%s\n", ErrorLine(unitName, column, row, message).c_str());
  }
};

// Batch mode ends without writing the program ini back.
void FreeAll() {
  K_SetSPLCompileErrorDisplay(nullptr);
  K_AppShutDown();
}

}  // namespace

int main(int argc, char** argv) {
  StderrCompileErrors compileErrors;
  K_SetSPLCompileErrorDisplay(&compileErrors);
  try {
    K_AppStartUp(ProgramIniName(argc > 0 ? argv[0] : nullptr));
  } catch (const p3::Exception& e) {
    // A setting that does not parse stops start-up.
    std::fprintf(stderr, "%s\n", p3::Cp1251ToUtf8(e.Message()).c_str());
    FreeAll();
    return 1;
  }

  std::string run = ParamValue(argc, argv, "Run");
  bool runFailed = false;
  if (!run.empty()) {
    if (K_RunScriptParam(run)) {
      // Batch mode: the program ends right after the script.
      FreeAll();
      return 0;
    }
    runFailed = true;
  }
  K_RunScriptParam(ParamValue(argc, argv, "Exec"));

  int status = 2;
  if (!HasDisplay()) {
    std::fprintf(stderr, "no display available\n");
  } else {
#ifdef P3_APP_UI
    // The windows: the program ends when the main window closes.
    status = K_RunMainWindow(argc, argv) == 0 ? 0 : 2;
#else
    std::fprintf(stderr, "the main window is not available in this build\n");
#endif
  }
  if (runFailed) status = 1;
  FreeAll();
  return status;
}
