// The lines layer: PutItem with its headers, in-place replacement, moves
// and the growing last item; part access and its failures; SetPartDCoords;
// set-up, copies across precisions, compaction and conversions; the binary
// and text forms (layouts 0-2, the extra side codes, content not stored),
// their round trips, and damaged forms refused as load errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geom/affine.h"
#include "lines_fixture.h"
#include "platform/scope_exit.h"
#include "text_patterns.h"

namespace {

using LinesLayer = MapLayerTest;

// Stores each set of parts as the second item of a layer and compares the raw header bytes with a
// table, then reads the parts back through the same header, so a mistake in writing and a matching
// one in reading cannot hide each other.
TEST_F(LinesLayer, PutItemWritesHeadersOfTheRightWidth) {
  const struct {
    const char* name;
    int32_t type;
    std::vector<int32_t> partSizes;
    // Points plus header slots. A single slot has 8 bytes and a double one 16: two parts at width
    // 1 need 5 bytes and so one slot, while 150+150 at width 2 needs 1 + 2 + 3 * 2 = 9 bytes and
    // so two single slots, which gives 302.
    int32_t slots;  // of the item
    // Entry width, number of parts, then one offset more than there are parts, low byte first and
    // counted in slots from the item's start. For 2+3 the offsets are 1, 3 and 6, and part k runs
    // from offset k up to offset k+1. The end offset 302 does not fit a byte, so it is stored at
    // width 2 as 46, 1 (46 + 256). Zeros after the last offset check the padding; an empty list
    // means that no header is expected.
    std::vector<int> header;
  } cases[] = {
      {"2+3 single", 0, {2, 3}, 6, {1, 2, 1, 3, 6, 0, 0, 0}},
      {"2+3 double", 1, {2, 3}, 6, {1, 2, 1, 3, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"3+4 double", 1, {3, 4}, 8, {1, 2, 1, 4, 8, 0}},
      {"150+150 single", 0, {150, 150}, 302, {2, 2, 0, 2, 0, 152, 0, 46, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"one part of 10", 0, {10}, 10, {}},
      {"three parts double", 1, {1, 1, 1}, 4, {1, 3, 1, 2, 3, 4, 0}},
  };
  for (const auto& c : cases) {
    Owned<TN_ULines> l;
    l->WLCType = c.type;
    l->PutItem(MakeLine(c.type, {Ramp(4)}), -1);  // the item tested is not the first
    TN_ULinesItem b(c.type);
    std::vector<Pts> parts;
    for (size_t k = 0; k < c.partSizes.size(); ++k) {
      // The shift differs from part to part, so swapped or overlapping parts would not compare
      // equal.
      parts.push_back(Ramp(c.partSizes[k], double(k)));
      b.AddPartDPoints(parts.back().data(), int32_t(parts.back().size()));
    }
    ASSERT_EQ(l->PutItem(b, -1), 1) << c.name;
    EXPECT_EQ(ItemFirst(*l, 1), 4) << c.name;
    // The four slots belong to the leading item, so the total shows that the header slots are
    // counted as elements like the points are.
    EXPECT_EQ(l->NumElems(), 4 + c.slots) << c.name;
    EXPECT_EQ((l->CItems[1].FirstIndFlags & N_CItemPartsHeader) != 0, !c.header.empty()) << c.name;
    if (!c.header.empty()) {
      EXPECT_EQ(SlotBytes(*l, 4, int(c.header.size())), c.header) << c.name;
    }
    EXPECT_EQ(ItemParts(*l, 1), parts) << c.name;
    // the last part ends with the item's run
    int32_t count, first;
    l->GetItemPartInds(1, int32_t(parts.size()) - 1, count, first);
    EXPECT_EQ(first + count, 4 + c.slots) << c.name;
    EXPECT_EQ(ItemParts(*l, 0), (std::vector<Pts>{Ramp(4)})) << c.name;
  }
}

// Every block starts from the same three items, whose runs are slots 0-2, 3-12 and 13-14. Whether
// item 1 keeps its index depends on its new points plus any header slots fitting the 10 slots of
// its run; item 2 is the last one and can grow or shrink freely.
TEST_F(LinesLayer, ReplacementStaysInPlaceWhenItFitsAndMovesOtherwise) {
  for (int32_t type : {0, 1}) {
    auto fresh = [&](TN_ULines& l) {
      l.WLCType = type;
      l.PutItem(MakeLine(type, {Ramp(3)}), -1);
      // The code lets the blocks below check that item codes survive a replacement in place and
      // follow the item when it moves.
      l.SetItemCode(l.PutItem(MakeLine(type, {Ramp(10)}), -1), 42);
      l.PutItem(MakeLine(type, {Ramp(2)}), -1);
    };
    {  // 6 points in a run of 10: a one-part header (offsets 1 and 7), 3 slots free
      Owned<TN_ULines> l;
      fresh(*l);
      EXPECT_EQ(l->PutItem(MakeLine(type, {Ramp(6, 5)}), 1), 1);
      EXPECT_NE(l->CItems[1].FirstIndFlags & N_CItemPartsHeader, 0u);
      EXPECT_EQ(SlotBytes(*l, 3, 4), (std::vector<int>{1, 1, 1, 7}));
      int32_t count, first;
      l->GetItemPartInds(1, 0, count, first);
      EXPECT_EQ(count, 6);
      EXPECT_EQ(first, 4);
      // The run is not shortened: item 2 still starts at 13, while the new points end before slot
      // 10. The header's last offset is what tells the used slots from the spare ones.
      EXPECT_EQ(ItemFirst(*l, 2) - (first + count), 3);
      EXPECT_EQ(ItemParts(*l, 1), (std::vector<Pts>{Ramp(6, 5)}));
      EXPECT_EQ(l->GetItemCode(1), 42);
      // The envelope is recomputed from the new points: X runs from 0 to 5 and Y from 5 to 10 * 5
      // + 5 = 55.
      EXPECT_EQ(l->CItems[1].EnvRect, (TFRect{0, 5, 5, 55}));
    }
    {  // 10 points fill the run: no header
      Owned<TN_ULines> l;
      fresh(*l);
      EXPECT_EQ(l->PutItem(MakeLine(type, {Ramp(10, 1)}), 1), 1);
      // The whole word equals the first slot 3, so neither the header bit nor the empty bit is
      // set.
      EXPECT_EQ(l->CItems[1].FirstIndFlags, 3u);
      EXPECT_EQ(ItemParts(*l, 1), (std::vector<Pts>{Ramp(10, 1)}));
    }
    {  // 11 points: moved to the end with the codes, the old index is empty
      Owned<TN_ULines> l;
      fresh(*l);
      // PutItem returns the index where the line now lives; a caller that goes on using the old
      // index finds an empty item there.
      EXPECT_EQ(l->PutItem(MakeLine(type, {Ramp(11, 1)}), 1), 3);
      EXPECT_EQ(l->WrkNumItems, 4);
      EXPECT_NE(l->CItems[1].FirstIndFlags & N_CItemEmpty, 0u);
      EXPECT_EQ(l->GetNumParts(1), 0);
      EXPECT_EQ(l->GetItemCode(3), 42);
      EXPECT_EQ(ItemFirst(*l, 3), 15);
      // The abandoned run stays in the array: 15 slots from before plus 11 new ones.
      EXPECT_EQ(l->NumElems(), 26);
      EXPECT_EQ(ItemParts(*l, 3), (std::vector<Pts>{Ramp(11, 1)}));
      EXPECT_EQ(ItemParts(*l, 2), (std::vector<Pts>{Ramp(2)}));
    }
    {  // two parts of 5 need a header slot more than the run has: moved
      Owned<TN_ULines> l;
      fresh(*l);
      EXPECT_EQ(l->PutItem(MakeLine(type, {Ramp(5), Ramp(5, 1)}), 1), 3);
      EXPECT_EQ(ItemParts(*l, 3), (std::vector<Pts>{Ramp(5), Ramp(5, 1)}));
    }
    {  // the last item is fitted in place, longer or shorter, with or without header
      Owned<TN_ULines> l;
      fresh(*l);
      EXPECT_EQ(l->PutItem(MakeLine(type, {Ramp(30)}), 2), 2);
      EXPECT_EQ(l->NumElems(), 13 + 30);
      EXPECT_EQ(ItemParts(*l, 2), (std::vector<Pts>{Ramp(30)}));
      // Replacing the last item also shrinks the element count: slot 13 takes the header and three
      // points follow, so 17 slots remain of the 43.
      EXPECT_EQ(l->PutItem(MakeLine(type, {Ramp(2), Ramp(1)}), 2), 2);
      EXPECT_EQ(l->NumElems(), 13 + 1 + 3);
      EXPECT_EQ(ItemParts(*l, 2), (std::vector<Pts>{Ramp(2), Ramp(1)}));
      EXPECT_EQ(l->PutItem(MakeLine(type, {Ramp(1)}), 2), 2);
      EXPECT_EQ(l->NumElems(), 14);
      // Back to one part that fills its run, so the header bit from the two-part form must be gone
      // again.
      EXPECT_EQ(l->CItems[2].FirstIndFlags, 13u);
    }
    {  // an empty buffer marks the item empty and stores nothing
      Owned<TN_ULines> l;
      fresh(*l);
      TN_ULinesItem none(type);
      EXPECT_EQ(l->PutItem(none, 1), -1);
      EXPECT_NE(l->CItems[1].FirstIndFlags & N_CItemEmpty, 0u);
      EXPECT_EQ(l->PutItem(none, -1), -1);
      EXPECT_EQ(l->WrkNumItems, 3);
      EXPECT_EQ(l->NumElems(), 15);
      // Index 3 equals WrkNumItems here. PutItem refuses it; a new item is asked for with -1.
      EXPECT_EQ(AssertOf([&] { l->PutItem(MakeLine(type, {Ramp(1)}), 3); }), "Bad ItemInd");
    }
  }
}

// Reads parts of the single-precision FillLines layer, where item 1 occupies slots 3-9: a header
// slot, then parts of 2 and 4 points. GetItemPartsHeader leaves the item's run in CurPartFirstInd
// and CurPartNumInds, and GetPartInds works from that state, so the two must be called in this
// order for the same item.
TEST_F(LinesLayer, PartAccessAndItsFailures) {
  Owned<TN_ULines> l;
  FillLines(*l, 0);
  int32_t n = -1;
  // no header: the whole run for any part index
  EXPECT_EQ(l->GetItemPartsHeader(0, n), nullptr);
  EXPECT_EQ(n, 1);
  // Without a header the part index is not checked at all, so even -3 yields the run of item 0.
  for (int32_t part : {0, 1, 7, -3}) {
    int32_t count = 0, first = 0;
    l->GetPartInds(nullptr, part, count, first);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, 0);
  }
  const uint8_t* h = l->GetItemPartsHeader(1, n);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(n, 2);
  // At this stage the fields describe the whole run with its header slot, 1 + 2 + 4 = 7 slots, and
  // not yet a part.
  EXPECT_EQ(l->CurPartFirstInd, 3);
  EXPECT_EQ(l->CurPartNumInds, 7);
  int32_t count, first;
  // The header holds offsets 1, 3 and 7, so part 1 starts at 3 + 3 = 6 and has 7 - 3 = 4 points.
  l->GetPartInds(h, 1, count, first);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(AssertOf([&] { l->GetPartInds(h, 2, count, first); }), "Bad PartInd");
  EXPECT_EQ(AssertOf([&] { l->GetPartInds(h, -1, count, first); }), "Bad PartInd");
  // an empty item: no parts, first -1
  EXPECT_EQ(l->GetNumParts(2), 0);
  l->GetItemPartInds(2, 0, count, first);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(first, -1);
  // The array starts with a point in it to show that reading an empty item clears the result
  // instead of leaving old points.
  TN_DPArray a{TDPoint{1, 1}};
  l->GetPartDCoords(2, 0, a);
  EXPECT_EQ(a.Length(), 0);
  EXPECT_EQ(l->CurPartPtr, nullptr);
  l->GetPartDCoords(1, 1, a);
  EXPECT_EQ(Pts(a.begin(), a.end()), Ramp(4, -2));
  // GetPartDCoords narrows the same fields from the item's run to the part just read.
  EXPECT_EQ(l->CurPartFirstInd, 6);
  EXPECT_EQ(l->CurPartNumInds, 4);
  EXPECT_EQ(l->CurPartPtr, static_cast<void*>(l->FCoords.data() + 6));
  for (int32_t bad : {-1, 5}) {
    EXPECT_EQ(AssertOf([&] { l->GetNumParts(bad); }), "Bad ItemInd") << bad;
    EXPECT_EQ(AssertOf([&] { l->GetPartDCoords(bad, 0, a); }), "Bad ItemInd") << bad;
  }
  // Slot 3 begins with the width byte of item 1's header, and 3 is not an accepted width. Item 1
  // is unreadable from here on, so the remaining checks use slot 1, which belongs to item 0.
  reinterpret_cast<uint8_t*>(l->FCoords.data() + 3)[0] = 3;
  EXPECT_EQ(AssertOf([&] { l->GetNumParts(1); }), "Bad IntType");
  // single points read back widened; a double point stored rounded
  EXPECT_EQ(l->GetDPoint(1), (TDPoint{2, -3}));
  l->SetDPoint(1, {0.1, 1e-3});
  EXPECT_EQ(l->FCoords[1], (TFPoint{0.1f, 1e-3f}));
}

// The item and part arguments are passed by reference and come back changed: the item may move to
// another index and an out-of-range part becomes a new last one, so callers must go on with the
// returned values.
TEST_F(LinesLayer, SetPartDCoordsReplacesOrAddsOnePart) {
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    l->WLCType = type;
    l->PutItem(MakeLine(type, {Ramp(2), Ramp(3, 1)}), -1);
    l->PutItem(MakeLine(type, {Ramp(2)}), -1);
    const Pts extra = {{-1, -1}, {-2, -2}};
    const TN_DPArray a{extra[0], extra[1]};
    int32_t item = 0, part = -1;
    // A part of -1 appends, and a count of -1 takes the whole array. The result needs 1 + 2 + 3 +
    // 2 = 8 slots where the run has 6, and item 0 is not the last, so it moves.
    l->SetPartDCoords(item, part, -1, a);
    EXPECT_EQ(part, 2);
    EXPECT_EQ(item, 2) << "a third part no longer fits the run";
    EXPECT_EQ(ItemParts(*l, item), (std::vector<Pts>{Ramp(2), Ramp(3, 1), extra}));
    EXPECT_EQ(l->CurPartNumInds, 2);
    EXPECT_EQ(l->GetDPoint(l->CurPartFirstInd), extra[0]);
    // The envelope covers old and new parts together: -2 comes from the added points, 2 and 21
    // from the last point of Ramp(3, 1).
    EXPECT_EQ(l->CItems[item].EnvRect, (TFRect{-2, -2, 2, 21}));
    part = 0;
    l->SetPartDCoords(item, part, 1, a);  // one point of the array
    // The item is now the last one, so replacing a part by a shorter one leaves its index alone.
    EXPECT_EQ(item, 2);
    EXPECT_EQ(ItemParts(*l, item), (std::vector<Pts>{{extra[0]}, Ramp(3, 1), extra}));
    part = 7;  // past the last: a new last part
    l->SetPartDCoords(item, part, -1, a);
    EXPECT_EQ(part, 3);
    EXPECT_EQ(l->GetNumParts(item), 4);
    // An item of -1 makes a new item, and the passed part 5 is then replaced by 0.
    item = -1;
    part = 5;
    l->SetPartDCoords(item, part, -1, a);
    EXPECT_EQ(item, 3);
    EXPECT_EQ(part, 0);
    // Unlike PutItem, this call takes an index equal to the item count as a request for a new
    // item.
    item = l->WrkNumItems;
    l->SetPartDCoords(item, part, -1, a);
    EXPECT_EQ(item, 4);
    EXPECT_EQ(ItemParts(*l, 4), (std::vector<Pts>{extra}));
  }
}

TEST_F(LinesLayer, SetUpCopiesAndCompaction) {
  EXPECT_EQ(K_UDClassNames[N_ULinesCI], "ULines");
  Owned<TN_UDBase> made(K_CreateUDByClassCode(N_ULinesCI));
  ASSERT_NE(dynamic_cast<TN_ULines*>(made.get()), nullptr);
  Owned<TN_ULines> l(TN_ULines::CreateOfType(1, "Roads"));
  EXPECT_EQ(l->WLCType, 1);
  EXPECT_EQ(l->ObjName.str(), "Roads");
  EXPECT_EQ(l->GetImgInd(), 18);
  FillLines(*l, 1);
  l->ObjAliase = p3::HString("Alias");
  Owned<TN_ULines> like(TN_ULines::CreateLike(*l));
  EXPECT_EQ(like->ObjName.str(), "Rivers");
  EXPECT_EQ(like->ObjAliase.str(), "Alias");
  EXPECT_EQ(like->WLCType, 1);
  // CreateLike takes over names, type and capacity but no items; the array of the other precision
  // stays empty.
  EXPECT_EQ(like->WrkNumItems, 0);
  EXPECT_GE(like->CItems.Length(), l->WrkNumItems + 11);
  EXPECT_GE(like->DCoords.Length(), l->NumElems());
  EXPECT_EQ(like->FCoords.Length(), 0);
  EXPECT_EQ(like->GetSizeInBytes() - like->TN_UCObjLayer::GetSizeInBytes(), 16 * like->DCoords.Length() + 16);

  // a single layer takes the double content rounded, keeping its own names
  Owned<TN_ULines> single(TN_ULines::CreateOfType(0, "Copy"));
  EXPECT_EQ(single->GetImgInd(), 2);
  // Neither value is exact in single precision, so the copy below shows the rounding, and the copy
  // back to double shows that the lost digits do not return.
  l->DCoords[0] = {0.1, 0.2};
  single->CopyContent(l.get());
  EXPECT_EQ(single->ObjName.str(), "Copy");
  EXPECT_EQ(single->WLCType, 0);
  EXPECT_EQ(single->DCoords.Length(), 0);
  EXPECT_EQ(single->FCoords[0], (TFPoint{0.1f, 0.2f}));
  EXPECT_EQ(single->WComment.str(), "Made by the test");
  EXPECT_EQ(ItemParts(*single, 1), ItemParts(*l, 1));
  // Bits 31 and 26 make up 0x84000000, and the first slot is 0, so the copy keeps foreign flag
  // bits next to the index.
  EXPECT_EQ(single->CItems[0].FirstIndFlags, 0x84000000u);
  Owned<TN_ULines> back(TN_ULines::CreateOfType(1, "Back"));
  back->CopyContent(single.get());
  EXPECT_EQ(back->DCoords[0], (TDPoint{double(0.1f), double(0.2f)}));
  EXPECT_EQ(back->FCoords.Length(), 0);

  // compaction: the empty item goes, the headered one-part line loses its header
  const std::string codes1 = l->GetItemCodesStr(1);
  // Saved before compaction because dropping the empty item 2 moves items 3 and 4 down to 2 and 3.
  const auto item3 = ItemParts(*l, 3), item4 = ItemParts(*l, 4);
  l->CompactSelf();
  EXPECT_EQ(l->WrkNumItems, 4);
  EXPECT_FALSE(l->WrkIsSparse);
  // Of the 22 slots 16 remain: the empty item gives back 3, and item 3 gives back its header and 2
  // spare slots. The two-part item keeps all 7, as its header is still needed.
  EXPECT_EQ(l->NumElems(), 3 + 7 + 5 + 1);
  EXPECT_EQ(l->DCoords.Length(), l->NumElems());
  EXPECT_EQ(l->GetItemCode(0), 7);
  EXPECT_EQ(l->CItems[0].FirstIndFlags >> 24, 0x84u);
  EXPECT_EQ(l->GetItemCodesStr(1), codes1);
  EXPECT_EQ(ItemParts(*l, 2), item3);
  EXPECT_EQ(l->CItems[2].FirstIndFlags & N_CItemPartsHeader, 0u);
  EXPECT_EQ(ItemParts(*l, 3), item4);
  EXPECT_EQ(l->WCDimNames.Length(), 2);
  EXPECT_EQ(l->WCDimNames[1].str(), "Side");
  EXPECT_EQ(l->WAccuracy, 3);
}

void ShiftBy10(void*, const TDPoint& in, int32_t mode, TDPoint& out) { out = {in.X + 10 * mode, in.Y - 1}; }

// Converts a layer with headers, spare slots and an empty item in both precisions. Header slots
// lie among the points in the same array, so a conversion that ran over every slot would destroy
// the part offsets.
TEST_F(LinesLayer, ConversionsMoveEveryPartAndKeepTheHeaders) {
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    FillLines(*l, type);
    std::vector<std::vector<Pts>> before;
    for (int32_t i = 0; i < l->WrkNumItems; ++i) before.push_back(ItemParts(*l, i));
    // Slot 3 holds the header of the two-part item; its five used bytes must be the same after
    // each conversion.
    const std::vector<int> header = SlotBytes(*l, 3, 5);
    auto check = [&](const char* name, std::function<TDPoint(TDPoint)> f) {
      for (int32_t i = 0; i < l->WrkNumItems; ++i) {
        auto parts = before[size_t(i)];
        for (Pts& p : parts)
          for (TDPoint& q : p) {
            q = f(q);
            // A single layer stores the converted point rounded, so the expected value takes the
            // same trip through float.
            if (type == 0) q = {double(float(q.X)), double(float(q.Y))};
          }
        EXPECT_EQ(ItemParts(*l, i), parts) << name << " item " << i;
      }
      EXPECT_EQ(SlotBytes(*l, 3, 5), header) << name;
      // Item 4 has one point, stored in the last slot, so its envelope's left side must equal that
      // X in single precision.
      EXPECT_EQ(l->CItems[4].EnvRect.Left, l->FCoords.Length() ? l->FCoords[l->NumElems() - 1].X
                                                               : float(l->DCoords[l->NumElems() - 1].X))
          << name;
    };
    l->ConvCoordsByProc(2, TN_DPConvFunc{nullptr, &ShiftBy10});
    check("by a method", [](TDPoint p) { return TDPoint{p.X + 20, p.Y - 1}; });
    // The second conversion starts from the stored, possibly rounded result of the first, so the
    // expected values are taken anew.
    for (int32_t i = 0; i < l->WrkNumItems; ++i) before[size_t(i)] = ItemParts(*l, i);
    l->AffConvCoords4(TN_AffCoefs4{2, 1, 3, -1});
    check("by 4 coefficients", [](TDPoint p) { return TDPoint{2 * p.X + 1, 3 * p.Y - 1}; });
    // The largest X was 100; the shift with mode 2 makes it 120 and the scaling 2 * 120 + 1 = 241.
    EXPECT_EQ(l->WEnvRect.Right, 2 * 120 + 1);
  }
}

