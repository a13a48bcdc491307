// The raster frame as the convertor window's host.
#include "raster/frame_host.h"

#include <algorithm>

#include "comp/component_vis.h"
#include "comp/hooks.h"
#include "draw/canvas.h"
#include "raster/component_search.h"

// Lets the convertor window and the dynamic picture creator work on a raster frame through their
// own interfaces. A foreign action is wrapped in an adapter, placed in a search group of the
// frame, and then receives the frame's events and redraws. Coordinates come from the root
// component, or from the canvas when there is no root, or else from the default coefficients.
// Close actions are kept by name in the frame and run when the window closes.
void TN_RFAIntfAdapter::SetActParams() {
  if (ActName.empty()) ActName = "IntfAction";
  TN_RFrameAction::SetActParams();
}

void TN_RFAIntfAdapter::Execute() {
  TN_RFrameAction::Execute();
  // An owned action wins over Intf when both are set; with neither, the event ends at the base
  // class.
  TN_RFrameActionIntf* A = Owned ? Owned.get() : Intf;
  if (!A) return;
  const TN_Rast1Frame& F = Frame();
  A->Execute(TN_RFrameEvent{F.CurEvent, F.CCBufPix, F.EvShift});
}

void TN_RFAIntfAdapter::Redraw() {
  TN_RFrameActionIntf* A = Owned ? Owned.get() : Intf;
  if (A) A->Redraw();
}

TN_AffCoefs4 TN_RFrameHost::UserToPixCoefs() const {
  return F.RVCTreeRoot ? F.RVCTreeRoot->CompU2P : F.OCanv ? F.OCanv->U2P : N_DefAffCoefs4;
}

TN_AffCoefs4 TN_RFrameHost::PixToUserCoefs() const {
  return F.RVCTreeRoot ? F.RVCTreeRoot->CompP2U : F.OCanv ? F.OCanv->P2U : N_DefAffCoefs4;
}

TFRect TN_RFrameHost::CompUserRect() const {
  return F.RVCTreeRoot ? F.RVCTreeRoot->CompIntUserRect : TFRect{};
}

void TN_RFrameHost::CopyBufAside() {
  if (!F.HasBuf()) return;
  F.OCanv->CreateBufCopy();
  F.OCanv->CopyMainToBuf();
}

void TN_RFrameHost::RestoreBufCopy() {
  // The device is asked for a copy buffer first, so a restore without one leaves the picture as it
  // is.
  if (F.HasBuf() && F.OCanv->Device().HasBuffer()) F.OCanv->CopyBufToMain();
}

void TN_RFrameHost::DrawPolyline(const TDPoint* APoints, int32_t ACount, const TN_PenAttr& APen) {
  if (!F.HasBuf() || ACount < 2) return;
  TN_OCanvas& C = *F.OCanv;
  // The drawing call takes no coefficients and works with the canvas's own, so the component's are
  // put in for this one call. Without the restore, later drawing on the canvas would keep using
  // them.
  const TN_AffCoefs4 u2p = C.U2P, p2u = C.P2U;
  C.U2P = UserToPixCoefs();
  C.P2U = PixToUserCoefs();
  C.DrawUserDPolyline(APoints, ACount, APen.Color, APen.Width);
  C.U2P = u2p;
  C.P2U = p2u;
}

void TN_RFrameHost::DrawRect(const TFRect& R, const TN_PenAttr& APen) {
  // The first corner is repeated as the fifth point, as a polyline does not close itself.
  const TDPoint p[5] = {{R.Left, R.Top}, {R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}, {R.Left, R.Top}};
  DrawPolyline(p, 5, APen);
}

void TN_RFrameHost::AddSearchGroup(const std::string& AName, TN_RFrameActionIntf* AAction) {
  // Dropping the old group first lets a caller add the same name again without two groups
  // answering the same events.
  F.DeleteSGroup(AName);
  auto* G = new TN_SGComp(&F);
  G->GName = AName;
  if (F.RVCTreeRoot) G->SComps.push_back({0, F.RVCTreeRoot});
  F.RFSGroups.push_back(G);
  auto* A = new TN_RFAIntfAdapter;
  A->Intf = AAction;
  A->ActGroup = G;
  G->GActions.push_back(A);
  A->SetActParams();
}

void TN_RFrameHost::SetCursorByHit(int32_t AHitCode) {
  if (F.Screen) F.Screen->SetCursorShape(AHitCode);
}

void TN_RFrameHost::AddCloseAction(const std::string& AName, std::function<void()> AAction) {
  // Adding a name again replaces its action and moves it to the end of the list, which is also the
  // running order.
  DisableCloseAction(AName);
  F.CloseActions.emplace_back(AName, std::move(AAction));
}

void TN_RFrameHost::DisableCloseAction(const std::string& AName) {
  auto& L = F.CloseActions;
  L.erase(std::remove_if(L.begin(), L.end(), [&](const auto& a) { return a.first == AName; }), L.end());
}

TN_RastFrameHost* N_RFrameHost(TN_Rast1Frame& AFrame) {
  if (!AFrame.Host) AFrame.Host = std::make_unique<TN_RFrameHost>(AFrame);
  return AFrame.Host.get();
}

void N_RunRFrameCloseActions(TN_Rast1Frame& AFrame) {
  // The list is moved out before the loop, so an action may add or disable close actions without
  // upsetting the iteration. One added meanwhile stays in the frame for the next run.
  auto L = std::move(AFrame.CloseActions);
  AFrame.CloseActions.clear();
  for (auto& [name, run] : L)
    if (run) run();
}

namespace {
// A frame as the dynamic picture creator of the components uses it.
class TN_DynPictRFrame : public TN_DynPictFrame {
public:
  // Holds only a reference, so the object must not outlive the frame.
  explicit TN_DynPictRFrame(TN_Rast1Frame& AFrame) : F(AFrame) {}
  TN_OCanvas* OCanv() override { return F.OCanv; }
  std::string CompName() override { return F.RVCTreeRoot ? F.RVCTreeRoot->ObjName.str() : std::string(); }
  void InitFrame() override { F.aInitFrameExecute(1); }
  void ShowBufOnScreen() override { F.ShowBufOnScreen(); }

private:
  TN_Rast1Frame& F;
};
}  // namespace

void N_InstallDynPictFrameHooks() {
  TN_DynPictFrameHooks H;
  H.ActiveRFrame = []() -> std::unique_ptr<TN_DynPictFrame> {
    // The active frame is looked up at each call, not at installation, so the hooks can be
    // installed before a frame exists.
    if (!N_ActiveRFrame) return nullptr;
    return std::make_unique<TN_DynPictRFrame>(*N_ActiveRFrame);
  };
  H.FrameOfHost = [](TN_RastFrameHost* AHost) -> std::unique_ptr<TN_DynPictFrame> {
    auto* Host = dynamic_cast<TN_RFrameHost*>(AHost);
    if (!Host) return nullptr;
    return std::make_unique<TN_DynPictRFrame>(Host->F);
  };
  N_SetDynPictFrameHooks(H);
}
