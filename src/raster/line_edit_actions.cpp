// The line editing actions of the vector editing group: highlighting, the
// vertex editor with its context menu, line deletion with undo, splitting
// and joining, and the affine dragging of a line part.
#include "raster/line_edit_actions.h"

#include <algorithm>
#include <cmath>

#include "base/clipboard_text.h"
#include "comp/map_layer.h"
#include "draw/context.h"
#include "geo/lines_layer.h"
#include "geom/envelopes.h"
#include "geom/point_arrays.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/window_system.h"
#include "raster/hooks.h"

namespace {

// Turns the events of a raster frame into edits of a lines object, using the line, segment and
// vertex numbers that the group's search left in CurSR. Execute picks a step from the event and
// the current mode; a press starts a move, later mouse moves redraw a temporary picture, and a
// release or second press writes the coordinates to the layer. Between events the state lives in
// the action's members, such as Rubber, NewLine or WorkCoords. Steps that change a line's vertices
// or parts reset or correct CurSR, because its numbers no longer fit, and LineResult then refuses
// it until the next search.
constexpr int32_t kEsc = 27, kSpace = 32, kCtrl = 17;

bool IsKeyDown(const TN_Rast1Frame& F, int32_t AKey) {
  return F.CurEvent == N_rfeKeyDown && F.EvKeyCode == AKey;
}

// The found line's object when the result is a line of a lines object.
TN_ULines* LineResult(const TN_SGMLayers& G) {
  // The item and part numbers come from an earlier search, so they are checked against the object
  // as it is now. Vertex and segment numbers are not checked here: each caller tests those it
  // needs, where -1 means that none was found.
  if (G.CurSR.SRType != N_srtLine) return nullptr;
  auto* L = dynamic_cast<TN_ULines*>(G.SMLCObj);
  const int32_t item = G.CurSR.SRValues[N_srvItem], part = G.CurSR.SRValues[N_srvPart];
  if (!L || item < 0 || item >= L->WrkNumItems || part < 0 || part >= L->GetNumParts(item)) return nullptr;
  return L;
}

// Gives an independent copy of the part, so callers can insert or erase points freely and store
// the result with SetPartDCoords.
std::vector<TDPoint> PartCoords(TN_ULines& L, int32_t AItem, int32_t APart) {
  TN_DPArray A;
  L.GetPartDCoords(AItem, APart, A);
  return std::vector<TDPoint>(A.data(), A.data() + A.Length());
}

TN_DPArray ToDPArray(const std::vector<TDPoint>& P) {
  TN_DPArray A;
  A.SetLength(int32_t(P.size()));
  std::copy(P.begin(), P.end(), A.data());
  return A;
}

void DrawPoly(TN_OCanvas& C, const TDPoint* P, int32_t N, int32_t AColor, float AWidth) {
  // A colour of -1 switches a style off, which lets the parameters hide a single drawing stage.
  if (AColor != -1 && N >= 2) C.DrawUserDPolyline(P, N, AColor, AWidth);
}

void DrawStyle(TN_OCanvas& C, const std::vector<TDPoint>& P, const TN_VELineStyle& S) {
  DrawPoly(C, P.data(), int32_t(P.size()), S.PenColor, S.PenWidth);
}

void DrawSegm(TN_OCanvas& C, TDPoint A, TDPoint B, int32_t AColor, float AWidth) {
  const TDPoint p[2] = {A, B};
  DrawPoly(C, p, 2, AColor, AWidth);
}

void DrawMarks(TN_Rast1Frame& F, TDPoint U, const TN_PointAttr1& M) {
  if (F.RFContext) F.RFContext->DrawUserPointAttr2(U, &M, 0, nullptr);
}

TN_UDMapLayer* SearchedLayer(const TN_SGMLayers& G) {
  // Falls back to the component of the first search entry; the result may be null, so callers test
  // it before use.
  if (G.SMLComp) return G.SMLComp;
  return G.SComps.empty() ? nullptr : dynamic_cast<TN_UDMapLayer*>(G.SComps[0].SComp);
}

TDPoint Snapped(TN_SGMLayers& G, int32_t AMode, TDPoint P) {
  // The output starts as the input, so the point stays where it is if snapping does not set it.
  TDPoint out = P;
  N_GetSRLineSnapPoint(&G, AMode, P, out);
  return out;
}

}  // namespace

