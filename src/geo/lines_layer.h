// TN_ULines (class code 22, tag "ULines"): the map layer of polylines, all
// points of all items in one flat array of single or double slots, a
// multi-part item carrying a parts header in its first slots; and
// TN_ULinesItem, the work buffer one line is built in. Item and part
// access, PutItem, stored forms (lines_layer.cpp) and the editing
// operations (line_editing.cpp). Used by the contours layer, importers,
// isolines, map components and the map editor.
#pragma once
#include <cstdint>
#include <string_view>

#include "geo/coded_layer.h"
#include "geo/line_edits.h"

constexpr int N_ULinesCI = 22;
// Text save flags (K_TextModeFlags) choosing the coordinate layout of the
// lines layer's text form: five points a line, in fixed notation (1) or as
// integers times 10^decimals (2); without them numbered point lines (0).
constexpr uint16_t N_txmLinesLayout1 = 0x0200;
constexpr uint16_t N_txmLinesLayout2 = 0x0400;

class TN_ULines;

// A conversion of a whole point array into a new one: an object and a
// function taking it (the smoothing of a spline object, for one).
struct TN_DPArrayConvFunc {
  using Fn = void (*)(void* Obj, const TN_DPArray& Src, TN_DPArray& Dst);
  void* Obj = nullptr;
  Fn Func = nullptr;
  explicit operator bool() const { return Func != nullptr; }
  void operator()(const TN_DPArray& Src, TN_DPArray& Dst) const { Func(Obj, Src, Dst); }
  template <class T, void (T::*M)(const TN_DPArray&, TN_DPArray&)>
  static TN_DPArrayConvFunc Of(T* O) {
    return {O, [](void* o, const TN_DPArray& s, TN_DPArray& d) { (static_cast<T*>(o)->*M)(s, d); }};
  }
};

// One line under construction: its parts' points one after another and the
// cumulative part ends (PartEnds[0] = 0, part k = PartEnds[k]..[k+1]-1).
class TN_ULinesItem {
public:
  explicit TN_ULinesItem(int32_t lcType = 1);

  int32_t NumParts = 0;
  int32_t NumPoints = 0;
  int32_t ItemLCType = 1;  // 0 single, 1 double; fixed at creation
  TN_FPArray FCoords;      // the points when ItemLCType is 0 (capacity > used)
  TN_DPArray DCoords;      // the points when ItemLCType is 1
  TN_IArray PartEnds;

  // Empties the buffer; the arrays keep their capacity.
  void Init();
  void AddPartFCoords(const TN_FPArray& src, int32_t first, int32_t count);
  void AddPartDCoords(const TN_DPArray& src, int32_t first, int32_t count);
  void AddPartDPoints(const TDPoint* src, int32_t count);
  // Parts k..k+count-1 of the layer's item; nothing for count <= 0 or an
  // empty item.
  void AddLayerParts(TN_ULines& layer, int32_t item, int32_t count, int32_t firstPart);
  // Init, then one part: mode 0 the segment p1-p2, mode 1 the closed
  // rectangle of five points, any other mode a part without points.
  void SetSegmOrRect(const TDPoint& p1, const TDPoint& p2, int32_t mode);
  // Number of points and first point index of part k.
  int32_t PartSize(int32_t k) const { return PartEnds[k + 1] - PartEnds[k]; }

private:
  void OpenPart(int32_t count);
};

class TN_ULines : public TN_UCObjLayer {
public:
  N_UD_CLASS(TN_ULines)
  TN_ULines();
  // A new layer of the coordinate type with the name (reference count 0).
  static TN_ULines* CreateOfType(int32_t lcType, std::string_view name);
  // A new layer with the other's name, alias and type and room for its
  // items and slots (reference count 0).
  static TN_ULines* CreateLike(const TN_ULines& other);

  // ---- fields ----
  int32_t CurPartFirstInd = 0;  // first slot of the part last fetched or stored
  int32_t CurPartNumInds = 0;   // its number of points
  void* CurPartPtr = nullptr;   // its first point, nil when not known
  TN_FPArray FCoords;           // slots of a single layer (WLCType 0)
  TN_DPArray DCoords;           // slots of a double layer (WLCType 1)

  // ---- data-tree and layer operations ----
  N_COBJ_LAYER_OVERRIDES
  int GetImgInd() const override;
  void AddItemHeaderToText(TK_SerialTextBuf& sbuf, int32_t itemInd, std::string_view marker) const override;
  void AssignContentByRef(const TN_UCObjLayer* other) override;

  // ---- set-up ----
  using TN_UCObjLayer::InitItems;
  // Item capacity n; the other type's array freed; the own one replaced by
  // m zeroed slots when shorter than m.
  void InitItems(int32_t numItems, int32_t numSlots);
  // Slot size in bytes: 8 single, 16 double.
  int32_t SlotSize() const { return WLCType == 0 ? 8 : 16; }
  // Copies the other layer's content, keeping this layer's name, alias,
  // info and coordinate type (the slots converted when the types differ).
  void CopyContent(const TN_ULines* other);

