// TN_StructSegms: the segments of one or more lines layers spread over a
// regular grid of cells, and the search for segments that cross or touch
// within a cell, recording contacts and the edit actions (AddPoint,
// SplitLine) that would node the lines; N_CheckSegmsCrossings runs it all.
// Used by the map editor's "Check Segments Crossings" action.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/array_types.h"
#include "platform/strings.h"

class TN_ULines;

// One segment: its normalised line equation (A x + B y + C is the signed
// distance from its line) and where it lies. A zero-length segment keeps
// A = B = C = 0 and is entered into no cell.
struct TN_SegmData {
  double A, B, C;
  const void* PCoords;  // its first point in the layer's coordinates (the second follows)
  int32_t LayerInd;
  int32_t ItemInd;
  int32_t SegmWord;  // bits 0-29 segment index in part 0, bit 30 double coordinates
};
using TN_ASegmData = std::vector<TN_SegmData>;

constexpr int32_t N_SegmIndMask = 0x3FFFFFFF;
constexpr int32_t N_SegmDoubleFlag = 0x40000000;

// An edit action that would node the lines: insert a point after a vertex
// (ActType 0, AddPoint) or cut the line at a vertex (ActType 1, SplitLine).
#pragma pack(push, 1)
struct TN_CSEAction {
  int32_t LayerInd;
  int32_t ItemInd;
  int32_t VertInd;     // segment index + offset: the vertex after which to add, or at which to split
  double RelDist;      // AddPoint: share of the segment's length before the point; SplitLine: 1
  uint8_t ActType;     // 0 AddPoint, 1 SplitLine
  TDPoint VertCoords;  // AddPoint: the point; SplitLine: (0, 0)
};
#pragma pack(pop)
static_assert(sizeof(TN_CSEAction) == 37);
using TN_CSEActions = std::vector<TN_CSEAction>;

constexpr uint8_t N_actAddPoint = 0;
constexpr uint8_t N_actSplitLine = 1;

// A contact of two segments. Kind: 1 the same segment within one item,
// 2 proper crossing, 3 first segment's first point on the second segment,
// 4 its second point on it, 5 second segment's first point on the first
// segment, 6 its second point on it.
struct TN_CSegmInfo {
  int32_t LayerInd1, ItemInd1, SegmWord1;
  int32_t LayerInd2, ItemInd2, SegmWord2;
  int32_t Kind;
};
using TN_CSegmsInfo = std::vector<TN_CSegmInfo>;

// Mode flags of CheckCrossings and AddStatistics: bits 0-3 the verbosity
// (0 no text; 1 header, footer and statistics; 2 each crossing pair too;
// 3 each action too); bits 4-7 equal to 1 the self-crossings mode (only
// pairs of segments of one item count).
constexpr int32_t N_csfSelfCrossings = 0x10;

class TN_StructSegms {
public:
  TN_StructSegms();
  virtual ~TN_StructSegms();
  TN_StructSegms(const TN_StructSegms&) = delete;
  TN_StructSegms& operator=(const TN_StructSegms&) = delete;

  TFRect EnvRect{};
  int32_t NumX = 0, NumY = 0;
  double Eps = 0;           // coordinate tolerance of the contact tests
  int32_t NumCrossings = -1;  // segment pairs that got actions; -1 before a search
  TN_CSEActions Actions;
  int32_t NumActions = 0;
  double CellW = 0, CellH = 0;
  TN_ASegmData Segms;
  int32_t NumSegms = 0;
  // The cell lists, cell (c, r) at c + r * NumX, one after another in
  // CellSegms: cell i holds the global segment indices CellSegms[CellStarts[i]]
  // up to CellStarts[i + 1] - 1 in the order they were entered (by segment
  // index). A segment is in every cell it passes, twice in a cell whose
  // corner it passes exactly.
  std::vector<int32_t> CellStarts;  // NumX * NumY + 1 offsets
  std::vector<int32_t> CellSegms;
  int64_t SumListsSize = 0;  // entries in cells of two or more
  std::vector<TN_ULines*> ULines;  // not owned
  int32_t NumULines = 0;
  int64_t SumULinesSize = 0;  // bytes of the layers
  double EmptyRectsPart = 0;  // share of cells with fewer than two entries
  double AverageListSize = 0; // mean entries of the cells with two or more
  int32_t MaxListSize = 0;
  int64_t NumComparisons = 0;  // segment pairs sharing a cell (-1 for none)
  TN_ULines* CrossULines = nullptr;  // receives each crossing pair's two segments; not owned
  std::string Name = "CrossSegms";
  // The colour and width the crossing pairs are shown with; kept for the
  // display, not read here.
  int32_t ShowColor = 255;
  float ShowWidth = 3.0f;
  TN_CSegmsInfo Infos;

  // Appends a layer to ULines (nil is ignored).
  void AddULines(TN_ULines* lines);
  // Sizes the grid over all layers (n cells along the longer side when ny is
  // -1, else n by ny; a border b > 0 adds a column and a row and starts the
  // grid b cells before the lines) and enters every segment. Raises
  // EInvalidOperation for lines without an envelope of positive width and
  // height, a grid size below 1, a border above 1 (the grid would not cover
  // the lines), a grid of more than N_MaxGridCells cells and cell lists of
  // more than 2^31 entries in all.
  void InitGrid(int32_t n, int32_t ny, double b);
  // Runs the search; strings may be nil (no text then).
  void CheckCrossings(p3::TStringList* strings, int32_t flags);
  // Computes the statistics fields and appends their lines.
  void AddStatistics(p3::TStringList& strings, int32_t flags);

  int32_t NumCells() const { return CellStarts.empty() ? 0 : int32_t(CellStarts.size() - 1); }
  // The entries of cell (col, row).
  std::span<const int32_t> CellList(int32_t col, int32_t row) const;
  // The column and row of a point, brought into the grid.
  int32_t PointCol(double x) const;
  int32_t PointRow(double y) const;
  // The end points of segment s as doubles.
  TDPoint SegmP1(int32_t s) const { return Ends_[size_t(s)].P1; }
  TDPoint SegmP2(int32_t s) const { return Ends_[size_t(s)].P2; }

private:
  struct SegmEnds {
    TDPoint P1, P2;
    int32_t Last;  // index of the last segment of the segment's item part
  };
  class Search;
  // Adds the segments of part 0 of every item of layer layerInd (InitGrid
  // enters them into the cells afterwards).
  void AddULinesSegms(int32_t layerInd);
  // Calls f(col, row) for every cell segment s passes, in the walk's order.
  template <class F>
  void WalkSegm(int32_t s, F&& f) const;
  // Fills CellStarts and CellSegms with the segments of nonzero length.
  void FillCells();
  // The extent of the points of part 0 of every item of every layer.
  TDRect PointsExtent() const;

  std::vector<SegmEnds> Ends_;  // parallel to Segms
};

// The largest number of grid cells InitGrid accepts.
constexpr int64_t N_MaxGridCells = int64_t(1) << 26;

// Creates a structure over lines (crossing pairs copied into crossLines when
// it is not nil), sizes its grid with n cells along the longer side (0 gives
// 100) and border b, and runs the search with the list and flags. The
// caller owns the result.
std::unique_ptr<TN_StructSegms> N_CheckSegmsCrossings(TN_ULines& lines, TN_ULines* crossLines, int32_t n, double b,
                                                      p3::TStringList* strings, int32_t flags);
