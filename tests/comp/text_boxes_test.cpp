// The text box's word layout with fixed metrics (forced breaks between and
// before words, blanks and line ends, row heights, vertical types) and its
// working subtree; the text box in a run (size kept or taken from the text,
// HTML output); the paragraph box in a run: one conversion per change of
// the source, the size of its text plus its panel, a control image of
// bold, coloured, resized and justified text, and its Word and Excel
// output through the recording fake.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "comp/text_boxes.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/control_image.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "draw/office_fake.h"
#include "codes/data_vectors.h"
#include "comp/map_layer.h"
#include "geo/points_layer.h"
#include "text_fixture.h"
#include "tree/typed_values.h"

namespace {

using TextBoxTest = TextCompTest;

// The texts of the blocks of a paragraph box's parameters, joined by "|".
std::string DumpBlocksText(const TN_CParaBox* P) {
  std::string s;
  TK_RArray* A = P->PBTextBlocks.Get();
  for (int32_t i = 0; i < TK_RArray::ALength(A); ++i)
    s += (i ? "|" : "") + static_cast<TN_OneTextBlock*>(A->ElemPtr(i))->OTBText.Str();
  return s;
}

// Words, flags and rows of a text laid out by the text box.
std::string Words(const TN_TBVisualRepr& V) {
  std::string s;
  for (int32_t i = 0; i < V.ODL.NumElems; ++i) {
    const TN_ODLElem& E = V.ODL.Elems[size_t(i)];
    s += p3::Format("'%s'/%d r%d @%.1f,%.1f ", V.Tokens[size_t(i)], int(E.Flags), E.RowInd,
                    V.PixAnchors.empty() ? double(E.Pos) : V.PixAnchors[size_t(i)].X,
                    V.PixAnchors.empty() ? 0.0 : V.PixAnchors[size_t(i)].Y);
  }
  return s + p3::Format("res %.0fx%.0f", V.ResWidth, V.ResHeight);
}

TEST_F(TextBoxTest, WordLayout) {
  struct Row {
    const char* name;
    const char* text;
    uint8_t vert;
    float spacing, width, height;
    const char* want;
  };
  const Row rows[] = {
      {"two words in a row", "one two", 0, 0, 1000, 100, "'one'/0 r0 @10.0,20.0 'two'/0 r0 @43.0,20.0 res 63x10"},
      {"<br> between two words", "one <br> two", 0, 0, 1000, 100,
       "'one'/3 r0 @10.0,20.0 'two'/0 r1 @10.0,30.0 res 30x20"},
      {"a leading <br>: an empty first row", "<br> one two", 0, 0, 1000, 100,
       "''/3 r0 @10.0,20.0 'one'/0 r1 @10.0,30.0 'two'/0 r1 @43.0,30.0 res 63x20"},
      {"two <br> in a row: an empty row between", "a <br> <br> b", 0, 0, 1000, 100,
       "'a'/3 r0 @10.0,20.0 ''/3 r1 @10.0,30.0 'b'/0 r2 @10.0,40.0 res 10x30"},
      {"other spellings stay words", "a <BR> b", 0, 0, 1000, 100,
       "'a'/0 r0 @10.0,20.0 '<BR>'/0 r0 @23.0,20.0 'b'/0 r0 @66.0,20.0 res 66x10"},
      {"leading blanks skipped, blank runs give empty words", "  a  b", 0, 0, 1000, 100,
       "'a'/0 r0 @10.0,20.0 ''/0 r0 @23.0,20.0 'b'/0 r0 @26.0,20.0 res 26x10"},
      {"CR LF ends a row", "a\r\nb c", 0, 0, 1000, 100,
       "'a'/1 r0 @10.0,20.0 'b'/0 r1 @10.0,30.0 'c'/0 r1 @23.0,30.0 res 23x20"},
      {"a final blank adds no word", "a b ", 0, 0, 1000, 100, "'a'/0 r0 @10.0,20.0 'b'/0 r0 @23.0,20.0 res 23x10"},
      {"rows by width", "aaaa bbbb cccc", 0, 0, 90, 100,
       "'aaaa'/0 r0 @10.0,20.0 'bbbb'/0 r0 @53.0,20.0 'cccc'/0 r1 @10.0,30.0 res 83x20"},
      {"line spacing", "a <br> b", 0, 0.5f, 1000, 100, "'a'/3 r0 @10.0,20.0 'b'/0 r1 @10.0,35.0 res 10x25"},
      {"vertical 1", "a <br> b", 1, 0, 1000, 100, "'a'/3 r0 @10.0,60.0 'b'/0 r1 @10.0,70.0 res 10x20"},
      {"vertical 2", "a <br> b", 2, 0, 1000, 100, "'a'/3 r0 @10.0,100.0 'b'/0 r1 @10.0,110.0 res 10x20"},
      {"vertical 3", "a <br> b", 3, 0, 1000, 100, "'a'/3 r0 @10.0,20.0 'b'/0 r1 @10.0,110.0 res 10x20"},
      {"vertical 3 with one row: at the top", "a b", 3, 0, 1000, 100,
       "'a'/0 r0 @10.0,20.0 'b'/0 r0 @23.0,20.0 res 23x10"},
      {"vertical 4", "a <br> b", 4, 0, 1000, 100, "'a'/3 r0 @10.0,46.7 'b'/0 r1 @10.0,83.3 res 10x20"},
      {"an empty text", "", 0, 0, 1000, 100, "res 0x0"},
  };
  p3test::FixedMetrics m;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TN_TBVisualRepr V(nullptr, nullptr, m);
    N_InitCTextBox(V.OwnParams, 0, 0, r.spacing, r.width);
    V.OwnParams.TBText.Assign(r.text);
    V.OwnParams.TBVertType = r.vert;
    V.LayoutWidth = r.width;
    V.LayoutHeight = r.height;
    V.LayoutTokens();
    V.PlaceTokens(TRect{10, 20, 109, 119}, N_DefAffCoefs4);
    EXPECT_EQ(Words(V), r.want);
    N_InitCTextBox(V.OwnParams, 0, 0, 0, 0);
    V.OwnParams.TBSrcText.Assign({});
  }
}

