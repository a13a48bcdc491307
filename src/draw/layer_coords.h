// Coordinate conversion of every map layer and visual component of a
// folder, with the envelope of the layers set as a component's user
// rectangle. The visual components belong to the components layer, which
// lies above this one: they are reached through the layer coordinates hooks
// (draw/hooks.h; without them no child is a visual component). Used by the
// map editor's coordinate-conversion actions.
#pragma once
#include <cstdint>
#include <string>

#include "base/array_types.h"
#include "geom/affine.h"

class TN_UDBase;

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
