// The archive that the dimension-change tests share: two dimensions with
// their sub-dimensions, relations, correspondences, data blocks of every
// kind and a record-array object with sub-dimension, relation and block
// fields, all in the current archive; helpers to read and write the index
// lists and cells.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/not_set.h"
#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "current_archive.h"
#include "space_fixture.h"
#include "tree/archives.h"
#include "tree/typed_values.h"

namespace p3test {

// Builds an archive whose index lists, records and data blocks hang on two dimensions, D with 4
// elements and E with 5, so that one change of a dimension has to be carried through many kinds of
// users. A test calls Build, changes a dimension and reads the results back with the helpers here,
// which address cells by one flat index. Attribute and record fields are reached by byte offset,
// so the offsets must follow the layout of the types behind them. A ChangeSpy put into an archive
// records what a change announces. TearDown drops the archive before the base fixture releases its
// root.
inline std::vector<int32_t> Ints(const TK_RArray* a) {
  std::vector<int32_t> v(size_t(TK_RArray::ALength(a)));
  for (size_t i = 0; i < v.size(); ++i) v[i] = CSGet<int32_t>(a, int32_t(i));
  return v;
}
// The array is resized first, so the list may be longer or shorter than the old content, and an
// empty list empties the array. ASetLength counts cells, hence the factor of the column count.
inline void SetInts(TK_RArray* a, std::initializer_list<int32_t> v) {
  a->ASetLength(int32_t(v.size()) * a->AColCount());
  int32_t i = 0;
  for (int32_t x : v) CSPut<int32_t>(a, i++, x);
}
inline std::vector<double> Doubles(const TK_RArray* a) {
  std::vector<double> v(size_t(TK_RArray::ALength(a)));
  for (size_t i = 0; i < v.size(); ++i) v[i] = CSGet<double>(a, int32_t(i));
  return v;
}
// Unlike SetInts this does not resize: a block has its size from its axes or row count. The list
// must not hold more values than the block has cells; with fewer, the remaining cells keep their
// values.
inline void SetDoubles(TK_RArray* a, std::initializer_list<double> v) {
  int32_t i = 0;
  for (double x : v) CSPut<double>(a, i++, x);
}
inline uint8_t* Attrs(const TK_RArray* a) { return static_cast<uint8_t*>(a->AttrsPtr()); }
// Null means either an empty field or a reference to something other than a record array. Fields
// can lie at odd offsets such as 37, so the reference is loaded through K_LoadRef and not through
// a cast pointer.
inline TK_RArray* ArrayAt(const void* place) {
  p3::HRef r = K_LoadRef(place);
  return r && K_IsRArrayRef(r) ? static_cast<TK_RArray*>(p3::HeapPtr(r)) : nullptr;
}

// Sees the conversion array and the full sub-dimension's change info as the
// archive scan reaches it.
class ChangeSpy : public TK_UDRArray {
public:
  // While this is null, CDimIndsConv records nothing, because a dimension never equals it.
  TN_UDBase* Watched = nullptr;
  TK_UDCSDim* Probe = nullptr;  // a sub-dimension whose change info is kept too
  std::vector<int32_t> Conv, FullNew, FullFree, FullInit, ProbeNew, ProbeFree, ProbeInit;
  int Calls = 0, Rebuilds = 0;
  // Makes CDimIndsConv fail after it has recorded its lists, so a test can break off a change
  // halfway and still see what was announced.
  bool Throw = false;
  bool CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) override {
    TK_UDCDIM* d = K_AsUDCDim(cdim);
    if (!d || d != Watched) return false;
    ++Calls;
    // The lists are copied, so a test can compare them once the change is over. The conversion
    // array comes without a length; K_CDimConvCount supplies it.
    Conv.assign(convInds, convInds + K_CDimConvCount(cdim, convInds));
    const int32_t *no, *fr, *in;
    int32_t nn, nf, ni;
    // If there is no change info, the three vectors keep what an earlier call left in them.
    if (d->GetFullCSDim()->GetCDimChangeInfo(no, nn, fr, nf, in, ni)) {
      FullNew.assign(no, no + nn);
      FullFree.assign(fr, fr + nf);
      FullInit.assign(in, in + ni);
    }
    if (Probe && Probe->GetCDimChangeInfo(no, nn, fr, nf, in, ni)) {
      ProbeNew.assign(no, no + nn);
      ProbeFree.assign(fr, fr + nf);
    }
    if (Throw) throw p3::Exception("spy");
    return false;
  }
  // Runs for any dimension, as it gets no argument to compare with Watched. It reads the probe's
  // lists again and overwrites those taken in CDimIndsConv; ProbeInit is filled here alone.
  void CDimLinkedDataRebuild() override {
    ++Rebuilds;
    const int32_t *no, *fr, *in;
    int32_t nn, nf, ni;
    if (Probe && Probe->GetCDimChangeInfo(no, nn, fr, nf, in, ni)) {
      ProbeNew.assign(no, no + nn);
      ProbeFree.assign(fr, fr + nf);
      ProbeInit.assign(in, in + ni);
    }
  }
};

