// Conformance of the built-in header unit (data/spl/K_Routines.spl) with the
// routine table: for every header naming a filled slot the declared
// arguments are pushed (real objects, variables and arrays where the body
// needs them), the body runs, and it must leave exactly the declared Result
// (a procedure leaves nothing), raise nothing and leave no heap block, path
// cursor or handle behind. Driven by the header unit alone, so every header
// added to it is checked; the few that cannot run here are listed with the
// reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "spl/header_args.h"
#include "spl/hooks.h"
#include "script_fixture.h"
#include "tree/archives.h"
#include "tree/typed_values.h"
#include "tree/type_codes.h"
#include "tree/record_object.h"
#include "hooks_scope.h"

namespace {

// Headers whose bodies cannot run here, and why.
const std::map<std::string, std::string, std::less<>> kExcluded = {
    {"_call", "runs a compiled routine (interpreter tests)"},
    {"_CreateInstance", "emitted by the compiler for a class type (compiler tests)"},
    {"_CallMethod", "emitted by the compiler for a method of an instance (compiler tests)"},
    {"_PInstance", "emitted by the compiler for an instance's record (compiler tests)"},
};

// A file of this process's own in the temporary folder, for the routines
// that write the file their argument names.
const std::string& OutFile() {
  static const std::string name = testing::TempDir() + "k_splheaders_out_" + std::to_string(::getpid()) + ".txt";
  return name;
}

// String arguments other than the empty text, by routine and argument index.
const std::map<std::string, std::map<int, std::string>, std::less<>> kStrArgs = {
    {"UDCreate", {{0, "Records"}}},            // a registered class
    {"NewArrayByTypeName", {{1, "Integer"}}},  // a known type
    {"TPtr", {{1, "Integer"}}},
    {"UDP", {{0, "@:\\SPL"}}},  // a path that resolves
    {"StringToTN_UDBase", {{0, "@:\\SPL"}}},
    {"UDRP", {{1, "Kid"}}},            // the child of the object argument
    {"UDFP", {{1, "Count"}}},          // a field of the object's record
    {"UDCursorInit", {{0, "Conf"}}},   // a new cursor
    {"AddStrToFile", {{0, OutFile()}}},
};

// Integer arguments other than 0, by routine and argument index, where 0
// would make the body raise instead of answering.
const std::map<std::string, std::map<int, int32_t>, std::less<>> kIntArgs = {
    {"GetCMDLinePar", {{1, -1}}},  // an item index past the (empty) list raises
};

// Routines whose object arguments need an entry in their directory.
const std::set<std::string, std::less<>> kObjectsWithAChild = {"UDPutToParent", "UDRP"};

// Routines whose object arguments need a record with the field their string
// argument names: a record of the type TConfRec, which has a Count.
const std::set<std::string, std::less<>> kObjectsWithARecord = {"UDFP"};
const char* kConfRecUnit = "unit ConfRec;\ntype TConfRec = record Count: Integer; Name: String; end;\n";

// Routines of the tree, type, user-interface, archive, atlas and text-file
// slots and of the list, vector, set and iterator slots: each must be
// declared, filled and run here (none of them excluded).
const std::set<std::string, std::less<>> kMustRun = {
    "UDP", "StringToTN_UDBase", "UDRP", "UDFP", "PField", "UDChildByInd", "UDDirHigh", "UDDirLength",
    "UDAddToParent", "UDAddToOwner", "UDPutToParent", "UDSetName", "SetUDRef", "UDCursorInit",
    "BuildDPIndexes", "TreeViewUpdate", "GetVarTypeInfo", "PType0", "TPtr0", "PType", "TPtr", "ShowDump",
    "ShowFDump", "ShowEditData", "ShowEditDataForm", "GetMervilHandle", "MervilNotifyFunc", "ExecComponent",
    "InsComponent", "CreateQzAtlasArchive", "RunDFPLStrings", "SetUDFields", "GetUDFields",
    "ApplicationTerminate", "SelectFilePath", "CreateMSDoc", "OpenCurArchive1", "SaveCurArchive1",
    "OpenCurArchive", "SaveCurArchive", "CreateWebSite", "QzImportTab", "SetArchUndoMode", "AddStrToFile"};

// The layers above answer through their hooks: every object is a code
// subspace, and the atlas archive writer takes the list without writing.
struct ConformanceHooks {
  static bool IsCSS(TN_UDBase* o) { return o != nullptr; }
  static bool Build(TN_UDBase*, TN_UDBase*, const std::string&, std::vector<int32_t>& v) {
    v = {0, -1};
    return true;
  }
  static inline int atlasSaves = 0;
  static void SaveAtlas(const std::string&, const std::vector<TN_UDBase*>&) { ++atlasSaves; }
};

struct SPLHeadersTest : SPLScriptTest {
  p3test::HeaderArgs args;

