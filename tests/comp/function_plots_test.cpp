// The function plot and the isolines: their records as the compiled
// N_Comps lays them out, classes, the polylines of the functions (the
// shorter of X and Y, one-point functions skipped, counted attribute
// references), and the isolines' run-time objects (lines or bands, the
// refined matrix, grid lines and labelled nodes, their order), the grid
// rectangle and ranges, the 2D space restored, smoothing and "Bad dim!".
#include <gtest/gtest.h>

#include <cstring>

#include "geo/contours_layer.h"
#include "geo/value_matrices.h"
#include "legend_fixture.h"
#include "platform/exceptions.h"
#include "tree/record_object.h"

namespace {

using PlotTest = LegendTest;

TEST_F(PlotTest, RecordsMatchTheCompiledUnit) {
  struct Row {
    const char* type;
    const char* field;
    int32_t pos;
  };
  const Row rows[] = {
      {"TN_R2DFunc", "C2DSpace", 133},
      {"TN_R2DFunc", "C2DFunc", 169},
      {"TN_C2DFunc", "DFFuncs", 4},
      {"TN_2DFuncItem", "DFIX", 4},
      {"TN_2DFuncItem", "DFIY", 8},
      {"TN_2DFuncItem", "DFIAttribs", 12},
      {"TN_2DFuncItem", "DFIName", 16},
      {"TN_RIsoLines", "C2DSpace", 133},
      {"TN_RIsoLines", "CIsoLines", 169},
      {"TN_CIsoLines", "ILFlags", 0},
      {"TN_CIsoLines", "ILValues", 4},
      {"TN_CIsoLines", "ILLevels", 8},
      {"TN_CIsoLines", "ILAttribs", 12},
      {"TN_CIsoLines", "ILCaptions", 16},
      {"TN_CIsoLines", "ILDensity", 20},
      {"TN_CIsoLines", "ILMatrRect", 24},
      {"TN_CIsoLines", "ILGridLinesPattern", 40},
      {"TN_CIsoLines", "ILGridLabelsPattern", 44},
      {"TN_CIsoLines", "ILSpline", 48},
      {"TN_IsoLevel", "ILHigh", 8},
      {"TN_SplineLineParams", "SLPNumInserted", 4},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;
  struct Size {
    const char* type;
    int32_t size;
  };
  const Size sizes[] = {
      {"TN_C2DFunc", 8},     {"TN_2DFuncItem", 20}, {"TN_R2DFunc", 177},        {"TN_CIsoLines", 56},
      {"TN_RIsoLines", 225}, {"TN_IsoLevel", 16},   {"TN_SplineLineParams", 8},
  };
  for (const Size& s : sizes) EXPECT_EQ(K_GetSPLTypeSize(Type(s.type)), s.size) << s.type;
}

TEST_F(PlotTest, ClassesTakeTheSpaceDefaults) {
  struct Row {
    int32_t code;
    const char* name;
    int32_t img;
  };
  for (const Row& r : {Row{146, "2DFunc", 57}, Row{147, "IsoLines", 12}}) {
    TN_UDBase* o = K_CreateUDByClassCode(r.code);
    ASSERT_NE(o, nullptr) << r.name;
    EXPECT_EQ(o->CI(), r.code);
    EXPECT_EQ(o->ImgInd, r.img);
    EXPECT_EQ(K_UDClassNames[r.code], r.name);
    auto* s = dynamic_cast<TN_UD2DSpace*>(o);
    ASSERT_NE(s, nullptr);
    s->SetDefParams();
    EXPECT_EQ(K_GetSPLTypeName(s->R->ElemType()), s->ParamsTypeName());
    EXPECT_EQ(double(s->GetStaticC2DSpace()->DSX1), 100);
    EXPECT_EQ(s->GetStaticCompVis()->CCUCoordsType, 1);
    TN_UDBase::ReleaseRef(o);
  }
}

// A 100 x 100 space on pixels 0..100: user (x, y) at pixel (x, y).
TN_UD2DFunc* PlotOver(LegendTest& T, const std::vector<LegendTest::Func>& F) {
  auto* p = T.Keep(T.NewComp<TN_UD2DFunc>("Plot"));
  LegendTest::SetFuncs(p, F);
  return p;
}

TEST_F(PlotTest, FunctionsDrawTheShorterOfXAndY) {
  // 5 X and 3 Y values: three points, a horizontal line at y = 50 from
  // x = 0 to 50; the last two X values would turn it up to (75, 0).
  TN_UD2DFunc* p = PlotOver(*this, {{{0, 25, 50, 75, 100}, {50, 50, 50}, 0x0000FF, "f"}});
  Run(p, TRect{0, 0, 100, 100});
  const QImage img = Image();
  for (int x : {2, 25, 48}) EXPECT_EQ(img.pixel(x, 50) & 0xFFFFFF, 0xFF0000u) << x;
  for (QPoint q : {QPoint(62, 25), QPoint(90, 1), QPoint(55, 50)})
    EXPECT_EQ(img.pixel(q) & 0xFFFFFF, 0xFFFFFFu) << q.x();
}

TEST_F(PlotTest, FunctionsOfOnePointOrNoneAreSkipped) {
  struct Row {
    const char* what;
    std::vector<double> x, y;
  };
  const Row rows[] = {{"one point", {10}, {10}}, {"no Y", {10, 20}, {}}, {"nothing", {}, {}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Clear();
    const QImage white = Image();
    TN_UD2DFunc* p = PlotOver(*this, {{r.x, r.y, 0x000000, "f"}});
    Run(p, TRect{0, 0, 100, 100});
    EXPECT_EQ(Image(), white);
    // Its attributes are still held for the legend.
    ASSERT_EQ(TK_RArray::ALength(p->DFAttribsArray), 1);
    EXPECT_EQ(K_GetRArrayAt(p->DFAttribsArray->ElemPtr(0)),
              p->GetCurC2DFunc()->DFFuncs.Get()->At<TN_2DFuncItem>(0).DFIAttribs.Get());
    TN_UDCompBase::ClearSubTreeRunTime(p);
  }
}

TEST_F(PlotTest, AttribsArrayHoldsACountedReferencePerFunction) {
  TN_UD2DFunc* p = PlotOver(
      *this,
      {{{0, 50}, {0, 50}, 0x000000, "a"}, {{0, 50}, {50, 0}, 0x00FF00, "b"}, {{0, 100}, {20, 20}, 0xFF0000, "c"}});
  // The static params' arrays: each held by the record only.
  TK_RArray* funcs = reinterpret_cast<TN_R2DFunc*>(p->GetStaticParams())->C2DFunc.DFFuncs.Get();
  for (int run = 0; run < 2; ++run) {
    Run(p, TRect{0, 0, 100, 100});
    ASSERT_EQ(TK_RArray::ALength(p->DFAttribsArray), 3) << run;
    TK_RArray* cur = p->GetCurC2DFunc()->DFFuncs.Get();
    for (int32_t i = 0; i < 3; ++i) {
      TK_RArray* a = cur->At<TN_2DFuncItem>(i).DFIAttribs.Get();
      EXPECT_EQ(K_GetRArrayAt(p->DFAttribsArray->ElemPtr(i)), a) << i;
      EXPECT_EQ(a->RefCounter, 1) << i;  // the run's params and the attribs array
      EXPECT_EQ(funcs->At<TN_2DFuncItem>(i).DFIAttribs.Get()->RefCounter, 0) << i;
    }
    TN_UDCompBase::ClearSubTreeRunTime(p);
    // A new run-time copy frees the run's params; the attribs array keeps
    // their arrays alive until the next drawing.
    TK_RArray* kept = K_GetRArrayAt(p->DFAttribsArray->ElemPtr(0));
    TN_UDCompBase::InitSubTreeRunTime(p, 0);
    EXPECT_NE(p->GetCurC2DFunc()->DFFuncs.Get()->At<TN_2DFuncItem>(0).DFIAttribs.Get(), kept);
    EXPECT_EQ(K_GetRArrayAt(p->DFAttribsArray->ElemPtr(0)), kept);
    EXPECT_EQ(kept->RefCounter, 0);
    EXPECT_EQ(static_cast<const TN_ContAttr*>(kept->ElemPtr(0))->BorderWidth, 3.0f);
    TN_UDCompBase::ClearSubTreeRunTime(p);
  }
  // Fewer functions shrink the array.
  funcs->ASetLength(1);
  Run(p, TRect{0, 0, 100, 100});
  EXPECT_EQ(TK_RArray::ALength(p->DFAttribsArray), 1);
  TN_UDCompBase::ClearSubTreeRunTime(p);
}

// ---------------------------------------------------------------- isolines

struct IsoTest : LegendTest {
  // A NX-column matrix of the values, the levels (low, high), attributes
  // per level.
  TN_UDIsoLines* NewIso(const std::vector<double>& values, int32_t nx,
                        const std::vector<std::pair<double, double>>& levels) {
    auto* c = Keep(NewComp<TN_UDIsoLines>("Iso"));
    TN_CIsoLines& p = CI(c);
    Doubles(p.ILValues, values, nx);
    TK_RArray* l = Records(p.ILLevels, "TN_IsoLevel", int32_t(levels.size()));
    TK_RArray* a = Records(p.ILAttribs, "TN_ContAttrArray", int32_t(levels.size()));
    const int32_t fills[3] = {0xFFC080, 0x80C0FF, 0x80FF80};
    for (size_t i = 0; i < levels.size(); ++i) {
      l->At<TN_IsoLevel>(int32_t(i)) = TN_IsoLevel{levels[i].first, levels[i].second};
      K_PackedArray tmp{};
      K_PutRArrayAt(a->ElemPtr(int32_t(i)), Attr(tmp, 0x000000, 1, fills[i % 3]));
    }
    return c;
  }
  static TN_CIsoLines& CI(TN_UDIsoLines* c) { return reinterpret_cast<TN_RIsoLines*>(c->GetStaticParams())->CIsoLines; }
  static TN_C2DSpace& Space(TN_UDIsoLines* c) { return *c->GetStaticC2DSpace(); }
  // A pattern map layer (not inserted anywhere).
  TN_UDMapLayer* Pattern(int32_t type) {
    auto* l = Keep(NewComp<TN_UDMapLayer>("Pat"));
    l->InitLayerParams(type);
    return l;
  }
  static std::vector<std::string> Names(TN_UDBase* dir) {
    std::vector<std::string> out;
    for (int i = 0; dir && i < dir->DirLength(); ++i) out.push_back(dir->DirChild(i)->ObjName.str());
    return out;
  }
  template <class T>
  static T* Child(TN_UDBase* dir, const char* name) {
    return dynamic_cast<T*>(dir->DirChildByObjName(name));
  }
};

// A 3 x 3 matrix rising from 0 at the top left to 12 at the bottom right.
const std::vector<double> kRamp = {0, 3, 6, 3, 6, 9, 6, 9, 12};

TEST_F(IsoTest, LevelsGiveIsolinesOrBands) {
  struct Row {
    const char* what;
    std::vector<std::pair<double, double>> levels;
    bool bands;
    int32_t items;  // of the object "MLIzo" draws
  };
  const Row rows[] = {
      {"two isolines", {{5, 5}, {10, 10}}, false, 2},
      {"two bands", {{0, 5}, {5, 10}}, true, 2},
      {"one isoline", {{6.5, 6.5}}, false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TN_UDIsoLines* c = NewIso(kRamp, 3, r.levels);
    Run(c, TRect{0, 0, 199, 199});
    TN_UDBase* dir = Dir(c);
    ASSERT_NE(dir, nullptr);
    auto* ml = Child<TN_UDMapLayer>(dir, "MLIzo");
    ASSERT_NE(ml, nullptr);
    TN_CMapLayer& m = *ml->GetStaticCMapLayer();
    EXPECT_EQ(+m.MLDrawFlags, 0x80);
    EXPECT_EQ(m.MLContAttrsList.Get(), CI(c).ILAttribs.Get() ? c->GetCurCIsoLines()->ILAttribs.Get() : nullptr);
    auto* cobj = dynamic_cast<TN_UCObjLayer*>(m.MLCObj.Get());
    ASSERT_NE(cobj, nullptr);
    EXPECT_EQ(cobj->WrkNumItems, r.items);
    if (r.bands) {
      EXPECT_EQ(cobj, Child<TN_UContours>(dir, "IzoConts"));
      EXPECT_EQ(+m.MLType, N_mltContours);
    } else {
      EXPECT_EQ(cobj, Child<TN_ULines>(dir, "IsoLines1"));
      EXPECT_EQ(Child<TN_UContours>(dir, "IzoConts"), nullptr);
      EXPECT_EQ(+m.MLType, N_mltLines);
    }
    TN_UDCompBase::ClearSubTreeRunTime(c);
  }
}

TEST_F(IsoTest, BandsAreFilledWithTheirAttributes) {
  TN_UDIsoLines* c = NewIso(kRamp, 3, {{0, 5}, {5, 10}});
  // The grid rectangle is the index rectangle: the space's range is 0..2.
  Space(c).DSX1 = 2;
  Space(c).DSY1 = 2;
  Run(c, TRect{0, 0, 199, 199});
  const QImage img = Image();
  // Grid index (0.3, 0.3) has the value 1.8 (first band), (1.2, 1.2) 7.2
  // (second band), (1.9, 1.9) 11.4 (no band).
  auto px = [](double i) { return int(i * 199 / 2); };
  EXPECT_EQ(img.pixel(px(0.3), px(0.3)) & 0xFFFFFF, 0x80C0FFu);  // 0xFFC080 as RGB
  EXPECT_EQ(img.pixel(px(1.2), px(1.2)) & 0xFFFFFF, 0xFFC080u);
  EXPECT_EQ(img.pixel(px(1.9), px(1.9)) & 0xFFFFFF, 0xFFFFFFu);
  TN_UDCompBase::ClearSubTreeRunTime(c);
}

TEST_F(IsoTest, RefinedMatrixGridAndLabelsInOrder) {
  TN_UDIsoLines* c = NewIso(kRamp, 3, {{0, 5}, {5, 10}});
  TN_CIsoLines& p = CI(c);
  p.ILDensity = 4;
  p.ILSpline.SLPSmooth = 1;
  p.ILSpline.SLPNumInserted = 3;
  Ref(p.ILGridLinesPattern, Pattern(N_mltLines));
  TN_UDMapLayer* labels = Pattern(N_mltLabels);
  labels->GetStaticCMapLayer()->MLTextColor = 0x000000;
  Ref(p.ILGridLabelsPattern, labels);
  Space(c).DSX1 = 8;  // the refined grid's indices
  Space(c).DSY1 = 8;
  Run(c, TRect{0, 0, 299, 299});
  TN_UDBase* dir = Dir(c);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"IsoLines1", "IzoConts", "IsoLines2", "MLIzo", "Grid Lines",
                                                  "MLGridLines", "Grid Nodes", "Grid Labels", "MLGridLabels"}));
  ASSERT_TRUE(c->ILMatr);
  EXPECT_EQ(c->ILMatr->VMNX, 9);
  EXPECT_EQ(c->ILMatr->VMNY, 9);
  // 9 vertical and 9 horizontal grid lines, 81 nodes, 81 labels.
  EXPECT_EQ(Child<TN_ULines>(dir, "Grid Lines")->WrkNumItems, 18);
  EXPECT_EQ(Child<TN_ULines>(dir, "Grid Lines")->WLCType, 0);  // float coordinates
  auto* nodes = Child<TN_UDPoints>(dir, "Grid Nodes");
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->WrkNumItems, 81);
  auto* texts = Child<TK_UDRArray>(dir, "Grid Labels");
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(TK_RArray::ALength(texts->R.get()), 81);
  auto label = [&](int32_t i) { return static_cast<K_PackedString*>(texts->R->ElemPtr(i))->Str(); };
  // Node (column, row) at index 9 row + column; refined nodes 4 apart are
  // the matrix's own, the others interpolated.
  EXPECT_EQ(label(0), "0.00");
  EXPECT_EQ(label(4), "3.00");
  EXPECT_EQ(label(9 * 4 + 4), "6.00");
  EXPECT_EQ(label(80), "12.00");
  EXPECT_EQ(label(9 * 8), "6.00");
  // The copies show the run's objects; the patterns keep their own.
  auto* mll = Child<TN_UDMapLayer>(dir, "MLGridLabels");
  ASSERT_NE(mll, nullptr);
  EXPECT_EQ(mll->GetStaticCMapLayer()->MLCObj.Get(), nodes);
  EXPECT_EQ(mll->GetStaticCMapLayer()->MLTexts.Get(), texts->R.get());
  EXPECT_EQ(labels->GetStaticCMapLayer()->MLCObj.Get(), nullptr);
  EXPECT_EQ(Child<TN_UDMapLayer>(dir, "MLGridLines")->GetStaticCMapLayer()->MLCObj.Get(),
            Child<TN_ULines>(dir, "Grid Lines"));
  // Grid nodes in canvas user coordinates: node 0 at the space's top left,
  // node 80 at its bottom right.
  EXPECT_NEAR(nodes->DPoints[0].X, 0, 1e-9);
  EXPECT_NEAR(nodes->DPoints[80].X, 299, 1e-9);
  EXPECT_NEAR(nodes->DPoints[80].Y, 299, 1e-9);
  // Smoothing gave more points than the traced lines.
  EXPECT_GT(Child<TN_ULines>(dir, "IsoLines2")->NumElems(), Child<TN_ULines>(dir, "IsoLines1")->NumElems());
  // The bands are bound to the smoothed lines.
  EXPECT_EQ(Child<TN_UContours>(dir, "IzoConts")->GetLinesLayer(), Child<TN_ULines>(dir, "IsoLines2"));
  // A second run empties the folder first.
  TN_UDCompBase::ClearSubTreeRunTime(c);
  Run(c, TRect{0, 0, 299, 299});
  EXPECT_EQ(Names(Dir(c)).size(), 9u);
  TN_UDCompBase::ClearSubTreeRunTime(c);
}

