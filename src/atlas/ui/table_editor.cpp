// The atlas table editor: its editor panel, loading and storing the table,
// the three grids kept in step, sorting, colouring and the close protocol.
// The wizard's panels are in wizard_pages.cpp.
#include "atlas/ui/table_editor.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "atlas/data_objects.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "atlas/ui/table_cells.h"
#include "base/ini_values.h"
#include "base/searches.h"
#include "base/vectors.h"
#include "codes/space_indexes.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/record_fields.h"
#include "codes/ui/space_grids.h"
#include "codes/ui/table_editor.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/sections.h"
#include "tree/typed_values.h"

namespace {

// Edits a table as a grid of values whose columns appear again as rows in a grid of names and a
// grid of attributes. LoadTable copies the names and attributes into arrays indexed by data
// column, and SaveTable writes them back. The order on screen is kept apart from these arrays, in
// the value grid's ColInds, and SyncLists and MirrorMove carry it to the other two grids.
// FormCloseQuery decides whether to save, and FormClose then hands the result to K_EditQzTable,
// which runs the form modally and reuses one that is still open.
QPointer<TK_FormQzTabEd> g_tabEdForm;

// Fields of the TK_QzVector record the names grid shows and the vector keeps.
constexpr int32_t kShortCapt = 8, kCapt = 12, kUnits = 16, kPeriod = 20, kPeriodSize = 16;
// These offsets belong to the table's own record, not to TK_QzVector.
constexpr int32_t kTabFullName = 0, kTabBriefName = 4;

// The attribute records of the editor count their object references, as the
// attribute objects' records do.
TK_SPLDataType AttrsType() {
  TK_SPLDataType t = K_GetCachedSPLType("TK_QzVAttrs");
  // Both bits of 0x300 are cleared first, so the cached type's own setting cannot mix with the
  // counting one. t is a copy, so the cached type itself stays as it is.
  t.TypeFlags = (t.TypeFlags & ~0x300u) | K_ffCountUDRef;
  return t;
}
constexpr int32_t kCountRefs = 1;  // K_RCreateByTypeCode's mode

// The names fields of one TK_QzVector record copied to another.
void CopyNameFields(const void* src, void* dst) {
  // Texts go through the string helpers, while the 16 bytes from offset 20 are plain data and are
  // copied as they are. LoadTable uses this from vector to editor, SaveTable the other way.
  for (int32_t off : {kShortCapt, kCapt, kUnits}) p3cs::PutStrField(dst, off, p3cs::StrField(src, off));
  std::memcpy(static_cast<uint8_t*>(dst) + kPeriod, static_cast<const uint8_t*>(src) + kPeriod, kPeriodSize);
}

std::string AliasOrName(const TN_UDBase* o) {
  if (!o) return {};
  return o->ObjAliase.str().empty() ? o->ObjName.str() : o->ObjAliase.str();
}

// Doubles as a new record array (the caller releases it).
TK_RArray* DoubleArray(const std::vector<double>& values) {
  TK_RArray* a = K_RCreateByTypeCode(int32_t(values.size()), 0, TK_SPLDataType(K_isDouble, 0));
  // An empty vector may have a null data pointer, so the copy is skipped for it.
  if (!values.empty()) std::memcpy(a->FirstElemPtr(), values.data(), values.size() * 8);
  return a;
}

TK_FrameRAEdit* AddFrame(QWidget* parent, const char* name) {
  auto* f = new TK_FrameRAEdit(parent);
  f->setObjectName(name);
  return f;
}

// Supplies attribute objects for the new columns of a store.
struct AttrSupply {
  // made holds the objects supplied during the current store. They may not yet be children of
  // attribs, so a new name is checked against both lists.
  TK_UDQzTable* table;
  TN_UDBase* attribs;
  std::vector<TN_UDBase*> made;
};
bool HasChildNamed(TN_UDBase* parent, const std::vector<TN_UDBase*>& more, const std::string& name) {
  for (int i = 0, n = TN_UDBase::DirLength(parent); i < n; ++i)
    if (TN_UDBase* o = parent->DirChild(i); o && o->ObjName.str() == name) return true;
  for (TN_UDBase* o : more)
    if (o->ObjName.str() == name) return true;
  return false;
}
TN_UDBase* SupplyAttrObj(void* context, int) {
  auto* c = static_cast<AttrSupply*>(context);
  std::string name = "~VA";
  // The first free name wins: with "~VA" and "~VA(1)" taken, the new object becomes "~VA(2)".
  for (int k = 1; HasChildNamed(c->attribs, c->made, name); ++k) name = "~VA(" + std::to_string(k) + ")";
  TK_UDRArray* a = K_CreateVAttrsObj(c->table, name);
  c->made.push_back(a);
  return a;
}

}  // namespace

// ---------------------------------------------------------------- the form

TK_FormQzTabEd::TK_FormQzTabEd(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormQzTabEd");
  auto* main = new QVBoxLayout(this);
  Panels = new QStackedWidget(this);
  main->addWidget(Panels, 1);
  BuildWizardPanels();
  BuildEditorPanel();
  // Needs the grids, so it must follow BuildEditorPanel, which creates NamesFrame and AttrsFrame.
  namesData_ = new TK_FRAData(NamesFrame);
  attrsData_ = new TK_FRAData(AttrsFrame);
  resize(720, 480);
}

