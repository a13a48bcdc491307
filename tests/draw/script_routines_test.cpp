// The drawing side's script routines run from a compiled unit, once in a
// drawing context's script context with a fake current component, Word
// document and Excel workbook, and once outside any: each run writes what
// the routines give with "AddStrToFile" and the file is compared whole;
// the documents and sheets show what the procedures wrote. Also the
// column numbers, word forms, the default date-time text and the range
// error of an empty table reference.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <cstdlib>
#include <sstream>

#include "base/text_scan.h"
#include "codes/data_spaces.h"
#include "draw/context.h"
#include "draw/draw_units.h"
#include "draw/fake_root.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "draw/office_fake.h"
#include "draw/script_routines.h"
#include "hooks_scope.h"
#include "spl_units.h"
#include "platform/hooks.h"
#include "spl/header_args.h"
#include "platform/clipboard.h"
#include "platform/text.h"
#include "spl/compiler.h"
#include "spl/context.h"
#include "spl/script_files.h"
#include "hooks_scope.h"
#include "spl/hooks.h"
#include "text_patterns.h"

namespace {

namespace fs = std::filesystem;

// Compiles small script units, runs their procedures against fake Word documents, workbooks and
// components, and compares what they wrote. SetUp installs the clipboard and the map editor's
// globals and compiles the header unit that the scripts name in their uses line. CompileText turns
// a script into a unit; Run calls one of its procedures with a file name as first argument and
// gives back the error text. A context whose CurComponent is set stands for a component's script,
// a null context for the outside case. Two tests go past the scripts and call the slot table
// directly.
struct ScriptRoutinesTest : DrawUnitsTest {
  static void SetUpTestSuite() {
    N_FillDrawSPLSlots();
    N_EmptyTextSlot();  // the process's one block, before the heap checks
    DrawUnitsTest::SetUpTestSuite();
  }
  fs::path dir = fs::temp_directory_path() /
                 ("p3r_drawroutines_" + std::to_string(getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
  p3::LocalClipboard clip;
  std::optional<p3test::HooksScope<p3::TClipboardHooks>> prevClip;
  TK_UDUnit* unit = nullptr;
  TK_UDUnit* headers = nullptr;  // the built-in header unit

  void SetUp() override {
    DrawUnitsTest::SetUp();
    // A directory left by an earlier process with the same id would spoil the compared files,
    // since AddStrToFile appends.
    fs::remove_all(dir);
    fs::create_directories(dir);
    prevClip.emplace(p3::SetClipboardHooks, clip.Hooks());
    N_CreateMEGlobals();
    // The word table has a single entry, a word with its forms. Ru converts the UTF-8 literal as
    // CompileText does with the scripts, so a lookup compares text in the same encoding.
    N_MEGlobObj->DeclTable = std::make_unique<p3::TStringList>();
    N_MEGlobObj->DeclTable->Add(p3::Ru("край=м,край,края"));
    // The unit is kept in headers because its directory lists the declared routines, which the
    // check of all slots walks through.
    ASSERT_EQ(K_CompileSPLUnitFile(p3test::DataUnitFile("K_Routines.spl"), headers, true, false), K_splfCompiled);
  }
  void TearDown() override {
    N_FreeMEGlobals();
    prevClip.reset();
    fs::remove_all(dir);
    DrawUnitsTest::TearDown();
  }
  struct Errors {
    std::string Lines;
    void ShowCompileError(TN_UDBase*, const std::string& Unit, int32_t Col, int32_t Row, int32_t, int32_t,
                          const std::string& Message) {
      Lines += K_SPLCompileErrorLine(Unit, Col, Row, Message) + "\n";
    }
  };
  // Compiles a script given as UTF-8 text. A failure is reported with the collected errors and
  // gives null, so callers check the unit before they use it.
  TK_UDUnit* CompileText(const std::string& Utf8) {
    std::string Src = p3::Ru(Utf8);
    TK_UDUnit* u = nullptr;
    Errors E;
    bool Ok = false;
    {
      // The hooks refer to E, so the scope ends before E does and before the result is examined.
      p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(E));
      Ok = K_CompileSPLUnitText(&Src, u, false);
    }
    EXPECT_TRUE(Ok) << E.Lines;
    return Ok ? u : nullptr;
  }
  // The unit's routine of that name.
  static TK_UDProgramItem* Routine(TN_UDBase* u, std::string_view name) {
    // Walks the unit's children, passing over empty places and entries that are not routines;
    // names compare without regard to case. The answer is null when nothing matches, and Run hands
    // it on without a check, so the names given to Run must exist.
    for (int i = 0; i < u->DirLength(); ++i)
      if (TN_UDBase* c = u->DirChild(i); c && c->CI() == K_UDProgramItemCI && p3::SameText(c->ObjName.view(), name))
        return static_cast<TK_UDProgramItem*>(c);
    return nullptr;
  }
  // Runs Name(F, More...) in Cont; the run-time error's text, empty on
  // success.
  std::string Run(TK_UDUnit* u, const std::string& Name, const std::string& F, TK_CSPLCont* Cont,
                  std::vector<TK_SPLParam> More = {}) {
    // The run-time error is a process-wide record. It is cleared before the call, or an earlier
    // error would be taken for this one's.
    K_SPLRTE() = TK_RTEInfo();
    // Cont may be null; the context that comes back is used from here on, and the use taken here
    // is given up by the release at the end.
    TK_CSPLCont* c = K_IncSPLContUse(Cont);
    // The file name goes in front, so a procedure run this way declares it as its first parameter.
    More.insert(More.begin(), TK_SPLParam::Str(p3::SysPath(F)));
    K_ExecSPLRoutine(Routine(u, Name), More, c);
    // The message is copied before the record is cleared again. UnwindTo(0) then takes off the
    // stack whatever a broken-off routine left there, before the context is released.
    const std::string Err = K_SPLRTE().RTECode ? K_SPLRTE().RTEMessage : "";
    c->UnwindTo(0);
    K_ReleaseSPLCont(c);
    K_SPLRTE() = TK_RTEInfo();
    return Err;
  }
  static std::string Read(const fs::path& P) { return p3::ReadFileBytes(p3::SysPath(P.string())); }
  // A code space of the elements (code, name), its types compiled first;
  // the caller releases it. Null when the types do not compile.
  static TK_UDDCSpace* NewSpace(std::initializer_list<std::pair<const char*, const char*>> Items) {
    // The space's record type comes from K_CSTypes.spl, which has to be compiled before TK_DCSpace
    // is looked up by name.
    TK_UDUnit* CSTypes = nullptr;
    if (K_CompileSPLUnitFile(p3test::DataUnitFile("K_CSTypes.spl"), CSTypes, true, false) != K_splfCompiled)
      return nullptr;
    auto* Space = new TK_UDDCSpace;
    // Starts with one reference, the caller's, which ReleaseRef gives back.
    Space->RefCounter = 1;
    Space->InitByType(1, false, K_GetSPLTypeCode("TK_DCSpace"));
    // Two parallel string arrays, codes first and names second; the same index joins a code with
    // its name. Their references are the first two four-byte fields of the record, hence the
    // offsets 0 and 4.
    for (int Kind = 0; Kind < 2; ++Kind) {
      TK_RArray* a = K_RCreateByTypeName("String", int32_t(Items.size()), 1);
      int32_t i = 0;
      for (const auto& [Code, Name] : Items) a->At<p3::HString>(i++) = p3::HString(Kind ? Name : Code);
      K_PutRArrayAt(static_cast<uint8_t*>(Space->R->ElemPtr(0)) + 4 * Kind, a);
    }
    return Space;
  }
};

// W writes what the functions answer and calls the procedures between them. Column letters count
// in base 26 without a zero: AZ is 1 * 26 + 26 = 52 and BA is 2 * 26 + 1 = 53, while the empty
// text and three letters both give 1. Of the three word forms only the first is found: the second
// has its case name in small letters, and the third word is not in the table. D passes an empty
// format, and E names a table by blanks only.
const char* kUnit =
    "unit DrawRoutinesT;\nuses K_Routines;\n"
    "procedure W(F: String);\nbegin\n"
    "  AddStrToFile(F, IntegerToString(ECN('A')) + ' ' + IntegerToString(ECN('Z')) + ' ' + "
    "IntegerToString(ECN('AA')) + ' ' + IntegerToString(ECN('AZ')) + ' ' + IntegerToString(ECN('BA')) + ' ' + "
    "IntegerToString(ECN('')) + ' ' + IntegerToString(ECN('ABC')));\n"
    "  AddStrToFile(F, Склон('край', 'РП') + ' ' + Склон('край', 'рп') + ' ' + Склон('город', 'ИП'));\n"
    "  AddStrToFile(F, SampleText('Abc', 3, 10));\n"
    "  AddStrToFile(F, AddPDCounter('P'));\n"
    "  SetGCVar('Name', 'Val');\n"
    "  AddStrToFile(F, GetGCVar('Name'));\n"
    "  AddStrToFile(F, GetWordVar('V1'));\n"
    "  SetWordVar('V2', 'two');\n"
    "  SetCurWTable('m2');\n"
    "  SetWTableStrCell(1, 2, 'cell');\n"
    "  SetCurESheet(' m1 ');\n"
    "  SetESheetStrCell(2, 3, 'str');\n"
    "  InsESheetRows(5, 0);\n"
    "  AddStrToFile(F, Deb2(0, 'x') + '|' + WSInfoToStr(0));\n"
    "end;\n"
    "procedure D(F: String);\nvar T: TDateTime;\nbegin\n"
    "  AddStrToFile(F, DateTimeToStr(T, ''));\n"
    "end;\n"
    "procedure E(F: String);\nbegin\n"
    "  SetCurWTable('  ');\n"
    "end;\n";

TEST_F(ScriptRoutinesTest, InAComponentContextAndOutside) {
  TK_UDUnit* u = CompileText(kUnit);
  ASSERT_NE(u, nullptr);
  p3test::FakeComps Comps;
  TN_UDBase* Comp = Comps.Add({.Visual = false});
  p3test::FakeLog Log;
  p3test::FakeWordApp Word(&Log);
  TN_GlobCont G;
  // AddPDCounter puts this number after its text, so 'P' has to give P7.
  G.GCFragmCounter = 7;
  G.GCWordDoc = Word.NewDoc("C:\\Main.doc", "main");
  auto Doc = std::dynamic_pointer_cast<p3test::FakeWordDoc>(G.GCWordDoc);
  Doc->Data().Vars["V1"] = "one";
  auto Book = std::make_shared<p3test::FakeWorkbook>("Book.xls", &Log);
  auto Sheet = Book->AddSheet("S1");
  // Deb2 leaves the sheet's name and then the names of its charts in the debug texts, which are
  // checked in that order.
  Sheet->Charts = {"Chart A", "Chart B"};
  G.GCExcelWorkbook = Book;
  // With a current component the routines work on the documents set above. It is taken out again
  // before the components are released.
  G.GCSPLCont->CurComponent = Comp;
  N_DebugNumber = 0;

  const std::string Sample = N_MakeFragmText("Abc", 3, 10);
  const std::string Forms = p3::Ru("края") + " Not Found Not Found";
  const fs::path In = dir / "in.txt", Out = dir / "out.txt";
  ASSERT_EQ(Run(u, "W", In.string(), G.GCSPLCont), "");
  const std::string InText = Read(In);
  // These answers do not depend on a component, so one expected head serves both runs. The sample
  // text is not written out but taken from N_MakeFragmText with the script's own arguments.
  const std::string Head = "1 26 27 52 53 1 1\r\n" + Forms + "\r\n" + Sample + "\r\n";
  EXPECT_EQ(InText.substr(0, Head.size()), Head);
  // After the head come the counter, the context variable and the Word variable. Deb2 gives an
  // empty text, so the next line starts with the bar.
  EXPECT_NE(InText.find("\r\nP7\r\nVal\r\none\r\n|"), std::string::npos) << InText;
  // WSInfoToStr: the moment, then the first line of the Word description.
  EXPECT_NE(InText.find(" GCWordServer is not defined!\r\n"), std::string::npos);
  EXPECT_EQ(Doc->Data().Vars["V2"], "two");
  EXPECT_TRUE(Log.Has("Main.doc.Table 2"));
  EXPECT_EQ((Doc->Data().Cells[{1, 2}]), "cell");
  EXPECT_EQ((Sheet->Cells[{2, 3}]), "str");
  EXPECT_EQ(N_DebugNumber, 5);
  EXPECT_EQ(N_DebugTexts[0], "S1");
  EXPECT_EQ(N_DebugTexts[1], "Chart A");  // Deb2: the current sheet's charts
  EXPECT_EQ(N_DebugTexts[2], "Chart B");

  // Outside a component's script: the helpers answer, the rest is empty.
  N_DebugNumber = 0;
  ASSERT_EQ(Run(u, "W", Out.string(), nullptr), "");
  // The three empty lines stand for the counter and the two variables, and the bar alone shows
  // that Deb2 and WSInfoToStr gave nothing.
  EXPECT_EQ(Read(Out), Head + "\r\n\r\n\r\n|\r\n");
  EXPECT_EQ(N_DebugNumber, 0);

  // The default date-time text: day.month.year hours:minutes:seconds.ms.
  ASSERT_EQ(Run(u, "D", (dir / "d.txt").string(), nullptr), "");
  EXPECT_TRUE(p3test::MatchesWhole(Read(dir / "d.txt"),
                                   R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}\r\n)"))
      << Read(dir / "d.txt");
  // An empty table reference is a range error in a component's script.
  EXPECT_NE(Run(u, "E", (dir / "e.txt").string(), G.GCSPLCont), "");
  // The same call that raises in a component's context has to pass silently here, because there is
  // no document to choose a table in.
  EXPECT_EQ(Run(u, "E", (dir / "e.txt").string(), nullptr), "");
  G.GCSPLCont->CurComponent = nullptr;
  Comps.Release();
}

// The fields of a component's parameter records: the static record, the
// run-time one when the component has one, and a code space item's name.
const char* kFieldsUnit =
    "unit CompFieldsT;\nuses K_Routines, N_DrawTypes;\n"
    "type TCompRec = record Count: Integer; Item: TN_CodeSpaceItem; end;\n"
    "procedure Stat(F: String; C: TN_UDBase; P: String);\nbegin AddStrToFile(F, ToString(UDFPStat(C, P))); end;\n"
    "procedure Dyn(F: String; C: TN_UDBase; P: String);\nbegin AddStrToFile(F, ToString(UDFPDyn(C, P))); end;\n"
    "procedure Key(F: String; C: TN_UDBase; P: String);\nbegin AddStrToFile(F, '<' + ToString(CSItemKeyPDyn(C, P)) + '>'); end;\n"
    "procedure Put(F: String; C: TN_UDBase; P: String);\nvar N: Integer;\n"
    "begin N := StrToNumber('42', UDFPStat(C, P)); N := StrToNumber('43', UDFPDyn(C, P)); end;\n";

TEST_F(ScriptRoutinesTest, ComponentParameterFieldsAndCodeSpaceNames) {
  TK_UDDCSpace* Space = NewSpace({{"7", "Seven"}, {"12", "Twelve"}});
  ASSERT_NE(Space, nullptr);
  TK_UDUnit* u = CompileText(kFieldsUnit);
  ASSERT_NE(u, nullptr);
  // The record is declared in the script, so the offsets are asked from the compiled type and not
  // taken from a C++ struct. A negative one would make the pointer arithmetic below meaningless.
  const int32_t CountPos = p3test::FieldPos("TCompRec", "Count"), ItemPos = p3test::FieldPos("TCompRec", "Item");
  ASSERT_GE(CountPos, 0);
  ASSERT_GE(ItemPos, 0);
  TK_RArray* Stat = K_RCreateByTypeName("TCompRec", 1, 1);
  TK_RArray* RunTime = K_RCreateByTypeName("TCompRec", 1, 1);
  // An item is a four-byte reference to its space followed by the code text, so the text goes to
  // offset 4. The space turns the code into a name: 7 gives Seven, 12 gives Twelve.
  auto SetItem = [&](TK_RArray* R, TN_UDBase* CS, const char* Code) {
    auto* Item = static_cast<uint8_t*>(R->ElemPtr(0)) + ItemPos;
    K_PutUDRefAt(Item, CS);  // not counted: the space outlives the records
    reinterpret_cast<p3::HString*>(Item + 4)->operator=(p3::HString(Code));
  };
  SetItem(Stat, Space, "7");
  SetItem(RunTime, Space, "12");
  auto CountOf = [&](TK_RArray* R) { return *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(R->ElemPtr(0)) + CountPos); };

