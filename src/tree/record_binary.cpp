// Binary form of type codes, values, records and record arrays (the layout
// is in record_object.h). Readers check every count and size against the bytes
// left and the allocation cap before allocating, and bound nesting.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/binary_buffer.h"
#include "platform/format.h"
#include "tree/typed_values.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/references.h"

namespace {

// A record-like descriptor held in place (kinds 0..4, no reference bits).
TK_UDFieldsDescr* RecordLike(TK_SPLDataType t) {
  if (t.TypeFlags & K_ffRefBits) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  return d && d->DataType <= K_fdtClass ? d : nullptr;
}


bool FieldWritten(uint32_t flags) { return !(flags & (K_ffVariant | K_ffObsolete | K_ffRunTime | K_ffMethod)); }

[[noreturn]] void BadData(const TN_SerialBuf& sbuf, const std::string& what) {
  throw TK_LoadUDDataError(p3::Format("%s while loading Data at offset  $%.4X", what, sbuf.ReadOfs));
}

// Fewest bytes one stored value of the type takes (used to bound counts).
int64_t MinStoredSize(TK_SPLDataType type, int depth) {
  type = K_GetExecType(type);
  const uint32_t low = type.LowFlags();
  if (low == K_ffVArray) return 8;
  if (K_IsArrayType(low) || low == K_ffClassInst) return 4;
  if (low) return std::max(K_GetSPLTypeSize(type), 0);
  if (type.TypeCode == K_isString || type.TypeCode == K_isTypeCode) return 1;
  if (type.TypeCode == K_isUDRef) return 4;
  if (K_IsBaseTypeCode(type.TypeCode)) return std::max(K_GetSPLTypeSize(type), 0);
  TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode);
  if (!d) return 0;
  if (d->DataType == K_fdtEnum || d->DataType == K_fdtSet) return std::max(d->RecSize, 0);
  if (depth > 16) return 0;
  int64_t sum = 0;
  const int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i)
    if (FieldWritten(d->FDFieldsArray[size_t(i)].FieldFlags)) sum += MinStoredSize(d->FieldTypePair(i), depth + 1);
  return sum;
}

// A field type still naming a reference node (a descriptor written earlier
// in the same archive, its node not yet resolved) takes the object of that
// reference index: the node is replaced in the descriptor's directory, so
// every routine sees the same type.
void ResolveFieldTypeNodes(TK_UDFieldsDescr* d) {
  const int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t raw = d->FDFieldsArray[size_t(i)].FieldType;
    if (raw < K_FieldTypeChildBase) continue;
    const int32_t child = raw - K_FieldTypeChildBase;
    TN_UDBase* o = child < d->DirLength() ? d->GetDEChild(child) : nullptr;
    if (!o || o->CI() != K_UDRefCI || o->RefInd == 0) continue;
    auto& table = K_UDRefIndTable();
    auto it = table.find(o->RefInd);
    if (it != table.end() && it->second && it->second->CI() == K_UDFieldsDescrCI)
      d->ReplaceDEChild(child, it->second);
  }
}

// The class-instance bit only on its own: the value routines disagree on
// what a mix of it with pointer bits holds.
bool PlainFlagForm(uint32_t flags) {
  const uint32_t low = flags & K_ffLowMask;
  return !(low & K_ffClassInst) || low == K_ffClassInst;
}

