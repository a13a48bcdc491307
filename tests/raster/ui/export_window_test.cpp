// The export window offscreen: reading and showing its controls, the raster
// cap, picture files with their resolution, metafiles and HTML, the format
// list kept in the program ini, emulated printing into numbered files,
// printing on a fake printer and into a PDF file, the clipboard, the data
// grid's keys and the window opened from the cartogram editor.
#include "raster/ui/export_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "atlas/maps.h"
#include "atlas/ui/hooks.h"
#include "comp/panel.h"
#include "export_fixture.h"
#include "forms/ui/file_name_frame.h"
#include "geo/page_margins.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/scope_exit.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"
#include "raster/export_settings.h"
#include "raster/ui/page_setup.h"
#include "raster/ui/raster_window.h"
#include "raster/raster_frame.h"
#include "tree/record_array.h"
#include "tree/record_object.h"

namespace p3test {

// The quarters' pattern that also records the page number of its tree's
// parameters at every draw, and may run a call after drawing.
class PagePattern : public PatternComp {
public:
  N_UD_CLASS(PagePattern)
  std::vector<int32_t> pages;
  // Called at the end of each draw, after the page number is stored, so a test can act in the
  // middle of a print job.
  std::function<void()> after;
  void BeforeAction() override {
    PatternComp::BeforeAction();
    // The parameters are found through the owner, so the pattern must already be a child of the
    // folder that also holds "Common".
    TN_UDBase* common = Owner ? Owner->DirChildByObjName("Common") : nullptr;
    auto* p = common ? dynamic_cast<TK_UDRArray*>(common->DirChildByObjName("VCTreeParams")) : nullptr;
    // Stays -1 when the tree has no parameters, so pages still gets one entry for each draw.
    int32_t v = -1;
    // The page number is a 32-bit integer at byte 8 of the record; memcpy reads it without relying
    // on alignment.
    if (p) std::memcpy(&v, static_cast<char*>(p->ElemPtr(0)) + 8, 4);
    pages.push_back(v);
    if (after) after();
  }
};
inline const TN_UDClassRef PagePattern::ClassRef = {"PagePattern", &PagePattern::NewInstance};

}  // namespace p3test

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& os) {
  std::ifstream f(os, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
// Copies four bytes as they lie, which gives a little-endian value on a little-endian machine.
// There is no range check: the string must hold at least at + 4 bytes.
int32_t LE32(const std::string& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Returns what the command wrote to its standard output, or an empty string if it could not be
// started. Error output is not collected.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Tests install a format list, open the window on a pattern, fill the controls with Set and then
// start an action. Open makes the default pattern only if the test has not made one, so a window
// opened a second time gets the same pattern with the pages it has recorded.
struct ExportTest : ExportWindowTest {
  TN_ExpComponentForm* W = nullptr;
  TN_UDBase* folder = nullptr;
  p3test::PagePattern* pat = nullptr;
  TK_UDRArray* params = nullptr;

  void InstallFormats(std::initializer_list<std::pair<const char*, const char*>> lines) {
    // The old section goes first, so keys from an earlier list cannot mix with the new ones.
    ini.EraseSection(N_ExpFormatsSection);
    for (const auto& [k, v] : lines) ini.WriteString(N_ExpFormatsSection, k, v);
  }
  // Tests choose a format by its row in the combo box, not by its key: rows 0 to 3 are BMP, GIF,
  // JPEG and EMF, 4 and 5 the two HTML forms, 6 the printer and 7 "Other", whose key is 9. "Ind"
  // holds the selected row and is not a format.
  void AllFormats() {
    InstallFormats({{"Ind", "0"},
                    {"1", "BMP"},
                    {"2", "GIF"},
                    {"3", "JPEG"},
                    {"4", "EMF"},
                    {"5", "HTML lines"},
                    {"6", "HTML"},
                    {"7", "Printer"},
                    {"9", "Other"}});
  }
  // A 400 x 300 pattern under a folder with "Common\VCTreeParams".
  void MakePattern(TPoint size = {400, 300}) {
    folder = Keep(new TN_UDBase);
    folder->ObjName = "Patterns";
    pat = NewComp<p3test::PagePattern>("Pat");
    TN_CompCoords& cc = *pat->GetStaticCompVis();
    cc.CCSize = TFPoint{float(size.X), float(size.Y)};
    cc.CCSizeUnitX = cc.CCSizeUnitY = 6;
    cc.CCAspect = -1.0f;
    pat->GetPanel()->FillColor = -1;
    folder->AddOneChild(pat);
    auto* common = new TN_UDBase;
    common->ObjName = "Common";
    folder->AddOneChild(common);
    // A single parameter record; PagePattern reads the page number from it at each draw.
    params = K_CreateUDByTypeName("TN_VCTreeParams", 1);
    params->ObjName = "VCTreeParams";
    common->AddOneChild(params);
  }
  TN_ExpComponentForm* Open(TN_UDBase* patterns = nullptr) {
    if (!pat) MakePattern();
    W = N_CreateExpComponentForm(nullptr);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(W->SetVisualPatterns(patterns ? patterns : pat, 0, {}));
    W->show();
    return W;
  }
  // Only fills the controls; the window reads them when an action runs. "Maintain aspect" is left
  // as it is, so a test whose size is not 4:3 has to switch it off itself. A format index of -1
  // selects none.
  void Set(const char* res, const char* size, bool inPix, int fmtIndex, const std::string& file) {
    W->mbRes->setEditText(res);
    W->mbSize->setEditText(size);
    W->cbSizeInPix->setChecked(inPix);
    W->mbFileFormat->setCurrentIndex(fmtIndex);
    W->frFName->mbFileName->setEditText(p3::ToQString(file));
  }
  std::string Status() { return W->StatusText(); }
  // Sys gives a path in the program's own form, with backslashes between folders; Os gives the
  // same place for direct file access.
  std::string Sys(const std::string& rel) { return dir->Sys() + rel; }
  std::string Os(const std::string& rel) { return dir->Os() + "/" + rel; }
  bool Exists(const std::string& rel) { return std::filesystem::exists(Os(rel)); }
  // Three cartogram windows under the folder, as a reference array.
  TK_RArray* CartWindows() {
    // The caller owns the returned array and releases it once the window has taken the data.
    TK_RArray* a = K_RCreateByTypeName("TN_UDBase", 3, 2);
    for (int i = 0; i < 3; ++i) {
      auto* w = new TK_UDQzWCartWin;
      // The name and the alias differ on purpose: the grid shows "Cart0" to "Cart2", while the
      // protocol lines use "Map A" to "Map C".
      w->ObjName = p3::HString("Cart" + std::to_string(i));
      w->ObjAliase = std::string("Map ") + char('A' + i);
      folder->AddOneChild(w);
      K_PutUDRefAt(a->ElemPtr(i), w);
    }
    return a;
  }
  void SelectAllRows() {
    W->RAEditFrame->setFocus();
    W->RAEditFrame->selectAll();
  }
  // Compares whole lines, not parts of them.
  bool HasLine(const std::string& line) {
    for (const std::string& l : Protocol())
      if (l == line) return true;
    return false;
  }
};

}  // namespace

TEST_F(ExportTest, ControlsAreReadAndShownInPixelsAndMillimetres) {
  AllFormats();
  Open();
  EXPECT_EQ(W->windowTitle(), p3::RuQString("Экспорт в файл для печати"));
  EXPECT_EQ(W->mbVPatternName->currentText(), "Pat (400 x 300 pix)");
  struct Case {
    const char *res, *size;
    bool inPix, aspect;
    const char *shown, *shownRes;
  };
  // Sizes below 10 are raised to 10 in either unit. With the aspect kept, the height follows from
  // the width and the 400 x 300 pattern: 400 gives 300 pixels and 100 mm gives 75. A resolution
  // may be followed by text, as in "150 dpi". Millimetres are shown with two decimals, pixels with
  // none.
  const Case cases[] = {
      {"300", "5 5", true, false, " 10 10", "300.000"},
      {"300", "5 5", false, false, " 10.00 10.00", "300.000"},
      {"72", "400 400", true, true, " 400 300", "72.000"},
      {"150 dpi", "100 100", false, true, " 100.00 75.00", "150.000"},
      {"300", "100 100", false, false, " 100.00 100.00", "300.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.res) + " | " + c.size);
    W->mbRes->setEditText(c.res);
    W->mbSize->setEditText(c.size);
    // setChecked does not convert the size as a click does: "100 100" is read as typed, in the
    // newly chosen unit.
    W->cbSizeInPix->setChecked(c.inPix);
    W->cbMantainAspect->setChecked(c.aspect);
    // ReadControls takes the texts into the window's values and corrects them; ShowControls writes
    // the corrected values back, which is why both are needed before the texts are compared.
    ASSERT_TRUE(W->ReadControls());
    W->ShowControls();
    EXPECT_EQ(W->mbSize->currentText().toStdString(), c.shown);
    EXPECT_EQ(W->mbRes->currentText().toStdString(), c.shownRes);
    EXPECT_EQ(p3::FromQString(W->lbSize->text()), N_ExpSizeCaption(c.inPix));
  }
  // qualities outside 1..100 give 100
  for (const char* q : {"0", "101", ""}) {
    // One value below the range, one above it and one that is no number.
    W->mbQuality->setEditText(q);
    ASSERT_TRUE(W->ReadControls());
    EXPECT_EQ(W->JPEGQuality, 100) << q;
    EXPECT_EQ(W->ImageFilePar.IFPJPEGQuality, 100);
  }
  // a missing value leaves its status text, and file creation says no file
  W->mbRes->setEditText("");
  EXPECT_FALSE(W->ReadControls());
  EXPECT_EQ(Status(), p3::Ru("Ошибка: Не задано разрешение в DPI"));
  // CreateFile reads the controls itself, and its own message replaces the more exact one, so the
  // two texts are checked one after the other.
  EXPECT_FALSE(W->CreateFile());
  EXPECT_EQ(Status(), p3::Ru("  Файл не создан"));
  // the check boxes convert the shown size
  W->mbRes->setEditText("254");
  W->mbSize->setEditText("400 300");
  W->cbSizeInPix->setChecked(true);
  // A real click, since setChecked would not convert. At 254 DPI a millimetre is ten pixels, so
  // 400 x 300 pixels become 40 x 30 mm.
  QTest::mouseClick(W->cbSizeInPix, Qt::LeftButton);  // to millimetres
  EXPECT_EQ(W->mbSize->currentText().toStdString(), " 40.00 30.00");
  EXPECT_FALSE(W->cbSizeInPix->isChecked());
}

TEST_F(ExportTest, PictureFilesRecordTheirResolution) {
  AllFormats();
  Open();
  struct Case {
    int fmt;
    const char* ext;
  };
  for (const Case& c : {Case{0, "bmp"}, Case{1, "gif"}, Case{2, "jpg"}, Case{3, "emf"}}) {
    SCOPED_TRACE(c.ext);
    // The name has no extension; the window adds the one of the chosen format and shows the full
    // name afterwards.
    Set("300", "400 300", true, c.fmt, Sys("pict"));
    ASSERT_TRUE(W->CreateFile()) << Status();
    const std::string name = std::string("pict.") + c.ext;
    EXPECT_EQ(Status(), p3::Ru("Изображение записано в Файл ") + name);
    EXPECT_EQ(W->frFName->mbFileName->currentText().toStdString(), p3::ShownPath(Sys(name)));  // shown with "/"
    const std::string b = ReadFile(Os(name));
    // Makes sure that the header bytes read below exist; the furthest ends at byte 46.
    ASSERT_GT(b.size(), 100u);
    switch (c.fmt) {
      case 0:
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(LE32(b, 18), 400);
        // 300 DPI / 0.0254 m = 11811.02, stored as a whole number.
        EXPECT_EQ(LE32(b, 38), 11811);  // pixels per metre
        EXPECT_EQ(LE32(b, 42), 11811);
        break;
      case 1:
        EXPECT_EQ(b.substr(0, 6), "GIF89a");
        break;
      case 2:
        // The length is given because the text ends in a zero byte, which would otherwise be lost.
        EXPECT_EQ(b.substr(6, 5), std::string("JFIF\0", 5));
        EXPECT_EQ(uint8_t(b[13]), 1);  // dots per inch
        // JPEG stores the high byte first, so LE32 cannot be used here: 1 * 256 + 44 = 300.
        EXPECT_EQ((uint8_t(b[14]) << 8) | uint8_t(b[15]), 300);
        EXPECT_EQ((uint8_t(b[16]) << 8) | uint8_t(b[17]), 300);
        break;
      case 3: {
        EXPECT_EQ(LE32(b, 0), 1);  // EMR_HEADER
        // the frame in 0.01 mm: 400 x 300 pixels at 300 DPI are 33.9 x 25.4 mm
        const int32_t fw = LE32(b, 32) - LE32(b, 24), fh = LE32(b, 36) - LE32(b, 28);
        // The expected frame is the size in whole millimetres: 33.87 becomes 34 and 25.4 becomes
        // 25. At 254 DPI below, 40 x 30 mm needs no rounding.
        EXPECT_NEAR(fw, 3400, 1);
        EXPECT_NEAR(fh, 2500, 1);
        EXPECT_EQ(std::string(b.data() + 40, 4), std::string(" EMF", 4));
        break;
      }
    }
  }
  // at 254 DPI the metafile's frame is the exact size
  Set("254", "400 300", true, 3, Sys("exact"));
  ASSERT_TRUE(W->CreateFile());
  const std::string e = ReadFile(Os("exact.emf"));
  EXPECT_NEAR(LE32(e, 32) - LE32(e, 24), 4000, 1);
  EXPECT_NEAR(LE32(e, 36) - LE32(e, 28), 3000, 1);
}

TEST_F(ExportTest, HtmlOutputsEqualTheirGoldenTexts) {
  AllFormats();
  // Made before Open, because the panel needs the folder as its parent.
  MakePattern();
  TN_UDPanel* panel = N_CreateUDPanel("Panel");
  TN_CompCoords& cc = *panel->GetStaticCompVis();
  cc.CCSize = TFPoint{200, 100};
  cc.CCSizeUnitX = cc.CCSizeUnitY = 6;
  panel->GetPanel()->FillColor = 0x00FF00;
  folder->AddOneChild(panel);
  Open(panel);
  // Row 4 writes a file without any extension, row 5 adds ".htm"; the names read back below follow
  // that.
  for (const auto& [fmt, golden] : {std::pair<int, const char*>{4, "export_lines.txt"}, {5, "export_vml.htm"}}) {
    SCOPED_TRACE(golden);
    Set("96", "200 100", true, fmt, Sys(fmt == 4 ? "lines" : "page"));
    ASSERT_TRUE(W->CreateFile()) << Status();
    const std::string text = ReadFile(Os(fmt == 4 ? "lines" : "page.htm"));
    const std::string file = std::string(P3_FIXTURES) + "/raster/" + golden;
    // With this variable set, the golden file is rewritten before it is compared, so such a run
    // passes and only records the new text.
    if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(text, ReadFile(file));
  }
}

TEST_F(ExportTest, RefusedFormatsAndPathsWriteNothing) {
  AllFormats();
  Open();
  // the printer's code is refused at once, other codes by name
  Set("300", "400 300", true, 6, Sys("printer"));
  EXPECT_FALSE(W->CreateFile());
  EXPECT_EQ(Status(), p3::Ru("  Файл не создан"));
  Set("300", "400 300", true, 7, Sys("other"));
  // Cleared so that the last message can only come from this call.
  msgs->log.clear();
  EXPECT_FALSE(W->CreateFile());
  EXPECT_EQ(Status(), p3::Ru("  Файл не создан"));
  ASSERT_FALSE(msgs->log.empty());
  EXPECT_NE(msgs->log.back().find("File Type is not Given!"), std::string::npos);
  // a folder that cannot be made: under a file
  std::ofstream(Os("afile")) << "x";
  Set("300", "400 300", true, 0, Sys("afile\\sub\\pict"));
  msgs->log.clear();
  EXPECT_FALSE(W->CreateFile());
  ASSERT_FALSE(msgs->log.empty());
  EXPECT_NE(msgs->log.back().find("Wrong file path!"), std::string::npos);
  EXPECT_EQ(Status(), p3::Ru("  Файл не создан"));
  EXPECT_FALSE(std::filesystem::exists(Os("afile/sub")));
  // The file standing in the way of the folder must keep its content.
  EXPECT_EQ(ReadFile(Os("afile")), "x");
}

TEST_F(ExportTest, TheRasterCapAsksForALowerResolution) {
  // The window's path against a hundredth of the program's cap (the cap
  // itself: export_settings_test.cpp): the picture the answer OK writes
  // is 0.4 MB, not the 39 MB the program's cap would need.
  ASSERT_TRUE(N_ExpSetRasterCap(N_ExpMaxRasterBytes / 100));
  // The cap is shared by the whole program, so it is put back even when an ASSERT leaves the test
  // early.
  p3::ScopeExit back([] { N_ExpSetRasterCap(N_ExpMaxRasterBytes); });
  AllFormats();
  Open();
  // Cancel: no file
  Set("300", "5000 3000", true, 0, Sys("big"));
  // Otherwise the 4:3 pattern would change the height of the 5:3 size asked for.
  W->cbMantainAspect->setChecked(false);
  // The question comes up inside CreateFile, so its answer has to be queued beforehand.
  msgs->ui.PushAnswer(p3::mrCancel);
  msgs->log.clear();
  EXPECT_FALSE(W->CreateFile());
  EXPECT_EQ(Status(), p3::Ru("  Файл не создан"));
  EXPECT_FALSE(Exists("big.bmp"));
  ASSERT_FALSE(msgs->log.empty());
  EXPECT_NE(msgs->log.front().find(p3::Ru("Разрешение должно быть уменьшено до 27.828 DPI")), std::string::npos)
      << msgs->log.front();
  // OK: the smaller picture at the smaller resolution
  msgs->ui.PushAnswer(p3::mrOk);
  ASSERT_TRUE(W->CreateFile()) << Status();
  EXPECT_EQ(W->mbRes->currentText().toStdString(), "27.828");
  // The picture keeps the proportion 5:3, and 465 x 279 pixels at three bytes each are 389205
  // bytes, which is the 0.4 MB named above.
  EXPECT_EQ(W->mbSize->currentText().toStdString(), " 465 279");
  const std::string b = ReadFile(Os("big.bmp"));
  // 54 bytes are the two BMP headers, so the fields read below exist.
  ASSERT_GT(b.size(), 54u);
  EXPECT_EQ(LE32(b, 18), 465);
  EXPECT_EQ(LE32(b, 22), 279);
  // 27.828 / 0.0254 = 1095.6, so 1096 pixels per metre.
  EXPECT_EQ(LE32(b, 38), int32_t(std::lround(27.828f / 0.0254)));
}

TEST_F(ExportTest, TheFormatListIsKeptInTheProgramIni) {
  // the installed program's section keeps its items and index
  InstallFormats({{"Ind", "0"}, {"1", "BMP"}, {"2", "GIF"}, {"3", "JPEG"}, {"4", "EMF"}, {"6", "HTML"}});
  Open();
  // "Ind" is not listed, and gaps in the keys close up: HTML has key 6 but stands in row 4.
  ASSERT_EQ(W->mbFileFormat->count(), 5);
  EXPECT_EQ(W->mbFileFormat->itemText(4), "HTML");
  W->mbFileFormat->setCurrentIndex(3);
  W->close();
  ProcessDeferredDeletes();
  // The selected row is written when the window closes, and the next window starts from it.
  EXPECT_EQ(ini.ReadString(N_ExpFormatsSection, "Ind", ""), "3");
  Open();
  EXPECT_EQ(W->mbFileFormat->count(), 5);
  EXPECT_EQ(W->mbFileFormat->currentText(), "EMF");
  W->close();
  ProcessDeferredDeletes();
  // without the section: BMP and JPEG; after a close no format at all
  ini.EraseSection(N_ExpFormatsSection);
  Open();
  ASSERT_EQ(W->mbFileFormat->count(), 2);
  EXPECT_EQ(W->mbFileFormat->itemText(0), "BMP");
  EXPECT_EQ(W->mbFileFormat->itemText(1), "JPEG");
  W->close();
  ProcessDeferredDeletes();
  p3::TStringList keys;
  ini.ReadSection(N_ExpFormatsSection, keys);
  // Closing wrote "Ind" and nothing else. The section now exists without formats, so the next
  // window shows an empty list instead of the two defaults.
  ASSERT_EQ(keys.Count(), 1);
  EXPECT_EQ(keys[0], "Ind");
  Open();
  EXPECT_EQ(W->mbFileFormat->count(), 0);
  Set("300", "400 300", true, -1, Sys("none"));
  msgs->log.clear();
  EXPECT_FALSE(W->CreateFile());
  ASSERT_FALSE(msgs->log.empty());
  EXPECT_NE(msgs->log.back().find("File Type is not Given!"), std::string::npos);
  EXPECT_FALSE(Exists("none"));
}

TEST_F(ExportTest, EmulatedPrintingWritesNumberedFiles) {
  AllFormats();
  Open();
  TK_RArray* data = CartWindows();
  ASSERT_TRUE(W->SetDataRArray(data));
  // The window keeps working with the rows after this, so the test's own reference can be dropped
  // at once.
  TK_RArray::ARelease(data);
  EXPECT_TRUE(W->RAEditFrame->isVisible());
  EXPECT_EQ(W->RAEditFrame->rowCount(), 3);
  // next is the name left in the file box after the job, ready for another one. A number at the
  // end counts up, 01 to 02. "Pict_" has none, so the first page uses the name as it is and the
  // following pages get "_00" and "_01".
  struct Case {
    bool raster;
    const char* start;
    std::vector<std::string> files;
    const char* next;
  };
  const Case cases[] = {
      {true, "Pict_01", {"Pict_01.bmp", "Pict_02.bmp", "Pict_03.bmp"}, "Pict_04.bmp"},
      {false, "Pict_01", {"Pict_01.emf", "Pict_02.emf", "Pict_03.emf"}, "Pict_04.emf"},
      {true, "Pict_", {"Pict_.bmp", "Pict__00.bmp", "Pict__01.bmp"}, "Pict__02.bmp"},
  };
  W->miEmulatePrinting->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + std::string(c.raster ? " raster" : " metafile"));
    // Lines left from the case before would satisfy HasLine.
    N_MEGlobObj->Protocol.Clear();
    pat->pages.clear();
    // The print mode decides the file type here: Set chooses BMP in all three cases, yet the
    // metafile case writes .emf files.
    W->miRasterPrinting->setChecked(c.raster);
    Set("300", "400 300", true, 0, Sys(c.start));
    SelectAllRows();
    W->aPrint->trigger();
    for (const std::string& f : c.files) EXPECT_TRUE(Exists(f)) << f;
    EXPECT_EQ(W->frFName->mbFileName->currentText().toStdString(), p3::ShownPath(Sys(c.next)));
    EXPECT_EQ(Status(), p3::Ru("     Записано 3 файлов"));
    EXPECT_TRUE(HasLine("Emulate printing, writing to files: "));
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(HasLine(
          p3::Format("Page=%d, \"Map %s\" in %s", i + 1, std::string(1, char('A' + i)), Sys(c.files[size_t(i)]))))
          << i;
    // The page number must be in the tree's parameters before each draw, so that a pattern can
    // show it.
    EXPECT_EQ(pat->pages, (std::vector<int32_t>{1, 2, 3}));
    if (c.raster)
      EXPECT_EQ(ReadFile(Os(c.files[1])).substr(0, 2), "BM");
    else
      EXPECT_EQ(LE32(ReadFile(Os(c.files[1])), 0), 1);
  }
  // The next name is only proposed; no fourth file is written.
  EXPECT_FALSE(Exists("Pict_04.bmp"));
}

TEST_F(ExportTest, PrintingOnThePrinterOnePagePerWindow) {
  AllFormats();
  Open();
  TK_RArray* data = CartWindows();
  W->SetDataRArray(data);
  TK_RArray::ARelease(data);
  Set("300", "400 300", true, 0, Sys("x"));
  W->edNumCopies->setText(" 2");
  W->edFirstPageNum->setText(" 1");
  SelectAllRows();
  // a landscape image on a portrait area: the question; Cancel prints nothing
  msgs->ui.PushAnswer(p3::mrCancel);
  W->aPrint->trigger();
  // After Cancel no job was begun and the pattern was not drawn at all.
  EXPECT_EQ(printer.begins, 0);
  EXPECT_TRUE(pat->pages.empty());
  // Yes: landscape pages
  msgs->ui.PushAnswer(p3::mrYes);
  W->aPrint->trigger();
  EXPECT_TRUE(printer.landscape);
  EXPECT_EQ(printer.begins, 1);
  EXPECT_EQ(printer.ends, 1);
  // Copies are left to the printer: three pages are drawn once, and the status counts 3 x 2 = 6
  // sheets.
  ASSERT_EQ(printer.pages.size(), 3u);
  EXPECT_EQ(printer.copies, 2);
  EXPECT_EQ(pat->pages, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Status(), p3::Ru("     Напечатано 3 изображений (6 страниц)"));
  EXPECT_TRUE(HasLine(p3::Ru("     Напечатано 3 изображений (6 страниц)")));
  EXPECT_TRUE(HasLine(p3::Ru("Имя основы (шаблона): Pat")));
  EXPECT_TRUE(HasLine("Page=2, \"Map B\""));
  // each page: the image in the printable rect of the margins (10 mm)
  TRect want{};
  // Calculated only after the job, because the fake printer's capabilities follow its orientation,
  // which the job has just turned to landscape.
  N_CalcPrinterPixRect(printer.Caps(), W->Margins, want);
  for (const auto& page : printer.pages) {
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].dst.Left, want.Left);
    EXPECT_EQ(page[0].dst.Bottom, want.Bottom);
    // Both borders belong to the rectangle, hence the + 1.
    EXPECT_EQ(page[0].image.width(), want.Right - want.Left + 1);
    // the quarters: top-left red, bottom-right yellow
    const QImage& p = page[0].picture;
    EXPECT_EQ(p.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p.pixel(p.width() - 10, p.height() - 10) & 0xFFFFFF, 0xFFFF00u);
  }
  // a portrait image on the landscape area: no question
  Set("300", "300 400", true, 0, Sys("x"));
  // With the aspect kept, 300 x 400 would become 300 x 225, a landscape image again.
  W->cbMantainAspect->setChecked(false);
  const size_t answers = msgs->ui.PendingAnswers();
  msgs->log.clear();
  W->aPrint->trigger();
  EXPECT_EQ(printer.begins, 2);
  // No queued answer was used up, so no question was asked; the log is searched for its text as
  // well.
  EXPECT_EQ(msgs->ui.PendingAnswers(), answers);
  for (const std::string& l : msgs->log) EXPECT_EQ(l.find(p3::Ru("Ориентация")), std::string::npos);
  // raster printing stretches the SizePix raster onto the same rect
  W->miRasterPrinting->setChecked(true);
  W->aPrint->trigger();
  ASSERT_EQ(printer.pages.size(), 3u);
  // The image has the size from the controls, not that of the printer's rectangle. The fake
  // printer starts its page list anew with each job, so these are the pages of this job.
  EXPECT_EQ(printer.pages[0][0].image, QSize(300, 400));
}

