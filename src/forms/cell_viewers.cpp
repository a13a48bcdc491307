// Cell viewers and editors of the record-array grid: the base drawing and
// text of a cell, the data-tree reference viewers, the viewer and editor
// registries, the defaults by field type and the editor items of the grid's
// context menu. Column builders and the grid frame call these.
#include "forms/cell_viewers.h"

#include <algorithm>
#include <memory>

#include "forms/grid_frame_core.h"
#include "forms/hooks.h"

#include <cmath>

#include "platform/text.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"



// Draws grid cells, turns their values into text and opens nested editors for them. Viewers and
// editors are made by name from two registries, and the column slots in VEList hold the resulting
// objects with their parameters. Slot 0 supplies the viewer, while slots 0 to 3 answer to the
// Shift and Ctrl combinations of Enter. Default setup fills these slots from the field type, and
// the context menu lists them together with further editors for the type. Menu tags, slot numbers
// and ForcedVEIndex share one numbering, so they have to be changed together.
TK_RAFIconList& K_RAFIconList() {
  static TK_RAFIconList list;
  return list;
}

void TK_RAFrameHost::ValueToText(const void* data, TK_SPLDataType type, std::string& text, const std::string& format) {
  const TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode);
  // Sets and types without a descriptor are written with mode 0, other described types with mode
  // 100.
  const int32_t mode = (!d || d->DataType == K_fdtSet) ? 0 : 100;
  text = K_SPLValueToString(data, type, mode, format);
}

int32_t K_ContrastTextColor(int32_t bg) {
  const int32_t sum = (bg & 0xFF) + ((bg >> 8) & 0xFF) + ((bg >> 16) & 0xFF);
  // The three colour bytes are only summed, so their order does not matter. 0x808080 gives 384 /
  // 765 = 0.50 and white text; 0xC0C0C0 gives 0.75 and black.
  return double(sum) / 765.0 <= 0.66 ? 0xFFFFFF : 0x000000;
}

// ---------------------------------------------------------------- the base viewer

namespace {

uint32_t LoadSwitchValue(const void* data, TK_SPLDataType type) {
  int32_t size = K_GetSPLTypeSize(type);
  if (size <= 0 || size > 4) size = 4;
  // Starting from zero keeps the bytes a short field does not fill at zero, so they never match
  // the switch mask.
  uint32_t v = 0;
  std::memcpy(&v, data, size_t(size));
  return v;
}

// Arrays of and pointers to enums are turned away by the flag test. kind is written only when the
// result is true, so callers test the result first.
bool IsEnumOrSet(TK_SPLDataType t, uint8_t& kind) {
  const TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  if (!d || (t.TypeFlags & 0xFF) != 0 || (d->DataType != K_fdtEnum && d->DataType != K_fdtSet)) return false;
  kind = d->DataType;
  return true;
}

}  // namespace

// The base viewer takes no parameters, but setting a context still ends the use of a fixed text.
void TK_RAFViewer::SetContext(std::string_view) { UseFixedText = 0; }

void TK_RAFViewer::SetIconWidth() {
  const TK_RAFIconList& icons = K_RAFIconList();
  // Index 0 means no icon, and an index outside the list takes no room either. The 2 is a gap
  // before the text, so a 16 pixel icon reserves 18.
  IconWidth = (IconIndex > 0 && IconIndex < icons.Count) ? icons.Width + 2 : 0;
}

