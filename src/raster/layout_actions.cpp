// The component building and layout procedures (see layout_actions.h).
#include "raster/layout_actions.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/not_set.h"
#include "comp/chart_components.h"
#include "comp/chart_records.h"
#include "comp/component_vis.h"
#include "comp/panel.h"
#include "comp/text_boxes.h"
#include "comp/text_records.h"
#include "draw/array_utils.h"
#include "draw/context.h"
#include "draw/tree_utils.h"
#include "geo/points_layer.h"
#include "geo/status_texts.h"
#include "platform/random.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

// Generates components from patterns and spreads them across their parent, driven by the fields of
// TN_ActArgs. The text block and histogram builders empty the destination, copy a pattern subtree
// per item, patch the copy's static params and append it. LayoutComps and the histogram row both
// place their components through N_PlaceInPercentX. The two CreateLinHist variants differ only in
// where they look for the panel and the pattern before they call the shared BuildLinHistRow.
// SetMCLHUP produces input instead: it writes random values and names into user params that the
// row builder reads under the same names.
void N_PlaceInPercentX(TN_UDCompVis* C, float Left, float Right) {
  if (!C) return;
  auto Place = [Left, Right](TN_CompCoords* P) {
    if (!P) return;
    // Both points are copied out, changed and written back whole, so their Y values stay as they
    // were.
    TFPoint Pos = P->CCPos, Far = P->CCFarPos;
    Pos.X = Left;
    Far.X = Right;
    P->CCPos = Pos;
    P->CCFarPos = Far;
    P->CCPosUnitX = 2;
    P->CCFarUnitX = 2;
    P->CCSizeUnitX = 0;
  };
  Place(C->GetStaticCompVis());
  // The run-time copy exists only with DynParams; placing it too keeps it in step with the static
  // params.
  if (C->DynParams) Place(C->GetCurCompVis());
}

namespace {

std::string NameOf(TN_UDBase* O) {
  return O ? std::string(O->ObjName) : std::string();
}

// Element I of a record array of doubles, or Def when there is none.
double DoubleAt(const TK_RArray* A, int32_t I, double Def) {
  // Type and element size are both checked before eight bytes are taken as a double; any mismatch
  // gives Def, so callers need no checks of their own.
  if (!A || A->ElemType().TypeCode != K_isDouble || A->ElemSize != 8) return Def;
  const void* P = A->ElemPtr(I);
  if (!P || I < 0) return Def;
  double V;
  std::memcpy(&V, P, 8);
  return V;
}

bool IsStrings(const TK_RArray* A) {
  return A && A->ElemType().TypeCode == K_isString && A->ElemSize == 4;
}

std::string StringAt(const TK_RArray* A, int32_t I) {
  // A wrong array type and an index outside the array both give an empty string.
  if (!IsStrings(A) || I < 0 || I >= A->ALength()) return {};
  return static_cast<const K_PackedString*>(A->ElemPtr(I))->Str();
}

// A fresh record array of Count elements of the type in the slot (the old
// one released).
TK_RArray* NewArrayIn(K_PackedArray& Slot, const char* TypeName, int32_t Count) {
  // The old array is remembered before the slot is overwritten and released only after the new one
  // is stored, so the slot never points to a released array.
  TK_RArray* Old = Slot.Get();
  TK_RArray* A = K_RCreateByTypeName(TypeName, Count);
  K_PutRArrayAt(Slot.Raw, A);
  TK_RArray::ARelease(Old);
  return A;
}

// Stores Obj in a reference field of an element of Arr, counted as Arr counts.
void SetRefIn(TK_RArray* Arr, N_PackedUDRef& Field, TN_UDBase* Obj) {
  K_SetUDRefField(Field.Raw, Obj, Arr && Arr->CountsUDRefs());
}

// Fills Strings (a string array) with Count strings from the pattern.
void FillByPattern(TK_RArray* Strings, int32_t Count, const TK_RArray* Pattern) {
  Strings->ASetLength(Count);
  // The pattern repeats: A, B with Count 5 gives A, B, A, B, A. A missing, empty or non-string
  // pattern makes N zero, and the fallback text is used throughout.
  const int32_t N = IsStrings(Pattern) ? Pattern->ALength() : 0;
  for (int32_t k = 0; k < Count; ++k) {
    auto* S = static_cast<K_PackedString*>(Strings->ElemPtr(k));
    S->Assign(N > 0 ? StringAt(Pattern, k % N) : std::string("Not Given!"));
  }
}

}  // namespace

