// Reference building on save, resolution after load, the save marks and the
// sub-tree reference operations (see references.h).
#include "tree/references.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "base/info_watch.h"
#include "platform/messages.h"
#include "tree/hooks.h"
#include "tree/name_index.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/paths.h"
#include "tree/subtree_scan.h"
#include "tree/sections.h"
#include "tree/view_updates.h"

// Turns direct object pointers into reference nodes and back again. On load, objects enter the
// index table as they are read, a resolving pass then swaps nodes for objects, and places that
// stay unresolved wait in a shared pending list for a retry by path. That order matters, because
// the table is emptied between the pass and the retry. The same nodes serve in memory: foreign
// children become nodes with paths, and a resolving pass with a cursor set on another root links
// them to that root's objects. Walks end on cycles by the visited mark or by the ancestor check,
// and the operation flags decide whether a node is resolved, deferred or left alone.
int32_t K_UDRefIndCounter = 0;
TK_UDTreeBuildRefControl K_UDBuildRefControl;
int32_t K_UDLoadNesting = 0;

namespace {

// Null until the first AddToReplaceList; the pass that applies the map takes it away again.
std::unique_ptr<TK_UDReplaceMap> g_replaceMap;

// The children of an object as they are at the start of an operation. The
// walks take one for every object of a tree, most of them with a few
// children: those stay in the snapshot itself, without an allocation.
class ChildSnapshot {
public:
  // A negative DirLength counts as empty; cast to size_t as it is, it would become a huge size.
  // Eight children still fit inline, the ninth moves all of them to the heap.
  explicit ChildSnapshot(const TN_UDBase* obj) : n_(size_t(std::max(obj->DirLength(), 0))) {
    if (n_ > kInline) {
      heap_.resize(n_);
      p_ = heap_.data();
    }
    for (size_t i = 0; i < n_; ++i) p_[i] = obj->GetDEChild(int(i));
  }
  // A copied p_ would still point into the inline array of the source, so copying is ruled out.
  ChildSnapshot(const ChildSnapshot&) = delete;
  ChildSnapshot& operator=(const ChildSnapshot&) = delete;
  size_t size() const { return n_; }
  TN_UDBase* operator[](size_t i) const { return p_[i]; }

private:
  static constexpr size_t kInline = 8;
  size_t n_;
  TN_UDBase* inline_[kInline];
  std::vector<TN_UDBase*> heap_;
  TN_UDBase** p_ = inline_;
};

bool IsRefNode(const TN_UDBase* o) { return o && o->CI() == K_UDRefCI; }

// Walks over a directory fetch the child this many entries ahead.
constexpr size_t kPrefetchAhead = 4;

// The object a node's path names, with resolving off so that a walk meeting
// other reference nodes does not resolve them in its middle.
TN_UDBase* ObjByRefPath(TN_UDBase* node) {
  TN_UDBase* obj = K_UDCursorGetObjNoResolve(node->RefPath.view());
  // A path that leads back to the node itself counts as naming nothing; otherwise the node would
  // pass for its own target.
  return obj == node ? nullptr : obj;
}

void LogInfo(const std::string& text) {
  if (K_InfoWatch) K_InfoWatch->AddInfoLine(text);
}

}  // namespace

std::unordered_map<int32_t, TN_UDBase*>& K_UDRefIndTable() {
  static std::unordered_map<int32_t, TN_UDBase*> table;
  return table;
}

// ---------------------------------------------------------------- saving

