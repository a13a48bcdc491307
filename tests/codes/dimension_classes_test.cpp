// Archives holding the code-dimension classes (32 to 37) load and save as
// text and as binary: equal trees, every object of its class again, and the
// references inside the records (dimension, sub-dimension, axis) naming the
// reloaded objects.
#include "codes/dimension_classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "base/binary_buffer.h"
#include "codes/space_indexes.h"
#include "space_fixture.h"
#include "platform/heap.h"
#include "platform/text.h"
#include "tree/typed_values.h"
#include "tree/binary_archive.h"
#include "tree/compare.h"
#include "tree/text_archive.h"

namespace {

// Every CompareTree call below uses this one mask, so the text and the binary copies are held to
// the same measure of equality. A failed comparison prints K_CompareLogList when there is one.
constexpr int kCSArchMask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase | K_cmfObjFlags | K_cmfObjUFlags | K_cmfObjVFlags;

// Fixture that builds one sample archive and checks a reloaded copy of it. The serial buffers are
// set up once for the suite, while the two lazily made global buffers are dropped after each test.
struct CSArchive : CSTypesTest {
  static void SetUpTestSuite() {
    CSTypesTest::SetUpTestSuite();
    K_InitSerialBufs();
  }
  // The pointers are globals that outlive the test, so they are set to null after the delete; a
  // stale one would be deleted again by the next TearDown. A test that made no buffer leaves null,
  // which delete accepts.
  void TearDown() override {
    delete K_UDSerialBuf;  // made lazily inside a test
    K_UDSerialBuf = nullptr;
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    CSTypesTest::TearDown();
  }
  // The parent holds the new object, so the returned pointer is only borrowed and callers do not
  // release it. A count of 0 is passed where SetR puts another record array in place straight
  // afterwards.
  TK_UDRArray* Make(TN_UDBase* parent, int classCode, const char* name, TK_SPLDataType type, int32_t count) {
    TK_UDRArray* o = K_CreateUDByTypeCode(count, classCode, true, type);
    o->ObjName = name;
    parent->AddOneChild(o);
    return o;
  }
  // Hands the caller's reference on ra to the object: callers do not release ra afterwards. The
  // old array is read before the assignment and released after it, and may be null.
  static void SetR(TK_UDRArray* o, TK_RArray* ra) {
    TK_RArray* old = o->R.get();
    o->R = ra;
    if (old) TK_RArray::ARelease(old);
  }
  static TK_RArray* Strings(std::initializer_list<const char*> texts) {
    TK_RArray* a = K_RCreateByTypeName("String", int32_t(texts.size()), 0);
    int32_t i = 0;
    for (const char* t : texts) {
      std::string s = p3::Ru(t);
      K_StoreRef(a->ElemPtr(i++), p3::hstr::New(s.data(), s.size()));
    }
    return a;
  }
  // The reference on a passes to the record, so the caller must not release it. Since the release
  // comes first, a must not be the array already stored at this place.
  static void PutArray(void* place, TK_RArray* a) {
    TK_RArray::ARelease(K_GetRArrayAt(place));
    K_PutRArrayAt(place, a);
  }

