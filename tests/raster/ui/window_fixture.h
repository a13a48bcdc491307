// Fixture of the raster window tests (offscreen and on the X server): the
// raster frame fixture with the application object, the program ini in
// memory, the form framework and the raster windows' seams installed; every
// window closed and freed after the test.
#pragma once
#include <QApplication>
#include <QPointer>

#include <vector>

#include <optional>
#include <string>

#include "base/file_environment.h"
#include "forms/form_state.h"
#include "forms/ui/form_helpers.h"
#include "geo/hooks.h"
#include "raster/frame_fixture.h"
#include "raster/ui/raster_window.h"

struct RasterWindowTest : RasterFrameTest {
  p3::TMemIniFile ini;
  // A window variable of the tests: it outlives its window, which clears it
  // when it closes (also in TearDown).
  TN_RastVCTForm* var = nullptr;
  std::optional<p3test::HooksScope<TN_RastWindowHooks>> rastHooks;
  void SetUp() override {
    EnsureApp();
    RasterFrameTest::SetUp();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    rastHooks.emplace(N_SetRastWindowHooks, N_RastWindowHooks());
    N_InstallRasterUi();
    N_RegRasterUiRFAClasses(2);
  }
  void TearDown() override {
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    rastHooks.reset();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    RasterFrameTest::TearDown();
  }
  p3test::PatternComp* Pattern(const std::string& name, TPoint size = {400, 300}) {
    auto* c = NewComp<p3test::PatternComp>(name);
    TN_CompCoords& cc = *c->GetStaticCompVis();
    cc.CCSize = TFPoint{float(size.X), float(size.Y)};
    cc.CCSizeUnitX = cc.CCSizeUnitY = 6;
    cc.CCAspect = -1.0f;
    c->GetPanel()->FillColor = -1;
    return c;
  }
  static QRgb ScreenPixel(TN_RastVCTForm* W, int x, int y) {
    return W->RFrame->PaintBox->Screen.pixel(x, y) & 0xFFFFFF;
  }
};
