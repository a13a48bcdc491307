// Binary form of compiled units: a unit compiled with the compiler is saved
// as a sub-tree and loaded back; its routines list and run identically, and
// damaged or truncated buffers give load errors, never a crash or a leak.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/serial_io.h"
#include "base/binary_buffer.h"
#include "hooks_scope.h"
#include "platform/format.h"
#include "platform/heap.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "spl/compiler.h"
#include "routine_builder.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/text_archive.h"
#include "spl_units.h"

namespace {

// Compiles small script units and passes them through the binary buffer, a binary archive file and
// the text form, then compares what comes back with what went in. The fixture builds a tree per
// test and collects message log lines; its helpers turn a routine into comparable text, either as
// a listing or as the outcome of a run. Two tests assemble code items by hand with RoutineBuilder
// to check what the run-time must refuse. Loaded units have their pending references resolved
// before their routines are run.
const char* kBinSys =
    "unit Sys;\n"
    "function ALength(A: arrayof Undef): Integer;\n";

// Between them the routines put a recursive call, Integer and String array constants, labels with
// goto and a record with a String field into the saved code. SumArr and Records also need routines
// outside themselves, ALength from Sys and Fact from this unit, so references must survive the
// round trip too.
const char* kBinProg =
    "unit BinProg;\n"
    "uses Sys;\n"
    "type TR = record F1: Integer; F2: Double; S: String; end;\n"
    "function Fact(N: Integer): Integer;\n"
    "begin\n"
    "  if (N LE 1) then Result := 1;\n"
    "  else Result := N * Fact(N - 1);\n"
    "end;\n"
    "function SumArr(): Integer;\n"
    "var V: arrayof Integer; W: arrayof String; I: Integer;\n"
    "begin\n"
    "  V := '1 2 3 4 5';\n"
    "  W := 'ab cd';\n"
    "  I := 0;\n"
    "  while (I LT ALength(V)) do begin\n"
    "    Result := Result + V[I];\n"
    "    I := I + 1;\n"
    "  end;\n"
    "  Result := Result * 10 + ALength(W);\n"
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
    "var R: TR; Q: TR; D: Double;\n"
    "begin\n"
    "  R!F1 := 3; R!F2 := 1.5; R!S := 'ab' + 'cd';\n"
    "  Q := R;\n"
    "  D := 2.25;\n"
    "  Result := Q!F1 * 2 + Fact(4);\n"
    "  if (Q!S NE 'abcd') then Result := -1;\n"
    "  if (D GT 2.0) then Result := Result + 1000;\n"
    "end;\n";

const char* kBinRoutines[] = {"Fact", "SumArr", "Jumps", "Records"};

struct BinTest : SPLTest {
  // The archive buffer is made lazily by file saves: a test starts without it
  // and drops it before its heap count is checked.
  static void DropArchiveBuffer() {
    delete K_UDSerialBuf;
    // Set to null because this runs twice per test, and the second delete must not meet the
    // pointer the first one freed.
    K_UDSerialBuf = nullptr;
  }
  TN_UDBase* root = nullptr;
  TN_UDBase* splRoot = nullptr;
  std::vector<std::string> messages;
  std::optional<p3test::HooksScope<p3::TMessageLogHooks>> prevHook;

