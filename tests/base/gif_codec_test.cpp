// GIF codec: files made by other encoders decode as giflib decodes them, and
// what the codec writes decodes pixel-identically in giflib; error texts.
#include "base/gif_codec.h"
#include "hooks_scope.h"
#include "platform/hooks.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/picture_limit.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace {

// Tests the GIF reader and writer against giflib, and the LZW functions alone on streams packed by
// hand. Reading goes from LoadFromFile or LoadFromBytes to GetBitmap, whose indexes and palette
// are compared with what GiflibDecode returns for the same bytes. Writing goes from AddBitmap to
// SaveToBytes, and the bytes are then decoded by giflib and read back. Tests of the size limits
// change the shared setting behind N_MaxPictPixels, which PictLimitGuard restores.
std::string Fixture(const std::string& name) { return std::string(P3_FIXTURES) + "/pict/" + name; }

std::string ReadAll(const std::string& path) { return p3::ReadFileBytes(path); }

// ---- giflib as the independent decoder ----
struct MemSrc {
  const std::string* bytes;
  size_t pos;
};
// Input callback for giflib. At the end of the data it returns fewer bytes than asked, possibly 0,
// which giflib takes as a read error instead of running past the string.
int ReadMem(GifFileType* g, GifByteType* buf, int n) {
  auto* s = static_cast<MemSrc*>(g->UserData);
  const size_t take = std::min<size_t>(size_t(n), s->bytes->size() - s->pos);
  std::memcpy(buf, s->bytes->data() + s->pos, take);
  s->pos += take;
  return int(take);
}

// What giflib saw in the first image. ok stays false on every failure, so a test must assert it
// before it uses the other fields.
struct RefImage {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> idx;       // natural row order
  std::vector<uint32_t> palette;  // 0x00BBGGRR
  int transparent = -1;
  bool interlaced = false;
};

RefImage GiflibDecode(const std::string& bytes) {
  RefImage r;
  MemSrc src{&bytes, 0};
  int err = 0;
  // giflib keeps the address of src for its later reads, so src must live until the file is
  // closed.
  GifFileType* g = DGifOpen(&src, ReadMem, &err);
  if (!g) return r;
  if (DGifSlurp(g) != GIF_OK || g->ImageCount < 1) {
    DGifCloseFile(g, &err);
    return r;
  }
  const SavedImage& si = g->SavedImages[0];
  r.width = si.ImageDesc.Width;
  r.height = si.ImageDesc.Height;
  r.interlaced = si.ImageDesc.Interlace;
  r.idx.resize(size_t(r.width) * r.height);
  // DGifSlurp puts the rows of an interlaced image in their natural order.
  std::memcpy(r.idx.data(), si.RasterBits, r.idx.size());
  // An image's own table takes precedence over the global one. With neither, cm is null and the
  // palette stays empty.
  const ColorMapObject* cm = si.ImageDesc.ColorMap ? si.ImageDesc.ColorMap : g->SColorMap;
  for (int i = 0; cm && i < cm->ColorCount; ++i)
    r.palette.push_back(uint32_t(cm->Colors[i].Red) | (uint32_t(cm->Colors[i].Green) << 8) |
                        (uint32_t(cm->Colors[i].Blue) << 16));
  GraphicsControlBlock gcb;
  // giflib reports -1 when the control block has no transparent colour, and r keeps its own -1
  // when there is no control block.
  if (DGifSavedExtensionToGCB(g, 0, &gcb) == GIF_OK) r.transparent = gcb.TransparentColor;
  r.ok = true;
  // Closing frees the saved images and colour tables, so everything needed has been copied into r
  // by now.
  DGifCloseFile(g, &err);
  return r;
}

// Makes a repeatable picture from the seed. With blocks set it consists of cells 7 wide and 5
// high, which compress well: with 4 colours, x = 14 and y = 5 give 2 + 1 = 3. Otherwise the pixels
// are random. A picture with fewer pixels than colours shows just the first ones.
std::unique_ptr<TGifBitmap> RandomBitmap(int w, int h, int colors, uint32_t seed, bool blocks = false) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> pal(static_cast<size_t>(colors));
  for (int i = 0; i < colors; ++i) pal[size_t(i)] = (uint32_t(i) * 0x010305u + 0x203040u * (i % 3)) & 0xFFFFFF;
  auto b = std::make_unique<TGifBitmap>();
  b->Width = w;
  b->Height = h;
  b->Pixels.resize(size_t(w) * h);
  for (size_t p = 0; p < b->Pixels.size(); ++p) {
    const int c = blocks ? int((p % size_t(w)) / 7 + (p / size_t(w)) / 5) % colors : int(rng() % uint32_t(colors));
    b->Pixels[p] = pal[size_t(c)];
  }
  // Every colour appears at least once.
  for (int i = 0; i < colors && size_t(i) < b->Pixels.size(); ++i) b->Pixels[size_t(i)] = pal[size_t(i)];
  return b;
}

// ---- fixtures made by other encoders ----

struct FixtureCase {
  const char* file;
  int width, height;
  bool interlaced;
  const char* version;
  int transparent;  // index, -1 none
};

class GifFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(GifFixtures, DecodesAsGiflibDoes) {
  const FixtureCase& c = GetParam();
  const std::string bytes = ReadAll(Fixture(c.file));
  const RefImage ref = GiflibDecode(bytes);
  ASSERT_TRUE(ref.ok);

  TGifFile gif;
  gif.LoadFromFile(Fixture(c.file));
  ASSERT_EQ(gif.ImageCount(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(gif.Header + 3), 3), c.version);
  TGifSubImage& img = gif.GetSubImage(1);
  EXPECT_EQ(img.Interlaced, c.interlaced);
  // Checked against the table as well as against giflib, so an index on which both decoders agree
  // but are wrong would still show.
  EXPECT_EQ(img.GetTransparentIndex(), c.transparent);
  EXPECT_EQ(img.GetTransparentIndex(), ref.transparent);

  const TGifIndexedBitmap bmp = gif.GetBitmap();
  ASSERT_EQ(bmp.Width, c.width);
  ASSERT_EQ(bmp.Height, c.height);
  ASSERT_EQ(bmp.Width, ref.width);
  ASSERT_EQ(bmp.Height, ref.height);
  // Both sides hold rows from top to bottom, so interlaced files compare directly.
  EXPECT_EQ(bmp.Indexes, ref.idx);
  for (size_t i = 0; i < ref.palette.size(); ++i) EXPECT_EQ(bmp.Palette[i], ref.palette[i]) << i;
  if (ref.transparent >= 0) EXPECT_EQ(uint32_t(img.GetTransparentColor()), ref.palette[size_t(ref.transparent)]);
  else EXPECT_EQ(img.GetTransparentColor(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GifFixtures,
    ::testing::Values(FixtureCase{"bars89.gif", 10, 37, false, "89a", -1},
                      FixtureCase{"interlaced.gif", 23, 41, true, "89a", -1},
                      FixtureCase{"transp89.gif", 16, 12, false, "89a", 2},
                      FixtureCase{"clears.gif", 200, 160, false, "89a", -1},
                      FixtureCase{"tall.gif", 10, 300, false, "89a", -1},
                      FixtureCase{"local87.gif", 21, 13, false, "87a", -1}),
    [](const auto& info) {
      // Test names may not contain a dot, so the extension is cut off.
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

TEST(GifRead, KnownPixelsAndTables) {
  // bars89: red columns 0-4, white elsewhere, a blue block at x 5-9, y 10-20.
  TGifFile gif;
  gif.LoadFromFile(Fixture("bars89.gif"));
  const TGifIndexedBitmap b = gif.GetBitmap();
  // The row stride is 10, the width of bars89.
  auto at = [&](int x, int y) { return b.Palette[b.Indexes[size_t(y) * 10 + x]]; };
  EXPECT_EQ(at(0, 0), 0x0000FFu);
  EXPECT_EQ(at(4, 36), 0x0000FFu);
  EXPECT_EQ(at(5, 0), 0xFFFFFFu);
  EXPECT_EQ(at(7, 15), 0xFF0000u);
  EXPECT_EQ(at(9, 21), 0xFFFFFFu);
  // The transparent pixel of transp89 (made from lime) is at (12, 5).
  TGifFile t;
  t.LoadFromFile(Fixture("transp89.gif"));
  const TGifIndexedBitmap tb = t.GetBitmap();
  EXPECT_EQ(tb.Indexes[5 * 16 + 12], t.GetSubImage(1).GetTransparentIndex());
  EXPECT_EQ(uint32_t(t.GetSubImage(1).GetTransparentColor()), tb.Palette[t.GetSubImage(1).GetTransparentIndex()]);
  EXPECT_TRUE(t.GetSubImage(1).Transparent);
  // local87 has a local table of 8 colours over a global one of 4.
  TGifFile l;
  l.LoadFromFile(Fixture("local87.gif"));
  EXPECT_TRUE(l.GetSubImage(1).HasLocalTable);
  EXPECT_EQ(l.GlobalColorTable.Count, 4);
  EXPECT_EQ(l.GetSubImage(1).LocalColorTable.Count, 8);
  // Red lies in the low byte: 40, 50, 60 are 0x28, 0x32, 0x3C. Index 1 must come from the local
  // table although a global one exists.
  EXPECT_EQ(l.GetBitmap().Palette[1], 0x3C3228u);  // (40, 50, 60) of the local table
}

TEST(GifRead, VersionCaseAndErrors) {
  std::string bytes = ReadAll(Fixture("bars89.gif"));
  // Byte 5 is the letter of the version; an upper-case one must load too.
  bytes[5] = 'A';
  TGifFile ok;
  ok.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
  EXPECT_EQ(ok.GetBitmap().Width, 10);

  struct Bad {
    std::string bytes;
    const char* message;
  };
  std::string v88 = bytes;
  v88[4] = '8';
  std::string ext = ReadAll(Fixture("local87.gif"));
  // 6 bytes of header and 7 of screen descriptor, then 4 colours of 3 bytes, put the image
  // descriptor at 25. The assertion confirms this before bytes are patched relative to it.
  const size_t imgAt = 13 + 12;  // header, screen, 4-colour table
  ASSERT_EQ(ext[imgAt], ',');
  // An extension with an unknown label and an empty data block. The length 3 is given because the
  // last byte is zero and would otherwise be lost.
  ext.insert(imgAt, std::string("!\x7A\x00", 3));
  std::string codeSize1 = ReadAll(Fixture("local87.gif"));
  // The descriptor takes 10 bytes and the local table 8 * 3 = 24, so this is the code size byte
  // that precedes the image data.
  codeSize1[imgAt + 10 + 24] = 1;  // descriptor, local table of 8
  std::string codeSize10 = codeSize1;
  codeSize10[imgAt + 10 + 24] = 10;
  const Bad cases[] = {
      {v88, "Gif Version must be 87a or 89a"},
      {ext, "Unrecognized extension block.\r\nCode = $7A"},
      {codeSize1, "Bad code Size"},
      {codeSize10, "Bad code Size"},
  };
  for (const Bad& c : cases) {
    TGifFile g;
    try {
      g.LoadFromBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), int64_t(c.bytes.size()));
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const EGifException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(GifRead, TruncatedFiles) {
  const std::string whole = ReadAll(Fixture("clears.gif"));
  const RefImage ref = GiflibDecode(whole);
  ASSERT_TRUE(ref.ok);
  // Cut in the image data: the rows decoded up to the cut stay, no error.
  for (size_t cut : {whole.size() / 2, whole.size() / 4, whole.size() - 8}) {
    TGifFile g;
    ASSERT_NO_THROW(g.LoadFromBytes(reinterpret_cast<const uint8_t*>(whole.data()), int64_t(cut)));
    const TGifIndexedBitmap b = g.GetBitmap();
    ASSERT_EQ(b.Width, 200);
    // Counts rows up to the first that differs from giflib's. That row may be partly filled, so
    // the check for zeros below begins one row later.
    int whole_rows = 0;
    for (int y = 0; y < 160; ++y) {
      if (std::memcmp(&b.Indexes[size_t(y) * 200], &ref.idx[size_t(y) * 200], 200) != 0) break;
      ++whole_rows;
    }
    EXPECT_GT(whole_rows, 0);
    EXPECT_LT(whole_rows, 160) << cut;
    // Rows after the last complete one are left zero.
    for (size_t p = size_t(whole_rows + 1) * 200; p < b.Indexes.size(); ++p) ASSERT_EQ(b.Indexes[p], 0) << cut;
  }
  // Cut in the header, screen descriptor, colour table or image descriptor:
  // a read error, not a crash.
  for (size_t cut : {size_t(3), size_t(9), size_t(20), size_t(30)}) {
    TGifFile g;
    // Offset 3 lies in the 6-byte header and 9 in the screen descriptor, which fills bytes 6 to
    // 12. Cuts before the image data raise an error, unlike those above.
    EXPECT_THROW(g.LoadFromBytes(reinterpret_cast<const uint8_t*>(whole.data()), int64_t(cut)), p3::EReadError)
        << cut;
  }
}

TEST(GifRead, RefusesImagesTheDataCannotHold) {
  // 65535 x 65535 image with three bytes of data.
  std::string f("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  // The low three bits of 0x80 are 0, which means a table of two colours, so 6 bytes.
  f += std::string(6, '\0');
  // A 10-byte descriptor, code size 2, a sub-block of two bytes, the empty block and the trailer.
  // The length 16 is needed because of the zeros inside.
  f += std::string(",\0\0\0\0\xFF\xFF\xFF\xFF\x00\x02\x02\x4C\x01\x00;", 16);
  TGifFile g;
  EXPECT_THROW(g.LoadFromBytes(reinterpret_cast<const uint8_t*>(f.data()), int64_t(f.size())), EGifException);
  // 40000 x 1000: within the allocator's reach, far beyond the data.
  f[5 + 13 + 6] = '\x40';
  // The descriptor starts at 13 + 6 = 19. Its bytes 5 and 6 hold the width and 7 and 8 the height,
  // low byte first: 0x9C40 is 40000 and 0x03E8 is 1000.
  f[6 + 13 + 6] = '\x9C';
  f[7 + 13 + 6] = '\xE8';
  f[8 + 13 + 6] = '\x03';
  TGifFile g2;
  try {
    g2.LoadFromBytes(reinterpret_cast<const uint8_t*>(f.data()), int64_t(f.size()));
    ADD_FAILURE();
  } catch (const EGifException& e) {
    EXPECT_EQ(e.Message(), "Image size 40000x1000 is more than the file's data can hold");
  }
}

// ---- LZW streams written by hand ----

// Packs codes as a decoder reads them: the width grows when the next free
// code reaches 2^width, and restarts after a clear.
struct CodeWriter {
  // width is the length in bits of the next code, and nextFree the next table entry to be made.
  // For minSize 2, clear is 4, end is 5, entries start at 6 and codes at 3 bits.
  int minSize, width, nextFree;
  // The first code after a clear has no predecessor to extend, so it makes no table entry.
  bool afterClear = true;
  std::string out;
  uint64_t acc = 0;
  int bits = 0;
  explicit CodeWriter(int m) : minSize(m), width(m + 1), nextFree((1 << m) + 2) {}
  void Put(int code) {
    // Codes are packed from the low bit up. With minSize 2, the codes 4, 1, 2 give 4 + 8 + 128 =
    // 140 in 9 bits: byte 0x8C goes out and one bit waits.
    acc |= uint64_t(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(char(acc));
      acc >>= 8;
      bits -= 8;
    }
    // The clear itself has gone out in the old width; the short width applies from the next code
    // on.
    if (code == (1 << minSize)) {
      width = minSize + 1;
      nextFree = (1 << minSize) + 2;
      afterClear = true;
      return;
    }
    if (!afterClear && nextFree < 4096) {
      ++nextFree;
      // With minSize 2 the third code after a clear brings nextFree to 8, so the fourth is 4 bits
      // wide. Width stops at 12 bits, and at 4096 entries the table stops growing.
      if (nextFree == (1 << width) && width < 12) ++width;
    }
    afterClear = false;
  }
  // Pads the last byte with zero bits. The waiting bits are not cleared, so call it once, after
  // the last code.
  std::string Done() {
    if (bits > 0) out.push_back(char(acc));
    return out;
  }
};

TEST(GifLZW, HandMadeStreams) {
  struct Case {
    const char* name;
    // In "string code" 6 is the entry 1 2 made by the two codes before it. In "kwkwk" 6 is used
    // while it is still the next entry to be made, so it stands for the previous string plus that
    // string's first value: 3 3.
    std::vector<int> codes;
    std::vector<uint8_t> pixels;  // expected, when no error
    const char* error;
  };
  // Minimum code size 2: clear 4, end 5, first free 6.
  const Case cases[] = {
      {"literals", {4, 1, 2, 3, 5}, {1, 2, 3}, nullptr},
      {"string code", {4, 1, 2, 6, 5}, {1, 2, 1, 2}, nullptr},
      {"kwkwk", {4, 3, 6, 5}, {3, 3, 3}, nullptr},
      {"repeated clears", {4, 4, 4, 2, 5}, {2}, nullptr},
      {"first code too big is 0", {4, 7, 1, 5}, {0, 1}, nullptr},
      {"end after clear", {4, 5}, {}, "Bad code"},
      {"code beyond next free", {4, 1, 7, 5}, {}, "Bad code"},
      {"no end code", {4, 1, 2, 3, 0}, {1, 2, 3, 0}, nullptr},
  };
  for (const Case& c : cases) {
    // "no end code" packs to 4 * 3 + 4 = 16 bits, so the data stop exactly after the last code,
    // without padding that could be read as another one.
    CodeWriter w(2);
    for (int code : c.codes) w.Put(code);
    const std::string data = w.Done();
    // 0xEE cannot come from a code size of 2, so a pixel that is counted but not written shows in
    // the comparison.
    std::vector<uint8_t> out(64, 0xEE);
    try {
      const int64_t n = N_GifLZWDecode(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()), 2,
                                       out.data(), 64);
      EXPECT_EQ(c.error, nullptr) << c.name;
      out.resize(size_t(n));
      EXPECT_EQ(out, c.pixels) << c.name;
    } catch (const EGifException& e) {
      // Must stop the test here: comparing the message with a null pointer is undefined.
      ASSERT_NE(c.error, nullptr) << c.name << ": " << e.Message();
      EXPECT_EQ(e.Message(), c.error) << c.name;
    }
  }
}

TEST(GifLZW, FullTableNeedsClear) {
  // After the clear, each code but the first adds an entry; 4090 of them fill
  // the table (6..4095), after which only a clear may follow.
  for (bool withClear : {true, false}) {
    CodeWriter w(2);
    w.Put(4);
    // One code that adds nothing plus 4090 that add an entry each.
    for (int i = 0; i < 4091; ++i) w.Put(1);
    if (withClear) w.Put(4);
    // Without the clear, this code meets the full table and must raise the error checked below.
    w.Put(2);
    w.Put(5);
    const std::string data = w.Done();
    std::vector<uint8_t> out(5000);
    if (withClear) {
      // 4091 ones and the 2 after the clear make 4092 pixels, so the 2 stands at index 4091.
      EXPECT_EQ(N_GifLZWDecode(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()), 2, out.data(),
                               5000),
                4092);
      EXPECT_EQ(out[4091], 2);
    } else {
      try {
        N_GifLZWDecode(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()), 2, out.data(), 5000);
        ADD_FAILURE();
      } catch (const EGifException& e) {
        EXPECT_EQ(e.Message(), "Code size overflow");
      }
    }
  }
}

// A stream of code size 2 at its largest expansion: after each clear a root,
// then always the next free code (each writes one pixel more than the one
// before) until the table is full. At least Bytes long.
std::string MaxExpansionStream(size_t Bytes) {
  CodeWriter w(2);
  // Works in whole rounds, so the result can be longer than Bytes. A round writes strings of 1, 2,
  // 3 up to 4091 pixels, 8,370,186 in sum, from about 5.6 KB of codes.
  while (w.out.size() < Bytes) {
    w.Put(4);
    w.Put(0);
    while (w.nextFree < 4096) w.Put(w.nextFree);
  }
  return w.Done();
}

// A GIF of one W x H image of four colours whose data are the given code
// bytes (code size 2) in sub-blocks.
std::string GifOfData(int w, int h, bool interlaced, const std::string& data) {
  std::string f("GIF89a", 6);
  // Sizes are stored low byte first. The low bits of 0x81 are 1, which means 2^(1 + 1) = 4
  // colours, the 12 bytes appended next.
  const char screen[7] = {char(w & 255), char(w >> 8), char(h & 255), char(h >> 8), char(0x81), 0, 0};
  f.append(screen, 7);
  f.append("\0\0\0\xFF\xFF\xFF\x80\x80\x80\x40\x40\x40", 12);
  const char desc[10] = {',', 0, 0, 0, 0, char(w & 255), char(w >> 8), char(h & 255), char(h >> 8),
                         char(interlaced ? 0x40 : 0)};
  f.append(desc, 10);
  f += '\x02';
  // A sub-block has a one-byte length, so it holds 255 bytes at most; 600 bytes become 255, 255
  // and 90. The empty block after the loop ends the data.
  for (size_t p = 0; p < data.size(); p += 255) {
    const size_t n = std::min<size_t>(255, data.size() - p);
    f += char(n);
    f.append(data, p, n);
  }
  f += '\0';
  f += ';';
  return f;
}

// Growth of the peak resident memory while Fn runs, or -1 where the kernel
// does not let the peak be reset.
template <class F>
int64_t PeakGrowthBytes(F&& Fn) {
  // Reads one line of the process status, given in kB, as bytes; -1 when the line is missing.
  auto field = [](const char* name) -> int64_t {
    std::string st = p3::ReadFileBytes("/proc/self/status");
    size_t p = st.find(name);
    return p == std::string::npos ? -1 : std::atoll(st.c_str() + p + std::strlen(name)) * 1024;
  };
  // Writing 5 to this file resets the peak that VmHWM reports. Where it cannot be opened Fn still
  // runs, so the caller's other checks keep their meaning and just the measurement is given up.
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) {
    Fn();
    return -1;
  }
  const bool reset = std::fputs("5", f) >= 0;
  // The text is buffered until the close, so this must come before the memory is measured.
  std::fclose(f);
  const int64_t before = field("VmRSS:");
  Fn();
  const int64_t peak = field("VmHWM:");
  return reset && before >= 0 && peak >= 0 ? peak - before : -1;
}

// N_MaxPictPixels returns a reference to the setting, so it can be assigned. The destructor
// restores the old value even when an ASSERT leaves the test early.
struct PictLimitGuard {
  int64_t saved = N_MaxPictPixels();
  ~PictLimitGuard() { N_MaxPictPixels() = saved; }
};

// The bound the reader applies is the real one: the largest expansion
// reaches it within a few per cent, and never passes it.
TEST(GifLZW, MaxPixelsBoundIsTight) {
  for (size_t bytes : {size_t(1), size_t(6000), size_t(17000)}) {
    const std::string data = MaxExpansionStream(bytes);
    const int64_t bound = N_GifLZWMaxPixels(int64_t(data.size()), 2);
    // The 16 spare bytes let a decoder that passes the bound be caught by the comparison instead
    // of being stopped by the end of the buffer.
    std::vector<uint8_t> out(size_t(bound) + 16);
    const int64_t got = N_GifLZWDecode(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()), 2,
                                       out.data(), int64_t(out.size()));
    EXPECT_LE(got, bound) << bytes;
    if (bytes > 1) {
      EXPECT_GT(double(got), 0.95 * double(bound)) << bytes;
    }
  }
  // Wider first codes expand less per byte.
  EXPECT_GT(N_GifLZWMaxPixels(100000, 2), N_GifLZWMaxPixels(100000, 8));
  EXPECT_EQ(N_GifLZWMaxPixels(0, 2), 0);
}

// A 196 KB file that declares 46000 x 46000 pixels: refused by the picture
// size setting, and with the setting raised, by what its data can produce;
// plain and interlaced; quickly and without allocating the picture.
TEST(GifRead, HugeDeclaredPictureIsRefusedBeforeAllocating) {
  PictLimitGuard guard;
  const std::string data = MaxExpansionStream(196 * 1024);
  struct Case {
    int64_t limit;
    const char* message;
  };
  // 46000 x 46000 is 2,116,000,000 pixels, above 2^27 but below 2^40. The stream has 36 rounds of
  // MaxExpansionStream, about 301 million pixels, so with the higher limit the data test still
  // refuses it.
  const Case cases[] = {
      {int64_t(1) << 27, "Image size 46000x46000 is more than the largest picture allowed (134217728 pixels)"},
      {int64_t(1) << 40, "Image size 46000x46000 is more than the file's data can hold"},
  };
  for (bool interlaced : {false, true}) {
    const std::string file = GifOfData(46000, 46000, interlaced, data);
    ASSERT_GT(file.size(), 196000u);
    for (const Case& c : cases) {
      N_MaxPictPixels() = c.limit;
      std::string message;
      const auto t0 = std::chrono::steady_clock::now();
      const int64_t grown = PeakGrowthBytes([&] {
        TGifFile g;
        try {
          g.LoadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()));
        } catch (const EGifException& e) {
          message = e.Message();
        }
      });
      // Decoding before refusing would cost time, so the order of the checks is tested by the
      // clock as well as by memory.
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
      EXPECT_EQ(message, c.message) << interlaced;
      if (grown >= 0) {
        // One byte per pixel would already need about 2 GB, so growth below 64 MB shows that the
        // picture was not filled in. A result of -1 means no measurement and skips this.
        EXPECT_LT(grown, int64_t(64) << 20) << interlaced;
      }
    }
  }
}