// ---------------------------------------------------------------- stored forms

std::string WithLayout(TN_ULines& l, uint16_t flags) {
  // The layout bits are added to the global text mode for this one write; the restorer puts the
  // old flags back on return, so later tests see the mode unchanged.
  p3::ValueRestorer keep(K_TextModeFlags, uint16_t(K_TextModeFlags | flags));
  return TextForm(l);
}

int CountOf(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST_F(LinesLayer, BinaryFormRoundTripsExactly) {
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    FillLines(*l, type);
    const std::string bytes = BinForm(*l);
    Owned<TN_ULines> r;
    // The target starts as a single layer with an item, so for the double case the read must also
    // switch the type.
    r->PutItem(MakeLine(0, {Ramp(3)}), -1);  // a layer read again drops what it held
    ASSERT_EQ(ReadBin(*r, bytes), "") << type;
    EXPECT_TRUE(r->SameFields(l.get(), 0)) << type;
    EXPECT_TRUE(l->SameFields(r.get(), 0)) << type;
    EXPECT_EQ(BinForm(*r), bytes) << type;
    for (int32_t i = 0; i < l->WrkNumItems; ++i) EXPECT_EQ(ItemParts(*r, i), ItemParts(*l, i)) << type << " " << i;
    // one slot changed is no longer the same
    r->SetDPoint(0, {9, 9});
    EXPECT_FALSE(r->SameFields(l.get(), 0)) << type;
  }
}

