// The installed hook table of the atlas editors (see hooks.h).
#include "atlas/ui/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TK_QzCartMapHooks, K_SetQzCartMapHooks, K_QzCartMapHooks)