// Pictures beyond the small-picture size that the data does fill load whole,
// plain and interlaced; a lowered setting refuses them.
TEST(GifRead, LargePicturesTheDataFillsLoad) {
  PictLimitGuard guard;
  const int w = 4400, h = 4000;  // 17.6 M pixels
  std::vector<uint8_t> pixels(size_t(w) * h);
  for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = uint8_t(((p % size_t(w)) / 7 + (p / size_t(w)) / 5) % 4);
  for (bool interlaced : {false, true}) {
    // A one-pixel picture gives the file its tables; then the large one goes in.
    TGifFile src;
    src.AddBitmap(RandomBitmap(1, 1, 2, 3));
    src.SaveToBytes();
    src.GlobalColorTable = TColorTable(4);
    // The pixels take the values 0 to 3, so 2 bits and a table of 4 are needed in place of those
    // of the one-pixel picture.
    src.BitsPerPixel = 2;
    TGifSubImage& img = src.GetSubImage(1);
    img.SetBounds(0, 0, w, h);
    img.Pixels = std::make_unique<TByteArray2D>(w, h);
    std::memcpy(img.Pixels->Data(), pixels.data(), pixels.size());
    img.LZWCodeSize = 2;
    img.Interlaced = interlaced;
    // The packed byte is set together with Interlaced; when they disagree, saving logs a message,
    // as a test further down shows.
    img.Descriptor[8] = uint8_t(interlaced ? 0x40 : 0);
    // The old data belong to the one-pixel picture; emptying them makes the save encode the new
    // pixels.
    img.EncodedData.Clear();
    const std::string bytes = src.SaveToBytes();
    TGifFile g;
    g.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    EXPECT_TRUE(g.GetBitmap().Indexes == pixels) << interlaced;
    // Cut in the middle: the complete rows keep their places, the rest is 0.
    TGifFile cut;
    cut.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size() / 2));
    const TGifIndexedBitmap b = cut.GetBitmap();
    // In an interlaced file the complete rows lie scattered, so rows are counted instead of
    // looking for the first difference. The sum must be h, so a half-filled row fails the test.
    int64_t same = 0, zero = 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = &b.Indexes[size_t(y) * w];
      if (std::memcmp(row, &pixels[size_t(y) * w], size_t(w)) == 0) ++same;
      else if (std::all_of(row, row + w, [](uint8_t v) { return v == 0; })) ++zero;
    }
    EXPECT_EQ(same + zero, h) << interlaced;
    EXPECT_GT(same, h / 4) << interlaced;
    EXPECT_GT(zero, h / 4) << interlaced;
    // One pixel below 4400 * 4000 = 17,600,000, so the picture is refused by the smallest margin.
    N_MaxPictPixels() = int64_t(w) * h - 1;
    TGifFile small;
    EXPECT_THROW(small.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())),
                 EGifException);
    // The next pass must load the picture again, and the guard acts only at the end of the test.
    N_MaxPictPixels() = guard.saved;
  }
}

