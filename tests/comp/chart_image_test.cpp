// The chart fixture archive (tests/fixtures/comp/chart.sdt: a 2D space
// holding a linear histogram, two automatic axes, value text marks on the
// bars and a pie beside them) loaded and exported as the script routine
// "ExecComp" runs a component: to a BMP file compared with a control
// image, and to an EMF file read back by libemf2svg and compared with
// golden SVG text. P3_UPDATE_GOLDEN=1 writes the archive from the builder
// below and the controls anew.
#include <gtest/gtest.h>
#include <unistd.h>


#include <cstdlib>
#include <filesystem>

#include "chart_fixture.h"
#include "draw/font_objects.h"
#include "draw/gui/context_output.h"
#include "emf_svg.h"
#include "draw/gui/control_image.h"
#include "platform/files.h"
#include "tree/text_archive.h"

namespace {

struct ChartImageTest : ChartTest {
  std::string dir;
  std::optional<p3test::HooksScope<TN_GContOutputHooks>> output;
  TN_ExpParams P{};

  void SetUp() override {
    ChartTest::SetUp();
    dir = testing::TempDir() + "chart_image_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    output.emplace(N_SetGContOutputHooks, N_GContOutputHooks());
    N_UseQtContextOutput();
  }
  void TearDown() override {
    N_ClearExpParams(P);
    output.reset();
    std::filesystem::remove_all(dir);
    ChartTest::TearDown();
  }

  static TN_CompCoords& CC(TN_UDCompVis* c) { return *c->GetStaticCompVis(); }
  // Placed in per cent of the parent.
  static void Place(TN_UDCompVis* c, float x, float y, float w, float h) {
    TN_CompCoords& cc = CC(c);
    cc.CCPos = TFPoint{x, y};
    cc.CCSize = TFPoint{w, h};
  }
  static void Font(K_PackedArray& slot, float size) {
    auto& f = *static_cast<TN_NFont*>(Records(slot, "TN_NFont", 1)->ElemPtr(0));
    f.LogFont.lfCharSet = 204;
    f.FaceName.Assign("Arial");
    f.Size = size;
  }
  static void Line(K_PackedArray& slot, int32_t color, float width) {
    auto& a = *static_cast<TN_ContAttr*>(Records(slot, "TN_ContAttr", 1)->ElemPtr(0));
    a.BorderColor = color;
    a.BorderWidth = width;
    a.FillColor = -1;
  }

