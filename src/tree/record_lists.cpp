// Record-array lists, the attribute-list and parameter-table objects, the
// type filter and picker, and the edit dispatch (see record_lists.h).
#include "tree/record_lists.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/text_buffer.h"
#include "base/binary_buffer.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/typed_values.h"
#include "tree/binary_archive.h"
#include "tree/compare.h"
#include "tree/hooks.h"
#include "tree/paths.h"
#include "tree/text_archive.h"

// Gives record arrays their object classes, named-list upkeep, a picker and an editor lookup. The
// attribute list of a TK_UDRAList follows the object through binary and text storage, copying and
// comparison, with a null pointer standing for no list. Lists of named arrays are brought in line
// with column descriptions by comparing names and type codes. The picker keeps candidates under a
// root of its own and leaves the choice to a hook. Editing resolves a name to an index in one
// shared registry, fills that entry's stored context and then calls its function, so registration
// has to come before editing.
const TN_UDClassRef TK_UDRAList::ClassRef = {"TK_UDRAList", &TK_UDRAList::NewInstance};
const TN_UDClassRef TK_UDRPTab::ClassRef = {"TK_UDRPTab", &TK_UDRPTab::NewInstance};

namespace {

// Attributes of an object's tag that other readers take.
bool TakenAttr(const std::string& name) {
  // Matched without regard to case. A name added here stops reaching AttrList when an object is
  // read from text.
  static const char* const names[] = {
      "Name",   "Aliase", "Info",     "Flags",      "RefInd",    "ImgInd",       "UDFlags0",     "UEFlags0",
      "VFlags0", "VFlags1", "SysFmt", "Date",       "DECode",    "DEName",       "DEF",          "DEVF0",
      "DEVF1",  "TypeName", "ElemCount", "HighColumn", "TypeFlags", "CompactArray", "Value", "##AttrsValue",
      "UDClass", "Ref"};
  for (const char* n : names)
    if (p3::SameText(name, n)) return true;
  return false;
}

struct TEditEntry {
  // The spelling of the first registration, kept for K_RAEditFuncNames; lookups go through the
  // upper-case key in EditIndex.
  std::string name;
  TK_RAEditFunc func;
  TK_RAEditFuncCont cont;
};
// A function-local static exists from the first call on, so registration works even from another
// unit's static initialisers. The position in this vector is the index handed to callers; entries
// are not removed singly, so an index holds until K_ClearRAEditFuncs.
std::vector<TEditEntry>& EditFuncs() {
  static std::vector<TEditEntry> v;
  return v;
}
// Upper-case name to position in EditFuncs. The two containers have to change together, or an
// index would lead to the wrong editor.
std::unordered_map<std::string, int32_t>& EditIndex() {
  static std::unordered_map<std::string, int32_t> m;
  return m;
}

// Keyed by the address of the class reference, not by its name, so a class has to be registered
// and looked up through the same object.
std::unordered_map<const TN_UDClassRef*, const TN_UDClassRef*>& Ancestry() {
  static std::unordered_map<const TN_UDClassRef*, const TN_UDClassRef*> m;
  return m;
}

void LogEdit(const std::string& s) {
  if (K_InfoWatch) K_InfoWatch->AddInfoLine(s);
}

// The context of an editor before a call (the data type stays when not given).
void FillCont(TK_RAEditFuncCont& c, std::string_view caption, void* ownerForm, const std::function<void()>& apply,
              const TK_RAFrameSettings* templ, uint8_t showMode, bool orShowMode, const TK_SPLDataType* type,
              const std::function<bool(void*, uint8_t)>& applyCode = {}) {
  // Caption, owner and both callbacks are overwritten on each call, so an empty callback clears
  // the one left by an earlier edit. Frame and data type keep their stored values when no pointer
  // is given.
  c.Caption = std::string(caption);
  c.OwnerForm = ownerForm;
  c.Apply = apply;
  c.ApplyCode = applyCode;
  // With orShowMode the bits already in the entry stay: stored 2 and given 1 make 3. Without it
  // the result is 1.
  c.ShowMode = orShowMode ? uint8_t(c.ShowMode | showMode) : showMode;
  if (templ) c.Frame = *templ;
  if (type) c.DataType = *type;
}

int32_t ItemNamePos() {
  // The name is the second field of the item record, so its offset is taken from the type
  // description; 4 serves when no description with two fields is found.
  TK_UDFieldsDescr* d = K_GetTypeDescr(K_GetRAListItemType().TypeCode);
  return d && d->FieldCount() >= 2 ? d->FDFieldsArray[1].FieldPos : 4;
}

std::string ItemName(const TK_RArray* list, int32_t i) {
  const p3::HRef r = K_LoadRef(static_cast<const uint8_t*>(list->ElemPtr(i)) + ItemNamePos());
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}

bool IsRAList(const TK_RArray* list) {
  if (!list) return false;
  // The item type itself has to be an object type before the codes are compared; equal codes alone
  // do not make a list. Code that reads names at ItemNamePos relies on this check.
  const TK_SPLDataType it = K_GetRAListItemType();
  return K_IsObjTypeCode(it.TypeCode) && list->ElemSType.TypeCode == it.TypeCode;
}

}  // namespace

