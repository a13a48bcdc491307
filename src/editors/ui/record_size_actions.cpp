// The record-array editor's record and array actions: new records and the
// removal of the selected ones, the sizes of the array in the current field
// or of the grid (1D and 2D), and fills by test data through nested modal
// editors of the map-editor globals' fill records. Part of TN_RAEditForm;
// the plain helpers are in record_size_actions.h.
#include "editors/ui/record_size_actions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "base/not_set.h"
#include "base/text_scan.h"
#include "draw/array_utils.h"
#include "draw/map_editor_state.h"
#include "editors/ui/cell_binding.h"
#include "editors/ui/record_array_form.h"
#include "forms/dialog_routines.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"

// The whole name is compared, letter case included, so "arrayof integer" gives -1 just as an empty
// name does. aAEFillRArrayExecute picks the fill record, its type name, the clamp and the fill
// routine by this number, so a new kind needs a branch in each of those places.
int32_t N_GetFillKind(std::string_view TypeName) {
  static constexpr std::array<std::pair<std::string_view, int32_t>, 7> kinds{{{"arrayof Bool1", 1},
                                                                              {"arrayof Byte", 1},
                                                                              {"arrayof Integer", 1},
                                                                              {"arrayof Float", 1},
                                                                              {"arrayof Double", 1},
                                                                              {"arrayof Color", 2},
                                                                              {"arrayof String", 3}}};
  for (const auto& k : kinds)
    if (k.first == TypeName) return k.second;
  return -1;
}

// With Count 10, FirstInd 12 and WholeRest set, FirstInd becomes 9 and NumInds 1. With Count 10,
// FirstInd 4, NumInds 20 and WholeRest off, NumInds becomes 6.
void N_ClampFillRange(int32_t Count, bool WholeRest, int32_t& FirstInd, int32_t& NumInds) {
  Count = std::max(Count, 0);
  // The upper bound never drops below 0, because std::clamp needs a low bound no greater than the
  // high one; a Count of 0 would otherwise give the bounds 0 and -1.
  FirstInd = std::clamp(FirstInd, 0, std::max(Count - 1, 0));
  const int32_t rest = Count - FirstInd;
  // A NumInds of zero or less passes through as it is, so the caller has to test for a positive
  // count before it fills.
  NumInds = WholeRest ? rest : std::min(NumInds, rest);
}

namespace {

// The element type of a new array for a field of type FieldType: the array
// bits dropped, the counting of data-tree references kept.
int32_t CreateMode(TK_SPLDataType FieldType) {
  // The not-counting flag is tested first and wins when both flags are set; a type with neither
  // flag gets mode 0.
  if (FieldType.TypeFlags & K_ffNotCountUDRef) return 2;
  return (FieldType.TypeFlags & K_ffCountUDRef) ? 1 : 0;
}

// The new array has length 0 and belongs to no field yet. The callers test it for null, put it
// into the field and only then set its size.
TK_RArray* NewFieldArray(TK_SPLDataType FieldType) {
  const TK_SPLDataType elem(FieldType.TypeCode, FieldType.TypeFlags & ~uint32_t(K_ffLowMask));
  return K_RCreateByTypeCode(0, CreateMode(FieldType), elem);
}

// A whole number of the dialog's text; false for a text that is no number.
bool ScanNumber(std::string& Text, int32_t& N) {
  // The text is taken by reference, so a second call on the same string reads the next number: "4
  // 7" gives 4 and then 7. N is written in either case and holds N_NotAnInteger on failure.
  N = N_ScanInteger(Text);
  return N != N_NotAnInteger;
}

}  // namespace

