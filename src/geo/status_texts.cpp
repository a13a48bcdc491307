// The status text and state string channels of the geometry runs.
#include "geo/status_texts.h"

#include <utility>

namespace {

TN_StatusTextHook& StatusTextHook() {
  static TN_StatusTextHook hook;
  return hook;
}

TN_StatusTextHook& StateStringHook() {
  static TN_StatusTextHook hook;
  return hook;
}

}  // namespace

TN_StatusTextHook N_SetStatusTextHook(TN_StatusTextHook Hook) {
  return std::exchange(StatusTextHook(), std::move(Hook));
}

TN_StatusTextHook N_SetStateStringHook(TN_StatusTextHook Hook) {
  return std::exchange(StateStringHook(), std::move(Hook));
}

void N_ShowStatusText(const std::string& Text) {
  if (StatusTextHook()) StatusTextHook()(Text);
}

void N_ShowStateString(const std::string& Text) {
  if (StateStringHook()) StateStringHook()(Text);
}
