// The legend components: their records as the compiled N_Comps lays them
// out, classes and defaults, the default legend drawn (control image), the
// column search (automatic, 4 as 2, elements per column, even columns,
// elements left out), signs and dashes by kind, captions taken
// cyclically, elements taken from a function plot and an isolines
// component, and the words of the working subtree each with its point.
#include <gtest/gtest.h>

#include "draw/gui/control_image.h"
#include "legend_fixture.h"

namespace {

TEST_F(LegendTest, RecordsMatchTheCompiledUnit) {
  struct Row {
    const char* type;
    const char* field;
    int32_t pos;
  };
  const Row rows[] = {
      {"TN_CLegend", "LegFlags", 0},
      {"TN_CLegend", "LegHeader", 24},
      {"TN_CLegend", "LegHeaderFont", 28},
      {"TN_CLegend", "LegHeaderFontScale", 32},
      {"TN_CLegend", "LegHeaderAlign", 36},
      {"TN_CLegend", "LegHeaderGap", 37},
      {"TN_CLegend", "LegFooter", 41},
      {"TN_CLegend", "LegFooterFont", 45},
      {"TN_CLegend", "LegFooterFontScale", 49},
      {"TN_CLegend", "LegFooterAlign", 53},
      {"TN_CLegend", "LegFooterGap", 54},
      {"TN_CLegend", "LegColumnGap", 66},
      {"TN_CLegend", "LegCaptions", 70},
      {"TN_CLegend", "LegColors", 74},
      {"TN_CLegend", "LegCaptionFont", 78},
      {"TN_CLegend", "LegCaptionFontScale", 82},
      {"TN_CLegend", "LegElemGap", 86},
      {"TN_CLegend", "LegSignColWidth", 90},
      {"TN_CLegend", "LegMinElemHeight", 94},
      {"TN_CLegend", "LegSignRect", 98},
      {"TN_CLegend", "LegSignBorder", 114},
      {"TN_CLegend", "LegDashStart", 118},
      {"TN_CLegend", "LegDashEnd", 122},
      {"TN_CLegend", "LegDashWidth", 126},
      {"TN_CLegend", "LegElemPars", 130},
      {"TN_CLegend", "LegSources", 134},
      {"TN_CLegend", "LegSignAttrs", 138},
      {"TN_CLegend", "LegNumElems", 142},
      {"TN_CLegend", "LegColAlign", 146},
      {"TN_CLegend", "LegNumColumns", 147},
      {"TN_CLegend", "LegElemsPerColumn", 151},
      {"TN_CLegend", "LegMarginPerc", 155},
      {"TN_CLegend", "LegMaxGap", 159},
      {"TN_CLegend", "LegAutoLimit", 163},
      {"TN_RLegend", "CLegend", 133},
      {"TN_CNLegend", "NLegCaptions", 20},
      {"TN_CNLegend", "NLegColors", 24},
      {"TN_CNLegend", "NLegElemGap", 32},
      {"TN_CNLegend", "NLegSignColWidth", 36},
      {"TN_CNLegend", "NLegSignRect", 44},
      {"TN_CNLegend", "NLegSignBorder", 60},
      {"TN_CNLegend", "NLegDashStart", 64},
      {"TN_CNLegend", "NLegDashEnd", 68},
      {"TN_CNLegend", "NLegDashWidth", 72},
      {"TN_RNLegend", "CNLegend", 133},
      {"TN_LegSource", "LSComp", 0},
      {"TN_LegSource", "LSFirstSrc", 4},
      {"TN_LegSource", "LSFirstElem", 8},
      {"TN_LegSource", "LSCount", 12},
      {"TN_LegSource", "LSSignKind", 16},
      {"TN_CLegElemPar", "LEPSignKind", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;
  struct Size {
    const char* type;
    int32_t size;
  };
  const Size sizes[] = {
      {"TN_CLegend", 167},  {"TN_RLegend", 300},  {"TN_CNLegend", 88},
      {"TN_RNLegend", 221}, {"TN_LegSource", 20}, {"TN_CLegElemPar", int32_t(sizeof(TN_CLegElemPar))},
  };
  for (const Size& s : sizes) EXPECT_EQ(K_GetSPLTypeSize(Type(s.type)), s.size) << s.type;
}

TEST_F(LegendTest, ClassesAndDefaults) {
  struct Row {
    int32_t code;
    const char* name;
    int32_t img;
  };
  for (const Row& r : {Row{133, "Legend", 42}, Row{129, "NLegend", 47}}) {
    TN_UDBase* o = K_CreateUDByClassCode(r.code);
    ASSERT_NE(o, nullptr) << r.name;
    EXPECT_EQ(o->CI(), r.code);
    EXPECT_EQ(o->ImgInd, r.img);
    EXPECT_EQ(K_UDClassNames[r.code], r.name);
    auto* v = dynamic_cast<TN_UDCompVis*>(o);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->CompKindFlags, N_ckfVisual);
    v->SetDefParams();
    EXPECT_EQ(K_GetSPLTypeName(v->R->ElemType()), v->ParamsTypeName());
    TN_UDBase::ReleaseRef(o);
  }
  auto captions = [](const TK_RArray* a) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i)
      out.push_back(static_cast<K_PackedString*>(a->ElemPtr(i))->Str());
    return out;
  };
  auto colors = [](const TK_RArray* a) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) out.push_back(a->At<int32_t>(i));
    return out;
  };
  TN_CLegend& L = CL(NewLegend());
  EXPECT_EQ(L.LegHeader.Str(), "Sample Legend Header");
  EXPECT_EQ(+L.LegHeaderAlign, 1);
  EXPECT_EQ(+L.LegHeaderGap, 5.0f);
  EXPECT_EQ(captions(L.LegCaptions.Get()),
            (std::vector<std::string>{"Element 1", "Second Element", "Element 3 in new Legend"}));
  EXPECT_EQ(colors(L.LegColors.Get()), (std::vector<int32_t>{255, 65280, 0xFF0000}));
  EXPECT_EQ(+L.LegElemGap, 3.0f);
  EXPECT_EQ(+L.LegSignColWidth, 35.0f);
  const TFRect sr = L.LegSignRect;
  EXPECT_EQ(sr.Left, 3);
  EXPECT_EQ(sr.Top, 5);
  EXPECT_EQ(sr.Right, 20);
  EXPECT_EQ(sr.Bottom, 10);
  EXPECT_EQ(+L.LegSignBorder, 1.0f);
  EXPECT_EQ(+L.LegDashStart, 25.0f);
  EXPECT_EQ(+L.LegDashEnd, 30.0f);
  EXPECT_EQ(+L.LegDashWidth, 1.0f);
  EXPECT_EQ(+L.LegNumColumns, 0);

  auto* n = Keep(NewComp<TN_UDNLegend>("N"));
  TN_CNLegend& NL = n->GetStaticParams()->CNLegend;
  EXPECT_EQ(captions(NL.NLegCaptions.Get()),
            (std::vector<std::string>{"Element 1", "Second Element", "Element 3 in new NLegend"}));
  EXPECT_EQ(colors(NL.NLegColors.Get()), (std::vector<int32_t>{255, 65280, 0xFF0000}));
  EXPECT_EQ(+NL.NLegElemGap, 3.0f);
  EXPECT_EQ(+NL.NLegSignColWidth, 35.0f);
  EXPECT_EQ(NL.NLegSignRect.Get().Bottom, 10);
  EXPECT_EQ(+NL.NLegSignBorder, 1.0f);
  EXPECT_EQ(+NL.NLegDashEnd, 30.0f);
  EXPECT_EQ(+NL.NLegDashWidth, 1.0f);
  // Setting the defaults again releases what the part held (the heap check
  // of the fixture sees a leak otherwise).
  N_InitCLegend(L);
  N_InitCNLegend(NL);
}

