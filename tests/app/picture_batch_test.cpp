// Batch runs of the picture and DIB components through the program (p3r
// Run=) with no display: the fixture archive's text form holds a DIB kept
// inside its component and a picture of a bitmap file, so the program must
// know both classes from its start-up; the picture written by the run
// shows the DIB's and the file's pixels where the components are placed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "program_folder.h"

namespace picturebatchtest {

namespace fs = std::filesystem;
const std::string kCompFix = std::string(P3_FIXTURES) + "/comp/";

struct PictureBatchRun : p3test::ProgramFolderTest {
  PictureBatchRun() : ProgramFolderTest("p3r_pictures_") {}
  int Run() {
    for (const char* f : {"pictures.sdt", "b.bmp"})
      fs::copy_file(kCompFix + f, dir / f, fs::copy_options::overwrite_existing);
    const fs::path errFile = dir / "stderr.txt";
    const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                            exe.string() + "' 'Run=" + kCompFix + "pictures.spl,Main' 2>'" + errFile.string() +
                            "' >/dev/null";
    const int w = std::system(cmd.c_str());
    err = p3test::ReadWholeFile(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
};

// The colour (red, green, blue) of pixel (x, y), y from the top, of a
// 24-bit BMP file's bytes; -1 outside or for another kind of file.
int32_t BmpPixel(const std::string& b, int32_t x, int32_t y) {
  if (b.size() < 54 || b.compare(0, 2, "BM") != 0) return -1;
  int32_t off, w, h;
  uint16_t bits;
  std::memcpy(&off, b.data() + 10, 4);
  std::memcpy(&w, b.data() + 18, 4);
  std::memcpy(&h, b.data() + 22, 4);
  std::memcpy(&bits, b.data() + 28, 2);
  if (bits != 24 || x < 0 || y < 0 || x >= w || y >= h) return -1;
  const int64_t row = (int64_t(w) * 3 + 3) / 4 * 4;
  const int64_t at = off + row * (h - 1 - y) + 3 * x;
  if (at + 3 > int64_t(b.size())) return -1;
  const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
  return int32_t(p[2]) << 16 | int32_t(p[1]) << 8 | p[0];
}

TEST_F(PictureBatchRun, DIBAndPictureOfTheArchiveAreDrawn) {
  ASSERT_EQ(Run(), 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n");
  const std::string bmp = p3test::ReadWholeFile(dir / "out.bmp");
  ASSERT_FALSE(bmp.empty()) << err;
  // The DIB (4 x 2: green and white over blue and red) is stretched over
  // the left half, smoothed between its pixels: its outer left pixels keep
  // their colours. The picture (2 x 2: cyan and grey over yellow and
  // magenta) fills the right half, four by four pixels each.
  struct Probe {
    int32_t x, y, rgb;
  };
  const Probe probes[] = {
      {0, 0, 0x00FF00}, {1, 0, 0x00FF00},  {0, 5, 0x0000FF},  {1, 5, 0x0000FF},   // the DIB
      {8, 0, 0x00FFFF}, {11, 3, 0x00FFFF}, {12, 0, 0x808080}, {15, 3, 0x808080},  // the file's top row
      {8, 4, 0xFFFF00}, {11, 7, 0xFFFF00}, {12, 4, 0xFF00FF}, {15, 7, 0xFF00FF},  // its bottom row
  };
  for (const Probe& p : probes) EXPECT_EQ(BmpPixel(bmp, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

}  // namespace picturebatchtest
