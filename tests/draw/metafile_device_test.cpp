// The metafile device under the canvas: a fixed scene (polylines of three
// pens, a rectangle, a round rect, a star, a pie path, straight and turned
// Cyrillic text, a clip rectangle, a world transform, a stretched DIB)
// written as EMF records. Every record passes libuemf's check; the listing
// of record types and key fields equals tests/fixtures/draw/scene.emf.txt
// (P3_UPDATE_GOLDEN=1 writes it anew); libemf2svg turns the bytes into SVG
// holding the scene's shapes at their places; the header's sizes and counts.
#include "draw/metafile_device.h"

#include <emf2svg.h>
#include <gtest/gtest.h>
#include <uemf.h>
#include <uemf_safe.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draw/arc_points.h"
#include "draw/canvas.h"
#include "geo/layer_init.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// A 4 x 3 DIB of 24 bits, checks of white and red, as a packed DIB.
class CheckDIB : public TN_DIBBase {
public:
  TPoint DIBSizeXY() const override { return {4, 3}; }
  std::vector<uint8_t> PackedDIB() const override {
    const int32_t rowSize = 12;  // 4 * 3 bytes, already 4-aligned
    std::vector<uint8_t> b(40 + size_t(rowSize) * 3, 0);
    const int32_t head[] = {40, 4, 3};
    std::memcpy(b.data(), head, 12);
    const uint16_t planes = 1, bits = 24;
    std::memcpy(b.data() + 12, &planes, 2);
    std::memcpy(b.data() + 14, &bits, 2);
    const uint32_t sizeImage = uint32_t(rowSize) * 3;
    std::memcpy(b.data() + 20, &sizeImage, 4);
    for (int y = 0; y < 3; ++y)      // bottom-up rows
      for (int x = 0; x < 4; ++x) {
        uint8_t* p = b.data() + 40 + size_t(y) * rowSize + 3 * size_t(x);
        const bool red = (x + (2 - y)) % 2;
        p[0] = red ? 40 : 255;
        p[1] = red ? 40 : 255;
        p[2] = red ? 200 : 255;
      }
    return b;
  }
};

void FillTriplesPath(TN_OCanvas& C, const TN_IArray& T, int32_t Free, int32_t Fill, int32_t Border) {
  std::vector<TPoint> pts;
  std::vector<uint8_t> types;
  for (int32_t i = 0; i < Free; i += 3) {
    types.push_back(uint8_t(T[i]));
    pts.push_back({T[i + 1], T[i + 2]});
  }
  types.back() |= PT_CLOSEFIGURE;
  C.Path.BeginPath();
  C.Path.PolyDraw(pts.data(), types.data(), int32_t(pts.size()));
  C.Path.EndPath();
  C.DrawCurPath(Fill, Border, 1);
}