// ---------------------------------------------------------------- TK_UDRAList

TK_UDRAList::TK_UDRAList() { ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDRAListCI; }

TK_UDRAList::~TK_UDRAList() = default;

// Calling this turns a null AttrList into an empty list, which CompareFields treats as different
// from null. Code that only reads should look at AttrList instead.
p3::TStringList& TK_UDRAList::Attributes() {
  if (!AttrList) AttrList = std::make_unique<p3::TStringList>();
  return *AttrList;
}

void TK_UDRAList::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TK_UDRArray::AddFieldsToSBuf(sbuf);
  // The string is written even when there is no list, because the reader expects one after the
  // array. Lines A=1 and B=2 become "A=1", CR LF, "B=2", CR LF.
  std::string text;
  if (AttrList)
    for (int i = 0; i < AttrList->Count(); ++i) text += (*AttrList)[i] + "\r\n";
  sbuf.AddString(text);
}

void TK_UDRAList::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TK_UDRArray::GetFieldsFromSBuf(sbuf);
  std::string text;
  sbuf.GetString(text);
  // Dropped first so that an object read a second time does not keep old lines; an empty string
  // then leaves the pointer null.
  AttrList.reset();
  if (!text.empty()) Attributes().SetText(text);
}

bool TK_UDRAList::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  // The base of TK_UDRArray is called directly, since the array version would leave no place for
  // the attributes ahead of the array. The array is therefore written by hand below.
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  // the lines go before the array: its rows and elements end the open tag
  if (AttrList)
    for (int i = 0; i < AttrList->Count(); ++i) {
      const std::string name = AttrList->Names(i);
      // A line without a name has no form as a tag attribute and is left out of the text.
      if (!name.empty()) sbuf.AddTagAttrStr(name, AttrList->ValueFromIndex(i));
    }
  if (CI() != K_UDUnitDataCI) K_AddRArrayToSTBuf(R.get(), sbuf, {});
  return true;
}

int TK_UDRAList::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  // the open tag's attributes, before the array's elements replace them
  std::vector<std::string> free;
  // Whole name=value lines are copied, so they survive the change of sbuf.Attrs during the array's
  // reading.
  for (int i = 0; i < sbuf.Attrs.Count(); ++i)
    if (!TakenAttr(sbuf.Attrs.Names(i))) free.push_back(sbuf.Attrs[i]);
  const int r = TK_UDRArray::GetFieldsFromText(sbuf);
  AttrList.reset();
  // Attributes() is reached only when there is a line to add, so an object without free attributes
  // ends with a null list. The result code of the array's reading is passed on unchanged.
  for (const std::string& l : free) Attributes().Add(l);
  return r;
}

void TK_UDRAList::CopyFields(const TN_UDBase* src) {
  TK_UDRArray::CopyFields(src);
  // A source of another class has no such list to give, so the target's list is dropped in the
  // last branch.
  const auto* s = src && src->CI() == K_UDRAListCI ? static_cast<const TK_UDRAList*>(src) : nullptr;
  if (s == this) return;
  if (s && s->AttrList) {
    // Each object owns its list: the lines are copied into a new one, which replaces the old list
    // only once it is filled.
    auto copy = std::make_unique<p3::TStringList>();
    copy->Assign(*s->AttrList);
    AttrList = std::move(copy);
  } else {
    AttrList.reset();
  }
}

