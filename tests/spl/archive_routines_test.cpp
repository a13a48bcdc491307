// Archive, atlas, DFPL and text-file routines: the answers they give without
// the layers above (and with fakes in their hooks), the reference list of the
// atlas archive against forged lists, object texts through string-list
// handles, the undo switch and lines appended to text files.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>
#include <optional>

#include "library_fixture.h"
#include "spl/list_routines.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "base/file_environment.h"
#include "tree/startup.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace splarchtest {

using splfix::LibRun;
using splfix::LibTest;

// A string-list handle table standing in for the script's own.
struct FakeLists {
  static inline std::map<int32_t, p3::TStringList> lists;
  static inline int32_t next = 100;
  static p3::TStringList* Get(int32_t h) {
    auto it = lists.find(h);
    return it == lists.end() ? nullptr : &it->second;
  }
  static int32_t Create() {
    lists[next];
    return next++;
  }
};

struct AtlasFake {
  static inline std::vector<std::vector<TN_UDBase*>> saved;
  static inline TN_UDBase* site = nullptr;
  static inline TN_UDBase* folder = nullptr;
  static inline std::string paramFirst;
  static inline bool undoOffDuring = false;
  static void Save(const std::string&, const std::vector<TN_UDBase*>& objs) { saved.push_back(objs); }
  static bool IsSite(TN_UDBase* o) { return o == site; }
  static bool IsFolder(TN_UDBase* o) { return o == folder; }
  static int32_t Import(TK_CSPLCont&, int32_t, TN_UDBase*, p3::TStringList*, uint8_t, const std::string&,
                        p3::TStringList& params, int32_t) {
    paramFirst = params.Count() ? params[0] : "";
    undoOffDuring = K_ArchUndoOff;
    return 0;
  }
  static int32_t Site(TK_CSPLCont&, TN_UDBase*, const std::string&, uint8_t, uint8_t) { return 0; }
  static int32_t Doc(TK_CSPLCont&, TN_UDBase*) { return 5; }
};

struct ArchRoutines : LibTest {
  // The script run time's own string lists and the atlas road as they were,
  // put back afterwards.
  std::optional<p3test::HooksScope<TK_SPLStringsHooks>> lists;
  std::optional<p3test::HooksScope<TK_SPLAtlasHooks>> atlas;
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    LibTest::SetUpTestSuite();
  }
  void SetUp() override {
    LibTest::SetUp();
    lists.emplace(K_SetSPLStringsHooks, TK_SPLStringsHooks{&FakeLists::Get, &FakeLists::Create});
    atlas.emplace(K_SetSPLAtlasHooks, TK_SPLAtlasHooks{});
    AtlasFake::saved.clear();
  }
  void TearDown() override {
    FakeLists::lists.clear();
    lists.reset();
    atlas.reset();
    K_ArchUndoOff = false;
    LibTest::TearDown();
  }
  TN_UDBase* Child(TN_UDBase* parent, const char* name) {
    TN_UDBase* o = new TN_UDBase;
    o->ObjName = name;
    parent->AddOneChild(o);
    return o;
  }
};

const char* kAtlasProg =
    "function IntegerToString(N: Integer): String;\n"
    "function TPtr(P: ^Undef; TypeName: String): ^Undef;\n"
    "function TN_UDBaseToInteger(O: TN_UDBase): Integer;\n"
    "type TRefs = record A: TN_UDBase; B: TN_UDBase; end;\n"
    "procedure Good(); var L: arrayof TN_UDBase; N: Integer;\n"
    "begin N := ALength(SetLength(adr(L), 2)); L[0] := UDP('@:\\X'); L[1] := UDP('@:\\Y');\n"
    "  CreateQzAtlasArchive('out.sdt', adr(L[0]), 2); CreateQzAtlasArchive('none.sdt', adr(L[1]), 0); end;\n"
    "procedure Record(); var R: TRefs; begin R!A := UDP('@:\\Y'); R!B := UDP('@:\\X');\n"
    "  CreateQzAtlasArchive('rec.sdt', adr(R!A), 2); end;\n"
    "procedure TooMany(); var L: arrayof TN_UDBase; N: Integer;\n"
    "begin N := ALength(SetLength(adr(L), 2)); L[0] := UDP('@:\\X'); L[1] := UDP('@:\\Y');\n"
    "  CreateQzAtlasArchive('out.sdt', adr(L[1]), 2); end;\n"
    "procedure Negative(); var L: arrayof TN_UDBase; N: Integer;\n"
    "begin N := ALength(SetLength(adr(L), 1)); L[0] := UDP('@:\\X'); CreateQzAtlasArchive('out.sdt', adr(L[0]), -1); end;\n"
    "procedure Integers(); var L: arrayof Integer;\n"
    "begin L := '1 2 3'; CreateQzAtlasArchive('out.sdt', TPtr(adr(L[0]), 'TN_UDBase'), 3); end;\n"
    "procedure Nil(); var L: arrayof TN_UDBase; N: Integer;\n"
    "begin N := ALength(SetLength(adr(L), 2)); L[0] := UDP('@:\\X'); CreateQzAtlasArchive('out.sdt', adr(L[0]), 2); end;\n"
    "procedure NotRefs(); var L: arrayof Integer;\n"
    "begin L := '1 2 3'; CreateQzAtlasArchive('out.sdt', adr(L[0]), 1); end;\n"
    "procedure IntoObject(); var N: Integer; P: ^Undef;\n"
    "begin N := TN_UDBaseToInteger(UDP('@:\\X')); P := N; CreateQzAtlasArchive('out.sdt', TPtr(P, 'TN_UDBase'), 1); end;\n"
    ;

