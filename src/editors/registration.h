// The drawing side's registration: one explicit call at start-up, after the
// code-space classes (K_ACSInit) and before the atlas registrations, that
// makes the drawing side's classes, editors, routines and global objects
// known. Its steps join it in order with the parts they register.
#pragma once

// Idempotent; tests call it too.
void N_AVRInit();

// The window part's registrations of the steps it owns (4 the record-array
// editor's edit function, 5 the colour cell editor, 24 the value editors,
// 27 the two-dimensional editor), run in step order by N_AVRInit through
// the hook the window part sets. Setting the hook after N_AVRInit ran runs
// those steps at once.
using TN_AVREditorsHook = void (*)(int step);
void N_SetAVREditorsHook(TN_AVREditorsHook hook);
