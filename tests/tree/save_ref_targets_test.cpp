// The objects a save's writer gathers from the records for the closing walk:
// the list's own look-ups, and twin trees saved with and without gathering
// that must end in the same marks, reference indexes, cached paths and
// change marks on every object, and give the same bytes.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/data_file.h"
#include "binary_archive_fixture.h"
#include "platform/scope_exit.h"
#include "tree/save_ref_targets.h"

namespace fs = std::filesystem;

namespace {

// A node class of the test's own: it notes what the gathering held when it
// was written and, when asked, makes the save fail half-way.
class TProbeNode : public TN_UDBase {
public:
  N_UD_CLASS(TProbeNode)
  static int Code;
  static int Seen;  // entries gathered when the probe was written; -1 none gathering
  static bool Fail;
  TProbeNode() { ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(Code); }
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override {
    TN_UDBase::AddFieldsToSBuf(sbuf);
    TK_SaveRefTargets* t = K_SaveRefTargets();
    Seen = t ? int(t->EntryCount()) : -1;
    if (Fail) throw p3::Exception("probe refuses to be written");
  }
};
const TN_UDClassRef TProbeNode::ClassRef = {"TProbeNode", &TProbeNode::NewInstance};
int TProbeNode::Code = 0;
int TProbeNode::Seen = 0;
bool TProbeNode::Fail = false;

// What the closing walk may leave on an object.
struct TMarks {
  int32_t Marker, RefInd;
  uint32_t ClassFlags;
  std::string RefPath;
  std::vector<int32_t> Markers;
};
TMarks MarksOf(const TN_UDBase* o) {
  TMarks m{o->Marker, o->RefInd, o->ClassFlags, o->RefPath.str(), {}};
  for (int32_t i = 0; i < o->Markers.Length(); ++i) m.Markers.push_back(o->Markers.data()[i]);
  return m;
}

}  // namespace

TEST(SaveRefTargets, FindsEntriesInAnyOrderAndOnlyForTheirArray) {
  // only the addresses count: no object is touched
  uint64_t slots[6] = {}, arrays[6] = {};
  TN_UDBase* objs[6];
  for (int k = 0; k < 6; ++k) objs[k] = reinterpret_cast<TN_UDBase*>(&slots[k]);
  TK_SaveRefTargets t;
  EXPECT_EQ(t.Find(objs[0], &arrays[0]), nullptr);  // nothing gathered
  // objs[k] refers to objs[k+1] twice in a row and then to objs[0]
  for (int k = 0; k < 4; ++k) {
    t.Start(objs[k], &arrays[k]);
    t.Add(objs[k + 1]);
    t.Add(objs[k + 1]);
    t.Add(objs[0]);
    t.Finish();
  }
  t.Start(objs[4], &arrays[4]);  // started, never finished: a scan that raised
  t.Add(objs[1]);
  struct Ask {
    int obj, array;
    bool found;
  };
  const Ask asks[] = {
      {0, 0, true},  {1, 1, true},  {3, 3, true},   // in order, then one skipped
      {2, 2, true},  {0, 0, true},  {2, 1, false},  // back again; another object's array
      {4, 4, false}, {5, 5, false}, {3, 3, true},   // unfinished, unknown, found again
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(std::to_string(a.obj) + "/" + std::to_string(a.array));
    const TK_SaveRefTargets::TEntry* e = t.Find(objs[a.obj], &arrays[a.array]);
    ASSERT_EQ(e != nullptr, a.found);
    if (!e) continue;
    EXPECT_EQ(e->Obj, objs[a.obj]);
    ASSERT_EQ(e->End - e->Begin, 2u);  // the repeat dropped
    EXPECT_EQ(t.Targets()[e->Begin], objs[a.obj + 1]);
    EXPECT_EQ(t.Targets()[e->Begin + 1], objs[0]);
  }
  EXPECT_EQ(t.EntryCount(), 4u);
  t.Clear();
  EXPECT_EQ(t.Find(objs[0], &arrays[0]), nullptr);
}

