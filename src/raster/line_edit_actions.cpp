// The line editing actions of the vector editing group.
#include "raster/line_edit_actions.h"

#include "geo/lines_layer.h"
#include "platform/exceptions.h"
#include "raster/hooks.h"

#define P3_VE_STUB(Cls, Name)         \
  void Cls::SetActParams() {          \
    ActName = Name;                   \
    TN_RFrameAction::SetActParams();  \
  }                                   \
  void Cls::Execute() { TN_RFrameAction::Execute(); }
P3_VE_STUB(TN_RFAHighLine, "HighLine")
P3_VE_STUB(TN_RFAEditVertex, "EditVertex")
P3_VE_STUB(TN_RFADeleteLine, "DeleteLine")
P3_VE_STUB(TN_RFASplitCombLine, "SplitCombLine")
P3_VE_STUB(TN_RFAAffConvLine, "AffConvLine")
void TN_RFAEditVertex::Redraw() {}
void TN_RFAEditVertex::MenuItemClick(int32_t) {}
void TN_RFAEditVertex::RunStep(int32_t) {}

int32_t N_MoveLayerVertex(TN_ULines& ALayer, TDPoint AFrom, TDPoint ATo, bool AFirstOnly) {
  TN_VertexRefs refs;
  ALayer.GetVertexRefs(AFrom, 1, refs);
  if (AFirstOnly && refs.Length() > 1) refs.SetLength(1);
  ALayer.SetRefVertices(ATo, refs);
  return refs.Length();
}
