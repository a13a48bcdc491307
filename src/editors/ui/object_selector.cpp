// The object selector frame and the common object menu: path resolution
// with history, the choice of commands by the object's class, the commands
// themselves and the shared instance on the menu form.
#include "editors/ui/object_selector.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include "base/data_file.h"
#include "base/file_environment.h"
#include "base/ini_values.h"
#include "base/ui_controls.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/dimension_classes.h"
#include "draw/font_objects.h"
#include "draw/hooks.h"
#include "draw/tree_utils.h"
#include "editors/hooks.h"
#include "editors/ui/params_dialog.h"
#include "forms/dialog_routines.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/hooks.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/tree_frame.h"
#include "forms/ui/tree_select.h"
#include "forms/ui/window_kit.h"
#include "geo/coded_layer.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/ui/messages_qt.h"
#include "platform/window_system.h"
#include "tree/view_updates.h"
#include "tree/memory_blocks.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/virtual_files.h"
#include "tree/visual_tree.h"

using p3::FromQString;
using p3::ToQString;

// Turns a path typed in a combo box into a tree object and offers the commands that fit it.
// GetUObj sets UObj and ParentUObj, which the commands read; PrepUObjActions shows or hides the
// actions by the object's class and the installed hooks, and SyncMenu copies the result to the
// popup menu. Callers that already hold an object set both members themselves and go straight to
// ShowMenu, as N_ShowUObjMenu does on the one frame kept on the menu form. N_CurEditedUObj is a
// plain pointer to the object the menu was last prepared for and holds no reference.
TN_UDBase* N_CurEditedUObj = nullptr;

namespace {

// Class codes of classes the menu tells apart that live above this layer.
constexpr int MapLayerCI = 134;   // TN_UDMapLayer
constexpr int WSiteCI = 203;      // TK_UDQzWSite

// Fetched at each use, so hooks filled in after a frame was built still count.
const TN_UObjHooks& Hooks() { return N_UObjHooks(); }

// Reads the key at the moment of the call, not from an event, so a command sees the state at the
// time it runs.
bool ShiftHeld() { return p3::AsyncKeyDown(p3::VK_SHIFT); }
bool CtrlHeld() { return p3::AsyncKeyDown(p3::VK_CONTROL); }

// Asks through a hook; while none is installed, no object counts as a component.
bool IsComp(TN_UDBase* AObj) {
  const auto& isComp = N_CompHooks().IsComp;
  return AObj && isComp && isComp(AObj);
}

// The first special edit: kind, caption and image (-1 none).
struct SpecialEditRow {
  TN_UObjSpecialEdit kind;
  const char* caption;
  int32_t image;
};
// PrepUObjActions indexes this table by the kind, so the rows must stand in the order of the
// enumeration's values.
constexpr SpecialEditRow SpecialEdits[N_seCount] = {
    {N_seCObjLayer, "Edit CObj Coords", 43},
    {N_seMapLayer, "Edit Map Layer Coords", 43},
    {N_seCDim, "Edit Codes Dimension", 181},
    {N_seCSDim, "Edit Codes SubDimension", 182},
    {N_seCDCor, "Edit CSDim. Realation", 183},
    {N_seCSDBlock, "Edit Data Block", 184},
    {N_seWSite, "Edit WEB Site Description", 167},
    {N_seDCSpace, "Edit Codes Space", -1},
    {N_seDCSSpace, "Edit Codes SubSpace", -1},
    {N_seDCSProjection, "Edit CS Projection", -1},
    {N_seLogFont, "Edit LogFont", 41},
    {N_seNFont, "Edit NFont", 41},
};

// The first match wins. The subspace test must stay ahead of the vector test, since a subspace may
// be a vector too, as step 4 of PrepUObjActions allows for. AObj must not be null: CI() is called
// on it without a test.
TN_UObjSpecialEdit SpecialKindOf(TN_UDBase* AObj) {
  if (dynamic_cast<TN_UCObjLayer*>(AObj)) return N_seCObjLayer;
  const int ci = AObj->CI();
  if (ci == MapLayerCI) return N_seMapLayer;
  if (ci == K_UDCDimCI) return N_seCDim;
  if (ci == K_UDCSDimCI) return N_seCSDim;
  if (ci == K_UDCDCorCI) return N_seCDCor;
  if (ci == K_UDCSDBlockCI) return N_seCSDBlock;
  if (ci == WSiteCI) return N_seWSite;
  if (dynamic_cast<TK_UDDCSpace*>(AObj)) return N_seDCSpace;
  if (dynamic_cast<TK_UDDCSSpace*>(AObj)) return N_seDCSSpace;
  if (dynamic_cast<TK_UDVector*>(AObj) && K_IsDCSProjection(AObj)) return N_seDCSProjection;
  if (ci == N_UDLogFontCI) return N_seLogFont;
  if (ci == N_UDNFontCI) return N_seNFont;
  return N_seNone;
}

void SetImage(QAction* AAction, int32_t AImage) {
  // The index is kept even when no icon can be set, so ActionImage answers it also before the
  // buttons form exists. A negative index or one past the list clears the former icon.
  AAction->setData(AImage);
  if (AImage >= 0 && N_ButtonsForm && AImage < N_ButtonsForm->ButtonsList.size())
    AAction->setIcon(QIcon(N_ButtonsForm->ButtonsList[AImage]));
  else
    AAction->setIcon(QIcon());
}

std::string Quoted(const std::string& AText) { return "\"" + AText + "\""; }

}  // namespace