TEST_F(ExportTest, AbortAfterTheFirstPageAndPrintingWithoutAList) {
  AllFormats();
  Open();
  TK_RArray* data = CartWindows();
  W->SetDataRArray(data);
  TK_RArray::ARelease(data);
  // A portrait image on a portrait page raises no orientation question, so no answer is queued.
  Set("300", "300 400", true, 0, Sys("x"));
  W->cbMantainAspect->setChecked(false);
  SelectAllRows();
  // Triggers the abort from inside the first draw, while the job is running. The size check keeps
  // it to that draw.
  pat->after = [this] {
    if (pat->pages.size() == 1) W->aAbortPrinting->trigger();
  };
  W->aPrint->trigger();
  // Pages 2 and 3 were not drawn.
  EXPECT_EQ(pat->pages, (std::vector<int32_t>{1}));
  EXPECT_EQ(printer.aborts, 1);
  EXPECT_EQ(Status(), p3::Ru("Печать аварийно завершена"));
  EXPECT_TRUE(HasLine("Printing Aborted!"));
  EXPECT_TRUE(HasLine(p3::Ru("Печать аварийно завершена")));
  // Must be reset: the print below clears pages, so its first draw would match the condition and
  // be aborted too.
  pat->after = nullptr;
  // the abort command without a job
  W->aAbortPrinting->trigger();
  EXPECT_EQ(Status(), p3::Ru("Нет текущей печати"));
  // without a data list: one image named "Visual Pattern"
  W->close();
  ProcessDeferredDeletes();
  // A new window on the same pattern, with no data list set.
  Open();
  Set("300", "300 400", true, 0, Sys("x"));
  N_MEGlobObj->Protocol.Clear();
  pat->pages.clear();
  W->edFirstPageNum->setText(" 5");
  W->aPrint->trigger();
  EXPECT_TRUE(HasLine("Page=5, \"Visual Pattern\""));
  EXPECT_EQ(Status(), p3::Ru("     Напечатано 1 изображений (1 страниц)"));
  // The first page number reaches the tree's parameters as well as the protocol, even for a single
  // image.
  EXPECT_EQ(pat->pages, (std::vector<int32_t>{5}));
}

