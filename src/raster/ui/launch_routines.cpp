// The map editor's launch routines and kept forms.
#include "raster/ui/launch_routines.h"

#include <QFontDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

#include "base/shell_execute.h"
#include "base/text_buffer.h"
#include "comp/component_base.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "draw/array_utils.h"
#include "draw/context.h"
#include "draw/document_interface.h"
#include "draw/font_objects.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "draw/tree_utils.h"
#include "draw/ui/form_placement.h"
#include "forms/dialog_routines.h"
#include "forms/frame_descriptions.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/text_editors.h"
#include "geo/coded_layer.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "platform/ui/messages_qt.h"
#include "platform/window_system.h"
#include "raster/component_moving.h"
#include "raster/hooks.h"
#include "raster/object_info_texts.h"
#include "raster/raster_frame.h"
#include "raster/ui/raster_window.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/text_archive.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

// Opens the map editor's windows on objects of the tree and carries edits back into them. A window
// either lives in a variable, such as a slot of N_MEForms, and is reused, or is made fresh when a
// null variable is passed; CreateInVar decides this for the text, raster and browser windows.
// Viewers wrap a bare layer in a temporary panel before the raster window shows it. Editors work
// on a copy or a text, write it into the object when it is applied, and then set the changed flag,
// redraw the active frame, or both. The install routine at the end puts two of the viewers into
// hook tables, so it has to run before those hooks are called.
TN_MEForms N_MEForms;


namespace {

// A window created into a variable (or a fresh one without): stored, given
// the clear-variable action and placed beside its owner.
template <class T, class Create>
T* CreateInVar(T** AVar, TN_BaseForm* AOwner, const std::string& ASuffix, Create ACreate) {
  // A filled variable wins: its window is returned as it is, neither moved nor given to AOwner.
  if (AVar && *AVar) return *AVar;
  T* f = ACreate(AOwner);
  // The variable is still null here, so a failed creation can be tried again by the next call.
  if (!f) return nullptr;
  if (AVar) {
    *AVar = f;
    // The action gets the variable's address, so the variable must outlive the form. Without the
    // clearing, the reuse test above would hand out a window that is gone.
    TN_BaseForm::AddClearVarAction(f, AVar, nullptr, ASuffix);
  }
  N_PlaceFormInWorkArea(f, AOwner);
  return f;
}

bool AsPlainEditor(TN_PlainEditorForm* AForm) {
  return AForm != nullptr;
}

// The read-only set-up of a plain editor showing an object text: its
// buttons and tool bar hidden (when shown), "Buttons" unchecked, the memo
// read-only.
void SetViewOnly(TN_PlainEditorForm* AForm) {
  if (!AsPlainEditor(AForm)) return;
  // Qt's isVisible is true only when the parents are shown too, so the form must already be on
  // screen. N_GetPlainEdFormLines shows a new form before the callers get here.
  for (QWidget* w : {static_cast<QWidget*>(AForm->bnOK), static_cast<QWidget*>(AForm->bnCancel),
                     static_cast<QWidget*>(AForm->bnApply), static_cast<QWidget*>(AForm->ToolBar)})
    if (w && w->isVisible()) w->setVisible(false);
  if (AForm->ButtonsPanel && AForm->ButtonsPanel->isVisible()) AForm->ButtonsPanel->setVisible(false);
  if (AForm->actButtons) AForm->actButtons->setChecked(false);
  // Memo is used without a null test, unlike the buttons and panels: every plain editor form must
  // have one.
  AForm->Memo->setReadOnly(true);
}

void RedrawCurrentFrame() {
  if (N_ActiveRFrame) N_ActiveRFrame->RedrawAllAndShow();
}

// A visual component whose own user rectangle is fixed (user coordinates
// given by the rectangle).
TN_CompCoords* FixedUserRectCoords(TN_UDBase* AObj) {
  // A null AObj passes through the cast as null, so callers may hand in whatever they have.
  auto* v = dynamic_cast<TN_UDCompVis*>(AObj);
  TN_CompCoords* cc = v ? v->GetStaticCompVis() : nullptr;
  return cc && cc->CCUCoordsType == 1 ? cc : nullptr;
}

// The marking action of the frame's "MarkCompGroup", the group made with
// one when the frame has none yet; nullptr when the marking class is not
// registered.
TN_RFAMarkComps* FrameMarkCompsAction(TN_Rast1Frame& AFrame) {
  constexpr const char* kGroupName = "MarkCompGroup";
  constexpr int32_t kMarkCompsClass = 61;
  const int32_t i = AFrame.GetSGroupIndByName(kGroupName);
  if (i >= 0) {
    TN_SGBase* g = AFrame.RFSGroups[size_t(i)];
    // An existing group counts only by its first action; if that is of another class the result is
    // nullptr and the group is left alone.
    return g->GActions.empty() ? nullptr : dynamic_cast<TN_RFAMarkComps*>(g->GActions.front());
  }
  // Tested before the group is made, so an unregistered class leaves no empty group in the frame.
  if (!N_RFAClassRefs[kMarkCompsClass]) return nullptr;
  auto* g = new TN_SGBase(&AFrame);
  g->GName = kGroupName;
  // The group is named and listed before its action is set, so the next call finds it by name
  // instead of adding a second one.
  AFrame.RFSGroups.push_back(g);
  return dynamic_cast<TN_RFAMarkComps*>(g->SetAction(kMarkCompsClass, 0, -1, 0));
}

}  // namespace

