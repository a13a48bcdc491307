// Type descriptors: building fields, the execution layout, record
// initialisation, values of user types field by field, copy and dump.
#include "tree/type_descriptors.h"

#include <algorithm>

#include "base/capacity.h"
#include "base/binary_buffer.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/hooks.h"
#include "tree/typed_values.h"
#include "tree/compare.h"

const TN_UDClassRef TK_UDFieldsDescr::ClassRef = {"TK_UDFieldsDescr", &TK_UDFieldsDescr::NewInstance};

void K_RegisterFieldsDescrClass() {
  K_RegisterUDClass(K_UDFieldsDescrCI, TK_UDFieldsDescr::ClassRef, "FieldsDescription");
}

TK_UDFieldsDescr::TK_UDFieldsDescr() {
  // The code bits already present are masked out first; or-ing over them would mix two class
  // codes. The casts to this class rely on the class code alone.
  ClassFlags = (ClassFlags & ~uint32_t(K_UDClassCodeMask)) | K_UDFieldsDescrCI;
  ImgInd = 36;
}

// The SPL type list holds plain pointers, so a descriptor must take itself out or K_FindSPLType
// would return a dead object.
TK_UDFieldsDescr::~TK_UDFieldsDescr() { K_RemoveSPLType(this); }

// FDFieldsArray grows ahead of need, so its size is no field count: entries from NFields on are
// spare.
int32_t TK_UDFieldsDescr::FieldCount() const { return std::min<int32_t>(NFields, int32_t(FDFieldsArray.size())); }

// Turns the stored type code into a live one. A code from K_FieldTypeChildBase on names a child by
// position, so 1002 is child 2, and the result is that child's object code. The index is checked
// against the array, not FieldCount, because AddExecLevel also asks for entries past NFields.
TK_SPLDataType TK_UDFieldsDescr::FieldTypePair(int32_t index) const {
  if (index < 0 || size_t(index) >= FDFieldsArray.size()) return {K_UnknownTypeCode, 0};
  const TK_OneFieldDescr& f = FDFieldsArray[size_t(index)];
  int32_t code = f.FieldType;
  // A missing mark means linked, as after loading or copying, when linked_ is empty. An entry
  // marked false still holds a raw object code, which must not be read as a child position.
  bool isLinked = size_t(index) < linked_.size() ? bool(linked_[size_t(index)]) : true;
  if (isLinked && code >= K_FieldTypeChildBase) {
    TN_UDBase* child = const_cast<TK_UDFieldsDescr*>(this)->DirChild(code - K_FieldTypeChildBase);
    code = K_ObjToTypeCode(child);
    // A field whose child is no fitting type (damaged data: see CheckFieldTypes)
    // is of unknown type, so its bytes are neither copied nor freed.
    if (!child || FieldTypeProblem(f, child, DataType)) code = K_UnknownTypeCode;
  }
  return {code, f.FieldFlags};
}

// Returns the end of an error sentence, or null when the child fits. The child must not be null;
// the callers test that first.
const char* TK_UDFieldsDescr::FieldTypeProblem(const TK_OneFieldDescr& f, const TN_UDBase* child, uint8_t kind) {
  if (f.FieldFlags & K_ffMethod) return child->CI() == K_UDProgramItemCI ? nullptr : "is no routine";
  if (child->CI() != K_UDFieldsDescrCI) return "is no type descriptor";
  const auto* d = static_cast<const TK_UDFieldsDescr*>(child);
  // A value held in place takes the type's whole size.
  const bool frame = kind == K_fdtRoutine || kind == K_fdtConstructor;
  // Flagged fields hold a reference and obsolete ones take no space, so neither has to match. In a
  // frame the 8-byte type pair may follow the value: a 16-byte record passes with a field size of
  // 16 or 24. The sum is made in 64 bits so that a large RecSize cannot overflow.
  if (!(f.FieldFlags & (K_ffLowMask | K_ffObsolete)) && d->RecSize != f.FieldSize &&
      !(frame && int64_t(d->RecSize) + 8 == f.FieldSize))
    return "has another size";
  return nullptr;
}

// Applies the rule of FieldTypePair but throws with the field's name instead of giving an unknown
// type. It can run only when the children are attached, which GetFieldsFromSBuf does not wait for.
void TK_UDFieldsDescr::CheckFieldTypes() const {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    if (f.FieldType < K_FieldTypeChildBase) continue;
    TN_UDBase* child = const_cast<TK_UDFieldsDescr*>(this)->DirChild(f.FieldType - K_FieldTypeChildBase);
    const char* problem = child ? FieldTypeProblem(f, child, DataType) : "is missing";
    if (problem)
      throw TK_LoadUDDataError("Type descriptor " + ObjName.str() + ", field " + f.FieldName + ": the type " +
                               problem);
  }
}

int32_t TK_UDFieldsDescr::IndexOfField(std::string_view name) const {
  int32_t n = FieldCount();
  for (int32_t i = 0; i < n; ++i)
    if (p3::SameText(FDFieldsArray[size_t(i)].FieldName, name)) return i;
  return -1;
}

// ---------------------------------------------------------------- building

int32_t TK_UDFieldsDescr::LinkType(int32_t code) {
  if (!K_IsObjTypeCode(code)) return code;
  TN_UDBase* obj = K_TypeCodeToObj(code);
  // Fields of the same type share one child, so the list is searched before adding.
  int32_t i = IndexOfChild(obj);
  if (i < 0) {
    AddOneChild(obj);
    i = IndexOfChild(obj);
  }
  return K_FieldTypeChildBase + i;
}

