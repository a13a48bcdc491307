// The record-table frame and form: rows loaded from the table's children,
// stored back in grid order with the children that were not loaded kept
// after them, and the OK / Cancel protocol of the form.
#include "atlas/ui/record_table_editor.h"

#include <QAction>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "base/message_box.h"
#include "base/name_lists.h"
#include "codes/ui/change_protocol.h"
#include "forms/frame_data.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/typed_values.h"

namespace {

// A QPointer turns null by itself when Qt destroys the form, so K_UDRPTabForm can test it without
// a dangling pointer.
QPointer<TK_FormUDRPTab> g_rpTabForm;

// Both bits only say how references are counted, so they are masked out before two record types
// are compared.
constexpr uint32_t kRPTabCountBits = K_ffCountUDRef | K_ffNotCountUDRef;

TK_SPLDataType RPTabUncounted(TK_SPLDataType t) { return TK_SPLDataType(t.TypeCode, t.TypeFlags & ~kRPTabCountBits); }

// A child holds a row when its records are of exactly the row type (the
// counting of references aside).
bool RPTabHoldsRow(TN_UDBase* child, TK_SPLDataType rowType) {
  // The cast also turns a null child or an object of another kind into null, so empty entries of
  // the table simply hold no row.
  auto* ra = dynamic_cast<TK_UDRArray*>(child);
  if (!ra || !ra->R) return false;
  const TK_SPLDataType t = RPTabUncounted(ra->R->ElemSType);
  return t.TypeCode == rowType.TypeCode && t.TypeFlags == rowType.TypeFlags;
}

// Each hold is paired with a ReleaseRef in DropRows or in StoreRPTab, where the child of a deleted
// row is let go.
void RPTabHold(TN_UDBase* o) {
  if (o) ++o->RefCounter;
}

}  // namespace

// Element 0 of the table's record starts with 8 bytes of type and then 4 bytes of class code,
// hence the minimum element size of 12. The outputs may already be written when a later test
// fails, so callers must go by the result and not by the values.
bool K_GetRPTabRowType(const TK_UDRPTab* table, TK_SPLDataType& rowType, int32_t& rowClass) {
  if (!table || !table->R || table->R->ElemCount < 1 || table->R->ElemSize < 12) return false;
  TK_SPLDataType type;
  std::memcpy(&type, table->R->ElemPtr(0), 8);
  std::memcpy(&rowClass, static_cast<const uint8_t*>(table->R->ElemPtr(0)) + 8, 4);
  rowType = RPTabUncounted(type);
  if (rowType.TypeCode <= 0 || (rowType.TypeFlags & (K_ffArray | K_ffVArray | K_ffPointerMask))) return false;
  // An array of no elements is created just to learn the element size of the type; a size of zero
  // means there is nothing to edit. The probe is released before either result is returned.
  TK_RArray* probe = K_RCreateByTypeCode(0, 0, rowType);
  const bool sized = probe->ElemSize > 0;
  TK_RArray::ARelease(probe);
  return sized;
}

TN_UDBase* K_AddRPTabRow(TK_UDRPTab* table, const std::string& name) {
  return table ? table->AddNewChild(name) : nullptr;
}

// ---------------------------------------------------------------- the frame

TK_FrameRARPTabEdit::TK_FrameRARPTabEdit(QWidget* owner) : TK_FrameRAEdit(owner) { Data = new TK_FRAData(this); }

TK_FrameRARPTabEdit::~TK_FrameRARPTabEdit() {
  // Data goes first because freeing its context still uses the frame. The steps below repeat part
  // of FreeContext, which is harmless: the lists are then empty and var_ is 0.
  delete Data;  // frees the context through FreeContext
  DropRows();
  if (TK_RArray* a = K_GetRArrayAt(&var_)) TK_RArray::ARelease(a);
  var_ = 0;
}

TK_RArray* TK_FrameRARPTabEdit::WorkArray() const { return K_GetRArrayAt(&var_); }

void TK_FrameRARPTabEdit::DropRows() {
  for (std::vector<TN_UDBase*>* list : {&RowObjs, &Unloaded}) {
    for (TN_UDBase* o : *list)
      if (o) TN_UDBase::ReleaseRef(o);
    list->clear();
  }
}

void TK_FrameRARPTabEdit::FreeContext() {
  // The grid edits the work array in place, so the base context is freed before the array under it
  // is released.
  TK_FrameRAEdit::FreeContext();
  DropRows();
  if (TK_RArray* a = K_GetRArrayAt(&var_)) TK_RArray::ARelease(a);
  var_ = 0;
  RPTab = nullptr;
  LoadedCount = 0;
}

