// The window part of the atlas side's start-up: the cell viewers and
// editors of the record-array grids and the editors of atlas data
// registered in the edit-function registry. The windowed program installs
// it; K_AQzInit1 then runs the registrations.
#pragma once

// Fills K_AQzInit1's hook (TK_AQzInit1Hooks) with K_RegisterAtlasEditFuncs and the
// new-object routine's selection dialog (TK_QzSelectObjHooks).
void K_InstallAtlasEditorsUi();
// The cell viewers and editors under their names, then colour arrays, web
// windows and lists of record arrays through the record-array editor form.
void K_RegisterAtlasEditFuncs();
// The vector editors of the registry: data is the variable holding the
// vector (a projection opens the projection editor), or the vector field.
struct TK_RAEditFuncCont;
bool K_EditVectorObj(void* data, TK_RAEditFuncCont& cont);
bool K_EditVectorField(void* data, TK_RAEditFuncCont& cont);
// The cell viewers and editors alone, viewers first, in registration order.
void K_RegisterFieldViewersEditors();