TEST_F(IsoTest, GridRectangleRangesAndTheSpaceRestored) {
  struct Row {
    const char* what;
    uint8_t flags;
    TFRect given;
    TFRect want;            // ILMatrRect after the run
    double x0, x1, y0, y1;  // the space's ranges after the run
  };
  const Row rows[] = {
      {"not given: the index rectangle", 0, {0, 0, 0, 0}, {0, 0, 2, 2}, 0, 100, 0, 100},
      {"given, ranges kept", 0, {10, 20, 30, 60}, {10, 20, 30, 60}, 0, 100, 0, 100},
      {"flag 1: ranges from the rectangle", 1, {30, 60, 10, 20}, {30, 60, 10, 20}, 10, 30, 20, 60},
      {"flag 1, left only given", 1, {5, 7, 5, 7}, {0, 0, 2, 2}, 0, 2, 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TN_UDIsoLines* c = NewIso(kRamp, 3, {{5, 5}});
    CI(c).ILFlags = r.flags;
    CI(c).ILMatrRect = r.given;
    Prep(c, TRect{0, 0, 199, 199});
    TN_C2DSpace before;
    std::memcpy(&before, c->GetCurC2DSpace(), sizeof before);
    c->BeforeAction();
    const TFRect m = c->GetCurCIsoLines()->ILMatrRect;
    EXPECT_EQ(m.Left, r.want.Left);
    EXPECT_EQ(m.Top, r.want.Top);
    EXPECT_EQ(m.Right, r.want.Right);
    EXPECT_EQ(m.Bottom, r.want.Bottom);
    const TN_C2DSpace& s = *c->GetCurC2DSpace();
    EXPECT_EQ(double(s.DSX0), r.x0);
    EXPECT_EQ(double(s.DSX1), r.x1);
    EXPECT_EQ(double(s.DSY0), r.y0);
    EXPECT_EQ(double(s.DSY1), r.y1);
    if (r.flags == 0) {
      EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);  // all 36 bytes
    }
    // The coefficients are the space's own again: its range's far end on
    // the far pixel.
    EXPECT_NEAR(c->UToPix(s.DSX1, s.DSY1).X, 199, 1e-9);
    EXPECT_NEAR(c->UToPix(s.DSX1, s.DSY1).Y, 199, 1e-9);
    // The static params keep what they had.
    EXPECT_EQ(CI(c).ILMatrRect.Get().Right, r.given.Right);
    TN_UDCompBase::ClearSubTreeRunTime(c);
  }
}

