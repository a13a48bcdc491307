// The editing operations of TN_ULines: deleting parts, splitting at a
// vertex, joining two lines, vertex references, copying and converting
// items, generalisation, snapping and the segment, rectangle and grid
// generators. The map editor, node tools, isolines and importers use them.
#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/byte_blocks.h"
#include "geo/line_edits.h"
#include "geo/lines_layer.h"
#include "geo/parts_header.h"
#include "geom/point_arrays.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"

namespace {
// Appends count slots of the layer from first as one part of buf.
void AddSlotsPart(TN_ULinesItem& buf, const TN_ULines& l, int32_t first, int32_t count) {
  // A WLCType of 0 means the vertices are in FCoords as singles; with other values they are read
  // from DCoords as doubles.
  if (l.WLCType == 0) buf.AddPartFCoords(l.FCoords, first, count);
  else buf.AddPartDCoords(l.DCoords, first, count);
}
}  // namespace

// ---------------------------------------------------------------- parts

void TN_ULines::DeleteParts(int32_t itemInd, int32_t firstPart, int32_t count) {
  // Closes the gap inside the item's own slots and rewrites the header in place. The item's
  // boundaries in CItems are not adjusted, so the freed slots stay at its end; that is why the
  // layer is marked sparse below.
  int32_t n;
  uint8_t* h = GetItemPartsHeader(itemInd, n);
  if (n == 0) return;
  P3_ASSERT(firstPart >= 0 && firstPart < n, "Bad BegPartInd");
  // A negative count means all parts from firstPart on, and a count that runs past the last part
  // is cut to fit.
  if (count < 0 || count > n - firstPart) count = n - firstPart;
  const int32_t left = n - count;
  if (left == 0) {
    // An item that loses its last part is marked empty instead of being given a header with no
    // parts.
    SetEmptyFlags(itemInd, 1);
    return;
  }
  // several parts remain, so the item has a header
  WrkIsSparse = true;
  const int32_t last = firstPart + count - 1;
  int32_t cK, fK, cL, fL, cE, fE;
  GetPartInds(h, firstPart, cK, fK);
  GetPartInds(h, last, cL, fL);
  GetPartInds(h, n - 1, cE, fE);
  const int32_t endL = fL + cL, removed = endL - fK;
  const size_t p = size_t(SlotSize());
  // The slots after the deleted parts move down to where the first deleted part began. The two
  // ranges may overlap, hence memmove; when the deleted parts are the last ones the length is
  // zero.
  std::memmove(SlotPtr(fK), SlotPtr(endL), size_t(fE + cE - endL) * p);
  N_SetPartsHeaderInt(h, 0, left);
  // Header entry 0 is the part count, entry k + 1 the start of part k and the entry after the last
  // start the end. With starts 2, 5, 9, 12 and end 15, deleting parts 1 and 2 removes 7 slots (5
  // to 11): entry 3 becomes 15 - 7 = 8, and the starts are 2 and 5 with end 8.
  for (int32_t k = firstPart + 1; k <= left; ++k)
    N_SetPartsHeaderInt(h, k + 1, N_GetPartsHeaderInt(h, k + count + 1) - removed);
  // the entries no longer used are cleared
  const int32_t w = h[0];
  // The first byte of the header is the width w of an entry in bytes. The count and left + 1
  // offsets stay in use, which is left + 2 entries, so clearing begins after them.
  std::memset(h + 1 + (left + 2) * w, 0, size_t(count) * size_t(w));
}

// An item of one part becomes two items; in an item of several parts the part is cut in two and
// the item stays whole.
void TN_ULines::SplitAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd) {
  P3_ASSERT(itemInd >= 0 && partInd >= 0 && vertInd >= 0, "Bad Ind!");
  if (GetNumParts(itemInd) == 1) SplitItemAtVertex(itemInd, partInd, vertInd);
  else SplitPartAtVertex(itemInd, partInd, vertInd);
}

