// Record-array values as string-list lines: replacing and appending lines,
// strides, index arrays with unassigned entries, and the count rules of a
// record array's field.
#include "codes/record_strings.h"

#include "space_fixture.h"
#include "tree/type_codes.h"

namespace {

// Turns int32 values into string-list lines through K_ValuesToStrings and K_RAFieldToStrings and
// compares the whole list with the expected texts. The first call reads a plain C array by a byte
// step; the second reads a record array by start and count. Every case writes into a list made
// inside the loop, so one case can't colour the next, while the input arrays are shared by the
// cases of a test.
struct RecordStrings : CSTypesTest {
  static TK_RArray* IntArray(const std::vector<int32_t>& v) {
    TK_RArray* a = K_RCreateByTypeCode(int32_t(v.size()), 0, TK_SPLDataType{K_isInteger, 0});
    for (size_t i = 0; i < v.size(); ++i) a->At<int32_t>(int32_t(i)) = v[i];
    return a;
  }
  static std::vector<std::string> Lines(const p3::TStringList& l) {
    std::vector<std::string> r;
    for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
    return r;
  }
  static p3::TStringList List(const std::vector<std::string>& v) {
    p3::TStringList l;
    for (const std::string& s : v) l.Add(s);
    return l;
  }
};

TEST_F(RecordStrings, ValuesReplaceExistingLinesAndAppendTheRest) {
  const int32_t vals[] = {10, 11, 12, 13, 14, 15};
  const int32_t pick[] = {5, -1, 0};
  struct Case {
    const char* what;
    int32_t first, step, count;
    const int32_t* inds;
    std::vector<std::string> expected;
  } cases[] = {
      {"lines 5 .. 9 of three lines are appended", 5, 4, 5, nullptr, {"a", "b", "c", "10", "11", "12", "13", "14"}},
      {"line 1 replaced, then appended", 1, 4, 3, nullptr, {"a", "10", "11", "12"}},
      {"every second value", 0, 8, 3, nullptr, {"10", "12", "14"}},
      {"through indexes; -1 gives an empty text", 0, 4, 3, pick, {"15", "", "10"}},
      {"nothing for count 0", 0, 4, 0, nullptr, {"a", "b", "c"}},
      {"nothing for a negative count", 0, 4, -2, nullptr, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    p3::TStringList l = List({"a", "b", "c"});
    // The step is in bytes: 4 moves by one int32 and 8 by two, so step 8 and count 3 read offsets
    // 0, 8 and 16, which hold 10, 12 and 14. With indexes, the entry picks the value: 5 gives 15.
    K_ValuesToStrings(l, c.first, vals, c.step, c.count, TK_SPLDataType{K_isInteger, 0}, c.inds, {}, 0);
    EXPECT_EQ(Lines(l), c.expected) << c.what;
  }
}

TEST_F(RecordStrings, FieldOfARecordArrayByStartCountAndIndexes) {
  TK_RArray* a = IntArray({20, 21, 22, 23, 24});
  TK_RArray* ix = IntArray({4, 0, -1, 9, 2});
  struct Case {
    const char* what;
    int32_t start, count;
    TK_RArray* inds;
    std::vector<std::string> expected;
  } cases[] = {
      {"start 2, count -1: elements 2, 3, 4", 2, -1, nullptr, {"22", "23", "24"}},
      {"count cut to the length", 3, 10, nullptr, {"23", "24"}},
      {"start at the end", 5, -1, nullptr, {}},
      {"through the index array from its entry 1", 1, -1, ix, {"20", "", "", "22"}},
      {"index array cut", 0, 2, ix, {"24", "20"}},
  };
  for (const Case& c : cases) {
    p3::TStringList l;
    // With an index array, start and count cut that array, not the elements: start 1 over {4, 0,
    // -1, 9, 2} leaves 0, -1, 9, 2. Both -1 and 9, which is past the five elements, give an empty
    // text.
    K_RAFieldToStrings(l, 0, a, c.start, c.count, c.inds, 0, {});
    EXPECT_EQ(Lines(l), c.expected) << c.what;
  }
  TK_RArray::ARelease(ix);
  TK_RArray::ARelease(a);
}

}  // namespace
