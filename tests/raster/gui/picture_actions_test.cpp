// CreateGif on real picture files: a BMP of a few colours gives the GIF
// beside it under the name with "b.gif", a picture of more than 256 colours
// the raster's error and no file, a missing picture its own error; the
// program's install fills the system actions' hook.
#include "raster/gui/picture_actions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/temp_folders.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "raster/hooks.h"
#include "raster/system_actions.h"

namespace {

namespace fs = std::filesystem;

void Put32(std::string& S, uint32_t V) {
  for (int i = 0; i < 4; ++i) S += char((V >> (8 * i)) & 0xFF);
}
void Put16(std::string& S, uint16_t V) {
  S += char(V & 0xFF);
  S += char(V >> 8);
}

// A 24-bit BMP of W x H pixels whose colour is Color(x, y) (0x00RRGGBB).
template <class F>
void WriteBMP24(const std::string& OsName, int W, int H, F Color) {
  const int Row = (W * 3 + 3) / 4 * 4;
  std::string S = "BM";
  Put32(S, uint32_t(54 + Row * H));
  Put32(S, 0);
  Put32(S, 54);
  Put32(S, 40);
  Put32(S, uint32_t(W));
  Put32(S, uint32_t(H));
  Put16(S, 1);
  Put16(S, 24);
  for (int i = 0; i < 6; ++i) Put32(S, 0);
  for (int y = H - 1; y >= 0; --y) {
    std::string R;
    for (int x = 0; x < W; ++x) {
      const uint32_t C = Color(x, y);
      R += char(C & 0xFF);
      R += char((C >> 8) & 0xFF);
      R += char((C >> 16) & 0xFF);
    }
    R.resize(size_t(Row), '\0');
    S += R;
  }
  std::ofstream(OsName, std::ios::binary) << S;
}

std::string Head(const std::string& OsName) {
  std::ifstream f(OsName, std::ios::binary);
  char B[6] = {};
  f.read(B, 6);
  return std::string(B, size_t(f.gcount()));
}

}  // namespace

TEST(PictureActions, CreateGifTable) {
  TempDir Dir;
  WriteBMP24(Dir.Os() + "/map.bmp", 5, 3, [](int x, int y) { return (x + y) % 2 ? 0xFF0000u : 0x00FF00u; });
  WriteBMP24(Dir.Os() + "/photo.bmp", 17, 17,
             [](int x, int y) { return uint32_t(x * 15) << 16 | uint32_t(y * 15) << 8; });
  struct Row {
    const char* Src;
    const char* Gif;
    const char* Error;  // front of the message, nullptr when none
  };
  const Row Rows[] = {
      {"map.bmp", "mapb.gif", nullptr},
      {"photo.bmp", "photob.gif", "More than 256 colors, cannot convert to gif!"},
      {"none.bmp", "noneb.gif", "Cannot load picture "},
  };
  p3test::HooksScope Scope(N_SetSysActionHooks, TN_SysActionHooks{});
  N_InstallRasterGuiActions();
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Src);
    TN_ActArgs A;
    A.CAStr4 = Dir.Sys() + R.Src;
    if (R.Error) {
      try {
        N_CreateGif(A);
        ADD_FAILURE() << "no error";
      } catch (const p3::Exception& E) {
        EXPECT_EQ(E.Message().substr(0, std::string(R.Error).size()), R.Error);
      }
      EXPECT_FALSE(fs::exists(Dir.Os() + "/" + R.Gif));
    } else {
      N_CreateGif(A);
      EXPECT_EQ(Head(Dir.Os() + "/" + R.Gif).substr(0, 3), "GIF");
    }
  }
}
