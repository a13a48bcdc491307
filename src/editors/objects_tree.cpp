// The process-wide slot of the objects-tree window.
#include "editors/objects_tree.h"

namespace {
TN_ObjectsTreeWindow* g_objectsTree = nullptr;
}

TN_ObjectsTreeWindow* N_SetObjectsTreeWindow(TN_ObjectsTreeWindow* Window) {
  TN_ObjectsTreeWindow* prev = g_objectsTree;
  g_objectsTree = Window;
  return prev;
}

TN_ObjectsTreeWindow* N_ObjectsTreeWindow() { return g_objectsTree; }