// Besides the text this sets IconIndex and IconWidth, which DrawCell reads right afterwards; that
// is why both are reset before the early returns. Enums, simple values and records or arrays each
// take their own path.
void TK_RAFViewer::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
                           int32_t col) {
  IconWidth = 0;
  IconIndex = 0;
  text.clear();
  if (column.Flags.Has(K_racSeparator) || column.Flags.Has(K_racSwitchBits) || column.Flags.Has(K_racColorOnly) ||
      !data)
    return;
  if (UseFixedText) {
    text = FixedText;
    return;
  }
  const TK_SPLDataType t = column.FieldType;
  uint8_t kind = 0;
  if (IsEnumOrSet(t, kind)) {
    const TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
    if (kind == K_fdtEnum) {
      uint64_t ord = 0;
      // Starting from zero lets enums shorter than eight bytes compare correctly. A value that
      // matches no member leaves the text empty, and among members with equal values the last one
      // gives the caption.
      std::memcpy(&ord, data, size_t(std::min<int32_t>(d->RecSize, 8)));
      for (int32_t i = 0; i < d->FieldCount(); ++i)
        if (uint64_t(d->FDFieldsArray[size_t(i)].FieldPos) == ord) text = d->GetFieldCaption(i);
    } else {
      text = K_IsZeroData(data, d->RecSize) ? "[]" : "[...]";
    }
    return;
  }
  const bool valueText = column.Flags.Has(K_racValueText);
  // K_racValueText sends records and arrays through the value path too, and also keeps a tree
  // reference from going to the frame's reference viewer.
  if ((K_IsBaseTypeCode(t.TypeCode) && (t.TypeFlags & 0xFF) == 0) || valueText) {
    // The test against this stops a reference viewer that uses this method from calling itself
    // without end.
    if (t.TypeCode == K_isUDRef && (t.TypeFlags & 0xFF) == 0 && !valueText && Frame && Frame->GetRefViewer() &&
        Frame->GetRefViewer() != this) {
      TK_RAFViewer* ref = Frame->GetRefViewer();
      ref->GetText(data, column, text, hAlign, row, col);
      // The delegate's icon has to be copied over, because DrawCell reads the fields of this
      // viewer, not those of the one that made the text.
      IconIndex = ref->IconIndex;
      SetIconWidth();
      return;
    }
    if (Frame) Frame->ValueToText(data, t, text, column.Format);
    else text = K_SPLValueToString(data, t, K_GetTypeDescr(t.TypeCode) ? 100 : 0, column.Format);
    SetIconWidth();
    return;
  }
  // records and arrays: a short summary
  if (hAlign) *hAlign = 3;
  if (column.Flags.Has(K_racShowTypeName)) text = "(" + K_GetSPLTypeName(t) + ")";
  text += " ...";
  const uint32_t low = t.TypeFlags & 0xFF;
  if (low & (K_ffArray | K_ffVArray)) {
    std::string refText;
    const TK_RArray* a = nullptr;
    if (low == K_ffVArray) {
      const p3::HRef r = K_LoadRef(data);
      // The reference may lead straight to an array or to a tree object wrapping one. In the
      // second case the object also supplies a name for the summary.
      if (r && !K_IsRArrayRef(r)) {
        auto* obj = static_cast<TN_UDBase*>(p3::HeapPtr(r));
        void* slot = K_IsUDRArray(obj) ? K_UDRArraySlot(obj) : nullptr;
        a = slot ? K_GetRArrayAt(slot) : nullptr;
        TK_RAFViewer* ref = Frame ? Frame->GetRefViewer() : nullptr;
        if (ref && ref != this) {
          // The outer column describes an array, so the reference viewer gets a temporary column
          // typed as a plain reference.
          TK_RAFColumn refCol;
          refCol.FieldType = TK_SPLDataType(K_isUDRef, 0);
          ref->GetText(data, refCol, refText, nullptr, row, col);
        } else {
          refText = obj->GetUName(2);
        }
      } else {
        a = K_GetRArrayAt(data);
      }
    } else {
      a = K_GetRArrayAt(data);
    }
    // An array of 3 columns and 4 rows reads " ... (3,4)", one with a single column and 5 elements
    // " ... (5)", and a missing one " ... ( )". A K_ffVArray field adds " ^" and, when there is
    // one, the object's name and an arrow in front.
    if (!a) text += " ( )";
    else if (a->AColCount() > 1) text += " (" + std::to_string(a->AColCount()) + "," + std::to_string(a->ARowCount()) + ")";
    else text += " (" + std::to_string(a->ElemCount) + ")";
    if (low == K_ffVArray) {
      text += " ^";
      if (!refText.empty()) text = refText + " -> " + text;
    }
  }
  SetIconWidth();
}

// Painting order matters: the fill comes first, then the separator line, then the check mark or
// the text, since each step covers what lies below it.
void TK_RAFViewer::DrawCell(const void* data, TK_RAFColumn& column, TK_RAFCanvas& canvas, int32_t state,
                            const TK_RAFRect& rect, int32_t row, int32_t col) {
  const TK_RAFrModeFlags modes = Frame ? Frame->GetModes() : TK_RAFrModeFlags{};
  const bool bgApplied =
      (modes.Has(K_ramUseColors) || column.Flags.Has(K_racUseColors)) && column.BgColor >= 0;
  const int32_t bg = bgApplied ? column.BgColor : canvas.BrushColor();
  canvas.FillRect(rect, bg);
  if (column.LineWidth != 0) {
    // h is half the line width rounded up, which keeps the stroke inside the cell: width 3 puts it
    // 2 pixels from the edge. The line runs down the right side when fields are columns, otherwise
    // along the bottom.
    const int32_t w = column.LineWidth, h = (w + 1) / 2;
    if (modes.Has(K_ramFieldsInCols))
      canvas.Line(rect.Right - h, rect.Top, rect.Right - h, rect.Bottom - h, w, column.LineColor);
    else
      canvas.Line(rect.Left, rect.Bottom - h, rect.Right - h, rect.Bottom - h, w, column.LineColor);
  }
  if (column.Flags.Has(K_racSwitchBits)) {
    // One set bit of the mask is enough for the check mark. A switch cell returns here, so neither
    // text nor icon is drawn for it.
    if (data && (LoadSwitchValue(data, column.FieldType) & uint32_t(column.SwitchMask))) {
      const int32_t x = int32_t(std::lround((rect.Left + rect.Right) / 2.0));
      canvas.Line(x, rect.Bottom - 4, x - 3, rect.Bottom - 10, 2, 0);
      canvas.Line(x, rect.Bottom - 4, x + 5, rect.Bottom - 14, 2, 0);
    }
    return;
  }
  // Align packs two codes, horizontal in the low four bits and vertical in the high four: 0x23
  // means horizontal 3, vertical 2. A zero half means not set and gets the default below.
  uint8_t hAlign = column.Align & 0x0F;
  int32_t vAlign = column.Align >> 4;
  if (vAlign == 0) vAlign = 2;
  if (hAlign == 0) {
    const TK_SPLDataType t = column.FieldType;
    hAlign = ((t.TypeCode >= 1 && t.TypeCode <= 11) || (t.TypeFlags & 0xFC)) ? 3 : 1;
  }
  std::string text;
  // GetText may replace the alignment, and it sets the icon width used below, so it must run
  // before the text rectangle is worked out.
  GetText(data, column, text, &hAlign, row, col);
  int32_t textColor = 0;
  if (column.TextColor != -1 || (bgApplied && !column.Flags.Has(K_racColorOnly))) {
    // The contrast colour stands in when the column has no text colour, or when state bit 1 is
    // set. Without a text colour and an applied background the text stays at 0, which is black.
    textColor = (column.TextColor == -1 || (state & 1)) ? K_ContrastTextColor(bg) : column.TextColor;
  }
  TK_RAFRect tr = rect;
  if (IconWidth != 0) {
    canvas.Icon(IconIndex, rect.Left + 1, (rect.Top + rect.Bottom) / 2);
    tr.Left += IconWidth;
  }
  canvas.Text(tr, text, hAlign, vAlign, textColor, Frame ? Frame->GetCellMargin() : 4);
}