TEST(GifLZW, EncodeDecodeRoundTrip) {
  std::mt19937 rng(11);
  for (int codeSize = 2; codeSize <= 8; ++codeSize) {
    for (int64_t n : {int64_t(0), int64_t(1), int64_t(2), int64_t(7), int64_t(5000), int64_t(70000)}) {
      for (int runs : {0, 1}) {
        std::vector<uint8_t> idx(static_cast<size_t>(n));
        uint8_t v = 0;
        for (auto& x : idx) {
          // With runs a new value is drawn about once in 16 pixels, which gives long repeated
          // strings; without runs every pixel is drawn anew.
          if (!runs || rng() % 16 == 0) v = uint8_t(rng() % (1u << codeSize));
          x = v;
        }
        const std::string data = N_GifLZWEncode(idx.data(), n, codeSize);
        // One byte more than needed, so that data() is a real address when n is 0. The decoder is
        // still told n.
        std::vector<uint8_t> back(size_t(n) + 1);
        const int64_t got = N_GifLZWDecode(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()),
                                           codeSize, back.data(), n);
        ASSERT_EQ(got, n) << codeSize << " " << n;
        back.resize(size_t(n));
        ASSERT_EQ(back, idx) << codeSize << " " << n;
      }
    }
  }
}

// ---- writing ----

