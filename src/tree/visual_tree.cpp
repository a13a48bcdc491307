// Visual nodes and visual trees (see visual_tree.h), and the observer through
// which the data tree's directory changes reach every visual tree.
#include "tree/visual_tree.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/message_box.h"
#include "base/timers.h"
#include "base/value_codes.h"
#include "platform/exceptions.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/hooks.h"
#include "tree/name_index.h"
#include "tree/paths.h"
#include "tree/sections.h"
#include "tree/subtree_scan.h"
#include "tree/view_entries.h"

// Keeps the nodes of tree controls in step with a graph of data objects, where one object can be
// shown by several nodes in several trees. A node sits in two lists, its parent's children and the
// chain of nodes that show the same object, and is tied to its directory entry by a VCode, not by
// an index. Directory changes come in through the observer table, find the affected nodes along
// the object chain, and delete, build or relabel them. Children are built lazily: a placeholder
// item stands for them until the node is expanded. State is saved as paths and restored by walking
// them, since a rebuild frees the nodes.
bool K_VTreeShowChanged = false;
TN_VTree* K_CurVTree = nullptr;

// Gives strictly rising stamps even when the counter stands still or steps back: with last = 500
// and a reading of 500 or 480 the result is 501. VTreeRebuildVNodes depends on this to tell new
// nodes from old ones.
uint64_t K_VNodeStamp() {
  static uint64_t last = 0;
  uint64_t s = N_CPUCounter();
  if (s <= last) s = last + 1;
  last = s;
  return s;
}

namespace {

TN_VNode* FirstVNodeOf(const TN_UDBase* obj) { return obj ? static_cast<TN_VNode*>(obj->FirstVNode) : nullptr; }

// The next node of obj's chain that is not being deleted and passes test.
template <class Test>
TN_VNode* FindLiveVNode(const TN_UDBase* obj, Test test) {
  for (TN_VNode* n = FirstVNodeOf(obj); n; n = n->NextOfObj)
    if (!(n->State & K_vnsDeleting) && test(n)) return n;
  return nullptr;
}

// Whether entry A goes after entry B under the sort mode of the flags; the
// modes 6 and 7 never sort.
bool VSortsAfter(const TN_DirEntryPar& a, const TN_DirEntryPar& b, uint16_t vflags) {
  const int s = vflags & K_vfSortMask;
  return s >= 1 && s <= 5 && K_CompareEntries(a, b, vflags & (K_vfSortMask | K_vfSortDesc));
}

// Directory index of the entry that carries vcode; -1 when none.
int VCodeIndex(const TN_UDBase* obj, uint32_t vcode) {
  // VCode 0 means that the entry has no code yet, so it must not be searched for: it would match
  // the first entry without one.
  if (!obj || vcode == 0) return -1;
  return obj->IndexOfDEField(int32_t(vcode), K_DEFieldVCode, 0);
}

// What the directories tell the visual trees (the observer table's members).
void VTreeDeleteObjVNodes(TN_UDBase* obj) {
  while (TN_VNode* n = FindLiveVNode(obj, [](TN_VNode*) { return true; })) n->Delete(0);
}
// The search starts afresh after each deletion, because Delete frees the node together with its
// whole branch, and a saved position in either list could point into that branch.
void VTreeDeleteEntryVNodes(TN_UDBase* parent, uint32_t vcode) {
  for (;;) {
    TN_VNode* victim = nullptr;
    for (TN_VNode* p = FirstVNodeOf(parent); p && !victim; p = p->NextOfObj)
      for (TN_VNode* c = p->FirstChild; c; c = c->NextSibling)
        if (c->VCode == vcode && !(c->State & K_vnsDeleting)) {
          victim = c;
          break;
        }
    if (!victim) return;
    victim->Delete(0);
  }
}
// The owners are collected before building, since building adds nodes to object chains. Flag bits:
// 1 marks the new node, 2 makes it current, 4 selects it. With index -1 or an entry that is not
// shown, no new node needs to result.
void VTreeAddChildVNodes(TN_UDBase* parent, int index, int flags, void* tree) {
  std::vector<TN_VNode*> owners;
  for (TN_VNode* p = FirstVNodeOf(parent); p; p = p->NextOfObj)
    if (!(p->State & K_vnsDeleting) && (!tree || p->VTree == tree)) owners.push_back(p);
  for (TN_VNode* p : owners) {
    p->BuildChildren(index, 1);
    if (!flags) continue;
    // The constructor puts a new node at the head of its object's chain, so the head is the node
    // just built. The parent test drops the case where the head belongs to another place.
    TN_VNode* n = FirstVNodeOf(parent->GetDEChild(index));
    if (!n || n->Parent != p) continue;
    if (flags & 1) n->Mark();
    if (flags & 2) p->VTree->SetCurVNode(n);
    if (flags & 4) p->VTree->SetSelectedVNode(n);
  }
}
// Mode 0 replaces the nodes, a positive mode refreshes their texts, a negative one clears the two
// user marks. With vcode 0 the nodes of the object are taken whatever entry they stand for.
void VTreeRebuildVNodes(TN_UDBase* obj, int mode, uint32_t vcode) {
  auto shows = [vcode](TN_VNode* n) { return vcode == 0 || n->VCode == vcode; };
  if (mode == 0) {
    // A rebuilt node is newer than the start, so the restarted walk passes it.
    const uint64_t start = K_VNodeStamp();
    while (TN_VNode* n = FindLiveVNode(obj, [&](TN_VNode* v) { return shows(v) && v->CreateStamp < start; }))
      n->Rebuild();
    return;
  }
  for (TN_VNode* n = FirstVNodeOf(obj); n; n = n->NextOfObj) {
    if (!shows(n)) continue;
    if (mode > 0) n->UpdateText();
    else n->State &= uint8_t(~(K_vnsUserMark1 | K_vnsUserMark2));
  }
}
void VTreeViewsUpdateMode(bool on) {
  if (on) K_TreeViewsUpdateModeSet();
  else K_TreeViewsUpdateModeClear(false);
}

}  // namespace

