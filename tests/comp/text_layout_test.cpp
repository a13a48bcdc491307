// Line breaking and placement of text blocks with fixed metrics (10 pixels
// a character, ascent 8, descent 2): exact items and rows for forced
// breaks, blocks sharing a row, split and overflowing words, justified rows
// and the alignment modes both ways; and the one-dimensional row layout as
// a table of (widths, flags, type, gap, limit) against positions, rows and
// result width.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "comp/row_layout.h"
#include "comp/text_records.h"
#include "text_fixture.h"

namespace {

using TextLayoutTest = TextCompTest;

// Items as "block:first+count lead width @x,baseline", rows as
// "[first+count] para width asc/desc lead @baseline".
std::string Dump(const TN_SRTextLayout& L) {
  std::string s;
  // CurRow bounds the loop, not Rows.size(): the layout keeps its arrays larger than what is in
  // use, so entries from CurRow on belong to no row of this layout.
  for (int32_t r = 0; r < L.CurRow; ++r) {
    const TN_SRTLRow& R = L.Rows[size_t(r)];
    s += p3::Format("[%d+%d] p%d w%d %d/%d l%d @%d:", R.FirstItem, R.NumItems, R.ParaEnd, R.Width, R.Ascent,
                    R.Descent, R.LeadingBlanks, R.BaseY);
    for (int32_t k = 0; k < R.NumItems; ++k) {
      // The items of a row lie next to each other in one array shared by all rows, so FirstItem
      // plus the index within the row finds them.
      const TN_TextItem& T = L.Items[size_t(R.FirstItem + k)];
      s += p3::Format(" %d:%d+%d l%d w%d @%d,%d", T.BlockInd, T.First, T.Count, T.LeadingBlanks, T.Width, T.X,
                      T.BaseY);
    }
    s += "\n";
  }
  return s + p3::Format("res %dx%d", L.ResWidth, L.ResHeight);
}

// Owns an array of text blocks, one for each given text, and releases it at the end of the scope.
// Layouts read the blocks through First(), so the object has to outlive the layout call.
struct Blocks {
  K_PackedArray slot{};
  explicit Blocks(std::initializer_list<const char*> texts) {
    TK_RArray* A = N_PrepTextBlocks(slot, 0, int32_t(texts.size()), false);
    int32_t i = 0;
    for (const char* t : texts) static_cast<TN_OneTextBlock*>(A->ElemPtr(i++))->OTBText.Assign(t);
  }
  ~Blocks() { TK_RArray::ARelease(slot.Get()); }
  // Asks for element 0, so the array must hold at least one block. An empty text still counts as a
  // block.
  const TN_OneTextBlock* First() const { return static_cast<const TN_OneTextBlock*>(slot.Get()->ElemPtr(0)); }
  int32_t Count() const { return slot.Get()->ALength(); }
};

TEST_F(TextLayoutTest, BreaksAndPlaces) {
  struct Row {
    const char* name;
    std::vector<const char*> texts;
    // Flag 1 reports the width of the text and flag 4 its height; without them the given sizes
    // come back. Flags 2 and 8 together take the larger sizes, so twelve characters in 100 x 5
    // give 120 x 10. Flag 0x10 allows a word to be split.
    uint8_t flags, hor, vert;
    int32_t width, height;
    float gap;
    // Item offsets count the characters of the source with its tags, so in "a<br>b" the second
    // item starts at 5. A count includes the leading blanks. The hyphen of a split word shows in
    // the width alone: "abcd" has count 4 and width 50.
    const char* want;
  };
  // Horizontal modes share out the free width. "ab cd" is 50 wide in 100: mode 1 starts at 25,
  // mode 2 at 50, and mode 4 uses thirds of 16.67, giving 16 and 53. The justified row has 20 free
  // over two gaps, so its items start at 0, 30 and 70. Vertical modes do the same with rows: two
  // rows leave 30 of 50 free, and mode 4 puts 10 before, between and after them, giving baselines
  // 18 and 38.
  const Row rows[] = {
      {"<br> breaks a paragraph", {"a<br>b"}, 0, 0, 0, 100, 50, 0,
       "[0+1] p1 w10 8/2 l0 @8: 0:0+1 l0 w10 @0,8\n[1+1] p1 w10 8/2 l0 @18: 0:5+1 l0 w10 @0,18\nres 100x50"},
      {"CR LF breaks a paragraph", {"ab\r\ncd"}, 0, 0, 0, 100, 50, 0,
       "[0+1] p1 w20 8/2 l0 @8: 0:0+2 l0 w20 @0,8\n[1+1] p1 w20 8/2 l0 @18: 0:4+2 l0 w20 @0,18\nres 100x50"},
      {"a final <BR> adds no empty row", {"ab<BR>"}, 5, 0, 0, 100, 50, 0,
       "[0+1] p1 w20 8/2 l0 @8: 0:0+2 l0 w20 @0,8\nres 20x10"},
      {"a leading <br> gives an empty first row", {"<br>ab"}, 5, 0, 0, 100, 50, 0,
       "[0+1] p1 w0 8/2 l0 @8: 0:0+0 l0 w0 @0,8\n[1+1] p1 w20 8/2 l0 @18: 0:4+2 l0 w20 @0,18\nres 20x20"},
      {"two blocks in one row", {"a ", "b"}, 5, 0, 0, 100, 50, 0,
       "[0+3] p1 w30 8/2 l1 @8: 0:0+1 l0 w10 @0,8 0:1+1 l1 w10 @10,8 1:0+1 l0 w10 @20,8\nres 30x10"},
      {"an empty block adds nothing", {"a", "", "b"}, 5, 0, 0, 100, 50, 0,
       "[0+2] p1 w20 8/2 l0 @8: 0:0+1 l0 w10 @0,8 2:0+1 l0 w10 @10,8\nres 20x10"},
      {"a word wider than a row overflows alone", {"abcdefghij"}, 5, 0, 0, 50, 50, 0,
       "[0+1] p1 w100 8/2 l0 @8: 0:0+10 l0 w100 @0,8\nres 100x10"},
      {"a wide word after another starts a new row", {"ab abcdefghij"}, 5, 0, 0, 50, 50, 0,
       "[0+1] p0 w20 8/2 l0 @8: 0:0+2 l0 w20 @0,8\n[1+1] p1 w110 8/2 l1 @18: 0:2+11 l1 w110 @0,18\nres 110x20"},
      {"0x10 splits where the prefix and a hyphen fit", {"abcdefghij"}, 0x15, 0, 0, 50, 50, 0,
       "[0+1] p0 w50 8/2 l0 @8: 0:0+4 l0 w50 @0,8\n[1+1] p0 w50 8/2 l0 @18: 0:4+4 l0 w50 @0,18\n"
       "[2+1] p1 w20 8/2 l0 @28: 0:8+2 l0 w20 @0,28\nres 50x30"},
      {"0x10: no prefix of blanks only", {"ab   cdefgh"}, 0x15, 0, 0, 50, 50, 0,
       "[0+1] p0 w20 8/2 l0 @8: 0:0+2 l0 w20 @0,8\n[1+1] p0 w50 8/2 l3 @18: 0:2+4 l3 w50 @0,18\n"
       "[2+1] p1 w50 8/2 l0 @28: 0:6+5 l0 w50 @0,28\nres 50x30"},
      {"justified rows, a paragraph end unspread", {"aa bb cc dd<br>ee ff"}, 4, 3, 0, 100, 50, 0,
       "[0+3] p0 w80 8/2 l2 @8: 0:0+2 l0 w20 @0,8 0:2+3 l1 w30 @30,8 0:5+3 l1 w30 @70,8\n"
       "[3+1] p1 w30 8/2 l1 @18: 0:8+3 l1 w30 @0,18\n"
       "[4+2] p1 w50 8/2 l1 @28: 0:15+2 l0 w20 @0,28 0:17+3 l1 w30 @20,28\nres 100x30"},
      {"horizontal 0", {"ab cd"}, 0, 0, 0, 100, 50, 0,
       "[0+2] p1 w50 8/2 l1 @8: 0:0+2 l0 w20 @0,8 0:2+3 l1 w30 @20,8\nres 100x50"},
      {"horizontal 1", {"ab cd"}, 0, 1, 0, 100, 50, 0,
       "[0+2] p1 w50 8/2 l1 @8: 0:0+2 l0 w20 @25,8 0:2+3 l1 w30 @45,8\nres 100x50"},
      {"horizontal 2", {"ab cd"}, 0, 2, 0, 100, 50, 0,
       "[0+2] p1 w50 8/2 l1 @8: 0:0+2 l0 w20 @50,8 0:2+3 l1 w30 @70,8\nres 100x50"},
      {"horizontal 3 on a paragraph end", {"ab cd"}, 0, 3, 0, 100, 50, 0,
       "[0+2] p1 w50 8/2 l1 @8: 0:0+2 l0 w20 @0,8 0:2+3 l1 w30 @20,8\nres 100x50"},
      {"horizontal 4", {"ab cd"}, 0, 4, 0, 100, 50, 0,
       "[0+2] p1 w50 8/2 l1 @8: 0:0+2 l0 w20 @16,8 0:2+3 l1 w30 @53,8\nres 100x50"},
      {"vertical 1", {"ab<br>cd"}, 0, 0, 1, 100, 50, 0,
       "[0+1] p1 w20 8/2 l0 @23: 0:0+2 l0 w20 @0,23\n[1+1] p1 w20 8/2 l0 @33: 0:6+2 l0 w20 @0,33\nres 100x50"},
      {"vertical 2", {"ab<br>cd"}, 0, 0, 2, 100, 50, 0,
       "[0+1] p1 w20 8/2 l0 @38: 0:0+2 l0 w20 @0,38\n[1+1] p1 w20 8/2 l0 @48: 0:6+2 l0 w20 @0,48\nres 100x50"},
      {"vertical 3", {"ab<br>cd"}, 0, 0, 3, 100, 50, 0,
       "[0+1] p1 w20 8/2 l0 @8: 0:0+2 l0 w20 @0,8\n[1+1] p1 w20 8/2 l0 @48: 0:6+2 l0 w20 @0,48\nres 100x50"},
      {"vertical 4", {"ab<br>cd"}, 0, 0, 4, 100, 50, 0,
       "[0+1] p1 w20 8/2 l0 @18: 0:0+2 l0 w20 @0,18\n[1+1] p1 w20 8/2 l0 @38: 0:6+2 l0 w20 @0,38\nres 100x50"},
      {"line gap between rows", {"ab<br>cd"}, 5, 0, 0, 100, 50, 3,
       "[0+1] p1 w20 8/2 l0 @8: 0:0+2 l0 w20 @0,8\n[1+1] p1 w20 8/2 l0 @21: 0:6+2 l0 w20 @0,21\nres 20x23"},
      {"flags 2 and 8: the larger sizes", {"abcdefghijkl"}, 10, 0, 0, 100, 5, 0,
       "[0+1] p1 w120 8/2 l0 @8: 0:0+12 l0 w120 @0,8\nres 120x10"},
      {"flag 1 on an empty text", {""}, 1, 0, 0, 100, 0, 0, "res -1x0"},
      {"flags 1 and 4 on an empty text", {""}, 5, 0, 0, 100, 30, 0, "res -1x0"},
  };
  p3test::FixedMetrics m;
  TN_SRTextLayout L;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Starts with no blocks; the array is then sized for the case, so one loop serves texts of
    // differing number.
    Blocks b({});
    TK_RArray* A = b.slot.Get();
    A->ASetLength(int32_t(r.texts.size()));
    for (size_t i = 0; i < r.texts.size(); ++i) {
      auto* B = static_cast<TN_OneTextBlock*>(A->ElemPtr(int32_t(i)));
      // Comes before the text is assigned, so nothing this call writes can replace the text.
      N_InitTextBlock(B, int32_t(i));
      B->OTBText.Assign(r.texts[i]);
    }
    L.Init(m);  // the same object serves every layout
    // Every parameter is set again for each case, because the object is shared and a value left
    // from the previous case could steer this one.
    L.Flags = r.flags;
    L.HorMode = r.hor;
    L.VertMode = r.vert;
    L.GivenWidth = r.width;
    L.GivenHeight = r.height;
    L.LineGap = r.gap;
    L.LayoutTextBlocks(b.First(), b.Count());
    // Takes no blocks: it works on the rows and items the preceding call left in L, so the order
    // of the two is fixed.
    L.PlaceRows();
    EXPECT_EQ(Dump(L), r.want);
  }
}

