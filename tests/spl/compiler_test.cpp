// The compiler: golden listings of small sources, every compile message with
// its row and column, record layouts, hostile scripts and end-to-end runs.
#include "base/hooks.h"
#include "hooks_scope.h"
#include "spl/compiler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include <iostream>
#include <optional>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "spl/script_files.h"

#include "spl/memory_routines.h"
#include "base/info_watch.h"
#include "routine_builder.h"
#include "spl_units.h"
#include "tree/paths.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace {

// Compiles script texts and checks what comes out: code listings, error messages with their
// positions, type layouts and the results of runs. Compile errors reach a capturing display
// through hooks, and tests read the last message and the count from it after a failed compile.
// Routines that compiled are looked up by name in their unit, then listed or run on a context of
// their own. Units declared with headings alone, such as Sys, are compiled first, because the
// other texts name them in "uses". Most expected numbers are sums built so that each part of a
// script shows up in its own digits.
struct CapturedError {
  std::string unit, message;
  int32_t column = -1, row = -1;
};

// Nothing is cleared between compiles: last keeps the previous error after a success, and tests
// that count errors set count to 0 themselves.
struct CaptureDisplay {
  CapturedError last;
  int32_t count = 0;
  std::vector<std::string> messages;
  void ShowCompileError(TN_UDBase*, const std::string& unitName, int32_t column, int32_t row, int32_t, int32_t,
                        const std::string& message) {
    last = {unitName, message, column, row};
    ++count;
    messages.push_back(message);
  }
};

struct CompTest : SPLTest {
  TN_UDBase* root = nullptr;
  TN_UDBase* splRoot = nullptr;
  CaptureDisplay display;
  // The hooks refer to display, which is declared earlier, and TearDown ends the scope before
  // anything else of the fixture goes.
  std::optional<p3test::HooksScope<TK_SPLCompileErrorHooks>> displayScope;
  // Free-standing units have no owner in the tree, so a test puts them here and TearDown gives
  // back the reference it holds.
  std::vector<TK_UDUnit*> free;

  void SetUp() override {
    SPLTest::SetUp();
    splRoot = p3test::NewRootWithSPL(root);
    displayScope.emplace(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(display));
  }
  void TearDown() override {
    // Timers still pending could call routines of units that are released below, so they go first.
    K_SPLClearTimers();
    displayScope.reset();
    for (TK_UDUnit* u : free) TN_UDBase::ReleaseRef(u);
    K_CreateSPLTypeLists();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    SPLTest::TearDown();
  }
  // Compiles a unit below the root; null on failure.
  TK_UDUnit* Compile(const std::string& text, bool replace = true) {
    TK_UDUnit* u = nullptr;
    // With replace on, a unit of the same name below the root is compiled anew in its place.
    // Helpers such as ListBody depend on this, as they compile the same unit name once per case.
    bool ok = K_CompileSPLUnitText(text, u, replace);
    return ok ? u : nullptr;
  }
  TK_UDProgramItem* Routine(TK_UDUnit* u, const char* name) {
    for (int i = 0; i < u->DirLength(); ++i) {
      TN_UDBase* c = u->DirChild(i);
      // A unit also holds children such as its type descriptors and "Data", so the class is
      // checked before the cast.
      if (c && c->CI() == K_UDProgramItemCI && c->ObjName.view() == name) return static_cast<TK_UDProgramItem*>(c);
    }
    return nullptr;
  }
  std::string Listing(TK_UDProgramItem* r) {
    std::string s;
    for (auto& l : K_SPLCodeListing(r)) s += l + "\n";
    return s;
  }
};

// The routines have headings and no bodies; calls to them are listed by number and name, such as
// "call 42 Beep".
const char* kSys =
    "unit Sys;\n"
    "function ALength(A: arrayof Undef): Integer;\n"
    "procedure Beep();\n"
    "function value(P: ^Undef): Undef;\n"
    "function Random(N: Integer): Integer;\n"
    "procedure InsElements(A: arrayof Undef; Ind: Integer; Count: Integer);\n"
    "procedure SetTimeout(Ms: Integer; R: Undef);\n";

// A unit "G" using "Sys" with the given declarations and a procedure P whose
// body is given; the listing of P, or the error line.
std::string ListBody(CompTest& t, const std::string& decls, const std::string& body, bool debugs = false) {
  // A failure of Sys is returned as text as well, so it appears in the comparison of the caller
  // instead of as an unexplained error of G.
  if (!t.Compile(kSys)) return "sys: " + t.display.last.message;
  TK_UDUnit* u = t.Compile("unit G;\nuses Sys;\n" + decls + "procedure P;\n" + body + "\n");
  if (!u) return K_SPLCompileErrorLine(t.display.last.unit, t.display.last.column, t.display.last.row,
                                       t.display.last.message);
  TK_UDProgramItem* r = t.Routine(u, "P");
  if (!r) return "no P";
  std::string s = t.Listing(r);
  if (debugs)
    for (int i = 0; i < r->Debugs.Length(); ++i)
      s += p3::Format("d%d: c%d p%d l%d\n", i, r->Debugs[i].CodeInd, r->Debugs[i].TextPos, r->Debugs[i].TextLength);
  return s;
}

// Fields are packed: F1 is at 0 and F2 at 4, which is the "push imm 4" of the listing, and the
// record takes 12 bytes.
const char* kLocals =
    "type TR = record F1: Integer; F2: Double; end;\n";
// The p numbers in the golden listings count the characters of this line and of kLocals, so a
// change to either text moves all of them. Both must also stay on one line to keep the body on row
// 6.
const char* kVars = "var A: Integer; B: Integer; C: Integer; X: Integer; V: arrayof Integer; I: Integer; R: TR; D: Double;\n";

struct GoldenCase {
  const char* what;
  const char* body;
  // "data[n]" is a byte offset: an Integer constant takes 4 bytes and 12 more behind it, so the
  // next one is at 16, then 32, while an equal constant is reused. Jumps name debug items, not
  // code items: "jz d2" in the if case continues at item c6, because d2 starts there. A goto names
  // a label instead, as in "goto l0".
  const char* listing;
};