bool TK_UDRAList::CompareFields(const TN_UDBase* other, int mask, const std::string& path) const {
  if (!TK_UDRArray::CompareFields(other, mask, path)) return false;
  const auto* o = other && other->CI() == K_UDRAListCI ? static_cast<const TK_UDRAList*>(other) : nullptr;
  // An object of another class counts as different even when the array parts are equal.
  if (!o) return false;
  const p3::TStringList* a = AttrList.get();
  const p3::TStringList* b = o->AttrList.get();
  bool same = true;
  // Null equals only null; a null list and an empty one differ.
  if (!a || !b) {
    same = !a && !b;
  } else if (a->Count() != b->Count()) {
    same = false;
  } else {
    for (int i = 0; i < b->Count() && same; ++i) {
      // Lines are matched by name, so order does not matter: A=1, B=2 equals B=2, A=1. The equal
      // counts checked before are what rule out extra lines in this object's list.
      const int j = a->IndexOfName(b->Names(i));
      same = j >= 0 && a->ValueFromIndex(j) == b->ValueFromIndex(i);
    }
  }
  if (!same) K_CompareLog("\"" + path + "\" attribute lists not equal");
  return same;
}

// ---------------------------------------------------------------- TK_UDRPTab

TK_UDRPTab::TK_UDRPTab() {
  // The class code bits are cleared before the new code is set; otherwise bits left by a base
  // constructor would mix with it.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDRPTabCI;
  ImgInd = 31;
}

TN_UDBase* TK_UDRPTab::AddNewChild(std::string_view name) {
  // 12 bytes are the type pair (8) and the class code (4) read below; a shorter record would be
  // read past its end.
  if (!R || R->ElemCount < 1 || R->ElemSize < 12) return nullptr;
  TK_SPLDataType type;
  int32_t ci;
  // Copied bytewise because a record's memory promises neither the alignment nor the type of the
  // target variable.
  std::memcpy(&type, R->ElemPtr(0), 8);
  std::memcpy(&ci, static_cast<uint8_t*>(R->ElemPtr(0)) + 8, 4);
  if (ci < 0 || ci >= K_MaxUDClassCodes || !K_UDClassRefs[ci]) return nullptr;
  // A trial instance shows whether the class is a record-array class, which the creation below
  // depends on. It is released at once and does not enter the tree.
  TN_UDBase* probe = K_CreateUDByClassCode(ci);
  const bool records = K_IsUDRArray(probe);
  TN_UDBase::ReleaseRef(probe, nullptr);
  if (!records) return nullptr;
  TK_UDRArray* child = K_CreateUDByTypeCode(1, ci, true, type);
  if (!child) return nullptr;
  // The unique name is built while the new child is not yet among the children.
  child->ObjName = BuildUniqChildName(name);
  AddOneChild(child);
  return child;
}

void K_RegisterRAListClasses() {
  K_RegisterUDClass(K_UDRAListCI, TK_UDRAList::ClassRef, "RAList");
  K_RegisterUDClass(K_UDRPTabCI, TK_UDRPTab::ClassRef, "UDRPTab");
  // This link lets K_EditUDObjData fall back to an editor registered for TK_UDRArray when the
  // derived class has none.
  K_RegisterUDClassAncestry(TK_UDRAList::ClassRef, &TK_UDRArray::ClassRef);
  K_RegisterUDClassAncestry(TK_UDRPTab::ClassRef, &TK_UDRArray::ClassRef);
}

// ---------------------------------------------------------------- lists

int32_t K_IndexOfRAListItem(const TK_RArray* list, std::string_view name) {
  if (!IsRAList(list)) return -1;
  // The first match wins, so a later item with the same name is not found by name.
  for (int32_t i = 0; i < list->ElemCount; ++i)
    if (p3::SameText(ItemName(list, i), name)) return i;
  return -1;
}

