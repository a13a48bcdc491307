// Editing the lines layer: part deletion in place (widths 1 and 2), splits
// of lines and parts, joins by their ends, vertex references and moves,
// item copies and conversions, generalisation, snapping and the segment,
// rectangle and grid generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lines_fixture.h"

namespace {

using LineEditing = MapLayerTest;

// Each case deletes parts from the second of two lines and checks it against a plain vector edited
// the same way. The item before it, the item's code and the layer's slot count must all come
// through unchanged.
TEST_F(LineEditing, DeletePartsWorksInPlace) {
  const struct {
    const char* name;
    // A size of 2 gives parts of 2, 3 and 4 points, and a size of 100 gives 100, 101 and 102. The
    // larger size brings the case with header width 2.
    int32_t type, size;  // three parts of size, size + 1 and size + 2 points
    // A negative count means up to the last part, and a count that is too large is cut to the
    // parts that remain.
    int32_t first, count;
    std::vector<int> header;  // after the deletion
    int32_t partsLeft;
  } cases[] = {
      {"middle part, width 1", 0, 2, 1, 1, {1, 2, 1, 3, 7, 0, 0, 0}, 2},
      {"middle part, width 1, double", 1, 2, 1, 1, {1, 2, 1, 3, 7, 0, 0, 0}, 2},
      {"middle part, width 2", 0, 100, 1, 1, {2, 2, 0, 2, 0, 102, 0, 204, 0, 0, 0}, 2},
      {"first part, width 2", 0, 100, 0, 1, {2, 2, 0, 2, 0, 103, 0, 205, 0, 0, 0}, 2},
      {"count past the end", 0, 2, 1, 99, {1, 1, 1, 3, 0, 0}, 1},
      {"to the end", 1, 2, 2, -1, {1, 2, 1, 3, 6, 0}, 2},
  };
  for (const auto& c : cases) {
    Owned<TN_ULines> l;
    l->WLCType = c.type;
    // This two-point line fills slots 0 and 1, so the edited item starts at slot 2. That is why 2
    // is subtracted from the slot totals and why the header is read from slot 2.
    l->PutItem(MakeLine(c.type, {Ramp(2)}), -1);
    std::vector<Pts> parts = {Ramp(c.size), Ramp(c.size + 1, 1), Ramp(c.size + 2, 2)};
    l->SetItemCode(l->PutItem(MakeLine(c.type, {parts[0], parts[1], parts[2]}), -1), 3);
    const int32_t slots = l->NumElems() - 2;
    l->DeleteParts(1, c.first, c.count);
    // The same limits worked out by hand: first 1 with count 99 becomes min(99, 2) = 2 and leaves
    // one part, while first 2 with count -1 becomes 1 and leaves two.
    const int32_t count = c.count < 0 ? 3 - c.first : std::min(c.count, 3 - c.first);
    parts.erase(parts.begin() + c.first, parts.begin() + c.first + count);
    EXPECT_EQ(ItemParts(*l, 1), parts) << c.name;
    EXPECT_EQ(l->GetNumParts(1), c.partsLeft) << c.name;
    EXPECT_EQ(SlotBytes(*l, 2, int(c.header.size())), c.header) << c.name;
    EXPECT_EQ(l->NumElems() - 2, slots) << c.name << ": the run keeps its length";
    // The points that remain close up inside the old run, so unused slots are left behind and the
    // layer has to be flagged as sparse.
    EXPECT_TRUE(l->WrkIsSparse) << c.name;
    EXPECT_EQ(l->GetItemCode(1), 3) << c.name;
    EXPECT_EQ(ItemParts(*l, 0), (std::vector<Pts>{Ramp(2)})) << c.name;
  }
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    l->WLCType = type;
    l->PutItem(MakeLine(type, {Ramp(2), Ramp(3)}), -1);
    l->PutItem(MakeLine(type, {Ramp(4)}), -1);
    // Item 0 has two parts, so 2 is the first start index past the end. It must assert, not be
    // clamped as an oversized count is.
    EXPECT_EQ(AssertOf([&] { l->DeleteParts(0, 2, 1); }), "Bad BegPartInd");
    EXPECT_EQ(AssertOf([&] { l->DeleteParts(0, -1, 1); }), "Bad BegPartInd");
    l->DeleteParts(0, 0, -1);
    EXPECT_EQ(l->GetNumParts(0), 0);
    EXPECT_FALSE(l->WrkIsSparse) << "a whole item is only marked empty";
    // A start of 5 would assert on a line that has parts, so the check for an empty item has to
    // come before the check of the index.
    l->DeleteParts(0, 5, 1);  // an empty item: nothing to do
    l->DeleteParts(1, 0, 1);
    EXPECT_EQ(l->GetNumParts(1), 0);
  }
}

