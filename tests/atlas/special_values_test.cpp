// Special values and vector scales: the [DataSpecValues] section with its
// automatic values and fallbacks, the look-ups, the values format, the scale
// of an attribute record (bounds, legend texts, colours, patterns) and the
// classification and captions of vector elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "atlas/special_values.h"
#include "base/class_breaks.h"
#include "base/ini_values.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "data_fixture.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/record_object.h"

namespace {

// Bounds +-1e6; "no value" (code -1, value 0), a zero mark (code 0) and
// "no data" (code 3, value 0, legend flag 1).
const std::vector<std::string> kSection = {
    "[DataSpecValues]",
    "Lower=-1000000",
    "Upper=1000000",
    "SV1=-1 0 \"no value\" #808080 \"\" 0 0",
    "SV2=0 0 \"zero\" #000000 \"\" 0 0",
    "SV3=3 0 \"no data\" #FFFFFF \"\" 0 1",
};

// The caller owns the new array: Build releases it after use, while a test that puts it in a
// record's slot leaves it there.
TK_RArray* Doubles(const std::vector<double>& v) {
  TK_RArray* a = K_RCreateByTypeCode(int32_t(v.size()), 0, TK_SPLDataType(K_isDouble, 0));
  if (!v.empty()) std::memcpy(a->FirstElemPtr(), v.data(), v.size() * 8);
  return a;
}
// Copies the elements out, so a result stays usable after a later build changes the record. The
// elements are taken as 8-byte doubles without a look at their type.
std::vector<double> DoublesOf(p3::HRef slot) {
  TK_RArray* a = K_GetRArrayAt(&slot);
  std::vector<double> r(size_t(TK_RArray::ALength(a)));
  if (!r.empty()) std::memcpy(r.data(), a->FirstElemPtr(), r.size() * 8);
  return r;
}
// The same for 4-byte elements, which here are the class colours.
std::vector<int32_t> IntsOf(p3::HRef slot) {
  TK_RArray* a = K_GetRArrayAt(&slot);
  std::vector<int32_t> r(size_t(TK_RArray::ALength(a)));
  if (!r.empty()) std::memcpy(r.data(), a->FirstElemPtr(), r.size() * 4);
  return r;
}
// Text elements are HString objects, not plain bytes, so they are read one by one through str().
std::vector<std::string> StringsOf(p3::HRef slot) {
  TK_RArray* a = K_GetRArrayAt(&slot);
  std::vector<std::string> r;
  for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) r.push_back(static_cast<p3::HString*>(a->ElemPtr(i))->str());
  return r;
}

// Holds the process-wide state the scale code reads: the current ini file, the default
// special-value set and the default colour path. Each test starts with an empty ini file and fills
// it through LoadIni or InitAtlas before it builds scales.
struct SpecValsTest : QzTest {
  p3::TMemIniFile* ini = nullptr;
  TK_UDRArray* svs = nullptr;    // the archive's default special-value set
  TK_UDRArray* path = nullptr;   // the default colour path
  std::vector<TN_UDBase*> objs;  // attribute objects and the like, freed at the end

  void SetUp() override {
    QzTest::SetUp();
    ini = new p3::TMemIniFile;
    N_CurMemIni = ini;
  }
  // The attribute records go first, as they refer to svs and path. The default pointers are
  // cleared before those two are released, and N_CurMemIni before the ini file is deleted, so no
  // global is left pointing at a freed object. In tests that make no set or path, both are still
  // null here.
  void TearDown() override {
    for (TN_UDBase* o : objs) TN_UDBase::ReleaseRef(o);
    K_DefSpecValsSet = K_DefColorPath = nullptr;
    TN_UDBase::ReleaseRef(svs);
    TN_UDBase::ReleaseRef(path);
    K_FreeDataSpecValues();
    N_CurMemIni = nullptr;
    delete ini;
    QzTest::TearDown();
  }
  // Only replaces the ini text. The bounds and the list of special values change when
  // K_InitDataSpecValues is called afterwards.
  void LoadIni(const std::vector<std::string>& lines) {
    p3::TStringList l;
    for (const std::string& s : lines) l.Add(s);
    ini->SetStrings(l);
  }
  // The ini section read, "~SVS" and the colour path made as the archive hook makes them.
  void InitAtlas(std::vector<int32_t> colors = {0xF0F0FF, 0x0000FF}) {
    // The section must be read first, because the set is filled from K_DataSpecValues, which that
    // reading creates. The fixture keeps one reference to the set and one to the path; the default
    // pointers add none.
    LoadIni(kSection);
    K_InitDataSpecValues();
    svs = new TK_UDRArray;
    svs->ObjName = "~SVS";
    K_RFreeAndCopy(&svs->R, K_DataSpecValues, 0x10);
    svs->RefCounter = 1;
    K_DefSpecValsSet = svs;
    path = ColorPath(colors);
    K_DefColorPath = path;
  }
  // The result carries one reference that the caller has to give back: InitAtlas keeps it in path,
  // and the tests put theirs in objs.
  TK_UDRArray* ColorPath(const std::vector<int32_t>& colors) {
    TK_UDRArray* p = K_CreateUDByTypeCode(int32_t(colors.size()), 180, false, TK_SPLDataType(K_isColor, 0));
    if (!colors.empty()) std::memcpy(p->R->FirstElemPtr(), colors.data(), colors.size() * 4);
    p->RefCounter = 1;
    return p;
  }
  // The record lives inside the object kept in objs, so the reference returned here is good until
  // TearDown. Each call gives a fresh, unbuilt record.
  TK_QzVAttrs& NewAttrs() {
    TK_UDRArray* o = K_CreateUDByTypeName("TK_QzVAttrs", 1);
    o->RefCounter = 1;
    objs.push_back(o);
    return *static_cast<TK_QzVAttrs*>(o->R->ElemPtr(0));
  }
  // The values are needed only during the build, so their array is released right after it. With
  // colorPathInd left at -1 no path is chosen by number.
  void Build(TK_QzVAttrs& a, const std::vector<double>& values, int32_t colorPathInd = -1) {
    TK_RArray* v = Doubles(values);
    K_BuildVectorScale(a, v, colorPathInd);
    TK_RArray::ARelease(v);
  }
};

