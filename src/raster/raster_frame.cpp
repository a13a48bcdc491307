// The raster frame's binding, drawing, status output, event path, search
// groups and the action base (the view operations are in frame_view.cpp).
#include "raster/raster_frame.h"

#include <algorithm>
#include <cmath>

#include "base/clipboard_text.h"
#include "base/progress.h"
#include "base/show_info.h"
#include "base/timers.h"
#include "comp/component_vis.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "draw/output_params.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "raster/base_actions.h"
#include "raster/component_search.h"
#include "raster/frame_host.h"
#include "raster/hooks.h"
#include "tree/objects.h"

// An empty slot has no Create function and tests as false. SetAction creates its actions from
// these slots and asserts on an empty one, so a class must be registered here before a group asks
// for it by index.
TN_RFAClassRef N_RFAClassRefs[N_RFANumClasses];
TN_Rast1Frame* N_ActiveRFrame = nullptr;

// ---------------------------------------------------------------- actions

TN_Rast1Frame& TN_RFrameAction::Frame() const {
  // Needs an action that has already joined a group: ActGroup is nil until SetAction or the
  // frame's constructor sets it, and nothing here tests for that.
  return *ActGroup->RFrame;
}

void TN_RFrameAction::SetActParams() {
  if (ActGroup && ActGroup->RFrame && (ActGroup->RFrame->DebFlags & 4)) N_ShowInfoStr("Set Action=" + ActName);
}

void TN_RFrameAction::Execute() {
  if (ActGroup && ActGroup->RFrame && (ActGroup->RFrame->DebFlags & 4)) N_ShowInfoStr("Exec Action=" + ActName);
}

// ---------------------------------------------------------------- search groups

TN_SGBase::TN_SGBase(TN_Rast1Frame* ARFrame) : RFrame(ARFrame) {}

// Frees the listed actions and also those that RemoveAction parked in removed_ during a run, since
// these have already left GActions.
TN_SGBase::~TN_SGBase() {
  for (TN_RFrameAction* A : GActions) delete A;
  for (TN_RFrameAction* A : removed_) delete A;
}

int32_t TN_SGBase::GetActionIndByClass(int32_t AClassInd) const {
  P3_ASSERT(AClassInd >= 0 && AClassInd < N_RFANumClasses, "Bad ClassInd");
  const TN_RFAClassRef& C = N_RFAClassRefs[AClassInd];
  P3_ASSERT(bool(C), "Bad ClassInd");
  // The first match in list order wins, and IsA also accepts an instance of a derived class, so
  // the order of the group's actions can decide which one is found.
  for (size_t i = 0; i < GActions.size(); ++i)
    if (C.IsA(GActions[i])) return int32_t(i);
  return -1;
}

int32_t TN_SGBase::GetActionIndByKey(int32_t AKey) const {
  // Key 0 means "no key". It matches nothing, not even actions whose ActKey is 0, so SetAction
  // with key 0 searches by class alone.
  if (AKey == 0) return -1;
  for (size_t i = 0; i < GActions.size(); ++i)
    if (GActions[i]->ActKey == AKey) return int32_t(i);
  return -1;
}

namespace {
// Moves element From of the list to index To (both valid).
void MoveAction(std::vector<TN_RFrameAction*>& L, int32_t From, int32_t To) {
  // To is the place in the finished list, after the element was taken out: moving 0 to 2 in A B C
  // D gives B C A D.
  TN_RFrameAction* A = L[size_t(From)];
  L.erase(L.begin() + From);
  L.insert(L.begin() + To, A);
}
}  // namespace