// ---------------- kept forms ----------------

bool N_NewFormWanted() {
  // Without the editor's global object the answer is no, and the kept forms are reused. Shift
  // counts only while ShiftForNewForm is on, and its state is read at the moment of the call.
  if (!N_MEGlobObj) return false;
  return N_MEGlobObj->AlwaysNewForms || (N_MEGlobObj->ShiftForNewForm && p3::AsyncKeyDown(p3::VK_SHIFT));
}

// This function and the three after it differ only in form class, factory and action suffix. With
// a null AVar the new window is not stored, so a later call cannot find it here.
TN_PlainEditorForm* N_CreatePlainEdFormInVar(TN_PlainEditorForm** AVar, TN_BaseForm* AOwner) {
  return CreateInVar(AVar, AOwner, "PlainEdForm", &N_GetPlainEditorForm);
}

TN_RichEditorForm* N_CreateRichEdFormInVar(TN_RichEditorForm** AVar, TN_BaseForm* AOwner) {
  return CreateInVar(AVar, AOwner, "RichEdForm", &N_GetRichEditorForm);
}

TN_RastVCTForm* N_CreateRastVCTFormInVar(TN_RastVCTForm** AVar, TN_BaseForm* AOwner) {
  return CreateInVar(AVar, AOwner, "RastForm", &N_CreateRastVCTForm);
}

TN_WebBrForm* N_CreateWebBrFormInVar(TN_WebBrForm** AVar, TN_BaseForm* AOwner) {
  return CreateInVar(AVar, AOwner, "WebBrForm", &N_GetWebBrForm);
}

// A wanted new form is expressed as a null variable: the fresh window then stays out of N_MEForms
// and the kept one remains in its slot. The next three getters work the same way.
TN_PlainEditorForm* N_GetPlainEdForm(TN_BaseForm* AOwner) {
  return N_CreatePlainEdFormInVar(N_NewFormWanted() ? nullptr : &N_MEForms.PlainEdForm, AOwner);
}

TN_RichEditorForm* N_GetRichEdForm(TN_BaseForm* AOwner) {
  return N_CreateRichEdFormInVar(N_NewFormWanted() ? nullptr : &N_MEForms.RichEdForm, AOwner);
}

TN_RastVCTForm* N_GetMERastVCTForm(TN_BaseForm* AOwner) {
  return N_CreateRastVCTFormInVar(N_NewFormWanted() ? nullptr : &N_MEForms.RastForm, AOwner);
}

TN_WebBrForm* N_GetMEWebBrForm(TN_BaseForm* AOwner) {
  return N_CreateWebBrFormInVar(N_NewFormWanted() ? nullptr : &N_MEForms.WebBrForm, AOwner);
}

TN_PlainEditorForm* N_GetPlainEdFormLines(TN_PlainEditorForm** AVar, TN_BaseForm* AOwner) {
  // Must be read before the creation, which fills *AVar. Only a new window is shown; a kept one
  // stays as the user left it.
  const bool existed = AVar && *AVar;
  TN_PlainEditorForm* f = N_CreatePlainEdFormInVar(AVar, AOwner);
  if (f && !existed) f->show();
  return f;
}

TN_PlainEditorForm* N_GetInfoFormLines(TN_BaseForm* AOwner) {
  // The information window does not ask N_NewFormWanted, so its slot is reused even with Shift
  // held.
  return N_GetPlainEdFormLines(&N_MEForms.InfoForm, AOwner);
}

