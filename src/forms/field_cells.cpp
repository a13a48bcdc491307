// Grid cell viewers and editors without windows: colours, the
// switch-enabling viewer, record templates, record-array objects through an
// inner viewer or editor and the class editor of an object. The grid frame
// creates them by their registered names.
#include "forms/field_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/grid_frame_core.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/objects.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

// ---------------------------------------------------------------- tokens

TK_RAFParamTokens::TK_RAFParamTokens(std::string_view text) : tok_(text, " ", "\"\"") {}

bool TK_RAFParamTokens::HasMore() { return tok_.HasMoreTokens(); }

// Gives an empty string once the tokens run out, so a SetContext can read optional parameters
// without testing for them.
std::string TK_RAFParamTokens::Next() { return tok_.HasMoreTokens() ? tok_.NextToken() : std::string(); }

std::string TK_RAFParamTokens::Rest() const {
  // CPos counts from 1. The rest is returned as written, quotes included, so that an inner viewer
  // or editor can split it into tokens itself.
  const size_t from = size_t(std::max(tok_.CPos - 1, 0));
  if (from >= tok_.Text.size()) return {};
  std::string r = tok_.Text.substr(from);
  const size_t b = r.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : r.substr(b);
}

// A null address and a zero reference both read as an empty string.
std::string K_RAFStringAt(const void* data) {
  if (!data) return {};
  const p3::HRef r = K_LoadRef(data);
  return r ? std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))) : std::string();
}

void K_RAFSetStringAt(void* data, std::string_view text) {
  const p3::HRef old = K_LoadRef(data);
  // An empty text is stored as a zero reference. The old string is released last because text may
  // be a view of its characters.
  K_StoreRef(data, text.empty() ? p3::HRef(0) : p3::hstr::New(text.data(), text.size()));
  p3::hstr::Release(old);
}

TK_FrameRAEditCore* K_RAFCoreFrame(const TK_RAFViewer* ve) {
  // Null when there is no viewer, no frame, or a frame of another class, so callers must test the
  // result.
  return ve ? dynamic_cast<TK_FrameRAEditCore*>(ve->Frame) : nullptr;
}

// ---------------------------------------------------------------- colours

void TK_RAFColorViewer::DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state,
                                 const TK_RAFRect& rect, int32_t row, int32_t col) {
  // Only a single colour is handled here, not an array of them. The column is shared by its cells,
  // so its background is set from this cell's value just before the base viewer draws.
  if (data && column.FieldType.TypeCode == K_isColor && (column.FieldType.TypeFlags & K_ffLowMask) == 0) {
    int32_t c = 0;
    std::memcpy(&c, data, 4);
    column.BgColor = c;
    column.Flags.Include(K_racUseColors);
  }
  TK_RAFViewer::DrawCell(data, column, canvas, state, rect, row, col);
}

namespace {

// The colours of an "arrayof Color" field with elements; null otherwise.
const TK_RArray* ColorArrayOf(const void* data, const TK_RAFColumn& column) {
  if (!data || column.FieldType.TypeCode != K_isColor || (column.FieldType.TypeFlags & K_ffLowMask) != K_ffArray)
    return nullptr;
  const TK_RArray* a = K_GetRArrayAt(data);
  return a && a->ElemCount > 0 ? a : nullptr;
}

}  // namespace

// Each right edge is computed from the full rectangle, so rounding errors do not add up, and the
// last one is exactly rect.Right. Neighbours overlap by one pixel to share a border: 0 to 10 in
// three parts gives 0-3, 2-7 and 6-10.
std::vector<TK_RAFRect> K_RAFColorStripes(const TK_RAFRect& rect, int32_t n) {
  std::vector<TK_RAFRect> r;
  if (n <= 0) return r;
  const double w = double(rect.Right - rect.Left) / n;
  int32_t left = rect.Left;
  for (int32_t i = 0; i < n; ++i) {
    TK_RAFRect s{left, rect.Top, i == n - 1 ? rect.Right : rect.Left + int32_t(std::lround(w * (i + 1))),
                 rect.Bottom};
    r.push_back(s);
    left = s.Right - 1;
  }
  return r;
}

