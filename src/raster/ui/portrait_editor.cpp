// The correlation portrait's editor windows: the object editor with its
// working copies, caption rebuilding, new Z vectors and the save that
// refills the portrait's "Vectors" and "Attribs"; the table of the current
// plane's values with column moves, sorting and marks; the parameters form;
// the picture and legend view windows fed from [QzCorPict] of the program ini.
#include "raster/ui/portrait_editor.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "atlas/data_objects.h"
#include "atlas/portrait.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "atlas/table_colors.h"
#include "base/ini_values.h"
#include "base/macro_processor.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "comp/component_vis.h"
#include "raster/map_layer_search.h"
#include "raster/portrait_preparation.h"
#include "raster/ui/portrait_hint_action.h"
#include "raster/ui/view_comp_window.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

namespace corpict_editor {

// Byte offsets of the three slots inside a plane record. The index is shared by the whole editor:
// 0 is X, 1 is Y, 2 is Z, both as the slot argument of SlotVector and as the column number of the
// value table, so the order here must not change.
constexpr int32_t kSlotOffsets[3] = {K_CorPictSlotX, K_CorPictSlotY, K_CorPictSlotZ};
// Offset of the planes array reference, counted from the start of the portrait record that Rec()
// returns, not from a plane.
constexpr int32_t kPlanesOffset = 42;
// Offset of the marks array reference, counted from the start of a plane record. Redraw writes a
// four-byte number at offset 49 of the same record, directly behind this field.
constexpr int32_t kMarksOffset = 45;
// TK_QzVector: values at 0, caption at 12, units at 16.
constexpr int32_t kVecCapt = 12, kVecUnits = 16;

// Copying through memcpy puts no alignment demand on the address, so the helper also works inside
// packed records, where fields start at odd offsets such as 45.
uint16_t GetU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Gives a borrowed pointer to the object's records, or null when the object is null or holds no
// record array. Most helpers here lean on that null instead of testing the object's class
// themselves.
TK_RArray* RecordsOf(TN_UDBase* obj) {
  auto* ra = dynamic_cast<TK_UDRArray*>(obj);
  return ra ? ra->R.get() : nullptr;
}

// The values array of a vector's working record.
TK_RArray* WorkValues(TN_UDBase* v) {
  void* rec = TK_FormUDQzCorPict::WorkRecord(v);
  return rec ? K_GetRArrayAt(rec) : nullptr;
}

// Null when the argument is null or is not a vector, so callers can pass an empty slot straight in
// and test only the result.
TK_UDDCSSpace* SSpaceOf(TN_UDBase* v) {
  auto* vec = dynamic_cast<TK_UDVector*>(v);
  return vec ? vec->GetDCSSpace() : nullptr;
}

// Special value number i of an attribute object's set, else of the global set.
double SpecValue(TN_UDBase* attrs, int32_t i) {
  TK_RArray* set = nullptr;
  if (TK_QzVAttrs* a = K_VAttrsRecord(attrs))
    if (TN_UDBase* s = static_cast<TN_UDBase*>(p3::HeapPtr(a->SpecVals))) set = RecordsOf(s);
  // The global set steps in for a missing set and also for one that is too short. With a set of
  // one element and i = 1, the length 1 <= 1 sends the lookup to the global set.
  if (!set || set->ALength() <= i) set = K_DataSpecValues;
  const void* rec = TK_RArray::ElemPtr(set, i);
  return rec ? K_SpecValValue(rec) : 0.0;
}

// The names list holds entries of the form "VXCaption=text", and the pattern refers to them as
// (#VXCaption#). The list is the only macro source handed over.
std::string ReplaceMacros(const std::string& pattern, p3::TStringList& names) {
  return K_MacroReplaceString(pattern, &names, 1);
}

}  // namespace corpict_editor

using namespace corpict_editor;

// ============================================================ object editor

TK_FormUDQzCorPict::TK_FormUDQzCorPict(QWidget* AParent) : TK_FormQzBase0(AParent) {
  setObjectName("K_FormUDQzCorPict");
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar1");
  auto toggle = [this](const char* name, const char* text, void (TK_FormUDQzCorPict::*fn)(bool)) {
    QAction* a = ToolBar->addAction(p3::RuQString(text));
    a->setObjectName(name);
    a->setCheckable(true);
    // The toggled signal also fires when code changes the check state. That is why the CloseNotify
    // handlers further down block the action's signals before they uncheck it.
    connect(a, &QAction::toggled, this, [this, fn](bool on) { K_RunGuarded([this, fn, on] { (this->*fn)(on); }); });
    return a;
  };
  ShowAllPars = toggle("ShowAllPars", "Настройка параметров представления ...", &TK_FormUDQzCorPict::ShowAllParsToggle);
  ShowTable = toggle("ShowTable", "Просмотр значений показателей ...", &TK_FormUDQzCorPict::ShowTableToggle);
  ShowQzCorPict = toggle("ShowQzCorPict", "Просмотр изображения ...", &TK_FormUDQzCorPict::ShowQzCorPictToggle);
  CreatePlaneCopy = ToolBar->addAction(p3::RuQString("Вставить копию выбранной плоскости"));
  CreatePlaneCopy->setObjectName("CreatePlaneCopy");
  connect(CreatePlaneCopy, &QAction::triggered, this, [this] { K_RunGuarded([this] { CreatePlaneCopyExecute(); }); });
  CreateNewZVector = ToolBar->addAction(p3::RuQString("Создать новый Z-вектор для выбранной плоскости"));
  CreateNewZVector->setObjectName("CreateNewZVector");
  connect(CreateNewZVector, &QAction::triggered, this,
          [this] { K_RunGuarded([this] { CreateNewZVectorExecute(); }); });
  MainLayout->insertWidget(0, ToolBar);

  // The edit pointer is taken by reference, so the call fills the form's own member (EdCapt,
  // LEditXAxis, LEditYAxis). Return commits all three fields to the record and redraws, not just
  // the field in which it was pressed.
  auto row = [this](int at, const char* label, QLineEdit*& edit, const char* name) {
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(p3::RuQString(label), this));
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    h->addWidget(edit, 1);
    MainLayout->insertLayout(at, h);
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      K_RunGuarded([this] {
        EditsToRecord();
        SetDataChanged();
        Redraw();
      });
    });
    // Typing only flags the data as changed; the text reaches the record later through
    // EditsToRecord, which both Redraw and SaveData call. Qt emits textEdited for user input only,
    // so the setText calls in ShowCaptions do not flag a change.
    connect(edit, &QLineEdit::textEdited, this, [this] { SetDataChanged(); });
  };
  row(1, "Заголовок : ", EdCapt, "EdCapt");
  row(2, " Ось X : ", LEditXAxis, "LEditXAxis");
  row(3, " Ось Y : ", LEditYAxis, "LEditYAxis");
  PLanesFrame = new TK_FrameRAEdit(this);
  PLanesFrame->setObjectName("PLanesFrame");
  MainLayout->insertWidget(4, PLanesFrame, 1);
  PlanesData = new TK_FRAData(PLanesFrame);
  // PlanesChanged reads the planes directly from the record with no copy-back step, so it relies
  // on the grid editing the record in place.
  PlanesData->InPlace = 1;
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  MainLayout->addWidget(StatusBar);
  resize(640, 360);
}

TK_FormUDQzCorPict::~TK_FormUDQzCorPict() {
  // Must run before PlanesData is deleted, because ForgetData still calls FreeContext on it, and
  // that context is bound to a record inside PictCopy.
  ForgetData();
  delete PlanesData;
}

void TK_FormUDQzCorPict::CurStateToMemIni() {
  TK_FormQzBase0::CurStateToMemIni();
  N_BoolToMemIni("QzCorPict", "ScaleSigns", ScaleSigns);
}

void TK_FormUDQzCorPict::MemIniToCurState() {
  TK_FormQzBase0::MemIniToCurState();
  ScaleSigns = N_MemIniToBool("QzCorPict", "ScaleSigns", true);
}

// Null before FormShow has made the copy and after ForgetData has dropped it. The pointer belongs
// to the current PictCopy, so it must not be kept across a new FormShow.
uint8_t* TK_FormUDQzCorPict::Rec() const {
  return PictCopy ? static_cast<uint8_t*>(PictCopy->ElemPtr(0)) : nullptr;
}

int32_t TK_FormUDQzCorPict::PlaneCount() const {
  uint8_t* r = Rec();
  return r ? TK_RArray::ALength(K_GetRArrayAt(r + kPlanesOffset)) : 0;
}

// The pointer leads into the planes array. Fetch it again after the array changes length, as
// FormShow does by calling Plane(0) after ASetLength.
uint8_t* TK_FormUDQzCorPict::Plane(int32_t i) const {
  uint8_t* r = Rec();
  return r ? static_cast<uint8_t*>(TK_RArray::ElemPtr(K_GetRArrayAt(r + kPlanesOffset), i)) : nullptr;
}

