// The map-layer search group TN_SGMLayers (finds the points, labels, line
// parts and contours of map layers under the cursor), the snap point of the
// cursor on a found line and the insertion of a point into it (for the vector
// editing actions), and the action "ShowUserInfo" (class index 14) that shows
// the found item's information text in the status line.
#pragma once
#include <cstdint>
#include <vector>

#include "raster/component_search.h"

class TN_UDMapLayer;
class TN_UCObjLayer;
struct TN_CMapLayer;
class TN_VectEditorLink;

// Search result types of map layers (SRType).
enum : int32_t {
  N_srtPoint = 1,
  N_srtLine = 2,
  N_srtInContour = 3,
  N_srtContourBorder = 4,
  N_srtLabel = 5,
};

// Result values of map layers (SRValues): the item, the part or point, the
// vertex and the segment (-1 none). For contours the ring and the level of
// the contour hit take the last two places. SRValues[0] is not set here.
enum : int32_t {
  N_srvItem = 1,
  N_srvPart = 2,
  N_srvVertex = 3,
  N_srvSegment = 4,
};

// Per-component search flags (TN_SearchComp::SCFlags) of map layers. Points:
// 0x01 the points, 0x02 the label rectangles, 0x04 a hit is a distance to the
// search point of at most the radius (else the point inside the search
// rectangle), 0x08 the radius is half the layer's sign width, 0x10 that width
// in pixels instead of LSU. Lines: bits 0-1 the hit mode (0 any segment
// crossing the search rectangle, 1 the first crossing segment, 2 the first
// vertex inside it, 3 a vertex first, else a segment), 0x04 a closed part also
// hits from inside.
enum : int32_t {
  N_mlsfPoints = 0x01,
  N_mlsfLabels = 0x02,
  N_mlsfDistance = 0x04,
  N_mlsfLineModeMask = 0x03,
  N_mlsfInsideClosed = 0x04,
  N_mlsfSignRadius = 0x08,
  N_mlsfSignInPixels = 0x10,
};

// A part of a lines object marked by the vector editing actions.
struct TN_MarkedCObjPart {
  TN_UCObjLayer* CObj = nullptr;
  int32_t ItemInd = -1;
  int32_t PartInd = -1;
};
using TN_MarkedCObjParts = std::vector<TN_MarkedCObjPart>;

// The component search group of map layers. Whoever fills SComps gives each
// entry its search flags; SGFlags bit 0 searches on after the first result.
class TN_SGMLayers : public TN_SGComp {
public:
  explicit TN_SGMLayers(TN_Rast1Frame* ARFrame) : TN_SGComp(ARFrame) {}
  TN_UDMapLayer* SMLComp = nullptr;  // the map layer being searched
  TN_UCObjLayer* SMLCObj = nullptr;  // its coordinates object
  TN_CMapLayer* SMLCML = nullptr;    // its static own part
  // The last contour hit: the ring and the nesting level.
  struct {
    int32_t RingInd = -1;
    int32_t Level = -1;
  } SMLContRes;
  TN_MarkedCObjParts MarkedParts;  // carried for the vector editing actions
  // The vector layer editor window that made the group (nil: none); the
  // window clears it, or deletes the group, when it closes.
  TN_VectEditorLink* VectEditor = nullptr;

  // Searches CurComp ("Bad CMapLayer" when it is no map layer, "Bad
  // CurMLCObj" without points, lines or contours); whether results were added.
  bool SearchInComp() override;

private:
  void SearchPoints();
  void SearchLines();
  void SearchContours();
  // Records CurSR; true when the search stops here.
  bool Record(int32_t AType, int32_t AItem, int32_t APart, int32_t AVertex, int32_t ASegment);
};

// The snap point on the group's current line result (of a lines object): 0
// none (AOut = APoint), 1 a line end (in modes 3 and 5 the first or last
// vertex), 2 an inner vertex, 3 the nearest point of the segment. Mode 2 ends
// only, 3 vertices, 4 segments, 5 vertices then segments (a segment wins).
int32_t N_GetSRLineSnapPoint(TN_SGMLayers* AGroup, int32_t AMode, const TDPoint& APoint, TDPoint& AOut);
// Inserts APoint into the current line result after its segment's first
// vertex (mode 1 or 2); mode 2 also splits, at that point, the lines of every
// searched lines layer whose entry's Reserved[0] is 0. Nothing for other
// results or without a segment.
void N_InsertSRLinePoint(TN_SGMLayers* AGroup, int32_t AMode, const TDPoint& APoint);

// "ShowUserInfo": on a mouse move shows, with ShowString in the mode of
// ActFlags, the frame's information text of the found item's code (code c
// gives RFUserInfo[c - 1]; the empty text for none).
class TN_RFAShowUserInfo : public TN_RFrameAction {
public:
  void SetActParams() override;
  void Execute() override;
};
