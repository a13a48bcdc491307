// Where developers' diagnostic lines (timer reports and the like) go: the
// info window. The window, and the debug switch that enables it, come with the
// form framework, which installs its sink here; until then lines go nowhere.
#pragma once
#include <functional>
#include <string>

#include "platform/strings.h"

using TN_ShowInfoSink = std::function<void(const std::string& Text)>;
// Installs the sink (empty: none); returns the previous one.
TN_ShowInfoSink N_SetShowInfoSink(TN_ShowInfoSink Sink);

void N_ShowInfoStr(const std::string& Text);
void N_ShowInfoStrings(const p3::TStringList& Lines);