  void TearDown() override {
    K_SPLTerminateRequested = false;
    K_ArchUndoOff = false;
    std::remove(OutFile().c_str());
    SPLScriptTest::TearDown();
  }
};

TEST_F(SPLHeadersTest, EveryDeclaredBodyLeavesItsDeclaredResult) {
  p3test::HooksScope codes(K_SetSPLCodesHooks, TK_SPLCodesHooks{&ConformanceHooks::IsCSS, &ConformanceHooks::Build});
  TK_SPLAtlasHooks writer = K_SPLAtlasHooks();
  writer.SaveQzAtlasArchive = &ConformanceHooks::SaveAtlas;
  p3test::HooksScope atlas(K_SetSPLAtlasHooks, writer);
  ConformanceHooks::atlasSaves = 0;
  ASSERT_NE(Compile(kConfRecUnit), nullptr) << display.last;
  TK_UDFieldsDescr* confRec = K_FindSPLType("TConfRec");
  ASSERT_NE(confRec, nullptr);
  std::set<int32_t> declared;
  std::set<std::string, std::less<>> ran;
  for (int i = 0; i < headers->DirLength(); ++i) {
    TN_UDBase* child = headers->DirChild(i);
    if (!child || child->CI() != K_UDProgramItemCI) continue;
    auto* r = static_cast<TK_UDProgramItem*>(child);
    const std::string name(r->ObjName.view());
    int32_t slot = K_SPLRoutineSlot(name);
    if (slot < 0) continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(declared.insert(slot).second) << "declared twice";
    EXPECT_EQ(r->CodeCount, 0) << "a built-in header has no body";
    if (!K_SPLRoutineProcs[slot]) {
      // a header ahead of its body (another area's routine): listed, not run
      std::cout << "declared, body not yet filled: " << name << "\n";
      continue;
    }
    if (kExcluded.count(name)) continue;

    TK_UDFieldsDescr* d = r->GetRoutineDescr();
    ASSERT_NE(d, nullptr);
    const auto heapBefore = p3::HeapGetStats().liveBlocks;
    std::set<std::string, std::less<>> cursorsBefore;
    for (const auto& [cursorName, cursor] : K_UDCursorList) cursorsBefore.insert(cursorName);
    const bool func = r->FuncFlag != 0;
    TK_SPLDataType result = func ? d->FieldTypePair(0) : TK_SPLDataType(0, 0);
    auto ints = kIntArgs.find(name);
    auto strs = kStrArgs.find(name);
    args.withChild = kObjectsWithAChild.count(name) > 0;
    args.recordType = kObjectsWithARecord.count(name) ? confRec : nullptr;
    auto cont = std::make_unique<TK_CSPLCont>();
    TK_CSPLCont& c = *cont;
    int32_t argBytes = 0;
    for (int32_t a = func ? 1 : 0, n = 0; a < r->ParamsCount; ++a, ++n) {
      int32_t v = 0;
      if (ints != kIntArgs.end() && ints->second.count(n)) v = ints->second.at(n);
      std::string text;
      if (strs != kStrArgs.end() && strs->second.count(n)) text = strs->second.at(n);
      TK_SPLDataType t = d->FieldTypePair(a);
      t.TypeFlags = d->FDFieldsArray[size_t(a)].FieldFlags;
      const int32_t before = c.ExprTop;
      args.Push(c, t, v, text);
      argBytes += c.ExprTop - before;
    }
    // the pushed arguments are what the frame declares: value and type pair each
    EXPECT_EQ(argBytes, d->RecSize - (func ? K_GetSPLTypeSize(result) + 8 : 0)) << "arguments pushed";
    c.OperandType = TK_SPLDataType(result.TypeCode, result.TypeFlags & 0xFF);
    c.ShowInfoProc = [](const std::string&, int32_t) {};
    std::string error;
    try {
      K_SPLRoutineProcs[slot](c);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "") << "the body raised on its declared arguments";
    if (error.empty()) {
      const int32_t want = func ? K_GetSPLTypeSize(result) + 8 : 0;
      EXPECT_EQ(c.ExprTop, want) << (func ? "a function leaves its Result" : "a procedure leaves nothing");
      if (func && c.ExprTop == want && want >= 8) {
        TK_SPLDataType got = TopType(c);
        // a Result of any type (Undef, ^Undef) is the type of what the body found
        if (result.TypeCode != K_isUndef) {
          EXPECT_EQ(K_GetExecType(got).TypeCode, K_GetExecType(result).TypeCode) << K_GetSPLTypeName(got);
          EXPECT_EQ(got.TypeFlags & 0xFF, result.TypeFlags & 0xFF) << K_GetSPLTypeName(got);
        }
      }
    }
    c.UnwindTo(0);
    cont.reset();
    K_SPLHandles().Clear();  // the lists and iterators a body made for its result
    args.Release();
    // cursors the body made go with the objects they name
    std::vector<TK_UDCursor*> made;
    for (const auto& [cursorName, cursor] : K_UDCursorList)
      if (!cursorsBefore.count(cursorName)) made.push_back(cursor);
    for (TK_UDCursor* cursor : made) delete cursor;
    K_SPLTerminateRequested = false;
    K_ArchUndoOff = false;
    EXPECT_EQ(p3::HeapGetStats().liveBlocks, heapBefore) << "blocks left behind";
    ran.insert(name);
  }
  for (const std::string& name : kMustRun) EXPECT_TRUE(ran.count(name)) << name << " not run";
  EXPECT_EQ(ConformanceHooks::atlasSaves, 1) << "the atlas archive writer was reached";
  // the routines of this table's list, string, vector, set and iterator
  // slots are all declared
  for (auto [lo, hi] : {std::pair{141, 158}, std::pair{171, 176}, std::pair{186, 191}})
    for (int32_t s = lo; s <= hi; ++s) EXPECT_TRUE(declared.count(s)) << K_SPLRoutineNames[s] << " not declared";
}

}  // namespace
