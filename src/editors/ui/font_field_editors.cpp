// The font field editors of the record-array grid.
#include "editors/ui/font_field_editors.h"

#include "draw/array_utils.h"
#include "draw/font_objects.h"
#include "editors/ui/cell_binding.h"
#include "forms/frame_descriptions.h"
#include "forms/grid_frame_core.h"
#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"
#include "raster/ui/launch_routines.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"

namespace {

constexpr int32_t UDRefTypeCode = K_isUDRef;

// The current cell of the editor's grid: its address and column.
void* CurrentCell(const TK_RAFViewer* AEditor, TK_FrameRAEdit*& AFrame, TK_RAFColumn*& AColumn) {
  AFrame = N_EditorGridFrame(AEditor);
  AColumn = AFrame ? AFrame->ColumnAt(AFrame->CurDataCol) : nullptr;
  return AColumn ? AFrame->CellPtr(AFrame->CurDataCol, AFrame->CurDataRow) : nullptr;
}

// The log font the current cell references, nil for anything else.
TN_UDLogFont* CellLogFont(const TK_RAFViewer* AEditor, TK_FrameRAEdit*& AFrame) {
  TK_RAFColumn* column = nullptr;
  void* cell = CurrentCell(AEditor, AFrame, column);
  if (!cell || column->FieldType.TypeCode != UDRefTypeCode) return nullptr;
  return dynamic_cast<TN_UDLogFont*>(K_GetUDRefAt(cell));
}

}  // namespace

bool TN_RAFRAFontEditor::Edit(void*) {
  TK_FrameRAEdit* frame = nullptr;
  if (TN_UDLogFont* font = CellLogFont(this, frame)) N_EditUDRArrayInRAEditForm(font, N_FrameOwnerBaseForm(frame));
  return false;
}

bool TN_RAFWinFontEditor::Edit(void*) {
  TK_FrameRAEdit* frame = nullptr;
  TN_UDLogFont* font = CellLogFont(this, frame);
  return font && N_EditUDLogFontDlg(font, N_FrameOwnerBaseForm(frame));
}

bool TN_RAFWinNFontEditor::Edit(void*) {
  TK_FrameRAEdit* frame = nullptr;
  TK_RAFColumn* column = nullptr;
  void* cell = CurrentCell(this, frame, column);
  if (!cell || column->FieldType.TypeCode != K_GetSPLTypeCode("TN_NFont").TypeCode) return false;
  // An array field: its first record; a record field: the record itself.
  auto* font = static_cast<TN_NFont*>(
      K_IsArrayType(column->FieldType.TypeFlags) ? N_GetUDRAFirstElemPtr(K_GetRArrayAt(cell)) : cell);
  return font && N_EditNFontDlg(font, N_FrameOwnerBaseForm(frame));
}
