// The installed hook tables of the atlas layer (see hooks.h); each setter
// swaps its table and hands back the previous one.
#include "atlas/hooks.h"

#include <utility>

#include "atlas/level_import.h"
#include "atlas/registration.h"

namespace {

template <class Table>
Table& AtlasHookSlot() {
  static Table table;
  return table;
}

template <class Table>
Table SwapAtlasHooks(const Table& hooks) {
  Table prev = std::move(AtlasHookSlot<Table>());
  AtlasHookSlot<Table>() = hooks;
  return prev;
}

}  // namespace

TK_AQzInit1Hooks K_SetAQzInit1Hooks(const TK_AQzInit1Hooks& hooks) {
  TK_AQzInit1Hooks prev = SwapAtlasHooks(hooks);
  if (K_AQzInit1Done() && hooks.RegisterEditors) hooks.RegisterEditors();
  return prev;
}
const TK_AQzInit1Hooks& K_AQzInit1Hooks() { return AtlasHookSlot<TK_AQzInit1Hooks>(); }

TK_QzSysTypeHooks K_SetQzSysTypeHooks(const TK_QzSysTypeHooks& hooks) { return SwapAtlasHooks(hooks); }
const TK_QzSysTypeHooks& K_QzSysTypeHooks() { return AtlasHookSlot<TK_QzSysTypeHooks>(); }

TK_QzVisCompHooks K_SetQzVisCompHooks(const TK_QzVisCompHooks& hooks) { return SwapAtlasHooks(hooks); }
const TK_QzVisCompHooks& K_QzVisCompHooks() { return AtlasHookSlot<TK_QzVisCompHooks>(); }

TK_QzCartWinHooks K_SetQzCartWinHooks(const TK_QzCartWinHooks& hooks) { return SwapAtlasHooks(hooks); }
const TK_QzCartWinHooks& K_QzCartWinHooks() { return AtlasHookSlot<TK_QzCartWinHooks>(); }

TK_QzMESysTreeHooks K_SetQzMESysTreeHooks(const TK_QzMESysTreeHooks& hooks) { return SwapAtlasHooks(hooks); }
const TK_QzMESysTreeHooks& K_QzMESysTreeHooks() { return AtlasHookSlot<TK_QzMESysTreeHooks>(); }

TK_QzMapDescrsHooks K_SetQzMapDescrsHooks(const TK_QzMapDescrsHooks& hooks) { return SwapAtlasHooks(hooks); }
const TK_QzMapDescrsHooks& K_QzMapDescrsHooks() { return AtlasHookSlot<TK_QzMapDescrsHooks>(); }

TK_QzSelectObjHooks K_SetQzSelectObjHooks(const TK_QzSelectObjHooks& hooks) { return SwapAtlasHooks(hooks); }
const TK_QzSelectObjHooks& K_QzSelectObjHooks() { return AtlasHookSlot<TK_QzSelectObjHooks>(); }

TK_QzCompUserParsHooks K_SetQzCompUserParsHooks(const TK_QzCompUserParsHooks& hooks) {
  return SwapAtlasHooks(hooks);
}
const TK_QzCompUserParsHooks& K_QzCompUserParsHooks() { return AtlasHookSlot<TK_QzCompUserParsHooks>(); }

TK_QzWordDocHooks K_SetQzWordDocHooks(const TK_QzWordDocHooks& hooks) { return SwapAtlasHooks(hooks); }
const TK_QzWordDocHooks& K_QzWordDocHooks() { return AtlasHookSlot<TK_QzWordDocHooks>(); }

namespace {
// The level-marked import is there from the start.
TK_QzLevelImportHooks& LevelImportSlot() {
  static TK_QzLevelImportHooks table{&K_ImportLevelTable};
  return table;
}
}  // namespace

TK_QzLevelImportHooks K_SetQzLevelImportHooks(const TK_QzLevelImportHooks& hooks) {
  TK_QzLevelImportHooks prev = std::move(LevelImportSlot());
  LevelImportSlot() = hooks;
  return prev;
}
const TK_QzLevelImportHooks& K_QzLevelImportHooks() { return LevelImportSlot(); }

TK_QzEditorChoiceHooks K_SetQzEditorChoiceHooks(const TK_QzEditorChoiceHooks& hooks) {
  return SwapAtlasHooks(hooks);
}
const TK_QzEditorChoiceHooks& K_QzEditorChoiceHooks() { return AtlasHookSlot<TK_QzEditorChoiceHooks>(); }