void TK_UDFieldsDescr::LinkFieldTypeDescr(int32_t index) {
  if (index < 0 || size_t(index) >= FDFieldsArray.size()) return;
  if (linked_.size() < FDFieldsArray.size()) linked_.resize(FDFieldsArray.size(), true);
  // Linking twice would be wrong: a linked code such as 1002 is above 24 and would be taken for an
  // object code and turned into a heap address.
  if (linked_[size_t(index)]) return;
  TK_OneFieldDescr& f = FDFieldsArray[size_t(index)];
  f.FieldType = LinkType(f.FieldType);
  linked_[size_t(index)] = true;
}

// Appends a field, or with an empty name only raises RecSize to position and drops the spare
// entries. Position -1 puts the field at the end of the record, -2 over the last field; size -1
// takes the size of the type. Returns the new index, or -1 for an empty name.
int32_t TK_UDFieldsDescr::AddField(std::string_view name, TK_SPLDataType type, int32_t position, int32_t size) {
  if (name.empty()) {
    RecSize = std::max(RecSize, position);
    FDFieldsArray.resize(size_t(std::max(NFields, 0)));
    linked_.resize(FDFieldsArray.size(), true);
    ClearExecInfo();
    return -1;
  }
  uint32_t flags = type.TypeFlags & K_ffFieldMask;
  if (flags & K_ffRefBits) flags |= K_ffRunTime;
  if (position == -1) {
    position = RecSize;
  } else if (position == -2) {
    // With a RecSize of 12 and a last field of 4 bytes this gives 8, so the new field overlays the
    // last one; a record without fields gives 0.
    position = NFields > 0 ? RecSize - FDFieldsArray[size_t(NFields - 1)].FieldSize : 0;
  }
  if (size == -1) {
    // Obsolete fields keep their place in the list but take no space.
    size = (flags & K_ffObsolete) ? 0 : K_GetSPLTypeSize(TK_SPLDataType(type.TypeCode, flags));
    if (size < 0) size = 0;
  }
  if (NFields >= int32_t(FDFieldsArray.size())) {
    int32_t cap = int32_t(FDFieldsArray.size());
    K_NewCapacity(NFields + 1, cap);
    FDFieldsArray.resize(size_t(cap));
  }
  if (linked_.size() < FDFieldsArray.size()) linked_.resize(FDFieldsArray.size(), true);
  TK_OneFieldDescr& f = FDFieldsArray[size_t(NFields)];
  f = TK_OneFieldDescr{std::string(name), position, size, type.TypeCode, flags, {}};
  // The raw code goes in unlinked and is linked right after; the mark has to be false or
  // LinkFieldTypeDescr would leave the code alone.
  linked_[size_t(NFields)] = false;
  LinkFieldTypeDescr(NFields);
  RecSize = std::max(RecSize, p3::CheckedAdd32(position, size));
  ++NFields;
  ClearExecInfo();
  return NFields - 1;
}

// Changes a type in place and closes or opens the gap this makes: going from 4 to 8 bytes moves
// all later fields by 4 and lengthens RecSize by 4. An index out of range does nothing.
void TK_UDFieldsDescr::SetFieldType(int32_t index, TK_SPLDataType type) {
  if (index < 0 || index >= FieldCount()) return;
  TK_OneFieldDescr& f = FDFieldsArray[size_t(index)];
  uint32_t flags = type.TypeFlags & K_ffFieldMask;
  int32_t newSize = (flags & K_ffObsolete) ? 0 : K_GetSPLTypeSize(TK_SPLDataType(type.TypeCode, flags));
  if (newSize < 0) newSize = 0;
  int32_t delta = newSize - f.FieldSize;
  f.FieldType = type.TypeCode;
  f.FieldFlags = flags;
  f.FieldSize = newSize;
  if (linked_.size() < FDFieldsArray.size()) linked_.resize(FDFieldsArray.size(), true);
  linked_[size_t(index)] = false;
  LinkFieldTypeDescr(index);
  for (int32_t i = index + 1; i < FieldCount(); ++i) FDFieldsArray[size_t(i)].FieldPos += delta;
  RecSize += delta;
  ClearExecInfo();
}

// ---------------------------------------------------------------- execution layout

void TK_UDFieldsDescr::ClearExecInfo() {
  // A change to the fields must end here. References and pointers handed out from the caches are
  // no longer valid afterwards. Only this descriptor is reached: one that contains it keeps the
  // layout it has built, so finish the inner type first.
  slotsState_ = 0;
  slots_.clear();
  execBuilt_ = false;
  exec_.clear();
  pathIndex_.clear();
  execPaths_.clear();
  refFields_.clear();
  placesBuilt_ = false;
  places_.clear();
}

