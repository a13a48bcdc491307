// Atlas data objects and the logical sub-tree (see data_objects.h).
#include "atlas/data_objects.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "atlas/hooks.h"
#include "atlas/system_types.h"
#include "codes/hooks.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/record_lists.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {

// Objects without a case, attribute objects (class 180) among them, come out as K_qstAny.
// K_qstVAttrs is therefore not an answer of this fallback, and TK_UDQzFolder::CanAddChildOfClass
// refuses such objects as unclassified.
int QdDefaultSysType(const TN_UDBase* obj) {
  switch (TN_UDBase::CI(obj)) {
    case K_UDQzFolderCI: return K_qstFolder;
    case K_UDQzTableCI: return K_qstTable;
    case K_UDQzVectorCI: return K_qstVector;
    default: return K_qstAny;
  }
}
// A type without a case has an empty prefix, so K_NameNewSubTreeChild then names the object by the
// bare number.
std::string QdDefaultPrefix(int sysType) {
  switch (sysType) {
    case K_qstFolder: return "~F";
    case K_qstTable: return "~WT";
    case K_qstVector: return "~VV";
    case K_qstVAttrs: return "~VA";
    default: return {};
  }
}
std::string QdDefaultCaption(int sysType) {
  switch (sysType) {
    case K_qstFolder: return p3::Ru("Папка");
    case K_qstTable: return p3::Ru("Таблица");
    case K_qstVector: return p3::Ru("Вектор");
    case K_qstVAttrs: return p3::Ru("Атрибут");
    default: return {};
  }
}

// The system type, name prefix and type caption through the system-type
// hooks, else the defaults above.
int QdSysType(const TN_UDBase* obj) {
  // The hook is looked up on each call, so a system-type table installed later takes effect at
  // once. The same holds for the prefix and the caption.
  const auto& sysType = K_QzSysTypeHooks().SysType;
  return sysType ? sysType(obj) : QdDefaultSysType(obj);
}
std::string QdPrefix(int sysType) {
  const auto& prefix = K_QzSysTypeHooks().Prefix;
  return prefix ? prefix(sysType) : QdDefaultPrefix(sysType);
}
std::string QdCaption(int sysType) {
  const auto& caption = K_QzSysTypeHooks().Caption;
  return caption ? caption(sysType) : QdDefaultCaption(sysType);
}

int32_t Qdg_newObjNumber = 0;

// Takes the last element of the special-value list as the undefined value. With an empty list the
// result is false and value stays untouched, so callers must test the result before using it.
bool QdLastSpecValue(double& value) {
  if (TK_RArray::ALength(K_DataSpecValues) == 0) return false;
  value = K_SpecValValue(K_DataSpecValues->ElemPtr(K_DataSpecValues->AHigh()));
  return true;
}

}  // namespace

// Increments before returning, so the first number of a run is 1.
int32_t K_NextNewObjNumber() { return ++Qdg_newObjNumber; }

// ---------------------------------------------------------------- common add and delete

void K_NameNewSubTreeChild(TN_UDBase* container, TN_UDBase* obj) {
  const std::string prefix = QdPrefix(QdSysType(obj));
  // For a vector and counter value 12 the default prefix gives "~VV12".
  obj->ObjName = prefix + std::to_string(K_NextNewObjNumber());
  // The counter starts afresh in each run, so a child loaded from an archive may already bear this
  // name. The counter alone is not enough to keep names apart within the container.
  container->SetUniqChildName(obj, 0);
  // The second argument selects what is made unique: 0 the name, 1 the alias. An empty alias is
  // left empty.
  if (!obj->ObjAliase.empty()) container->SetUniqChildName(obj, 1);
}