void K_GetRAListItemData(void* item, void*& data, bool useArrayType, TK_SPLDataType& type) {
  TK_RArray* a = item ? K_GetRArrayAt(item) : nullptr;
  if (!a) {
    data = nullptr;
    type = TK_SPLDataType(0, 0);
    return;
  }
  // Tested before useArrayType, so an array holding only attributes gives its attributes even when
  // the array type is asked for.
  if (a->AttrsSize > 0 && a->AttrsSCode && a->ElemCount == 0) {
    data = a->AttrsPtr();
    type = a->AttrsType();
  } else if (useArrayType || a->ElemCount > 1) {
    // The address is that of the slot holding the reference, not of the elements, to fit the array
    // type. An array of 3 elements ends here, one of 1 element only with useArrayType.
    data = item;
    type = a->ArrayType();
  } else {
    data = a->FirstElemPtr();
    type = a->ElemSType;
  }
}

void K_RAListReorderElems(TK_RArray* list, const int32_t* newToOld, int32_t newCount, const int32_t* freeInds,
                          int32_t nFree, const int32_t* initInds, int32_t nInit) {
  if (!list) return;
  // The same order is applied to the array of each item, which keeps record n of one column beside
  // record n of the others. Items without an array are passed over.
  for (int32_t i = 0; i < list->ElemCount; ++i)
    if (TK_RArray* a = K_GetRArrayAt(list->ElemPtr(i)))
      a->ReorderElems(newToOld, newCount, freeInds, nFree, initInds, nInit);
}