p3::TStringList N_PlainEdLines(const TN_PlainEditorForm* AForm) {
  p3::TStringList lines;
  if (AForm) lines.SetText(AForm->Text());
  return lines;
}

void N_SetPlainEdLines(TN_PlainEditorForm* AForm, const p3::TStringList& ALines) {
  if (!AForm) return;
  std::string text;
  for (int i = 0; i < ALines.Count(); ++i) {
    // Separators go between lines only: "a" and "b" give "a\r\nb" with no line end after the last.
    // An empty list clears the editor.
    if (i > 0) text += "\r\n";
    text += ALines[i];
  }
  AForm->SetText(text);
}

// ---------------- viewing ----------------

void N_ViewUObjInRastForm(TN_UDBase* AObj, TN_RastVCTForm** AVar, TN_BaseForm* AOwner) {
  if (!AObj) return;
  // The order of the tests matters. A map layer is also a visual component, so testing
  // TN_UDCompVis first would show it without the panel that gives it user coordinates. An object
  // of none of these classes opens no window.
  if (dynamic_cast<TN_UCObjLayer*>(AObj))
    N_ViewCObjLayerInRastForm(AObj, AVar, AOwner);
  else if (auto* ml = dynamic_cast<TN_UDMapLayer*>(AObj))
    N_ViewMapLayerInRastForm(ml, AVar, AOwner);
  else if (dynamic_cast<TN_UDCompVis*>(AObj))
    N_ShowCompInRastVCTForm(AObj, AVar, AOwner, AObj->ObjName.str());
  if (!N_ActiveVTreeFrame) return;
  // The window just shown becomes the current one once its events are in.
  p3::ProcessMessages();
  // Processing messages can run handlers that close windows or change the current frame, so both
  // globals are tested again before use.
  if (!N_ActiveRFrame || !N_ActiveVTreeFrame) return;
  if (TN_RFAMarkComps* mark = FrameMarkCompsAction(*N_ActiveRFrame)) {
    mark->MKTreeForm = N_ActiveVTreeFrame;
    N_ActiveVTreeFrame->MarksChanged = true;
  }
}

void N_ViewCObjLayerInRastForm(TN_UDBase* ALayer, TN_RastVCTForm** AVar, TN_BaseForm* AOwner) {
  auto* layer = dynamic_cast<TN_UCObjLayer*>(ALayer);
  if (!layer) return;
  if (N_FRectIsNotSet(layer->WEnvRect)) layer->CalcEnvRect();
  TN_UDPanel* panel = N_CreateCObjTmpPanel(layer);
  // When the window takes the panel, the panel must live on with it. When showing fails nobody
  // else holds it, so the reference is released here.
  if (!N_ShowCompInRastVCTForm(panel, AVar, AOwner, "CObjLayer - " + layer->ObjName.str()))
    TN_UDBase::ReleaseRef(panel);
}

TN_UDCompVis* N_ViewMapLayerInRastForm(TN_UDMapLayer* AML, TN_RastVCTForm** AVar, TN_BaseForm* AOwner) {
  if (!AML) return nullptr;
  const std::string caption = N_MapLayerCaptionPrefix + AML->ObjName.str();
  // A layer with its own fixed rectangle is shown directly. It belongs to the caller, so a failure
  // does not release it, unlike the temporary panel below. The result is the component really
  // shown: the layer, the panel or nullptr.
  if (FixedUserRectCoords(AML)) return N_ShowCompInRastVCTForm(AML, AVar, AOwner, caption) ? AML : nullptr;
  TN_UDPanel* panel = N_CreateTmpMapPanel(AML);
  if (N_ShowCompInRastVCTForm(panel, AVar, AOwner, caption)) return panel;
  TN_UDBase::ReleaseRef(panel);
  return nullptr;
}

TN_UDPanel* N_CreateCObjTmpPanel(TN_UDBase* ACObj) {
  P3_ASSERT(ACObj, "Error!");
  TN_UDMapLayer* ml = N_CreateMapLayer(ACObj, 0);
  // Two wrappings: the coordinates object goes into a new map layer and that layer into the panel,
  // which picks the visible rectangle.
  return N_CreateTmpMapPanel(ml);
}

