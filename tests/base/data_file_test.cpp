// Data-file container: every preset round-trips, bare files read as data,
// and each damage gives its error code and text.
#include "base/data_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/byte_blocks.h"
#include "platform/strings.h"
#include "resource_bound.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test writes an image under a private temporary folder, reads it back and compares bytes,
// error code and text; the stream test at the end does the same in memory. The images share one
// layout: 43 bytes up to the body, with the format value at 22, a 16-byte opening block at 26 and
// the encryption type at 42, then the body and a 16-byte closing block, which makes 59 bytes of
// overhead. Opening checks the length, signature, format, type and opening block; reading checks
// the checksum and the closing block. The default keys are process-wide settings, so a test that
// changes them must restore them before it ends.
class DataFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id plus test name keeps test processes running at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("p3_datafile_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by a crashed run with the same process id would upset tests that count
    // directory entries, so it is emptied first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  static std::string ReadBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::string& p, const std::string& b) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next open sees the complete bytes.
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
  }

  fs::path dir_;
};

// The same size and seed give the same bytes on every run, so a failure can be repeated. Each
// generator value is cut to its low 8 bits.
std::string Body(size_t n, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return s;
}

// Byte edits of a file image (out-of-range positions raise).
[[gnu::noinline]] void Flip(std::string& f, size_t pos, int bits) { f.at(pos) = char(f.at(pos) ^ bits); }
// Unlike Flip, which changes the byte for any nonzero 8-bit mask, this has no effect when the byte
// already holds the value, so a damage case must pick a different one.
[[gnu::noinline]] void Set(std::string& f, size_t pos, int value) { f.at(pos) = char(value); }

// A code of -1 means that step was not reached: after a failed open, readCode stays -1 and data
// stays empty.
struct ReadResult {
  bool opened = false, read = false;
  int openCode = -1, readCode = -1;
  std::string data;
  TK_DFCreateParams found;
};

// Opens, sizes a buffer from the reported data size, and reads it whole. The results are copied
// out because the file record is local and gone on return.
ReadResult ReadFile(const std::string& path, std::string_view key, int32_t flags = 0) {
  ReadResult r;
  // Marker values, so that callers can tell a field the open wrote from one it left alone: a
  // container keeps "left alone", a bare file replaces it with an empty key.
  r.found.DFEncryptionType = 3;
  r.found.DFKey = "left alone";
  TK_DFile df;
  r.opened = K_DFOpen(path, df, flags, &r.found);
  // Taken before the read, which reports through the same field.
  r.openCode = df.DFErrorCode;
  // A refused file may have a data size of -1, which as size_t would ask for an enormous buffer
  // below.
  if (!r.opened) return r;
  r.data.assign(size_t(df.DFDataSize), '\0');
  r.read = K_DFReadAll(r.data.data(), df, key);
  r.readCode = df.DFErrorCode;
  EXPECT_FALSE(df.DFStream) << "the file stays open after reading";
  return r;
}