// The scene on a 400 x 300 canvas of 105.83 x 79.38 mm (96 dpi).
std::vector<uint8_t> DrawMetafileScene() {
  auto* dev = new TN_MetafileDevice({400, 300}, {10583, 7938});
  {
    TN_OCanvas c{std::unique_ptr<TN_CanvasDevice>(dev)};
    c.SetCurCRectSize(400, 300, pf24bit);
    c.SetCoefsAndURects({0, 0, 400, 300}, {0, 0, 399, 299}, 0);
    c.SetPenAttribs(-1, 0, 1);
    c.ClearSelf(0xF0F0F0);

    const TDPoint zig[4] = {{10, 20}, {60, 60}, {110, 20}, {160, 60}};
    c.DrawUserDPolyline(zig, 4, 0x000000, 1);
    const TDPoint zig2[4] = {{10, 50}, {60, 90}, {110, 50}, {160, 90}};
    c.DrawUserDPolyline(zig2, 4, 0x0000C0, 5);
    const float dashes[2] = {6, 3};
    c.SetPenAttribs(0x800080, 0, 2, dashes, 2);
    const TDPoint dash[2] = {{10, 150}, {190, 150}};
    c.DrawUserDPoly(nullptr, dash, 2);

    c.SetPenAttribs(0x000080, 0, 1);
    c.SetBrushAttribs(0xA0E0FF);
    c.DrawPixRect({200, 10, 260, 50});
    c.DrawPixRoundRect({345, 10, 390, 50}, {8, 6}, 0xFFC0C0, 0x400000, 2);

    c.PolylineMode = 0;
    c.ClipAsLine = 0;
    c.SetPenAttribs(0x000000, 0, 1);
    c.SetBrushAttribs(0x00C0FF);
    TDPoint star[6];
    for (int i = 0; i <= 5; ++i) {
      const double a = (90 + 144.0 * i) * M_PI / 180;
      star[i] = {250 + 40 * std::cos(a), 140 - 40 * std::sin(a)};
    }
    c.DrawUserDPoly(nullptr, star, 6);
    c.PolylineMode = 1;
    c.ClipAsLine = 1;

    LOGFONT lf;
    lf.lfHeight = -18;
    lf.lfCharSet = 204;
    const int32_t straight = c.Device().CreateFont(lf);
    lf.lfEscapement = 300;
    lf.lfWeight = 700;
    const int32_t turned = c.Device().CreateFont(lf);
    c.SetFontAttribs(0x202020, -1);
    c.SelectFont(straight);
    c.DrawPixString({10, 195}, p3::Ru("Атлас регионов"));
    c.SetFontAttribs(0x0000A0, 0xE0FFFF);
    c.SelectFont(turned);
    c.DrawPixString({20, 290}, p3::Ru("Карта 2026"));
    c.SelectFont(0);
    c.Device().DeleteFont(turned);

    TN_IArray t;
    const int32_t f = N_AddPiePoints(&c, t, 0, 330, 230, 50, 40, 20, 110);
    FillTriplesPath(c, t, f, 0x4040FF, 0x000000);

    c.SetPClipRect({100, 200, 299, 289});
    c.DrawPixDIB(CheckDIB(), {150, 210, 229, 269}, {0, 0, -1, -1});
    c.SetPClipRect({N_NotAnInteger, 0, 0, 0});

    XFORM x;
    x.eDx = 5;
    x.eDy = 7;
    c.Device().SetWorldTransform(x);
    const TPoint tri[3] = {{300, 100}, {340, 100}, {320, 130}};
    c.Device().Polygon(tri, 3);
    c.Device().SetWorldTransform(XFORM{});
    return dev->Finish();  // before the canvas frees its device
  }
}

uint32_t U32(const uint8_t* P) {
  uint32_t v;
  std::memcpy(&v, P, 4);
  return v;
}
int32_t I32(const uint8_t* P) { return int32_t(U32(P)); }
float F32(const uint8_t* P) {
  float v;
  std::memcpy(&v, P, 4);
  return v;
}
int16_t I16(const uint8_t* P) {
  int16_t v;
  std::memcpy(&v, P, 2);
  return v;
}

// The records as (offset, type, size); stops at a size that does not fit.
struct EmfRec {
  size_t off;
  uint32_t type, size;
};
std::vector<EmfRec> EmfRecords(const std::vector<uint8_t>& B) {
  std::vector<EmfRec> v;
  for (size_t off = 0; off + 8 <= B.size();) {
    const uint32_t type = U32(&B[off]), size = U32(&B[off + 4]);
    if (size < 8 || size % 4 || off + size > B.size()) break;
    v.push_back({off, type, size});
    off += size;
  }
  return v;
}

std::string RectText(const uint8_t* P) {
  return p3::Format("(%d %d %d %d)", I32(P), I32(P + 4), I32(P + 8), I32(P + 12));
}
std::string Hex(uint32_t V) { return p3::Format("%X", V); }
std::string Utf16At(const uint8_t* P, uint32_t N) {
  std::u16string s(N, u'\0');
  std::memcpy(s.data(), P, 2 * size_t(N));
  return p3::Cp1251ToUtf8(p3::Utf16ToCp1251(s));
}

