// The objects-tree window as the editors see it: the current object of its
// tree and the objects marked in it. One process-wide slot holds the open
// window; the tree editor's active page fills it, the record-array editor
// ("To Marked") and "Set UObj" read it. Empty while no such window is open.
#pragma once
#include <vector>

class TN_UDBase;

class TN_ObjectsTreeWindow {
public:
  virtual ~TN_ObjectsTreeWindow() = default;
  // The object of the tree's current node (null when none).
  virtual TN_UDBase* CurrentObject() const = 0;
  // The marked objects, in the tree's order.
  virtual std::vector<TN_UDBase*> MarkedObjects() const = 0;
};

// The open window, or null; returns the previous one. The window clears the
// slot (passing null) when it closes.
TN_ObjectsTreeWindow* N_SetObjectsTreeWindow(TN_ObjectsTreeWindow* Window);
TN_ObjectsTreeWindow* N_ObjectsTreeWindow();
