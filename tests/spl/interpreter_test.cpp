// The interpreter on routines assembled item by item: loops, calls,
// results, error records, debug flags, default context, nested runs and
// hostile code.
#include <gtest/gtest.h>

#include <optional>

#include "platform/format.h"
#include "platform/text.h"
#include "routine_builder.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace {

// function Sum(N: Integer): Integer; var i, s: Integer;
// begin i := 1; s := 0; while i <= N do begin s := s + i; i := i + 1; end; Result := s; end;
TK_UDProgramItem* BuildSum(TN_UDBase* unit) {
  RoutineBuilder b(unit, "Sum");
  int32_t res = b.Result(tInt), n = b.Param("N", tInt), i = b.Local("i", tInt), s = b.Local("s", tInt);
  b.EndFrame();
  b.Stmt().Addr(i).Imm(1).Set();                                           // d0
  b.Stmt().Addr(s).Imm(0).Set();                                           // d1
  b.Stmt().Var(i).Var(n).Call("IntegerGT").Call("notInteger").Ctl(K_ecoJumpIfZero, 5);  // d2
  b.Stmt().Addr(s).Var(s).Var(i).Call("Integer+").Set();                   // d3
  b.Stmt().Addr(i).Var(i).Imm(1).Call("Integer+").Set().Ctl(K_ecoJump, 2);  // d4
  b.Stmt().Addr(res).Var(s).Set();                                         // d5
  return b.End();
}

// function Fib(n: Integer): Integer;
// begin if n < 2 then begin Result := n; exit; end;
//   Result := Fib(n - 1); Result := Result + Fib(n - 2); end;
TK_UDProgramItem* BuildFib(TN_UDBase* unit) {
  RoutineBuilder b(unit, "Fib");
  int32_t res = b.Result(tInt), n = b.Param("n", tInt);
  b.EndFrame();
  TK_UDProgramItem* self = b.r;
  b.Stmt().Var(n).Imm(2).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 2);
  b.Stmt().Addr(res).Var(n).Set().Ctl(K_ecoExit);
  b.Stmt().Addr(res).Ctl(K_ecoPushZero, K_isInteger).Var(n).Imm(1).Call("Integer-").Routine(self).Call("_call").Set();
  b.Stmt().Addr(res).Var(res).Ctl(K_ecoPushZero, K_isInteger).Var(n).Imm(2).Call("Integer-").Routine(self)
      .Call("_call").Call("Integer+").Set();
  return b.End();
}

TEST_F(SPLTest, IntegerLoopLeavesResultOnPassedContext) {
  TK_UDProgramItem* sum = BuildSum(unit);
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  ASSERT_TRUE(K_ExecSPLRoutine(sum, {TK_SPLParam::Int(1000)}, c));
  EXPECT_EQ(K_SPLRTE().RTECode, 0) << K_SPLRTE().RTEMessage;
  EXPECT_EQ(c->ExprTop, 12);  // the Result and its type pair
  EXPECT_EQ(TopInt(*c), 500500);
  EXPECT_EQ(TopType(*c), tInt);
  EXPECT_EQ(c->CallDepth, 0);
  K_ReleaseSPLCont(c);
  EXPECT_EQ(c, nullptr);
}

TEST_F(SPLTest, ListingShowsEveryItemKind) {
  TK_UDProgramItem* sum = BuildSum(unit);
  std::vector<std::string> l = K_SPLCodeListing(sum);
  ASSERT_EQ(l.size(), size_t(sum->CodeCount));
  EXPECT_EQ(l[0], "0: push @frame[24] : ^Integer");
  EXPECT_EQ(l[1], "1: push imm 1 : Integer");
  EXPECT_EQ(l[2], "2: call 1 Set : TN_UDBase");
  EXPECT_EQ(l[6], "6: push frame[24] : Integer");
  EXPECT_EQ(l[8], "8: call 94 IntegerGT : Integer");
  EXPECT_EQ(l[10], "10: jz d5");
  EXPECT_EQ(l[21], "21: jump d2");
  EXPECT_EQ(l[24], "24: call 1 Set : TN_UDBase");
  TK_OneExprCode odd{0x1000, K_isString, K_ectRelative | K_ectDataBuf};
  EXPECT_EQ(K_SPLCodeItemText(odd), "push data[4096] : String");
  TK_OneExprCode abs{0x40, K_isInteger, 0x100};
  EXPECT_EQ(K_SPLCodeItemText(abs), "push abs $00000040 : Integer $100");
  EXPECT_EQ(K_SPLCodeItemText(TK_OneExprCode{K_ecoPushZero, K_isDouble, K_ectOperation | K_ectControl}),
            "zero : Double");
}

TEST_F(SPLTest, RecursiveCallsAndDepthOfTheStack) {
  TK_UDProgramItem* fib = BuildFib(unit);
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  struct Case { int32_t n, fib; } cases[] = {{0, 0}, {1, 1}, {2, 1}, {10, 55}, {20, 6765}, {25, 75025}};
  for (const Case& k : cases) {
    K_ExecSPLRoutine(fib, {TK_SPLParam::Int(k.n)}, c);
    ASSERT_EQ(K_SPLRTE().RTECode, 0) << k.n << ": " << K_SPLRTE().RTEMessage;
    EXPECT_EQ(TopInt(*c), k.fib) << k.n;
    c->DropTop();
  }
  // Frames of 36 bytes and more per level: a deep enough chain passes 1000 bytes.
  K_ExecSPLRoutine(fib, {TK_SPLParam::Int(40)}, c);
  EXPECT_EQ(K_SPLRTE().RTECode, 1);
  EXPECT_NE(K_SPLRTE().RTEMessage.find("Expression stack overflow"), std::string::npos);
  EXPECT_NE(K_SPLRTE().RTEMessage.find(" >> in U.Fib"), std::string::npos);
  EXPECT_EQ(c->ExprTop, 12);  // the outer Result slot only
  EXPECT_EQ(c->CallDepth, 0);
  K_ReleaseSPLCont(c);
}

TEST_F(SPLTest, ErrorThreeCallsDeepKeepsInnermostRecord) {
  // C overflows in its second statement; B and A call it and stop.
  RoutineBuilder bc(unit, "C");
  int32_t sLocal = bc.Local("s", tStr);
  bc.EndFrame();
  bc.Stmt().Addr(sLocal, tStr).Imm(5).Call("IntegerToString", tStr).Set();
  bc.Stmt(7).Imm(0x7FFFFFFF).Imm(1).Call("Integer+").Call("CLS");
  TK_UDProgramItem* c3 = bc.End();
  RoutineBuilder bb(unit, "B");
  bb.EndFrame();
  bb.Stmt().Imm(5).Call("IntegerToString", tStr).Routine(c3).Call("_call").Call("CLS");
  TK_UDProgramItem* b2 = bb.End();
  RoutineBuilder ba(unit, "A");
  ba.EndFrame();
  ba.Stmt().Routine(b2).Call("_call");
  ba.Stmt().Imm(1).Imm(2).Call("Integer+").Call("CLS");  // never reached
  TK_UDProgramItem* a = ba.End();

  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(a, {}, c);
  const TK_RTEInfo& e = K_SPLRTE();
  EXPECT_EQ(e.RTECode, 1);
  EXPECT_EQ(e.RTEMessage, "Integer overflow >> in U.C");
  EXPECT_EQ(e.RTERoutineName, "C");
  EXPECT_EQ(e.RTEUnit, unit);
  EXPECT_EQ(e.RTEDebInd, 1);
  EXPECT_EQ(e.RTETextPos, c3->Debugs[1].TextPos);
  EXPECT_EQ(e.RTETextLength, 7);
  EXPECT_EQ(c->ExprTop, 0);
  EXPECT_EQ(c->CallDepth, 0);
  K_ReleaseSPLCont(c);
}

TEST_F(SPLTest, LocalsThatDoNotFitFailBeforeTheFirstStatement) {
  RoutineBuilder b(unit, "Big");
  b.Local("big", tInt, 996);
  b.EndFrame();
  b.Stmt().Imm(1).Call("ShowMessage", tStr);  // would be a wrong-typed string if it ran
  TK_UDProgramItem* big = b.End();
  K_ExecSPLRoutine(big, {}, nullptr);
  EXPECT_EQ(K_SPLRTE().RTECode, 1);
  EXPECT_EQ(K_SPLRTE().RTEMessage.rfind("Expression stack overflow", 0), 0u);
  EXPECT_NE(K_SPLRTE().RTEMessage.find(" >> in U.Big"), std::string::npos);
}

TEST_F(SPLTest, EndlessRecursionWithEmptyFramesStopsAtTheDepthLimit) {
  RoutineBuilder b(unit, "Loop");
  b.EndFrame();
  b.Stmt().Routine(b.r).Call("_call");
  TK_UDProgramItem* loop = b.End();
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(loop, {}, c);
  EXPECT_EQ(K_SPLRTE().RTECode, 1);
  EXPECT_NE(K_SPLRTE().RTEMessage.find("Expression stack overflow"), std::string::npos);
  EXPECT_EQ(c->CallDepth, 0);
  EXPECT_EQ(c->ExprTop, 0);
  K_ReleaseSPLCont(c);
}

TEST_F(SPLTest, RunProgramItemRules) {
  K_RunSPLProgramItem(nullptr);
  EXPECT_EQ(K_SPLRTE().RTECode, 1);
  EXPECT_EQ(K_SPLRTE().RTEMessage, "ProgramItem is not assigned");
  // Parameters or a Result: nothing runs.
  TK_UDProgramItem* sum = BuildSum(unit);
  K_RunSPLProgramItem(sum);
  EXPECT_EQ(K_SPLRTE().RTEMessage, "Routine call error");
  // A plain procedure runs in a fresh context; its error is published.
  RoutineBuilder b(unit, "P");
  b.EndFrame();
  b.Stmt().Imm(1).Imm(0).Call("Integer-").Call("CLS");
  b.Stmt().Imm(int32_t(0x80000000)).Call("-Integer").Call("CLS");
  K_RunSPLProgramItem(b.End());
  EXPECT_EQ(K_SPLRTE().RTECode, 1);
  EXPECT_EQ(K_SPLRTE().RTEMessage, "Integer overflow >> in U.P");
  EXPECT_EQ(K_SPLRTE().RTEDebInd, 1);
}

// Records breaks; optionally runs a timer routine while the script waits.
struct RecordingDebugger {
  std::vector<std::pair<std::string, int32_t>> breaks;
  int32_t nextFlags = 0;
  TK_UDProgramItem* timerRoutine = nullptr;
  int32_t topAtBreak = -1;
  void Break(TK_CSPLCont& c, TK_UDProgramItem* r, int32_t debInd) {
    breaks.emplace_back(r->ObjName.str(), debInd);
    if (timerRoutine) {
      topAtBreak = c.ExprTop;
      K_SPLTimerHandler(timerRoutine);
      timerRoutine = nullptr;
    }
    c.DebFlags |= nextFlags;
  }
  // The table that installs this debugger.
  TK_SPLDebugHooks Hooks() {
    TK_SPLDebugHooks h;
    h.Break = [this](TK_CSPLCont& c, TK_UDProgramItem* r, int32_t debInd) { Break(c, r, debInd); };
    return h;
  }
};

TEST_F(SPLTest, DebStatementBreaksAndSetsDefaultContext) {
  RecordingDebugger dbg;
  p3test::HooksScope debug(K_SetSPLDebugHooks, dbg.Hooks());
  RoutineBuilder b(unit, "D");
  int32_t x = b.Local("x", tInt);
  b.EndFrame();
  b.Stmt().Imm(0x22).Ctl(K_ecoDeb);             // d0: deb($22)
  b.Stmt().Addr(x).Imm(5).Set();                // d1: breaks here
  b.Stmt().Addr(x).Var(x).Imm(1).Call("Integer+").Set();  // d2
  TK_UDProgramItem* d = b.End();
  K_ExecSPLRoutine(d, {}, nullptr);
  EXPECT_EQ(K_SPLRTE().RTECode, 0);
  ASSERT_EQ(dbg.breaks.size(), 1u);
  EXPECT_EQ(dbg.breaks[0], std::make_pair(std::string("D"), 1));
  // The run made its temporary context the default; the default holds a use.
  TK_CSPLCont* def = K_DefaultSPLCont();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->UseCount, 1);

  // 0x20 alone: debugging on, nothing breaks (the default context is reused).
  dbg.breaks.clear();
  d->Codes[0].Value = 0x20;
  d->CodeChanged();
  K_ExecSPLRoutine(d, {}, nullptr);
  EXPECT_TRUE(dbg.breaks.empty());
  // Stepping on: every statement breaks, then the routine's "end" is not
  // shown at depth 1.
  dbg.nextFlags = K_dfDebugOn | K_dfStep;
  d->Codes[0].Value = 0x22;
  d->CodeChanged();
  K_ExecSPLRoutine(d, {}, nullptr);
  EXPECT_EQ(dbg.breaks.size(), 2u);
}

TEST_F(SPLTest, StepOutBreaksAtCallersNextStatement) {
  RecordingDebugger dbg;
  p3test::HooksScope debug(K_SetSPLDebugHooks, dbg.Hooks());
  RoutineBuilder bi(unit, "Inner");
  bi.EndFrame();
  bi.Stmt().Imm(0x24).Ctl(K_ecoDeb);  // step out from here
  bi.Stmt().Imm(1).Call("CLS");
  TK_UDProgramItem* inner = bi.End();
  RoutineBuilder bo(unit, "Outer");
  bo.EndFrame();
  bo.Stmt().Imm(0x20).Ctl(K_ecoDeb);  // debugging on, no step
  bo.Stmt().Routine(inner).Call("_call");
  bo.Stmt().Imm(2).Call("CLS");
  bo.Stmt().Imm(3).Call("CLS");
  TK_UDProgramItem* outer = bo.End();
  K_ExecSPLRoutine(outer, {}, nullptr);
  EXPECT_EQ(K_SPLRTE().RTECode, 0);
  ASSERT_EQ(dbg.breaks.size(), 1u);
  EXPECT_EQ(dbg.breaks[0], std::make_pair(std::string("Outer"), 2));
}

// Stepping into a call enters the called function, however short its body
// (one stored chain, which a call without the debugger evaluates at once).
TEST_F(SPLTest, StepIntoEntersAChainFunction) {
  RecordingDebugger dbg;
  p3test::HooksScope debug(K_SetSPLDebugHooks, dbg.Hooks());
  RoutineBuilder cb(unit, "Chain");
  int32_t cres = cb.Result(tInt), ca = cb.Param("a", tInt), cbb = cb.Param("b", tInt);
  cb.EndFrame();
  cb.Stmt().Addr(cres).Var(ca).Var(cbb).Call("Integer*").Imm(3).Call("Integer+").Imm(1048575).Call("Integerand").Set();
  TK_UDProgramItem* chain = cb.End();
  RoutineBuilder b(unit, "Main");
  int32_t res = b.Result(tInt), x = b.Local("x", tInt);
  b.EndFrame();
  b.Stmt().Imm(0x21).Ctl(K_ecoDeb);                                                              // d0: step into
  b.Stmt().Addr(x).Ctl(K_ecoPushZero, K_isInteger).Imm(6).Imm(7).Routine(chain).Call("_call").Set();  // d1
  b.Stmt().Addr(res).Var(x).Set();                                                               // d2
  TK_UDProgramItem* main = b.End();
  dbg.nextFlags = K_dfDebugOn | K_dfStepInto;  // the debugger's "step into" at every break
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(main, {TK_SPLParam::Int(0)}, c);
  EXPECT_EQ(K_SPLRTE().RTECode, 0) << K_SPLRTE().RTEMessage;
  EXPECT_EQ(TopInt(*c), 45);
  K_ReleaseSPLCont(c);
  ASSERT_GE(dbg.breaks.size(), 2u);
  EXPECT_EQ(dbg.breaks[0], std::make_pair(std::string("Main"), 1));
  EXPECT_EQ(dbg.breaks[1], std::make_pair(std::string("Chain"), 0));
}

TEST_F(SPLTest, TimerFiringInsideSuspendedRunRunsAboveIt) {
  RecordingDebugger dbg;
  p3test::HooksScope debug(K_SetSPLDebugHooks, dbg.Hooks());
  // The timer routine fails half-way after pushing a string.
  RoutineBuilder bt(unit, "Tick");
  bt.EndFrame();
  bt.Stmt().Imm(7).Call("IntegerToString", tStr).Imm(1).Imm(0).Call("Integer-").Ctl(K_ecoPushZero, K_isInteger)
      .Imm(int32_t(0x80000000)).Imm(1).Call("Integer-");
  dbg.timerRoutine = bt.End();
  TK_UDProgramItem* sum = BuildSum(unit);
  // Debugged run: deb($22) then Sum(10) kept on the stack.
  RoutineBuilder b(unit, "Main");
  int32_t res = b.Result(tInt);
  b.EndFrame();
  b.Stmt().Imm(0x22).Ctl(K_ecoDeb);
  b.Stmt().Addr(res).Ctl(K_ecoPushZero, K_isInteger).Imm(10).Routine(sum).Call("_call").Set();
  TK_UDProgramItem* main = b.End();
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_SetDefaultSPLCont(c);
  K_ExecSPLRoutine(main, {}, c);
  EXPECT_EQ(K_SPLRTE().RTECode, 0) << K_SPLRTE().RTEMessage;
  EXPECT_EQ(TopInt(*c), 55);
  EXPECT_EQ(c->ExprTop, 12);
  EXPECT_GT(dbg.topAtBreak, 0);  // the timer came while Main was running
  EXPECT_EQ(dbg.timerRoutine, nullptr);
  K_SetDefaultSPLCont(nullptr);
  K_ReleaseSPLCont(c);
}

TEST_F(SPLTest, DefaultContextHoldsOneUse) {
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_SetDefaultSPLCont(c);
  EXPECT_EQ(c->UseCount, 2);
  EXPECT_EQ(K_GetSPLCont(nullptr), c);
  EXPECT_EQ(c->UseCount, 3);
  K_DecSPLContUse(c);
  K_ReleaseSPLCont(c);
  ASSERT_NE(c, nullptr);  // still held by the default
  EXPECT_EQ(K_DefaultSPLCont()->UseCount, 1);
  K_SetDefaultSPLCont(nullptr);  // its use released: the context is gone
  EXPECT_EQ(K_DefaultSPLCont(), nullptr);
}