void TK_RAFColorArrayViewer::DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state,
                                      const TK_RAFRect& rect, int32_t row, int32_t col) {
  const TK_RArray* a = ColorArrayOf(data, column);
  if (!a) {
    TK_RAFViewer::DrawCell(data, column, canvas, state, rect, row, col);
    return;
  }
  const std::vector<TK_RAFRect> stripes = K_RAFColorStripes(rect, a->ElemCount);
  // Read before the first FillRect, so that the fills below cannot influence it.
  const int32_t gridColor = canvas.BrushColor();
  const int32_t textColor = column.TextColor < 0 ? 0 : column.TextColor;
  for (int32_t i = 0; i < a->ElemCount; ++i) {
    int32_t c = 0;
    std::memcpy(&c, a->ElemPtr(i), 4);
    // A negative value stands for no colour of its own, so the stripe takes the grid's.
    if (c < 0) c = gridColor;
    const TK_RAFRect& s = stripes[size_t(i)];
    // A stripe less than 3 pixels wide has no room inside an outline. It is filled with its own
    // colour, since the text colour would cover it completely.
    const int32_t outline = s.Right - s.Left >= 3 ? textColor : c;
    canvas.FillRect(s, outline);
    if (s.Right - s.Left > 2 && s.Bottom - s.Top > 2)
      canvas.FillRect(TK_RAFRect{s.Left + 1, s.Top + 1, s.Right - 1, s.Bottom - 1}, c);
  }
}

void TK_RAFColorArrayViewer::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                                     int32_t row, int32_t col) {
  if (ColorArrayOf(data, column)) {
    // The icon fields may still hold the values of an earlier cell. The text is emptied because
    // the stripes are the whole picture.
    IconWidth = IconIndex = 0;
    text.clear();
    return;
  }
  TK_RAFViewer::GetText(data, column, text, hAlign, row, col);
}

// ---------------------------------------------------------------- switch enabling

TK_RAFSwitchEnablingViewer::~TK_RAFSwitchEnablingViewer() { delete Inner; }

// The parameters are the switch column, the lowest and highest enabling values, the inner viewer's
// name and that viewer's own parameters. "Mode 2 4" enables for 2 to 4, "Mode 2" for 2 only, and
// "Mode" for 0 only.
void TK_RAFSwitchEnablingViewer::SetContext(std::string_view params) {
  TK_RAFViewer::SetContext(params);
  TK_RAFParamTokens t(params);
  SwitchName = t.Next();
  const std::string mn = t.Next(), mx = t.Next();
  Min = mn.empty() ? 0 : std::atoi(mn.c_str());
  Max = mx.empty() ? Min : std::atoi(mx.c_str());
  delete Inner;
  Inner = nullptr;
  const std::string inner = t.Next();
  if (!inner.empty()) {
    Inner = K_CreateRAFViewer(inner);
    if (Inner) Inner->SetContext(t.Rest());
  }
  // -2 means not looked up yet. The columns are searched at first use, and a new context starts
  // the search again.
  switchCol_ = -2;
}

// The enabling happens here as a side effect of the grid's question. Without an inner viewer the
// answer is then false, whatever the switch says.
bool TK_RAFSwitchEnablingViewer::IfUseViewer(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  TK_FrameRAEditCore* f = K_RAFCoreFrame(this);
  if (f) {
    if (switchCol_ == -2) switchCol_ = f->IndexOfColumn(SwitchName);
    // The switch is always read from row 0, whichever row is being asked about.
    const void* sw = switchCol_ >= 0 ? f->CellPtr(switchCol_, 0) : nullptr;
    TK_RAFColumn* own = f->ColumnAt(dataCol);
    if (sw && own) {
      // Only one byte is read, so the value lies between 0 and 255.
      const int32_t v = *static_cast<const uint8_t*>(sw);
      const bool inRange = v >= Min && v <= Max;
      // Equal means that the flag contradicts the switch: in range but disabled, or out of range
      // but enabled. Repainting only on such a change matters because drawing leads back here, and
      // an unconditional repaint would keep causing new ones.
      if (inRange == own->Flags.Has(K_racDisabled)) {
        if (inRange) own->Flags.Exclude(K_racDisabled);
        else own->Flags.Include(K_racDisabled);
        f->Repaint();
      }
    }
  }
  if (!Inner) return false;
  // The frame is passed on at each use because it can be assigned after SetContext has created the
  // inner viewer, as AddColElems does for a new column.
  Inner->Frame = Frame;
  return Inner->IfUseViewer(dataCol, dataRow, column);
}

void TK_RAFSwitchEnablingViewer::DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas,
                                          int32_t state, const TK_RAFRect& rect, int32_t row, int32_t col) {
  if (!Inner) return TK_RAFViewer::DrawCell(data, column, canvas, state, rect, row, col);
  Inner->Frame = Frame;
  Inner->DrawCell(data, column, canvas, state, rect, row, col);
}

void TK_RAFSwitchEnablingViewer::GetText(const void* data, TK_RAFColumn& column, std::string& text,
                                         uint8_t* hAlign, int32_t row, int32_t col) {
  if (!Inner) return TK_RAFViewer::GetText(data, column, text, hAlign, row, col);
  Inner->Frame = Frame;
  Inner->GetText(data, column, text, hAlign, row, col);
  // The caller knows only this outer viewer, so the icon found by the inner one has to be copied
  // out.
  IconIndex = Inner->IconIndex;
  IconWidth = Inner->IconWidth;
}

