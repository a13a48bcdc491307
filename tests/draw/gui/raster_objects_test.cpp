// The raster object: its BMP files (the 78-byte picture byte for byte,
// round trips at every bit count and storage, grey tables, widening, hostile
// and foreign files that load or fail empty), pixels and masks, palette and
// code rasters, one-code runs, GIF saving and loading with transparency,
// and drawing onto a raster canvas (scale, tiles, transparent pixels).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QtCore/QDir>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/gif_codec.h"
#include "base/gui/picture_files_qt.h"
#include "base/picture_limit.h"
#include "draw/gui/raster_device.h"
#include "draw/gui/raster_objects.h"
#include "draw/raster_files.h"
#include "geo/layer_init.h"
#include "gui_app.h"
#include "platform/exceptions.h"
#include "platform/files.h"

namespace {

// ---- helpers ----

uint32_t Le32(const std::string& S, size_t At) {
  uint32_t V = 0;
  // Goes from the highest byte down, so the byte at At ends in the low bits: 4E 00 00 00 reads as
  // 78. The uint8_t cast keeps a byte of 0x80 or more from sign-extending into the bits above it.
  // S must hold four bytes from At on, as operator[] does not check.
  for (int i = 3; i >= 0; --i) V = (V << 8) | uint8_t(S[At + i]);
  return V;
}

void Put32(std::string& S, uint32_t V) {
  // Low byte first, the order Le32 reads back: 78 goes out as 4E 00 00 00.
  for (int i = 0; i < 4; ++i) S.push_back(char(V >> (8 * i)));
}
// Writes the low 16 bits of V, low byte first; higher bits are dropped.
void Put16(std::string& S, uint32_t V) {
  S.push_back(char(V));
  S.push_back(char(V >> 8));
}

// A BMP file put together field by field: an info header of HeaderSize
// bytes (40, 108 or 124), its table, then the rows at OffBits.
struct BmpSpec {
  // A negative Height stands for rows stored top first. Nothing ties these fields to Table and
  // Rows, so a test can claim more than it delivers.
  int32_t Width = 4, Height = 3;
  uint16_t Bits = 8;
  uint32_t Compression = 0, ClrUsed = 0, HeaderSize = 40;
  std::vector<uint32_t> Table;
  std::string Rows;  // as they go into the file
};
std::string MakeBmp(const BmpSpec& B) {
  // The offset counts the entries really in Table, not ClrUsed: 14 + 40 + 4 * 32 = 182 for a
  // 32-entry table, whatever the header claims.
  const uint32_t Off = 14 + B.HeaderSize + 4 * uint32_t(B.Table.size());
  std::string S = "BM";
  Put32(S, Off + uint32_t(B.Rows.size()));
  Put32(S, 0);
  Put32(S, Off);
  Put32(S, B.HeaderSize);
  Put32(S, uint32_t(B.Width));
  Put32(S, uint32_t(B.Height));
  Put16(S, 1);
  Put16(S, B.Bits);
  Put32(S, B.Compression);
  Put32(S, uint32_t(B.Rows.size()));
  Put32(S, 2835);
  Put32(S, 2835);
  Put32(S, B.ClrUsed);
  Put32(S, 0);
  // The fields above fill 54 bytes, which is 14 + 40. For a longer header this adds zeros up to
  // its end, so the table starts where Off expects it; for 40 it changes nothing.
  S.resize(14 + B.HeaderSize, '\0');
  for (uint32_t C : B.Table) Put32(S, C);
  return S + B.Rows;
}

// A COLORREF as a palette entry (blue in the low byte).
uint32_t BlueFirst(int32_t C) { return (uint32_t(C) >> 16 & 0xFF) | (uint32_t(C) & 0xFF00) | (uint32_t(C) & 0xFF) << 16; }

// The pointer is good while S lives unchanged. A temporary string therefore serves within one full
// expression, as in a call that takes both U8(...) and the size.
const uint8_t* U8(const std::string& S) { return reinterpret_cast<const uint8_t*>(S.data()); }

// A pixel value of the pattern used below that fits Bits.
uint32_t Pattern(int32_t X, int32_t Y, int32_t Bits) {
  // The multiplication wraps at 32 bits and mixes upwards, which is why the top bits are the ones
  // used: (1, 0) gives 83 at 8 bits and 5 at 4 bits.
  const uint32_t V = uint32_t(X * 7 + Y * 13 + X * Y * 5) * 2654435761u;
  // At 32 bits the fourth byte stays zero, because a raster of type N_rtBitmap does not give that
  // byte back.
  return Bits >= 32 ? V & 0xFFFFFF : V >> (32 - Bits);
}

// Makes a raster with pixels but no palette colours; a caller that passes PalSize still has to
// call SetPalette.
std::unique_ptr<TN_RasterObj> NewRaster(uint8_t Type, uint8_t Fmt, int32_t W, int32_t H, int32_t PalSize = 0,
                                        int32_t Transp = -1) {
  auto R = std::make_unique<TN_RasterObj>(Type);
  R->RR.RPixFmt = Fmt;
  R->RR.RWidth = W;
  R->RR.RHeight = H;
  R->RR.RPalSize = PalSize;
  R->RR.RTranspColor = Transp;
  // Takes no arguments and works from the fields of RR, so it must come after they are set.
  R->AllocPixels();
  return R;
}

// Looks at size, format, palette count and pixel storage. RType is left out since it outlives a
// failed load, and RBitmap is left to the caller.
bool IsEmpty(const TN_RasterObj& R) {
  return R.RR.RWidth == 0 && R.RR.RHeight == 0 && R.RR.RPixFmt == 0 && R.RR.RPalSize == 0 && R.PixPtr == nullptr &&
         R.ImageSize == 0 && R.RR.RPixBArray.empty();
}

// The process id in the name keeps test processes that run at the same time out of each other's
// files. mkpath also succeeds when the directory is already there.
std::string TestDir(const char* Name) {
  const std::string D = testing::TempDir() + "raster_objects_" + Name + "_" + std::to_string(getpid());
  QDir().mkpath(QString::fromStdString(D));
  return D;
}

// A canvas on the raster device, filled with one colour.
struct DrawTarget {
  // The application and the geo layer are set up before the device and canvas are made.
  // FillPixRect takes inclusive corners, hence W - 1 and H - 1.
  DrawTarget(int32_t W, int32_t H, int32_t Fill) {
    p3test::EnsureGuiApp();
    N_InitGeoLayer();
    Dev = new TN_RasterDevice;
    C = std::make_unique<TN_OCanvas>(std::unique_ptr<TN_CanvasDevice>(Dev));
    C->SetCurCRectSize(W, H, pf32bit);
    C->SetBrushAttribs(Fill);
    C->FillPixRect({0, 0, W - 1, H - 1});
  }
  // Pairs with N_InitGeoLayer in the constructor, so the calls stay balanced when a failed ASSERT
  // leaves the test early.
  ~DrawTarget() { N_FreeGeoLayer(); }
  // Counts y from the top and answers red in the low byte, unlike the raster's pixel values, which
  // count y from the bottom and keep blue there.
  int32_t At(int32_t X, int32_t Y) const { return Dev->GetPixel(X, Y); }
  // A borrowed pointer: the canvas in C owns the device, and Dev must not be deleted or used after
  // C is gone.
  TN_RasterDevice* Dev;
  std::unique_ptr<TN_OCanvas> C;
};

// Red is in the low byte here, while raster pixels and PalPtr entries have blue there. The same
// red is 0x0000FF in this form and 0xFF0000 as a pixel; green and white read alike in both.
constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// ---- BMP files ----

TEST(RasterBMP, ThreeByTwoTrueColourFileByteForByte) {
  auto R = NewRaster(N_rtBArray, pf24bit, 3, 2);
  // Three pixels of 3 bytes make 9, rounded up to a multiple of 4 gives 12, and two such rows give
  // 24.
  EXPECT_EQ(R->RowBytes, 9);
  EXPECT_EQ(R->RowSize, 12);
  EXPECT_EQ(R->ImageSize, 24);
  // The values are 0x010203 times 1 to 6. The largest byte is 3 * 6 = 18, so nothing carries from
  // one byte into the next and the expected bytes below stay simple products.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) R->SetPixValue(x, y, uint32_t(0x010203 * (1 + x + 3 * y)));
  const std::string F = R->SaveToBMPBytes();
  std::string Want = "BM";
  // 78 is 14 + 40 bytes of headers plus 24 of rows; with no colour table the rows start at 54.
  Put32(Want, 78);
  Put32(Want, 0);
  Put32(Want, 54);
  for (uint32_t V : {40u, 3u, 2u}) Put32(Want, V);
  Put16(Want, 1);
  Put16(Want, 24);
  // Compression 0, then 24 bytes of rows; the resolution was not set, so both of its fields are
  // expected to be zero.
  for (uint32_t V : {0u, 24u, 0u, 0u, 0u, 0u}) Put32(Want, V);
  for (int32_t y = 0; y < 2; ++y) {  // bottom row first: blue, green, red, then 3 bytes of padding
    for (int32_t x = 0; x < 3; ++x) {
      // The last pixel has k = 6 and value 0x060C12, which is written as 18, 12, 6.
      const int k = 1 + x + 3 * y;
      Want += {char(3 * k), char(2 * k), char(k)};
    }
    Want.append(3, '\0');
  }
  EXPECT_EQ(F.size(), 78u);
  EXPECT_EQ(F, Want);
}

TEST(RasterBMP, EveryBitCountAndStorageRoundTrips) {
  struct Case {
    uint8_t Fmt;
    int32_t PalSize;
  };
  // The palettes of 5 and 200 colours are shorter than their bit counts allow; their size has to
  // survive the file instead of growing to 16 or 256.
  const Case Cases[] = {{pf1bit, 2}, {pf4bit, 16}, {pf4bit, 5}, {pf8bit, 256}, {pf8bit, 200},
                        {pf16bit, 0}, {pf24bit, 0}, {pf32bit, 0}};
  for (uint8_t Type : {N_rtBArray, N_rtRArray, N_rtBitmap}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(testing::Message() << "type " << int(Type) << " format " << int(C.Fmt) << " palette " << C.PalSize);
      // An odd width makes row ends matter: 13 pixels take 2, 7, 13, 26 and 39 bytes at 1, 4, 8,
      // 16 and 24 bits, all needing padding to a multiple of 4, and at 1 and 4 bits the last byte
      // is partly used.
      const int32_t W = 13, H = 7, Bits = N_BitCountOfPixFmt(C.Fmt);
      auto A = NewRaster(Type, C.Fmt, W, H, C.PalSize);
      std::vector<int32_t> Pal;
      // The three bytes of a colour differ, so swapped red and blue would show: entry 1 is
      // 0x030507 here and must come back as 0x070503 from PalPtr.
      for (int32_t i = 0; i < C.PalSize; ++i) Pal.push_back(int32_t(uint32_t(i) * 0x030507u & 0xFFFFFF));
      // Also runs for the formats without a palette, where the count is 0 and the vector's pointer
      // may be null.
      A->SetPalette(Pal.data(), int32_t(Pal.size()));
      A->RR.RResX = A->RR.RResY = 96;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          uint32_t V = Pattern(x, y, Bits);
          // Keeps the index inside a short palette: with 5 colours the pattern value 5 at (1, 0)
          // becomes index 0.
          if (C.PalSize) V %= uint32_t(C.PalSize);
          A->SetPixValue(x, y, V);
        }
      const std::string First = A->SaveToBMPBytes();
      // A fresh object that knows nothing but its storage type, so format, size and palette found
      // in it below come from the bytes.
      TN_RasterObj B(Type);
      ASSERT_TRUE(B.LoadFromBMPBytes(U8(First), int64_t(First.size())));
      EXPECT_EQ(B.RR.RPixFmt, C.Fmt);
      EXPECT_EQ(B.RR.RWidth, W);
      EXPECT_EQ(B.RR.RHeight, H);
      EXPECT_EQ(B.RR.RPalSize, C.PalSize);
      // A BMP keeps whole pixels per metre. 96 per inch is about 3779.5 of them, so the value
      // cannot return exactly and needs the tolerance.
      EXPECT_NEAR(B.RR.RResX, 96, 0.05);
      for (int32_t i = 0; i < C.PalSize; ++i) EXPECT_EQ(B.PalPtr[i], BlueFirst(Pal[size_t(i)])) << i;
      // ASSERT ends the test at the first wrong pixel, where EXPECT would report up to 91 of them
      // for one case.
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) ASSERT_EQ(B.GetPixValue(x, y), A->GetPixValue(x, y)) << x << "," << y;
      // Saving the loaded raster must give the same bytes again, which also covers padding, table
      // and rounded resolution.
      EXPECT_EQ(B.SaveToBMPBytes(), First);
    }
  }
}

