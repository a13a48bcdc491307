// Binary archives: round trips of a tree with shared objects, cycles and
// records, the archive layout, damaged and truncated data, failed saves, and
// the reference resolution around loads.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "base/data_file.h"
#include "binary_archive_fixture.h"
#include "platform/files.h"
#include "tree/memory_blocks.h"
#include "tree/text_archive.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void WriteBytes(const fs::path& p, const std::string& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(b.data(), std::streamsize(b.size()));
}
int32_t Int(const std::string& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutInt(std::string& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

struct BinArchFiles : BinArchTest {
  fs::path dir;
  void SetUp() override {
    BinArchTest::SetUp();
    dir = fs::temp_directory_path() / ("p3_binarch_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    BinArchTest::TearDown();
  }
  std::string F(const std::string& name) const { return (dir / name).string(); }
  // The archive's buffer as a bare file would hold it.
  std::string BareArchive(TN_UDBase* root) {
    SaveTreeToBinFile(root, F("tmp.sdb"), "");
    TK_DFile df;
    EXPECT_TRUE(K_DFOpen(F("tmp.sdb"), df, 0));
    std::string body(size_t(df.DFDataSize), '\0');
    EXPECT_TRUE(K_DFReadAll(body.data(), df, {}));
    fs::remove(F("tmp.sdb"));
    return body;
  }
  size_t FilesIn() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

TN_UDBase* Child(TN_UDBase* o, const char* name) { return o->DirChildByObjName(name); }
void* Field(TK_UDRArray* r, int elem, TK_UDFieldsDescr* d, int field) {
  return static_cast<uint8_t*>(r->ElemPtr(elem)) + d->FDFieldsArray[size_t(field)].FieldPos;
}

}  // namespace

// The sample tree through an ".sdb" file: equal by CompareTree, sharing and
// counts kept, record references leading into the loaded tree.
TEST_F(BinArchFiles, ArchiveFileRoundTripKeepsSharingCyclesAndRecords) {
  TN_UDBase* src = SampleTree();
  SaveTreeToBinFile(src, F("a.sdb"), "Info");
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  dst->ObjName = "Arch";
  EXPECT_TRUE(LoadTreeFromBinFile(dst, F("a.sdb")));
  EXPECT_EQ(dst->ObjInfo.str(), "Info");
  EXPECT_TRUE(TN_UDBase::CompareTree(src, dst, kCompareMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");

  TN_UDBase* shared = Child(dst, "shared");
  TN_UDBase* dir2 = Child(dst, "dir2");
  ASSERT_TRUE(shared && dir2);
  EXPECT_EQ(dir2->GetDEChild(0), shared);               // one object, not a copy
  EXPECT_EQ(shared->RefCounter, 3);                      // two entries and a record field
  EXPECT_EQ(shared->Owner, dst);
  EXPECT_EQ(Child(dir2, "loop")->GetDEChild(0), dir2);   // the cycle
  auto* recs = static_cast<TK_UDRArray*>(Child(dst, "recs"));
  auto* ints = static_cast<TK_UDRArray*>(Child(dst, "ints"));
  EXPECT_EQ(K_GetUDRefAt(Field(recs, 0, rec, 2)), shared);
  EXPECT_EQ(K_GetUDRefAt(Field(recs, 1, rec, 2)), ints);  // written after the record: a forward reference
  EXPECT_EQ(SlotText(Field(recs, 1, rec, 0)), "второй");
  EXPECT_EQ(K_GetRArrayAt(Field(recs, 1, rec, 1))->At<int32_t>(2), 2001);
  TK_SPLDataType kind;
  std::memcpy(&kind, Field(recs, 1, rec, 5), 8);
  EXPECT_EQ(kind, T(inner));
  EXPECT_EQ(ints->R->At<int32_t>(0), -7);
  EXPECT_EQ(static_cast<TN_UDMem*>(Child(dst, "mem"))->SelfMem.data()[4], 0xF4);
  EXPECT_EQ(dst->DirLength(), src->DirLength());          // the protected empty entry kept
  EXPECT_EQ(K_CountRefNodes(dst), 0);
  // no save marks stay behind
  EXPECT_EQ(Child(src, "shared")->RefInd, 0);
  EXPECT_TRUE(Child(src, "shared")->RefPath.empty());
  EXPECT_EQ(Child(src, "shared")->Marker, 0);

  // saving again keeps the former file as the "~" backup
  const std::string first = ReadBytes(F("a.sdb"));
  SaveTreeToBinFile(dst, F("a.sdb"), "Second");
  EXPECT_EQ(ReadBytes(F("a.~db")), first);
  FreeRoot(dst);
  FreeRoot(src);
}

// In-memory copies: a whole tree with its root, and children only.
TEST_F(BinArchTest, SerialBufferCopiesAreDeepAndEqual) {
  TN_UDBase* src = SampleTree();
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(src, buf, false);
  bool stopped = true;
  TN_UDBase* copy = K_GetTreeFromSBuf(buf, 0, &stopped);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(TN_UDBase::CompareTree(src, copy, kCompareMask | K_cmfRefCounter))
      << (K_CompareLogList ? K_CompareLogList->Text() : "");
  EXPECT_NE(Child(copy, "shared"), Child(src, "shared"));
  auto* recs = static_cast<TK_UDRArray*>(Child(copy, "recs"));
  EXPECT_EQ(K_GetUDRefAt(Field(recs, 0, rec, 2)), Child(copy, "shared"));
  EXPECT_EQ(recs->R->ElemSType.TypeCode, rec->TypeCode());  // types outside the tree are shared

  K_SaveTreeToSBuf(src, buf, true);
  CutCycle(copy);
  TN_UDBase* target = copy;
  ASSERT_TRUE(K_LoadTreeFromSBuf(target, buf, true));
  EXPECT_EQ(target, copy);
  EXPECT_TRUE(TN_UDBase::CompareTree(src, copy, kCompareMask));
  FreeRoot(copy);
  FreeRoot(src);
}

// Every base field of an object comes back from its binary form as it was,
// each in its own place (values that differ in every byte).
TEST_F(BinArchTest, BaseFieldsComeBackEachInItsPlace) {
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  TN_UDBase* a = Node(root, "a");
  a->ObjDateTime = 45123.625;
  a->ObjUFlags[0] = 0x11121314;
  a->ObjUFlags[1] = 0x21222324;
  a->ObjVFlags[0] = 0x3132;
  a->ObjVFlags[1] = 0x4142;
  a->ObjAliase = p3::HString("alias");
  a->ImgInd = 0x51525354;
  a->ObjInfo = p3::HString("info");
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(root, buf, false);
  bool stopped = true;
  TN_UDBase* copy = K_GetTreeFromSBuf(buf, 0, &stopped);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(stopped);
  TN_UDBase* b = Child(copy, "a");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ObjFlags, a->ObjFlags);
  EXPECT_EQ(b->ObjDateTime, 45123.625);
  EXPECT_EQ(b->ObjUFlags[0], 0x11121314u);
  EXPECT_EQ(b->ObjUFlags[1], 0x21222324u);
  EXPECT_EQ(b->ObjVFlags[0], 0x3132);
  EXPECT_EQ(b->ObjVFlags[1], 0x4142);
  EXPECT_EQ(b->ObjName.view(), "a");
  EXPECT_EQ(b->ObjAliase.view(), "alias");
  EXPECT_EQ(b->ImgInd, 0x51525354);
  EXPECT_EQ(b->ObjInfo.view(), "info");
  FreeRoot(copy);
  FreeRoot(root);
}

// The layout: buffer header, version, information, tags, entry records.
TEST_F(BinArchFiles, ArchiveBytesFollowTheLayout) {
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  TN_UDBase* a = Node(root, "a");
  a->ImgInd = 7;
  root->PutDEField(0, 0x55, K_DEFieldCode);
  root->SetDirLength(5);  // trailing empty entries are not stored
  const std::string b = BareArchive(root);
  ASSERT_GE(b.size(), 30u);
  EXPECT_EQ(b.substr(0, 9), "Data_Tree");
  EXPECT_EQ(Int(b, 9), int32_t(b.size()));
  EXPECT_EQ(Int(b, 13), 3);                      // format version
  EXPECT_EQ(b[17], '\0');                        // empty information
  EXPECT_EQ(Int(b, 18), 0x12345600 + 8);
  EXPECT_EQ(Int(b, 22), 0);                      // reserved
  EXPECT_EQ(Int(b, 26), 1);                      // one entry stored
  size_t p = 30;
  EXPECT_EQ(b[p], '\0');                         // DEName
  EXPECT_EQ(Int(b, p + 1), 0x55);                // DECode
  EXPECT_EQ(Int(b, p + 5), 0);                   // DEFlags
  EXPECT_EQ(Int(b, p + 9), 0);                   // reserved
  EXPECT_EQ(Int(b, p + 13), 0);                  // DEVFlags
  EXPECT_EQ(Int(b, p + 17), 0x12345600 + 1);     // an object follows
  EXPECT_EQ(Int(b, p + 21), 1);                  // class code
  p += 25;
  EXPECT_EQ(Int(b, p), int32_t(a->ObjFlags));
  double dt;
  std::memcpy(&dt, b.data() + p + 4, 8);
  EXPECT_EQ(dt, a->ObjDateTime);
  p += 4 + 8 + 8 + 4;
  EXPECT_EQ(b.substr(p, 2), std::string("\x01" "a", 2));  // ObjName
  p += 2 + 1;                                              // ObjAliase
  EXPECT_EQ(Int(b, p), 7);                                 // ImgInd
  p += 4 + 1;                                              // ObjInfo
  EXPECT_EQ(Int(b, p), 0);                                 // RefInd
  EXPECT_EQ(Int(b, p + 4), 0);                             // no children
  EXPECT_EQ(Int(b, p + 8), 0x12345600 + 15);
  EXPECT_EQ(p + 12, b.size());

  // version 2 has no information string
  std::string v2 = b.substr(0, 17) + b.substr(18);
  PutInt(v2, 9, int32_t(v2.size()));
  PutInt(v2, 13, 2);
  WriteBytes(dir / "v2.sdb", v2);
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  EXPECT_EQ(LoadTreeFromAnyFile(dst, F("v2.sdb")), 0);
  EXPECT_EQ(dst->DirLength(), 1);
  EXPECT_EQ(dst->GetDEField(0, K_DEFieldCode), 0x55);
  // any other content goes to the text archive loader
  WriteBytes(dir / "t.sdt", "<sdml>\n</sdml>\n");
  {
    TK_UDArchiveHooks fake = K_UDArchiveHooks();
    fake.LoadTextFile = [](TN_UDBase*, std::string_view, uint32_t) { return true; };
    p3test::HooksScope scope(K_SetUDArchiveHooks, fake);
    EXPECT_EQ(LoadTreeFromAnyFile(dst, F("t.sdt")), 1);
  }
  FreeRoot(dst);
  FreeRoot(root);
}

// Damaged bare files: each row patches a good archive; the load stops with
// the stop status, never a crash or a huge allocation.
TEST_F(BinArchFiles, DamagedArchivesStopTheLoad) {
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  auto* ints = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, {K_isString, 0});
  ints->ObjName = "s";
  SetStr(ints->ElemPtr(0), "x");
  root->AddOneChild(ints);
  const std::string good = BareArchive(root);
  // entry at 30: name(1) code flags res vflags kind(4 each) class(4) = 55: fields
  const size_t kind = 30 + 17, cls = 30 + 21, fields = 30 + 25;
  const size_t arr = fields + 4 + 8 + 8 + 4 + 2 + 1 + 4 + 1;  // the array after ObjInfo
  struct Row {
    const char* what;
    size_t at;
    int32_t value;
    const char* message;
  } rows[] = {
      {"bad tag", kind, 0x11111111, "Bad Tag"},
      {"unknown entry kind", kind, 0x12345600 + 3, "entry kind"},
      {"unregistered class", cls, 150, "Error in Class Reference Array index -> 150"},
      {"class code out of range", cls, -5, "Error in Class Reference Array index -> -5"},
      {"huge children count", 26, 0x7FFFFFFF, "children count"},
      {"negative children count", 26, -2, "children count"},
      {"huge element count", arr, 0x40000000, "element count"},
      {"negative element count", arr, -7, "element count"},
      {"negative HighColumn", arr + 4, -1, "HighColumn"},
      {"base type code out of range", arr + 9, 99, "type code"},
      {"negative string length", arr + 9 + 4 + 4 + 1, -3, "Data end"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string bad = good;
    if (r.at == arr + 9 + 4 + 4 + 1) {
      bad[r.at - 1] = char(255);  // long string form with a negative length
    }
    PutInt(bad, r.at, r.value);
    WriteBytes(dir / "bad.sdb", bad);
    messages.clear();
    auto* dst = new TN_UDBase;
    dst->RefCounter = 1;
    EXPECT_FALSE(LoadTreeFromBinFile(dst, F("bad.sdb")));
    EXPECT_TRUE(Logged(r.message)) << (messages.empty() ? "" : messages.back());
    FreeRoot(dst);
  }
  // a start tag other than 8 reads nothing and stops
  std::string bad = good;
  PutInt(bad, 18, 0x12345600 + 9);
  WriteBytes(dir / "bad.sdb", bad);
  auto* dst = Node(groot, "dst");
  Node(dst, "old");
  EXPECT_FALSE(LoadTreeFromBinFile(dst, F("bad.sdb")));
  EXPECT_EQ(dst->DirLength(), 1);
  // wrong signature and a missing file raise the file error
  WriteBytes(dir / "bad.sdb", "Data_Trex" + good.substr(9));
  EXPECT_THROW(LoadTreeFromBinFile(dst, F("bad.sdb")), TK_LoadUDFileError);
  EXPECT_THROW(LoadTreeFromAnyFile(dst, F("none.sdb")), TK_LoadUDFileError);
  FreeRoot(root);
}

// A class this build does not register: the objects before it stay, the
// load reports the stop.
TEST_F(BinArchFiles, UnknownClassKeepsWhatWasReadAndStops) {
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  Node(root, "first");
  Node(root, "second")->ObjInfo = p3::HString("marker");
  std::string b = BareArchive(root);
  const size_t second = b.find("marker");
  // the second entry's class code sits just before its fields; find it by
  // walking back from its name
  const size_t name = b.find(std::string("\x06" "second", 7));
  ASSERT_NE(second, std::string::npos);
  PutInt(b, name - 4 - 8 - 8 - 4 - 4, 201);
  WriteBytes(dir / "c.sdb", b);
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  bool stopped = false;
  EXPECT_EQ(LoadTreeFromAnyFile(dst, F("c.sdb"), 0, &stopped), 0);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(Logged("Error in Class Reference Array index -> 201"));
  ASSERT_GE(dst->DirLength(), 1);
  EXPECT_EQ(dst->GetDEChild(0)->ObjName.str(), "first");
  FreeRoot(dst);
  FreeRoot(root);
}

// Every cut of a small archive: the in-memory load stops (the whole one
// completes) and leaves nothing behind; the container file refuses a cut.
TEST_F(BinArchFiles, TruncatedAtEveryOffset) {
  TN_UDBase* src = SampleTree();
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(src, buf, true);
  const std::string whole(buf.Data());
  for (size_t len = 13; len <= whole.size(); ++len) {
    std::string cut = whole.substr(0, len);
    PutInt(cut, 9, int32_t(len));
    buf.LoadFromMem(cut.data(), int32_t(cut.size()));
    auto* dst = new TN_UDBase;
    dst->RefCounter = 1;
    const bool ok = K_LoadTreeFromSBuf(dst, buf, true);
    EXPECT_EQ(ok, len == whole.size()) << len;
    FreeRoot(dst);
  }
  SaveTreeToBinFile(src, F("t.sdb"), "");
  const std::string file = ReadBytes(F("t.sdb"));
  for (size_t len = 0; len < file.size(); len += 7) {
    WriteBytes(dir / "cut.sdb", file.substr(0, len));
    auto* dst = new TN_UDBase;
    dst->RefCounter = 1;
    EXPECT_THROW(LoadTreeFromBinFile(dst, F("cut.sdb")), TK_LoadUDFileError) << len;
    EXPECT_EQ(dst->DirLength(), 0);
    FreeRoot(dst);
  }
  FreeRoot(src);
}

// A save failing at any step leaves the old file byte-identical and no
// temporary file; past the last step the save succeeds.
TEST_F(BinArchFiles, FailedSaveAtEveryStepKeepsTheOldFile) {
  TN_UDBase* src = SampleTree();
  auto* old = new TN_UDBase;
  old->RefCounter = 1;
  Node(old, "previous");
  SaveTreeToBinFile(old, F("s.sdb"), "old");
  const std::string before = ReadBytes(F("s.sdb"));
  fs::remove(F("s.~db"));
  int failures = 0;
  for (int step = 1; step < 100; ++step) {
    K_UDSetFileFaultStep(step);
    bool failed = false;
    try {
      SaveTreeToBinFile(src, F("s.sdb"), "new");
    } catch (const p3::EWriteError&) {
      failed = true;
    }
    if (!failed) break;
    ++failures;
    EXPECT_EQ(ReadBytes(F("s.sdb")), before) << step;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string n = e.path().filename().string();
      EXPECT_TRUE(n == "s.sdb" || n == "s.~db") << n;
    }
    EXPECT_EQ(Child(src, "shared")->RefInd, 0);  // marks cleared on the way out
  }
  K_UDSetFileFaultStep(0);
  EXPECT_GE(failures, 3);  // at least one write, the backup and the rename
  EXPECT_NE(ReadBytes(F("s.sdb")), before);
  EXPECT_EQ(ReadBytes(F("s.~db")), before);
  EXPECT_EQ(FilesIn(), 2u);
  FreeRoot(old);
  FreeRoot(src);
}

// A file that cannot grow (a full disk, a size limit) fails the save with
// a write error wherever the limit falls, at the first piece or the last
// bytes: the old file stays as it was, no temporary file is left, the save
// marks are cleared, and once the file may grow the same save succeeds.
TEST_F(BinArchFiles, DiskWriteErrorKeepsTheOldFile) {
  TN_UDBase* src = SampleTree();
  auto* big = new TN_UDMem;
  big->ObjName = "big";
  big->SelfMem.SetLength(50000);
  for (int i = 0; i < 50000; ++i) big->SelfMem.data()[i] = uint8_t(i * 7 + (i >> 9));
  src->AddOneChild(big);
  auto* old = new TN_UDBase;
  old->RefCounter = 1;
  Node(old, "previous");
  SaveTreeToBinFile(old, F("w.sdb"), "old");
  const std::string before = ReadBytes(F("w.sdb"));
  SaveTreeToBinFile(src, F("probe.sdb"), "new");
  const size_t size = ReadBytes(F("probe.sdb")).size();
  fs::remove(F("probe.sdb"));
  const int32_t usual = K_UDSetSavePieceSize(4096);  // many pieces, the limit meets one of them
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  struct sigaction ignore {}, prev{};
  ignore.sa_handler = SIG_IGN;  // the write fails with EFBIG instead of ending the process
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &prev), 0);
  for (const rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(size / 2), rlim_t(size - 1)}) {
    SCOPED_TRACE(limit);
    rlimit lim = was;
    lim.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    bool failed = false;
    try {
      SaveTreeToBinFile(src, F("w.sdb"), "new");
    } catch (const p3::EWriteError&) {
      failed = true;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &was), 0);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(ReadBytes(F("w.sdb")) == before);
    EXPECT_EQ(FilesIn(), 1u);
    EXPECT_EQ(Child(src, "shared")->RefInd, 0);
  }
  ::sigaction(SIGXFSZ, &prev, nullptr);
  K_UDSetSavePieceSize(usual);
  SaveTreeToBinFile(src, F("w.sdb"), "new");
  EXPECT_EQ(ReadBytes(F("w.sdb")).size(), size);
  EXPECT_TRUE(ReadBytes(F("w.~db")) == before);
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  LoadTreeFromBinFile(dst, F("w.sdb"));
  ASSERT_TRUE(Child(dst, "big"));
  EXPECT_EQ(static_cast<TN_UDMem*>(Child(dst, "big"))->SelfMem.Length(), 50000);
  FreeRoot(dst);
  FreeRoot(old);
  FreeRoot(src);
}