TEST_F(SpecValsTest, SectionGivesBoundsAndAutomaticValues) {
  InitAtlas();
  EXPECT_EQ(K_SVLowerBound, -1e6);
  EXPECT_EQ(K_SVUpperBound, 1e6);
  ASSERT_EQ(TK_RArray::ALength(K_DataSpecValues), 3);
  // code -1 gives -2 x upper bound, code 0 stays 0, code 3 gives 4 x
  const double expect[3] = {-2e6, 0, 4e6};
  // With an upper bound of 1e6 the factors give -2e6 and 4e6. Both lie outside the bounds, so they
  // cannot be mistaken for ordinary values.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(K_SpecValValue(K_DataSpecValues->ElemPtr(i)), expect[i]) << i;
  EXPECT_EQ(K_SpecValCaption(K_DataSpecValues->ElemPtr(2)), "no data");
  EXPECT_EQ(K_SpecValLegendFlags(K_DataSpecValues->ElemPtr(2)), 1);
  EXPECT_EQ(K_SpecValColor(K_DataSpecValues->ElemPtr(0)), 0x808080);
  EXPECT_EQ(K_NoDataValue(), 4e6);

  // The bounds themselves, -1e6 and 1e6, are not special values. Nor are 5e6 and -3e6: they lie
  // outside the bounds but equal no record, so the look-up answers -1 for them as it does for the
  // ordinary 5.
  struct {
    double v;
    int32_t index;
  } lookups[] = {{4e6, 2}, {-2e6, 0}, {5, -1}, {-1e6, -1}, {1e6, -1}, {5e6, -1}, {-3e6, -1}};
  for (auto& c : lookups) EXPECT_EQ(K_IndexOfSpecValue(K_DataSpecValues, c.v), c.index) << c.v;

  TK_SpecValsAssistant as(K_DataSpecValues);
  EXPECT_EQ(as.High(), 2);
  EXPECT_EQ(as.IndexOfValue(4e6), 2);
  EXPECT_EQ(as.IndexOfValue(5), -1);  // ordinary
  // An index outside the list, below or above, gives the last record, here "no data".
  EXPECT_EQ(as.GetSpecVal(-1), K_DataSpecValues->ElemPtr(2));
  EXPECT_EQ(as.GetSpecVal(7), K_DataSpecValues->ElemPtr(2));
  EXPECT_EQ(as.GetSpecVal(0), K_DataSpecValues->ElemPtr(0));

  p3::TStringList caps;
  K_SpecValsToStrings(K_DataSpecValues, caps);
  ASSERT_EQ(caps.Count(), 3);
  EXPECT_EQ(caps[0], "no value");
  // The object slot of a caption carries a plain integer, not the address of an object, hence the
  // cast back.
  EXPECT_EQ(reinterpret_cast<intptr_t>(caps.Objects(2)), 3);
}

TEST_F(SpecValsTest, ShortMissingAndBadSectionsFallBack) {
  const double nan = std::nan("");
  // A missing section leaves the bounds at the full double range, makes no list and logs one
  // message. A section that is there but lacks a readable bound gives NaN for that bound and an
  // empty list, without a message.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    double lower, upper;
    int32_t count;  // -1: no list
  } cases[] = {
      {"no section", {"[Other]", "A=1"}, -1.7976931348623157e308, 1.7976931348623157e308, -1},
      {"one line", {"[DataSpecValues]", "Lower=-5"}, -5, nan, 0},
      {"empty", {"[DataSpecValues]"}, nan, nan, 0},
      {"unreadable bound", {"[DataSpecValues]", "Lower=abc", "Upper=7"}, nan, 7, 0},
      {"bounds only", {"[DataSpecValues]", "Lower=1", "Upper=2"}, 1, 2, 0},
  };
  std::vector<std::string> log;
  // Log lines are collected through a lambda that refers to log, which is declared first so that
  // it outlives this object.
  p3test::HooksScope prev(p3::SetMessageLogHooks,
                          p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    // Frees the list of the case before, so that "no section" is seen to make none and does not
    // find an old one.
    K_FreeDataSpecValues();
    LoadIni(c.lines);
    K_InitDataSpecValues();
    // NaN is unequal to itself, so a plain comparison would fail in just the cases that expect it.
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    EXPECT_TRUE(same(K_SVLowerBound, c.lower)) << K_SVLowerBound;
    EXPECT_TRUE(same(K_SVUpperBound, c.upper)) << K_SVUpperBound;
    if (c.count < 0) {
      EXPECT_EQ(K_DataSpecValues, nullptr);
      // Has to stop the test on failure, as the next line reads the first entry.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0].find(p3::Ru("В INI-файле отсутствует секция DataSpecValues")), std::string::npos);
    } else {
      ASSERT_NE(K_DataSpecValues, nullptr);
      EXPECT_EQ(K_DataSpecValues->ALength(), c.count);
      EXPECT_TRUE(log.empty());
    }
  }
  // a record line that does not read leaves that record at its defaults
  K_FreeDataSpecValues();
  // The first two lines are the bounds whatever their keys are, here "L" and "U", and the
  // following lines are records. With the upper bound 10, code -1 gives -2 x 10 = -20.
  LoadIni({"[DataSpecValues]", "L=0", "U=10", "A=1 5 \"x\" ) inf ( 3", "B=-1 0 \"ok\" #000000 \"\" 0 0"});
  K_InitDataSpecValues();
  ASSERT_EQ(TK_RArray::ALength(K_DataSpecValues), 2);
  EXPECT_EQ(K_SpecValCode(K_DataSpecValues->ElemPtr(0)), 0);
  EXPECT_EQ(K_SpecValValue(K_DataSpecValues->ElemPtr(0)), 0);
  EXPECT_EQ(K_SpecValCaption(K_DataSpecValues->ElemPtr(0)), "");
  EXPECT_EQ(K_SpecValValue(K_DataSpecValues->ElemPtr(1)), -20);
  EXPECT_EQ(K_SpecValCaption(K_DataSpecValues->ElemPtr(1)), "ok");
}

