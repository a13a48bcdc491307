// K_ACSInit: the start-up registration of the code-space subsystem (class
// codes, the subspace hooks of the scripts, its edit functions and item
// editors). The program block calls it once, before any archive is read;
// tests call it too (repeating it is harmless). The editors are windows: the
// window part installs them through TK_ACSEditorsHooks (codes/hooks.h).
#pragma once

void K_ACSInit();
// Whether K_ACSInit has run (editors installed later register at once).
bool K_ACSInitDone();
