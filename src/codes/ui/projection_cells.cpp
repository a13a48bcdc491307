// The projection reference editors: the reference editor with one
// code-space projection filter item.
#include "codes/ui/projection_cells.h"

#include "codes/data_vectors.h"

void TK_RAFUDCSProjEditor::SetFilterParams(TK_RAFParamTokens&) { Filter.AddItem(new TK_UDDCSProjFilterItem(1)); }

void TK_RAFUDCSProjEditor1::SetFilterParams(TK_RAFParamTokens&) { Filter.AddItem(new TK_UDDCSProjFilterItem1(1)); }
