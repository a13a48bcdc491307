// The chart components' records as the compiled N_Comps lays them out
// against their C++ twins (offsets and sizes by a table), the class codes,
// names and kinds of the registered classes, the defaults each class sets,
// and the histogram style's element initialiser.
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "tree/objects.h"

namespace {

using ChartRecordsTest = CompUnitsTest;

// The positions are looked up by type and field name in the compiled unit's type information. A
// field moved on one side alone would make the C++ code read other bytes of the same record.
TEST_F(ChartRecordsTest, FieldOffsetsMatchTheCompiledUnit) {
  struct Row {
    const char* type;
    const char* field;
    int32_t pos;
  };
  // The fields follow each other without padding. In TN_CTextMarks the 52 bytes of TMAttribs start
  // at 56, so TMAltAttribs is at 108. The R records hold their own part from 133 on: in
  // TN_R2DLinHist the space takes 36 bytes there, which puts C2DLinHist at 169.
  const Row rows[] = {
      {"TN_CSArrow", "SAAttribs", int32_t(offsetof(TN_CSArrow, SAAttribs))},
      {"TN_CSArrow", "SAPoint1", 24},
      {"TN_CSArrow", "SAPoint2", 36},
      {"TN_CSArrow", "SASegment", 48},
      {"TN_RSArrow", "CSArrow", 133},
      {"TN_C2DSpace", "DSX0", 4},
      {"TN_C2DSpace", "DSY1", 28},
      {"TN_R2DSpace", "C2DSpace", 133},
      {"TN_R2DLinHist", "C2DSpace", 133},
      {"TN_R2DLinHist", "C2DLinHist", 169},
      {"TN_C2DLinHist", "LHGroupCells", 5},
      {"TN_C2DLinHist", "LHBarCells", 41},
      {"TN_C2DLinHist", "LHColors2", 77},
      {"TN_C2DLinHist", "LHColors", 81},
      {"TN_C2DLinHist", "LHStyle", 85},
      {"TN_C2DLinHist", "LHStyles", 93},
      {"TN_C2DLinHist", "LHValues", 97},
      {"TN_C2DLinHist", "LHStyleInds", 105},
      {"TN_C2DLinHist", "LHGroupDecor", 109},
      {"TN_C2DLinHist", "LHBarGroupDecor", 113},
      {"TN_C2DLinHist", "LHBarDecor", 117},
      {"TN_C2DLinHist", "LHElemDecor", 121},
      {"TN_C2DLinHist", "LHDecorStrs", 125},
      {"TN_C2DLinHist", "LHBandAttrs", 129},
      {"TN_C2DLinHist", "LHBaseValue", 133},
      {"TN_C2DLHStyle", "LHSBorderWidth", 12},
      {"TN_C2DLHStyle", "LHSBandShifts", 20},
      {"TN_C2DLHStyle", "LHSPanel", 36},
      {"TN_LHBandAttr", "BAPanel", 4},
      {"TN_CPieChart", "PCBorderColor", 12},
      {"TN_CPieChart", "PCLabelZoom2", 28},
      {"TN_CPieChart", "PCMinAngle", 36},
      {"TN_CPieChart", "PCValues", 40},
      {"TN_CPieChart", "PCColors", 44},
      {"TN_RPieChart", "CPieChart", 133},
      {"TN_CAxisTics", "ATOrigin", 4},
      {"TN_CAxisTics", "ATValues", 12},
      {"TN_CAxisTics", "ATStep", 16},
      {"TN_CAxisTics", "ATAttribs", 24},
      {"TN_CAxisTics", "AT2DSpace", 28},
      {"TN_TextMarkAttr", "TMAFormat", 4},
      {"TN_TextMarkAttr", "TMAFont", 12},
      {"TN_TextMarkAttr", "TMAPos", 16},
      {"TN_TextMarkAttr", "TMAXPerc", 36},
      {"TN_TextMarkAttr", "TMASuffix", 44},
      {"TN_TextMarkAttr", "TMAPanel", 48},
      {"TN_TextMarkBlock", "TMBFormat", 4},
      {"TN_TextMarkBlock", "TMBColor", 12},
      {"TN_TextMarkBlock", "TMBAffix", 16},
      {"TN_TextMarkBlock", "TMBShift", 28},
      {"TN_TextMarkBlock", "TMBAlignY", 44},
      {"TN_CTextMarks", "TMCells", 4},
      {"TN_CTextMarks", "TMMaxWidth", 36},
      {"TN_CTextMarks", "TMTexts", 40},
      {"TN_CTextMarks", "TMRects", 44},
      {"TN_CTextMarks", "TMData", 48},
      {"TN_CTextMarks", "TMBaseComp", 52},
      {"TN_CTextMarks", "TMAttribs", 56},
      {"TN_CTextMarks", "TMAltAttribs", 108},
      {"TN_CTextMarks", "TMAttrInds", 112},
      {"TN_CTextMarks", "TMBlocks", 120},
      {"TN_CTextMarks", "TMBlockInds", 124},
      {"TN_CAutoAxis", "AAGap", 4},
      {"TN_CAutoAxis", "AAHeadLength", 20},
      {"TN_CAutoAxis", "AALineAttribs", 28},
      {"TN_CAutoAxis", "AATickBefore", 32},
      {"TN_CAutoAxis", "AAMinStep", 40},
      {"TN_CAutoAxis", "AATickAttribs", 48},
      {"TN_CAutoAxis", "AATickAttribs2", 68},
      {"TN_CAutoAxis", "AAFont", 92},
      {"TN_CAutoAxis", "AAFormat", 104},
      {"TN_CAutoAxis", "AA2DSpace", 112},
      {"TN_RAutoAxis", "CAutoAxis", 133},
      {"TN_RTextMarks", "CTextMarks", 133},
      {"TN_RAxisTics", "CAxisTics", 133},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;

  struct Size {
    const char* type;
    int32_t size;
  };
  // Rows with sizeof compare the compiled type with its twin directly. The sums show the parts
  // instead: 133 + 36 + 141 = 310 for TN_R2DLinHist.
  const Size sizes[] = {
      {"TN_StrPosParams", 20},
      {"TN_CSArrow", int32_t(sizeof(TN_CSArrow))},
      {"TN_C2DSpace", 36},
      {"TN_C2DLinHist", int32_t(sizeof(TN_C2DLinHist))},
      {"TN_C2DLHStyle", 40},
      {"TN_LHBandAttr", int32_t(sizeof(TN_LHBandAttr))},
      {"TN_CPieChart", 48},
      {"TN_CAxisTics", 32},
      {"TN_CTextMarks", 128},
      {"TN_TextMarkAttr", 52},
      {"TN_TextMarkBlock", 48},
      {"TN_CAutoAxis", 116},
      {"TN_RSArrow", 133 + 64},
      {"TN_R2DSpace", 133 + 36},
      {"TN_R2DLinHist", 133 + 36 + 141},
      {"TN_RPieChart", int32_t(sizeof(TN_RPieChart))},
      {"TN_RAxisTics", 133 + 32},
      {"TN_RTextMarks", int32_t(sizeof(TN_RTextMarks))},
      {"TN_RAutoAxis", 133 + 116},
  };
  for (const Size& s : sizes) EXPECT_EQ(K_GetSPLTypeSize(Type(s.type)), s.size) << s.type;
  // The fixed sizes of the C++ twins.
  EXPECT_EQ(sizeof(TN_CSArrow), 64u);
  // LHBaseValue starts at 133 and takes the last 8 bytes, hence 141. Alignment padding in the twin
  // would show up here as a larger size.
  EXPECT_EQ(sizeof(TN_C2DLinHist), 141u);
  EXPECT_EQ(sizeof(TN_RPieChart), 133u + 48u);
  EXPECT_EQ(sizeof(TN_RTextMarks), 133u + 128u);
}

// For each class the object made by its own NewInstance is compared with one made from the class
// code, and the code and name tables are read in both directions.
TEST_F(ChartRecordsTest, ClassesAreRegisteredWithCodesNamesAndKinds) {
  struct Row {
    int32_t code;
    const char* name;
    TN_UDBase* (*make)();
    int32_t img;
  };
  const Row rows[] = {
      {141, "SArrow", &TN_UDSArrow::NewInstance, 52},     {142, "2DSpace", &TN_UD2DSpace::NewInstance, 55},
      {143, "AxisTics", &TN_UDAxisTics::NewInstance, 53}, {144, "TextMarks", &TN_UDTextMarks::NewInstance, 54},
      {145, "AutoAxis", &TN_UDAutoAxis::NewInstance, 88}, {148, "2DLinHist", &TN_UD2DLinHist::NewInstance, 56},
      {149, "PieChart", &TN_UDPieChart::NewInstance, 58},
  };
  for (const Row& r : rows) {
    TN_UDBase* o = r.make();
    EXPECT_EQ(o->CI(), r.code) << r.name;
    EXPECT_EQ(o->ImgInd, r.img) << r.name;
    EXPECT_TRUE(N_IsComp(o)) << r.name;
    // The rest of the loop needs the visual component's members, so a failed cast has to end the
    // test here.
    auto* v = dynamic_cast<TN_UDCompVis*>(o);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_EQ(v->CompKindFlags, N_ckfVisual) << r.name;
    // The registered class makes the same class (by its code).
    TN_UDBase* again = K_CreateUDByClassCode(r.code);
    ASSERT_NE(again, nullptr) << r.name;
    // The addresses are compared: both objects must share one class object, not merely have equal
    // names or codes.
    EXPECT_EQ(&again->ClassType(), &o->ClassType()) << r.name;
    EXPECT_EQ(K_UDClassNames[r.code], r.name);
    EXPECT_EQ(K_GetUDClassIndByTag(r.name), r.code);
    // The defaults make one record of the class's record type.
    v->SetDefParams();
    // Holds once SetDefParams has made the array R. The element type must be the one the class
    // names for its parameters, and the element size must equal the size of that type, or the
    // static record would be read with the wrong layout.
    EXPECT_EQ(K_GetSPLTypeName(v->R->ElemType()), v->ParamsTypeName()) << r.name;
    EXPECT_EQ(v->R->ElemSize, K_GetSPLTypeSize(Type(v->ParamsTypeName()))) << r.name;
    // These objects were not handed to Keep, so the loop gives up its references itself.
    TN_UDBase::ReleaseRef(o);
    TN_UDBase::ReleaseRef(again);
  }
}

// The other chart tests build on these values. The histogram helper of the marks tests, for
// example, sets DSY0 alone and counts on DSY1 being 100.
TEST_F(ChartRecordsTest, DefaultsOfEachClass) {
  auto* a = Keep(NewComp<TN_UDSArrow>("A"));
  const TN_CSArrow& s = *a->GetStaticCSArrow();
  // The unary plus makes a plain value of the field before EXPECT_EQ binds it to a reference. It
  // also widens small integers to int, so a failure prints a number and not a character.
  EXPECT_EQ(+s.SAFlags, 0);
  EXPECT_EQ(+s.SATailWidth, 1);
  EXPECT_EQ(+s.SAHeadWidth, 4);
  EXPECT_EQ(+s.SAShaftLength, 8);
  EXPECT_EQ(+s.SAHeadLength, 8);
  // The length is asserted first, because element 0 is read right after it.
  ASSERT_EQ(TK_RArray::ALength(s.SAAttribs.Get()), 1);
  const auto& ca = *static_cast<const TN_ContAttr*>(s.SAAttribs.Get()->ElemPtr(0));
  EXPECT_EQ(+ca.BorderWidth, 0);
  EXPECT_EQ(+ca.FillColor, 0);

  auto* d = Keep(NewComp<TN_UD2DSpace>("D"));
  const TN_C2DSpace& ds = *d->GetStaticC2DSpace();
  EXPECT_EQ(+ds.DSX0, 0);
  EXPECT_EQ(+ds.DSX1, 100);
  EXPECT_EQ(+ds.DSY0, 0);
  EXPECT_EQ(+ds.DSY1, 100);
  EXPECT_EQ(d->GetStaticCompVis()->CCUCoordsType, 1);

  auto* h = Keep(NewComp<TN_UD2DLinHist>("H"));
  // The histogram carries a space record of its own, which must get the same range as a separate
  // 2D space.
  EXPECT_EQ(+h->GetStaticC2DSpace()->DSX1, 100);
  const TK_RArray* st = h->GetStaticCLinHist()->LHStyle.Get();
  ASSERT_EQ(TK_RArray::ALength(st), 1);
  const auto& s0 = *static_cast<const TN_C2DLHStyle*>(st->ElemPtr(0));
  EXPECT_EQ(+s0.LHSFillColor, -1);
  EXPECT_EQ(+s0.LHSBorderColor, 0);
  EXPECT_EQ(+s0.LHSBorderWidth, 1);

  auto* p = Keep(NewComp<TN_UDPieChart>("P"));
  const TN_CPieChart& pc = *p->GetStaticCPieChart();
  EXPECT_EQ(+pc.PCDepthPerc, 20);
  EXPECT_EQ(+pc.PCBorderWidth, 1);
  EXPECT_EQ(+pc.PCSideBright, 80);
  // 0.7 has no exact binary form, so the field is compared as a float with a small tolerance.
  EXPECT_FLOAT_EQ(+pc.PCLabelZoom1, 0.7f);
  EXPECT_EQ(+pc.PCLabelZoom2, 0);
  // Reserved by its name, but not zero: the default record holds 20 here.
  EXPECT_EQ(+pc.PCReserved2, 20);

  auto* t = Keep(NewComp<TN_UDAxisTics>("T"));
  // Tick positions are refused for a step of zero, so the default has to be a positive one.
  EXPECT_EQ(+t->GetStaticCAxisTics()->ATStep, 1);

  auto* m = Keep(NewComp<TN_UDTextMarks>("M"));
  const TN_TextMarkAttr& ma = m->GetStaticCTextMarks()->TMAttribs;
  EXPECT_EQ(ma.TMAFormat.Str(), "%f");
  // Shifts of 50 centre a text on its place, which is why the marks tests can compare the centres
  // of rectangles.
  EXPECT_EQ(ma.TMAPos.Get().SPShiftX, 50);
  EXPECT_EQ(ma.TMAPos.Get().SPShiftY, 50);
  EXPECT_EQ(+ma.TMAXPerc, 50);
  EXPECT_EQ(+ma.TMAYPerc, 50);

  auto* x = Keep(NewComp<TN_UDAutoAxis>("X"));
  const TN_CAutoAxis& aa = *x->GetStaticCAutoAxis();
  // Zero is what the record stores. When the axis runs, it replaces a zero minimal step in its
  // current record with 10 LSU.
  EXPECT_EQ(+aa.AAMinStep.Value, 0);
  EXPECT_EQ(aa.AA2DSpace.Get(), nullptr);
}

TEST_F(ChartRecordsTest, StyleElementsGetTheDefaultStyleWhereverTheyAreMade) {
  // Registered by the layer's start-up: new elements of any array of the
  // type, grown later too.
  TK_RArray* a = K_RCreateByTypeName("TN_C2DLHStyle", 2, 1);
  // The array starts with two elements and grows to four, so elements 2 and 3 show that the
  // initialiser also runs on growth, not just on creation.
  a->ASetLengthInit(4);
  for (int32_t i = 0; i < 4; ++i) {
    const auto& s = *static_cast<const TN_C2DLHStyle*>(a->ElemPtr(i));
    EXPECT_EQ(+s.LHSFlags, 0) << i;
    EXPECT_EQ(+s.LHSFillColor, -1) << i;
    EXPECT_EQ(+s.LHSBorderWidth, 1) << i;
  }
  TK_RArray::ARelease(a);
  // Arrays of other types are left alone.
  TK_RArray* ints = K_RCreateByTypeName("Integer", 3, 1);
  // Called directly with an array of another type. The function has to check the element type
  // first: a style takes 40 bytes and three integers have 12, so writing styles here would run
  // past the end of the array.
  N_InitC2DLHStyleElems(ints, 0, 3);
  // The middle element must still hold the zero it was created with.
  EXPECT_EQ(ints->At<int32_t>(1), 0);
  TK_RArray::ARelease(ints);
}

}  // namespace