bool K_PrepRAListByColumns(int32_t mode, TK_RArray* list, int32_t count, int32_t& nNew, TN_UDBase* columnsObj) {
  // Set before the first return, so the caller reads 0 after a refusal too.
  nNew = 0;
  if (!IsRAList(list)) return false;
  TN_UDBase* made = nullptr;
  if (!columnsObj) {
    // the type named at the start of the list's attributes describes the columns
    if (!list->AttrsPtr() || list->AttrsSize < 4) return false;
    const p3::HRef r = K_LoadRef(list->AttrsPtr());
    const std::string tname(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
    TK_UDFieldsDescr* d = K_GetTypeDescr(K_FindSPLTypeCode(tname).TypeCode);
    if (!d) return false;
    made = K_CreateUDInstance(d, nullptr, "Create");
    // The reference taken here is given back by the scope guard below on every later return. An
    // object passed in by the caller is not released.
    if (made) ++made->RefCounter;
    columnsObj = made;
  }
  const p3::ScopeExit drop([made] {
    if (made) TN_UDBase::ReleaseRef(made);
  });
  auto* cobj = K_IsUDRArray(columnsObj) ? static_cast<TK_UDRArray*>(columnsObj) : nullptr;
  if (!cobj || !cobj->R || cobj->R->ElemCount < 1) return false;
  TK_UDFieldsDescr* cd = K_GetTypeDescr(cobj->R->ElemSType.TypeCode);
  if (!cd) return false;
  const int32_t ic = cd->IndexOfField("Common"), icol = cd->IndexOfField("Columns");
  if (ic < 0 || icol < 0) return false;
  const uint8_t* rec = static_cast<const uint8_t*>(cobj->R->FirstElemPtr());
  const TK_OneFieldDescr& fc = cd->FDFieldsArray[size_t(ic)];
  // The second byte of the field, or 0 when the field is only one byte long.
  const uint8_t common1 = fc.FieldSize > 1 ? rec[fc.FieldPos + 1] : 0;
  TK_RArray* cols = K_GetRArrayAt(rec + cd->FDFieldsArray[size_t(icol)].FieldPos);
  // A column description (TK_RAFColDescr, 101 bytes): its name is the field
  // path at offset 0; the separator bit (0x10 of the third byte of the flags
  // at offset 29) leaves it out; the type pair of its array is at offset 81.
  constexpr int32_t kNameAt = 0, kSeparatorByteAt = 29 + 2, kTypeAt = 81, kDescrSize = 101;
  // Longer records are accepted, because the offsets used count from the start of the record.
  if (!cols || cols->ElemSize < kDescrSize) return false;
  struct Col {
    std::string name;
    TK_SPLDataType type;
  };
  // The vector must not grow after the loop that fills it: added keeps pointers to its elements.
  std::vector<Col> considered;
  // Needs one of the two bits set and the array flag on each column that is not a separator; a
  // single column without the flag clears it.
  bool allArrays = (common1 & 0x06) != 0;
  for (int32_t c = 0; c < cols->ElemCount; ++c) {
    const uint8_t* cr = static_cast<const uint8_t*>(cols->ElemPtr(c));
    const p3::HRef nr = K_LoadRef(cr + kNameAt);
    if (cr[kSeparatorByteAt] & 0x10) continue;
    TK_SPLDataType t;
    std::memcpy(&t, cr + kTypeAt, 8);
    considered.push_back({std::string(p3::hstr::Chars(nr), size_t(p3::hstr::Length(nr))), t});
    if (!(t.TypeFlags & 1)) allArrays = false;
  }
  bool changed = false;
  const bool wasEmpty = list->ElemCount == 0;
  // Read before mode bit 1 can empty the list, since the record count of the old first item may be
  // needed for the new arrays.
  const int32_t firstCount = wasEmpty ? 1 : TK_RArray::ALength(K_GetRArrayAt(list->ElemPtr(0)));
  if (mode & 1) {
    if (list->ElemCount > 0) changed = true;
    list->DeleteElems(0, list->ElemCount);
  }
  // Sized after the possible clearing, with positions as they are before items are removed below.
  std::vector<bool> remove(size_t(list->ElemCount), false);
  std::vector<const Col*> added;
  for (const Col& col : considered) {
    const int32_t i = K_IndexOfRAListItem(list, col.name);
    if (i < 0) {
      added.push_back(&col);
    } else if (mode & 2) {
      TK_RArray* a = K_GetRArrayAt(list->ElemPtr(i));
      // Only the type code decides; a difference in flags alone keeps the item. A misfit is both
      // removed and queued, so its successor is appended at the end and counted in nNew.
      if (!a || a->ComplexType().TypeCode != col.type.TypeCode) {
        remove[size_t(i)] = true;
        added.push_back(&col);
      }
    }
  }
  if (mode & 2) {
    // Going from the end keeps the lower positions valid for remove while items are deleted.
    for (int32_t i = list->ElemCount - 1; i >= 0; --i) {
      const std::string n = ItemName(list, i);
      bool known = false;
      for (const Col& col : considered) known = known || p3::SameText(col.name, n);
      if (remove[size_t(i)] || !known) {
        list->DeleteElems(i, 1);
        changed = true;
      }
    }
  }
  // Without allArrays, count 0 or -1 gives 1 record. With it, count -1 takes the old first item's
  // count, say 5, and count 3 gives 3; a list that was empty gets 1 record whatever the count.
  int32_t n = std::max(count, 1);
  if (allArrays) n = (count == -1 || wasEmpty) ? firstCount : count;
  // Bit 4 blocks only the adding: mode 6 removes misfits without replacing them, and mode 5 just
  // empties the list.
  if (!(mode & 4)) {
    for (const Col* col : added) {
      TK_SPLDataType t = col->type;
      // The array flag is cleared because the type is used from here on to create an array, not to
      // describe a slot holding one.
      t.TypeFlags &= ~uint32_t(1);
      TK_SPLDataType et, at;
      K_SplitComplexType(t, et, at);
      // A type with attributes but no element type gets no elements, the form for which
      // K_GetRAListItemData returns the attributes.
      const int32_t cnt = !allArrays && at.TypeCode != 0 && et.TypeCode == 0 ? 0 : n;
      TK_RArray* a = K_RCreateByTypeCode(std::max(cnt, 0), 0, t);
      // The second flag byte is taken over from the list's element type; the other bits stay as
      // created.
      if (a) a->ElemSType.TypeFlags = (a->ElemSType.TypeFlags & ~0xFF00u) | (list->ElemSType.TypeFlags & 0xFF00u);
      list->InsertElems(-1, 1);
      uint8_t* item = static_cast<uint8_t*>(list->ElemPtr(list->ElemCount - 1));
      K_PutRArrayAt(item, a);
      p3::HString name(col->name);
      // The item stores a bare reference, so it needs a count of its own; the local string gives
      // up its count at the end of the loop pass.
      p3::hstr::AddRef(name.Ref());
      K_StoreRef(item + ItemNamePos(), name.Ref());
      ++nNew;
      changed = true;
    }
  }
  return changed;
}

// ---------------------------------------------------------------- filter and picker

bool TK_UDFilterExtType::Check(TN_UDBase* obj) {
  if (!K_IsUDRArray(obj)) return false;
  const TK_SPLDataType t = TK_RArray::ComplexType(static_cast<TK_UDRArray*>(obj)->R.get());
  // Higher flag bits are ignored: flags 0x0101 and 0x0201 match each other, as both have the low
  // byte 0x01.
  return t.TypeCode == Type.TypeCode && (t.TypeFlags & 0xFF) == (Type.TypeFlags & 0xFF);
}

bool K_SelectUDNode(TN_UDBase*& obj, TN_UDBase* root, const std::string& caption, TK_UDFilter* filter,
                    uint32_t flags, int32_t arg, std::string* path) {
  const auto& h = K_SelectUDNodeHooks().SelectUDNode;
  if (!h) return false;
  // Without a current object or a root the dialog starts from an empty path.
  std::string p = obj && root ? obj->GetPathFromRoot(root, 0, 8 | 0x10) : std::string();
  // The hook works on local variables, so a cancelled dialog leaves both obj and path as the
  // caller had them.
  TN_UDBase* chosen = nullptr;
  if (!h(root, caption, flags, arg, filter, chosen, p)) return false;
  obj = chosen;
  if (path) *path = p;
  return true;
}

TK_TreeViewSelect::TK_TreeViewSelect() {
  Root = new TN_UDBase;
  // The picker's own reference, given back in the destructor.
  Root->RefCounter = 1;
}

TK_TreeViewSelect::~TK_TreeViewSelect() { TN_UDBase::ReleaseRef(Root); }

void TK_TreeViewSelect::SetSelType(int32_t recordCount, TK_SPLDataType type) {
  // SelType and RecordCount shape the objects made by AddItem, so this has to be called before
  // candidates are added.
  SelType = type;
  RecordCount = recordCount;
  Filter.AddItem(new TK_UDFilterExtType(1, type));
}

TK_UDRArray* TK_TreeViewSelect::AddItem(const void* data, std::string_view name, std::string_view alias,
                                        std::string_view info, int32_t imgInd) {
  TK_UDRArray* o = K_CreateUDByTypeCode(RecordCount, K_UDRArrayCI, true, SelType);
  if (!o) return nullptr;
  Root->AddOneChild(o);
  o->ObjName = name;
  o->ObjAliase = p3::HString(alias);
  o->ObjInfo = p3::HString(info);
  o->ImgInd = imgInd;
  if (data && o->R) {
    // data must hold as many packed values as the object has records: with 3 records of 8 bytes,
    // offsets 0, 8 and 16 are read. A negative size is taken as 0, so the pointer does not move
    // backwards.
    const int32_t size = std::max(K_GetSPLTypeSize(SelType), 0);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < o->R->ElemCount; ++i, p += size) K_MoveSPLData(p, o->R->ElemPtr(i), SelType, 0);
  }
  // Counting here spares CountItems the walk through the tree.
  ++CandidateCount;
  return o;
}

