// Data vectors and subspace tables: creation and binding, deletion while
// held twice, the search for every vector of a subspace, tables fixing the
// element type, re-linking to another subspace, subspaces whose entries
// change, and the record-array operations that work on the values.
#include <gtest/gtest.h>

#include "data_space_fixture.h"
#include "tree/type_codes.h"

namespace {

using DVector = DCSTest;

const std::vector<DCSTest::Item> kFour = {{"A", "", ""}, {"B", "", ""}, {"C", "", ""}, {"D", "", ""}};

TEST_F(DVector, ACSInitRegistersTheDataClasses) {
  const struct {
    int code;
    const char* tag;
    int image;
  } classes[] = {{181, "DCSpace", 15}, {182, "DCSSpace", 16}, {183, "DVector", 40}, {186, "DSSTable", 31}};
  for (const auto& c : classes) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(K_GetUDClassIndByTag(c.tag), c.code);
    TN_UDBase* o = K_CreateUDByClassCode(c.code);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->CI(), c.code);
    EXPECT_EQ(o->GetImgInd(), c.image);
    EXPECT_TRUE(K_IsUDRArray(o));
    EXPECT_EQ(K_AsUDVector(o) != nullptr, c.code == 182 || c.code == 183);
    TN_UDBase::ReleaseRef(o);
  }
}

TEST_F(DVector, CreationBindsAndSizesValues) {
  TK_UDDCSpace* s = Space("S", "", kFour);
  TK_UDDCSSpace* sub = Sub(s, "Sub", {2, 0});
  const double init = 2.5;
  TK_UDVector* v = K_CreateDCSSVector(sub, "V", &init, kDDbl);
  EXPECT_EQ(v->CI(), K_UDVectorCI);
  EXPECT_EQ(v->GetImgInd(), 40);
  EXPECT_EQ(v->Owner, nullptr);
  EXPECT_EQ(K_GetSPLTypeName(TK_RArray::ElemType(v->R.get())), "TK_DSSVector");
  EXPECT_EQ(v->GetDCSSpace(), sub);
  EXPECT_EQ(sub->RefCounter, 2);  // its folder and the counted CSS
  EXPECT_EQ(Dbls(v), std::vector<double>({2.5, 2.5}));
  EXPECT_TRUE(v->Values()->CountsUDRefs());
  EXPECT_EQ(v->GetDisplayName(0x40 | 4), "V:Double");
  // generic record-array access goes to the values
  EXPECT_EQ(v->ElemPtr(1), v->PElem(1));
  EXPECT_EQ(v->RArrayFieldPtr()->get(), v->Values());
  EXPECT_EQ(v->PElem(2), nullptr);
  EXPECT_EQ(v->PElem(-1), nullptr);
  v->ReCreateRArray(kDStr);
  EXPECT_EQ(Strs(v), std::vector<std::string>({"", ""}));
  EXPECT_EQ(v->GetDCSSpace(), sub);
  // re-binding to the same subspace changes nothing; another one resizes
  K_SetDVectorCSS(sub, v->VRecord());
  EXPECT_EQ(sub->RefCounter, 2);
  K_SetDVectorCSS(s->GetFullSSpace(), v->VRecord());
  EXPECT_EQ(sub->RefCounter, 1);
  EXPECT_EQ(v->VLength(), 4);
  // without a record type a plain TK_DVector; unknown types raise
  TK_UDVector* plain = K_CreateUDVector("P", 3, nullptr, kDInt);
  EXPECT_EQ(K_GetSPLTypeName(TK_RArray::ElemType(plain->R.get())), "TK_DVector");
  EXPECT_EQ(Ints(plain), std::vector<int32_t>({0, 0, 0}));
  EXPECT_THROW(K_CreateUDVector("X", 1, nullptr, kDInt, K_GetSPLTypeCode("NoSuchType")), TK_SPLTypeNameError);
  TN_UDBase::ReleaseRef(plain);
  TN_UDBase::ReleaseRef(v);
}

