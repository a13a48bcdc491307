// The isolines fixture archive (tests/fixtures/comp/isolines.sdt: a chart
// holding an isolines component with three filled bands, grid lines and
// labelled grid nodes drawn by pattern layers, and a legend whose elements
// come from the isolines) loaded and exported as the script routine
// "ExecComp" runs a component: to a BMP file compared with a control image,
// and to an EMF file read back by libemf2svg and compared with golden SVG
// text. P3_UPDATE_GOLDEN=1 writes the archive from the builder below and
// the controls anew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "draw/font_objects.h"
#include "draw/gui/context_output.h"
#include "draw/gui/control_image.h"
#include "emf_svg.h"
#include "legend_fixture.h"
#include "platform/files.h"
#include "tree/text_archive.h"
#include "text_patterns.h"

namespace {

struct IsoImageTest : LegendTest {
  std::string dir;
  std::optional<p3test::HooksScope<TN_GContOutputHooks>> output;
  TN_ExpParams P{};

  void SetUp() override {
    LegendTest::SetUp();
    // The pattern layers are map layers (registered at step 19 in the
    // program).
    K_RegisterUDClass(N_UDMapLayerCI, TN_UDMapLayer::ClassRef, "MapLayer");
    dir = testing::TempDir() + "iso_image_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    output.emplace(N_SetGContOutputHooks, N_GContOutputHooks());
    N_UseQtContextOutput();
  }
  void TearDown() override {
    N_ClearExpParams(P);
    output.reset();
    std::filesystem::remove_all(dir);
    LegendTest::TearDown();
  }

  static TN_CompCoords& CC(TN_UDCompVis* c) { return *c->GetStaticCompVis(); }
  static void Place(TN_UDCompVis* c, float x, float y, float w, float h) {
    TN_CompCoords& cc = CC(c);
    cc.CCPos = TFPoint{x, y};
    cc.CCSize = TFPoint{w, h};
  }

  // The patterns in a folder of their own, the chart beside them.
  TN_UDCompVis* Build(TN_UDBase* folder) {
    auto* patterns = new TN_UDBase;
    patterns->ObjName = "Patterns";
    folder->AddOneChild(patterns);
    auto* gridLines = NewComp<TN_UDMapLayer>("GridLines");
    gridLines->InitLayerParams(N_mltLines);
    gridLines->GetStaticCMapLayer()->MLPenColor = 0xB0B0B0;
    patterns->AddOneChild(gridLines);
    auto* gridLabels = NewComp<TN_UDMapLayer>("GridLabels");
    TN_CMapLayer& gl = *gridLabels->InitLayerParams(N_mltLabels);
    gl.MLTextColor = 0x303030;
    gl.MLShift = TFPoint{2, 1};
    K_PutRArrayAt(gl.MLNFont, N_CreateNFontRArray("Arial", 7));
    patterns->AddOneChild(gridLabels);

    auto* chart = NewComp<TN_UDCompVis>("IsoChart");
    folder->AddOneChild(chart);
    CC(chart).CCSize = TFPoint{400, 260};
    CC(chart).CCSizeUnitX = CC(chart).CCSizeUnitY = 6;
    chart->GetPanel()->FillColor = 0xFFFFFF;
    TK_RArray* ep = Records(chart->GetStaticParams()->CCompBase.CBExpParams, "TN_ExpParams", 1);
    static_cast<TN_ExpParams*>(ep->ElemPtr(0))->EPFileName.Assign("isolines.bmp");

    auto* iso = NewComp<TN_UDIsoLines>("Iso");
    chart->AddOneChild(iso);
    Place(iso, 3, 4, 62, 92);
    auto& rp = *reinterpret_cast<TN_RIsoLines*>(iso->GetStaticParams());
    rp.C2DSpace.DSX1 = 4;  // the grid's columns 0..4 and rows 0..3
    rp.C2DSpace.DSY1 = 3;
    TN_CIsoLines& p = rp.CIsoLines;
    Doubles(p.ILValues, {1, 2, 3, 2, 1, 2, 5, 7, 4, 2, 3, 6, 9, 5, 2, 2, 3, 4, 3, 1}, 5);
    const std::pair<double, double> levels[3] = {{0, 3}, {3, 6}, {6, 10}};
    const int32_t fills[3] = {0xF0E0C0, 0xC0D8F0, 0x7090E0};
    TK_RArray* l = Records(p.ILLevels, "TN_IsoLevel", 3);
    TK_RArray* a = Records(p.ILAttribs, "TN_ContAttrArray", 3);
    for (int32_t i = 0; i < 3; ++i) {
      l->At<TN_IsoLevel>(i) = TN_IsoLevel{levels[i].first, levels[i].second};
      K_PackedArray tmp{};
      K_PutRArrayAt(a->ElemPtr(i), Attr(tmp, 0x505050, 1, fills[i]));
    }
    Strings(p.ILCaptions, {"below 3", "3 to 6", "6 and more"});
    p.ILDensity = 3;
    p.ILMatrRect = TFRect{0, 0, 4, 3};  // user coordinates of the given grid, refined or not
    Ref(p.ILGridLinesPattern, gridLines);
    Ref(p.ILGridLabelsPattern, gridLabels);

    auto* leg = NewComp<TN_UDLegend>("Legend");
    chart->AddOneChild(leg);
    Place(leg, 67, 4, 31, 60);
    TN_CLegend& L = leg->GetStaticParams()->CLegend;
    L.LegHeader.Assign("Values");
    L.LegNumColumns = 1;
    L.LegSignColWidth = 28;
    L.LegSignRect = TFRect{0, 2, 18, 12};
    L.LegDashStart = 20;
    L.LegDashEnd = 25;
    TK_RArray* src = Records(L.LegSources, "TN_LegSource", 1);
    auto& s = *static_cast<TN_LegSource*>(src->ElemPtr(0));
    Ref(s.LSComp, iso);
    s.LSFirstSrc = 0, s.LSFirstElem = 0, s.LSCount = 3, s.LSSignKind = 1;
    return chart;
  }

