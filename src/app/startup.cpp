// The program block's start-up order.
#include "app/startup.h"

#include "app/environment.h"
#include "app/hooks.h"
#include "atlas/archive_layout.h"
#include "atlas/registration.h"
#include "atlas/special_values.h"
#include "base/hooks.h"
#include "base/info_watch.h"
#include "base/file_environment.h"
#include "base/ini_values.h"
#include "codes/registration.h"
#include "comp/job_components.h"
#include "draw/array_utils.h"
#include "draw/draw_globals.h"
#include "editors/registration.h"
#include "tree/text_fragments.h"
#include "tree/virtual_files.h"

namespace {
TK_SBufHooks g_prevSBufHooks;  // put back at the end
}  // namespace

void K_AppStartUp(const std::string& IniFileName) {
  // The log, timers and progress caller first: the info watch gets the
  // message log's lines once the environment made it, and stderr keeps them.
  N_InitBaseLog(true);
  // String buffers read and write through the virtual files (memory files
  // and archive sections as well as disk files).
  g_prevSBufHooks = K_SBufHooks();
  K_VFInstallSBufHooks();
  K_LoadMemIni(N_CurMemIni, IniFileName);
  // Registrations, in order: code spaces come first, then the drawing side,
  // then the atlas classes.
  K_ACSInit();
  N_AVRInit();
  K_AQzInit0();
  K_AQzInit1();
  auto langTexts = K_LangTextsHooks();
  langTexts.Load = &K_LoadLangTexts;
  langTexts.Free = &K_FreeLangTexts;
  K_SetLangTextsHooks(langTexts);
  K_InitEnvironment(-1);
  // The run's own temporary folder from the start (and the user's folders
  // of killed runs swept).
  K_RunTmpFilesDir();
  N_InitDrawLibGlobals();
  // Atlas archives get their layout back after every load.
  K_InstallTIBLOAfterLoad();
}

void K_AppShutDown(bool SaveFiles, bool ProcessEnds) {
  N_FreeDrawLibGlobals();
  // The named procedures' lists.
  N_FreeActionProcs();
  N_FreeDynPictProcs();
  K_FreeTIBLORefs();
  // The special values are typed by the environment's SPL types: they go
  // before the types do.
  K_FreeDataSpecValues();
  K_FreeEnvironment(SaveFiles, ProcessEnds);
  if (SaveFiles) K_SaveMemIni(N_CurMemIni);
  delete N_CurMemIni;
  N_CurMemIni = nullptr;
  K_SetSBufHooks(g_prevSBufHooks);
  g_prevSBufHooks = {};
  N_FreeBaseLog();
}
