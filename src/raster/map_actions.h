// The action procedures that make grids of points and lines, centre points
// of contours, move and toggle item codes, assemble contours, copy and
// convert whole maps, list envelopes and re-point map layers:
// CreateUDPoints, CreateULines, ContCenterPoints, CObjAction, ExportCObj
// and ChangeMLUObj. Registered by the action frame.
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

extern const std::vector<TN_ActionProcEntry> N_MapActionProcs;