TEST_F(SPLTest, StringsOnTheStackAreReleasedOnErrors) {
  // Strings pushed from the data buffer and made by routines are all
  // released when a later item fails; the heap shows nothing left.
  RoutineBuilder b(unit, "S");
  int32_t s = b.Local("s", tStr);
  b.EndFrame();
  p3::HString lit("Привет");
  int32_t off = b.r->AddDataBlock(&lit, 1, tStr);
  b.Stmt().Addr(s, tStr).Data(off, tStr).Data(off, tStr).Call("String+", tStr).Set();
  b.Stmt().Var(s, tStr).Data(off, tStr).Imm(3).Call("IntegerToString", tStr).Imm(1).Imm(0).Call("-Integer")
      .Imm(int32_t(0x80000000)).Call("-Integer");
  TK_UDProgramItem* r = b.End();
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(r, {}, c);
  EXPECT_EQ(K_SPLRTE().RTEMessage, "Integer overflow >> in U.S");
  EXPECT_EQ(c->ExprTop, 0);
  EXPECT_EQ(lit.RefCount(), 2);  // ours and the data buffer's
  K_ReleaseSPLCont(c);
}

// ---- hostile code: every case ends in the run-time error, nothing leaks ----

TEST_F(SPLTest, HostileItemsGiveTheRunTimeError) {
  TN_UDBase* plain = new TN_UDBase;
  unit->AddOneChild(plain);
  p3::HString str("text");
  auto* block = static_cast<uint8_t*>(p3::HeapAllocZero(4));
  const int32_t blockRef = int32_t(p3::HeapRef(block));
  struct Case {
    const char* what;
    std::function<void(RoutineBuilder&)> code;
    const char* message;  // start of the expected message
    int32_t debInd = 1;   // the failing statement; -1: the routine as a whole
  } cases[] = {
      {"absolute address", [](RoutineBuilder& b) { b.Item(64, tInt, 0); }, "Invalid pointer operation"},
      {"slot above 299", [](RoutineBuilder& b) { b.Item(300, tInt, K_ectOperation); }, "Range check error"},
      {"empty slot", [](RoutineBuilder& b) { b.Item(84, tInt, K_ectOperation); }, "Routine call error"},
      {"frame offset outside", [](RoutineBuilder& b) { b.Var(8); }, "Invalid pointer operation"},
      {"data offset outside", [](RoutineBuilder& b) { b.Data(1000, tDbl); }, "Invalid pointer operation"},
      {"wild type code", [](RoutineBuilder& b) { b.Imm(1, TK_SPLDataType(0x12345, 0)); }, "Error in expression type code"},
      {"immediate wild string", [](RoutineBuilder& b) { b.Imm(0x123458, tStr); }, "Invalid pointer operation"},
      {"immediate wild object", [](RoutineBuilder& b) { b.Imm(0x123458, tUD).Call("_call"); }, "Invalid pointer operation"},
      {"string routine on an Integer", [](RoutineBuilder& b) { b.Imm(0x123458).Call("SLength"); }, "Invalid pointer operation"},
      {"string join on Integers", [](RoutineBuilder& b) { b.Imm(8).Imm(16).Call("String+", tStr); }, "Invalid pointer operation"},
      {"integer made an object", [](RoutineBuilder& b) { b.Imm(0x123458).Call("IntegerToTN_UDBase", tUD); }, "Invalid pointer operation"},
      {"call of a plain object", [plain](RoutineBuilder& b) { b.Imm(int32_t(p3::HeapRef(plain)), tUD).Call("_call"); }, "Routine call error"},
      {"call of an integer", [](RoutineBuilder& b) { b.Imm(5).Call("_call"); }, "Routine call error"},
      {"value of a wild pointer", [](RoutineBuilder& b) { b.Imm(-16, Ptr(tStr)).Call("value", tStr); }, "Invalid pointer operation"},
      {"value running past its block", [blockRef](RoutineBuilder& b) { b.Imm(blockRef, Ptr(tDbl)).Call("value", tDbl); },
       "Invalid pointer operation"},
      {"set into a header", [blockRef](RoutineBuilder& b) { b.Imm(blockRef - 8, Ptr(tInt)).Imm(1).Set(); },
       "Invalid pointer operation"},
      {"set through a null pointer", [](RoutineBuilder& b) { b.Imm(0, Ptr(tInt)).Imm(1).Set(); }, "Invalid pointer operation"},
      {"set Integer into a String slot", [](RoutineBuilder& b) { b.Addr(0, tStr).Imm(5).Set(); },
       "Invalid pointer operation"},
      {"pop below the frame", [](RoutineBuilder& b) { b.Call("Integer+"); }, "Expression stack underflow"},
      {"last instance typed String", [](RoutineBuilder& b) { b.Ctl(K_ecoLastInstance, K_isString); }, "Error in expression type code"},
      {"jump past the routine", [](RoutineBuilder& b) { b.Ctl(K_ecoJump, 40); }, "Invalid pointer operation"},
      {"goto an undefined label", [](RoutineBuilder& b) { b.Ctl(K_ecoGoto, 0); }, "Invalid pointer operation"},
      {"unknown control", [](RoutineBuilder& b) { b.Ctl(9); }, "Invalid pointer operation"},
      {"wild object left on the stack", [](RoutineBuilder& b) { b.Imm(0x123458, tUD); }, "Expression stack error", -1},
  };
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  int n = 0;
  for (const Case& k : cases) {
    std::string name = "H" + std::to_string(n++);
    RoutineBuilder b(unit, name.c_str());
    b.Local("x", tInt);
    b.EndFrame();
    b.Stmt().Data(b.r->AddDataBlock(&str, 1, tStr), tStr);  // a string to unwind
    b.Stmt();
    k.code(b);
    TK_UDProgramItem* r = b.End();
    K_ExecSPLRoutine(r, {}, c);
    EXPECT_EQ(K_SPLRTE().RTECode, 1) << k.what;
    EXPECT_EQ(K_SPLRTE().RTEMessage.rfind(k.message, 0), 0u) << k.what << ": " << K_SPLRTE().RTEMessage;
    EXPECT_NE(K_SPLRTE().RTEMessage.find(" >> in U." + name), std::string::npos) << k.what;
    EXPECT_EQ(K_SPLRTE().RTEDebInd, k.debInd) << k.what;
    EXPECT_EQ(c->ExprTop, 0) << k.what;
    EXPECT_EQ(str.RefCount(), 1 + n) << k.what;  // ours plus one per routine's data buffer
  }
  K_ReleaseSPLCont(c);
  p3::HeapFree(block);
}

TEST_F(SPLTest, RoutinesNeverTakeTheirCallersValues) {
  // A routine calls a built-in routine with too few arguments of its own:
  // the caller's values below the routine's frame are not taken (they were
  // read as arguments and their strings released), the call fails with the
  // underflow error in the routine, and the caller's values are freed once.
  p3::HString str("text");
  struct Case {
    const char* what;
    std::function<void(RoutineBuilder&, int32_t byteVar)> code;
  } cases[] = {
      {"UDCreate without its class name", [](RoutineBuilder& b, int32_t) { b.Call("UDCreate", tUD); }},
      {"CopyData with its mode only", [](RoutineBuilder& b, int32_t) { b.Imm(0).Call("CopyData"); }},
      // a Byte among the arguments leaves the fixed 45 bytes above the frame,
      // but the Integer mode puts the array 3 bytes below it
      {"GetSubArray short by three bytes",
       [](RoutineBuilder& b, int32_t v) { b.Var(v, tByte).Imm(0).Imm(0).Imm(0).Call("GetSubArray", tInt); }},
  };
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  int n = 0;
  for (const Case& k : cases) {
    const std::string name = "Callee" + std::to_string(n++);
    RoutineBuilder callee(unit, name.c_str());
    const int32_t byteVar = callee.Local("b", tByte);
    callee.EndFrame();
    callee.Stmt();
    k.code(callee, byteVar);
    TK_UDProgramItem* r = callee.End();
    RoutineBuilder caller(unit, ("Caller" + name).c_str());
    caller.EndFrame();
    // three strings of the caller (36 bytes) lie below the callee's frame
    const int32_t off = caller.r->AddDataBlock(&str, 1, tStr);
    caller.Stmt().Data(off, tStr).Data(off, tStr).Data(off, tStr).Routine(r).Call("_call");
    caller.Stmt().Call("CLS").Call("CLS").Call("CLS");
    K_ExecSPLRoutine(caller.End(), {}, c);
    EXPECT_EQ(K_SPLRTE().RTECode, 1) << k.what;
    EXPECT_EQ(K_SPLRTE().RTEMessage.rfind("Expression stack underflow", 0), 0u) << k.what << ": " << K_SPLRTE().RTEMessage;
    EXPECT_NE(K_SPLRTE().RTEMessage.find(" >> in U." + name), std::string::npos) << k.what << ": " << K_SPLRTE().RTEMessage;
    EXPECT_EQ(c->ExprTop, 0) << k.what;
    EXPECT_EQ(str.RefCount(), 1 + n) << k.what;  // ours plus one per caller's data buffer
  }
  K_ReleaseSPLCont(c);
}

TEST_F(SPLTest, CallerArgumentsOfWrongTypesAreRefused) {
  // A routine declaring a String parameter called with an Integer in its place.
  RoutineBuilder bs(unit, "TakesStr");
  bs.Param("s", tStr);
  bs.EndFrame();
  bs.Stmt().Imm(0).Call("CLS");
  TK_UDProgramItem* takes = bs.End();
  RoutineBuilder b(unit, "Caller");
  b.EndFrame();
  b.Stmt().Imm(0x123458).Routine(takes).Call("_call");
  K_ExecSPLRoutine(b.End(), {}, nullptr);
  EXPECT_EQ(K_SPLRTE().RTECode, 1);
  EXPECT_EQ(K_SPLRTE().RTEMessage.rfind("Invalid pointer operation", 0), 0u) << K_SPLRTE().RTEMessage;
  EXPECT_NE(K_SPLRTE().RTEMessage.find(" >> in U.Caller"), std::string::npos);
}

TEST_F(SPLTest, CopiedRoutineListsAndRunsAlike) {
  TK_UDProgramItem* fib = BuildFib(unit);
  auto* copy = static_cast<TK_UDProgramItem*>(fib->Clone(true));
  TK_UDFieldsDescr* d = fib->GetRoutineDescr();
  copy->AddOneChild(d);
  unit->AddOneChild(copy);
  EXPECT_EQ(K_SPLCodeListing(copy), K_SPLCodeListing(fib));
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(copy, {TK_SPLParam::Int(12)}, c);
  EXPECT_EQ(TopInt(*c), 144);
  K_ReleaseSPLCont(c);
  p3::TStringList dump;
  copy->AddDumpToStrings(dump, 1);
  ASSERT_EQ(dump.Count(), 2);
  EXPECT_EQ(dump[0], p3::Format("Params=2 DBufSize=0 CodeSize=%d Operators=4", copy->Codes.Length()));
}

TEST_F(SPLTest, ParamsOfTheHostSide) {
  // function Len(S: String; B: Boolean): Integer = SLength(S) + B
  RoutineBuilder b(unit, "Len");
  int32_t res = b.Result(tInt), s = b.Param("S", tStr), flag = b.Param("B", TK_SPLDataType(K_isHex, 0));
  b.EndFrame();
  b.Stmt().Addr(res).Var(s, tStr).Call("SLength").Var(flag).Call("Integer+").Set();
  TK_UDProgramItem* len = b.End();
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(len, {TK_SPLParam::Str(p3::Ru("Ёжик")), TK_SPLParam::Bool(true)}, c);
  EXPECT_EQ(K_SPLRTE().RTECode, 0) << K_SPLRTE().RTEMessage;
  EXPECT_EQ(TopInt(*c), 3);
  TK_SPLParam other;
  other.kind = TK_SPLParam::Other;
  K_ExecSPLRoutine(len, {TK_SPLParam::Str("x"), other}, c);
  EXPECT_EQ(K_SPLRTE().RTEMessage.rfind("Wrong SPL routine parameter", 0), 0u);
  EXPECT_EQ(c->ExprTop, 12);  // the first run's Result only
  K_ReleaseSPLCont(c);
}

TEST_F(SPLTest, InitRoutineRunsForNewRecords) {
  // type TRec = record x: Integer; end; with "____Init" (Data: ^TRec) setting x.
  auto* rec = new TK_UDFieldsDescr;
  rec->ObjName = "TRec";
  unit->AddOneChild(rec);
  rec->AddField("x", tInt);
  RoutineBuilder b(unit, "____Init");
  // Typed ^Integer here: a ^TRec field would make TRec a child of the frame
  // and, with the routine a child of TRec, a cycle of counted references.
  int32_t data = b.Param("Data", Ptr(tInt));
  b.EndFrame();
  b.Stmt().Var(data, Ptr(tInt)).Imm(42).Set();  // Data^.x := 42 (x is the first field)
  rec->AddField("____Init", K_ObjToTypeCode(b.End()), K_ffMethod, 0, 0);
  rec->EndFields();
  auto* place = static_cast<uint8_t*>(p3::HeapAllocZero(4));
  rec->InitData(place);
  int32_t x;
  std::memcpy(&x, place, 4);
  EXPECT_EQ(x, 42);
  EXPECT_EQ(K_SPLRTE().RTECode, 0);
  // A failing initialisation is published like any run.
  b.r->Codes[1].Value = 1;
  b.r->AddCode(int32_t(0x80000000), K_isInteger, K_ectImmediate);
  b.r->AddCode(K_SPLRoutineSlot("-Integer"), K_isInteger, K_ectOperation);
  b.r->CodeChanged();
  rec->InitData(place);
  EXPECT_EQ(K_SPLRTE().RTECode, 1);
  EXPECT_EQ(K_SPLRTE().RTEMessage, "Integer overflow >> in U.____Init");
  p3::HeapFree(place);
  EXPECT_EQ(K_DefaultSPLCont(), nullptr);
}

TEST_F(SPLTest, ArrayElementsByIndex) {
  // function Ends(A: arrayof String): String = A[0] + A[-1] + A[9]
  TK_SPLDataType tArrS(K_isString, K_ffArray);
  RoutineBuilder b(unit, "Ends");
  int32_t res = b.Result(tStr), a = b.Param("A", tArrS);
  b.EndFrame();
  b.Stmt().Addr(res, tStr).Var(a, tArrS).Imm(0).Call("_ElemPointer", Ptr(tStr)).Call("value", tStr)
      .Var(a, tArrS).Imm(-1).Call("_ElemPointer", Ptr(tStr)).Call("value", tStr).Call("String+", tStr)
      .Var(a, tArrS).Imm(9).Call("_ElemPointer", Ptr(tStr)).Call("value", tStr).Call("String+", tStr).Set();
  TK_UDProgramItem* ends = b.End();
  // function Pick(A: arrayof Integer; i: Integer): Integer; var s: Integer; s := 100 + A[i]; Result := s
  TK_SPLDataType tArrI(K_isInteger, K_ffArray);
  RoutineBuilder bi(unit, "Pick");
  int32_t resI = bi.Result(tInt), ai = bi.Param("A", tArrI), ii = bi.Param("i", tInt), s = bi.Local("s", tInt);
  bi.EndFrame();
  bi.Stmt().Addr(s).Imm(100).Var(ai, tArrI).Var(ii).Call("_ElemPointer", Ptr(tInt)).Call("value")
      .Call("Integer+").Set();
  bi.Stmt().Addr(resI).Var(s).Set();
  TK_UDProgramItem* pick = bi.End();

  TK_RArray* strs = new TK_RArray(3, tStr);
  strs->At<p3::HString>(0) = p3::HString("ab");
  strs->At<p3::HString>(2) = p3::HString(p3::Ru("вг"));
  TK_RArray* ints = new TK_RArray(3, tInt);
  for (int32_t k = 0; k < 3; ++k) ints->At<int32_t>(k) = 10 * (k + 1);
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(ends, {TK_SPLParam::Arr(strs)}, c);
  EXPECT_EQ(K_SPLRTE().RTECode, 0) << K_SPLRTE().RTEMessage;
  EXPECT_EQ(TopStr(*c), "ab" + p3::Ru("вг"));
  c->DropTop();
  struct Case { int32_t i, result; } cases[] = {{0, 110}, {2, 130}, {-1, 130}, {-3, 110}, {3, 100}, {-4, 100}};
  for (const Case& k : cases) {
    K_ExecSPLRoutine(pick, {TK_SPLParam::Arr(ints), TK_SPLParam::Int(k.i)}, c);
    ASSERT_EQ(K_SPLRTE().RTECode, 0) << K_SPLRTE().RTEMessage;
    EXPECT_EQ(TopInt(*c), k.result) << k.i;
    c->DropTop();
  }
  // A null array is refused.
  K_ExecSPLRoutine(pick, {TK_SPLParam::Arr(nullptr), TK_SPLParam::Int(0)}, c);
  EXPECT_EQ(K_SPLRTE().RTEMessage, "Empty array or wrong operand type >> in U.Pick");
  c->DropTop();
  EXPECT_EQ(strs->RefCounter, 0);
  EXPECT_EQ(ints->RefCounter, 0);
  K_ReleaseSPLCont(c);
  TK_RArray::ARelease(strs);
  TK_RArray::ARelease(ints);
}

TEST_F(SPLTest, DroppedValuesGiveBackWhatTheyHold) {
  // Values a statement leaves unused: each drop takes exactly its own bytes
  // and gives back the one reference an array or a string holds; a wild
  // reference or a value reaching below the frame is refused and stays.
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  TK_RArray* ints = new TK_RArray(2, tInt);
  TK_RArray* strs = new TK_RArray(1, tStr);
  p3::HString text("kept");
  const p3::HRef arrs[] = {p3::HeapRef(ints), p3::HeapRef(strs)};
  const TK_SPLDataType types[] = {TK_SPLDataType(K_isInteger, K_ffArray), TK_SPLDataType(K_isString, K_ffArray)};
  const double dRect[4] = {1, 2, 3, 4};
  c->PushInt(7);
  const int32_t base = c->ExprTop;
  c->PutDataToExprStack(&arrs[0], types[0]);
  c->PushDouble(2.5);
  c->PushPlain(dRect, 32, TK_SPLDataType(K_isTDRect, 0));
  c->PutDataToExprStack(&arrs[1], types[1]);
  const p3::HRef sref = text.Ref();
  c->PutDataToExprStack(&sref, tStr);
  uint8_t byte = 9;
  c->PushPlain(&byte, 1, TK_SPLDataType(K_isByte, 0));
  EXPECT_EQ(ints->RefCounter, 1);
  EXPECT_EQ(strs->RefCounter, 1);
  EXPECT_EQ(text.RefCount(), 2);
  // top down: the Byte, the string, the string array, the rectangle, the Double, the Integer array
  const int32_t sizes[] = {1, 4, 4, 32, 8, 4};
  for (int32_t size : sizes) {
    const int32_t top = c->ExprTop;
    c->DropTop();
    EXPECT_EQ(c->ExprTop, top - size - 8) << size;
  }
  EXPECT_EQ(c->ExprTop, base);
  EXPECT_EQ(ints->RefCounter, 0);
  EXPECT_EQ(strs->RefCounter, 0);
  EXPECT_EQ(text.RefCount(), 1);
  // An array type over a reference to a string: refused, nothing popped.
  c->PushPlain(&sref, 4, types[0]);
  EXPECT_ANY_THROW(c->DropTop());
  EXPECT_EQ(c->ExprTop, base + 12);
  c->ExprTop = base;
  // An Integer, an array or a Double whose bytes reach below the frame:
  // refused, nothing popped.
  c->ExprFloor = base - 8;
  EXPECT_ANY_THROW(c->DropTop());
  EXPECT_EQ(c->ExprTop, base);
  c->ExprFloor = base;
  c->ExprTop = base + 8;
  for (TK_SPLDataType t : {types[0], tDbl}) {
    std::memcpy(c->ExprStack + base, &t, 8);
    EXPECT_ANY_THROW(c->DropTop());
    EXPECT_EQ(c->ExprTop, base + 8);
  }
  c->ExprFloor = 0;
  c->ExprTop = base;
  c->DropTop();
  EXPECT_EQ(c->ExprTop, 0);
  K_ReleaseSPLCont(c);
  TK_RArray::ARelease(ints);
  TK_RArray::ARelease(strs);
}

