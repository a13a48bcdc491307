// Visual trees: TN_VTree binds one tree-view control to a root object and
// keeps a TN_VNode for every directory entry on screen, built when its parent
// is first expanded and kept in step with the directories through the data
// tree's observer. The control is reached through TN_TreeViewIntf (the Qt
// control of forms/ui/tree_frame.h, a recording fake in the tests).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "tree/objects.h"
#include "tree/view_updates.h"

class TN_VNode;
class TN_VTree;
struct TN_TVItem;  // a node of the tree-view control (opaque here)

// What a visual tree needs of its tree-view control. Items are the
// control's own; an item's data is the visual node it shows (a placeholder
// child has none). Deleting an item deletes its sub-items, and every deleted
// item with data makes its visual node forget it (TreeNode = nullptr).
class TN_TreeViewIntf {
public:
  virtual ~TN_TreeViewIntf() = default;
  // Insert kinds relative to Rel: 0 before Rel, 1 last child of Rel, 2 after
  // Rel's last sibling (Rel null: last top-level item), 3 first child of Rel.
  virtual TN_TVItem* InsertItem(TN_TVItem* Rel, int Kind, const std::string& Text) = 0;
  virtual void DeleteItem(TN_TVItem* Item) = 0;
  virtual void ClearItems() = 0;
  virtual void SetItemText(TN_TVItem* Item, const std::string& Text) = 0;
  virtual std::string ItemText(const TN_TVItem* Item) const = 0;
  virtual void SetItemData(TN_TVItem* Item, TN_VNode* Node) = 0;
  virtual TN_VNode* ItemData(const TN_TVItem* Item) const = 0;
  // Navigation; FirstChild of null is the first top-level item.
  virtual TN_TVItem* FirstChild(const TN_TVItem* Parent) const = 0;
  virtual TN_TVItem* NextSibling(const TN_TVItem* Item) const = 0;
  virtual TN_TVItem* ParentItem(const TN_TVItem* Item) const = 0;
  // The expanded state only: building children is the visual tree's work.
  virtual bool IsExpanded(const TN_TVItem* Item) const = 0;
  virtual void SetExpanded(TN_TVItem* Item, bool Expanded) = 0;
  // Puts the children of Parent (null: the top level) into this order; Order
  // holds every child once.
  virtual void ReorderChildren(TN_TVItem* Parent, const std::vector<TN_TVItem*>& Order) = 0;
  // Nested calls are the visual tree's business: one Begin, one End.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual TN_TVItem* TopItem() const = 0;
  virtual void SetTopItem(TN_TVItem* Item) = 0;
  virtual void ScrollIntoView(TN_TVItem* Item) = 0;
  virtual void SetReadOnly(bool ReadOnly) = 0;
  virtual void Repaint() = 0;
};

// Node state bits.
enum : uint8_t {
  K_vnsMarked = 0x01,
  K_vnsCurrent = 0x02,
  K_vnsSelected = 0x04,
  K_vnsDeleting = 0x08,
  K_vnsPlaceholder = 0x10,  // children not built: a placeholder item stands there
  K_vnsUserMark1 = 0x20,
  K_vnsUserMark2 = 0x40,
};

// Visual flag word bits (entry, object and tree words).
enum : uint16_t {
  K_vfSortMask = 0x7,
  K_vfSortDesc = 0x8,
  K_vfNoDEName = 0x10,
  K_vfNoName = 0x20,
  K_vfShowDate = 0x40,
  K_vfNameAndAlias = 0x80,
  K_vfEditable = 0x100,
  K_vfNoLines = 0x400,
  K_vfNoChildren = 0x800,
  K_vfHidden = 0x3FFF,
  K_vfFinal = 0x4000,
  K_vfSet = 0x8000,
};

// Whether changed objects are drawn on a grey background.
extern bool K_VTreeShowChanged;
// The current visual tree: the tree of the data-tree page activated last;
// nullptr when none. A tree that frees itself clears it.
extern TN_VTree* K_CurVTree;

// State-change announcements: 0 unmarked, 1 marked, 2 current changed (not
// marked), 3 current changed (marked), 4..7 selected changed (+1 marked, +2
// current).
using TN_VTreeStateEvent = std::function<void(TN_VNode* Node, int Code)>;
using TN_VTreeFilter = std::function<bool(const TN_DirEntryPar& Entry)>;

