// The installed hook tables of the atlas layer (see hooks.h); each setter
// swaps its table and hands back the previous one.
#include "atlas/hooks.h"

#include "atlas/level_import.h"
#include "atlas/registration.h"
#include "platform/hook_tables.h"

P3_HOOK_TABLE(TK_AQzInit1Hooks, K_SetAQzInit1Hooks, K_AQzInit1Hooks)

P3_HOOK_TABLE(TK_QzSysTypeHooks, K_SetQzSysTypeHooks, K_QzSysTypeHooks)
P3_HOOK_TABLE(TK_QzVisCompHooks, K_SetQzVisCompHooks, K_QzVisCompHooks)
P3_HOOK_TABLE(TK_QzCartWinHooks, K_SetQzCartWinHooks, K_QzCartWinHooks)
P3_HOOK_TABLE(TK_QzMESysTreeHooks, K_SetQzMESysTreeHooks, K_QzMESysTreeHooks)
P3_HOOK_TABLE(TK_QzMapDescrsHooks, K_SetQzMapDescrsHooks, K_QzMapDescrsHooks)
P3_HOOK_TABLE(TK_QzSelectObjHooks, K_SetQzSelectObjHooks, K_QzSelectObjHooks)
P3_HOOK_TABLE(TK_QzCompUserParsHooks, K_SetQzCompUserParsHooks, K_QzCompUserParsHooks)
P3_HOOK_TABLE(TK_QzWordDocHooks, K_SetQzWordDocHooks, K_QzWordDocHooks)

// The level-marked import is there from the start.
template <>
struct p3::HookTableStart<TK_QzLevelImportHooks> {
  static TK_QzLevelImportHooks Make() {
    return {.ImportLevelTable = static_cast<bool (*)(uint16_t, TN_UDBase*, TN_UDBase*, const TK_CellTable&,
                                                     const p3::TMemIniFile&, std::string_view,
                                                     p3::THashedStringList**, const TK_MessageSink&)>(
                &K_ImportLevelTable)};
  }
};
P3_HOOK_TABLE(TK_QzLevelImportHooks, K_SetQzLevelImportHooks, K_QzLevelImportHooks)

P3_HOOK_TABLE(TK_QzEditorChoiceHooks, K_SetQzEditorChoiceHooks, K_QzEditorChoiceHooks)
