// The dynamic picture creator on a fixture picture painted in three
// element colours, another colour of the regions and white: the listing
// and the JavaScript array against a golden file, the index picture and
// the kept source, the run without a picture or frame, the second source
// that does not exist, and a fake raster frame whose buffer is the source,
// cleared and filled with the rectangles and shown.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/temp_folders.h"
#include "codes/data_vectors.h"
#include "codes/registration.h"
#include "comp/gui/dynamic_picture.h"
#include "comp/hooks.h"
#include "comp/comp_units.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/gui/raster_objects.h"
#include "draw/hooks.h"
#include "platform/exceptions.h"
#include "tree/typed_values.h"

namespace {

const int32_t kColors[3] = {0x0000FF, 0x00C800, 0xFF0000};  // the elements' COLORREFs

// A frame over a raster canvas of the test.
struct FakeFrame {
  TN_OCanvas* canvas = nullptr;
  int shown = 0;
  int fitted = 0;
};

class FakeFrameIntf : public TN_DynPictFrame {
public:
  explicit FakeFrameIntf(FakeFrame& f) : f_(f) {}
  TN_OCanvas* OCanv() override { return f_.canvas; }
  std::string CompName() override { return "Map"; }
  void InitFrame() override { ++f_.fitted; }
  void ShowBufOnScreen() override { ++f_.shown; }

private:
  FakeFrame& f_;
};

struct DynPictTest : CompUnitsTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<p3test::HooksScope<TN_DynPictFrameHooks>> frames;
  TempDir dir;
  TN_UDDynPictCreator* dp = nullptr;
  TK_UDVector* data = nullptr;
  std::vector<std::string> status;
  FakeFrame frame;

  void SetUp() override {
    CompUnitsTest::SetUp();
    p3test::EnsureGuiApp();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    frames.emplace(N_SetDynPictFrameHooks, TN_DynPictFrameHooks{});
    K_ACSInit();
    N_InstallDynPictClass();
    dp = Keep(NewComp<TN_UDDynPictCreator>("DP"));
    dp->RefCounter = 1;  // held by the test while references to it come and go
    data = Keep(K_CreateUDVector("Colors", 3, nullptr, K_GetSPLTypeCode("Color")));
    data->RefCounter = 1;
    for (int i = 0; i < 3; ++i) data->Values()->At<int32_t>(i) = kColors[i];
    TN_CDynPictCreator& d = C();
    K_SetUDRefField(d.DPDataObj.Raw, data, true);
    d.DPValColor1 = -1;  // the values are the regions' colours
    d.DPFlags = 1;       // random colours from a box of one colour
    d.DPRandColor1 = d.DPRandColor2 = 0x123456;
    d.DPElemColors.Get()->At<int32_t>(0) = 0x808080;
  }
  void TearDown() override {
    delete frame.canvas;
    frames.reset();
    device.reset();
    CompUnitsTest::TearDown();
  }
  TN_CDynPictCreator& C() { return dp->GetStaticParams()->CDynPictCreator; }
  std::string Fixture() const { return std::string(P3_FIXTURES) + "/comp/dyn_pict.bmp"; }
  void Run() {
    TN_GlobCont g;
    g.ExecuteRootComp(dp, 0, nullptr, nullptr, [this](const std::string& s) {
      if (!s.empty() && s.rfind("Exporting", 0) != 0) status.push_back(s);
    });
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Replace(std::string s, const std::string& what, const std::string& by) {
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + by.size()))
      s.replace(p, what.size(), by);
    return s;
  }
  void ExpectGolden(const std::string& text, const char* name) {
    const std::string golden = std::string(P3_FIXTURES) + "/comp/" + name;
    if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, Read(golden)) << name;
  }
};