bool TK_FrameRARPTabEdit::SetRPTab(const TK_RAFrModeFlags& modes, TK_UDRPTab* table, const std::string& nameBase,
                                   const std::string& fdName) {
  // The previous table is dropped before the new one is checked, so a failed load leaves an empty
  // frame. FreeContext does not touch OnNewRow or NameBase, which therefore survive a reload.
  Data->FreeContext();
  modes_ = modes;
  fdName_ = fdName;
  if (!K_GetRPTabRowType(table, RowType, RowClass)) return false;
  TK_RArray* work = K_RCreateByTypeCode(0, 0, RowType);
  RPTab = table;
  const int n = table->DirLength();
  NameBase = nameBase;
  if (NameBase.empty() && n > 0)
    if (TN_UDBase* first = table->DirChild(0)) {
      const std::string name = first->ObjName.str();
      NameBase = name.substr(0, size_t(K_GetUniqNameBaseLength(name)));
    }
  int i = 0;
  for (; i < n; ++i) {
    TN_UDBase* child = table->DirChild(i);
    // Loading stops at the first child that does not match, even if later ones would. With
    // children of types A, A, B, A and row type A, LoadedCount is 2 and the last two go to
    // Unloaded. So work-array element i always starts out as child i.
    if (!RPTabHoldsRow(child, RowType)) break;
    work->ASetLengthInit(i + 1);
    const TK_RArray* r = static_cast<TK_UDRArray*>(child)->R.operator->();
    // The copy is deep, so edits in the grid do not reach the child before StoreRPTab. A child
    // with an empty record array still gets its row, with the initial values.
    if (r->ElemCount > 0) K_MoveSPLData(r->ElemPtr(0), work->ElemPtr(i), RowType, K_mdfDeepCopy);
    RPTabHold(child);
    RowObjs.push_back(child);
  }
  LoadedCount = i;
  for (; i < n; ++i) {
    TN_UDBase* child = table->DirChild(i);
    RPTabHold(child);
    Unloaded.push_back(child);
  }
  K_PutRArrayAt(&var_, work);
  // the grid edits the work array itself; rows added there grow it
  Data->InPlace = 1;
  Data->NoFirstRecord = 1;
  TK_SPLDataType arrayType = RowType;
  // Only this local copy is marked as an array; RowType stays the plain element type that
  // RPTabHoldsRow compares with.
  arrayType.TypeFlags |= K_ffArray;
  Data->PrepFrameByFDTypeName({}, modes, 0x7000, 0, 0, fdName, {}, arrayType, &var_);
  if (!OnNewRow) OnNewRow = [](TK_UDRPTab* t, const std::string& name) { return K_AddRPTabRow(t, name); };
  RebuildGridInfo();
  return true;
}

