// The program's window side as a module of its own (p3r_windows.so beside
// the program): every Qt part (pictures, the raster device, the windows),
// opened only when a window opens or a batch run first draws, so that a batch
// run that draws nothing never loads Qt. Used by app/main.cpp; the module's
// entry is app/module/windows_module_entry.cpp.
#pragma once

#include <string>

// What the module gives the program.
struct TK_WindowsModule {
  // The Qt component classes (picture, DIB, dynamic picture creator) and
  // the GIF conversion, registered at once when the start-up ran.
  void (*InstallClasses)();
  // The raster canvas device and the Qt context output; for a batch run
  // (Batch) an offscreen Qt application is made at the first drawing.
  void (*InstallOutputs)(bool Batch);
  // The main window (K_RunMainWindow); nil in a build without windows.
  int (*RunMainWindow)(int& argc, char** argv);
  // Frees the offscreen Qt application of a batch run, if one was made.
  void (*FreeBatchApp)();
};

// RunMainWindow's answer when the main window could not open for want of
// what it needs (K_MainWindowNotOpened of the window side).
inline constexpr int K_ModuleMainWindowNotOpened = -1;

// The entry the module exports (extern "C", found by name).
inline constexpr const char* K_WindowsModuleEntry = "p3r_windows_module";

// Installs the stand-ins that open the module on first use: the Qt component
// classes (called before the start-up, as the classes register there) and
// the GIF conversion.
void K_InstallWindowsModuleClasses();
// After the start-up: the canvas device and the context output open the
// module at the first drawing, picture written or text measured; Batch as in
// InstallOutputs.
void K_InstallWindowsModuleOutputs(bool Batch);
// The module, opened (and installed) at the first call; raises
// p3::Exception naming the file when it cannot be opened.
const TK_WindowsModule& K_OpenWindowsModule();
// The module when it is open, else nil.
const TK_WindowsModule* K_WindowsModuleIfOpen();
// The module's file: p3r_windows.so in the program's folder.
std::string K_WindowsModuleFile();