TEST_F(DataFileTest, EveryPresetRoundTripsAtSeveralSizes) {
  struct Preset {
    const char* name;
    TK_DFCreateParams params;
    // container means the 59 extra bytes are expected; changesCaller means the write encrypts the
    // caller's own buffer instead of leaving it as it was.
    bool container, changesCaller;
  };
  TK_DFCreateParams scrambled{0, K_dfeScrambled, 1, "my own key"};
  TK_DFCreateParams scrambledDefault{K_dfoEncryptInPlace, K_dfeScrambled, 0, ""};
  TK_DFCreateParams xorKey{0, K_dfeXorByte, 0, "Zebra"};
  const Preset presets[] = {
      {"plain", K_DFCreatePlain, false, false},
      {"protected", K_DFCreateProtected, true, false},
      {"encrypted", K_DFCreateEncrypted, true, false},
      {"encrypted in place", K_DFCreateEncryptedInPlace, true, true},
      {"scrambled", scrambled, true, false},
      {"scrambled default key in place", scrambledDefault, true, true},
      {"xor with key", xorKey, true, false},
  };
  for (const Preset& p : presets) {
    // 0 gives a container with no body and 59 equals the overhead, so a mix-up of body size and
    // file size has a chance to show.
    for (size_t n : {size_t(0), size_t(1), size_t(59), size_t(100000)}) {
      const std::string plain = Body(n, uint32_t(n));
      // The write gets a copy because the in-place presets overwrite it; plain stays the reference
      // for the comparisons.
      std::string data = plain;
      const std::string path = Path("f.dat");
      K_DFWriteAll(path, p.params, data.data(), int32_t(n));
      const std::string file = ReadBytes(path);
      // For n = 1 a container is 60 bytes and a plain file 1; for n = 0 they are 59 and 0.
      EXPECT_EQ(file.size(), p.container ? n + 59 : n) << p.name << " " << n;
      if (n > 0) {
        EXPECT_EQ(data != plain, p.changesCaller) << p.name << ": caller's buffer";
      }
      ReadResult r = ReadFile(path, p.params.DFKey);
      ASSERT_TRUE(r.opened && r.read) << p.name << " " << n << " codes " << r.openCode << "/" << r.readCode;
      EXPECT_EQ(r.data, plain) << p.name << " " << n;
      EXPECT_EQ(r.readCode, 0);
      EXPECT_EQ(r.found.DFEncryptionType, p.params.DFEncryptionType) << p.name;
      EXPECT_EQ(r.found.DFFormatVersion, p.container ? 1 : 0) << p.name;
      // Opening a container does not reveal or reset the key, while a bare file reports the plain
      // preset with its empty key.
      EXPECT_EQ(r.found.DFKey, p.container ? "left alone" : "") << p.name;
      if (p.container) {
        EXPECT_EQ(0, std::memcmp(file.data() + 14, "UUQzFile", 8));
        EXPECT_EQ(0, std::memcmp(file.data() + 22, "\x01\0\0\0", 4)) << "format value 0 is written as 1";
        EXPECT_EQ(uint8_t(file[42]), p.params.DFEncryptionType);
        // An empty body has nothing to encrypt, so both sides would be equal empty strings.
        if (p.params.DFEncryptionType != K_dfeNone && n > 0) {
          EXPECT_NE(file.substr(43, n), plain) << p.name << ": body encrypted";
        }
        if (p.params.DFEncryptionType == K_dfeNone) {
          EXPECT_EQ(file.substr(43, n), plain);
        }
      }
    }
  }
}

