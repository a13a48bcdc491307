// Image maps of map layers: a context in the image-map output mode (export
// mode 3) with a user-to-pixel conversion of one pixel a user unit; the
// area lines of point and contour layers against golden lines, in a table
// of cases; and the whole road: a panel with a contours layer exported to
// an HTML file with mode 3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "draw/line_buffer.h"
#include "map_fixture.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "platform/strings.h"

namespace {

struct MapHtmlTest : MapFixtureTest {
  // The lines a layer writes in a fresh image-map context.
  std::vector<std::string> Areas(TN_UDMapLayer* ml, const std::string& textTemplate = {}) {
    TN_GlobCont g;
    g.GCHTMLOut = true;
    g.GCOutMode = N_omHTML;
    g.GCExpParams.EPMode = 3;
    g.GCExpParams.EPTextFile.TFPText1.Assign(textTemplate);
    g.GCHTMLSL = std::make_unique<p3::TStringList>();
    g.GCOutSLBuf = std::make_unique<TN_SLBuf>(g.GCHTMLSL.get(), 1000);
    g.DstOCanv = new TN_OCanvas(std::make_unique<TN_RecordingDevice>());
    g.DstOCanv->OCanvType = N_ctMeasure;
    g.DstOCanv->SetCoefsAndURects({0, 0, 100, 100}, {0, 0, 100, 100}, 0);
    ml->GCont = &g;
    ml->BeforeAction();
    ml->GCont = nullptr;
    g.GCExpParams.EPTextFile.TFPText1.Assign("");
    std::vector<std::string> out;
    for (int32_t i = 0; i < g.GCHTMLSL->Count(); ++i) out.push_back(g.GCHTMLSL->Get(i));
    return out;
  }
  TN_UDMapLayer* Layer(TN_UDBase* cobj, const char* attrs) {
    TN_UDMapLayer* ml = Keep(N_CreateMapLayer(cobj, 0));
    CML(ml).MLHTMLAttrs.Assign(attrs);
    return ml;
  }
};

TEST_F(MapHtmlTest, AreasOfPointsAndContours) {
  // One item of three points (code 15), a contour with a hole (code 1),
  // a contour ring whose first points fall on one pixel (code 3).
  auto* three = Obj(new TN_UDPoints, "Three");
  const TDPoint tp[3] = {{10, 20}, {30, 40}, {50.4, 60.6}};
  three->SetItemCode(three->AddItemPoints(tp, 3, -1), 15);
  auto* nearLines = Obj(TN_ULines::CreateOfType(1, "NL"), "NL");
  AddLine(nearLines, {{10, 10}, {10.2, 10.1}, {10.3, 10.2}, {30, 10}, {30, 30}, {10, 30}, {10, 10}}, -1);
  nearLines->SetItemDimCodes(0, 0, 3, 0);
  auto* near = Obj(new TN_UContours, "Near");
  N_LinesToContours(0, 0, *nearLines, *near);
  near->SetLinesLayer(nearLines);
  struct Case {
    const char* name;
    TN_UDBase* cobj;
    const char* attrs;
    const char* textTemplate;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"three points, one attribute line", three, "HREF=\"#Code#.htm\"", "",
       {"<AREA SHAPE=CIRCLE COORDS=\"10,20,6\"", "HREF=\"14.htm\">", "<AREA SHAPE=CIRCLE COORDS=\"30,40,6\"",
        "HREF=\"14.htm\">", "<AREA SHAPE=CIRCLE COORDS=\"50,61,6\"", "HREF=\"14.htm\">"}},
      {"a contour with a hole gives one polygon", conts, "TITLE=\"#code#\"", "",
       {"<AREA SHAPE=POLY COORDS=\"10,62,50,62,50,80,10,80,10,62\" ", "TITLE=\"0\">"}},
      {"#code# in any case", three, "a=#Code# b=#CODE# c=#code# d=#Cod#", "",
       {"<AREA SHAPE=CIRCLE COORDS=\"10,20,6\"", "a=14 b=14 c=14 d=#Cod#>",
        "<AREA SHAPE=CIRCLE COORDS=\"30,40,6\"", "a=14 b=14 c=14 d=#Cod#>",
        "<AREA SHAPE=CIRCLE COORDS=\"50,61,6\"", "a=14 b=14 c=14 d=#Cod#>"}},
      {"the text-file template when the layer has none", conts, "", "ALT=\"#CODE#\"",
       {"<AREA SHAPE=POLY COORDS=\"10,62,50,62,50,80,10,80,10,62\" ", "ALT=\"0\">"}},
      {"equal consecutive pixel points written once", near, "N=#code#", "",
       {"<AREA SHAPE=POLY COORDS=\"10,10,30,10,30,30,10,30,10,10\" ", "N=2>"}},
      {"no template: closed areas", conts, "", "",
       {"<AREA SHAPE=POLY COORDS=\"10,62,50,62,50,80,10,80,10,62\" ", ">"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Areas(Layer(c.cobj, c.attrs), c.textTemplate), c.want);
  }
}

TEST_F(MapHtmlTest, LinesAndLabelsWriteNoAreas) {
  EXPECT_TRUE(Areas(Layer(lines, "X")).empty());
  TN_UDMapLayer* lab = Keep(N_CreateMapLayer(points, 5));
  CML(lab).MLTextColor = -1;
  EXPECT_TRUE(Areas(lab).empty());
}

TEST_F(MapHtmlTest, ExportOfAPanelWritesTheAreasIntoTheFile) {
  const std::string dir = testing::TempDir() + "map_html_" + std::to_string(getpid());
  p3::ForceDirectories(dir);
  auto cleanup = p3::ScopeExit([&dir] { std::system(("rm -rf '" + dir + "'").c_str()); });
  TN_UDPanel* p = NewPanel();
  TN_UDMapLayer* ml = AddLayer(p, conts, 0);
  CML(ml).MLHTMLAttrs.Assign("HREF=\"#Code#.htm\"");
  TN_ExpParams ep{};
  ep.EPMode = 3;
  const std::string file = dir + "/map.htm";
  ep.EPFileName.Assign(file);
  ep.EPImage.IFPSizePix[0] = 400;
  ep.EPImage.IFPSizePix[1] = 300;
  TN_GlobCont g;
  g.ExecuteRootComp(p, 0, &ep, nullptr, nullptr);
  ep.EPFileName.Assign("");
  p3::TStringList got;
  got.LoadFromFile(file);
  ASSERT_EQ(got.Count(), 2);
  EXPECT_EQ(got.Get(0).rfind("<AREA SHAPE=POLY COORDS=\"", 0), 0u);
  EXPECT_EQ(got.Get(1), "HREF=\"0.htm\">");
  // The outer ring's corners, in the pixels the picture of the panel has:
  // the union of the layer's envelope zoomed by 1.05 fills 400 x 300.
  ExpectGolden(got.Get(0) + "\n" + got.Get(1) + "\n", "comp/map-export.htm");
}

}  // namespace