  // The chart: 400 x 250 pixels, white.
  TN_UDCompVis* Build() {
    auto* chart = NewComp<TN_UDCompVis>("Chart");
    CC(chart).CCSize = TFPoint{400, 250};
    CC(chart).CCSizeUnitX = CC(chart).CCSizeUnitY = 6;
    chart->GetPanel()->FillColor = 0xFFFFFF;
    // A run of its own ("ExecComp" in a script) writes chart.bmp.
    TK_RArray* ep = Records(chart->GetStaticParams()->CCompBase.CBExpParams, "TN_ExpParams", 1);
    static_cast<TN_ExpParams*>(ep->ElemPtr(0))->EPFileName.Assign("chart.bmp");

    auto* space = NewComp<TN_UD2DSpace>("Space");
    chart->AddOneChild(space);
    Place(space, 12, 8, 52, 76);
    TN_C2DSpace& sp = *space->GetStaticC2DSpace();
    sp.DSYReverse = 1;
    sp.DSY1 = 80;

    auto* bars = NewComp<TN_UD2DLinHist>("Bars");
    space->AddOneChild(bars);
    TN_R2DLinHist& hp = *bars->GetStaticParams();
    hp.C2DSpace.DSYReverse = 1;
    hp.C2DSpace.DSY1 = 80;
    TN_C2DLinHist& h = hp.C2DLinHist;
    h.LHFlags = N_lhfDrawBars;
    Doubles(h.LHValues, {22, 35, 61, 48, 12, 70}, 2);
    Ints(h.LHColors, {0xB07030, 0x3090D0});
    h.LHGroupCells.Gap = {30, N_msuPercents, {}};
    h.LHGroupCells.Margins = {6, 6, N_msuPixels, N_msuPixels, {}};
    h.LHBarCells.Gap = {2, N_msuPixels, {}};

    for (int vert = 0; vert < 2; ++vert) {
      auto* axis = NewComp<TN_UDAutoAxis>(vert ? "AxisY" : "AxisX");
      chart->AddOneChild(axis);
      if (vert)
        Place(axis, 2, 8, 10, 76);
      else
        Place(axis, 12, 84, 52, 14);
      TN_CAutoAxis& a = *axis->GetStaticCAutoAxis();
      Ref(a.AA2DSpace, space);
      a.AAGap = 3;
      a.AALabelGap = 2;
      a.AATickBefore = 0;
      a.AATickAfter = 0;
      if (vert)
        a.AATickBefore = 4;
      else
        a.AATickAfter = 4;
      a.AAHeadWidth = 4, a.AAShaftLength = 6, a.AAHeadLength = 7;
      a.AAMinStep = {vert ? 25.0f : 40.0f, N_msuPixels, {}};
      Line(a.AALineAttribs, 0x000000, 1);
      Line(a.AATickAttribs, 0x404040, 1);
      Font(a.AAFont, 9);
      a.AAFormat.Assign("%.0f");
    }

    auto* marks = NewComp<TN_UDTextMarks>("Values");
    chart->AddOneChild(marks);
    TN_CTextMarks& m = *marks->GetStaticCTextMarks();
    Ref(m.TMBaseComp, bars);
    m.TMFlags = 0x02;  // at the bars
    Strings(m.TMTexts, {"22", "35", "61", "48", "12", "70"});
    m.TMAttribs.TMAYPerc = 0;  // above the top of the bar
    TN_StrPosParams pos = m.TMAttribs.TMAPos.Get();
    pos.SPShiftY = 100;
    pos.SPPosY = -2;
    m.TMAttribs.TMAPos = pos;
    m.TMAttribs.TMAColor = 0x202020;
    Font(m.TMAttribs.TMAFont, 8);

    auto* pie = NewComp<TN_UDPieChart>("Pie");
    chart->AddOneChild(pie);
    Place(pie, 68, 14, 29, 56);
    TN_CPieChart& pc = *pie->GetStaticCPieChart();
    Doubles(pc.PCValues, {5, 3, 2, 0.2});
    Ints(pc.PCColors, {0x3070E0, 0x40B040, 0xD08020, 0x808080});
    pc.PCStartAngle = 90;
    pc.PCFlags = N_pcfClockwise;
    pc.PCMinAngle = 10;
    pc.PCBorderColor = 0xFFFFFF;

    auto* pieMarks = NewComp<TN_UDTextMarks>("Shares");
    chart->AddOneChild(pieMarks);
    TN_CTextMarks& pm = *pieMarks->GetStaticCTextMarks();
    Ref(pm.TMBaseComp, pie);
    pm.TMFlags = N_tmfBaseValues;
    pm.TMAttribs.TMAFormat.Assign("%.0f");
    pm.TMAttribs.TMASuffix.Assign("%");
    pm.TMAttribs.TMAColor = 0xFFFFFF;
    Font(pm.TMAttribs.TMAFont, 8);
    pie->GetStaticCPieChart()->PCFlags |= N_pcfPercents;
    return chart;
  }