TK_FormQzTabEd::~TK_FormQzTabEd() {
  // The two data objects were given the addresses of namesVar_ and attrsVar_, so they go before
  // the arrays are dropped.
  delete namesData_;
  delete attrsData_;
  p3cs::DropVar(namesVar_);
  p3cs::DropVar(attrsVar_);
}

void TK_FormQzTabEd::BuildEditorPanel() {
  PnQzTab = new QWidget(this);
  PnQzTab->setObjectName("PnQzTab");
  auto* lay = new QVBoxLayout(PnQzTab);
  PageControl1 = new QTabWidget(PnQzTab);
  PageControl1->setObjectName("PageControl1");
  lay->addWidget(PageControl1, 1);

  // "Значения"
  TSValues = new QWidget;
  TSValues->setObjectName("TSValues");
  auto* vl = new QVBoxLayout(TSValues);
  ValuesBar = new QToolBar(TSValues);
  DataFrame = new TK_FrameRATabEdit(TSValues);
  DataFrame->setObjectName("DataFrame");
  // An action the frame does not offer comes back null and is left out of the bar.
  for (const char* a : {"AddCol", "DelCol"})
    if (QAction* act = DataFrame->Action(a)) ValuesBar->addAction(act);
  auto check = [this](const char* name, const char* text, const char* hint) {
    QAction* a = p3::AddAction(ValuesBar, name, p3::RuQString(text), p3::RuQString(hint));
    a->setCheckable(true);
    return a;
  };
  AscSort = check("AscSort", "По возрастанию", "Сортировать по возрастанию");
  DescSort = check("DescSort", "По убыванию", "Сортировать по убыванию");
  ColoredMatrix = check("ColoredMatrix", "Закрасить", "Закрасить матрицу");
  for (const char* a : {"CopyToClipBoard", "RebuildGrid"})
    if (QAction* act = DataFrame->Action(a)) ValuesBar->addAction(act);
  vl->addWidget(ValuesBar);
  EdiColName = new QLineEdit(TSValues);
  EdiColName->setObjectName("EdiColName");
  vl->addWidget(EdiColName);
  vl->addWidget(DataFrame, 1);
  // The order of the tabs matters: 0 values, 1 names, 2 attributes. PageChanged tests these
  // numbers and the saved "PGInd" setting stores them.
  PageControl1->addTab(TSValues, p3::RuQString("Значения"));

  // "Названия"
  TSNames = new QWidget;
  TSNames->setObjectName("TSNames");
  auto* nl = new QVBoxLayout(TSNames);
  NamesFrame = AddFrame(TSNames, "NamesFrame");
  nl->addWidget(NamesFrame, 1);
  auto* group = new QGroupBox(p3::RuQString("  Таблица  "), TSNames);
  auto* gl = new QFormLayout(group);
  EdTabFullName = new QLineEdit(group);
  EdTabFullName->setObjectName("EdTabFullName");
  EdTabBriefName = new QLineEdit(group);
  EdTabBriefName->setObjectName("EdTabBriefName");
  gl->addRow(p3::RuQString("Полное название:"), EdTabFullName);
  gl->addRow(p3::RuQString("Краткое название:"), EdTabBriefName);
  nl->addWidget(group);
  PageControl1->addTab(TSNames, p3::RuQString("Названия"));

  // "Атрибуты"
  TSAttrs = new QWidget;
  TSAttrs->setObjectName("TSAttrs");
  auto* al = new QVBoxLayout(TSAttrs);
  auto* attrsBar = new QToolBar(TSAttrs);
  AttrsFrame = AddFrame(TSAttrs, "AttrsFrame");
  if (QAction* act = AttrsFrame->Action("RebuildGrid")) attrsBar->addAction(act);
  RecalcAttribs = attrsBar->addAction(p3::RuQString("Пересчитать атрибуты по выделенным данным"));
  RecalcAttribs->setObjectName("RecalcAttribs");
  al->addWidget(attrsBar);
  al->addWidget(AttrsFrame, 1);
  PageControl1->addTab(TSAttrs, p3::RuQString("Атрибуты"));

  lay->addLayout(p3::RightButtonRow({BtCancel = p3::NewButton(PnQzTab, "BtCancel", p3::RuQString("Отказ")),
                                     BtOK = p3::NewButton(PnQzTab, "BtOK", "OK")}));
  Panels->addWidget(PnQzTab);

  auto guarded = [](std::function<void()> f) { return [f] { K_RunGuarded(f); }; };
  connect(AscSort, &QAction::triggered, this, guarded([this] { AscSortClick(); }));
  connect(DescSort, &QAction::triggered, this, guarded([this] { DescSortClick(); }));
  connect(ColoredMatrix, &QAction::triggered, this, guarded([this] { ColoredMatrixClick(); }));
  connect(RecalcAttribs, &QAction::triggered, this, guarded([this] { RecalcAttribsClick(); }));
  connect(EdiColName, &QLineEdit::returnPressed, this, guarded([this] { RenameCurrentColumn(); }));
  // textEdited fires for typing but not for setText, so filling the field in LoadTable does not
  // mark the table as changed.
  connect(EdTabFullName, &QLineEdit::textEdited, this, [this] { SetChanged(); });
  connect(EdTabBriefName, &QLineEdit::textEdited, this, [this] { SetChanged(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) { K_RunGuarded([this, i] { PageChanged(i); }); });
  // The model's column 0 is grid column 1, hence the added one.
  connect(DataFrame->SGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) K_RunGuarded([this, i] { ColumnSelected(i.column() + 1); });
  });
  auto finish = [this](int32_t answer) {
    // Must be set before closing starts: FormCloseQuery reads it and asks the user nothing when a
    // button has already answered.
    ModalAnswer = answer;
    if (IsModalShown()) SetModalResult(answer);
    else close();
  };
  connect(BtOK, &QPushButton::clicked, this, [finish] { finish(p3::mrOk); });
  connect(BtCancel, &QPushButton::clicked, this, [finish] { finish(p3::mrCancel); });
}

