// The vector editing of a map layer in a raster frame: the frame's edit
// group "VectEditGroup" (a map-layer search group), the installation of the
// current editing action, what the actions need of the vector layer editor
// window, and the point, label, code, marking, information and shape
// actions (class indices 10 to 24, 33 to 35, 38, 39, 50). The line actions
// are in line_edit_actions.h; both families register at N_AVRInit step 6.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raster/map_layer_search.h"
#include "raster/vector_edit_params.h"

class TN_UDMapLayer;
class TN_UCObjLayer;

// Class indices of the vector editing actions in the action class table.
enum : int32_t {
  N_rfaDebAction1 = 10,
  N_rfaShowCObjInfo = 13,
  N_rfaHighPoint = 16,
  N_rfaMovePoint = 17,
  N_rfaAddPoint = 18,
  N_rfaDeletePoint = 19,
  N_rfaMoveLabel = 21,
  N_rfaAddLabel = 22,
  N_rfaDeleteLabel = 23,
  N_rfaEditLabel = 24,
  N_rfaHighLine = 27,
  N_rfaEditVertex = 28,
  N_rfaDeleteLine = 29,
  N_rfaSplitCombLine = 30,
  N_rfaMarkCObjPart = 33,
  N_rfaMarkPoints = 34,
  N_rfaSetItemCodes = 35,
  N_rfaAffConvLine = 37,
  N_rfaEditItemCode = 38,
  N_rfaEditRegCodes = 39,
  N_rfaSetShapeCoords = 50,
};

// The shape fields of the editor window that "SetShapeCoords" fills.
enum : int32_t {
  N_vesfCenter = 0,
  N_vesfR1 = 1,
  N_vesfR2 = 2,
  N_vesfAngle = 3,
};

// What the editing actions need of the frame's vector layer editor window;
// the window implements it and sets it as its edit group's VectEditor.
class TN_VectEditorLink {
public:
  virtual ~TN_VectEditorLink() = default;
  // The window's status bar text.
  virtual void SetStatusText(const std::string& AText) = 0;
  // A shape field's text (N_vesf...).
  virtual std::string GetShapeField(int32_t AField) const = 0;
  virtual void SetShapeField(int32_t AField, const std::string& AText) = 0;
  // An affine conversion of the marked parts is running (marks not drawn).
  virtual bool AffConvMarkedOn() const = 0;
};

// The frame's edit group, the one named "VectEditGroup" (nil without one).
TN_SGMLayers* N_GetVectEditGroup(TN_Rast1Frame* AFrame);
// The editor window of the frame's edit group, nil without one.
TN_VectEditorLink* N_FrameVectEditor(TN_Rast1Frame* AFrame);

// Makes the frame's edit group anew for the map layer component (the old
// one freed with its actions and marks): it searches the layer (flags 3),
// and by the layer's coordinates object it holds "ShowCObjInfo" (flags
// 0x602, first) and "HighPoint" (points, flags 1) or "HighLine" (lines and
// contours, flags 2), both with key 0; a points object becomes
// NewPointsLayer, a lines object NewLinesLayer.
TN_SGMLayers* N_CreateVectEditGroup(TN_Rast1Frame* AFrame, TN_UDMapLayer* AMapLayer);
// Installs the editing action of the class (flags, key) first in the
// current frame's edit group, replacing the action of that key; class 0
// removes the action of the key. Nil without a current frame or for class
// 0; clears the editor window's status bar; "No TmpEditGroup" when the
// frame has no edit group.
TN_RFrameAction* N_SetVectEditAction(int32_t AClassInd, int32_t AFlags, int32_t AKey);

// Registers the vector editing action classes (N_AVRInit step 6); class 10
// then joins the "ZeroGroup" of every frame made afterwards.
void N_RegVectEditRFAClasses();

// ---------------------------------------------------------------- actions
// Every action's ActParams is its family's record (nil: the action does
// nothing); the edit group is ActGroup, a TN_SGMLayers.

// Base of the vector editing actions: the edit group and its current result.
class TN_VEAction : public TN_RFrameAction {
public:
  TN_SGMLayers& Group() const { return *static_cast<TN_SGMLayers*>(ActGroup); }

protected:
  // The opening of every editing step: the base action's Execute, then
  // false (the step does nothing) without AHasParams (the action's own
  // ActParams, or true for a step that needs none), or when AEvent is not 0
  // and not the frame's current event.
  bool BeginStep(bool AHasParams, int32_t AEvent = 0);
  // Redraw after a change: mode 0 the whole frame, 1 the result drawing
  // (ADrawResult), other nothing.
  void RedrawBy(int32_t AMode, const std::function<void()>& ADrawResult);
  // The frame's canvas.
  TN_OCanvas& Canv() const;
};