TEST_F(SpecValsTest, ValuesFormatStepAndUnits) {
  // A step count of 0 leaves the choice to the function. The percent sign moves into the format,
  // doubled as printf needs it, and the units text is emptied; "kg" stays in the units text and
  // out of the format.
  struct {
    double lo, hi;
    const char* units;
    double step;
    const char* format;
    const char* unitsText;
    int32_t stepCount;
  } cases[] = {
      {0, 100, "", 10, "%.0f", "", 0},
      {0, 100, "%", 20, "%.0f%%", "", 0},
      {0, 100, "kg", 10, "%.0f", "kg", 0},
      {0.1, 0.35, "", 0.05, "%.2f", "", 0},
      {-50, 50, "", 50, "%.0f", "", 10},  // step count given; the sign counts in the width
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + c.units);
    double step = 0;
    int32_t count = c.stepCount;
    // Starts with a wrong text to show that the units are written even when the result is empty.
    std::string fmt, units = "stale";
    K_BuildValuesFormat(step, count, fmt, units, c.lo, c.hi, c.units);
    // A step such as 0.05 is computed, so a difference in the last bits is allowed.
    EXPECT_DOUBLE_EQ(step, c.step);
    EXPECT_EQ(fmt, c.format);
    EXPECT_EQ(units, c.unitsText);
    // A count of 0 comes back as 40, while a given count is left alone.
    EXPECT_EQ(count, c.stepCount ? c.stepCount : 40);
  }
}

TEST_F(SpecValsTest, NewRecordGetsDefaultsBoundsTextsAndColours) {
  InitAtlas();
  TK_QzVAttrs& a = NewAttrs();
  a.AutoRangeType = 2;  // equal intervals
  // RangeCount is not set, so the build makes it 3. The range 0 to 30 is then cut into steps of
  // 10, which gives the bounds 10 and 20. Had 4e6 been counted, both would lie far above 30.
  Build(a, {0, 30, 12, 4e6});  // the special value takes no part in the range
  EXPECT_EQ(K_GetUDRefAt(&a.SpecVals), svs);
  EXPECT_EQ(K_GetUDRefAt(&a.ColorPath), path);
  EXPECT_EQ(a.RangeCount, 3);
  EXPECT_EQ(a.VMin, 0);
  EXPECT_EQ(a.VMax, 30);
  EXPECT_EQ(DoublesOf(a.RangeValues), (std::vector<double>{10, 20}));
  EXPECT_EQ(StringsOf(a.RangeCaptions), (std::vector<std::string>{"< 10", "10 - 20", "> 20"}));
  // Three classes on a path of two colours: the ends are the path's own colours and the middle one
  // lies halfway, 0xF0 becoming 0x78 in the two upper bytes while the low byte stays 0xFF.
  EXPECT_EQ(IntsOf(a.RangeColors), (std::vector<int32_t>{0xF0F0FF, 0x7878FF, 0x0000FF}));
  // The default formats are stored in the record for the first, the middle and the last class.
  // (#PLimit#) is the class's lower limit and (#CLimit#) its upper one.
  EXPECT_EQ(StringsOf(a.AutoCaptsFormat),
            (std::vector<std::string>{"< (#CLimit#)", "(#PLimit#) - (#CLimit#)", "> (#PLimit#)"}));
  EXPECT_EQ(a.VStep, 5);
  EXPECT_EQ(a.VFormat.str(), "%.0f");
  EXPECT_EQ(a.PureValToTextPat.str(), "(#Value#)");
  EXPECT_EQ(a.NamedValToTextPat.str(), "(#Name#) - (#Value#)(#Units#)");
  // One reference is the fixture's own and the other the record's.
  EXPECT_EQ(svs->RefCounter, 2);  // counted by the record
}

