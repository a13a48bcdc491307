// The record-array editor on a drawing component's own record array: the
// eight views of its parameters (settings, user parameters, common, layout,
// coordinates, panel, individual, export), static or run-time, the run and
// view actions chosen by the component's export flags, the creation of
// missing parts and the debug menu. Part of TN_RAEditForm.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>

#include "base/ini_values.h"
#include "base/shell_execute.h"
#include "comp/component_base.h"
#include "comp/component_vis.h"
#include "comp/job_components.h"
#include "comp/map_layer.h"
#include "comp/user_params.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "editors/hooks.h"
#include "editors/ui/params_dialog.h"
#include "editors/ui/record_array_form.h"
#include "forms/ui/info_forms.h"
#include "platform/strings.h"
#include "platform/ui/messages_qt.h"
#include "raster/ui/launch_routines.h"
#include "raster/ui/raster_window.h"
#include "spl/code_items.h"
#include "tree/record_object.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"
#include "editors/ui/cell_binding.h"

namespace {

QAction* NewAction(QObject* Owner, const char* Name, const char* Caption, int ImageIndex = -1,
                   const char* Hint = nullptr) {
  auto* a = new QAction(QString::fromUtf8(Caption), Owner);
  // The object name is a working key: ArrayView and RecordView find the action by it to set its
  // check mark.
  a->setObjectName(Name);
  // The image number travels as a dynamic property, so SetViewActionsByFlags can copy it from one
  // action to another; -1 is the default when no number is given.
  a->setProperty("imageIndex", ImageIndex);
  if (Hint) a->setToolTip(QString::fromUtf8(Hint));
  return a;
}

// The views' table: caption, status suffix.
struct TViewRow {
  // Becomes the action's object name in BuildCompActions and is searched for again when a view is
  // shown.
  const char* Name;
  const char* Caption;
  const char* Suffix;
};
// The row index is the view number minus 1. The handler lists in BuildCompActions and ShowCurView
// follow the same order, so a change here must be made in both of them.
const TViewRow g_views[8] = {
    {"aCompSetParams", "Edit Comp Settings Params", ", Settings List"},
    {"aCompUserParams", "Edit Comp User Params", ", User"},
    {"aCompCommonParams", "Edit Comp Common Params", ", Common"},
    {"aCompLayoutParams", "Edit Comp Layout Params", ", Layout"},
    {"aCompCoordsParams", "Edit Comp Coords Params", ", Coords"},
    {"aCompPanelParams", "Edit Comp Panel Params", ", Panel"},
    {"aCompIndivParams", "Edit Comp Individual Params", ", Individual"},
    {"aCompExportParams", "Edit Comp Export Params", ", Export Params"},
};

// The individual description of a component class (empty: none).
std::string IndivDescr(TN_UDBase* Obj) {
  // Class 121 has no case because aCompIndivParamsExecute handles it before asking for a
  // description.
  switch (TN_UDBase::CI(Obj)) {
    case 113:
      return "TN_RQuery1FormDescr";
    case 115:
      return "TN_RIteratorFormDescr";
    case 118:
      return "TN_RNonLinConvFormDescr";
    case 119:
      return "TN_RDynPictCreatorFormDescr";
    case 129:
      return "TN_RNLegendFormDescr";
    case 131:
      return "TN_CPanelFormDescr";
    case 132:
      return "TN_RTextBoxFormDescr";
    case 133:
      return "TN_RLegendFormDescr";
    case 134: {
      auto* ml = dynamic_cast<TN_UDMapLayer*>(Obj);
      const TN_CMapLayer* p = ml ? ml->GetCurCMapLayer() : nullptr;
      // A map layer's description depends on its layer type as well. A missing layer record counts
      // as type 0 and so gets the points description, as does any type not listed.
      switch (p ? p->MLType : 0) {
        case 3:
          return "TN_RMapLinesLayerFormDescr";
        case 4:
          return "TN_RMapContsLayerFormDescr";
        case 5:
        case 7:
          return "TN_RMapLabelsLayerFormDescr";
        default:
          return "TN_RMapPointsLayerFormDescr";
      }
    }
    case 135:
      return "TN_RPictureFormDescr";
    case 136:
      return "TN_RDIBFormDescr";
    case 137:
      return "TN_RParaBoxFormDescr";
    case 141:
      return "TN_RSArrowFormDescr";
    case 142:
      return "TN_R2DSpaceFormDescr";
    case 143:
      return "TN_RAxisTicsFormDescr";
    case 144:
      return "TN_RTextMarksFormDescr";
    case 145:
      return "TN_RAutoAxisFormDescr";
    case 146:
      return "TN_R2DFuncFormDescr";
    case 147:
      return "TN_RIsoLinesFormDescr";
    case 148:
      return "TN_R2DLinHistFormDescr";
    case 149:
      return "TN_RPieChartFormDescr";
    case 150:
      return "TN_RTableFormDescr";
    case 151:
      return "TN_RLinHistAuto1FormDescr";
    case 154:
      return "TN_RActionFormDescr";
    case 155:
      return "TN_RTextFragmFormDescr";
    case 160:
      return "TN_RWordFragmFormDescr";
    case 161:
      return "TN_RExcelFragmFormDescr";
    case 162:
      return "TN_RExpCompFormDescr";
    default:
      // The empty result tells aCompIndivParamsExecute to keep the present grid.
      return {};
  }
}

bool HasElems(const K_PackedArray& A) {
  // An array that exists but has no elements counts as missing, so its view is hidden and its
  // create action offered.
  return TK_RArray::ALength(A.Get()) > 0;
}

// The field holds the new array (its reference), the old one released.
void SetArrayField(K_PackedArray& Field, TK_RArray* A) {
  // The release must come first: once the field is overwritten, the old array can no longer be
  // reached.
  TK_RArray::ARelease(Field.Get());
  K_PutRArrayAt(Field.Raw, A);
}

}  // namespace

