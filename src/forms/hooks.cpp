// The installed hook tables of the forms layer (see hooks.h); each setter
// swaps its table and hands back the previous one.
#include "forms/hooks.h"

#include <utility>

namespace {

template <class Table>
Table& FormsHookSlot() {
  static Table table;
  return table;
}

template <class Table>
Table SwapFormsHooks(const Table& hooks) {
  Table prev = std::move(FormsHookSlot<Table>());
  FormsHookSlot<Table>() = hooks;
  return prev;
}

}  // namespace

TN_DialogHooks N_SetDialogHooks(const TN_DialogHooks& hooks) { return SwapFormsHooks(hooks); }
const TN_DialogHooks& N_DialogHooks() { return FormsHookSlot<TN_DialogHooks>(); }

TN_HelpHooks N_SetHelpHooks(const TN_HelpHooks& hooks) { return SwapFormsHooks(hooks); }
const TN_HelpHooks& N_HelpHooks() { return FormsHookSlot<TN_HelpHooks>(); }

TN_SPLCompileHooks N_SetSPLCompileHooks(const TN_SPLCompileHooks& hooks) { return SwapFormsHooks(hooks); }
const TN_SPLCompileHooks& N_SPLCompileHooks() { return FormsHookSlot<TN_SPLCompileHooks>(); }

TK_RAEditFormHooks K_SetRAEditFormHooks(const TK_RAEditFormHooks& hooks) { return SwapFormsHooks(hooks); }
const TK_RAEditFormHooks& K_RAEditFormHooks() { return FormsHookSlot<TK_RAEditFormHooks>(); }

TK_ColorDialogHooks K_SetColorDialogHooks(const TK_ColorDialogHooks& hooks) { return SwapFormsHooks(hooks); }
const TK_ColorDialogHooks& K_ColorDialogHooks() { return FormsHookSlot<TK_ColorDialogHooks>(); }
