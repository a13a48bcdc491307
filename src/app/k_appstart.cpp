// The program block's start-up order.
#include "app/k_appstart.h"

#include "app/k_appenv.h"
#include "base/k_filesenv.h"
#include "base/n_memini.h"
#include "draw/n_lib2.h"
#include "editors/n_avrinit.h"
#include "spl/k_splfiles.h"
#include "tree/k_udbase.h"

namespace {

// The units of [SPLSrcFiles] (name=file, in order) that the environment has
// not compiled yet.
void CompileStartUnits() {
  p3::TStringList lines;
  N_MemIniToSectionValues("SPLSrcFiles", lines);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string name = lines.Names(i), file = lines.ValueFromIndex(i);
    if (name.empty() || file.empty() || !K_SPLRootObj || K_SPLRootObj->IndexOfChildObjName(name) >= 0) continue;
    TK_UDUnit* unit = nullptr;
    // AllowReplace: the units replace types the program registered itself
    // (TK_Archive) while no unit defined them.
    K_CompileSPLUnitFile(K_ExpandFileName(file), unit, true, false);
  }
}

}  // namespace

void K_AppStartUp(const std::string& IniFileName) {
  K_LoadMemIni(N_CurMemIni, IniFileName);
  // Registrations, in order: code spaces (K_ACSInit) come first, then the
  // drawing side, then the atlas classes.
  N_AVRInit();
  K_InitEnvironment(-1);
  CompileStartUnits();
  N_InitDrawLibGlobals();
}

void K_AppShutDown() {
  N_FreeDrawLibGlobals();
  K_FreeEnvironment();
  delete N_CurMemIni;
  N_CurMemIni = nullptr;
}
