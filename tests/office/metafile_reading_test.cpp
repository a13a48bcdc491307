// A component's enhanced metafile as LibreOffice reads it: p3r runs the
// chart fixture as "ExecComp" runs it, once to a BMP and once to an EMF;
// the EMF goes at its own size into a text document that the engine prints
// to PDF, and the page is rasterised at four pixels to the picture's pixel.
// Each bar of the printed picture ends on the BMP's last column and row of
// that bar.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_folder.h"
#include "office/office_fixture.h"

namespace {

namespace fs = std::filesystem;

// An RGB picture: a BMP of 24 bits a pixel or a binary PPM.
struct Rgb {
  int W = 0, H = 0;
  std::vector<uint8_t> Px;  // rows top down, R G B
  uint32_t At(int X, int Y) const {
    const uint8_t* p = Px.data() + (size_t(Y) * size_t(W) + size_t(X)) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  bool Ink(int X, int Y) const { return X >= 0 && Y >= 0 && X < W && Y < H && At(X, Y) != 0xFFFFFF; }
};

uint32_t U32(const std::string& B, size_t Off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(B[Off + size_t(i)]);
  return v;
}

Rgb ReadBmp(const std::string& B) {
  Rgb R;
  if (B.size() < 54 || B.compare(0, 2, "BM") != 0 || U32(B, 28) % 65536 != 24) return R;
  const int w = int(U32(B, 18)), h = int(U32(B, 22));
  const size_t off = U32(B, 10), row = (size_t(w) * 3 + 3) / 4 * 4;
  if (w <= 0 || h <= 0 || off + row * size_t(h) > B.size()) return R;
  R.W = w, R.H = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t p = off + size_t(h - 1 - y) * row + size_t(x) * 3;  // bottom-up, B G R
      R.Px.insert(R.Px.end(), {uint8_t(B[p + 2]), uint8_t(B[p + 1]), uint8_t(B[p])});
    }
  return R;
}

Rgb ReadPpm(const std::string& B) {
  Rgb R;
  std::istringstream in(B);
  std::string magic;
  int maxv = 0;
  in >> magic >> R.W >> R.H >> maxv;
  in.get();
  const size_t n = size_t(R.W) * size_t(R.H) * 3;
  if (magic != "P6" || maxv != 255 || R.W <= 0 || R.H <= 0 || B.size() < size_t(in.tellg()) + n) return Rgb{};
  R.Px.assign(B.end() - std::ptrdiff_t(n), B.end());
  return R;
}

// A bar's ink along one row and one column through a point of it:
// [Left, Right] x [Top, Bottom], in the picture's pixels.
struct Extent {
  double Left, Right, Top, Bottom;
};

using p3test::OfficeTest;

TEST_F(OfficeTest, MetafileBarsEndOnTheBitmapsLastRowAndColumn) {
  // The chart exported twice by the program: chart.bmp as its own export
  // parameters name it, and chart.emf from a copy of the archive naming it.
  const fs::path exe = p3test::MakeProgramFolder(Dir / "prog");
  const std::string archive = p3test::ReadWholeFile(fs::path(P3_FIXTURES) / "comp" / "chart.sdt");
  const size_t at = archive.find("EPFileName=chart.bmp");
  ASSERT_NE(at, std::string::npos);
  std::ofstream(Dir / "chart.sdt", std::ios::binary) << archive;
  std::ofstream(Dir / "chart_emf.sdt", std::ios::binary)
      << std::string(archive).replace(at, 20, "EPFileName=chart.emf");
  std::ofstream(Dir / "pictures.spl", std::ios::binary)
      << "unit ChartPictures;\nuses K_Routines;\n\nprocedure Main();\nbegin\n"
         "  AddStrToFile('out.txt', 'bmp ' + IntegerToString(OpenCurArchive('chart.sdt')));\n"
         "  ExecComp(UDP('CA:\\Chart'));\n"
         "  AddStrToFile('out.txt', 'emf ' + IntegerToString(OpenCurArchive('chart_emf.sdt')));\n"
         "  ExecComp(UDP('CA:\\Chart'));\nend;\n";
  const std::string cmd = "cd '" + Dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                          exe.string() + "' 'Run=" + (Dir / "pictures.spl").string() + ",Main' >/dev/null 2>&1";
  const int w = std::system(cmd.c_str());
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0);
  EXPECT_EQ(p3test::ReadWholeFile(Dir / "out.txt"), "bmp 0\r\nemf 0\r\n");
  const Rgb bmp = ReadBmp(p3test::ReadWholeFile(Dir / "chart.bmp"));
  const std::string emf = p3test::ReadWholeFile(Dir / "chart.emf");
  ASSERT_EQ(bmp.W, 400);
  ASSERT_EQ(bmp.H, 250);
  ASSERT_GE(emf.size(), 88u);
  ASSERT_EQ(emf.substr(40, 4), " EMF");
  // The picture's size in the document is the metafile's own: its frame
  // (hundredths of a millimetre) over its device's pixels.
  const double frameX = U32(emf, 32) / 100.0, frameY = U32(emf, 36) / 100.0;
  ASSERT_EQ(U32(emf, 72), 400u);
  ASSERT_EQ(U32(emf, 76), 250u);

