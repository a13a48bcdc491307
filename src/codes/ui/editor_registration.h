// The window part of the code-space start-up: the dimension editors in the
// edit-function registry and the code-item editors in the viewer and editor
// registries, run by K_ACSInit at its steps 2, 3 and 5 through the editors
// hook K_InstallCodeEditorsUi fills. The windowed program and the tests
// install it.
#pragma once

// Fills K_ACSInit's editors hook (TK_ACSEditorsHooks) with K_RegisterCSEditors.
void K_InstallCodeEditorsUi();
// The registrations of one start-up step (2, 3 or 5).
void K_RegisterCSEditors(int step);