// Locals A 0, B 4, C 8, X 12, V 16, I 20, R 24 (12 bytes), D 36; P's body
// starts on row 6. Debug items: first code item, 1-based position, length.
TEST_F(CompTest, GoldenListings) {
  // Positions count each line break as two characters. The five lines before the body have 175
  // characters, which gives 185 with their breaks; "begin " adds 6, so the first statement starts
  // at 192. With "label L1; begin " in front it starts at 202.
  static const GoldenCase kCases[] = {
      {"precedence: * before +", "begin X := A + B * C; end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push frame[0] : Integer\n"
       "2: push frame[4] : Integer\n"
       "3: push frame[8] : Integer\n"
       "4: call 22 Integer* : Integer\n"
       "5: call 4 Integer+ : Integer\n"
       "6: call 1 Set : Undef\n"
       "d0: c0 p192 l15\n"
       "d1: c7 p208 l4\n"},
      {"left to right: a - b - c", "begin X := A - B - C; end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push frame[0] : Integer\n"
       "2: push frame[4] : Integer\n"
       "3: call 19 Integer- : Integer\n"
       "4: push frame[8] : Integer\n"
       "5: call 19 Integer- : Integer\n"
       "6: call 1 Set : Undef\n"
       "d0: c0 p192 l15\n"
       "d1: c7 p208 l4\n"},
      {"comparisons bind tighter than +", "begin X := A LT B + 1; end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push frame[0] : Integer\n"
       "2: push frame[4] : Integer\n"
       "3: call 91 IntegerLT : Integer\n"
       "4: push data[0] : Integer\n"
       "5: call 4 Integer+ : Integer\n"
       "6: call 1 Set : Undef\n"
       "d0: c0 p192 l16\n"
       "d1: c7 p209 l4\n"},
      {"and below or", "begin X := A and B or C; end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push frame[0] : Integer\n"
       "2: push frame[4] : Integer\n"
       "3: push frame[8] : Integer\n"
       "4: call 81 Integeror : Integer\n"
       "5: call 80 Integerand : Integer\n"
       "6: call 1 Set : Undef\n"
       "d0: c0 p192 l18\n"
       "d1: c7 p211 l4\n"},
      {"NE is EQ then not", "begin X := A NE B; end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push frame[0] : Integer\n"
       "2: push frame[4] : Integer\n"
       "3: call 88 IntegerEQ : Integer\n"
       "4: call 83 notInteger : Integer\n"
       "5: call 1 Set : Undef\n"
       "d0: c0 p192 l12\n"
       "d1: c6 p205 l4\n"},
      {"GE is LT then not", "begin X := A GE B; end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push frame[0] : Integer\n"
       "2: push frame[4] : Integer\n"
       "3: call 91 IntegerLT : Integer\n"
       "4: call 83 notInteger : Integer\n"
       "5: call 1 Set : Undef\n"
       "d0: c0 p192 l12\n"
       "d1: c6 p205 l4\n"},
      {"indexing, negative index", "begin X := V[I]; V[-1] := 7; end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push frame[16] : arrayof Integer\n"
       "2: push frame[20] : Integer\n"
       "3: call 6 _ElemPointer : ^Integer\n"
       "4: call 2 value : Integer\n"
       "5: call 1 Set : Undef\n"
       "6: push frame[16] : arrayof Integer\n"
       "7: push data[0] : Integer\n"
       "8: call 97 -Integer : Integer\n"
       "9: call 6 _ElemPointer : ^Integer\n"
       "10: push data[16] : Integer\n"
       "11: call 1 Set : Undef\n"
       "d0: c0 p192 l10\n"
       "d1: c6 p203 l11\n"
       "d2: c12 p215 l4\n"},
      {"fields of a record", "begin X := R!F1; R!F2 := 1.5; end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push @frame[24] : ^TR\n"
       "2: push imm 0 : Integer\n"
       "3: call 4 Integer+ : ^Integer\n"
       "4: call 2 value : Integer\n"
       "5: call 1 Set : Undef\n"
       "6: push @frame[24] : ^TR\n"
       "7: push imm 4 : Integer\n"
       "8: call 4 Integer+ : ^Double\n"
       "9: push data[0] : Double\n"
       "10: call 1 Set : Undef\n"
       "d0: c0 p192 l10\n"
       "d1: c6 p203 l12\n"
       "d2: c11 p216 l4\n"},
      {"calls: function value, procedure, discarded result", "begin X := ALength(V); Beep(); Random(5); end;",
       "0: push @frame[12] : ^Integer\n"
       "1: push frame[16] : arrayof Integer\n"
       "2: call 76 ALength : Integer\n"
       "3: call 1 Set : Undef\n"
       "4: call 42 Beep : Undef\n"
       "5: push data[0] : Integer\n"
       "6: call 43 Random : Integer\n"
       "7: call 0 CLS : Integer\n"
       "d0: c0 p192 l16\n"
       "d1: c4 p209 l7\n"
       "d2: c5 p217 l10\n"
       "d3: c8 p228 l4\n"},
      {"if then else with debug items", "begin if (A) then B := 1; else B := 2; C := 3; end;",
       "0: push frame[0] : Integer\n"
       "1: jz d2\n"
       "2: push @frame[4] : ^Integer\n"
       "3: push data[0] : Integer\n"
       "4: call 1 Set : Undef\n"
       "5: jump d3\n"
       "6: push @frame[4] : ^Integer\n"
       "7: push data[16] : Integer\n"
       "8: call 1 Set : Undef\n"
       "9: push @frame[8] : ^Integer\n"
       "10: push data[32] : Integer\n"
       "11: call 1 Set : Undef\n"
       "d0: c0 p192 l11\n"
       "d1: c2 p204 l7\n"
       "d2: c6 p217 l7\n"
       "d3: c9 p225 l7\n"
       "d4: c12 p233 l4\n"},
      {"while do begin end", "begin while (A GT 0) do begin A := A - 1; end; B := 0; end;",
       "0: push frame[0] : Integer\n"
       "1: push data[0] : Integer\n"
       "2: call 94 IntegerGT : Integer\n"
       "3: jz d3\n"
       "4: push @frame[0] : ^Integer\n"
       "5: push frame[0] : Integer\n"
       "6: push data[16] : Integer\n"
       "7: call 19 Integer- : Integer\n"
       "8: call 1 Set : Undef\n"
       "9: jump d0\n"
       "10: push @frame[4] : ^Integer\n"
       "11: push data[0] : Integer\n"
       "12: call 1 Set : Undef\n"
       "d0: c0 p192 l17\n"
       "d1: c4 p216 l11\n"
       "d2: c9 p228 l3\n"
       "d3: c10 p233 l7\n"
       "d4: c13 p241 l4\n"},
      {"goto and labels, exit", "label L1; begin goto L1; A := 1; L1: B := 2; exit; end;",
       "0: goto l0\n"
       "1: push @frame[0] : ^Integer\n"
       "2: push data[0] : Integer\n"
       "3: call 1 Set : Undef\n"
       "4: push @frame[4] : ^Integer\n"
       "5: push data[16] : Integer\n"
       "6: call 1 Set : Undef\n"
       "7: exit\n"
       "d0: c0 p202 l7\n"
       "d1: c1 p211 l7\n"
       "d2: c4 p219 l11\n"
       "d3: c7 p231 l4\n"
       "d4: c8 p237 l4\n"},
      {"array literal", "begin V := '1 2 3 4 5'; end;",
       "0: push @frame[16] : ^arrayof Integer\n"
       "1: push imm 5 : Integer\n"
       "2: call 3 SetLength : arrayof Integer\n"
       "3: push imm 0 : Integer\n"
       "4: push imm -1 : Integer\n"
       "5: push @data[0] : ^Integer\n"
       "6: call 12 SetElements : Undef\n"
       "d0: c0 p192 l17\n"
       "d1: c7 p210 l4\n"},
  };
  // The listing and the debug items are compared as one text, and the case's title is printed when
  // they differ.
  for (const GoldenCase& c : kCases)
    EXPECT_EQ(ListBody(*this, kLocals, std::string(kVars) + c.body, true), c.listing) << c.what;
}

// The expected pos follows the row. On row 1 it is the number of characters before the place, so Q
// after "unit M; procedure P; begin " gives 27; on later rows it counts from 1, so Q after two
// spaces gives 3. Row 0 pos 0 belongs to a text without a unit header.
struct MessageCase {
  const char* source;  // the unit "M" (preceded by the unit "Sys" below the root)
  const char* line;    // what the display writes
};

