// The installed tables of platform/hooks.h; each starts empty.
#include "platform/hooks.h"

namespace p3 {
namespace {
template <class Table>
Table& HookSlot() {
  static Table table;
  return table;
}
template <class Table>
Table ReplaceHooks(const Table& hooks) {
  Table prev = HookSlot<Table>();  // a copy: hooks may be the installed table itself
  HookSlot<Table>() = hooks;
  return prev;
}
}  // namespace

TWindowSystemHooks SetWindowSystemHooks(const TWindowSystemHooks& hooks) { return ReplaceHooks(hooks); }
const TWindowSystemHooks& WindowSystemHooks() { return HookSlot<TWindowSystemHooks>(); }

TMessageHooks SetMessageHooks(const TMessageHooks& hooks) { return ReplaceHooks(hooks); }
const TMessageHooks& MessageHooks() { return HookSlot<TMessageHooks>(); }

TMessageLogHooks SetMessageLogHooks(const TMessageLogHooks& hooks) { return ReplaceHooks(hooks); }
const TMessageLogHooks& MessageLogHooks() { return HookSlot<TMessageLogHooks>(); }

TClipboardHooks SetClipboardHooks(const TClipboardHooks& hooks) { return ReplaceHooks(hooks); }
const TClipboardHooks& ClipboardHooks() { return HookSlot<TClipboardHooks>(); }

TAtomicSaveHooks SetAtomicSaveHooks(const TAtomicSaveHooks& hooks) { return ReplaceHooks(hooks); }
const TAtomicSaveHooks& AtomicSaveHooks() { return HookSlot<TAtomicSaveHooks>(); }

}  // namespace p3