void N_CreateTextBlocks(TN_ActArgs& A) {
  // The cast also gives null for a null argument, so a missing pattern is reported like one of the
  // wrong type.
  auto* Pat = dynamic_cast<TN_UDParaBox*>(A.CAUDBase2);
  if (!Pat) {
    N_ShowStatusText(NameOf(A.CAUDBase2) + "is not TN_UDParaBox!");
    return;
  }
  auto* Points = dynamic_cast<TN_UDPoints*>(A.CAUDBase3);
  if (!Points) {
    N_ShowStatusText(NameOf(A.CAUDBase3) + "is not TN_UDPoints!");
    return;
  }
  TN_UDBase* Dst = A.CAUDBase1;
  if (!Dst) {
    N_ShowStatusText("CreateTextBlocks: no destination folder");
    return;
  }
  // Cleared only after all three arguments are checked, so a failed check leaves the old children
  // in place.
  Dst->ClearChilds();
  const int32_t N = Points->WrkNumItems;
  for (int32_t i = 0; i < N; ++i) {
    const int32_t Code = Points->GetItemCode(i);
    auto* Copy = dynamic_cast<TN_UDParaBox*>(N_CreateSubTreeCopy(Pat));
    if (!Copy) continue;
    // A pattern named Box and an item code of 17 give the name Box_17 and, below, the source field
    // #17.
    Copy->ObjName = std::string(Pat->ObjName) + "_" + std::to_string(Code);
    TN_RParaBox* P = Copy->GetStaticParams();
    if (TK_RArray* SP = P->CSetParams.Get(); TK_RArray::ALength(SP) > 0)
      static_cast<TN_OneSetParam*>(SP->ElemPtr(0))->SPSrcField.Assign("#" + std::to_string(Code));
    int32_t First = 0, Count = 0;
    Points->GetItemInds(i, First, Count);
    // Only the item's first point sets the position; an item without points keeps the position of
    // the pattern.
    if (Count > 0) {
      const TDPoint D = Points->DPoints[First];
      P->CCoords.CCPos = TFPoint{float(D.X), float(D.Y)};
    }
    Dst->AddOneChildV(Copy);
  }
  N_ShowStatusText(std::to_string(N) + " TextBlocks Created");
}

void N_LayoutComps(TN_ActArgs& A) {
  TN_UDBase* Parent = A.CAUDBase1;
  const int32_t N = TN_UDBase::DirLength(Parent);
  if (N == 0) return;
  // CAFRect serves as three percentages here: Left and Right are the outer margins and Top is the
  // gap between neighbours.
  const float L = A.CAFRect.Left, G = A.CAFRect.Top, R = A.CAFRect.Right;
  if (N == 1) {
    N_PlaceInPercentX(dynamic_cast<TN_UDCompVis*>(Parent->DirChild(0)), L, 100 - R);
    return;
  }
  // With margins of 10, a gap of 10 and three children, W is (100 - 20 - 20) / 3 = 20, and the
  // children take 10 to 30, 40 to 60 and 70 to 90.
  const float W = (100 - L - R - float(N - 1) * G) / float(N);
  for (int32_t i = 0; i < N; ++i) {
    const float X0 = L + float(i) * (W + G);
    // A child that is not a visual component becomes null and is ignored, but its share of the
    // width stays reserved.
    N_PlaceInPercentX(dynamic_cast<TN_UDCompVis*>(Parent->DirChild(i)), X0, X0 + W);
  }
}