// Every field of a record type (and of the records nested in it) lies inside
// its record: a descriptor read from a file may say otherwise, and the value
// routines trust the positions.
bool RecordFieldsFit(TK_SPLDataType t, int depth) {
  t = K_GetExecType(t);
  if (t.TypeFlags & K_ffRefBits) return true;
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  if (!d) return !K_IsObjTypeCode(t.TypeCode);  // an object that is no type
  if (d->RecSize < 0 || depth > 16) return false;
  ResolveFieldTypeNodes(d);
  if (d->DataType > K_fdtClass) return true;
  const int32_t n = d->FieldCount();
  std::vector<std::pair<int64_t, int64_t>> spans;  // fields that own their bytes must not overlap
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if (f.FieldFlags & K_ffMethod) continue;
    const TK_SPLDataType ft = d->FieldTypePair(i);
    if (!PlainFlagForm(ft.TypeFlags)) return false;
    // fields of no type cannot be copied, freed or compared
    if ((ft.TypeCode == K_isUndef || ft.TypeCode == K_isNoData) && (ft.TypeFlags & K_ffLowMask) == 0 &&
        !(f.FieldFlags & K_ffObsolete))
      return false;
    const int32_t size = K_GetSPLTypeSize(ft);
    if (f.FieldPos < 0 || size < 0 || int64_t(f.FieldPos) + size > d->RecSize) return false;
    if (!RecordFieldsFit(ft, depth + 1)) return false;
    if (!(f.FieldFlags & K_ffVariant) && size > 0) spans.push_back({f.FieldPos, int64_t(f.FieldPos) + size});
  }
  std::sort(spans.begin(), spans.end());
  for (size_t k = 1; k < spans.size(); ++k)
    if (spans[k].first < spans[k - 1].second) return false;
  return true;
}

// The name of a reference node: the last part of its path.
p3::HString RefNodeName(const p3::HString& path) {
  std::string_view v = path.view();
  size_t p = v.find_last_of("\\:");
  if (p == std::string_view::npos) return path;  // the whole path: its block is shared
  return p3::HString(v.substr(p + 1));
}

TK_UDRef* NewRefNode(int32_t refInd, const p3::HString& path, const p3::HString& name) {
  auto* node = new TK_UDRef;
  node->RefInd = refInd;
  node->RefPath = path;
  node->ObjAliase = path;
  node->ObjName = name;
  node->RefCounter = 1;  // the place holds it, counted or not
  return node;
}

// Paths of reference nodes read while a TK_RefPathShareScope is open, by a
// hash of their text (one path per slot, the last one read).
struct TSharedRefPath {
  p3::HString Path, Name;
};
constexpr size_t kSharedRefPaths = 64;
int g_refShareScope = 0;
TSharedRefPath g_sharedRefPaths[kSharedRefPaths];

// The reference node of a stored path (its bytes in the buffer).
TK_UDRef* ReadRefNode(int32_t refInd, std::string_view text) {
  if (g_refShareScope == 0 || text.empty()) {
    const p3::HString path(text);
    return NewRefNode(refInd, path, RefNodeName(path));
  }
  TSharedRefPath& slot = g_sharedRefPaths[std::hash<std::string_view>()(text) % kSharedRefPaths];
  if (slot.Path.view() != text) {
    slot.Path = p3::HString(text);
    slot.Name = RefNodeName(slot.Path);
  }
  return NewRefNode(refInd, slot.Path, slot.Name);
}

}  // namespace

// ---------------------------------------------------------------- save plans
//
// A value is written by the routine of its type, a record field by field. In
// a save (types do not change while one runs) the writing of each element
// type is worked out once: runs of plain bytes, strings, references and
// arrays in the order written, nested records flattened; the other kinds go
// to the general routine. The bytes are those of the general routines.