// Opens a nested editor on the current cell of the frame and returns whether the value changed.
// The frame's CurDataCol, CurDataRow and the column's VEIndex must be set beforehand. Its work has
// four parts: find the real type and address, derive the nested grid's modes, look up a registered
// edit function, then run that function or the general form hook.
bool TK_RAFEditor::Edit(void* data) {
  auto* f = dynamic_cast<TK_FrameRAEditCore*>(Frame);
  TK_RAFColumn* col = f ? f->ColumnAt(f->CurDataCol) : nullptr;
  if (!col || !data) return false;
  TK_SPLDataType type = col->FieldType;
  void* value = data;
  bool attrs = false;
  const bool isArray = (type.TypeFlags & (K_ffArray | K_ffVArray)) != 0;
  const TK_RArray* a = isArray ? K_GetRArrayAt(data) : nullptr;
  if (isArray && a) {
    // The array itself knows its element type better than the column does, so its type is used,
    // with the variant array bit replaced by the plain one.
    type = TK_SPLDataType(a->ElemSType.TypeCode, (a->ElemSType.TypeFlags & ~uint32_t(K_ffVArray)) | K_ffArray);
    // An index equal to the number of slots stands for the array's attributes;
    // K_BuildRAFEditorMenuItems gives its attributes item the same tag. With 4 slots that is index
    // 4.
    if (f->ForcedVEIndex >= 0 && f->ForcedVEIndex == int32_t(col->VEList.size()) && a->AttrsType().TypeCode != 0) {
      type = a->AttrsType();
      value = a->AttrsPtr();
      attrs = true;
    }
    if (type.TypeCode == 0) return false;  // an untyped array: nothing to show
  } else if (isArray) {
    type.TypeFlags = (type.TypeFlags & ~uint32_t(K_ffVArray)) | K_ffArray;
  }
  const bool arrayValue = !attrs && (type.TypeFlags & K_ffArray) != 0;
  // the nested editor's modes C and description D
  TK_RAFrDescr d;
  K_ClearRAFrDescr(d);
  // d is a private copy, so the mode changes below do not reach the frame's own description. It is
  // freed at the end of the method.
  if (f->FrDescr) K_CopyRAFrDescr(d, *f->FrDescr);
  TK_RAFrModeFlags c = f->Modes;
  c.Include(K_ramFitColsToWindow);
  // The context's modes and the description's flags both reach the editor, so these settings are
  // changed in the two places at once.
  auto both = [&](int32_t flag, bool on) {
    c.Set(flag, on);
    d.ModeFlags.Set(flag, on);
  };
  for (int32_t fl : {K_ramAddCols, K_ramAddColsOnPaste}) both(fl, false);
  if (f->MatrixPaths) both(K_ramColNumbers, false);
  if (arrayValue) {
    for (int32_t fl : {K_ramRowNumbers, K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste}) c.Include(fl);
    if (!c.Has(K_ramKeepOrientation)) {
      const TK_RArray* arr = K_GetRArrayAt(data);
      // Several elements, or an array with attributes, are shown with fields as columns; a single
      // element without attributes is laid out the other way. K_ramKeepOrientation leaves the
      // inherited layout alone.
      both(K_ramFieldsInCols, TK_RArray::ALength(arr) > 1 || (arr && arr->AttrsType().TypeCode != 0));
    }
  } else {
    both(K_ramRowNumbers, false);
    if (!c.Has(K_ramKeepOrientation)) both(K_ramFieldsInCols, false);
  }
  // These restrictions have to follow the array branch, which has just switched the row modes on.
  // A cell with a nonzero state still opens its editor, but disabled and without adding or
  // inserting rows.
  if (f->GetCellState(f->CurDataCol, f->CurDataRow) != 0) {
    c.Include(K_ramFixRowOrder);
    c.Include(K_ramDisabled);
    for (int32_t fl : {K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste}) both(fl, false);
  }
  if (col->Flags.Has(K_racNoAddRows))
    for (int32_t fl : {K_ramAddRows, K_ramAddRowsOnPaste}) both(fl, false);
  if (col->Flags.Has(K_racNoInsRows)) both(K_ramInsRows, false);
  if (col->Flags.Has(K_racMarkArchChanged)) c.Include(K_ramMarkArchChanged);
  // the edit name and the registered editor
  const int32_t k = std::max<int32_t>(col->VEIndex, 0);
  std::string editName = size_t(k) < col->VEList.size() ? col->VEList[size_t(k)].EditName : std::string();
  if (editName.empty()) {
    // Without its own name the slot borrows the name of slot 0, or else the type name, and adds
    // its number. If slot 0 is named "Grid", slot 2 looks for "Grid2".
    editName = !col->VEList.empty() && !col->VEList[0].EditName.empty() ? col->VEList[0].EditName
                                                                          : K_GetSPLTypeName(type);
    if (k > 0) editName += std::to_string(k);
  }
  // A function registered for this column, as "Column:Name", wins over one registered under the
  // edit name alone.
  int32_t index = K_FindRAEditFunc(col->Name + ":" + editName);
  if (index < 0) index = K_FindRAEditFunc(editName);
  TK_RAEditContext fresh;
  K_InitRAEditFuncCont(fresh);
  TK_RAEditFuncCont* reg = index >= 0 ? K_GetRAEditFuncCont(index) : nullptr;
  std::shared_ptr<void> keepExt;
  // A registered function without a context gets one built from the fresh defaults. It is stored
  // in the registration and so outlives this call.
  if (reg && !reg->Ext) {
    keepExt = std::make_shared<TK_RAEditContext>(fresh);
    reg->Ext = keepExt;
  }
  TK_RAEditContext& ctx = reg ? *K_RAEditContextExt(*reg) : fresh;
  std::string path;
  f->GetCellDataPath(f->CurDataCol, f->CurDataRow, path);
  (void)keepExt;
  TK_RAEditFuncCont& base = ctx.Cont;
  // The container inside the context must not keep an Ext pointer, as that could make the context
  // own itself and never be freed.
  base.Ext.reset();
  base.Frame = f->CallerBlock;
  base.DataType = type;
  base.Caption = col->Caption + (attrs ? ".!" : "");
  base.OwnerForm = f->OwnerFormPtr();
  // The callback holds the bare frame pointer, so the frame has to outlive an editor that may
  // still report through it, a non-modal one included.
  base.ApplyCode = [f](void* sender, uint8_t code) { return f->EditorNotify(sender, code); };
  base.ShowMode = col->Flags.Has(K_racNonModalEdit) || f->Modes.Has(K_ramNonModalEdit) ? 1 : 0;
  ctx.DataPath = path + (attrs ? ".!" : "");
  ctx.AddModes = c;
  ctx.FrDescr = &d;
  ctx.CallerFrame = f;
  ctx.FormContext = col->Name;
  ctx.ReuseForm = col->Flags.Has(K_racReuseEditForm) || f->Modes.Has(K_ramReuseEditForm) ? 1 : 0;
  ctx.FieldInds = size_t(k) < col->VEList.size() ? col->VEList[size_t(k)].EnumInds : std::vector<int32_t>();
  ctx.FrDescrTypeName = size_t(k) < col->VEList.size() ? col->VEList[size_t(k)].EditName : std::string();
  ctx.NonModal = base.ShowMode;
  // The host's hook runs after the fields are filled, so it can override them before the editor
  // starts.
  if (f->OnPrepareEditCont) f->OnPrepareEditCont(ctx);
  bool changed = false;
  if (reg) {
    // Assigning the container also overwrites Ext with the cleared pointer. The saved copy keeps
    // the context alive, to which ctx still refers, and is then put back.
    std::shared_ptr<void> ext = reg->Ext;
    *reg = ctx.Cont;
    reg->Ext = ext;
    K_CallRAEditFunc(index, value, changed);
    ctx.FrDescr = nullptr;  // d goes now; the editor copied what it keeps
  } else {
    const auto& editByCont = K_RAEditFormHooks().EditByCont;
    // With no form hook installed nothing opens and the value counts as unchanged.
    changed = editByCont ? editByCont(value, ctx) : false;
  }
  K_FreeRAFrDescr(d);
  return changed;
}

