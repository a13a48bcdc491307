// K_ACSInit: the start-up registration of the code-space subsystem (class
// codes, the subspace hooks of the scripts, its edit functions and item
// editors). The program block calls it once, before any archive is read;
// tests call it too (repeating it is harmless). The editors are windows: the
// window part installs them through TK_ACSEditorsHooks (codes/hooks.h).
#pragma once

void K_ACSInit();
// Whether K_ACSInit has run.
bool K_ACSInitDone();
// The window phase of the code-space layer: when K_ACSInit ran before the
// window part came, its window steps in order through the installed
// TK_ACSEditorsHooks; else nothing (K_ACSInit will run them). Called by
// K_InstallCodeEditorsUi, the window module's install of this layer.
void K_ACSWindowPhase();