namespace {

enum : uint8_t { kSaveBytes, kSaveString, kSaveRef, kSaveArray, kSaveValue };
struct TSaveOp {
  uint8_t Kind;
  int32_t Pos;
  int32_t Size;         // kSaveBytes
  TK_SPLDataType Type;  // kSaveValue: the type handed to the general routine
};
struct TSavePlan {
  std::vector<TSaveOp> Ops;
  bool Plain = false;  // an array of such elements is written as its bytes (when sizes agree)
  int32_t Size = 0;    // K_GetSPLTypeSize of the element type
};

int g_saveScope = 0;
std::unordered_map<uint64_t, std::unique_ptr<TSavePlan>>& SavePlans() {
  static std::unordered_map<uint64_t, std::unique_ptr<TSavePlan>> plans;
  return plans;
}
constexpr int kMaxSavePlanDepth = 32;

void AddSaveBytes(std::vector<TSaveOp>& ops, int32_t pos, int32_t size) {
  if (size <= 0) return;
  if (!ops.empty()) {
    TSaveOp& last = ops.back();
    if (last.Kind == kSaveBytes && int64_t(last.Pos) + last.Size == pos && int64_t(last.Size) + size <= INT32_MAX) {
      last.Size += size;
      return;
    }
  }
  ops.push_back({kSaveBytes, pos, size, {}});
}

// The ops of one value of type ft at pos, as K_AddDataToSBuf writes it.
void AddSaveOps(TK_SPLDataType ft, int32_t pos, std::vector<TSaveOp>& ops, int depth) {
  const TK_SPLDataType t = K_GetExecType(ft);
  const uint32_t low = t.LowFlags();
  if (low == K_ffVArray) {
    ops.push_back({kSaveValue, pos, 0, ft});
  } else if (K_IsArrayType(low)) {
    ops.push_back({kSaveArray, pos, 0, {}});
  } else if ((low == 0 && t.TypeCode == K_isUDRef) || low == K_ffClassInst) {
    ops.push_back({kSaveRef, pos, 0, {}});
  } else if (low != 0) {
    AddSaveBytes(ops, pos, K_GetSPLTypeSize(t));
  } else if (t.TypeCode == K_isString) {
    ops.push_back({kSaveString, pos, 0, {}});
  } else if (t.TypeCode == K_isTypeCode) {
    ops.push_back({kSaveValue, pos, 0, ft});
  } else if (TK_UDFieldsDescr* d = RecordLike(t)) {
    if (depth >= kMaxSavePlanDepth) {
      ops.push_back({kSaveValue, pos, 0, ft});
      return;
    }
    const int32_t n = d->FieldCount();
    for (int32_t i = 0; i < n; ++i) {
      const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
      if (!FieldWritten(f.FieldFlags)) continue;
      AddSaveOps(d->FieldTypePair(i), pos + f.FieldPos, ops, depth + 1);
    }
  } else if (TK_UDFieldsDescr* e = K_GetTypeDescr(t.TypeCode)) {  // enumeration, set
    AddSaveBytes(ops, pos, e->RecSize);
  } else {
    AddSaveBytes(ops, pos, K_GetSPLTypeSize(t));
  }
}

// The plan of an element type inside a save; null outside one.
// The plan found last: arrays of one type tend to come one after another.
uint64_t g_lastPlanKey = 0;
const TSavePlan* g_lastPlan = nullptr;

const TSavePlan* SavePlanOf(TK_SPLDataType et) {
  if (g_saveScope == 0) return nullptr;
  const uint64_t key = (uint64_t(uint32_t(et.TypeCode)) << 32) | et.TypeFlags;
  if (g_lastPlan && key == g_lastPlanKey) return g_lastPlan;
  auto& plans = SavePlans();
  auto it = plans.find(key);
  if (it != plans.end()) {
    g_lastPlanKey = key;
    return g_lastPlan = it->second.get();
  }
  auto plan = std::make_unique<TSavePlan>();
  plan->Plain = K_SPLTypeIsPlain(et) && !RecordLike(K_GetExecType(et));
  plan->Size = K_GetSPLTypeSize(et);
  AddSaveOps(et, 0, plan->Ops, 0);
  return plans.emplace(key, std::move(plan)).first->second.get();
}

// A data-tree reference: -1, or its index and path.
void WriteRefValue(const void* value, TN_SBufWriter& w) {
  TN_UDBase* obj = K_GetUDRefAt(value);
  if (!obj) {
    w.AddInteger(-1);
    return;
  }
  // Inside a save the object gets an index, so that its full write
  // elsewhere in the tree (before or after this place) carries the same.
  if (!obj->RefPath.empty()) {  // the path is known (what BuildRefPath answers)
    if (obj->RefInd == 0 && K_UDOperateFlag(1)) obj->RefInd = ++K_UDRefIndCounter;
    w.AddInteger(obj->RefInd);
    w.AddString(obj->RefPath.view());
    return;
  }
  std::string path = obj->BuildRefPath();
  if (obj->RefInd == 0 && K_UDOperateFlag(1)) obj->RefInd = ++K_UDRefIndCounter;
  w.AddInteger(obj->RefInd);
  w.AddString(path);
}

void WriteRArray(const TK_RArray* a, TN_SBufWriter& w, TN_SerialBuf& sbuf);

// count values laid out every step bytes, by the plan of their type.
void WriteByPlan(const TSavePlan& plan, const uint8_t* p, int32_t count, int32_t step, TN_SBufWriter& w,
                 TN_SerialBuf& sbuf) {
  const TSaveOp* ops = plan.Ops.data();
  const size_t n = plan.Ops.size();
  for (int32_t i = 0; i < count; ++i, p += step) {
    for (size_t k = 0; k < n; ++k) {
      const TSaveOp& op = ops[k];
      const uint8_t* v = p + op.Pos;
      switch (op.Kind) {
        case kSaveBytes:
          w.AddBytes(op.Size, v);
          break;
        case kSaveString: {
          const p3::HRef r = K_LoadRef(v);
          w.AddChars(p3::hstr::Chars(r), p3::hstr::Length(r));
          break;
        }
        case kSaveRef:
          WriteRefValue(v, w);
          break;
        case kSaveArray:
          WriteRArray(K_GetRArrayAt(v), w, sbuf);
          break;
        default:
          w.Commit();
          K_AddDataToSBuf(v, op.Type, sbuf);
          w.Resume();
          break;
      }
    }
  }
}

void WriteTypeCode(int32_t code, TN_SBufWriter& w) {
  if (TN_UDBase* d = K_TypeCodeToObj(code)) {
    if (!d->RefPath.empty())
      w.AddString(d->RefPath.view());
    else
      w.AddString(d->BuildRefPath());
    return;
  }
  w.AddString({});
  w.AddInteger(code);
}

// The array's form (see K_AddRArrayToSBuf).
void WriteRArray(const TK_RArray* a, TN_SBufWriter& w, TN_SerialBuf& sbuf) {
  if (!a) {
    w.AddInteger(-1);
    return;
  }
  w.AddInteger(a->ElemCount);
  w.AddInteger(a->HighColumn);
  const TK_SPLDataType ct = a->ComplexType();
  WriteTypeCode(ct.TypeCode, w);
  w.AddInteger(int32_t(ct.TypeFlags));
  if (a->AttrsSize > 0 && a->AttrsSCode) {
    w.Commit();
    K_AddDataToSBuf(a->AttrsPtr(), TK_SPLDataType(a->AttrsSCode, a->ElemSType.TypeFlags & ~uint32_t(K_ffLowMask)),
                    sbuf);
    w.Resume();
  }
  if (a->ElemSType.TypeCode == 0 || a->ElemCount == 0) return;
  const TK_SPLDataType et = a->ElemSType;
  const TSavePlan* plan = SavePlanOf(et);
  const bool plain = plan ? plan->Plain && plan->Size == a->ElemSize
                          : K_SPLTypeIsPlain(et) && !RecordLike(K_GetExecType(et)) && K_GetSPLTypeSize(et) == a->ElemSize;
  if (plain) {
    w.AddBytes(a->ElemCount * a->ElemSize, a->FirstElemPtr());  // plain values: their bytes in a row
    return;
  }
  if (plan) {
    WriteByPlan(*plan, static_cast<const uint8_t*>(a->FirstElemPtr()), a->ElemCount, a->ElemSize, w, sbuf);
    return;
  }
  w.Commit();
  for (int32_t i = 0; i < a->ElemCount; ++i) K_AddDataToSBuf(a->ElemPtr(i), et, sbuf);
  w.Resume();
}

}  // namespace

