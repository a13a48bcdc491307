// The program's side of the window module (see windows_module.h): the file
// opened on first use, and the stand-ins installed in its place until then.
#include "app/windows_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>
#include <optional>

#include "comp/hooks.h"
#include "comp/picture_records.h"
#include "draw/canvas_device.h"
#include "draw/hooks.h"
#include "platform/exceptions.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "raster/hooks.h"
#include "tree/objects.h"

namespace {

const TK_WindowsModule* g_module = nullptr;
// The outputs asked for (with their batch flag) before the module was open.
std::optional<bool> g_outputsBatch;

// The class code of the dynamic picture creator (the module checks it
// against its own).
constexpr int kDynPictCreatorCI = 119;

// A class of the module stands here until its first object is made: then
// the module registers the class itself in the same place.
TN_UDBase* NewByModule(int ClassCode, const TN_UDClassRef& StandIn) {
  K_OpenWindowsModule();
  if (K_UDClassRefs[ClassCode] == &StandIn) throw p3::Exception(std::string("No class ") + StandIn.Name);
  return K_CreateUDByClassCode(ClassCode);
}

TN_UDBase* NewPicture();
TN_UDBase* NewDIB();
TN_UDBase* NewDynPictCreator();
const TN_UDClassRef kPictureStandIn = {"TN_UDPicture", &NewPicture};
const TN_UDClassRef kDIBStandIn = {"TN_UDDIB", &NewDIB};
const TN_UDClassRef kDynPictStandIn = {"TN_UDDynPictCreator", &NewDynPictCreator};
TN_UDBase* NewPicture() { return NewByModule(N_UDPictureCI, kPictureStandIn); }
TN_UDBase* NewDIB() { return NewByModule(N_UDDIBCI, kDIBStandIn); }
TN_UDBase* NewDynPictCreator() { return NewByModule(kDynPictCreatorCI, kDynPictStandIn); }

void InstallOutputStandIns() {
  TN_CanvasDeviceHooks D = N_CanvasDeviceHooks();
  D.NewDevice = [] {
    K_OpenWindowsModule();
    return N_CanvasDeviceHooks().NewDevice();
  };
  N_SetCanvasDeviceHooks(D);
  TN_GContOutputHooks O = N_GContOutputHooks();
  // No Qt application exists while the module is closed: Qt's cursor calls
  // would do nothing.
  O.SetWaitCursor = [] {};
  O.RestoreCursor = [] {};
  O.WritePicture = [](TN_OCanvas& C, const TRect& R, uint8_t PixFmt, const std::string& FileName,
                      TN_ImageFilePar& Par) {
    K_OpenWindowsModule();
    N_GContOutputHooks().WritePicture(C, R, PixFmt, FileName, Par);
  };
  O.MetafileTextMeasure = [](const LOGFONT& F, std::string_view Text) {
    K_OpenWindowsModule();
    return N_GContOutputHooks().MetafileTextMeasure(F, Text);
  };
  N_SetGContOutputHooks(O);
}

}  // namespace

std::string K_WindowsModuleFile() {
  char exe[PATH_MAX];
  std::string dir = ".";
  if (::realpath("/proc/self/exe", exe)) {
    dir = exe;
    dir.erase(dir.find_last_of('/'));
  }
  return dir + "/p3r_windows.so";
}

const TK_WindowsModule* K_WindowsModuleIfOpen() { return g_module; }

const TK_WindowsModule& K_OpenWindowsModule() {
  if (g_module) return *g_module;
  const std::string file = K_WindowsModuleFile();
  void* lib = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = ::dlerror();
    const std::string message = "Cannot open the window module " + file + ": " + (why ? why : "unknown error");
    // Said once on stderr as well: the caller (an archive being read, a
    // drawing) may report the failure in its own words only.
    static bool said = false;
    if (!said) p3::WriteStderrLine(p3::Cp1251ToTerminal(message));
    said = true;
    throw p3::Exception(message);
  }
  using Entry = const TK_WindowsModule* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(lib, K_WindowsModuleEntry));
  const TK_WindowsModule* m = entry ? entry() : nullptr;
  if (!m) throw p3::Exception("The window module " + file + " has no entry " + K_WindowsModuleEntry);
  g_module = m;
  m->InstallClasses();
  if (g_outputsBatch) m->InstallOutputs(*g_outputsBatch);
  return *m;
}

void K_InstallWindowsModuleClasses() {
  TN_CompGuiClassHooks H = N_CompGuiClassHooks();
  H.RegisterClasses = [] {
    K_RegisterUDClass(N_UDPictureCI, kPictureStandIn, "Picture");
    K_RegisterUDClass(N_UDDIBCI, kDIBStandIn, "DIB");
  };
  H.RegisterDynPictClass = [] { K_RegisterUDClass(kDynPictCreatorCI, kDynPictStandIn, "DynPictCreator"); };
  N_SetCompGuiClassHooks(H);
  TN_SysActionHooks S = N_SysActionHooks();
  S.CreateGif = [](const std::string& FileName) {
    K_OpenWindowsModule();
    N_SysActionHooks().CreateGif(FileName);
  };
  N_SetSysActionHooks(S);
}

void K_InstallWindowsModuleOutputs(bool Batch) {
  g_outputsBatch = Batch;
  if (g_module) g_module->InstallOutputs(Batch);
  else InstallOutputStandIns();
}