void TK_FormQzTabEd::ShowPanel(QWidget* panel, const std::string& caption) {
  Panels->setCurrentWidget(panel);
  SetCaption(caption);
}

TK_RArray* TK_FormQzTabEd::Names() const { return K_GetRArrayAt(&namesVar_); }
TK_RArray* TK_FormQzTabEd::Attrs() const { return K_GetRArrayAt(&attrsVar_); }

// Null for a column outside the array, including the -1 that stands for no column, so callers can
// pass an unchecked index.
TK_QzVAttrs* TK_FormQzTabEd::AttrsRec(int32_t dataCol) const {
  TK_RArray* a = Attrs();
  return a && dataCol >= 0 && dataCol < a->ElemCount ? static_cast<TK_QzVAttrs*>(a->ElemPtr(dataCol)) : nullptr;
}

void TK_FormQzTabEd::SetChanged() {
  Changed = true;
  BtOK->setText("OK");
  BtCancel->setEnabled(true);
}

// With nothing to save there is nothing to cancel either, so one button remains and reads as a
// plain exit.
void TK_FormQzTabEd::SetUnchanged() {
  Changed = false;
  BtOK->setText(p3::RuQString("Выход"));
  BtCancel->setEnabled(false);
}

void TK_FormQzTabEd::MemIniToCurState() { TN_BaseForm::MemIniToCurState(); }

void TK_FormQzTabEd::FormShow() {
  SetUnchanged();
  // The code passed to OnNotify: 4 stays when nothing is saved or cancelled, 3 follows a save and
  // 1 the Cancel button with changes pending.
  CloseCode = 4;
  // Zero means that no button has answered, which makes FormCloseQuery ask about changes.
  ModalAnswer = 0;
  SortAsc = SortDesc = Colored = false;
  AscSort->setChecked(false);
  DescSort->setChecked(false);
  ColoredMatrix->setChecked(false);
  // Without a table or without vectors in it there is nothing to load, so the wizard's first panel
  // comes up instead.
  if (!Table || TN_UDBase::DirLength(Table) == 0) {
    RBImport->setChecked(true);
    MemoNewStart->setVisible(true);
    ShowPanel(PnNewStart, p3::Ru("Выбор способа создания таблицы"));
    return;
  }
  LoadTable();
}

// Gives a column the special-value viewer and, unless it is read-only, the combo editor. Called
// again for the same column it replaces the earlier ones.
void TK_FormQzTabEd::InitColumnViewers(int32_t dataCol) {
  if (dataCol < 0 || size_t(dataCol) >= DataFrame->Data->Columns.size()) return;
  TK_RAFColumn& col = DataFrame->Data->Columns[size_t(dataCol)];
  if (col.VEList.empty()) col.VEList.resize(1);
  TK_RAFColVEAttrs& s = col.VEList[0];
  delete s.Viewer;
  s.Viewer = new TK_RAFQzTabViewer;
  s.Viewer->Frame = DataFrame;
  if (!col.Flags.Has(K_racReadOnly)) {
    delete s.Editor;
    s.Editor = new TK_RAFQzTabEditor;
    s.Editor->Frame = DataFrame;
    s.EditorCode = K_raeObject;
  }
  const TK_QzVAttrs* rec = AttrsRec(dataCol);
  // Taken from the attribute record, so it must be set again after each rebuild of that record's
  // scale, as RebuildScale does.
  col.SpecValues = rec ? K_QzAttrsSpecValues(*rec) : nullptr;
}