// ---------------- the frame ----------------

TN_UObjFrame::TN_UObjFrame(QWidget* AParent) : QWidget(AParent) {
  setObjectName("N_UObjFrame");
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  mb = p3::NewComboBox(this, "mb", true);
  bnBrowse = new QPushButton("...", this);
  bnBrowse->setObjectName("bnBrowse");
  bnBrowse->setFixedWidth(24);
  lay->addWidget(mb, 1);
  lay->addWidget(bnBrowse);
  // Makes one command and appends it to UObjActList; the order of the calls below is therefore the
  // order of the menu that BuildMenu fills.
  auto action = [this](const char* name, const char* caption, void (TN_UObjFrame::*run)()) {
    auto* a = new QAction(QString::fromLatin1(caption), this);
    a->setObjectName(name);
    a->setData(-1);
    UObjActList.append(a);
    connect(a, &QAction::triggered, this, [this, run] {
      K_RunGuarded([this, run] { (this->*run)(); });
      // Cleared after the command, so a later trigger that does not come from the menu is not
      // taken for a menu choice.
      fromMenu_ = false;
    });
    return a;
  };
  aExecuteComp = action("aExecuteComp", "Execute Comp.", &TN_UObjFrame::aExecuteCompExecute);
  aViewMain = action("aViewMain", "View Component", &TN_UObjFrame::aViewMainExecute);
  aViewInfo = action("aViewInfo", "View Info (+Ctrl - SysInfo)", &TN_UObjFrame::aViewInfoExecute);
  aViewFields = action("aViewFields", "View Fields", &TN_UObjFrame::aViewFieldsExecute);
  aEditFields = action("aEditFields", "Edit Fields", &TN_UObjFrame::aEditFieldsExecute);
  aEditParams = action("aEditParams", "Edit ... ", &TN_UObjFrame::aEditParamsExecute);
  aEditUDRArray = action("aEditUDRArray", "Edit Data Sys", &TN_UObjFrame::aEditUDRArrayExecute);
  aEditUDVector = action("aEditUDVector", "Edit UDVector", &TN_UObjFrame::aEditUDVectorExecute);
  aSpecialEdit1 = action("aSpecialEdit1", "", &TN_UObjFrame::aSpecialEdit1Execute);
  aSpecialEdit2 = action("aSpecialEdit2", "", &TN_UObjFrame::ClearStatus);
  aSpecialEdit3 = action("aSpecialEdit3", "", &TN_UObjFrame::ClearStatus);
  aUDMemLoad = action("aUDMemLoad", "Load Self from QzFile", &TN_UObjFrame::aUDMemLoadExecute);
  aUDMemSave = action("aUDMemSave", "Save Self To QzFile", &TN_UObjFrame::aUDMemSaveExecute);
  aUDMemViewAsText = action("aUDMemViewAsText", "View Self As Text or Hex", &TN_UObjFrame::aUDMemViewAsTextExecute);
  aArchSecLoad = action("aArchSecLoad", "Load Archive Section", &TN_UObjFrame::aArchSecLoadExecute);
  aArchSecSave = action("aArchSecSave", "Save Archive Section", &TN_UObjFrame::aArchSecSaveExecute);
  aArchSecEditParams =
      action("aArchSecEditParams", "Edit Archive Section Params", &TN_UObjFrame::aArchSecEditParamsExecute);
  aEdRename = action("aEdRename", "Rename", &TN_UObjFrame::aEdRenameExecute);
  aEdDelete = action("aEdDelete", "Delete", &TN_UObjFrame::aEdDeleteExecute);
  // Paths start here when no ParentPathControl is set.
  RootUObj = K_ArchsRootObj;

  connect(bnBrowse, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnBrowseClick(); }); });
  connect(mb, &QComboBox::activated, this, [this] { K_RunGuarded([this] { AddTextToHistory(); }); });
  // The line edit of an editable combo box is a widget of its own with its own events, so both
  // need the filter.
  mb->installEventFilter(this);
  if (mb->lineEdit()) mb->lineEdit()->installEventFilter(this);
}

void TN_UObjFrame::AddTextToHistory() {
  TN_QComboBoxIntf intf(mb);
  N_AddComboBoxTextToHistory(&intf, HistoryDepth);
}

