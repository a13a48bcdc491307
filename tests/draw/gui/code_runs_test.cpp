// Image maps over real code rasters: the runs a raster collects, merged by
// N_OPCRowsToCRects and painted in ascending code order, give every pixel
// of a code below 254 its own code (random rasters, fixed seeds, with
// blobs so that rectangles span several rows).
#include <gtest/gtest.h>

#include <random>

#include "draw/gui/raster_objects.h"
#include "draw/image_maps.h"

namespace {

TEST(CodeRuns, PaintedRectanglesGiveEveryPixelItsCode) {
  for (uint32_t Seed : {1u, 2u, 3u, 17u, 99u, 2026u}) {
    SCOPED_TRACE(Seed);
    std::mt19937 Gen(Seed);
    const int32_t W = 10 + int32_t(Gen() % 50), H = 10 + int32_t(Gen() % 40);
    const int32_t NCodes = 2 + int32_t(Gen() % 12);
    std::vector<uint8_t> Codes(size_t(W * H));
    // Background noise of few codes, then rectangular blobs of others.
    for (auto& c : Codes) c = uint8_t(Gen() % 5 == 0 ? 254 + Gen() % 2 : Gen() % NCodes);
    for (int b = 0; b < 15; ++b) {
      const int32_t X = int32_t(Gen() % W), Y = int32_t(Gen() % H), BW = 1 + int32_t(Gen() % 12),
                    BH = 1 + int32_t(Gen() % 12);
      const uint8_t C = uint8_t(Gen() % NCodes);
      for (int32_t y = Y; y < std::min(H, Y + BH); ++y)
        for (int32_t x = X; x < std::min(W, X + BW); ++x) Codes[size_t(y * W + x)] = C;
    }
    TN_RasterObj R(N_rtBArray);
    R.RR.RPixFmt = pf8bit;
    R.RR.RWidth = W;
    R.RR.RHeight = H;
    R.RR.RPalSize = 256;
    R.AllocPixels();
    std::vector<int32_t> Pal(256);
    for (int32_t i = 0; i < 254; ++i) Pal[size_t(i)] = i << 16;  // palette value i
    Pal[254] = 0xFFFFFF;
    Pal[255] = 0x123456;
    R.SetPalette(Pal.data(), 256);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) R.SetPixValue(x, H - 1 - y, Codes[size_t(y * W + x)]);

    TN_OPCRowArray Runs;
    const int32_t NRuns = R.CollectOPCRows(-1, Runs);
    TN_CRectArray Rects;
    const int32_t N = N_OPCRowsToCRects(Runs, NRuns, Rects);
    ASSERT_GT(N, 0);
    std::vector<int32_t> Painted(size_t(W * H), -1);
    int32_t Prev = -1;
    for (int32_t i = 0; i < N; ++i) {
      const TN_CRect& C = Rects[size_t(i)];
      ASSERT_GE(C.Color, Prev) << "rectangles come in ascending code order";
      Prev = C.Color;
      for (int32_t y = C.Rect.Top; y <= C.Rect.Bottom; ++y)
        for (int32_t x = C.Rect.Left; x <= C.Rect.Right; ++x) Painted[size_t(y * W + x)] = C.Color;
    }
    int32_t Multi = 0;
    for (int32_t i = 0; i < N; ++i) Multi += Rects[size_t(i)].Rect.Bottom > Rects[size_t(i)].Rect.Top;
    EXPECT_GT(Multi, 0) << "some rectangles span rows";
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        if (Codes[size_t(y * W + x)] < 254) {
          ASSERT_EQ(Painted[size_t(y * W + x)], Codes[size_t(y * W + x)]) << x << "," << y;
        }
  }
}

}  // namespace