TEST(RasterBMP, PaletteRastersWithoutAPaletteWriteTheirGreyTable) {
  for (uint8_t Fmt : {pf1bit, pf4bit, pf8bit}) {
    SCOPED_TRACE(int(Fmt));
    const int32_t Bits = N_BitCountOfPixFmt(Fmt), N = 1 << Bits;
    // The palette size stays 0 although the format needs one; this is the case in which saving has
    // to supply a table.
    auto A = NewRaster(N_rtBArray, Fmt, 9, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 9; ++x) A->SetPixValue(x, y, Pattern(x, y, Bits));
    A->PrepBMInfo();
    // The header's table: greys from 128 to 191, each four times.
    EXPECT_EQ(A->RBMInfo.bmiColors[0], 0x808080u);
    // The grey is 128 + i / 4: index 3 gives 0x80, 5 gives 0x81 and 255 gives 0xBF. All 256
    // entries are filled even for a 1-bit raster.
    EXPECT_EQ(A->RBMInfo.bmiColors[3], 0x808080u);
    EXPECT_EQ(A->RBMInfo.bmiColors[5], 0x818181u);
    EXPECT_EQ(A->RBMInfo.bmiColors[255], 0xBFBFBFu);
    const std::string F = A->SaveToBMPBytes();
    // Byte 46 is 14 for the file header plus 32 into the info header. The count is written out in
    // full, not left at 0.
    EXPECT_EQ(Le32(F, 46), uint32_t(N));           // biClrUsed
    EXPECT_EQ(Le32(F, 10), uint32_t(54 + 4 * N));  // bfOffBits
    EXPECT_EQ(F.size(), size_t(54 + 4 * N + A->ImageSize));
    // The table in the file is held against N_RasterGrey, entry by entry.
    for (int32_t i = 0; i < N; ++i) ASSERT_EQ(Le32(F, size_t(54 + 4 * i)), N_RasterGrey(i)) << i;
    TN_RasterObj B(N_rtBArray);
    ASSERT_TRUE(B.LoadFromBMPBytes(U8(F), int64_t(F.size())));
    // After loading, the greys are an ordinary palette: the size has gone from 0 to N.
    EXPECT_EQ(B.RR.RPalSize, N);
    for (int32_t i = 0; i < N; ++i) ASSERT_EQ(B.PalPtr[i], N_RasterGrey(i));
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(B.GetPixValue(x, y), A->GetPixValue(x, y));
  }
}

