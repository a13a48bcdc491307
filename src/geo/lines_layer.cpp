// TN_ULinesItem and TN_ULines: set-up, item and part access, PutItem,
// copies, compaction, envelopes, conversions and the binary and text forms.
//
// Binary form: the layer base part (layer_storage.cpp), then FCoords (count,
// 8 bytes a slot) and DCoords (count, 16 bytes a slot); the parts headers
// are inside the slots. The loader checks every header against its run.
// Text form: the base attributes, "WrkNumPoints" and "WrkCoordsFmt"; per
// item with parts a header line (marker = number of parts) and its parts
// in the layout (0 numbered point lines, each part and the item closed by
// "_End_of_Array_"; 1 and 2 five points a line, one-part items only); one
// "_End_of_Array_" after the last item.
#include "geo/lines_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/binary_buffer.h"
#include "base/byte_blocks.h"
#include "base/text_buffer.h"
#include "geo/line_statistics.h"
#include "geo/parts_header.h"
#include "geo/projections.h"
#include "geo/rings.h"
#include "geom/envelopes.h"
#include "geom/point_arrays.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/format.h"
#include "tree/binary_archive.h"
#include "tree/text_archive.h"

namespace {
// Item flag bits the lines layer leaves to other users: kept by copies,
// compaction and the text form.
constexpr uint32_t kOtherItemFlags = N_CItemFlagsMask & ~(N_CItemPartsHeader | N_CItemEmpty);
}  // namespace

// ---------------------------------------------------------------- TN_ULinesItem

TN_ULinesItem::TN_ULinesItem(int32_t lcType) : ItemLCType(lcType) { Init(); }

// Array lengths are kept, so one buffer can serve many items without new allocations. Part k spans
// PartEnds[k] to PartEnds[k + 1], which is why entry 0 must be 0: parts of 2 and 3 points give 0,
// 2, 5.
void TN_ULinesItem::Init() {
  NumParts = 0;
  NumPoints = 0;
  if (PartEnds.Length() < 1) PartEnds.SetLength(1);
  PartEnds[0] = 0;
}

// Makes room and leaves NumPoints and NumParts alone; the callers raise them after copying the
// points, so an exception while growing leaves the parts stored so far intact.
void TN_ULinesItem::OpenPart(int32_t count) {
  if (count < 0) count = 0;
  const int32_t total = p3::CheckedAdd32(NumPoints, count);
  // The leading 0, the ends of the present parts and the new end are needed: with 2 parts stored
  // that makes 4 entries.
  if (PartEnds.Length() < NumParts + 2)
    PartEnds.SetLength(N_NewCapacity(PartEnds.Length(), p3::CheckedAdd32(NumParts, 2)));
  if (ItemLCType == 0) {
    if (FCoords.Length() < total) FCoords.SetLength(N_NewCapacity(FCoords.Length(), total));
  } else if (DCoords.Length() < total) {
    DCoords.SetLength(N_NewCapacity(DCoords.Length(), total));
  }
}

void TN_ULinesItem::AddPartFCoords(const TN_FPArray& src, int32_t first, int32_t count) {
  if (count < 0) count = 0;
  // The last index is formed in 64 bits so a large first cannot wrap around. Both ends are checked
  // because either can be wrong alone: first = -1 with count = 3 has a valid last index of 1.
  if (count > 0) p3::CheckIndex(int64_t(first) + count - 1, src.Length());
  if (count > 0) p3::CheckIndex(first, src.Length());
  OpenPart(count);
  if (ItemLCType == 0) {
    if (count > 0) std::memcpy(FCoords.data() + NumPoints, src.data() + first, size_t(count) * sizeof(TFPoint));
  } else {
    if (count > 0) N_CopyFPointsToDPArray(src, first, DCoords, NumPoints, count);
  }
  NumPoints += count;
  // An empty part repeats the previous end and still counts as a part.
  PartEnds[++NumParts] = NumPoints;
}

// src may be null when count is 0 or less, as nothing is read from it then.
void TN_ULinesItem::AddPartDPoints(const TDPoint* src, int32_t count) {
  if (count < 0) count = 0;
  OpenPart(count);
  if (ItemLCType == 0) {
    if (count > 0) N_CopyDPointsToFPArray(src, 0, FCoords, NumPoints, count);
  } else {
    if (count > 0) std::memcpy(DCoords.data() + NumPoints, src, size_t(count) * sizeof(TDPoint));
  }
  NumPoints += count;
  PartEnds[++NumParts] = NumPoints;
}

void TN_ULinesItem::AddPartDCoords(const TN_DPArray& src, int32_t first, int32_t count) {
  if (count < 0) count = 0;
  if (count > 0) p3::CheckIndex(int64_t(first) + count - 1, src.Length());
  if (count > 0) p3::CheckIndex(first, src.Length());
  // The range was not checked for an empty part, so no pointer is formed from first.
  AddPartDPoints(count > 0 ? src.data() + first : nullptr, count);
}

// Appends to what the buffer already holds; callers wanting a fresh item call Init first. Reading
// moves the layer's part cursor, so a cursor position set earlier is lost.
void TN_ULinesItem::AddLayerParts(TN_ULines& layer, int32_t item, int32_t count, int32_t firstPart) {
  if (count <= 0) return;
  int32_t n;
  const uint8_t* h = layer.GetItemPartsHeader(item, n);
  if (n == 0) return;
  // a line without header answers every part index with its whole run
  if (count > n - firstPart) count = n - firstPart;
  for (int32_t k = firstPart; k < firstPart + count; ++k) {
    int32_t c, f;
    // Relies on the cursor that GetItemPartsHeader has just placed on the item's run; nothing in
    // this loop may move it.
    layer.GetPartInds(h, k, c, f);
    if (layer.WLCType == 0) AddPartFCoords(layer.FCoords, f, c);
    else AddPartDCoords(layer.DCoords, f, c);
  }
}