  // ---- items and parts ----
  // The item's header (nil without one) and its number of parts (0 empty,
  // 1 without header); sets CurPartFirstInd/CurPartNumInds to the item's
  // run. "Bad ItemInd", "Bad IntType".
  uint8_t* GetItemPartsHeader(int32_t itemInd, int32_t& numParts);
  // Points and first slot of a part of the header last read; a nil header
  // gives the current run whatever the part. "Bad PartInd", "Bad IntType".
  void GetPartInds(const uint8_t* header, int32_t partInd, int32_t& count, int32_t& first) const;
  // For an empty item: first -1, count 0.
  void GetItemPartInds(int32_t itemInd, int32_t partInd, int32_t& count, int32_t& first);
  int32_t GetNumParts(int32_t itemInd);
  // The part's points as doubles (emptied first; empty for an empty item).
  void GetPartDCoords(int32_t itemInd, int32_t partInd, TN_DPArray& res);
  // Replaces part partInd (-1 or past the last: a new last part) of the
  // item (-1 or WrkNumItems: a new item) by count points of src (-1: all);
  // on return item and part name the stored part.
  void SetPartDCoords(int32_t& itemInd, int32_t& partInd, int32_t count, const TN_DPArray& src);
  TDPoint GetDPoint(int32_t slot) const;
  void SetDPoint(int32_t slot, const TDPoint& p);
  // Stores the buffer as a new item (-1) or in place of the item (moving it
  // to the end when it does not fit); the stored item's index, -1 for a
  // buffer without parts (the item is then marked empty).
  int32_t PutItem(const TN_ULinesItem& buf, int32_t itemInd);
  int32_t PutItemWithCodes(const TN_ULinesItem& buf, int32_t itemInd, int32_t srcItem, const TN_UCObjLayer* srcLayer);

  // ---- editing (line_editing.cpp) ----
  // Removes count parts (< 0: to the last) from firstPart in place.
  void DeleteParts(int32_t itemInd, int32_t firstPart, int32_t count);
  void SplitAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd);
  void SplitItemAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd);
  void SplitPartAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd);
  // The new item joining two one-part lines at the referenced ends, or -1.
  int32_t JoinTwoLines(const TN_VertexRefs& refs);
  // Every vertex equal to p: mode 0 part ends, 1 all, 2 inner vertices.
  void GetVertexRefs(const TDPoint& p, int32_t mode, TN_VertexRefs& refs) const;
  void SetRefVertices(const TDPoint& p, const TN_VertexRefs& refs);
  int32_t CopyItemParts(TN_ULines& src, int32_t srcItem, TN_ULinesItem* buf, int32_t count, int32_t firstPart);
  // Copies limit items (-1: all) of src from first on.
  void CopyItems(TN_ULines& src, int32_t first, int32_t limit);
  void AddConvItems(TN_ULines& src, int32_t first, TN_ULinesItem* buf, int32_t count, const TN_DPArrayConvFunc& conv);
  void GeneralizeLines(int32_t mode, double start, double largest, double factor);
  void SnapToGrid(const TDPoint& origin, const TDPoint& step);
  void AddFSegment(const TFPoint& p1, const TFPoint& p2);
  void AddDSegment(const TDPoint& p1, const TDPoint& p2);
  void AddFRectRing(const TFRect& r);
  // The new item's index (-1 when count is 0).
  int32_t AddDPointsItem(const TN_DPArray& points, int32_t count, int32_t code);
  void AddGridLines(const TFRect& r, const TDPoint& origin, const TDPoint& step);
  void AddHorGridPolylines(const TFRect& r, const TDPoint& origin, const TDPoint& step);
  void AddVertGridPolylines(const TFRect& r, const TDPoint& origin, const TDPoint& step);

protected:
  int64_t InstanceSize() const override { return sizeof(TN_ULines); }
  void ClearContent() override;

private:
  // Grows the array of the layer's type by the capacity rule to n slots.
  void EnsureSlots(int64_t n);
  // Address of a slot of the layer's array.
  uint8_t* SlotPtr(int32_t slot);
  const uint8_t* SlotPtr(int32_t slot) const;
  void CheckLoadedHeaders() const;
  // Number of parts, header (nil without one) and first slot of an item,
  // without touching the current-part fields.
  int32_t ItemParts(int32_t itemInd, const uint8_t*& header, int32_t& first) const;
  // A new layer (reference count 1) with this layer's fields and code
  // dimension names and no items.
  TN_ULines* NewEmptyCopy(int32_t numItems, int32_t numSlots) const;
};