TEST(RasterBMP, TrueColourFilesWidenOnlyIntoA32BitRaster) {
  const std::string Dir = TestDir("widen");
  const std::string File = Dir + "/p24.bmp";
  // Five 24-bit pixels take 15 bytes plus one of padding, so widening has to step by padded source
  // rows; packed stepping would shift the rows after the first.
  auto A = NewRaster(N_rtBArray, pf24bit, 5, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) A->SetPixValue(x, y, Pattern(x, y, 24));
  A->SaveToBMPFile(File);

  // The constructor loads the file itself. It is given the format to widen to, and -1 for no
  // transparent colour.
  TN_RasterObj Wide(N_rtBArray, pf32bit, -1, File);
  EXPECT_EQ(Wide.RR.RPixFmt, pf32bit);
  TN_RasterObj Plain(N_rtBArray);
  ASSERT_TRUE(Plain.LoadFromBMPFile(File));
  EXPECT_EQ(Plain.RR.RPixFmt, pf24bit);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(Wide.GetPixValue(x, y), A->GetPixValue(x, y));
      EXPECT_EQ(Wide.Row(y)[4 * x + 3], 0);  // the fourth byte
      EXPECT_EQ(Plain.GetPixValue(x, y), A->GetPixValue(x, y));
    }
  // Storage 3 widens too, its pixels in a QImage.
  TN_RasterObj Kept(N_rtBitmap, pf32bit, -1, File);
  // The same request with a QImage as storage; the pixel at (4, 2) is the last of the last row.
  EXPECT_EQ(Kept.RR.RPixFmt, pf32bit);
  EXPECT_EQ(Kept.RR.RBitmap.format(), QImage::Format_RGB32);
  EXPECT_EQ(Kept.GetPixValue(4, 2), A->GetPixValue(4, 2));
  QDir(QString::fromStdString(Dir)).removeRecursively();
}

