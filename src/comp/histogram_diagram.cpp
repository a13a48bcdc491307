// The histogram diagram: the checks and the size computed when it is
// prepared as the root of a run, and its drawing through the pattern
// components (paragraph boxes, text marks, the linear histogram, axis
// ticks, the legend) re-run once per block.
#include "comp/histogram_diagram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/info_watch.h"
#include "comp/chart_components.h"
#include "comp/legends.h"
#include "comp/text_blocks.h"
#include "comp/text_boxes.h"
#include "comp/user_params.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "tree/type_codes.h"

// Draws a matrix of values as bars, one block for each column or a single stacked block.
// PrepRootComp runs Prepare, which checks the user parameter arrays and the pattern components and
// keeps the layout and counted references to the arrays in a byte array read as TN_LHAWrkParams.
// BeforeAction relies on that record and only logs a line when it is missing or marked with an
// error. It draws by filling the same few patterns with each block's values, texts and rectangle
// and running them again, while one Y position moves down the page. The legend comes last, in the
// space left below the rows.
const TN_UDClassRef TN_UDLinHistAuto1::ClassRef = {"TN_UDLinHistAuto1", &TN_UDLinHistAuto1::NewInstance};

const char* const N_LHAPrepErrorText = "Error dete\xF1ted in PrepRootComp";

namespace {

template <class T>
T* LhaOwn(const TK_RArray* A) {
  // This class's own part starts 133 bytes into the parameter record, so the offset must match
  // what precedes it there. No record gives a null pointer.
  auto* P = static_cast<uint8_t*>(TK_RArray::ElemPtr(A, 0));
  return P ? reinterpret_cast<T*>(P + 133) : nullptr;
}

// ---- reading the user params' arrays by their element type ----

double LhaNum(const TK_RArray* A, int32_t I) { return N_RArrayElemAsDouble(A, I); }

// A value's style index of the data: bytes as the builders write them,
// or numbers; anything else is 0 (an ordinary value).
uint8_t LhaStyleInd(const TK_RArray* A, int32_t I) {
  if (A && A->ElemSType.TypeCode == K_isByte && I >= 0 && I < A->ALength())
    return *static_cast<const uint8_t*>(A->ElemPtr(I));
  const double V = LhaNum(A, I);
  // Fractions are cut off, so 2.7 gives 2; 0.5, 300 and a NaN all give 0.
  return V >= 1 && V <= 255 ? uint8_t(V) : 0;
}

int32_t LhaColor(const TK_RArray* A, int32_t I) {
  // A missing array, an index outside it or an element type that is not a 4-byte colour gives the
  // default fill, so short colour lists are harmless to callers.
  if (!A || I < 0 || I >= A->ALength()) return N_DefFillColor;
  switch (A->ElemSType.TypeCode) {
    case K_isInteger:
    case K_isColor:
    case K_isHex: {
      int32_t V;
      std::memcpy(&V, A->ElemPtr(I), 4);
      return V;
    }
    default:
      return N_DefFillColor;
  }
}

std::string LhaStr(const TK_RArray* A, int32_t I) {
  if (!A || I < 0 || I >= A->ALength() || A->ElemSType.TypeCode != K_isString) return {};
  return static_cast<const K_PackedString*>(A->ElemPtr(I))->Str();
}

int32_t LhaRows(const TK_RArray* A) {
  return TK_RArray::ARowCount(A);
}
int32_t LhaCols(const TK_RArray* A) {
  return A ? TK_RArray::AColCount(A) : 0;
}

// The element indices of column N of a matrix (taken cyclically over its
// columns), or the first Count elements of a one-column array.
std::vector<int32_t> LhaColumn(const TK_RArray* A, int32_t N, int32_t Count) {
  std::vector<int32_t> R;
  if (!A || Count <= 0) return R;
  const int32_t C = LhaCols(A);
  if (C > 1) {
    // The double remainder keeps the column in range for a negative N too. With 3 columns, N = 4
    // selects column 1, whose elements are 1, 4, 7 and so on.
    const int32_t Col = int32_t(((int64_t(N) % C) + C) % C);
    // A matrix with fewer rows than Count gives a shorter list, never an index past its end.
    for (int32_t i = 0; i < std::min(Count, LhaRows(A)); ++i) R.push_back(i * C + Col);
  } else {
    for (int32_t i = 0; i < std::min(Count, A->ALength()); ++i) R.push_back(i);
  }
  return R;
}

// Puts A into the slot, releasing the array it held.
void LhaSetSlot(K_PackedArray& Slot, TK_RArray* A) {
  // The slot takes over the caller's holder of A. A newly created array can be passed as it is,
  // but one that is shared needs AAddRef first.
  TK_MoveScope scope;
  TK_RArray* Old = Slot.Get();
  K_PutRArrayAt(Slot.Raw, A);
  TK_RArray::ARelease(Old);
}

TK_RArray* LhaDoubles(const TK_RArray* Src, const std::vector<int32_t>& Inds) {
  // The new array is a one-column copy in the order of Inds; its only holder is meant to be passed
  // on to LhaSetSlot.
  TK_RArray* A = K_RCreateByTypeName("Double", int32_t(Inds.size()), 1);
  for (size_t i = 0; i < Inds.size(); ++i) A->At<double>(int32_t(i)) = LhaNum(Src, Inds[i]);
  return A;
}
TK_RArray* LhaColors(const TK_RArray* Src, const std::vector<int32_t>& Inds, const char* Type = "Integer") {
  // The elements are written as 32-bit integers, so Type must name a 4-byte type, as "Integer" and
  // "Color" are.
  TK_RArray* A = K_RCreateByTypeName(Type, int32_t(Inds.size()), 1);
  for (size_t i = 0; i < Inds.size(); ++i) A->At<int32_t>(int32_t(i)) = LhaColor(Src, Inds[i]);
  return A;
}
TK_RArray* LhaStrings(const TK_RArray* Src, const std::vector<int32_t>& Inds) {
  TK_RArray* A = K_RCreateByTypeName("String", int32_t(Inds.size()), 1);
  for (size_t i = 0; i < Inds.size(); ++i)
    static_cast<K_PackedString*>(A->ElemPtr(int32_t(i)))->Assign(LhaStr(Src, Inds[i]));
  return A;
}
std::vector<int32_t> LhaFirst(const TK_RArray* A, int32_t Count) {
  std::vector<int32_t> R;
  for (int32_t i = 0; i < std::min(Count, TK_RArray::ALength(A)); ++i) R.push_back(i);
  return R;
}

// Whole pixels of a length: the nearest integer, kept inside a range
// that sums of a few lengths cannot leave.
int32_t LhaPx(double V) {
  // Written as a negation so that NaN enters this branch too and gives 0. The clamping keeps the
  // conversion to int32_t defined.
  if (!(V > -1e9)) return V != V ? 0 : -1000000000;
  if (V > 1e9) return 1000000000;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return int32_t(std::nearbyint(V));
}

// The pattern prepared as a root of its own, then marked as a part of the
// diagram's run.
void LhaPrepPattern(TN_UDCompBase* P, TN_UDCompBase* Diagram) {
  P->PrepRootComp();
  P->CRunFlags = 0;
  P->SetParams(0);
  P->ParentComp = Diagram;
}

}  // namespace