// Many objects, asked in another order than gathered: the look-up built on
// the first miss grows with the entries gathered after it, finds every
// object's first entry, and nothing for objects never gathered.
TEST(SaveRefTargets, LookUpGrowsWithTheEntriesAndKeepsTheFirstOfEach) {
  constexpr int kObjs = 1000;
  std::vector<uint64_t> slots(kObjs + 1), arrays(kObjs + 1);
  auto obj = [&](int k) { return reinterpret_cast<TN_UDBase*>(&slots[size_t(k)]); };
  TK_SaveRefTargets t;
  auto gather = [&](int k, int array) {
    t.Start(obj(k), &arrays[size_t(array)]);
    t.Add(obj((k + 1) % kObjs));
    t.Finish();
  };
  for (int k = 0; k < 10; ++k) gather(k, k);
  EXPECT_EQ(t.Find(obj(kObjs), &arrays[0]), nullptr);  // a miss: the look-up is built now
  for (int k = 10; k < kObjs; ++k) gather(k, k);
  gather(7, kObjs);  // a second entry of object 7, for another array
  ASSERT_EQ(t.EntryCount(), size_t(kObjs) + 1);
  for (int k = kObjs - 1; k >= 0; k -= 3) {  // backwards: every look-up misses the cursor
    SCOPED_TRACE(k);
    const TK_SaveRefTargets::TEntry* e = t.Find(obj(k), &arrays[size_t(k)]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Obj, obj(k));
    ASSERT_EQ(e->End - e->Begin, 1u);
    EXPECT_EQ(t.Targets()[e->Begin], obj((k + 1) % kObjs));
  }
  EXPECT_EQ(t.Find(obj(kObjs), &arrays[0]), nullptr);
  EXPECT_NE(t.Find(obj(7), &arrays[7]), nullptr);              // the first entry of object 7
  EXPECT_EQ(t.Find(obj(500), &arrays[size_t(kObjs)]), nullptr);  // another object's array
  t.Clear();
  EXPECT_EQ(t.Find(obj(3), &arrays[3]), nullptr);
  gather(3, 3);  // the room kept, the look-up made again
  gather(4, 4);
  EXPECT_NE(t.Find(obj(4), &arrays[4]), nullptr);
  EXPECT_EQ(t.Find(obj(kObjs - 1), &arrays[size_t(kObjs - 1)]), nullptr);
}

TEST(SaveRefTargets, ScopesNestAndFollowTheSwitch) {
  EXPECT_EQ(K_SaveRefTargets(), nullptr);
  {
    TK_SaveRefTargetsScope outer;
    TK_SaveRefTargets* o = K_SaveRefTargets();
    ASSERT_NE(o, nullptr);
    {
      TK_SaveRefTargetsScope inner;
      EXPECT_NE(K_SaveRefTargets(), nullptr);
      EXPECT_NE(K_SaveRefTargets(), o);
      const p3::ValueRestorer off(K_SaveGathersRefTargets, false);
      TK_SaveRefTargetsScope none;
      EXPECT_EQ(K_SaveRefTargets(), nullptr);
    }
    EXPECT_EQ(K_SaveRefTargets(), o);
  }
  EXPECT_EQ(K_SaveRefTargets(), nullptr);
}

struct SaveTwins : BinArchTest {
  fs::path dir;
  TK_UDFieldsDescr *who = nullptr, *mix = nullptr, *head = nullptr, *items = nullptr;
  const TN_UDClassRef* prevClass = nullptr;