TEST_F(DVector, DeleteSelfOnlyWhenHeldOnce) {
  TK_UDDCSpace* s = Space("S", "", kFour);
  TK_UDVector* v = Vec(s->GetFullSSpace(), "V", kDInt);
  TN_UDBase* data = v->Owner;
  TN_UDBase* other = new TN_UDBase;
  arch->AddOneChild(other);
  other->AddOneChild(v);
  data->PutDEField(data->IndexOfChild(v), K_fpDEProtected, K_DEFieldFlags);
  EXPECT_FALSE(v->DeleteSelf());
  EXPECT_EQ(data->IndexOfChild(v), 0);
  EXPECT_EQ(other->IndexOfChild(v), 0);
  other->DeleteOneChild(v);
  EXPECT_TRUE(v->DeleteSelf());  // its protected entry goes too
  EXPECT_EQ(data->DirLength(), 0);
  EXPECT_EQ(K_UDDeleteFlags & 1, 0);
  // a subspace follows the same rule
  TK_UDDCSSpace* sub = Sub(s, "Sub", {1});
  TK_UDVector* w = Vec(sub, "W", kDInt);
  EXPECT_FALSE(sub->DeleteSelf());  // W's CSS holds it
  w->DeleteSelf();
  const int n = s->GetSSpacesDir()->DirLength();
  EXPECT_TRUE(sub->DeleteSelf());
  EXPECT_EQ(s->GetSSpacesDir()->DirLength(), n - 1);
}

TEST_F(DVector, VectorsOfASubspaceAreListedOnce) {
  TK_UDDCSpace* s = Space("S", "", kFour);
  TK_UDDCSSpace* full = s->GetFullSSpace();
  TK_UDVector* v1 = Vec(full, "V1", kDInt);
  TK_UDVector* v2 = Vec(Sub(s, "Sub", {0}), "V2", kDInt);
  // a folder holding v3 reached twice through owning entries
  auto* twice = new TN_UDBase;
  twice->ObjName = "Twice";
  arch->AddOneChild(twice);
  arch->AddOneChild(twice);
  TK_UDVector* v3 = K_CreateDCSSVector(full, "V3", nullptr, kDInt);
  twice->AddOneChild(v3);
  // a vector inside another vector's directory is not entered below a match
  TK_UDVector* inner = K_CreateDCSSVector(full, "Inner", nullptr, kDInt);
  v1->AddOneChild(inner);
  // a folder reached only through a non-owning entry
  auto* foreign = new TN_UDBase;
  foreign->ObjName = "Foreign";
  auto* keeper = new TN_UDBase;
  keeper->RefCounter = 1;
  keeper->AddOneChild(foreign);
  arch->AddOneChild(foreign);
  foreign->AddOneChild(K_CreateDCSSVector(full, "Hidden", nullptr, kDInt));

  TK_BuildCSSUDVList b;
  EXPECT_EQ(b.Build(arch, full), std::vector<TK_UDVector*>({v1, v3}));
  EXPECT_EQ(v1->Marker, 0);
  EXPECT_EQ(v3->Marker, 0);
  EXPECT_EQ(b.CSS, full);
  EXPECT_EQ(b.Build(v2, v2->GetDCSSpace()), std::vector<TK_UDVector*>({v2}));  // the root itself
  EXPECT_TRUE(b.Build(arch, nullptr).empty());
  TN_UDBase::ReleaseRef(keeper);
}

TEST_F(DVector, SubspaceTablesFixTheirElementType) {
  TK_UDDCSpace* s = Space("S", "", kFour);
  auto* aliases = static_cast<TK_UDSSTable*>(s->GetAliasesDir());
  const double one = 1;
  TK_UDVector* a = aliases->CreateVector("Alt", &one, kDDbl);
  EXPECT_EQ(a->VElemType().TypeCode, K_isString);
  EXPECT_EQ(a->VLength(), 4);
  EXPECT_EQ(a->GetDCSSpace(), s->GetFullSSpace());
  TN_UDBase::ReleaseRef(a);
  TK_UDSSTable* any = K_CreateUDSSTable(s->GetFullSSpace(), "Any");
  EXPECT_EQ(any->CI(), K_UDSSTableCI);
  EXPECT_EQ(any->GetImgInd(), 31);
  TK_UDVector* d = any->CreateVector("D", &one, kDDbl);
  EXPECT_EQ(Dbls(d), std::vector<double>({1, 1, 1, 1}));
  TN_UDBase::ReleaseRef(d);
  TN_UDBase::ReleaseRef(any);
}