// Resolves in two steps: the parent from the path in ParentPathControl, or RootUObj when there is
// no such control, then the object from the combo box text below that parent. Both members are
// overwritten also on failure: an empty text or a missing parent leaves UObj null. The text goes
// to the history either way.
TN_UDBase* TN_UObjFrame::GetUObj() {
  TN_UDBase* parent = RootUObj;
  if (ParentPathControl) {
    std::string path;
    if (auto* e = qobject_cast<QLineEdit*>(ParentPathControl)) path = FromQString(e->text());
    else if (auto* c = qobject_cast<QComboBox*>(ParentPathControl)) path = FromQString(c->currentText());
    parent = RootUObj ? N_GetUObjByPath(RootUObj, path, PathMode ? 1 : 0) : nullptr;
    // A code space as parent stands for its directory of subspaces, so the text in the combo box
    // names one of those.
    if (auto* space = dynamic_cast<TK_UDDCSpace*>(parent)) parent = space->GetSSpacesDir();
  }
  ParentUObj = parent;
  const std::string text = FromQString(mb->currentText());
  UObj = parent && !text.empty() ? N_GetUObjByPath(parent, text, PathMode ? 1 : 0) : nullptr;
  AddTextToHistory();
  return UObj;
}

void TN_UObjFrame::ShowStr(const std::string& AText) {
  if (StatusBar) StatusBar->SetSimpleText(AText);
}

void TN_UObjFrame::ClearStatus() { ShowStr(""); }

int32_t TN_UObjFrame::ActionImage(const QAction* AAction) {
  bool ok = false;
  const int v = AAction->data().toInt(&ok);
  // Data that does not convert to a number counts as no image.
  return ok ? v : -1;
}

// The actions still carry the state of the previous object, so all are first put back to defaults.
// The class tests then only add commands, and the hook pass must follow them because it only
// hides.
void TN_UObjFrame::PrepUObjActions() {
  const TN_UObjHooks& h = Hooks();
  // 1. the defaults
  for (QAction* a : {aArchSecLoad, aArchSecSave, aArchSecEditParams, aExecuteComp, aViewMain}) a->setVisible(false);
  for (QAction* a : {aViewInfo, aViewFields, aEditFields}) a->setVisible(true);
  for (QAction* a : {aEditParams, aEditUDRArray, aEditUDVector, aSpecialEdit1, aSpecialEdit2, aSpecialEdit3})
    a->setVisible(false);
  SetImage(aSpecialEdit1, -1);
  aSpecialEdit1->setText(QString());
  SetImage(aViewMain, -1);
  for (QAction* a : {aUDMemLoad, aUDMemSave, aUDMemViewAsText}) a->setVisible(false);
  // ParentUObj is null when the menu is opened for an object without its folder, as N_ShowUObjMenu
  // does; neither command is offered then.
  aEdRename->setVisible(ParentUObj != nullptr);
  aEdDelete->setVisible(ParentUObj != nullptr);
  SpecialKind = N_seNone;
  EditParamsItemText = "Edit Params";
  TN_UDBase* obj = UObj;
  if (obj) {
    // 2. record arrays
    if (dynamic_cast<TK_UDRArray*>(obj)) {
      aEditParams->setVisible(true);
      aEditUDRArray->setVisible(true);
      EditParamsItemText = IsComp(obj) ? "Edit Component" : "Edit Params";
    }
    // 3. components by their export flags
    if (IsComp(obj)) {
      const auto& exportFlags = N_CompHooks().GetExportFlags;
      const uint8_t ef = exportFlags ? exportFlags(obj, nullptr) : 0;
      if (ef & 0x01) aExecuteComp->setVisible(true);
      // The last matching bit wins: flags 0x12 set 33 first and then 164, which stays. Flags 0x01
      // alone leave -1, so the component can be executed but not viewed.
      int32_t image = -1;
      if (ef & 0x02) image = 33;
      if (ef & 0x10) image = 164;
      if (ef & 0x20) image = 165;
      if (ef & 0x40) image = 166;
      if (image >= 0) {
        aViewMain->setVisible(true);
        SetImage(aViewMain, image);
      }
    }
    // 4. data vectors that are not code subspaces
    if (dynamic_cast<TK_UDVector*>(obj) && !dynamic_cast<TK_UDDCSSpace*>(obj)) aEditUDVector->setVisible(true);
    // 5. the first special edit
    SpecialKind = SpecialKindOf(obj);
    if (SpecialKind != N_seNone) {
      const SpecialEditRow& r = SpecialEdits[SpecialKind];
      // aViewMainExecute sends such a layer to the raster window, so the command is shown without
      // asking for export flags.
      if (SpecialKind == N_seCObjLayer) {
        aViewMain->setVisible(true);
        SetImage(aViewMain, 33);
      }
      SetImage(aSpecialEdit1, r.image);
      aSpecialEdit1->setText(QString::fromLatin1(r.caption));
      aSpecialEdit1->setVisible(true);
    }
    // 7. sections
    if (obj->ObjFlags & 0x3E0)
      for (QAction* a : {aArchSecLoad, aArchSecSave, aArchSecEditParams}) a->setVisible(true);
    // 8. memory blocks
    if (dynamic_cast<TN_UDMem*>(obj))
      for (QAction* a : {aUDMemLoad, aUDMemSave, aUDMemViewAsText}) a->setVisible(true);
  }
  // Commands whose editor nobody installed are not offered.
  const bool viewMainHook = SpecialKind == N_seCObjLayer ? bool(h.ViewUObjInRastForm) : bool(h.RunCompAndShowResult);
  // Actions missing from this table, such as Rename or Save Archive Section, work without a hook.
  // View Info stays when either of its two hooks is there. The test against N_seNone comes first,
  // so that SpecialEdit is not indexed with it.
  const struct {
    QAction* action;
    bool hooked;
  } hooked[] = {
      {aExecuteComp, bool(h.ExecuteComp)},
      {aViewMain, viewMainHook},
      {aViewInfo, bool(h.ShowUObjInfo) || bool(h.ShowUObjSysInfo)},
      {aViewFields, bool(h.ShowUObjAsText)},
      {aEditFields, bool(h.EditUObjAsText)},
      {aEditParams, bool(h.EditUDRArrayInRAEditForm)},
      {aEditUDVector, bool(h.EditUDVector)},
      {aSpecialEdit1, SpecialKind != N_seNone && bool(h.SpecialEdit[SpecialKind])},
      {aArchSecLoad, bool(h.ReloadArchSection)},
      {aArchSecEditParams, bool(h.EditArchSectionParams)},
      {aUDMemViewAsText, bool(h.ShowPlainText)},
  };
  for (const auto& r : hooked)
    if (!r.hooked) r.action->setVisible(false);
  // 6. the last item; 9. the current edited object
  LastItemName = obj ? obj->ObjName.str() : std::string();
  N_CurEditedUObj = obj;
  SyncMenu();
}

