// Helpers of the window and classification tests: atlas objects made from
// the compiled atlas record types, with record fields set by offset.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "atlas/registration.h"
#include "codes/registration.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "codes/current_archive.h"
#include "platform/text.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "data_fixture.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/record_object.h"

namespace qztest {

// The default special values (a copy of K_DataSpecValues) and the default
// colour path of an archive, "~SVS" and "Default" in its folder common, made
// the current defaults.
inline void AddArchiveDefaults(TN_UDBase* common) {
  TK_UDRArray* svs = K_CreateUDByTypeCode(0, 180, false, K_GetSPLTypeCode("TK_QzDataSpecVal"));
  K_RFreeAndCopy(&svs->R, K_DataSpecValues, 0x10);
  svs->ObjName = "~SVS";
  common->AddOneChild(svs);
  K_DefSpecValsSet = svs;
  TK_UDRArray* path = K_CreateUDByTypeCode(2, 180, false, TK_SPLDataType(K_isColor, 0));
  const int32_t colors[2] = {0xF0F0FF, 0x0000FF};
  std::memcpy(path->R->FirstElemPtr(), colors, 8);
  path->ObjName = "Default";
  common->AddOneChild(path);
  K_DefColorPath = path;
}

}  // namespace qztest

struct QzWinTest : QzTest {
  static void SetUpTestSuite() {
    QzTest::SetUpTestSuite();
    static bool done = false;
    if (!done) {
      done = true;
      K_AQzInit0();
    }
  }
  TN_UDBase* holder = nullptr;  // owns every object a test makes
  void SetUp() override {
    QzTest::SetUp();
    holder = new TN_UDBase;
    holder->ObjName = "Holder";
    holder->RefCounter = 1;
  }
  void TearDown() override {
    TN_UDBase::ReleaseRef(holder);
    QzTest::TearDown();
  }
  // An object of the class with one record of the type, owned by the holder.
  TK_UDRArray* Make(const char* type, int ci, const std::string& name, const std::string& alias = {}) {
    TK_UDRArray* o;
    if (K_UDClassRefs[ci]) {
      o = K_CreateUDByTypeName(type, 1, ci, false);
    } else {
      o = K_CreateUDByTypeName(type, 1, 180, false);
      o->ClassFlags = (o->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(ci);
    }
    o->ObjName = name;
    o->ObjAliase = p3::HString(alias);
    holder->AddOneChild(o);
    return o;
  }
  static void SetInt(TN_UDBase* o, int32_t off, int32_t v) {
    void* p = K_QzRecField(o, off, TK_QzFieldKind::Int);
    ASSERT_NE(p, nullptr) << off;
    std::memcpy(p, &v, 4);
  }
  static void SetByte(TN_UDBase* o, int32_t off, uint8_t v) {
    void* p = K_QzRecField(o, off, TK_QzFieldKind::Byte);
    ASSERT_NE(p, nullptr) << off;
    *static_cast<uint8_t*>(p) = v;
  }
  static void SetStr(TN_UDBase* o, int32_t off, const std::string& s) {
    ASSERT_TRUE(K_QzSetStrField(o, off, s)) << off;
  }
  static std::string Str(TN_UDBase* o, int32_t off) { return K_QzGetStrField(o, off); }
  static TN_UDBase* Ref(TN_UDBase* o, int32_t off) {
    void* p = K_QzRecField(o, off, TK_QzFieldKind::UDRef);
    return p ? K_GetUDRefAt(p) : nullptr;
  }
  static void SetRef(TN_UDBase* o, int32_t off, TN_UDBase* target) {
    void* p = K_QzRecField(o, off, TK_QzFieldKind::UDRef);
    ASSERT_NE(p, nullptr) << off;
    K_SetUDRefField(p, target, static_cast<TK_UDRArray*>(o)->R->CountsUDRefs());
  }
  // Texts of an array of strings at a field.
  static std::vector<std::string> Strs(TN_UDBase* o, int32_t off) {
    std::vector<std::string> r;
    void* p = K_QzRecField(o, off, TK_QzFieldKind::StrArray);
    TK_RArray* a = p ? K_GetRArrayAt(p) : nullptr;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) r.push_back(K_QzGetStr(a->ElemPtr(i)));
    return r;
  }
  // Texts at an offset of every record of a record array at a field.
  static std::vector<std::string> RecStrs(TN_UDBase* o, int32_t off, int32_t inner) {
    std::vector<std::string> r;
    void* p = K_QzRecField(o, off, TK_QzFieldKind::RecArray);
    TK_RArray* a = p ? K_GetRArrayAt(p) : nullptr;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i)
      r.push_back(K_QzGetStr(static_cast<char*>(a->ElemPtr(i)) + inner));
    return r;
  }
  // Logical add of an object held by the holder (linked: flags 0).
  static bool Add(TN_UDBase* container, TN_UDBase* obj, TN_UDBase* from, int flags = 0) {
    TN_DirEntryPar e;
    e.Child = obj;
    e.Parent = from;
    e.DirIndex = from ? from->IndexOfChild(obj) : -1;
    return container->AddChildToSubTree(&e, flags);
  }
  bool Add(TN_UDBase* container, TN_UDBase* obj) { return Add(container, obj, holder); }
  static std::vector<std::string> Names(TN_UDBase* o) {
    std::vector<std::string> r;
    for (int i = 0; i < o->DirLength(); ++i) r.push_back(o->DirChild(i) ? o->DirChild(i)->ObjName.str() : "-");
    return r;
  }
};

