// The coded-object layer base, driven through the points layer: item
// records and the sentinel, empty items, codes and their runs, envelopes,
// copies and shared content, cloning with children, the code-space lookup
// and the statistics text against a golden.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "codes/data_space_fixture.h"
#include "geo/layer_codes.h"
#include "map_layer_fixture.h"
#include "platform/datetime.h"
#include "platform/format.h"

namespace {

using CodedLayer = MapLayerTest;


// Unpacks the item's code words into (dimension, value) pairs in their stored order, so a
// comparison with an expected list checks the order too. An item without codes gives n = 0 and the
// pointer is not read.
std::vector<std::pair<int32_t, int32_t>> CodesOf(const TN_UCObjLayer& l, int32_t item) {
  int32_t n;
  const int32_t* p = l.GetPItemCodes(item, n);
  std::vector<std::pair<int32_t, int32_t>> r;
  for (int32_t i = 0; i < n; ++i) r.push_back({N_CodeDim(p[i]), N_CodeValue(p[i])});
  return r;
}

// Packs the pairs in the order given and replaces the item's whole code list. An empty list takes
// all its codes away.
void SetCodes(TN_UCObjLayer& l, int32_t item, std::initializer_list<std::pair<int32_t, int32_t>> codes) {
  std::vector<int32_t> w;
  for (auto [d, c] : codes) w.push_back(N_PackCode(d, c));
  l.SetItemCodes(item, w.data(), int32_t(w.size()));
}

// Three one-point items (0, 0), (1, 1), (2, 2) with codes 10, 11, 12.
void FillThree(TN_UDPoints& p) {
  // Each item gets one element and one code of dimension 0, so item i starts at element i and code
  // i, and the sentinel, record 3, holds 3 for both. The index checks below rely on this.
  for (int i = 0; i < 3; ++i) p.AddOnePointItem({double(i), double(i)}, 10 + i);
}

// An item's extent is the distance from its record to the next one, which is why even an empty
// layer needs one closing record. That record is not an item: index 0 is refused here just like -1
// and 1.
TEST_F(CodedLayer, NewLayerHasOnlyItsSentinel) {
  Owned<TN_UDPoints> p;
  EXPECT_EQ(p->WrkNumItems, 0);
  EXPECT_EQ(p->CItems[0].FirstIndFlags, 0u);
  EXPECT_EQ(p->CItems[0].FirstCodeInd, 0);
  EXPECT_EQ(p->NumCodes(), 0);
  int32_t f, c;
  for (int32_t i : {-1, 0, 1}) EXPECT_NE(ErrorOf([&] { p->GetItemInds(i, f, c); }).find("Bad ItemInd"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { p->SetEmptyFlags(0, 1); }).find("Bad BegItemInd"), std::string::npos);
}

TEST_F(CodedLayer, AddItemCopiesTheSentinelAndClearsTheNewOnesFlags) {
  Owned<TN_UDPoints> p;
  FillThree(*p);
  // The sentinel is marked with an envelope and a flag bit so that the test can tell what AddItem
  // carries over when the record becomes a real item.
  p->CItems[3].EnvRect = {1, 2, 3, 4};
  p->CItems[3].FirstIndFlags |= 0x40000000;
  const int32_t item = p->AddItem();
  EXPECT_EQ(item, 3);
  EXPECT_EQ(p->WrkNumItems, 4);
  // The mask strips the flag byte, as the bit set above shares this word with the element index.
  EXPECT_EQ(p->CItems[3].FirstIndFlags & N_CItemIndMask, 3u);
  EXPECT_EQ(p->CItems[3].FirstCodeInd, 3);
  EXPECT_EQ(p->CItems[3].EnvRect, (TFRect{1, 2, 3, 4}));
  int32_t f, c;
  p->GetItemInds(3, f, c);
  // Records 3 and 4 both start at element 3, so the new item is empty until elements are appended.
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(CodesOf(*p, 3).empty());
  EXPECT_EQ(p->CItems[4].FirstIndFlags, 3u);  // flag byte clear
  EXPECT_EQ(p->CItems[4].FirstCodeInd, 3);
}

// Item 0 goes from one code to three, so each later start index moves up by two: 1, 2, 3 become 3,
// 4, 5. If a record were not moved, its item would read its neighbour's codes.
TEST_F(CodedLayer, SetItemCodesShiftsTheLaterCodeIndices) {
  Owned<TN_UDPoints> p;
  FillThree(*p);
  SetCodes(*p, 0, {{0, 1}, {1, 2}, {2, 3}});
  EXPECT_EQ(p->CItems[1].FirstCodeInd, 3);
  EXPECT_EQ(p->CItems[2].FirstCodeInd, 4);
  EXPECT_EQ(p->CItems[3].FirstCodeInd, 5);
  EXPECT_EQ(CodesOf(*p, 1), (std::vector<std::pair<int32_t, int32_t>>{{0, 11}}));
  EXPECT_EQ(CodesOf(*p, 2), (std::vector<std::pair<int32_t, int32_t>>{{0, 12}}));
  // and back: fewer codes move them down again
  SetCodes(*p, 0, {});
  // With item 0 emptied only the codes 11 and 12 remain, so the sentinel's index, which is also
  // the total, drops to 2.
  EXPECT_EQ(p->CItems[3].FirstCodeInd, 2);
  EXPECT_EQ(CodesOf(*p, 2), (std::vector<std::pair<int32_t, int32_t>>{{0, 12}}));
  p->SetItemCodes(-1, nullptr, 0);  // nothing for a negative index
  EXPECT_EQ(p->NumCodes(), 2);
}

// SetItemDimCodes replaces what the item holds for one dimension with up to two values, where -1
// stands for none. The run keeps its place in dimension order and its values are stored ascending:
// 7 and 3 for dimension 1 go between dimensions 0 and 2 as 3, 7. Equal values are both kept, and
// -1 twice removes the run.
TEST_F(CodedLayer, DimensionRunsAreReplacedInsertedAndRemovedInOrder) {
  using Codes = std::vector<std::pair<int32_t, int32_t>>;
  const struct {
    Codes before;
    int32_t dim, a, b;
    Codes after;
  } cases[] = {
      {{{0, 5}, {2, 9}}, 1, 7, 3, {{0, 5}, {1, 3}, {1, 7}, {2, 9}}},
      {{{0, 5}, {1, 3}, {1, 7}, {2, 9}}, 1, -1, 4, {{0, 5}, {1, 4}, {2, 9}}},
      {{{0, 5}, {2, 9}}, 0, -1, -1, {{2, 9}}},
      {{}, 0, -1, -1, {}},
      {{}, 3, 8, -1, {{3, 8}}},
      {{{1, 1}}, 0, -1, 6, {{0, 6}, {1, 1}}},
      {{{1, 1}}, 4, 2, 2, {{1, 1}, {4, 2}, {4, 2}}},
  };
  for (const auto& c : cases) {
    Owned<TN_UDPoints> p;
    p->AddOnePointItem({1, 1}, -1);
    std::vector<int32_t> w;
    for (auto [d, v] : c.before) w.push_back(N_PackCode(d, v));
    // The starting codes are written outright, so each case begins from exactly its own list.
    p->SetItemCodes(0, w.data(), int32_t(w.size()));
    p->SetItemDimCodes(0, c.dim, c.a, c.b);
    EXPECT_EQ(CodesOf(*p, 0), c.after) << c.dim << " " << c.a << " " << c.b;
  }
}

TEST_F(CodedLayer, CodeQueries) {
  Owned<TN_UDPoints> p;
  p->AddOnePointItem({1, 1}, -1);
  p->AddOnePointItem({2, 2}, -1);
  SetCodes(*p, 0, {{0, 5}, {2, 9}, {2, 4}});
  // The 8 becomes the code of dimension 0 and the pair goes to dimension 1 in ascending order, so
  // 30, 20 is read back as 20, 30. SetItemCodes above keeps the given order instead: 9, 4 stays 9,
  // 4.
  p->SetItemCodeAndPair(1, 8, 30, 20);
  int32_t c1, c2;
  // A dimension with one code gives -1 as the second value, and a dimension without codes gives -1
  // for both.
  const struct {
    int32_t item, dim, first, second;
  } cases[] = {{0, 0, 5, -1}, {0, 1, -1, -1}, {0, 2, 9, 4}, {0, 3, -1, -1}, {1, 0, 8, -1}, {1, 1, 20, 30}};
  for (const auto& c : cases) {
    p->GetItemDimCodes(c.item, c.dim, c1, c2);
    EXPECT_EQ(c1, c.first) << c.item << " " << c.dim;
    EXPECT_EQ(c2, c.second) << c.item << " " << c.dim;
  }
  EXPECT_EQ(p->GetItemCode(0), 5);
  EXPECT_EQ(p->GetItemDimCode(0, 2), 9);
  EXPECT_EQ(p->GetItemDimCode(0, 1), -1);
  EXPECT_TRUE(p->ItemHasCode(0, N_PackCode(2, 4)));
  // Value 4 exists under dimension 2 only. The search compares the whole packed word, so the same
  // value under another dimension does not match.
  EXPECT_FALSE(p->ItemHasCode(0, N_PackCode(0, 4)));
  EXPECT_EQ(p->GetItemCodesStr(0), "0 5 2 9 2 4 ");
  TN_IArray buf;
  // The buffer is longer than the three codes and keeps its length, so a caller must go by the
  // returned count and not by Length().
  buf.SetLength(10);
  EXPECT_EQ(p->GetItemCodes(1, buf), 3);
  EXPECT_EQ(buf.Length(), 10);  // never shrunk
  Owned<TN_UDPoints> q;
  q->AddOnePointItem({0, 0}, 1);
  q->CopyItemCodes(0, p.get(), 0);
  EXPECT_EQ(CodesOf(*q, 0), CodesOf(*p, 0));
}

TEST_F(CodedLayer, MergeOfCodesUnitesOrCancelsButNeverEmpties) {
  Owned<TN_UDPoints> p;
  p->AddOnePointItem({1, 1}, -1);
  // Uniting {1, 3} with {2, 3} gives {1, 2, 3}: the common 3 is kept once and the new code goes to
  // its place in order. Passing true then takes 1 and 3 out and leaves {2}.
  SetCodes(*p, 0, {{0, 1}, {0, 3}});
  const int32_t add[] = {N_PackCode(0, 2), N_PackCode(0, 3)};
  p->MergeItemCodes(0, add, 2, false);
  EXPECT_EQ(CodesOf(*p, 0), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 2}, {0, 3}}));
  const int32_t cancel[] = {N_PackCode(0, 1), N_PackCode(0, 3)};
  p->MergeItemCodes(0, cancel, 2, true);
  EXPECT_EQ(CodesOf(*p, 0), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
  const int32_t last[] = {N_PackCode(0, 2)};
  p->MergeItemCodes(0, last, 1, true);  // the result would be empty: the codes stay
  EXPECT_EQ(CodesOf(*p, 0), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
}

TEST_F(CodedLayer, EmptyItemsHideTheirElementsAndCodesUntilCleared) {
  Owned<TN_UDPoints> p;
  FillThree(*p);
  // The second argument is a count, and -1 means all items from the first one on.
  p->SetEmptyFlags(1, -1);  // up to the last item
  int32_t f, c;
  for (int32_t i : {1, 2}) {
    p->GetItemInds(i, f, c);
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(CodesOf(*p, i).empty());
  }
  // The start index survives under the flag, which is what lets ClearEmptyFlags bring the elements
  // and codes back without storing them elsewhere.
  EXPECT_EQ(p->CItems[2].FirstIndFlags & N_CItemIndMask, 2u);
  p->ClearEmptyFlags(1, 5);  // a range past the end is cut
  p->GetItemInds(2, f, c);
  EXPECT_EQ(f, 2);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(p->GetItemCode(2), 12);
  // Index 3 is the sentinel's, so as a first item it is refused, whereas a count that is too long
  // was merely cut above.
  EXPECT_NE(ErrorOf([&] { p->ClearEmptyFlags(3, 1); }).find("Bad BegItemInd"), std::string::npos);
}

// A side of zero length is widened by a ten-thousandth of the coordinate plus 0.0000001: 100
// becomes 100.0100001 and 2 becomes 2.0002001. The constant part keeps the side from staying zero
// at coordinate 0. A side that already has a length is left alone, as Y is in the last case.
TEST_F(CodedLayer, EnvelopesAreUnitedAndWidenedWhenDegenerate) {
  const struct {
    std::vector<TDPoint> points;
    TFRect env;
  } cases[] = {
      {{{100, 20}}, {100, 20, 100.0100001f, 20.0020001f}},
      {{{0, 0}}, {0, 0, 0.0000001f, 0.0000001f}},
      {{{-5, 1}, {5, 3}}, {-5, 1, 5, 3}},
      {{{2, -4}, {2, 6}}, {2, -4, 2.0002001f, 6}},
  };
  for (const auto& c : cases) {
    Owned<TN_UDPoints> p;
    for (const TDPoint& pt : c.points) p->AddOnePointItem(pt, -1);
    p->CalcEnvRect();
    EXPECT_EQ(p->WEnvRect, c.env) << c.points.size() << " " << c.points[0].X;
  }
  Owned<TN_UDPoints> none;
  none->CalcEnvRect();
  // A layer without items has no extent, and its Left is set to the N_NotAFloat mark; test for it
  // before using the rectangle.
  EXPECT_EQ(none->WEnvRect.Left, N_NotAFloat);
  Owned<TN_UDPoints> p;
  p->AddOnePointItem({4, 6}, -1);
  p->AddOnePointItem({8, 10}, -1);
  // The centre of a one-point item is the point itself, with no trace of widening. Once the
  // record's envelope is overwritten the centre follows it: (0 + 3) / 2 = 1.5 and (0 + 5) / 2 =
  // 2.5.
  EXPECT_EQ(p->GetItemCenter(1), (TDPoint{8, 10}));
  p->CItems[0].EnvRect = {0, 0, 3, 5};
  EXPECT_EQ(p->GetItemCenter(0), (TDPoint{1.5, 2.5}));
}

TEST_F(CodedLayer, AnAppendPastTheElementIndexFailsBeforeWriting) {
  Owned<TN_UDPoints> p;
  p->AddOnePointItem({1, 1}, 3);
  // Exactly the maximum is accepted, which leaves the layer full, so each of the three appends
  // below would need an index past the limit.
  p->SetNumElems(N_MaxCItemElems);
  const TDPoint pts[2] = {{0, 0}, {1, 1}};
  for (auto add : std::vector<std::function<void()>>{[&] { p->AddOnePointItem({2, 2}, 4); },
                                                     [&] { p->AddPointsItems(2, pts); },
                                                     [&] { p->AddItemPoints(pts, 2, -1); }}) {
    EXPECT_NE(ErrorOf(add).find("Too many elements!"), std::string::npos);
    // The counts are checked after each failure: a record or code written before the limit check
    // would show here and leave the layer half changed.
    EXPECT_EQ(p->WrkNumItems, 1);
    EXPECT_EQ(p->NumCodes(), 1);
  }
  // The sum is formed in 64 bits so that adding one to the limit cannot overflow before
  // SetNumElems sees it.
  EXPECT_NE(ErrorOf([&] { p->SetNumElems(int64_t(N_MaxCItemElems) + 1); }).find("Too many elements!"),
            std::string::npos);
}

TEST_F(CodedLayer, CopiesAndSharedContent) {
  Owned<TN_UDPoints> src;
  FillThree(*src);
  src->ObjName = "Src";
  src->WComment = p3::HString("c");
  src->WFlags = 0x8;
  src->WCDimNames = TN_SArray{p3::HString("Reg")};
  Owned<TN_UDPoints> dst;
  dst->ObjName = "Dst";
  dst->ObjAliase = p3::HString("Alias");
  dst->ObjInfo = p3::HString("Info");
  dst->WFlags = 0x1;
  // CopyContent keeps the target's own name, alias and info. The flags are united, 0x1 with 0x8
  // giving 0x9, and the arrays are duplicated, so the two layers can then be edited independently.
  dst->CopyContent(src.get());
  EXPECT_EQ(dst->ObjName.str(), "Dst");
  EXPECT_EQ(dst->ObjAliase.str(), "Alias");
  EXPECT_EQ(dst->ObjInfo.str(), "Info");
  EXPECT_EQ(dst->WFlags, 0x9u);
  EXPECT_EQ(dst->WrkNumItems, 3);
  EXPECT_EQ(dst->DPoints[2], (TDPoint{2, 2}));
  EXPECT_EQ(dst->WCDimNames.Length(), 0);  // not copied by CopyFields
  EXPECT_NE(dst->CItems.Ref(), src->CItems.Ref());

  Owned<TN_UDPoints> all;
  all->CopyAllFields(src.get());
  ASSERT_EQ(all->WCDimNames.Length(), 1);
  EXPECT_EQ(all->WCDimNames[0].str(), "Reg");

  Owned<TN_UDPoints> shared;
  // Here the arrays are the source's own, as the equal Ref values show, in contrast to the copies
  // above.
  shared->AssignContentByRef(src.get());
  EXPECT_EQ(shared->CItems.Ref(), src->CItems.Ref());
  EXPECT_EQ(shared->CCodes.Ref(), src->CCodes.Ref());
  EXPECT_EQ(shared->WCDimNames.Ref(), src->WCDimNames.Ref());
  EXPECT_EQ(shared->WrkNumItems, 3);
  EXPECT_EQ(shared->GetItemCode(1), 11);

  Owned<TN_UDBase> plain;
  // An object of another class is an error, while a null source does nothing and leaves the three
  // items in place.
  EXPECT_NE(ErrorOf([&] { dst->CopyFields(plain.get()); }).find("Not CObj!"), std::string::npos);
  dst->CopyFields(nullptr);  // nothing for nil
  EXPECT_EQ(dst->WrkNumItems, 3);
}

TEST_F(CodedLayer, CloneSharesTheChildren) {
  Owned<TN_UDPoints> p;
  FillThree(*p);
  auto* a = new TN_UDBase;
  a->ObjName = "A";
  auto* b = new TN_UDPoints;
  // Slot 1 is left unset so that the clone must reproduce the gap as well: length 3 with a null in
  // the middle.
  p->PutDirChild(0, a);
  p->PutDirChild(2, b);
  Owned<TN_UDBase> clone(N_CloneUObjWithChilds(p.get()));
  ASSERT_EQ(clone->CI(), N_UDPointsCI);
  EXPECT_TRUE(clone->SameFields(p.get(), 0));
  EXPECT_EQ(clone->DirLength(), 3);
  EXPECT_EQ(clone->GetDEChild(0), a);
  EXPECT_EQ(clone->GetDEChild(1), nullptr);
  EXPECT_EQ(clone->GetDEChild(2), b);
  // One reference belongs to the original's directory and one to the clone's. Without the second,
  // releasing either parent would free a child that the other still uses.
  EXPECT_EQ(a->RefCounter, 2);
}

TEST_F(CodedLayer, SameFieldsComparesRecordsCodesAndAttributes) {
  Owned<TN_UDPoints> a, b;
  FillThree(*a);
  FillThree(*b);
  EXPECT_TRUE(a->SameFields(b.get(), 0));
  b->WCDimNames = TN_SArray{p3::HString("x")};  // not compared
  b->WrkIsSparse = true;
  EXPECT_TRUE(a->SameFields(b.get(), 0));
  // Each entry changes one thing on a fresh copy, so a failure points through its index to the one
  // field that the comparison overlooks. A field newly added to SameFields needs an entry here.
  const std::vector<std::function<void(TN_UDPoints&)>> changes = {
      [](TN_UDPoints& l) { l.WComment = p3::HString("x"); },
      [](TN_UDPoints& l) { l.WFlags = 8; },
      [](TN_UDPoints& l) { l.WAccuracy = 2; },
      [](TN_UDPoints& l) { l.WItemsCSName = p3::HString("CS"); },
      [](TN_UDPoints& l) { l.WEnvRect.Top = 7; },
      [](TN_UDPoints& l) { l.CItems[1].EnvRect.Left = 9; },
      [](TN_UDPoints& l) { l.SetItemCode(2, 99); },
      [](TN_UDPoints& l) { l.DPoints[1].Y = 5; },
      [](TN_UDPoints& l) { l.AddOnePointItem({0, 0}, -1); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    Owned<TN_UDPoints> c;
    c->CopyFields(a.get());
    changes[i](*c);
    EXPECT_FALSE(a->SameFields(c.get(), 0)) << i;
  }
}

// The statistics of a layer with an alias, a comment and codes of
// dimensions 0 and 2, its date masked, against the golden text.
TEST_F(CodedLayer, StatisticsTextMatchesTheGolden) {
  // The items are chosen to differ: one with a single code, one with codes in two dimensions, one
  // of two points without a code, and a last one flagged empty before the envelope is computed.
  Owned<TN_UDPoints> p;
  p->ObjName = "Towns";
  p->ObjAliase = p3::HString("Towns of the region");
  p->WComment = p3::HString("Created from towns.mif");
  p->WItemsCSName = p3::HString("Regions");
  p->WFlags = 0x48;
  p->WAccuracy = 2;
  p->WCDimNames = TN_SArray{p3::HString("Region"), p3::HString(), p3::HString("Kind")};
  p->ObjDateTime = p3::EncodeDateTime(2024, 3, 7, 9, 5, 4, 12);
  p->AddOnePointItem({10, 20}, 1500);
  p->AddOnePointItem({30, 40}, 7);
  SetCodes(*p, 1, {{0, 7}, {2, 3}, {2, 12}});
  const TDPoint two[2] = {{0, 0}, {50, 60}};
  p->AddItemPoints(two, 2, -1);
  p->AddOnePointItem({5, 5}, 9);
  p->SetEmptyFlags(3, 1);
  p->WrkIsSparse = true;
  p->CalcEnvRect();
  p3::TStringList lines;
  p->AddStatInfoToStrings(lines);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) {
    std::string l = lines[i];
    // The date line is checked against the fixed date set above and then replaced by a
    // placeholder, so the golden file need not hold the value.
    if (l.rfind(" Created at: ", 0) == 0) {
      EXPECT_EQ(l, " Created at: 07.03.2024 09:05:04.12");
      l = " Created at: <date>";
    }
    if (l.rfind(" WIsSparse: ", 0) == 0) {
      // the size follows our own object layout: checked by its parts
      const int64_t size = p->GetSizeInBytes();
      // The array parts go by Length(), the allocated size, and not by the number of items in use.
      // A record takes 24 bytes (four singles and two 32-bit indices), a code 4 and a point 16.
      // The three brackets are the dimension names' text lengths, 6, 0 and 4, plus 8 each.
      EXPECT_EQ(size, int64_t(sizeof(TN_UDPoints)) + 24 * p->CItems.Length() + 4 * p->CCodes.Length() + 7 + 40 +
                          (6 + 8) + (0 + 8) + (4 + 8) + 16 * p->DPoints.Length() + 8);
      EXPECT_EQ(l, " WIsSparse: 1,  Size(bytes): " + p3::Format("%.0n", double(size)));
      l = " WIsSparse: 1,  Size(bytes): <size>";
    }
    text += l + "\n";
  }
  // Binary mode keeps the line ends as stored, so the golden file must end its lines with a bare
  // newline to match the text built here. If it cannot be opened, the golden text is empty and the
  // comparison fails.
  std::ifstream f(std::string(P3_FIXTURES) + "/geo/layer_stats.txt", std::ios::binary);
  std::stringstream golden;
  golden << f.rdbuf();
  EXPECT_EQ(text, golden.str());
}

// ---- the items code space, found in the current archive's "DCSpaces"

struct CodedLayerSpace : DCSTest {
  void SetUp() override {
    // An override replaces the base set-up, so it has to be called explicitly; the layer classes
    // are registered after it.
    DCSTest::SetUp();
    N_InitMapLayerClasses();
  }
};

TEST_F(CodedLayerSpace, CodeIndicesComeFromTheItemsCodeSpace) {
  // The entries have indices 0 to 3 in this order. "17" and "017" are the same number but
  // different texts, which is what the first case below depends on.
  Space("Regions", "Регионы", {{"5", "A", "a"}, {"17", "B", "b"}, {"017", "C", "c"}, {"9", "D", "d"}});
  Owned<TN_UDPoints> p;
  p->AddOnePointItem({1, 1}, 17);
  p->AddOnePointItem({2, 2}, 4);
  SetCodes(*p, 1, {{0, 4}, {3, 9}});
  // Until the layer names a code space the lookup gives null, and index queries answer -1 instead
  // of failing.
  EXPECT_EQ(p->GetItemsCS(), nullptr);  // no name yet
  EXPECT_EQ(p->GetItemCodeIndInCS(0, 0), -1);
  p->WItemsCSName = p3::HString("Regions");
  ASSERT_NE(p->GetItemsCS(), nullptr);
  EXPECT_EQ(p->GetItemsCS()->ObjName.str(), "Regions");
  // The second argument decides how the first is read. From 0 to 3 it is a dimension and the first
  // is an item index: (1, 3) takes item 1's code 9 and finds index 3. With -1, 256 or 1000 the
  // first is the code itself, so (5, 256) finds "5" at index 0.
  const struct {
    int32_t itemOrCode, dim, index;
  } cases[] = {
      {0, 0, 1},     // item 0's code 17: the exact text "17", not "017"
      {1, 0, -1},    // code 4 is not in the space
      {1, 3, 3},     // item 1's dimension-3 code 9
      {1, 2, -1},    // no code of dimension 2
      {5, 256, 0},   // the code itself
      {17, -1, 1},
      {42, 1000, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(p->GetItemCodeIndInCS(c.itemOrCode, c.dim), c.index) << c.itemOrCode << " " << c.dim;
  // A name that matches no space in the archive is treated like a missing code: the answer is -1,
  // even though 5 exists in "Regions".
  p->WItemsCSName = p3::HString("Absent");
  EXPECT_EQ(p->GetItemCodeIndInCS(5, 256), -1);
}

}  // namespace
