// Sub-dimension edits (SetInds) and relation row edits (SetRowsChange)
// carried to the data laid along them, in both directory orders, and the
// sub-dimension and relation filter items.
#include <gtest/gtest.h>

#include "change_fixture.h"

namespace {

using p3test::Doubles;
using p3test::Ints;
using p3test::SetInts;
using V = std::vector<int32_t>;
using VD = std::vector<double>;

// Edits a sub-dimension or the rows of a relation and checks that the blocks, relations and
// correspondences laid along it take the same new order. BuildWithSpy drops the archive and builds
// it again with a spy object added last, which records how often a rebuild ran and which change
// lists the probed object carried. The main tests run with the archive's directory in both orders,
// because the result must not depend on whether an object comes before or after the one it
// follows. Pointers such as S1 or spy are valid until the next build.
struct SubDimEdit : p3test::ChangeArchive {
  p3test::ChangeSpy* spy = nullptr;
  void BuildWithSpy(bool reversed, TK_UDCSDim* probe) {
    DropArchive();
    Build(reversed);
    spy = new p3test::ChangeSpy;
    spy->ObjName = "Spy";
    spy->Probe = probe ? probe : S1;
    arch->AddOneChild(spy);
  }
};

TEST_F(SubDimEdit, SetIndsReordersTheDataAlongIt) {
  const double notSet = N_NotADouble;
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    BuildWithSpy(reversed, nullptr);
    SetInts(S1->R.get(), {0, 1, 2});
    const V now = {2, 0, 5};
    ASSERT_TRUE(S1->SetInds(now.data(), 3, true));
    EXPECT_EQ(spy->Rebuilds, 1);
    // ProbeNew gives the old position for each new one. From {0, 1, 2} to {2, 0, 5}, elements 2
    // and 0 were at positions 2 and 0, and 5 is new, hence -1. ProbeInit names new position 2 as
    // without old data, and ProbeFree names old position 1 as no longer used.
    EXPECT_EQ(spy->ProbeNew, (V{2, 0, -1}));
    EXPECT_EQ(spy->ProbeInit, (V{2}));
    EXPECT_EQ(spy->ProbeFree, (V{1}));
    EXPECT_EQ(Ints(S1->R.get()), now);
    EXPECT_EQ(Doubles(EBlk->R.get()), (VD{3, 1, notSet}));
    // The array held at byte 16 of the block's attributes is moved by the same list, but its new
    // entry is 0 where the block's own values become unset.
    EXPECT_EQ(Ints(p3test::ArrayAt(p3test::Attrs(EBlk->R.get()) + 16)), (V{102, 100, 0}));
    // the relation follows S1, and the block along the relation follows it
    EXPECT_EQ(Ints(Rel->R.get()), (V{2, 3, -1}));
    EXPECT_EQ(Doubles(RBlk->R.get()), (VD{32, 30, notSet}));
    // the shared-primary correspondence takes the new order too
    EXPECT_EQ(Ints(K_GetCDCorSecondary(CorShared)), (V{4, 0, -1}));
    // the old-form relation follows nothing
    EXPECT_EQ(Ints(OldRel->R.get()), (V{0, 1, 3}));
    ExpectNoChangeInfo();
    // a later dimension change converts the relation afresh
    const V order = {0, 1, 3, 2};
    // This swaps elements 2 and 3 of D. Now the stored values are converted and the rows keep
    // their places: 2, 3, -1 becomes 3, 2, -1.
    ASSERT_TRUE(D->ChangeElems(order.data(), 4, false));
    EXPECT_EQ(Ints(Rel->R.get()), (V{3, 2, -1}));
    EXPECT_EQ(Ints(S1->R.get()), (V{3, 0, -1}));  // 5 named no element of D
  }
}

TEST_F(SubDimEdit, SetIndsWithoutRebuildTouchesNothingElse) {
  BuildWithSpy(false, nullptr);
  const V now = {1};
  ASSERT_TRUE(S1->SetInds(now.data(), 1, false));
  EXPECT_EQ(spy->Rebuilds, 0);
  EXPECT_EQ(Ints(S1->R.get()), now);
  // With false the list alone is written, so the block keeps three values beside a list of one
  // entry; the caller has to bring the data into line.
  EXPECT_EQ(Doubles(EBlk->R.get()), (VD{1, 2, 3}));
}

TEST_F(SubDimEdit, SetRowsChangeReordersBlocksAlongTheRelation) {
  const double notSet = N_NotADouble;
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    BuildWithSpy(reversed, nullptr);
    spy->Probe = Rel;
    const V newToOld = {2, 0, 7};
    // The list gives the old row for each new one. 7 is beyond the three rows and counts as a new
    // row, so the spy sees -1.
    ASSERT_TRUE(Rel->SetRowsChange(newToOld.data(), 3));
    EXPECT_EQ(spy->ProbeNew, (V{2, 0, -1}));
    EXPECT_EQ(spy->ProbeFree, (V{1}));
    EXPECT_EQ(spy->ProbeInit, (V{2}));
    EXPECT_EQ(Doubles(RBlk->R.get()), (VD{32, 30, notSet}));
    EXPECT_EQ(Ints(Rel->R.get()), (V{3, 0, 2}));  // the caller writes the matrix
    EXPECT_EQ(Doubles(EBlk->R.get()), (VD{1, 2, 3}));
    ExpectNoChangeInfo();
  }
}