void TN_ULinesItem::SetSegmOrRect(const TDPoint& p1, const TDPoint& p2, int32_t mode) {
  Init();
  if (mode == 0) {
    const TDPoint pts[2] = {p1, p2};
    AddPartDPoints(pts, 2);
  } else if (mode == 1) {
    // The first point is repeated to close the outline. Corners (1, 2) and (5, 7) give (1, 2), (5,
    // 2), (5, 7), (1, 7), (1, 2).
    const TDPoint pts[5] = {p1, {p2.X, p1.Y}, p2, {p1.X, p2.Y}, p1};
    AddPartDPoints(pts, 5);
  } else {
    // Other modes leave one part without points, which PutItem stores as an item, unlike a buffer
    // with no parts.
    AddPartDPoints(nullptr, 0);
  }
}

// ---------------------------------------------------------------- set-up

const TN_UDClassRef TN_ULines::ClassRef = {"TN_ULines", &TN_ULines::NewInstance};

TN_ULines::TN_ULines() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | N_ULinesCI;
  InitItems(0, 0);
}

TN_ULines* TN_ULines::CreateOfType(int32_t lcType, std::string_view name) {
  auto* l = new TN_ULines;
  // The type can still be set here because the constructor has asked for no slots; later changes
  // need the coordinates stored again, as CopyContent does.
  l->WLCType = lcType;
  l->ObjName = std::string(name);
  return l;
}

TN_ULines* TN_ULines::CreateLike(const TN_ULines& other) {
  auto* l = new TN_ULines;
  l->ObjName = other.ObjName.str();
  l->ObjAliase = other.ObjAliase;
  l->WLCType = other.WLCType;
  // The type must be set before this call, which allocates the array that WLCType selects. The
  // larger length is taken since one of the two arrays is normally empty.
  l->InitItems(p3::CheckedAdd32(other.WrkNumItems, 10), std::max(other.FCoords.Length(), other.DCoords.Length()));
  return l;
}

// Keeps the array of the current type when it is long enough and drops the other one, so a layer
// holds coordinates in one precision.
void TN_ULines::InitItems(int32_t numItems, int32_t numSlots) {
  TN_UCObjLayer::InitItems(numItems);
  CurPartPtr = nullptr;
  if (WLCType == 0) {
    DCoords = TN_DPArray();
    if (FCoords.Length() < numSlots) {
      FCoords = TN_FPArray();
      FCoords.SetLength(numSlots);
    }
  } else {
    FCoords = TN_FPArray();
    if (DCoords.Length() < numSlots) {
      DCoords = TN_DPArray();
      DCoords.SetLength(numSlots);
    }
  }
}

void TN_ULines::ClearContent() {
  TN_UCObjLayer::ClearContent();
  FCoords = TN_FPArray();
  DCoords = TN_DPArray();
  CurPartFirstInd = CurPartNumInds = 0;
  CurPartPtr = nullptr;
}

// Growth can move the array, so pointers from SlotPtr and part headers must be taken again
// afterwards.
void TN_ULines::EnsureSlots(int64_t n) {
  if (WLCType == 0) {
    if (FCoords.Length() < n) FCoords.SetLength(N_NewCapacity(FCoords.Length(), int32_t(n)));
  } else if (DCoords.Length() < n) {
    DCoords.SetLength(N_NewCapacity(DCoords.Length(), int32_t(n)));
  }
}

uint8_t* TN_ULines::SlotPtr(int32_t slot) {
  return WLCType == 0 ? reinterpret_cast<uint8_t*>(FCoords.data() + slot)
                      : reinterpret_cast<uint8_t*>(DCoords.data() + slot);
}

const uint8_t* TN_ULines::SlotPtr(int32_t slot) const {
  return WLCType == 0 ? reinterpret_cast<const uint8_t*>(FCoords.data() + slot)
                      : reinterpret_cast<const uint8_t*>(DCoords.data() + slot);
}

int TN_ULines::GetImgInd() const { return WLCType != 0 ? 18 : 2; }

// Takes over the other layer's content while this layer keeps its own name, alias, info text and
// coordinate type. CopyAllFields overwrites those four, hence the saving before it and the
// restoring after it.
void TN_ULines::CopyContent(const TN_ULines* other) {
  if (!other) return;
  const std::string name = ObjName.str();
  const p3::HString alias = ObjAliase, info = ObjInfo;
  const int32_t type = WLCType;
  CopyAllFields(other);
  ObjName = name;
  ObjAliase = alias;
  ObjInfo = info;
  // Must be back in place before InitItems and PutItem, which choose the array and the slot size
  // by it.
  WLCType = type;
  CurPartPtr = nullptr;
  if (type == other->WLCType) {
    FCoords = other->FCoords.Copy();
    DCoords = other->DCoords.Copy();
    return;
  }
  // the slots of the other size cannot be converted one by one: the parts
  // headers differ by slot size, so every item is stored again (at its index)
  auto* src = const_cast<TN_ULines*>(other);  // reading moves only its part cursor
  const int32_t n = other->WrkNumItems;
  InitItems(n, other->NumElems());
  TN_ULinesItem buf(type);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t np = src->GetNumParts(i);
    if (np == 0) {
      // An empty item still takes a record, otherwise the items after it would move to lower
      // indices.
      SetEmptyFlags(AddItem(), 1);
      continue;
    }
    buf.Init();
    buf.AddLayerParts(*src, i, np, 0);
    const int32_t j = PutItemWithCodes(buf, -1, i, other);
    // PutItem has just set the header bit to suit the new slot size, so that bit and the empty bit
    // are not taken from the source.
    CItems[j].FirstIndFlags |= other->CItems[i].FirstIndFlags & kOtherItemFlags;
  }
}