// A debugger that rewrites and drops the routine it stopped in.
struct MeddlingDebugger {
  TN_UDBase* unit = nullptr;
  int breaks = 0;
  void Break(TK_CSPLCont& c, TK_UDProgramItem* r, int32_t debInd) {
    ++breaks;
    // Recompiled: other code and constants.
    r->ClearCode();
    p3::HString other("zz");
    r->AddDebug(1, 1);
    r->AddCode(r->AddDataBlock(&other, 1, tStr), K_isString, K_ectRelative | K_ectDataBuf);
    r->AddCode(300, 0, K_ectOperation);
    r->AddDebug(4, 3);
    unit->DeleteOneChild(r);  // the unit held the only reference
  }
  // The table that installs this debugger.
  TK_SPLDebugHooks Hooks() {
    TK_SPLDebugHooks h;
    h.Break = [this](TK_CSPLCont& c, TK_UDProgramItem* r, int32_t debInd) { Break(c, r, debInd); };
    return h;
  }
};

TEST_F(SPLTest, RoutineChangedOrDroppedWhileItRunsFinishesAsStarted) {
  MeddlingDebugger dbg;
  dbg.unit = unit;
  p3test::HooksScope debug(K_SetSPLDebugHooks, dbg.Hooks());
  RoutineBuilder b(unit, "Self");
  int32_t res = b.Result(tStr);
  b.EndFrame();
  p3::HString lit("ab");
  int32_t off = b.r->AddDataBlock(&lit, 1, tStr);
  b.Stmt().Imm(0x22).Ctl(K_ecoDeb);
  b.Stmt().Addr(res, tStr).Data(off, tStr).Set();
  b.Stmt().Addr(res, tStr).Var(res, tStr).Data(off, tStr).Call("String+", tStr).Set();
  TK_UDProgramItem* r = b.End();
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(r, {}, c);
  EXPECT_EQ(dbg.breaks, 1);
  EXPECT_EQ(K_SPLRTE().RTECode, 0) << K_SPLRTE().RTEMessage;
  EXPECT_EQ(TopStr(*c), "abab");
  EXPECT_EQ(unit->DirLength(), 0);
  EXPECT_EQ(lit.RefCount(), 1);  // the routine and its data buffer are gone
  K_ReleaseSPLCont(c);
}

// What a run left: "ok" or the error's debug index and message, the stack
// top, and the Integer on it when it holds one.
std::string RunOutcome(TK_UDProgramItem* r, const std::vector<TK_SPLParam>& args) {
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(r, args, c);
  std::string o = K_SPLRTE().RTECode == 0 ? std::string("ok")
                                          : p3::Format("%d ", K_SPLRTE().RTEDebInd) + K_SPLRTE().RTEMessage;
  o += p3::Format(" top=%d", c->ExprTop);
  if (c->ExprTop == 12) o += p3::Format(" value=%d", SPLTest::TopInt(*c));
  K_ReleaseSPLCont(c);
  return o;
}

// " | b0 b1 ..." of each array's bytes (nothing for a nil one), each array
// then found held by nobody and freed.
std::string BytesAndRelease(std::initializer_list<TK_RArray*> arrays) {
  std::string o;
  for (TK_RArray* arr : arrays) {
    if (!arr) continue;
    o += " |";
    const auto* e = static_cast<const uint8_t*>(arr->FirstElemPtr());
    for (int32_t j = 0; j < arr->ElemCount * arr->ElemSize; ++j) o += p3::Format(" %d", e[j]);
    EXPECT_EQ(arr->RefCounter, 0);
    TK_RArray::ARelease(arr);
  }
  return o;
}

// The outcomes of every case with fused code, then with the items one by one.
template <class Case, class Outcome>
std::pair<std::vector<std::string>, std::vector<std::string>> FusedAndPlain(
    const std::vector<Case>& cases, const std::vector<TK_UDProgramItem*>& routines, Outcome outcome) {
  std::pair<std::vector<std::string>, std::vector<std::string>> r;
  for (const Case& k : cases) r.first.push_back(outcome(k));
  K_SPLFuseCode = false;
  for (TK_UDProgramItem* p : routines) p->CodeChanged();
  for (const Case& k : cases) r.second.push_back(outcome(k));
  K_SPLFuseCode = true;
  for (TK_UDProgramItem* p : routines) p->CodeChanged();
  return r;
}

// Fused item sequences leave exactly what the items one by one leave:
// results, error records and stack.
TEST_F(SPLTest, FusedCodeRunsAsTheItemsDo) {
  // function Mix(a, b: Integer): Integer; var x: Integer;
  RoutineBuilder b(unit, "Mix");
  int32_t res = b.Result(tInt), pa = b.Param("a", tInt), pb = b.Param("b", tInt), x = b.Local("x", tInt);
  b.EndFrame();
  b.Stmt().Addr(x).Var(pa).Var(pb).Call("Integer*").Set();                                   // d0 x := a * b
  b.Stmt().Var(pa).Var(pb).Call("IntegerLT").Call("notInteger").Ctl(K_ecoJumpIfZero, 3);     // d1 if a >= b
  b.Stmt().Addr(x).Var(x).Imm(1).Call("Integer-").Set().Ctl(K_ecoJump, 4);                   // d2 x := x - 1
  b.Stmt().Addr(x).Imm(7).Var(x).Call("Integerxor").Set();                                   // d3 x := 7 xor x
  b.Stmt().Addr(res).Var(x).Imm(3).Call("Integer+").Set();                                   // d4 Result := x + 3
  b.Stmt().Addr(res).Var(res).Var(pa).Var(pb).Call("IntegerEQ").Call("Integerand").Set();     // d5
  b.Stmt().Addr(x).Var(pa).Set();                                                            // d6 x := a
  b.Stmt().Addr(res).Var(res).Var(x).Imm(-2).Call("Integer*").Call("Integer-").Set();         // d7
  TK_UDProgramItem* mix = b.End();
  TK_UDProgramItem* sum = BuildSum(unit);
  TK_UDProgramItem* fib = BuildFib(unit);

  struct Run { TK_UDProgramItem* r; std::vector<TK_SPLParam> args; };
  std::vector<Run> runs = {
      {mix, {TK_SPLParam::Int(3), TK_SPLParam::Int(5)}},   {mix, {TK_SPLParam::Int(5), TK_SPLParam::Int(3)}},
      {mix, {TK_SPLParam::Int(4), TK_SPLParam::Int(4)}},   {mix, {TK_SPLParam::Int(-7), TK_SPLParam::Int(2)}},
      {mix, {TK_SPLParam::Int(70000), TK_SPLParam::Int(70000)}},
      {mix, {TK_SPLParam::Int(int32_t(0x80000000)), TK_SPLParam::Int(1)}},
      {sum, {TK_SPLParam::Int(100)}}, {sum, {TK_SPLParam::Int(70000)}}, {fib, {TK_SPLParam::Int(12)}},
  };
  const auto [fused, plain] = FusedAndPlain(runs, {mix, sum, fib}, [](const Run& run) { return RunOutcome(run.r, run.args); });
  EXPECT_EQ(fused, plain);
  // 3, 5: x = 15, 7 xor 15 = 8, 8 + 3 = 11, 11 and 0 = 0, 0 - 3 * -2 = 6
  EXPECT_EQ(fused[0], "ok top=12 value=6");
  // 5, 3: x = 15, 14, 17, 17 and 0 = 0, 0 - 5 * -2 = 10
  EXPECT_EQ(fused[1], "ok top=12 value=10");
  // 4, 4: x = 16, 15, 18, 18 and -1 = 18, 18 - 4 * -2 = 26
  EXPECT_EQ(fused[2], "ok top=12 value=26");
  EXPECT_EQ(fused[4], "0 Integer overflow >> in U.Mix top=12 value=0");
  EXPECT_EQ(fused[5], "7 Integer overflow >> in U.Mix top=12 value=0");
  EXPECT_EQ(fused[6], "ok top=12 value=5050");
  EXPECT_EQ(fused[7], "3 Integer overflow >> in U.Sum top=12 value=0");
}

// Chains of Integer operations stored at once, operations on the stack top
// with an operand, and functions called on plain operands with the result
// stored, fused and item by item: results, error records and the stack
// agree, a failure inside the called routine and a stack too full for the
// call's pushes included.
TEST_F(SPLTest, FusedChainsAndCallsRunAsTheItemsDo) {
  int32_t three = 3;
  // function Chain(a, b: Integer): Integer; begin Result := ((a * b) + 3) and 1048575; end;
  RoutineBuilder cb(unit, "Chain");
  int32_t cres = cb.Result(tInt), ca = cb.Param("a", tInt), cbb = cb.Param("b", tInt);
  cb.EndFrame();
  int32_t cc3 = cb.r->AddDataBlock(&three, 1, tInt);
  cb.Stmt().Addr(cres).Var(ca).Var(cbb).Call("Integer*").Data(cc3, tInt).Call("Integer+").Imm(1048575)
      .Call("Integerand").Set();
  TK_UDProgramItem* chain = cb.End();

  // function Calls(a, b: Integer): Integer; var x, y: Integer;
  RoutineBuilder b(unit, "Calls");
  int32_t res = b.Result(tInt), pa = b.Param("a", tInt), pb = b.Param("b", tInt);
  int32_t x = b.Local("x", tInt), y = b.Local("y", tInt);
  b.EndFrame();
  int32_t c3 = b.r->AddDataBlock(&three, 1, tInt);
  auto zero = [](RoutineBuilder& rb) -> RoutineBuilder& { return rb.Ctl(K_ecoPushZero, K_isInteger); };
  zero(b.Stmt().Addr(x)).Var(pa).Var(pb).Routine(chain).Call("_call").Set();                   // d0 x := Chain(a, b)
  zero(b.Stmt().Addr(y)).Var(x).Imm(7).Routine(chain).Call("_call").Imm(1).Call("Integer+").Set();  // d1 y := Chain(x, 7) + 1
  zero(b.Stmt().Addr(x)).Var(y).Data(c3, tInt).Routine(chain).Call("_call").Set().Ctl(K_ecoJump, 3);  // d2 x := Chain(y, 3)
  b.Stmt().Addr(res).Var(x).Var(y).Call("Integer-").Var(pa).Call("Integer*").Var(pb).Var(x).Call("Integer+")
      .Call("Integerxor").Set();                                                               // d3 Result := (x - y) * a xor (b + x)
  b.Stmt().Addr(res).Var(res).Var(x).Call("Integer+").Var(y).Call("Integer+").Var(pa).Call("Integer+").Var(pb)
      .Call("Integer+").Set().Ctl(K_ecoJump, 5);                                               // d4 Result := Result + x + y + a + b
  b.Stmt().Addr(y).Var(pa).Var(pb).Call("Integer+").Var(x).Call("IntegerLT").Set();            // d5 y := a + b < x
  b.Stmt().Addr(res).Var(res).Var(y).Call("Integer-").Set();                                   // d6 Result := Result - y
  TK_UDProgramItem* calls = b.End();

  // function Deep(a, b: Integer): Integer; begin Result := Deep(b, a); end; (no end but the stack's)
  RoutineBuilder db(unit, "Deep");
  int32_t dres = db.Result(tInt), da = db.Param("a", tInt), dbb = db.Param("b", tInt);
  db.EndFrame();
  TK_UDProgramItem* deep = db.r;
  zero(db.Stmt().Addr(dres)).Var(dbb).Var(da).Routine(deep).Call("_call").Set();
  db.End();

  struct Run { TK_UDProgramItem* r; int32_t a, b; };
  const std::vector<Run> runs = {
      {calls, 3, 5}, {calls, -7, 2}, {calls, 0, 0}, {calls, 46341, 46341}, {calls, 0x7FFFFFFF, 1},
      {calls, 1, 0x7FFFFFFF}, {calls, int32_t(0x80000000), -1}, {chain, 1000, 1000}, {deep, 1, 2},
      {calls, 0x40000000, 0}, {calls, 1, 0x7FFFFF00}, {calls, 1, 0x7FF00000},
  };
  const auto [fused, plain] = FusedAndPlain(runs, {chain, calls, deep}, [](const Run& run) {
    return RunOutcome(run.r, {TK_SPLParam::Int(run.a), TK_SPLParam::Int(run.b)});
  });
  EXPECT_EQ(fused, plain);
  // 3, 5: x = 18, y = 129 + 1 = 130, x = 393; 263 * 3 xor 398 = 667; + 393 + 130 + 3 + 5 = 1198;
  // y = (8 < 393) = -1: 1198 - -1 = 1199.
  EXPECT_EQ(fused[0], "ok top=12 value=1199");
  EXPECT_EQ(fused[3], "0 Integer overflow >> in U.Chain top=12 value=0");
  EXPECT_EQ(fused[7], "ok top=12 value=1000003");
  EXPECT_NE(fused[8].find("overflow"), std::string::npos) << fused[8];
  EXPECT_EQ(fused[9], "3 Integer overflow >> in U.Calls top=12 value=0");
  EXPECT_EQ(fused[11], "4 Integer overflow >> in U.Calls top=12 value=2146435195");

  // function Down<k>(a, b: Integer): Integer; var x: Integer; pads: k Integers;
  // begin x := Chain(a, b); Result := Down<k>(x, b); end;
  // function One(a: Integer): Integer; begin Result := (a xor 0) + 0; end;
  // function Move(a: Integer): Integer; begin if (a LT 7) then Result := a; Result := Result + a; end;
  // function UpM<k>(a: Integer): Integer; var x: Integer; pads: k Integers;
  // begin x := Move(a + 1); Result := UpM<k>(x); end;
  // function Up<k>(a: Integer): Integer; var x: Integer; pads: k Integers;
  // begin x := One(a + 1); Result := Up<k>(x); end;
  // Recursions that end where the stack is full, frames of nine sizes: the
  // last calls and the callees' fused steps (a store, a compare and branch,
  // a store of a op b) find every room from "all the items push fits" down
  // to "not even the Result slot".
  RoutineBuilder ob(unit, "One");
  int32_t ores = ob.Result(tInt), oa = ob.Param("a", tInt);
  ob.EndFrame();
  ob.Stmt().Addr(ores).Var(oa).Imm(0).Call("Integerxor").Imm(0).Call("Integer+").Set();
  std::vector<TK_UDProgramItem*> deeps = {ob.End()};
  RoutineBuilder mb(unit, "Move");
  int32_t mres = mb.Result(tInt), ma = mb.Param("a", tInt);
  mb.EndFrame();
  mb.Stmt().Var(ma).Imm(7).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 2);  // d0 if a < 7
  mb.Stmt().Addr(mres).Var(ma).Set();                                 // d1 Result := a
  mb.Stmt().Addr(mres).Var(mres).Var(ma).Call("Integer+").Set();      // d2 Result := Result + a
  deeps.push_back(mb.End());
  std::vector<Run> deepRuns;
  for (int k = 0; k < 9; ++k) {
    RoutineBuilder rb(unit, ("Down" + std::to_string(k)).c_str());
    int32_t r0 = rb.Result(tInt), a0 = rb.Param("a", tInt), b0 = rb.Param("b", tInt), x0 = rb.Local("x", tInt);
    for (int j = 0; j < k; ++j) rb.Local(("pad" + std::to_string(j)).c_str(), tInt);
    rb.EndFrame();
    zero(rb.Stmt().Addr(x0)).Var(a0).Var(b0).Routine(chain).Call("_call").Set();
    zero(rb.Stmt().Addr(r0)).Var(x0).Var(b0).Routine(rb.r).Call("_call").Set();
    deeps.push_back(rb.End());
    deepRuns.push_back({deeps.back(), 2, 3});
    // Up<k> calls One, UpM<k> calls Move.
    for (const auto& [name, callee] : {std::pair<std::string, TK_UDProgramItem*>{"Up", deeps[0]}, {"UpM", deeps[1]}}) {
      RoutineBuilder ub(unit, (name + std::to_string(k)).c_str());
      int32_t r1 = ub.Result(tInt), a1 = ub.Param("a", tInt), x1 = ub.Local("x", tInt);
      for (int j = 0; j < k; ++j) ub.Local(("pad" + std::to_string(j)).c_str(), tInt);
      ub.EndFrame();
      zero(ub.Stmt().Addr(x1)).Var(a1).Imm(1).Call("Integer+").Routine(callee).Call("_call").Set();
      zero(ub.Stmt().Addr(r1)).Var(x1).Routine(ub.r).Call("_call").Set();
      deeps.push_back(ub.End());
      deepRuns.push_back({deeps.back(), 2, 0});
    }
  }
  const auto [fusedDeep, plainDeep] = FusedAndPlain(deepRuns, {chain}, [&](const Run& run) {
    for (TK_UDProgramItem* d : deeps) d->CodeChanged();
    return RunOutcome(run.r, run.r->ParamsCount == 3 ? std::vector<TK_SPLParam>{TK_SPLParam::Int(run.a), TK_SPLParam::Int(run.b)}
                                                     : std::vector<TK_SPLParam>{TK_SPLParam::Int(run.a)});
  });
  EXPECT_EQ(fusedDeep, plainDeep);
  for (const std::string& o : fusedDeep) EXPECT_NE(o.find("overflow"), std::string::npos) << o;
}

