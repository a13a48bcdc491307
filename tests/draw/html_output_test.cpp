// The text output of a run: a golden VML page of a fake root's round
// rectangles (arc sizes through the shorter side, no fill, no stroke,
// nothing for both colours -1) that does not change under a comma-decimal
// locale, the VML helper texts, and text blocks of every kind into HTML
// lines.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "base/colors.h"
#include "draw/context.h"
#include "draw_units.h"
#include "draw/fake_root.h"
#include "platform/files.h"
#include "tree/record_array.h"

namespace {

// Only the decimal point differs from the classic locale; a number formatted through the global
// C++ locale while this facet is installed gets a comma, as in 11,0.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

// Gives each test its own directory, named by process id and test name so that runs in parallel do
// not share files. The base fixture is set up first and torn down last.
struct HtmlOutputTest : DrawUnitsTest {
  std::string dir;
  void SetUp() override {
    DrawUnitsTest::SetUp();
    dir = testing::TempDir() + "html_output_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    p3::ForceDirectories(dir);
  }
  void TearDown() override {
    N_DeleteTree(dir);
    DrawUnitsTest::TearDown();
  }
  // The quotes keep a path with spaces as one shell argument. The exit status is dropped, so a
  // failed removal does not fail the test.
  static void N_DeleteTree(const std::string& d) { std::system(("rm -rf '" + d + "'").c_str()); }
};

// Builds the components and the context anew on each call, so two calls can differ only through
// global state such as the locale. The group's coordsize 200,100 comes from the inclusive pixel
// rectangle 0..199 by 0..99, its millimetres from the size 50 x 25.
std::vector<std::string> VMLPage() {
  p3test::FakeComps Comps;
  TN_UDBase* Root = Comps.Add({.Draw = [](TN_GlobCont& G, const TRect&) {
    // The stroke colour comes before the fill colour, with red in the low byte: 0x0000FF is
    // written as #FF0000. The box is drawn one unit inside the rectangle on each side, so 10..109
    // becomes left 11 and width 97. The arc size uses the full side: 10 of 50 is 20%.
    G.DrawRoundRect({10, 10, 109, 59}, {10, 10}, 2, 0x0000FF, 0x00FF00);    // 100 x 50
    G.DrawRoundRect({120, 0, 169, 99}, {10, 10}, 1, -1, 0x3080FF);          // 50 x 100, no stroke
    // The shorter side is the height, 20, and the radius taken is 6, not 4, which gives 30%.
    G.DrawRoundRect({0, 70, 39, 89}, {4, 6}, 1.5f, 0x102030, -1);           // no fill
    G.DrawRoundRect({50, 70, 59, 79}, {2, 2}, 1, -1, -1);                   // nothing
  }});
  TN_GlobCont G;
  G.InitDst(N_omVML, N_ctMeasure);
  G.SetVCTreeRoot(Root);
  G.SetDstPixRect({0, 0, 199, 99}, {50, 25});
  G.FinishVMLPage();
  return G.GCHTMLSL->ToVector();
}

TEST_F(HtmlOutputTest, VMLPageIsGoldenInAnyLocale) {
  const std::vector<std::string> Want = {
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
      "<html xmlns:v=\"urn:schemas-microsoft-com:vml\">",
      "<head><style>v\\:* {behavior:url(#default#VML);}</style>",
      "<title>Test VML</title></head><body>",
      "<v:group style='width:50.0mm;height:25.0mm' coordsize=\"200,100\" >",
      "<v:roundrect style=",
      "'left:11.0;top:11.0;width:97.0;height:47.0;' ",
      " arcsize=\"20.0%\" ",
      "fillcolor=\"#00FF00\" strokeweight=\"2.00pt\" strokecolor=\"#FF0000\"",
      "/><v:roundrect style=",
      "'left:121.0;top:1.0;width:47.0;height:97.0;' ",
      " arcsize=\"20.0%\" fillcolor=\"#FF8030\" stroked=\"f\"/>",
      "<v:roundrect style=",
      "'left:1.0;top:71.0;width:37.0;height:17.0;' ",
      " arcsize=\"30.0%\" ",
      "fill=\"f\" strokeweight=\"1.50pt\" strokecolor=\"#302010\"/>",
      "</v:group></body></html>",
  };
  const std::vector<std::string> Got = VMLPage();
  EXPECT_EQ(Got, Want);

  // The new locale owns the facet and deletes it. C and C++ formatting take their decimal point
  // from different locales, so both are switched.
  std::locale OldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // A null name only queries. The result is copied because a later setlocale may overwrite the
  // returned text.
  const std::string OldC = std::setlocale(LC_ALL, nullptr);
  // Stops at the first name the system has. If none is installed, the C locale stays as it was and
  // only the C++ one uses a comma.
  for (const char* n : {"de_DE.UTF-8", "ru_RU.UTF-8", "de_DE.utf8", "ru_RU.utf8"})
    if (std::setlocale(LC_ALL, n)) break;
  const std::vector<std::string> Comma = VMLPage();
  std::setlocale(LC_ALL, OldC.c_str());
  std::locale::global(OldGlobal);
  EXPECT_EQ(Comma, Got);
}

TEST_F(HtmlOutputTest, VMLHelperTexts) {
  EXPECT_EQ(N_ColorToQuotedHTMLStr(0x0000FF), "\"#FF0000\"");
  EXPECT_EQ(N_ColorToQuotedHTMLStr(0x123456), "\"#563412\"");
  EXPECT_EQ(N_ColorToQuotedHTMLStr(0), "\"#000000\"");
  EXPECT_EQ(TN_GlobCont::VMLRectStyle({1.24f, 2, 11.5f, 7}), "left:1.2;top:2.0;width:10.3;height:5.0;");
  EXPECT_EQ(TN_GlobCont::VMLFillStroke(-1, -1, 1), "fill=\"f\" stroked=\"f\"");
  // Here the fill colour comes first and the stroke second, the reverse of DrawRoundRect.
  EXPECT_EQ(TN_GlobCont::VMLFillStroke(0xFF, 0xFF00, 0.5f),
            "fillcolor=\"#FF0000\" strokeweight=\"0.50pt\" strokecolor=\"#00FF00\"");
}

TEST_F(HtmlOutputTest, TextBlocksOfEveryKind) {
  p3test::FakeComps Comps;
  int Runs = 0;
  TN_UDBase* Runner = Comps.Add({.Visual = false, .Draw = [&](TN_GlobCont& G, const TRect&) {
    ++Runs;
    G.GCHTMLSL->Add("<p>from the component</p>");
  }});
  TN_UDBase* Pictured = Comps.Add({});
  p3::WriteFileAtomic(dir + "/part.txt", "line one\r\nline two\r\n");
  p3::ForceDirectories(dir + "/img");

  TK_RArray* A = K_RCreateByTypeName("TN_OneTextBlock", 10);
  ASSERT_NE(A, nullptr);
  ASSERT_EQ(A->ElemSize, 48);
  // Fills one record in place. The kind decides which fields matter: 0 writes the text, 1 writes
  // nothing, 2 runs the component, 3 writes an image of the component and 4 one of the file, both
  // with the text as attributes, and 5 copies the file's lines.
  auto Block = [&](int32_t i, uint8_t Kind, const char* Text, TN_UDBase* Comp, std::string File) {
    auto* B = static_cast<TN_OneTextBlock*>(A->ElemPtr(i));
    B->OTBType = Kind;
    B->OTBText.Assign(Text);
    K_PutUDRefAt(B->OTBComp, Comp);
    B->OTBFName.Assign(File);
  };
  Block(0, 0, "<h1>Title</h1>", nullptr, "");
  Block(1, 1, "attributes, not written", nullptr, "");
  Block(2, 2, "", Runner, "");
  Block(3, 3, "width=100", Pictured, "");
  Block(4, 4, "", nullptr, dir + "/img/logo.gif");
  Block(5, 4, "alt=\"logo\"", nullptr, dir + "/img/logo.gif");
  Block(6, 4, "", nullptr, dir + "/img/my logo.gif");
  // The quotes in this name must come out as &quot;, or they would end the src attribute early and
  // turn the rest into a second attribute.
  Block(7, 4, "", nullptr, dir + "/img/a\" onload=\"x.gif");
  Block(8, 5, "", nullptr, dir + "/part.txt");
  Block(9, 0, "", nullptr, "");

  TN_GlobCont G;
  G.InitDst(N_omHTML, 0);
  // The page name is needed before the blocks are added: image files are written relative to its
  // directory, and the component's picture goes under page/, the name without its extension.
  G.GCExpFName = dir + "/page.htm";
  G.AddTextBlocksToHTML(A);
  G.AddTextBlocksToHTML(nullptr);
  const std::vector<std::string> Want = {
      "<h1>Title</h1>",
      "<p>from the component</p>",
      "<img src=page/Image_1.emf width=100>",
      "<img src=\"img/logo.gif\">",
      "<img src=\"img/logo.gif\" alt=\"logo\">",
      "<img src=\"img/my logo.gif\">",
      "<img src=\"img/a&quot; onload=&quot;x.gif\">",
      "line one",
      "line two",
      "",
  };
  EXPECT_EQ(G.GCHTMLSL->ToVector(), Want);
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(Comps.Of(Runner).Link, nullptr) << "the component's link is put back";
  EXPECT_EQ(Comps.Of(Pictured).ImageAttrs, "width=100");

  // Macro registration: texts that are not empty.
  G.AddTextBlocksForMacros(nullptr);
  EXPECT_EQ(G.GCNumMacroStrRefs, 0);
  G.AddTextBlocksForMacros(A);
  // Blocks 0, 1, 3 and 5 have text. Block 1 counts although its kind writes nothing to the page.
  EXPECT_EQ(G.GCNumMacroStrRefs, 4);
  EXPECT_EQ(G.GCMacroStrRefs[0]->Str(), "<h1>Title</h1>");
  // The component references are cleared while Comps still holds the components, before the array
  // that contains them is released.
  for (int32_t i = 0; i < A->ALength(); ++i) K_PutUDRefAt(static_cast<TN_OneTextBlock*>(A->ElemPtr(i))->OTBComp, nullptr);
  TK_RArray::ARelease(A);
}

}  // namespace
