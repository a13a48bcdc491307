// TN_UContours: rings as lists of shared lines, their point caches and
// envelopes, contour copies, point location, statistics and stored forms.
//
// Binary form: the layer base part, then the ring records (count, 32 bytes
// each: EnvRect, RFlags, FirstLineInd and 8 zero bytes in place of the
// caches), then RingLineInds (count, entries).
// Text form: the base attributes and "WrkNumRings", then per contour its
// header line (element count = rings) and per ring " $ffff n" followed by
// its n line entries ten a line; "_End_of_Array_" after the last contour.
#include "geo/contours_layer.h"

#include <algorithm>
#include <cstring>

#include "base/binary_buffer.h"
#include "base/byte_blocks.h"
#include "base/text_buffer.h"
#include "geo/clipping.h"
#include "geo/line_statistics.h"
#include "geo/lines_layer.h"
#include "geo/parts_header.h"
#include "geo/rings.h"
#include "geom/point_arrays.h"
#include "geom/rectangles.h"
#include "platform/format.h"
#include "tree/text_archive.h"

// Keeps contours as two levels of index ranges: an item owns a run of ring records, a ring owns a
// run of line entries, and the start of the next record closes each run, with a sentinel after the
// last. Points come from the lines layer and are held as ring caches, built along with the
// envelopes or later by BuildRingsCoords. An unset WEnvRect.Left and empty caches in ring 0 mark
// them stale. N_DPointInContour reads caches and envelopes without building them, so they must be
// filled first. Copying and loading write the offsets and then the sentinel, from which the counts
// are derived.
const TN_UDClassRef TN_UContours::ClassRef = {"TN_UContours", &TN_UContours::NewInstance};

namespace {
constexpr TFRect kNotSetRect{N_NotAFloat, 0, 0, 0};
constexpr int32_t kRingBytes = 32;     // a stored ring record
constexpr int32_t kRingDataBytes = 24;  // its envelope, flags and first entry
// SameFields and the binary form treat the first 24 bytes of a record as one raw block, so moving
// a field breaks comparison and stored data alike.
static_assert(offsetof(TN_CRing, RFlags) == 16 && offsetof(TN_CRing, FirstLineInd) == 20);
}  // namespace

TN_UContours::TN_UContours() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | N_UContoursCI;
  // Even an empty layer needs one ring record, because NumLineInds reads the sentinel at index 0.
  InitItems(0, 0, 0);
  ImgInd = 3;
}

// An array is replaced only when it is too short, and a longer one stays with its old contents
// beyond the sentinel. Room for 10 rings means 11 records. Lengths are therefore capacities, and
// the numbers in use come from the two sentinels.
void TN_UContours::InitItems(int32_t numItems, int32_t numRings, int32_t numLineInds) {
  TN_UCObjLayer::InitItems(numItems);
  numRings = std::max(numRings, 0);
  numLineInds = std::max(numLineInds, 0);
  if (CRings.Length() < int64_t(numRings) + 1) {
    CRings = TN_CRings();
    CRings.SetLength(int64_t(numRings) + 1);
  }
  if (RingLineInds.Length() < numLineInds) {
    RingLineInds = TN_IArray();
    RingLineInds.SetLength(numLineInds);
  }
  SetRingSentinel(0, 0);
}

void TN_UContours::ClearContent() {
  TN_UCObjLayer::ClearContent();
  CRings = TN_CRings();
  RingLineInds = TN_IArray();
  InitItems(0, 0, 0);
}

// Storing the total entry count as the start of a ring that does not exist lets the last real ring
// find its length like the others. The caches are released too, since the record may have belonged
// to a ring before.
void TN_UContours::SetRingSentinel(int32_t ringInd, int32_t numLineInds) {
  TN_CRing& s = CRings[ringInd];
  s.EnvRect = kNotSetRect;
  s.RFlags = 0;
  s.FirstLineInd = numLineInds;
  s.RFCoords = TN_FPArray();
  s.RDCoords = TN_DPArray();
}