bool K_AddChildToSubTreeDef(TN_UDBase* container, const TN_DirEntryPar* entry, int flags, int containerType) {
  // No entry means nothing to add, which counts as success; an entry without an object is a
  // failure.
  if (!entry) return true;
  TN_UDBase* obj = entry->Child;
  if (!obj) return false;
  const int type = QdSysType(obj);
  if (!container->CanAddChildOfClass(type)) return false;
  // Decides between copy and link; flags 0 stands for a link. A copy needs bit 1 and none of the
  // overriding conditions. With 0x11, for example, an object owned by the entry's parent keeps its
  // flags and is copied, while one that is merely linked there falls to 0.
  if (!(flags & 1) || (flags & 2) || (containerType == K_qstAny && (flags & 8)) ||
      ((flags & 0x10) && obj->Owner != entry->Parent))
    flags = 0;
  // Reached with bit 8 only when bit 1 is set too. A folder (type 11) given flags 9 refuses a
  // table (27) and copies another folder; given flags 8 alone, the step above has already made
  // them 0 and the table is linked.
  if (flags && (flags & 8) && containerType != K_qstAny && type != containerType) return false;
  TN_UDBase* added = obj->CloneSubTree(flags);
  if (!added) return false;
  container->AddOneChildV(added);
  // Only a fresh copy that the container owns is named. A linked object keeps its name, because
  // renaming it would show in its other holders as well.
  if (added != obj && added->Owner == container) K_NameNewSubTreeChild(container, added);
  return true;
}

bool K_DeleteSubTreeEntry(TN_UDBase* parent, int index) {
  // Index -1 is a question, not a deletion: folders and tables answer true to it without touching
  // anything. For a parent that answers false, the plain directory entry is deleted and the result
  // is still false.
  if (!parent->DeleteSubTreeChild(-1)) {
    parent->DeleteDirEntry(index);
    return false;
  }
  TN_UDBase* child = parent->DirChild(index);
  // Only an owned child is checked. One owned by another node is just a link here, and dropping
  // the entry does not end its life.
  if (child && child->Owner == parent) {
    // Compares the references found under the user root with the whole count. One found and
    // RefCounter 2 means a holder outside the tree, so the delete is refused; one found and
    // RefCounter 1 means this is the last, so the child's own children must go first; two found
    // means only this entry goes. Without a user root n is 0, and any counted reference refuses.
    const int n = K_CurUserRoot ? K_CurUserRoot->CountSubTreeRefs(child) : 0;
    if (n <= 1 && n < child->RefCounter) return false;  // still used elsewhere
    if (n == 1 && !child->DeleteSubTreeChilds()) return false;
  }
  return parent->DeleteSubTreeChild(index);
}

// ---------------------------------------------------------------- folder

const TN_UDClassRef TK_UDQzFolder::ClassRef = {"TK_UDQzFolder", &TK_UDQzFolder::NewInstance};

TK_UDQzFolder::TK_UDQzFolder() {
  // Replaces just the class-code bits and keeps the flags that the base constructor set. The code
  // must match the one registered in K_RegisterQzDataClasses, since casts in this layer rely on
  // it.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDQzFolderCI;
  ImgInd = 30;
}

bool TK_UDQzFolder::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  return K_AddChildToSubTreeDef(this, entry, flags, K_qstFolder);
}

bool TK_UDQzFolder::DeleteFromSubTree(const TN_DirEntryPar& entry) {
  return entry.Parent ? K_DeleteSubTreeEntry(entry.Parent, entry.DirIndex) : true;
}

bool TK_UDQzFolder::DeleteSubTreeChild(int index) {
  // Answers the question K_DeleteSubTreeEntry asks before it deletes; it must stay free of side
  // effects.
  if (index == -1) return true;
  const int st = DeleteDirEntry(index);
  return st == K_DEReplaceSameObj || st == K_DEReplaceOK;
}

bool TK_UDQzFolder::CanAddChildOfClass(int sysType) {
  return sysType != K_qstVector && sysType != K_qstVAttrs && sysType != K_qstAny;
}

bool TK_UDQzFolder::CanAddChild(const TN_UDBase* obj) { return CanAddChildOfClass(QdSysType(obj)); }

// ---------------------------------------------------------------- vector

const TN_UDClassRef TK_UDQzVector::ClassRef = {"TK_UDQzVector", &TK_UDQzVector::NewInstance};

TK_UDQzVector::TK_UDQzVector() { ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDQzVectorCI; }

