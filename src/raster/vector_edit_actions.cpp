// The vector editing group, the installation of the current editing action
// and the point, label, code, marking, information and shape actions.
#include "raster/vector_edit_actions.h"

#include <cmath>
#include <cstdlib>

#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "comp/map_layer.h"
#include "draw/context.h"
#include "forms/dialog_routines.h"
#include "geo/contours_layer.h"
#include "geo/line_edits.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "raster/hooks.h"
#include "raster/line_edit_actions.h"
#include "tree/record_array.h"

namespace {
// The frame finds the group by this name: N_CreateVectEditGroup deletes and creates under it and
// N_GetVectEditGroup looks it up, so both must use the same constant.
const char* const kGroupName = "VectEditGroup";
}  // namespace

// Returns nil for a nil frame, for a frame without a group of that name, and for a group of that
// name that is not a TN_SGMLayers, so callers test the pointer alone.
TN_SGMLayers* N_GetVectEditGroup(TN_Rast1Frame* AFrame) {
  if (!AFrame) return nullptr;
  const int32_t i = AFrame->GetSGroupIndByName(kGroupName);
  return i < 0 ? nullptr : dynamic_cast<TN_SGMLayers*>(AFrame->RFSGroups[size_t(i)]);
}

TN_VectEditorLink* N_FrameVectEditor(TN_Rast1Frame* AFrame) {
  TN_SGMLayers* G = N_GetVectEditGroup(AFrame);
  return G ? G->VectEditor : nullptr;
}

// Rebuilds the group from nothing. The previous group of the same name is deleted first, so a
// pointer to it must not be kept across this call. A nil AMapLayer is accepted: CObj then stays
// nil and no highlight or information action is set.
TN_SGMLayers* N_CreateVectEditGroup(TN_Rast1Frame* AFrame, TN_UDMapLayer* AMapLayer) {
  AFrame->DeleteSGroup(kGroupName);
  auto* G = new TN_SGMLayers(AFrame);
  G->GName = kGroupName;
  AFrame->RFSGroups.push_back(G);
  G->SComps.push_back({3, AMapLayer});
  // A highlight action the new group already holds is taken out before the object's kind decides
  // which one is set below, so a points layer does not keep line highlighting. The class table is
  // tested first because an entry may still be empty.
  for (int32_t c : {int32_t(N_rfaHighPoint), int32_t(N_rfaHighLine)})
    if (N_RFAClassRefs[c]) {
      const int32_t i = G->GetActionIndByClass(c);
      if (i >= 0) G->RemoveAction(G->GActions[size_t(i)]);
    }
  TN_UDBase* CObj = nullptr;
  if (AMapLayer) {
    TN_CMapLayer* CML = AMapLayer->GetCurCMapLayer();
    if (CML) CObj = CML->MLCObj.Get();
  }
  if (auto* P = dynamic_cast<TN_UDPoints*>(CObj)) {
    // The parameter block is shared, not the group's own: TN_RFAAddPoint appends to whatever
    // NewPointsLayer holds. Creating a group over a points layer thereby redirects later additions
    // to it; a group over another kind of object leaves the field as it was.
    N_EditPointsParams.NewPointsLayer = P;
    G->SetAction(N_rfaHighPoint, 1, -1, 0);
    // The flags 0x602 include the bit 0x200, which TN_RFAShowCObjInfo::Execute tests before it
    // adds the object name, item, codes and segment details to the short text.
    G->SetAction(N_rfaShowCObjInfo, 0x602, 0, 0);
  } else if (dynamic_cast<TN_UContours*>(CObj)) {
    G->SetAction(N_rfaHighLine, 2, -1, 0);
    G->SetAction(N_rfaShowCObjInfo, 0x602, 0, 0);
  } else if (auto* L = dynamic_cast<TN_ULines*>(CObj)) {
    N_EditLinesParams.NewLinesLayer = L;
    G->SetAction(N_rfaHighLine, 2, -1, 0);
    G->SetAction(N_rfaShowCObjInfo, 0x602, 0, 0);
  }
  return G;
}

// Works on the active frame and returns nil without one. Class 0 means removal: the action under
// AKey is taken out, and it is no error if there is none. For another class the action is set with
// AFlags under AKey. A frame without the editing group fails the assertion in both cases.
TN_RFrameAction* N_SetVectEditAction(int32_t AClassInd, int32_t AFlags, int32_t AKey) {
  TN_Rast1Frame* F = N_ActiveRFrame;
  if (!F) return nullptr;
  TN_SGMLayers* G = N_GetVectEditGroup(F);
  if (G && G->VectEditor) G->VectEditor->SetStatusText("");
  P3_ASSERT(G, "No TmpEditGroup");
  if (AClassInd != 0) return G->SetAction(AClassInd, AFlags, 0, AKey);
  const int32_t i = G->GetActionIndByKey(AKey);
  if (i >= 0) G->RemoveAction(G->GActions[size_t(i)]);
  return nullptr;
}

