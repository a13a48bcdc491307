// The installed tables of platform/hooks.h; each starts empty.
#include "platform/hooks.h"

#include "platform/hook_tables.h"

namespace p3 {

P3_HOOK_TABLE(TWindowSystemHooks, SetWindowSystemHooks, WindowSystemHooks)
P3_HOOK_TABLE(TMessageHooks, SetMessageHooks, MessageHooks)
P3_HOOK_TABLE(TMessageLogHooks, SetMessageLogHooks, MessageLogHooks)
P3_HOOK_TABLE(TClipboardHooks, SetClipboardHooks, ClipboardHooks)
P3_HOOK_TABLE(TAtomicSaveHooks, SetAtomicSaveHooks, AtomicSaveHooks)

}  // namespace p3
