// The map layer component (see map_layer.h): parameters, run-time arrays,
// the drawers of point signs, lines, contours and labels, the reference
// fields, N_CreateMapLayer and the MIF import's set-up hook.
#include "comp/map_layer.h"

#include <algorithm>
#include <cstring>

#include "base/colors.h"
#include "base/message_box.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/font_objects.h"
#include "draw/shape_drawing.h"
#include "draw/tree_utils.h"
#include "geo/contours_layer.h"
#include "geo/hooks.h"
#include "geo/lines_layer.h"
#include "geo/map_import.h"
#include "geo/points_layer.h"
#include "geo/reference_layer.h"
#include "geo/shape_coords.h"
#include "geo/shapes.h"
#include "geom/affine.h"
#include "geom/envelopes.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"
#include "platform/scope_exit.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

const TN_UDClassRef TN_UDMapLayer::ClassRef = {"TN_UDMapLayer", &TN_UDMapLayer::NewInstance};

namespace {

// The class code of an object (0 for nil).
int32_t ClassOf(const TN_UDBase* O) {
  // Zero for nil lets callers compare a missing child or object with a class code without testing
  // the pointer first.
  return O ? int32_t(O->ClassFlags & K_UDClassCodeMask) : 0;
}

TK_UDVector* VectorOf(const N_PackedUDRef& R) {
  return K_AsUDVector(R.Get());
}

// Element I of a vector; nil outside its values.
void* VectorElem(TK_UDVector* V, int32_t I) {
  // Callers pass -1 for "no value", and an index array may outlive a change of the vector's
  // length, so both ends are tested here rather than in each caller.
  if (!V || I < 0 || I >= V->VLength()) return nullptr;
  return V->PElem(I);
}

// The bytes are copied because fields of packed records and vector elements need not be aligned
// for an int32_t. P must not be nil and must have 4 readable bytes.
int32_t ReadInt(const void* P) {
  int32_t v;
  std::memcpy(&v, P, 4);
  return v;
}
float ReadFloat(const void* P) {
  float v;
  std::memcpy(&v, P, 4);
  return v;
}

// The contour attribute array (TN_ContAttr) a slot holds, nil for none or
// an array of another element size.
TK_RArray* ContAttrsOf(TK_RArray* A) {
  // The length is tested first, so ElemSize is read only when the array has elements. The element
  // size is the only proof of type here: another record of the same size would pass.
  return TK_RArray::ALength(A) > 0 && A->ElemSize == int32_t(sizeof(TN_ContAttr)) ? A : nullptr;
}

// The item word flags of a layer's item.
uint32_t ItemFlags(const TN_UCObjLayer& L, int32_t I) {
  // FirstIndFlags holds an index and the flags in one word, so a flag test has to mask the index
  // off first.
  return L.CItems[I].FirstIndFlags & N_CItemFlagsMask;
}

// The standard colour goes to the fill (colour mode 0x20) or the pen.
void ApplyStdColor(int32_t ColorMode, int32_t Index, int32_t& Pen, int32_t& Fill) {
  // Only one of the two colours changes and the other keeps the caller's value. With mode 0x22 the
  // fill is replaced and the pen stays; with mode 0x02 it is the other way round.
  const int32_t c = N_GetStdColor(Index, ColorMode);
  if (ColorMode & 0x20)
    Fill = c;
  else
    Pen = c;
}

// Ends the canvas's path and strokes, fills or both by the path mode.
void FinishPath(TN_OCanvas& C, int32_t PathMode) {
  // The path has to be closed before the device can draw it. Mode 0x10 strokes, 0x20 fills and
  // 0x30 does both; with mode 0 the path is closed and nothing appears.
  C.Path.EndPath();
  if (PathMode == 0x10)
    C.Device().DrawPath(C.Path, true, false);
  else if (PathMode == 0x20)
    C.Device().DrawPath(C.Path, false, true);
  else if (PathMode == 0x30)
    C.Device().DrawPath(C.Path, true, true);
}

// The line attribute record of a record-array object, nil when it has
// none of that size.
const TN_LineAttr* LineAttrOf(TN_UDBase* O) {
  auto* A = dynamic_cast<TK_UDRArray*>(O);
  TK_RArray* R = A ? A->R.get() : nullptr;
  // A record longer than TN_LineAttr is accepted as long as it begins with one; only element 0 is
  // used. The result points into the array, so it is good only while the object keeps that array.
  if (TK_RArray::ALength(R) == 0 || R->ElemSize < int32_t(sizeof(TN_LineAttr))) return nullptr;
  return static_cast<const TN_LineAttr*>(R->ElemPtr(0));
}

}  // namespace

TN_UDMapLayer::TN_UDMapLayer() {
  // Only the class code bits are replaced; the flags the base constructor set stay.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDMapLayerCI) | N_CompClassBit;
  ImgInd = 39;
}

void TN_UDMapLayer::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  TN_RMapLayer* P = GetStaticParams();
  if (!P) return;
  // Mode 1 draws the items without the selection flag. Left at 0, DrawItems would return before
  // drawing anything.
  P->CMapLayer.MLItemsMode = 1;
  TN_CompCoords& C = P->CCoords;
  C.CCPosUnitX = C.CCPosUnitY = 2;
  C.CCSize = TFPoint{100, 100};
  C.CCSizeUnitX = C.CCSizeUnitY = 3;
  C.CCUCoordsType = 0;
}