TEST_F(DVector, RelinkMovesValuesAndMarksChanged) {
  TK_UDDCSpace* s = Space("S", "", kFour);
  TK_UDDCSpace* other = Space("O", "", kFour);
  TK_UDDCSSpace* a = Sub(s, "A", {0, 1, 2, 3});
  TK_UDDCSSpace* reordered = Sub(s, "R", {3, 1, 0});
  TK_UDDCSSpace* grown = Sub(s, "G", {2, 3, -1, 0, 1});
  TK_UDVector* v = Vec(a, "V", kDStr);
  for (int i = 0; i < 4; ++i) PutText(v->PElem(i), std::string(1, char('a' + i)));
  // reorder only: values follow, false, changed all the same
  v->ClassFlags &= ~K_ChangedSubTreeBit;
  EXPECT_FALSE(v->ChangeDCSSpace(reordered));
  EXPECT_EQ(Strs(v), std::vector<std::string>({"d", "b", "a"}));
  EXPECT_EQ(v->GetDCSSpace(), reordered);
  EXPECT_TRUE(v->ClassFlags & K_ChangedSubTreeBit);
  EXPECT_EQ(a->RefCounter, 1);
  // added positions (2 and the -1 entry) take the undefined value
  EXPECT_TRUE(v->ChangeDCSSpace(grown));
  EXPECT_EQ(Strs(v), std::vector<std::string>({"???", "d", "???", "a", "b"}));
  // refused: nil, the same subspace, another space's subspace
  EXPECT_FALSE(v->ChangeDCSSpace(nullptr));
  EXPECT_FALSE(v->ChangeDCSSpace(grown));
  EXPECT_FALSE(v->ChangeDCSSpace(other->GetFullSSpace()));
  EXPECT_EQ(v->GetDCSSpace(), grown);
}

TEST_F(DVector, SubspaceEntriesChangeWithTheirVectors) {
  TK_UDDCSpace* s = Space("S", "", kFour);
  TK_UDDCSSpace* sub = Sub(s, "Sub", {0, 1, 2});
  TK_UDVector* v = Vec(sub, "V", kDInt);
  SetInts(v, {10, 11, 12});
  TK_UDVector* p = K_CreateDCSProjection(s, s, "", "");  // lives in SubSpaces, not on sub
  const int32_t inds[] = {2, 3, 0};
  sub->SetItemsInds(inds, 3, true);
  EXPECT_EQ(Ints(sub), std::vector<int32_t>({2, 3, 0}));
  EXPECT_EQ(Ints(v), std::vector<int32_t>({12, 0, 10}));
  EXPECT_EQ(sub->IndexOfCode("D"), 1);
  // without conversion only the entries change
  const int32_t two[] = {1, 1};
  sub->SetItemsInds(two, 2, false);
  EXPECT_EQ(Ints(v), std::vector<int32_t>({12, 0, 10}));
  EXPECT_EQ(sub->IndexOfCode("B"), 0);
  EXPECT_EQ(Ints(p), std::vector<int32_t>({-1, -1, -1, -1}));
  // rebuilding without a list keeps the leading values
  v->RebuildByInds(nullptr, 5);
  EXPECT_EQ(Ints(v), std::vector<int32_t>({12, 0, 10, 0, 0}));
  v->RebuildByInds(nullptr, 1);
  EXPECT_EQ(Ints(v), std::vector<int32_t>({12}));
}

}  // namespace
