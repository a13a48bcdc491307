// The scale rows of the case table the atlas library checks too
// (tests/fixtures/site/scale_cases.txt, kind "scale"): each row's published
// attributes are put into a TK_QzVAttrs record and its scale built with
// K_BuildVectorScale; bounds, legend texts and class colours must be the
// row's. The colour rows with even segments are checked against the
// interpolation the scale builder uses (K_InterpolateColorPath).
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atlas/special_values.h"
#include "base/color_paths.h"
#include "data_fixture.h"
#include "site_json.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

namespace {

// Rows whose first tab-separated field is kind. An unreadable file fails the expectation but still
// gives an empty list, so callers also check how many rows they got.
std::vector<std::vector<std::string>> ScRows(const std::string& kind) {
  std::ifstream f(std::string(P3_FIXTURES) + "/site/scale_cases.txt");
  EXPECT_TRUE(f.good());
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> r;
    size_t s = 0;
    // s is the start of the next field. The rest after the last tab is added below, so empty
    // fields keep their place: "a", tab, tab, "b" gives three fields and the column numbers hold.
    for (size_t t; (t = line.find('\t', s)) != std::string::npos; s = t + 1) r.push_back(line.substr(s, t - s));
    r.push_back(line.substr(s));
    if (r[0] == kind) out.push_back(r);
  }
  return out;
}
std::vector<double> ScNums(const std::string& s) {
  std::istringstream in(s);
  std::vector<double> v;
  for (std::string w; in >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
  return v;
}
std::vector<std::string> ScWords(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}
// Turns "#RRGGBB" into a colour with red in the low byte. "#F0A010" is read as 0xF0A010; swapping
// the outer bytes gives 0x10A0F0.
int32_t ScColor(const std::string& h) {
  unsigned x = unsigned(std::strtoul(h.c_str() + 1, nullptr, 16));
  return int32_t((x >> 16 & 255) | (x & 0xFF00) | (x & 255) << 16);
}
// The reverse of ScColor: 0x10A0F0 gives "#F0A010". The digits are upper case, and the tests
// compare texts, so the table has to use upper case too.
std::string ScHtml(int32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02X%02X%02X", c & 255, c >> 8 & 255, c >> 16 & 255);
  return b;
}

// A published scale-text format (single-quoted pieces and the names Range,
// RangeP joined by "+") back in the macro form the program keeps.
std::string ScMacroFormat(const std::string& expr) {
  // Pieces are appended in their order, and "+" and blanks between them are dropped: '< ' + Range
  // becomes "< (#Range#)". Within quotes a backslash makes the next character literal, unless it
  // starts a hex code.
  std::string out;
  size_t i = 0;
  while (i < expr.size()) {
    const char c = expr[i];
    if (c == ' ' || c == '+') {
      ++i;
    } else if (c == '\'') {
      for (++i; i < expr.size() && expr[i] != '\''; ++i) {
        if (expr[i] == '\\' && i + 1 < expr.size()) {
          ++i;
          if (expr[i] == 'x' && i + 2 < expr.size()) {  // "\xHH", as "<" is published
            out += char(std::strtol(expr.substr(i + 1, 2).c_str(), nullptr, 16));
            // i stands on the "x", so two steps reach the last hex digit and the loop's own step
            // leaves it.
            i += 2;
            continue;
          }
        }
        out += expr[i];
      }
      ++i;
    } else {
      size_t j = i;
      while (j < expr.size() && (std::isalnum(static_cast<unsigned char>(expr[j])) || expr[j] == '_')) ++j;
      EXPECT_GT(j, i) << "bad format " << expr;
      // A character that starts no piece would leave i where it is and the loop would never end.
      if (j == i) return out;
      out += "(#" + expr.substr(i, j - i) + "#)";
      i = j;
    }
  }
  return out;
}

TK_RArray* ScArray(int32_t typeCode, int32_t n) { return K_RCreateByTypeCode(n, 0, TK_SPLDataType(typeCode, 0)); }
// The old array is fetched before the slot is overwritten and released afterwards. The caller's
// reference to the new array goes to the slot, so callers do not release it.
void ScPut(p3::HRef& slot, TK_RArray* a) {
  TK_RArray* old = K_GetRArrayAt(&slot);
  K_PutRArrayAt(&slot, a);
  TK_RArray::ARelease(old);
}
TK_RArray* ScStrings(const std::vector<std::string>& v) {
  TK_RArray* a = ScArray(K_isString, int32_t(v.size()));
  for (size_t i = 0; i < v.size(); ++i) *static_cast<p3::HString*>(a->ElemPtr(int32_t(i))) = p3::HString(v[i]);
  return a;
}

// The tests change process-wide bounds, so TearDown puts back the full double range and clears the
// default pointers before the base class finishes.
struct SiteScaleCases : QzTest {
  std::vector<TN_UDBase*> objs;
  void TearDown() override {
    for (TN_UDBase* o : objs) TN_UDBase::ReleaseRef(o);
    K_DefSpecValsSet = K_DefColorPath = nullptr;
    K_SVLowerBound = -DBL_MAX;
    K_SVUpperBound = DBL_MAX;
    QzTest::TearDown();
  }
  // The count of 1 is the fixture's own reference, which TearDown gives back.
  TK_UDRArray* Keep(TK_UDRArray* o) {
    o->RefCounter = 1;
    objs.push_back(o);
    return o;
  }
};

}  // namespace

