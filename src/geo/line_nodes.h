// Nodes of lines layers (the places where line ends meet) and the topology
// tools of the map editor's line actions built on them: removal of
// near-duplicate lines, combining of adjacent lines, the check of region
// codes at nodes, smoothing of a whole layer, and toggling and moving of
// item codes. Each tool reports into an optional string list by verbosity.
#pragma once
#include <cstdint>

#include "base/array_types.h"
#include "geo/lines_layer.h"
#include "platform/strings.h"

using TN_AULines = p3::HArray<TN_ULines*>;

// One non-empty item of one added layer.
struct TN_GlobItem {
  int32_t LayerInd;  // index of the layer in ULines
  int32_t ItemInd;   // item in that layer
  int32_t GIFlags;   // bit 0: the layer holds double coordinates
  TN_DArray SegmLens;  // lengths of the line's segments (may be longer than used)
  double LineLength;   // total length of the line
};
using TN_GlobItems = p3::HArray<TN_GlobItem>;

// One end of a line: records 2g (first point) and 2g + 1 (last point) of
// global item g.
struct TN_EndPoint {
  TDPoint EPCoords;  // first in the record: the sort key
  int32_t GlobInd;
  int32_t EndFlag;  // 1 the line's first point, 0 its last point
  int32_t SortInd;  // position in the sorted order
};
using TN_EndPoints = p3::HArray<TN_EndPoint>;
// Addresses of end records (as the element sort takes them).
using TN_PEndPoints = p3::HArray<const void*>;

// One node: its place and one pair (X global item, Y EndFlag) per line end
// met there, in the sorted order of the ends. A closed line is listed twice.
struct TN_Node1 {
  TDPoint NodeCoords;
  TN_IPArray NodeEnds;
};
using TN_Nodes1 = p3::HArray<TN_Node1>;

class TN_NodesObj {
public:
  TN_NodesObj() = default;
  TN_NodesObj(const TN_NodesObj&) = delete;
  TN_NodesObj& operator=(const TN_NodesObj&) = delete;

  TN_AULines ULines;  // not owned
  int32_t NumULines = 0;
  TN_GlobItems GlobItems;
  int32_t NumGlobItems = 0;
  TN_EndPoints EndPoints;
  int32_t NumEndPoints = 0;
  TN_PEndPoints PEndPoints;
  TN_Nodes1 Nodes;  // capacity may exceed NumNodes
  int32_t NumNodes = 0;

  // Forgets layers, items, ends and nodes; the arrays keep their capacity.
  void Init();
  // A global item for each item whose part 0 holds points.
  void AddLayer(TN_ULines& layer);
  // The end records, segment and line lengths, and the ends sorted by X, Y.
  void BuildEndPoints();
  // One node for every run of ends at exactly the same place.
  void BuildNodes();

  // The end record at a sorted position.
  const TN_EndPoint& SortedEnd(int32_t pos) const { return *static_cast<const TN_EndPoint*>(PEndPoints[pos]); }
  int32_t NodeNumEnds(int32_t node) const { return Nodes[node].NodeEnds.Length(); }
  // The item of a global item.
  int32_t ItemOf(int32_t glob) const { return GlobItems[glob].ItemInd; }

  // At every node, the lines of L running within T of the node's first
  // line are marked empty and their codes merged into it; the number
  // removed. L holds the lines the nodes were built from (or a copy).
  int32_t RemoveNearLines(TN_ULines& L, p3::TStringList* strings, int32_t V, double T);
  // Joins the two lines of every node where exactly two ends meet (when
  // the layer's joiner accepts them); the number of joins.
  int32_t CombineLines(TN_ULines& L, p3::TStringList* strings, int32_t V);
  // The number of nodes where some code is carried by an odd number of the
  // lines meeting there.
  int32_t CheckLinesCodes(p3::TStringList* strings, int32_t V);
};

// D becomes a copy of S (D keeps its coordinate type), then lines of S's
// nodes within T of one another are removed from D; the number removed.
int32_t N_RemoveNearLines(TN_ULines& S, TN_ULines& D, p3::TStringList* strings, int32_t V, double T);
// D becomes S generalised (mode flags >> 4, tolerances T0 up to TMax grown
// by K, 0 meaning 1.5); the percentage of points left (100 for an S without
// coordinates, D then untouched). A report line when flags & 15 is not 0.
double N_SmoothULines(TN_ULines& S, TN_ULines& D, p3::TStringList* strings, int32_t flags, double T0, double TMax,
                      double K);
int32_t N_CheckNodeLinesCodes(TN_ULines& layer, p3::TStringList* strings, int32_t V);
// Passes of CombineLines until one joins nothing or P passes (P > 0) ran;
// the total number of joins.
int32_t N_CombineAdjacentLines(TN_ULines& layer, int32_t P, p3::TStringList* strings, int32_t V);
// Every item carrying (dim, search) gets (dim, toggle) added when absent or
// removed when present (never its last code); the number of such items.
int32_t N_XORCObjCodes(TN_UCObjLayer& layer, int32_t dim, int32_t search, int32_t toggle, p3::TStringList* strings,
                       int32_t V);
// In every item the codes of dimension A, packed with dimension B, take
// the place of B's codes (in dimension order when B has none); an item
// without codes of A loses those of B. Codes stay sorted. Answers 0.
int32_t N_MoveCObjCodes(TN_UCObjLayer& layer, int32_t A, int32_t B);
