// The line editing actions of the vector editing group: highlighting the
// line under the cursor (27), moving, adding and deleting vertices and
// drawing or extending lines with a context menu (28), deleting lines with
// undo (29), splitting and joining lines (30) and dragging, rotating and
// scaling a line part (37). Installed by the vector layer editor window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geo/line_edits.h"
#include "raster/vector_edit_actions.h"

class TN_ULines;

// Sub-actions of "EditVertex" (what a left click does) and its menu items'
// tags; the captions are the UI string table's texts of form 2 under the
// same numbers.
enum : int32_t {
  N_evNone = 102,
  N_evMoveVertex = 103,
  N_evAddVertexOnSegm = 104,
  N_evAddVertexToLine = 105,
  N_evEnlargeLine = 106,
  N_evStartNewLine = 107,
  N_evFinishLine = 108,
  N_evDeleteLastVertex = 109,
  N_evDeleteVertex = 110,
  N_evDeleteNewVertices = 111,
};

// The context menu of "EditVertex", made by the window side
// (TN_VectEditUiHooks, raster/hooks.h).
class TN_VEPopupMenu {
public:
  virtual ~TN_VEPopupMenu() = default;
  // Appends an item tagged ACode captioned by the string table's text;
  // AShortCut a virtual-key code or -1.
  virtual void AddItem(int32_t ACode, int32_t AShortCut) = 0;
  // State words: low 16 bits the tag (0xFFFF every item), bits 16-17 0
  // visible and enabled, 1 visible and disabled, 2 hidden.
  virtual void SetItemsState(const std::vector<uint32_t>& AStates) = 0;
  // Pops up at a point of the frame's paint box (the window side maps it
  // to the screen); a chosen item calls the click handler.
  virtual void Popup(TPoint APaintBoxPoint) = 0;
  // The tags of the items, in order, and the visible ones (tests).
  virtual std::vector<int32_t> ItemTags() const = 0;
  virtual std::vector<int32_t> VisibleTags() const = 0;
};

// "HighLine": the found line, segment and vertex; Ctrl cycles through
// overlapping lines.
class TN_RFAHighLine : public TN_VEAction {
public:
  TN_HighLineParams* ActParams = nullptr;
  void SetActParams() override;
  void Execute() override;
};

// "EditVertex".
class TN_RFAEditVertex : public TN_VEAction {
public:
  TN_EditLinesParams* ActParams = nullptr;
  std::unique_ptr<TN_VEPopupMenu> PopupMenu;  // made once, by the first SetActParams
  uint8_t ClickMode = 0, DragMode = 0;
  uint8_t FromMenu = 0;
  uint8_t NewLineMode = 0;
  TN_ULines* EditLayer = nullptr;
  std::vector<TDPoint> NewLine;  // the last point follows the cursor
  int32_t EnlargeItem = -1, EnlargePart = -1, EnlargeVertex = -1;
  int32_t PartFirst = 0;
  std::vector<TN_VertexRef> VertexRefs;
  std::vector<TDPoint> Rubber;  // [0] the moving vertex, then the fixed ends
  TDPoint OrigPoint;
  int32_t SubAction = N_evNone;
  void SetActParams() override;
  void Execute() override;
  void Redraw() override;
  // The menu item's step, as a click on it runs it.
  void MenuItemClick(int32_t ACode);
  // One step by its code ("Bad SubAction" for another).
  void RunStep(int32_t ACode);

private:
  void StartMove();
  // Esc puts the vertices back without snapping or inserting.
  void FinishMove(bool AEsc);
  void AddVertexOnSegm();
  void DeleteVertex();
  void StartNewLine();
  void EnlargeLine();
  void AddVertexToLine();
  void DeleteLastVertex();
  void CancelNewLine();
  void FinishLine();
  void ShowMenu();
  void DrawDPoly(const std::vector<TDPoint>& P, const TN_VELineStyle& S);
  void DrawRubber(const TN_VELineStyle& S);
};

// "DeleteLine": deletes the clicked part (a one-part item is marked
// empty); every Esc puts the last deleted one back.
class TN_RFADeleteLine : public TN_VEAction {
public:
  TN_EditLinesParams* ActParams = nullptr;
  TN_ULines* EditLayer = nullptr;
  // One entry per deletion: an emptied item, or a deleted part with its
  // coordinates (put back as the item's new last part).
  struct UndoEntry {
    int32_t Item = -1;
    bool WholeItem = true;
    std::vector<TDPoint> Coords;
  };
  std::vector<UndoEntry> UndoItems;
  int32_t DelItem = -1, DelPart = -1;
  std::vector<TDPoint> DelCoords;  // the last deleted part
  void SetActParams() override;
  void Execute() override;
};

// "SplitCombLine": splits at an inner vertex, joins two lines at an end.
class TN_RFASplitCombLine : public TN_VEAction {
public:
  TN_EditLinesParams* ActParams = nullptr;
  void SetActParams() override;
  void Execute() override;
};

// "AffConvLine": drags (shift) or rotates and scales (about a fixed point)
// the clicked part.
class TN_RFAAffConvLine : public TN_VEAction {
public:
  TN_EditLinesParams* ActParams = nullptr;
  uint8_t ClickMode = 0, DragMode = 0, FromMenu = 0;
  int32_t ConvType = 0;  // 1 similarity about FixedPoint, 2 shift
  TN_ULines* EditLayer = nullptr;
  int32_t EditItem = -1, EditPart = -1, EditVertex = -1;
  std::vector<TDPoint> WorkCoords, OrigCoords;
  TDPoint FixedPoint, StartPoint;
  uint8_t FixedMode = 0;
  void SetActParams() override;
  void Execute() override;

private:
  void Convert();
  void Finish();
};

// Every vertex of the layer at exactly AP (the references of
// TN_ULines::GetVertexRefs over all vertices, in the same order), found by
// one flat pass over the coordinates.
void N_GetAllVertexRefs(TN_ULines& ALayer, TDPoint AP, std::vector<TN_VertexRef>& ARefs);
// Ending a vertex move without the frame: every vertex of the layer at
// exactly AFrom becomes ATo (all references, or the first only), as the
// move does; the count of vertices moved. Used by the action and the
// benchmark.
int32_t N_MoveLayerVertex(TN_ULines& ALayer, TDPoint AFrom, TDPoint ATo, bool AFirstOnly);
