// Sub-tree walks, markers, the parents and references walker, object
// filters and the base of the logical sub-tree protocol.
#include "tree/subtree_scan.h"

#include <algorithm>

#include "platform/scope_exit.h"
#include "tree/name_index.h"

// Walks object directories with a callback and builds marking, parent search and reference search
// on such walks. Three process-wide states steer them: K_UDScanFlags picks the entries,
// K_UDAncestors holds the path from the start and stops loops, and the optional visited list keeps
// shared objects from being walked twice. TK_ScanUDSubTree sets flags and list for one walk,
// collects through its callbacks and puts the flags back. The logical sub-tree methods go through
// GetSubTreeDE instead of the directory, and TK_UDFilter tests single objects.
uint16_t K_UDScanFlags = K_udsfDefault;
std::vector<TN_UDBase*> K_UDAncestors;

namespace {
std::vector<TN_UDBase*> g_visited;
bool g_visitedActive = false;
int g_scanDepth = 0;       // nesting of ScanSubTree calls
bool g_scanStopped = false;  // a callback answered 2: every level ends
}  // namespace

// Searches from the innermost ancestor outwards; a null object is no ancestor.
bool K_UDIsAncestor(const TN_UDBase* obj) {
  return obj && std::find(K_UDAncestors.rbegin(), K_UDAncestors.rend(), obj) != K_UDAncestors.rend();
}

// There is a single list, so starting it again during a walk unmarks what that walk has visited.
void K_UDStartVisitedList() {
  K_ClearSubTreeScanMarks();
  g_visitedActive = true;
}
bool K_UDVisitedListActive() { return g_visitedActive; }

void K_UDAddVisited(TN_UDBase* obj) {
  // The mark bit doubles as the test for membership, so an object is listed once.
  if (!g_visitedActive || !obj || (obj->ClassFlags & K_MarkScanNodeBit)) return;
  obj->ClassFlags |= K_MarkScanNodeBit;
  g_visited.push_back(obj);
}

void K_ClearSubTreeScanMarks() {
  if (!g_visitedActive) return;
  // Writes to each listed object, so none of them may be deleted while the list holds it.
  for (TN_UDBase* o : g_visited) o->ClassFlags &= ~K_MarkScanNodeBit;
  g_visited.clear();
}

void K_UDFreeVisitedList() {
  // Must precede the line below, since clearing does nothing once the list is inactive.
  K_ClearSubTreeScanMarks();
  g_visitedActive = false;
}

// ---------------- walking ----------------

bool TN_UDBase::ScanSubTree(int level, TK_ScanTreeFunc func, void* data) {
  if (g_visitedActive && (ClassFlags & K_MarkScanNodeBit)) return true;
  // Only the outermost call resets the stop, so a stop raised deep down is still seen by the
  // levels above.
  if (g_scanDepth++ == 0) g_scanStopped = false;
  p3::ScopeExit depth([] { --g_scanDepth; });
  TN_UDArray childs = GetDEChildArray();  // the column as it is now; the callback may change the directory
  const int high = std::min(DirHigh(), childs.High());
  // Read once for this level: flags changed by the callback take effect in the levels entered
  // afterwards.
  const uint16_t fl = K_UDScanFlags;
  const int clevel = level + 1;
  const std::string noField;
  bool res = true;
  {
    TK_UDAncestorGuard anc(this);
    for (int i = 0; i <= high; ++i) {
      p3::HObj<TN_UDBase>& cell = childs.data()[i];
      TN_UDBase* c = cell.get();
      if (!c && !(fl & K_udsfEmptyEntries)) continue;
      bool owned = c && c->Owner == this;
      // An empty cell counts as not owned, so these two flags drop it even when K_udsfEmptyEntries
      // is set.
      if (!owned && (fl & (K_udsfOwnedOnly | K_udsfSkipForeign))) continue;
      if (owned && (fl & K_udsfSkipOwned)) continue;
      if (c && !(fl & K_udsfAncestorsToo) && K_UDIsAncestor(c)) continue;
      // The answer steers the walk: 0 goes into the child, 1 passes it by, 2 ends the whole walk
      // with true, 3 ends it with false.
      int r = func(data, this, cell, noField, clevel, i);
      if (r == 0) {
        // The callback received the cell itself and may have changed it, so child and owner are
        // looked at anew.
        c = cell.get();
        // With K_udsfAncestorsToo an ancestor is shown to the callback but never entered, or the
        // walk would not end.
        if (!c || K_UDIsAncestor(c)) continue;
        owned = c->Owner == this;
        if (owned && (fl & K_udsfNoOwnedDescent)) continue;
        if (!owned && (fl & K_udsfNoForeignDescent)) continue;
        if (!c->ScanSubTree(clevel, func, data)) { res = false; break; }
        if (g_scanStopped) break;
      } else if (r == 2) {
        g_scanStopped = true;
        break;
      } else if (r == 3) {
        res = false;
        break;
      }
    }
  }
  K_UDAddVisited(this);
  return res;
}

