// The record-array object and the binary form of record arrays and values.
#include "binary_archive_fixture.h"
#include "tree/subtree_scan.h"

namespace {

// The value written and read back through a fresh buffer.
template <class F>
void RoundTrip(const void* value, TK_SPLDataType type, void* out, F&& check) {
  TN_SerialBuf buf;
  K_AddDataToSBuf(value, type, buf);
  buf.SetHeader();
  check(buf);
  K_GetDataFromSBuf(out, type, buf);
  EXPECT_EQ(buf.ReadOfs, buf.WriteOfs);
}

}  // namespace

TEST_F(BinArchTest, NewObjectAndItsDump) {
  auto* o = new TK_UDRArray;
  EXPECT_EQ(o->CI(), 180);
  EXPECT_EQ(o->ImgInd, 14);
  EXPECT_TRUE(K_IsUDRArray(o));
  EXPECT_EQ(o->R->ElemSType, TK_SPLDataType(0, 0));
  EXPECT_EQ(o->GetFieldPointer("X"), nullptr);
  p3::TStringList lines;
  o->AddDumpToStrings(lines);
  EXPECT_EQ(lines[lines.Count() - 1], "ElemCount = 0");
  FreeRoot(o);
  EXPECT_FALSE(K_IsUDRArray(nullptr));
  EXPECT_EQ(K_CreateUDInstanceByTypeName("NoSuchType", nullptr, "Create"), nullptr);
}

// A null array is one int32 -1; values of every kind come back equal.
TEST_F(BinArchTest, ValueFormsRoundTrip) {
  TK_SPLDataType nullArr(K_isInteger, K_ffArray);
  uint8_t slot[4] = {}, out[4] = {1, 2, 3, 4};
  RoundTrip(slot, nullArr, out, [](TN_SerialBuf& b) {
    EXPECT_EQ(b.WriteOfs, 13 + 4);
    int32_t v;
    std::memcpy(&v, b.Buffer.data() + 13, 4);
    EXPECT_EQ(v, -1);
  });
  EXPECT_EQ(K_LoadRef(out), 0u);

  auto* recs = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, T(rec));
  TK_RArray* src = recs->R.get();
  void* s = rec->FDFieldsArray.data() ? src->ElemPtr(1) : nullptr;
  SetStr(static_cast<uint8_t*>(s) + rec->FDFieldsArray[0].FieldPos, "строка");
  uint8_t place[4] = {};
  K_PutRArrayAt(place, src);
  uint8_t back[4] = {};
  RoundTrip(place, T(rec, K_ffArray), back, [](TN_SerialBuf&) {});
  TK_RArray* got = K_GetRArrayAt(back);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->CompareWith(src));
  EXPECT_EQ(SlotText(static_cast<uint8_t*>(got->ElemPtr(1)) + rec->FDFieldsArray[0].FieldPos), "строка");
  TK_RArray::ARelease(got);

  // strings, doubles, points in a matrix keep shape and values
  TK_RArray* m = K_RCreateByTypeCode(6, 0, {K_isTDPoint, 0});
  m->ASetColsRows(3, 2);
  m->At<double>(0) = 2.5;
  K_PutRArrayAt(place, m);
  RoundTrip(place, {K_isTDPoint, K_ffArray}, back, [](TN_SerialBuf&) {});
  got = K_GetRArrayAt(back);
  EXPECT_EQ(got->HighColumn, 2);
  EXPECT_EQ(got->At<double>(0), 2.5);
  TK_RArray::ARelease(got);
  TK_RArray::ARelease(m);
  FreeRoot(recs);
}