// Element reads and writes with constants of the data buffer and computed
// indexes, fused and item by item: results, error records and the array's
// contents after the run agree.
TEST_F(SPLTest, FusedElementAccessRunsAsTheItemsDo) {
  // function Elems(A: arrayof Integer; i, k: Integer): Integer; var x, t: Integer;
  TK_SPLDataType tArrI(K_isInteger, K_ffArray);
  RoutineBuilder b(unit, "Elems");
  int32_t res = b.Result(tInt), a = b.Param("A", tArrI), pi = b.Param("i", tInt), pk = b.Param("k", tInt);
  int32_t x = b.Local("x", tInt), t = b.Local("t", tInt);
  b.EndFrame();
  int32_t one = 1, five = 5;
  int32_t c1 = b.r->AddDataBlock(&one, 1, tInt), c5 = b.r->AddDataBlock(&five, 1, tInt);
  auto elemPtr = [&](RoutineBuilder& rb) -> RoutineBuilder& { return rb.Call("_ElemPointer", Ptr(tInt)); };
  elemPtr(b.Stmt().Addr(x).Var(a, tArrI).Var(pi).Data(c1, tInt).Call("Integer+")).Call("value").Set();  // d0 x := A[i + 1]
  elemPtr(b.Stmt().Var(a, tArrI).Var(pi)).Var(x).Set();                                     // d1 A[i] := x
  elemPtr(b.Stmt().Var(a, tArrI).Var(pk).Var(pi).Call("Integer-")).Data(c5, tInt).Set();   // d2 A[k - i] := 5
  elemPtr(b.Stmt().Var(a, tArrI).Var(pi)).Var(a, tArrI).Var(pk);                            // d3 A[i] := A[k]
  elemPtr(b).Call("value").Set();
  elemPtr(b.Stmt().Var(a, tArrI).Var(pi)).Call("value").Var(a, tArrI).Var(pi).Data(c1, tInt).Call("Integer+");
  elemPtr(b).Call("value").Call("IntegerLT").Ctl(K_ecoJumpIfZero, 6);                      // d4 if A[i] < A[i + 1]
  elemPtr(b.Stmt().Addr(t).Var(a, tArrI).Imm(0)).Call("value").Set().Ctl(K_ecoJump, 7);     // d5 t := A[0]
  elemPtr(b.Stmt().Addr(t).Var(t).Var(a, tArrI).Var(pk)).Call("value").Call("Integer+").Set()
      .Ctl(K_ecoJump, 7);                                                                   // d6 t := t + A[k]
  b.Stmt().Addr(res).Var(x).Var(t).Call("Integer+").Set();                                  // d7 Result := x + t
  TK_UDProgramItem* elems = b.End();

  const int32_t big = 0x7FFFFFFF;
  struct Case { std::vector<int32_t> values; int32_t i, k; bool int64 = false; };
  const std::vector<Case> cases = {
      {{10, 20, 30, 40}, 1, 2},  {{40, 30, 20, 10}, 1, 2}, {{10, 20, 30, 40}, -2, 1}, {{10, 20, 30, 40}, 0, 3},
      {{10, 20, 30, 40}, 3, 1},  {{10, 20, 30, 40}, 5, 6}, {{10, 20, 30, 40}, big, 0}, {{10, 20, 30}, 0, big},
      {{}, 0, 0},                {{1, 2, 3, 4}, 1, 2, true},
  };
  auto outcome = [&](const Case& k) {
    TK_RArray* arr = nullptr;
    if (!k.values.empty()) {
      arr = new TK_RArray(int32_t(k.values.size()), k.int64 ? TK_SPLDataType(K_isInt64, 0) : tInt);
      for (size_t j = 0; j < k.values.size(); ++j)
        if (k.int64) arr->At<int64_t>(int32_t(j)) = k.values[j];
        else arr->At<int32_t>(int32_t(j)) = k.values[j];
    }
    std::string o = RunOutcome(elems, {TK_SPLParam::Arr(arr), TK_SPLParam::Int(k.i), TK_SPLParam::Int(k.k)});
    for (int32_t j = 0; arr && j < arr->ElemCount; ++j)
      o += p3::Format(" %d", k.int64 ? int32_t(arr->At<int64_t>(j)) : arr->At<int32_t>(j));
    if (arr) {
      EXPECT_EQ(arr->RefCounter, 0);
      TK_RArray::ARelease(arr);
    }
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {elems}, outcome);
  EXPECT_EQ(fused, plain);
  const std::pair<size_t, const char*> expected[] = {
      // x = A[2] = 30; A[1] = 30; A[1] = 5; A[1] = A[2] = 30; 30 < 30 fails: t = 0 + A[2] = 30.
      {0, "ok top=12 value=60 10 30 30 40"},
      // x = 20; A[1] = 20; A[1] = 5; A[1] = 20; 20 < 20 fails: t = A[2] = 20.
      {1, "ok top=12 value=40 40 20 20 10"},
      // Indexes from the end: x = A[-1] = 40, A[-2] = 40, A[3] := 5, A[-2] = A[1] = 20;
      // 20 < A[-1] = 5 fails: t = A[1] = 20.
      {2, "ok top=12 value=60 10 20 20 5"},
      // x = A[1] = 20, A[0] = 20, A[3] := 5, A[0] = A[3] = 5; 5 < 20: t = A[0] = 5.
      {3, "ok top=12 value=25 5 20 30 5"},
      // Outside the array a read gives 0 and a write fails.
      {5, "1 Invalid pointer operation >> in U.Elems top=12 value=0 10 20 30 40"},
      {6, "0 Integer overflow >> in U.Elems top=12 value=0 10 20 30 40"},
      {7, "2 Invalid pointer operation >> in U.Elems top=12 value=0 20 20 30"},
      {8, "0 Empty array or wrong operand type >> in U.Elems top=12 value=0"},
  };
  for (const auto& [k, want] : expected) EXPECT_EQ(fused[k], want) << k;

  // function Rec<k>(A: arrayof Integer): Integer; var x: Integer; pads: k Integers;
  // begin x := Elems(A, 1, 2); Result := Rec<k>(A); end;
  // Recursions that end where the stack is full, frames of nine sizes: the
  // element steps of Elems meet every room at the edge.
  std::vector<TK_UDProgramItem*> recs;
  for (int k = 0; k < 9; ++k) {
    RoutineBuilder rb(unit, ("Rec" + std::to_string(k)).c_str());
    int32_t r0 = rb.Result(tInt), a0 = rb.Param("A", tArrI), x0 = rb.Local("x", tInt);
    for (int j = 0; j < k; ++j) rb.Local(("pad" + std::to_string(j)).c_str(), tInt);
    rb.EndFrame();
    rb.Stmt().Addr(x0).Ctl(K_ecoPushZero, K_isInteger).Var(a0, tArrI).Imm(1).Imm(2).Routine(elems).Call("_call").Set();
    rb.Stmt().Addr(r0).Ctl(K_ecoPushZero, K_isInteger).Var(a0, tArrI).Routine(rb.r).Call("_call").Set();
    recs.push_back(rb.End());
  }
  auto deepOutcome = [&](TK_UDProgramItem* rec) {
    for (TK_UDProgramItem* r : recs) r->CodeChanged();
    TK_RArray* arr = new TK_RArray(4, tInt);
    for (int32_t j = 0; j < 4; ++j) arr->At<int32_t>(j) = 10 * (j + 1);
    std::string o = RunOutcome(rec, {TK_SPLParam::Arr(arr)});
    for (int32_t j = 0; j < arr->ElemCount; ++j) o += p3::Format(" %d", arr->At<int32_t>(j));
    EXPECT_EQ(arr->RefCounter, 0);
    TK_RArray::ARelease(arr);
    return o;
  };
  const auto [fusedDeep, plainDeep] = FusedAndPlain(recs, {elems}, deepOutcome);
  EXPECT_EQ(fusedDeep, plainDeep);
  for (const std::string& o : fusedDeep) EXPECT_NE(o.find("overflow"), std::string::npos) << o;
}

// Stored Integer chains that read array elements, fused and item by item:
// results, error records and the stack agree for elements of every size and
// type (the plain 4-byte ones read in the chain, the others by the items),
// indexes at both ends, outside the array on both sides and from the end, a
// null array, a reference that names no array and an overflow in the chain.
TEST_F(SPLTest, FusedChainsWithElementsRunAsTheItemsDo) {
  // function Sums(A: arrayof Integer; i, k, bad: Integer): Integer; var x, t, raw: Integer;
  TK_SPLDataType tArrI(K_isInteger, K_ffArray);
  RoutineBuilder b(unit, "Sums");
  int32_t res = b.Result(tInt), a = b.Param("A", tArrI), pi = b.Param("i", tInt), pk = b.Param("k", tInt);
  int32_t pbad = b.Param("bad", tInt);
  int32_t x = b.Local("x", tInt), t = b.Local("t", tInt), raw = b.Local("raw", tInt);
  b.EndFrame();
  int32_t two = 2;
  int32_t c2 = b.r->AddDataBlock(&two, 1, tInt);
  auto elem = [&](RoutineBuilder& rb, int32_t arr) -> RoutineBuilder& {
    return rb.Var(arr, tArrI).Var(pi).Call("_ElemPointer", Ptr(tInt)).Call("value");
  };
  // d0 x := (x + A[i]) and 1048575
  elem(b.Stmt().Addr(x).Var(x), a).Call("Integer+").Imm(1048575).Call("Integerand").Set();
  // d1 t := (A[0] - A[k]) * 3
  b.Stmt().Addr(t).Var(a, tArrI).Imm(0).Call("_ElemPointer", Ptr(tInt)).Call("value").Var(a, tArrI).Var(pk)
      .Call("_ElemPointer", Ptr(tInt)).Call("value").Call("Integer-").Imm(3).Call("Integer*").Set();
  // d2 x := x + A[2] + A[i] + t, then to d3
  b.Stmt().Addr(x).Var(x).Var(a, tArrI).Data(c2, tInt).Call("_ElemPointer", Ptr(tInt)).Call("value")
      .Call("Integer+");
  elem(b, a).Call("Integer+").Var(t).Call("Integer+").Set().Ctl(K_ecoJump, 3);
  // d3 if (bad NE 0) then begin raw := bad; t := t xor raw[i] (raw's bytes read as an array) end
  b.Stmt().Var(pbad).Imm(0).Call("IntegerEQ").Call("notInteger").Ctl(K_ecoJumpIfZero, 6);
  b.Stmt().Addr(raw).Var(pbad).Set();
  elem(b.Stmt().Addr(t).Var(t), raw).Call("Integerxor").Set();
  b.Stmt().Addr(res).Var(x).Var(t).Call("Integer+").Set();  // d6 Result := x + t
  TK_UDProgramItem* sums = b.End();

  const int32_t big = 0x7FFFFFFF;
  const TK_SPLDataType tHex(K_isHex, 0), tI64(K_isInt64, 0);
  const int32_t unitRef = int32_t(p3::HeapRef(unit));
  struct Case { TK_SPLDataType type; std::vector<int32_t> values; int32_t i, k, bad = 0; };
  const std::vector<Case> cases = {
      {tInt, {10, 20, 30, 40}, 1, 2},     // 0 inside
      {tInt, {10, 20, 30, 40}, 0, 3},     // 1 the first and the last
      {tInt, {10, 20, 30, 40}, 3, -1},    // 2 the last, from the end
      {tInt, {10, 20, 30, 40}, -4, -4},   // 3 the first, from the end
      {tInt, {10, 20, 30, 40}, 4, 0},     // 4 one past the last: 0
      {tInt, {10, 20, 30, 40}, -5, 7},    // 5 one before the first: 0
      {tInt, {10, 20, 30, 40}, big, int32_t(0x80000000)},
      {tInt, {}, 0, 0},                   // 7 a null array
      {tInt, {big, 1, 5}, 0, 1},          // 8 overflows in the chains
      {tInt, {0, 0, big, 1}, 3, 0},
      {tInt, {1, 2, 3}, 0, 0, 12345},     // 10 a reference that names no block
      {tInt, {1, 2, 3}, 0, 0, unitRef},   // 11 one that names an object
      {tFlt, {10, 20, 30, 40}, 1, 2},     // 12 4-byte plain types
      {tHex, {10, 20, 30, 40}, -1, 0},
      {tDbl, {10, 20, 30, 40}, 1, 2},     // 14 other sizes: the items
      {tByte, {10, 20, 30, 40}, 1, 2},
      {tI64, {10, 20, 30, 40}, 1, 2},
  };
  auto outcome = [&](const Case& k) {
    TK_RArray* arr = nullptr;
    if (!k.values.empty()) {
      arr = new TK_RArray(int32_t(k.values.size()), k.type);
      for (size_t j = 0; j < k.values.size(); ++j) {
        const int32_t v = k.values[j];
        if (k.type.TypeCode == K_isDouble) arr->At<double>(int32_t(j)) = v;
        else if (k.type.TypeCode == K_isByte) arr->At<uint8_t>(int32_t(j)) = uint8_t(v);
        else if (k.type.TypeCode == K_isInt64) arr->At<int64_t>(int32_t(j)) = v;
        else std::memcpy(arr->ElemPtr(int32_t(j)), &v, 4);
      }
    }
    std::string o = RunOutcome(sums, {TK_SPLParam::Arr(arr), TK_SPLParam::Int(k.i), TK_SPLParam::Int(k.k),
                                      TK_SPLParam::Int(k.bad)});
    if (arr) {
      EXPECT_EQ(arr->RefCounter, 0);
      TK_RArray::ARelease(arr);
    }
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {sums}, outcome);
  EXPECT_EQ(fused, plain);
  const std::pair<size_t, const char*> expected[] = {
      // x = 20; t = (10 - 30) * 3 = -60; x = 20 + 30 + 20 - 60 = 10; Result = 10 - 60.
      {0, "ok top=12 value=-50"},
      // x = 10; t = (10 - 40) * 3 = -90; x = 10 + 30 + 10 - 90 = -40; Result = -130.
      {1, "ok top=12 value=-130"},
      // x = 40; t = (10 - 40) * 3 = -90; x = 40 + 30 + 40 - 90 = 20; Result = -70.
      {2, "ok top=12 value=-70"},
      // x = 10; t = 0; x = 10 + 30 + 10 = 50.
      {3, "ok top=12 value=50"},
      // x = 0; t = (10 - 10) * 3 = 0; x = 0 + 30 + 0 = 30.
      {4, "ok top=12 value=30"},
      // x = 0; t = (10 - 0) * 3 = 30; x = 0 + 30 + 0 + 30 = 60; Result = 90.
      {5, "ok top=12 value=90"},
      {6, "ok top=12 value=90"},
      {7, "0 Empty array or wrong operand type >> in U.Sums top=12 value=0"},
      // x = 1048575, then (big - 1) * 3.
      {8, "1 Integer overflow >> in U.Sums top=12 value=0"},
      // x = 1, t = 0, then 1 + big.
      {9, "2 Integer overflow >> in U.Sums top=12 value=0"},
      {10, "5 Invalid pointer operation >> in U.Sums top=12 value=0"},
      {11, "5 Invalid pointer operation >> in U.Sums top=12 value=0"},
      {12, "ok top=12 value=-50"},
  };
  for (const auto& [k, want] : expected) EXPECT_EQ(fused[k], want) << k;
}

// A[i] := a op b, fused and item by item: the array's elements, the error
// records and the stack agree for elements of every size, indexes at both
// ends, outside the array on both sides, a null array and an overflow.
TEST_F(SPLTest, FusedElementStoresOfOperationsRunAsTheItemsDo) {
  // function Put(A: arrayof Integer; i, a, b: Integer): Integer;
  TK_SPLDataType tArrI(K_isInteger, K_ffArray);
  RoutineBuilder b(unit, "Put");
  int32_t res = b.Result(tInt), pa = b.Param("A", tArrI), pi = b.Param("i", tInt), px = b.Param("a", tInt);
  int32_t py = b.Param("b", tInt);
  b.EndFrame();
  const int32_t three = 3;
  const int32_t c3 = b.r->AddDataBlock(&three, 1, tInt);
  auto at = [&](RoutineBuilder& rb, bool first) -> RoutineBuilder& {
    rb.Var(pa, tArrI);
    (first ? rb.Imm(0) : rb.Var(pi));
    return rb.Call("_ElemPointer", Ptr(tInt));
  };
  at(b.Stmt(), false).Var(px).Var(py).Call("Integer+").Set();                  // d0 A[i] := a + b
  at(b.Stmt(), true).Var(px).Imm(7).Call("Integerxor").Set();                  // d1 A[0] := a xor 7
  at(b.Stmt(), false).Data(c3, tInt).Var(py).Call("Integer*").Set();           // d2 A[i] := 3 * b
  b.Stmt().Addr(res).Var(px).Set();                                            // d3 Result := a
  TK_UDProgramItem* put = b.End();

  const int32_t big = 0x7FFFFFFF;
  const TK_SPLDataType tI64(K_isInt64, 0);
  struct Case { TK_SPLDataType type; int32_t len, i, a, b; };
  const std::vector<Case> cases = {
      {tInt, 4, 1, 5, 6},   {tInt, 4, 3, 5, 6},  {tInt, 4, -1, 5, 6},  {tInt, 4, -4, 5, 6}, {tInt, 4, 4, 5, 6},
      {tInt, 4, -5, 5, 6},  {tInt, 0, 0, 5, 6},  {tInt, 4, 1, big, 1}, {tInt, 4, 1, 1, big}, {tFlt, 4, 2, 5, 6},
      {tDbl, 4, 2, 5, 6},   {tByte, 4, 2, 5, 6}, {tI64, 4, 2, 5, 6},
  };
  auto outcome = [&](const Case& k) {
    TK_RArray* arr = k.len > 0 ? new TK_RArray(k.len, k.type) : nullptr;
    std::string o = RunOutcome(put, {TK_SPLParam::Arr(arr), TK_SPLParam::Int(k.i), TK_SPLParam::Int(k.a),
                                     TK_SPLParam::Int(k.b)});
    for (int32_t j = 0; arr && j < arr->ElemCount; ++j) {
      if (k.type.TypeCode == K_isDouble) o += p3::Format(" %g", arr->At<double>(j));
      else if (k.type.TypeCode == K_isByte) o += p3::Format(" %d", int(arr->At<uint8_t>(j)));
      else if (k.type.TypeCode == K_isInt64) o += " " + std::to_string(arr->At<int64_t>(j));
      else o += p3::Format(" %d", arr->At<int32_t>(j));
    }
    if (arr) {
      EXPECT_EQ(arr->RefCounter, 0);
      TK_RArray::ARelease(arr);
    }
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {put}, outcome);
  EXPECT_EQ(fused, plain);
  const std::pair<size_t, const char*> expected[] = {
      {0, "ok top=12 value=5 2 18 0 0"},
      {1, "ok top=12 value=5 2 0 0 18"},
      {2, "ok top=12 value=5 2 0 0 18"},
      {3, "ok top=12 value=5 18 0 0 0"},
      {4, "0 Invalid pointer operation >> in U.Put top=12 value=0 0 0 0 0"},
      {5, "0 Invalid pointer operation >> in U.Put top=12 value=0 0 0 0 0"},
      {6, "0 Empty array or wrong operand type >> in U.Put top=12 value=0"},
      {7, "0 Integer overflow >> in U.Put top=12 value=0 0 0 0 0"},
      {8, "0 Integer overflow >> in U.Put top=12 value=0 0 0 0 0"},
      {9, "ok top=12 value=5 2 0 18 0"},
  };
  for (const auto& [k, want] : expected) EXPECT_EQ(fused[k], want) << k;
}

