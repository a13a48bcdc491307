// The vector editing group, the installation of the current editing action
// and the point, label, code, marking, information and shape actions.
#include "raster/vector_edit_actions.h"

#include "comp/map_layer.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "geo/contours_layer.h"
#include "platform/exceptions.h"
#include "raster/line_edit_actions.h"

namespace {
const char* const kGroupName = "VectEditGroup";
}  // namespace

TN_SGMLayers* N_GetVectEditGroup(TN_Rast1Frame* AFrame) {
  if (!AFrame) return nullptr;
  const int32_t i = AFrame->GetSGroupIndByName(kGroupName);
  return i < 0 ? nullptr : dynamic_cast<TN_SGMLayers*>(AFrame->RFSGroups[size_t(i)]);
}

TN_VectEditorLink* N_FrameVectEditor(TN_Rast1Frame* AFrame) {
  TN_SGMLayers* G = N_GetVectEditGroup(AFrame);
  return G ? G->VectEditor : nullptr;
}

TN_SGMLayers* N_CreateVectEditGroup(TN_Rast1Frame* AFrame, TN_UDMapLayer* AMapLayer) {
  AFrame->DeleteSGroup(kGroupName);
  auto* G = new TN_SGMLayers(AFrame);
  G->GName = kGroupName;
  AFrame->RFSGroups.push_back(G);
  G->SComps.push_back({3, AMapLayer});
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
    N_EditPointsParams.NewPointsLayer = P;
    G->SetAction(N_rfaHighPoint, 1, -1, 0);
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

// ---------------------------------------------------------------- stubs (filled next)
void TN_VEAction::RedrawBy(int32_t AMode, const std::function<void()>& ADrawResult) {
  if (AMode == 0)
    Frame().RedrawAllAndShow();
  else if (AMode == 1 && ADrawResult)
    ADrawResult();
}
TN_OCanvas& TN_VEAction::Canv() const { return *Frame().OCanv; }

#define P3_VE_STUB(Cls, Name)         \
  void Cls::SetActParams() {          \
    ActName = Name;                   \
    TN_RFrameAction::SetActParams();  \
  }                                   \
  void Cls::Execute() { TN_RFrameAction::Execute(); }
P3_VE_STUB(TN_RFDebAction1, "DebAction1")
P3_VE_STUB(TN_RFAShowCObjInfo, "ShowCObjInfo")
P3_VE_STUB(TN_RFAHighPoint, "HighPoint")
P3_VE_STUB(TN_RFAMovePoint, "MovePoint")
P3_VE_STUB(TN_RFAAddPoint, "AddPoint")
P3_VE_STUB(TN_RFADeletePoint, "DeletePoint")
P3_VE_STUB(TN_RFAMoveLabel, "MoveLabel")
P3_VE_STUB(TN_RFAAddLabel, "AddLabel")
P3_VE_STUB(TN_RFADeleteLabel, "DeleteLabel")
P3_VE_STUB(TN_RFAEditLabel, "EditLabel")
P3_VE_STUB(TN_RFAMarkCObjPart, "MarkCObjPart")
P3_VE_STUB(TN_RFASetItemCodes, "SetItemCodes")
P3_VE_STUB(TN_RFAEditItemCode, "EditItemCode")
P3_VE_STUB(TN_RFAEditRegCodes, "EditRegCodes")
P3_VE_STUB(TN_RFASetShapeCoords, "SetShapeCoords")
void TN_RFAMovePoint::FinishMove(TDPoint) {}
TN_RFAMoveLabel::~TN_RFAMoveLabel() = default;
void TN_RFAMoveLabel::FinishMove(TPoint) {}
void TN_RFAMarkCObjPart::Redraw() {}
void TN_RFAMarkPoints::SetActParams() {
  ActName = "MarkPoints";
  TN_RFrameAction::SetActParams();
}
void TN_RFAMarkPoints::Redraw() {}
