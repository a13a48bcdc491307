// Test helpers of the SPL run time: a unit to hang routines on and a builder
// that assembles a routine item by item (frame fields, code, statements),
// standing in for the compiler.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heap_leak_check.h"
#include "spl/code_items.h"
#include "spl/context.h"
#include "spl/routine_table.h"
#include "tree/type_descriptors.h"

inline constexpr TK_SPLDataType tInt(K_isInteger, 0), tDbl(K_isDouble, 0), tStr(K_isString, 0),
    tUD(K_isUDRef, 0), tByte(K_isByte, 0), tFlt(K_isFloat, 0);
inline TK_SPLDataType Ptr(TK_SPLDataType t) { return TK_SPLDataType(t.TypeCode, t.TypeFlags + K_ffPointer); }

// Assembles one routine of a unit.
struct RoutineBuilder {
  TK_UDProgramItem* r;
  TK_UDFieldsDescr* d;
  int32_t textPos = 1;

  RoutineBuilder(TN_UDBase* unit, const char* name) {
    r = new TK_UDProgramItem;
    r->ObjName = name;
    r->Unit = unit;
    d = new TK_UDFieldsDescr;
    d->DataType = K_fdtRoutine;
    d->ObjName = name;
    r->AddOneChild(d);
    unit->AddOneChild(r);
  }
  // Frame: Result and parameters take their value size plus the type pair.
  int32_t Result(TK_SPLDataType t) {
    r->FuncFlag = 1;
    return Param("Result", t);
  }
  int32_t Param(const char* name, TK_SPLDataType t) {
    int32_t pos = d->RecSize;
    d->AddField(name, t, -1, K_GetSPLTypeSize(t) + 8);
    ++r->ParamsCount;
    return pos;
  }
  int32_t Local(const char* name, TK_SPLDataType t, int32_t size = -1) {
    int32_t pos = d->RecSize;
    d->AddField(name, t, -1, size);
    return pos;
  }
  void EndFrame() { d->EndFields(); }

  // A new statement starts at the next item.
  RoutineBuilder& Stmt(int32_t len = 1) {
    r->AddDebug(textPos, len);
    textPos += len + 1;
    return *this;
  }
  RoutineBuilder& Item(int32_t v, TK_SPLDataType t, uint32_t kind) {
    r->AddCode(v, t.TypeCode, t.TypeFlags | kind);
    return *this;
  }
  RoutineBuilder& Imm(int32_t v, TK_SPLDataType t = tInt) { return Item(v, t, K_ectImmediate); }
  RoutineBuilder& Var(int32_t off, TK_SPLDataType t = tInt) { return Item(off, t, K_ectRelative); }
  RoutineBuilder& Addr(int32_t off, TK_SPLDataType t = tInt) {
    return Item(off, Ptr(t), K_ectRelative | K_ectAddress);
  }
  RoutineBuilder& Data(int32_t off, TK_SPLDataType t) { return Item(off, t, K_ectRelative | K_ectDataBuf); }
  RoutineBuilder& Call(const char* name, TK_SPLDataType t = tInt) {
    int32_t slot = K_SPLRoutineSlot(name);
    EXPECT_GE(slot, 0) << name;
    return Item(slot, t, K_ectOperation);
  }
  RoutineBuilder& Ctl(int32_t op, int32_t typeCode = 0, uint32_t typeFlags = 0) {
    r->AddCode(op, typeCode, typeFlags | K_ectOperation | K_ectControl);
    return *this;
  }
  RoutineBuilder& Routine(TK_UDProgramItem* callee) { return Imm(int32_t(p3::HeapRef(callee)), tUD); }
  // x := value on top (pushes the address first: callers push Addr before the value).
  RoutineBuilder& Set() { return Call("Set", tUD); }
  // The closing "end".
  TK_UDProgramItem* End() {
    r->AddDebug(textPos, 3);
    return r;
  }
  int32_t NextDebug() const { return r->Debugs.Length(); }
};

struct SPLTest : HeapLeakCheck {
  static void SetUpTestSuite() { K_ASPLInit(); }
  TK_UDUnit* unit = nullptr;
  void SetUp() override {
    HeapLeakCheck::SetUp();
    K_SPLRTE() = TK_RTEInfo();
    unit = new TK_UDUnit;
    unit->ObjName = "U";
  }
  void TearDown() override {
    K_SetDefaultSPLCont(nullptr);
    K_SPLRTE() = TK_RTEInfo();
    TN_UDBase::ReleaseRef(unit);
    HeapLeakCheck::TearDown();
  }
  static int32_t TopInt(TK_CSPLCont& c) {
    int32_t v;
    std::memcpy(&v, c.ExprStack + c.ExprTop - 12, 4);
    return v;
  }
  static double TopDbl(TK_CSPLCont& c) {
    double v;
    std::memcpy(&v, c.ExprStack + c.ExprTop - 16, 8);
    return v;
  }
  static TK_SPLDataType TopType(TK_CSPLCont& c) {
    TK_SPLDataType t;
    std::memcpy(&t, c.ExprStack + c.ExprTop - 8, 8);
    return t;
  }
  static std::string TopStr(TK_CSPLCont& c) {
    p3::HRef r = K_LoadRef(c.ExprStack + c.ExprTop - 12);
    return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
  }
};
