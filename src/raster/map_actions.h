// The action procedures that make grids of points and lines, centre points
// of contours, move and toggle item codes, assemble contours, copy and
// convert whole maps, list envelopes and re-point map layers:
// CreateUDPoints, CreateULines, ContCenterPoints, CObjAction, ExportCObj,
// ChangeMLUObj and the MIF/MID import ImportMIF1. Registered by the action
// frame.
#pragma once
#include <cstdint>
#include <vector>

#include "raster/action_frame.h"

void N_CreateUDPoints(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_CreateULines(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_ContCenterPoints(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_CObjAction(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_ExportCObj(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_ChangeMLUObj(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
// The MIF/MID import (N_ImportMIF) with the action part's parameters: flags,
// CAInt1 and CAInt2 the colours, CAStr1 the layer kind, CAStr2 the names'
// suffix, CAStr3 the MIF file, CAUDBase1 the data root, CAUDBase2 the map
// root, CAParStr1 the channel and column numbers.
void N_ImportMIF1(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);

extern const std::vector<TN_ActionProcEntry> N_MapActionProcs;
