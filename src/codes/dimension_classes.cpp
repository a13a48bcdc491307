// The code-dimension classes: construction with class code and image, class
// tests by class reference (never by a bare cast), registration, the running
// change (one at a time, its marks cleared when it ends) with its two-pass
// archive scan, and the sub-dimension filter items.
#include "codes/dimension_classes.h"

#include <algorithm>
#include <unordered_set>

#include "codes/space_indexes.h"
#include "tree/archives.h"
#include "tree/hooks.h"
#include "tree/record_lists.h"

// Sets up the code-dimension classes and keeps the shared state of a running change. While a
// TK_CDimChangeScope is active, sub-dimensions that receive change lists enter themselves in
// g_marked, and block arrays are noted in g_seenBlocks. K_ScanCDimChange visits sub-dimensions
// before all other objects, so what the first visits store is available to the later ones. The
// outermost scope resets both collections and the marked objects. The state is global and has no
// locking.
const TN_UDClassRef TK_UDCDIM::ClassRef = {"TK_UDCDIM", &TK_UDCDIM::NewInstance};
const TN_UDClassRef TK_UDCSDim::ClassRef = {"TK_UDCSDim", &TK_UDCSDim::NewInstance};
const TN_UDClassRef TK_UDCDRel::ClassRef = {"TK_UDCDRel", &TK_UDCDRel::NewInstance};
const TN_UDClassRef TK_UDCDCor::ClassRef = {"TK_UDCDCor", &TK_UDCDCor::NewInstance};
const TN_UDClassRef TK_UDCSDBlock::ClassRef = {"TK_UDCSDBlock", &TK_UDCSDBlock::NewInstance};
const TN_UDClassRef TK_UDERDBlock::ClassRef = {"TK_UDERDBlock", &TK_UDERDBlock::NewInstance};

namespace {
void CSSetClassAndImage(TN_UDBase* obj, int classCode, int image) {
  // TK_UDCDRel's constructor runs after that of its base TK_UDCSDim, which has already stored its
  // own code; without the clearing the two codes would be or-ed together.
  obj->ClassFlags = (obj->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(classCode);
  obj->ImgInd = image;
}

// The running change: sub-dimensions marked in it, block arrays already
// converted in it.
bool g_changeActive = false;
std::vector<TK_UDCSDim*> g_marked;
std::unordered_set<const TK_RArray*> g_seenBlocks;
}  // namespace

TK_UDCDIM::TK_UDCDIM() { CSSetClassAndImage(this, K_UDCDimCI, 96); }
TK_UDCSDim::TK_UDCSDim() { CSSetClassAndImage(this, K_UDCSDimCI, 97); }
TK_UDCDRel::TK_UDCDRel() { CSSetClassAndImage(this, K_UDCDRelCI, 98); }
TK_UDCDCor::TK_UDCDCor() { CSSetClassAndImage(this, K_UDCDCorCI, 98); }
TK_UDCSDBlock::TK_UDCSDBlock() { CSSetClassAndImage(this, K_UDCSDBlockCI, 99); }
TK_UDERDBlock::TK_UDERDBlock() { CSSetClassAndImage(this, K_UDERDBlockCI, 40); }

bool K_IsCSClass(const TN_UDBase* obj, int classCode) {
  if (!obj) return false;
  // Compares the addresses of class references, so inheritance has to be spelled out: a relation
  // also counts as a sub-dimension and an ERDBlock as a CSDBlock. A new derived class must be
  // added here or the tests and casts below reject it.
  const TN_UDClassRef* c = &obj->ClassType();
  switch (classCode) {
    case K_UDCDimCI: return c == &TK_UDCDIM::ClassRef;
    case K_UDCSDimCI: return c == &TK_UDCSDim::ClassRef || c == &TK_UDCDRel::ClassRef;
    case K_UDCDRelCI: return c == &TK_UDCDRel::ClassRef;
    case K_UDCDCorCI: return c == &TK_UDCDCor::ClassRef;
    case K_UDCSDBlockCI: return c == &TK_UDCSDBlock::ClassRef || c == &TK_UDERDBlock::ClassRef;
    case K_UDERDBlockCI: return c == &TK_UDERDBlock::ClassRef;
    default: return false;
  }
}

TK_UDCDIM* K_AsUDCDim(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCDimCI) ? static_cast<TK_UDCDIM*>(obj) : nullptr;
}
TK_UDCSDim* K_AsUDCSDim(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCSDimCI) ? static_cast<TK_UDCSDim*>(obj) : nullptr;
}
TK_UDCDRel* K_AsUDCDRel(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCDRelCI) ? static_cast<TK_UDCDRel*>(obj) : nullptr;
}
TK_UDCDCor* K_AsUDCDCor(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCDCorCI) ? static_cast<TK_UDCDCor*>(obj) : nullptr;
}
TK_UDCSDBlock* K_AsUDCSDBlock(TN_UDBase* obj) {
  return K_IsCSClass(obj, K_UDCSDBlockCI) ? static_cast<TK_UDCSDBlock*>(obj) : nullptr;
}