TEST_F(ExportTest, PrintingIntoAPdfFile) {
  // The PDF is checked with two command-line tools. Their paths are discarded, so "yes" comes out
  // only when both are found; otherwise the test is skipped.
  if (RunCommand("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null && echo yes").find("yes") ==
      std::string::npos)
    GTEST_SKIP() << "no poppler-utils: " << RunCommand("command -v pdfinfo pdftoppm | wc -l");
  AllFormats();
  const std::string pdf = Os("print.pdf");
  TN_QtPrinter qp(pdf, 150);
  N_SetPrinter(&qp);
  Open();
  TK_RArray* data = CartWindows();
  W->SetDataRArray(data);
  TK_RArray::ARelease(data);
  Set("150", "300 400", true, 0, Sys("x"));
  W->cbMantainAspect->setChecked(false);
  SelectAllRows();
  W->aPrint->trigger();
  // qp is local to this test, so the fake printer is put back before an ASSERT below can leave the
  // function.
  N_SetPrinter(&printer);
  EXPECT_EQ(Status(), p3::Ru("     Напечатано 3 изображений (3 страниц)"));
  const std::string info = RunCommand("pdfinfo '" + pdf + "'");
  const size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // Skips the six characters of "Pages:"; stoi passes over the blanks before the number.
  EXPECT_EQ(std::stoi(info.substr(at + 6)), 3) << info;
  RunCommand("pdftoppm -f 2 -l 2 -r 150 -png '" + pdf + "' '" + Os("page") + "'");
  QImage page;
  // pdftoppm may pad the page number with zeros, so the possible names are tried in turn.
  for (const char* n : {"page-2.png", "page-02.png", "page-002.png"})
    if (page.isNull()) page.load(QString::fromStdString(Os(n)));
  ASSERT_FALSE(page.isNull());
  // the control page: white paper, the quarters inside the 10 mm margins
  const double px = page.width() / 210.0;
  QImage control(page.size(), QImage::Format_RGB32);
  control.fill(Qt::white);
  // px is the number of pixels in a millimetre of the 210 mm wide A4 page. Margins of 10 mm on
  // each side leave 210 - 20 = 190 by 297 - 20 = 277 mm.
  const QRect in(int(std::lround(10 * px)), int(std::lround(10 * px)), int(std::lround(190 * px)),
                 int(std::lround(277 * px)));
  // The index is 1 for the right half plus 2 for the lower half: red top left, blue top right,
  // green bottom left, yellow bottom right.
  const QColor q[4] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 255, 0)};
  const int mx = in.left() + in.width() / 2, my = in.top() + in.height() / 2;
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) control.setPixel(x, y, q[(x >= mx) + 2 * (y >= my)].rgb());
  const QImage got = page.convertToFormat(QImage::Format_RGB32);
  int64_t diff = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) {
      // A pixel counts as different when its three channels are off by more than 48 in sum. For
      // example, (250, 10, 10) against pure red gives 5 + 10 + 10 = 25 and passes.
      const QRgb a = got.pixel(x, y), b = control.pixel(x, y);
      // the PDF may keep the picture compressed with loss
      diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48;
    }
  // edges may differ by a few pixels' rounding
  EXPECT_LT(double(diff) / (got.width() * got.height()), 0.01) << diff;
  // At 150 DPI the 10 mm margin is about 59 pixels wide, so (5, 5) is bare paper; the other point
  // lies well inside the red quarter.
  const QRgb corner = got.pixel(5, 5), tl = got.pixel(in.left() + 20, in.top() + 20);
  EXPECT_EQ(corner & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_GT(qRed(tl), 230);
  EXPECT_LT(qGreen(tl) + qBlue(tl), 30);
  // With this variable set, the rendered page is saved under the given name so that it can be
  // looked at.
  if (std::getenv("P3_KEEP_PDF_PAGE")) got.save(QString::fromStdString(std::getenv("P3_KEEP_PDF_PAGE")));
}