// "DebAction1": the event names while DebFlags bit 0x10 is set; Shift+Ctrl+D
// edits DebFlags.
class TN_RFDebAction1 : public TN_RFrameAction {
public:
  void SetActParams() override;
  void Execute() override;
};

// "ShowCObjInfo": what the cursor is over, in the status bar.
class TN_RFAShowCObjInfo : public TN_VEAction {
public:
  int32_t CDimInd = 0;  // the code dimension whose code-space name is shown
  void SetActParams() override;
  void Execute() override;
};

// "HighPoint": marks the found point, frames the found label.
class TN_RFAHighPoint : public TN_VEAction {
public:
  TN_HighPointParams* ActParams = nullptr;
  void SetActParams() override;
  void Execute() override;
};

// "MovePoint": moves every point equal to the taken one.
class TN_RFAMovePoint : public TN_VEAction {
public:
  TN_EditPointsParams* ActParams = nullptr;
  uint8_t ClickMode = 0, DragMode = 0;
  TN_UCObjLayer* EditLayer = nullptr;
  TDPoint OrigPoint;
  void SetActParams() override;
  void Execute() override;
  void FinishMove(TDPoint P);
};

// "AddPoint": a new one-point item at the click.
class TN_RFAAddPoint : public TN_VEAction {
public:
  TN_EditPointsParams* ActParams = nullptr;
  void SetActParams() override;
  void Execute() override;
};

// "DeletePoint": marks the clicked item empty; Esc puts one back.
class TN_RFADeletePoint : public TN_VEAction {
public:
  TN_EditPointsParams* ActParams = nullptr;
  TN_UCObjLayer* EditLayer = nullptr;
  std::vector<int32_t> UndoItems;  // a stack of item indices
  void SetActParams() override;
  void Execute() override;
};

// "MoveLabel": drags a label's picture and adds the move to its shift.
class TN_RFAMoveLabel : public TN_VEAction {
public:
  TN_EditLabelsParams* ActParams = nullptr;
  uint8_t ClickMode = 0, DragMode = 0;
  TRect LabelRect{0, 0, -1, -1};
  TPoint StartPix{0, 0};
  uint8_t PatternMade = 0;
  float* LabelShift = nullptr;  // two singles, LSU
  ~TN_RFAMoveLabel() override;
  void SetActParams() override;
  void Execute() override;
  void FinishMove(TPoint Q);
};

// "AddLabel": a new point item and room for its label text.
class TN_RFAAddLabel : public TN_VEAction {
public:
  void SetActParams() override;
  void Execute() override;
};

// "DeleteLabel": removes the item and its label text (compacting at once,
// so that later labels stay on their points).
class TN_RFADeleteLabel : public TN_VEAction {
public:
  void SetActParams() override;
  void Execute() override;
};

// "EditLabel": the label text in the string dialog.
class TN_RFAEditLabel : public TN_VEAction {
public:
  TN_EditLabelsParams* ActParams = nullptr;
  void SetActParams() override;
  void Execute() override;
};

// "MarkCObjPart": marks and unmarks the clicked parts (MarkedParts).
class TN_RFAMarkCObjPart : public TN_VEAction {
public:
  TN_MarkPartsParams* ActParams = nullptr;
  void SetActParams() override;
  void Execute() override;
  void Redraw() override;
};

// "MarkPoints": draws its owner's points with the marks at ActParams.
class TN_RFAMarkPoints : public TN_RFrameAction {
public:
  TN_PointAttr1* ActParams = nullptr;
  const TDPoint* MPPoints = nullptr;
  int32_t MPCount = 0;
  void SetActParams() override;
  void Redraw() override;
};

// "SetItemCodes": numbers items in the order of clicking.
class TN_RFASetItemCodes : public TN_VEAction {
public:
  uint8_t FirstClick = 1;
  int32_t CurCode = 0;
  int32_t CDimInd = 0;
  void SetActParams() override;
  void Execute() override;
};

// "EditItemCode": the clicked item's codes in the item-codes dialog.
class TN_RFAEditItemCode : public TN_VEAction {
public:
  TN_EditCodesParams* ActParams = nullptr;
  void SetActParams() override;
  void Execute() override;
};

// "EditRegCodes": the clicked line's codes in the item-codes dialog.
class TN_RFAEditRegCodes : public TN_VEAction {
public:
  TN_EditCodesParams* ActParams = nullptr;
  void SetActParams() override;
  void Execute() override;
};

// "SetShapeCoords": the editor window's shape fields from the click (by
// ActFlags: 0 the centre, 1 radius 1 and angle, 2 radius 2).
class TN_RFASetShapeCoords : public TN_VEAction {
public:
  void SetActParams() override;
  void Execute() override;
};
