// The editors layer's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "editors/hooks.h"

#include <utility>

#include "editors/registration.h"

namespace {

template <class Table>
Table& EditorsHooksSlot() {
  static Table table;
  return table;
}

// Copies the new table before the swap: the argument may be the installed
// table itself.
template <class Table>
Table ExchangeEditorsHooks(const Table& hooks) {
  Table table = hooks;
  std::swap(EditorsHooksSlot<Table>(), table);
  return table;
}

}  // namespace

TN_AVREditorsHooks N_SetAVREditorsHooks(const TN_AVREditorsHooks& hooks) {
  TN_AVREditorsHooks previous = ExchangeEditorsHooks(hooks);
  N_AVRCatchUpEditorSteps();
  return previous;
}
const TN_AVREditorsHooks& N_AVREditorsHooks() { return EditorsHooksSlot<TN_AVREditorsHooks>(); }

TN_UObjHooks N_SetUObjHooks(const TN_UObjHooks& hooks) { return ExchangeEditorsHooks(hooks); }
const TN_UObjHooks& N_UObjHooks() { return EditorsHooksSlot<TN_UObjHooks>(); }

TK_TreeEditTextHooks K_SetTreeEditTextHooks(const TK_TreeEditTextHooks& hooks) { return ExchangeEditorsHooks(hooks); }
const TK_TreeEditTextHooks& K_TreeEditTextHooks() { return EditorsHooksSlot<TK_TreeEditTextHooks>(); }

TN_ScreenPixelHooks N_SetScreenPixelHooks(const TN_ScreenPixelHooks& hooks) { return ExchangeEditorsHooks(hooks); }
const TN_ScreenPixelHooks& N_ScreenPixelHooks() { return EditorsHooksSlot<TN_ScreenPixelHooks>(); }