// Finds or makes the action for a key and class. A keyed action whose class also occurs in the
// group is reused. A keyed one whose class occurs nowhere in the group is replaced by a new
// action. Without a key match the first action of the class is reused, or else one is created. The
// result always gets the new flags, key and group.
TN_RFrameAction* TN_SGBase::SetAction(int32_t AClassInd, int32_t AFlags, int32_t APos, int32_t AKey) {
  const int32_t k = GetActionIndByKey(AKey);
  const int32_t c = GetActionIndByClass(AClassInd);  // asserts a bad index or an empty slot
  auto insertNew = [&]() -> int32_t {
    TN_RFrameAction* A = N_RFAClassRefs[AClassInd].Create();
    // A new action has no current place, so -2 appends it just as -1 does, and so does an index
    // past the end.
    if (APos < 0 || APos >= int32_t(GActions.size())) {
      GActions.push_back(A);
      return int32_t(GActions.size()) - 1;
    }
    GActions.insert(GActions.begin() + APos, A);
    return APos;
  };
  auto target = [&](int32_t Cur) -> int32_t {
    const int32_t last = int32_t(GActions.size()) - 1;
    if (APos == -2) return Cur;
    if (APos == -1) return last;
    // A reused action does not lengthen the list, so the index is clamped to the last element:
    // with 4 actions, position 9 becomes 3.
    return std::min(APos, last);
  };
  int32_t res;
  if (k < 0) {
    if (c < 0) {
      res = insertNew();
    } else {
      res = target(c);
      MoveAction(GActions, c, res);
    }
  } else if (c < 0) {
    RemoveAction(GActions[size_t(k)]);
    res = insertNew();
  } else {
    // The keyed action stays, even when it is of another class.
    res = target(k);
    MoveAction(GActions, k, res);
  }
  TN_RFrameAction* A = GActions[size_t(res)];
  A->ActFlags = AFlags;
  A->ActGroup = this;
  A->ActKey = AKey;
  // Runs after the flags, group and key are set, because the method may read them; the base
  // version reaches the frame through ActGroup for its log.
  A->SetActParams();
  return A;
}

// Does nothing for an action that is not in the list, which covers one removed earlier in the same
// run. The frame's MouseAction is cleared too, as it would otherwise point to a freed object.
void TN_SGBase::RemoveAction(TN_RFrameAction* A) {
  auto it = std::find(GActions.begin(), GActions.end(), A);
  if (it == GActions.end()) return;
  GActions.erase(it);
  if (RFrame && RFrame->MouseAction == A) RFrame->MouseAction = nullptr;
  if (execDepth_ > 0)
    removed_.push_back(A);
  else
    delete A;
}

void TN_SGBase::ExecActions() {
  if (GDisabled) return;
  // Counts nested calls, as an action may cause another event while it runs. Only the outermost
  // call frees actions; an inner one would delete objects that the outer loop still holds in its
  // copy.
  ++execDepth_;
  {
    // A copy: actions may remove themselves or others while they run; a
    // removed one is skipped and freed after the loop.
    const std::vector<TN_RFrameAction*> list = GActions;
    for (TN_RFrameAction* A : list) {
      if (std::find(removed_.begin(), removed_.end(), A) != removed_.end()) continue;
      A->Execute();
    }
  }
  --execDepth_;
  if (execDepth_ > 0) return;
  // The index stays put after an erase, because the next action has moved into that place.
  for (size_t i = 0; i < GActions.size();) {
    TN_RFrameAction* A = GActions[i];
    if (A->ActFlags & N_rfaFreeAfterEvent) {
      GActions.erase(GActions.begin() + int32_t(i));
      if (RFrame && RFrame->MouseAction == A) RFrame->MouseAction = nullptr;
      delete A;
    } else {
      ++i;
    }
  }
  std::vector<TN_RFrameAction*> gone;
  // The list is emptied before the deletions, so a destructor that calls back into this group does
  // not change the vector being walked.
  gone.swap(removed_);
  for (TN_RFrameAction* A : gone) delete A;
}

// ---------------------------------------------------------------- frame