TEST(RasterBMP, ForeignAndHostileFilesLoadOrLeaveTheRasterEmpty) {
  // 8-bit rows of a 4 x 3 picture, bottom row first: index = 10 * y + x.
  std::string Rows8;
  // The highest index is 10 * 2 + 3 = 23, within the 32 colours, and rows of 4 bytes need no
  // padding.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) Rows8.push_back(char(10 * y + x));
  std::vector<uint32_t> Table(32);
  for (int i = 0; i < 32; ++i) Table[i] = uint32_t(i) * 0x010101u;

  BmpSpec Plain;
  Plain.ClrUsed = 32;
  Plain.Table = Table;
  Plain.Rows = Rows8;

  // The table has to be found behind the header's stated size; a reader assuming 40 bytes would
  // take header zeros for colours.
  BmpSpec V5 = Plain;  // the table follows a 124-byte header
  V5.HeaderSize = 124;

  BmpSpec TopDown = Plain;  // rows top first
  TopDown.Height = -3;
  TopDown.Rows.clear();
  // Puts the same rows in reverse order, so the loaded raster must equal the plain one although
  // the file bytes differ.
  for (int y = 2; y >= 0; --y) TopDown.Rows += Rows8.substr(size_t(4 * y), 4);

  BmpSpec Rle = Plain;  // the same picture, row by row as literal runs
  Rle.Compression = 1;
  Rle.Rows.clear();
  // In RLE8 the pair 0, 4 opens a literal run of four bytes, an even count that needs no pad byte.
  // The pair 0, 0 ends the row, and 0, 1 after the loop ends the picture.
  for (int y = 0; y < 3; ++y) Rle.Rows += std::string{0, 4} + Rows8.substr(size_t(4 * y), 4) + std::string{0, 0};
  Rle.Rows += std::string{0, 1};

  const std::string Good = MakeBmp(Plain);
  BmpSpec Many = Plain;
  // An 8-bit picture can use at most 256 colours, and the file really holds 32 entries.
  Many.ClrUsed = 100000;
  BmpSpec TooManyFor4 = Plain;
  TooManyFor4.Bits = 4;
  TooManyFor4.ClrUsed = 17;
  // Four 4-bit pixels take 2 bytes, padded to 4, so three rows are 12 bytes. The rows fit the
  // header, which leaves 17 colours against a possible 16 as the thing to refuse.
  TooManyFor4.Rows = std::string(12, '\0');
  BmpSpec Wide = Plain;
  // Three rows of 2^30 bytes are more than a signed 32-bit size can hold, so a computation in that
  // width would overflow.
  Wide.Width = 1 << 30;
  BmpSpec Huge = Plain;  // rows claimed far beyond the file
  // 900,000,000 bytes of rows still fit a signed 32-bit number, so an overflow check alone would
  // let this one through.
  Huge.Width = 30000;
  Huge.Height = 30000;

  struct Case {
    const char* Name;
    std::string Bytes;
    bool Loads;
  };
  // Plain is 194 bytes: its table runs from 54 to 182 and the rows follow. Cutting at 60 leaves
  // one and a half table entries; cutting 3 bytes off the end leaves the last row short.
  const Case Cases[] = {
      {"plain", Good, true},
      {"V5 header", MakeBmp(V5), true},
      {"top-down rows", MakeBmp(TopDown), true},
      {"RLE8", MakeBmp(Rle), true},
      {"not BM", "MB" + Good.substr(2), false},
      {"cut in the rows", Good.substr(0, Good.size() - 3), false},
      {"cut in the table", Good.substr(0, 60), false},
      {"biClrUsed 100000", MakeBmp(Many), false},
      {"17 colours of 4 bits", MakeBmp(TooManyFor4), false},
      {"width 2^30", MakeBmp(Wide), false},
      {"30000 x 30000 in a few bytes", MakeBmp(Huge), false},
      {"empty", "", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (uint8_t Type : {N_rtBArray, N_rtRArray, N_rtBitmap}) {
      TN_RasterObj R(Type);
      // A transparent colour set beforehand must not disturb the load. The table is all grey, so
      // no entry can match this green.
      R.RR.RTranspColor = kGreen;
      // Starts as true so that a load which throws is not also counted as an answer of false.
      bool Ok = true;
      EXPECT_NO_THROW(Ok = R.LoadFromBMPBytes(U8(C.Bytes), int64_t(C.Bytes.size())));
      EXPECT_EQ(Ok, C.Loads);
      EXPECT_EQ(R.RR.RType, Type);
      if (!C.Loads) {
        EXPECT_TRUE(IsEmpty(R));
        // IsEmpty does not look at RBitmap, so the QImage storage is checked here.
        EXPECT_TRUE(R.RR.RBitmap.isNull());
        continue;
      }
      // Format and size are asserted before the pixels are read, since GetPixValue throws outside
      // the picture.
      ASSERT_EQ(R.RR.RPixFmt, pf8bit);
      ASSERT_EQ(R.RR.RWidth, 4);
      ASSERT_EQ(R.RR.RHeight, 3);
      EXPECT_EQ(R.RR.RPalSize, 32);
      EXPECT_EQ(R.PalPtr[31], 0x1F1F1Fu);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(R.GetPixValue(x, y), uint32_t(10 * y + x)) << x << "," << y;
    }
  }
}

TEST(RasterBMP, FailedFileLoadsAnswerFalseAndRaiseNothing) {
  const std::string Dir = TestDir("fail");
  auto A = NewRaster(N_rtBArray, pf8bit, 2, 2, 4);
  TN_RasterObj R(N_rtBArray);
  // Loads a good picture first, so the failure that follows has something to clear.
  ASSERT_TRUE(R.LoadFromBMPBytes(U8(A->SaveToBMPBytes()), int64_t(A->SaveToBMPBytes().size())));
  EXPECT_FALSE(R.LoadFromBMPFile(Dir + "/missing.bmp"));
  EXPECT_TRUE(IsEmpty(R));
  EXPECT_FALSE(R.LoadFromFile(Dir + "/missing.gif"));
  EXPECT_TRUE(IsEmpty(R));
  p3::WriteFileAtomic(Dir + "/text.bmp", "just a text");
  // No file has the .BMPZ name, so the first call fails on a missing file. Its false lets the ||
  // go on to the second, which finds a file whose content is no picture.
  EXPECT_FALSE(R.LoadFromFile(Dir + "/text.BMPZ") || R.LoadFromFile(Dir + "/text.bmp"));
  EXPECT_TRUE(IsEmpty(R));
  // The picture-size setting caps what a file may claim.
  const int64_t Cap = N_MaxPictPixels();
  // The function returns a reference to a shared setting. Four pixels exceed a limit of 3; the
  // check below is an EXPECT so that the old limit is put back even if it fails, or later loads
  // would be refused too.
  N_MaxPictPixels() = 3;
  EXPECT_FALSE(R.LoadFromBMPBytes(U8(A->SaveToBMPBytes()), int64_t(A->SaveToBMPBytes().size())));
  N_MaxPictPixels() = Cap;
  EXPECT_TRUE(IsEmpty(R));
  QDir(QString::fromStdString(Dir)).removeRecursively();
}

TEST(RasterBMP, FixtureFilesOfOtherWritersLoad) {
  // Written by another program; their pictures are known from the GIFs
  // they were made of: red bars left, a blue block right of them.
  const std::string Dir = std::string(P3_FIXTURES) + "/pict/";
  for (const char* Name : {"b24.bmp", "b32.bmp", "rle8.bmp", "b1.bmp"}) {
    SCOPED_TRACE(Name);
    TN_RasterObj R(N_rtBArray);
    ASSERT_TRUE(R.LoadFromBMPFile(Dir + Name));
    EXPECT_EQ(R.RR.RWidth, 10);
    EXPECT_EQ(R.RR.RHeight, 37);
    // Row 36 is the top one of 37, as raster rows count from the bottom; 36 - n below is n rows
    // from the top. The mask drops the fourth byte, which a 32-bit file may fill.
    const uint32_t TopLeft = R.GetPixColor(0, 36) & 0xFFFFFF;
    if (std::string(Name) == "b1.bmp") continue;  // two colours chosen by the writer
    EXPECT_EQ(TopLeft, 0xFF0000u);                                  // red, blue-first
    EXPECT_EQ(R.GetPixColor(7, 36 - 15) & 0xFFFFFF, 0x0000FFu);      // blue
    EXPECT_EQ(R.GetPixColor(7, 36 - 30) & 0xFFFFFF, 0xFFFFFFu);      // white
  }
}

TEST(RasterFiles, PictureFilesByName) {
  p3test::EnsureGuiApp();
  const std::string Dir = TestDir("names");
  auto A = NewRaster(N_rtBArray, pf24bit, 16, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) A->SetPixValue(x, y, x < 8 ? 0xFF0000 : 0x0000FF);  // red left, blue right
  A->RR.RResX = A->RR.RResY = 150;
  // ".BMPZ" names read as BMP; saving goes by the format, BMP when given.
  A->SaveToBMPFile(Dir + "/a.BMPZ");
  TN_RasterObj B(N_rtBArray);
  ASSERT_TRUE(B.LoadFromFile(Dir + "/a.BMPZ"));
  EXPECT_EQ(B.RR.RPixFmt, pf24bit);
  EXPECT_EQ(B.GetPixValue(15, 7), 0x0000FFu);
  TN_ImageFilePar Bmp;
  Bmp.IFPFormat = N_fmtBMP;
  // The corners 0, 0, -1, -1 mean the whole picture. The extension .pic names no format, so the
  // one in Bmp has to decide.
  A->SaveToFile(Dir + "/b.pic", {0, 0, -1, -1}, &Bmp);
  ASSERT_TRUE(B.LoadFromBMPFile(Dir + "/b.pic"));
  EXPECT_NEAR(B.RR.RResX, 150, 0.05);
  // JPEG by the extension with the global defaults, read back near.
  A->SaveToFile(Dir + "/c.jpg");
  ASSERT_TRUE(B.LoadFromFile(Dir + "/c.jpg"));
  EXPECT_EQ(B.RR.RWidth, 16);
  // The points lie well away from the edge between columns 7 and 8, where JPEG blurs the colours;
  // the channels may still be off by 24.
  for (auto [X, Y, C] : {std::tuple{1, 4, 0xFF0000u}, std::tuple{14, 4, 0x0000FFu}}) {
    const uint32_t V = B.GetPixColor(X, Y);
    for (int Sh = 0; Sh < 24; Sh += 8) EXPECT_NEAR(int(V >> Sh & 255), int(C >> Sh & 255), 24) << X;
  }
  QDir(QString::fromStdString(Dir)).removeRecursively();
}

// ---- pixels and masks ----

TEST(RasterPixels, WritesKeepTheNeighboursAndRefuseWideValues) {
  for (uint8_t Type : {N_rtBArray, N_rtBitmap}) {
    for (uint8_t Fmt : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
      SCOPED_TRACE(testing::Message() << int(Type) << " " << int(Fmt));
      const int32_t Bits = N_BitCountOfPixFmt(Fmt);
      // Shifting a 32-bit one by 32 is undefined, so that width gets its own value. At 4 bits the
      // largest value is 15.
      const uint32_t Max = Bits >= 32 ? 0xFFFFFFFFu : (1u << Bits) - 1;
      auto R = NewRaster(Type, Fmt, 11, 2);
      for (int32_t x = 0; x < 11; ++x) R->SetPixValue(x, 1, Max);
      // At 4 bits pixels 4 and 5 share a byte, at 1 bit pixels 0 to 7 do; clearing one must leave
      // the others at Max. Row 0 is never written and must still read zero.
      R->SetPixValue(5, 1, 0);
      for (int32_t x = 0; x < 11; ++x) {
        // QImage storage at 32 bits gives back three bytes, so 0xFFFFFFFF returns as 0xFFFFFF.
        const uint32_t Want = x == 5 ? 0 : Type == N_rtBitmap && Fmt == pf32bit ? 0xFFFFFF : Max;
        EXPECT_EQ(R->GetPixValue(x, 1), Want) << x;
        EXPECT_EQ(R->GetPixValue(x, 0), 0u) << x;
      }
      // Every uint32_t fits 32 bits, and Max + 1 would wrap to 0, so there is no value to refuse.
      if (Bits < 32) {
        EXPECT_THROW(R->SetPixValue(0, 0, Max + 1), p3::ERangeError);
      }
      // Column 11 and row 2 are the first ones outside an 11 x 2 picture.
      EXPECT_THROW(R->GetPixValue(11, 0), p3::ERangeError);
      EXPECT_THROW(R->SetPixValue(0, 2, 0), p3::ERangeError);
    }
  }
}

TEST(RasterPixels, MaskOnGreenBlackensAndSetsBitsMostSignificantFirst) {
  auto R = NewRaster(N_rtBArray, pf24bit, 10, 2, 0, kGreen);
  for (int32_t x = 0; x < 10; ++x) R->SetPixValue(x, 0, 0x123456);
  for (int32_t x : {0, 3, 9}) R->SetPixValue(x, 0, 0x00FF00);  // green: the same blue-first
  R->SetPixValue(4, 1, 0x00FF00);
  // Needs the pixels in place: it compares them with RTranspColor, sets a mask bit for those that
  // match and writes zero over them.
  R->PrepMask();
  ASSERT_NE(R->MaskPtr, nullptr);
  EXPECT_EQ(R->MaskRowBytes, 2);
  EXPECT_EQ(R->MaskRowSize, 4);
  // Pixel x sets 0x80 >> (x % 8) in byte x / 8: pixels 0 and 3 give 0x80 + 0x10 = 0x90. Ten bits
  // take 2 bytes, and rows are padded to 4, so row 1 starts at MaskPtr[4].
  EXPECT_EQ(R->MaskPtr[0], 0x90);  // pixels 0 and 3
  EXPECT_EQ(R->MaskPtr[1], 0x40);  // pixel 9
  EXPECT_EQ(R->MaskPtr[4], 0x08);  // row 1, pixel 4
  for (int32_t x = 0; x < 10; ++x)
    EXPECT_EQ(R->GetPixValue(x, 0), (x == 0 || x == 3 || x == 9) ? 0u : 0x123456u) << x;
  // On a palette raster the mask is the palette index of the colour.
  auto P = NewRaster(N_rtBArray, pf8bit, 2, 2, 3, kBlue);
  // Blue stands at 1 and 2; the first match is the one kept.
  const int32_t Pal[] = {kRed, kBlue, kBlue};
  P->SetPalette(Pal, 3);
  P->PrepMask();
  EXPECT_EQ(P->RR.RTranspIndex, 1);
  auto Q = NewRaster(N_rtBArray, pf8bit, 2, 2, 3, kWhite);
  Q->SetPalette(Pal, 3);
  // White is not in the palette, so both the index and the colour are reset to -1 and the raster
  // is no longer transparent.
  Q->PrepMask();
  EXPECT_EQ(Q->RR.RTranspIndex, -1);
  EXPECT_EQ(Q->RR.RTranspColor, -1);
}

TEST(RasterStorage, CopiesOwnTheirPixelsAndSharedDescriptionsShare) {
  for (uint8_t Type : {N_rtBArray, N_rtRArray, N_rtBitmap}) {
    SCOPED_TRACE(int(Type));
    auto A = NewRaster(Type, pf8bit, 4, 4, 3, kBlue);
    const int32_t Pal[] = {kRed, kGreen, kBlue};
    A->SetPalette(Pal, 3);
    A->SetPixValue(1, 1, 2);
    A->RR.RResX = 300;
    // The result belongs to the caller. Type 0 keeps the source's storage type; another value
    // converts it.
    std::unique_ptr<TN_RasterObj> C(A->CreateCopy(0));
    EXPECT_EQ(C->RR.RType, Type);
    EXPECT_EQ(C->RR.RResX, 0);  // the resolution stays behind
    EXPECT_EQ(C->RR.RPalSize, 3);
    // Index 2 is kBlue, which reads as 0x0000FF because GetPixColor answers blue-first.
    EXPECT_EQ(C->GetPixColor(1, 1), 0x0000FFu);
    C->SetPixValue(1, 1, 0);
    EXPECT_EQ(A->GetPixValue(1, 1), 2u);
    if (Type == N_rtBitmap) {
      // Copying a QImage normally shares its pixels until one side writes, so the copy must
      // already have been given its own buffer.
      EXPECT_NE(C->RR.RBitmap.constBits(), A->RR.RBitmap.constBits());
    }
    std::unique_ptr<TN_RasterObj> T(A->CreateCopy(N_rtBArray));
    EXPECT_EQ(T->RR.RType, N_rtBArray);
    EXPECT_EQ(T->GetPixValue(1, 1), 2u);
  }
  // A raster made from another's description shares the pixel arrays.
  auto A = NewRaster(N_rtBArray, pf24bit, 3, 3);
  TN_RasterObj S(A->RR);
  S.SetPixValue(2, 2, 0xABCDEF);
  EXPECT_EQ(A->GetPixValue(2, 2), 0xABCDEFu);
}

TEST(RasterStorage, AnExternalRasterReadsAndWritesTheCanvas) {
  DrawTarget K(6, 4, kWhite);
  K.C->SetBrushAttribs(kRed);
  K.C->FillPixRect({0, 0, 5, 0});  // the top row
  // Takes its size and format from the canvas and works on the canvas pixels directly, with its
  // own row order: raster row 3 is canvas row 0.
  TN_RasterObj R(*K.C);
  EXPECT_EQ(R.RR.RType, N_rtExternal);
  EXPECT_EQ(R.RR.RWidth, 6);
  EXPECT_EQ(R.RR.RPixFmt, pf32bit);
  EXPECT_EQ(R.GetPixColor(0, 3), 0xFF0000u);  // red, blue-first, the top row last
  EXPECT_EQ(R.GetPixColor(0, 2), 0xFFFFFFu);
  R.SetPixValue(2, 0, 0x00FF00);
  // Raster row 0 is the bottom of the 4-row canvas, so the pixel written at (2, 0) shows at (2,
  // 3).
  EXPECT_EQ(K.At(2, 3), kGreen);
  const std::string F = R.SaveToBMPBytes();
  TN_RasterObj B(N_rtBArray);
  ASSERT_TRUE(B.LoadFromBMPBytes(U8(F), int64_t(F.size())));
  EXPECT_EQ(B.GetPixValue(0, 3), 0xFF0000u);
  EXPECT_EQ(B.GetPixValue(2, 0), 0x00FF00u);
  EXPECT_FALSE(R.LoadFromBMPBytes(U8(F), int64_t(F.size())));  // the canvas keeps its raster
}

// ---- palette and code rasters ----

TEST(RasterCodes, PaletteRasterInOrderOfFirstAppearanceUpTo256Colours) {
  auto A = NewRaster(N_rtBArray, pf24bit, 3, 2);
  // V[0] is raster row 0, the bottom row. The palette order expected below proves that the scan
  // starts there; from the top, 0x333333 would come first.
  const uint32_t V[2][3] = {{0x111111, 0x222222, 0x111111}, {0x333333, 0x111111, 0x222222}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) A->SetPixValue(x, y, V[y][x]);
  std::unique_ptr<TN_RasterObj> P(A->CreatePalRaster(N_rtRArray));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->RR.RType, N_rtRArray);
  EXPECT_EQ(P->RR.RPixFmt, pf8bit);
  ASSERT_EQ(P->RR.RPalSize, 3);
  EXPECT_EQ(std::vector<uint32_t>(P->PalPtr, P->PalPtr + 3), (std::vector<uint32_t>{0x111111, 0x222222, 0x333333}));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(P->GetPixColor(x, y), V[y][x]);

  for (int32_t Colours : {256, 257}) {
    auto B = NewRaster(N_rtBArray, pf32bit, 16, 17);
    // The 272 pixels give exactly Colours different values, the last one filling the rest. The
    // 257th is 0x1010100, whose low three bytes still differ from all the greys before it.
    for (int32_t i = 0; i < 16 * 17; ++i) B->SetPixValue(i % 16, i / 16, uint32_t(std::min(i, Colours - 1)) * 0x10101u);
    std::unique_ptr<TN_RasterObj> Q(B->CreatePalRaster(N_rtBArray));
    // Too many colours are answered with a null pointer, not with an exception.
    EXPECT_EQ(Q != nullptr, Colours == 256);
  }
}