TEST_F(IsoTest, ARectangleAgainstTheAxesDrawsMirrored) {
  // Rows given from Y 2 (first) down to Y 0 (last): the lines come out
  // mirrored vertically, not lost.
  TN_UDIsoLines* c = NewIso(kRamp, 3, {{0, 5}});
  CI(c).ILMatrRect = TFRect{0, 2, 2, 0};
  Space(c).DSX1 = 2;
  Space(c).DSY1 = 2;
  Run(c, TRect{0, 0, 199, 199});
  const QImage img = Image();
  // Values below 5 lie at the grid's first row, now the bottom of the space.
  EXPECT_EQ(img.pixel(20, 190) & 0xFFFFFF, 0x80C0FFu);
  EXPECT_EQ(img.pixel(20, 10) & 0xFFFFFF, 0xFFFFFFu);
  TN_UDCompBase::ClearSubTreeRunTime(c);
}

TEST_F(IsoTest, NoLevelsBuildNothingAndOneColumnStops) {
  TN_UDIsoLines* none = NewIso(kRamp, 3, {});
  Run(none, TRect{0, 0, 99, 99});
  EXPECT_EQ(Dir(none), nullptr);
  for (int32_t cols : {1, 9}) {
    SCOPED_TRACE(cols);
    TN_UDIsoLines* c = NewIso(kRamp, cols, {{5, 5}});
    Prep(c, TRect{0, 0, 99, 99});
    try {
      c->BeforeAction();
      ADD_FAILURE() << "no assertion";
    } catch (const p3::Exception& e) {
      EXPECT_NE(std::string(e.what()).find("Bad dim!"), std::string::npos) << e.what();
    }
    // The space is restored and the folder is left as built so far.
    EXPECT_EQ(double(c->GetCurC2DSpace()->DSX1), 100);
    TN_UDCompBase::ClearSubTreeRunTime(c);
  }
}

}  // namespace
