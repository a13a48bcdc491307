// Gap sizes (every mode, and gaps adding up to the free length), picture
// size completion and the export-parameter overlays.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <vector>

#include "base/layout_sizes.h"

namespace {
using NLayoutSizes = HeapLeakCheck;
}  // namespace

TEST_F(NLayoutSizes, GapSizes) {
  struct Case { int32_t mode, len, items; std::vector<int32_t> gaps; };
  const Case cases[] = {
      {4, 10, 3, {2, 3, 2}},   // L div (N+1) before, the rest spread
      {3, 10, 1, {0}},         // no gap between a single item
      {3, 10, 3, {0, 5, 5}},   // only between the items
      {3, 10, 4, {0, 4, 3, 3}},
      {1, 11, 3, {5, 0, 0}},   // centred
      {2, 11, 3, {11, 0, 0}},  // all before
      {0, 11, 3, {0, 0, 0}},
      {4, 0, 3, {0, 0, 0}},    // nothing to share
      {4, -5, 3, {0, 0, 0}},
      {4, 12, 3, {3, 3, 3}},   // divides evenly
      {5, 9, 2, {0, 3}},    // other modes: G = N + 1, nothing before the first item
  };
  for (const Case& c : cases) {
    TN_GapParams p{c.mode, c.len, c.items};
    std::vector<int32_t> got;
    for (int32_t i = 0; i < c.items; ++i) got.push_back(N_GetGapSize(p, i));
    EXPECT_EQ(got, c.gaps) << "mode " << c.mode << " len " << c.len << " items " << c.items;
    EXPECT_EQ(N_GetGapSize(p, c.items), 0);  // no gap at or beyond the item count
  }
  EXPECT_EQ(N_GetGapSize(TN_GapParams{4, 10, 0}, 0), 0);
}

TEST_F(NLayoutSizes, GapsBetweenItemsAddUpToTheFreeLength) {
  // Mode 3: the N-1 gaps between items share out the whole length.
  for (int32_t n = 2; n < 30; ++n)
    for (int32_t len = 1; len < 100; len += 7) {
      TN_GapParams p{3, len, n};
      int32_t sum = 0;
      for (int32_t i = 1; i < n; ++i) {
        int32_t g = N_GetGapSize(p, i);
        EXPECT_GE(g, len / (n - 1));
        EXPECT_LE(g, len / (n - 1) + 1);
        sum += g;
      }
      EXPECT_LE(sum, len) << n << " " << len;
    }
}

TEST_F(NLayoutSizes, PictureSize) {
  struct Case {
    TPoint pix; TFPoint mm; TFPoint dpi;
    TPoint wantPix; TFPoint wantMm; TFPoint wantDpi;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, {0, 0}, {283, 283}, {100, 100}, {float(283 * 25.4 / 100), float(283 * 25.4 / 100)}},
      // pixels from millimetres and a given resolution
      {{0, 0}, {254, 127}, {100, 200}, {1000, 1000}, {254, 127}, {100, 200}},
      // whole millimetres from pixels
      {{300, 150}, {0, 0}, {300, 150}, {300, 150}, {25, 25}, {300, 150}},
      // resolution from pixels and millimetres
      {{1000, 500}, {254, 254}, {0, 0}, {1000, 500}, {254, 254}, {100, 50}},
  };
  for (const Case& c : cases) {
    TPoint pix = c.pix;
    TFPoint mm = c.mm, dpi = c.dpi;
    N_CalcPixMmDPI(pix, mm, dpi);
    EXPECT_EQ(pix.X, c.wantPix.X);
    EXPECT_EQ(pix.Y, c.wantPix.Y);
    EXPECT_FLOAT_EQ(mm.X, c.wantMm.X);
    EXPECT_FLOAT_EQ(mm.Y, c.wantMm.Y);
    EXPECT_FLOAT_EQ(dpi.X, c.wantDpi.X);
    EXPECT_FLOAT_EQ(dpi.Y, c.wantDpi.Y);
  }
  // A zero millimetre size cannot give a resolution: the stand-in 72 stays.
  TPoint pix{100, 0};
  TFPoint mm{0, 0}, dpi{0, 0};
  N_CalcPixMmDPI(pix, mm, dpi);
  EXPECT_FLOAT_EQ(mm.X, 35);  // 100 * 25.4 / 72 = 35.28
  EXPECT_EQ(mm.Y, 0);
  EXPECT_FLOAT_EQ(dpi.Y, 72);
}

