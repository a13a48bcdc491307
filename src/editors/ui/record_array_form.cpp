// The record-array editor window of the drawing side, its nested-edit
// function and the current-cell adapter of the grid frame.
#include "editors/ui/record_array_form.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/ini_values.h"
#include "comp/component_base.h"
#include "draw/font_objects.h"
#include "draw/map_editor_state.h"
#include "draw/tree_utils.h"
#include "editors/objects_tree.h"
#include "editors/ui/cell_binding.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"
#include "tree/objects.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {

// Each K_ram constant goes through Include on its own, so callers list mode numbers instead of
// or-ing masks. The resulting sets can be combined with |= and -=, which is how the 1D and 2D
// views change FrameModeSet.
TK_RAFrModeFlags ModeSet(std::initializer_list<int32_t> bits) {
  TK_RAFrModeFlags m;
  for (int32_t b : bits) m.Include(b);
  return m;
}

// The array a record-array field or variable holds, or null.
TK_RArray* ArrayAt(const void* var) { return var ? K_GetRArrayAt(var) : nullptr; }

// A component's editor opened with no place kept for it in the ini: its
// grid fits the window to the view first; the window's first show then
// gives it the rest its content needs (K_FitWindowToContent: every tool bar
// whole, within the screen's work area).
void FitFirstSize(TN_RAEditForm* f) {
  // The lookup uses the form's own BFIniName as the key and an empty default, so an empty answer
  // means no place is kept. When one is kept, FitOwnerForm is skipped and the kept size is left
  // alone.
  std::string kept;
  N_MemIniToString("N_Forms", f->BFIniName, "", kept);
  if (kept.empty()) f->RAEditFrame->FitOwnerForm();
}

}  // namespace

// ---------------------------------------------------------------- the cell adapter

bool TN_GridFrameCells::HasCurrentCell() const {
  // A negative column or row means that no cell is current. The column is looked up as well,
  // because an index may be set while the grid has no such column.
  return frame_ && frame_->CurDataCol >= 0 && frame_->CurDataRow >= 0 && frame_->ColumnAt(frame_->CurDataCol);
}

// Without a frame or a column the answer has type code -1, so a caller can tell "no field" from a
// real type without testing a pointer.
TK_SPLDataType TN_GridFrameCells::CurrentFieldType() const {
  const TK_RAFColumn* c = frame_ ? frame_->ColumnAt(frame_->CurDataCol) : nullptr;
  return c ? c->FieldType : TK_SPLDataType(-1, 0);
}

// The indexes go to CellPtr as they stand. HasCurrentCell is the test for whether they name a
// cell.
void* TN_GridFrameCells::CurrentCellData() const {
  return frame_ ? frame_->CellPtr(frame_->CurDataCol, frame_->CurDataRow) : nullptr;
}

// ---------------------------------------------------------------- the form

TN_RAEditForm::TN_RAEditForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_RAEditForm");
  setWindowTitle("N_RAEditForm");
  setMinimumSize(300, 240);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // The frame has to exist before the menus and tool bars are built, because BuildMenus and
  // BuildToolBars ask it for its actions by name. FRAData below is built on it too.
  RAEditFrame = new TK_FrameRAEdit(this);
  RAEditFrame->setObjectName("RAEditFrame");
  BuildMenus(v);
  BuildToolBars(v);
  BuildButtonsPanel(v);
  BuildCompActions();
  BuildEditActions();
  BuildRecordSizeActions();
  BuildSpecialEditActions();
  FRAData = new TK_FRAData(RAEditFrame);
  // These two callbacks keep DataChanged in step with the data: an edit sets it and a store clears
  // it.
  FRAData->SetOnDataChange([this] { DataChanged = true; });
  FRAData->SetOnDataSaved([this] { DataChanged = false; });
  // CurField is recomputed as the edit menu pops up, so the menu's commands find the cell that is
  // current at that moment.
  RAEditFrame->OnEditMenuPopup = [this](QMenu*) { CurCellChanged(); };
}

