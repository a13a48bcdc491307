// Text forms of points, rectangles and coefficients: the written texts, the
// readers' consumption of the string, "NoValue" and the markers, and values
// written and read back unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "geom/text_forms.h"
#include "print_helpers.h"
#include "platform/exceptions.h"
#include "platform/format.h"

namespace {

// Checks the writers and readers of geometry text, first apart and then against each other. A
// writer returns a new string, while a reader takes its tokens off the front of the string passed
// in, so several records can be read from one string if the reads follow the order of the writes.
// Missing values come back as not-set markers, and "NoValue" is treated differently by the
// integer, float and rectangle readers. The last tests write markers and random records and read
// them back.
TEST(GeomText, Writers) {
  struct Case { std::string got, want; };
  // The default float format keeps five significant digits, so 12345.678 becomes 12346 and 123456
  // turns to 1.2346E5. Rectangles put three spaces between their two corners. The float point
  // writer puts its marker out as a number, where the double one writes "NoValue"; the float
  // reader has to allow for that.
  const Case cases[] = {
      {N_IPointToStr({3, -4}), "3 -4"},
      {N_IPointToStr({N_NotAnInteger, 0}), "NoValue"},
      {N_IPointToStr({3, -4}, "%d;%d"), "3;-4"},
      {N_IPointToStr({0, N_NotAnInteger}), "0 -1234567890"},  // only X marks
      {N_FPointToStr({0.5f, 12345.678f}), "0.5 12346"},
      {N_FPointToStr({N_NotAFloat, 0}), "-1.4412E17 0"},      // never "NoValue"
      {N_FPointToStr({N_NotAFloat, 0}, "%g %g"), "-1.44115188075856E17 0"},
      {N_DPointToStr({1.5, -2}), "1.5 -2"},
      {N_DPointToStr({1.5, -2}, "%.3f, %.1f"), "1.500, -2.0"},
      {N_DPointToStr({N_NotADouble, 7}), "NoValue"},
      {N_DPointToStr({0.1 + 0.2, 1e-7}, "%g %g"), "0.3 1E-7"},
      {N_IRectToStr({1, 2, 3, 4}), "1 2 3 4"},
      {N_IRectToStr({N_NotAnInteger, 2, 3, 4}), "NoValue"},
      {N_FRectToStr({0, 0.5f, 100, 12345.678f}), "0 0.5   100 12346"},
      {N_FRectToStr({N_NotAFloat, 0, 0, 0}), "NoValue"},
      {N_DRectToStr({0, 0.5, 100, 12345.678}), "0 0.5   100 12346"},
      {N_DRectToStr({N_NotADouble, 0, 0, 0}), "NoValue"},
      {N_DRectToStr({-1e20, 1e-20, 123456, 0.000123456}), "-1E20 1E-20   1.2346E5 0.00012346"},
      {N_FRectToStrPrec({0, 0, 1, 2}, 1), " 0.0  0.0    1.0  2.0"},
      {N_FRectToStrPrec({-1.25f, 0, 1, 2}, 0), " -1  0    1  2"},
      {N_FRectToStrPrec({N_NotAFloat, 0, 0, 0}, 2), "NoValue"},
      {N_CalcPointFmt({-3, 0, 1000, 5}, 2), "%7.2f  %7.2f"},
      {N_CalcPointFmt({-0.5f, 0, 0.5f, 0}, 3), "%5.3f  %5.3f"},
      {N_CalcPointFmt({0, 0, 1001, 0}, 0), "%6.0f  %6.0f"},
      {N_CalcPointFmt({0, 0, 10, 0}, 1), "%4.1f  %4.1f"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The width 7 computed for this rectangle is just filled by "-999.50". 3.14 gets three spaces of
  // padding after the two that separate the columns.
  EXPECT_EQ(p3::Format(N_CalcPointFmt({-3, 0, 1000, 5}, 2), -999.5, 3.14159), "-999.50     3.14");
  // A format that does not suit the values is the platform's conversion error.
  EXPECT_THROW(N_IPointToStr({1, 2}, "%d %d %d"), p3::EConvertError);
  EXPECT_THROW(N_DRectToStr({1, 2, 3, 4}, "%d %d %d %d"), p3::EConvertError);
  EXPECT_NO_THROW(N_FRectToStr({1, 2, 3, 4}, "%g"));  // fewer conversions than values
}

TEST(GeomText, IntegerReaders) {
  struct Case { std::string in; TPoint want; std::string rest; };
  // The integer reader accepts "$" for hexadecimal and a leading plus. It also drops the spaces
  // after the last token it takes, so the rest starts at the next one. "NoValue" is not consumed,
  // so another integer read would meet the same word again.
  const Case cases[] = {
      {"3 -4", {3, -4}, ""},
      {"  12 34 rest", {12, 34}, "rest"},
      {"$1F +7", {31, 7}, ""},
      {"NoValue", {N_NotAnInteger, N_NotAnInteger}, "NoValue"},  // the word stays
      {"5", {5, N_NotAnInteger}, ""},
      {"", {N_NotAnInteger, N_NotAnInteger}, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // Starting from -1 shows that both coordinates are written even when the string holds one
    // token or none.
    TPoint p{-1, -1};
    N_ScanIPoint(s, p);
    EXPECT_EQ(p, c.want) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
  }
  std::string s = "1 2 3 4 5";
  TRect r;
  N_ScanIRect(s, r);
  EXPECT_EQ(r, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(s, "5");
  s = "NoValue";
  N_ScanIRect(s, r);
  EXPECT_EQ(r, (TRect{N_NotAnInteger, N_NotAnInteger, N_NotAnInteger, N_NotAnInteger}));
  EXPECT_EQ(s, "NoValue");
  // A token that starts like a number but is not one is a conversion error.
  s = "1x 2";
  TPoint bad{-1, -1};
  EXPECT_THROW(N_ScanIPoint(s, bad), p3::EConvertError);
  // A failed conversion leaves the string whole, so the caller still has the text that was
  // refused.
  EXPECT_EQ(s, "1x 2");  // nothing taken
}

TEST(GeomText, FloatReaders) {
  struct Case { std::string in; TDPoint want; std::string rest; };
  // Here "NoValue" stands for a whole point: it is consumed, X gets the marker and Y gets 0. A
  // missing or invalid number marks only its own coordinate, and the invalid token is consumed
  // too, so "NoValues 1" still yields Y = 1.
  const Case cases[] = {
      {"1.5 2 7", {1.5, 2}, "7"},
      {"1.5", {1.5, N_NotADouble}, ""},
      {"", {N_NotADouble, N_NotADouble}, ""},
      {"NoValue", {N_NotADouble, 0}, ""},
      {"  NoValue 3 4", {N_NotADouble, 0}, "3 4"},
      {"NoValues 1", {N_NotADouble, 1}, ""},  // not the word: an invalid number
      {"-2.5E-3 1E5", {-0.0025, 1e5}, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    TDPoint p{-1, -1};
    N_ScanDPoint(s, p);
    EXPECT_EQ(p, c.want) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
  }
  struct FCase { std::string in; TFPoint want; std::string rest; };
  // The written marker is rounded to five or fifteen digits, so the reader has to take a value
  // very close to it as the marker itself. -1.5E17 is far enough away to remain an ordinary
  // number.
  const FCase fcases[] = {
      {"0.1 2 x", {0.1f, 2}, "x"},
      {"NoValue 9", {N_NotAFloat, 0}, "9"},
      {"-1.4412E17 0", {N_NotAFloat, 0}, ""},            // the marker in five digits
      {"-1.44115188075856E17 0", {N_NotAFloat, 0}, ""},  // and in fifteen
      {"-1.5E17 0", {-1.5e17f, 0}, ""},                  // a number near it is kept
      {"3", {3, N_NotAFloat}, ""},
  };
  for (const FCase& c : fcases) {
    std::string s = c.in;
    TFPoint p{-1, -1};
    N_ScanFPoint(s, p);
    EXPECT_EQ(p, c.want) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
  }
}

TEST(GeomText, RectangleAndCoefficientReaders) {
  std::string s = "NoValue";
  TFRect fr{1, 1, 1, 1};
  N_ScanFRect(s, fr);
  // When the word is the entire string, the rectangle is marked in Left alone, the other fields
  // are set to 0 and the word stays in the string.
  EXPECT_EQ(fr, (TFRect{N_NotAFloat, 0, 0, 0}));
  EXPECT_EQ(s, "NoValue");
  TDRect dr{1, 1, 1, 1};
  N_ScanDRect(s, dr);
  EXPECT_EQ(dr, (TDRect{N_NotADouble, 0, 0, 0}));
  EXPECT_EQ(s, "NoValue");
  // Not the whole string: read as points, the first of them not set.
  s = "NoValue 5";
  N_ScanFRect(s, fr);
  // The first point takes the word and gives (marker, 0). The second reads 5 and finds no further
  // token, so Bottom becomes the marker.
  EXPECT_EQ(fr, (TFRect{N_NotAFloat, 0, 5, N_NotAFloat}));
  EXPECT_EQ(s, "");
  s = "1 2   3 4 more";
  N_ScanDRect(s, dr);
  EXPECT_EQ(dr, (TDRect{1, 2, 3, 4}));
  EXPECT_EQ(s, "more");
  s = "0.5 0.25   8 16";
  N_ScanFRect(s, fr);
  EXPECT_EQ(fr, (TFRect{0.5f, 0.25f, 8, 16}));

  struct Case { std::string in; TN_AffCoefs6 want; std::string rest; };
  // A missing sixth number also puts the marker into the first coefficient, although 1 was read
  // there. Unlike the rectangle readers, this one consumes a lone "NoValue", and it marks all six.
  const Case cases[] = {
      {"1 2 3 4 5 6 7", {1, 2, 3, 4, 5, 6}, "7"},
      {"1 2 3 4 5", {N_NotADouble, 2, 3, 4, 5, N_NotADouble}, ""},
      {"NoValue", {N_NotADouble, N_NotADouble, N_NotADouble, N_NotADouble, N_NotADouble, N_NotADouble}, ""},
      {"0.5 -1 1E3 0 2.5 -7", {0.5, -1, 1000, 0, 2.5, -7}, ""},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    TN_AffCoefs6 k;
    N_ScanAffCoefs6(t, k);
    EXPECT_EQ(k, c.want) << c.in;
    EXPECT_EQ(t, c.rest) << c.in;
  }
}

TEST(GeomText, MarkersSurviveWritingAndReading) {
  for (const char* fmt : {"", "%g %g"}) {
    SCOPED_TRACE(fmt);
    // The float marker travels as digits, and the format decides how many of them survive, so the
    // round trip is tried with more than one format.
    std::string s = N_FPointToStr({N_NotAFloat, 0}, fmt);
    TFPoint fp;
    N_ScanFPoint(s, fp);
    EXPECT_EQ(fp, (TFPoint{N_NotAFloat, 0}));
    s = N_DPointToStr({N_NotADouble, 0}, fmt);
    TDPoint dp;
    N_ScanDPoint(s, dp);
    EXPECT_EQ(dp, (TDPoint{N_NotADouble, 0}));
  }
  std::string s = N_IPointToStr({N_NotAnInteger, 0});
  TPoint ip;
  N_ScanIPoint(s, ip);
  // Only X is compared: the word does not carry the 0 that was in Y, and the integer reader fills
  // both coordinates with the marker.
  EXPECT_EQ(ip.X, N_NotAnInteger);
  s = N_IRectToStr({N_NotAnInteger, 0, 0, 0});
  TRect ir;
  N_ScanIRect(s, ir);
  EXPECT_EQ(ir.Left, N_NotAnInteger);
  s = N_FRectToStr({N_NotAFloat, 0, 0, 0});
  TFRect fr;
  N_ScanFRect(s, fr);
  EXPECT_EQ(fr, (TFRect{N_NotAFloat, 0, 0, 0}));
  s = N_DRectToStr({N_NotADouble, 0, 0, 0});
  TDRect dr;
  N_ScanDRect(s, dr);
  EXPECT_EQ(dr, (TDRect{N_NotADouble, 0, 0, 0}));

  // Several values in one string, a not-set point among them.
  s = N_DPointToStr({1, 2}) + " " + N_DPointToStr({N_NotADouble, 0}) + " " + N_DPointToStr({3, 4});
  // The middle point shrinks to a single word. Since the double reader takes that word as a
  // complete point, the third read begins at 3 and not in the middle of a pair.
  EXPECT_EQ(s, "1 2 NoValue 3 4");
  TDPoint a, b, c;
  N_ScanDPoint(s, a);
  N_ScanDPoint(s, b);
  N_ScanDPoint(s, c);
  EXPECT_EQ(a, (TDPoint{1, 2}));
  EXPECT_EQ(b, (TDPoint{N_NotADouble, 0}));
  EXPECT_EQ(c, (TDPoint{3, 4}));
  EXPECT_EQ(s, "");
}

// Numbers of at most five significant digits, so that the default "%.5g"
// carries them exactly; made through the text conversion the readers use.
class FiveDigits {
public:
  explicit FiveDigits(uint32_t seed) : rng_(seed) {}
  // A mantissa and a power of ten are joined as text, so 12345 and -3 give "12345e-3", or 12.345.
  // Multiplying by a power of ten instead could differ in the last bit from what parsing the
  // written text gives. The largest magnitude, 99999e12, is below 1E17 and so stays clear of the
  // float marker.
  double D() {
    std::uniform_int_distribution<int> m(-99999, 99999), e(-12, 12);
    return std::strtod((std::to_string(m(rng_)) + "e" + std::to_string(e(rng_))).c_str(), nullptr);
  }
  float F() { return float(D()); }
  int32_t I() {
    int32_t v;
    // The marker is drawn again, because as X or Left it would be written as "NoValue" and the
    // other fields would be lost.
    do v = int32_t(rng_()); while (v == N_NotAnInteger);
    return v;
  }
private:
  std::mt19937 rng_;
};

TEST(GeomText, RandomRecordsReadBackEqual) {
  // A fixed seed repeats the same records on every run with a given standard library.
  FiveDigits g(2024);
  for (int k = 0; k < 300; ++k) {
    TPoint ip{g.I(), g.I()}, ip2;
    TRect ir{g.I(), g.I(), g.I(), g.I()}, ir2;
    TFPoint fp{g.F(), g.F()}, fp2;
    TFRect fr{g.F(), g.F(), g.F(), g.F()}, fr2;
    TDPoint dp{g.D(), g.D()}, dp2;
    TDRect dr{g.D(), g.D(), g.D(), g.D()}, dr2;
    // All six in one string, in sequence, with the default formats.
    std::string s = N_IPointToStr(ip) + " " + N_IRectToStr(ir) + " " + N_FPointToStr(fp) + " " +
                    N_FRectToStr(fr) + " " + N_DPointToStr(dp) + " " + N_DRectToStr(dr);
    // The readers shorten s as they go, so the full text is copied for the failure messages.
    const std::string text = s;
    // The reads must follow the order in which the records were joined, as nothing in the text
    // tells one type from another.
    N_ScanIPoint(s, ip2);
    N_ScanIRect(s, ir2);
    N_ScanFPoint(s, fp2);
    N_ScanFRect(s, fr2);
    N_ScanDPoint(s, dp2);
    N_ScanDRect(s, dr2);
    ASSERT_EQ(ip2, ip) << text;
    ASSERT_EQ(ir2, ir) << text;
    ASSERT_EQ(fp2, fp) << text;
    ASSERT_EQ(fr2, fr) << text;
    ASSERT_EQ(dp2, dp) << text;
    ASSERT_EQ(dr2, dr) << text;
    // Nothing may be left over: a remainder would mean that some reader took too few tokens even
    // though the values matched.
    EXPECT_EQ(s, "");
    // The archive's point format keeps fifteen digits.
    std::string a = N_FPointToStr(fp, "%g %g") + " " + N_DPointToStr(dp, "%g %g");
    // The same two points are read again from the longer form, over the results of the first pass.
    N_ScanFPoint(a, fp2);
    N_ScanDPoint(a, dp2);
    ASSERT_EQ(fp2, fp);
    ASSERT_EQ(dp2, dp);
  }
}

}  // namespace
