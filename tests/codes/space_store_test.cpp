// The code space editor's store without its window: data follow their codes
// (swapped, edited, borrowed), codes with blanks, refused stores, and a
// store after an import that lengthened the space.
#include "codes/space_store.h"

#include "codes/space_files.h"
#include "data_space_fixture.h"

namespace {

using Row = TK_DCSpaceEditRow;

// Runs K_StoreDCSpaceRows on a three-element space and checks what happens to the data attached to
// it. SetUp gives the full subspace a double, a string and an integer vector with distinct values
// (10, "s0" and 100 for element 0), so a value's new place shows which old element it came from.
// The tests pass edited rows, each holding an old element index (-1 for an added row) and three
// texts, and read the same vectors and the projection back afterwards. K_BuildDCSpaceNewOrder is
// also checked alone, as the list of old indexes the new elements draw from.
struct SpaceStore : DCSTest {
  TK_UDDCSpace* s = nullptr;
  TK_UDVector *vd = nullptr, *vs = nullptr, *vi = nullptr;
  TK_UDVector* proj = nullptr;  // from another space into s
  void SetUp() override {
    DCSTest::SetUp();
    s = Space("S", "Области", {{"01", "Первая", "t1"}, {"02", "Вторая", "t2"}, {"03", "Третья", "t3"}});
    vd = Vec(s->GetFullSSpace(), "D", kDDbl);
    vs = Vec(s->GetFullSSpace(), "Str", kDStr);
    vi = Vec(s->GetFullSSpace(), "I", kDInt);
    for (int i = 0; i < 3; ++i) {
      vd->Values()->At<double>(i) = 10 + i;
      PutText(vs->Values()->ElemPtr(i), "s" + std::to_string(i));
      vi->Values()->At<int32_t>(i) = 100 + i;
    }
    TK_UDDCSpace* d = Space("D", "", {{"x", "", ""}, {"y", "", ""}});
    // One value for each element of s, an index into D (x is 0, y is 1), so a reorder of s has to
    // move these values too.
    proj = K_CreateDCSProjection(d, s, "", "");
    SetInts(proj, {0, 1, 1});
  }
};

TEST_F(SpaceStore, DataFollowTheirCodes) {
  // The expected vectors follow from matching codes first. After the swap, row 0 holds "03", which
  // was old element 2, so it gets 12 and projection value 1. "X2" matches no old code, so that row
  // keeps the data of its own old element 1. In the last case both "01" rows draw on old element
  // 0, and 10 appears twice.
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<double> d;
    std::vector<std::string> codes;
    std::vector<int32_t> proj;
  } cases[] = {
      {"codes of rows 0 and 2 swapped",
       {{0, "03", "a", ""}, {1, "02", "b", ""}, {2, "01", "c", ""}},
       {12, 11, 10}, {"03", "02", "01"}, {1, 1, 0}},
      {"only a code edited", {{0, "01", "", ""}, {1, "X2", "", ""}, {2, "03", "", ""}}, {10, 11, 12},
       {"01", "X2", "03"}, {0, 1, 1}},
      {"codes with blanks pass and are trimmed; an added row is undefined",
       {{-1, " 01", "", ""}, {0, "01 ", "", ""}, {2, " 03 ", "", ""}},
       {10, 10, 12}, {"01", "01", "03"}, {0, 0, 1}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A store changes s in place, so each case needs new data; SetUp also renews the pointers s,
    // vd and proj.
    if (!first) {  // a fresh archive for the next case
      TearDown();
      SetUp();
    }
    first = false;
    std::string err;
    ASSERT_EQ(K_StoreDCSpaceRows(s, c.rows, err, nullptr), K_dcssOK) << err;
    EXPECT_EQ(K_DCSpaceTexts(s, 0), c.codes);
    EXPECT_EQ(Dbls(vd), c.d);
    EXPECT_EQ(Ints(proj), c.proj);
    // The full subspace keeps the identity order while the vectors on it are rearranged.
    EXPECT_EQ(Ints(s->GetFullSSpace()), std::vector<int32_t>({0, 1, 2}));
  }
}

TEST_F(SpaceStore, EmptyAndDuplicateRowsAreRefused) {
  std::string err;
  EXPECT_EQ(K_StoreDCSpaceRows(s, {}, err, nullptr), K_dcssEmpty);
  EXPECT_EQ(err, p3::Ru("Создание пустого пространства недопустимо"));
  std::vector<std::tuple<std::string, int32_t, int32_t>> calls;
  auto dup = [&](const std::string& code, int32_t i, int32_t j) {
    calls.emplace_back(code, i, j);
    return "dup " + code;
  };
  const std::vector<Row> rows = {{0, "01", "", ""}, {1, "02", "", ""}, {2, "01", "", ""}, {-1, "02", "", ""}};
  EXPECT_EQ(K_StoreDCSpaceRows(s, rows, err, dup), K_dcssDuplicate);
  EXPECT_EQ(err, "dup 01");
  // Rows 1 and 3 repeat "02" as well, yet the store stops at the first repeat, so the callback
  // runs once and its text becomes err.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(std::string("01"), 0, 2));  // rows from 0
  EXPECT_EQ(K_DCSpaceTexts(s, 0), std::vector<std::string>({"01", "02", "03"}));
  EXPECT_EQ(Dbls(vd), std::vector<double>({10, 11, 12}));
}

TEST_F(SpaceStore, StoreAfterALengtheningImportGivesUndefinedValues) {
  const std::vector<std::string> codes = {"01", "02", "03", "04", "05"};
  const std::vector<std::string> names(5, "n");
  const std::vector<std::string>* t[3] = {&codes, &names, nullptr};
  K_SetDCSpaceTexts(s, t);  // what an import leaves
  EXPECT_EQ(K_DCSpaceTexts(s, 2), std::vector<std::string>(5, ""));
  const std::vector<Row> rows = K_DCSpaceEditRows(s);
  EXPECT_EQ(K_BuildDCSpaceNewOrder(s, rows), std::vector<int32_t>({0, 1, 2, 3, 4}));
  std::string err;
  ASSERT_EQ(K_StoreDCSpaceRows(s, rows, err, nullptr), K_dcssOK);
  // The vectors still held three values before this store, so new elements 3 and 4 have no old
  // value to take and get the undefined one of each type; in the projection that is -1.
  EXPECT_EQ(Dbls(vd), std::vector<double>({10, 11, 12, 0, 0}));
  EXPECT_EQ(Strs(vs), std::vector<std::string>({"s0", "s1", "s2", "???", "???"}));
  EXPECT_EQ(Ints(vi), std::vector<int32_t>({100, 101, 102, 0, 0}));
  EXPECT_EQ(Ints(s->GetFullSSpace()), std::vector<int32_t>({0, 1, 2, 3, 4}));
  EXPECT_EQ(Ints(proj), std::vector<int32_t>({0, 1, 1, -1, -1}));
}

TEST_F(SpaceStore, LaterOldElementWithTheSameCodeWins) {
  // an archive may hold a space with a repeated code
  SetItems(s, {{"01", "", ""}, {"02", "", ""}, {"01", "", ""}});
  const std::vector<Row> rows = {{1, "01", "", ""}, {-1, "02", "", ""}};
  // "01" stands at old elements 0 and 2 and gives 2, overriding the row's own index 1; the added
  // row finds "02" at 1.
  EXPECT_EQ(K_BuildDCSpaceNewOrder(s, rows), std::vector<int32_t>({2, 1}));
}

}  // namespace
