// Data-tree, type and user-interface routines: scripts walking and changing
// the tree, type texts and retyped pointers, the info output, the
// host's native functions, and hostile arguments (forged references and
// addresses, wrong classes, nil) that must give run-time errors.
#include <cstdio>
#include <string>

#include <unistd.h>

#include "library_fixture.h"
#include "tree/record_object.h"
#include "tree/archives.h"
#include "tree/type_descriptors.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace spltreetest {

using splfix::LibRun;
using splfix::LibTest;

// ---------------------------------------------------------------- code subspaces

// The code-space layer's answers: one object is a subspace.
struct ConfHooks {
  static inline TN_UDBase* css = nullptr;
  static bool IsCSS(TN_UDBase* o) { return o && o == css; }
  static bool Build(TN_UDBase*, TN_UDBase*, const std::string&, std::vector<int32_t>& v) {
    v = {0, -1};
    return true;
  }
};

// ---------------------------------------------------------------- the tree

const char* kTreeProg =
    "function IntegerToString(N: Integer): String;\n"
    "function ToString(P: ^Undef): String;\n"
    "function StrToNumber(S: String; V: ^Undef): Integer;\n"
    "type TR = record Count: Integer; Name: String; end;\n"
    "function Tree(): String;\n"
    "var R: TN_UDBase; A: TN_UDBase; B: TN_UDBase; N: Integer; T: TR; S: String;\n"
    "begin\n"
    "  R := UDP('@:\\Work');\n"
    "  S := IntegerToString(UDDirLength(R)) + ' ' + IntegerToString(UDDirHigh(R));\n"
    "  A := UDChildByInd(R, 0);\n"
    "  B := UDChildByInd(R, 1);\n"
    "  S := S + ' ' + IntegerToString(UDDirHigh(UDChildByInd(R, 99))) + ' ' +\n"
    "    IntegerToString(UDDirLength(UDChildByInd(R, -1)));\n"
    "  N := UDAddToParent(B, A);\n"
    "  S := S + ' ' + IntegerToString(N) + ' ' + IntegerToString(UDAddToOwner(UDP('@:\\Work\\Rec'), A));\n"
    "  UDSetName(B, 'Bee');\n"
    "  S := S + ' ' + IntegerToString(UDDirLength(UDP('@:\\Work\\Bee')));\n"
    "  N := StrToNumber('42', UDFP(UDP('@:\\Work\\Rec'), 'Count'));\n"
    "  S := S + ' ' + ToString(UDRP(R, 'Rec!Count', 0)) + ' ' + ToString(UDP('@:\\Work\\Rec!Count'));\n"
    "  N := StrToNumber('7', PField(adr(T), 'Count'));\n"
    "  S := S + ' ' + IntegerToString(T!Count);\n"
    "  UDPutToParent(B, 0, UDChildByInd(R, 99));\n"
    "  S := S + ' ' + IntegerToString(UDDirLength(B));\n"
    "  UDCursorInit('W24', R, 0);\n"
    "  S := S + ' ' + IntegerToString(UDDirLength(UDP('W24:Rec')));\n"
    "  Result := S;\n"
    "end;\n"
    "function BadPath(): Integer; begin Result := UDDirLength(UDP('@:\\Work\\Nope')); end;\n"
    "function BadField(): Integer; begin Result := StrToNumber('1', UDFP(UDP('@:\\Work\\Rec'), 'Cnt')); end;\n"
    "function BadPut(): Integer; begin UDPutToParent(UDP('@:\\Work'), 5, UDP('@:\\Work')); end;\n";

struct TreeRoutines : LibTest {
  TN_UDBase* work = nullptr;
  TN_UDBase* a = nullptr;
  TN_UDBase* b = nullptr;
  TK_UDUnit* prog = nullptr;
  void SetUp() override {
    LibTest::SetUp();
    prog = CompileProg(kTreeProg);
    ASSERT_NE(prog, nullptr);
    work = new TN_UDBase;
    work->ObjName = "Work";
    root->AddOneChild(work);
    a = new TN_UDBase;
    a->ObjName = "A";
    work->AddOneChild(a);
    b = new TN_UDBase;
    b->ObjName = "B";
    work->AddOneChild(b);
    TK_UDFieldsDescr* tr = K_FindSPLType("TR");
    ASSERT_NE(tr, nullptr);
    TK_UDRArray* rec = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, TK_SPLDataType(tr->TypeCode(), 0));
    rec->ObjName = "Rec";
    work->AddOneChild(rec);
  }
};

