// The map-layer search group, line snapping and point insertion, and the
// user-info action.
#include "raster/map_layer_search.h"

#include <algorithm>
#include <cmath>

#include "comp/map_layer.h"
#include "draw/canvas.h"
#include "geo/contours_layer.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "geom/point_arrays.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"

namespace {

// A closed rectangle: its edges belong to it, so even a box of zero size holds its one point. Has
// needs L <= R and T <= B, which BoxOf provides.
struct Box {
  double L, T, R, B;
  bool Has(double X, double Y) const { return X >= L && X <= R && Y >= T && Y <= B; }
};

// Sorts each pair of edges, so a rectangle given the other way round works too: Left 8 and Right 3
// become L 3 and R 8.
Box BoxOf(const TFRect& F) {
  return {std::min<double>(F.Left, F.Right), std::min<double>(F.Top, F.Bottom), std::max<double>(F.Left, F.Right),
          std::max<double>(F.Top, F.Bottom)};
}

// Whether the segment (x1, y1)-(x2, y2) meets the box (Liang-Barsky).
bool SegmMeetsBox(double x1, double y1, double x2, double y2, const Box& b) {
  if (b.Has(x1, y1) || b.Has(x2, y2)) return true;
  const double dx = x2 - x1, dy = y2 - y1;
  // t0 and t1 bound the stretch of the segment that is still inside, and each edge can only narrow
  // it. For (0, 0)-(10, 0) and a box of 4 to 6 by -1 to 1, the left edge raises t0 to 0.4 and the
  // right one lowers t1 to 0.6, so a stretch remains and the segment meets the box.
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 - b.L, b.R - x1, y1 - b.T, b.B - y1};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge, so it lies wholly on one side; a negative q means
    // the outer side. Going on here also keeps the division below from a zero divisor.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

// Point access over single or double coordinates.
template <class P>
double X(const P& p) {
  return double(p.X);
}
template <class P>
double Y(const P& p) {
  return double(p.Y);
}

// The first vertex (AVertex) or segment (ASegment) of the part that the line
// hit mode finds; false on a miss. Mode 0 reports no index.
template <class P>
bool HitPart(const P* Pts, int32_t N, int32_t Mode, const Box& b, int32_t& AVertex, int32_t& ASegment) {
  // Modes 2 and 3 try the vertices first, and mode 3 goes on to the segments only when no vertex
  // is in the box. A hit therefore never carries both a vertex and a segment index.
  AVertex = ASegment = -1;
  if (Mode == 2 || Mode == 3) {
    for (int32_t i = 0; i < N; ++i)
      if (b.Has(X(Pts[i]), Y(Pts[i]))) {
        AVertex = i;
        return true;
      }
    if (Mode == 2) return false;
  }
  for (int32_t i = 0; i + 1 < N; ++i)
    if (SegmMeetsBox(X(Pts[i]), Y(Pts[i]), X(Pts[i + 1]), Y(Pts[i + 1]), b)) {
      if (Mode != 0) ASegment = i;
      return true;
    }
  // A part of one point has no segment for the loop above. In mode 0 its point in the box is a hit
  // without an index, while mode 1 asks for a segment and reports a miss.
  if (N == 1 && b.Has(X(Pts[0]), Y(Pts[0]))) {
    if (Mode != 0) AVertex = 0;
    return Mode != 1;
  }
  return false;
}

// Whether the closed part holds the point (even-odd rule).
template <class P>
bool InsideClosed(const P* Pts, int32_t N, TDPoint Q) {
  // Closed means that the last point repeats the first exactly. Three corners and the repeated one
  // make four points, the least a ring can have.
  if (N < 4 || X(Pts[0]) != X(Pts[N - 1]) || Y(Pts[0]) != Y(Pts[N - 1])) return false;
  bool in = false;
  for (int32_t i = 0, j = N - 1; i < N; j = i++) {
    const double yi = Y(Pts[i]), yj = Y(Pts[j]);
    // Only edges with ends on different sides of Q's height count, so horizontal edges drop out
    // and yj - yi is not zero here. A vertex exactly at that height is treated as lying below,
    // which keeps the crossing count consistent for the two edges that share it.
    if ((yi > Q.Y) != (yj > Q.Y) && Q.X < (X(Pts[j]) - X(Pts[i])) * (Q.Y - yi) / (yj - yi) + X(Pts[i])) in = !in;
  }
  return in;
}

TN_UDMapLayer* MapLayerOf(TN_SGMLayers* G, int32_t ACompInd) {
  // The index comes from a stored search result, so it may be negative or past the end of the
  // present component list.
  if (!G || ACompInd < 0 || ACompInd >= int32_t(G->SComps.size())) return nullptr;
  return dynamic_cast<TN_UDMapLayer*>(G->SComps[size_t(ACompInd)].SComp);
}

// The lines object of the group's current line result, or nil.
TN_ULines* CurLines(TN_SGMLayers* G) {
  // The line result is checked again against the layer's present object and item count, since the
  // lines may have changed after the search.
  if (!G || G->CurSR.SRType != N_srtLine || G->CurSR.SRValues[N_srvItem] < 0) return nullptr;
  TN_UDMapLayer* ML = MapLayerOf(G, G->CurSR.SRCompInd);
  TN_CMapLayer* M = ML ? ML->GetStaticCMapLayer() : nullptr;
  TN_UDBase* O = M ? M->MLCObj.Get() : nullptr;
  if (TN_UDBase::CI(O) != N_ULinesCI) return nullptr;
  auto* L = static_cast<TN_ULines*>(O);
  return G->CurSR.SRValues[N_srvItem] < L->WrkNumItems ? L : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- search group

bool TN_SGMLayers::Record(int32_t AType, int32_t AItem, int32_t APart, int32_t AVertex, int32_t ASegment) {
  // The result is cleared first, so nothing of the previous hit stays in fields that are not set
  // here.
  CurSR = {};
  CurSR.SRCompInd = CurCompInd;
  CurSR.SRType = AType;
  CurSR.SRValues[N_srvItem] = AItem;
  CurSR.SRValues[N_srvPart] = APart;
  CurSR.SRValues[N_srvVertex] = AVertex;
  CurSR.SRValues[N_srvSegment] = ASegment;
  AddSearchResult();
  // True tells the caller to stop. With bit 0 of SGFlags clear the first hit ends the component's
  // search; with it set the search goes on collecting hits.
  return !(SGFlags & 1);
}

// Checks the current component, leaves its layer and coordinates object in the SML fields for the
// search methods, and picks one of them by the object's class code. Other components may have
// added results before, so success is a grown count and not a count above zero.
bool TN_SGMLayers::SearchInComp() {
  const int32_t before = NumSR;
  SMLComp = dynamic_cast<TN_UDMapLayer*>(CurComp);
  P3_ASSERT(SMLComp && TN_UDBase::CI(SMLComp) == N_UDMapLayerCI, "Bad CMapLayer");
  SMLCML = SMLComp->GetStaticCMapLayer();
  P3_ASSERT(SMLCML, "Bad CMapLayer");
  TN_UDBase* O = SMLCML->MLCObj.Get();
  P3_ASSERT(O, "Bad CurMLCObj");
  SMLCObj = dynamic_cast<TN_UCObjLayer*>(O);
  switch (TN_UDBase::CI(O)) {
    case N_UDPointsCI:
      SearchPoints();
      break;
    case N_ULinesCI:
      SearchLines();
      break;
    case N_UContoursCI:
      SearchContours();
      break;
    default:
      P3_ASSERT(false, "Bad CurMLCObj");
  }
  return NumSR > before;
}

// Items and their points are tried from last to first, so when the first hit ends the search, the
// one with the highest index wins. Within an item the points come before the labels.
void TN_SGMLayers::SearchPoints() {
  auto* L = static_cast<TN_UDPoints*>(SMLCObj);
  const int32_t F = CurSCFlags;
  // Half of SURadius is the reach: a value of 10 accepts points up to 5 away. R matters only with
  // N_mlsfDistance; otherwise the search box decides.
  double R = 0.5 * SURadius;
  if (F & N_mlsfSignRadius) {
    TN_CMapLayer* Cur = SMLComp->GetCurCMapLayer();
    const TFPoint Size = (Cur ? Cur : SMLCML)->MLSignSize;
    TN_OCanvas* C = RFrame->OCanv;
    // The reach becomes half the sign's width, scaled by the canvas: a size of 8 with CX of 0.5
    // gives 2. Unless N_mlsfSignInPixels is set, LineLSUPix multiplies it further, so a factor of
    // 3 makes it 6.
    R = 0.5 * double(Size.X) * (C ? std::fabs(C->P2U.CX) : 1.0);
    if (!(F & N_mlsfSignInPixels) && C) R *= C->LineLSUPix;
  }
  const Box b = BoxOf(SURect);
  const double R2 = R * R;
  const bool labels = (F & N_mlsfLabels) && (SMLCML->MLDrawFlags & 0x100) && SMLComp->LabelRects.Length() > 0;
  for (int32_t i = L->WrkNumItems - 1; i >= 0; --i) {
    int32_t F0, N;
    L->GetItemInds(i, F0, N);
    if (N == 0) continue;
    if (F & N_mlsfPoints) {
      for (int32_t j = N - 1; j >= 0; --j) {
        const TDPoint& P = L->DPoints[F0 + j];
        const bool hit = (F & N_mlsfDistance)
                             ? (P.X - SUPoint.X) * (P.X - SUPoint.X) + (P.Y - SUPoint.Y) * (P.Y - SUPoint.Y) <= R2
                             : b.Has(P.X, P.Y);
        if (hit && Record(N_srtPoint, i, j, -1, -1)) return;
      }
    }
    if (labels) {
      for (int32_t j = N - 1; j >= 0; --j) {
        // Label rectangles go by the same index as DPoints, but there may be fewer of them than
        // points.
        if (F0 + j >= SMLComp->LabelRects.Length()) continue;
        const TRect& LR = SMLComp->LabelRects[F0 + j];
        // The label rectangles are compared with SPixPoint, whereas the points above are compared
        // with SUPoint or the box made from SURect.
        const bool hit =
            SPixPoint.X >= LR.Left && SPixPoint.X <= LR.Right && SPixPoint.Y >= LR.Top && SPixPoint.Y <= LR.Bottom;
        if (hit && Record(N_srtLabel, i, j, -1, -1)) return;
      }
    }
  }
}

// Rejects items by envelope first, then tests the remaining ones part by part, from the last item
// back. With N_mlsfInsideClosed a closed part around SUPoint is a hit too, even if its outline is
// outside the box.
void TN_SGMLayers::SearchLines() {
  auto* L = static_cast<TN_ULines*>(SMLCObj);
  const int32_t Mode = CurSCFlags & N_mlsfLineModeMask;
  const bool inside = CurSCFlags & N_mlsfInsideClosed;
  const Box b = BoxOf(SURect);
  for (int32_t i = L->WrkNumItems - 1; i >= 0; --i) {
    if (L->CItems[i].FirstIndFlags & N_CItemEmpty) continue;
    // An envelope not calculated yet is made here, as the quick rejection below relies on it.
    if (N_FRectIsNotSet(L->CItems[i].EnvRect)) L->CalcItemEnvRect(i);
    const Box e = BoxOf(L->CItems[i].EnvRect);
    if (e.R < b.L || e.L > b.R || e.B < b.T || e.T > b.B) {
      // With the box clear of the envelope no vertex or segment can be hit. Only the inside test
      // may still succeed, and for that the point itself has to be within the envelope.
      if (!inside) continue;
      if (!e.Has(SUPoint.X, SUPoint.Y)) continue;
    }
    int32_t NP;
    const uint8_t* H = L->GetItemPartsHeader(i, NP);
    for (int32_t k = 0; k < NP; ++k) {
      int32_t N, First;
      L->GetPartInds(H, k, N, First);
      if (N <= 0) continue;
      int32_t V, S;
      bool hit;
      if (L->WLCType == 0) {
        const TFPoint* P = L->FCoords.data() + First;
        // A hit by the inside test alone is recorded with -1 for both vertex and segment.
        hit = HitPart(P, N, Mode, b, V, S) || (inside && InsideClosed(P, N, SUPoint));
      } else {
        const TDPoint* P = L->DCoords.data() + First;
        hit = HitPart(P, N, Mode, b, V, S) || (inside && InsideClosed(P, N, SUPoint));
      }
      if (hit && Record(N_srtLine, i, k, V, S)) return;
    }
  }
}

// Tests SUPoint itself against each contour; the search box plays no part. The rings are built
// from the lines object, so without one there is nothing to search, and they must be built before
// the first test.
void TN_SGMLayers::SearchContours() {
  auto* L = static_cast<TN_UContours*>(SMLCObj);
  if (!L->GetLinesLayer()) return;
  L->BuildRingsCoords();
  for (int32_t i = L->WrkNumItems - 1; i >= 0; --i) {
    int32_t F0, N;
    L->GetItemInds(i, F0, N);
    if (N == 0) continue;
    TN_ContourHit hit;
    const int32_t r = N_DPointInContour(*L, i, SUPoint, hit);
    // 2 means that the contour does not hold the point, 0 that the point is inside, and another
    // value that it is on the border.
    if (r == 2) continue;
    SMLContRes.RingInd = hit.RingInd;
    SMLContRes.Level = hit.Level;
    // The ring index travels in the part value and the level in the vertex value, so a reader of
    // SRValues must look at SRType first.
    if (Record(r == 0 ? N_srtInContour : N_srtContourBorder, i, hit.RingInd, hit.Level, -1)) return;
  }
}

// ---------------------------------------------------------------- snapping and insertion

int32_t N_GetSRLineSnapPoint(TN_SGMLayers* AGroup, int32_t AMode, const TDPoint& APoint, TDPoint& AOut) {
  // AOut starts as APoint, so the caller gets its own point back with result 0 when nothing fits.
  // Mode 2 takes part ends only, 3 any vertex, 4 the segment, and 5 either of them. The result is
  // 1 for an end, 2 for an inner vertex and 3 for a point on a segment.
  AOut = APoint;
  TN_ULines* L = CurLines(AGroup);
  if (!L) return 0;
  const TN_SearchResult& SR = AGroup->CurSR;
  TN_DPArray P;
  L->GetPartDCoords(SR.SRValues[N_srvItem], SR.SRValues[N_srvPart], P);
  const int32_t N = P.Length(), V = SR.SRValues[N_srvVertex], S = SR.SRValues[N_srvSegment];
  if (N == 0) return 0;
  int32_t res = 0;
  if (AMode == 2 && (V == 0 || V == N - 1)) {
    AOut = P[V];
    res = 1;
  }
  if ((AMode == 3 || AMode == 5) && V >= 0 && V < N) {
    AOut = P[V];
    res = (V == 0 || V == N - 1) ? 1 : 2;
  }
  if ((AMode == 4 || AMode == 5) && S >= 0 && S + 1 < N) {
    const TDPoint A = P[S], B = P[S + 1];
    const double dx = B.X - A.X, dy = B.Y - A.Y, d2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of the segment. For A (0, 0), B (10, 0) and
    // APoint (13, 4) it is 1.3, which the clamp cuts to 1, so the result is B. A segment of zero
    // length gives t = 0 and so A.
    double t = d2 > 0 ? ((APoint.X - A.X) * dx + (APoint.Y - A.Y) * dy) / d2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    AOut = {A.X + t * dx, A.Y + t * dy};
    res = 3;
  }
  return res;
}

// Inserts APoint into the segment of the current line result; a result without a segment, or a
// mode of 0 or less, changes nothing. Mode 2 then also splits the lines having an inner vertex at
// that point, in the group's lines components whose Reserved[0] is 0.
void N_InsertSRLinePoint(TN_SGMLayers* AGroup, int32_t AMode, const TDPoint& APoint) {
  TN_ULines* L = CurLines(AGroup);
  if (!L || AMode <= 0) return;
  TN_SearchResult& SR = AGroup->CurSR;
  const int32_t S = SR.SRValues[N_srvSegment];
  if (S < 0) return;
  int32_t Item = SR.SRValues[N_srvItem], Part = SR.SRValues[N_srvPart];
  TN_DPArray P;
  L->GetPartDCoords(Item, Part, P);
  if (S + 1 >= P.Length()) return;
  TN_DPArray One(1);
  One[0] = APoint;
  // Segment S joins vertices S and S + 1, so the new point takes index S + 1: for S = 2 it becomes
  // vertex 3 and the old vertex 3 becomes 4.
  N_InsertDPoints(P, S + 1, One, 0, 1);
  L->SetPartDCoords(Item, Part, -1, P);
  // The new point may lie outside the old envelope, and SearchLines would then reject the item too
  // early.
  L->CalcItemEnvRect(Item);
  // The call above took Item and Part as variables, so their values after it are stored back to
  // keep the result on the same part.
  SR.SRValues[N_srvItem] = Item;
  SR.SRValues[N_srvPart] = Part;
  if (AMode != 2) return;
  for (const TN_SearchComp& E : AGroup->SComps) {
    if (E.Reserved[0] != 0 || !E.SComp) continue;
    auto* ML = dynamic_cast<TN_UDMapLayer*>(E.SComp);
    TN_CMapLayer* M = ML ? ML->GetStaticCMapLayer() : nullptr;
    TN_UDBase* O = M ? M->MLCObj.Get() : nullptr;
    if (TN_UDBase::CI(O) != N_ULinesCI) continue;
    auto* LL = static_cast<TN_ULines*>(O);
    TN_VertexRefs Refs;
    LL->GetVertexRefs(APoint, 2, Refs);
    // Every split turns an inner vertex at the point into part ends, so the
    // count of inner vertices there falls by one each time.
    for (int32_t left = Refs.Length(); left > 0 && Refs.Length() > 0; --left) {
      // The first reference is used and the list is then read anew, because a split can make the
      // other item and part numbers out of date.
      LL->SplitAtVertex(Refs[0].ItemInd, Refs[0].PartInd, Refs[0].VertInd);
      LL->GetVertexRefs(APoint, 2, Refs);
    }
    LL->CalcEnvRect();
  }
}

// ---------------------------------------------------------------- user info

void TN_RFAShowUserInfo::SetActParams() {
  ActName = "ShowUserInfo";
  TN_RFrameAction::SetActParams();
}

// On a mouse move, takes the item under the cursor from the group's current result and shows the
// user text chosen by its code. When a step finds nothing, ShowString is still called, with an
// empty text.
void TN_RFAShowUserInfo::Execute() {
  TN_RFrameAction::Execute();
  TN_Rast1Frame& F = Frame();
  if (F.CurEvent != N_rfeMouseMove) return;
  std::string Text;
  auto* G = dynamic_cast<TN_SGComp*>(ActGroup);
  if (G && G->NumSR > 0) {
    const TN_SearchResult& SR = G->CurSR;
    TN_UDMapLayer* ML = SR.SRCompInd >= 0 && SR.SRCompInd < int32_t(G->SComps.size())
                            ? dynamic_cast<TN_UDMapLayer*>(G->SComps[size_t(SR.SRCompInd)].SComp)
                            : nullptr;
    TN_CMapLayer* M = ML ? ML->GetCurCMapLayer() : nullptr;
    // The current layer is preferred, and the static one stands in when there is none.
    if (ML && !M) M = ML->GetStaticCMapLayer();
    auto* O = M ? dynamic_cast<TN_UCObjLayer*>(M->MLCObj.Get()) : nullptr;
    const int32_t Item = SR.SRValues[N_srvItem];
    if (O && Item >= 0 && Item < O->WrkNumItems) {
      // Codes count from 1 and the texts from 0: code 3 shows RFUserInfo[2], while code 0 or one
      // past the list leaves the text empty.
      const int32_t k = O->GetItemDimCode(Item, 0) - 1;
      if (k >= 0 && k < F.RFUserInfo.Length()) Text = F.RFUserInfo[k].str();
    }
  }
  F.ShowString(ActFlags, Text);
}