// ---------------------------------------------------------------- items and parts

uint8_t* TN_ULines::GetItemPartsHeader(int32_t itemInd, int32_t& numParts) {
  P3_ASSERT(itemInd >= 0 && itemInd < WrkNumItems, "Bad ItemInd");
  const TN_CItem* it = CItems.data();
  const uint32_t w = it[itemInd].FirstIndFlags;
  // The cursor is left untouched for an empty item, so callers must test numParts before they use
  // GetPartInds.
  if (w & N_CItemEmpty) {
    numParts = 0;
    return nullptr;
  }
  CurPartFirstInd = int32_t(w & N_CItemIndMask);
  // The run ends where the next record begins, so a record is needed after the last item as well.
  // Start indices 10 and 17 give 7 slots, header slots included.
  CurPartNumInds = int32_t(it[itemInd + 1].FirstIndFlags & N_CItemIndMask) - CurPartFirstInd;
  if (!(w & N_CItemPartsHeader)) {
    numParts = 1;
    return nullptr;
  }
  // The header lies inside the coordinate array, so the returned pointer is good only until that
  // array grows or is replaced.
  uint8_t* h = SlotPtr(CurPartFirstInd);
  numParts = N_GetPartsHeaderInt(h, 0);
  return h;
}

// Depends on the cursor still being at the start of the item's run. GetPartDCoords moves it to a
// single part, so a loop that keeps a header pointer must not call that method in between.
void TN_ULines::GetPartInds(const uint8_t* header, int32_t partInd, int32_t& count, int32_t& first) const {
  if (!header) {
    count = CurPartNumInds;
    first = CurPartFirstInd;
    return;
  }
  const int32_t n = N_GetPartsHeaderInt(header, 0);
  P3_ASSERT(partInd >= 0 && partInd < n, "Bad PartInd");
  // Integer 0 of the header is the part count, followed by n + 1 offsets from the run's start.
  // With values 2, 2, 5, 9 and a run at slot 100, part 1 has 9 - 5 = 4 points from slot 105.
  const int32_t o = N_GetPartsHeaderInt(header, partInd + 1);
  count = N_GetPartsHeaderInt(header, partInd + 2) - o;
  first = CurPartFirstInd + o;
}

void TN_ULines::GetItemPartInds(int32_t itemInd, int32_t partInd, int32_t& count, int32_t& first) {
  int32_t n;
  const uint8_t* h = GetItemPartsHeader(itemInd, n);
  if (n == 0) {
    count = 0;
    // The negative index tells an empty item from a part that merely has no points.
    first = -1;
    return;
  }
  GetPartInds(h, partInd, count, first);
}

int32_t TN_ULines::GetNumParts(int32_t itemInd) {
  int32_t n;
  GetItemPartsHeader(itemInd, n);
  return n;
}

void TN_ULines::GetPartDCoords(int32_t itemInd, int32_t partInd, TN_DPArray& res) {
  int32_t count, first;
  GetItemPartInds(itemInd, partInd, count, first);
  if (res.Length() != count) res.SetLength(count);
  if (first < 0) {
    CurPartPtr = nullptr;
    return;
  }
  // The cursor now covers this one part instead of the whole run; ConvertParts takes its write
  // position from here.
  CurPartFirstInd = first;
  CurPartNumInds = count;
  CurPartPtr = SlotPtr(first);
  if (count == 0) return;
  if (WLCType == 0) N_CopyFPointsToDPArray(FCoords, first, res, 0, count);
  else std::memcpy(res.data(), DCoords.data() + first, size_t(count) * sizeof(TDPoint));
}

// Rebuilds the whole item in a buffer, with the parts before, the new part and the parts after,
// and stores it again. Both indices are updated for the caller, since a longer line can move to a
// new record.
void TN_ULines::SetPartDCoords(int32_t& itemInd, int32_t& partInd, int32_t count, const TN_DPArray& src) {
  // A negative count stands for all points of src.
  if (count < 0) count = src.Length();
  TN_ULinesItem buf(WLCType);
  if (itemInd == -1 || itemInd == WrkNumItems) {
    buf.AddPartDCoords(src, 0, count);
    itemInd = PutItem(buf, -1);
    partInd = 0;
  } else {
    const int32_t n = GetNumParts(itemInd);
    // Either value means a new part behind the existing ones.
    if (partInd == -1 || partInd > n) partInd = n;
    buf.AddLayerParts(*this, itemInd, partInd, 0);
    buf.AddPartDCoords(src, 0, count);
    // With 4 parts and partInd = 1, one part was copied before the new one and 4 - 1 - 1 = 2
    // follow from index 2. The replaced part itself is skipped.
    if (partInd < n - 1) buf.AddLayerParts(*this, itemInd, n - partInd - 1, partInd + 1);
    itemInd = PutItem(buf, itemInd);
  }
  CalcItemEnvRect(itemInd);
  int32_t c, f;
  // Looked up again because PutItem may have moved the item, changed its header size or
  // reallocated the slots.
  GetItemPartInds(itemInd, partInd, c, f);
  CurPartNumInds = c;
  CurPartFirstInd = f;
  CurPartPtr = SlotPtr(f);
}

TDPoint TN_ULines::GetDPoint(int32_t slot) const {
  if (WLCType == 0) return N_FPToDP(FCoords[slot]);
  return DCoords[slot];
}