TEST_F(TreeRoutines, ScriptWalksAndChangesTheTree) {
  LibRun r = Run(prog, "Tree", true);
  ASSERT_TRUE(r.ok) << r.error;
  // 3 entries; nulls for entries out of range; A added below B at 0 and below Rec
  // at 0; B renamed; the field written through UDFP read back by two paths;
  // the local record's field through PField; B's entry 0 emptied; the new cursor
  EXPECT_EQ(r.text, "3 2 -1 0 0 0 1 42 42 7 1 1");
  // UDAddToParent left A's owner; UDAddToOwner made Rec its owner
  EXPECT_EQ(a->Owner, work->DirChild(2));
  EXPECT_EQ(b->DirChild(0), nullptr);
  EXPECT_EQ(b->ObjName.str(), "Bee");
  ASSERT_TRUE(K_UDCursorList.count("W24"));
  EXPECT_EQ(K_UDCursorList["W24"]->RootObj, work);
}

TEST_F(TreeRoutines, PathErrorsNameTheGoodPartAndTheRest) {
  LibRun r = Run(prog, "BadPath");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Data path error: OK->\"@:\\Work\\\" ERR->\"Nope\"");
  r = Run(prog, "BadField");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Data path error: OK->", 0), 0u) << r.error;
  EXPECT_NE(r.error.find("ERR->\"Cnt\""), std::string::npos) << r.error;
  // an entry that does not exist is a range error, the directory unchanged
  r = Run(prog, "BadPut");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(work->DirLength(), 3);
}

// ---------------------------------------------------------------- types and pointers

const char* kTypeProg =
    "function TypeCodeToString(T: TypeCode): String;\n"
    "function Types(): String;\n"
    "var V: arrayof Integer; N: Integer; T: TypeCode; S: String; P: ^Undef;\n"
    "begin\n"
    "  S := GetVarTypeInfo(adr(V)) + '|' + GetVarTypeInfo(adr(N)) + '|' + GetVarTypeInfo(adr(P));\n"
    "  P := PType0(adr(V), adr(T));\n"
    "  S := S + '|' + TypeCodeToString(T);\n"
    "  P := PType(adr(V), adr(S));\n"
    "  S := S + '|' + GetVarTypeInfo(TPtr0(adr(N), T)) + '|' + GetVarTypeInfo(TPtr(adr(V), 'Double'));\n"
    "  Result := S;\n"
    "end;\n"
    "function Unknown(): Integer; var N: Integer; P: ^Undef; begin P := TPtr(adr(N), 'NoSuchType'); end;\n"
    "function NoLevel(): String; var N: Integer; begin Result := GetVarTypeInfo(N); end;\n";