TN_Rast1Frame::TN_Rast1Frame() {
  OCanv = new TN_OCanvas;
  auto* G = new TN_SGBase(this);
  G->GName = "ZeroGroup";
  RFSGroups.push_back(G);
  // The debugging action of the vector editor (class index 10) joins the
  // first group when that editor registers it.
  auto add = [&](TN_RFrameAction* A, int32_t Flags) {
    A->ActGroup = G;
    A->ActFlags = Flags;
    // Actions run in list order, so the order of the add calls below is the order in which they
    // see each event.
    G->GActions.push_back(A);
    A->SetActParams();
    return A;
  };
  if (N_RFAClassRefs[10]) add(N_RFAClassRefs[10].Create(), 4);
  MouseAction = static_cast<TN_RFAMouseAction*>(add(new TN_RFAMouseAction, 2));
  add(new TN_RFAShowAction, 1);
  add(new TN_RFAZoomUCoords, 0);
}

TN_Rast1Frame::~TN_Rast1Frame() {
  FreeRFrameObjects();
}

// The edges are inclusive: a 200 by 150 buffer gives (0, 0, 199, 149). Without a canvas the right
// and bottom edges are -1, which stands for an empty rectangle.
TRect TN_Rast1Frame::BufRect() const {
  if (!OCanv) return {0, 0, -1, -1};
  return {0, 0, OCanv->CCRSize.X - 1, OCanv->CCRSize.Y - 1};
}

bool TN_Rast1Frame::HasBuf() const {
  return OCanv && OCanv->CCRSize.X > 0 && OCanv->CCRSize.Y > 0;
}

// Drops the frame's reference only if it took one. RVCTreeRoot keeps its old value, so the callers
// replace or clear it right afterwards.
void TN_Rast1Frame::ReleaseRoot() {
  if (RVCTreeRoot && RootOwned) TN_UDBase::ReleaseRef(RVCTreeRoot);
  RootOwned = 0;
}

// Binds a component and builds a new context even when the same component is bound again. It draws
// nothing; DrawProc is only set up for the next DrawToBuf.
void TN_Rast1Frame::SetRVCTreeRoot(TN_UDCompVis* AComp) {
  delete RFContext;
  RFContext = new TN_GlobCont;
  AComp->PrepRootComp();
  RFContext->SetVCTreeRoot(AComp);
  // The canvas is the frame's: the context never frees it.
  OCanv->OCanvType = N_ctForeign;
  RFContext->DstOCanv = OCanv;
  RFContext->GCStopExec = false;
  RFContext->GCBufInd = 0;
  RFContext->GCImageCounter = 1;
  RFContext->GCOutMode = N_omCanvas;
  // Binding the same root again skips this block, so the reference is neither released nor taken
  // twice. A root that already has holders is only borrowed: RootOwned stays 0 and its holders
  // must keep it alive while it is bound.
  if (AComp != RVCTreeRoot) {
    ReleaseRoot();
    RVCTreeRoot = AComp;
    // A component nobody holds is the frame's: it keeps one reference.
    if (AComp->RefCounter == 0) {
      RootOwned = 1;
      ++AComp->RefCounter;
    }
  }
  DrawProc = [this] { DrawRVCTreeRoot(); };
  BufBackColor = 0xDDDDDD;
}

void TN_Rast1Frame::SetRVCTreeRootAndSize(TN_UDCompVis* AComp, int32_t AWidth, int32_t AHeight) {
  SetRVCTreeRoot(AComp);
  InitRFCoords(AWidth, AHeight);
}

void TN_Rast1Frame::SetAsCurFrame() {
  N_ActiveRFrame = this;
}

// Can be called before the destructor, which calls it again and then finds only cleared fields.
// The context goes before the root it draws, and the canvas is deleted only when its last holder
// lets go. Afterwards HasBuf is false, so drawing calls return early.
void TN_Rast1Frame::FreeRFrameObjects() {
  delete RFContext;
  RFContext = nullptr;
  ReleaseRoot();
  RVCTreeRoot = nullptr;
  DrawProc = nullptr;
  if (OCanv && --OCanv->NumHolders <= 0) delete OCanv;
  OCanv = nullptr;
  MouseAction = nullptr;
  for (TN_SGBase* G : RFSGroups) delete G;
  RFSGroups.clear();
  CloseActions.clear();
  Host.reset();
  if (N_ActiveRFrame == this) N_ActiveRFrame = nullptr;
}