// The count includes the sentinel, hence the limit of one more than the element maximum. It
// arrives as 64 bits so that a sum of ring counts cannot wrap before this test, and is narrowed
// only after it.
void TN_UContours::EnsureRings(int64_t count) {
  if (count > N_MaxCItemElems + 1) throw p3::ERangeError(p3::Format("Too many rings! (%d)", count));
  if (CRings.Length() < count) CRings.SetLength(N_NewCapacity(CRings.Length(), int32_t(count)));
}

// Must run before entries are written, and pointers into RingLineInds have to be taken again
// afterwards, as growing can move the array.
void TN_UContours::EnsureLineInds(int64_t count) {
  if (count > INT32_MAX / 2) throw p3::ERangeError(p3::Format("Too many ring lines! (%d)", count));
  if (RingLineInds.Length() < count) RingLineInds.SetLength(N_NewCapacity(RingLineInds.Length(), int32_t(count)));
}

void TN_UContours::SetLinesLayer(TN_ULines* lines) {
  PutDirChildV(1, lines);
  // The caches still hold points assembled from the former lines layer.
  ClearRingsCoords();
}

TN_ULines* TN_UContours::GetLinesLayer() const {
  // Gives null both when the child is absent and when it is of another class, so callers test for
  // null before use.
  return dynamic_cast<TN_ULines*>(const_cast<TN_UContours*>(this)->DirChild(1));
}

void TN_UContours::GetRingLineInds(int32_t ringInd, int32_t& first, int32_t& count) const {
  P3_ASSERT(ringInd >= 0 && ringInd < WrkNumRings(), "Bad RingInd");
  first = CRings[ringInd].FirstLineInd;
  // With starts 0, 3 and a sentinel of 5, ring 1 gets first 3 and count 2. The last ring depends
  // on a current sentinel.
  count = CRings[int64_t(ringInd) + 1].FirstLineInd - first;
}

// ---------------------------------------------------------------- rings

void TN_UContours::ClearRingsCoords() {
  WEnvRect.Left = N_NotAFloat;
  // Without rings, record 0 is the sentinel and has no caches to empty. Otherwise ring 0 speaks
  // for the whole layer, and the other rings keep their old points until they are rebuilt.
  if (WrkNumRings() > 0) {
    CRings[0].RFCoords = TN_FPArray();
    CRings[0].RDCoords = TN_DPArray();
  }
}

// Fills the cache matching the precision of the lines layer and empties the other one, so a change
// of precision leaves no outdated points behind.
void TN_UContours::BuildRingCache(TN_ULines& lines, int32_t ringInd) {
  int32_t first, count;
  GetRingLineInds(ringInd, first, count);
  TN_CRing& ring = CRings[ringInd];
  // a fresh array: a copied layer may share the old one
  if (lines.WLCType != 0) {
    TN_DPArray pts;
    N_GetRingDCoords(lines, RingLineInds, first, count, pts);
    ring.RDCoords = pts;
    ring.RFCoords = TN_FPArray();
  } else {
    TN_FPArray pts;
    N_GetRingFCoords(lines, RingLineInds, first, count, pts);
    ring.RFCoords = pts;
    ring.RDCoords = TN_DPArray();
  }
}

// Besides the envelope this refreshes the caches of the item's rings, because the ring envelopes
// are computed from the assembled points. An item without rings gets the not-set rectangle and
// needs no lines layer.
void TN_UContours::CalcItemEnvRect(int32_t itemInd) {
  int32_t first, count;
  GetItemInds(itemInd, first, count);
  TFRect env = kNotSetRect;
  if (count > 0) {
    TN_ULines* lines = GetLinesLayer();
    P3_ASSERT(lines, "No Lines Layer!");
    // Recorded here because the later readers of the caches pick the float or the double array by
    // this value, not by asking the lines layer again.
    WLCType = lines->WLCType != 0 ? 1 : 0;
    for (int32_t r = first; r < first + count; ++r) {
      BuildRingCache(*lines, r);
      TN_CRing& ring = CRings[r];
      ring.EnvRect = WLCType != 0 ? N_CalcDPartEnvRect(ring.RDCoords.data(), 0, ring.RDCoords.Length())
                                  : N_CalcFPartEnvRect(ring.RFCoords, 0, ring.RFCoords.Length());
      N_UniteFRects(env, ring.EnvRect);
    }
  }
  CItems[itemInd].EnvRect = env;
}