// Writes a protected container, damages it, and reads it back.
TEST_F(DataFileTest, DamagedFilesGiveTheirErrorCodes) {
  const std::string plain = Body(300, 5);
  std::string base;
  {
    std::string d = plain;
    K_DFWriteAll(Path("base.dat"), K_DFCreateProtected, d.data(), int32_t(d.size()));
    base = ReadBytes(Path("base.dat"));
  }
  // opens tells which step must report the code: false means the open fails with it, true means
  // the open succeeds and the read fails, or gives 0 for the intact file.
  struct Case {
    const char* what;
    std::function<std::string(std::string)> damage;
    int32_t flags;
    bool opens;
    int code;
    const char* text;
  } cases[] = {
      {"intact", [](std::string f) { return f; }, 0, true, 0, ""},
      {"signature then 30 bytes", [](std::string f) { return f.substr(0, 30); }, 0, false, 1, "too small file length"},
      {"signature only", [](std::string f) { return f.substr(0, 22); }, 0, false, 1, "too small file length"},
      {"no signature, container demanded", [](std::string f) { Set(f, 3, 'x'); return f; }, K_dofNeedContainer, false, 2,
       "bad file signature"},
      {"one byte more", [](std::string f) { return f + "x"; }, 0, false, 3, "bad file data size"},
      {"one byte less", [](std::string f) { f.pop_back(); return f; }, 0, false, 3, "bad file data size"},
      {"body byte changed", [](std::string f) { Flip(f, 43 + 150, 4); return f; }, 0, true, 4, "bad file CRC"},
      {"first body byte changed", [](std::string f) { Flip(f, 43, 1); return f; }, 0, true, 4, "bad file CRC"},
      {"format value 2", [](std::string f) { Set(f, 22, 2); return f; }, 0, false, 5, "bad file encryption type"},
      {"format value 0", [](std::string f) { Set(f, 22, 0); return f; }, 0, false, 5, "bad file encryption type"},
      {"encryption type 4", [](std::string f) { Set(f, 42, 4); return f; }, 0, false, 6, "bad file signature"},
      {"opening block damaged", [](std::string f) { Flip(f, 26 + 12, 1); return f; }, 0, false, 7, "bad file meta info"},
      {"closing block damaged", [](std::string f) { Flip(f, f.size() - 1, 1); return f; }, 0, true, 7, "bad file meta info"},
      {"closing block size damaged", [](std::string f) { Flip(f, f.size() - 16, 1); return f; }, 0, true, 7,
       "bad file meta info"},
  };
  for (const Case& c : cases) {
    const std::string path = Path("damaged.dat");
    // damage takes its string by value, so base stays intact and each case starts from the same
    // good image.
    WriteBytes(path, c.damage(base));
    ReadResult r = ReadFile(path, "", c.flags);
    EXPECT_EQ(r.opened, c.opens) << c.what;
    TK_DFile probe;
    // ReadFile's record no longer exists, so the code is put into a fresh one to look up its text.
    probe.DFErrorCode = uint8_t(c.opens ? r.readCode : r.openCode);
    if (!c.opens) {
      EXPECT_EQ(r.openCode, c.code) << c.what;
    } else {
      EXPECT_EQ(r.openCode, 0) << c.what;
      EXPECT_EQ(r.readCode, c.code) << c.what;
      EXPECT_EQ(r.read, c.code == 0) << c.what;
    }
    // Codes 2 and 6 share the text "bad file signature", so the text alone cannot tell them apart
    // and the code is checked as well.
    EXPECT_EQ(K_GetDFErrorText(probe), c.text) << c.what;
  }
  // Missing file: code 8, and the form reported is type 0, format 0.
  ReadResult r = ReadFile(Path("missing.dat"), "");
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.openCode, 8);
  EXPECT_EQ(K_GetDFErrorText(8), "file not found");
  // ReadFile preset type 3, so the 0 here shows that a failed open still wrote the field.
  EXPECT_EQ(r.found.DFEncryptionType, 0);
  EXPECT_EQ(r.found.DFFormatVersion, 0);
}

TEST_F(DataFileTest, BareFilesAndBareReading) {
  const std::string path = Path("bare.txt");
  WriteBytes(path, "0123456789");
  // The key has no effect on bare data: the digits come back unchanged.
  ReadResult r = ReadFile(path, "any key");
  ASSERT_TRUE(r.opened && r.read);
  EXPECT_EQ(r.data, "0123456789");
  EXPECT_EQ(r.found.DFEncryptionType, K_dfeBare) << "a bare read reports the plain preset";
  EXPECT_EQ(r.found.DFKey, "");

  // An empty file is bare data of size 0.
  WriteBytes(path, "");
  r = ReadFile(path, "");
  EXPECT_TRUE(r.opened && r.read);
  EXPECT_EQ(r.data, "");

  // A container read with the bare flag is the whole file.
  std::string d = "payload";
  // This preset leaves d unencrypted, and the file holds 7 + 59 = 66 bytes.
  K_DFWriteAll(path, K_DFCreateEncrypted, d.data(), int32_t(d.size()));
  r = ReadFile(path, "", K_dofBare);
  ASSERT_TRUE(r.opened && r.read);
  EXPECT_EQ(r.data, ReadBytes(path));
  EXPECT_EQ(r.data.size(), 7u + 59u);
}