  p3test::FakeComps Comps;
  TN_UDBase* WithRunTime = Comps.Add({.Visual = false});
  WithRunTime->ObjName = "CompRT";
  Comps.Of(WithRunTime).StaticParams = Stat;
  Comps.Of(WithRunTime).RunTimeParams = RunTime;
  TN_UDBase* StaticOnly = Comps.Add({.Visual = false});
  StaticOnly->ObjName = "CompS";
  // Both components share one static record, so a write through either of them shows in the other.
  Comps.Of(StaticOnly).StaticParams = Stat;
  auto* Plain = new TN_UDBase;
  Plain->ObjName = "Plain";
  Plain->RefCounter = 1;

  // Writing through the answers: UDFPStat always reaches the static record,
  // UDFPDyn the run-time one when there is one.
  const fs::path Out = dir / "out.txt";
  ASSERT_EQ(Run(u, "Put", Out.string(), nullptr, {TK_SPLParam::Obj(WithRunTime), TK_SPLParam::Str("[0].Count")}), "");
  EXPECT_EQ(CountOf(Stat), 42);
  EXPECT_EQ(CountOf(RunTime), 43);
  // Without a run-time record both routines reach the static one: 42 is written first and 43 over
  // it. That is why the cases below expect 43 from the static record as well.
  ASSERT_EQ(Run(u, "Put", Out.string(), nullptr, {TK_SPLParam::Obj(StaticOnly), TK_SPLParam::Str("[0].Count")}), "");
  EXPECT_EQ(CountOf(Stat), 43);