TEST_F(SubDimEdit, ConstructorsGiveTheirShapes) {
  Build(false);
  TK_UDCSDim* cs = D->CreateCSDim("Part", 2, {}, D);
  EXPECT_EQ(cs->Owner, D);
  EXPECT_EQ(cs->ObjAliase.str(), "Part");
  EXPECT_EQ(cs->R->ElemCount, 2);
  EXPECT_EQ(K_GetCSDimCDim(cs->R.get()), D);
  // A count of -1 takes every element of the dimension in order, and the result is of kind
  // K_cdrSSet.
  TK_UDCSDim* all = D->CreateCSDim("All", -1, "", D);
  EXPECT_EQ(Ints(all->R.get()), (V{0, 1, 2, 3}));
  EXPECT_EQ(K_GetCSDimCDRType(all->R.get()), K_cdrSSet);
  // a second one of the same name gets a name of its own
  TK_UDCSDim* again = D->CreateCSDim("Part", 1, {}, D);
  EXPECT_NE(again->ObjName.str(), "Part");

  TN_UDBase* dims[] = {D, E};
  TK_UDCDRel* rel = TK_UDCDRel::CreateAndInit("R2", dims, 2, "Two", arch);
  EXPECT_EQ(rel->R->AColCount(), 2);
  EXPECT_EQ(K_GetCDRelCDim(rel->R.get(), 1), E);
  EXPECT_EQ(rel->ObjAliase.str(), "Two");

  EXPECT_EQ(Ints(K_GetCDCorSecondary(CorShared)).size(), 3u);
  EXPECT_EQ(K_GetCSDimCDim(K_GetCDCorSecondary(CorShared)), E);
  TK_UDCDCor* own = TK_UDCDCor::CreateAndInit("Own", S1, nullptr);
  EXPECT_EQ(Ints(K_GetCDCorSecondary(own)), (V{0, 1, 2}));
  EXPECT_EQ(K_GetCSDimCDim(K_GetCDCorSecondary(own)), D);
  // The correspondence holds S1's own array as its primary, not a copy, so a later change of that
  // array shows in both.
  EXPECT_EQ(K_GetCDCorPrimary(own), S1->R.get());
  // own was put into no tree, so the test has to release it itself.
  TN_UDBase::ReleaseRef(own);
  EXPECT_EQ(K_GetCSDimCDRType(K_GetCDCorPrimary(CorPriv)), K_cdrSSet);
  EXPECT_EQ(K_GetCSDimCDRType(K_GetCDCorSecondary(CorPriv)), K_cdrList);
}

TEST_F(SubDimEdit, FilterItems) {
  Build(false);
  TK_UDCSDim* ordered = TK_UDCSDim::CreateAndInit("Ordered", D, 0, {}, arch);
  // Byte 4 of the attributes is the kind. Writing it directly turns an ordinary sub-dimension into
  // one that the K_cdrSSet filter accepts.
  p3test::Attrs(ordered->R.get())[4] = K_cdrSSet;
  TK_UDCSDim* full = D->GetFullCSDim();
  const struct {
    TN_UDBase* obj;
    int32_t kind;
    bool subDim, rel;
  } rows[] = {{S1, K_cdrAny, true, false},    {Rel, K_cdrAny, true, true},       {OldRel, K_cdrAny, true, true},
              {full, K_cdrAny, true, false},  {D, K_cdrAny, false, false},       {Blk, K_cdrAny, false, false},
              {full, K_cdrSSet, true, false}, {ordered, K_cdrSSet, true, false}, {S1, K_cdrSSet, false, false},
              {Rel, K_cdrSSet, false, false}, {Rel, K_cdrSet, true, true},       {nullptr, K_cdrAny, false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE((r.obj ? r.obj->ObjName.str() : std::string("nil")) + " " + std::to_string(r.kind));
    // The sub-dimension filter also lets relations through, while the relation filter refuses
    // sub-dimensions. A kind other than K_cdrAny must match the object's own: Rel passes for
    // K_cdrSet but not for K_cdrSSet. A null object is refused by both.
    TK_UDCSDimTypeFilterItem sub(r.kind);
    TK_UDCDRelTypeFilterItem rel(r.kind, 1);
    EXPECT_EQ(sub.Check(r.obj), r.subDim);
    EXPECT_EQ(rel.Check(r.obj), r.rel);
    EXPECT_EQ(rel.ExprCode, 1);
  }
}

}  // namespace