// Every TN_VTree::Create calls this. The table holds the same functions each time, so a repeated
// call changes nothing.
void K_InstallVTreeObserver() {
  TK_UDTreeObserverHooks h;
  h.DeleteObjVNodes = &VTreeDeleteObjVNodes;
  h.DeleteEntryVNodes = &VTreeDeleteEntryVNodes;
  h.AddChildVNodes = &VTreeAddChildVNodes;
  h.RebuildVNodes = &VTreeRebuildVNodes;
  h.TreeViewsUpdateMode = &VTreeViewsUpdateMode;
  K_SetUDTreeObserverHooks(h);
}

// ---------------- TN_VNode ----------------

TN_VNode::TN_VNode(TN_VTree* ATree, int BuildMode, int ALevel, int Kind, TN_TVItem*& Item,
                   const TN_DirEntryPar& Entry, TN_VNode* AParent)
    : Level(ALevel), CreateStamp(K_VNodeStamp()), VCode(Entry.VCode), VNUDObj(Entry.Child), Parent(AParent),
      VTree(ATree) {
  // Inserting at the head costs no walk, and VTreeAddChildVNodes counts on finding the newest node
  // there.
  if (VNUDObj) {
    NextOfObj = FirstVNodeOf(VNUDObj);
    VNUDObj->FirstVNode = this;
  }
  // The sibling list therefore runs from the newest node to the oldest. The order seen on screen
  // is kept by the control's items alone; code that needs it must walk the items.
  if (Parent) {
    NextSibling = Parent->FirstChild;
    Parent->FirstChild = this;
  }
  TN_TreeViewIntf* tv = VTree->TreeView;
  // Kind 4 is passed for the root node, which gets no item: its children become the top level of
  // the control.
  if (tv && Kind != 4) {
    TreeNode = tv->InsertItem(Item, Kind, TN_UDBase::GetUName(VNUDObj, 0));
    // Item is the caller's variable. During a full build it carries the last inserted item on to
    // the next FindInsertPos.
    Item = TreeNode;
  }
  VFlags = VTree->EntryVFlags(Entry);
  if (TreeNode) {
    // An item with node data is a real one; BuildOnExpand takes an item without data for a
    // placeholder.
    tv->SetItemData(TreeNode, this);
    UpdateText();
  }
  if (VNUDObj) {
    // The bit is up just while this object's children are being built, so that BuildChildren skips
    // an entry leading back to the object. The bit is in the object, hence it works across nodes.
    VNUDObj->ClassFlags |= K_VNodesBuildBit;
    BuildChildren(-1, BuildMode);
    VNUDObj->ClassFlags &= ~K_VNodesBuildBit;
  }
}

// Frees the node and its branch. Flag 2 is for a root node whose tree is handled by the caller;
// without it, deleting a root node normally frees the tree as well. Callers must not touch the
// node afterwards.
void TN_VNode::Delete(int Flags) {
  if (State & K_vnsDeleting) return;
  // Set before anything else, so that a nested call returns at once and FindLiveVNode passes the
  // node by. Each child takes itself off FirstChild, which is what ends the loop below.
  State |= K_vnsDeleting;
  while (FirstChild) FirstChild->Delete(0);
  TN_VTree* t = VTree;
  if (TreeNode && t->TreeView) {
    TN_VTreeUpdateScope scope(t);
    // The item loses its node pointer first, so anything the control does while removing the item
    // cannot reach a half-deleted node.
    t->TreeView->SetItemData(TreeNode, nullptr);
    t->TreeView->DeleteItem(TreeNode);
    TreeNode = nullptr;
  }
  auto forget = [this](TN_VTree* tr) {
    auto& m = tr->MarkedVNodesList;
    m.erase(std::remove(m.begin(), m.end(), this), m.end());
    if (tr->CurVNode == this) tr->CurVNode = nullptr;
    if (tr->SelectedVNode == this) tr->SelectedVNode = nullptr;
  };
  TN_UDBase* po = GetParentUObj();
  int index = -1;
  if (Parent) {
    // The index is looked up now, for the count update near the end; a root node keeps -1 and has
    // no count to lower.
    index = VCodeIndex(po, VCode);
    TN_VNode** link = &Parent->FirstChild;
    while (*link && *link != this) link = &(*link)->NextSibling;
    if (*link) *link = NextSibling;
    forget(t);
  } else if (K_UDOperateFlag(3)) {
    // Under this operating flag the tree outlives its root: it is emptied and can be given another
    // object later.
    forget(t);
    if (t->RootVNode == this) {
      t->RootVNode = nullptr;
      t->RootUObj = nullptr;
    }
  } else if (!(Flags & 2)) {
    forget(t);
    if (t->RootVNode == this) t->RootVNode = nullptr;
    // Flag 1 keeps the tree from deleting this node a second time. The tree is gone after the
    // call, so the lines below use the object and the parent entry, not t.
    TN_VTree::Delete(t, 1);  // the root object went away: so does the tree
  }
  if (VNUDObj) {
    TN_VNode** link = reinterpret_cast<TN_VNode**>(&VNUDObj->FirstVNode);
    while (*link && *link != this) link = &(*link)->NextOfObj;
    if (*link) *link = NextOfObj;
  }
  // The entry counts the nodes that show it. At 0 the next BuildChildren gives the entry a fresh
  // VCode.
  if (index >= 0) po->PutDEField(index, std::max(po->GetDEField(index, K_DEFieldVNodes) - 1, 0), K_DEFieldVNodes);
  delete this;
}

