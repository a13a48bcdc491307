// The function plot and the isolines components (see function_plots.h).
#include "comp/function_plots.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "comp/map_layer.h"
#include "draw/array_utils.h"
#include "draw/context.h"
#include "draw/tree_utils.h"
#include "geo/contours_layer.h"
#include "geo/grid_tables.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "geo/shape_coords.h"
#include "geo/value_matrices.h"
#include "geo/warps.h"
#include "geom/affine.h"
#include "platform/exceptions.h"
#include "platform/scope_exit.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

const TN_UDClassRef TN_UD2DFunc::ClassRef = {"TN_UD2DFunc", &TN_UD2DFunc::NewInstance};
const TN_UDClassRef TN_UDIsoLines::ClassRef = {"TN_UDIsoLines", &TN_UDIsoLines::NewInstance};

namespace {

void PlotSetClass(TN_UDCompVis& C, int32_t Code, int32_t Img) {
  C.ClassFlags = (C.ClassFlags & ~K_UDClassCodeMask) | uint32_t(Code) | N_CompClassBit;
  C.ImgInd = Img;
}

// Stores a counted reference to A into a record-array slot.
void PlotSetSlot(void* Slot, TK_RArray* A) {
  TK_RArray* Old = K_GetRArrayAt(Slot);
  if (Old == A) return;
  K_PutRArrayAt(Slot, TK_RArray::AAddRef(A));
  TK_RArray::ARelease(Old);
}

}  // namespace

// ---------------------------------------------------------------- function plot

TN_UD2DFunc::TN_UD2DFunc() {
  PlotSetClass(*this, N_UD2DFuncCI, 57);
}

TN_UD2DFunc::~TN_UD2DFunc() {
  TK_RArray::ARelease(DFAttribsArray);
}

TN_C2DFunc* TN_UD2DFunc::GetCurC2DFunc() const {
  TN_R2DFunc* P = GetCurParams();
  return P ? &P->C2DFunc : nullptr;
}

void TN_UD2DFunc::BeforeAction() {
  TN_C2DFunc* P = GetCurC2DFunc();
  if (!P || !GCont) return;
  TK_RArray* Funcs = P->DFFuncs.Get();
  const int32_t N = TK_RArray::ALength(Funcs);
  if (N == 0) return;
  if (!DFAttribsArray)
    DFAttribsArray = K_RCreateByTypeName("TN_ContAttrArray", N, 1);
  else
    DFAttribsArray->ASetLength(N);
  const bool Coefs = CalcAffCoefs(true);
  std::vector<TFPoint> Points;
  TN_ShapeCoords Fig;
  for (int32_t i = 0; i < N; ++i) {
    auto& F = *static_cast<TN_2DFuncItem*>(Funcs->ElemPtr(i));
    PlotSetSlot(DFAttribsArray->ElemPtr(i), F.DFIAttribs.Get());
    const TK_RArray* X = F.DFIX.Get();
    const TK_RArray* Y = F.DFIY.Get();
    const int32_t n = std::min(TK_RArray::ALength(X), TK_RArray::ALength(Y));
    // A function of one point or none draws nothing; a space without
    // coefficients (reported by it) neither.
    if (n <= 1 || !Coefs) continue;
    Points.resize(size_t(n));
    for (int32_t k = 0; k < n; ++k) {
      const TDPoint Q = UToPix(*static_cast<const double*>(X->ElemPtr(k)), *static_cast<const double*>(Y->ElemPtr(k)));
      Points[size_t(k)] = TFPoint{float(Q.X), float(Q.Y)};
    }
    Fig.Clear();
    Fig.AddPolylineFP(Points.data(), n);
    GCont->DrawShape(&Fig, F.DFIAttribs.Get(), TFPoint{0, 0});
  }
}

// ---------------------------------------------------------------- isolines

TN_UDIsoLines::TN_UDIsoLines() {
  PlotSetClass(*this, N_UDIsoLinesCI, 12);
}

TN_UDIsoLines::~TN_UDIsoLines() = default;

TN_CIsoLines* TN_UDIsoLines::GetCurCIsoLines() const {
  TN_RIsoLines* P = GetCurParams();
  return P ? &P->CIsoLines : nullptr;
}

