// The program block's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "app/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TK_LangTextsHooks, K_SetLangTextsHooks, K_LangTextsHooks)
P3_HOOK_TABLE(TK_ScriptFailureHooks, K_SetScriptFailureHooks, K_ScriptFailureHooks)