bool K_PrepDEForSave(TN_DirEntryPar& entry, bool makeRef) {
  TN_UDBase* obj = entry.Child;
  if (!obj) return false;
  // An object goes out as a reference when it carries a marker or when its owner is not the parent
  // being written. A parent with Marker 2 lifts the owner test but not the marker test. An object
  // without an owner and without a marker is written in full.
  const bool asRef = obj->Marker != 0 ||
                     (obj->Owner && obj->Owner != entry.Parent && !(entry.Parent && entry.Parent->Marker == 2));
  if (asRef) {
    std::string path = obj->BuildRefPath();
    // Without a path a reference could not be found again, so the entry is reported as one to be
    // written in full.
    if (path.empty()) return false;
    // Numbered before the node is made, so that the node can carry the index. With the counter at
    // 4, a shared object not yet numbered gets 5; one already numbered keeps its index, which ties
    // all its occurrences together.
    if (obj->RefCounter >= 2 && obj->RefInd == 0) obj->RefInd = ++K_UDRefIndCounter;
    if (makeRef) entry.Child = K_MakeRefNode(obj);
    return true;
  }
  // The full copy needs the index as well: it is what enters the object in the table on load.
  if (obj->RefCounter >= 2 && obj->RefInd == 0) obj->RefInd = ++K_UDRefIndCounter;
  if (!obj->Owner && !IsRefNode(obj) && !K_UDOperateFlag(10))
    LogInfo("Reference to free object " + K_UDClassNames[obj->CI()] + ":" + obj->GetUName(2));
  return false;
}

// ---------------------------------------------------------------- loading

bool K_RegisterLoadedObj(TN_UDBase* obj) {
  if (IsRefNode(obj)) return false;
  // If two objects carry the same index, the one read later takes the entry.
  if (obj->RefInd != 0) K_UDRefIndTable()[obj->RefInd] = obj;
  return true;
}

bool K_ResolveRefObj(TN_UDBase* node, TN_UDBase*& result) {
  if (K_UDOperateFlag(0) || !IsRefNode(node)) return false;
  result = node;
  // The index is tried first. A missing or null entry is no failure yet: the path is still tried
  // below.
  if (node->RefInd != 0) {
    auto& table = K_UDRefIndTable();
    auto it = table.find(node->RefInd);
    if (it != table.end() && it->second) {
      result = it->second;
      return true;
    }
  }
  // While flag 4 is set a path is not followed, since its target may not be read yet; the true
  // answer with result still the node tells the caller to defer. The bare root path "L@:" is the
  // exception and is looked up at once.
  if (K_UDOperateFlag(4) && node->RefPath.view() != "L@:") return true;
  // When the path names nothing either, the index is dropped, so that a later try goes by path
  // alone.
  if (TN_UDBase* obj = ObjByRefPath(node))
    result = obj;
  else
    node->RefInd = 0;
  return true;
}

TN_UDBase* K_ResolveChildRef(TN_UDBase* parent, int index, TN_UDBase* child) {
  TN_UDBase* res = nullptr;
  if (K_ResolveRefObj(child, res)) {
    if (res == child) {
      // The cell still holds the node, so parent and index are enough to find it again. The caller
      // sees the failure by getting the same child back.
      K_UDBuildRefControl.Pending.push_back({parent, index, nullptr, true});
      return child;
    }
    // the cell takes the object (counted, its owner kept) and lets the node go
    TN_UDBase* own = res->Owner;
    parent->PutDEChild(index, res);
    res->Owner = own;
    TN_UDBase::ReleaseRef(child, parent);
    ++K_UDBuildRefControl.ResolvedCount;
    return res;
  }
  // Reached by ordinary children, and by nodes while resolving is off. An object without an owner
  // is adopted by the parent it was found under, unless the parent forbids it; an existing owner
  // is never changed here.
  if (child && !child->Owner && !(parent->ObjFlags & K_fpObjNoOwnerAdopt)) child->Owner = parent;
  return child;
}

// A null answer covers three cases: nothing to resolve, resolved, and deferred under flag 4. With
// flag 4 clear, a non-null answer therefore means a lasting failure, which is what the retry
// counts.
TN_UDBase* K_ResolveFieldRef(void* place, bool counted) {
  TN_UDBase* node = K_GetUDRefAt(place);
  TN_UDBase* res = nullptr;
  if (!K_ResolveRefObj(node, res)) return nullptr;
  if (res == node) {
    if (K_UDOperateFlag(4)) {
      K_UDBuildRefControl.Pending.push_back({nullptr, -1, place, counted});
      return nullptr;
    }
    return node;
  }
  if (counted) {
    K_SetUDRefField(place, res, true);
  } else {
    // an uncounted place held the node alone: it goes with the place's change
    K_PutUDRefAt(place, res);
    TN_UDBase::ReleaseRef(node, nullptr);
  }
  ++K_UDBuildRefControl.ResolvedCount;
  return nullptr;
}