TEST_F(SpecValsTest, ScaleCases) {
  InitAtlas({0x0000FF, 0x00FF00, 0xFF0000});
  TK_UDRArray* other = ColorPath({0x111111, 0x222222});
  objs.push_back(other);
  // Each case gets a fresh record; prepare sets its fields before the only build, and the record
  // is then compared with the expected bounds, texts and range.
  struct Case {
    const char* what;
    std::vector<double> values;
    void (*prepare)(TK_QzVAttrs&);
    std::vector<double> bounds;
    std::vector<std::string> texts;
    std::vector<int32_t> colors;  // empty: not checked
    double vmin, vmax;
  } cases[] = {
      {"lower bound is left out of the range", {-1e6, 5, 15},
       [](TK_QzVAttrs& a) { a.AutoRangeType = 2; a.RangeCount = 2; },
       {10}, {"< 10", "> 10"}, {}, 5, 15},
      {"all special keeps its range", {4e6, -2e6},
       [](TK_QzVAttrs& a) { a.AutoRangeType = 1; a.VMin = 1; a.VMax = 1; },
       {}, {"> 1"}, {}, 1, 1},
      {"given limits stay", {0, 100},
       [](TK_QzVAttrs& a) { a.AutoRangeType = 2; a.RangeCount = 2; a.AutoMinMax = 1; a.VMin = 0; a.VMax = 50; },
       {25}, {"< 25", "> 25"}, {}, 0, 50},
      {"use-colours type 2 repeats the path", {0, 40},
       [](TK_QzVAttrs& a) { a.AutoRangeType = 2; a.RangeCount = 4; a.UseColorsType = 2; },
       {10, 20, 30}, {"< 10", "10 - 20", "20 - 30", "> 30"}, {0x0000FF, 0x00FF00, 0xFF0000, 0x0000FF}, 0, 40},
      {"the order flag reverses", {0, 40},
       [](TK_QzVAttrs& a) { a.AutoRangeType = 2; a.RangeCount = 4; a.UseColorsType = 2; a.ColorsOrder = 1; },
       {10, 20, 30}, {"< 10", "10 - 20", "20 - 30", "> 30"}, {0x0000FF, 0xFF0000, 0x00FF00, 0x0000FF}, 0, 40},
      {"own format texts and precision", {0, 1},
       [](TK_QzVAttrs& a) {
         // Two classes use the first and the last format, so the middle "-" does not appear. The
         // last class takes VMax as its (#CLimit#), and RangePrec 2 gives "0.50" and "1.00".
         a.AutoRangeType = 2; a.RangeCount = 2; a.RangePrec = 2;
         TK_RArray* f = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isString, 0));
         *static_cast<p3::HString*>(f->ElemPtr(0)) = p3::HString("to (#CLimit#)");
         *static_cast<p3::HString*>(f->ElemPtr(1)) = p3::HString("-");
         *static_cast<p3::HString*>(f->ElemPtr(2)) = p3::HString("from (#PLimit#) to (#CLimit#)");
         K_PutRArrayAt(&a.AutoCaptsFormat, f);
       },
       {0.5}, {"to 0.50", "from 0.50 to 1.00"}, {}, 0, 1},
      {"every limit macro in every text", {0, 30},
       [](TK_QzVAttrs& a) {
         // (#Range#) and (#RangeP#) follow (#CLimit#) and (#PLimit#) with one exception: in the
         // last class (#Range#) is its lower bound, 20, while (#CLimit#) is VMax, 30. In the first
         // class (#PLimit#) and (#RangeP#) are VMin, 0.
         a.AutoRangeType = 2; a.RangeCount = 3;
         TK_RArray* f = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isString, 0));
         *static_cast<p3::HString*>(f->ElemPtr(0)) = p3::HString("< (#CLimit#) (#Range#) (#PLimit#) (#RangeP#)");
         *static_cast<p3::HString*>(f->ElemPtr(1)) = p3::HString("(#PLimit#)|(#RangeP#) - (#CLimit#)|(#Range#)");
         *static_cast<p3::HString*>(f->ElemPtr(2)) = p3::HString("> (#PLimit#) (#RangeP#) (#Range#) (#CLimit#)");
         K_PutRArrayAt(&a.AutoCaptsFormat, f);
       },
       {10, 20}, {"< 10 10 0 0", "10|10 - 20|20", "> 20 20 20 30"}, {}, 0, 30},
  };
  // Some numbers: given limits 0 and 50 with two classes put the bound at 25, although a value
  // reaches 100. With special values only there is nothing to measure, so VMin and VMax stay 1, no
  // bound is made, and the one class left gets the last format, "> 1". The order flag reverses the
  // finished list of four colours, not the path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TK_QzVAttrs& a = NewAttrs();
    c.prepare(a);
    Build(a, c.values);
    EXPECT_EQ(DoublesOf(a.RangeValues), c.bounds);
    EXPECT_EQ(StringsOf(a.RangeCaptions), c.texts);
    // Cases that are not about colours leave the list empty, and nothing is compared for them.
    if (!c.colors.empty()) {
      EXPECT_EQ(IntsOf(a.RangeColors), c.colors);
    }
    EXPECT_EQ(a.VMin, c.vmin);
    EXPECT_EQ(a.VMax, c.vmax);
  }
  // auto scale types 0 and 1: equal counts and natural breaks of the inside values
  const std::vector<double> spread = {1, 2, 2, 3, 7, 8, 9, 20, 21, 22, 4e6};
  // The expected breaks come from the classification functions themselves, called on the values
  // inside the bounds, so 4e6 is dropped. This checks which values and which class count the build
  // hands over, not the arithmetic of the breaks.
  TN_DArray inside;
  K_OrdinaryValues(spread.data(), int32_t(spread.size()), inside);
  for (int32_t type : {0, 1}) {
    TK_QzVAttrs& t = NewAttrs();
    t.AutoRangeType = type;
    Build(t, spread);
    TN_DArray work = inside, expect;
    work.SetLength(work.Length());
    if (type == 0)
      K_EqualCountBreaks(inside, 3, 0, expect);
    else
      K_BuildNaturalBreaks(work, 3, 0, expect);
    EXPECT_EQ(DoublesOf(t.RangeValues), std::vector<double>(expect.data(), expect.data() + expect.Length())) << type;
    // Bounds separate classes, so there is one text more than there are bounds.
    EXPECT_EQ(StringsOf(t.RangeCaptions).size(), size_t(expect.Length() + 1));
  }
  // a colour path chosen by index, counted cyclically
  TK_QzVAttrs& a = NewAttrs();
  a.AutoRangeType = 2;
  a.UseColorsType = 2;
  // The record gets a list of two paths. Index 3 counted round a list of two is 1, which selects
  // the second path, and use-colours type 2 repeats its two colours over the three classes.
  TK_RArray* paths = K_RCreateByTypeCode(2, 1, TK_SPLDataType(K_isUDRef, 0));
  K_SetUDRefField(paths->ElemPtr(0), path, true);
  K_SetUDRefField(paths->ElemPtr(1), other, true);
  K_PutRArrayAt(&a.ColorPaths, paths);
  Build(a, {0, 30}, 3);
  EXPECT_EQ(IntsOf(a.RangeColors), (std::vector<int32_t>{0x111111, 0x222222, 0x111111}));
}