void TK_FormQzTabEd::LoadTable() {
  // Keeps PageChanged from touching half-filled arrays until the end of the load.
  loaded_ = false;
  const TK_RAFrModeFlags modes({K_ramFieldsInCols, K_ramAddCols, K_ramInsCols});
  DataFrame->SetTable(Table->Vectors(), modes, TK_SPLDataType(K_isDouble, 0), "~VV", "TK_QzVector", K_UDQzVectorCI);
  const auto addCols = DataFrame->OnAddCols;
  DataFrame->OnAddCols = [this, addCols](int32_t n) {
    const size_t first = DataFrame->Data->Columns.size();
    if (addCols) addCols(n);
    std::string caption = p3::FromQString(EdiColName->text());
    if (caption.empty()) caption = "???";
    for (size_t c = first; c < DataFrame->Data->Columns.size(); ++c) DataFrame->Data->Columns[c].Caption = caption;
  };
  DataFrame->OnColsMoved = [this](int32_t from, int32_t to) { MirrorMove(0, from, to); };
  // Added columns are noticed here: SyncLists compares the number of vectors with the length of
  // the arrays.
  DataFrame->Data->SetOnDataChange([this] {
    SyncLists();
    SetChanged();
  });
  EdTabFullName->setText(p3::ToQString(K_QzGetStrField(Table, kTabFullName)));
  EdTabBriefName->setText(p3::ToQString(K_QzGetStrField(Table, kTabBriefName)));

  // Names, Attrs, AttrObjs and PrevValueTypes all start with this length and share the data column
  // as index, whatever the order on screen.
  const int32_t n = int32_t(DataFrame->ColVecs.size());
  p3cs::DropVar(namesVar_);
  p3cs::DropVar(attrsVar_);
  K_PutRArrayAt(&namesVar_, K_RCreateByTypeName("TK_QzVector", n, 0));
  K_PutRArrayAt(&attrsVar_, K_RCreateByTypeCode(n, kCountRefs, AttrsType()));
  AttrObjs.assign(size_t(n), nullptr);
  for (int32_t i = 0; i < n; ++i) {
    TK_UDVector* v = DataFrame->ColVecs[size_t(i)];
    // A column without a vector keeps its empty records and the viewer it already has.
    if (!v) continue;
    if (v->IsSPLType("TK_QzVector")) CopyNameFields(v->VRecord(), Names()->ElemPtr(i));
    // Attributes are looked up by the vector's place in the table, which need not equal the grid's
    // column index.
    const int32_t k = K_IndexOfTableVector(Table, v);
    TN_UDBase* ao = k >= 0 ? K_GetTableVAttrs(Table, k) : nullptr;
    if (TK_QzVAttrs* src = ao ? K_VAttrsRecord(ao) : nullptr) {
      // Editing works on this copy; the stored object changes only in SaveTable.
      K_MoveSPLData(src, Attrs()->ElemPtr(i), AttrsType(), K_mdfSafeCopy);
      AttrObjs[size_t(i)] = ao;
    }
    // Comes after the copy because it reads the special values from the copied record.
    InitColumnViewers(i);
  }
  PrevValueTypes.clear();
  // Lets AttrsEdited tell a change of ValueType from an edit of another field.
  for (int32_t i = 0; i < n; ++i) PrevValueTypes.push_back(AttrsRec(i)->ValueType);
  // The lists must be bound to the filled arrays before SyncLists can put their rows in the order
  // of the columns.
  PrepListFrames();
  SyncLists();
  DataFrame->RebuildGridInfo();
  // Restoring the page is no visit by the user, so PageChanged is kept out of it. The clamp turns
  // a saved 7 into 2 and a saved -1 into 0.
  PageControl1->blockSignals(true);
  PageControl1->setCurrentIndex(std::clamp(N_MemIniToInt(ComponentName(), "PGInd", 1), 0, 2));
  PageControl1->blockSignals(false);
  // Clears any change mark that the steps above have set.
  SetUnchanged();
  ShowPanel(PnQzTab, Caption0);
  loaded_ = true;
}

// Binds the two arrays to their grids, one row per data column with the column's caption. It must
// run again after the arrays grow, as SyncLists does.
void TK_FormQzTabEd::PrepListFrames() {
  std::vector<std::string> captions;
  for (const TK_RAFColumn& c : DataFrame->Data->Columns) captions.push_back(c.Caption);
  const TK_RAFrModeFlags modes({K_ramFieldsInCols, K_ramInsRows});
  struct List {
    TK_FRAData* data;
    p3::HRef* var;
    const char* descr;
    const char* type;
  };
  for (const List& l : {List{namesData_, &namesVar_, "TK_QzVectorDescrForm", "arrayof TK_QzVector"},
                        List{attrsData_, &attrsVar_, "", "arrayof TK_QzVAttrs"}}) {
    l.data->FreeContext();
    l.data->InPlace = 1;
    l.data->NoFirstRecord = 1;
    l.data->RowCaptions = captions;
    l.data->PrepFrameByFDTypeName({}, modes, 0x7000, 0, 0, l.descr, {}, K_GetCachedSPLType(l.type), l.var);
  }
  namesData_->SetOnDataChange([this] { SetChanged(); });
  attrsData_->SetOnDataChange([this] { K_RunGuarded([this] { AttrsEdited(); }); });
  NamesFrame->OnRowsMoved = [this](int32_t from, int32_t to) { MirrorMove(1, from, to); };
  AttrsFrame->OnRowsMoved = [this](int32_t from, int32_t to) { MirrorMove(2, from, to); };
  // The names row of a read-only column is locked by state 1.
  NamesFrame->OnGetCellState = [this](int32_t& state, int32_t, int32_t dataRow) {
    if (state == 0 && dataRow >= 0 && size_t(dataRow) < DataFrame->Data->Columns.size() &&
        DataFrame->Data->Columns[size_t(dataRow)].Flags.Has(K_racReadOnly))
      state = 1;
  };
  AttrsFrame->OnGetCellState = [this](int32_t& state, int32_t dataCol, int32_t dataRow) {
    if (state != 0 || dataRow < 0 || dataCol < 0 || !AttrsFrame->Columns) return;
    const TK_QzVAttrs* a = AttrsRec(dataRow);
    if (!a || size_t(dataCol) >= AttrsFrame->Columns->size()) return;
    TN_UDBase* ao = size_t(dataRow) < AttrObjs.size() ? AttrObjs[size_t(dataRow)] : nullptr;
    // An attribute object owned by something other than this table's attributes is only referred
    // to here, so its whole row is locked.
    if (ao && ao->Owner != Table->Attribs()) {
      state = 1;
      return;
    }
    const TK_RAFColumn& c = (*AttrsFrame->Columns)[size_t(dataCol)];
    const std::string& f = c.FieldPath.empty() ? c.Name : c.FieldPath;
    bool editable = true;
    // A non-zero Auto flag opens its fields for typing and zero locks them. AutoCaptsFormat goes
    // the other way: it needs AutoRangeCapts at zero and a ValueType other than 1.
    if (f == "RangeValues") editable = a->AutoRangeVals;
    else if (f == "RangeCaptions") editable = a->AutoRangeCapts;
    else if (f == "VMin" || f == "VMax") editable = a->AutoMinMax;
    else if (f == "PureValToTextPat") editable = a->PureValPatType == 7;
    else if (f == "NamedValToTextPat") editable = a->NamedValPatType == 7;
    else if (f == "AutoCaptsFormat") editable = !a->AutoRangeCapts && a->ValueType != 1;
    if (!editable) state = 1;
  };
}

