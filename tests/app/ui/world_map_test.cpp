// The sample's map as the installed program meets it: the program starts
// with the installed map descriptions (data/tiblo/world-map.sdt), the
// description "World"'s map component (its MapComp) is a panel whose map
// layer draws the country contours; with one colour per map object in the
// description's "Colors" it is drawn on 960 x 470, and the pixels at inner
// points of the largest countries (found from their rings) have their
// colours, a point far from every ring is the panel's white, and at least
// a fifth of the picture is coloured (the land covers 27 %). The picture
// goes to artifacts/. Exported on its own, the map is its own size on
// white in every picture format.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <optional>
#include <vector>

#include "app/atlas_run_fixture.h"
#include "atlas/archive_layout.h"
#include "atlas/system_types.h"
#include "codes/data_vectors.h"
#include "comp/map_layer.h"
#include "comp/panel.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/context_output.h"
#include "platform/files.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "geo/contours_layer.h"
#include "geo/lines_layer.h"
#include "hooks_scope.h"
#include "tree/record_array.h"

namespace worldmaptest {

// The program started as the atlas-run tests start it (the installed
// units and map descriptions; the process's first test makes one whole run
// before the heap is counted). One start and end of the program before the
// count: what earlier tests of the process left for a start-up to free is
// freed before it, not during the test.
struct WorldMapTest : kovra::KovraRunTest {
  void SetUp() override {
    StartEnv({});
    StopEnv();
    kovra::KovraRunTest::SetUp();
  }
};

// Even-odd point in ring; the distance of a point to the ring's edges.
bool Inside(const TN_DPArray& R, double x, double y) {
  bool c = false;
  for (int32_t i = 0, j = R.Length() - 1; i < R.Length(); j = i++) {
    const TDPoint a = R[i], b = R[j];
    if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X) c = !c;
  }
  return c;
}
double EdgeDistance(const TN_DPArray& R, double x, double y) {
  double d = 1e300;
  for (int32_t i = 0; i + 1 < R.Length(); ++i) {
    const TDPoint a = R[i], b = R[i + 1];
    const double dx = b.X - a.X, dy = b.Y - a.Y, l = dx * dx + dy * dy;
    double t = l > 0 ? ((x - a.X) * dx + (y - a.Y) * dy) / l : 0;
    t = std::clamp(t, 0.0, 1.0);
    d = std::min(d, std::hypot(x - a.X - t * dx, y - a.Y - t * dy));
  }
  return d;
}
double Area(const TN_DPArray& R) {
  double s = 0;
  for (int32_t i = 0; i + 1 < R.Length(); ++i) s += R[i].X * R[i + 1].Y - R[i + 1].X * R[i].Y;
  return std::fabs(s) / 2;
}

// The fixture's colour of map object k (BGR, never the background).
int32_t ObjColor(int32_t k) {
  return (40 + (k * 53) % 180) | ((40 + (k * 97) % 180) << 8) | ((40 + (k * 29) % 180) << 16);
}

// The installed map description "World" (nil when missing).
TK_UDRArray* WorldDescr() {
  TN_UDBase* descrs = K_GetTIBLOSysFolder(K_msdMapDescrs, nullptr);
  auto* world = descrs ? dynamic_cast<TK_UDRArray*>(descrs->DirChildByObjName("World")) : nullptr;
  return world && world->R ? world : nullptr;
}
// Its MapComp: the reference after the caption.
TN_UDBase* MapCompOf(TK_UDRArray* World) { return K_GetUDRefAt(static_cast<uint8_t*>(World->R->ElemPtr(0)) + 4); }

