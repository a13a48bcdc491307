// The nodes object (line ends sorted by place and cut into runs of equal
// points) and the tools on top of it: near-duplicate lines measured by the
// parallel walk of two lines, combining through the lines layer's joiner,
// the parity check of codes at nodes; then the entry routines of the map
// editor's line actions, layer smoothing and the two code edits.
#include "geo/line_nodes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/array_helpers.h"
#include "base/byte_blocks.h"
#include "base/element_sort.h"
#include "geo/layer_codes.h"
#include "geo/line_walk.h"
#include "geo/status_texts.h"
#include "geom/point_arrays.h"
#include "geom/points.h"

namespace {

// Appends one formatted line to the list (when there is one) and gives it.
[[gnu::format(printf, 2, 3)]] std::string NodesReportLine(p3::TStringList* strings, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The first vsnprintf only measures and uses up args, so the pass that writes the text needs its
  // own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // A formatting error gives a negative n, which becomes an empty text; the list still receives a
  // line for it.
  std::string text(size_t(std::max(n, 0)), '\0');
  if (n > 0) std::vsnprintf(text.data(), size_t(n) + 1, format, again);
  va_end(again);
  if (strings) strings->Add(text);
  return text;
}

// The points of part 0 of an item (empty for an empty item).
void NodeLinePoints(TN_ULines& layer, int32_t item, TN_DPArray& points) {
  if (layer.GetNumParts(item) == 0) {
    points.SetLength(0);
    return;
  }
  layer.GetPartDCoords(item, 0, points);
}

// One line prepared for the parallel walk: its points from the node on,
// its segment lengths and its length.
struct WalkLine {
  TN_DPArray Points;
  // Taking a shorter line after a longer one leaves old values at the end, so the number of valid
  // segments comes from Points, not from this array's length.
  TN_DArray Lens;
  double Length = 0;

  void Take(TN_ULines& layer, int32_t item, bool reversed) {
    NodeLinePoints(layer, item, Points);
    // Reversal comes before measuring, so that Lens[i] belongs to the segment from Points[i] to
    // Points[i + 1] in walking order.
    if (reversed) N_ReverseDPArray(Points);
    Length = N_CalcDPointsSegmLengths(Points.data(), Points.Length(), Lens);
  }
};

constexpr int32_t NearLinesSteps = 10;

// The largest distance of two lines walked in parallel from the node, up to
// the first one above T. A line of no length stays at its point.
double NearLinesDist(const WalkLine& a, const WalkLine& b, double T) {
  const int32_t na = a.Points.Length(), nb = b.Points.Length();
  if (a.Length > 0 && b.Length > 0)
    return N_MaxLinesDist(a.Points.data(), na, a.Lens, a.Length, b.Points.data(), nb, b.Lens, b.Length, T,
                          NearLinesSteps);
  // At least one line has no length here. Ten steps count the start, so nine advances cover a
  // line: a length of 18 gives h = 2. A length of 0 gives h = 0, and that line's point is never
  // advanced.
  const double hA = a.Length / (NearLinesSteps - 1), hB = b.Length / (NearLinesSteps - 1);
  int32_t KA = 0, KB = 0;
  double FA = 0, FB = 0;
  TDPoint PA = a.Points[0], PB = b.Points[0];
  double Max = 0;
  for (int32_t i = 1; i < NearLinesSteps; ++i) {
    if (hA > 0) N_StepAlongDLine(a.Points.data(), a.Lens, na - 1, hA, KA, FA, PA);
    if (hB > 0) N_StepAlongDLine(b.Points.data(), b.Lens, nb - 1, hB, KB, FB, PB);
    Max = std::max(Max, N_DPointsDist(PA, PB));
    // Stopping early means the result is the exact maximum of the compared places only while it
    // stays within T; above T it merely tells that the limit was passed.
    if (Max > T) break;
  }
  return Max;
}

}  // namespace

// ---------------------------------------------------------------- building

void TN_NodesObj::Init() {
  // Only the counts are reset. Entries beyond them are leftovers of an earlier build, so loops
  // must run to the counts and not to the array lengths.
  NumULines = 0;
  NumGlobItems = 0;
  NumEndPoints = 0;
  NumNodes = 0;
}