// A dimension's own children (its full sub-dimension, correspondences and
// blocks) hold counted references to it: the children go first, then the
// archive.
inline void ReleaseArchive(TN_UDBase* a) {
  for (int i = 0, n = a->DirLength(); i < n; ++i)
    if (TK_UDCDIM* d = K_AsUDCDim(a->GetDEChild(i))) d->ClearChilds();
  TN_UDBase::ReleaseRef(a);
}

// SetUp only compiles the script types; a test must call Build before it uses the pointers below.
// They hold no references of their own: the archive keeps the objects alive, and after DropArchive
// they are stale until the next Build sets them again.
struct ChangeArchive : CSTypesTest {
  TN_UDBase* arch = nullptr;
  TK_UDCDIM *D = nullptr, *E = nullptr;
  TK_UDCSDim *S1 = nullptr, *S2 = nullptr;
  TK_UDCDRel *Rel = nullptr, *OldRel = nullptr;
  TK_UDCDCor *CorKey = nullptr, *CorPriv = nullptr, *CorShared = nullptr;
  TK_UDCSDBlock *Blk = nullptr, *EBlk = nullptr, *RBlk = nullptr, *NBlk = nullptr, *OBlk = nullptr;
  TK_UDRArray* Rec = nullptr;

  void SetUp() override {
    CSTypesTest::SetUp();
    TK_UDUnit* u = nullptr;
    // Build finds these types by name. In TOldRelAttrs the fields take 4, 1 and 4 bytes, which
    // puts CUDCSDim at offset 5; the three array references of TFixRec lie at offsets 0, 4 and 8.
    ASSERT_TRUE(K_CompileSPLUnitText(
        "unit ChangeFix; uses K_CSTypes;\n"
        "type TOldRelAttrs = record CDims: varrayof TN_UDBase; CDRType: TK_CDRType; CUDCSDim: TN_UDBase; end;\n"
        "type TOldRel = TOldRelAttrs : Integer;\n"
        "type TFixRec = record Sub: arrayof TK_CSDim; Rel: arrayof TK_CDRel; Blk: arrayof TK_CSDBDouble; end;",
        u, true));
  }
  void TearDown() override {
    DropArchive();
    K_CDimsRoot = nullptr;
    K_CurUserRoot = nullptr;
    CSTypesTest::TearDown();
  }

  // Does nothing without an archive, so TearDown can follow a test that never built one or has
  // dropped it already. K_CurArchive is cleared first so that it does not point to a released
  // archive.
  void DropArchive() {
    if (!arch) return;
    K_CurArchive = nullptr;
    ReleaseArchive(arch);
    arch = nullptr;
  }

  static TK_UDCDIM* NewDim(const char* name, int32_t n) {
    TK_UDCDIM* d = TK_UDCDIM::CreateAndInit(name);
    d->SetElemCount(n);
    d->SetFullCSDim(n, d->GetFullCSDim());
    return d;
  }
  // The caller owns the returned array: it either releases it after a block has copied it, or
  // hands it over to a field with K_PutRArrayAt, as Build does for the record.
  static TK_RArray* PrivateCSDim(TN_UDBase* d, std::initializer_list<int32_t> v) {
    TK_RArray* a = K_CreateCSDimRArray(d, K_cdrList, true);
    SetInts(a, v);
    return a;
  }
  static TK_RArray* TimeStamps(std::initializer_list<int32_t> v) {
    TK_RArray* ts = K_RCreateByTypeName("TK_TimeStamps", 0, 1);
    SetInts(ts, v);
    return ts;
  }
  // A TK_RAList with one item holding an Integer array.
  static TK_RArray* AttrList(std::initializer_list<int32_t> v) {
    TK_RArray* list = K_RCreateByTypeName("TK_RAList", 1, 0);
    TK_RArray* a = K_RCreateByTypeName("Integer", 0, 0);
    SetInts(a, v);
    K_PutRArrayAt(list->ElemPtr(0), a);
    return list;
  }

