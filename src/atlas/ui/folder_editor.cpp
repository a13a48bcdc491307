// The web folder editor. The common record and the list of children are
// edited in copies; a change of the naming type recaptions the list at once,
// storing writes the common record back, sizes the folder's caption list to
// the rows (filled from them with the folder's own captions) and puts the
// children in the order of the rows.
#include "atlas/ui/folder_editor.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

#include "atlas/system_types.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

namespace {

// Byte offsets in the folder's record, after the two caption strings at 0 and 4. The edited copy,
// TK_QzWebFolderCD, is filled at the same offsets 0, 4 and 8, so a change of layout must be made
// in both records.
constexpr int32_t kWENTypeOff = 8, kChildCaptsOff = 12;

// The variable is zeroed after the release so that a second drop does not release the array again.
// FormShow drops the variables before each fill and the destructor drops them once more.
void DropArrayVar(p3::HRef& var) {
  if (TK_RArray* a = K_GetRArrayAt(&var)) TK_RArray::ARelease(a);
  var = 0;
}

// The grids are bound to variables that hold arrays, so the element's type code is marked with the
// array flag.
TK_SPLDataType ArrayTypeOf(const char* elemType) {
  TK_SPLDataType t = K_GetSPLTypeCode(elemType);
  t.TypeFlags |= K_ffArray;
  return t;
}

// Undoes the coding made in SaveData: index -2 means row 0 and -5 means row 3. An index of -1 or
// above gives a negative row and, like a row past the end, yields null. The context must be the
// vector of row objects.
TN_UDBase* SupplyRowObject(void* context, int index) {
  const auto* rows = static_cast<const std::vector<TN_UDBase*>*>(context);
  const int32_t row = -2 - index;
  return row >= 0 && size_t(row) < rows->size() ? (*rows)[size_t(row)] : nullptr;
}

}  // namespace

TK_FormQzFolder::TK_FormQzFolder(QWidget* AParent) : TK_FormQzBase0(AParent) {
  setObjectName("K_FormQzFolder");
  CommonFrame = new TK_FrameRAEdit(this);
  CommonFrame->setObjectName("CommonFrame");
  ItemsListFrame = new TK_FrameRAEdit(this);
  ItemsListFrame->setObjectName("ItemsListFrame");
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  QAction* add = ToolBar1->addAction("+");
  add->setObjectName("AddRow");
  connect(add, &QAction::triggered, this, [this] {
    // The form is marked as changed only when the grid really inserted a row.
    if (ItemsListFrame->InsRecordLines(0, 1)) SetDataChanged();
  });
  QAction* del = ToolBar1->addAction("-");
  del->setObjectName("DelRow");
  connect(del, &QAction::triggered, this, [this] {
    // A current row of 0 or below deletes nothing.
    const int32_t line = ItemsListFrame->CurGridRow;
    if (line > 0 && ItemsListFrame->DelRecordLines(line, 1)) SetDataChanged();
  });
  // Positions 0 to 2 put the controls ahead of the buttons already in the layout. The stretch of 1
  // gives spare height to the list.
  MainLayout->insertWidget(0, CommonFrame);
  MainLayout->insertWidget(1, ToolBar1);
  MainLayout->insertWidget(2, ItemsListFrame, 1);
  CommonData = new TK_FRAData(CommonFrame);
  ItemsData = new TK_FRAData(ItemsListFrame);
}

// The frame data objects have no Qt parent and are deleted by hand, before the arrays they show
// are released. The frames are children of the form, so Qt deletes them later.
TK_FormQzFolder::~TK_FormQzFolder() {
  delete CommonData;
  delete ItemsData;
  DropArrayVar(commonVar_);
  DropArrayVar(itemsVar_);
}

// Type 1 reads the string at offset 4, and a type other than 1 and 2 reads the one at offset 0. A
// null object gives an empty caption.
std::string TK_FormQzFolder::CaptionByType(TN_UDBase* obj, int32_t type) {
  if (!obj) return {};
  if (type == 2) return std::string(obj->ObjAliase.view());
  return K_QzGetStrField(obj, type == 1 ? 4 : 0);
}

