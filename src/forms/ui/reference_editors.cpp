// The reference cell editors: the tree selection with class and type
// filters, the object stored counted as the field's type asks, and the
// variant-array editor.
#include "forms/ui/reference_editors.h"

#include <cstdlib>

#include "forms/grid_frame_core.h"
#include "forms/ui/tree_select.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

// Accepts an optional sign followed by one or more digits: "1" and "-1" pass, while an empty text,
// a lone "-", "*" and "@:" do not. SetContext relies on this to tell the tool bar flag from the
// root path.
bool IsInteger(const std::string& s) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

TK_RAFUDRefEditor::TK_RAFUDRefEditor() : TreeSelect(std::make_unique<TK_UDTreeSelect>()) {
  ClassName = "TK_RAFUDRefEditor";
  TreeSelect->Check = K_UDFilterCheck(&Filter);
}

// Defined here because the header only forward-declares TK_UDTreeSelect, and the unique_ptr needs
// the complete type to delete it.
TK_RAFUDRefEditor::~TK_RAFUDRefEditor() = default;

// Reads the parameters in order. "1 @: X" turns the tool bar on, makes "@:" the root path and
// leaves X to SetFilterParams; "@: X" does the same with the tool bar off.
void TK_RAFUDRefEditor::SetContext(std::string_view params) {
  TK_RAFParamTokens t(params);
  std::string first = t.Next();
  ShowToolBar = false;
  if (IsInteger(first)) {
    ShowToolBar = std::atoi(first.c_str()) != 0;
    first = t.Next();
  }
  RootPath = first == "*" ? std::string() : first;
  // Forgets the root found for the earlier path, and also one given through SetRootObj.
  rootResolved_ = false;
  Filter.DeleteItems(0);
  SetFilterParams(t);
}

// Looks the root up once and keeps it. The flag, not the pointer, marks it as found, so a later
// change of K_CurArchive goes unnoticed until SetContext or SetRootObj(nullptr).
TN_UDBase* TK_RAFUDRefEditor::Root() {
  if (!rootResolved_) {
    rootResolved_ = true;
    root_ = nullptr;
    if (!RootPath.empty() && RootPath != "@:") root_ = K_UDCursorGetObj(RootPath);
    if (!root_) root_ = K_CurArchive;
    if (!root_) root_ = RootPath == "@:" ? K_MainRootObj : K_ArchsRootObj;
  }
  return root_;
}

// Returns false with the field untouched when there is no data or column, or when nothing is
// chosen.
bool TK_RAFUDRefEditor::Edit(void* data) {
  TK_FrameRAEditCore* f = K_RAFCoreFrame(this);
  const TK_RAFColumn* col = f ? f->ColumnAt(f->CurDataCol) : nullptr;
  if (!data || !col) return false;
  const TK_SPLDataType type = col->FieldType;
  const uint32_t low = type.TypeFlags & K_ffLowMask;
  TN_UDBase* start = nullptr;
  const p3::HRef held = K_LoadRef(data);
  // The slot may hold an array or an object, so the cast below is valid only once an array is
  // ruled out.
  if (held && !K_IsRArrayRef(held)) {
    auto* obj = static_cast<TN_UDBase*>(p3::HeapPtr(held));
    if (obj->CI() != K_UDRefCI) start = obj;
  }
  if (!start) start = StartObj ? StartObj : f->CallerBlock.Obj;
  TreeSelect->Root = Root();
  TreeSelect->ShowToolBar = ShowToolBar;
  TreeSelect->Check = K_UDFilterCheck(&Filter);
  TN_UDBase* chosen = start;
  if (!TreeSelect->SelectUDObj(chosen, nullptr, nullptr, col->Caption) || !chosen) return false;
  const bool counting = (type.TypeFlags & K_ffCountUDRef) != 0;
  if (low & (K_ffArray | K_ffVArray))
    K_SetVArrayField(data, p3::HeapRef(chosen), counting ? 1 : 0);
  else
    K_SetUDRefField(data, chosen, counting);
  return true;
}

void TK_RAFUDRefEditor1::SetFilterParams(TK_RAFParamTokens& tokens) {
  while (tokens.HasMore()) {
    // A tag with no known class gives a negative index and adds no filter item.
    const int ci = K_GetUDClassIndByTag(tokens.Next());
    if (ci >= 0) Filter.AddItem(new TK_UDFilterClassSect(1, ci));
  }
}

void TK_RAFUDRARefEditor::SetFilterParams(TK_RAFParamTokens& tokens) {
  while (tokens.HasMore()) {
    std::string name = tokens.Next();
    // "arrayof" and "varrayof" come as a token of their own
    if ((name == "arrayof" || name == "varrayof") && tokens.HasMore()) name += " " + tokens.Next();
    const TK_SPLDataType t = K_GetExtSPLTypeCode(name);
    Filter.AddItem(new TK_UDFilterExtType(1, t));
  }
}

TK_RAFVArrayEditor::~TK_RAFVArrayEditor() { delete Inner; }

bool TK_RAFVArrayEditor::Edit(void* data) {
  TK_FrameRAEditCore* f = K_RAFCoreFrame(this);
  TK_RAFColumn* col = f ? f->ColumnAt(f->CurDataCol) : nullptr;
  if (!data || !col || (col->FieldType.TypeFlags & K_ffLowMask) != K_ffVArray) return false;
  const bool counting = (col->FieldType.TypeFlags & K_ffCountUDRef) != 0;
  const TK_RAFUDRAField held = K_RAFUDRAOfField(data, *col);
  if (held.Obj) {
    TK_RArray* copy = K_RCreateCopy(K_GetRArrayAt(held.Slot), counting ? 0x10 : 4);
    // If the field does not take the copy, nothing else holds it, so it is released here.
    if (!K_SetVArrayField(data, p3::HeapRef(copy), counting ? 1 : 0)) TK_RArray::ARelease(copy);
    return true;
  }
  if (!Inner) {
    Inner = new TK_RAFUDRARefEditor;
    const TK_RArray* a = K_GetRArrayAt(data);
    const TK_SPLDataType elem = a ? a->ElemSType : col->FieldType;
    // There is no leading integer, so the tool bar stays off; "@:" is the root path and the
    // element type is the one filter entry.
    Inner->SetContext("@: \"" + K_GetSPLTypeName(TK_SPLDataType(elem.TypeCode, 0)) + "\"");
  }
  // Set on every call, because Inner finds the current column through its own Frame.
  Inner->Frame = Frame;
  Inner->StartObj = f->CallerBlock.Obj;
  return Inner->Edit(data);
}