// Records refer to objects: destroying the object releases them unless the
// array holds them without counting; class 185 keeps its records out.
TEST_F(BinArchTest, RecordReferencesAreCountedAndUnitDataIsNotStored) {
  auto* target = new TN_UDBase;
  target->RefCounter = 1;
  auto* refs = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, {K_isUDRef, 0});
  K_SetUDRefField(refs->ElemPtr(0), target, true);
  EXPECT_EQ(target->RefCounter, 2);
  FreeRoot(refs);
  EXPECT_EQ(target->RefCounter, 1);

  auto* plain = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, {K_isUDRef, K_ffNotCountUDRef});
  K_PutUDRefAt(plain->ElemPtr(0), target);
  FreeRoot(plain);
  EXPECT_EQ(target->RefCounter, 1);
  FreeRoot(target);

  K_RegisterUDClass(K_UDUnitDataCI, TK_UDRArray::ClassRef, "UnitData");
  auto* unit = K_CreateUDByTypeCode(3, K_UDUnitDataCI, false, {K_isInteger, 0});
  unit->ClassFlags = (unit->ClassFlags & ~K_UDClassCodeMask) | K_UDUnitDataCI;
  TN_SerialBuf buf;
  unit->AddFieldsToSBuf(buf);
  auto* base = new TN_UDBase;
  TN_SerialBuf buf2;
  base->AddFieldsToSBuf(buf2);
  EXPECT_EQ(buf.WriteOfs, buf2.WriteOfs);  // the base fields only
  buf.SetHeader();
  unit->GetFieldsFromSBuf(buf);
  EXPECT_EQ(unit->ALength(), 3);  // the records untouched
  FreeRoot(base);
  FreeRoot(unit);
  K_UDClassRefs[K_UDUnitDataCI] = nullptr;
}

// References held in records take part in scans, clearing and replacing.
TEST_F(BinArchTest, ScansFollowRecordReferences) {
  TN_UDBase* root = SampleTree(false);
  TN_UDBase* shared = root->DirChildByObjName("shared");
  auto* recs = static_cast<TK_UDRArray*>(root->DirChildByObjName("recs"));
  EXPECT_EQ(recs->SearchPathToObj(shared, 0).substr(0, 1), "!");
  TK_ScanUDSubTree scan;
  scan.ScanForParents(root, shared);
  EXPECT_EQ(scan.Parents.size(), 3u);  // root, dir2 and the records
  auto* other = new TN_UDBase;
  AddToReplaceList(shared, other);
  K_ReplaceSubTreeRefsFromList(root);
  const int32_t pos = rec->FDFieldsArray[2].FieldPos;
  EXPECT_EQ(K_GetUDRefAt(static_cast<uint8_t*>(recs->ElemPtr(0)) + pos), other);
  EXPECT_EQ(root->DirChildByObjName("shared"), nullptr);  // the directories too
  FreeRoot(root);
}

// "!" right after the cursor names the cursor's root; a field path after an
// object path gives the field's type and address.
TEST_F(BinArchTest, SplitFieldPath) {
  auto* recs = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, T(rec));
  recs->ObjName = "recs";
  groot->AddOneChild(recs);
  TN_UDBase* obj;
  TK_SPLDataType type;
  void* field;
  int32_t used;
  K_UDCursorSplitFieldPath("@:recs!Name", obj, type, field, used);
  EXPECT_EQ(obj, recs);
  EXPECT_EQ(type.TypeCode, K_isString);
  EXPECT_EQ(field, static_cast<uint8_t*>(recs->ElemPtr(0)) + rec->FDFieldsArray[0].FieldPos);
  EXPECT_EQ(used, 11);
  K_UDCursorSplitFieldPath("@:recs", obj, type, field, used);
  EXPECT_EQ(obj, recs);
  EXPECT_EQ(type, TK_SPLDataType(K_isUDRef, 0));
  EXPECT_EQ(field, nullptr);
  K_UDCursorSplitFieldPath("@:nothing", obj, type, field, used);
  EXPECT_EQ(obj, nullptr);
  K_UDCursorSplitFieldPath("@:!", obj, type, field, used);
  EXPECT_EQ(obj, groot);
}