// The first piece replaces the item and the second becomes a new item with the same codes. The
// split vertex goes into both: a part of 5 vertices split at vertex 2 gives 0-2 and 2-4. In an
// item of several parts, the parts before partInd go with the first piece and those after it with
// the second.
void TN_ULines::SplitItemAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd) {
  const int32_t n = GetNumParts(itemInd);
  int32_t c, f;
  GetItemPartInds(itemInd, partInd, c, f);
  P3_ASSERT(vertInd >= 0 && vertInd < c, "Bad Ind!");
  // At the very first or very last vertex of the item one piece would have no line in it, so
  // nothing is changed.
  if ((partInd == 0 && vertInd == 0) || (partInd == n - 1 && vertInd == c - 1)) return;
  // both pieces are taken before the first one is stored over the item
  TN_ULinesItem a(WLCType), b(WLCType);
  a.AddLayerParts(*this, itemInd, partInd, 0);
  // With vertInd 0 the whole part belongs to b, and with the last vertex to a; the two tests keep
  // a part of a single vertex from being made.
  if (vertInd > 0) AddSlotsPart(a, *this, f, vertInd + 1);
  if (vertInd < c - 1) AddSlotsPart(b, *this, f + vertInd, c - vertInd);
  b.AddLayerParts(*this, itemInd, n - partInd - 1, partInd + 1);
  const int32_t stored = PutItemWithCodes(a, itemInd, itemInd, this);
  // The codes for b come from the item where a was stored, or from itemInd when PutItemWithCodes
  // gave a negative result.
  PutItemWithCodes(b, -1, stored >= 0 ? stored : itemInd, this);
}

// Rebuilds the item in a buffer with one part more. The split vertex is stored twice, as the end
// of one part and the start of the next, so the item needs more slots than before and cannot be
// edited in place. An end vertex leaves the part as it is.
void TN_ULines::SplitPartAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd) {
  int32_t c, f;
  GetItemPartInds(itemInd, partInd, c, f);
  P3_ASSERT(vertInd >= 0 && vertInd < c, "Bad Ind!");
  if (vertInd == 0 || vertInd == c - 1) return;
  const int32_t n = GetNumParts(itemInd);
  TN_ULinesItem buf(WLCType);
  buf.AddLayerParts(*this, itemInd, partInd, 0);
  AddSlotsPart(buf, *this, f, vertInd + 1);
  AddSlotsPart(buf, *this, f + vertInd, c - vertInd);
  buf.AddLayerParts(*this, itemInd, n - partInd - 1, partInd + 1);
  PutItemWithCodes(buf, itemInd, itemInd, this);
}

// ---------------------------------------------------------------- joins and vertices

namespace {
template <class TArr>
void CopySlots(const TArr& src, int32_t first, int32_t count, TArr& dst) {
  // The slots are copied as raw bytes, so the elements of the array must be plain point records.
  dst.SetLength(count);
  if (count > 0) std::memcpy(dst.data(), src.data() + first, size_t(count) * sizeof(*dst.data()));
}

// The joined sequence of a and b by the ends the references name.
template <class TArr, class Append>
void JoinPoints(const TArr& a, const TArr& b, const TN_VertexRef& ra, const TN_VertexRef& rb, TArr& j,
                Append append) {
  // A VertInd of 0 names the start of a line and any other value its end. The flag given to append
  // is true where a line has to run backwards for the named ends to meet: end to end turns b
  // round, start to start turns a round, and when the end of b meets the start of a, b goes first.
  j.SetLength(0);
  if (ra.VertInd != 0) {
    append(j, a, false);
    append(j, b, rb.VertInd != 0);
  } else if (rb.VertInd != 0) {
    append(j, b, false);
    append(j, a, false);
  } else {
    append(j, a, true);
    append(j, b, false);
  }
}
}  // namespace