// ---------------- markers ----------------

int32_t TN_UDBase::GetMarker(int index) const {
  // A negative index means the single Marker. Reading an array place that was never made gives 0
  // and makes nothing.
  if (index < 0) return Marker;
  if (!(ClassFlags & K_MarkerArrayBit) || index >= Markers.Length()) return 0;
  return Markers.data()[index];
}

// An object has either the single marker or the array: setting one form discards the other.
void TN_UDBase::SetMarker(int32_t value, int index) {
  if (index < 0) {
    Markers = TN_IArray();
    ClassFlags &= ~K_MarkerArrayBit;
    Marker = value;
    return;
  }
  Marker = 0;
  if (index >= Markers.Length()) Markers.SetLength(K_UDNewCapacity(index + 1));
  Markers.data()[index] = value;
  ClassFlags |= K_MarkerArrayBit;
}

// Mode -1 writes 1 everywhere. A positive mode numbers the levels, so mode 3 gives 3 here, 4 to
// the children and 5 below them. Mode 0 adds 1 per visit, so an object reached by two paths ends 2
// higher.
void TN_UDBase::MarkSubTree(int mode, int depth, int index) {
  int32_t value = mode == -1 ? 1 : mode > 0 ? mode : GetMarker(index) + 1;
  SetMarker(value, index);
  if (depth == 0) return;
  // Depth counts down to 0, where the walk ends with that object marked; a negative depth stays as
  // it is and sets no limit.
  const int cdepth = depth > 0 ? depth - 1 : depth;
  const int cmode = mode > 0 ? mode + 1 : mode;
  const bool ownedOnly = K_UDScanFlags & K_udsfOwnedOnly;
  TK_UDAncestorGuard anc(this);
  for (int i = 0; i < DirLength(); ++i) {
    TN_UDBase* c = GetDEChild(i);
    if (!c || (ownedOnly && c->Owner != this) || K_UDIsAncestor(c)) continue;
    // The child of such an entry is still marked, but nothing below it. Counting with mode 0
    // ignores the flag.
    bool stop = mode != 0 && (GetDEField(i, K_DEFieldFlags) & K_fpDENotMarkSubTree);
    c->MarkSubTree(cmode, stop ? 0 : cdepth, index);
  }
}

void TN_UDBase::UnMarkSubTree(int depth, int index) {
  SetMarker(0, index);
  if (depth == 0) return;
  const int cdepth = depth > 0 ? depth - 1 : depth;
  const bool ownedOnly = K_UDScanFlags & K_udsfOwnedOnly;
  TK_UDAncestorGuard anc(this);
  for (int i = 0; i < DirLength(); ++i) {
    TN_UDBase* c = GetDEChild(i);
    if (!c || (ownedOnly && c->Owner != this) || K_UDIsAncestor(c)) continue;
    c->UnMarkSubTree(cdepth, index);
  }
}

// ---------------- logical sub-tree base ----------------

int TN_UDBase::CountSubTreeRefs(const TN_UDBase* target) {
  // An object that answers false to the null entry contributes nothing, and the ancestor test ends
  // loops.
  if (K_UDIsAncestor(this) || !AddChildToSubTree(nullptr)) return 0;
  TK_UDAncestorGuard anc(this);
  int sum = 0;
  for (int i = 0, high = GetSubTreeHigh(); i <= high; ++i) {
    TN_DirEntryPar e;
    if (!GetSubTreeDE(i, e) || !e.Child) continue;
    // Counts paths, not objects: if two entries lead to N and N lists the target twice, the result
    // is 4. The target itself is not entered.
    sum += e.Child == target ? 1 : e.Child->CountSubTreeRefs(target);
  }
  return sum;
}

TN_UDBase* TN_UDBase::CloneSubTree(int flags) {
  // Without bit 1 the result is this very object and no copy, so a caller must not treat it as its
  // own.
  if (!(flags & 1)) return this;
  TN_UDBase* r = Clone(true);
  for (int i = 0, high = GetSubTreeHigh(); i <= high; ++i) {
    TN_DirEntryPar e;
    if (GetSubTreeDE(i, e)) r->AddChildToSubTree(&e, flags & ~1);
  }
  return r;
}

// ---------------- parents and references ----------------

void TK_ScanUDSubTree::Clear() {
  Parents.clear();
  RefNodes.clear();
  EntryTexts.clear();
  RefPaths.clear();
  parentInd_.clear();
}

// Parents and EntryTexts grow together, so the index returned here is valid in both.
int TK_ScanUDSubTree::AddParent(TN_UDBase* parent) {
  auto [it, added] = parentInd_.try_emplace(parent, int(Parents.size()));
  if (added) {
    Parents.push_back(parent);
    EntryTexts.emplace_back();
  }
  return it->second;
}

void TK_ScanUDSubTree::AddEntryText(TN_UDBase* parent, TN_UDBase* child, const std::string& field, int index) {
  int p = AddParent(parent);
  // Index -1 stands for a child held in a field and gives "!" with the field name; entry 3 of a
  // directory gives "\%3".
  std::string text = index == -1 ? "!" + field : "\\%" + std::to_string(index);
  EntryTexts[size_t(p)].push_back({std::move(text), child});
}