TEST_F(DataFileTest, KeysOfEncryptedBodies) {
  const std::string plain = Body(1000, 9);
  const std::string path = Path("k.dat");
  // Taken from the settings, so the cases below follow the default key byte if it changes.
  const char defByte = char(K_DFKeySettings().DefaultKeyByte);
  std::string d = plain;
  K_DFWriteAll(path, K_DFCreateEncrypted, d.data(), int32_t(d.size()));
  // Type 2 uses just the first key character, and an empty key stands for the default byte. So the
  // default byte followed by "tail" works, while the same byte with one bit flipped fails.
  struct Case { std::string key; bool ok; } xorCases[] = {
      {"", true}, {std::string(1, defByte), true}, {std::string(1, defByte) + "tail", true},
      {std::string(1, char(defByte ^ 1)), false}, {"Q", false}};
  for (const auto& c : xorCases) {
    ReadResult r = ReadFile(path, c.key);
    EXPECT_EQ(r.read, c.ok) << "key '" << c.key << "'";
    if (!c.ok) {
      // A wrong key is not noticed at opening; the body decodes to other bytes and the checksum
      // comparison fails during the read.
      EXPECT_EQ(r.readCode, 4);
    } else {
      EXPECT_EQ(r.data, plain);
    }
  }
  // Two key texts with the same first character are interchangeable for type 2.
  d = plain;
  K_DFWriteAll(path, TK_DFCreateParams{0, K_dfeXorByte, 0, "Kiwi"}, d.data(), int32_t(d.size()));
  EXPECT_TRUE(ReadFile(path, "Kangaroo").read);
  EXPECT_FALSE(ReadFile(path, "").read);

  // Type 3: the whole key text counts.
  d = plain;
  K_DFWriteAll(path, TK_DFCreateParams{0, K_dfeScrambled, 0, "Kiwi"}, d.data(), int32_t(d.size()));
  EXPECT_TRUE(ReadFile(path, "Kiwi").read);
  // One changed letter at the end is enough to fail, where type 2 would accept it because both
  // keys start with K.
  EXPECT_EQ(ReadFile(path, "Kiwj").readCode, 4);
  EXPECT_EQ(ReadFile(path, "").readCode, 4);

  // The default key text is a setting; writer and reader follow it.
  TK_DFKeySettings saved = K_DFKeySettings();
  ReadResult r;
  K_DFKeySettings().DefaultKeyText = "another_key!";
  d = plain;
  K_DFWriteAll(path, TK_DFCreateParams{0, K_dfeScrambled, 0, ""}, d.data(), int32_t(d.size()));
  EXPECT_TRUE(ReadFile(path, "").read);
  EXPECT_TRUE(ReadFile(path, "another_key!").read);
  K_DFKeySettings() = saved;
  // The file keeps the key it was written with. With the old default back, an empty key no longer
  // matches, but naming the text explicitly still works.
  EXPECT_EQ(ReadFile(path, "").readCode, 4);
  EXPECT_TRUE(ReadFile(path, "another_key!").read);
  // Other check-block keys make every container unreadable: the size
  // decodes wrong (code 3) or the block does not verify (code 7).
  K_DFKeySettings().OpenBlockKey = "xxxxxxxxxxxx";
  r = ReadFile(path, "another_key!");
  EXPECT_FALSE(r.opened);
  EXPECT_TRUE(r.openCode == 3 || r.openCode == 7) << r.openCode;
  K_DFKeySettings() = saved;
}

TEST_F(DataFileTest, PartialReadThenWholeRead) {
  const std::string plain = Body(500, 3);
  for (const TK_DFCreateParams& p : {K_DFCreatePlain, K_DFCreateProtected, K_DFCreateEncrypted,
                                      TK_DFCreateParams{0, K_dfeScrambled, 0, "pk"}}) {
    std::string d = plain;
    const std::string path = Path("p.dat");
    K_DFWriteAll(path, p, d.data(), int32_t(d.size()));
    TK_DFile df;
    ASSERT_TRUE(K_DFOpen(path, df, 0));
    std::string head(20, '\0');
    // The last argument decides whether a successful read closes the file; false keeps it open for
    // the whole read below.
    ASSERT_TRUE(K_DFRead(head.data(), 20, df, p.DFKey, false));
    EXPECT_EQ(head, plain.substr(0, 20)) << int(p.DFEncryptionType);
    ASSERT_TRUE(df.DFStream) << "still open";
    std::string all(size_t(df.DFDataSize), '\0');
    // Must return all 500 bytes from the start, not the 480 after the partial read, so the body
    // position and any key state have to begin again.
    ASSERT_TRUE(K_DFReadAll(all.data(), df, p.DFKey));
    EXPECT_EQ(all, plain);
    EXPECT_FALSE(K_DFReadAll(all.data(), df, p.DFKey)) << "closed";

    ASSERT_TRUE(K_DFOpen(path, df, 0));
    // One byte more than the body. In a container 16 bytes still follow the body, so the limit
    // must come from the data size and not from the end of the file.
    std::string big(501, '\0');
    EXPECT_FALSE(K_DFRead(big.data(), 501, df, p.DFKey, false));
    EXPECT_FALSE(df.DFStream) << "a failed read closes";
    ASSERT_TRUE(K_DFOpen(path, df, 0));
    EXPECT_TRUE(K_DFRead(head.data(), 20, df, p.DFKey, true));
    EXPECT_FALSE(df.DFStream);
  }
  // A record that was never opened has no stream, and both reads must return false.
  TK_DFile none;
  char b;
  EXPECT_FALSE(K_DFReadAll(&b, none, ""));
  EXPECT_FALSE(K_DFRead(&b, 1, none, "", false));
}