bool TK_UDQzVector::DeleteFromSubTree(const TN_DirEntryPar& entry) {
  TN_UDBase* parent = entry.Parent;
  if (!parent) return true;
  // The limit applies only in the folder that owns the vector; a link to it elsewhere can be
  // removed whatever the count.
  if (parent == Owner && RefCounter > 2) return false;
  auto* table = dynamic_cast<TK_UDQzTable*>(parent->Owner);
  // The paired delete applies only when the parent is child 0 of an atlas table. In any other
  // holder the vector has no attribute beside it, and the common delete does.
  if (!table || table->DirChild(0) != parent) return K_DeleteSubTreeEntry(parent, entry.DirIndex);
  if (TN_UDBase* attribs = table->Attribs()) {
    TN_UDBase* attr = attribs->DirChild(entry.DirIndex);
    // An "Attribs" node with more than one reference is shared, so deleting an attribute it owns
    // would take it from the other holders too.
    if (attr && attr->Owner == attribs && attribs->RefCounter > 1) return false;
  }
  // Goes through the table and not the parent, so that the attribute at the same index leaves
  // together with the vector.
  return table->DeleteSubTreeChild(entry.DirIndex);
}

TN_UDBase* TK_UDQzVector::GetSubTreeParent(const TN_DirEntryPar& entry) {
  return entry.Parent ? entry.Parent->Owner : nullptr;
}

// ---------------------------------------------------------------- table

const TN_UDClassRef TK_UDQzTable::ClassRef = {"TK_UDQzTable", &TK_UDQzTable::NewInstance};

TK_UDQzTable::TK_UDQzTable() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDQzTableCI;
  ImgInd = 38;
}

// Null means that the table has not been laid out or that child 0 is of another kind. Callers must
// expect it: K_AddTableVector answers -1, GetSubTreeHigh gives -1.
TK_UDSSTable* TK_UDQzTable::Vectors() const {
  TN_UDBase* c = const_cast<TK_UDQzTable*>(this)->DirChild(0);
  return c && (c->ClassFlags & K_RArrayObjBit) ? dynamic_cast<TK_UDSSTable*>(c) : nullptr;
}

TN_UDBase* TK_UDQzTable::Attribs() const { return const_cast<TK_UDQzTable*>(this)->DirChild(1); }

TN_UDBase* TK_UDQzTable::InitChilds(TK_UDDCSSpace* css) {
  // An existing child 0 is returned as it is, whatever its subspace, so a caller that cares must
  // compare subspaces first, as AddChildToSubTree does.
  if (TN_UDBase* c = DirChild(0)) return c;
  TK_UDSSTable* vectors = K_CreateUDSSTable(css, "Vectors");
  vectors->ObjAliase = p3::HString(p3::Ru("Вектора"));
  auto* attribs = new TN_UDBase;
  attribs->ObjName = "Attribs";
  attribs->ObjAliase = p3::HString(p3::Ru("Атрибуты"));
  // The order of the two adds fixes the layout: Vectors() reads child 0 and Attribs() child 1.
  AddOneChildV(vectors);
  AddOneChildV(attribs);
  return vectors;
}