void TN_ULines::SetDPoint(int32_t slot, const TDPoint& p) {
  if (WLCType == 0) FCoords[slot] = N_DPToFP(p);
  else DCoords[slot] = p;
}

// Stores the buffer as one item and returns its index. With -1 it appends; otherwise it reuses the
// item's run if the line fits, and if not it empties the old record and appends a new one. Callers
// must go on with the returned index, which is -1 when the buffer has no parts.
int32_t TN_ULines::PutItem(const TN_ULinesItem& buf, int32_t itemInd) {
  const int32_t n = buf.NumParts, t = buf.NumPoints, p = SlotSize();
  if (n <= 0) {
    // The record stays, marked empty, so the indices of other items do not change.
    if (itemInd != -1) SetEmptyFlags(itemInd, 1);
    return -1;
  }
  // the header in a zeroed work block of whole slots
  const TN_PartsHeaderSize size = N_PartsHeaderSize(n, t, p);
  // Zeroed so that the bytes behind the last offset are defined: SameFields compares whole slots
  // byte by byte.
  std::vector<uint8_t> header(size_t(size.Slots) * size_t(p), 0);
  int32_t hs = N_PutPartsHeader(header.data(), buf.PartEnds.data(), n, p);
  int32_t f;
  bool append = itemInd == -1;
  std::vector<int32_t> movedCodes;
  if (!append) {
    P3_ASSERT(itemInd >= 0 && itemInd < WrkNumItems, "Bad ItemInd");
    f = int32_t(CItems[itemInd].FirstIndFlags & N_CItemIndMask);
    int32_t c;
    if (itemInd == WrkNumItems - 1) {
      // the last item's run is fitted to the line: it always stays in place
      const int64_t end = int64_t(f) + t + (n > 1 ? hs : 0);
      // Moving the end first makes the run exactly as long as needed. With f = 100, t = 5 and a
      // two-part header of 2 slots, the end is 107 and c is 7.
      SetNumElems(end);
      EnsureSlots(end);
      c = int32_t(end - f);
    } else {
      int32_t first;
      // An inner item cannot grow, as the next item's slots follow directly.
      GetItemInds(itemInd, first, c);
    }
    // Without a header the point count is the run length, so a single part may omit it only when
    // it fills the run exactly. With c = 10 and hs = 1, a part of 10 points is stored bare, one of
    // 9 or fewer goes behind a header, and one of 11 has to move.
    if (c < hs + t && !(n == 1 && c == t)) {
      int32_t nc;
      const int32_t* codes = GetPItemCodes(itemInd, nc);
      // Copied out before the records change, since the pointer refers to the layer's own code
      // storage.
      movedCodes.assign(codes, codes + nc);
      // The old slots stay behind unused until CompactSelf stores the lines again.
      SetEmptyFlags(itemInd, 1);
      append = true;
    } else if (n == 1 && c == t) {
      hs = 0;
    }
  }
  if (append) {
    // A new run is cut to the exact length, so a single part needs no header.
    if (n == 1) hs = 0;
    // Tested in 64 bits before a record is added and before the sum is narrowed to 32 bits.
    CheckElemsRoom(int64_t(hs) + t);
    const int32_t moved = itemInd;
    itemInd = AddItem();
    // The new run starts at the present end of the used slots; the array is grown before that end
    // is moved.
    f = NumElems();
    EnsureSlots(int64_t(f) + hs + t);
    SetNumElems(int64_t(f) + hs + t);
    if (moved != -1 && !movedCodes.empty()) SetItemCodes(itemInd, movedCodes.data(), int32_t(movedCodes.size()));
  }
  if (hs > 0) std::memcpy(SlotPtr(f), header.data(), size_t(hs) * size_t(p));
  // Taken after AddItem, which may reallocate the records.
  TN_CItem& it = CItems[itemInd];
  // Replaces the whole word: this clears the empty bit of a reused item and drops flags of other
  // users. Callers that need those flags put them back afterwards.
  it.FirstIndFlags = uint32_t(f) | (hs > 0 ? uint32_t(N_CItemPartsHeader) : 0u);
  f += hs;
  if (t <= 0) {
    // This value in Left marks an envelope that is not set.
    it.EnvRect.Left = N_NotAFloat;
  } else {
    it.EnvRect = buf.ItemLCType == 0 ? N_CalcFPartEnvRect(buf.FCoords, 0, t) : N_CalcDPartEnvRect(buf.DCoords.data(), 0, t);
    // The layer envelope only grows here. The extent of a replaced line remains in it until the
    // envelopes are calculated anew.
    N_UniteFRects(WEnvRect, it.EnvRect);
    // The parts lie back to back in the buffer, so one copy moves them all; the offsets in the
    // header keep them apart. The other two branches convert between precisions.
    if (buf.ItemLCType == WLCType) std::memcpy(SlotPtr(f), buf.ItemLCType == 0 ? static_cast<const void*>(buf.FCoords.data()) : buf.DCoords.data(), size_t(t) * size_t(p));
    else if (WLCType == 0) N_CopyDPointsToFPArray(buf.DCoords.data(), 0, FCoords, f, t);
    else N_CopyFPointsToDPArray(buf.FCoords, 0, DCoords, f, t);
  }
  return itemInd;
}

int32_t TN_ULines::PutItemWithCodes(const TN_ULinesItem& buf, int32_t itemInd, int32_t srcItem,
                                    const TN_UCObjLayer* srcLayer) {
  int32_t nc;
  const int32_t* p = srcLayer->GetPItemCodes(srcItem, nc);
  // A copy is needed because srcLayer may be this very layer, whose code storage PutItem can
  // change.
  const std::vector<int32_t> codes(p, p + nc);
  const int32_t res = PutItem(buf, itemInd);
  if (res >= 0) SetItemCodes(res, codes.data(), nc);
  return res;
}