// Many rows grow the kept arrays; a second layout starts from nothing.
TEST_F(TextLayoutTest, ArraysGrowAndAreReused) {
  p3test::FixedMetrics m;
  std::string text;
  // The last <br> opens no further row, so 60 repeats give 60 rows and not 61.
  for (int i = 0; i < 60; ++i) text += "w<br>";
  Blocks b({text.c_str()});
  TN_SRTextLayout L;
  L.Init(m);
  // Checked before any layout: the arrays already have room while no item or row is in use, so
  // their sizes say nothing about the number of results.
  EXPECT_GE(L.Items.size(), 10u);
  EXPECT_GE(L.Rows.size(), 10u);
  L.GivenWidth = 100;
  // Flag 4 is needed for the height check below, since GivenHeight is not set here and the height
  // must come from the rows.
  L.Flags = 5;
  L.LayoutTextBlocks(b.First(), b.Count());
  L.PlaceRows();
  EXPECT_EQ(L.CurRow, 60);
  EXPECT_EQ(L.NumItems, 60);
  EXPECT_EQ(L.ResHeight, 600);
  // 59 rows of 10 pixels lie above the last one, and its ascent of 8 gives 598.
  EXPECT_EQ(L.Rows[59].BaseY, 598);
  // A second Init must bring both counters back to 0, or the next layout would append to the old
  // rows.
  L.Init(m);
  EXPECT_EQ(L.NumItems, 0);
  EXPECT_EQ(L.CurRow, 0);
}