bool TK_UDQzTable::AddChildToSubTree(const TN_DirEntryPar* entry, int flags) {
  if (!entry) return true;
  TN_UDBase* obj = entry->Child;
  // A vector held by nothing is refused; one held once (by its own table)
  // is taken, so that a copied table keeps its vectors.
  if (TN_UDBase::CI(obj) != K_UDQzVectorCI || obj->RefCounter < 1) return false;
  auto* vec = static_cast<TK_UDQzVector*>(obj);
  TK_UDDCSSpace* css = vec->GetDCSSpace();
  // The first vector decides the table's subspace. Later ones must lie on that very subspace
  // object; an equal but separate one is refused.
  if (DirLength() > 0) {
    TK_UDSSTable* own = Vectors();
    if (!own || !css || own->GetDCSSpace() != css) return false;
  } else {
    if (!css) return false;
    InitChilds(css);
  }
  // the attribute at the same place in the vector's own table
  TN_UDBase* attr = nullptr;
  // The entry's parent is the source table's "Vectors" node, so the source table is its owner.
  // Checking that the parent is child 0 makes the entry's index valid for the attributes as well.
  if (entry->Parent)
    if (auto* src = dynamic_cast<TK_UDQzTable*>(entry->Parent->Owner))
      if (src->DirChild(0) == entry->Parent && src->Attribs()) attr = src->Attribs()->DirChild(entry->DirIndex);
  // Flag 4 clones the vector and its attribute. Flag 0x10 clones the attribute alone, giving a
  // shared vector with a scale of its own here. With neither, both are linked.
  TN_UDBase* vadd = (flags & 4) ? vec->Clone(true) : vec;
  TN_UDBase* aadd = attr && (flags & (4 | 0x10)) ? attr->Clone(true) : attr;
  // A vector that came without an attribute gets a new one-record attribute, since each vector
  // needs a partner at its index.
  if (!aadd) aadd = K_CreateVAttrsObj(this, vadd->ObjName.view(), 1);

  TK_UDSSTable* vectors = Vectors();
  TN_UDBase* attribs = Attribs();
  vectors->AddOneChildV(vadd);
  // Only a vector owned here may be renamed. The attribute takes its name after SetUniqChildName,
  // which may have changed it. For a linked vector the name stays, and an owned attribute is made
  // unique by itself instead.
  const bool vOwned = vadd->Owner == vectors;
  if (vOwned) {
    vectors->SetUniqChildName(vadd, 0);
    aadd->ObjName = vadd->ObjName;
    if (!vadd->ObjAliase.empty()) {
      vectors->SetUniqChildName(vadd, 1);
      aadd->ObjAliase = vadd->ObjAliase;
    }
  }
  attribs->AddOneChildV(aadd);
  if (!vOwned && aadd->Owner == attribs) {
    attribs->SetUniqChildName(aadd, 0);
    if (!aadd->ObjAliase.empty()) attribs->SetUniqChildName(aadd, 1);
  }
  return true;
}

bool TK_UDQzTable::DeleteFromSubTree(const TN_DirEntryPar& entry) {
  return entry.Parent ? K_DeleteSubTreeEntry(entry.Parent, entry.DirIndex) : true;
}

bool TK_UDQzTable::DeleteSubTreeChild(int index) {
  if (index == -1) return true;
  TK_UDSSTable* vectors = Vectors();
  TN_UDBase* attribs = Attribs();
  // Each list is checked against its own length, so an index outside one of them leaves that list
  // alone.
  if (vectors && index >= 0 && index < vectors->DirLength()) vectors->DeleteDirEntry(index);
  if (attribs && index >= 0 && index < attribs->DirLength()) attribs->DeleteDirEntry(index);
  return true;
}

bool TK_UDQzTable::CanEditSubTreeChild(int index) {
  TK_UDSSTable* v = Vectors();
  return v && v->Owner == this;
}

int TK_UDQzTable::MoveSubTreeChilds(int dest, int src, int count) {
  TK_UDSSTable* vectors = Vectors();
  if (!vectors) return 0;
  const int moved = vectors->MoveEntries(dest, src, count);
  // The attributes follow with the same arguments, and only if the vectors really moved; otherwise
  // the pairs would shift against each other.
  if (moved)
    if (TN_UDBase* attribs = Attribs()) attribs->MoveEntries(dest, src, count);
  return moved;
}

bool TK_UDQzTable::GetSubTreeDE(int index, TN_DirEntryPar& entry) {
  if (TK_UDSSTable* v = Vectors()) return v->GetSubTreeDE(index, entry);
  // Without "Vectors" the entry is cleared, so the caller does not go on with what it held before.
  K_ClearDirEntry(entry);
  return false;
}

int TK_UDQzTable::GetSubTreeHigh() {
  TK_UDSSTable* v = Vectors();
  return v ? v->DirHigh() : -1;
}

// ---------------------------------------------------------------- table services

TK_QzVAttrs* K_VAttrsRecord(TN_UDBase* attrsObj) {
  auto* ra = attrsObj && (attrsObj->ClassFlags & K_RArrayObjBit) ? static_cast<TK_UDRArray*>(attrsObj) : nullptr;
  // The size check keeps the cast from reading past the end of a smaller record. Null input is
  // accepted, so the result of K_GetTableVAttrs can be passed straight in.
  if (!ra || !ra->R || ra->R->ElemSize < int32_t(sizeof(TK_QzVAttrs))) return nullptr;
  return static_cast<TK_QzVAttrs*>(ra->R->ElemPtr(0));
}