TEST_F(LibTest, TypeTextsAndRetypedPointers) {
  TK_UDUnit* u = CompileProg(kTypeProg);
  LibRun r = Run(u, "Types", true);
  ASSERT_TRUE(r.ok) << r.error;
  // PType wrote V's type name into S, which the rest then extends
  EXPECT_EQ(r.text, "arrayof Integer|Type=Integer FT=[A]|Type=Double");
  r = Run(u, "Unknown");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Unknown SPL type name -> NoSuchType");
  // a value without a pointer level: the integer-overflow error
  r = Run(u, "NoLevel", true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Integer overflow");
}

// ---------------------------------------------------------------- info output and host

struct HostCalls {
  static inline int32_t lastValue = 0;
  static inline TK_SPLDataType lastType;
  static int32_t Twice(int32_t v, TK_SPLDataType t) {
    lastValue = v;
    lastType = t;
    return v * 2;
  }
};

const char* kHostProg =
    "function Dumps(): Integer;\n"
    "var V: arrayof Integer; F: Integer;\n"
    "begin\n"
    "  V := '3 4 5';\n"
    "  ShowDump('plain line', 0);\n"
    "  ShowFDump('', V);\n"
    "  ShowFDump('%5.2f', 1.5);\n"
    "  Result := ALength(V) * 100 + GetMervilHandle('anything');\n"
    "end;\n"
    "function Notify(F: Integer): Integer; var X: Integer; begin X := 21; Result := MervilNotifyFunc(F, X); end;\n"
    "function NotifyStr(F: Integer): Integer; var S: String; begin S := 'released'; Result := MervilNotifyFunc(F, S); end;\n";

TEST_F(LibTest, InfoOutputAndHostFunctions) {
  TK_UDUnit* u = CompileProg(std::string("function ALength(A: arrayof Undef): Integer;\n") + kHostProg);
  ASSERT_NE(u, nullptr);
  // without an info watch nothing is written and nothing raises
  LibRun r = Run(u, "Dumps");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 300 - 1);  // the array survives ShowFDump; no host object has a name
  const std::string dump = testing::TempDir() + "p3r_dump24a_" + std::to_string(::getpid()) + ".txt";
  std::remove(dump.c_str());
  {
    TK_InfoWatch watch(0, dump, nullptr);
    r = Run(u, "Dumps", false, &watch);
    ASSERT_TRUE(r.ok) << r.error;
  }
  const std::string text = splfix::ReadText(dump);
  EXPECT_NE(text.find("plain line"), std::string::npos) << text;
  EXPECT_NE(text.find("3 4 5"), std::string::npos) << text;  // the array's own text
  EXPECT_NE(text.find(" 1.50"), std::string::npos) << text;
  std::remove(dump.c_str());

  // F names only functions the host registered; anything else answers 0
  const int32_t id = K_RegisterSPLHostFunc(&HostCalls::Twice);
  struct Unreg {
    int32_t id;
    ~Unreg() { K_UnregisterSPLHostFunc(id); }
  } unreg{id};
  TK_UDProgramItem* notify = Routine(u, "Notify");
  for (int32_t f : {0, id + 1, int32_t(p3::HeapRef(notify)), -1}) {
    K_SPLRTE() = TK_RTEInfo();
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    K_ExecSPLRoutine(notify, {TK_SPLParam::Int(f)}, c);
    EXPECT_EQ(K_SPLRTE().RTECode, 0) << f;
    EXPECT_EQ(TopInt(*c), 0) << f;
    K_ReleaseSPLCont(c);
  }
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(notify, {TK_SPLParam::Int(id)}, c);
  EXPECT_EQ(TopInt(*c), 42);
  EXPECT_EQ(HostCalls::lastValue, 21);
  EXPECT_EQ(HostCalls::lastType, TK_SPLDataType(K_isInteger, 0));
  K_ReleaseSPLCont(c);
  // a string handed over is released after the call (the leak check sees it)
  c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(Routine(u, "NotifyStr"), {TK_SPLParam::Int(id)}, c);
  EXPECT_EQ(K_SPLRTE().RTECode, 0) << K_SPLRTE().RTEMessage;
  K_ReleaseSPLCont(c);
  K_SPLRTE() = TK_RTEInfo();
}

// ---------------------------------------------------------------- hostile arguments