// The menu pointers are read during these calls, so EditMMI, ArrayEditMMI and miOther have to be
// set before this runs.
void TN_RAEditForm::BuildRecordSizeActions() {
  aEdCreateNewRecords = N_NewRAEditFormAction(this, EditMMI, "aEdCreateNewRecords", "Create New Records",
                                      "Создать новые записи", [this] { aEdCreateNewRecordsExecute(); });
  aEdDestroySelectedRecords =
      N_NewRAEditFormAction(this, EditMMI, "aEdDestroySelectedRecords", "Destroy Selected Records",
                    "Удалить записи, содержащие выделенные поля", [this] { aEdDestroySelectedRecordsExecute(); });
  aAESetRArraySize = N_NewRAEditFormAction(this, ArrayEditMMI, "aAESetRArraySize", "Set RArray Size",
                                   "Изменить количество элементов массива", [this] { aAESetRArraySizeExecute(); });
  aAESet2DRArraySize = N_NewRAEditFormAction(this, ArrayEditMMI, "aAESet2DRArraySize", "Set 2D RArray Dimensions", nullptr,
                                     [this] { aAESet2DRArraySizeExecute(); });
  aAESetRArraysSizes =
      N_NewRAEditFormAction(this, ArrayEditMMI, "aAESetRArraysSizes", "Set All RArrays Sizes",
                    "Изменить количество элементов всех массивов", [this] { aAESetRArraysSizesExecute(); });
  aAEFillRArray = N_NewRAEditFormAction(this, ArrayEditMMI, "aAEFillRArray", "Fill RArray by Test Data",
                                "Заполнить элементы массива", [this] { aAEFillRArrayExecute(); });
  aAEFill2DRArray = N_NewRAEditFormAction(this, ArrayEditMMI, "aAEFill2DRArray", "Fill 2D RArray by Test Data", nullptr,
                                  [this] { aAEFill2DRArrayExecute(); });
  aIEView2DRArray =
      N_NewRAEditFormAction(this, miOther, "aIEView2DRArray", "aIEView2DRArray", nullptr, [this] { aIEView2DRArrayExecute(); });
}

bool TN_RAEditForm::SelectedRecordLines(int32_t& First, int32_t& Count) const {
  First = Count = 0;
  const TK_FrameRAEdit::TGridRect r = RAEditFrame->Selection;
  const int32_t records = int32_t(RAEditFrame->RowInds.size()) - 1;
  if (r.Left < 0 || records <= 0) return false;
  // With fields in columns a record is a grid row, so the top and bottom of the selection count;
  // otherwise a record is a column and its left and right do.
  const bool recordsAreRows = RAEditFrame->Modes.Has(K_ramFieldsInCols);
  First = std::max(1, recordsAreRows ? r.Top : r.Left);
  const int32_t last = std::min(recordsAreRows ? r.Bottom : r.Right, records);
  // First may already hold a line number when false is returned here, which is why
  // aEdCreateNewRecordsExecute puts its own copy back to 0.
  if (First > last) return false;
  Count = last - First + 1;
  return true;
}

// ---------------------------------------------------------------- records

void TN_RAEditForm::aEdCreateNewRecordsExecute() {
  if (!N_ShiftHeld()) {
    RAEditFrame->InsRows(0, 1);
    return;
  }
  std::string text = "1";
  if (!N_EditStringDlg(text, "Enter number of New Records:", -1, "")) return;
  int32_t n;
  if (!ScanNumber(text, n) || n <= 0) return;
  int32_t first, count;
  if (!SelectedRecordLines(first, count)) first = 0;  // nothing selected: at the end
  RAEditFrame->InsRows(first, n);
}

void TN_RAEditForm::aEdDestroySelectedRecordsExecute() {
  int32_t r, n;
  if (!SelectedRecordLines(r, n)) {
    ShowStatus("No Selected Records!");
    return;
  }
  const std::string question =
      p3::Format("Are You shure to Destroy records from %d to %d? ", std::max(0, r - 1), r + n - 2);
  if (N_MessageDlg(question, 3, 4 | 8, "") != 1) return;
  RAEditFrame->DelRows(r, n);
}

// ---------------------------------------------------------------- array sizes