void TN_UContours::BuildRingsCoords() {
  TN_ULines* lines = GetLinesLayer();
  // Without source lines the envelope is marked not set and existing caches are left as they are.
  if (!lines || lines->WrkNumItems == 0) {
    WEnvRect.Left = N_NotAFloat;
    return;
  }
  WLCType = lines->WLCType != 0 ? 1 : 0;
  // Comes before the test of ring 0, so caches filled through CalcItemEnvRect on the way are not
  // built a second time.
  if (WEnvRect.Left == N_NotAFloat) CalcEnvRect();
  if (WrkNumItems == 0 || WrkNumRings() == 0) return;
  // Testing one ring is enough to detect the mark left by ClearRingsCoords, which empties just
  // this ring's caches.
  if (CRings[0].RFCoords.Length() > 0 || CRings[0].RDCoords.Length() > 0) return;
  for (int32_t r = 0, n = WrkNumRings(); r < n; ++r) BuildRingCache(*lines, r);
}

// Appends the source rings and entries behind those in use and shifts the ring starts by the
// distance the entries moved. Ring entries are indices into a lines layer, so they mean the same
// thing here only when both layers use the same one. An empty contour is refused as well.
int32_t TN_UContours::CopyContour(const TN_UContours& other, int32_t itemInd) {
  if (WrkNumItems == 0 && !GetLinesLayer()) SetLinesLayer(other.GetLinesLayer());
  if (GetLinesLayer() != other.GetLinesLayer()) return -1;
  int32_t f0, k;
  other.GetItemInds(itemInd, f0, k);
  if (k == 0) return -1;
  const int32_t s = other.CRings[f0].FirstLineInd;
  // The record after the contour's last ring closes the range, be it the next contour's first ring
  // or the sentinel.
  const int32_t n = other.CRings[int64_t(f0) + k].FirstLineInd - s;
  // the source's records and entries, taken before anything here grows
  // (the source may be this layer)
  const TN_CRings rings = other.CRings.Copy(f0, k);
  const TN_IArray inds = other.RingLineInds.Copy(s, n);
  CheckElemsRoom(k);
  const int32_t e = AddItem();
  const int32_t f = WrkNumRings();
  // Record f is still the old sentinel at this point, and its start is the number of entries in
  // use. Reading it after the loop below would give the start of the first copied ring instead.
  const int32_t d = NumLineInds();
  EnsureRings(int64_t(f) + k + 1);
  EnsureLineInds(int64_t(d) + n);
  if (n > 0) std::memcpy(RingLineInds.data() + d, inds.data(), size_t(n) * 4);
  for (int32_t j = 0; j < k; ++j) {
    CRings[int64_t(f) + j] = rings[j];
    // For example, source entries from s = 4 appended at d = 10 shift by 6, so rings starting at 4
    // and 7 now start at 10 and 13. With n = 6 the sentinel becomes 16.
    CRings[int64_t(f) + j].FirstLineInd += d - s;
  }
  SetNumElems(int64_t(f) + k);
  // Has to precede CalcItemEnvRect, which takes the entry count of the last copied ring from this
  // record.
  SetRingSentinel(f + k, d + n);
  CopyItemCodes(e, &other, itemInd);
  // Gives the new rings fresh caches in place of those that came with the copied records.
  CalcItemEnvRect(e);
  WEnvRect.Left = N_NotAFloat;
  return e;
}