TEST_F(SpecValsTest, PatternsAndGivenScalesSurviveARebuild) {
  InitAtlas();
  TK_QzVAttrs& a = NewAttrs();
  // Type 7 belongs to no template, so the record's own pattern stays. Type 4 does, so the build
  // writes that template, "(#Range#)", into the record.
  a.PureValPatType = 7;
  a.PureValToTextPat = p3::HString("[(#Value#)]");
  a.NamedValPatType = 4;
  a.AutoRangeType = 2;
  Build(a, {0, 30});
  EXPECT_EQ(a.PureValToTextPat.str(), "[(#Value#)]");
  EXPECT_EQ(a.NamedValToTextPat.str(), "(#Range#)");
  // given values and texts of a record that is not new are kept
  a.AutoRangeVals = 1;
  // Despite its name the flag set to 1 means that the texts are given: the next build keeps "low"
  // where it would otherwise write "< 10".
  a.AutoRangeCapts = 1;
  *static_cast<p3::HString*>(K_GetRArrayAt(&a.RangeCaptions)->ElemPtr(0)) = p3::HString("low");
  // The bounds stay at 10 and 20 although the values now reach 90; with bounds from the values
  // they would be 30 and 60. VMax is measured anew all the same.
  Build(a, {0, 90});
  EXPECT_EQ(DoublesOf(a.RangeValues), (std::vector<double>{10, 20}));
  EXPECT_EQ(StringsOf(a.RangeCaptions), (std::vector<std::string>{"low", "10 - 20", "> 20"}));
  EXPECT_EQ(a.VMax, 90);
  // given values with fewer colours than classes get one colour a class
  // from the colour path; colours that match the classes are left as they are
  TK_RArray::ARelease(K_GetRArrayAt(&a.RangeValues));
  // The slot takes over the new array, and the old one was released just before. Four bounds make
  // five classes.
  K_PutRArrayAt(&a.RangeValues, Doubles({10, 20, 40, 80}));
  // One colour for five classes is too few, so the build spreads the path again, from its first
  // colour to its last.
  K_GetRArrayAt(&a.RangeColors)->ASetLength(1);
  Build(a, {0, 90});
  EXPECT_EQ(DoublesOf(a.RangeValues), (std::vector<double>{10, 20, 40, 80}));
  ASSERT_EQ(IntsOf(a.RangeColors).size(), 5u);
  EXPECT_EQ(IntsOf(a.RangeColors).front(), 0xF0F0FF);
  EXPECT_EQ(IntsOf(a.RangeColors).back(), 0x0000FF);
  *static_cast<int32_t*>(K_GetRArrayAt(&a.RangeColors)->ElemPtr(2)) = 0x123456;
  // Now there are five colours for five classes, so the count matches and the colour changed by
  // hand survives.
  Build(a, {0, 90});
  EXPECT_EQ(IntsOf(a.RangeColors)[2], 0x123456);
  // a fixed format keeps its step
  a.FixFormat = 1;
  // A step that 0 to 1000 would not give by itself, so finding it unchanged shows that it was not
  // computed again.
  a.VStep = 0.5;
  Build(a, {0, 1000});
  EXPECT_EQ(a.VStep, 0.5);
}

// Every field of a record as text: numbers, texts, the contents of its
// arrays and the objects it refers to.
std::string Describe(TK_QzVAttrs& a) {
  // Two records with equal contents hold different arrays, so comparing their bytes would not do.
  // Arrays are written out by content, but referred objects by address: two records are equal here
  // only if they share the same set and paths.
  std::string r;
  auto num = [&](const char* n, double v) { r += std::string(n) + "=" + p3::Format("%g", v) + "\n"; };
  auto txt = [&](const char* n, const p3::HString& v) { r += std::string(n) + "='" + v.str() + "'\n"; };
  auto ud = [&](const char* n, const p3::HRef& v) { r += std::string(n) + "=" + p3::Format("%p", K_GetUDRefAt(&v)) + "\n"; };
  auto arr = [&](const char* n, const p3::HRef& v) {
    TK_RArray* x = K_GetRArrayAt(&v);
    // A slot without an array reads "none" and an empty array "[0]:", so the two count as
    // different.
    r += std::string(n) + (x ? "[" + std::to_string(x->ALength()) + "]:" : std::string("none")) ;
    for (int32_t i = 0; x && i < x->ALength(); ++i) {
      // The element type decides how an element is read. All types not named here are read as
      // 4-byte integers, which suits colours; a type of another size would need its own branch.
      if (x->ElemSType.TypeCode == K_isString)
        r += " '" + static_cast<p3::HString*>(x->ElemPtr(i))->str() + "'";
      else if (x->ElemSType.TypeCode == K_isDouble)
        r += " " + p3::Format("%.17g", *static_cast<double*>(x->ElemPtr(i)));
      else if (x->ElemSType.TypeCode == K_isUDRef)
        r += " " + p3::Format("%p", K_GetUDRefAt(x->ElemPtr(i)));
      else
        r += " " + std::to_string(*static_cast<int32_t*>(x->ElemPtr(i)));
    }
    r += "\n";
  };
  // The fields are listed by hand. A field added to the record has to be added here too, or the
  // comparison of started and full records will not see it.
  ud("DispCSS", a.DispCSS);
  num("AutoRangeVals", a.AutoRangeVals);
  num("ValueType", a.ValueType);
  arr("RangeValues", a.RangeValues);
  arr("RangeCaptions", a.RangeCaptions);
  num("AutoRangeType", a.AutoRangeType);
  num("RangeCount", a.RangeCount);
  num("RangePrec", a.RangePrec);
  txt("RangeFormat", a.RangeFormat);
  num("AutoRangeCapts", a.AutoRangeCapts);
  arr("AutoCaptsFormat", a.AutoCaptsFormat);
  num("UseColorsType", a.UseColorsType);
  ud("ColorPath", a.ColorPath);
  arr("ColorPaths", a.ColorPaths);
  num("ColorsOrder", a.ColorsOrder);
  arr("RangeColors", a.RangeColors);
  ud("ElemCapts", a.ElemCapts);
  num("ValuePrec", a.ValuePrec);
  txt("ValueFormat", a.ValueFormat);
  num("PureValPatType", a.PureValPatType);
  txt("PureValToTextPat", a.PureValToTextPat);
  num("NamedValPatType", a.NamedValPatType);
  txt("NamedValToTextPat", a.NamedValToTextPat);
  num("AutoMinMax", a.AutoMinMax);
  num("VMin", a.VMin);
  num("VMax", a.VMax);
  num("VBase", a.VBase);
  arr("DiagCoefs", a.DiagCoefs);
  num("AbsDataInd", a.AbsDataInd);
  ud("SpecVals", a.SpecVals);
  num("FixFormat", a.FixFormat);
  num("VStep", a.VStep);
  txt("UnitsText", a.UnitsText);
  txt("VFormat", a.VFormat);
  num("StepCount", a.StepCount);
  txt("Units", a.Units);
  return r;
}

