// The two progress channels of long geometry runs (imports, fragment
// removal, contour building, crossing checks): the map-editing status text
// and the map editor's state string. Each goes through its hook table
// (geo/hooks.h); nothing is shown until the table's member is filled.
#pragma once
#include <string>

void N_ShowStatusText(const std::string& Text);
void N_ShowStateString(const std::string& Text);
