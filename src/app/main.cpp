// The program p3r. Start-up, then the command parameters decide: Run=<file>
// runs a script in batch mode and ends the program; otherwise Exec=<file>
// runs a script first and the windows would open.
//
// Exit statuses: 0 the Run script ran cleanly; 1 the Run script failed (its
// failure line is on stderr and in the info watch); 2 the windowed mode could
// not start (no display, or the main window of this build does not exist).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/k_appenv.h"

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

}  // namespace

int main(int argc, char** argv) {
  K_InitEnvironment(-1);

  std::string run = ParamValue(argc, argv, "Run");
  bool runFailed = false;
  if (!run.empty()) {
    if (K_RunScriptParam(run)) {
      // Batch mode: the program ends right after the script.
      K_FreeEnvironment();
      return 0;
    }
    runFailed = true;
  }
  K_RunScriptParam(ParamValue(argc, argv, "Exec"));

  int status = 2;
  if (!HasDisplay())
    std::fprintf(stderr, "no display available\n");
  else
    std::fprintf(stderr, "the main window is not available in this build\n");
  if (runFailed) status = 1;
  K_FreeEnvironment();
  return status;
}
