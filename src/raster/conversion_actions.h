// The action procedures that convert the coordinates of a whole map
// (ConvCoords1: affine, projection, node matrix, shift to the origin,
// rectangle to rectangle) and open the non-linear convertor
// (NonLinConv1). Registered by the action frame.
#pragma once
#include <cstdint>
#include <vector>

#include "raster/action_frame.h"

void N_ConvCoords1(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_NonLinConv1(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);

extern const std::vector<TN_ActionProcEntry> N_ConversionActionProcs;
