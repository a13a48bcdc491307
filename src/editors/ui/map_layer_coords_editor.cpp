// The map layer coordinates editor of the record-array grid.
#include "editors/ui/map_layer_coords_editor.h"

#include "comp/map_layer.h"
#include "editors/ui/cell_binding.h"
#include "editors/ui/record_array_form.h"
#include "forms/grid_frame_core.h"
#include "forms/ui/grid_frame.h"
#include "geo/coded_layer.h"
#include "raster/ui/vector_editor_window.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"

// Opens the vector layer editor from a grid cell. The frame's current column and row give the
// cell, which must hold an object reference to a coordinates layer; the map layer itself then
// comes from the form that owns the grid. Data is ignored, and the answer is false on each path.
bool TN_RAFMLCoordsEditor::Edit(void*) {
  TK_FrameRAEdit* frame = N_EditorGridFrame(this);
  TK_RAFColumn* column = frame ? frame->ColumnAt(frame->CurDataCol) : nullptr;
  void* cell = column ? frame->CellPtr(frame->CurDataCol, frame->CurDataRow) : nullptr;
  if (!cell || column->FieldType.TypeCode != K_isUDRef) return false;
  auto* form = qobject_cast<TN_RAEditForm*>(N_FrameOwnerBaseForm(frame));
  if (!form || !dynamic_cast<TN_UCObjLayer*>(K_GetUDRefAt(cell))) return false;
  if (auto* layer = dynamic_cast<TN_UDMapLayer*>(form->EditedUDObj)) N_ShowMapLayerVectEditor(layer, form);
  return false;
}