// The attribute fill of an import: fields set, the legend text formats read
// and written back with one of them replaced, as the importer does.
void SetCaptsFormat(TK_QzVAttrs& a, int32_t i, const char* text) {
  std::vector<std::string> f = StringsOf(a.AutoCaptsFormat);
  // A record that has no formats yet gives an empty list, which is filled up to three so that text
  // i has a place. The texts were copied out, so the old array can be released before the new one
  // goes into the slot.
  f.resize(3);
  f[size_t(i)] = text;
  TK_RArray* n = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isString, 0));
  for (int32_t k = 0; k < 3; ++k) *static_cast<p3::HString*>(n->ElemPtr(k)) = p3::HString(f[size_t(k)]);
  TK_RArray::ARelease(K_GetRArrayAt(&a.AutoCaptsFormat));
  K_PutRArrayAt(&a.AutoCaptsFormat, n);
}

TEST_F(SpecValsTest, AStartedFirstScaleEndsAsTheFullOne) {
  InitAtlas({0x0000FF, 0x00FF00, 0xFF0000});
  TK_UDRArray* other = ColorPath({0x111111, 0x222222});
  objs.push_back(other);
  TK_UDRArray* otherSet = ColorPath({});  // a set of no special values
  objs.push_back(otherSet);
  // A record made for a vector of special values only, then filled as an
  // import fills it (no given bounds or texts, no scale of distinct values)
  // and scaled over the vector's values: started without the arrays of its
  // first scale, it ends as when that scale was built in full.
  struct Case {
    const char* what;
    // A std::function, because some of the fills capture other or otherSet, which a plain function
    // pointer cannot do.
    std::function<void(TK_QzVAttrs&)> fill;
    std::vector<double> values;
  } cases[] = {
      {"natural breaks of five", [](TK_QzVAttrs& a) { a.AutoRangeType = 1; a.RangeCount = 5; },
       {1, 2, 2, 3, 7, 8, 9, 20, 21, 22, 4e6}},
      {"equal counts, the set of the import",
       [otherSet](TK_QzVAttrs& a) {
         K_SetUDRefField(&a.SpecVals, otherSet, true);
         a.AutoRangeType = 0; a.RangeCount = 4;
       },
       {5, 1, 4, 2, 3, 9, 8, 7, -2e6}},
      {"no set: the default one, length 0 made 3",
       [](TK_QzVAttrs& a) {
         // Takes away the set the first scale gave the record, so the build has to go back to the
         // default one.
         K_SetUDRefField(&a.SpecVals, nullptr, true);
         a.AutoRangeType = 2; a.RangeCount = 0;
       },
       {0, 30}},
      {"own precision, number format and legend text formats",
       [](TK_QzVAttrs& a) {
         a.AutoRangeType = 2; a.RangeCount = 3; a.RangePrec = 2;
         a.RangeFormat = p3::HString("%.1f");
         SetCaptsFormat(a, 1, "(#PLimit#)..(#CLimit#)");
       },
       {0, 1}},
      {"one legend text format replaced, the others kept",
       [](TK_QzVAttrs& a) { a.AutoRangeType = 2; SetCaptsFormat(a, 2, "from (#PLimit#)"); }, {0, 30}},
      {"pattern types outside the templates, without patterns",
       [](TK_QzVAttrs& a) { a.AutoRangeType = 2; a.PureValPatType = 7; a.NamedValPatType = 9; }, {0, 30}},
      {"pattern types of templates and own patterns",
       [](TK_QzVAttrs& a) {
         a.AutoRangeType = 1; a.PureValPatType = 3; a.NamedValPatType = 7;
         a.NamedValToTextPat = p3::HString("[(#Value#)]");
       },
       {0, 30, 4, 9}},
      {"another colour path, repeated and reversed",
       [other](TK_QzVAttrs& a) {
         a.AutoRangeType = 2; a.RangeCount = 4; a.UseColorsType = 2; a.ColorsOrder = 1;
         TK_RArray* paths = K_RCreateByTypeCode(1, 1, TK_SPLDataType(K_isUDRef, 0));
         K_SetUDRefField(paths->ElemPtr(0), other, true);
         K_PutRArrayAt(&a.ColorPaths, paths);
         K_SetUDRefField(&a.ColorPath, other, true);
       },
       {0, 40}},
      {"given limits, one of them unset",
       [](TK_QzVAttrs& a) {
         // The lower bound stands for "not set": VMin is given as 0, but VMax still has to be
         // found from the values. The bound is read when the fill runs, after InitAtlas has set it
         // to -1e6.
         a.AutoRangeType = 2; a.AutoMinMax = 1; a.VMin = 0; a.VMax = K_SVLowerBound; a.VBase = 0;
       },
       {3, 50, 12}},
      {"units and a value format", [](TK_QzVAttrs& a) { a.Units = p3::HString("%"); a.ValuePrec = 1; }, {0.5, 2.5}},
      {"still special values only", [](TK_QzVAttrs& a) { a.AutoRangeType = 1; }, {4e6, -2e6}},
  };
  // All three lie outside the bounds, so the first build of the full record finds no ordinary
  // value to make a range from.
  const std::vector<double> special = {4e6, 4e6, -2e6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The long way: a whole first scale, then the fill, then the build that counts.
    TK_QzVAttrs& full = NewAttrs();
    Build(full, special);
    c.fill(full);
    Build(full, c.values);
    // The short way: K_StartFirstScale takes the place of the first build. It has to come before
    // the fill, because it accepts only a record that is still as it was made.
    TK_QzVAttrs& started = NewAttrs();
    ASSERT_TRUE(K_StartFirstScale(started));
    c.fill(started);
    Build(started, c.values);
    EXPECT_EQ(Describe(started), Describe(full));
  }
  // A record not as made is left as it is, for a build in full.
  TK_QzVAttrs& built = NewAttrs();
  Build(built, {0, 30});
  // The text is taken before the call, so a refusal that still changed a field would show.
  const std::string before = Describe(built);
  EXPECT_FALSE(K_StartFirstScale(built));
  EXPECT_EQ(Describe(built), before);
  TK_QzVAttrs& ranged = NewAttrs();
  // One changed number is enough for a refusal. The set and the path stay empty, so the record is
  // tested before anything is put into it.
  ranged.VMax = 5;
  EXPECT_FALSE(K_StartFirstScale(ranged));
  EXPECT_FALSE(ranged.SpecVals);
  EXPECT_FALSE(ranged.ColorPath);
}

