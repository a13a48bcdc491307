// The process-wide parameter records of the vector editing actions, shared
// by every raster frame: points, labels, highlighting of points and lines,
// marked parts, codes and line editing. The actions read them through
// their ActParams; the vector layer editor window writes its option
// buttons into them. Marks are point attributes (TN_PointAttr1), line
// attributes TN_LineAttr, label frames TN_RectAttr.
#pragma once
#include <cstdint>

#include "draw/canvas.h"
#include "draw/shape_drawing.h"

class TN_UDPoints;
class TN_ULines;

// A point mark by its fields in record order: flags, fill colour, border
// colour, border width, pen flags, size, shift, alignment.
constexpr TN_PointAttr1 N_VEMarks(uint8_t AFlags, int32_t AFill, int32_t ABorder, float AWidth, int32_t APenFlags,
                                  float ASizeX, float ASizeY, float AShiftX = 0, float AShiftY = 0,
                                  float AAlignX = 0.5f, float AAlignY = 0.5f) {
  return TN_PointAttr1{AFlags, {0, 0, 0}, {AFill, ABorder, AWidth, APenFlags, ASizeX, ASizeY, AShiftX, AShiftY, AAlignX, AAlignY}};
}

// A line style of the line editing actions: the pen (colour -1: no line)
// and the marks of an inserted vertex.
struct TN_VELineStyle {
  int32_t PenColor;
  float PenWidth;
  TN_PointAttr1 Marks;
};

// Move, add and delete point.
struct TN_EditPointsParams {
  int32_t DragMode = 0;    // 0 press, drag and release; other: click to take, click again to drop
  int32_t ShowOrig = 0;    // 1: also mark the starting place while moving
  int32_t RedrawMode = 0;  // after a change: 0 redraw the frame, 1 only the result marks, other nothing
  TN_PointAttr1 OrigMarks = N_VEMarks(4, -1, 0xFFFFFF, 1.0f, 0, 7.0f, 7.0f);
  TN_PointAttr1 MoveMarks = N_VEMarks(0x60, -1, 0x00FF00, 1.0f, 0, 11.0f, 11.0f);
  TN_PointAttr1 ResultMarks = N_VEMarks(4, -1, 0x880000, 1.0f, 0, 7.0f, 7.0f);
  TN_UDPoints* NewPointsLayer = nullptr;  // receives added points (not counted)
};

// Move and edit label. The rectangle attributes: border outside (3) and the
// label's own pixels kept as the pattern (0x20).
struct TN_EditLabelsParams {
  int32_t DragMode = 0;
  int32_t ShowOrig = 0;
  int32_t RedrawMode = 0;
  TN_RectAttr OrigRectAttr{0x23, 0x00FF00, 1.0f, 0, -1, 0};    // starting place
  TN_RectAttr MoveRectAttr{0x23, 0x00FF00, 1.0f, 0, -1, 0};    // while moving
  TN_RectAttr ResultRectAttr{0x23, 0x00FF00, 1.0f, 0, -1, 0};  // the result
};

// Highlighting of found points and labels.
struct TN_HighPointParams {
  int32_t HighMode = 3;  // 1 mark found points, 2 frame found labels, 3 both
  TN_PointAttr1 PointMarks = N_VEMarks(0x60, -1, 0x00FF00, 1.0f, 0, 11.0f, 11.0f);
  TN_RectAttr LabelRectAttr{3, 0x00FF00, 1.0f, 0, -1, 0};
};

// How marked parts are drawn: a marked line as green marks on its vertices.
struct TN_MarkPartsParams {
  TN_PointAttr1 PointMarks = N_VEMarks(0x60, -1, 0xFF00FF, 1.0f, 0, 11.0f, 11.0f);
  TN_LineAttr LineAttr{-1, 1.0f, -1, 1.0f, N_VEMarks(4, -1, 0x00FF00, 1.0f, 0, 5.0f, 5.0f),
                       N_VEMarks(4, -1, 0x00FF00, 1.0f, 0, 5.0f, 5.0f)};
};

// The code actions' record: only its presence is tested.
struct TN_EditCodesParams {
  int32_t Reserved = 0;
};

// Highlighting of the line under the cursor.
struct TN_HighLineParams {
  int32_t HighlightL = 2;   // the found line: 0 not drawn, 1 with the simple pen, 2 with SysLineAttr
  int32_t HighlightSV = 3;  // 0 nothing, 1 the found segment, 2 the found vertex, 3 both
  int32_t SimplePenColor = 0xFFDD00;
  float SimplePenWidth = 1.0f;
  // The line with its direction (thick first half-segment) and its vertices.
  TN_LineAttr SysLineAttr{0x000088, 1.0f, 0x0000FF, 3.0f, N_VEMarks(4, -1, 0x000088, 1.0f, 0, 3.0f, 3.0f),
                          N_VEMarks(4, -1, 0x000088, 1.0f, 0, 5.0f, 5.0f)};
  int32_t SegmPenColor = 0xFF00FF;
  float SegmPenWidth = 1.0f;
  TN_PointAttr1 VertexMarks = N_VEMarks(4, -1, 0xFF00FF, 1.0f, 0, 9.0f, 9.0f);
};

// The line editing actions' record (vertex editing, delete, split and
// combine, affine conversion of a line).
struct TN_EditLinesParams {
  int32_t DragMode = 0;     // 0 press-drag-release, other click-click
  int32_t ShowOrig = 0;     // 1: draw the starting state as well while editing
  int32_t RedrawMode = 0;   // 0 redraw all, 1 draw the result only, other nothing
  int32_t MoveComVert = 0;  // 0 all coincident vertices move, 1 the first only, 2 the first while Ctrl, 3 all
  int32_t SnapMode = 0;     // modes of N_GetSRLineSnapPoint (0 .. 5)
  int32_t SplitMode = 0;    // modes of N_InsertSRLinePoint (0 none, 1 add vertex, 2 add and split)
  TN_VELineStyle OrigStyle{0xFFFFFF, 1.0f, N_VEMarks(4, -1, 0xFFFFFF, 1.0f, 0, 7.0f, 7.0f)};
  TN_VELineStyle RubberStyle{0x00FF00, 1.0f, N_VEMarks(0x60, -1, 0x00FF00, 1.0f, 0, 11.0f, 11.0f)};
  TN_VELineStyle ResultStyle{0x000000, 1.0f, N_VEMarks(4, -1, 0x880000, 1.0f, 0, 7.0f, 7.0f)};
  TN_PointAttr1 Marks = N_VEMarks(4, -1, 0x880000, 1.0f, 0, 3.0f, 3.0f);  // kept, not used by the actions
  TN_ULines* NewLinesLayer = nullptr;  // receives new lines (not counted)
};

// The records themselves, one per process.
extern TN_EditPointsParams N_EditPointsParams;
extern TN_EditLabelsParams N_EditLabelsParams;
extern TN_HighPointParams N_HighPointParams;
extern TN_MarkPartsParams N_MarkPartsParams;
extern TN_EditCodesParams N_EditCodesParams;
extern TN_HighLineParams N_HighLineParams;
extern TN_EditLinesParams N_EditLinesParams;

// Puts every record back to its initial values (tests, a new session).
void N_InitVectEditParams();