TEST_F(CompTest, EveryCompileMessageWithRowAndColumn) {
  ASSERT_TRUE(Compile(kSys));
  // Holds the type TO that a later case defines again.
  ASSERT_TRUE(Compile("unit Other; type TO = record A: Integer; end;"));
  // The failed unit stays below the root, and the case that uses it relies on finding it there
  // with its errors.
  ASSERT_TRUE(Compile("unit Broken; procedure Q; begin Zzz := 1; end;") == nullptr);
  {
    // An object of the base class, so that "uses Plain" finds a name that is not a unit.
    auto* plain = new TN_UDBase;
    plain->ObjName = "Plain";
    splRoot->AddOneChild(plain);
  }
  static const MessageCase kCases[] = {
      {"program M;",
       "Unit \"\" row 0 pos 0 -> \"unit\" statement is absent"},
      {"unit M; uses Nope;",
       "Unit \"M\" row 1 pos 13 -> Unit \"@:\\SPL\\Nope\" is absent"},
      {"unit M; uses Plain;",
       "Unit \"M\" row 1 pos 13 -> Used \"@:\\SPL\\Plain\" is not unit"},
      {"unit M; uses Broken;",
       "Unit \"M\" row 1 pos 13 -> Unit \"@:\\SPL\\M&spl\" couldn't be compiled because of errors in used units"},
      {"unit M; var A: Integer; var B: Integer;",
       "Unit \"M\" row 1 pos 24 -> Unit data was already defined"},
      {"unit M; procedure",
       "Unit \"M\" row 1 pos 8 -> Error in Program Item \"procedure\"  definition "},
      {"unit M; type TO = record A: Integer; end;",
       "Unit \"M\" row 1 pos 37 -> Redefine record or class type \"TO\""},
      {"unit M; type E = (a, b, a);",
       "Unit \"M\" row 1 pos 24 -> Redefine \"a\""},
      {"unit M; type E = (a, b) : Foo;",
       "Unit \"M\" row 1 pos 26 -> Wrong Size Definition Type Name \"Foo\""},
      {"unit M; type S = setof Foo;",
       "Unit \"M\" row 1 pos 23 -> Wrong Enum Type Name \"Foo\""},
      {"unit M; type A = arrayof Integer : Integer;",
       "Unit \"M\" row 1 pos 25 -> Wrong Array Attributes Type Definition"},
      {"unit M; type A = Integer : arrayof Integer;",
       "Unit \"M\" row 1 pos 35 -> Wrong Array Elements Type Definition"},
      {"unit M; type R = record A Integer; end;",
       "Unit \"M\" row 1 pos 24 -> Type is absent"},
      {"unit M; type R = record A: arrayof; end;",
       "Unit \"M\" row 1 pos 34 -> Error in type definition"},
      {"unit M; type R = record A: Foo; end;",
       "Unit \"M\" row 1 pos 27 -> Error - unknown type \"Foo\""},
      {"unit M; type R = record A: Integer; A: Double; end;",
       "Unit \"M\" row 1 pos 36 -> Redefine \"A\""},
      {"unit M; record X;",
       "Unit \"M\" row 1 pos 15 -> Get \"record\" instead of routine definition"},
      {"unit M; function F;",
       "Unit \"M\" row 1 pos 17 -> Function \"F\" has no result type"},
      {"unit M; procedure P; var A: Integer; A := 1; end;",
       "Unit \"M\" row 1 pos 37 -> Redefine \"A\""},
      {"unit M; procedure P; var A: Integer; begin if A then A := 1; end;",
       "Unit \"M\" row 1 pos 48 -> Unknown operator \"then\""},
      {"unit M; procedure P; var A: Short; begin A := A + A; end;",
       "Unit \"M\" row 1 pos 48 -> Type \"Short\" is incompatible with operator \"+\""},
      {"unit M; procedure P; var A: Integer; begin A := A[1]; end;",
       "Unit \"M\" row 1 pos 49 -> Variable is not array"},
      {"unit M; procedure P; var A: arrayof Integer; begin A[1.5] := 1; end;",
       "Unit \"M\" row 1 pos 53 -> Incompatible \"1.5\" type \"Double\" needed type is \"Integer\""},
      {"unit M; type R = record F: Integer; end; procedure P; var A: R; begin A!Z := 1; end;",
       "Unit \"M\" row 1 pos 72 -> Wrong Field Name \"Z\""},
      {"unit M; procedure P; var A: Integer; begin A := ord(A); end;",
       "Unit \"M\" row 1 pos 53 -> Not enum member \"ord\""},
      {"unit M; procedure P; var A: Integer; begin A := sizeof Foo; end;",
       "Unit \"M\" row 1 pos 55 -> Error - unknown type \"Foo\""},
      {"unit M; procedure P; var A: TPoint; B: Integer; begin A := TPoint(B); end;",
       "Unit \"M\" row 1 pos 67 -> Could not convert \"Integer\" to \"TPoint\""},
      {"unit M; procedure P; begin Q := 1; end;",
       "Unit \"M\" row 1 pos 27 -> Undefined Name \"Q\""},
      {"unit M; procedure P; begin 5 := 1; end;",
       "Unit \"M\" row 1 pos 27 -> Wrong expression left side"},
      {"unit M; procedure P; var S: String; begin S := 12; end;",
       "Unit \"M\" row 1 pos 47 -> Incompatible \"12\" type \"\" needed type is \"String\""},
      {"unit M; procedure P; var S: String; A: Integer; begin S := A; end;",
       "Unit \"M\" row 1 pos 60 -> Incompatible \"S\" type \"Integer\" needed type is \"String\""},
      {"unit M; uses Sys; procedure P; var A: Integer; begin A := Random(1, 2); end;",
       "Unit \"M\" row 1 pos 66 -> Too many actual parameters"},
      {"unit M; uses Sys; procedure P; var A: Integer; begin A := Random(); end;",
       "Unit \"M\" row 1 pos 65 -> Not enough actual parameters"},
      {"unit M; uses Sys; procedure P; var A: Integer; begin A := Beep(); end;",
       "Unit \"M\" row 1 pos 63 -> \"Beep\" is not function"},
      {"unit M; procedure P; begin goto L9; end;",
       "Unit \"M\" row 1 pos 32 -> Undefined label \"L9\""},
      {"unit M; procedure P; label L1; begin goto L1; end;",
       "Unit \"M\" row 1 pos 46 -> Use undefined label \"L1\""},
      {"unit M; procedure P; var A: Integer; begin A := A LT 1 then; end;",
       "Unit \"M\" row 1 pos 55 -> Unknown operator \"then\""},
      {"unit M; procedure P; var A: Integer; begin A := 'a' + 1; end;",
       "Unit \"M\" row 1 pos 48 -> Incompatible \"a\" type \"String\" needed type is \"Integer\""},
      {"unit M; uses Sys; procedure P; var A: Integer; begin A := value(5); end;",
       "Unit \"M\" row 1 pos 64 -> Wrong literal data type"},
      {"unit M;\nprocedure P;\nbegin\n  Q := 1;\nend;",
       "Unit \"M\" row 4 pos 3 -> Undefined Name \"Q\""},
      {"unit M; procedure P; var A: Integer; begin if (A) Then A := 1; end;",
       "Unit \"M\" row 1 pos 50 -> Undefined Name \"Then\""},
  };
  int n = 0;
  for (const MessageCase& c : kCases) {
    display.count = 0;
    TK_UDUnit* u = nullptr;
    // Compiled without replacing, which is why M must be gone from the root before the next case.
    EXPECT_FALSE(K_CompileSPLUnitText(std::string(c.source), u, false)) << c.source;
    // Compiling stops at the first error, so each text shows one message.
    EXPECT_EQ(display.count, 1);
    std::string line = K_SPLCompileErrorLine(display.last.unit, display.last.column, display.last.row,
                                             display.last.message);
    EXPECT_EQ(line, c.line) << c.source;
    // u stays null if no unit was made. Otherwise the unit keeps the same message that the display
    // received.
    if (u) {
      EXPECT_EQ(u->CompileErrMessage.str(), display.last.message);
    }
    // the unit M stays for the next case: drop it
    if (u && u->Owner == splRoot) splRoot->DeleteOneChild(u);
    ++n;
  }
}

// Runs the routine of a compiled unit on a fresh context; the Result (an
// Integer) or the run-time error message.
struct RunResult {
  bool ok;
  // Stays 0 after an error and when the stack holds no result, so ok or error tells these apart
  // from a true 0.
  int32_t value;
  std::string error;
};
RunResult RunInt(TK_UDProgramItem* r, const std::vector<TK_SPLParam>& args = {}) {
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(r, args, c);
  // The error is copied out of the global record, and the value out of the context, before the
  // context is released. The global record itself is left as the run set it.
  RunResult res{K_SPLRTE().RTECode == 0, 0, K_SPLRTE().RTEMessage};
  if (res.ok && c->ExprTop >= 12) res.value = SPLTest::TopInt(*c);
  K_ReleaseSPLCont(c);
  return res;
}

// The unit variables form one record in "Data": Total at byte 0, Names at 4 and Fired at 8.
// CompiledProgramsRun reads Total and Fired at these offsets, so the order of the variables must
// not change.
const char* kProgram =
    "unit Prog;\n"
    "uses Sys, SysT;\n"
    "type TR = record F1: Integer; F2: Double; S: String; end;\n"
    "type TE = (eRed, eGreen, eBlue);\n"
    "var Total: Integer; Names: arrayof String; Fired: Integer;\n"
    "function Fact(N: Integer): Integer;\n"
    "begin\n"
    "  if (N LE 1) then Result := 1;\n"
    "  else Result := N * Fact(N - 1);\n"
    "end;\n"
    "function SumArr(): Integer;\n"
    "var V: arrayof Integer; I: Integer;\n"
    "begin\n"
    "  V := '1 2 3 4 5';\n"
    "  I := 0;\n"
    "  while (I LT ALength(V)) do begin\n"
    "    Result := Result + V[I];\n"
    "    I := I + 1;\n"
    "  end;\n"
    "  InsElements(V, -1, 2);\n"
    "  V[-1] := 100;\n"
    "  Result := Result + V[6] + ALength(V);\n"
    "end;\n"
    "function Jumps(N: Integer): Integer;\n"
    "label Again, Done;\n"
    "begin\n"
    "  Again: if (N EQ 0) then goto Done;\n"
    "  Result := Result + N;\n"
    "  N := N - 1;\n"
    "  goto Again;\n"
    "  Done: Result := Result * 10;\n"
    "end;\n"
    "function Records(): Integer;\n"
    "var R: TR; Q: TR; E: TE;\n"
    "begin\n"
    "  R!F1 := 3; R!F2 := 1.5; R!S := 'ab' + 'cd';\n"
    "  Q := R;\n"
    "  E := eBlue;\n"
    "  Result := Q!F1 * 2 + ord(E) + sizeof TR;\n"
    "  if (Q!S NE 'abcd') then Result := -1;\n"
    "end;\n"
    "function Globals(): Integer;\n"
    "begin\n"
    "  Total := Total + 1;\n"
    "  Names := 'x y z';\n"
    "  Result := Total * 100 + ALength(Names);\n"
    "end;\n"
    "procedure OnTimer;\n"
    "begin\n"
    "  Fired := Fired + 1;\n"
    "end;\n"
    "function Timers(): Integer;\n"
    "var T: Integer; U: Integer;\n"
    "begin\n"
    "  T := SetTimeout(0, OnTimer);\n"
    "  U := SetTimeout(0, OnTimer);\n"
    "  Result := ClearTimeout(U) * 10 + ClearTimeout(U);\n"
    "end;\n"
    "initialization\n"
    "  Total := 41;\n"
    "end;\n";