// Looks from From on, upwards for a positive Step, downwards otherwise, and answers the index of
// the first entry to be shown, or -1. Entry is filled just on success. Empty entries, hidden ones
// and those the tree's filter refuses are passed over.
int TN_VNode::NextShownEntry(int From, TN_DirEntryPar& Entry, int Step) const {
  if (!VNUDObj) return -1;
  const int high = VNUDObj->DirHigh();
  for (int i = From; Step > 0 ? i <= high : i >= 0; i += Step) {
    if (i < 0 || i > high) break;
    if (!VNUDObj->GetDEChild(i)) continue;
    TN_DirEntryPar e = VNUDObj->GetDirEntry(i);
    // K_vfHidden serves as a mask too: an entry is hidden when the whole set of its bits is on,
    // while a part of them is an ordinary combination of view flags.
    if (VTree->EntryVFlags(e) == K_vfHidden) continue;
    if (VTree->Filter && !VTree->Filter(e)) continue;
    Entry = std::move(e);
    return i;
  }
  return -1;
}

// Index -2 builds nothing, another negative value takes the whole directory, and a value from 0 up
// takes that one entry. BuildMode 0 leaves a placeholder instead of nodes.
void TN_VNode::BuildChildren(int Index, int BuildMode) {
  if (Index == -2 || (VFlags & K_vfNoChildren) || !VNUDObj || VNUDObj->DirLength() == 0) return;
  // A MaxLevel of 0 or less sets no limit. With MaxLevel 2 a node of level 1 still gets children
  // (2 < 2 fails), a node of level 2 does not (2 < 3).
  if (VTree->MaxLevel > 0 && VTree->MaxLevel < Level + 1) return;
  // Behind a placeholder the children are not built yet; expanding will read the directory anew
  // and find this entry too.
  if ((State & K_vnsPlaceholder) && Index >= 0) return;
  TN_TreeViewIntf* tv = VTree->TreeView;
  TN_TVItem* item = nullptr;
  for (int from = Index < 0 ? 0 : Index;;) {
    TN_DirEntryPar e;
    const int k = NextShownEntry(from, e, 1);
    // NextShownEntry runs on past an entry that is not shown, so for a single entry any other
    // index means that it gets no node.
    if (k < 0 || (Index >= 0 && k != Index)) return;
    from = k + 1;
    // An object whose own node is being built further up is not shown again
    // below itself: cyclic data ends here.
    if (e.Child->ClassFlags & K_VNodesBuildBit) {
      if (Index >= 0) return;
      continue;
    }
    if (BuildMode == 0) {
      // Reached after one entry to show was found, so the expand sign appears just where something
      // lies below. The inserted item gets no node data.
      State |= K_vnsPlaceholder;
      if (tv && TreeNode) tv->InsertItem(TreeNode, 1, {});
      return;
    }
    State &= uint8_t(~K_vnsPlaceholder);
    const int32_t count = VNUDObj->GetDEField(k, K_DEFieldVNodes);
    // The first node for an entry draws a new code, later ones share it. With NextVCode at 7 the
    // entry gets 7 and the counter goes to 8; a node in a second tree reuses 7 and raises the
    // count to 2.
    if (count == 0) {
      TN_UDDir* d = VNUDObj->DirEntries;
      e.VCode = uint32_t(d->NextVCode++);
      VNUDObj->PutDEField(k, int32_t(e.VCode), K_DEFieldVCode);
    }
    VNUDObj->PutDEField(k, count + 1, K_DEFieldVNodes);
    int kind = Index >= 0 ? 0 : 2;
    FindInsertPos(e, item, kind);
    // The node links itself into the lists, so the pointer need not be kept. BuildMode 0 stops the
    // recursion one level down with a placeholder.
    new TN_VNode(VTree, 0, Level + 1, kind, item, e, this);
    if (Index >= 0) return;
  }
}

// Turns an entry into an insert position for the control. As used here, Kind 0 goes before Item, 1
// appends below Item, 2 appends at Item's level, and 3 goes first below Item. On entry Kind 0
// stands for a single insertion and 2 for a full build.
void TN_VNode::FindInsertPos(const TN_DirEntryPar& Entry, TN_TVItem*& Item, int& Kind) {
  TN_TreeViewIntf* tv = VTree->TreeView;
  if (!tv) return;
  if (!tv->FirstChild(nullptr)) {
    Kind = 2;
    Item = nullptr;
    return;
  }
  if (Parent && !tv->FirstChild(TreeNode)) {
    Kind = 1;
    Item = TreeNode;
    return;
  }
  const int sort = VFlags & K_vfSortMask;
  // Unsorted lists, and protected entries in sorted ones, follow the directory order.
  if (sort == 0 || (Entry.DEFlags & K_fpDEProtected)) {
    if (Kind != 0) {  // a full build appends
      Kind = 2;
      if (!Item) Item = tv->FirstChild(TreeNode);
      return;
    }
    // Finds the nearest earlier entry that has an item. For a new entry 5 with entry 4 hidden and
    // entry 3 on screen, the search passes 4 and the new item lands right after that of 3.
    TN_VNode* prev = nullptr;
    TN_DirEntryPar pe;
    for (int k = Entry.DirIndex - 1; k >= 0 && (k = NextShownEntry(k, pe, -1)) >= 0; --k) {
      prev = FindChildVNode(pe.Child, pe.VCode);
      if (prev && prev->TreeNode) break;
      prev = nullptr;
    }
    if (prev) {
      if (TN_TVItem* next = tv->NextSibling(prev->TreeNode)) {
        Kind = 0;
        Item = next;
      } else if (Parent) {
        Kind = 1;
        Item = TreeNode;
      } else {
        Kind = 2;
        Item = prev->TreeNode;
      }
    } else if (Parent) {
      Kind = 3;
      Item = TreeNode;
    } else {
      Kind = 0;
      Item = tv->FirstChild(nullptr);
    }
    return;
  }
  TN_TVItem* first = tv->FirstChild(TreeNode);
  for (TN_TVItem* c = first; c; c = tv->NextSibling(c)) {
    TN_VNode* n = tv->ItemData(c);
    if (!n) continue;
    TN_DirEntryPar ce;
    n->GetDirEntry(ce);
    // Protected siblings are not placed by the sort, so they cannot serve as a bound for it.
    if (ce.DEFlags & K_fpDEProtected) continue;
    if (VSortsAfter(ce, Entry, VFlags)) {
      Kind = 0;
      Item = c;
      return;
    }
  }
  // No sibling sorts after the entry, so it goes last. Sort modes 6 and 7 end here too, as
  // VSortsAfter is false for them.
  Kind = 2;
  Item = first;
}

