// TN_UDPoints (class code 21, tag "UDPoints"): the map layer of point
// objects, every item a group of double points in one shared array. Adding
// points and grids, compaction, envelopes, coordinate conversions,
// statistics and its binary and text forms. Used by importers, map
// components and the map editor above this layer.
#pragma once
#include <cstdint>

#include "geo/coded_layer.h"

constexpr int N_UDPointsCI = 21;

class TN_UDPoints : public TN_UCObjLayer {
public:
  N_UD_CLASS(TN_UDPoints)
  TN_UDPoints();

  TN_DPArray DPoints;  // all points; item i owns its index range of them

  N_COBJ_LAYER_OVERRIDES

  using TN_UCObjLayer::InitItems;
  // At least 2 items; DPoints replaced by numPoints zeroed points when shorter.
  void InitItems(int32_t numItems, int32_t numPoints);
  void AddOnePointItem(const TDPoint& point, int32_t code);
  // count one-point items; item k gets codes[k] when codes is given.
  void AddPointsItems(int32_t count, const TDPoint* points, const int32_t* codes = nullptr);
  // One item of the count points; with replaceInd >= 0 it takes that item's
  // codes and the item is marked empty. count <= 0 only marks it: -1.
  int32_t AddItemPoints(const TDPoint* points, int32_t count, int32_t replaceInd);
  TDPoint GetItemPoint(int32_t itemInd, int32_t pointInd) const;
  void DeletePoints(int32_t itemInd, int32_t pointInd);
  // A grid over rect through base with step, rows first, one item a point
  // without code; a step not above 0 appends nothing (grid size (0, 0)).
  void AddGridPoints(const TFRect& rect, const TDPoint& base, const TDPoint& step, TPoint* gridSize = nullptr);

protected:
  int64_t InstanceSize() const override { return sizeof(TN_UDPoints); }
  void ClearContent() override;

private:
  void EnsurePoints(int64_t count);
};
