// Colour paths: positions evenly and by colour distance, colours at
// positions (clamped), strided colours, colour scales.
#include <gtest/gtest.h>

#include "base/color_paths.h"

TEST(ColorPath, Cases) {
  // Red sits in the low byte and blue in the third, so a swap of channels shows up in the unequal
  // colours below.
  auto rgb = [](int r, int g, int b) { return int32_t(r | g << 8 | b << 16); };
  TK_ColorPath path;
  int32_t bw[] = {rgb(0, 0, 0), rgb(255, 255, 255)};
  K_BuildColorPath(path, bw, 2, 4, true);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].Pos, 0);
  EXPECT_EQ(path[1].Pos, 100);
  // Halfway between 0 and 255 is 127.5, and the fraction is dropped, not rounded up.
  EXPECT_EQ(K_ColorPathGetColor(path, 50), rgb(127, 127, 127));
  EXPECT_EQ(K_ColorPathGetColor(path, 100), rgb(255, 255, 255));
  EXPECT_EQ(K_ColorPathGetColor(path, 150), rgb(255, 255, 255));  // clamped
  EXPECT_EQ(K_ColorPathGetColor(path, -5), rgb(0, 0, 0));

  int32_t rgbPath[] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)};
  K_BuildColorPath(path, rgbPath, 3, 4, true);
  EXPECT_EQ(path[1].Pos, 50);
  EXPECT_EQ(K_ColorPathGetColor(path, 25), rgb(127, 127, 0));
  EXPECT_EQ(K_ColorPathGetColor(path, 75), rgb(0, 127, 127));
  // By distance: red-green and green-blue are equally far, red-red is 0.
  int32_t dist[] = {rgb(255, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255)};
  // The first step has length 0 and the second has all of it, so the middle point also lands at 0.
  // Two points then share a position, and reading there must still give red without dividing by
  // the empty gap.
  K_BuildColorPath(path, dist, 3, 4, false);
  EXPECT_EQ(path[1].Pos, 0);
  EXPECT_EQ(K_ColorPathGetColor(path, 0), rgb(255, 0, 0));
  EXPECT_EQ(K_ColorPathGetColor(path, 100), rgb(0, 0, 255));
  int32_t uneven[] = {rgb(0, 0, 0), rgb(30, 40, 0), rgb(30, 40, 120)};  // lengths 50 and 120
  K_BuildColorPath(path, uneven, 3, 4, false);
  EXPECT_NEAR(path[1].Pos, 100.0 * 50 / 170, 1e-9);

  // One colour, and equal colours by distance: the colour, not black.
  int32_t one[] = {rgb(10, 20, 30)};
  K_BuildColorPath(path, one, 1, 4, false);
  EXPECT_EQ(K_ColorPathGetColor(path, 60), rgb(10, 20, 30));
  int32_t same[] = {rgb(9, 9, 9), rgb(9, 9, 9), rgb(9, 9, 9)};
  K_BuildColorPath(path, same, 3, 4, false);
  // The total length is 0 here, so distance gives no proportions and the points fall back to even
  // spacing.
  EXPECT_EQ(path[1].Pos, 50);
  EXPECT_EQ(K_ColorPathGetColor(path, 70), rgb(9, 9, 9));
  // A count of 0 clears the earlier path, and reading from an empty path gives 0.
  K_BuildColorPath(path, one, 0, 4, false);
  EXPECT_EQ(K_ColorPathGetColor(path, 10), 0);

  // Colours read Step bytes apart.
  struct Rec {
    int32_t other, color;
  } recs[] = {{-1, rgb(0, 0, 0)}, {-1, rgb(0, 0, 200)}};
  // The pointer starts at the first color field and moves by the whole record. A step of 4 would
  // pick up the -1 in other as the second colour.
  K_BuildColorPath(path, &recs[0].color, 2, sizeof(Rec), true);
  EXPECT_EQ(K_ColorPathGetColor(path, 50), rgb(0, 0, 100));

  int32_t scale[3];
  int32_t two[] = {rgb(0, 100, 200), rgb(100, 200, 0)};
  K_BuildColorScale(two, 2, scale, 3, true);
  EXPECT_EQ(scale[0], two[0]);
  EXPECT_EQ(scale[1], rgb(50, 150, 100));
  EXPECT_EQ(scale[2], two[1]);

  double positions[] = {100, 0};
  int32_t out[2];
  K_BuildColorPath(path, two, 2, 4, true);
  // Given positions take the place of the range, whose two ends are both 0 here. They run
  // backwards, so the output colours come out swapped.
  K_ColorPathGetColors(path, out, 2, 4, 0, 0, positions);
  EXPECT_EQ(out[0], two[1]);
  EXPECT_EQ(out[1], two[0]);
  // A single colour is taken at the start of the range, and -20 is clamped to 0.
  K_ColorPathGetColors(path, out, 1, 4, -20, 50, nullptr);
  EXPECT_EQ(out[0], two[0]);
  // Two colours fall on the ends of the range, 50 and 200, and the second is clamped to 100.
  K_ColorPathGetColors(path, out, 2, 4, 50, 200, nullptr);
  EXPECT_EQ(out[0], rgb(50, 150, 100));
  EXPECT_EQ(out[1], two[1]);
}
