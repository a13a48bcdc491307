// The two progress channels of long geometry runs (imports, fragment
// removal, contour building, crossing checks): the map-editing status text
// and the map editor's state string. Nothing is shown until a handler is
// set; the drawing side's start-up routes the state string to
// N_StateString, and the map editor sets the status text handler.
#pragma once
#include <functional>
#include <string>

using TN_StatusTextHook = std::function<void(const std::string& Text)>;

// Each setter returns the previous handler (tests put it back).
TN_StatusTextHook N_SetStatusTextHook(TN_StatusTextHook Hook);
TN_StatusTextHook N_SetStateStringHook(TN_StatusTextHook Hook);

void N_ShowStatusText(const std::string& Text);
void N_ShowStateString(const std::string& Text);