namespace {

// The histogram row of CreateLinHist_1 and _2 from the data component U into
// the panel P by the pattern Pat.
void BuildLinHistRow(TN_UDCompBase* U, TN_UDPanel* P, TN_UDPanel* Pat) {
  // The panel is emptied before the data is checked, so a missing or empty Values matrix leaves an
  // empty panel.
  P->ClearChilds();
  const TK_RArray* Values = U->GetCurUserParValue("Values");
  // Each column of Values becomes one histogram, each row one value in it.
  const int32_t NC = Values ? Values->AColCount() : 0, NR = Values ? Values->ARowCount() : 0;
  if (NC <= 0 || NR <= 0) return;
  const TK_RArray* RelWidths = U->GetCurUserParValue("RelWidths");
  // RelWidths counts only when its first element is a set double; otherwise K is zero and the
  // columns share the width equally.
  const int32_t K = DoubleAt(RelWidths, 0, N_NotADouble) == N_NotADouble ? 0 : RelWidths->ALength();
  double S = 0;
  // The widths repeat over the columns, so the sum runs over NC and not over K. Widths 1, 3 with
  // four columns give S = 8 and shares of 12.5, 37.5, 12.5 and 37.5 per cent.
  for (int32_t i = 0; i < NC && K > 0; ++i) S += DoubleAt(RelWidths, i % K, 0);
  const TK_RArray* FuncTics = U->GetCurUserParValue("FuncTics");
  const TK_RArray* ColNames = U->GetCurUserParValue("ColNames");
  const TK_RArray* Colors = U->GetCurUserParValue("Colors");
  const TK_RArray* FuncsMin = U->GetCurUserParValue("FuncsMin");
  const TK_RArray* FuncsMax = U->GetCurUserParValue("FuncsMax");
  TN_UD2DLinHist* FirstHist = nullptr;
  double X0 = 0;
  for (int32_t i = 0; i < NC; ++i) {
    auto* Copy = dynamic_cast<TN_UDCompVis*>(N_CreateSubTreeCopy(Pat));
    if (!Copy) continue;
    Copy->ObjName = std::string(Pat->ObjName) + std::to_string(i + 1);
    // Reset in the copy only; the pattern keeps its own skip flag.
    Copy->GetStaticParams()->CCompBase.CBSkipSelf = 0;
    P->AddOneChildV(Copy);
    if (auto* Tics = dynamic_cast<TN_UDAxisTics*>(N_GetUObjByName(Copy, "FuncTics"))) {
      const double O = DoubleAt(FuncTics, i, N_NotADouble);
      // An origin that is not set leaves the one copied from the pattern.
      if (O != N_NotADouble) Tics->GetStaticCAxisTics()->ATOrigin = O;
    }
    // The base component is looked up inside the same copy, so the marks of each column refer to
    // their own tics; more than three columns switch to FuncTics_40.
    if (auto* Marks = dynamic_cast<TN_UDTextMarks*>(N_GetUObjByName(Copy, "TicsMarks")))
      SetRefIn(Marks->R.get(), Marks->GetStaticCTextMarks()->TMBaseComp,
               N_GetUObjByName(Copy, NC > 3 ? "FuncTics_40" : "FuncTics_20"));
    if (auto* Name = dynamic_cast<TN_UDParaBox*>(N_GetUObjByName(Copy, "ColumnName"));
        Name && IsStrings(ColNames) && i < ColNames->ALength()) {
      if (TK_RArray* TB = Name->GetStaticParams()->CParaBox.PBTextBlocks.Get(); TK_RArray::ALength(TB) > 0)
        static_cast<TN_OneTextBlock*>(TB->ElemPtr(0))->OTBText.Assign(StringAt(ColNames, i));
    }
    if (auto* Hist = dynamic_cast<TN_UD2DLinHist*>(N_GetUObjByName(Copy, "2DLinHist"))) {
      // Remembered because the row names, which exist once for the whole row, are tied to the
      // first histogram after the loop.
      if (!FirstHist) FirstHist = Hist;
      TN_R2DLinHist* H = Hist->GetStaticParams();
      TK_RArray* LV = NewArrayIn(H->C2DLinHist.LHValues, "Double", NR);
      for (int32_t j = 0; j < NR; ++j) {
        const void* V = Values->MatrElemPtr(i, j);
        if (V) std::memcpy(LV->ElemPtr(j), V, 8);
      }
      if (Colors && Colors->ElemSize == 4) {
        const int32_t CRows = Colors->ARowCount();
        // A single colour column holds one colour per histogram, picked by i; with more columns
        // every value gets its own colour.
        if (Colors->AColCount() == 1) {
          TK_RArray* LC = NewArrayIn(H->C2DLinHist.LHColors, "Integer", 1);
          if (i < CRows) std::memcpy(LC->ElemPtr(0), Colors->ElemPtr(i), 4);
        } else {
          // Elements are read row by row with NC colours in a row: for NC = 3, value j = 2 of
          // column i = 1 is element 1 + 3 * 2 = 7. Colors must therefore have as many columns as
          // Values.
          TK_RArray* LC = NewArrayIn(H->C2DLinHist.LHColors, "Integer", NR);
          for (int32_t j = 0; j < NR && j < CRows; ++j)
            if (const void* C = Colors->ElemPtr(i + NC * j)) std::memcpy(LC->ElemPtr(j), C, 4);
        }
      }
      // Limits that are not set leave the pattern's range, each end on its own.
      if (const double Y0 = DoubleAt(FuncsMin, i, N_NotADouble); Y0 != N_NotADouble) H->C2DSpace.DSY0 = Y0;
      if (const double Y1 = DoubleAt(FuncsMax, i, N_NotADouble); Y1 != N_NotADouble) H->C2DSpace.DSY1 = Y1;
    }
    // Copies of unequal relative widths are packed edge to edge.
    const double W = K > 0 && S > 0 ? DoubleAt(RelWidths, i % K, 0) * 100 / S : 100.0 / NC;
    // X0 is summed in double and narrowed only here, so float rounding does not build up along the
    // row.
    N_PlaceInPercentX(Copy, float(X0), float(X0 + W));
    X0 += W;
  }
  if (auto* RowNames = dynamic_cast<TN_UDTextMarks*>(N_GetUObjByName(U, "LHRowNames"))) {
    TN_CTextMarks* M = RowNames->GetStaticCTextMarks();
    SetRefIn(RowNames->R.get(), M->TMBaseComp, FirstHist);
    K_RFreeAndCopy(M->TMTexts.Raw, U->GetCurUserParValue("RowNames"));
  }
  // Comes last, when the children are complete and their static params final.
  TN_UDCompBase::InitSubTreeRunTime(P, 0);
}

}  // namespace

