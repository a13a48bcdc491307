// The control image of point signs on the raster device: every standard
// shape of a point attribute's base, the shape kinds 1 to 5 and 8 (a small
// lines layer), then the same as markers of dashed triangles (text rows and
// layer lines add nothing to a marker symbol), against
// tests/fixtures/draw/signs.png with the canvas scene's tolerance.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "draw/context.h"
#include "draw/draw_units.h"
#include "draw/font_objects.h"
#include "draw/gui/control_image.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "hooks_scope.h"
#include "tree/record_array.h"

namespace {

// Draws point signs in four rows on one 480 x 250 raster canvas and compares the picture with a
// control image. The upper two rows hold single signs, the lower two the same kinds of sign as
// markers of dashed triangles. Kind and Triangle build the attribute records, whose raw slots
// point to arrays registered by Keep, while the font and the lines layer are registered by Hold.
// TearDown releases both lists, so slots and references inside the records have to be cleared
// before that.
struct PointSignsImage : DrawUnitsTest {
  std::vector<TK_RArray*> arrays;
  std::vector<TN_UDBase*> objects;
  TN_UDLogFont* font = nullptr;
  TN_ULines* lines = nullptr;

  void SetUp() override {
    DrawUnitsTest::SetUp();
    p3test::EnsureGuiApp();
    N_InitGeoLayer();
    font = Hold(N_CreateUDLogFont("Sign", "Arial", 1, 12));
    lines = Hold(TN_ULines::CreateOfType(1, "Sign"));
    TN_ULinesItem it(1);
    // The box repeats its first point to close the outline, while the zigzag stays open.
    const TDPoint zig[4] = {{0, 0}, {6, 14}, {12, 2}, {18, 16}}, box[5] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
    it.AddPartDPoints(zig, 4);
    L(it);
    it.Init();
    it.AddPartDPoints(box, 5);
    L(it);
  }
  void L(const TN_ULinesItem& it) { lines->PutItem(it, -1); }
  // Arrays go before the objects that their records can refer to, and the base's TearDown comes
  // after all the rest.
  void TearDown() override {
    for (TK_RArray* a : arrays) TK_RArray::ARelease(a);
    for (TN_UDBase* o : objects) TN_UDBase::ReleaseRef(o);
    N_FreeDefContAttrs();
    N_FreeGeoLayer();
    DrawUnitsTest::TearDown();
  }
  template <class T> T* Hold(T* o) {
    // The count of 1 stands for the fixture's own hold on the object; TearDown gives it back with
    // ReleaseRef.
    o->RefCounter = 1;
    objects.push_back(o);
    return o;
  }
  TK_RArray* Keep(TK_RArray* a) {
    arrays.push_back(a);
    return a;
  }
  // The look shared by all signs, with colours as 0xBBGGRR: the fill 0x30A0F0 is an orange with
  // red 0xF0. Callers vary only the size, 20 for single signs and 10 for markers.
  static TN_PointShape Look(float Size) {
    TN_PointShape S{};
    S.FillColor = 0x30A0F0;
    S.BorderColor = 0x602000;
    S.BorderWidth = 1;
    S.SizeX = S.SizeY = Size;
    S.AlignX = S.AlignY = 0.5f;
    return S;
  }
  // Shape kind K with its parameters (kinds 1 to 5 and 8), Size LSU.
  TN_PointAttr2 Kind(uint8_t K, float Size) {
    TN_PointAttr2 W{};
    W.Kind = K;
    W.S = Look(Size);
    // The table is indexed by K and names a record type only for kinds 1 to 5 and 8, so K must be
    // one of these.
    static const char* const Types[] = {"", "TN_PA2StrokeShape", "TN_PA2RoundRect", "TN_PA2EllipseFragm",
                                        "TN_PA2RegPolyFragm", "TN_PA2TextRow", "", "", "TN_PA2PolyLine"};
    // Each call makes a new one-record array. The test's last loop relies on that length of 1 to
    // find these arrays again.
    TK_RArray* a = Keep(K_RCreateByTypeName(Types[K], 1, 0));
    void* p = a->ElemPtr(0);
    switch (K) {
      case 1: *static_cast<TN_PA2StrokeShape*>(p) = {0, 30}; break;
      case 2: *static_cast<TN_PA2RoundRect*>(p) = {8, 8}; break;
      case 3: *static_cast<TN_PA2EllipseFragm*>(p) = {0, 30, 270}; break;
      case 4: *static_cast<TN_PA2RegPolyFragm*>(p) = {0, 90, 360, 3}; break;  // a triangle, apex up
      case 5: {
        auto& r = *static_cast<TN_PA2TextRow*>(p);
        r.Text.Assign("Ab");
        K_PutUDRefAt(r.Font, font);
        r.FontSize = 16;
        W.S.BorderColor = 0x000080;
        break;
      }
      case 8: {
        auto& r = *static_cast<TN_PA2PolyLine*>(p);
        K_PutUDRefAt(r.Lines, lines);
        // Kind 8 draws the lines of the layer, so the fill is switched off and the border made 2
        // wide.
        W.S.FillColor = -1;
        W.S.BorderWidth = 2;
        break;
      }
    }
    K_PutRArrayAt(W.Params.Raw, a);
    return W;
  }
  // A dashed triangle with the markers at its vertices.
  void Triangle(TN_GlobCont& G, TFPoint At, std::vector<TN_PointAttr2> Markers) {
    TK_RArray* a = Keep(K_RCreateByTypeName("TN_ContAttr", 1, 0));
    TN_ContAttr& e = *static_cast<TN_ContAttr*>(a->ElemPtr(0));
    // The figure has four points, the last equal to the first. Asking for the first and the inner
    // points marks each corner once, with no second marker on the closing point.
    e.Flags = N_cafFirstPoints | N_cafInnerPoints;
    e.BorderColor = 0x404040;
    e.BorderWidth = 1;
    e.FillColor = 0xE8F0F8;
    e.DashUnit = 2;
    TK_RArray* d = Keep(K_RCreateByTypeName("Float", 2, 0));
    *static_cast<float*>(d->ElemPtr(0)) = 4;
    *static_cast<float*>(d->ElemPtr(1)) = 3;
    K_PutRArrayAt(e.Dashes.Raw, d);
    TK_RArray* m = Keep(K_RCreateByTypeName("TN_PointAttr2", int32_t(Markers.size()), 0));
    for (size_t i = 0; i < Markers.size(); ++i) *static_cast<TN_PointAttr2*>(m->ElemPtr(int32_t(i))) = Markers[i];
    K_PutRArrayAt(e.Markers.Raw, m);
    TN_ShapeCoords F;
    const TFPoint p[4] = {{0, 40}, {20, 4}, {40, 40}, {0, 40}};
    F.SCNewFigure = 1;
    F.AddPolylineFP(p, 4);
    // Drawing reaches the dashes, the markers and their parameters through the raw slots, so these
    // can be cleared only after this call.
    G.DrawShape(&F, a, At);
    // The array slots are cleared: the arrays are released by the test.
    for (size_t i = 0; i < Markers.size(); ++i)
      K_PutRArrayAt(static_cast<TN_PointAttr2*>(m->ElemPtr(int32_t(i)))->Params.Raw, nullptr);
    K_PutRArrayAt(e.Dashes.Raw, nullptr);
    K_PutRArrayAt(e.Markers.Raw, nullptr);
  }
};

constexpr uint8_t BaseFlags[] = {N_pafRect, N_pafEllipse, N_pafDiamond, N_pafTriangleUp, N_pafPlus, N_pafPlus45,
                                 N_pafCross};
// Eight shapes against the seven above: N_pafTriangleDown is drawn only as a marker.
constexpr uint16_t MarkerFlags[] = {N_pafRect,  N_pafEllipse, N_pafDiamond, N_pafTriangleUp,
                                    N_pafTriangleDown, N_pafPlus, N_pafPlus45, N_pafCross};
constexpr uint8_t Kinds[] = {1, 2, 3, 4, 5, 8};

TEST_F(PointSignsImage, MatchesTheControlImage) {
  // Held in an optional so that the scope can end before the picture is compared, and only after
  // the block with the canvas has closed.
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();  // "Arial" is the bundled face
  QImage img;
  {
    TN_GlobCont G;
    G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
    G.DstOCanv->OCanvType = N_ctRaster;
    TN_OCanvas& C = *G.DstOCanv;
    C.SetCurCRectSize(480, 250, pf24bit);
    // User and pixel rects cover the same 480 x 250, one being given by its size and the other by
    // its inclusive edges, so one user unit is one pixel and the triangles' places can be read as
    // pixels.
    C.SetCoefsAndURects({0, 0, 480, 250}, {0, 0, 479, 249}, 0);
    C.ClearSelf(0xFFFFFF);
    // Alone: the base's standard shapes, then the kinds.
    for (size_t i = 0; i < std::size(BaseFlags); ++i) {
      TN_PointAttr1 B{};
      B.Flags = BaseFlags[i];
      B.S = Look(20);
      G.DrawPixPointAttr2({30 + 55 * int32_t(i), 25}, &B, 0, nullptr);
    }
    for (size_t i = 0; i < std::size(Kinds); ++i) {
      TN_PointAttr2 W = Kind(Kinds[i], 20);
      G.DrawPixPointShape(W, {30 + 55 * int32_t(i), 70});
    }
    // As markers of dashed triangles: standard shapes, then the kinds.
    for (size_t i = 0; i < std::size(MarkerFlags); ++i) {
      TN_PointAttr2 W{};
      W.Flags = MarkerFlags[i];
      W.S = Look(10);
      // Steps of 58 leave room for markers that stick out of a triangle 40 wide. The eighth starts
      // at 10 + 58 * 7 = 416 and ends at 456, inside the canvas.
      Triangle(G, {float(10 + 58 * i), 100}, {W});
    }
    for (size_t i = 0; i < std::size(Kinds); ++i) Triangle(G, {float(10 + 58 * i), 170}, {Kind(Kinds[i], 10)});
    // The picture is copied because the canvas and its raster do not outlast this block, while the
    // comparison comes later.
    img = static_cast<TN_RasterDevice&>(C.Device()).Image().copy();
  }
  device.reset();
  // The references of the parameter records go before the objects.
  for (TK_RArray* a : arrays) {
    // Parameter arrays have one record, but so do the triangles' attribute and marker arrays. The
    // type code therefore has to match before an element is cast and its reference cleared.
    if (a->ALength() != 1) continue;
    if (a->ElemSType.TypeCode == K_GetSPLTypeCode("TN_PA2TextRow").TypeCode)
      K_PutUDRefAt(static_cast<TN_PA2TextRow*>(a->ElemPtr(0))->Font, nullptr);
    if (a->ElemSType.TypeCode == K_GetSPLTypeCode("TN_PA2PolyLine").TypeCode)
      K_PutUDRefAt(static_cast<TN_PA2PolyLine*>(a->ElemPtr(0))->Lines, nullptr);
  }
  // With the default tolerance 0.005 of 120000 pixels, that is 600, may differ by more than 16 in
  // a channel.
  p3test::ExpectControlImage(img, "draw/signs.png", "signs");
}

}  // namespace