// ---------------- the menu ----------------

void TN_UObjFrame::BuildMenu(QMenu* AMenu) {
  PopupMenu = AMenu;
  menuItems_.clear();
  // Each command gets a second action for the menu. This lets the item's text differ from the
  // action's, as EditParamsItemText does, and lets fromMenu_ be set before the real action is
  // triggered.
  for (QAction* a : UObjActList) {
    QAction* item = AMenu->addAction(a->text());
    // The leading letter is replaced: aEdRename gives miEdRename.
    item->setObjectName("mi" + a->objectName().mid(1));
    connect(item, &QAction::triggered, this, [this, a] {
      fromMenu_ = true;
      a->trigger();
    });
    menuItems_.push_back({item, a});
  }
  // A disabled item at the end that serves as a label; SyncMenu writes the object's name on it.
  miUObjName = AMenu->addAction(QString());
  miUObjName->setObjectName("miUObjName");
  miUObjName->setCheckable(true);
  miUObjName->setChecked(true);
  miUObjName->setEnabled(false);
  SyncMenu();
}

// Has to run after each change of the actions, as the menu items are separate copies. Without a
// menu the list is empty and miUObjName is tested, so PrepUObjActions may call it at any time.
void TN_UObjFrame::SyncMenu() {
  for (const auto& [item, a] : menuItems_) {
    item->setVisible(a->isVisible());
    item->setText(a == aEditParams ? ToQString(EditParamsItemText) : a->text());
    item->setIcon(a->icon());
  }
  if (miUObjName) miUObjName->setText(ToQString(LastItemName));
}

QAction* TN_UObjFrame::MenuItemOf(const QAction* AAction) const {
  for (const auto& [item, a] : menuItems_)
    if (a == AAction) return item;
  return nullptr;
}

// Works on UObj and ParentUObj as they stand and does not resolve the path, so callers run GetUObj
// or set both first. QMenu's popup returns at once: the command runs later, and the object must
// live until then.
void TN_UObjFrame::ShowMenu(const QPoint& AGlobalPos) {
  if (!PopupMenu) BuildMenu(new QMenu(this));
  PrepUObjActions();
  ShowStr("Choose Action for " + (UObj ? UObj->ObjName.str() : std::string()));
  PopupMenu->popup(AGlobalPos);
}

void TN_UObjFrame::contextMenuEvent(QContextMenuEvent* AEvent) {
  K_RunGuarded([this, AEvent] {
    if (GetUObj()) ShowMenu(AEvent->globalPos());
  });
  // Accepted also when no object was found, so the event does not go on to the parent widget.
  AEvent->accept();
}

// Returning true keeps the event from the combo box. That holds for context menu requests, which
// would otherwise open the line edit's own menu, and for the keys ComboKey has taken.
bool TN_UObjFrame::eventFilter(QObject* AObj, QEvent* AEvent) {
  if (AObj == mb || AObj == mb->lineEdit()) {
    if (AEvent->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(AEvent);
      if (ComboKey(k->key(), k->modifiers())) return true;
    } else if (AEvent->type() == QEvent::ContextMenu) {
      auto* c = static_cast<QContextMenuEvent*>(AEvent);
      K_RunGuarded([this, c] {
        if (GetUObj()) ShowMenu(c->globalPos());
      });
      return true;
    }
  }
  return QWidget::eventFilter(AObj, AEvent);
}