// Sys declares SetTimeout too, but as a procedure. Prog lists SysT after Sys and needs this
// function form, because it assigns the result to T and U.
const char* kSysTimers =
    "unit SysT;\n"
    "function SetTimeout(Ms: Integer; R: Undef): Integer;\n"
    "function ClearTimeout(T: Integer): Integer;\n";

TEST_F(CompTest, CompiledProgramsRun) {
  // Both units must exist before Prog is compiled, since its "uses" names them.
  ASSERT_TRUE(Compile(kSys));
  ASSERT_TRUE(Compile(kSysTimers));
  TK_UDUnit* u = Compile(kProgram);
  ASSERT_NE(u, nullptr) << display.last.message << " row " << display.last.row << " pos " << display.last.column;
  // "Data" is the last child; the initialization section ran
  TK_UDUnitData* data = K_GetSPLUnitData(u);
  ASSERT_NE(data, nullptr);
  int32_t total;
  std::memcpy(&total, data->R->FirstElemPtr(), 4);
  // 41 comes from the initialization section, which has run by the time the compile returns.
  EXPECT_EQ(total, 41);

  // 6! = 720, by recursion down to N = 1.
  EXPECT_EQ(RunInt(Routine(u, "Fact"), {TK_SPLParam::Int(6)}).value, 720);
  // The elements add up to 15. InsElements with index -1 adds two at the end, which makes 7; V[-1]
  // is the last element, so 100 written there is read back as V[6]. The sum is 15 + 100 + 7 = 122.
  EXPECT_EQ(RunInt(Routine(u, "SumArr")).value, 15 + 100 + 7);
  // 4 + 3 + 2 + 1 = 10, times 10 at the label Done.
  EXPECT_EQ(RunInt(Routine(u, "Jumps"), {TK_SPLParam::Int(4)}).value, 100);
  RunResult rec = RunInt(Routine(u, "Records"));
  // F1 * 2 is 6, eBlue is the third member and so 2, and TR takes 4 + 8 + 4 = 16 bytes. A failed
  // String copy or comparison would give -1.
  EXPECT_EQ(rec.value, 6 + 2 + 16) << rec.error;
  RunResult glob = RunInt(Routine(u, "Globals"));
  // Total goes from 41 to 42, and Names gets three elements: 42 * 100 + 3.
  EXPECT_EQ(glob.value, 4203) << glob.error;
  // Unit variables outlive a run although each run has a new context, so Total is now 43.
  EXPECT_EQ(RunInt(Routine(u, "Globals")).value, 4303);
  // the cleared timer gives 0, then -1; firing runs OnTimer once
  EXPECT_EQ(RunInt(Routine(u, "Timers")).value, -1);
  EXPECT_EQ(K_SPLPendingTimers(), 1);
  EXPECT_EQ(K_SPLFireDueTimers(true), 1);
  int32_t fired;
  // Fired is the third variable, behind the 4 bytes of Total and the 4 bytes of Names.
  std::memcpy(&fired, static_cast<uint8_t*>(data->R->FirstElemPtr()) + 8, 4);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(K_SPLPendingTimers(), 0);
}

// A generated free-standing unit (named with "#") hands its results back as
// text: a number assigned to one of its plain String variables becomes its
// text; an ordinary unit keeps refusing it, and neither takes a String
// array from a number.
TEST_F(CompTest, NumbersBecomeTextOnlyInGeneratedUnits) {
  struct Case {
    const char* body;
    // Whether "unit #Gen" takes the assignment. The String array case is the one refused in both
    // kinds of unit.
    bool generatedCompiles;
  } cases[] = {{"S := 12;", true},
               {"S := A * 2 + 1;", true},
               {"S := 2.5;", true},
               {"S := 'a' + 'b';", true},
               {"L := 12;", false}};
  for (const Case& c : cases) {
    const std::string decl = "procedure P; var S: String; A: Integer; L: arrayof String; begin ";
    TK_UDUnit* g = nullptr;
    const bool ok = K_CompileSPLUnitText("unit #Gen; " + decl + c.body + " end;", g);
    EXPECT_EQ(ok, c.generatedCompiles) << c.body << " " << display.last.message;
    if (g) free.push_back(g);  // the caller holds a free-standing unit, compiled or not
    // The case with quotes adds two Strings, which an ordinary unit accepts as well, so it is left
    // out of the check for refusal.
    if (std::string(c.body).find('\'') == std::string::npos) {
      EXPECT_EQ(Compile("unit Plain; " + decl + c.body + " end;"), nullptr) << c.body;
    }
  }
}

TEST_F(CompTest, UnitNamesPathsAndReplacing) {
  // a leading backslash and none name the same unit below the root
  TK_UDUnit* a = Compile("unit \\Lib1; var X: Integer;");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Owner, splRoot);
  EXPECT_EQ(a->ObjName.view(), "Lib1");
  ASSERT_NE(Compile("unit User1; uses \\Lib1; procedure P; begin X := 1; end;"), nullptr);
  // The second used unit is given by its full path. X comes from Lib1, whichever way that unit is
  // written in "uses".
  ASSERT_NE(Compile("unit User2; uses Lib1, @:\\SPL\\User1; procedure P; begin X := 2; end;"), nullptr);
  // a free-standing unit: "#" names it, the caller holds it
  TK_UDUnit* f = nullptr;
  // The name equals that of the unit below the root, yet the compile makes a separate unit without
  // an owner and leaves the other one alone.
  ASSERT_TRUE(K_CompileSPLUnitText(std::string("unit #Lib1; procedure Q; begin end;"), f));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ObjName.view(), "Lib1");
  EXPECT_EQ(f->Owner, nullptr);
  EXPECT_NE(f, a);
  free.push_back(f);
  // recompiling: refused without replacing, allowed with it
  TK_UDUnit* same = a;
  EXPECT_FALSE(K_CompileSPLUnitText(std::string("unit Lib1; var Y: Integer;"), same, false));
  EXPECT_EQ(display.last.message, "Unit \"\" already exists");
  same = nullptr;
  EXPECT_FALSE(K_CompileSPLUnitText(std::string("unit Lib1; var Y: Integer;"), same, false));
  EXPECT_EQ(display.last.message, "Unit \"@:\\SPL\\Lib1&spl\" already exists");
  // a comment before the header and any letter case of "unit"
  EXPECT_NE(Compile("{ a comment } UNIT Lib2; type T2 = record A: Integer; end;"), nullptr);
  // the unit-level "private" covers nothing: the type after it is public
  TK_UDUnit* p = Compile("unit Lib3; private type T3 = record A: Integer; end;");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(K_FindSPLType("T3"), nullptr);
  // "implementation" keeps later types out of the SPL type list
  ASSERT_NE(Compile("unit Lib4; implementation type T4 = record A: Integer; end; "
                    "procedure P; var Z: T4; begin Z!A := 1; end;"),
            nullptr);
  // P in the same unit could still use T4, so the type is hidden from the general list but not
  // from its own unit.
  EXPECT_EQ(K_FindSPLType("T4"), nullptr);
  // an initialization section without variables is skipped with all after it
  ASSERT_NE(Compile("unit Lib5; initialization garbage ( ] ;"), nullptr);
}