TEST_F(LinesLayer, TextFormsReadBackInEveryLayout) {
  const struct {
    uint16_t flags;
    int layout;
    int ends;  // "_End_of_Array_" tokens of FillLines' layer
  } layouts[] = {{0, 0, 10}, {N_txmLinesLayout1, 1, 6}, {N_txmLinesLayout2, 2, 6}};
  for (int32_t type : {0, 1}) {
    for (const auto& lay : layouts) {
      Owned<TN_ULines> l;
      FillLines(*l, type);
      l->SetDPoint(0, {0.12345678, -1234.5678});  // rounded to three decimals in text
      const std::string text = WithLayout(*l, lay.flags);
      EXPECT_EQ(CountOf(text, "_End_of_Array_"), lay.ends) << text;
      // The layout attribute is written for layouts 1 and 2 and left out for 0.
      EXPECT_EQ(text.find("WrkCoordsFmt") != std::string::npos, lay.layout != 0) << text;
      Owned<TN_ULines> r;
      ASSERT_EQ(ReadText(*r, text), "") << text;
      EXPECT_EQ(r->WrkNumItems, 5);
      EXPECT_EQ(r->WLCType, type);
      EXPECT_EQ(r->GetNumParts(2), 0) << "the empty item is restored";
      EXPECT_EQ(r->CItems[0].FirstIndFlags >> 24, 0x84u);
      for (int32_t i = 0; i < 5; ++i) {
        const auto a = ItemParts(*l, i), b = ItemParts(*r, i);
        ASSERT_EQ(a.size(), b.size()) << i;
        for (size_t k = 0; k < a.size(); ++k) {
          ASSERT_EQ(a[k].size(), b[k].size()) << i << " " << k;
          for (size_t j = 0; j < a[k].size(); ++j) {
            // The allowance is three decimals plus a small share of the value: for -1234.5678 it
            // comes to about 0.00112.
            EXPECT_NEAR(a[k][j].X, b[k][j].X, 1e-3 * (1 + std::fabs(a[k][j].X) * 1e-4)) << text;
            EXPECT_NEAR(a[k][j].Y, b[k][j].Y, 1e-3 * (1 + std::fabs(a[k][j].Y) * 1e-4)) << text;
          }
        }
        EXPECT_EQ(r->GetItemCodesStr(i), l->GetItemCodesStr(i)) << i;
      }
      // what was read writes the same text again and reads back the same
      const std::string again = WithLayout(*r, lay.flags);
      Owned<TN_ULines> r2;
      ASSERT_EQ(ReadText(*r2, again), "");
      EXPECT_EQ(WithLayout(*r2, lay.flags), again);
      EXPECT_TRUE(r2->SameFields(r.get(), 0));
    }
  }
}