// ---------------------------------------------------------------- record templates

void TK_RAFRecViewer::SetContext(std::string_view params) {
  TK_RAFViewer::SetContext(params);
  Template.clear();
  TK_RAFParamTokens t(params);
  while (t.HasMore()) Template.push_back(t.Next());
}

void TK_RAFRecViewer::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                              int32_t row, int32_t col) {
  TK_UDFieldsDescr* d = K_GetTypeDescr(column.FieldType.TypeCode);
  // The template needs a plain record with data. Arrays, other types, null data and an empty
  // template are left to the base viewer.
  if (Template.empty() || !data || !d || d->DataType != K_fdtRecord || (column.FieldType.TypeFlags & K_ffLowMask))
    return TK_RAFViewer::GetText(data, column, text, hAlign, row, col);
  IconWidth = IconIndex = 0;
  text.clear();
  for (const std::string& token : Template) {
    std::string part = token;
    // "#X : #Y" shows "1 : 2" for fields holding 1 and 2. A token with an unknown field name, or a
    // lone "#", is printed as it stands.
    if (token.size() > 1 && token[0] == '#') {
      const int32_t i = d->IndexOfField(std::string_view(token).substr(1));
      if (i >= 0) {
        const void* fp = static_cast<const uint8_t*>(data) + d->FDFieldsArray[size_t(i)].FieldPos;
        part = K_SPLValueToString(fp, d->FieldTypePair(i), 0);
      }
    }
    // The space depends on the text so far, so an empty first part leaves no leading blank.
    if (!text.empty()) text += ' ';
    text += part;
  }
}

// ---------------------------------------------------------------- record-array objects

TK_RAFUDRAField K_RAFUDRAOfField(const void* data, const TK_RAFColumn& column) {
  // Obj stays null unless the field refers to an object that has an array slot, and callers test
  // just that. No reference is taken, so the pointers are good only while the field keeps the
  // object.
  TK_RAFUDRAField r;
  const uint32_t low = column.FieldType.TypeFlags & K_ffLowMask;
  if (!data || !(column.FieldType.TypeCode == K_isUDRef || low == K_ffVArray)) return r;
  const p3::HRef ref = K_LoadRef(data);
  // A variant field can also hold a record array directly; that is not an object and is left to
  // the ordinary path.
  if (!ref || K_IsRArrayRef(ref)) return r;
  auto* obj = static_cast<TN_UDBase*>(p3::HeapPtr(ref));
  void* slot = K_IsUDRArray(obj) ? K_UDRArraySlot(obj) : nullptr;
  if (!slot) return r;
  const TK_RArray* a = K_GetRArrayAt(slot);
  r.Obj = obj;
  r.Slot = slot;
  // The type is that of the array inside, marked as an array and no longer as a variant one. If
  // the slot is empty, Type keeps its default although Obj is set.
  if (a) r.Type = TK_SPLDataType(a->ElemSType.TypeCode, (a->ElemSType.TypeFlags & ~uint32_t(K_ffVArray)) | K_ffArray);
  return r;
}

TK_RAFUDRAViewer::~TK_RAFUDRAViewer() { delete Inner; }

void TK_RAFUDRAViewer::SetContext(std::string_view params) {
  TK_RAFViewer::SetContext(params);
  TK_RAFParamTokens t(params);
  delete Inner;
  // The result may be null, so every method falls back on the base class when there is no Inner.
  Inner = K_CreateRAFViewer(t.Next());
  if (Inner) Inner->SetContext(t.Rest());
}

bool TK_RAFUDRAViewer::IfUseViewer(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  if (!Inner) return TK_RAFViewer::IfUseViewer(dataCol, dataRow, column);
  Inner->Frame = Frame;
  return Inner->IfUseViewer(dataCol, dataRow, column);
}

void TK_RAFUDRAViewer::DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state,
                                const TK_RAFRect& rect, int32_t row, int32_t col) {
  const TK_RAFUDRAField f = K_RAFUDRAOfField(data, column);
  if (f.Obj) {
    // The restorer puts the field type back when the block ends, also on an exception. Without it
    // the next cell of this column would be examined under the wrong type.
    const p3::ValueRestorer g(column.FieldType, f.Type);  // the array's type for the call
    if (Inner) {
      Inner->Frame = Frame;
      Inner->DrawCell(f.Slot, column, canvas, state, rect, row, col);
    } else {
      TK_RAFViewer::DrawCell(f.Slot, column, canvas, state, rect, row, col);
    }
    return;
  }
  TK_RAFViewer::DrawCell(data, column, canvas, state, rect, row, col);
}

