// Registrations of the atlas side in the edit-function registry: colour
// arrays and web windows edit through the record-array editor form with the
// frame modes they need, the tree and page windows share one context, and
// lists of record arrays have their own form editor.
#include "atlas/ui/editor_registration.h"

#include <memory>

#include "atlas/registration.h"
#include "forms/ui/record_editor.h"

namespace {

std::shared_ptr<TK_RAEditContext> ContextWithModes(uint32_t addModes) {
  auto c = std::make_shared<TK_RAEditContext>();
  K_InitRAEditFuncCont(*c);
  for (int i = 0; i < 4; ++i) c->AddModes.Bytes[i] = uint8_t(addModes >> (8 * i));
  return c;
}

}  // namespace

void K_RegisterAtlasEditFuncs() {
  K_RegRAEditFuncWithCont("Color:TK_UDRArray", &K_EditUDRAObjByCont, ContextWithModes(0x4748));
  K_RegRAEditFuncWithCont("TK_QzWebWindow:TK_UDRArray", &K_EditUDRAObjByCont, ContextWithModes(0x4040));
  const auto shared = std::make_shared<TK_RAEditContext>();
  K_InitRAEditFuncCont(*shared);
  K_RegRAEditFuncWithCont("TK_UDQzWVTreeWin", &K_EditUDRAObjByCont, shared);
  K_RegRAEditFuncWithCont("TK_UDQzWVHTMWin", &K_EditUDRAObjByCont, shared);
  K_RegRAEditFuncWithCont("arrayof TK_RAList", &K_EditRAListByForm, nullptr);
}

void K_InstallAtlasEditorsUi() { K_SetAQzInit1Hook(&K_RegisterAtlasEditFuncs); }