  // Arch: Regions (dimension), Sub (sub-dimension), Rel (relation over
  // Regions twice following Sub), Cor (correspondence), Blk (data block
  // along Sub), EBlk (extended block with a time-stamp array).
  TN_UDBase* Sample() {
    // TK_DBlockD has to be compiled before Blk is made, because its type code is looked up by name
    // further down.
    TK_UDUnit* u = nullptr;
    EXPECT_TRUE(K_CompileSPLUnitText("unit ArchT; uses K_CSTypes; type TK_DBlockD = TK_CSDBAttrs : Double;", u, true));
    auto* arch = new TN_UDBase;
    arch->ObjName = "Arch";
    root->AddOneChild(arch);
    TK_UDRArray* dim = Make(arch, K_UDCDimCI, "Regions", K_FindSPLTypeCode("TK_CDim"), 1);
    dim->ObjAliase = p3::HString(p3::Ru("Регионы"));
    // The record starts with 4-byte array references: codes at 0, names at 4 and a third text list
    // at 8. All three have one entry per element, so they must keep the same length.
    auto* rec = static_cast<uint8_t*>(dim->R->ElemPtr(0));
    PutArray(rec, Strings({"01", "02", "03"}));
    PutArray(rec + 4, Strings({"Москва", "Тверь", "Омск"}));
    PutArray(rec + 8, Strings({"", "", ""}));

    // Sub becomes the list [2, 0] over Regions, that is the codes 03 and 01. Its two entries set
    // the column count of both blocks below.
    TK_UDRArray* sub = Make(arch, K_UDCSDimCI, "Sub", K_GetCSDimType(), 0);
    SetR(sub, K_CreateCSDimRArray(dim, K_cdrList, true));
    sub->R->ASetLength(2);
    CSPut<int32_t>(sub->R.get(), 0, 2);
    CSPut<int32_t>(sub->R.get(), 1, 0);

    // One row of two columns, both over Regions: the row pairs element 1 with element 2. The
    // dimension list therefore names the same object twice, and both references have to survive
    // the reload.
    TK_UDRArray* rel = Make(arch, K_UDCDRelCI, "Rel", K_GetCDRelType(), 0);
    p3::HRef dims[] = {p3::HeapRef(dim), p3::HeapRef(dim)};
    SetR(rel, K_CreateCDRelRArray(dims, 2, K_cdrSet, true));
    rel->R->ASetColsRows(2, 1);
    CSPut<int32_t>(rel->R.get(), 0, 1);
    CSPut<int32_t>(rel->R.get(), 1, 2);
    // Offset 5 of the relation's attributes holds the sub-dimension it follows; CheckReloaded
    // reads it back through K_GetCDRelCUDCSDim.
    K_SetUDRefField(static_cast<uint8_t*>(rel->R->AttrsPtr()) + 5, sub, true);

    // The two lists of the correspondence are stored in different ways on purpose of coverage:
    // offset 0 refers to the object Sub, offset 4 holds an array of its own with the same length
    // of 2. Offsets 8 and 12 hold the key, a dimension and an element index in it, here element 1
    // of Regions.
    TK_UDRArray* cor = Make(arch, K_UDCDCorCI, "Cor", K_FindSPLTypeCode("TK_CDCor"), 1);
    auto* crec = static_cast<uint8_t*>(cor->R->ElemPtr(0));
    K_SetVArrayField(crec, p3::HeapRef(sub), 1);
    TK_RArray* sec = K_CreateCSDimRArray(dim, K_cdrList, true);
    sec->ASetLength(2);
    PutArray(crec + 4, sec);
    K_SetUDRefField(crec + 8, dim, true);
    const int32_t key = 1;
    std::memcpy(crec + 12, &key, 4);

    TK_UDRArray* blk = Make(arch, K_UDCSDBlockCI, "Blk", K_FindSPLTypeCode("TK_DBlockD"), 0);
    // The columns come from Sub, so the matrix is 2 columns by 3 rows. Index 5 = 2 * 2 + 1 is its
    // last cell, column 1 of row 2.
    SetR(blk, K_CreateDBlockRArray(K_FindSPLTypeCode("TK_DBlockD"), p3::HeapRef(sub), 0, 1, 3));
    CSPut<double>(blk->R.get(), 5, 2.5);

    TK_UDRArray* eblk = Make(arch, K_UDERDBlockCI, "EBlk", K_GetERDBBlockType(), 0);
    SetR(eblk, K_CreateDBlockRArray(K_GetERDBBlockType(), p3::HeapRef(sub), 0, 1, 1));
    K_SetUDRefField(eblk->R->ElemPtr(1), blk, true);  // a nested block as a cell
    TK_RArray* ts = K_RCreateByTypeName("TK_TimeStamps", 2, 1);
    static_cast<uint8_t*>(ts->AttrsPtr())[13] = K_tspYear;
    CSPut<int32_t>(ts, 1, 3);
    K_SetVArrayField(static_cast<uint8_t*>(eblk->R->AttrsPtr()) + 12, p3::HeapRef(ts), 1);
    return arch;
  }

