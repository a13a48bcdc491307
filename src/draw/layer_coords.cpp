// Coordinate conversion of the layers and visual components of a folder
// (see layer_coords.h).
#include "draw/layer_coords.h"

#include "draw/hooks.h"
#include "draw/tree_utils.h"
#include "geo/coded_layer.h"
#include "geo/contours_layer.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "tree/objects.h"

namespace {
// Converts a folder's direct children: layers through their own methods, visual components through
// the hooks, with this test as the gate that answers false for a null object or an empty hook. The
// layers' envelopes are gathered on the way and set on the target component at the end.
bool IsVisualComp(TN_UDBase* obj) {
  const auto& isCompVis = N_LayerCoordsHooks().IsCompVis;
  return obj && isCompVis && isCompVis(obj);
}
}  // namespace

int32_t N_ConvUObjsCoords(TN_UDBase* Source, TN_UDBase* Folder, TN_UDBase* Comp, std::string* Names,
                          double Margin, int32_t Mode, const TN_DPConvFunc& Func) {
  const TN_LayerCoordsHooks& hooks = N_LayerCoordsHooks();
  std::string names;
  TFRect env = N_NotSetFRect;
  for (int i = 0; Folder && i < Folder->DirLength(); ++i) {
    TN_UDBase* child = Folder->DirChild(i);
    auto* layer = dynamic_cast<TN_UCObjLayer*>(child);
    const bool vis = !layer && IsVisualComp(child);
    if (!layer && !vis) continue;
    N_SetChangedFlag(child);
    // Contours layers leave the loop here: marked as changed, but absent from the envelope and
    // from Names.
    if (auto* contours = dynamic_cast<TN_UContours*>(layer)) {
      contours->ClearRingsCoords();
      continue;
    }
    if (vis && Func && hooks.GetCompVisCoords && hooks.SetCompVisCoords) {
      TN_CompVisCoords c = hooks.GetCompVisCoords(child);
      for (int k = 0; k < 2; ++k) {
        // Func needs both coordinates, but only those in user units are stored: units 1,0,1,1
        // change X of the first point and both of the second.
        const bool x = c.Units[2 * k] == 1, y = c.Units[2 * k + 1] == 1;
        if (!x && !y) continue;
        TDPoint out;
        Func(TDPoint{c.P[k].X, c.P[k].Y}, Mode, out);
        if (x) c.P[k].X = float(out.X);
        if (y) c.P[k].Y = float(out.Y);
      }
      hooks.SetCompVisCoords(child, c);
    }
    if (Source) {
      TN_UDBase* src = N_GetUObjByName(Source, child->ObjName.view());
      if (vis && IsVisualComp(src) && hooks.CopyCompVisParams) {
        hooks.CopyCompVisParams(child, src);
      } else if (layer) {
        // Copying before the conversion lets Func work on the source's coordinates while the
        // source layer keeps them.
        if (auto* srcLayer = dynamic_cast<TN_UCObjLayer*>(src)) layer->CopyContent(srcLayer);
      }
    }
    if (layer) {
      if (Func) layer->ConvCoordsByProc(Mode, Func);
      // United after the conversion, so the envelope is in the new coordinates.
      N_UniteFRects(env, layer->WEnvRect);
    }
    names += ", " + child->ObjName.str();
  }
  // Without any layer in the envelope, Comp keeps its rectangle and is not marked.
  if (Margin > 0 && IsVisualComp(Comp) && !N_FRectIsNotSet(env)) {
    const TFRect r = N_RoundFRectOutward(N_ZoomFRect(env, TDPoint{0.5, 0.5}, Margin), 0);
    if (hooks.SetCompUserRect) hooks.SetCompUserRect(Comp, r);
    N_SetChangedFlag(Comp);
  }
  if (Names) *Names = names;
  return 0;
}