// Does not look at the table, which is why K_FinishFirstScale can pass null.
TK_UDRArray* K_CreateVAttrsObj(TK_UDQzTable*, std::string_view name, int32_t count) {
  TK_UDRArray* a = K_CreateUDByTypeName("TK_QzVAttrs", count, 180, true);
  a->ObjName = name;
  return a;
}

TK_UDQzVector* K_CreateTableVector(TK_UDQzTable* table, std::string_view name) {
  TK_UDSSTable* vectors = table ? table->Vectors() : nullptr;
  if (!vectors) return nullptr;
  double undef = 0;
  const bool hasUndef = QdLastSpecValue(undef);
  // A null pointer tells CreateVector that there is no undefined value. The cast at the end holds
  // because K_UDQzVectorCI is the class asked for here.
  TK_UDVector* v = vectors->CreateVector(name, hasUndef ? &undef : nullptr, TK_SPLDataType(K_isDouble, 0),
                                         K_GetSPLTypeCode("TK_QzVector"), K_UDQzVectorCI);
  vectors->AddOneChildV(v);
  return static_cast<TK_UDQzVector*>(v);
}

int32_t K_AddTableVector(TK_UDQzTable* table, std::string_view alias, std::string_view name, int32_t attrCount,
                         bool buildScale) {
  TK_UDSSTable* vectors = table ? table->Vectors() : nullptr;
  TN_UDBase* attribs = table ? table->Attribs() : nullptr;
  if (!vectors || !attribs) return -1;
  // Taken before the add, so it is the place the new vector will get. The attribute lands at the
  // same index as long as both lists were equally long.
  const int32_t index = vectors->DirLength();
  // Without a name the bare prefix "~VV" is used, with no counter number; SetUniqChildName then
  // tells it apart from the vectors already there.
  TK_UDQzVector* v = K_CreateTableVector(table, name.empty() ? QdPrefix(K_qstVector) : std::string(name));
  v->ObjAliase = p3::HString(alias.empty() ? QdCaption(K_qstVector) : std::string(alias));
  vectors->SetUniqChildName(v, 0);
  TK_UDRArray* a = K_CreateVAttrsObj(table, name.empty() ? QdPrefix(K_qstVAttrs) : std::string(name),
                                     attrCount);
  a->ObjAliase = p3::HString(alias.empty() ? QdCaption(K_qstVAttrs) : std::string(alias));
  attribs->AddOneChildV(a);
  attribs->SetUniqChildName(a, 0);
  if (TK_QzVAttrs* rec = K_VAttrsRecord(a); rec && buildScale) K_BuildVectorScale(*rec, v->Values(), -1);
  return index;
}

void K_FinishFirstScale(TK_QzVAttrs& attrs) {
  // A scratch attribute object receives the complete first scale, from which the missing arrays
  // are taken.
  TK_UDRArray* fresh = K_CreateVAttrsObj(nullptr, {}, 1);
  if (TK_QzVAttrs* rec = K_VAttrsRecord(fresh)) {
    K_BuildVectorScale(*rec, nullptr, -1);
    // Swapping hands the array over whole, and the empty member that goes back is released with
    // the scratch object.
    if (!K_GetRArrayAt(&attrs.RangeValues)) std::swap(attrs.RangeValues, rec->RangeValues);
    if (!K_GetRArrayAt(&attrs.RangeCaptions)) {
      std::swap(attrs.RangeCaptions, rec->RangeCaptions);
    } else if (TK_RArray* had = K_GetRArrayAt(&rec->RangeCaptions)) {
      // texts sized to given bounds begin with the first scale's texts
      TK_RArray* texts = K_GetRArrayAt(&attrs.RangeCaptions);
      // Both arrays must hold strings, as the elements are accessed as such. With 7 texts here and
      // 5 in the first scale, the first five are replaced and the last two stay.
      if (texts->ElemSType.TypeCode == K_isString && had->ElemSType.TypeCode == K_isString)
        for (int32_t i = 0; i < std::min(texts->ALength(), had->ALength()); ++i)
          K_QzSetStr(texts->ElemPtr(i), K_QzGetStr(had->ElemPtr(i)));
    }
    if (!K_GetRArrayAt(&attrs.RangeColors)) std::swap(attrs.RangeColors, rec->RangeColors);
  }
  // Must come last, because rec and the arrays still in it belong to this object.
  TN_UDBase::ReleaseRef(fresh);
}

