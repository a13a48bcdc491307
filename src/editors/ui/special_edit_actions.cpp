// The record-array editor's special edit actions: the code space and the
// codes chosen in the open code-space editor put into the current field (or
// a run of code-space item records in place of the selected ones), a table
// component sized from the spreadsheet's selection or by a dialog, and the
// edited object's info string. Part of TN_RAEditForm.
#include <QAction>
#include <QMenu>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "base/text_scan.h"
#include "codes/data_spaces.h"
#include "codes/ui/space_editor.h"
#include "comp/table_component.h"
#include "draw/document_interface.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "editors/ui/record_array_form.h"
#include "forms/dialog_routines.h"
#include "platform/format.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace {

// Puts A into Menu right after After (at the end when After is not there).
void AddActionAfter(QMenu* Menu, QAction* After, QAction* A) {
  const QList<QAction*> all = Menu->actions();
  const qsizetype i = all.indexOf(After);
  if (i >= 0 && i + 1 < all.size())
    Menu->insertAction(all[i + 1], A);
  else
    Menu->addAction(A);
}

// A code-space item record (TN_CodeSpaceItem): the space reference at 0,
// the code string at 4.
constexpr int32_t CSItemCodeOffset = 4;
constexpr int32_t CSItemSize = 8;

// The space and the code of element Item of the space into the record.
void SetCSItem(void* Rec, TK_UDDCSpace* Space, int32_t Item, bool Counting) {
  K_SetUDRefField(Rec, Space, Counting);
  Space->GetItemsInfo(static_cast<uint8_t*>(Rec) + CSItemCodeOffset, 0, Item, 1, CSItemSize);
}

// The viewer/editor parameter of the column's current slot.
std::string ColumnEditorParams(const TK_RAFColumn* C) {
  if (!C || C->VEIndex < 0 || size_t(C->VEIndex) >= C->VEList.size()) return {};
  return C->VEList[size_t(C->VEIndex)].EditorParams;
}

}  // namespace

void TN_RAEditForm::BuildSpecialEditActions() {
  aSESetCSAndCSCode = N_NewRAEditFormAction(this, nullptr, "aSESetCSAndCSCode", "Set CS or CS Code(s)",
                                       "Присвоить выделенному полю элемент кодового пространства",
                                       [this] { aSESetCSAndCSCodeExecute(); });
  aSEImportUDTable =
      N_NewRAEditFormAction(this, nullptr, "aSEImportUDTable", "Import UDTable", nullptr, [this] { aSEImportUDTableExecute(); });
  aSEExportUDTable =
      N_NewRAEditFormAction(this, nullptr, "aSEExportUDTable", "Export UDTable", nullptr, [this] { aSEExportUDTableExecute(); });
  aIESetTableSize =
      N_NewRAEditFormAction(this, nullptr, "aIESetTableSize", "Set Table Dimensions", nullptr, [this] { aIESetTableSizeExecute(); });
  aViewEditObjInfo = N_NewRAEditFormAction(this, nullptr, "aViewEditObjInfo", "View / Edit Obj Info",
                                      "Показать (изменить) строку - комментарий выделенного объекта дерева",
                                      [this] { aViewEditObjInfoExecute(); });
  // "Special Edit": full field name, code-space item, reference, import,
  // export (then the record actions' 2D view).
  AddActionAfter(miOther, aSECopyFullFieldName, aSESetCSAndCSCode);
  const QList<QAction*> special = miOther->actions();
  const qsizetype uobj = special.indexOf(aSESetUObj);
  if (uobj >= 0 && uobj + 1 < special.size()) {
    miOther->insertAction(special[uobj + 1], aSEImportUDTable);
    miOther->insertAction(special[uobj + 1], aSEExportUDTable);
  } else {
    miOther->addAction(aSEImportUDTable);
    miOther->addAction(aSEExportUDTable);
  }
  AddActionAfter(ViewMMI, aViewFieldInfo, aViewEditObjInfo);
  // The individual button of a table's views sizes the table.
  connect(tbIndEdit1, &QAction::triggered, aIESetTableSize, &QAction::trigger);
}

