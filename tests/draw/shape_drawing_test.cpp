// Figures through the drawing context on the recording device: elements
// that draw nothing, markers without a figure, inherited marker colours,
// positions along lines and at first, last and inner points, one symbol
// for all markers, the buffer index, solid elements after dashed ones,
// closed pixel paths, the straight arrow's outline, text rows and lines
// layers as point signs (text rows as markers; pictures and arrows draw
// nothing), triangle apexes, and laid-out text lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draw/context.h"
#include "draw/draw_globals.h"
#include "draw/font_objects.h"
#include "geo/lines_layer.h"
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

// A recording device that calls back from its first path drawing (a
// component drawing a figure of its own in the middle of another's).
struct NestingDevice : TN_RecordingDevice {
  std::function<void()> OnFirstPath;
  void DrawPath(const p3::PathRecorder& Path, bool Stroke, bool Fill) override {
    TN_RecordingDevice::DrawPath(Path, Stroke, Fill);
    if (auto f = std::exchange(OnFirstPath, nullptr)) f();
  }
};

TEST_F(ShapeDrawingTest, NestedFiguresUseTheNextBuffer) {
  auto d = std::make_unique<NestingDevice>();
  NestingDevice* nd = d.get();
  delete G->DstOCanv;
  G->DstOCanv = new TN_OCanvas(std::move(d));
  G->DstOCanv->OCanvType = N_ctRaster;
  TN_ShapeCoords outer = Corner(), inner;
  const TFPoint q[2] = {{100, 100}, {130, 100}};
  inner.SCNewFigure = 1;
  inner.AddPolylineFP(q, 2);
  TK_RArray* a = Elems(1);
  El(a, 0).Flags = N_cafFirstPoints | N_cafLastPoints;
  SetMarkers(El(a, 0), {N_pafRect});
  int32_t indInside = -1;
  nd->OnFirstPath = [&] {
    indInside = G->GCBufInd;
    G->DrawShape(&inner, a);
  };
  G->DrawShape(&outer, a);
  EXPECT_EQ(indInside, 1);
  EXPECT_EQ(G->GCBufInd, 0);
  // The outer figure's markers were drawn from its own buffer after the
  // nested drawing: two symbols each.
  EXPECT_EQ(Positions(0), (std::vector<TPoint>{{0, 0}, {20, 20}}));
  const TN_PrepMarker& in = G->GCBufs[1]->Markers[0];
  EXPECT_EQ(std::vector<TPoint>(in.Positions.data(), in.Positions.data() + in.NumPositions),
            (std::vector<TPoint>{{100, 100}, {130, 100}}));
  EXPECT_EQ(nd->Count("DrawPath"), 6);  // two figures, four symbols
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

TEST_F(ShapeDrawingTest, TriangleApexes) {
  // The first vertex is the apex; the other two share a row below or above it.
  struct Case {
    const char* Name;
    bool Marker;
    uint16_t Flags;
    bool Up;
  } Cases[] = {
      {"base flag 1: apex up", false, N_pafTriangleUp, true},
      {"marker flag 1: apex up", true, N_pafTriangleUp, true},
      {"marker flag 2: apex down", true, N_pafTriangleDown, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Marker) {
      TN_ShapeCoords F = Corner();
      TK_RArray* a = Elems(1);
      El(a, 0).BorderColor = -1;
      El(a, 0).Flags = N_cafFirstPoints;
      SetMarkers(El(a, 0), {C.Flags});
      G->DrawShape(&F, a);
    } else {
      const TN_PointAttr1 B = Base(uint8_t(C.Flags), 0, 10);
      G->DrawPixPointAttr2({50, 50}, &B, 0, nullptr);
    }
    const std::vector<TPoint> p = PathPoints();
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[1].Y, p[2].Y);
    EXPECT_EQ(p[0].Y < p[1].Y, C.Up) << p[0].Y << " " << p[1].Y;
  }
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

namespace {

// Kinds 5 and 8 with their parameter records; the objects they refer to
// are held by the test.
struct PointRecordTest : ShapeDrawingTest {
  std::vector<TN_UDBase*> objects;
  void TearDown() override {
    for (TN_UDBase* o : objects) TN_UDBase::ReleaseRef(o);
    ShapeDrawingTest::TearDown();
  }
  template <class T> T* Hold(T* o) {
    o->RefCounter = 1;
    objects.push_back(o);
    return o;
  }
  // A shape of the kind whose parameter record (of the type) is returned.
  template <class P> P& Shape(TN_PointAttr2& W, uint8_t Kind, const char* Type) {
    W = TN_PointAttr2{};
    W.Kind = Kind;
    W.S.FillColor = -1;
    W.S.BorderColor = 0xFF;
    W.S.BorderWidth = 1;
    TK_RArray* a = Keep(K_RCreateByTypeName(Type, 1, 0));
    K_PutRArrayAt(W.Params.Raw, a);
    return *static_cast<P*>(a->ElemPtr(0));
  }
  // E's only marker, a copy of W (its parameter slot shared with W's).
  static TN_PointAttr2& OneMarker(TN_ContAttr& E, const TN_PointAttr2& W) {
    TK_RArray* m = K_RCreateByTypeName("TN_PointAttr2", 1, 1);
    K_PutRArrayAt(E.Markers.Raw, m);
    return *static_cast<TN_PointAttr2*>(m->ElemPtr(0)) = W;
  }
  // The texts drawn as "TextOut X Y text" (the font handle left out).
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const std::string& c : dev->Calls) {
      if (c.rfind("TextOut", 0) != 0) continue;
      const size_t font = c.find(' ', c.find(' ', c.find(' ') + 1) + 1), text = c.find(' ', font + 1);
      out.push_back(c.substr(0, font) + c.substr(text));
    }
    return out;
  }
};