// One line per record: its name and the fields that say what it draws.
std::string EmfListing(const std::vector<uint8_t>& B) {
  std::ostringstream out;
  for (const EmfRec& r : EmfRecords(B)) {
    const uint8_t* p = B.data() + r.off;
    std::string name = U_emr_names(r.type);
    out << name;
    switch (r.type) {
      case U_EMR_HEADER:
        out << " bounds " << RectText(p + 8) << " frame " << RectText(p + 24) << " records " << U32(p + 52) << " handles "
            << (U32(p + 56) & 0xFFFF) << " device " << I32(p + 72) << "x" << I32(p + 76) << " mm " << I32(p + 80)
            << "x" << I32(p + 84);
        break;
      case U_EMR_MOVETOEX:
        out << " " << I32(p + 8) << "," << I32(p + 12);
        break;
      case U_EMR_POLYLINE16:
      case U_EMR_POLYGON16:
      case U_EMR_POLYLINETO16:
      case U_EMR_POLYBEZIERTO16: {
        const uint32_t n = U32(p + 24);
        out << " bounds " << RectText(p + 8) << " n " << n << ":";
        for (uint32_t i = 0; i < n && i < 8; ++i) out << " " << I16(p + 28 + 4 * i) << "," << I16(p + 30 + 4 * i);
        if (n > 8) out << " ...";
        break;
      }
      case U_EMR_EXTCREATEPEN:
        out << " ih " << U32(p + 8) << " style " << Hex(U32(p + 28)) << " width " << U32(p + 32) << " color "
            << Hex(U32(p + 40)) << " dashes";
        for (uint32_t i = 0; i < U32(p + 48); ++i) out << " " << U32(p + 52 + 4 * i);
        break;
      case U_EMR_CREATEBRUSHINDIRECT:
        out << " ih " << U32(p + 8) << " color " << Hex(U32(p + 16));
        break;
      case U_EMR_SELECTOBJECT:
      case U_EMR_DELETEOBJECT:
        out << " " << Hex(U32(p + 8));
        break;
      case U_EMR_RECTANGLE:
        out << " " << RectText(p + 8);
        break;
      case U_EMR_ROUNDRECT:
        out << " " << RectText(p + 8) << " corner " << I32(p + 24) << "x" << I32(p + 28);
        break;
      case U_EMR_SETTEXTCOLOR:
      case U_EMR_SETBKCOLOR:
        out << " " << Hex(U32(p + 8));
        break;
      case U_EMR_SETBKMODE:
      case U_EMR_SETPOLYFILLMODE:
      case U_EMR_SETMAPMODE:
      case U_EMR_SETTEXTALIGN:
      case U_EMR_SETSTRETCHBLTMODE:
        out << " " << U32(p + 8);
        break;
      case U_EMR_EXTCREATEFONTINDIRECTW:
        out << " ih " << U32(p + 8) << " height " << I32(p + 12) << " escapement " << I32(p + 20) << " weight "
            << I32(p + 28) << " charset " << int(p[35]) << " face "
            << Utf16At(p + 40, uint32_t(std::u16string_view(reinterpret_cast<const char16_t*>(p + 40), 32).find(u'\0')));
        break;
      case U_EMR_EXTTEXTOUTW: {
        const uint32_t n = U32(p + 44);
        out << " at " << I32(p + 36) << "," << I32(p + 40) << " mode " << U32(p + 24) << " \"" << Utf16At(p + U32(p + 48), n)
            << "\" dx";
        for (uint32_t i = 0; i < n; ++i) out << " " << U32(p + U32(p + 72) + 4 * i);
        break;
      }
      case U_EMR_EXTSELECTCLIPRGN:
        out << " mode " << U32(p + 12) << " rect " << RectText(p + 8 + 8 + 32);
        break;
      case U_EMR_FILLRGN:
        out << " ih " << U32(p + 28) << " rect " << RectText(p + 32 + 32);
        break;
      case U_EMR_STRETCHDIBITS:
        out << " dest " << I32(p + 24) << "," << I32(p + 28) << " " << I32(p + 72) << "x" << I32(p + 76) << " src "
            << I32(p + 32) << "," << I32(p + 36) << " " << I32(p + 40) << "x" << I32(p + 44) << " dib "
            << I32(p + U32(p + 48) + 4) << "x" << I32(p + U32(p + 48) + 8) << " rop " << Hex(U32(p + 68));
        break;
      case U_EMR_SETWORLDTRANSFORM:
        out << p3::Format(" %g %g %g %g %g %g", F32(p + 8), F32(p + 12), F32(p + 16), F32(p + 20), F32(p + 24),
                          F32(p + 28));
        break;
      default:
        break;
    }
    out << "\n";
  }
  return out.str();
}

struct MetafileDeviceTest : ::testing::Test {
  static void SetUpTestSuite() { N_InitGeoLayer(); }
  static void TearDownTestSuite() { N_FreeGeoLayer(); }
};

}  // namespace