TN_UDLinHistAuto1::TN_UDLinHistAuto1() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDLinHistAuto1CI) | N_CompClassBit;
  ImgInd = 101;
}

TN_UDLinHistAuto1::~TN_UDLinHistAuto1() {
  FreeWrkParams();
}

TN_CLinHistAuto1* TN_UDLinHistAuto1::GetStaticCLinHistAuto1() const {
  return LhaOwn<TN_CLinHistAuto1>(R.get());
}
TN_CLinHistAuto1* TN_UDLinHistAuto1::GetCurCLinHistAuto1() const {
  return LhaOwn<TN_CLinHistAuto1>(CurParamsArray());
}

TN_LHAWrkParams* TN_UDLinHistAuto1::WrkParams() const {
  // The exact length is the test that the record exists and has this layout; otherwise callers get
  // a null pointer.
  if (TK_RArray::ALength(UDLHAWrkParams) != int32_t(sizeof(TN_LHAWrkParams))) return nullptr;
  return static_cast<TN_LHAWrkParams*>(UDLHAWrkParams->ElemPtr(0));
}

void TN_UDLinHistAuto1::FreeWrkParams() {
  TK_RArray* A = UDLHAWrkParams;
  if (!A) return;
  // The member is cleared before anything is released, so it never points to an array on its way
  // out.
  UDLHAWrkParams = nullptr;
  TK_MoveScope scope;
  // To the array its content is plain bytes, so the arrays held in these slots have to be released
  // by hand. A slot added to the record must be added to this list too.
  if (TN_LHAWrkParams* W = static_cast<TN_LHAWrkParams*>(A->ElemPtr(0)))
    for (K_PackedArray* S : {&W->Values, &W->Colors, &W->RowNames, &W->ColNames, &W->ValTexts, &W->FuncsTicks})
      LhaSetSlot(*S, nullptr);
  TK_RArray::ARelease(A);
}

void TN_UDLinHistAuto1::ClearRunTimeFields(uint8_t Flags) {
  TN_UDCompVis::ClearRunTimeFields(Flags);
  FreeWrkParams();
}

bool TN_UDLinHistAuto1::Report(const std::string& Text) {
  N_AddProtStrFlagged(0, Text);
  // The mark makes BeforeAction refuse to draw. Report itself stops nothing: the caller has to
  // return if it cannot go on.
  if (TN_LHAWrkParams* W = WrkParams()) W->PrepError = 1;
  return false;
}

void TN_UDLinHistAuto1::PrepRootComp() {
  // Runs first because Prepare reads the current parameters and writes its size into the current
  // coordinates.
  TN_UDCompVis::PrepRootComp();
  Prepare();
}