// Layout 2 writes coordinates as integers times 10^decimals; a coordinate
// the loaders accept beyond those integers (|x| * 1000 >= 9.2e18 here) makes
// its item come out as numbered points instead, which read back the same.
TEST_F(LinesLayer, CoordinatesBeyondTheIntegerLayoutAreWrittenAsNumberedPoints) {
  for (int32_t type : {0, 1}) {
    Owned<TN_ULines> l;
    FillLines(*l, type);
    // Both points pass the integer bound, for example 1e17 * 1000 = 1e20. The single layer needs
    // values that still fit a float, so 1e300 is left to the double one.
    const TDPoint huge = type == 0 ? TDPoint{1e17, -3e16} : TDPoint{1e300, -2.5e299};
    l->SetDPoint(0, huge);
    l->CalcEnvRect();
    const std::string text = WithLayout(*l, N_txmLinesLayout2);
    EXPECT_EQ(CountOf(text, "_End_of_Array_"), 6 + 2) << text;  // item 0 as numbered points: its part and its end
    Owned<TN_ULines> r;
    ASSERT_EQ(ReadText(*r, text), "") << text;
    const auto a = ItemParts(*l, 0), b = ItemParts(*r, 0);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(b[0].size(), 3u);
    // Equality is exact here, unlike the tolerance in the layout test: numbered points must bring
    // these values back without loss.
    EXPECT_EQ(b[0][0].X, a[0][0].X) << type;
    EXPECT_EQ(b[0][0].Y, a[0][0].Y) << type;
    // Item 4 follows the specially written item, so reading it correctly shows that the reader
    // returned to the normal layout.
    EXPECT_EQ(ItemParts(*r, 4), ItemParts(*l, 4)) << type;
    // from there a write and a read give the same text
    const std::string again = WithLayout(*r, N_txmLinesLayout2);
    Owned<TN_ULines> r2;
    ASSERT_EQ(ReadText(*r2, again), "") << again;
    EXPECT_EQ(WithLayout(*r2, N_txmLinesLayout2), again) << type;
    EXPECT_TRUE(r2->SameFields(r.get(), 0)) << type;
  }
}

