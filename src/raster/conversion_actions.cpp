// The map-conversion action procedures and their registration table.
#include "raster/conversion_actions.h"

#include "base/not_set.h"
#include "base/text_scan.h"
#include "comp/action_component.h"
#include "comp/component_vis.h"
#include "draw/layer_coords.h"
#include "draw/map_editor_state.h"
#include "geo/convertor_host.h"
#include "geo/projections.h"
#include "geo/status_texts.h"
#include "geo/warps.h"
#include "geom/affine.h"
#include "geom/text_forms.h"
#include "platform/format.h"
#include "raster/hooks.h"
#include "raster/raster_frame.h"
#include "tree/record_array.h"

namespace {

// Prepares the matrix conversion from CAParStr1 (NX, NY), CARArray3 (the
// nodes, made regular when absent) and CAFRect; the error code, 0 success.
int32_t PrepMatrConv(const TN_CActionFields& F, TN_MatrConvObj& M) {
  TN_ActParStr P(F.Str("CAParStr1"));
  const int32_t NX = P.Int(), NY = P.Int();
  TK_RArray* Nodes = F.RArray("CARArray3");
  if (Nodes && Nodes->ElemSize != int32_t(sizeof(TFPoint))) Nodes = nullptr;
  int32_t Res = M.Init(NX, NY, F.FRect("CAFRect"), nullptr);
  if (Res != 0) return Res;
  if (Nodes) {
    int32_t Cols = 0, Rows = 0;
    TK_RArray::AColsRows(Nodes, Cols, Rows);
    if (Cols != M.MNX || Rows != M.MNY) return 10;
    M.MPNodes = static_cast<TFPoint*>(Nodes->ElemPtr(0));
    return M.Check(true);
  }
  TK_RArray* New = K_RCreateByTypeName("TFPoint", 0, 0);
  New->ASetColsRows(M.MNX, M.MNY, true);
  F.SetRArray("CARArray3", New);
  TK_RArray::ARelease(New);
  Nodes = F.RArray("CARArray3");
  if (!Nodes) return 4;  // the part has no node matrix field
  M.MPNodes = static_cast<TFPoint*>(Nodes->ElemPtr(0));
  M.SetRegularNodes();
  return 0;
}

// The action parameters the convertor window works on, from an action part:
// the source and destination folders (CAUDBase1, CAUDBase2), the map root
// (CAUDBase3, also the component the window shows), the node counts
// (CAParStr1), the coefficient text (CAParStr2), the envelope (CAFRect) and
// the node matrix (CARArray3, one reference taken).
void ReadNLConvParams(void* Part, TN_NLConvActParams& P) {
  if (!Part) return;
  TN_CActionFields F(Part);
  P.SrcDir = F.UDBase("CAUDBase1");
  P.DstDir = F.UDBase("CAUDBase2");
  P.MapRoot = F.UDBase("CAUDBase3");
  P.DispComp = P.MapRoot;
  P.NXNYText = F.Str("CAParStr1");
  P.CoefsText = F.Str("CAParStr2");
  P.EnvRect = F.FRect("CAFRect");
  P.Nodes = F.RArray("CARArray3");
  TK_RArray::AAddRef(P.Nodes);
}

// An action component as the non-linear convertor window sees it, kept in
// the component's second slot while the window may use it: its current
// and static parameters and its node matrix (the one ConvCoords1 prepared
// in the first slot, else its own made from the current parameters).
class TN_ActNLConvComp : public TN_NLConvCompIntf {
public:
  TN_ActNLConvComp(TN_UDBase* Comp, void* CurPart) {
    TN_MatrConvObj* Kept = nullptr;
    if (TN_ActObjSlot* S = N_ActKeptSlot(Comp, 1)) Kept = S->Get<TN_MatrConvObj>();
    if (!Kept && CurPart) (void)PrepMatrConv(TN_CActionFields(CurPart), Own);
    Matr = Kept ? Kept : &Own;
    ReadNLConvParams(CurPart, Cur);
    auto* A = dynamic_cast<TN_UDAction*>(Comp);
    ReadNLConvParams(A ? A->GetStaticCAction() : nullptr, Static);
  }
  ~TN_ActNLConvComp() override {
    TK_RArray::ARelease(Cur.Nodes);
    TK_RArray::ARelease(Static.Nodes);
  }
  TN_ActNLConvComp(const TN_ActNLConvComp&) = delete;
  TN_ActNLConvComp& operator=(const TN_ActNLConvComp&) = delete;
  TN_NLConvActParams& CurActParams() override { return Cur; }
  TN_NLConvActParams& StaticActParams() override { return Static; }
  TN_MatrConvObj& MatrConv() override { return *Matr; }

private:
  TN_NLConvActParams Cur, Static;
  TN_MatrConvObj Own;
  TN_MatrConvObj* Matr = nullptr;
};

// The component's convertor view, made on the first call (a window that
// is open keeps the one it was given).
void PrepNLConvComp(TN_UDBase* Comp, void* CurPart) {
  TN_ActObjSlot* S = N_ActKeptSlot(Comp, 2);
  if (S && !S->Get<TN_ActNLConvComp>()) S->Make<TN_ActNLConvComp>(Comp, CurPart);
}

}  // namespace