// Every save frame (the binary and text archive files, the in-memory
// copies, the fields of one object) puts back what the save changed, when
// it ends and when it fails: the object's cached path, its mark and its
// owner's, the operation and text-save flags; the save marks of the tree are
// dropped, and a file save drops its change marks too.
TEST_F(BinArchFiles, SaveFramesPutBackPathMarksAndFlagsOnEveryWayOut) {
  TN_UDBase* root = SampleTree();
  TN_UDBase* sub = Child(root, "dir2");
  TN_UDBase* shared = Child(root, "shared");
  struct Row {
    const char* what;
    TN_UDBase* obj;
    bool file;
    std::function<void()> save;
  };
  const Row rows[] = {
      {"binary file", root, true, [&] { SaveTreeToBinFile(root, F("a.sdb"), "info"); }},
      {"text file", root, true, [&] { SaveTreeToTextFile(root, F("a.sdt"), K_TextModeFlagsDefault, 0, "info"); }},
      {"binary copy", sub, false, [&] { TN_SerialBuf b; K_SaveTreeToSBuf(sub, b, false); }},
      {"text copy", sub, false, [&] { TK_SerialTextBuf b; K_SaveTreeToText(sub, b, false); }},
      {"fields", sub, false, [&] { TK_SerialTextBuf b; K_SaveFieldsToText(sub, b); }},
  };
  for (const Row& row : rows) {
    for (const int fault : {0, 1}) {
      if (fault && !row.file) continue;
      SCOPED_TRACE(std::string(row.what) + (fault ? " failing" : ""));
      row.obj->RefPath = p3::HString("@:\\cached");
      root->Marker = 7;  // the owner of sub
      shared->ClassFlags |= K_ChangedSubTreeBit;
      const uint32_t flags = K_UDOperateFlags;
      const uint16_t textFlags = K_TextModeFlags;
      K_UDSetFileFaultStep(fault);
      if (fault)
        EXPECT_ANY_THROW(row.save());
      else
        row.save();
      K_UDSetFileFaultStep(0);
      EXPECT_EQ(row.obj->RefPath.view(), "@:\\cached");
      EXPECT_EQ(K_UDOperateFlags, flags);
      EXPECT_EQ(K_TextModeFlags, textFlags);
      EXPECT_EQ(shared->RefInd, 0);
      EXPECT_EQ(shared->Marker, 0);
      if (row.file) {
        EXPECT_EQ(root->Marker, 0);
        EXPECT_EQ(shared->ClassFlags & K_ChangedSubTreeBit, 0u);
      } else {
        EXPECT_EQ(root->Marker, 7);
        EXPECT_EQ(sub->Marker, 0);
      }
    }
  }
  root->Marker = 0;
  FreeRoot(root);
}

