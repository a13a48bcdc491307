// The legend components (see legends.h): defaults, elements taken from
// function plots and isolines, the column search and the working subtree
// of captions, signs and dashes.
#include "comp/legends.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "comp/chart_components.h"
#include "comp/function_plots.h"
#include "comp/map_layer.h"
#include "comp/row_layout.h"
#include "comp/text_boxes.h"
#include "draw/array_utils.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/font_objects.h"
#include "draw/shape_drawing.h"
#include "geo/lines_layer.h"
#include "geom/affine.h"
#include "platform/scope_exit.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

// Lays out a legend inside the component's pixel rectangle, puts the result into a run-time
// directory of texts, lines and map layers, and then draws that directory's layers. BeforeAction
// calls BuildRunTimeTree, which first lets CollectSourceElems fill the caption, kind and attribute
// arrays, since the layout counts and measures what they hold. One text object is reused for
// header, footer and captions, so each text must be placed before the next is set. Column trials
// leave their result in shared locals, and the last trial run decides what is drawn. The second
// legend class here has only its construction and defaults.
const TN_UDClassRef TN_UDLegend::ClassRef = {"TN_UDLegend", &TN_UDLegend::NewInstance};
const TN_UDClassRef TN_UDNLegend::ClassRef = {"TN_UDNLegend", &TN_UDNLegend::NewInstance};

namespace {

// The slot is emptied before the release, so it does not point at the array while that may be
// destroyed.
void LegReleaseSlot(K_PackedArray& Slot) {
  TK_RArray* A = Slot.Get();
  K_PutRArrayAt(Slot.Raw, nullptr);
  TK_RArray::ARelease(A);
}

void LegReleaseRefSlot(N_PackedUDRef& Slot) {
  if (TN_UDBase* F = Slot.Get()) {
    K_PutUDRefAt(Slot.Raw, nullptr);
    TN_UDBase::ReleaseRef(F);
  }
}

// Three captions and the colours red, green, blue.
void LegPutDefElems(K_PackedArray& Captions, K_PackedArray& Colors, const char* Third) {
  // The new arrays overwrite whatever the two slots hold without releasing it, so callers must
  // have released the old arrays first.
  TK_RArray* C = K_RCreateByTypeName("String", 3, 1);
  const char* Texts[3] = {"Element 1", "Second Element", Third};
  for (int32_t i = 0; i < 3; ++i) static_cast<K_PackedString*>(C->ElemPtr(i))->Assign(Texts[i]);
  K_PutRArrayAt(Captions.Raw, C);
  TK_RArray* K = K_RCreateByTypeName("Color", 3, 1);
  // The low byte is red: 255 is 0x0000FF, 65280 is 0x00FF00 (green) and 0xFF0000 is blue.
  const int32_t Cols[3] = {255, 65280, 0xFF0000};
  for (int32_t i = 0; i < 3; ++i) std::memcpy(K->ElemPtr(i), &Cols[i], 4);
  K_PutRArrayAt(Colors.Raw, K);
}

// The array slot of element I of a "TN_ContAttrArray" array.
void* LegAttrSlot(TK_RArray* A, int32_t I) {
  return TK_RArray::ElemPtr(A, I);
}

// Stores a counted reference to Src into an array slot.
void LegSetArraySlot(void* Slot, TK_RArray* Src) {
  TK_RArray* Old = K_GetRArrayAt(Slot);
  // Storing the same array again leaves its count as it is. Otherwise the new array gains its
  // reference before the old one loses its own.
  if (Old == Src) return;
  K_PutRArrayAt(Slot, TK_RArray::AAddRef(Src));
  TK_RArray::ARelease(Old);
}

// A record-array slot of the params grown (or made) by N_PrepRArray.
void LegPrepSlot(K_PackedArray& Slot, int32_t Count, const char* TypeName) {
  TK_RArray* A = Slot.Get();
  N_PrepRArray(A, Count, TypeName);
  // N_PrepRArray may hand back another array through A, so the slot is written again; pointers
  // read from it earlier must be fetched anew.
  K_PutRArrayAt(Slot.Raw, A);
}

int32_t LegReadInt(const void* P) {
  int32_t V;
  // Copied bytewise because fields of packed records need not be aligned for an int32_t.
  std::memcpy(&V, P, 4);
  return V;
}

}  // namespace

