// The histogram-diagram fixture archive (tests/fixtures/comp/diagram.sdt:
// a 3 x 4 diagram with its user-parameter component and its patterns in
// a folder beside it) loaded and exported as the script routine
// "ExecComp" runs a component: to a BMP file compared with a control
// image, and to an EMF file read back by libemf2svg and compared with
// golden SVG text. P3_UPDATE_GOLDEN=1 writes the archive from the
// fixture's builder and the controls anew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "diagram_fixture.h"
#include "draw/gui/context_output.h"
#include "emf_svg.h"
#include "draw/gui/control_image.h"
#include "tree/text_archive.h"

namespace {

struct DiagramImageTest : DiagramTest {
  std::string out;
  std::optional<p3test::HooksScope<TN_GContOutputHooks>> output;
  TN_ExpParams P{};

  void SetUp() override {
    DiagramTest::SetUp();
    out = testing::TempDir() + "diagram_image_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(out);
    output.emplace(N_SetGContOutputHooks, N_GContOutputHooks());
    N_UseQtContextOutput();
  }
  void TearDown() override {
    N_ClearExpParams(P);
    output.reset();
    std::filesystem::remove_all(out);
    DiagramTest::TearDown();
  }

  // The archive's diagram, loaded into a fresh folder of the root.
  TN_UDLinHistAuto1* Load() {
    const std::string file = std::string(P3_FIXTURES) + "/comp/diagram.sdt";
    if (std::getenv("P3_UPDATE_GOLDEN")) {
      Build(false, true);
      // A run of its own ("ExecComp" in a script) writes diagram.bmp.
      TK_RArray* ep = Records(diagram->GetStaticParams()->Vis.CCompBase.CBExpParams, "TN_ExpParams", 1);
      static_cast<TN_ExpParams*>(ep->ElemPtr(0))->EPFileName.Assign("diagram.bmp");
      auto* folder = new TN_UDBase;
      folder->ObjName = "UserRoot";
      folder->RefCounter = 1;
      auto* patterns = new TN_UDBase;
      patterns->ObjName = "Patterns";
      folder->AddOneChild(diagram);
      folder->AddOneChild(patterns);
      for (TN_UDBase* p :
           std::initializer_list<TN_UDBase*>{data, header, blockHeader, names, valTexts, bars, ticks, legend})
        patterns->AddOneChild(p);
      SaveTreeToTextFile(folder, file, K_TextModeFlagsDefault, 0, "");
      patterns->ClearChilds();
      folder->ClearChilds();
      TN_UDBase::ReleaseRef(folder);
    }
    auto* folder = Keep(new TN_UDBase);
    folder->ObjName = "Loaded";
    folder->RefCounter = 1;
    EXPECT_TRUE(LoadTreeFromTextFile(folder, file));
    return dynamic_cast<TN_UDLinHistAuto1*>(folder->DirChildByObjName("Diagram"));
  }
};

TEST_F(DiagramImageTest, ArchiveDiagramExportsToTheControlPicture) {
  TN_UDLinHistAuto1* d = Load();
  ASSERT_NE(d, nullptr);
  // The references to the patterns came back from the archive.
  const TN_CLinHistAuto1& own = *d->GetStaticCLinHistAuto1();
  auto* bars = dynamic_cast<TN_UD2DLinHist*>(own.LHAPatLinHist.Get());
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->ObjName.str(), "Bars");
  P.EPFileName.Assign(out + "/diagram.bmp");
  TN_GlobCont G2;
  G2.ExecuteRootComp(d, 0, &P, nullptr, {});
  EXPECT_TRUE(Protocol().empty());
  QImage img(QString::fromStdString(out + "/diagram.bmp"));
  ASSERT_FALSE(img.isNull());
  // 143 x 106 mm at 72 dots per inch.
  EXPECT_EQ(img.width(), 405);
  EXPECT_EQ(img.height(), 300);
  img.save(QString(P3_ARTIFACTS_DIR) + "/diagram.png");
  p3test::ExpectControlImage(img, "comp/diagram.png", "diagram");
  // The last block drawn is the third, with its value texts and ticks.
  EXPECT_EQ(Nums(bars->GetCurCLinHist()->LHValues.Get()), "45 60 35 28");
  auto* texts = dynamic_cast<TN_UDTextMarks*>(own.LHAValTexts.Get());
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts->TMDrawnTexts, (std::vector<std::string>{"45", "60", "35", "28"}));
  auto* ticks = dynamic_cast<TN_UDAxisTics*>(own.LHAFuncsTicks.Get());
  ASSERT_NE(ticks, nullptr);
  EXPECT_EQ(ticks->ATTickValues, (std::vector<double>{0, 20, 40, 60}));
  // The legend shows the element names in the bars' colours, in two
  // columns.
  auto* legend = dynamic_cast<TN_UDLegend*>(own.LHALegend.Get());
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(Strs(legend->GetCurCLegend()->LegCaptions.Get()), "North|South|East|West");
  EXPECT_EQ(legend->LegNumColumnsDrawn, 2);
  EXPECT_EQ(legend->LegElemColumns, (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST_F(DiagramImageTest, TheBatchRunsControlShowsTheSamePicture) {
  // tests/app/diagram_batch_test.cpp compares p3r's diagram.bmp byte for
  // byte with this control; it is the control picture drawn by the program.
  const QImage bmp = QImage(QString(P3_FIXTURES) + "/comp/diagram.bmp").convertToFormat(QImage::Format_RGB32);
  const QImage png = QImage(QString(P3_FIXTURES) + "/comp/diagram.png").convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(bmp.isNull());
  ASSERT_EQ(bmp.size(), png.size());
  int64_t differ = 0;
  for (int y = 0; y < bmp.height(); ++y)
    for (int x = 0; x < bmp.width(); ++x) differ += bmp.pixel(x, y) != png.pixel(x, y);
  if (differ > 0) bmp.save(QString(P3_ARTIFACTS_DIR) + "/diagram-batch.png");
  EXPECT_EQ(differ, 0);
}

TEST_F(DiagramImageTest, ArchiveDiagramExportsToTheGoldenSvg) {
  TN_UDLinHistAuto1* d = Load();
  ASSERT_NE(d, nullptr);
  P.EPFileName.Assign(out + "/diagram.emf");
  TN_GlobCont G2;
  G2.ExecuteRootComp(d, 0, &P, nullptr, {});
  ASSERT_FALSE(G2.GCMetafile.empty());
  const std::string svg = p3test::EmfToSvg(G2.GCMetafile);
  ASSERT_FALSE(svg.empty());
  ExpectGolden(svg, "diagram.svg");
}

}  // namespace