// After a save no object of the archive keeps a save mark: not the objects
// written in full, not those written only as references, not the sub-trees
// under those that the save never entered, and not the marks that others set
// before the save (a marker, a marker array, a reference index, a cached
// path). The save clears them with one walk over the whole archive; clearing
// only the objects the save marked itself would leave the earlier marks under
// an object that was marked before (the save writes it as a reference and does
// not enter it). A file save also drops the change marks; a copy keeps them.
TEST_F(BinArchFiles, SavesLeaveNoMarksOnAnyObjectOfTheArchive) {
  struct Save {
    const char* what;
    bool file;
    std::function<void(TN_UDBase*)> run;
  };
  const Save saves[] = {
      {"copy of the children", false, [](TN_UDBase* r) { TN_SerialBuf b; K_SaveTreeToSBuf(r, b, true); }},
      {"copy with the root", false, [](TN_UDBase* r) { TN_SerialBuf b; K_SaveTreeToSBuf(r, b, false); }},
      {"file", true, [this](TN_UDBase* r) { SaveTreeToBinFile(r, F("m.sdb"), ""); }},
  };
  struct Before {
    const char* what;
    std::function<void(TN_UDBase*)> mark;
  };
  const Before befores[] = {
      {"nothing marked", [](TN_UDBase*) {}},
      {"a directory marked, marks inside it",
       [](TN_UDBase* r) {
         TN_UDBase* dir2 = Child(r, "dir2");
         dir2->Marker = 5;  // written as a reference: the save does not enter it
         TN_UDBase* loop = Child(dir2, "loop");
         loop->SetMarker(3, 2);
         loop->RefInd = 9;
         loop->RefPath = p3::HString("@:\\stale");
       }},
      {"marks on objects the save writes",
       [](TN_UDBase* r) {
         Child(r, "ints")->RefInd = 4;
         Child(r, "mem")->Marker = 2;
         Child(Child(r, "shared"), "leaf")->RefPath = p3::HString("@:\\stale");
       }},
  };
  for (const Save& save : saves) {
    for (const Before& before : befores) {
      SCOPED_TRACE(std::string(save.what) + ", " + before.what);
      TN_UDBase* root = SampleTree();
      before.mark(root);
      TN_UDBase* loop = Child(Child(root, "dir2"), "loop");
      loop->ClassFlags |= K_ChangedSubTreeBit;
      save.run(root);
      // every object of the archive, each once (the tree holds a cycle)
      std::vector<TN_UDBase*> all{root}, seen{root};
      for (size_t k = 0; k < all.size(); ++k)
        for (int i = 0; i < all[k]->DirLength(); ++i)
          if (TN_UDBase* c = all[k]->GetDEChild(i); c && std::find(seen.begin(), seen.end(), c) == seen.end()) {
            seen.push_back(c);
            all.push_back(c);
          }
      ASSERT_EQ(all.size(), 8u);  // root, mem, shared, leaf, dir2, loop, recs, ints
      for (TN_UDBase* o : all) {
        SCOPED_TRACE(o->ObjName.str());
        EXPECT_EQ(o->Marker, 0);
        EXPECT_EQ(o->ClassFlags & K_MarkerArrayBit, 0u);
        EXPECT_EQ(o->RefInd, 0);
        EXPECT_TRUE(o->RefPath.empty()) << o->RefPath.str();
      }
      EXPECT_EQ((loop->ClassFlags & K_ChangedSubTreeBit) != 0, !save.file);
      FreeRoot(root);
    }
  }
}

