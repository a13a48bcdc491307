// The raster frame's search group of visual components TN_SGComp (searches
// the given components under the cursor, keeps 32-byte results and tells
// whether they changed), and three interactive actions over the picture: the
// rubber rectangle, the rubber segment and the direct editing of component
// rectangles (class indices 65 to 67). The map-layer search derives from
// TN_SGComp; editors own the actions through their procedures.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "base/array_types.h"
#include "raster/raster_frame.h"

class TN_UDCompVis;

// One component to search.
struct TN_SearchComp {
  int32_t SCFlags = 0;  // given to the descendant's search
  TN_UDCompVis* SComp = nullptr;
  int32_t Reserved[2] = {0, 0};
};

// One search result: the component's index, what was found (1 point, 2
// line, 3 contour containing the point, 4 contour border, 5 label) and the
// indices the searching descendant fills (the item index at byte 12).
struct TN_SearchResult {
  int32_t SRCompInd = 0;
  int32_t SRType = 0;
  int32_t SRValues[6] = {0, 0, 0, 0, 0, 0};
  bool operator==(const TN_SearchResult&) const = default;
};
static_assert(sizeof(TN_SearchResult) == 32);

class TN_SGComp : public TN_SGBase {
public:
  explicit TN_SGComp(TN_Rast1Frame* ARFrame);
  std::vector<TN_SearchComp> SComps;
  int32_t SGFlags = 0;  // bit 0: search every component after a find
  int32_t CurCompInd = -1;
  TN_UDCompVis* CurComp = nullptr;
  int32_t CurSCFlags = 0;
  TN_SearchResult CurSR;
  std::vector<TN_SearchResult> PrevSRs;
  int32_t PrevNumSR = 0;
  std::vector<TN_SearchResult> SRs;
  int32_t NumSR = 0;
  int32_t CurSRInd = -1;
  int32_t NumFound = 0;
  int32_t SRadius = 9;
  float SURadius = 0;
  TRect SPixRect{0, 0, -1, -1};
  TDPoint SUPoint;
  TFRect SURect;
  float SGScale = 1.0f;

  bool SearchObjects() override;
  // Whether something was found in CurComp; this class finds it without a
  // result.
  virtual bool SearchInComp() { return true; }
  void AddSearchResult();
};

// The rectangle S with the edges of a hit code moved by D (bits 1 top, 2
// right, 4 bottom, 8 left; 16: the whole rectangle shifted).
TRect N_MoveRectEdges(const TRect& S, int32_t Code, TPoint D);

// "RubberRect": a rectangle the user moves and resizes by its edges.
class TN_RubberRectRFA : public TN_RFrameAction {
public:
  TFRect RRBoundsURect{-1e30f, -1e30f, 1e30f, 1e30f};
  int32_t RRHitCode = 0;
  TPoint RRStartPix{0, 0};
  TRect RRStartRect{0, 0, -1, -1};
  TFRect RRURect;
  TRect RRPixRect{0, 0, -1, -1};
  std::function<void(TN_RubberRectRFA*)> OnRRExec, OnRROK, OnRRCancel, OnRRRedraw;
  void SetActParams() override;
  void Execute() override;
  void Redraw() override;
};

// "RubberSegm": a segment given by two clicks.
class TN_RubberSegmRFA : public TN_RFrameAction {
public:
  TDPoint RSPoint1, RSPoint2;
  int32_t RSState = 0;  // 0 none, 1 first point, 2 both, 3 cancelled
  std::function<void(TN_RubberSegmRFA*)> OnRSExec, OnRSChange, OnRSRedraw;
  void SetActParams() override;
  void Execute() override;
  void Redraw() override;
};

// "EditComps": moves and resizes the rectangles of visual components.
class TN_EditCompsRFA : public TN_RFrameAction {
public:
  TFRect ECBoundsURect{-1e30f, -1e30f, 1e30f, 1e30f};
  int32_t ECCount = 0;
  std::vector<TN_UDCompVis*> ECComps;
  TN_IRArray ECRects;
  std::function<void(TN_EditCompsRFA*)> OnECFinish, OnECSelect;
  TPoint ECStartPix{0, 0};
  TN_IRArray ECStartRects;
  int32_t ECHitInd = -1;
  int32_t ECHitCode = 0;
  TRect ECLogFrameRect{0, 0, -1, -1}, ECSrcPRect{0, 0, -1, -1};
  void SetActParams() override;
  void Execute() override;
};