class TN_VNode {
public:
  int32_t Level = 0;          // 0 the root node, 1 the top level
  uint64_t CreateStamp = 0;   // strictly increasing over all nodes
  uint16_t VFlags = 0;        // effective visual flags, low 14 bits
  uint8_t State = 0;
  TN_TVItem* TreeNode = nullptr;
  uint32_t VCode = 0;
  TN_UDBase* VNUDObj = nullptr;
  TN_VNode* Parent = nullptr;
  TN_VNode* FirstChild = nullptr;
  TN_VNode* NextSibling = nullptr;
  TN_VNode* NextOfObj = nullptr;
  TN_VTree* VTree = nullptr;

  // Makes the node of Entry under AParent; Kind 0..3 places the item
  // relative to Item (see TN_TreeViewIntf), 4 makes none. BuildMode 1 builds
  // the children at once, 0 leaves a placeholder. Item gets the new item.
  TN_VNode(TN_VTree* ATree, int BuildMode, int ALevel, int Kind, TN_TVItem*& Item, const TN_DirEntryPar& Entry,
           TN_VNode* AParent);
  TN_VNode(const TN_VNode&) = delete;
  TN_VNode& operator=(const TN_VNode&) = delete;

  // Deletes the node with its children and frees it. Flag 2: the tree
  // itself is being cleared. May free the tree (its root object went away).
  void Delete(int Flags = 0);
  // Index >= 0: the node of that entry only; -1 every shown entry; -2 none.
  void BuildChildren(int Index, int BuildMode);
  void FindInsertPos(const TN_DirEntryPar& Entry, TN_TVItem*& Item, int& Kind);
  // From index From in Step (+1 / -1) the next entry this tree shows; -1 none.
  int NextShownEntry(int From, TN_DirEntryPar& Entry, int Step) const;
  void Mark();
  void UnMark();
  // Mode -1 clears, 0 toggles, else sets; What: 1 mark, 2 current, 4
  // selected, 0x20 / 0x40 user marks.
  void ChangeState(int Mode, int What);
  // The node's entry (looked up by VCode); the root gets an entry holding
  // its object only.
  void GetDirEntry(TN_DirEntryPar& Entry) const;
  TN_UDBase* GetParentUObj() const { return Parent ? Parent->VNUDObj : nullptr; }
  TN_VNode* GetParentVNode() const { return Parent; }
  void UpdateText();
  std::string BuildText() const;
  TN_VNode* FindChildVNode(const TN_UDBase* Obj, uint32_t AVCode) const;
  void Rebuild();
  void ReSortChilds(uint16_t AVFlags);
  void GetDirPath(int NameMode, std::string& Path) const;
  void AddDumpToStrings(p3::TStringList& Lines, int Depth) const;
  bool IsMarked() const { return State & K_vnsMarked; }

private:
  ~TN_VNode() = default;
};

class TN_VTree : public TK_VTreeIntf {
public:
  TN_TreeViewIntf* TreeView = nullptr;  // not owned
  int32_t MaxLevel = 0;                 // 0: no limit
  int32_t VFlagsIndex = 0;
  uint16_t Mode = 0;
  TN_VTreeFilter Filter;
  TN_UDBase* RootUObj = nullptr;
  TN_VNode* CurVNode = nullptr;
  TN_VNode* SelectedVNode = nullptr;
  std::vector<TN_VNode*> MarkedVNodesList;  // in marking order
  TN_TVItem* HoveredItem = nullptr;
  bool InNotification = false;
  TN_VTreeStateEvent OnStateChange;
  TN_VNode* RootVNode = nullptr;
  int32_t UpdateCounter = 0;
  uint64_t ClickStamp = 0;
  // Called when the tree frees itself (the host forgets its pointer).
  std::function<void()> OnFreed;

