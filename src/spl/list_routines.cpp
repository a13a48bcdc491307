// Command-line, string-list, vector, set and iterator routines: the command
// parameters, native string lists and index iterators that scripts hold as
// Integer handles (handles.h), arithmetic on arrays of Double, bit sets
// of set types and combination sets. Every reference and pointer a script
// hands over is checked before use; a stale or forged handle gives the
// routine's failure value.
#include "base/bit_sets.h"
#include "base/searches.h"
#include "base/text_encodings.h"
#include "spl/list_routines.h"
#include "spl/hooks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/conditions.h"
#include "base/file_environment.h"
#include "base/index_iterator.h"
#include "base/xls_sheet.h"
#include "platform/heap.h"
#include "platform/text.h"
#include "spl/routine_args.h"
#include "spl/handles.h"
#include "spl/routine_table.h"
#include "tree/typed_values.h"
#include "tree/type_descriptors.h"
#include "tree/virtual_files.h"

const p3::TStringList& K_SPLCMDParams() {
  static const p3::TStringList empty;
  const auto& source = K_SPLCMDParamsHooks().CMDParams;
  const p3::TStringList* l = source ? source() : nullptr;
  return l ? *l : empty;
}

int64_t K_SPLMemoryBound = int64_t(4) << 30;

namespace spllists {

using splargs::Deref;

constexpr TK_SPLDataType kInt(K_isInteger, 0), kDbl(K_isDouble, 0);

// One argument on the stack: its bytes, type pair and size.
struct Val {
  uint8_t* p;
  TK_SPLDataType t;
  int32_t size;
};
// The top n values, deepest first; the top is lowered below them (their bytes
// stay readable until the next push).
void PopVals(TK_CSPLCont& C, int32_t n, Val* out) {
  int32_t top = C.ExprTop;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (top - C.ExprFloor < 8) TK_CSPLCont::RaiseUnderflow();
    TK_SPLDataType t;
    std::memcpy(&t, C.ExprStack + top - 8, 8);
    if (!K_SPLValidTypeCode(t.TypeCode)) K_RaiseBadRef();
    int32_t size = K_GetSPLTypeSize(t);
    if (size < 0 || size + 8 > top - C.ExprFloor) TK_CSPLCont::RaiseUnderflow();
    top -= size + 8;
    out[i] = Val{C.ExprStack + top, t, size};
  }
  C.ExprTop = top;
}
int32_t IntOf(const Val& v) {
  if (v.size == 1) return v.p[0];
  if (v.size == 2) {
    int16_t x;
    std::memcpy(&x, v.p, 2);
    return x;
  }
  if (v.size != 4) K_RaiseBadRef();
  int32_t x;
  std::memcpy(&x, v.p, 4);
  return x;
}
double DblOf(const Val& v) {
  if (v.size == 8 && K_GetExecType(v.t).TypeCode == K_isDouble) {
    double d;
    std::memcpy(&d, v.p, 8);
    return d;
  }
  if (v.size == 4 && K_GetExecType(v.t).TypeCode == K_isFloat) {
    float f;
    std::memcpy(&f, v.p, 4);
    return f;
  }
  return IntOf(v);
}
// The variable a var argument points to, checked for bytes.
uint8_t* VarOf(TK_CSPLCont& C, const Val& v, TK_SPLDataType& t, int64_t bytes) {
  if (v.size != 4) K_RaiseBadRef();
  t = Deref(v.t);
  return K_SPLCheckPtr(C, K_LoadRef(v.p), bytes);
}
int32_t LoadInt(const uint8_t* p) {
  int32_t x;
  std::memcpy(&x, p, 4);
  return x;
}
void StoreInt(uint8_t* p, int32_t x) { std::memcpy(p, &x, 4); }

// Releases a string taken from the stack.
struct Str {
  p3::HRef r = 0;
  Str() = default;
  explicit Str(const Val& v) {
    if (v.size != 4 || K_GetExecType(v.t).TypeCode != K_isString) throw TK_SPLRunTimeError("Wrong operand type");
    r = K_SPLCheckString(K_LoadRef(v.p));
  }
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  ~Str() {
    if (r) p3::hstr::Release(r);
  }
  std::string_view view() const { return {p3::hstr::Chars(r), size_t(p3::hstr::Length(r))}; }
};
void PushStr(TK_CSPLCont& C, std::string_view s) { C.PushStringRef(p3::hstr::New(s.data(), s.size())); }

