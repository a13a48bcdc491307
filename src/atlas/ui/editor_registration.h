// The window part of the atlas side's start-up: the cell viewers and
// editors of the record-array grids and the editors of atlas data
// registered in the edit-function registry. The windowed program installs
// it; K_AQzInit1 then runs the registrations.
#pragma once

// Sets K_AQzInit1's hook to K_RegisterAtlasEditFuncs.
void K_InstallAtlasEditorsUi();
// The cell viewers and editors under their names, then colour arrays, web
// windows and lists of record arrays through the record-array editor form.
void K_RegisterAtlasEditFuncs();
// The cell viewers and editors alone, viewers first, in registration order.
void K_RegisterFieldViewersEditors();
