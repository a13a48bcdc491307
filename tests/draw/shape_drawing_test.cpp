// Figures through the drawing context on the recording device: elements
// that draw nothing, markers without a figure, inherited marker colours,
// positions along lines and at first, last and inner points, one symbol
// for all markers, the buffer index, solid elements after dashed ones,
// closed pixel paths and the straight arrow's outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "draw/context.h"
#include "recording_context.h"
#include "draw_units.h"
#include "tree/record_array.h"

namespace {

struct ShapeDrawingTest : DrawUnitsTest {
  std::vector<TK_RArray*> arrays;
  std::unique_ptr<TN_GlobCont> G;
  TN_RecordingDevice* dev = nullptr;
  uint8_t savedArcs = 0;

  void SetUp() override {
    DrawUnitsTest::SetUp();
    savedArcs = N_UseGDIArcs;
    N_UseGDIArcs = 1;
    G = std::make_unique<TN_GlobCont>();
    dev = p3test::AttachRecordingCanvas(*G);
  }
  void TearDown() override {
    G.reset();
    for (TK_RArray* a : arrays) TK_RArray::ARelease(a);
    N_FreeDefContAttrs();
    N_UseGDIArcs = savedArcs;
    DrawUnitsTest::TearDown();
  }
  TK_RArray* Keep(TK_RArray* a) {
    arrays.push_back(a);
    return a;
  }
  // N elements: border 0, width 1, no fill, no dashes, no markers.
  TK_RArray* Elems(int32_t N) {
    TK_RArray* a = Keep(K_RCreateByTypeName("TN_ContAttr", N, 1));
    for (int32_t i = 0; i < N; ++i) {
      TN_ContAttr& e = El(a, i);
      e.BorderWidth = 1;
      e.FillColor = -1;
    }
    return a;
  }
  static TN_ContAttr& El(TK_RArray* A, int32_t I) { return *static_cast<TN_ContAttr*>(A->ElemPtr(I)); }
  void SetDashes(TN_ContAttr& E, std::vector<float> D, uint8_t Unit) {
    TK_RArray* a = K_RCreateByTypeName("Float", int32_t(D.size()), 1);
    for (size_t i = 0; i < D.size(); ++i) *static_cast<float*>(a->ElemPtr(int32_t(i))) = D[i];
    K_PutRArrayAt(E.Dashes.Raw, a);
    E.DashUnit = Unit;
  }
  // Markers of the given standard-shape flags, 4 LSU squares centred.
  void SetMarkers(TN_ContAttr& E, std::vector<uint16_t> Flags, int32_t Fill = 0xFF, int32_t Border = 0) {
    TK_RArray* a = K_RCreateByTypeName("TN_PointAttr2", int32_t(Flags.size()), 1);
    for (size_t i = 0; i < Flags.size(); ++i) {
      TN_PointAttr2& m = *static_cast<TN_PointAttr2*>(a->ElemPtr(int32_t(i)));
      m.Flags = Flags[i];
      m.S.FillColor = Fill;
      m.S.BorderColor = Border;
      m.S.BorderWidth = -2;
      m.S.SizeX = m.S.SizeY = 4;
      m.S.AlignX = m.S.AlignY = 0.5f;
    }
    K_PutRArrayAt(E.Markers.Raw, a);
  }
  const TN_PrepMarker& Prep(int32_t Elem) const { return G->GCBufs[0]->Markers[size_t(Elem)]; }
  std::vector<TPoint> Positions(int32_t Elem) const {
    const TN_PrepMarker& p = Prep(Elem);
    return std::vector<TPoint>(p.Positions.data(), p.Positions.data() + p.NumPositions);
  }
  // The points of the canvas's path as the last drawing left it.
  std::vector<TPoint> PathPoints() const {
    p3::PathRecorder& P = G->DstOCanv->Path;
    const int32_t n = P.GetPath(nullptr, nullptr, 0);
    std::vector<TPoint> pts(size_t(std::max(n, 0)));
    std::vector<uint8_t> types(pts.size());
    P.GetPath(pts.data(), types.data(), n);
    return pts;
  }
};

TN_ShapeCoords Corner() {
  TN_ShapeCoords F;
  const TFPoint p[3] = {{0, 0}, {20, 0}, {20, 20}};
  F.SCNewFigure = 1;
  F.AddPolylineFP(p, 3);
  return F;
}

TEST_F(ShapeDrawingTest, WhatDrawsAndWhatDoesNot) {
  TN_ShapeCoords F = Corner();
  // Elements that only carry markers, without markers: nothing.
  TK_RArray* only = Elems(2);
  El(only, 0).Flags = El(only, 1).Flags = N_cafMarkersOnly;
  G->DrawShape(&F, only);
  EXPECT_EQ(dev->Count("DrawPath"), 0);
  // No border, no fill: no figure, but the markers at the first point.
  TK_RArray* a = Elems(1);
  El(a, 0).BorderColor = -1;
  El(a, 0).Flags = N_cafFirstPoints | N_cafLastPoints;
  SetMarkers(El(a, 0), {N_pafRect});
  dev->Clear();
  G->DrawShape(&F, a);
  EXPECT_EQ(dev->Count("DrawPath"), 2);  // one symbol at two places
  EXPECT_EQ(Positions(0), (std::vector<TPoint>{{0, 0}, {20, 20}}));
  // The default array (nullptr) fills and strokes the figure once.
  dev->Clear();
  G->DrawShape(&F, nullptr);
  EXPECT_EQ(dev->Calls.back(), "DrawPath stroke fill 3");
  EXPECT_EQ(dev->BrushColor, 16760030);
  EXPECT_EQ(dev->Pen.Color, 0);
  // Other output modes prepare the markers but draw nothing.
  G->GCOutMode = N_omVML;
  dev->Clear();
  G->DrawShape(&F, a);
  EXPECT_EQ(dev->Count("DrawPath"), 0);
  EXPECT_EQ(Prep(0).NumPositions, 2);
  EXPECT_EQ(G->GCBufInd, 0);
}

TEST_F(ShapeDrawingTest, MarkerPositions) {
  struct Case {
    const char* Name;
    uint8_t Flags;
    std::vector<float> Dashes;
    bool TwoParts;
    std::vector<TPoint> Want;
  } Cases[] = {
      {"along: dash[0] 5 then every 10", N_cafAlongLine, {5, 10}, false, {{5, 0}, {15, 0}, {20, 5}, {20, 15}}},
      {"along without dashes places nothing (none kept from before)", N_cafAlongLine, {}, false, {}},
      {"along with one dash places nothing", N_cafAlongLine, {5}, false, {}},
      {"along: 2 and 8 border widths of 2.5", N_cafAlongLine, {2, 8}, false, {{5, 0}, {20, 5}}},
      {"first points of both parts", N_cafFirstPoints, {}, true, {{0, 0}, {40, 40}}},
      {"last points", N_cafLastPoints, {}, true, {{20, 20}, {40, 60}}},
      {"inner points", N_cafInnerPoints, {}, true, {{20, 0}, {50, 50}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TN_ShapeCoords F = Corner();
    if (C.TwoParts) {
      const TFPoint q[3] = {{40, 40}, {50, 50}, {40, 60}};
      F.SCNewFigure = 1;
      F.AddPolylineFP(q, 3);
    }
    TK_RArray* a = Elems(1);
    El(a, 0).Flags = C.Flags;
    if (!C.Dashes.empty()) SetDashes(El(a, 0), C.Dashes, C.Dashes[0] == 2 ? 3 : 2);  // border widths or pixels
    El(a, 0).BorderWidth = 2.5f;
    SetMarkers(El(a, 0), {N_pafEllipse});
    G->DrawShape(&F, a);
    EXPECT_EQ(Positions(0), C.Want);
  }
}

TEST_F(ShapeDrawingTest, SymbolsColoursAndBuffers) {
  TN_ShapeCoords F = Corner();
  TK_RArray* a = Elems(1);
  El(a, 0).Flags = N_cafFirstPoints;
  El(a, 0).FillColor = 0x123456;
  El(a, 0).BorderWidth = 3;
  SetMarkers(El(a, 0), {N_pafRect, N_pafCross}, -2, 0x10);
  G->DrawShape(&F, a);
  ASSERT_EQ(Prep(0).NumSymbols, 2);
  const TN_MarkerSymbol& S = *Prep(0).Symbols[0];
  EXPECT_EQ(S.FillColor, 0x123456);  // -2 inherits the element's
  EXPECT_EQ(S.BorderColor, 0x10);
  EXPECT_EQ(S.BorderWidth, 3);
  EXPECT_EQ(S.PenFlags, 0x10000);
  // Flag 0x40: one symbol holding the rect and the two strokes.
  El(a, 0).Flags |= N_cafOneSymbol;
  G->GCBufInd = 2;  // a nested drawing takes buffer 2 and gives it back
  dev->Clear();
  G->DrawShape(&F, a);
  EXPECT_EQ(G->GCBufInd, 2);
  const TN_PrepMarker& P = G->GCBufs[2]->Markers[0];
  EXPECT_EQ(P.NumSymbols, 1);
  EXPECT_GE(P.Symbols[0]->Figure.SCNumBufs, 2);
  EXPECT_EQ(dev->Count("DrawPath"), 2);  // the figure and one symbol
  EXPECT_GE(G->GCBufs.size(), 3u);
}

TEST_F(ShapeDrawingTest, SolidAfterDashed) {
  TN_ShapeCoords F = Corner();
  TK_RArray* a = Elems(2);
  SetDashes(El(a, 0), {4, 2}, 0);
  SetDashes(El(a, 1), {4, 2}, 0);
  El(a, 1).Flags = N_cafSolid;
  dev->Clear();
  G->DrawShape(&F, a);
  std::vector<std::string> pens;
  for (const std::string& c : dev->Calls)
    if (c.rfind("SelectPen", 0) == 0) pens.push_back(c);
  ASSERT_EQ(pens.size(), 2u);
  EXPECT_NE(pens[0].find("[3 3]"), std::string::npos) << pens[0];  // 4 on, 2 off in device dashes
  EXPECT_NE(pens[1].find("[]"), std::string::npos) << pens[1];
}

TEST_F(ShapeDrawingTest, PixelPaths) {
  const TPoint closed[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  G->DrawPixPolyPath(closed, 4, 5, 0, 0, nullptr, 0, 1);
  std::vector<uint8_t> t(4);
  std::vector<TPoint> p(4);
  ASSERT_EQ(G->DstOCanv->Path.GetPath(p.data(), t.data(), 4), 4);
  EXPECT_TRUE(t[3] & PT_CLOSEFIGURE);
  const TPoint open[3] = {{0, 0}, {10, 0}, {10, 10}};
  G->DrawPixPolyline(open, 3, 0, 0, nullptr, 0, 1);
  ASSERT_EQ(G->DstOCanv->Path.GetPath(p.data(), t.data(), 3), 3);
  EXPECT_FALSE(t[2] & PT_CLOSEFIGURE);
  dev->Clear();
  G->DrawPixPolyPath(open, 3, -1, -1, 0, nullptr, 0, 1);  // no colours
  G->DrawPixPolyPath(open, 1, 5, 0, 0, nullptr, 0, 1);    // one point
  const int32_t typed[3] = {PT_MOVETO, 1, 1};
  G->DrawPixTypedPoints(typed, 3, 5, 0, 0, nullptr, 0, 1);  // one entry
  EXPECT_EQ(dev->Count("DrawPath"), 0);
  const int32_t typed2[6] = {PT_MOVETO, 1, 1, PT_LINETO, 5, 1};
  G->DrawPixTypedPoints(typed2, 6, -1, 0, 0, nullptr, 0, 1);
  EXPECT_EQ(PathPoints(), (std::vector<TPoint>{{1, 1}, {5, 1}}));
}

TEST_F(ShapeDrawingTest, ArrowOutlines) {
  TK_RArray* a = Elems(1);
  TN_SArrowParams R;
  R.ShaftWidth = 6;
  R.HeadWidth = 20;
  R.ShaftEnd = 30;
  R.HeadLength = 30;
  R.ContAttrs = a;
  struct Case {
    const char* Name;
    TFPoint Start, End;
    std::vector<TPoint> Want;
  } Cases[] = {
      // Cross segments: half of (width - 1) on the left of the direction
      // (rounded with 0.5001), the rest on the right.
      {"horizontal", {10, 20}, {110, 20},
       {{10, 22}, {80, 22}, {80, 30}, {110, 20}, {80, 11}, {80, 17}, {10, 17}, {10, 22}}},
      // Direction (60, 80), length 100: shaft k = 5 / 100, head at (42, 56)
      // with k = 19 / 70 towards the start.
      {"diagonal", {0, 0}, {60, 80},
       {{-2, 1}, {40, 57}, {34, 62}, {60, 80}, {49, 51}, {44, 54}, {2, -2}, {-2, 1}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    R.Start = C.Start;
    R.End = C.End;
    dev->Clear();
    G->DrawSArrow(R);
    EXPECT_EQ(dev->Count("DrawPath"), 1);
    EXPECT_EQ(PathPoints(), C.Want);
  }
  // Start and end on one pixel: nothing; with flag 1 the segment all the same.
  R.Start = {5.2f, 5.1f};
  R.End = {4.8f, 4.9f};
  dev->Clear();
  G->DrawSArrow(R);
  EXPECT_EQ(dev->Count("DrawPath"), 0);
  R.Flags = 1;
  G->DrawSArrow(R);
  EXPECT_EQ(dev->Count("DrawPath"), 1);
  EXPECT_EQ(PathPoints(), (std::vector<TPoint>{{5, 5}, {5, 5}}));
}

std::vector<std::string> Drawing(const TN_RecordingDevice& D) {
  std::vector<std::string> out;
  for (const std::string& c : D.Calls)
    for (const char* k : {"RoundRect", "DrawPath", "Polyline", "Polygon"})
      if (c.rfind(k, 0) == 0) out.push_back(c.substr(0, c.find(' ')));
  return out;
}

TN_PointAttr1 Base(uint8_t Flags, int32_t Border, float Size) {
  TN_PointAttr1 B{};
  B.Flags = Flags;
  B.S.FillColor = 0x00FFFF;
  B.S.BorderColor = Border;
  B.S.BorderWidth = 1;
  B.S.SizeX = B.S.SizeY = Size;
  B.S.AlignX = B.S.AlignY = 0.5f;
  return B;
}

TEST_F(ShapeDrawingTest, PointSigns) {
  struct Case {
    const char* Name;
    uint8_t Flags;
    std::vector<std::string> Want;
  } Cases[] = {
      {"rect, then the ellipse over it", N_pafRect | N_pafEllipse, {"RoundRect", "DrawPath"}},
      {"the second triangle is not a base shape", N_pafTriangleDown, {}},
      {"triangle, plus and cross", N_pafTriangleUp | N_pafPlus | N_pafCross,
       {"DrawPath", "DrawPath", "DrawPath", "DrawPath", "DrawPath"}},
  };
  G->DstOCanv->SetAdvancedMode(false);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TN_PointAttr1 B = Base(C.Flags, 0, 10);
    dev->Clear();
    G->DrawPixPointAttr2({50, 50}, &B, 0, nullptr);
    EXPECT_EQ(Drawing(*dev), C.Want);
    EXPECT_EQ(dev->Count("SetGraphicsMode"), 2);  // advanced for the drawing, then back
    EXPECT_FALSE(dev->Advanced);
  }
  // The rect: half size round((10 - 1) / 2) = 4 about the point.
  const TN_PointAttr1 R = Base(N_pafRect, 0, 10);
  dev->Clear();
  G->DrawPixPointAttr2({50, 50}, &R, 0, nullptr);
  EXPECT_EQ(dev->Count("RoundRect 46 46 54 54 0 0"), 1);
  // Shapes take the base's colours for their -2 values.
  TK_RArray* shapes = Keep(K_RCreateByTypeName("TN_PointAttr2", 1, 1));
  TN_PointAttr2& W = *static_cast<TN_PointAttr2*>(shapes->ElemPtr(0));
  W.Kind = 1;  // plus sign
  W.S.FillColor = W.S.BorderColor = -2;
  W.S.BorderWidth = -2;
  W.S.SizeX = W.S.SizeY = 8;
  W.S.AlignX = W.S.AlignY = 0.5f;
  const TN_PointAttr1 B = Base(0, 0x00FF00, 10);
  dev->Clear();
  G->DrawPixPointAttr2({20, 20}, &B, 1, &W);
  EXPECT_EQ(Drawing(*dev), (std::vector<std::string>{"DrawPath", "DrawPath"}));
  EXPECT_EQ(dev->Pen.Color, 0x00FF00);
}

TEST_F(ShapeDrawingTest, LineAttributes) {
  TN_OCanvas& C = *G->DstOCanv;
  C.SetCurCRectSize(100, 100);
  C.SetCoefsAndURects({0, 0, 100, 100}, {0, 0, 99, 99}, 0);
  const TDPoint Q[3] = {{10, 10}, {50, 10}, {50, 50}};
  TN_LineAttr L{};
  L.LineColor = L.HalfColor = -1;
  L.LineWidth = L.HalfWidth = 1;
  L.Vertex = Base(N_pafRect, -1, 6);
  L.FirstVertex = Base(N_pafRect, 0, 6);
  dev->Clear();
  G->DrawUserLineAttr(Q, 3, L);
  EXPECT_EQ(Drawing(*dev), std::vector<std::string>{"RoundRect"});  // only the first vertex's sign
  L.LineColor = 0xFF;
  L.HalfColor = 0xFF00;
  L.Vertex.S.BorderColor = 0;
  dev->Clear();
  G->DrawUserLineAttr(Q, 3, L);
  EXPECT_EQ(Drawing(*dev), (std::vector<std::string>{"Polyline", "RoundRect", "RoundRect", "RoundRect", "RoundRect",
                                                     "Polyline"}));
}

TEST_F(ShapeDrawingTest, Strings) {
  G->DstOCanv->ShiftLSUPix = 2;
  const TN_StrPosParams R{3, -1.5f, 0, 0, 0};  // LSU offset, no alignment
  G->DrawString("abc", {10.4f, 20.6f}, &R);
  G->DrawString("def", {10.4f, 20.6f}, nullptr);
  G->GCOutMode = N_omVML;
  G->DrawString("ghi", {0, 0}, nullptr);  // canvas drawing only in mode 1
  std::vector<std::string> texts;
  for (const std::string& c : dev->Calls)
    if (c.rfind("TextOut", 0) == 0) texts.push_back(c);
  EXPECT_EQ(texts, (std::vector<std::string>{"TextOut 16 18 0 abc", "TextOut 10 21 0 def"}));
}

}  // namespace