// ---------------------------------------------------------------- drawing

void TN_Rast1Frame::DrawRVCTreeRoot() {
  if (!RVCTreeRoot || !RFContext) return;
  // The root must point to this frame's context before it is prepared and drawn;
  // aCopyToClipboardExecute, for one, hands the same root to a context of its own.
  RVCTreeRoot->GCont = RFContext;
  RVCTreeRoot->PrepRootComp();
  RFContext->SetDstPixRect(LogFrameRect, {});
  RFContext->DrawVCTreeRoot(BufRect());
}

void TN_Rast1Frame::DrawToBuf() {
  if (!HasBuf()) return;
  TN_CPUTimer1 T;
  if (DebFlags & 1) T.Start();
  // Bit 1: the drawing timers start from nothing and are reported after the redraw.
  if ((DebFlags & 2) && N_DrawTimers) N_DrawTimers->InitTimers(20);
  // A negative colour leaves the old buffer contents in place under the new drawing.
  if (BufBackColor >= 0) OCanv->ClearSelf(BufBackColor);
  if (DrawProc) DrawProc();
  ++DrawCount;
  if (DebFlags & 1) {
    T.Stop();
    // Ticks divided by the frequency give seconds, and 86400 turns them into days, the unit passed
    // on here: 864 seconds become 0.01.
    const std::string S = N_TimeIntervalToStr(1, double(T.ElapsedTicks) / N_CPUFrequency / 86400);
    if (StatusBar) StatusBar->Set("Redraw time = " + S);
    N_ShowInfoStr("Redraw time = " + S);
  }
  if ((DebFlags & 2) && N_DrawTimers) N_DrawTimers->ShowReport(20);
  // Saves the finished drawing as the clean copy from which temporary drawing is later restored.
  // The rectangle lists start empty again because nothing temporary lies over it yet.
  if (OCanv->Device().HasBuffer()) OCanv->CopyMainToBuf();
  OCanv->NumChangedRects = 0;
  OCanv->NumFixedRects = 0;
  InResize = 0;
}

// The actions draw their feedback after DrawToBuf has saved the clean copy, so the feedback stays
// out of it and can be erased again.
void TN_Rast1Frame::RedrawBuf() {
  DrawToBuf();
  RedrawActions();
}

void TN_Rast1Frame::RedrawAllAndShow() {
  RedrawBuf();
  ShowBufOnScreen();
}

void TN_Rast1Frame::ShowBufOnScreen() {
  ++ShowCount;
  if (Screen && HasBuf()) Screen->ShowBuf(*OCanv, SrcPRect, DstPRect, FrameBackColor);
}

void TN_Rast1Frame::ShowBufRects() {
  if (!HasBuf()) return;
  if (Screen) {
    if (RFScale == 1.0) {
      // Turns buffer positions into paint-box positions: with source left 30 and destination left
      // 10 the shift is -20, so buffer column 50 appears at column 30. A plain shift is enough
      // only at scale 1; other scales redraw the whole visible part.
      const TPoint shift{DstPRect.Left - SrcPRect.Left, DstPRect.Top - SrcPRect.Top};
      const int32_t n = OCanv->NumChangedRects;
      Screen->ShowBufRects(*OCanv, n > 0 ? &OCanv->ChangedRects[0] : nullptr, n, shift);
    } else {
      Screen->ShowBuf(*OCanv, SrcPRect, DstPRect, FrameBackColor);
    }
  }
  // Only this event's rectangles stay listed: the next recording restores
  // them from the clean copy.
  const int32_t drop = std::min(OCanv->NumFixedRects, OCanv->NumChangedRects);
  if (drop > 0) {
    // The fixed rectangles stand at the front and are dropped: with 5 listed and 2 fixed, entries
    // 2 to 4 move to 0 to 2 and the count becomes 3.
    for (int32_t i = drop; i < OCanv->NumChangedRects; ++i) OCanv->ChangedRects[i - drop] = OCanv->ChangedRects[i];
    OCanv->NumChangedRects -= drop;
  }
  OCanv->NumFixedRects = 0;
  OCanv->RecordRects = 0;
}

