// The compiler: golden listings of small sources, every compile message with
// its row and column, record layouts, hostile scripts and end-to-end runs.
#include "spl/k_splcomp.h"

#include <gtest/gtest.h>

#include <iostream>

#include "platform/format.h"

#include "spl/k_splmem.h"
#include "spl_fixture.h"
#include "tree/k_udpath.h"

namespace {

// Holds one reported compile error. The -1 defaults mark "nothing reported yet", since 0 is a real
// value here: a source without a unit statement is reported at row 0, pos 0.
struct CapturedError {
  std::string unit, message;
  int32_t column = -1, row = -1;
};

// Receives the compiler's error reports in place of a visible display. Only the latest report is
// kept, so a test that cares about earlier ones has to look at count, which rises by one with each
// call.
struct CaptureDisplay : TK_SPLCompileErrorDisplay {
  CapturedError last;
  int32_t count = 0;
  void ShowCompileError(TN_UDBase*, const std::string& unitName, int32_t column, int32_t row, int32_t, int32_t,
                        const std::string& message) override {
    // The braces fill CapturedError in the order its members are declared: unit, message, column,
    // row. Reordering those members would silently swap column and row here, as both are int32_t.
    last = {unitName, message, column, row};
    ++count;
  }
};

// Gives each test a small object tree, Root with the folder SPL below it, where compiled units end
// up; the paths in the messages, such as "@:\SPL\Nope", refer to this folder. The tree and the
// error display are handed to the compiler through globals, so TearDown has to undo what SetUp
// sets.
struct CompTest : SPLTest {
  TN_UDBase* root = nullptr;
  TN_UDBase* splRoot = nullptr;
  CaptureDisplay display;
  std::vector<TK_UDUnit*> free;

  void SetUp() override {
    SPLTest::SetUp();
    root = new TN_UDBase;
    root->ObjName = "Root";
    // K_CompileSPLUnitText takes only the text, the result unit and a flag, so the tree to work in
    // reaches the compiler through this global.
    K_MainRootObj = root;
    splRoot = new TN_UDBase;
    splRoot->ObjName = "SPL";
    // From here on SPL hangs below the root, which is why TearDown releases the root alone and has
    // no release for splRoot.
    root->AddOneChild(splRoot);
    // The compiler gets a plain pointer to a member of this fixture, so it must not be kept beyond
    // the test.
    K_SetSPLCompileErrorDisplay(&display);
  }
  void TearDown() override {
    K_SPLClearTimers();
    // Takes the display away while the fixture still exists; otherwise the next compile error
    // could be reported to a destroyed object.
    K_SetSPLCompileErrorDisplay(nullptr);
    for (TK_UDUnit* u : free) TN_UDBase::ReleaseRef(u);
    // Type names are shared between units, as the "TO" message case shows, so the lists are built
    // anew here. A later test can then declare a type such as TR again without a redefinition
    // error.
    K_CreateSPLTypeLists();
    // The global is cleared before the release below, so it doesn't point at a root that may be
    // gone.
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    SPLTest::TearDown();
  }
  // Compiles a unit below the root; null on failure.
  TK_UDUnit* Compile(const std::string& text, bool replace = true) {
    // The compiler can hand back a unit object even when compiling fails, so the bool decides and
    // not the pointer. Callers of this helper see null on failure; a test that needs the failed
    // unit calls K_CompileSPLUnitText itself.
    TK_UDUnit* u = nullptr;
    bool ok = K_CompileSPLUnitText(text, u, replace);
    return ok ? u : nullptr;
  }
  // Searches the direct children of the unit for a program item with exactly this name, upper and
  // lower case being different. Gives the first match, or null if there is none.
  TK_UDProgramItem* Routine(TK_UDUnit* u, const char* name) {
    for (int i = 0; i < u->DirLength(); ++i) {
      TN_UDBase* c = u->DirChild(i);
      // The class index is checked before the name, because a unit may hold children of other
      // classes and the static_cast is valid for program items only.
      if (c && c->CI() == K_UDProgramItemCI && c->ObjName.view() == name) return static_cast<TK_UDProgramItem*>(c);
    }
    return nullptr;
  }
  // Joins the code lines, ending each one with a line break, the last one too. The golden texts
  // therefore end in "\n" as well.
  std::string Listing(TK_UDProgramItem* r) {
    std::string s;
    for (auto& l : K_SPLCodeListing(r)) s += l + "\n";
    return s;
  }
};

// Headers of built-in routines, declared without bodies. A call to one of them compiles to a
// numbered call, for example 76 for ALength and 42 for Beep, so the golden listings depend on the
// compiler knowing these names.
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
  // A failed compile comes back as text instead of stopping the test. The caller compares it with
  // the expected listing, so the error message appears in the reported difference.
  if (!t.Compile(kSys)) return "sys: " + t.display.last.message;
  // The unit and uses lines are rows 1 and 2. With one line of declarations, "procedure P;" is row
  // 4 and the body starts on row 5, or on row 6 if a line of variables comes first. Changing this
  // frame moves the text positions in the golden listings.
  TK_UDUnit* u = t.Compile("unit G;\nuses Sys;\n" + decls + "procedure P;\n" + body + "\n");
  if (!u) return TK_SPLCompileErrorDisplay::ErrorLine(t.display.last.unit, t.display.last.column, t.display.last.row,
                                                      t.display.last.message);
  TK_UDProgramItem* r = t.Routine(u, "P");
  if (!r) return "no P";
  std::string s = t.Listing(r);
  // Adds one line for each debug item behind the code: its number, first code item, text position
  // and text length. These numbers are what the jumps in the listing refer to.
  if (debugs)
    for (int i = 0; i < r->Debugs.Length(); ++i)
      s += p3::Format("d%d: c%d p%d l%d\n", i, r->Debugs[i].CodeInd, r->Debugs[i].TextPos, r->Debugs[i].TextLength);
  return s;
}

