// The entry of the window module p3r_windows.so (see app/windows_module.h):
// the Qt parts' installs and the main window, and the offscreen Qt
// application of a batch run that draws. Linked with every gui and ui
// library; the program opens it on first use.
#include <QtGui/QGuiApplication>

#include <chrono>
#include <memory>
#include <set>

#include "app/windows_module.h"
#include "comp/gui/dynamic_picture.h"
#include "comp/gui/picture_components.h"
#include "draw/gui/gui_install.h"
#include "platform/process_threads.h"
#include "raster/gui/picture_actions.h"
#ifdef P3_APP_UI
#include "app/ui/app_window.h"

static_assert(K_MainWindowNotOpened == K_ModuleMainWindowNotOpened, "the program reads this answer");
#endif

static_assert(N_UDDynPictCreatorCI == 119, "app/windows_module.cpp registers its stand-in under this code");

namespace {

// The Qt application of a batch run that draws: made on the offscreen
// platform (as QT_QPA_PLATFORM=offscreen would) before the first drawing,
// only when none exists; freed after everything else. A script that draws
// nothing starts none.
std::unique_ptr<QGuiApplication> g_batchApp;
int g_batchArgc = 3;
char g_arg0[] = "p3r", g_arg1[] = "-platform", g_arg2[] = "offscreen";
char* g_batchArgv[] = {g_arg0, g_arg1, g_arg2, nullptr};
// The process's threads when the batch application was made.
std::set<long> g_threadsBefore;

void PrepareBatchDrawing() {
  if (QCoreApplication::instance()) return;
  g_threadsBefore = p3::ProcessThreadIds();
  g_batchApp = std::make_unique<QGuiApplication>(g_batchArgc, g_batchArgv);
}

void InstallClasses() {
  // The picture and DIB component classes join the registration.
  N_InstallPictureClasses();
  // CreateGif converts pictures through the raster objects.
  N_InstallRasterGuiActions();
  N_InstallDynPictClass();
}

// New canvases draw on the raster device and pictures are written through
// Qt; a batch run makes its Qt application when it first draws.
void InstallOutputs(bool Batch) {
  if (Batch) N_InstallDrawGuiOutputs(&PrepareBatchDrawing);
  else N_InstallDrawGuiOutputs();  // the windowed install makes the same
}

// The drawing's worker threads (the application's thread pool) are ended
// as the application is freed, but a thread Qt has waited for may still be
// ending (letting go of its stack and its thread-local data) a moment
// later, the longer the busier the machine: the program must not go on to
// its end beside it (its exit handlers, a leak check among them, would meet
// a thread half gone). So the threads made since the application was made
// are awaited, for at most 5 s.
void FreeBatchApp() {
  if (!g_batchApp) return;
  g_batchApp.reset();
  p3::AwaitThreadsEnded(g_threadsBefore, std::chrono::milliseconds(5000));
}

const TK_WindowsModule kModule = {
    &InstallClasses,
    &InstallOutputs,
#ifdef P3_APP_UI
    &K_RunMainWindow,
#else
    nullptr,
#endif
    &FreeBatchApp,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TK_WindowsModule* p3r_windows_module() { return &kModule; }