// Releases an array taken from the stack.
struct Arr {
  TK_RArray* a = nullptr;
  Arr() = default;
  Arr(const Arr&) = delete;
  Arr& operator=(const Arr&) = delete;
  ~Arr() { TK_RArray::ARelease(a); }
  void Take(const Val& v) {
    if (!K_IsArrayType(v.t.LowFlags()) || v.size != 4) throw TK_SPLRunTimeError("Empty array or wrong operand type");
    a = K_SPLCheckRArray(K_LoadRef(v.p));
  }
};

// ---------------------------------------------------------------- command line

// GetCMDLinePar (Name: String; Index: Integer): String.
void SPL_GetCMDLinePar(TK_CSPLCont& C) {
  Val v[2];
  PopVals(C, 2, v);
  Str name(v[0]);
  int32_t ind = IntOf(v[1]);
  const p3::TStringList& l = K_SPLCMDParams();
  // Get raises the list's index error for an index past the end
  PushStr(C, ind < 0 ? l.Values(name.view()) : l.Get(ind));
}

// ---------------------------------------------------------------- string lists

// The bytes the script-held lists take, as last counted per list, and their
// sum: a list's lines count against the script's memory bound together with
// the system heap's live blocks.
struct ListBytes {
  std::unordered_map<const p3::TStringList*, int64_t> of;
  int64_t total = 0;
};
ListBytes& Counted() {
  static ListBytes b;
  return b;
}
int64_t LineBytes(std::string_view s) { return int64_t(s.size()) + 32; }
int64_t CountBytes(const p3::TStringList& l) {
  int64_t n = 0;
  for (int32_t i = 0; i < l.Count(); ++i) n += LineBytes(l[i]);
  return n;
}
// Records that l takes bytes; EOutOfMemory (and nothing recorded) when the
// lists and the heap together would pass the bound.
void Account(const p3::TStringList* l, int64_t bytes) {
  ListBytes& c = Counted();
  auto it = c.of.find(l);
  const int64_t old = it == c.of.end() ? 0 : it->second;
  const int64_t total = c.total - old + bytes;
  if (bytes > old && total + int64_t(p3::HeapGetStats().liveBytes) > K_SPLMemoryBound)
    throw p3::EOutOfMemory("Out of memory: the script's string lists pass its memory bound");
  c.total = total;
  c.of[l] = bytes;
}
int64_t AccountedBytes(const p3::TStringList* l) {
  auto it = Counted().of.find(l);
  return it == Counted().of.end() ? 0 : it->second;
}
// After a change made in one piece: the list counted again; over the bound
// it is emptied before the error.
void Recount(p3::TStringList& l) {
  try {
    Account(&l, CountBytes(l));
  } catch (...) {
    l.Clear();
    Account(&l, 0);
    throw;
  }
}

void FreeStringList(void* p) {
  auto* l = static_cast<p3::TStringList*>(p);
  ListBytes& c = Counted();
  auto it = c.of.find(l);
  if (it != c.of.end()) {
    c.total -= it->second;
    c.of.erase(it);
  }
  delete l;
}
void FreeIterator(void* p) { delete static_cast<TK_IndIterator*>(p); }

p3::TStringList* ListOf(int32_t h) {
  return static_cast<p3::TStringList*>(K_SPLHandles().Get(h, TK_SPLHandleKind::StringList));
}

// The list in the variable a var argument points to: created when the
// variable holds 0; null for a stale or forged handle.
p3::TStringList* ListInVar(TK_CSPLCont& C, const Val& v, bool& created) {
  TK_SPLDataType t;
  uint8_t* var = VarOf(C, v, t, 4);
  int32_t h = LoadInt(var);
  created = h == 0;
  if (created) {
    h = K_SPLNewStringList();
    StoreInt(var, h);
  }
  return ListOf(h);
}

// StringsAdd (var SL: Integer; S: String): Integer.
void SPL_StringsAdd(TK_CSPLCont& C) {
  Val v[2];
  PopVals(C, 2, v);
  Str s(v[1]);
  bool created;
  p3::TStringList* l = ListInVar(C, v[0], created);
  int32_t res = -1;
  if (l) {
    Account(l, AccountedBytes(l) + LineBytes(s.view()));
    l->Add(std::string(s.view()));
    res = l->Count();
  }
  C.PushInt(res);
}