// ---------------------------------------------------------------- layer operations

void TN_ULines::CopyFields(const TN_UDBase* src) {
  if (!src) return;
  TN_UCObjLayer::CopyFields(src);
  CurPartPtr = nullptr;
  // A source of another class passes on just the base fields. The arrays are copied here, whereas
  // AssignContentByRef shares them.
  if (const auto* l = dynamic_cast<const TN_ULines*>(src)) {
    FCoords = l->FCoords.Copy();
    DCoords = l->DCoords.Copy();
  }
}

bool TN_ULines::SameFields(const TN_UDBase* other, int mask) const {
  const auto* l = dynamic_cast<const TN_ULines*>(other);
  if (!l || !TN_UCObjLayer::SameFields(other, mask)) return false;
  // Only the used slots count; spare capacity may differ. Headers are compared too, so equal lines
  // stored with and without a header are different.
  const int32_t n = NumElems();
  if (WLCType == 0)
    return n <= 0 || (l->FCoords.Length() >= n && FCoords.Length() >= n &&
                      std::memcmp(FCoords.data(), l->FCoords.data(), size_t(n) * sizeof(TFPoint)) == 0);
  return n <= 0 || (l->DCoords.Length() >= n && DCoords.Length() >= n &&
                    std::memcmp(DCoords.data(), l->DCoords.data(), size_t(n) * sizeof(TDPoint)) == 0);
}

void TN_ULines::AddItemHeaderToText(TK_SerialTextBuf& sbuf, int32_t itemInd, std::string_view marker) const {
  if (marker != "1" || !(CItems[itemInd].FirstIndFlags & N_CItemPartsHeader)) {
    TN_UCObjLayer::AddItemHeaderToText(sbuf, itemInd, marker);
    return;
  }
  // a one-part line shows its flags without the header bit; the record is
  // changed for the one call only
  auto& w = const_cast<TN_CItem&>(CItems[itemInd]).FirstIndFlags;
  w &= ~uint32_t(N_CItemPartsHeader);
  try {
    TN_UCObjLayer::AddItemHeaderToText(sbuf, itemInd, marker);
  } catch (...) {
    // The bit must come back on this path as well: without it the header slots would be read as
    // points.
    w |= N_CItemPartsHeader;
    throw;
  }
  w |= N_CItemPartsHeader;
}

void TN_ULines::AssignContentByRef(const TN_UCObjLayer* other) {
  TN_UCObjLayer::AssignContentByRef(other);
  // The pointer refers to the array that is being given up.
  CurPartPtr = nullptr;
  if (const auto* l = dynamic_cast<const TN_ULines*>(other)) {
    FCoords = l->FCoords;
    DCoords = l->DCoords;
  }
}

void TN_ULines::TrimArrays() {
  TN_UCObjLayer::TrimArrays();
  const int32_t n = NumElems();
  if (FCoords.Length() > n) FCoords.SetLength(n);
  if (DCoords.Length() > n) DCoords.SetLength(n);
  // Shortening may reallocate the slots, so the old pointer cannot be kept.
  CurPartPtr = nullptr;
}

// Stores the remaining lines in a new layer and takes over its arrays, which closes the gaps left
// by moved and emptied items. Item indices can change, so indices kept outside are no longer
// valid.
void TN_ULines::CompactSelf() {
  if (!WrkIsSparse) {
    TrimArrays();
    return;
  }
  TN_ULines* fresh = NewEmptyCopy(WrkNumItems, NumElems());
  TN_ULinesItem buf(WLCType);
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    const int32_t n = GetNumParts(i);
    // Empty items are dropped: in the sequence line, empty, line the last one moves from index 2
    // to 1.
    if (n == 0) continue;
    buf.Init();
    buf.AddLayerParts(*this, i, n, 0);
    const int32_t j = fresh->PutItemWithCodes(buf, -1, i, this);
    fresh->CItems[j].FirstIndFlags |= CItems[i].FirstIndFlags & kOtherItemFlags;
  }
  fresh->WrkIsSparse = false;
  fresh->TrimArrays();
  AssignContentByRef(fresh);
  // The arrays are already shared with this layer, so they outlive the temporary one.
  TN_UDBase::ReleaseRef(fresh, nullptr);
}

int64_t TN_ULines::GetSizeInBytes() const {
  return TN_UCObjLayer::GetSizeInBytes() + 8 * int64_t(FCoords.Length()) + 16 * int64_t(DCoords.Length()) + 16;
}

void TN_ULines::AddStatInfoToStrings(p3::TStringList& lines, int mode) const {
  TN_UCObjLayer::AddStatInfoToStrings(lines, mode);
  N_CreateLineInfo();
  TN_LineInfo& info = *N_LineInfo;
  // The collector is shared, so figures of an earlier report have to go first.
  info.Init();
  // With no line to lower it, the minimum would be printed as 2147483647.
  if (WrkNumItems == 0) info.MinPoints = 0;
  // reading parts moves the current-part cursor, nothing else
  auto* self = const_cast<TN_ULines*>(this);
  TN_DPArray pts;
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    const int32_t numParts = self->GetNumParts(i);
    info.AddItem(numParts);
    for (int32_t k = 0; k < numParts; ++k) {
      self->GetPartDCoords(i, k, pts);
      info.AddLine(pts);
    }
  }
  info.AddToStrings(lines);
}

