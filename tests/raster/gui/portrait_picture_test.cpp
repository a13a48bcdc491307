// The correlation portrait drawn as the program draws it: the shipped
// templates (data/atlas/corpict.sdt named by [QzCorPict] of data/p3r.ini)
// prepared in two passes for a portrait of twelve territories in two planes
// (labels, guide lines, axes with ticks) and drawn on a raster canvas. Every
// point is found at the pixel of its values in the 2D space, and the whole
// picture matches the control image tests/fixtures/raster/portrait.png
// (P3_UPDATE_GOLDEN=1 writes it anew).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGui/QImage>

#include <filesystem>
#include <optional>

#include "base/ini_values.h"
#include "draw/context.h"
#include "draw/draw_globals.h"
#include "draw/font_objects.h"
#include "draw/gui/context_output.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "draw/shape_drawing.h"
#include "geo/shape_coords.h"
#include "draw/gui/control_image.h"
#include "platform/ini_file.h"
#include "raster/portrait_fixture.h"
#include "hooks_scope.h"
#include "tree/text_archive.h"

namespace {

struct CorPictPicture : CorPictTest {
  p3::TMemIniFile ini;
  p3::TMemIniFile* oldIni = nullptr;
  std::optional<p3test::HooksScope<TN_GContOutputHooks>> output;
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  uint8_t savedArcs = 0;
  std::string dir;
  TK_UDVector *x12 = nullptr, *y12 = nullptr, *w12 = nullptr;

  static constexpr int kT = 12;
  static constexpr double kX[kT] = {12, 25, 31, 40, 48, 55, 60, 67, 72, 80, 88, 95};
  static constexpr double kY[kT] = {20, 35, 28, 50, 44, 62, 58, 70, 66, 85, 78, 92};
  static constexpr double kW[kT] = {60, 40, 75, 30, 55, 20, 45, 36, 82, 25, 50, 15};

  void SetUp() override {
    // the application lasts for the process: made before the leak check starts
    p3test::EnsureGuiApp();
    CorPictTest::SetUp();
    // the drawing globals are made again by the drawing and freed at the
    // end: those made before are not this test's
    const p3::HeapStats s0 = p3::HeapGetStats();
    N_FreeDrawLibGlobals();
    const p3::HeapStats s1 = p3::HeapGetStats();
    before.liveBlocks -= s0.liveBlocks - s1.liveBlocks;
    before.liveBytes -= s0.liveBytes - s1.liveBytes;
    K_UDTextInit();
    // the program's [QzCorPict] keys, the archive named in the source tree
    p3::TMemIniFile prog;
    p3::TStringList l;
    l.LoadFromFile(std::string(P3_DATA) + "/p3r.ini");
    prog.SetStrings(l);
    p3::TStringList keys;
    prog.ReadSectionValues("QzCorPict", keys);
    p3::TStringList out;
    out.Add("[QzCorPict]");
    for (int i = 0; i < keys.Count(); ++i) out.Add(keys[i]);
    ini.SetStrings(out);
    ini.WriteString("QzCorPict", "TemplateArchive", std::string(P3_DATA) + "/atlas/corpict.sdt");
    oldIni = N_CurMemIni;
    N_CurMemIni = &ini;
    // drawn on the raster device with the record fonts, as the program draws
    N_SPLTNFont = K_GetSPLTypeCode("TN_NFont").TypeCode;
    savedArcs = N_UseGDIArcs;
    N_UseGDIArcs = 1;
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    output.emplace(N_SetGContOutputHooks, N_GContOutputHooks());
    N_UseQtContextOutput();
    dir = testing::TempDir() + "corpict_picture_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    BuildTwelve();
  }
  void TearDown() override {
    output.reset();
    device.reset();
    N_FreeDefContAttrs();    // made by the first figure drawn with the default attributes
    N_FreeDrawLibGlobals();  // made by the drawing
    N_UseGDIArcs = savedArcs;
    N_SPLTNFont = K_UnknownTypeCode;
    N_CurMemIni = oldIni;
    K_FreeCorPictTemplates();
    std::filesystem::remove_all(dir);
    CorPictTest::TearDown();
  }

  // Twelve named territories, vectors X, Y and W, two planes (X-Y with
  // labels, X-W), one range for both, the equal-values and middle lines.
  void BuildTwelve() {
    static const char* names[kT] = {"Ann", "Bel", "Cor", "Dun", "Eld", "Fen", "Gar", "Hol", "Ivy", "Jun", "Kel", "Lom"};
    cs = K_CreateDCSpace("T12", "T12");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = cs->ItemsArray(k);
      a->ASetLength(kT);
      for (int i = 0; i < kT; ++i) K_QzSetStr(a->ElemPtr(i), k == 1 ? std::string(names[i]) : std::to_string(i + 1));
    }
    cs->InitFullSSpace(kT);
    x12 = Vector("X12", {std::begin(kX), std::end(kX)});
    y12 = Vector("Y12", {std::begin(kY), std::end(kY)});
    w12 = Vector("W12", {std::begin(kW), std::end(kW)});
    TK_UDRArray* ax12 = Attrs("AX12", 0, 100);
    TK_UDRArray* ay12 = Attrs("AY12", 0, 100);
    TK_UDRArray* aw12 = Attrs("AW12", 0, 100);
    for (int p = 0; p < 2; ++p) {
      uint8_t* pl = Plane(p);
      pl[0] = p == 0 ? 0x1 | 0x8 : 0x1;
      Slot(pl, K_CorPictSlotX, x12, ax12, "Income");
      Slot(pl, K_CorPictSlotY, p == 0 ? y12 : w12, p == 0 ? ay12 : aw12, p == 0 ? "Schools" : "Roads");
      PutI(pl, K_cppColor, p == 0 ? 0xC04020 : 0x2090E0);
    }
    K_QzSetStr(Rec() + 2, "Income and services");
    SetFlags(0x20 | 0x1000 | 0x2000);
    PutF(Rec(), 74, -12);  // the header above the graph
  }