  TN_UDCompVis* Load() {
    const std::string file = std::string(P3_FIXTURES) + "/comp/isolines.sdt";
    if (std::getenv("P3_UPDATE_GOLDEN")) {
      auto* folder = new TN_UDBase;
      folder->ObjName = "UserRoot";
      folder->RefCounter = 1;
      Build(folder);
      SaveTreeToTextFile(folder, file, K_TextModeFlagsDefault, 0, "");
      refs.clear();  // the tree's own references go with it
      TN_UDBase::ReleaseRef(folder);
    }
    auto* folder = Keep(new TN_UDBase);
    folder->ObjName = "Loaded";
    folder->RefCounter = 1;
    EXPECT_TRUE(LoadTreeFromTextFile(folder, file));
    return dynamic_cast<TN_UDCompVis*>(folder->DirChildByObjName("IsoChart"));
  }
};

TEST_F(IsoImageTest, ArchiveIsolinesExportToTheControlPicture) {
  TN_UDCompVis* chart = Load();
  ASSERT_NE(chart, nullptr);
  auto* iso = dynamic_cast<TN_UDIsoLines*>(chart->DirChildByObjName("Iso"));
  ASSERT_NE(iso, nullptr);
  // The references came back from the archive: patterns and the source.
  auto* leg = dynamic_cast<TN_UDLegend*>(chart->DirChildByObjName("Legend"));
  ASSERT_NE(leg, nullptr);
  EXPECT_EQ(static_cast<TN_LegSource*>(leg->GetStaticParams()->CLegend.LegSources.Get()->ElemPtr(0))->LSComp.Get(),
            iso);
  TN_CIsoLines& p = reinterpret_cast<TN_RIsoLines*>(iso->GetStaticParams())->CIsoLines;
  ASSERT_NE(dynamic_cast<TN_UDMapLayer*>(p.ILGridLabelsPattern.Get()), nullptr);
  P.EPFileName.Assign(dir + "/isolines.bmp");
  TN_GlobCont G2;
  G2.ExecuteRootComp(chart, 0, &P, nullptr, {});
  QImage img(QString::fromStdString(dir + "/isolines.bmp"));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), 400);
  EXPECT_EQ(img.height(), 260);
  img.save(QString(P3_ARTIFACTS_DIR) + "/isolines.png");
  p3test::ExpectControlImage(img, "comp/isolines.png", "isolines");
  // What the run built: 13 x 10 refined nodes with their labels, and the
  // legend's three elements from the bands with their captions.
  TN_UDBase* d = iso->GetRunTimeDataDir(false);
  ASSERT_NE(d, nullptr);
  auto* nodes = dynamic_cast<TN_UDPoints*>(d->DirChildByObjName("Grid Nodes"));
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->WrkNumItems, 13 * 10);
  EXPECT_EQ(Words(leg), (std::vector<std::string>{"Values", "below", "3", "3", "to", "6", "6", "and", "more"}));
  ExpectWordsHavePoints(leg);
}

TEST_F(IsoImageTest, ArchiveIsolinesExportToTheGoldenSvg) {
  TN_UDCompVis* chart = Load();
  ASSERT_NE(chart, nullptr);
  P.EPFileName.Assign(dir + "/isolines.emf");
  TN_GlobCont G2;
  G2.ExecuteRootComp(chart, 0, &P, nullptr, {});
  ASSERT_FALSE(G2.GCMetafile.empty());
  EXPECT_EQ(p3::ReadFileBytes(dir + "/isolines.emf").size(), G2.GCMetafile.size());
  const std::string svg = p3test::EmfToSvg(G2.GCMetafile);
  ASSERT_FALSE(svg.empty());
  // A band's rings (its outline and its holes) are figures of their own: a
  // ring after the first starts at its own first point, not with a line
  // from where the ring before ended (which a stroke draws across the band;
  // the reader writes that line as "Z M <end> L ...").
  int32_t holes = 0;
  for (const auto& m : p3test::TextPattern("L ([0-9.]+,[0-9.]+) Z M ([0-9.]+,[0-9.]+)").FindAll(svg)) {
    EXPECT_NE(m[1], m[2]) << "a ring joined by a line to the one before, from " << m[1];
    ++holes;
  }
  EXPECT_GE(holes, 1) << "no band with a hole";
  ExpectGolden(svg, "isolines.svg");
}

}  // namespace

namespace {

TEST(IsoImageControls, TheBatchRunsControlShowsTheSamePicture) {
  // tests/app/isolines_batch_test.cpp compares p3r's isolines.bmp byte for
  // byte with this control; it is the control picture drawn by the program.
  const QImage bmp = QImage(QString(P3_FIXTURES) + "/comp/isolines.bmp").convertToFormat(QImage::Format_RGB32);
  const QImage png = QImage(QString(P3_FIXTURES) + "/comp/isolines.png").convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(bmp.isNull());
  ASSERT_EQ(bmp.size(), png.size());
  int64_t differ = 0;
  for (int y = 0; y < bmp.height(); ++y)
    for (int x = 0; x < bmp.width(); ++x) differ += bmp.pixel(x, y) != png.pixel(x, y);
  if (differ > 0) bmp.save(QString(P3_ARTIFACTS_DIR) + "/isolines-batch.png");
  EXPECT_EQ(differ, 0);
}

}  // namespace