void TK_FormQzTabEd::SyncLists() {
  if (MoveDepth > 0) return;  // a mirrored move: each grid moves its own line
  const int32_t n = int32_t(DataFrame->ColVecs.size());
  bool grew = false;
  // Only growth is handled. A column taken out of the grid drops out of ColInds while its records
  // stay in the arrays, so the other indexes remain valid.
  if (Names() && Names()->ElemCount < n) {
    const int32_t old = Names()->ElemCount;
    Names()->ASetLength(n);
    Attrs()->ASetLength(n);
    AttrObjs.resize(size_t(n), nullptr);
    for (int32_t dc = old; dc < n; ++dc) {
      // The scale comes first, so that InitColumnViewers finds the new column's special values.
      RebuildScale(dc);
      InitColumnViewers(dc);
    }
    grew = true;
  }
  if (grew) PrepListFrames();
  // Entry 0 is the header line. With three columns shown as 2, 0, 1 the map is {-1, 2, 0, 1}, and
  // both lists show their rows in that order.
  std::vector<int32_t> map{-1};
  for (size_t k = 1; k < DataFrame->ColInds.size(); ++k)
    if (DataFrame->ColInds[k] >= 0 && DataFrame->ColInds[k] < n) map.push_back(DataFrame->ColInds[k]);
  for (TK_FrameRAEdit* f : {NamesFrame, AttrsFrame}) {
    // A list already in this order is left alone, unless the arrays grew and it was bound anew.
    if (!grew && f->RowInds == map) continue;
    f->RowInds = map;
    f->RebuildGridInfo();
  }
  if (Colored) RecolorMatrix();
}

// source is the grid the user moved a line in: 0 values, 1 names, 2 attributes. Moving row 4 to 2
// among the names moves column 4 to 2 among the values and row 4 to 2 among the attributes.
// MoveDepth makes the handlers return at once when these moves call them in turn.
void TK_FormQzTabEd::MirrorMove(int32_t source, int32_t from, int32_t to) {
  if (MoveDepth > 0) return;
  ++MoveDepth;
  if (source != 0) DataFrame->MoveGridLine(DataFrame->Modes.Has(K_ramFieldsInCols), from, to);
  for (int32_t k = 1; k <= 2; ++k) {
    TK_FrameRAEdit* f = k == 1 ? NamesFrame : AttrsFrame;
    // The flag is negated because a column of the value grid is a row in the lists.
    if (k != source) f->MoveGridLine(!f->Modes.Has(K_ramFieldsInCols), from, to);
  }
  --MoveDepth;
  SetChanged();
}

void TK_FormQzTabEd::AttrsEdited() {
  // A row of this grid is a data column of the table, so the number serves as index into the
  // arrays.
  const int32_t r = AttrsFrame->CurDataRow;
  if (TK_QzVAttrs* a = AttrsRec(r)) {
    // Columns added after loading have no entry yet; they start from type 0.
    if (PrevValueTypes.size() < size_t(r) + 1) PrevValueTypes.resize(size_t(r) + 1, 0);
    // a scale that became fixed starts from the distinct values
    if (a->ValueType == 1 && PrevValueTypes[size_t(r)] != 1)
      if (TK_RArray* rv = K_GetRArrayAt(&a->RangeValues)) rv->ASetLength(0);
    PrevValueTypes[size_t(r)] = a->ValueType;
    RebuildScale(r);
    AttrsFrame->Repaint();
  }
  SetChanged();
}

int32_t TK_FormQzTabEd::DataColOfGridCol(int32_t gridCol) const {
  // Stays -1 for the header column, for a position past the last column and when GetDataPos sets
  // nothing.
  int32_t dc = -1, dr = -1;
  if (gridCol < 1 || gridCol >= DataFrame->GridColCount()) return -1;
  DataFrame->GetDataPos(gridCol, 1, dc, dr);
  return dc;
}