TEST_F(LineEditing, SplitsAtAVertex) {
  for (int32_t type : {0, 1}) {
    // Rebuilds the same three items for each block, since every split changes the layer: a
    // five-point line with code 9, a two-part line and a short line after it.
    auto fresh = [&](TN_ULines& l) {
      l.WLCType = type;
      l.SetItemCode(l.PutItem(MakeLine(type, {Ramp(5)}), -1), 9);
      l.PutItem(MakeLine(type, {Ramp(3, 1), Ramp(4, 2)}), -1);
      l.PutItem(MakeLine(type, {Ramp(2, 3)}), -1);
    };
    {
      Owned<TN_ULines> l;
      fresh(*l);
      // Vertex 2 ends the first half and starts the second, so five points become 3 + 3. The first
      // half keeps index 0, and the second is appended as item 3 with the same code.
      l->SplitAtVertex(0, 0, 2);
      const Pts r = Ramp(5);
      EXPECT_EQ(ItemParts(*l, 0), (std::vector<Pts>{Pts(r.begin(), r.begin() + 3)}));
      EXPECT_EQ(ItemParts(*l, 3), (std::vector<Pts>{Pts(r.begin() + 2, r.end())}));
      EXPECT_EQ(l->GetItemCode(0), 9);
      EXPECT_EQ(l->GetItemCode(3), 9);
    }
    // Vertices 0 and 4 are the ends of the five-point line. A split there would leave a one-point
    // piece, so the call must be a silent no-op, checked on the whole binary form.
    for (int32_t v : {0, 4}) {
      Owned<TN_ULines> l;
      fresh(*l);
      const std::string before = BinForm(*l);
      l->SplitAtVertex(0, 0, v);
      EXPECT_EQ(BinForm(*l), before) << v;
    }
    {  // a part of a multi-part line becomes two parts; the line moves to the end
      Owned<TN_ULines> l;
      fresh(*l);
      // The split needs one more part and a second copy of the vertex, and item 2 lies behind the
      // line. The line is therefore rewritten as item 3, and index 1 stays as an empty item, so
      // callers must not go on using the old index.
      l->SplitAtVertex(1, 1, 2);
      const Pts p = Ramp(4, 2);
      EXPECT_EQ(l->WrkNumItems, 4);
      EXPECT_EQ(l->GetNumParts(1), 0);
      EXPECT_EQ(ItemParts(*l, 3),
                (std::vector<Pts>{Ramp(3, 1), Pts(p.begin(), p.begin() + 3), Pts(p.begin() + 2, p.end())}));
      const std::string before = BinForm(*l);
      l->SplitAtVertex(3, 0, 0);
      // Part 2 now has just two points, so its vertex 1 is an end.
      l->SplitAtVertex(3, 2, 1);
      EXPECT_EQ(BinForm(*l), before) << "part ends do not split";
    }
    {  // a multi-part line split into two lines at an inner vertex of part 0
      Owned<TN_ULines> l;
      fresh(*l);
      // Unlike SplitAtVertex, this makes two lines of the item. Item 1 keeps the points up to the
      // vertex, and the new item 3 takes the rest of part 0 together with the part after it.
      l->SplitItemAtVertex(1, 0, 1);
      const Pts p = Ramp(3, 1);
      EXPECT_EQ(ItemParts(*l, 1), (std::vector<Pts>{Pts(p.begin(), p.begin() + 2)}));
      EXPECT_EQ(ItemParts(*l, 3), (std::vector<Pts>{Pts(p.begin() + 1, p.end()), Ramp(4, 2)}));
      // the last item grows in place when a part is split
      l->SplitAtVertex(3, 1, 1);
      EXPECT_EQ(l->WrkNumItems, 4);
      EXPECT_EQ(l->GetNumParts(3), 3);
    }
    Owned<TN_ULines> l;
    fresh(*l);
    // Each row breaks one index. The last uses vertex 5, one past the end of a five-point part,
    // whereas 4 is valid and does nothing.
    const int32_t bad[4][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 5}};
    for (const auto& b : bad)
      EXPECT_EQ(AssertOf([&] { l->SplitAtVertex(b[0], b[1], b[2]); }), "Bad Ind!") << b[0] << b[1] << b[2];
  }
}

