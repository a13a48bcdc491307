// The installed tables of base/hooks.h; each starts empty.
#include "base/hooks.h"

namespace {
template <class Table>
Table& HookSlot() {
  static Table table;
  return table;
}
template <class Table>
Table ReplaceHooks(const Table& Hooks) {
  Table prev = HookSlot<Table>();  // a copy: Hooks may be the installed table itself
  HookSlot<Table>() = Hooks;
  return prev;
}
}  // namespace

TK_SBufHooks K_SetSBufHooks(const TK_SBufHooks& Hooks) { return ReplaceHooks(Hooks); }
const TK_SBufHooks& K_SBufHooks() { return HookSlot<TK_SBufHooks>(); }

TN_ShowInfoHooks N_SetShowInfoHooks(const TN_ShowInfoHooks& Hooks) { return ReplaceHooks(Hooks); }
const TN_ShowInfoHooks& N_ShowInfoHooks() { return HookSlot<TN_ShowInfoHooks>(); }

TK_IWWindowHooks K_SetIWWindowHooks(const TK_IWWindowHooks& Hooks) { return ReplaceHooks(Hooks); }
const TK_IWWindowHooks& K_IWWindowHooks() { return HookSlot<TK_IWWindowHooks>(); }

TK_IWConsoleHooks K_SetIWConsoleHooks(const TK_IWConsoleHooks& Hooks) { return ReplaceHooks(Hooks); }
const TK_IWConsoleHooks& K_IWConsoleHooks() { return HookSlot<TK_IWConsoleHooks>(); }

TK_IWEchoHooks K_SetIWEchoHooks(const TK_IWEchoHooks& Hooks) { return ReplaceHooks(Hooks); }
const TK_IWEchoHooks& K_IWEchoHooks() { return HookSlot<TK_IWEchoHooks>(); }

TN_ProtFileHooks N_SetProtFileHooks(const TN_ProtFileHooks& Hooks) { return ReplaceHooks(Hooks); }
const TN_ProtFileHooks& N_ProtFileHooks() { return HookSlot<TN_ProtFileHooks>(); }

TN_CPUCounterHooks N_SetCPUCounterHooks(const TN_CPUCounterHooks& Hooks) { return ReplaceHooks(Hooks); }
const TN_CPUCounterHooks& N_CPUCounterHooks() { return HookSlot<TN_CPUCounterHooks>(); }

TN_SPLValueTextHooks N_SetSPLValueTextHooks(const TN_SPLValueTextHooks& Hooks) { return ReplaceHooks(Hooks); }
const TN_SPLValueTextHooks& N_SPLValueTextHooks() { return HookSlot<TN_SPLValueTextHooks>(); }

TN_MenuTextHooks N_SetMenuTextHooks(const TN_MenuTextHooks& Hooks) { return ReplaceHooks(Hooks); }
const TN_MenuTextHooks& N_MenuTextHooks() { return HookSlot<TN_MenuTextHooks>(); }