TEST_F(LinesLayer, TextFormOfAnEmptyLayerAndOfContentNotStored) {
  Owned<TN_ULines> empty;
  const std::string text = TextForm(*empty);
  EXPECT_EQ(CountOf(text, "_End_of_Array_"), 1) << text;
  Owned<TN_ULines> r;
  r->PutItem(MakeLine(0, {Ramp(3)}), -1);
  ASSERT_EQ(ReadText(*r, text), "");
  EXPECT_EQ(r->WrkNumItems, 0);
  for (bool binary : {false, true}) {
    Owned<TN_ULines> l;
    FillLines(*l, 1);
    l->WFlags |= N_cofNotStored;
    Owned<TN_ULines> back;
    if (binary) ASSERT_EQ(ReadBin(*back, BinForm(*l)), "");
    else ASSERT_EQ(ReadText(*back, TextForm(*l)), "");
    // Writing a layer with this flag empties the source layer itself, not just the written form.
    EXPECT_EQ(l->WrkNumItems, 0) << binary;
    EXPECT_EQ(l->NumElems(), 0) << binary;
    EXPECT_EQ(back->WrkNumItems, 0) << binary;
    EXPECT_EQ(back->WFlags & N_cofNotStored, N_cofNotStored) << binary;
  }
}

// A text of a double layer with the given flags and item lines.
std::string LinesText(const std::string& flags, const std::string& body) {
  // The item count is fixed at 2, yet bodies with one item are also read without error, so the end
  // token and not this attribute closes the list.
  return "<ULines WFlags=\"" + flags + "\" WAccuracy=\"2\" WLCType=\"1\" WrkNumItems=\"2\" WrkCoordsFmt=\"1\">\n" +
         body + "_End_of_Array_\n</ULines>\n";
}