TN_UDPanel* N_CreateTmpMapPanel(TN_UDMapLayer* AML) {
  P3_ASSERT(AML, "Error!");
  TN_UDPanel* panel = N_CreateUDPanel("TmpMap_" + AML->ObjName.str());
  panel->AddOneChildV(AML);
  // The layer brings its own user rectangle, so the panel's coordinates are left as created.
  if (FixedUserRectCoords(AML)) return panel;
  TFRect rect = N_NotSetFRect;
  TN_UDBase* owner = AML->Owner;
  // Looks at two levels of owners, nearest first, and takes the first fixed user rectangle. The
  // panel is skipped because the layer has just become its child and it has no rectangle of its
  // own yet.
  for (int level = 0; level < 2 && owner; ++level, owner = owner->Owner)
    if (owner != panel) {
      if (const TN_CompCoords* cc = FixedUserRectCoords(owner)) {
        rect = cc->CCUserRect;
        break;
      }
    }
  if (N_FRectIsNotSet(rect)) {
    const TN_CMapLayer* cml = AML->GetStaticCMapLayer();
    auto* layer = cml ? dynamic_cast<TN_UCObjLayer*>(cml->MLCObj.Get()) : nullptr;
    if (layer) {
      if (N_FRectIsNotSet(layer->WEnvRect)) layer->CalcEnvRect();
      // With no rectangle among the owners the layer's own envelope is used, passed through a zoom
      // of 1.1 about the point (0.5, 0.5).
      rect = N_ZoomFRect(layer->WEnvRect, TDPoint{0.5, 0.5}, 1.1);
    }
  }
  // Neither source gave a rectangle, for example for a layer without a coordinates object; the
  // panel then keeps its default coordinates.
  if (N_FRectIsNotSet(rect)) return panel;
  TN_CompCoords* cc = panel->GetStaticCompVis();
  cc->CCUserRect = rect;
  // Type 1 is the value FixedUserRectCoords tests, so from here on the panel itself counts as
  // having a fixed user rectangle.
  cc->CCUCoordsType = 1;
  cc->CCUAspectCoef = 1.0f;
  return panel;
}

void N_ViewUObjIfNoRFrame(TN_UDBase* AObj, TN_RastVCTForm** AVar, TN_BaseForm* AOwner) {
  // Opens a window only when there is no active raster frame and the ShowInRastOnEdit option is
  // on, so an edit does not add windows beside a frame already in use.
  if (!N_ActiveRFrame && N_MEGlobObj && N_MEGlobObj->ShowInRastOnEdit) N_ViewUObjInRastForm(AObj, AVar, AOwner);
}

// ---------------- running a component ----------------

void N_RunCompAndShowResult(TN_UDBase* AComp, TN_BaseForm* AOwner,
                            const std::function<void(const std::string&)>& ANotify) {
  auto* comp = dynamic_cast<TN_UDCompBase*>(AComp);
  if (!comp || !N_MEGlobObj || !N_MEGlobObj->GCont) return;
  // The callback is called once with an empty text before the run, so receivers must accept one.
  if (ANotify) ANotify({});
  TN_GlobCont& g = *N_MEGlobObj->GCont;
  // The component's own export params (the process default without any).
  TN_ExpParams* p = comp->GetExpParams(nullptr);
  // The first matching branch wins. Flags 0x22 take the export branch although 0x02 is set too,
  // and 0x12 shows the raster window without running the 0x10 branch. With none of these bits
  // nothing is run.
  const uint8_t flags = comp->GetExportFlags(nullptr);
  if (flags & (0x20 | 0x40)) {
    // The run gets a copy, so changes it makes to the parameters do not reach the component. The
    // copy starts zeroed, which is also what the run gets when p is null.
    TN_ExpParams copy{};
    if (p) K_MoveSPLData(p, &copy, K_GetSPLTypeCode("TN_ExpParams"), K_mdfCountUDRef);
    // Frees the strings and references held by the copy, also when the run throws.
    p3::ScopeExit freeCopy([&] { K_FreeSPLData(&copy, true, K_GetSPLTypeCode("TN_ExpParams")); });
    g.ExecuteRootComp(comp, 0, &copy, AOwner, ANotify);
  } else if (flags & 0x02) {
    g.GCNotifyProc = ANotify;
    // The callback may refer to the caller's locals, so it must not stay in the global context
    // after this function returns.
    p3::ScopeExit clear([&] { g.GCNotifyProc = nullptr; });
    // Here Shift alone asks for a new window; AlwaysNewForms and ShiftForNewForm are not
    // consulted.
    TN_RastVCTForm** var = p3::AsyncKeyDown(p3::VK_SHIFT) ? nullptr : &N_MEForms.RastForm;
    N_ViewUObjInRastForm(comp, var, AOwner);
  } else if (flags & 0x10) {
    g.ExecuteRootComp(comp, 0, nullptr, AOwner, ANotify);
    // The file name is read from the context after the run; an empty one means there is no file to
    // show, and no browser window is opened.
    if (!g.GCExpFName.empty()) {
      TN_WebBrForm* w = N_GetMEWebBrForm(AOwner);
      if (w) {
        w->show();
        w->Navigate("file://" + g.GCExpFName);
      }
    }
  }
}