// Appends one record level to the flat list and then, recursively, each record held in place. A
// record with A (holding X and Y) and B yields A, B, A.X, A.Y, so the descriptor's own fields keep
// their index. exec_, execPaths_ and pathIndex_ share this numbering.
void TK_UDFieldsDescr::AddExecLevel(TK_UDFieldsDescr* d, int32_t base, const std::string& prefix,
                                    uint32_t inherited, int32_t depth) {
  P3_ASSERT(depth < 64, "Type descriptors nest too deep");
  int32_t n = (d->DataType == K_fdtArray || d->DataType == K_fdtEnum || d->DataType == K_fdtSet)
                  ? int32_t(d->FDFieldsArray.size())
                  : d->FieldCount();
  struct Pending {
    TK_UDFieldsDescr* d;
    int32_t pos;
    int32_t idx;  // the field's entry: its path is the nested level's prefix
    uint32_t bits;
  };
  std::vector<Pending> nested;
  // Room for this level at once (doubling, so that deep nesting stays linear).
  const size_t need = exec_.size() + size_t(n);
  if (exec_.capacity() < need) {
    const size_t cap = std::max(need, exec_.capacity() * 2);
    exec_.reserve(cap);
    execPaths_.reserve(cap);
  }
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if (i >= d->NFields && f.FieldName.empty()) continue;  // spare entry
    TK_SPLDataType t = d->FieldTypePair(i);
    TK_OneFieldExecDescr e;
    e.FieldName = f.FieldName;
    // Positions add up on the way down, so this is the offset from the start of the outermost
    // record: a field at 4 in a record at 8 gets 12.
    e.FieldPos = base + f.FieldPos;
    e.FieldSize = f.FieldSize;
    e.DataType = TK_SPLDataType(t.TypeCode, f.FieldFlags | inherited);
    if (f.FieldFlags & K_ffMethod) {
      // The field's type is the compiled routine; its type is the routine's frame.
      e.Routine = K_TypeCodeToObj(t.TypeCode);
      e.FieldPos = 0;
      TN_UDBase* frame = e.Routine ? e.Routine->DirChild(0) : nullptr;
      e.DataType.TypeCode = frame ? K_ObjToTypeCode(frame) : t.TypeCode;
    }
    std::string path;
    path.reserve(prefix.size() + f.FieldName.size());
    path += prefix;
    path += f.FieldName;
    int32_t idx = int32_t(exec_.size());
    exec_.push_back(std::move(e));
    // emplace keeps the first entry when two paths are equal or differ in letter case alone, so
    // look-ups find the earlier field.
    pathIndex_.emplace(p3::UpperCase(path), idx);
    execPaths_.push_back(std::move(path));
    uint32_t low = f.FieldFlags & K_ffLowMask;
    // Below 4 only the array and varray bits can be set. Listed are data-tree references held in
    // place, anything with the varray bit, and arrays whose element type is undefined or an
    // object; arrays of other base types are left out.
    if (low < 4) {
      if ((low == 0 && t.TypeCode == K_isUDRef) || (low & K_ffVArray)) {
        refFields_.push_back(idx);
      } else if (low & K_ffArray) {
        if (t.TypeCode == 0 || K_IsObjTypeCode(t.TypeCode)) refFields_.push_back(idx);
      }
    }
    // Only plain records held in place are opened up; arrays, references and other descriptor
    // kinds stay one entry.
    if (low == 0 && !(f.FieldFlags & K_ffMethod)) {
      TK_UDFieldsDescr* sub = K_GetTypeDescr(t.TypeCode);
      if (sub && sub->DataType == K_fdtRecord)
        nested.push_back({sub, base + f.FieldPos, idx,
                          inherited | (f.FieldFlags & (K_ffPrivate | K_ffVariant | K_ffObsolete))});
    }
  }
  // Done after the loop so that a level stays contiguous. The prefix is built as a new string
  // before the call, which matters because the call can reallocate execPaths_.
  for (const Pending& p : nested) AddExecLevel(p.d, p.pos, execPaths_[size_t(p.idx)] + ".", p.bits, depth + 1);
}

void TK_UDFieldsDescr::BuildExecInfo() {
  if (execBuilt_) return;
  // The flag is set last, so a build stopped by an exception is thrown away here and started
  // afresh on the next call.
  ClearExecInfo();
  AddExecLevel(this, 0, std::string(), 0, 0);
  execBuilt_ = true;
}

const TK_FDEArray& TK_UDFieldsDescr::GetExecDescrs() {
  BuildExecInfo();
  return exec_;
}

const TK_OneFieldExecDescr* TK_UDFieldsDescr::GetFieldExecDescr(int32_t index) {
  BuildExecInfo();
  return index >= 0 && size_t(index) < exec_.size() ? &exec_[size_t(index)] : nullptr;
}

std::string TK_UDFieldsDescr::GetFieldPath(int32_t index) {
  BuildExecInfo();
  if (index < 0 || size_t(index) >= execPaths_.size()) return {};
  return execPaths_[size_t(index)];
}

// The path is the dotted one, such as A.X, in any letter case; -1 when there is no such field. The
// call also builds the layout, which ValueToStringByFields relies on when it reads exec_ right
// after.
int32_t TK_UDFieldsDescr::GetFieldIndex(std::string_view path) {
  BuildExecInfo();
  auto it = pathIndex_.find(p3::UpperCase(path));
  return it == pathIndex_.end() ? -1 : it->second;
}

const std::vector<int32_t>& TK_UDFieldsDescr::GetRefFields() {
  BuildExecInfo();
  return refFields_;
}