// Fills the class table at the index of each action code. N_CreateVectEditGroup tests entries of
// this table, so registration has to come before the group is created. Calling it again writes the
// same values.
void N_RegVectEditRFAClasses() {
  N_RFAClassRefs[N_rfaDebAction1] = N_RFAClassRefOf<TN_RFDebAction1>();
  N_RFAClassRefs[N_rfaShowCObjInfo] = N_RFAClassRefOf<TN_RFAShowCObjInfo>();
  N_RFAClassRefs[N_rfaHighPoint] = N_RFAClassRefOf<TN_RFAHighPoint>();
  N_RFAClassRefs[N_rfaMovePoint] = N_RFAClassRefOf<TN_RFAMovePoint>();
  N_RFAClassRefs[N_rfaAddPoint] = N_RFAClassRefOf<TN_RFAAddPoint>();
  N_RFAClassRefs[N_rfaDeletePoint] = N_RFAClassRefOf<TN_RFADeletePoint>();
  N_RFAClassRefs[N_rfaMoveLabel] = N_RFAClassRefOf<TN_RFAMoveLabel>();
  N_RFAClassRefs[N_rfaAddLabel] = N_RFAClassRefOf<TN_RFAAddLabel>();
  N_RFAClassRefs[N_rfaDeleteLabel] = N_RFAClassRefOf<TN_RFADeleteLabel>();
  N_RFAClassRefs[N_rfaEditLabel] = N_RFAClassRefOf<TN_RFAEditLabel>();
  N_RFAClassRefs[N_rfaHighLine] = N_RFAClassRefOf<TN_RFAHighLine>();
  N_RFAClassRefs[N_rfaEditVertex] = N_RFAClassRefOf<TN_RFAEditVertex>();
  N_RFAClassRefs[N_rfaDeleteLine] = N_RFAClassRefOf<TN_RFADeleteLine>();
  N_RFAClassRefs[N_rfaSplitCombLine] = N_RFAClassRefOf<TN_RFASplitCombLine>();
  N_RFAClassRefs[N_rfaAffConvLine] = N_RFAClassRefOf<TN_RFAAffConvLine>();
  N_RFAClassRefs[N_rfaMarkCObjPart] = N_RFAClassRefOf<TN_RFAMarkCObjPart>();
  N_RFAClassRefs[N_rfaMarkPoints] = N_RFAClassRefOf<TN_RFAMarkPoints>();
  N_RFAClassRefs[N_rfaSetItemCodes] = N_RFAClassRefOf<TN_RFASetItemCodes>();
  N_RFAClassRefs[N_rfaEditItemCode] = N_RFAClassRefOf<TN_RFAEditItemCode>();
  N_RFAClassRefs[N_rfaEditRegCodes] = N_RFAClassRefOf<TN_RFAEditRegCodes>();
  N_RFAClassRefs[N_rfaSetShapeCoords] = N_RFAClassRefOf<TN_RFASetShapeCoords>();
}

// ---------------------------------------------------------------- shared

bool TN_VEAction::BeginStep(bool AHasParams, int32_t AEvent) {
  TN_RFrameAction::Execute();
  return AHasParams && (AEvent == 0 || Frame().CurEvent == AEvent);
}

// Mode 0 redraws and shows the whole frame, mode 1 draws just the result through the callback, and
// another value draws nothing. The callback runs before this method returns, so callers may
// capture their locals by reference.
void TN_VEAction::RedrawBy(int32_t AMode, const std::function<void()>& ADrawResult) {
  if (AMode == 0)
    Frame().RedrawAllAndShow();
  else if (AMode == 1 && ADrawResult)
    ADrawResult();
}

TN_OCanvas& TN_VEAction::Canv() const {
  return *Frame().OCanv;
}

namespace {

constexpr int32_t kEscKey = 27;

bool IsVectorKeyDown(const TN_Rast1Frame& F, int32_t AKey) {
  return F.CurEvent == N_rfeKeyDown && F.EvKeyCode == AKey;
}

// The found point's object when the result is a point of a points object.
TN_UDPoints* PointResult(const TN_SGMLayers& G) {
  if (G.CurSR.SRType != N_srtPoint) return nullptr;
  return dynamic_cast<TN_UDPoints*>(G.SMLCObj);
}

void DrawVectorMarks(TN_Rast1Frame& F, TDPoint U, const TN_PointAttr1& M) {
  if (F.RFContext) F.RFContext->DrawUserPointAttr2(U, &M, 0, nullptr);
}

// A rectangle drawn by a copy of the attributes (a saved area is not kept).
void DrawRectCopy(TN_OCanvas& C, const TRect& R, TN_RectAttr A) {
  C.DrawPixRectByAttribs(R, 1, &A);
}

// The label texts of a map layer: the record array of MLVect1 (a data
// vector is addressed through the item codes and is never changed here),
// else the layer's own texts. IsVector tells a data vector.
TK_RArray* LabelArray(TN_UDMapLayer* ML, bool& IsVector) {
  IsVector = false;
  // The stored params: a drawing's current params are a copy of them.
  TN_CMapLayer* M = ML ? ML->GetStaticCMapLayer() : nullptr;
  if (!M) return nullptr;
  if (TN_UDBase* V1 = M->MLVect[0].Get()) {
    if (K_AsUDVector(V1)) {
      IsVector = true;
      return nullptr;
    }
    auto* RA = dynamic_cast<TK_UDRArray*>(V1);
    return RA ? RA->R.get() : nullptr;
  }
  return M->MLTexts.Get();
}

// Looser than LabelArray: a data vector counts as labels here, although LabelArray returns nil for
// it. TN_RFAAddLabel then still adds its point and just has no text array to extend.
bool HasLabels(TN_UDMapLayer* ML) {
  TN_CMapLayer* M = ML ? ML->GetStaticCMapLayer() : nullptr;
  return M && (M->MLVect[0].Get() || M->MLTexts.Get());
}

// The map layer the group searches first (nil: none).
TN_UDMapLayer* FirstLayer(const TN_SGMLayers& G) {
  return G.SComps.empty() ? nullptr : dynamic_cast<TN_UDMapLayer*>(G.SComps[0].SComp);
}

}  // namespace

