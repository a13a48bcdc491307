// The dialog cell editors: the colour dialog (the colour-dialog hook, else
// Qt's) and the text editor of multi-line strings and string arrays.
#include "forms/ui/field_editors.h"

#include <QApplication>
#include <QColorDialog>

#include <cstring>

#include "forms/grid_frame_core.h"
#include "forms/hooks.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/grid_frame.h"
#include "platform/strings.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

// Edits one grid cell's bytes in a modal dialog: a 32-bit colour, a string or an array of strings.
// The grid hands an editor the cell's address; the editor works on a copy and writes back once the
// dialog is accepted. The returned bool tells the grid whether to treat the cell as changed.
// Colour requests go through one function that prefers the installed hook, where a scripted dialog
// can answer from its queue.
bool QtColorDialogExecute(int32_t& color) {
  // Red is the lowest byte: 0x00FF8040 opens the dialog at red 0x40, green 0x80, blue 0xFF.
  const QColor start(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  const QColor c = QColorDialog::getColor(start, QApplication::activeWindow());
  if (!c.isValid()) return false;
  color = c.red() | (c.green() << 8) | (c.blue() << 16);
  return true;
}

// The current column of an editor's frame (null without one).
TK_RAFColumn* CurColumn(const TK_RAFViewer* ve) {
  TK_FrameRAEditCore* f = K_RAFCoreFrame(ve);
  return f ? f->ColumnAt(f->CurDataCol) : nullptr;
}

}  // namespace

bool TK_ScriptedColorDialog::Execute(int32_t& color) {
  // The start colour is logged before the answer is looked at, so cancelled calls are counted too.
  Calls.push_back(color);
  if (answers_.empty()) return false;
  const std::optional<int32_t> a = answers_.front();
  answers_.pop_front();
  if (!a) return false;
  color = *a;
  return true;
}

bool K_ExecuteColorDialog(int32_t& color) {
  if (const auto& hook = K_ColorDialogHooks().ChooseColor) return hook(color);
  return QtColorDialogExecute(color);
}

bool TK_RAFColorDialogEditor::Edit(void* data) {
  if (!data) return false;
  int32_t c = 0;
  std::memcpy(&c, data, 4);
  if (!K_ExecuteColorDialog(c)) return false;
  const TK_RAFColumn* col = CurColumn(this);
  // Tested after the dialog closes: a read-only column still gets the dialog, but the choice is
  // dropped.
  if (col && col->Flags.Has(K_racReadOnly)) return false;
  std::memcpy(data, &c, 4);
  return true;
}

std::string K_RAFTextWithoutLastBreak(const std::string& text) {
  std::string r = text;
  // Strips one break at most, line feed first: "a\r\n" gives "a", while "a\n\n" keeps one break
  // and gives "a\n".
  if (!r.empty() && r.back() == '\n') r.pop_back();
  if (!r.empty() && r.back() == '\r') r.pop_back();
  return r;
}

bool TK_RAFSArrayEditor::Edit(void* data) {
  TK_RAFColumn* col = CurColumn(this);
  if (!data || !col || col->FieldType.TypeCode != K_isString) return false;
  const uint32_t low = col->FieldType.TypeFlags & K_ffLowMask;
  if (low != 0 && low != K_ffArray) return false;
  // The frame needs no null test here, because a column was found through it above.
  auto* owner = static_cast<TN_BaseForm*>(K_RAFCoreFrame(this)->OwnerFormPtr());
  TK_FormTextEdit* form = K_GetFormTextEdit(owner, "");
  if (low == 0) {
    std::string text = K_RAFStringAt(data);
    if (!form->EditText(text, col->Caption, false)) return false;
    K_RAFSetStringAt(data, K_RAFTextWithoutLastBreak(text));
    return true;
  }
  p3::TStringList lines;
  if (const TK_RArray* a = K_GetRArrayAt(data))
    for (int32_t i = 0; i < a->ElemCount; ++i) lines.Add(K_RAFStringAt(a->ElemPtr(i)));
  if (!form->EditStrings(lines, col->Caption, false)) return false;
  TK_RArray* a = K_GetRArrayAt(data);
  if (!a) {
    // An absent array with no lines entered stays absent; the edit still counts as accepted.
    if (lines.Count() == 0) return true;
    a = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isString, 0));
    K_PutRArrayAt(data, a);
  }
  // The length is set first, since the loop writes elements in place by index.
  a->ASetLength(lines.Count());
  for (int32_t i = 0; i < lines.Count(); ++i) K_RAFSetStringAt(a->ElemPtr(i), lines[i]);
  return true;
}