TK_RefPathShareScope::TK_RefPathShareScope() { ++g_refShareScope; }

TK_RefPathShareScope::~TK_RefPathShareScope() {
  if (--g_refShareScope == 0)
    for (TSharedRefPath& slot : g_sharedRefPaths) slot = TSharedRefPath();
}

TK_SavePlanScope::TK_SavePlanScope() {
  if (g_saveScope++ == 0) {
    g_lastPlan = nullptr;
    SavePlans().clear();
  }
}

TK_SavePlanScope::~TK_SavePlanScope() {
  if (--g_saveScope == 0) {
    g_lastPlan = nullptr;
    SavePlans().clear();
  }
}

// ---------------------------------------------------------------- type codes

void K_AddSPLTypeCodeToSBuf(int32_t code, TN_SerialBuf& sbuf) {
  if (TN_UDBase* d = K_TypeCodeToObj(code)) {
    sbuf.AddString(d->BuildRefPath());
    return;
  }
  sbuf.AddString({});
  sbuf.AddInteger(code);
}

int32_t K_GetSPLTypeCodeFromSBuf(TN_SerialBuf& sbuf) {
  std::string path;
  sbuf.GetString(path);
  if (path.empty()) {
    int32_t code;
    sbuf.GetInteger(code);
    if (!K_IsBaseTypeCode(code)) K_RaiseSBufError(sbuf, "type code", code);
    return code;
  }
  TN_UDBase* obj = K_UDCursorGetObjNoResolve(path);
  if (!obj || obj->CI() != K_UDFieldsDescrCI) throw TK_SPLTypePathError(" Unknown SPL type path -> " + path);
  return K_ObjToTypeCode(obj);
}

