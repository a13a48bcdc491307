// Coordinate conversion of every map layer and visual component of a
// folder, with the envelope of the layers set as a component's user
// rectangle. The visual components belong to the components layer, which
// lies above this one: they are reached through the hooks below (without
// them no child is a visual component). Used by the map editor's
// coordinate-conversion actions.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "base/array_types.h"
#include "geom/affine.h"

class TN_UDBase;

// The static visual parameters of a visual component as this routine reads
// and writes them: two points (singles) and one unit byte per coordinate
// (1: user units), and the user rectangle.
struct TN_CompVisCoords {
  TFPoint P[2];
  uint8_t Units[4] = {};
};
struct TN_LayerCoordsHooks {
  // Whether the object is a visual component.
  std::function<bool(TN_UDBase* Obj)> IsCompVis;
  std::function<TN_CompVisCoords(TN_UDBase* Comp)> GetCompVisCoords;
  std::function<void(TN_UDBase* Comp, const TN_CompVisCoords& Coords)> SetCompVisCoords;
  // Copies the whole visual-parameter part (81 bytes) from Src to Dst.
  std::function<void(TN_UDBase* Dst, TN_UDBase* Src)> CopyCompVisParams;
  std::function<void(TN_UDBase* Comp, const TFRect& UserRect)> SetCompUserRect;
};
void N_SetLayerCoordsHooks(TN_LayerCoordsHooks Hooks);

// Converts the coordinates of every map layer and visual component child of
// Folder by Func (absent: no conversion) with Mode, after taking each
// child's content from Source's child of the same name when Source is
// given. Contours layers only have their ring coordinates cleared (they are
// built again from their lines later). With Margin > 0 and Comp a
// visual component, Comp's user rectangle becomes the layers' envelope
// zoomed by Margin about its centre and rounded outward. Names (when asked
// for) receives ", " + the name of every child converted. Answers 0.
int32_t N_ConvUObjsCoords(TN_UDBase* Source, TN_UDBase* Folder, TN_UDBase* Comp, std::string* Names,
                          double Margin, int32_t Mode, const TN_DPConvFunc& Func);