TEST_F(TextLayoutTest, ParaBoxParamsDriveTheLayout) {
  p3test::FixedMetrics m;
  TK_RArray* A = K_RCreateByTypeName("TN_CParaBox", 1);
  auto* P = static_cast<TN_CParaBox*>(A->ElemPtr(0));
  P->PBFlags = 5;
  P->PBHorMode = 2;
  P->PBLineGap = 2;
  N_HTMLToTextBlocks("<B>ab</B> cd<br>e", P->PBTextBlocks, nullptr, false);
  TN_SRTextLayout L;
  L.Init(m);
  // The rectangle includes its right and bottom edges: 109 - 10 + 1 is 100 wide and 69 - 20 + 1 is
  // 50 high.
  N_LayoutParaBoxText(L, *P, TRect{10, 20, 109, 69});
  EXPECT_EQ(L.GivenWidth, 100);
  EXPECT_EQ(L.GivenHeight, 50);
  // With flag 1 the rows align within the widest row, not the given 100: "e" ends at 50 and so
  // starts at 40. The gap of 2 puts the second baseline at 10 + 2 + 8 = 20 and the height at 22.
  // Block 0 yields no item.
  EXPECT_EQ(Dump(L),
            "[0+2] p1 w50 8/2 l1 @8: 1:0+2 l0 w20 @0,8 2:0+3 l1 w30 @20,8\n"
            "[2+1] p1 w10 8/2 l0 @20: 2:7+1 l0 w10 @40,20\nres 50x22");
  // Reached even when a check above fails, because EXPECT macros let the test go on.
  TK_RArray::ARelease(A);
}

