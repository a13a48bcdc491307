// Command-line, string-list, vector, set and iterator routines, run from
// scripts that use the built-in headers; the handle table with its stale and
// forged handles; hostile calls pushed by hand.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/format.h"
#include "spl/k_spllists.h"
#include "spl_script_fixture.h"

namespace {

using Kind = TK_SPLHandleKind;

struct Probe {
  const char* routine;
  int32_t expect;
};

// Follows one table entry through adding, freeing and reuse. A handle carries the entry's index in
// its low bits and a generation above them, and both must match before the table gives out the
// object.
TEST(SPLHandleTable, GenerationsKeepStaleAndForgedHandlesOut) {
  TK_SPLHandleTable t;
  // Only the addresses matter: they are three distinct pointers to recognise again, and the values
  // are not read.
  static int objs[3];
  int32_t a = t.Add(Kind::StringList, &objs[0], nullptr);
  int32_t b = t.Add(Kind::IndIterator, &objs[1], nullptr);
  EXPECT_GT(a, 0);
  EXPECT_EQ(t.Get(a, Kind::StringList), &objs[0]);
  EXPECT_EQ(t.Get(a, Kind::IndIterator), nullptr);  // another kind
  EXPECT_EQ(t.Get(b, Kind::IndIterator), &objs[1]);
  // 1 and 2 are the bare indexes of a and b without a generation, a + 2 names entry 3, which was
  // never filled, and the last value is a with one high bit flipped. All must be answered with
  // None, as must zero, the negative values and the limits of the integer range.
  for (int32_t forged : {0, -1, 1, 2, INT32_MIN, INT32_MAX, a + 2, a ^ (1 << 25)})
    EXPECT_EQ(t.KindOf(forged), Kind::None) << forged;
  EXPECT_TRUE(t.Free(a, Kind::StringList));
  EXPECT_FALSE(t.Free(a, Kind::StringList));  // already freed
  EXPECT_EQ(t.Get(a, Kind::StringList), nullptr);
  // the entry is used again under a new generation: the old handle stays dead
  int32_t c = t.Add(Kind::StringList, &objs[2], nullptr);
  EXPECT_NE(c, a);
  // The same index with a different handle shows that only the generation has changed, which is
  // what tells the new owner from the old one.
  EXPECT_EQ(c & TK_SPLHandleTable::kIndexMask, a & TK_SPLHandleTable::kIndexMask);
  EXPECT_EQ(t.Get(a, Kind::StringList), nullptr);
  EXPECT_EQ(t.Get(c, Kind::StringList), &objs[2]);
  // Kind::None acts as "no filter" here, as the result holds two different kinds. b comes before c
  // although c has the lower index, so the order does not follow the entries.
  EXPECT_EQ(t.Handles(Kind::None), (std::vector<int32_t>{b, c}));  // creation order
}

// Adds and frees the same entry until its last generation is spent. Starting over at generation 1
// would make the very first handle valid again, so the table has to move on to a new entry.
TEST(SPLHandleTable, AnEntryWhoseGenerationsAreUsedUpIsRetired) {
  TK_SPLHandleTable t;
  static int obj;
  std::vector<int32_t> seen;
  for (uint32_t g = 1; g <= TK_SPLHandleTable::kMaxGeneration; ++g) {
    int32_t h = t.Add(Kind::StringList, &obj, nullptr);
    EXPECT_EQ(h & TK_SPLHandleTable::kIndexMask, 1);
    seen.push_back(h);
    t.Free(h, Kind::StringList);
  }
  int32_t next = t.Add(Kind::StringList, &obj, nullptr);
  EXPECT_EQ(next & TK_SPLHandleTable::kIndexMask, 2);  // entry 1 never comes back
  // After sorting, equal handles would be neighbours, so finding no equal pair proves that no
  // handle was given out twice.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// Each function packs several return values into one number or string, so one run checks them all;
// values such as -99, 98 and 99 mark a failed comparison inside the script. StringsAdd on a
// variable that holds no list yet creates one and stores its handle there, hence the adr(SL).
// StaleHandle creates N after freeing H's list, so that N may take over the same table entry, and
// then checks that N still has its single line.
const char* kLists =
    "unit LT;\n"
    "uses K_Routines;\n"
    "function AddTwice(): Integer;\n"
    "var SL: Integer; A: Integer; B: Integer;\n"
    "begin\n"
    "  A := StringsAdd(adr(SL), 'x');\n"
    "  B := StringsAdd(adr(SL), 'y');\n"
    "  Result := A * 100 + B * 10 + StringsLength(SL);\n"
    "  Free(SL);\n"
    "end;\n"
    "function SetText(T: String): Integer;\n"
    "var SL: Integer;\n"
    "begin\n"
    "  StringsAdd(adr(SL), 'old');\n"
    "  Result := StringsSet(SL, -1, T) * 100;\n"
    "  Result := Result + StringsSet(SL, 1, 'B') * 10 + StringsSet(SL, 7, 'no');\n"
    "  if (StringsGet(SL, 1) NE 'B') then Result := -99;\n"
    "  Free(SL);\n"
    "end;\n"
    "function GetPastEnd(): String;\n"
    "var SL: Integer;\n"
    "begin\n"
    "  StringsAdd(adr(SL), 'a');\n"
    "  Result := StringsGet(SL, 1) + '|' + StringsGet(SL, -1) + '|' + StringsGet(SL, 0);\n"
    "  Free(SL);\n"
    "end;\n"
    "function DelLines(): Integer;\n"
    "var SL: Integer;\n"
    "begin\n"
    "  StringsAdd(adr(SL), 'a'); StringsAdd(adr(SL), 'b'); StringsAdd(adr(SL), 'c');\n"
    "  Result := StringsDel(SL, 1) * 1000 + StringsDel(SL, 5) * 100;\n"
    "  if (StringsGet(SL, 1) NE 'c') then Result := -99;\n"
    "  Result := Result + StringsDel(SL, -1) * 10 + StringsLength(SL);\n"
    "  Free(SL);\n"
    "end;\n"
    "function NoList(): Integer;\n"
    "begin\n"
    "  Result := StringsSet(0, 0, 'a') + StringsDel(0, 0) + StringsLength(0);\n"
    "  if (StringsGet(0, 0) NE '') then Result := 99;\n"
    "end;\n"
    "function LoadMissing(F: String): Integer;\n"
    "var SL: Integer;\n"
    "begin\n"
    "  Result := StringsLoad(adr(SL), F) * 10 + StringsLength(SL);\n"
    "  Free(SL);\n"
    "end;\n"
    "function SaveLoad(F: String; E: Integer): String;\n"
    "var SL: Integer; L: Integer;\n"
    "begin\n"
    "  StringsAdd(adr(SL), 'one'); StringsAdd(adr(SL), 'two');\n"
    "  if (StringsSave(SL, F, Byte(E)) EQ 0) then begin\n"
    "    StringsLoad(adr(L), F);\n"
    "    Result := StringsGet(L, 0) + ',' + StringsGet(L, 1) + ',' + String(StringsLength(L));\n"
    "    Free(L);\n"
    "  end else Result := 'failed';\n"
    "  Free(SL);\n"
    "end;\n"
    "function StaleHandle(): Integer;\n"
    "var SL: Integer; H: Integer; N: Integer;\n"
    "begin\n"
    "  StringsAdd(adr(SL), 'a');\n"
    "  H := SL;\n"
    "  Free(SL); Free(SL); Free(H);\n"
    "  StringsAdd(adr(N), 'new');\n"
    "  Result := StringsLength(H) + StringsAdd(adr(H), 'b') + StringsSet(H, 0, 'c') + StringsDel(H, 0) +\n"
    "    StringsSave(H, 'x.txt', 0);\n"
    "  if (StringsGet(H, 0) NE '') then Result := 99;\n"
    "  if (StringsLength(N) NE 1) then Result := 98;\n"
    "  Free(N);\n"
    "end;\n"
    "function Forged(H: Integer): Integer;\n"
    "begin\n"
    "  Result := StringsLength(H) + StringsAdd(adr(H), 'b');\n"
    "  if (StringsGet(H, 0) NE '') then Result := 99;\n"
    "  Free(H);\n"
    "end;\n"
    "function CmdPar(N: String; I: Integer): String;\n"
    "begin Result := GetCMDLinePar(N, I); end;\n";

struct SPLListsTest : SPLScriptTest {
  TK_UDUnit* u = nullptr;
  // Compiles the scripts once per test. The assertion prints the compiler's last message, without
  // which a mistake in kLists would only show up as a missing unit.
  void SetUp() override {
    SPLScriptTest::SetUp();
    u = Compile(kLists);
    ASSERT_NE(u, nullptr) << display.last;
  }
  Run F(const char* name, const std::vector<TK_SPLParam>& args = {}) { return Call(Routine(u, name), args); }
};

TEST_F(SPLListsTest, StringListRoutines) {
  // The calls return the line count after adding: 1 * 100 + 2 * 10 + a final length of 2 gives
  // 122.
  EXPECT_EQ(F("AddTwice").i, 122);
  Run r = F("SetText", {TK_SPLParam::Str("a\r\nb\nc\r\n")});
  EXPECT_EQ(r.i, 300 + 30 + 3) << r.error;
  EXPECT_EQ(F("GetPastEnd").s, "||a");
  EXPECT_EQ(F("DelLines").i, 2000 + 200 + 0 + 0);
  // Set, delete and length each give -1 for handle 0, and reading gives an empty string.
  EXPECT_EQ(F("NoList").i, -3);
  // Scripts free their own lists, so a count above 0 means that a routine left one behind.
  EXPECT_EQ(K_SPLHandles().Count(Kind::StringList), 0);
}

TEST_F(SPLListsTest, LoadAndSaveFiles) {
  // The process id in the folder name keeps test runs at the same time from using each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("p3_spllists_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // a missing file: -1 and an empty list in the variable
  EXPECT_EQ(F("LoadMissing", {TK_SPLParam::Str((dir / "none.txt").string())}).i, -10);
  for (int e : {0, 1, 2, 3}) {
    std::string f = (dir / ("s" + std::to_string(e) + ".txt")).string();
    Run r = F("SaveLoad", {TK_SPLParam::Str(f), TK_SPLParam::Int(e)});
    EXPECT_TRUE(r.ok) << r.error;
    // The text is compared for encoding 0 only; for the others the test asks for a run without
    // error and an existing file.
    if (e == 0) EXPECT_EQ(r.s, "one,two,2");
    EXPECT_TRUE(std::filesystem::exists(f)) << e;
  }
  // Encoding 1 is expected to start with the three bytes of the UTF-8 byte order mark.
  std::string bom = SPLScriptTest::ReadText((dir / "s1.txt").string()).substr(0, 3);
  EXPECT_EQ(bom, "\xEF\xBB\xBF");
  // an encoding past the four known ones, and a folder that cannot be written
  EXPECT_EQ(F("SaveLoad", {TK_SPLParam::Str((dir / "s9.txt").string()), TK_SPLParam::Int(9)}).s, "failed");
  // The folder "no/dir" is never created, so the file can't be opened and the script returns its
  // 'failed' branch.
  EXPECT_EQ(F("SaveLoad", {TK_SPLParam::Str((dir / "no" / "dir" / "x.txt").string()), TK_SPLParam::Int(0)}).s,
            "failed");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(K_SPLHandles().Count(Kind::StringList), 0);
}

TEST_F(SPLListsTest, StaleAndForgedHandlesGiveFailureValues) {
  Run r = F("StaleHandle");
  EXPECT_TRUE(r.ok) << r.error;
  // Length, add, set, delete and save each return -1 for the stale handle.
  EXPECT_EQ(r.i, -5);
  // A live handle of another kind and a real list, so the values below include near misses and not
  // just numbers far from any entry.
  int32_t timer = K_SPLHandles().Add(Kind::Timer, nullptr, nullptr);
  int32_t list = K_SPLNewStringList();
  for (int32_t h : {12345, -7, 1, INT32_MAX, timer, list + (1 << 20)}) {
    r = F("Forged", {TK_SPLParam::Int(h)});
    EXPECT_TRUE(r.ok) << r.error;
    // Length and add give -1 each. Unlike an unset variable, a wrong non-zero handle doesn't make
    // StringsAdd create a list.
    EXPECT_EQ(r.i, -2) << h;
  }
  // "Free" of another kind's handle does nothing
  EXPECT_EQ(K_SPLHandles().KindOf(timer), Kind::Timer);
  // The one list is the one made above: the forged calls neither freed it nor added another.
  EXPECT_EQ(K_SPLHandles().Count(Kind::StringList), 1);
}

TEST_F(SPLListsTest, CommandParameters) {
  // Static, because the lambda below captures nothing and hands out the address of this list.
  static p3::TStringList params;
  params.Clear();
  params.Add("Run=a.spl");
  params.Add("Mode=fast");
  K_SetSPLCMDParamsSource([]() -> const p3::TStringList* { return &params; });
  // With index -1 the parameter is looked up by name, ignoring case, and the part after "=" is
  // returned. An empty name with an index gives the whole entry instead, as the third call shows.
  EXPECT_EQ(F("CmdPar", {TK_SPLParam::Str("mode"), TK_SPLParam::Int(-1)}).s, "fast");
  EXPECT_EQ(F("CmdPar", {TK_SPLParam::Str("Absent"), TK_SPLParam::Int(-1)}).s, "");
  EXPECT_EQ(F("CmdPar", {TK_SPLParam::Str(""), TK_SPLParam::Int(1)}).s, "Mode=fast");
  // Two entries allow the indexes 0 and 1, so 2 must end the script with a run-time error, whereas
  // an absent name just gives an empty string.
  Run r = F("CmdPar", {TK_SPLParam::Str(""), TK_SPLParam::Int(2)});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("index"), std::string::npos) << r.error;
  // Removes the source so that later tests don't see these parameters; without a source a lookup
  // gives an empty string.
  K_SetSPLCMDParamsSource(nullptr);
  EXPECT_EQ(F("CmdPar", {TK_SPLParam::Str("Run"), TK_SPLParam::Int(-1)}).s, "");
}

}  // namespace