namespace {

// A record in which every field differs from the "not given" value of the
// overlay and from the target's.
TN_ImageFilePar FullImagePar() {
  TN_ImageFilePar p;
  p.IFPFormat = N_fmtJPEG;
  p.IFPPixFmt = 3;
  p.IFPSizePix[0] = 640;
  p.IFPSizePix[1] = 480;
  p.IFPSizeMm[0] = 50;
  p.IFPSizeMm[1] = 40;
  p.IFPResDPI[0] = 150;
  p.IFPResDPI[1] = 120;
  p.IFPTranspColor = 0x00FF00;
  p.IFPJPEGQuality = 75;
  p.IFPExpFlags = 0x10;
  p.IFPPixRect[0] = 1;
  p.IFPPixRect[1] = 2;
  p.IFPPixRect[2] = 3;
  p.IFPPixRect[3] = 4;
  return p;
}

}  // namespace

// Each "not given" value leaves the target's field (and the fields that go
// with it); a given one brings them all.
TEST_F(NLayoutSizes, ImageParOverlayCopiesOnlyGivenFields) {
  TN_ImageFilePar empty;
  empty.IFPFormat = N_fmtOther;
  empty.IFPJPEGQuality = 0;
  // Height and pixel rectangle without a width are not given.
  empty.IFPSizePix[1] = 99;
  empty.IFPPixRect[2] = 99;
  empty.IFPSizeMm[1] = 99;
  empty.IFPResDPI[1] = 99;
  TN_ImageFilePar dst = FullImagePar();
  N_CopyImageFileParFields(empty, dst);
  const TN_ImageFilePar want = FullImagePar();
  EXPECT_EQ(dst.IFPFormat, want.IFPFormat);
  EXPECT_EQ(dst.IFPPixFmt, want.IFPPixFmt);
  EXPECT_EQ(dst.IFPSizePix[1], 480);
  EXPECT_EQ(dst.IFPPixRect[2], 3);
  EXPECT_EQ(dst.IFPSizeMm[1], 40);
  EXPECT_EQ(dst.IFPResDPI[1], 120);
  EXPECT_EQ(dst.IFPTranspColor, want.IFPTranspColor);
  EXPECT_EQ(dst.IFPJPEGQuality, 75);
  EXPECT_EQ(dst.IFPExpFlags, 0x10);

  TN_ImageFilePar given = FullImagePar(), target;
  target.IFPFormat = N_fmtBMP;
  N_CopyImageFileParFields(given, target);
  EXPECT_EQ(target.IFPFormat, N_fmtJPEG);
  EXPECT_EQ(target.IFPPixFmt, 3);
  EXPECT_EQ(target.IFPSizePix[0], 640);
  EXPECT_EQ(target.IFPSizePix[1], 480);
  EXPECT_EQ(target.IFPPixRect[0], 1);
  EXPECT_EQ(target.IFPPixRect[3], 4);
  EXPECT_EQ(target.IFPSizeMm[0], 50);
  EXPECT_EQ(target.IFPSizeMm[1], 40);
  EXPECT_EQ(target.IFPResDPI[0], 150);
  EXPECT_EQ(target.IFPResDPI[1], 120);
  EXPECT_EQ(target.IFPTranspColor, 0x00FF00);
  EXPECT_EQ(target.IFPJPEGQuality, 75);
  EXPECT_EQ(target.IFPExpFlags, 0x10);
  // Format 0 (by extension) is given; -1 as colour is not.
  TN_ImageFilePar byExt;
  byExt.IFPFormat = 0;
  N_CopyImageFileParFields(byExt, target);
  EXPECT_EQ(target.IFPFormat, 0);
  EXPECT_EQ(target.IFPTranspColor, 0x00FF00);
}

TEST_F(NLayoutSizes, TextParOverlayCopiesNonEmptyFields) {
  TN_TextFilePar dst{80, 1, "a", "b", 5, "c"};
  N_CopyTextFileParFields(TN_TextFilePar{}, dst);
  EXPECT_EQ(dst.TFPLineWidth, 80);
  EXPECT_EQ(dst.TFPMode, 1);
  EXPECT_EQ(dst.TFPText1, "a");
  EXPECT_EQ(dst.TFPText2, "b");
  EXPECT_EQ(dst.TFPValue, 5);
  EXPECT_EQ(dst.TFPText3, "c");
  N_CopyTextFileParFields(TN_TextFilePar{0, 2, "", "y", 0, "z"}, dst);
  EXPECT_EQ(dst.TFPLineWidth, 80);
  EXPECT_EQ(dst.TFPMode, 2);
  EXPECT_EQ(dst.TFPText1, "a");
  EXPECT_EQ(dst.TFPText2, "y");
  EXPECT_EQ(dst.TFPValue, 5);
  EXPECT_EQ(dst.TFPText3, "z");
  N_CopyTextFileParFields(TN_TextFilePar{120, 0, "x", "", 7, ""}, dst);
  EXPECT_EQ(dst.TFPLineWidth, 120);
  EXPECT_EQ(dst.TFPText1, "x");
  EXPECT_EQ(dst.TFPValue, 7);
  EXPECT_EQ(dst.TFPText2, "y");
}
