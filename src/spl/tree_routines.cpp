// Built-in routines on the data tree (data paths, children, names, counted
// references, path cursors, code-subspace index maps), on types of references
// (type texts, retyped pointers), on the context's info output, the record
// editor and the host program's native objects and functions. Every
// reference, pointer and string a script hands over is checked before use
// (context.h); services of higher layers come through hooks.h.
#include <map>

#include "base/info_watch.h"
#include "platform/scope_exit.h"
#include "platform/window_system.h"
#include "spl/routine_args.h"
#include "spl/hooks.h"
#include "spl/routine_table.h"
#include "tree/data_paths.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"
#include "tree/view_updates.h"

namespace spltree {

using splargs::AddPtr;
using splargs::Deref;
using splargs::HeldStr;
using splargs::IntAt;
using splargs::ObjArg;
using splargs::StrArg;
using splargs::TypeAt;

inline void PutAt(uint8_t* p, int32_t v, TK_SPLDataType t) {
  std::memcpy(p, &v, 4);
  std::memcpy(p + 4, &t, 8);
}
constexpr TK_SPLDataType kInt(K_isInteger, 0), kUD(K_isUDRef, 0), kStr(K_isString, 0);

// A 4-byte number argument (Integer-like, Byte or Short by its type's size).
int32_t IntArg(const uint8_t* entry, int32_t size) {
  if (size == 1) return entry[0];
  if (size == 2) {
    int16_t v;
    std::memcpy(&v, entry, 2);
    return v;
  }
  return IntAt(entry);
}
// The variable a var argument names: its address, checked for the size of
// its type, and that type.
uint8_t* VarArg(TK_CSPLCont& C, const uint8_t* entry, TK_SPLDataType& t) {
  t = Deref(TypeAt(entry + 4));
  if (!K_SPLValidTypeCode(t.TypeCode)) K_RaiseBadRef();
  int32_t size = K_GetSPLTypeSize(t);
  if (size < 0) K_RaiseBadRef();
  return K_SPLCheckPtr(C, K_LoadRef(entry), std::max(size, 1));
}
// The top value and the 12-byte entries below it; the top is of any type.
uint8_t* AnyTop(TK_CSPLCont& C, int32_t below, TK_SPLDataType& t, int32_t& size) {
  uint8_t* v = C.PeekExprValue(t, size);
  if (int64_t(size) + 8 + below > C.ExprTop - C.ExprFloor) TK_CSPLCont::RaiseUnderflow();
  return v;
}
void PushRef(TK_CSPLCont& C, const void* p, TK_SPLDataType t) {
  p3::HRef r = p3::HeapRef(p);
  C.PushPlain(&r, 4, t);
}
void PushText(TK_CSPLCont& C, std::string_view text) {
  p3::HString h{std::string(text)};
  C.PushStringRef(h.Detach());
}
constexpr std::string_view kPathErr = "Data path error:";

// ---------------------------------------------------------------- data paths

// UDP / StringToTN_UDBase (Path): the object, or the field's address.
void SPL_UDP(TK_CSPLCont& C) {
  p3::HRef sr = StrArg(C.PeekExprBytes(12));
  C.ExprTop -= 12;
  HeldStr s(sr);
  const std::string path = s.str();
  TN_UDBase* obj;
  TK_SPLDataType t;
  void* field;
  int32_t consumed;
  K_UDCursorSplitFieldPath(path, obj, t, field, consumed);
  if (!obj) {
    // the walk stopped at the token its cursor kept as the rest
    TK_UDCursor* c = K_UDCursorGet(path);
    consumed = c && c->Rest.size() <= path.size() ? int32_t(path.size() - c->Rest.size()) : 0;
  }
  if (!obj || t.TypeCode == K_UnknownTypeCode) K_RaiseSPLPathError(kPathErr, path, consumed + 1);
  if (field && !(t == kUD)) PushRef(C, field, t);
  else PushRef(C, obj, kUD);
}

// UDRP (Root, Path, Mode: Byte): the object or field below Root.
void SPL_UDRP(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(33);
  TN_UDBase* root = ObjArg(p);
  p3::HRef sr = StrArg(p + 12);
  int32_t mode = p[24];
  C.ExprTop -= 33;
  HeldStr s(sr);
  void* res;
  int32_t err = 1;
  TK_SPLDataType t;
  const std::string path = s.str();
  K_GetUDFieldPointer(root, path, res, mode, nullptr, &err, t);
  if (!res || t.TypeCode == K_UnknownTypeCode) K_RaiseSPLPathError(kPathErr, path, err);
  PushRef(C, res, t);
}

// UDFP (O, FieldPath): a field of O's records.
void SPL_UDFP(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TN_UDBase* o = ObjArg(p);
  p3::HRef sr = StrArg(p + 12);
  C.ExprTop -= 24;
  HeldStr s(sr);
  const std::string path = s.str();
  void* res;
  int32_t err = 1;
  TK_SPLDataType t;
  K_GetUDFieldPointer(o, "!" + path, res, 0, nullptr, &err, t);
  if (!res || t.TypeCode == K_UnknownTypeCode) K_RaiseSPLPathError(kPathErr, path, err - 1);
  PushRef(C, res, t);
}

// PField (var V; FieldPath): a field inside the value V.
void SPL_PField(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_SPLDataType tv;
  uint8_t* v = VarArg(C, p, tv);
  p3::HRef sr = StrArg(p + 12);
  C.ExprTop -= 24;
  HeldStr s(sr);
  const std::string path = s.str();
  void* res = nullptr;
  int32_t err = 1;
  TK_SPLDataType t;
  if (!K_GetFieldPointerByPath(v, tv, path, res, &err, false, 0, {}, t) || !res)
    K_RaiseSPLPathError(kPathErr, path, err);
  PushRef(C, res, AddPtr(t));
}

// ---------------------------------------------------------------- children and names

// UDChildByInd (O; I): the child in entry I, null out of range.
void SPL_UDChildByInd(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TN_UDBase* o = ObjArg(p);
  int32_t i = IntAt(p + 12);
  TN_UDBase* c = o ? o->DirChild(i) : nullptr;
  C.ExprTop -= 12;
  PutAt(p, int32_t(p3::HeapRef(c)), kUD);
}

void DirCount(TK_CSPLCont& C, bool high) {
  uint8_t* p = C.PeekExprBytes(12);
  TN_UDBase* o = ObjArg(p);
  PutAt(p, high ? TN_UDBase::DirHigh(o) : TN_UDBase::DirLength(o), kInt);
}
void SPL_UDDirHigh(TK_CSPLCont& C) { DirCount(C, true); }
void SPL_UDDirLength(TK_CSPLCont& C) { DirCount(C, false); }

// UDAddToParent / UDAddToOwner (P, C): the new entry's index; -1 when
// either is null.
void AddChild(TK_CSPLCont& C, bool own) {
  uint8_t* p = C.PeekExprBytes(24);
  TN_UDBase* parent = ObjArg(p);
  TN_UDBase* child = ObjArg(p + 12);
  C.ExprTop -= 12;
  int32_t res = -1;
  if (parent && child) {
    if (own) child->Owner = nullptr;
    res = parent->InsOneChild(-1, child);
    // a child without owner takes its new parent as owner
    if (own && !child->Owner) child->Owner = parent;
  }
  PutAt(p, res, kInt);
}
void SPL_UDAddToParent(TK_CSPLCont& C) { AddChild(C, false); }
void SPL_UDAddToOwner(TK_CSPLCont& C) { AddChild(C, true); }

// UDPutToParent (P; I; C): C into P's existing entry I.
void SPL_UDPutToParent(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(36);
  TN_UDBase* parent = ObjArg(p);
  int32_t i = IntAt(p + 12);
  TN_UDBase* child = ObjArg(p + 24);
  C.ExprTop -= 36;
  if (!parent) return;
  if (i < 0 || i >= parent->DirLength()) throw p3::ERangeError();
  parent->PutDirChild(i, child);
}

// UDSetName (O; Name).
void SPL_UDSetName(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TN_UDBase* o = ObjArg(p);
  p3::HRef sr = StrArg(p + 12);
  C.ExprTop -= 24;
  HeldStr s(sr);
  if (!o) return;
  o->ObjName = s.view();
  TN_UDBase::RebuildVNodes(o);
}

// SetUDRef (var F: reference field; O): the field takes O, counted. A
// variable in a frame or on the stack is never counted (the stack's
// references are not), so there the object is stored without counting.
void SPL_SetUDRef(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_SPLDataType tf = Deref(TypeAt(p + 4));
  if (K_GetExecType(tf).TypeCode != K_isUDRef || tf.LowFlags() != 0) K_RaiseBadRef();
  uint8_t* place = K_SPLCheckPtr(C, K_LoadRef(p), 4);
  TN_UDBase* o = ObjArg(p + 12);
  K_SPLCheckValue(place, kUD);
  C.ExprTop -= 24;
  const bool counting = !C.InStack(place, 4) && !(tf.TypeFlags & K_ffNotCountUDRef);
  K_SetUDRefField(place, o, counting);
}

// UDCursorInit (Name; Root; NameMode: Byte).
void SPL_UDCursorInit(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(33);
  p3::HRef sr = StrArg(p);
  TN_UDBase* root = ObjArg(p + 12);
  int32_t mode = p[24];
  C.ExprTop -= 33;
  HeldStr s(sr);
  const std::string name = s.str();
  auto it = K_UDCursorList.find(name);
  if (it != K_UDCursorList.end()) {
    K_UDCursorSetRootObj(it->second, root);
    it->second->NameMode = mode;
    return;
  }
  // scripts make cursors within the same bound as paths naming new prefixes
  if (K_UDCursorList.size() >= K_UDCursorListMax) throw TK_SPLRunTimeError("Too many path cursors");
  new TK_UDCursor(name, mode, root);
}

// BuildDPIndexes (Inds: arrayof Integer; Src, Dst; ProjName): 0 or -1.
void SPL_BuildDPIndexes(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(48);
  TK_SPLDataType ta = TypeAt(p + 4);
  if (!K_IsArrayType(ta.LowFlags())) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  TK_RArray* inds = K_SPLCheckRArray(K_LoadRef(p));
  p3::HRef sr = StrArg(p + 36);
  TN_UDBase* src = ObjArg(p + 12);
  TN_UDBase* dst = ObjArg(p + 24);
  C.ExprTop -= 48;
  const p3::ScopeExit rel([inds] { TK_RArray::ARelease(inds); });
  HeldStr s(sr);
  const TK_SPLCodesHooks& h = K_SPLCodesHooks();
  if (!src || !h.IsCSS || !h.IsCSS(src)) throw TK_SPLRunTimeError("Wrong Source CSS type");
  if (!dst || !h.IsCSS(dst)) throw TK_SPLRunTimeError("Wrong Destination CSS type");
  int32_t res = -1;
  std::vector<int32_t> v;
  if (inds && K_GetExecType(inds->ElemType()) == kInt && h.BuildDPIndexes &&
      h.BuildDPIndexes(src, dst, s.str(), v)) {
    inds->ASetLength(int32_t(v.size()));
    if (!v.empty()) std::memcpy(inds->FirstElemPtr(), v.data(), v.size() * 4);
    res = 0;
  }
  C.PushInt(res);
}

// TreeViewUpdate (M).
void SPL_TreeViewUpdate(TK_CSPLCont& C) {
  int32_t m = IntAt(C.PopExprBytes(12));
  if (m > 0) K_TreeViewsUpdateModeSet();
  else K_TreeViewsUpdateModeClear(m == 0);
}

// ---------------------------------------------------------------- types and pointers

// GetVarTypeInfo (var V): the text of V's type.
void SPL_GetVarTypeInfo(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  TK_SPLDataType t = Deref(TypeAt(p + 4));
  std::string text = "Type=" + K_GetSPLTypeCaption(t.TypeCode);
  if (uint32_t low = t.TypeFlags & 0xFF) {
    static const std::pair<uint32_t, const char*> kLow[] = {{0x80, "PP"}, {0x40, "P"}, {0x10, "CM"},
                                                           {0x08, "UDR"}, {0x02, "V"}, {0x01, "A"}};
    text += " FT=[";
    for (auto& [bit, code] : kLow)
      if (low & bit) {
        text += code;
        break;
      }
    text += "]";
  }
  if (uint32_t high = (t.TypeFlags >> 8) & 0xFF) {
    static const std::pair<uint32_t, const char*> kHigh[] = {{0x80, "NS"}, {0x40, "OB"}, {0x20, "VA"},
                                                            {0x10, "PR"}, {0x02, "SCU"}, {0x01, "CU"}};
    text += " FC=[";
    for (auto& [bit, code] : kHigh)
      if (high & bit) {
        text += code;
        break;
      }
    text += "]";
  }
  C.ExprTop -= 12;
  PushText(C, text);
}

// PType0 (var V; var T: TypeCode): T becomes V's type; V stays.
void SPL_PType0(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_SPLDataType tv = Deref(TypeAt(p + 4));
  TK_SPLDataType tt = Deref(TypeAt(p + 16));
  if (tt.TypeCode != K_isTypeCode || tt.LowFlags() != 0) K_RaiseBadRef();
  uint8_t* dst = K_SPLCheckPtr(C, K_LoadRef(p + 12), 8);
  std::memcpy(dst, &tv, 8);
  C.ExprTop -= 12;
}

// PType (var V; var S: String): S becomes V's type name; V stays.
void SPL_PType(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_SPLDataType tv = Deref(TypeAt(p + 4));
  TK_SPLDataType ts = Deref(TypeAt(p + 16));
  if (ts.TypeCode != K_isString || ts.LowFlags() != 0) K_RaiseBadRef();
  uint8_t* dst = K_SPLCheckPtr(C, K_LoadRef(p + 12), 4);
  K_SPLCheckValue(dst, kStr);
  std::string name = K_GetSPLTypeName(tv);
  C.ExprTop -= 12;
  p3::HString h{name};
  p3::HRef nr = h.Detach();
  p3::HRef old = K_LoadRef(dst);
  K_StoreRef(dst, nr);
  if (old) p3::hstr::Release(old);
}

// TPtr0 (P: pointer; T: TypeCode): P as a pointer to T.
void SPL_TPtr0(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(28);
  TK_SPLDataType tp = TypeAt(p + 4);
  if (!(tp.TypeFlags & K_ffPointerMask)) K_RaiseBadRef();
  TK_SPLDataType t;
  std::memcpy(&t, p + 12, 8);
  if (!K_SPLValidTypeCode(t.TypeCode)) K_RaiseBadRef();
  t = AddPtr(TK_SPLDataType(t.TypeCode, t.TypeFlags & 0x00FFFFFF));
  std::memcpy(p + 4, &t, 8);
  C.ExprTop -= 16;
}

// TPtr (P: pointer; TypeName: String): P as a pointer to the named type.
void SPL_TPtr(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_SPLDataType tp = TypeAt(p + 4);
  if (!(tp.TypeFlags & K_ffPointerMask)) K_RaiseBadRef();
  p3::HRef sr = StrArg(p + 12);
  C.ExprTop -= 12;
  HeldStr s(sr);
  TK_SPLDataType t;
  try {
    t = K_GetSPLTypeCode(s.view());
  } catch (const p3::Exception&) {
    t = TK_SPLDataType(K_UnknownTypeCode, 0);
  }
  if (t.TypeCode == K_UnknownTypeCode || !K_SPLValidTypeCode(t.TypeCode))
    throw TK_SPLRunTimeError("Unknown SPL type name -> " + s.str());
  t = AddPtr(TK_SPLDataType(t.TypeCode, t.TypeFlags & 0x00FFFFFF));
  std::memcpy(p + 4, &t, 8);
}

// ---------------------------------------------------------------- user interface and host

// ShowDump (S; Level).
void SPL_ShowDump(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  p3::HRef sr = StrArg(p);
  int32_t level = IntAt(p + 12);
  C.ExprTop -= 24;
  HeldStr s(sr);
  if (C.IWatch) C.IWatch->AddInfoLine(s.str(), level);
}

// FailRun (Msg): ends the script at once with a run-time error whose message
// is Msg, so that a batch run fails (exit status 1) with the script's reason.
void SPL_FailRun(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  p3::HRef sr = StrArg(p);
  C.ExprTop -= 12;
  HeldStr s(sr);
  throw TK_SPLRunTimeError(s.str());
}

// ShowFDump (Fmt; V): the text of V (arrays too, with their own type); V freed.
void SPL_ShowFDump(TK_CSPLCont& C) {
  TK_SPLDataType t;
  int32_t size;
  uint8_t* v = AnyTop(C, 12, t, size);
  p3::HRef fr = StrArg(v - 12);
  K_SPLCheckValue(v, t);
  C.ExprTop -= size + 8 + 12;
  HeldStr fmt(fr);
  const p3::ScopeExit rel([v, t] {
    if (!K_SPLTypeIsPlain(t)) K_FreeSPLData(v, false, t);
  });
  std::string text = K_SPLValueToString(v, t, 0, fmt.view());
  if (C.IWatch) C.IWatch->AddInfoLine(text, 0);
}

// ShowEditData (var V; Caption; Options) / ShowEditDataForm (… ; FormDescr):
// 1 when the editor changed V, else 0.
void EditData(TK_CSPLCont& C, bool form) {
  const int32_t n = form ? 48 : 36;
  uint8_t* p = C.PeekExprBytes(n);
  TK_SPLDataType tv;
  uint8_t* v = VarArg(C, p, tv);
  p3::HRef cr = StrArg(p + 12);
  uint32_t options = uint32_t(IntAt(p + 24));
  int32_t formDescr = form ? IntAt(p + 36) : 0;
  K_SPLCheckValue(v, tv);
  // the form description is a data-tree object (its 4-byte reference)
  if (formDescr != 0) K_SPLCheckUDObj(p3::HRef(formDescr));
  C.ExprTop -= n - 12;
  HeldStr caption(cr);
  int32_t res = 0;
  if (auto edit = K_SPLHostHooks().EditData) res = edit(C, v, tv, caption.str(), options, formDescr) ? 1 : 0;
  PutAt(p, res, kInt);
  p3::ProcessMessages();
}
void SPL_ShowEditData(TK_CSPLCont& C) { EditData(C, false); }
void SPL_ShowEditDataForm(TK_CSPLCont& C) { EditData(C, true); }

// GetMervilHandle (Name): the host object registered under Name, else -1.
void SPL_GetMervilHandle(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  HeldStr s(StrArg(p));
  p3::THashedStringList& l = K_SPLHostObjects();
  int32_t i = l.IndexOf(s.view());
  int32_t res = i >= 0 ? int32_t(reinterpret_cast<intptr_t>(l.Objects(i))) : -1;
  PutAt(p, res, kInt);
}

// MervilNotifyFunc (F; X): F names a function the host registered; an
// unknown or null F answers 0. X is released after the call.
void SPL_MervilNotifyFunc(TK_CSPLCont& C) {
  TK_SPLDataType tx;
  int32_t sx;
  uint8_t* x = AnyTop(C, 12, tx, sx);
  if (sx != 4) K_RaiseBadRef();
  uint8_t* p = x - 12;
  int32_t f = IntAt(p);
  K_SPLCheckValue(x, tx);
  int32_t value = IntAt(x);
  C.ExprTop -= 12 + 12;
  const p3::ScopeExit rel([x, tx] {
    if (!K_SPLTypeIsPlain(tx)) K_FreeSPLData(x, false, tx);
  });
  int32_t res = 0;
  if (TK_SPLHostFunc fn = K_SPLHostFunc(f)) res = fn(value, TK_SPLDataType(tx.TypeCode, tx.TypeFlags & 0x00FFFFFF));
  C.PushInt(res);
}

void SPL_Nothing(TK_CSPLCont&) {}

std::map<int32_t, TK_SPLHostFunc>& HostFuncs() {
  static std::map<int32_t, TK_SPLHostFunc> m;
  return m;
}

}  // namespace spltree