void TN_NodesObj::AddLayer(TN_ULines& layer) {
  if (ULines.Length() <= NumULines) ULines.SetLength(N_NewCapacity(ULines.Length(), NumULines + 1));
  // Only the address is kept, so the layer has to outlive its use through this object.
  ULines[NumULines] = &layer;
  const int32_t flags = layer.WLCType == 0 ? 0 : 1;
  for (int32_t i = 0; i < layer.WrkNumItems; ++i) {
    int32_t first, count;
    layer.GetItemInds(i, first, count);
    if (count == 0) continue;
    // a parts header alone (a first part without points) gives no ends
    int32_t partCount, partFirst;
    layer.GetItemPartInds(i, 0, partCount, partFirst);
    if (partCount <= 0) continue;
    // The array grows before the reference to its new element is taken, since growing may move the
    // elements.
    if (GlobItems.Length() <= NumGlobItems) GlobItems.SetLength(N_NewCapacity(GlobItems.Length(), NumGlobItems + 1));
    TN_GlobItem& g = GlobItems[NumGlobItems++];
    g.LayerInd = NumULines;
    g.ItemInd = i;
    g.GIFlags = flags;
    g.LineLength = 0;
  }
  // The count rises last because the items above use its old value as their layer index.
  ++NumULines;
}

void TN_NodesObj::BuildEndPoints() {
  NumEndPoints = 2 * NumGlobItems;
  if (EndPoints.Length() < NumEndPoints) EndPoints.SetLength(N_NewCapacity(EndPoints.Length(), NumEndPoints));
  if (PEndPoints.Length() < NumEndPoints) PEndPoints.SetLength(N_NewCapacity(PEndPoints.Length(), NumEndPoints));
  TN_DPArray points;
  for (int32_t g = 0; g < NumGlobItems; ++g) {
    TN_GlobItem& gi = GlobItems[g];
    NodeLinePoints(*ULines[gi.LayerInd], gi.ItemInd, points);
    const int32_t n = points.Length();
    gi.LineLength = N_CalcDPointsSegmLengths(points.data(), n, gi.SegmLens);
    // Reading points[0] and points[n - 1] relies on AddLayer having left out items without points
    // in part 0. Item 3, for example, fills records 6 and 7.
    EndPoints[2 * g] = {points[0], g, 1, 0};
    EndPoints[2 * g + 1] = {points[n - 1], g, 0, 0};
  }
  TN_EndPoint* ends = EndPoints.data();
  const void** sorted = PEndPoints.data();
  // The sort moves these addresses and leaves the records in place, so record 2g still belongs to
  // item g afterwards. Resizing EndPoints later would leave the addresses dangling.
  for (int32_t e = 0; e < NumEndPoints; ++e) sorted[e] = ends + e;
  N_SortNativeElemPtrs(sorted, NumEndPoints, 0, N_CompareDPoints);
  // Stores the inverse of the sort, from record to sorted position. The cast is valid because the
  // records themselves are not const; only the element sort's pointer type is.
  for (int32_t e = 0; e < NumEndPoints; ++e) const_cast<TN_EndPoint*>(&SortedEnd(e))->SortInd = e;
}

void TN_NodesObj::BuildNodes() {
  NumNodes = 0;
  // Sorting has put equal places side by side, so one pass finds the nodes: ends at places A A B C
  // C C give runs 0-1, 2 and 3-5. Without the sort, one place could yield several nodes.
  for (int32_t e = 0; e < NumEndPoints;) {
    const TDPoint place = SortedEnd(e).EPCoords;
    int32_t last = e + 1;
    while (last < NumEndPoints && N_SameDPoints(SortedEnd(last).EPCoords, place)) ++last;
    if (Nodes.Length() <= NumNodes) Nodes.SetLength(N_NewCapacity(Nodes.Length(), NumNodes + 1));
    TN_Node1& node = Nodes[NumNodes++];
    node.NodeCoords = place;
    // Sized exactly, unlike the arrays that grow ahead, because the tools take the number of ends
    // from this length.
    node.NodeEnds.SetLength(last - e);
    for (int32_t k = e; k < last; ++k) node.NodeEnds[k - e] = TPoint{SortedEnd(k).GlobInd, SortedEnd(k).EndFlag};
    e = last;
  }
}