// ---------------- Word ----------------

bool N_OpenDocInWord(const std::string& AFileName) {
  std::shared_ptr<TN_WordApp> word;
  // Both a missing hook and a null result from it lead to the shell's "open" command below.
  if (const auto& getWord = N_OfficeHooks().GetWord) {
    bool created = false;
    word = getWord(N_MEGlobObj ? N_MEGlobObj->WordProgID : std::string("Word.Application"), created);
  }
  if (word) {
    word->OpenDocument(AFileName, false, false);
    word->SetVisible(true);
    return true;
  }
  std::string error;
  // By the ShellExecute convention results up to 32 are error codes: 2, file not found, ends in
  // the message, while 33 or more means the file was opened.
  if (K_ShellExecute("open", AFileName, 1, &error, "", "") > 32) return true;
  p3::ShowMessage(error.empty() ? "Cannot open " + AFileName : error);
  return false;
}

// ---------------- texts ----------------

bool N_ApplyEditedText(const std::string& AText) {
  if (!N_MEGlobObj || !N_MEGlobObj->EditedUObj) return false;
  // The text goes to the object EditedUObj names at the time of applying, not to one remembered by
  // the window.
  TN_UDBase* obj = N_MEGlobObj->EditedUObj;
  TK_SerialTextBuf sbuf;
  sbuf.Lines.SetText(AText);
  if (K_CurArchive) K_CurArchive->RefPath = p3::HString("CA:");
  // A failed load returns before the tree nodes are rebuilt, the changed flag is set and the frame
  // is redrawn.
  if (!K_LoadFieldsFromText(obj, sbuf)) return false;
  TN_UDBase::RebuildVNodes(obj, 1, 0);
  N_SetChangedFlag(obj);
  RedrawCurrentFrame();
  return true;
}

bool N_RedrawAfterEdit(TK_RArray* /*ARA*/, int32_t AApplyMode) {
  // Mode 1 is the one mode that does not redraw. The result is true in either case, so this
  // callback does not refuse an apply.
  if (AApplyMode != 1) RedrawCurrentFrame();
  return true;
}

void N_EditUObjAsText(TN_UDBase* AObj, TN_PlainEditorForm** AVar, TN_BaseForm* AOwner) {
  if (!AObj) return;
  // Done before the text window opens, so the raster window, always a new one here, does not come
  // up on top of it.
  N_ViewUObjIfNoRFrame(AObj, nullptr, AOwner);
  TN_PlainEditorForm* f = N_GetPlainEdFormLines(AVar, AOwner);
  if (!f) return;
  p3::TStringList lines;
  N_UObjFieldsTextLines(AObj, lines);
  N_SetPlainEdLines(f, lines);
  // Applying is wired only for a window kept in a variable. The callback captures nothing and
  // finds its object through EditedUObj, so both are set together.
  if (AVar && N_MEGlobObj) {
    N_MEGlobObj->EditedUObj = AObj;
    f->ApplyProc = [](const std::string& AText) { N_ApplyEditedText(AText); };
  }
}

void N_ShowUObjInfo(TN_UDBase* AObj, TN_PlainEditorForm** AVar, TN_BaseForm* AOwner) {
  if (!AObj) return;
  TN_PlainEditorForm* f = N_GetPlainEdFormLines(AVar, AOwner);
  p3::TStringList lines;
  N_UObjInfoLines(AObj, lines);
  // A null form is accepted here, so a failed creation needs no test of its own.
  N_SetPlainEdLines(f, lines);
}

void N_ShowUObjAsText(TN_UDBase* AObj, TN_PlainEditorForm** AVar, TN_BaseForm* AOwner) {
  if (!AObj) return;
  TN_PlainEditorForm* f = N_GetPlainEdFormLines(AVar, AOwner);
  p3::TStringList lines;
  N_UObjFieldsTextLines(AObj, lines);
  N_SetPlainEdLines(f, lines);
  SetViewOnly(f);
}