uint16_t TK_FormUDQzCorPict::Flags() const { return Rec() ? GetU16(Rec()) : 0; }

// Null means either that there is no such plane or that the slot is empty. The slot number is not
// checked and must be 0 to 2, since it indexes kSlotOffsets.
TN_UDBase* TK_FormUDQzCorPict::SlotVector(int32_t plane, int32_t slot) const {
  uint8_t* p = Plane(plane);
  return p ? K_GetUDRefAt(p + kSlotOffsets[slot] + K_CorPictSlotVector) : nullptr;
}

TN_UDBase* TK_FormUDQzCorPict::SlotAttrs(int32_t plane, int32_t slot) const {
  uint8_t* p = Plane(plane);
  return p ? K_GetUDRefAt(p + kSlotOffsets[slot] + K_CorPictSlotAttrs) : nullptr;
}

std::string TK_FormUDQzCorPict::SlotCaption(int32_t plane, int32_t slot) const {
  uint8_t* p = Plane(plane);
  return p ? K_QzGetStr(p + kSlotOffsets[slot] + K_CorPictSlotCaption) : std::string();
}

// Record 0 is what the portrait has saved and record 1 is the copy under edit. With two records
// this returns index 1; with a single one it returns index 0, so readers need not know whether a
// working copy exists.
void* TK_FormUDQzCorPict::WorkRecord(TN_UDBase* obj) {
  TK_RArray* r = RecordsOf(obj);
  if (!r || r->ALength() == 0) return nullptr;
  return r->ElemPtr(r->ALength() > 1 ? 1 : 0);
}

// A vector is own when it sits in the working folder, whether or not a slot uses it. This decides
// which columns of the value table can be edited and which vectors PlaneChanged renames.
bool TK_FormUDQzCorPict::IsOwnVector(const TN_UDBase* v) const {
  return v && WVectors && WVectors->IndexOfChild(v) >= 0;
}

// The text goes to the status bar and the log in any case; AError adds a modal error dialog on
// top.
void TK_FormUDQzCorPict::ShowMessage(const std::string& AText, bool AError) {
  StatusBar->showMessage(p3::ToQString(AText));
  p3::MessageLog(AText);
  if (AError) p3::MessageDlg(AText, p3::mtError, p3::mbOK);
}

// ---- showing ----

void TK_FormUDQzCorPict::InitNewPlane(uint8_t* plane) {
  // A record with every byte zero is taken as newly added and gets automatic captions. One with
  // any byte set is left alone, so PlanesChanged can call this for each plane after every grid
  // edit without switching the flag back on in planes already filled.
  if (plane && K_IsZeroData(plane, K_CorPictPlaneSize)) plane[0] = K_cppeAutoCaptions;
}

void TK_FormUDQzCorPict::FormShow() {
  TK_FormQzBase0::FormShow();
  showing_ = true;
  TN_UDBase* obj = EditedData ? K_GetUDRefAt(EditedData) : nullptr;
  // The opener may hand over the portrait through EditedData or through the edit context; the
  // context is used when the first holds no portrait.
  if (!dynamic_cast<TK_UDQzCorPict*>(obj)) obj = EditCont.Frame.Obj;
  EditedData = nullptr;  // the opener's variable does not outlive the call
  auto* pict = dynamic_cast<TK_UDQzCorPict*>(obj);
  if (!pict || !pict->R || pict->R->ALength() == 0) {
    showing_ = false;
    return;
  }
  // Showing the same portrait again keeps the reference already held. For another one the old
  // reference is released and a new one counted, which ForgetData later gives back.
  if (pict != CorPict) {
    if (CorPict) TN_UDBase::ReleaseRef(CorPict);
    CorPict = pict;
    ++CorPict->RefCounter;
  }
  // 1. the copy, the captions
  if (PictCopy) TK_RArray::ARelease(PictCopy);
  // From here on the editor changes only this copy of the portrait's record; SaveData moves it
  // back.
  PictCopy = K_RCreateCopy(pict->R.get(), 0x10, 0, 1);
  if (Caption().empty()) SetCaption(pict->GetUName(1));
  // 2. a portrait without planes: one plane and the default record values
  uint8_t* r = Rec();
  if (PlaneCount() == 0) {
    TK_RArray* planes = K_GetRArrayAt(r + kPlanesOffset);
    if (!planes) {
      planes = K_RCreateByTypeName("TK_QzCorPictPlane", 0, 1);  // counting, as the copy's arrays
      K_PutRArrayAt(r + kPlanesOffset, planes);
    }
    planes->ASetLength(1);
    InitNewPlane(Plane(0));
    // 11 is 0x1 + 0x2 + 0x8, so three flag bits start switched on. The 0x8 bit makes Redraw number
    // the symbols of the ready planes.
    PutU16(r, 11);
    // The separator that RebuildCaptions puts between plane captions when it joins them into the
    // portrait caption.
    K_QzSetStr(r + 6, ", ");
    // The templates at 18 and 22 build the axis texts. With the X caption "Income" and the units
    // "%", the X axis reads "Income, %".
    K_QzSetStr(r + 18, "(#VXCaption#), (#VXUnits#)");
    K_QzSetStr(r + 22, "(#VYCaption#), (#VYUnits#)");
    // The template at 26 serves planes without Z in the caption and the one at 30 serves planes
    // with it. For slot captions A, B and C they give "A - B" and "A - B : C".
    K_QzSetStr(r + 26, "(#VXCaption#) - (#VYCaption#)");
    K_QzSetStr(r + 30, "(#VXCaption#) - (#VYCaption#) : (#VZCaption#)");
  }
  ShowCaptions();
  // 3. the planes grid, the working copies
  BuildWorkingCopies();
  // Needs a non-null Rec() and a planes array of its final length, so it comes after the defaults
  // for a portrait without planes are in place.
  PrepPlanesFrame();
  CurPlane = 0;
  // Comes last, so that nothing done while filling the window counts as a change by the user.
  ResetDataChanged();
  showing_ = false;
}

void TK_FormUDQzCorPict::ShowCaptions() {
  uint8_t* r = Rec();
  std::string capt = K_QzGetStr(r + 2);
  // The fallback is shown only in the field at this point, but the next EditsToRecord stores the
  // field's text, so the window caption then becomes the portrait's own caption.
  if (capt.empty()) capt = Caption();
  EdCapt->setText(p3::ToQString(capt));
  LEditXAxis->setText(p3::ToQString(K_QzGetStr(r + 10)));
  LEditYAxis->setText(p3::ToQString(K_QzGetStr(r + 14)));
}

void TK_FormUDQzCorPict::EditsToRecord() {
  uint8_t* r = Rec();
  if (!r) return;
  K_QzSetStr(r + 2, p3::FromQString(EdCapt->text()));
  K_QzSetStr(r + 10, p3::FromQString(LEditXAxis->text()));
  K_QzSetStr(r + 14, p3::FromQString(LEditYAxis->text()));
}

void TK_FormUDQzCorPict::PrepPlanesFrame() {
  // The old binding goes first, since this method runs again whenever code outside the grid
  // changes the planes array, as after a plane is copied.
  PlanesData->FreeContext();
  TK_SPLDataType type = K_GetSPLTypeCode("TK_QzCorPictPlane");
  // The array flag matters because the address passed below is that of the field holding the array
  // reference, not of the first plane.
  type.TypeFlags |= K_ffArray;
  const TK_RAFrModeFlags modes{K_ramFieldsInCols, K_ramRowNumbers, K_ramAddRows, K_ramInsRows};
  const std::string fd = "TK_QzCorPictPlaneBriefForm";
  // A registered brief form description decides the grid's columns; without one they are derived
  // from the fields of the plane record type.
  if (K_FindSPLType(fd))
    PlanesData->PrepFrameByFDTypeName({}, modes, 0x7000, 0, 0, fd, {}, type, Rec() + kPlanesOffset);
  else
    PlanesData->PrepFrameByFields({}, modes, 0x7000, 0, {}, nullptr, {}, {}, type, Rec() + kPlanesOffset);
  // the slots' references are counted as the planes array counts them (it
  // releases them so when it goes); the vector choice counts by its column
  if (TK_RArray* planes = K_GetRArrayAt(Rec() + kPlanesOffset); planes && planes->CountsUDRefs() && PLanesFrame->Columns)
    for (TK_RAFColumn& col : *PLanesFrame->Columns)
      if (col.FieldPath.find(".UDV") != std::string::npos)
        col.FieldType.TypeFlags = (col.FieldType.TypeFlags & ~uint32_t(K_ffNotCountUDRef)) | K_ffCountUDRef;
  PlanesData->SetOnDataChange([this] { K_RunGuarded([this] { PlanesChanged(); }); });
  PLanesFrame->OnDelRows = [this](int32_t, int32_t) {
    SetDataChanged();
    // deleting every plane leaves one new plane (after the grid's own work)
    QTimer::singleShot(0, this, [this] {
      K_RunGuarded([this] {
        // The check is repeated here because the call is deferred: by then the window may have
        // dropped its data, or planes may still remain. The timer is tied to this form, so Qt
        // drops the call if the form is destroyed first.
        if (!PictCopy || PlaneCount() > 0) return;
        TK_RArray* planes = K_GetRArrayAt(Rec() + kPlanesOffset);
        if (!planes) return;
        planes->ASetLength(1);
        InitNewPlane(Plane(0));
        PrepPlanesFrame();
        PlanesChanged();
      });
    });
  };
  // PrepPlanesFrame runs many times in the life of a window. Without this, each run would add one
  // more handler and a single cell change would be processed repeatedly.
  disconnect(planesCurrent_);
  planesCurrent_ = connect(PLanesFrame->SGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) {
            // The current plane is switched before the column is looked at, so SetReqCSpace works
            // from the newly selected row. It runs only in vector columns, whose field path
            // contains ".UDV".
            K_RunGuarded([this] {
              if (PLanesFrame->CurDataRow >= 0 && PLanesFrame->CurDataRow != CurPlane)
                SetCurPlane(PLanesFrame->CurDataRow);
              const TK_RAFColumn* col = PLanesFrame->ColumnAt(PLanesFrame->CurDataCol);
              if (col && col->FieldPath.find(".UDV") != std::string::npos) SetReqCSpace(CurPlane);
            });
          });
  SetPlaneRowCaptions();
}