void TN_Rast1Frame::ShowString(int32_t AMode, const std::string& AStr) {
  // Without a status bar the whole call is void: the info window and the memo get nothing either.
  if (!StatusBar) return;
  switch (AMode & 3) {
    case 1:
      StatusBar->Set(AStr);
      break;
    case 2:
      StatusBar->Set(StatusBar->Text + "  " + AStr);
      break;
    case 3:
      StatusBar->Set(AStr + "  " + StatusBar->Text);
      break;
    default:
      break;
  }
  if (AMode & 4) N_ShowInfoStr(AStr);
  const int32_t hi = AMode & 0xF0;
  if (hi == 0) return;
  const auto& get = N_RFMemoHooks().GetMemo;
  TN_RFMemo* M = get ? get(true) : nullptr;
  if (!M) return;
  std::vector<std::string>& L = M->Lines();
  size_t ind;
  if (hi == 0x70) {
    // Takes the first empty line. If there is none, the index equals the line count and the loop
    // below adds exactly one line.
    ind = L.size();
    for (size_t i = 0; i < L.size(); ++i)
      if (L[i].empty()) {
        ind = i;
        break;
      }
  } else {
    ind = size_t(hi - 16);
  }
  while (L.size() <= ind) L.emplace_back();
  L[ind] += "  " + AStr;
  M->LinesChanged();
}

void TN_Rast1Frame::aShowCompBordersExecute() {
  if (!RFContext) return;
  RFContext->GCMarkFlags ^= N_KeyIsDown(p3::VK_SHIFT) ? 2 : 1;
  RedrawAllAndShow();
}

void TN_Rast1Frame::aCopyToClipboardExecute() {
  if (!RVCTreeRoot) return;
  TN_GlobCont G;
  // A copy of its own: the default record's strings are not shared, and the
  // copy's strings are freed on the way out.
  TN_ExpParams EP{};
  N_AssignExpParams(N_DefExpParams, EP);
  p3::ScopeExit freeStrings([&EP] { N_ClearExpParams(EP); });
  EP.EPFileName.Assign("clipboard.emf");
  G.ExecuteRootComp(RVCTreeRoot, 0, &EP, OwnerForm, {});
}

// ---------------------------------------------------------------- events

void TN_Rast1Frame::SetCursorState(TPoint APix) {
  const double s = RFScale > 0 ? RFScale : 1;
  // The half aims at the centre of the screen pixel. At scale 4, with destination left 10 and
  // source left 100, X = 17 gives 7.5 / 4 + 100 = 101.875, inside buffer pixel 101.
  CCBufD = {(APix.X - DstPRect.Left + 0.5) / s + SrcPRect.Left, (APix.Y - DstPRect.Top + 0.5) / s + SrcPRect.Top};
  const TN_AffCoefs4& P2U = OCanv->P2U;
  const TN_AffCoefs4& U2P = OCanv->U2P;
  // CCBufD has pixel centres at halves, while P2U takes them at whole numbers, hence the 0.5 taken
  // off here and added back below.
  CCUserRaw = {(CCBufD.X - 0.5) * P2U.CX + P2U.SX, (CCBufD.Y - 0.5) * P2U.CY + P2U.SY};
  CCUser = CCUserRaw;
  // A step of 0 turns snapping off for that axis. With origin 0 and step 5, a raw 12.6 gives 2.52
  // steps, rounded to 3, so CCUser.X is 15.
  if (SnapStep.X != 0) CCUser.X = SnapOrigin.X + SnapStep.X * std::nearbyint((CCUserRaw.X - SnapOrigin.X) / SnapStep.X);
  if (SnapStep.Y != 0) CCUser.Y = SnapOrigin.Y + SnapStep.Y * std::nearbyint((CCUserRaw.Y - SnapOrigin.Y) / SnapStep.Y);
  // Computed again from the snapped point, so CCBufD and CCBufPix agree with CCUser and not with
  // the raw pointer position.
  CCBufD = {CCUser.X * U2P.CX + U2P.SX + 0.5, CCUser.Y * U2P.CY + U2P.SY + 0.5};
  // Floor and not a plain cast, which would turn -0.3 into pixel 0 instead of -1.
  CCBufPix = {int32_t(std::floor(CCBufD.X)), int32_t(std::floor(CCBufD.Y))};
}