// Types read from files may describe impossible records: arrays of them are
// refused before any record is made.
TEST_F(BinArchTest, ImpossibleRecordTypesAreRefused) {
  struct Row {
    const char* what;
    void (*spoil)(TK_UDFieldsDescr* d);
  } rows[] = {
      {"field outside the record", [](TK_UDFieldsDescr* d) { d->FDFieldsArray[1].FieldPos = d->RecSize; }},
      {"overlapping fields", [](TK_UDFieldsDescr* d) { d->FDFieldsArray[1].FieldPos = 2; }},
      {"field of no type", [](TK_UDFieldsDescr* d) { d->FDFieldsArray[1].FieldType = K_isUndef; }},
  };
  int k = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TK_UDFieldsDescr* d = Type("Bad" + std::to_string(k++), {{"A", {K_isString, 0}}, {"B", {K_isInteger, 0}}});
    TK_RArray* a = K_RCreateByTypeCode(2, 0, T(d));
    TN_SerialBuf buf;
    K_AddRArrayToSBuf(a, buf);
    buf.SetHeader();
    TK_RArray::ARelease(a);
    r.spoil(d);
    d->ClearExecInfo();
    try {
      TK_RArray::ARelease(K_GetRArrayFromSBuf(buf));
      ADD_FAILURE() << "read";
    } catch (const TK_LoadUDDataError& e) {
      EXPECT_NE(e.Message().find("Record type no record can have"), std::string::npos) << e.Message();
    }
  }
  // element flags of declared fields describe no element type
  TN_SerialBuf buf;
  buf.AddInteger(1);
  buf.AddInteger(0);
  K_AddSPLTypeToSBuf({K_isInteger, K_ffObsolete}, buf);
  buf.AddInteger(5);
  buf.SetHeader();
  EXPECT_THROW(K_GetRArrayFromSBuf(buf), TK_LoadUDDataError);
}

// A field declared as holding its object without counting keeps the counts
// as they were through a save and a load.
TEST_F(BinArchTest, UncountedFieldReferenceKeepsCounts) {
  TK_UDFieldsDescr* d = Type("Weak", {{"Obj", {K_isUDRef, K_ffNotCountUDRef}}});
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  TN_UDBase* target = Node(root, "target");
  auto* recs = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, T(d));
  root->AddOneChild(recs);
  K_PutUDRefAt(recs->ElemPtr(0), target);
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(root, buf, true);
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  ASSERT_TRUE(K_LoadTreeFromSBuf(dst, buf, true));
  TN_UDBase* t2 = dst->GetDEChild(0);
  EXPECT_EQ(K_GetUDRefAt(static_cast<TK_UDRArray*>(dst->GetDEChild(1))->ElemPtr(0)), t2);
  EXPECT_EQ(t2->RefCounter, 1);
  FreeRoot(dst);
  FreeRoot(root);
}

// The records of a separately stored sub-tree list: only an object of the
// script type TK_SLSRoot (no array of it, no other record type) gives its
// first record; before the type exists nothing does, and nothing raises.
TEST_F(BinArchTest, SLSRootDataOnlyForItsType) {
  auto* other = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, T(rec));
  EXPECT_EQ(K_GetSLSRootData(other), nullptr);  // type not declared yet
  TK_UDFieldsDescr* item = Type("TK_SLSRootItem", {{"UDObj", {K_isUDRef, 0}}});
  TK_UDFieldsDescr* sls = Type("TK_SLSRoot", {{"Items", {item->TypeCode(), K_ffArray}}});
  auto* root = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, T(sls));
  auto* empty = K_CreateUDByTypeCode(0, K_UDRArrayCI, false, T(sls));
  auto* arr = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, TK_SPLDataType(sls->TypeCode(), K_ffArray));
  auto* plain = new TN_UDBase;
  EXPECT_EQ(K_GetSLSRootData(root), root->ElemPtr(0));
  EXPECT_EQ(K_GetSLSRootData(empty), nullptr);
  EXPECT_EQ(K_GetSLSRootData(arr), nullptr);
  EXPECT_EQ(K_GetSLSRootData(other), nullptr);
  EXPECT_EQ(K_GetSLSRootData(plain), nullptr);
  EXPECT_EQ(K_GetSLSRootData(nullptr), nullptr);
  for (TN_UDBase* o : {static_cast<TN_UDBase*>(root), static_cast<TN_UDBase*>(empty),
                       static_cast<TN_UDBase*>(arr), static_cast<TN_UDBase*>(other), plain})
    FreeRoot(o);
}