  // A path error tells how far the path was understood: in [0].Cnt the part [0]. is accepted and
  // Cnt is not. CSItemKeyPDyn also refuses a field that exists but is no item, here the Integer
  // Count, and then nothing is left over after ERR.
  struct Case {
    const char* Proc;
    TN_UDBase* Comp;
    const char* Path;
    std::string Line;   // written when the call succeeds
    std::string Error;  // the run-time error otherwise
  } Cases[] = {
      {"Stat", WithRunTime, "[0].Count", "43", ""},
      {"Dyn", WithRunTime, "[0].Count", "43", ""},
      {"Key", WithRunTime, "[0].Item", "<Twelve>", ""},
      {"Key", StaticOnly, "[0].Item", "<Seven>", ""},
      {"Stat", WithRunTime, "[0].Cnt", "", "UDFPStat Path error:  OK->\"[0].\" ERR->\"Cnt\""},
      {"Dyn", StaticOnly, "[0].Item.Nope", "", "UDFPDyn Path error:  OK->\"[0].Item.\" ERR->\"Nope\""},
      {"Key", WithRunTime, "[0].Nope", "", "CSItemKeyPDyn Path error:  OK->\"[0].\" ERR->\"Nope\""},
      {"Key", WithRunTime, "[0].Count", "", "CSItemKeyPDyn error: Not a CSItem! OK->\"[0].Count\" ERR->"},
      {"Stat", Plain, "[0].Count", "", "UDFPStat error: Plain is not a Component!"},
      {"Dyn", Plain, "[0].Count", "", "UDFPDyn error: Plain is not a Component!"},
      {"Key", Plain, "[0].Item", "", "CSItemKeyPDyn error: Plain is not a Component!"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::string(c.Proc) + " " + c.Comp->ObjName.str() + " " + c.Path);
    // Removed before each call, as lines are appended and a failed call is recognised by the file
    // not being there.
    fs::remove(Out);
    EXPECT_EQ(Run(u, c.Proc, Out.string(), nullptr, {TK_SPLParam::Obj(c.Comp), TK_SPLParam::Str(c.Path)}),
              c.Error.empty() ? c.Error : c.Error + " >> in CompFieldsT." + c.Proc);
    EXPECT_EQ(fs::exists(Out) ? Read(Out) : std::string(), c.Error.empty() ? c.Line + "\r\n" : std::string());
  }