void K_ResolveDirChildRefs(TN_UDBase* obj) {
  // Resolving puts other objects into the cells during the loop; the snapshot keeps to the
  // children present at the start. An object put in place of a node is not walked from this cell.
  const ChildSnapshot childs(obj);
  for (size_t i = 0; i < childs.size(); ++i) {
    if (i + kPrefetchAhead < childs.size()) K_UDPrefetch(childs[i + kPrefetchAhead]);
    TN_UDBase* c = childs[i];
    if (!c || c == obj) continue;
    if (IsRefNode(c))
      K_ResolveChildRef(obj, int(i), c);
    else
      c->ResolveSubTreeRefs();
  }
}

void TN_UDBase::ResolveSubTreeRefs() {
  // Shared objects and cycles are walked once, which relies on a visited list being active;
  // K_BuildDirectReferences opens one if its caller has not.
  if (ClassFlags & K_MarkScanNodeBit) return;
  K_UDAddVisited(this);
  K_ResolveDirChildRefs(this);
}

int32_t K_BuildDirectReferences(TN_UDBase* root, int flags) {
  if (!root) return 0;
  const bool flag0 = K_UDOperateFlag(0);
  // Flag 0 switches resolving off, so it is cleared for the pass and put back on both the normal
  // and the throwing way out.
  K_UDOperateFlags &= ~1u;
  K_UDBuildRefControl.ResolvedCount = 0;
  if (flags & 2) K_UDBuildRefControl.Pending.clear();
  // Taken after the optional clearing, so the answer counts new entries only: 3 pending before and
  // 5 after gives 2.
  const int32_t before = K_UDBuildRefControl.PendingCount();
  const bool ownList = !K_UDVisitedListActive();
  if (ownList) K_UDStartVisitedList();
  try {
    root->ResolveSubTreeRefs();
  } catch (...) {
    if (ownList) K_UDFreeVisitedList();
    if (flag0) K_UDOperateFlags |= 1u;
    throw;
  }
  if (ownList) K_UDFreeVisitedList();
  if (flag0) K_UDOperateFlags |= 1u;
  // Must follow the pass, which still needs the indexes and paths that this erases.
  if (flags & 1) ClearRefInfo(root, 0);
  return K_UDBuildRefControl.PendingCount() - before;
}

int32_t K_RetryPendingRefs(TN_UDBase* root) {
  std::vector<TK_UDPendingRef> pending;
  // The list is swapped out first because the resolving calls below append to Pending, which would
  // upset a loop over it.
  pending.swap(K_UDBuildRefControl.Pending);
  if (pending.empty()) return 0;
  K_UDCursorSetRootObj(K_UDCursorGet("L@:"), root);
  const bool flag4 = K_UDOperateFlag(4);
  // With flag 4 set, each path would just be deferred again instead of being looked up.
  K_UDOperateFlags &= ~(1u << 4);
  int32_t left = 0;
  for (const TK_UDPendingRef& p : pending) {
    if (p.Parent) {
      // The directory may have changed since the entry was queued, so the index is checked and the
      // cell read anew; a cell that no longer holds a node is skipped and not counted.
      TN_UDBase* c = p.Index < p.Parent->DirLength() ? p.Parent->GetDEChild(p.Index) : nullptr;
      if (!IsRefNode(c)) continue;
      if (K_ResolveChildRef(p.Parent, p.Index, c) == c) ++left;
    } else if (IsRefNode(K_GetUDRefAt(p.Place))) {
      if (K_ResolveFieldRef(p.Place, p.Counted)) ++left;
    }
  }
  K_UDBuildRefControl.Pending.clear();  // what is left stays a reference node
  if (flag4) K_UDOperateFlags |= 1u << 4;
  return left;
}

// ---------------------------------------------------------------- save marks