// Walks the rings in stored order, which must put a ring before the rings nested in it, and
// descends a level only below a ring that holds p. Take ring A at level 0, hole B at level 1 and
// island C at level 2. A point in A but not in B leaves deepest at 0 and skips C, giving 0. A
// point in B but not in C ends with deepest 1, giving 2.
int32_t N_DPointInContour(const TN_UContours& layer, int32_t itemInd, const TDPoint& p, TN_ContourHit& hit) {
  P3_ASSERT(itemInd >= 0 && itemInd < layer.WrkNumItems, "Bad ItemInd");
  const TN_CItem& item = layer.CItems[itemInd];
  // The cheap rejection by envelope also returns 2, and hit keeps what the caller had in it.
  if (N_DPointOutCode(p, item.EnvRect) != 0) return 2;
  int32_t first, count;
  layer.GetItemInds(itemInd, first, count);
  int32_t tested = 0;   // the level being tested
  int32_t deepest = -1;  // the level of the deepest ring found to hold p
  int32_t ringInd = -1, level = -1;
  int32_t result = -1;
  for (int32_t r = first; r < first + count && result < 0; ++r) {
    const TN_CRing& ring = layer.CRings[r];
    const int32_t l = int32_t(ring.RFlags & 0xFF);
    level = l;
    if (l > tested) continue;  // nested in a ring that does not hold p
    if (deepest >= l && deepest % 2 == 0) {
      result = 0;  // inside a boundary and outside all of its holes
      break;
    }
    // Going back to this ring's level makes the walk skip its nested rings unless the test below
    // finds p inside and raises the level again.
    tested = l;
    const int32_t at = layer.WLCType != 0
                           ? N_DPointInDRing(ring.RDCoords.data(), ring.RDCoords.Length(), ring.EnvRect, p)
                           : N_DPointInFRing(ring.RFCoords.data(), ring.RFCoords.Length(), ring.EnvRect, p);
    // A point on a ring settles the answer at any level, and the loop condition then ends the
    // walk.
    if (at == 1) {
      ringInd = r - first;
      result = 1;
    } else if (at == 0) {
      ringInd = r - first;
      deepest = l;
      tested = l + 1;
    }
  }
  // Even levels are outer boundaries and odd levels are holes, so the parity of the deepest ring
  // holding p decides. With no such ring the point is outside.
  if (result < 0) result = deepest >= 0 && deepest % 2 == 0 ? 0 : 2;
  if (result != 2) {
    hit.RingInd = ringInd;
    hit.Level = level;
  }
  return result;
}

// ---------------------------------------------------------------- data-tree operations

void TN_UContours::CopyFields(const TN_UDBase* src) {
  if (!src) return;
  TN_UCObjLayer::CopyFields(src);
  // A source of another class contributes just the base fields, and the rings here stay unchanged.
  if (const auto* c = dynamic_cast<const TN_UContours*>(src)) {
    CRings = c->CRings.Copy();  // the records share their caches
    RingLineInds = c->RingLineInds.Copy();
  }
}

bool TN_UContours::SameFields(const TN_UDBase* other, int mask) const {
  const auto* c = dynamic_cast<const TN_UContours*>(other);
  if (!c || !TN_UCObjLayer::SameFields(other, mask)) return false;
  for (int32_t r = 0, n = WrkNumRings(); r < n; ++r) {
    const TN_CRing &a = CRings[r], &b = c->CRings[r];
    // Caches are compared by identity, not by their points, so two layers with equal rings count
    // as different once one of them has rebuilt its caches.
    if (std::memcmp(&a, &b, kRingDataBytes) != 0 || a.RFCoords.Ref() != b.RFCoords.Ref() ||
        a.RDCoords.Ref() != b.RDCoords.Ref())
      return false;
  }
  return N_SameInts(RingLineInds.data(), NumLineInds(), c->RingLineInds.data(), c->NumLineInds());
}

// The sentinel record is kept, hence the extra one, and NumLineInds needs it for the second trim.
void TN_UContours::TrimArrays() {
  TN_UCObjLayer::TrimArrays();
  if (CRings.Length() > int64_t(WrkNumRings()) + 1) CRings.SetLength(int64_t(WrkNumRings()) + 1);
  if (RingLineInds.Length() > NumLineInds()) RingLineInds.SetLength(NumLineInds());
}

void TN_UContours::CompactSelf() { TrimArrays(); }

int64_t TN_UContours::GetSizeInBytes() const {
  // Counts array capacity, spare records included, but not the points held in the ring caches.
  return TN_UCObjLayer::GetSizeInBytes() + 32 * int64_t(CRings.Length()) + 4 * int64_t(RingLineInds.Length()) + 16;
}