TEST_F(WorldMapTest, TheMapComponentColoursTheCountries) {
  p3test::HooksScope<TN_CanvasDeviceHooks> device(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();
  TK_UDRArray* world = WorldDescr();
  ASSERT_TRUE(world);
  TN_UDBase* mapComp = MapCompOf(world);
  auto* panel = dynamic_cast<TN_UDPanel*>(mapComp);
  std::string kids;
  for (int i = 0; i < world->DirLength(); ++i)
    if (TN_UDBase* c = world->DirChild(i)) kids += c->ObjName.str() + ":" + c->ClassType().Name + " ";
  for (const std::string& b : boxes) kids += "\n" + b;
  ASSERT_TRUE(panel) << "MapComp is not a panel: " << (mapComp ? mapComp->ClassType().Name : "nil") << " " << kids;
  auto* layer = dynamic_cast<TN_UDMapLayer*>(panel->DirChildByObjName("Countries"));
  ASSERT_TRUE(layer);
  auto* conts = dynamic_cast<TN_UContours*>(layer->GetStaticCMapLayer()->MLCObj.Get());
  ASSERT_TRUE(conts);
  EXPECT_EQ(conts->WrkNumItems, 177);
  EXPECT_EQ(conts->WrkNumRings(), 289);
  ASSERT_TRUE(conts->GetLinesLayer());
  EXPECT_EQ(conts->GetLinesLayer()->WrkNumItems, 289);

  TK_UDVector* colors = K_AsUDVector(world->DirChildByObjName("Fill")->DirChildByObjName("Colors"));
  ASSERT_TRUE(colors);
  ASSERT_EQ(colors->VLength(), 177);
  for (int32_t k = 0; k < 177; ++k) *static_cast<int32_t*>(colors->PElem(k)) = ObjColor(k);

  // The panel fills the map white over whatever the canvas held.
  constexpr int32_t kBackground = 0xFFFFFF;
  TN_GlobCont g;
  g.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
  g.DstOCanv->OCanvType = N_ctRaster;
  g.DstOCanv->SetCurCRectSize(960, 470, pf24bit);
  g.DstOCanv->ClearSelf(0x603010);
  g.SetVCTreeRoot(panel);
  g.SetDstPixRect({0, 0, 959, 469}, {});
  g.DrawVCTreeRoot({0, 0, 959, 469});
  const QImage img = static_cast<TN_RasterDevice&>(g.DstOCanv->Device()).Image().copy();
  QDir().mkpath(P3_ARTIFACTS_DIR);
  img.save(QString(P3_ARTIFACTS_DIR) + "/world-map.png");
  auto pixel = [&img](double x, double y) {
    const QRgb c = img.pixel(int(std::lround(x)), int(std::lround(y)));
    return int32_t(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
  };

  // Every ring, by item.
  conts->BuildRingsCoords();
  struct Ring {
    int32_t item;
    TN_DPArray pts;
  };
  std::vector<Ring> rings;
  for (int32_t i = 0; i < conts->WrkNumItems; ++i) {
    int32_t f, n;
    conts->GetItemInds(i, f, n);
    for (int32_t r = f; r < f + n; ++r) rings.push_back({i, conts->CRings[r].RDCoords});
  }
  // The largest rings of eight countries: an inner point at least 4 pixels
  // from every ring edge, inside no ring of another item.
  std::vector<size_t> order(rings.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Area(rings[a].pts) > Area(rings[b].pts); });
  std::vector<int32_t> done;
  for (size_t oi = 0; oi < order.size() && done.size() < 8; ++oi) {
    const Ring& R = rings[order[oi]];
    if (std::find(done.begin(), done.end(), R.item) != done.end()) continue;
    TFRect env = conts->CItems[R.item].EnvRect;
    bool found = false;
    for (double y = env.Top + 2; y < env.Bottom && !found; y += 3)
      for (double x = env.Left + 2; x < env.Right && !found; x += 3) {
        if (!Inside(R.pts, x, y)) continue;
        bool clear = true;
        for (const Ring& o : rings)
          if ((o.item != R.item && Inside(o.pts, x, y)) || EdgeDistance(o.pts, x, y) < 4) {
            clear = false;
            break;
          }
        if (!clear) continue;
        found = true;
        EXPECT_EQ(pixel(x, y), ObjColor(R.item)) << "map object " << R.item << " at " << x << "," << y;
      }
    if (found) done.push_back(R.item);
  }
  EXPECT_EQ(done.size(), 8u);
  // The ocean: a point at least 10 pixels from every ring, in none.
  bool ocean = false;
  for (double y = 10; y < 460 && !ocean; y += 7)
    for (double x = 10; x < 950 && !ocean; x += 7) {
      bool clear = true;
      for (const Ring& o : rings)
        if (Inside(o.pts, x, y) || EdgeDistance(o.pts, x, y) < 10) {
          clear = false;
          break;
        }
      if (!clear) continue;
      ocean = true;
      EXPECT_EQ(pixel(x, y), kBackground) << x << "," << y;
    }
  EXPECT_TRUE(ocean);
  int64_t coloured = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) coloured += pixel(x, y) != kBackground;
  // The land of the sample covers about 27 % of the picture, 24 % inside
  // the white borders: at least a fifth is coloured (a map of borders
  // alone, or of half the countries, is not).
  EXPECT_GE(coloured * 5, int64_t(img.width()) * img.height());
}

