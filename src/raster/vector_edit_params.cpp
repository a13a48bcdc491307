// The process-wide parameter records of the vector editing actions and
// their reset to the initial values.
#include "raster/vector_edit_params.h"

TN_EditPointsParams N_EditPointsParams;
TN_EditLabelsParams N_EditLabelsParams;
TN_HighPointParams N_HighPointParams;
TN_MarkPartsParams N_MarkPartsParams;
TN_EditCodesParams N_EditCodesParams;
TN_HighLineParams N_HighLineParams;
TN_EditLinesParams N_EditLinesParams;

void N_InitVectEditParams() {
  N_EditPointsParams = {};
  N_EditLabelsParams = {};
  N_HighPointParams = {};
  N_MarkPartsParams = {};
  N_EditCodesParams = {};
  N_HighLineParams = {};
  N_EditLinesParams = {};
}