TEST_F(DynPictTest, ListingArrayAndPicturesFromAFile) {
  const std::string js = dir.Os() + "/map.js", ind = dir.Os() + "/ind.bmp", copy = dir.Os() + "/copy.bmp";
  C().DPFlags = 1 | 8;
  C().DPSrcFName.Assign(Fixture());
  C().DPJSFName.Assign(js);
  C().DPResFName.Assign(ind);
  C().DPCopyFName.Assign(copy);
  Run();
  EXPECT_EQ(status, std::vector<std::string>{"JavaScript Code Created"});
  ExpectGolden(Replace(Read(js), Fixture(), "<fixture>"), "dyn_pict_listing.js");
  // The index picture: element indexes, 254 for the other colour, 255 for
  // the rest.
  TN_RasterObj r(N_rtBArray);
  ASSERT_TRUE(r.LoadFromFile(ind));
  EXPECT_EQ(r.RR.RWidth, 16);
  EXPECT_EQ(r.RR.RPixFmt, pf8bit);
  struct Px {
    int x, y;
    uint32_t code;
  };
  for (const Px& p : {Px{2, 2, 0}, Px{9, 2, 1}, Px{9, 6, 1}, Px{3, 7, 2}, Px{12, 7, 254}, Px{0, 0, 255}})
    EXPECT_EQ(r.GetPixValue(p.x, r.RR.RHeight - 1 - p.y), p.code) << p.x << "," << p.y;
  // The kept source: its coded regions in the transparent colour, the rest
  // as it was.
  TN_RasterObj k(N_rtBArray);
  ASSERT_TRUE(k.LoadFromFile(copy));
  EXPECT_EQ(k.GetPixColor(2, k.RR.RHeight - 1 - 2) & 0xFFFFFF, 0xFEFEFEu);
  EXPECT_EQ(k.GetPixColor(12, k.RR.RHeight - 1 - 7) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(k.GetPixColor(0, k.RR.RHeight - 1) & 0xFFFFFF, 0xFFFFFFu);
  // The data object's values stay with value colour -1, and are drawn at
  // random in their box otherwise.
  EXPECT_EQ(data->Values()->At<int32_t>(1), kColors[1]);
  C().DPValColor1 = 0x010101;
  C().DPValColor2 = 0x010101;
  C().DPFlags = 1;
  Run();
  EXPECT_EQ(data->Values()->At<int32_t>(1), 0x010101);
}

TEST_F(DynPictTest, WithoutPictureOrFrameAndTheSecondSource) {
  const std::string js = dir.Os() + "/map.js";
  C().DPJSFName.Assign(js);
  Run();
  EXPECT_EQ(status, std::vector<std::string>{"No ActveRFrame!"});
  EXPECT_FALSE(std::ifstream(js).good());
  // A component to show, but no raster window: no frame either.
  K_SetUDRefField(C().DPShowComp.Raw, dp, true);
  status.clear();
  Run();
  EXPECT_EQ(status, std::vector<std::string>{"No ActveRFrame!"});
  K_SetUDRefField(C().DPShowComp.Raw, nullptr, true);
  // A picture that does not load.
  C().DPSrcFName.Assign(dir.Os() + "/none.bmp");
  status.clear();
  Run();
  EXPECT_EQ(status, std::vector<std::string>{"Cannot load " + dir.Os() + "/none.bmp"});
  // Flag 4 asks for a second source that does not exist.
  C().DPSrcFName.Assign(Fixture());
  C().DPFlags = 4;
  try {
    Run();
    ADD_FAILURE() << "no assertion";
  } catch (const p3::Exception& e) {
    EXPECT_NE(e.Message().find("NOT IMPLEMENTED YET!"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(std::ifstream(js).good());
}

TEST_F(DynPictTest, TheActiveFrameIsSourceAndDestination) {
  // The frame's buffer holds the fixture picture.
  frame.canvas = new TN_OCanvas(N_NewCanvasDevice());
  frame.canvas->OCanvType = N_ctRaster;
  frame.canvas->SetCurCRectSize(16, 10, pf24bit);
  {
    TN_RasterObj pict(N_rtBArray);
    ASSERT_TRUE(pict.LoadFromFile(Fixture()));
    pict.Draw(frame.canvas->Device(), {0, 0, 15, 9}, 0, 1, {0, 0, 15, 9});
  }
  TN_DynPictFrameHooks h;
  h.ActiveRFrame = [this] { return std::make_unique<FakeFrameIntf>(frame); };
  frames.emplace(N_SetDynPictFrameHooks, h);
  C().DPFlags = 1 | 8;
  C().DPBackColor = 0x888888;
  Run();
  EXPECT_EQ(status, std::vector<std::string>{"JavaScript Code Created"});
  EXPECT_EQ(frame.shown, 1);
  EXPECT_EQ(frame.fitted, 0);
  ASSERT_GT(dp->OutLines.Count(), 0);
  EXPECT_EQ(dp->OutLines.Get(0), "Source Component: Map");
  // Cleared with the background, the rectangles in their random colour.
  const QImage img = static_cast<TN_RasterDevice&>(frame.canvas->Device()).Image();
  auto colorref = [&](int x, int y) {
    const QRgb c = img.pixel(x, y);
    return int32_t(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
  };
  struct Px {
    int x, y;
    int32_t color;
  };
  for (const Px& p : {Px{2, 2, 0x123456}, Px{9, 5, 0x123456}, Px{4, 8, 0x123456}, Px{12, 7, 0x888888},
                      Px{0, 0, 0x888888}, Px{15, 9, 0x888888}})
    EXPECT_EQ(colorref(p.x, p.y), p.color) << p.x << "," << p.y;
  // The same listing as from the file, but for its source line.
  std::vector<std::string> got, want;
  for (int32_t i = 1; i < dp->OutLines.Count(); ++i) got.push_back(dp->OutLines.Get(i));
  std::istringstream file(Read(std::string(P3_FIXTURES) + "/comp/dyn_pict_listing.js"));
  for (std::string l; std::getline(file, l);)
    want.push_back(l.empty() || l.back() != '\r' ? l : l.substr(0, l.size() - 1));
  ASSERT_FALSE(want.empty());
  want.erase(want.begin());
  EXPECT_EQ(got, want);
}

}  // namespace