// Resets a record that is already valid or all zero: the strings and slots are read and released
// here, so raw uninitialised memory must not be passed.
void N_InitCLegend(TN_CLegend& P) {
  P.LegHeader.Assign({});
  P.LegFooter.Assign({});
  for (N_PackedUDRef* R : {&P.LegHeaderFont, &P.LegFooterFont, &P.LegCaptionFont}) LegReleaseRefSlot(*R);
  for (K_PackedArray* A : {&P.LegCaptions, &P.LegColors, &P.LegElemPars, &P.LegSources, &P.LegSignAttrs})
    LegReleaseSlot(*A);
  // Comes after the releases, because zeroing the slots first would lose the last pointers to what
  // they own.
  std::memset(&P, 0, sizeof P);
  P.LegHeader.Assign("Sample Legend Header");
  P.LegHeaderAlign = 1;
  P.LegHeaderGap = 5.0f;
  LegPutDefElems(P.LegCaptions, P.LegColors, "Element 3 in new Legend");
  P.LegElemGap = 3.0f;
  P.LegSignColWidth = 35.0f;
  // Sign and dash share the 35-wide sign column: the sign spans 3 to 20 and is 5 high, the dash
  // runs from 25 to 30. The builder multiplies these by the canvas scale to get pixels.
  P.LegSignRect = TFRect{3, 5, 20, 10};
  P.LegSignBorder = 1.0f;
  P.LegDashStart = 25.0f;
  P.LegDashEnd = 30.0f;
  P.LegDashWidth = 1.0f;
}

void N_InitCNLegend(TN_CNLegend& P) {
  LegReleaseSlot(P.NLegCaptions);
  LegReleaseSlot(P.NLegColors);
  std::memset(&P, 0, sizeof P);
  LegPutDefElems(P.NLegCaptions, P.NLegColors, "Element 3 in new NLegend");
  P.NLegElemGap = 3.0f;
  P.NLegSignColWidth = 35.0f;
  P.NLegSignRect = TFRect{3, 5, 20, 10};
  P.NLegSignBorder = 1.0f;
  P.NLegDashStart = 25.0f;
  P.NLegDashEnd = 30.0f;
  P.NLegDashWidth = 1.0f;
}

// ---------------------------------------------------------------- TN_UDLegend

TN_UDLegend::TN_UDLegend() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDLegendCI) | N_CompClassBit;
  ImgInd = 42;
}

TN_UDLegend::~TN_UDLegend() {
  if (defFont_) TN_UDBase::ReleaseRef(defFont_);
}

void TN_UDLegend::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  if (TN_RLegend* P = GetStaticParams()) N_InitCLegend(P->CLegend);
}

TN_CLegend* TN_UDLegend::GetCurCLegend() const {
  TN_RLegend* P = GetCurParams();
  return P ? &P->CLegend : nullptr;
}

// Made on first use and kept for the life of the component. The count of 1 is the component's own
// reference, which the destructor gives back; callers get a borrowed pointer.
TN_UDLogFont* TN_UDLegend::DefFont() {
  if (!defFont_) {
    defFont_ = N_CreateUDLogFont("LegendFont", "Arial", 0, 12);
    defFont_->RefCounter = 1;
  }
  return defFont_;
}