void TK_TreeViewSelect::LoadFromFile(std::string_view fileName) {
  Root->ClearChilds();
  // The old selection pointed into the tree just cleared.
  Selected = nullptr;
  LoadTreeFromAnyFile(Root, K_ExpandFileName(fileName));
  // Zero makes the next CountItems scan the loaded tree.
  CandidateCount = 0;
}

int32_t TK_TreeViewSelect::CountItems() {
  // Zero also means not yet counted, so a tree without candidates is scanned again on each call.
  if (CandidateCount > 0) return CandidateCount;
  struct Ctx {
    TK_TreeViewSelect* self;
    int32_t n;
  } ctx{this, 0};
  // The scan flags are global; the old value is put back after the walk so that other scans are
  // not affected.
  const uint32_t saved = K_UDScanFlags;
  K_UDScanFlags |= K_udsfOwnedOnly;
  Root->ScanSubTree(
      0,
      [](void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) -> int {
        auto* c = static_cast<Ctx*>(data);
        if (child && c->self->Filter.Check(child.get())) {
          ++c->n;
          c->self->Selected = child.get();
        }
        return 0;
      },
      &ctx);
  K_UDScanFlags = saved;
  CandidateCount = ctx.n;
  return CandidateCount;
}

bool TK_TreeViewSelect::SelectObj(std::string& pathText) {
  // Cleared before the dialog, so after a cancel there is no selection and the path is empty.
  Selected = nullptr;
  pathText.clear();
  TN_UDBase* chosen = nullptr;
  if (!K_SelectUDNode(chosen, Root, Caption, &Filter, DialogFlags, DialogArg, &pathText)) return false;
  Selected = chosen;
  return true;
}

