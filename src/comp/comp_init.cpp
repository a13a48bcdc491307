// The drawing components' start-up (see comp_init.h).
#include "comp/comp_init.h"

#include <cstring>

#include "atlas/document_services.h"
#include "atlas/hooks.h"
#include "comp/action_component.h"
#include "comp/chart_components.h"
#include "comp/component_vis.h"
#include "comp/document_fragments.h"
#include "comp/export_component.h"
#include "comp/function_plots.h"
#include "comp/histogram_diagram.h"
#include "comp/hooks.h"
#include "comp/legends.h"
#include "comp/job_components.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "comp/query_component.h"
#include "comp/text_boxes.h"
#include "comp/user_params.h"
#include "draw/hooks.h"
#include "tree/type_codes.h"

namespace {

// A minimal entry for the table of test functions; N_FindTestFunc finds it by its name.
int32_t TestFunc1() {
  return 0;
}

// N_AsComp gives null for a null object or one without the component bit, and dynamic_cast passes
// that null on. The hooks below therefore need a single null test for all of these cases.
TN_UDCompVis* AsVis(TN_UDBase* Obj) {
  return dynamic_cast<TN_UDCompVis*>(N_AsComp(Obj));
}

// Fills the table with lambdas that capture nothing, so it can be copied and kept for the whole
// program. An object that is no component gets a neutral answer, such as null, 0 or an empty text,
// and the setters then do nothing.
TN_CompHooks CompHooks() {
  TN_CompHooks H;
  H.IsComp = [](TN_UDBase* C) { return N_IsComp(C); };
  H.IsVisual = [](TN_UDBase* C) { return AsVis(C) != nullptr; };
  H.GetGCont = [](TN_UDBase* C) -> TN_GlobCont* {
    TN_UDCompBase* K = N_AsComp(C);
    return K ? K->GCont : nullptr;
  };
  H.SetGCont = [](TN_UDBase* C, TN_GlobCont* G) {
    if (TN_UDCompBase* K = N_AsComp(C)) K->GCont = G;
  };
  H.GetExpParams = [](TN_UDBase* C, TN_ExpParams* P) {
    TN_UDCompBase* K = N_AsComp(C);
    // Without a component the choice ends as in TN_UDCompBase::GetExpParams: the caller's P, else
    // the shared defaults. The result is not null in that case.
    return K ? K->GetExpParams(P) : P ? P : &N_DefExpParams;
  };
  H.GetExportFlags = [](TN_UDBase* C, TN_ExpParams* P) -> uint8_t {
    TN_UDCompBase* K = N_AsComp(C);
    return K ? K->GetExportFlags(P) : 0;
  };
  H.PrepRootComp = [](TN_UDBase* C) {
    if (TN_UDCompBase* K = N_AsComp(C)) K->PrepRootComp();
  };
  // No null test is needed in these three hooks, since the static functions return at once for a
  // null component.
  H.InitSubTreeRunTime = [](TN_UDBase* C, uint8_t Flags) { TN_UDCompBase::InitSubTreeRunTime(N_AsComp(C), Flags); };
  H.ExecSubTree = [](TN_UDBase* C) { TN_UDCompBase::ExecSubTree(N_AsComp(C)); };
  H.ClearSubTreeRunTime = [](TN_UDBase* C) { TN_UDCompBase::ClearSubTreeRunTime(N_AsComp(C)); };
  H.DemandsPrep = [](TN_UDBase* C) {
    // A flag set since the last run is in the static params only: either
    // record asks for the fresh copy.
    TN_UDCompBase* K = N_AsComp(C);
    if (!K) return false;
    TN_RCompBase* Cur = K->GetCurParams();
    TN_RCompBase* Stat = K->GetStaticParams();
    return (Cur && (Cur->CCompBase.CBFlags1 & N_cbfFreshCopy)) || (Stat && (Stat->CCompBase.CBFlags1 & N_cbfFreshCopy));
  };
  H.MarkRunRoot = [](TN_UDBase* C) {
    // The same bit that PrepRootComp sets. InitSubTreeRunTime leaves the run-time copy of a
    // component that carries it alone, so the copy should be in place before the mark.
    if (TN_UDCompBase* K = N_AsComp(C)) K->CRunFlags |= 1;
  };
  H.SetPixRect = [](TN_UDBase* C, const TRect& R) {
    if (TN_UDCompVis* V = AsVis(C)) V->CompPixRect = R;
  };
  H.GetCompSize = [](TN_UDBase* C, TFPoint& SizeMm, TPoint& SizePix, float Res) -> uint8_t {
    TN_UDCompVis* V = AsVis(C);
    return V ? V->GetCompSize(SizeMm, SizePix, Res) : 0;
  };
  H.AddImageToHTML = [](TN_UDBase* C, const std::string& Attrs, TN_GlobCont& G) {
    if (TN_UDCompBase* K = N_AsComp(C)) K->AddImageToHTML(Attrs, &G);
  };
  H.GetMSOProcResult = [](TN_UDBase* C, const std::string& Code) {
    std::string R;
    if (TN_UDCompBase* K = N_AsComp(C)) K->GetMSOProcResult(Code, R);
    return R;
  };
  H.WordFragmFlags = [](TN_UDBase* C) -> uint32_t {
    auto* F = dynamic_cast<TN_UDWordFragm*>(N_AsComp(C));
    const TN_CWordFragm* P = F ? F->GetCurCWordFragm() : nullptr;
    return P ? P->WFFlags : 0;
  };
  H.CompParams = [](TN_UDBase* C, bool RunTime) -> TK_RArray* {
    TN_UDCompBase* K = N_AsComp(C);
    if (!K) return nullptr;
    // Both arrays remain the component's own. The run-time one is null until a copy has been made,
    // and a pointer to it goes stale at the next preparation.
    return RunTime ? K->DynParams : K->R.get();
  };
  H.SetStarterComp = [](TN_UDBase* C, TN_UDBase* Starter) {
    if (TN_UDCompBase* K = N_AsComp(C)) K->StarterComp = Starter;
  };
  return H;
}

TN_LayerCoordsHooks LayerCoordsHooks() {
  TN_LayerCoordsHooks H;
  H.IsCompVis = [](TN_UDBase* Obj) { return AsVis(Obj) != nullptr; };
  H.GetCompVisCoords = [](TN_UDBase* Comp) {
    TN_CompVisCoords R;
    TN_UDCompVis* V = AsVis(Comp);
    TN_CompCoords* C = V ? V->GetStaticCompVis() : nullptr;
    // An object without visual coordinates yields a default record, which the caller cannot tell
    // from real coordinates; IsCompVis answers that question.
    if (!C) return R;
    R.P[0] = C->CCPos;
    R.P[1] = C->CCFarPos;
    // The order is near X, near Y, far X, far Y. SetCompVisCoords has to unpack it in the same
    // order, or units would move to another coordinate.
    R.Units[0] = C->CCPosUnitX;
    R.Units[1] = C->CCPosUnitY;
    R.Units[2] = C->CCFarUnitX;
    R.Units[3] = C->CCFarUnitY;
    return R;
  };
  H.SetCompVisCoords = [](TN_UDBase* Comp, const TN_CompVisCoords& R) {
    TN_UDCompVis* V = AsVis(Comp);
    // The static record is written, so a run-time copy that already exists keeps the old
    // coordinates until the next preparation.
    TN_CompCoords* C = V ? V->GetStaticCompVis() : nullptr;
    if (!C) return;
    C->CCPos = R.P[0];
    C->CCFarPos = R.P[1];
    C->CCPosUnitX = R.Units[0];
    C->CCPosUnitY = R.Units[1];
    C->CCFarUnitX = R.Units[2];
    C->CCFarUnitY = R.Units[3];
  };
  H.CopyCompVisParams = [](TN_UDBase* Dst, TN_UDBase* Src) {
    TN_UDCompVis *D = AsVis(Dst), *S = AsVis(Src);
    TN_CompCoords *DC = D ? D->GetStaticCompVis() : nullptr, *SC = S ? S->GetStaticCompVis() : nullptr;
    // The whole record is copied, more than SetCompVisCoords writes: CCUserRect and CCUCoordsType
    // go along with the positions and units. Nothing happens unless both objects have a record.
    if (DC && SC) std::memcpy(DC, SC, sizeof(TN_CompCoords));
  };
  H.SetCompUserRect = [](TN_UDBase* Comp, const TFRect& U) {
    TN_UDCompVis* V = AsVis(Comp);
    if (TN_CompCoords* C = V ? V->GetStaticCompVis() : nullptr) C->CCUserRect = U;
  };
  return H;
}

TK_QzCompUserParsHooks UserParsHooks() {
  TK_QzCompUserParsHooks H;
  // the static parameters, as the setters: what the builders fill is what
  // the component's next run copies (its run-time copy of an earlier run
  // would be overwritten by that copy)
  H.GetUserParValue = [](TN_UDBase* Comp, const std::string& Name) -> TK_RArray* {
    TN_UDCompBase* K = N_AsComp(Comp);
    return K ? K->GetStaticUserParValue(Name) : nullptr;
  };
  H.SetUserParStr = [](TN_UDBase* Comp, const std::string& Name, const std::string& Value) {
    // A name that is unknown, or a parameter that is not a text, is passed over without a message;
    // so is a wrong type in the integer setter below.
    if (TN_UDCompBase* K = N_AsComp(Comp)) K->SetStaticUserParStr(Name, Value);
  };
  H.SetUserParInt = [](TN_UDBase* Comp, const std::string& Name, int32_t Value) {
    if (TN_UDCompBase* K = N_AsComp(Comp)) K->SetStaticUserParInt(Name, Value);
  };
  return H;
}

}  // namespace