TN_UDBase* TN_RAEditForm::EditedCompObj() const {
  return N_AsComp(EditedUDObj);
}

void TN_RAEditForm::BuildCompActions() {
  // Addresses of the members, listed in view order, so that one loop can create each action and
  // store it in its own member.
  QAction** views[8] = {&aCompSetParams,    &aCompUserParams,  &aCompCommonParams, &aCompLayoutParams,
                        &aCompCoordsParams, &aCompPanelParams, &aCompIndivParams,  &aCompExportParams};
  auto* group = new QActionGroup(this);
  // Exclusive, so that checking one view clears the mark of the one before.
  group->setExclusive(true);
  void (TN_RAEditForm::*handlers[8])() = {
      &TN_RAEditForm::aCompSetParamsExecute,    &TN_RAEditForm::aCompUserParamsExecute,
      &TN_RAEditForm::aCompCommonParamsExecute, &TN_RAEditForm::aCompLayoutParamsExecute,
      &TN_RAEditForm::aCompCoordsParamsExecute, &TN_RAEditForm::aCompPanelParamsExecute,
      &TN_RAEditForm::aCompIndivParamsExecute,  &TN_RAEditForm::aCompExportParamsExecute};
  for (int i = 0; i < 8; ++i) {
    QAction* a = NewAction(this, g_views[i].Name, g_views[i].Caption);
    a->setCheckable(true);
    group->addAction(a);
    *views[i] = a;
    CompMMI->addAction(a);
    ToolBarComp->addAction(a);
    // Each handler is copied into its lambda, because the handlers array is local and gone when
    // the action fires.
    auto h = handlers[i];
    connect(a, &QAction::triggered, this, [this, h] { K_RunGuarded([this, h] { (this->*h)(); }); });
  }
  CompMMI->addSeparator();
  // Returns the action it connects, so that creating, binding and storing fit in one expression.
  auto bind = [this](QAction* a, void (TN_RAEditForm::*h)()) {
    connect(a, &QAction::triggered, this, [this, h] { K_RunGuarded([this, h] { (this->*h)(); }); });
    return a;
  };
  aCompViewExecute = bind(NewAction(this, "aCompViewExecute", "Execute Component", -1, "Выполнить компоненту"),
                          &TN_RAEditForm::aCompViewExecuteExecute);
  aCompViewMain = bind(NewAction(this, "aCompViewMain", "View Component"), &TN_RAEditForm::aCompViewMainExecute);
  aCompViewByCurAux = bind(NewAction(this, "aCompViewByCurAux", ""), &TN_RAEditForm::aCompViewByCurAuxExecute);
  aCompViewSetCurAux = bind(NewAction(this, "aCompViewSetCurAux", "Set Component Aux Viewer"),
                            &TN_RAEditForm::aCompViewSetCurAuxExecute);
  // The actions that lend their image or caption.
  aCompViewPictInMem = NewAction(this, "aCompViewPictInMem", "", 33);
  aCompViewHTMLFile = NewAction(this, "aCompViewHTMLFile", "", 164);
  aCompViewInMSWord = NewAction(this, "aCompViewInMSWord", "View Component In MS Word", 165);
  aCompViewInMSExcel = NewAction(this, "aCompViewInMSExcel", "", 166);
  aCompViewPictFromFile = NewAction(this, "aCompViewPictFromFile", "View Pict. File  (Created by Comp.) ");
  aCompViewInExtBrowser = NewAction(this, "aCompViewInExtBrowser", "View Component In Ext. Browser");
  aCompViewAsSrcText = NewAction(this, "aCompViewAsSrcText", "View Component As Source Text");
  // These go on the form's own tool bar, while the eight views above go on the component tool bar.
  for (QAction* a : {aCompViewExecute, aCompViewMain, aCompViewByCurAux, aCompViewSetCurAux}) {
    CompMMI->addAction(a);
    ToolBarOwn->addAction(a);
  }
  CompMMI->addSeparator();
  // Each create action is the counterpart of a view action: PrepCompViews shows it while that view
  // has no data, and its handler swaps the two.
  aEdCreateSetParams = bind(NewAction(this, "aEdCreateSetParams", "Create Component Settings"),
                            &TN_RAEditForm::aEdCreateSetParamsExecute);
  aEdCreateUserParams = bind(NewAction(this, "aEdCreateUserParams", "Create Component User Params"),
                             &TN_RAEditForm::aEdCreateUserParamsExecute);
  aEdCreatePanelParams = bind(NewAction(this, "aEdCreatePanelParams", "Create Component Panel Params"),
                              &TN_RAEditForm::aEdCreatePanelParamsExecute);
  aEdCreateExportParams = bind(NewAction(this, "aEdCreateExportParams", "Create Component Export Params"),
                               &TN_RAEditForm::aEdCreateExportParamsExecute);
  for (QAction* a : {aEdCreateSetParams, aEdCreateUserParams, aEdCreatePanelParams, aEdCreateExportParams})
    CompMMI->addAction(a);
  // Has no caption yet; PrepCompViews gives it one for a table.
  tbIndEdit1 = NewAction(this, "tbIndEdit1", "");
  ToolBarOwn->addAction(tbIndEdit1);

  aDebToggleStatDyn =
      bind(NewAction(this, "aDebToggleStatDyn", "Toggle Stat <-> Dyn Params", 57, "Toggle Static and Dynamic Params"),
           &TN_RAEditForm::aDebToggleStatDynExecute);
  aDebEditCompSPLText = bind(NewAction(this, "aDebEditCompSPLText", "Edit Component SPL Unit Text"),
                             &TN_RAEditForm::aDebEditCompSPLTextExecute);
  aDebClearSelfRTI =
      bind(NewAction(this, "aDebClearSelfRTI", "Clear Self RTI"), &TN_RAEditForm::aDebClearSelfRTIExecute);
  aDebTmpAction1 = bind(NewAction(this, "aDebTmpAction1", "Tmp Action 1"), &TN_RAEditForm::aDebTmpAction1Execute);
  aDebTmpAction2 = NewAction(this, "aDebTmpAction2", "Tmp Action 2");
  aDebTmpAction3 = NewAction(this, "aDebTmpAction3", "Tmp Action 3");
  CompMMI->addAction(aDebToggleStatDyn);
  ToolBarComp->addAction(aDebToggleStatDyn);
  for (QAction* a : {aDebEditCompSPLText, aDebClearSelfRTI, aDebTmpAction1, aDebTmpAction2, aDebTmpAction3})
    miDebug->addAction(a);
  // Hidden until a component's record array is edited.
  for (QAction* a : {aCompSetParams, aCompUserParams, aCompCommonParams, aCompLayoutParams, aCompCoordsParams,
                     aCompPanelParams, aCompIndivParams, aCompExportParams, aCompViewExecute, aCompViewMain,
                     aCompViewByCurAux, aCompViewSetCurAux, aEdCreateSetParams, aEdCreateUserParams,
                     aEdCreatePanelParams, aEdCreateExportParams, aDebToggleStatDyn, tbIndEdit1})
    a->setVisible(false);
}

