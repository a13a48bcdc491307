// The case table the atlas library checks too (tests/fixtures/site/
// scale_cases.txt): "%.Nf" and "%g" texts, cutting to decimals, interval
// look-up, equal intervals, quantile and natural breaks, colour paths. The
// scale rows need the atlas layer's scale builder: they are checked in
// tests/atlas/site_scale_test.cpp and only counted here.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/class_breaks.h"
#include "base/color_paths.h"
#include "base/searches.h"
#include "platform/format.h"

using namespace p3;

namespace {
using SiteCases = HeapLeakCheck;

// Each call reads the fixture file afresh and keeps the rows whose first field is exactly kind.
// Blank lines and lines starting with "#" are skipped. A missing file fails the check here but
// still returns an empty table, over which a caller's loop checks nothing; hence the emptiness
// asserts in the tests.
std::vector<std::vector<std::string>> CaseRows(const std::string& kind) {
  std::ifstream f(std::string(P3_FIXTURES) + "/site/scale_cases.txt");
  EXPECT_TRUE(f.good());
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> r;
    size_t s = 0;
    // s is the start of the current field and t the next TAB. Two TABs in a row give an empty
    // field, and the text after the last TAB is pushed below the loop, so a row has at least one
    // field and r[0] exists.
    for (size_t t; (t = line.find('\t', s)) != std::string::npos; s = t + 1) r.push_back(line.substr(s, t - s));
    r.push_back(line.substr(s));
    if (r[0] == kind) out.push_back(r);
  }
  return out;
}
double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }  // "NaN", "Infinity" too
// Splits at runs of white space, so unlike the TAB split above it never yields an empty word.
std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}
std::vector<double> Nums(const std::string& s) {
  std::vector<double> v;
  for (auto& w : Words(s)) v.push_back(Num(w));
  return v;
}
TN_DArray SiteArray(const std::vector<double>& v) {
  TN_DArray a(int64_t(v.size()));
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}
std::vector<double> SiteValues(const TN_DArray& a) { return std::vector<double>(a.begin(), a.end()); }
// Turns "#RRGGBB" into a number with red in the lowest byte: "#102030" is read as 0x102030 and
// becomes 0x302010.
int32_t ColorOf(const std::string& h) {
  unsigned x = unsigned(std::strtoul(h.c_str() + 1, nullptr, 16));
  return int32_t((x >> 16 & 255) | (x & 0xFF00) | (x & 255) << 16);
}
// The reverse of ColorOf: 0x302010 gives "#102030". The masks keep each part to two digits, so the
// text and its closing zero fill the 8 bytes exactly. Digits come out in upper case, and the
// fixture's colours are compared as text.
std::string Html(int32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02X%02X%02X", c & 255, c >> 8 & 255, c >> 16 & 255);
  return b;
}
std::string Label(const std::vector<std::string>& r) { return r[0] + " " + r[1] + " " + r[2].substr(0, 40); }
}  // namespace

TEST_F(SiteCases, NumberTexts) {
  auto f = CaseRows("fmt"), g = CaseRows("g");
  ASSERT_FALSE(f.empty());
  ASSERT_FALSE(g.empty());
  for (auto& r : f) EXPECT_EQ(Format("%.*f", int32_t(Num(r[3])), Num(r[2])), r[4]) << Label(r);
  for (auto& r : g) EXPECT_EQ(Format("%g", Num(r[2])), r[3]) << Label(r);
}

TEST_F(SiteCases, CutsAndIntervals) {
  // The comparison has no tolerance: the cut value must equal the double parsed from the expected
  // text.
  for (auto& r : CaseRows("cut")) EXPECT_EQ(K_CutToDigits(Num(r[2]), int32_t(Num(r[3]))), Num(r[4])) << Label(r);
  for (auto& r : CaseRows("interval")) {
    std::vector<double> b = Nums(r[2]);
    // The count passed is one less than the number of bounds: a row with four bounds passes 3.
    EXPECT_EQ(K_DVIndOfInterval(b.data(), int32_t(b.size()) - 1, 8, Num(r[3])), int32_t(Num(r[4]))) << Label(r);
  }
}

TEST_F(SiteCases, Breaks) {
  auto split = CaseRows("split"), quant = CaseRows("quant"), natural = CaseRows("natural");
  ASSERT_FALSE(split.empty());
  ASSERT_FALSE(quant.empty());
  ASSERT_FALSE(natural.empty());
  for (auto& r : split) {
    TN_DArray b;
    K_SplitRangeByCount(int32_t(Num(r[2])), int32_t(Num(r[3])), b, Num(r[4]), Num(r[5]));
    // Compares the number of breaks as well as their values, again without tolerance.
    EXPECT_EQ(SiteValues(b), Nums(r[6])) << Label(r);
  }
  for (auto& r : quant) {
    TN_DArray v = SiteArray(Nums(r[4])), b;
    K_BuildQuantileBreaks(v, int32_t(Num(r[2])), int32_t(Num(r[3])), b);
    EXPECT_EQ(SiteValues(b), Nums(r[5])) << Label(r);
  }
  for (auto& r : natural) {
    TN_DArray v = SiteArray(Nums(r[4])), b;
    K_BuildNaturalBreaks(v, int32_t(Num(r[2])), int32_t(Num(r[3])), b);
    EXPECT_EQ(SiteValues(b), Nums(r[5])) << Label(r);
  }
}

TEST_F(SiteCases, ColourPaths) {
  auto paths = CaseRows("cpath"), scales = CaseRows("cscale");
  ASSERT_FALSE(paths.empty());
  for (auto& r : paths) {
    std::vector<int32_t> c;
    for (auto& w : Words(r[3])) c.push_back(ColorOf(w));
    TK_ColorPath P;
    K_BuildColorPath(P, c.data(), int32_t(c.size()), 4, r[2] == "1");
    std::vector<std::string> got;
    // Colours are compared as "#RRGGBB" texts, so that a failure prints readable colours.
    for (double p : Nums(r[4])) got.push_back(Html(K_ColorPathGetColor(P, p)));
    EXPECT_EQ(got, Words(r[5])) << Label(r);
  }
  for (auto& r : scales) {
    std::vector<int32_t> c;
    for (auto& w : Words(r[3])) c.push_back(ColorOf(w));
    // The row fixes how many colours are wanted; the vector must have that size before the call,
    // which gets only a pointer and a count.
    std::vector<int32_t> out(size_t(Num(r[4])));
    K_BuildColorScale(c.data(), int32_t(c.size()), out.data(), int32_t(out.size()), r[2] == "1");
    std::vector<std::string> got;
    for (int32_t x : out) got.push_back(Html(x));
    EXPECT_EQ(got, Words(r[5])) << Label(r);
  }
}

// Scale rows are the atlas layer's (tests/atlas/site_scale_test.cpp); here
// only their shape is checked so that a broken row shows at once.
TEST_F(SiteCases, ScaleRowsWaitForTheAtlasLayer) {
  auto s = CaseRows("scale");
  EXPECT_GE(s.size(), 3u);
  for (auto& r : s) {
    // An ASSERT, because the next two lines index fields 2 and 4.
    ASSERT_EQ(r.size(), 5u) << r[1];
    EXPECT_EQ(r[2].front(), '{');
    EXPECT_EQ(r[4].front(), '{');
  }
}