  std::ofstream(Dir / "chart.fodt", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.3\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text><text:p>"
         "<draw:frame draw:name=\"chart\" text:anchor-type=\"as-char\" svg:width=\""
      << frameX << "mm\" svg:height=\"" << frameY
      << "mm\"><draw:image xlink:href=\"chart.emf\" xlink:type=\"simple\" xlink:show=\"embed\" "
         "xlink:actuate=\"onLoad\"/></draw:frame></text:p></office:text></office:body></office:document>\n";
  TN_WordDocRef D = Word->OpenDocument(Name("chart.fodt"), false, false);
  D->SaveAs(Name("chart.pdf"));
  D->Close(0);
  constexpr int kDpi = 288;
  ASSERT_EQ(std::system(("pdftoppm -r " + std::to_string(kDpi) + " -f 1 -l 1 -singlefile '" +
                         (Dir / "chart.pdf").string() + "' '" + (Dir / "page").string() + "'")
                            .c_str()),
            0);
  const Rgb page = ReadPpm(p3test::ReadWholeFile(Dir / "page.ppm"));
  ASSERT_GT(page.W, 0);
  // Raster pixels to the picture's pixel, and the picture's top left: the
  // first ink of the page, the inner half of the chart's frame line on the
  // picture's left and top edges (the BMP has it on column and row 0).
  const double sx = kDpi / 25.4 * frameX / 400, sy = kDpi / 25.4 * frameY / 250;
  ASSERT_TRUE(bmp.Ink(0, 125) && bmp.Ink(200, 0));
  int x0 = page.W, y0 = page.H;
  for (int y = 0; y < page.H; ++y)
    for (int x = 0; x < page.W; ++x)
      if (page.Ink(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y);
  ASSERT_LT(x0, page.W);
  // The six bars: the runs of ink along row 200 of the BMP holding a bar's
  // fill; in each, the ink along that row and along its middle column, in
  // the BMP and in the print.
  auto Fill = [](uint32_t c) { return c == 0x3070B0 || c == 0xD09030; };
  int bars = 0;
  for (int x = 1; x < 260; ++x) {
    if (!Fill(bmp.At(x, 200)) || Fill(bmp.At(x - 1, 200))) continue;
    const int cx = x + 4, cy = 200;
    auto Run = [](const Rgb& P, int X, int Y, int DX, int DY) {
      while (P.Ink(X + DX, Y + DY)) X += DX, Y += DY;
      return DX ? X : Y;
    };
    const Extent b{double(Run(bmp, cx, cy, -1, 0)), double(Run(bmp, cx, cy, 1, 0)) + 1,
                   double(Run(bmp, cx, cy, 0, -1)), double(Run(bmp, cx, cy, 0, 1)) + 1};
    const int px = int(x0 + (cx + 0.5) * sx), py = int(y0 + (cy + 0.5) * sy);
    const Extent p{(Run(page, px, py, -1, 0) - x0) / sx, (Run(page, px, py, 1, 0) + 1 - x0) / sx,
                   (Run(page, px, py, 0, -1) - y0) / sy, (Run(page, px, py, 0, 1) + 1 - y0) / sy};
    ++bars;
    char what[200];
    std::snprintf(what, sizeof what, "bar %d: BMP columns %.0f-%.0f rows %.0f-%.0f, print %.2f-%.2f, %.2f-%.2f", bars,
                  b.Left, b.Right, b.Top, b.Bottom, p.Left, p.Right, p.Top, p.Bottom);
    // The print's ink ends within the BMP's last column and row of the bar.
    EXPECT_GT(p.Right, b.Right - 1) << what;
    EXPECT_LE(p.Right, b.Right) << what;
    EXPECT_GT(p.Bottom, b.Bottom - 1) << what;
    EXPECT_LE(p.Bottom, b.Bottom) << what;
  }
  EXPECT_EQ(bars, 6);
}

}  // namespace
