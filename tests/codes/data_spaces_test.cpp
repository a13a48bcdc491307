// Data code spaces: the archive layout the roots and spaces get, the text and
// binary round trip of spaces, subspaces, projections, vectors and the
// "Aliases" table, code lookups, element texts, projections, conversions,
// element changes and damaged records.
#include <gtest/gtest.h>

#include <functional>

#include "data_space_fixture.h"
#include "tree/archives.h"

namespace {

using DCSpace = DCSTest;

// The codes mix cases and scripts on purpose: "r3" is lower case, and "Р4" starts with a Cyrillic
// letter. Changing a code or the order breaks the index numbers that the lookup, text and change
// tests expect.
const std::vector<DCSTest::Item> kFive = {{"R1", "Москва", "моск"},
                                          {"R2", "Тверь", "твер"},
                                          {"r3", "Ярославль", "ярос"},
                                          {"Р4", "Рязань", "ряз"},
                                          {"R5", "Тула", "тул"}};

// The kinds used here fit below the system mark (bit 23, inside the kind's bits).
uint32_t FolderKind(const TN_UDBase* o) { return (o->ObjFlags >> K_fpObjFolderTypeShift) & 0x7; }
// Both marks must be set as well as the kind, so a folder with the right kind but without
// protection fails the check.
bool IsSysFolder(const TN_UDBase* o, uint32_t kind) {
  return (o->ObjFlags & K_fpObjSysFolder) && (o->ObjFlags & K_fpObjProtected) && FolderKind(o) == kind;
}
// Reads the mark from the parent's directory entry, not from the child's own flags, so one object
// can be protected in one folder and open in another. A child the parent doesn't hold gives false.
bool EntryProtected(const TN_UDBase* parent, const TN_UDBase* child) {
  const int i = parent->IndexOfChild(child);
  return i >= 0 && (parent->GetDEField(i, K_DEFieldFlags) & K_fpDEProtected);
}

// Walks two trees in step (owned entries) and calls f on each pair.
void WalkPairs(TN_UDBase* a, TN_UDBase* b, const std::function<void(TN_UDBase*, TN_UDBase*)>& f) {
  // The pair is handed over before the lengths are compared, so f sees a pair even when its
  // children differ. A failed ASSERT here leaves this call only; the callers above go on with
  // their next entries.
  f(a, b);
  ASSERT_EQ(a->DirLength(), b->DirLength()) << a->ObjName.str();
  for (int i = 0; i < a->DirLength(); ++i) {
    TN_UDBase* ca = a->GetDEChild(i);
    TN_UDBase* cb = b->GetDEChild(i);
    ASSERT_EQ(!ca, !cb);
    // An object can be listed in several folders, as a projection is, but has one owner. Going
    // down through owned entries alone visits it once.
    if (ca && ca->Owner == a) WalkPairs(ca, cb, f);
  }
}

// The roots are expected to exist as soon as the fixture has made the archive, before the test
// creates a space.
TEST_F(DCSpace, RootsAndNewSpaceHaveTheirLayout) {
  TN_UDBase* cdims = arch->DirChildByObjName("CDims");
  TN_UDBase* dcs = arch->DirChildByObjName("DCSpaces");
  ASSERT_TRUE(cdims && dcs);
  EXPECT_EQ(K_CDimsRoot, cdims);
  EXPECT_EQ(K_CurDCSpacesRoot, dcs);
  for (TN_UDBase* f : {cdims, dcs}) {
    EXPECT_EQ(f->CI(), K_UDQzFolderCI);
    EXPECT_TRUE(IsSysFolder(f, 2));
    EXPECT_TRUE(EntryProtected(arch, f));
  }
  EXPECT_EQ(cdims->ObjAliase.str(), p3::Ru("Измерения"));
  EXPECT_EQ(dcs->ObjAliase.str(), p3::Ru("Пространства"));
  // a second initialisation finds them (and forgets the user root)
  K_CurUserRoot = arch;
  K_InitDCSpacesRoot(arch);
  EXPECT_EQ(K_CurDCSpacesRoot, dcs);
  EXPECT_EQ(K_CurUserRoot, nullptr);
  // Still two entries: the second initialisation added no duplicate roots.
  EXPECT_EQ(arch->DirLength(), 2);

  TK_UDDCSpace* s = K_CreateDCSpace("DCS", "");
  ASSERT_TRUE(s);
  // An empty alias falls back to the name.
  EXPECT_EQ(s->ObjAliase.str(), "DCS");
  EXPECT_TRUE(IsSysFolder(s, 1));
  EXPECT_EQ(s->ItemsCount(), 0);
  EXPECT_EQ(s->GetImgInd(), 15);
  TN_UDBase* ssd = s->GetSSpacesDir();
  ASSERT_TRUE(ssd);
  EXPECT_EQ(ssd->ObjName.view(), "SubSpaces");
  EXPECT_EQ(ssd->ObjAliase.str(), p3::Ru("Подпространства"));
  EXPECT_TRUE(IsSysFolder(ssd, 2));
  TN_UDBase* al = s->GetAliasesDir();
  ASSERT_TRUE(al);
  EXPECT_EQ(al->CI(), K_UDSSTableCI);
  EXPECT_EQ(al->ObjName.view(), "Aliases");
  EXPECT_EQ(al->ObjAliase.str(), p3::Ru("Названия"));
  EXPECT_TRUE(IsSysFolder(al, 2));
  TK_UDDCSSpace* full = s->GetFullSSpace();
  ASSERT_TRUE(full);
  EXPECT_EQ(static_cast<TK_UDSSTable*>(al)->GetDCSSpace(), full);
  EXPECT_EQ(static_cast<TK_UDSSTable*>(al)->GetElemType(), kDStr);
  EXPECT_EQ(full->Count(), 0);
  EXPECT_TRUE(IsSysFolder(full, 1));
  EXPECT_EQ(full->ObjVFlags[0], 0xBFFF);
  EXPECT_EQ(full->GetImgInd(), 16);
  TN_UDBase* vd = full->GetVectorsDir();
  ASSERT_TRUE(vd);
  EXPECT_EQ(vd->ObjName.view(), "Vectors");
  EXPECT_EQ(vd->ObjAliase.str(), p3::Ru("Вектора"));
  EXPECT_TRUE(IsSysFolder(vd, 6));
  EXPECT_EQ(vd->ObjUFlags[1], 0x80000001u);
  EXPECT_TRUE(s->ClassFlags & K_ChangedSubTreeBit);
  // an empty name gives the existing full subspace, whatever else is passed
  EXPECT_EQ(s->CreateDCSSpace({}, 7, "x"), full);
  EXPECT_EQ(full->Count(), 0);
  // a second space of the same name gets a unique one
  TK_UDDCSpace* s2 = K_CreateDCSpace("DCS", "");
  EXPECT_NE(s2->ObjName.view(), "DCS");
  EXPECT_TRUE(s2->GetFullSSpace());
}

// Builds one archive with the kinds of objects the data spaces use, copies it through each form,
// and checks the copy first as a whole tree and then by its inner references and lookups.
TEST_F(DCSpace, ArchiveRoundTripsAsTextAndBinary) {
  TK_UDDCSpace* s = Space("Reg", "Регионы", kFive);
  TK_UDDCSpace* d = Space("Big", "Округа", {{"C", "Центр", ""}, {"N", "Север", ""}, {"S", "Юг", ""}});
  TK_UDDCSSpace* sub = Sub(s, "Sub", {4, 2, 0});
  sub->ObjAliase = p3::HString(p3::Ru("Выборка"));
  TK_UDVector* self = K_CreateDCSProjection(s, s, "", "");
  // A projection holds one value for each element of the target space, and the value is the index
  // of the matching source element. Here source and target are the same space, so there are five
  // values.
  SetInts(self, {1, 0, 2, 4, 3});
  TK_UDVector* proj = K_CreateDCSProjection(s, d, "", "");
  // Three values for the three elements of d: "C" takes element 0 of s, "N" has no match, and "S"
  // takes element 3.
  SetInts(proj, {0, -1, 3});
  const std::string alias = p3::Ru("Тверская");
  TK_UDVector* vs = Vec(s->GetFullSSpace(), "Names", kDStr);
  for (int i = 0; i < 5; ++i) PutText(vs->PElem(i), p3::Ru("имя ") + std::to_string(i));
  const int32_t seven = 7;
  // The initial value is passed by address and is copied to each element; the three entries of the
  // subspace give the {7, 7, 7} checked below.
  TK_UDVector* vi = Vec(sub, "Ints", kDInt, &seven);
  const double half = 0.5;
  TK_UDVector* vd = Vec(s->GetFullSSpace(), "Dbls", kDDbl, &half);
  vd->ObjAliase = p3::HString(p3::Ru("Доли"));
  auto* aliases = static_cast<TK_UDSSTable*>(s->GetAliasesDir());
  TK_UDVector* alt = aliases->CreateVector("Alt", nullptr, kDInt);
  aliases->AddOneChild(alt);
  PutText(alt->PElem(1), alias);
  ASSERT_EQ(Ints(vi), std::vector<int32_t>({7, 7, 7}));

  const int mask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase | K_cmfObjFlags | K_cmfObjUFlags | K_cmfObjVFlags;
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    bool stopped = true;
    TN_UDBase* copy = CopyThroughArchiveForm(arch, text, stopped);
    ASSERT_TRUE(copy);
    // Gives the copy the one count that ReleaseRef drops at the end of the pass.
    copy->RefCounter = 1;
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(TN_UDBase::CompareTree(arch, copy, mask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
    // classes by tag or code, images, CSS pointing into the copy
    std::vector<std::pair<TN_UDBase*, TN_UDBase*>> pairs;
    WalkPairs(arch, copy, [&](TN_UDBase* a, TN_UDBase* b) { pairs.emplace_back(a, b); });
    // Finds the counterpart of an original object in the copy. It gives nullptr for nullptr and
    // for an object that the walk didn't reach.
    auto inCopy = [&](TN_UDBase* a) -> TN_UDBase* {
      for (auto& [x, y] : pairs)
        if (x == a) return y;
      return nullptr;
    };
    for (auto& [a, b] : pairs) {
      EXPECT_EQ(a->CI(), b->CI()) << a->ObjName.str();
      EXPECT_EQ(a->GetImgInd(), b->GetImgInd()) << a->ObjName.str();
      if (TK_UDVector* va = K_AsUDVector(a)) {
        TK_UDVector* vb = K_AsUDVector(b);
        ASSERT_TRUE(vb);
        // A vector of the copy must refer to the copy's own subspace; a reference left on the
        // original would fail here.
        EXPECT_EQ(vb->GetDCSSpace(), inCopy(va->GetDCSSpace())) << a->ObjName.str();
        // Needed beside the line above: if the original's subspace were not among the pairs,
        // inCopy would give nullptr and a lost reference in the copy would pass as equal.
        EXPECT_EQ(va->GetDCSSpace() != nullptr, vb->GetDCSSpace() != nullptr);
      }
    }
    auto* cs = K_AsDCSpace(inCopy(s));
    auto* cd = K_AsDCSpace(inCopy(d));
    ASSERT_TRUE(cs && cd);
    EXPECT_EQ(cs->IndexOfCode(p3::Ru("р4")), 3);
    EXPECT_EQ(cs->PItemInfo(1, 2)->str(), p3::Ru("Ярославль"));
    // the copy's projections are found and convert as the originals
    EXPECT_EQ(K_FindDCSProjection(cs, cd, {}), inCopy(proj));
    EXPECT_EQ(K_FindDCSProjection(cs, cs, {}), inCopy(self));
    // The output needs one slot for each position of the target subspace, so three for cd. Both
    // subspaces are full, which makes the result equal to the stored projection values.
    std::vector<int32_t> out(3, -9);
    EXPECT_TRUE(K_BuildDCSSpacesConvInds(cs->GetFullSSpace(), cd->GetFullSSpace(), out.data()));
    EXPECT_EQ(out, std::vector<int32_t>({0, -1, 3}));
    EXPECT_EQ(Strs(K_AsUDVector(inCopy(alt)))[1], alias);
    EXPECT_EQ(K_AsUDVector(inCopy(vd))->VElemType().TypeCode, K_isDouble);
    TN_UDBase::ReleaseRef(copy);
  }
}

TEST_F(DCSpace, CodeLookupIgnoresCaseAndTrimsNothing) {
  TK_UDDCSpace* s = Space("Reg", "", kFive);
  struct Case {
    const char* code;
    int32_t index;
  } cases[] = {{"R1", 0}, {"r1", 0}, {"R3", 2}, {"р4", 3}, {"Р4", 3}, {" R1", -1}, {"R1 ", -1}, {"R6", -1}};
  // Position 0 holds element 3, position 1 holds element 0, and position 2 is undefined.
  TK_UDDCSSpace* sub = Sub(s, "Sub", {3, 0, -1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(s->IndexOfCode(p3::Ru(c.code)), c.index);
    // The space answers with an element index, the subspace with a position in its own list. So
    // "Р4" gives 3 in the space but 0 here, and "R3" gives 2 in the space but -1 here, because
    // element 2 isn't in the list.
    const int32_t pos = c.index == 3 ? 0 : c.index == 0 ? 1 : -1;
    EXPECT_EQ(sub->IndexOfCode(p3::Ru(c.code)), pos);
  }
  // the -1 entry stands for an empty code; the list follows new entries
  EXPECT_EQ(sub->IndexOfCode(""), 2);
  const int32_t inds[] = {4, 3};
  // The lookups above have already been answered from the old list, so the next ones show that
  // replacing the entries also replaces what the lookup uses: "R1" was at position 1 and is now
  // gone.
  sub->SetItemsInds(inds, 2, false);
  EXPECT_EQ(sub->IndexOfCode("r5"), 0);
  EXPECT_EQ(sub->IndexOfCode(p3::Ru("р4")), 1);
  EXPECT_EQ(sub->IndexOfCode("R1"), -1);
  // the first of equal codes wins; without a full subspace the linear search too
  SetItems(s, {{"A", "", ""}, {"b", "", ""}, {"B", "", ""}});
  // "b" at 1 and "B" at 2 are equal when case is ignored, so the earlier one is returned even
  // though the later one matches exactly.
  EXPECT_EQ(s->IndexOfCode("B"), 1);
  // Bit 0 lets a protected entry be deleted. The flags are global, so the bit is cleared right
  // after the deletion to keep later deletions under protection.
  K_UDDeleteFlags |= 1;  // its entry is protected
  s->GetSSpacesDir()->DeleteOneChild(s->GetFullSSpace());
  K_UDDeleteFlags &= ~1;
  ASSERT_FALSE(s->GetFullSSpace());
  EXPECT_EQ(s->IndexOfCode("B"), 1);
  EXPECT_EQ(s->IndexOfCode("C"), -1);
  // K_GetDCSSpaceIndsByCodes answers through a vector's subspace
  const int32_t all[] = {2, 1, 0};
  // With the codes now A, b, B, the list {2, 1, 0} puts "B" at position 0, "b" at 1 and "A" at 2.
  sub->SetItemsInds(all, 3, false);
  TK_UDVector* v = Vec(sub, "V", kDInt);
  const std::string codes[] = {"a", "X", "b"};
  int32_t pos[3];
  // Returns how many codes were found, here two of three, and writes -1 for the one that is
  // missing.
  EXPECT_EQ(K_GetDCSSpaceIndsByCodes(pos, v, codes, 3), 2);
  EXPECT_EQ(std::vector<int32_t>(pos, pos + 3), std::vector<int32_t>({2, -1, 0}));  // "b" meets "B" first
}

// Covers the choice of text list by kind, clipping at the end of the space, and the start values.
// A start of -1 takes the last element, while -6 lies before the first of five elements and copies
// nothing.
TEST_F(DCSpace, ItemTextsByKindStartAndCount) {
  TK_UDDCSpace* s = Space("Reg", "", kFive);
  struct Case {
    const char* what;
    int kind;
    int32_t start, count;
    std::vector<const char*> expect;  // nullptr: slot left as it was
  } cases[] = {
      {"codes", 0, 0, 5, {"R1", "R2", "r3", "Р4", "R5"}},
      {"names from 3, clipped", 1, 3, 9, {"Рязань", "Тула", nullptr, nullptr, nullptr}},
      {"last only", 0, -1, 5, {"R5", nullptr, nullptr, nullptr, nullptr}},
      {"kind 3 gives names", 3, 1, 2, {"Тверь", "Ярославль", nullptr, nullptr, nullptr}},
      {"third list", 2, 0, 1, {"моск", nullptr, nullptr, nullptr, nullptr}},
      {"kind 4 copies nothing", 4, 0, 5, {nullptr, nullptr, nullptr, nullptr, nullptr}},
      {"start beyond", 0, 5, 2, {nullptr, nullptr, nullptr, nullptr, nullptr}},
      {"start before", 1, -6, 2, {nullptr, nullptr, nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // every other 4-byte slot of a strided buffer, pre-filled
    TK_RArray* buf = K_RCreateByTypeCode(10, 0, kDStr);
    for (int i = 0; i < 10; ++i) PutText(buf->ElemPtr(i), "old");
    // The step is 8 bytes and a slot takes 4, so the texts go to slots 0, 2, 4, 6 and 8. The odd
    // slots must keep "old", which shows that the step is respected.
    s->GetItemsInfo(buf->ElemPtr(0), c.kind, c.start, c.count, 8);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Text(buf->ElemPtr(2 * i)), c.expect[size_t(i)] ? p3::Ru(c.expect[size_t(i)]) : "old") << i;
      EXPECT_EQ(Text(buf->ElemPtr(2 * i + 1)), "old");
    }
    TK_RArray::ARelease(buf);
  }
  EXPECT_EQ(s->PItemInfo(3, 4)->str(), p3::Ru("Тула"));
  // An index or kind out of range still gives a pointer that can be read, to an empty text, so
  // callers need no null check for these cases.
  EXPECT_TRUE(s->PItemInfo(0, 5)->empty());
  EXPECT_TRUE(s->PItemInfo(0, -1)->empty());
  EXPECT_TRUE(s->PItemInfo(4, 0)->empty());
}

TEST_F(DCSpace, ProjectionsAreNamedFoundAndDeleted) {
  TK_UDDCSpace* s = Space("S", "Эс", kFive);
  TK_UDDCSpace* d = Space("D", "Дэ", {{"a", "", ""}, {"b", "", ""}});
  EXPECT_FALSE(K_FindDCSProjection(s, d, {}));
  TK_UDVector* p1 = K_CreateDCSProjection(s, d, "", "");
  ASSERT_TRUE(p1);
  // The name is built from the target's name first and the source's second.
  EXPECT_EQ(p1->ObjName.view(), "D-S*");
  EXPECT_EQ(p1->ObjAliase.str(), p3::Ru("Projection of \"Эс\" to \"Дэ\""));
  EXPECT_EQ(p1->GetImgInd(), 17);
  EXPECT_EQ(p1->Owner, s->GetSSpacesDir());
  // One count for each of its two directory entries: the source's "SubSpaces" folder, which owns
  // it, and the "Vectors" folder of the target's full subspace.
  EXPECT_EQ(p1->RefCounter, 2);
  EXPECT_EQ(p1->GetDCSSpace(), d->GetFullSSpace());
  // A new projection has one value per target element, and each starts as -1, meaning no source
  // element.
  EXPECT_EQ(Ints(p1), std::vector<int32_t>({-1, -1}));
  EXPECT_TRUE(K_IsDCSProjection(p1));
  EXPECT_EQ(K_GetOwnerDCSpace(p1), s);
  TK_UDVector* p2 = K_CreateDCSProjection(s, d, "", "");
  EXPECT_EQ(p2->ObjAliase.str(), p3::Ru("Projection of \"Эс\" to \"Дэ\" additional"));
  EXPECT_NE(p2->ObjName.view(), p1->ObjName.view());
  EXPECT_EQ(p2->ObjName.view().substr(0, 4), "D-S*");
  // With no alias given, the first projection created between the two spaces is the one found.
  EXPECT_EQ(K_FindDCSProjection(s, d, {}), p1);
  // by alias, case ignored in Cyrillic too; a given alias is kept as it is
  EXPECT_EQ(K_FindDCSProjection(s, d, p3::Ru("PROJECTION OF \"ЭС\" TO \"ДЭ\" ADDITIONAL")), p2);
  TK_UDVector* p3 = K_CreateDCSProjection(s, d, p3::Ru("Своя"), "Own");
  EXPECT_EQ(p3->ObjName.view(), "Own");
  // With a null source the alias alone picks the projection among those onto d.
  EXPECT_EQ(K_FindDCSProjection(nullptr, d, p3::Ru("своя")), p3);
  EXPECT_FALSE(K_FindDCSProjection(d, s, {}));
  // filters: projections only; the self filter wants a space onto itself
  TK_UDVector* self = K_CreateDCSProjection(d, d, "", "");
  TK_UDDCSProjFilterItem f;
  TK_UDDCSProjFilterItem1 f1;
  EXPECT_TRUE(f.Check(p1));
  EXPECT_FALSE(f.Check(s->GetFullSSpace()));
  // K_IsDCSProjection also accepts a full subspace, while the filter above rejects it. The two
  // checks are not interchangeable.
  EXPECT_TRUE(K_IsDCSProjection(s->GetFullSSpace()));
  EXPECT_FALSE(f.Check(s));
  EXPECT_FALSE(f1.Check(p1));
  EXPECT_TRUE(f1.Check(self));
  // deletion removes both entries despite their protection
  TN_UDBase* vd = d->GetFullSSpace()->GetVectorsDir();
  const int before = vd->DirLength();
  // p1 must not be used after this call; the checks below go through the two folders and the
  // search instead.
  K_DeleteDCSProjection(p1);
  EXPECT_EQ(vd->DirLength(), before - 1);
  EXPECT_EQ(s->GetSSpacesDir()->IndexOfChildObjName("D-S*"), -1);
  // The deletion must leave the global bit that lifts protection as it found it, or later
  // deletions would ignore protected entries.
  EXPECT_EQ(K_UDDeleteFlags & 1, 0);
  EXPECT_EQ(K_FindDCSProjection(s, d, {}), p2);
}

TEST_F(DCSpace, ConversionsBetweenSubspaces) {
  TK_UDDCSpace* s = Space("S", "", kFive);
  TK_UDDCSpace* d = Space("D", "", {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
  TK_UDDCSSpace* a = Sub(s, "A", {1, 3, 0});
  // Holds an undefined entry and element 3 twice; both are allowed in a subspace.
  TK_UDDCSSpace* b = Sub(s, "B", {3, -1, 2, 1, 3});
  TK_UDDCSSpace* sfull = s->GetFullSSpace();
  TK_UDDCSSpace* dfull = d->GetFullSSpace();
  TK_UDDCSSpace* dsub = Sub(d, "DS", {2, 0});
  // one space: no projection; absent elements and -1 entries give -1
  std::vector<int32_t> out(5, -9);
  // For each position of b, the result is the position of the same element in a. Element 3 is at 1
  // in a, -1 stays -1, element 2 isn't in a, element 1 is at 0, and 3 gives 1 again.
  EXPECT_TRUE(K_BuildDCSSpacesConvInds(a, b, out.data()));
  EXPECT_EQ(out, std::vector<int32_t>({1, -1, -1, 0, 1}));
  int32_t count = 0;
  EXPECT_TRUE(K_BuildDCSSpacesConvIndsAndCount(a, b, out.data(), count, {}));
  // Counts the defined results, not the positions: three of the five.
  EXPECT_EQ(count, 3);
  // two spaces without a projection: false, out untouched
  std::vector<int32_t> keep(3, -9);
  EXPECT_FALSE(K_BuildDCSSpacesConvInds(sfull, dfull, keep.data()));
  EXPECT_EQ(keep, std::vector<int32_t>(3, -9));
  TK_UDVector* p = K_CreateDCSProjection(s, d, "", "");
  SetInts(p, {4, -1, 0});
  EXPECT_TRUE(K_BuildDCSSpacesConvInds(sfull, dfull, keep.data()));
  EXPECT_EQ(keep, std::vector<int32_t>({4, -1, 0}));
  std::vector<int32_t> two(2, -9);
  // Goes from a target position to its D element, through the projection to an S element, then to
  // a position in a. Position 0 is D element 2, S element 0, position 2 in a; position 1 is D
  // element 0, S element 4, which a lacks.
  EXPECT_TRUE(K_BuildDCSSpacesConvInds(a, dsub, two.data()));  // elements 0 and 4 of S: only 0 in A
  EXPECT_EQ(two, std::vector<int32_t>({2, -1}));
  // a projection by name, and projections that do not fit
  TK_UDVector* q = K_CreateDCSProjection(s, d, "Q", "QName");
  // S element 1 is at position 0 of a, so this projection gives {0, 0} where the first one gave
  // {2, -1}. The results show which of the two was used. The name passed below is matched with the
  // alias "Q", not with "QName".
  SetInts(q, {1, 1, 1});
  EXPECT_TRUE(K_BuildDCSSpacesConvIndsByName(a, dsub, two.data(), "Q"));
  EXPECT_EQ(two, std::vector<int32_t>({0, 0}));
  two.assign(2, -9);
  EXPECT_FALSE(K_BuildDCSSpacesConvInds(dfull, dsub, two.data(), p));  // P belongs to S
  TK_UDVector* dv = Vec(dfull, "Dbl", kDDbl);
  EXPECT_FALSE(K_BuildDCSSpacesConvInds(sfull, dsub, two.data(), dv));  // not a projection
  EXPECT_EQ(two, std::vector<int32_t>(2, -9));
  // the inverse: a later entry wins, out-of-range entries count as -1
  const int32_t t[] = {0, 2, -1, 7, 1};
  const int32_t list[] = {2, 0, 2, 9, -4};
  int32_t inv[5];
  // The list is inverted over the range 0 to 2: index 0 is at place 1, index 2 is at places 0 and
  // 2 and the later one stays, index 1 is absent, and 9 and -4 are dropped. Each value of t is
  // then looked up there: 0 gives 1, 2 gives 2, and -1, 7 and 1 give -1.
  K_BuildConvIndsByInverse(inv, t, 5, list, 5, 3);
  EXPECT_EQ(std::vector<int32_t>(inv, inv + 5), std::vector<int32_t>({1, 2, -1, -1, -1}));
  EXPECT_EQ(K_CountDefinedInds(inv, 5), 2);
  // equal lists are found; the full subspace is not offered
  const int32_t bi[] = {3, -1, 2, 1, 3}, fi[] = {0, 1, 2, 3, 4}, pi[] = {4, -1, 0};
  EXPECT_EQ(s->FindSSpaceByInds(bi, 5), b);
  EXPECT_EQ(s->FindSSpaceByInds(fi, 5), nullptr);
  // Projections are stored in the same folder as the subspaces, so one with equal values is found
  // as well.
  EXPECT_EQ(s->FindSSpaceByInds(pi, 3), p);
  // The lengths must match too; the first four entries of b are not enough.
  EXPECT_EQ(s->FindSSpaceByInds(bi, 4), nullptr);
  EXPECT_EQ(s->FindSSpaceByInds(bi, 0), nullptr);
}

TEST_F(DCSpace, DeletedElementMovesSubspacesProjectionsAndVectors) {
  TK_UDDCSpace* s = Space("S", "", kFive);
  TK_UDDCSpace* d = Space("D", "", {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
  TK_UDDCSSpace* sub = Sub(s, "Sub", {4, 2, 0});
  TK_UDVector* out = K_CreateDCSProjection(s, d, "", "");  // stored in S's SubSpaces
  SetInts(out, {3, 2, -1});
  TK_UDVector* in = K_CreateDCSProjection(d, s, "", "");  // a vector on S's full subspace
  SetInts(in, {0, 1, 2, 1, 0});
  TK_UDVector* vf = Vec(s->GetFullSSpace(), "Full", kDInt);
  SetInts(vf, {10, 11, 12, 13, 14});
  TK_UDVector* vs = Vec(sub, "OnSub", kDInt);
  SetInts(vs, {40, 20, 0});
  // Each place is a new element and its value is the old index, so element 2 is dropped, old 3
  // becomes 2 and old 4 becomes 3.
  const int32_t q[] = {0, 1, 3, 4};
  // The indexes are moved while the space still has its five old elements. The four new texts are
  // set afterwards, which also resizes the full subspace.
  s->ApplyItemsChange(q, 4);
  SetItems(s, {kFive[0], kFive[1], kFive[3], kFive[4]});
  // A subspace stores element indexes, so its values are translated and its length stays: 4
  // becomes 3, the deleted 2 becomes -1, and 0 stays.
  EXPECT_EQ(Ints(sub), std::vector<int32_t>({3, -1, 0}));
  // The values are indexes into S, so they are translated in the same way as those of a subspace.
  EXPECT_EQ(Ints(out), std::vector<int32_t>({2, -1, -1}));
  // Here S is the target, so it is the places that move: the value for old element 2 is taken out
  // and the values themselves, indexes into D, are unchanged.
  EXPECT_EQ(Ints(in), std::vector<int32_t>({0, 1, 1, 0}));
  EXPECT_EQ(Ints(vf), std::vector<int32_t>({10, 11, 13, 14}));
  EXPECT_EQ(Ints(vs), std::vector<int32_t>({40, 20, 0}));  // positions of the subspace stay
  EXPECT_EQ(Ints(s->GetFullSSpace()), std::vector<int32_t>({0, 1, 2, 3}));
  EXPECT_EQ(sub->IndexOfCode("R5"), 0);
  EXPECT_TRUE(vf->ClassFlags & K_ChangedSubTreeBit);
}

TEST_F(DCSpace, AppendedElementGetsEachVectorsUndefinedValue) {
  for (bool provider : {false, true}) {
    SCOPED_TRACE(provider ? "provider" : "no provider");
    TK_SpecValueHooks specValues;
    if (provider)
      specValues.LastSpecValue = [](double& v) {
        v = -99.5;
        return true;
      };
    K_SetSpecValueHooks(specValues);
    TK_UDDCSpace* s = Space("S", "", {{"a", "", ""}, {"b", "", ""}});
    TK_UDDCSpace* d = Space("D", "", {{"x", "", ""}});
    TK_UDDCSSpace* full = s->GetFullSSpace();
    TK_UDVector* str = Vec(full, "Str", kDStr);
    PutText(str->PElem(0), "s0");
    const double one = 1;
    // Has the same element type and initial value as the plain vector below and differs only in
    // its record type, which is what makes it ask the provider for its undefined value.
    TK_UDVector* qz = Vec(full, "Qz", kDDbl, &one, K_GetSPLTypeCode("TK_QzVector"));
    TK_UDVector* dbl = Vec(full, "Dbl", kDDbl, &one);
    TK_UDVector* in = K_CreateDCSProjection(d, s, "", "");
    SetInts(in, {0, 0});
    // The -1 stands for a new element that has no old one to take its value from.
    const int32_t q[] = {0, 1, -1};
    s->ApplyItemsChange(q, 3);
    EXPECT_EQ(Strs(str), std::vector<std::string>({"s0", "", "???"}));
    EXPECT_EQ(Dbls(qz), std::vector<double>({1, 1, provider ? -99.5 : 0}));
    EXPECT_EQ(Dbls(dbl), std::vector<double>({1, 1, 0}));
    EXPECT_EQ(Ints(in), std::vector<int32_t>({0, 0, -1}));
    // no provider answer: zero
    K_SetSpecValueHooks(TK_SpecValueHooks{[](double&) { return false; }});
    double v = 5;
    // A provider that returns false must still lead to a written result: the 5 set before the call
    // becomes 0.
    qz->GetUndefValue(&v);
    EXPECT_EQ(v, 0);
    // The second pass creates spaces and vectors with the same names, so the first pass's objects
    // are removed to avoid name clashes.
    K_CurDCSpacesRoot->ClearChilds();
    arch->DirChildByObjName("Data")->ClearChilds();
  }
}

// Records an archive may bring: entries and projection values outside the
// elements, CSS holding objects of other classes, a space whose record is
// of another type.
TEST_F(DCSpace, DamagedIndexesCountAsUndefined) {
  TK_UDDCSpace* s = Space("S", "", kFive);
  TK_UDDCSpace* d = Space("D", "", {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
  TK_UDDCSSpace* bad = Sub(s, "Bad", {7, 1, -3, 5});
  // The space has elements 0 to 4, so the stored 7 reads as undefined; Entry gives -1 for a
  // position beyond the list as well.
  EXPECT_EQ(bad->Entry(0), -1);
  EXPECT_EQ(bad->Entry(1), 1);
  EXPECT_EQ(bad->Entry(2), -1);
  EXPECT_EQ(bad->Entry(9), -1);
  EXPECT_EQ(bad->IndexOfCode("R2"), 1);
  // Position 0 holds an index out of range, which counts as undefined and so matches an empty
  // code, like a stored -1.
  EXPECT_EQ(bad->IndexOfCode(""), 0);
  std::vector<int32_t> out(4, -9);
  EXPECT_TRUE(K_BuildDCSSpacesConvInds(s->GetFullSSpace(), bad, out.data()));
  EXPECT_EQ(out, std::vector<int32_t>({-1, 1, -1, -1}));
  std::vector<int32_t> back(5, -9);
  // The other direction has five slots, one for each element of S; only element 1 has a valid
  // entry in the damaged list.
  EXPECT_TRUE(K_BuildDCSSpacesConvInds(bad, s->GetFullSSpace(), back.data()));
  EXPECT_EQ(back, std::vector<int32_t>({-1, 1, -1, -1, -1}));
  // projection values beyond the source space and below -1
  TK_UDVector* p = K_CreateDCSProjection(s, d, "", "");
  SetInts(p, {9, -5, 2, 4});  // one value more than D has elements too
  std::vector<int32_t> pd(3, -9);
  // Of the four stored values, 9 and -5 are outside the source and give -1, and 2 is kept. The
  // fourth has no element in D and must not be written, as pd has only three slots.
  EXPECT_TRUE(K_BuildDCSSpacesConvInds(s->GetFullSSpace(), d->GetFullSSpace(), pd.data()));
  EXPECT_EQ(pd, std::vector<int32_t>({-1, -1, 2}));
  // an element change with old indexes beyond the space and a full subspace
  // shorter than its vectors
  TK_UDVector* v = Vec(s->GetFullSSpace(), "V", kDInt);
  SetInts(v, {1, 2, 3});
  const int32_t q[] = {4, 9, -7, 0, 2};
  s->ApplyItemsChange(q, 5);
  // Old indexes missing from the change become -1, as do those beyond the space. The negative -3
  // is left as stored, since it already reads as undefined.
  EXPECT_EQ(Ints(bad), std::vector<int32_t>({-1, -1, -3, -1}));
  // The vector has only three values, so old index 4 has none to give and yields 0, as do 9 and
  // -7. Old 0 and 2 supply 1 and 3.
  EXPECT_EQ(Ints(v), std::vector<int32_t>({0, 0, 0, 1, 3}));
  // CSS holding a space, a plain record-array object, nothing
  TK_UDVector* w = Vec(bad, "W", kDInt);
  // Address of the subspace reference inside the vector's record. Writing it directly puts in
  // objects that ChangeDCSSpace is not asked to accept.
  void* css = w->VRecord() + 4;
  const std::vector<TN_UDBase*> others = {s, p, K_CreateUDByTypeCode(1, 180, false, kDInt), nullptr};
  for (TN_UDBase* other : others) {
    K_SetUDRefField(css, other, true);
    EXPECT_EQ(w->GetDCSSpace(), nullptr);
    // Without a valid current subspace there is nothing to convert the values from, so the change
    // is refused.
    EXPECT_FALSE(w->ChangeDCSSpace(bad));
    EXPECT_FALSE(K_BuildDCSSpacesConvInds(bad, K_AsDCSSpace(other), out.data()));
    EXPECT_EQ(K_GetDCSSpaceIndsByCodes(out.data(), w, nullptr, 0), 0);
  }
  // a space, subspace and vector whose records are of other types
  TK_UDDCSpace* odd = K_AsDCSpace(K_CreateUDByTypeCode(1, K_UDDCSpaceCI, false, K_GetSPLTypeCode("TK_CDIRef")));
  arch->AddOneChild(odd);
  // A space whose record has another type acts as an empty one: no elements, no codes found, and
  // empty texts.
  EXPECT_EQ(odd->ItemsCount(), 0);
  EXPECT_EQ(odd->IndexOfCode("R1"), -1);
  EXPECT_TRUE(odd->PItemInfo(0, 0)->empty());
  TK_UDVector* ov = K_AsUDVector(K_CreateUDByTypeCode(1, K_UDVectorCI, false, K_GetSPLTypeCode("TK_CDIRef")));
  arch->AddOneChild(ov);
  EXPECT_FALSE(ov->VRecord());
  EXPECT_EQ(ov->VLength(), 0);
  EXPECT_FALSE(ov->PElem(0));
  // Must do nothing on a vector without a usable record; the checks after it show that the object
  // can still be queried.
  ov->RebuildByInds(q, 5);
  EXPECT_FALSE(ov->ChangeDCSSpace(bad));
  // With no vector record, the array pointer falls back to the object's own field.
  EXPECT_EQ(ov->RArrayFieldPtr(), &ov->R);
  K_SetUDRefField(css, bad, true);
  TK_BuildCSSUDVList b;
  // Searches the whole archive for vectors on this subspace. Only w qualifies, after its reference
  // was set back above; the vector with the wrong record type is passed over.
  EXPECT_EQ(b.Build(arch, bad), std::vector<TK_UDVector*>({w}));
}

}  // namespace