// StringsSet (SL, Ind: Integer; S: String): Integer.
void SPL_StringsSet(TK_CSPLCont& C) {
  Val v[3];
  PopVals(C, 3, v);
  Str s(v[2]);
  p3::TStringList* l = ListOf(IntOf(v[0]));
  int32_t ind = IntOf(v[1]), res = -1;
  if (l) {
    if (ind < 0) {
      l->SetText(s.view());
      Recount(*l);
    } else if (ind < l->Count()) {
      Account(l, AccountedBytes(l) - LineBytes((*l)[ind]) + LineBytes(s.view()));
      l->Put(ind, std::string(s.view()));
    }
    res = l->Count();
  }
  C.PushInt(res);
}

// StringsDel (SL, Ind: Integer): Integer.
void SPL_StringsDel(TK_CSPLCont& C) {
  Val v[2];
  PopVals(C, 2, v);
  p3::TStringList* l = ListOf(IntOf(v[0]));
  int32_t ind = IntOf(v[1]), res = -1;
  if (l) {
    if (ind < 0) {
      l->Clear();
      Account(l, 0);
    } else if (ind < l->Count()) {
      Account(l, std::max<int64_t>(0, AccountedBytes(l) - LineBytes((*l)[ind])));
      l->Delete(ind);
    }
    res = l->Count();
  }
  C.PushInt(res);
}

// StringsGet (SL, Ind: Integer): String.
void SPL_StringsGet(TK_CSPLCont& C) {
  Val v[2];
  PopVals(C, 2, v);
  p3::TStringList* l = ListOf(IntOf(v[0]));
  int32_t ind = IntOf(v[1]);
  if (l && ind >= 0 && ind < l->Count())
    PushStr(C, (*l)[ind]);
  else
    C.PushStringRef(0);
}

// StringsLength (SL: Integer): Integer.
void SPL_StringsLength(TK_CSPLCont& C) {
  Val v[1];
  PopVals(C, 1, v);
  p3::TStringList* l = ListOf(IntOf(v[0]));
  C.PushInt(l ? l->Count() : -1);
}

bool IsXlsName(std::string_view name) {
  return name.size() >= 4 && p3::SameText(name.substr(name.size() - 4), ".xls");
}

// StringsLoad (var SL: Integer; FileName: String): Integer.
void SPL_StringsLoad(TK_CSPLCont& C) {
  Val v[2];
  PopVals(C, 2, v);
  Str file(v[1]);
  bool created;
  p3::TStringList* l = ListInVar(C, v[0], created);
  if (!l) {
    C.PushInt(-1);
    return;
  }
  l->Clear();
  std::string name = K_ExpandFileName(file.view());
  int32_t res = -1;
  if (!name.empty() && K_VFileExists(name)) {
    if (IsXlsName(name)) {
      // the text sheet 1 gives when copied, read without the clipboard
      N_ExcelSheetLines(name, 1, *l);
    } else {
      // a byte-order mark selects the decoding (UTF-8, UTF-16) and goes
      std::string text;
      if (K_VFLoadText(text, name, nullptr, {})) l->SetText(K_DecodeMarkedText(std::move(text)));
    }
    Recount(*l);
    res = l->Count();
  }
  C.PushInt(res);
}

// StringsSave (SL: Integer; FileName: String; Encoding: Byte): Integer.
void SPL_StringsSave(TK_CSPLCont& C) {
  Val v[3];
  PopVals(C, 3, v);
  Str file(v[1]);
  p3::TStringList* l = ListOf(IntOf(v[0]));
  int32_t enc = IntOf(v[2]), res = -1;
  if (l && enc >= 0 && enc <= 3) {
    try {
      if (K_SaveStringsToTextFile(K_ExpandFileName(file.view()), *l, uint8_t(enc))) res = 0;
    } catch (const p3::Exception&) {
      res = -1;  // a file that cannot be written is a failure, not an error
    }
  }
  C.PushInt(res);
}

// Free (Obj: Integer): a string list or an index iterator; anything else is
// ignored.
void SPL_Free(TK_CSPLCont& C) {
  Val v[1];
  PopVals(C, 1, v);
  int32_t h = IntOf(v[0]);
  TK_SPLHandleTable& t = K_SPLHandles();
  TK_SPLHandleKind k = t.KindOf(h);
  if (k == TK_SPLHandleKind::StringList || k == TK_SPLHandleKind::IndIterator) t.Free(h, k);
}