// The file a save writes, byte for byte as the committed one: the sample
// tree with a memory block of 20,000 bytes (several checksum runs and a
// scrambled body whose length is no multiple of the word), every date set.
// A change that moves a byte of the archive, its container, checksum or
// scrambling fails here; the saved bytes go to the artifacts folder.
TEST_F(BinArchFiles, SavedFileIsTheCommittedOneByteForByte) {
  TN_UDBase* root = SampleTree();
  auto* big = new TN_UDMem;
  big->ObjName = "big";
  big->SelfMem.SetLength(20003);
  for (int i = 0; i < 20003; ++i) big->SelfMem.data()[i] = uint8_t((i * 131) ^ (i >> 7));
  root->AddOneChild(big);
  std::vector<TN_UDBase*> all{root};
  for (size_t k = 0; k < all.size(); ++k) {
    all[k]->ObjDateTime = 45000.25 + double(k);
    for (int i = 0; i < all[k]->DirLength(); ++i)
      if (TN_UDBase* c = all[k]->GetDEChild(i); c && std::find(all.begin(), all.end(), c) == all.end())
        all.push_back(c);
  }
  const std::string pinned = ReadBytes(fs::path(P3_FIXTURES) / "tree" / "saved_archive.sdb");
  EXPECT_GT(pinned.size(), 20000u);
  // written whole (the usual piece size is more than the file) and in
  // pieces of a few bytes to some thousands, around the block
  for (const int32_t piece : {0, 20, 333, 4096, 30000}) {
    const int32_t usual = piece ? K_UDSetSavePieceSize(piece) : 0;
    SaveTreeToBinFile(root, F("pinned.sdb"), "Pinned info");
    if (piece) K_UDSetSavePieceSize(usual);
    const std::string saved = ReadBytes(dir / "pinned.sdb");
    if (saved != pinned) {
      fs::create_directories(P3_ARTIFACTS_DIR);
      WriteBytes(fs::path(P3_ARTIFACTS_DIR) / "saved_archive.sdb", saved);
    }
    EXPECT_TRUE(saved == pinned) << "pieces of " << piece << ": saved " << saved.size() << " bytes, committed "
                                 << pinned.size();
  }
  // and it reads back
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  LoadTreeFromBinFile(dst, F("pinned.sdb"));
  ASSERT_TRUE(Child(dst, "big"));
  EXPECT_EQ(static_cast<TN_UDMem*>(Child(dst, "big"))->SelfMem.Length(), 20003);
  FreeRoot(dst);
  FreeRoot(root);
}