const std::vector<TK_UDFieldsDescr::RefScanPlace>& TK_UDFieldsDescr::GetRefScanPlaces() {
  BuildExecInfo();
  if (placesBuilt_ && placesRecSize_ == RecSize) return places_;
  places_.clear();
  for (size_t k = 0; k < exec_.size(); ++k) {
    const TK_OneFieldExecDescr& e = exec_[k];
    const uint32_t f = e.DataType.TypeFlags;
    // A variant lies over another field, so the same bytes would be visited twice; obsolete fields
    // and methods are not scanned either.
    if (f & (K_ffVariant | K_ffObsolete | K_ffMethod)) continue;
    const uint32_t fl = f & K_ffLowMask;
    const bool ref = (fl == 0 && e.DataType.TypeCode == K_isUDRef) || fl == K_ffClassInst;
    if (!ref && fl != K_ffVArray && !K_IsArrayType(fl)) continue;
    // All four bytes must lie in the record: with RecSize 12 position 8 passes and 9 does not.
    if (e.FieldPos < 0 || e.FieldPos + 4 > RecSize) continue;
    // Marks arrays whose elements cannot refer to data-tree objects, such as arrays of Integer.
    // Undef and UDRef elements are excepted, and so is the flag pair 0x03.
    const bool baseArray = K_IsArrayType(fl) && fl == K_ffArray && K_IsBaseTypeCode(e.DataType.TypeCode) &&
                           e.DataType.TypeCode != K_isUDRef && e.DataType.TypeCode != K_isUndef;
    places_.push_back({int32_t(k), e.FieldPos, TK_SPLDataType(e.DataType.TypeCode, fl ? f : f & ~uint32_t(K_ffLowMask)), baseArray});
  }
  placesBuilt_ = true;
  placesRecSize_ = RecSize;
  return places_;
}

std::string TK_UDFieldsDescr::GetFieldCaption(int32_t index) const {
  if (index < 0 || size_t(index) >= FDFieldsArray.size()) return {};
  const TK_OneFieldDescr& f = FDFieldsArray[size_t(index)];
  return f.FieldText.empty() ? f.FieldName : f.FieldText;
}

void TK_UDFieldsDescr::AddFieldsCaptions(p3::TStringList& strings, const int32_t* inds, int32_t count) const {
  if (!inds) count = FieldCount();
  for (int32_t i = 0; i < count; ++i) strings.Add(GetFieldCaption(inds ? inds[i] : i));
}

// Compares the parameters of two routine or constructor frames by type and flags; names, positions
// and sizes play no part. Other kinds of descriptor never match. Without the counting hook all
// fields of the frames are compared.
bool TK_UDFieldsDescr::SameClassFields(const TK_UDFieldsDescr* other) const {
  auto isFrame = [](const TK_UDFieldsDescr* d) {
    return d && (d->DataType == K_fdtRoutine || d->DataType == K_fdtConstructor);
  };
  if (!isFrame(this) || !isFrame(other)) return false;
  const auto& count = K_UDScriptHooks().RoutineParamCount;
  int32_t n1 = count ? count(this) : FieldCount();
  int32_t n2 = count ? count(other) : other->FieldCount();
  if (n1 != n2 || n1 < 0 || n1 > FieldCount() || n2 > other->FieldCount()) return false;
  for (int32_t i = 0; i < n1; ++i) {
    TK_SPLDataType a = FieldTypePair(i), b = other->FieldTypePair(i);
    if (a.TypeFlags != b.TypeFlags) return false;
    if (K_IsObjTypeCode(a.TypeCode) || K_IsObjTypeCode(b.TypeCode)) {
      if (a.TypeCode != b.TypeCode) return false;  // the same descriptor object
    } else if (a.TypeCode != b.TypeCode) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- initialisation

void TK_UDFieldsDescr::InitData(void* data, void* context) {
  const TK_UDScriptHooks& h = K_UDScriptHooks();
  // A context acquired here is handed down, so nested calls acquire and release none; own tells
  // the call that has to give it back.
  void* own = nullptr;
  if (!context && h.AcquireContext) context = own = h.AcquireContext(this);
  int32_t n = FieldCount();
  TN_UDBase* init = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    TK_SPLDataType t = FieldTypePair(i);
    // The routine is only remembered here: it runs after the loop, when the records held in place
    // have been initialised and it can build on them. With several such fields the last valid one
    // runs.
    if ((f.FieldFlags & K_ffMethod) && f.FieldName == "____Init") {
      TN_UDBase* r = K_TypeCodeToObj(t.TypeCode);
      if (r && r->CI() == K_UDProgramItemCI) init = r;
      continue;
    }
    if (f.FieldFlags & K_ffLowMask) continue;
    if (TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode))
      d->InitData(static_cast<uint8_t*>(data) + f.FieldPos, context);
  }
  if (init && h.RunInit && context) h.RunInit(context, init, data, TK_SPLDataType(TypeCode(), K_ffPointer));
  if (own && h.ReleaseContext) h.ReleaseContext(own);
}

// ---------------------------------------------------------------- values

namespace {
// A variant field shares its bytes with the field before it; handling both would count or release
// one reference twice.
bool SkipForValues(const TK_OneFieldDescr& f) { return f.FieldFlags & (K_ffVariant | K_ffObsolete | K_ffMethod); }
enum : uint8_t { kSlotString = 1, kSlotArray = 2, kSlotRef = 3 };
}  // namespace

// Flattens a record into the places that hold counted references, nested ones included, so that
// copy and release need no walk over the types. False means the record cannot be described this
// way, and the callers then go field by field.
bool TK_UDFieldsDescr::AddValueSlots(TK_UDFieldsDescr* d, int32_t base, int32_t depth) {
  if (depth > 64) return false;
  int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if (SkipForValues(f) || (f.FieldFlags & K_ffRoutineRef)) continue;
    TK_SPLDataType t = d->FieldTypePair(i);
    if (!t.LowFlags()) t = K_GetExecType(t);
    uint32_t low = t.LowFlags();
    int32_t pos = base + f.FieldPos;
    // A varray may hold a record array or a data-tree object, which its type does not tell; one
    // such field rules out the slot list for the whole record.
    if (low == K_ffVArray) return false;
    if (K_IsArrayType(low)) {
      slots_.push_back({pos, kSlotArray, t.TypeFlags});
    } else if (low & K_ffClassInst) {
      slots_.push_back({pos, kSlotRef, t.TypeFlags});
    } else if (low) {
      continue;  // pointers and routine references are plain bytes
    } else if (t.TypeCode == K_isString) {
      slots_.push_back({pos, kSlotString, t.TypeFlags});
    } else if (t.TypeCode == K_isUDRef) {
      slots_.push_back({pos, kSlotRef, t.TypeFlags});
    } else if (TK_UDFieldsDescr* sub = K_GetTypeDescr(t.TypeCode)) {
      // Relies on the order of the kind constants: kinds above K_fdtClass add no slots. pos
      // already includes base, so nested slots count from the outer record.
      if (sub->DataType <= K_fdtClass && !AddValueSlots(sub, pos, depth + 1)) return false;
    }
  }
  return true;
}