void TN_UDLinHistAuto1::Prepare() {
  FreeWrkParams();
  UDLHAWrkParams = K_RCreateByTypeName("Byte", int32_t(sizeof(TN_LHAWrkParams)), 1);
  TN_LHAWrkParams& W = *WrkParams();
  // The zeros make the slots empty, so that LhaSetSlot finds no old array to release, and leave
  // the error mark off and all widths and heights at 0.
  std::memset(&W, 0, sizeof(W));
  N_ClearProtFlag(0);
  TN_CLinHistAuto1* P = GetCurCLinHistAuto1();
  if (!P) {
    Report("Bad LHAUserParams");
    return;
  }
  // Step 2: patterns not given are not drawn; a vertical diagram has
  // neither element names nor value texts.
  uint16_t Flags = P->LHAFlags;
  if (!P->LHAMainHeader.Get()) Flags |= N_lhafNoMainHeader;
  if (!P->LHABlockHeader.Get()) Flags |= N_lhafNoBlockHeaders;
  if (!P->LHAElemsNames.Get()) Flags |= N_lhafNoElemNames;
  if (!P->LHAFuncsTicks.Get()) Flags |= N_lhafNoFuncTicks;
  if (!P->LHALegend.Get()) Flags |= N_lhafNoLegend;
  if (P->LHAOrient == 1) Flags |= N_lhafNoElemNames | N_lhafNoValTexts;
  // BeforeAction reads the flags from the parameters, so bits added here take effect only once
  // written back; that is done now and again after the data checks.
  auto Store = [&] { P->LHAFlags = Flags; };
  Store();

  // Step 3: the data.
  TN_UDCompBase* UP = N_AsComp(P->LHAUserParams.Get());
  if (!UP) {
    Report("Bad LHAUserParams");
    return;
  }
  TK_RArray* Values = UP->GetStaticUserParValue("Values");
  // Each matrix column is a block and each row an element, unless the diagram is stacked.
  const int32_t NC = LhaCols(Values), NR = LhaRows(Values);
  if (NC < 1 || NR < 1) {
    Report("No Data in Values UPar");
    return;
  }
  W.NC = NC;
  W.NR = NR;
  // Step 4: the shapes of the other arrays.
  TK_RArray* Colors = UP->GetStaticUserParValue("Colors");
  TK_RArray* RowNames = UP->GetStaticUserParValue("LHRowNames");
  TK_RArray* ColNames = UP->GetStaticUserParValue("LHColNames");
  TK_RArray* ValTexts = UP->GetStaticUserParValue("ValTexts");
  TK_RArray* FuncsTicks = UP->GetStaticUserParValue("FuncsTicks");
  // Colours are optional. For values of 5 rows and 3 columns, one column of 5 or more colours
  // fits, or a full matrix of 5 by 3; anything else is an error.
  if (LhaRows(Colors) >= 1) {
    if (LhaCols(Colors) == 1 && LhaRows(Colors) < NR) {
      Report("Bad Colors dimensions1");
      return;
    }
    if (LhaCols(Colors) > 1 && (LhaCols(Colors) != NC || LhaRows(Colors) != NR)) {
      Report("Bad Colors dimensions2");
      return;
    }
    W.HasColors = 1;
    W.ColorsMultiCol = LhaCols(Colors) > 1;
  }
  // Absent names only switch their pattern off, while names of the wrong length are an error. The
  // column names, value texts and ticks below are treated alike.
  if (LhaRows(RowNames) < 1)
    Flags |= N_lhafNoElemNames;
  else if (LhaRows(RowNames) != NR) {
    Report("Bad LHRowNames dimensions");
    return;
  }
  W.RowNamesMultiCol = LhaCols(RowNames) > 1;
  if (LhaRows(ColNames) < 1)
    Flags |= N_lhafNoBlockHeaders;
  else if (LhaCols(ColNames) != 1 || LhaRows(ColNames) < NC) {
    Report("Bad LHColNames dimensions");
    return;
  }
  if (LhaRows(ValTexts) < 1)
    Flags |= N_lhafNoValTexts;
  else if (LhaCols(ValTexts) != NC || LhaRows(ValTexts) != NR) {
    Report("Bad ValTexts dimensions");
    return;
  }
  // The number of ticks is free; only the columns matter, either one set for all blocks or one for
  // each.
  if (LhaRows(FuncsTicks) < 1)
    Flags |= N_lhafNoFuncTicks;
  else if (LhaCols(FuncsTicks) > 1 && LhaCols(FuncsTicks) != NC) {
    Report("Bad FuncsTicks dimensions");
    return;
  }
  // The value axis of every block is read cyclically from these two.
  if (TK_RArray::ALength(UP->GetStaticUserParValue("FuncsMin")) < 1) {
    Report("Bad FuncsMin dimensions");
    return;
  }
  if (TK_RArray::ALength(UP->GetStaticUserParValue("FuncsMax")) < 1) {
    Report("Bad FuncsMax dimensions");
    return;
  }
  Store();
  // Each slot gets a holder of its own, so the arrays stay alive until FreeWrkParams even if the
  // user parameters are given others.
  for (auto [Slot, A] : {std::pair{&W.Values, Values},
                         {&W.Colors, Colors},
                         {&W.RowNames, RowNames},
                         {&W.ColNames, ColNames},
                         {&W.ValTexts, ValTexts},
                         {&W.FuncsTicks, FuncsTicks}})
    LhaSetSlot(*Slot, TK_RArray::AAddRef(A));

  // Step 5.
  const bool Stacked = P->LHAMode == 1;
  // In the stacked form a bar stands for a matrix column and piles up that column's rows, so the
  // columns are counted.
  W.ElemsPerBlock = Stacked ? NC : NR;

  // Step 6: the patterns.
  auto HeaderHeight = [&](TN_UDParaBox* H) -> float {
    const TN_CompCoords* CC = H->GetCurCompVis();
    if (CC && CC->CCSizeUnitY == 5) return K_PackedValue<TFPoint>(CC->CCSize).Get().Y;
    Report("Bad Y Size in " + H->ObjName.str());
    return 0.1f;
  };
  if (!(Flags & N_lhafNoMainHeader)) {
    auto* H = dynamic_cast<TN_UDParaBox*>(P->LHAMainHeader.Get());
    if (!H) {
      Report("Bad LHAMainHeader");
      return;
    }
    // Preparation comes before the height is read, because HeaderHeight looks at the pattern's
    // current coordinates.
    LhaPrepPattern(H, this);
    W.MainHeaderHeight = HeaderHeight(H);
  }
  // A stacked diagram has no block headers, and its BlockHeaderHeight stays 0, so the height
  // formula needs no special case.
  if (!(Flags & N_lhafNoBlockHeaders) && !Stacked) {
    auto* H = dynamic_cast<TN_UDParaBox*>(P->LHABlockHeader.Get());
    if (!H) {
      Report("Bad LHABlockHeader");
      return;
    }
    LhaPrepPattern(H, this);
    W.BlockHeaderHeight = HeaderHeight(H);
  }
  if (!(Flags & N_lhafNoElemNames)) {
    auto* M = dynamic_cast<TN_UDTextMarks*>(P->LHAElemsNames.Get());
    if (!M) {
      Report("Bad LHAElemsNames");
      return;
    }
    LhaPrepPattern(M, this);
    // Set only here, so with the names switched off the width stays 0 and the bars move left into
    // their place.
    W.NamesWidth = P->LHANamesWidth;
  }
  if (!(Flags & N_lhafNoValTexts)) {
    auto* M = dynamic_cast<TN_UDTextMarks*>(P->LHAValTexts.Get());
    if (!M) {
      Report("Bad LHAValTexts");
      return;
    }
    LhaPrepPattern(M, this);
    W.ValTextsWidth = P->LHAValTextsWidth;
  }
  if (!(Flags & N_lhafNoFuncTicks)) {
    auto* T = dynamic_cast<TN_UDAxisTics*>(P->LHAFuncsTicks.Get());
    if (!T) {
      Report("Bad LHAFuncsTicks");
      return;
    }
    LhaPrepPattern(T, this);
    if (TN_CAxisTics* AT = T->GetCurCAxisTics())
      LhaSetSlot(AT->ATValues, K_RCreateByTypeName("Double", LhaRows(FuncsTicks), 1));
  }
  if (!(Flags & N_lhafNoLegend)) {
    auto* L = dynamic_cast<TN_UDLegend*>(P->LHALegend.Get());
    if (!L) {
      Report("Bad LHALegend");
      return;
    }
    LhaPrepPattern(L, this);
  }
  // The histogram is the one pattern that no flag can switch off, so its absence is an error.
  auto* Hist = dynamic_cast<TN_UD2DLinHist*>(P->LHAPatLinHist.Get());
  if (!Hist) {
    Report("Bad LHAPatLinHist");
    return;
  }
  LhaPrepPattern(Hist, this);

  // Step 8: the bars pattern.
  TN_C2DLinHist& LH = *Hist->GetCurCLinHist();
  LH.LHFlags = Stacked ? 0x0E : 0x0C;
  // Mode 2 goes with a colour matrix and mode 0 with one colour for each element, or with none
  // given.
  LH.LHColorMode = LH.LHColor2Mode = W.ColorsMultiCol ? 2 : 0;
  TN_C2DSpace& DS = *Hist->GetCurC2DSpace();
  DS.DSSwapXY = P->LHAOrient == 0 ? 1 : 0;
  DS.DSXReverse = 0;
  DS.DSYReverse = P->LHAOrient == 0 ? 0 : 1;

  // Step 9: the bar area.
  W.BarsWidth = P->LHABarsWidth;
  W.BarsHeight = P->LHABarsHeight;
  // When stacked, the bar size applies to the group cells, otherwise to the single bars within a
  // group.
  TN_CellsDistrParams& Cells = Stacked ? LH.LHGroupCells : LH.LHBarCells;
  if (P->LHABarSize > 0) {
    // The given size covers a bar with its gap, the gap being a percentage of the bar: size 6 with
    // a gap of 20 gives 6 / 1.2 = 5.
    Cells.CellSize.Value = float(P->LHABarSize / (1 + Cells.Gap.Value / 100.0));
    Cells.CellSize.Unit = N_msuMM;
    // Ten elements of size 6 with margins of 2 and 2 need 64. A bar area of 50 grows to 64, while
    // one of 80 keeps its size.
    const float Need = float(W.ElemsPerBlock * double(P->LHABarSize) + Cells.Margins.X + Cells.Margins.Y);
    if (P->LHAOrient == 0)
      W.BarsHeight = std::max(Need, float(W.BarsHeight));
    else
      W.BarsWidth = std::max(Need, float(W.BarsWidth));
  } else {
    Cells.CellSize.Value = 0;
  }

  // Steps 10 to 14: blocks, rows and the size.
  // The stacked block has a value-text column per matrix row left of its
  // bars: they are a part of its width, so that the bars keep theirs.
  W.BlockWidth = W.BarsWidth + (Stacked ? float(NR * double(W.ValTextsWidth)) : W.ValTextsWidth);
  W.BlockHeight = W.BarsHeight;
  if (Stacked) {
    W.NumBlocks = W.NumRows = W.BlocksPerRow = 1;
  } else {
    W.NumBlocks = NC;
    // A count given in the parameters wins. Otherwise it is what fits: a row of 180 less names of
    // 30 and margins of 5 and 5 leaves 140, and blocks of 40 give 3.
    double PerRow =
        P->LHABlocksPerRow > 0
            ? double(P->LHABlocksPerRow)
            : std::floor((double(P->LHARowWidth) - W.NamesWidth - P->LHAMarginLeft - P->LHAMarginRight) / W.BlockWidth);
    // At least one block is put in a row, even when the row is narrower than a block; this also
    // keeps the division below from dividing by 0.
    if (!(PerRow >= 1)) PerRow = 1;  // NaN included
    // Compared while still a double, since a tiny block width can give a count too large for
    // int32_t.
    if (PerRow < NC) {
      W.BlocksPerRow = int32_t(PerRow);
      // Rounds up so that a partly filled last row counts: 7 blocks at 3 a row give (7 + 2) / 3 =
      // 3 rows.
      W.NumRows = (NC + W.BlocksPerRow - 1) / W.BlocksPerRow;
    } else {
      W.BlocksPerRow = NC;
      W.NumRows = 1;
    }
  }
  // Each block brings its gap along, and the one after the last is taken off again: 3 blocks of 40
  // with gaps of 5 take 45 * 3 - 5 = 130. The height below does the same with the rows.
  double Wd = double(P->LHAMarginLeft) + W.NamesWidth + (double(W.BlockWidth) + P->LHAGapX) * W.BlocksPerRow -
              P->LHAGapX + P->LHAMarginRight;
  double Ht = double(P->LHAMarginTop) + W.MainHeaderHeight +
              (double(W.BlockHeight) + W.BlockHeaderHeight + P->LHAGapY) * W.NumRows - P->LHAGapY + P->LHALegendHeight +
              P->LHAMarginBottom;
  // Must be found before Wd is raised to the minimum. With a minimum of 200 and content of 180 the
  // spare 20 shifts the content by 10 for alignment 1 and by 20 for alignment 2.
  const double Extra = std::max(double(P->LHAMinWidth) - Wd, 0.0);
  W.ContentShift = float(P->LHAAlign == 1 ? Extra / 2 : P->LHAAlign == 2 ? Extra : 0);
  Wd = std::max(double(P->LHAMinWidth), Wd);
  Ht = std::max(double(P->LHAMinHeight), Ht);
  // The computed size goes into both the current and the static coordinates, so whichever is read
  // next agrees with this layout.
  for (TN_CompCoords* CC : {GetCurCompVis(), GetStaticCompVis()}) {
    if (!CC) continue;
    CC->CCSize = TFPoint{float(Wd), float(Ht)};
    CC->CCSizeUnitX = CC->CCSizeUnitY = 5;
  }
}