void N_ShowUObjSysInfo(TN_UDBase* AObj, TN_PlainEditorForm** AVar, TN_BaseForm* AOwner) {
  if (!AObj) return;
  TN_PlainEditorForm* f = N_GetPlainEdFormLines(AVar, AOwner);
  // Starts from the text already in the window, while the other viewers start from an empty list,
  // so N_UObjSysInfoLines is given the earlier lines as well.
  p3::TStringList lines = N_PlainEdLines(f);
  N_UObjSysInfoLines(AObj, lines);
  N_SetPlainEdLines(f, lines);
  SetViewOnly(f);
}

// ---------------- record-array editor ----------------

TN_BaseForm* N_OpenRAEditForm(int32_t AArrayKind, void* ARAVar, const std::string& ATypeName, TN_BaseForm* AOwner,
                              TN_UDBase* AComp, TN_RAEditForm** AFormVar, const std::string& AFormDescrName,
                              const std::string& ACaption) {
  const auto& create = N_RAEditFormHooks().CreateRAEditForm;
  if (!create) return nullptr;
  TN_BaseForm* f = create(AArrayKind, ARAVar, ATypeName, AOwner, AComp, AFormVar, AFormDescrName, &N_RedrawAfterEdit);
  if (!f) return nullptr;
  f->SetCaption(ACaption);
  // A modal run leaves its outcome in ModalResult, where the caller reads it. In the other branch
  // the function returns while the form is still open, and ModalResult keeps its old value.
  if (N_MEGlobObj && N_MEGlobObj->ModalForms) {
    N_MEGlobObj->ModalResult = f->ShowModal();
  } else {
    f->show();
    f->activateWindow();
    f->setFocus();
  }
  return f;
}

TN_BaseForm* N_OpenRAEditFormInGlobVar(int32_t AArrayKind, void* ARAVar, const std::string& ATypeName,
                                       TN_BaseForm* AOwner, TN_UDBase* AComp, const std::string& ACaption) {
  TN_RAEditForm** var = N_NewFormWanted() ? nullptr : &N_MEForms.RAEditForm;
  return N_OpenRAEditForm(AArrayKind, ARAVar, ATypeName, AOwner, AComp, var, {}, ACaption);
}

void N_EditUDRArrayInRAEditForm(TN_UDBase* AObj, TN_BaseForm* AOwner) {
  auto* ra = dynamic_cast<TK_UDRArray*>(AObj);
  // A nil array is not opened, since the element type is read from the array itself.
  if (!ra || !ra->R) return;
  const TK_SPLDataType type = TK_RArray::ElemType(ra->R.get());
  // The editor gets the address of the object's array variable, not a copy, so edits land in the
  // object. For elements of TK_SLSRootItem the type name becomes "arrayof TK_SLSRootItem".
  N_OpenRAEditFormInGlobVar(N_GetTypeArrayKind(type), &ra->R, "arrayof " + K_GetSPLTypeName(type), AOwner, AObj,
                            AObj->ObjName.str());
}

// ---------------- fonts ----------------

namespace {

bool ExecFontDialog(TN_FontDlgValues& V, QWidget* AOwner) {
  // An installed hook replaces the Qt dialog completely, including the filling of V.
  if (const auto& exec = N_FontDialogHooks().Execute) return exec(V, AOwner);
  QFont f(p3::ToQString(V.Face));
  // Qt accepts only positive point sizes; with 0 the font keeps the default size.
  if (V.Size > 0) f.setPointSizeF(V.Size);
  f.setBold(V.Bold);
  f.setItalic(V.Italic);
  f.setUnderline(V.Underline);
  f.setStrikeOut(V.StrikeOut);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, f, AOwner);
  // On cancel V is still untouched. On acceptance all of it but CharSet is replaced, as the Qt
  // dialog has no character set to give back.
  if (!ok) return false;
  V.Size = chosen.pointSizeF();
  V.Face = p3::FromQString(chosen.family());
  V.Bold = chosen.bold();
  V.Italic = chosen.italic();
  V.Underline = chosen.underline();
  V.StrikeOut = chosen.strikeOut();
  return true;
}

}  // namespace

