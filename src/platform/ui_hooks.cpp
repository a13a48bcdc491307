// Default key state table and the installable hooks of ui_hooks.h.
#include "platform/ui_hooks.h"

#include <bitset>

namespace p3 {
namespace {
// Answers key-state questions and lets messages through by way of replaceable hooks. An installed
// key hook answers alone; what SetKeyDown and ReleaseAllKeys do to the built-in table shows only
// without one. Both setters return the previous hook, so a caller can put it back later.
std::bitset<256>& KeyTable() {
  static std::bitset<256> keys;
  return keys;
}
KeyStateHook& KeyHook() {
  static KeyStateHook hook;
  return hook;
}
ProcessMessagesHook& MessagesHook() {
  static ProcessMessagesHook hook;
  return hook;
}
}  // namespace

KeyStateHook SetKeyStateHook(KeyStateHook hook) {
  KeyStateHook prev = std::move(KeyHook());
  KeyHook() = std::move(hook);
  return prev;
}

bool AsyncKeyDown(int32_t virtualKey) {
  if (KeyHook()) return KeyHook()(virtualKey);
  if (virtualKey < 0 || virtualKey > 255) return false;
  return KeyTable().test(size_t(virtualKey));
}

void SetKeyDown(int32_t virtualKey, bool down) {
  // bitset::set throws for a position out of range, so other codes are dropped here.
  if (virtualKey < 0 || virtualKey > 255) return;
  KeyTable().set(size_t(virtualKey), down);
}

void ReleaseAllKeys() { KeyTable().reset(); }

ProcessMessagesHook SetProcessMessagesHook(ProcessMessagesHook hook) {
  ProcessMessagesHook prev = std::move(MessagesHook());
  MessagesHook() = std::move(hook);
  return prev;
}

void ProcessMessages() {
  if (MessagesHook()) MessagesHook()();
}

}  // namespace p3
