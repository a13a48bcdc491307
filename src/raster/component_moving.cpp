// The actions that mark components in the component tree window and move
// the marked ones in the picture, with the alignment window's history.
#include "raster/component_moving.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/not_set.h"
#include "base/progress.h"
#include "comp/component_vis.h"
#include "geom/envelopes.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "raster/component_search.h"
#include "platform/window_system.h"

// Connects the marks of the component tree window with the components drawn in a raster frame. The
// marking action turns clicks on the picture into marks and selections in the tree; the moving
// action copies the marked components into the alignment window's history and drags their
// rectangles. Both actions read and clear the tree window's MarksChanged flag, which tells them
// that their own lists are out of date. A drag works from rectangles saved at mouse down, passes
// the results to the components and then redraws. This variable is the tree window used when the
// moving action has none of its own.
TN_CompTreeWindow* N_ActiveVTreeFrame = nullptr;

namespace {

constexpr int32_t kMarkKeyQ = 'Q';
constexpr int32_t kMarkKeyZ = 'Z';

// Right and Bottom belong to the rectangle, as in the other pixel rectangles here: Left 10 and
// Right 19 span ten pixels.
bool PixInRect(const TRect& R, TPoint P) {
  return P.X >= R.Left && P.X <= R.Right && P.Y >= R.Top && P.Y <= R.Bottom;
}

// The union of A and B; an empty A (Right < Left) gives B.
TRect UnionOfRects(const TRect& A, const TRect& B) {
  if (A.Right < A.Left) return B;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

// Depth-first search with the current chain of nodes in Path: a node is pushed on entry and popped
// when Target is not below it, so on success Path runs from the first node down to Target. Seen
// ends the recursion when references form a cycle and keeps shared nodes from being searched
// twice. If Target can be reached in several ways, the first in child order is given.
bool FindPathBelow(TN_UDBase* Node, TN_UDBase* Target, std::vector<TN_UDBase*>& Path,
                   std::unordered_set<TN_UDBase*>& Seen) {
  if (!Node || !Seen.insert(Node).second) return false;
  Path.push_back(Node);
  if (Node == Target) return true;
  const int32_t n = Node->DirLength();
  for (int32_t i = 0; i < n; ++i)
    if (FindPathBelow(Node->DirChild(i), Target, Path, Seen)) return true;
  Path.pop_back();
  return false;
}

}  // namespace

// Child order is kept, and the marking action depends on it: it takes the last hit as the topmost
// component.
std::vector<TN_UDCompVis*> N_GetVisualChildren(TN_UDBase* AComp) {
  std::vector<TN_UDCompVis*> Res;
  if (!AComp) return Res;
  const int32_t n = AComp->DirLength();
  for (int32_t i = 0; i < n; ++i)
    if (auto* V = dynamic_cast<TN_UDCompVis*>(AComp->DirChild(i))) Res.push_back(V);
  return Res;
}

// An empty result means that AComp was not found or that an argument was nil; a single node means
// that AComp is ARoot itself.
std::vector<TN_UDBase*> N_GetPathBelow(TN_UDBase* ARoot, TN_UDBase* AComp) {
  std::vector<TN_UDBase*> Path;
  std::unordered_set<TN_UDBase*> Seen;
  if (!FindPathBelow(ARoot, AComp, Path, Seen)) Path.clear();
  return Path;
}

// The pointer leads into History, so it must be fetched again after TakeMarkedComps, which may
// resize or erase entries.
std::vector<TN_MovedCompRecord>* TN_CompAlignWindow::CurEntry() {
  if (HistInd < 0 || HistInd >= int32_t(History.size())) return nullptr;
  return &History[size_t(HistInd)];
}

// ---------------------------------------------------------------- moving

void TN_RFAMoveComps::SetActParams() {
  ActName = "MoveComps";
  TN_RFrameAction::SetActParams();
}

// Fills the current history entry, MCRects and the union rectangle from the marked nodes, all in
// the order of the marks, so index i means the same component everywhere. On failure MarksChanged
// stays set and the next event tries again. The caller must have checked MCAlignForm.
bool TN_RFAMoveComps::TakeMarkedComps(TN_CompTreeWindow& ATree) {
  TN_CompAlignWindow& A = *MCAlignForm;
  A.SetStatus("");
  const std::vector<TN_CTMarkedNode> Marked = ATree.MarkedNodes();
  if (Marked.empty()) {
    A.SetStatus("No Marked Components!");
    return false;
  }
  if (A.NewEntry || A.CurEntry() == nullptr) {
    A.NewEntry = false;
    const int32_t cap = std::max(A.HistCapacity, 1);
    // A new entry made from the middle of the history cuts off the later ones: with capacity 10,
    // five entries and HistInd at 2, HistInd becomes 3 and four entries remain, the last of which
    // is overwritten below.
    if (A.HistInd + 1 < cap) {
      ++A.HistInd;
      A.History.resize(size_t(A.HistInd) + 1);
    } else {
      // Full: the oldest entry goes, the others move down.
      A.History.erase(A.History.begin());
      A.History.emplace_back();
      A.HistInd = int32_t(A.History.size()) - 1;
    }
  }
  // Taken only now, because the resizing above may move the entries in memory.
  std::vector<TN_MovedCompRecord>& E = *A.CurEntry();
  E.assign(Marked.size(), TN_MovedCompRecord{});
  A.MCRects.SetLength(int32_t(Marked.size()));
  // Right below Left marks the union as empty, so the first component's rectangle replaces it
  // instead of being merged with the point 0, 0.
  A.MCUnionRect = {0, 0, -1, -1};
  for (size_t i = 0; i < Marked.size(); ++i) {
    auto* C = dynamic_cast<TN_UDCompVis*>(Marked[i].Obj);
    if (!C) {
      A.SetStatus("Not A Component!");
      return false;
    }
    TN_MovedCompRecord& R = E[i];
    R.Comp = C;
    if (const TN_CompCoords* CC = C->GetStaticCompVis()) R.CCoords = *CC;
    R.CompIntPixRect = C->CompIntPixRect;
    R.BasePixRect = C->BasePixRect;
    // Without a visual parent, Left is set to N_NotAnInteger; Execute tests that value to decide
    // whether the component must stay inside a parent.
    if (auto* P = dynamic_cast<TN_UDCompVis*>(Marked[i].ParentObj))
      R.ParentIntPixRect = P->CompIntPixRect;
    else
      R.ParentIntPixRect = {N_NotAnInteger, 0, 0, 0};
    A.MCRects[int32_t(i)] = C->CompIntPixRect;
    A.MCUnionRect = UnionOfRects(A.MCUnionRect, C->CompIntPixRect);
  }
  ATree.MarksChanged = false;
  return true;
}

// Moves without the left button look for the rectangle edge under the cursor, mouse down saves the
// start, and moves with the button apply the drag. The drag uses the hit found by the last free
// move, so MCHitInd and MCHitCode must stay as they are while the button is down.
void TN_RFAMoveComps::Execute() {
  TN_RFrameAction::Execute();
  if (!MCAlignForm) return;
  TN_Rast1Frame& F = Frame();
  TN_CompAlignWindow& A = *MCAlignForm;
  TN_CompTreeWindow* T = MCTreeForm ? MCTreeForm : N_ActiveVTreeFrame;
  if (T && T->MarksChanged && !TakeMarkedComps(*T)) return;
  const int32_t n = A.MCRects.Length();
  switch (F.CurEvent) {
    case N_rfeMouseDown:
      MCStartPix = F.CCBufPix;
      MCStartRects.SetLength(n);
      for (int32_t i = 0; i < n; ++i) MCStartRects[i] = A.MCRects[i];
      break;
    case N_rfeMouseMove: {
      if (!(F.EvShift & p3::ssLeft)) {
        // The hit code serves twice: as the cursor shape just below and, during the drag, as the
        // choice of the edges that move.
        MCHitInd = N_FindRectByEdges(0, A.MCRects, F.CCBufPix, 3, MCHitCode);
        if (MCHitInd < 0) MCHitCode = 0;
        if (F.Screen) F.Screen->SetCursorShape(MCHitCode);
        std::vector<TN_MovedCompRecord>* E = A.CurEntry();
        if (MCHitInd >= 0 && E && MCHitInd < int32_t(E->size()) && (*E)[size_t(MCHitInd)].Comp)
          F.ShowString(3, (*E)[size_t(MCHitInd)].Comp->ObjName.str() + ", ");
        break;
      }
      std::vector<TN_MovedCompRecord>* E = A.CurEntry();
      // The loops below use one index for the entry, the current and the start rectangles, so all
      // three lengths must agree. They can differ when the marks have changed since mouse down;
      // the drag is then ignored.
      if (!E || MCHitInd < 0 || MCHitInd >= n || MCStartRects.Length() != n || int32_t(E->size()) != n) break;
      if (F.CCBufPix == MCStartPix) break;
      // Measured from mouse down and applied to the start rectangles, so the rounding and limiting
      // of one move do not carry over into the next.
      TPoint d{F.CCBufPix.X - MCStartPix.X, F.CCBufPix.Y - MCStartPix.Y};
      // Shift holds a drag with hit code 16 to the axis of the larger offset: 7, 3 becomes 7, 0.
      // Equal offsets keep X.
      if (MCHitCode == 16 && N_KeyIsDown(p3::VK_SHIFT)) {
        if (std::abs(d.X) < std::abs(d.Y))
          d.X = 0;
        else
          d.Y = 0;
      }
      const bool ctrl = N_KeyIsDown(p3::VK_CONTROL);
      const int32_t E0 = A.MCUnionRect.Left, F0 = A.MCUnionRect.Top;
      // The spread factors; a start on the union's edge keeps that axis.
      const double rx = MCStartPix.X == E0 ? 1.0 : double(MCStartPix.X + d.X - E0) / double(MCStartPix.X - E0);
      // Built from d rather than from the cursor, so the Shift lock above works here too: with d.Y
      // at 0 the factor is 1.
      const double ry = MCStartPix.Y == F0 ? 1.0 : double(MCStartPix.Y + d.Y - F0) / double(MCStartPix.Y - F0);
      for (int32_t i = 0; i < n; ++i) {
        // Mode 0 moves only the component that was hit. The other modes move all of them, mode 2
        // by spreading their positions and the rest by the same offset on the same edges.
        if (A.MoveMode == 0 && i != MCHitInd) continue;
        const TRect S = MCStartRects[i];
        const TN_MovedCompRecord& Rec = (*E)[size_t(i)];
        const bool hasParent = Rec.ParentIntPixRect.Left != N_NotAnInteger;
        TRect R;
        if (A.MoveMode == 2) {
          // Distances from the union's left edge are scaled and sizes are kept. With the union at
          // 100, a start at 200 and a drag of 50, rx is 150 / 100 = 1.5, so a component at 160
          // goes to 100 + 60 * 1.5 = 190.
          const int32_t l = E0 + int32_t(std::nearbyint((S.Left - E0) * rx));
          const int32_t t = F0 + int32_t(std::nearbyint((S.Top - F0) * ry));
          R = N_ShiftIRect(S, l - S.Left, t - S.Top);
        } else {
          const int32_t c = MCHitCode;
          R = N_MoveRectEdges(S, c, d);
          if ((c == 19 || c == 22 || c == 25 || c == 28) && ctrl) {
            // The limits for a component without a parent are wide but still leave room for
            // arithmetic: the width of 2^30 + 1 fits in 32 bits.
            const TRect B = hasParent ? Rec.ParentIntPixRect : TRect{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};
            N_AdjustIRectInBounds(R, B, 1, N_IRectAspect(S));
            const TPoint sz = N_IRectSize(R);
            // The corner opposite the dragged one stays.
            const int32_t l = (c & 8) ? S.Right - sz.X + 1 : S.Left;
            // Bit 8 of the hit code means that the left edge is dragged and bit 1 the top edge.
            // With code 25, S.Right at 99 and a new width of 40, the left edge becomes 60 and the
            // right edge is 99 again.
            const int32_t t = (c & 1) ? S.Bottom - sz.Y + 1 : S.Top;
            R = {l, t, l + sz.X - 1, t + sz.Y - 1};
          }
        }
        // Comes after all moving and resizing, so the rectangle that is stored is the one already
        // shifted into the parent.
        if (hasParent) R = N_ShiftIRectInside(R, Rec.ParentIntPixRect);
        A.MCRects[i] = R;
      }
      for (int32_t i = 0; i < n; ++i) {
        // All components are passed on, including those a mode 0 drag skipped; they get their
        // present rectangle again. BasePixRect is the one recorded when the marks were taken.
        const TN_MovedCompRecord& Rec = (*E)[size_t(i)];
        if (Rec.Comp) Rec.Comp->MoveResize(A.MCRects[i], Rec.BasePixRect);
      }
      N_RedrawAllAndShow(N_ActiveRFrame ? N_ActiveRFrame : &F);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- marking

void TN_RFAMarkComps::SetActParams() {
  ActName = "MarkComps";
  TN_RFrameAction::SetActParams();
}

// MKComps and MKRects are parallel lists. The rectangles are copies made at this moment, so they
// follow a moved component only when this runs again.
void TN_RFAMarkComps::SetParentComp(TN_UDCompVis* AParent) {
  MKComps = N_GetVisualChildren(AParent);
  MKRects.SetLength(int32_t(MKComps.size()));
  for (size_t i = 0; i < MKComps.size(); ++i) MKRects[int32_t(i)] = MKComps[i]->CompIntPixRect;
  MKParent = AParent;
}

// A click with Q held marks whatever lies under the point anywhere in the tree and ends there. The
// other clicks look only at the children of MKParent, whose list is first brought up to date if
// the marks have changed.
void TN_RFAMarkComps::Execute() {
  TN_RFrameAction::Execute();
  if (!MKTreeForm) return;
  TN_CompTreeWindow& T = *MKTreeForm;
  TN_Rast1Frame& F = Frame();
  if (F.CurEvent == N_rfeMouseDown && F.EvKeyCode == kMarkKeyQ) {
    std::vector<TN_UDCompBase*> Under;
    if (F.RVCTreeRoot) N_GetCompsUnderPoint(F.RVCTreeRoot, F.CCBufPix, Under);
    T.UnMarkAll();
    for (TN_UDCompBase* C : Under) {
      std::vector<TN_UDBase*> Path = N_GetPathBelow(F.RVCTreeRoot, C);
      if (!Path.empty()) T.MarkNodeByPath(Path);
    }
    T.RefreshTree();
    F.RedrawAllAndShow();
    return;
  }
  if (F.CurEvent != N_rfeMouseMove && F.CurEvent != N_rfeMouseDown) return;
  if (T.MarksChanged) {
    T.MarksChanged = false;
    const std::vector<TN_CTMarkedNode> Marked = T.MarkedNodes();
    if (Marked.empty()) {
      MKComps.clear();
      MKRects.SetLength(0);
      MKParent = nullptr;
    } else if (dynamic_cast<TN_UDCompVis*>(Marked[0].Obj)) {
      // Only the first mark counts. A marked tree root offers its own children for clicking; any
      // other marked node offers the children of its parent, that is itself and its siblings.
      TN_UDBase* P = Marked[0].Obj == F.RVCTreeRoot ? Marked[0].Obj : Marked[0].ParentObj;
      if (auto* PV = dynamic_cast<TN_UDCompVis*>(P)) SetParentComp(PV);
    }
  }
  std::vector<int32_t> Under;
  const int32_t n = std::min(MKRects.Length(), int32_t(MKComps.size()));
  for (int32_t i = 0; i < n; ++i)
    if (PixInRect(MKRects[i], F.CCBufPix)) Under.push_back(i);
  if (Under.empty()) return;
  if (F.CurEvent == N_rfeMouseDown && F.EvButton == 0) {
    // The topmost (drawn last) of the components under the cursor.
    TN_UDCompVis* C = MKComps[size_t(Under.back())];
    const p3::TShiftState S = F.EvShift;
    if (S & p3::ssDouble) {
      T.DoubleClickProc(C);
      return;
    }
    // Both keys together must be tested before either one alone, or the Shift branch would take
    // this case. It goes one level down: the children of the clicked component become the ones
    // that can be clicked.
    if ((S & p3::ssShift) && (S & p3::ssCtrl)) {
      const std::vector<TN_UDCompVis*> Kids = N_GetVisualChildren(C);
      if (!Kids.empty()) {
        T.SelectNode(Kids.front());
        SetParentComp(C);
        T.RefreshTree();
      }
    } else if (S & p3::ssShift) {
      const std::vector<TN_UDBase*> Path = N_GetPathBelow(F.RVCTreeRoot, MKParent);
      // Goes one level up, to the node before the last one: for the path root, G, MKParent that is
      // index 1. When MKParent is the root the path has one node and nothing changes.
      if (Path.size() >= 2)
        if (auto* G = dynamic_cast<TN_UDCompVis*>(Path[Path.size() - 2])) SetParentComp(G);
    } else if (S & p3::ssCtrl) {
      T.ToggleMark(C);
      T.RefreshTree();
    } else if (Under.size() == 1) {
      T.SelectNode(C);
      T.RefreshTree();
    } else {
      // A plain click on overlapping components adds a mark to each of them instead of choosing
      // the topmost.
      for (int32_t i : Under) T.AddMark(MKComps[size_t(i)]);
      T.RefreshTree();
    }
  } else if (F.CurEvent == N_rfeMouseDown && F.EvButton == 1) {
    TN_UDCompVis* C = MKComps[size_t(Under.back())];
    // Set ahead of the three ways a right click can go. With neither Shift nor Ctrl, the menu
    // stays closed while Z is held, since TN_RFAZoomUCoords zooms on the same click.
    T.SetMenuObject(C);
    if (N_KeyIsDown(p3::VK_SHIFT))
      T.ShiftRightProc(C);
    else if (N_KeyIsDown(p3::VK_CONTROL))
      T.CtrlRightProc(C);
    else if (!p3::AsyncKeyDown(kMarkKeyZ))
      T.PopupObjectMenu("Choose Action for " + C->ObjName.str(), F.EvPoint);
  }
  // Makes the next event read the marks and rectangles again, even after a mere move over a
  // component. The early returns above, such as a double click or no component under the cursor,
  // leave the flag as it is.
  T.MarksChanged = true;
}

// Fills the two slots that N_RegRFAClasses leaves open, so it has to be called as well before
// these actions can be found in the class table.
void N_RegCompMovingRFAClasses() {
  N_RFAClassRefs[60] = N_RFAClassRefOf<TN_RFAMoveComps>();
  N_RFAClassRefs[61] = N_RFAClassRefOf<TN_RFAMarkComps>();
}