TN_NLConvCompIntf* N_ActNLConvComp(TN_UDBase* Comp) {
  TN_ActObjSlot* S = N_ActKeptSlot(Comp, 2);
  return S ? S->Get<TN_ActNLConvComp>() : nullptr;
}

void N_ConvCoords1(void* ActionPart, TN_UDBase*& Comp, int32_t /*Aux*/) {
  TN_CActionFields F(ActionPart);
  const int32_t Op = F.Operation(), Level = F.ProtLevel();
  int32_t Flags = F.Flags();
  const int32_t Channel = TN_ActParStr(F.Str("CAParStr3")).IntOr(0);
  p3::TStringList Lines;
  // The matrix conversion lives in the component's slot while it is used
  // (here when the component keeps none) and goes at the end.
  TN_ActObjSlot Local;
  TN_ActObjSlot* Slot = N_ActKeptSlot(Comp, 1);
  if (!Slot) Slot = &Local;
  auto FreeMatr = [Slot] { Slot->Free(); };
  auto NewMatr = [Slot]() -> TN_MatrConvObj& { return Slot->Make<TN_MatrConvObj>(); };
  if (Op == 5) {
    const int32_t Code = PrepMatrConv(F, NewMatr());
    if (Code <= 0) {
      PrepNLConvComp(Comp, ActionPart);
      if (const auto& Show = N_ActionWindowHooks().ShowNLConvForm) Show(Comp, nullptr);
      N_ShowStatusText("3Rects Editor Started");
    } else {
      N_ShowStatusText(p3::Format("PrepMatr Error = %d", Code));
    }
    return;
  }
  TN_UDBase* SrcDir = F.UDBase("CAUDBase1");
  TN_UDBase* DstDir = F.UDBase("CAUDBase2");
  TN_UDBase* MapRoot = F.UDBase("CAUDBase3");
  if (!SrcDir) return N_ShowStatusText("No SrcCObjDir");
  if (!DstDir) return N_ShowStatusText("No DstCObjDir");
  if (Level >= 1) {
    Lines.Add("");
    Lines.Add(" Convert CObj from " + SrcDir->ObjName.str() + " to " + DstDir->ObjName.str());
  }
  N_ShowStatusText("Begin Converting...");
  if (Op == 0) Flags &= ~0x10;
  const std::string Coefs = F.Str("CAStr1");
  TN_AffCoefs4 C4{};
  TN_AffCoefs6 C6{};
  TN_AffConvObj Aff;
  TN_GeoProjObj Proj;
  TN_DPConvFunc Conv;
  switch (Op) {
    case 1: {
      if (Coefs.empty()) return N_ShowStatusText("No Aff Coefs");
      if (Level >= 1) Lines.Add(" Coefs: " + Coefs);
      std::string T = Coefs;
      N_ScanAffCoefs6(T, C6);
      if (C6.CXX == N_NotADouble) return N_ShowStatusText("Bad Aff Coefs");
      Aff.PAffCoefs6 = &C6;
      Conv = Aff.ConvFunc();
      break;
    }
    case 2:
      // The piecewise conversion reads its data from a record-array object
      // that is not among the inputs.
      return N_ShowStatusText("Bad UDData");
    case 3: {
      const std::string T = Coefs + " $060";
      Proj.ParseParams(T);
      Proj.Prepare();
      if (Level >= 1) Lines.Add(" Coefs: " + T);
      Conv = Proj.ConvFunc();
      break;
    }
    case 4: {
      TN_MatrConvObj& M = NewMatr();
      const int32_t Code = PrepMatrConv(F, M);
      if (Code > 0) {
        FreeMatr();
        return N_ShowStatusText(p3::Format("PrepMatr Error = %d", Code));
      }
      if (Level >= 1) Lines.Add(p3::Format("MatrConv: MNX=%d, MNY=%d", M.MNX, M.MNY));
      Conv = M.ConvFunc();
      break;
    }
    case 6: {
      auto* Root = dynamic_cast<TN_UDCompVis*>(MapRoot);
      if (!Root) return N_ShowStatusText("Bad MapRoot!");
      const TFRect U = Root->GetStaticCompVis()->CCUserRect;
      C4 = TN_AffCoefs4{1, -double(U.Left), 1, -double(U.Top)};
      if (Level >= 1) Lines.Add(p3::Format(" Shift by: %.3f  %.3f", C4.SX, C4.SY));
      Aff.PAffCoefs4 = &C4;
      Conv = Aff.ConvFunc();
      break;
    }
    case 7: {
      std::string T = F.Str("CAParStr1");
      TFRect Src{};
      N_ScanFRect(T, Src);
      const TFRect Dst = F.FRect("CAFRect");
      if (Level >= 1) {
        Lines.Add(" Src Rect: " + F.Str("CAParStr1"));
        Lines.Add(" Dst Rect: " + N_FRectToStr(Dst));
      }
      // A source that is not set or has no width or height maps nowhere.
      C4 = Src.Left == N_NotAFloat ? TN_AffCoefs4{} : N_CalcAffCoefs4(Src, Dst);
      if (C4.CX == 0 || C4.CY == 0) return N_ShowStatusText("Bad Aff Coefs");
      Aff.PAffCoefs4 = &C4;
      Conv = Aff.ConvFunc();
      break;
    }
    default:
      break;
  }
  std::string Scale = F.Str("CAParStr2");
  double Coef = N_ScanFloat(Scale);
  if (Coef == N_NotAFloat) Coef = 1.05;
  std::string Names;
  N_ConvUObjsCoords((Flags & 0x10) ? nullptr : SrcDir, DstDir, MapRoot, &Names, Coef, 0, Conv);
  N_ShowStatusText("Converted OK");
  FreeMatr();
  if (Level >= 1) {
    Lines.Add(" CObjNames: " + Names);
    N_ActWriteLines(Channel, Lines);
  }
  if (!(Flags & 0x1000)) N_RedrawAllAndShow(N_ActiveRFrame);
}

void N_NonLinConv1(void* ActionPart, TN_UDBase*& Comp, int32_t /*Aux*/) {
  PrepNLConvComp(Comp, ActionPart);
  if (const auto& Show = N_ActionWindowHooks().ShowNLConvForm) Show(Comp, nullptr);
  N_ShowStatusText("3Rects Editor Started");
}

const std::vector<TN_ActionProcEntry> N_ConversionActionProcs = {
    {"ConvCoords1", &N_ConvCoords1},
    {"NonLinConv1", &N_NonLinConv1},
};