// ---------------------------------------------------------------- reference viewers

void TK_RAFUDRefViewer::SetContext(std::string_view params) {
  // Parameters are separated by spaces: root path, name mode, and a switch for showing the path.
  // "@: 2 1" sets the root "@:", mode 2 and the path on.
  TK_RAFViewer::SetContext(params);
  const std::vector<std::string> parts = [&] {
    std::vector<std::string> r;
    size_t i = 0;
    while (i < params.size()) {
      while (i < params.size() && params[i] == ' ') ++i;
      size_t j = i;
      while (j < params.size() && params[j] != ' ') ++j;
      if (j > i) r.emplace_back(params.substr(i, j - i));
      i = j;
    }
    return r;
  }();
  RootPath = parts.size() > 0 ? parts[0] : std::string();
  // A missing mode leaves NameMode as it was, which is what lets a derived viewer choose its own
  // default first.
  if (parts.size() > 1) NameMode = std::atoi(parts[1].c_str());
  ShowPath = parts.size() > 2 && parts[2] != "0";
  // The root found for the previous path must not be reused, so the next Root() call looks it up
  // again.
  rootResolved_ = false;
}

void TK_RAFUDRefViewer1::SetContext(std::string_view params) {
  // Must come before the inherited call, so that a mode given in the parameters can still replace
  // this default.
  NameMode = 2;
  TK_RAFUDRefViewer::SetContext(params);
}