// ---------------------------------------------------------------- double vectors

// The doubles of an array argument (null for a null array).
struct DVec {
  Arr arr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  void Take(const Val& v) {
    arr.Take(v);
    if (!arr.a) return;
    TK_SPLDataType et = K_GetExecType(arr.a->ElemType());
    if (et.TypeCode != K_isDouble || (et.TypeFlags & 0xFF) || arr.a->ElemSize != 8)
      throw TK_SPLRunTimeError("Empty array or wrong operand type");
    data = static_cast<uint8_t*>(arr.a->FirstElemPtr());
    len = data ? arr.a->ALength() : 0;
  }
  double At(int64_t i) const {
    double d;
    std::memcpy(&d, data + i * 8, 8);
    return d;
  }
  void Put(int64_t i, double d) { std::memcpy(data + i * 8, &d, 8); }
};
int32_t MinLen(std::initializer_list<int32_t> l) {
  int32_t n = INT32_MAX;
  for (int32_t x : l) n = std::min(n, x);
  return std::max(n, 0);
}

// DVAddExpr (R, V, C: arrays; K, M: Double): R[i] = M * (K * C[i] + V[i]).
void SPL_DVAddExpr(TK_CSPLCont& C) {
  Val v[5];
  PopVals(C, 5, v);
  DVec r, x, c;
  r.Take(v[0]);
  x.Take(v[1]);
  c.Take(v[2]);
  double k = DblOf(v[3]), m = DblOf(v[4]);
  int32_t n = c.arr.a ? MinLen({r.len, x.len, c.len}) : MinLen({r.len, x.len});
  if (c.arr.a)
    for (int32_t i = 0; i < n; ++i) r.Put(i, m * (k * c.At(i) + x.At(i)));
  else
    for (int32_t i = 0; i < n; ++i) r.Put(i, m * (k + x.At(i)));
}

// DVMultExpr (R, V1, V2: arrays; X: Double): R[i] = X * V1[i] * V2[i].
void SPL_DVMultExpr(TK_CSPLCont& C) {
  Val v[4];
  PopVals(C, 4, v);
  DVec r, a, b;
  r.Take(v[0]);
  a.Take(v[1]);
  b.Take(v[2]);
  double x = DblOf(v[3]);
  int32_t n = MinLen({r.len, a.len, b.len});
  for (int32_t i = 0; i < n; ++i) r.Put(i, x * a.At(i) * b.At(i));
}

// DVMultExprE (R, V1: arrays; Off1: Integer; V2: array; Off2: Integer; X: Double).
void SPL_DVMultExprE(TK_CSPLCont& C) {
  Val v[6];
  PopVals(C, 6, v);
  DVec r, a, b;
  r.Take(v[0]);
  a.Take(v[1]);
  b.Take(v[3]);
  int32_t off1 = IntOf(v[2]), off2 = IntOf(v[4]);
  double x = DblOf(v[5]);
  if (off1 < 0 || off2 < 0) throw p3::ERangeError();
  int32_t n = MinLen({r.len, a.len - off1, b.len - off2});
  for (int32_t i = 0; i < n; ++i) r.Put(i, x * a.At(int64_t(off1) + i) * b.At(int64_t(off2) + i));
}

// DVDivExpr (R, V1, V2: arrays; X: Double): R[i] = X * V1[i] / V2[i], 0 where V2[i] is 0.
void SPL_DVDivExpr(TK_CSPLCont& C) {
  Val v[4];
  PopVals(C, 4, v);
  DVec r, a, b;
  r.Take(v[0]);
  a.Take(v[1]);
  b.Take(v[2]);
  double x = DblOf(v[3]);
  int32_t n = MinLen({r.len, a.len, b.len});
  for (int32_t i = 0; i < n; ++i) {
    double d = b.At(i);
    r.Put(i, d == 0 ? 0.0 : x * a.At(i) / d);
  }
}