void TK_FormUDQzCorPict::SetPlaneRowCaptions() {
  const int32_t n = PlaneCount();
  // One entry more than there are planes, since captions are placed by grid row index and not by
  // plane number. PlanesChanged compares the size with n + 1 to notice added or deleted planes.
  PLanesFrame->RowCaptions.assign(size_t(n) + 1, {});
  for (int32_t i = 0; i < n; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, p3::Ru("%d-я плоскость").c_str(), i + 1);
    PLanesFrame->RowCaptions[size_t(PLanesFrame->GetDataRowInd(i))] = buf;
  }
  PLanesFrame->RebuildGridInfo();
}

// ---- working copies ----

namespace corpict_editor {

// Works only on exactly one record, so an object that already has a working copy keeps the edits
// in it. The deep copy gives record 1 its own value and caption arrays; sharing them would let
// edits reach the saved record.
void AddSecondRecord(TN_UDBase* obj) {
  TK_RArray* r = RecordsOf(obj);
  if (!r || r->ALength() != 1) return;
  r->ASetLengthInit(2);
  K_MoveSPLData(r->ElemPtr(0), r->ElemPtr(1), r->ElemSType, K_mdfCountUDRef | K_mdfDeepCopy);
}

// Drops everything behind record 0, and with it any edits that SaveData has not moved there.
void RemoveSecondRecords(TN_UDBase* obj) {
  TK_RArray* r = RecordsOf(obj);
  if (r && r->ALength() > 1) r->DeleteElems(1, r->ALength() - 1);
}

TN_UDBase* NewFolder(const char* name) {
  auto* f = new TN_UDBase;
  f->ObjName = name;
  // The creator's own reference, given back by ReleaseRef in FreeWorkingCopies.
  f->RefCounter = 1;
  return f;
}

}  // namespace corpict_editor

void TK_FormUDQzCorPict::BuildWorkingCopies() {
  // Earlier second records have to go first, because AddSecondRecord skips an object that has two.
  // After a save this makes the new working copy start from the record just written.
  FreeWorkingCopies();
  WVectors = NewFolder("WVectors");
  WAttribs = NewFolder("WAttribs");
  if (!CorPict) return;
  TN_UDBase* vs = CorPict->Vectors();
  TN_UDBase* as = CorPict->Attribs();
  for (int i = 0; i < TN_UDBase::DirLength(vs); ++i) {
    TN_UDBase* v = vs->DirChild(i);
    if (!v) continue;
    // The folder lists the portrait's own objects, not clones. Only their second record separates
    // edited data from saved data.
    WVectors->AddOneChild(v);
    AddSecondRecord(v);
    TN_UDBase* a = as ? as->DirChild(i) : nullptr;
    if (a) {
      WAttribs->AddOneChild(a);
      AddSecondRecord(a);
    }
  }
}

void TK_FormUDQzCorPict::FreeWorkingCopies() {
  for (TN_UDBase* f : {WVectors, WAttribs}) {
    if (!f) continue;
    // The extra records are removed while the folder still lists the objects. Vectors and
    // attribute objects that stay in the portrait live on after the folder is released and must be
    // back to one record.
    for (int i = 0; i < f->DirLength(); ++i) RemoveSecondRecords(f->DirChild(i));
    TN_UDBase::ReleaseRef(f);
  }
  WVectors = WAttribs = nullptr;
}

void TK_FormUDQzCorPict::ForgetData() {
  for (TN_BaseForm* f : std::initializer_list<TN_BaseForm*>{PTabForm, ParsForm, PictForm, LegForm})
    if (f) f->close();
  // The windows are closed before the data goes, because their frames and drawing contexts point
  // into PictCopy. The release order after that is grid binding, working copies, record copy and
  // finally the portrait itself.
  PTabForm = nullptr;
  ParsForm = nullptr;
  PictForm = LegForm = nullptr;
  if (PlanesData) PlanesData->FreeContext();
  // This global is a borrowed pointer to the code space of a slot's vector, so it must not outlive
  // the editor's hold on the portrait.
  if (K_CorPictReqCSpace && CorPict) K_CorPictReqCSpace = nullptr;
  FreeWorkingCopies();
  if (PictCopy) TK_RArray::ARelease(PictCopy);
  PictCopy = nullptr;
  if (CorPict) TN_UDBase::ReleaseRef(CorPict);
  CorPict = nullptr;
}

// ---- saving ----

void TK_FormUDQzCorPict::SaveData() {
  if (!CorPict || !PictCopy) return;
  // Text typed without pressing Return is still only in the edit fields at this point and would
  // otherwise miss the save.
  EditsToRecord();
  // the copy replaces the portrait's record
  TK_SPLDataType recType = PictCopy->ElemSType;
  // The record is moved before the reference counts are tested below, so that the test sees the
  // portrait with its new slots and not with the ones it had before.
  K_MoveSPLData(PictCopy->ElemPtr(0), CorPict->R->ElemPtr(0), recType, K_mdfSafeCopy);
  // "Vectors" and "Attribs" are emptied and refilled from the working folders
  K_InitCorPictChilds(CorPict);
  TN_UDBase* vs = CorPict->Vectors();
  TN_UDBase* as = CorPict->Attribs();
  // Emptying the folders does not destroy the objects, since the working folders still hold a
  // reference to each one listed there.
  vs->ClearChilds(0, 0, -1);
  as->ClearChilds(0, 0, -1);
  const int n = WVectors->DirLength();
  for (int i = 0; i < n; ++i) {
    TN_UDBase* v = WVectors->DirChild(i);
    TN_UDBase* a = WAttribs->DirChild(i);
    for (TN_UDBase* o : {v, a}) {
      // Edited data goes from record 1 to record 0 for every listed object, ahead of the reference
      // test, so an object that is also used elsewhere keeps its edits even if this portrait drops
      // it.
      TK_RArray* r = RecordsOf(o);
      if (r && r->ALength() > 1) K_MoveSPLData(r->ElemPtr(1), r->ElemPtr(0), r->ElemSType, K_mdfSafeCopy);
    }
    // only objects still referenced besides the working folder go back
    if (!v || v->RefCounter <= 1) continue;
    vs->AddOneChild(v);
    // A vector created in this editor is owned by the working folder, which is about to be
    // released, so ownership passes to the portrait. An owner elsewhere is left as it is.
    if (v->Owner == WVectors || !v->Owner) v->Owner = vs;
    if (a) {
      as->AddOneChild(a);
      if (a->Owner == WAttribs || !a->Owner) a->Owner = as;
    }
  }
  // With no vector left, the "Vectors" and "Attribs" folders are removed as well;
  // K_InitCorPictChilds is called at the start of each save and provides them again.
  if (vs->DirLength() == 0) CorPict->ClearChilds(0, 0, -1);
  // the working copies are rebuilt
  BuildWorkingCopies();
  TK_FormQzBase0::SaveData();
  }

// ---- captions ----

