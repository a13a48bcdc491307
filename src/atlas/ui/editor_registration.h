// The window part of the atlas side's start-up: the editors of atlas data
// registered in the edit-function registry. The windowed program installs
// it; K_AQzInit1 then runs the registrations.
#pragma once

// Sets K_AQzInit1's hook to K_RegisterAtlasEditFuncs.
void K_InstallAtlasEditorsUi();
// Colour arrays, web windows and lists of record arrays through the
// record-array editor form.
void K_RegisterAtlasEditFuncs();
