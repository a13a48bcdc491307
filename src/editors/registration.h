// The drawing side's registration: one explicit call at start-up, after the
// code-space classes (K_ACSInit) and before the atlas registrations, that
// makes the drawing side's classes, editors, routines and global objects
// known. Its steps join it in order with the parts they register.
#pragma once

// Idempotent; tests call it too.
void N_AVRInit();

// The frame descriptions of N_AVRInit's steps 10 and 17 (data type =
// description type); other steps register nothing.
void N_RegFrameDescrs(int Step);

// The window phase of the drawing side: when N_AVRInit ran before the window
// part came, the window part's steps (TN_AVRWindowStep, editors/hooks.h) in
// step order through the installed table; before that nothing (N_AVRInit
// runs them in its order). Called by N_InstallEditorsUi, the window module's
// install of this layer.
void N_AVRWindowPhase();

// The drawing side's services to the layers below: the convertor window's
// layer conversion (N_ConvUObjsCoords) and the keys N_GetPathFlags reads.
// Run by N_AVRInit; the window part adds the path-flags editor.
void N_InstallDrawingServices();