TEST_F(MetafileDeviceTest, SceneRecordsPassTheCheckAndMatchTheListing) {
  const std::vector<uint8_t> b = DrawMetafileScene();
  const std::vector<EmfRec> recs = EmfRecords(b);
  ASSERT_GT(recs.size(), 20u);
  size_t end = 0;
  for (const EmfRec& r : recs) {
    EXPECT_NE(U_emf_record_safe(reinterpret_cast<const char*>(b.data() + r.off)), 0)
        << U_emr_names(r.type) << " at " << r.off;
    end = r.off + r.size;
  }
  EXPECT_EQ(end, b.size());
  EXPECT_EQ(recs.front().type, uint32_t(U_EMR_HEADER));
  EXPECT_EQ(recs.back().type, uint32_t(U_EMR_EOF));
  EXPECT_EQ(U32(&b[48]), b.size());
  EXPECT_EQ(U32(&b[52]), recs.size());

  const std::string listing = EmfListing(b);
  const std::string golden = std::string(P3_FIXTURES) + "/draw/scene.emf.txt";
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << listing;
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << golden;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(listing, want.str());
}

namespace {

// The SVG libemf2svg makes of the bytes ("" when it fails).
std::string ToSvg(std::vector<uint8_t> Bytes) {
  generatorOptions opt{};
  opt.svgDelimiter = true;
  char* out = nullptr;
  size_t len = 0;
  const int ok = emf2svg(reinterpret_cast<char*>(Bytes.data()), Bytes.size(), &out, &len, &opt);
  std::string svg = ok && out ? std::string(out, len) : std::string();
  std::free(out);
  return svg;
}

}  // namespace

// The SVG holds the scene's shapes where the canvas put them: polylines
// of three pens, the round rect, the star, both texts (the turned one
// rotated about its start), the pie path, the stretched image and the
// polygon under the world transform's shift.
TEST_F(MetafileDeviceTest, SvgOfTheScene) {
  const std::string svg = ToSvg(DrawMetafileScene());
  ASSERT_FALSE(svg.empty());
  if (std::getenv("P3_DUMP_SVG")) std::ofstream(std::getenv("P3_DUMP_SVG")) << svg;
  const char* want[] = {
      R"~(width="399.0000" height="299.0000")~",
      R"~(<path d="M 10.0000,20.0000 L 60.0000,60.0000 L 110.0000,20.0000 L 160.0000,60.0000 " stroke="#000000" stroke-width="1.0000")~",
      R"~(<path d="M 10.0000,50.0000 L 60.0000,90.0000 L 110.0000,50.0000 L 160.0000,90.0000 " stroke="#C00000" stroke-width="5.0000")~",
      R"~(<path d="M 10.0000,150.0000 L 190.0000,150.0000 " stroke="#800080" stroke-width="2.0000")~",
      R"~(<rect x="200.0000" y="10.0000" width="60.0000" height="40.0000"  fill="#FFE0A0" stroke="#800000")~",
      R"~(<rect x="346.0000" y="11.0000" width="44.0000" height="39.0000" rx="16.0000" ry="12.0000"  fill="#C0C0FF" stroke="#000040" stroke-width="2.0000")~",
      R"~(<path d="M 249.0000,100.0000 L 226.0000,172.0000 L 288.0000,127.0000 L 211.0000,127.0000 L 273.0000,172.0000 L 249.0000,100.0000 Z" stroke="#000000")~",
      R"~(fill="#202020" style ="white-space:pre;" font-weight="400" text-anchor="start" x="10.0000" y="211.2000" font-size="18.0000" ><![CDATA[Атлас регионов]]>)~",
      R"~(fill="#A00000" transform="rotate(-30, 20.0000, 306.2000) translate(0, 16.2000)" style ="white-space:pre;" font-weight="700")~",
      R"~(<![CDATA[Карта 2026]]>)~",
      R"~(<path d="M 377.0000,216.0000 C 371.0000,204.0000 359.0000,195.0000 343.0000,191.0000 C )~",
      R"~(<image width="65.0000" height="46.0000" x="150.0000" y="210.0000" xlink:href="data:image/png;base64,)~",
      R"~(<g transform="matrix(1.0000 0.0000 0.0000 1.0000 5.0000 7.0000)">)~",
      R"~(<path d="M 300.0000,100.0000 L 340.0000,100.0000 L 320.0000,130.0000 Z")~"};
  size_t from = 0;
  for (const char* w : want) {
    const size_t at = svg.find(w, from);
    ASSERT_NE(at, std::string::npos) << "missing, or out of drawing order: " << w;
    from = at + std::strlen(w);
  }
}