// The list and the state bit change together; the bit keeps a node from being listed twice. The
// list keeps the order of marking.
void TN_VNode::Mark() {
  if (State & K_vnsMarked) return;
  VTree->MarkedVNodesList.push_back(this);
  State |= K_vnsMarked;
  VTree->Announce(this, 1);
}

void TN_VNode::UnMark() {
  if (!(State & K_vnsMarked)) return;
  auto& m = VTree->MarkedVNodesList;
  m.erase(std::remove(m.begin(), m.end(), this), m.end());
  State &= uint8_t(~K_vnsMarked);
  VTree->Announce(this, 0);
}

// Mode -1 clears, 0 toggles, another value sets. What picks the states: 1 marked, 2 current, 4
// selected, plus the user mark bits.
void TN_VNode::ChangeState(int Mode, int What) {
  auto apply = [Mode](bool on) { return Mode == -1 ? false : Mode == 0 ? !on : true; };
  if (What & 1) {
    if (apply(State & K_vnsMarked)) Mark();
    else UnMark();
  }
  if (What & 2) {
    const bool on = VTree->CurVNode == this;
    if (apply(on)) VTree->SetCurVNode(this);
    else if (on) VTree->SetCurVNode(nullptr);
  } else if (What & 4) {
    if (apply(VTree->SelectedVNode == this)) VTree->SetSelectedVNode(this);
    else if (VTree->SelectedVNode == this) VTree->SetSelectedVNode(nullptr);
  }
  // The user marks have the same bit values in What and in State, so one mask does for both.
  for (uint8_t bit : {K_vnsUserMark1, K_vnsUserMark2})
    if (What & bit) State = apply(State & bit) ? uint8_t(State | bit) : uint8_t(State & ~bit);
}

// Looks the entry up by VCode, since its index shifts when the directory changes. A root node, or
// one whose entry is gone, gets a made-up entry with DirIndex -1, which callers such as
// MoveCurNode test for.
void TN_VNode::GetDirEntry(TN_DirEntryPar& Entry) const {
  TN_UDBase* po = GetParentUObj();
  const int index = VCodeIndex(po, VCode);
  if (index >= 0) {
    Entry = po->GetDirEntry(index);
    return;
  }
  K_ClearDirEntry(Entry);
  Entry.Child = VNUDObj;
  Entry.Parent = po;
  Entry.DirIndex = -1;
}

// With entry name "Main", object name "x" and alias "Page" the text is "Main: Page", or "Main: x->
// Page" under K_vfNameAndAlias.
std::string TN_VNode::BuildText() const {
  TN_DirEntryPar e;
  GetDirEntry(e);
  std::string t;
  if (!e.DEName.empty() && !(VFlags & K_vfNoDEName)) t = e.DEName + ": ";
  if (!(VFlags & K_vfNoName) && VNUDObj) {
    const std::string alias = VNUDObj->ObjAliase.str();
    if (!alias.empty() && !(VFlags & K_vfNameAndAlias)) {
      t += alias;
    } else {
      t += VNUDObj->ObjName.str();
      if (!alias.empty()) t += "-> " + alias;
    }
  }
  // The cut comes before the date and the code are added, so a long name cannot push them out.
  if (t.size() > 75) {
    t.resize(75);
    t += " ...";
  }
  if ((VFlags & K_vfShowDate) && VNUDObj) t += " {" + K_DateTimeToStr({}, VNUDObj->ObjDateTime) + "}";
  if (e.DECode != 0) t += " Code=" + std::to_string(e.DECode);
  return t;
}

void TN_VNode::UpdateText() {
  if (TreeNode && VTree->TreeView) VTree->TreeView->SetItemText(TreeNode, BuildText());
}

// Walks the object's chain instead of the children, so the tree and the parent must be compared.
// AVCode 0 accepts a node of any entry that holds the object.
TN_VNode* TN_VNode::FindChildVNode(const TN_UDBase* Obj, uint32_t AVCode) const {
  for (TN_VNode* n = FirstVNodeOf(Obj); n; n = n->NextOfObj)
    if (n->VTree == VTree && n->Parent == this && (AVCode == 0 || n->VCode == AVCode)) return n;
  return nullptr;
}

// A root node cannot be replaced alone, so the whole tree is rebuilt. Otherwise the code and the
// parent are copied first, because Delete frees this node.
void TN_VNode::Rebuild() {
  if (!Parent) {
    TN_VTree::Delete(VTree, 4);
    return;
  }
  TN_VTreeUpdateScope scope(VTree);
  const uint32_t vcode = VCode;
  TN_VNode* p = Parent;
  Delete(0);
  // The entry keeps its old code after the deletion, so it can still be found. BuildChildren then
  // draws a new code if no other node shows it, or builds nothing if the entry is now hidden.
  const int index = VCodeIndex(p->VNUDObj, vcode);
  if (index >= 0) p->BuildChildren(index, 1);
}