struct WriteCase {
  int width, height, colors;
  bool blocks;
};

TEST(GifWrite, GiflibReadsWhatWeWrite) {
  // The colour counts lie on and around powers of two, where the table size and code size change.
  const WriteCase cases[] = {{1, 1, 1, false},    {10, 10, 2, false},  {10, 300, 3, false},
                             {97, 53, 4, false},  {64, 64, 5, true},   {33, 17, 16, false},
                             {40, 40, 17, false}, {120, 80, 200, false}, {256, 64, 256, false},
                             {1200, 900, 5, false}, {1500, 1000, 3, true}};
  uint32_t seed = 1;
  for (const WriteCase& c : cases) {
    auto bmp = RandomBitmap(c.width, c.height, c.colors, seed++, c.blocks);
    // Copied first, because AddBitmap takes the bitmap over.
    const std::vector<uint32_t> want = bmp->Pixels;
    TGifFile gif;
    gif.SetVersion("89a");
    gif.AddBitmap(std::move(bmp));
    const std::string bytes = gif.SaveToBytes();
    ASSERT_EQ(bytes.substr(0, 6), "GIF89a");

    // The smallest power of two that holds the colours, but at least 2: one colour gives 2 entries
    // and 1 bit, 17 give 32 and 5 bits.
    int count = 2, bpp = 1;
    while (count < c.colors) count *= 2, ++bpp;
    EXPECT_EQ(gif.GlobalColorTable.Count, count) << c.colors;
    EXPECT_EQ(gif.BitsPerPixel, bpp);
    EXPECT_EQ(gif.GetSubImage(1).LZWCodeSize, std::max(bpp, 2));

    const RefImage ref = GiflibDecode(bytes);
    ASSERT_TRUE(ref.ok) << c.width << "x" << c.height;
    ASSERT_EQ(ref.width, c.width);
    ASSERT_EQ(ref.height, c.height);
    ASSERT_EQ(ref.palette.size(), size_t(count));
    // Compares colours, not indexes, so the test does not depend on the order in which the writer
    // fills its table.
    for (size_t p = 0; p < want.size(); ++p) ASSERT_EQ(ref.palette[ref.idx[p]], want[p]) << p;

    TGifFile back;
    back.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    const TGifIndexedBitmap b = back.GetBitmap();
    EXPECT_EQ(b.Indexes, ref.idx);
  }
}

