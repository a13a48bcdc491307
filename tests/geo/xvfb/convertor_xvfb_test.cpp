// The non-linear convertor window on a real X display (Xvfb, xcb platform):
// opened over the fake raster frame, exposed, and its own picture saved as
// <build>/artifacts/nl-convertor.png beside the fake frame's map with the
// rectangles and the node matrix (nl-convertor-frame.png) for a look by eye.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "forms/form_state.h"
#include "geo/hooks.h"
#include "geo/ui/convertor_form.h"
#include "geo/ui/fake_raster_host.h"
#include "hooks_scope.h"
#include "platform/heap.h"
#include "platform/ini_file.h"
#include "tree/startup.h"

namespace {

TEST(GeoOnX, ConvertorWindowIsExposedAndAScreenshotIsSaved) {
  int argc = 1;
  char name[] = "geo_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  p3::HeapInit();
  K_AInit0();
  K_AUDTreeInit();
  p3::TMemIniFile ini;
  N_CurMemIni = &ini;
  N_InitFormFramework();
  {
    FakeRasterHost host;
    FakeNLConvComp comp;
    FakeLayerConversion layers;
    host.MapPoints = layers.Src;
    p3test::HooksScope show(N_SetRastWindowHooks,
                            {[&](TN_UDBase*, const std::string&, TN_BaseForm*) -> TN_RastFrameHost* { return &host; }});
    TN_NLConvForm* f = N_GetNLConvForm(nullptr, &comp);
    ASSERT_NE(f, nullptr);
    f->move(30, 30);
    f->cbMatrIsVisible->click();
    f->bnConvert->click();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f, 5000));
    QTest::qWait(200);

    const QDir dir(QString::fromUtf8(P3_ARTIFACTS_DIR));
    ASSERT_TRUE(QDir().mkpath(dir.absolutePath()));
    const QPixmap shot = f->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 50);
    ASSERT_TRUE(shot.save(dir.filePath("nl-convertor.png")));
    ASSERT_TRUE(host.Main.save(dir.filePath("nl-convertor-frame.png")));
    // The window is drawn: its picture is not one colour.
    const QImage img = shot.toImage();
    bool varied = false;
    for (int y = 0; y < img.height() && !varied; y += 3)
      for (int x = 0; x < img.width() && !varied; x += 3) varied = img.pixel(x, y) != img.pixel(0, 0);
    EXPECT_TRUE(varied);
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  N_FreeFormFramework();
  N_CurMemIni = nullptr;
}

}  // namespace