// Collects the vertices that lie exactly on AP, with no tolerance, in rising slot order. Callers
// pass coordinates taken from the layer itself rather than a cursor position, which would hardly
// ever match.
void N_GetAllVertexRefs(TN_ULines& ALayer, TDPoint AP, std::vector<TN_VertexRef>& ARefs) {
  ARefs.clear();
  const int32_t total = ALayer.NumElems();
  // A flat pass over the slots finds the candidates; a parts header's slot
  // may match by chance and is weeded out below, as are empty items.
  std::vector<int32_t> cand;
  if (ALayer.WLCType == 0) {
    // Float layers are compared in float. A stored 0.1f widened to double differs from the double
    // 0.1, so an unrounded AP could miss its own vertex.
    const TFPoint fp = N_DPToFP(AP);
    const TFPoint* c = ALayer.FCoords.data();
    for (int32_t s = 0; s < total; ++s)
      if (c[s].X == fp.X && c[s].Y == fp.Y) cand.push_back(s);
  } else {
    const TDPoint* c = ALayer.DCoords.data();
    for (int32_t s = 0; s < total; ++s)
      if (c[s].X == AP.X && c[s].Y == AP.Y) cand.push_back(s);
  }
  const int32_t items = ALayer.WrkNumItems;
  // The first index shares its word with flag bits, so the mask must come off before it is
  // compared with a slot number.
  auto firstOf = [&](int32_t i) { return int32_t(ALayer.CItems[i].FirstIndFlags & N_CItemIndMask); };
  for (int32_t s : cand) {
    // The item whose slot range holds s: the last one starting at or before it.
    int32_t lo = 0, hi = items;
    // Relies on first indices that do not fall from item to item. With starts 0, 5, 5, 9 and s =
    // 5, lo ends at 3 and the item is 2: of the items with an equal start the last is taken, which
    // passes over an item without slots.
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (firstOf(mid) <= s)
        lo = mid + 1;
      else
        hi = mid;
    }
    const int32_t item = lo - 1;
    if (item < 0 || (ALayer.CItems[item].FirstIndFlags & N_CItemEmpty)) continue;
    const int32_t parts = ALayer.GetNumParts(item);
    for (int32_t k = 0; k < parts; ++k) {
      int32_t count, first;
      ALayer.GetItemPartInds(item, k, count, first);
      // A slot that falls in none of the item's parts, such as a parts header, leaves this loop
      // without adding a reference.
      if (s < first || s >= first + count) continue;
      // Kind is 0 for the first vertex, 1 for an inner one and 2 for the last. The last is tested
      // first, so a part with a single vertex gets 2. With first = 10 and count = 4, slot 10 gives
      // 0, slot 11 gives 1 and slot 13 gives 2.
      const int32_t kind = s == first + count - 1 ? 2 : s == first ? 0 : 1;
      ARefs.push_back({item, k, s - first, s, kind});
      break;
    }
  }
}

// Moves the vertices at AFrom to ATo and returns how many references were passed on, which is 0
// when nothing lies exactly there.
int32_t N_MoveLayerVertex(TN_ULines& ALayer, TDPoint AFrom, TDPoint ATo, bool AFirstOnly) {
  std::vector<TN_VertexRef> found;
  N_GetAllVertexRefs(ALayer, AFrom, found);
  // The references come in slot order, so the one kept is that with the lowest coordinate slot.
  if (AFirstOnly && found.size() > 1) found.resize(1);
  TN_VertexRefs refs;
  refs.SetLength(int32_t(found.size()));
  std::copy(found.begin(), found.end(), refs.data());
  ALayer.SetRefVertices(ATo, refs);
  return refs.Length();
}

// ---------------------------------------------------------------- HighLine

void TN_RFAHighLine::SetActParams() {
  ActName = "HighLine";
  ActParams = &N_HighLineParams;
  TN_RFrameAction::SetActParams();
}