// Stores the new view flags and reorders the existing items without rebuilding nodes. Modes above
// 5 leave the order as it is.
void TN_VNode::ReSortChilds(uint16_t AVFlags) {
  VFlags = AVFlags & K_vfHidden;
  TN_TreeViewIntf* tv = VTree->TreeView;
  if (!tv || !VNUDObj) return;
  const int sort = VFlags & K_vfSortMask;
  if (sort > 5) return;
  struct Child {
    TN_TVItem* item;
    int index;
    TN_DirEntryPar entry;
  };
  // Entry index by VCode, read once from the VCode column.
  const TN_IArray vcodes = VNUDObj->GetDEFieldArray(K_DEFieldVCode);
  const int n = VNUDObj->DirLength();
  std::vector<int> indexOf(size_t(VNUDObj->NextVCode()) + 1, -1);
  for (int i = 0; i < n && i < int(vcodes.size()); ++i) {
    const uint32_t v = uint32_t(vcodes[i]);
    if (v != 0 && v < indexOf.size()) indexOf[v] = i;
  }
  std::vector<Child> kids;
  for (TN_TVItem* c = tv->FirstChild(TreeNode); c; c = tv->NextSibling(c)) {
    TN_VNode* v = tv->ItemData(c);
    if (!v) return;  // a placeholder: the children are not built
    const int i = v->VCode < indexOf.size() ? indexOf[v->VCode] : -1;
    // A node without an entry has index -1 and so comes first in directory order.
    Child k{c, i, {}};
    if (sort != 0 && i >= 0) k.entry = VNUDObj->GetDirEntry(i);
    else k.entry.Child = v->VNUDObj;
    kids.push_back(std::move(k));
  }
  // Stable, as the neighbour swaps of the original passes are.
  if (sort == 0)
    std::stable_sort(kids.begin(), kids.end(), [](const Child& a, const Child& b) { return a.index < b.index; });
  else
    std::stable_sort(kids.begin(), kids.end(),
                     [this](const Child& a, const Child& b) { return VSortsAfter(b.entry, a.entry, VFlags); });
  std::vector<TN_TVItem*> order;
  order.reserve(kids.size());
  for (const Child& k : kids) order.push_back(k.item);
  TN_VTreeUpdateScope scope(VTree);
  tv->ReorderChildren(TreeNode, order);
}

// The root node has an empty path and yields just "\".
void TN_VNode::GetDirPath(int NameMode, std::string& Path) const { Path = VTree->GetPath(this, NameMode) + "\\"; }

void TN_VNode::AddDumpToStrings(p3::TStringList& Lines, int Depth) const {
  if (Depth == 0) {
    TN_DirEntryPar e;
    GetDirEntry(e);
    char buf[64];
    Lines.Add("********** Entry Control Data");
    std::snprintf(buf, sizeof buf, "VFlags= $%.4X $%.4X", e.VFlags(0), e.VFlags(1));
    Lines.Add(buf);
    std::snprintf(buf, sizeof buf, "Flags= $%.8X   Name= ", e.DEFlags);
    Lines.Add(buf + ("\"" + e.DEName + "\""));
  }
  if (VNUDObj) VNUDObj->AddDumpToStrings(Lines, Depth);
}

// ---------------- TN_VTree ----------------

TN_VTree* TN_VTree::Create(TN_TreeViewIntf* ATreeView, TN_VTreeFilter AFilter, int32_t AVFlagsIndex,
                           int32_t AMaxLevel, uint16_t AMode, TN_UDBase* ARoot) {
  K_InstallVTreeObserver();
  auto* t = new TN_VTree;
  K_RegisterTreeView(t);
  t->TreeView = ATreeView;
  t->Filter = std::move(AFilter);
  t->VFlagsIndex = AVFlagsIndex ? 1 : 0;
  t->MaxLevel = AMaxLevel;
  t->Mode = AMode;
  if (ATreeView) ATreeView->SetReadOnly(!(AMode & K_vfEditable));
  // Without a root object the tree stays empty until RestoreState supplies one.
  if (ARoot) {
    t->RootUObj = ARoot;
    t->Rebuild();
  }
  return t;
}

// Flag 1 says that the root node is already being deleted, flag 4 rebuilds the tree in place of
// freeing it. Without flag 4 the pointer is dead on return.
void TN_VTree::Delete(TN_VTree* Tree, int Flags) {
  if (!Tree) return;
  TN_TreeViewIntf* tv = Tree->TreeView;
  if (Tree->RootVNode && !(Flags & 1)) {
    if (tv) {
      TN_VTreeUpdateScope scope(Tree);
      tv->ClearItems();
    }
    TN_VNode* r = Tree->RootVNode;
    // Cleared before the node goes, and flag 2 is passed, so that the node does not try to free
    // the tree in its turn.
    Tree->RootVNode = nullptr;
    r->Delete(2);
  }
  if (Flags & 4) {
    Tree->Rebuild();
    return;
  }
  Tree->MarkedVNodesList.clear();
  if (K_CurVTree == Tree) K_CurVTree = nullptr;
  K_UnregisterTreeView(Tree);
  // Moved out first, so the handler runs once at most; the tree object still exists while it runs.
  if (auto freed = std::move(Tree->OnFreed)) freed();
  // The control got a single BeginUpdate however deep the calls were nested, so one EndUpdate
  // releases it.
  if (Tree->UpdateCounter > 0 && tv) tv->EndUpdate();
  delete Tree;
}

uint16_t TN_VTree::EntryVFlags(const TN_DirEntryPar& Entry) const {
  return uint16_t(K_GetEntryVFlags(Entry, Mode, VFlagsIndex) & K_vfHidden);
}

// Codes: 0 unmarked, 1 marked, 2 or 3 current node set, 4 to 7 selection set. Changes made by the
// handler itself are not announced, which prevents endless recursion; the guard is lifted even
// when the handler throws.
void TN_VTree::Announce(TN_VNode* Node, int Code) {
  if (!OnStateChange || InNotification) return;
  InNotification = true;
  const p3::ScopeExit reset([this] { InNotification = false; });
  OnStateChange(Node, Code);
}