  void SetUp() override {
    BinArchTest::SetUp();
    dir = fs::temp_directory_path() / ("p3_savetwins_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    TProbeNode::Code = K_MaxUDClassCodes - 1;
    prevClass = K_UDClassRefs[TProbeNode::Code];
    K_RegisterUDClass(TProbeNode::Code, TProbeNode::ClassRef, "Probe");
    // records with references where the writer goes by its plan, by the
    // general routine (variable arrays, attributes) and not at all (a
    // run-time field), nested records and arrays of references
    who = Type("Who", {{"Obj", {K_isUDRef, 0}}, {"N", kInt}});
    who->FieldsType |= K_fdfUDRefs;
    mix = Type("Mix", {{"Name", kStr},
                       {"Obj", {K_isUDRef, 0}},
                       {"Hidden", {K_isUDRef, K_ffRunTime}},
                       {"Sub", T(who)},
                       {"Var", {K_isInteger, K_ffVArray}},
                       {"List", {K_isUDRef, K_ffArray}}});
    mix->FieldsType |= K_fdfUDRefs;
    head = Type("Head", {{"Title", kStr}, {"Owner", {K_isUDRef, 0}}});
    head->FieldsType |= K_fdfUDRefs;
    items = Type("Items", {{"#", T(head)}, {"##", T(who)}}, K_fdtArray);
    items->FieldsType |= K_fdfUDRefs;
  }
  void TearDown() override {
    K_UDClassRefs[TProbeNode::Code] = prevClass;
    TProbeNode::Fail = false;
    fs::remove_all(dir);
    BinArchTest::TearDown();
  }

  struct World {
    TN_UDBase* top = nullptr;     // under the global root, freed by the test
    TN_UDBase* root = nullptr;    // what is saved
    std::vector<TN_UDBase*> all;  // every object made, in the order made
  };

  // The same tree every time: objects inside and outside the saved root,
  // objects reached twice, a directory whose children are not written, an
  // object hung under the root that another owns, one without owner, and a
  // reference node held in a record.
  World Build() {
    World w;
    auto add = [&](TN_UDBase* parent, TN_UDBase* o, const std::string& name) {
      o->ObjName = name;
      parent->AddOneChild(o);
      w.all.push_back(o);
      return o;
    };
    w.top = add(groot, new TN_UDBase, "World");
    TN_UDBase* outside = add(w.top, new TN_UDBase, "outside");
    TN_UDBase* deep = add(outside, new TN_UDBase, "deep");
    TN_UDBase* foreign = add(outside, new TN_UDBase, "foreign");
    // each held only by records the walk does not scan: under a directory
    // whose children are not written, and (written) under the root without
    // being owned there
    TN_UDBase* only1 = add(outside, new TN_UDBase, "only1");
    TN_UDBase* only2 = add(outside, new TN_UDBase, "only2");
    TN_UDBase* only3 = add(outside, new TN_UDBase, "only3");
    w.root = add(w.top, new TN_UDBase, "Arch");
    TN_UDBase* shared = add(w.root, new TN_UDBase, "shared");
    TN_UDBase* leaf = add(shared, new TN_UDBase, "leaf");
    TN_UDBase* dir = add(w.root, new TN_UDBase, "dir");
    dir->AddOneChild(shared);  // reached twice
    TN_UDBase* skip = add(w.root, new TN_UDBase, "skip");
    skip->ObjFlags |= K_fpObjSkipChilds;  // entered by the walk, not by the writer
    auto* node = K_MakeRefNode(deep);
    node->RefPath = p3::HString("@:\\World\\outside\\deep");
    w.all.push_back(node);

    auto mixes = [&](TN_UDBase* parent, const std::string& name, int n, TN_UDBase* a, TN_UDBase* b, TN_UDBase* c) {
      auto* r = K_CreateUDByTypeCode(n, K_UDRArrayCI, false, T(mix));
      add(parent, r, name);
      auto at = [&](int e, int f) {
        return static_cast<uint8_t*>(r->ElemPtr(e)) + mix->FDFieldsArray[size_t(f)].FieldPos;
      };
      for (int e = 0; e < n; ++e) {
        SetStr(at(e, 0), name + std::to_string(e));
        K_SetUDRefField(at(e, 1), e % 2 ? a : b, true);
        K_SetUDRefField(at(e, 2), c, true);
        K_SetUDRefField(at(e, 3) + who->FDFieldsArray[0].FieldPos, e == 1 ? node : a, true);
        if (e == 0) {
          K_SetUDRefField(at(e, 4), b, true);  // a variable holding an object
        } else {
          TK_RArray* va = K_RCreateByTypeCode(1, 0, kInt);
          K_SetRArrayVar(at(e, 4), va);
          TK_RArray::ARelease(va);
        }
        TK_RArray* list = K_RCreateByTypeCode(3, 0, {K_isUDRef, 0});
        list->SetCountUDRefs();
        K_SetUDRefField(list->ElemPtr(0), c, true);
        K_SetUDRefField(list->ElemPtr(2), a, true);  // a null between
        K_PutRArrayAt(at(e, 5), list);
      }
      return r;
    };
    TN_UDBase* recs = mixes(w.root, "recs", 3, shared, deep, foreign);
    mixes(w.root, "recs2", 2, recs, leaf, outside);
    mixes(skip, "unwritten", 2, foreign, deep, only3);
    mixes(leaf, "inner", 2, deep, foreign, deep);

    auto* heads = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, T(items));
    add(w.root, heads, "heads");
    heads->R->SetCountUDRefs();
    K_SetUDRefField(static_cast<uint8_t*>(heads->R->AttrsPtr()) + head->FDFieldsArray[1].FieldPos, outside, true);
    for (int e = 0; e < 2; ++e) K_SetUDRefField(heads->ElemPtr(e), e ? leaf : foreign, true);

    // hung under the root but owned elsewhere: a children copy writes it in
    // full, the walk does not enter it
    TN_UDBase* borrowed = mixes(outside, "borrowed", 2, deep, foreign, only1);
    w.root->AddOneChild(borrowed);
    // no owner at all: written in full, not entered by the walk
    TN_UDBase* loose = mixes(w.root, "loose", 2, foreign, outside, only2);
    loose->Owner = nullptr;
    add(w.root, new TProbeNode, "probe");
    add(w.root, new TN_UDBase, "last");
    for (TN_UDBase* o : w.all) o->ObjDateTime = 0;  // twins made at other times write the same
    return w;
  }