// DVCUSumExpr (R, V: arrays; X: Double): R[i] = X * (V[0] + ... + V[i]).
void SPL_DVCUSumExpr(TK_CSPLCont& C) {
  Val v[3];
  PopVals(C, 3, v);
  DVec r, a;
  r.Take(v[0]);
  a.Take(v[1]);
  double x = DblOf(v[2]), sum = 0;
  int32_t n = MinLen({r.len, a.len});
  for (int32_t i = 0; i < n; ++i) {
    sum += a.At(i);  // read before R[i] is written: R may be V
    r.Put(i, x * sum);
  }
}

// DVAbsExpr (R, V: arrays; X: Double): R[i] = X * |V[i]|.
void SPL_DVAbsExpr(TK_CSPLCont& C) {
  Val v[3];
  PopVals(C, 3, v);
  DVec r, a;
  r.Take(v[0]);
  a.Take(v[1]);
  double x = DblOf(v[2]);
  int32_t n = MinLen({r.len, a.len});
  for (int32_t i = 0; i < n; ++i) r.Put(i, x * std::fabs(a.At(i)));
}

// DVSum (V: array): Double.
void SPL_DVSum(TK_CSPLCont& C) {
  Val v[1];
  PopVals(C, 1, v);
  DVec a;
  a.Take(v[0]);
  double s = 0;
  for (int32_t i = 0; i < a.len; ++i) s += a.At(i);
  C.PushDouble(s, kDbl);
}

// DVIndOfMax (V: array): Integer; 0 for fewer than two elements.
void SPL_DVIndOfMax(TK_CSPLCont& C) {
  Val v[1];
  PopVals(C, 1, v);
  DVec a;
  a.Take(v[0]);
  int32_t best = 0;
  for (int32_t i = 1; i < a.len; ++i)
    if (a.At(i) > a.At(best)) best = i;
  C.PushInt(best, kInt);
}

// DVIndOfInterval (V: ascending bounds; X: Double): Integer.
void SPL_DVIndOfInterval(TK_CSPLCont& C) {
  Val v[2];
  PopVals(C, 2, v);
  DVec a;
  a.Take(v[0]);
  double x = DblOf(v[1]);
  int32_t res = 0;
  if (a.len > 0) {
    if (reinterpret_cast<uintptr_t>(a.data) % alignof(double) == 0) {
      res = K_DVIndOfInterval(reinterpret_cast<const double*>(a.data), a.len - 1, 8, x);
    } else {  // elements after an attributes block of odd size
      std::vector<double> copy(size_t(a.len));
      std::memcpy(copy.data(), a.data, copy.size() * 8);
      res = K_DVIndOfInterval(copy.data(), a.len - 1, 8, x);
    }
  }
  C.PushInt(res, kInt);
}

// ---------------------------------------------------------------- bit sets

// A set type: a type pair without array or pointer bits naming a set
// descriptor; N its elements, Bytes the bytes they take.
struct SetType {
  bool ok = false;
  int32_t n = 0, bytes = 0, size = 0;
};
SetType SetTypeOf(TK_SPLDataType t) {
  SetType s;
  if ((t.TypeFlags & 0xFF) != 0) return s;
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  if (!d || d->DataType != K_fdtSet) return s;
  s.n = d->NFields;
  s.bytes = (s.n + 7) / 8;
  s.size = K_GetSPLTypeSize(TK_SPLDataType(t.TypeCode, 0));
  s.ok = s.size >= s.bytes;
  return s;
}

// Two type pairs of one set type (flags above the low byte do not count).
bool SameSetType(TK_SPLDataType a, TK_SPLDataType b) {
  return a.TypeCode == b.TypeCode && SetTypeOf(a).ok && SetTypeOf(b).ok;
}

// SetOR / SetAND / SetClear (var D; A, B): Integer.
void SetOpRoutine(TK_CSPLCont& C, int32_t op) {
  Val v[3];
  PopVals(C, 3, v);
  TK_SPLDataType td;
  if (v[0].size != 4) K_RaiseBadRef();
  td = Deref(v[0].t);
  SetType s = SetTypeOf(v[1].t);
  int32_t res = -1;
  if (s.ok && SameSetType(v[1].t, v[2].t) && SameSetType(v[1].t, td) && v[1].size >= s.bytes &&
      v[2].size >= s.bytes) {
    uint8_t* d = K_SPLCheckPtr(C, K_LoadRef(v[0].p), s.bytes);
    K_SetOp(d, v[1].p, v[2].p, op, s.n);
    res = 0;
  }
  C.PushInt(res, kInt);
}
void SPL_SetOR(TK_CSPLCont& C) { SetOpRoutine(C, 0); }
void SPL_SetAND(TK_CSPLCont& C) { SetOpRoutine(C, 2); }
void SPL_SetClear(TK_CSPLCont& C) { SetOpRoutine(C, 1); }