// Writes into the current parameters' own arrays, element by element. Sources are taken in order,
// so when two target the same legend element the later one wins.
void TN_UDLegend::CollectSourceElems() {
  TN_CLegend* L = GetCurCLegend();
  if (!L) return;
  TK_RArray* Srcs = L->LegSources.Get();
  for (int32_t s = 0; s < TK_RArray::ALength(Srcs); ++s) {
    const auto& S = *static_cast<const TN_LegSource*>(Srcs->ElemPtr(s));
    TN_UDBase* Comp = S.LSComp.Get();
    TK_RArray* Attrs = nullptr;
    TK_RArray* Funcs = nullptr;     // the captions of a function plot: DFIName of its functions
    TK_RArray* Captions = nullptr;  // the captions of isolines
    if (auto* F = dynamic_cast<TN_UD2DFunc*>(Comp)) {
      Attrs = F->DFAttribsArray;
      if (TN_C2DFunc* P = F->GetCurC2DFunc()) Funcs = P->DFFuncs.Get();
    } else if (auto* I = dynamic_cast<TN_UDIsoLines*>(Comp)) {
      if (TN_CIsoLines* P = I->GetCurCIsoLines()) {
        Attrs = P->ILAttribs.Get();
        Captions = P->ILCaptions.Get();
      }
    } else {
      // Any other component type ends up here, and so does an empty reference, because
      // dynamic_cast of null gives null.
      continue;
    }
    const int32_t First = S.LSFirstSrc, Dst = S.LSFirstElem;
    if (First < 0 || Dst < 0 || First >= TK_RArray::ALength(Attrs)) continue;
    TK_RArray* Pars = L->LegElemPars.Get();
    // The count is capped by the attributes left after First: with 5 attributes and First 2 at
    // most 3 are taken, and with Dst 4 sources 2, 3, 4 become elements 4, 5, 6.
    const int32_t N = std::min(N_PrepDstRARange(Attrs, First, Pars, "TN_CLegElemPar", S.LSCount, Dst),
                               TK_RArray::ALength(Attrs) - First);
    K_PutRArrayAt(L->LegElemPars.Raw, Pars);
    const int32_t NPars = TK_RArray::ALength(Pars);
    TK_RArray* SignAttrs = L->LegSignAttrs.Get();
    // Attributes and captions are brought to the length of the element parameters, so that index
    // Dst + j can be used in all three arrays below.
    N_PrepContAttrArray(SignAttrs, NPars);
    K_PutRArrayAt(L->LegSignAttrs.Raw, SignAttrs);
    LegPrepSlot(L->LegCaptions, NPars, "String");
    TK_RArray* Caps = L->LegCaptions.Get();
    for (int32_t j = 0; j < N; ++j) {
      static_cast<TN_CLegElemPar*>(Pars->ElemPtr(Dst + j))->LEPSignKind = S.LSSignKind.Get();
      // The attribute array is shared by a counted reference, not copied, so a later change to it
      // in the source component shows in the legend too.
      LegSetArraySlot(LegAttrSlot(SignAttrs, Dst + j), K_GetRArrayAt(LegAttrSlot(Attrs, First + j)));
      const K_PackedString* Cap = nullptr;
      if (Funcs) {
        if (auto* Item = static_cast<TN_2DFuncItem*>(TK_RArray::ElemPtr(Funcs, First + j))) Cap = &Item->DFIName;
      } else if (Captions) {
        Cap = static_cast<const K_PackedString*>(TK_RArray::ElemPtr(Captions, First + j));
      }
      // Without a caption from the source, the element's existing text stays.
      if (Cap) static_cast<K_PackedString*>(Caps->ElemPtr(Dst + j))->Assign(Cap->Str());
    }
  }
}

namespace {

// One text laid out through the legend's working object: its params set
// from a text field, font and scale.
void LegSetText(TN_TBVisualRepr& V, const std::string& Text, TN_UDBase* Font, float Scale, uint8_t Align,
                uint8_t Flags) {
  TN_CTextBox& P = V.OwnParams;
  P.TBText.Assign(Text);
  K_PutUDRefAt(P.TBFont.Raw, Font);  // not counted: cleared before the object goes
  P.TBFontScale = Scale;
  P.TBHorType = Align;
  P.TBFlags = Flags;
}

}  // namespace