// ---------------------------------------------------------------- row layout

TEST(RowLayout, Cases) {
  struct Row {
    const char* name;
    std::vector<float> widths;
    // May be shorter than widths; elements without an entry get 0.
    std::vector<uint8_t> flags;
    // Layout flag 1 reports the given width, the reverse of flag 1 in the text layout; without it
    // the widest row counts.
    uint8_t layoutFlags, type;
    float gap, given;
    // 0 sets no limit, leaving the given width and the element flags to end rows.
    int32_t maxInRow;
    std::vector<float> pos;
    std::vector<int32_t> rowInd;
    std::vector<float> rowWidths;
    float res;
  };
  // Even margins split the free width: two tens in 100 leave 80, so thirds of 26.67 give 26.67 and
  // 63.33. Two forties leave 20, whose thirds are below the gap of 10, so the row of 90 is centred
  // at 5. Type 5 starts all rows at the smallest such margin, 40 / 3 = 13.33, while the second row
  // keeps its own gap of 60 / 3 = 20 and puts its last element at 63.33.
  const Row rows[] = {
      {"no elements", {}, {}, 0, 0, 5, 100, 0, {}, {}, {}, 0},
      {"no elements, given width", {}, {}, 1, 0, 5, 100, 0, {}, {}, {}, 100},
      {"a wide element stands alone and widens the rows", {30, 120, 30, 30}, {}, 0, 0, 10, 100, 0,
       {0, 0, 0, 40}, {0, 1, 2, 2}, {30, 120, 70}, 120},
      {"flag 1 ends the row", {10, 10, 10}, {1, 0, 0}, 0, 0, 5, 100, 0, {0, 0, 15}, {0, 1, 1}, {10, 25}, 25},
      {"flag 2: no gap after", {10, 10, 10}, {0, 2, 0}, 0, 0, 5, 100, 0, {0, 15, 25}, {0, 0, 0}, {35}, 35},
      {"flags 3: the next row has no gap counted", {10, 10, 10}, {3, 0, 0}, 0, 3, 5, 100, 0, {0, 0, 15},
       {0, 1, 1}, {10, 25}, 25},
      {"two a row", {10, 10, 10, 10, 10}, {}, 0, 0, 5, 1000, 2, {0, 15, 0, 15, 0}, {0, 0, 1, 1, 2}, {25, 25, 10},
       25},
      {"justified; the paragraph end as type 0", {10, 10, 10, 10, 10}, {}, 1, 3, 5, 100, 2, {0, 90, 0, 90, 0},
       {0, 0, 1, 1, 2}, {25, 25, 10}, 100},
      {"centred", {10, 20}, {}, 1, 1, 10, 100, 0, {30, 50}, {0, 0}, {40}, 100},
      {"at the end", {10, 20}, {}, 1, 2, 10, 100, 0, {60, 80}, {0, 0}, {40}, 100},
      {"even margins", {10, 10}, {}, 1, 4, 10, 100, 0, {26.6667f, 63.3333f}, {0, 0}, {30}, 100},
      {"even margins, too little room: centred with normal gaps", {40, 40}, {}, 1, 4, 10, 100, 0, {5, 55},
       {0, 0}, {90}, 100},
      {"common offset of all rows", {30, 30, 30, 10}, {0, 1, 0, 0}, 1, 5, 10, 100, 0, {13.3333f, 56.6667f, 13.3333f, 63.3333f},
       {0, 0, 1, 1}, {70, 50}, 100},
      {"zero gap counts as a tiny one", {10, 10}, {}, 0, 0, 0, 100, 0, {0, 10.0001f}, {0, 0}, {20}, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TN_OneDimLayout L;
    L.Flags = r.layoutFlags;
    L.Type = r.type;
    L.Gap = r.gap;
    L.GivenWidth = r.given;
    L.MaxInRow = r.maxInRow;
    L.NumElems = int32_t(r.widths.size());
    for (size_t i = 0; i < r.widths.size(); ++i) {
      TN_ODLElem e;
      // Equal widths leave nothing to centre inside a slot; the next test covers slots wider than
      // their elements.
      e.SlotWidth = e.OwnWidth = r.widths[i];
      e.Flags = i < r.flags.size() ? r.flags[i] : 0;
      L.Elems.push_back(e);
    }
    N_OneDimLayout(L);
    EXPECT_EQ(L.MarginPerc, 100);
    EXPECT_EQ(L.Gap, r.gap);  // the record keeps 0
    // Must be an ASSERT: the loops below index both row lists by NumRows. A failure ends the whole
    // test, so later cases do not run.
    ASSERT_EQ(L.NumRows, int32_t(r.rowWidths.size()));
    for (int32_t i = 0; i < L.NumRows; ++i) EXPECT_NEAR(L.Rows[size_t(i)].Width, r.rowWidths[size_t(i)], 1e-3) << i;
    for (size_t i = 0; i < r.widths.size(); ++i) {
      // The tolerance covers expected thirds written to four decimals.
      EXPECT_NEAR(L.Elems[i].Pos, r.pos[i], 1e-3) << i;
      EXPECT_EQ(L.Elems[i].RowInd, r.rowInd[i]) << i;
    }
    EXPECT_NEAR(L.ResWidth, r.res, 1e-3);
  }
}

TEST(RowLayout, CentringInSlotsAndMaxGap) {
  TN_OneDimLayout L;
  L.Flags = 1 | 2;
  L.Type = 4;
  L.Gap = 10;
  L.GivenWidth = 200;
  // Limits what is added to the gap, not the gap itself: the elements end up 10 + 20 = 30 apart.
  L.MaxGap = 20;
  L.NumElems = 2;
  // The slot width comes first, then the element's own width. Rows are built from slots, here 20 +
  // 10 + 20 = 50 of 200.
  L.Elems = {TN_ODLElem{20, 10}, TN_ODLElem{20, 4}};
  N_OneDimLayout(L);
  // Free 150, rest 130, extra 130 / 3 above 20: the offset takes the rest.
  const float extra = 130.0f / 3, offset = (10 + extra) + (extra - 20) / 2;
  // The offset comes to 65, the same as the space left after the second slot. The element of 10
  // sits in the middle of its slot of 20, hence 5 more.
  EXPECT_NEAR(L.Elems[0].Pos, offset + 5, 1e-3);
  // One slot of 20 and the widened gap of 30 lead to the second slot; (20 - 4) / 2 = 8 centres its
  // element, at 123.
  EXPECT_NEAR(L.Elems[1].Pos, offset + 20 + 30 + 8, 1e-3);
  EXPECT_FLOAT_EQ(L.MaxGap, 20);
}

}  // namespace
