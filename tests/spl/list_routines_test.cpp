// Command-line, string-list, vector, set and iterator routines, run from
// scripts that use the built-in headers; the handle table with its stale and
// forged handles; hostile calls pushed by hand.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/format.h"
#include "platform/heap.h"
#include "spl/list_routines.h"
#include "script_fixture.h"
#include "hooks_scope.h"
#include "spl/hooks.h"

namespace {

using HKind = TK_SPLHandleKind;


// A local table is used here, apart from the shared one behind K_SPLHandles(), so entry numbers
// start afresh. The low bits of a handle (kIndexMask) pick an entry and the bits above tell one
// use of that entry from the next, which is why a lookup can refuse a number whose entry is in
// use.
TEST(SPLHandleTable, GenerationsKeepStaleAndForgedHandlesOut) {
  TK_SPLHandleTable t;
  // The table is handed bare addresses, and the test compares only those, so the integers need no
  // values.
  static int objs[3];
  int32_t a = t.Add(HKind::StringList, &objs[0], nullptr);
  int32_t b = t.Add(HKind::IndIterator, &objs[1], nullptr);
  EXPECT_GT(a, 0);
  EXPECT_EQ(t.Get(a, HKind::StringList), &objs[0]);
  EXPECT_EQ(t.Get(a, HKind::IndIterator), nullptr);  // another kind
  EXPECT_EQ(t.Get(b, HKind::IndIterator), &objs[1]);
  // On a fresh table a sits in entry 1 and b in entry 2. The plain numbers 1 and 2 therefore name
  // live entries but carry no generation, a + 2 points past both entries, and the last value is a
  // with one high bit flipped.
  for (int32_t forged : {0, -1, 1, 2, INT32_MIN, INT32_MAX, a + 2, a ^ (1 << 25)})
    EXPECT_EQ(t.KindOf(forged), HKind::None) << forged;
  EXPECT_TRUE(t.Free(a, HKind::StringList));
  EXPECT_FALSE(t.Free(a, HKind::StringList));  // already freed
  EXPECT_EQ(t.Get(a, HKind::StringList), nullptr);
  // the entry is used again under a new generation: the old handle stays dead
  int32_t c = t.Add(HKind::StringList, &objs[2], nullptr);
  // The low bits are equal and the whole values differ, so the entry was taken again and only the
  // upper part changed.
  EXPECT_NE(c, a);
  EXPECT_EQ(c & TK_SPLHandleTable::kIndexMask, a & TK_SPLHandleTable::kIndexMask);
  EXPECT_EQ(t.Get(a, HKind::StringList), nullptr);
  EXPECT_EQ(t.Get(c, HKind::StringList), &objs[2]);
  // HKind::None asks for handles of every kind. The new c sits in entry 1, below b in entry 2, and
  // still comes second, so the order does not follow the entry numbers.
  EXPECT_EQ(t.Handles(HKind::None), (std::vector<int32_t>{b, c}));  // creation order
}

// If the generation count wrapped round, an old handle could match a new object. The table gives
// the entry up instead, so each handle value it hands out for that entry stays unique.
TEST(SPLHandleTable, AnEntryWhoseGenerationsAreUsedUpIsRetired) {
  TK_SPLHandleTable t;
  static int obj;
  std::vector<int32_t> seen;
  // Generations run from 1, so this loop uses up each one that entry 1 has. Freeing inside the
  // loop is what makes the next Add take the same entry.
  for (uint32_t g = 1; g <= TK_SPLHandleTable::kMaxGeneration; ++g) {
    int32_t h = t.Add(HKind::StringList, &obj, nullptr);
    EXPECT_EQ(h & TK_SPLHandleTable::kIndexMask, 1);
    seen.push_back(h);
    t.Free(h, HKind::StringList);
  }
  int32_t next = t.Add(HKind::StringList, &obj, nullptr);
  EXPECT_EQ(next & TK_SPLHandleTable::kIndexMask, 2);  // entry 1 never comes back
  // Sorting puts equal handles side by side, so finding no adjacent pair means that no value was
  // issued twice.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// Most functions pack several return values into decimal places, so one Integer checks them all,
// and a result such as -99 marks a wrong line text. The scripts use SL before assigning it: a
// variable holding 0 makes StringsAdd create a list and store its handle there, hence adr(SL). A
// handle that is neither 0 nor valid gets no new list, which StaleHandle and Forged rely on.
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
    "begin Result := GetCMDLinePar(N, I); end;\n"
    "function FillList(S: String; N: Integer): Integer;\n"
    "var SL: Integer; I: Integer;\n"
    "begin\n"
    "  I := 0;\n"
    "  while (I LT N) do begin StringsAdd(adr(SL), S); I := I + 1; end;\n"
    "  StringsSet(SL, 0, S + S);\n"
    "  Result := StringsLength(SL);\n"
    "  Free(SL);\n"
    "end;\n";

// Each test gets the script unit compiled afresh in SetUp, and a compile error stops the test
// there with the message shown on the display. F then calls one of the unit's functions by name.
struct SPLListsTest : SPLScriptTest {
  TK_UDUnit* u = nullptr;
  void SetUp() override {
    SPLScriptTest::SetUp();
    u = Compile(kLists);
    ASSERT_NE(u, nullptr) << display.last;
  }
  Run F(const char* name, const std::vector<TK_SPLParam>& args = {}) { return Call(Routine(u, name), args); }
};

TEST_F(SPLListsTest, StringListRoutines) {
  // StringsAdd returns the new line count: 1 * 100 + 2 * 10 + a length of 2 gives 122.
  EXPECT_EQ(F("AddTwice").i, 122);
  Run r = F("SetText", {TK_SPLParam::Str("a\r\nb\nc\r\n")});
  // Index -1 replaces the whole text, which is split at both CRLF and LF, and the final break adds
  // no empty line, so the count is 3. Index 1 replaces one line and index 7 lies past the end, yet
  // both still return the count of 3.
  EXPECT_EQ(r.i, 300 + 30 + 3) << r.error;
  // Reading treats -1 as just another index out of range and gives an empty string, unlike
  // StringsSet and StringsDel, where it means the whole list.
  EXPECT_EQ(F("GetPastEnd").s, "||a");
  EXPECT_EQ(F("DelLines").i, 2000 + 200 + 0 + 0);
  // StringsSet, StringsDel and StringsLength each answer -1 for handle 0. Only a routine given the
  // variable's address can make a list.
  EXPECT_EQ(F("NoList").i, -3);
  // The functions free what they create, so a count above 0 here means that one of the routines
  // lost or duplicated a list.
  EXPECT_EQ(K_SPLHandles().Count(HKind::StringList), 0);
}

TEST_F(SPLListsTest, LoadAndSaveFiles) {
  // The process id in the name keeps test processes running at the same time from sharing, and
  // deleting, each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("p3_spllists_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // a missing file: -1 and an empty list in the variable
  EXPECT_EQ(F("LoadMissing", {TK_SPLParam::Str((dir / "none.txt").string())}).i, -10);
  // Each value is passed on as the encoding argument of StringsSave. The loaded text is compared
  // for 0 alone; for the others the test asks that the run succeeds and the file exists.
  for (int e : {0, 1, 2, 3}) {
    std::string f = (dir / ("s" + std::to_string(e) + ".txt")).string();
    Run r = F("SaveLoad", {TK_SPLParam::Str(f), TK_SPLParam::Int(e)});
    EXPECT_TRUE(r.ok) << r.error;
    if (e == 0) {
      // The third part is the line count after loading, so an extra empty line from the final line
      // break would show up as 3.
      EXPECT_EQ(r.s, "one,two,2");
    }
    EXPECT_TRUE(std::filesystem::exists(f)) << e;
  }
  // Encoding 1 must start the file with the three-byte UTF-8 mark. The bytes are read straight
  // from the file because a script reading the lines back would not reveal whether the mark was
  // written.
  std::string bom = SPLScriptTest::ReadText((dir / "s1.txt").string()).substr(0, 3);
  EXPECT_EQ(bom, "\xEF\xBB\xBF");
  // an encoding past the four known ones, and a folder that cannot be written
  EXPECT_EQ(F("SaveLoad", {TK_SPLParam::Str((dir / "s9.txt").string()), TK_SPLParam::Int(9)}).s, "failed");
  // The parent folders "no" and "dir" were not created, so StringsSave has to report a non-zero
  // result, which the script turns into "failed".
  EXPECT_EQ(F("SaveLoad", {TK_SPLParam::Str((dir / "no" / "dir" / "x.txt").string()), TK_SPLParam::Int(0)}).s,
            "failed");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(K_SPLHandles().Count(HKind::StringList), 0);
}

TEST_F(SPLListsTest, StaleAndForgedHandlesGiveFailureValues) {
  Run r = F("StaleHandle");
  EXPECT_TRUE(r.ok) << r.error;
  // Length, add, set, delete and save each answer -1 for the stale handle, which makes -5. The
  // script would have returned 98 had any of them touched the list N, created after the first one
  // was freed.
  EXPECT_EQ(r.i, -5);
  // The timer entry has no object behind it. Only its kind matters, because the list routines must
  // turn it away before using what it points to.
  int32_t timer = K_SPLHandles().Add(HKind::Timer, nullptr, nullptr);
  int32_t list = K_SPLNewStringList();
  // The values cover unissued numbers, a bare entry number, a live handle of another kind and a
  // value 2^20 past a live list's handle. Zero is left out because StringsAdd would create a list
  // for it.
  for (int32_t h : {12345, -7, 1, INT32_MAX, timer, list + (1 << 20)}) {
    r = F("Forged", {TK_SPLParam::Int(h)});
    EXPECT_TRUE(r.ok) << r.error;
    // StringsLength and StringsAdd give -1 each, and a non-empty StringsGet would have turned the
    // result into 99.
    EXPECT_EQ(r.i, -2) << h;
  }
  // "Free" of another kind's handle does nothing
  EXPECT_EQ(K_SPLHandles().KindOf(timer), HKind::Timer);
  // The one list left is the one made above. Calling StringsAdd and Free with forged handles
  // neither created a list nor removed this one.
  EXPECT_EQ(K_SPLHandles().Count(HKind::StringList), 1);
}

// The lines of script-held lists count against the script's memory bound
// with the heap's live blocks: a script filling a list past it stops with
// the out-of-memory error instead of taking the process's memory; a freed
// list gives its room back.
TEST_F(SPLListsTest, StringListsCountAgainstTheMemoryBound) {
  // The bound is a global, so it is put back at the end. The checks in between are EXPECTs, which
  // do not leave the function when they fail, so the restoring line is still reached.
  const int64_t saved = K_SPLMemoryBound;
  // Starting from the bytes live right now leaves the script 1 MiB of room whatever earlier tests
  // still hold.
  K_SPLMemoryBound = int64_t(p3::HeapGetStats().liveBytes) + (1 << 20);
  const std::string line(10000, 'x');
  // 1000 lines of 10,000 characters need about 10 million bytes against 1,048,576 of room, so the
  // run has to stop after roughly a hundred lines.
  Run r = F("FillList", {TK_SPLParam::Str(line), TK_SPLParam::Int(1000)});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("Out of memory"), std::string::npos) << r.error;
  // the failed run's list is left to the program, which empties the table
  EXPECT_EQ(K_SPLHandles().Count(HKind::StringList), 1);
  // The abandoned list still counts against the bound and fills nearly all of it. Without this the
  // passes below would run out of memory too.
  K_SPLHandles().Clear();
  // One pass holds 39 lines of 10,000 characters and one doubled line, about 410,000 bytes. That
  // fits, but three passes together come to 1,230,000, so the last would fail if Free did not give
  // the room back.
  for (int pass = 0; pass < 3; ++pass) {
    r = F("FillList", {TK_SPLParam::Str(line), TK_SPLParam::Int(40)});
    EXPECT_TRUE(r.ok) << pass << " " << r.error;
    EXPECT_EQ(r.i, 40);
  }
  K_SPLMemoryBound = saved;
  EXPECT_EQ(K_SPLHandles().Count(HKind::StringList), 0);
}

TEST_F(SPLListsTest, CommandParameters) {
  // The list is static so that the lambda below can reach it without a capture. It is cleared
  // first because it keeps its lines if the test is repeated in one process.
  static p3::TStringList params;
  params.Clear();
  params.Add("Run=a.spl");
  params.Add("Mode=fast");
  TK_SPLCMDParamsHooks source;
  source.CMDParams = []() -> const p3::TStringList* { return &params; };
  p3test::HooksScope scope(K_SetSPLCMDParamsHooks, source);
  // With index -1 the name is looked up without regard to case and the part after "=" comes back.
  // An unknown name gives an empty string, not an error.
  EXPECT_EQ(F("CmdPar", {TK_SPLParam::Str("mode"), TK_SPLParam::Int(-1)}).s, "fast");
  EXPECT_EQ(F("CmdPar", {TK_SPLParam::Str("Absent"), TK_SPLParam::Int(-1)}).s, "");
  // An empty name selects by position, counted from 0, and returns the whole line.
  EXPECT_EQ(F("CmdPar", {TK_SPLParam::Str(""), TK_SPLParam::Int(1)}).s, "Mode=fast");
  // Two lines are present, so index 2 is the first one past the end and must raise an error.
  Run r = F("CmdPar", {TK_SPLParam::Str(""), TK_SPLParam::Int(2)});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("index"), std::string::npos) << r.error;
  // With no hook installed there is no parameter list at all, and a lookup by name has to answer
  // with an empty string.
  K_SetSPLCMDParamsHooks({});
  EXPECT_EQ(F("CmdPar", {TK_SPLParam::Str("Run"), TK_SPLParam::Int(-1)}).s, "");
}


