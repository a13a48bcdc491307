// The script run time's seam tables (spl/hooks.h): one process-wide table
// per service, with its setter and getter, and the default compile-error
// display. Each table is made on first use, so a filler running during
// static initialisation finds it built.
#include "spl/hooks.h"

#include "base/info_watch.h"
#include "platform/hook_tables.h"

P3_HOOK_TABLE(TK_SPLStringsHooks, K_SetSPLStringsHooks, K_SPLStringsHooks)
p3::TStringList* K_SPLStringsOfHandle(int32_t handle) {
  const auto& get = K_SPLStringsHooks().Get;
  return handle && get ? get(handle) : nullptr;
}

P3_HOOK_TABLE(TK_SPLAtlasHooks, K_SetSPLAtlasHooks, K_SPLAtlasHooks)
P3_HOOK_TABLE(TK_SPLDFPLHooks, K_SetSPLDFPLHooks, K_SPLDFPLHooks)
P3_HOOK_TABLE(TK_SPLCodesHooks, K_SetSPLCodesHooks, K_SPLCodesHooks)
P3_HOOK_TABLE(TK_SPLHostHooks, K_SetSPLHostHooks, K_SPLHostHooks)
P3_HOOK_TABLE(TK_SPLCMDParamsHooks, K_SetSPLCMDParamsHooks, K_SPLCMDParamsHooks)
P3_HOOK_TABLE(TK_SPLCompileErrorHooks, K_SetSPLCompileErrorHooks, K_SPLCompileErrorHooks)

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

P3_HOOK_TABLE(TK_SPLDebugHooks, K_SetSPLDebugHooks, K_SPLDebugHooks)