  // Marks, indexes, cached paths and change marks left before the save by
  // others, the same for the same seed (0: none).
  static void MarkBefore(const World& w, uint32_t seed) {
    if (seed == 0) return;
    uint32_t s = seed * 2654435761u;
    auto next = [&] {
      s = s * 1664525u + 1013904223u;
      return s >> 16;
    };
    for (TN_UDBase* o : w.all) {
      if (o->CI() == TProbeNode::Code) continue;  // written in full, to see the gathering
      if (o->ObjName.view().starts_with("only")) {
        o->Marker = 2;
        o->RefInd = 120;
        o->RefPath = p3::HString("@:\\stale");
        o->ClassFlags |= K_ChangedSubTreeBit;
        continue;
      }
      const uint32_t r = next();
      // (a marked root is written as a reference: nothing inside would be written)
      if (r % 5 == 0 && o != w.root) o->Marker = int32_t(1 + next() % 3);
      if (r % 4 == 1) o->RefInd = int32_t(100 + next() % 50);
      if (r % 3 == 2 && o->CI() != K_UDRefCI) o->RefPath = p3::HString("@:\\stale");
      if (r % 2 == 0) o->ClassFlags |= (r & 8) ? K_ChangedSubTreeBit : K_ChangedSLSRBit;
      if (r % 7 == 3) o->SetMarker(3, 2);
    }
  }

  void Free(World& w) {
    for (TN_UDBase* o : w.all)
      if (o->ObjName.view() == "loose") o->Owner = w.root;
    groot->DeleteOneChild(w.top);
  }
};