// ---------------------------------------------------------------- tools

int32_t TN_NodesObj::RemoveNearLines(TN_ULines& L, p3::TStringList* strings, int32_t V, double T) {
  // Only the low four bits are the verbosity; 0x12 counts as 2.
  V &= 0xF;
  int32_t removed = 0;
  WalkLine ref, other;
  TN_IArray codes;
  int32_t numCodes = 0;
  for (int32_t n = 0; n < NumNodes; ++n) {
    const TN_Node1& node = Nodes[n];
    const int32_t numEnds = node.NodeEnds.Length();
    if (V > 2) {
      NodesReportLine(strings, "NodeInd=%.3d, (X=%.7g, Y=%.7g) NumLines=%d", n, node.NodeCoords.X, node.NodeCoords.Y,
              numEnds);
      for (const TPoint& e : node.NodeEnds) {
        const int32_t item = ItemOf(e.X);
        NodesReportLine(strings, "  ItemInd=%.3d, Codes: %s", item, L.GetItemCodesStr(item).c_str());
      }
    }
    const int32_t refItem = ItemOf(node.NodeEnds[0].X);
    const int32_t refFlag = node.NodeEnds[0].Y;
    // The nodes are a snapshot, while L changes as lines are removed, so emptiness is asked of L
    // again at each node. With an empty reference line the whole node is passed over.
    if (L.GetNumParts(refItem) == 0) continue;
    numCodes = L.GetItemCodes(refItem, codes);
    ref.Take(L, refItem, false);
    bool merged = false;
    for (int32_t k = 1; k < numEnds; ++k) {
      const int32_t item = ItemOf(node.NodeEnds[k].X);
      // the other end of a closed reference line is the line itself
      if (item == refItem || L.GetNumParts(item) == 0) continue;
      // Both lines must run the same way. With flags 1 and 0 the second is reversed and both start
      // at the node; with 0 and 0 neither is, and both end there.
      other.Take(L, item, node.NodeEnds[k].Y != refFlag);
      const double dist = NearLinesDist(ref, other, T);
      // Strictly less: a distance equal to T keeps the line, so T = 0 removes nothing, and a NaN
      // keeps it too.
      if (!(dist < T)) continue;
      int32_t count;
      const int32_t* words = L.GetPItemCodes(item, count);
      // The codes are collected before the line is marked empty, and reach the reference line in
      // one write after the loop.
      if (count > 0) N_MergeSortedInts(codes, numCodes, words, count, false);
      L.SetEmptyFlags(item, 1);
      merged = true;
      ++removed;
      if (V > 1) NodesReportLine(strings, "I1=%.3d, I2=%.3d,  Dist=%.4g", refItem, item, dist);
    }
    if (merged) L.SetItemCodes(refItem, codes.data(), numCodes);
  }
  if (V > 0) NodesReportLine(strings, "%d Lines Removed", removed);
  return removed;
}

int32_t TN_NodesObj::CombineLines(TN_ULines& L, p3::TStringList* strings, int32_t V) {
  V &= 0xF;
  int32_t joins = 0;
  TN_VertexRefs refs(2);
  for (int32_t n = 0; n < NumNodes; ++n) {
    const TN_Node1& node = Nodes[n];
    // A closed line with no other line at its node also has two ends here. Both references then
    // name the same item, and the joiner decides whether to accept it.
    if (node.NodeEnds.Length() != 2) continue;
    for (int32_t k = 0; k < 2; ++k)
      refs[k] = TN_VertexRef{ItemOf(node.NodeEnds[k].X), 0, node.NodeEnds[k].Y == 1 ? 0 : 1, 0, 0};
    // A refused pair gives a negative answer and is not counted. Joins made here do not update the
    // nodes, which is why the caller rebuilds them before every pass.
    if (L.JoinTwoLines(refs) < 0) continue;
    ++joins;
    if (V > 1) NodesReportLine(strings, "I1=%.3d, I2=%.3d", refs[0].ItemInd, refs[1].ItemInd);
  }
  if (V > 0) NodesReportLine(strings, "  %d Lines Combined", joins);
  return joins;
}