bool TK_UDFieldsDescr::GetValueSlots(const std::vector<ValueSlot>*& slots) {
  if (slotsState_ == 0) {
    slots_.clear();
    // The outcome is kept either way. After a failure slots_ may be partly filled, so the list is
    // valid only when the result is true.
    slotsState_ = AddValueSlots(this, 0, 0) ? 1 : -1;
  }
  slots = &slots_;
  return slotsState_ > 0;
}

void TK_UDFieldsDescr::MoveData(const void* src, void* dst, int32_t mode) {
  if (src == dst) return;
  // The new references are taken first and the old ones dropped after; the
  // scope keeps whatever the old ones owned (the source among it, as in
  // parent := parent.Kids[0]) until the whole value is copied.
  TK_MoveScope scope;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  // The common copies (shared arrays, no deep copy) take the whole record
  // at once and then fix the reference counts of its slots.
  const std::vector<ValueSlot>* slots;
  if (!(mode & (K_mdfCopyElems | K_mdfDeepCopy | K_mdfSafeCopy)) && GetValueSlots(slots)) {
    const bool count = mode & K_mdfCountUDRef;
    // Zero references hold nothing and are passed over. Object references are counted only if the
    // mode asks for it and the field is not flagged K_ffNotCountUDRef; the release loop uses the
    // same test, or the counts would drift.
    for (const ValueSlot& v : *slots) {
      p3::HRef r = K_LoadRef(s + v.Pos);
      if (!r) continue;
      if (v.Kind == kSlotString) p3::hstr::AddRef(r);
      else if (v.Kind == kSlotArray) TK_RArray::AAddRef(static_cast<TK_RArray*>(p3::HeapPtr(r)));
      else if (count && !(v.Flags & K_ffNotCountUDRef)) ++static_cast<TN_UDBase*>(p3::HeapPtr(r))->RefCounter;
    }
    // Without K_mdfFreeDest the old content of the destination is not read here, so it may be
    // uninitialised memory.
    if (mode & K_mdfFreeDest) {
      for (const ValueSlot& v : *slots) {
        p3::HRef r = K_LoadRef(d + v.Pos);
        if (!r) continue;
        if (v.Kind == kSlotString)
          p3::hstr::Release(r);  // a string owns nothing a source could live in
        else if (v.Kind == kSlotArray)
          TK_RArray::ARelease(static_cast<TK_RArray*>(p3::HeapPtr(r)));
        else if (count && !(v.Flags & K_ffNotCountUDRef))
          TK_MoveScope::ReleaseUDRef(static_cast<TN_UDBase*>(p3::HeapPtr(r)));
      }
    }
    // The references were counted above, so a plain byte copy completes the value and brings
    // variant fields and plain data along. memmove allows source and destination to overlap.
    std::memmove(d, s, size_t(std::max(RecSize, 0)));
    return;
  }
  int32_t n = FieldCount();
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    if (SkipForValues(f)) continue;
    K_MoveSPLData(s + f.FieldPos, d + f.FieldPos, FieldTypePair(i), mode);
  }
}

void TK_UDFieldsDescr::FreeData(void* value, int32_t fromField, bool counted) {
  if (DataType == K_fdtEnum || DataType == K_fdtSet) return;
  const std::vector<ValueSlot>* slots;
  if (fromField <= 0 && GetValueSlots(slots)) {
    uint8_t* v = static_cast<uint8_t*>(value);
    for (const ValueSlot& sl : *slots) {
      p3::HRef r = K_LoadRef(v + sl.Pos);
      if (!r) continue;
      // Cleared before the release, so code run by it that comes back to this record finds no
      // reference to release again.
      K_StoreRef(v + sl.Pos, 0);
      if (sl.Kind == kSlotString) {
        p3::hstr::Release(r);
      } else if (sl.Kind == kSlotArray) {
        auto* a = static_cast<TK_RArray*>(p3::HeapPtr(r));
        if (counted && a->RefCounter == 0 && !(a->ElemSType.TypeFlags & K_ffNotCountUDRef)) a->SetCountUDRefs();
        TK_RArray::ARelease(a);
      } else if (counted && !(sl.Flags & K_ffNotCountUDRef)) {
        TK_MoveScope::ReleaseUDRef(static_cast<TN_UDBase*>(p3::HeapPtr(r)));
      }
    }
    std::memset(v, 0, size_t(std::max(RecSize, 0)));
    return;
  }
  int32_t n = FieldCount();
  uint8_t* v = static_cast<uint8_t*>(value);
  // A fromField of 2 leaves fields 0 and 1 untouched, which is why the slot list, covering the
  // whole record, is not used for it.
  for (int32_t i = std::max(fromField, 0); i < n; ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    if (SkipForValues(f) || (f.FieldFlags & K_ffRoutineRef)) continue;
    K_FreeSPLData(v + f.FieldPos, counted, FieldTypePair(i));
  }
}