// Bit i of a set of n elements.
inline bool Bit(const uint8_t* s, int32_t i) { return s[i >> 3] & (1u << (i & 7)); }

// SetEQ / SetLE (A, B): 0 when A = B (A within B), else -1.
void SetCmpRoutine(TK_CSPLCont& C, bool within) {
  Val v[2];
  PopVals(C, 2, v);
  SetType s = SetTypeOf(v[0].t);
  int32_t res = -1;
  if (s.ok && SameSetType(v[0].t, v[1].t) && v[0].size >= s.bytes && v[1].size >= s.bytes) {
    res = 0;
    for (int32_t i = 0; i < s.n && res == 0; ++i) {
      bool a = Bit(v[0].p, i), b = Bit(v[1].p, i);
      if (within ? (a && !b) : (a != b)) res = -1;
    }
  }
  C.PushInt(res, kInt);
}
void SPL_SetEQ(TK_CSPLCont& C) { SetCmpRoutine(C, false); }
void SPL_SetLE(TK_CSPLCont& C) { SetCmpRoutine(C, true); }

// Stores a into the array variable at place, releasing what it held.
void StoreArrayVar(uint8_t* place, TK_RArray* a) {
  TK_RArray* old = K_SPLCheckRArray(K_LoadRef(place));
  p3::HRef r = p3::HeapRef(a);
  std::memcpy(place, &r, 4);
  TK_RArray::ARelease(old);
}

// SetToInds (var Inds: arrayof Integer; S: set): Integer.
void SPL_SetToInds(TK_CSPLCont& C) {
  Val v[2];
  PopVals(C, 2, v);
  TK_SPLDataType ti;
  uint8_t* place = VarOf(C, v[0], ti, 4);
  SetType s = SetTypeOf(v[1].t);
  // the variable must be an Integer array variable: another array type
  // would be handed elements of the wrong size
  TK_SPLDataType ei = K_GetExecType(TK_SPLDataType(ti.TypeCode, 0));
  if (!s.ok || v[1].size < s.bytes || ei.TypeCode != K_isInteger || !K_IsArrayType(ti.TypeFlags) ||
      (ti.TypeFlags & K_ffPointerMask)) {
    C.PushInt(-1, kInt);
    return;
  }
  K_SPLCheckRArray(K_LoadRef(place));  // the variable holds an array or nil
  int32_t count = K_SetToInds(nullptr, v[1].p, s.n, 4, 0);
  TK_RArray* a = count > 0 ? K_RCreateByTypeCode(count, 0, kInt) : nullptr;
  if (a) K_SetToInds(a->FirstElemPtr(), v[1].p, s.n, 4, 0);
  StoreArrayVar(place, a);
  C.PushInt(count, kInt);
}

// ---------------------------------------------------------------- iterator

// CreateIndIterator: a new iterator, its handle typed as "TK_IndIterator".
// The type is looked up on every call: units compiled again give it a new
// code, and a kept code could name a freed descriptor.
void SPL_CreateIndIterator(TK_CSPLCont& C) {
  TK_SPLDataType type;
  try {
    type = K_GetExtSPLTypeCode("TK_IndIterator");
  } catch (const p3::Exception&) {
    throw TK_SPLRunTimeError("Unknown SPL type name -> TK_IndIterator");
  }
  // the handle is 4 bytes: a type of another size would break the stack
  if (K_GetSPLTypeSize(type) != 4) throw TK_SPLRunTimeError("Unknown SPL type name -> TK_IndIterator");
  int32_t h = K_SPLHandles().Add(TK_SPLHandleKind::IndIterator, new TK_IndIterator, &FreeIterator);
  C.PushInt(h, type);
}

TK_IndIterator* IterOf(const Val& v) {
  if (v.size != 4) K_RaiseBadRef();
  return static_cast<TK_IndIterator*>(K_SPLHandles().Get(LoadInt(v.p), TK_SPLHandleKind::IndIterator));
}