// The defaults: the header and three captions with red, green and blue
// filled signs and dashes in one column.
TEST_F(LegendTest, DefaultLegendControlImage) {
  TN_UDLegend* l = NewLegend();
  Run(l, TRect{10, 10, 249, 139});
  // Automatic columns start with two (three elements exceed the limit 0);
  // the first column takes them all.
  EXPECT_EQ(l->LegElemColumns, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(Words(l), (std::vector<std::string>{"Sample", "Legend", "Header", "Element", "1", "Second", "Element",
                                                "Element", "3", "in", "new", "Legend"}));
  ExpectWordsHavePoints(l);
  // The elements lie under the header, one below the other, captions after
  // the sign column (35 LSU) of the column, which is centred (even margins).
  const int32_t x0 = l->LegColumnX[0];
  EXPECT_GT(x0, 0);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(l->LegElemPos[i].X, x0 + 35);
  EXPECT_GT(l->LegElemPos[0].Y, 5);
  EXPECT_LT(l->LegElemPos[0].Y, l->LegElemPos[1].Y);
  EXPECT_LT(l->LegElemPos[1].Y, l->LegElemPos[2].Y);
  // One filled sign a element: black border of width 1, the colours.
  TN_ULines* signs = Lines(l, 5);
  ASSERT_NE(signs, nullptr);
  EXPECT_EQ(signs->ObjName.str(), "LegSignRects");
  EXPECT_EQ(signs->WrkNumItems, 3);
  EXPECT_EQ(Lines(l, 6)->ObjName.str(), "LegDashes");
  EXPECT_EQ(Lines(l, 6)->WrkNumItems, 3);
  auto* layer = dynamic_cast<TN_UDMapLayer*>(Dir(l)->DirChild(7));
  ASSERT_NE(layer, nullptr);
  TK_RArray* list = layer->GetStaticCMapLayer()->MLContAttrsList.Get();
  ASSERT_EQ(TK_RArray::ALength(list), 3);
  const int32_t want[3] = {255, 65280, 0xFF0000};
  for (int32_t i = 0; i < 3; ++i) {
    const TK_RArray* a = K_GetRArrayAt(list->ElemPtr(i));
    ASSERT_EQ(TK_RArray::ALength(a), 1);
    const auto& e = *static_cast<const TN_ContAttr*>(a->ElemPtr(0));
    EXPECT_EQ(e.FillColor, want[i]);
    EXPECT_EQ(e.BorderColor, 0);
    EXPECT_EQ(e.BorderWidth, 1.0f);
  }
  EXPECT_EQ(+layer->GetStaticCMapLayer()->MLDrawFlags, 0x80);
  EXPECT_EQ(+dynamic_cast<TN_UDMapLayer*>(Dir(l)->DirChild(8))->GetStaticCMapLayer()->MLPenWidth, 1.0f);
  // The sign of the first element: its fill at the middle of its rect.
  const QImage img = Image();
  const TPoint e0{10 + x0 + 3 + 8, 10 + l->LegElemPos[0].Y + 7};
  EXPECT_EQ(img.pixel(e0.X, e0.Y) & 0xFFFFFF, 0xFF0000u);  // colour 255 is red (0x00BBGGRR)
  p3test::ExpectControlImage(img, "comp/legend-default.png", "legend-default");
}

// The column search: a table of column settings and element counts, with
// the column each element lands in (-1: left out).
TEST_F(LegendTest, ColumnSearch) {
  struct Row {
    const char* what;
    int32_t columns, perColumn, count, autoLimit;
    uint8_t flags;
    int32_t height;
    std::vector<int32_t> cols;
  };
  const Row rows[] = {
      {"one column fits all", 1, 0, 5, 0, 0, 200, {0, 0, 0, 0, 0}},
      {"a one-column fit is final (elements per column ignored)", 1, 2, 5, 0, 0, 200, {0, 0, 0, 0, 0}},
      {"two columns of two, the fifth left out", 2, 2, 5, 0, 0, 200, {0, 0, 1, 1, -1}},
      {"4 acts as 2", 4, 2, 5, 0, 0, 200, {0, 0, 1, 1, -1}},
      {"even columns: 3 and 2", 2, 0, 5, 0, N_lgfEvenColumns, 200, {0, 0, 0, 1, 1}},
      {"automatic above the limit starts with 2", 0, 0, 4, 3, N_lgfEvenColumns, 200, {0, 0, 1, 1}},
      {"automatic up to the limit starts with 1", 0, 0, 3, 3, 0, 200, {0, 0, 0}},
      {"too low for one column: two", 1, 0, 4, 0, N_lgfEvenColumns, 40, {0, 0, 1, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TN_UDLegend* l = NewLegend();
    TN_CLegend& L = CL(l);
    L.LegHeader.Assign({});
    L.LegHeaderGap = 0;
    L.LegNumColumns = r.columns;
    L.LegElemsPerColumn = r.perColumn;
    L.LegNumElems = r.count;
    L.LegAutoLimit = r.autoLimit;
    L.LegFlags = r.flags;
    L.LegColumnGap = 4;
    Run(l, TRect{0, 0, 299, r.height - 1});
    EXPECT_EQ(l->LegElemColumns, r.cols);
    ExpectWordsHavePoints(l);
    // One sign and one dash a drawn element.
    int32_t drawn = 0;
    for (int32_t c : r.cols) drawn += c >= 0;
    EXPECT_EQ(Lines(l, 5)->WrkNumItems, drawn);
    EXPECT_EQ(Lines(l, 6)->WrkNumItems, drawn);
    // Columns left to right, elements of a column top to bottom.
    for (size_t i = 1; i < r.cols.size(); ++i)
      if (r.cols[i] >= 0 && r.cols[i] == r.cols[i - 1]) {
        EXPECT_GT(l->LegElemPos[i].Y, l->LegElemPos[i - 1].Y);
      }
    for (size_t k = 1; k < l->LegColumnX.size(); ++k) EXPECT_GT(l->LegColumnX[k], l->LegColumnX[k - 1]);
  }
}

TEST_F(LegendTest, MoreElementsThanThreeColumnsHoldLeavesTheRestOut) {
  TN_UDLegend* l = NewLegend();
  CL(l).LegNumElems = 40;
  Run(l, TRect{0, 0, 399, 99});
  EXPECT_EQ(l->LegNumColumnsDrawn, 3);  // the last trial (1, 2, then 3) stands
  int32_t drawn = 0;
  for (int32_t c : l->LegElemColumns) drawn += c >= 0;
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 40);
  // The elements that fit come first, the rest are left out.
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(l->LegElemColumns[size_t(i)] >= 0, i < drawn) << i;
  EXPECT_EQ(Lines(l, 5)->WrkNumItems, drawn);
  ExpectWordsHavePoints(l);
}

TEST_F(LegendTest, SignColumnWidthZeroDrawsCaptionsOnly) {
  TN_UDLegend* l = NewLegend();
  CL(l).LegSignColWidth = 0;
  Run(l, TRect{0, 0, 299, 199});
  EXPECT_EQ(Lines(l, 5)->WrkNumItems, 0);
  EXPECT_EQ(Lines(l, 6)->WrkNumItems, 0);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(l->LegElemPos[size_t(i)].X, l->LegColumnX[0]);  // flush left
  EXPECT_EQ(Words(l).size(), 12u);
  ExpectWordsHavePoints(l);
}

TEST_F(LegendTest, ElementCountOverCaptionsRepeatsThem) {
  TN_UDLegend* l = NewLegend();
  TN_CLegend& L = CL(l);
  L.LegHeader.Assign({});
  Strings(L.LegCaptions, {"a", "b", "c"});
  L.LegNumElems = 5;
  Run(l, TRect{0, 0, 299, 199});
  EXPECT_EQ(Words(l), (std::vector<std::string>{"a", "b", "c", "a", "b"}));
  ExpectWordsHavePoints(l);
  // Colours by element: the fourth and fifth have none and get the
  // library's default fill.
  auto* layer = dynamic_cast<TN_UDMapLayer*>(Dir(l)->DirChild(7));
  TK_RArray* list = layer->GetStaticCMapLayer()->MLContAttrsList.Get();
  ASSERT_EQ(TK_RArray::ALength(list), 5);
  const int32_t want[5] = {255, 65280, 0xFF0000, N_DefFillColor, N_DefFillColor};
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(static_cast<const TN_ContAttr*>(K_GetRArrayAt(list->ElemPtr(i))->ElemPtr(0))->FillColor, want[i]) << i;
}

TEST_F(LegendTest, HeaderFooterAndRepeatedRunsKeepWordsAndPointsEqual) {
  TN_UDLegend* l = NewLegend();
  TN_CLegend& L = CL(l);
  L.LegFooter.Assign("foot note");
  L.LegFooterGap = 2;
  L.LegNumColumns = 2;
  for (int run = 0; run < 3; ++run) {
    Run(l, TRect{0, 0, 299, 199});
    EXPECT_EQ(Words(l).size(), 3u + 2u + 9u) << run;
    ExpectWordsHavePoints(l);
    TN_UDCompBase::ClearSubTreeRunTime(l);
  }
  EXPECT_GT(l->LegFooterHeight, 2.0);
  EXPECT_GT(l->LegHeaderHeight, 5.0);
}

// Kinds 1 and 2 with own attributes; a kind-1 element without attributes
// gets the library's default contour attributes.
TEST_F(LegendTest, SignKindsWithOwnAttributes) {
  TN_UDLegend* l = NewLegend();
  TN_CLegend& L = CL(l);
  TK_RArray* pars = Records(L.LegElemPars, "TN_CLegElemPar", 3);
  static_cast<TN_CLegElemPar*>(pars->ElemPtr(0))->LEPSignKind = 1;
  static_cast<TN_CLegElemPar*>(pars->ElemPtr(1))->LEPSignKind = 2;
  static_cast<TN_CLegElemPar*>(pars->ElemPtr(2))->LEPSignKind = 1;
  // Only the first element has attributes of its own.
  TK_RArray* attrs = Records(L.LegSignAttrs, "TN_ContAttrArray", 1);
  K_PackedArray own{};
  K_PutRArrayAt(attrs->ElemPtr(0), Attr(own, 0x008000, 2, 0x00FFFF));
  Run(l, TRect{0, 0, 299, 199});
  auto* layer = dynamic_cast<TN_UDMapLayer*>(Dir(l)->DirChild(7));
  TK_RArray* list = layer->GetStaticCMapLayer()->MLContAttrsList.Get();
  const TK_RArray* cur0 = K_GetRArrayAt(static_cast<TK_RArray*>(l->GetCurCLegend()->LegSignAttrs.Get())->ElemPtr(0));
  EXPECT_EQ(K_GetRArrayAt(list->ElemPtr(0)), cur0);  // the element's own array, counted
  EXPECT_EQ(K_GetRArrayAt(list->ElemPtr(1)), N_DefContAttrs());
  EXPECT_EQ(K_GetRArrayAt(list->ElemPtr(2)), N_DefContAttrs());
  // Kind 1 a ring of five points, kind 2 a segment at the middle height.
  TN_ULines* signs = Lines(l, 5);
  TN_DPArray p;
  signs->GetPartDCoords(0, 0, p);
  EXPECT_EQ(p.Length(), 5);
  signs->GetPartDCoords(1, 0, p);
  ASSERT_EQ(p.Length(), 2);
  EXPECT_EQ(p[0].Y, p[1].Y);
}

TEST_F(LegendTest, ElementsFromAFunctionPlotAndIsolines) {
  TN_UDLegend* l = NewLegend();
  auto* plot = Keep(NewComp<TN_UD2DFunc>("Plot"));
  SetFuncs(plot, {{{0, 1}, {0, 1}, 0x0000FF, "first"}, {{0, 1}, {1, 0}, 0x00FF00, "second"}});
  Run(plot, TRect{0, 0, 99, 99});
  ASSERT_EQ(TK_RArray::ALength(plot->DFAttribsArray), 2);
  TK_RArray* a0 = K_GetRArrayAt(plot->DFAttribsArray->ElemPtr(0));
  const int32_t held0 = a0->RefCounter;

  auto* iso = Keep(NewComp<TN_UDIsoLines>("Iso"));
  TN_CIsoLines& ip = reinterpret_cast<TN_RIsoLines*>(iso->GetStaticParams())->CIsoLines;
  TK_RArray* ia = Records(ip.ILAttribs, "TN_ContAttrArray", 2);
  for (int32_t i = 0; i < 2; ++i) {
    K_PackedArray tmp{};
    K_PutRArrayAt(ia->ElemPtr(i), Attr(tmp, 0, 1, i ? 0x808080 : 0x404040));
  }
  Strings(ip.ILCaptions, {"low band", "high band"});

  TN_CLegend& L = CL(l);
  L.LegHeader.Assign({});
  Strings(L.LegCaptions, {"x"});
  L.LegNumElems = 4;
  TK_RArray* src = Records(L.LegSources, "TN_LegSource", 2);
  auto& s0 = *static_cast<TN_LegSource*>(src->ElemPtr(0));
  Ref(s0.LSComp, plot);
  s0.LSFirstSrc = 0, s0.LSFirstElem = 0, s0.LSCount = 2, s0.LSSignKind = 2;
  auto& s1 = *static_cast<TN_LegSource*>(src->ElemPtr(1));
  Ref(s1.LSComp, iso);
  s1.LSFirstSrc = 0, s1.LSFirstElem = 2, s1.LSCount = 2, s1.LSSignKind = 1;
  Run(l, TRect{0, 0, 299, 199});
  EXPECT_EQ(Words(l), (std::vector<std::string>{"first", "second", "low", "band", "high", "band"}));
  const TN_CLegend& C = *l->GetCurCLegend();
  ASSERT_EQ(TK_RArray::ALength(C.LegElemPars.Get()), 4);
  const int32_t kinds[4] = {2, 2, 1, 1};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(static_cast<const TN_CLegElemPar*>(C.LegElemPars.Get()->ElemPtr(i))->LEPSignKind.Get(), kinds[i]);
  // The attribute arrays are shared, each holder counted: the legend's
  // element settings and its sign layer hold the plot's first array.
  EXPECT_EQ(K_GetRArrayAt(C.LegSignAttrs.Get()->ElemPtr(0)), a0);
  EXPECT_EQ(a0->RefCounter, held0 + 2);
  EXPECT_EQ(K_GetRArrayAt(C.LegSignAttrs.Get()->ElemPtr(3)), K_GetRArrayAt(ia->ElemPtr(1)));
  // The static params are untouched.
  EXPECT_EQ(L.LegElemPars.Get(), nullptr);
  // The lines of the plot's elements are segments (kind 2), the bands rings.
  TN_DPArray p;
  Lines(l, 5)->GetPartDCoords(0, 0, p);
  EXPECT_EQ(p.Length(), 2);
  Lines(l, 5)->GetPartDCoords(3, 0, p);
  EXPECT_EQ(p.Length(), 5);
  TN_UDCompBase::ClearSubTreeRunTime(l);
  TN_UDCompBase::ClearSubTreeRunTime(plot);
  // The legend's run-time params count the sources: they go before the
  // fixture frees the kept objects in its own order.
  TK_RArray::ARelease(l->DynParams);
  l->DynParams = nullptr;
}

TEST_F(LegendTest, NLegendDrawsNothing) {
  auto* n = Keep(NewComp<TN_UDNLegend>("N"));
  const QImage before = Image();
  Run(n, TRect{0, 0, 199, 199});
  EXPECT_EQ(Image(), before);
  EXPECT_EQ(n->GetRunTimeDataDir(false), nullptr);
}

}  // namespace