// Fields of record elements (A[i]!F) read in a stored chain and written by
// A[i]!F := a and A[i]!F := a op b, fused and item by item: the results, the
// error records, the stack and the array's bytes agree for records, indexes
// at both ends, from the end and one past each, a null array, an overflow,
// and elements whose field does not lie inside them (Integer, Byte) or that
// are no records (Double: the bytes read as the items read them).
TEST_F(SPLTest, FusedRecordFieldsOfElementsRunAsTheItemsDo) {
  // type TPt = record X: Integer; Y: Integer; W: Double; end;
  auto* rec = new TK_UDFieldsDescr;
  rec->ObjName = "TPt";
  unit->AddOneChild(rec);
  rec->AddField("X", tInt);
  rec->AddField("Y", tInt);
  rec->AddField("W", tDbl);
  rec->EndFields();
  const TK_SPLDataType tRec(K_ObjToTypeCode(rec), 0), tArrR(tRec.TypeCode, K_ffArray);
  // function Pts(A: arrayof TPt; i, k, v: Integer): Integer; var s: Integer;
  RoutineBuilder b(unit, "Pts");
  int32_t res = b.Result(tInt), pa = b.Param("A", tArrR), pi = b.Param("i", tInt), pk = b.Param("k", tInt);
  int32_t pv = b.Param("v", tInt), s = b.Local("s", tInt);
  b.EndFrame();
  auto field = [&](RoutineBuilder& rb, int32_t index, int32_t off) -> RoutineBuilder& {
    return rb.Var(pa, tArrR).Var(index).Call("_ElemPointer", Ptr(tRec)).Imm(off).Call("Integer+", Ptr(tInt));
  };
  // d0 s := v + A[i]!X + A[k]!Y
  field(field(b.Stmt().Addr(s).Var(pv), pi, 0).Call("value").Call("Integer+"), pk, 4)
      .Call("value").Call("Integer+").Set();
  field(b.Stmt(), pi, 4).Var(s).Set();                                 // d1 A[i]!Y := s
  field(b.Stmt(), pk, 0).Var(s).Var(pv).Call("Integerxor").Set();      // d2 A[k]!X := s xor v
  field(b.Stmt(), pk, 4).Var(pv).Imm(1).Call("Integer+").Set();        // d3 A[k]!Y := v + 1
  b.Stmt().Addr(res).Var(s).Set();                                     // d4 Result := s
  TK_UDProgramItem* pts = b.End();

  const int32_t big = 0x7FFFFFFF;
  struct Case { TK_SPLDataType type; int32_t len, i, k, v; };
  const std::vector<Case> cases = {
      {tRec, 3, 0, 2, 1},     // 0 the first and the last
      {tRec, 3, -1, -3, 1},   // 1 from the end
      {tRec, 3, 1, 1, 2},     // 2 one element read and written
      {tRec, 3, 3, 0, 1},     // 3 one past the last (X at offset 0 reads 0)
      {tRec, 3, 0, 3, 1},     // 4 one past the last, Y
      {tRec, 3, 0, -4, 1},    // 5 one before the first
      {tRec, 0, 0, 0, 1},     // 6 a null array
      {tRec, 3, 0, 1, big},   // 7 overflows
      {tRec, 3, 0, 1, big - 60},
      {tInt, 4, 0, 2, 1},     // 9 no records: the field outside the element
      {tByte, 8, 0, 2, 1},
      {tDbl, 3, 0, 2, 1},     // 11 8-byte elements: the field's bytes inside
  };
  auto outcome = [&](const Case& k) {
    TK_RArray* arr = k.len > 0 ? new TK_RArray(k.len, k.type) : nullptr;
    const int32_t bytes = arr ? arr->ElemCount * arr->ElemSize : 0;
    auto* first = arr ? static_cast<uint8_t*>(arr->FirstElemPtr()) : nullptr;
    for (int32_t j = 0; j + 4 <= bytes; j += 4) {
      const int32_t w = 10 * (j / 4 + 1);
      std::memcpy(first + j, &w, 4);
    }
    std::string o = RunOutcome(pts, {TK_SPLParam::Arr(arr), TK_SPLParam::Int(k.i), TK_SPLParam::Int(k.k),
                                     TK_SPLParam::Int(k.v)});
    for (int32_t j = 0; j + 4 <= bytes; j += 4) {
      int32_t w;
      std::memcpy(&w, first + j, 4);
      o += p3::Format(" %d", w);
    }
    if (arr) {
      EXPECT_EQ(arr->RefCounter, 0);
      TK_RArray::ARelease(arr);
    }
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {pts}, outcome);
  EXPECT_EQ(fused, plain);
  // The elements' words before: X 10, Y 20, W 30 40; X 50, Y 60 ...
  const std::pair<size_t, const char*> expected[] = {
      // s = 1 + 10 + 100; A[0]!Y = 111; A[2]!X = 111 xor 1; A[2]!Y = 2.
      {0, "ok top=12 value=111 10 111 30 40 50 60 70 80 110 2 110 120"},
      // s = 1 + A[2]!X + A[0]!Y = 1 + 90 + 20
      {1, "ok top=12 value=111 110 2 30 40 50 60 70 80 90 111 110 120"},
      {2, "ok top=12 value=112 10 20 30 40 114 3 70 80 90 100 110 120"},
      // past the last: X (at the null pointer itself) reads 0, Y fails
      {3, "1 Invalid pointer operation >> in U.Pts top=12 value=0 10 20 30 40 50 60 70 80 90 100 110 120"},
      {4, "0 Invalid pointer operation >> in U.Pts top=12 value=0 10 20 30 40 50 60 70 80 90 100 110 120"},
      {6, "0 Empty array or wrong operand type >> in U.Pts top=12 value=0"},
      {7, "0 Integer overflow >> in U.Pts top=12 value=0 10 20 30 40 50 60 70 80 90 100 110 120"},
      // Integer elements: Y is the next element
      {9, "ok top=12 value=51 10 51 50 2"},
      {11, "ok top=12 value=71 10 71 30 40 70 2"},
  };
  for (const auto& [k, want] : expected) EXPECT_EQ(fused[k], want) << k;
}

// A[i] cmp B[j] and (a op b) cmp c branched on, fused and item by item: the
// results, the error records and the stack agree for indexes inside, from
// the end and outside, an index a op b, null arrays, overflows in the
// indexes and in a op b, two arrays and one passed twice, and elements that
// are not plain 4-byte values.
TEST_F(SPLTest, FusedComparisonsOfElementsRunAsTheItemsDo) {
  // function Cmp(B, C: arrayof Integer; i, k, e: Integer): Integer;
  TK_SPLDataType tArrI(K_isInteger, K_ffArray);
  RoutineBuilder b(unit, "Cmp");
  int32_t res = b.Result(tInt), pb = b.Param("B", tArrI), pc = b.Param("C", tArrI), pi = b.Param("i", tInt);
  int32_t pk = b.Param("k", tInt), pe = b.Param("e", tInt);
  b.EndFrame();
  auto elem = [&](RoutineBuilder& rb, int32_t arr, int32_t index) -> RoutineBuilder& {
    return rb.Var(arr, tArrI).Var(index).Call("_ElemPointer", Ptr(tInt)).Call("value");
  };
  auto add = [&](int32_t n) { b.Stmt().Addr(res).Var(res).Imm(n).Call("Integer+").Set(); };
  // d0 if (B[i] LT B[k + 1]) then Result := Result + 1;
  elem(b.Stmt(), pb, pi).Var(pb, tArrI).Var(pk).Imm(1).Call("Integer+").Call("_ElemPointer", Ptr(tInt)).Call("value")
      .Call("IntegerLT").Ctl(K_ecoJumpIfZero, 2);
  add(1);
  // d2 if ((i + 1) GE e) then Result := Result + 10;
  b.Stmt().Var(pi).Imm(1).Call("Integer+").Var(pe).Call("IntegerLT").Call("notInteger").Ctl(K_ecoJumpIfZero, 4);
  add(10);
  // d4 if (B[i] GE C[k]) then Result := Result + 100;
  elem(elem(b.Stmt(), pb, pi), pc, pk).Call("IntegerLT").Call("notInteger").Ctl(K_ecoJumpIfZero, 6);
  add(100);
  // d6 if ((k * e) GT B[k]) then Result := Result + 1000;
  elem(b.Stmt().Var(pk).Var(pe).Call("Integer*"), pb, pk).Call("IntegerGT").Ctl(K_ecoJumpIfZero, 8);
  add(1000);
  // d8 if (B[-1] EQ B[i]) then Result := Result + 10000;
  elem(b.Stmt().Var(pb, tArrI).Imm(-1).Call("_ElemPointer", Ptr(tInt)).Call("value"), pb, pi).Call("IntegerEQ")
      .Ctl(K_ecoJumpIfZero, 10);
  add(10000);
  // d10 if ((k - 1) LT e) then Result := Result + 100000;
  b.Stmt().Var(pk).Imm(1).Call("Integer-").Var(pe).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 12);
  add(100000);
  b.Stmt().Addr(res).Var(res).Set();  // d12
  TK_UDProgramItem* cmp = b.End();

  const int32_t big = 0x7FFFFFFF;
  struct Case { TK_SPLDataType type; std::vector<int32_t> bv, cv; int32_t i, k, e; bool same = false; };
  const std::vector<Case> cases = {
      {tInt, {5, 3, 9}, {4, 4, 4}, 0, 0, 3},      // 0 inside
      {tInt, {5, 3, 9}, {4, 4, 4}, 1, 1, 1},
      {tInt, {5, 3, 9}, {4, 4, 4}, 2, 2, 9},      // 2 k + 1 one past the last: 0
      {tInt, {5, 3, 9}, {4, 4, 4}, -1, -2, 3},    // 3 from the end
      {tInt, {5, 3, 9}, {4, 4, 4}, 3, -4, -5},    // 4 outside both ends
      {tInt, {}, {4, 4, 4}, 0, 0, 3},             // 5 a null array first
      {tInt, {5, 3, 9}, {}, 0, 0, 3},             // 6 a null array second
      {tInt, {5, 3, 9}, {4, 4, 4}, big, 0, 3},    // 7 overflow in a op b
      {tInt, {5, 3, 9}, {4, 4, 4}, 0, big, 3},    // 8 overflow in the second index
      {tInt, {5, 3, 9}, {4, 4, 4}, 0, 1, 3, true},  // 9 one array passed twice
      {tFlt, {5, 3, 9}, {4, 4, 4}, 0, 0, 3},      // 10 4-byte plain elements
      {tDbl, {5, 3, 9}, {4, 4, 4}, 0, 0, 3},      // 11 other sizes: the items
      {tByte, {5, 3, 9}, {4, 4, 4}, 1, 0, 3},
  };
  auto outcome = [&](const Case& k) {
    auto make = [&](const std::vector<int32_t>& v, TK_SPLDataType t) -> TK_RArray* {
      if (v.empty()) return nullptr;
      auto* a = new TK_RArray(int32_t(v.size()), t);
      for (size_t j = 0; j < v.size(); ++j) {
        if (t.TypeCode == K_isDouble) a->At<double>(int32_t(j)) = v[j];
        else if (t.TypeCode == K_isByte) a->At<uint8_t>(int32_t(j)) = uint8_t(v[j]);
        else std::memcpy(a->ElemPtr(int32_t(j)), &v[j], 4);
      }
      return a;
    };
    TK_RArray* barr = make(k.bv, k.type);
    TK_RArray* carr = k.same ? barr : make(k.cv, tInt);
    std::string o = RunOutcome(cmp, {TK_SPLParam::Arr(barr), TK_SPLParam::Arr(carr), TK_SPLParam::Int(k.i),
                                     TK_SPLParam::Int(k.k), TK_SPLParam::Int(k.e)});
    for (TK_RArray* a : {barr, k.same ? nullptr : carr}) {
      if (!a) continue;
      EXPECT_EQ(a->RefCounter, 0);
      TK_RArray::ARelease(a);
    }
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {cmp}, outcome);
  EXPECT_EQ(fused, plain);
  const std::pair<size_t, const char*> expected[] = {
      // B[i] < B[k + 1]; i + 1 >= e; B[i] >= C[k]; k * e > B[k]; B[-1] = B[i]; k - 1 < e
      {0, "ok top=12 value=100100"},   // 5 < 3 no; 1 >= 3 no; 5 >= 4; 0 > 5 no; 9 = 5 no; -1 < 3
      {1, "ok top=12 value=100011"},   // 3 < 9; 2 >= 1; 3 >= 4 no; 1 > 3 no; 9 = 3 no; 0 < 1
      {2, "ok top=12 value=111100"},   // 9 < 0 no; 3 >= 9 no; 9 >= 4; 18 > 9; 9 = 9; 1 < 9
      {3, "ok top=12 value=110100"},   // 9 < 9 no; 0 >= 3 no; 9 >= 4; -6 > 3 no; 9 = 9; -3 < 3
      {4, "ok top=12 value=1111"},     // 0 < 5; 4 >= -5; 0 >= 0; 20 > 0; 9 = 0 no; -5 < -5 no
      {5, "0 Empty array or wrong operand type >> in U.Cmp top=12 value=0"},
      {6, "4 Empty array or wrong operand type >> in U.Cmp top=12 value=0"},
      {7, "2 Integer overflow >> in U.Cmp top=12 value=1"},
      {8, "0 Integer overflow >> in U.Cmp top=12 value=0"},
      {9, "ok top=12 value=100101"},   // 5 < 9; 1 >= 3 no; 5 >= 3; 3 > 3 no; 9 = 5 no; 0 < 3
      {10, "ok top=12 value=100100"},
  };
  for (const auto& [k, want] : expected) EXPECT_EQ(fused[k], want) << k;
}

// SetLength(adr(A), n) as a statement, fused and item by item: the array
// left in the variable, its elements, the error records and the stack agree
// for a null variable, growth inside and beyond the room held, shrinking,
// zero and negative lengths, a shared array, an overflow in n and a
// reference that names no array.
TEST_F(SPLTest, FusedSetLengthRunsAsTheItemsDo) {
  // function Grow(A: arrayof Integer; n, m, bad: Integer): Integer; var L: arrayof Integer; raw: Integer;
  TK_SPLDataType tArrI(K_isInteger, K_ffArray);
  RoutineBuilder b(unit, "Grow");
  int32_t res = b.Result(tInt), a = b.Param("A", tArrI), pn = b.Param("n", tInt), pm = b.Param("m", tInt);
  int32_t pbad = b.Param("bad", tInt);
  int32_t l = b.Local("L", tArrI), raw = b.Local("raw", tInt);
  b.EndFrame();
  auto setLength = [&](RoutineBuilder& rb) -> RoutineBuilder& {
    return rb.Call("SetLength", tArrI).Call("CLS", tArrI);
  };
  setLength(b.Stmt().Addr(l, tArrI).Var(pn));                                  // d0 SetLength(adr(L), n)
  setLength(b.Stmt().Addr(l, tArrI).Var(pn).Var(pm).Call("Integer+"));         // d1 SetLength(adr(L), n + m)
  b.Stmt().Var(l, tArrI).Imm(-1).Call("_ElemPointer", Ptr(tInt)).Imm(7).Set();  // d2 L[-1] := 7
  b.Stmt().Addr(l, tArrI).Var(a, tArrI).Set();                                 // d3 L := A
  setLength(b.Stmt().Addr(l, tArrI).Var(pm).Imm(2).Call("Integer+"));          // d4 SetLength(adr(L), m + 2)
  // d5 if (bad NE 0) then begin raw := bad; SetLength(adr(raw), 3) (raw's bytes taken for an array) end
  b.Stmt().Var(pbad).Imm(0).Call("IntegerEQ").Call("notInteger").Ctl(K_ecoJumpIfZero, 8);
  b.Stmt().Addr(raw).Var(pbad).Set();
  setLength(b.Stmt().Addr(raw, tArrI).Imm(3));
  const int32_t six = 6;
  setLength(b.Stmt().Addr(a, tArrI).Data(b.r->AddDataBlock(&six, 1, tInt), tInt));  // d8 SetLength(adr(A), 6)
  // d9 Result := ALength(L) * 1000 + ALength(A)
  b.Stmt().Addr(res).Var(l, tArrI).Call("ALength").Imm(1000).Call("Integer*").Var(a, tArrI).Call("ALength")
      .Call("Integer+").Set();
  TK_UDProgramItem* grow = b.End();

  const int32_t big = 0x7FFFFFFF;
  struct Case { int32_t len, n, m, bad = 0; };
  const std::vector<Case> cases = {
      {3, 2, 1},    {3, 5, 0},     {3, 0, 4},    {3, -4, 1},   {0, 3, 3},        {3, 1, -1},
      {5, 2, -5},   {3, big, 1},   {3, 4, big},  {3, 2, 1, 12345}, {3, 2, 1, int32_t(p3::HeapRef(unit))},
      {3, 2, 100},
  };
  auto outcome = [&](const Case& k) {
    TK_RArray* arr = nullptr;
    if (k.len > 0) {
      arr = new TK_RArray(k.len, tInt);
      for (int32_t j = 0; j < k.len; ++j) arr->At<int32_t>(j) = j + 1;
    }
    std::string o = RunOutcome(grow, {TK_SPLParam::Arr(arr), TK_SPLParam::Int(k.n), TK_SPLParam::Int(k.m),
                                      TK_SPLParam::Int(k.bad)});
    for (int32_t j = 0; arr && j < arr->ElemCount; ++j) o += p3::Format(" %d", arr->At<int32_t>(j));
    if (arr) {
      EXPECT_EQ(arr->RefCounter, 0);
      TK_RArray::ARelease(arr);
    }
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {grow}, outcome);
  EXPECT_EQ(fused, plain);
  // The caller's array stays as it was: A is shared with the caller, so
  // the last statement gives A a new array of 6.
  const std::pair<size_t, const char*> expected[] = {
      // L: 2, then 3 with L[2] = 7; L := A (shared), m + 2 = 3 = its length: kept.
      {0, "ok top=12 value=3006 1 2 3"},
      // L: 5, 5; L := A, m + 2 = 2: a new one of 2.
      {1, "ok top=12 value=2006 1 2 3"},
      // L: none for 0, 4; then a new one of 6.
      {2, "ok top=12 value=6006 1 2 3"},
      // L: none for -4 nor for -3 when it has none: L[-1] fails.
      {3, "2 Empty array or wrong operand type >> in U.Grow top=12 value=0 1 2 3"},
      // No array passed: L 3, then 6; L := A (none), m + 2 = 5: a new one.
      {4, "ok top=12 value=5006"},
      // L: 1, then 0 (empties it): L[-1] fails.
      {5, "2 Empty array or wrong operand type >> in U.Grow top=12 value=0 1 2 3"},
      // L: 2, then |-3| = 3; L := A (5 long), -5 + 2 = -3: a new one of 3.
      {6, "ok top=12 value=3006 1 2 3 4 5"},
      {7, "0 Integer overflow >> in U.Grow top=12 value=0 1 2 3"},
      {8, "1 Integer overflow >> in U.Grow top=12 value=0 1 2 3"},
      {9, "7 Invalid pointer operation >> in U.Grow top=12 value=0 1 2 3"},
      {10, "7 Invalid pointer operation >> in U.Grow top=12 value=0 1 2 3"},
      {11, "ok top=12 value=102006 1 2 3"},
      {8, "1 Integer overflow >> in U.Grow top=12 value=0 1 2 3"},
      {9, "7 Invalid pointer operation >> in U.Grow top=12 value=0 1 2 3"},
      {10, "7 Invalid pointer operation >> in U.Grow top=12 value=0 1 2 3"},
  };
  for (const auto& [k, want] : expected) EXPECT_EQ(fused[k], want) << k;
}