// The menu bar: the array commands and the frame's own actions.
void TN_RAEditForm::BuildMenus(QVBoxLayout* v) {
  MainMenu = new QMenuBar(this);
  CompMMI = MainMenu->addMenu("Comp");
  EditMMI = MainMenu->addMenu("Edit");
  ArrayEditMMI = MainMenu->addMenu("Array Edit");
  miOther = MainMenu->addMenu("Special Edit");
  ViewMMI = MainMenu->addMenu("View");
  miDebug = MainMenu->addMenu("Debug");
  v->setMenuBar(MainMenu);

  // Only one of these two actions is offered at a time: EditAs1DRArray and EditAs2DRArray each
  // hide their own and show the other.
  aAEEditAs1DRArray = p3::NewAction(this, "aAEEditAs1DRArray", "Edit As 1D RArray", {}, [this] { EditAs1DRArray(); });
  aAEEditAs2DRArray = p3::NewAction(this, "aAEEditAs2DRArray", "Edit As 2D RArray", {}, [this] { EditAs2DRArray(); });
  ArrayEditMMI->addAction(aAEEditAs1DRArray);
  ArrayEditMMI->addAction(aAEEditAs2DRArray);
  // The frame's own actions, as the grid frame publishes them.
  auto frameAction = [this](const char* name) { return RAEditFrame->Action(name); };
  // A name the frame does not publish gives null, and the entry is left out.
  if (QAction* a = frameAction("SendFVals")) EditMMI->addAction(a);
  if (QAction* a = frameAction("RebuildGrid")) {
    // A separate menu item carries its own caption and triggers the frame's action. Adding the
    // action itself would show the caption it has everywhere else.
    auto* rebuild = ViewMMI->addAction("Rbuild Grid");
    connect(rebuild, &QAction::triggered, a, &QAction::trigger);
  }
}

// The row of tool bars over the grid frame, and the frame.
void TN_RAEditForm::BuildToolBars(QVBoxLayout* v) {
  ToolBarOwn = new QToolBar(this);
  ToolBarOwn->setObjectName("ToolBarOwn");
  ToolBarComp = new QToolBar(this);
  ToolBarComp->setObjectName("ToolBarComp");
  ToolBarArray = new QToolBar(this);
  ToolBarArray->setObjectName("ToolBarArray");
  if (QAction* a = RAEditFrame->Action("RebuildGrid")) ToolBarComp->addAction(a);
  // An empty name stands for a separator, and a name the frame does not publish is skipped. The
  // frame's own action objects are added, so their enabled state is the same here as wherever else
  // they appear.
  for (const char* name : {"RebuildGrid", "TranspGrid", "", "AddRow", "InsRow", "DelRow", "", "AddCol", "InsCol",
                           "DelCol"}) {
    if (!*name) {
      ToolBarArray->addSeparator();
    } else if (QAction* a = RAEditFrame->Action(name)) {
      ToolBarArray->addAction(a);
    }
  }
  auto* bars = new QHBoxLayout;
  bars->setContentsMargins(0, 0, 0, 0);
  bars->addWidget(ToolBarOwn);
  bars->addWidget(ToolBarComp);
  bars->addWidget(ToolBarArray);
  bars->addStretch(1);
  v->addLayout(bars);
  // The stretch of 1 gives the grid frame the spare height, and the rows above and below it keep
  // their natural size.
  v->addWidget(RAEditFrame, 1);
}