TEST_F(LineEditing, JoinsTwoLinesAtTheReferencedEnds) {
  // In the cases, va and vb pick the ends that meet. Line a has its end at vertex 2 and each b has
  // its end at vertex 1; the shared point is stored once, so 3 + 2 points give 4.
  const Pts a = {{0, 0}, {1, 0}, {2, 0}};
  const struct {
    const char* name;
    Pts b;
    int32_t va, vb;
    Pts joined;
  } cases[] = {
      {"end to start", {{2, 0}, {2, 1}}, 2, 0, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
      {"end to end", {{2, 1}, {2, 0}}, 2, 1, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
      {"start to end", {{-1, 1}, {0, 0}}, 0, 1, {{-1, 1}, {0, 0}, {1, 0}, {2, 0}}},
      {"start to start", {{0, 0}, {0, 1}}, 0, 0, {{2, 0}, {1, 0}, {0, 0}, {0, 1}}},
  };
  for (int32_t type : {0, 1})
    for (const auto& c : cases) {
      Owned<TN_ULines> l;
      l->WLCType = type;
      l->SetItemCode(l->PutItem(MakeLine(type, {a}), -1), 4);
      l->SetItemCode(l->PutItem(MakeLine(type, {c.b}), -1), 4);
      TN_VertexRefs refs{TN_VertexRef{0, 0, c.va, 0, 0}, TN_VertexRef{1, 0, c.vb, 0, 0}};
      // The result is a new item at index 2, and both sources stay in place as empty items. A line
      // is reversed where needed: for start to start, a is turned round and b follows it.
      EXPECT_EQ(l->JoinTwoLines(refs), 2) << c.name;
      EXPECT_EQ(ItemParts(*l, 2), (std::vector<Pts>{c.joined})) << c.name;
      EXPECT_EQ(l->GetNumParts(0) + l->GetNumParts(1), 0) << c.name;
      EXPECT_EQ(l->GetItemCode(2), 4) << c.name;
    }
  Owned<TN_ULines> l;
  l->WLCType = 1;
  l->SetItemCode(l->PutItem(MakeLine(1, {a}), -1), 4);
  l->SetItemCode(l->PutItem(MakeLine(1, {a}), -1), 5);
  l->SetItemCode(l->PutItem(MakeLine(1, {a}), -1), 4);
  // This line has code 4 like items 0 and 2, so a join with item 2 gets past the code check and
  // reaches the assertion about multi-part lines.
  l->SetItemCode(l->PutItem(MakeLine(1, {a, a}), -1), 4);
  l->SetEmptyFlags(l->PutItem(MakeLine(1, {a}), -1), 1);
  const std::string before = BinForm(*l);
  // The refused joins return -1 and must leave the layer unchanged byte for byte. The two
  // assertions tell which of the two references names the multi-part line.
  auto join = [&](int32_t i, int32_t j) {
    return l->JoinTwoLines(TN_VertexRefs{TN_VertexRef{i, 0, 0, 0, 0}, TN_VertexRef{j, 0, 0, 0, 0}});
  };
  EXPECT_EQ(join(0, 1), -1) << "other codes";
  EXPECT_EQ(join(0, 0), -1) << "one item";
  EXPECT_EQ(join(0, 4), -1) << "an empty item";
  EXPECT_EQ(l->JoinTwoLines(TN_VertexRefs{TN_VertexRef{0, 0, 0, 0, 0}}), -1) << "one reference";
  EXPECT_EQ(BinForm(*l), before);
  EXPECT_EQ(AssertOf([&] { join(3, 2); }), "Not yet1!");
  EXPECT_EQ(AssertOf([&] { join(2, 3); }), "Not yet2!");
}

TEST_F(LineEditing, VertexReferencesFindAndMoveEqualVertices) {
  const TDPoint p{0.1, 0.2};
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    l->WLCType = type;
    l->PutItem(MakeLine(type, {{p, {1, 0}, {1, 1}, p}}), -1);           // closed at p
    l->PutItem(MakeLine(type, {{{5, 5}}, {{5, 5}, p, {6, 6}}}), -1);    // p inside part 1
    l->PutItem(MakeLine(type, {{p}}), -1);                              // one point
    // Mode 0 finds p at the ends of parts, mode 2 at inner vertices and mode 1 at both. The same
    // inner vertex has kind 1 in mode 1 but kind 2 in mode 2, so a kind has to be read together
    // with its mode.
    const struct {
      int32_t mode;
      // Slots count through the whole layer. Item 0 takes 0 to 3, the header of item 1 takes 4 and
      // its points 5 to 8, so p in part 1 is at 7 and the one-point line is at 9.
      std::vector<std::vector<int32_t>> refs;  // item, part, vertex, slot, kind
    } cases[] = {
        {0, {{0, 0, 0, 0, 0}, {0, 0, 3, 3, 2}, {2, 0, 0, 9, 2}}},
        {1, {{0, 0, 0, 0, 0}, {0, 0, 3, 3, 2}, {1, 1, 1, 7, 1}, {2, 0, 0, 9, 2}}},
        {2, {{1, 1, 1, 7, 2}}},
    };
    for (const auto& c : cases) {
      TN_VertexRefs refs;
      l->GetVertexRefs(p, c.mode, refs);
      std::vector<std::vector<int32_t>> got;
      for (const TN_VertexRef& r : refs) got.push_back({r.ItemInd, r.PartInd, r.VertInd, r.CoordInd, r.VertKind});
      EXPECT_EQ(got, c.refs) << "mode " << c.mode << ", type " << type;
    }
    TN_VertexRefs refs;
    // The offset of 1e-9 vanishes when 0.1 is rounded to float, so a single layer still finds all
    // four vertices. A double layer compares exactly and finds none.
    l->GetVertexRefs({0.1 + 1e-9, 0.2}, 1, refs);
    EXPECT_EQ(refs.Length(), type == 0 ? 4 : 0) << "single layers compare rounded";
    l->GetVertexRefs(p, 1, refs);
    const TFRect env = l->WEnvRect;
    // Both ends of the closed line are among the references, so it moves as one and stays closed.
    l->SetRefVertices({-3, 7}, refs);
    EXPECT_EQ(ItemParts(*l, 0), (std::vector<Pts>{{{-3, 7}, {1, 0}, {1, 1}, {-3, 7}}}));
    EXPECT_EQ(ItemParts(*l, 1)[1][1], (TDPoint{-3, 7}));
    // The item's rectangle is only stretched to take in the new point. Its y range still starts at
    // 0.2, the old place of p, although the lowest y left in the line is 5. The layer's rectangle
    // is not touched.
    EXPECT_EQ(l->CItems[1].EnvRect, (TFRect{-3, 0.2f, 6, 7}));
    EXPECT_EQ(l->WEnvRect, env);
  }
}

// A conversion callback whose effect is easy to check. It sizes dst itself and relies on dst being
// a different array from src, because writing over the source would lose its first half before it
// was read.
void Reverse(void*, const TN_DPArray& src, TN_DPArray& dst) {
  dst.SetLength(src.Length());
  for (int32_t i = 0; i < src.Length(); ++i) dst[i] = src[src.Length() - 1 - i];
}

TEST_F(LineEditing, CopiesAndConversionsOfItems) {
  Owned<TN_ULines> src;
  FillLines(*src, 1);
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    l->WLCType = type;
    l->CopyItems(*src, 0, -1);
    // every item with parts, in order, with its codes; the empty one is left out
    const int32_t from[4] = {0, 1, 3, 4};
    ASSERT_EQ(l->WrkNumItems, 4);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(ItemParts(*l, i), ItemParts(*src, from[i])) << i;
      EXPECT_EQ(l->GetItemCodesStr(i), src->GetItemCodesStr(from[i])) << i;
    }
    EXPECT_EQ(l->NumElems(), 3 + 7 + 5 + 1) << "the headered line is stored without header";
    l->CopyItems(*src, 3, 1);
    EXPECT_EQ(l->WrkNumItems, 5);
    EXPECT_EQ(ItemParts(*l, 4), ItemParts(*src, 3));
    TN_ULinesItem buf(type);
    // The copy returns the index of the new item and takes over the codes of the source item. The
    // buffer is optional, as the next calls pass null.
    EXPECT_EQ(l->CopyItemParts(*src, 1, &buf, 1, 1), 5);
    EXPECT_EQ(ItemParts(*l, 5), (std::vector<Pts>{ItemParts(*src, 1)[1]}));
    EXPECT_EQ(l->GetItemCodesStr(5), src->GetItemCodesStr(1));
    EXPECT_EQ(l->CopyItemParts(*src, 1, nullptr, -1, 0), 6);
    EXPECT_EQ(l->GetNumParts(6), 2);
    // The pair -1, 0 above takes both parts, while 0, 0 selects nothing. That returns -1 and adds
    // no item, as does an empty source item.
    EXPECT_EQ(l->CopyItemParts(*src, 1, nullptr, 0, 0), -1);
    EXPECT_EQ(l->CopyItemParts(*src, 2, nullptr, -1, 0), -1) << "an empty item";
    EXPECT_EQ(l->WrkNumItems, 7);

    Owned<TN_ULines> conv;
    conv->WLCType = type;
    // Starting at item 1 with no limit, items 1, 3 and 4 are converted and the empty item 2 is
    // skipped. The callback runs on each part by itself, so points are reversed within parts while
    // the parts keep their order.
    conv->AddConvItems(*src, 1, nullptr, -1, TN_DPArrayConvFunc{nullptr, &Reverse});
    ASSERT_EQ(conv->WrkNumItems, 3);
    auto reversed = ItemParts(*src, 1);
    for (Pts& p : reversed) std::reverse(p.begin(), p.end());
    EXPECT_EQ(ItemParts(*conv, 0), reversed);
    EXPECT_EQ(conv->GetItemCodesStr(0), src->GetItemCodesStr(1));
    EXPECT_EQ(conv->WEnvRect, (TFRect{0, -2, 100, 200}));
    Owned<TN_ULines> two;
    two->WLCType = type;
    two->AddConvItems(*src, 0, nullptr, 2, TN_DPArrayConvFunc{nullptr, &Reverse});
    EXPECT_EQ(two->WrkNumItems, 2);
  }
}