bool TK_UDFieldsDescr::CompareData(const void* v1, const void* v2, const std::string& path, int32_t flags) {
  if (DataType == K_fdtEnum || DataType == K_fdtSet) {
    bool eq = std::memcmp(v1, v2, size_t(std::max(RecSize, 0))) == 0;
    if (!eq && (flags & K_cmpReport)) K_CompareLog("\"" + path + "\" not equal");
    return eq;
  }
  int32_t n = FieldCount();
  auto* a = static_cast<const uint8_t*>(v1);
  auto* b = static_cast<const uint8_t*>(v2);
  bool equal = true;
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    if (SkipForValues(f)) continue;
    TK_SPLDataType t = FieldTypePair(i);
    std::string fp = path + "." + f.FieldName;
    bool eq;
    if (K_IsArrayType(t.LowFlags()))
      eq = TK_RArray::CompareWith(K_GetRArrayAt(a + f.FieldPos), K_GetRArrayAt(b + f.FieldPos), fp,
                                  flags & K_cmpUDSubTrees);
    else if (K_IsBaseTypeCode(t.TypeCode) || t.LowFlags())
      eq = K_CompareSPLData(a + f.FieldPos, b + f.FieldPos, t, fp, flags);
    else
      eq = K_CompareSPLData(a + f.FieldPos, b + f.FieldPos, t, fp, flags & ~K_cmpReport);
    if (!eq) {
      equal = false;
      // Without reporting the first difference settles the answer; with it the loop goes on to log
      // further ones until the log is full.
      if (!(flags & K_cmpReport) || K_CompareLogFull) break;
    }
  }
  return equal;
}

namespace {

// Zero-extended integer of n bytes (n <= 8).
uint64_t LoadOrdinal(const void* v, int32_t n) {
  uint64_t x = 0;
  std::memcpy(&x, v, size_t(std::clamp(n, 0, 8)));
  return x;
}

bool IsGroupedType(TK_SPLDataType t) {
  if (K_IsArrayType(t.LowFlags())) return true;
  if (t.LowFlags()) return false;
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  return d && d->DataType != K_fdtEnum;
}

}  // namespace

// Enum and set members keep their ordinal in FieldPos. An enum gives the name with that ordinal; a
// set gives the names of its bits in member order, such as "[A C]".
std::string TK_UDFieldsDescr::EnumSetText(const void* value) const {
  if (DataType == K_fdtEnum) {
    uint64_t ord = LoadOrdinal(value, RecSize);
    for (int32_t i = 0; i < FieldCount(); ++i)
      if (uint64_t(FDFieldsArray[size_t(i)].FieldPos) == ord) return FDFieldsArray[size_t(i)].FieldName;
    return std::to_string(ord);  // a value no member names
  }
  std::string s = "[";
  const uint8_t* b = static_cast<const uint8_t*>(value);
  bool first = true;
  for (int32_t i = 0; i < FieldCount(); ++i) {
    int32_t ord = FDFieldsArray[size_t(i)].FieldPos;
    // Ordinal 10 is bit 2 of byte 1. Members beyond RecSize are passed over, so no byte outside
    // the value is read.
    if (ord < 0 || ord / 8 >= RecSize || !(b[ord / 8] & (1u << (ord % 8)))) continue;
    if (!first) s += ' ';
    s += FDFieldsArray[size_t(i)].FieldName;
    first = false;
  }
  return s + "]";
}

// Bit 0 of mode chooses the form. When set, the fields go into one token as name:value; pairs,
// with nested values in parentheses. When clear, each field becomes a token of its own, in the
// order ValueFromString reads them.
void TK_UDFieldsDescr::ValueToString(const void* value, int32_t mode, uint32_t filterValue, uint32_t filterMask,
                                     int32_t maxLen, TK_Tokenizer& tok) {
  if (DataType == K_fdtEnum || DataType == K_fdtSet) {
    tok.AddToken(EnumSetText(value), false, DataType == K_fdtSet ? 6 : -1);
    return;
  }
  std::string labelled;
  const uint8_t* v = static_cast<const uint8_t*>(value);
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    // A field passes when its flags equal filterValue in the bits of filterMask: mask 0x1000 with
    // value 0 leaves out private fields, and mask 0 lets all flags through.
    if (SkipForValues(f) || ((f.FieldFlags ^ filterValue) & filterMask)) continue;
    // CPos counts from 1. The length is tested before a field is added, so the text may run past
    // maxLen by that field.
    if (maxLen > 0 && tok.CPos - 1 + int32_t(labelled.size()) > maxLen) break;
    TK_SPLDataType t = FieldTypePair(i);
    std::string text;
    K_SPLValueToString(v + f.FieldPos, t, mode, {}, nullptr, maxLen, filterValue, filterMask, text);
    if (mode & 1) {
      bool grouped = IsGroupedType(t);
      labelled += f.FieldName + ":" + (grouped ? "(" + text + ")" : text) + ";";
    } else {
      K_PutValueToken(tok, v + f.FieldPos, t, text);
    }
  }
  if (mode & 1) tok.AddToken(labelled, true);
}