// Gives one number per data row, with 0 for a missing cell, so that an index into the result is
// also a row number; SortRows relies on this.
std::vector<double> TK_FormQzTabEd::ColumnValues(int32_t dataCol) {
  std::vector<double> r;
  for (int32_t row = 0; row < DataFrame->RowCount; ++row) {
    double v = 0;
    if (const void* p = DataFrame->CellPtr(dataCol, row)) std::memcpy(&v, p, 8);
    r.push_back(v);
  }
  return r;
}

void TK_FormQzTabEd::RebuildScale(int32_t dataCol) {
  TK_QzVAttrs* a = AttrsRec(dataCol);
  if (!a) return;
  TK_RArray* vals = DoubleArray(ColumnValues(dataCol));
  K_BuildVectorScale(*a, vals);
  TK_RArray::ARelease(vals);
  // The rebuild may have replaced the special values, so the column's pointer is renewed.
  if (size_t(dataCol) < DataFrame->Data->Columns.size())
    DataFrame->Data->Columns[size_t(dataCol)].SpecValues = K_QzAttrsSpecValues(*a);
}

void TK_FormQzTabEd::ColumnSelected(int32_t gridCol) {
  const int32_t dc = DataColOfGridCol(gridCol);
  if (dc < 0) return;
  // The clicked column must be current before the sort below, since SortRows sorts by the current
  // one. A header row as current row is raised to 1.
  if (DataFrame->CurGridCol != gridCol) DataFrame->SetCurCell(gridCol, std::max(DataFrame->CurGridRow, 1));
  EdiColName->setText(p3::ToQString(DataFrame->Data->Columns[size_t(dc)].Caption));
  if (SortAsc || SortDesc) SortRows(SortAsc ? 1 : 2);
}

void TK_FormQzTabEd::RenameCurrentColumn() {
  const int32_t dc = DataColOfGridCol(DataFrame->CurGridCol);
  if (dc < 0) return;
  TK_RAFColumn& col = DataFrame->Data->Columns[size_t(dc)];
  if (col.Flags.Has(K_racReadOnly)) return;
  col.Caption = p3::FromQString(EdiColName->text());
  // The caption is held both in the data objects and in the grids, so both lists are updated,
  // which avoids binding the grids anew.
  for (TK_FRAData* d : {namesData_, attrsData_})
    if (size_t(dc) < d->RowCaptions.size()) d->RowCaptions[size_t(dc)] = col.Caption;
  for (TK_FrameRAEdit* f : {NamesFrame, AttrsFrame})
    if (size_t(dc) < f->RowCaptions.size()) f->RowCaptions[size_t(dc)] = col.Caption;
  DataFrame->RebuildGridInfo();
  NamesFrame->Repaint();
  AttrsFrame->Repaint();
  SetChanged();
}

// Changes the order of display only; the stored values keep their rows. 0 restores the data order,
// 1 sorts up and 2 down. A column holding 5, 1, 3 gives the map {-1, 1, 2, 0} going up and {-1, 0,
// 2, 1} going down, where -1 is the header.
void TK_FormQzTabEd::SortRows(int32_t how) {
  const int32_t dc = DataColOfGridCol(DataFrame->CurGridCol);
  const int32_t n = DataFrame->RowCount;
  std::vector<int32_t> map{-1};
  if (how == 0 || dc < 0) {
    for (int32_t i = 0; i < n; ++i) map.push_back(i);
  } else {
    const std::vector<double> vals = ColumnValues(dc);
    std::vector<int32_t> inds(static_cast<size_t>(n));
    if (n > 0) K_BuildDoubleSortIndex(inds.data(), vals.data(), n, how == 2, 8, 0);
    map.insert(map.end(), inds.begin(), inds.end());
  }
  DataFrame->RowInds = map;
  DataFrame->RebuildGridInfo();
  if (Colored) RecolorMatrix();
}

void TK_FormQzTabEd::AscSortClick() {
  // A second click switches the sort off and brings back the data order. Without a current column
  // it cannot be switched on.
  const bool on = !SortAsc && DataColOfGridCol(DataFrame->CurGridCol) >= 0;
  SortAsc = on;
  SortDesc = false;
  // The click has already toggled the button by itself, so its mark is set to the real state.
  // setChecked does not emit triggered, so the handler is not called again.
  AscSort->setChecked(on);
  DescSort->setChecked(false);
  SortRows(on ? 1 : 0);
}

void TK_FormQzTabEd::DescSortClick() {
  const bool on = !SortDesc && DataColOfGridCol(DataFrame->CurGridCol) >= 0;
  SortDesc = on;
  SortAsc = false;
  DescSort->setChecked(on);
  AscSort->setChecked(false);
  SortRows(on ? 2 : 0);
}

void TK_FormQzTabEd::ColoredMatrixClick() {
  Colored = ColoredMatrix->isChecked();
  if (Colored) {
    RecolorMatrix();
    return;
  }
  // RecolorMatrix sets the flags both in the frame and in its data, so both are cleared.
  for (TK_RAFrModeFlags* m : {&DataFrame->Modes, &DataFrame->Data->Modes}) {
    m->Exclude(K_ramUseColors);
    m->Exclude(K_ramDirectColors);
  }
  DataFrame->CellColorInds.clear();
  DataFrame->Repaint();
}

