// The window part of the drawing side's registration: the convertor
// window's raster-frame action class (step 2), the field editors of the
// record-array grid (3), the record-array editor's edit function (4), the
// colour cell editor (5), the value editors (24) and the two-dimensional
// editor (27), run by N_AVRInit through the editors registration hooks
// N_InstallEditorsUi fills, which
// also gives the Word export its close-mode dialog and the grid's help
// items the help window. The windowed program and the tests install it.
#pragma once
#include <cstdint>

// Fills the editors registration hooks with N_RegisterAVREditors (runs the
// steps at once when N_AVRInit ran already) and the Word close-mode hooks
// with N_AskWordCloseMode.
void N_InstallEditorsUi();
// The registrations of one step (2, 3, 4, 5, 24 or 27; others register nothing).
void N_RegisterAVREditors(int Step);
// The record editor "Edit Path Flags" over a "TN_UObjPathFlags" value, the
// editor N_GetPathFlags opens with Shift held; false when cancelled.
bool N_EditPathFlagsDlg(uint8_t& AFlags);