// The order matters: new rows get their objects, then the children are reordered, then dropped
// rows are released, and only then are the records written. In read-only mode nothing is stored.
void TK_FrameRARPTabEdit::StoreRPTab(bool direct, bool reload) {
  TK_RArray* work = WorkArray();
  if (!RPTab || !work || Modes.Has(K_ramReadOnly)) return;
  // Elements the grid added get a null entry, which marks them as rows without a child.
  RowObjs.resize(size_t(std::max(work->ElemCount, 0)), nullptr);
  std::vector<int32_t> rows;
  for (size_t k = 1; k < RowInds.size(); ++k)
    if (RowInds[k] >= 0 && RowInds[k] < work->ElemCount) rows.push_back(RowInds[k]);
  // A row added in the grid first becomes a child of its own, appended
  // under the name base made unique: no index of the reorder below can then
  // name a child that was not loaded.
  for (int32_t dr : rows) {
    // Rows that already have a child keep it, so repeated stores do not create it twice.
    if (RowObjs[size_t(dr)] || !OnNewRow) continue;
    TN_UDBase* o = OnNewRow(RPTab, NameBase);
    if (!o) continue;
    // OnNewRow may return an object that is already in the table, as K_AddRPTabRow does, or a
    // loose one, which is named and appended here.
    if (RPTab->IndexOfChild(o) < 0) {
      o->ObjName = RPTab->BuildUniqChildName(o->ObjName.empty() ? NameBase : o->ObjName.str());
      RPTab->AddOneChild(o);
    }
    RPTabHold(o);
    RowObjs[size_t(dr)] = o;
  }
  std::vector<int32_t> order;
  // Positions are looked up only after all additions, since the reorder needs current indexes.
  // With loaded children 0 and 1, an unloaded child 2 and the rows swapped in the grid, order
  // becomes 1, 0, 2. If row 0 was deleted instead, it is 1, 2.
  for (int32_t dr : rows) order.push_back(RowObjs[size_t(dr)] ? RPTab->IndexOfChild(RowObjs[size_t(dr)]) : -1);
  for (TN_UDBase* o : Unloaded) order.push_back(o ? RPTab->IndexOfChild(o) : -1);
  RPTab->ReorderChilds(order.data(), int(order.size()));
  // the children of deleted rows have left the table
  std::vector<uint8_t> shown(RowObjs.size(), 0);
  for (int32_t dr : rows) shown[size_t(dr)] = 1;
  for (size_t dr = 0; dr < RowObjs.size(); ++dr)
    if (!shown[dr] && RowObjs[dr]) {
      // The hold kept this object alive while the reorder removed it. Its entry becomes null so
      // that neither DropRows nor a second store touches it again.
      TN_UDBase::ReleaseRef(RowObjs[dr]);
      RowObjs[dr] = nullptr;
    }
  for (int32_t dr : rows) {
    auto* ra = dynamic_cast<TK_UDRArray*>(RowObjs[size_t(dr)]);
    // An object from a caller's OnNewRow need not hold a record of the row type; such a row keeps
    // its place but gets no data.
    if (!ra || !ra->R || !RPTabHoldsRow(ra, RowType)) continue;
    TK_RArray* r = ra->R.operator->();
    if (r->ElemCount < 1) r->ASetLengthInit(1);
    // References are counted only if the child's own array counts them, because RPTabHoldsRow
    // ignores that difference. The old contents of the destination are freed by the move.
    const int32_t mode = K_mdfFreeDest | K_mdfDeepCopy | (r->CountsUDRefs() ? K_mdfCountUDRef : 0);
    auto* rec = static_cast<uint8_t*>(r->ElemPtr(0));
    // The direct way writes single fields at their offsets, so fields without a data column keep
    // the child's old value. The other way replaces the whole record.
    if (direct && Columns) {
      for (size_t c = 0; c < Columns->size(); ++c) {
        const TK_RAFColumn& col = (*Columns)[c];
        const void* cell = CellPtr(int32_t(c), dr);
        if (!cell || col.Flags.Has(K_racNoData) || col.Flags.Has(K_racSeparator) || col.Flags.Has(K_racSwitchBits))
          continue;
        K_MoveSPLData(cell, rec + col.FieldOffset, col.FieldType, mode);
      }
    } else {
      K_MoveSPLData(work->ElemPtr(dr), rec, r->ElemSType, mode);
    }
    K_SetChangeSubTreeFlags(ra, 0);
  }
  K_SetChangeSubTreeFlags(RPTab, 0);
  TN_UDBase::RebuildVNodes(RPTab);
  // The frame's own members are passed by reference; this works because FreeContext leaves them
  // alone and the table pointer is passed by value.
  if (reload) SetRPTab(modes_, RPTab, NameBase, fdName_);
}

// ---------------------------------------------------------------- the form

TK_FormUDRPTab::TK_FormUDRPTab(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormUDRPTab");
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(2, 2, 2, 2);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  RARPTabFrame = new TK_FrameRARPTabEdit(this);
  RARPTabFrame->setObjectName("RARPTabFrame");
  for (const char* a : {"AddRow", "DelRow", "RebuildGrid", "TranspGrid", "SetPasteFromClipboardMode"})
    if (QAction* act = RARPTabFrame->Action(a)) ToolBar->addAction(act);
  main->addWidget(ToolBar);
  main->addWidget(RARPTabFrame, 1);
  main->addLayout(p3::RightButtonRow(
      {BtCancel = p3::NewButton(this, "BtCancel", p3::RuQString("Отказ")), BtOK = p3::NewButton(this, "BtOK", "OK")}));
  // The answer is recorded before the close starts, so FormCloseQuery finds it in ModalAnswer and
  // does not ask again.
  auto finish = [this](int32_t answer) {
    ModalAnswer = answer;
    if (answer == p3::mrCancel) CloseCode = 1;
    if (IsModalShown()) SetModalResult(answer);
    else close();
  };
  connect(BtOK, &QPushButton::clicked, this, [finish] { finish(p3::mrOk); });
  connect(BtCancel, &QPushButton::clicked, this, [finish] { finish(p3::mrCancel); });
  resize(480, 320);
}

void TK_FormUDRPTab::SetChanged() {
  Changed = true;
  Applied = true;
  BtCancel->setEnabled(true);
  BtOK->setText("OK");
}

void TK_FormUDRPTab::SetUnchanged() {
  Changed = false;
  BtCancel->setEnabled(false);
  if (!Applied) BtOK->setText(p3::RuQString("Выход"));
}