// Enter only adds the text to the history. The Ctrl keys call the commands directly and not
// through their actions, so fromMenu_ stays false and it does not matter whether the action is
// visible; the commands test UObj themselves.
bool TN_UObjFrame::ComboKey(int AKey, Qt::KeyboardModifiers AMods) {
  if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter) {
    K_RunGuarded([this] { AddTextToHistory(); });
    return true;
  }
  if (!(AMods & Qt::ControlModifier)) return false;
  void (TN_UObjFrame::*run)() = nullptr;
  switch (AKey) {
    case Qt::Key_D: run = &TN_UObjFrame::aEdDeleteExecute; break;
    case Qt::Key_F: run = &TN_UObjFrame::aViewFieldsExecute; break;
    case Qt::Key_I: run = &TN_UObjFrame::aViewInfoExecute; break;
    case Qt::Key_M: run = &TN_UObjFrame::aViewMainExecute; break;
    case Qt::Key_R: run = &TN_UObjFrame::aEdRenameExecute; break;
    // Other keys go on to the combo box, so Ctrl+C and Ctrl+V keep their usual effect.
    default: return false;
  }
  K_RunGuarded([this, run] {
    // The text may have changed since the last command, so it is resolved again; when nothing is
    // found, the command meets a null UObj.
    GetUObj();
    (this->*run)();
  });
  return true;
}

// The first GetUObj supplies the ParentUObj the dialog starts from, the last one resolves the
// chosen path. An empty answer leaves the text as it is.
void TN_UObjFrame::bnBrowseClick() {
  GetUObj();
  const std::string path = N_GetUObjPath(ParentUObj, FromQString(mb->currentText()), this);
  if (path.empty()) return;
  mb->setEditText(ToQString(path));
  AddTextToHistory();
  GetUObj();
}

// ---------------- the commands ----------------

void TN_UObjFrame::aExecuteCompExecute() {
  ShowStr("");
  if (!IsComp(UObj) || !Hooks().ExecuteComp) return;
  // The callback holds this frame, so the frame must live for as long as the component can report
  // messages.
  Hooks().ExecuteComp(UObj, OwnerForm, [this](const std::string& s) { ShowStr(s); });
}

void TN_UObjFrame::aViewMainExecute() {
  ShowStr("");
  if (!UObj) return;
  // Shift asks for a new raster window, which only the branch for coordinates layers offers.
  if (dynamic_cast<TN_UCObjLayer*>(UObj)) {
    if (Hooks().ViewUObjInRastForm) Hooks().ViewUObjInRastForm(UObj, OwnerForm, ShiftHeld());
  } else if (IsComp(UObj) && Hooks().RunCompAndShowResult) {
    Hooks().RunCompAndShowResult(UObj, OwnerForm);
  }
}

void TN_UObjFrame::aViewInfoExecute() {
  ShowStr("");
  if (!UObj) return;
  // Shift counts only for a choice from the menu; by keyboard the kept window is used even with
  // Shift down.
  const bool fresh = ShiftHeld() && fromMenu_;
  if (CtrlHeld()) {
    if (Hooks().ShowUObjSysInfo) Hooks().ShowUObjSysInfo(UObj, OwnerForm, fresh);
  } else if (Hooks().ShowUObjInfo) {
    Hooks().ShowUObjInfo(UObj, OwnerForm, fresh);
  }
}

void TN_UObjFrame::aViewFieldsExecute() {
  ShowStr("");
  if (UObj && Hooks().ShowUObjAsText) Hooks().ShowUObjAsText(UObj, OwnerForm, ShiftHeld());
}

void TN_UObjFrame::aEditFieldsExecute() {
  ShowStr("");
  if (UObj && Hooks().EditUObjAsText) Hooks().EditUObjAsText(UObj, OwnerForm, ShiftHeld());
}

void TN_UObjFrame::aEditParamsExecute() {
  ShowStr("");
  if (dynamic_cast<TK_UDRArray*>(UObj)) {
    if (Hooks().EditUDRArrayInRAEditForm) Hooks().EditUDRArrayInRAEditForm(UObj, OwnerForm);
  } else if (dynamic_cast<TN_UCObjLayer*>(UObj)) {
    if (Hooks().ShowCObjVectEditor) Hooks().ShowCObjVectEditor(UObj, OwnerForm);
  }
}

void TN_UObjFrame::aEditUDRArrayExecute() {
  ShowStr("");
  if (!dynamic_cast<TK_UDRArray*>(UObj)) return;
  // Kept in a local, so the flag goes to the object that was edited even if UObj is set to another
  // one while the editor is open.
  TN_UDBase* obj = UObj;
  K_EditUDRAObj(obj, OwnerForm, false, {});
  N_SetChangedFlag(obj);
}

void TN_UObjFrame::aEditUDVectorExecute() {
  ShowStr("");
  if (!dynamic_cast<TK_UDVector*>(UObj) || !Hooks().EditUDVector) return;
  Hooks().EditUDVector(UObj, OwnerForm, "Data Vector: " + UObj->ObjName.str());
  N_SetChangedFlag(UObj);
}

