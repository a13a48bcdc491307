// The script run time's seam tables (spl/hooks.h): one process-wide table
// per service, with its setter and getter, and the default compile-error
// display. Each table is made on first use, so a filler running during
// static initialisation finds it built.
#include "spl/hooks.h"

#include "base/info_watch.h"

namespace {

// Copies rather than moves, so that a table passed from the slot itself
// survives.
template <class Table>
Table Replace(Table& slot, const Table& hooks) {
  Table old = slot;
  slot = hooks;
  return old;
}

// Never destroyed: objects freed during the program's exit still find it.
template <class Table>
Table& Slot() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

TK_SPLStringsHooks K_SetSPLStringsHooks(const TK_SPLStringsHooks& hooks) {
  return Replace(Slot<TK_SPLStringsHooks>(), hooks);
}
const TK_SPLStringsHooks& K_SPLStringsHooks() { return Slot<TK_SPLStringsHooks>(); }
p3::TStringList* K_SPLStringsOfHandle(int32_t handle) {
  const auto& get = K_SPLStringsHooks().Get;
  return handle && get ? get(handle) : nullptr;
}

TK_SPLAtlasHooks K_SetSPLAtlasHooks(const TK_SPLAtlasHooks& hooks) { return Replace(Slot<TK_SPLAtlasHooks>(), hooks); }
const TK_SPLAtlasHooks& K_SPLAtlasHooks() { return Slot<TK_SPLAtlasHooks>(); }

TK_SPLDFPLHooks K_SetSPLDFPLHooks(const TK_SPLDFPLHooks& hooks) { return Replace(Slot<TK_SPLDFPLHooks>(), hooks); }
const TK_SPLDFPLHooks& K_SPLDFPLHooks() { return Slot<TK_SPLDFPLHooks>(); }

TK_SPLCodesHooks K_SetSPLCodesHooks(const TK_SPLCodesHooks& hooks) { return Replace(Slot<TK_SPLCodesHooks>(), hooks); }
const TK_SPLCodesHooks& K_SPLCodesHooks() { return Slot<TK_SPLCodesHooks>(); }

TK_SPLHostHooks K_SetSPLHostHooks(const TK_SPLHostHooks& hooks) { return Replace(Slot<TK_SPLHostHooks>(), hooks); }
const TK_SPLHostHooks& K_SPLHostHooks() { return Slot<TK_SPLHostHooks>(); }

TK_SPLCMDParamsHooks K_SetSPLCMDParamsHooks(const TK_SPLCMDParamsHooks& hooks) {
  return Replace(Slot<TK_SPLCMDParamsHooks>(), hooks);
}
const TK_SPLCMDParamsHooks& K_SPLCMDParamsHooks() { return Slot<TK_SPLCMDParamsHooks>(); }

TK_SPLCompileErrorHooks K_SetSPLCompileErrorHooks(const TK_SPLCompileErrorHooks& hooks) {
  return Replace(Slot<TK_SPLCompileErrorHooks>(), hooks);
}
const TK_SPLCompileErrorHooks& K_SPLCompileErrorHooks() { return Slot<TK_SPLCompileErrorHooks>(); }

std::string K_SPLCompileErrorLine(const std::string& unitName, int32_t column, int32_t row,
                                  const std::string& message) {
  return "Unit \"" + unitName + "\" row " + std::to_string(row) + " pos " + std::to_string(column) + " -> " +
         message;
}

void K_ShowSPLCompileError(const TK_SPLCompileErrorHooks& hooks, TN_UDBase* unit, const std::string& unitName,
                           int32_t column, int32_t row, int32_t length, int32_t pos, const std::string& message) {
  if (hooks.ShowCompileError) hooks.ShowCompileError(unit, unitName, column, row, length, pos, message);
  else TK_InfoWatch::AddTypedLine(K_InfoWatch, K_SPLCompileErrorLine(unitName, column, row, message), 2);
}

TK_SPLDebugHooks K_SetSPLDebugHooks(const TK_SPLDebugHooks& hooks) { return Replace(Slot<TK_SPLDebugHooks>(), hooks); }
const TK_SPLDebugHooks& K_SPLDebugHooks() { return Slot<TK_SPLDebugHooks>(); }