int TK_ScanUDSubTree::ParentsFunc(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child,
                                  const std::string& field, int, int index) {
  auto* self = static_cast<TK_ScanUDSubTree*>(data);
  // With a null Target this matches the empty cells, which is how ScanForParents finds empty
  // entries.
  if (child.get() == self->Target) self->AddEntryText(parent, child.get(), field, index);
  return 0;
}

int TK_ScanUDSubTree::RefsFunc(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child,
                               const std::string& field, int, int index) {
  auto* self = static_cast<TK_ScanUDSubTree*>(data);
  TN_UDBase* c = child.get();
  if (!c || c->CI() != K_UDRefCI) return 0;
  self->AddEntryText(parent, c, field, index);
  std::string path = c->RefPath.str();
  // RefPaths is kept sorted for this search, while RefNodes keeps the order of finding, so equal
  // positions in the two need not belong together.
  auto it = std::lower_bound(self->RefPaths.begin(), self->RefPaths.end(), path);
  if (it == self->RefPaths.end() || *it != path) {
    self->RefPaths.insert(it, path);
    self->RefNodes.push_back(c);
  }
  return index == -1 ? 1 : 0;
}

namespace {
// Scan flags and a visited list for one walk of the walker, put back after it.
struct WalkerScope {
  uint16_t saved;
  bool ownList;
  // An owned-only walk reaches an object through its one owner and needs no visited list; other
  // walks could enter a shared object again by each path.
  explicit WalkerScope(uint16_t flags) : saved(K_UDScanFlags), ownList(!(flags & K_udsfOwnedOnly)) {
    K_UDScanFlags = flags;
    if (ownList) K_UDStartVisitedList();
  }
  ~WalkerScope() {
    if (ownList) K_UDFreeVisitedList();
    K_UDScanFlags = saved;
  }
};
}  // namespace

void TK_ScanUDSubTree::ScanForParents(TN_UDBase* root, TN_UDBase* target, uint16_t scanFlags) {
  Clear();
  Root = root;
  Target = target;
  if (!root) return;
  WalkerScope scope(scanFlags);
  if (target) K_UDScanFlags &= ~K_udsfEmptyEntries;
  else K_UDScanFlags |= K_udsfEmptyEntries;
  root->ScanSubTree(0, &ParentsFunc, this);
  K_UDScanFlags &= ~K_udsfEmptyEntries;
  K_ClearSubTreeScanMarks();
  // Sets the markers to 0 across the tree under the scan's own flags, so marks a caller made there
  // do not outlast a parent search.
  root->UnMarkSubTree(-1, -1);
  K_ClearSubTreeScanMarks();
}

void TK_ScanUDSubTree::ScanForRefs(TN_UDBase* root, uint16_t scanFlags) {
  Clear();
  Root = root;
  Target = nullptr;
  if (!root) return;
  WalkerScope scope(scanFlags);
  K_UDScanFlags &= ~K_udsfEmptyEntries;
  root->ScanSubTree(0, &RefsFunc, this);
  K_ClearSubTreeScanMarks();
}

// ---------------- filters ----------------

bool TK_UDFilterClassSect::Check(TN_UDBase* obj) {
  int ci = obj ? obj->CI() : 0;
  return ci >= First && ci <= Last;
}

// The filter owns its items; index 0 with count 0 deletes them all.
TK_UDFilter::~TK_UDFilter() { DeleteItems(0, 0); }

int TK_UDFilter::AddItem(TK_UDFilterItem* item) {
  items_.push_back(item);
  return int(items_.size()) - 1;
}

void TK_UDFilter::DeleteItems(int index, int count) {
  int n = int(items_.size());
  if (index < 0 || index >= n) return;
  // A count of 0 or less reaches to the end. Index 1 with count 2 gives last = 2, and items 2 and
  // 1 go in that order, so the lower index stays valid.
  int last = count <= 0 ? n - 1 : std::min(n - 1, index + count - 1);
  for (int i = last; i >= index; --i) {
    delete items_[size_t(i)];
    items_.erase(items_.begin() + i);
  }
}

// Codes 0 and 2 are "and" and "and not", 1 and 3 are "or" and "or not". An "or" returns at once if
// the terms before it hold, so "and" binds tighter: A or B and C reads as A or (B and C). As res
// starts false, a leading "and" item fails its whole group.
bool TK_UDFilter::Check(TN_UDBase* obj) const {
  if (items_.empty()) return true;
  bool res = false;
  for (TK_UDFilterItem* it : items_) {
    switch (it->ExprCode) {
      case 0: if (res) res = it->Check(obj); break;
      case 1: if (res) return true; res = it->Check(obj); break;
      case 2: if (res) res = !it->Check(obj); break;
      case 3: if (res) return true; res = !it->Check(obj); break;
      default: break;
    }
  }
  return res;
}