// A nonzero DynSlot holds one counted reference to a run-time array. Zeroing it afterwards makes a
// second call do nothing, so the reference is given back once only.
void TN_RAEditForm::ReleaseDynSlot() {
  if (!DynSlot) return;
  TK_RArray::ARelease(K_GetRArrayAt(&DynSlot));
  DynSlot = 0;
}

// The views' preparation, in order; the caller then toggles to the static
// params, which shows the view chosen here.
void TN_RAEditForm::PrepCompViews(const std::string& TypeName) {
  auto* comp = N_AsComp(EditedUDObj);
  if (!comp) return;
  CompMMI->menuAction()->setVisible(true);
  ToolBarComp->setVisible(true);
  CompTypeName = TypeName;
  // The starting view comes from the settings, 7 (individual) by default. The value may be
  // anything, so it is checked below; a stored 300 becomes 44 in the byte and then falls back to
  // 7.
  CurView = uint8_t(N_MemIniToInt("N_RaEdF", "StructType", 7));
  aCompIndivParams->setVisible(true);
  aDebToggleStatDyn->setVisible(true);
  if (comp->CI() == 150) {  // a table: the individual button sizes it
    tbIndEdit1->setText("Set Table Dimensions");
    tbIndEdit1->setVisible(true);
  }
  // The static parameters can be null; the three views that depend on them are then hidden.
  const TN_RCompBase* p = comp->GetStaticParams();
  aCompSetParams->setVisible(p && HasElems(p->CSetParams));
  aCompUserParams->setVisible(p && HasElems(p->CCompBase.CBUserParams));
  aCompExportParams->setVisible(p && HasElems(p->CCompBase.CBExpParams));
  aCompCommonParams->setVisible(true);
  // A remembered view is kept only if this component can show it. For example, 2 falls back to 7
  // when there are no user parameters.
  if (CurView == 0 || CurView > 8 || (CurView == 1 && !aCompSetParams->isVisible()) ||
      (CurView == 2 && !aCompUserParams->isVisible()) || (CurView == 8 && !aCompExportParams->isVisible()))
    CurView = 7;
  // Has to run before the branch below: it hides all four run actions first, and would undo the
  // Execute action shown there for a component that is not visual.
  SetViewActions();
  if (auto* vis = dynamic_cast<TN_UDCompVis*>(comp)) {
    aCompCoordsParams->setVisible(true);
    aCompLayoutParams->setVisible(false);
    const TN_RCompVis* vp = vis->GetStaticParams();
    if (!vp || !HasElems(vp->CPanel)) {
      if (CurView == 6) CurView = 7;
    } else {
      aCompPanelParams->setVisible(true);
    }
    // Class 131 loses its individual action further down, so its default moves to the panel view.
    if (comp->CI() == 131 && CurView == 7) CurView = 6;
    aEdCreatePanelParams->setVisible(!aCompPanelParams->isVisible());
  } else {
    // A component that is not visual can be executed from here whatever its export flags say.
    aCompViewExecute->setVisible(true);
    aEdCreatePanelParams->setVisible(false);
    // Layout, coordinates and panel belong to visual components, so a remembered 5 becomes 7 here.
    if (CurView >= 4 && CurView <= 6) CurView = 7;
  }
  // Class 16 has no individual view; its default moves to the user parameters.
  if (comp->CI() == 16) {
    if (CurView == 7) CurView = 2;
    aCompIndivParams->setVisible(false);
  } else if (comp->CI() == 131) {
    aCompIndivParams->setVisible(false);
  }
  // Set last, from the final state of the view actions, so that exactly one of each pair is
  // visible.
  aEdCreateSetParams->setVisible(!aCompSetParams->isVisible());
  aEdCreateUserParams->setVisible(!aCompUserParams->isVisible());
  aEdCreateExportParams->setVisible(!aCompExportParams->isVisible());
}