void TN_Rast1Frame::PaintBoxMouseDown(int32_t AButton, p3::TShiftState AShift, int32_t X, int32_t Y) {
  // Called first, so it also sees the clicks that are dropped below for a missing window or for
  // SkipMouseDown.
  if (OnMouseDownProc) OnMouseDownProc(AButton, AShift, X, Y);
  // A frame without its window takes no mouse downs.
  if (!Screen) return;
  Screen->SetFocusToFrame();
  if (SkipMouseDown) {
    SkipMouseDown = 0;
    return;
  }
  EvPoint = {X, Y};
  EvButton = AButton;
  EvShift = AShift;
  CurEvent = N_rfeMouseDown;
  // A mouse down does not compute the cursor state itself: CCUser is what the latest
  // SetCursorState call left, normally from the move before the click.
  if (N_MEGlobObj && N_MEGlobObj->CopyCoordsOnClick)
    K_PutTextToClipboard(p3::Format("%.3f %.3f", CCUser.X, CCUser.Y), false);
  ProcessEvent();
  CurEvent = N_rfeNone;
}

void TN_Rast1Frame::PaintBoxMouseMove(p3::TShiftState AShift, int32_t X, int32_t Y) {
  if (!RFContext) return;
  if (RVCTreeRoot) RVCTreeRoot->GCont = RFContext;
  if (warpPending_) {
    // The move the pointer warp causes is dropped; any other one counts.
    warpPending_ = false;
    if (X == warpPoint_.X && Y == warpPoint_.Y) return;
  }
  if (SkipMouseMove) {
    SkipMouseMove = 0;
    return;
  }
  EvPoint = {X, Y};
  EvShift = AShift;
  CurEvent = N_rfeMouseMove;
  CCFramePix = {X, Y};
  SetCursorState(CCFramePix);
  // With flag 0x20 a frame that is not the active one skips the search, so its groups keep their
  // last results; its actions still get the event.
  if (!((MouseFlags & 0x20) && N_ActiveRFrame != this)) SearchAllGroups();
  ProcessEvent();
  CurEvent = N_rfeNone;
}

void TN_Rast1Frame::PaintBoxMouseUp(int32_t AButton, p3::TShiftState AShift, int32_t X, int32_t Y) {
  // Ends the repeat before the actions run, so no further timed mouse down follows the release.
  RepeatOn = 0;
  if (Screen) Screen->StopTimer();
  EvPoint = {X, Y};
  EvButton = AButton;
  EvShift = AShift;
  CurEvent = N_rfeMouseUp;
  ProcessEvent();
  CurEvent = N_rfeNone;
}

void TN_Rast1Frame::PaintBoxDblClick() {
  CurEvent = N_rfeDblClick;
  ProcessEvent();
  CurEvent = N_rfeNone;
}

void TN_Rast1Frame::FrameMouseWheel(p3::TShiftState AShift, int32_t ADelta, int32_t X, int32_t Y) {
  EvPoint = {X, Y};
  EvWheelDelta = ADelta;
  EvShift = AShift;
  CurEvent = N_rfeWheel;
  ProcessEvent();
  CurEvent = N_rfeNone;
}