void TN_UDBase::ClearSubTreeRefInfo(TN_UDBase* stop, int flags) {
  // With a visited list each object is cleared once. Without one, only the chain of ancestors is
  // checked, which stops cycles but lets an object be reached again by another way.
  if (K_UDVisitedListActive()) {
    if (ClassFlags & K_MarkScanNodeBit) return;
    K_UDAddVisited(this);
  } else if (K_UDIsAncestor(this)) {
    return;  // an ownership cycle
  }
  if (!RefPath.empty()) RefPath = p3::HString();
  RefInd = 0;
  if ((flags & 2) && (Marker || (ClassFlags & K_MarkerArrayBit))) SetMarker(0, -1);
  if (flags & 4) ClassFlags &= ~uint32_t(K_ChangeMarkBits);
  TK_UDAncestorGuard anc(this);
  // The walk changes no directory (marks, counters and cached paths only):
  // the entries are read where they stand, without a copy.
  // A cell past the children column's end holds no child.
  const TN_UDDir* dir = DirEntries;
  if (!dir) return;
  const int n = std::min(int(dir->Count), int(dir->Childs.Length()));
  const p3::HObj<TN_UDBase>* cells = dir->Childs.data();
  for (int i = 0; i < n; ++i) {
    if (i + int(kPrefetchAhead) < n) K_UDPrefetch(cells[i + int(kPrefetchAhead)].get());
    TN_UDBase* c = cells[i].get();
    if (!c || c == this) continue;
    // The child's own marks are cleared here and not left to the recursion, because a child owned
    // elsewhere is not entered without flag 1.
    c->RefInd = 0;
    if ((flags & 2) && (c->Marker || (c->ClassFlags & K_MarkerArrayBit))) c->SetMarker(0, -1);
    if (flags & 4) c->ClassFlags &= ~uint32_t(K_ChangeMarkBits);
    if (IsRefNode(c)) continue;
    K_ClearRefPathUp(c, stop);
    if (c->Owner == this || (flags & 1)) c->ClearSubTreeRefInfo(stop, flags);
  }
}

void ClearRefInfo(TN_UDBase* obj, int flags) {
  if (!obj) return;
  // Flag 1 also enters children owned by others, so shared objects may be met many times; the
  // visited list keeps that walk finite and short.
  const bool ownList = (flags & 1) && !K_UDVisitedListActive();
  if (ownList) K_UDStartVisitedList();
  obj->ClearSubTreeRefInfo(obj, flags);
  if (ownList) K_UDFreeVisitedList();
  // the change marks were cleared: the tree views show them
  if (flags & 4) K_TreeViewsRepaint();
}

// ---------------------------------------------------------------- reference nodes for copies

void TN_UDBase::BuildSubTreeRefObjs() {
  if (K_UDIsAncestor(this)) return;
  TK_UDAncestorGuard anc(this);
  const ChildSnapshot childs(this);
  for (size_t i = 0; i < childs.size(); ++i) {
    TN_UDBase* c = childs[i];
    if (!c || c == this) continue;
    // A foreign child with no path stays a direct pointer, since a node could not lead back to it.
    // Only owned children are entered.
    if (c->Owner != this && !IsRefNode(c) && !c->BuildRefPath().empty())
      ReplaceDEChild(int(i), K_MakeRefNode(c));
    else if (c->Owner == this)
      c->BuildSubTreeRefObjs();
  }
}

void PrepareSubTreeRefs(TN_UDBase* obj, const std::string* rootPath, bool clear) {
  if (!obj) return;
  if (clear) ClearRefInfo(obj, 0);
  // Set after the clearing, which would erase it. Paths in the sub-tree can then be built from
  // this root path.
  if (rootPath) obj->RefPath = p3::HString(*rootPath);
  K_UDCommonDate = K_UDNow();
  // Flag 0 keeps resolving off while nodes are being put in, so that they are not turned back into
  // objects. The changes are undone in reverse order, also on an exception.
  K_UDChangeOperateFlag(1, 0);
  K_UDChangeOperateFlag(1, 1);
  try {
    obj->BuildSubTreeRefObjs();
  } catch (...) {
    K_UDChangeOperateFlag(-1, 1);
    K_UDChangeOperateFlag(-1, 0);
    throw;
  }
  K_UDChangeOperateFlag(-1, 1);
  K_UDChangeOperateFlag(-1, 0);
}