void TK_FormUDQzCorPict::RebuildCaptions(int32_t plane) {
  // A negative plane number rebuilds the captions of all planes, any other only that plane's. The
  // axis texts and the portrait caption depend on several planes and are worked out over all of
  // them either way.
  uint8_t* r = Rec();
  if (!r) return;
  const int32_t n = PlaneCount();
  // 1. plane captions from the templates
  for (int32_t i = plane < 0 ? 0 : plane; i < (plane < 0 ? n : std::min(plane + 1, n)); ++i) {
    uint8_t* p = Plane(i);
    // Planes without the automatic flag keep captions typed by hand.
    if (!(p[0] & K_cppeAutoCaptions)) continue;
    p3::TStringList names;
    if (SlotVector(i, 0)) names.Add("VXCaption=" + SlotCaption(i, 0));
    if (SlotVector(i, 1)) names.Add("VYCaption=" + SlotCaption(i, 1));
    // Z enters the caption only when the slot has a vector and the plane's flag asks for it. The
    // same choice picks the template for both plane captions: 30 and 38 with Z, 26 and 34 without.
    const bool withZ = SlotVector(i, 2) && (p[0] & K_cppeZInCaptions);
    if (withZ) names.Add("VZCaption=" + SlotCaption(i, 2));
    K_QzSetStr(p + 1, ReplaceMacros(K_QzGetStr(r + (withZ ? 30 : 26)), names));
    K_QzSetStr(p + 5, ReplaceMacros(K_QzGetStr(r + (withZ ? 38 : 34)), names));
  }
  // 2. the ready planes, last to first
  const uint16_t flags = GetU16(r);
  std::string pictCapt;
  const std::string sep = K_QzGetStr(r + 6);
  // Going backwards and putting each caption in front yields plane order. With captions P1 and P2
  // and the separator ", " the text is first "P2" and then "P1, P2". Planes that are not ready add
  // nothing.
  for (int32_t i = n - 1; i >= 0; --i) {
    uint8_t* p = Plane(i);
    if (!K_IsCorPictPlaneReady(p, false)) continue;
    if (flags & K_cpeCaptFromPlanes) {
      const std::string c = K_QzGetStr(p + 1);
      pictCapt = pictCapt.empty() ? c : c + sep + pictCapt;
    }
    for (int s = 0; s < 2; ++s)
      if (TK_QzVAttrs* a = K_VAttrsRecord(SlotAttrs(i, s))) {
        // the scale of the working record when there is one
        auto* rec = static_cast<TK_QzVAttrs*>(WorkRecord(SlotAttrs(i, s)));
        K_BuildVectorScale(rec ? *rec : *a, WorkValues(SlotVector(i, s)), -1);
      }
    if (i == 0 || (flags & K_cpeAxisFromPlane)) {
      // the first ready plane's axis captions (the loop ends on it)
    }
  }
  if (flags & K_cpeAxisFromPlane) {
    // Only the first ready plane supplies the axis texts, hence the break. If no plane is ready,
    // the axis texts stay as they were.
    for (int32_t i = 0; i < n; ++i) {
      if (!K_IsCorPictPlaneReady(Plane(i), false)) continue;
      p3::TStringList names;
      auto vecText = [&](int s, int32_t off) {
        // Units come from the vector's working record, while the captions come from the slot,
        // which may carry a text different from the vector's own. An empty slot gives an empty
        // text.
        void* rec = WorkRecord(SlotVector(i, s));
        return rec ? K_QzGetStr(static_cast<uint8_t*>(rec) + off) : std::string();
      };
      names.Add("VXCaption=" + SlotCaption(i, 0));
      names.Add("VXUnits=" + vecText(0, kVecUnits));
      names.Add("VYCaption=" + SlotCaption(i, 1));
      names.Add("VYUnits=" + vecText(1, kVecUnits));
      K_QzSetStr(r + 10, ReplaceMacros(K_QzGetStr(r + 18), names));
      K_QzSetStr(r + 14, ReplaceMacros(K_QzGetStr(r + 22), names));
      // The fields must follow the record, because the next Redraw or SaveData copies the fields
      // back into it and would bring the old texts back.
      LEditXAxis->setText(p3::ToQString(K_QzGetStr(r + 10)));
      LEditYAxis->setText(p3::ToQString(K_QzGetStr(r + 14)));
      break;
    }
  }
  // 3. the portrait caption
  if (flags & K_cpeCaptFromPlanes) {
    // With no ready plane the joined text is empty, and the portrait caption is emptied too.
    K_QzSetStr(r + 2, pictCapt);
    EdCapt->setText(p3::ToQString(pictCapt));
  }
  if (PLanesFrame) PLanesFrame->Repaint();
}

// ---- grid events ----

void TK_FormUDQzCorPict::SetCurPlane(int32_t plane) {
  // A plane number out of range leaves the current plane unchanged. Both companion windows are
  // rebound because they show data taken from one particular plane record.
  if (plane < 0 || plane >= PlaneCount()) return;
  CurPlane = plane;
  if (ParsForm) ParsForm->Rebind();
  if (PTabForm) PTabForm->Rebind();
}

// The slots are tried in the order X, Y, Z and the first vector with a code subspace decides. If
// none has one, the global stays null.
void TK_FormUDQzCorPict::SetReqCSpace(int32_t plane) {
  K_CorPictReqCSpace = nullptr;
  for (int s = 0; s < 3; ++s)
    if (TK_UDDCSSpace* css = SSpaceOf(SlotVector(plane, s))) {
      K_CorPictReqCSpace = css->GetDCSpace();
      return;
    }
}

void TK_FormUDQzCorPict::PlanesChanged() {
  const int32_t n = PlaneCount();
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* p = Plane(i);
    InitNewPlane(p);
    for (int s = 0; s < 3; ++s) {
      uint8_t* slot = p + kSlotOffsets[s];
      TN_UDBase* v = K_GetUDRefAt(slot + K_CorPictSlotVector);
      if (!v) {
        // A slot without a vector may not keep the caption and attribute object of the vector it
        // had, so both are cleared together.
        K_QzSetStr(slot + K_CorPictSlotCaption, "");
        K_SetUDRefField(slot + K_CorPictSlotAttrs, nullptr, true);
      } else if (K_QzGetStr(slot + K_CorPictSlotCaption).empty()) {
        void* rec = WorkRecord(v);
        // Only an empty caption is filled from the vector's working record; a text already in the
        // slot is kept. This has to precede RebuildCaptions, which reads the slot captions.
        if (rec) K_QzSetStr(slot + K_CorPictSlotCaption, K_QzGetStr(static_cast<uint8_t*>(rec) + kVecCapt));
      }
    }
  }
  if (int32_t(PLanesFrame->RowCaptions.size()) != n + 1) SetPlaneRowCaptions();
  RebuildCaptions(-1);
  PLanesFrame->RebuildGridInfo();  // the columns as wide as their new texts
  SetDataChanged();
  if (PTabForm) PTabForm->Rebind();
  Redraw();
}

void TK_FormUDQzCorPict::CreatePlaneCopyExecute() {
  const int32_t cur = PLanesFrame->CurDataRow >= 0 ? PLanesFrame->CurDataRow : -1;
  if (cur < 0 || cur >= PlaneCount()) {
    ShowMessage(p3::Ru("Не выбрана плоскость для копирования"));
    return;
  }
  TK_RArray* planes = K_GetRArrayAt(Rec() + kPlanesOffset);
  // The copy goes right behind its source: copying plane 1 puts it at index 2 and moves the former
  // plane 2 to 3. Element pointers are taken only after the insertion.
  planes->InsertElems(cur + 1, 1);
  // Strings and marks are duplicated while references are counted, so changing or deleting either
  // plane leaves the other one intact.
  K_MoveSPLData(planes->ElemPtr(cur), planes->ElemPtr(cur + 1), planes->ElemSType, K_mdfCountUDRef | K_mdfDeepCopy);
  // The array grew without the grid taking part, so the grid has to be bound again before anything
  // is repainted.
  PrepPlanesFrame();
  SetDataChanged();
  RebuildCaptions(-1);
  Redraw();
}