void TK_FormQzTabEd::RecolorMatrix() {
  if (!Colored) return;
  const TK_FRAData* d = DataFrame->Data;
  // The working array comes before the one behind DataPtr; with neither, a null goes to the
  // colouring.
  const TK_RArray* values = d->WorkData ? d->WorkData : (d->DataPtr ? K_GetRArrayAt(d->DataPtr) : nullptr);
  K_QzTabColorMatrix(values, Attrs(), ColorMatrix);
  for (TK_RAFrModeFlags* m : {&DataFrame->Modes, &DataFrame->Data->Modes}) {
    m->Include(K_ramUseColors);
    m->Include(K_ramDirectColors);
  }
  // a cell without a colour is drawn white
  DataFrame->CellColorInds = ColorMatrix;
  // Only the grid's copy is changed; ColorMatrix keeps its -1 entries.
  for (int32_t& c : DataFrame->CellColorInds)
    if (c == -1) c = 0xFFFFFF;
  DataFrame->Repaint();
}

// Builds the scale of each selected attribute row from one pool of numbers, the cells selected in
// the value grid, and not from the row's own column.
void TK_FormQzTabEd::RecalcAttribsClick() {
  std::vector<int32_t> recs;
  for (int32_t line : p3cs::SelectedLines(AttrsFrame))
    if (int32_t r = p3cs::RecordOfLine(AttrsFrame, line); r >= 0) recs.push_back(r);
  if (recs.empty()) return;
  TK_FrameRAEdit::TGridRect s = DataFrame->Selection;
  // Without a usable selection the pool is the current cell alone.
  if (s.Left < 1 || s.Top < 1) s = {DataFrame->CurGridCol, DataFrame->CurGridRow, DataFrame->CurGridCol, DataFrame->CurGridRow};
  std::vector<double> pool;
  for (int32_t gc = std::max(s.Left, 1); gc <= s.Right; ++gc)
    for (int32_t gr = std::max(s.Top, 1); gr <= s.Bottom; ++gr) {
      int32_t dc = -1, dr = -1;
      DataFrame->GetDataPos(gc, gr, dc, dr);
      double v = 0;
      if (const void* p = DataFrame->CellPtr(dc, dr)) {
        std::memcpy(&v, p, 8);
        pool.push_back(v);
      }
    }
  TK_RArray* vals = DoubleArray(pool);
  for (int32_t r : recs) {
    TK_QzVAttrs* a = AttrsRec(r);
    if (!a) continue;
    // Lowered for this build and raised afterwards whatever it was before, which leaves
    // RangeValues open for typing.
    a->AutoRangeVals = 0;
    K_BuildVectorScale(*a, vals);
    a->AutoRangeVals = 1;
    if (size_t(r) < DataFrame->Data->Columns.size())
      DataFrame->Data->Columns[size_t(r)].SpecValues = K_QzAttrsSpecValues(*a);
  }
  TK_RArray::ARelease(vals);
  AttrsFrame->RebuildGridInfo();
  RecolorMatrix();
  SetChanged();
}

void TK_FormQzTabEd::PageChanged(int32_t index) {
  if (!loaded_) return;
  if (index == 1) {
    NamesFrame->RebuildGridInfo();
  } else if (index == 2) {
    // Values may have changed since the last visit, so the scales are rebuilt before they are
    // shown; entry 0 is the header.
    for (size_t k = 1; k < AttrsFrame->RowInds.size(); ++k) {
      const int32_t dc = AttrsFrame->RowInds[k];
      TK_QzVAttrs* a = AttrsRec(dc);
      TN_UDBase* ao = size_t(dc) < AttrObjs.size() ? AttrObjs[size_t(dc)] : nullptr;
      // Rows locked for a foreign attribute object keep their scale.
      if (!a || (ao && ao->Owner != Table->Attribs())) continue;
      // Units come from the names grid only while the field is empty, so units typed here are
      // kept.
      if (a->Units.str().empty()) a->Units = p3::HString(p3cs::StrField(Names()->ElemPtr(dc), kUnits));
      RebuildScale(dc);
    }
    AttrsFrame->RebuildGridInfo();
  }
  // Scales edited on the attributes page change the colours, so they are worked out again on the
  // other two pages; without colouring the call returns at once.
  if (index != 2) RecolorMatrix();
}