TEST_F(CompTest, DeclarationsGiveTheLayoutsOfDescriptorsBuiltInCxx) {
  // Field types are chosen to cover nesting, variant, obsolete and runtime fields, arrays,
  // pointers and object references in one record.
  ASSERT_NE(Compile("unit Lay;\n"
                    "type TInner = record A: Byte; B: Double; end;\n"
                    "type TOuter = record\n"
                    "  I: Integer; S: String; In: TInner; variant W: Integer; obsolete O: Double;\n"
                    "  V: arrayof Integer; U: TN_UDBase; P: ^Integer; runtime R: Integer;\n"
                    "end;\n"
                    "type TV = vrecord A: Integer; B: Double; end;\n"
                    "type E1 = (e0, e1, variant e1b, e2);\n"
                    "type S1 = setof E1;\n"
                    "type TArr = TOuter : Integer;\n"),
            nullptr)
      << display.last.message;
  // the same types built field by field
  TN_UDBase* holder = new TN_UDBase;
  // The holder has no owner, so it gets a reference of its own for ReleaseRef at the end to give
  // back, together with the descriptors below it.
  holder->RefCounter = 1;
  auto mk = [&](const char* name, uint8_t kind) {
    auto* d = new TK_UDFieldsDescr;
    d->ObjName = name;
    d->DataType = kind;
    holder->AddOneChild(d);
    return d;
  };
  // The names end in 2 because TInner and TOuter are already taken by the compiled types.
  TK_UDFieldsDescr* inner = mk("TInner2", K_fdtRecord);
  inner->AddField("A", K_isByte, 0);
  inner->AddField("B", K_isDouble, 0);
  // The inner record is closed before the outer one takes its type code, since its size is settled
  // first.
  inner->EndFields();
  TK_UDFieldsDescr* outer = mk("TOuter2", K_fdtRecord);
  outer->AddField("I", K_isInteger, 0);
  outer->AddField("S", K_isString, 0);
  outer->AddField("In", inner->TypeCode(), 0);
  outer->AddField("W", K_isInteger, K_ffVariant, -2);
  outer->AddField("O", K_isDouble, K_ffObsolete);
  outer->AddField("V", K_isInteger, K_ffArray);
  outer->AddField("U", K_isUDRef, 0);
  outer->AddField("P", K_isInteger, K_ffPointer);
  outer->AddField("R", K_isInteger, K_ffRunTime);
  outer->EndFields();
  TK_UDFieldsDescr* so = K_FindSPLType("TOuter");
  ASSERT_NE(so, nullptr);
  // Asserted, not just expected, because the loop uses one index for both field arrays.
  ASSERT_EQ(so->FieldCount(), outer->FieldCount());
  EXPECT_EQ(so->RecSize, outer->RecSize);
  for (int i = 0; i < so->FieldCount(); ++i) {
    const auto& a = so->FDFieldsArray[size_t(i)];
    const auto& b = outer->FDFieldsArray[size_t(i)];
    EXPECT_EQ(a.FieldName, b.FieldName);
    EXPECT_EQ(a.FieldPos, b.FieldPos) << a.FieldName;
    EXPECT_EQ(a.FieldSize, b.FieldSize) << a.FieldName;
    EXPECT_EQ(a.FieldFlags, b.FieldFlags) << a.FieldName;
  }
  // The layouts used at run time are a second list, compared the same way with its own length
  // check.
  const auto& ea = so->GetExecDescrs();
  const auto& eb = outer->GetExecDescrs();
  ASSERT_EQ(ea.size(), eb.size());
  for (size_t i = 0; i < ea.size(); ++i) {
    EXPECT_EQ(ea[i].FieldName, eb[i].FieldName);
    EXPECT_EQ(ea[i].FieldPos, eb[i].FieldPos) << ea[i].FieldName;
    EXPECT_EQ(ea[i].FieldSize, eb[i].FieldSize) << ea[i].FieldName;
  }
  // The String S and the object U set one flag each; the array and pointer fields set no further
  // one.
  EXPECT_EQ(so->FieldsType, K_fdfUDRefs | K_fdfStrings);
  TK_UDFieldsDescr* tv = K_FindSPLType("TV");
  ASSERT_NE(tv, nullptr);
  // The fields of a vrecord share position 0, so its size is that of the largest, the 8 bytes of
  // the Double.
  EXPECT_EQ(tv->FDFieldsArray[1].FieldPos, 0);
  EXPECT_EQ(tv->RecSize, 8);
  TK_UDFieldsDescr* e1 = K_FindSPLType("E1");
  ASSERT_NE(e1, nullptr);
  EXPECT_EQ(e1->DataType, K_fdtEnum);
  EXPECT_EQ(e1->NFields, 3);  // the variant member is an alias
  EXPECT_EQ(e1->RecSize, 1);
  TK_UDFieldsDescr* s1 = K_FindSPLType("S1");
  ASSERT_NE(s1, nullptr);
  // Three members need three bits, which fit in one byte.
  EXPECT_EQ(s1->RecSize, 1);
  TK_UDFieldsDescr* ta = K_FindSPLType("TArr");
  ASSERT_NE(ta, nullptr);
  EXPECT_EQ(ta->DataType, K_fdtArray);
  // The two fields are the attributes type, left of the colon, and the element type, right of it.
  EXPECT_EQ(ta->FieldCount(), 2);
  TN_UDBase::ReleaseRef(holder);
}

TEST_F(CompTest, EnumAndSetSizes) {
  std::string e256 = "unit En; type E256 = (", e257 = "unit En2; type E257r = (", s24 = "type S24 = setof (";
  // The first name goes without a comma. The prefixes m, k and s keep the members of the three
  // types apart.
  for (int i = 0; i < 256; ++i) e256 += (i ? ", m" : "m") + std::to_string(i);
  for (int i = 0; i < 257; ++i) e257 += (i ? ", k" : "k") + std::to_string(i);
  for (int i = 0; i < 17; ++i) s24 += (i ? ", s" : "s") + std::to_string(i);
  ASSERT_NE(Compile(e256 + "); " + s24 + ");"), nullptr) << display.last.message;
  // 256 members have the values 0 to 255, which still fit in one byte; one more member makes it
  // two, as E257r shows.
  EXPECT_EQ(K_FindSPLType("E256")->RecSize, 1);
  // 17 members need 17 bits, which would fit in 3 bytes, but the set takes 4.
  EXPECT_EQ(K_FindSPLType("S24")->RecSize, 4);
  ASSERT_NE(Compile(e257 + ");"), nullptr) << display.last.message;
  EXPECT_EQ(K_FindSPLType("E257r")->RecSize, 2);
}

TEST_F(CompTest, HostileScriptsGiveErrorsNotCrashes) {
  ASSERT_TRUE(Compile(kSys));
  // 10^4 nested parentheses, blocks and ifs: a compile error
  std::string deep = "unit H1; procedure P; var A: Integer; begin A := " + std::string(10000, '(') + "1" +
                     std::string(10000, ')') + "; end;";
  EXPECT_EQ(Compile(deep), nullptr);
  EXPECT_EQ(display.last.message, "Nesting is too deep");
  std::string blocks = "unit H2; procedure P; begin ";
  // The blocks are never closed, but the nesting limit is reached before the text runs out.
  for (int i = 0; i < 10000; ++i) blocks += "begin ";
  EXPECT_EQ(Compile(blocks), nullptr);
  EXPECT_EQ(display.last.message, "Nesting is too deep");
  std::string ifs = "unit H3; procedure P; var A: Integer; begin ";
  for (int i = 0; i < 10000; ++i) ifs += "if (A) ";
  EXPECT_EQ(Compile(ifs + "A := 1; end;"), nullptr);
  EXPECT_EQ(display.last.message, "Nesting is too deep");
  // a record cannot hold itself: its name is known only after its "end"
  EXPECT_EQ(Compile("unit H5; type R = record A: Integer; B: R; end;"), nullptr);
  EXPECT_EQ(display.last.message, "Error - unknown type \"R\"");
  // a unit using itself ends in the nesting limit, not in endless recursion
  EXPECT_EQ(Compile("unit H6; uses H6;"), nullptr);
  // an integer stored into an array variable is the run-time error; 0 clears it
  TK_UDUnit* u = Compile(
      "unit H4; uses Sys;\n"
      "function Clear(): Integer; var V: arrayof Integer; begin V := '1 2 3'; V := 0; Result := ALength(V); end;\n"
      "function Wild(): Integer; var V: arrayof Integer; A: Integer; begin V := '1 2'; A := 12345; V := A; "
      "Result := 1; end;\n"
      "function OutOfRange(): Integer; var V: arrayof Integer; begin V := '1 2'; V[5] := 3; Result := 1; end;\n");
  ASSERT_NE(u, nullptr) << display.last.message;
  // '1 2 3' gives V three elements, and storing the literal 0 drops them, so ALength is 0.
  EXPECT_EQ(RunInt(Routine(u, "Clear")).value, 0);
  RunResult w = RunInt(Routine(u, "Wild"));
  // V := A passes the compiler, because an Integer and an array of Integer count as compatible;
  // the value 12345 is refused when it is stored.
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.error.find("Invalid pointer operation"), std::string::npos) << w.error;
  RunResult o = RunInt(Routine(u, "OutOfRange"));
  // V has the indexes 0 and 1, so 5 is outside.
  EXPECT_FALSE(o.ok);
}

}  // namespace