void K_AddSPLTypeToSBuf(TK_SPLDataType type, TN_SerialBuf& sbuf) {
  K_AddSPLTypeCodeToSBuf(type.TypeCode, sbuf);
  sbuf.AddInteger(int32_t(type.TypeFlags));
}

bool K_ElemTypeFlagsLoadable(uint32_t flags) {
  // flags of declared fields (method, private, variant, obsolete, runtime)
  // and unknown bits describe no element type
  return !(flags & ~uint32_t(K_ffLowMask | K_ffCountUDRef | K_ffNotCountUDRef)) && !(flags & K_ffMethod) &&
         PlainFlagForm(flags);
}

TK_SPLDataType K_GetSPLTypeFromSBuf(TN_SerialBuf& sbuf) {
  TK_SPLDataType t;
  t.TypeCode = K_GetSPLTypeCodeFromSBuf(sbuf);
  int32_t f;
  sbuf.GetInteger(f);
  t.TypeFlags = uint32_t(f);
  return t;
}

// ---------------------------------------------------------------- values

void K_AddDataToSBuf(const void* value, TK_SPLDataType type, TN_SerialBuf& sbuf) {
  type = K_GetExecType(type);
  const uint32_t low = type.LowFlags();
  if (low == K_ffVArray) {
    const p3::HRef r = K_LoadRef(value);
    const bool isArray = r && K_IsRArrayRef(r);
    sbuf.AddInteger(isArray ? 1 : 0);
    if (isArray)
      K_AddRArrayToSBuf(static_cast<TK_RArray*>(p3::HeapPtr(r)), sbuf);
    else
      K_AddDataToSBuf(value, TK_SPLDataType(K_isUDRef, 0), sbuf);
    return;
  }
  if (K_IsArrayType(low)) {
    K_AddRArrayToSBuf(K_GetRArrayAt(value), sbuf);
    return;
  }
  if ((low == 0 && type.TypeCode == K_isUDRef) || low == K_ffClassInst) {
    TN_UDBase* obj = K_GetUDRefAt(value);
    if (!obj) {
      sbuf.AddInteger(-1);
      return;
    }
    TN_SBufWriter w(sbuf, 16);
    WriteRefValue(value, w);
    return;
  }
  if (low == 0) {
    if (type.TypeCode == K_isString) {
      const p3::HRef r = K_LoadRef(value);
      sbuf.AddChars(p3::hstr::Chars(r), p3::hstr::Length(r));
      return;
    }
    if (type.TypeCode == K_isTypeCode) {
      TK_SPLDataType stored;
      std::memcpy(&stored, value, sizeof stored);
      sbuf.AddString(K_GetSPLTypeName(stored));
      return;
    }
    if (TK_UDFieldsDescr* d = RecordLike(type)) {
      if (d->DataType == K_fdtEnum || d->DataType == K_fdtSet)
        sbuf.AddBytes(d->RecSize, value);
      else
        K_AddRecordToSBuf(d, value, sbuf);
      return;
    }
    if (TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode)) {  // enumeration or set
      sbuf.AddBytes(d->RecSize, value);
      return;
    }
  }
  const int32_t size = K_GetSPLTypeSize(type);
  if (size > 0) sbuf.AddBytes(size, value);
}