  // The archive's chart, loaded into a fresh folder of the root.
  TN_UDCompVis* Load() {
    const std::string file = std::string(P3_FIXTURES) + "/comp/chart.sdt";
    if (std::getenv("P3_UPDATE_GOLDEN")) {
      auto* folder = new TN_UDBase;
      folder->ObjName = "UserRoot";
      folder->RefCounter = 1;
      folder->AddOneChild(Build());
      SaveTreeToTextFile(folder, file, K_TextModeFlagsDefault, 0, "");
      refs.clear();  // the tree's own references go with it
      TN_UDBase::ReleaseRef(folder);
    }
    auto* folder = Keep(new TN_UDBase);
    folder->ObjName = "Loaded";
    folder->RefCounter = 1;
    EXPECT_TRUE(LoadTreeFromTextFile(folder, file));
    return dynamic_cast<TN_UDCompVis*>(folder->DirChildByObjName("Chart"));
  }
};

TEST_F(ChartImageTest, ArchiveChartExportsToTheControlPicture) {
  TN_UDCompVis* chart = Load();
  ASSERT_NE(chart, nullptr);
  // The references between the components came back from the archive.
  auto* axis = dynamic_cast<TN_UDAutoAxis*>(chart->DirChildByObjName("AxisX"));
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->GetStaticCAutoAxis()->AA2DSpace.Get(), chart->DirChildByObjName("Space"));
  P.EPFileName.Assign(dir + "/chart.bmp");
  TN_GlobCont G2;
  G2.ExecuteRootComp(chart, 0, &P, nullptr, {});
  QImage img(QString::fromStdString(dir + "/chart.bmp"));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), 400);
  EXPECT_EQ(img.height(), 250);
  img.save(QString(P3_ARTIFACTS_DIR) + "/chart.png");
  p3test::ExpectControlImage(img, "comp/chart.png", "chart");
  // What the parts kept of the run: axis labels, value texts, pie shares.
  auto* marks = dynamic_cast<TN_UDTextMarks*>(chart->DirChildByObjName("Values"));
  ASSERT_NE(marks, nullptr);
  EXPECT_EQ(marks->TMDrawnTexts, (std::vector<std::string>{"22", "35", "61", "48", "12", "70"}));
  auto* shares = dynamic_cast<TN_UDTextMarks*>(chart->DirChildByObjName("Shares"));
  ASSERT_NE(shares, nullptr);
  EXPECT_EQ(shares->TMDrawnTexts, (std::vector<std::string>{"49%", "29%", "20%", "2%"}));
  auto* ay = dynamic_cast<TN_UDAutoAxis*>(chart->DirChildByObjName("AxisY"));
  ASSERT_NE(ay, nullptr);
  EXPECT_EQ(ay->AALabels.front(), "0");
  EXPECT_EQ(ay->AALabels.back(), "80");
}

TEST_F(ChartImageTest, TheBatchRunsControlShowsTheSamePicture) {
  // tests/app/chart_batch_test.cpp compares p3r's chart.bmp byte for byte
  // with this control; it is the control picture drawn by the program.
  const QImage bmp = QImage(QString(P3_FIXTURES) + "/comp/chart.bmp").convertToFormat(QImage::Format_RGB32);
  const QImage png = QImage(QString(P3_FIXTURES) + "/comp/chart.png").convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(bmp.isNull());
  ASSERT_EQ(bmp.size(), png.size());
  int64_t differ = 0;
  for (int y = 0; y < bmp.height(); ++y)
    for (int x = 0; x < bmp.width(); ++x) differ += bmp.pixel(x, y) != png.pixel(x, y);
  if (differ > 0) bmp.save(QString(P3_ARTIFACTS_DIR) + "/chart-batch.png");
  EXPECT_EQ(differ, 0);
}

TEST_F(ChartImageTest, ArchiveChartExportsToTheGoldenSvg) {
  TN_UDCompVis* chart = Load();
  ASSERT_NE(chart, nullptr);
  P.EPFileName.Assign(dir + "/chart.emf");
  TN_GlobCont G2;
  G2.ExecuteRootComp(chart, 0, &P, nullptr, {});
  ASSERT_FALSE(G2.GCMetafile.empty());
  EXPECT_EQ(p3::ReadFileBytes(dir + "/chart.emf").size(), G2.GCMetafile.size());
  const std::string svg = p3test::EmfToSvg(G2.GCMetafile);
  ASSERT_FALSE(svg.empty());
  ExpectGolden(svg, "chart.svg");
}

}  // namespace