// Makes a new item from two lines of one part each and marks both sources empty. Returns the new
// item's index, or -1 with the layer unchanged when there are not two references, both name one
// item, an item is empty or the codes differ.
int32_t TN_ULines::JoinTwoLines(const TN_VertexRefs& refs) {
  if (refs.Length() != 2) return -1;
  const int32_t ia = refs[0].ItemInd, ib = refs[1].ItemInd;
  if (ia == ib) return -1;
  const int32_t na = GetNumParts(ia), nb = GetNumParts(ib);
  if (na == 0 || nb == 0) return -1;
  P3_ASSERT(na == 1, "Not yet1!");
  P3_ASSERT(nb == 1, "Not yet2!");
  int32_t nca, ncb;
  const int32_t* ca = GetPItemCodes(ia, nca);
  const int32_t* cb = GetPItemCodes(ib, ncb);
  if (!N_SameInts(ca, nca, cb, ncb)) return -1;
  // The codes are copied before the layer is changed, because ca points at the layer's own
  // storage, which emptying the items and adding a new one may alter.
  const std::vector<int32_t> codes(ca, ca + nca);
  int32_t c1, f1, c2, f2;
  GetItemPartInds(ia, 0, c1, f1);
  GetItemPartInds(ib, 0, c2, f2);
  TN_ULinesItem buf(WLCType);
  if (WLCType == 0) {
    TN_FPArray a, b, j;
    CopySlots(FCoords, f1, c1, a);
    CopySlots(FCoords, f2, c2, b);
    JoinPoints(a, b, refs[0], refs[1], j, N_AppendFPoints);
    buf.AddPartFCoords(j, 0, j.Length());
  } else {
    TN_DPArray a, b, j;
    CopySlots(DCoords, f1, c1, a);
    CopySlots(DCoords, f2, c2, b);
    JoinPoints(a, b, refs[0], refs[1], j, N_AppendDPoints);
    buf.AddPartDCoords(j, 0, j.Length());
  }
  SetEmptyFlags(ia, 1);
  SetEmptyFlags(ib, 1);
  const int32_t res = PutItem(buf, -1);
  SetItemCodes(res, codes.data(), int32_t(codes.size()));
  return res;
}

// Gives the part count without changing the layer: 0 for an empty item, 1 for an item without a
// header. When there is a header it stands in the item's first slots, so first is then the
// header's slot and not that of a vertex.
int32_t TN_ULines::ItemParts(int32_t itemInd, const uint8_t*& header, int32_t& first) const {
  const uint32_t w = CItems[itemInd].FirstIndFlags;
  header = nullptr;
  first = int32_t(w & N_CItemIndMask);
  if (w & N_CItemEmpty) return 0;
  if (!(w & N_CItemPartsHeader)) return 1;
  header = SlotPtr(first);
  return N_GetPartsHeaderInt(header, 0);
}

// Collects the vertices equal to p by a full walk of the layer. Mode 0 tests the two ends of each
// part, mode 2 the vertices between them, other modes all vertices. The comparison has no
// tolerance; in a layer of singles p is rounded to single first, as the stored values are. Earlier
// contents of refs are overwritten.
void TN_ULines::GetVertexRefs(const TDPoint& p, int32_t mode, TN_VertexRefs& refs) const {
  const TFPoint fp = N_DPToFP(p);
  int32_t num = 0;
  auto test = [&](int32_t item, int32_t part, int32_t partFirst, int32_t s, int32_t kind) {
    const bool same = WLCType == 0 ? FCoords[s] == fp : DCoords[s] == p;
    if (!same) return;
    if (refs.Length() <= num) refs.SetLength(N_NewCapacity(refs.Length(), num + 1));
    refs[num++] = {item, part, s - partFirst, s, kind};
  };
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    const uint8_t* h;
    int32_t itemFirst;
    const int32_t n = ItemParts(i, h, itemFirst);
    for (int32_t k = 0; k < n; ++k) {
      // Without a header the part runs up to the first slot of the next item; for the last item
      // that is the sentinel record. With a header the offsets count from the item's first slot,
      // so itemFirst is added back.
      int32_t c = int32_t(CItems[i + 1].FirstIndFlags & N_CItemIndMask) - itemFirst, f = itemFirst;
      if (h) {
        const int32_t o = N_GetPartsHeaderInt(h, k + 1);
        c = N_GetPartsHeaderInt(h, k + 2) - o;
        f = itemFirst + o;
      }
      const int32_t l = f + c - 1;
      int32_t from = f, to = l;
      if (mode == 2) {
        ++from;
        --to;
      }
      for (int32_t s = from; s <= to; ++s) {
        // In mode 0 the walk jumps from the first vertex to the last: for slots 10 to 14 it tests
        // 10, then 11 turns into 14. A part of one vertex is tested once.
        if (mode == 0 && s != from && s != to) s = to;
        test(i, k, f, s, s == to ? 2 : s == from ? 0 : 1);
      }
    }
  }
  // The array was grown with spare room, so it is cut to the number found, which may be zero.
  refs.SetLength(num);
}

