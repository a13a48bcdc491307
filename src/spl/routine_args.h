// Readers of the arguments a built-in routine finds on the expression stack:
// values and type pairs read by layout, the pointer level of a type, checked
// string and object arguments, and the string a routine owns once it has
// taken it off the stack. The routine libraries of tree_routines, archive_routines,
// memory_routines and list_routines read their arguments through them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/managed.h"
#include "spl/context.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"

namespace splargs {

// The type pair and the 4-byte integer at p (stack bytes may be unaligned).
inline TK_SPLDataType TypeAt(const uint8_t* p) {
  TK_SPLDataType t;
  std::memcpy(&t, p, 8);
  return t;
}
inline int32_t IntAt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A type less one pointer level (the integer-overflow error without one).
inline TK_SPLDataType Deref(TK_SPLDataType t) {
  if (!(t.TypeFlags & K_ffPointerMask)) throw p3::EIntOverflow();
  t.TypeFlags = (t.TypeFlags - K_ffPointer) & 0x00FFFFFF;
  return t;
}
// A type with one pointer level more (the integer-overflow error at the last).
inline TK_SPLDataType AddPtr(TK_SPLDataType t) {
  if ((t.TypeFlags & K_ffPointerMask) == K_ffPointerMask) throw p3::EIntOverflow();
  t.TypeFlags += K_ffPointer;
  return t;
}

// A String argument read by layout at entry (value then type pair), checked.
inline p3::HRef StrArg(const uint8_t* entry) {
  TK_SPLDataType t = TypeAt(entry + 4);
  if (t.TypeCode != K_isString || t.LowFlags() != 0) K_RaiseBadRef();
  return K_SPLCheckString(K_LoadRef(entry));
}
// A data-tree reference argument: an object or a class instance, checked.
inline TN_UDBase* ObjArg(const uint8_t* entry) {
  TK_SPLDataType t = K_GetExecType(TypeAt(entry + 4));
  if (!((t.TypeCode == K_isUDRef && t.LowFlags() == 0) || t.LowFlags() == K_ffClassInst)) K_RaiseBadRef();
  return K_SPLCheckUDObj(K_LoadRef(entry));
}

// A string the routine took from the stack; released when the body ends,
// however it ends. Bodies check every argument first and take ownership only
// after lowering the stack top: while a value is still on the stack, the
// unwinding after a run-time error releases it.
struct HeldStr {
  p3::HRef r = 0;
  HeldStr() = default;
  explicit HeldStr(p3::HRef ref) : r(ref) {}
  HeldStr(const HeldStr&) = delete;
  HeldStr& operator=(const HeldStr&) = delete;
  ~HeldStr() {
    if (r) p3::hstr::Release(r);
  }
  std::string_view view() const {
    return r ? std::string_view(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))) : std::string_view();
  }
  std::string str() const { return std::string(view()); }
};

}  // namespace splargs