void* TK_TreeViewSelect::GetSelectedData() {
  if (!K_IsUDRArray(Selected)) return nullptr;
  auto* o = static_cast<TK_UDRArray*>(Selected);
  // Overwrites the count given to SetSelType; a later AddItem would create this many records.
  RecordCount = o->ALength();
  return o->R ? o->R->FirstElemPtr() : nullptr;
}

// ---------------------------------------------------------------- edit dispatch

void K_RegRAEditFunc(std::string_view name, TK_RAEditFunc func, const TK_RAEditFuncCont& cont) {
  const std::string key = p3::UpperCase(name);
  auto it = EditIndex().find(key);
  // Registering a known name again replaces function and context in place, so the index and the
  // position in the name list stay the same.
  if (it != EditIndex().end()) {
    EditFuncs()[size_t(it->second)].func = func;
    EditFuncs()[size_t(it->second)].cont = cont;
    return;
  }
  // The size before the append is the position the new entry will get.
  EditIndex()[key] = int32_t(EditFuncs().size());
  EditFuncs().push_back({std::string(name), func, cont});
}

std::vector<std::string> K_RAEditFuncNames() {
  std::vector<std::string> names;
  for (const auto& f : EditFuncs()) names.push_back(f.name);
  return names;
}

void K_ClearRAEditFuncs() {
  // Indexes and context pointers obtained earlier are invalid after this.
  EditFuncs().clear();
  EditIndex().clear();
}

TK_RAEditFuncCont* K_GetRAEditFuncCont(int32_t index) {
  // The pointer leads into the vector: registering a new name may move the entries, so fetch it
  // again by index instead of keeping it.
  return index >= 0 && size_t(index) < EditFuncs().size() ? &EditFuncs()[size_t(index)].cont : nullptr;
}

int32_t K_FindRAEditFunc(std::string_view typeName, std::string_view prefix) {
  auto& idx = EditIndex();
  if (!prefix.empty()) {
    // For prefix "view" and type "TItem" the key VIEW:TITEM is tried first, then TITEM.
    auto it = idx.find(p3::UpperCase(std::string(prefix) + ":" + std::string(typeName)));
    if (it != idx.end()) return it->second;
  }
  auto it = idx.find(p3::UpperCase(typeName));
  return it == idx.end() ? -1 : it->second;
}

bool K_CallRAEditFunc(int32_t index, void* data, bool& changed) {
  changed = false;
  if (index < 0 || size_t(index) >= EditFuncs().size()) return false;
  TEditEntry& e = EditFuncs()[size_t(index)];
  if (!e.func) return false;
  // Two separate answers: the return value tells that an editor ran, changed tells whether it
  // altered the data.
  changed = e.func(data, e.cont);
  return true;
}

bool K_EditByRAEditFuncName(std::string_view name, void* data, bool& changed, std::string_view caption,
                            void* ownerForm, std::function<void()> apply, const TK_RAFrameSettings* templ,
                            uint8_t showMode, std::function<bool(void*, uint8_t)> applyCode) {
  changed = false;
  const int32_t i = K_FindRAEditFunc(name);
  if (i < 0) return false;
  // The show mode is added to the registered one and the registered data type stays, unlike in the
  // edits by type below.
  FillCont(EditFuncs()[size_t(i)].cont, caption, ownerForm, apply, templ, showMode, true, nullptr, applyCode);
  return K_CallRAEditFunc(i, data, changed);
}