void TN_ULines::CalcItemEnvRect(int32_t itemInd) {
  TFRect& env = CItems[itemInd].EnvRect;
  // Marked as not set so the union starts from the first part and the old extent is forgotten.
  env.Left = N_NotAFloat;
  int32_t n;
  const uint8_t* h = GetItemPartsHeader(itemInd, n);
  for (int32_t k = 0; k < n; ++k) {
    int32_t c, f;
    GetPartInds(h, k, c, f);
    // Taken part by part, which keeps the header slots from being read as coordinates.
    const TFRect r = WLCType == 0 ? N_CalcFPartEnvRect(FCoords, f, c) : N_CalcDPartEnvRect(DCoords.data(), f, c);
    N_UniteFRects(CItems[itemInd].EnvRect, r);
  }
  N_UniteFRects(WEnvRect, CItems[itemInd].EnvRect);
}

namespace {
// Every part of every item through conv (a part array in, its converted
// points out, of the same count), written back in place; then the envelopes.
template <class Conv>
void ConvertParts(TN_ULines& l, Conv&& conv) {
  TN_DPArray a, b;
  for (int32_t i = 0; i < l.WrkNumItems; ++i) {
    const int32_t n = l.GetNumParts(i);
    for (int32_t k = 0; k < n; ++k) {
      l.GetPartDCoords(i, k, a);
      // GetPartDCoords has just put the cursor on this part. The two values are kept because conv
      // runs before they are used.
      const int32_t first = l.CurPartFirstInd, count = l.CurPartNumInds;
      conv(a, b);
      // Writes back just the part's own slots, so headers and offsets remain valid; this is why
      // conv must return as many points as it got. In a single-precision layer the results are
      // rounded on storing.
      for (int32_t j = 0; j < count; ++j) l.SetDPoint(first + j, b[j]);
    }
  }
  l.CalcEnvRect();
}
}  // namespace

void TN_ULines::ConvCoordsByProc(int32_t param, const TN_DPConvFunc& func) {
  ConvertParts(*this, [&](const TN_DPArray& a, TN_DPArray& b) {
    b.SetLength(a.Length());
    for (int32_t j = 0; j < a.Length(); ++j) func(a[j], param, b[j]);
  });
}

void TN_ULines::AffConvCoords4(const TN_AffCoefs4& coefs) {
  ConvertParts(*this, [&](const TN_DPArray& a, TN_DPArray& b) { N_AffConv4DPArray(coefs, a, b); });
}

void TN_ULines::AffConvCoords6(const TN_AffCoefs6& coefs) {
  ConvertParts(*this, [&](const TN_DPArray& a, TN_DPArray& b) { N_AffConv6DPArray(coefs, a, b); });
}

void TN_ULines::AffConvCoords8(const TN_AffCoefs8& coefs) {
  ConvertParts(*this, [&](const TN_DPArray& a, TN_DPArray& b) { N_AffConv8DPArray(coefs, a, b); });
}

void TN_ULines::GeoProjCoords(TN_GeoProjPar& par, int32_t mode) {
  ConvertParts(*this, [&](const TN_DPArray& a, TN_DPArray& b) { par.ConvDPoints(a, b, mode); });
}

// ---------------------------------------------------------------- binary form

void TN_ULines::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  // A layer marked as not stored is really emptied in memory here, not merely skipped in the
  // output.
  if (WFlags & N_cofNotStored) InitItems(0, 0);
  // The array lengths are written as counts, so they must equal the used slots that the loader
  // compares them with.
  TrimArrays();
  TN_UCObjLayer::AddFieldsToSBuf(sbuf);
  sbuf.AddInteger(FCoords.Length());
  if (FCoords.Length() > 0) sbuf.AddBytes(FCoords.Length() * 8, FCoords.data());
  sbuf.AddInteger(DCoords.Length());
  if (DCoords.Length() > 0) sbuf.AddBytes(DCoords.Length() * 16, DCoords.data());
}

namespace {
// A point array as the binary form stores it (count, raw points), read in
// place when the array already is unique and of the count.
template <class TArr>
int32_t GetRawPoints(TN_SerialBuf& sbuf, TArr& a, std::string_view what) {
  constexpr int32_t size = int32_t(sizeof(*a.data()));
  int32_t n;
  sbuf.GetInteger(n);
  // The count is compared with the bytes still unread before anything is allocated. A count of
  // 1000 points of 16 bytes needs 16000 bytes left in the buffer.
  if (n < 0 || int64_t(n) * size > int64_t(sbuf.WriteOfs) - sbuf.ReadOfs) K_RaiseSBufError(sbuf, what, n);
  if (a.Length() != n || a.RefCount() > 1) a.SetLength(n);
  if (n > 0) sbuf.GetBytes(n * size, a.data());
  return n;
}
}  // namespace

void TN_ULines::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UCObjLayer::GetFieldsFromSBuf(sbuf);
  GuardedLoad([&] {
    CurPartPtr = nullptr;
    const int32_t nf = GetRawPoints(sbuf, FCoords, "NumFCoords");
    const int32_t nd = GetRawPoints(sbuf, DCoords, "NumDCoords");
    // Tested before the type is used to choose an array or a slot size.
    if (WLCType != 0 && WLCType != 1) N_RaiseLayerLoad(p3::Format("Bad WLCType %d", WLCType));
    if ((WLCType == 0 ? nd : nf) != 0) N_RaiseLayerLoad("Coordinates of the other type stored");
    CheckLoadedElems(WLCType == 0 ? nf : nd);
    CheckLoadedHeaders();
  });
}