// Digits gives each of the four elements its own decimal place, so one Double shows the whole
// array: 2, 4, 6, 8 reads as 8642. R is preset to known values, which makes elements the routine
// did not reach visible as well, such as the nines that stay in AddShortC. The arrays left
// unassigned are null on purpose.
const char* kVectors =
    "unit VT;\n"
    "uses K_Routines;\n"
    "function Digits(R: arrayof Double): Double;\n"
    "begin Result := R[0] + R[1] * 10 + R[2] * 100 + R[3] * 1000; end;\n"
    "function AddNullC(): Double;\n"
    "var R: arrayof Double; V: arrayof Double; C: arrayof Double;\n"
    "begin R := '0 0 0 0'; V := '1 2 3 4'; DVAddExpr(R, V, C, 0, 2); Result := Digits(R); end;\n"
    "function AddShortC(): Double;\n"
    "var R: arrayof Double; V: arrayof Double; C: arrayof Double;\n"
    "begin R := '9 9 9 9'; V := '1 2 3 4'; C := '1 1'; DVAddExpr(R, V, C, 2, 1); Result := Digits(R); end;\n"
    "function Mult(): Double;\n"
    "var R: arrayof Double; A: arrayof Double; B: arrayof Double;\n"
    "begin R := '0 0 0 0'; A := '1 2 3'; B := '2 2 2 2'; DVMultExpr(R, A, B, 0.5); Result := Digits(R); end;\n"
    "function MultE(O1: Integer; O2: Integer): Double;\n"
    "var R: arrayof Double; A: arrayof Double; B: arrayof Double;\n"
    "begin R := '0 0 0 0'; A := '1 2 3 4 5'; B := '1 2'; DVMultExprE(R, A, O1, B, O2, 1); Result := Digits(R); end;\n"
    "function Div(): Double;\n"
    "var R: arrayof Double; A: arrayof Double; B: arrayof Double;\n"
    "begin R := '7 7 7 7'; A := '2 4 6 8'; B := '2 0 3 4'; DVDivExpr(R, A, B, 1); Result := Digits(R); end;\n"
    "function CUSumInPlace(): Double;\n"
    "var R: arrayof Double;\n"
    "begin R := '1 1 1 1'; DVCUSumExpr(R, R, 2); Result := Digits(R); end;\n"
    "function AbsV(): Double;\n"
    "var R: arrayof Double; V: arrayof Double;\n"
    "begin R := '0 0 0 0'; V := '-1 2 -3'; DVAbsExpr(R, V, 1); Result := Digits(R); end;\n"
    "function Sums(): Double;\n"
    "var E: arrayof Double; V: arrayof Double;\n"
    "begin V := '1.5 2.5 -1'; Result := DVSum(V) * 10 + DVSum(E); end;\n"
    "function IndMax(): Integer;\n"
    "var V: arrayof Double; W: arrayof Double; E: arrayof Double;\n"
    "begin V := '1 5 2 5'; W := '3'; Result := DVIndOfMax(V) * 100 + DVIndOfMax(W) * 10 + DVIndOfMax(E); end;\n"
    "function Interval(X: Double): Integer;\n"
    "var V: arrayof Double;\n"
    "begin V := '0 10 20'; Result := DVIndOfInterval(V, X); end;\n";

