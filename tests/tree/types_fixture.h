// Shared fixture of the type-system tests: registers the descriptor class,
// builds descriptors under one holder node that the test frees, and checks
// that a test leaves no system-heap block behind.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/heap.h"
#include "tree/record_array.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"
#include "tree/objects.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"

// Type pairs of the base types most tests use.
inline constexpr TK_SPLDataType kInt{K_isInteger, 0};
inline constexpr TK_SPLDataType kDbl{K_isDouble, 0};
inline constexpr TK_SPLDataType kStr{K_isString, 0};

struct FieldDef {
  const char* name;
  TK_SPLDataType type;
  int32_t pos = -1;
  int32_t size = -1;
};

struct TypesTest : ::testing::Test {
  p3::HeapStats before;
  TN_UDBase* holder = nullptr;  // keeps every descriptor a test builds

  void SetUp() override {
    K_AUDTreeInit();
    K_RegisterFieldsDescrClass();
    K_CreateSPLTypeLists();
    K_ClearRAInitFuncs();
    before = p3::HeapGetStats();
    holder = new TN_UDBase;
    holder->RefCounter = 1;
  }
  void TearDown() override {
    K_CreateSPLTypeLists();
    K_ClearRAInitFuncs();
    TN_UDBase::ReleaseRef(holder);
    p3::HeapStats after = p3::HeapGetStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks) << "system heap blocks leaked";
    EXPECT_EQ(after.liveBytes, before.liveBytes);
  }

  // A descriptor of the given kind with the given fields, held by the test
  // and entered in the SPL type list under its name.
  TK_UDFieldsDescr* Type(const std::string& name, std::initializer_list<FieldDef> fields,
                         uint8_t kind = K_fdtRecord) {
    auto* d = new TK_UDFieldsDescr;
    d->ObjName = name;
    d->DataType = kind;
    holder->AddOneChild(d);
    for (const FieldDef& f : fields) d->AddField(f.name, f.type, f.pos, f.size);
    d->EndFields();
    K_AddSPLType(d);
    return d;
  }
  static TK_SPLDataType T(TK_UDFieldsDescr* d, uint32_t flags = 0) { return {d->TypeCode(), flags}; }
  // Enumeration or set members: ordinal = index.
  TK_UDFieldsDescr* Members(const std::string& name, std::initializer_list<const char*> names, uint8_t kind) {
    auto* d = new TK_UDFieldsDescr;
    d->ObjName = name;
    d->DataType = kind;
    holder->AddOneChild(d);
    int32_t i = 0;
    for (const char* n : names) d->AddField(n, K_isUndef, 0, i++, 0);
    d->EndFields();
    d->RecSize = kind == K_fdtEnum ? K_EnumValueSize(i) : K_SetValueSize(i);
    return d;
  }
};

// A string slot's text.
inline std::string SlotText(const void* place) {
  p3::HRef r = K_LoadRef(place);
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}
inline void PutSlotText(void* place, std::string_view s) {
  p3::hstr::Release(K_LoadRef(place));
  K_StoreRef(place, p3::hstr::New(s.data(), s.size()));
}