// CoordInd is a slot of the whole layer, so the references must be used before an edit moves
// slots. The item's rectangle is stretched to take in p but is not shrunk if the old position was
// on its edge.
void TN_ULines::SetRefVertices(const TDPoint& p, const TN_VertexRefs& refs) {
  for (const TN_VertexRef& r : refs) {
    SetDPoint(r.CoordInd, p);
    N_ExtendFRectByDPoint(CItems[r.ItemInd].EnvRect, p);
  }
}

// ---------------------------------------------------------------- copies

int32_t TN_ULines::CopyItemParts(TN_ULines& src, int32_t srcItem, TN_ULinesItem* buf, int32_t count,
                                 int32_t firstPart) {
  // A count of -1 takes the parts from firstPart to the end; when that leaves none, no item is
  // added and the result is -1.
  if (count == -1) count = src.GetNumParts(srcItem) - firstPart;
  if (count < 1) return -1;
  TN_ULinesItem own(WLCType);
  TN_ULinesItem& b = buf ? *buf : own;
  b.Init();
  b.AddLayerParts(src, srcItem, count, firstPart);
  return PutItemWithCodes(b, -1, srcItem, &src);
}

// Items without parts are passed over, so the copies may get other indices than their sources. The
// source count is read before the loop, so items added during it do not prolong it.
void TN_ULines::CopyItems(TN_ULines& src, int32_t first, int32_t limit) {
  const int32_t total = src.WrkNumItems;
  // The sum is taken in 64 bits so that a large first and limit cannot overflow. A negative first
  // shortens the range: first -2 with limit 5 copies items 0 to 2.
  const int64_t end = limit < 0 ? total : std::min<int64_t>(total, int64_t(first) + limit);
  TN_ULinesItem buf(WLCType);
  for (int32_t i = std::max(first, 0); i < end; ++i) CopyItemParts(src, i, &buf, -1, 0);
}

// Passes each part through conv as doubles and adds the result as new items with the codes of
// their sources; empty items are passed over. A negative count means all items from first on.
void TN_ULines::AddConvItems(TN_ULines& src, int32_t first, TN_ULinesItem* buf, int32_t count,
                             const TN_DPArrayConvFunc& conv) {
  if (count < 0) count = src.WrkNumItems - first;
  TN_ULinesItem own(WLCType);
  TN_ULinesItem& b = buf ? *buf : own;
  TN_DPArray a, res;
  for (int32_t i = first; i < first + count; ++i) {
    const int32_t n = src.GetNumParts(i);
    if (n == 0) continue;
    b.Init();
    for (int32_t k = 0; k < n; ++k) {
      src.GetPartDCoords(i, k, a);
      // res still holds the previous part's result here, so conv has to set its length and all its
      // points itself.
      conv(a, res);
      b.AddPartDCoords(res, 0, res.Length());
    }
    PutItemWithCodes(b, -1, i, &src);
  }
  CalcEnvRect();
}

// The caller owns the single reference the new layer starts with and must give it up through
// ReleaseRef, as GeneralizeLines does.
TN_ULines* TN_ULines::NewEmptyCopy(int32_t numItems, int32_t numSlots) const {
  auto* l = new TN_ULines;
  l->RefCounter = 1;
  l->CopyFields(this);
  l->WCDimNames = WCDimNames;
  l->InitItems(numItems, numSlots);
  return l;
}

