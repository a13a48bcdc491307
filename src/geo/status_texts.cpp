// The status text and state string channels of the geometry runs.
#include "geo/status_texts.h"

#include <utility>

namespace {

// 0: the status text, 1: the state string.
TN_StatusTextHook& HookOf(int Channel) {
  static TN_StatusTextHook hooks[2];
  return hooks[Channel];
}

void Show(int Channel, const std::string& Text) {
  if (HookOf(Channel)) HookOf(Channel)(Text);
}

}  // namespace

TN_StatusTextHook N_SetStatusTextHook(TN_StatusTextHook Hook) {
  return std::exchange(HookOf(0), std::move(Hook));
}

TN_StatusTextHook N_SetStateStringHook(TN_StatusTextHook Hook) {
  return std::exchange(HookOf(1), std::move(Hook));
}

void N_ShowStatusText(const std::string& Text) {
  Show(0, Text);
}

void N_ShowStateString(const std::string& Text) {
  Show(1, Text);
}