// Fills both grids from copies, so the folder itself stays untouched until SaveData. Without a
// folder it stops early and the grids are not prepared.
void TK_FormQzFolder::FormShow() {
  TK_FormQzBase0::FormShow();
  Folder = EditedData ? K_GetUDRefAt(EditedData) : nullptr;
  if (!Folder) return;
  SetCaption(std::string(Folder->ObjAliase.view()));
  DataSaved = false;
  CloseCode = 0;
  // the common record: a one-record copy of the folder's first three fields
  DropArrayVar(commonVar_);
  TK_RArray* common = K_RCreateByTypeName("TK_QzWebFolderCD", 1);
  K_QzSetStr(common->ElemPtr(0), K_QzGetStrField(Folder, 0));
  K_QzSetStr(static_cast<char*>(common->ElemPtr(0)) + 4, K_QzGetStrField(Folder, 4));
  // The type must be known before the item rows are built, since it selects their captions.
  shownType_ = K_QzGetIntField(Folder, kWENTypeOff);
  std::memcpy(static_cast<char*>(common->ElemPtr(0)) + kWENTypeOff, &shownType_, 4);
  // The array goes into the variable before the frame is prepared, because the frame is given the
  // variable's address.
  K_PutRArrayAt(&commonVar_, common);
  CommonData->PrepFrameByFields({}, {}, 0x7000, 0, {}, nullptr, {}, {}, ArrayTypeOf("TK_QzWebFolderCD"), &commonVar_);
  CommonData->SetOnDataChange([this] { CommonChanged(); });
  // the items: one per child, captioned by the naming type
  DropArrayVar(itemsVar_);
  const int32_t n = Folder->DirLength();
  TK_RArray* items = K_RCreateByTypeName("TK_QzWebFolderLE", n);
  TK_RArray* capts = K_GetRArrayAt(K_QzRecField(Folder, kChildCaptsOff, TK_QzFieldKind::StrArray));
  for (int32_t i = 0; i < n; ++i) {
    TN_UDBase* child = Folder->DirChild(i);
    char* rec = static_cast<char*>(items->ElemPtr(i));
    K_SetUDRefField(rec, child, items->CountsUDRefs());
    std::string caption;
    if (shownType_ == 2) {
      // The folder's caption list may be shorter than its list of children, so the length is
      // checked first. With three children and two captions, the third child shows its alias, as
      // does a child whose stored caption is empty.
      caption = i < TK_RArray::ALength(capts) ? K_QzGetStr(capts->ElemPtr(i)) : std::string();
      if (caption.empty()) caption = CaptionByType(child, 2);
    } else {
      caption = CaptionByType(child, shownType_);
    }
    K_QzSetStr(rec + 4, caption);
  }
  K_PutRArrayAt(&itemsVar_, items);
  ItemsData->PrepFrameByFields({}, TK_RAFrModeFlags{K_ramRowNumbers, K_ramAddRows, K_ramInsRows}, 0x7000, 0, {},
                               nullptr, {}, {}, ArrayTypeOf("TK_QzWebFolderLE"), &itemsVar_);
  ItemsData->SetOnDataChange([this] {
    // a new row (an object without a caption) is captioned by the naming type
    const std::vector<TN_UDBase*> objs = RowObjects();
    const int32_t col = ItemsListFrame->IndexOfColumn("Caption");
    // The test is for an empty caption, not for a new row, so a caption the user clears is also
    // filled again at the next change.
    for (size_t i = 0; i < objs.size(); ++i) {
      void* p = ItemsListFrame->CellPtr(col, ItemsListFrame->GetDataRowInd(int32_t(i)));
      if (p && objs[i] && K_QzGetStr(p).empty()) K_QzSetStr(p, CaptionByType(objs[i], shownType_));
    }
    ItemsListFrame->Repaint();
    SetDataChanged();
  });
  SetItemsCaptionsReadOnly();
  ResetDataChanged();
}

// Captions can be edited only under type 2, the one type for which SaveData stores them. The flag
// is cleared first and then set if needed, so repeated calls give the same result. It needs the
// columns, so it runs after the frame is prepared.
void TK_FormQzFolder::SetItemsCaptionsReadOnly() {
  const int32_t col = ItemsListFrame->IndexOfColumn("Caption");
  if (col < 0 || !ItemsListFrame->Columns || size_t(col) >= ItemsListFrame->Columns->size()) return;
  (*ItemsListFrame->Columns)[size_t(col)].Flags.Exclude(K_racReadOnly);
  if (shownType_ != 2) (*ItemsListFrame->Columns)[size_t(col)].Flags.Include(K_racReadOnly);
}

// A missing cell reads as type 0.
int32_t TK_FormQzFolder::ShownWENType() const {
  void* p = CommonFrame->CellPtr(CommonFrame->IndexOfColumn("WENType"), 0);
  int32_t v = 0;
  if (p) std::memcpy(&v, p, 4);
  return v;
}

// GetDataRowInd(-1) serves as the row count, and GetDataRowInd(i) turns a row's position into its
// data index. A row without an object keeps its place as null, so positions here match those of
// RowCaptions.
std::vector<TN_UDBase*> TK_FormQzFolder::RowObjects() const {
  std::vector<TN_UDBase*> r;
  const int32_t col = ItemsListFrame->IndexOfColumn("Child");
  const int32_t n = ItemsListFrame->RowCount > 0 ? ItemsListFrame->GetDataRowInd(-1) : 0;
  for (int32_t i = 0; i < n; ++i) {
    void* p = ItemsListFrame->CellPtr(col, ItemsListFrame->GetDataRowInd(i));
    r.push_back(p ? K_GetUDRefAt(p) : nullptr);
  }
  return r;
}