namespace {
// One place a scan visited: its record, its offset in the record, the
// object there and the path handed over.
struct ScanPlaceSeen {
  int32_t rec, pos;
  TN_UDBase* obj;
  std::string path;
  bool operator==(const ScanPlaceSeen&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const ScanPlaceSeen& s) {
    return os << "record " << s.rec << " at " << s.pos << " " << s.obj << " \"" << s.path << "\"";
  }
};
}  // namespace

// The places a reference scan visits follow the record type: every
// reference field, those of records held in place (flattened), and a field
// whose type becomes a reference is visited from then on, in one record and
// in many alike (the places of a type are found once and kept with it).
TEST_F(BinArchTest, ReferenceScanFollowsTheFieldsAsTheTypeChanges) {
  TK_UDFieldsDescr* holds = Type("Holds", {{"Ref", {K_isUDRef, 0}}});
  TK_UDFieldsDescr* pair = Type("Pair", {{"A", {K_isInteger, 0}},
                                         {"Vals", {K_isInteger, K_ffArray}},
                                         {"B", {K_isUDRef, 0}},
                                         {"Sub", T(holds)}});
  auto* o1 = new TN_UDBase;
  auto* o2 = new TN_UDBase;
  auto* o3 = new TN_UDBase;
  const int32_t posA = pair->FDFieldsArray[0].FieldPos, posB = pair->FDFieldsArray[2].FieldPos;
  const int32_t posSub = pair->FDFieldsArray[3].FieldPos + holds->FDFieldsArray[0].FieldPos;
  for (const int32_t count : {1, 3}) {
    for (const bool paths : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (paths ? " records, paths" : " records"));
      pair->SetFieldType(0, {K_isInteger, 0});
      TK_RArray* a = K_RCreateByTypeCode(count, 0, T(pair));
      ASSERT_EQ(a->ElemCount, count);
      // the slots hold uncounted references (and are emptied before the
      // array goes): A holds one while it is still an integer
      for (int32_t i = 0; i < count; ++i) {
        uint8_t* r = static_cast<uint8_t*>(a->ElemPtr(i));
        K_PutUDRefAt(r + posA, o2);
        K_PutUDRefAt(r + posB, o1);
        K_PutUDRefAt(r + posSub, o3);
      }
      auto scan = [&] {
        std::vector<ScanPlaceSeen> seen;
        K_ScanRArrayUDRefs(a, {}, [&](void* place, bool, const std::string& path, int32_t) {
          const auto at = static_cast<uint8_t*>(place) - static_cast<uint8_t*>(a->FirstElemPtr());
          seen.push_back({int32_t(at / a->ElemSize), int32_t(at % a->ElemSize), K_GetUDRefAt(place), path});
        }, paths);
        return seen;
      };
      auto expected = [&](bool withA) {
        std::vector<ScanPlaceSeen> e;
        for (int32_t i = 0; i < count; ++i) {
          const std::string at = !paths ? "" : count > 1 ? "[" + std::to_string(i) + "]." : ".!";
          if (withA) e.push_back({i, posA, o2, paths ? at + "A" : ""});
          e.push_back({i, posB, o1, paths ? at + "B" : ""});
          e.push_back({i, posSub, o3, paths ? at + "Sub.Ref" : ""});
        }
        return e;
      };
      EXPECT_EQ(scan(), expected(false));
      pair->SetFieldType(0, {K_isUDRef, 0});
      EXPECT_EQ(scan(), expected(true));
      EXPECT_EQ(scan(), expected(true));  // and again, from what was kept
      for (int32_t i = 0; i < count; ++i) {
        uint8_t* r = static_cast<uint8_t*>(a->ElemPtr(i));
        for (const int32_t pos : {posA, posB, posSub}) K_PutUDRefAt(r + pos, nullptr);
      }
      TK_RArray::ARelease(a);
    }
  }
  pair->SetFieldType(0, {K_isInteger, 0});
  FreeRoot(o1);
  FreeRoot(o2);
  FreeRoot(o3);
}