TEST_F(PointRecordTest, TextRows) {
  // Font size 20: characters of 10 by 20 pixels on the recording device;
  // the rect is the text extent about the aligned centre, the text at its
  // top-left: "abc" is 30 by 20, half sizes round(14.5) = 14 and
  // round(9.5) = 10 (halves to even).
  TN_UDLogFont* font = Hold(N_CreateUDLogFont("Row", "Arial", 0, 12));
  struct Case {
    const char* Name;
    float Align, Spacing;
    int32_t Border;
    std::vector<std::string> Want;
  } Cases[] = {
      {"left-top aligned", 0, 0, 0xFF, {"TextOut 101 100 abc"}},
      {"centred", 0.5f, 0, 0xFF, {"TextOut 86 90 abc"}},
      {"two pixels between characters: 36 wide", 0, 2, 0xFF, {"TextOut 100 100 abc"}},
      {"no text colour: nothing", 0, 0, -1, {}},
      {"an unresolved -2: nothing", 0, 0, -2, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TN_PointAttr2 W;
    TN_PA2TextRow& R = Shape<TN_PA2TextRow>(W, 5, "TN_PA2TextRow");
    R.Text.Assign("abc");
    K_PutUDRefAt(R.Font, font);
    R.FontSize = 20;
    R.CharSpacing = C.Spacing;
    W.S.BorderColor = C.Border;
    W.S.AlignX = W.S.AlignY = C.Align;
    dev->Clear();
    G->DrawPixPointShape(W, {100, 100});
    EXPECT_EQ(Texts(), C.Want);
    if (!C.Want.empty()) {
      EXPECT_EQ(dev->TextColor, C.Border);
      EXPECT_EQ(dev->BkColor, -1);
      EXPECT_EQ(dev->CharExtra, 0) << "the row's spacing is not left behind";
    }
    K_PutUDRefAt(R.Font, nullptr);
  }
}

TEST_F(PointRecordTest, TextRowMarkers) {
  // A text row among an element's markers adds nothing to the symbol; the
  // canvas keeps the row's font, spacing and text colour (the marker's
  // border colour, -2 the element's; a negative one changes nothing).
  TN_UDLogFont* font = Hold(N_CreateUDLogFont("Row", "Arial", 0, 12));
  TN_UDLogFont* before = Hold(N_CreateUDLogFont("Before", "Arial", 0, 5));
  struct Case {
    const char* Name;
    int32_t Border;
    int32_t WantColor, WantExtra, WantHeight;  // cell height in pixels
  } Cases[] = {
      {"own colour", 0x80, 0x80, 3, 20},
      {"-2 takes the element's border colour", -2, 0x4040, 3, 20},
      {"no colour: the canvas as it was", -1, 0x77, 0, 5},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    N_SetUDFont(before, *G->DstOCanv, 1);
    G->DstOCanv->SetFontAttribs(0x77, -2);
    TN_PointAttr2 W;
    TN_PA2TextRow& R = Shape<TN_PA2TextRow>(W, 5, "TN_PA2TextRow");
    R.Text.Assign("abc");
    K_PutUDRefAt(R.Font, font);
    R.FontSize = 20;
    R.CharSpacing = 3;
    W.S.BorderColor = C.Border;
    W.S.SizeX = W.S.SizeY = 4;
    TK_RArray* a = Elems(1);
    TN_PointAttr2& mk = OneMarker(El(a, 0), W);
    El(a, 0).Flags = N_cafFirstPoints | N_cafLastPoints;
    El(a, 0).BorderColor = 0x4040;
    TN_ShapeCoords F = Corner();
    dev->Clear();
    G->DrawShape(&F, a);
    EXPECT_EQ(dev->Count("DrawPath"), 1);  // the figure; the symbol has no outline
    EXPECT_EQ(Prep(0).NumPositions, 2);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(dev->TextColor, C.WantColor);
    EXPECT_EQ(dev->CharExtra, C.WantExtra);
    LOGFONT f;
    ASSERT_TRUE(dev->Fonts.Get(dev->Fonts.Selected(), f));
    EXPECT_EQ(f.lfHeight, C.WantHeight);
    K_PutUDRefAt(R.Font, nullptr);
    K_PutRArrayAt(mk.Params.Raw, nullptr);  // the test's, released by it
    G->DstOCanv->Device().SetCharExtra(0);
    G->DstOCanv->CurCharExtra = 0;
  }
}

TEST_F(PointRecordTest, PicturesAndArrowsDrawNothing) {
  struct Case {
    uint8_t Kind;
    const char* Type;
  } Cases[] = {{6, "TN_PA2Picture"}, {7, "TN_PA2Arrow"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Type);
    TN_PointAttr2 W;
    Shape<int32_t>(W, C.Kind, C.Type);
    W.S.FillColor = 0xFF00;
    W.S.SizeX = W.S.SizeY = 10;
    dev->Clear();
    G->DrawPixPointShape(W, {50, 50});
    G->DrawPixPointAttr2({50, 50}, nullptr, 1, &W);
    EXPECT_EQ(Drawing(*dev), std::vector<std::string>{});
    // As a marker: positions, but a symbol without an outline.
    TK_RArray* a = Elems(1);
    TN_PointAttr2& mk = OneMarker(El(a, 0), W);
    El(a, 0).Flags = N_cafFirstPoints;
    El(a, 0).BorderColor = -1;
    TN_ShapeCoords F = Corner();
    G->DrawShape(&F, a);
    EXPECT_EQ(Prep(0).NumPositions, 1);
    EXPECT_EQ(Drawing(*dev), std::vector<std::string>{});
    K_PutRArrayAt(mk.Params.Raw, nullptr);  // the test's, released by it
  }
}

TEST_F(PointRecordTest, LinesLayerSigns) {
  TN_ULines* L = Hold(TN_ULines::CreateOfType(1, "Sign"));
  TN_ULinesItem it(1);
  const TDPoint a[2] = {{0, 0}, {10, 0}}, b[2] = {{0, 5}, {10, 5}}, c[2] = {{0, 0}, {0, 10}};
  it.AddPartDPoints(a, 2);
  it.AddPartDPoints(b, 2);
  L->PutItem(it, -1);
  it.Init();
  it.AddPartDPoints(c, 2);
  L->PutItem(it, -1);
  // Size 10 about (50, 50): rect from 46 to 54, layer units from its left
  // and bottom, Y up.
  struct Case {
    const char* Name;
    uint8_t Flags;
    int32_t First, Num;
    int32_t Paths;
    std::vector<TPoint> LastPath;
  } Cases[] = {
      {"one path per item", 0, 0, 0, 2, {{46, 54}, {46, 44}}},
      {"one path for all", 1, 0, 0, 1, {{46, 54}, {56, 54}, {46, 49}, {56, 49}, {46, 54}, {46, 44}}},
      {"from the second item", 0, 1, 0, 1, {{46, 54}, {46, 44}}},
      {"the first item only", 0, 0, 1, 1, {{46, 54}, {56, 54}, {46, 49}, {56, 49}}},
      {"past the last item: nothing", 0, 2, 0, 0, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TN_PointAttr2 W;
    TN_PA2PolyLine& R = Shape<TN_PA2PolyLine>(W, 8, "TN_PA2PolyLine");
    R.Flags = C.Flags;
    K_PutUDRefAt(R.Lines, L);
    R.FirstItem = C.First;
    R.NumItems = C.Num;
    W.S.FillColor = 0x00FF00;
    W.S.SizeX = W.S.SizeY = 10;
    W.S.AlignX = W.S.AlignY = 0.5f;
    G->DstOCanv->Path.BeginPath();
    G->DstOCanv->Path.EndPath();
    dev->Clear();
    G->DrawPixPointShape(W, {50, 50});
    EXPECT_EQ(dev->Count("DrawPath stroke fill"), C.Paths);
    EXPECT_EQ(PathPoints(), C.LastPath);
    K_PutUDRefAt(R.Lines, nullptr);
  }
}

TEST_F(PointRecordTest, TextLines) {
  N_SPLTNFont = K_GetSPLTypeCode("TN_NFont").TypeCode;
  TK_RArray* blocks = Keep(K_RCreateByTypeName("TN_OneTextBlock", 2, 1));
  auto* B = static_cast<TN_OneTextBlock*>(blocks->ElemPtr(0));
  B[0].OTBText.Assign("Hello world");
  K_PutRArrayAt(B[0].OTBNFont.Raw, N_CreateNFontRArray("Arial", 14));
  B[0].OTBTextColor = 0x0000FF;
  B[0].OTBBackColor = 0x00FFFF;
  B[1].OTBText.Assign("hidden");
  B[1].OTBTextColor = -1;
  B[1].OTBBackColor = -1;
  TN_TextItem items[5];
  items[0] = {0, 0, 6, 5, 0, 30, 10, 15, {}};  // "world"
  items[1] = {1, 0, 0, 1, 0, 4, 42, 15, {}};   // "-"
  items[2] = {2, 0, 0, 0, 0, 4, 48, 15, {}};   // ">", one character whatever the count
  items[3] = {0, 1, 0, 6, 0, 25, 60, 15, {}};  // no text colour
  items[4] = {0, 0, 11, 3, 0, 5, 90, 15, {}};  // past the text's end
  G->DstOCanv->Device().SetTextAlign(6);  // an alignment the caller had
  dev->Clear();
  G->DrawTextLine(items, 5, {100, 200}, B);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"TextOut 110 215 world", "TextOut 142 215 -", "TextOut 148 215 >"}));
  // Baseline alignment before the first text, the caller's after the last.
  std::vector<std::string> aligns;
  size_t firstText = dev->Calls.size(), lastText = 0;
  for (size_t i = 0; i < dev->Calls.size(); ++i) {
    if (dev->Calls[i].rfind("SetTextAlign", 0) == 0) aligns.push_back(dev->Calls[i] + (i < firstText ? " before" : " after"));
    if (dev->Calls[i].rfind("TextOut", 0) == 0) firstText = std::min(firstText, i), lastText = i;
  }
  EXPECT_EQ(aligns, (std::vector<std::string>{"SetTextAlign 24 before", "SetTextAlign 6 after"}));
  EXPECT_GT(dev->Calls.size(), lastText);
  EXPECT_EQ(dev->TextAlign, 6u);
  EXPECT_EQ(dev->TextColor, 0);
  EXPECT_EQ(dev->BkColor, -1);
  // The block's font: 14 LSU of character height.
  LOGFONT f;
  ASSERT_TRUE(dev->Fonts.Get(dev->Fonts.Selected(), f));
  EXPECT_EQ(f.lfHeight, -14);
  // Every item gets its rect, drawn or not.
  const TRect want[5] = {{110, 215, 140, 225}, {142, 215, 146, 225}, {148, 215, 152, 225}, {160, 215, 185, 225},
                         {190, 215, 195, 225}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i].OutRect, want[i]) << i;
  // Other output modes draw nothing.
  G->GCOutMode = N_omVML;
  dev->Clear();
  G->DrawTextLine(items, 5, {0, 0}, B);
  EXPECT_TRUE(dev->Calls.empty());
  N_SPLTNFont = K_UnknownTypeCode;
}

}  // namespace