void TN_UObjFrame::aSpecialEdit1Execute() {
  ShowStr("");
  if (!UObj) return;
  // Worked out again from UObj, because SpecialKind belongs to the last prepared menu and may be
  // that of another object.
  const TN_UObjSpecialEdit kind = SpecialKindOf(UObj);
  if (kind == N_seNone || !Hooks().SpecialEdit[kind]) return;
  Hooks().SpecialEdit[kind](UObj, OwnerForm);
  N_SetChangedFlag(UObj);
}

void TN_UObjFrame::aEdRenameExecute() {
  if (!UObj) {
    ShowStr("Nothing to Rename!");
    return;
  }
  std::string name = UObj->ObjName.str();
  std::string alias = UObj->ObjAliase.str();
  // Asks again until the user cancels or the names are settled. What was typed stays in name and
  // alias, so after a refused name the next round proposes a unique one and still has the alias.
  for (;;) {
    TN_EditParamsForm* f = N_CreateEditParamsForm(200, OwnerForm);
    f->SetCaption("Edit UObj Names :");
    f->AddLEdit("ObjName :", 0, name);
    f->AddLEdit("ObjAliase :", 0, alias);
    const bool ok = f->ShowSelfModal() == 1;
    if (ok) {
      // Controls are numbered in the order they were added: 0 is the name, 1 the alias. They must
      // be read before the form is deleted.
      name = f->TN_EPControls[0].EPText;
      alias = f->TN_EPControls[1].EPText;
    }
    delete f;
    if (!ok) {
      ShowStr("");
      return;
    }
    // An unchanged name is handled before the duplicate test, which would otherwise find the
    // object itself among its parent's children.
    if (name == UObj->ObjName.str()) {
      if (alias != UObj->ObjAliase.str()) {
        UObj->ObjAliase = p3::HString(alias);
        TN_UDBase::RebuildVNodes(UObj);
        N_SetChangedFlag(UObj);
        ShowStr("Aliase renamed to  " + Quoted(alias));
      } else {
        ShowStr("UObj was not renamed");
      }
      return;
    }
    // Without a known parent there are no siblings to compare with, and the name is taken as
    // typed.
    if (ParentUObj && ParentUObj->IndexOfChildObjName(name) >= 0) {
      ShowStr("UObj with ObjName  " + Quoted(name) + " already exists!");
      name = ParentUObj->BuildUniqChildName(name);
      continue;
    }
    UObj->ObjName = name;
    UObj->ObjAliase = p3::HString(alias);
    TN_UDBase::RebuildVNodes(UObj);
    N_SetChangedFlag(UObj);
    ShowStr("UObj was renamed OK to " + Quoted(name + ", " + alias));
    return;
  }
}

void TN_UObjFrame::aEdDeleteExecute() {
  if (!UObj || !ParentUObj) {
    ShowStr("Nothing to Delete!");
    return;
  }
  // Copied now, since the message at the end needs the name when the object may be gone.
  const std::string name = UObj->ObjName.str();
  if (N_MessageDlg("Are You shure to delete " + Quoted(name) + " ?", 3, 1 | 2, "") == 7) return;
  // When the parent is also the owner, a count above 1 means that something else still refers to
  // the object: a count of 2 refuses, 1 goes on. In a folder that does not own the object only the
  // entry is removed, so the count does not matter.
  if (ParentUObj == UObj->Owner && UObj->RefCounter > 1) {
    ShowStr("UObj " + Quoted(name) + " was NOT deleted (Owner.Child.RefCounter>1) !");
    return;
  }
  TN_UDBase* parent = ParentUObj;
  parent->DeleteOneChild(UObj);
  UObj = nullptr;
  // The global may point to the deleted object or to something below it, so it is cleared unless
  // it is the parent, which stays.
  if (N_CurEditedUObj && N_CurEditedUObj != parent) N_CurEditedUObj = nullptr;
  N_SetChangedFlag2(parent);
  TN_UDBase::RebuildVNodes(parent);
  ShowStr("UObj " + Quoted(name) + " was deleted OK");
  mb->setEditText(QStringLiteral(" "));
}

void TN_UObjFrame::aArchSecLoadExecute() {
  ShowStr("");
  if (!UObj || !(UObj->ObjFlags & 0x3E0) || !Hooks().ReloadArchSection) return;
  if (Hooks().ReloadArchSection(UObj)) ShowStr("Section Loaded from " + UObj->ObjInfo.str());
  else ShowStr("Section NOT Loaded!");
}