int32_t RelinkSubTreeRefs(TN_UDBase* obj, TN_UDBase* from, TN_UDBase* to, bool report) {
  if (!obj || !from || !to) return 0;
  const p3::HString fromPath = from->RefPath, toPath = to->RefPath;
  // The temporary path and the cursor of the same name work as a pair: references into from are
  // written as "%%%:" paths, and with the cursor rooted at to they resolve to the objects at the
  // same places there.
  from->RefPath = p3::HString("%%%:");
  // No clearing here: if obj is from itself, it would erase the temporary path just set.
  PrepareSubTreeRefs(obj, nullptr, false);
  TK_UDCursor* c = K_UDCursorGet("%%%:");
  K_UDCursorSetRootObj(c, to);
  const int32_t count = K_BuildDirectReferences(obj, 3);
  K_UDCursorSetRootObj(c, nullptr);
  K_UDBuildRefControl.Pending.clear();
  if (K_CurArchive) {
    // Paths cached in the archive may have been built on the temporary root, so they are
    // forgotten; the archive's own path is erased with them and set again.
    ClearRefInfo(K_CurArchive, 0);
    K_CurArchive->RefPath = p3::HString("CA:");
  }
  from->RefPath = fromPath;
  to->RefPath = toPath;
  if (count > 0 && report) ShowUnresolvedRefs(obj, count, false);
  return count;
}

// ---------------------------------------------------------------- replacing by a map

// Ordered by identity, that is by address in the system heap: the pointers
// are compared, never followed (an old object may go during the pass).
TN_UDBase* K_FindInReplaceMap(const TK_UDReplaceMap& map, const TN_UDBase* oldObj) {
  auto it = std::lower_bound(map.begin(), map.end(), oldObj,
                             [](const std::pair<TN_UDBase*, TN_UDBase*>& p, const TN_UDBase* k) {
                               // std::less gives a total order even for pointers to unrelated
                               // objects, which the plain operator does not promise. Insertion and
                               // lookup must use the same order.
                               return std::less<const TN_UDBase*>()(p.first, k);
                             });
  // An object mapped to null answers like one not in the map, so the replacing walk leaves it in
  // place and goes on into it.
  return it != map.end() && it->first == oldObj ? it->second : nullptr;
}

namespace {
// The map holds its objects, so that none is freed and its address reused
// while a pass replaces them.
void FreeReplaceMap(std::unique_ptr<TK_UDReplaceMap>& map) {
  if (!map) return;
  for (auto& p : *map) {
    TN_UDBase::ReleaseRef(p.first, nullptr);
    TN_UDBase::ReleaseRef(p.second, nullptr);
  }
  map.reset();
}
}  // namespace

void AddToReplaceList(TN_UDBase* oldObj, TN_UDBase* newObj) {
  if (!oldObj) return;
  if (!g_replaceMap) {
    g_replaceMap = std::make_unique<TK_UDReplaceMap>();
    g_replaceMap->reserve(10);
  }
  TK_UDReplaceMap& m = *g_replaceMap;
  auto it = std::lower_bound(m.begin(), m.end(), static_cast<const TN_UDBase*>(oldObj),
                             [](const std::pair<TN_UDBase*, TN_UDBase*>& p, const TN_UDBase* k) {
                               return std::less<const TN_UDBase*>()(p.first, k);
                             });
  // Counted before the old entry is released: when the same newObj is given twice and the map
  // holds its last reference, the count goes 1, 2, 1 and never touches 0.
  if (newObj) ++newObj->RefCounter;
  // Adding an old object again replaces its new object; the old one is already held and is not
  // counted twice.
  if (it != m.end() && it->first == oldObj) {
    TN_UDBase::ReleaseRef(it->second, nullptr);
    it->second = newObj;
  } else {
    ++oldObj->RefCounter;
    m.insert(it, {oldObj, newObj});
  }
}