struct SPLVectorsTest : SPLScriptTest {
  TK_UDUnit* u = nullptr;
  void SetUp() override {
    SPLScriptTest::SetUp();
    u = Compile(kVectors);
    ASSERT_NE(u, nullptr) << display.last;
  }
  Run F(const char* name, const std::vector<TK_SPLParam>& args = {}) { return Call(Routine(u, name), args); }
};

// Each routine runs over the shortest array its formula reads; R keeps its length.
TEST_F(SPLVectorsTest, FormulasOverTheShortestArray) {
  // In AddShortC the sum is C * 2 + V * 1, so the first two elements become 3 and 4 and the rest
  // keep their 9. In Div the 7 under the zero divisor is overwritten with 0, not left alone.
  // CUSumInPlace needs the running sum kept apart from R: the sums 1, 2, 3, 4 are doubled on
  // output only. Sums is 3 * 10 plus 0 for the null array.
  static const struct {
    const char* f;
    double expect;
  } kCases[] = {
      {"AddNullC", 2 + 40 + 600 + 8000},       // K = 0, C null: M * V
      {"AddShortC", 3 + 40 + 900 + 9000},      // C has two elements
      {"Mult", 1 + 20 + 300},                  // V1 has three
      {"Div", 1 + 0 + 200 + 2000},             // 0 where V2 is 0
      {"CUSumInPlace", 2 + 40 + 600 + 8000},   // R is V
      {"AbsV", 1 + 20 + 300},
      {"Sums", 30},
  };
  for (const auto& c : kCases) {
    Run r = F(c.f);
    EXPECT_TRUE(r.ok) << c.f << ": " << r.error;
    // Exact comparison is sound here because the inputs and results are small numbers that a
    // Double holds without rounding.
    EXPECT_EQ(r.d, c.expect) << c.f;
  }
  // offsets: N = min(4, 5 - O1, 2 - O2)
  EXPECT_EQ(F("MultE", {TK_SPLParam::Int(2), TK_SPLParam::Int(0)}).d, 3 + 80);
  EXPECT_EQ(F("MultE", {TK_SPLParam::Int(0), TK_SPLParam::Int(1)}).d, 2);
  EXPECT_EQ(F("MultE", {TK_SPLParam::Int(9), TK_SPLParam::Int(0)}).d, 0);
  // A negative offset is an error, unlike one past the end. INT32_MIN is included because 5 -
  // INT32_MIN does not fit in 32 bits, so the sign has to be tested before the subtraction.
  for (auto [o1, o2] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{INT32_MIN, 0}}) {
    Run r = F("MultE", {TK_SPLParam::Int(o1), TK_SPLParam::Int(o2)});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Range"), std::string::npos) << r.error;
  }
  // The largest value, 5, stands at 1 and 3 and the first wins, giving 100. The one-element array
  // and the null array both give 0, so a result of 0 does not prove that there is an element.
  EXPECT_EQ(F("IndMax").i, 100);
  // The result is the number of bounds not above X: none for -1, one for 0, two for 15 and three
  // for 20. A value equal to a bound thus belongs to the interval that starts there.
  for (auto [x, ind] : {std::pair{-1.0, 0}, std::pair{0.0, 1}, std::pair{15.0, 2}, std::pair{20.0, 3}})
    EXPECT_EQ(F("Interval", {TK_SPLParam::Dbl(x)}).i, ind) << x;
}