void TN_UObjFrame::aArchSecSaveExecute() {
  ShowStr("");
  if (!UObj || !(UObj->ObjFlags & 0x3E0)) return;
  // Climbs to the object directly below the archives' root and ends with null when there is none.
  // Only sections of the current archive are written.
  TN_UDBase* arch = UObj;
  while (arch && arch->Owner != K_ArchsRootObj) arch = arch->Owner;
  if (!arch || arch != K_CurArchive) {
    const std::string shown = UObj->ObjAliase.empty() ? UObj->ObjName.str() : UObj->ObjAliase.str();
    ShowStr("Try to save section " + Quoted(shown) + " which is not in current archive!");
    return;
  }
  const std::string file = UObj->ObjInfo.str();
  // Saving an empty section would clear its file, so this takes a confirmation; without it the
  // file is left alone.
  if (UObj->DirLength() == 0) {
    const std::string q = " Section " + UObj->ObjName.str() + " is empty.\n Clear Section file " + file + " ?";
    if (N_MessageDlg(q, 3, 1 | 2, "") != 6) {
      ShowStr("Empty Section  NOT  Saved to " + file);
      return;
    }
  }
  try {
    // Put aside over the save and written back after it, so a successful save leaves the archive
    // with the path it had.
    const p3::HString path = arch->RefPath;
    SaveTreeToFile(UObj, arch, K_ExpandFileName(file), (UObj->ObjFlags & K_fpObjSLSText) != 0, 0, {}, false);
    arch->RefPath = path;
    // Reached only when the write has succeeded; after an exception the change marks stay, and the
    // section still counts as changed.
    UObj->ClassFlags &= ~K_ChangeMarkBits;
  } catch (const p3::Exception&) {
    ShowStr("");
    N_ShowInfoDlg("Section  NOT  Saved to " + file);
    return;
  }
  ShowStr("Section Saved to " + file);
}

void TN_UObjFrame::aArchSecEditParamsExecute() {
  ShowStr("");
  if (UObj && (UObj->ObjFlags & 0x3E0) && Hooks().EditArchSectionParams) Hooks().EditArchSectionParams(UObj, OwnerForm);
}

void TN_UObjFrame::aUDMemLoadExecute() {
  ShowStr("");
  auto* mem = dynamic_cast<TN_UDMem*>(UObj);
  if (!mem) return;
  // The block's file name is kept in its ObjInfo, here and in aUDMemSaveExecute.
  const std::string file = K_ExpandFileName(mem->ObjInfo.view());
  if (!p3::FileExists(file)) {
    ShowStr("No Such File!");
    return;
  }
  if (K_UDMemLoadDataFile(mem, file, 0, {})) ShowStr("Loaded OK from " + file);
  else ShowStr("Not Loaded!");
  N_SetChangedFlag(mem);
}

void TN_UObjFrame::aUDMemSaveExecute() {
  ShowStr("");
  auto* mem = dynamic_cast<TN_UDMem*>(UObj);
  if (!mem) return;
  const std::string file = K_ExpandFileName(mem->ObjInfo.view());
  // Asked before the file type, so a refusal spares the user the second dialog.
  if (!N_ConfirmOverwriteDlg(file)) {
    ShowStr("Not Saved!");
    return;
  }
  TN_EditParamsForm* f = N_CreateEditParamsForm(250, OwnerForm);
  f->AddComboBox("DFile Type:", {" Plain ", " Protected ", " Encrypted "}, 0);
  const bool ok = f->ShowSelfModal() == 1;
  // Read before the form is deleted. A cancelled dialog gives -1, which the range test below
  // refuses together with an empty selection.
  const int32_t type = ok ? f->TN_EPControls[0].EPItemIndex : -1;
  delete f;
  if (!ok || type < 0 || type > 2) {
    ShowStr("Not Saved!");
    return;
  }
  // Same order as the combo box entries, since type is the index: 1 picks K_DFCreateProtected.
  const TK_DFCreateParams* params[3] = {&K_DFCreatePlain, &K_DFCreateProtected, &K_DFCreateEncrypted};
  // A copy (the writer may encrypt its buffer); an empty block writes an
  // empty file of the chosen type.
  std::vector<uint8_t> bytes(mem->SelfMem.begin(), mem->SelfMem.end());
  // The data pointer of an empty vector may be null; this byte gives the writer a valid address
  // with a length of 0.
  uint8_t none = 0;
  K_DFWriteAll(file, *params[type], bytes.empty() ? &none : bytes.data(), int32_t(bytes.size()));
  ShowStr("Saved OK to " + file);
}

void TN_UObjFrame::aUDMemViewAsTextExecute() {
  ShowStr("");
  auto* mem = dynamic_cast<TN_UDMem*>(UObj);
  if (!mem || !Hooks().ShowPlainText) return;
  // Built from the whole range, so a zero byte in the block does not end the text.
  Hooks().ShowPlainText(mem->ObjName.str(), std::string(mem->SelfMem.begin(), mem->SelfMem.end()), OwnerForm);
}

// ---------------- the shared instance ----------------