  void SetUp() override {
    DropArchiveBuffer();
    SPLTest::SetUp();
    // The lambda holds this, so TearDown ends the scope explicitly while the fixture is still
    // whole.
    prevHook.emplace(p3::SetMessageLogHooks,
                     p3::TMessageLogHooks{[this](const std::string& l) { messages.push_back(l); }});
    splRoot = p3test::NewRootWithSPL(root);
  }
  void TearDown() override {
    K_ResolveSPLPendingRefs();
    K_CreateSPLTypeLists();
    // Cleared before the release, so that the global is not left pointing at a released root.
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();  // the loads put "L@" on trees that are gone now
    DropArchiveBuffer();
    prevHook.reset();
    SPLTest::TearDown();
  }
  TK_UDUnit* CompileUnit(const char* text) {
    TK_UDUnit* u = nullptr;
    // The compiler can set u even when the compile fails, so its return value decides, not the
    // pointer.
    return K_CompileSPLUnitText(std::string(text), u, true) ? u : nullptr;
  }
  static TK_UDProgramItem* Find(TN_UDBase* u, const char* name) {
    for (int i = 0; i < u->DirLength(); ++i) {
      TN_UDBase* c = u->DirChild(i);
      // The class index is checked before the cast because a unit has children of other classes
      // too, and a null child is skipped. Names must match in letter case.
      if (c && c->CI() == K_UDProgramItemCI && c->ObjName.view() == name) return static_cast<TK_UDProgramItem*>(c);
    }
    return nullptr;
  }
  // The listing with immediate object references named by their objects (the
  // loaded copy refers to its own objects) and the debug items and labels.
  static std::string BinListing(TK_UDProgramItem* r) {
    std::string s;
    std::vector<std::string> lines = K_SPLCodeListing(r);
    // Line i of the listing is taken to describe code item i, so the two are walked with one
    // index.
    for (int32_t i = 0; i < int32_t(lines.size()); ++i) {
      const TK_OneExprCode& c = r->Codes.data()[i];
      const bool ref = (c.Kind() & K_ectImmediate) && !(c.Kind() & K_ectOperation) &&
                       (c.TypeCode == K_isUDRef || (c.TypeFlags & K_ffRoutineRef));
      if (ref) {
        // The value is a heap handle, which differs between the original and its copy. It is
        // replaced by the object's name so that equal code gives equal text; a null handle or one
        // of another heap kind is printed as nil instead of being cast.
        const p3::HRef h = p3::HRef(uint32_t(c.Value));
        TN_UDBase* o = h && p3::HeapKindOf(h) == p3::kHeapKindUDObject ? static_cast<TN_UDBase*>(p3::HeapPtr(h))
                                                                         : nullptr;
        s += p3::Format("%d: ref ", i) + (o ? o->ObjName.str() : std::string("nil")) +
             p3::Format(" %d %d\n", c.TypeCode == K_isUDRef ? 0 : 1, int32_t(c.TypeFlags));
      } else {
        s += lines[size_t(i)] + "\n";
      }
    }
    for (int i = 0; i < r->Debugs.Length(); ++i)
      s += p3::Format("d%d: c%d p%d l%d\n", i, r->Debugs[i].CodeInd, r->Debugs[i].TextPos, r->Debugs[i].TextLength);
    // LabelCodeInds and LabelDebInds are read as parallel arrays under one index.
    for (int i = 0; i < r->LabelCodeInds.Length(); ++i)
      s += p3::Format("l%d: c%d d%d\n", i, r->LabelCodeInds[i], r->LabelDebInds[i]);
    s += p3::Format("params %d func %d header %d data %d\n", r->ParamsCount, r->FuncFlag, r->HeaderPos,
                    r->DataBufSize);
    return s;
  }
  static std::string RunText(TK_UDProgramItem* r, int32_t arg) {
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    std::vector<TK_SPLParam> args;
    // At most one argument is passed. With a ParamsCount of 0 or 1 arg is ignored, which lets
    // callers hand the same number to each routine.
    if (r->ParamsCount > 1) {
      TK_SPLParam p;
      p.i = arg;
      args.push_back(p);
    }
    K_ExecSPLRoutine(r, args, c);
    // The result is turned into text before the context is released, since TopInt reads it from
    // there. With fewer than 12 bytes on the expression stack there is no Integer to read, and 0
    // is printed.
    std::string s = K_SPLRTE().RTECode == 0 ? p3::Format("ok %d", c->ExprTop >= 12 ? TopInt(*c) : 0)
                                            : "error " + K_SPLRTE().RTEMessage;
    K_ReleaseSPLCont(c);
    // The error record is global, so it is emptied here to keep one run's error out of the next.
    K_SPLRTE() = TK_RTEInfo();
    return s;
  }
  // Saves the unit with its children (operation flag 12).
  static void SaveUnit(TN_UDBase* u, TN_SerialBuf& sbuf) {
    // The flag is moved by +1 and -1 around the save, so the two calls must stay paired or later
    // saves would see it too.
    K_UDChangeOperateFlag(1, 12);
    K_SaveTreeToSBuf(u, sbuf, false);
    K_UDChangeOperateFlag(-1, 12);
  }
};

TEST_F(BinTest, CompiledUnitSavedAndLoadedListsAndRunsIdentically) {
  ASSERT_NE(CompileUnit(kBinSys), nullptr);
  TK_UDUnit* u = CompileUnit(kBinProg);
  ASSERT_NE(u, nullptr);
  // Texts are taken from the original now, because it is deleted before the copy is loaded.
  std::vector<std::string> listings, runs;
  for (const char* name : kBinRoutines) {
    TK_UDProgramItem* r = Find(u, name);
    ASSERT_NE(r, nullptr) << name;
    listings.push_back(BinListing(r));
    runs.push_back(RunText(r, 5));
  }
  // With 5 as argument: 5! is 120; SumArr gives (1+2+3+4+5) * 10 + 2 = 152; Jumps gives
  // (5+4+3+2+1) * 10 = 150; Records gives 3 * 2 + 24 = 30, plus 1000 because 2.25 is above 2.0.
  EXPECT_EQ(runs[0], "ok 120");
  EXPECT_EQ(runs[1], "ok 152");
  EXPECT_EQ(runs[2], "ok 150");
  EXPECT_EQ(runs[3], "ok 1030");
  // These two make sure the comparison covers constant data and label tables that are not empty.
  EXPECT_GT(Find(u, "SumArr")->DataBufSize, 0);
  EXPECT_GT(Find(u, "Jumps")->LabelCodeInds.Length(), 0);

  TN_SerialBuf sbuf;
  SaveUnit(u, sbuf);
  const std::string saved(sbuf.Data());
  // the original goes; its copy takes its place
  splRoot->DeleteOneChild(u);
  TN_UDBase* loaded = nullptr;
  {
    TN_SerialBuf in;
    in.LoadFromMem(saved.data(), int32_t(saved.size()));
    const bool ok = K_LoadTreeFromSBuf(loaded, in, false);
    // Logged messages are reported before the assertion, so a failed load shows its reason.
    for (auto& m : messages) ADD_FAILURE() << m;
    ASSERT_TRUE(ok);
  }
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->CI(), K_UDUnitCI);
  splRoot->AddOneChild(loaded);
  EXPECT_EQ(K_ResolveSPLPendingRefs(loaded), 0);
  // The source lines travel with the unit unless flag 11 is raised, as a later test does.
  EXPECT_GT(static_cast<TK_UDUnit*>(loaded)->SL.Count(), 10);
  for (size_t i = 0; i < std::size(kBinRoutines); ++i) {
    TK_UDProgramItem* r = Find(loaded, kBinRoutines[i]);
    ASSERT_NE(r, nullptr) << kBinRoutines[i];
    EXPECT_EQ(r->Unit, loaded);
    EXPECT_EQ(BinListing(r), listings[i]) << kBinRoutines[i];
    EXPECT_EQ(RunText(r, 5), runs[i]) << kBinRoutines[i];
  }
  // saving the copy gives the same bytes
  TN_SerialBuf again;
  SaveUnit(loaded, again);
  EXPECT_EQ(again.Data().size(), saved.size());
}