// A current archive "Arch" with the code-space roots and a code space of five
// elements ("S5", full subspace) with subspaces "A" (0, 1, 2) and "B" (3, 4).
struct QzSpaceTest : QzWinTest {
  TN_UDBase* arch = nullptr;
  TK_UDDCSpace* space = nullptr;
  TK_UDDCSSpace *full = nullptr, *ssA = nullptr, *ssB = nullptr;
  void SetUp() override {
    QzWinTest::SetUp();
    MakeSpace();
  }
  void TearDown() override {
    FreeSpace();
    QzWinTest::TearDown();
  }
  void MakeSpace() {
    arch = p3test::NewCurrentArchive();
    space = K_CreateDCSpace("S5", p3::Ru("Пять"));
    const char* codes[5] = {"1", "2", "3", "4", "5"};
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = space->ItemsArray(k);
      a->ASetLength(5);
      for (int i = 0; i < 5; ++i) K_QzSetStr(a->ElemPtr(i), std::string(k == 0 ? "" : "E") + codes[i]);
    }
    space->InitFullSSpace(5);
    full = space->GetFullSSpace();
    ssA = Sub("A", {0, 1, 2});
    ssB = Sub("B", {3, 4});
  }
  void FreeSpace() {
    K_CurArchive = nullptr;
    K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    K_CurUserRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
    arch = nullptr;
    K_UDFreeCursors();
  }
  TK_UDDCSSpace* Sub(const char* name, const std::vector<int32_t>& inds) {
    TK_UDDCSSpace* ss = space->CreateDCSSpace(name, 0, {});
    ss->SetItemsInds(inds.data(), int32_t(inds.size()), false);
    return ss;
  }
  // A table on the subspace with vectors of the given aliases, owned by parent.
  TK_UDQzTable* Table(TN_UDBase* parent, const std::string& name, TK_UDDCSSpace* css,
                      std::initializer_list<const char*> vectors) {
    TK_UDRArray* o = K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, false);
    auto* t = static_cast<TK_UDQzTable*>(o);
    t->ObjName = name;
    t->ObjAliase = p3::HString(name + "-alias");
    parent->AddOneChild(t);
    t->InitChilds(css);
    for (const char* v : vectors) K_AddTableVector(t, v);
    return t;
  }
};