// The lookup happens on first use and is kept until the next SetContext, even if it gave null. A
// path that is not found falls back to the current archive, then to a global root.
TN_UDBase* TK_RAFUDRefViewer::Root() {
  if (!rootResolved_) {
    rootResolved_ = true;
    root_ = nullptr;
    // "@:": the current archive first, the global root without one
    if (!RootPath.empty() && RootPath != "*" && RootPath != "@:") root_ = K_UDCursorGetObj(RootPath);
    if (!root_) root_ = K_CurArchive;
    if (!root_) root_ = RootPath == "@:" ? K_MainRootObj : K_ArchsRootObj;
  }
  return root_;
}

void TK_RAFUDRefViewer::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                                int32_t row, int32_t col) {
  IconWidth = 0;
  IconIndex = 0;
  text.clear();
  TN_UDBase* obj = data ? K_GetUDRefAt(data) : nullptr;
  if (obj) {
    if (ShowPath && Root()) text = obj->GetPathFromRoot(Root(), NameMode, 0x18);
    else text = obj->GetUName(NameMode);
    if (WithIcon) IconIndex = obj->GetImgInd();
  }
  // An asterisk stands for a missing reference and also for an object whose name or path comes out
  // empty.
  if (text.empty()) text = "*";
  if (hAlign) *hAlign = 1;
  SetIconWidth();
}

// ---------------------------------------------------------------- registries

namespace {

// Names are matched without regard to case by a linear search. Adding a known name replaces its
// factory but keeps its position and first spelling. A pointer from Find is only good until the
// list next changes.
template <class F> struct Registry {
  std::vector<std::pair<std::string, F>> items;
  const F* Find(std::string_view name) const {
    for (const auto& [n, f] : items)
      if (p3::AnsiSameText(n, name)) return &f;
    return nullptr;
  }
  void Add(std::string_view name, F f) {
    for (auto& [n, g] : items)
      if (p3::AnsiSameText(n, name)) {
        g = std::move(f);
        return;
      }
    items.emplace_back(std::string(name), std::move(f));
  }
};
Registry<TK_RAFViewerFactory>& Viewers() {
  // A function-local static is built on first use, so registering from another file's static
  // initialiser works whatever the start-up order.
  static Registry<TK_RAFViewerFactory> r;
  return r;
}
Registry<TK_RAFEditorFactory>& Editors() {
  static Registry<TK_RAFEditorFactory> r;
  return r;
}

}  // namespace