// Inds writes a set as its element count followed by the element numbers, so {1,2} reads 212 and
// {0} reads 10; the leading count keeps element 0 visible. In Ops a negative result names the
// check that failed. TS2 has as many members as TS, so its sets have the same bytes and only the
// type can tell them apart. The %s in the uses line is filled in by SetUp.
const char* kSets =
    "unit ST;\n"
    "uses K_Routines%s;\n"
    "type TE = (e0, e1, e2, e3);\n"
    "type TS = setof TE;\n"
    "type TS2 = setof (f0, f1, f2, f3);\n"
    "type TB = setof (b0, b1, b2, b3, b4, b5, b6, b7, b8, b9);\n"
    "function Inds(S: TS): Integer;\n"
    "var I: arrayof Integer; K: Integer; N: Integer;\n"
    "begin\n"
    "  N := SetToInds(adr(I), S);\n"
    "  Result := N;\n"
    "  while (K LT N) do begin Result := Result * 10 + I[K]; K := K + 1; end;\n"
    "end;\n"
    "function List(A: arrayof TS): String;\n"
    "var I: Integer;\n"
    "begin\n"
    "  Result := String(ALength(A)) + ':';\n"
    "  while (I LT ALength(A)) do begin Result := Result + ' ' + String(Inds(A[I])); I := I + 1; end;\n"
    "end;\n"
    "function Cnk(K: Integer): String;\n"
    "var A: arrayof TS;\n"
    "begin BuildCNKSets(adr(A), K); Result := List(A); end;\n"
    "function Ops(): Integer;\n"
    "var A: arrayof TS; B: arrayof TS2; D: TS; D2: TS2; N: Integer; DA: arrayof Double;\n"
    "begin\n"
    "  BuildCNKSets(adr(A), 2); BuildCNKSets(adr(B), 2);\n"
    "  Result := SetOR(adr(D), A[0], A[5]);\n"            // {0,1} or {2,3}
    "  Result := Result * 10000 + Inds(D);\n"
    "  SetAND(adr(D), A[1], A[3]);\n"                     // {0,2} and {1,2} = {2}
    "  Result := Result * 100 + Inds(D);\n"
    "  SetClear(adr(D), A[1], A[3]);\n"                   // {0,2} - {1,2} = {0}
    "  Result := Result * 100 + Inds(D);\n"
    "  if (SetOR(adr(D2), A[0], A[1]) NE -1) then Result := -1;\n"  // destination of another type
    "  if (SetOR(adr(D), A[0], B[1]) NE -1) then Result := -2;\n"   // operands of two types
    "  if (SetEQ(A[0], A[0]) NE 0) then Result := -3;\n"
    "  if (SetEQ(A[0], B[0]) NE -1) then Result := -4;\n"           // equal bytes, other type
    "  if (SetLE(A[0], A[0]) NE 0) then Result := -5;\n"
    "  SetOR(adr(D), A[0], A[1]);\n"
    "  if (SetLE(A[0], D) NE 0) then Result := -6;\n"
    "  if (SetLE(D, A[0]) NE -1) then Result := -7;\n"
    "  if (SetToInds(adr(A), N) NE -1) then Result := -8;\n"
    "  if (SetToInds(adr(DA), A[0]) NE -1) then Result := -9;\n"  // not an Integer array variable
    "end;\n"
    "function Clear(Mode: Integer; NB: Integer): String;\n"
    "var A: arrayof TS; B: arrayof TS;\n"
    "begin\n"
    "  BuildCNKSets(adr(A), 2); BuildCNKSets(adr(B), 2); SetLength(adr(B), NB);\n"
    "  Result := String(ClearSetsBySets(A, B, Byte(Mode))) + ' ' + List(A);\n"
    "end;\n"
    "function ClearTypes(): Integer;\n"
    "var A: arrayof TS; B: arrayof TS2;\n"
    "begin BuildCNKSets(adr(A), 1); BuildCNKSets(adr(B), 1); Result := ClearSetsBySets(A, B, 0); end;\n"
    "function Wide(): Integer;\n"
    "var A: arrayof TB; I: arrayof Integer;\n"
    "begin BuildCNKSets(adr(A), 9); Result := ALength(A) * 100 + SetToInds(adr(I), A[9]); end;\n";

}  // namespace