void TN_VTree::Rebuild() {
  TN_VTreeUpdateScope scope(this);
  if (RootVNode) {
    TN_VNode* r = RootVNode;
    RootVNode = nullptr;
    r->Delete(2);
  }
  MarkedVNodesList.clear();
  CurVNode = SelectedVNode = nullptr;
  if (TreeView) TreeView->ClearItems();
  if (!RootUObj) return;
  TN_DirEntryPar e;
  e.Child = RootUObj;
  TN_TVItem* item = nullptr;
  // Level 0 and BuildMode 1: the first level is built at once, deeper ones wait behind
  // placeholders.
  RootVNode = new TN_VNode(this, 1, 0, 4, item, e, nullptr);
}

// Ends because UnMark takes the node off the list. This needs the marked bit on the listed nodes:
// without it UnMark would return early and the loop would not finish.
void TN_VTree::UnMarkAll() {
  while (!MarkedVNodesList.empty()) MarkedVNodesList.front()->UnMark();
}

// The current node is also the selected one. Unlike SetSelectedVNode this announces even when the
// node does not change. Null clears both.
void TN_VTree::SetCurVNode(TN_VNode* Node) {
  if (CurVNode) CurVNode->State &= uint8_t(~(K_vnsCurrent | K_vnsSelected));
  if (SelectedVNode) SelectedVNode->State &= uint8_t(~K_vnsSelected);
  CurVNode = SelectedVNode = Node;
  if (Node) {
    Node->State |= K_vnsCurrent | K_vnsSelected;
    if (Node->TreeNode && TreeView) TreeView->ScrollIntoView(Node->TreeNode);
  }
  Announce(Node, Node && Node->IsMarked() ? 3 : 2);
}

void TN_VTree::SetSelectedVNode(TN_VNode* Node) {
  if (Node == SelectedVNode) return;
  if (SelectedVNode) SelectedVNode->State &= uint8_t(~K_vnsSelected);
  SelectedVNode = Node;
  // The code adds up: 4, plus 1 for a marked node, plus 2 for the current one. Selecting the
  // marked current node gives 7, clearing the selection gives 4.
  int code = 4;
  if (Node) {
    Node->State |= K_vnsSelected;
    code += (Node->IsMarked() ? 1 : 0) + (Node == CurVNode ? 2 : 0);
  }
  Announce(Node, code);
}

// Calls nest, and the control hears just the outermost pair. Extra ends are ignored at 0. Check
// demands that this end was the outermost one.
void TN_VTree::ChangeUpdateMode(bool Begin, bool Check) {
  if (!TreeView) return;
  if (Begin) {
    if (UpdateCounter++ == 0) TreeView->BeginUpdate();
    return;
  }
  if (UpdateCounter > 0 && --UpdateCounter == 0) TreeView->EndUpdate();
  if (Check && UpdateCounter > 0) {
    K_ShowMessage("Wrong TreeView update counter " + std::to_string(UpdateCounter));
    p3::RaiseAssertion("Assertion failure", __FILE__, __LINE__);
  }
}

int TN_VTree::UpdateModeClear() {
  ChangeUpdateMode(false);
  return UpdateCounter;
}

void TN_VTree::Repaint() {
  if (TreeView) TreeView->Repaint();
}

// Answers whether the node has child items once a placeholder has been replaced.
bool TN_VTree::BuildOnExpand(TN_VNode* Node) {
  if (!Node || !Node->TreeNode || !TreeView) return false;
  TN_TVItem* first = TreeView->FirstChild(Node->TreeNode);
  if (first && !TreeView->ItemData(first)) {
    TN_VTreeUpdateScope scope(this);
    TreeView->DeleteItem(first);
    // Cleared here as well as in BuildChildren, which does not get that far when no entry is to be
    // shown any more; the bit would then block later single insertions.
    Node->State &= uint8_t(~K_vnsPlaceholder);
    Node->BuildChildren(-1, 1);
  }
  return TreeView->FirstChild(Node->TreeNode) != nullptr;
}

void TN_VTree::ExpandVNode(TN_VNode* Node) {
  if (!Node || !Node->TreeNode || !TreeView || TreeView->IsExpanded(Node->TreeNode)) return;
  if (BuildOnExpand(Node)) TreeView->SetExpanded(Node->TreeNode, true);
}

void TN_VTree::ExpandAll(TN_VNode* Node) {
  if (!TreeView) return;
  TN_VTreeUpdateScope scope(this);
  // The visited list is shared, so a walk started inside another one uses the running list and
  // leaves its release to the outer walk.
  const bool own = !K_UDVisitedListActive();
  if (own) K_UDStartVisitedList();
  // An object met again (a cycle, or a second holder) is not expanded again.
  auto walk = [this](auto& self, TN_TVItem* item) -> void {
    TN_VNode* n = TreeView->ItemData(item);
    if (!n || !n->VNUDObj || (n->VNUDObj->ClassFlags & K_MarkScanNodeBit)) return;
    K_UDAddVisited(n->VNUDObj);
    ExpandVNode(n);
    if (!TreeView->IsExpanded(item)) return;
    for (TN_TVItem* c = TreeView->FirstChild(item); c; c = TreeView->NextSibling(c)) self(self, c);
  };
  if (Node && Node->TreeNode) {
    walk(walk, Node->TreeNode);
  } else {
    for (TN_TVItem* c = TreeView->FirstChild(nullptr); c; c = TreeView->NextSibling(c)) walk(walk, c);
  }
  if (own) K_UDFreeVisitedList();
}