void TN_UDLinHistAuto1::BeforeAction() {
  TN_LHAWrkParams* WP = WrkParams();
  if (!WP) {
    N_AddProtStrFlagged(0, "Bad UDLHAWrkParams");
    return;
  }
  if (WP->PrepError) {
    N_AddProtStrFlagged(0, N_LHAPrepErrorText);
    return;
  }
  const TN_LHAWrkParams& W = *WP;
  TN_CLinHistAuto1* P = GetCurCLinHistAuto1();
  TN_GlobCont* G = GCont;
  if (!P || !G || !G->GCDrawOnCanvas || !G->DstOCanv) return;
  auto* UP = N_AsComp(P->LHAUserParams.Get());
  auto* Hist = dynamic_cast<TN_UD2DLinHist*>(P->LHAPatLinHist.Get());
  if (!UP || !Hist) return;
  const uint16_t Flags = P->LHAFlags;
  const bool Stacked = P->LHAMode == 1;
  const double KX = G->mmPixCoefX, KY = G->mmPixCoefY;
  // The layout is in millimetres and becomes pixels only here, with separate factors for the two
  // directions.
  auto PX = [KX](double V) { return LhaPx(V * KX); };
  auto PY = [KY](double V) { return LhaPx(V * KY); };
  const TK_RArray* Values = W.Values.Get();
  const TK_RArray* Colors = W.Colors.Get();
  const TK_RArray* RowNames = W.RowNames.Get();
  const TK_RArray* ColNames = W.ColNames.Get();
  const TK_RArray* ValTexts = W.ValTexts.Get();
  const TK_RArray* FuncsTicks = W.FuncsTicks.Get();
  const TK_RArray* FuncsMin = UP->GetStaticUserParValue("FuncsMin");
  const TK_RArray* FuncsMax = UP->GetStaticUserParValue("FuncsMax");
  // These two are read afresh from the user parameters rather than from the record, so the check
  // is repeated; their lengths are divisors further down.
  if (TK_RArray::ALength(FuncsMin) < 1 || TK_RArray::ALength(FuncsMax) < 1) return;

  const TRect Own = CompIntPixRect;
  const int32_t L = Own.Left, T = Own.Top, B = Own.Bottom;
  const int32_t Left = L + PX(double(P->LHAMarginLeft) + W.ContentShift);
  // Rounded from the whole sum, not built on Left, so that the rounding errors of the parts do not
  // add up.
  const int32_t X0 = L + PX(double(P->LHAMarginLeft) + W.ContentShift + W.NamesWidth);
  // The running top edge: the header, the block headers and each row move it down, so the order of
  // the steps below is the order on the page.
  int32_t Y = T + PY(P->LHAMarginTop);
  const double Step = double(W.BlockWidth) + P->LHAGapX;
  const int32_t BarsW = PX(W.BarsWidth), BarsH = PY(W.BarsHeight);

  auto Prepared = [this, G](TN_UDCompVis* C) {
    C->GCont = G;
    C->ParentComp = this;
  };
  // A pattern placed at the rectangle with its panel drawn.
  auto Place = [&](TN_UDCompVis* C, const TRect& R) {
    // The pattern is run directly and not through the tree, so its context, parent and rectangles
    // have to be set by hand before its BeforeAction.
    Prepared(C);
    C->CompPixRect = R;
    G->DrawCPanel(C->GetCurParams()->CPanel.Get(), C->CompPixRect, C->CompIntPixRect);
    const TRect& I = C->CompIntPixRect;
    // User coordinates are set equal to the pixels of the inner rectangle left after the panel.
    C->CompIntUserRect = TFRect{float(I.Left), float(I.Top), float(I.Right), float(I.Bottom)};
  };
  // Texts of a text-marks pattern at a rectangle.
  auto Marks = [&](TN_UDBase* Obj, TK_RArray* Texts, const TRect& R) {
    auto* M = dynamic_cast<TN_UDTextMarks*>(Obj);
    if (!M) {
      // Marks takes over the holder of Texts on every path; without this release the array would
      // leak when the pattern has another class.
      TK_RArray::ARelease(Texts);
      return;
    }
    LhaSetSlot(M->GetCurCTextMarks()->TMTexts, Texts);
    Place(M, R);
    M->BeforeAction();
  };

  // Step 3: the main header.
  if (!(Flags & N_lhafNoMainHeader))
    if (auto* H = dynamic_cast<TN_UDParaBox*>(P->LHAMainHeader.Get())) {
      // The subtree is placed within the top entry of this stack, here the diagram's rectangle cut
      // off above Y.
      IntRectStack.assign(1, CompIntPixRect);
      IntRectStack[0].Top = Y;
      Prepared(H);
      ExecSubTree(H);
      // The header's real bottom is used, not the height planned in Prepare, so the blocks follow
      // wherever it ends.
      Y = H->CompPixRect.Bottom + 1;
    }

  // Step 5: the block headers of a row.
  auto Headers = [&](int32_t Row) {
    if ((Flags & N_lhafNoBlockHeaders) || Stacked) return;
    auto* H = dynamic_cast<TN_UDParaBox*>(P->LHABlockHeader.Get());
    if (!H) return;
    Prepared(H);
    const int32_t HH = PY(W.BlockHeaderHeight), BW = PX(W.BlockWidth);
    int32_t Drawn = 0;
    for (int32_t c = 0; c < W.BlocksPerRow; ++c) {
      const int32_t n = Row * W.BlocksPerRow + c;
      // The last row may be short: with 7 blocks at 3 a row, row 2 draws block 6 and stops at 7.
      if (n >= W.NumBlocks) break;
      const int32_t X = X0 + PX(c * Step);
      TN_RParaBox* HP = H->GetCurParams();
      // A paragraph converts its HTML source at its first drawing: done
      // first, so that the block's text is not converted away.
      TN_CParaBox* S = H->GetStaticCParaBox();
      if (S->PBHTMLSrc.Str() != S->PBLastSrc.Str()) {
        const std::string Src = S->PBHTMLSrc.Str();
        // Noting the source as converted keeps the pattern's own run from converting it again over
        // the block text set below.
        S->PBLastSrc.Assign(Src);
        N_HTMLToTextBlocks(Src, S->PBTextBlocks, G->DstOCanv, true);
        // The parameters of the run may be a separate copy; they need the converted blocks too,
        // since the text is written there.
        if (&HP->CParaBox != S) K_RFreeAndCopy(HP->CParaBox.PBTextBlocks.Raw, S->PBTextBlocks.Get(), 4);
      }
      TK_RArray* Blocks = HP->CParaBox.PBTextBlocks.Get();
      if (TK_RArray::ALength(Blocks) < 1) Blocks = N_PrepTextBlocks(HP->CParaBox.PBTextBlocks, 0, 1, false);
      static_cast<TN_OneTextBlock*>(Blocks->ElemPtr(0))->OTBText.Assign(LhaStr(ColNames, n));
      H->CompPixRect = {X, Y, X + BW - 1, Y + HH - 1};
      H->BeforeAction();
      Drawn = std::max(Drawn, H->CompPixRect.Bottom - H->CompPixRect.Top + 1);
    }
    // The tallest header drawn decides, so one that grew with its text pushes the bars down for
    // the entire row.
    Y += Drawn;
  };

  // Step 6: the bars (and ticks) of block (Row, c).
  auto Bars = [&](int32_t Row, int32_t c) {
    const int32_t n = Row * W.BlocksPerRow + c;
    if (n >= W.NumBlocks) return;
    TN_C2DSpace& DS = *Hist->GetCurC2DSpace();
    TN_C2DLinHist& LH = *Hist->GetCurCLinHist();
    const int32_t NMin = TK_RArray::ALength(FuncsMin), NMax = TK_RArray::ALength(FuncsMax);
    TRect R;
    if (Stacked) {
      DS.DSY0 = LhaNum(FuncsMin, 0);
      DS.DSY1 = LhaNum(FuncsMax, 0);
      TK_RArray* V = LhaDoubles(Values, LhaFirst(Values, W.NC * W.NR));
      // The copy is created as a single column; setting the highest column index gives it its
      // matrix shape back, so 6 values with NC = 3 become 2 rows of 3.
      V->HighColumn = W.NC - 1;
      LhaSetSlot(LH.LHValues, V);
      if (W.HasColors) {
        // A separate copy is made for each of the two slots, because each slot releases the array
        // it holds.
        LhaSetSlot(LH.LHColors2, LhaColors(Colors, LhaFirst(Colors, TK_RArray::ALength(Colors))));
        LhaSetSlot(LH.LHColors, LhaColors(Colors, LhaFirst(Colors, TK_RArray::ALength(Colors))));
      }
      const int32_t XB = X0 + PX(double(W.NR) * W.ValTextsWidth);
      // The right edge comes from the component's own rectangle, so the stacked bars stretch to
      // the margin when the diagram is wider than planned.
      R = {XB, Y, Own.Right - PX(P->LHAMarginRight), Y + BarsH - 1};
    } else {
      // The limits are used in turn: one value serves all blocks, and two alternate between even
      // and odd blocks.
      DS.DSY0 = LhaNum(FuncsMin, n % NMin);
      DS.DSY1 = LhaNum(FuncsMax, n % NMax);
      std::vector<int32_t> Inds;
      // The matrix is stored row by row, so block 1 of 3 takes elements 1, 4, 7 and so on.
      for (int32_t i = 0; i < W.ElemsPerBlock; ++i) Inds.push_back(i * W.NC + n);
      LhaSetSlot(LH.LHValues, LhaDoubles(Values, Inds));
      if (W.HasColors) {
        const std::vector<int32_t> CI =
            W.ColorsMultiCol ? LhaColumn(Colors, n, W.ElemsPerBlock) : LhaFirst(Colors, W.ElemsPerBlock);
        LhaSetSlot(LH.LHColors2, LhaColors(Colors, CI));
        LhaSetSlot(LH.LHColors, LhaColors(Colors, CI));
      }
      const int32_t XB = X0 + PX(W.ValTextsWidth + c * Step);
      R = {XB, Y, XB + BarsW - 1, Y + BarsH - 1};
      // "ValStyleInds" of the data (0 an ordinary value, 1 a special
      // one such as "no data") chooses each bar's element style of the
      // pattern, so that a bar of a value not known can be drawn as none
      const TK_RArray* StyleInds = UP->GetStaticUserParValue("ValStyleInds");
      // Used only when its shape equals that of the values; otherwise the pattern keeps its own
      // style settings.
      if (LhaCols(StyleInds) == W.NC && LhaRows(StyleInds) == W.NR) {
        const std::vector<int32_t> SI = LhaColumn(StyleInds, n, W.ElemsPerBlock);
        TK_RArray* A = K_RCreateByTypeName("Byte", int32_t(SI.size()), 1);
        for (size_t i = 0; i < SI.size(); ++i) A->At<uint8_t>(int32_t(i)) = LhaStyleInd(StyleInds, SI[i]);
        LhaSetSlot(LH.LHStyleInds, A);
        LH.LHStyleIndMode = 1;
      }
    }
    Place(Hist, R);
    // The coefficients of the previous block belong to another rectangle and limits; marking them
    // as unset keeps them from being used again.
    Hist->DSUToPixCoefs.CXX = N_NotADouble;
    Hist->DSUToCCoefs.CXX = N_NotADouble;
    Hist->BeforeAction();
    if ((Flags & N_lhafNoFuncTicks) || LhaRows(FuncsTicks) < 1) return;
    auto* Tk = dynamic_cast<TN_UDAxisTics*>(P->LHAFuncsTicks.Get());
    if (!Tk) return;
    Prepared(Tk);
    LhaSetSlot(Tk->GetCurCAxisTics()->ATValues, LhaDoubles(FuncsTicks, LhaColumn(FuncsTicks, n, LhaRows(FuncsTicks))));
    // The ticks take both rectangles from the histogram after it has run, so they lie exactly over
    // its bars.
    Tk->CompPixRect = Tk->CompIntPixRect = Hist->CompIntPixRect;
    Tk->CompIntUserRect = Hist->CompIntUserRect;
    Tk->BeforeAction();
  };

  // Step 7: the element names of a row.
  auto Names = [&](int32_t Row) {
    if (Flags & N_lhafNoElemNames) return;
    TK_RArray* Texts;
    // Stacked bars stand for matrix columns and so take the column names. Otherwise a one-column
    // list serves every row of blocks, while a matrix gives each row the column of its first
    // block: with 3 a row, row 1 uses column 3.
    if (Stacked)
      Texts = LhaStrings(ColNames, LhaFirst(ColNames, W.NC));
    else
      Texts = LhaStrings(RowNames, W.RowNamesMultiCol ? LhaColumn(RowNames, Row * W.BlocksPerRow, W.NR)
                                                      : LhaFirst(RowNames, W.ElemsPerBlock));
    const int32_t NW = PX(W.NamesWidth);
    Marks(P->LHAElemsNames.Get(), Texts, {Left, Y, Left + NW - 1, Y + BarsH - 1});
  };

  // Step 8: the value texts of block (Row, c).
  auto Texts = [&](int32_t Row, int32_t c) {
    if (Flags & N_lhafNoValTexts) return;
    const int32_t VW = PX(W.ValTextsWidth);
    if (Stacked) {
      // Each matrix row gets a text column of its own, side by side to the left of the bars, in
      // the width Prepare added to the block.
      for (int32_t j = 0; j < W.NR; ++j) {
        std::vector<int32_t> Inds;
        for (int32_t i = 0; i < W.NC; ++i) Inds.push_back(j * W.NC + i);
        const int32_t X = X0 + PX(double(j) * W.ValTextsWidth);
        Marks(P->LHAValTexts.Get(), LhaStrings(ValTexts, Inds), {X, Y, X + VW - 1, Y + BarsH - 1});
      }
      return;
    }
    const int32_t n = Row * W.BlocksPerRow + c;
    if (n >= W.NumBlocks) return;
    const int32_t X = X0 + PX(c * Step);
    Marks(P->LHAValTexts.Get(), LhaStrings(ValTexts, LhaColumn(ValTexts, n, W.NR)), {X, Y, X + VW - 1, Y + BarsH - 1});
  };

  // Step 4: the rows of blocks.
  if (Stacked) {
    Bars(0, 0);
    Names(0);
    Texts(0, 0);
    Y += PY(W.BlockHeight);
  } else {
    for (int32_t r = 0; r < W.NumRows; ++r) {
      // Headers moves Y itself, so above the bars it must run before any of them is placed, and
      // below them only after Y has passed the row.
      if (!(Flags & N_lhafHeadersBelow)) Headers(r);
      Bars(r, 0);
      Names(r);
      Texts(r, 0);
      for (int32_t c = 1; c < W.BlocksPerRow; ++c) {
        Bars(r, c);
        Texts(r, c);
      }
      Y += PY(W.BlockHeight);
      if (Flags & N_lhafHeadersBelow) Headers(r);
      Y += PY(P->LHAGapY);
    }
  }

  // Step 9: the legend.
  if (!(Flags & N_lhafNoLegend)) DrawLegend(Y, B - PY(P->LHAMarginBottom));
}