// References: three holders of one object, a node naming the loaded root,
// an object outside the file found by path, and one that names nothing.
TEST_F(BinArchTest, ReferencesResolveByIndexRootAndPath) {
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  root->ObjName = "R";
  TN_UDBase* obj = Node(root, "obj");
  TN_UDBase* d1 = Node(root, "d1");
  TN_UDBase* d2 = Node(root, "d2");
  d1->AddOneChild(obj);
  d2->AddOneChild(obj);
  d2->AddOneChild(root);                        // "L@:"
  TN_UDBase* outside = Node(groot, "Outside");  // "@:\Outside"
  d1->AddOneChild(outside);
  TN_UDBase* gone = Node(groot, "Gone");
  d1->AddOneChild(gone);
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(root, buf, true);
  gone->ObjName = "Renamed";  // its path names nothing when the copy loads
  auto* dst = Node(groot, "Dst");
  ASSERT_TRUE(K_LoadTreeFromSBuf(dst, buf, true));
  TN_UDBase* o = Child(dst, "obj");
  EXPECT_EQ(o->RefCounter, 3);
  EXPECT_EQ(Child(dst, "d1")->GetDEChild(0), o);
  EXPECT_EQ(Child(dst, "d2")->GetDEChild(0), o);
  EXPECT_EQ(Child(dst, "d2")->GetDEChild(1), dst);
  EXPECT_EQ(Child(dst, "d1")->GetDEChild(1), outside);
  TN_UDBase* left = Child(dst, "d1")->GetDEChild(2);
  EXPECT_EQ(left->CI(), K_UDRefCI);  // kept as a reference node, reported
  EXPECT_EQ(left->RefPath.str(), "@:\\Gone");
  EXPECT_EQ(left->ObjName.str(), "Gone");
  EXPECT_TRUE(Logged("1 unresolved references are detected. Show detailes?"));
  d2->ClearChilds();  // cycles through the roots
  Child(dst, "d2")->ClearChilds();
  FreeRoot(root);
}