int32_t TN_NodesObj::CheckLinesCodes(p3::TStringList* strings, int32_t V) {
  V &= 0xF;
  int32_t errors = 0;
  TN_IArray all;
  std::vector<int32_t> counts;
  for (int32_t n = 0; n < NumNodes; ++n) {
    const TN_Node1& node = Nodes[n];
    int32_t numAll = 0;
    for (const TPoint& e : node.NodeEnds) {
      const TN_GlobItem& g = GlobItems[e.X];
      int32_t count;
      const int32_t* words = ULines[g.LayerInd]->GetPItemCodes(g.ItemInd, count);
      if (count > 0) N_MergeSortedInts(all, numAll, words, count, false);
    }
    // Runs parallel to the merged code list: counts[c] belongs to all[c], and starts from zero at
    // each node.
    counts.assign(size_t(numAll), 0);
    // Counting goes by ends, not by lines, so a closed line adds 2 to each of its codes and leaves
    // the parity alone. Closed line plus one other with the same code gives 3, which is odd.
    for (const TPoint& e : node.NodeEnds) {
      const TN_GlobItem& g = GlobItems[e.X];
      const TN_ULines& layer = *ULines[g.LayerInd];
      for (int32_t c = 0; c < numAll; ++c)
        if (layer.ItemHasCode(g.ItemInd, all[c])) ++counts[size_t(c)];
    }
    bool odd = false;
    for (int32_t c = 0; c < numAll; ++c) {
      const int32_t num = counts[size_t(c)];
      if (num % 2 == 0) continue;
      odd = true;
      if (V > 1)
        NodesReportLine(strings, "i=%.3d (X=%.7g, Y=%.7g) CDim=%.2d Code=%.4d NumLines=%d", n, node.NodeCoords.X,
                node.NodeCoords.Y, N_CodeDim(all[c]), N_CodeValue(all[c]), num);
    }
    // A node counts once, however many of its codes are odd.
    if (odd) ++errors;
  }
  if (V > 0) NodesReportLine(strings, "%d Error Nodes", errors);
  return errors;
}

// ---------------------------------------------------------------- entry routines

namespace {
void BuildNodesOf(TN_NodesObj& nodes, TN_ULines& layer) {
  // The order is fixed: each step reads what the one before it filled. Starting with Init lets one
  // object be reused without listing the layer twice.
  nodes.Init();
  nodes.AddLayer(layer);
  nodes.BuildEndPoints();
  nodes.BuildNodes();
}
}  // namespace

int32_t N_RemoveNearLines(TN_ULines& S, TN_ULines& D, p3::TStringList* strings, int32_t V, double T) {
  if (&S != &D) D.CopyContent(&S);
  TN_NodesObj nodes;
  // Built from S but applied to D, which works because the copy has the same item indices.
  BuildNodesOf(nodes, S);
  const int32_t removed = nodes.RemoveNearLines(D, strings, V, T);
  N_ShowStateString(NodesReportLine(nullptr, "%d Lines Removed", removed));
  return removed;
}

double N_SmoothULines(TN_ULines& S, TN_ULines& D, p3::TStringList* strings, int32_t flags, double T0, double TMax,
                      double K) {
  // Taken before anything is changed: when S and D are the same layer, the generalisation below
  // alters S as well.
  const int32_t P0 = S.NumElems();
  if (P0 == 0) return 100;
  if (&S != &D) D.CopyContent(&S);
  if (K == 0) K = 1.5;
  // Flags of 0x21 mean mode 2 with a report line.
  D.GeneralizeLines(flags >> 4, T0, TMax, K);
  const int32_t P1 = D.NumElems();
  const double res = P1 * 100.0 / P0;
  const std::string text = NodesReportLine(flags & 0xF ? strings : nullptr, "Num Inp,Out Points: %d, %d (%.1f%s)", P0, P1,
                                   res, "%");
  N_ShowStateString(text);
  return res;
}

