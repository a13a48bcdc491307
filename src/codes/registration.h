// K_ACSInit: the start-up registration of the code-space subsystem (class
// codes, the subspace hooks of the scripts, its edit functions and item
// editors). The program block calls it once, before any archive is read;
// tests call it too (repeating it is harmless). The editors are windows: the
// window part installs them through K_SetACSEditorsHook.
#pragma once

void K_ACSInit();

// The window part's registrations, called by K_ACSInit with the step they
// belong to: 2 (edit functions of dimensions, correspondences, relations),
// 3 (the item viewers and editors), 5 (the other edit functions). Set after
// K_ACSInit ran, the hook runs those steps at once.
using TK_ACSEditorsHook = void (*)(int step);
void K_SetACSEditorsHook(TK_ACSEditorsHook hook);
