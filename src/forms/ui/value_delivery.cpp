// The value delivery form: the marked columns of the grid's current record
// are the fields; each marked tree object, and its descendants when asked,
// gets them at the same paths of its record array (deep copies, so no two
// objects share an array), or is only counted when the check box asks for a
// search; the changed objects can be shown in the tree afterwards.
#include "forms/ui/value_delivery.h"

#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "base/ini_values.h"
#include "base/message_box.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/archives.h"
#include "tree/data_paths.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/typed_values.h"
#include "tree/visual_tree.h"

namespace {

// Takes the marked cells of a grid's current record as source and walks tree objects, counting or
// overwriting the fields found at the same paths. ShowFor binds the grid and builds the tree. Each
// send then reads the tree's marks, has CollectFields turn the marked columns into pointer, type
// and path, and passes the marked objects to DeliverTo, which runs ProcessObject on them and their
// subtrees. ChangedObjs and ChangedFields hold the result of the last run and feed both the status
// text and the changed view. MarkedPaths keeps the user's own marks, so the tree can return to
// them after that view.
bool SameFieldType(TK_SPLDataType a, TK_SPLDataType b) {
  // Flags outside K_ffLowMask are ignored, so two types that differ only there still match.
  return a.TypeCode == b.TypeCode && (a.TypeFlags & K_ffLowMask) == (b.TypeFlags & K_ffLowMask);
}

// Travels through ScanSubTree's void* argument because the callback captures nothing. It lives on
// DeliverTo's stack, one for each marked object, so no pointer to it may outlast that pass of the
// loop.
struct ScanState {
  TK_FRADataDeliveryForm* form;
  TN_UDBase* marked;
  bool children;
  void (*process)(TK_FRADataDeliveryForm*, TN_UDBase*, TN_UDBase*);
};

}  // namespace

TK_FRADataDeliveryForm::TK_FRADataDeliveryForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("FRADataDeliveryForm");
  setWindowTitle(p3::RuQString("Рассылка значений ..."));
  auto* lay = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  lay->addWidget(bar);
  VTreeFrame = new TN_VTreeFrame(this);
  VTreeFrame->setObjectName("VTreeFrame");
  lay->addWidget(VTreeFrame, 1);
  auto check = [&](const char* name, const char* utf8, bool on) {
    auto* c = new QCheckBox(p3::RuQString(utf8), this);
    c->setObjectName(name);
    c->setChecked(on);
    lay->addWidget(c);
    return c;
  };
  ChBUseChilds = check("ChBUseChilds", "Применять к дочерним объектам", true);
  ChBUseChilds->setToolTip(p3::RuQString("Применять к выбранным объектам и к их дочерним объектам"));
  // Starts checked: until the box is cleared, here or by the stored settings, a send only counts.
  ChBSkipFieldsReplace = check("ChBSkipFieldsReplace", "Только поиск ", true);
  ChBUseAllAvailableFields = check("ChBUseAllAvailableFields", "Применять ко всем полям независимо от значения", true);
  ChBUseObjType = check("ChBUseObjType", "Применять к объектам заданного типа", false);
  ChBUseObjType->setToolTip(
      p3::RuQString("Применять к объектам, тип которых совпадает типом с объекта-источника"));
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  lay->addWidget(StatusBar);
  auto action = [&](const char* name, const char* utf8, std::function<void()> run) {
    QAction* a = p3::NewAction(this, name, p3::RuQString(utf8), {}, std::move(run));
    bar->addAction(a);
    return a;
  };
  SendFieldValues = action("SendFieldValues", "Разослать", [this] { SendFieldValuesExecute(); });
  ShowChangedObjs = action("ShowChangedObjs", "Показать измененные объекты", [this] { ShowChangedObjsExecute(); });
  ShowChangedObjs->setCheckable(true);
  ShowFileds = action("ShowFileds", "Адреса полей", [this] { ShowFiledsExecute(); });
}

TK_FRADataDeliveryForm::~TK_FRADataDeliveryForm() = default;

void TK_FRADataDeliveryForm::ShowFor(TK_FrameRAEdit* frame) {
  Frame = frame;
  auto* owner = frame ? qobject_cast<TN_BaseForm*>(K_GetFrameOwnerForm(frame)) : nullptr;
  if (!frame || !owner || frame->CellPtrs.empty()) {
    Close();
    return;
  }
  BaseFormInit(this, owner);
  sourceObj_ = frame->CallerBlock.Obj;
  // The type filter compares against the source object, so without one the box is both cleared and
  // disabled; ProcessObject tests both states.
  ChBUseObjType->setEnabled(sourceObj_ != nullptr);
  ChBUseObjType->setChecked(sourceObj_ != nullptr);
  if (RootObj) {
    VTreeFrame->CreateVTree(RootObj);
    VTreeFrame->RebuildVTree(RootObj, &MarkedPaths, &ExpandedPaths);
  } else {
    VTreeFrame->CreateVTree(K_MainRootObj);
    VTreeFrame->RebuildVTreeByPath(RootPath, &MarkedPaths, nullptr, K_MainRootObj, &ExpandedPaths);
  }
  // Adopts the root the tree really shows, so later rebuilds and the paths made by GetPathFromRoot
  // start from the same object.
  if (VTreeFrame->VTree && VTreeFrame->VTree->RootVNode) RootObj = VTreeFrame->VTree->RootVNode->VNUDObj;
  show();
}

