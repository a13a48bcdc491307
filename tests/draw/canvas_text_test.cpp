// Text placement on the recording device (a character is half the font's
// height wide): string positions and rectangles with shifts and angles,
// shifted pixel rectangles, strings at user points, characters along a line
// with one font each, and the size texts in LSU.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "draw/canvas.h"
#include "draw/recording_device.h"
#include "geo/layer_init.h"

namespace {

struct TextCanvas {
  TN_RecordingDevice* Rec;
  TN_OCanvas C;
  TextCanvas() : Rec(new TN_RecordingDevice), C(std::unique_ptr<TN_CanvasDevice>(Rec)) { N_InitGeoLayer(); }
  ~TextCanvas() { N_FreeGeoLayer(); }
};

TEST(CanvasText, StringPositions) {
  TextCanvas tc;
  tc.C.ShiftLSUPix = 2;
  // "abcd" without a font: 4 * 8 by 16 pixels.
  EXPECT_EQ(tc.C.GetStringSize("abcd"), (TPoint{32, 16}));
  EXPECT_EQ(tc.C.GetStringSize(""), (TPoint{0, 0}));
  struct Case {
    const char* Name;
    TN_StrPosParams R;
    const char* Text;
    TFPoint Expected;
  } cases[] = {
      {"empty text", {10, 20, 50, 50, 0}, "", {0, 0}},
      {"no shift", {10, 20, 0, 0, 30}, "abcd", {20, 40}},
      {"centred", {10, 20, 50, 50, 0}, "abcd", {4, 32}},
      {"right-bottom on the point", {10, 20, 100, 100, 0}, "abcd", {-12, 24}},
      {"angle 90 moves by (-SY, +SX)", {10, 20, 50, 50, 90}, "abcd", {12, 56}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFPoint p = tc.C.CalcStringPos(c.Text, &c.R);
    EXPECT_NEAR(p.X, c.Expected.X, 1e-4);
    EXPECT_NEAR(p.Y, c.Expected.Y, 1e-4);
  }
  const TFPoint p = tc.C.CalcStringPos("abcd", nullptr);
  EXPECT_EQ(p, (TFPoint{0, 0}));
}

TEST(CanvasText, StringRectangles) {
  TextCanvas tc;
  TN_StrPosParams r{5, 6, 0, 0, 0};
  TFPoint q;
  EXPECT_EQ(tc.C.CalcStringRect("abcd", {100, 200}, &r, &q), (TFRect{105, 206, 136, 221}));
  EXPECT_EQ(q, (TFPoint{105, 206}));
  r = {0, 0, 50, 100, 0};
  EXPECT_EQ(tc.C.CalcStringRect("abcd", {100, 200}, &r), (TFRect{84, 184, 115, 199}));
  EXPECT_EQ(tc.C.CalcStringRect("abcd", {100, 200}, nullptr), (TFRect{0, 0, 0, 0}));
  // -90 is stored as 270; the turned box is H wide and W high.
  r = {0, 0, 0, 0, -90};
  const TFRect e = tc.C.CalcStringRect("abcd", {100, 200}, &r, &q);
  EXPECT_EQ(r.SPAngle, 270);
  EXPECT_NEAR(e.Right - e.Left, 16, 1e-3);
  EXPECT_NEAR(e.Bottom - e.Top, 32, 1e-3);
  EXPECT_NEAR(e.Left, 84, 1e-3);  // turned clockwise: the text runs down from the corner
  EXPECT_NEAR(e.Top, 200, 1e-3);
  EXPECT_EQ(q, (TFPoint{100, 200}));

  tc.C.ShiftLSUPix = 1.5;
  EXPECT_EQ(tc.C.CalcShiftedPixRect({10, 20, 30, 40}, {1, -1, 3, 0.5f}), (TRect{12, 18, 34, 41}));
}

TEST(CanvasText, StringsAtUserPointsSetTheLastRect) {
  TextCanvas tc;
  tc.C.SetCoefsByRects({0, 0, 100, 100}, {0, 0, 99, 99}, 0);
  tc.C.ShiftLSUPix = 2;
  tc.Rec->Clear();
  tc.C.DrawUserString({20, 30}, {1, -1}, {0.5f, 1}, "abcd");
  // (20, 30) is pixel (20, 30); shift (2, -2); less half the width and the height.
  EXPECT_EQ(tc.C.LastStrRect, (TRect{6, 12, 38, 28}));
  EXPECT_EQ(tc.Rec->Calls, std::vector<std::string>{"TextOut 6 12 0 abcd"});
  tc.Rec->Clear();
  tc.C.DrawPixString({1, 1}, "");
  EXPECT_TRUE(tc.Rec->Calls.empty());
}

TEST(CanvasText, CharactersAlongALineGetAFontEachAndTheCallersStays) {
  TextCanvas tc;
  tc.C.SetCoefsByRects({0, 0, 100, 100}, {0, 0, 99, 99}, 0);
  LOGFONT lf;
  lf.lfHeight = -20;
  const int32_t own = tc.C.Device().CreateFont(lf);
  tc.C.SelectFont(own);
  const TDPoint line[2] = {{10, 90}, {10, 10}};  // upward on screen
  tc.Rec->Clear();
  const int32_t made = tc.Rec->FontsMade;
  tc.C.DrawUserStringAlongLine(line, 2, "abc");
  EXPECT_EQ(tc.Rec->FontsMade - made, 3);
  EXPECT_EQ(tc.Rec->FontsDeleted, 3);
  EXPECT_EQ(tc.Rec->Fonts.Selected(), own);
  EXPECT_EQ(tc.C.CurFontHandle, own);
  std::vector<std::string> texts, fonts;
  for (const std::string& s : tc.Rec->Calls) {
    if (s.rfind("TextOut", 0) == 0) texts.push_back(s.substr(s.rfind(' ') + 1));
    if (s.rfind("CreateFont", 0) == 0) fonts.push_back(s.substr(s.find(' ', 11)));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
  // Height kept, escapement a quarter turn (tenths of a degree).
  ASSERT_EQ(fonts.size(), 3u);
  for (const std::string& f : fonts) EXPECT_TRUE(f == " -20 900" || f == " -20 -900") << f;
  tc.Rec->Clear();
  tc.C.DrawUserStringAlongLine(line, 2, "");
  EXPECT_TRUE(tc.Rec->Calls.empty());
}

TEST(CanvasText, SizeTextsInLSU) {
  TextCanvas tc;
  tc.C.LineLSUPix = 2;
  struct Case {
    const char* Text;
    float Base;
    float Expected;
  } cases[] = {
      {"10mm", 12, 10 * 72 / 25.4f}, {"50%", 12, 6},  {"12px", 12, 6},   {"12", 7, 7},   {"12pt", 7, 7},
      {"   ", 7, 7},                 {"", 7, 7},      {" 7.5MM ", 1, 7.5f * 72 / 25.4f}, {"px", 9, 9},
      {"150 %", 10, 15},             {"3Px", 1, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_NEAR(N_SizeStrToLSU(tc.C, c.Text, c.Base), c.Expected, 1e-4);
  }
}

}  // namespace