void TN_Rast1Frame::KeyDown(int32_t AKey, int32_t AKeyData) {
  if (DebFlags & 0x40000000) {
    const char ch = AKey >= 32 && AKey < 127 ? char(AKey) : '?';
    N_ShowInfoStr(p3::Format("WMKeyDown CharCode:(%s) %d ($%.4x), KeyData:%.8x", std::string(1, ch), AKey, AKey,
                             uint32_t(AKeyData)));
  }
  // Leaves before the event fields and key states are touched, so a held key reaches the actions
  // once.
  if (AKeyData & (1 << 30)) return;  // auto-repeated
  CurEvent = N_rfeKeyDown;
  EvKeyCode = AKey;
  EvKeyData = AKeyData;
  if (AKey == p3::VK_SHIFT) ShiftDown = 1;
  if (AKey == p3::VK_CONTROL) CtrlDown = 1;
  if (CtrlDown) {
    if (AKey == 'F') {
      aInitFrameExecute(N_rfKeysSender);
    } else if (AKey == 'T') {
      if (StatusBar) N_ShowInfoStr(StatusBar->Text);
    } else if (AKey == 'P') {
      if (StatusBar) {
        const std::string& S = StatusBar->Text;
        // For "X,Y= 1.5000, 2.5000" the clipboard gets " 1.5000 2.5000". The comma in "X,Y" does
        // not match because the search wants a comma with a space after it.
        const size_t eq = S.find('='), cm = S.find(", ");
        // Nothing without both, in that order.
        if (eq != std::string::npos && cm != std::string::npos && cm > eq)
          K_PutTextToClipboard(S.substr(eq + 1, cm - eq - 1) + " " + S.substr(cm + 2, 100), false);
      }
    } else if (AKey == 221) {
      DebFlags ^= 0x40000000;
    }
  }
  // The Ctrl shortcuts above do not consume the key: the actions receive it as well.
  ProcessEvent();
  CurEvent = N_rfeNone;
}

void TN_Rast1Frame::KeyUp(int32_t AKey) {
  CurEvent = N_rfeKeyUp;
  if (AKey == p3::VK_SHIFT) ShiftDown = 0;
  if (AKey == p3::VK_CONTROL) CtrlDown = 0;
  ProcessEvent();
  CurEvent = N_rfeNone;
  EvKeyCode = 0;
}

// One tick of the repeat: sends a mouse down at the pointer's present position with the last
// button and shift state. The timer gives a single tick, so it is started again, but only if the
// actions have not ended the repeat or detached the window meanwhile.
void TN_Rast1Frame::CallMouseDown() {
  if (!Screen) return;
  Screen->StopTimer();
  if (!RepeatOn) return;
  const TPoint P = Screen->CursorPos();
  PaintBoxMouseDown(EvButton, EvShift, P.X, P.Y);
  if (RepeatOn && Screen) Screen->StartTimer(20);
}

void TN_Rast1Frame::StartRepeatMouseDown() {
  // An action may call this on every repeated mouse down; the test keeps that from bringing back
  // the first delay of 200 ms in place of the 20 ms between repeats.
  if (RepeatOn) return;
  RepeatOn = 1;
  if (Screen) Screen->StartTimer(200);
}