// The map exported on its own (as "ExecComp" runs it, with only a file name
// given) is the map's own 960 x 470 pixels on white in every picture
// format: its size in per cent would give the 100 mm square of a root
// without a size, and the raster behind it is black and a metafile's
// clear.
TEST_F(WorldMapTest, TheMapExportsAtItsOwnSizeOnWhite) {
  p3test::HooksScope<TN_CanvasDeviceHooks> device(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();
  p3test::HooksScope<TN_GContOutputHooks> output(N_SetGContOutputHooks, N_GContOutputHooks());
  N_UseQtContextOutput();
  TK_UDRArray* world = WorldDescr();
  ASSERT_TRUE(world);
  TN_UDBase* map = MapCompOf(world);
  ASSERT_TRUE(dynamic_cast<TN_UDPanel*>(map));
  const std::string dir = testing::TempDir() + "world_map_export_" + std::to_string(getpid());
  QDir().mkpath(QString::fromStdString(dir));
  for (const char* ext : {"bmp", "gif", "jpg", "emf"}) {
    const std::string file = dir + "/world." + ext;
    TN_ExpParams P{};
    P.EPFileName.Assign(file);
    {
      TN_GlobCont g;
      g.ExecuteRootComp(map, 0, &P, nullptr, {});
    }
    N_ClearExpParams(P);
    if (std::strcmp(ext, "emf") == 0) {
      const std::string b = p3::ReadFileBytes(file);
      ASSERT_GT(b.size(), 88u) << file;
      auto U32 = [&b](size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
      };
      EXPECT_EQ(U32(72), 960u) << "device width";
      EXPECT_EQ(U32(76), 470u) << "device height";
      // A white brush fills the whole picture before anything else is drawn.
      bool whiteFirst = false;
      for (size_t at = U32(4); at + 8 <= b.size() && U32(at + 4) >= 8;) {
        const uint32_t type = U32(at), size = U32(at + 4);
        if (type == 39 && size >= 24) {  // a brush is made: its colour
          whiteFirst = (U32(at + 16) & 0xFFFFFF) == 0xFFFFFF;
          break;
        }
        if (type == 71 || type == 54 || type == 56 || type == 86 || type == 87) break;  // drawn before
        at += size;
      }
      EXPECT_TRUE(whiteFirst) << "the first brush of the metafile is not white";
      continue;
    }
    QImage img(QString::fromStdString(file));
    ASSERT_FALSE(img.isNull()) << file;
    img.save(QString(P3_ARTIFACTS_DIR) + "/world-map-export-" + ext + ".png");
    EXPECT_EQ(img.size(), QSize(960, 470)) << file;
    // the corners lie outside the world's outline: the background
    for (QPoint c : {QPoint(2, 2), QPoint(957, 2), QPoint(2, 467), QPoint(957, 467)}) {
      const QRgb px = img.pixel(c);
      EXPECT_GE(std::min({qRed(px), qGreen(px), qBlue(px)}), 248) << file << " at " << c.x() << "," << c.y();
    }
  }
  QDir(QString::fromStdString(dir)).removeRecursively();
}

}  // namespace worldmaptest