// Hands over complete tables, built anew on each call. No component is created or touched, so the
// call needs no tree.
void N_InstallCompHooks() {
  N_SetCompHooks(CompHooks());
  N_SetLayerCoordsHooks(LayerCoordsHooks());
  K_SetQzCompUserParsHooks(UserParsHooks());
  K_SetQzWordDocHooks({.NewDoc = [] { return N_NewQzWordDoc(); }});
  // every visual component (a TN_UDCompVis or a descendant) is the atlas's
  // picture, system type 34
  K_SetQzVisCompHooks({.IsVisComp = [](const TN_UDBase* obj) { return dynamic_cast<const TN_UDCompVis*>(obj) != nullptr; }});
}

// Becomes true at the start of step 22, not after step 25, so it does not show that the later
// steps have run.
bool N_CompLayerInitDone = false;

void N_InitCompLayerStep(int Step) {
  switch (Step) {
    case 22:
      // Set before the registrations, so code called from them already sees true.
      N_CompLayerInitDone = true;
      K_RegisterUDClass(N_UDCompBaseCI, TN_UDCompBase::ClassRef, "BaseComp");
      K_RegisterUDClass(N_UDCompVisCI, TN_UDCompVis::ClassRef, "VisualComp");
      N_RegTestFunc("TestFunc1", &TestFunc1);
      N_InitPanelComp();      // 131
      N_RegisterTextComps();  // 132, 137, 150
      // 135 "Picture" and 136 "DIB" of the Qt part, when it is installed.
      if (const auto& guiClasses = N_CompGuiClassHooks().RegisterClasses) guiClasses();
      N_InitActionComp();  // 154
      K_RegisterUDClass(N_UDExpCompCI, TN_UDExpComp::ClassRef, "ExpComp");
      // Step 23 gives the "TN_C2DLHStyle" initialiser again, under the same type name and with the
      // same function.
      N_RegisterChartComps();       // 141 to 145, 148, 149 (and the "TN_C2DLHStyle" elements)
      N_RegisterLegendComps();      // 133, 129
      N_RegisterPlotComps();        // 146, 147
      N_RegisterHistDiagramComp();  // 151
      // Within this step the tables come after the class registrations, so the hooks become
      // reachable when the classes of the step are in the table.
      N_InstallCompHooks();
      break;
    case 23:
      // The histogram styles' initialiser, then the two-page histogram's
      // dynamic picture.
      K_RegRAInitFunc("TN_C2DLHStyle", &N_InitC2DLHStyleElems);
      // Shares its procedure with "JustCreate" of step 25; the two differ in name only.
      N_RegDynPictProc("LinHist_2Page", &N_DynPictJustCreate);
      break;
    case 25:
      // The components that act: 113, 115, 118, 119 (the Qt part's, when
      // installed) and 121, the document fragments, then "JustCreate".
      N_InitQueryComp();
      N_InitJobComps();
      if (const auto& dynPict = N_CompGuiClassHooks().RegisterDynPictClass) dynPict();
      N_RegisterFragmentComps();  // 155, 160, 161
      N_RegDynPictProc("JustCreate", &N_DynPictJustCreate);
      break;
    default:
      break;
  }
}

void N_InitCompLayer() {
  // Runs the three steps back to back in ascending order. Step 24 has no case above and would do
  // nothing.
  for (int step : {22, 23, 25}) N_InitCompLayerStep(step);
}

void N_InitCompLayerMapLayers() {
  // Not part of N_InitCompLayer, so class 134, which DrawMapLayersOfDir looks for, needs this
  // separate call.
  N_InitMapLayerComp();
}