  // A code outside the space, and no space at all: the empty text, in a
  // slot of its own that a script's earlier write does not reach.
  for (TN_UDBase* CS : {static_cast<TN_UDBase*>(Space), static_cast<TN_UDBase*>(nullptr)}) {
    // Only the run-time record is changed, since CSItemKeyPDyn reads that one when there is one.
    // Code 99 is not in the space, and a null space has no codes at all. The slot for empty
    // answers is given a text beforehand, and the script must still see none.
    SetItem(RunTime, CS, "99");
    *static_cast<p3::HString*>(N_EmptyTextSlot()) = p3::HString("left over");
    fs::remove(Out);
    ASSERT_EQ(Run(u, "Key", Out.string(), nullptr, {TK_SPLParam::Obj(WithRunTime), TK_SPLParam::Str("[0].Item")}), "");
    EXPECT_EQ(Read(Out), "<>\r\n");
  }
  // The references to the space were stored without counting, so they are taken out before the
  // records are released; otherwise the records could give up a reference they never took. The
  // static record has two users but is released once.
  SetItem(RunTime, nullptr, "");
  SetItem(Stat, nullptr, "");
  TK_RArray::ARelease(Stat);
  TK_RArray::ARelease(RunTime);
  TN_UDBase::ReleaseRef(Plain);
  TN_UDBase::ReleaseRef(Space);
  Comps.Release();
}

// Every filled slot from 204 to 261 called once, in slot order, each line
// "slot name: what it gives" (procedures: the slot and name only). The
// test appends what the procedures did (the documents' call log, the cells,
// the debug values, the component's runs) and compares the whole with a
// golden file, once in a component's drawing context and once outside any.
const char* kSlotsUnit =
    "unit SlotsT;\nuses K_Routines, N_DrawTypes;\n"
    "type TCompRec = record Count: Integer; Item: TN_CodeSpaceItem; end;\n"
    "procedure All(F: String; C: TN_UDBase; T: TDateTime);\n"
    "var M: arrayof Integer; R: arrayof Double; S: arrayof String; D: arrayof Double; X: arrayof Double;\n"
    "  N: Integer; W: String;\n"
    "begin\n"
    "  SetCurESheet('M');\n"
    "  AddStrToFile(F, '205 Deb2: <' + Deb2(0, 'x') + '>');\n"
    "  AddStrToFile(F, '206 AddStrToFile');\n"
    "  AddStrToFile(F, '207 AddPDCounter: ' + AddPDCounter('Frag'));\n"
    "  AddStrToFile(F, '211 Склон: ' + Склон('край', 'РП') + ', ' + Склон('край', 'Род') + ', ' + Склон('край', 'ПП'));\n"
    "  N := StrToNumber('5', UDFPStat(C, '[0].Count'));\n"
    "  AddStrToFile(F, '212 UDFPStat: ' + ToString(UDFPStat(C, '[0].Count')));\n"
    "  AddStrToFile(F, '213 UDFPDyn: ' + ToString(UDFPDyn(C, '[0].Count')));\n"
    "  AddStrToFile(F, '214 CSItemKeyPDyn: ' + ToString(CSItemKeyPDyn(C, '[0].Item')));\n"
    "  AddStrToFile(F, '215 ExecComp: ' + IntegerToString(ExecComp(C)));\n"
    "  AddStrToFile(F, '216 SampleText: ' + SampleText('Text', 2, 12));\n"
    "  AddStrToFile(F, '217 DateTimeToStr: ' + DateTimeToStr(T, 'yyyy-mm-dd hh:nn') + ', ' + DateTimeToStr(T, ''));\n"
    "  W := WSInfoToStr(0);\n"
    "  AddStrToFile(F, '218 WSInfoToStr: ' + IntegerToString(SLength(W)) + ' ' + SubString(W, 25, 200));\n"
    "  SetGCVar('Name', 'Value');\n"
    "  AddStrToFile(F, '219 GetGCVar: ' + GetGCVar('Name') + ', <' + GetGCVar('Other') + '>');\n"
    "  AddStrToFile(F, '220 SetGCVar');\n"
    "  N := ALength(SetLength(adr(M), 6)); SetRowLength(M, 2);\n"
    "  M[0] := 1; M[1] := 2; M[2] := 3; M[3] := 4; M[4] := 5; M[5] := 6;\n"
    "  R := GetDblRow(M, 1);\n"
    "  AddStrToFile(F, '221 GetDblRow: ' + IntegerToString(ALength(R)) + ' ' + DoubleToString(R[0]) + ' ' + DoubleToString(R[1]));\n"
    "  SetGCMDBm(7);\n"
    "  AddStrToFile(F, '225 SetGCMDBm');\n"
    "  AddStrToFile(F, '226 GetWordVar: ' + GetWordVar('V1'));\n"
    "  CreateWordVar('V2', 'two');\n"
    "  AddStrToFile(F, '227 CreateWordVar');\n"
    "  SetWordVar('V3', 'three');\n"
    "  AddStrToFile(F, '228 SetWordVar');\n"
    "  RunWMacro('MyMacro');\n"
    "  AddStrToFile(F, '229 RunWMacro');\n"
    "  SetWMainDocIP('B1', 2);\n"
    "  AddStrToFile(F, '230 SetWMainDocIP');\n"
    "  SetCurWTable(' m2');\n"
    "  SetCurWTable('M0'); SetCurWTable('Mx');\n"
    "  AddStrToFile(F, '231 SetCurWTable (m2, then M0 and Mx change nothing)');\n"
    "  InsWTableRows(3, 2);\n"
    "  AddStrToFile(F, '232 InsWTableRows');\n"
    "  SetWTableStrCell(1, 1, 'text');\n"
    "  AddStrToFile(F, '235 SetWTableStrCell');\n"
    "  SetWTableValCell(1, 2, 2.25, '%.3f');\n"
    "  AddStrToFile(F, '236 SetWTableValCell');\n"
    "  SetWTableCompCell(1, 3, C);\n"
    "  AddStrToFile(F, '237 SetWTableCompCell');\n"
    "  N := ALength(SetLength(adr(S), 2)); S[0] := 'a'; S[1] := 'b';\n"
    "  SetWTableStrRow(2, 1, S);\n"
    "  AddStrToFile(F, '238 SetWTableStrRow');\n"
    "  SetFirstPageNum(3);\n"
    "  AddStrToFile(F, '247 SetFirstPageNum');\n"
    "  AddStrToFile(F, '249 ECN: ' + IntegerToString(ECN('B')) + ' ' + IntegerToString(ECN('BC')));\n"
    "  SetCurESheet('xData');\n"
    "  AddStrToFile(F, '250 SetCurESheet');\n"
    "  InsESheetRows(4, 0);\n"
    "  AddStrToFile(F, '251 InsESheetRows');\n"
    "  SetESheetStrCell(1, 1, 'cell');\n"
    "  AddStrToFile(F, '253 SetESheetStrCell');\n"
    "  SetESheetDblCell(1, 2, 0.5);\n"
    "  AddStrToFile(F, '254 SetESheetDblCell');\n"
    "  SetESheetCompCell(9, 9, C);\n"
    "  AddStrToFile(F, '255 SetESheetCompCell');\n"
    "  SetESheetStrRow(2, 1, S);\n"
    "  AddStrToFile(F, '257 SetESheetStrRow');\n"
    "  SetESheetStrCol(3, 1, S);\n"
    "  AddStrToFile(F, '258 SetESheetStrCol');\n"
    "  N := ALength(SetLength(adr(D), 2)); D[0] := 1.5; D[1] := -2;\n"
    "  SetESheetDblRow(5, 1, D);\n"
    "  AddStrToFile(F, '259 SetESheetDblRow');\n"
    "  SetESheetDblCol(6, 1, D);\n"
    "  AddStrToFile(F, '260 SetESheetDblCol');\n"
    "  N := ALength(SetLength(adr(X), 4)); SetRowLength(X, 2); X[0] := 0.1 + 0.2; X[1] := 1; X[2] := -3; X[3] := 1e300;\n"
    "  SetESheetDblMatr(8, 1, X);\n"
    "  AddStrToFile(F, '261 SetESheetDblMatr');\n"
    "  AddStrToFile(F, '204 Deb1 (last: it replaces the document): <' + Deb1(0, 'x') + '>');\n"
    "end;\n";

TEST_F(ScriptRoutinesTest, EverySlotAgainstGoldenFiles) {
  // The component: its static and run-time records, one code space item.
  TK_UDDCSpace* Space = NewSpace({{"R1", "Region"}});
  ASSERT_NE(Space, nullptr);
  TK_UDUnit* u = CompileText(kSlotsUnit);
  ASSERT_NE(u, nullptr);
  const int32_t ItemPos = p3test::FieldPos("TCompRec", "Item");
  ASSERT_GE(ItemPos, 0);
  TK_RArray* Stat = K_RCreateByTypeName("TCompRec", 1, 1);
  TK_RArray* RunTime = K_RCreateByTypeName("TCompRec", 1, 1);
  auto* Item = static_cast<uint8_t*>(RunTime->ElemPtr(0)) + ItemPos;
  K_PutUDRefAt(Item, Space);  // not counted: cleared before the space goes
  *reinterpret_cast<p3::HString*>(Item + 4) = p3::HString("R1");
  p3test::FakeComps Comps;
  TN_UDBase* Comp = Comps.Add({.Visual = false});
  Comp->ObjName = "Frag";
  Comps.Of(Comp).StaticParams = Stat;
  Comps.Of(Comp).RunTimeParams = RunTime;
  // a run leaves its picture on the clipboard, for the table cell's paste
  Comps.Of(Comp).Draw = [&Comps, Comp](TN_GlobCont&, const TRect&) {
    // The number of the run is in the text, so the golden file shows which run a pasted cell came
    // from.
    K_PutTextToClipboard("run " + std::to_string(Comps.Of(Comp).Runs), false);
  };
  const double T = 45000.5 + 61.25 / 86400;  // 15.03.2023 12:01:01.250

  struct Run {
    const char* Golden;
    bool InContext;
  } Runs[] = {{"routine_slots_component.txt", true}, {"routine_slots_outside.txt", false}};
  for (const Run& R : Runs) {
    SCOPED_TRACE(R.Golden);
    p3test::FakeLog Log;
    p3test::FakeWordApp Word(&Log);
    TN_GlobCont G;
    G.GCFragmCounter = 3;
    // The application lives on the stack, so the shared pointer gets a deleter that does nothing.
    G.GCWordServer = std::shared_ptr<TN_WordApp>(&Word, [](TN_WordApp*) {});
    G.GCWordDoc = Word.NewDoc("C:\\Main.doc", "head P1 text B1 end");
    auto Doc = std::dynamic_pointer_cast<p3test::FakeWordDoc>(G.GCWordDoc);
    // Positions are half open in the text above: P1 takes characters 5 and 6, B1 takes 13 and 14.
    Doc->Data().Marks = {{"P1", 5, 7}, {"B1", 13, 15}};
    Doc->Data().Vars["V1"] = "one";
    auto Book = std::make_shared<p3test::FakeWorkbook>("Main.xls", &Log);
    Book->AddSheet("Sheet1")->Charts = {"Chart 1", "Chart 2"};
    // SetCurESheet('xData') has to find its sheet in this second workbook, without the x and in
    // spite of the capitals. The cells written after that call are therefore looked for in Data.
    auto Book2 = std::make_shared<p3test::FakeWorkbook>("Second.xls", &Log);
    auto Data = Book2->AddSheet("DATA");
    G.GCExcelWorkbook = Book;
    G.GCExcelWorkbook2 = Book2;
    if (R.InContext) G.GCSPLCont->CurComponent = Comp;
    // The debug values are process-wide and the run count belongs to a component shared by both
    // runs, so they are set back before each run.
    N_DebugTexts = {"", "", ""};
    N_DebugNumber = 0;
    Comps.Of(Comp).Runs = 0;
    const fs::path Out = dir / R.Golden;
    // The local struct Run hides the fixture's method of the same name, hence this->.
    ASSERT_EQ(this->Run(u, "All", Out.string(), R.InContext ? G.GCSPLCont : nullptr,
                        {TK_SPLParam::Obj(Comp), TK_SPLParam::Dbl(T)}),
              "");
    // The script writes Cp1251 and the golden file is UTF-8, so the text is converted before
    // anything is added to it.
    std::string Text = p3::Cp1251ToUtf8(Read(Out));
    Text += "-- calls\r\n";
    for (const std::string& L : Log.Calls) Text += L + "\r\n";
    Text += "-- document: " + Doc->Data().Text + "; insertion point: ";
    Text += G.GCWordInsRange ? std::to_string(G.GCWordInsRange->Start()) + "-" + std::to_string(G.GCWordInsRange->End())
                             : std::string("none");
    Text += "\r\n-- table cells\r\n";
    for (const auto& [RC, V] : Doc->Data().Cells)
      Text += std::to_string(RC.first) + "," + std::to_string(RC.second) + ": " + V + "\r\n";
    Text += "-- sheet DATA\r\n";
    for (const auto& [RC, V] : Data->Cells)
      Text += std::to_string(RC.first) + "," + std::to_string(RC.second) + ": " + V + "\r\n";
    Text += "-- debug: " + N_DebugTexts[0] + " | " + N_DebugTexts[1] + " | " + N_DebugTexts[2] + " | " +
            std::to_string(N_DebugNumber) + "\r\n";
    // Count is the first field of the record, so it is read at the record's start. The static one
    // is then set to 0: the script wrote 5 into it, and the second run has to begin as the first
    // did.
    Text += "-- component runs: " + std::to_string(Comps.Of(Comp).Runs) + ", records: " +
            std::to_string(*static_cast<int32_t*>(Stat->ElemPtr(0))) + " " +
            std::to_string(*static_cast<int32_t*>(RunTime->ElemPtr(0))) + "\r\n";
    *static_cast<int32_t*>(Stat->ElemPtr(0)) = 0;
    if (R.InContext) {
      // the matrix text reads back as the very same values
      std::istringstream Cells(Data->Cells[{8, 1}]);
      // The whole matrix is in the text of one cell, its values parted by white space. The sum 0.1
      // + 0.2 is not exactly 0.3 in binary, so it compares equal only when enough digits were
      // written.
      const double Want[] = {0.1 + 0.2, 1, -3, 1e300};
      for (double W : Want) {
        std::string Cell;
        Cells >> Cell;
        EXPECT_EQ(std::strtod(Cell.c_str(), nullptr), W) << Cell;
      }
    }
    const std::string GoldenPath = std::string(P3_FIXTURES) + "/draw/" + R.Golden;
    // With the variable set, the golden file is replaced by the present text, and the comparison
    // after it then has nothing left to find.
    if (std::getenv("P3_UPDATE_GOLDEN")) p3::WriteFileAtomic(GoldenPath, Text);
    EXPECT_EQ(Text, p3::ReadFileBytes(GoldenPath));
    G.GCSPLCont->CurComponent = nullptr;
  }
  K_PutUDRefAt(Item, nullptr);
  TK_RArray::ARelease(Stat);
  TK_RArray::ARelease(RunTime);
  TN_UDBase::ReleaseRef(Space);
  Comps.Release();
}

// Every object is a component whose parameters are its own records; runs
// draw nothing.
// The members left empty give what the components' fallbacks give.
struct AnyObjectIsAComponent {
  // Declared before Scope on purpose: the hooks are installed while the members are initialised,
  // and ExecSubTree counts here through this. The object must therefore stay where it was made.
  int Runs = 0;
  TN_CompHooks Hooks() {
    TN_CompHooks h;
    h.IsComp = [](TN_UDBase* C) { return C != nullptr; };
    h.ExecSubTree = [this](TN_UDBase*) { ++Runs; };
    // Gives the static record of objects that are record arrays. Other objects, and a question for
    // run-time parameters, get null.
    h.CompParams = [](TN_UDBase* C, bool RunTime) -> TK_RArray* {
      auto* R = dynamic_cast<TK_UDRArray*>(C);
      return R && !RunTime ? R->R.get() : nullptr;
    };
    return h;
  }
  p3test::HooksScope<TN_CompHooks> Scope{N_SetCompHooks, Hooks()};
};

// Outside a component's script every filled slot from 204 to 261, called
// with its declared arguments, leaves exactly the declared result (a
// procedure nothing), raises nothing and leaves no heap block behind.
TEST_F(ScriptRoutinesTest, OutsideAComponentEverySlotLeavesItsDeclaredResult) {
  ASSERT_NE(headers, nullptr);
  ASSERT_NE(CompileText("unit ConfRecT;\nuses N_DrawTypes;\n"
                        "type TConfRec = record Count: Integer; Item: TN_CodeSpaceItem; end;\n"),
            nullptr);
  TK_UDFieldsDescr* ConfRec = K_FindSPLType("TConfRec");
  ASSERT_NE(ConfRec, nullptr);
  AnyObjectIsAComponent Comps;
  const std::string OutFile = (dir / "conf.txt").string();
  // String arguments other than the empty text, by routine and argument index.
  const std::map<std::string, std::map<int, std::string>> StrArgs = {
      {"AddStrToFile", {{0, OutFile}}},
      {"UDFPStat", {{1, "[0].Count"}}},
      {"UDFPDyn", {{1, "[0].Count"}}},
      {"CSItemKeyPDyn", {{1, "[0].Item"}}},
  };
  // Collects the slots that were called. Comparing them with the filled ones at the end also
  // reveals a filled slot that the header unit does not declare.
  std::set<int32_t> Ran;
  for (int i = 0; i < headers->DirLength(); ++i) {
    TN_UDBase* Child = headers->DirChild(i);
    if (!Child || Child->CI() != K_UDProgramItemCI) continue;
    auto* R = static_cast<TK_UDProgramItem*>(Child);
    const std::string Name(R->ObjName.view());
    const int32_t Slot = K_SPLRoutineSlot(Name);
    if (Slot < 204 || Slot > 261) continue;
    SCOPED_TRACE(Name);
    ASSERT_NE(K_SPLRoutineProcs[Slot], nullptr) << "declared, not filled";
    TK_UDFieldsDescr* D = R->GetRoutineDescr();
    ASSERT_NE(D, nullptr);
    // Taken before the arguments and the context are made, so their blocks have to be gone as well
    // when the count is compared.
    const auto HeapBefore = p3::HeapGetStats().liveBlocks;
    const bool Func = R->FuncFlag != 0;
    const TK_SPLDataType Result = Func ? D->FieldTypePair(0) : TK_SPLDataType(0, 0);
    p3test::HeaderArgs Args;
    Args.recordType = ConfRec;
    auto Strs = StrArgs.find(Name);
    auto Cont = std::make_unique<TK_CSPLCont>();
    TK_CSPLCont& C = *Cont;
    // A function's description has the Result as field 0 and the arguments after it, a procedure's
    // begins with the arguments. Here a runs over the fields and n over the arguments, so the
    // indexes in StrArgs count from 0 in both cases.
    for (int32_t a = Func ? 1 : 0, n = 0; a < R->ParamsCount; ++a, ++n) {
      TK_SPLDataType T = D->FieldTypePair(a);
      T.TypeFlags = D->FDFieldsArray[size_t(a)].FieldFlags;
      const std::string Text = Strs != StrArgs.end() && Strs->second.count(n) ? Strs->second.at(n) : std::string();
      Args.Push(C, T, 0, Text);
    }
    std::string Error;
    try {
      // Called straight from the table with a new context that has no current component. An
      // exception is kept as text, so the release and the heap count below still take place.
      K_SPLRoutineProcs[Slot](C);
    } catch (const std::exception& e) {
      Error = e.what();
    }
    EXPECT_EQ(Error, "");
    // A value on the stack is followed by its 8-byte type, so a four-byte result leaves 12 bytes
    // and a procedure 0. More than that would mean that arguments were not taken off.
    const int32_t Want = Func ? K_GetSPLTypeSize(Result) + 8 : 0;
    EXPECT_EQ(C.ExprTop, Want) << (Func ? "a function leaves its Result" : "a procedure leaves nothing");
    // The type is read from the last 8 bytes only when the stack has the expected size; a result
    // declared with the undefined type is not compared.
    if (Func && C.ExprTop == Want && Want >= 8 && Result.TypeCode != K_isUndef) {
      TK_SPLDataType Got;
      std::memcpy(&Got, C.ExprStack + C.ExprTop - 8, 8);
      EXPECT_EQ(K_GetExecType(Got).TypeCode, K_GetExecType(Result).TypeCode) << K_GetSPLTypeName(Got);
      EXPECT_EQ(Got.TypeFlags & 0xFF, Result.TypeFlags & 0xFF) << K_GetSPLTypeName(Got);
    }
    // Whatever the result and the arguments hold has to be released before the blocks are counted:
    // first the stack, then the context, then what Args keeps.
    C.UnwindTo(0);
    Cont.reset();
    Args.Release();
    EXPECT_EQ(p3::HeapGetStats().liveBlocks, HeapBefore) << "blocks left behind";
    Ran.insert(Slot);
  }
  // the 39 filled slots of the range, each declared once
  std::set<int32_t> Filled;
  for (int32_t Slot = 204; Slot <= 261; ++Slot)
    if (K_SPLRoutineProcs[Slot]) Filled.insert(Slot);
  EXPECT_EQ(Filled.size(), 39u);
  EXPECT_EQ(Ran, Filled);
  EXPECT_EQ(Comps.Runs, 1);  // ExecComp ran its component in a context of its own
}

// In a component's context: a String row routine given Integers writes
// nothing, and a matrix row outside the matrix is the range error.
TEST_F(ScriptRoutinesTest, RowsOfTheWrongTypeAndOutsideTheMatrix) {
  p3test::FakeComps Comps;
  TN_UDBase* Comp = Comps.Add({.Visual = false});
  p3test::FakeLog Log;
  auto Book = std::make_shared<p3test::FakeWorkbook>("Book.xls", &Log);
  auto Sheet = Book->AddSheet("S1");
  TN_GlobCont G;
  // The sheet is set directly, so the script routine that chooses one does not come into it, and
  // the log can be expected to stay empty.
  G.GCExcelSheet = Book->Sheet(1);
  G.GCSPLCont->CurComponent = Comp;
  TK_CSPLCont& C = *G.GCSPLCont;
  auto Ints = [] {
    // The values are numbered from 1, so row r holds 2 * r + 1 and 2 * r + 2.
    TK_RArray* A = K_RCreateByTypeCode(6, 0, TK_SPLDataType(K_isInteger, 0));
    for (int32_t i = 0; i < 6; ++i) A->At<int32_t>(i) = i + 1;
    A->HighColumn = 1;  // two columns, three rows
    return A;
  };
  // Pushes the array as a four-byte heap reference together with its type. A new array is made for
  // each push, and the test keeps no pointer to it.
  auto PushArr = [&](TK_RArray* A) {
    p3::HRef R = p3::HeapRef(A);
    C.PushPlain(&R, 4, A->ArrayType());
  };
  // These are the slots of SetESheetStrRow and SetESheetStrCol. The array and the starting cell 1,
  // 1 have to be taken off the stack although nothing is written.
  for (int32_t Slot : {257, 258}) {
    C.PushInt(1);
    C.PushInt(1);
    PushArr(Ints());
    K_SPLRoutineProcs[Slot](C);
    EXPECT_EQ(C.ExprTop, 0);
  }
  EXPECT_TRUE(Sheet->Cells.empty());
  EXPECT_TRUE(Log.Calls.empty());
  // rows 0 to 2 answer, row 3 and -1 are outside
  for (int32_t Row : {2, 3, -1}) {
    SCOPED_TRACE(Row);
    PushArr(Ints());
    C.PushInt(Row);
    std::string Error;
    try {
      K_SPLRoutineProcs[221](C);
    } catch (const p3::ERangeError&) {
      Error = "range";
    }
    // Row 2 is the last of the three, so 2 and 3 test both sides of the upper bound and -1 the
    // lower one.
    EXPECT_EQ(Error, Row == 2 ? "" : "range");
    if (Row == 2) {
      TK_SPLDataType T;
      int32_t Size = 0;
      // Popping hands the array over to the test, which has to release it. It holds two doubles
      // although the matrix is of integers.
      const uint8_t* P = C.PopExprValue(T, Size);
      TK_RArray* R = K_GetRArrayAt(P);
      ASSERT_EQ(R->ALength(), 2);
      EXPECT_EQ(R->At<double>(0), 5.0);
      EXPECT_EQ(R->At<double>(1), 6.0);
      TK_RArray::ARelease(R);
    }
    // After a range error something may still be on the stack, and the next row has to start with
    // an empty one.
    C.UnwindTo(0);
  }
  G.GCSPLCont->CurComponent = nullptr;
  Comps.Release();
}

}  // namespace