TEST_F(LinesLayer, SideCodesAreReadIntoDimensionOne) {
  const std::string body =
      "000000  \" 5\"  $00  2 1  2 11 12\n 1.00 2.00 3.00 4.00\n"
      "000001  \"\"  $00  1 1  1 13\n 5.00 6.00\n";
  Owned<TN_ULines> l;
  ASSERT_EQ(ReadText(*l, LinesText("$4", body)), "");
  EXPECT_EQ(l->WFlags, 0u) << "the side codes bit is cleared";
  int32_t a, b;
  l->GetItemDimCodes(0, 1, a, b);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 12);
  EXPECT_EQ(l->GetItemCode(0), 5);
  l->GetItemDimCodes(1, 1, a, b);
  EXPECT_EQ(a, 13);
  // A side count of 1 fills the first code; the second one reads as -1.
  EXPECT_EQ(b, -1);
  EXPECT_EQ(ItemParts(*l, 1), (std::vector<Pts>{{{5, 6}}}));
  const std::string none = "000000  \"\"  $00  1 1  0\n 1.00 2.00\n";
  ASSERT_EQ(ReadText(*l, LinesText("$4", none)), "");
  EXPECT_EQ(l->NumCodes(), 0);
  const std::string three = "000000  \"\"  $00  1 1  3 1 2 3\n 1.00 2.00\n";
  // At most two side codes fit dimension 1; a count of 3 stops the load, and the items read before
  // from the other text are gone as well.
  EXPECT_EQ(Plain(ReadText(*l, LinesText("$4", three))), "Temporary!");
  EXPECT_EQ(l->WrkNumItems, 0);
  // without the bit the extra numbers are not expected
  EXPECT_NE(ReadText(*l, LinesText("$0", body)), "");
}