void TN_UDLinHistAuto1::DrawLegend(int32_t Top, int32_t Bottom) {
  TN_CLinHistAuto1* P = GetCurCLinHistAuto1();
  const TN_LHAWrkParams* W = WrkParams();
  auto* Leg = P ? dynamic_cast<TN_UDLegend*>(P->LHALegend.Get()) : nullptr;
  auto* UP = P ? N_AsComp(P->LHAUserParams.Get()) : nullptr;
  TN_CLegend* CL = Leg ? Leg->GetCurCLegend() : nullptr;
  if (!CL || !W || !UP) return;
  // Limits the legend's subtree to the band between Top and Bottom, over the full width of the
  // diagram.
  IntRectStack.assign(1, CompIntPixRect);
  IntRectStack[0].Top = Top;
  IntRectStack[0].Bottom = Bottom;
  // The legend's texts and colours: its own user params, or the element
  // names and colours of the bars when there is one colour an element.
  const TK_RArray* Names = UP->GetStaticUserParValue("LegNames");
  const TK_RArray* Colors = UP->GetStaticUserParValue("LegColors");
  std::vector<int32_t> NameInds = LhaFirst(Names, TK_RArray::ALength(Names));
  std::vector<int32_t> ColorInds = LhaFirst(Colors, TK_RArray::ALength(Colors));
  // The bars' own names and colours stand in only when no legend names are given and there is a
  // single colour list; any "LegColors" are then passed over too.
  if (W->HasColors && !W->ColorsMultiCol && TK_RArray::ALength(Names) == 0) {
    Names = W->RowNames.Get();
    Colors = W->Colors.Get();
    // Both cases give the number of matrix rows: in a stacked diagram the legend explains the
    // layers of a bar, otherwise the bars of a block.
    NameInds = LhaFirst(Names, P->LHAMode == 1 ? W->NR : W->ElemsPerBlock);
    ColorInds = LhaFirst(Colors, TK_RArray::ALength(Colors));
  }
  // With nothing to show, the captions and the colours already in the legend pattern are left in
  // place.
  if (!NameInds.empty()) LhaSetSlot(CL->LegCaptions, LhaStrings(Names, NameInds));
  if (!ColorInds.empty()) LhaSetSlot(CL->LegColors, LhaColors(Colors, ColorInds, "Color"));
  Leg->GCont = GCont;
  Leg->ParentComp = this;
  ExecSubTree(Leg);
}

void N_RegisterHistDiagramComp() {
  K_RegisterUDClass(N_UDLinHistAuto1CI, TN_UDLinHistAuto1::ClassRef, "LinHistAuto1");
}