namespace {

struct SPLSetsTest : SPLScriptTest {
  TK_UDUnit* u = nullptr;
  void SetUp() override {
    SPLScriptTest::SetUp();
    // The extra uses entry comes from ArrayHelpersUse(), because the script calls ALength and
    // SetLength besides the routines under test.
    u = Compile(p3::Format(kSets, ArrayHelpersUse().c_str()));
    ASSERT_NE(u, nullptr) << display.last;
  }
  Run F(const char* name, const std::vector<TK_SPLParam>& args = {}) { return Call(Routine(u, name), args); }
};

TEST_F(SPLSetsTest, CombinationsAndSetOperations) {
  // count, then each set as its count and elements
  Run c2 = F("Cnk", {TK_SPLParam::Int(2)});
  // C(4,2) = 6 sets come out in rising order of their elements. Ops depends on this order when it
  // picks A[0] as {0,1} and A[5] as {2,3}.
  EXPECT_EQ(c2.s, "6: 201 202 203 212 213 223") << c2.error;
  // K = 0 gives one empty set, and so does K = 5, which is more than the four members. A count of
  // 1 therefore does not show that K was in range.
  EXPECT_EQ(F("Cnk", {TK_SPLParam::Int(0)}).s, "1: 0");
  EXPECT_EQ(F("Cnk", {TK_SPLParam::Int(5)}).s, "1: 0");
  EXPECT_EQ(F("Cnk", {TK_SPLParam::Int(4)}).s, "1: 40123");
  Run r = F("Ops");
  EXPECT_TRUE(r.ok) << r.error;
  // The union {0,1,2,3} reads 40123, the intersection {2} reads 12 and the difference {0} reads
  // 10. The first SetOR adds 0, its success value.
  EXPECT_EQ(r.i, 40123 * 10000 + 12 * 100 + 10);
  EXPECT_EQ(F("Wide").i, 10 * 100 + 9);  // 10 elements take two bytes
}

TEST_F(SPLSetsTest, ClearSetsBySets) {
  // The first number is the routine's return value and the second the length of A afterwards, so
  // they show that A itself was shortened. Mode 0 with B = {0,1} takes out that set alone.
  EXPECT_EQ(F("Clear", {TK_SPLParam::Int(0), TK_SPLParam::Int(1)}).s, "5 5: 202 203 212 213 223");
  // Mode 1 drops each set that shares an element with {0,1}, which leaves only {2,3}.
  EXPECT_EQ(F("Clear", {TK_SPLParam::Int(1), TK_SPLParam::Int(1)}).s, "1 1: 223");
  EXPECT_EQ(F("Clear", {TK_SPLParam::Int(0), TK_SPLParam::Int(0)}).s, "6 6: 201 202 203 212 213 223");
  // B holds all six sets here, so mode 7 keeping all of A shows that an unknown mode removes
  // nothing.
  EXPECT_EQ(F("Clear", {TK_SPLParam::Int(7), TK_SPLParam::Int(6)}).s, "6 6: 201 202 203 212 213 223");
  EXPECT_EQ(F("ClearTypes").i, -1);
}

}  // namespace