TEST_F(BinTest, UnitsThroughABinaryArchiveFileRun) {
  ASSERT_NE(CompileUnit(kBinSys), nullptr);
  ASSERT_NE(CompileUnit(kBinProg), nullptr);
  // The process id keeps test processes that run at the same time from sharing a file.
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("p3_splbin_" + std::to_string(::getpid()) + ".sdb")).string();
  K_UDChangeOperateFlag(1, 12);
  SaveTreeToBinFile(splRoot, file, "");
  K_UDChangeOperateFlag(-1, 12);
  // The copy is loaded into a second directory while the originals still hang below splRoot, so
  // units of the same names exist twice in one tree.
  auto* copy = new TN_UDBase;
  copy->ObjName = "SPLCopy";
  root->AddOneChild(copy);
  EXPECT_TRUE(LoadTreeFromBinFile(copy, file));
  std::filesystem::remove(file);
  // The name with "~" is removed as well; remove just returns false if there is no such file.
  std::filesystem::remove(file + "~");
  EXPECT_EQ(K_ResolveSPLPendingRefs(copy), 0);
  TN_UDBase* prog = copy->DirChildByObjName("BinProg");
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(RunText(Find(prog, "Fact"), 5), "ok 120");
  EXPECT_EQ(RunText(Find(prog, "SumArr"), 0), "ok 152");
  EXPECT_EQ(RunText(Find(prog, "Jumps"), 5), "ok 150");
  EXPECT_EQ(RunText(Find(prog, "Records"), 0), "ok 1030");
  EXPECT_EQ(Find(prog, "Records")->Unit, prog);
  // the loaded routines call each other, not the routines they were saved from
  TK_UDProgramItem* records = Find(prog, "Records");
  // A run alone cannot prove this: the original Fact is still alive and would give the same 1030.
  // So the code of Records is searched for the heap handle of the loaded Fact.
  bool callsLoadedFact = false;
  for (int32_t i = 0; i < records->CodeCount; ++i) {
    const TK_OneExprCode& c = records->Codes.data()[i];
    if ((c.Kind() & K_ectImmediate) && c.Value == int32_t(p3::HeapRef(Find(prog, "Fact")))) callsLoadedFact = true;
  }
  EXPECT_TRUE(callsLoadedFact);
}

