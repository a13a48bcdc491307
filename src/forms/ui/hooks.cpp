// The installed hook tables of the forms layer's windows (see hooks.h);
// each setter swaps its table and hands back the previous one.
#include "forms/ui/hooks.h"

#include <utility>

namespace {

template <class Table>
Table& FormsUiHookSlot() {
  static Table table;
  return table;
}

template <class Table>
Table SwapFormsUiHooks(const Table& hooks) {
  Table prev = std::move(FormsUiHookSlot<Table>());
  FormsUiHookSlot<Table>() = hooks;
  return prev;
}

}  // namespace

TN_FileViewerHooks N_SetFileViewerHooks(const TN_FileViewerHooks& hooks) { return SwapFormsUiHooks(hooks); }
const TN_FileViewerHooks& N_FileViewerHooks() { return FormsUiHookSlot<TN_FileViewerHooks>(); }

TN_MenuFormHooks N_SetMenuFormHooks(const TN_MenuFormHooks& hooks) { return SwapFormsUiHooks(hooks); }
const TN_MenuFormHooks& N_MenuFormHooks() { return FormsUiHookSlot<TN_MenuFormHooks>(); }