  // Builds the archive; with reversed the archive lists its children the
  // other way round.
  void Build(bool reversed) {
    arch = NewCurrentArchive();
    D = NewDim("D", 4);
    E = NewDim("E", 5);
    // S1 lists elements 3, 0 and 2 of D and leaves out 1, so removing element 1 keeps all its
    // rows. S2 names element 1 of E twice, so removing that one takes two entries.
    S1 = TK_UDCSDim::CreateAndInit("S1", D, 0);
    SetInts(S1->R.get(), {3, 0, 2});
    S2 = TK_UDCSDim::CreateAndInit("S2", E, 0);
    SetInts(S2->R.get(), {4, 1, 1, 0});

    TN_UDBase* dims[] = {D};
    Rel = TK_UDCDRel::CreateAndInit("Rel", dims, 1);
    SetInts(Rel->R.get(), {3, 0, 2});
    K_SetUDRefField(Attrs(Rel->R.get()) + 5, S1, true);
    // The old form: a 9-byte attributes block, bytes 5 to 8 not zero.
    OldRel = static_cast<TK_UDCDRel*>(K_CreateUDByTypeCode(0, K_UDCDRelCI, true, K_FindSPLTypeCode("TOldRel")));
    OldRel->ObjName = "OldRel";
    OldRel->R->SetCountUDRefs();
    const p3::HRef drefs[] = {p3::HeapRef(D)};
    K_CDRelAddCDims(OldRel->R.get(), drefs, 1);
    SetInts(OldRel->R.get(), {0, 1, 3});
    K_SetUDRefField(Attrs(OldRel->R.get()) + 5, S1, true);

    CorKey = TK_UDCDCor::CreateAndInit("CorKey", D, nullptr);
    SetInts(K_GetCDCorPrimary(CorKey), {0, 1, 3});
    SetInts(K_GetCDCorSecondary(CorKey), {3, 3, 1});
    // The correspondence record holds a dimension reference at byte 8 and, at byte 12, an index
    // into that dimension, here element 2 of D. A change of D must convert this index too; KeyInd
    // reads it back.
    K_SetUDRefField(K_GetCDCorRecord(CorKey) + 8, D, true);
    const int32_t key = 2;
    std::memcpy(K_GetCDCorRecord(CorKey) + 12, &key, 4);
    CorPriv = TK_UDCDCor::CreateAndInit("CorPriv", D, E);
    SetInts(K_GetCDCorPrimary(CorPriv), {0, 1, 2, 3});
    SetInts(K_GetCDCorSecondary(CorPriv), {4, 3, 2, 1});
    // The primary side is S1 itself, so only the secondary list is filled: D's elements 3, 0 and 2
    // pair with E's 0, 1 and 4.
    CorShared = TK_UDCDCor::CreateAndInit("CorShared", S1, E);
    SetInts(K_GetCDCorSecondary(CorShared), {0, 1, 4});

    const TK_SPLDataType dbl = K_FindSPLTypeCode("TK_CSDBDouble");
    Blk = TK_UDCSDBlock::CreateAndInit(dbl, "Blk", 0, p3::HeapRef(D->GetFullCSDim()));
    // Each value is 10 plus its element's index, so after a reorder a cell still tells which old
    // element it came from.
    SetDoubles(Blk->R.get(), {10, 11, 12, 13});
    EBlk = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_ERDBDouble"), "EBlk", 0, p3::HeapRef(S1), {}, nullptr,
                                        0, true);
    SetDoubles(EBlk->R.get(), {1, 2, 3});
    // Bytes 16 and 37 hold the row time stamps and the row attribute list, three entries each to
    // match the rows along S1. Both fields take over the new arrays, so nothing is released here.
    K_SetVArrayField(Attrs(EBlk->R.get()) + 16, p3::HeapRef(TimeStamps({100, 101, 102})), 0);
    K_PutRArrayAt(Attrs(EBlk->R.get()) + 37, AttrList({7, 8, 9}));
    RBlk = TK_UDCSDBlock::CreateAndInit(dbl, "RBlk", 0, p3::HeapRef(Rel));
    SetDoubles(RBlk->R.get(), {30, 31, 32});
    // Nested: a cell holding a block array with a private axis over D.
    NBlk = TK_UDCSDBlock::CreateAndInit(K_GetCSDBVBlockType(), "NBlk", 0, 0, {}, nullptr, 1);
    TK_RArray* axis = PrivateCSDim(D, {0, 3, 1});
    TK_RArray* inner = K_CreateDBlockRArray(dbl, 0, p3::HeapRef(axis), 1, 0);
    TK_RArray::ARelease(axis);  // the block holds a copy
    SetDoubles(inner, {5, 6, 7});
    K_SetVArrayField(NBlk->R->ElemPtr(0), p3::HeapRef(inner), 0);
    // Nested: a cell naming the block object Blk, which the scan reaches too.
    OBlk = TK_UDCSDBlock::CreateAndInit(K_GetCSDBBlockType(), "OBlk", 0, 0, {}, nullptr, 1);
    K_SetUDRefField(OBlk->R->ElemPtr(0), Blk, true);