void K_GetDataFromSBuf(void* value, TK_SPLDataType type, TN_SerialBuf& sbuf, int32_t depth) {
  if (depth > K_UDMaxLoadDepth) K_RaiseSBufError(sbuf, "nesting depth", depth);
  type = K_GetExecType(type);
  const uint32_t low = type.LowFlags();
  if (low == K_ffVArray) {
    int32_t isArray;
    sbuf.GetInteger(isArray);
    if (isArray == 1)
      K_PutRArrayAt(value, K_GetRArrayFromSBuf(sbuf, depth + 1));
    else if (isArray == 0)
      K_GetDataFromSBuf(value, TK_SPLDataType(K_isUDRef, 0), sbuf, depth + 1);
    else
      K_RaiseSBufError(sbuf, "variable array kind", isArray);
    return;
  }
  if (K_IsArrayType(low)) {
    K_PutRArrayAt(value, K_GetRArrayFromSBuf(sbuf, depth + 1));
    return;
  }
  if ((low == 0 && type.TypeCode == K_isUDRef) || low == K_ffClassInst) {
    int32_t refInd;
    sbuf.GetInteger(refInd);
    if (refInd == -1) {
      K_PutUDRefAt(value, nullptr);
      return;
    }
    K_PutUDRefAt(value, ReadRefNode(refInd, sbuf.GetStringView()));
    return;
  }
  if (low == 0) {
    if (type.TypeCode == K_isString) {
      p3::HString s;
      sbuf.GetString(s);
      K_StoreRef(value, s.Ref());
      p3::hstr::AddRef(s.Ref());
      return;
    }
    if (type.TypeCode == K_isTypeCode) {
      std::string name;
      sbuf.GetString(name);
      TK_SPLDataType t = K_GetExtSPLTypeCode(name);
      std::memcpy(value, &t, sizeof t);
      return;
    }
    if (TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode)) {
      if (d->RecSize < 0) BadData(sbuf, "Wrong record size");
      if (d->DataType == K_fdtEnum || d->DataType == K_fdtSet || d->DataType > K_fdtClass)
        sbuf.GetBytes(d->RecSize, value);
      else
        K_GetRecordFromSBuf(d, value, sbuf, depth + 1);
      return;
    }
  }
  const int32_t size = K_GetSPLTypeSize(type);
  if (size > 0) sbuf.GetBytes(size, value);
}

// ---------------------------------------------------------------- records

void K_AddRecordToSBuf(TK_UDFieldsDescr* d, const void* value, TN_SerialBuf& sbuf) {
  const uint8_t* p = static_cast<const uint8_t*>(value);
  const int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if (!FieldWritten(f.FieldFlags)) continue;
    K_AddDataToSBuf(p + f.FieldPos, d->FieldTypePair(i), sbuf);
  }
}

void K_GetRecordFromSBuf(TK_UDFieldsDescr* d, void* value, TN_SerialBuf& sbuf, int32_t depth) {
  if (depth > K_UDMaxLoadDepth) K_RaiseSBufError(sbuf, "nesting depth", depth);
  uint8_t* p = static_cast<uint8_t*>(value);
  const int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if (!FieldWritten(f.FieldFlags)) continue;
    const TK_SPLDataType t = d->FieldTypePair(i);
    const int32_t size = K_GetSPLTypeSize(t);
    // a descriptor from a file may place a field outside its record
    if (f.FieldPos < 0 || size < 0 || int64_t(f.FieldPos) + size > d->RecSize)
      BadData(sbuf, "Field " + f.FieldName + " outside its record");
    K_GetDataFromSBuf(p + f.FieldPos, t, sbuf, depth + 1);
  }
}

