// Code dimensions: the change protocol over the shared archive (a table of
// changes, run with the archive's children in both orders), the per-element
// vectors, index-list normalisation, and a change refused or broken off.
#include <gtest/gtest.h>

#include <functional>

#include "change_fixture.h"

namespace {

using p3test::ChangeArchive;
using p3test::Doubles;
using p3test::Ints;
using p3test::SetInts;
using V = std::vector<int32_t>;
using VD = std::vector<double>;

// Adds a spy to the shared archive as one more child. During a change it records the conversion of
// the watched dimension and what happens along the probe sub-dimension, data that is gone once
// ChangeElems returns. The archive holds the spy, so the pointer is good only until the archive is
// dropped.
struct DimChange : ChangeArchive {
  p3test::ChangeSpy* spy = nullptr;
  // The dimension and the probe are given as member pointers because each Build makes new objects;
  // they must be read after Build, not before.
  void BuildWithSpy(bool reversed, TK_UDCDIM* (DimChange::*watched), TK_UDCSDim* (DimChange::*probe)) {
    DropArchive();
    Build(reversed);
    spy = new p3test::ChangeSpy;
    spy->ObjName = "Spy";
    spy->Watched = this->*watched;
    spy->Probe = this->*probe;
    arch->AddOneChild(spy);
  }
};

// One change and its expected results. In newOrder, entry i is the old index of the element that
// comes to position i, and -1 stands for a new element. The check gets the fixture as an argument,
// since its objects are rebuilt for each run.
struct ChangeCase {
  const char* what;
  TK_UDCDIM* DimChange::*dim;
  TK_UDCSDim* DimChange::*probe;
  V newOrder;
  bool deleteFlag;
  std::function<void(DimChange&)> check;
};

TEST_F(DimChange, ChangeElemsCaseTable) {
  // Whole vectors are compared with ==, so this marker must be an ordinary value; a NaN would not
  // equal itself.
  const double notSet = N_NotADouble;
  const ChangeCase cases[] = {
      {"[2, 0, -1] with Delete", &DimChange::D, &DimChange::S1, {2, 0, -1}, true,
       [&](DimChange& t) {
         // The conversion is the inverse of newOrder: old 0 goes to 1, old 2 to 0, and old 1 and 3
         // are named nowhere, so they get -1. Those two are the freed positions, and new position
         // 2, which has no source, is the one to initialise.
         EXPECT_EQ(t.spy->Conv, (V{1, -1, 0, -1}));
         EXPECT_EQ(t.spy->FullNew, (V{2, 0, -1}));
         EXPECT_EQ(t.spy->FullFree, (V{1, 3}));
         EXPECT_EQ(t.spy->FullInit, (V{2}));
         EXPECT_EQ(Ints(t.D->GetFullCSDim()->R.get()), (V{0, 1, 2}));
         // S1 starts as [3, 0, 2] and converts to [-1, 1, 0]. With Delete the emptied row 0 is
         // freed and rows 1 and 2 stay, leaving [1, 0].
         EXPECT_EQ(t.spy->ProbeNew, (V{1, 2}));
         EXPECT_EQ(t.spy->ProbeFree, (V{0}));
         EXPECT_EQ(Ints(t.S1->R.get()), (V{1, 0}));
         EXPECT_EQ(Ints(t.S2->R.get()), (V{4, 1, 1, 0}));
         // rows rebuilt along S1 (rows 1 and 2 kept), then the column converted
         EXPECT_EQ(Ints(t.Rel->R.get()), (V{1, 0}));
         // the old form follows no sub-dimension: it drops its emptied rows
         EXPECT_EQ(Ints(t.OldRel->R.get()), (V{1}));
         // The key named element 2 of D, which is now element 0.
         EXPECT_EQ(KeyInd(t.CorKey), 0);
         EXPECT_EQ(Ints(K_GetCDCorPrimary(t.CorKey)), (V{0, 1, 3}));
         EXPECT_EQ(Ints(K_GetCDCorSecondary(t.CorKey)), (V{3, 3, 1}));
         // The pairs started as primary [0, 1, 2, 3] and secondary [4, 3, 2, 1]. Losing elements 1
         // and 3 of D removes the whole pairs, so the secondary keeps 4 and 2.
         EXPECT_EQ(Ints(K_GetCDCorPrimary(t.CorPriv)), (V{1, 0}));
         EXPECT_EQ(Ints(K_GetCDCorSecondary(t.CorPriv)), (V{4, 2}));
         EXPECT_EQ(Ints(K_GetCDCorSecondary(t.CorShared)), (V{1, 4}));
         // Blk lies along all of D and held 10 to 13: its rows become old 2, old 0 and one unset.
         // EBlk follows S1 instead and only loses row 0, as does the array kept beside its rows.
         EXPECT_EQ(Doubles(t.Blk->R.get()), (VD{12, 10, notSet}));
         EXPECT_EQ(Doubles(t.EBlk->R.get()), (VD{2, 3}));
         EXPECT_EQ(Ints(p3test::ArrayAt(p3test::Attrs(t.EBlk->R.get()) + 16)), (V{101, 102}));
         TK_RArray* list = p3test::ArrayAt(p3test::Attrs(t.EBlk->R.get()) + 37);
         EXPECT_EQ(Ints(K_GetRArrayAt(list->ElemPtr(0))), (V{8, 9}));
         EXPECT_EQ(Doubles(t.RBlk->R.get()), (VD{31, 32}));
         EXPECT_EQ(Ints(K_GetDBlockRowsCSDim(t.NestedInner())), (V{1}));
         EXPECT_EQ(Doubles(t.NestedInner()), (VD{5}));
         uint8_t* rec = t.RecFields();
         EXPECT_EQ(Ints(K_GetRArrayAt(rec)), (V{1, 0}));
         EXPECT_EQ(Ints(K_GetRArrayAt(rec + 4)), (V{0, -1}));  // rows of a relation field stay
         EXPECT_EQ(Ints(K_GetDBlockRowsCSDim(K_GetRArrayAt(rec + 8))), (V{0}));
         EXPECT_EQ(Doubles(K_GetRArrayAt(rec + 8)), (VD{20}));
       }},
      {"[2, 0, -1] without Delete", &DimChange::D, &DimChange::S1, {2, 0, -1}, false,
       [&](DimChange& t) {
         EXPECT_EQ(t.spy->Conv, (V{1, -1, 0, -1}));
         EXPECT_EQ(t.spy->FullNew, (V{2, 0, -1}));
         EXPECT_TRUE(t.spy->ProbeNew.empty());  // no valid change info along S1
         EXPECT_EQ(Ints(t.D->GetFullCSDim()->R.get()), (V{0, 1, 2}));
         // Without Delete a lost element leaves -1 in its place, so S1 keeps three rows and data
         // laid along it does not move. Only what runs along the full sub-dimension, such as Blk,
         // is still rearranged.
         EXPECT_EQ(Ints(t.S1->R.get()), (V{-1, 1, 0}));
         EXPECT_EQ(Ints(t.Rel->R.get()), (V{-1, 1, 0}));
         EXPECT_EQ(Ints(t.OldRel->R.get()), (V{1, -1, -1}));
         EXPECT_EQ(KeyInd(t.CorKey), 0);
         EXPECT_EQ(Ints(K_GetCDCorPrimary(t.CorPriv)), (V{1, -1, 0, -1}));
         EXPECT_EQ(Ints(K_GetCDCorSecondary(t.CorPriv)), (V{4, 3, 2, 1}));
         EXPECT_EQ(Ints(K_GetCDCorSecondary(t.CorShared)), (V{0, 1, 4}));
         EXPECT_EQ(Doubles(t.Blk->R.get()), (VD{12, 10, notSet}));
         EXPECT_EQ(Doubles(t.EBlk->R.get()), (VD{1, 2, 3}));
         EXPECT_EQ(Ints(p3test::ArrayAt(p3test::Attrs(t.EBlk->R.get()) + 16)), (V{100, 101, 102}));
         EXPECT_EQ(Doubles(t.RBlk->R.get()), (VD{30, 31, 32}));
         EXPECT_EQ(Ints(K_GetDBlockRowsCSDim(t.NestedInner())), (V{1, -1, -1}));
         EXPECT_EQ(Doubles(t.NestedInner()), (VD{5, 6, 7}));
         uint8_t* rec = t.RecFields();
         EXPECT_EQ(Ints(K_GetRArrayAt(rec)), (V{1, -1, 0, -1}));
         EXPECT_EQ(Doubles(K_GetRArrayAt(rec + 8)), (VD{20, 21}));
       }},
      {"E loses element 1", &DimChange::E, &DimChange::S2, {0, 2, 3, 4}, true,
       [&](DimChange& t) {
         EXPECT_EQ(t.spy->Conv, (V{0, -1, 1, 2, 3}));
         // S2 starts as [4, 1, 1, 0] over E and converts to [3, -1, -1, 0]; both rows naming the
         // lost element are freed, which leaves [3, 0].
         EXPECT_EQ(t.spy->ProbeNew, (V{0, 3}));
         EXPECT_EQ(t.spy->ProbeFree, (V{1, 2}));
         EXPECT_EQ(Ints(t.S2->R.get()), (V{3, 0}));
         EXPECT_EQ(Ints(t.S1->R.get()), (V{3, 0, 2}));
         // Here the secondary list is the one over E: [4, 3, 2, 1] becomes [3, 2, 1, -1], and the
         // last pair is dropped from both lists.
         EXPECT_EQ(Ints(K_GetCDCorSecondary(t.CorPriv)), (V{3, 2, 1}));
         EXPECT_EQ(Ints(K_GetCDCorPrimary(t.CorPriv)), (V{0, 1, 2}));
         // along a shared primary list the secondary keeps its length
         EXPECT_EQ(Ints(K_GetCDCorSecondary(t.CorShared)), (V{0, -1, 3}));
         EXPECT_EQ(t.S1->R->ElemCount, 3);
         EXPECT_EQ(KeyInd(t.CorKey), 2);
         EXPECT_EQ(Doubles(t.Blk->R.get()), (VD{10, 11, 12, 13}));
       }},
  };
  for (bool reversed : {false, true}) {
    for (const ChangeCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed" : ""));
      // Each case starts from a fresh archive, because a change alters nearly every object in it.
      BuildWithSpy(reversed, c.dim, c.probe);
      TK_UDCDIM* d = this->*c.dim;
      ASSERT_TRUE(d->ChangeElems(c.newOrder.data(), int32_t(c.newOrder.size()), c.deleteFlag));
      EXPECT_EQ(spy->Calls, 1);
      c.check(*this);
      // The change data is scratch kept on the objects; left behind, it could be taken for part of
      // the next change.
      ExpectNoChangeInfo();
      EXPECT_TRUE(d->ConvInds.empty());
    }
  }
}

TEST_F(DimChange, ChangeRefusedWhileOneRunsAndClearedAfterAnException) {
  BuildWithSpy(false, &DimChange::D, &DimChange::S1);
  const int32_t order[] = {2, 0, -1};
  {
    // Stands in for a change in progress. While it lives, the dimension, the sub-dimension and the
    // relation all refuse a change of their own; the block ends it so that the next call can
    // start.
    TK_CDimChangeScope running;
    EXPECT_FALSE(D->ChangeElems(order, 3, true));
    EXPECT_EQ(Ints(S1->R.get()), (V{3, 0, 2}));
    EXPECT_FALSE(S1->SetInds(order, 2, true));
    EXPECT_FALSE(Rel->SetRowsChange(order, 3));
  }
  // The spy now breaks off the change from inside. The exception must reach the caller, with the
  // change information and the running mark cleared on the way, or later changes would be refused.
  spy->Throw = true;
  EXPECT_THROW(D->ChangeElems(order, 3, true), p3::Exception);
  ExpectNoChangeInfo();
  EXPECT_FALSE(TK_CDimChangeScope::Active());
  spy->Throw = false;
  EXPECT_TRUE(E->ChangeElems(V{0, 1, 2, 3, 4}.data(), 5, true));  // a later change runs
}

TEST_F(DimChange, DependentsAndFullSubDimension) {
  Build(false);
  TK_UDCSDim* full = D->GetFullCSDim();
  EXPECT_EQ(full->ObjName.str(), "@FullCSDim");
  EXPECT_EQ(full->Owner, D);
  EXPECT_EQ(K_GetCSDimCDRType(full->R.get()), K_cdrSSet);
  EXPECT_EQ(D->CreateCSDim(), full);
  EXPECT_TRUE(K_IsFullCSDim(full));
  // Relations count only when withRel is set. The full sub-dimension does not count as a dependent
  // of its own dimension, nor does a list over E or a block, even one laid along D.
  const struct {
    TN_UDBase* obj;
    bool withRel, dependent;
  } rows[] = {{S1, true, true},      {S1, false, true},     {full, true, false}, {Rel, true, true},
              {Rel, false, false},   {OldRel, true, true},  {S2, true, false},   {Blk, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.obj->ObjName.str());
    EXPECT_EQ(D->IsDependentCSDim(r.obj, r.withRel), r.dependent);
  }
  // a relation on E alone that follows S1 depends through its sub-dimension
  TN_UDBase* dims[] = {E};
  TK_UDCDRel* viaSub = TK_UDCDRel::CreateAndInit("ViaSub", dims, 1, {}, arch);
  EXPECT_FALSE(D->IsDependentCSDim(viaSub, true));
  K_SetUDRefField(p3test::Attrs(viaSub->R.get()) + 5, S1, true);
  EXPECT_TRUE(D->IsDependentCSDim(viaSub, true));
}

TEST_F(DimChange, ElemsInfo) {
  Build(false);
  uint8_t* rec = static_cast<uint8_t*>(D->R->ElemPtr(0));
  TK_RArray* names = K_GetRArrayAt(rec + 4);
  TK_CDimElemsInfo info;
  // Without a second dimension the number picks one of D's own arrays: 3 the names, 0 the codes,
  // -1 the full sub-dimension's list. A number with no array gives false.
  ASSERT_TRUE(D->GetElemsInfo(info, nullptr, 3));
  EXPECT_EQ(info.Array, names);
  EXPECT_EQ(info.Count, 4);
  EXPECT_EQ(info.Step, 4);
  EXPECT_FALSE(D->GetElemsInfo(info, nullptr, 4));
  ASSERT_TRUE(D->GetElemsInfo(info, nullptr, -1));
  EXPECT_EQ(info.Array, D->GetFullCSDim()->R.get());
  ASSERT_TRUE(D->GetElemsInfo(info, nullptr, 0));
  EXPECT_EQ(info.Array, K_GetRArrayAt(rec));

  // Under D: a correspondence keyed on (E, 1), then a block whose columns
  // run along a private list over E [2, 4] and rows along S1.
  TK_UDCDCor* cor = TK_UDCDCor::CreateAndInit("Cor", D, nullptr, {}, D);
  K_SetUDRefField(K_GetCDCorRecord(cor) + 8, E, true);
  const int32_t one = 1;
  std::memcpy(K_GetCDCorRecord(cor) + 12, &one, 4);
  TK_RArray* cols = PrivateCSDim(E, {2, 4});
  TK_UDCSDBlock* blk = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_CSDBDouble"), "B", p3::HeapRef(cols),
                                                    p3::HeapRef(S1), {}, D);
  // The block keeps its own hold on the column list, so the test drops the reference it got from
  // PrivateCSDim.
  TK_RArray::ARelease(cols);
  p3test::SetDoubles(blk->R.get(), {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(D->GetElemsInfo(info, E, 1));  // the correspondence
  EXPECT_EQ(info.Array, K_GetCDCorSecondary(cor));
  // Element 4 is at position 1 of [2, 4], so the values are column 1. Cells are stored row by row:
  // the step is 2 columns of 8 bytes, 16, and the count is the 3 rows of S1.
  ASSERT_TRUE(D->GetElemsInfo(info, E, 4));  // behind the non-matching correspondence: column 1
  EXPECT_EQ(info.Data, blk->PCell(1, 0));
  EXPECT_EQ(info.Step, 16);
  EXPECT_EQ(info.Count, 3);
  ASSERT_TRUE(D->GetElemsInfo(info, D, 0));  // S1 holds element 0 at row 1
  EXPECT_EQ(info.Data, blk->PCell(0, 1));
  EXPECT_EQ(info.Step, 8);
  EXPECT_EQ(info.Count, 2);
  // Element 3 is neither the key of the correspondence nor in [2, 4]. GetElemsInfoDef then falls
  // back to the names.
  EXPECT_FALSE(D->GetElemsInfo(info, E, 3));
  ASSERT_TRUE(D->GetElemsInfoDef(info, E, 3));
  EXPECT_EQ(info.Array, names);

  // A damaged block: its columns axis is longer than its matrix.
  SetInts(K_GetDBlockColsCSDim(blk->R.get()), {2, 4, 3});
  // Element 3 is now found at position 2, but the matrix still has 2 columns. PCell must give null
  // there: computed blindly, column 2 of row 0 would be the first cell of row 1.
  EXPECT_FALSE(D->GetElemsInfo(info, E, 3));
  EXPECT_EQ(blk->PCell(2, 0), nullptr);
  EXPECT_EQ(blk->PCell(0, 3), nullptr);
  EXPECT_EQ(blk->PCell(-1, 0), nullptr);
}

TEST_F(DimChange, NormCSDimInds) {
  Build(false);
  // A list may repeat elements and hold -1; a set drops both and keeps the order of first
  // appearance; K_cdrSSet is also sorted. Going to the looser kind changes nothing.
  const struct {
    int32_t from, to;
    V in, out;
  } rows[] = {{K_cdrList, K_cdrSSet, {3, 1, 3, -1, 0}, {0, 1, 3}},
              {K_cdrList, K_cdrSet, {3, 1, 3, -1, 0}, {3, 1, 0}},
              {K_cdrSet, K_cdrList, {3, 1, 0}, {3, 1, 0}},
              {K_cdrList, K_cdrList, {3, 3, -1}, {3, 3, -1}},
              {K_cdrSet, K_cdrSSet, {3, 7, 1}, {1, 3}}};  // 7 names no element
  for (const auto& r : rows) {
    V v = r.in;
    // The indices are rewritten in place and the return value is the new length, so the vector is
    // cut to it before the comparison.
    v.resize(size_t(D->NormCSDimInds(r.from, v.data(), r.to, int32_t(v.size()))));
    EXPECT_EQ(v, r.out) << r.from << " -> " << r.to;
  }
}

}  // namespace