TEST(GifWrite, TablesAndLimits) {
  {  // two colours: 1 bit, code size 2, same pixels
    auto bmp = RandomBitmap(9, 4, 2, 5);
    const auto want = bmp->Pixels;
    TGifFile gif;
    gif.AddBitmap(std::move(bmp));
    const std::string bytes = gif.SaveToBytes();
    EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
    // Byte 10 follows the 6-byte header and two bytes each for width and height.
    EXPECT_EQ(uint8_t(bytes[10]), 0x80);  // global table, resolution 1, 1 bit
    TGifFile back;
    back.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    EXPECT_EQ(back.GlobalColorTable.Count, 2);
    EXPECT_EQ(back.BitsPerPixel, 1);
    EXPECT_EQ(back.GetSubImage(1).LZWCodeSize, 2);
    const TGifIndexedBitmap b = back.GetBitmap();
    for (size_t p = 0; p < want.size(); ++p) EXPECT_EQ(b.Palette[b.Indexes[p]], want[p]);
  }
  {  // three colours: four entries, the fourth black
    auto bmp = std::make_unique<TGifBitmap>();
    bmp->Width = 3;
    bmp->Height = 1;
    bmp->Pixels = {0x123456, 0xFFFFFF, 0xABCDEF};
    TGifFile gif;
    gif.AddBitmap(std::move(bmp));
    gif.SaveToBytes();
    EXPECT_EQ(gif.GlobalColorTable.Count, 4);
    EXPECT_EQ(gif.GlobalColorTable.Colors[0], 0x123456u);
    EXPECT_EQ(gif.GlobalColorTable.Colors[2], 0xABCDEFu);
    EXPECT_EQ(gif.GlobalColorTable.Colors[3], 0u);
  }
  {  // 257 colours cannot be written
    auto bmp = std::make_unique<TGifBitmap>();
    bmp->Width = 257;
    bmp->Height = 1;
    // The multiplier keeps the 257 values distinct, one more than a GIF colour table can hold.
    for (uint32_t i = 0; i < 257; ++i) bmp->Pixels.push_back(i * 0x10101u);
    TGifFile gif;
    gif.AddBitmap(std::move(bmp));
    EXPECT_THROW(gif.SaveToBytes(), EGifException);
  }
}