int32_t N_CheckNodeLinesCodes(TN_ULines& layer, p3::TStringList* strings, int32_t V) {
  TN_NodesObj nodes;
  BuildNodesOf(nodes, layer);
  const int32_t errors = nodes.CheckLinesCodes(strings, V);
  N_ShowStateString(NodesReportLine((V & 0xF) > 0 ? strings : nullptr, "  Check LinesCodes: %d Errors", errors));
  return errors;
}

int32_t N_CombineAdjacentLines(TN_ULines& layer, int32_t P, p3::TStringList* strings, int32_t V) {
  TN_NodesObj nodes;
  int32_t total = 0;
  for (int32_t pass = 1;; ++pass) {
    // Joins change the lines and their ends, so the nodes of the previous pass no longer hold.
    BuildNodesOf(nodes, layer);
    const int32_t joins = nodes.CombineLines(layer, strings, V);
    total += joins;
    // With P = 1 a single pass runs even if it joined lines; P of 0 or less sets no limit.
    if (joins == 0 || (P > 0 && pass >= P)) break;
  }
  N_ShowStateString(NodesReportLine((V & 0xF) > 0 ? strings : nullptr, "    Total - %d Lines Combined", total));
  return total;
}

int32_t N_XORCObjCodes(TN_UCObjLayer& layer, int32_t dim, int32_t search, int32_t toggle, p3::TStringList* strings,
                       int32_t V) {
  V &= 0xF;
  if (V > 0) {
    NodesReportLine(strings, "%s", "");
    NodesReportLine(strings, "  CDimInd=%.2d  SearchCode=%.4d  XOR Code=%.4d", dim, search, toggle);
  }
  const int32_t searchWord = N_PackCode(dim, search);
  const int32_t toggleWord = N_PackCode(dim, toggle);
  int32_t changed = 0;
  for (int32_t i = 0; i < layer.WrkNumItems; ++i) {
    if (!layer.ItemHasCode(i, searchWord)) continue;
    // The text has to be made before the merge changes the codes, and is built only when it will
    // be printed.
    const std::string before = V > 1 ? layer.GetItemCodesStr(i) : std::string();
    layer.MergeItemCodes(i, &toggleWord, 1, true);
    // Counts items that carry the search code, including one whose codes stay as they were because
    // its last code is not removed.
    ++changed;
    if (V > 1)
      NodesReportLine(strings, "ItemInd=%.3d Before=\"%s\"  After=\"%s\"", i, before.c_str(), layer.GetItemCodesStr(i).c_str());
  }
  N_ShowStateString(NodesReportLine(V > 0 ? strings : nullptr, "  XOR CObj Codes: %d Items Changed", changed));
  return changed;
}

int32_t N_MoveCObjCodes(TN_UCObjLayer& layer, int32_t A, int32_t B) {
  // both dimensions are checked before anything changes
  N_PackCode(A, 0);
  N_PackCode(B, 0);
  if (A == B) return 0;
  std::vector<int32_t> words, moved;
  for (int32_t i = 0; i < layer.WrkNumItems; ++i) {
    int32_t n;
    const int32_t* p = layer.GetPItemCodes(i, n);
    if (n == 0) continue;
    // A working copy, so the item's stored codes stay untouched until the finished list is written
    // back.
    words.assign(p, p + n);
    moved.clear();
    for (int32_t w : words)
      if (N_CodeDim(w) == A) moved.push_back(N_PackCode(B, N_CodeValue(w)));
    // With A = 1 and B = 2, the codes (1,5) (2,7) (3,1) give moved = (2,5) and leave (3,1); the
    // insertion below makes (2,5) (3,1).
    std::erase_if(words, [&](int32_t w) { return N_CodeDim(w) == A || N_CodeDim(w) == B; });
    if (moved.empty() && int32_t(words.size()) == n) continue;  // neither dimension present
    // The first code of a dimension above B marks the place that keeps the list sorted; when there
    // is none, the moved codes go to the end.
    const auto at = std::find_if(words.begin(), words.end(), [&](int32_t w) { return N_CodeDim(w) > B; });
    words.insert(at, moved.begin(), moved.end());
    layer.SetItemCodes(i, words.data(), int32_t(words.size()));
  }
  return 0;
}
