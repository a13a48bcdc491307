// Record arrays: ownership, shape, element operations, matrices, copies.
#include "tree/record_array.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "tree/compare.h"
#include "types_fixture.h"

namespace {


// Integer array from values, and its contents back.
TK_RArray* Ints(std::initializer_list<int32_t> v) {
  // A new array has RefCounter 0, which already stands for one holder. The caller owns the result
  // and ends it with a single ARelease.
  auto* a = new TK_RArray(int32_t(v.size()), kInt);
  int32_t i = 0;
  for (int32_t x : v) a->At<int32_t>(i++) = x;
  return a;
}
std::vector<int32_t> Vals(const TK_RArray* a) {
  std::vector<int32_t> r;
  for (int32_t i = 0; i < a->ElemCount; ++i) r.push_back(a->At<int32_t>(i));
  return r;
}
// Each element is a slot holding a counted string reference, so it is filled through PutSlotText,
// not by a plain write through At.
TK_RArray* Strs(std::initializer_list<const char*> v) {
  auto* a = new TK_RArray(int32_t(v.size()), kStr);
  int32_t i = 0;
  for (const char* s : v) PutSlotText(a->ElemPtr(i++), s);
  return a;
}
std::vector<std::string> Texts(const TK_RArray* a) {
  std::vector<std::string> r;
  for (int32_t i = 0; i < a->ElemCount; ++i) r.push_back(SlotText(a->ElemPtr(i)));
  return r;
}
// Every byte past the elements up to the capacity is zero.
bool SpareIsZero(const TK_RArray* a) {
  // Offsets run from the attributes block because the capacity covers attributes and elements
  // together. Ten integers without attributes in 48 bytes of capacity would leave bytes 40 to 47
  // to check.
  const uint8_t* b = static_cast<const uint8_t*>(a->AttrsPtr());
  for (int32_t i = a->AttrsSize + a->ElemCount * a->ElemSize; i < a->Capacity(); ++i)
    if (b[i]) return false;
  return true;
}

using Strings = std::vector<std::string>;
using IntsV = std::vector<int32_t>;

TEST_F(TypesTest, NullArrayBehavesAsEmpty) {
  const TK_RArray* n = nullptr;
  EXPECT_EQ(TK_RArray::ALength(n), 0);
  EXPECT_EQ(TK_RArray::AHigh(n), -1);
  // The column count is the highest column index plus one, so even a null array has one column,
  // while its row count is zero.
  EXPECT_EQ(TK_RArray::AColCount(n), 1);
  EXPECT_EQ(TK_RArray::ARowCount(n), 0);
  EXPECT_EQ(TK_RArray::FirstElemPtr(n), nullptr);
  EXPECT_EQ(TK_RArray::ElemType(n), TK_SPLDataType(0, 0));
  EXPECT_EQ(TK_RArray::ArrayType(n), TK_SPLDataType(0, 0));
  EXPECT_EQ(TK_RArray::AAddRef(nullptr), nullptr);
  TK_RArray::ARelease(nullptr);
  // Two nulls are equal, but null differs from an existing array of no elements, although both
  // have length 0.
  EXPECT_TRUE(TK_RArray::CompareWith(nullptr, nullptr));
  TK_RArray* a = Ints({});
  EXPECT_FALSE(TK_RArray::CompareWith(a, nullptr));
  EXPECT_FALSE(TK_RArray::CompareWith(nullptr, a));
  TK_RArray::ARelease(a);
}

TEST_F(TypesTest, CreateEmptyAndWithAttributes) {
  TK_RArray* a = new TK_RArray(0, kInt);
  EXPECT_EQ(a->FirstElemPtr(), nullptr);
  // Index -1 addresses the attributes block. This array has none, so the answer is null, just as
  // for index 0, which is not below the count.
  EXPECT_EQ(a->ElemPtr(-1), nullptr);
  EXPECT_EQ(a->ElemPtr(0), nullptr);
  EXPECT_EQ(a->ElemSize, 4);
  TK_RArray::ARelease(a);

  TK_UDFieldsDescr* at = Type("TA", {{"Name", kStr}, {"N", kInt}});
  TK_UDFieldsDescr* cx = Type("TCx", {{"#", T(at)}, {"##", {K_isDouble, 0}}}, K_fdtArray);
  TK_RArray* b = new TK_RArray(0, T(cx));
  // A 4-byte string slot plus a 4-byte integer make the 8 bytes of attributes.
  EXPECT_EQ(b->AttrsSize, 8);
  EXPECT_EQ(b->ElemSize, 8);
  EXPECT_NE(b->ElemPtr(-1), nullptr);
  EXPECT_EQ(b->ElemPtr(-1), b->AttrsPtr());
  // The buffer exists already, since it holds the attributes, yet there is no first element to
  // point to.
  EXPECT_EQ(b->FirstElemPtr(), nullptr);
  EXPECT_EQ(b->ElemType(), TK_SPLDataType(K_isDouble, 0));
  EXPECT_EQ(b->AttrsType(), T(at));
  EXPECT_EQ(b->ComplexType(), T(cx));
  // ArrayType is the complex type with flag 1 set; ComplexType returns the same type without it.
  EXPECT_EQ(b->ArrayType(), T(cx, 1));
  PutSlotText(b->AttrsPtr(), "attrs text");  // released with the array
  b->ASetLength(3);
  EXPECT_EQ(static_cast<uint8_t*>(b->ElemPtr(0)), static_cast<uint8_t*>(b->AttrsPtr()) + 8);
  TK_RArray::ARelease(b);
}

TEST_F(TypesTest, TwoHoldersShareOneArray) {
  TK_RArray* a = Strs({"x", "y"});
  EXPECT_EQ(TK_RArray::AAddRef(a), a);
  // RefCounter counts the holders beyond the first, so two holders read as 1 and the release that
  // finds 0 destroys the array.
  EXPECT_EQ(a->RefCounter, 1);
  TK_RArray::ARelease(a);
  EXPECT_EQ(a->RefCounter, 0);
  EXPECT_EQ(Texts(a), (Strings{"x", "y"})) << "alive after the first release";
  TK_RArray::ARelease(a);  // destroyed: the fixture sees no block left
}

TEST_F(TypesTest, SetLengthGrowsByCapacityRuleAndShrinkReleases) {
  TK_RArray* a = Ints({});
  // Capacity is in bytes, not elements: the 1000 integers below need at least 4000.
  int32_t reallocs = 0, lastCap = a->Capacity();
  for (int32_t i = 0; i < 1000; ++i) {
    // The result is the number of elements added, and 0 when the length shrinks or stays.
    EXPECT_EQ(a->ASetLength(i + 1), 1);
    a->At<int32_t>(i) = i;
    if (a->Capacity() != lastCap) ++reallocs, lastCap = a->Capacity();
  }
  // Fewer than 40 buffer changes over 1000 appends means that a reallocation must on average make
  // room for more than 25 elements.
  EXPECT_LT(reallocs, 40) << "appending one by one must not reallocate every time";
  EXPECT_GE(a->Capacity(), 4000);
  EXPECT_TRUE(SpareIsZero(a));
  EXPECT_EQ(a->ASetLength(10), 0);
  EXPECT_TRUE(SpareIsZero(a)) << "cut elements are zeroed";
  EXPECT_EQ(a->ASetLength(12), 2) << "grown back inside the room held";
  // The last two read 0 and not the old 10 and 11, because the shrink zeroed what it cut. Growing
  // within the held buffer relies on that.
  EXPECT_EQ(Vals(a), (IntsV{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}));
  EXPECT_EQ(a->ASetLength(10), 0);
  // With ten elements held, the negative count drops the spare room: 10 * 4 bytes gives the 40
  // checked below.
  EXPECT_EQ(a->ASetLength(-10), 0);
  EXPECT_EQ(a->Capacity(), 40) << "a count <= 0 asks for an exact buffer";
  EXPECT_EQ(a->ASetLength(0), 0);
  EXPECT_EQ(a->Capacity(), 0);
  EXPECT_EQ(a->ASetLength(3), 3);
  EXPECT_EQ(Vals(a), (IntsV{0, 0, 0})) << "new elements are zero";
  // This many 4-byte elements would need about 8.6 billion bytes, far past what a 32-bit size can
  // express.
  EXPECT_THROW(a->ASetLength(INT32_MAX), p3::EIntOverflow);
  EXPECT_EQ(a->ElemCount, 3) << "a failed resize leaves the array as it was";
  TK_RArray::ARelease(a);

  // Strings cut by a shrink are released at once.
  TK_RArray* s = Strs({"one", "two", "three", "four"});
  // Taken after the four strings exist, so the drop of exactly three below counts only the cut
  // strings. The array's own block has to stay in place.
  uint64_t live = p3::HeapGetStats().liveBlocks;
  s->ASetLength(1);
  EXPECT_EQ(p3::HeapGetStats().liveBlocks, live - 3);
  EXPECT_EQ(Texts(s), Strings{"one"});
  EXPECT_EQ(s->ASetLength(2), 1);
  EXPECT_EQ(Texts(s), (Strings{"one", ""}));
  TK_RArray::ARelease(s);

  // An untyped array's bytes are not freed as strings.
  TK_RArray* u = new TK_RArray(0, TK_SPLDataType(0, 0));
  EXPECT_EQ(u->ElemSize, 4);
  u->ASetLength(4);
  // If untyped elements were treated as string slots, the shrink to one element would try to
  // release these numbers as references.
  for (int32_t i = 0; i < 4; ++i) u->At<int32_t>(i) = 0x7FFF0000 + i;  // not heap references
  u->ASetLength(1);
  EXPECT_EQ(u->At<int32_t>(0), 0x7FFF0000);
  TK_RArray::ARelease(u);
}

TEST_F(TypesTest, ElementsOfSizeZeroHoldNothing) {
  // "NoData" elements take no bytes: the array has no buffer, and freeing,
  // clearing, shrinking and releasing it touch none
  TK_RArray* a = new TK_RArray(3, TK_SPLDataType(K_isNoData, 0));
  EXPECT_EQ(a->ElemSize, 0);
  EXPECT_EQ(a->ElemCount, 3);
  a->FreeElems(0, 3);
  a->ClearElems(0, 2);
  // Only the count changes here, from 3 to 2. It cannot be worked out from the buffer size when
  // elements take no bytes.
  a->DeleteElems(0, 1);
  EXPECT_EQ(a->ElemCount, 2);
  a->ASetLength(5);
  a->ASetLength(1);
  EXPECT_EQ(a->ElemCount, 1);
  TK_RArray::ARelease(a);
}

TEST_F(TypesTest, InsertDeleteMoveElements) {
  struct MoveRow {
    // dst is the index where the block starts after the move: {3, 0, 1} takes the 1 from the front
    // and leaves it at index 3. The whole block must fit, so {4, 0, 2} is refused because 4 + 2
    // exceeds 5.
    int32_t dst, src, count;
    IntsV want;
  } moves[] = {
      {0, 3, 1, {4, 1, 2, 3, 5}}, {3, 0, 1, {2, 3, 4, 1, 5}}, {0, 3, 2, {4, 5, 1, 2, 3}},
      {1, 0, 2, {3, 1, 2, 4, 5}}, {4, 0, 2, {1, 2, 3, 4, 5}},  // out of bounds: nothing
      {2, 2, 1, {1, 2, 3, 4, 5}}, {0, 1, 0, {1, 2, 3, 4, 5}}, {-1, 1, 1, {1, 2, 3, 4, 5}},
  };
  for (const MoveRow& m : moves) {
    TK_RArray* a = Ints({1, 2, 3, 4, 5});
    a->MoveElems(m.dst, m.src, m.count);
    EXPECT_EQ(Vals(a), m.want) << m.dst << " " << m.src << " " << m.count;
    EXPECT_TRUE(SpareIsZero(a));
    TK_RArray::ARelease(a);
  }
  struct InsRow {
    // An index of -1 or one past the end appends, as with 9 in an array of three. A count of 0
    // changes nothing.
    int32_t ind, count;
    IntsV want;
  } ins[] = {
      {1, 2, {1, 0, 0, 2, 3}}, {0, 1, {0, 1, 2, 3}}, {3, 1, {1, 2, 3, 0}},
      {-1, 2, {1, 2, 3, 0, 0}}, {9, 1, {1, 2, 3, 0}}, {1, 0, {1, 2, 3}},
  };
  for (const InsRow& r : ins) {
    TK_RArray* a = Ints({1, 2, 3});
    a->InsertElems(r.ind, r.count);
    EXPECT_EQ(Vals(a), r.want) << r.ind << " " << r.count;
    TK_RArray::ARelease(a);
  }
  struct DelRow {
    // A count of -1 deletes through to the end and a count that is too large is cut to what
    // remains. A start index of -1 or equal to the element count deletes nothing.
    int32_t ind, count;
    IntsV want;
  } dels[] = {
      {1, 2, {1, 4, 5}}, {0, 1, {2, 3, 4, 5}}, {3, -1, {1, 2, 3}}, {4, 5, {1, 2, 3, 4}},
      {5, 1, {1, 2, 3, 4, 5}}, {-1, 1, {1, 2, 3, 4, 5}}, {0, -1, {}},
  };
  for (const DelRow& r : dels) {
    TK_RArray* a = Ints({1, 2, 3, 4, 5});
    a->DeleteElems(r.ind, r.count);
    EXPECT_EQ(Vals(a), r.want) << r.ind << " " << r.count;
    EXPECT_TRUE(SpareIsZero(a));
    TK_RArray::ARelease(a);
  }
  // Strings: inserted places are empty, deleted ones released, moved ones kept once.
  TK_RArray* s = Strs({"a", "b", "c", "d", "e"});
  s->InsertElems(1, 2);
  EXPECT_EQ(Texts(s), (Strings{"a", "", "", "b", "c", "d", "e"}));
  // Indexes refer to the array as it stands after the insertion, where "d" and "e" are at 5 and 6.
  s->MoveElems(0, 5, 2);
  EXPECT_EQ(Texts(s), (Strings{"d", "e", "a", "", "", "b", "c"}));
  s->DeleteElems(2, 3);
  EXPECT_EQ(Texts(s), (Strings{"d", "e", "b", "c"}));
  TK_RArray::ARelease(s);
}

TEST_F(TypesTest, RangesClearFreeAndSetElems) {
  TK_RArray* a = Ints({1, 2, 3, 4});
  int32_t c = -1;
  // The count is passed by reference and corrected in place: -1 means up to the end, so 4 - 1 = 3.
  // The 10 asked from index 2 below is cut to 4 - 2 = 2.
  EXPECT_TRUE(a->CheckElemsRange(1, c));
  EXPECT_EQ(c, 3);
  c = 10;
  EXPECT_TRUE(a->CheckElemsRange(2, c));
  EXPECT_EQ(c, 2);
  c = 1;
  // A start outside the array returns false and sets the count to -1. An index equal to the
  // element count is outside too.
  EXPECT_FALSE(a->CheckElemsRange(-1, c));
  EXPECT_EQ(c, -1);
  c = 1;
  EXPECT_FALSE(a->CheckElemsRange(4, c));
  a->ClearElems(1, 1);
  EXPECT_EQ(Vals(a), (IntsV{1, 0, 3, 4}));
  a->ClearElems(2, -1, false);  // reaches the end: the count is cut
  EXPECT_EQ(a->ElemCount, 2);
  TK_RArray::ARelease(a);

  // Numbers set from one value or from a run of values, cut at the end; a
  // run read from the array itself is copied element by element, forward.
  struct Set { bool same; int32_t src, ind, count; IntsV want; } sets[] = {
      {true, -1, 1, -1, {1, 7, 7, 7, 7}}, {false, -1, 3, 5, {1, 2, 3, 7, 8}},
      {false, 0, 1, 4, {1, 1, 1, 1, 1}},  {false, 2, 0, 3, {3, 4, 5, 4, 5}},
  };
  // Source values for the rows whose src is -1; the other rows read from the element of the array
  // with index src.
  const int32_t run[] = {7, 8, 9};
  for (const Set& k : sets) {
    TK_RArray* n = Ints({1, 2, 3, 4, 5});
    // Forward copying decides the overlapping rows. With source 0 and target 1 each step reads the
    // 1 just written, so the result is all ones, where a buffered copy would give 1 1 2 3 4. With
    // source 2 and target 0 the reads stay ahead of the writes and give 3 4 5.
    n->SetElems(k.src < 0 ? static_cast<const void*>(run) : n->ElemPtr(k.src), k.same, k.ind, k.count);
    EXPECT_EQ(Vals(n), k.want) << k.same << " " << k.src << " " << k.ind;
    TK_RArray::ARelease(n);
  }
  TK_RArray* d = new TK_RArray(3, TK_SPLDataType(K_isTDPoint, 0));
  const double pt[2] = {1.5, -2};
  d->SetElems(pt, true, 0, -1);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(d->ElemPtr(i), pt, 16), 0) << i;
  TK_RArray::ARelease(d);