// ---------------------------------------------------------------- DebAction1

void TN_RFDebAction1::SetActParams() {
  ActName = "DebAction1";
  TN_RFrameAction::SetActParams();
}

void TN_RFDebAction1::Execute() {
  TN_RFrameAction::Execute();
  TN_Rast1Frame& F = Frame();
  if (F.DebFlags & 0x10) {
    static const char* const kNames[] = {"",         "MouseDown", "MouseMove", "MouseUp", "MouseWheel",
                                         "DblClick", "KeyDown",   "KeyUp",     "Others"};
    // The names are indexed by the event code, 1 for MouseDown up to 8 for Others. The range test
    // keeps a code outside the table from being used as an index; it gives an empty name.
    const char* name = F.CurEvent >= 1 && F.CurEvent <= 8 ? kNames[F.CurEvent] : "";
    F.ShowString(ActFlags, p3::Format("%s(%d)", name, F.EventCounter));
  }
  // Ctrl+Shift+D edits the flags as text. They are offered in hexadecimal, for example 0x10 as
  // "$00000010". Cancelling or leaving only blanks changes nothing.
  if (IsVectorKeyDown(F, 'D') && F.ShiftDown && F.CtrlDown) {
    std::string Text = p3::Format("$%.8x", uint32_t(F.DebFlags));
    if (!N_EditStringDlg(Text, "Debug Flags:", -1, "")) return;
    size_t b = Text.find_first_not_of(' ');
    if (b == std::string::npos) return;
    // A leading "$" selects base 16 and is skipped before parsing: "$10" sets 16, while "10" sets
    // ten.
    const bool hex = Text[b] == '$';
    const char* s = Text.c_str() + b + (hex ? 1 : 0);
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s, &end, hex ? 16 : 10);
    // A text that is no number leaves the flags as they were.
    if (end == s || v > 0xFFFFFFFFull) return;
    // The value passes through uint32_t so that all 32 bits can be entered: "$FFFFFFFF" is
    // accepted and stored as -1, while a larger number was rejected above.
    F.DebFlags = int32_t(uint32_t(v));
  }
}

// ---------------------------------------------------------------- ShowCObjInfo

void TN_RFAShowCObjInfo::SetActParams() {
  ActName = "ShowCObjInfo";
  TN_RFrameAction::SetActParams();
}