  // The two passes of the view: the first leaves the layout pending, the
  // header is measured, the second lays the graph out around it.
  void PrepareTwice(TK_PrepCorPictCompContext& c) {
    c.SetCorPict(rec);
    c.PrepareComp();
    ASSERT_TRUE(c.LayoutPending);
    TN_CompCoords* cc = c.CorPictSHComp->GetStaticCompVis();
    c.HeaderWidth = cc->CCSize.Get().X;
    c.HeaderHeight = cc->CCSize.Get().Y;
    c.PrepareComp();
    ASSERT_FALSE(c.LayoutPending);
  }
  // The head drawn on a raster canvas of its size at 72 pixels an inch;
  // the run-time coefficients stay for the checks.
  QImage Draw(TN_UDCompVis* head) {
    const TFPoint mm = head->GetStaticCompVis()->CCSize.Get();
    const int32_t w = int32_t(std::lround(mm.X * 72 / 25.4)), h = int32_t(std::lround(mm.Y * 72 / 25.4));
    TN_GlobCont G;
    G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
    G.DstOCanv->OCanvType = N_ctRaster;
    G.DstOCanv->SetCurCRectSize(w, h, pf24bit);
    G.DstOCanv->ClearSelf(0xFFFFFF);
    G.mmPixCoefX = G.mmPixCoefY = 72 / 25.4;
    G.SetVCTreeRoot(head);
    G.SetDstPixRect({0, 0, w - 1, h - 1}, {});
    G.DrawVCTreeRoot({0, 0, w - 1, h - 1});
    return static_cast<TN_RasterDevice&>(G.DstOCanv->Device()).Image().copy().convertToFormat(QImage::Format_RGB32);
  }
  static QRgb Rgb(int32_t color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }
  // The colour nearest to the pixel among its 3 x 3 neighbourhood.
  static int Distance(const QImage& img, TDPoint p, QRgb want) {
    int best = 1 << 30;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = int(std::lround(p.X)) + dx, y = int(std::lround(p.Y)) + dy;
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
        const QRgb g = img.pixel(x, y);
        best = std::min(best, std::abs(qRed(g) - qRed(want)) + std::abs(qGreen(g) - qGreen(want)) +
                                  std::abs(qBlue(g) - qBlue(want)));
      }
    return best;
  }
};

TEST_F(CorPictPicture, PointsSitAtTheirValuesAndThePictureMatchesTheControl) {
  std::vector<std::string> msgs;
  TK_PrepCorPictCompContext c;
  ASSERT_TRUE(K_InitCorPictPictContext(c, msgs)) << (msgs.empty() ? "" : msgs[0]);
  PrepareTwice(c);
  ASSERT_EQ(c.PlaneTexts.size(), 2u);
  // the common range: 12..95 and 15..92 widened by 5 % on each side
  auto* space = dynamic_cast<TN_UD2DSpace*>(c.CorPict2DComp);
  ASSERT_NE(space, nullptr);
  const TN_C2DSpace& sp = *space->GetStaticC2DSpace();
  EXPECT_NEAR(sp.DSX0, 12 - 83 * 0.05, 1e-4);
  EXPECT_NEAR(sp.DSX1, 95 + 83 * 0.05, 1e-4);
  EXPECT_NEAR(sp.DSY0, 15 - 77 * 0.05, 1e-4);
  EXPECT_NEAR(sp.DSY1, 92 + 77 * 0.05, 1e-4);
  const QImage img = Draw(c.CorPictRComp);
  ASSERT_FALSE(img.isNull());
  img.save(QString(P3_ARTIFACTS_DIR) + "/portrait-picture.png");
  // every point of both planes is drawn in its plane's colour at the pixel
  // of its values in the space the axes are drawn from
  ASSERT_TRUE(space->HasCoefs());
  struct Plane {
    const double* y;
    int32_t color;
  } planes[] = {{kY, 0xC04020}, {kW, 0x2090E0}};
  for (const Plane& p : planes)
    for (int i = 0; i < kT; ++i) {
      SCOPED_TRACE(std::to_string(p.color) + " point " + std::to_string(i));
      const TDPoint px = space->UToPix(kX[i], p.y[i]);
      EXPECT_LE(Distance(img, px, Rgb(p.color)), 24) << px.X << "," << px.Y;
    }
  p3test::ExpectControlImage(img, "raster/portrait.png", "portrait-picture", 2, 0);
}

}  // namespace