void TN_RAEditForm::aAESetRArraySizeExecute() {
  // This call fills CurField, so it has to come before the test that chooses between the array in
  // the current field and the edited array as a whole.
  GetCurFieldInfo();
  if (CurField.RAVar) {
    TK_RArray* a = K_GetRArrayAt(CurField.RAVar);
    std::string text = a ? std::to_string(a->ALength()) : "-1";
    if (!N_EditStringDlg(text, "Enter RArray Size :", 250, "")) return;
    int32_t n;
    // A negative size (the "-1" of a nil array left as it is) changes nothing.
    if (!ScanNumber(text, n) || n < 0) return;
    // The field has a place for an array but holds none. The array is made only after a valid size
    // was entered, so a cancelled dialog leaves the field nil.
    if (!a) {
      if (CurField.Type.TypeCode == 0) return;  // no type to create the array of
      a = NewFieldArray(CurField.Type);
      if (!a) return;
      K_PutRArrayAt(CurField.RAVar, a);
    }
    a->ASetLengthInit(n);
    DataChanged = true;
    RAEditFrame->Repaint();
    ShowStatus("RArray Size Set To " + std::to_string(n));
    return;
  }
  if (!N_IsArrayOfTypeName(EditedTypeName)) return;
  const int32_t rows = int32_t(RAEditFrame->RowInds.size()) - 1;
  std::string text = std::to_string(std::max(rows, 0));
  if (!N_EditStringDlg(text, "Enter New RArray Size :", 250, "")) return;
  int32_t n;
  // Zero is refused here, while the branch for an array in a field accepts it and empties the
  // array.
  if (!ScanNumber(text, n) || n <= 0) return;
  if (n > rows)
    RAEditFrame->InsRows(0, n - rows);
  else if (n < rows)
    RAEditFrame->DelRows(n + 1, rows - n);
  ShowStatus("RArray Size Set To " + std::to_string(n));
}

void TN_RAEditForm::aAESet2DRArraySizeExecute() {
  GetCurFieldInfo();
  if (CurField.RAVar) {
    TK_RArray* a = K_GetRArrayAt(CurField.RAVar);
    // A nil array is offered as "-1 -1", which the test for positive sizes refuses when the text
    // is left as it is.
    int32_t cols = -1, rows = -1;
    if (a) TK_RArray::AColsRows(a, cols, rows);
    std::string text = p3::Format("%d %d", cols, rows);
    if (!N_EditStringDlg(text, "Enter 2D RArray NX NY :", 300, "")) return;
    int32_t nx, ny;
    // The first number is the columns and the second the rows. One bad number refuses both, unlike
    // the grid branch below.
    if (!ScanNumber(text, nx) || !ScanNumber(text, ny) || nx <= 0 || ny <= 0) return;
    if (a) {
      a->ASetColsRows(nx, ny, false);
    } else {
      if (CurField.Type.TypeCode == 0) return;
      a = NewFieldArray(CurField.Type);
      if (!a) return;
      K_PutRArrayAt(CurField.RAVar, a);
      a->ASetColsRows(nx, ny, true);
    }
    DataChanged = true;
    RAEditFrame->Repaint();
    ShowStatus(p3::Format("2D RArray NX NY Set To  %d %d ", nx, ny));
    return;
  }
  if (!N_IsArrayOfTypeName(EditedTypeName)) return;
  const int32_t cols = std::max(int32_t(RAEditFrame->ColInds.size()) - 1, 0);
  const int32_t rows = std::max(int32_t(RAEditFrame->RowInds.size()) - 1, 0);
  std::string text = p3::Format("%d %d", cols, rows);
  if (!N_EditStringDlg(text, "Enter 2D RArray NX NY :", 300, "")) return;
  int32_t nx, ny;
  // The two sizes are judged apart, so a bad number leaves only its own dimension as it was. Each
  // scan is a statement of its own, so the second number is read even when the first is out of
  // range.
  const bool nxValid = ScanNumber(text, nx) && nx > 0;
  const bool nyValid = ScanNumber(text, ny) && ny > 0;
  // With 4 columns and an nx of 2, DelCols starts at column 3 and removes 2; with an nx of 6,
  // InsCols adds 2.
  if (nxValid) {
    if (nx > cols)
      RAEditFrame->InsCols(0, nx - cols);
    else if (nx < cols)
      RAEditFrame->DelCols(nx + 1, cols - nx);
  }
  if (nyValid) {
    if (ny > rows)
      RAEditFrame->InsRows(0, ny - rows);
    else if (ny < rows)
      RAEditFrame->DelRows(ny + 1, rows - ny);
  }
  if (nxValid || nyValid) ShowStatus(p3::Format("2D RArray NX NY Set To  %d %d ", nx, ny));
}