void TN_UContours::AddStatInfoToStrings(p3::TStringList& lines, int mode) const {
  TN_UCObjLayer::AddStatInfoToStrings(lines, mode);
  N_CreateLineInfo();
  TN_LineInfo& info = *N_LineInfo;
  info.Init();
  // With no items no line is added below, so the minimum is set by hand.
  if (WrkNumItems == 0) info.MinPoints = 0;
  // the statistics rebuild the caches and envelopes
  auto* self = const_cast<TN_UContours*>(this);
  // Forces a recalculation even when the envelope is set. The method is const yet replaces ring
  // caches, which SameFields can notice.
  self->WEnvRect.Left = N_NotAFloat;
  self->CalcEnvRect();
  int32_t levels[4] = {0, 0, 0, 0};
  int32_t maxLevel = 0;
  TN_DPArray pts;
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    int32_t first, count;
    GetItemInds(i, first, count);
    info.AddItem(count);
    for (int32_t r = first; r < first + count; ++r) {
      const TN_CRing& ring = CRings[r];
      if (WLCType != 0) {
        info.AddLine(ring.RDCoords);
      } else {
        N_FPArrayToDPArray(ring.RFCoords, pts);
        // The length is taken from the ring because pts is a buffer reused from ring to ring.
        info.AddLine(pts.data(), ring.RFCoords.Length());
      }
      const int32_t l = int32_t(ring.RFlags & 0xFF);
      // Levels from 3 up share the last counter: a ring of level 5 adds to levels[3] and still
      // sets the maximum to 5.
      ++levels[std::min(l, 3)];
      maxLevel = std::max(maxLevel, l);
    }
  }
  info.AddToStrings(lines);
  lines.Add("");
  lines.Add(p3::Format("              Max Ring Level: %d", maxLevel));
  lines.Add(p3::Format("     Number of Level 0 Rings: %d", levels[0]));
  lines.Add(p3::Format("     Number of Level 1 Rings: %d", levels[1]));
  lines.Add(p3::Format("     Number of Level 2 Rings: %d", levels[2]));
  lines.Add(p3::Format("   Number of Level >=3 Rings: %d", levels[3]));
}

// The layer owns no coordinates, just caches that the next rebuild would overwrite.
void TN_UContours::ConvCoordsByProc(int32_t, const TN_DPConvFunc&) { P3_ASSERT(false, "Cannot convert UContours!"); }
void TN_UContours::AffConvCoords4(const TN_AffCoefs4&) { P3_ASSERT(false, "Cannot convert UContours!"); }
void TN_UContours::AffConvCoords6(const TN_AffCoefs6&) { P3_ASSERT(false, "Cannot convert UContours!"); }
void TN_UContours::AffConvCoords8(const TN_AffCoefs8&) { P3_ASSERT(false, "Cannot convert UContours!"); }
void TN_UContours::GeoProjCoords(TN_GeoProjPar&, int32_t) { P3_ASSERT(false, "Cannot convert UContours!"); }

// ---------------------------------------------------------------- binary form

namespace {
// A count read from the buffer, checked against the bytes left at size
// bytes an element.
int32_t GetCheckedCount(TN_SerialBuf& sbuf, int32_t size, std::string_view what) {
  int32_t n;
  sbuf.GetInteger(n);
  // The product is taken in 64 bits: 200000000 records of 32 bytes would overflow 32 bits and
  // could pass the test. Checking here also stops a damaged count before memory is reserved for
  // it.
  if (n < 0 || int64_t(n) * size > int64_t(sbuf.WriteOfs) - sbuf.ReadOfs) K_RaiseSBufError(sbuf, what, n);
  return n;
}
}  // namespace