TEST_F(SiteScaleCases, ScaleRowsAsTheLibraryComputesThem) {
  auto rows = ScRows("scale");
  // Without this a missing or nearly empty table would pass with no row compared.
  ASSERT_GE(rows.size(), 5u);
  // a special-value set makes every record a record with a scale already
  TK_UDRArray* svs = Keep(K_CreateUDByTypeName("TK_QzDataSpecVal", 0));
  for (auto& r : rows) {
    SCOPED_TRACE(r[1]);
    ASSERT_EQ(r.size(), 5u);
    const sitejson::Value a = sitejson::Parse(r[2]), want = sitejson::Parse(r[4]);
    // The bounds belong to the row and have to be in place before the scale is built from its
    // values.
    K_SVLowerBound = a["lower"].num;
    K_SVUpperBound = a["upper"].num;
    std::vector<int32_t> pc;
    for (auto& h : a["path"].Strs()) pc.push_back(ScColor(h));
    TK_UDRArray* path = Keep(K_CreateUDByTypeCode(int32_t(pc.size()), 180, false, TK_SPLDataType(K_isColor, 0)));
    // The copy is left out for an empty path, which has no first element to write to. The factor 4
    // is the size of one colour.
    if (!pc.empty()) std::memcpy(path->R->FirstElemPtr(), pc.data(), pc.size() * 4);

    TK_UDRArray* o = Keep(K_CreateUDByTypeName("TK_QzVAttrs", 1));
    TK_QzVAttrs& v = *static_cast<TK_QzVAttrs*>(o->R->ElemPtr(0));
    K_SetUDRefField(&v.SpecVals, svs, true);
    K_SetUDRefField(&v.ColorPath, path, true);
    v.ValueType = uint8_t(a["fixedScale"].num);
    // An autoType of -1 marks a row that brings its own scale values. The flag is then set, which
    // makes the builder keep RangeValues, and the type falls back to 0; otherwise autoType is the
    // classification type itself.
    v.AutoRangeVals = a["autoType"].num == -1;
    v.AutoRangeType = v.AutoRangeVals ? 0 : int32_t(a["autoType"].num);
    v.RangeCount = int32_t(a["scaleLength"].num);
    v.RangePrec = int32_t(a["scalePrec"].num);
    const std::vector<double> sv = a["scaleValues"].Nums();
    TK_RArray* rv = ScArray(K_isDouble, int32_t(sv.size()));
    if (!sv.empty()) std::memcpy(rv->FirstElemPtr(), sv.data(), sv.size() * 8);
    ScPut(v.RangeValues, rv);
    const std::vector<std::string> texts = a["scaleTexts"].Strs();
    ScPut(v.RangeCaptions, ScStrings(texts));
    // Set when texts are given, which makes the builder keep them; with no texts in the row it
    // writes its own.
    v.AutoRangeCapts = !texts.empty();
    // A row without formats leaves the slot untouched, so the builder uses its default legend
    // formats.
    if (!a["formats"].arr.empty()) {
      std::vector<std::string> f;
      for (auto& e : a["formats"].Strs()) f.push_back(ScMacroFormat(e));
      ScPut(v.AutoCaptsFormat, ScStrings(f));
    }
    v.UseColorsType = int32_t(a["useColors"].num);
    v.ColorsOrder = uint8_t(a["reverseColors"].num);
    v.AutoMinMax = uint8_t(a["limitsGiven"].num);
    v.VMin = a["vmin"].num;
    v.VMax = a["vmax"].num;

    const std::vector<double> values = ScNums(r[3]);
    TK_RArray* va = ScArray(K_isDouble, int32_t(values.size()));
    if (!values.empty()) std::memcpy(va->FirstElemPtr(), values.data(), values.size() * 8);
    // Given scale values keep the colours of the build that made them; the
    // published attributes carry no colours, so the library spreads the
    // path as that build did.
    if (v.AutoRangeVals) K_SetScaleColors(v, int32_t(sv.size()) + (v.ValueType ? 0 : 1), -1);
    // The colours of a given scale have to be spread before this call. Two bounds separate three
    // classes, hence the extra colour above; in a fixed scale each value is a class of its own, so
    // two values take two colours.
    K_BuildVectorScale(v, va);
    TK_RArray::ARelease(va);

    // The arrays are fetched from the record again after the build, as the slots need not hold the
    // arrays put there before it.
    TK_RArray* b = K_GetRArrayAt(&v.RangeValues);
    std::vector<double> bounds(size_t(TK_RArray::ALength(b)));
    if (!bounds.empty()) std::memcpy(bounds.data(), b->FirstElemPtr(), bounds.size() * 8);
    std::vector<std::string> gotTexts, gotColors;
    TK_RArray* t = K_GetRArrayAt(&v.RangeCaptions);
    for (int32_t i = 0; i < TK_RArray::ALength(t); ++i) gotTexts.push_back(static_cast<p3::HString*>(t->ElemPtr(i))->str());
    TK_RArray* c = K_GetRArrayAt(&v.RangeColors);
    for (int32_t i = 0; i < TK_RArray::ALength(c); ++i) {
      int32_t x;
      std::memcpy(&x, c->ElemPtr(i), 4);
      gotColors.push_back(ScHtml(x));
    }
    // The doubles are compared exactly, with no tolerance, so the table must give each bound with
    // enough digits to read back as the same double.
    EXPECT_EQ(bounds, want["values"].Nums());
    EXPECT_EQ(gotTexts, want["texts"].Strs());
    EXPECT_EQ(gotColors, want["colors"].Strs());
  }
}

// The scale builder spreads the path with K_InterpolateColorPath (even
// segments); the library with its colour-scale routine. Same colours.
TEST_F(SiteScaleCases, EvenColourScalesAsTheScaleBuilderSpreadsThem) {
  int n = 0;
  for (auto& r : ScRows("cscale")) {
    // Column 2 marks the rows with even segments; the others are left out, as this call is made
    // for even segments only.
    if (r[2] != "1") continue;
    ++n;
    std::vector<int32_t> c;
    for (auto& w : ScWords(r[3])) c.push_back(ScColor(w));
    // Column 4 is the number of colours wanted, and the vector's size tells the interpolation how
    // many to write.
    std::vector<int32_t> out(size_t(std::strtol(r[4].c_str(), nullptr, 10)));
    K_InterpolateColorPath(c.data(), int32_t(c.size()), out.data(), int32_t(out.size()), true);
    std::vector<std::string> got;
    for (int32_t x : out) got.push_back(ScHtml(x));
    EXPECT_EQ(got, ScWords(r[5])) << r[3];
  }
  // Counts the rows compared, so a table that has lost its even rows does not pass unnoticed.
  EXPECT_GE(n, 2);
}