bool N_EditUDLogFontDlg(TN_UDBase* AFont, QWidget* AOwner) {
  auto* obj = dynamic_cast<TN_UDLogFont*>(AFont);
  TN_LogFont* lf = obj ? obj->Font() : nullptr;
  if (!lf) return false;
  TN_FontDlgValues v;
  v.Size = lf->Size;
  v.Face = lf->FaceName.Str();
  v.Bold = lf->Style & 1;
  v.Italic = lf->Style & 2;
  v.Underline = lf->Style & 4;
  if (!ExecFontDialog(v, AOwner)) return false;
  // The record is looked up again because the dialog ran an event loop in which it may have moved.
  lf = obj->Font();
  lf->Size = float(v.Size);
  lf->FaceName.Assign(v.Face);
  // Bold is 1, italic 2 and underline 4, so bold with underline is stored as 5. Strike-out has no
  // bit here and is dropped.
  lf->Style = uint8_t((v.Bold ? 1 : 0) | (v.Italic ? 2 : 0) | (v.Underline ? 4 : 0));
  // The font handle was made from the old values; dropping it lets the new ones take effect.
  obj->DeleteWinHandle();
  N_SetChangedFlag(obj);
  return true;
}

bool N_EditNFontDlg(TN_NFont* AFont, QWidget* AOwner) {
  if (!AFont) return false;
  TN_FontDlgValues v;
  v.Size = AFont->Size;
  v.Face = AFont->FaceName.Str();
  v.CharSet = AFont->LogFont.lfCharSet;
  // A nonzero Weight overrides the Bold flag, so a font with Weight 700 appears in the dialog as
  // not bold.
  v.Bold = AFont->Weight == 0 && AFont->Bold;
  v.Italic = AFont->LogFont.lfItalic;
  v.Underline = AFont->LogFont.lfUnderline;
  v.StrikeOut = AFont->LogFont.lfStrikeOut;
  if (!ExecFontDialog(v, AOwner)) return false;
  AFont->Size = float(v.Size);
  AFont->FaceName.Assign(v.Face);
  AFont->LogFont.lfCharSet = uint8_t(v.CharSet);
  // Choosing bold clears Weight, as the flag counts only when it is 0. Otherwise Weight stays: a
  // font of 700 accepted without bold keeps its 700.
  if (v.Bold) {
    AFont->Weight = 0;
    AFont->Bold = 1;
  } else {
    AFont->Bold = 0;
  }
  AFont->LogFont.lfItalic = v.Italic ? 1 : 0;
  AFont->LogFont.lfUnderline = v.Underline ? 1 : 0;
  AFont->LogFont.lfStrikeOut = v.StrikeOut ? 1 : 0;
  AFont->WinHandle = 0;
  // Only the bare font record is known here, so no object is marked as changed; that is left to
  // the caller.
  RedrawCurrentFrame();
  return true;
}

// ---------------- archive sections ----------------

namespace {

// The "Global Settings" record of a section (SPL TN_ArchSectionParams).
#pragma pack(push, 1)
struct TN_ArchSectionParams {
  uint8_t Flags[6];  // object flags $20, $40, $80, $100, $200, class flag $10000
  K_PackedString FileName;
  K_PackedArray RootItems;  // arrayof TK_SLSRootItem, or nil
};
#pragma pack(pop)
// Six flag bytes and eight for the two references, with no padding. The record is reached by
// casting the array's raw memory, so the size must agree with the SPL type.
static_assert(sizeof(TN_ArchSectionParams) == 14);

// Entry i belongs to Flags[i], so the order must follow the record. Flags[5] is apart because its
// bit lives in ClassFlags, not ObjFlags.
constexpr uint32_t SectionObjFlags[5] = {0x20, 0x40, 0x80, 0x100, 0x200};
constexpr uint32_t JoinedChangedClassFlag = 0x10000;

}  // namespace