// A record field naming nothing: under operation flag 4 the node stays and is
// reported; without it the load stops with the path error.
TEST_F(BinArchFiles, UnresolvedRecordReference) {
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  TN_UDBase* gone = Node(groot, "Gone");
  auto* refs = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, {K_isUDRef, 0});
  refs->ObjName = "refs";
  K_SetUDRefField(refs->ElemPtr(0), gone, true);
  root->AddOneChild(refs);
  SaveTreeToBinFile(root, F("r.sdb"), "");
  gone->ObjName = "Renamed";
  auto* dst = Node(groot, "Dst");
  K_UDChangeOperateFlag(1, 4);
  EXPECT_TRUE(LoadTreeFromBinFile(dst, F("r.sdb")));
  EXPECT_FALSE(K_UDOperateFlag(4));
  auto* r = static_cast<TK_UDRArray*>(Child(dst, "refs"));
  ASSERT_TRUE(r);
  EXPECT_EQ(K_GetUDRefAt(r->ElemPtr(0))->CI(), K_UDRefCI);
  EXPECT_TRUE(Logged("1 unresolved references"));
  // saved again, the reference keeps its path
  SaveTreeToBinFile(dst, F("r2.sdb"), "");
  EXPECT_NE(ReadBytes(F("r2.sdb")).size(), 0u);
  auto* dst2 = Node(groot, "Dst2");
  messages.clear();
  EXPECT_FALSE(LoadTreeFromBinFile(dst2, F("r2.sdb")));
  EXPECT_TRUE(Logged("Wrong node path:"));
  FreeRoot(root);
}

