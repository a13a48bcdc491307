// The action procedures that rebuild and clean line layers: ULinesAction1
// (adding, copying and thinning lines), ULinesAction2 (crossings, node
// codes, joining adjacent lines) and SnapULines (grid snapping and small
// segments). Registered by the action frame; run by action components.
#pragma once
#include <cstdint>
#include <vector>

#include "raster/action_frame.h"

void N_ULinesAction1(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_ULinesAction2(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);
void N_SnapULines(void* ActionPart, TN_UDBase*& Comp, int32_t Aux);

extern const std::vector<TN_ActionProcEntry> N_LineActionProcs;