namespace {

// Routines that give a variable a new array or write back a count take a pointer, such as ^arrayof
// in SetLength, and scripts pass adr(V) for it. Those that work on the elements take the array
// itself.
const char* kSysArrays =
    "unit SysA;\n"
    "function ALength(A: arrayof Undef): Integer;\n"
    "function ARowLength(A: arrayof Undef): Integer;\n"
    "procedure SetRowLength(A: arrayof Undef; N: Integer);\n"
    "function SetLength(A: ^arrayof Undef; N: Integer): arrayof Undef;\n"
    "function NewArrayByTypeName(Count: Integer; TypeName: String; Mode: Byte): arrayof Undef;\n"
    "function SubArray(A: arrayof Undef; Ind: Integer; Count: Integer; Mode: Integer): arrayof Undef;\n"
    "function CopySubMatrix(Dst: arrayof Undef; DstCol: Integer; DstRow: Integer; Src: arrayof Undef;\n"
    "  SrcCol: Integer; SrcRow: Integer; ColCount: ^Integer; RowCount: ^Integer; Mode: Byte): Integer;\n"
    "function StrMatrixSearch(S: String; A: arrayof String; Col: ^Integer; Row: ^Integer; ColCount: Integer;\n"
    "  RowCount: Integer; Mode: Integer): Integer;\n"
    "procedure Move(Src: ^Undef; Dst: ^Undef; Count: Integer);\n"
    "procedure CopyData(Dst: ^Undef; Src: ^Undef; Count: Integer; Mode: Byte);\n"
    "function CompareData(A: ^Undef; B: ^Undef; Count: Integer): Integer;\n"
    "procedure FillElements(A: arrayof Undef; Ind: Integer; Count: Integer; Data: ^Undef);\n"
    "procedure DelElements(A: arrayof Undef; Ind: Integer; Count: Integer);\n"
    "procedure PutVArray(V: ^varrayof Undef; A: arrayof Undef);\n"
    "function GetVArray(V: varrayof Undef): arrayof Undef;\n";

TEST_F(CompTest, ArrayAndMemoryRoutinesFromScripts) {
  ASSERT_TRUE(Compile(kSysArrays)) << display.last.message;
  TK_UDUnit* u = Compile(
      "unit Arr; uses SysA;\n"
      "function Mat(): Integer;\n"
      "var V: arrayof Integer; W: arrayof Integer; C: Integer; R: Integer; S: arrayof String;\n"
      "  Col: Integer; Row: Integer;\n"
      "begin\n"
      "  V := '1 2 3 4 5 6 7';\n"
      "  SetRowLength(V, 3);\n"
      "  Result := ALength(V) * 1000 + ARowLength(V) * 100;\n"
      "  W := NewArrayByTypeName(4, 'Integer', 0);\n"
      "  SetRowLength(W, 2);\n"
      "  C := 5; R := 5;\n"
      "  Result := Result + CopySubMatrix(W, 0, 0, V, 1, 0, adr(C), adr(R), 0) * 10;\n"
      "  Result := Result + W[0] + C + R;\n"
      "  S := 'a b c d';\n"
      "  SetRowLength(S, 2);\n"
      "  Col := 0; Row := 0;\n"
      "  if (StrMatrixSearch('d', S, adr(Col), adr(Row), 2, 2, 0) EQ 0) then\n"
      "    Result := Result + Row * 10000 + Col * 100000;\n"
      "end;\n"
      "function Lengths(): Integer;\n"
      "var V: arrayof Integer; W: arrayof Integer; X: Integer;\n"
      "begin\n"
      "  SetLength(adr(V), 3);\n"
      "  W := V;\n"
      "  SetLength(adr(V), -2);\n"
      "  X := 9;\n"
      "  FillElements(V, 0, -1, adr(X));\n"
      "  DelElements(W, 0, 1);\n"
      "  Result := ALength(V) * 100 + V[1] * 10 + ALength(W);\n"
      "  W := SubArray(V, 1, 1, 0);\n"
      "  Result := Result * 10 + ALength(W);\n"
      "  SetLength(adr(V), 0);\n"
      "  Result := Result * 10 + ALength(V);\n"
      "end;\n"
      "function Copies(): Integer;\n"
      "var A: arrayof String; B: arrayof String;\n"
      "begin\n"
      "  A := 'x y'; B := 'p q';\n"
      "  Result := CompareData(adr(A[0]), adr(B[0]), 2);\n"
      "  CopyData(adr(B[0]), adr(A[0]), 2, 0);\n"
      "  Result := Result * 10 + CompareData(adr(A[0]), adr(B[0]), 2);\n"
      "end;\n"
      "function MoveAcross(): Integer;\n"
      "var A: arrayof Integer; B: arrayof Integer;\n"
      "begin\n"
      "  A := '1 2 3'; B := '4 5 6';\n"
      "  Move(adr(A[0]), adr(B[0]), 12);\n"
      "  Result := B[2];\n"
      "  Move(adr(A[0]), adr(B[0]), 100);\n"
      "end;\n"
      "function VArrays(): Integer;\n"
      "var V: varrayof Integer; A: arrayof Integer; B: arrayof Integer;\n"
      "begin\n"
      "  A := '4 5 6';\n"
      "  PutVArray(adr(V), A);\n"
      "  B := GetVArray(V);\n"
      "  Result := ALength(B) * 10 + B[2];\n"
      "end;\n"
      "function NullWrite(): Integer;\n"
      "var A: arrayof Integer; X: Integer;\n"
      "begin\n"
      "  X := 1;\n"
      "  FillElements(A, 0, 1, adr(X));\n"
      "end;\n");
  ASSERT_NE(u, nullptr) << display.last.message << " row " << display.last.row << " pos " << display.last.column;
  RunResult m = RunInt(Routine(u, "Mat"));
  // A row length of 3 cuts the 7 elements to 6, giving 6000 + 300. The request for 5 by 5 from
  // column 1 is cut to 2 by 2, so 4 elements are copied: 40. W[0] is 2, and C and R come back as
  // 2, which adds 6. 'd' lies in row 1 and column 1 of the 2 by 2 matrix: 10000 + 100000.
  EXPECT_EQ(m.value, 6000 + 300 + 40 + 6 + 110000) << m.error;
  // a shared array given a negative length: the variable gets a new zero-filled
  // array, the other holder keeps the old one
  RunResult l = RunInt(Routine(u, "Lengths"));
  // V becomes a new array of 2 filled with 9, and W keeps 3 elements and loses one: 2 * 100 + 9 *
  // 10 + 2 = 292. SubArray gives one element, so 2921, and V cut to length 0 adds nothing: 29210.
  EXPECT_EQ(l.value, ((200 + 90 + 2) * 10 + 1) * 10) << l.error;
  RunResult va = RunInt(Routine(u, "VArrays"));
  // Three elements come back and the last is 6: 3 * 10 + 6.
  EXPECT_EQ(va.value, 36) << va.error;
  RunResult c = RunInt(Routine(u, "Copies"));
  // CompareData gives 0 while the first elements, x and p, differ, and -1 once the copy has made
  // the arrays equal: 0 * 10 + -1 = -1.
  EXPECT_EQ(c.value, -1) << c.error;
  RunResult mv = RunInt(Routine(u, "MoveAcross"));
  // The first Move takes 12 bytes, which is all three Integers. The second asks for 100 and runs
  // past the end of both arrays, so it must stop with an error.
  EXPECT_FALSE(mv.ok);
  EXPECT_NE(mv.error.find("Invalid pointer operation"), std::string::npos) << mv.error;
  RunResult nw = RunInt(Routine(u, "NullWrite"));
  // A was never given elements, so there is nothing to fill, and the write is refused.
  EXPECT_FALSE(nw.ok);
  EXPECT_NE(nw.error.find("Empty array"), std::string::npos) << nw.error;
}

}  // namespace