TEST_F(LinesLayer, CraftedTextFormsAreRefused) {
  const std::string good = "000000  \"\"  $00  2 1\n 1.00 2.00 3.00 4.00\n";
  Owned<TN_ULines> ok;
  // The unaltered text must load first; otherwise the rows derived from it could fail for some
  // other reason.
  ASSERT_EQ(ReadText(*ok, LinesText("$0", good)), "");
  ASSERT_EQ(ItemParts(*ok, 0), (std::vector<Pts>{{{1, 2}, {3, 4}}}));
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"layout 3", p3test::ReplaceAll(LinesText("$0", good), "Fmt=\"1\"", "Fmt=\"3\"")},
      {"layout -1", p3test::ReplaceAll(LinesText("$0", good), "Fmt=\"1\"", "Fmt=\"-1\"")},
      {"coords type 2", p3test::ReplaceAll(LinesText("$0", good), "WLCType=\"1\"", "WLCType=\"2\"")},
      {"too many points", p3test::ReplaceAll(LinesText("$0", good), "WrkNumItems",
                                             "WrkNumPoints=\"99999999\" WrkNumItems")},
      {"bad number", LinesText("$0", "000000  \"\"  $00  2 1\n 1.00 2.00 3.00 x\n")},
      {"points missing", LinesText("$0", "000000  \"\"  $00  3 1\n 1.00 2.00 3.00 4.00\n")},
      {"item end missing", LinesText("$0", "000000  \"\"  $00  2 2\n000 1 2\n_End_of_Array_\n")},
      {"empty part not closed", LinesText("$0", "000000  \"\"  $00  2 2\n_Empty_Array_\n000 1 2\n")},
      {"bad side count", LinesText("$4", "000000  \"\"  $00  1 1  -1\n 1.00 2.00\n")},
      {"bad side code", LinesText("$4", "000000  \"\"  $00  1 1  1 q\n 1.00 2.00\n")},
  };
  for (const auto& c : cases) {
    Owned<TN_ULines> l;
    // The layer holds an item beforehand, so the checks prove that a failed load leaves neither
    // old content nor half-read new content.
    l->PutItem(MakeLine(0, {Ramp(3)}), -1);
    EXPECT_NE(ReadText(*l, c.text), "") << c.name;
    EXPECT_EQ(l->WrkNumItems, 0) << c.name;
    EXPECT_EQ(l->FCoords.Length() + l->DCoords.Length(), 0) << c.name;
  }
}