// The references come only from one live array or record that holds all
// Count of them, each a live object; anything else stops the script and
// nothing is written.
TEST_F(ArchRoutines, AtlasArchiveTakesOnlyAWholeListOfLiveObjects) {
  TN_UDBase* x = Child(root, "X");
  TN_UDBase* y = Child(root, "Y");
  TK_UDUnit* u = CompileProg(kAtlasProg);
  ASSERT_NE(u, nullptr);
  // without the atlas layer the script stops visibly
  LibRun r = Run(u, "Good");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "CreateQzAtlasArchive: the atlas archive writer is not available");
  TK_SPLAtlasHooks writer = K_SPLAtlasHooks();
  writer.SaveQzAtlasArchive = &AtlasFake::Save;
  K_SetSPLAtlasHooks(writer);
  r = Run(u, "Good");
  ASSERT_TRUE(r.ok) << r.error;
  r = Run(u, "Record");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(AtlasFake::saved.size(), 3u);
  EXPECT_EQ(AtlasFake::saved[0], (std::vector<TN_UDBase*>{x, y}));
  EXPECT_TRUE(AtlasFake::saved[1].empty());
  EXPECT_EQ(AtlasFake::saved[2], (std::vector<TN_UDBase*>{y, x}));
  const std::pair<const char*, const char*> bad[] = {
      {"TooMany", "CreateQzAtlasArchive: empty object reference"},  // past the array's last element
      {"Negative", "CreateQzAtlasArchive: wrong object count"},
      {"Integers", "Invalid pointer operation"},  // numbers retyped as references
      {"Nil", "CreateQzAtlasArchive: empty object reference"},
      {"NotRefs", "CreateQzAtlasArchive: wrong object list"},
      {"IntoObject", "Invalid pointer operation"},  // an object's own bytes as the list
  };
  for (auto [name, message] : bad) {
    r = Run(u, name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, message) << name;
  }
  EXPECT_EQ(AtlasFake::saved.size(), 3u);
}

const char* kRoadProg =
    "function IntegerToString(N: Integer): String;\n"
    "function Road(): String;\n"
    "var S: String; L: Integer; Site: TN_UDBase;\n"
    "begin\n"
    "  Site := UDP('@:\\Site');\n"
    "  S := IntegerToString(QzImportTab(0, Site, 0, 0, 'src', 0, 1));\n"
    "  S := S + ' ' + IntegerToString(CreateWebSite(Site, 'out', 0, 0)) + ' ' + IntegerToString(CreateMSDoc(Site));\n"
    "  S := S + ' ' + IntegerToString(CreateWebSite(UDP('@:\\Site\\F'), 'out', 0, 0)) + ' ' +\n"
    "    IntegerToString(CreateMSDoc(UDP('@:\\Site\\F')));\n"
    "  S := S + ' ' + IntegerToString(RunDFPLStrings(0, 0, '', '', 0, 0));\n"
    "  S := S + ' ' + IntegerToString(SetArchUndoMode(1)) + IntegerToString(SetArchUndoMode(0));\n"
    "  S := S + ' ' + IntegerToString(OpenCurArchive('')) + ' ' + IntegerToString(SaveCurArchive(''));\n"
    "  S := S + ' ' + SelectFilePath('*.txt', 'C:\\a.txt');\n"
    "  Result := S;\n"
    "end;\n"
    "function Import(L: Integer): Integer; begin Result := QzImportTab(0, UDP('@:\\Site'), 0, 0, 's', L, 1); end;\n";

