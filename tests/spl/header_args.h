// Arguments of a built-in routine pushed straight from its header, for the
// conformance tests that run every declared body: a minimal valid value of
// each declared type (variables, arrays and record-array objects made
// here), and the release of all of them after the call. Used by the header
// unit's conformance test and the drawing side's slot conformance test.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "spl/context.h"
#include "tree/objects.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace p3test {

struct HeaderArgs {
  // What one pushed argument holds, so it can be released afterwards.
  struct VarBlock {
    uint8_t* p;
    TK_SPLDataType type;  // the variable's type
  };
  std::vector<VarBlock> vars;
  std::vector<TN_UDBase*> objects;  // one use of each held here, per routine
  bool withChild = false;
  TK_UDFieldsDescr* recordType = nullptr;  // the object arguments' records, when set

  // Frees the variables and the objects made for the last call.
  void Release() {
    for (VarBlock& v : vars) {
      TK_SPLDataType t = K_GetExecType(v.type);
      // object references a routine stored are counted ones
      if (t.TypeCode != K_isUndef) K_FreeSPLData(v.p, true, v.type);
      p3::HeapFree(v.p);
    }
    vars.clear();
    for (TN_UDBase* o : objects) TN_UDBase::ReleaseRef(o);
    objects.clear();
  }

  // Pushes a minimal valid argument of the declared type.
  void Push(TK_CSPLCont& c, TK_SPLDataType t, int32_t intValue, const std::string& text) {
    // a variable or array of any type: an Integer one
    if (t.TypeCode == K_isUndef && (t.TypeFlags & 0xFF)) t.TypeCode = K_isInteger;
    TK_SPLDataType e = K_GetExecType(t);
    const uint32_t low = t.TypeFlags & 0xFF;
    if (t.TypeFlags & K_ffPointerMask) {
      // a variable of the pointed-to type, zeroed
      TK_SPLDataType d(t.TypeCode, (t.TypeFlags - K_ffPointer) & 0x00FFFFFF);
      int32_t size = std::max(K_GetSPLTypeSize(d), 16);
      auto* p = static_cast<uint8_t*>(p3::HeapAllocZero(size_t(size)));
      vars.push_back({p, d});
      p3::HRef r = p3::HeapRef(p);
      c.PushPlain(&r, 4, t);
    } else if (K_IsArrayType(low)) {
      TK_SPLDataType et(t.TypeCode, t.TypeFlags & ~uint32_t(0xFF));
      TK_RArray* a = K_RCreateByTypeCode(2, 0, et);
      if (K_GetExecType(et).TypeCode == K_isDouble)
        for (int32_t i = 0; i < 2; ++i) {
          double one = 1;
          std::memcpy(a->ElemPtr(i), &one, 8);
        }
      p3::HRef r = p3::HeapRef(a);
      c.PushPlain(&r, 4, t);
    } else if (e.TypeCode == K_isString) {
      c.PushStringRef(p3::hstr::New(text.data(), text.size()));
    } else if (e.TypeCode == K_isUndef) {
      c.PushInt(intValue);  // any value: an Integer
    } else if (e.TypeCode == K_isDouble) {
      c.PushDouble(1, t);
    } else if (e.TypeCode == K_isFloat) {
      float one = 1;
      c.PushPlain(&one, 4, t);
    } else if (e.TypeCode == K_isTypeCode) {
      TK_SPLDataType code(K_isInteger, 0);
      c.PushPlain(&code, 8, t);
    } else if (e.TypeCode == K_isUDRef) {
      // a record-array object of its own: what most routines taking an
      // object need
      TK_UDRArray* o = recordType
                           ? K_CreateUDByTypeCode(1, K_UDRArrayCI, false, TK_SPLDataType(recordType->TypeCode(), 0))
                           : new TK_UDRArray;
      o->ObjName = "Obj" + std::to_string(objects.size());
      o->RefCounter = 1;
      if (withChild) {
        auto* kid = new TN_UDBase;
        kid->ObjName = "Kid";
        o->AddOneChild(kid);
      }
      objects.push_back(o);
      p3::HRef r = p3::HeapRef(o);
      c.PushPlain(&r, 4, t);
    } else {
      int32_t size = K_GetSPLTypeSize(t);
      ASSERT_GE(size, 0);
      std::vector<uint8_t> zero(size_t(size), 0);
      if (size >= 4) std::memcpy(zero.data(), &intValue, 4);
      else if (size > 0) zero[0] = uint8_t(intValue);
      c.PushPlain(zero.data(), size, t);
    }
  }
};

}  // namespace p3test