TEST_F(ExportTest, TheClipboardGetsTheMetafileAndTheBitmap) {
  AllFormats();
  Open();
  Set("300", "400 300", true, 0, Sys("x"));
  // the metafile (on by default)
  ASSERT_TRUE(W->CopyToClipboard());
  EXPECT_EQ(Status(), p3::Ru("Изображение записано в буфер обмена"));
  std::string emf;
  ASSERT_TRUE(clip.GetBytes("image/x-emf", emf));
  EXPECT_EQ(LE32(emf, 0), 1);
  // The bounds include both edges, so the width is right - left + 1.
  EXPECT_EQ(LE32(emf, 16) - LE32(emf, 8) + 1, 400);  // the bounds in pixels
  // the bitmap alone
  W->miCopyEMFToClipboard->setChecked(false);
  W->miCopyRasterToClipboard->setChecked(true);
  ASSERT_TRUE(W->CopyToClipboard());
  p3::ClipboardPicture pic;
  ASSERT_TRUE(clip.GetPicture(pic));
  EXPECT_EQ(pic.Width, 400);
  EXPECT_EQ(pic.Height, 300);
  // The metafile of the first copy must not remain beside the new bitmap.
  EXPECT_FALSE(clip.GetBytes("image/x-emf", emf));
  EXPECT_EQ(pic.Pixels[0] & 0xFFFFFF, 0xFF0000u);  // the top-left quarter
  // both: one offer holding the bitmap and the metafile at SizePix
  W->miCopyEMFToClipboard->setChecked(true);
  // Another size than before, so contents left from the earlier copies cannot pass.
  Set("300", "200 150", true, 0, Sys("x"));
  ASSERT_TRUE(W->CopyToClipboard());
  ASSERT_TRUE(clip.GetBytes("image/x-emf", emf));
  EXPECT_EQ(LE32(emf, 16) - LE32(emf, 8) + 1, 200);
  ASSERT_TRUE(clip.GetPicture(pic));
  EXPECT_EQ(pic.Width, 200);
  EXPECT_EQ(pic.Height, 150);
  EXPECT_EQ(pic.Pixels[0] & 0xFFFFFF, 0xFF0000u);
  // the next offer replaces both
  W->miCopyRasterToClipboard->setChecked(false);
  ASSERT_TRUE(W->CopyToClipboard());
  // Only the metafile was copied this time, so the earlier bitmap must be gone.
  EXPECT_FALSE(clip.GetPicture(pic));
}