void TN_VTree::CollapseAll(TN_VNode* Node) {
  if (!TreeView) return;
  TN_VTreeUpdateScope scope(this);
  auto walk = [this](auto& self, TN_TVItem* item) -> void {
    // Children go first, so that inner branches are closed too and do not reappear open when the
    // parent is expanded.
    for (TN_TVItem* c = TreeView->FirstChild(item); c; c = TreeView->NextSibling(c)) self(self, c);
    if (TreeView->IsExpanded(item)) TreeView->SetExpanded(item, false);
  };
  if (Node && Node->TreeNode) {
    walk(walk, Node->TreeNode);
  } else {
    for (TN_TVItem* c = TreeView->FirstChild(nullptr); c; c = TreeView->NextSibling(c)) walk(walk, c);
  }
}

// Answers the code of the path search; Node is the node reached, or null when that is the root or
// a step has no node. Nodes on the way are expanded and so built as needed.
int TN_VTree::FindVNodeByPath(TN_VNode*& Node, std::string_view Path, TN_VNode* Start, int NameMode) {
  Node = nullptr;
  TN_VNode* cur = Start ? Start : RootVNode;
  if (!cur || !cur->VNUDObj || Path.empty()) return 0;
  // The walk first (the path tokenizer is shared), then the nodes.
  std::vector<TN_UDBase*> steps;
  TN_DirEntryPar e;
  int result = cur->VNUDObj->GetDEByPath(Path, e, false, 1, NameMode);
  // Two stops guard the loop: the count is bounded by the path length, and an unchanged result
  // means no progress.
  for (int guard = 0; result >= 0 && guard <= int(Path.size()); ++guard) {
    steps.push_back(e.Child);
    if (!e.Child || !K_UDPathTok().HasMoreTokens()) break;
    const int next = cur->VNUDObj->GetDEByPath(Path, e, true, 1, NameMode);
    if (next == result) break;
    result = next;
  }
  TN_VTreeUpdateScope scope(this);
  for (TN_UDBase* obj : steps) {
    if (!obj) break;
    // The root node has no item to expand, and its children are built already.
    if (cur != RootVNode) ExpandVNode(cur);
    TN_VNode* child = cur->FindChildVNode(obj, 0);
    if (!child || !child->TreeNode) {
      cur = nullptr;
      break;
    }
    cur = child;
  }
  Node = cur == RootVNode ? nullptr : cur;
  Repaint();
  return result;
}

int TN_VTree::ShowPath(TN_VNode*& Node, std::string_view Path, int NameMode, bool MakeCurrent, bool DoMark,
                       bool Expand) {
  const int r = FindVNodeByPath(Node, Path, nullptr, NameMode);
  if (Node) {
    // A negative search code expands the node even when the caller did not ask for it.
    if (Expand || r < 0) ExpandVNode(Node);
    if (DoMark) Node->Mark();
    if (MakeCurrent) SetCurVNode(Node);
  }
  return r;
}

int TN_VTree::SetPath(std::string_view Path, bool Expand, int NameMode, bool MakeCurrent, bool DoMark) {
  UnMarkAll();
  TN_VNode* node = nullptr;
  const int r = ShowPath(node, Path, NameMode, MakeCurrent, DoMark, Expand);
  Repaint();
  return r;
}

// Collects tokens from the node upwards, leaving out the root, and joins them backwards: "x.htm",
// "Doc" gives "Doc\x.htm". A node of another tree gives an empty path.
std::string TN_VTree::GetPath(const TN_VNode* Node, int NameMode) const {
  if (!Node || Node->VTree != this) return {};
  std::vector<std::string> tokens;
  for (const TN_VNode* n = Node; n && n->Parent; n = n->Parent) {
    TN_DirEntryPar e;
    n->GetDirEntry(e);
    tokens.push_back(K_BuildEntryPathToken(e, NameMode));
  }
  std::string path;
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += *it;
  }
  return path;
}

// The last line is the current node's path, empty when there is none. ShowPaths relies on this
// extra line and treats it apart.
void TN_VTree::GetMarkedPaths(p3::TStringList& List, int NameMode) const {
  List.Clear();
  for (TN_VNode* n : MarkedVNodesList) List.AddObject(GetPath(n, NameMode), n);
  if (CurVNode) List.AddObject(GetPath(CurVNode, NameMode), CurVNode);
  else List.AddObject({}, nullptr);
}

// Lists just the deepest expanded nodes, since showing a path expands its ancestors on the way.
// The last line is the item at the top of the window, not an expanded node.
void TN_VTree::GetExpandedPaths(p3::TStringList& List, int NameMode) const {
  List.Clear();
  if (TreeView && RootVNode && RootUObj) {
    // Answers whether the item is expanded; lists it when no child is.
    auto walk = [&](auto& self, TN_TVItem* item) -> bool {
      if (!TreeView->IsExpanded(item)) return false;
      bool deeper = false;
      for (TN_TVItem* c = TreeView->FirstChild(item); c; c = TreeView->NextSibling(c))
        if (TreeView->ItemData(c) && self(self, c)) deeper = true;
      if (!deeper) {
        TN_VNode* n = TreeView->ItemData(item);
        List.AddObject(GetPath(n, NameMode), n);
      }
      return true;
    };
    // Goes by the directory, because the sibling list is in building order. Code 0 marks an entry
    // that has had no node.
    for (int i = 0; i <= RootUObj->DirHigh(); ++i) {
      const uint32_t vcode = uint32_t(RootUObj->GetDEField(i, K_DEFieldVCode));
      if (vcode == 0) continue;
      for (TN_VNode* c = RootVNode->FirstChild; c; c = c->NextSibling)
        if (c->VCode == vcode && c->TreeNode) walk(walk, c->TreeNode);
    }
  }
  TN_VNode* top = TreeView && TreeView->TopItem() ? TreeView->ItemData(TreeView->TopItem()) : nullptr;
  if (top) List.AddObject(GetPath(top, NameMode), top);
  else List.AddObject({}, nullptr);
}