namespace {

const char* kIter =
    "unit IT;\n"
    "uses K_Routines;\n"
    "var G: Integer; GV: Integer;\n"
    "function Round6(Seed: Integer): String;\n"
    "var It: Integer; I: Integer; J: Integer; K: Integer; L: Integer; S: Integer; Q: Integer;\n"
    "begin\n"
    "  It := CreateIndIterator();\n"
    "  AddIIDim(It, adr(I), 3);\n"
    "  AddIIDim(It, adr(J), 2);\n"
    "  PrepIILoop(It, 6, Seed);\n"
    "  while (K LT 6) do begin\n"
    "    GetNextIInds(It); L := I + 3 * J; S := S + L; Q := Q + L * L; K := K + 1;\n"
    "  end;\n"
    "  Free(It);\n"
    "  I := 77;\n"
    "  GetNextIInds(It); PrepIILoop(It, 1, 1); AddIIDim(It, adr(J), 2); Free(It);\n"  // stale: nothing
    "  Result := String(S) + ' ' + String(Q) + ' ' + String(I);\n"
    "end;\n"
    "procedure MakeIt();\n"
    "var I: Integer;\n"
    "begin G := CreateIndIterator(); AddIIDim(G, adr(I), 4); PrepIILoop(G, 2, 1); end;\n"
    "procedure UseIt();\n"
    "begin GetNextIInds(G); end;\n"
    "procedure GlobalIt();\n"
    "begin G := CreateIndIterator(); AddIIDim(G, adr(GV), 4); PrepIILoop(G, 4, 1); end;\n";

struct SPLIterTest : SPLScriptTest {
  TK_UDUnit* u = nullptr;
  void SetUp() override {
    SPLScriptTest::SetUp();
    u = Compile(kIter);
    ASSERT_NE(u, nullptr) << display.last;
  }
  Run F(const char* name, const std::vector<TK_SPLParam>& args = {}) { return Call(Routine(u, name), args); }
};

// Different seeds may change the order of the draws but not the set of tuples, so the expected
// text is the same for each.
TEST_F(SPLIterTest, OneRoundVisitsEveryTupleOnce) {
  for (int32_t seed : {1, 7, 12345}) {
    Run r = F("Round6", {TK_SPLParam::Int(seed)});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.s, "15 55 77") << seed;  // 0..5 once each; the stale handle wrote nothing
  }
  EXPECT_EQ(K_SPLHandles().Count(HKind::IndIterator), 0);
}