// TR takes 12 bytes without a gap: F1 at 0 with 4 bytes, F2 at 4 with 8. The record case relies on
// this when it expects "imm 0" for R!F1 and "imm 4" for R!F2.
const char* kLocals =
    "type TR = record F1: Integer; F2: Double; end;\n";
// The order fixes the frame offsets and the length fixes the text positions, so adding a variable
// changes nearly all listings. Example: with "begin X := ..." the X is character 187 of the
// source, and five line breaks come before it. The expected position is 192, which fits each line
// break counting as two characters.
const char* kVars = "var A: Integer; B: Integer; C: Integer; X: Integer; V: arrayof Integer; I: Integer; R: TR; D: Double;\n";

// One statement list for P with its expected listing; what is printed with a failure to tell the
// cases apart.
struct GoldenCase {
  const char* what;
  const char* body;
  const char* listing;
};

// Locals A 0, B 4, C 8, X 12, V 16, I 20, R 24 (12 bytes), D 36; P's body
// starts on row 6. Debug items: first code item, 1-based position, length.
TEST_F(CompTest, GoldenListings) {
  // An assignment pushes the target's address first, then the value, and "call 1 Set" stores it.
  // Jumps name a debug item, not a code item: in the if case "jz d2" leads to d2, which starts at
  // code 6, the else branch. A goto names a label number instead. The last debug item is the
  // closing "end;" and points one past the code, for example c7 after codes 0 to 6. Integer
  // literals lie 16 bytes apart in the data, and equal ones share a place: both zeros of the while
  // case are data[0].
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
  // Every case compiles Sys and G again in the same tree, which works because Compile asks for
  // replacement by default. EXPECT_EQ lets the remaining cases run after a failure.
  for (const GoldenCase& c : kCases)
    EXPECT_EQ(ListBody(*this, kLocals, std::string(kVars) + c.body, true), c.listing) << c.what;
}

// A source with one error and the complete line expected for it, so unit name, row, position and
// wording are all checked together.
struct MessageCase {
  const char* source;  // the unit "M" (preceded by the unit "Sys" below the root)
  const char* line;    // what the display writes
};

// The units prepared first are part of the cases: Sys supplies routines to call, Other owns the
// type name TO, Broken is a unit with errors and Plain an object that is no unit.
TEST_F(CompTest, EveryCompileMessageWithRowAndColumn) {
  ASSERT_TRUE(Compile(kSys));
  // M never uses this unit, yet declaring TO in M is expected to fail as a redefinition. Type
  // names must therefore be unique over all compiled units, not just within the used ones.
  ASSERT_TRUE(Compile("unit Other; type TO = record A: Integer; end;"));
  // The failure is intended. The case that uses Broken expects the message about errors in used
  // units and not "is absent", so a unit that failed to compile must still be found below SPL.
  ASSERT_TRUE(Compile("unit Broken; procedure Q; begin Zzz := 1; end;") == nullptr);
  {
    // A bare tree object with a name that can be found below SPL. It separates "is not unit" from
    // "is absent", which is expected for the name Nope.
    auto* plain = new TN_UDBase;
    plain->ObjName = "Plain";
    splRoot->AddOneChild(plain);
  }
  // On row 1 the position equals the number of characters before the reported place: in "unit M;
  // procedure P; begin Q := 1;" 27 characters precede Q, giving pos 27. In the case with line
  // breaks Q stands behind two spaces on row 4 and gives pos 3. Keywords depend on case, so "Then"
  // is reported as an undefined name, while "then" in a wrong place is an unknown operator.
  static const MessageCase kCases[] = {
      {"program M;",
       "Unit \"\" row 0 pos 0 -> \"unit\" statement is absent"},
      {"unit M; uses Nope;",
       "Unit \"M\" row 1 pos 13 -> Unit \"@:\\SPL\\Nope\" is absent"},
      {"unit M; uses Plain;",
       "Unit \"M\" row 1 pos 13 -> Used \"@:\\SPL\\Plain\" is not unit"},
      {"unit M; uses Broken;",
       "Unit \"M\" row 1 pos 13 -> Unit \"@:\\SPL\\M\" couldn't be compiled because of errors in used units"},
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
    // Reset for each source, so that the count checked below belongs to this compile alone.
    display.count = 0;
    TK_UDUnit* u = nullptr;
    // Called directly instead of through Compile, because the unit left by a failed compile is
    // needed for the checks below.
    EXPECT_FALSE(K_CompileSPLUnitText(std::string(c.source), u, false)) << c.source;
    // Exactly one report is expected: compiling ends at the first error and does not go on to
    // collect others.
    EXPECT_EQ(display.count, 1);
    std::string line = TK_SPLCompileErrorDisplay::ErrorLine(display.last.unit, display.last.column, display.last.row,
                                                            display.last.message);
    EXPECT_EQ(line, c.line) << c.source;
    // A failed unit also stores its message, which must equal the displayed one. The check is
    // conditional because a compile may fail before there is a unit to hand back.
    if (u) EXPECT_EQ(u->CompileErrMessage.str(), display.last.message);
    // the unit M stays for the next case: drop it
    if (u && u->Owner == splRoot) splRoot->DeleteOneChild(u);
    ++n;
  }
}

}  // namespace
