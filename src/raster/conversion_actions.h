// The action procedures that convert the coordinates of a whole map
// (ConvCoords1: affine, projection, node matrix, shift to the origin,
// rectangle to rectangle) and open the non-linear convertor
// (NonLinConv1). Registered by the action frame.
#pragma once
#include <cstdint>
#include <vector>

#include "raster/action_frame.h"

class TN_NLConvCompIntf;

void N_ConvCoords1(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_NonLinConv1(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);

extern const std::vector<TN_ActionProcEntry> N_ConversionActionProcs;

// The action component as the non-linear convertor window sees it (its
// conversion parameters and node matrix), made when NonLinConv1 or
// ConvCoords1's convertor mode ran for it; nil otherwise.
TN_NLConvCompIntf* N_ActNLConvComp(TN_UDBase* Comp);