// Reads the text of a value; errText stays empty on success. An enum or set is stored only when
// its whole text is valid, while a record keeps the fields stored before the first error.
void TK_UDFieldsDescr::ValueFromString(void* value, std::string_view text, std::string& errText,
                                       uint32_t countBits) {
  errText.clear();
  if (DataType == K_fdtEnum) {
    const std::string t = p3::Trim(text);
    if (t.empty()) return;
    for (const TK_OneFieldDescr& f : FDFieldsArray)
      if (!f.FieldName.empty() && p3::SameText(f.FieldName, t)) {
        uint64_t ord = uint64_t(f.FieldPos);
        std::memcpy(value, &ord, size_t(std::clamp(RecSize, 0, 8)));
        return;
      }
    errText = " while parsing \"" + std::string(t) + "\"";
    return;
  }
  if (DataType == K_fdtSet) {
    const std::string t = p3::Trim(text);
    auto fail = [&](std::string_view what) {
      errText = "while parsing type ->" + ObjName.str() + " while parsing \"" + std::string(what) + "\"";
    };
    // At least "[]" is needed, which clears all bits.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return fail(t);
    // Collected aside, so an unknown name leaves the value untouched.
    std::vector<uint8_t> bits(size_t(std::max(RecSize, 0)), 0);
    TK_Tokenizer tok(t.substr(1, t.size() - 2), " ,\t\r\n", "\"\"");
    while (tok.HasMoreTokens()) {
      std::string name = tok.NextToken();
      if (name.empty()) continue;
      int32_t ord = -1;
      for (const TK_OneFieldDescr& f : FDFieldsArray)
        if (!f.FieldName.empty() && p3::SameText(f.FieldName, name)) {
          ord = f.FieldPos;
          break;
        }
      if (ord < 0 || ord / 8 >= RecSize) return fail(name);
      bits[size_t(ord / 8)] |= uint8_t(1u << (ord % 8));
    }
    if (!bits.empty()) std::memcpy(value, bits.data(), bits.size());
    return;
  }
  TK_Tokenizer tok = K_NewValueTokenizer(text);
  uint8_t* v = static_cast<uint8_t*>(value);
  // Shorter text is allowed: fields without a token keep their value. Skipped fields take no
  // token, as ValueToString writes none for them.
  for (int32_t i = 0; i < FieldCount() && tok.HasMoreTokens(); ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    if (SkipForValues(f)) continue;
    std::string token = tok.NextToken();
    std::string err;
    TK_SPLDataType ft = FieldTypePair(i);
    ft.TypeFlags |= countBits;
    K_SPLValueFromString(v + f.FieldPos, token, err, ft);
    if (!err.empty()) {
      errText = "while parsing type ->" + ObjName.str() + "." + f.FieldName + " " + err;
      return;
    }
  }
}

// Builds a text from a template: an item such as "#A.X" stands for the field at that path, and
// other items are literal text. Enums and sets ignore the items.
void TK_UDFieldsDescr::ValueToStringByFields(const void* value, const p3::TStringList& items, int32_t mode,
                                             uint32_t filterValue, uint32_t filterMask, std::string& text) {
  TK_Tokenizer tok = K_NewValueTokenizer();
  if (DataType == K_fdtEnum || DataType == K_fdtSet) {
    ValueToString(value, mode, filterValue, filterMask, 0, tok);
  } else {
    for (int i = 0; i < items.Count(); ++i) {
      const std::string& item = items[i];
      if (!item.empty() && item[0] == '#') {
        int32_t k = GetFieldIndex(std::string_view(item).substr(1));
        if (k < 0) continue;
        const TK_OneFieldExecDescr& e = exec_[size_t(k)];
        // The flags come from the flat layout, so a nested field of a private record is filtered
        // as private.
        if ((e.DataType.TypeFlags ^ filterValue) & filterMask) continue;
        std::string t;
        K_SPLValueToString(static_cast<const uint8_t*>(value) + e.FieldPos, e.DataType, mode, {}, nullptr, 0,
                           filterValue, filterMask, t);
        K_PutValueToken(tok, static_cast<const uint8_t*>(value) + e.FieldPos, e.DataType, t);
      } else {
        // Joined to the text before and after it: no delimiter on either side.
        if (tok.CPos > 1 && tok.Text[size_t(tok.CPos - 2)] == ' ') --tok.CPos;
        tok.AddToken(item, true);
        // AddToken leaves a delimiter behind the token; stepping back lets the next item overwrite
        // it.
        --tok.CPos;
      }
    }
  }
  text = tok.WrittenText();
  if (!text.empty() && text.back() == ' ') text.pop_back();
}

// ---------------------------------------------------------------- binary form

void TK_UDFieldsDescr::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  // The order written here is the format, and GetFieldsFromSBuf reads the same one: base fields,
  // two kind bytes, RecSize, UDClass, count, then the fields.
  TN_UDBase::AddFieldsToSBuf(sbuf);
  const uint8_t kinds[2] = {FieldsType, DataType};
  sbuf.AddBytes(2, kinds);
  sbuf.AddInteger(RecSize);
  sbuf.AddInteger(UDClass);
  int32_t n = FieldCount();
  TN_SBufWriter w(sbuf, 4 + std::min<int32_t>(n, 1 << 16) * 40);  // short names and texts expected
  w.AddInteger(n);
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    w.AddInteger(f.FieldPos);
    w.AddInteger(f.FieldSize);
    // Linked types go out as child positions, not heap addresses, so they stay meaningful after
    // loading as long as the children keep their order.
    w.AddInteger(f.FieldType);
    w.AddInteger(int32_t(f.FieldFlags));
    w.AddString(f.FieldName);
    w.AddString(f.FieldText);
  }
}