// With no component all four actions stay hidden; otherwise the component's export flags decide.
void TN_RAEditForm::SetViewActions() {
  for (QAction* a : {aCompViewExecute, aCompViewMain, aCompViewByCurAux, aCompViewSetCurAux}) a->setVisible(false);
  auto* comp = N_AsComp(EditedUDObj);
  if (comp) SetViewActionsByFlags(comp->GetExportFlags(nullptr));
}

void TN_RAEditForm::SetViewActionsByFlags(uint8_t flags) {
  for (QAction* a : {aCompViewExecute, aCompViewMain, aCompViewByCurAux, aCompViewSetCurAux}) a->setVisible(false);
  if (flags & 1) aCompViewExecute->setVisible(true);
  // One main action serves four kinds of output. It keeps its own caption and borrows only the
  // image, and the first flag in the order 2, 0x10, 0x20, 0x40 picks the lender. Flags 0x12 show
  // the picture image.
  if (flags & (2 | 0x10 | 0x20 | 0x40)) {
    aCompViewMain->setVisible(true);
    QAction* lender = (flags & 2)      ? aCompViewPictInMem
                      : (flags & 0x10) ? aCompViewHTMLFile
                      : (flags & 0x20) ? aCompViewInMSWord
                                       : aCompViewInMSExcel;
    aCompViewMain->setProperty("imageIndex", lender->property("imageIndex"));
    aCompViewMain->setIcon(lender->icon());
  }
  if (flags & (8 | 0x10)) {
    aCompViewByCurAux->setVisible(true);
    aCompViewSetCurAux->setVisible(true);
    QAction* aux = nullptr;
    // Flag 8 wins over 0x10, so a component with both gets the picture-file caption.
    if (flags & 8) {
      aux = aCompViewPictFromFile;  // the one picture-file viewer
    } else {
      QAction* docViewers[3] = {aCompViewInExtBrowser, aCompViewInMSWord, aCompViewAsSrcText};
      const int32_t i = N_MEGlobObj ? N_MEGlobObj->AuxDocViewer : 0;
      // An index outside 0..2 falls back to the first viewer, the external browser.
      aux = docViewers[i >= 0 && i < 3 ? i : 0];
    }
    // Unlike the main action, this one takes the caption too, since it names the viewer now
    // chosen.
    aCompViewByCurAux->setText(aux->text());
    aCompViewByCurAux->setProperty("imageIndex", aux->property("imageIndex"));
    aCompViewByCurAux->setIcon(aux->icon());
  }
}

