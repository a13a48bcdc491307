// The two-dimensional record-array editor, its edit function and cell editor.
#include "editors/ui/matrix_editor.h"

#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "draw/array_utils.h"
#include "draw/tree_utils.h"
#include "editors/ui/cell_binding.h"
#include "editors/ui/record_array_form.h"
#include "forms/ui/window_kit.h"
#include "platform/managed.h"
#include "tree/objects.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"

// Edits a record array as a matrix in a form opened from another grid's cell. The cell editor and
// the edit function both go through N_EditRAFieldIn2DForm, which reads the calling frame's current
// cell, has N_PrepRAEdit2DForm build and fill the form and shows it at the cursor. An apply first
// makes sure that the cell still exists, then stores the grid's data. OnApply tells the caller
// what happened: 0 for apply, 1 for cancel, 2 for OK.
TN_RAEdit2DForm::TN_RAEdit2DForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_RaEdit2DForm");
  setWindowTitle("N_RaEdit2DForm");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* menu = new QMenuBar(this);
  menu->addMenu("File");
  v->setMenuBar(menu);
  ToolBar1 = new QToolBar(this);
  v->addWidget(ToolBar1);
  RAEditFrame = new TK_FrameRAEdit(this);
  RAEditFrame->setObjectName("RAEditFrame");
  v->addWidget(RAEditFrame, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(4, 4, 4, 4);
  buttons->addStretch(1);
  bnApply = p3::NewButton(nullptr, nullptr, "Apply", [this] { bnApplyClick(); });
  bnCancel = p3::NewButton(nullptr, nullptr, "Close", [this] { bnCancelClick(); });
  bnOK = p3::NewButton(nullptr, nullptr, "OK", [this] { bnOKClick(); });
  for (QPushButton* b : {bnApply, bnCancel, bnOK}) {
    // In a Qt dialog Enter can press an auto-default button; switched off, Enter in the grid does
    // not apply or close by accident.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  v->addLayout(buttons);
  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  v->addWidget(StatusBar);
  FRAData = new TK_FRAData(RAEditFrame);
  // DataChanged follows the grid's data: an edit sets it and a store clears it.
  FRAData->SetOnDataChange([this] { DataChanged = true; });
  FRAData->SetOnDataSaved([this] { DataChanged = false; });
}

// FRAData is deleted by hand while RAEditFrame, which it was built on, still exists; Qt destroys
// the child widgets later, in the base destructor. The reference taken on FrameDescrObj in
// N_PrepRAEdit2DForm is given back last.
TN_RAEdit2DForm::~TN_RAEdit2DForm() {
  delete FRAData;
  FRAData = nullptr;
  if (FrameDescrObj) TN_UDBase::ReleaseRef(FrameDescrObj);
}

void TN_RAEdit2DForm::bnApplyClick() {
  if (!NestedCell.Follow(EditedRAVar, *FRAData)) {
    Close();  // the cell this editor writes into is gone
    return;
  }
  // Reached only after Follow has succeeded; otherwise nothing is stored and OnApply is not called
  // with mode 0.
  FRAData->StoreData();
  StatusBar->clearMessage();
  if (OnApply) OnApply(this, 0);
}

void TN_RAEdit2DForm::bnOKClick() {
  // Shift is read before the apply, as the key may be up again when the store and the callback are
  // done. With Shift held FrameOK applies once more, so OnApply gets 0, 0 and then 2.
  const bool shift = N_ShiftHeld();
  bnApplyClick();
  if (shift) FrameOK();
  else Close();
  ModalResult = 1;
}

void TN_RAEdit2DForm::bnCancelClick() {
  if (N_ShiftHeld()) FrameCancel();
  else Close();
}

void TN_RAEdit2DForm::FrameApply() { bnApplyClick(); }

void TN_RAEdit2DForm::FrameCancel() {
  // A local copy, so the callback can be called after Close without reading the member. Nothing is
  // stored on this path.
  auto apply = OnApply;
  Close();
  if (apply) apply(this, 1);
}

void TN_RAEdit2DForm::FrameOK() {
  bnApplyClick();
  // While the cell still exists the caller gets mode 0 from the apply and then mode 2, both before
  // Close; FrameCancel closes first and reports afterwards.
  auto apply = OnApply;
  if (apply) apply(this, 2);
  Close();
}

void TN_RAEdit2DForm::FormClose(TN_CloseAction& Action) {
  TN_BaseForm::FormClose(Action);
  if (FRAData) FRAData->FreeContext();
}

TN_RAEdit2DForm* N_CreateRAEdit2DForm(TN_BaseForm* Owner) {
  auto* f = new TN_RAEdit2DForm;
  TN_BaseForm::BaseFormInit(f, Owner);
  f->DataChanged = false;
  return f;
}

TK_RAFrModeFlags N_RAEdit2DModes() {
  TK_RAFrModeFlags m;
  for (int32_t b : {K_ramFieldsInCols, K_ramRowNumbers, K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste,
                    K_ramColNumbers, K_ramInsCols, K_ramAddCols, K_ramAddColsOnPaste, K_ramNoColMarkByClick})
    m.Include(b);
  return m;
}

TN_RAEdit2DForm* N_PrepRAEdit2DForm(uint8_t ArrayKindFlags, void* RAVar, const std::string& DescrName,
                                     TN_BaseForm* Owner, TN_UDBase* UDObj,
                                     std::function<void(TN_RAEdit2DForm*, int32_t)> OnApply) {
  TN_RAEdit2DForm* f = N_CreateRAEdit2DForm(Owner);
  f->RAEditFrame->CallerBlock.Obj = UDObj;
  f->EditedRAVar = RAVar;
  const TK_RArray* a = RAVar ? K_GetRArrayAt(RAVar) : nullptr;
  // The array itself tells its type. Without an array the type code is 0 with the array flag.
  // ArrayKindFlags adds the V-array flag by its bit 2: a value of 3 adds it, 1 does not.
  TK_SPLDataType type = a ? a->ArrayType() : TK_SPLDataType(0, K_ffArray);
  if (ArrayKindFlags & 2) type.TypeFlags |= K_ffVArray;
  // The named description's common part (its colours and widths) frames
  // the matrix; the cells keep their records' viewers.
  const TK_RAFrDescr* common = nullptr;
  if (!DescrName.empty() && K_FindSPLType(DescrName)) {
    f->FrameDescrObj = K_CreateUDInstanceByTypeName(DescrName, nullptr, "Create");
    if (f->FrameDescrObj) {
      // The form keeps this reference until its destructor, because common is taken from the
      // object and used below.
      ++f->FrameDescrObj->RefCounter;
      void* c = nullptr;
      K_GetRAFDescrColumns(f->FrameDescrObj, &c, nullptr);
      common = static_cast<const TK_RAFrDescr*>(c);
    }
  }
  f->FRAData->PrepMatrixFrameBySimpleType({}, N_RAEdit2DModes(), common, "?!?", type, RAVar);
  // the matrix's column and row numbers whole from the first size on: its
  // columns as wide as their captions and their cells (a compact width would
  // cut the numbers to the cells' short texts); the frame's menu still
  // switches the width mode
  f->FRAData->FrDescr.ColResizeMode = K_crmNormal;
  f->OnApply = std::move(OnApply);
  // The frame is a child of the form, so f stays valid for as long as the frame can make these
  // calls.
  f->RAEditFrame->OnDataApply = [f] { f->FrameApply(); };
  f->RAEditFrame->OnCancelToAll = [f] { f->FrameCancel(); };
  f->RAEditFrame->OnOKToAll = [f] { f->FrameOK(); };
  // Comes last, so the grid is laid out with the width mode set above.
  f->RAEditFrame->RebuildGridInfo();
  return f;
}

TN_RAEdit2DForm* N_EditRAFieldIn2DForm(void* RAVar, TK_FrameRAEdit* Frame) {
  if (!Frame) return nullptr;
  const TN_GridFrameCells cells(Frame);
  TN_CurRAFrFieldInfo info;
  N_GetCurRAFrFieldInfo(&cells, info);
  // A cell without a field ends here, before its column is read below.
  if (!info.DataPtr) return nullptr;
  TK_RAFColumn* col = Frame->ColumnAt(Frame->CurDataCol);
  TN_RAEdit2DForm* f =
      N_PrepRAEdit2DForm(uint8_t(N_GetTypeArrayKind(col->FieldType)), RAVar, N_CurColumnDescrName(Frame),
                         N_FrameOwnerBaseForm(Frame), Frame->CallerBlock.Obj, N_NotifyFrame<TN_RAEdit2DForm>(Frame));
  N_ShowNestedAtCursor(f, f->RAEditFrame, f->NestedCell, Frame);
  return f;
}

bool N_RAEdit2DFormEditFunc(void* RAVar, TK_RAEditFuncCont& Cont) {
  // The form is still open when this returns, so there is no result to report yet; changes reach
  // the frame later through OnApply.
  N_EditRAFieldIn2DForm(RAVar, N_EditFuncFrame(Cont));
  return false;
}

void TN_RAFRAEd2DEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                 int32_t Row, int32_t Col) {
  if (Data && K_GetSPLTypeName(TK_SPLDataType(Column.FieldType.TypeCode, 0)) == "TN_TaCell" &&
      !(Column.FieldType.TypeFlags & K_ffLowMask)) {
    const p3::HRef s = K_LoadRef(static_cast<const uint8_t*>(Data) + 4);
    // The length is passed along, so a zero byte inside the text does not cut it.
    Text.assign(p3::hstr::Chars(s), size_t(p3::hstr::Length(s)));
    return;
  }
  TK_RAFEditor1::GetText(Data, Column, Text, HAlign, Row, Col);
}

bool TN_RAFRAEd2DEditor::Edit(void* Data) {
  N_EditRAFieldIn2DForm(Data, N_EditorGridFrame(this));
  return false;
}