int32_t K_RegisterSPLHostFunc(TK_SPLHostFunc func) {
  auto& m = spltree::HostFuncs();
  int32_t id = m.empty() ? 1 : m.rbegin()->first + 1;
  m[id] = func;
  return id;
}
void K_UnregisterSPLHostFunc(int32_t id) { spltree::HostFuncs().erase(id); }
TK_SPLHostFunc K_SPLHostFunc(int32_t id) {
  auto& m = spltree::HostFuncs();
  auto it = m.find(id);
  return id != 0 && it != m.end() ? it->second : nullptr;
}

void K_SPLShowInfo(TK_CSPLCont& C, const std::string& text, int32_t msgType) {
  if (C.ShowInfoProc) C.ShowInfoProc(text, msgType);
  else C.ShowInfo(text, msgType);
}

void K_FillSPLTreeSlots() {
  using namespace spltree;
  K_SetSPLRoutine(14, "GetVarTypeInfo", &SPL_GetVarTypeInfo);
  K_SetSPLRoutine(38, "StringToTN_UDBase", &SPL_UDP);
  K_SetSPLRoutine(41, "UDP", &SPL_UDP);
  K_SetSPLRoutine(48, "ShowDump", &SPL_ShowDump);
  K_SetSPLRoutine(K_FailRunSlot, "FailRun", &SPL_FailRun);
  K_SetSPLRoutine(50, "UDRP", &SPL_UDRP);
  K_SetSPLRoutine(51, "UDChildByInd", &SPL_UDChildByInd);
  K_SetSPLRoutine(52, "UDDirHigh", &SPL_UDDirHigh);
  K_SetSPLRoutine(53, "UDDirLength", &SPL_UDDirLength);
  K_SetSPLRoutine(54, "UDAddToParent", &SPL_UDAddToParent);
  K_SetSPLRoutine(55, "UDAddToOwner", &SPL_UDAddToOwner);
  K_SetSPLRoutine(57, "UDSetName", &SPL_UDSetName);
  K_SetSPLRoutine(58, "UDPutToParent", &SPL_UDPutToParent);
  K_SetSPLRoutine(62, "SetUDRef", &SPL_SetUDRef);
  K_SetSPLRoutine(64, "ShowEditData", &SPL_ShowEditData);
  K_SetSPLRoutine(65, "ShowEditDataForm", &SPL_ShowEditDataForm);
  K_SetSPLRoutine(67, "GetMervilHandle", &SPL_GetMervilHandle);
  K_SetSPLRoutine(68, "MervilNotifyFunc", &SPL_MervilNotifyFunc);
  K_SetSPLRoutine(100, "TreeViewUpdate", &SPL_TreeViewUpdate);
  K_SetSPLRoutine(101, "ShowFDump", &SPL_ShowFDump);
  K_SetSPLRoutine(108, "PField", &SPL_PField);
  K_SetSPLRoutine(160, "ExecComponent", &SPL_Nothing);
  K_SetSPLRoutine(161, "InsComponent", &SPL_Nothing);
  K_SetSPLRoutine(162, "UDCursorInit", &SPL_UDCursorInit);
  K_SetSPLRoutine(163, "BuildDPIndexes", &SPL_BuildDPIndexes);
  K_SetSPLRoutine(164, "UDFP", &SPL_UDFP);
  K_SetSPLRoutine(167, "PType0", &SPL_PType0);
  K_SetSPLRoutine(168, "TPtr0", &SPL_TPtr0);
  K_SetSPLRoutine(169, "PType", &SPL_PType);
  K_SetSPLRoutine(170, "TPtr", &SPL_TPtr);
}