void TK_FormUDQzCorPict::CreateNewZVectorExecute() {
  const int32_t plane = PLanesFrame->CurDataRow;
  if (plane < 0 || plane >= PlaneCount()) {
    ShowMessage(p3::Ru("Не выбрана плоскость для создания вектора классификации"));
    return;
  }
  TN_UDBase* base = SlotVector(plane, 0) ? SlotVector(plane, 0) : SlotVector(plane, 1);
  TK_UDDCSSpace* css = SSpaceOf(base);
  // Both axes must be set, and the new vector shares the code subspace taken from X, so its
  // elements correspond to the entries of the X vector.
  if (!SlotVector(plane, 0) || !SlotVector(plane, 1) || !css) {
    ShowMessage(p3::Ru("Не заданы вектора, образующие плоскость"));
    return;
  }
  // 2. the vector
  const std::string capt = p3::Ru("Z-вектор ") + std::to_string(WVectors->DirLength());
  TK_UDVector* v = K_CreateDCSSVector(css, "~VV", nullptr, TK_SPLDataType(K_isDouble, 0),
                                      K_GetSPLTypeCode("TK_QzVector"), K_UDQzVectorCI);
  WVectors->AddOneChild(v);
  WVectors->SetUniqChildName(v, 0);
  // The number in the caption is the count of working vectors before this one was added: with two
  // vectors present, the new one is called "Z-вектор 2".
  v->ObjAliase = p3::HString(capt);
  K_QzSetStr(v->VRecord() + kVecCapt, capt);
  // Done after the caption is written, so that record 1 starts with it as well.
  AddSecondRecord(v);
  uint8_t* slot = Plane(plane) + K_CorPictSlotZ;
  // This counted reference takes the vector's count above the working folder's own one, which is
  // what makes SaveData keep it. An earlier Z vector is replaced in the slot.
  K_SetUDRefField(slot + K_CorPictSlotVector, v, true);
  K_QzSetStr(slot + K_CorPictSlotCaption, capt);
  // 3. the attribute object: six colours, one class "остальные", kind 2
  TK_UDRArray* a = K_CreateVAttrsObj(nullptr, "~VA", 1);
  WAttribs->AddOneChild(a);
  WAttribs->SetUniqChildName(a, 0);
  a->ObjAliase = p3::HString(capt);
  TK_QzVAttrs* rec = K_VAttrsRecord(a);
  K_BuildVectorScale(*rec, v->Values(), -1);
  // Read as 0x00BBGGRR, the way ShowMatrix reads class colours, the sequence runs red, yellow,
  // green, cyan, blue, magenta.
  static const int32_t kColors[6] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF};
  TK_RArray* colors = K_RCreateByTypeCode(6, 0, TK_SPLDataType(K_isColor, 0));
  std::memcpy(colors->FirstElemPtr(), kColors, sizeof kColors);
  // The array already in the field is released before the field is overwritten; otherwise its
  // reference would be lost. The class captions below follow the same pattern.
  TK_RArray::ARelease(K_GetRArrayAt(&rec->RangeColors));
  K_PutRArrayAt(&rec->RangeColors, colors);
  TK_RArray* names = K_RCreateByTypeCode(1, 0, TK_SPLDataType(K_isString, 0));
  K_QzSetStr(names->ElemPtr(0), p3::Ru("остальные"));
  TK_RArray::ARelease(K_GetRArrayAt(&rec->RangeCaptions));
  K_PutRArrayAt(&rec->RangeCaptions, names);
  rec->ValueType = 2;
  rec->AutoRangeVals = 1;
  rec->AutoRangeCapts = 1;
  // The scale is built again because the value kind, colours and automatic range settings were set
  // after the first build.
  K_BuildVectorScale(*rec, v->Values(), -1);
  // Comes after record 0 is complete, so the working copy takes over its colours, captions and
  // scale.
  AddSecondRecord(a);
  K_SetUDRefField(slot + K_CorPictSlotAttrs, a, true);
  // 4. refresh
  SetDataChanged();
  RebuildCaptions(plane);
  if (PTabForm) PTabForm->Rebind();
  PLanesFrame->Repaint();
  Redraw();
}

// ---- companion windows ----

void TK_FormUDQzCorPict::Redraw() {
  // Counts every request, including those that end below because neither view window is open.
  ++RedrawCount;
  if (!PictForm && !LegForm) return;
  EditsToRecord();
  const uint16_t flags = Flags();
  // with 0x8 the ready planes get symbol indices 0, 1, 2, ...
  if (flags & K_cpeAutoSymbols) {
    // Planes that are not ready take no number: with ready, not ready, ready the first and third
    // planes get 0 and 1, and the second keeps what it had.
    int32_t k = 0;
    for (int32_t i = 0; i < PlaneCount(); ++i)
      if (K_IsCorPictPlaneReady(Plane(i), false)) {
        const int32_t sym = k++;
        std::memcpy(Plane(i) + 49, &sym, 4);
      }
  }
  if (PictForm) {
    auto* ctx = dynamic_cast<TK_PrepCorPictCompContext*>(PictForm->PrepContext.get());
    TN_UDCompVis* head = ctx ? ctx->CorPictRComp : nullptr;
    if (ctx) {
      // The context is given the editor's copy, so the picture shows unsaved changes. It is set on
      // each redraw because FormShow may have replaced the copy.
      ctx->SetCorPict(PictCopy);
      ctx->SelectHeader();  // by flag 0x400; a new header is measured again
    }
    const std::string caption = p3::Ru("Изображение ") + Caption();
    // the view keeps its zoom unless the layout flags, the picture size or
    // the caption changed since it last showed the portrait
    uint8_t* r = Rec();
    // The key is compared as raw bytes. The explicit length of 8 keeps zero bytes inside the size
    // field from cutting it short.
    std::string key(reinterpret_cast<const char*>(r + 62), 8);
    key += char(Flags() & K_cpeLayoutMask) + std::string(1, char((Flags() & K_cpeLayoutMask) >> 8)) + caption;
    key += std::to_string(PictForm->width()) + "x" + std::to_string(PictForm->height());
    // Mode 0 redraws within the current view, while a rebind lays the view out anew. A different
    // root component forces a rebind even when the key is equal.
    const uint8_t mode = key == lastPictKey_ && lastPictShown_ == head ? 0 : K_vcfRebind;
    lastPictKey_ = key;
    lastPictShown_ = head;
    if (head) PictForm->ShowComp(mode, caption, head);
    // the first drawing measured the shown header: the second pass lays the
    // picture out around it
    if (head && ctx->LayoutPending) {
      TFPoint size{0, 0};
      if (ctx->CorPictSHComp) {
        // The measured size is taken from the current component state, or from the static one when
        // there is no current state.
        TN_CompCoords* cc = ctx->CorPictSHComp->GetCurCompVis();
        if (!cc) cc = ctx->CorPictSHComp->GetStaticCompVis();
        if (cc) size = cc->CCSize.Get();
      }
      // An unmeasured or empty header counts as 1 by 1, so the second layout pass never works with
      // a zero or negative size.
      ctx->HeaderWidth = size.X > 0 ? size.X : 1;
      ctx->HeaderHeight = size.Y > 0 ? size.Y : 1;
      PictForm->ShowComp(K_vcfRebind, caption, head);
      // The layout may have changed the size field at offset 62. Refreshing the first eight bytes
      // of the key keeps the next Redraw from taking this for a new size and resetting the zoom.
      lastPictKey_.replace(0, 8, std::string(reinterpret_cast<const char*>(r + 62), 8));
    }
  }
  if (flags & K_cpeShowLegend) {
    if (!LegForm) {
      LegForm = K_CreateFormViewComp(this, BFIniName + "QzCorPictLeg");
      TN_BaseForm::AddClearVarAction(LegForm, &LegForm, this, "Leg");
      auto ctx = std::make_unique<TK_PrepCorPictLegCompContext>();
      std::vector<std::string> msgs;
      const bool ok = K_InitCorPictLegContext(*ctx, msgs);
      ctx->WorkRecords = true;  // the value table's edits show at once
      for (const std::string& m : msgs) ShowMessage(m, true);
      // The window receives the context only if its preparation succeeded. Otherwise the cast
      // below gives null and the window opens with just its caption.
      if (ok) LegForm->PrepContext = std::move(ctx);
    }
    auto* lctx = dynamic_cast<TK_PrepCorPictLegCompContext*>(LegForm->PrepContext.get());
    if (lctx) {
      lctx->SetCorPict(PictCopy);
      LegForm->ShowComp(K_vcfRebind, p3::Ru("Легенда ") + Caption(), lctx->LegRComp);
    } else {
      LegForm->SetCaption(p3::Ru("Легенда ") + Caption());
      LegForm->show();
    }
  } else if (LegForm) {
    LegForm->close();
    LegForm = nullptr;
  }
}

void TK_FormUDQzCorPict::ShowQzCorPictToggle(bool on) {
  if (!on) {
    // The legend is closed together with the picture, since it is opened by Redraw and has no
    // button of its own.
    if (PictForm) PictForm->close();
    PictForm = nullptr;
    if (LegForm) LegForm->close();
    LegForm = nullptr;
    return;
  }
  if (PictForm) return;
  // A new window has shown nothing yet, so the remembered key is cleared to force a rebind on the
  // first drawing.
  lastPictKey_.clear();
  lastPictShown_ = nullptr;
  PictForm = K_CreateFormViewComp(this, BFIniName + "QzCorPict");
  TN_BaseForm::AddClearVarAction(PictForm, &PictForm, this, "Pict");
  // Closing the window by its own frame must release the button too. Signals are blocked
  // meanwhile, or the toggle handler would run and try to close the window a second time.
  PictForm->CloseNotify = [this](TK_FormBase*, bool) {
    ShowQzCorPict->blockSignals(true);
    ShowQzCorPict->setChecked(false);
    ShowQzCorPict->blockSignals(false);
    return true;
  };
  auto ctx = std::make_unique<TK_PrepCorPictCompContext>();
  std::vector<std::string> msgs;
  const bool ok = K_InitCorPictPictContext(*ctx, msgs);
  ctx->WorkRecords = true;  // the value table's edits show at once
  for (const std::string& m : msgs) ShowMessage(m, true);
  if (ok) {
    // the points' search group with the hint action of the portrait view
    TN_Rast1Frame& frame = PictForm->RFrame->RFrame;
    auto* group = new TN_SGMLayers(&frame);
    group->GName = "CorPictSearch";
    frame.RFSGroups.push_back(group);
    // (the hint action's class is installed by the raster windows' start-up)
    if (N_RFAClassRefs[75])
      if (auto* hint = dynamic_cast<TK_CorPictRFA*>(group->SetAction(75, 1, -1, 0))) hint->PictContext = ctx.get();
    ctx->SGroup = group;
    // The hint action keeps a plain pointer to the context. Moving the unique_ptr hands over
    // ownership without moving the object, so that pointer stays valid for as long as the window
    // keeps this context.
    PictForm->PrepContext = std::move(ctx);
  } else {
    PictForm->SetCaption(p3::Ru("Изображение ") + Caption());
    PictForm->show();
  }
  Redraw();
}

