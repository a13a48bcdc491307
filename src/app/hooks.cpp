// The program block's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "app/hooks.h"

#include <utility>

namespace {

template <class Table>
Table& AppHooksSlot() {
  static Table table;
  return table;
}

// Copies the new table before the swap: the argument may be the installed
// table itself.
template <class Table>
Table ExchangeAppHooks(const Table& hooks) {
  Table table = hooks;
  std::swap(AppHooksSlot<Table>(), table);
  return table;
}

}  // namespace

TK_LangTextsHooks K_SetLangTextsHooks(const TK_LangTextsHooks& hooks) { return ExchangeAppHooks(hooks); }
const TK_LangTextsHooks& K_LangTextsHooks() { return AppHooksSlot<TK_LangTextsHooks>(); }

TK_ScriptFailureHooks K_SetScriptFailureHooks(const TK_ScriptFailureHooks& hooks) { return ExchangeAppHooks(hooks); }
const TK_ScriptFailureHooks& K_ScriptFailureHooks() { return AppHooksSlot<TK_ScriptFailureHooks>(); }