void N_CreateLinHist_1(TN_ActArgs& A) {
  if (!A.Comp) return;
  auto* U = N_AsComp(A.Comp->GetCurUserParUDBase("UPComp"));
  auto* P = dynamic_cast<TN_UDPanel*>(A.Comp->GetCurUserParUDBase("AllHistsPanel"));
  auto* Pat = U ? dynamic_cast<TN_UDPanel*>(N_GetUObjByName(U, "PatLinHist")) : nullptr;
  // All three objects must be found; otherwise nothing is touched, not even the old content of the
  // panel.
  if (U && P && Pat) BuildLinHistRow(U, P, Pat);
}

void N_CreateLinHist_2(TN_ActArgs& A) {
  if (!A.Comp) return;
  auto* U = N_AsComp(A.Comp->GetCurUserParUDBase("UPComp"));
  // Here the panel and the pattern come from a separate root, while U still supplies the data and
  // the LHRowNames marks.
  TN_UDBase* Root = A.Comp->GetCurUserParUDBase("LHRootComp");
  auto* P = Root ? dynamic_cast<TN_UDPanel*>(N_GetUObjByName(Root, "AllHistsPanel")) : nullptr;
  auto* Pat = Root ? dynamic_cast<TN_UDPanel*>(N_GetUObjByName(Root, "PatLinHist")) : nullptr;
  if (U && P && Pat) BuildLinHistRow(U, P, Pat);
}