void K_ReplaceDirChildRefs(TN_UDBase* obj, const TK_UDReplaceMap& map) {
  // The length is read anew on each turn, as replacing may change the directory. A new object just
  // put in is not entered, so its own sub-tree is not searched.
  for (int i = 0; i < obj->DirLength(); ++i) {
    TN_UDBase* c = obj->GetDEChild(i);
    if (!c || c == obj) continue;
    if (TN_UDBase* n = K_FindInReplaceMap(map, c)) {
      obj->ReplaceDEChild(i, n);
      obj->AddChildVNodes(i, 0, nullptr);
    } else {
      c->ReplaceSubTreeRefs(map);
    }
  }
}

void TN_UDBase::ReplaceSubTreeRefs(const TK_UDReplaceMap& map) {
  if (map.empty() || (ClassFlags & K_MarkScanNodeBit)) return;
  K_UDAddVisited(this);
  K_ReplaceDirChildRefs(this, map);
}

void K_ReplaceSubTreeRefsFromList(TN_UDBase* root) {
  if (!g_replaceMap) return;
  // Taken out of the global first, so that objects added during the pass start a fresh map. A null
  // root just releases the map.
  std::unique_ptr<TK_UDReplaceMap> map = std::move(g_replaceMap);
  const bool ownList = root && !K_UDVisitedListActive();
  if (ownList) K_UDStartVisitedList();
  try {
    if (root) root->ReplaceSubTreeRefs(*map);
  } catch (...) {
    if (ownList) K_UDFreeVisitedList();
    FreeReplaceMap(map);
    throw;
  }
  if (ownList) K_UDFreeVisitedList();
  FreeReplaceMap(map);
}

// ---------------------------------------------------------------- reports

void ShowUnresolvedRefs(TN_UDBase* root, int32_t count, bool noQuestion) {
  if (K_UDOperateFlag(6)) return;
  // The first letter is left off so that both forms fit: a count of 3 gives "3 unresolved
  // references", a count of 0 "Unresolved references".
  std::string text = "nresolved references are detected. Show detailes?";
  text = count > 0 ? std::to_string(count) + " u" + text : "U" + text;
  if (!noQuestion && p3::MessageDlg(text, p3::mtWarning, p3::mbOK | p3::mbCancel, p3::mrCancel) != p3::mrOk)
    return;
  if (const auto& report = K_UnresolvedRefsHooks().ShowReport)
    report(root);
  else
    LogInfo(text);
}

namespace {
int CountRefsFunc(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) {
  if (IsRefNode(child.get())) {
    ++*static_cast<int32_t*>(data);
    return 1;
  }
  return 0;
}
}  // namespace

int32_t K_CountRefNodes(TN_UDBase* root) {
  if (!root) return 0;
  int32_t n = 0;
  const bool ownList = !K_UDVisitedListActive();
  if (ownList) K_UDStartVisitedList();
  root->ScanSubTree(0, CountRefsFunc, &n);
  if (ownList) K_UDFreeVisitedList();
  return n;
}

int32_t FinishTreeLoad(TN_UDBase* root, bool outermost) {
  int32_t count = 0;
  if (K_UDOperateFlag(4)) {
    // A nested load passes 1 instead of 3, so that it does not empty the pending list of the load
    // around it.
    const int32_t n = K_BuildDirectReferences(root, outermost ? 3 : 1);
    if (outermost) count = n;
    K_UDOperateFlags &= ~(1u << 4);
  }
  // Indexes are unique within one save only; entries left here could match nodes of the queued
  // sub-trees loaded next.
  K_UDRefIndTable().clear();
  // Separately stored sub-trees queued by this load. Every load then
  // retries what is pending by path, so references to objects outside the
  // file resolve before anything is reported.
  K_LoadSLSQueue(root);
  count = K_RetryPendingRefs(root);
  if (outermost) {
    K_UDBuildRefControl.Pending.clear();
    K_UDRefIndTable().clear();
    if (count > 0) ShowUnresolvedRefs(root, count, false);
    K_ShowSLSErrors();
  }
  return count;
}