  // A new tree entered in K_TreeViewsList; built when ARoot is given.
  static TN_VTree* Create(TN_TreeViewIntf* ATreeView, TN_VTreeFilter AFilter, int32_t AVFlagsIndex,
                          int32_t AMaxLevel, uint16_t AMode, TN_UDBase* ARoot);
  // Flag 1: the nodes are already gone; flag 4: rebuild and stay;
  // otherwise the tree frees itself. Nothing for a null tree.
  static void Delete(TN_VTree* Tree, int Flags = 0);
  void Delete(int Flags = 0) { Delete(this, Flags); }
  void Rebuild();
  void UnMarkAll();
  void SetCurVNode(TN_VNode* Node);
  void SetSelectedVNode(TN_VNode* Node);
  // Begin or end one level of update mode; with Check a level still open is
  // reported ("Wrong TreeView update counter <n>") and raises an assertion.
  void ChangeUpdateMode(bool Begin, bool Check = false);
  // Replaces a node's placeholder by its children; answers whether the node
  // has child items (the control's expand requests come here first).
  bool BuildOnExpand(TN_VNode* Node);
  // BuildOnExpand and the item expanded.
  void ExpandVNode(TN_VNode* Node);
  // The node (null: every node) with all its descendants; an object met a
  // second time, as in cyclic data, is not expanded again.
  void ExpandAll(TN_VNode* Node);
  void CollapseAll(TN_VNode* Node);
  int FindVNodeByPath(TN_VNode*& Node, std::string_view Path, TN_VNode* Start = nullptr, int NameMode = 0);
  int ShowPath(TN_VNode*& Node, std::string_view Path, int NameMode, bool MakeCurrent, bool DoMark, bool Expand);
  int SetPath(std::string_view Path, bool Expand, int NameMode, bool MakeCurrent, bool DoMark);
  std::string GetPath(const TN_VNode* Node, int NameMode = 0) const;
  void GetMarkedPaths(p3::TStringList& List, int NameMode = 0) const;
  void GetExpandedPaths(p3::TStringList& List, int NameMode = 0) const;
  void SaveState(p3::TStringList& Marked, p3::TStringList& Expanded, std::string& RootPath) const;
  TN_VNode* ShowPaths(p3::TStringList& List, bool Expand, int NameMode = 0);
  TN_VNode* RestoreState(TN_UDBase* ARoot, const p3::TStringList* Marked, const p3::TStringList* Expanded);
  TN_VNode* RestoreStateByPath(const std::string& RootPath, const p3::TStringList* Marked, TN_UDBase* Fallback,
                               const p3::TStringList* Expanded);
  TN_VNode* GetCurVNode() const;
  void MoveCurNode(int Delta);
  void TogglePMarks();
  void ClearPMarks();
  // The effective visual flags of an entry in this tree (low 14 bits).
  uint16_t EntryVFlags(const TN_DirEntryPar& Entry) const;
  void Announce(TN_VNode* Node, int Code);

  // TK_VTreeIntf: the group operations of all trees.
  void UpdateModeSet() override { ChangeUpdateMode(true); }
  int UpdateModeClear() override;
  void Repaint() override;
  void SaveState(std::string& RootPath, p3::TStringList& Marked, p3::TStringList& Expanded) override {
    SaveState(Marked, Expanded, RootPath);
  }
  // RestoreStateByPath, and the former top node on top again.
  void RestoreState(const std::string& RootPath, const p3::TStringList& Marked,
                    const p3::TStringList& Expanded) override;

private:
  TN_VTree() = default;
  ~TN_VTree() override = default;
};

// Update mode of one tree for a scope.
struct TN_VTreeUpdateScope {
  explicit TN_VTreeUpdateScope(TN_VTree* t) : tree(t) {
    if (tree) tree->ChangeUpdateMode(true);
  }
  ~TN_VTreeUpdateScope() {
    if (tree) tree->ChangeUpdateMode(false);
  }
  TN_VTreeUpdateScope(const TN_VTreeUpdateScope&) = delete;
  TN_VTreeUpdateScope& operator=(const TN_VTreeUpdateScope&) = delete;
  TN_VTree* tree;
};

// Installs the visual trees as the data tree's observer (TK_UDTreeObserverHooks;
// TN_VTree::Create does it, again for each tree).
void K_InstallVTreeObserver();
// The next creation stamp: the base counter, made strictly increasing.
uint64_t K_VNodeStamp();