void TK_FormUDQzCorPict::ShowTableToggle(bool on) {
  if (!on) {
    if (PTabForm) PTabForm->close();
    PTabForm = nullptr;
    return;
  }
  if (PTabForm) return;
  PTabForm = new TK_FormQzCorPictPTab(this);
  PTabForm->BFIniName = BFIniName + ".PTab";
  TN_BaseForm::BaseFormInit(PTabForm, this);
  TN_BaseForm::AddClearVarAction(PTabForm, &PTabForm, this, "PTab");
  PTabForm->CloseNotify = [this](TK_FormBase*, bool) {
    ShowTable->blockSignals(true);
    ShowTable->setChecked(false);
    ShowTable->blockSignals(false);
    return true;
  };
  PTabForm->Rebind();
  PTabForm->show();
}

void TK_FormUDQzCorPict::ShowAllParsToggle(bool on) {
  if (!on) {
    if (ParsForm) ParsForm->close();
    ParsForm = nullptr;
    return;
  }
  if (ParsForm) return;
  ParsForm = new TK_FormQzCorPictPars(this);
  ParsForm->BFIniName = BFIniName + ".AllPars";
  TN_BaseForm::BaseFormInit(ParsForm, this);
  TN_BaseForm::AddClearVarAction(ParsForm, &ParsForm, this, "Pars");
  ParsForm->CloseNotify = [this](TK_FormBase*, bool) {
    ShowAllPars->blockSignals(true);
    ShowAllPars->setChecked(false);
    ShowAllPars->blockSignals(false);
    // The frames are bound directly to the portrait copy and the current plane, so the bindings
    // are dropped on closing, while those records still exist.
    if (ParsForm) ParsForm->FreeContexts();
    return true;
  };
  ParsForm->Rebind();
  ParsForm->show();
}

// ============================================================ value table

TK_FormQzCorPictPTab::TK_FormQzCorPictPTab(TK_FormUDQzCorPict* AEditor) : Editor(AEditor) {
  setObjectName("K_FormQzCorPictPTab");
  SetCaption(p3::Ru("Вектора текущей плоскости"));
  auto* l = new QVBoxLayout(this);
  ToolBar = new QToolBar(this);
  TbAscRowOrder = ToolBar->addAction(p3::RuQString("Сортировка по возрастанию значений в выбранном столбце"));
  TbAscRowOrder->setObjectName("TbAscRowOrder");
  TbAscRowOrder->setCheckable(true);
  TbDescRowOrder = ToolBar->addAction(p3::RuQString("Сортировка по убыванию значений в выбранном столбце"));
  TbDescRowOrder->setObjectName("TbDescRowOrder");
  TbDescRowOrder->setCheckable(true);
  ChBCascadeOrder = new QCheckBox(p3::RuQString("каскадная сортировка"), this);
  ChBCascadeOrder->setObjectName("ChBCascadeOrder");
  ToolBar->addWidget(ChBCascadeOrder);
  ChangeClassNames = ToolBar->addAction(p3::RuQString("Изменить названия классов"));
  ChangeClassNames->setObjectName("ChangeClassNames");
  l->addWidget(ToolBar);
  PlaneTabFrame = new QTableWidget(this);
  PlaneTabFrame->setObjectName("PlaneTabFrame");
  PlaneTabFrame->horizontalHeader()->setSectionsMovable(true);
  l->addWidget(PlaneTabFrame, 1);
  // The sort buttons use triggered, not toggled, because SortRows sets their check state itself
  // and setChecked does not emit triggered.
  connect(TbAscRowOrder, &QAction::triggered, this, [this] { K_RunGuarded([this] { SortRows(1, SelectedCol()); }); });
  connect(TbDescRowOrder, &QAction::triggered, this,
          [this] { K_RunGuarded([this] { SortRows(-1, SelectedCol()); }); });
  connect(ChangeClassNames, &QAction::triggered, this, [this] { K_RunGuarded([this] { ChangeClassNamesExecute(); }); });
  connect(PlaneTabFrame, &QTableWidget::cellChanged, this, [this](int r, int c) { CellChanged(r, c); });
  connect(PlaneTabFrame, &QTableWidget::currentCellChanged, this, [this](int, int c, int, int) {
    ChangeClassNames->setEnabled(c >= 0 && c < 3 && ColOwn[size_t(c)]);
  });
  connect(PlaneTabFrame->horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int logical, int from, int to) {
    (void)logical;
    // the header is put back; the slots move instead
    PlaneTabFrame->horizontalHeader()->blockSignals(true);
    // Dragging section 0 to place 2 is undone by moving 2 back to 0, with signals blocked so that
    // this handler is not entered again. As the header always returns to its order, from and to
    // can serve as slot numbers.
    PlaneTabFrame->horizontalHeader()->moveSection(to, from);
    PlaneTabFrame->horizontalHeader()->blockSignals(false);
    K_RunGuarded([this, from, to] { MoveColumn(from, to); });
  });
  resize(480, 320);
}

int32_t TK_FormQzCorPictPTab::SelectedCol() const {
  const int c = PlaneTabFrame->currentColumn();
  // Without a selection, or with one outside the three columns, column 0 is used, so callers
  // always get a valid index.
  return c >= 0 && c < 3 ? c : 0;
}

