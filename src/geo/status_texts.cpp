// The status text and state string channels of the geometry runs.
#include "geo/status_texts.h"

#include "geo/hooks.h"

void N_ShowStatusText(const std::string& Text) {
  if (const auto& show = N_StatusTextHooks().Show) show(Text);
}

void N_ShowStateString(const std::string& Text) {
  if (const auto& show = N_StateStringHooks().Show) show(Text);
}