// AddIIDim (It; PVar: ^Integer; Size: Integer).
void SPL_AddIIDim(TK_CSPLCont& C) {
  Val v[3];
  PopVals(C, 3, v);
  TK_IndIterator* it = IterOf(v[0]);
  TK_SPLDataType tv;
  uint8_t* var = VarOf(C, v[1], tv, 4);
  int32_t size = IntOf(v[2]);
  if (it) it->AddDimension(reinterpret_cast<int32_t*>(var), size);
}

// PrepIILoop (It; N, Seed: Integer).
void SPL_PrepIILoop(TK_CSPLCont& C) {
  Val v[3];
  PopVals(C, 3, v);
  TK_IndIterator* it = IterOf(v[0]);
  int32_t n = IntOf(v[1]), seed = IntOf(v[2]);
  if (n < 0 || n > (1 << 26)) throw p3::ERangeError();
  if (it) it->PrepareLoop(n, seed);
}

// GetNextIInds (It): the next tuple into the dimensions' variables. The
// variables were given by earlier calls: each is checked again, since the
// frame that held it may be gone.
void SPL_GetNextIInds(TK_CSPLCont& C) {
  Val v[1];
  PopVals(C, 1, v);
  TK_IndIterator* it = IterOf(v[0]);
  if (!it) return;
  for (int32_t k = 0; k < it->DimCount; ++k) K_SPLCheckPtr(C, p3::HeapRef(it->IndVars[k].get()), 4);
  it->GetNextIndexes();
}

// ---------------------------------------------------------------- combination sets

// The number of K-element subsets of N elements as the product of
// (N - i) / (m - i), m = min(K, N - K), in doubles: 1 for K = 0 and K > N.
int32_t CNKCount(int32_t n, int32_t k) {
  int32_t m = std::min(k, n - k);
  double c = 1;
  for (int32_t i = 0; i < m; ++i) c = c * double(n - i) / double(m - i);
  c = std::round(c);
  if (!(c <= double(INT32_MAX))) throw p3::ERangeError();
  return int32_t(c);
}
// Combination arrays larger than this are refused rather than allocated.
constexpr int64_t kMaxCNKBytes = int64_t(1) << 28;

// BuildCNKSets (var A: arrayof set; K: Integer).
void SPL_BuildCNKSets(TK_CSPLCont& C) {
  Val v[2];
  PopVals(C, 2, v);
  TK_SPLDataType ta;
  uint8_t* place = VarOf(C, v[0], ta, 4);
  int32_t k = IntOf(v[1]);
  if (!K_IsArrayType(ta.TypeFlags) || (ta.TypeFlags & K_ffPointerMask)) return;  // no array variable
  K_SPLCheckRArray(K_LoadRef(place));
  TK_RArray* a = nullptr;
  {
    TK_SPLDataType et(ta.TypeCode, ta.TypeFlags & ~uint32_t(0xFF));
    SetType s = SetTypeOf(et);
    if (s.ok) {
      int32_t count = CNKCount(s.n, k);
      if (int64_t(count) * std::max(s.size, 1) > kMaxCNKBytes) throw p3::ERangeError();
      a = K_RCreateByTypeCode(count, 0, et);
      // K = 0 and K > N leave the one empty set
      if (a && k >= 1 && k <= s.n) K_BuildCombinations(a->FirstElemPtr(), s.size, s.n, k);
    }
  }
  StoreArrayVar(place, a);
}

// ClearSetsBySets (A, B: arrays of one set type; Mode: Byte): Integer.
void SPL_ClearSetsBySets(TK_CSPLCont& C) {
  Val v[3];
  PopVals(C, 3, v);
  Arr a, b;
  a.Take(v[0]);
  b.Take(v[1]);
  int32_t mode = IntOf(v[2]);
  auto elemType = [](const Arr& x, const Val& val) {
    return x.a ? x.a->ElemType() : TK_SPLDataType(val.t.TypeCode, val.t.TypeFlags & ~uint32_t(0xFF));
  };
  TK_SPLDataType ea = elemType(a, v[0]), eb = elemType(b, v[1]);
  SetType s = SetTypeOf(ea);
  if (!s.ok || !SameSetType(ea, eb) || (a.a && a.a->ElemSize != s.size) || (b.a && b.a->ElemSize != s.size)) {
    C.PushInt(-1, kInt);
    return;
  }
  int32_t na = TK_RArray::ALength(a.a), nb = TK_RArray::ALength(b.a);
  if ((mode != 0 && mode != 1) || na == 0) {
    C.PushInt(na, kInt);
    return;
  }
  std::vector<int32_t> keep(size_t(na), 0);
  int32_t count = K_SelectSetsByCondition(keep.data(), a.a->FirstElemPtr(), s.size, na,
                                          TK_RArray::FirstElemPtr(b.a), s.size, nb, s.n,
                                          mode == 0 ? &K_SetNotContains : &K_SetDisjoint);
  uint8_t* base = static_cast<uint8_t*>(a.a->FirstElemPtr());
  for (int32_t i = 0; i < count; ++i)
    if (keep[size_t(i)] != i)
      std::memmove(base + int64_t(i) * s.size, base + int64_t(keep[size_t(i)]) * s.size, size_t(s.size));
  a.a->ASetLength(count);
  C.PushInt(count, kInt);
}

}  // namespace spllists