TEST_F(LineEditing, GeneralisationKeepsItemIndicesAndCodes) {
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    FillLines(*l, type);
    Pts wavy;
    // A zigzag of 41 points, only 0.001 high, which gives the generalisation something to remove.
    for (int32_t k = 0; k <= 40; ++k) wavy.push_back({double(k), (k % 2) * 0.001});
    const int32_t w = l->PutItem(MakeLine(type, {wavy, Ramp(6)}), -1);
    l->SetItemCode(w, 12);
    std::vector<std::vector<Pts>> expected;
    for (int32_t i = 0; i < l->WrkNumItems; ++i) {
      std::vector<Pts> parts;
      // The expected result is built before the layer changes, from the stored points. In a single
      // layer those are already rounded to float, so starting from the original doubles could give
      // other input.
      for (const Pts& p : ItemParts(*l, i)) {
        TN_DPArray a, r;
        a.SetLength(int64_t(p.size()));
        for (size_t j = 0; j < p.size(); ++j) a[int64_t(j)] = p[j];
        if (p.size() < 2) {
          parts.push_back(p);  // one point is kept as it is
          continue;
        }
        N_GeneralizeLine(a, r, 0, 0.01, 0.1, 2);
        parts.push_back(Pts(r.begin(), r.end()));
      }
      expected.push_back(parts);
    }
    // Guards the comparison below: if nothing were removed here, a call that did nothing would
    // pass as well.
    ASSERT_LT(expected[size_t(w)][0].size(), wavy.size());
    const std::string codes = l->GetItemCodesStr(1);
    l->GeneralizeLines(0, 0.01, 0.1, 2);
    ASSERT_EQ(l->WrkNumItems, 6);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(ItemParts(*l, i), expected[size_t(i)]) << i;
    // The empty item keeps its place; dropping it would shift the indices of all items behind it.
    EXPECT_EQ(l->GetNumParts(2), 0);
    EXPECT_EQ(l->GetItemCodesStr(1), codes);
    EXPECT_EQ(l->GetItemCode(w), 12);
    EXPECT_EQ(l->WAccuracy, 3);
    EXPECT_EQ(l->ObjName.str(), "Rivers");
    EXPECT_EQ(l->WCDimNames.Length(), 2);
    // The last argument of 1 is refused with an error, where 2 was accepted.
    EXPECT_NE(ErrorOf([&] { l->GeneralizeLines(0, 0.01, 0.1, 1); }), "");
    EXPECT_EQ(l->WrkNumItems, 6) << "a refused generalisation changes nothing";
  }
}

