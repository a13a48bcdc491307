// The data tree's seam tables (tree/hooks.h): one process-wide table per
// service, with its setter and getter. Each table is made on first use, so
// a filler running during static initialisation finds it built.
#include "tree/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TK_UDTreeObserverHooks, K_SetUDTreeObserverHooks, K_UDTreeObserverHooks)
P3_HOOK_TABLE(TK_UDErrorHooks, K_SetUDErrorHooks, K_UDErrorHooks)
P3_HOOK_TABLE(TK_UDScriptHooks, K_SetUDScriptHooks, K_UDScriptHooks)
P3_HOOK_TABLE(TK_UDRArraySlotHooks, K_SetUDRArraySlotHooks, K_UDRArraySlotHooks)
P3_HOOK_TABLE(TK_UDRArrayCDimHooks, K_SetUDRArrayCDimHooks, K_UDRArrayCDimHooks)
P3_HOOK_TABLE(TK_UDRefTextHooks, K_SetUDRefTextHooks, K_UDRefTextHooks)
P3_HOOK_TABLE(TK_UnresolvedRefsHooks, K_SetUnresolvedRefsHooks, K_UnresolvedRefsHooks)
P3_HOOK_TABLE(TK_ArchiveLoadHooks, K_SetArchiveLoadHooks, K_ArchiveLoadHooks)
void K_AfterArchiveLoadHook(TN_UDBase* archive) {
  if (const auto& after = K_ArchiveLoadHooks().AfterLoad) after(archive);
}

P3_HOOK_TABLE(TK_UDArchiveHooks, K_SetUDArchiveHooks, K_UDArchiveHooks)
P3_HOOK_TABLE(TK_SelectUDNodeHooks, K_SetSelectUDNodeHooks, K_SelectUDNodeHooks)
P3_HOOK_TABLE(TK_ArchActsHooks, K_SetArchActsHooks, K_ArchActsHooks)