TEST(RasterCodes, CodeRasterPaletteCodesAndRepainting) {
  const int32_t Obj[] = {kRed, kGreen};
  // White comes after the end mark, so it must be treated as unknown, not as another colour.
  const int32_t Other[] = {kBlue, -1, kWhite};  // the list ends at -1
  for (uint8_t Fmt : {pf24bit, pf32bit}) {
    SCOPED_TRACE(int(Fmt));
    auto A = NewRaster(N_rtBArray, Fmt, 5, 1, 0, 0x808080);
    const uint32_t Src[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x0000FF};  // blue-first: blue, green, red ...
    for (int32_t x = 0; x < 5; ++x) A->SetPixValue(x, 0, Src[x]);
    // The two colours go to palette entries 255 and 254, in that order, with red in the low byte:
    // 0x0000FF shows up as 0xFF0000 in PalPtr[255]. The last argument is the flags.
    std::unique_ptr<TN_RasterObj> C(A->CreateCodeRaster(N_rtBArray, Obj, 2, Other, 3, 0x0000FF, 0x00FF00, 0));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->RR.RPixFmt, pf8bit);
    EXPECT_EQ(C->RR.RPalSize, 256);
    EXPECT_EQ(C->RR.RTranspIndex, 255);
    EXPECT_EQ(C->RR.RTranspColor, 0x808080);
    EXPECT_EQ(C->PalPtr[0], 0u);
    EXPECT_EQ(C->PalPtr[7], 7u);
    EXPECT_EQ(C->PalPtr[253], 253u);
    EXPECT_EQ(C->PalPtr[254], 0x00FF00u);
    EXPECT_EQ(C->PalPtr[255], 0xFF0000u);
    // Blue is another colour (254), green object 1, red object 0, white
    // unknown (255); the object colours are repainted grey.
    const uint32_t Codes[] = {254, 1, 0, 255, 254};
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(C->GetPixValue(x, 0), Codes[x]) << x;
    // The object pixels take the source's transparent colour, 0x808080; those coded 254 or 255
    // keep theirs.
    const uint32_t After[] = {0x0000FF, 0x808080, 0x808080, 0xFFFFFF, 0x0000FF};
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(A->GetPixValue(x, 0), After[x]) << x;
    // Flag 1 leaves the source alone.
    auto B = NewRaster(N_rtBArray, Fmt, 5, 1, 0, 0x808080);
    for (int32_t x = 0; x < 5; ++x) B->SetPixValue(x, 0, Src[x]);
    std::unique_ptr<TN_RasterObj> D(B->CreateCodeRaster(N_rtBArray, Obj, 2, nullptr, 0, 0, 0, 1));
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(B->GetPixValue(x, 0), Src[x]);
    EXPECT_EQ(D->GetPixValue(0, 0), 255u);  // no other colours: blue is unknown
  }
  // Palette sources repaint with their transparent index, or give nothing
  // without one; a 16-bit source is not done.
  auto P = NewRaster(N_rtBArray, pf8bit, 3, 1, 3, kWhite);
  const int32_t Pal[] = {kRed, kWhite, kGreen};
  P->SetPalette(Pal, 3);
  P->SetPixValue(0, 0, 0);
  P->SetPixValue(1, 0, 1);
  P->SetPixValue(2, 0, 2);
  // PrepMask has not run, so the transparent colour has no palette index yet and there is nothing
  // to repaint with.
  std::unique_ptr<TN_RasterObj> None(P->CreateCodeRaster(N_rtBArray, Obj, 2, nullptr, 0, 0, 0, 0));
  EXPECT_EQ(None, nullptr);
  // Looks up white in the palette and sets RTranspIndex to 1, which makes the same call succeed
  // below.
  P->PrepMask();
  ASSERT_EQ(P->RR.RTranspIndex, 1);
  std::unique_ptr<TN_RasterObj> C(P->CreateCodeRaster(N_rtBArray, Obj, 2, nullptr, 0, 0, 0, 0));
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->GetPixValue(0, 0), 0u);
  EXPECT_EQ(C->GetPixValue(1, 0), 255u);
  EXPECT_EQ(C->GetPixValue(2, 0), 1u);
  // Pixels 0 and 2 matched object colours and now hold the transparent index; the codes above were
  // taken from what they held before.
  EXPECT_EQ(P->GetPixValue(0, 0), 1u);
  EXPECT_EQ(P->GetPixValue(2, 0), 1u);
  auto S = NewRaster(N_rtBArray, pf16bit, 2, 2, 0, kWhite);
  try {
    // The delete frees the result in case the call returns instead of throwing.
    delete S->CreateCodeRaster(N_rtBArray, Obj, 2, nullptr, 0, 0, 0, 0);
    ADD_FAILURE() << "no assertion";
  } catch (const p3::EAssertionFailed& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Not implemented!", 0), 0u);
  }
}