TEST_F(LineEditing, SnapToGridRoundsHalvesToEven) {
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    l->WLCType = type;
    l->PutItem(MakeLine(type, {{{0.3, 1}, {1.7, 3}}, {{2.2, 5}, {9, -1}, {4.4, 7}}}), -1);
    // The first argument is the grid origin and the second the step; a step of 0 leaves that axis
    // alone. With a y step of 2, 1 is 0.5 steps and goes to 0, 3 is 1.5 steps and goes to 4, and 5
    // is 2.5 steps and goes back to 4.
    l->SnapToGrid({0.5, 0}, {0, 2});
    EXPECT_EQ(ItemParts(*l, 0),
              (std::vector<Pts>{{{double(type ? 0.3 : 0.3f), 0}, {double(type ? 1.7 : 1.7f), 4}},
                                {{double(type ? 2.2 : 2.2f), 4}, {9, 0}, {double(type ? 4.4 : 4.4f), 8}}}));
    // The layer's rectangle follows the snapped points: the largest y was 7 before.
    EXPECT_EQ(l->WEnvRect.Bottom, 8);
    l->SnapToGrid({0.5, 0}, {1, 0});
    // With origin 0.5 and step 1, 2.2 lies 1.7 steps out and goes to 2.5. The value 9 lies exactly
    // 8.5 steps out, so it goes to the even 8 and ends at 8.5.
    EXPECT_EQ(ItemParts(*l, 0)[1], (Pts{{2.5, 4}, {8.5, 0}, {4.5, 8}}));
    EXPECT_EQ(ItemParts(*l, 0)[0], (Pts{{0.5, 0}, {1.5, 4}}));
  }
}