TEST_F(ArchRoutines, AtlasRoadAnswersWithoutAndWithItsLayers) {
  TK_UDUnit* u = CompileProg(kRoadProg);
  ASSERT_NE(u, nullptr);
  TN_UDBase* site = Child(root, "Site");
  TN_UDBase* first = Child(site, "F");
  TN_UDBase* folder = Child(first, "W");
  // no layers: import without parameter lines, no site, no DFPL executor
  LibRun r = Run(u, "Road", true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "-1 -1 -2 -1 -2 -1 01 0 -1 C:\\a.txt");
  ASSERT_FALSE(infoLines.empty());
  EXPECT_EQ(infoLines[0], p3::Ru("Не заданы строки с параметрами загрузки"));
  // the atlas layer's class tests and builders
  AtlasFake::site = site;
  AtlasFake::folder = folder;
  K_SetSPLAtlasHooks({&AtlasFake::Import, &AtlasFake::Site, &AtlasFake::Doc, nullptr, &AtlasFake::IsSite,
                      &AtlasFake::IsFolder});
  r = Run(u, "Road", true);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text.substr(0, 12), "-1 0 5 -1 -2");
  AtlasFake::folder = nullptr;  // the first child's first child is no web folder
  r = Run(u, "Road", true);
  EXPECT_EQ(r.text.substr(0, 12), "-1 0 -3 -1 -");
  // parameter lines by handle reach the import
  int32_t h = FakeLists::Create();
  FakeLists::lists[h].Add("[Params]");
  TK_CSPLCont* c = K_IncSPLContUse(nullptr);
  K_ExecSPLRoutine(Routine(u, "Import"), {TK_SPLParam::Int(h)}, c);
  EXPECT_EQ(TopInt(*c), 0);
  EXPECT_EQ(AtlasFake::paramFirst, "[Params]");
  EXPECT_TRUE(AtlasFake::undoOffDuring);  // no undo states while importing
  EXPECT_FALSE(K_ArchUndoOff);
  K_ReleaseSPLCont(c);
}

const char* kFieldsProg =
    "function Get(): Integer; var H: Integer; begin H := 0;\n"
    "  if (GetUDFields(UDP('@:\\Obj'), adr(H)) NE 0) then H := -1; Result := H; end;\n"
    "function Put(H: Integer): Integer; begin Result := SetUDFields(UDP('@:\\Obj'), H); end;\n";

// The text of one object's fields through a string-list handle: written into
// a new list, read back into the object; a damaged text gives -1 and leaves
// the object as it was.
TEST_F(ArchRoutines, ObjectFieldsAsLinesOfAStringList) {
  TK_UDUnit* u = CompileProg(kFieldsProg);
  ASSERT_NE(u, nullptr);
  TN_UDBase* obj = Child(root, "Obj");
  obj->ObjInfo = p3::HString("first info");
  LibRun r = Run(u, "Get");
  ASSERT_TRUE(r.ok) << r.error;
  p3::TStringList* lines = FakeLists::Get(r.value);
  ASSERT_NE(lines, nullptr);
  std::string text = lines->Text();
  ASSERT_NE(text.find("first info"), std::string::npos) << text;
  obj->ObjInfo = p3::HString("changed");
  auto put = [&](int32_t h) {
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    K_ExecSPLRoutine(Routine(u, "Put"), {TK_SPLParam::Int(h)}, c);
    int32_t v = TopInt(*c);
    K_ReleaseSPLCont(c);
    return v;
  };
  EXPECT_EQ(put(r.value), 0);
  EXPECT_EQ(obj->ObjInfo.str(), "first info");
  obj->ObjInfo = p3::HString("kept");
  int32_t bad = FakeLists::Create();
  FakeLists::lists[bad].SetText("<UDBase Info=\"x\"\n");
  EXPECT_EQ(put(bad), -1);
  EXPECT_EQ(put(12345), -1);  // no such list
  EXPECT_EQ(obj->ObjInfo.str(), "kept");
}