TEST_F(ExportTest, TheGridDeletesRowsOnDeleteOnly) {
  AllFormats();
  Open();
  TK_RArray* data = CartWindows();
  W->SetDataRArray(data);
  TK_RArray::ARelease(data);
  W->RAEditFrame->setFocus();
  W->RAEditFrame->selectRow(1);
  // Keys that must leave the rows alone, tried while row 1 is selected.
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Minus, Qt::Key_Period}) {
    QTest::keyClick(W->RAEditFrame, k);
    EXPECT_EQ(W->RAEditFrame->rowCount(), 3) << k;
  }
  QTest::keyClick(W->RAEditFrame, Qt::Key_Delete);
  ASSERT_EQ(W->RAEditFrame->rowCount(), 2);
  EXPECT_EQ(W->RAEditFrame->item(1, 0)->text(), "Cart2");
  // RowObjects has to shrink together with the grid, or row 1 would still stand for the deleted
  // "Cart1".
  ASSERT_EQ(W->RowObjects.size(), 2u);
  EXPECT_EQ(std::string(W->RowObjects[1]->ObjName.view()), "Cart2");
}

TEST_F(ExportTest, TheCartogramEditorsPrintCommandOpensTheWindow) {
  AllFormats();
  MakePattern();
  TK_UDUnit* unit = nullptr;
  // Compiled first, because the map description below is created by the name of its type.
  ASSERT_EQ(K_CompileSPLUnitFile(p3test::DataUnitFile("K_AtlasTypes.spl"), unit, true, false), K_splfCompiled);
  // a map description holding the pattern as its map component
  TK_UDRArray* md = K_CreateUDByTypeName("TK_QzMapDescr", 1);
  ASSERT_NE(md, nullptr);
  folder->AddOneChild(md);
  // The reference to the map component lies at byte 4 of the record; the same place is cleared at
  // the end of the test.
  K_PutUDRefAt(static_cast<char*>(md->ElemPtr(0)) + 4, pat);
  auto* win = new TK_UDQzWCartWin;
  win->ObjAliase = "Map X";
  folder->AddOneChild(win);
  // Keeps the hooks installed below from outlasting this test.
  p3test::HooksScope<TK_QzCartMapHooks> scope(K_SetQzCartMapHooks, K_QzCartMapHooks());
  N_InstallExportUi();
  ASSERT_TRUE(K_QzCartMapHooks().PrintMap);
  // No valid row index, so the 0 expected below proves that the callback ran.
  int32_t chosen = -1;
  K_QzCartMapHooks().PrintMap(win, md, nullptr, [&](int32_t i) { chosen = i; });
  TN_ExpComponentForm* f = nullptr;
  // The hook does not return the window, so it is looked for among the visible top-level windows.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* e = qobject_cast<TN_ExpComponentForm*>(w); e && e->isVisible()) f = e;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(f->CurPattern, pat);
  EXPECT_TRUE(f->DataShown);
  ASSERT_EQ(f->RowObjects.size(), 1u);
  EXPECT_EQ(f->RowObjects[0], win);
  K_PutUDRefAt(static_cast<char*>(md->ElemPtr(0)) + 4, nullptr);
}