TEST_F(SpecValsTest, FixedScaleClassesDistinctValues) {
  InitAtlas();
  TK_QzVAttrs& a = NewAttrs();
  // With ValueType 1 each distinct ordinary value is a class, in rising order: 3, 1, 3, 2 gives
  // the classes 1, 2, 3 and three colours, not four. The texts are the values themselves, not
  // ranges.
  a.ValueType = 1;
  Build(a, {3, 1, 3, 2});
  EXPECT_EQ(a.RangeCount, 0);  // a fixed scale keeps its length
  EXPECT_EQ(DoublesOf(a.RangeValues), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(StringsOf(a.RangeCaptions), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(IntsOf(a.RangeColors).size(), 3u);
  // a text written for a value stays with it when the values change
  *static_cast<p3::HString*>(K_GetRArrayAt(&a.RangeCaptions)->ElemPtr(1)) = p3::HString("two");
  // The value 2 moves from the second place to the first and takes "two" along, so texts are
  // matched by value, not by position. The new value 5 gets its number, and 4e6, being special,
  // makes no class.
  Build(a, {2, 5, 4e6});
  EXPECT_EQ(DoublesOf(a.RangeValues), (std::vector<double>{2, 5}));
  EXPECT_EQ(StringsOf(a.RangeCaptions), (std::vector<std::string>{"two", "5"}));

  const double values[3] = {5, 2, 4e6};
  TK_ClassifyResult r;
  K_ClassifyVectorValues(values, 3, a, "", nullptr, r, true, true);
  // A class from 0 up is a position in the scale. A special value gets minus its index minus 1, so
  // "no data" at index 2 gives -3.
  EXPECT_EQ(r.Classes, (std::vector<int32_t>{1, 0, -3}));
  EXPECT_EQ(r.Captions1, (std::vector<std::string>{"5", "2", "no data"}));
}

TEST_F(SpecValsTest, ClassifyGivesClassesSpecialCaptionsAndColours) {
  InitAtlas();
  TK_QzVAttrs& a = NewAttrs();
  a.AutoRangeType = 2;
  a.ValuePrec = 1;
  a.NamedValPatType = 1;
  Build(a, {0, 30});
  // element names: a vector of texts
  TK_UDRArray* names = K_CreateUDByTypeName("TK_QzWebVHTMWin", 1);
  names->RefCounter = 1;
  objs.push_back(names);
  TK_RArray* texts = K_RCreateByTypeCode(4, 0, TK_SPLDataType(K_isString, 0));
  const char* n[4] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) *static_cast<p3::HString*>(texts->ElemPtr(i)) = p3::HString(n[i]);
  K_PutRArrayAt(names->R->ElemPtr(0), texts);
  K_SetUDRefField(&a.ElemCapts, names, true);

  const double values[5] = {-1e6, 15, 25, 4e6, -2e6};
  // The name to use for each value, so values and names need not be in the same order: the first
  // value takes index 3, "D".
  const int32_t nameInds[5] = {3, 2, 1, 0, 0};
  // Passed in as null and filled by the call; the test then owns the assistant and deletes it. The
  // other calls pass a null pointer instead and get none back.
  TK_SpecValsAssistant* as = nullptr;
  TK_ClassifyResult r;
  K_ClassifyVectorValues(values, 5, a, "%", &as, r, true, true, nameInds);
  ASSERT_NE(as, nullptr);  // handed back
  EXPECT_EQ(as->High(), 2);
  delete as;
  // the lower bound is an ordinary value of class 0
  EXPECT_EQ(r.Classes, (std::vector<int32_t>{0, 1, 2, -3, -1}));
  // One flag for each record of the set: "no value" and "no data" occur among the values, the zero
  // mark does not.
  EXPECT_EQ(r.UsedSpecVals, (std::vector<uint8_t>{1, 0, 1}));
  const std::vector<int32_t> cols = IntsOf(a.RangeColors);
  // Ordinary values take the colour of their class and special values the one in their own record,
  // white for "no data" and grey for "no value".
  EXPECT_EQ(r.Colors, (std::vector<int32_t>{cols[0], cols[1], cols[2], 0xFFFFFF, 0x808080}));
  EXPECT_EQ(r.Captions1, (std::vector<std::string>{"-1000000.0", "15.0", "25.0", "no data", "no value"}));
  // A special value's caption takes the place of the number, yet the units are still added, as in
  // "no data%".
  EXPECT_EQ(r.Captions2,
            (std::vector<std::string>{"D - -1000000.0%", "C - 15.0%", "B - 25.0%", "A - no data%", "A - no value%"}));

  // the values pattern with the range, and a format of the record's own
  a.PureValToTextPat = p3::HString("(#Range#): (#Value#)");
  a.PureValPatType = 7;
  a.ValueFormat = p3::HString("%.2f");
  // 12 lies in the class "10 - 20", and the record's own format gives "12.00" although ValuePrec
  // is still 1. For a special value both macros become its caption. The result object still holds
  // five captions from the call before, and this call has to leave only two.
  const double two[2] = {12, 4e6};
  K_ClassifyVectorValues(two, 2, a, "", nullptr, r, false, true);
  EXPECT_EQ(r.Captions1, (std::vector<std::string>{"10 - 20: 12.00", "no data: no data"}));
}

TEST_F(SpecValsTest, WithoutSpecialValuesAnOutsideValueHasNoColourNorCaption) {
  LoadIni({"[DataSpecValues]", "Lower=0", "Upper=100"});
  K_InitDataSpecValues();
  // Built by hand because InitAtlas would load the section with three special values. The steps
  // are the same, but the list, and so the set, is empty.
  svs = new TK_UDRArray;
  svs->ObjName = "~SVS";
  K_RFreeAndCopy(&svs->R, K_DataSpecValues, 0x10);  // an empty set
  svs->RefCounter = 1;
  K_DefSpecValsSet = svs;
  path = ColorPath({0x0000FF, 0x00FF00});
  K_DefColorPath = path;
  // The record is built with the empty set in both rounds. In the second the set is removed
  // afterwards, so classification also meets a record that refers to none.
  for (bool noSet : {false, true}) {
    SCOPED_TRACE(noSet ? "no set" : "empty set");
    TK_QzVAttrs& a = NewAttrs();
    a.AutoRangeType = 2;
    // 500 is above the upper bound of 100 and takes no part: the range is 10 to 90, with bounds
    // near 36.7 and 63.3, so 50 falls into class 1.
    Build(a, {10, 50, 90, 500});
    if (noSet) K_SetUDRefField(&a.SpecVals, nullptr, true);
    const double values[2] = {500, 50};
    TK_ClassifyResult r;
    K_ClassifyVectorValues(values, 2, a, "", nullptr, r, true, true);
    EXPECT_TRUE(r.UsedSpecVals.empty());
    // With no special value to match, 500 has no record to take a colour or a caption from; -1
    // stands for no colour and both texts stay empty.
    EXPECT_EQ(r.Colors[0], -1);
    EXPECT_EQ(r.Captions1[0], "");
    EXPECT_EQ(r.Captions2[0], "");
    EXPECT_EQ(r.Classes[1], 1);
    EXPECT_NE(r.Captions1[1], "");
  }
}

}  // namespace