void TN_UContours::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  // The array lengths are written as the stored counts, so spare capacity must go first. Five
  // rings then give 6 records and 192 bytes.
  TrimArrays();
  TN_UCObjLayer::AddFieldsToSBuf(sbuf);
  const int32_t nr = CRings.Length();
  sbuf.AddInteger(nr);
  uint8_t rec[kRingBytes] = {};  // the cache bytes stay zero
  for (int32_t r = 0; r < nr; ++r) {
    std::memcpy(rec, &CRings[r], kRingDataBytes);
    sbuf.AddBytes(kRingBytes, rec);
  }
  const int32_t m = RingLineInds.Length();
  sbuf.AddInteger(m);
  if (m > 0) sbuf.AddBytes(m * 4, RingLineInds.data());
}

void TN_UContours::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  // The base part comes first because it supplies the ring total that the record count is checked
  // against.
  TN_UCObjLayer::GetFieldsFromSBuf(sbuf);
  GuardedLoad([&] {
    const int32_t nr = GetCheckedCount(sbuf, kRingBytes, "NumRings");
    if (nr != int64_t(NumElems()) + 1)
      N_RaiseLayerLoad(p3::Format("Ring records %d for %d rings", nr, NumElems()));
    CRings = TN_CRings();
    CRings.SetLength(nr);
    uint8_t rec[kRingBytes];
    for (int32_t r = 0; r < nr; ++r) {
      sbuf.GetBytes(kRingBytes, rec);
      TN_CRing& ring = CRings[r];
      // Fields are copied one by one and the last 8 bytes ignored, since in memory they are array
      // handles and must not be filled from stored data.
      std::memcpy(&ring.EnvRect, rec, sizeof ring.EnvRect);
      std::memcpy(&ring.RFlags, rec + 16, 4);
      std::memcpy(&ring.FirstLineInd, rec + 20, 4);
    }
    const int32_t m = GetCheckedCount(sbuf, 4, "NumRingLineInds");
    RingLineInds = TN_IArray();
    RingLineInds.SetLength(m);
    if (m > 0) sbuf.GetBytes(m * 4, RingLineInds.data());
    // This test and the next two show that the starts begin at 0, rise strictly and end at m, so
    // each ring's range is non-empty and lies inside RingLineInds. With m = 5, starts 0, 3, 5 pass
    // and 0, 3, 3 fail.
    if (CRings[0].FirstLineInd != 0) N_RaiseLayerLoad("Ring 0 does not start at entry 0");
    for (int32_t r = 0; r + 1 < nr; ++r)
      if (CRings[int64_t(r) + 1].FirstLineInd <= CRings[r].FirstLineInd)
        N_RaiseLayerLoad(p3::Format("Ring %d has no lines", r));
    if (CRings[nr - 1].FirstLineInd != m)
      N_RaiseLayerLoad(p3::Format("Ring sentinel entries %d, stored %d", CRings[nr - 1].FirstLineInd, m));
    for (int32_t j = 0; j < m; ++j)
      if (RingLineInds[j] < 0) N_RaiseLayerLoad(p3::Format("Bad ring line %d", RingLineInds[j]));
    CRings[nr - 1].RFlags = 0;
    CRings[nr - 1].EnvRect = kNotSetRect;
  });
}

// ---------------------------------------------------------------- text form

bool TN_UContours::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UCObjLayer::AddFieldsToText(sbuf, addObjFlags);
  const int32_t nr = WrkNumRings();
  // Left out when zero, which is also what the reader assumes when the attribute is missing.
  if (nr != 0) sbuf.AddTagAttr("WrkNumRings", nr);
  sbuf.NewLine();
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    AddItemHeaderToText(sbuf, i, "*");
    sbuf.NewLine();
    const int32_t first = int32_t(CItems[i].FirstIndFlags & N_CItemIndMask);
    // The next item's start ends this one, and the item sentinel does so for the last. The mask
    // strips the flag bits that share the word.
    const int32_t end = int32_t(CItems[int64_t(i) + 1].FirstIndFlags & N_CItemIndMask);
    for (int32_t r = first; r < end; ++r) {
      int32_t f, n;
      GetRingLineInds(r, f, n);
      // A level 1 ring of three lines gives "$0001 3" when no other flag bits are set.
      sbuf.AddToken(p3::Format(" $%.4x %d", CRings[r].RFlags, n), true);
      if (n > 0) sbuf.AddValues(n, 4, RingLineInds.data() + f, 0, 10);
      sbuf.NewLine();
    }
  }
  sbuf.AddToken("_End_of_Array_", true);
  sbuf.NewLine();
  return true;
}