void TN_RAEditForm::aAESetRArraysSizesExecute() {
  GetCurFieldInfo();
  if (!CurField.RAVar) {
    ShowStatus("Is not An RArray of RArrays!");
    return;
  }
  TK_RArray* a = K_GetRArrayAt(CurField.RAVar);
  std::string text = a ? std::to_string(a->ALength()) : "-1";
  if (!N_EditStringDlg(text, "Enter RArray Size :", 250, "")) return;
  int32_t n;
  if (!ScanNumber(text, n) || n < 0) return;
  if (a) {
    a->ASetLengthInit(n);
  } else {
    if (CurField.Type.TypeCode == 0) return;
    a = NewFieldArray(CurField.Type);
    if (!a) return;
    K_PutRArrayAt(CurField.RAVar, a);
    // The new array starts at length 0, so the elements 0 to n - 1 initialized next are the whole
    // of it.
    a->ASetLength(n);
    a->InitElems(0, n);
  }
  DataChanged = true;
  RAEditFrame->Repaint();
  ShowStatus("RArray Size Set To " + std::to_string(n));
}

// ---------------------------------------------------------------- fills

namespace {

// N_ClampFillRange on a fill record (packed: its fields are copied, never
// bound to references); the count left.
template <class P>
int32_t ClampFillParams(P& Params, int32_t Count, bool WholeRest) {
  int32_t first = Params.FirstInd, num = Params.NumInds;
  N_ClampFillRange(Count, WholeRest, first, num);
  Params.FirstInd = first;
  Params.NumInds = num;
  return num;
}

// A fill record edited modally in a nested editor; true on OK.
bool EditFillParams(void* Params, const char* TypeName) {
  const std::string type = TypeName;
  // The form description is found by its name: "TN_RAFillNumParams" leads to
  // "TN_RAFillNumParamsFormDescr". A new fill record therefore needs a description named in the
  // same way.
  TN_RAEditForm* f = N_PrepRAEditForm(0, nullptr, Params, type, type + "FormDescr", nullptr, nullptr, nullptr);
  // A form that could not be made counts as a cancelled dialog.
  return f && f->ShowModal() == 1;
}

}  // namespace