namespace {

TEST_F(CompTest, ClassesMethodsAndConstructors) {
  TK_UDUnit* u = Compile(
      "unit Cls;\n"
      "type TCounter = class\n"
      "  N: Integer; Step: Integer;\n"
      "  constructor Create(S: Integer);\n"
      "  procedure Add();\n"
      "  function Get(): Integer;\n"
      "end;\n"
      "constructor TCounter!Create(S: Integer);\n"
      "begin\n"
      "  self!Step := S;\n"
      "end;\n"
      "procedure TCounter!Add();\n"
      "begin\n"
      "  self!N := self!N + self!Step;\n"
      "end;\n"
      "function TCounter!Get(): Integer;\n"
      "begin\n"
      "  self!Add();\n"
      "  Result := self!N;\n"
      "end;\n"
      "function UseIt(): Integer;\n"
      "var C: TCounter;\n"
      "begin\n"
      "  C := TCounter!Create(5);\n"
      "  C!Add();\n"
      "  C!Add();\n"
      "  Result := C!Get() + C!Step * 100;\n"
      "end;\n");
  ASSERT_NE(u, nullptr) << display.last.message << " row " << display.last.row << " pos " << display.last.column;
  TK_UDFieldsDescr* cls = K_FindSPLType("TCounter");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->DataType, K_fdtClass);
  // N and Step take 4 bytes each; the methods and the constructor add nothing to the size.
  EXPECT_EQ(cls->RecSize, 8);
  RunResult r = RunInt(Routine(u, "UseIt"));
  EXPECT_TRUE(r.ok) << r.error;
  // Create sets Step to 5, two calls of Add make N 10, and Get adds once more before it returns
  // 15. With Step * 100 that is 515.
  EXPECT_EQ(r.value, 515);
  // the call of a method of another class goes through "_CallMethod"
  std::string l = Listing(Routine(u, "UseIt"));
  EXPECT_NE(l.find("call 7 _CreateInstance : TCounter"), std::string::npos) << l;
  EXPECT_NE(l.find("call 8 _CallMethod"), std::string::npos) << l;
  // headers must match their declaration
  EXPECT_EQ(Compile("unit Cls2; type TK = class A: Integer; procedure M(X: Integer); end;\n"
                    "procedure TK!M(X: Double); begin end;"),
            nullptr);
  EXPECT_EQ(display.last.message, "Wrong method definition");
  EXPECT_EQ(Compile("unit Cls3; type TK3 = class A: Integer; end; procedure TK3!Q(); begin end;"), nullptr);
  EXPECT_EQ(display.last.message, "Undefined class \"TK3\" method \"Q\"");
  EXPECT_EQ(Compile("unit Cls4; type TR4 = record A: Integer; end; procedure TR4!Q(); begin end;"), nullptr);
  EXPECT_EQ(display.last.message, "\"TR4\" is not class name");
  // A is known in the class, but as a field, which is a different message from that for an unknown
  // name.
  EXPECT_EQ(Compile("unit Cls5; type TK5 = class A: Integer; end; procedure TK5!A(); begin end;"), nullptr);
  EXPECT_EQ(display.last.message, "\"A\" is not class method");
  EXPECT_EQ(Compile("unit Cls6; type TK6 = class (instance=Nope) A: Integer; end;"), nullptr);
  EXPECT_EQ(display.last.message, "Wrong Class Instance Name \"Nope\"");
}

}  // namespace

namespace {

TEST_F(CompTest, RoutineTypesAndCallsThroughVariables) {
  // TFn is used in both ways: G is passed on as a parameter and is also called directly.
  TK_UDUnit* u = Compile(
      "unit RT;\n"
      "type TFn = function(X: Integer): Integer;\n"
      "function Twice(X: Integer): Integer; begin Result := X * 2; end;\n"
      "function Apply(F: TFn; V: Integer): Integer; begin Result := F(V) + 1; end;\n"
      "function Run(): Integer; var G: TFn; begin G := Twice; Result := Apply(G, 20) + G(1); end;\n");
  ASSERT_NE(u, nullptr) << display.last.message << " row " << display.last.row << " pos " << display.last.column;
  RunResult r = RunInt(Routine(u, "Run"));
  EXPECT_TRUE(r.ok) << r.error;
  // Apply(G, 20) is 20 * 2 + 1 = 41, and G(1) is 2.
  EXPECT_EQ(r.value, 41 + 2);
}

}  // namespace

namespace {

TEST_F(CompTest, DefaultDisplayWritesTheErrorLineToTheInfoWatch) {
  std::vector<std::string> console;
  p3test::HooksScope prev(K_SetIWConsoleHooks, TK_IWConsoleHooks{[&](const std::string& s) { console.push_back(s); }});
  TK_InfoWatch w(0, "", nullptr);
  w.Console = true;
  w.ConsoleLevel = 2;
  // Without line numbers the console gets the bare error line, which can be compared as it is.
  w.Flags = K_iwfNoLineNumbers;
  TK_InfoWatch* saved = K_InfoWatch;
  K_InfoWatch = &w;
  // Empty hooks switch off the fixture's display, so the default one writes the message.
  K_SetSPLCompileErrorHooks({});
  EXPECT_EQ(Compile("unit M;\nprocedure P;\nbegin\n  Q := 1;\nend;"), nullptr);
  // w lives on the stack, so the global must point back to the old watch before the test returns.
  // The check before it is an EXPECT, which does not leave the function early.
  K_InfoWatch = saved;
  EXPECT_EQ(console, (std::vector<std::string>{"Unit \"M\" row 4 pos 3 -> Undefined Name \"Q\""}));
}

TEST_F(CompTest, ThenAndDoAreOptionalAndLowerCase) {
  auto code = [&](const std::string& body) {
    // Each call compiles W again over the last one. An error is returned as text, so a failed
    // compile shows up in the comparison instead of passing a null unit on.
    TK_UDUnit* u = Compile("unit W; procedure P; var A: Integer; begin " + body + " end;");
    return u ? Listing(Routine(u, "P")) : "error: " + display.last.message;
  };
  EXPECT_EQ(code("if (A) A := 1; while (A) A := 0; deb(A);"),
            code("if (A) then A := 1; while (A) do A := 0; deb A;"));
  // The keyword is matched in lower case only, so "Do" is read as the start of a statement and
  // looked up as a name.
  EXPECT_EQ(code("while (A) Do A := 0;"), "error: Undefined Name \"Do\"");
  // a body made only of "end": no code, one debug item
  TK_UDUnit* u = Compile("unit W2; procedure P; begin end;");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Routine(u, "P")->CodeCount, 0);
  // The one debug item stands for the closing "end".
  EXPECT_EQ(Routine(u, "P")->Debugs.Length(), 1);
}

}  // namespace

namespace {

TEST_F(CompTest, LiteralsTakeTheExpectedTypeAndAreStoredOnce) {
  TK_UDUnit* u = Compile(
      "unit Lit; type TR = record A: Integer; B: Double; end;\n"
      "procedure P; var I: Integer; J: Integer; D: Double; B: Byte; R: TR; S: String;\n"
      "begin I := 12; J := 12; D := 12; B := $FF; R := '3 1.5'; S := 'x'; end;");
  ASSERT_NE(u, nullptr) << display.last.message;
  // Offsets grow by the value's size plus 12: the Integer at 0, the Double at 16, the Byte at 36,
  // the record at 49 and the String at 73. The frame is packed in the same way, so R follows the
  // one byte of B at 17.
  EXPECT_EQ(Listing(Routine(u, "P")),
            "0: push @frame[0] : ^Integer\n"
            "1: push data[0] : Integer\n"
            "2: call 1 Set : Undef\n"
            "3: push @frame[4] : ^Integer\n"
            "4: push data[0] : Integer\n"
            "5: call 1 Set : Undef\n"
            "6: push @frame[8] : ^Double\n"
            "7: push data[16] : Double\n"
            "8: call 1 Set : Undef\n"
            "9: push @frame[16] : ^Byte\n"
            "10: push data[36] : Byte\n"
            "11: call 1 Set : Undef\n"
            "12: push @frame[17] : ^TR\n"
            "13: push data[49] : TR\n"
            "14: call 1 Set : Undef\n"
            "15: push @frame[29] : ^String\n"
            "16: push data[73] : String\n"
            "17: call 1 Set : Undef\n");
  RunResult r = RunInt(Routine(u, "P"));
  EXPECT_TRUE(r.ok) << r.error;
  // the record constant was parsed from its text
  TK_UDProgramItem* p = Routine(u, "P");
  int32_t a;
  double b;
  // The record's constant starts at 49, and its Double follows the 4 bytes of A at 53. Neither
  // offset is aligned, so the values are copied out with memcpy.
  std::memcpy(&a, p->DataBuf.data() + 49, 4);
  std::memcpy(&b, p->DataBuf.data() + 53, 8);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1.5);
  // an enumeration constant that names no member
  EXPECT_EQ(Compile("unit Lit2; type TE = (eA, eB); procedure P; var E: TE; begin E := 'eC'; end;"), nullptr);
  EXPECT_EQ(display.last.message, "Wrong literal value \"eC\" while parsing \"eC\" -  while parsing \"eC\"");
}

}  // namespace