TEST_F(TextBoxTest, WorkingSubtree) {
  p3test::FixedMetrics m;
  auto* dir = Keep(new TN_UDBase);
  dir->AddOneChild(new TN_UDBase);  // left from an earlier run
  // The font lives in a folder of its own, freed after the working folder
  // whose label layer counts it.
  TN_UDLogFont* font = N_CreateUDLogFont("F", "Arial", 1, 20);
  Keep(new TN_UDBase)->AddOneChild(font);
  for (uint8_t flags : {uint8_t(0), uint8_t(0x10)}) {
    SCOPED_TRACE(int(flags));
    TN_TBVisualRepr V(nullptr, nullptr, m);
    N_InitCTextBox(V.OwnParams, 0, 0, 0, 1000);
    V.OwnParams.TBFlags = flags;
    V.OwnParams.TBText.Assign("one two <br> three");
    V.OwnParams.TBFontScale = 0.5f;
    V.OwnParams.TBTextColor = 0x102030;
    K_PutUDRefAt(V.OwnParams.TBFont.Raw, font);
    V.LayoutWidth = 1000;
    V.BuildSubTree(dir);
    V.LayoutTokens();
    TN_AffCoefs4 p2u = N_DefAffCoefs4;
    p2u.CX = 0.5;  // user X is half the pixel X
    V.PlaceTokens(TRect{0, 0, 99, 99}, p2u);
    const bool fonts = flags & 0x10;
    ASSERT_EQ(dir->DirLength(), fonts ? 4 : 3);
    TK_UDVector* tokens = K_AsUDVector(dir->DirChild(0));
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->ObjName.str(), "TBTokens");
    ASSERT_EQ(tokens->VLength(), 3);
    EXPECT_EQ(static_cast<K_PackedString*>(tokens->Values()->ElemPtr(2))->Str(), "three");
    TK_UDVector* f = fonts ? K_AsUDVector(dir->DirChild(1)) : nullptr;
    if (fonts) {
      ASSERT_TRUE(f);
      EXPECT_EQ(f->ObjName.str(), "TBFonts");
      ASSERT_EQ(f->VLength(), 3);
      const auto* e = static_cast<const TN_NFont*>(f->Values()->ElemPtr(1));
      EXPECT_EQ(float(e->Size), 10.0f);
      EXPECT_EQ(e->Bold, 1);
    }
    auto* pts = dynamic_cast<TN_UDPoints*>(dir->DirChild(fonts ? 2 : 1));
    ASSERT_TRUE(pts);
    EXPECT_EQ(pts->ObjName.str(), "TBTPoints");
    EXPECT_EQ(pts->WrkNumItems, 3);  // one item a word
    EXPECT_DOUBLE_EQ(pts->GetItemPoint(1, 0).X, 33 * 0.5);  // "two" after "one" (30) and the gap (3)
    EXPECT_DOUBLE_EQ(pts->GetItemPoint(2, 0).Y, 10);
    // The label layer over the points, the words and the fonts.
    auto* layer = dynamic_cast<TN_UDMapLayer*>(dir->DirChild(fonts ? 3 : 2));
    ASSERT_TRUE(layer);
    const TN_CMapLayer* m = layer->GetStaticCMapLayer();
    EXPECT_EQ(m->MLType, N_mltLabels);
    EXPECT_EQ(m->MLCObj.Get(), pts);
    EXPECT_EQ(m->MLVect[0].Get(), tokens);
    EXPECT_EQ(m->MLVect[2].Get(), f);
    EXPECT_EQ(m->MLAttrUObj.Get(), font);
    EXPECT_EQ(int32_t(m->MLTextColor), 0x102030);
    EXPECT_EQ(TFPoint(m->MLBasePoint).X, 0);
    K_PutUDRefAt(V.OwnParams.TBFont.Raw, nullptr);
    N_InitCTextBox(V.OwnParams, 0, 0, 0, 0);
    V.OwnParams.TBSrcText.Assign({});
  }
}

