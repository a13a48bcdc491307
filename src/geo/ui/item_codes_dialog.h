// The item-codes dialog of the map layers: the codes of a layer's item as
// text, edited in the shared string dialog and stored into a range of items.
// Used by the map editor's code commands and the layer forms.
#pragma once
#include <cstdint>
#include <string>

class TN_UCObjLayer;

// Shows the codes of item first (pairs of dimension and code) at width 200;
// on OK the parsed codes go to every item from first, count items (cut at
// the last item; count < 0: up to the last). False on Cancel. A text that is
// no code list raises "Bad Code!" before any item changes.
bool N_EditItemCodesDlg(TN_UCObjLayer* layer, int32_t first, int32_t count, const std::string& caption);