void K_CSNameAndJoin(TN_UDBase* obj, std::string_view name, std::string_view aliase, TN_UDBase* owner) {
  obj->ObjName = p3::HString(std::string(name));
  if (!aliase.empty()) obj->ObjAliase = p3::HString(std::string(aliase));
  if (owner) {
    // The object joins first because its name is made unique among the owner's children; it may
    // therefore end up with a name other than the one given.
    owner->AddOneChild(obj);
    owner->SetUniqChildName(obj);
  }
}

// Defined with the data blocks: the share of every record-array object.
bool K_UDRArrayFieldsIndsConv(TK_UDRArray* obj, TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag);
void K_UDRArrayFieldsRebuild(TK_UDRArray* obj);

void K_RegisterCSClasses() {
  K_RegisterUDClass(K_UDCDimCI, TK_UDCDIM::ClassRef, "CDim");
  K_RegisterUDClass(K_UDCSDimCI, TK_UDCSDim::ClassRef, "CSDim");
  K_RegisterUDClass(K_UDCDCorCI, TK_UDCDCor::ClassRef, "CDCor");
  K_RegisterUDClass(K_UDCDRelCI, TK_UDCDRel::ClassRef, "CDRel");
  K_RegisterUDClass(K_UDCSDBlockCI, TK_UDCSDBlock::ClassRef, "CSDBlock");
  K_RegisterUDClass(K_UDERDBlockCI, TK_UDERDBlock::ClassRef, "ERDBlock");
  K_RegisterUDClassAncestry(TK_UDCDIM::ClassRef, &TK_UDRArray::ClassRef);
  K_RegisterUDClassAncestry(TK_UDCSDim::ClassRef, &TK_UDRArray::ClassRef);
  // This ancestry and that of TK_UDERDBlock below must agree with the pairs K_IsCSClass accepts.
  K_RegisterUDClassAncestry(TK_UDCDRel::ClassRef, &TK_UDCSDim::ClassRef);
  K_RegisterUDClassAncestry(TK_UDCDCor::ClassRef, &TK_UDRArray::ClassRef);
  K_RegisterUDClassAncestry(TK_UDCSDBlock::ClassRef, &TK_UDRArray::ClassRef);
  K_RegisterUDClassAncestry(TK_UDERDBlock::ClassRef, &TK_UDCSDBlock::ClassRef);
  // The current hooks are read first and two of them replaced, so hooks set elsewhere stay in
  // place.
  TK_UDRArrayCDimHooks hooks = K_UDRArrayCDimHooks();
  hooks.IndsConv = &K_UDRArrayFieldsIndsConv;
  hooks.LinkedDataRebuild = &K_UDRArrayFieldsRebuild;
  K_SetUDRArrayCDimHooks(hooks);
  K_RegisterDBlockCellInits();
}

// ---------------------------------------------------------------- the running change

TK_CDimChangeScope::TK_CDimChangeScope() : entered_(!g_changeActive) { g_changeActive = true; }

TK_CDimChangeScope::~TK_CDimChangeScope() {
  // A nested scope found the change already active and must leave the marks to the outer one.
  if (!entered_) return;
  std::vector<TK_UDCSDim*> marked;
  // Swapping empties the global list before the objects are reset. The active flag falls last,
  // once nothing is marked.
  marked.swap(g_marked);
  for (TK_UDCSDim* o : marked) o->ClearCDimChangeInfo();
  g_seenBlocks.clear();
  g_changeActive = false;
}

