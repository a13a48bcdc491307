// Process-wide state of the form framework that needs no windows: the two
// action lists every registered form puts its state-saving and
// archive-changed actions into, and the text editors' default folder. Made by N_InitFormFramework (start-up and
// tests), freed by N_FreeFormFramework.
#pragma once
#include <string>

#include "base/deferred_actions.h"

// Running it saves the state of every form still open.
extern TN_ActListObj* N_CurStateActList;
// Running it tells every form still open that the current archive changed.
extern TN_ActListObj* N_CurArchChangedActList;

// The folder the text editors' open dialogs start in (set at start-up;
// empty: the current folder).
extern std::string N_TextFilesDir;

// Creates both lists empty when they do not exist (idempotent).
void N_InitFormFramework();
// Frees both lists (actions of forms still open are inactive afterwards
// only in the sense that the lists no longer reach them).
void N_FreeFormFramework();