bool N_EditArchSectionParams(TN_UDBase* ASection, TN_BaseForm* AOwner) {
  if (!ASection || !N_MEGlobObj) return false;
  // The type of the section root's list (an array of TK_SLSRootItem).
  auto itemsType = [] {
    TK_SPLDataType t = K_GetSPLTypeCode("TK_SLSRootItem");
    // Replaces the low byte of the flags with the array mark, which turns the item type into the
    // type of an array of such items.
    t.TypeFlags = (t.TypeFlags & ~0xFFu) | K_ffArray;
    return t;
  };
  // A one-record array serves as a working copy, so cancelling leaves the section as it was.
  TK_RArray* ra = K_RCreateByTypeName("TN_ArchSectionParams", 1);
  if (!ra) return false;
  p3::ScopeExit release([&] { TK_RArray::ARelease(ra); });
  auto* p = static_cast<TN_ArchSectionParams*>(ra->FirstElemPtr());
  for (int i = 0; i < 5; ++i) p->Flags[i] = (ASection->ObjFlags & SectionObjFlags[i]) ? 1 : 0;
  p->Flags[5] = (ASection->ClassFlags & JoinedChangedClassFlag) ? 1 : 0;
  p->FileName.Assign(ASection->ObjInfo.view());
  void* rootData = K_GetSLSRootData(ASection);
  // A deep copy, so editing the items does not touch the section's own list. Without root data the
  // field stays nil and is not written back later either.
  if (rootData) K_MoveSPLData(rootData, &p->RootItems, itemsType(), K_mdfCountUDRef | K_mdfDeepCopy);

  // the editor's record-array variable: a heap reference to the array, as
  // every record-array field holds it
  p3::HRef var = 0;
  K_PutRArrayAt(&var, ra);
  const bool savedModal = N_MEGlobObj->ModalForms;
  p3::ScopeExit restore([&] { N_MEGlobObj->ModalForms = savedModal; });
  // The code below needs the user's answer, so the editor must run modally whatever the user's
  // setting is; the guard above restores that setting on every way out.
  N_MEGlobObj->ModalForms = true;
  // Reset first, so that an editor that never opens is not mistaken for one accepted earlier. Only
  // 1 counts as accepted.
  N_MEGlobObj->ModalResult = 0;
  N_OpenRAEditForm(1, &var, "TN_ArchSectionParams", AOwner, nullptr, nullptr, "TN_ArchSectionParFormDescr",
                   "Global Settings");
  if (N_MEGlobObj->ModalResult != 1) return false;
  p = static_cast<TN_ArchSectionParams*>(ra->FirstElemPtr());
  for (int i = 0; i < 5; ++i) {
    // Each bit is cleared and then set again if wanted, so unrelated bits survive: 0x61 with the
    // first flag off and the second on becomes 0x41.
    ASection->ObjFlags &= ~SectionObjFlags[i];
    if (p->Flags[i]) ASection->ObjFlags |= SectionObjFlags[i];
  }
  ASection->ClassFlags &= ~JoinedChangedClassFlag;
  if (p->Flags[5]) ASection->ClassFlags |= JoinedChangedClassFlag;
  ASection->ObjInfo = p3::HString(p->FileName.Str());
  // Unlike the copy into the editor, this one overwrites a live list, so K_mdfFreeDest is added to
  // free the old items.
  if (rootData) K_MoveSPLData(&p->RootItems, rootData, itemsType(), K_mdfCountUDRef | K_mdfDeepCopy | K_mdfFreeDest);
  N_SetChangedFlag(ASection);
  return true;
}

std::string N_ReloadArchSectionQuestion(TN_UDBase* ASection) {
  return "Section \"" + (ASection ? ASection->ObjName.str() : std::string()) + "\" is not empty. Reload it ?";
}

bool N_ReloadArchSection(TN_UDBase* ASection) {
  if (!ASection) return false;
  // An empty section is reloaded without asking. A refusal returns false just as a failed load
  // does, so callers cannot tell the two apart.
  if (ASection->DirLength() > 0 && N_MessageDlg(N_ReloadArchSectionQuestion(ASection), 3, 4 + 8, {}) != 1) return false;
  try {
    LoadJoinedSubTree(ASection);
  } catch (const p3::Exception& e) {
    // Only the platform's own exceptions become a message; others pass on to the caller.
    p3::ShowMessage(e.Message());
    return false;
  }
  return true;
}

// ---------------- start-up ----------------

void N_InstallLaunchRoutines() {
  // VIEWUOBJ's raster window: a new one, no owner.
  TN_SysActionHooks sys = N_SysActionHooks();
  sys.ViewUObjInRastForm = [](TN_UDBase* AObj) { N_ViewUObjInRastForm(AObj, nullptr, nullptr); };
  // Setting replaces the whole table, so the installed one is copied and a single member changed;
  // starting from an empty table would drop the hooks others have filled.
  N_SetSysActionHooks(sys);
  // The line actions' coordinates layer in a new raster window.
  TN_ActionWindowHooks windows = N_ActionWindowHooks();
  windows.ViewCObjLayer = [](TN_UDBase* ALayer, TN_BaseForm* AOwner) {
    // The null variable gives a new window for each call, but unlike the hook above the caller's
    // owner form is passed on.
    N_ViewCObjLayerInRastForm(ALayer, nullptr, AOwner);
  };
  N_SetActionWindowHooks(windows);
}