TEST_F(LineEditing, SegmentsRectanglesAndGrids) {
  Owned<TN_ULines> l;
  l->WLCType = 1;
  l->AddFSegment({1.5f, 2}, {3, 4});
  l->AddDSegment({0.1, 0.2}, {5, 6});
  l->AddFRectRing({0, 1, 2, 3});
  const TN_DPArray pts{TDPoint{1, 1}, TDPoint{2, 2}, TDPoint{3, 3}};
  // A count of 2 takes the first two of the three points, and 5 becomes the item's code.
  EXPECT_EQ(l->AddDPointsItem(pts, 2, 5), 3);
  EXPECT_EQ(l->AddDPointsItem(pts, -1, -1), 4);
  EXPECT_EQ(ItemParts(*l, 0), (std::vector<Pts>{{{1.5, 2}, {3, 4}}}));
  EXPECT_EQ(ItemParts(*l, 1), (std::vector<Pts>{{{0.1, 0.2}, {5, 6}}}));
  // The ring repeats its first corner as a fifth point, which closes it.
  EXPECT_EQ(ItemParts(*l, 2), (std::vector<Pts>{{{0, 1}, {2, 1}, {2, 3}, {0, 3}, {0, 1}}}));
  EXPECT_EQ(ItemParts(*l, 3), (std::vector<Pts>{{{1, 1}, {2, 2}}}));
  EXPECT_EQ(l->GetItemCode(3), 5);
  EXPECT_EQ(l->GetItemCode(4), -1);
  EXPECT_EQ(l->GetNumParts(4), 1);
  EXPECT_EQ(l->CItems[2].EnvRect, (TFRect{0, 1, 2, 3}));

  TN_ULinesItem b(0);
  b.SetSegmOrRect({1, 2}, {3, 4}, 1);
  EXPECT_EQ(b.NumParts, 1);
  EXPECT_EQ(b.NumPoints, 5);
  EXPECT_EQ(b.FCoords[1], (TFPoint{3, 2}));
  EXPECT_EQ(b.FCoords[3], (TFPoint{1, 4}));
  // An unknown shape number leaves one part with no points, and nothing remains of the rectangle
  // set before.
  b.SetSegmOrRect({1, 2}, {3, 4}, 7);
  EXPECT_EQ(b.NumParts, 1);
  EXPECT_EQ(b.NumPoints, 0);

  const struct {
    const char* name;
    int kind;  // 0 lines, 1 horizontal polylines, 2 vertical polylines
    TFRect r;
    TDPoint origin, step;
    // Order matters, as the whole list is compared: AddGridLines puts its vertical lines before
    // the horizontal ones. Polylines run from edge to edge with grid nodes between; with x step 3
    // over 0 to 10 the expected vertices are 0, 3, 6 and 10, with none at 9.
    std::vector<Pts> lines;
  } cases[] = {
      {"horizontal polylines", 1, {0, 0, 10, 10}, {0, 0}, {3, 5},
       {{{0, 0}, {3, 0}, {6, 0}, {10, 0}}, {{0, 5}, {3, 5}, {6, 5}, {10, 5}}, {{0, 10}, {3, 10}, {6, 10}, {10, 10}}}},
      {"vertical polylines", 2, {0, 0, 10, 10}, {0, 0}, {5, 3},
       {{{0, 0}, {0, 3}, {0, 6}, {0, 10}}, {{5, 0}, {5, 3}, {5, 6}, {5, 10}}, {{10, 0}, {10, 3}, {10, 6}, {10, 10}}}},
      {"no inner node", 1, {0, 0, 2, 1}, {0, 0}, {3, 5}, {{{0, 0}, {2, 0}}}},
      {"origin off the rectangle", 1, {1, 1, 7, 4}, {0.5, 0.5}, {2, 2},
       {{{1, 2.5}, {2.5, 2.5}, {4.5, 2.5}, {7, 2.5}}}},
      {"degenerate rectangle", 1, {0, 0, 0, 10}, {0, 0}, {1, 1}, {}},
      {"zero step", 2, {0, 0, 10, 10}, {0, 0}, {0, 1}, {}},
      {"narrow grid lines", 0, {0.25, 0, 0.75, 1}, {0, 0}, {1, 0.5},
       {{{1, 0}, {1, 1}}, {{0.25, 0}, {0.75, 0}}, {{0.25, 0.5}, {0.75, 0.5}}, {{0.25, 1}, {0.75, 1}}}},
      {"grid lines of one axis", 0, {0, 0, 4, 1}, {0, 0}, {2, 0}, {{{0, 0}, {0, 1}}, {{2, 0}, {2, 1}}, {{4, 0}, {4, 1}}}},
  };
  // A rectangle without width, or a zero step across polylines, must give an empty layer. For
  // plain grid lines a zero step only switches off its own axis, so step 2, 0 over 0 to 4 still
  // gives vertical lines at 0, 2 and 4.
  for (const auto& c : cases) {
    Owned<TN_ULines> g;
    g->WLCType = 1;
    if (c.kind == 0) g->AddGridLines(c.r, c.origin, c.step);
    else if (c.kind == 1) g->AddHorGridPolylines(c.r, c.origin, c.step);
    else g->AddVertGridPolylines(c.r, c.origin, c.step);
    std::vector<Pts> got;
    for (int32_t i = 0; i < g->WrkNumItems; ++i) {
      ASSERT_EQ(g->GetNumParts(i), 1) << c.name;
      got.push_back(PartPoints(*g, i, 0));
      EXPECT_EQ(g->GetItemCode(i), -1) << c.name;
    }
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

}  // namespace