TEST_F(SPLIterTest, VariablesOfFinishedFramesAreCheckedAgain) {
  // a unit variable stays valid
  ASSERT_TRUE(F("GlobalIt").ok);
  // G is a unit variable and keeps its handle between two separate calls, which is how UseIt
  // reaches the iterator that GlobalIt made.
  Run r = F("UseIt");
  EXPECT_TRUE(r.ok) << r.error;
  // a local of a finished run: the context's stack is gone with it, so the
  // draw is refused (or, where the block was reused, lands inside a live one)
  ASSERT_TRUE(F("MakeIt").ok);
  r = F("UseIt");
  if (!r.ok) {
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and allows further text after it.
    EXPECT_EQ(r.error.rfind("Invalid pointer operation", 0), 0u) << r.error;
  }
}

TEST_F(SPLTest, IteratorWithoutItsTypeIsARunTimeError) {
  // The type lists are built but no script unit is compiled, so nothing has declared the iterator
  // type when the routine looks it up by name.
  K_CreateSPLTypeLists();
  TK_CSPLCont c;
  try {
    K_SPLRoutineProcs[K_SPLRoutineSlot("CreateIndIterator")](c);
    ADD_FAILURE() << "no error";
  } catch (const TK_SPLRunTimeError& e) {
    EXPECT_STREQ(e.what(), "Unknown SPL type name -> TK_IndIterator");
  }
  // The type lookup fails before anything is pushed or registered, so neither the stack nor the
  // handle table may have changed.
  EXPECT_EQ(c.ExprTop, 0);
  EXPECT_EQ(K_SPLHandles().Count(HKind::IndIterator), 0);
}

// Calls pushed by hand with forged references, wrong element types and
// missing arguments: each raises, releases what it took and leaves no handle.
struct SPLHostileTest : SPLTest {
  TK_CSPLCont c;
  std::vector<TK_RArray*> keep;
  void TearDown() override {
    c.UnwindTo(0);
    for (TK_RArray* a : keep) TK_RArray::ARelease(a);
    K_SPLHandles().Clear();
    SPLTest::TearDown();
  }
  // The array is built with elem as its real element type but pushed under the type in "as", so a
  // test can make the two disagree. Elements that are not Double are written as 32-bit integers,
  // so elem has to be Double or a four-byte type.
  void PushArr(TK_SPLDataType elem, std::vector<double> v, TK_SPLDataType as) {
    TK_RArray* a = K_RCreateByTypeCode(int32_t(v.size()), 0, elem);
    for (size_t i = 0; i < v.size(); ++i) {
      if (elem.TypeCode == K_isDouble) std::memcpy(a->ElemPtr(int32_t(i)), &v[i], 8);
      else {
        int32_t x = int32_t(v[i]);
        std::memcpy(a->ElemPtr(int32_t(i)), &x, 4);
      }
    }
    p3::HRef r = p3::HeapRef(a);
    c.PushPlain(&r, 4, as);  // the stack's reference
  }
  // The number goes onto the stack as it is, with no reference counted, so it may name no block at
  // all.
  void PushRef(p3::HRef r, TK_SPLDataType t) { c.PushPlain(&r, 4, t); }
  // An empty string means success and leaves the result on the stack for the caller to take. After
  // an error the stack is unwound, so the next call in the same test starts clean, and the message
  // is returned.
  std::string Run(const char* name) {
    try {
      K_SPLRoutineProcs[K_SPLRoutineSlot(name)](c);
    } catch (const std::exception& e) {
      c.UnwindTo(0);
      return e.what();
    }
    return "";
  }
};