// GetPartInds uses header offsets without testing them against the run, so a loaded header must be
// proved consistent here first.
void TN_ULines::CheckLoadedHeaders() const {
  const TN_CItem* it = CItems.data();
  const int64_t p = SlotSize();
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    const uint32_t w = it[i].FirstIndFlags;
    if ((w & N_CItemEmpty) || !(w & N_CItemPartsHeader)) continue;
    const int32_t first = int32_t(w & N_CItemIndMask);
    const int64_t bytes = p * (int64_t(it[i + 1].FirstIndFlags & N_CItemIndMask) - first);
    const uint8_t* h = SlotPtr(first);
    // The first byte holds the width of the header's integers. An empty run has no such byte and
    // is refused through the width 0.
    const int32_t width = bytes > 0 ? h[0] : 0;
    if (width != 1 && width != 2 && width != 4) N_RaiseLayerLoad(p3::Format("Bad parts header width at item %d", i));
    // The count is read only when the run has room for the width byte and one integer.
    const int32_t n = bytes > 1 + width ? N_GetPartsHeaderInt(h, 0) : 0;
    // A header takes the width byte and n + 2 integers: 2 parts at width 1 need 5 bytes. The
    // 64-bit sum keeps a huge count from wrapping.
    if (n < 1 || 1 + (int64_t(n) + 2) * width > bytes)
      N_RaiseLayerLoad(p3::Format("Bad parts count at item %d", i));
    // offsets past the header's bytes, ascending, the last within the run
    int64_t prev = (1 + (int64_t(n) + 2) * width + p - 1) / p;
    // There is one offset more than parts. In a run of 9 slots, 1, 4, 9 passes, 1, 4, 3 fails for
    // descending and 1, 4, 10 for leaving the run. Equal neighbours are allowed and mean an empty
    // part.
    for (int32_t k = 0; k <= n; ++k) {
      const int32_t o = N_GetPartsHeaderInt(h, k + 1);
      if (o < prev || o * p > bytes) N_RaiseLayerLoad(p3::Format("Bad part offset at item %d", i));
      prev = o;
    }
  }
}

// ---------------------------------------------------------------- text form

namespace {
// The envelope that sets the column width: not set or not finite counts as
// one around 0.
TFRect WidthEnvelope(const TFRect& r) {
  // One test covers all four sides, as a NaN or an infinity in any of them makes the sum not
  // finite.
  const bool ok = r.Left != N_NotAFloat && std::isfinite(r.Left + r.Top + r.Right + r.Bottom);
  return ok ? r : TFRect{};
}

// Whether the points after an item header are numbered point lines (or end
// marks): lines of the other layouts hold an even number of values.
bool NumberedPointsNext(const TK_SerialTextBuf& sbuf) {
  // Looks ahead in the text without moving the reading position, so the chosen reader starts at
  // the same place.
  const std::string& t = sbuf.Tokenizer.Text;
  const size_t len = std::min<size_t>(t.size(), size_t(std::max(sbuf.Tokenizer.TextLength, 0)));
  // The position counts from 1, the string from 0.
  size_t p = size_t(std::max(sbuf.GetPos(), 1) - 1);
  while (p < len && (t[p] == ' ' || t[p] == '\t' || t[p] == '\r' || t[p] == '\n')) ++p;
  if (p < len && t[p] == '_') return true;
  int32_t words = 0;
  while (p < len && t[p] != '\r' && t[p] != '\n') {
    while (p < len && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (p >= len || t[p] == '\r' || t[p] == '\n') break;
    ++words;
    while (p < len && t[p] != ' ' && t[p] != '\t' && t[p] != '\r' && t[p] != '\n') ++p;
  }
  // A numbered point such as 1 10.5 20.5 has 3 words, while five coordinate pairs have 10.
  return words % 2 == 1;
}

// Reads the parts of one item into buf: numbered parts up to the item's end
// mark in layout 0, else count points as one part.
template <class TArr>
void ReadItemParts(TK_SerialTextBuf& sbuf, TN_ULinesItem& buf, TArr& work, int32_t layout, int32_t count,
                   int32_t decimals) {
  for (;;) {
    // Each part is read to the start of the work array, as its points are copied into buf before
    // the next one.
    int32_t free = 0;
    int32_t n;
    if constexpr (std::is_same_v<TArr, TN_FPArray>) n = sbuf.GetFPCoords(work, free, count, layout, decimals);
    else n = sbuf.GetDPCoords(work, free, count, layout, decimals);
    if (n < 0) return;
    if (layout == 0 && n == 0 && sbuf.GetTokenView() != "_End_of_Array_")
      N_RaiseLayerLoad(sbuf.AddErrLineInfo("Empty part not closed in line"));
    if constexpr (std::is_same_v<TArr, TN_FPArray>) buf.AddPartFCoords(work, 0, n);
    else buf.AddPartDCoords(work, 0, n);
    // These layouts hold a single part and have no end mark to wait for.
    if (layout != 0) return;
  }
}
}  // namespace

bool TN_ULines::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  if (WFlags & N_cofNotStored) InitItems(0, 0);
  TN_UCObjLayer::AddFieldsToText(sbuf, addObjFlags);
  const int32_t np = NumElems();
  // The number covers header slots as well as points. A zero is left out because the reader
  // assumes 0.
  if (np != 0) sbuf.AddTagAttr("WrkNumPoints", np);
  // Layout 2 wins when both flags are set.
  const int32_t fmt = (K_TextModeFlags & N_txmLinesLayout2) ? 2 : (K_TextModeFlags & N_txmLinesLayout1) ? 1 : 0;
  if (fmt != 0) sbuf.AddTagAttr("WrkCoordsFmt", fmt);
  sbuf.NewLine();
  const int32_t decimals = N_TextDecimals(WAccuracy);
  // One width for the whole layer, taken from its envelope, keeps the columns aligned across
  // items.
  const int32_t width = N_CoordsTextWidth(WidthEnvelope(WEnvRect), decimals);
  for (int32_t i = 0; i < WrkNumItems; ++i) {
    int32_t n;
    const uint8_t* h = GetItemPartsHeader(i, n);
    if (n == 0) continue;
    AddItemHeaderToText(sbuf, i, std::to_string(n));
    // a line with a header (several parts, or one part in a longer run)
    // has no count of its own on the header line, and a line without points
    // has nothing to read in the other layouts: numbered points
    int32_t layout = h || CurPartNumInds == 0 ? 0 : fmt;
    // a coordinate too large for the integers of layout 2 is written as
    // numbered points, which the reader tells apart and reads back
    if (layout == 2 &&
        !(WLCType == 0 ? TK_SerialTextBuf::FPCoordsFitMode2(FCoords, CurPartFirstInd, CurPartNumInds, decimals)
                       : TK_SerialTextBuf::DPCoordsFitMode2(DCoords, CurPartFirstInd, CurPartNumInds, decimals)))
      layout = 0;
    for (int32_t k = 0; k < n; ++k) {
      int32_t c, f;
      GetPartInds(h, k, c, f);
      sbuf.NewLine();
      if (WLCType == 0) sbuf.AddFPCoords(FCoords, f, c, layout, width, decimals);
      else sbuf.AddDPCoords(DCoords, f, c, layout, width, decimals);
    }
    if (layout == 0) {
      sbuf.AddToken("_End_of_Array_", true);
      sbuf.NewLine();
    }
  }
  // Ends the item loop of the reader, so it is written even when the layer has no lines.
  sbuf.AddToken("_End_of_Array_", true);
  sbuf.NewLine();
  return true;
}