void TN_RAEditForm::aAEFillRArrayExecute() {
  GetCurFieldInfo();
  // The target: the array in the current field, or the edited array itself.
  int32_t kind = N_GetFillKind(CurField.TypeName);
  const bool inField = kind > 0;
  if (!inField) kind = N_GetFillKind(EditedTypeName);
  // The pointer is copied out of CurField, so target() keeps to the field chosen now even if
  // CurField is filled again while the dialog is open.
  void* fieldVar = inField ? CurField.RAVar : nullptr;
  auto target = [this, inField, fieldVar]() -> TK_RArray* {
    if (inField) return fieldVar ? K_GetRArrayAt(fieldVar) : nullptr;
    // For the edited array the working data come first; EditedRAVar is asked only when there are
    // none.
    if (FRAData && FRAData->WorkData) return FRAData->WorkData;
    return EditedRAVar ? K_GetRArrayAt(EditedRAVar) : nullptr;
  };
  if (kind <= 0 || !target() || !N_MEGlobObj) {
    ShowStatus("Nothing to fill!");
    return;
  }
  // The fill records are global, so the values entered, and the range as clamped here, are met
  // again at the next fill.
  TN_MEGlobObj& g = *N_MEGlobObj;
  void* params = kind == 1   ? static_cast<void*>(&g.RAFillNumParams)
                 : kind == 2 ? static_cast<void*>(&g.RAFillColParams)
                             : static_cast<void*>(&g.RAFillStrParams);
  const char* typeName = kind == 1 ? "TN_RAFillNumParams" : kind == 2 ? "TN_RAFillColParams" : "TN_RAFillStrParams";
  // The kind's record with its range clamped to Count elements; the count left.
  auto clamp = [&g, kind](int32_t Count, bool WholeRest) {
    if (kind == 1) return ClampFillParams(g.RAFillNumParams, Count, WholeRest);
    if (kind == 2) return ClampFillParams(g.RAFillColParams, Count, WholeRest);
    return ClampFillParams(g.RAFillStrParams, Count, WholeRest);
  };
  // The range offered: from the begin index (kept inside the array) to the end.
  clamp(target()->ALength(), true);
  // The dialog runs its own event loop, in which this form can be deleted. The QPointer then turns
  // null and the method leaves without touching a member.
  QPointer<TN_RAEditForm> self(this);
  const bool ok = EditFillParams(params, typeName);
  if (!self) return;
  if (!ok) {
    ShowStatus("");
    return;
  }
  TK_RArray* a = target();  // looked up again: the dialog ran events
  if (!a) {
    ShowStatus("Nothing to fill!");
    return;
  }
  // The range as edited, cut to the array: a fill never grows the array the
  // grid's cells point into; an empty array is filled nowhere.
  if (clamp(a->ALength(), false) > 0) {
    TK_RArray* filled = a;
    if (kind == 1)
      N_FillRANumbers(filled, g.RAFillNumParams);
    else if (kind == 2)
      N_FillRAColors(filled, g.RAFillColParams);
    else
      N_FillRAStrings(filled, g.RAFillStrParams);
  }
  FRAData->StoreData();
  RAEditFrame->Repaint();
  ShowStatus("RArray Filled OK");
}

void TN_RAEditForm::aAEFill2DRArrayExecute() {
  GetCurFieldInfo();
  void* fieldVar = CurField.RAVar;
  // An array in the current field is taken whatever its element type, as N_GetFillKind is not
  // asked here. The edited array is the target only when the field has none.
  const bool edited = !fieldVar && N_IsArrayOfTypeName(EditedTypeName);
  auto target = [this, fieldVar, edited]() -> TK_RArray* {
    if (fieldVar) return K_GetRArrayAt(fieldVar);
    if (!edited) return nullptr;
    if (FRAData && FRAData->WorkData) return FRAData->WorkData;
    return EditedRAVar ? K_GetRArrayAt(EditedRAVar) : nullptr;
  };
  if (!target() || !N_MEGlobObj) {
    ShowStatus("Nothing to fill!");
    return;
  }
  QPointer<TN_RAEditForm> self(this);
  const bool ok = EditFillParams(&N_MEGlobObj->TwoDRAFillNumParams, "TN_2DRAFillNumParams");
  if (!self) return;
  if (!ok) {
    ShowStatus("");
    return;
  }
  // The array tested before the dialog may have been replaced or freed while it was open, so the
  // pointer is fetched anew.
  TK_RArray* a = target();
  if (!a) {
    ShowStatus("Nothing to fill!");
    return;
  }
  N_Fill2DRANumbers(a, N_MEGlobObj->TwoDRAFillNumParams);
  FRAData->StoreData();
  RAEditFrame->Repaint();
  ShowStatus("2D RArray Changed OK");
}

void TN_RAEditForm::aIEView2DRArrayExecute() {
  GetCurFieldInfo();
}