TEST_F(DataFileTest, StringsThroughTheContainer) {
  p3::TStringList lines;
  // The empty string checks that a blank line survives, and the last one that the final line end
  // adds no fifth line.
  for (const char* s : {"[Global]", "Key=Value", "", "Last line"}) lines.Add(s);
  for (const TK_DFCreateParams& p : {K_DFCreatePlain, K_DFCreateProtected, K_DFCreateEncrypted,
                                      TK_DFCreateParams{0, K_dfeScrambled, 0, "ini-key"}}) {
    const std::string path = Path("s.ini");
    K_DFSaveStrings(lines, path, p);
    if (p.DFEncryptionType == K_dfeBare) {
      EXPECT_EQ(ReadBytes(path), "[Global]\r\nKey=Value\r\n\r\nLast line\r\n");
    }
    p3::TStringList back;
    // Loading replaces the list, so this line must be gone and the count exactly 4.
    back.Add("old line");
    TK_DFCreateParams found{0, K_dfeScrambled, 0, "stale"};
    ASSERT_TRUE(K_DFLoadStrings(back, path, &found, p.DFKey, 0));
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], lines[i]);
    EXPECT_EQ(found.DFEncryptionType, p.DFEncryptionType);
    // Unlike K_DFOpen, which leaves the key field of a container alone, loading strings records
    // the key it was given.
    EXPECT_EQ(found.DFKey, p.DFKey) << "the key of the read is stored";
  }
  p3::TStringList back;
  back.Add("kept");
  TK_DFCreateParams found;
  // A failed load returns false, keeps the caller's lines and does not record the key "k".
  EXPECT_FALSE(K_DFLoadStrings(back, Path("none.ini"), &found, "k", 0));
  EXPECT_EQ(back.Count(), 1);
  EXPECT_EQ(found.DFKey, "");
}

TEST_F(DataFileTest, FailedWriteKeepsTheOldFile) {
  const std::string path = Path("keep.dat");
  WriteBytes(path, "old contents");
  std::string d = "new";
  // 7 is not a known encryption type; the write must throw before it touches the existing file.
  EXPECT_THROW(K_DFWriteAll(path, TK_DFCreateParams{0, 7, 0, ""}, d.data(), 3), p3::EAssertionFailed);
  EXPECT_EQ(ReadBytes(path), "old contents");
  EXPECT_THROW(K_DFWriteAll(Path("no/such/folder/x.dat"), K_DFCreatePlain, d.data(), 3), p3::EFCreateError);
  // No temporary files are left behind.
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir_)) { (void)e; ++n; }
  // Just keep.dat may remain: neither failed write leaves a partial file or creates the missing
  // folders.
  EXPECT_EQ(n, 1);
}

