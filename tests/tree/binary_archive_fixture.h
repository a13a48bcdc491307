// Fixture of the binary archive tests: a global root holding the type
// descriptors ("@:\Types"), the record-array class registered, captured
// message-box lines, and a sample tree with shared objects, a reference
// cycle, records holding strings, arrays, nested records, variable arrays and
// object references, and a memory block.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "base/binary_buffer.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "tree/binary_archive.h"
#include "tree/compare.h"
#include "tree/atomic_files.h"
#include "tree/memory_blocks.h"
#include "tree/record_object.h"
#include "tree/references.h"
#include "tree/startup.h"
#include "types_fixture.h"

struct BinArchTest : TypesTest {
  TN_UDBase* groot = nullptr;
  std::vector<std::string> messages;
  std::optional<p3test::HooksScope<p3::TMessageLogHooks>> prevHook;
  TK_UDFieldsDescr* inner = nullptr;
  TK_UDFieldsDescr* rec = nullptr;

  void SetUp() override {
    K_AUDTreeInit();
    K_InitSerialBufs();
    delete K_UDSerialBuf;  // created lazily inside a test, freed before its leak check
    K_UDSerialBuf = nullptr;
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    TypesTest::SetUp();
    K_RegisterUDRArrayClass();
    prevHook.emplace(p3::SetMessageLogHooks,
                     p3::TMessageLogHooks{[this](const std::string& l) { messages.push_back(l); }});
    groot = new TN_UDBase;
    groot->ObjName = "GRoot";
    groot->RefCounter = 1;
    K_MainRootObj = groot;
    holder->ObjName = "Types";
    groot->AddOneChild(holder);
    inner = Type("Inner", {{"X", {K_isDouble, 0}}, {"Tag", {K_isString, 0}}});
    rec = Type("Rec", {{"Name", {K_isString, 0}},
                       {"Vals", {K_isInteger, K_ffArray}},
                       {"Obj", {K_isUDRef, 0}},
                       {"Sub", T(inner)},
                       {"VA", {K_isInteger, K_ffVArray}},
                       {"Kind", {K_isTypeCode, 0}}});
    rec->FieldsType |= K_fdfUDRefs;
  }
  void TearDown() override {
    TN_UDBase::ReleaseRef(groot);
    K_UDFreeCursors();
    K_MainRootObj = nullptr;
    delete K_UDSerialBuf;
    K_UDSerialBuf = nullptr;
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    prevHook.reset();
    K_UDSetFileFaultStep(0);
    TypesTest::TearDown();
  }

  bool Logged(const std::string& part) const {
    for (const std::string& m : messages)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }

  // Frees a root no entry holds; the sample tree's cycle is cut first (a
  // cycle of counted holders never reaches zero).
  static void CutCycle(TN_UDBase* root) {
    if (TN_UDBase* dir2 = root->DirChildByObjName("dir2"))
      if (TN_UDBase* loop = dir2->DirChildByObjName("loop")) loop->ClearChilds();
  }
  static void FreeRoot(TN_UDBase* root) {
    CutCycle(root);
    TN_UDBase::ReleaseRef(root, nullptr);
  }
  static TN_UDBase* Node(TN_UDBase* parent, const std::string& name) {
    auto* o = new TN_UDBase;
    o->ObjName = name;
    parent->AddOneChild(o);
    return o;
  }
  static void SetStr(void* place, const std::string& s) {
    p3::hstr::Release(K_LoadRef(place));
    K_StoreRef(place, p3::hstr::New(s.data(), s.size()));
  }

  // root: mem, shared(leaf), dir2(shared again, loop(dir2)), recs (two
  // records: references to shared and forward to ints, and to the root),
  // ints, and an entry without object kept by protection.
  TN_UDBase* SampleTree(bool cycle = true) {
    auto* root = new TN_UDBase;
    root->ObjName = "Arch";
    root->RefCounter = 1;
    auto* mem = new TN_UDMem;
    mem->ObjName = "mem";
    mem->SelfMem.SetLength(5);
    for (int i = 0; i < 5; ++i) mem->SelfMem.data()[i] = uint8_t(0xF0 + i);
    root->AddOneChild(mem);
    TN_UDBase* shared = Node(root, "shared");
    shared->ObjAliase = p3::HString("Общий");
    shared->ObjFlags = 0x4;
    Node(shared, "leaf")->ObjInfo = p3::HString("info");
    TN_UDBase* dir2 = Node(root, "dir2");
    dir2->AddOneChild(shared);
    TN_UDBase* loop = Node(dir2, "loop");
    if (cycle) loop->AddOneChild(dir2);
    auto* recs = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, T(rec));
    recs->ObjName = "recs";
    root->AddOneChild(recs);
    auto* ints = K_CreateUDByTypeCode(3, K_UDRArrayCI, false, {K_isInteger, 0});
    ints->ObjName = "ints";
    for (int i = 0; i < 3; ++i) ints->R->At<int32_t>(i) = 10 * i - 7;
    root->AddOneChild(ints);
    int32_t pos[6];
    for (int i = 0; i < 6; ++i) pos[i] = rec->FDFieldsArray[size_t(i)].FieldPos;
    for (int e = 0; e < 2; ++e) {
      auto* r = static_cast<uint8_t*>(recs->ElemPtr(e));
      SetStr(r + pos[0], e ? "второй" : "first");
      TK_RArray* vals = K_RCreateByTypeCode(e + 2, 0, {K_isInteger, 0});
      for (int i = 0; i < e + 2; ++i) vals->At<int32_t>(i) = i * 1000 + e;
      K_PutRArrayAt(r + pos[1], vals);
      K_SetUDRefField(r + pos[2], e ? static_cast<TN_UDBase*>(ints) : shared, true);
      const double x = 1.5 + e;
      std::memcpy(r + pos[3] + inner->FDFieldsArray[0].FieldPos, &x, 8);
      SetStr(r + pos[3] + inner->FDFieldsArray[1].FieldPos, "tag" + std::to_string(e));
      TK_RArray* va = K_RCreateByTypeCode(1, 0, {K_isInteger, 0});
      va->At<int32_t>(0) = 77 + e;
      K_SetRArrayVar(r + pos[4], va);
      TK_RArray::ARelease(va);  // the variable holds its own reference
      TK_SPLDataType kind = e ? T(inner) : TK_SPLDataType(K_isDouble, K_ffArray);
      std::memcpy(r + pos[5], &kind, 8);
    }
    root->SetDirLength(root->DirLength() + 1);
    root->PutDEField(root->DirHigh(), K_fpDEProtected, K_DEFieldFlags);
    root->PutDEName(root->DirHigh(), "kept");
    return root;
  }

  static constexpr int kCompareMask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase | K_cmfObjFlags |
                                      K_cmfObjUFlags | K_cmfObjVFlags | K_cmfObjDateTime;
};