void K_RegRAFViewer(std::string_view name, TK_RAFViewerFactory make) { Viewers().Add(name, std::move(make)); }
void K_RegRAFEditor(std::string_view name, TK_RAFEditorFactory make) { Editors().Add(name, std::move(make)); }
// Each call makes a new object that belongs to the caller; an unregistered name gives null.
// RegName is stored so that K_CloneRAFViewer can find the factory again.
TK_RAFViewer* K_CreateRAFViewer(std::string_view name) {
  const TK_RAFViewerFactory* f = Viewers().Find(name);
  TK_RAFViewer* v = f ? (*f)() : nullptr;
  if (v) v->RegName = name;
  return v;
}
TK_RAFEditor* K_CreateRAFEditor(std::string_view name) {
  const TK_RAFEditorFactory* f = Editors().Find(name);
  TK_RAFEditor* e = f ? (*f)() : nullptr;
  if (e) e->RegName = name;
  return e;
}
// A clone is made afresh from the registered name and given the same parameters; other state of
// the original is not carried over. A viewer without a RegName cannot be cloned and gives null.
TK_RAFViewer* K_CloneRAFViewer(const TK_RAFViewer* viewer) {
  TK_RAFViewer* v = viewer && !viewer->RegName.empty() ? K_CreateRAFViewer(viewer->RegName) : nullptr;
  if (v && !viewer->RegParams.empty()) {
    v->RegParams = viewer->RegParams;
    v->SetContext(v->RegParams);
  }
  return v;
}
// Follows the same rule as for viewers: only the name and the parameters are carried over.
TK_RAFEditor* K_CloneRAFEditor(const TK_RAFEditor* editor) {
  TK_RAFEditor* e = editor && !editor->RegName.empty() ? K_CreateRAFEditor(editor->RegName) : nullptr;
  if (e && !editor->RegParams.empty()) {
    e->RegParams = editor->RegParams;
    e->SetContext(e->RegParams);
  }
  return e;
}
bool K_IsRAFEditorRegistered(std::string_view name) { return Editors().Find(name) != nullptr; }
std::vector<std::string> K_RAFViewerNames() {
  std::vector<std::string> names;
  for (const auto& item : Viewers().items) names.push_back(item.first);
  return names;
}
std::vector<std::string> K_RAFEditorNames() {
  std::vector<std::string> names;
  for (const auto& item : Editors().items) names.push_back(item.first);
  return names;
}
// Objects already created stay alive, but cloning them gives null until their names are registered
// again.
void K_ClearRAFVERegistries() {
  Viewers().items.clear();
  Editors().items.clear();
}

void K_RegisterRefViewers() {
  K_RegRAFViewerClass<TK_RAFUDRefViewer>("RAFUDRefV", "TK_RAFUDRefViewer");
  // K_SetDefRAFColumnViewers asks for "RAFUDRefV1" by this name, so the two must stay equal.
  K_RegRAFViewerClass<TK_RAFUDRefViewer1>("RAFUDRefV1", "TK_RAFUDRefViewer1");
}

bool K_SetRAFVEEditorByName(std::string_view colName, std::string_view editorName, TK_RAFColVEAttrs& slot,
                            TK_RAFParamsSource paramsSource) {
  auto dropObject = [&] {
    // One object may serve a slot as both viewer and editor. It is then deleted only through the
    // viewer, which avoids freeing it twice.
    if (slot.Editor && static_cast<TK_RAFViewer*>(slot.Editor) != slot.Viewer) delete slot.Editor;
    slot.Editor = nullptr;
  };
  if (p3::AnsiSameText(editorName, "InlineEditor") || p3::AnsiSameText(editorName, "NoEditor")) {
    dropObject();
    slot.EditorCode = p3::AnsiSameText(editorName, "InlineEditor") ? K_raeInline : K_raeNoEditor;
    return true;
  }
  TK_RAFEditor* e = K_CreateRAFEditor(editorName);
  // The new editor is created before the old one is dropped, so an unknown name leaves the slot as
  // it was.
  if (!e) return false;
  dropObject();
  slot.Editor = e;
  slot.EditorCode = K_raeObject;
  std::string params;
  const bool fromSource = K_RAFParamsFromSource(paramsSource, colName, editorName, params);
  // Parameters from the source take precedence over those stored in the slot. SetContext is called
  // for an empty string only if the source supplied it.
  if (!fromSource) params = slot.EditorParams;
  if (fromSource || !params.empty()) {
    e->RegParams = params;
    e->SetContext(params);
  }
  return true;
}

bool K_SetRAFVEViewerByName(std::string_view colName, std::string_view viewerName, TK_RAFColVEAttrs& slot,
                            TK_RAFParamsSource paramsSource) {
  TK_RAFViewer* v = K_CreateRAFViewer(viewerName);
  if (!v) return false;
  // The old viewer is kept if it is also the slot's editor, which still owns it.
  if (slot.Viewer && slot.Viewer != static_cast<TK_RAFViewer*>(slot.Editor)) delete slot.Viewer;
  slot.Viewer = v;
  std::string params;
  const bool fromSource = K_RAFParamsFromSource(paramsSource, colName, viewerName, params);
  if (!fromSource) params = slot.ViewerParams;
  if (fromSource || !params.empty()) {
    v->RegParams = params;
    v->SetContext(params);
  }
  return true;
}

// Sets only slot 0, the one K_GetCellViewer reads. Types outside the three cases keep their
// viewer, and a column without slots gets four empty ones.
void K_SetDefRAFColumnViewers(TK_RAFColumn& c) {
  if (c.VEList.empty()) c.VEList.resize(4);
  TK_RAFColVEAttrs& s = c.VEList[0];
  const TK_SPLDataType t = c.FieldType;
  const uint32_t low = t.TypeFlags & 0xFF;
  if (low == 0 && t.TypeCode == K_isColor) {
    K_SetRAFVEViewerByName(c.Name, "RAFColorViewer", s, nullptr);
  } else if (low == 0 && t.TypeCode == K_isUDRef) {
    // Has to be set before the call, which takes the slot's parameters when no source gives any.
    s.ViewerParams = "@:";
    K_SetRAFVEViewerByName(c.Name, "RAFUDRefV1", s, nullptr);
  } else if ((low & K_ffArray) && t.TypeCode == K_isColor) {
    K_SetRAFVEViewerByName(c.Name, "RAFColorArray", s, nullptr);
  }
}

