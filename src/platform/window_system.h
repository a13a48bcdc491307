// What the non-visual layers ask of the windowing system: virtual-key codes
// and the shift state, the asynchronous key state, and "let pending messages
// through". Both go to the window-system table (TWindowSystemHooks in
// platform/hooks.h); without it keys are up (tests may press them) and there
// are no messages to process. Used by the progress display, editors, forms.
#pragma once
#include <cstdint>

namespace p3 {

// Virtual-key codes of the platform (the ones the system names).
enum : int32_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,  // Alt
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
};

// Modifier keys and mouse buttons held during an input event.
using TShiftState = unsigned;
enum : TShiftState {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};

// True while the key is down at the moment of the call. Answers the
// window-system table's KeyDown; without it, the table set by SetKeyDown (all
// up at start).
bool AsyncKeyDown(int32_t virtualKey);
// Presses or releases a key of the built-in table (for tests and batch runs).
void SetKeyDown(int32_t virtualKey, bool down);
void ReleaseAllKeys();

// Handles every message waiting for the application (input, paint, timers)
// and returns: the window-system table's ProcessMessages; nothing without it.
void ProcessMessages();

}  // namespace p3