int TN_UContours::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  // Asked before the base attributes are read and reported inside the guarded part.
  const bool noContent = K_TextElemIsEmpty();
  TN_UCObjLayer::GetFieldsFromText(sbuf);
  GuardedLoad([&] {
    if (noContent) N_RaiseLayerLoad("The element has no content");
    int32_t ni = 0, nr = 0;
    N_GetTypedAttr(sbuf, "WrkNumItems", &ni, 0, 0);
    N_GetTypedAttr(sbuf, "WrkNumRings", &nr, 0, 0);
    // an item takes a header line, a ring at least its flags and one entry
    if (ni < 0 || ni > TextRoom(sbuf, 8)) N_RaiseLayerLoad(p3::Format("Wrong WrkNumItems %d in the text", ni));
    if (nr < 0 || nr > TextRoom(sbuf, 6)) N_RaiseLayerLoad(p3::Format("Wrong WrkNumRings %d in the text", nr));
    DeclaredItems = ni;
    CItems = TN_CItems();
    CRings = TN_CRings();
    RingLineInds = TN_IArray();
    // The declared counts and the estimate of three lines a ring only reserve room. The real
    // numbers come from the contours read below, and the arrays grow when the estimate is short.
    InitItems(ni, nr, 3 * nr);
    int32_t m = 0;  // line entries read
    TN_IArray codesBuf;
    const auto number = [&sbuf](const char* what) {
      const std::string_view tok = sbuf.GetTokenView();
      int32_t v;
      if (!p3::TryStrToInt(tok, v))
        N_RaiseLayerLoad(sbuf.AddErrLineInfo(p3::Format("Bad %s \"%s\" in line", what, std::string(tok))));
      return v;
    };
    for (;;) {
      int32_t k;
      if (GetItemHeaderFromText(sbuf, k, nullptr, &codesBuf) < 0) break;
      const int32_t c = NumElems();
      if (k > TextRoom(sbuf, 4)) N_RaiseLayerLoad(sbuf.AddErrLineInfo(p3::Format("Too many rings %d in line", k)));
      CheckElemsRoom(k);
      SetNumElems(int64_t(c) + k);
      EnsureRings(int64_t(c) + k + 1);
      for (int32_t r = c; r < c + k; ++r) {
        // The reference stays valid through the loop body because EnsureRings has already run and
        // only RingLineInds can grow here.
        TN_CRing& ring = CRings[r];
        ring.EnvRect = kNotSetRect;
        ring.RFCoords = TN_FPArray();
        ring.RDCoords = TN_DPArray();
        ring.RFlags = uint32_t(number("ring flags"));
        const int32_t n = number("ring line count");
        // The upper bound counts two characters an entry, a digit and a separator, so an absurd
        // count fails before memory is reserved.
        if (n < 1 || n > TextRoom(sbuf, 2))
          N_RaiseLayerLoad(sbuf.AddErrLineInfo(p3::Format("Bad ring line count %d in line", n)));
        ring.FirstLineInd = m;
        EnsureLineInds(int64_t(m) + n);
        for (int32_t j = 0; j < n; ++j) {
          const int32_t v = number("ring line");
          if (v < 0) N_RaiseLayerLoad(sbuf.AddErrLineInfo(p3::Format("Bad ring line %d in line", v)));
          RingLineInds[m++] = v;
        }
      }
    }
    // Until this record is written the last ring has no end and NumLineInds is meaningless, so it
    // must come before TrimArrays.
    SetRingSentinel(NumElems(), m);
    WEnvRect.Left = N_NotAFloat;
    TrimArrays();
    if (WFlags & N_cofIgnoreTextInds) {
      WrkIsSparse = false;
      // The flag applies to one load and is cleared once used.
      WFlags &= ~uint32_t(N_cofIgnoreTextInds);
    }
  });
  return 0;
}
