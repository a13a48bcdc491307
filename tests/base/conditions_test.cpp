// Name conditions with and/or/not, wildcard masks (backtracking, file-name
// mode) against a brute-force matcher, flags from names, combinations and
// set selection, colour paths and scales, text fitting and cell drawing on a
// fixed-width fake canvas, the message box's caption and kind, clipboard text.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/conditions.h"
#include "base/file_environment.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {
class Conditions : public ::testing::Test {
protected:
  void SetUp() override { K_AInit0(); }
};

// Reference matcher: plain recursion over the definition of the wildcards.
bool MaskRef(std::string_view t, std::string_view m) {
  if (m.empty()) return t.empty();
  if (m[0] == '*') return MaskRef(t, m.substr(1)) || (!t.empty() && MaskRef(t.substr(1), m));
  if (t.empty()) return false;
  return (m[0] == '?' || m[0] == t[0]) && MaskRef(t.substr(1), m.substr(1));
}
}  // namespace

TEST_F(Conditions, ConditionCases) {
  struct Case {
    std::string text, cond;
    bool expected;
  } cases[] = {
      {"xABCx", "not abc", false},
      {"xdefx", "abc or def", true},
      {"apple", "#A*", true},
      {"apple", "#a*", false},  // the text is upper-cased, the mask is not
      {"APPLE", ".Apple", true},
      {"apple", ".app", false},
      {"xxcxx", "a and b or c", true},
      {"xxcxx", "a b c", true},  // no operator: or
      {"ab", "a and b", true},
      {"a", "a and b", false},
      {"a", "a AND NOT b", true},
      {"a", "NOT a", false},
      {"a", "not not a", true},
      {"a", "", false},
      {"a,b", "\"a,b\"", true},
      {"x y", "\"x y\"", true},
      {"x y", "x,y", true},
      {"xay", "a and (", false},
      {"or", "or", true},  // an operator before any operand is a word
      {"b", "a or and", false},
      {"file.txt", "#*.TXT", true},
      {p3::Ru("файл"), p3::Ru("ФАЙЛ"), false},  // only Latin letters are folded
      {p3::Ru("файл"), p3::Ru(".ФАЙЛ"), false},
      {p3::Ru("ФАЙЛ"), p3::Ru("АЙ"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(K_CheckTextByCondition(c.text, c.cond), c.expected) << c.text << " / " << c.cond;
}

TEST(MatchMask, Cases) {
  struct Case {
    const char* text;
    const char* mask;
    bool fileMode;
    bool expected;
  } cases[] = {
      {"readme", "*.*", true, true},
      {"readme", "*.*", false, false},
      {"abc", "a?c", false, true},
      {"abcd", "a?c", false, false},
      {"", "*", false, true},
      {"anything", "*", false, true},
      {"", "?", false, false},
      {"a.txt.txt", "*.txt", false, true},
      {"a.txt.b.txt", "*.txt", false, true},  // backtracking
      {"aab", "*?b", false, true},
      {"abcbxd", "a*b?d", false, true},
      {"abcbd", "a*b?d", false, false},
      {"ABC", "abc", false, false},  // case-sensitive
      {"a.b", "*.", true, false},
      {"noext", "*.", true, true},
      {"x", "x*", false, true},
      {"mississippi", "m*iss*ppi", false, true},
      {"mississippi", "m*iss*ppx", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(K_MatchMask(c.text, c.mask, c.fileMode), c.expected) << c.text << " / " << c.mask;

  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string t, m;
    int tl = int(rng() % 8), ml = int(rng() % 6);
    for (int k = 0; k < tl; ++k) t += "ab"[rng() % 2];
    for (int k = 0; k < ml; ++k) m += "ab*?"[rng() % 4];
    ASSERT_EQ(K_MatchMask(t, m, false), MaskRef(t, m)) << t << " / " << m;
  }
}

TEST(SetFromNames, Cases) {
  const char* all = "K_sbmSkipFileLoad,K_sbmSkipFileSave,K_sbmSaveSPLSrc,K_sbmRecompileSPLSrc";
  EXPECT_EQ(K_SetFromNames("K_sbmSaveSPLSrc, k_sbmskipfileload", all), 5u);
  EXPECT_EQ(K_SetFromNames("Unknown K_sbmRecompileSPLSrc", all), 8u);
  EXPECT_EQ(K_SetFromNames("", all), 0u);
  std::string many;
  for (int i = 0; i < 34; ++i) many += "n" + std::to_string(i) + ",";
  EXPECT_EQ(K_SetFromNames("n33", many), 2u);  // index 33 gives bit 1
}

TEST(Combinations, CountAndBuild) {
  struct {
    int32_t n, k, count;
  } counts[] = {{5, 2, 10}, {5, 0, 1}, {5, 5, 1}, {33, 16, 1166803110}, {10, 3, 120}, {4, 5, 0}, {4, -1, 0}};
  for (auto& c : counts) EXPECT_EQ(K_CombinationsCount(c.n, c.k), c.count) << c.n << " " << c.k;
  EXPECT_THROW(K_CombinationsCount(34, 17), p3::ERangeError);

  uint8_t rows[6] = {};
  EXPECT_EQ(K_BuildCombinations(rows, 1, 4, 2), 6);
  EXPECT_EQ(std::vector<uint8_t>(rows, rows + 6), (std::vector<uint8_t>{0x03, 0x05, 0x09, 0x06, 0x0A, 0x0C}));

  // Every row has K bits, rows are distinct and in lexicographic order, for
  // several sizes; the count agrees.
  for (int n = 1; n <= 12; ++n)
    for (int k = 1; k <= n; ++k) {
      const int32_t rb = (n + 7) / 8, cnt = K_CombinationsCount(n, k);
      std::vector<uint8_t> d(size_t(cnt * rb + 1), 0);
      d.back() = 0xEE;  // guard
      ASSERT_EQ(K_BuildCombinations(d.data(), rb, n, k), cnt);
      EXPECT_EQ(d.back(), 0xEE);
      std::vector<std::vector<int>> prev;
      for (int r = 0; r < cnt; ++r) {
        std::vector<int> els;
        for (int e = 0; e < n; ++e)
          if (d[size_t(r * rb + e / 8)] >> (e % 8) & 1) els.push_back(e);
        ASSERT_EQ(int(els.size()), k);
        if (!prev.empty()) {
          ASSERT_LT(prev.back(), els);
        }
        prev.push_back(els);
      }
    }
  uint8_t small[4] = {};
  EXPECT_THROW(K_BuildCombinations(small, 1, 9, 2), p3::ERangeError);
  EXPECT_EQ(K_BuildCombinations(small, 1, 4, 0), 0);
}

TEST(Combinations, SelectSets) {
  // Sets over 10 elements, 2 bytes each.
  auto set = [](std::initializer_list<int> els) {
    std::vector<uint8_t> s(2, 0);
    for (int e : els) s[size_t(e / 8)] |= uint8_t(1 << (e % 8));
    return s;
  };
  std::vector<std::vector<uint8_t>> sets = {set({0, 1}), set({1, 9}), set({2, 3}), set({0, 9}), set({})};
  std::vector<uint8_t> packed;
  for (auto& s : sets) packed.insert(packed.end(), s.begin(), s.end());

  EXPECT_TRUE(K_SetNotContains(set({1}).data(), set({1, 9}).data(), 10));
  EXPECT_FALSE(K_SetNotContains(set({1, 9}).data(), set({9}).data(), 10));
  EXPECT_TRUE(K_SetDisjoint(set({1}).data(), set({9}).data(), 10));
  EXPECT_FALSE(K_SetDisjoint(set({1, 9}).data(), set({9}).data(), 10));

  struct {
    std::vector<std::vector<uint8_t>> conds;
    TK_SetTestFunc test;
    std::vector<int32_t> expected;
  } cases[] = {
      {{set({9})}, K_SetDisjoint, {0, 2, 4}},
      {{set({9}), set({0})}, K_SetDisjoint, {2, 4}},
      {{set({9})}, K_SetNotContains, {0, 2, 4}},
      {{}, K_SetDisjoint, {0, 1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> cp;
    for (auto& s : c.conds) cp.insert(cp.end(), s.begin(), s.end());
    std::vector<int32_t> out(sets.size(), -1);
    int32_t n = K_SelectSetsByCondition(out.data(), packed.data(), 2, int32_t(sets.size()), cp.data(), 2,
                                        int32_t(c.conds.size()), 10, c.test);
    out.resize(size_t(n));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ColorPath, Cases) {
  auto rgb = [](int r, int g, int b) { return int32_t(r | g << 8 | b << 16); };
  TK_ColorPath path;
  int32_t bw[] = {rgb(0, 0, 0), rgb(255, 255, 255)};
  K_BuildColorPath(path, bw, 2, 4, true);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].Pos, 0);
  EXPECT_EQ(path[1].Pos, 100);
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
  EXPECT_EQ(path[1].Pos, 50);
  EXPECT_EQ(K_ColorPathGetColor(path, 70), rgb(9, 9, 9));
  K_BuildColorPath(path, one, 0, 4, false);
  EXPECT_EQ(K_ColorPathGetColor(path, 10), 0);

  // Colours read Step bytes apart.
  struct Rec {
    int32_t other, color;
  } recs[] = {{-1, rgb(0, 0, 0)}, {-1, rgb(0, 0, 200)}};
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
  K_ColorPathGetColors(path, out, 2, 4, 0, 0, positions);
  EXPECT_EQ(out[0], two[1]);
  EXPECT_EQ(out[1], two[0]);
  K_ColorPathGetColors(path, out, 1, 4, -20, 50, nullptr);
  EXPECT_EQ(out[0], two[0]);
  K_ColorPathGetColors(path, out, 2, 4, 50, 200, nullptr);
  EXPECT_EQ(out[0], rgb(50, 150, 100));
  EXPECT_EQ(out[1], two[1]);
}

namespace {
// Every character 7 pixels wide, 12 high; records what is drawn.
class FakeCanvas : public TK_TextCanvas {
public:
  int32_t TextWidth(std::string_view t) override { return 7 * int32_t(t.size()); }
  int32_t TextHeight(std::string_view) override { return 12; }
  int32_t FontColor() override { return color; }
  void SetFontColor(int32_t c) override { color = c; colorsSeen.push_back(c); }
  uint8_t FontStyle() override { return style; }
  void SetFontStyle(uint8_t s) override { style = s; }
  void TextRect(const TRect&, int32_t x, int32_t y, std::string_view t) override {
    drawnX = x, drawnY = y, drawn = std::string(t), drawnColor = color, drawnStyle = style;
  }
  int32_t color = 0, drawnX = 0, drawnY = 0, drawnColor = 0;
  uint8_t style = 0, drawnStyle = 0;
  std::string drawn;
  std::vector<int32_t> colorsSeen;
};
}  // namespace

TEST(FitText, Cases) {
  FakeCanvas dc;
  struct {
    const char* text;
    const char* suffix;
    int32_t width;
    bool cut;
    const char* expected;
  } cases[] = {
      {"hello", "...", 35, false, "hello"},
      {"hello", "...", 34, false, "h..."},  // one pixel short: 1 char + "..." = 28
      {"hello", "...", 42, false, "hello"},
      {"hello world", "...", 56, false, "hello..."},
      {"hello", "...", 13, true, "."},
      {"hello", "...", 13, false, "..."},
      {"", "...", 0, false, ""},
  };
  for (auto& c : cases) EXPECT_EQ(K_FitText(dc, c.text, c.suffix, c.width, c.cut), c.expected) << c.text << c.width;
  for (int w = -3; w < 80; ++w) {
    int32_t n = K_GetFitCharCount(dc, "abcdefghij", w);
    EXPECT_EQ(n, w < 0 ? 0 : std::min(10, w / 7)) << w;
  }
}

TEST(FitText, DrawCellText) {
  FakeCanvas c;
  c.color = 0x111111;
  c.style = 0;
  TRect r{10, 20, 110, 60};  // 100 x 40
  struct {
    int h, v;
    int32_t x, y;
  } cases[] = {{1, 1, 14, 24}, {2, 2, 46, 34}, {3, 3, 110 - 28 - 4, 60 - 12 - 4}, {0, 9, 10, 20}};
  for (auto& k : cases) {
    K_DrawCellText("abcd", r, k.h, k.v, c, 4, 0xFF, 4);
    EXPECT_EQ(c.drawnX, k.x) << k.h;
    EXPECT_EQ(c.drawnY, k.y) << k.v;
    EXPECT_EQ(c.drawnColor, 0xFF);
    EXPECT_EQ(c.drawnStyle, 4);
    EXPECT_EQ(c.color, 0x111111);  // restored
    EXPECT_EQ(c.style, 0);
  }
  K_DrawCellText(std::string(30, 'x'), r, 1, 1, c, 4, -1, 255);
  EXPECT_EQ(c.drawn, std::string(10, 'x') + "...");  // 13 characters: 91 <= 92
  EXPECT_EQ(c.drawnColor, 0x111111);
}

TEST(ShowMessage, CaptionKindAndHelp) {
  struct Rec : p3::BatchMessageUi {
    std::string caption, text;
    p3::TMsgDlgType type = p3::mtCustom;
    p3::TMsgDlgButtons buttons = 0;
    int help = -2;
    int CaptionMessageDlg(std::string_view cap, std::string_view t, p3::TMsgDlgType ty, p3::TMsgDlgButtons b, int,
                          int h) override {
      caption = cap, text = t, type = ty, buttons = b, help = h;
      return p3::mrOk;
    }
  } ui;
  p3::ScopedMessageUi scope(ui);
  struct {
    int32_t kind;
    p3::TMsgDlgType type;
  } kinds[] = {{0, p3::mtInformation}, {1, p3::mtWarning}, {2, p3::mtError}, {7, p3::mtWarning}};
  for (auto& k : kinds) {
    K_ShowMessage("msg", "Cap", k.kind, -1);
    EXPECT_EQ(ui.type, k.type);
    EXPECT_EQ(ui.caption, "Cap");
    EXPECT_EQ(ui.buttons, p3::mbOK);
  }
  K_ShowMessage("msg", "", 0, 12);
  EXPECT_EQ(ui.buttons, p3::mbOK | p3::mbHelp);
  EXPECT_EQ(ui.help, 12);
  EXPECT_EQ(ui.caption, "base_tests");  // the program's name without folder and extension
}

TEST(Clipboard, TextForms) {
  p3::LocalClipboard local;
  p3::Clipboard* prev = p3::SetClipboard(&local);
  const std::string ru = p3::Ru("Текст");
  K_PutTextToClipboard(ru, false);
  EXPECT_TRUE(local.HasUnicodeText());
  EXPECT_EQ(local.GetUnicodeText(), u"Текст");
  EXPECT_EQ(K_GetTextFromClipboard(), ru);
  K_PutTextToClipboard(ru, true);
  EXPECT_FALSE(local.HasUnicodeText());
  EXPECT_EQ(local.GetText8(), ru);
  EXPECT_EQ(K_GetTextFromClipboard(), ru);
  K_PutTextToClipboard("", false);
  EXPECT_FALSE(local.HasUnicodeText());
  EXPECT_EQ(K_GetTextFromClipboard(), "");
  p3::SetClipboard(prev);
}
