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

#include <algorithm>
#include <cmath>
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
    // the drawing globals are made again by the drawing and freed at the
    // end: those made before are not this test's
    N_FreeDrawLibGlobals();
    CorPictTest::SetUp();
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
  // Pixels per millimetre of Draw.
  static constexpr double kPx = 72 / 25.4;
  // Dark (text) pixels in a rectangle given in millimetres of the head.
  static int Ink(const QImage& img, double x0, double y0, double x1, double y1) {
    int n = 0;
    for (int y = std::max(0, int(y0 * kPx)); y < std::min(img.height(), int(y1 * kPx)); ++y)
      for (int x = std::max(0, int(x0 * kPx)); x < std::min(img.width(), int(x1 * kPx)); ++x)
        if (const QRgb g = img.pixel(x, y); qRed(g) < 128 && qGreen(g) < 128 && qBlue(g) < 128) ++n;
    return n;
  }
  // Dark pixels inside a component's drawn rectangle.
  static int InkIn(const QImage& img, TN_UDBase* comp) {
    auto* v = dynamic_cast<TN_UDCompVis*>(comp);
    if (!v) return -1;
    const TRect& r = v->CompIntPixRect;
    return Ink(img, r.Left / kPx, r.Top / kPx, (r.Right + 1) / kPx, (r.Bottom + 1) / kPx);
  }
  static uint8_t SkipOf(TN_UDBase* comp) {
    auto* c = dynamic_cast<TN_UDCompBase*>(comp);
    return c ? static_cast<TN_RCompBase*>(c->R->ElemPtr(0))->CCompBase.CBSkipSelf : 255;
  }
  static TFPoint PosOf(TN_UDBase* comp) {
    auto* v = dynamic_cast<TN_UDCompVis*>(comp);
    return v ? v->GetStaticCompVis()->CCPos.Get() : TFPoint{-1, -1};
  }
  // Plane 1 coloured by the classes of its Y values (W): three classes.
  void ClassifyPlaneOne() {
    TK_UDRArray* zw = Attrs("ZW12", 0, 100);
    TK_QzVAttrs* za = K_VAttrsRecord(zw);
    za->RangeCount = 3;
    SetRA(&za->RangeValues, "Double", std::vector<double>{30, 60});
    SetRA(&za->RangeColors, "Color", std::vector<int32_t>{0x20A020, 0x10A0F0, 0x2020D0});
    TK_RArray* caps = K_RCreateByTypeName("String", 3);
    const char* names[3] = {"under 30", "30 to 60", "60 and over"};
    for (int i = 0; i < 3; ++i) K_QzSetStr(caps->ElemPtr(i), names[i]);
    K_PutRArrayAt(&za->RangeCaptions, caps);
    Slot(Plane(1), K_CorPictSlotZ, w12, zw, "Road density");
    Plane(1)[0] |= 0x2;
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

// Exactly one header is drawn and measured: the header by default, the axis
// header (across the top, the graph below it) with flag 0x400. One context
// goes through the cases as the editor's does: a new header is measured anew.
TEST_F(CorPictPicture, OneHeaderChosenByTheAxisHeaderFlag) {
  std::vector<std::string> msgs;
  TK_PrepCorPictCompContext c;
  ASSERT_TRUE(K_InitCorPictPictContext(c, msgs)) << (msgs.empty() ? "" : msgs[0]);
  TN_UDBase* header = c.CorPictRComp->GetObjByPath("Header");
  TN_UDBase* axisHeader = c.CorPictRComp->GetObjByPath("AxisHeader");
  ASSERT_NE(header, nullptr);
  ASSERT_NE(axisHeader, nullptr);
  const float headW = CompSizeOf(c.CorPictRCompPat).X;
  struct Case {
    uint16_t flag;
    bool axis;
  } cases[] = {{0, false}, {0x400, true}, {0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flag);
    SetFlags(0x20 | 0x1000 | 0x2000 | k.flag);
    c.SetCorPict(rec);
    c.SelectHeader();
    TN_UDBase* shown = k.axis ? axisHeader : header;
    TN_UDBase* other = k.axis ? header : axisHeader;
    EXPECT_EQ(c.CorPictSHComp, shown);
    EXPECT_EQ(SkipOf(shown), 0);
    EXPECT_EQ(SkipOf(other), 1);
    PrepareTwice(c);  // the first pass finds the layout pending: measured anew
    const TFPoint hs = CompSizeOf(shown);
    EXPECT_EQ(c.HeaderHeight, hs.Y);
    EXPECT_EQ(c.HeaderWidth, hs.X);
    const TFPoint gp = PosOf(c.CorPictGComp);
    if (k.axis) {
      EXPECT_NEAR(gp.Y, hs.Y + 0.2, 1e-4);  // the graph below the axis header
    }
    const QImage img = Draw(c.CorPictRComp);
    ASSERT_FALSE(img.isNull());
    img.save(QString(P3_ARTIFACTS_DIR) + "/portrait-header-" + QString::number(k.flag, 16) + ".png");
    // The header's caption starts at its left edge; the axis header's is
    // centred across the picture, above the graph.
    const TFPoint hp = PosOf(header);
    const int left = Ink(img, hp.X, hp.Y, hp.X + 40, hp.Y + 6);
    const int centre = Ink(img, headW / 2 - 25, 1, headW / 2 + 25, gp.Y);  // below the head's border
    if (k.axis) {
      EXPECT_EQ(left, 0);
      EXPECT_GT(centre, 20);
    } else {
      EXPECT_GT(left, 20);
      EXPECT_EQ(centre, 0);
    }
  }
}

// The tick lines of the 2D space take the steps the preparation writes into
// the parameters component (one step shared or one per axis, the grid step),
// flag 0x800 leaves them out, and the axis captions reach their text boxes.
TEST_F(CorPictPicture, TickLinesAndAxisCaptionsFromTheParameters) {
  K_QzSetStr(Rec() + K_cpoXCaption, "Income, $");
  K_QzSetStr(Rec() + K_cpoYCaption, "Schools per 1000");
  struct Case {
    const char* name;
    uint16_t flags;
    float xl, yl, xu, yu;  // given ranges (flag 0x40)
    double grid;           // the expected step with the grid, else 0
  } cases[] = {
      {"common range", 0x20, 0, 0, 0, 0, 0},          {"given 0..50", 0x40, 0, 0, 50, 50, 0},
      {"X four times Y", 0x40, 0, 20, 100, 45, 0},    {"grid of 7", 0x20 | 0x4000, 0, 0, 0, 0, 7},
      {"no tick lines", 0x20 | 0x800, 0, 0, 0, 0, 0},
  };
  std::vector<double> steps;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetFlags(k.flags);
    Ranges(k.xl, k.yl, k.xu, k.yu);
    double g = k.grid;
    std::memcpy(Rec() + K_cpoGridStep, &g, 8);
    std::vector<std::string> msgs;
    TK_PrepCorPictCompContext c;
    ASSERT_TRUE(K_InitCorPictPictContext(c, msgs)) << (msgs.empty() ? "" : msgs[0]);
    PrepareTwice(c);
    const QImage img = Draw(c.CorPictRComp);
    ASSERT_FALSE(img.isNull());
    img.save(QString(P3_ARTIFACTS_DIR) + "/portrait-ticks-" + QString::number(&k - cases) + ".png");
    const TN_C2DSpace& sp = *dynamic_cast<TN_UD2DSpace*>(c.CorPict2DComp)->GetStaticC2DSpace();
    struct Axis {
      const char* lines;
      const char* param;
      double lo, hi;
    } axes[] = {{"Graph\\XTickLines", "XTickLinesStep", sp.DSX0, sp.DSX1},
                {"Graph\\YTickLines", "YTickLinesStep", sp.DSY0, sp.DSY1}};
    for (const Axis& a : axes) {
      SCOPED_TRACE(a.lines);
      auto* t = dynamic_cast<TN_UDAxisTics*>(c.CorPictRComp->GetObjByPath(a.lines));
      ASSERT_NE(t, nullptr);
      TK_RArray* pv = c.CorPictParams->GetStaticUserParValue(a.param);
      ASSERT_NE(pv, nullptr);
      double step = 0;
      std::memcpy(&step, pv->ElemPtr(0), 8);
      if (k.flags & 0x800) {
        EXPECT_TRUE(t->ATTickValues.empty());
        continue;
      }
      if (k.grid) {
        EXPECT_EQ(step, k.grid);
      }
      ASSERT_GT(step, 0);
      steps.push_back(step);
      // the lines drawn lie at the multiples of the step inside the range
      int64_t first = int64_t(std::ceil(a.lo / step - 1e-9)), last = int64_t(std::floor(a.hi / step + 1e-9));
      std::vector<double> want;
      for (int64_t m = first; m <= last; ++m) want.push_back(double(m) * step);
      ASSERT_FALSE(t->ATTickValues.empty());
      ASSERT_LE(t->ATTickValues.size(), want.size());
      ASSERT_GE(t->ATTickValues.size() + 2, want.size());
      for (size_t i = 0; i < t->ATTickValues.size(); ++i) {
        const double v = t->ATTickValues[i];
        EXPECT_NEAR(v / step, std::round(v / step), 1e-6) << v;
        EXPECT_GE(v, a.lo - 1e-9);
        EXPECT_LE(v, a.hi + 1e-9);
        if (i > 0) {
          EXPECT_NEAR(std::fabs(v - t->ATTickValues[i - 1]), step, step * 1e-9);
        }
      }
    }
    // the axis captions, drawn in their boxes
    struct Name {
      const char* path;
      int32_t field;
    } names[] = {{"Graph\\XAxisName", K_cpoXCaption}, {"Graph\\YAxisName", K_cpoYCaption}};
    for (const Name& n : names) {
      SCOPED_TRACE(n.path);
      auto* tb = dynamic_cast<TN_UDTextBox*>(c.CorPictRComp->GetObjByPath(n.path));
      ASSERT_NE(tb, nullptr);
      EXPECT_EQ(tb->GetCurParams()->CTextBox.TBText.Str(), K_QzGetStr(Rec() + n.field));
      EXPECT_GT(InkIn(img, tb), 20);
    }
  }
  // the cases differ in their steps: the lines follow the parameters
  std::sort(steps.begin(), steps.end());
  EXPECT_GE(std::unique(steps.begin(), steps.end()) - steps.begin(), 3);
}