// Points the form at the whole component record. The object path is cleared because the edited
// data then starts at the component itself, not at one of its fields.
void TN_RAEditForm::SetCompRecordMode() {
  ShowArrayToolBar(false);
  EditedRAVar = CompRecordVar;
  EditedTypeName = CompTypeName;
  RAEditFrame->ObjPath.clear();
}

// Rebuilds the grid for the data in EditedRAVar. That and EditedTypeName must be set beforehand,
// as ArrayView and SetCompRecordMode do.
void TN_RAEditForm::PrepFrameByDescr(const std::string& DescrName, bool IsArray) {
  ShowArrayToolBar(IsArray);
  FrameModeSet = TK_RAFrModeFlags{};
  // the grid widens the window for a wider view but does not narrow it
  // below the size its first show gave it (tool bars and rows in full)
  for (int32_t b : {K_ramInsRows, K_ramFitColsToWindow, K_ramAutoApply, K_ramOnlyGrowOwner}) FrameModeSet.Include(b);
  // Rows may be added only when an array field is edited; the component's own record has to stay a
  // single row.
  if (IsArray)
    for (int32_t b : {K_ramAddRows, K_ramAddRowsOnPaste}) FrameModeSet.Include(b);
  EditedType = K_FindExtSPLTypeCode(EditedTypeName);
  if (ViewStatic) EditedType.TypeFlags |= K_ffCountUDRef;
  // Set for record views too, because the slot they edit also holds a record array.
  EditedType.TypeFlags |= K_ffArray;
  // Comes before the new description is stored, since the assignment below would lose the only
  // pointer to the old one.
  ReleaseDescrObj();
  FrameDescrObj = K_CreateUDInstanceByTypeName(DescrName, nullptr, "Create");
  // The form counts itself as a holder of the description for as long as the grid uses it.
  if (FrameDescrObj) ++FrameDescrObj->RefCounter;
  FrameDescrName = DescrName;
  FRAData->FreeContext();
  FRAData->PrepFrameByFDObj({}, FrameModeSet, 0x7000, 0, 0, FrameDescrObj, Caption(), EditedType, EditedRAVar);
}

void TN_RAEditForm::ArrayView(int View, void* FieldVar, const std::string& TypeName, const std::string& Prefix,
                              const std::string& Descr) {
  ShowArrayToolBar(true);
  // The variable and its type name are set before PrepFrameByDescr, which reads both.
  EditedRAVar = FieldVar;
  EditedTypeName = TypeName;
  // The path of the field inside the record, such as CCompBase.CBUserParams.
  RAEditFrame->ObjPath = Prefix;
  PrepFrameByDescr(Descr, true);
  CurView = uint8_t(View);
  // The view number starts at 1 and the table at 0: view 2 on static data reads "Static Params,
  // User".
  ShowStatus(ViewPrefix + g_views[View - 1].Suffix);
  // Needed when the view is opened from code rather than by a click. setChecked does not emit
  // triggered, so the handler does not run again.
  if (QAction* a = findChild<QAction*>(g_views[View - 1].Name)) a->setChecked(true);
}