  // What a reloaded archive must hold beyond equality.
  static void CheckReloaded(TN_UDBase* arch) {
    // The class is compared by the address of its class reference, so an object reloaded as a
    // general record array under the right name still fails. The ASSERT lines leave only this
    // helper; the calling test goes on.
    const struct {
      const char* name;
      const TN_UDClassRef* cls;
    } kinds[] = {{"Regions", &TK_UDCDIM::ClassRef},     {"Sub", &TK_UDCSDim::ClassRef},
                 {"Rel", &TK_UDCDRel::ClassRef},        {"Cor", &TK_UDCDCor::ClassRef},
                 {"Blk", &TK_UDCSDBlock::ClassRef},     {"EBlk", &TK_UDERDBlock::ClassRef}};
    for (const auto& k : kinds) {
      TN_UDBase* o = arch->DirChildByObjName(k.name);
      ASSERT_NE(o, nullptr) << k.name;
      EXPECT_EQ(&o->ClassType(), k.cls) << k.name;
    }
    TN_UDBase* dim = arch->DirChildByObjName("Regions");
    auto* sub = K_AsUDCSDim(arch->DirChildByObjName("Sub"));
    auto* rel = K_AsUDCDRel(arch->DirChildByObjName("Rel"));
    auto* blk = K_AsUDCSDBlock(arch->DirChildByObjName("Blk"));
    auto* eblk = K_AsUDCSDBlock(arch->DirChildByObjName("EBlk"));
    ASSERT_TRUE(sub && rel && blk && eblk);
    EXPECT_EQ(K_CDimElemCount(dim), 3);
    // The expected objects were looked up in the reloaded tree, so these pointer comparisons also
    // fail when a reference still leads to the original archive.
    EXPECT_EQ(K_GetCSDimCDim(sub->R.get()), dim);
    EXPECT_EQ(K_GetCDRelCDim(rel->R.get(), 1), dim);
    EXPECT_EQ(K_GetCDRelCUDCSDim(rel->R.get()), sub);
    EXPECT_EQ(K_GetDBlockColsCSDim(blk->R.get()), sub->R.get());
    EXPECT_EQ(blk->R->AColCount(), 2);
    EXPECT_EQ(CSGet<double>(blk->R.get(), 5), 2.5);
    EXPECT_EQ(K_GetUDRefAt(eblk->R->ElemPtr(1)), blk);
    EXPECT_TRUE(K_IsDBlockRArray(eblk->R.get()));
  }
};

TEST_F(CSArchive, TextAndBinaryRoundTrips) {
  TN_UDBase* arch = Sample();
  {
    SCOPED_TRACE("text");
    TK_SerialTextBuf buf;
    K_SaveTreeToText(arch, buf, false);
    // Preset to true, so the check below also proves that the reader writes the flag.
    bool stopped = true;
    TN_UDBase* copy = K_GetTreeFromText(buf, 0, &stopped);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(stopped);
    // The test becomes the counted holder of the copy, which lets the ReleaseRef at the end free
    // the whole tree.
    copy->RefCounter = 1;
    EXPECT_TRUE(TN_UDBase::CompareTree(arch, copy, kCSArchMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
    CheckReloaded(copy);
    // the comparison looks into the records
    CSPut<int32_t>(static_cast<TK_UDRArray*>(copy->DirChildByObjName("Sub"))->R.get(), 1, 1);
    // Sub is [2, 0] in the original and now [2, 1] in the copy. Without this check, a comparison
    // that ignored record contents would pass the test above.
    EXPECT_FALSE(TN_UDBase::CompareTree(arch, copy, kCSArchMask));
    TN_UDBase::ReleaseRef(copy);
  }
  {
    SCOPED_TRACE("binary");
    TN_SerialBuf buf;
    K_SaveTreeToSBuf(arch, buf, false);
    bool stopped = true;
    TN_UDBase* copy = K_GetTreeFromSBuf(buf, 0, &stopped);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(stopped);
    copy->RefCounter = 1;
    EXPECT_TRUE(TN_UDBase::CompareTree(arch, copy, kCSArchMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
    CheckReloaded(copy);
    TN_UDBase::ReleaseRef(copy);
  }
}

// A dimension and its own sub-dimensions hold each other (their lists name
// it by a counted reference): the dimension goes with the last holder other
// than them, and its sub-dimensions with it; a dimension still held
// elsewhere keeps them.
TEST_F(CSArchive, ADimensionGoesWithItsLastOutsideHolder) {
  struct Case {
    const char* what;
    bool ownSubDim;    // a second sub-dimension under the dimension
    bool heldOutside;  // one more reference, let go after the folder
  } cases[] = {{"full sub-dimension", false, false},
               {"and an own sub-dimension", true, false},
               {"held after its folder went", false, true}};
  for (const Case& c : cases) {
    // Taken before the first allocation of the case and compared after the last release, so a
    // dimension kept alive by its own sub-dimensions shows up as extra live blocks.
    const uint64_t before = p3::HeapGetStats().liveBlocks;
    TN_UDBase* folder = new TN_UDBase;
    ++folder->RefCounter;
    TK_UDCDIM* d = TK_UDCDIM::CreateAndInit("Dim", folder);
    d->SetElemCount(3);
    d->SetFullCSDim(3);
    ASSERT_NE(d->GetFullCSDim(), nullptr) << c.what;
    if (c.ownSubDim) TK_UDCSDim::CreateAndInit("Part", d, 2, {}, d);
    // These are the references that must not keep the dimension alive: one from the full
    // sub-dimension, and one more from Part where it exists.
    EXPECT_EQ(d->OwnChildRefs(), c.ownSubDim ? 2 : 1) << c.what;
    if (c.heldOutside) ++d->RefCounter;
    // With only the full sub-dimension the count falls from 2 to 1, with Part from 3 to 2; both
    // equal OwnChildRefs, so the dimension goes and d must not be used again. Held outside, it
    // falls from 3 to 2 against one own reference, and d stays.
    TN_UDBase::ReleaseRef(folder);
    if (c.heldOutside) {
      // still whole: its full sub-dimension is there and names it
      ASSERT_EQ(d->RefCounter, 2) << c.what;
      EXPECT_EQ(K_GetCSDimCDim(d->GetFullCSDim()->R.get()), d) << c.what;
      EXPECT_EQ(d->DirLength(), 1) << c.what;
      EXPECT_EQ(d->Owner, nullptr) << c.what;
      TN_UDBase::ReleaseRef(d);
    }
    EXPECT_EQ(p3::HeapGetStats().liveBlocks, before) << c.what << ": blocks left";
  }
}

}  // namespace
