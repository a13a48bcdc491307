// The item-codes dialog: the shared string dialog over an item's code text.
#include "geo/ui/item_codes_dialog.h"

#include <algorithm>

#include "forms/dialog_routines.h"
#include "geo/coded_layer.h"
#include "geo/layer_codes.h"

// Edits the code text of one item and, once it is confirmed, writes the parsed codes to a whole
// range of items.
bool N_EditItemCodesDlg(TN_UCObjLayer* layer, int32_t first, int32_t count, const std::string& caption) {
  if (!layer) return false;
  P3_ASSERT(first >= 0 && first < layer->WrkNumItems, "Bad ItemInd");
  std::string text = layer->GetItemCodesStr(first);
  if (!N_EditStringDlg(text, caption, 200, "")) return false;
  TN_IArray codes;
  const int32_t n = N_StrToCodes(text, codes);
  // The sum is taken in 64 bits so that a huge count cannot overflow; with 5 items, first 3 and
  // count 4 give last = 5.
  const int64_t last = count < 0 ? layer->WrkNumItems : std::min<int64_t>(int64_t(first) + count, layer->WrkNumItems);
  for (int64_t i = first; i < last; ++i) layer->SetItemCodes(int32_t(i), codes.data(), n);
  return true;
}