void TN_RAEditForm::RecordView(int View, const std::string& Descr) {
  SetCompRecordMode();
  // Without a description the grid is not rebuilt; only the edited variable, the status and the
  // check mark change.
  if (!Descr.empty()) PrepFrameByDescr(Descr, false);
  CurView = uint8_t(View);
  ShowStatus(ViewPrefix + g_views[View - 1].Suffix);
  if (QAction* a = findChild<QAction*>(g_views[View - 1].Name)) a->setChecked(true);
}

namespace {
// The first record of the component's current record array (static or
// run-time), or null.
void* FirstRecord(void* CompRecordVar) {
  // CompRecordVar is the address of a slot, so the array is read afresh on each call and a
  // replaced array is picked up.
  TK_RArray* a = CompRecordVar ? K_GetRArrayAt(CompRecordVar) : nullptr;
  return a && a->ElemCount > 0 ? a->ElemPtr(0) : nullptr;
}
}  // namespace

void TN_RAEditForm::aCompSetParamsExecute() {
  // The record is looked up each time, so the same handler serves static and run-time parameters;
  // with no record the present view stays.
  auto* r = static_cast<TN_RCompBase*>(FirstRecord(CompRecordVar));
  if (!r) return;
  ArrayView(1, &r->CSetParams, "arrayof TN_OneSetParam", "CSetParams", "TN_SetParamsFormDescr");
}

void TN_RAEditForm::aCompUserParamsExecute() {
  auto* r = static_cast<TN_RCompBase*>(FirstRecord(CompRecordVar));
  if (!r) return;
  ArrayView(2, &r->CCompBase.CBUserParams, "arrayof TN_OneUserParam", "CCompBase.CBUserParams",
            "TN_UserParamsFormDescr");
}

void TN_RAEditForm::aCompExportParamsExecute() {
  auto* r = static_cast<TN_RCompBase*>(FirstRecord(CompRecordVar));
  if (!r) return;
  ArrayView(8, &r->CCompBase.CBExpParams, "arrayof TN_ExpParams", "CCompBase.CBExpParams", "TN_ExpParamsFormDescr");
  // The run and view actions are worked out again from the export flags each time this view opens.
  SetViewActions();
}

void TN_RAEditForm::aCompCommonParamsExecute() {
  RecordView(3, "TN_RCompBaseFormDescr");
}

void TN_RAEditForm::aCompLayoutParamsExecute() {
  RecordView(4, {});
}

void TN_RAEditForm::aCompCoordsParamsExecute() {
  RecordView(5, "TN_RCoordsFormDescr");
}

void TN_RAEditForm::aCompPanelParamsExecute() {
  // The cast to TN_RCompVis below is valid only for a visual component, so the class is tested
  // first.
  if (!dynamic_cast<TN_UDCompVis*>(EditedUDObj)) return;
  auto* r = static_cast<TN_RCompVis*>(FirstRecord(CompRecordVar));
  if (!r) return;
  ArrayView(6, &r->CPanel, "arrayof TN_CPanel", "CPanel", "TN_CPanelFormDescr");
}

void TN_RAEditForm::aCompIndivParamsExecute() {
  // For this class the individual view edits an array field of the record, so it goes through
  // ArrayView instead of RecordView.
  if (TN_UDBase::CI(EditedUDObj) == 121) {
    auto* r = static_cast<TN_RCalcUParams*>(FirstRecord(CompRecordVar));
    if (!r) return;
    ArrayView(7, &r->CVElems, "arrayof TN_CalcUParamsElem", "CCalcUParams.CVElems", "TN_CalcUParamsElemFormDescr");
    return;
  }
  const std::string descr = IndivDescr(EditedUDObj);
  if (descr.empty()) {  // a class without its own view: the grid stays
    CurView = 7;
    ShowStatus(ViewPrefix + g_views[6].Suffix);
    aCompIndivParams->setChecked(true);
    return;
  }
  RecordView(7, descr);
}

void TN_RAEditForm::ShowCurView() {
  // Keeps the index into the handler list within 0..7.
  if (CurView < 1 || CurView > 8) return;
  void (TN_RAEditForm::*handlers[8])() = {
      &TN_RAEditForm::aCompSetParamsExecute,    &TN_RAEditForm::aCompUserParamsExecute,
      &TN_RAEditForm::aCompCommonParamsExecute, &TN_RAEditForm::aCompLayoutParamsExecute,
      &TN_RAEditForm::aCompCoordsParamsExecute, &TN_RAEditForm::aCompPanelParamsExecute,
      &TN_RAEditForm::aCompIndivParamsExecute,  &TN_RAEditForm::aCompExportParamsExecute};
  (this->*handlers[CurView - 1])();
}