void TN_UDMapLayer::CopyFields(const TN_UDBase* src) {
  TN_UDCompVis::CopyFields(src);
  const auto* S = dynamic_cast<const TN_UDMapLayer*>(src);
  TN_CMapLayer* D = GetStaticCMapLayer();
  // A source of another class, or a side without params, leaves the layer part as the base copy
  // left it.
  if (!S || !D) return;
  const TN_CMapLayer* SC = S->GetStaticCMapLayer();
  if (!SC) return;
  TK_MoveScope scope;
  K_MoveSPLData(SC, D, K_GetSPLTypeCode("TN_CMapLayer"), K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
  // The index arrays were built from the old vectors and codes. Kept, they would pick wrong
  // elements for the copied settings, because BuildRunTimeArrays fills only arrays that are
  // missing.
  ClearRunTimeArrays();
}

TN_CMapLayer* TN_UDMapLayer::GetStaticCMapLayer() const {
  TN_RMapLayer* P = GetStaticParams();
  return P ? &P->CMapLayer : nullptr;
}

// Besides returning the block it sets CurCML, which the drawers, CObj and the vector lookups read.
// The pointer aims into the current params, so it must be fetched again whenever those may have
// been replaced; BeforeAction does so on every run.
TN_CMapLayer* TN_UDMapLayer::GetCurCMapLayer() {
  TN_RMapLayer* P = GetCurParams();
  CurCML = P ? &P->CMapLayer : nullptr;
  return CurCML;
}

// Resets the static layer settings to the defaults of one layer type. Everything set before is
// lost, the reference to the objects included, so callers set MLCObj and their own values after
// this call, never before.
TN_CMapLayer* TN_UDMapLayer::InitLayerParams(int32_t Type) {
  TN_CMapLayer* M = GetStaticCMapLayer();
  P3_ASSERT(M, "Bad MapLayer params!");
  {
    TK_MoveScope scope;
    // The strings, arrays and references must be released while the fields still hold them.
    // Zeroing the block first would lose the only handles to them.
    K_FreeSPLData(M, true, K_GetSPLTypeCode("TN_CMapLayer"));
  }
  std::memset(M, 0, sizeof(TN_CMapLayer));
  M->MLType = uint8_t(Type);
  M->MLItemsMode = 1;
  M->MLPenColor = 0;
  M->MLPenWidth = 1.0f;
  switch (Type) {
    case N_mltPoints:
      M->MLSignSize = TFPoint{9, 9};
      M->MLSignShape = uint16_t(8);
      M->MLBasePoint = TFPoint{0.5f, 0.5f};
      M->MLFillColor = 0xFFCCCC;
      break;
    case N_mltLines:
      M->MLFillColor = -1;
      break;
    case N_mltContours:
      M->MLFillColor = 0xDD9999;
      // Flags 0x30 fill and stroke each contour. Colour mode 0x22 splits into 2, a standard colour
      // by item number, and 0x20, which sends it to the fill; so this fill colour shows only once
      // the colour mode is changed.
      M->MLDrawFlags = 0x30;
      M->MLColorMode = 0x22;
      break;
    case N_mltLabels:
      // For labels bit 0x100 makes DrawLabels record the label rectangles. The line drawer reads
      // the same bit as corner smoothing, so its meaning depends on the layer type.
      M->MLDrawFlags = M->MLDrawFlags | 0x100;
      M->MLBasePoint = TFPoint{0, 0};
      break;
    default:
      break;
  }
  ClearRunTimeArrays();
  SetIconByLayerType();
  return M;
}

void TN_UDMapLayer::SetIconByLayerType() {
  static constexpr int32_t Icons[8] = {39, 4, 43, 5, 6, 7, 45, 8};
  const TN_CMapLayer* M = GetStaticCMapLayer();
  const uint8_t T = M ? M->MLType : 0;
  // Type 0, a layer without params and types of 8 or more all get icon 39; the range test keeps an
  // odd type byte from indexing past the table.
  ImgInd = T < 8 ? Icons[T] : 39;
}

// The arrays are otherwise kept from one draw to the next. Call this after changing the objects,
// the vectors or the code dimension, so that the next draw builds them anew.
void TN_UDMapLayer::ClearRunTimeArrays() {
  RTCodeTexts.reset();
  RTValueInds.reset();
  for (auto& A : RTInds) A.reset();
}

TN_OCanvas* TN_UDMapLayer::Canvas() const {
  return GCont ? GCont->DstOCanv : nullptr;
}

// The override comes first: while DrawRefLayer draws a referenced layer, the item tests, vector
// lookups and drawers must all see that layer and not the reference layer in MLCObj.
TN_UCObjLayer* TN_UDMapLayer::CObj() const {
  if (cobjOverride_) return cobjOverride_;
  const TN_CMapLayer* M = CurCML ? CurCML : GetStaticCMapLayer();
  return M ? dynamic_cast<TN_UCObjLayer*>(M->MLCObj.Get()) : nullptr;
}

void TN_UDMapLayer::Warn(const char* Text) const {
  K_ShowMessage(Text);
}

// ---------------------------------------------------------------- run-time arrays

void TN_UDMapLayer::BuildRunTimeArrays() {
  TN_CMapLayer* M = CurCML;
  TN_UCObjLayer* L = CObj();
  if (!M || !L) return;
  // Either bit of 6 makes the arrays be rebuilt at each draw instead of once. Bit 2 also makes
  // GetVectNElem pass over the index arrays.
  if (M->MLRTFlags & 6) ClearRunTimeArrays();
  const int32_t N = L->WrkNumItems;
  const int32_t Dim = M->MLCDimInd;
  if (!L->WItemsCSName.empty() && !L->ItemsCS) L->ItemsCS = L->GetItemsCS();
  const bool HasCS = L->ItemsCS != nullptr;
  if (HasCS && !RTCodeTexts) {
    std::vector<std::string> T(static_cast<size_t>(N));
    for (int32_t i = 0; i < N; ++i) {
      // Codes become decimal texts for the lookup in the vector's code space, 17 giving "17". An
      // item with code -1 keeps an empty text.
      const int32_t c = L->GetItemDimCode(i, Dim);
      if (c != -1) T[size_t(i)] = std::to_string(c);
    }
    RTCodeTexts = std::move(T);
  }
  auto indsOf = [&](TK_UDVector* V) {
    // Every item starts at -1, not in the vector. Without code texts no lookup is made and all
    // stay at -1, which IsItemSkipped takes as a reason to leave the item out when the vector is
    // the data vector.
    std::vector<int32_t> I(static_cast<size_t>(N), -1);
    if (RTCodeTexts && N > 0) K_GetDCSSpaceIndsByCodes(I.data(), V, RTCodeTexts->data(), N);
    return I;
  };
  if (!RTValueInds) {
    if (TK_UDVector* V = VectorOf(M->MLDataVector)) RTValueInds = indsOf(V);
  }
  // Without a code space these arrays stay unset, and GetVectNElem then takes the element by item
  // number or by dimension code.
  if (HasCS)
    for (int k = 0; k < 5; ++k)
      if (!RTInds[k])
        if (TK_UDVector* V = VectorOf(M->MLVect[k])) RTInds[k] = indsOf(V);
}

// Finds the element of attribute vector K, counted from 1, for an item. With an index array and
// flag 2 clear the array decides; otherwise flag 1 takes the item's dimension code as the index,
// and without it the item number serves. Item 3 with code 12 thus reads element 12 under flag 1,
// and element 3 without it.
void* TN_UDMapLayer::GetVectNElem(int32_t K, int32_t Item) const {
  const TN_CMapLayer* M = CurCML ? CurCML : GetStaticCMapLayer();
  if (!M || K < 1 || K > 5 || Item == -1) return nullptr;
  TK_UDVector* V = VectorOf(M->MLVect[K - 1]);
  if (!V) return nullptr;
  int32_t Ind = Item;
  const auto& I = RTInds[K - 1];
  if (I && !(M->MLRTFlags & 2)) {
    Ind = Item >= 0 && Item < int32_t(I->size()) ? (*I)[size_t(Item)] : -1;
  } else if (M->MLRTFlags & 1) {
    const TN_UCObjLayer* L = CObj();
    Ind = L && Item >= 0 && Item < L->WrkNumItems ? L->GetItemDimCode(Item, M->MLCDimInd) : -1;
  }
  // An index outside the vector gives nil, as -1 does: the layer's own
  // value is used (a vector shorter than the layer is never read past).
  return VectorElem(V, Ind);
}

// The tests run from outside in: item range, data vector, empty flag, then the items mode. When
// index positions for a data vector exist it works as a filter, and an item without an element
// there is not drawn whatever its selection.
bool TN_UDMapLayer::IsItemSkipped(int32_t Item) const {
  const TN_UCObjLayer* L = CObj();
  if (!L || Item < 0 || Item >= L->WrkNumItems) return true;
  if (RTValueInds) {
    if (Item >= int32_t(RTValueInds->size()) || (*RTValueInds)[size_t(Item)] < 0) return true;
    const TN_CMapLayer* M = CurCML ? CurCML : GetStaticCMapLayer();
    if (M && !VectorElem(VectorOf(M->MLDataVector), (*RTValueInds)[size_t(Item)])) return true;
  }
  const uint32_t F = ItemFlags(*L, Item);
  if (F & N_CItemEmpty) return true;
  const TN_CMapLayer* M = CurCML ? CurCML : GetStaticCMapLayer();
  // Mode 1 leaves out the flagged items, 2 draws only those, 3 draws both kinds, and other values
  // draw none.
  switch (M ? M->MLItemsMode : 0) {
    case 3: return false;
    case 1: return (F & N_CItemSelFlag) != 0;
    case 2: return (F & N_CItemSelFlag) == 0;
    default: return true;
  }
}

// ---------------------------------------------------------------- drawing

void TN_UDMapLayer::BeforeAction() {
  N_CurCompName = ObjName.str();
  GetCurCMapLayer();
  // A last index of -1 stands for the end of the layer; each drawer replaces it with its own item
  // count less one.
  DrawItems(0, -1);
}

void TN_UDMapLayer::DrawItems(int32_t First, int32_t Last) {
  // Lets a caller draw a range directly without going through BeforeAction. A pointer already set
  // is reused, not refreshed.
  if (!CurCML) GetCurCMapLayer();
  TN_CMapLayer* M = CurCML;
  if (!M || M->MLItemsMode == 0) return;
  BuildRunTimeArrays();
  // In the image-map mode map layers do not draw: point and contour layers
  // write their areas, the others nothing.
  const bool Html = ImageMapMode();
  // Each drawer tests MLType itself and returns for types it does not handle, so the calls need no
  // switch here.
  DrawPoints(First, Last);
  if (!Html) DrawLinesOrContours(First, Last, false);
  DrawLinesOrContours(First, Last, true);
  if (!Html) DrawLabels(First, Last);
}

void TN_UDMapLayer::DrawPoints(int32_t First, int32_t Last) {
  TN_CMapLayer* M = CurCML;
  if (M->MLType != N_mltPoints && M->MLType != N_mltPointComps) return;
  TN_UDBase* O = M->MLCObj.Get();
  if (!O) return;  // a layer with no objects (a template's) has nothing to draw
  auto* L = dynamic_cast<TN_UDPoints*>(O);
  if (!L) {
    Warn("Not Points!");
    return;
  }
  P3_ASSERT(ClassOf(L) == N_UDPointsCI, "Bad CL");
  // A negative or too large end becomes the last item. An empty layer gives -1, and the loops,
  // which start at 0 or later, then do not run.
  if (Last < 0 || Last >= L->WrkNumItems) Last = L->WrkNumItems - 1;
  if (M->MLType == N_mltPointComps) {
    // Each point takes its component from vector 4; what it would draw is
    // not settled, so nothing is drawn.
    for (int32_t i = std::max(First, 0); i <= Last; ++i)
      if (!IsItemSkipped(i)) (void)GetVect4Elem(i);
    return;
  }
  bool Float = true;
  if (TK_UDVector* V3 = VectorOf(M->MLVect[2])) {
    // The element type is settled once for the whole vector: Float gives one size for both axes,
    // FPoint a width and a height. Other types would be misread below, so they stop the drawing
    // with a message.
    const std::string T = K_GetSPLTypeName(V3->VElemType());
    if (T != "Float" && T != "FPoint") {
      Warn("Not FPoints!");
      return;
    }
    Float = T == "Float";
  }
  TN_OCanvas* C = Canvas();
  if (!C || !GCont) return;
  const bool Html = ImageMapMode();
  // One contour element drawing only the sign at the figure's first point.
  TK_RArray* A = K_RCreateByTypeName("TN_ContAttr", 1, 1);
  // The guard frees the array on every way out, also when a draw call throws.
  auto freeA = p3::ScopeExit([A] { TK_RArray::ARelease(A); });
  TK_RArray* Mk = K_RCreateByTypeName("TN_PointAttr2", 1, 1);
  auto& E = *static_cast<TN_ContAttr*>(A->ElemPtr(0));
  E.Flags = N_cafMarkersOnly | N_cafFirstPoints;
  E.BorderColor = M->MLPenColor;
  E.BorderWidth = M->MLPenWidth;
  E.FillColor = M->MLFillColor;
  // The sign array gets no release of its own: the element takes over the reference, and S below
  // stays usable as long as A lives.
  K_PutRArrayAt(E.Markers.Raw, Mk);
  auto& S = *static_cast<TN_PointAttr2*>(Mk->ElemPtr(0));
  S.Kind = 0;
  S.Flags = M->MLSignShape;
  S.S.FillColor = M->MLFillColor;
  S.S.BorderColor = M->MLPenColor;
  S.S.BorderWidth = M->MLPenWidth;
  S.S.PenFlags = M->MLPenFlags;
  const TFPoint BP = M->MLBasePoint;
  S.S.AlignX = BP.X;
  S.S.AlignY = BP.Y;
  TN_ShapeCoords Fig;
  for (int32_t i = std::max(First, 0); i <= Last; ++i) {
    if (IsItemSkipped(i)) continue;
    const void* V1 = GetVect1Elem(i);
    // The one sign record serves all items, so colour, shift and size are set anew each time. An
    // item without a vector value gets the layer's setting and not what the item before it left.
    S.S.FillColor = V1 ? ReadInt(V1) : int32_t(M->MLFillColor);
    E.FillColor = S.S.FillColor;
    const void* V2 = GetVect2Elem(i);
    const TFPoint Sh = V2 ? TFPoint{ReadFloat(V2), ReadFloat(static_cast<const uint8_t*>(V2) + 4)} : M->MLShift.Get();
    S.S.ShiftX = Sh.X;
    S.S.ShiftY = Sh.Y;
    TFPoint Size = M->MLSignSize;
    if (const void* V3 = GetVect3Elem(i)) {
      const float X = ReadFloat(V3);
      // A Float element of 12 gives a 12 by 12 sign; an FPoint element gives its second float as
      // the height.
      Size = Float ? TFPoint{X, X} : TFPoint{X, ReadFloat(static_cast<const uint8_t*>(V3) + 4)};
    }
    S.S.SizeX = Size.X;
    S.S.SizeY = Size.Y;
    int32_t F0, N;
    L->GetItemInds(i, F0, N);
    for (int32_t j = 0; j < N; ++j) {
      const TDPoint P = L->DPoints[F0 + j];
      if (Html) {
        AddCircleArea(i, N_AffConvDPToIP(C->U2P, P), Size.X);
        continue;
      }
      const TPoint Q = N_AffConvDPToIP(C->U2P, P);
      Fig.Clear();
      // A segment from a point to itself is enough of a figure: the element draws only the sign at
      // the first point, so no line is seen.
      Fig.AddSegment(Q, Q);
      GCont->DrawShape(&Fig, A);
    }
  }
}

void TN_UDMapLayer::DrawLinesOrContours(int32_t First, int32_t Last, bool Contours) {
  TN_CMapLayer* M = CurCML;
  if (M->MLType != (Contours ? N_mltContours : N_mltLines)) return;
  TN_UDBase* O = M->MLCObj.Get();
  if (!O) return;  // a layer with no objects (a template's) has nothing to draw
  // A layer accepts its own kind of objects or a reference layer. The casts also let derived
  // classes through, which is why the exact class code is asserted further down.
  const bool own = Contours ? dynamic_cast<TN_UContours*>(O) != nullptr : dynamic_cast<TN_ULines*>(O) != nullptr;
  if (!own && !dynamic_cast<TN_UCObjRefs*>(O)) {
    Warn(Contours ? "Not Contours!" : "Not Lines!");
    return;
  }
  if (ClassOf(O) == N_UCObjRefsCI) {
    DrawRefLayer(First, Last, Contours);
    return;
  }
  P3_ASSERT(ClassOf(O) == (Contours ? N_UContoursCI : N_ULinesCI), "Bad CL");
  if (Contours)
    DrawContourItems(First, Last);
  else
    DrawLineItems(First, Last);
}

// Draws the parts of other layers that a reference layer lists. For each reference item it picks
// the child layer, makes it the current object through cobjOverride_, and hands index ranges to
// the ordinary line or contour drawer.
void TN_UDMapLayer::DrawRefLayer(int32_t First, int32_t Last, bool Contours) {
  auto* R = dynamic_cast<TN_UCObjRefs*>(CObj());
  if (!R) return;
  if (Last < 0 || Last >= R->WrkNumItems) Last = R->WrkNumItems - 1;
  const bool PerItem = R->WFlags & N_cofRefLayerInds;
  // Puts the previous override back even when a drawer throws; otherwise later calls would go on
  // reading the child layer.
  auto restore = p3::ScopeExit([this, Saved = cobjOverride_] { cobjOverride_ = Saved; });
  for (int32_t i = std::max(First, 0); i <= Last; ++i) {
    // Only emptiness is tested for the reference item. Selection and the data vector are tested by
    // the drawers, on the child's items.
    if (ItemFlags(*R, i) & N_CItemEmpty) continue;
    // Without per-item layer numbers, or for an item past the end of that array, child 1 is used.
    const int32_t Child = PerItem && i < R->CRefLayerInds.Length() ? R->CRefLayerInds[i] : 1;
    auto* T = dynamic_cast<TN_UCObjLayer*>(R->DirChild(Child));
    const int32_t Want = Contours ? N_UContoursCI : N_ULinesCI;
    if (!T) continue;
    P3_ASSERT(ClassOf(T) == Want, "Bad CL");
    int32_t F0, N;
    R->GetItemInds(i, F0, N);
    cobjOverride_ = T;
    for (int32_t k = 0; k < N; ++k) {
      // A negative entry closes a range begun by the entry before it. The list 4, -7, 9 draws
      // items 4 to 7 and then item 9: -7 is consumed with 4 by the extra step of k. A negative
      // entry with no start before it is passed over.
      const int32_t A = R->CRefs[F0 + k];
      if (A < 0) continue;
      int32_t B = A;
      if (k + 1 < N && R->CRefs[F0 + k + 1] < 0) {
        B = -R->CRefs[F0 + k + 1];
        ++k;
      }
      // The range is cut to the child's items: 3 to 12 in a layer of 5 becomes 3 to 4, and 10 to
      // 12 becomes empty. Every range is a drawer call of its own, so the one-path mode joins
      // items within a range only.
      const int32_t Lo = std::max(A, 0), Hi = std::min(B, T->WrkNumItems - 1);
      if (Lo > Hi) continue;
      if (Contours)
        DrawContourItems(Lo, Hi);
      else
        DrawLineItems(Lo, Hi);
    }
  }
}

namespace {

// The drawing state shared by the line and contour drawers: flags, the
// attribute arrays, the pen and fill of the item.
struct LayerDrawState {
  int32_t DrawMode, PathMode, CoordsType;
  bool OnePath, ShapeMode, Smooth, UseAttrs;
  int32_t ColorMode, StdMode;
  TK_RArray* LayerAttrs = nullptr;  // MLContAttrs or the default array
  TK_RArray* List = nullptr;        // MLContAttrsList, nil when empty
  explicit LayerDrawState(const TN_CMapLayer& M, bool HasVect3) {
    // One word carries all the switches. For example 0x171 gives draw mode 1, path mode 0x30, one
    // path for all items and smoothing, with shape mode off and coordinate type 0.
    const int32_t F = M.MLDrawFlags;
    DrawMode = F & 0xF;
    PathMode = F & 0x30;
    OnePath = F & 0x40;
    ShapeMode = F & 0x80;
    Smooth = F & 0x100;
    CoordsType = (F >> 12) & 3;
    ColorMode = M.MLColorMode;
    StdMode = ColorMode & 0xF;
    TK_RArray* CA = ContAttrsOf(M.MLContAttrs.Get());
    // An empty list counts as not set.
    List = TK_RArray::ALength(M.MLContAttrsList.Get()) > 0 ? M.MLContAttrsList.Get() : nullptr;
    // The mere presence of vector 3 switches to attribute arrays. An item with no array of its own
    // then takes the layer's array or the default one, not the layer's plain pen and fill.
    UseAttrs = HasVect3 || CA || List;
    LayerAttrs = CA ? CA : N_DefContAttrs();
  }
  // The attribute array of an item: its vector-3 element's array, else
  // element (item mod count) of the list, else the layer's.
  TK_RArray* ItemAttrs(const void* V3, int32_t Item) const {
    if (V3)
      if (TK_RArray* A = ContAttrsOf(K_GetRArrayAt(V3))) return A;
    if (List) {
      const int32_t n = TK_RArray::ALength(List);
      // The list repeats over the items: with 3 entries item 7 takes entry 1. The division is
      // sound because an empty list was turned into nil, and the drawers' loops never start below
      // 0.
      const auto* E = static_cast<const uint8_t*>(List->ElemPtr(Item % n));
      if (TK_RArray* A = ContAttrsOf(K_GetRArrayAt(E))) return A;
    }
    return LayerAttrs;
  }
};

// Canvas switches and the drawing mode, restored at the end of a drawer.
struct CanvasModeScope {
  TN_OCanvas& C;
  uint8_t Polyline, Clip;
  bool Xor;
  CanvasModeScope(TN_OCanvas& C, bool Xor) : C(C), Polyline(C.PolylineMode), Clip(C.ClipAsLine), Xor(Xor) {
    if (Xor) C.Device().SetROP2(N_rop2Xor);
  }
  // Runs on every exit from a drawer, so an early return or an exception leaves no changed mode or
  // open path for the next component. The drawing mode goes back to copy, not to a saved value.
  ~CanvasModeScope() {
    C.PolylineMode = Polyline;
    C.ClipAsLine = Clip;
    if (Xor) C.Device().SetROP2(N_rop2Copy);
    if (C.Path.IsOpen()) C.Path.EndPath();
  }
};

}  // namespace

void TN_UDMapLayer::DrawLineItems(int32_t First, int32_t Last) {
  TN_CMapLayer* M = CurCML;
  auto* L = dynamic_cast<TN_ULines*>(CObj());
  TN_OCanvas* CP = Canvas();
  if (!L || !CP || !GCont) return;
  TN_OCanvas& C = *CP;
  if (Last < 0 || Last >= L->WrkNumItems) Last = L->WrkNumItems - 1;
  const LayerDrawState S(*M, VectorOf(M->MLVect[2]) != nullptr);
  const TN_LineAttr* SysLines = nullptr;
  if (!S.UseAttrs) {
    C.SetPenAttribs(M->MLPenColor, M->MLPenFlags, M->MLPenWidth);
    C.SetBrushAttribs(M->MLFillColor);
    if (S.DrawMode == 2) {
      // Draw mode 2 needs a line attribute record. When the layer names none, the default object
      // is stored in the params, so the lookup by name is not repeated while they keep it.
      if (!M->MLAttrUObj.Get() && N_DefObjectsDir)
        K_SetUDRefField(M->MLAttrUObj.Raw, N_GetUObjByName(N_DefObjectsDir, "DefSysLines"), false);
      SysLines = LineAttrOf(M->MLAttrUObj.Get());
    }
  }
  CanvasModeScope Mode(C, M->MLColorMode & 0x40);
  if (!S.ShapeMode) {
    C.PolylineMode = S.DrawMode != 1;
    // Lines are clipped as open lines only when nothing is to be filled; draw mode 1 and the
    // filling path modes 0x20 and 0x30 switch that off.
    C.ClipAsLine = S.DrawMode != 1 && S.PathMode != 0x20 && S.PathMode != 0x30;
    // In one-path mode the path is opened once here and finished after the last item; otherwise
    // each item opens and finishes its own.
    if (S.OnePath && S.PathMode) C.Path.BeginPath();
  }
  // The default element of shape mode without attribute arrays: the
  // layer's pen and fill.
  TK_RArray* Own = nullptr;
  auto freeOwn = p3::ScopeExit([&Own] { TK_RArray::ARelease(Own); });
  if (S.ShapeMode && !S.UseAttrs) Own = K_RCreateByTypeName("TN_ContAttr", 1, 1);
  const bool Bezier = L->WFlags & N_cofDrawFlag;
  TN_ShapeCoords Fig;
  TN_DPArray Part, Smooth;
  TK_RArray* Attrs = S.LayerAttrs;
  int32_t PartCounter = 0;
  // Attrs is captured by reference. When all items share one figure, it is drawn with the array of
  // the last item that reached the attribute choice.
  auto finishItem = [&] {
    if (S.ShapeMode)
      GCont->DrawShape(&Fig, Own ? Own : Attrs);
    else if (S.PathMode)
      FinishPath(C, S.PathMode);
  };
  for (int32_t i = std::max(First, 0); i <= Last; ++i) {
    if (IsItemSkipped(i)) continue;
    int32_t NP;
    const uint8_t* H = L->GetItemPartsHeader(i, NP);
    if (NP == 0) continue;
    const TFRect Env = L->CItems[i].EnvRect;
    const TFRect* EnvArg = &Env;
    // The envelope saves work: an item wholly outside the clip rectangle is dropped, and one
    // wholly inside is passed with a marker in place of its envelope. With a clip of 0 to 100
    // across, 120 to 150 is dropped. An envelope whose Left is not a number is unknown and is not
    // tested.
    if (!S.ShapeMode && Env.Left != N_NotAFloat) {
      if (Env.Right < C.UClipRect.Left || Env.Left > C.UClipRect.Right || Env.Bottom < C.UClipRect.Top ||
          Env.Top > C.UClipRect.Bottom)
        continue;
      if (!N_FRectNotWithin(Env, C.UClipRect)) EnvArg = N_UserPolyInside;
    }
    Attrs = S.ItemAttrs(GetVect3Elem(i), i);
    int32_t Pen = M->MLPenColor, Fill = M->MLFillColor;
    if (!S.UseAttrs) {
      // The colours build up in order: the layer's, then vector 1 for the fill and vector 2 for
      // the pen, then in colour mode 2 a standard colour by item number over one of them.
      if (const void* V1 = GetVect1Elem(i)) Fill = ReadInt(V1);
      if (VectorOf(M->MLVect[1]))
        if (const void* V2 = GetVect2Elem(i)) Pen = ReadInt(V2);
      if (S.StdMode == 2) ApplyStdColor(S.ColorMode, i, Pen, Fill);
      C.SetBrushAttribs(Fill);
      C.SetPenAttribs(Pen, M->MLPenFlags, M->MLPenWidth);
    }
    if (S.PathMode && !S.OnePath && !S.ShapeMode) C.Path.BeginPath();
    if (S.ShapeMode && !S.OnePath) Fig.Clear();
    // H is the header of the item just read; the part reader below reads
    // the same item again before each part.
    (void)H;
    for (int32_t j = 0; j < NP; ++j) {
      if (S.StdMode == 3) {
        // The counter runs on across items: after an item of 2 parts the next begins with colour
        // 2. Items left out take no numbers, so a part's colour depends on what is drawn before
        // it.
        ApplyStdColor(S.ColorMode, PartCounter++, Pen, Fill);
        if (!S.UseAttrs) {
          C.SetBrushAttribs(Fill);
          C.SetPenAttribs(Pen, M->MLPenFlags, M->MLPenWidth);
        }
      }
      if (Own) {
        auto& E = *static_cast<TN_ContAttr*>(Own->ElemPtr(0));
        E.BorderColor = Pen;
        E.BorderWidth = M->MLPenWidth;
        E.PenFlags = M->MLPenFlags;
        E.FillColor = Fill;
      } else if (!S.ShapeMode && S.UseAttrs && TK_RArray::ALength(Attrs) > 0) {
        // Outside shape mode only the first attribute element counts; shape mode hands the whole
        // array to DrawShape.
        const auto& E = *static_cast<const TN_ContAttr*>(Attrs->ElemPtr(0));
        M->MLPenColor = E.BorderColor;
        M->MLPenWidth = E.BorderWidth;
        M->MLPenFlags = E.PenFlags;
        M->MLFillColor = E.FillColor;
        C.SetPenAttribs(E.BorderColor, E.PenFlags, E.BorderWidth);
        C.SetBrushAttribs(E.FillColor);
      }
      L->GetPartDCoords(i, j, Part);
      const TDPoint* P = Part.data();
      int32_t N = Part.Length();
      // Two points have no corner to smooth. After smoothing P points into the second array, so
      // neither array may be touched until the part is drawn.
      if (S.Smooth && N > 2) {
        int32_t Count = 0;
        N_SmoothCorners(P, N, 5, 0, 0, Smooth, Count);
        P = Smooth.data();
        N = Count;
      }
      if (N < 1) continue;
      if (S.ShapeMode) {
        // Coordinate type 0 means user coordinates, taken to pixels by U2P; for the other types
        // the points enter the figure unchanged.
        if (S.CoordsType == 0) {
          if (Bezier)
            Fig.AddBezierDPAff4(P, N, C.U2P);
          else
            Fig.AddPolylineDPAff4(P, N, C.U2P);
        } else if (Bezier) {
          Fig.AddBezierDP(P, N);
        } else {
          Fig.AddPolylineDP(P, N);
        }
        // A part counts as closed only when its end points are exactly equal, with no tolerance. A
        // single point is not closed.
        if (N > 1 && P[0].X == P[N - 1].X && P[0].Y == P[N - 1].Y) Fig.CloseFigure();
        continue;
      }
      P3_ASSERT(S.CoordsType == 0, "Bad CoordsType!");
      if (S.DrawMode == 0 || S.DrawMode == 1) {
        C.DrawUserDPoly(EnvArg, P, N);
      } else if (S.DrawMode == 2) {
        if (SysLines) GCont->DrawUserLineAttr(P, N, *SysLines);
      } else {
        P3_ASSERT(false, "Bad DrawMode");
      }
    }
    if (!S.OnePath) finishItem();
  }
  if (S.OnePath && (S.ShapeMode || S.PathMode)) finishItem();
}

void TN_UDMapLayer::DrawContourItems(int32_t First, int32_t Last) {
  TN_CMapLayer* M = CurCML;
  auto* L = dynamic_cast<TN_UContours*>(CObj());
  TN_OCanvas* CP = Canvas();
  if (!L || !CP || !GCont) return;
  TN_OCanvas& C = *CP;
  // Rings that cannot be built draw nothing and report nothing.
  try {
    // The rings' coordinates have to be built before the ring count and CRings are read below.
    L->BuildRingsCoords();
  } catch (const p3::Exception&) {
    return;
  }
  if (!L->GetLinesLayer() || L->WrkNumRings() == 0) return;
  if (Last < 0 || Last >= L->WrkNumItems) Last = L->WrkNumItems - 1;
  const bool Html = ImageMapMode();
  const LayerDrawState S(*M, VectorOf(M->MLVect[2]) != nullptr);
  if (!S.UseAttrs) C.SetPenAttribs(M->MLPenColor, M->MLPenFlags, M->MLPenWidth);
  CanvasModeScope Mode(C, !Html && (M->MLColorMode & 0x40));
  const int32_t Bits = M->MLDrawFlags & 0xF0;
  if (!S.ShapeMode) {
    // Rings are areas, so both line switches go off here, where the line drawer turns them on for
    // most modes.
    C.PolylineMode = 0;
    C.ClipAsLine = 0;
  }
  TK_RArray* Own = nullptr;
  auto freeOwn = p3::ScopeExit([&Own] { TK_RArray::ARelease(Own); });
  if (S.ShapeMode && !S.UseAttrs) Own = K_RCreateByTypeName("TN_ContAttr", 1, 1);
  TN_ShapeCoords Fig;
  int32_t RingCounter = 0;
  for (int32_t i = std::max(First, 0); i <= Last; ++i) {
    if (IsItemSkipped(i)) continue;
    int32_t R0, NR;
    L->GetItemInds(i, R0, NR);
    if (NR == 0) continue;
    if (Html) {
      // In the image-map mode the item only adds areas to the map and no canvas drawing follows.
      for (int32_t r = R0; r < R0 + NR; ++r) {
        const TN_CRing& G = L->CRings[r];
        if ((G.RFlags & 0xFF) != 0) continue;
        AddPolygonArea(i, G);
      }
      continue;
    }
    const TFRect Env = L->CItems[i].EnvRect;
    const TFRect* EnvArg = &Env;
    if (!S.ShapeMode && Env.Left != N_NotAFloat) {
      if (Env.Right < C.UClipRect.Left || Env.Left > C.UClipRect.Right || Env.Bottom < C.UClipRect.Top ||
          Env.Top > C.UClipRect.Bottom)
        continue;
      if (!N_FRectNotWithin(Env, C.UClipRect)) EnvArg = N_UserPolyInside;
    }
    TK_RArray* Attrs = S.ItemAttrs(GetVect3Elem(i), i);
    int32_t Pen = M->MLPenColor, Fill = M->MLFillColor;
    // Vector values replace the layer's colours, and a standard colour in mode 2 then replaces one
    // of the two, even when a vector gave it.
    if (const void* V1 = GetVect1Elem(i)) Fill = ReadInt(V1);
    if (const void* V2 = GetVect2Elem(i)) Pen = ReadInt(V2);
    if (S.StdMode == 2) ApplyStdColor(S.ColorMode, i, Pen, Fill);
    if (S.ShapeMode) {
      Fig.Clear();
      for (int32_t r = R0; r < R0 + NR; ++r) {
        const TN_CRing& G = L->CRings[r];
        if (S.StdMode == 3) ApplyStdColor(S.ColorMode, RingCounter++, Pen, Fill);
        // each ring (an outer one or a hole) starts a figure of its own:
        // closing the one before does not, and its next point would be
        // joined to the last ring by a stroke across the band
        Fig.SCNewFigure = 1;
        // The float coordinates are preferred; the double ones are read only when a ring has no
        // float points.
        if (G.RFCoords.Length() > 0)
          Fig.AddPolylineFPAff4(G.RFCoords.data(), G.RFCoords.Length(), C.U2P);
        else if (G.RDCoords.Length() > 0)
          Fig.AddPolylineDPAff4(G.RDCoords.data(), G.RDCoords.Length(), C.U2P);
        Fig.CloseFigure();
      }
      if (Own) {
        auto& E = *static_cast<TN_ContAttr*>(Own->ElemPtr(0));
        E.BorderColor = Pen;
        E.BorderWidth = M->MLPenWidth;
        E.PenFlags = M->MLPenFlags;
        E.FillColor = Fill;
      }
      GCont->DrawShape(&Fig, Own ? Own : Attrs);
      continue;
    }
    // Outside shape mode the first attribute element overrides the colours gathered from the
    // layer, the vectors and colour mode 2.
    if (S.UseAttrs && TK_RArray::ALength(Attrs) > 0) {
      const auto& E = *static_cast<const TN_ContAttr*>(Attrs->ElemPtr(0));
      Pen = E.BorderColor;
      Fill = E.FillColor;
      C.SetPenAttribs(Pen, E.PenFlags, E.BorderWidth);
    }
    // All rings of an item go into one path, so the fill sees outer rings and holes together.
    // Filled one by one, a hole would be painted over like any other ring.
    const bool Path = Bits & 0x70;
    if (Path) C.Path.BeginPath();
    for (int32_t r = R0; r < R0 + NR; ++r) {
      const TN_CRing& G = L->CRings[r];
      if (S.StdMode == 3) ApplyStdColor(S.ColorMode, RingCounter++, Pen, Fill);
      if (G.RFCoords.Length() > 0)
        C.DrawUserFPoly(EnvArg, G.RFCoords.data(), G.RFCoords.Length());
      else
        C.DrawUserDPoly(EnvArg, G.RDCoords.data(), G.RDCoords.Length());
    }
    if (!Path) continue;
    // The pen and brush are set after the ring loop because the path is drawn in one go; in colour
    // mode 3 the last ring's colour therefore holds for the whole item.
    C.SetBrushAttribs(Fill);
    C.SetPenAttribs(Pen, M->MLPenFlags, S.UseAttrs && TK_RArray::ALength(Attrs) > 0
                                            ? static_cast<const TN_ContAttr*>(Attrs->ElemPtr(0))->BorderWidth
                                            : float(M->MLPenWidth));
    const int32_t Mode4 = Bits & 0x30;
    // Bit 0x40 alone opens a path with neither stroke nor fill asked for; it is closed here
    // without being drawn.
    if (Mode4 == 0) {
      C.Path.EndPath();
      continue;
    }
    FinishPath(C, Mode4);
  }
}

void TN_UDMapLayer::DrawLabels(int32_t First, int32_t Last) {
  TN_CMapLayer* M = CurCML;
  const uint8_t T = M->MLType;
  if (T != N_mltLabels && T != N_mltLabelsHidden && T != N_mltLineLabels) return;
  if (T == N_mltLabelsHidden) return;
  TN_OCanvas* CP = Canvas();
  if (!CP || !GCont) return;
  TN_OCanvas& C = *CP;
  const int32_t Color = M->MLTextColor;
  // The value -1 turns the text off and has to be tested first, since any other negative colour
  // raises a range error below.
  if (Color == -1) return;
  N_CheckColor(Color);
  if (Color < 0) throw p3::ERangeError();
  TN_UDBase* O = M->MLCObj.Get();
  auto* Font = dynamic_cast<TN_UDLogFont*>(M->MLAttrUObj.Get());
  // The font record: MLNFont (an array, or an object holding one), else
  // "DefNFont" of the default-objects folder.
  void* NFont = nullptr;
  if (p3::HRef R = K_LoadRef(M->MLNFont); R) {
    if (K_IsRArrayRef(R)) {
      auto* A = static_cast<TK_RArray*>(p3::HeapPtr(R));
      if (A->ElemType().TypeCode == K_GetSPLTypeCode("TN_NFont").TypeCode) NFont = A;
    } else if (auto* U = dynamic_cast<TN_UDNFont*>(static_cast<TN_UDBase*>(p3::HeapPtr(R)))) {
      NFont = U;
    }
  }
  // A font object in MLAttrUObj wins over the font record.
  auto selectLayerFont = [&] {
    if (Font)
      N_SetUDFont(Font, C, 1.0f);
    else
      N_SetNFont(NFont, C, 0);
  };
  C.SetFontAttribs(Color, -1);
  auto textOf = [&](int32_t i) -> std::string {
    // Vector 1 must be a vector of strings here: its elements are read as K_PackedString.
    if (const void* V1 = GetVect1Elem(i)) return static_cast<const K_PackedString*>(V1)->Str();
    return {};
  };
  if (T == N_mltLineLabels) {
    auto* L = dynamic_cast<TN_ULines*>(O);
    P3_ASSERT(L && ClassOf(L) == N_ULinesCI, "Bad CL");
    if (Last < 0 || Last >= L->WrkNumItems) Last = L->WrkNumItems - 1;
    selectLayerFont();
    TN_DPArray Part;
    for (int32_t i = std::max(First, 0); i <= Last; ++i) {
      if (IsItemSkipped(i) || L->GetNumParts(i) == 0) continue;
      std::string Text = GetVect1Elem(i) ? textOf(i) : std::string("NotDef");
      // The text follows the item's first part only; further parts get no label.
      L->GetPartDCoords(i, 0, Part);
      C.DrawUserStringAlongLine(Part.data(), Part.Length(), Text);
    }
    return;
  }
  auto* L = dynamic_cast<TN_UDPoints*>(O);
  P3_ASSERT(L && ClassOf(L) == N_UDPointsCI, "Bad CL");
  if (Last < 0 || Last >= L->WrkNumItems) Last = L->WrkNumItems - 1;
  const bool Rects = M->MLDrawFlags & 0x100;
  // The rectangles are indexed by point, not by item, since an item may have several points. The
  // array only grows, so it can be longer than the present layer.
  if (Rects && LabelRects.Length() < L->NumElems()) LabelRects.SetLength(L->NumElems());
  TK_UDVector* V3 = VectorOf(M->MLVect[2]);
  const bool V3NFont = V3 && V3->VElemType().TypeCode == K_GetSPLTypeCode("TN_NFont").TypeCode;
  // Without vector 3 one font serves all labels and is selected once; with it the choice is made
  // again for each item.
  if (!V3) selectLayerFont();
  TK_RArray* Texts = M->MLTexts.Get();
  const TFPoint Base = M->MLBasePoint;
  for (int32_t i = std::max(First, 0); i <= Last; ++i) {
    if (IsItemSkipped(i)) continue;
    int32_t F0, N;
    L->GetItemInds(i, F0, N);
    if (N == 0) continue;
    std::string Text;
    // The text comes from vector 1, else from the layer's own texts by item number, else the
    // placeholder shows that neither has one.
    if (GetVect1Elem(i))
      Text = textOf(i);
    else if (i < TK_RArray::ALength(Texts) && Texts->ElemSize == 4)
      Text = static_cast<const K_PackedString*>(Texts->ElemPtr(i))->Str();
    else
      Text = "NotDef";
    const void* V2 = GetVect2Elem(i);
    const TFPoint Sh = V2 ? TFPoint{ReadFloat(V2), ReadFloat(static_cast<const uint8_t*>(V2) + 4)} : M->MLShift.Get();
    if (V3) {
      const void* E3 = GetVect3Elem(i);
      if (V3NFont && E3) {
        // Element k of the vector's values is the font record.
        TK_RArray* Vals = V3->Values();
        // N_SetNFont wants the array and an index, so the index is worked back from the element's
        // address: with 20-byte records, an element 60 bytes from the start is number 3.
        const int32_t k = int32_t((static_cast<const uint8_t*>(E3) - static_cast<const uint8_t*>(Vals->ElemPtr(0))) /
                                  Vals->ElemSize);
        N_SetNFont(Vals, C, k);
      } else if (E3 && V3->Values()->ElemSize >= 8) {
        // Here an element is a font reference followed by a float scale at byte 4. If the
        // reference gives no font object, the layer's font is used at scale 1 and the element's
        // scale is ignored.
        auto* F = dynamic_cast<TN_UDLogFont*>(K_GetUDRefAt(E3));
        const float Scale = ReadFloat(static_cast<const uint8_t*>(E3) + 4);
        N_SetUDFont(F ? F : Font, C, F ? Scale : 1.0f);
      } else {
        // The font must be selected again even though it is the layer's, because the item before
        // may have left its own font on the canvas.
        selectLayerFont();
      }
    }
    for (int32_t j = 0; j < N; ++j) {
      C.DrawUserString(L->DPoints[F0 + j], Sh, Base, Text);
      // LastStrRect describes the latest string only, so it is taken before the next one is drawn.
      if (Rects) LabelRects[F0 + j] = C.LastStrRect;
    }
  }
}

// ---------------------------------------------------------------- references, creation

void TN_UDMapLayer::GetUDRefFields(std::vector<TN_UDRefField>& Fields) {
  Fields.clear();
  TN_CMapLayer* M = GetStaticCMapLayer();
  if (!M) return;
  auto add = [&](TN_UDRefField F) {
    // The list ends at 20 entries; what comes after is dropped without a message.
    if (Fields.size() < 20) Fields.push_back(F);
  };
  add({M->MLCObj.Raw, nullptr});
  // This entry carries the object itself and no field address, because the child hangs in the tree
  // and no field of the record refers to it.
  if (auto* K = dynamic_cast<TN_UContours*>(M->MLCObj.Get())) add({nullptr, K->DirChild(1)});
  for (auto& V : M->MLVect) add({V.Raw, nullptr});
  // The vector fields above are listed even when empty, while these appear only when they hold an
  // object.
  for (N_PackedUDRef* R : {&M->MLAttrUObj, &M->MLUObj2, &M->MLUObj3})
    if (R->Get()) add({R->Raw, nullptr});
  // The fields from 132 to 160 that hold a data-tree object.
  for (int32_t Off = 132; Off <= 160; Off += 4) {
    uint8_t* Place = reinterpret_cast<uint8_t*>(M) + Off;
    const p3::HRef R = K_LoadRef(Place);
    if (R && !K_IsRArrayRef(R)) add({Place, nullptr});
  }
}

// Makes a map layer for an object layer and returns it outside any tree, so attaching it is up to
// the caller. Type 0 lets the class of the objects decide, for a reference layer that of its child
// 1; a class with no match leaves type 0, for which no drawer acts.
TN_UDMapLayer* N_CreateMapLayer(TN_UDBase* CObj, int32_t Type) {
  P3_ASSERT(CObj, "Error!");
  auto* ML = new TN_UDMapLayer;
  ML->SetDefParams();
  int32_t K = ClassOf(CObj);
  if (K == N_UCObjRefsCI) K = ClassOf(CObj->DirChild(1));
  std::string Name;
  if (Type != 0) {
    // The prefix tells the two ways apart: objects named "Roads" give "MLRoads" with a stated type
    // and "MRoads" with one found from the class.
    Name = "ML" + CObj->ObjName.str();
  } else {
    Type = K == N_UDPointsCI ? N_mltPoints : K == N_ULinesCI ? N_mltLines : K == N_UContoursCI ? N_mltContours : 0;
    Name = "M" + CObj->ObjName.str();
  }
  ML->ObjName = p3::HString(Name);
  TN_CMapLayer* M = ML->InitLayerParams(Type);
  K_SetUDRefField(M->MLCObj.Raw, CObj, true);
  return ML;
}

namespace {

// The MIF import's step: "ML" + S in the map root, made when missing,
// reset for the layer type and set from the import's values.
void SetupMapLayer(const TN_MapLayerSetup& S) {
  if (!S.MapRoot) return;
  // A layer already there under this name is reused, so the object keeps its place in the tree,
  // but its settings are reset below.
  auto* ML = dynamic_cast<TN_UDMapLayer*>(S.MapRoot->DirChildByObjName(S.Name));
  if (!ML) {
    ML = new TN_UDMapLayer;
    ML->SetDefParams();
    ML->ObjName = p3::HString(S.Name);
    S.MapRoot->AddOneChild(ML);
  }
  TN_CMapLayer* M = ML->InitLayerParams(S.LayerType);
  switch (S.LayerType) {
    case N_mltPoints:
      M->MLPenColor = S.PenColor;
      M->MLFillColor = S.BrushColor;
      M->MLSignShape = uint16_t(S.SignShape);
      M->MLSignSize = TFPoint{S.SignSize, S.SignSize};
      break;
    case N_mltLines:
      M->MLPenColor = S.PenColor;
      M->MLFillColor = S.BrushColor;
      M->MLDrawFlags = int32_t(uint32_t(M->MLDrawFlags) | S.FlagsOr);
      break;
    case N_mltLabels:
      M->MLTextColor = S.LabelColor;
      if (auto* T = dynamic_cast<TK_UDRArray*>(S.LabelTexts); T && T->R)
        K_PutRArrayAt(M->MLTexts.Raw, TK_RArray::AAddRef(T->R.get()));
      break;
    default:
      break;
  }
  // Comes after InitLayerParams, which would have cleared it.
  K_SetUDRefField(M->MLCObj.Raw, S.CObj, true);
}

}  // namespace

void N_InitMapLayerComp() {
  K_RegisterUDClass(N_UDMapLayerCI, TN_UDMapLayer::ClassRef, "MapLayer");
  TN_MapLayerSetupHooks H;
  H.SetupMapLayer = &SetupMapLayer;
  // The import reaches this component only through the hook, so this function has to run before an
  // import is to set up map layers.
  N_SetMapLayerSetupHooks(H);
}