void TN_RAEditForm::aSESetCSAndCSCodeExecute() {
  TK_UDDCSpace* space = nullptr;
  int32_t first = 0, count = 0;
  K_GetDCSpaceEditorState(space, first, count);
  if (!space) {
    K_ShowDCSpaceEditor(nullptr, 0, 0, 1, this);
    ShowStatus("Choose CS Item");
    return;
  }
  if (count <= 0) {
    ShowStatus("CS Item(s) not Selected!");
    return;
  }
  ShowStatus(p3::Format("Res(%s): %d, %d", std::string(space->ObjAliase.view()).c_str(), first, count));
  // The selected record lines of the grid (its rows, or its columns when
  // fields are shown in rows): the first record and how many.
  const TK_FrameRAEdit::TGridRect sel = RAEditFrame->Selection;
  const bool fieldsInCols = RAEditFrame->Modes.Has(K_ramFieldsInCols);
  const int32_t recTop = fieldsInCols ? sel.Top : sel.Left, recBottom = fieldsInCols ? sel.Bottom : sel.Right;
  const int32_t fieldFirst = fieldsInCols ? sel.Left : sel.Top, fieldLast = fieldsInCols ? sel.Right : sel.Bottom;
  const int32_t firstLine = std::max(recTop, 1);
  const int32_t firstRow = firstLine - 1;
  const int32_t selRows = recTop >= 0 && recBottom >= firstLine ? recBottom - firstLine + 1 : 0;

  GetCurFieldInfo();
  if (!CurField.Column) {
    ShowStatus("No Selected Items!");
    return;
  }
  const std::string params = ColumnEditorParams(CurField.Column);
  const bool counting = (CurField.Type.TypeFlags & K_ffCountUDRef) != 0;
  if (CurField.TypeName == "TN_UDBase" && params == "CSUObj") {
    if (CurField.FieldPtr) K_SetUDRefField(CurField.FieldPtr, space, counting);
    RAEditFrame->Repaint();
    return;
  }
  if (CurField.TypeName == "String" && params == "CSCode") {
    if (CurField.FieldPtr) space->GetItemsInfo(CurField.FieldPtr, 0, first, 1, 0);
    RAEditFrame->Repaint();
    return;
  }
  if (CurField.ColName == "UPValue" && CurField.TypeName == "arrayof TN_CodeSpaceItem") {
    TK_RArray* a = CurField.RAVar ? K_GetRArrayAt(CurField.RAVar) : nullptr;
    if (TK_RArray::ALength(a) == 1) {
      // an array held inside a counted record is released as counted
      SetCSItem(a->ElemPtr(0), space, first, a->CountsUDRefs() || (EditedType.TypeFlags & K_ffCountUDRef) != 0);
      RAEditFrame->Repaint();
    }
    return;
  }
  if (CurField.TypeName != "TN_CodeSpaceItem") return;
  if (selRows == 1 && count == 1) {
    if (CurField.FieldPtr) SetCSItem(CurField.FieldPtr, space, first, counting);
    RAEditFrame->Repaint();
    return;
  }
  if (EditedTypeName != "arrayof TN_CodeSpaceItem") {
    ShowStatus("Not an arrayof TN_CodeSpaceItem!");
    return;
  }
  // The selected records replaced by one record per selected item, the
  // records before and after them kept, in a new array.
  FRAData->StoreData();
  TK_RArray* old = K_GetRArrayAt(EditedRAVar);
  const bool countRefs = (old && old->CountsUDRefs()) || (EditedType.TypeFlags & K_ffCountUDRef) != 0 ||
                         (!old && (EditedType.TypeFlags & K_ffNotCountUDRef) == 0);
  const int32_t n = TK_RArray::ALength(old);
  const int32_t from = std::min(firstRow, n);
  const int32_t replaced = std::min(selRows, n - from);
  TK_RArray* fresh =
      old ? K_RCreateCopy(old, countRefs ? 1 : 0) : K_RCreateByTypeName("TN_CodeSpaceItem", 0, countRefs ? 1 : 2);
  if (!fresh) return;
  if (replaced > 0) fresh->DeleteElems(from, replaced);
  fresh->InsertElems(from, count);
  for (int32_t k = 0; k < count; ++k) SetCSItem(fresh->ElemPtr(from + k), space, first + k, countRefs);
  TK_RArray::ARelease(old);
  K_PutRArrayAt(EditedRAVar, fresh);
  FRAData->SetNewData(EditedRAVar);
  RAEditFrame->SetDataSelection(std::max(fieldFirst, 1) - 1, from, from + count - 1, std::max(fieldLast, 1) - 1);
}

void TN_RAEditForm::aSEImportUDTableExecute() {
  ShowStatus("");
  std::shared_ptr<TN_ExcelApp> excel;
  int32_t cols = 0, rows = 0;
  bool selected = false;
  try {
    bool created = false;
    const std::string progID = N_MEGlobObj ? N_MEGlobObj->ExcelProgID : "Excel.Application";
    if (const auto& getExcel = N_OfficeHooks().GetExcel) excel = getExcel(progID, created);
    if (!excel) {
      ShowStatus("Excel not found!");
      return;
    }
    selected = excel->SelectionSize(cols, rows);
  } catch (const std::exception& e) {
    // an application that could not be reached or that cannot tell its selection
    ShowStatus(excel ? std::string(e.what()) : std::string("Excel not found!"));
    return;
  }
  if (!selected) {
    ShowStatus("No Selection!");
    return;
  }
  auto* table = dynamic_cast<TN_UDTable*>(EditedUDObj);
  if (!table) return;
  bnApplyClick();
  table->SetTableSize(false, cols, rows);
  FRAData->SetNewData(EditedRAVar);
  RAEditFrame->RebuildGridInfo();
  ShowStatus(p3::Format("Cols=%d, Rows=%d", cols, rows));
}

void TN_RAEditForm::aSEExportUDTableExecute() {}

void TN_RAEditForm::aIESetTableSizeExecute() {
  auto* table = dynamic_cast<TN_UDTable*>(EditedUDObj);
  if (!table) return;
  FRAData->StoreData();
  const TN_CTable* t = table->GetStaticCTable();
  std::string text =
      p3::Format(" %d %d", t ? TK_RArray::ALength(t->TaColumns.Get()) : 0, t ? TK_RArray::ALength(t->TaRows.Get()) : 0);
  if (N_EditStringDlg(text, "Enter NumColumns NumRows: ", -1, "")) {
    const int32_t cols = N_ScanInteger(text);
    const int32_t rows = N_ScanInteger(text);
    if (cols != N_NotAnInteger && rows != N_NotAnInteger && cols >= 0 && rows >= 0) {
      table->SetTableSize(false, cols, rows);
      table->SetDefCellTexts();
      FRAData->SetNewData(EditedRAVar);
      RAEditFrame->RebuildGridInfo();
    }
  }
  bnApplyClick();
}

void TN_RAEditForm::aViewEditObjInfoExecute() {
  TN_UDBase* obj = EditedUDObj;
  if (!obj) return;
  std::string text(obj->ObjInfo.view());
  if (!N_EditStringDlg(text, "Edit Obj Info :", -1, "")) return;
  obj->ObjInfo = p3::HString(text);
  ShowStatus("Obj Info set OK");
}