// ---------------------------------------------------------------- runs on a raster canvas

struct TextRunTest : TextCompTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  void SetUp() override {
    TextCompTest::SetUp();
    p3test::EnsureGuiApp();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
  }
  void TearDown() override {
    device.reset();
    TextCompTest::TearDown();
  }
  static void MakeCanvas(TN_GlobCont& G, int w = 400, int h = 300) {
    G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
    G.DstOCanv->OCanvType = N_ctRaster;
    G.DstOCanv->SetCurCRectSize(w, h, pf24bit);
    G.DstOCanv->ClearSelf(0xFFFFFF);
  }
  static void Run(TN_GlobCont& G, TN_UDBase* c, int w = 400, int h = 300) {
    if (!G.DstOCanv) MakeCanvas(G, w, h);
    G.SetVCTreeRoot(c);
    G.SetDstPixRect({0, 0, w - 1, h - 1}, {});
    G.DrawVCTreeRoot({0, 0, w - 1, h - 1});
  }
  static QImage Image(TN_GlobCont& G) { return static_cast<TN_RasterDevice&>(G.DstOCanv->Device()).Image().copy(); }
  // A font array of one Arial record of the size.
  static TK_RArray* Font(float size, uint8_t bold = 0) {
    TK_RArray* F = K_RCreateByTypeName("TN_NFont", 1, 1);
    N_InitNFontElems(F, 0, 1);
    static_cast<TN_NFont*>(F->ElemPtr(0))->Size = size;
    static_cast<TN_NFont*>(F->ElemPtr(0))->Bold = bold;
    return F;
  }
};

TEST_F(TextRunTest, TextBoxSizeKeptOrFromTheText) {
  for (uint8_t flags : {uint8_t(15), uint8_t(12)}) {
    SCOPED_TRACE(int(flags));
    auto* tb = Keep(NewComp<TN_UDTextBox>("TB"));
    TN_RTextBox* P = tb->GetStaticParams();
    EXPECT_EQ(P->CTextBox.TBFlags, 15);  // the default
    EXPECT_EQ(TK_RArray::ALength(P->CTextBox.TBAuxLines.Get()), 1);
    P->CTextBox.TBFlags = flags;
    P->CTextBox.TBSrcText.Assign("Hello world");
    TN_GlobCont G;
    Run(G, tb);
    TN_RTextBox* Cur = tb->GetCurParams();
    EXPECT_EQ(Cur->CTextBox.TBText.Str(), "Hello world");
    const TN_CompCoords& cc = Cur->CCoords;
    if (flags == 15) {
      EXPECT_EQ(cc.CCSizeUnitX, 2);
      EXPECT_EQ(TFPoint(cc.CCSize).X, 100);
    } else {
      // The words measured on a canvas of their own, the gap 0.3 of the
      // row height.
      TN_OCanvas c(N_NewCanvasDevice());
      c.SetCurCRectSize(10, 10, pf24bit);
      N_SetUDFont(nullptr, c, 1);
      const int32_t h = c.Device().TextExtent("H").Y;
      const double w = c.Device().TextExtent("Hello").X + 0.3 * h + c.Device().TextExtent("world").X;
      EXPECT_EQ(cc.CCSizeUnitX, 6);
      EXPECT_EQ(cc.CCSizeUnitY, 6);
      EXPECT_NEAR(TFPoint(cc.CCSize).X, std::nearbyint(w), 1);
      EXPECT_GT(TFPoint(cc.CCSize).Y, 0);
    }
    G.VCTreeRoot = nullptr;
  }
}