// Loops as the compiler lays them out: the test a statement of its own, the
// body's last statement a store, the body's "end" the jump back to the test
// (or the jump the store's own last item, a body of one statement). The
// store, the jump and the test run as one step when no debugger is on.
struct LoopRoutines {
  TK_UDProgramItem *up, *down, *one;
  explicit LoopRoutines(TN_UDBase* unit) {
    // function Up(N, From, Step, Cut, Lim: Integer): Integer; var i, s: Integer;
    RoutineBuilder a(unit, "Up");
    int32_t res = a.Result(tInt), n = a.Param("N", tInt), from = a.Param("From", tInt), step = a.Param("Step", tInt);
    int32_t cut = a.Param("Cut", tInt), lim = a.Param("Lim", tInt), i = a.Local("i", tInt), s = a.Local("s", tInt);
    a.EndFrame();
    a.Stmt().Addr(i).Var(from).Set();                                                   // d0 i := From
    a.Stmt().Addr(s).Imm(0).Set();                                                      // d1 s := 0
    a.Stmt().Var(i).Var(n).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 9);                   // d2 while (i LT N) do begin
    a.Stmt().Addr(s).Var(s).Var(i).Call("Integer+").Set();                              // d3   s := s + i
    a.Stmt().Addr(n).Var(n).Var(cut).Call("Integer-").Set();                            // d4   N := N - Cut
    a.Stmt().Var(s).Var(lim).Call("IntegerGT").Ctl(K_ecoJumpIfZero, 7);                 // d5   if (s GT Lim) then
    a.Stmt().Addr(res).Var(s).Var(i).Call("Integerxor").Set().Ctl(K_ecoExit);           // d6     Result := s xor i; exit
    a.Stmt().Addr(i).Var(i).Var(step).Call("Integer+").Set();                           // d7   i := i + Step
    a.Stmt().Ctl(K_ecoJump, 2);                                                         // d8 end
    a.Stmt().Addr(res).Var(s).Var(i).Call("Integerxor").Var(step).Call("Integer*").Set();  // d9 Result := (s xor i) * Step
    up = a.End();

    // function Down(N, Stop, Skip: Integer): Integer; var i, s: Integer;
    RoutineBuilder b(unit, "Down");
    res = b.Result(tInt), n = b.Param("N", tInt);
    int32_t stop = b.Param("Stop", tInt), skip = b.Param("Skip", tInt);
    i = b.Local("i", tInt), s = b.Local("s", tInt);
    b.EndFrame();
    b.Stmt().Addr(i).Var(n).Set();                                                      // d0 i := N
    b.Stmt().Addr(s).Imm(0).Set();                                                      // d1 s := 0
    b.Stmt().Var(i).Var(stop).Call("IntegerLT").Call("notInteger").Ctl(K_ecoJumpIfZero, 8);  // d2 while not (i LT Stop)
    b.Stmt().Addr(s).Var(s).Imm(3).Call("Integer*").Var(i).Call("Integer+").Set();      // d3   s := s * 3 + i
    b.Stmt().Var(i).Var(skip).Call("IntegerEQ").Ctl(K_ecoJumpIfZero, 6);                // d4   if (i EQ Skip) then
    b.Stmt().Addr(i).Var(i).Imm(2).Call("Integer-").Set().Ctl(K_ecoJump, 7);            // d5     i := i - 2 (on at "end")
    b.Stmt().Addr(i).Var(i).Imm(1).Call("Integer-").Set();                              // d6   else i := i - 1
    b.Stmt().Ctl(K_ecoJump, 2);                                                         // d7 end
    b.Stmt().Addr(res).Var(s).Var(i).Call("Integerxor").Set();                          // d8 Result := s xor i
    down = b.End();

    // function One(N, Step: Integer): Integer; var i: Integer;
    RoutineBuilder c(unit, "One");
    res = c.Result(tInt), n = c.Param("N", tInt), step = c.Param("Step", tInt), i = c.Local("i", tInt);
    c.EndFrame();
    c.Stmt().Addr(i).Imm(0).Set();                                                      // d0 i := 0
    c.Stmt().Var(i).Var(n).Call("IntegerEQ").Call("notInteger").Ctl(K_ecoJumpIfZero, 3);  // d1 while (i NE N) do
    c.Stmt().Addr(i).Var(i).Var(step).Call("Integer+").Set().Ctl(K_ecoJump, 1);         // d2   i := i + Step
    c.Stmt().Addr(res).Var(i).Var(step).Call("Integer*").Set();                         // d3 Result := i * Step
    one = c.End();
  }
};

TEST_F(SPLTest, LoopStepsRunAsTheItemsDo) {
  LoopRoutines L(unit);
  const int32_t big = 0x7FFFFFFF, least = int32_t(0x80000000);
  struct Case { TK_UDProgramItem* r; std::vector<int32_t> args; };
  const std::vector<Case> cases = {
      {L.up, {0, 0, 1, 0, big}},          // 0 no turn
      {L.up, {1, 0, 1, 0, big}},          // 1 one turn
      {L.up, {100, 0, 1, 0, big}},        // 2 many
      {L.up, {100, 0, 1, 0, 1000}},       // 3 left by the exit
      {L.up, {100, 0, 3, 0, big}},        // 4 steps of 3
      {L.up, {100, 0, 1, 1, big}},        // 5 the bound comes down each turn
      {L.up, {-5, 0, 1, 0, big}},         // 6 a bound below the start
      {L.up, {big, big - 8, 1, 0, big}},  // 7 s + i overflows
      {L.up, {10, 5, big, 0, big}},       // 8 i + Step overflows
      {L.up, {10, 0, big, 0, big}},       // 9 i + Step just fits and ends the loop; (s xor i) * Step overflows
      {L.up, {5, 3, -1, 0, big}},         // 10 i goes down: s + i overflows at last
      {L.up, {10, 0, 1, -1, big}},        // 11 the bound goes up with i
      {L.down, {5, 0, -100}},             // 12 counted down
      {L.down, {9, 0, 6}},                // 13 one skip of 2 (on at "end")
      {L.down, {0, 0, -100}},             // 14 one turn
      {L.down, {-1, 0, -100}},            // 15 none
      {L.down, {30, 0, -100}},            // 16 s * 3 overflows
      {L.down, {least, least, 5}},        // 17 i - 1 overflows
      {L.down, {least + 1, least, least + 1}},  // 18 i - 2 overflows
      {L.one, {0, 7}},                    // 19 no turn
      {L.one, {7, 7}},                    // 20 one
      {L.one, {70, 7}},                   // 21 ten
      {L.one, {5, 0x10000000}},           // 22 never equal: i + Step overflows
      {L.one, {0x10000, 0x10000}},        // 23 one turn, then i * Step overflows
  };
  auto outcome = [](const Case& k) {
    std::vector<TK_SPLParam> args;
    for (int32_t v : k.args) args.push_back(TK_SPLParam::Int(v));
    return RunOutcome(k.r, args);
  };
  const auto [fused, plain] = FusedAndPlain(cases, {L.up, L.down, L.one}, outcome);
  EXPECT_EQ(fused, plain);
  const std::pair<size_t, const char*> expected[] = {
      {0, "ok top=12 value=0"},
      {1, "ok top=12 value=1"},                    // s 0, i 1
      {2, "ok top=12 value=4914"},                 // 4950 xor 100
      {3, "ok top=12 value=1062"},                 // 1035 (0..45) xor 45
      {4, "ok top=12 value=5343"},                 // 1683 (0, 3, .. 99) xor 102 = 1781, * 3
      {5, "ok top=12 value=1275"},                 // 0..49 while N goes 100, 99, ..: 1225 xor 50
      {6, "ok top=12 value=0"},
      {7, "3 Integer overflow >> in U.Up top=12 value=0"},
      {8, "7 Integer overflow >> in U.Up top=12 value=0"},
      {9, "9 Integer overflow >> in U.Up top=12 value=0"},
      {12, "ok top=12 value=-1642"},               // s = 5, 19, 60, 182, 547, 1641 (i 5 .. 0); xor -1
      {13, "ok top=12 value=-83533"},              // 9, 35, 112, 342 (6: on at 4), 1030, 3093, 9281, 27844, 83532; xor -1
      {14, "ok top=12 value=-1"},                  // 0 xor -1
      {15, "ok top=12 value=-1"},                  // s 0, i -1
      {16, "3 Integer overflow >> in U.Down top=12 value=0"},
      {17, "6 Integer overflow >> in U.Down top=12 value=0"},
      {18, "5 Integer overflow >> in U.Down top=12 value=0"},
      {19, "ok top=12 value=0"},
      {20, "ok top=12 value=49"},
      {21, "ok top=12 value=490"},
      {22, "2 Integer overflow >> in U.One top=12 value=0"},
      {23, "3 Integer overflow >> in U.One top=12 value=0"},
  };
  for (const auto& [k, want] : expected) EXPECT_EQ(fused[k], want) << k;
}

// Stepping through a loop stops at every statement, the test and the body's
// "end" included, each turn, as the items one by one stop; a debugger that
// stops stepping half-way lets the rest run without stops.
TEST_F(SPLTest, SteppingThroughALoopStopsAtTheTestAndTheEnd) {
  LoopRoutines L(unit);
  struct Case { TK_UDProgramItem* r; std::vector<int32_t> args; int32_t steps; };
  const std::vector<Case> cases = {
      {L.up, {3, 0, 1, 0, 1000}, 100},  // every statement
      {L.up, {3, 0, 1, 0, 2}, 100},     // left by the exit
      {L.down, {4, 0, 3}, 100},         // a skip on at "end"
      {L.one, {21, 7}, 100},            // the jump in the store's statement
      {L.up, {5, 0, 1, 0, 1000}, 9},    // stepping stops at the 9th stop
  };
  auto outcome = [&](const Case& k) {
    std::vector<int32_t> stops;
    std::vector<TK_SPLParam> args;
    for (int32_t v : k.args) args.push_back(TK_SPLParam::Int(v));
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    c->DebFlags = K_dfDebugOn | K_dfStep;
    int32_t left = k.steps;
    TK_SPLDebugHooks h;
    h.Break = [&](TK_CSPLCont& cc, TK_UDProgramItem*, int32_t debInd) {
      stops.push_back(debInd);
      cc.DebFlags |= --left > 0 ? K_dfDebugOn | K_dfStep : K_dfDebugOn;
    };
    p3test::HooksScope stepping(K_SetSPLDebugHooks, h);
    K_ExecSPLRoutine(k.r, args, c);
    std::string o = K_SPLRTE().RTECode == 0 ? "ok" : K_SPLRTE().RTEMessage;
    o += p3::Format(" value=%d:", TopInt(*c));
    for (int32_t d : stops) o += p3::Format(" %d", d);
    K_ReleaseSPLCont(c);
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {L.up, L.down, L.one}, outcome);
  EXPECT_EQ(fused, plain);
  EXPECT_EQ(fused[0], "ok value=0: 0 1 2 3 4 5 7 8 2 3 4 5 7 8 2 3 4 5 7 8 2 9");
  EXPECT_EQ(fused[1], "ok value=1: 0 1 2 3 4 5 7 8 2 3 4 5 7 8 2 3 4 5 6");
  EXPECT_EQ(fused[2], "ok value=-139: 0 1 2 3 4 6 7 2 3 4 5 7 2 3 4 6 7 2 3 4 6 7 2 8");
  EXPECT_EQ(fused[3], "ok value=147: 0 1 2 1 2 1 2 1 3");
  EXPECT_EQ(fused[4], "ok value=15: 0 1 2 3 4 5 7 8 2");
}

// An array summed by a loop, its elements read in a stored chain each turn:
// arrays of 4-byte plain elements are read in the chain, others by the
// items, each turn again, as the items one by one read them.
TEST_F(SPLTest, LoopsOverArraysReadEachTurnAsTheItemsDo) {
  const TK_SPLDataType tArrI(K_isInteger, K_ffArray), tHex(K_isHex, 0), tI64(K_isInt64, 0);
  RoutineBuilder b(unit, "SumA");
  int32_t res = b.Result(tInt), a = b.Param("A", tArrI), n = b.Param("N", tInt);
  int32_t i = b.Local("i", tInt), s = b.Local("s", tInt);
  b.EndFrame();
  b.Stmt().Addr(i).Imm(0).Set();                                     // d0 i := 0
  b.Stmt().Addr(s).Imm(0).Set();                                     // d1 s := 0
  b.Stmt().Var(i).Var(n).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 6);  // d2 while (i LT N) do begin
  b.Stmt().Addr(s).Var(s).Var(a, tArrI).Var(i).Call("_ElemPointer", Ptr(tInt)).Call("value").Call("Integer+")
      .Imm(1048575).Call("Integerand").Set();                        // d3   s := (s + A[i]) and 1048575
  b.Stmt().Addr(i).Var(i).Imm(1).Call("Integer+").Set();             // d4   i := i + 1
  b.Stmt().Ctl(K_ecoJump, 2);                                        // d5 end
  b.Stmt().Addr(res).Var(s).Set();                                   // d6 Result := s
  TK_UDProgramItem* sum = b.End();
  struct Case { TK_SPLDataType type; int32_t n; };
  const std::vector<Case> cases = {{tInt, 5}, {tInt, 7}, {tHex, 5}, {tFlt, 5}, {tDbl, 5}, {tByte, 5}, {tI64, 5}};
  auto outcome = [&](const Case& k) {
    auto* arr = new TK_RArray(5, k.type);
    for (int32_t j = 0; j < 5; ++j) {
      const int32_t v = 1000 * (j + 1) + j;
      if (k.type.TypeCode == K_isDouble) arr->At<double>(j) = v;
      else if (k.type.TypeCode == K_isByte) arr->At<uint8_t>(j) = uint8_t(v);
      else if (k.type.TypeCode == K_isInt64) arr->At<int64_t>(j) = v;
      else std::memcpy(arr->ElemPtr(j), &v, 4);
    }
    std::string o = RunOutcome(sum, {TK_SPLParam::Arr(arr), TK_SPLParam::Int(k.n)});
    TK_RArray::ARelease(arr);
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {sum}, outcome);
  EXPECT_EQ(fused, plain);
  EXPECT_EQ(fused[0], "ok top=12 value=15010");  // 1000 + 2001 + 3002 + 4003 + 5004
  EXPECT_EQ(fused[1], "ok top=12 value=15010");  // reads past the end give 0
  EXPECT_EQ(fused[2], "ok top=12 value=15010");
  EXPECT_EQ(fused[3], "ok top=12 value=15010");  // Float's bits read as Integers, as the items read them
}

// ---- operands by kind in chains and loop steps ----

// Integer operations as the interpreter runs them: false on overflow.
bool ModelOp(int32_t k, int32_t a, int32_t b, int32_t& r) {
  switch (k) {
    case 0: return !__builtin_add_overflow(a, b, &r);
    case 1: return !__builtin_sub_overflow(a, b, &r);
    case 2: return !__builtin_mul_overflow(a, b, &r);
    case 3: r = a & b; return true;
    case 4: r = a | b; return true;
    case 5: r = a ^ b; return true;
    case 6: r = a == b ? -1 : 0; return true;
    case 7: r = a < b ? -1 : 0; return true;
    default: r = a > b ? -1 : 0; return true;
  }
}
const char* const kIntOps[] = {"Integer+",   "Integer-", "Integer*", "Integerand", "Integeror",
                               "Integerxor", "IntegerEQ", "IntegerLT", "IntegerGT"};