void TK_FormQzCorPictPTab::Rebind() {
  Values.clear();
  RowElems.clear();
  RowPositions.clear();
  RowTexts.clear();
  ColVectors = {};
  ColOwn = {};
  const int32_t plane = Editor->CurPlane;
  uint8_t* p = Editor->Plane(plane);
  if (!p) {
    ShowMatrix();
    return;
  }
  for (int s = 0; s < 3; ++s) ColVectors[size_t(s)] = Editor->SlotVector(plane, s);
  // the rows: the subspace of the first set vector
  TK_UDDCSSpace* rowsCss = nullptr;
  // Remembers which column defines the rows. Its values are read by position, whereas the other
  // columns are matched to the rows by element.
  int32_t first = -1;
  for (int s = 0; s < 3 && !rowsCss; ++s)
    if ((rowsCss = SSpaceOf(ColVectors[size_t(s)]))) first = s;
  TK_UDDCSpace* space = rowsCss ? rowsCss->GetDCSpace() : nullptr;
  const int32_t spaceCount = space ? space->ItemsCount() : 0;
  const int32_t n = rowsCss ? rowsCss->Count() : 0;
  TK_RArray* names = space ? space->ItemsArray(1) : nullptr;
  // Row texts come from the first alias vector if it holds strings and covers the whole space,
  // otherwise from the space's own item array.
  if (space)
    if (TN_UDBase* aliases = space->GetAliasesDir())
      if (auto* av = dynamic_cast<TK_UDVector*>(aliases->DirChild(0)))
        if (av->VElemType().TypeCode == K_isString && av->VLength() >= spaceCount) names = av->Values();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t e = rowsCss->Entry(i, spaceCount);
    RowPositions.push_back(i);
    RowElems.push_back(e);
    const void* t = e >= 0 ? TK_RArray::ElemPtr(names, e) : nullptr;
    RowTexts.push_back(t ? K_QzGetStr(t) : std::string());
  }
  Values.assign(size_t(n), {0.0, 0.0, 0.0});
  const double emptyValue = SpecValue(nullptr, 0);
  for (int s = 0; s < 3; ++s) {
    TN_UDBase* v = ColVectors[size_t(s)];
    ColOwn[size_t(s)] = v && Editor->IsOwnVector(v);
    const std::string cap = Editor->SlotCaption(plane, s);
    static const char* kNone[3] = {"X - не задан", "Y - не задан", "Z - не задан"};
    static const char* kSuffix[3] = {" - X", " - Y", " - Z"};
    ColTitles[size_t(s)] = v ? cap + kSuffix[s] : p3::Ru(kNone[s]);
    TK_RArray* vals = v ? WorkValues(v) : nullptr;
    if (!v || !vals) {
      for (auto& row : Values) row[size_t(s)] = emptyValue;
      continue;
    }
    if (s == first) {
      for (int32_t i = 0; i < n; ++i) {
        const void* e = vals->ElemPtr(i);
        double d = emptyValue;
        if (e) std::memcpy(&d, e, 8);
        Values[size_t(i)][size_t(s)] = d;
      }
      continue;
    }
    // spread over the whole space from special value 1, read for the rows
    std::vector<double> whole(size_t(std::max(spaceCount, 0)), SpecValue(Editor->SlotAttrs(plane, s), 1));
    TK_UDDCSSpace* css = SSpaceOf(v);
    // a vector of another code space has no value for these elements
    if (css && css->GetDCSpace() != space) css = nullptr;
    // Say the rows are elements 4, 7, 2 and this vector has values 10 and 20 for elements 2 and 4.
    // Then whole[2] = 10 and whole[4] = 20, and the rows read 20, special value 1, 10.
    for (int32_t i = 0; css && i < css->Count() && i < vals->ALength(); ++i) {
      const int32_t e = css->Entry(i, spaceCount);
      if (e >= 0 && e < spaceCount) std::memcpy(&whole[size_t(e)], vals->ElemPtr(i), 8);
    }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t e = RowElems[size_t(i)];
      Values[size_t(i)][size_t(s)] = e >= 0 && e < spaceCount ? whole[size_t(e)] : emptyValue;
    }
  }
  // marks: missing ones are made with every element marked
  TK_RArray* marks = K_GetRArrayAt(p + kMarksOffset);
  if (!marks || marks->ALength() == 0) {
    if (!marks) {
      marks = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isInteger, 0));
      K_PutRArrayAt(p + kMarksOffset, marks);
    }
    // Each mark is stored as an element number, not a row number. Creating the list does not flag
    // the portrait as changed.
    marks->ASetLength(n);
    for (int32_t i = 0; i < n; ++i) std::memcpy(marks->ElemPtr(i), &RowElems[size_t(i)], 4);
  }
  RowMarked.assign(size_t(n), false);
  for (int32_t k = 0; k < marks->ALength(); ++k) {
    int32_t e;
    std::memcpy(&e, marks->ElemPtr(k), 4);
    // A negative entry stands for an unmarked row, as SetRowMark writes it.
    if (e < 0) continue;
    for (int32_t i = 0; i < n; ++i)
      if (RowElems[size_t(i)] == e) RowMarked[size_t(i)] = true;
  }
  RowOrder.resize(size_t(n));
  std::iota(RowOrder.begin(), RowOrder.end(), 0);
  if (SortMode != 0) {
    const int32_t mode = SortMode;
    // SortRows treats a request for the mode already active as switching it off, so the mode is
    // cleared first to have the same sort applied to the new rows.
    SortMode = 0;
    SortRows(mode, SelectedCol());
    return;
  }
  ShowMatrix();
}

void TK_FormQzCorPictPTab::ShowMatrix() {
  // Filling the cells makes the table emit cellChanged; the flag keeps CellChanged from taking
  // these for edits.
  filling_ = true;
  PlaneTabFrame->clear();
  PlaneTabFrame->setColumnCount(3);
  PlaneTabFrame->setRowCount(int(RowOrder.size()));
  QStringList heads;
  for (const std::string& t : ColTitles) heads << p3::ToQString(t);
  PlaneTabFrame->setHorizontalHeaderLabels(heads);
  QStringList rows;
  TK_ClassifyResult zClasses;
  std::vector<double> z;
  for (const auto& row : Values) z.push_back(row[2]);
  if (TK_QzVAttrs* a = K_VAttrsRecord(Editor->SlotAttrs(Editor->CurPlane, 2)); a && !z.empty()) {
    auto* work = static_cast<TK_QzVAttrs*>(TK_FormUDQzCorPict::WorkRecord(Editor->SlotAttrs(Editor->CurPlane, 2)));
    // The values are classified in data order, not in the order shown, so the colours are looked
    // up below with the data row m and not the table row r.
    K_ClassifyVectorValues(z.data(), int32_t(z.size()), work ? *work : *a, {}, nullptr, zClasses, true, false);
  }
  for (size_t r = 0; r < RowOrder.size(); ++r) {
    const int32_t m = RowOrder[r];
    rows << p3::ToQString((RowMarked[size_t(m)] ? "* " : "") + RowTexts[size_t(m)]);
    for (int c = 0; c < 3; ++c) {
      // a special value shows its caption (the slot's set, else the program's)
      const double v = Values[size_t(m)][size_t(c)];
      const TK_QzVAttrs* attrs = K_VAttrsRecord(Editor->SlotAttrs(Editor->CurPlane, c));
      std::string caption;
      auto* item = new QTableWidgetItem(
          K_SpecValueCaptionOf(attrs ? K_QzAttrsSpecValues(*attrs) : nullptr, v, caption) ? p3::ToQString(caption)
                                                                                          : QString::number(v, 'g', 12));
      // Columns whose vector does not belong to this portrait can be read but not edited.
      if (!ColOwn[size_t(c)]) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      QColor bg(Qt::white);
      if (c == 2 && size_t(m) < zClasses.Colors.size() && zClasses.Colors[size_t(m)] >= 0) {
        const int32_t col = zClasses.Colors[size_t(m)];  // COLORREF: 0x00BBGGRR
        bg = QColor(col & 0xFF, (col >> 8) & 0xFF, (col >> 16) & 0xFF);
      }
      item->setBackground(bg);
      PlaneTabFrame->setItem(int(r), c, item);
    }
  }
  PlaneTabFrame->setVerticalHeaderLabels(rows);
  ChangeClassNames->setEnabled(ColOwn[size_t(SelectedCol())]);
  filling_ = false;
}

void TK_FormQzCorPictPTab::CellChanged(int r, int c) {
  if (filling_ || r < 0 || size_t(r) >= RowOrder.size()) return;
  bool ok = false;
  const double v = PlaneTabFrame->item(r, c)->text().toDouble(&ok);
  K_RunGuarded([&] {
    // Text that is not a number, or a value that SetValue refuses, is overwritten by showing the
    // stored data again.
    if (!ok || !SetValue(RowOrder[size_t(r)], c, v)) ShowMatrix();
  });
}

bool TK_FormQzCorPictPTab::SetValue(int32_t row, int32_t col, double value) {
  // The row is an index into Values, not a row on screen; CellChanged translates it through
  // RowOrder first.
  if (col < 0 || col > 2 || !ColOwn[size_t(col)] || row < 0 || size_t(row) >= Values.size()) return false;
  TN_UDBase* v = ColVectors[size_t(col)];
  TK_RArray* vals = WorkValues(v);
  TK_UDDCSSpace* css = SSpaceOf(v);
  if (!vals || !css) return false;
  Values[size_t(row)][size_t(col)] = value;
  // the column goes back onto the vector's positions by element
  const int32_t spaceCount = css->GetDCSpace() ? css->GetDCSpace()->ItemsCount() : 0;
  // The vector may list its elements in another order than the rows, so values are written back by
  // matching element numbers. Elements that have no row keep their value.
  for (int32_t i = 0; i < css->Count() && i < vals->ALength(); ++i) {
    const int32_t e = css->Entry(i, spaceCount);
    for (size_t k = 0; k < RowElems.size(); ++k)
      if (RowElems[k] == e && e >= 0) std::memcpy(vals->ElemPtr(i), &Values[k][size_t(col)], 8);
  }
  if (TN_UDBase* a = Editor->SlotAttrs(Editor->CurPlane, col))
    if (auto* rec = static_cast<TK_QzVAttrs*>(TK_FormUDQzCorPict::WorkRecord(a))) K_BuildVectorScale(*rec, vals, -1);
  Editor->SetDataChanged();
  // Cell colours come from the Z classes only, so an edit in X or Y needs no new fill of the
  // table.
  if (col == 2) ShowMatrix();
  Editor->Redraw();
  return true;
}

void TK_FormQzCorPictPTab::MoveColumn(int32_t a, int32_t b) {
  if (a == b || a < 0 || b < 0 || a > 2 || b > 2) return;
  uint8_t* p = Editor->Plane(Editor->CurPlane);
  if (!p) return;
  // Vector, attribute object and caption of a slot travel together as raw bytes. Each reference
  // still exists exactly once afterwards, so no counts need changing.
  auto swap = [p](int s1, int s2) {
    uint8_t tmp[12];
    std::memcpy(tmp, p + kSlotOffsets[s1], 12);
    std::memcpy(p + kSlotOffsets[s1], p + kSlotOffsets[s2], 12);
    std::memcpy(p + kSlotOffsets[s2], tmp, 12);
  };
  const int lo = std::min(a, b), hi = std::max(a, b);
  if (lo == 0 && hi == 2) {
    swap(1, 2);
    swap(0, 1);
  } else {
    swap(lo, hi);
  }
  // Captions name their slots by axis, so they are built again after the exchange, and before
  // Rebind and Redraw show the result.
  Editor->RebuildCaptions(Editor->CurPlane);
  Editor->SetDataChanged();
  Rebind();
  Editor->Redraw();
}