bool K_EditDataByType(void* data, TK_SPLDataType type, bool& changed, std::string_view caption,
                      std::string_view prefix, void* ownerForm, std::function<void()> apply,
                      const TK_RAFrameSettings* templ, uint8_t showMode) {
  changed = false;
  // For an array type, data is the address of the slot holding the array reference. A null address
  // ends as false without a log line.
  if (type.TypeFlags & K_ffArray)
    return K_EditRArray(data ? K_GetRArrayAt(data) : nullptr, changed, caption, prefix, ownerForm, apply, templ,
                        showMode);
  const int32_t i = K_FindRAEditFunc(K_GetSPLTypeName(type), prefix);
  if (i < 0) {
    LogEdit("No editor for type " + K_GetSPLTypeName(type));
    return false;
  }
  FillCont(EditFuncs()[size_t(i)].cont, caption, ownerForm, apply, templ, showMode, false, &type);
  return K_CallRAEditFunc(i, data, changed);
}

bool K_EditRArray(TK_RArray* a, bool& changed, std::string_view caption, std::string_view prefix, void* ownerForm,
                  std::function<void()> apply, const TK_RAFrameSettings* templ, uint8_t showMode) {
  changed = false;
  if (!a) return false;
  const TK_SPLDataType at = a->ArrayType();
  const int32_t i = K_FindRAEditFunc(K_GetSPLTypeName(at), prefix);
  if (i >= 0) {
    FillCont(EditFuncs()[size_t(i)].cont, caption, ownerForm, apply, templ, showMode, false, &at);
    // the editor works on a variable of its own: it cannot replace the caller's array
    p3::HRef var = p3::HeapRef(a);
    return K_CallRAEditFunc(i, &var, changed);
  }
  // When the element type is itself an array, K_EditDataByType comes back here one level deeper.
  // If no editor is found on the way down, the type logged is the last one tried.
  return K_EditDataByType(a->FirstElemPtr(), a->ElemSType, changed, caption, prefix, ownerForm, apply, templ,
                          showMode);
}

// Only addresses are stored, so both references must outlive the table. A null parent ends the
// chain at this class.
void K_RegisterUDClassAncestry(const TN_UDClassRef& cls, const TN_UDClassRef* parent) { Ancestry()[&cls] = parent; }

bool K_EditUDObjData(TN_UDBase* obj, TN_UDBase* parent, bool& changed, void* ownerForm, std::function<void()> apply,
                     uint8_t showMode, std::function<bool(void*, uint8_t)> applyCode) {
  changed = false;
  if (!obj) return false;
  const std::string caption = obj->ObjAliase.empty() ? obj->ObjName.str() : obj->ObjAliase.str();
  TK_RAFrameSettings templ;
  templ.Obj = obj;
  templ.Parent = parent;
  p3::HRef var = p3::HeapRef(obj);
  // the class and its ancestors, most derived first
  std::vector<const TN_UDClassRef*> chain;
  const TN_UDClassRef* c = &obj->ClassType();
  // The limit of 64 ends the walk if the registered links form a circle.
  while (c && chain.size() < 64) {
    chain.push_back(c);
    auto it = Ancestry().find(c);
    if (it != Ancestry().end())
      c = it->second;
    else if (c == &TN_UDBase::ClassRef)
      c = nullptr;
    else
      c = K_IsUDRArray(obj) && c != &TK_UDRArray::ClassRef ? &TK_UDRArray::ClassRef : &TN_UDBase::ClassRef;
  }
  for (const TN_UDClassRef* k : chain)
    if (K_EditByRAEditFuncName(k->Name, &var, changed, caption, ownerForm, apply, &templ, showMode, applyCode))
      return true;
  if (!K_IsUDRArray(obj)) return false;
  auto* ro = static_cast<TK_UDRArray*>(obj);
  if (!ro->R || ro->R->ElemSType.TypeCode == 0) return false;
  // Set only after the class editors have been tried, so those get a frame without array type and
  // array.
  templ.ArrayType = ro->R->ArrayType();
  templ.Array = ro->R.get();
  if (K_EditByRAEditFuncName(K_GetSPLTypeName(ro->R->ElemSType) + ":" + obj->ClassName(), &var, changed, caption,
                             ownerForm, apply, &templ, showMode, applyCode))
    return true;
  // From here the editor receives the array instead of the object, and applyCode is not passed on;
  // only apply reports back.
  return K_EditRArray(ro->R.get(), changed, caption, {}, ownerForm, apply, &templ, showMode);
}
