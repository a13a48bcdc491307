// The reference layer: envelopes from the items of directory child 1 or of
// the child each item names, statistics, conversions refused with the layer
// unchanged, no text form, and its binary form trimmed to the used lengths.
#include <gtest/gtest.h>

#include <functional>

#include "geo/layer_codes.h"
#include "geo/projections.h"
#include "map_layer_fixture.h"

namespace {

using ReferenceLayer = MapLayerTest;


// A referenced layer whose items have the given envelopes.
TN_UDPoints* RefLayer(std::initializer_list<TFRect> envs) {
  auto* l = new TN_UDPoints;
  for (const TFRect& r : envs) {
    const int32_t i = l->AddItem();
    l->CItems[i].EnvRect = r;
  }
  return l;
}

// Items of the given entries each.
void AddRefItems(TN_UCObjRefs& r, std::initializer_list<std::vector<int32_t>> items) {
  for (const auto& e : items) {
    const int32_t i = r.AddItem();
    // The items share the one array CRefs, each taking the elements after those of the item before
    // it. The items {4, 7}, {0}, {}, {1} are stored as 4, 7, 0, 1, and the empty one takes no
    // element.
    const int32_t first = r.NumElems();
    // The length becomes exactly the used end, so spare length has to be given to CRefs after this
    // call, not before it.
    r.CRefs.SetLength(first + int32_t(e.size()));
    for (size_t k = 0; k < e.size(); ++k) r.CRefs[first + int32_t(k)] = e[k];
    r.SetNumElems(first + int64_t(e.size()));
    r.SetItemCode(i, 100 + i);
  }
}

TEST_F(ReferenceLayer, EnvelopesUniteTheReferencedItems) {
  Owned<TN_UCObjRefs> r;
  EXPECT_EQ(r->CI(), N_UCObjRefsCI);
  EXPECT_EQ(r->ImgInd, 29);
  // Real envelopes stand at the indices the non-empty items refer to: 0, 4 and 7. Item 0 refers to
  // 4 and 7, so it gets the union of (0, 0, 1, 1) and (5, 5, 6, 8), which is (0, 0, 6, 8).
  r->PutDirChild(1, RefLayer({{9, 9, 9, 9}, {}, {}, {}, {0, 0, 1, 1}, {}, {}, {5, 5, 6, 8}}));
  r->PutDirChild(2, RefLayer({{-3, -3, -2, -2}, {10, 10, 11, 11}}));
  AddRefItems(*r, {{4, 7}, {0}, {}, {1}});
  r->SetEmptyFlags(3, 1);
  r->CalcEnvRect();
  EXPECT_EQ(r->CItems[0].EnvRect, (TFRect{0, 0, 6, 8}));
  EXPECT_EQ(r->CItems[1].EnvRect, (TFRect{9, 9, 9, 9}));
  EXPECT_EQ(r->CItems[2].EnvRect.Left, N_NotAFloat);  // no entries
  EXPECT_EQ(r->CItems[3].EnvRect.Left, N_NotAFloat);  // marked empty
  // Items 2 and 3 have no envelope and must not spoil the union of the other two.
  EXPECT_EQ(r->WEnvRect, (TFRect{0, 0, 9, 9}));
  // with the value-2 bit each item names its layer's directory index
  r->WFlags |= N_cofRefLayerInds;
  r->CRefLayerInds = TN_IArray{1, 2, 1, 2};
  // Item 1 owns CRefs[2], since item 0 takes elements 0 and 1. The entry is still 0, but the layer
  // index of the item is now 2, so the envelope comes from item 0 of child 2.
  r->CalcItemEnvRect(1);
  EXPECT_EQ(r->CItems[1].EnvRect, (TFRect{-3, -3, -2, -2}));
  r->CRefs[2] = 5;  // past the items of child 2
  EXPECT_FALSE(ErrorOf([&] { r->CalcItemEnvRect(1); }).empty());
}

TEST_F(ReferenceLayer, WithoutChildOneTheEnvelopeFails) {
  Owned<TN_UCObjRefs> r;
  AddRefItems(*r, {{0}});
  // A search from position 0 backwards can match at the start alone, so the message has to begin
  // with this text.
  EXPECT_EQ(ErrorOf([&] { r->CalcItemEnvRect(0); }).rfind("1 (", 0), 0u);
}

TEST_F(ReferenceLayer, ConversionsAndTextFormAreRefused) {
  Owned<TN_UCObjRefs> r;
  r->PutDirChild(1, RefLayer({{0, 0, 1, 1}}));
  AddRefItems(*r, {{0}, {0, 0}});
  Owned<TN_UCObjRefs> before;
  before->CopyFields(r.get());
  TN_GeoProjPar proj;
  struct Id {
    void Conv(const TDPoint& in, int32_t, TDPoint& out) { out = in; }
  } id;
  const std::vector<std::function<void()>> convs = {
      [&] { r->ConvCoordsByProc(0, TN_DPConvFunc::Of<Id, &Id::Conv>(&id)); },
      [&] { r->AffConvCoords4({2, 0, 2, 0}); },
      [&] { r->AffConvCoords6(N_DefAffCoefs6); },
      [&] { r->AffConvCoords8(N_DefAffCoefs8); },
      [&] { r->GeoProjCoords(proj, 0); },
  };
  for (size_t i = 0; i < convs.size(); ++i) {
    EXPECT_NE(ErrorOf(convs[i]).find("Cannot convert CObjRefs!"), std::string::npos) << i;
    // Compared after each call, so the first index reported names the conversion that touched the
    // layer.
    EXPECT_TRUE(r->SameFields(before.get(), 0)) << i;
  }
  // Both directions are refused: writing the fields as text here, reading them from text below.
  TK_SerialTextBuf sbuf;
  EXPECT_NE(ErrorOf([&] { K_SaveFieldsToText(r.get(), sbuf); }).find("Not implemented!"), std::string::npos);
  EXPECT_NE(ReadText(*r, "<UCObjRefs>_End_of_Array_</UCObjRefs>").find("Not implemented!"), std::string::npos);
}

TEST_F(ReferenceLayer, BinaryFormTrimsAndKeepsBothArrays) {
  Owned<TN_UCObjRefs> r;
  AddRefItems(*r, {{4, 7}, {1}, {2, 2, 2}});
  r->SetEmptyFlags(1, 1);
  r->WFlags = N_cofRefLayerInds;
  r->CRefLayerInds = TN_IArray{1, 1, 3, 9, 9};
  r->CRefs.SetLength(20);
  // Writing trims the layer itself, not just the bytes: CRefs goes from 20 to the 2 + 1 + 3 used
  // entries, and CRefLayerInds from 5 to one element an item.
  const std::string bytes = BinForm(*r);
  EXPECT_EQ(r->CRefs.Length(), 6);
  EXPECT_EQ(r->CRefLayerInds.Length(), 3);
  Owned<TN_UCObjRefs> back;
  ASSERT_EQ(ReadBin(*back, bytes), "");
  EXPECT_TRUE(back->SameFields(r.get(), 0));
  EXPECT_EQ(back->CRefs.Length(), 6);
  EXPECT_EQ(back->CRefs[1], 7);
  EXPECT_EQ(back->CRefLayerInds[2], 3);
  EXPECT_EQ(BinForm(*back), bytes);
  Owned<TN_UCObjRefs> other;
  other->CopyFields(back.get());
  // The last used entry, 2 until now, so the comparison has to reach the end of the array.
  other->CRefs[5] = 0;
  EXPECT_FALSE(other->SameFields(back.get(), 0));
  // The sizes agree because r was already trimmed when it was written.
  EXPECT_EQ(r->GetSizeInBytes(), back->GetSizeInBytes());
}

TEST_F(ReferenceLayer, ElementStatistics) {
  Owned<TN_UCObjRefs> r;
  AddRefItems(*r, {{1, 2, 3}, {}, {4}});
  p3::TStringList lines;
  r->AddStatInfoToStrings(lines);
  // The empty item counts neither for the minimum nor for the average: 4 elements over 2 items
  // give 2.0, and the minimum is 1, not 0.
  const std::vector<std::string> tail = {"  Number of Non empty Items: 2", "      Whole Number of Elems: 4",
                                         "          Min Elems in Item: 1", "          Max Elems in Item: 3",
                                         "          Avr.Elems in Item: 2.0"};
  // Counted from the end, so the general lines before these five may change freely.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[lines.Count() - 5 + i], tail[size_t(i)]);
}

}  // namespace
