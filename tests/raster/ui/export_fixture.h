// Fixture of the export and page set-up window tests: the raster window
// fixture with the map editor's globals (the protocol), a clipboard and
// scripted answers of the test's own, a fresh folder for the files, and a
// fake A4 printer at 254 DPI (ten pixels a millimetre) whose printable area
// leaves 5 mm left and top, 4 mm right and 6 mm bottom, recording its jobs.
#pragma once
#include <QtGui/QImage>

#include <string>
#include <vector>

#include "base/temp_folders.h"
#include "draw/map_editor_state.h"
#include "forms/ui/form_helpers.h"
#include "platform/clipboard.h"
#include "platform/hooks.h"
#include "raster/ui/printer.h"
#include "raster/ui/window_fixture.h"

namespace p3test {

struct FakePrinter : TN_Printer {
  bool landscape = false;
  int32_t copies = 1, orientationSets = 0, begins = 0, ends = 0, aborts = 0, setups = 0;
  bool printing = false;
  struct Draw {
    QSize image;
    TRect dst;
    QImage picture;
  };
  std::vector<std::vector<Draw>> pages;  // of the last job

  std::string Name() const override { return "Fake A4"; }
  PrinterCaps Caps() const override {
    PrinterCaps c;
    c.LogPixelsX = c.LogPixelsY = 254;
    const int32_t w = 2100, h = 2970;
    // offsets 5 mm, far borders 4 mm (x) and 6 mm (y), turned with the page
    if (!landscape) {
      c.PhysicalWidth = w, c.PhysicalHeight = h;
      c.PhysicalOffsetX = 50, c.PhysicalOffsetY = 50;
      c.HorzRes = w - 50 - 40, c.VertRes = h - 50 - 60;
    } else {
      c.PhysicalWidth = h, c.PhysicalHeight = w;
      c.PhysicalOffsetX = 50, c.PhysicalOffsetY = 50;
      c.HorzRes = h - 50 - 60, c.VertRes = w - 50 - 40;
    }
    return c;
  }
  bool Landscape() const override { return landscape; }
  void SetLandscape(bool l) override {
    landscape = l;
    ++orientationSets;
  }
  int32_t Copies() const override { return copies; }
  void SetCopies(int32_t c) override { copies = c; }
  bool BeginDoc() override {
    ++begins;
    printing = true;
    pages.assign(1, {});
    return true;
  }
  void NewPage() override { pages.emplace_back(); }
  void EndDoc() override {
    ++ends;
    printing = false;
  }
  void Abort() override {
    ++aborts;
    printing = false;
  }
  bool Printing() const override { return printing; }
  void DrawImage(const QImage& img, const TRect& dst) override {
    if (!pages.empty()) pages.back().push_back({img.size(), dst, img});
  }
  bool SetupDialog(QWidget*) override {
    ++setups;
    return true;
  }
};

}  // namespace p3test

struct ExportWindowTest : RasterWindowTest {
  p3::LocalClipboard clip;
  std::optional<p3test::HooksScope<p3::TClipboardHooks>> clipHooks;
  std::optional<ScriptedMessages> msgs;
  p3test::FakePrinter printer;
  TN_Printer* prevPrinter = nullptr;
  std::optional<TempDir> dir;
  void SetUp() override {
    RasterWindowTest::SetUp();
    clipHooks.emplace(p3::SetClipboardHooks, clip.Hooks());
    msgs.emplace();
    prevPrinter = N_SetPrinter(&printer);
    N_CreateMEGlobals();
    dir.emplace();
  }
  void TearDown() override {
    CloseWindows();
    N_FreeMEGlobals();
    RasterWindowTest::TearDown();
    N_SetPrinter(prevPrinter);
    msgs.reset();
    clipHooks.reset();
    dir.reset();
  }
  // Every window closed and freed (the protocol's info window too) before
  // the globals go.
  void CloseWindows() {
    std::vector<QPointer<TN_BaseForm>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_BaseForm*>(w)) open.emplace_back(f);
    for (const QPointer<TN_BaseForm>& f : open)
      if (f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
  }
  std::vector<std::string> Protocol() const {
    std::vector<std::string> r;
    for (int i = 0; i < N_MEGlobObj->Protocol.Count(); ++i) r.push_back(N_MEGlobObj->Protocol[i]);
    return r;
  }
};