TN_UDBase* TN_UDIsoLines::BuildRunTimeObjects() {
  TN_RIsoLines* P = GetCurParams();
  if (!P || !GCont) return nullptr;
  TN_CIsoLines& IL = P->CIsoLines;
  TK_RArray* Levels = IL.ILLevels.Get();
  const int32_t NL = TK_RArray::ALength(Levels);
  if (NL == 0) return nullptr;
  auto level = [&](int32_t i) { return *static_cast<const TN_IsoLevel*>(Levels->ElemPtr(i)); };
  const bool Bands = level(0).ILLow != level(0).ILHigh;
  TN_UDBase* Dir = GetRunTimeDataDir(true);
  Dir->ClassFlags |= K_SkipSelfSaveBit;
  Dir->ClearChilds();

  // The matrix, refined when asked ("Bad dim!" below 2 columns or rows).
  const TK_RArray* Vals = IL.ILValues.Get();
  const int32_t NX = TK_RArray::AColCount(Vals);
  const int32_t NY = TK_RArray::ALength(Vals) / NX;
  const auto* V = static_cast<const double*>(TK_RArray::FirstElemPtr(Vals));
  if (!ILMatr) ILMatr = std::make_unique<TN_FVMatr>();
  const int32_t K = IL.ILDensity;
  if (K > 1) {
    TN_FVMatr Tmp(V, NX, NY);
    ILMatr->SetDims(p3::CheckedAdd32(p3::CheckedMul32(NX - 1, K), 1), p3::CheckedAdd32(p3::CheckedMul32(NY - 1, K), 1));
    ILMatr->Resample(Tmp, 3);
  } else {
    ILMatr->SetFromDoubles(V, NX, NY);
  }
  const int32_t NX1 = ILMatr->VMNX, NY1 = ILMatr->VMNY;
  const TFRect IndRect{0, 0, float(NX1 - 1), float(NY1 - 1)};

  // The grid's user rectangle; "not given" sides become the index range.
  TFRect MR = IL.ILMatrRect;
  if (MR.Left == MR.Right) MR.Left = 0, MR.Right = float(NX1 - 1);
  if (MR.Top == MR.Bottom) MR.Top = 0, MR.Bottom = float(NY1 - 1);
  IL.ILMatrRect = MR;
  TN_C2DSpace& S = P->C2DSpace;
  if (IL.ILFlags & 1) {
    S.DSX0 = std::min(MR.Left, MR.Right), S.DSX1 = std::max(MR.Left, MR.Right);
    S.DSY0 = std::min(MR.Top, MR.Bottom), S.DSY1 = std::max(MR.Top, MR.Bottom);
  }

  // The traced lines (and bands) in grid index coordinates.
  TN_ULines* Lines1 = TN_ULines::CreateOfType(1, "IsoLines1");
  Dir->AddOneChild(Lines1);
  TN_UContours* Conts = nullptr;
  if (Bands) {
    Conts = new TN_UContours;
    N_AddUniqueChild(Dir, Conts, "IzoConts");
    for (int32_t i = 0; i < NL; ++i)
      ILMatr->AddIsobands(*Lines1, *Conts, float(level(i).ILLow), float(level(i).ILHigh));
  } else {
    for (int32_t i = 0; i < NL; ++i) ILMatr->AddIsolines(*Lines1, float(level(i).ILLow));
  }

  // The space maps grid indices while the objects are converted: its user
  // range is taken through the map of the grid rectangle onto the index
  // rectangle (a range that comes out descending is stored ascending with
  // the axis reversed instead, the same mapping), then put back.
  TN_C2DSpace Saved;
  std::memcpy(&Saved, &S, sizeof S);
  auto restore = p3::ScopeExit([&] {
    std::memcpy(&S, &Saved, sizeof S);
    CalcAffCoefs(true);
  });
  const TN_AffCoefs4 M4 = N_CalcAffCoefs4(MR, IndRect);
  const TDPoint A = N_AffConvDPToDP(M4, TDPoint{S.DSX0, S.DSY0}), B = N_AffConvDPToDP(M4, TDPoint{S.DSX1, S.DSY1});
  // (The packed fields are written from locals: no reference binds to them.)
  S.DSX0 = std::min(A.X, B.X), S.DSX1 = std::max(A.X, B.X);
  S.DSY0 = std::min(A.Y, B.Y), S.DSY1 = std::max(A.Y, B.Y);
  if (A.X > B.X) S.DSXReverse = S.DSXReverse == 1 ? 0 : 1;
  if (A.Y > B.Y) S.DSYReverse = S.DSYReverse != 0 ? 0 : 1;
  if (!CalcAffCoefs(true)) return nullptr;  // nothing to draw in (the space reported it)
  const TN_AffCoefs6 ToC = DSUToCCoefs;

  // Smoothing, then the final lines in canvas user coordinates.
  TN_ULines* Final = Lines1;
  TN_SplineLineParams SP;
  SP.SLPSmooth = IL.ILSpline.SLPSmooth;
  SP.SLPNumInserted = IL.ILSpline.SLPNumInserted;
  if (SP.SLPSmooth != 0) {
    TN_ULines* Lines2 = TN_ULines::CreateOfType(1, "IsoLines2");
    Dir->AddOneChild(Lines2);
    TN_SplineLineObj Spline;
    Spline.PSplineParams = &SP;
    const TN_DPArrayConvFunc Conv{&Spline, [](void* O, const TN_DPArray& Src, TN_DPArray& Dst) {
                                    static_cast<TN_SplineLineObj*>(O)->ConvLine(Src, Dst);
                                  }};
    Lines2->AddConvItems(*Lines1, 0, nullptr, -1, Conv);
    Final = Lines2;
  }
  Final->AffConvCoords6(ToC);
  if (Conts) Conts->SetLinesLayer(Final);
  TN_UDMapLayer* ML = N_CreateMapLayer(Conts ? static_cast<TN_UDBase*>(Conts) : Final, 0);
  N_AddUniqueChild(Dir, ML, "MLIzo");
  TN_CMapLayer& CML = *ML->GetStaticCMapLayer();
  PlotSetSlot(CML.MLContAttrsList.Raw, IL.ILAttribs.Get());
  CML.MLDrawFlags = 0x80;

  // A copy of a pattern layer showing another coordinates object.
  auto copyPattern = [&](TN_UDBase* Pattern, TN_UDBase* CObj, const char* Name) -> TN_UDMapLayer* {
    // The copy gets its record first: a component copies its fields into
    // the params it has.
    auto* L = dynamic_cast<TN_UDMapLayer*>(Pattern->Clone(false));
    if (!L) return nullptr;
    L->SetDefParams();
    L->CopyFields(Pattern);
    K_SetUDRefField(L->GetStaticCMapLayer()->MLCObj.Raw, CObj, true);
    N_AddUniqueChild(Dir, L, Name);
    return L;
  };
  if (auto* Pattern = dynamic_cast<TN_UDMapLayer*>(IL.ILGridLinesPattern.Get())) {
    TN_ULines* Grid = TN_ULines::CreateOfType(0, "Grid Lines");
    Grid->AddGridLines(IndRect, TDPoint{0, 0}, TDPoint{1, 1});
    Grid->AffConvCoords6(ToC);
    Dir->AddOneChild(Grid);
    copyPattern(Pattern, Grid, "MLGridLines");
  }
  if (auto* Pattern = dynamic_cast<TN_UDMapLayer*>(IL.ILGridLabelsPattern.Get())) {
    auto* Nodes = new TN_UDPoints;
    Nodes->AddGridPoints(IndRect, TDPoint{0, 0}, TDPoint{1, 1});
    Nodes->AffConvCoords6(ToC);
    N_AddUniqueChild(Dir, Nodes, "Grid Nodes");
    TK_UDRArray* Labels = K_CreateUDByTypeName("String", p3::CheckedMul32(NX1, NY1));
    ILMatr->NodesToStrings(1, "%.2f", 4, static_cast<p3::HString*>(TK_RArray::FirstElemPtr(Labels->R.get())));
    N_AddUniqueChild(Dir, Labels, "Grid Labels");
    if (TN_UDMapLayer* L = copyPattern(Pattern, Nodes, "MLGridLabels"))
      PlotSetSlot(L->GetStaticCMapLayer()->MLTexts.Raw, Labels->R.get());
  }
  return Dir;
}

void TN_UDIsoLines::BeforeAction() {
  if (TN_UDBase* Dir = BuildRunTimeObjects()) DrawMapLayersOfDir(Dir);
}

void N_RegisterPlotComps() {
  K_RegisterUDClass(N_UD2DFuncCI, TN_UD2DFunc::ClassRef, "2DFunc");
  K_RegisterUDClass(N_UDIsoLinesCI, TN_UDIsoLines::ClassRef, "IsoLines");
}