TEST(RasterCodes, OneCodeRunsWithTheirExtendedEnds) {
  struct Case {
    const char* Name;
    std::vector<std::vector<uint8_t>> Rows;  // top row first
    int32_t Special;
    std::vector<TN_OPCRow> Runs;
  };
  // After the code and a zero come the row, the first column, the two extended ends and the last
  // column. In 5 3 9 3 1 the first 3 covers column 1 alone; it extends left over 5 to 0 and right
  // over 9 and the equal 3 to column 3, where the lower 1 stops it. In the first case 255 is
  // bridged, so one run of code 1 covers columns 0 to 3.
  const std::vector<Case> Cases = {
      {"1 1 255 1 2", {{1, 1, 255, 1, 2}}, -1, {{1, 0, 0, 0, 0, 4, 3}, {2, 0, 0, 4, 4, 4, 4}}},
      {"special code stops the walk", {{2, 7, 2}}, 7, {{2, 0, 0, 0, 0, 0, 0}, {7, 0, 0, 1, 1, 1, 1}, {2, 0, 0, 2, 2, 2, 2}}},
      {"lower codes stop, higher pass", {{5, 3, 9, 3, 1}}, -1,
       {{5, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 1, 0, 3, 1}, {9, 0, 0, 2, 2, 2, 2}, {3, 0, 0, 3, 0, 3, 3}, {1, 0, 0, 4, 0, 4, 4}}},
      {"rows from the top", {{4, 4}, {254, 6}}, -1, {{4, 0, 0, 0, 0, 1, 1}, {6, 0, 1, 1, 0, 1, 1}}},
      {"a row of 254 and 255 has no run", {{254, 255, 254}}, -1, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const int32_t H = int32_t(C.Rows.size()), W = int32_t(C.Rows[0].size());
    auto R = NewRaster(N_rtBArray, pf8bit, W, H, 256);
    std::vector<int32_t> Pal(256);
    // The shift puts the code in the blue byte, so PalPtr[i] equals i, as in the palette
    // CreateCodeRaster makes.
    for (int32_t i = 0; i < 254; ++i) Pal[size_t(i)] = i << 16;  // code i, given as a COLORREF
    Pal[254] = kWhite;
    Pal[255] = 0x123456;
    R->SetPalette(Pal.data(), 256);
    // The case lists rows from the top, so row r goes to raster row H - 1 - r.
    for (int32_t r = 0; r < H; ++r)
      for (int32_t x = 0; x < W; ++x) R->SetPixValue(x, H - 1 - r, C.Rows[size_t(r)][size_t(x)]);
    TN_OPCRowArray Runs(3);  // what was there before is replaced
    EXPECT_EQ(R->CollectOPCRows(C.Special, Runs), int32_t(C.Runs.size()));
    EXPECT_EQ(Runs, C.Runs);
  }
}

// ---- GIF files ----

TEST(RasterGIF, TrueColourPicturesOfUpTo256ColoursSaveAsGIF) {
  const std::string Dir = TestDir("gif");
  for (int32_t Colours : {256, 257}) {
    auto A = NewRaster(N_rtBArray, pf24bit, 20, 13);
    // There are 260 pixels, enough for 257 colours. The factor is odd, so its products stay
    // different even after being cut to 24 bits.
    for (int32_t i = 0; i < 20 * 13; ++i) A->SetPixValue(i % 20, i / 20, uint32_t(std::min(i, Colours - 1)) * 0x10307u & 0xFFFFFF);
    const std::string File = Dir + "/c" + std::to_string(Colours) + ".gif";
    if (Colours == 257) {
      try {
        A->SaveToFile(File);
        ADD_FAILURE() << "saved";
      } catch (const p3::Exception& E) {
        EXPECT_STREQ(E.what(), "More than 256 colors, cannot convert to gif!");
      }
      // The colour count has to be refused before anything is left on disk.
      EXPECT_FALSE(p3::FileExists(File));
      continue;
    }
    A->SaveToFile(File);
    TN_RasterObj B(N_rtBArray);
    ASSERT_TRUE(B.LoadFromFile(File));
    EXPECT_EQ(B.RR.RPixFmt, pf8bit);
    // GIF loses nothing here: the colour behind each palette index must equal the original 24-bit
    // value.
    for (int32_t y = 0; y < 13; ++y)
      for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(B.GetPixColor(x, y), A->GetPixValue(x, y)) << x << "," << y;
  }
  QDir(QString::fromStdString(Dir)).removeRecursively();
}

TEST(RasterGIF, TransparentColourOfTheLoadedGIF) {
  p3test::EnsureGuiApp();
  const std::string File = std::string(P3_FIXTURES) + "/pict/transp89.gif";
  TGifFile G;
  G.LoadFromFile(File);
  // The expected colour and index are read through the codec itself, where sub-images count from
  // 1, so the raster is compared with a separate reading of the file.
  const int32_t FileColour = G.GetSubImage(1).GetTransparentColor();
  const int32_t FileIndex = G.GetSubImage(1).GetTransparentIndex();
  ASSERT_GE(FileIndex, 0);
  // Format 0 keeps what the file gives, and -2 asks for the file's own transparent colour.
  TN_RasterObj R(N_rtBArray, 0, -2, File);
  EXPECT_EQ(R.RR.RTranspColor, FileColour);
  EXPECT_EQ(R.RR.RPixFmt, pf8bit);
  ASSERT_GE(R.RR.RTranspIndex, 0);
  EXPECT_EQ(R.PalPtr[R.RR.RTranspIndex], BlueFirst(FileColour));
  // The one transparent point of the picture, (12, 5) from the top.
  EXPECT_EQ(int32_t(R.GetPixValue(12, 11 - 5)), R.RR.RTranspIndex);
  // An ordinary pixel as a counter-check; without it, a picture made entirely of the transparent
  // index would pass.
  EXPECT_NE(int32_t(R.GetPixValue(3, 11 - 3)), R.RR.RTranspIndex);
  // Without -2 nothing is transparent.
  TN_RasterObj Plain(N_rtBArray, 0, -1, File);
  EXPECT_EQ(Plain.RR.RTranspColor, -1);
  EXPECT_EQ(Plain.RR.RTranspIndex, -1);

  DrawTarget K(20, 16, kBlue);
  // Negative right and bottom corners mean natural size for the target and the whole picture for
  // the source. The blue canvas shows wherever nothing is drawn.
  R.Draw(K.C->Device(), {0, 0, -1, -1}, 0, 1, {0, 0, -1, -1});
  EXPECT_EQ(K.At(12, 5), kBlue);   // under the transparent pixel
  EXPECT_EQ(K.At(3, 3), 0);        // black square
  EXPECT_EQ(K.At(0, 0), kWhite);   // white ground
  EXPECT_EQ(K.At(16, 0), kBlue);   // beside the picture
}

// ---- drawing ----

TEST(RasterDraw, ScaleCentreAndStretch) {
  auto A = NewRaster(N_rtBArray, pf24bit, 5, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) A->SetPixValue(x, y, 0xFF0000);  // red, blue-first
  struct Case {
    const char* Name;
    TRect Dst;
    int32_t Mode;
    float Scale;
    TRect Covered;
  };
  // Corners are inclusive. At scale 2, 5 x 4 becomes 10 x 8, so it ends at 19 and 17. Centring in
  // 15 x 10 leaves (15 - 5) / 2 = 5 columns on the left and (10 - 4) / 2 = 3 rows on top.
  const Case Cases[] = {
      {"natural size at scale 2", {10, 10, -1, -1}, 0, 2, {10, 10, 19, 17}},
      {"scale 0 stretches into the rect", {2, 3, 11, 5}, 1, 0, {2, 3, 11, 5}},
      {"centred at scale 1", {0, 0, 14, 9}, 1, 1, {5, 3, 9, 6}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A fresh canvas for each case, so nothing drawn by an earlier one can count as covered.
    DrawTarget K(30, 25, kWhite);
    A->Draw(K.C->Device(), C.Dst, C.Mode, C.Scale, {0, 0, -1, -1});
    for (int32_t y = 0; y < 25; ++y)
      for (int32_t x = 0; x < 30; ++x) {
        const bool In = x >= C.Covered.Left && x <= C.Covered.Right && y >= C.Covered.Top && y <= C.Covered.Bottom;
        ASSERT_EQ(K.At(x, y), In ? kRed : kWhite) << x << "," << y;
      }
  }
}

TEST(RasterDraw, TilesStartAtTheOrigin) {
  auto T = NewRaster(N_rtBArray, pf24bit, 10, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) T->SetPixValue(x, y, 0x0000FF);  // blue, blue-first
  T->SetPixValue(0, 9, 0x00FF00);                                     // the tile's top-left pixel green
  DrawTarget K(40, 20, kWhite);
  T->Draw(K.C->Device(), {7, 3, 25, 5}, 2, 1, {0, 0, -1, -1});
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      // Mode 2 lays whole tiles from the canvas origin, not from (7, 3). Reaching column 25 and
      // row 5 takes three tiles across and one down, so columns 0 to 29 and rows 0 to 9 are
      // covered, with green at x = 0, 10 and 20.
      const int32_t Want = x >= 30 || y >= 10 ? kWhite : x % 10 == 0 && y == 0 ? kGreen : kBlue;
      ASSERT_EQ(K.At(x, y), Want) << x << "," << y;
    }
}

TEST(RasterDraw, TransparentPixelsLeaveTheDestination) {
  // A 4 x 3 picture whose pixels (1, 0) and (3, 2) (from the top) have the
  // transparent colour; the others are red.
  auto Pixel = [](int32_t X, int32_t Y) { return (X == 1 && Y == 0) || (X == 3 && Y == 2); };
  auto True = NewRaster(N_rtBArray, pf32bit, 4, 3, 0, kGreen);
  auto Pal = NewRaster(N_rtRArray, pf4bit, 4, 3, 2, kGreen);
  const int32_t Colours[] = {kRed, kGreen};
  Pal->SetPalette(Colours, 2);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      // Pixel counts rows from the top, so they are turned over with 2 - y for the raster.
      True->SetPixValue(x, 2 - y, Pixel(x, y) ? 0x00FF00 : 0xFF0000);
      Pal->SetPixValue(x, 2 - y, Pixel(x, y) ? 1 : 0);
    }
  // Must follow the pixel writes: on the true-colour raster it builds the mask from the pixels,
  // and on the palette raster it finds the index of green.
  True->PrepMask();
  Pal->PrepMask();
  ASSERT_EQ(Pal->RR.RTranspIndex, 1);
  for (TN_RasterObj* R : {True.get(), Pal.get()}) {
    for (float Scale : {1.0f, 3.0f}) {
      SCOPED_TRACE(testing::Message() << "format " << int(R->RR.RPixFmt) << " scale " << Scale);
      DrawTarget K(20, 12, kBlue);
      R->Draw(K.C->Device(), {2, 1, -1, -1}, 0, Scale, {0, 0, -1, -1});
      const int32_t S = int32_t(Scale);
      for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x) {
          // Integer division rounds toward zero, so x = 1 at scale 3 also gives Px = 0; that is
          // why In tests x >= 2 and y >= 1 as well. At scale 3 the transparent pixel (1, 0) is the
          // block of columns 5 to 7 and rows 1 to 3.
          const int32_t Px = (x - 2) / S, Py = (y - 1) / S;
          const bool In = x >= 2 && y >= 1 && Px < 4 && Py < 3;
          ASSERT_EQ(K.At(x, y), In && !Pixel(Px, Py) ? kRed : kBlue) << x << "," << y;
        }
    }
  }
}

