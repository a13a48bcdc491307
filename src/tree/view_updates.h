// Group operations on the visual trees: every tree view of the data tree is
// entered in K_TreeViewsList while it lives; operations that change the tree
// a lot (replacing or reloading an archive, deleting memory folders) hold all
// of them in update mode and save and restore what was expanded and marked.
// The views register themselves through TK_VTreeIntf; until they exist the
// list is empty and the operations do nothing.
#pragma once
#include <string>
#include <vector>

#include "platform/strings.h"

// What a visual tree offers the group operations (implemented by the tree
// views of the ui layer).
class TK_VTreeIntf {
public:
  virtual ~TK_VTreeIntf() = default;
  // The first switch-on begins the control's update, further ones count.
  virtual void UpdateModeSet() = 0;
  // Counts down; at 0 the control's update ends. Answers the counter left.
  virtual int UpdateModeClear() = 0;
  virtual void Repaint() = 0;
  virtual void SaveState(std::string& rootPath, p3::TStringList& marked, p3::TStringList& expanded) = 0;
  virtual void RestoreState(const std::string& rootPath, const p3::TStringList& marked,
                            const p3::TStringList& expanded) = 0;
};

// The live visual trees; a slot of a tree that went away holds nullptr.
std::vector<TK_VTreeIntf*>& K_TreeViewsList();
// Enters a tree into the first empty slot (else at the end); answers the slot.
int K_RegisterTreeView(TK_VTreeIntf* tree);
void K_UnregisterTreeView(TK_VTreeIntf* tree);

void K_TreeViewsUpdateModeSet();
// With CheckCounter a tree whose counter stays above 0 is reported as
// "Wrong TreeView update counter <n>" in a warning box.
void K_TreeViewsUpdateModeClear(bool CheckCounter);
void K_TreeViewsRepaint();

// The saved state of one visual tree; the lists are owned by the element.
struct TK_VTreeInfo {
  TK_VTreeIntf* Tree = nullptr;
  std::string RootPath;
  p3::TStringList Marked;
  p3::TStringList Expanded;
};
using TK_VTIArray = std::vector<TK_VTreeInfo>;

void K_SaveTreeViewsInfo(TK_VTIArray& Info);
// Trees no longer in the list are skipped.
void K_RestoreTreeViewsInfo(const TK_VTIArray& Info);
void K_FreeTreeViewsInfo(TK_VTIArray& Info);

// Update mode of every view for a scope (ended with the counter check off).
struct TK_TreeViewsUpdateScope {
  TK_TreeViewsUpdateScope() { K_TreeViewsUpdateModeSet(); }
  ~TK_TreeViewsUpdateScope() { K_TreeViewsUpdateModeClear(false); }
  TK_TreeViewsUpdateScope(const TK_TreeViewsUpdateScope&) = delete;
  TK_TreeViewsUpdateScope& operator=(const TK_TreeViewsUpdateScope&) = delete;
};