namespace {
// Why a field read from data cannot stand in a descriptor of the given kind
// and record size; null when it can. Types held by children are checked
// when the children are there (CheckFieldTypes).
const char* FieldDataProblem(const TK_OneFieldDescr& f, uint8_t kind, int32_t recSize) {
  const int32_t code = f.FieldType;
  if (!K_IsBaseTypeCode(code) && code < K_FieldTypeChildBase) return "has no valid type code";
  if (kind == K_fdtEnum || kind == K_fdtSet) {
    // Members: the position is the ordinal, a set's bit lies in the value.
    if (f.FieldPos < 0) return "has a negative ordinal";
    if (kind == K_fdtSet && f.FieldPos / 8 >= recSize) return "lies outside the value";
    return nullptr;
  }
  // Summed in 64 bits, as two large int32 values from damaged data could wrap and pass.
  if (f.FieldPos < 0 || f.FieldSize < 0 || int64_t(f.FieldPos) + f.FieldSize > recSize)
    return "lies outside the record";
  if (f.FieldFlags & K_ffMethod) return f.FieldSize == 0 ? nullptr : "has a size though a method";
  if ((f.FieldFlags & K_ffObsolete) && f.FieldSize == 0) return nullptr;
  // a routine's or constructor's frame: the values a caller pushes carry
  // their 8-byte type pair after them
  const int32_t pair = (kind == K_fdtRoutine || kind == K_fdtConstructor) ? 8 : 0;
  if (f.FieldFlags & K_ffLowMask)
    return f.FieldSize == 4 || (pair && f.FieldSize == 4 + pair) ? nullptr : "is no 4-byte reference";
  // An Integer must have 4 bytes, or 12 in a frame.
  if (K_IsBaseTypeCode(code)) {
    const int32_t size = K_GetSPLTypeSize(TK_SPLDataType(code, 0));
    if (f.FieldSize != size && !(pair && f.FieldSize == size + pair)) return "does not have its type's size";
  }
  return nullptr;
}
}  // namespace

// A damaged buffer raises the buffer's load error and leaves the descriptor
// with the fields it had. Positions, sizes and type codes are checked
// before anything is taken: a field that would reach past its record, whose
// size is not its type's, or whose code is neither a base type nor a child
// is a load error naming the field.
void TK_UDFieldsDescr::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  uint8_t kinds[2];
  sbuf.GetBytes(2, kinds);
  int32_t recSize, udClass, n;
  sbuf.GetInteger(recSize);
  sbuf.GetInteger(udClass);
  sbuf.GetInteger(n);
  // Every field takes at least 18 bytes (four integers, two string lengths).
  if (n < 0 || int64_t(n) * 18 > int64_t(sbuf.WriteOfs) - sbuf.ReadOfs)
    throw TK_LoadUDDataError("Wrong fields count in type descriptor " + ObjName.str());
  TK_FDArray fields;
  fields.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    int32_t pos, size, type, flags;
    sbuf.GetInteger(pos);
    sbuf.GetInteger(size);
    sbuf.GetInteger(type);
    sbuf.GetInteger(flags);
    // both texts as views of the buffer, each made into its string once
    const std::string_view name = sbuf.GetStringView();
    const std::string_view text = sbuf.GetStringView();
    fields.push_back(
        TK_OneFieldDescr{std::string(name), pos, size, type, uint32_t(flags) & K_ffFieldMask, std::string(text)});
  }
  auto fail = [&](const std::string& what) {
    throw TK_LoadUDDataError("Type descriptor " + ObjName.str() + what);
  };
  if (kinds[1] > K_fdtSet) fail(": unknown kind " + std::to_string(kinds[1]));
  if (recSize < 0) fail(": negative record size");
  for (const TK_OneFieldDescr& f : fields)
    if (const char* problem = FieldDataProblem(f, kinds[1], recSize)) fail(", field " + f.FieldName + " " + problem);
  // Taken over only now, as the tests above may throw. The fields read become the whole array,
  // without spare entries.
  FieldsType = kinds[0];
  DataType = kinds[1];
  RecSize = recSize;
  UDClass = udClass;
  NFields = n;
  FDFieldsArray = std::move(fields);
  linked_.clear();  // every field linked: codes of 1000 and more name children
  ClearExecInfo();
}

// ---------------------------------------------------------------- copy and dump

void TK_UDFieldsDescr::CopyFields(const TN_UDBase* src) {
  CopyBaseFields(src);
  const TK_UDFieldsDescr* s = src && src->CI() == K_UDFieldsDescrCI ? static_cast<const TK_UDFieldsDescr*>(src)
                                                                    : nullptr;
  if (!s || s == this) return;
  FieldsType = s->FieldsType;
  DataType = s->DataType;
  UDClass = s->UDClass;
  RecSize = s->RecSize;
  NFields = s->NFields;
  FDFieldsArray.assign(s->FDFieldsArray.begin(), s->FDFieldsArray.begin() + s->FieldCount());
  // The copied codes name children by position, so they are right only if this object has the same
  // children in the same order.
  linked_.clear();  // every field linked
  ClearExecInfo();
}

void TK_UDFieldsDescr::AddDumpToStrings(p3::TStringList& lines, int mode) const {
  TN_UDBase::AddDumpToStrings(lines, mode);
  std::string marks;
  if (FieldsType & K_fdfUDRefs) marks += "R";
  if (FieldsType & K_fdfStrings) marks += " S";
  std::string head = marks.empty() ? std::string() : "FF=[" + marks + "] ";
  // Shows NFields as stored, while the lines below follow FieldCount.
  lines.Add(head + p3::Format("ObjType=%d RecSize=%d FieldsCount=%d", int32_t(DataType), RecSize, NFields));
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    lines.Add(p3::Format("%d %s %s =(%s)", i, "", f.FieldName, f.FieldText));
  }
  if (mode == 0) lines.Add("");
}