void TK_FormUDRPTab::FormShow() {
  RARPTabFrame->SetRPTab(FrameModes, Table, NameBase, {});
  RARPTabFrame->OnDataChange = [this] { SetChanged(); };
  RARPTabFrame->OnDataApply = [this] { K_RunGuarded([this] { ApplyData(); }); };
  // Called after the load, so a change reported while the grid was being filled does not count as
  // an edit.
  SetUnchanged();
  CloseCode = 4;
  ModalAnswer = 0;
  Result = false;
}

// The rows are stored without a reload, so the grid stays as the user sees it. Result stays true
// even if the form is cancelled later, because data did reach the table.
void TK_FormUDRPTab::ApplyData() {
  RARPTabFrame->StoreRPTab(false, false);
  // what was applied is stored: closing now asks nothing
  Changed = false;
  Result = true;
  if (OnNotify) OnNotify(this, 0);
  CloseCode = 4;
}

bool TK_FormUDRPTab::FormCloseQuery() {
  if (!Changed) return true;
  // ModalAnswer is 0 when the form is closed without its buttons, and then the user is asked.
  // Answering No closes without storing and leaves CloseCode as it was; Cancel keeps the form
  // open.
  int32_t answer = ModalAnswer;
  if (answer == 0) {
    answer = p3::MessageDlg(p3::Ru("Данные были изменены - запомнить?"), p3::mtConfirmation, p3::mbYesNoCancel);
    if (answer == p3::mrCancel) return false;
  }
  if (answer == p3::mrYes || answer == p3::mrOk) {
    RARPTabFrame->StoreRPTab(false, false);
    SetUnchanged();
    Result = true;
    CloseCode = 3;
  } else if (answer == p3::mrCancel) {
    CloseCode = 1;
  }
  return true;
}

void TK_FormUDRPTab::FormClose(TN_CloseAction& Action) {
  // ResultOut points to a local variable of K_EditUDRPTab, so it is filled once and then dropped.
  if (ResultOut) *ResultOut = Result;
  ResultOut = nullptr;
  // The callback is moved out first and called last, when the frame has let go of the table and
  // the base close is done. It can thus run only once per opening.
  const auto notify = std::move(OnNotify);
  OnNotify = nullptr;
  RARPTabFrame->OnDataApply = nullptr;
  RARPTabFrame->Data->FreeContext();
  Table = nullptr;
  TN_BaseForm::FormClose(Action);
  if (notify) notify(this, CloseCode);
}

TK_FormUDRPTab* K_UDRPTabForm() {
  TK_FormUDRPTab* f = g_rpTabForm.data();
  return f && !f->IsClosed() ? f : nullptr;
}

bool K_EditUDRPTab(TK_UDRPTab* table, const std::string& caption, const TK_RAFrModeFlags& modes,
                   std::function<bool(void* sender, uint8_t code)> onNotify, TN_BaseForm* ownerForm,
                   const std::string& nameBase) {
  if (!table) return false;
  std::string title = caption;
  if (title.empty()) title = table->ObjAliase.str().empty() ? table->ObjName.str() : table->ObjAliase.str();
  // a table whose record names no row type has nothing to edit
  TK_SPLDataType rowType;
  int32_t rowClass = 0;
  if (!K_GetRPTabRowType(table, rowType, rowClass)) {
    K_ShowMessage("Record table \"" + title + "\" names no row type", {}, K_msError);
    return false;
  }
  TK_FormUDRPTab* f = K_UDRPTabForm();
  if (!f) {
    f = new TK_FormUDRPTab;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_rpTabForm = f;
  }
  f->SetCaption(title);
  // FormShow reads these fields, so they must all be set before it is called below.
  f->Table = table;
  f->FrameModes = modes;
  for (TK_RAFrModeFlag m : {K_ramRowNumbers, K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste, K_ramFitColsToWindow})
    f->FrameModes.Include(m);
  f->NameBase = nameBase;
  f->OnNotify = std::move(onNotify);
  f->Applied = false;
  bool result = false;
  f->ResultOut = &result;
  f->FormShow();
  f->ShowModal();
  return result;
}

bool K_EditUDRPTabObj(void* data, TK_RAEditFuncCont& cont) {
  // A null variable and an object of another class both end as a null table, and the function
  // returns false without opening the form.
  auto* table = dynamic_cast<TK_UDRPTab*>(data ? K_GetUDRefAt(data) : nullptr);
  if (!table) return false;
  const TK_RAEditContext* ext = K_RAEditContextExt(cont);
  return K_EditUDRPTab(table, cont.Caption, ext ? ext->AddModes : TK_RAFrModeFlags(), K_CSApplyOf(cont),
                       K_CSOwnerForm(cont), {});
}