void N_SetMCLHUP(TN_ActArgs& A) {
  if (!A.Comp) return;
  TN_UDCompBase* M = N_AsComp(A.Comp->GetCurUserParUDBase("MCLinHist"));
  if (!M) return;
  const double DX = A.Comp->GetCurUserParDouble("NX"), DY = A.Comp->GetCurUserParDouble("NY");
  // Tested before the conversion, because casting a NaN, an infinity or a value beyond the range
  // of int32_t is undefined.
  if (!std::isfinite(DX) || !std::isfinite(DY) || DX >= 1e6 || DY >= 1e6) return;
  const int32_t NX = int32_t(std::nearbyint(DX)), NY = int32_t(std::nearbyint(DY));
  // The product is formed in 64 bits, since two factors just below a million would overflow 32;
  // the limit also keeps the loop bound NX * NY within int32_t.
  if (NX <= 0 || NY <= 0 || int64_t(NX) * NY > 1000000) return;
  const double Min = A.CAFRect.Left, Max = A.CAFRect.Top;
  // Adding a param may move the params' array: all three are added first,
  // then looked up again, so that no pointer outlives a move.
  const auto Params = [M] {
    return std::array<TN_OneUserParam*, 3>{
        M->GetOrAddStaticUserPar("Values", "", 0, TK_SPLDataType(K_isDouble, 0)),
        M->GetOrAddStaticUserPar("RowNames", "", 0, TK_SPLDataType(K_isString, 0)),
        M->GetOrAddStaticUserPar("ColNames", "", 0, TK_SPLDataType(K_isString, 0))};
  };
  Params();
  const auto [V, RN, CN] = Params();
  if (!V || !RN || !CN) return;
  // An existing array of doubles is reused and resized; one of another type is replaced by an
  // empty one first.
  TK_RArray* Vals = V->UPValue.Get();
  if (!Vals || Vals->ElemType().TypeCode != K_isDouble) Vals = NewArrayIn(V->UPValue, "Double", 0);
  Vals->ASetColsRows(NX, NY, true);
  for (int32_t k = 0; k < NX * NY; ++k) {
    // With Min 10 and Max 50 a random number of 0.25 gives 20; equal bounds fill the matrix with
    // one constant.
    const double X = Min + p3::RandomFloat() * (Max - Min);
    std::memcpy(Vals->ElemPtr(k), &X, 8);
  }
  TK_RArray* Rows = RN->UPValue.Get();
  if (!IsStrings(Rows)) Rows = NewArrayIn(RN->UPValue, "String", 0);
  // Row names follow NY and column names NX, so both lists match the matrix set above.
  FillByPattern(Rows, NY, A.Comp->GetCurUserParValue("PatRowNames"));
  TK_RArray* Cols = CN->UPValue.Get();
  if (!IsStrings(Cols)) Cols = NewArrayIn(CN->UPValue, "String", 0);
  FillByPattern(Cols, NX, A.Comp->GetCurUserParValue("PatColNames"));
}

namespace {
// These lines supply the functions whose addresses the table below takes, so a new procedure needs
// a line here and an entry there.
P3_ACTION_PROC(CreateTextBlocks)
P3_ACTION_PROC(LayoutComps)
P3_ACTION_PROC(CreateLinHist_1)
P3_ACTION_PROC(CreateLinHist_2)
P3_ACTION_PROC(SetMCLHUP)
}  // namespace

const std::vector<TN_ActProcName> N_LayoutActionProcs = {{"CreateTextBlocks", &CreateTextBlocks},
                                                         {"LayoutComps", &LayoutComps},
                                                         {"CreateLinHist_1", &CreateLinHist_1},
                                                         {"CreateLinHist_2", &CreateLinHist_2},
                                                         {"SetMCLHUP", &SetMCLHUP}};