int TN_ULines::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  // Asked before the base class reads from the element; the failure itself is raised inside the
  // guarded load.
  const bool noContent = K_TextElemIsEmpty();
  TN_UCObjLayer::GetFieldsFromText(sbuf);
  GuardedLoad([&] {
    if (noContent) N_RaiseLayerLoad("The element has no content");
    if (WLCType != 0 && WLCType != 1) N_RaiseLayerLoad(p3::Format("Bad WLCType %d", WLCType));
    int32_t ni = 0, np = 0, fmt = 0;
    N_GetTypedAttr(sbuf, "WrkNumItems", &ni, 0, 0);
    N_GetTypedAttr(sbuf, "WrkNumPoints", &np, 0, 0);
    N_GetTypedAttr(sbuf, "WrkCoordsFmt", &fmt, 0, 0);
    // every item with parts takes a header line, every point at least four
    // characters; empty items are not written (2^20 of them at most)
    if (ni < 0 || ni > TextRoom(sbuf, 8) + (1 << 20))
      N_RaiseLayerLoad(p3::Format("Wrong WrkNumItems %d in the text", ni));
    if (np < 0 || np > TextRoom(sbuf, 4)) N_RaiseLayerLoad(p3::Format("Wrong WrkNumPoints %d in the text", np));
    if (fmt < 0 || fmt > 2) N_RaiseLayerLoad(p3::Format("Wrong WrkCoordsFmt %d in the text", fmt));
    DeclaredItems = ni;
    // InitItems keeps an array that is long enough, so the old ones are dropped to start from the
    // declared sizes.
    CItems = TN_CItems();
    FCoords = TN_FPArray();
    DCoords = TN_DPArray();
    InitItems(ni, np);
    const int32_t decimals = N_TextDecimals(WAccuracy);
    TN_ULinesItem buf(WLCType);
    TN_FPArray fwork;
    TN_DPArray dwork;
    TN_IArray codesBuf;
    std::string marker;
    for (;;) {
      int32_t count;
      const int32_t item = GetItemHeaderFromText(sbuf, count, &marker, &codesBuf);
      if (item < 0) break;
      if (WFlags & N_cofLinesText) {
        int32_t k, c[2] = {-1, -1};
        if (!p3::TryStrToInt(sbuf.GetTokenView(), k) || k < 0)
          N_RaiseLayerLoad(sbuf.AddErrLineInfo("Bad extra codes count in line"));
        // The limit matches the two entries of c and has to come before the loop that fills them.
        P3_ASSERT(k <= 2, "Temporary!");
        for (int32_t j = 0; j < k; ++j)
          if (!p3::TryStrToInt(sbuf.GetTokenView(), c[j]))
            N_RaiseLayerLoad(sbuf.AddErrLineInfo("Bad extra code in line"));
        if (k > 0) SetItemDimCodes(item, 1, c[0], c[1]);
      }
      // The layer's layout applies to one-part items whose points are not numbered. With fmt = 2,
      // a marker of 3 or a following line of 3 words selects layout 0.
      const int32_t layout = fmt == 0 || marker != "1" || NumberedPointsNext(sbuf) ? 0 : fmt;
      if (WLCType == 0) ReadItemParts(sbuf, buf, fwork, layout, count, decimals);
      else ReadItemParts(sbuf, buf, dwork, layout, count, decimals);
      // the flags of the text other than the header and empty bits stay
      const uint32_t other = CItems[item].FirstIndFlags & kOtherItemFlags;
      if (PutItem(buf, item) >= 0) CItems[item].FirstIndFlags |= other;
      // ReadItemParts only appends, so without this the next item would begin with these parts.
      buf.Init();
    }
    CalcEnvRect();
    if (WEnvRect.Left == N_NotAFloat) WEnvRect = TFRect{N_NotAFloat, 0, 0, 0};  // no points: nothing kept of the text's
    TrimArrays();
    if (WFlags & N_cofIgnoreTextInds) {
      WrkIsSparse = false;
      WFlags &= ~uint32_t(N_cofIgnoreTextInds);
    }
    // The flag describes the text just read and must not affect a later load.
    WFlags &= ~uint32_t(N_cofLinesText);
  });
  return 0;
}
