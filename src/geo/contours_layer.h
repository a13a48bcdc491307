// TN_UContours (class code 24, tag "UContours"): the map layer of areas.
// Every item is a contour of nested rings, and a ring is the list of line
// items of a lines layer (the layer's directory child 1) that bound it, so
// neighbouring areas share their boundaries. Ring point caches, envelopes,
// copying, point location, statistics and the binary and text forms. Used
// by the contour builder, isobands, map components and map search.
#pragma once
#include <cstdint>

#include "geo/coded_layer.h"

constexpr int N_UContoursCI = 24;

class TN_ULines;

// One ring: EnvRect first and RFlags at byte 16, as the readers of the
// record expect; the two point caches hold the assembled ring by the
// precision of the lines layer.
struct TN_CRing {
  TFRect EnvRect;        // Left = N_NotAFloat until computed
  uint32_t RFlags;       // bits 0-7 the nesting level; other bits kept as they are
  int32_t FirstLineInd;  // first entry of the ring in RingLineInds
  TN_FPArray RFCoords;   // cache when the lines layer is single
  TN_DPArray RDCoords;   // cache when the lines layer is double
};
static_assert(sizeof(TN_CRing) == 32);
using TN_CRings = p3::HArray<TN_CRing>;

// Where N_DPointInContour found the point.
struct TN_ContourHit {
  int32_t RingInd = -1;  // the ring, within the contour, last found to hold or touch the point
  int32_t Level = -1;    // the level of the last ring the walk reached
};

class TN_UContours : public TN_UCObjLayer {
public:
  N_UD_CLASS(TN_UContours)
  TN_UContours();

  // ---- fields ----
  TN_CRings CRings;         // WrkNumRings + 1 records at least; the last is the ring sentinel
  TN_IArray RingLineInds;   // line items of all rings, ring after ring

  // ---- data-tree and layer operations ----
  // The five coordinate conversions raise "Cannot convert UContours!": the
  // lines layer is converted instead, then ClearRingsCoords.
  N_COBJ_LAYER_OVERRIDES

  // ---- set-up ----
  using TN_UCObjLayer::InitItems;
  // Item capacity n, room for r rings and m line entries (negative: 0);
  // ring 0 becomes the sentinel of the empty layer.
  void InitItems(int32_t numItems, int32_t numRings, int32_t numLineInds);
  // The rings in use (the item sentinel's index part).
  int32_t WrkNumRings() const { return NumElems(); }
  // The entries of RingLineInds in use (the ring sentinel's first entry).
  int32_t NumLineInds() const { return CRings[WrkNumRings()].FirstLineInd; }
  void SetLinesLayer(TN_ULines* lines);
  TN_ULines* GetLinesLayer() const;

  // ---- rings ----
  // Marks the caches stale (the lines layer changed): the layer envelope
  // not set, ring 0's caches emptied.
  void ClearRingsCoords();
  // Fills the point caches of all rings (envelopes too when the layer's is
  // not set); nothing when they are valid.
  void BuildRingsCoords();
  // Appends a copy of contour itemInd of other, which must use the same
  // lines layer (an empty layer without one adopts other's); the new
  // contour's index, -1 when refused.
  int32_t CopyContour(const TN_UContours& other, int32_t itemInd);
  // Line entries of ring r: first entry and count.
  void GetRingLineInds(int32_t ringInd, int32_t& first, int32_t& count) const;

protected:
  int64_t InstanceSize() const override { return sizeof(TN_UContours); }
  void ClearContent() override;

private:
  // The ring's points assembled into its cache of the lines layer's precision.
  void BuildRingCache(TN_ULines& lines, int32_t ringInd);
  // Makes record r the ring sentinel after m line entries.
  void SetRingSentinel(int32_t ringInd, int32_t numLineInds);
  void EnsureRings(int64_t count);
  void EnsureLineInds(int64_t count);
};

// 0 when p is inside contour itemInd (the deepest ring holding it has an
// even level), 1 on one of its rings, 2 outside; the ring caches must be
// built. For 0 and 1 hit gets the ring and the level.
int32_t N_DPointInContour(const TN_UContours& layer, int32_t itemInd, const TDPoint& p, TN_ContourHit& hit);