void TK_FormQzCorPictPTab::SortRows(int32_t mode, int32_t col) {
  // pressing a pressed button restores the unsorted order
  if (mode == SortMode) mode = 0;
  SortMode = mode;
  TbAscRowOrder->setChecked(mode == 1);
  TbDescRowOrder->setChecked(mode == -1);
  // Sorting always starts from data order, and the stable sort keeps that order among equal
  // values, so the result does not depend on earlier sorts.
  std::iota(RowOrder.begin(), RowOrder.end(), 0);
  if (mode != 0) {
    const bool cascade = ChBCascadeOrder->isChecked();
    std::stable_sort(RowOrder.begin(), RowOrder.end(), [&](int32_t x, int32_t y) {
      const auto& a = Values[size_t(x)];
      const auto& b = Values[size_t(y)];
      // A cascade compares X, then Y, then Z and ignores the selected column. Ascending, the row
      // (1, 3, 9) comes before (1, 5, 0), because the equal X values leave Y to decide.
      if (cascade) {
        for (int c = 0; c < 3; ++c)
          if (a[size_t(c)] != b[size_t(c)]) return mode > 0 ? a[size_t(c)] < b[size_t(c)] : a[size_t(c)] > b[size_t(c)];
        return false;
      }
      return mode > 0 ? a[size_t(col)] < b[size_t(col)] : a[size_t(col)] > b[size_t(col)];
    });
  }
  ShowMatrix();
}

void TK_FormQzCorPictPTab::SetRowMark(int32_t row, bool marked) {
  if (row < 0 || size_t(row) >= RowMarked.size()) return;
  uint8_t* p = Editor->Plane(Editor->CurPlane);
  TK_RArray* marks = p ? K_GetRArrayAt(p + kMarksOffset) : nullptr;
  if (!marks) return;
  if (marks->ALength() < int32_t(RowElems.size())) marks->ASetLength(int32_t(RowElems.size()));
  RowMarked[size_t(row)] = marked;
  // The entry at the row's position receives the element number when marked and -1 when not;
  // Rebind skips negative entries when it reads the list.
  const int32_t e = marked ? RowElems[size_t(row)] : -1;
  std::memcpy(marks->ElemPtr(row), &e, 4);
  Editor->SetDataChanged();
  ShowMatrix();
  Editor->Redraw();
}

void TK_FormQzCorPictPTab::ChangeClassNamesExecute() {
  const int32_t c = SelectedCol();
  if (!ColOwn[size_t(c)]) return;
  auto* rec = static_cast<TK_QzVAttrs*>(TK_FormUDQzCorPict::WorkRecord(Editor->SlotAttrs(Editor->CurPlane, c)));
  // A column without an attribute object gives a null record here and the command ends quietly.
  if (!rec) return;
  TK_SPLDataType t(K_isString, K_ffArray);
  // The form works on the class captions of the working record, so they reach the saved record
  // only through SaveData. The portrait is flagged as changed only if the form reports success.
  if (K_EditRArrayByForm({}, {}, &rec->RangeCaptions, t, p3::Ru("Названия классов"))) {
    Editor->SetDataChanged();
    Editor->Redraw();
  }
}

// ============================================================ parameters

TK_FormQzCorPictPars::TK_FormQzCorPictPars(TK_FormUDQzCorPict* AEditor) : Editor(AEditor) {
  setObjectName("K_FormQzCorPictPars");
  SetCaption(p3::Ru("Параметры корреляционного портрета"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(p3::RuQString("Общее"), this));
  QzCorPictParsFrame = new TK_FrameRAEdit(this);
  QzCorPictParsFrame->setObjectName("QzCorPictParsFrame");
  l->addWidget(QzCorPictParsFrame, 1);
  l->addWidget(new QLabel(p3::RuQString("Текущая плоскость"), this));
  PlaneParsFrame = new TK_FrameRAEdit(this);
  PlaneParsFrame->setObjectName("PlaneParsFrame");
  l->addWidget(PlaneParsFrame, 1);
  PictData = new TK_FRAData(QzCorPictParsFrame);
  PictData->InPlace = 1;
  PlaneData = new TK_FRAData(PlaneParsFrame);
  PlaneData->InPlace = 1;
  resize(420, 520);
}

TK_FormQzCorPictPars::~TK_FormQzCorPictPars() {
  // The bindings are released before the two data objects that hold them are deleted.
  FreeContexts();
  delete PictData;
  delete PlaneData;
}

void TK_FormQzCorPictPars::FreeContexts() {
  PictData->FreeContext();
  PlaneData->FreeContext();
}

void TK_FormQzCorPictPars::Rebind() {
  // Both frames point straight into the editor's records, so this has to run again whenever the
  // current plane changes; SetCurPlane does so.
  FreeContexts();
  uint8_t* r = Editor->Rec();
  uint8_t* p = Editor->Plane(Editor->CurPlane);
  if (!r) return;
  // The flags as bound are remembered, so that PictChanged and PlaneChanged can tell which ones
  // the user has just switched on.
  oldFlags_ = GetU16(r);
  oldPlaneFlags_ = p ? p[0] : 0;
  auto prep = [](TK_FRAData* d, const char* fd, const char* type, void* data) {
    const TK_SPLDataType t = K_GetSPLTypeCode(type);
    if (K_FindSPLType(fd))
      d->PrepFrameByFDTypeName({}, TK_RAFrModeFlags{K_ramFieldsInCols}, 0x7000, 0, 0, fd, {}, t, data);
    else
      d->PrepFrameByFields({}, {}, 0x7000, 0, {}, nullptr, {}, {}, t, data);
  };
  prep(PictData, "TK_QzCorPictFullForm", "TK_QzCorPict", r);
  PictData->SetOnDataChange([this] { K_RunGuarded([this] { PictChanged(); }); });
  if (p) {
    prep(PlaneData, "TK_QzCorPictPlaneFullForm", "TK_QzCorPictPlane", p);
    PlaneData->SetOnDataChange([this] { K_RunGuarded([this] { PlaneChanged(); }); });
  }
}

void TK_FormQzCorPictPars::PictChanged() {
  const uint16_t flags = GetU16(Editor->Rec());
  // Keeps only bits that went from off to on: old 0x1 and new 0x3 leave 0x2. Switching a caption
  // flag off therefore rebuilds nothing and the last texts stay.
  const uint16_t newOn = uint16_t(flags & ~oldFlags_);
  oldFlags_ = flags;
  if (newOn & (K_cpeCaptFromPlanes | K_cpeAxisFromPlane)) Editor->RebuildCaptions(-1);
  Editor->SetDataChanged();
  Editor->Redraw();
}

void TK_FormQzCorPictPars::PlaneChanged() {
  const int32_t plane = Editor->CurPlane;
  uint8_t* p = Editor->Plane(plane);
  if (!p) return;
  // slot captions go into the aliases and caption fields of the own objects
  for (int s = 0; s < 3; ++s) {
    TN_UDBase* v = Editor->SlotVector(plane, s);
    // Vectors from outside the working folder are not renamed; for them the new caption stays in
    // the slot only.
    if (!Editor->IsOwnVector(v)) continue;
    const std::string cap = Editor->SlotCaption(plane, s);
    // The alias belongs to the object and not to one of its records, so it takes effect at once,
    // while the caption field below goes into the working record.
    v->ObjAliase = p3::HString(cap);
    if (void* rec = TK_FormUDQzCorPict::WorkRecord(v)) K_QzSetStr(static_cast<uint8_t*>(rec) + kVecCapt, cap);
    if (TN_UDBase* a = Editor->SlotAttrs(plane, s)) a->ObjAliase = p3::HString(cap);
  }
  const uint8_t newOn = uint8_t(p[0] & ~oldPlaneFlags_);
  oldPlaneFlags_ = p[0];
  if (newOn & K_cppeAutoCaptions) Editor->RebuildCaptions(plane);
  Editor->SetDataChanged();
  Editor->Redraw();
}

// ============================================================ registration

void K_InstallCorPictEditor() {
  // Registers the factory under a name that must match FormContext below, since that string is how
  // the edit function is told which window to create.
  K_RegQzFormClass("TK_FormUDQzCorPict", [] { return static_cast<TK_FormQzBase0*>(new TK_FormUDQzCorPict); });
  auto cont = std::make_shared<TK_RAEditContext>();
  K_InitRAEditFuncCont(*cont);
  cont->FormContext = "TK_FormUDQzCorPict";
  // The editor opens without blocking the program's other windows.
  cont->NonModal = 1;
  K_RegRAEditFuncWithCont("TK_UDQzCorPict", &K_OpenQzEditForm, cont);
}
