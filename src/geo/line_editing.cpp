// The editing operations of TN_ULines: deleting parts, splitting at a
// vertex, joining two lines, vertex references, copying and converting
// items, generalisation, snapping and the segment, rectangle and grid
// generators. The map editor, node tools, isolines and importers use them.
#include "geo/lines_layer.h"

#include "platform/exceptions.h"

void TN_ULines::DeleteParts(int32_t itemInd, int32_t firstPart, int32_t count) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::SplitAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::SplitItemAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::SplitPartAtVertex(int32_t itemInd, int32_t partInd, int32_t vertInd) { P3_ASSERT(false, "Not implemented!"); }
int32_t TN_ULines::JoinTwoLines(const TN_VertexRefs& refs) { P3_ASSERT(false, "Not implemented!"); return -1; }
void TN_ULines::GetVertexRefs(const TDPoint& p, int32_t mode, TN_VertexRefs& refs) const { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::SetRefVertices(const TDPoint& p, const TN_VertexRefs& refs) { P3_ASSERT(false, "Not implemented!"); }
int32_t TN_ULines::CopyItemParts(TN_ULines& src, int32_t srcItem, TN_ULinesItem* buf, int32_t count, int32_t firstPart) { P3_ASSERT(false, "Not implemented!"); return -1; }
void TN_ULines::CopyItems(TN_ULines& src, int32_t first, int32_t limit) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::AddConvItems(TN_ULines& src, int32_t first, TN_ULinesItem* buf, int32_t count, const TN_DPArrayConvFunc& conv) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::GeneralizeLines(int32_t mode, double start, double largest, double factor) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::SnapToGrid(const TDPoint& origin, const TDPoint& step) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::AddFSegment(const TFPoint& p1, const TFPoint& p2) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::AddDSegment(const TDPoint& p1, const TDPoint& p2) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::AddFRectRing(const TFRect& r) { P3_ASSERT(false, "Not implemented!"); }
int32_t TN_ULines::AddDPointsItem(const TN_DPArray& points, int32_t count, int32_t code) { P3_ASSERT(false, "Not implemented!"); return -1; }
void TN_ULines::AddGridLines(const TFRect& r, const TDPoint& origin, const TDPoint& step) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::AddHorGridPolylines(const TFRect& r, const TDPoint& origin, const TDPoint& step) { P3_ASSERT(false, "Not implemented!"); }
void TN_ULines::AddVertGridPolylines(const TFRect& r, const TDPoint& origin, const TDPoint& step) { P3_ASSERT(false, "Not implemented!"); }
