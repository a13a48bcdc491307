// The export window on a drawing pattern of the components' own: a panel
// with a map layer of lines, written as a BMP file and printed on the fake
// A4 printer; the file's pixels are the panel drawn on a raster canvas.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

#include <filesystem>

#include "base/temp_folders.h"
#include "comp/map_fixture.h"
#include "draw/map_editor_state.h"
#include "forms/form_state.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/form_helpers.h"
#include "platform/ui/messages_qt.h"
#include "raster/ui/export_fixture.h"
#include "raster/ui/export_window.h"

namespace {

struct ExportMapTest : MapFixtureTest {
  p3::TMemIniFile ini;
  std::optional<ScriptedMessages> msgs;
  p3test::FakePrinter printer;
  TN_Printer* prev = nullptr;
  TempDir dir;
  void SetUp() override {
    EnsureApp();  // the widgets' application before the drawing fixture's
    MapFixtureTest::SetUp();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    N_CreateMEGlobals();
    msgs.emplace();
    prev = N_SetPrinter(&printer);
  }
  void TearDown() override {
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    N_SetPrinter(prev);
    msgs.reset();
    N_FreeMEGlobals();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    MapFixtureTest::TearDown();
  }
};

TEST_F(ExportMapTest, APanelWithAMapLayerGoesToAFileAndThePrinter) {
  TN_UDPanel* panel = NewPanel();
  TN_CompCoords& cc = *panel->GetStaticCompVis();
  cc.CCSize = TFPoint{400, 300};
  cc.CCSizeUnitX = cc.CCSizeUnitY = 6;
  TN_CMapLayer& m = CML(AddLayer(panel, lines, 0));
  m.MLPenColor = 0x000088;
  m.MLPenWidth = 2;
  const QImage want = DrawRaster(panel);
  TN_ExpComponentForm* W = N_CreateExpComponentForm(nullptr);
  ASSERT_TRUE(W->SetVisualPatterns(panel, 0, {}));
  W->show();
  W->mbRes->setEditText("96");
  W->mbSize->setEditText("400 300");
  W->cbSizeInPix->setChecked(true);
  W->mbFileFormat->setCurrentIndex(0);  // BMP
  W->frFName->mbFileName->setEditText(p3::ToQString(dir.Sys() + "map"));
  ASSERT_TRUE(W->CreateFile()) << W->StatusText();
  QImage got(QString::fromStdString(dir.Os() + "/map.bmp"));
  ASSERT_EQ(got.size(), QSize(400, 300));
  got = got.convertToFormat(QImage::Format_RGB32);
  const QImage ref = want.convertToFormat(QImage::Format_RGB32);
  int differ = 0, ink = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      differ += got.pixel(x, y) != ref.pixel(x, y);
      ink += (got.pixel(x, y) & 0xFFFFFF) == 0x880000;  // the lines' pen, COLORREF 0x000088
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(ink, 100);
  // printed: one page, the lines inside the printable rect
  W->aPrint->trigger();
  ASSERT_EQ(printer.pages.size(), 1u);
  ASSERT_EQ(printer.pages[0].size(), 1u);
  const QImage page = printer.pages[0][0].picture.convertToFormat(QImage::Format_RGB32);
  int pageInk = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) pageInk += (page.pixel(x, y) & 0xFFFFFF) == 0x880000;
  EXPECT_GT(pageInk, ink);  // drawn larger, at the printer's resolution
}

}  // namespace