namespace {

void SetupMenuForm(TN_MenuForm* AForm) {
  // Makes a second call harmless, as both the menu form's hook and the functions below may get
  // here.
  if (AForm->frUObjCommon) return;
  auto* frame = new TN_UObjFrame(AForm);
  frame->setObjectName("frUObjCommon");
  if (QLayout* lay = AForm->layout()) lay->addWidget(frame);
  AForm->frUObjCommon = frame;
  AForm->UObjPopupMenu = new QMenu(AForm);
  AForm->UObjPopupMenu->setObjectName("UObjPopupMenu");
  // Hands the form's own menu to the frame, so ShowMenu does not create another.
  frame->BuildMenu(AForm->UObjPopupMenu);
  AForm->miEditUObj = new QAction("Edit UObj", AForm);
  AForm->miEditUObj->setObjectName("miEditUObj");
  AForm->addAction(AForm->miEditUObj);
  // The form keeps the function set below and could call it after the frame is destroyed; the
  // pointer is null then and nothing happens.
  QPointer<TN_UObjFrame> guard(frame);
  QObject::connect(AForm->miEditUObj, &QAction::triggered, frame, [guard] {
    if (guard && guard->UObj) guard->ShowMenu(QCursor::pos());
  });
  AForm->ShowCommonUObjMenu = [guard](TN_UDBase* AObj, TN_UDBase* AParent, const QPoint& APos) {
    if (!guard) return;
    // Set directly instead of through GetUObj, so the text in the combo box plays no part.
    guard->UObj = AObj;
    guard->ParentUObj = AParent;
    guard->ShowMenu(APos);
  };
}

}  // namespace

void N_InstallUObjMenu() {
  // The table is copied, one entry changed and the whole set again, which keeps the other hooks. A
  // menu form that exists already is set up at once, a later one through the hook.
  TN_MenuFormHooks h = N_MenuFormHooks();
  h.Setup = &SetupMenuForm;
  N_SetMenuFormHooks(h);
  if (N_MenuForm) SetupMenuForm(N_MenuForm);
}

TN_UObjFrame* N_CommonUObjFrame() {
  return N_MenuForm ? qobject_cast<TN_UObjFrame*>(N_MenuForm->frUObjCommon) : nullptr;
}

void N_ShowUObjMenu(TN_UDBase* AObj, TN_StatusBarIntf* AStatusBar, TN_BaseForm* AOwner) {
  N_ShowUObjMenuInFolder(AObj, nullptr, AStatusBar, AOwner);
}

void N_ShowUObjMenuInFolder(TN_UDBase* AObj, TN_UDBase* AParent, TN_StatusBarIntf* AStatusBar, TN_BaseForm* AOwner) {
  if (!N_MenuForm) N_CreateStartupForms();
  TN_UObjFrame* f = N_CommonUObjFrame();
  // The frame is missing when the menu form was made without the Setup hook; it is then added
  // here.
  if (!f) {
    SetupMenuForm(N_MenuForm);
    f = N_CommonUObjFrame();
  }
  // The frame is shared, so all four are set on each call, or a command would report to the
  // previous caller's window. The pointers stay after the return: status bar and owner must live
  // while a command can run.
  f->StatusBar = AStatusBar;
  f->OwnerForm = AOwner;
  f->UObj = AObj;
  f->ParentUObj = AParent;
  f->ShowMenu(QCursor::pos());
}

// ---------------- tree frames with a status bar ----------------

bool N_IsUObjMarked(TN_VTreeFrame* AFrame, TN_UDBase* AObj) {
  if (!AFrame || !AFrame->VTree) return false;
  // Compares objects, not nodes, so an object shown at several places counts as marked when one of
  // its nodes is.
  for (TN_VNode* n : AFrame->VTree->MarkedVNodesList)
    if (n && n->VNUDObj == AObj) return true;
  return false;
}

void N_ShowTreeFrameStatus(TN_VTreeFrame* AFrame, const std::string& AText) {
  if (AFrame && AFrame->StatusBar) AFrame->StatusBar->SetSimpleText(AText);
}

void N_RefreshTreeFrame(TN_VTreeFrame* AFrame) { N_RefreshTreeFrame(AFrame, QApplication::keyboardModifiers()); }

void N_RefreshTreeFrame(TN_VTreeFrame* AFrame, Qt::KeyboardModifiers AMods) {
  if (!AFrame || !AFrame->VTree) return;
  TN_VTree* tree = AFrame->VTree;
  {
    // The scope ends with this block, so the rebuild and the repaint below come after it.
    TK_TreeViewsUpdateScope views;
    AFrame->CurStateToMemIni();
    tree->Mode |= K_vfFinal;
  }
  if (AMods & Qt::ShiftModifier) {
    // Flipped, so a second refresh with Shift brings the former captions back. This needs the
    // nodes rebuilt, while the change marks below need only a repaint.
    tree->Mode ^= K_vfNameAndAlias;
    tree->Rebuild();
  }
  if (AMods & Qt::ControlModifier) {
    // A global, unlike tree->Mode, so this switch is not kept per tree.
    K_VTreeShowChanged = !K_VTreeShowChanged;
    if (tree->TreeView) tree->TreeView->Repaint();
  }
  // Built after both switches, so it tells the new state: with both on it reads "Refreshed, Show
  // Aliase, Mark Changed ".
  std::string text = "Refreshed, ";
  if (tree->Mode & K_vfNameAndAlias) text += "Show Aliase, ";
  if (K_VTreeShowChanged) text += "Mark Changed ";
  N_ShowTreeFrameStatus(AFrame, text);
}