TEST_F(ExportTest, PageSetupPreviewsAndTheSizeOfThePattern) {
  AllFormats();
  Open();
  // the pattern's own size
  W->mbSize->setEditText("10 10");
  W->aSetSizeByComp->trigger();
  EXPECT_TRUE(W->cbSizeInPix->isChecked());
  // The typed 10 x 10 is replaced by the pattern's own size, and the unit is switched to pixels.
  EXPECT_EQ(W->mbSize->currentText().toStdString(), " 400 300");
  // page set-up: "No Margins" and OK give the margins and the image size
  Set("254", "400 300", true, 0, Sys("x"));
  // The set-up dialog blocks inside trigger, so the clicks are queued before it and run from the
  // dialog's own event loop.
  QTimer::singleShot(0, W, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TN_PageSetupForm*>(w); p && p->isVisible()) {
        QTest::mouseClick(p->bnNoMargins, Qt::LeftButton);
        QTest::mouseClick(p->bnOK, Qt::LeftButton);
      }
  });
  W->aPageSetup->trigger();
  EXPECT_NEAR(W->Margins.Left, 0, 1e-9);
  // Without margins the image takes the full width of 210 mm, and 400 x 300 makes it 210 * 3 / 4 =
  // 157.5 mm high. The rest of the page, 297 - 157.5 = 139.5 mm, becomes the bottom margin.
  EXPECT_NEAR(W->Margins.Bottom, 297 - 157.5, 1e-6);
  EXPECT_FALSE(W->cbSizeInPix->isChecked());
  EXPECT_EQ(W->mbSize->currentText().toStdString(), " 210.00 157.50");
  EXPECT_EQ(W->lbPaperSize->text(), p3::RuQString("Бумага (X,Y) : 210.0 x 297.0 mm"));
  EXPECT_EQ(W->lbResolution->text(), p3::RuQString("Разрешение (X,Y) : 254 x 254 DPI"));
  EXPECT_EQ(W->lbPrinterName->text(), "Fake A4");
  // Cancel leaves them
  QTimer::singleShot(0, W, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TN_PageSetupForm*>(w); p && p->isVisible()) {
        QTest::mouseClick(p->bnOriginalSize, Qt::LeftButton);
        QTest::mouseClick(p->bnCancel, Qt::LeftButton);
      }
  });
  W->aPageSetup->trigger();
  // "Original size" was clicked before Cancel, so the unchanged margin shows that the dialog's
  // values are taken over on OK only.
  EXPECT_NEAR(W->Margins.Bottom, 297 - 157.5, 1e-6);
  // the preview at the output size: the raster window's frame holds SizePix
  Set("254", "200 150", true, 0, Sys("x"));
  W->aPrinterPreview->trigger();
  ASSERT_NE(W->PreviewForm, nullptr);
  EXPECT_TRUE(W->PreviewForm->isVisible());
  EXPECT_EQ(W->PreviewForm->Caption(), "Pat");
  EXPECT_EQ(W->PreviewForm->RFrame->RFrame.PixZoomMode, 1);
  // The frame has the output size in pixels, 200 x 150, not the pattern's 400 x 300.
  EXPECT_EQ(N_IRectSize(W->PreviewForm->RFrame->RFrame.LogFrameRect), (TPoint{200, 150}));
  // the small preview reuses the window
  TN_RastVCTForm* first = W->PreviewForm;
  W->aPreviewSmall->trigger();
  EXPECT_EQ(W->PreviewForm, first);
  // emulated printing into a folder that cannot be made
  std::ofstream(Os("afile")) << "x";
  // Raster printing was not switched on here, so the name in the status ends in .emf although the
  // format row is BMP.
  W->miEmulatePrinting->setChecked(true);
  Set("254", "200 150", true, 0, Sys("afile\\sub\\Pict_01"));
  N_MEGlobObj->Protocol.Clear();
  W->aPrint->trigger();
  EXPECT_TRUE(HasLine("Wrong file path!"));
  EXPECT_EQ(Status(), p3::Ru("Недопустимый путь к файлу ") + Sys("afile\\sub\\Pict_01.emf"));
  // "afile" is an ordinary file, so no folder can be made under it, and none may be left behind.
  EXPECT_FALSE(std::filesystem::exists(Os("afile/sub")));
}