    Rec = K_CreateUDByTypeCode(1, K_UDRArrayCI, true, K_FindSPLTypeCode("TFixRec"));
    Rec->ObjName = "Rec";
    Rec->R->SetCountUDRefs();
    auto* rec = static_cast<uint8_t*>(Rec->R->ElemPtr(0));
    // The record keeps its own arrays, with no tree object around them: a sub-dimension, a
    // relation and a block whose rows follow elements 2 and 1 of D. A change can reach them only
    // through the record's fields.
    K_PutRArrayAt(rec, PrivateCSDim(D, {0, 1, 2, 3}));
    TK_RArray* rrel = K_CreateCDRelRArray(drefs, 1, K_cdrSet, true);
    SetInts(rrel, {2, 3});
    K_PutRArrayAt(rec + 4, rrel);
    TK_RArray* rsub = PrivateCSDim(D, {2, 1});
    TK_RArray* rblk = K_CreateDBlockRArray(dbl, 0, p3::HeapRef(rsub), 1, 0);
    TK_RArray::ARelease(rsub);
    SetDoubles(rblk, {20, 21});
    K_PutRArrayAt(rec + 8, rblk);

    std::vector<TN_UDBase*> kids = {D, E, S1, S2, Rel, OldRel, CorKey, CorPriv, CorShared,
                                    Blk, EBlk, RBlk, NBlk, OBlk, Rec};
    // Reversed, the scan meets Rec and OBlk before Blk, and the dimensions last.
    if (reversed) std::reverse(kids.begin(), kids.end());
    for (TN_UDBase* k : kids) arch->AddOneChild(k);
  }

  // Looked up in the cell on each call, so the result follows if a change puts another array
  // there.
  TK_RArray* NestedInner() const { return ArrayAt(NBlk->R->ElemPtr(0)); }
  uint8_t* RecFields() const { return static_cast<uint8_t*>(Rec->R->ElemPtr(0)); }
  static int32_t KeyInd(TK_UDCDCor* c) {
    int32_t k;
    std::memcpy(&k, K_GetCDCorRecord(c) + 12, 4);
    return k;
  }
  // Every sub-dimension and relation of the archive has no change info left.
  void ExpectNoChangeInfo() const {
    // The casts give the braced list a single pointer type, without which the loop would not
    // compile. The full sub-dimensions are named separately because they are not direct children
    // of the archive.
    for (TK_UDCSDim* o : {S1, S2, static_cast<TK_UDCSDim*>(Rel), static_cast<TK_UDCSDim*>(OldRel),
                          D->GetFullCSDim(), E->GetFullCSDim()}) {
      const int32_t *a, *b, *c;
      int32_t na, nb, nc;
      EXPECT_FALSE(o->GetCDimChangeInfo(a, na, b, nb, c, nc)) << o->ObjName.str();
      EXPECT_FALSE(o->CDChangeDone) << o->ObjName.str();
    }
  }
};

}  // namespace p3test