TEST_F(SPLHostileTest, ForgedArgumentsRaiseAndLeakNothing) {
  const TK_SPLDataType arrD(K_isDouble, K_ffArray);
  // an Integer array handed over as an array of Double
  PushArr(tInt, {1, 2}, arrD);
  // The pushed type claims Double, so the routine has to look at the element type stored in the
  // array itself. Reading two 4-byte integers as Doubles would run past their data.
  EXPECT_EQ(Run("DVSum"), "Empty array or wrong operand type");
  // a valid array, then a forged reference: the valid one is released
  PushArr(tDbl, {1, 2}, arrD);
  PushArr(tDbl, {1, 2}, arrD);
  // This takes the place of the second operand, above two valid arrays and below the factor.
  PushRef(12345, arrD);
  c.PushDouble(1);
  EXPECT_EQ(Run("DVMultExpr"), "Invalid pointer operation");
  // a string list variable that is no variable: the string goes back
  PushRef(99999, Ptr(tInt));
  c.PushStringRef(p3::hstr::New("abc", 3));
  EXPECT_EQ(Run("StringsAdd"), "Invalid pointer operation");
  // A null reference has to be refused with the same error as a made-up one.
  PushRef(0, Ptr(tInt));
  c.PushStringRef(p3::hstr::New("abc", 3));
  EXPECT_EQ(Run("StringsAdd"), "Invalid pointer operation");
  // a value where a variable's address belongs
  c.PushInt(0);
  c.PushStringRef(p3::hstr::New("abc", 3));
  EXPECT_NE(Run("StringsAdd"), "");
  // nothing on the stack
  EXPECT_NE(Run("StringsLength"), "");
  EXPECT_NE(Run("DVMultExprE"), "");
  EXPECT_EQ(K_SPLHandles().Count(HKind::StringList), 0);
}


// Timers live in the same table: "ClearTimeout" answers -1 for a list's
// handle (which stays alive), for a fired or cleared timer and for a forged
// one; "Free" leaves a timer pending.
TEST_F(SPLHostileTest, TimerHandlesAreTypedToo) {
  // The result is an Integer, which owns nothing, so it can be removed by lowering the top by its
  // 12-byte stack entry.
  auto clear = [&](int32_t h) {
    c.PushInt(h);
    EXPECT_EQ(Run("ClearTimeout"), "");
    int32_t res = TopInt(c);
    c.ExprTop -= 12;
    return res;
  };
  auto set = [&]() {
    c.PushInt(0);
    PushRef(0, tUD);
    EXPECT_EQ(Run("SetTimeout"), "");
    int32_t h = TopInt(c);
    c.ExprTop -= 12;
    return h;
  };
  int32_t list = K_SPLNewStringList();
  // The second check matters as much as the -1: the list must still be reachable after
  // ClearTimeout was given its handle.
  EXPECT_EQ(clear(list), -1);
  EXPECT_NE(K_SPLStringList(list), nullptr);
  int32_t t1 = set(), t2 = set();
  c.PushInt(t1);
  EXPECT_EQ(Run("Free"), "");
  // Both timers still count as pending, so Free did not act on t1, and the next line can clear it
  // for the first time.
  EXPECT_EQ(K_SPLPendingTimers(), 2);
  EXPECT_EQ(clear(t1), 0);
  EXPECT_EQ(clear(t1), -1);
  for (int32_t forged : {0, -1, 12345, t2 + (1 << 20)}) EXPECT_EQ(clear(forged), -1) << forged;
  // t1 has been cleared, so only t2 is left to fire, and its handle is dead from then on.
  EXPECT_EQ(K_SPLFireDueTimers(true), 1);
  EXPECT_EQ(clear(t2), -1);  // fired
  EXPECT_EQ(K_SPLPendingTimers(), 0);
}


// Counts past the 32-bit range, and results too large to build, are range
// errors raised before anything is allocated.
TEST_F(SPLScriptTest, CombinationCountsOutOfRange) {
  // C(40,20) is 137,846,528,820 and does not fit in 32 bits. C(30,15) is 155,117,520, which does
  // fit, but at 4 bytes for a set of 30 members the array would take over 620 million bytes. The
  // two sizes thus reach the two separate limits.
  for (int n : {40, 30}) {
    std::string members;
    for (int i = 0; i < n; ++i) members += (i ? ", m" : "m") + std::to_string(i);
    std::string text = "unit Big" + std::to_string(n) + ";\nuses K_Routines;\ntype TW = setof (" + members +
                       ");\nprocedure Build(K: Integer);\nvar A: arrayof TW;\nbegin BuildCNKSets(adr(A), K); end;\n";
    TK_UDUnit* u = Compile(text);
    ASSERT_NE(u, nullptr) << display.last;
    const auto before = p3::HeapGetStats().liveBytes;
    Run r = Call(Routine(u, "Build"), {TK_SPLParam::Int(n / 2)});
    EXPECT_FALSE(r.ok) << n;
    EXPECT_NE(r.error.find("Range check error"), std::string::npos) << r.error;
    // An attempt to allocate the array before checking would raise the live bytes far beyond this
    // 1 MiB margin if the block were kept.
    EXPECT_LT(p3::HeapGetStats().liveBytes, before + (1 << 20)) << n;
    // The same unit still works after the error: C(40,2) is 780 and C(30,2) is 435.
    EXPECT_TRUE(Call(Routine(u, "Build"), {TK_SPLParam::Int(2)}).ok) << n;  // C(n, 2) is small
  }
}

}  // namespace