// The legend of the portrait: the plain plane's single block, the classified
// plane's text block and class block (a marker per class in its colour, the
// class names beside them), the axis names of both planes; drawn against the
// control image tests/fixtures/raster/portrait_legend.png.
TEST_F(CorPictPicture, LegendMatchesTheControl) {
  ClassifyPlaneOne();
  K_QzSetStr(Plane(0) + K_cppCaption, "Income - Schools");
  std::vector<std::string> msgs;
  TK_PrepCorPictCompContext c;
  ASSERT_TRUE(K_InitCorPictPictContext(c, msgs)) << (msgs.empty() ? "" : msgs[0]);
  PrepareTwice(c);  // makes the marks the legend reads
  TK_PrepCorPictLegCompContext l;
  ASSERT_TRUE(K_InitCorPictLegContext(l, msgs)) << (msgs.empty() ? "" : msgs[0]);
  l.SetCorPict(rec);
  l.PrepareComp();
  TN_UDCompVis* head = l.LegRComp;
  ASSERT_EQ(head->DirLength(), 2);
  // the head's height: the planes with their gaps and 5 mm, in millimetres
  double total = 0;
  for (int i = 0; i < 2; ++i) total += CompSizeOf(head->DirChild(i)).Y + PosOf(head->DirChild(i)).Y;
  EXPECT_FLOAT_EQ(CompSizeOf(head).Y, float(total + 5));
  TN_UDBase* classBlock = Child(head->DirChild(1), "Marks")->DirChild(1);
  ASSERT_NE(classBlock, nullptr);
  EXPECT_FLOAT_EQ(CompSizeOf(classBlock).Y, float(3 * l.LegEStep));
  // the label styles of the template keep their font: the copies got theirs
  auto* style = dynamic_cast<TN_UDMapLayer*>(l.TFolder->DirChild(0));
  ASSERT_NE(style, nullptr);
  TK_RArray* styleFont = K_GetRArrayAt(style->GetStaticCMapLayer()->MLNFont);
  ASSERT_NE(styleFont, nullptr);
  EXPECT_NE(static_cast<TN_NFont*>(styleFont->ElemPtr(0))->Size, float(l.LegFontHeight));
  const QImage img = Draw(head);
  ASSERT_FALSE(img.isNull());
  img.save(QString(P3_ARTIFACTS_DIR) + "/portrait-legend.png");
  EXPECT_NEAR(img.height(), (total + 5) * kPx, 1);
  // markers in their colours at their points: the plain plane's one, the
  // classes' three; a caption to the right of each
  struct Marker {
    TN_UDBase* block;
    int32_t point;
    int32_t color;
  } markers[] = {
      {Child(head->DirChild(0), "Marks")->DirChild(0), 0, 0xC04020},
      {classBlock, 0, 0x20A020},
      {classBlock, 1, 0x10A0F0},
      {classBlock, 2, 0x2020D0},
  };
  for (const Marker& m : markers) {
    SCOPED_TRACE(std::to_string(m.color));
    auto* blk = dynamic_cast<TN_UDCompVis*>(m.block);
    ASSERT_NE(blk, nullptr);
    auto* pts = dynamic_cast<TN_UDPoints*>(Child(m.block, "PointsCObj"));
    ASSERT_NE(pts, nullptr);
    const TDPoint u = pts->GetItemPoint(m.point, 0);
    const TDPoint px{blk->CompU2P.CX * u.X + blk->CompU2P.SX, blk->CompU2P.CY * u.Y + blk->CompU2P.SY};
    EXPECT_LE(Distance(img, px, Rgb(m.color)), 24) << px.X << "," << px.Y;
    EXPECT_GT(Ink(img, px.X / kPx + 2, px.Y / kPx - 2, px.X / kPx + 30, px.Y / kPx + 2), 10);
  }
  // the axis names and the classified plane's caption are written
  for (int i = 0; i < 2; ++i)
    for (const char* n : {"XName", "YName"}) {
      SCOPED_TRACE(std::to_string(i) + n);
      EXPECT_GT(InkIn(img, Child(head->DirChild(i), n)), 20);
    }
  p3test::ExpectControlImage(img, "raster/portrait_legend.png", "portrait-legend", 2, 0);
}

}  // namespace