int32_t TK_FRADataDeliveryForm::CollectFields() {
  Fields.clear();
  if (!Frame || !Frame->Columns) return 0;
  // A negative current row falls back to row 0: -1 reads the first record.
  const int32_t row = std::max(Frame->CurDataRow, 0);
  // ObjPath is empty while the cell paths are built and put back after the loop, because each path
  // is later resolved from the target's own array.
  const std::string keepPath = Frame->ObjPath;
  Frame->ObjPath.clear();
  for (int32_t c = 0; c < int32_t(Frame->Columns->size()); ++c) {
    const TK_RAFColumn& col = (*Frame->Columns)[size_t(c)];
    if (!col.Marked) continue;
    TField f;
    // Src is the grid's own cell, not a copy, so Fields is good only while the grid's data stays
    // in place; each send collects it again.
    f.Src = Frame->CellPtr(c, row);
    f.Type = col.FieldType;
    Frame->GetCellDataPath(c, row, f.Path);
    Fields.push_back(f);
  }
  Frame->ObjPath = keepPath;
  return int32_t(Fields.size());
}

void TK_FRADataDeliveryForm::ProcessObject(TN_UDBase* obj, TN_UDBase* marked) {
  if (!obj || !K_IsUDRArray(obj)) return;
  // An object already counted is not taken twice. If A and its descendant B are both marked and A
  // comes first, B is handled in A's scan and its own turn ends here.
  if (std::find(ChangedObjs.begin(), ChangedObjs.end(), obj) != ChangedObjs.end()) return;
  auto* ro = static_cast<TK_UDRArray*>(obj);
  if (ChBUseObjType->isEnabled() && ChBUseObjType->isChecked() && sourceObj_) {
    auto* src = K_IsUDRArray(sourceObj_) ? static_cast<TK_UDRArray*>(sourceObj_) : nullptr;
    if (obj->CI() != sourceObj_->CI() || !src || !src->R || !ro->R ||
        !SameFieldType(src->R->ElemSType, ro->R->ElemSType))
      return;
  }
  if (!ro->R) return;
  const bool search = ChBSkipFieldsReplace->isChecked(), all = ChBUseAllAvailableFields->isChecked();
  int32_t count = 0;
  for (const TField& f : Fields) {
    void* dst = nullptr;
    TK_SPLDataType t;
    // The path is resolved from the whole array, not from one element, hence the element type with
    // K_ffArray added.
    const TK_SPLDataType arrayType(ro->R->ElemSType.TypeCode, ro->R->ElemSType.TypeFlags | K_ffArray);
    if (!K_GetFieldPointerByPath(ro->RArrayFieldPtr(), arrayType, f.Path, dst, nullptr, false, 0, {}, t)) continue;
    // When the source object is itself among the targets, its own cell is neither counted nor
    // copied onto itself. A field of another type at the same path is passed over too.
    if (!dst || dst == f.Src || !SameFieldType(t, f.Type)) continue;
    // With the "all fields" box on, equal values count as well, so the total is then of matching
    // fields, not of differences.
    if (!all && K_CompareSPLData(f.Src, dst, f.Type)) continue;
    if (!search) {
      const bool counted = (t.TypeFlags & K_ffCountUDRef) != 0;
      K_MoveSPLData(f.Src, dst, t, K_mdfFreeDest | K_mdfDeepCopy | (counted ? K_mdfCountUDRef : 0));
    }
    ++count;
  }
  if (count == 0) return;
  ChangedFields += count;
  if (!search) K_SetChangeSubTreeFlags(obj, 0);
  ChangedObjs.push_back(obj);
  ChangedMarked.push_back(marked);
}

// Expects Fields to be filled and no null in the list. The results of the previous run are dropped
// first, even if this one finds nothing.
void TK_FRADataDeliveryForm::DeliverTo(const std::vector<TN_UDBase*>& marked) {
  ChangedFields = 0;
  ChangedObjs.clear();
  ChangedMarked.clear();
  ChangedPaths.Clear();
  for (TN_UDBase* m : marked) {
    ProcessObject(m, m);
    ScanState st{this, m, ChBUseChilds->isChecked(),
                 [](TK_FRADataDeliveryForm* f, TN_UDBase* o, TN_UDBase* mk) { f->ProcessObject(o, mk); }};
    m->ScanSubTree(
        0,
        [](void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) -> int {
          auto* s = static_cast<ScanState*>(data);
          if (!s->children) return 3;
          s->process(s->form, child.get(), s->marked);
          return 0;
        },
        &st);
  }
  const bool search = ChBSkipFieldsReplace->isChecked();
  // A search leaves the archive unflagged, however many fields it found.
  if (!search && ChangedFields > 0) K_SetArchiveChangedFlag();
  StatusBar->showMessage(p3::ToQString(StatusText()));
}