TK_UDQzVector* K_GetTableVector(TK_UDQzTable* table, int32_t index) {
  TK_UDSSTable* v = table ? table->Vectors() : nullptr;
  TN_UDBase* c = v ? v->DirChild(index) : nullptr;
  // The class code is compared before the static cast, so a child of any other class gives null.
  return TN_UDBase::CI(c) == K_UDQzVectorCI ? static_cast<TK_UDQzVector*>(c) : nullptr;
}

TK_UDRArray* K_GetTableVAttrs(TK_UDQzTable* table, int32_t index) {
  TN_UDBase* a = table ? table->Attribs() : nullptr;
  TN_UDBase* c = a ? a->DirChild(index) : nullptr;
  return c && (c->ClassFlags & K_RArrayObjBit) ? static_cast<TK_UDRArray*>(c) : nullptr;
}

int32_t K_IndexOfTableVector(TK_UDQzTable* table, const TN_UDBase* vector) {
  TK_UDSSTable* v = table ? table->Vectors() : nullptr;
  return v ? v->IndexOfChild(vector) : -1;
}

void K_RebuildTableScales(TK_UDQzTable* table, int32_t from, int32_t colorPathInd) {
  const int32_t high = table ? table->GetSubTreeHigh() : -1;
  // With three vectors the last index is 2: from 2 rebuilds only the last, from 3 falls back to 0
  // and rebuilds all. An empty table has high -1, and the loop does not run.
  if (from < 0 || from > high) from = 0;
  for (int32_t i = from; i <= high; ++i) {
    TK_UDQzVector* v = K_GetTableVector(table, i);
    TK_QzVAttrs* rec = K_VAttrsRecord(K_GetTableVAttrs(table, i));
    // An index lacking either the vector or a usable attribute record is skipped, and the rest are
    // still rebuilt.
    if (v && rec) K_BuildVectorScale(*rec, v->Values(), colorPathInd);
  }
}

std::string K_GetTableVectorCaption(TK_UDQzTable* table, int32_t index) {
  std::string r;
  // the first field of a TK_QzTable record is its first caption (a String)
  TK_RArray* recs = table ? table->R.get() : nullptr;
  void* rec = recs ? recs->ElemPtr(0) : nullptr;
  TK_UDFieldsDescr* d = rec ? K_GetTypeDescr(recs->ElemSType.TypeCode) : nullptr;
  // The start of the record is read as a string only when its descriptor confirms a String at
  // position 0; otherwise the caption part stays empty.
  if (d && d->DataType == K_fdtRecord && d->FieldCount() > 0 && d->FDFieldsArray[0].FieldPos == 0 &&
      d->FieldTypePair(0) == TK_SPLDataType(K_isString, 0)) {
    const p3::HRef h = K_LoadRef(rec);
    r.assign(p3::hstr::Chars(h), size_t(p3::hstr::Length(h)));
  }
  // The break is added even when a part is missing. Caption "Area" and alias "1990" give
  // "Area<br>1990"; with neither, the result is "<br>".
  r += "<br>";
  if (TK_UDQzVector* v = K_GetTableVector(table, index)) r += v->ObjAliase.str();
  return r;
}

void K_RegisterQzDataClasses() {
  K_RegisterUDClass(K_UDQzVectorCI, TK_UDQzVector::ClassRef, "QzVector");
  K_RegisterUDClass(K_UDQzFolderCI, TK_UDQzFolder::ClassRef, "QzFolder");
  K_RegisterUDClass(K_UDQzTableCI, TK_UDQzTable::ClassRef, "QzTable");
  K_RegisterUDClassAncestry(TK_UDQzVector::ClassRef, &TK_UDVector::ClassRef);
  K_RegisterUDClassAncestry(TK_UDQzTable::ClassRef, &TK_UDRArray::ClassRef);
  // The present hooks are read, two members replaced and the set written back, so that the other
  // members keep what was installed before.
  TK_SpecValueHooks specValues = K_SpecValueHooks();
  specValues.LastSpecValue = &QdLastSpecValue;
  specValues.Caption = [](double value, std::string& caption) {
    return K_SpecValueCaptionOf(nullptr, value, caption);
  };
  K_SetSpecValueHooks(specValues);
}