TEST(RasterQImage, PicturesPassThroughQImagesWithTheirPalettes) {
  p3test::EnsureGuiApp();
  for (uint8_t Fmt : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(Fmt));
    const int32_t Bits = N_BitCountOfPixFmt(Fmt);
    // The palette formats get a full palette of 2, 16 or 256 colours, so any pattern value is a
    // valid index.
    const int32_t PalSize = Bits <= 8 ? 1 << Bits : 0;
    auto A = NewRaster(N_rtBArray, Fmt, 9, 5, PalSize);
    std::vector<int32_t> Pal;
    for (int32_t i = 0; i < PalSize; ++i) Pal.push_back(int32_t(uint32_t(i) * 0x050301u & 0xFFFFFF));
    A->SetPalette(Pal.data(), PalSize);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) A->SetPixValue(x, y, Pattern(x, y, Bits));
    const QImage B = A->CreateTBitmap();
    ASSERT_FALSE(B.isNull());
    // Row r of the QImage is raster row height - 1 - r.
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        const uint32_t C = Fmt == pf16bit ? 0 : A->GetPixColor(x, y);
        if (Fmt != pf16bit) {
          // pixel() also returns an alpha byte, which the mask removes. For 16 bits this direct
          // check is skipped and the round trip below is what counts.
          ASSERT_EQ(B.pixel(x, 4 - y) & 0xFFFFFF, C) << x << "," << y;
        }
      }
    TN_RasterObj Back(N_rtBArray);
    Back.SetFromTBitmap(B, 0);
    // The 4-bit picture comes back with 8 bits per pixel but still with its 16 colours.
    const uint8_t Want = Fmt == pf4bit ? pf8bit : Fmt;  // a QImage has no 4-bit form
    EXPECT_EQ(Back.RR.RPixFmt, Want);
    EXPECT_EQ(Back.RR.RPalSize, PalSize);
    // Colours are compared, not stored values, so the check holds for the picture whose bit count
    // changed too.
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(Back.GetPixColor(x, y), A->GetPixColor(x, y)) << x << "," << y;
  }
}

}  // namespace
