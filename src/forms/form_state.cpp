// The form framework's process-wide action lists.
#include "forms/form_state.h"

#include "forms/cell_viewers.h"

TN_ActListObj* N_CurStateActList = nullptr;
std::string N_TextFilesDir;
TN_ActListObj* N_CurArchChangedActList = nullptr;

// Existing lists are kept, so a repeated call does not lose the actions already in them.
void N_InitFormFramework() {
  if (!N_CurStateActList) N_CurStateActList = new TN_ActListObj;
  if (!N_CurArchChangedActList) N_CurArchChangedActList = new TN_ActListObj;
  K_RegisterRefViewers();
}

void N_FreeFormFramework() {
  // The pointers are nulled so that N_InitFormFramework can make new lists later.
  delete N_CurStateActList;
  N_CurStateActList = nullptr;
  delete N_CurArchChangedActList;
  N_CurArchChangedActList = nullptr;
}