  TK_RArray* s = Strs({"a", "b", "c"});
  int32_t one = 0;
  (void)one;
  // The test holds one reference itself. Setting elements 1 and 2 adds one each, which makes the 3
  // checked below.
  p3::HRef v = p3::hstr::New("v", 1);
  s->SetElems(&v, true, 1, -1);
  EXPECT_EQ(Texts(s), (Strings{"a", "v", "v"}));
  EXPECT_EQ(p3::hstr::Refs(v), 3);
  // Freeing empties the slots but keeps the element count. Element 1 gives back its reference to
  // "v", so 3 becomes 2.
  s->FreeElems(0, 2);
  EXPECT_EQ(Texts(s), (Strings{"", "", "v"}));
  EXPECT_EQ(p3::hstr::Refs(v), 2);
  p3::hstr::Release(v);
  TK_RArray::ARelease(s);
}

TEST_F(TypesTest, FilledLengthWritesEveryElementAndClearsTheSpareRoom) {
  // Free blocks of every small size left full of 0xA5, so that an element
  // the fill skips or spare room it leaves uncleared shows.
  {
    std::vector<void*> dirty;
    for (size_t n = 8; n <= 8192; n += 8) {
      void* b = p3::HeapAlloc(n);
      std::memset(b, 0xA5, n);
      dirty.push_back(b);
    }
    // The blocks are freed only after every size has been taken. Freeing inside the loop could
    // hand the same memory out again and leave fewer dirty blocks behind.
    for (void* b : dirty) p3::HeapFree(b);
  }
  TK_UDFieldsDescr* at = Type("TFillA", {{"N", kInt}});
  TK_UDFieldsDescr* cx = Type("TFillCx", {{"#", T(at)}, {"##", kDbl}}, K_fdtArray);
  // Each case uses only the first ElemSize bytes, for example 8 for a double. The values are
  // distinct and nonzero, so a skipped or shifted byte shows against both the zeros and the 0xA5
  // filling.
  const uint8_t v32[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  struct Case {
    TK_SPLDataType type;
    int32_t had, count;  // elements before the fill (zero), the length asked
  } cases[] = {
      {kDbl, 0, 177},  {kDbl, 0, 1},     {kDbl, 0, 1000},  {kInt, 0, 5},
      {TK_SPLDataType(K_isTDPoint, 0), 0, 33},             {TK_SPLDataType(K_isTDRect, 0), 0, 7},
      {TK_SPLDataType(K_isByte, 0), 0, 13},                {T(cx), 0, 177},
      {kDbl, 4, 9},    {kDbl, 9, 4},     {kDbl, 0, 0},     {kDbl, 0, -3},
  };
  for (const Case& k : cases) {
    TK_RArray* a = new TK_RArray(k.had, k.type);
    const bool attrs = a->AttrsSize > 0;
    if (attrs) *static_cast<int32_t*>(a->AttrsPtr()) = 77;
    // The fill covers old elements as well as added ones: with 4 zero elements before and 9 asked,
    // the first four must also take the value.
    a->ASetLengthFilled(k.count, v32);
    const int32_t n = std::max(k.count, 0);
    // The test stops here on a wrong count, because the loop below would otherwise compare through
    // the null pointer that ElemPtr gives for a missing element.
    ASSERT_EQ(a->ElemCount, n) << k.type.TypeCode << " " << k.count;
    for (int32_t i = 0; i < n; ++i)
      ASSERT_EQ(std::memcmp(a->ElemPtr(i), v32, size_t(a->ElemSize)), 0) << k.type.TypeCode << " element " << i;
    EXPECT_TRUE(SpareIsZero(a)) << k.type.TypeCode << " " << k.count;
    if (attrs) {
      EXPECT_EQ(*static_cast<int32_t*>(a->AttrsPtr()), 77) << "the attributes stay";
    }
    TK_RArray::ARelease(a);
  }

  // Strings: each element a counted copy of the one given.
  TK_RArray* s = new TK_RArray(0, kStr);
  p3::HRef v = p3::hstr::New("v", 1);
  s->ASetLengthFilled(3, &v);
  EXPECT_EQ(Texts(s), (Strings{"v", "v", "v"}));
  // One reference belongs to the test and three to the elements. The array gives its three back
  // when it is released.
  EXPECT_EQ(p3::hstr::Refs(v), 4);
  TK_RArray::ARelease(s);
  p3::hstr::Release(v);

  // A length past the limit raises before anything changes: no element, no
  // buffer, nothing left in the heap (the fixture's check).
  TK_RArray* big = new TK_RArray(0, kDbl);
  const double one = 1;
  // INT32_MAX / 4 is 536870911, and times 8 bytes that is 4294967288. In signed 32-bit arithmetic
  // the product would wrap to -8, so the limit must be checked before the size is used.
  EXPECT_THROW(big->ASetLengthFilled(INT32_MAX / 4, &one), p3::EIntOverflow);
  EXPECT_EQ(big->ElemCount, 0);
  EXPECT_EQ(big->Capacity(), 0);
  big->ASetLengthFilled(2, &one);
  EXPECT_EQ(big->At<double>(1), 1);
  TK_RArray::ARelease(big);
}

TEST_F(TypesTest, MatrixShapeAccessAndTransposition) {
  TK_RArray* m = Ints({1, 2, 3, 4, 5, 6});
  // HighColumn is the index of the last column, not a count. The row count follows from the
  // length: 6 / 2 = 3.
  m->HighColumn = 1;  // 2 columns, 3 rows: 1 2 / 3 4 / 5 6
  EXPECT_EQ(m->AColCount(), 2);
  EXPECT_EQ(m->ARowCount(), 3);
  // The arguments are column, then row, and elements lie row by row: 1 + 2 * 2 = 5, which holds
  // the 6.
  EXPECT_EQ(*static_cast<int32_t*>(m->MatrElemPtr(1, 2)), 6);
  // Column 2 does not exist, although 2 + 0 * 2 is a valid element index. The column needs its own
  // check, or the call would reach into the next row.
  EXPECT_EQ(m->MatrElemPtr(2, 0), nullptr);
  EXPECT_EQ(m->MatrElemPtr(0, 3), nullptr) << "index equal to the count";
  EXPECT_EQ(m->MatrElemPtr(-1, 0), nullptr);
  // The index wraps around the length: 7 modulo 6 is 1.
  EXPECT_EQ(*static_cast<int32_t*>(m->ElemPtrCyclic(7)), 2);
  m->TranspMatrix();
  EXPECT_EQ(m->AColCount(), 3);
  EXPECT_EQ(Vals(m), (IntsV{1, 3, 5, 2, 4, 6}));
  m->TranspMatrix();
  EXPECT_EQ(Vals(m), (IntsV{1, 2, 3, 4, 5, 6}));

  m->InsertCols(1, 1);  // 1 0 2 / 3 0 4 / 5 0 6
  EXPECT_EQ(Vals(m), (IntsV{1, 0, 2, 3, 0, 4, 5, 0, 6}));
  // A column index of -1 appends on the right of each row, as -1 does for elements.
  m->InsertCols(-1, 1);
  EXPECT_EQ(Vals(m), (IntsV{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}));
  // This leaves 1 2 0 / 3 4 0 / 5 6 0. The next call asks for five columns from index 2 and is cut
  // to the one that is there.
  m->DeleteCols(1, 1);
  m->DeleteCols(2, 5);
  EXPECT_EQ(m->AColCount(), 2);
  EXPECT_EQ(Vals(m), (IntsV{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(SpareIsZero(m));
  // One row is two elements here, so two zeros go in at element index 2.
  m->InsertRows(1, 1);
  EXPECT_EQ(Vals(m), (IntsV{1, 2, 0, 0, 3, 4, 5, 6}));
  m->DeleteRows(0, 2);
  EXPECT_EQ(Vals(m), (IntsV{3, 4, 5, 6}));
  // Values keep their column and row, not their linear position: 3 4 / 5 6 becomes 3 4 0 / 5 6 0 /
  // 0 0 0.
  m->ASetColsRows(3, 3);
  EXPECT_EQ(Vals(m), (IntsV{3, 4, 0, 5, 6, 0, 0, 0, 0}));
  m->ASetColsRows(1, 2);
  EXPECT_EQ(Vals(m), (IntsV{3, 5}));
  // Zero columns empty the array, whatever the row count, and the column count falls back to 1,
  // the smallest shape an array has.
  m->ASetColsRows(0, 5);
  EXPECT_EQ(m->AColCount(), 1);
  EXPECT_EQ(m->ElemCount, 0);
  TK_RArray::ARelease(m);

  // One row or one column: only the column count changes.
  TK_RArray* r = Ints({1, 2, 3});
  r->HighColumn = 2;
  r->TranspMatrix();
  EXPECT_EQ(r->AColCount(), 1);
  EXPECT_EQ(Vals(r), (IntsV{1, 2, 3}));
  r->ASetLength(0);
  // An empty array has no rows, so a plain swap of rows and columns would give zero columns. The
  // count must stay at 1.
  r->TranspMatrix();
  EXPECT_EQ(r->AColCount(), 1);
  TK_RArray::ARelease(r);

  // Strings in a matrix survive column and row operations without leaks.
  TK_RArray* s = Strs({"a", "b", "c", "d"});
  s->HighColumn = 1;
  s->DeleteCols(0, 1);
  EXPECT_EQ(Texts(s), (Strings{"b", "d"}));
  s->InsertCols(0, 1);
  // Before this the rows are "" b / "" d, so the transposition brings the two empty strings into
  // the first row.
  s->TranspMatrix();
  EXPECT_EQ(Texts(s), (Strings{"", "", "b", "d"}));
  s->DeleteRows(1);
  EXPECT_EQ(Texts(s), (Strings{"", ""}));
  TK_RArray::ARelease(s);
}

TEST_F(TypesTest, ReorderRowsAndColumnsByIndexLists) {
  const int32_t newToOld[] = {2, 7, 0};
  TN_IArray src, freeI, init;
  // Old index 7 lies outside the three old rows, so new row 1 gets source -1 and goes into the
  // list to initialise. Old row 1 is named nowhere and goes into the list to free.
  K_BuildReorderInds(3, newToOld, 3, src, freeI, init);
  EXPECT_EQ(std::vector<int32_t>(src.begin(), src.end()), (IntsV{2, -1, 0}));
  EXPECT_EQ(std::vector<int32_t>(freeI.begin(), freeI.end()), (IntsV{1}));
  EXPECT_EQ(std::vector<int32_t>(init.begin(), init.end()), (IntsV{1}));

  // The lambda captures nothing, so its counter must be static. It is reset by hand so that a
  // repeated run of the test starts from zero.
  static int32_t initCalls;
  initCalls = 0;
  K_RegRAInitFunc("String", [](TK_RArray* a, int32_t ind, int32_t count) {
    for (int32_t i = ind; i < ind + count; ++i) PutSlotText(a->ElemPtr(i), "new");
    ++initCalls;
  });
  TK_RArray* s = Strs({"a", "b", "c", "d", "e", "f"});
  s->HighColumn = 1;  // rows: a b / c d / e f
  // The lists hold row numbers, which the call turns into element ranges. New row 1 covers
  // elements 2 and 3, and the registered function fills both in one call.
  s->ReorderRows(src.data(), 3, freeI.data(), freeI.Length(), init.data(), init.Length());
  EXPECT_EQ(Texts(s), (Strings{"e", "f", "new", "new", "a", "b"}));
  EXPECT_EQ(initCalls, 1);
  // Index 5 names no old column, so the third new column stays empty, as no initialisation list is
  // passed.
  const int32_t cols[] = {1, 1, 5};  // a column taken twice: the second is a counted copy
  TK_RArray* t = Strs({"a", "b", "c", "d"});
  t->HighColumn = 1;
  t->ReorderCols(cols, 3, nullptr, 0, nullptr, 0);  // column 0 listed nowhere: freed all the same
  EXPECT_EQ(t->AColCount(), 3);
  EXPECT_EQ(Texts(t), (Strings{"b", "b", "", "d", "d", ""}));
  EXPECT_EQ(p3::hstr::Refs(K_LoadRef(t->ElemPtr(0))), 2);
  const int32_t rowsTwice[] = {1, 1, 0};
  t->ReorderRows(rowsTwice, 3, nullptr, 0, nullptr, 0);
  EXPECT_EQ(Texts(t), (Strings{"d", "d", "", "d", "d", "", "b", "b", ""}));
  // Row 1 already held "d" in two columns. Taking that row twice gives 2 * 2 = 4 references to one
  // string.
  EXPECT_EQ(p3::hstr::Refs(K_LoadRef(t->ElemPtr(0))), 4);
  // An empty source list names no old element, so each one is freed and the length becomes 0.
  t->ReorderElems(nullptr, 0, nullptr, 0, nullptr, 0);
  EXPECT_EQ(t->ElemCount, 0);
  TK_RArray::ARelease(t);
  TK_RArray::ARelease(s);
}

TEST_F(TypesTest, CompareWithReportsDifferencesUnderPath) {
  K_CompareLogLimit = 10;
  K_CompareLog();
  TK_RArray* a = Strs({"x", "b", "c"});
  TK_RArray* b = Strs({"y", "b", "c"});
  TK_RArray* c = Strs({"y", "b"});
  TK_RArray* d = Ints({1, 2, 3});
  EXPECT_FALSE(a->CompareWith(b)) << "only the first element differs";
  EXPECT_TRUE(b->CompareWith(b));
  EXPECT_FALSE(a->CompareWith(b, "P", K_cmpReport));
  EXPECT_FALSE(b->CompareWith(c, "P", K_cmpReport));
  EXPECT_FALSE(a->CompareWith(d, "P", K_cmpReport));
  ASSERT_NE(K_CompareLogList, nullptr);
  // Only the three calls with a path and K_cmpReport add lines. An element difference carries its
  // index after the path, while a different length or element type is reported for the array
  // itself.
  EXPECT_EQ(K_CompareLogList->Text(), "\"P[0]\" not equal\r\nP ElemCount\r\nP DataType\r\n");
  for (TK_RArray* x : {a, b, c, d}) TK_RArray::ARelease(x);
  K_FreeCompareLog();
}

TEST_F(TypesTest, CopiesKeepShapeAndAttributes) {
  TK_UDFieldsDescr* at = Type("TA", {{"Name", kStr}});
  TK_UDFieldsDescr* cx = Type("TCx", {{"#", T(at)}, {"##", kStr}}, K_fdtArray);
  TK_RArray* src = new TK_RArray(4, T(cx));
  PutSlotText(src->AttrsPtr(), "head");
  for (int32_t i = 0; i < 4; ++i) PutSlotText(src->ElemPtr(i), std::string(1, char('a' + i)));
  src->HighColumn = 1;
  struct Row {
    // A count of -1 copies to the end. A start at or past the end, or below 0, copies no elements
    // but still brings the attributes.
    int32_t ind, count;
    Strings want;
  } rows[] = {{0, -1, {"a", "b", "c", "d"}}, {1, 2, {"b", "c"}}, {4, -1, {}}, {9, 1, {}}, {-1, 1, {}}};
  for (const Row& r : rows) {
    TK_RArray* c = K_RCreateCopy(src, 0, r.ind, r.count);
    ASSERT_NE(c, nullptr) << "with attributes a copy always exists";
    EXPECT_EQ(Texts(c), r.want);
    EXPECT_EQ(SlotText(c->AttrsPtr()), "head");
    // The column count is carried over even when the copy holds no elements.
    EXPECT_EQ(c->AColCount(), 2);
    EXPECT_EQ(c->ComplexType(), T(cx));
    TK_RArray::ARelease(c);
  }
  TK_RArray* plain = Ints({1, 2});
  // Without attributes, a start past the end gives no array. A start equal to the count, as below,
  // still gives an empty one.
  EXPECT_EQ(K_RCreateCopy(plain, 0, 3, 1), nullptr);
  EXPECT_EQ(K_RCreateCopy(nullptr), nullptr);
  TK_RArray* empty = K_RCreateCopy(plain, 0, 2, 1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->ElemCount, 0);
  TK_RArray::ARelease(empty);
  // A variable replaced by a copy of itself.
  p3::HRef slot = p3::HeapRef(plain);
  // The source is the very array the slot owns, so the copy must be made before the old array is
  // released. Afterwards plain no longer exists and only the slot may be used.
  K_RFreeAndCopy(&slot, plain, 0, 1);
  EXPECT_EQ(Vals(K_GetRArrayAt(&slot)), IntsV{2});
  TK_RArray::ARelease(K_GetRArrayAt(&slot));
  TK_RArray::ARelease(src);
}

TEST_F(TypesTest, CreateByTypeCodeModesAndNames) {
  // These codes give null and not an exception, unlike the unknown type name at the end of this
  // test.
  EXPECT_EQ(K_RCreateByTypeCode(3, 0, {24, 0}), nullptr);
  EXPECT_EQ(K_RCreateByTypeCode(3, 0, {0, 0}), nullptr);
  struct Row {
    // The low two bits of the mode replace bits 8 and 9 of the flags: mode 2 gives 0x200, and mode
    // 3 turns 0x100 into 0x300. Flag 0x001 is kept with mode 4 and dropped with modes 0 and 1.
    int32_t mode;
    uint32_t flags, want;
  } rows[] = {{0, 0x101, 0x000}, {4, 0x001, 0x001}, {1, 0x001, 0x100}, {2, 0, 0x200}, {3, 0x100, 0x300}};
  for (const Row& r : rows) {
    TK_RArray* a = K_RCreateByTypeCode(2, r.mode, {K_isInteger, r.flags});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ElemSType.TypeFlags, r.want) << r.mode;
    EXPECT_EQ(a->ElemCount, 2);
    TK_RArray::ARelease(a);
  }
  static int32_t inits;
  inits = 0;
  // The name is found without regard to case: registered here as "integer", asked for below as
  // "Integer".
  K_RegRAInitFunc("integer", [](TK_RArray* a, int32_t ind, int32_t count) {
    for (int32_t i = ind; i < ind + count; ++i) a->At<int32_t>(i) = 7;
    ++inits;
  });
  TK_RArray* b = K_RCreateByTypeName("Integer", 3);
  EXPECT_EQ(Vals(b), (IntsV{7, 7, 7}));
  // Only the two added elements are initialised, in one call. With the call made on creation that
  // gives the 2 counted below.
  EXPECT_EQ(b->ASetLengthInit(5), 2);
  EXPECT_EQ(Vals(b), (IntsV{7, 7, 7, 7, 7}));
  EXPECT_EQ(inits, 2);
  TK_RArray::ARelease(b);
  EXPECT_THROW(K_RCreateByTypeName("NoSuchType", 1), TK_SPLTypeNameError);
}

TEST_F(TypesTest, ChangingElementAndAttributeTypes) {
  TK_RArray* s = Strs({"a", "b"});
  s->SetElemType(kInt);  // other code: strings are freed first
  EXPECT_EQ(Vals(s), (IntsV{0, 0}));
  // This is the bit pattern of 1.0f. If the later change to float kept the bytes, the element
  // would read 1.0 and not 0.
  s->At<int32_t>(1) = 0x3F800000;
  s->SetElemType({K_isInteger, K_ffCountUDRef});  // same code and shape: the bytes stay
  EXPECT_EQ(s->At<int32_t>(1), 0x3F800000);
  s->SetElemType({K_isFloat, 0});  // another code: the elements are freed (zeroed) first
  EXPECT_EQ(s->At<float>(1), 0.0f);
  // The element size doubles while the count stays at 2, so the buffer has to grow with the type.
  s->SetElemType({K_isDouble, 0});
  EXPECT_EQ(s->ElemSize, 8);
  EXPECT_EQ(s->ElemCount, 2);
  TK_UDFieldsDescr* at = Type("TA", {{"Name", kStr}, {"V", kInt}});
  s->At<double>(0) = 1.5;
  EXPECT_FALSE(s->SetAttrsType(T(at)));
  EXPECT_EQ(s->AttrsSize, 8);
  EXPECT_EQ(s->At<double>(0), 1.5) << "elements move with the attributes block";
  PutSlotText(s->AttrsPtr(), "attr");
  // Dropping the attributes releases their string and moves the elements back to the front by 8
  // bytes. The room left behind must be zeroed, which the SpareIsZero check below confirms.
  EXPECT_TRUE(s->SetAttrsType({0, 0}));
  EXPECT_EQ(s->AttrsSize, 0);
  EXPECT_EQ(s->At<double>(0), 1.5);
  EXPECT_TRUE(SpareIsZero(s));
  TK_RArray::ARelease(s);
}

}  // namespace