TEST(GifWrite, InterlacedImageAndChangedPackedByte) {
  TGifFile gif;
  gif.LoadFromFile(Fixture("local87.gif"));
  TGifSubImage& img = gif.GetSubImage(1);
  // Taken before the change, as the expected picture: interlacing may alter the stored row order
  // but not the decoded pixels.
  const std::vector<uint8_t> pixels = gif.GetBitmap().Indexes;
  img.Interlaced = true;  // asks for a new encoding in interlaced row order
  img.EncodedData.Clear();
  std::vector<std::string> log;
  p3test::HooksScope prev(p3::SetMessageLogHooks,
                          p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});
  const std::string bytes = gif.SaveToBytes();
  ASSERT_EQ(log.size(), 1u);
  // Interlaced was changed but the packed byte of the loaded descriptor was not, and saving
  // reports that difference once.
  EXPECT_NE(log[0].find("PackedFields value has been changed"), std::string::npos);
  const RefImage ref = GiflibDecode(bytes);
  ASSERT_TRUE(ref.ok);
  EXPECT_TRUE(ref.interlaced);
  EXPECT_EQ(ref.idx, pixels);
  // The local table must survive the save; this is the same entry that the reading test checks.
  EXPECT_EQ(ref.palette[1], 0x3C3228u);
}