// The binary form of a compacted double layer and where its parts lie.
struct LinesBin {
  std::string bytes;
  // Counts back from the end because the double slots are the last thing in the form. With 22
  // slots, slot 3 starts 19 * 16 = 304 bytes before the end.
  size_t SlotOfs(int32_t slot, int32_t numSlots) const { return bytes.size() - size_t(numSlots - slot) * 16; }
};

TEST_F(LinesLayer, DamagedBinaryFormsAreLoadErrors) {
  Owned<TN_ULines> l;
  FillLines(*l, 1);
  const std::string bytes = BinForm(*l);
  // Cuts the form at every length short of the full one; each prefix must give an error and an
  // empty layer.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Owned<TN_ULines> r;
    ASSERT_NE(ReadBin(*r, bytes.substr(0, cut)), "") << cut;
    ASSERT_EQ(r->WrkNumItems, 0) << cut;
  }
  // the two-part item's header is at slot 3, the headered one-part line's at 13
  const int32_t n = l->NumElems();
  const LinesBin good{bytes};
  ASSERT_EQ(SlotBytes(*l, 3, 5), (std::vector<int>{1, 2, 1, 3, 7}));
  ASSERT_EQ(SlotBytes(*l, 13, 4), (std::vector<int>{1, 1, 1, 6}));
  const size_t h2 = good.SlotOfs(3, n), h1 = good.SlotOfs(13, n);
  const struct {
    const char* name;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"width 3", [&](std::string& b) { b[h2] = 3; }},
      {"width 0", [&](std::string& b) { b[h1] = 0; }},
      {"no parts", [&](std::string& b) { b[h2 + 1] = 0; }},
      {"more parts than bytes", [&](std::string& b) { b[h2 + 1] = char(200); }},
      {"offsets descending", [&](std::string& b) { b[h2 + 3] = 8; }},
      {"first offset inside the header", [&](std::string& b) { b[h2 + 2] = 0; }},
      {"last offset past the run", [&](std::string& b) { b[h1 + 3] = 9; }},
      {"last offset negative at width 4",
       [&](std::string& b) {
         // Width 4, one part, first offset 1 and end offset -1 as a signed number; the remaining
         // bytes of the 16-byte slot are zero.
         const char w4[16] = {4, 1, 0, 0, 0, 1, 0, 0, 0, char(0xFF), char(0xFF), char(0xFF), char(0xFF)};
         b.replace(h1, 16, w4, 16);
       }},
      {"single coordinates too", [&](std::string& b) {
         // FCoords' count (0) stands before DCoords' count and slots
         const size_t at = good.SlotOfs(0, n) - 8;
         b.replace(at, 4, std::string("\1\0\0\0", 4));
         // One 8-byte single point is inserted after its count, so the double count and slots
         // behind it stay readable and the fault lies in having both arrays filled.
         b.insert(at + 4, 8, '\0');
       }},
      {"slots missing", [&](std::string& b) {
         const size_t at = good.SlotOfs(0, n) - 4;
         b.replace(at, 4, std::string("\1\0\0\0", 4));
         // The count now says one slot and exactly one is left, so the stream itself is
         // consistent; the error must come from items pointing past the array.
         b.resize(at + 4 + 16);
       }},
  };
  Owned<TN_ULines> ok;
  ASSERT_EQ(ReadBin(*ok, bytes), "");
  for (const auto& c : cases) {
    std::string b = bytes;
    c.change(b);
    Owned<TN_ULines> r;
    r->PutItem(MakeLine(0, {Ramp(3)}), -1);
    EXPECT_NE(ReadBin(*r, b), "") << c.name;
    EXPECT_EQ(r->WrkNumItems, 0) << c.name;
    EXPECT_EQ(r->FCoords.Length() + r->DCoords.Length(), 0) << c.name;
  }
  // a header width of 2 with sound entries is accepted
  std::string w2 = bytes;
  // The same offsets 1 and 6 as the writer's width 1 header, widened to two bytes each. The 7
  // bytes still fit the header slot, so the five points behind it do not move.
  const char two[9] = {2, 1, 0, 1, 0, 6, 0};
  w2.replace(h1, 7, two, 7);
  Owned<TN_ULines> r;
  ASSERT_EQ(ReadBin(*r, w2), "");
  EXPECT_EQ(ItemParts(*r, 3), ItemParts(*l, 3));
}

}  // namespace