// Builds the text on mouse moves over a found object. When nothing is found it returns before
// ShowString, so this method does not replace the text shown earlier. Two or more results give
// just their count; a single one gives the kind of object, then the result index, then the details
// if ActFlags asks for them.
void TN_RFAShowCObjInfo::Execute() {
  if (!BeginStep(true)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (F.CurEvent != N_rfeMouseMove || G.CurSR.SRType == 0 || !G.SMLCObj) return;
  std::string Text;
  if (G.NumSR >= 2) {
    Text = p3::Format("*** %d Selected Objects! ***", G.NumSR);
  } else {
    TN_UCObjLayer* O = G.SMLCObj;
    if (dynamic_cast<TN_UDPoints*>(O))
      Text = "DP";
    else if (dynamic_cast<TN_ULines*>(O))
      Text = O->WLCType == 0 ? "FL" : "DL";
    else if (dynamic_cast<TN_UContours*>(O))
      Text = "UC";
    else
      Text = "?";
    if (G.CurSRInd >= 0) Text += p3::Format("(SR=%d)", G.CurSRInd);
    if (ActFlags & 0x200) {
      const int32_t* v = G.CurSR.SRValues;
      const int32_t item = v[N_srvItem], part = v[N_srvPart];
      const bool validItem = item >= 0 && item < O->WrkNumItems;
      // The part number appears when it is above 0, so item 3 reads "Ii=3" for part 0 and
      // "Ii=3(1)" for part 1. The codes are asked for only when the item index is in range;
      // otherwise the brackets stay empty.
      Text += p3::Format(",  %s Ii=%d%s, C=(%s)", O->ObjName.str(), item, part > 0 ? p3::Format("(%d)", part) : "",
                         validItem ? O->GetItemCodesStr(item) : std::string());
      if (G.CurSR.SRType == N_srtLine) {
        if (v[N_srvSegment] >= 0) Text += p3::Format(", Si=%d", v[N_srvSegment]);
        if (v[N_srvVertex] >= 0) Text += p3::Format(", Vi=%d", v[N_srvVertex]);
      } else if (G.CurSR.SRType == N_srtInContour) {
        Text += p3::Format(", R i(l)=%d(%d)", G.SMLContRes.RingInd, G.SMLContRes.Level);
      }
      if (validItem) {
        const auto* CS = dynamic_cast<const TK_UDDCSpace*>(O->GetItemsCS());
        // The item's code is turned into an index in its code space, and that index picks the name
        // from the space's array 1. Without a code space, a matching code or an element at that
        // index the name is left out.
        const int32_t ci = CS ? O->GetItemCodeIndInCS(item, CDimInd) : -1;
        const TK_RArray* Names = CS ? CS->ItemsArray(1) : nullptr;
        if (ci >= 0 && Names && ci < Names->ALength())
          Text += ", " + std::string(static_cast<const p3::HString*>(Names->ElemPtr(ci))->view());
      }
    }
  }
  F.ShowString(ActFlags, Text);
}

// ---------------------------------------------------------------- HighPoint

void TN_RFAHighPoint::SetActParams() {
  ActName = "HighPoint";
  ActParams = &N_HighPointParams;
  TN_RFrameAction::SetActParams();
}

void TN_RFAHighPoint::Execute() {
  if (!BeginStep(ActParams)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  const int32_t t = G.CurSR.SRType;
  if (!F.NeedShowRects || (t != N_srtPoint && t != N_srtLabel)) return;
  auto* P = dynamic_cast<TN_UDPoints*>(G.SMLCObj);
  if (!P) return;
  const int32_t item = G.CurSR.SRValues[N_srvItem], pnt = G.CurSR.SRValues[N_srvPart];
  int32_t first, count;
  if (item < 0 || item >= P->WrkNumItems) return;
  P->GetItemInds(item, first, count);
  if (pnt < 0 || pnt >= count) return;
  F.FixTmpDrawing();
  // Mode 1 marks points, 2 marks labels and 3 marks either. One search result is a point or a
  // label, never both, so at most one of the two drawings happens.
  const int32_t mode = ActParams->HighMode;
  if ((mode == 1 || mode == 3) && t == N_srtPoint) DrawVectorMarks(F, P->DPoints[first + pnt], ActParams->PointMarks);
  // Label rectangles are indexed by point, not by item: an item starting at point 10 with part 2
  // uses rectangle 12. The length is checked because the array can be shorter than the points;
  // TN_RFADeleteLabel empties it.
  if ((mode == 2 || mode == 3) && t == N_srtLabel && G.SMLComp && first + pnt < G.SMLComp->LabelRects.Length())
    DrawRectCopy(Canv(), G.SMLComp->LabelRects[first + pnt], ActParams->LabelRectAttr);
}

// ---------------------------------------------------------------- MovePoint

void TN_RFAMovePoint::SetActParams() {
  ActName = "MovePoint";
  ActParams = &N_EditPointsParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// One gesture runs from the first press to FinishMove, with ClickMode or DragMode set in between.
// In click mode a second press ends it, in drag mode the release does. Escape ends either by
// finishing at the original position.
void TN_RFAMovePoint::Execute() {
  if (!BeginStep(ActParams)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  const bool editing = ClickMode || DragMode;
  if (F.CurEvent == N_rfeMouseDown && !editing) {
    TN_UDPoints* P = PointResult(G);
    if (!P) return;
    const int32_t item = G.CurSR.SRValues[N_srvItem], pnt = G.CurSR.SRValues[N_srvPart];
    int32_t first, count;
    P->GetItemInds(item, first, count);
    if (pnt < 0 || pnt >= count) return;
    EditLayer = P;
    // Kept for the whole gesture, as FinishMove needs the old position to find what to replace and
    // Escape uses it as the destination.
    OrigPoint = P->DPoints[first + pnt];
    F.ForceRecording = 1;
    // A nonzero DragMode parameter selects click, move, click; zero selects press, drag, release.
    // Just one of the two state flags is set, and the branches below rely on that.
    if (ActParams->DragMode != 0)
      ClickMode = 1;
    else
      DragMode = 1;
    F.CheckTmpDrawing();
    if (ActParams->ShowOrig == 1) DrawVectorMarks(F, OrigPoint, ActParams->OrigMarks);
    F.FixTmpDrawing();
    DrawVectorMarks(F, G.SUPoint, ActParams->MoveMarks);
  } else if (F.CurEvent == N_rfeMouseDown && ClickMode) {
    FinishMove(G.SUPoint);
  } else if (F.CurEvent == N_rfeMouseMove && editing) {
    F.FixTmpDrawing();
    DrawVectorMarks(F, G.SUPoint, ActParams->MoveMarks);
  } else if (F.CurEvent == N_rfeMouseUp && DragMode) {
    FinishMove(G.SUPoint);
  } else if (IsVectorKeyDown(F, kEscKey) && editing) {
    FinishMove(OrigPoint);
  }
}

void TN_RFAMovePoint::FinishMove(TDPoint P) {
  TN_Rast1Frame& F = Frame();
  if (auto* L = dynamic_cast<TN_UDPoints*>(EditLayer)) {
    // The point is found by its old coordinates in the whole array, not by an index. After Escape
    // the old and new positions are equal, so the data keep their values while the state reset and
    // redraw below still take place.
    N_ReplaceSameDPoints(OrigPoint, P, L->DPoints.data(), L->NumElems());
    L->CalcEnvRect();
  }
  ClickMode = DragMode = 0;
  F.ForceRecording = 0;
  F.CheckTmpDrawing();
  RedrawBy(ActParams->RedrawMode, [&] { DrawVectorMarks(F, P, ActParams->ResultMarks); });
}

// ---------------------------------------------------------------- AddPoint

void TN_RFAAddPoint::SetActParams() {
  ActName = "AddPoint";
  ActParams = &N_EditPointsParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// Appends a one-point item at the pointer to the layer named in the shared parameters, which must
// be set beforehand, normally by N_CreateVectEditGroup. The click need not hit anything.
void TN_RFAAddPoint::Execute() {
  if (!BeginStep(ActParams, N_rfeMouseDown)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  TN_UDPoints* L = ActParams->NewPointsLayer;
  P3_ASSERT(L, "No CLayer");
  const TDPoint U = G.SUPoint;
  L->AddOnePointItem(U, -1);
  L->CalcEnvRect();
  // A click on empty space may leave no found layer, so the group's first layer is used instead.
  // Its run-time arrays are cleared because they were built for the points before the addition.
  if (TN_UDMapLayer* ML = G.SMLComp ? G.SMLComp : FirstLayer(G)) ML->ClearRunTimeArrays();
  F.CheckTmpDrawing();
  RedrawBy(ActParams->RedrawMode, [&] { DrawVectorMarks(F, U, ActParams->ResultMarks); });
}

// ---------------------------------------------------------------- DeletePoint

void TN_RFADeletePoint::SetActParams() {
  ActName = "DeletePoint";
  ActParams = &N_EditPointsParams;
  ActKey = 1;
  // Setting the parameters again starts a new undo history; earlier deletions can then no longer
  // be taken back with Escape.
  UndoItems.clear();
  TN_RFrameAction::SetActParams();
}

void TN_RFADeletePoint::Execute() {
  if (!BeginStep(ActParams)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (F.CurEvent == N_rfeMouseDown) {
    TN_UDPoints* P = PointResult(G);
    const int32_t item = G.CurSR.SRValues[N_srvItem];
    if (!P || item < 0 || item >= P->WrkNumItems) return;
    // The stack holds items of one object: another object starts it anew.
    if (EditLayer != P) UndoItems.clear();
    EditLayer = P;
    UndoItems.push_back(item);
    // The item is only flagged empty, with all its points, and not removed. Item numbers thus stay
    // valid for the undo stack, in contrast to TN_RFADeleteLabel, which compacts the object.
    P->SetEmptyFlags(item, 1);
    // The search result still names the item just deleted; clearing its type keeps a later step
    // from acting on it before a new search.
    G.CurSR.SRType = 0;
    F.CheckTmpDrawing();
    F.RedrawAllAndShow();
  } else if (IsVectorKeyDown(F, kEscKey)) {
    if (UndoItems.empty() || !EditLayer) return;
    // The last deletion is undone first: after deleting items 4 and 7, Escape brings back 7 and
    // then 4. A number past the object's current item count is dropped without effect.
    const int32_t item = UndoItems.back();
    UndoItems.pop_back();
    if (item < EditLayer->WrkNumItems) EditLayer->ClearEmptyFlags(item, 1);
    F.RedrawAllAndShow();
  }
}

// ---------------------------------------------------------------- MoveLabel

TN_RFAMoveLabel::~TN_RFAMoveLabel() {
  // Covers an action destroyed in the middle of a move. The attributes live in the shared
  // parameter block and outlast the action, so the bitmap put there by this gesture must not stay
  // behind.
  if (PatternMade && ActParams) {
    ActParams->MoveRectAttr.RABitmap = 0;
    ActParams->ResultRectAttr.RABitmap = 0;
  }
}

void TN_RFAMoveLabel::SetActParams() {
  ActName = "MoveLabel";
  ActParams = &N_EditLabelsParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// Same gesture as in TN_RFAMovePoint, but measured in pixels and applied to the label's shift; the
// point itself stays where it is. It starts only on a found label of a label layer that has an
// element for the item's shift.
void TN_RFAMoveLabel::Execute() {
  if (!BeginStep(ActParams)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  const bool editing = ClickMode || DragMode;
  if (F.CurEvent == N_rfeMouseDown && !editing) {
    if (G.CurSR.SRType != N_srtLabel || !G.SMLComp) return;
    TN_CMapLayer* M = G.SMLComp->GetCurCMapLayer();
    auto* P = dynamic_cast<TN_UDPoints*>(G.SMLCObj);
    if (!M || M->MLType != N_mltLabels || !P) return;
    const int32_t item = G.CurSR.SRValues[N_srvItem], pnt = G.CurSR.SRValues[N_srvPart];
    if (item < 0 || item >= P->WrkNumItems) return;
    int32_t first, count;
    P->GetItemInds(item, first, count);
    // The rectangle of the clicked point's label; the shift is the item's.
    const int32_t r = first + std::max(pnt, 0);
    if (count == 0 || r >= G.SMLComp->LabelRects.Length()) return;
    auto* Shift = static_cast<float*>(G.SMLComp->GetVect2Elem(item));
    if (!Shift) return;
    LabelRect = G.SMLComp->LabelRects[r];
    // This points straight into the layer's shift data, two floats for X and Y, and FinishMove
    // writes through it. The storage must therefore stay in place until the gesture ends.
    LabelShift = Shift;
    F.ForceRecording = 1;
    if (ActParams->DragMode == 0)
      DragMode = 1;
    else
      ClickMode = 1;
    StartPix = G.SPixPoint;
    TN_EditLabelsParams& A = *ActParams;
    if ((A.MoveRectAttr.RAFlags & 0x20) && A.MoveRectAttr.RABitmap == 0) {
      // The label's own pixels become the pattern that follows the pointer.
      Canv().DrawPixRectByAttribs(LabelRect, 1, &A.MoveRectAttr);
      PatternMade = 1;
      P3_ASSERT(A.ResultRectAttr.RABitmap == 0, "Bad FillBMP");
      // The result attributes borrow the same bitmap so that the label can be drawn with its own
      // pixels at the final place. FinishMove resets both fields, otherwise the assertion above
      // would fail at the next move.
      A.ResultRectAttr.RABitmap = A.MoveRectAttr.RABitmap;
    }
    F.CheckTmpDrawing();
    if (A.ShowOrig == 1) DrawRectCopy(Canv(), LabelRect, A.OrigRectAttr);
    F.FixTmpDrawing();
    Canv().DrawPixRectByAttribs(LabelRect, 1, &A.MoveRectAttr);
  } else if (F.CurEvent == N_rfeMouseMove && editing) {
    F.FixTmpDrawing();
    const TPoint d{G.SPixPoint.X - StartPix.X, G.SPixPoint.Y - StartPix.Y};
    Canv().DrawPixRectByAttribs(N_ShiftIRect(LabelRect, d.X, d.Y), 1, &ActParams->MoveRectAttr);
  } else if ((F.CurEvent == N_rfeMouseUp && DragMode) || (F.CurEvent == N_rfeMouseDown && ClickMode)) {
    FinishMove(G.SPixPoint);
  } else if (IsVectorKeyDown(F, kEscKey) && editing) {
    FinishMove(StartPix);
  }
}

void TN_RFAMoveLabel::FinishMove(TPoint Q) {
  TN_Rast1Frame& F = Frame();
  TN_EditLabelsParams& A = *ActParams;
  const TPoint d{Q.X - StartPix.X, Q.Y - StartPix.Y};
  // Pixels are divided by this scale to get the units of the stored shift: with a scale of 2, a
  // move of 30 pixels adds 15. A scale that is not positive counts as 1. Escape passes the start
  // pixel, so the difference is zero and the shift is left alone.
  const double k = Canv().ShiftLSUPix > 0 ? Canv().ShiftLSUPix : 1.0;
  if (LabelShift && (d.X != 0 || d.Y != 0)) {
    LabelShift[0] = float(LabelShift[0] + d.X / k);
    LabelShift[1] = float(LabelShift[1] + d.Y / k);
  }
  ClickMode = DragMode = 0;
  F.ForceRecording = 0;
  F.CheckTmpDrawing();
  const TRect R = N_ShiftIRect(LabelRect, d.X, d.Y);
  // Must come before the bitmap fields are reset below, since mode 1 draws the label with the
  // result attributes.
  RedrawBy(A.RedrawMode, [&] { Canv().DrawPixRectByAttribs(R, 1, &A.ResultRectAttr); });
  if (PatternMade) {
    A.MoveRectAttr.RABitmap = 0;
    PatternMade = 0;
  }
  // Zero is also the condition for taking new pixels: the next move makes a pattern only if the
  // bitmap field of the move attributes is 0.
  A.ResultRectAttr.RABitmap = 0;
  LabelShift = nullptr;
}

// ---------------------------------------------------------------- AddLabel

void TN_RFAAddLabel::SetActParams() {
  ActName = "AddLabel";
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// Works on the group's first layer, whatever the click hit, and asserts that it shows points and
// has labels. The new label is an empty slot for the new point; its text is entered through
// TN_RFAEditLabel.
void TN_RFAAddLabel::Execute() {
  if (!BeginStep(true, N_rfeMouseDown)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  TN_UDMapLayer* ML = FirstLayer(G);
  P3_ASSERT(ML, "No MapLayer for New Points!");
  TN_CMapLayer* M = ML->GetCurCMapLayer();
  auto* P = M ? dynamic_cast<TN_UDPoints*>(M->MLCObj.Get()) : nullptr;
  P3_ASSERT(P, "Not Points!");
  P3_ASSERT(HasLabels(ML), "No Labels!");
  P->AddOnePointItem(G.SUPoint, -1);
  P->CalcEnvRect();
  bool isVector;
  if (TK_RArray* T = LabelArray(ML, isVector))
    if (T->ALength() < P->WrkNumItems) T->ASetLength(P->WrkNumItems);
  ML->ClearRunTimeArrays();
  F.CheckTmpDrawing();
  F.RedrawAllAndShow();
}

// ---------------------------------------------------------------- DeleteLabel

void TN_RFADeleteLabel::SetActParams() {
  ActName = "DeleteLabel";
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// The click has to hit the point; a hit on the label text is ignored. The whole item is removed
// for good, together with items that were flagged empty earlier.
void TN_RFADeleteLabel::Execute() {
  if (!BeginStep(true, N_rfeMouseDown)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  TN_UDPoints* P = PointResult(G);
  const int32_t item = G.CurSR.SRValues[N_srvItem];
  if (!P || item < 0 || item >= P->WrkNumItems) return;
  TN_UDMapLayer* ML = G.SMLComp;
  P->SetEmptyFlags(item, 1);
  // Every empty item loses its label, from the last down, and the object is
  // compacted at once: labels and items stay aligned.
  bool isVector;
  if (TK_RArray* T = LabelArray(ML, isVector)) {
    // Going down keeps the remaining indexes right: with items 2 and 5 empty, removing text 5
    // first leaves text 2 in place, while the other order would move text 5 to index 4. The loop
    // reads the empty flags, so it must run before CompactSelf removes those items.
    for (int32_t i = P->WrkNumItems - 1; i >= 0; --i) {
      int32_t first, count;
      P->GetItemInds(i, first, count);
      if ((P->CItems[i].FirstIndFlags & N_CItemEmpty) && i < T->ALength()) T->DeleteElems(i, 1);
    }
  }
  P->WrkIsSparse = true;
  P->CompactSelf();
  P->TrimArrays();
  P->CalcEnvRect();
  if (ML) {
    ML->ClearRunTimeArrays();
    // The rectangles are indexed by point and the points have just been renumbered. With the
    // length 0, TN_RFAHighPoint and TN_RFAMoveLabel skip labels until the array is filled again.
    ML->LabelRects.SetLength(0);
  }
  G.CurSR.SRType = 0;
  F.CheckTmpDrawing();
  F.RedrawAllAndShow();
}

// ---------------------------------------------------------------- EditLabel

void TN_RFAEditLabel::SetActParams() {
  ActName = "EditLabel";
  ActParams = &N_EditLabelsParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// Accepts a hit of any kind on a layer with labels. The text comes from the layer's first vector
// or, failing that, from the array LabelArray finds; without either, or when the dialog is
// cancelled, nothing changes.
void TN_RFAEditLabel::Execute() {
  if (!BeginStep(ActParams, N_rfeMouseDown)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (G.CurSR.SRType == 0 || !G.SMLComp) return;
  const int32_t item = G.CurSR.SRValues[N_srvItem];
  if (item < 0) return;
  auto* E = static_cast<K_PackedString*>(G.SMLComp->GetVect1Elem(item));
  if (!E) {
    bool isVector;
    TK_RArray* T = LabelArray(G.SMLComp, isVector);
    // The element size is checked before the cast, so records of another size are not read as
    // packed strings.
    if (T && item < T->ALength() && T->ElemSize == 4) E = static_cast<K_PackedString*>(T->ElemPtr(item));
  }
  if (!E) return;
  std::string Text = E->Str();
  if (!N_EditStringDlg(Text, "Edit Label", 250, "")) return;
  E->Assign(Text);
  G.SMLComp->ClearRunTimeArrays();
  F.RedrawAllAndShow();
}

// ---------------------------------------------------------------- MarkCObjPart

void TN_RFAMarkCObjPart::SetActParams() {
  ActName = "MarkCObjPart";
  ActParams = &N_MarkPartsParams;
  TN_RFrameAction::SetActParams();
}

// A click toggles the mark of the found part, identified by object, item and part together. A
// click that finds nothing clears all marks.
void TN_RFAMarkCObjPart::Execute() {
  if (!BeginStep(ActParams, N_rfeMouseDown)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (G.NumSR <= 0) {
    G.MarkedParts.clear();
    F.RedrawAllAndShow();
    return;
  }
  const TN_MarkedCObjPart P{G.SMLCObj, G.CurSR.SRValues[N_srvItem], G.CurSR.SRValues[N_srvPart]};
  auto& L = G.MarkedParts;
  auto it = std::find_if(L.begin(), L.end(), [&](const TN_MarkedCObjPart& m) {
    return m.CObj == P.CObj && m.ItemInd == P.ItemInd && m.PartInd == P.PartInd;
  });
  if (it != L.end()) {
    L.erase(it);
    // Redraw can only add marks on top of the picture, so removing one needs the whole frame
    // redrawn, while a new mark is simply drawn over it.
    F.RedrawAllAndShow();
  } else {
    L.push_back(P);
    Redraw();
  }
}

void TN_RFAMarkCObjPart::Redraw() {
  if (!ActParams || !ActGroup) return;
  TN_SGMLayers& G = Group();
  // The marks are not drawn while the editor reports that its conversion of marked parts is on;
  // the list itself is kept.
  if (G.VectEditor && G.VectEditor->AffConvMarkedOn()) return;
  TN_Rast1Frame& F = Frame();
  if (!F.RFContext) return;
  TN_DPArray Coords;
  for (const TN_MarkedCObjPart& m : G.MarkedParts) {
    // The list holds plain object pointers and indexes, and the object may have lost items since
    // it was marked. Indexes out of range are skipped here and in the branches below.
    if (!m.CObj || m.ItemInd < 0 || m.ItemInd >= m.CObj->WrkNumItems) continue;
    if (auto* P = dynamic_cast<TN_UDPoints*>(m.CObj)) {
      int32_t first, count;
      P->GetItemInds(m.ItemInd, first, count);
      if (m.PartInd >= 0 && m.PartInd < count) DrawVectorMarks(F, P->DPoints[first + m.PartInd], ActParams->PointMarks);
    } else if (auto* L = dynamic_cast<TN_ULines*>(m.CObj)) {
      if (m.PartInd < 0 || m.PartInd >= std::max(L->GetNumParts(m.ItemInd), 0)) continue;
      L->GetPartDCoords(m.ItemInd, m.PartInd, Coords);
      if (Coords.Length() > 0) F.RFContext->DrawUserLineAttr(Coords.data(), Coords.Length(), ActParams->LineAttr);
    }
  }
}

// ---------------------------------------------------------------- MarkPoints

void TN_RFAMarkPoints::SetActParams() {
  ActName = "MarkPoints";
  TN_RFrameAction::SetActParams();
}

// Draws nothing until ActParams and MPPoints are set from outside; SetActParams supplies neither.
void TN_RFAMarkPoints::Redraw() {
  if (!ActParams || !MPPoints || !ActGroup) return;
  TN_Rast1Frame& F = Frame();
  for (int32_t i = 0; i < MPCount; ++i) {
    if (i == 0)
      ActParams->Flags = uint8_t((ActParams->Flags & ~0x20) | 0x40);
    else
      ActParams->Flags |= 0x60;
    DrawVectorMarks(F, MPPoints[i], *ActParams);
  }
}

// ---------------------------------------------------------------- SetItemCodes

void TN_RFASetItemCodes::SetActParams() {
  ActName = "SetItemCodes";
  // Setting the action again restarts the numbering, and the next click is again treated as the
  // initial item.
  FirstClick = 1;
  CurCode = 0;
  TN_RFrameAction::SetActParams();
  // The hint needs a frame, and the parameters may be set before the action has a group or the
  // group a frame.
  if (ActGroup && ActGroup->RFrame) Frame().ShowString(1, "Click on initial CObj Item");
}

void TN_RFASetItemCodes::Execute() {
  if (!BeginStep(true, N_rfeMouseDown)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (G.NumSR <= 0 || !G.SMLCObj) return;
  TN_UCObjLayer* O = G.SMLCObj;
  const int32_t item = G.CurSR.SRValues[N_srvItem];
  if (item < 0 || item >= O->WrkNumItems) return;
  // The first click fixes the start: an item that already has a code gives it to the counter, one
  // without gets 0. If the first item has code 5, the next clicks assign 6, 7 and so on, replacing
  // codes already there. Clicking one item twice uses up two numbers.
  if (FirstClick) {
    const int32_t c = O->GetItemDimCode(item, CDimInd);
    if (c < 0)
      O->SetItemDimCodes(item, CDimInd, -1, CurCode);
    else
      CurCode = c;
    FirstClick = 0;
  } else {
    ++CurCode;
    O->SetItemDimCodes(item, CDimInd, -1, CurCode);
  }
  if (G.SMLComp) G.SMLComp->ClearRunTimeArrays();
  F.ShowString(1, "CCode = " + std::to_string(CurCode));
}

// ---------------------------------------------------------------- item codes

namespace {
bool EditCodes(TN_UCObjLayer* L, int32_t Item, const std::string& Caption) {
  // The dialog is reached through a hook set elsewhere; while none is installed the codes stay
  // unchanged and the result is false.
  const auto& edit = N_VectEditUiHooks().EditItemCodes;
  return edit ? edit(L, Item, 1, Caption) : false;
}
}  // namespace

void TN_RFAEditItemCode::SetActParams() {
  ActName = "EditItemCode";
  ActParams = &N_EditCodesParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

void TN_RFAEditItemCode::Execute() {
  if (!BeginStep(ActParams, N_rfeMouseDown)) return;
  TN_SGMLayers& G = Group();
  if (G.CurSR.SRType == 0 || !G.SMLCObj) return;
  const int32_t item = G.CurSR.SRValues[N_srvItem];
  if (item < 0 || item >= G.SMLCObj->WrkNumItems) return;
  EditCodes(G.SMLCObj, item, "Edit Item Code :");
  if (G.SMLComp) G.SMLComp->ClearRunTimeArrays();
}

void TN_RFAEditRegCodes::SetActParams() {
  ActName = "EditRegCodes";
  ActParams = &N_EditCodesParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// Differs from TN_RFAEditItemCode in accepting only line hits on a lines object.
void TN_RFAEditRegCodes::Execute() {
  if (!BeginStep(ActParams, N_rfeMouseDown)) return;
  TN_SGMLayers& G = Group();
  if (G.CurSR.SRType != N_srtLine) return;
  auto* L = dynamic_cast<TN_ULines*>(G.SMLCObj);
  const int32_t item = G.CurSR.SRValues[N_srvItem];
  if (!L || item < 0 || item >= L->WrkNumItems) return;
  EditCodes(L, item, "Edit Region Codes :");
}

// ---------------------------------------------------------------- SetShapeCoords

void TN_RFASetShapeCoords::SetActParams() {
  ActName = "SetShapeCoords";
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// ActFlags selects what a click sets: 0 the centre, 1 the first radius and the angle, 2 the second
// radius. The centre is kept only as text in the editor's field, so radii follow a centre typed by
// hand and carry its three-decimal rounding.
void TN_RFASetShapeCoords::Execute() {
  if (!BeginStep(true)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  TN_VectEditorLink* W = G.VectEditor;
  if (F.CurEvent != N_rfeMouseDown || !W) return;
  const TDPoint S = G.SUPoint;
  if (ActFlags == 0) {
    W->SetShapeField(N_vesfCenter, p3::Format(" %.3f   %.3f", S.X, S.Y));
    return;
  }
  TDPoint C{0, 0};
  {
    const std::string T = W->GetShapeField(N_vesfCenter);
    char* end = nullptr;
    C.X = std::strtod(T.c_str(), &end);
    // The second number is read from where the first one ended. An empty field gives 0 for both,
    // so the radius is then measured from the origin.
    C.Y = std::strtod(end, nullptr);
  }
  const double R = std::hypot(S.X - C.X, S.Y - C.Y);
  if (ActFlags == 1) {
    W->SetShapeField(N_vesfR1, p3::Format(" %.3f", R));
    // The Y difference is taken as centre minus click, so a click with a smaller Y gives a
    // positive angle. With centre (10, 20) and a click at (13, 16) the radius is 5.000 and the
    // angle atan2(4, 3), shown as 53.1 degrees.
    W->SetShapeField(N_vesfAngle, p3::Format("%.1f", std::atan2(C.Y - S.Y, S.X - C.X) * 180.0 / M_PI));
  } else if (ActFlags == 2) {
    W->SetShapeField(N_vesfR2, p3::Format(" %.3f", R));
  }
}
