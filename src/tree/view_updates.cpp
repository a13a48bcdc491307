// Group operations on the registered visual trees (see view_updates.h).
#include "tree/view_updates.h"

#include <algorithm>

#include "base/message_box.h"

// Keeps one process-wide list of visual trees and runs the group operations over it in slot order.
// The list is a function-local static, so it is built on first use. Unregistering empties a slot
// without erasing it, so the index handed out at registration stays fixed and the loops that call
// into a tree have to pass over null.
std::vector<TK_VTreeIntf*>& K_TreeViewsList() {
  static std::vector<TK_VTreeIntf*> list;
  return list;
}

int K_RegisterTreeView(TK_VTreeIntf* tree) {
  auto& l = K_TreeViewsList();
  auto it = std::find(l.begin(), l.end(), nullptr);
  if (it != l.end()) {
    *it = tree;
    return int(it - l.begin());
  }
  l.push_back(tree);
  return int(l.size()) - 1;
}

void K_UnregisterTreeView(TK_VTreeIntf* tree) {
  for (TK_VTreeIntf*& t : K_TreeViewsList())
    if (t == tree) t = nullptr;
}

void K_TreeViewsUpdateModeSet() {
  for (TK_VTreeIntf* t : K_TreeViewsList())
    if (t) t->UpdateModeSet();
}

void K_TreeViewsUpdateModeClear(bool CheckCounter) {
  for (TK_VTreeIntf* t : K_TreeViewsList()) {
    if (!t) continue;
    const int left = t->UpdateModeClear();
    if (CheckCounter && left > 0) K_ShowMessage("Wrong TreeView update counter " + std::to_string(left));
  }
}

void K_TreeViewsRepaint() {
  for (TK_VTreeIntf* t : K_TreeViewsList())
    if (t) t->Repaint();
}

void K_SaveTreeViewsInfo(TK_VTIArray& Info) {
  Info.clear();
  for (TK_VTreeIntf* t : K_TreeViewsList()) {
    if (!t) continue;
    TK_VTreeInfo& e = Info.emplace_back();
    e.Tree = t;
    t->SaveState(e.RootPath, e.Marked, e.Expanded);
  }
}

void K_RestoreTreeViewsInfo(const TK_VTIArray& Info) {
  // The restore runs between a set and a clear, which must stay balanced or the trees' counters
  // drift.
  K_TreeViewsUpdateModeSet();
  const auto& l = K_TreeViewsList();
  // A saved pointer may outlive its tree, so it is looked up by value before it is dereferenced.
  for (const TK_VTreeInfo& e : Info)
    if (e.Tree && std::find(l.begin(), l.end(), e.Tree) != l.end()) e.Tree->RestoreState(e.RootPath, e.Marked, e.Expanded);
  K_TreeViewsUpdateModeClear(false);
}

void K_FreeTreeViewsInfo(TK_VTIArray& Info) { Info.clear(); }
