// The vector-slot cell editor of the correlation portrait's planes grid:
// the filter built from the base editor's items, the shared selection
// state and the slot filled through K_SetCorPictSlot.
#include "atlas/ui/portrait_cells.h"

#include <memory>

#include "atlas/portrait.h"
#include "forms/grid_frame_core.h"
#include "forms/ui/tree_select.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

std::unique_ptr<p3::TStringList>& CorPictSharedState() {
  static std::unique_ptr<p3::TStringList> state;
  return state;
}

}  // namespace

const p3::TStringList* K_CorPictTreeSelectState() { return CorPictSharedState().get(); }

void K_ResetCorPictTreeSelectState() { CorPictSharedState().reset(); }

void TK_RAFQzCorPictUDQzVectorEditor::SetContext(std::string_view params) {
  TK_RAFUDRefEditor1::SetContext(params);
  const int n = Filter.Count();
  if (n == 0) {
    // alone it starts the expression ("or" with the empty start)
    Filter.AddItem(new TK_QzCorPictUDQzVectorFilterItem(1));
    return;
  }
  // every base item (class sections) is followed by a code-space item
  // joined with "and": (A and Q) or (B and Q) ...
  struct Sect {
    uint8_t expr;
    int first, last;
  };
  std::vector<Sect> sects;
  for (int i = 0; i < n; ++i)
    if (auto* c = dynamic_cast<TK_UDFilterClassSect*>(Filter.Item(i)))
      sects.push_back({c->ExprCode, c->First, c->Last});
  Filter.DeleteItems(0);
  for (const Sect& c : sects) {
    Filter.AddItem(new TK_UDFilterClassSect(c.expr, c.first, c.last));
    Filter.AddItem(new TK_QzCorPictUDQzVectorFilterItem(0));
  }
}

bool TK_RAFQzCorPictUDQzVectorEditor::Edit(void* data) {
  if (!data) return false;
  TK_FrameRAEditCore* f = K_RAFCoreFrame(this);
  const TK_RAFColumn* col = f ? f->ColumnAt(f->CurDataCol) : nullptr;
  // a slot field counts its references unless its column says otherwise
  const bool counting = col ? (col->FieldType.TypeFlags & K_ffCountUDRef) != 0 : true;
  TN_UDBase* held = K_GetUDRefAt(data);
  std::unique_ptr<p3::TStringList>& shared = CorPictSharedState();
  if (shared && TreeSelect->History.Count() == 0 && !held) TreeSelect->History = *shared;
  TN_UDBase* chosen = held ? held : (StartObj ? StartObj : (f ? f->CallerBlock.Obj : nullptr));
  TreeSelect->Root = Root();
  TreeSelect->ShowToolBar = ShowToolBar;
  TreeSelect->Check = K_UDFilterCheck(&Filter);
  const bool confirmed =
      TreeSelect->SelectUDObj(chosen, nullptr, nullptr, col ? col->Caption : std::string()) && chosen;
  if (!shared) shared = std::make_unique<p3::TStringList>(TreeSelect->History);
  if (!confirmed) return false;
  K_SetCorPictSlot(data, chosen, counting);
  return true;
}