void TK_FormQzTabEd::SaveTable() {
  // Must come first: the scales further down are built from the values stored in the vectors.
  DataFrame->StoreData();
  K_QzSetStrField(Table, kTabFullName, p3::FromQString(EdTabFullName->text()));
  K_QzSetStrField(Table, kTabBriefName, p3::FromQString(EdTabBriefName->text()));
  // The shown columns from left to right. Removed columns are missing from it, and so are their
  // attribute objects from the new order.
  std::vector<int32_t> cols;
  for (size_t k = 1; k < DataFrame->ColInds.size(); ++k)
    if (const int32_t dc = DataFrame->ColInds[k]; dc >= 0 && size_t(dc) < DataFrame->ColVecs.size()) cols.push_back(dc);
  TN_UDBase* attribs = Table->Attribs();
  if (!attribs) return;
  std::vector<int32_t> order;
  for (int32_t dc : cols) {
    TN_UDBase* ao = size_t(dc) < AttrObjs.size() ? AttrObjs[size_t(dc)] : nullptr;
    // The position of each column's attribute object among the children, or -1 where SupplyAttrObj
    // has to make one. {2, -1, 0} means the old third child, a new one, then the old first.
    order.push_back(ao ? attribs->IndexOfChild(ao) : -1);
  }
  AttrSupply supply{Table, attribs, {}};
  attribs->ReorderChilds(order.data(), int32_t(order.size()), &SupplyAttrObj, &supply);
  // Filled by data column and not by position on screen, as the rest of the form expects of
  // AttrObjs. Columns no longer shown end up null.
  std::vector<TN_UDBase*> kept(AttrObjs.size(), nullptr);
  for (size_t k = 0; k < cols.size(); ++k) {
    const int32_t dc = cols[k];
    // After the reordering child k belongs to the k-th shown column.
    TN_UDBase* ao = attribs->DirChild(int(k));
    TK_UDVector* v = DataFrame->ColVecs[size_t(dc)];
    if (!ao) continue;
    kept[size_t(dc)] = ao;
    if (v && v->IsSPLType("TK_QzVector")) CopyNameFields(Names()->ElemPtr(dc), v->VRecord());
    // The caption is kept as the attribute object's alias, not in its record.
    ao->ObjAliase = p3::HString(DataFrame->Data->Columns[size_t(dc)].Caption);
    if (TK_QzVAttrs* dst = K_VAttrsRecord(ao)) {
      K_MoveSPLData(AttrsRec(dc), dst, AttrsType(), K_mdfSafeCopy);
      if (v) K_BuildVectorScale(*dst, v->Values());
      // the editor's copy follows the stored scale
      K_MoveSPLData(dst, AttrsRec(dc), AttrsType(), K_mdfSafeCopy);
    }
    K_SetChangeSubTreeFlags(ao, 0);
  }
  AttrObjs = kept;
  K_SetChangeSubTreeFlags(Table, 0);
  TN_UDBase::RebuildVNodes(Table);
}

// Cancel has two meanings. Given in the question it keeps the window open; given by the button it
// closes without saving and sets code 1. The answer No closes with code 4 and Result false.
bool TK_FormQzTabEd::FormCloseQuery() {
  if (!Changed) return true;
  int32_t answer = ModalAnswer;
  if (answer == 0) {
    answer = p3::MessageDlg(p3::Ru("Данные были изменены - запомнить?"), p3::mtConfirmation, p3::mbYesNoCancel);
    if (answer == p3::mrCancel) return false;
  }
  if (answer == p3::mrYes || answer == p3::mrOk) {
    SaveTable();
    Result = true;
    CloseCode = 3;
  } else if (answer == p3::mrCancel) {
    CloseCode = 1;
  }
  return true;
}

void TK_FormQzTabEd::FreeFrames() {
  DataFrame->Data->FreeContext();
  namesData_->FreeContext();
  attrsData_->FreeContext();
}

void TK_FormQzTabEd::FormClose(TN_CloseAction& Action) {
  // Points to a local variable of K_EditQzTable, which is still waiting in ShowModal.
  if (ResultOut) *ResultOut = Result;
  // The caller is told while the table and the grids' data are still in place. The handler is then
  // dropped, so a later close cannot call it again.
  if (OnNotify) OnNotify(this, CloseCode);
  OnNotify = nullptr;
  FreeFrames();
  // The page is remembered only after a load, so leaving the wizard without one keeps the earlier
  // setting.
  if (loaded_) N_IntToMemIni(ComponentName(), "PGInd", PageControl1->currentIndex());
  Table = nullptr;
  TN_BaseForm::FormClose(Action);
}

TK_FormQzTabEd* K_QzTabEdForm() {
  // The pointer turns null by itself when the form is destroyed; a form that is closed but not yet
  // destroyed also counts as none.
  TK_FormQzTabEd* f = g_tabEdForm.data();
  return f && !f->IsClosed() ? f : nullptr;
}

bool K_EditQzTable(TK_UDQzTable* table, const std::string& caption, TN_BaseForm* ownerForm,
                   std::function<bool(void* sender, uint8_t code)> onNotify) {
  if (!table) return false;
  TK_FormQzTabEd* f = K_QzTabEdForm();
  if (!f) {
    f = new TK_FormQzTabEd;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_tabEdForm = f;
  }
  bool result = false;
  // These fields must be set before FormShow, which reads Table to choose between wizard and
  // editor and, through LoadTable, takes the title from Caption0.
  f->Table = table;
  f->OnNotify = std::move(onNotify);
  f->Result = false;
  f->ResultOut = &result;
  f->Caption0 = caption.empty() ? AliasOrName(table) : caption;
  f->FormShow();
  f->ShowModal();
  // Stays false unless FormClose has copied a true Result here, which takes a save.
  return result;
}

bool K_EditQzTableObj(void* data, TK_RAEditFuncCont& cont) {
  // A null field, an empty reference or an object of another class gives a null table, for which
  // K_EditQzTable returns false.
  auto* table = dynamic_cast<TK_UDQzTable*>(data ? K_GetUDRefAt(data) : nullptr);
  return K_EditQzTable(table, cont.Caption, K_CSOwnerForm(cont), K_CSApplyOf(cont));
}