namespace {

// A record from a damaged archive: arrays of other element types and
// references to objects of other kinds are ignored or replaced, never read
// as what they are not.
TEST_F(SpecValsTest, DamagedRecordsAreReadSafely) {
  InitAtlas();
  TK_QzVAttrs& a = NewAttrs();
  // The three arrays have elements of the wrong type. The build replaces them, as the correct
  // bounds and texts below show.
  K_PutRArrayAt(&a.RangeValues, K_RCreateByTypeCode(2, 0, TK_SPLDataType(K_isString, 0)));
  K_PutRArrayAt(&a.RangeCaptions, K_RCreateByTypeCode(1, 0, TK_SPLDataType(K_isDouble, 0)));
  K_PutRArrayAt(&a.RangeColors, K_RCreateByTypeCode(1, 0, TK_SPLDataType(K_isByte, 0)));
  // Three colours of one byte each take 3 bytes, while three 4-byte colours would need 12, so
  // reading them as colours would run past the array.
  TK_UDRArray* bytePath = K_CreateUDByTypeCode(3, 180, false, TK_SPLDataType(K_isByte, 0));
  bytePath->RefCounter = 1;
  objs.push_back(bytePath);
  K_SetUDRefField(&a.SpecVals, path, true);    // a colour path where a set belongs
  K_SetUDRefField(&a.ColorPath, bytePath, true);  // 1-byte colours
  K_SetUDRefField(&a.ElemCapts, path, true);   // no text vector
  a.AutoRangeType = 2;
  a.RangeCount = 3;
  Build(a, {0, 30});
  EXPECT_EQ(DoublesOf(a.RangeValues), (std::vector<double>{10, 20}));
  EXPECT_EQ(StringsOf(a.RangeCaptions), (std::vector<std::string>{"< 10", "10 - 20", "> 20"}));
  // The path cannot be used, so each class gets colour 0, but the array still has one entry a
  // class.
  EXPECT_EQ(IntsOf(a.RangeColors), (std::vector<int32_t>{0, 0, 0}));
  const double values[2] = {4e6, 15};
  // Name 7 is asked of an object that holds colours, not texts. The name comes out empty and the
  // rest of the pattern is filled as usual, giving " - 15".
  const int32_t names[2] = {0, 7};
  TK_ClassifyResult r;
  K_ClassifyVectorValues(values, 2, a, "", nullptr, r, true, true, names);
  EXPECT_EQ(r.Colors[0], -1);  // the "set" holds no special values
  EXPECT_EQ(r.Captions2[1], " - 15");
  // values of another type take no part
  TK_QzVAttrs& b = NewAttrs();
  TK_RArray* ints = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isInteger, 0));
  // Integers are not read as doubles: the array counts as having no values, so no bounds are made.
  K_BuildVectorScale(b, ints);
  TK_RArray::ARelease(ints);
  EXPECT_EQ(DoublesOf(b.RangeValues), std::vector<double>{});
}

}  // namespace