// Three objects with five fields in search mode give "Найдено объектов - 3, полей - 5". The text
// is CP1251, so callers pass it through ToQString.
std::string TK_FRADataDeliveryForm::StatusText() const {
  return p3::Ru(ChBSkipFieldsReplace->isChecked() ? "Найдено" : "Изменено") + p3::Ru(" объектов - ") +
         std::to_string(ChangedObjs.size()) + p3::Ru(", полей - ") + std::to_string(ChangedFields);
}

void TK_FRADataDeliveryForm::LeaveChangedView() {
  ChangedView = false;
  // Clearing the check from code emits no triggered signal, so ShowChangedObjsExecute is not
  // entered again.
  ShowChangedObjs->setChecked(false);
  if (RootObj) VTreeFrame->RebuildVTree(RootObj, &MarkedPaths, &ExpandedPaths);
}

void TK_FRADataDeliveryForm::SendFieldValuesExecute() {
  const std::string none = p3::Ru("Объекты для рассылки не выбраны");
  // The marks on screen now stand for changed objects, not for the user's choice, so this press
  // only brings the choice back; the next one can deliver.
  if (ChangedView) {
    LeaveChangedView();
    StatusBar->showMessage(p3::ToQString(none));
    return;
  }
  std::vector<TN_UDBase*> marked;
  if (VTreeFrame->VTree)
    for (TN_VNode* n : VTreeFrame->VTree->MarkedVNodesList)
      if (n && n->VNUDObj) marked.push_back(n->VNUDObj);
  if (marked.empty()) {
    StatusBar->showMessage(p3::ToQString(none));
    return;
  }
  if (CollectFields() == 0) {
    StatusBar->showMessage(p3::RuQString("Отсутствуют поля для рассылки"));
    return;
  }
  // Saved before the delivery, since LeaveChangedView rebuilds the tree from these paths.
  MarkedPaths.Clear();
  VTreeFrame->VTree->GetMarkedPaths(MarkedPaths);
  DeliverTo(marked);
}

void TK_FRADataDeliveryForm::ShowChangedObjsExecute() {
  if (ChangedView) {
    LeaveChangedView();
    return;
  }
  if (ChangedObjs.empty()) {
    // The click has already checked the action, so the check is taken back when there is nothing
    // to show.
    ShowChangedObjs->setChecked(false);
    StatusBar->showMessage(p3::RuQString("Нет измененных объектов"));
    return;
  }
  std::string rootPath;
  p3::TStringList marked;
  // Only the expansion is kept from the current tree; its marks go to a local list and MarkedPaths
  // stays as the last send left it.
  VTreeFrame->GetVTreeState(marked, ExpandedPaths, rootPath);
  ChangedPaths.Clear();
  for (TN_UDBase* o : ChangedObjs) ChangedPaths.Add(o->GetPathFromRoot(RootObj));
  ChangedView = true;
  ShowChangedObjs->setChecked(true);
  VTreeFrame->RebuildVTree(RootObj, &ChangedPaths, &ExpandedPaths);
  StatusBar->showMessage(p3::ToQString(StatusText()));
}

void TK_FRADataDeliveryForm::ShowFiledsExecute() {
  CollectFields();
  p3::TStringList lines;
  for (const TField& f : Fields) lines.Add(f.Path);
  TK_FormTextEdit* e = K_GetFormTextEdit(this, "FRADDFields");
  e->EditStrings(lines, p3::Ru("Список полей"), true);
}

void TK_FRADataDeliveryForm::CurStateToMemIni() {
  TN_BaseForm::CurStateToMemIni();
  const std::string sect = ComponentName();
  N_BoolToMemIni(sect, "UseChilds", ChBUseChilds->isChecked());
  N_BoolToMemIni(sect, "SkipReplace", ChBSkipFieldsReplace->isChecked());
  N_BoolToMemIni(sect, "UseAllAvailableFields", ChBUseAllAvailableFields->isChecked());
  // The changed view is left before the tree frame stores its state, so the user's marks are
  // stored and not those of the changed objects.
  if (ChangedView) LeaveChangedView();
  VTreeFrame->CurStateToMemIni(sect);
}

void TK_FRADataDeliveryForm::MemIniToCurState() {
  TN_BaseForm::MemIniToCurState();
  const std::string sect = ComponentName();
  ChBUseChilds->setChecked(N_MemIniToBool(sect, "UseChilds", true));
  ChBSkipFieldsReplace->setChecked(N_MemIniToBool(sect, "SkipReplace", true));
  ChBUseAllAvailableFields->setChecked(N_MemIniToBool(sect, "UseAllAvailableFields", true));
}

bool TK_FRADataDeliveryForm::FormCloseQuery() {
  // Cleared only if the grid still points to this form; a pointer to another form is left alone.
  if (Frame && Frame->DeliveryForm == this) Frame->DeliveryForm = nullptr;
  return true;
}

void TK_FRADataDeliveryForm::FormClose(TN_CloseAction& Action) {
  TN_BaseForm::FormClose(Action);
  // Set after the base call, so caFree stands whatever the base put there.
  Action = caFree;
}