// Switches the form between the component's own parameters and its run-time copy, then shows the
// same view on the new data. The action's caption names what the next press will show.
void TN_RAEditForm::aDebToggleStatDynExecute() {
  auto* comp = N_AsComp(EditedUDObj);
  if (!comp) return;
  ViewStatic = !ViewStatic;
  auto setStatic = [&] {
    // Gives back the run-time array when leaving it; the edited slot is then the component's own.
    ReleaseDynSlot();
    CompRecordVar = K_UDRArraySlot(comp);
    aDebToggleStatDyn->setProperty("imageIndex", 57);
    aDebToggleStatDyn->setText("View Dynamic Params");
  };
  if (ViewStatic) {
    setStatic();
    ViewPrefix = "Static Params";
  } else if (comp->DynParams) {
    ReleaseDynSlot();
    // The form takes its own reference, so the run-time array stays alive while it is shown, even
    // if the component lets go of it.
    K_PutRArrayAt(&DynSlot, TK_RArray::AAddRef(comp->DynParams));
    CompRecordVar = &DynSlot;
    aDebToggleStatDyn->setProperty("imageIndex", 58);
    aDebToggleStatDyn->setText("View/Edit Static Params");
    ViewPrefix = "Dynamic Params";
  } else {
    // With no run-time parameters the flip is taken back, and the prefix tells the user why
    // nothing changed: "Only Static Params, Common", for instance.
    ViewStatic = true;
    setStatic();
    ViewPrefix = "Only Static Params";
  }
  ShowCurView();
}

void TN_RAEditForm::aCompViewExecuteExecute() {
  ShowStatus("");
  if (!EditedUDObj || !N_MEGlobObj || !N_MEGlobObj->GCont) return;
  // Messages from the run go to this form's status line through the callback.
  N_MEGlobObj->GCont->ExecuteRootComp(EditedUDObj, 0, nullptr, this, [this](const std::string& s) { ShowStatus(s); });
}

void TN_RAEditForm::aCompViewMainExecute() {
  // An empty hook makes the action do nothing.
  if (const auto& run = N_UObjHooks().RunCompAndShowResult) run(EditedUDObj, this);
}

void TN_RAEditForm::aCompViewByCurAuxExecute() {
  // The component runs first, because the file shown below is the one named in the drawing context
  // after that run.
  aCompViewExecuteExecute();
  auto* comp = N_AsComp(EditedUDObj);
  if (!comp || !N_MEGlobObj || !N_MEGlobObj->GCont) return;
  const std::string file = N_MEGlobObj->GCont->GCExpFName;
  // No file name means there is nothing to open.
  if (file.empty()) return;
  const uint8_t flags = comp->GetExportFlags(nullptr);
  if ((flags & 8) && N_MEGlobObj->AuxPictViewer == 0) {
    // the results raster window (a new one with Shift held)
    static TN_RastVCTForm* rastForm = nullptr;
    TN_RastVCTForm* f = N_ShiftHeld() ? N_CreateRastVCTForm(this) : N_GetRastVCTFormInVar(&rastForm, this);
    N_ViewRasterFile(f, file);
    f->show();
  } else if (flags & 0x10) {
    // The numbers match the docViewers list in SetViewActionsByFlags and the combo box in
    // aCompViewSetCurAuxExecute; all three must keep the same order.
    switch (N_MEGlobObj->AuxDocViewer) {
      case 0:
        K_ShellExecute("open", file, 1, nullptr, "", "");
        break;
      case 1:
        N_OpenDocInWord(file);
        break;
      case 2:
        // Tested before loading, so the file is not read when nothing can show it.
        if (const auto& show = N_UObjHooks().ShowPlainText) {
          p3::TStringList text;
          text.LoadFromFile(file);
          show(file, text.Text(), this);
        }
        break;
      default:
        break;
    }
  }
}

