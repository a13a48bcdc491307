// Panels against the installed TN_CPanel type: the record layouts of the
// size, cell and panel records, the rects (margins, border, side widths,
// paddings), the side strips with their corners, fills, rounded borders
// with corners in per cent, the default colour, foreign arrays, the order
// of several elements and the VML of output mode 3.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/context.h"
#include "draw/draw_globals.h"
#include "recording_context.h"
#include "draw_units.h"
#include "tree/record_array.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {

// Runs the panel code on a recording canvas and compares the rect it returns, and the text of the
// recorded calls, with written-out values. SetUp points the global panel type code at the
// installed type and gives the context its device; Panels and SetSides build the records, a test
// fills them in and draws, and Draws reads the result. Outer and content rects include their last
// pixel, while recorded FillRect coordinates end one past it, so 0 to 99 is drawn as 0 to 100.
struct PanelsTest : DrawUnitsTest {
  std::vector<TK_RArray*> arrays;
  int32_t savedPanelType = 0;
  std::unique_ptr<TN_GlobCont> G;
  TN_RecordingDevice* dev = nullptr;

  void SetUp() override {
    DrawUnitsTest::SetUp();
    savedPanelType = N_SPLTCPanel;
    N_SPLTCPanel = K_GetSPLTypeCode("TN_CPanel").TypeCode;
    G = std::make_unique<TN_GlobCont>();
    dev = p3test::AttachRecordingCanvas(*G);
  }
  void TearDown() override {
    // The context goes first: its canvas owns the recording device, so dev dangles from here on.
    G.reset();
    for (TK_RArray* a : arrays) TK_RArray::ARelease(a);
    N_SPLTCPanel = savedPanelType;
    DrawUnitsTest::TearDown();
  }
  TN_CPanel& Panel(TK_RArray* A, int32_t I) { return *static_cast<TN_CPanel*>(A->ElemPtr(I)); }
  // N zeroed panels: pixel margins and paddings, no border, no fill.
  TK_RArray* Panels(int32_t N) {
    TK_RArray* a = K_RCreateByTypeName("TN_CPanel", N, 1);
    arrays.push_back(a);
    for (int32_t i = 0; i < N; ++i) {
      TN_CPanel& p = Panel(a, i);
      p.Margins = {0, 0, 0, 0, N_msuPixels, N_msuPixels, N_msuPixels, N_msuPixels};
      p.Paddings = p.Margins;
      // Zero is a real colour here (the percent cases have a border of colour 0), so no fill and
      // no border have to be stated as -1.
      p.FillColor = p.BorderColor = -1;
    }
    return a;
  }
  // Sides are colour and width pairs in the order left, top, right, bottom, and there may be fewer
  // than four. The new array goes to the panel's field and not into arrays, so the fixture
  // releases the panel array only.
  void SetSides(TN_CPanel& P, std::vector<TN_CPanelSide> Sides) {
    TK_RArray* s = K_RCreateByTypeName("TN_CPanelSide", int32_t(Sides.size()), 1);
    for (size_t i = 0; i < Sides.size(); ++i) *static_cast<TN_CPanelSide*>(s->ElemPtr(int32_t(i))) = Sides[i];
    K_PutRArrayAt(P.Sides.Raw, s);
  }
  // Keeps the painting calls; rfind at position 0 is a prefix test. Pen and brush have to be read
  // from the device itself.
  std::vector<std::string> Draws() const {
    std::vector<std::string> out;
    for (const std::string& c : dev->Calls)
      if (c.rfind("FillRect", 0) == 0 || c.rfind("RoundRect", 0) == 0) out.push_back(c);
    return out;
  }
};

TEST_F(PanelsTest, RecordLayouts) {
  // Unit bytes follow the four-byte values: a rect takes 4 * 4 + 4 = 20 bytes, a point 2 * 4 + 2 =
  // 10, rounded up to 12. Sizes such as 5 and 13 show that the TN_PA2 records are packed.
  struct Size { const char* type; int32_t size; } sizes[] = {
      {"TN_MSizeUnit", 1}, {"TN_MScalSize", 8}, {"TN_MPointSize", 12}, {"TN_MRectSize", 20},
      {"TN_CellsDistrParams", 32}, {"TN_CPanelSide", 8}, {"TN_CPanel", 72},
      {"TN_PA2StrokeShape", 5}, {"TN_PA2RoundRect", 8}, {"TN_PA2EllipseFragm", 9}, {"TN_PA2RegPolyFragm", 13},
      {"TN_PA2TextRow", 16}, {"TN_PA2PolyLine", 13}};
  for (const Size& s : sizes) EXPECT_EQ(K_GetSPLTypeSize(K_GetSPLTypeCode(s.type)), s.size) << s.type;
  // The end of the panel has no gap: Corners at 56 takes the 12 bytes of a point size, and the
  // four-byte Sides at 68 brings the record to 72.
  struct Pos { const char* type; const char* field; int32_t pos; } fields[] = {
      {"TN_MScalSize", "Unit", 4}, {"TN_MPointSize", "UnitX", 8}, {"TN_MPointSize", "UnitY", 9},
      {"TN_MRectSize", "UnitLeft", 16}, {"TN_MRectSize", "UnitBottom", 19},
      {"TN_CellsDistrParams", "Margins", 4}, {"TN_CellsDistrParams", "CellSize", 16},
      {"TN_CellsDistrParams", "Gap", 24},
      {"TN_CPanel", "Paddings", 20}, {"TN_CPanel", "FillColor", 44}, {"TN_CPanel", "BorderColor", 48},
      {"TN_CPanel", "BorderWidth", 52}, {"TN_CPanel", "Corners", 56}, {"TN_CPanel", "Sides", 68},
      {"TN_CPanelSide", "Width", 4},
      {"TN_PA2StrokeShape", "Angle", 1}, {"TN_PA2RegPolyFragm", "NumVertices", 9},
      {"TN_PA2TextRow", "FontSize", 8}, {"TN_PA2PolyLine", "NumItems", 9}};
  for (const Pos& f : fields) EXPECT_EQ(p3test::FieldPos(f.type, f.field), f.pos) << f.type << "." << f.field;
}