// Bodies called directly with forged stack entries: references that name no
// live object, objects where strings belong, wild addresses. Each gives the
// run-time error; nothing is read or written through them.
TEST_F(LibTest, ForgedReferencesAndAddressesGiveRunTimeErrors) {
  TN_UDBase* obj = new TN_UDBase;
  obj->ObjName = "O";
  root->AddOneChild(obj);
  p3::HString str("text");
  const p3::HRef objRef = p3::HeapRef(obj), strRef = str.Ref(), wild = objRef + 4, none = 0x7FFFFF00;
  struct Arg {
    p3::HRef v;
    TK_SPLDataType t;
  };
  const TK_SPLDataType ud(K_isUDRef, 0), s(K_isString, 0), pi(K_isInteger, K_ffPointer),
      pud(K_isUDRef, K_ffPointer), ps(K_isString, K_ffPointer), i(K_isInteger, 0);
  struct Case {
    const char* name;
    std::vector<Arg> args;
  };
  const Case cases[] = {
      {"UDDirLength", {{wild, ud}}},                   // inside an object, not its start
      {"UDDirLength", {{strRef, ud}}},                 // a string where an object belongs
      {"UDChildByInd", {{none, ud}, {0, i}}},          // outside every block
      {"UDSetName", {{objRef, ud}, {objRef, s}}},      // an object as a string
      {"UDAddToParent", {{objRef, ud}, {wild, ud}}},
      {"SetUDRef", {{wild, pud}, {objRef, ud}}},       // an address inside an object
      {"SetUDRef", {{objRef, pi}, {objRef, ud}}},      // not a reference field
      {"PField", {{none, pi}, {0, s}}},
      {"PType", {{objRef, pi}, {wild, ps}}},
      {"GetVarTypeInfo", {{none, i}}},                 // no pointer level
      {"UDP", {{objRef, s}}},
      {"ShowDump", {{objRef, s}, {0, i}}},
      {"BuildDPIndexes", {{0, TK_SPLDataType(K_isInteger, K_ffArray)}, {objRef, ud}, {objRef, ud}, {0, s}}},
      {"UDCursorInit", {{wild, s}, {objRef, ud}, {0, TK_SPLDataType(K_isByte, 0)}}},
      // a sound string before a forged argument stays with the stack, whose
      // unwinding releases it (once)
      {"UDCursorInit", {{strRef, s}, {wild, ud}, {0, TK_SPLDataType(K_isByte, 0)}}},
      {"BuildDPIndexes", {{0, TK_SPLDataType(K_isInteger, K_ffArray)}, {wild, ud}, {objRef, ud}, {strRef, s}}},
      {"ShowFDump", {{strRef, s}, {wild, ud}}},
      {"SelectFilePath", {{strRef, s}, {objRef, s}}},
      {"AddStrToFile", {{strRef, s}, {wild, s}}},
      {"RunDFPLStrings", {{0, i}, {0, i}, {strRef, s}, {objRef, s}, {0, i}, {0, i}}},
      {"CreateWebSite", {{wild, ud}, {strRef, s}, {0, TK_SPLDataType(K_isByte, 0)}, {0, TK_SPLDataType(K_isByte, 0)}}},
  };
  for (const Case& cs : cases) {
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    for (const Arg& a : cs.args) {
      if (a.t == s && a.v == strRef) p3::hstr::AddRef(strRef);  // the stack's own reference
      if (a.t == TK_SPLDataType(K_isByte, 0)) c->PushPlain(&a.v, 1, a.t);
      else c->PushPlain(&a.v, 4, a.t);
    }
    const int32_t slot = K_SPLRoutineSlot(cs.name);
    std::string msg;
    try {
      K_SPLRoutineProcs[slot](*c);
    } catch (const TK_SPLRunTimeError& e) {
      msg = e.Message();
    } catch (const p3::Exception& e) {
      msg = e.Message();
    }
    EXPECT_FALSE(msg.empty()) << cs.name << " gave no error";
    c->UnwindTo(0);  // as the interpreter does: sound values freed, forged ones dropped
    K_ReleaseSPLCont(c);
    EXPECT_EQ(p3::hstr::Refs(strRef), 1) << cs.name;
  }
  EXPECT_EQ(obj->ObjName.str(), "O");
  EXPECT_EQ(obj->DirLength(), 0);
  // a null Src and Dst name their own errors; Inds null with subspaces is -1
  ConfHooks::css = obj;
  p3test::HooksScope codes(K_SetSPLCodesHooks, TK_SPLCodesHooks{&ConfHooks::IsCSS, &ConfHooks::Build});
  auto dp = [&](p3::HRef src, p3::HRef dst) {
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    p3::HRef zero = 0;
    c->PushPlain(&zero, 4, TK_SPLDataType(K_isInteger, K_ffArray));
    c->PushPlain(&src, 4, ud);
    c->PushPlain(&dst, 4, ud);
    c->PushPlain(&zero, 4, s);
    std::string res;
    try {
      K_SPLRoutineProcs[K_SPLRoutineSlot("BuildDPIndexes")](*c);
      res = std::to_string(TopInt(*c));
    } catch (const TK_SPLRunTimeError& e) {
      res = e.Message();
    }
    c->UnwindTo(0);
    K_ReleaseSPLCont(c);
    return res;
  };
  EXPECT_EQ(dp(0, objRef), "Wrong Source CSS type");
  EXPECT_EQ(dp(objRef, 0), "Wrong Destination CSS type");
  EXPECT_EQ(dp(objRef, objRef), "-1");
}

// A frame variable holds its object uncounted, a record field counted:
// SetUDRef follows the place, so releasing never frees an object early.
TEST_F(LibTest, SetUDRefCountsOnlyInCountedPlaces) {
  TK_UDUnit* u = CompileProg(
      "type TQ = record Ref: TN_UDBase; end;\n"
      "function Local(): Integer; var X: TN_UDBase; begin X := UDP('@:\\Kept'); SetUDRef(adr(X), UDP('@:\\Kept'));\n"
      "  SetUDRef(adr(X), UDChildByInd(X, 5)); Result := UDDirLength(UDP('@:\\Kept')); end;\n"
      "function Field(): Integer;\n"
      "begin SetUDRef(UDFP(UDP('@:\\Q'), 'Ref'), UDP('@:\\Kept')); Result := 0; end;\n");
  ASSERT_NE(u, nullptr);
  TN_UDBase* kept = new TN_UDBase;
  kept->ObjName = "Kept";
  root->AddOneChild(kept);
  TK_UDRArray* q = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, TK_SPLDataType(K_FindSPLType("TQ")->TypeCode(), 0));
  q->ObjName = "Q";
  root->AddOneChild(q);
  const int32_t before = kept->RefCounter;
  LibRun r = Run(u, "Local");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(kept->RefCounter, before);
  r = Run(u, "Field");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(kept->RefCounter, before + 1);
}

}  // namespace spltreetest