// Saves of every kind, after marks of every kind, some failing half-way
// or at the file: the walk fed by the gathered records leaves every object
// (inside and outside the saved root) exactly as the walk that reads the
// records again, and the bytes are the same.
TEST_F(SaveTwins, GatheredWalkLeavesWhatTheFullWalkLeaves) {
  struct Save {
    const char* what;
    int fileFault;  // file saves: step that fails, -1 none; copies: 0
    bool failHalfWay;
    std::function<std::string(TN_UDBase*)> run;  // the bytes
  };
  const std::string file = (dir / "t.sdb").string();
  auto copy = [](bool childrenOnly) {
    return [childrenOnly](TN_UDBase* r) {
      TN_SerialBuf b;
      K_SaveTreeToSBuf(r, b, childrenOnly);
      return std::string(b.Data());
    };
  };
  // the archive's bytes inside their container (the container's own
  // bytes differ from one write to the next)
  auto toFile = [&](TN_UDBase* r) {
    SaveTreeToBinFile(r, file, "info");
    TK_DFile df;
    EXPECT_TRUE(K_DFOpen(file, df, 0));
    std::string body(size_t(df.DFDataSize), '\0');
    EXPECT_TRUE(K_DFReadAll(body.data(), df, {}));
    fs::remove(file);
    return body;
  };
  const Save saves[] = {
      {"copy of the children", 0, false, copy(true)},
      {"copy with the root", 0, false, copy(false)},
      {"file", -1, false, toFile},
      {"file failing at its write", 2, false, toFile},  // the tree's bytes, after the header's room
      {"copy failing half-way", 0, true, copy(true)},
      {"file failing half-way", -1, true, toFile},
  };
  int gatheredSaves = 0;
  for (const Save& save : saves) {
    for (uint32_t seed = 0; seed < 6; ++seed) {
      SCOPED_TRACE(std::string(save.what) + ", marks " + std::to_string(seed));
      std::vector<TMarks> states[2];
      std::string bytes[2];
      int seen[2];
      bool failed[2];
      for (int gather = 0; gather < 2; ++gather) {
        const p3::ValueRestorer sw(K_SaveGathersRefTargets, gather == 1);
        // the global root and the types (their paths are cached by the
        // writer): the same start for both twins, compared after too
        std::vector<TN_UDBase*> common{groot, holder};
        for (int i = 0; i < holder->DirLength(); ++i) common.push_back(holder->GetDEChild(i));
        for (TN_UDBase* o : common) {
          o->RefPath = p3::HString();
          o->RefInd = 0;
          o->Marker = 0;
        }
        World w = Build();
        MarkBefore(w, seed);
        TProbeNode::Fail = save.failHalfWay;
        TProbeNode::Seen = -2;
        K_UDSetFileFaultStep(save.fileFault > 0 ? save.fileFault : 0);
        failed[gather] = false;
        try {
          bytes[gather] = save.run(w.root);
        } catch (const p3::Exception&) {
          failed[gather] = true;
        }
        K_UDSetFileFaultStep(0);
        TProbeNode::Fail = false;
        seen[gather] = TProbeNode::Seen;
        for (TN_UDBase* o : w.all) states[gather].push_back(MarksOf(o));
        for (TN_UDBase* o : common) states[gather].push_back(MarksOf(o));
        Free(w);
      }
      EXPECT_EQ(failed[0], save.failHalfWay || save.fileFault > 0);
      EXPECT_EQ(failed[1], failed[0]);
      EXPECT_TRUE(bytes[1] == bytes[0]) << bytes[0].size() << " bytes against " << bytes[1].size();
      // the probe saw no gathering without it, and record arrays gathered
      // before it with it
      EXPECT_EQ(seen[0], -1);
      EXPECT_GE(seen[1], 3) << seen[1];
      if (seen[1] >= 3) ++gatheredSaves;
      ASSERT_EQ(states[0].size(), states[1].size());
      for (size_t k = 0; k < states[0].size(); ++k) {
        SCOPED_TRACE("object " + std::to_string(k));
        EXPECT_EQ(states[1][k].Marker, states[0][k].Marker);
        EXPECT_EQ(states[1][k].RefInd, states[0][k].RefInd);
        EXPECT_EQ(states[1][k].ClassFlags, states[0][k].ClassFlags);
        EXPECT_EQ(states[1][k].RefPath, states[0][k].RefPath);
        EXPECT_EQ(states[1][k].Markers, states[0][k].Markers);
      }
    }
  }
  EXPECT_EQ(gatheredSaves, 6 * 6);
}
