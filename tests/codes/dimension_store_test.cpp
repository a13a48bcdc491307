// The code-dimension editor's store without windows: the code proposed for
// an added row, the duplicate test, the new order, and the store's effect on
// the sub-dimensions and blocks of the archive.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codes/dimension_store.h"
#include "dimension_archive.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/text.h"

using namespace p3test;

namespace {

std::vector<std::string_view> Views(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(CDimNewRowCode, ProposesTheNextFreeCodeAfterTheLastCode) {
  struct Case {
    std::vector<std::string> codes;  // the added row's empty code included
    int32_t rows;
    std::string expected;
  };
  const Case cases[] = {
      {{"R10", "R11", "R12", ""}, 4, "R13"},                                 // digits above the row count
      {{"Z", "", "", "", "", "", "", "", "", ""}, 10, "Z10"},                // no digits: the row count
      {{"A1", "A3", "A2", ""}, 4, "A4"},                                     // raised to rows - 1, then + 1
      {{"B3", "B2", ""}, 3, "B4"},                                           // B3 is shown: one further
      {{"X7", "", ""}, 3, "X8"},                                             // empty rows below are passed
      {{"", ""}, 2, "2"},                                                    // no code at all
      {{"K09", "K10", "K11", "K12", ""}, 5, "K13"},                          // the last code, not the largest
      {{"Q5", "Q6", "Q7", "Q1", ""}, 5, "Q8"},                               // Q1 -> Q5, Q6, Q7 shown
  };
  for (const Case& c : cases)
    EXPECT_EQ(K_CDimNewRowCode(Views(c.codes), c.rows), c.expected) << c.codes.front() << " rows " << c.rows;
}

TEST(CDimDuplicates, FindsTheFirstPairOfEqualCodes) {
  struct Case {
    std::vector<std::string> codes;
    int32_t i, j;  // -1: none
  };
  const Case cases[] = {
      {{"a", "b", "a", "b"}, 0, 2},
      {{"a", "b", "b", "a"}, 0, 3},  // the smallest first row wins over a closer pair
      {{"x", "y", "y", "y"}, 1, 2},
      {{"a", "A", "a "}, -1, -1},    // exact comparison: case and blanks count
      {{"only"}, -1, -1},
      {{}, -1, -1},
  };
  for (const Case& c : cases) {
    int32_t i = 7, j = 7;
    EXPECT_EQ(K_FindDupCDimCode(Views(c.codes), i, j), c.i >= 0);
    if (c.i >= 0) {
      EXPECT_EQ(i, c.i);
      EXPECT_EQ(j, c.j);
    }
  }
}

TEST(CDimNewOrder, RowsKeepTheirElementOrTakeTheOneWhoseCodeTheyCarry) {
  const std::vector<std::string> old = {"A", "B", "C", "B"};
  struct Case {
    std::vector<int32_t> oldInds;
    std::vector<std::string> codes;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {{0, 1, 2}, {"A", "B2", "C"}, {0, 1, 2}},       // an edited code keeps the element
      {{0, 1, 2}, {"A", "C", "X"}, {0, 2, 2}},        // a row giving another element's code is it
      {{-1, 0}, {" C ", "Y"}, {2, 0}},                // an added row with an existing (trimmed) code
      {{-1, 9, -5}, {"N1", "N2", "N3"}, {-1, -1, -1}},  // new rows; indices outside the dimension
      {{0}, {"B"}, {3}},                              // the last element with the code wins
  };
  for (const Case& c : cases) EXPECT_EQ(K_BuildCDimNewOrder(c.oldInds, Views(c.codes), old), c.expected);
}

struct CDimStore : DimensionArchive {
  p3::BatchMessageUi ui;
  std::vector<std::string> log;
  std::optional<p3test::HooksScope<p3::TMessageLogHooks>> prev;
  std::optional<p3test::HooksScope<p3::TMessageHooks>> messages;
  void SetUp() override {
    DimensionArchive::SetUp();
    prev.emplace(p3::SetMessageLogHooks, p3::TMessageLogHooks{[this](const std::string& l) { log.push_back(l); }});
    messages.emplace(p3::SetMessageHooks, ui.Hooks());
  }
  void TearDown() override {
    messages.reset();
    prev.reset();
    DimensionArchive::TearDown();
  }
  TK_CDimStoreResult Store(const std::vector<TK_CDimEditRow>& rows, std::string& err) {
    return K_StoreCDimRows(D, rows, err, [](const std::string& code, int32_t i, int32_t j) {
      return code + "@" + std::to_string(i) + "," + std::to_string(j);
    });
  }
  std::vector<TK_CDimEditRow> WithoutMiddle() {
    std::vector<TK_CDimEditRow> rows = K_CDimEditRows(D);
    rows.erase(rows.begin() + 1);
    return rows;
  }
};

TEST_F(CDimStore, DeletingAnElementAskedYesDropsItFromListsAndBlocks) {
  ui.PushAnswer(p3::mrYes);
  std::string err;
  ASSERT_EQ(Store(WithoutMiddle(), err), K_cdsOK) << err;
  EXPECT_EQ(Codes(D), (std::vector<std::string>{"R1", "R3"}));
  EXPECT_EQ(Ints(S1->R.get()), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(Doubles(Blk->R.get()), (std::vector<double>{10, 12}));
  EXPECT_EQ(Ints(D->GetFullCSDim()->R.get()), (std::vector<int32_t>{0, 1}));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(p3::Ru("Исключать ли данные, соответствующие удаленным элементам измерения?")),
            std::string::npos);
}

TEST_F(CDimStore, DeletingAnElementAskedNoLeavesMinusOneInListsAndCutsTheFullAxisOnly) {
  ui.PushAnswer(p3::mrNo);
  std::string err;
  ASSERT_EQ(Store(WithoutMiddle(), err), K_cdsOK) << err;
  EXPECT_EQ(Ints(S1->R.get()), (std::vector<int32_t>{1, -1, 0}));
  EXPECT_EQ(Doubles(Blk->R.get()), (std::vector<double>{10, 12}));
}

TEST_F(CDimStore, EditedCodesKeepTheDataAndBorrowedCodesMapTheRow) {
  std::vector<TK_CDimEditRow> rows = K_CDimEditRows(D);
  rows[0].Code = " N1 ";  // edited: still element 0, stored trimmed
  rows[2].Code = "R2";    // the code of element 1: this row is element 1 now
  rows[1].Code = "M";     // element 1's row gets a new code: a new element
  rows[1].OldInd = -1;
  ui.PushAnswer(p3::mrYes);  // element 2 is no longer named
  std::string err;
  ASSERT_EQ(Store(rows, err), K_cdsOK) << err;
  EXPECT_EQ(Codes(D), (std::vector<std::string>{"N1", "M", "R2"}));
  // the block's rows follow their elements: 0 stays, 1 moves to row 2, row 1 is new
  const std::vector<double> v = Doubles(Blk->R.get());
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[2], 11);
  // S1 = [2, 1, 0]: element 2 is gone, element 1 is now 2
  EXPECT_EQ(Ints(S1->R.get()), (std::vector<int32_t>{2, 0}));
}

TEST_F(CDimStore, DuplicatesAndAnEmptyGridChangeNothing) {
  std::vector<TK_CDimEditRow> rows = K_CDimEditRows(D);
  rows[2].Code = "R1";
  std::string err;
  EXPECT_EQ(Store(rows, err), K_cdsDuplicate);
  EXPECT_EQ(err, "R1@1,3");
  EXPECT_EQ(Store({}, err), K_cdsEmpty);
  EXPECT_EQ(err, p3::Ru("Создание пустого измерения недопустимо"));
  EXPECT_EQ(Codes(D), (std::vector<std::string>{"R1", "R2", "R3"}));
  EXPECT_EQ(Ints(S1->R.get()), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(Doubles(Blk->R.get()), (std::vector<double>{10, 11, 12}));
  EXPECT_TRUE(log.empty());  // no question was asked
}

}  // namespace