TEST_F(TextRunTest, TextBoxInHTMLWritesAParagraph) {
  auto* tb = Keep(NewComp<TN_UDTextBox>("TB"));
  tb->GetStaticParams()->CTextBox.TBSrcText.Assign("a<br>b");
  TN_GlobCont G;
  MakeCanvas(G);
  G.InitDst(N_omHTML, 0);
  G.GCHTMLOut = true;
  G.GCDrawOnCanvas = false;
  tb->GCont = &G;
  TN_UDCompBase::InitSubTreeRunTime(tb, 0);
  tb->CRunFlags = 1;
  TN_UDCompBase::ExecSubTree(tb);
  TN_UDCompBase::ClearSubTreeRunTime(tb);
  ASSERT_TRUE(G.GCHTMLSL);
  EXPECT_EQ(G.GCHTMLSL->Text(), "<p>a<br>b</p>\r\n");
  EXPECT_EQ(tb->GetRunTimeDataDir(false), nullptr);  // nothing was laid out
}

// Words placed by the row layout and drawn by the label layer: a centred
// text box with a forced break, and a justified one spread over its height,
// each over a panel, drawn with the bundled font.
TEST_F(TextRunTest, TextBoxControlImage) {
  auto* root = Keep(NewComp<TN_UDCompVis>("Root"));
  TN_UDLogFont* font = N_CreateUDLogFont("F", "Arial", 0, 14);
  Keep(new TN_UDBase)->AddOneChild(font);  // freed after the root that counts it
  struct Box {
    float x, y, w, h;
    uint8_t hor, vert;
    int32_t color, fill;
    const char* text;
  };
  const Box boxes[] = {
      {4, 5, 44, 40, 1, 1, 0x000080, 0xE0F0FF, "A centred text box <br> with a forced break"},
      {52, 5, 44, 90, 3, 3, 0x006000, 0xE0FFE0,
       "Words of a justified text spread over the rows and the rows over the height of the box"},
  };
  for (const Box& b : boxes) {
    auto* tb = NewComp<TN_UDTextBox>("TB");
    root->AddOneChild(tb);
    TN_RTextBox* P = tb->GetStaticParams();
    P->CCompBase.CBFlags1 &= uint8_t(~N_cbfNoPanel);
    TN_CPanel* panel = tb->GetPanel();
    panel->FillColor = b.fill;
    panel->BorderColor = b.color;
    panel->BorderWidth = 1;
    panel->Paddings = TN_MRectSize{4, 4, 4, 4, 0, 0, 0, 0};
    P->CCompBase.CBFlags1 |= N_cbfNoPanel;  // the text box draws its panel itself
    TN_CompCoords& cc = P->CCoords;
    cc.CCPos = TFPoint{b.x, b.y};
    cc.CCSize = TFPoint{b.w, b.h};
    TN_CTextBox& T = P->CTextBox;
    T.TBFlags = 15;
    T.TBHorType = b.hor;
    T.TBVertType = b.vert;
    T.TBTextColor = b.color;
    K_SetUDRefField(T.TBFont.Raw, font, true);
    T.TBSrcText.Assign(b.text);
  }
  TN_GlobCont G;
  Run(G, root, 320, 240);
  p3test::ExpectControlImage(Image(G), "comp/text-boxes.png", "text-boxes");
  G.VCTreeRoot = nullptr;
}

// "(#...#)" macros of the source text run the component's script
// procedures only with flag 0x80.
TEST_F(TextRunTest, TextBoxScriptMacrosOnlyWithTheirFlag) {
  for (uint8_t flags : {uint8_t(15), uint8_t(15 | 0x80)}) {
    SCOPED_TRACE(int(flags));
    auto* tb = Keep(NewComp<TN_UDTextBox>("TB"));
    TN_RTextBox* P = tb->GetStaticParams();
    P->CTextBox.TBFlags = flags;
    P->CTextBox.TBSrcText.Assign("a (#Word#) b");
    P->CCompBase.CBSPLGlobals.Assign("procedure Word(); begin _ResStr := 'middle'; end;");
    TN_GlobCont G;
    G.InitDst(N_omHTML, 0);
    G.GCHTMLOut = true;
    tb->GCont = &G;
    tb->BuildSPLUnitText();
    ASSERT_TRUE(tb->CompileSPLUnit());
    TN_UDCompBase::InitSubTreeRunTime(tb, 0);
    tb->CRunFlags = 1;
    TN_UDCompBase::ExecSubTree(tb);
    TN_UDCompBase::ClearSubTreeRunTime(tb);
    EXPECT_EQ(G.GCHTMLSL->Text(), flags & 0x80 ? "<p>a middle b</p>\r\n" : "<p>a (#Word#) b</p>\r\n");
    tb->FreeSPLUnit();
  }
}