// The bottom row of buttons and the status bar.
void TN_RAEditForm::BuildButtonsPanel(QVBoxLayout* v) {
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(4, 4, 4, 4);
  // The check box and the buttons get no parent here. They become children of the form when the
  // row joins the form's layout at addLayout.
  cbApplyToMarked = new QCheckBox("To Marked");
  bnApply = p3::NewButton(nullptr, nullptr, "Apply", [this] { bnApplyClick(); });
  bnCancel = p3::NewButton(nullptr, nullptr, "Close", [this] { bnCancelClick(); });
  bnOK = p3::NewButton(nullptr, nullptr, "OK", [this] { bnOKClick(); });
  buttons->addWidget(cbApplyToMarked);
  buttons->addStretch(1);
  for (QPushButton* b : {bnApply, bnCancel, bnOK}) {
    // In a dialog an auto-default button can be pressed by Enter. Turning this off keeps Enter in
    // the grid from applying or closing by accident.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  v->addLayout(buttons);
  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  v->addWidget(StatusBar);
}

// FRAData goes first, while the grid frame it works on still exists: the frame is a child widget
// and is deleted later by the Qt base class. The two held references, to the description object
// and to DynSlot, are released after it.
TN_RAEditForm::~TN_RAEditForm() {
  delete FRAData;
  FRAData = nullptr;
  ReleaseDescrObj();
  ReleaseDynSlot();
}

// Gives back the one reference PrepFixedDescr took. The member is cleared before the release, so a
// second call finds null and does nothing.
void TN_RAEditForm::ReleaseDescrObj() {
  if (!FrameDescrObj) return;
  TN_UDBase* o = FrameDescrObj;
  FrameDescrObj = nullptr;
  TN_UDBase::ReleaseRef(o);
}

bool TN_RAEditForm::OwnerIsRAEditForm() const { return qobject_cast<TN_RAEditForm*>(BFOwnerForm) != nullptr; }

void TN_RAEditForm::ShowStatus(const std::string& Text) { StatusBar->showMessage(p3::ToQString(Text)); }

std::string TN_RAEditForm::StatusText() const { return p3::FromQString(StatusBar->currentMessage()); }

void TN_RAEditForm::ShowArrayToolBar(bool Visible) {
  // A new tool bar already counts as visible to its parent, so comparing alone would skip the
  // first ShowArrayToolBar(true). The property "set" records that a visibility was once set
  // explicitly; only after that are repeated calls with the same value ignored.
  if (ToolBarArray->isVisibleTo(this) == Visible && ToolBarArray->property("set").isValid()) return;
  ToolBarArray->setProperty("set", true);
  ToolBarArray->setVisible(Visible);
}

// Prepares the frame from a description object of the named type. The previous description is
// released before the new one is created, and the new one gets a reference that ReleaseDescrObj
// gives back. If no instance can be created, the frame is prepared with a null description.
void TN_RAEditForm::PrepFixedDescr(const std::string& Name) {
  FrameModeSet = ModeSet({K_ramRowNumbers, K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste, K_ramFitColsToWindow,
                          K_ramAutoApply});
  ShowArrayToolBar(true);
  ReleaseDescrObj();
  FrameDescrObj = K_CreateUDInstanceByTypeName(Name, nullptr, "Create");
  if (FrameDescrObj) ++FrameDescrObj->RefCounter;
  FrameDescrName = Name;
  FRAData->PrepFrameByFDObj({}, FrameModeSet, 0x7000, 0, 0, FrameDescrObj, Caption(), EditedType, EditedRAVar);
}

// Picks the description in a fixed order: the two built-in font cases, then the caller's
// DescrName, then the form type found for EditedType. For "TN_LogFont" the caller's name is
// therefore ignored. EditedTypeName, EditedType and EditedRAVar must be set before the call.
void TN_RAEditForm::PrepFrameForType(const std::string& DescrName) {
  std::string name;
  if (EditedTypeName == "TN_LogFont") name = "TN_LogFontEdForm";
  else if (EditedTypeName == "arrayof TN_NFont") name = "TN_NFontFormDescr";
  else name = DescrName;
  if (name.empty()) {
    int32_t code = -1;
    std::string formType;
    K_GetRAFormTypeName({}, {}, code, formType, EditedType);
    // A negative code means no form type was found. The name then stays empty and the frame is
    // built from the fields.
    if (code >= 0) name = formType;
  }
  // A name that names no SPL type: the frame is built from the fields.
  if (!name.empty() && K_FindSPLType(name)) {
    PrepFixedDescr(name);
    return;
  }
  FrameDescrName.clear();
  // A single record has no rows to number, insert or add, so its mode set leaves those flags out.
  if (!N_IsArrayOfTypeName(EditedTypeName)) {
    FrameModeSet = ModeSet({K_ramKeepOwnerWidth, K_ramFitColsToWindow, K_ramAutoApply});
    FRAData->PrepFrameByFields({}, FrameModeSet, 0x7000, 0, {}, nullptr, Caption(), {}, EditedType, EditedRAVar);
    return;
  }
  // The row flags are set before either view is chosen, because the EditAs methods only add or
  // remove column flags on top of FrameModeSet.
  FrameModeSet = ModeSet({K_ramFieldsInCols, K_ramRowNumbers, K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste,
                          K_ramFitColsToWindow, K_ramAutoApply});
  const TK_RArray* a = ArrayAt(EditedRAVar);
  // An array of 3 columns gives 3 - 1 = 2, more than 0, and opens as a matrix. One column, or no
  // array at all, opens as a plain list.
  if (a && TK_RArray::AColCount(a) - 1 > 0) EditAs2DRArray();
  else EditAs1DRArray();
}

// Shows the array as a list of records. The old context is freed before the frame is prepared
// again, and only the flags EditAs2DRArray adds are taken out, so switching back and forth leaves
// the row flags as they were.
void TN_RAEditForm::EditAs1DRArray() {
  aAEEditAs1DRArray->setVisible(false);
  aAEEditAs2DRArray->setVisible(true);
  RAEditFrame->setMinimumWidth(230);
  FRAData->FreeContext();
  FrameModeSet -= ModeSet({K_ramKeepOwnerWidth, K_ramColNumbers, K_ramInsCols, K_ramAddCols, K_ramAddColsOnPaste});
  FRAData->PrepFrameByFields({}, FrameModeSet, 0x7000, 0, {}, nullptr, Caption(), {}, EditedType, EditedRAVar);
}

// Shows the array as a matrix of simple values. It adds the column flags for numbering, inserting,
// adding and pasting, which EditAs1DRArray removes again.
void TN_RAEditForm::EditAs2DRArray() {
  aAEEditAs1DRArray->setVisible(true);
  aAEEditAs2DRArray->setVisible(false);
  RAEditFrame->setMinimumWidth(300);
  FRAData->FreeContext();
  FrameModeSet |= ModeSet({K_ramKeepOwnerWidth, K_ramColNumbers, K_ramInsCols, K_ramAddCols, K_ramAddColsOnPaste});
  FRAData->PrepMatrixFrameBySimpleType({}, FrameModeSet, nullptr, Caption(), EditedType, EditedRAVar);
}

// Rebuilds CurField from nothing on each call. With no current cell it keeps its defaults, DataCol
// -1 and null pointers, and bnApplyClick relies on that DataCol. For a field that holds an array,
// RAVar gets the array's variable and Type becomes the element type.
void TN_RAEditForm::GetCurFieldInfo() {
  CurField = TN_CurFieldInfo{};
  const int32_t c = RAEditFrame->CurDataCol, r = RAEditFrame->CurDataRow;
  if (c < 0 || r < 0) return;
  TK_RAFColumn* col = RAEditFrame->ColumnAt(c);
  if (!col) return;
  CurField.DataCol = c;
  CurField.Column = col;
  CurField.FieldPtr = RAEditFrame->CellPtr(c, r);
  CurField.ColName = col->Name;
  CurField.Type = col->FieldType;
  void* f = CurField.FieldPtr;
  const uint32_t low = CurField.Type.TypeFlags & K_ffLowMask;
  // The object is looked up only when the field has an address, and an empty reference leaves
  // UDObj null.
  if (CurField.Type.TypeCode == K_isUDRef && f) {
    const p3::HRef ref = K_LoadRef(f);
    CurField.UDObj = ref ? static_cast<TN_UDBase*>(p3::HeapPtr(ref)) : nullptr;
  }
  auto elemType = [&](const TK_RArray* a, uint32_t flag) {
    // Type code 0 must be noted before the next line replaces it with the type of the actual
    // elements, or UndefType could not be worked out any more. The replacement keeps the high
    // flags and swaps the low ones for the given kind.
    if (CurField.Type.TypeCode == 0) CurField.UndefType = true;
    CurField.Type = TK_SPLDataType(a->ElemSType.TypeCode, (a->ElemSType.TypeFlags & ~uint32_t(K_ffLowMask)) | flag);
  };
  if (low == K_ffArray) {
    // RAVar is set even when the field holds no array yet. Type then stays as the column declares
    // it.
    CurField.RAVar = f;
    if (const TK_RArray* a = ArrayAt(f)) elemType(a, K_ffArray);
  } else if (low == K_ffVArray && f) {
    const p3::HRef ref = K_LoadRef(f);
    // A field of this kind holds either an array or a reference to an object. For an object, UDObj
    // is set, and RAVar only when the object itself wraps an array. An empty reference takes the
    // other branch, with RAVar pointing at the field.
    if (ref && !K_IsRArrayRef(ref)) {
      CurField.UDObj = static_cast<TN_UDBase*>(p3::HeapPtr(ref));
      if (K_IsUDRArray(CurField.UDObj)) {
        CurField.RAVar = K_UDRArraySlot(CurField.UDObj);
        if (const TK_RArray* a = ArrayAt(CurField.RAVar)) elemType(a, K_ffVArray);
      }
    } else {
      CurField.RAVar = f;
      if (const TK_RArray* a = ArrayAt(f)) elemType(a, K_ffArray);
    }
  }
  // The name is taken after the unwrapping above, so for a filled array field it describes the
  // element type kept in Type.
  CurField.TypeName = K_GetSPLTypeName(CurField.Type);
  RAEditFrame->GetCellDataPath(c, r, CurField.DataPath);
}

void TN_RAEditForm::CurCellChanged() { GetCurFieldInfo(); }

void TN_RAEditForm::bnApplyClick() {
  // Follow gets EditedRAVar and FRAData before the store. When it fails, nothing is stored and
  // OnApply is not called.
  if (!NestedCell.Follow(EditedRAVar, *FRAData)) {
    Close();  // the cell this editor writes into is gone
    return;
  }
  // The store comes before everything below: the font handles, the copy to marked objects and the
  // caller's notification all depend on the new values.
  FRAData->StoreData();
  switch (TN_UDBase::CI(EditedUDObj)) {
    case 81:
      // Handles made from the earlier font fields are dropped after the store, so the object does
      // not keep them beside its new values.
      if (auto* f = dynamic_cast<TN_UDLogFont*>(EditedUDObj)) f->DeleteWinHandle();
      break;
    case 84:
      if (auto* f = dynamic_cast<TN_UDNFont*>(EditedUDObj)) f->DeleteWinHandles(-1);
      break;
    default:  // 134, the map layer's icon, comes with the map-layer class
      break;
  }
  // (a component's compiled unit is dropped here once the component
  // classes exist)
  GetCurFieldInfo();
  ShowStatus("");
  TN_ObjectsTreeWindow* tree = N_ObjectsTreeWindow();
  // The copy runs when the box is ticked or a value editor has set PartFlag. It also needs the
  // tree window and a current column.
  if ((cbApplyToMarked->isChecked() || SetFieldParams.PartFlag) && tree && CurField.DataCol >= 0) {
    const std::vector<TN_UDBase*> marked = tree->MarkedObjects();
    void* src = FRAData->GetCurFieldPtr();
    // The column's declared type is used first, because GetCurFieldInfo replaces CurField.Type
    // with the element type for array fields. With no source pointer nothing is copied and the
    // status reports 0 objects.
    TK_SPLDataType t = CurField.Column ? CurField.Column->FieldType : CurField.Type;
    const int32_t n = src ? N_SetFieldInRArrays(src, marked.data(), int32_t(marked.size()), &SetFieldParams, t,
                                                CurField.DataPath)
                          : 0;
    ShowStatus(std::to_string(n) + "  UObject(s) changed");
  }
  // Mode 0 tells the caller of a plain apply; FrameCancel sends 1 and FrameOK sends 2.
  if (OnApply) OnApply(this, 0);
}

void TN_RAEditForm::bnOKClick() {
  // The Shift state is read at entry, before the store and the notifications run, so it belongs to
  // the click itself.
  const bool shift = N_ShiftHeld();
  GetCurFieldInfo();
  bnApplyClick();
  ModalResult = 1;  // before the close, which ends a modal wait with it
  // FrameOK applies again and then sends its own mode, so while the edited cell can be followed, a
  // Shift+OK reaches OnApply as 0, 0, 2. A plain OK sends only 0.
  if (shift) FrameOK();
  else Close();
}

// Stores nothing. A plain click just closes the form, while Shift also tells the caller through
// OnApply with mode 1.
void TN_RAEditForm::bnCancelClick() {
  if (N_ShiftHeld()) FrameCancel();
  else Close();
}

void TN_RAEditForm::FrameApply() { bnApplyClick(); }

void TN_RAEditForm::FrameCancel() {
  // OnApply is copied first, so the member is not read once Close has run. A form owned by another
  // record-array editor is not closed here.
  auto apply = OnApply;
  if (!OwnerIsRAEditForm()) Close();
  if (apply) apply(this, 1);
}

void TN_RAEditForm::FrameOK() {
  // Stores and notifies with 0 before the close, then sends 2 through a copy of OnApply taken
  // ahead of Close, as in FrameCancel.
  bnApplyClick();
  auto apply = OnApply;
  if (!OwnerIsRAEditForm()) Close();
  if (apply) apply(this, 2);
}

void TN_RAEditForm::CurStateToMemIni() {
  TN_BaseForm::CurStateToMemIni();
  N_IntToMemIni("N_RaEdF", "StructType", CurView);
}

void TN_RAEditForm::FormClose(TN_CloseAction& Action) {
  TN_BaseForm::FormClose(Action);
  // The context is freed at the close, ahead of the destructor, which deletes FRAData itself.
  if (FRAData) FRAData->FreeContext();
}

// ---------------------------------------------------------------- creation

TN_RAEditForm* N_CreateRAEditForm(TN_BaseForm* Owner) {
  // The form has no Qt parent; its owner is set through BaseFormInit. The Debug menu shows only
  // when bit 0 of N_MEDebFlags is set.
  auto* f = new TN_RAEditForm;
  TN_BaseForm::BaseFormInit(f, Owner);
  f->DataChanged = false;
  f->miDebug->menuAction()->setVisible(N_MEDebFlags & 1);
  return f;
}

TN_RAEditForm* N_PrepRAEditForm(uint8_t ArrayKindFlags, TN_RAEditForm** FormVar, void* RAVar,
                                 const std::string& TypeName, const std::string& DescrName,
                                 std::function<void(TN_RAEditForm*, int32_t)> OnApply, TN_UDBase* UDObj,
                                 TN_BaseForm* Owner) {
  bool keepPos = false;
  int32_t left = 0, top = 0;
  if (FormVar && *FormVar && !qobject_cast<TN_RAEditForm*>(Owner)) {
    // The position is read before the old form closes, and is given to the new form once that
    // exists.
    left = (*FormVar)->Left();
    top = (*FormVar)->Top();
    keepPos = true;
    (*FormVar)->Close();
  }
  TN_RAEditForm* f = N_CreateRAEditForm(Owner);
  if (FormVar) {
    *FormVar = f;
    // FormVar gets the new form only after the old one's Close, whose own clearing action could
    // otherwise wipe the new pointer.
    TN_BaseForm::AddClearVarAction(f, FormVar, nullptr, "_PRAEditForm");
    if (f->BFRunOnCloseList && f->BFRunOnCloseList->Count() > 0)
      f->BFRunOnCloseList->Items(f->BFRunOnCloseList->Count() - 1)->Name = "Clear_PRAEditForm";
  }
  if (keepPos) f->SetLeftTop(left, top);
  // The component menu and both array switches start hidden. For a plain array the EditAs methods
  // later show the switch that applies.
  f->CompMMI->menuAction()->setVisible(false);
  f->aAEEditAs1DRArray->setVisible(false);
  f->aAEEditAs2DRArray->setVisible(false);
  f->EditedUDObj = UDObj;
  f->RAEditFrame->CallerBlock.Obj = UDObj;

  f->ArrayKindFlags = ArrayKindFlags;
  // A component's own record array: its views, starting on the static
  // params in the view chosen there.
  if (N_AsComp(UDObj) && RAVar && RAVar == K_UDRArraySlot(UDObj)) {
    f->PrepCompViews(TypeName);
    f->ViewStatic = false;
    f->aDebToggleStatDynExecute();
    // The callback is moved here and again further down, but this branch returns, so only one of
    // the moves runs in a call.
    f->OnApply = std::move(OnApply);
    f->RAEditFrame->OnDataApply = [f] { f->FrameApply(); };
    f->RAEditFrame->OnCancelToAll = [f] { f->FrameCancel(); };
    f->RAEditFrame->OnOKToAll = [f] { f->FrameOK(); };
    FitFirstSize(f);
    N_SetChangedFlag(UDObj);
    return f;
  }
  f->EditedRAVar = RAVar;
  f->EditedTypeName = TypeName;
  N_SetTypeFlags(ArrayKindFlags, TypeName, f->EditedType);
  // When the variable refers to an object that wraps an array, editing goes to that object's slot.
  // Otherwise EditedRAVar stays the variable passed in.
  if ((f->EditedType.TypeFlags & K_ffVArray) && RAVar) {
    const p3::HRef ref = K_LoadRef(RAVar);
    if (ref && !K_IsRArrayRef(ref)) {
      auto* obj = static_cast<TN_UDBase*>(p3::HeapPtr(ref));
      if (void* slot = K_IsUDRArray(obj) ? K_UDRArraySlot(obj) : nullptr) f->EditedRAVar = slot;
    }
  }
  f->ToolBarComp->setVisible(false);
  f->ShowArrayToolBar((f->EditedType.TypeFlags & (K_ffArray | K_ffVArray)) != 0);
  f->PrepFrameForType(DescrName);
  f->CurView = 0;

  f->OnApply = std::move(OnApply);
  f->RAEditFrame->OnDataApply = [f] { f->FrameApply(); };
  f->RAEditFrame->OnCancelToAll = [f] { f->FrameCancel(); };
  f->RAEditFrame->OnOKToAll = [f] { f->FrameOK(); };
  // The object is marked as changed when its editor opens, not at the first apply.
  if (UDObj) N_SetChangedFlag(UDObj);
  return f;
}

// Opens a nested editor for the current column's type, and returns null without a frame or column.
// No FormVar is passed, so an earlier nested editor is not closed. Applies reach the grid through
// N_NotifyFrame, and NestedCell is handed over for bnApplyClick to follow later.
TN_RAEditForm* N_EditRAFieldInRAEditForm(void* RAVar, TK_FrameRAEdit* Frame) {
  if (!Frame) return nullptr;
  TN_BaseForm* owner = N_FrameOwnerBaseForm(Frame);
  TK_RAFColumn* col = Frame->ColumnAt(Frame->CurDataCol);
  if (!col) return nullptr;
  const std::string descr = N_CurColumnDescrName(Frame);
  const TK_SPLDataType t = col->FieldType;
  const std::string typeName = K_GetSPLTypeName(t);
  const uint8_t kind = uint8_t(N_GetTypeArrayKind(t));
  TN_RAEditForm* f = N_PrepRAEditForm(kind, nullptr, RAVar, typeName, descr, N_NotifyFrame<TN_RAEditForm>(Frame),
                                      Frame->CallerBlock.Obj, owner);
  N_ShowNestedAtCursor(f, f->RAEditFrame, f->NestedCell, Frame);
  return f;
}

// The nested editor is not modal, so at return nothing has been edited yet and the answer is
// false.
bool N_RAEditFormEditFunc(void* RAVar, TK_RAEditFuncCont& Cont) {
  N_EditRAFieldInRAEditForm(RAVar, N_EditFuncFrame(Cont));
  return false;
}
