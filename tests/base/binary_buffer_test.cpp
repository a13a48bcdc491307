// Binary serialisation buffer: every kind of value round-trips in memory and
// through files in each container form, the exact byte sizes of strings and
// of an empty save, tags and their error, reads checked against the end of
// the data, counts checked before allocation, and the load results.
#include "base/binary_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "base/hooks.h"
#include "hooks_scope.h"
#include "platform/heap.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteBytes(const std::string& p, const std::string& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
}

class SerialBufTest : public ::testing::Test {
protected:
  void SetUp() override {
    K_InitSerialBufs();
    K_AInit0();  // the file environment that names are expanded with
    dir_ = fs::temp_directory_path() /
           ("p3_sbuf_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    live_ = p3::HeapGetStats().liveBlocks;
  }
  void TearDown() override {
    EXPECT_EQ(p3::HeapGetStats().liveBlocks, live_) << "heap blocks leaked";
    fs::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
  size_t live_ = 0;
};

// Writes one of every kind; ReadAll checks them back.
void WriteAll(TN_SerialBuf& b) {
  b.AddTag(0);
  b.AddInteger(-123456789);
  b.AddTag(255);
  const char raw[5] = {'r', 'a', 'w', '\0', '!'};
  b.AddBytes(5, raw);
  b.AddBytes(0, nullptr);
  int32_t strided[6] = {1, 99, 2, 99, 3, 99};
  b.AddIntsWithStep(3, 8, strided);
  b.AddString("");
  b.AddString(std::string(254, 'a'));
  b.AddString(std::string(255, 'b'));
  b.AddString("Ru: \xEF\xF0\xE8\xE2\xE5\xF2");
  b.AddChars("chars!", 5);
  p3::TStringList sl;
  sl.Add("one");
  sl.Add("");
  sl.Add("three");
  b.AddStringList(sl);
  b.AddBArray(TN_BArray{0, 255, 7});
  b.AddIArray(TN_IArray{-1, 0, 2147483647});
  b.AddSArray(TN_SArray{p3::HString("x"), p3::HString(), p3::HString(std::string(300, 'z'))});
  b.AddFPArray(TN_FPArray{{1.5f, -2.5f}, {3, 4}}, 5);
  b.AddDPArray(TN_DPArray{{1e300, -1e-300}});
  b.AddBArray(TN_BArray());
  b.AddTag(17);
}

void ReadAll(TN_SerialBuf& b) {
  int32_t tag = -1, v = 0;
  b.GetTag(tag);
  EXPECT_EQ(tag, 0);
  b.GetInteger(v);
  EXPECT_EQ(v, -123456789);
  b.GetTag(tag);
  EXPECT_EQ(tag, 255);
  char raw[5];
  b.GetBytes(5, raw);
  EXPECT_EQ(std::string(raw, 5), std::string("raw\0!", 5));
  int32_t strided[6] = {0, 7, 0, 7, 0, 7};
  b.GetIntsWithStep(3, 8, strided);
  EXPECT_EQ(strided[0] * 100 + strided[2] * 10 + strided[4], 123);
  EXPECT_EQ(strided[1] + strided[3] + strided[5], 21);  // untouched between
  std::string s;
  b.GetString(s);
  EXPECT_EQ(s, "");
  b.GetString(s);
  EXPECT_EQ(s, std::string(254, 'a'));
  p3::HString hs;
  b.GetString(hs);
  EXPECT_EQ(hs.view(), std::string(255, 'b'));
  b.GetString(s);
  EXPECT_EQ(s, "Ru: \xEF\xF0\xE8\xE2\xE5\xF2");
  int32_t ofs = 0, len = 0;
  b.GetStringPos(ofs, len);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetPtr(ofs)), 5), "chars");
  p3::TStringList sl;
  sl.Add("stale");
  b.GetStringList(sl);
  ASSERT_EQ(sl.Count(), 3);
  EXPECT_EQ(sl[0], "one");
  EXPECT_EQ(sl[1], "");
  EXPECT_EQ(sl[2], "three");
  TN_BArray ba;
  b.GetBArray(ba);
  ASSERT_EQ(ba.Length(), 3);
  EXPECT_EQ(ba[1], 255);
  TN_IArray ia;
  b.GetIArray(ia);
  ASSERT_EQ(ia.Length(), 3);
  EXPECT_EQ(ia[0], -1);
  EXPECT_EQ(ia[2], 2147483647);
  TN_SArray sa;
  b.GetSArray(sa);
  ASSERT_EQ(sa.Length(), 3);
  EXPECT_EQ(sa[0].view(), "x");
  EXPECT_TRUE(sa[1].empty());
  EXPECT_EQ(sa[2].view(), std::string(300, 'z'));
  TN_FPArray fa;
  b.GetFPArray(fa);
  ASSERT_EQ(fa.Length(), 2);
  EXPECT_EQ(fa[0], (TFPoint{1.5f, -2.5f}));
  EXPECT_EQ(fa[1], (TFPoint{3, 4}));
  TN_DPArray da;
  b.GetDPArray(da);
  ASSERT_EQ(da.Length(), 1);
  EXPECT_EQ(da[0], (TDPoint{1e300, -1e-300}));
  TN_BArray empty{1, 2};
  b.GetBArray(empty);
  EXPECT_EQ(empty.Length(), 0);
  b.GetTag(tag);
  EXPECT_EQ(tag, 17);
  EXPECT_EQ(b.ReadOfs, b.WriteOfs);
}