TEST_F(PanelsTest, RectsAndStrips) {
  const TRect O{0, 0, 99, 49};
  struct Case {
    const char* Name;
    std::function<void(TN_CPanel&)> Make;
    TRect WantContent;
    std::vector<std::string> WantDraws;
  };
  const std::vector<Case> Cases = {
      {"border -1 fills E, content E less the paddings",
       [](TN_CPanel& P) {
         // E is the outer rect less the margins, 5 to 94 by 5 to 44. The paddings run left, top,
         // right, bottom: 5 + 3 = 8, 5 + 2 = 7, 94 - 1 = 93, 44 - 4 = 40.
         P.Margins = {5, 5, 5, 5, N_msuPixels, N_msuPixels, N_msuPixels, N_msuPixels};
         P.Paddings = {3, 2, 1, 4, N_msuPixels, N_msuPixels, N_msuPixels, N_msuPixels};
         P.FillColor = 0xFF00;
       },
       {8, 7, 93, 40},
       {"FillRect 5 5 95 45 65280"}},
      {"sides 2, 4, 2, 4: the wider top and bottom keep the corners",
       [this](TN_CPanel& P) {
         P.BorderColor = 0;
         P.BorderWidth = 1;
         P.FillColor = 0xFFFFFF;  // not filled under side borders
         SetSides(P, {{1, 2}, {2, 4}, {3, 2}, {4, 4}});
       },
       {2, 4, 97, 45},
       {"FillRect 0 4 2 46 1", "FillRect 0 0 100 4 2", "FillRect 98 4 100 46 3", "FillRect 0 46 100 50 4"}},
      {"a side of colour -1 has no strip and no width; missing sides take the border",
       [this](TN_CPanel& P) {
         P.BorderColor = 7;
         P.BorderWidth = 3;
         // -2 takes the border's value, so the left side gets colour 7 and width 3. The top side's
         // width 5 is ignored with colour -1: the content starts at 0 and the left strip reaches
         // the upper edge.
         SetSides(P, {{-2, -2}, {-1, 5}});
       },
       {3, 0, 96, 46},
       {"FillRect 0 0 3 50 7", "FillRect 97 0 100 50 7", "FillRect 0 47 100 50 7"}},
      {"uniform border: rounded rect over E, content inside the border",
       [](TN_CPanel& P) {
         // E is 1 to 98 by 1 to 48. The line is 2 wide and has to stay inside E, so the rect is
         // recorded from 2 to 98; the corner radii 4 and 3 appear doubled, as 8 and 6.
         P.Margins = {1, 1, 1, 1, N_msuPixels, N_msuPixels, N_msuPixels, N_msuPixels};
         P.BorderColor = 0x10;
         P.BorderWidth = 2;
         P.FillColor = 0x20;
         P.Corners = {4, 3, N_msuPixels, N_msuPixels, {}};
       },
       {3, 3, 96, 46},
       {"RoundRect 2 2 98 48 8 6"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TK_RArray* A = Panels(1);
    C.Make(Panel(A, 0));
    dev->Clear();
    TRect Content{};
    G->DrawCPanel(A, O, Content);
    EXPECT_EQ(Content, C.WantContent);
    EXPECT_EQ(Draws(), C.WantDraws);
    TRect Calc{};
    TN_CPanelRects R;
    G->CalcCPanelRects(A, O, Calc, &R);
    EXPECT_EQ(Calc, C.WantContent);
  }
}

TEST_F(PanelsTest, ArraysOrderAndForeignTypes) {
  const TRect O{0, 0, 99, 49};
  TRect Content{};
  // Not panel records: nothing drawn, the outer rect back.
  TK_RArray* foreign = K_RCreateByTypeName("TN_CPanelSide", 2, 1);
  arrays.push_back(foreign);
  static_cast<TN_CPanelSide*>(foreign->ElemPtr(0))->Color = 5;
  G->DrawCPanel(foreign, O, Content);
  EXPECT_EQ(Content, O);
  G->CalcCPanelRects(foreign, O, Content);
  EXPECT_EQ(Content, O);
  G->CalcCPanelRects(nullptr, O, Content);
  EXPECT_EQ(Content, O);
  EXPECT_TRUE(Draws().empty());
  // Two elements: element 1 first, element 0 over it; the content is element 0's.
  TK_RArray* A = Panels(2);
  // Element 1 has no margins and fills the whole outer rect, so drawing it second would cover
  // element 0.
  Panel(A, 1).FillColor = 1;
  Panel(A, 0).FillColor = 2;
  Panel(A, 0).Margins = {10, 10, 10, 10, N_msuPixels, N_msuPixels, N_msuPixels, N_msuPixels};
  G->DrawCPanel(A, O, Content);
  EXPECT_EQ(Draws(), (std::vector<std::string>{"FillRect 0 0 100 50 1", "FillRect 10 10 90 40 2"}));
  EXPECT_EQ(Content, (TRect{10, 10, 89, 39}));
}

TEST_F(PanelsTest, CornersInPercentAndDefaultColours) {
  const TRect O{0, 0, 102, 52};  // content inside a 1-pixel border: 100 x 50
  struct Case {
    float Percent;
    std::string Want;
  } Cases[] = {{100, "RoundRect 0 0 102 52 100 50"}, {50, "RoundRect 0 0 102 52 50 24"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Percent);
    TK_RArray* A = Panels(1);
    Panel(A, 0).BorderColor = 0;
    Panel(A, 0).BorderWidth = 1;
    Panel(A, 0).FillColor = 5;
    Panel(A, 0).Corners = {C.Percent, C.Percent, N_msuPercents, N_msuPercents, {}};
    // Values the drawing must overwrite with half the content's extent, 100 / 2 = 50 and 50 / 2 =
    // 25. At 50 per cent the vertical radius is 12.5, taken as 12 and doubled to 24.
    G->PercentBaseX = G->PercentBaseY = 1000;
    dev->Clear();
    TRect Content{};
    G->DrawCPanel(A, O, Content);
    EXPECT_EQ(Draws(), std::vector<std::string>{C.Want});
    EXPECT_EQ(G->PercentBaseX, 50);  // kept after the drawing
    EXPECT_EQ(G->PercentBaseY, 25);
  }
  // -2 colours take the default colour; without one they draw nothing.
  TK_RArray* A = Panels(1);
  Panel(A, 0).FillColor = -2;
  TRect Content{};
  dev->Clear();
  G->DrawOneCPanel(Panel(A, 0), O, Content, 9);
  EXPECT_EQ(Draws(), std::vector<std::string>{"FillRect 0 0 103 53 9"});
  dev->Clear();
  // The default may itself be -2; no colour is left to take then.
  G->DrawOneCPanel(Panel(A, 0), O, Content, -2);
  EXPECT_TRUE(Draws().empty());
  Panel(A, 0).BorderColor = -2;
  Panel(A, 0).BorderWidth = 1;
  // Clears the bases left by the loop. The corners are zero here, yet a uniform border still goes
  // through RoundRect.
  G->PercentBaseX = G->PercentBaseY = 0;
  dev->Clear();
  G->DrawOneCPanel(Panel(A, 0), O, Content, 9);
  EXPECT_EQ(Draws(), std::vector<std::string>{"RoundRect 0 0 102 52 0 0"});
  EXPECT_EQ(dev->Pen.Color, 9);
  EXPECT_EQ(dev->BrushColor, 9);
  EXPECT_EQ(Content, (TRect{1, 1, 101, 51}));
}

TEST_F(PanelsTest, VMLOutputWritesTheRoundedRect) {
  TK_RArray* A = Panels(1);
  // Colours hold red in the low byte, so 0x0000FF has to come out as #FF0000; green in the middle
  // reads the same both ways.
  Panel(A, 0).BorderColor = 0x0000FF;
  Panel(A, 0).BorderWidth = 1;
  Panel(A, 0).FillColor = 0x00FF00;
  G->InitDst(N_omVML, 0);
  TRect Content{};
  G->DrawCPanel(A, {0, 0, 99, 49}, Content);
  // The last tokens may still wait in the buffer; an empty token with a flush moves them to the
  // lines.
  G->GCOutSLBuf->AddTokenAndFlush("");
  std::string all;
  for (const std::string& l : G->GCHTMLSL->ToVector()) all += l;
  EXPECT_NE(all.find("<v:roundrect style="), std::string::npos) << all;
  EXPECT_NE(all.find("fillcolor=\"#00FF00\""), std::string::npos) << all;
  EXPECT_NE(all.find("strokecolor=\"#FF0000\""), std::string::npos) << all;
  EXPECT_TRUE(Draws().empty());  // nothing on the canvas in this mode
}

}  // namespace