void K_SetDefRAFColumnEditors(TK_RAFColumn& c) {
  // Four slots match the values 0 to 3 that GetCellEditor forms from the Shift and Ctrl bits.
  if (c.VEList.size() < 4) c.VEList.resize(4);
  const TK_SPLDataType t = c.FieldType;
  const uint32_t low = t.TypeFlags & 0xFF;
  if (low & K_ffArray) return;
  bool added = false;
  // Puts a registered editor into slot i with its parameters.
  auto put = [&](size_t i, std::string_view name, std::string_view params = {}) {
    // An unregistered name leaves the slot alone and returns false, which lets the cases below try
    // another editor.
    if (!K_IsRAFEditorRegistered(name)) return false;
    c.VEList[i].EditorParams = std::string(params);
    K_SetRAFVEEditorByName(c.Name, name, c.VEList[i], nullptr);
    added = true;
    return true;
  };
  auto inlineIn0 = [&] {
    // Only an undecided slot becomes inline, so a choice made earlier for plain Enter is kept.
    if (c.VEList[0].EditorCode == K_raeNone) c.VEList[0].EditorCode = K_raeInline;
  };
  uint8_t kind = 0;
  if (IsEnumOrSet(t, kind) && kind == K_fdtEnum) {
    if (!put(0, "RAFExtCmB")) return;
  } else if (low == K_ffVArray) {
    std::string params = "@:";
    // The type name follows the root path as a second parameter, but only if the element type is
    // known.
    if (t.TypeCode > 0) params += " " + K_GetSPLTypeName(TK_SPLDataType(t.TypeCode, 0));
    if (!put(1, "RAFUDRARef", params)) return;
  } else if (low != 0) {
    return;
  } else {
    switch (t.TypeCode) {
      case K_isInteger: case K_isDouble: case K_isFloat:
        inlineIn0();
        if (!put(1, "NScalVEditor")) return;
        break;
      case K_isColor:
        // If the first colour editor is not registered, the second moves up to slot 0, so plain
        // Enter still opens something.
        if (put(0, "NRAFColorVEditor")) put(1, "RAFColorEditor");
        else put(0, "RAFColorEditor");
        break;
      case K_isString:
        // Slot 0 stays untouched for strings; the character code editor goes to slot 2, or to slot
        // 1 when the string editor is not available.
        if (!put(1, "RAFSArrEditor")) put(1, "NRAFCharCodesEditor");
        else put(2, "NRAFCharCodesEditor");
        break;
      case K_isTPoint: case K_isTDPoint: case K_isTFPoint:
        inlineIn0();
        if (!put(1, "NPointVEditor")) return;
        break;
      case K_isTRect: case K_isTDRect: case K_isTFRect:
        inlineIn0();
        if (!put(1, "NRectVEditor")) return;
        break;
      case K_isTDate: case K_isTDateTime:
        // The same editor fills two slots and differs only in its parameters.
        if (put(0, "RAFDateTimePicEditor")) put(1, "RAFDateTimePicEditor", "DateMode=0");
        break;
      case K_isUDRef:
        if (put(0, "RAFUDRef", "@:")) put(1, "NRAFUDRefEditor");
        else put(0, "NRAFUDRefEditor");
        break;
      default:
        break;
    }
  }
  // With this flag GetCellEditor may fall back to DefEditor, and CanEditInline refuses unless
  // ShiftState bit 4 is set. It is therefore set only when an editor was really added.
  if (added) c.Flags.Include(K_racUseVEList);
}

// A viewer can decline single cells through IfUseViewer; the frame's default then draws them.
TK_RAFViewer* K_GetCellViewer(TK_RAFColumn& column, TK_RAFViewer* defViewer, int32_t dataCol, int32_t dataRow) {
  TK_RAFViewer* v = column.VEList.empty() ? nullptr : column.VEList[0].Viewer;
  if (!v || !v->IfUseViewer(dataCol, dataRow, column)) return defViewer;
  return v;
}

// ---------------------------------------------------------------- context-menu items