// Measures in two units: the text object works in pixels, while the layouts and legend parameters
// use canvas units, K pixels each. Returns null without a canvas or current parameters.
TN_UDBase* TN_UDLegend::BuildRunTimeTree() {
  TN_GlobCont* G = GCont;
  TN_OCanvas* C = G ? G->DstOCanv : nullptr;
  if (!C || !GetCurCLegend()) return nullptr;
  // Must precede the array reads below, since it can replace the arrays in the parameter slots.
  CollectSourceElems();
  const TN_CLegend& L = *GetCurCLegend();
  const double K = C->LineLSUPix > 0 ? C->LineLSUPix : 1.0;
  const TRect IR = CompIntPixRect;
  // The pixel rectangle includes both edges: Left 10 and Right 109 make 100 pixels.
  const double WPix = double(IR.Right) - IR.Left + 1;
  const double W = WPix / K, H = (double(IR.Bottom) - IR.Top + 1) / K;
  TK_RArray* Caps = L.LegCaptions.Get();
  const int32_t NCaps = TK_RArray::ALength(Caps);
  // An explicit count may exceed the captions, which then repeat: 5 elements with 3 captions show
  // captions 1, 2, 3, 1, 2.
  const int32_t N = L.LegNumElems >= 1 ? int32_t(L.LegNumElems) : NCaps;
  auto captionOf = [&](int32_t i) -> std::string {
    if (NCaps == 0) return {};
    return static_cast<const K_PackedString*>(Caps->ElemPtr(i % NCaps))->Str();
  };
  auto fontOf = [&](const N_PackedUDRef& F) -> TN_UDBase* { return F.Get() ? F.Get() : DefFont(); };

  TN_UDBase* Dir = GetRunTimeDataDir(true);
  Dir->ClassFlags |= K_SkipSelfSaveBit;
  TN_CanvasTextMetrics M(*C);
  TN_TBVisualRepr V(this, nullptr, M);
  V.GCont = G;
  // Declared after V, so it runs before V is destroyed, on every way out. The uncounted font
  // pointer must be gone by then.
  auto clearOwn = p3::ScopeExit([&V] {
    V.OwnParams.TBText.Assign({});
    K_PutUDRefAt(V.OwnParams.TBFont.Raw, nullptr);
  });
  V.OwnParams.TBFlags = N_tbfKeepWidth | N_tbfFontPerWord;
  V.BuildSubTree(Dir);
  TN_ULines* SignLines = TN_ULines::CreateOfType(1, "LegSignRects");
  TN_ULines* Dashes = TN_ULines::CreateOfType(1, "LegDashes");
  Dir->PutDirChildSafe(5, SignLines);
  Dir->PutDirChildSafe(6, Dashes);
  TN_UDMapLayer* SignLayer = N_CreateMapLayer(SignLines, N_mltLines);
  TN_UDMapLayer* DashLayer = N_CreateMapLayer(Dashes, N_mltLines);
  Dir->PutDirChildSafe(7, SignLayer);
  Dir->PutDirChildSafe(8, DashLayer);
  TN_CMapLayer& SM = *SignLayer->GetStaticCMapLayer();
  // One attribute array for each sign contour, matched by position: slot n belongs to the n-th
  // item added to SignLines.
  TK_RArray* List = K_RCreateByTypeName("TN_ContAttrArray", std::max(N, 0), 1);
  K_PutRArrayAt(SM.MLContAttrsList.Raw, List);
  SM.MLDrawFlags = 0x80;
  TN_CMapLayer& DM = *DashLayer->GetStaticCMapLayer();
  DM.MLPenColor = 0;
  DM.MLPenWidth = L.LegDashWidth.Get();

  // Header and footer.
  LegHeaderHeight = L.LegHeaderGap;
  LegFooterHeight = L.LegFooterGap;
  V.LayoutWidth = WPix;
  if (!L.LegHeader.Empty()) {
    LegSetText(V, L.LegHeader.Str(), fontOf(L.LegHeaderFont), L.LegHeaderFontScale, L.LegHeaderAlign,
               N_tbfKeepWidth | N_tbfFontPerWord);
    V.LayoutTokens();
    LegHeaderHeight = V.ResHeight / K + L.LegHeaderGap;
    V.PlaceTokens(IR, C->P2U);
  }
  if (!L.LegFooter.Empty()) {
    LegSetText(V, L.LegFooter.Str(), fontOf(L.LegFooterFont), L.LegFooterFontScale, L.LegFooterAlign,
               N_tbfKeepWidth | N_tbfFontPerWord);
    V.LayoutTokens();
    LegFooterHeight = V.ResHeight / K + L.LegFooterGap;
    // The footer hangs from the bottom edge: with Bottom 399 and a text 30 pixels high it starts
    // at 369, and its gap lies above it.
    const int32_t Top = int32_t(std::lround(IR.Bottom - V.ResHeight));
    V.PlaceTokens(TRect{IR.Left, Top, IR.Right, IR.Bottom}, C->P2U);
  }

  // The column trials: the captions laid out at the column width, their
  // heights placed by the row layout into "rows" that are the columns.
  const float SignColW = L.LegSignColWidth;
  std::vector<double> CapWidths(size_t(std::max(N, 0)));
  auto layCaption = [&](int32_t i, double CapWidthPix, bool Measure) {
    LegSetText(V, captionOf(i), fontOf(L.LegCaptionFont), L.LegCaptionFontScale, 0, N_tbfFontPerWord);
    V.LayoutWidth = CapWidthPix;
    V.LayoutTokens(Measure);
  };
  // The gaps between columns come off first: width 100, gap 4 and 3 columns give (100 - 8) / 3,
  // about 30.67 each.
  auto colWidth = [&](int32_t c) { return c == 1 ? W : (W - (c - 1) * double(L.LegColumnGap)) / c; };
  TN_OneDimLayout T;
  int32_t Fit = 0;
  // Tries c columns and tells whether all elements fit. Limit caps the elements per column, with 0
  // for no cap. It overwrites T and CapWidths, which the drawing below reads, so the last call
  // must be the one that is wanted.
  auto trial = [&](int32_t c, int32_t Limit) {
    const double CapW = (colWidth(c) - SignColW) * K;
    T = TN_OneDimLayout{};
    T.Elems.resize(size_t(std::max(N, 0)));
    for (int32_t i = 0; i < N; ++i) {
      layCaption(i, CapW, true);
      const float Hgt = float(V.ResHeight / K);
      CapWidths[size_t(i)] = V.ResWidth / K;
      // The layout's "widths" are caption heights here, because its rows stand for columns. The
      // slot may be taller than the text, to honour the minimum element height.
      T.Elems[size_t(i)].OwnWidth = Hgt;
      T.Elems[size_t(i)].SlotWidth = std::max(Hgt, float(L.LegMinElemHeight));
    }
    T.Flags = 1;
    T.Type = L.LegColAlign;
    T.Gap = L.LegElemGap;
    T.MarginPerc = L.LegMarginPerc;
    T.MaxGap = L.LegMaxGap;
    T.GivenWidth = float(H - LegHeaderHeight - LegFooterHeight);
    T.MaxInRow = Limit;
    T.NumElems = N;
    N_OneDimLayout(T);
    // A row beyond the c-th means overflow, and its first element is the first that does not fit:
    // if row index 2 starts at element 7 of 9 with c = 2, the trial fails.
    Fit = T.NumRows > c ? T.Rows[size_t(c)].FirstElem : N;
    return Fit >= N;
  };
  int32_t Start = L.LegNumColumns;
  // With no column count given, a legend longer than LegAutoLimit starts at two columns. Counts of
  // 4 and more are treated as 2, which also keeps Start - 1 inside Orders.
  if (Start <= 0) Start = N > L.LegAutoLimit ? 2 : 1;
  if (Start >= 4) Start = 2;
  static const int32_t Orders[3][3] = {{1, 2, 3}, {2, 1, 3}, {3, 2, 1}};
  int32_t NC = 1;
  bool AllFit = false;
  // The wanted count is tried first and the first fit ends the search. If none fits, the last
  // trial stands: 3 columns when starting from 1 or 2, but 1 column when starting from 3.
  for (int32_t c : Orders[Start - 1]) {
    NC = c;
    if ((AllFit = trial(c, 0))) break;
  }
  if (AllFit && NC >= 2) {
    if (L.LegFlags & N_lgfEvenColumns) {
      // Rounds up: 7 elements in 3 columns give a limit of 3, so 3, 3 and 1. If that fails, one
      // more per column is tried, and then the unlimited trial, already known to fit, is run again
      // to restore its result.
      const int32_t Lim = (N + NC - 1) / NC;
      if (!trial(NC, Lim) && !trial(NC, Lim + 1)) trial(NC, 0);
    } else if (L.LegElemsPerColumn >= 1) {
      trial(NC, L.LegElemsPerColumn);  // stands even when not all fit
    }
  }

  // Every column's x: its widest caption and the sign column side by side.
  std::vector<double> ColW(size_t(NC), 0.0);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t Col = T.Elems[size_t(i)].RowInd;
    // Elements in rows from NC on are left out, as they are not drawn and have no entry in ColW.
    if (Col < NC) ColW[size_t(Col)] = std::max(ColW[size_t(Col)], CapWidths[size_t(i)]);
  }
  TN_OneDimLayout X;
  X.Flags = 1;
  X.Type = 4;
  X.GivenWidth = float(W);
  X.NumElems = NC;
  X.Elems.resize(size_t(NC));
  for (int32_t k = 0; k < NC; ++k)
    X.Elems[size_t(k)].SlotWidth = X.Elems[size_t(k)].OwnWidth = float(ColW[size_t(k)] + SignColW);
  N_OneDimLayout(X);

  // The elements that fit: caption, sign and dash.
  LegNumColumnsDrawn = NC;
  LegColumnX.assign(size_t(NC), 0);
  for (int32_t k = 0; k < NC; ++k) LegColumnX[size_t(k)] = int32_t(std::lround(X.Elems[size_t(k)].Pos * K));
  // An element that found no place keeps column -1 and position (0, 0).
  LegElemColumns.assign(size_t(std::max(N, 0)), -1);
  LegElemPos.assign(size_t(std::max(N, 0)), TPoint{0, 0});
  TK_RArray* Pars = L.LegElemPars.Get();
  TK_RArray* SignAttrs = L.LegSignAttrs.Get();
  TK_RArray* Colors = L.LegColors.Get();
  const int32_t SignColPix = int32_t(std::lround(SignColW * K));
  // Must equal the caption width used in the trial, or the captions could wrap differently from
  // the heights already laid out.
  const double CapW = (colWidth(NC) - SignColW) * K;
  const TFRect SR = L.LegSignRect;
  auto toUser = [&](double x, double y) { return N_AffConvDPToDP(C->P2U, TDPoint{x, y}); };
  int32_t Item = 0;
  for (int32_t i = 0; i < N; ++i) {
    const int32_t Col = T.Elems[size_t(i)].RowInd;
    if (Col >= NC) continue;
    const int32_t x = LegColumnX[size_t(Col)];
    const int32_t y = int32_t(std::lround((LegHeaderHeight + T.Elems[size_t(i)].Pos) * K));
    LegElemColumns[size_t(i)] = Col;
    // Stored relative to the component's rectangle and pointing at the caption, past the sign
    // column; CL and CT below add the rectangle's origin.
    LegElemPos[size_t(i)] = TPoint{x + SignColPix, y};
    layCaption(i, CapW, false);
    const int32_t CL = IR.Left + x + SignColPix, CT = IR.Top + y;
    V.PlaceTokens(TRect{CL, CT, CL + int32_t(std::lround(CapW)) - 1, IR.Bottom}, C->P2U);
    // A sign column of no width means neither sign nor dash, and Item stays put because no contour
    // is added.
    if (!(SignColW > 0)) continue;
    const TRect S{IR.Left + x + int32_t(std::lround(SR.Left * K)), IR.Top + y + int32_t(std::lround(SR.Top * K)),
                  IR.Left + x + int32_t(std::lround(SR.Right * K)), IR.Top + y + int32_t(std::lround(SR.Bottom * K))};
    const TDPoint UL = toUser(S.Left, S.Top), BR = toUser(S.Right, S.Bottom);
    const void* Par = TK_RArray::ElemPtr(Pars, i);
    // Reads the first four bytes of the element record, so the sign kind must stay its first
    // field. An element without a record counts as kind 0, the filled rectangle.
    const int32_t Kind = Par ? LegReadInt(Par) : 0;
    void* ListSlot = LegAttrSlot(List, Item);
    if (Kind == 1 || Kind == 2) {
      // The element's own attributes, the library's default ones when it
      // has none.
      const void* OwnSlot = LegAttrSlot(SignAttrs, i);
      TK_RArray* Own = OwnSlot ? K_GetRArrayAt(OwnSlot) : nullptr;
      if (TK_RArray::ALength(Own) == 0) Own = N_DefContAttrs();
      LegSetArraySlot(ListSlot, Own);
      if (Kind == 1) {
        // Kind 1 draws the sign rectangle as a ring, kind 2 a horizontal segment at its
        // mid-height.
        SignLines->AddFRectRing(TFRect{float(UL.X), float(UL.Y), float(BR.X), float(BR.Y)});
      } else {
        const double My = (double(S.Top) + S.Bottom) / 2;
        SignLines->AddDSegment(toUser(S.Left, My), toUser(S.Right, My));
      }
    } else {
      // A filled rectangle with a black border in the element's colour,
      // the library's default fill colour when it has none.
      TK_RArray* A = K_RCreateByTypeName("TN_ContAttr", 1, 1);
      auto& E = *static_cast<TN_ContAttr*>(A->ElemPtr(0));
      E.BorderColor = 0;
      E.BorderWidth = L.LegSignBorder;
      // Colours do not repeat as captions do; the index is used as it is.
      const void* Col4 = TK_RArray::ElemPtr(Colors, i);
      E.FillColor = Col4 ? LegReadInt(Col4) : N_DefFillColor;
      LegSetArraySlot(ListSlot, A);
      // The slot now holds its own reference, so the one from creation is given up.
      TK_RArray::ARelease(A);
      SignLines->AddFRectRing(TFRect{float(UL.X), float(UL.Y), float(BR.X), float(BR.Y)});
    }
    // Counts contours, not elements: skipped elements must not shift the pairing of SignLines
    // items with attribute slots.
    ++Item;
    const int32_t My = (S.Top + S.Bottom) / 2;
    // The dash is measured from the left of the element's column and lies at the sign's
    // mid-height. All dashes share the pen of their one layer.
    const double X0 = IR.Left + x + std::lround(L.LegDashStart * K), X1 = IR.Left + x + std::lround(L.LegDashEnd * K);
    Dashes->AddDSegment(toUser(X0, My), toUser(X1, My));
  }
  return Dir;
}

// Drawing starts when the whole tree is built; without a canvas nothing is built or drawn.
void TN_UDLegend::BeforeAction() {
  if (!GCont || !GCont->DstOCanv) return;
  TN_UDBase* Dir = BuildRunTimeTree();
  if (Dir) DrawMapLayersOfDir(Dir);
}

// ---------------------------------------------------------------- TN_UDNLegend

TN_UDNLegend::TN_UDNLegend() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDNLegendCI) | N_CompClassBit;
  ImgInd = 47;
}

void TN_UDNLegend::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  if (TN_RNLegend* P = GetStaticParams()) N_InitCNLegend(P->CNLegend);
}

void N_RegisterLegendComps() {
  // The codes here must match those the constructors put into ClassFlags.
  K_RegisterUDClass(N_UDLegendCI, TN_UDLegend::ClassRef, "Legend");
  K_RegisterUDClass(N_UDNLegendCI, TN_UDNLegend::ClassRef, "NLegend");
}
