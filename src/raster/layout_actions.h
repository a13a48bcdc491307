// The action procedures that build and lay out components: paragraph boxes
// at the points of a points object (CreateTextBlocks), children side by
// side in percent (LayoutComps), a row of linear histograms from a data
// component's user params (CreateLinHist_1, CreateLinHist_2) and random
// test data for a multi-column histogram (SetMCLHUP). Run by action
// components through the named-procedure list.
#pragma once
#include <vector>

#include "raster/action_args.h"

// The file's procedures by name, for the action-procedure list.
extern const std::vector<TN_ActProcName> N_LayoutActionProcs;

class TN_UDCompVis;

void N_CreateTextBlocks(TN_ActArgs& A);
void N_LayoutComps(TN_ActArgs& A);
void N_CreateLinHist_1(TN_ActArgs& A);
void N_CreateLinHist_2(TN_ActArgs& A);
void N_SetMCLHUP(TN_ActArgs& A);

// Places a visual component horizontally from Left to Right per cent of its
// parent: CCPos.X and CCFarPos.X of its static params (and of the run-time
// copy when there is one), both units percent, the size unit LSU.
void N_PlaceInPercentX(TN_UDCompVis* C, float Left, float Right);