TEST_F(TextRunTest, ParaBoxConvertsOncePerChange) {
  auto* pb = Keep(NewComp<TN_UDParaBox>("PB"));
  TN_CParaBox* S = pb->GetStaticCParaBox();
  S->PBHTMLSrc.Assign("<B>bold</B> plain");
  TN_GlobCont G;
  Run(G, pb);
  ASSERT_EQ(TK_RArray::ALength(S->PBTextBlocks.Get()), 3);
  EXPECT_TRUE(S->PBTextBlocks.Get()->CountsUDRefs());
  EXPECT_EQ(S->PBLastSrc.Str(), "<B>bold</B> plain");
  EXPECT_EQ(TK_RArray::ALength(pb->GetCurCParaBox()->PBTextBlocks.Get()), 3);
  // A mark in the static blocks survives a second run: no conversion.
  auto* B1 = static_cast<TN_OneTextBlock*>(S->PBTextBlocks.Get()->ElemPtr(1));
  B1->OTBText.Assign("marked");
  Run(G, pb);
  EXPECT_EQ(static_cast<TN_OneTextBlock*>(S->PBTextBlocks.Get()->ElemPtr(1))->OTBText.Str(), "marked");
  // A new source converts on the next run.
  S->PBHTMLSrc.Assign("<I>x</I>");
  Run(G, pb);
  EXPECT_EQ(DumpBlocksText(S), "|x");
  EXPECT_EQ(static_cast<TN_OneTextBlock*>(pb->GetCurCParaBox()->PBTextBlocks.Get()->ElemPtr(1))->OTBText.Str(), "x");
  G.VCTreeRoot = nullptr;
}

// Flags 1 and 4: the box takes the size of its text plus its panel's
// border and paddings.
TEST_F(TextRunTest, ParaBoxTakesTheSizeOfItsText) {
  auto* pb = Keep(NewComp<TN_UDParaBox>("PB"));
  TN_RParaBox* P = pb->GetStaticParams();
  P->CParaBox.PBFlags = 1 | 4;
  TN_CPanel* panel = pb->GetPanel();
  panel->BorderColor = 0;
  panel->BorderWidth = 2;
  panel->Paddings = TN_MRectSize{3, 4, 5, 6, 0, 0, 0, 0};
  K_PutRArrayAt(P->CParaBox.PBTextBlocks.Raw, K_RCreateByTypeName("TN_OneTextBlock", 1, 1));
  N_InitTextBlocks(P->CParaBox.PBTextBlocks.Get(), 0, 1);
  K_PutRArrayAt(static_cast<TN_OneTextBlock*>(P->CParaBox.PBTextBlocks.Get()->ElemPtr(0))->OTBNFont.Raw, Font(20));
  P->CParaBox.PBHTMLSrc.Assign("Wide<br>text");
  TN_GlobCont G;
  Run(G, pb);
  // The insets of the panel and the text's size, measured on their own.
  TRect inner;
  G.CalcCPanelRects(pb->GetCurParams()->CPanel.Get(), TRect{0, 0, 399, 299}, inner);
  const int32_t dl = inner.Left, dt = inner.Top, dr = 399 - inner.Right, db = 299 - inner.Bottom;
  TN_OCanvas c(N_NewCanvasDevice());
  c.SetCurCRectSize(10, 10, pf24bit);
  TK_RArray* f = Font(20);
  N_SetNFont(f, c, 0);
  int32_t asc = 0, desc = 0;
  c.Device().FontAscDesc(asc, desc);
  const int32_t w = std::max(c.Device().TextExtent("Wide").X, c.Device().TextExtent("text").X);
  TK_RArray::ARelease(f);
  const TRect& R = pb->CompPixRect;
  EXPECT_EQ(R.Left, 0);
  EXPECT_EQ(R.Top, 0);
  EXPECT_EQ(R.Right - R.Left + 1, dl + w + dr);
  EXPECT_EQ(R.Bottom - R.Top + 1, dt + 2 * (asc + desc) + db);
  EXPECT_EQ(pb->CompIntPixRect.Left, dl);
  EXPECT_EQ(pb->CompIntPixRect.Right - pb->CompIntPixRect.Left + 1, w);
  G.VCTreeRoot = nullptr;
}