// Sizes are 32-bit: a longer file (sparse here, nothing is written) was
// once taken as bare data of int32_t(length) bytes. Whatever its head holds
// and whatever the flags ask, it is refused with its own code, and nothing
// is read or allocated.
TEST_F(DataFileTest, FilesPast2GiBAreRefused) {
  std::string container;
  {
    std::string body = "head";
    p3::TMemoryStream ms;
    K_DFWriteToStream(ms, K_DFCreateProtected, body.data(), 4);
    // Writing leaves the position at the end, where a read would return nothing.
    ms.SetPosition(0);
    container.resize(size_t(ms.Size()));
    ms.Read(container.data(), ms.Size());
  }
  // Cut to 32 bits, these lengths become 100, -1073741824 (twice) and -2147483648. The last case
  // is the smallest length refused, one past INT32_MAX.
  struct Case {
    const char* name;
    int64_t length;
    bool signature;
  } cases[] = {
      {"4g100.dat", (int64_t(4) << 30) + 100, false},  // int32_t(length) == 100
      {"3g.dat", int64_t(3) << 30, false},             // negative as int32_t
      {"3gsig.dat", int64_t(3) << 30, true},
      {"2g.dat", int64_t(INT32_MAX) + 1, false},
  };
  for (const Case& c : cases) {
    const std::string path = Path(c.name);
    WriteBytes(path, c.signature ? container : "bare");
    // Extending by truncate leaves a hole after the few bytes written, so the file reports
    // gigabytes without storing them.
    ASSERT_EQ(::truncate(path.c_str(), off_t(c.length)), 0) << c.name;
    p3test::ResourceBound rb;
    // The length must be checked before the signature: with K_dofNeedContainer, the bare files
    // would otherwise give code 2.
    for (int32_t flags : {0, int32_t(K_dofBare), int32_t(K_dofNeedContainer)}) {
      TK_DFile df;
      TK_DFCreateParams found = K_DFCreateEncrypted;
      EXPECT_FALSE(K_DFOpen(path, df, flags, &found)) << c.name << " " << flags;
      EXPECT_EQ(df.DFErrorCode, K_dfeTooLarge) << c.name << " " << flags;
      // -1 cannot be confused with an empty file, whose data size is 0.
      EXPECT_EQ(df.DFDataSize, -1);
      EXPECT_FALSE(df.DFStream);
      EXPECT_EQ(K_GetDFErrorText(df), "file too large (more than 2147483647 bytes)");
    }
    p3::TStringList lines;
    lines.Add("kept");
    EXPECT_FALSE(K_DFLoadStrings(lines, path, nullptr, "", 0)) << c.name;
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_WITHIN_BOUNDS(rb);
    fs::remove(path);
  }
}

// A FIFO would block open() until a writer comes, a device never ends: both
// are refused at once as files that cannot be opened.
TEST_F(DataFileTest, NonRegularFilesAreRefused) {
  const std::string fifo = Path("fifo.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    p3test::ResourceBound rb;
    TK_DFile df;
    // Such a path throws, unlike a missing file, which returns false with code 8. The try block is
    // there to check the message text, which EXPECT_THROW does not see.
    try {
      K_DFOpen(path, df, 0, nullptr);
      ADD_FAILURE() << path;
    } catch (const p3::EFOpenError& e) {
      EXPECT_NE(std::string(e.what()).find("The system cannot open the device or file specified"),
                std::string::npos) << e.what();
    }
    EXPECT_FALSE(df.DFStream);
    p3::TStringList lines;
    EXPECT_THROW(K_DFLoadStrings(lines, path, nullptr, "", 0), p3::EFOpenError);
    EXPECT_WITHIN_BOUNDS(rb);
  }
}

TEST(DataFileStream, ContainerInMemory) {
  std::string plain = "in memory body";
  auto ms = std::make_unique<p3::TMemoryStream>();
  K_DFWriteToStream(*ms, K_DFCreateEncrypted, plain.data(), int32_t(plain.size()));
  // Checked before the stream is moved into the record below, after which ms is null.
  EXPECT_EQ(ms->Size(), int64_t(plain.size()) + 59);
  TK_DFile df;
  ASSERT_TRUE(K_DFOpenStream(std::move(ms), df, K_dofNeedContainer));
  EXPECT_EQ(df.DFDataSize, int32_t(plain.size()));
  // The checksum is known right after opening and covers the unencrypted bytes, although the
  // stored body is encrypted.
  EXPECT_EQ(df.DFChecksum, adler32(1, reinterpret_cast<const Bytef*>(plain.data()), uInt(plain.size())));
  std::string back(plain.size(), '\0');
  ASSERT_TRUE(K_DFReadAll(back.data(), df, ""));
  EXPECT_EQ(back, plain);
}

}  // namespace
