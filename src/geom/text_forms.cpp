// Text forms of points, rectangles and coefficients (see text_forms.h). The
// numbers go through the platform's Format and the base library's scanners.
#include "geom/text_forms.h"

#include <cmath>

#include "base/text_scan.h"
#include "platform/format.h"

namespace {
// Turns geometry values into text and back. A writer looks at the first field for the not-set
// marker, gives this word when it finds it (single points excepted) and otherwise passes the
// fields to Format. A reader consumes its numbers from the front of the caller's string, so
// successive calls walk through a record and must follow the order in which it was written.
const char kNoValue[] = "NoValue";

// Returns a view of one of its arguments, which must outlive the result.
std::string_view Or(std::string_view fmt, std::string_view def) { return fmt.empty() ? def : fmt; }

// Takes the word "NoValue" (after leading blanks, with the blank that ends
// it) from the front of S; false, S unchanged, when another word stands there.
bool TakeNoValue(std::string& S) {
  size_t i = 0;
  while (i < S.size() && static_cast<unsigned char>(S[i]) <= ' ') ++i;
  std::string_view rest = std::string_view(S).substr(i);
  const size_t n = sizeof kNoValue - 1;
  // The word must end the string or be followed by a space, so "NoValues" is refused.
  if (rest.substr(0, n) != kNoValue || (rest.size() > n && rest[n] != ' ')) return false;
  // For "  NoValue 3 4" this removes 2 + 8 characters and leaves "3 4"; at the end of the string
  // there is no blank to count.
  S.erase(0, i + std::min(rest.size(), n + 1));
  return true;
}
}  // namespace

std::string N_IPointToStr(const TPoint& V, std::string_view Fmt) {
  if (V.X == N_NotAnInteger) return kNoValue;
  return p3::Format(Or(Fmt, "%d %d"), V.X, V.Y);
}

std::string N_FPointToStr(const TFPoint& V, std::string_view Fmt) {
  return p3::Format(Or(Fmt, "%.5g %.5g"), V.X, V.Y);
}

std::string N_DPointToStr(const TDPoint& V, std::string_view Fmt) {
  if (V.X == N_NotADouble) return kNoValue;
  return p3::Format(Or(Fmt, "%.5g %.5g"), V.X, V.Y);
}

std::string N_IRectToStr(const TRect& V, std::string_view Fmt) {
  if (V.Left == N_NotAnInteger) return kNoValue;
  return p3::Format(Or(Fmt, "%d %d %d %d"), V.Left, V.Top, V.Right, V.Bottom);
}

std::string N_FRectToStr(const TFRect& V, std::string_view Fmt) {
  if (V.Left == N_NotAFloat) return kNoValue;
  return p3::Format(Or(Fmt, "%.5g %.5g   %.5g %.5g"), V.Left, V.Top, V.Right, V.Bottom);
}

std::string N_DRectToStr(const TDRect& V, std::string_view Fmt) {
  if (V.Left == N_NotADouble) return kNoValue;
  return p3::Format(Or(Fmt, "%.5g %.5g   %.5g %.5g"), V.Left, V.Top, V.Right, V.Bottom);
}

// For D = 1 and the values 1, 2, 3, 4 the text is " 1.0  2.0    3.0  4.0"; pop_back drops the last
// trailing blank. A not-set V still gives "NoValue", through N_FRectToStr.
std::string N_FRectToStrPrec(const TFRect& V, int32_t D) {
  std::string f = " %." + p3::IntToStr(D) + "f ";
  std::string fmt = f + f + "  " + f + f;
  fmt.pop_back();
  return N_FRectToStr(V, fmt);
}

int32_t N_CalcPointWidth(const TFRect& Extent, int32_t D) {
  double m = N_FRectMaxAbs(Extent);
  // Keeps the logarithm from going negative for small extents.
  if (m < 1) m = 1;
  // The 2 leaves room for a sign and the decimal point: 1234.5 with D = 2 gives 4 + 2 + 2 = 8, the
  // length of "-1234.50".
  return int32_t(std::ceil(std::log10(m))) + D + 2;
}

std::string N_CalcPointFmt(const TFRect& Extent, int32_t D) {
  // The leading "%" is joined outside Format, which would otherwise read it as part of a
  // conversion. Width 8 and D = 2 give "%8.2f".
  std::string conv = "%" + p3::Format("%d.%df", N_CalcPointWidth(Extent, D), D);
  return conv + "  " + conv;
}

void N_ScanIPoint(std::string& S, TPoint& P) {
  P.X = N_ScanInteger(S);
  P.Y = N_ScanInteger(S);
}

void N_ScanIRect(std::string& S, TRect& R) {
  TPoint a, b;
  N_ScanIPoint(S, a);
  N_ScanIPoint(S, b);
  R = {a.X, a.Y, b.X, b.Y};
}

void N_ScanFPoint(std::string& S, TFPoint& P) {
  if (TakeNoValue(S)) {
    P = {N_NotAFloat, 0};
    return;
  }
  P.X = N_ScanFloat(S);
  P.Y = N_ScanFloat(S);
  // The default format keeps five digits of the marker (-1.4412E17); no real
  // coordinate lies this close to it.
  if (P.X != N_NotAFloat && std::abs(P.X / double(N_NotAFloat) - 1) < 1e-4) P.X = N_NotAFloat;
}

// Needs no tolerance for a rounded marker, as N_DPointToStr writes the word instead of digits.
void N_ScanDPoint(std::string& S, TDPoint& P) {
  if (TakeNoValue(S)) {
    P = {N_NotADouble, 0};
    return;
  }
  P.X = N_ScanDouble(S);
  P.Y = N_ScanDouble(S);
}

void N_ScanFRect(std::string& S, TFRect& R) {
  // When more text follows the word, the first N_ScanFPoint takes it and sets Left to the marker,
  // and the second reads on from the rest.
  if (S == kNoValue) {
    R = {N_NotAFloat, 0, 0, 0};
    return;
  }
  TFPoint a, b;
  N_ScanFPoint(S, a);
  N_ScanFPoint(S, b);
  R = {a.X, a.Y, b.X, b.Y};
}

void N_ScanDRect(std::string& S, TDRect& R) {
  if (S == kNoValue) {
    R = {N_NotADouble, 0, 0, 0};
    return;
  }
  TDPoint a, b;
  N_ScanDPoint(S, a);
  N_ScanDPoint(S, b);
  R = {a.X, a.Y, b.X, b.Y};
}

void N_ScanAffCoefs6(std::string& S, TN_AffCoefs6& C) {
  C.CXX = N_ScanDouble(S);
  C.CXY = N_ScanDouble(S);
  C.SX = N_ScanDouble(S);
  C.CYX = N_ScanDouble(S);
  C.CYY = N_ScanDouble(S);
  C.SY = N_ScanDouble(S);
  // Numbers are used up from the front, so when the text runs out early the last one is missing
  // too, and testing it alone is enough.
  if (C.SY == N_NotADouble) C.CXX = N_NotADouble;
}