std::vector<std::string> TK_FormQzFolder::RowCaptions() const {
  std::vector<std::string> r;
  const int32_t col = ItemsListFrame->IndexOfColumn("Caption");
  const int32_t n = ItemsListFrame->RowCount > 0 ? ItemsListFrame->GetDataRowInd(-1) : 0;
  for (int32_t i = 0; i < n; ++i) {
    void* p = ItemsListFrame->CellPtr(col, ItemsListFrame->GetDataRowInd(i));
    r.push_back(p ? K_QzGetStr(p) : std::string());
  }
  return r;
}

// A change of type overwrites the captions of all rows. Going from 2 to 1 and back therefore shows
// aliases, not captions typed before. shownType_ is updated first because SetItemsCaptionsReadOnly
// reads it.
void TK_FormQzFolder::CommonChanged() {
  const int32_t type = ShownWENType();
  if (type != shownType_) {
    shownType_ = type;
    const std::vector<TN_UDBase*> objs = RowObjects();
    const int32_t col = ItemsListFrame->IndexOfColumn("Caption");
    for (size_t i = 0; i < objs.size(); ++i)
      if (void* p = ItemsListFrame->CellPtr(col, ItemsListFrame->GetDataRowInd(int32_t(i))))
        K_QzSetStr(p, CaptionByType(objs[i], type));
    SetItemsCaptionsReadOnly();
    ItemsListFrame->Repaint();
  }
  SetDataChanged();
}

void TK_FormQzFolder::SaveData() {
  if (!Folder) return;
  // The rows are read out of the grid before anything is written to the folder.
  const std::vector<TN_UDBase*> objs = RowObjects();
  const std::vector<std::string> captions = RowCaptions();
  // the common record back into the folder's
  const int32_t cCap = CommonFrame->IndexOfColumn("Caption"), cCap2 = CommonFrame->IndexOfColumn("Caption2");
  if (void* p = CommonFrame->CellPtr(cCap, 0)) K_QzSetStrField(Folder, 0, K_QzGetStr(p));
  if (void* p = CommonFrame->CellPtr(cCap2, 0)) K_QzSetStrField(Folder, 4, K_QzGetStr(p));
  const int32_t type = ShownWENType();
  if (void* p = K_QzRecField(Folder, kWENTypeOff, TK_QzFieldKind::Int)) std::memcpy(p, &type, 4);
  // the caption list sized to the rows
  void* place = K_QzRecField(Folder, kChildCaptsOff, TK_QzFieldKind::StrArray);
  if (place) {
    TK_RArray* a = K_GetRArrayAt(place);
    if (!a) {
      a = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isString, 0));
      K_PutRArrayAt(place, a);
    }
    // The list is resized under every type, but texts are written only under type 2.
    a->ASetLength(int32_t(objs.size()));
    if (type == 2)
      for (size_t i = 0; i < captions.size(); ++i) K_QzSetStr(a->ElemPtr(int32_t(i)), captions[i]);
  }
  // the children in the order of the rows; an object new to the folder
  // (added in the grid) is supplied by its row (index -2 - row)
  std::vector<int32_t> inds(objs.size(), -1);
  // If the folder holds A, B and the rows are B, a new object, A, the indexes become 1, -3, 0.
  // SupplyRowObject turns -3 back into row 1. An empty row is coded the same way and yields null.
  for (size_t i = 0; i < objs.size(); ++i) {
    inds[i] = objs[i] ? Folder->IndexOfChild(objs[i]) : -1;
    if (inds[i] < 0) inds[i] = -2 - int32_t(i);
  }
  // The callback's context is a plain void pointer, which cannot take the address of the const
  // vector, hence the copy.
  auto rows = objs;
  Folder->ReorderChilds(inds.data(), int32_t(inds.size()), &SupplyRowObject, &rows);
  // A context with an apply callback is told with code 0; otherwise the folder's nodes are rebuilt
  // here.
  if (EditCont.ApplyCode || EditCont.Apply) CallDataSaved(0);
  else TN_UDBase::RebuildVNodes(Folder);
  DataSaved = true;
  if (SavedOut) *SavedOut = true;
  ResetDataChanged();
}

// With Folder cleared, a later SaveData returns at once.
void TK_FormQzFolder::ForgetData() {
  Folder = nullptr;
  CommonData->FreeContext();
}

// The caller block is set between preparing and showing, so it is in place before the form
// appears. ShowMode 0 shows it modally.
bool K_OpenQzFolderForm(void* data, TK_RAEditFuncCont& cont) {
  auto* form = new TK_FormQzFolder;
  K_InitQzEditForm(form, data, cont);
  form->CommonFrame->CallerBlock = cont.Frame;
  return K_ShowQzEditForm(form, cont.ShowMode != 0);
}