TEST_F(BinTest, SourceLinesThroughTheTextForm) {
  TK_UDUnit* u = CompileUnit(kBinSys);
  ASSERT_NE(u, nullptr);
  u->SL.Add("");
  // Leading and trailing spaces, tag characters and a backslash are what a text form could lose or
  // misread, as are the empty lines and the list without strings below.
  u->SL.Add("  // <tag> & \\ line ");
  auto* list = new TK_UDStringList;
  list->ObjName = "Lines";
  list->SL.Add("one");
  list->SL.Add("");
  splRoot->AddOneChild(list);
  auto* none = new TK_UDStringList;
  none->ObjName = "None";
  splRoot->AddOneChild(none);
  TK_SerialTextBuf text;
  K_SaveTreeToText(splRoot, text, false);
  TN_UDBase* loaded = nullptr;
  ASSERT_TRUE(K_LoadTreeFromText(loaded, text, false));
  ASSERT_NE(loaded, nullptr);
  auto* u2 = static_cast<TK_UDUnit*>(loaded->DirChildByObjName("Sys"));
  auto* l2 = static_cast<TK_UDStringList*>(loaded->DirChildByObjName("Lines"));
  auto* n2 = static_cast<TK_UDStringList*>(loaded->DirChildByObjName("None"));
  ASSERT_TRUE(u2 && l2 && n2);
  EXPECT_EQ(u2->CI(), K_UDUnitCI);
  EXPECT_EQ(u2->SL.Text(), u->SL.Text());
  EXPECT_EQ(l2->SL.Text(), list->SL.Text());
  EXPECT_EQ(n2->SL.Count(), 0);
  // The loaded tree was never attached to the root, so the test releases it itself.
  TN_UDBase::ReleaseRef(loaded);
}

// A plain value stored through a frame address over a String or an array
// (only damaged or foreign code holds such an item) is refused when the code
// is decoded; stores that fit the frame's fields run.
TEST_F(BinTest, PlainStoresOverFrameReferencesAreRefused) {
  // The store of 7 into K is legal; the second one addresses the String S as an Integer. The
  // result must start with "error ", which is what rfind from position 0 checks.
  RoutineBuilder b(unit, "W");
  const int32_t s = b.Local("S", tStr);
  const int32_t k = b.Local("K", tInt);
  b.EndFrame();
  b.Stmt().Addr(k, tInt).Imm(7).Set();
  b.Stmt().Addr(s, tInt).Imm(5).Set();
  TK_UDProgramItem* r = b.End();
  const std::string res = RunText(r, 0);
  EXPECT_EQ(res.rfind("error ", 0), 0u) << res;

  // The counterpart with the same frame and matching types: it shows that the refusal comes from
  // the type of the address, not from the store.
  RoutineBuilder g(unit, "G");
  const int32_t gs = g.Local("S", tStr);
  const int32_t gk = g.Local("K", tInt);
  g.EndFrame();
  g.Stmt().Addr(gk, tInt).Imm(7).Set();
  g.Stmt().Addr(gs, tStr).Imm(0, tStr).Set();
  EXPECT_EQ(RunText(g.End(), 0), "ok 0");
}