// Without fakes the routines reach the lists of the script run time's own
// handle table: the list GetUDFields made is a script-held one, SetUDFields
// reads it back, and once the script has freed it the handle is stale (-1,
// the object kept).
TEST_F(LibTest, ObjectFieldsThroughTheScriptsOwnStringLists) {
  TK_UDUnit* u = CompileProg(std::string(kFieldsProg) + "procedure Drop(H: Integer); begin Free(H); end;\n");
  ASSERT_NE(u, nullptr);
  TN_UDBase* obj = new TN_UDBase;
  obj->ObjName = "Obj";
  root->AddOneChild(obj);
  obj->ObjInfo = p3::HString("first info");
  LibRun r = Run(u, "Get");
  ASSERT_TRUE(r.ok) << r.error;
  p3::TStringList* lines = K_SPLStringList(r.value);
  ASSERT_NE(lines, nullptr) << "no list of the handle table under " << r.value;
  EXPECT_NE(lines->Text().find("first info"), std::string::npos) << lines->Text();
  auto call = [&](const char* name, int32_t h) {
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    K_ExecSPLRoutine(Routine(u, name), {TK_SPLParam::Int(h)}, c);
    int32_t v = c->ExprTop >= 12 ? TopInt(*c) : 0;
    K_ReleaseSPLCont(c);
    return v;
  };
  obj->ObjInfo = p3::HString("changed");
  EXPECT_EQ(call("Put", r.value), 0);
  EXPECT_EQ(obj->ObjInfo.str(), "first info");
  call("Drop", r.value);
  EXPECT_EQ(K_SPLStringList(r.value), nullptr);
  obj->ObjInfo = p3::HString("kept");
  EXPECT_EQ(call("Put", r.value), -1);
  EXPECT_EQ(obj->ObjInfo.str(), "kept");
}

// Lines are appended with CR LF; a missing file is made; a folder or a
// missing folder is a run-time error.
TEST_F(LibTest, AddStrToFileAppendsLines) {
  const std::string dir = testing::TempDir() + "p3r_addstr24a_" + std::to_string(::getpid()) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TK_UDUnit* u = CompileProg("procedure W(F: String);\nbegin AddStrToFile(F, 'one'); AddStrToFile(F, ''); "
                             "AddStrToFile(F, 'three'); end;\n");
  ASSERT_NE(u, nullptr);
  auto run = [&](const std::string& f) {
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    K_ExecSPLRoutine(Routine(u, "W"), {TK_SPLParam::Str(f)}, c);
    K_ReleaseSPLCont(c);
    bool ok = K_SPLRTE().RTECode == 0;
    K_SPLRTE() = TK_RTEInfo();
    return ok;
  };
  EXPECT_TRUE(run(dir + "out.txt"));
  EXPECT_TRUE(run(dir + "out.txt"));
  EXPECT_EQ(splfix::ReadText(dir + "out.txt"), "one\r\n\r\nthree\r\none\r\n\r\nthree\r\n");
  EXPECT_FALSE(run(dir));
  EXPECT_FALSE(run(dir + "no/such/folder.txt"));
  std::filesystem::remove_all(dir);
}

}  // namespace splarchtest

namespace splarchtest {

// A never-named archive is not saved by "SaveCurArchive('')"; a file name
// names it, saves it and clears its mark of a new archive.
TEST_F(ArchRoutines, SaveCurArchiveNeedsAFileName) {
  K_AInit0();
  ASSERT_NE(K_RegisterArchiveType(splRoot), nullptr);
  TK_UDUnit* u = CompileProg(
      "function Save(F: String): Integer; begin Result := SaveCurArchive(F); end;\n");
  ASSERT_NE(u, nullptr);
  const std::string dir = testing::TempDir() + "p3r_savecur24a_" + std::to_string(::getpid()) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TN_UDBase* a = K_CreateArchiveNode(dir + "Untitled.sdb");
  *K_GetArchiveData(a).New = 1;
  K_CurArchive = a;
  auto save = [&](const std::string& f) {
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    K_ExecSPLRoutine(Routine(u, "Save"), {TK_SPLParam::Str(f)}, c);
    int32_t v = TopInt(*c);
    K_ReleaseSPLCont(c);
    return v;
  };
  EXPECT_EQ(save(""), -1);
  EXPECT_FALSE(std::filesystem::exists(dir + "Untitled.sdb"));
  EXPECT_EQ(save(dir + "named.sdt"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "named.sdt"));
  EXPECT_EQ(*K_GetArchiveData(a).New, 0);
  EXPECT_EQ(save(""), 0);  // now it has a file
  K_CurArchive = nullptr;
  K_ClearArchives();
  std::filesystem::remove_all(dir);
}

}  // namespace splarchtest