int32_t K_SPLNewStringList() {
  return K_SPLHandles().Add(TK_SPLHandleKind::StringList, new p3::TStringList, &spllists::FreeStringList);
}

p3::TStringList* K_SPLStringList(int32_t handle) { return spllists::ListOf(handle); }

void K_FillSPLListSlots() {
  // The archive and atlas routines reach script-held string lists through
  // these two.
  TK_SPLStringsHooks strings = K_SPLStringsHooks();
  strings.Get = &K_SPLStringList;
  strings.Create = &K_SPLNewStringList;
  K_SetSPLStringsHooks(strings);
  using namespace spllists;
  K_SetSPLRoutine(141, "GetCMDLinePar", &SPL_GetCMDLinePar);
  K_SetSPLRoutine(142, "StringsAdd", &SPL_StringsAdd);
  K_SetSPLRoutine(143, "StringsSet", &SPL_StringsSet);
  K_SetSPLRoutine(144, "StringsDel", &SPL_StringsDel);
  K_SetSPLRoutine(145, "StringsGet", &SPL_StringsGet);
  K_SetSPLRoutine(146, "StringsLength", &SPL_StringsLength);
  K_SetSPLRoutine(147, "StringsLoad", &SPL_StringsLoad);
  K_SetSPLRoutine(148, "StringsSave", &SPL_StringsSave);
  K_SetSPLRoutine(149, "Free", &SPL_Free);
  K_SetSPLRoutine(150, "DVAddExpr", &SPL_DVAddExpr);
  K_SetSPLRoutine(151, "DVMultExpr", &SPL_DVMultExpr);
  K_SetSPLRoutine(152, "DVDivExpr", &SPL_DVDivExpr);
  K_SetSPLRoutine(153, "DVCUSumExpr", &SPL_DVCUSumExpr);
  K_SetSPLRoutine(154, "DVAbsExpr", &SPL_DVAbsExpr);
  K_SetSPLRoutine(155, "DVSum", &SPL_DVSum);
  K_SetSPLRoutine(156, "DVIndOfMax", &SPL_DVIndOfMax);
  K_SetSPLRoutine(157, "DVMultExprE", &SPL_DVMultExprE);
  K_SetSPLRoutine(158, "DVIndOfInterval", &SPL_DVIndOfInterval);
  K_SetSPLRoutine(171, "SetOR", &SPL_SetOR);
  K_SetSPLRoutine(172, "SetAND", &SPL_SetAND);
  K_SetSPLRoutine(173, "SetClear", &SPL_SetClear);
  K_SetSPLRoutine(174, "SetEQ", &SPL_SetEQ);
  K_SetSPLRoutine(175, "SetLE", &SPL_SetLE);
  K_SetSPLRoutine(176, "SetToInds", &SPL_SetToInds);
  K_SetSPLRoutine(186, "CreateIndIterator", &SPL_CreateIndIterator);
  K_SetSPLRoutine(187, "AddIIDim", &SPL_AddIIDim);
  K_SetSPLRoutine(188, "PrepIILoop", &SPL_PrepIILoop);
  K_SetSPLRoutine(189, "GetNextIInds", &SPL_GetNextIInds);
  K_SetSPLRoutine(190, "BuildCNKSets", &SPL_BuildCNKSets);
  K_SetSPLRoutine(191, "ClearSetsBySets", &SPL_ClearSetsBySets);
}
