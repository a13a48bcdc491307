// The seams of the atlas editors whose calls take forms: the map and print
// actions of the web cartogram window editor, which reach the raster side.
// The raster windows' install fills ViewMap (raster/ui/cartogram_view.h);
// PrintMap waits for the component export form. An empty member disables its
// action. The other tables of the layer are in atlas/hooks.h.
#pragma once
#include <cstdint>
#include <functional>

class TK_UDQzWCartWin;
class TN_BaseForm;
class TN_UDBase;

struct TK_QzCartMapHooks {
  // Shows the cartogram window's map in the component view window owned by
  // the form.
  std::function<void(TK_UDQzWCartWin* ACartWin, TN_BaseForm* AOwner)> ViewMap;
  // Shows the component export form for the form, its data list holding the
  // cartogram window; it offers the visual patterns of the map description
  // and reports the one chosen through APatternChosen.
  std::function<void(TK_UDQzWCartWin* ACartWin, TN_UDBase* AMapDescr, TN_BaseForm* AOwner,
                     const std::function<void(int32_t)>& APatternChosen)>
      PrintMap;
};
TK_QzCartMapHooks K_SetQzCartMapHooks(const TK_QzCartMapHooks& hooks);
const TK_QzCartMapHooks& K_QzCartMapHooks();
