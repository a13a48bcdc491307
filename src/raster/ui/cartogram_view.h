// The cartogram view: a web cartogram window's map shown in the owner form's
// component view window "TibloMap" with a cartogram preparation context, and
// the hook by which the cartogram editor's "view map" action reaches it.
#pragma once
#include <cstdint>

class TK_FormViewComp;
class TK_UDQzWCartWin;
class TN_BaseForm;

// Prepares the window's layers, finds the owner's "TibloMap" view window or
// creates it, gives it a TK_PrepCartCompContext when it has none and shows
// the map description's drawing component under the window's alias (its name
// when it has none). AInt1 and AInt2 go to the context (colour path index,
// reserved). The view window, or nullptr when there is no map to show.
TK_FormViewComp* K_ShowTIBLOMap(TK_UDQzWCartWin* ACartWin, TN_BaseForm* AOwner, int32_t AInt1 = -1, int32_t AInt2 = 0);
// Fills the cartogram editor's ViewMap hook (TK_QzCartMapHooks).
void K_InstallCartogramView();