TEST(GifParts, TablesArraysAndErrors) {
  TColorTable t16(16), t256(256), t2(2), t8(8);
  EXPECT_EQ(t16.Colors[1], 0x000080u);   // (128, 0, 0)
  EXPECT_EQ(t16.Colors[8], 0xC0C0C0u);
  EXPECT_EQ(t16.Colors[12], 0xFF0000u);  // (0, 0, 255)
  EXPECT_EQ(t256.Colors[200], 0xC8C8C8u);
  EXPECT_EQ(t2.Colors[1], 0xFFFFFFu);
  EXPECT_EQ(t8.Colors[7], 0u);
  // A count of 0 still leaves the default entries in place, so index 1 is white.
  EXPECT_EQ(TColorTable(0).Count, 0);
  EXPECT_EQ(TColorTable(0).Colors[1], 0xFFFFFFu);

  // 1 and 512 are powers of 2 and are refused all the same; the loop below lists the accepted
  // counts, 2 to 256.
  for (int n : {0, 1, 3, 12, 512}) {
    try {
      TGifSubImage img(n, nullptr);
      ADD_FAILURE() << n;
    } catch (const EGifException& e) {
      EXPECT_EQ(e.Message(), "Number of colors (" + std::to_string(n) + ") wrong; must be a power of 2");
    }
  }
  for (int n : {2, 4, 8, 16, 32, 64, 128, 256}) {
    TGifSubImage img(n, nullptr);
    EXPECT_EQ(1 << img.BitsPerPixel, n);
    // Two colours need one bit per pixel, but the LZW code size does not go below 2.
    EXPECT_EQ(img.LZWCodeSize, std::max(img.BitsPerPixel, 2));
  }

  // Three columns and two rows, both counted from 1, with the column given first. Row 2 therefore
  // reads 0, 0, 7 after the Set.
  TByteArray2D m(3, 2);
  m.Set(3, 2, 7);
  EXPECT_EQ(m.Get(3, 2), 7);
  EXPECT_EQ(m.GetRow(2), std::string("\0\0\x07", 3));
  m.SetRow(1, "abc");
  EXPECT_EQ(m.Get(2, 1), 'b');
  try {
    m.SetRow(1, "ab");
    ADD_FAILURE();
  } catch (const EGifException& e) {
    EXPECT_EQ(e.Message(), "Row doesn't have equal number of elements as Matrix row");
  }
  // The nearest bad index on either side of the columns 1 to 3 and the rows 1 to 2.
  for (auto bad : {std::pair{0, 1}, std::pair{4, 1}, std::pair{1, 0}, std::pair{1, 3}}) {
    try {
      m.Get(bad.first, bad.second);
      ADD_FAILURE();
    } catch (const EIndexOutOfBounds& e) {
      EXPECT_EQ(e.Message(), "Dynamic array index out of bounds");
    }
  }
  // Also counted from 1, so 0 and 5 lie just outside an array of four.
  TBigByteArray a(4);
  EXPECT_THROW(a.Get(0), EIndexOutOfBounds);
  EXPECT_THROW(a.Set(5, 1), EIndexOutOfBounds);
  try {
    // 2^40 is the 1099511627776 bytes that the message must name.
    TBigByteArray huge(int64_t(1) << 40);
    ADD_FAILURE();
  } catch (const ENotEnoughMemory& e) {
    EXPECT_EQ(e.Message(),
              "error in TBigByteArray.create: Not enough contiguous memory available\r\n requested memory block: "
              "1099511627776 bytes");
  }
  TGifFile f;
  EXPECT_THROW(f.GetSubImage(1), EIndexOutOfBounds);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.Header), 6), "GIF87a");
  EXPECT_EQ(f.GlobalColorTable.Count, 0);
  EXPECT_EQ(f.BitsPerPixel, 1);

  TByteBuffer buf;
  buf.Add(std::string(600, 'x'));
  // Chunks hold up to 255 bytes and are counted from 0: 600 gives 255, 255 and 90, the last being
  // chunk 2.
  EXPECT_EQ(buf.ChunkCount(), 3);
  EXPECT_EQ(buf.Chunk(2).size(), 90u);
}

TEST(GifLZW, InterlacedRowOrder) {
  // Maps the position of a row in the file to its place in the picture. The four passes for height
  // 10 are 0 8, then 4, then 2 6, then the odd rows.
  const std::vector<int> want10 = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(N_GifInterlacedRow(i, 10), want10[size_t(i)]);
  // With height 3 the pass that starts at row 4 is empty, so row 2 follows row 0 directly.
  const std::vector<int> want3 = {0, 2, 1};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(N_GifInterlacedRow(i, 3), want3[size_t(i)]);
  EXPECT_EQ(N_GifInterlacedRow(0, 1), 0);
}

}  // namespace