// The result is built in a second layer and taken over at the end, so a failure while building it
// leaves this layer's lines as they were.
void TN_ULines::GeneralizeLines(int32_t mode, double start, double largest, double factor) {
  TN_ULines* l = NewEmptyCopy(WrkNumItems + 10, NumElems());
  try {
    TN_DPArray a, res;
    for (int32_t i = 0; i < WrkNumItems; ++i) {
      const int32_t n = GetNumParts(i);
      if (n == 0) {
        // Empty items are kept as empty items, so that every item has the same index in the new
        // layer as in this one.
        l->SetEmptyFlags(l->AddItem(), 1);
        continue;
      }
      for (int32_t k = 0; k < n; ++k) {
        GetPartDCoords(i, k, a);
        // a part of fewer than two points has nothing to generalise
        if (a.Length() >= 2) N_GeneralizeLine(a, res, mode, start, largest, factor);
        // SetPartDCoords can write back through its item and part arguments, so it gets copies and
        // not the loop counters.
        int32_t item = i, part = k;
        l->SetPartDCoords(item, part, -1, a.Length() >= 2 ? res : a);
      }
      l->CopyItemCodes(i, this, i);
    }
    l->CalcEnvRect();
  } catch (...) {
    // The new layer has no other owner yet, so it is released before the exception goes on.
    TN_UDBase::ReleaseRef(l, nullptr);
    throw;
  }
  AssignContentByRef(l);
  TN_UDBase::ReleaseRef(l, nullptr);
}

void TN_ULines::SnapToGrid(const TDPoint& origin, const TDPoint& step) {
  const int saved = std::fegetround();
  // nearbyint follows the current rounding mode, so nearest is set for the loop and the caller's
  // mode is put back after it.
  std::fesetround(FE_TONEAREST);
  // Halves go to the even step number: with origin 1 and step 2, both 4 (1.5 steps) and 6 (2.5
  // steps) become 5, and 4.5 (1.75 steps) becomes 5 as well.
  auto snap = [](long double v, long double o, long double s) { return std::nearbyint((v - o) / s) * s + o; };
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    int32_t n;
    const uint8_t* h = GetItemPartsHeader(i, n);
    for (int32_t k = 0; k < n; ++k) {
      int32_t c, f;
      GetPartInds(h, k, c, f);
      for (int32_t s = f; s < f + c; ++s) {
        TDPoint q = GetDPoint(s);
        // A step of 0 leaves that coordinate alone and avoids a division by zero.
        if (step.X != 0) q.X = double(snap(q.X, origin.X, step.X));
        if (step.Y != 0) q.Y = double(snap(q.Y, origin.Y, step.Y));
        SetDPoint(s, q);
      }
    }
  }
  std::fesetround(saved);
  CalcEnvRect();
}

// ---------------------------------------------------------------- generators

void TN_ULines::AddDSegment(const TDPoint& p1, const TDPoint& p2) {
  const TN_DPArray a{p1, p2};
  // An item index of -1 asks for a new item, and the count of -1 below means all points of the
  // array.
  int32_t item = -1, part = 0;
  SetPartDCoords(item, part, -1, a);
}

void TN_ULines::AddFSegment(const TFPoint& p1, const TFPoint& p2) { AddDSegment(N_FPToDP(p1), N_FPToDP(p2)); }

void TN_ULines::AddFRectRing(const TFRect& r) {
  // The first corner is repeated as the fifth point to close the ring.
  const TN_DPArray a{TDPoint{r.Left, r.Top}, TDPoint{r.Right, r.Top}, TDPoint{r.Right, r.Bottom},
                     TDPoint{r.Left, r.Bottom}, TDPoint{r.Left, r.Top}};
  int32_t item = -1, part = 0;
  SetPartDCoords(item, part, -1, a);
}

int32_t TN_ULines::AddDPointsItem(const TN_DPArray& points, int32_t count, int32_t code) {
  int32_t item = -1, part = 0;
  SetPartDCoords(item, part, count, points);
  // SetPartDCoords has put the new item's index into item by now. A code of -1 means that no code
  // is set.
  if (code != -1) SetItemCode(item, code);
  return item;
}

