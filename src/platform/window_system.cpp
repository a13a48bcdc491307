// The built-in key table and the window-system calls of window_system.h.
#include "platform/window_system.h"

#include <bitset>

#include "platform/hooks.h"

namespace p3 {
namespace {
std::bitset<256>& KeyTable() {
  static std::bitset<256> keys;
  return keys;
}
}  // namespace

bool AsyncKeyDown(int32_t virtualKey) {
  if (const TWindowSystemHooks& h = WindowSystemHooks(); h.KeyDown) return h.KeyDown(virtualKey);
  if (virtualKey < 0 || virtualKey > 255) return false;
  return KeyTable().test(size_t(virtualKey));
}

void SetKeyDown(int32_t virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  KeyTable().set(size_t(virtualKey), down);
}

void ReleaseAllKeys() { KeyTable().reset(); }

void ProcessMessages() {
  // a copy: the messages handled may install another table
  if (const auto f = WindowSystemHooks().ProcessMessages) f();
}

}  // namespace p3