void TN_RAEditForm::aCompViewSetCurAuxExecute() {
  auto* comp = N_AsComp(EditedUDObj);
  if (comp && N_MEGlobObj) {
    const uint8_t flags = comp->GetExportFlags(nullptr);
    if (flags & 8) {
      // Pictures have a single viewer, so there is nothing to ask and the component is run and
      // shown at once.
      N_MEGlobObj->AuxPictViewer = 0;
      aCompViewByCurAuxExecute();
    } else if (flags & 0x10) {
      TN_EditParamsForm* f = N_CreateEditParamsForm(200, this);
      f->AddComboBox("Aux Document Viewer:", {" View in Ext. Browser ", " View in MS Word ", " View Source Text "},
                     N_MEGlobObj->AuxDocViewer);
      const bool ok = f->ShowSelfModal() == 1;
      // The choice must be read before the dialog is deleted on the next line.
      const int32_t item = f->TN_EPControls[0].EPItemIndex;
      delete f;
      // A cancelled dialog leaves the stored viewer as it was and runs nothing.
      if (ok) {
        N_MEGlobObj->AuxDocViewer = item;
        aCompViewByCurAuxExecute();
      }
    }
  }
  // Refreshes the caption and image of the viewer action from the choice just made.
  SetViewActions();
}

void TN_RAEditForm::aEdCreateSetParamsExecute() {
  auto* comp = N_AsComp(EditedUDObj);
  TN_RCompBase* p = comp ? comp->GetStaticParams() : nullptr;
  if (!p) return;
  // Starts the settings with one element, because an empty array would count as missing in
  // PrepCompViews.
  SetArrayField(p->CSetParams, K_RCreateByTypeName("TN_OneSetParam", 1));
  // The view and create actions change places here, keeping the rule of PrepCompViews without
  // running it again.
  aCompSetParams->setVisible(true);
  aEdCreateSetParams->setVisible(false);
  aCompSetParamsExecute();
}

void TN_RAEditForm::aEdCreateUserParamsExecute() {
  auto* comp = N_AsComp(EditedUDObj);
  TN_RCompBase* p = comp ? comp->GetStaticParams() : nullptr;
  if (!p) return;
  // The same steps as for the settings: a one-element array goes into the static parameters, then
  // its view opens.
  SetArrayField(p->CCompBase.CBUserParams, K_RCreateByTypeName("TN_OneUserParam", 1));
  aCompUserParams->setVisible(true);
  aEdCreateUserParams->setVisible(false);
  aCompUserParamsExecute();
}

void TN_RAEditForm::aEdCreatePanelParamsExecute() {
  auto* vis = dynamic_cast<TN_UDCompVis*>(EditedUDObj);
  if (!vis) {
    ShowStatus("Is not Visual Component!");
    return;
  }
  // Called for its effect on the component; the returned value is not used.
  vis->GetPanel();
  // The owner is told with mode 0 before the new view opens.
  if (OnApply) OnApply(this, 0);
  aCompPanelParams->setVisible(true);
  aEdCreatePanelParams->setVisible(false);
  aCompPanelParamsExecute();
}

void TN_RAEditForm::aEdCreateExportParamsExecute() {
  auto* comp = N_AsComp(EditedUDObj);
  if (!comp) return;
  // The view opens only after this call, as it edits the export array in the component's record.
  N_CreateExpParams(comp);
  aCompExportParams->setVisible(true);
  aEdCreateExportParams->setVisible(false);
  aCompExportParamsExecute();
}

void TN_RAEditForm::aDebEditCompSPLTextExecute() {
  auto* comp = N_AsComp(EditedUDObj);
  // Null in three cases, all reported alike: no component, no SPL unit, or a unit that is not a
  // string list.
  auto* unit = comp ? dynamic_cast<TK_UDStringList*>(comp->SPLUnit) : nullptr;
  if (!unit) {
    ShowStatus("SPL Unit is not defined");
    return;
  }
  TN_InfoForm* info = N_GetInfoForm();
  info->ShowStrings(unit->SL);
  info->show();
}

void TN_RAEditForm::aDebClearSelfRTIExecute() {
  auto* comp = N_AsComp(EditedUDObj);
  if (!comp) return;
  comp->FreeSPLUnit();
  ShowStatus("Self RTI Cleared OK");
}

void TN_RAEditForm::aDebTmpAction1Execute() {
  ShowStatus("Tmp Action 1");
  // Refreshes CurField for the grid's present position; without a column the first status text
  // stays.
  GetCurFieldInfo();
  if (!CurField.Column) return;
  const TK_RAFColumn& c = *CurField.Column;
  // The sign is tested before the conversion to size_t, where -1 would turn into a huge index.
  // Outside the list the parameters are shown as empty.
  const bool slot = c.VEIndex >= 0 && size_t(c.VEIndex) < c.VEList.size();
  ShowStatus("EdUserPar: " + (slot ? c.VEList[size_t(c.VEIndex)].EditorParams : std::string()));
}
