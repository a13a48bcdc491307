// The correlation portrait's preparation contexts: the picture and its
// legend, and the template look-ups of the portrait editor.
#include "raster/portrait_preparation.h"

#include "tree/record_array.h"
#include "tree/objects.h"

TK_PrepCorPictCompContext::~TK_PrepCorPictCompContext() {
  TK_RArray::ARelease(CorPict);
  for (TN_UDBase* o : Held) TN_UDBase::ReleaseRef(o);
}
void TK_PrepCorPictCompContext::SetCorPict(TK_RArray* ARecord) {
  TK_RArray* old = CorPict;
  CorPict = TK_RArray::AAddRef(ARecord);
  TK_RArray::ARelease(old);
}
void TK_PrepCorPictCompContext::PrepareComp() {}
void TK_PrepCorPictCompContext::FreezeParams() {}
int TK_PrepCorPictCompContext::ComparePoints(int32_t A, int32_t B) const { return 0; }

TK_PrepCorPictLegCompContext::~TK_PrepCorPictLegCompContext() {
  TK_RArray::ARelease(CorPict);
  for (TN_UDBase* o : Held) TN_UDBase::ReleaseRef(o);
}
void TK_PrepCorPictLegCompContext::SetCorPict(TK_RArray* ARecord) {
  TK_RArray* old = CorPict;
  CorPict = TK_RArray::AAddRef(ARecord);
  TK_RArray::ARelease(old);
}
void TK_PrepCorPictLegCompContext::PrepareComp() {}
void TK_PrepCorPictLegCompContext::FreezeParams() {}

TN_UDBase* K_CorPictTemplates(std::string* AError) { return nullptr; }
TN_UDBase* K_CorPictTemplateObj(const std::string& AKey) { return nullptr; }
bool K_InitCorPictPictContext(TK_PrepCorPictCompContext& AContext, std::vector<std::string>& AMsgs) { return false; }
bool K_InitCorPictLegContext(TK_PrepCorPictLegCompContext& AContext, std::vector<std::string>& AMsgs) { return false; }