void TN_VTree::SaveState(p3::TStringList& Marked, p3::TStringList& Expanded, std::string& RootPath) const {
  GetMarkedPaths(Marked, 0);
  GetExpandedPaths(Expanded, 0);
  RootPath = RootUObj ? RootUObj->GetPathFromRoot(K_MainRootObj, 0, 8 | 0x10) : std::string();
}

// Takes a list as GetMarkedPaths or GetExpandedPaths writes it. For "A", "B", "A" without Expand,
// A and B are marked and A becomes current. The nodes found are put into the list's objects.
TN_VNode* TN_VTree::ShowPaths(p3::TStringList& List, bool Expand, int NameMode) {
  TN_VTreeUpdateScope scope(this);
  if (!Expand) UnMarkAll();
  const int n = List.Count();
  TN_VNode* last = nullptr;
  for (int i = 0; i + 1 < n; ++i) {
    TN_VNode* node = nullptr;
    ShowPath(node, List[i], NameMode, false, !Expand, Expand);
    List.PutObject(i, node);
  }
  if (n > 0 && !List[n - 1].empty()) {
    FindVNodeByPath(last, List[n - 1], nullptr, NameMode);
    List.PutObject(n - 1, last);
    if (!Expand && last) {
      last->Mark();
      SetCurVNode(last);
    }
  }
  Repaint();
  return last;
}

TN_VNode* TN_VTree::RestoreState(TN_UDBase* ARoot, const p3::TStringList* Marked, const p3::TStringList* Expanded) {
  // Must come before the Delete call, whose flag 4 rebuilds the tree from RootUObj.
  RootUObj = ARoot;
  Delete(this, 4);
  TN_VNode* top = nullptr;
  if (Expanded) {
    // ShowPaths writes node pointers into its list, so the caller's constant list is copied.
    p3::TStringList l(*Expanded);
    top = ShowPaths(l, true);
  }
  if (Marked) {
    p3::TStringList l(*Marked);
    ShowPaths(l, false);
  }
  if (TreeView) TreeView->SetReadOnly(!(Mode & K_vfEditable));
  return top;
}

TN_VNode* TN_VTree::RestoreStateByPath(const std::string& RootPath, const p3::TStringList* Marked,
                                       TN_UDBase* Fallback, const p3::TStringList* Expanded) {
  TN_UDBase* root = nullptr;
  if (!RootPath.empty() && K_MainRootObj) root = K_MainRootObj->GetObjByPath(RootPath);
  // An empty path or one that no longer leads to an object falls back to Fallback, then to the
  // main root.
  if (!root) root = Fallback ? Fallback : K_MainRootObj;
  return RestoreState(root, Marked, Expanded);
}

void TN_VTree::RestoreState(const std::string& RootPath, const p3::TStringList& Marked,
                            const p3::TStringList& Expanded) {
  TN_VNode* top = RestoreStateByPath(RootPath, &Marked, nullptr, &Expanded);
  // Done last, because expanding and moving to the current node scroll the control.
  if (top && top->TreeNode && TreeView) TreeView->SetTopItem(top->TreeNode);
}

TN_VNode* TN_VTree::GetCurVNode() const {
  return CurVNode && CurVNode->VNUDObj && CurVNode->TreeNode ? CurVNode : nullptr;
}

void TN_VTree::MoveCurNode(int Delta) {
  TN_VNode* node = GetCurVNode();
  if (!node) return;
  p3::TStringList marked, expanded;
  std::string rootPath;
  // Saved before the move, because the rebuild frees the nodes, node included; from there on the
  // places are known by path.
  SaveState(marked, expanded, rootPath);
  TN_DirEntryPar e;
  node->GetDirEntry(e);
  TN_UDBase* owner = e.Parent;
  if (!owner || e.DirIndex < 0) return;
  // The logical parent answers for the entry that shows the owner itself.
  TN_DirEntryPar pe = e;
  pe.Child = owner;
  TN_UDBase* logical = owner->GetSubTreeParent(pe);
  if (!logical) logical = owner;
  K_SetChangeSubTreeFlags(owner, 2);
  // With DirIndex 3 and Delta -1 the target is 2. A target outside the directory ends the call
  // before anything is moved.
  const int to = e.DirIndex + Delta;
  if (to < 0 || to > owner->DirHigh()) return;
  logical->MoveSubTreeChilds(to, e.DirIndex, 1);
  TK_TreeViewsUpdateScope views;
  TN_UDBase::RebuildVNodes(owner, 0, 0);
  TN_VNode* top = RestoreState(RootUObj, &marked, &expanded);
  if (top && top->TreeNode && TreeView) TreeView->SetTopItem(top->TreeNode);
  K_SetArchiveChangedFlag();
}

void TN_VTree::TogglePMarks() {
  if (MarkedVNodesList.empty()) return;
  TK_TreeViewsUpdateScope views;
  // The highlight is a bit of the object, not of the node, so it shows wherever the object
  // appears.
  for (TN_VNode* n : MarkedVNodesList)
    if (n->VNUDObj) n->VNUDObj->ClassFlags ^= K_HighlightBit;
}

void TN_VTree::ClearPMarks() {
  if (!RootUObj) return;
  TK_TreeViewsUpdateScope views;
  const bool own = !K_UDVisitedListActive();
  if (own) K_UDStartVisitedList();
  auto walk = [](auto& self, TN_UDBase* obj) -> void {
    // Objects can be reached over several paths or in a cycle; the visited bit makes the walk end.
    if (!obj || (obj->ClassFlags & K_MarkScanNodeBit)) return;
    K_UDAddVisited(obj);
    obj->ClassFlags &= ~K_HighlightBit;
    for (int i = 0; i < obj->DirLength(); ++i) self(self, obj->GetDEChild(i));
  };
  walk(walk, RootUObj);
  if (own) K_UDFreeVisitedList();
}