// Record fields naming many objects, some paths repeated and more distinct
// paths than a load keeps for sharing: every node left unresolved carries its
// own path and name, a renamed node leaves the others alone, and nothing of
// the load outlives the loaded tree.
TEST_F(BinArchFiles, RepeatedRecordReferencePaths) {
  constexpr int kTargets = 150, kRecords = 600;
  auto* root = new TN_UDBase;
  root->RefCounter = 1;
  std::vector<TN_UDBase*> targets;
  for (int i = 0; i < kTargets; ++i) targets.push_back(Node(groot, "G" + std::to_string(i)));
  auto* refs = K_CreateUDByTypeCode(kRecords, K_UDRArrayCI, false, {K_isUDRef, 0});
  refs->ObjName = "refs";
  // the same path in runs, alternating and scattered
  auto target = [](int r) { return r < 200 ? r / 4 : r < 400 ? r % 2 : (r * 37) % kTargets; };
  for (int r = 0; r < kRecords; ++r) K_SetUDRefField(refs->ElemPtr(r), targets[size_t(target(r))], true);
  root->AddOneChild(refs);
  SaveTreeToBinFile(root, F("many.sdb"), "");
  for (TN_UDBase* t : targets) t->ObjName = "Renamed " + t->ObjName.str();
  const p3::HeapStats before = p3::HeapGetStats();
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  K_UDChangeOperateFlag(1, 4);
  EXPECT_TRUE(LoadTreeFromBinFile(dst, F("many.sdb")));
  auto* r = static_cast<TK_UDRArray*>(Child(dst, "refs"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->R->ElemCount, kRecords);
  auto node = [&](int k) { return K_GetUDRefAt(r->ElemPtr(k)); };
  for (int k = 0; k < kRecords; ++k) {
    SCOPED_TRACE(k);
    TN_UDBase* n = node(k);
    ASSERT_EQ(n->CI(), K_UDRefCI);
    const std::string name = "G" + std::to_string(target(k));
    EXPECT_EQ(n->RefPath.str(), "@:\\" + name);
    EXPECT_EQ(n->ObjAliase.str(), "@:\\" + name);
    EXPECT_EQ(n->ObjName.str(), name);
  }
  node(0)->ObjName = "changed";  // records 0..3 name the same object
  node(1)->RefPath = p3::HString("@:\\changed");
  EXPECT_EQ(node(2)->ObjName.str(), "G0");
  EXPECT_EQ(node(2)->RefPath.str(), "@:\\G0");
  EXPECT_EQ(node(1)->ObjName.str(), "G0");
  TN_UDBase::ReleaseRef(dst, nullptr);
  const p3::HeapStats after = p3::HeapGetStats();
  EXPECT_EQ(after.liveBlocks, before.liveBlocks);
  EXPECT_EQ(after.liveBytes, before.liveBytes);
  FreeRoot(root);
}

// The old back-reference entry kind: its value skipped, the entry empty.
TEST_F(BinArchTest, OldBackReferenceEntryIsSkipped) {
  TN_SerialBuf buf;
  buf.AddInteger(2);  // children count
  for (int i = 0; i < 2; ++i) {
    buf.AddString(i ? "b" : "a");
    for (int k = 0; k < 4; ++k) buf.AddInteger(0);
    buf.AddTag((i ? 0 : 2));
    if (!i) buf.AddInteger(1234);
  }
  buf.SetHeader();
  auto* dst = new TN_UDBase;
  dst->RefCounter = 1;
  EXPECT_TRUE(K_LoadTreeFromSBuf(dst, buf, true));
  EXPECT_EQ(dst->DirLength(), 2);
  EXPECT_EQ(dst->GetDEName(1), "b");
  EXPECT_EQ(dst->GetDEChild(0), nullptr);
  FreeRoot(dst);
}

// Inside a save the elements of each type are written by a plan worked out
// once; outside one the general routines write them. Both give the same
// bytes: records (strings, arrays, references, a nested record, a variable
// array, a type code), strings, references and plain numbers.
TEST_F(BinArchTest, ElementsWrittenByPlanMatchTheGeneralRoutines) {
  TN_UDBase* src = SampleTree();
  auto* recs = static_cast<TK_UDRArray*>(Child(src, "recs"));
  TK_RArray* strs = K_RCreateByTypeCode(3, 0, {K_isString, 0});
  for (int i = 0; i < 3; ++i) SetStr(strs->ElemPtr(i), std::string(size_t(i) * 200, char('a' + i)));
  TK_RArray* refs = K_RCreateByTypeCode(2, 0, {K_isUDRef, K_ffNotCountUDRef});
  K_PutUDRefAt(refs->ElemPtr(0), Child(src, "shared"));
  TK_RArray* arrays = K_RCreateByTypeCode(2, 0, {K_isDouble, K_ffArray});
  TK_RArray* doubles = K_RCreateByTypeCode(3, 0, {K_isDouble, 0});
  K_PutRArrayAt(arrays->ElemPtr(1), doubles);
  const TK_RArray* all[] = {recs->R.get(), strs, refs, arrays,
                            static_cast<TK_UDRArray*>(Child(src, "ints"))->R.get()};
  for (const TK_RArray* a : all) {
    TN_SerialBuf general, planned;
    K_AddRArrayToSBuf(a, general);
    {
      TK_SavePlanScope scope;
      K_AddRArrayToSBuf(a, planned);
      K_AddRArrayToSBuf(a, planned);  // the plan kept from the first write
    }
    const std::string g(general.Data().substr(size_t(N_SBufHeaderSize)));
    EXPECT_GT(g.size(), 12u);
    EXPECT_EQ(std::string(planned.Data().substr(size_t(N_SBufHeaderSize))), g + g);
  }
  K_PutRArrayAt(arrays->ElemPtr(1), nullptr);
  TK_RArray::ARelease(doubles);
  TK_RArray::ARelease(arrays);
  K_PutUDRefAt(refs->ElemPtr(0), nullptr);
  TK_RArray::ARelease(refs);
  TK_RArray::ARelease(strs);
  FreeRoot(src);
}