// ---------------------------------------------------------------- record arrays

void K_AddRArrayToSBuf(const TK_RArray* a, TN_SerialBuf& sbuf) {
  TN_SBufWriter w(sbuf, 64);
  WriteRArray(a, w, sbuf);
}

TK_RArray* K_GetRArrayFromSBuf(TN_SerialBuf& sbuf, int32_t depth) {
  if (depth > K_UDMaxLoadDepth) K_RaiseSBufError(sbuf, "nesting depth", depth);
  int32_t count;
  sbuf.GetInteger(count);
  if (count == -1) return nullptr;
  if (count < -1) K_RaiseSBufError(sbuf, "element count", count);
  const int32_t countOfs = sbuf.ReadOfs - 4;
  int32_t highColumn;
  sbuf.GetInteger(highColumn);
  const TK_SPLDataType type = K_GetSPLTypeFromSBuf(sbuf);
  if (highColumn < 0 || highColumn == INT32_MAX) BadData(sbuf, "Wrong HighColumn " + std::to_string(highColumn));
  if (!K_ElemTypeFlagsLoadable(type.TypeFlags))
    BadData(sbuf, "Wrong element type flags " + std::to_string(type.TypeFlags));
  TK_SPLDataType elem, attrs;
  K_SplitComplexType(type, elem, attrs);
  const TK_SPLDataType et(elem.TypeCode, type.TypeFlags);
  const int64_t elemSize = std::max(K_GetSPLTypeSize(et), 0);
  if (!RecordFieldsFit(et, 0) || (attrs.TypeCode && !RecordFieldsFit(TK_SPLDataType(attrs.TypeCode, 0), 0)))
    BadData(sbuf, "Record type no record can have");
  // a typed element that takes no bytes holds nothing a file could carry
  if (et.TypeCode != 0 && elemSize == 0 && count > 0) BadData(sbuf, "Elements of no size");
  const int64_t left = int64_t(sbuf.WriteOfs) - sbuf.ReadOfs;
  const int64_t minStored = et.TypeCode == 0 ? 0 : MinStoredSize(et, 0);
  if (int64_t(count) * std::max<int64_t>(minStored, 1) > left + (et.TypeCode == 0 ? int64_t(1) << 20 : 0) ||
      int64_t(count) * elemSize > K_UDMaxLoadAlloc ||
      // records far larger than what is stored of them (a type read from a
      // file may claim any size) would commit memory the data never fills
      int64_t(count) * elemSize > left * 256 + (int64_t(1) << 20))
    throw TK_LoadUDDataError(p3::Format("Wrong element count %d while loading Data at offset  $%.4X", count,
                                        countOfs));
  auto* a = new TK_RArray(0, TK_SPLDataType(0, 0));
  try {
    a->InitTypes(type);
    a->HighColumn = highColumn;
    a->ASetLength(count);
    if (a->AttrsSize > 0 && a->AttrsSCode)
      K_GetDataFromSBuf(a->AttrsPtr(), TK_SPLDataType(a->AttrsSCode, a->ElemSType.TypeFlags & ~uint32_t(K_ffLowMask)),
                        sbuf, depth + 1);
    if (a->ElemSType.TypeCode != 0 && count > 0) {
      const TK_SPLDataType st = a->ElemSType;
      if (K_SPLTypeIsPlain(st) && !RecordLike(K_GetExecType(st)) && K_GetSPLTypeSize(st) == a->ElemSize) {
        sbuf.GetBytes(count * a->ElemSize, a->FirstElemPtr());
      } else {
        for (int32_t i = 0; i < count; ++i) K_GetDataFromSBuf(a->ElemPtr(i), st, sbuf, depth + 1);
      }
    }
  } catch (...) {
    // what was read is released with the array; references read so far are
    // nodes the array holds
    a->ElemSType.TypeFlags = (a->ElemSType.TypeFlags & ~uint32_t(K_ffNotCountUDRef)) | K_ffCountUDRef;
    TK_RArray::ARelease(a);
    throw;
  }
  return a;
}