bool TK_CDimChangeScope::Active() { return g_changeActive; }

void TK_UDCSDim::ListInChange() {
  // Outside a change nothing is listed, so no scope will clear information stored then.
  // changeListed_ keeps an object from being listed twice.
  if (!g_changeActive || changeListed_) return;
  g_marked.push_back(this);
  changeListed_ = true;
}

void TK_UDCSDim::MarkChangeDone() {
  ListInChange();
  // CDChangeValid is left as it is: without an earlier SetCDimChangeInfo the object counts as
  // handled but has no usable lists.
  CDChangeDone = true;
}

void TK_UDCSDim::ClearCDimChangeInfo() {
  CDChangeFreeInds.clear();
  CDChangeNewOrder.clear();
  CDChangeInitInds.clear();
  CDChangeDone = false;
  CDChangeValid = false;
  changeListed_ = false;
}

TK_UDCSDim::~TK_UDCSDim() {
  // A sub-dimension may be destroyed during a change; left in the list, it would be a dangling
  // pointer when the scope resets the marked objects.
  if (g_changeActive) g_marked.erase(std::remove(g_marked.begin(), g_marked.end(), this), g_marked.end());
}

void TK_UDCSDim::SetCDimChangeInfo(const int32_t* newOrder, int32_t newCount, const int32_t* freeInds,
                                   int32_t freeCount, const int32_t* initInds, int32_t initCount) {
  ListInChange();
  // The lists are copied, so the caller's arrays need not outlive the call. A negative count gives
  // an empty list.
  CDChangeNewOrder.assign(newOrder, newOrder + std::max(newCount, 0));
  CDChangeFreeInds.assign(freeInds, freeInds + std::max(freeCount, 0));
  CDChangeInitInds.assign(initInds, initInds + std::max(initCount, 0));
  CDChangeDone = true;
  CDChangeValid = true;
}

namespace {
struct CDimScanCtx {
  void (*visit)(TN_UDBase*, void*);
  void* data;
  bool csdimPass;
};

int CDimScanFunc(void* d, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) {
  auto* c = static_cast<CDimScanCtx*>(d);
  TN_UDBase* o = child.get();
  // Comparing the two flags sends sub-dimensions, relations included, to the first pass and all
  // other objects to the second.
  if (o && (K_AsUDCSDim(o) != nullptr) == c->csdimPass) c->visit(o, c->data);
  return 0;
}
}  // namespace

void K_ScanCDimChange(void (*visit)(TN_UDBase* obj, void* data), void* data) {
  CDimScanCtx c{visit, data, true};
  K_ScanArchiveSubTree(&CDimScanFunc, &c);
  c.csdimPass = false;
  K_ScanArchiveSubTree(&CDimScanFunc, &c);
}

int32_t K_CDimConvCount(TN_UDBase* cdim, const int32_t* convInds) {
  if (TK_UDCDIM* d = K_AsUDCDim(cdim))
    if (!d->ConvInds.empty() && d->ConvInds.data() == convInds) return int32_t(d->ConvInds.size());
  return K_CDimElemCount(cdim);
}

bool K_CDimChangeSeenBlock(const TK_RArray* ra) {
  if (!g_changeActive) return false;
  // The first call for an array records it and returns false; later calls in the same change
  // return true, so a block shared by several objects can be converted once.
  return !g_seenBlocks.insert(ra).second;
}

// ---------------------------------------------------------------- filter items

bool TK_UDCSDimTypeFilterItem::Check(TN_UDBase* obj) {
  TK_UDCSDim* cs = K_AsUDCSDim(obj);
  if (!cs) return false;
  // K_cdrAny accepts every sub-dimension without reading its record. Relations pass the class test
  // here too, while the next filter takes relations only.
  return CDRType == K_cdrAny || K_GetCSDimCDRType(cs->R.get()) == CDRType;
}

bool TK_UDCDRelTypeFilterItem::Check(TN_UDBase* obj) {
  TK_UDCDRel* rel = K_AsUDCDRel(obj);
  if (!rel) return false;
  return CDRType == K_cdrAny || K_GetCSDimCDRType(rel->R.get()) == CDRType;
}