namespace {

TEST_F(CompTest, RecompilingTheSameTextLeavesNoChangeMark) {
  TK_UDUnit* u = Compile("unit Chg; procedure P; begin end;");
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(u->ClassFlags & K_ChangedSubTreeBit);  // a new unit is a change
  // The mark is cleared by hand, so that a later compile that sets it again can be seen.
  u->ClassFlags &= ~uint32_t(K_ChangedSubTreeBit);
  TK_UDUnit* same = u;
  // No text is passed, so the unit can only be compiled again from what it keeps itself.
  ASSERT_TRUE(K_CompileSPLUnitText(nullptr, same, true));
  EXPECT_FALSE(u->ClassFlags & K_ChangedSubTreeBit);
  ASSERT_TRUE(K_CompileSPLUnitText(std::string("unit Chg; procedure P; begin end;"), same, true));
  EXPECT_FALSE(u->ClassFlags & K_ChangedSubTreeBit);
  ASSERT_TRUE(K_CompileSPLUnitText(std::string("unit Chg; procedure Q; begin end;"), same, true));
  // A different text sets the mark. The unit object stays the same, its routines are exchanged: Q
  // has come and P has gone.
  EXPECT_TRUE(u->ClassFlags & K_ChangedSubTreeBit);
  EXPECT_NE(Routine(u, "Q"), nullptr);
  EXPECT_EQ(Routine(u, "P"), nullptr);
}

}  // namespace

namespace {

TEST_F(CompTest, TypeCompatibility) {
  ASSERT_NE(Compile("unit TC; type TCl = class A: Integer; end; type TR = record A: Integer; end;"), nullptr);
  // A class value carries K_ffClassInst and a record value does not. This is what lets the class
  // pass as an object reference while the record is refused.
  const TK_SPLDataType cls(K_FindSPLType("TCl")->TypeCode(), K_ffClassInst);
  const TK_SPLDataType rec(K_FindSPLType("TR")->TypeCode(), 0);
  struct Row {
    TK_SPLDataType a, b;
    bool ok;
  } rows[] = {
      {TK_SPLDataType(K_isInteger, K_ffPointer), TK_SPLDataType(K_isDouble, K_ffPointer), true},  // two pointers
      {TK_SPLDataType(K_isInteger, K_ffArray), TK_SPLDataType(K_isInteger, 0), true},  // array bits not compared
      {TK_SPLDataType(K_isUDRef, 0), cls, true},
      {cls, TK_SPLDataType(K_isUDRef, 0), true},
      {TK_SPLDataType(K_isUndef, 0), rec, true},
      {TK_SPLDataType(K_isInteger, 0), TK_SPLDataType(K_isHex, 0), false},
      {TK_SPLDataType(K_isUDRef, 0), rec, false},
      {TK_SPLDataType(K_isInteger, 0x10000), TK_SPLDataType(K_isInteger, 0), false},  // bits 16..23 compared
  };
  for (const Row& r : rows) {
    EXPECT_EQ(K_SPLTypesCompatible(r.a, r.b), r.ok) << K_GetSPLTypeName(r.a) << " / " << K_GetSPLTypeName(r.b);
    // The answer must not depend on the order of the two types, so each row is also asked the
    // other way round.
    EXPECT_EQ(K_SPLTypesCompatible(r.b, r.a), r.ok);
  }
}

}  // namespace

namespace {

TEST_F(CompTest, UsedUnitsNeverCompiledAreCompiledFromTheirLines) {
  auto* good = new TK_UDUnit;
  good->ObjName = "Lazy";
  // The lines are set, but nothing is compiled yet, as for a unit that has only its source.
  good->SL.SetText("unit Lazy; var Z: Integer;");
  splRoot->AddOneChild(good);
  auto* bad = new TK_UDUnit;
  bad->ObjName = "LazyBad";
  bad->SL.SetText("unit LazyBad; procedure P; begin Nope := 1; end;");
  splRoot->AddOneChild(bad);
  ASSERT_NE(Compile("unit UseLazy; uses Lazy; procedure P; begin Z := 2; end;"), nullptr) << display.last.message;
  // Unit data exists only after a compile, so this shows that using Lazy has compiled it.
  EXPECT_NE(K_GetSPLUnitData(good), nullptr);
  display.count = 0;
  EXPECT_EQ(Compile("unit UseBad; uses LazyBad;"), nullptr);
  EXPECT_EQ(display.count, 2);  // the used unit's own error, then the user's
  // The used unit keeps its own error, while the display ends with the message of the unit that
  // used it.
  EXPECT_EQ(bad->CompileErrMessage.str(), "Undefined Name \"Nope\"");
  EXPECT_EQ(display.last.message,
            "Unit \"@:\\SPL\\UseBad&spl\" couldn't be compiled because of errors in used units");
}

// Unit files that use one another through "Name%file": a unit or file
// already being compiled is refused at once with one "circular unit
// reference", and a file that failed is not compiled again in the run. "#"
// in a text stands for the case's number, so each case has units of its own.
TEST_F(CompTest, CircularUnitFilesEndAtOnceWithOneMessage) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "p3unitsXXXXXX").string();
  // mkdtemp writes the final name into tmpl, so the path is copied to os only afterwards.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string os = tmpl;
  // Runs on each way out of the test, a failed assertion included. With the error_code form a
  // failed removal does not throw.
  p3::ScopeExit drop([&os] {
    std::error_code ec;
    std::filesystem::remove_all(os, ec);
  });
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // name, text; the first is compiled
    // The unit that closes the circle reports it, and each unit above it then adds one message of
    // its own. That makes 1, 2 and 3 messages for a circle of one, two and three units.
    int32_t circular;                                        // messages naming the circular reference
    const char* failedOnce;                                  // an error shown exactly once, or none
    // In the fan-out case D, B, C and A report once each, which makes 4. A goes on to its second
    // used unit after the first has failed, and D is not compiled a second time for C.
    int32_t errors;                                          // all messages
  } cases[] = {
      {"a unit using itself", {{"a", "unit A#; uses A#%a#.spl;"}}, 1, nullptr, 1},
      {"two units using each other",
       {{"a", "unit A#; uses B#%b#.spl;"}, {"b", "unit B#; uses A#%a#.spl;"}},
       1,
       nullptr,
       2},
      {"a triangle",
       {{"a", "unit A#; uses B#%b#.spl;"}, {"b", "unit B#; uses C#%c#.spl;"}, {"c", "unit C#; uses A#%a#.spl;"}},
       1,
       nullptr,
       3},
      {"fan-out onto a circular unit",
       {{"a", "unit A#; uses B#%b#.spl, C#%c#.spl;"},
        {"b", "unit B#; uses D#%d#.spl;"},
        {"c", "unit C#; uses D#%d#.spl;"},
        {"d", "unit D#; uses A#%a#.spl;"}},
       1,
       nullptr,
       4},
      {"one file under a second unit name",
       {{"a", "unit A#; uses B#%b#.spl;"}, {"b", "unit B#; uses X#%a#.spl, A#%a#.spl;"}},
       1,
       nullptr,
       2},
      {"a failed unit used twice is compiled once",
       {{"a", "unit A#; uses B#%b#.spl, C#%c#.spl;"},
        {"b", "unit B#; uses D#%d#.spl;"},
        {"c", "unit C#; uses D#%d#.spl;"},
        {"d", "unit D#; procedure P; begin Nope := 1; end;"}},
       0,
       "Undefined Name \"Nope\"",
       4},
      {"a diamond without a circle compiles",
       {{"a", "unit A#; uses B#%b#.spl, C#%c#.spl;"},
        {"b", "unit B#; uses D#%d#.spl;"},
        {"c", "unit C#; uses D#%d#.spl;"},
        {"d", "unit D#; var Z: Integer;"}},
       0,
       nullptr,
       0},
  };
  int32_t row = 0;
  for (const auto& c : cases) {
    const std::string n = std::to_string(row++);
    auto sub = [&n](std::string t) {
      // The number contains no "#", so each turn removes one and the loop ends.
      for (size_t p; (p = t.find('#')) != std::string::npos;) t.replace(p, 1, n);
      return t;
    };
    // All files of a case are written before the first is compiled, because that compile opens the
    // others by name. The file names carry the case's number too, as the texts expect.
    for (const auto& [name, text] : c.files) p3::WriteFileAtomic(p3::SysPath(os + "/" + name + n + ".spl"), sub(text));
    display.count = 0;
    display.messages.clear();
    TK_UDUnit* u = nullptr;
    const int32_t r = K_CompileSPLUnitFile(p3::SysPath(os + "/" + c.files[0].first + n + ".spl"), u, true, true);
    // A case that expects any message expects the first file to fail; only the diamond compiles.
    EXPECT_EQ(r, c.errors ? K_splfNotCompiled : K_splfCompiled) << c.what;
    int32_t circular = 0, once = 0;
    for (const std::string& m : display.messages) {
      if (m.find("circular unit reference") != std::string::npos) ++circular;
      if (c.failedOnce && m == c.failedOnce) ++once;
    }
    EXPECT_EQ(circular, c.circular) << c.what;
    if (c.failedOnce) {
      EXPECT_EQ(once, 1) << c.what;
    }
    EXPECT_EQ(display.count, c.errors) << c.what;
  }
}

}  // namespace