std::vector<TK_RAFTypeEditorName> K_GetRAFTypeEditorNames(TK_SPLDataType t, bool cellHasValue) {
  // The names are only suggestions and need not be registered; K_BuildRAFEditorMenuItems drops
  // those it cannot create.
  std::vector<TK_RAFTypeEditorName> r;
  const uint32_t low = t.TypeFlags & 0xFF;
  uint8_t kind = 0;
  if (IsEnumOrSet(t, kind) && kind == K_fdtEnum) {
    r.push_back({"RAFExtCmB", {}});
  } else if (low == K_ffVArray) {
    std::string params = "@:";
    if (t.TypeCode > 0) params += " " + K_GetSPLTypeName(TK_SPLDataType(t.TypeCode, 0));
    r.push_back({"RAFVArrayEditor", {}});
    r.push_back({"RAFUDRARef", params});
    // The reference editor is offered only if the cell holds something.
    if (cellHasValue) r.push_back({"NRAFUDRefEditor", {}});
  } else if (low == 0) {
    switch (t.TypeCode) {
      case K_isInteger: case K_isDouble: case K_isFloat: r = {{"InlineEditor", {}}, {"NScalVEditor", {}}}; break;
      case K_isColor: r = {{"NRAFColorVEditor", {}}, {"RAFColorEditor", {}}}; break;
      case K_isString: r = {{"InlineEditor", {}}, {"RAFSArrEditor", {}}}; break;
      case K_isTPoint: case K_isTDPoint: case K_isTFPoint: r = {{"InlineEditor", {}}, {"NPointVEditor", {}}}; break;
      case K_isTRect: case K_isTDRect: case K_isTFRect: r = {{"InlineEditor", {}}, {"NRectVEditor", {}}}; break;
      case K_isUDRef: r = {{"RAFUDRef", "@:"}, {"NRAFUDRefEditor", {}}}; break;
      default: break;
    }
  }
  // The lists above have at most three names, so the limit takes effect only if they grow.
  if (r.size() > 5) r.resize(5);
  return r;
}

std::vector<TK_RAFEditorMenuItem> K_BuildRAFEditorMenuItems(const TK_RAFColumn& column, bool cellHasValue,
                                                            bool arrayHasAttrs,
                                                            std::vector<TK_RAFEditor*>& typeEditors) {
  static const char* const kKeys[4] = {"   (Enter)", "   (Shift+Enter )", "   (Ctrl+Enter)", "   (Shift+Ctrl+Enter)"};
  // Tags tell the items apart: slot numbers come first, 100 and up index typeEditors, and the slot
  // count marks the attributes item. GetCellEditor treats indexes above 99 the same way. The
  // caller owns the editors put into typeEditors.
  std::vector<TK_RAFEditorMenuItem> items;
  bool inlineDone = false, systemDone = false;
  for (size_t i = 0; i < column.VEList.size(); ++i) {
    const TK_RAFColVEAttrs& s = column.VEList[i];
    TK_RAFEditorMenuItem item;
    item.Tag = int32_t(i);
    if (s.EditorCode == K_raeInline) {
      if (inlineDone) continue;
      inlineDone = true;
      item.Caption = p3::Ru("Редактировать как строку ...");
    } else if (s.EditorCode == K_raeNoEditor) {
      continue;
    } else if (s.Editor) {
      // Slot items carry the editor's class name as their caption, and the inline and system items
      // appear once at most.
      item.Caption = item.ClassName = s.Editor->ClassName;
    } else if (column.Flags.Has(K_racUseVEList) && !systemDone) {
      systemDone = true;
      item.Caption = p3::Ru("Системный редактор ...");
    } else {
      continue;
    }
    // The key hint follows the slot, not the item's place in the menu: if slot 0 is skipped, slot
    // 1 still shows Shift+Enter.
    if (i < 4) item.Caption += kKeys[i];
    items.push_back(std::move(item));
  }
  for (const TK_RAFTypeEditorName& n : K_GetRAFTypeEditorNames(column.FieldType, cellHasValue)) {
    bool present = false;
    if (p3::AnsiSameText(n.Name, "InlineEditor")) {
      for (const TK_RAFColVEAttrs& s : column.VEList) present |= s.EditorCode == K_raeInline;
      if (present) continue;
      items.push_back({p3::Ru("Редактировать как строку ..."), 100 + int32_t(typeEditors.size()), {}});
      // The null entry keeps tag minus 100 equal to the position in typeEditors.
      typeEditors.push_back(nullptr);
      continue;
    }
    TK_RAFEditor* e = K_CreateRAFEditor(n.Name);
    if (!e) continue;
    // The editor has to be created first, because its class name is what shows whether a slot
    // already offers it. A duplicate is deleted at once.
    for (const TK_RAFColVEAttrs& s : column.VEList) present |= s.Editor && s.Editor->ClassName == e->ClassName;
    if (present) {
      delete e;
      continue;
    }
    if (!n.Params.empty()) e->SetContext(n.Params);
    items.push_back({e->ClassName, 100 + int32_t(typeEditors.size()), e->ClassName});
    typeEditors.push_back(e);
  }
  if ((column.FieldType.TypeFlags & K_ffArray) && arrayHasAttrs)
    items.push_back({p3::Ru("Редактор атрибутов по умолчанию ..."), int32_t(column.VEList.size()), {}});
  return items;
}