void TN_RFAHighLine::Execute() {
  if (!BeginStep(ActParams)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (IsKeyDown(F, kCtrl) && G.NumFound > 1) {
    // Ctrl steps through the found results, with -1 standing for all of them. With three found,
    // the index goes -1, 0, 1, 2 and back to -1.
    if (++G.CurSRInd >= G.NumFound) G.CurSRInd = -1;
    // The search runs again with the new selection.
    F.PaintBoxMouseMove(F.EvShift, F.CCFramePix.X, F.CCFramePix.Y);
    return;
  }
  // Drawing depends on NeedShowRects, which is why MenuItemClick of the vertex editor raises it
  // before it calls this action.
  if (!F.NeedShowRects || G.CurSR.SRType == 0) return;
  auto* L = dynamic_cast<TN_ULines*>(G.SMLCObj);
  if (!L) return;
  F.FixTmpDrawing();
  TN_OCanvas& C = Canv();
  const TN_HighLineParams& A = *ActParams;
  // After a search with a chosen result only that one is left.
  for (int32_t i = 0; i < G.NumSR; ++i) {
    const TN_SearchResult& R = G.CurSRInd >= 0 ? G.CurSR : G.SRs[size_t(i)];
    if (R.SRType != N_srtLine) continue;
    const int32_t item = R.SRValues[N_srvItem], part = R.SRValues[N_srvPart];
    if (item < 0 || item >= L->WrkNumItems || part < 0 || part >= L->GetNumParts(item)) continue;
    const std::vector<TDPoint> P = PartCoords(*L, item, part);
    const int32_t n = int32_t(P.size());
    if (A.HighlightL == 1)
      DrawPoly(C, P.data(), n, A.SimplePenColor, A.SimplePenWidth);
    else if (A.HighlightL == 2 && F.RFContext && n > 0)
      F.RFContext->DrawUserLineAttr(P.data(), n, A.SysLineAttr);
    const int32_t s = R.SRValues[N_srvSegment], v = R.SRValues[N_srvVertex];
    // HighlightSV is 1 for the segment, 2 for the vertex and 3 for both. Segment s runs from
    // vertex s to s + 1, so the last valid one is n - 2.
    if ((A.HighlightSV == 1 || A.HighlightSV == 3) && s >= 0 && s + 1 < n)
      DrawSegm(C, P[size_t(s)], P[size_t(s) + 1], A.SegmPenColor, A.SegmPenWidth);
    if ((A.HighlightSV == 2 || A.HighlightSV == 3) && v >= 0 && v < n) {
      DrawMarks(F, P[size_t(v)], A.VertexMarks);
      // Holding Shift while a vertex is highlighted also copies its coordinates as text, with up
      // to ten significant digits.
      if (p3::AsyncKeyDown(p3::VK_SHIFT))
        K_PutTextToClipboard(p3::Format("%.10g %.10g", P[size_t(v)].X, P[size_t(v)].Y), false);
    }
    // With a chosen result every turn would use the same CurSR, so one drawing is enough.
    if (G.CurSRInd >= 0) break;
  }
}

// ---------------------------------------------------------------- EditVertex

void TN_RFAEditVertex::SetActParams() {
  ActName = "EditVertex";
  ActParams = &N_EditLinesParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
  // The menu and its items are made once; selecting the action again only
  // resets the sub-action.
  if (!PopupMenu && ActGroup && ActGroup->RFrame) {
    if (const auto& make = N_VectEditUiHooks().CreatePopupMenu) {
      // The callback keeps a pointer to this action, so the menu must not call it once the action
      // is gone.
      PopupMenu = make(&Frame(), [this](int32_t ACode) { MenuItemClick(ACode); });
      if (PopupMenu) {
        // Walks the codes as numbers, so the order of the enumeration from N_evNone to
        // N_evStartNewLine decides which items appear here.
        for (int32_t c = N_evNone; c <= N_evStartNewLine; ++c) PopupMenu->AddItem(c, -1);
        // Space here and Esc below are the keys that Execute handles for the same steps while a
        // new line is drawn; change both places together.
        PopupMenu->AddItem(N_evFinishLine, kSpace);
        PopupMenu->AddItem(N_evDeleteVertex, -1);
        PopupMenu->AddItem(N_evDeleteLastVertex, kEsc);
        PopupMenu->AddItem(N_evDeleteNewVertices, -1);
      }
    }
  }
  SubAction = N_evNone;
}

// The order of the branches matters. The right button is taken first, so it opens the menu instead
// of ending a move, and the press that ends a click move is tested before the one that starts a
// sub-action, or the second click would begin another move.
void TN_RFAEditVertex::Execute() {
  if (!BeginStep(ActParams)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  const bool moving = ClickMode || DragMode;
  if (F.CurEvent == N_rfeMouseDown && F.EvButton == 1) {
    if (G.CurSR.SRType != 0) ShowMenu();
  } else if (F.CurEvent == N_rfeMouseMove && moving) {
    // Rubber[0] is the moving vertex and the other entries are its fixed neighbours, so a mouse
    // move changes one point.
    if (!Rubber.empty()) Rubber[0] = G.SUPoint;
    F.FixTmpDrawing();
    DrawRubber(ActParams->RubberStyle);
  } else if (F.CurEvent == N_rfeMouseMove && NewLineMode) {
    // The last point of NewLine is the cursor, not yet a vertex.
    if (!NewLine.empty()) NewLine.back() = G.SUPoint;
    F.FixTmpDrawing();
    DrawDPoly(NewLine, ActParams->RubberStyle);
  } else if ((F.CurEvent == N_rfeMouseUp && DragMode) || (F.CurEvent == N_rfeMouseDown && ClickMode)) {
    FinishMove(false);
  } else if (IsKeyDown(F, kEsc) && moving) {
    // Esc goes through the same ending as a normal move, but with the original point, so
    // FinishMove writes that back.
    if (!Rubber.empty()) Rubber[0] = OrigPoint;
    FinishMove(true);
  } else if (IsKeyDown(F, kSpace) && NewLineMode) {
    FinishLine();
  } else if (IsKeyDown(F, kEsc) && NewLineMode) {
    DeleteLastVertex();
  } else if (F.CurEvent == N_rfeKeyUp && F.EvKeyCode == kEsc && NewLineMode) {
    F.FixTmpDrawing();
    DrawDPoly(NewLine, ActParams->RubberStyle);
  } else if (F.CurEvent == N_rfeMouseDown && F.EvButton == 0) {
    if (SubAction == -1) return;
    switch (SubAction) {
      case N_evMoveVertex:
      case N_evAddVertexOnSegm:
      case N_evAddVertexToLine:
      case N_evEnlargeLine:
      case N_evStartNewLine:
      case N_evDeleteVertex:
        RunStep(SubAction);
        break;
      default:
        P3_ASSERT(false, "Bad SubAction");
    }
  }
}

void TN_RFAEditVertex::Redraw() {
  if (NewLineMode && ActParams) DrawDPoly(NewLine, ActParams->RubberStyle);
}

// Left clicks and menu items share this switch. Execute passes on just the codes that make sense
// as a repeated click, while finishing the line, removing its last vertex or dropping it come here
// from the menu.
void TN_RFAEditVertex::RunStep(int32_t ACode) {
  switch (ACode) {
    case N_evMoveVertex:
      StartMove();
      break;
    case N_evAddVertexOnSegm:
      AddVertexOnSegm();
      break;
    case N_evAddVertexToLine:
      AddVertexToLine();
      break;
    case N_evEnlargeLine:
      EnlargeLine();
      break;
    case N_evStartNewLine:
      StartNewLine();
      break;
    case N_evFinishLine:
      FinishLine();
      break;
    case N_evDeleteLastVertex:
      DeleteLastVertex();
      break;
    case N_evDeleteVertex:
      DeleteVertex();
      break;
    case N_evDeleteNewVertices:
      CancelNewLine();
      break;
    default:
      P3_ASSERT(false, "Bad SubAction");
  }
}

// Gathers the codes of the steps that fit the present state: while a line is being drawn, those
// that continue or end it, otherwise a new line plus what the found vertex or segment allows.
void TN_RFAEditVertex::ShowMenu() {
  if (!PopupMenu) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  std::vector<uint32_t> st{0xFFFFu | (2u << 16)};
  if (NewLineMode) {
    for (int32_t c : {N_evAddVertexToLine, N_evFinishLine, N_evDeleteLastVertex, N_evDeleteNewVertices})
      st.push_back(uint32_t(c));
  } else {
    st.push_back(uint32_t(N_evStartNewLine));
    if (TN_ULines* L = LineResult(G)) {
      const int32_t item = G.CurSR.SRValues[N_srvItem], part = G.CurSR.SRValues[N_srvPart];
      const int32_t v = G.CurSR.SRValues[N_srvVertex], s = G.CurSR.SRValues[N_srvSegment];
      if (v >= 0) {
        st.push_back(uint32_t(N_evMoveVertex));
        st.push_back(uint32_t(N_evDeleteVertex));
        int32_t count, first;
        L->GetItemPartInds(item, part, count, first);
        // A line grows from an end, since FinishLine puts the new points before the first vertex
        // or after the last.
        if (v == 0 || v == count - 1) st.push_back(uint32_t(N_evEnlargeLine));
      }
      if (s >= 0) st.push_back(uint32_t(N_evAddVertexOnSegm));
    }
  }
  PopupMenu->SetItemsState(st);
  // The move the window system reports after the menu is dropped.
  F.SkipMouseMove = 1;
  PopupMenu->Popup({F.EvPoint.X, F.EvPoint.Y + 5});
}

// Runs a step outside the normal event path, so it sets up and takes down the temporary drawing
// state that the step and the highlighting rely on.
void TN_RFAEditVertex::MenuItemClick(int32_t ACode) {
  P3_ASSERT(ACode >= N_evMoveVertex && ACode <= N_evDeleteNewVertices, "Bad MICode");
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  // Tells StartMove that no button is held, so the move must end with a click and not with a
  // release.
  FromMenu = 1;
  F.NeedShowRects = 1;
  F.TmpDrawing = 1;
  if (F.HasBuf()) Canv().StartRectsRecording();
  RunStep(ACode);
  // The highlight is drawn after the step because the step may have changed the line or reset
  // CurSR, in which case nothing is highlighted.
  if (N_RFAClassRefs[N_rfaHighLine]) {
    const int32_t h = G.GetActionIndByClass(N_rfaHighLine);
    if (h >= 0) G.GActions[size_t(h)]->Execute();
  }
  F.NeedShowRects = 0;
  F.ShowBufRects();
  F.TmpDrawing = 0;
  FromMenu = 0;
}

void TN_RFAEditVertex::DrawDPoly(const std::vector<TDPoint>& P, const TN_VELineStyle& S) {
  DrawStyle(Canv(), P, S);
}

void TN_RFAEditVertex::DrawRubber(const TN_VELineStyle& S) {
  for (size_t i = 1; i < Rubber.size(); ++i) DrawSegm(Canv(), Rubber[0], Rubber[i], S.PenColor, S.PenWidth);
}

// Prepares a move without changing the layer: it notes which vertices go along and which
// neighbours the rubber lines run to. FinishMove does the writing.
void TN_RFAEditVertex::StartMove() {
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  TN_ULines* L = LineResult(G);
  const int32_t v = G.CurSR.SRValues[N_srvVertex];
  if (!L || v < 0) return;
  const int32_t item = G.CurSR.SRValues[N_srvItem], part = G.CurSR.SRValues[N_srvPart];
  const std::vector<TDPoint> P = PartCoords(*L, item, part);
  const int32_t n = int32_t(P.size());
  if (v >= n) return;
  F.ForceRecording = 1;
  // A drag ends on the release of the button, a click move on the next press.
  if (ActParams->DragMode != 0 || FromMenu)
    ClickMode = 1;
  else
    DragMode = 1;
  EditLayer = L;
  PartFirst = L->CurPartFirstInd;
  OrigPoint = P[size_t(v)];
  N_GetAllVertexRefs(*L, OrigPoint, VertexRefs);
  const int32_t mc = ActParams->MoveComVert;
  const bool ctrl = (F.EvShift & p3::ssCtrl) || F.CtrlDown;
  // Vertices at the same point normally move together, which keeps joined lines joined. With
  // MoveComVert 1, or 2 and Ctrl held, the clicked vertex moves alone and the lines come apart
  // there.
  if ((mc == 1 || (mc == 2 && ctrl)) && VertexRefs.size() > 1) {
    // The clicked vertex is the one kept.
    auto it = std::find_if(VertexRefs.begin(), VertexRefs.end(), [&](const TN_VertexRef& r) {
      return r.ItemInd == item && r.PartInd == part && r.VertInd == v;
    });
    const TN_VertexRef keep = it != VertexRefs.end() ? *it : VertexRefs.front();
    VertexRefs.assign(1, keep);
  }
  Rubber.clear();
  // An inner vertex pulls the two segments beside it. An end vertex may be a node of several
  // lines, so each reference adds the neighbour from its own part.
  if (v > 0 && v < n - 1) {
    Rubber = {P[size_t(v)], P[size_t(v) - 1], P[size_t(v) + 1]};
  } else {
    Rubber.push_back(P[size_t(v)]);
    for (const TN_VertexRef& r : VertexRefs) {
      int32_t count, first;
      L->GetItemPartInds(r.ItemInd, r.PartInd, count, first);
      if (count < 2) continue;
      // The last vertex has its neighbour one slot back, the others one slot on. In a part of four
      // vertices from slot 10, slot 13 gives 12 and slot 10 gives 11; a part with one vertex has
      // no neighbour and was skipped above.
      const int32_t nb = r.VertInd == count - 1 ? r.CoordInd - 1 : r.CoordInd + 1;
      Rubber.push_back(L->GetDPoint(nb));
    }
  }
  if (ActParams->ShowOrig == 1) {
    F.CheckTmpDrawing();
    // Rubber[0] is still the original point here, so the rubber lines show the segments as they
    // were.
    DrawRubber(ActParams->OrigStyle);
  }
  DrawRubber(ActParams->RubberStyle);
}

// Writes Rubber[0] to the references gathered by StartMove. They hold item, part and slot numbers,
// so the layer must keep its layout between the two calls.
void TN_RFAEditVertex::FinishMove(bool AEsc) {
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (Rubber.empty()) Rubber.push_back(OrigPoint);
  // A cancelled move is neither snapped nor inserted into other lines, as the original point has
  // to return unchanged.
  if (!AEsc) Rubber[0] = Snapped(G, ActParams->SnapMode, Rubber[0]);
  if (EditLayer) {
    TN_VertexRefs refs;
    refs.SetLength(int32_t(VertexRefs.size()));
    std::copy(VertexRefs.begin(), VertexRefs.end(), refs.data());
    EditLayer->SetRefVertices(Rubber[0], refs);
  }
  if (!AEsc) N_InsertSRLinePoint(&G, ActParams->SplitMode, Rubber[0]);
  ClickMode = DragMode = 0;
  F.ForceRecording = 0;
  F.CheckTmpDrawing();
  RedrawBy(ActParams->RedrawMode, [&] { DrawRubber(ActParams->ResultStyle); });
  // Forgets the search result, so a further click needs a new search before it can edit.
  G.CurSR.SRType = 0;
}

void TN_RFAEditVertex::AddVertexOnSegm() {
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  TN_ULines* L = LineResult(G);
  const int32_t s = G.CurSR.SRValues[N_srvSegment];
  if (!L || s < 0) return;
  int32_t item = G.CurSR.SRValues[N_srvItem], part = G.CurSR.SRValues[N_srvPart];
  std::vector<TDPoint> P = PartCoords(*L, item, part);
  if (s + 1 >= int32_t(P.size())) return;
  const TDPoint A = P[size_t(s)], B = P[size_t(s) + 1];
  // The new vertex is put on the segment and not under the cursor, so adding it does not bend the
  // line.
  const TDPoint Q = N_NearestSegmPoint(G.SUPoint, A, B);
  TN_OCanvas& C = Canv();
  if (ActParams->ShowOrig == 1) DrawSegm(C, A, B, ActParams->OrigStyle.PenColor, ActParams->OrigStyle.PenWidth);
  if (ActParams->RedrawMode == 1) {
    const TN_VELineStyle& R = ActParams->ResultStyle;
    DrawSegm(C, A, Q, R.PenColor, R.PenWidth);
    DrawSegm(C, Q, B, R.PenColor, R.PenWidth);
    DrawMarks(F, Q, R.Marks);
  }
  // Segment s lies between vertices s and s + 1, so for s = 2 the point goes in at index 3 and the
  // old vertex 3 becomes 4.
  P.insert(P.begin() + s + 1, Q);
  L->SetPartDCoords(item, part, -1, ToDPArray(P));
  if (ActParams->RedrawMode == 0) F.RedrawAllAndShow();
  G.CurSR.SRType = 0;
}

// Removes the found vertex if the line can spare it. An inner vertex implies at least three
// points, so two or more remain; ends need the separate test below.
void TN_RFAEditVertex::DeleteVertex() {
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  TN_ULines* L = LineResult(G);
  const int32_t v = G.CurSR.SRValues[N_srvVertex];
  if (!L || v < 0) return;
  int32_t item = G.CurSR.SRValues[N_srvItem], part = G.CurSR.SRValues[N_srvPart];
  std::vector<TDPoint> P = PartCoords(*L, item, part);
  const int32_t n = int32_t(P.size());
  if (v >= n) return;
  TN_OCanvas& C = Canv();
  const TN_VELineStyle &O = ActParams->OrigStyle, &R = ActParams->ResultStyle;
  if (v > 0 && v < n - 1) {
    if (ActParams->ShowOrig == 1) {
      DrawSegm(C, P[size_t(v) - 1], P[size_t(v)], O.PenColor, O.PenWidth);
      DrawSegm(C, P[size_t(v)], P[size_t(v) + 1], O.PenColor, O.PenWidth);
    }
    if (ActParams->RedrawMode == 1) DrawSegm(C, P[size_t(v) - 1], P[size_t(v) + 1], R.PenColor, R.PenWidth);
  } else {
    // An end shared with another line, or the end of a two-point line, stays.
    TN_VertexRefs ends;
    L->GetVertexRefs(P[size_t(v)], 0, ends);
    if (ends.Length() > 1 || n < 3) return;
    if (ActParams->ShowOrig == 1) {
      const size_t nb = v == 0 ? 1 : size_t(n) - 2;
      DrawSegm(C, P[size_t(v)], P[nb], O.PenColor, O.PenWidth);
    }
  }
  P.erase(P.begin() + v);
  L->SetPartDCoords(item, part, -1, ToDPArray(P));
  if (ActParams->RedrawMode == 0) F.RedrawAllAndShow();
  // The result stays usable and now names the segment that closed the gap: deleting inner vertex 2
  // leaves segment 1, from the old vertex 1 to the old vertex 3. Deleting vertex 0 gives -1, no
  // segment.
  G.CurSR.SRValues[N_srvSegment] = v - 1;
  G.CurSR.SRValues[N_srvVertex] = -1;
}

void TN_RFAEditVertex::StartNewLine() {
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  NewLineMode = 1;
  F.ForceRecording = 1;
  // From now on a left click adds a vertex, until finishing or cancelling sets SubAction back.
  SubAction = N_evAddVertexToLine;
  EditLayer = nullptr;
  EnlargeItem = EnlargePart = EnlargeVertex = -1;
  const TDPoint P = Snapped(G, ActParams->SnapMode, G.SUPoint);
  // NewLine starts with two equal points, the fixed start and the cursor, and the other steps rely
  // on the last entry being the cursor.
  NewLine = {P, P};
}

void TN_RFAEditVertex::EnlargeLine() {
  TN_SGMLayers& G = Group();
  TN_ULines* L = LineResult(G);
  const int32_t v = G.CurSR.SRValues[N_srvVertex];
  if (!L || v < 0) return;
  const int32_t item = G.CurSR.SRValues[N_srvItem], part = G.CurSR.SRValues[N_srvPart];
  const std::vector<TDPoint> P = PartCoords(*L, item, part);
  if (v >= int32_t(P.size())) return;
  // Must come before the assignments below, because StartNewLine clears EditLayer and the Enlarge
  // members. Its snapped start is replaced too, so the new points begin exactly on the chosen
  // vertex.
  StartNewLine();
  EnlargeVertex = v;
  EnlargeItem = item;
  EnlargePart = part;
  EditLayer = L;
  NewLine = {P[size_t(v)], P[size_t(v)]};
}

void TN_RFAEditVertex::AddVertexToLine() {
  if (!NewLineMode || NewLine.empty()) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  TDPoint U = G.SUPoint;
  // The width of the search rectangle in user units is the distance within which a click counts as
  // a hit on the start point.
  const double w = double(G.SURect.Right) - double(G.SURect.Left);
  if (ActParams->SnapMode >= 2 && N_DPointsDist(U, NewLine.front()) < w)
    U = NewLine.front();  // the line closes
  else
    U = Snapped(G, ActParams->SnapMode, U);
  // The cursor entry becomes a vertex and a new cursor entry follows: A, cursor turns into A, U,
  // U.
  NewLine.back() = U;
  NewLine.push_back(U);
  F.FixTmpDrawing();
  DrawDPoly(NewLine, ActParams->RubberStyle);
}

void TN_RFAEditVertex::DeleteLastVertex() {
  if (!NewLineMode) return;
  // Two entries are just the start and the cursor, so there is no added vertex to take back and
  // the whole line is dropped.
  if (NewLine.size() <= 2) {
    CancelNewLine();
    return;
  }
  // The last vertex becomes the cursor entry: A, B, cursor turns into A, cursor.
  NewLine[NewLine.size() - 2] = Group().SUPoint;
  NewLine.pop_back();
  DrawDPoly(NewLine, ActParams->RubberStyle);
}

// Leaves the mode and makes the next left click start the same kind of line again; a set EditLayer
// marks an enlargement. NewLine is not cleared, as FinishLine still reads it after this call.
void TN_RFAEditVertex::CancelNewLine() {
  NewLineMode = 0;
  Frame().ForceRecording = 0;
  SubAction = EditLayer ? N_evEnlargeLine : N_evStartNewLine;
}

// Stores the drawn points, either joined to the part being enlarged or as a new line in
// NewLinesLayer, which must be set in that case.
void TN_RFAEditVertex::FinishLine() {
  if (!NewLineMode) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (NewLine.size() <= 2)
    CancelNewLine();  // the start point and the cursor are stored all the same
  else
    NewLine.pop_back();
  if (EditLayer) {
    std::vector<TDPoint> P = PartCoords(*EditLayer, EnlargeItem, EnlargePart);
    TN_DPArray A;
    // Points drawn from the first vertex must be turned round to precede it. For a part A, B and
    // drawn points A, C, D, the reversed D, C, A goes in front; drawn from the last vertex, they
    // follow the part as they are.
    if (EnlargeVertex != 0) {
      A = ToDPArray(P);
      N_AppendDPoints(A, ToDPArray(NewLine), false);
    } else {
      A = ToDPArray(NewLine);
      N_ReverseDPArray(A);
      N_AppendDPoints(A, ToDPArray(P), false);
    }
    int32_t item = EnlargeItem, part = EnlargePart;
    EditLayer->SetPartDCoords(item, part, -1, A);
    SubAction = N_evEnlargeLine;
  } else {
    TN_ULines* L = ActParams->NewLinesLayer;
    P3_ASSERT(L, "No CLayer");
    // The line has no item or part yet, so both are passed as -1.
    int32_t item = -1, part = -1;
    L->SetPartDCoords(item, part, -1, ToDPArray(NewLine));
    L->CalcEnvRect();
    if (TN_UDMapLayer* ML = SearchedLayer(G)) ML->ClearRunTimeArrays();
    SubAction = N_evStartNewLine;
  }
  NewLineMode = 0;
  F.CheckTmpDrawing();
  RedrawBy(ActParams->RedrawMode, [&] { DrawDPoly(NewLine, ActParams->ResultStyle); });
  F.ForceRecording = 0;
}

// ---------------------------------------------------------------- DeleteLine

void TN_RFADeleteLine::SetActParams() {
  ActName = "DeleteLine";
  ActParams = &N_EditLinesParams;
  ActKey = 1;
  // The undo stack lasts for one selection of the action; choosing it again drops the older
  // deletions.
  UndoItems.clear();
  TN_RFrameAction::SetActParams();
}

// A mouse press deletes the found part and pushes an undo entry; each Esc takes back the latest
// one, so deletions return in reverse order.
void TN_RFADeleteLine::Execute() {
  if (!BeginStep(ActParams)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (F.CurEvent == N_rfeMouseDown) {
    TN_ULines* L = LineResult(G);
    if (!L) return;
    const int32_t item = G.CurSR.SRValues[N_srvItem], part = G.CurSR.SRValues[N_srvPart];
    // The stack holds parts of one object: another object starts it anew.
    if (EditLayer != L) UndoItems.clear();
    EditLayer = L;
    DelItem = item;
    DelPart = part;
    // Copied before the deletion, since both the undo entry and the drawing of the removed line
    // need the points.
    DelCoords = PartCoords(*L, item, part);
    // An item with a single part is just flagged empty, so its entry needs no coordinates and
    // clearing the flag brings it back. One part of several is really removed, so its points go on
    // the stack.
    if (L->GetNumParts(item) == 1) {
      UndoItems.push_back({item, true, {}});
      L->SetEmptyFlags(item, 1);
    } else {
      UndoItems.push_back({item, false, DelCoords});
      L->DeleteParts(item, part, 1);
    }
    G.CurSR.SRType = 0;
    F.CheckTmpDrawing();
    if (ActParams->ShowOrig == 0)
      F.RedrawAllAndShow();
    else
      DrawStyle(Canv(), DelCoords, ActParams->OrigStyle);
  } else if (IsKeyDown(F, kEsc)) {
    if (UndoItems.empty() || !EditLayer) return;
    const UndoEntry E = UndoItems.back();
    UndoItems.pop_back();
    std::vector<TDPoint> shown;
    // The entry is already off the stack, so one whose item no longer exists is dropped without a
    // change.
    if (E.Item >= EditLayer->WrkNumItems) return;
    if (E.WholeItem) {
      EditLayer->ClearEmptyFlags(E.Item, 1);
      if (EditLayer->GetNumParts(E.Item) > 0) shown = PartCoords(*EditLayer, E.Item, 0);
    } else {
      // The entry does not keep the part's old number, so the coordinates are handed back with
      // part -1.
      int32_t item = E.Item, part = -1;
      EditLayer->SetPartDCoords(item, part, -1, ToDPArray(E.Coords));
      shown = E.Coords;
    }
    F.CheckTmpDrawing();
    RedrawBy(ActParams->RedrawMode, [&] { DrawStyle(Canv(), shown, ActParams->ResultStyle); });
  }
}

// ---------------------------------------------------------------- SplitCombLine

void TN_RFASplitCombLine::SetActParams() {
  ActName = "SplitCombLine";
  ActParams = &N_EditLinesParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

// The place of the clicked vertex decides: in a part of five points, vertices 1 to 3 split it,
// while 0 and 4 try to join it with another line.
void TN_RFASplitCombLine::Execute() {
  if (!BeginStep(ActParams, N_rfeMouseDown)) return;
  TN_SGMLayers& G = Group();
  TN_ULines* L = LineResult(G);
  if (!L) return;
  const int32_t item = G.CurSR.SRValues[N_srvItem], part = G.CurSR.SRValues[N_srvPart];
  const int32_t v = G.CurSR.SRValues[N_srvVertex];
  const std::vector<TDPoint> P = PartCoords(*L, item, part);
  const int32_t n = int32_t(P.size());
  if (v > 0 && v < n - 1) {
    L->SplitAtVertex(item, part, v);
  } else if (v >= 0 && v < n) {
    // Two ends of two one-part lines at the clicked end become one line.
    TN_VertexRefs ends;
    L->GetVertexRefs(P[size_t(v)], 0, ends);
    // With three or more ends at the point it is unclear which two belong together, and with one
    // there is nothing to join, so the layer stays as it is.
    if (ends.Length() != 2 || L->GetNumParts(ends[0].ItemInd) != 1 || L->GetNumParts(ends[1].ItemInd) != 1) return;
    L->JoinTwoLines(ends);
  } else {
    return;
  }
  // The set of items has changed, so the envelope is computed again and the map layer's run-time
  // arrays are cleared.
  L->CalcEnvRect();
  if (TN_UDMapLayer* ML = SearchedLayer(G)) ML->ClearRunTimeArrays();
  G.CurSR.SRType = 0;
}

// ---------------------------------------------------------------- AffConvLine

void TN_RFAAffConvLine::SetActParams() {
  ActName = "AffConvLine";
  ActParams = &N_EditLinesParams;
  ActKey = 1;
  TN_RFrameAction::SetActParams();
}

void TN_RFAAffConvLine::Execute() {
  if (!BeginStep(ActParams)) return;
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  const bool editing = ClickMode || DragMode;
  if (F.CurEvent == N_rfeDblClick) {
    // A double click sets the cursor point as the centre for the next drag, and another one turns
    // this off. Finish also clears the mode, so it serves a single drag.
    FixedMode = FixedMode ? 0 : 1;
    if (FixedMode) {
      FixedPoint = G.SUPoint;
      if (G.VectEditor) G.VectEditor->SetStatusText("Fixed mode ON");
    }
  } else if (F.CurEvent == N_rfeMouseDown && F.EvButton == 1) {
    return;
  } else if (F.CurEvent == N_rfeMouseMove && editing) {
    Convert();
    F.FixTmpDrawing();
    DrawStyle(Canv(), WorkCoords, ActParams->RubberStyle);
  } else if (F.CurEvent == N_rfeMouseDown && !editing) {
    TN_ULines* L = LineResult(G);
    if (!L) return;
    EditItem = G.CurSR.SRValues[N_srvItem];
    EditPart = G.CurSR.SRValues[N_srvPart];
    EditVertex = G.CurSR.SRValues[N_srvVertex];
    WorkCoords = PartCoords(*L, EditItem, EditPart);
    const int32_t n = int32_t(WorkCoords.size());
    if (n == 0) return;
    EditLayer = L;
    const bool inner = EditVertex < 0 || (EditVertex > 0 && EditVertex < n - 1);
    const bool closed = WorkCoords.front() == WorkCoords.back();
    // Type 1 turns and scales the part about FixedPoint, type 2 shifts it. Without fixed mode, an
    // end vertex of an open part gives 1, while an inner vertex, a bare segment or a closed part
    // gives 2.
    ConvType = FixedMode ? 1 : inner || closed ? 2 : 1;
    F.ForceRecording = 1;
    OrigCoords = WorkCoords;
    StartPoint = G.SUPoint;
    // The end opposite the grabbed one stays in place: grabbing vertex 0 fixes the last point,
    // otherwise the first is fixed.
    if (!FixedMode) FixedPoint = EditVertex != 0 ? WorkCoords.front() : WorkCoords.back();
    if (ActParams->DragMode != 0 || FromMenu)
      ClickMode = 1;
    else
      DragMode = 1;
    if (ActParams->ShowOrig == 1) DrawStyle(Canv(), WorkCoords, ActParams->OrigStyle);
    DrawStyle(Canv(), WorkCoords, ActParams->RubberStyle);
  } else if ((F.CurEvent == N_rfeMouseUp && DragMode) || (F.CurEvent == N_rfeMouseDown && ClickMode)) {
    Finish();
  } else if (IsKeyDown(F, kEsc) && editing) {
    WorkCoords = OrigCoords;
    Finish();
  }
}

void TN_RFAAffConvLine::Convert() {
  TN_SGMLayers& G = Group();
  TDPoint d{G.SUPoint.X - StartPoint.X, G.SUPoint.Y - StartPoint.Y};
  if (p3::AsyncKeyDown(p3::VK_SHIFT)) {
    // Shift keeps the larger part of the movement: an offset of (3, -5) becomes (0, -5). The
    // group's cursor point is changed as well, and C below must be read after that.
    if (std::fabs(d.X) < std::fabs(d.Y))
      d.X = 0;
    else
      d.Y = 0;
    G.SUPoint = {StartPoint.X + d.X, StartPoint.Y + d.Y};
  }
  const TDPoint C = G.SUPoint;
  TN_AffCoefs6 A = N_DefAffCoefs6;
  if (ConvType == 1) {
    // A start on the fixed point gives no similarity: the part stays.
    if (StartPoint == FixedPoint) {
      WorkCoords = OrigCoords;
      return;
    }
    // Two point pairs define the map: the fixed point goes to itself and the start point to the
    // cursor. With the fixed point at (0, 0), a start at (1, 0) and the cursor at (0, 2), the part
    // turns by 90 degrees and doubles, so (2, 0) goes to (0, 4).
    const double p[8] = {FixedPoint.X, FixedPoint.Y, StartPoint.X, StartPoint.Y, FixedPoint.X, FixedPoint.Y, C.X, C.Y};
    N_CalcAffCoefs6ByFlags(5, A, p);
  } else {
    const double p[2] = {d.X, d.Y};
    N_CalcAffCoefs6ByFlags(1, A, p);
  }
  WorkCoords.resize(OrigCoords.size());
  // Each move converts the original points and not the last result, so rounding and earlier cursor
  // positions do not add up.
  for (size_t i = 0; i < OrigCoords.size(); ++i) WorkCoords[i] = N_AffConv6DP(A, OrigCoords[i]);
}

// Also ends a cancelled drag: Execute has then put OrigCoords into WorkCoords, so the old shape is
// what gets written.
void TN_RFAAffConvLine::Finish() {
  TN_Rast1Frame& F = Frame();
  TN_SGMLayers& G = Group();
  if (EditLayer && EditItem >= 0 && EditItem < EditLayer->WrkNumItems) {
    int32_t item = EditItem, part = EditPart;
    EditLayer->SetPartDCoords(item, part, -1, ToDPArray(WorkCoords));
  }
  ClickMode = DragMode = 0;
  FixedMode = 0;
  if (G.VectEditor) G.VectEditor->SetStatusText("");
  F.CheckTmpDrawing();
  RedrawBy(ActParams->RedrawMode, [&] { DrawStyle(Canv(), WorkCoords, ActParams->ResultStyle); });
  F.ForceRecording = 0;
}