// Bold, coloured, resized and justified text in a bordered box, drawn with
// the bundled font.
TEST_F(TextRunTest, ParaBoxControlImage) {
  auto* pb = NewComp<TN_UDParaBox>("PB");  // freed with the root
  TN_RParaBox* P = pb->GetStaticParams();
  P->CParaBox.PBHorMode = 3;
  P->CParaBox.PBVertMode = 1;
  P->CParaBox.PBLineGap = 2;
  TN_CPanel* panel = pb->GetPanel();
  panel->FillColor = 0xEEFFEE;
  panel->BorderColor = 0x336633;
  panel->BorderWidth = 2;
  panel->Paddings = TN_MRectSize{6, 6, 6, 6, 0, 0, 0, 0};
  K_PutRArrayAt(P->CParaBox.PBTextBlocks.Raw, K_RCreateByTypeName("TN_OneTextBlock", 1, 1));
  N_InitTextBlocks(P->CParaBox.PBTextBlocks.Get(), 0, 1);
  K_PutRArrayAt(static_cast<TN_OneTextBlock*>(P->CParaBox.PBTextBlocks.Get()->ElemPtr(0))->OTBNFont.Raw, Font(14));
  P->CParaBox.PBHTMLSrc.Assign(
      "Plain words, then <B>bold ones</B>, <FONT color=\"#CC0000\">red ones</FONT> and <FONT size=+2>larger "
      "ones</FONT>, <SPAN style='background-color:$CCEEFF; text-decoration:underline'>underlined on blue</SPAN>, "
      "spread over the rows of the box.<br>The last row of a paragraph stays at the left.");
  auto& cc = *pb->GetStaticCompVis();
  cc.CCPos = TFPoint{10, 10};
  cc.CCSize = TFPoint{80, 80};
  auto* root = Keep(NewComp<TN_UDCompVis>("Root"));
  root->AddOneChild(pb);
  TN_GlobCont G;
  Run(G, root, 320, 240);
  p3test::ExpectControlImage(Image(G), "comp/para-box.png", "para-box");
  G.VCTreeRoot = nullptr;
}

TEST_F(TextRunTest, ParaBoxToWordAndExcel) {
  p3test::OfficeFake fake;
  fake.Install();
  auto* pb = Keep(NewComp<TN_UDParaBox>("PB"));
  TN_CParaBox* S = pb->GetStaticCParaBox();
  N_HTMLToTextBlocks("first <B>second</B>", S->PBTextBlocks, nullptr, true);
  auto* B0 = static_cast<TN_OneTextBlock*>(S->PBTextBlocks.Get()->ElemPtr(0));
  B0->OTBType = 1;  // an attribute block is not sent
  for (bool word : {true, false}) {
    SCOPED_TRACE(word);
    TN_GlobCont G;
    MakeCanvas(G);
    if (word) {
      G.StartWordServer();
      G.GCWordDoc = fake.Word->NewDoc("Main", "");
      G.GCWordOut = true;
    } else {
      G.StartExcelServer();
      fake.Excel->OpenWorkbook("Book1.xls");
      G.GCExcelOut = true;
    }
    fake.Log.Calls.clear();
    pb->GCont = &G;
    TN_UDCompBase::InitSubTreeRunTime(pb, 0);
    pb->CRunFlags = 1;
    TN_UDCompBase::ExecSubTree(pb);
    TN_UDCompBase::ClearSubTreeRunTime(pb);
    if (word) {
      EXPECT_TRUE(fake.Log.Has("Main.InsertAfter second")) << ::testing::PrintToString(fake.Log.Calls);
      EXPECT_FALSE(fake.Log.Has("Main.InsertAfter first "));
      G.GCWordDoc = {};
      G.GCWordServer = {};
    } else {
      TN_ExcelSheetRef sh = fake.Excel->ActiveSheet();
      EXPECT_EQ(sh->Cells(1, 1)->Text(), "second");
      EXPECT_EQ(sh->Cells(2, 1)->Text(), "");
      G.GCExcelServer = {};
    }
    // Nothing was drawn and the source was not converted again.
    EXPECT_EQ(pb->Layout, nullptr);
  }
}

}  // namespace
