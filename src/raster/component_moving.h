// Laying out a component tree by hand in a raster frame: the action
// "MarkComps" (class index 61) marks the visual components under the cursor
// in the component tree window, "MoveComps" (index 60) moves and resizes the
// marked ones with the mouse and keeps an undo history of their coordinates
// in the alignment window. Both windows are interfaces here; the tree editor
// side provides them (tests use fakes). Registered by N_AVRInit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/array_types.h"
#include "comp/component_records.h"
#include "raster/raster_frame.h"

class TN_UDBase;
class TN_UDCompVis;

// One marked node of the component tree window: its object and the object
// of its parent node (nil for a top node).
struct TN_CTMarkedNode {
  TN_UDBase* Obj = nullptr;
  TN_UDBase* ParentObj = nullptr;
};

// The component tree window as the two actions use it: a visual tree with
// marked nodes, the MarksChanged flag (set when the marks may have changed,
// cleared by the action that took them over), the node operations and the
// three procedures of the double click and of the right button with Shift or
// with Ctrl, and the object menu of its menu window.
class TN_CompTreeWindow {
public:
  virtual ~TN_CompTreeWindow() = default;
  bool MarksChanged = false;

  // The marked nodes in marking order.
  virtual std::vector<TN_CTMarkedNode> MarkedNodes() const = 0;
  virtual void UnMarkAll() = 0;
  // Marks the node reached from the root's node by the objects of APath
  // (the root first, the marked object last).
  virtual void MarkNodeByPath(const std::vector<TN_UDBase*>& APath) = 0;
  // Makes the object's node the selected one (the marks become that node).
  virtual void SelectNode(TN_UDBase* AObj) = 0;
  virtual void AddMark(TN_UDBase* AObj) = 0;
  virtual void ToggleMark(TN_UDBase* AObj) = 0;
  virtual void RefreshTree() = 0;
  virtual void DoubleClickProc(TN_UDCompVis* AComp) = 0;
  virtual void ShiftRightProc(TN_UDCompVis* AComp) = 0;
  virtual void CtrlRightProc(TN_UDCompVis* AComp) = 0;
  // The menu window's object frame: its current object, and its prepared
  // actions' pop-up menu at a screen point with a status text.
  virtual void SetMenuObject(TN_UDCompVis* AComp) = 0;
  virtual void PopupObjectMenu(const std::string& AStatus, TPoint AScreenPos) = 0;
};

// The active data-tree view frame: nil until a tree window sets it while it
// is open (and clears it when it closes).
extern TN_CompTreeWindow* N_ActiveVTreeFrame;

// What the moving action saves of one marked component: the component, a
// copy of its static coordinates, its rectangles, and the internal rectangle
// of its visual parent (Left = N_NotAnInteger: the owner draws nothing).
struct TN_MovedCompRecord {
  TN_UDCompVis* Comp = nullptr;
  TN_CompCoords CCoords{};
  TRect CompIntPixRect{0, 0, -1, -1};
  TRect BasePixRect{0, 0, -1, -1};
  TRect ParentIntPixRect{0, 0, -1, -1};
};

// The alignment window as the moving action uses it: the undo history (one
// entry per take-over of the marks, HistCapacity entries at most, the oldest
// dropped first), the marked components' rectangles and their union, the
// moving mode and the status line.
class TN_CompAlignWindow {
public:
  virtual ~TN_CompAlignWindow() = default;
  std::vector<std::vector<TN_MovedCompRecord>> History;
  int32_t HistInd = -1;
  int32_t HistCapacity = 20;
  bool NewEntry = true;  // the next take-over begins a new entry
  TN_IRArray MCRects;
  TRect MCUnionRect{0, 0, -1, -1};
  // 0 only the component under the pointer, 1 all marked alike, 2 all
  // marked spread about the union's top-left (sizes kept).
  int32_t MoveMode = 0;

  virtual void SetStatus(const std::string& AText) = 0;
  // The entry at HistInd; nullptr before the first take-over.
  std::vector<TN_MovedCompRecord>* CurEntry();
};

// "MoveComps".
class TN_RFAMoveComps : public TN_RFrameAction {
public:
  TN_CompAlignWindow* MCAlignForm = nullptr;
  // The tree window whose marks are moved; nullptr: N_ActiveVTreeFrame.
  TN_CompTreeWindow* MCTreeForm = nullptr;
  TPoint MCStartPix{0, 0};
  TN_IRArray MCStartRects;
  int32_t MCHitInd = -1;
  int32_t MCHitCode = 0;

  void SetActParams() override;
  void Execute() override;
  // Takes the tree window's marked components over into a history entry;
  // false (with the status line saying why) when there is nothing to move.
  bool TakeMarkedComps(TN_CompTreeWindow& ATree);
};

// "MarkComps".
class TN_RFAMarkComps : public TN_RFrameAction {
public:
  TN_CompTreeWindow* MKTreeForm = nullptr;
  std::vector<TN_UDCompVis*> MKComps;
  TN_IRArray MKRects;
  // The component whose children MKComps are.
  TN_UDCompVis* MKParent = nullptr;

  void SetActParams() override;
  void Execute() override;

private:
  void SetParentComp(TN_UDCompVis* AParent);
};

// The visual children of a component, in directory order.
std::vector<TN_UDCompVis*> N_GetVisualChildren(TN_UDBase* AComp);
// The objects from ARoot down to AComp through the directories (ARoot first);
// empty when AComp is not below ARoot.
std::vector<TN_UDBase*> N_GetPathBelow(TN_UDBase* ARoot, TN_UDBase* AComp);
// Slots 60 and 61 of the action class table (step 20 of N_AVRInit).
void N_RegCompMovingRFAClasses();