void TK_RAFUDRAViewer::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                               int32_t row, int32_t col) {
  const TK_RAFUDRAField f = K_RAFUDRAOfField(data, column);
  // With an inner viewer, text and icon both come from it. Without one the base viewer reads the
  // slot and sets this viewer's icon fields itself.
  if (f.Obj && Inner) {
    const p3::ValueRestorer g(column.FieldType, f.Type);
    Inner->Frame = Frame;
    Inner->GetText(f.Slot, column, text, hAlign, row, col);
    IconIndex = Inner->IconIndex;
    IconWidth = Inner->IconWidth;
    return;
  }
  if (f.Obj) {
    const p3::ValueRestorer g(column.FieldType, f.Type);
    return TK_RAFViewer::GetText(f.Slot, column, text, hAlign, row, col);
  }
  TK_RAFViewer::GetText(data, column, text, hAlign, row, col);
}

TK_RAFUDRAEditor::~TK_RAFUDRAEditor() { delete Inner; }

void TK_RAFUDRAEditor::SetContext(std::string_view params) {
  TK_RAFParamTokens t(params);
  delete Inner;
  Inner = K_CreateRAFEditor(t.Next());
  if (Inner) Inner->SetContext(t.Rest());
}

bool TK_RAFUDRAEditor::CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  if (!Inner) return TK_RAFEditor1::CanUseEditor(dataCol, dataRow, column);
  Inner->Frame = Frame;
  return Inner->CanUseEditor(dataCol, dataRow, column);
}

bool TK_RAFUDRAEditor::Edit(void* data) {
  TK_FrameRAEditCore* fr = K_RAFCoreFrame(this);
  // Edit receives no column, so the frame's current one supplies the type. Without a frame or
  // column the field is not unwrapped, and the base editor gets the data as it came.
  TK_RAFColumn* col = fr ? fr->ColumnAt(fr->CurDataCol) : nullptr;
  const TK_RAFUDRAField f = col ? K_RAFUDRAOfField(data, *col) : TK_RAFUDRAField{};
  if (!f.Obj) return TK_RAFEditor1::Edit(data);
  bool changed;
  {
    const p3::ValueRestorer g(col->FieldType, f.Type);
    if (Inner) {
      Inner->Frame = Frame;
      changed = Inner->Edit(f.Slot);
    } else {
      changed = TK_RAFEditor1::Edit(f.Slot);
    }
  }
  // The edit changed the array inside the object while the field's reference stayed the same, so
  // the object itself has to be marked. The column's type is already restored here because the
  // block above has ended.
  if (changed) K_SetChangeSubTreeFlags(f.Obj, 0);
  return changed;
}

void TK_RAFUDRAEditor::HideInlineEditor() {
  if (Inner) Inner->HideInlineEditor();
}

// ---------------------------------------------------------------- class editors

TK_RAFUDEditor::~TK_RAFUDEditor() { delete Inner; }

// Picks the editor by the class name of the object in the field. Every case without an object or a
// registered editor returns false with nothing changed.
bool TK_RAFUDEditor::Edit(void* data) {
  TK_FrameRAEditCore* fr = K_RAFCoreFrame(this);
  TK_RAFColumn* col = fr ? fr->ColumnAt(fr->CurDataCol) : nullptr;
  if (!data || !col) return false;
  const uint32_t low = col->FieldType.TypeFlags & K_ffLowMask;
  if (!(col->FieldType.TypeCode == K_isUDRef || low == K_ffVArray)) return false;
  const p3::HRef ref = K_LoadRef(data);
  if (!ref || K_IsRArrayRef(ref)) return false;
  const TN_UDBase* obj = static_cast<const TN_UDBase*>(p3::HeapPtr(ref));
  const int ci = obj->CI();
  // The class code indexes the name table, so its range is checked first.
  if (ci < 0 || ci >= K_MaxUDClassCodes) return false;
  const std::string& tag = K_UDClassNames[ci];
  if (tag.empty() || !K_IsRAFEditorRegistered(tag)) return false;
  // The inner editor is kept between calls and replaced only when the object is of another class;
  // case does not count in the comparison. If creation failed, Inner is null and the next call
  // tries again.
  if (!Inner || !p3::AnsiSameText(InnerTag, tag)) {
    delete Inner;
    Inner = K_CreateRAFEditor(tag);
    InnerTag = tag;
  }
  if (!Inner) return false;
  Inner->Frame = Frame;
  // The inner editor gets the field itself, not the slot inside the object as in TK_RAFUDRAEditor.
  return Inner->Edit(data);
}
