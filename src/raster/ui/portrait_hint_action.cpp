// The correlation portrait's hint action.
#include "raster/ui/portrait_hint_action.h"

#include "raster/portrait_preparation.h"

void TK_CorPictRFA::SetActParams() {
  ActName = "CorPictHint";
  TN_RFrameAction::SetActParams();
}
void TK_CorPictRFA::Execute() {}
void K_RegCorPictRFAClass() { N_RFAClassRefs[75] = N_RFAClassRefOf<TK_CorPictRFA>(); }
