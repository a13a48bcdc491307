// The cartogram view window routine and its hook.
#include "raster/ui/cartogram_view.h"

#include "atlas/maps.h"
#include "atlas/ui/hooks.h"
#include "comp/component_vis.h"
#include "raster/cartogram_context.h"
#include "raster/ui/view_comp_window.h"

// Opens a cartogram's map in one view window per owner, using it again on later calls, and offers
// this through a hook so that the editor need not know the window. A reused context keeps the
// colour path index of its first call.
TK_FormViewComp* K_ShowTIBLOMap(TK_UDQzWCartWin* ACartWin, TN_BaseForm* AOwner, int32_t AInt1, int32_t AInt2) {
  if (!ACartWin) return nullptr;
  auto* Map = dynamic_cast<TN_UDCompVis*>(K_GetMapDescrMap(ACartWin->MapDescr()));
  if (!Map) return nullptr;
  ACartWin->PrepCartLayers(nullptr, false, AInt1, AInt2);
  auto* W = static_cast<TK_FormViewComp*>(
      K_SearchOpenedForm(TK_FormViewComp::staticMetaObject, "TibloMap", AOwner, {}, true, nullptr));
  if (!W) W = K_CreateFormViewComp(AOwner, "TibloMap");
  auto* Ctx = dynamic_cast<TK_PrepCartCompContext*>(W->PrepContext.get());
  if (!W->PrepContext) {
    auto C = std::make_unique<TK_PrepCartCompContext>();
    C->ColorPathInd = AInt1;
    C->Reserved = AInt2;
    Ctx = C.get();
    W->PrepContext = std::move(C);
  }
  // A reused window must draw the cartogram asked for now; a context of another type is left
  // alone.
  if (Ctx) Ctx->CartWin = ACartWin;
  const std::string Alias = ACartWin->ObjAliase.str();
  W->ShowComp(0, Alias.empty() ? ACartWin->ObjName.str() : Alias, Map);
  return W;
}

void K_InstallCartogramView() {
  // Changes one hook in a copy of the current set, keeping the rest.
  TK_QzCartMapHooks h = K_QzCartMapHooks();
  h.ViewMap = [](TK_UDQzWCartWin* ACartWin, TN_BaseForm* AOwner) { K_ShowTIBLOMap(ACartWin, AOwner); };
  K_SetQzCartMapHooks(h);
}
