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

// The window part's registrations of the steps it owns (3, 4, 5, 16, 24, 27) run
// in step order by N_AVRInit through the editors registration hooks
// (editors/hooks.h). When N_AVRInit ran already, this runs those steps at
// once through the installed table (N_SetAVREditorsHooks calls it); before
// that it does nothing.
void N_AVRCatchUpEditorSteps();

// The drawing side's services to the layers below: the convertor window's
// layer conversion (N_ConvUObjsCoords) and the keys N_GetPathFlags reads.
// Run by N_AVRInit; the window part adds the path-flags editor.
void N_InstallDrawingServices();