// Runs one event through the groups: starts recording, clears the old status output, executes the
// actions, then shows the rectangles they changed. The caller sets CurEvent and the event fields
// first and resets CurEvent afterwards.
void TN_Rast1Frame::ProcessEvent() {
  ++EventCounter;
  bool changed = false;
  for (TN_SGBase* G : RFSGroups) changed = changed || G->SRChanged;
  // A mouse move that changed no group's search result starts no recording unless ForceRecording
  // is set, so TmpDrawing stays 0 and CheckTmpDrawing would fail in an action that tried to draw.
  if (HasBuf() && (changed || ForceRecording || CurEvent != N_rfeMouseMove)) {
    NeedShowRects = 1;
    TmpDrawing = 1;
    OCanv->StartRectsRecording();
  }
  // Cleared before the actions run, so the text they write for this event remains visible.
  if ((ClearFlags & 1) && StatusBar) StatusBar->Set("");
  if (ClearFlags & 2) {
    const auto& get = N_RFMemoHooks().GetMemo;
    if (TN_RFMemo* M = get ? get(false) : nullptr) {
      M->Lines().clear();
      M->LinesChanged();
    }
  }
  // Groups may be deleted by an action: walk a copy and skip the gone ones.
  const std::vector<TN_SGBase*> groups = RFSGroups;
  for (TN_SGBase* G : groups)
    if (std::find(RFSGroups.begin(), RFSGroups.end(), G) != RFSGroups.end()) G->ExecActions();
  if (NeedShowRects) {
    NeedShowRects = 0;
    ShowBufRects();
  }
  TmpDrawing = 0;
  // The rounded scale is compared: 4.6 counts as 5 and shows the grid at the default minimum of 5.
  // The grid goes straight to the window, so it must follow ShowBufRects, which would paint over
  // it.
  const int32_t s = int32_t(std::nearbyint(RFScale));
  if (Screen && ShowPixGrid && s >= PixGridMinScale) Screen->DrawPixGrid(DstPRect, s);
}

// Searches from the last group to the first, the reverse of the order in which ProcessEvent runs
// them. Each SRChanged is set anew and decides there whether a move needs recording.
void TN_Rast1Frame::SearchAllGroups() {
  for (size_t i = RFSGroups.size(); i-- > 0;) {
    TN_SGBase* G = RFSGroups[i];
    G->SRChanged = G->SearchObjects() ? 1 : 0;
  }
}

void TN_Rast1Frame::RedrawActions() {
  if (!OCanv) return;
  const double saved = OCanv->LineLSUPix;
  for (TN_SGBase* G : RFSGroups) {
    // Only component groups have coordinates to draw in, so actions of other groups, such as the
    // frame's first one, get no Redraw call.
    auto* SG = dynamic_cast<TN_SGComp*>(G);
    if (!SG) continue;
    for (const TN_SearchComp& SC : SG->SComps) {
      if (!SC.SComp) continue;
      // Each found component brings its own coordinate coefficients and clipping rectangle, here
      // cut to the buffer. An action is therefore redrawn once for each found component of its
      // group.
      OCanv->P2U = SC.SComp->CompP2U;
      OCanv->U2P = SC.SComp->CompU2P;
      TRect R = SC.SComp->CompIntPixRect;
      N_IntersectIRects(R, BufRect());
      OCanv->SetURects(R);
      OCanv->LineLSUPix = SG->SGScale;
      for (TN_RFrameAction* A : SG->GActions) A->Redraw();
    }
  }
  OCanv->LineLSUPix = saved;
}

// For actions that draw feedback: passes only while ProcessEvent is recording, when what they draw
// can be restored later.
void TN_Rast1Frame::CheckTmpDrawing() {
  P3_ASSERT(TmpDrawing, "Premanent Drawing is not allowed!");
}

// Makes what was drawn so far in this event permanent. TmpDrawing drops to 0, so CheckTmpDrawing
// fails until a new recording starts.
void TN_Rast1Frame::FixTmpDrawing() {
  if (!TmpDrawing) return;
  OCanv->FixRecordedRects();
  TmpDrawing = 0;
}

int32_t TN_Rast1Frame::GetSGroupIndByName(const std::string& AName) const {
  for (size_t i = 0; i < RFSGroups.size(); ++i)
    if (RFSGroups[i]->GName == AName) return int32_t(i);
  return -1;
}

void TN_Rast1Frame::DeleteSGroup(const std::string& AName) {
  const int32_t i = GetSGroupIndByName(AName);
  if (i < 0) return;
  TN_SGBase* G = RFSGroups[size_t(i)];
  // Taken out of the list before it is deleted, because ProcessEvent looks groups up there to skip
  // the deleted ones. Only the first group with the name goes.
  RFSGroups.erase(RFSGroups.begin() + i);
  for (TN_RFrameAction* A : G->GActions)
    if (A == MouseAction) MouseAction = nullptr;
  delete G;
}