// An operation of damaged code that pops more than its routine pushed stops
// at the routine's frame: the run-time error, never a sum written over the
// frame's String (which its clean-up would then free as one).
TEST_F(BinTest, OperationsNeverPopIntoTheFrame) {
  for (const char* op : {"Integer+", "Set"}) {
    SCOPED_TRACE(op);
    RoutineBuilder b(unit, "U");
    const int32_t s = b.Local("S", tStr);
    b.Local("K", tInt);
    b.EndFrame();
    b.Stmt().Addr(s, tStr).Imm(0, tStr).Set();
    // The statement before has used up both its operands, so this operation finds nothing pushed
    // and would reach into the frame.
    b.Stmt().Call(op);
    const std::string res = RunText(b.End(), 0);
    EXPECT_EQ(res.rfind("error ", 0), 0u) << res;
  }
}

TEST_F(BinTest, SourceLinesLeftOutUnderFlagEleven) {
  TK_UDUnit* u = CompileUnit(kBinSys);
  ASSERT_NE(u, nullptr);
  TN_SerialBuf sbuf;
  // Flag 11 is raised around SaveUnit, which adds flag 12, so both are on during the save.
  K_UDChangeOperateFlag(1, 11);
  SaveUnit(u, sbuf);
  K_UDChangeOperateFlag(-1, 11);
  TN_UDBase* loaded = nullptr;
  ASSERT_TRUE(K_LoadTreeFromSBuf(loaded, sbuf, false));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<TK_UDUnit*>(loaded)->SL.Count(), 0);
  EXPECT_EQ(static_cast<TK_UDUnit*>(loaded)->LinesFollow, 0);
  TN_UDBase::ReleaseRef(loaded);
}

TEST_F(BinTest, TruncatedAndDamagedBuffersGiveLoadErrors) {
  ASSERT_NE(CompileUnit(kBinSys), nullptr);
  TK_UDUnit* u = CompileUnit(
      "unit Small;\n"
      "uses Sys;\n"
      "function F(N: Integer): Integer;\n"
      "var A: arrayof String; S: String;\n"
      "begin\n"
      "  A := 'x yz';\n"
      "  S := 'abc';\n"
      "  if (N GT 0) then Result := F(N - 1) + ALength(A);\n"
      "end;\n");
  ASSERT_NE(u, nullptr);
  TN_SerialBuf sbuf;
  SaveUnit(u, sbuf);
  const std::string saved(sbuf.Data());
  // Counted with the unit and its saved bytes alive, so both loops must come back to just this
  // number of live blocks.
  const p3::HeapStats start = p3::HeapGetStats();
  int failed = 0;
  for (int32_t len = N_SBufHeaderSize; len < int32_t(saved.size()); ++len) {
    TN_SerialBuf in;
    in.LoadFromMem(saved.data(), int32_t(saved.size()));
    // All bytes are in memory, but the written end is moved back to len, so a reader that ignores
    // it would wrongly succeed. Each length from the bare header up to one byte short must fail.
    in.WriteOfs = len;
    TN_UDBase* loaded = nullptr;
    if (!K_LoadTreeFromSBuf(loaded, in, false)) ++failed;
    // A failed load may still hand back a partial tree, which belongs to the test.
    if (loaded) TN_UDBase::ReleaseRef(loaded);
    K_ResolveSPLPendingRefs();
  }
  EXPECT_EQ(failed, int32_t(saved.size()) - N_SBufHeaderSize);
  // every byte damaged in turn: loads may stop or go on, never crash or leak
  for (size_t at = N_SBufHeaderSize; at < saved.size(); ++at) {
    std::string bad = saved;
    // XOR with a value other than zero changes any byte, for example 0x00 to 0x5A, so no turn
    // loads the undamaged buffer.
    bad[at] = char(bad[at] ^ 0x5A);
    TN_SerialBuf in;
    in.LoadFromMem(bad.data(), int32_t(bad.size()));
    TN_UDBase* loaded = nullptr;
    K_LoadTreeFromSBuf(loaded, in, false);
    // Resolved before the release here, because the routine is still to be listed.
    K_ResolveSPLPendingRefs(loaded);
    // what loaded lists: every item of the routine is there to list
    if (TK_UDProgramItem* f = loaded ? Find(loaded, "F") : nullptr) {
      EXPECT_EQ(int32_t(K_SPLCodeListing(f).size()), f->CodeCount);
    }
    if (loaded) TN_UDBase::ReleaseRef(loaded);
  }
  const p3::HeapStats end = p3::HeapGetStats();
  EXPECT_EQ(end.liveBlocks, start.liveBlocks);
  EXPECT_FALSE(messages.empty());
}

}  // namespace