// Adds each grid line as a separate item of two points, first the vertical lines and then the
// horizontal ones. A step that is not positive gives no lines along its axis.
void TN_ULines::AddGridLines(const TFRect& r, const TDPoint& origin, const TDPoint& step) {
  if (N_CheckFRect(r) != 0) return;
  TDPoint p0;
  N_SnapDPointToGrid(origin, step, TDPoint{r.Left, r.Top}, p0);
  // The snapped node may lie before the rectangle's edge; one step brings it inside. From 5 with
  // step 5 and Right 17 the lines stand at 5, 10 and 15.
  if (p0.X < r.Left) p0.X += step.X;
  if (p0.Y < r.Top) p0.Y += step.Y;
  if (step.X > 0) {
    double x = p0.X;
    do {
      AddDSegment({x, r.Top}, {x, r.Bottom});
      x += step.X;
    } while (x <= r.Right);
  }
  if (step.Y > 0) {
    double y = p0.Y;
    do {
      AddDSegment({r.Left, y}, {r.Right, y});
      y += step.Y;
    } while (y <= r.Bottom);
  }
}

namespace {
// Grid polylines along one axis: u is the axis the lines run along, v the
// one they are stacked on; point(u, v) gives the layer point.
template <class Point>
void AddGridPolylines(TN_ULines& l, double uLo, double uHi, double vLo, double vHi, double u0, double v0,
                      double su, double sv, Point point) {
  // The first inner vertex must lie past uLo, which is a vertex of its own; otherwise the line
  // would begin with the same point twice. With uLo 0, step 3 and u0 0 it becomes 3. For v0 a
  // value equal to vLo is kept, since a line may run along the edge.
  if (u0 <= uLo) u0 += su;
  const int32_t ni = u0 >= uHi ? 0 : int32_t(std::floor((uHi - u0) / su));
  if (v0 < vLo) v0 += sv;
  TN_DPArray pts;
  // Two more than the inner vertices, for the ends at uLo and uHi. The u values are the same for
  // every line, so one array is refilled for each.
  pts.SetLength(int64_t(ni) + 2);
  double v = v0;
  do {
    pts[0] = point(uLo, v);
    // Each position is worked out from u0 and not by adding steps up, so rounding errors do not
    // build up along the line.
    for (int32_t k = 0; k < ni; ++k) pts[k + 1] = point(u0 + k * su, v);
    pts[ni + 1] = point(uHi, v);
    l.AddDPointsItem(pts, -1, -1);
    v += sv;
  } while (v <= vHi);
}
}  // namespace

// Unlike the two-point lines of AddGridLines, these have vertices at grid nodes along their
// length, so they can still follow the grid after a conversion that bends it.
void TN_ULines::AddHorGridPolylines(const TFRect& r, const TDPoint& origin, const TDPoint& step) {
  // Written as a negated test so that a step that is not a number is refused too. Both steps must
  // be positive, as one divides and the other advances the loop.
  if (N_CheckFRect(r) != 0 || !(step.X > 0) || !(step.Y > 0)) return;
  TDPoint p0;
  N_SnapDPointToGrid(origin, step, TDPoint{r.Left, r.Top}, p0);
  AddGridPolylines(*this, r.Left, r.Right, r.Top, r.Bottom, p0.X, p0.Y, step.X, step.Y,
                   [](double u, double v) { return TDPoint{u, v}; });
}

// The same walk with the axes exchanged: u is Y and v is X, and the point function puts them back
// in layer order.
void TN_ULines::AddVertGridPolylines(const TFRect& r, const TDPoint& origin, const TDPoint& step) {
  if (N_CheckFRect(r) != 0 || !(step.X > 0) || !(step.Y > 0)) return;
  TDPoint p0;
  N_SnapDPointToGrid(origin, step, TDPoint{r.Left, r.Top}, p0);
  AddGridPolylines(*this, r.Top, r.Bottom, r.Left, r.Right, p0.Y, p0.X, step.Y, step.X,
                   [](double u, double v) { return TDPoint{v, u}; });
}