// Stored chains with or without elements among their operands: each kind
// of operand (a variable, an immediate, a constant, an element indexed by
// each of those) first and later in the chain, with each Integer
// operation, runs as the items do and gives what the operations give.
TEST_F(SPLTest, ChainOperandsOfEveryKindRunAsTheItemsDo) {
  const TK_SPLDataType tArrI(K_isInteger, K_ffArray);
  enum Kind { kVar, kImm, kData, kElemVar, kElemImm, kElemData, kKinds };
  // function C<kind>_<op>(A: arrayof Integer; a, i: Integer): Integer;
  //   Result := (K op A[i]) op K, K the operand of the kind: a, 5, the
  //   constant 7, A[i], A[1], A[2] (2 a constant);
  // E<kind>_<op> the same without the element: Result := (K op a) op K.
  struct Shape { bool elem; int32_t kind, op; };
  std::vector<Shape> shapes;
  for (int32_t kind = 0; kind < kKinds; ++kind)
    for (int32_t o = 0; o < 9; ++o) shapes.push_back({true, kind, o});
  for (int32_t kind = 0; kind < kElemVar; ++kind)
    for (int32_t o = 0; o < 9; ++o) shapes.push_back({false, kind, o});
  auto nameOf = [](const Shape& sh) { return p3::Format("%s%d_%d", sh.elem ? "C" : "E", sh.kind, sh.op); };
  std::vector<TK_UDProgramItem*> routines;
  for (const Shape& sh : shapes) {
    {
      const int32_t kind = sh.kind, o = sh.op;
      RoutineBuilder b(unit, nameOf(sh).c_str());
      int32_t res = b.Result(tInt), arr = b.Param("A", tArrI), pa = b.Param("a", tInt), pi = b.Param("i", tInt);
      b.EndFrame();
      const int32_t seven = 7, two = 2;
      const int32_t c7 = b.r->AddDataBlock(&seven, 1, tInt), c2 = b.r->AddDataBlock(&two, 1, tInt);
      auto element = [&](auto index) {
        b.Var(arr, tArrI);
        index();
        b.Call("_ElemPointer", Ptr(tInt)).Call("value");
      };
      auto operand = [&] {
        switch (kind) {
          case kVar: b.Var(pa); break;
          case kImm: b.Imm(5); break;
          case kData: b.Data(c7, tInt); break;
          case kElemVar: element([&] { b.Var(pi); }); break;
          case kElemImm: element([&] { b.Imm(1); }); break;
          default: element([&] { b.Data(c2, tInt); }); break;
        }
      };
      b.Stmt().Addr(res);
      operand();
      if (sh.elem) element([&] { b.Var(pi); });
      else b.Var(pa);
      b.Call(kIntOps[o]);
      operand();
      b.Call(kIntOps[o]).Set();
      routines.push_back(b.End());
    }
  }
  const int32_t big = 0x7FFFFFFF, least = int32_t(0x80000000);
  struct Case { std::vector<int32_t> values; int32_t a, i; TK_SPLDataType type = tInt; };
  const std::vector<Case> values = {
      {{10, -20, 30, 40}, 3, 0},          // inside
      {{10, -20, 30, 40}, -7, 3},         // the last
      {{10, -20, 30, 40}, 12, -1},        // the last, from the end
      {{10, -20, 30, 40}, 12, -4},        // the first, from the end
      {{10, -20, 30, 40}, 9, 4},          // past the end: 0
      {{10, -20, 30, 40}, 9, -5},         // before the first: 0
      {{big, 2, 3}, big, 0},              // overflows
      {{least, -1, 1}, -1, 0},
      {{0x10000, 0x10000, 7}, 0x10000, 1},
      {{}, 1, 0},                         // a null array
      {{10, 20, 30, 40}, 3, 1, tDbl},     // elements of other sizes: the items
      {{10, 20, 30, 40}, 3, 1, tByte},
      {{10, 20, 30, 40}, 3, 1, tFlt},     // 4-byte bits read as they are
  };
  struct Run { size_t routine; const Case* k; };
  std::vector<Run> runs;
  for (size_t r = 0; r < routines.size(); ++r)
    for (const Case& k : values) runs.push_back({r, &k});
  auto outcome = [&](const Run& run) {
    const Case& k = *run.k;
    TK_RArray* arr = nullptr;
    if (!k.values.empty()) {
      arr = new TK_RArray(int32_t(k.values.size()), k.type);
      for (size_t j = 0; j < k.values.size(); ++j) {
        if (k.type.TypeCode == K_isDouble) arr->At<double>(int32_t(j)) = k.values[j];
        else if (k.type.TypeCode == K_isByte) arr->At<uint8_t>(int32_t(j)) = uint8_t(k.values[j]);
        else std::memcpy(arr->ElemPtr(int32_t(j)), &k.values[j], 4);
      }
    }
    std::string o = RunOutcome(routines[run.routine], {TK_SPLParam::Arr(arr), TK_SPLParam::Int(k.a), TK_SPLParam::Int(k.i)});
    if (arr) TK_RArray::ARelease(arr);
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(runs, routines, outcome);
  int32_t computed = 0;
  for (size_t j = 0; j < runs.size(); ++j) {
    const Shape& sh = shapes[runs[j].routine];
    const int32_t kind = sh.kind, o = sh.op;
    const Case& k = *runs[j].k;
    EXPECT_EQ(fused[j], plain[j]) << nameOf(sh) << " case " << (runs[j].k - values.data());
    if (k.type.TypeCode != K_isInteger) continue;
    // what the operations give on Integer elements
    const std::string name = " >> in U." + nameOf(sh);
    if (k.values.empty() && sh.elem) {
      EXPECT_EQ(fused[j], "0 Empty array or wrong operand type" + name + " top=12 value=0");
      continue;
    }
    auto elem = [&](int32_t i) {
      const int32_t n = int32_t(k.values.size());
      if (i < 0) i += n;
      return i >= 0 && i < n ? k.values[size_t(i)] : 0;
    };
    const int32_t operand[] = {k.a, 5, 7, elem(k.i), elem(1), elem(2)};
    int32_t r = 0;
    const bool ok = ModelOp(o, operand[kind], sh.elem ? elem(k.i) : k.a, r) && ModelOp(o, r, operand[kind], r);
    EXPECT_EQ(fused[j], ok ? p3::Format("ok top=12 value=%d", r) : "0 Integer overflow" + name + " top=12 value=0")
        << nameOf(sh) << " case " << (runs[j].k - values.data());
    computed += ok;
  }
  EXPECT_GT(computed, 300);  // most runs give a value
}

// Loops stepped by a constant (x := x + 3, x := x - 3) whose test compares
// the variable with a variable or a constant, for each comparison, counted
// up and down: they run as the items do, turn by turn as the operations
// give, and stop under the debugger at the same statements.
TEST_F(SPLTest, LoopStepsOfEveryOperandKindRunAsTheItemsDo) {
  struct Form { int32_t step, cmp; bool constBound, negate; };
  // Up: +, Down: -; each test negated where the loop would not end.
  std::vector<Form> forms;
  for (int32_t step : {0, 1})
    for (int32_t cmp : {6, 7, 8})
      for (bool constBound : {false, true})
        forms.push_back({step, cmp, constBound, step == 0 ? cmp != 7 : cmp != 8});
  // function L<f>(N, From: Integer): Integer; var i, s: Integer;
  std::vector<TK_UDProgramItem*> routines;
  for (size_t f = 0; f < forms.size(); ++f) {
    const Form& fm = forms[f];
    RoutineBuilder b(unit, p3::Format("L%d", int32_t(f)).c_str());
    int32_t res = b.Result(tInt), n = b.Param("N", tInt), from = b.Param("From", tInt);
    int32_t i = b.Local("i", tInt), s = b.Local("s", tInt);
    b.EndFrame();
    const int32_t three = 3, fifty = 50;
    const int32_t c3 = b.r->AddDataBlock(&three, 1, tInt), c50 = b.r->AddDataBlock(&fifty, 1, tInt);
    b.Stmt().Addr(i).Var(from).Set();                                          // d0 i := From
    b.Stmt().Addr(s).Imm(0).Set();                                             // d1 s := 0
    b.Stmt().Var(i);                                                           // d2 while [not] (i cmp N|50) do begin
    if (fm.constBound) b.Data(c50, tInt);
    else b.Var(n);
    b.Call(kIntOps[fm.cmp]);
    if (fm.negate) b.Call("notInteger");
    b.Ctl(K_ecoJumpIfZero, 6);
    b.Stmt().Addr(s).Var(s).Var(i).Call("Integer+").Set();                     // d3   s := s + i
    b.Stmt().Addr(i).Var(i).Data(c3, tInt).Call(fm.step == 0 ? "Integer+" : "Integer-").Set();  // d4 i := i +- 3
    b.Stmt().Ctl(K_ecoJump, 2);                                                // d5 end
    b.Stmt().Addr(res).Var(s).Var(i).Call("Integerxor").Set();                 // d6 Result := s xor i
    routines.push_back(b.End());
  }
  const int32_t big = 0x7FFFFFFF, least = int32_t(0x80000000);
  // What the loop gives: the value or the statement that overflows, with
  // the statements entered; empty when it would run too long for a test.
  struct Model { bool ok = true; int32_t value = 0, failedAt = -1; std::vector<int32_t> stops; };
  auto model = [&](const Form& fm, int32_t N, int32_t from) -> std::optional<Model> {
    Model m;
    m.stops = {0, 1};
    int32_t i = from, s = 0;
    const int32_t bound = fm.constBound ? 50 : N;
    for (int32_t turns = 0;; ++turns) {
      if (turns > 200) return std::nullopt;
      m.stops.push_back(2);
      int32_t t = 0;
      ModelOp(fm.cmp, i, bound, t);
      if ((fm.negate ? ~t : t) == 0) break;
      m.stops.push_back(3);
      if (!ModelOp(0, s, i, s)) { m.ok = false; m.failedAt = 3; return m; }
      m.stops.push_back(4);
      if (!ModelOp(fm.step, i, 3, i)) { m.ok = false; m.failedAt = 4; return m; }
      m.stops.push_back(5);
    }
    m.stops.push_back(6);
    m.value = s ^ i;
    return m;
  };
  const std::pair<int32_t, int32_t> args[] = {
      {20, 0}, {21, 0}, {0, 0}, {-21, 0}, {21, 21}, {-30, 30}, {30, -30}, {50, 47}, {50, 53}, {5, 50},
      {big, big - 10}, {big, big - 9}, {big - 1, big - 9}, {least, least + 10}, {least, least + 9}, {least + 2, least + 11},
  };
  struct Run { size_t routine; int32_t n, from; bool step; Model want; };
  std::vector<Run> runs;
  for (size_t f = 0; f < forms.size(); ++f)
    for (const auto& [n, from] : args)
      if (const auto m = model(forms[f], n, from)) {
        runs.push_back({f, n, from, false, *m});
        if (m->stops.size() < 40) runs.push_back({f, n, from, true, *m});
      }
  auto outcome = [&](const Run& run) {
    std::vector<int32_t> stops;
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    TK_SPLDebugHooks h;
    if (run.step) {
      c->DebFlags = K_dfDebugOn | K_dfStep;
      h.Break = [&](TK_CSPLCont& cc, TK_UDProgramItem*, int32_t debInd) {
        stops.push_back(debInd);
        cc.DebFlags |= K_dfDebugOn | K_dfStep;
      };
    }
    p3test::HooksScope stepping(K_SetSPLDebugHooks, h);
    K_ExecSPLRoutine(routines[run.routine], {TK_SPLParam::Int(run.n), TK_SPLParam::Int(run.from)}, c);
    std::string o = K_SPLRTE().RTECode == 0 ? std::string("ok") : p3::Format("%d ", K_SPLRTE().RTEDebInd) + K_SPLRTE().RTEMessage;
    o += p3::Format(" value=%d:", TopInt(*c));
    for (int32_t d : stops) o += p3::Format(" %d", d);
    K_ReleaseSPLCont(c);
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(runs, routines, outcome);
  EXPECT_EQ(fused, plain);
  int32_t turned = 0;
  for (size_t j = 0; j < runs.size(); ++j) {
    const Run& run = runs[j];
    const std::string name = p3::Format("L%d", int32_t(run.routine));
    std::string want = run.want.ok ? "ok" : p3::Format("%d Integer overflow >> in U.", run.want.failedAt) + name;
    want += p3::Format(" value=%d:", run.want.ok ? run.want.value : 0);
    if (run.step)
      for (int32_t d : run.want.stops) want += p3::Format(" %d", d);
    EXPECT_EQ(fused[j], want) << name << " N=" << run.n << " From=" << run.from << (run.step ? " stepped" : "");
    turned += run.want.stops.size() > 8;
  }
  EXPECT_GT(turned, 40);  // many runs turn more than once
}

// The element steps of one run over arrays whose element types change from
// turn to turn (the same steps read X := A, then X := B, then A again),
// fused and item by item: elements swapped, compared and read, the error
// records and the stack agree when the types alternate between Integer and
// other 4-byte types, 8-byte and 1-byte elements, a null array, an index
// outside and one array passed twice.
TEST_F(SPLTest, ElementStepsOverArraysOfChangingTypesRunAsTheItemsDo) {
  // function Turns(A, B: arrayof Integer; i, k: Integer): Integer; var X: arrayof Integer; t, turn: Integer;
  const TK_SPLDataType tArrI(K_isInteger, K_ffArray), tHex(K_isHex, 0);
  RoutineBuilder b(unit, "Turns");
  int32_t res = b.Result(tInt), pa = b.Param("A", tArrI), pb = b.Param("B", tArrI), pi = b.Param("i", tInt);
  int32_t pk = b.Param("k", tInt), px = b.Local("X", tArrI), t = b.Local("t", tInt), turn = b.Local("turn", tInt);
  b.EndFrame();
  auto ptr = [&](RoutineBuilder& rb, int32_t index) -> RoutineBuilder& {
    return rb.Var(px, tArrI).Var(index).Call("_ElemPointer", Ptr(tInt));
  };
  b.Stmt().Addr(turn).Imm(0).Set();                                               // d0 turn := 0
  b.Stmt().Var(turn).Imm(3).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 13);           // d1 while (turn LT 3) do begin
  b.Stmt().Addr(px, tArrI).Var(pa, tArrI).Set();                                  // d2   X := A
  b.Stmt().Var(turn).Imm(1).Call("IntegerEQ").Ctl(K_ecoJumpIfZero, 5);            // d3   if (turn EQ 1) then
  b.Stmt().Addr(px, tArrI).Var(pb, tArrI).Set();                                  // d4     X := B
  ptr(b.Stmt().Addr(t), pk).Call("value").Set();                                  // d5   t := X[k]
  ptr(ptr(b.Stmt(), pk), pi).Call("value").Set();                                 // d6   X[k] := X[i]
  ptr(b.Stmt(), pi).Var(t).Set();                                                 // d7   X[i] := t
  ptr(ptr(b.Stmt(), pi).Call("value"), pk).Call("value").Call("IntegerLT").Ctl(K_ecoJumpIfZero, 10);  // d8 if (X[i] LT X[k])
  b.Stmt().Addr(res).Var(res).Imm(1000).Call("Integer+").Set();                   // d9     Result := Result + 1000
  ptr(b.Stmt().Addr(res).Var(res), pk).Call("value").Call("Integerxor").Set();    // d10  Result := Result xor X[k]
  b.Stmt().Addr(turn).Var(turn).Imm(1).Call("Integer+").Set();                    // d11  turn := turn + 1
  b.Stmt().Ctl(K_ecoJump, 1);                                                     // d12 end
  b.Stmt().Addr(res).Var(res).Set();                                              // d13 Result := Result
  TK_UDProgramItem* turns = b.End();

  struct Case { TK_SPLDataType ta, tb; int32_t i, k; bool nullB = false, same = false; };
  const std::vector<Case> cases = {
      {tInt, tInt, 0, 2},        // 0 Integer both
      {tInt, tDbl, 0, 2},        // 1 the second array of another size: its turn item by item
      {tDbl, tInt, 1, 2},        // 2 ... and the first
      {tFlt, tInt, 0, 2},        // 3 two 4-byte types taking turns
      {tInt, tHex, 2, 0},
      {tInt, tByte, 0, 2},       // 5 1-byte elements after Integer ones
      {tByte, tFlt, 0, 1},
      {tInt, tInt, 0, 2, true},  // 7 a null array in the second turn
      {tInt, tDbl, 5, 0},        // 8 an index outside
      {tInt, tInt, 0, -1},       // 9 from the end
      {tHex, tHex, 0, 2, false, true},  // 10 one array passed twice
  };
  auto outcome = [&](const Case& k) {
    auto make = [&](TK_SPLDataType type, std::initializer_list<int32_t> v) {
      auto* a = new TK_RArray(int32_t(v.size()), type);
      int32_t j = 0;
      for (int32_t x : v) {
        if (type.TypeCode == K_isDouble) a->At<double>(j) = x;
        else if (type.TypeCode == K_isByte) a->At<uint8_t>(j) = uint8_t(x);
        else std::memcpy(a->ElemPtr(j), &x, 4);
        ++j;
      }
      return a;
    };
    TK_RArray* a = make(k.ta, {5, 3, 9});
    TK_RArray* bb = k.same ? a : k.nullB ? nullptr : make(k.tb, {7, 1, 4});
    std::string o = RunOutcome(turns, {TK_SPLParam::Arr(a), TK_SPLParam::Arr(bb), TK_SPLParam::Int(k.i),
                                       TK_SPLParam::Int(k.k)});
    return o + BytesAndRelease({a, k.same ? nullptr : bb});
  };
  const auto [fused, plain] = FusedAndPlain(cases, {turns}, outcome);
  EXPECT_EQ(fused, plain);
  // A = 5 3 9, B = 7 1 4, i = 0, k = 2: turn 0 swaps A to 9 3 5 (9 < 5 no, xor 5), turn 1 B to 4 1 7
  // (4 < 7: + 1000, xor 7), turn 2 A back to 5 3 9 (5 < 9: + 1000, xor 9): 2011.
  EXPECT_EQ(fused[0], "ok top=12 value=2011 | 5 0 0 0 3 0 0 0 9 0 0 0 | 4 0 0 0 1 0 0 0 7 0 0 0");
  EXPECT_EQ(fused[3].substr(0, 16), "ok top=12 value=");
  EXPECT_EQ(fused[7].rfind("5 Empty array or wrong operand type >> in U.Turns", 0), 0u) << fused[7];
  EXPECT_EQ(fused[8].rfind("7 Invalid pointer operation >> in U.Turns", 0), 0u) << fused[8];
}

// Calls passing array variables as arguments, fused and item by item: the
// callee reads and writes the caller's arrays (Integer ones and others in
// turn through the same call), the holders' counts come back, and a null
// array, an index outside and a value that is no array reference give the
// same error at the same statement.
TEST_F(SPLTest, CallsWithArrayArgumentsRunAsTheItemsDo) {
  const TK_SPLDataType tArrI(K_isInteger, K_ffArray);
  // function Get(X: arrayof Integer; i: Integer): Integer; begin Result := X[i]; X[i] := i; end;
  RoutineBuilder gb(unit, "Get");
  int32_t gres = gb.Result(tInt), gx = gb.Param("X", tArrI), gi = gb.Param("i", tInt);
  gb.EndFrame();
  gb.Stmt().Addr(gres).Var(gx, tArrI).Var(gi).Call("_ElemPointer", Ptr(tInt)).Call("value").Set();
  gb.Stmt().Var(gx, tArrI).Var(gi).Call("_ElemPointer", Ptr(tInt)).Var(gi).Set();
  TK_UDProgramItem* get = gb.End();
  // function Pass(A, B: arrayof Integer; n, bad: Integer): Integer; var i, t: Integer;
  RoutineBuilder b(unit, "Pass");
  int32_t res = b.Result(tInt), pa = b.Param("A", tArrI), pb = b.Param("B", tArrI), pn = b.Param("n", tInt);
  int32_t pbad = b.Param("bad", tInt), i = b.Local("i", tInt), t = b.Local("t", tInt);
  b.EndFrame();
  auto call = [&](RoutineBuilder& rb, int32_t arr) -> RoutineBuilder& {
    return rb.Addr(t).Ctl(K_ecoPushZero, K_isInteger).Var(arr, tArrI).Var(i).Routine(get).Call("_call").Set();
  };
  b.Stmt().Addr(i).Imm(0).Set();                                           // d0 i := 0
  b.Stmt().Var(i).Var(pn).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 8);       // d1 while (i LT n) do begin
  call(b.Stmt(), pa);                                                      // d2   t := Get(A, i)
  b.Stmt().Addr(res).Var(res).Imm(10).Call("Integer*").Var(t).Call("Integer+").Set();  // d3 Result := Result * 10 + t
  call(b.Stmt(), pb);                                                      // d4   t := Get(B, i)
  b.Stmt().Addr(res).Var(res).Imm(10).Call("Integer*").Var(t).Call("Integer+").Set();  // d5 Result := Result * 10 + t
  b.Stmt().Addr(i).Var(i).Imm(1).Call("Integer+").Set();                   // d6   i := i + 1
  b.Stmt().Ctl(K_ecoJump, 1);                                              // d7 end
  b.Stmt().Var(pbad).Ctl(K_ecoJumpIfZero, 10);                             // d8 if (bad) then
  b.Stmt().Addr(t).Ctl(K_ecoPushZero, K_isInteger).Var(pbad).Var(i).Routine(get).Call("_call").Set();  // d9 t := Get(bad, i)
  b.Stmt().Addr(res).Var(res).Set();                                       // d10 Result := Result
  TK_UDProgramItem* pass = b.End();

  struct Case { TK_SPLDataType ta, tb; int32_t n, bad = 0; bool nullB = false; };
  const std::vector<Case> cases = {
      {tInt, tInt, 3},          // 0 Integer arrays
      {tInt, tDbl, 3},          // 1 another element type through the same call
      {tByte, tFlt, 3},
      {tInt, tInt, 4},          // 3 an index outside: the callee's error
      {tInt, tInt, 2, 0, true},  // 4 a null array
      {tInt, tInt, 1, 0x123458},  // 5 no array reference: refused where the callee takes it
  };
  auto outcome = [&](const Case& k) {
    auto make = [&](TK_SPLDataType type, int32_t base) {
      auto* a = new TK_RArray(3, type);
      for (int32_t j = 0; j < 3; ++j) {
        if (type.TypeCode == K_isDouble) a->At<double>(j) = base + j;
        else if (type.TypeCode == K_isByte) a->At<uint8_t>(j) = uint8_t(base + j);
        else a->At<int32_t>(j) = base + j;
      }
      return a;
    };
    TK_RArray* a = make(k.ta, 1);
    TK_RArray* bb = k.nullB ? nullptr : make(k.tb, 5);
    std::string o = RunOutcome(pass, {TK_SPLParam::Arr(a), TK_SPLParam::Arr(bb), TK_SPLParam::Int(k.n),
                                      TK_SPLParam::Int(k.bad)});
    return o + BytesAndRelease({a, bb});
  };
  const auto [fused, plain] = FusedAndPlain(cases, {get, pass}, outcome);
  EXPECT_EQ(fused, plain);
  // 1 5 2 6 3 7 read, each element then set to its index
  EXPECT_EQ(fused[0], "ok top=12 value=152637 | 0 0 0 0 1 0 0 0 2 0 0 0 | 0 0 0 0 1 0 0 0 2 0 0 0");
  EXPECT_EQ(fused[3].rfind("1 Invalid pointer operation >> in U.Get", 0), 0u) << fused[3];
  EXPECT_EQ(fused[4].rfind("0 Empty array or wrong operand type >> in U.Get", 0), 0u) << fused[4];
  EXPECT_EQ(fused[5].rfind("9 Invalid pointer operation >> in U.Pass", 0), 0u) << fused[5];
}