TEST_F(SerialBufTest, EveryKindRoundTripsInMemory) {
  {
    TN_SerialBuf b;
    WriteAll(b);
    b.SetHeader();
    const std::string bytes(b.Data());
    EXPECT_EQ(bytes.substr(0, 9), "Data_Tree");
    int32_t stored;
    std::memcpy(&stored, bytes.data() + 9, 4);
    EXPECT_EQ(stored, int32_t(bytes.size()));

    TN_SerialBuf r;
    r.LoadFromMem(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(r.ReadOfs, 13);
    ReadAll(r);
    // The same buffer reads what it wrote.
    b.ReadOfs = 13;
    ReadAll(b);
  }
}

TEST_F(SerialBufTest, EncodingsTakeTheirSizes) {
  struct Case {
    const char* what;
    void (*write)(TN_SerialBuf&);
    int32_t size;
    const char* firstBytes;  // hex of the first bytes after the header
  };
  const Case cases[] = {
      {"empty string", [](TN_SerialBuf& b) { b.AddString(""); }, 1, "00"},
      {"254 characters", [](TN_SerialBuf& b) { b.AddString(std::string(254, 'x')); }, 255, "FE78"},
      {"255 characters", [](TN_SerialBuf& b) { b.AddString(std::string(255, 'x')); }, 260, "FFFF00000078"},
      {"70000 characters", [](TN_SerialBuf& b) { b.AddString(std::string(70000, 'x')); }, 70005, "FF7011010078"},
      {"tag 1", [](TN_SerialBuf& b) { b.AddTag(1); }, 4, "01563412"},
      {"integer", [](TN_SerialBuf& b) { b.AddInteger(-2); }, 4, "FEFFFFFF"},
      {"int array", [](TN_SerialBuf& b) { b.AddIArray(TN_IArray{5}); }, 8, "0100000005000000"},
      {"string array", [](TN_SerialBuf& b) { b.AddSArray(TN_SArray{p3::HString("ab")}); }, 7, "01000000026162"},
      {"float points", [](TN_SerialBuf& b) { b.AddFPArray(TN_FPArray{{1, 2}}); }, 12, "010000000000803F"},
      {"double points", [](TN_SerialBuf& b) { b.AddDPArray(TN_DPArray{{1, 2}}); }, 20, "01000000000000000000F03F"},
      {"string list", [](TN_SerialBuf& b) {
         p3::TStringList l;
         l.Add("a");
         b.AddStringList(l);
       }, 4, "03610D0A"},
  };
  for (const Case& c : cases) {
    TN_SerialBuf b;
    c.write(b);
    EXPECT_EQ(b.WriteOfs - 13, c.size) << c.what;
    std::string hex;
    const std::string_view d = b.Data();
    static const char* digits = "0123456789ABCDEF";
    for (size_t i = 13; i < 13 + std::strlen(c.firstBytes) / 2; ++i) {
      hex += digits[uint8_t(d[i]) >> 4];
      hex += digits[uint8_t(d[i]) & 15];
    }
    EXPECT_EQ(hex, c.firstBytes) << c.what;
  }
}

TEST_F(SerialBufTest, EmptySaveIsThirteenBytes) {
  TN_SerialBuf b;
  const std::string f = Path("empty.sdb");
  b.SaveToFile(f, K_DFCreatePlain);
  const std::string bytes = ReadBytes(f);
  ASSERT_EQ(bytes.size(), 13u);
  EXPECT_EQ(bytes, std::string("Data_Tree\x0D\0\0\0", 13));
  TN_SerialBuf r;
  EXPECT_TRUE(r.LoadFromFile(f));
  EXPECT_EQ(r.WriteOfs, 13);
  int32_t v;
  EXPECT_THROW(r.GetInteger(v), TK_LoadUDDataError);
}

TEST_F(SerialBufTest, FilesRoundTripInEveryContainerForm) {
  TK_DFCreateParams scrambled = K_DFCreateProtected;
  scrambled.DFEncryptionType = K_dfeScrambled;
  const TK_DFCreateParams* forms[] = {&K_DFCreatePlain, &K_DFCreateProtected, &K_DFCreateEncrypted, &scrambled};
  for (const TK_DFCreateParams* p : forms) {
    TN_SerialBuf b;
    WriteAll(b);
    const std::string f = Path("all.sdb");
    b.SaveToFile(f, *p);
    const std::string bytes = ReadBytes(f);
    if (p == &K_DFCreatePlain) EXPECT_EQ(std::string_view(bytes), b.Data());
    else EXPECT_EQ(bytes.find("Data_Tree"), p == &K_DFCreateProtected ? 43u : std::string::npos);
    TN_SerialBuf r;
    ASSERT_TRUE(r.LoadFromFile(f)) << int(p->DFEncryptionType);
    EXPECT_EQ(r.WriteOfs, b.WriteOfs);
    EXPECT_FALSE(r.DFile.DFStream) << "file left open";
    ReadAll(r);
  }
}

TEST_F(SerialBufTest, CheckFileHeaderAndLoadFailures) {
  TN_SerialBuf good;
  good.AddInteger(1);
  good.SaveToFile(Path("good.sdb"), K_DFCreateProtected);
  WriteBytes(Path("text.sdt"), "<Archive>\r\n</Archive>\r\n");
  WriteBytes(Path("short"), "Data_");
  std::string badLen(good.Data());
  badLen[9] = 99;  // stored length differs from the file's size
  WriteBytes(Path("badlen.sdb"), badLen);
  std::string damaged = ReadBytes(Path("good.sdb"));
  damaged[57] ^= 1;  // the body: the container checksum fails
  WriteBytes(Path("damaged.sdb"), damaged);

  struct Case {
    const char* file;
    int32_t header;
    bool loads;
  };
  const Case cases[] = {
      {"good.sdb", 0, true},      {"text.sdt", 1, false},    {"short", -1, false},
      {"missing.sdb", -1, false}, {"badlen.sdb", 0, false},  {"damaged.sdb", 0, false},
  };
  for (const Case& c : cases) {
    TN_SerialBuf b;
    EXPECT_EQ(b.CheckFileHeader(Path(c.file), true), c.header) << c.file;
    EXPECT_FALSE(b.DFile.DFStream) << c.file;
    b.AddInteger(5);
    EXPECT_EQ(b.LoadFromFile(Path(c.file)), c.loads) << c.file;
    EXPECT_FALSE(b.DFile.DFStream) << c.file << ": file left open";
    if (!c.loads) {
      EXPECT_EQ(b.WriteOfs, 13) << c.file;  // nothing stale to read
      int32_t v;
      EXPECT_THROW(b.GetInteger(v), TK_LoadUDDataError) << c.file;
    }
  }
  TN_SerialBuf keep;
  EXPECT_EQ(keep.CheckFileHeader(Path("good.sdb"), false), 0);
  EXPECT_TRUE(keep.DFile.DFStream);  // open for the data
  keep.DFile.DFStream.reset();
}

TEST_F(SerialBufTest, FileNamesAreExpandedWithTheFileEnvironment) {
  K_FilesEnv->Add("SBufTestDir=" + dir_.string() + "/");
  {
    TN_SerialBuf b;
    b.AddInteger(77);
    b.SaveToFile("(#SBufTestDir#)macro.sdb", K_DFCreateProtected);
    EXPECT_TRUE(fs::exists(dir_ / "macro.sdb"));
    TN_SerialBuf r;
    EXPECT_EQ(r.CheckFileHeader("(#SBufTestDir#)macro.sdb", true), 0);
    ASSERT_TRUE(r.LoadFromFile("(#SBufTestDir#)macro.sdb"));
    int32_t v = 0;
    r.GetInteger(v);
    EXPECT_EQ(v, 77);
  }
  K_FilesEnv->Delete(K_FilesEnv->IndexOfName("SBufTestDir"));
}

TEST_F(SerialBufTest, BadTagNamesItsOffset) {
  TN_SerialBuf b;
  b.AddTag(255);
  b.AddInteger(0x12345600 + 256);
  b.AddInteger(0x12345600 - 1);
  b.ReadOfs = 13;
  int32_t t;
  b.GetTag(t);
  EXPECT_EQ(t, 255);
  for (const char* expected : {"Bad Tag while loading Data at offset  $0011", "Bad Tag while loading Data at offset  $0015"}) {
    try {
      b.GetTag(t);
      ADD_FAILURE() << "no error";
    } catch (const TK_LoadUDDataError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_TRUE(b.ReadOfs == 17 || b.ReadOfs == 21);  // not advanced by the failed read
    b.ReadOfs += 4;
  }
}

TEST_F(SerialBufTest, ReadsStopAtTheEndOfTheData) {
  struct Case {
    const char* what;
    void (*write)(TN_SerialBuf&);
    void (*read)(TN_SerialBuf&);
  };
  const Case cases[] = {
      {"integer past the end", [](TN_SerialBuf& b) { b.AddBytes(3, "abc"); },
       [](TN_SerialBuf& b) { int32_t v; b.GetInteger(v); }},
      {"string longer than the rest", [](TN_SerialBuf& b) { uint8_t l = 10; b.AddBytes(1, &l); b.AddBytes(3, "abc"); },
       [](TN_SerialBuf& b) { std::string s; b.GetString(s); }},
      {"long string length cut", [](TN_SerialBuf& b) { uint8_t l = 255; b.AddBytes(1, &l); b.AddBytes(2, "ab"); },
       [](TN_SerialBuf& b) { std::string s; b.GetString(s); }},
      {"negative long string length", [](TN_SerialBuf& b) { uint8_t l = 255; b.AddBytes(1, &l); b.AddInteger(-5); },
       [](TN_SerialBuf& b) { std::string s; b.GetString(s); }},
      {"huge int array count", [](TN_SerialBuf& b) { b.AddInteger(0x20000000); },
       [](TN_SerialBuf& b) { TN_IArray a; b.GetIArray(a); }},
      {"negative count", [](TN_SerialBuf& b) { b.AddInteger(-1); },
       [](TN_SerialBuf& b) { TN_BArray a; b.GetBArray(a); }},
      {"string array count past the data", [](TN_SerialBuf& b) { b.AddInteger(3); b.AddString("a"); },
       [](TN_SerialBuf& b) { TN_SArray a; b.GetSArray(a); }},
      {"point count past the data", [](TN_SerialBuf& b) { b.AddInteger(2); b.AddBytes(12, "123456789012"); },
       [](TN_SerialBuf& b) { TN_FPArray a; b.GetFPArray(a); }},
      {"bytes past the end", [](TN_SerialBuf& b) { b.AddInteger(1); },
       [](TN_SerialBuf& b) { char x[5]; b.GetBytes(5, x); }},
      {"strided ints past the end", [](TN_SerialBuf& b) { b.AddInteger(1); },
       [](TN_SerialBuf& b) { int32_t x[4]; b.GetIntsWithStep(2, 8, x); }},
  };
  for (const Case& c : cases) {
    TN_SerialBuf b;
    b.SetCapacity(4096);  // capacity far beyond the data: stale zeros must not be read
    c.write(b);
    const int32_t end = b.WriteOfs;
    b.ReadOfs = 13;
    EXPECT_THROW(c.read(b), TK_LoadUDDataError) << c.what;
    EXPECT_LE(b.ReadOfs, end) << c.what;
  }
}

// A count the data cannot hold raises before any allocation: the heap's
// counters show none, and the array keeps what it held. Counts whose byte
// size passes 2^31 (n * 4 once wrapped to a negative size) raise too.
TEST_F(SerialBufTest, CountsTooLargeRaiseBeforeAllocating) {
  struct Case { int32_t count; int kind; } cases[] = {
      {0x20000000, 0}, {0x40000000, 0}, {INT32_MAX, 0}, {0x10000000, 1}, {0x08000000, 2}, {0x7FFFFFF0, 3}};
  for (const Case& c : cases) {
    TN_SerialBuf b;
    b.AddInteger(c.count);
    b.AddBytes(64, std::string(64, 'x').data());
    b.ReadOfs = 13;
    TN_IArray ia{7};
    TN_FPArray fa;
    TN_DPArray da;
    TN_BArray ba;
    const p3::HeapStats before = p3::HeapGetStats();
    try {
      switch (c.kind) {
        case 0: b.GetIArray(ia); break;
        case 1: b.GetFPArray(fa); break;
        case 2: b.GetDPArray(da); break;
        case 3: b.GetBArray(ba); break;
      }
      ADD_FAILURE() << c.count;
    } catch (const TK_LoadUDDataError& e) {
      EXPECT_NE(std::string(e.what()).find("Bad element count"), std::string::npos) << e.what();
    }
    const p3::HeapStats after = p3::HeapGetStats();
    EXPECT_EQ(after.allocs, before.allocs) << c.count;
    EXPECT_EQ(after.liveBytes, before.liveBytes) << c.count;
    ASSERT_EQ(ia.Length(), 1);
    EXPECT_EQ(ia[0], 7);
  }
}

TEST_F(SerialBufTest, CapacityFollowsTheGrowthRule) {
  TN_SerialBuf b;
  b.SetCapacity(5);
  EXPECT_EQ(b.Capacity, 29);  // at least 13, plus 16
  b.SetCapacity(100);
  EXPECT_EQ(b.Capacity, 125);
  b.SetCapacity(50);
  EXPECT_EQ(b.Capacity, 125);  // never shrinks here
  b.AddInteger(42);
  b.SetCapacity(-20);
  EXPECT_EQ(b.Capacity, 36);
  EXPECT_EQ(*b.GetPtr(13), 0);  // contents dropped
  EXPECT_THROW(b.GetPtr(36), p3::ERangeError);

  // Init cuts a big buffer back unless asked to keep it.
  b.SetCapacity(20 << 20);
  b.Init(true);
  EXPECT_GE(b.Capacity, 20 << 20);
  const uint8_t* at = b.GetPtr(0);
  b.Init(false);
  EXPECT_EQ(b.Capacity, 10485760);
  EXPECT_EQ(b.WriteOfs, 13);
  EXPECT_EQ(b.ReadOfs, 13);
  // Cut in place, so the next big load grows the same block again.
  EXPECT_EQ(b.GetPtr(0), at);
  b.SetCapacity(20 << 20);
  EXPECT_EQ(b.GetPtr(0), at);
}

// Whether the process holds a mapping of the file (its line in /proc/self/maps).
bool FileIsMapped(const std::string& file) {
  const std::string maps = ReadBytes("/proc/self/maps");
  return maps.find(fs::canonical(file).string()) != std::string::npos;
}

// Every kind of value, then a body long enough to be mapped rather than read.
void WriteLarge(TN_SerialBuf& b) {
  TN_BArray big;
  big.SetLength(K_DFMapAtLeast + 4096);
  for (int32_t i = 0; i < big.Length(); ++i) big.data()[i] = uint8_t(i * 7 + (i >> 8));
  b.AddBArray(big);
  b.AddInteger(424242);
  WriteAll(b);
}

void ReadLarge(TN_SerialBuf& b) {
  TN_BArray big;
  b.GetBArray(big);
  ASSERT_EQ(big.Length(), K_DFMapAtLeast + 4096);
  int32_t wrong = 0;
  for (int32_t i = 0; i < big.Length(); ++i) wrong += big.data()[i] != uint8_t(i * 7 + (i >> 8));
  EXPECT_EQ(wrong, 0);
  int32_t v = 0;
  b.GetInteger(v);
  EXPECT_EQ(v, 424242);
  ReadAll(b);
}

// A large body in a container is read where the file is mapped, in every
// form; a bare one is read. What the buffer answers is the same either way:
// the values, its bytes, values appended after the load and a save of it.
TEST_F(SerialBufTest, LargeFilesReadWhereTheyAreMapped) {
  TK_DFCreateParams scrambled = K_DFCreateProtected;
  scrambled.DFEncryptionType = K_dfeScrambled;
  struct Case {
    const char* name;
    const TK_DFCreateParams* form;
    bool mapped;
  };
  const Case cases[] = {{"protected", &K_DFCreateProtected, true},
                        {"encrypted", &K_DFCreateEncrypted, true},
                        {"scrambled", &scrambled, true},
                        {"bare", &K_DFCreatePlain, false}};
  for (const Case& c : cases) {
    TN_SerialBuf b;
    WriteLarge(b);
    const std::string file = Path(c.name);
    b.SaveToFile(file, *c.form);
    TN_SerialBuf r;
    ASSERT_TRUE(r.LoadFromFile(file)) << c.name;
    EXPECT_FALSE(r.DFile.DFStream) << c.name << ": file left open";
    EXPECT_EQ(FileIsMapped(file), c.mapped) << c.name;
    EXPECT_TRUE(r.Data() == b.Data()) << c.name;
    ReadLarge(r);
    // appending after the load moves the bytes into the buffer's own memory
    r.AddInteger(-7);
    EXPECT_FALSE(FileIsMapped(file)) << c.name;
    EXPECT_TRUE(r.Data().substr(0, b.Data().size()) == b.Data()) << c.name;
    int32_t v = 0;
    r.GetInteger(v);
    EXPECT_EQ(v, -7) << c.name;
    r.SaveToFile(Path("again"), K_DFCreateEncrypted);
    TN_SerialBuf again;
    ASSERT_TRUE(again.LoadFromFile(Path("again"))) << c.name;
    EXPECT_TRUE(again.Data() == r.Data()) << c.name;
    again.Init(false);
    EXPECT_FALSE(FileIsMapped(Path("again"))) << c.name << ": mapping kept after Init";
  }
}

// A damaged large file fails as a read one does, with the container's
// error; a file cut by pages or replaced after its header was read (the
// open hook does it) is read from the file that was opened: cut, it fails as
// too short, replaced, its own body loads.
TEST_F(SerialBufTest, LargeFilesFailAndChangeAsReadOnes) {
  TN_SerialBuf b;
  WriteLarge(b);
  b.SaveToFile(Path("good"), K_DFCreateEncrypted);
  const std::string good = ReadBytes(Path("good"));
  TN_SerialBuf other;
  TN_BArray zeros;
  zeros.SetLength(K_DFMapAtLeast + 4096);
  other.AddBArray(zeros);
  other.AddInteger(424242);
  WriteAll(other);
  other.SaveToFile(Path("other"), K_DFCreateEncrypted);
  ASSERT_EQ(ReadBytes(Path("other")).size(), good.size());

  static std::string changeFile, changeTo;
  static int changeKind;  // 0 none, 1 cut by three pages, 2 replaced by changeTo
  auto hooks = K_SBufHooks();
  hooks.OpenRead = [](std::string_view name, TK_DFile& df, void* buf, int32_t count, bool close) {
    df = TK_DFile();
    if (!K_DFOpen(name, df, 0)) return false;
    if (changeKind == 1) fs::resize_file(changeFile, fs::file_size(changeFile) - 3 * 4096);
    if (changeKind == 2) {
      WriteBytes(changeFile + ".new", changeTo);
      fs::rename(changeFile + ".new", changeFile);
    }
    return K_DFRead(buf, count, df, {}, close);
  };
  p3test::HooksScope scope(K_SetSBufHooks, hooks);

  struct Case {
    const char* name;
    size_t flip;  // a byte changed (0: none)
    int change;
    const char* error;  // empty: loads
  };
  const Case cases[] = {
      {"body", good.size() / 2, 0, "bad file CRC"},
      {"closing block", good.size() - 3, 0, "bad file meta info"},
      {"cut after the header", 0, 1, "bad file data size"},
      {"replaced after the header", 0, 2, ""},
      {"as it is", 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    if (c.flip) bytes[c.flip] ^= 0x10;
    const std::string file = Path("case");
    WriteBytes(file, bytes);
    changeFile = file;
    changeTo = ReadBytes(Path("other"));
    changeKind = c.change;
    TN_SerialBuf r;
    const bool loaded = r.LoadFromFile(file);
    changeKind = 0;
    EXPECT_FALSE(r.DFile.DFStream) << c.name << ": file left open";
    EXPECT_EQ(loaded, !*c.error) << c.name;
    EXPECT_EQ(K_GetDFErrorText(r.DFile), c.error) << c.name;
    if (loaded) {
      ReadLarge(r);  // the body that was opened, never the one put in its place
    } else {
      EXPECT_EQ(r.WriteOfs, 13) << c.name;
      EXPECT_FALSE(FileIsMapped(file)) << c.name;
    }
  }
}

TEST_F(SerialBufTest, ProgressGoesThroughTheHooks) {
  static double started, shown;
  static int finished;
  started = shown = -1;
  finished = 0;
  auto progress = K_SBufHooks();
  progress.ProgressStart = [](double m) { started = m; };
  progress.ProgressUpdate = [](double c) { shown = c; };
  progress.ProgressFinish = [] { ++finished; };
  p3test::HooksScope scope(K_SetSBufHooks, progress);
  TN_SerialBuf b;
  EXPECT_EQ(finished, 1);
  b.AddInteger(1);
  b.SetHeader();
  const std::string d(b.Data());
  b.LoadFromMem(d.data(), int32_t(d.size()));
  EXPECT_EQ(started, 17);
  int32_t v;
  b.GetInteger(v);
  b.ShowProgress();
  EXPECT_EQ(shown, 17);
}

}  // namespace

namespace {
// One value of each kind the writer appends, written both ways.
struct WriterValue {
  int kind;  // 0 integer, 1 tag, 2 bytes, 3 string
  int32_t n;
  std::string s;
};
}  // namespace

// The scoped writer appends exactly the bytes of the buffer's own Add
// functions, from any room hint (growing past it), after data already in the
// buffer; what it wrote before a failure stays committed.
TEST_F(SerialBufTest, ScopedWriterWritesTheAddFunctionsBytes) {
  std::vector<WriterValue> values;
  for (int i = 0; i < 3000; ++i) {
    switch (i % 4) {
      case 0: values.push_back({0, i * 7919 - 100000, ""}); break;
      case 1: values.push_back({1, i % 256, ""}); break;
      case 2: values.push_back({2, 0, std::string(size_t(i % 9), char('a' + i % 26))}); break;
      default: {
        // Lengths around the one-byte header's limit, and long ones.
        static const size_t lens[] = {0, 1, 253, 254, 255, 256, 70000};
        values.push_back({3, 0, std::string(lens[size_t(i / 4) % std::size(lens)], 'x')});
      }
    }
  }
  TN_SerialBuf want;
  want.AddInteger(42);
  for (const WriterValue& v : values) {
    if (v.kind == 0) want.AddInteger(v.n);
    else if (v.kind == 1) want.AddTag(v.n);
    else if (v.kind == 2) want.AddBytes(int32_t(v.s.size()), v.s.data());
    else want.AddString(v.s);
  }
  for (int32_t hint : {0, 16, 1 << 12, 1 << 24}) {
    TN_SerialBuf b;
    b.AddInteger(42);
    {
      TN_SBufWriter w(b, hint);
      for (const WriterValue& v : values) {
        if (v.kind == 0) w.AddInteger(v.n);
        else if (v.kind == 1) w.AddTag(v.n);
        else if (v.kind == 2) w.AddBytes(int32_t(v.s.size()), v.s.data());
        else w.AddString(v.s);
      }
    }
    ASSERT_EQ(b.WriteOfs, want.WriteOfs) << hint;
    EXPECT_TRUE(b.Data() == want.Data()) << hint;
  }
  // A failing append: the values before it are in the buffer and read back.
  TN_SerialBuf b;
  try {
    TN_SBufWriter w(b, 0);
    w.AddInteger(7);
    w.AddString("kept");
    w.AddTag(256);
    ADD_FAILURE();
  } catch (const p3::Exception&) {
  }
  int32_t x;
  std::string s;
  b.GetInteger(x);
  b.GetString(s);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(s, "kept");
  EXPECT_EQ(b.ReadOfs, b.WriteOfs);
}

// A buffer spilling its bytes into a container piece by piece gives the
// file the whole buffer gives, whatever the piece size (a few bytes, pieces
// shorter than one value, larger than the buffer already is) and the
// container's form; the buffer keeps to about the piece size, and the file
// reads back.
TEST_F(SerialBufTest, SpilledPiecesMakeTheFileOfTheWholeBuffer) {
  auto fill = [](TN_SerialBuf& b) {
    WriteAll(b);
    {
      TN_SBufWriter w(b, 64);
      for (int i = 0; i < 2000; ++i) {
        w.AddInteger(i * 7919);
        w.AddString(std::string(size_t(i % 300), char('a' + i % 26)));
      }
    }
    b.AddString(std::string(70000, 'x'));  // longer than most pieces
    WriteAll(b);
  };
  for (const TK_DFCreateParams* form : {&K_DFCreateEncryptedInPlace, &K_DFCreateProtected}) {
    TN_SerialBuf whole;
    fill(whole);
    whole.SetHeader();
    const std::string plain(whole.Data());  // the writer scrambles the buffer in place
    p3::TMemoryStream want;
    want.Write("lead", 4);  // the container starts where the stream stands
    K_DFWriteToStream(want, *form, whole.GetPtr(0), whole.WriteOfs);
    for (int32_t piece : {1, 14, 100, 4096, 1 << 16, 1 << 22}) {
      SCOPED_TRACE(std::to_string(piece) + (form == &K_DFCreateProtected ? " protected" : " key byte"));
      TN_SerialBuf b;
      b.SetCapacity(1 << 18);  // room beyond the smaller pieces already
      const int32_t room = b.Capacity;
      p3::TMemoryStream got;
      got.Write("lead", 4);
      TK_DFPieceWriter file(got, *form, N_SBufHeaderSize);
      b.StartSpill(&file, piece);
      fill(b);
      b.SetHeader();
      file.Add(b.GetPtr(N_SBufHeaderSize), b.WriteOfs - N_SBufHeaderSize);
      file.Finish(b.GetPtr(0));
      b.StopSpill();
      EXPECT_EQ(file.Size(), whole.WriteOfs);
      EXPECT_LE(b.Capacity, std::max(room, 2 * std::max(piece, 70005)));
      ASSERT_EQ(got.Size(), want.Size());
      EXPECT_TRUE(got.Bytes() == want.Bytes());
      EXPECT_EQ(got.Position(), got.Size());
    }
    const std::string file = Path("spilled.sdb");
    WriteBytes(file, want.Bytes().substr(4));
    TN_SerialBuf back;
    ASSERT_TRUE(back.LoadFromFile(file));
    EXPECT_TRUE(back.Data() == plain);
    back.Init(false);
  }
}