// A heap sort as routines: Sift(A, K, E) and HSort(A, N) calling it, as
// the compiler lays out their loops and branches (the body's "end" a
// statement of its own that jumps back to the test).
struct HeapSortRoutines {
  TK_UDProgramItem *sift, *sort;
  explicit HeapSortRoutines(TN_UDBase* unit) {
    const TK_SPLDataType tArrI(K_isInteger, K_ffArray);
    // procedure Sift(A: arrayof Integer; K: Integer; E: Integer); var C, T, Go: Integer;
    RoutineBuilder b(unit, "Sift");
    int32_t a = b.Param("A", tArrI), k = b.Param("K", tInt), e = b.Param("E", tInt);
    int32_t c = b.Local("C", tInt), t = b.Local("T", tInt), go = b.Local("Go", tInt);
    b.EndFrame();
    auto ptr = [&](RoutineBuilder& rb, int32_t index) -> RoutineBuilder& {
      return rb.Var(a, tArrI).Var(index).Call("_ElemPointer", Ptr(tInt));
    };
    b.Stmt().Addr(go).Imm(1).Set();                                                     // d0 Go := 1
    b.Stmt().Var(go).Imm(1).Call("IntegerEQ").Ctl(K_ecoJumpIfZero, 15);                 // d1 while (Go EQ 1) do begin
    b.Stmt().Addr(c).Var(k).Imm(2).Call("Integer*").Imm(1).Call("Integer+").Set();      // d2   C := (K * 2) + 1
    b.Stmt().Var(c).Var(e).Call("IntegerLT").Call("notInteger").Ctl(K_ecoJumpIfZero, 5);  // d3 if (C GE E) then
    b.Stmt().Addr(go).Imm(0).Set().Ctl(K_ecoJump, 14);                                  // d4     Go := 0; else begin
    b.Stmt().Var(c).Imm(1).Call("Integer+").Var(e).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 8);  // d5 if ((C + 1) LT E) then
    ptr(b.Stmt(), c).Call("value").Var(a, tArrI).Var(c).Imm(1).Call("Integer+").Call("_ElemPointer", Ptr(tInt))
        .Call("value").Call("IntegerLT").Ctl(K_ecoJumpIfZero, 8);                       // d6     if (A[C] LT A[C + 1]) then
    b.Stmt().Addr(c).Var(c).Imm(1).Call("Integer+").Set();                              // d7       C := C + 1
    ptr(ptr(b.Stmt(), k).Call("value"), c).Call("value").Call("IntegerLT").Ctl(K_ecoJumpIfZero, 13);  // d8 if (A[K] LT A[C])
    ptr(b.Stmt().Addr(t), k).Call("value").Set();                                       // d9       T := A[K]
    ptr(ptr(b.Stmt(), k), c).Call("value").Set();                                       // d10      A[K] := A[C]
    ptr(b.Stmt(), c).Var(t).Set();                                                      // d11      A[C] := T
    b.Stmt().Addr(k).Var(c).Set().Ctl(K_ecoJump, 14);                                   // d12      K := C; end; else
    b.Stmt().Addr(go).Imm(0).Set();                                                     // d13    Go := 0
    b.Stmt().Ctl(K_ecoJump, 1);                                                         // d14 end
    sift = b.End();                                                                     // d15
    // function HSort(A: arrayof Integer; N: Integer): Integer; var I, T: Integer;
    RoutineBuilder h(unit, "HSort");
    int32_t res = h.Result(tInt), ha = h.Param("A", tArrI), n = h.Param("N", tInt);
    int32_t i = h.Local("I", tInt), ht = h.Local("T", tInt);
    h.EndFrame();
    auto hptr = [&](RoutineBuilder& rb, int32_t index) -> RoutineBuilder& {
      return rb.Var(ha, tArrI).Var(index).Call("_ElemPointer", Ptr(tInt));
    };
    auto first = [&](RoutineBuilder& rb) -> RoutineBuilder& {
      return rb.Var(ha, tArrI).Imm(0).Call("_ElemPointer", Ptr(tInt));
    };
    h.Stmt().Addr(i).Var(n).Imm(1).Call("Integer-").Set();                              // d0 I := N - 1
    h.Stmt().Var(i).Imm(0).Call("IntegerLT").Call("notInteger").Ctl(K_ecoJumpIfZero, 5);  // d1 while (I GE 0) do begin
    h.Stmt().Var(ha, tArrI).Var(i).Var(n).Routine(sift).Call("_call");                 // d2   Sift(A, I, N)
    h.Stmt().Addr(i).Var(i).Imm(1).Call("Integer-").Set();                              // d3   I := I - 1
    h.Stmt().Ctl(K_ecoJump, 1);                                                         // d4 end
    h.Stmt().Addr(i).Var(n).Imm(1).Call("Integer-").Set();                              // d5 I := N - 1
    h.Stmt().Var(i).Imm(0).Call("IntegerGT").Ctl(K_ecoJumpIfZero, 13);                  // d6 while (I GT 0) do begin
    first(h.Stmt().Addr(ht)).Call("value").Set();                                       // d7   T := A[0]
    hptr(first(h.Stmt()), i).Call("value").Set();                                       // d8   A[0] := A[I]
    hptr(h.Stmt(), i).Var(ht).Set();                                                    // d9   A[I] := T
    h.Stmt().Var(ha, tArrI).Imm(0).Var(i).Routine(sift).Call("_call");                 // d10  Sift(A, 0, I)
    h.Stmt().Addr(i).Var(i).Imm(1).Call("Integer-").Set();                              // d11  I := I - 1
    h.Stmt().Ctl(K_ecoJump, 6);                                                         // d12 end
    h.Stmt().Addr(res).Var(i).Set();                                                    // d13 Result := I
    sort = h.End();
  }
};

// The heap sort's steps (elements of one array compared, swapped through a
// variable, the array passed to Sift, the jump back to a loop's test run
// with the test) give what the items one by one give: the sorted array,
// the error records and the stack, for arrays of Integers in any order,
// 4-byte elements of other types and elements of other sizes, a null
// array, lengths past the array's end and an overflow in C := (K * 2) + 1.
TEST_F(SPLTest, HeapSortStepsRunAsTheItemsDo) {
  HeapSortRoutines H(unit);
  const TK_SPLDataType tHex(K_isHex, 0);
  struct Case { TK_SPLDataType type; std::vector<int32_t> values; int32_t n; bool null = false; };
  const std::vector<Case> cases = {
      {tInt, {5, -3, 9, 9, 0, 7, -8, 2, 1, 6, 4}, 11},   // 0 in any order, duplicates, negatives
      {tInt, {1, 2, 3, 4, 5, 6, 7, 8}, 8},               // 1 sorted
      {tInt, {8, 7, 6, 5, 4, 3, 2, 1}, 8},               // 2 reversed
      {tInt, {42}, 1},                                   // 3 one element
      {tInt, {3, 1, 2}, 0},                              // 4 no length
      {tHex, {5, -3, 9, 0, 7}, 5},                       // 5 another 4-byte type: compared as the items compare
      {tFlt, {5, 3, 9, 0, 7}, 5},
      {tDbl, {5, 3, 9, 0, 7}, 5},                        // 7 8-byte elements: the items
      {tByte, {5, 3, 9, 0, 7}, 5},
      {tInt, {}, 3, true},                               // 9 a null array
      {tInt, {5, 3, 9, 0, 7}, 7},                        // 10 a length past the end: reads give 0, writes fail
      {tInt, {5, 3, 9, 0, 7}, 6},
      {tInt, {5, 3}, 0x40000001},                        // 12 C := (K * 2) + 1 overflows
  };
  auto outcome = [&](const Case& k) {
    TK_RArray* arr = k.null ? nullptr : new TK_RArray(int32_t(k.values.size()), k.type);
    for (size_t j = 0; arr && j < k.values.size(); ++j) {
      if (k.type.TypeCode == K_isDouble) arr->At<double>(int32_t(j)) = k.values[j];
      else if (k.type.TypeCode == K_isByte) arr->At<uint8_t>(int32_t(j)) = uint8_t(k.values[j]);
      else std::memcpy(arr->ElemPtr(int32_t(j)), &k.values[j], 4);
    }
    std::string o = RunOutcome(H.sort, {TK_SPLParam::Arr(arr), TK_SPLParam::Int(k.n)});
    if (arr) {
      o += " |";
      for (int32_t j = 0; j < arr->ElemCount; ++j) {
        if (k.type.TypeCode == K_isDouble) o += p3::Format(" %g", arr->At<double>(j));
        else if (k.type.TypeCode == K_isByte) o += p3::Format(" %d", arr->At<uint8_t>(j));
        else o += p3::Format(" %d", arr->At<int32_t>(j));
      }
      EXPECT_EQ(arr->RefCounter, 0);
      TK_RArray::ARelease(arr);
    }
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {H.sift, H.sort}, outcome);
  EXPECT_EQ(fused, plain);
  EXPECT_EQ(fused[0], "ok top=12 value=0 | -8 -3 0 1 2 4 5 6 7 9 9");
  EXPECT_EQ(fused[1], "ok top=12 value=0 | 1 2 3 4 5 6 7 8");
  EXPECT_EQ(fused[2], "ok top=12 value=0 | 1 2 3 4 5 6 7 8");
  EXPECT_EQ(fused[3], "ok top=12 value=0 | 42");
  EXPECT_EQ(fused[4], "ok top=12 value=-1 | 3 1 2");
  EXPECT_EQ(fused[5], "ok top=12 value=0 | -3 0 5 7 9");
  EXPECT_EQ(fused[9].rfind("6 Empty array or wrong operand type >> in U.Sift", 0), 0u) << fused[9];
  EXPECT_EQ(fused[12].rfind("2 Integer overflow >> in U.Sift", 0), 0u) << fused[12];
}

// Stepping through the heap sort stops where the items one by one stop:
// at the jump back to each loop's test and at the test, every turn, in
// Sift and in its caller.
TEST_F(SPLTest, SteppingThroughTheHeapSortStopsAsTheItemsDo) {
  HeapSortRoutines H(unit);
  struct Case { std::vector<int32_t> values; int32_t steps; };
  // no swap; swaps; stepping stopped half-way
  const std::vector<Case> cases = {{{3, 1, 2}, 1000}, {{2, 7, 1, 8, 2, 8}, 1000}, {{2, 7, 1, 8, 2, 8}, 40}};
  auto outcome = [&](const Case& k) {
    auto* arr = new TK_RArray(int32_t(k.values.size()), tInt);
    for (size_t j = 0; j < k.values.size(); ++j) arr->At<int32_t>(int32_t(j)) = k.values[j];
    std::string stops;
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    c->DebFlags = K_dfDebugOn | K_dfStep | K_dfStepInto;
    int32_t left = k.steps;
    TK_SPLDebugHooks h;
    h.Break = [&](TK_CSPLCont& cc, TK_UDProgramItem* r, int32_t debInd) {
      stops += p3::Format(" %s%d", r == H.sift ? "s" : "h", debInd);
      cc.DebFlags |= --left > 0 ? K_dfDebugOn | K_dfStep | K_dfStepInto : K_dfDebugOn;
    };
    p3test::HooksScope stepping(K_SetSPLDebugHooks, h);
    K_ExecSPLRoutine(H.sort, {TK_SPLParam::Arr(arr), TK_SPLParam::Int(int32_t(k.values.size()))}, c);
    std::string o = K_SPLRTE().RTECode == 0 ? "ok" : K_SPLRTE().RTEMessage;
    for (int32_t j = 0; j < arr->ElemCount; ++j) o += p3::Format(" %d", arr->At<int32_t>(j));
    K_ReleaseSPLCont(c);
    TK_RArray::ARelease(arr);
    return o + ":" + stops;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {H.sift, H.sort}, outcome);
  EXPECT_EQ(fused, plain);
  EXPECT_EQ(fused[0].substr(0, 9), "ok 1 2 3:");
  // the jump back (s14) is a stop of its own, then the test (s1)
  EXPECT_NE(fused[1].find(" s12 s14 s1 s2"), std::string::npos) << fused[1];
  EXPECT_NE(fused[2].find("ok 1 2 2 7 8 8:"), std::string::npos) << fused[2];
}

// A loop whose body ends in a branch, so that the body's "end" is reached
// by a jump (the branch's) and jumps back to the test itself: the results,
// the error records (an overflow in the body's first statement on a later
// turn) and the statement stops agree with the items one by one.
TEST_F(SPLTest, JumpsBackToALoopsTestRunAsTheItemsDo) {
  // function Grow(S, M, L: Integer): Integer; var s, t: Integer;
  RoutineBuilder b(unit, "Grow");
  int32_t res = b.Result(tInt), ps = b.Param("S", tInt), pm = b.Param("M", tInt), pl = b.Param("L", tInt);
  int32_t s = b.Local("s", tInt), t = b.Local("t", tInt);
  b.EndFrame();
  b.Stmt().Addr(s).Var(ps).Set();                                           // d0 s := S
  b.Stmt().Addr(t).Imm(0).Set();                                            // d1 t := 0
  b.Stmt().Var(s).Var(pl).Call("IntegerLT").Ctl(K_ecoJumpIfZero, 8);        // d2 while (s LT L) do begin
  b.Stmt().Addr(s).Var(s).Var(pm).Call("Integer*").Set();                   // d3   s := s * M
  b.Stmt().Addr(t).Var(t).Var(s).Call("Integerxor").Set();                  // d4   t := t xor s
  b.Stmt().Var(s).Imm(0).Call("IntegerEQ").Ctl(K_ecoJumpIfZero, 7);         // d5   if (s EQ 0) then
  b.Stmt().Addr(s).Imm(1).Set();                                            // d6     s := 1
  b.Stmt().Ctl(K_ecoJump, 2);                                               // d7 end
  b.Stmt().Addr(res).Var(t).Var(s).Call("Integerxor").Set();                // d8 Result := t xor s
  TK_UDProgramItem* grow = b.End();
  struct Case { int32_t S, M, L, steps; };
  const std::vector<Case> cases = {
      {1, 2, 1000, 0},            // 0 ten turns
      {0, 5, 10, 0},              // 1 through the branch, then on
      {5, 1, 5, 0},               // 2 no turn
      {-3, -2, 100, 0},           // 3 signs in turn
      {1, 3, 0x7FFFFFFF, 0},      // 4 s * M overflows on the 20th turn
      {0, 5, 10, 1000},           // 5 stepping
      {1, 3, 0x7FFFFFFF, 1000},
      {1, 2, 1000, 12},           // 7 stepping stopped half-way
  };
  auto outcome = [&](const Case& k) {
    std::string stops;
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    int32_t left = k.steps;
    if (left > 0) c->DebFlags = K_dfDebugOn | K_dfStep;
    TK_SPLDebugHooks h;
    h.Break = [&](TK_CSPLCont& cc, TK_UDProgramItem*, int32_t debInd) {
      stops += p3::Format(" %d", debInd);
      cc.DebFlags |= --left > 0 ? K_dfDebugOn | K_dfStep : K_dfDebugOn;
    };
    p3test::HooksScope stepping(K_SetSPLDebugHooks, h);
    K_ExecSPLRoutine(grow, {TK_SPLParam::Int(k.S), TK_SPLParam::Int(k.M), TK_SPLParam::Int(k.L)}, c);
    std::string o = K_SPLRTE().RTECode == 0 ? std::string("ok")
                                            : p3::Format("%d ", K_SPLRTE().RTEDebInd) + K_SPLRTE().RTEMessage;
    o += p3::Format(" top=%d value=%d:", c->ExprTop, TopInt(*c)) + stops;
    K_ReleaseSPLCont(c);
    return o;
  };
  const auto [fused, plain] = FusedAndPlain(cases, {grow}, outcome);
  EXPECT_EQ(fused, plain);
  EXPECT_EQ(fused[0], "ok top=12 value=1022:");  // t = 2 xor 4 xor .. xor 1024 = 2046; xor 1024
  EXPECT_EQ(fused[1], "ok top=12 value=5:");     // s 0 (then 1), 5, 25: t = 0 xor 5 xor 25 = 28; xor 25
  EXPECT_EQ(fused[2], "ok top=12 value=5:");
  EXPECT_EQ(fused[4].rfind("3 Integer overflow >> in U.Grow", 0), 0u) << fused[4];
  EXPECT_NE(fused[5].find(" 5 6 7 2 3"), std::string::npos) << fused[5];
}

}  // namespace
