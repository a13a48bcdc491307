// The metafile device under the canvas: the canvas tests' fixed scene
// (lines of every kind, rectangles, a round rect, a star, straight and
// turned Cyrillic text, pie and ring paths, a stretched DIB) with a clip
// rectangle and a world transform, written as EMF records. Every record passes libuemf's check; the listing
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
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "draw/canvas_scene.h"
#include "base/not_set.h"
#include "draw/canvas.h"
#include "geo/layer_init.h"
#include "platform/format.h"
#include "platform/path_recorder.h"
#include "platform/text.h"

namespace {

// A 4 x 3 DIB of 24 bits, checks of white and red, as a packed DIB.
class CheckDIB : public TN_DIBBase {
public:
  TPoint DIBSizeXY() const override { return {4, 3}; }
  // Builds a 40-byte bitmap header and three rows of 12 bytes, 76 bytes in all, with no colour
  // table since 24-bit pixels carry their colours themselves.
  std::vector<uint8_t> PackedDIB() const override {
    const int32_t rowSize = 12;  // 4 * 3 bytes, already 4-aligned
    std::vector<uint8_t> b(40 + size_t(rowSize) * 3, 0);
    // Header size, width and height. The positive height makes the rows bottom-up, which the pixel
    // loop below has to follow.
    const int32_t head[] = {40, 4, 3};
    std::memcpy(b.data(), head, 12);
    // Planes go to offset 12 and the bit count to 14. Header fields not written stay zero from the
    // vector's fill, so the compression reads as plain RGB and the colour count as 0.
    const uint16_t planes = 1, bits = 24;
    std::memcpy(b.data() + 12, &planes, 2);
    std::memcpy(b.data() + 14, &bits, 2);
    const uint32_t sizeImage = uint32_t(rowSize) * 3;
    std::memcpy(b.data() + 20, &sizeImage, 4);
    for (int y = 0; y < 3; ++y)      // bottom-up rows
      for (int x = 0; x < 4; ++x) {
        uint8_t* p = b.data() + 40 + size_t(y) * rowSize + 3 * size_t(x);
        // 2 - y is the row counted from the top, as y = 0 is the bottom one. The top left pixel (x
        // 0, y 2) gives 0 and is white, its right neighbour gives 1 and is red.
        const bool red = (x + (2 - y)) % 2;
        // The bytes of a 24-bit pixel run blue, green, red, so 40, 40, 200 is a red.
        p[0] = red ? 40 : 255;
        p[1] = red ? 40 : 255;
        p[2] = red ? 200 : 255;
      }
    return b;
  }
};

// The canvas tests' scene, then a clip rectangle round a second copy of the
// DIB, a font deleted, and a triangle under a shifting world transform.
std::vector<uint8_t> DrawMetafileScene() {
  // The canvas takes ownership in the next statement; the raw pointer is kept because Finish is
  // called on the metafile device itself. At 96 dpi 400 pixels are 400 * 25.4 / 96 = 105.83 mm,
  // given as 10583 hundredths.
  auto* dev = new TN_MetafileDevice({400, 300}, {10583, 7938});  // 96 dpi
  TN_OCanvas c{std::unique_ptr<TN_CanvasDevice>(dev)};
  const CheckDIB checks;
  p3test::DrawCanvasScene(c, pf24bit, checks);

  // The rectangle ends at column 139, inside the picture drawn next, whose target runs on to
  // column 179, so the clip really cuts something.
  c.SetPClipRect({10, 200, 139, 289});
  c.DrawPixDIB(checks, {100, 210, 179, 269}, {0, 0, -1, -1});
  c.SetPClipRect({N_NotAnInteger, 0, 0, 0});
  LOGFONT lf;
  lf.lfCharSet = 204;
  // The font is deleted without having been selected, as the device refuses to delete a selected
  // one (see the fonts case in RecordsOfEachCall).
  c.Device().DeleteFont(c.Device().CreateFont(lf));
  XFORM x;
  // Just the shifts are set. A default XFORM is the identity, so the SVG test can expect the
  // matrix 1 0 0 1 5 7.
  x.eDx = 5;
  x.eDy = 7;
  c.Device().SetWorldTransform(x);
  const TPoint tri[3] = {{300, 100}, {340, 100}, {320, 130}};
  // The points are recorded as given here; the shift is in the transform record alone. That is why
  // the SVG shows the triangle at 300,100 inside a group with the matrix.
  c.Device().Polygon(tri, 3);
  c.Device().SetWorldTransform(XFORM{});
  // The returned bytes are a vector of their own, so they outlive the canvas and its device, which
  // are destroyed on return.
  return dev->Finish();  // before the canvas frees its device
}

// Copies the four bytes instead of casting the pointer, so a field may lie at any address. The
// value is read in the machine's byte order, which must be little-endian like the metafile's.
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
  // off counts from the start of the metafile's bytes; size includes the 8 bytes of type and size
  // that begin each record.
  size_t off;
  uint32_t type, size;
};
// Walks from record to record by the size field at offset 4. A size under 8, not a multiple of 4
// or reaching past the end stops the walk without a report, so callers compare the end of the last
// record with the byte count to learn whether everything was read.
std::vector<EmfRec> EmfRecords(const std::vector<uint8_t>& B) {
  std::vector<EmfRec> v;
  for (size_t off = 0; off + 8 <= B.size();) {
    const uint32_t type = U32(&B[off]), size = U32(&B[off + 4]);
    // Without the lower limit a size of 0 would keep the walk on the same record for good.
    if (size < 8 || size % 4 || off + size > B.size()) break;
    v.push_back({off, type, size});
    off += size;
  }
  return v;
}

// Reads left, top, right and bottom from 16 bytes at P and prints them as stored; whether right
// and bottom are inclusive depends on the record.
std::string RectText(const uint8_t* P) {
  return p3::Format("(%d %d %d %d)", I32(P), I32(P + 4), I32(P + 8), I32(P + 12));
}
std::string Hex(uint32_t V) { return p3::Format("%X", V); }
// N counts UTF-16 units, not bytes, and no terminating zero is needed. The text passes through
// code page 1251 to become UTF-8, so Cyrillic names are readable in the listing.
std::string Utf16At(const uint8_t* P, uint32_t N) {
  std::u16string s(N, u'\0');
  std::memcpy(s.data(), P, 2 * size_t(N));
  return p3::Cp1251ToUtf8(p3::Utf16ToCp1251(s));
}

// One line per record: its name and the fields that say what it draws.
std::string EmfListing(const std::vector<uint8_t>& B) {
  // Relies on EmfRecords for records that fit, then reads fields at fixed offsets from each
  // record's start. Exactly one line comes out per record, and CallLines depends on that when it
  // skips the opening records by counting line ends.
  std::ostringstream out;
  for (const EmfRec& r : EmfRecords(B)) {
    const uint8_t* p = B.data() + r.off;
    std::string name = U_emr_names(r.type);
    out << name;
    switch (r.type) {
      case U_EMR_HEADER:
        // The handle count is the low 16 bits of the word at offset 56, hence the mask; the upper
        // half is a reserved field.
        out << " bounds " << RectText(p + 8) << " frame " << RectText(p + 24) << " records " << U32(p + 52) << " handles "
            << (U32(p + 56) & 0xFFFF) << " device " << I32(p + 72) << "x" << I32(p + 76) << " mm " << I32(p + 80)
            << "x" << I32(p + 84);
        break;
      case U_EMR_MOVETOEX:
        out << " " << I32(p + 8) << "," << I32(p + 12);
        break;
      // The 16-bit point records share one layout: bounds at 8, count at 24, then 4 bytes a point
      // from 28. Their 32-bit counterparts have no case here and are listed by name alone.
      case U_EMR_POLYLINE16:
      case U_EMR_POLYGON16:
      case U_EMR_POLYLINETO16:
      case U_EMR_POLYBEZIERTO16: {
        const uint32_t n = U32(p + 24);
        out << " bounds " << RectText(p + 8) << " n " << n << ":";
        // At most eight points are printed, so a change further on does not show in the listing;
        // the byte comparison in BytesEqualTheRecordedMetafiles catches it for the scene.
        for (uint32_t i = 0; i < n && i < 8; ++i) out << " " << I16(p + 28 + 4 * i) << "," << I16(p + 30 + 4 * i);
        if (n > 8) out << " ...";
        break;
      }
      case U_EMR_EXTCREATEPEN:
        // The style is printed in hex to keep its flags apart: 11207 is geometric (10000), bevel
        // join (1000), flat cap (200) and user style (7).
        out << " ih " << U32(p + 8) << " style " << Hex(U32(p + 28)) << " width " << U32(p + 32) << " color "
            << Hex(U32(p + 40)) << " dashes";
        // The dash count at offset 48 is 0 for a pen without a user style, which leaves the word
        // "dashes" with nothing after it.
        for (uint32_t i = 0; i < U32(p + 48); ++i) out << " " << U32(p + 52 + 4 * i);
        break;
      case U_EMR_CREATEBRUSHINDIRECT:
        out << " ih " << U32(p + 8) << " color " << Hex(U32(p + 16));
        break;
      case U_EMR_SELECTOBJECT:
      case U_EMR_DELETEOBJECT:
        // Hex shows the high bit that marks a stock object: 1 is a slot of the metafile's own
        // table, 80000005 the stock null brush and 80000008 the stock null pen.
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
        // The font description starts at offset 12, so its height is there and its charset byte at
        // 35. The face name fills 32 units from offset 40 and is cut at its first zero.
        out << " ih " << U32(p + 8) << " height " << I32(p + 12) << " escapement " << I32(p + 20) << " weight "
            << I32(p + 28) << " charset " << int(p[35]) << " face "
            << Utf16At(p + 40, uint32_t(std::u16string_view(reinterpret_cast<const char16_t*>(p + 40), 32).find(u'\0')));
        break;
      case U_EMR_EXTTEXTOUTW: {
        const uint32_t n = U32(p + 44);
        // The string and the advances lie where the record's own offset fields at 48 and 72 say,
        // counted from the record's start, so the listing follows them instead of assuming a fixed
        // place.
        out << " at " << I32(p + 36) << "," << I32(p + 40) << " mode " << U32(p + 24) << " \"" << Utf16At(p + U32(p + 48), n)
            << "\" dx";
        // One advance per character, in the order of the string.
        for (uint32_t i = 0; i < n; ++i) out << " " << U32(p + U32(p + 72) + 4 * i);
        break;
      }
      case U_EMR_EXTSELECTCLIPRGN:
        // The region data begins at 16, after the type, size, data size and mode; its own header
        // takes 32 bytes, so the first rectangle is at 48. Further rectangles would not be listed.
        out << " mode " << U32(p + 12) << " rect " << RectText(p + 8 + 8 + 32);
        break;
      case U_EMR_FILLRGN:
        // The same 32-byte region header as for the clip record, here after a record part that
        // also holds the bounds and the brush's slot.
        out << " ih " << U32(p + 28) << " rect " << RectText(p + 32 + 32);
        break;
      case U_EMR_STRETCHDIBITS:
        // The target's size sits at 72 and 76, apart from its position at 24 and 28. The DIB's own
        // width and height are read from the bitmap header that the offset at 48 points to, so a
        // source part can be told from the whole picture.
        out << " dest " << I32(p + 24) << "," << I32(p + 28) << " " << I32(p + 72) << "x" << I32(p + 76) << " src "
            << I32(p + 32) << "," << I32(p + 36) << " " << I32(p + 40) << "x" << I32(p + 44) << " dib "
            << I32(p + U32(p + 48) + 4) << "x" << I32(p + U32(p + 48) + 8) << " rop " << Hex(U32(p + 68));
        break;
      case U_EMR_SETWORLDTRANSFORM:
        // Six floats in the order of XFORM's fields, the two shifts last; %g drops trailing zeros,
        // so the identity reads 1 0 0 1 0 0.
        out << p3::Format(" %g %g %g %g %g %g", F32(p + 8), F32(p + 12), F32(p + 16), F32(p + 20), F32(p + 24),
                          F32(p + 28));
        break;
      // Records without a case still get their line with the name, so their number and order are
      // compared too.
      default:
        break;
    }
    out << "\n";
  }
  return out.str();
}

struct MetafileDeviceTest : ::testing::Test {
  // The geometry layer is set up once for the whole suite and freed after its last test; the tests
  // share it, while every device is made by the test that uses it.
  static void SetUpTestSuite() { N_InitGeoLayer(); }
  static void TearDownTestSuite() { N_FreeGeoLayer(); }
};

}  // namespace

TEST_F(MetafileDeviceTest, SceneRecordsPassTheCheckAndMatchTheListing) {
  const std::vector<uint8_t> b = DrawMetafileScene();
  const std::vector<EmfRec> recs = EmfRecords(b);
  // Stops the test before front and back are used on what could be an empty list, and refuses a
  // scene that lost most of its records.
  ASSERT_GT(recs.size(), 20u);
  size_t end = 0;
  for (const EmfRec& r : recs) {
    EXPECT_NE(U_emf_record_safe(reinterpret_cast<const char*>(b.data() + r.off)), 0)
        << U_emr_names(r.type) << " at " << r.off;
    end = r.off + r.size;
  }
  // Equal ends show that the walk was not broken off by a bad size and that no stray bytes follow
  // the last record.
  EXPECT_EQ(end, b.size());
  EXPECT_EQ(recs.front().type, uint32_t(U_EMR_HEADER));
  EXPECT_EQ(recs.back().type, uint32_t(U_EMR_EOF));
  // The header repeats the total at offset 48 in bytes and at 52 in records; the record count
  // includes the header and the end record.
  EXPECT_EQ(U32(&b[48]), b.size());
  EXPECT_EQ(U32(&b[52]), recs.size());

  const std::string listing = EmfListing(b);
  const std::string golden = std::string(P3_FIXTURES) + "/draw/scene.emf.txt";
  // The temporary stream is closed at the end of this statement, so the read below sees the
  // complete new file. With the variable set, the comparison therefore checks the listing against
  // itself.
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
  // The options start out zeroed and the delimiter asks for the enclosing svg element, whose width
  // and height SvgOfTheScene looks for.
  generatorOptions opt{};
  opt.svgDelimiter = true;
  char* out = nullptr;
  size_t len = 0;
  // The library takes a non-const pointer, which is why Bytes is passed by value: the caller's
  // vector cannot be touched. It allocates the text in out.
  const int ok = emf2svg(reinterpret_cast<char*>(Bytes.data()), Bytes.size(), &out, &len, &opt);
  std::string svg = ok && out ? std::string(out, len) : std::string();
  // The text was copied into svg just before, so the library's buffer can go. A null out, left by
  // a failed conversion, is allowed for free.
  std::free(out);
  return svg;
}

}  // namespace

// The SVG holds the scene's shapes where the canvas put them: polylines
// of four pens, rectangles, the round rect, the star, both texts (the
// turned one rotated about its start), the pie and ring paths, the
// stretched images and the polygon under the world transform's shift.
TEST_F(MetafileDeviceTest, SvgOfTheScene) {
  // Conversion is the independent reading of the records: another library has to understand them,
  // not just the listing made by this file's own offsets.
  const std::string svg = ToSvg(DrawMetafileScene());
  ASSERT_FALSE(svg.empty());
  if (std::getenv("P3_DUMP_SVG")) std::ofstream(std::getenv("P3_DUMP_SVG")) << svg;
  // The fragments stand in drawing order, which the loop below enforces. The two images differ in
  // their x alone, 150 for the scene's copy and 100 for the clipped one.
  const char* want[] = {
      R"~(width="399.0000" height="299.0000")~",
      R"~(<path d="M 10.0000,20.0000 L 60.0000,60.0000 L 110.0000,20.0000 L 160.0000,60.0000 " stroke="#000000" stroke-width="1.0000")~",
      R"~(<path d="M 10.0000,50.0000 L 60.0000,90.0000 L 110.0000,50.0000 L 160.0000,90.0000 " stroke="#C00000" stroke-width="5.0000")~",
      R"~(<path d="M 20.0000,110.0000 L 80.0000,130.0000 L 150.0000,105.0000 " stroke="#008000" stroke-width="7.0000"  stroke-linecap="butt"  stroke-linejoin="miter")~",
      R"~(<path d="M 10.0000,150.0000 L 190.0000,150.0000 " stroke="#800080" stroke-width="2.0000")~",
      R"~(<rect x="200.0000" y="10.0000" width="61.0000" height="41.0000"  fill="#FFE0A0" stroke="#800000")~",
      R"~(<rect x="346.0000" y="11.0000" width="45.0000" height="40.0000" rx="16.0000" ry="12.0000"  fill="#C0C0FF" stroke="#000040" stroke-width="2.0000")~",
      R"~(<path d="M 249.0000,100.0000 L 226.0000,172.0000 L 288.0000,127.0000 L 211.0000,127.0000 L 273.0000,172.0000 L 249.0000,100.0000 Z" stroke="#000000")~",
      R"~(fill="#202020" style ="white-space:pre;" font-weight="400" text-anchor="start" x="10.0000" y="210.2000" font-size="18.0000" ><![CDATA[Атлас регионов]]>)~",
      R"~(fill="#A00000" transform="rotate(-30, 20.0000, 306.2000) translate(0, 16.2000)" style ="white-space:pre;" font-weight="700")~",
      R"~(<![CDATA[Карта 2026]]>)~",
      R"~(<path d="M 377.0000,216.0000 C 371.0000,204.0000 359.0000,195.0000 343.0000,191.0000 C )~",
      R"~(<path d="M 274.0000,213.0000 C 268.0000,227.0000 269.0000,242.0000 278.0000,255.0000 C )~",
      R"~(<image width="65.0000" height="46.0000" x="150.0000" y="210.0000" xlink:href="data:image/png;base64,)~",
      R"~(<image width="65.0000" height="46.0000" x="100.0000" y="210.0000" xlink:href="data:image/png;base64,)~",
      R"~(<g transform="matrix(1.0000 0.0000 0.0000 1.0000 5.0000 7.0000)">)~",
      R"~(<path d="M 300.0000,100.0000 L 340.0000,100.0000 L 320.0000,130.0000 Z")~"};
  // The search goes on from the end of the previous match, so a shape drawn too early counts as
  // missing and one piece of SVG cannot satisfy two fragments.
  size_t from = 0;
  for (const char* w : want) {
    const size_t at = svg.find(w, from);
    ASSERT_NE(at, std::string::npos) << "missing, or out of drawing order: " << w;
    from = at + std::strlen(w);
  }
}

namespace {

// The listing lines of what Calls wrote on a fresh 100 x 80 device, the
// opening state records and the end record left out.
std::string CallLines(const std::function<void(TN_MetafileDevice&)>& Calls) {
  // 100 x 80 pixels at 96 dpi in hundredths of a millimetre: 100 * 2540 / 96 is about 2646, 80
  // gives 2117.
  TN_MetafileDevice d({100, 80}, {2646, 2117});
  // Taken before Calls runs. The count includes the header record, so it equals the number of
  // listing lines to drop.
  const int32_t opening = d.RecordCount();
  Calls(d);
  const std::vector<uint8_t> b = d.Finish();
  for (const EmfRec& r : EmfRecords(b))
    EXPECT_NE(U_emf_record_safe(reinterpret_cast<const char*>(b.data() + r.off)), 0) << U_emr_names(r.type);
  const std::string all = EmfListing(b);
  size_t at = 0;
  // Each round moves at to the start of the next line, leaving it at the first record that Calls
  // caused.
  for (int32_t i = 0; i < opening; ++i) at = all.find('\n', at) + 1;
  std::string body = all.substr(at);
  // The end record is the last one and is listed by its name alone, so cutting the length of that
  // line leaves just the lines of the calls.
  body.resize(body.size() - std::strlen("U_EMR_EOF\n"));
  return body;
}

}  // namespace

// One case per kind of call: the records it writes.
TEST_F(MetafileDeviceTest, RecordsOfEachCall) {
  // 40000 and 70000 exceed 32767, the largest 16-bit coordinate; a single such value sends the
  // whole point list to the 32-bit record.
  const TPoint far[3] = {{0, 0}, {40000, 10}, {-5, 70000}};
  const TPoint near[3] = {{1, 2}, {30, 4}, {5, 60}};
  // Each case runs on a fresh device, so slot numbers begin at 1 again and no pen, brush or mode
  // carries over from the case before.
  struct Case {
    const char* what;
    std::function<void(TN_MetafileDevice&)> calls;
    const char* lines;
  } cases[] = {
      {"cosmetic pen, then the null pen deletes it",
       [](TN_MetafileDevice& d) {
         // A pen is given as colour, style, width and dashes, and the colour -1 stands for the
         // null pen. The expected order matters: the stock pen is selected first and slot 1
         // deleted afterwards, so the pen is not deleted while selected.
         d.SelectPen({0x112233, PS_SOLID, 1, {}});
         d.SelectPen({-1, PS_SOLID, 1, {}});
       },
       "U_EMR_EXTCREATEPEN ih 1 style 0 width 1 color 112233 dashes\nU_EMR_SELECTOBJECT 1\n"
       "U_EMR_SELECTOBJECT 80000008\nU_EMR_DELETEOBJECT 1\n"},
      {"user style and caps make a geometric pen",
       [](TN_MetafileDevice& d) { d.SelectPen({0xFF, PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 3, {4, 2, 1, 2}}); },
       "U_EMR_EXTCREATEPEN ih 1 style 11207 width 3 color FF dashes 4 2 1 2\nU_EMR_SELECTOBJECT 1\n"},
      {"user style without dashes is solid",
       [](TN_MetafileDevice& d) { d.SelectPen({0xFF, PS_USERSTYLE, 1, {}}); },
       "U_EMR_EXTCREATEPEN ih 1 style 0 width 1 color FF dashes\nU_EMR_SELECTOBJECT 1\n"},
      {"brush, null brush",
       [](TN_MetafileDevice& d) {
         // Colour -1 is the null brush here as well. Selecting it releases the coloured brush,
         // again after the selection has changed.
         d.SelectBrush(0x00FF00);
         d.SelectBrush(-1);
       },
       "U_EMR_CREATEBRUSHINDIRECT ih 1 color FF00\nU_EMR_SELECTOBJECT 1\nU_EMR_SELECTOBJECT 80000005\n"
       "U_EMR_DELETEOBJECT 1\n"},
      {"fill by colour with a brush of its own; the null brush fills nothing",
       [](TN_MetafileDevice& d) {
         // A colour given to FillRect makes a brush that is deleted right after the fill. It is
         // passed by slot in the fill record, so no selection is written and the selected brush
         // stays as it was.
         d.FillRect({2, 3, 12, 8}, 0x0000FF);
         d.SelectBrush(-1);
         // The colour -2 means the selected brush, which is the null brush at this point: no
         // record results.
         d.FillRect({2, 3, 12, 8}, -2);
         // Left equals right, so the rectangle is empty and not even a brush is created for it.
         d.FillRect({5, 5, 5, 9}, 0x0000FF);
       },
       "U_EMR_CREATEBRUSHINDIRECT ih 1 color FF\nU_EMR_FILLRGN ih 1 rect (2 3 12 8)\nU_EMR_DELETEOBJECT 1\n"
       "U_EMR_SELECTOBJECT 80000005\n"},
      {"fill by the selected brush",
       [](TN_MetafileDevice& d) {
         // With -2 the fill names slot 1, the brush already selected, and no second brush is
         // created or deleted.
         d.SelectBrush(0x808080);
         d.FillRect({0, 0, 4, 4}, -2);
       },
       "U_EMR_CREATEBRUSHINDIRECT ih 1 color 808080\nU_EMR_SELECTOBJECT 1\nU_EMR_FILLRGN ih 1 rect (0 0 4 4)\n"},
      {"clip rect is inclusive; none is the whole picture",
       [](TN_MetafileDevice& d) {
         // The caller's right and bottom belong to the clip, while a region's do not: 29 and 39
         // become 30 and 40 in the record.
         const TRect r{10, 20, 29, 39};
         d.SetClipRect(&r);
         // A null pointer does not drop the clip record; it writes a clip of the picture's full
         // size, 100 x 80.
         d.SetClipRect(nullptr);
       },
       "U_EMR_EXTSELECTCLIPRGN mode 5 rect (10 20 30 40)\nU_EMR_EXTSELECTCLIPRGN mode 5 rect (0 0 100 80)\n"},
      {"short coordinates take the 16-bit records",
       [near](TN_MetafileDevice& d) {
         d.Polyline(near, 3);
         d.Polygon(near, 3);
         // One point makes no line, so the expected text has no third record.
         d.Polyline(near, 1);
       },
       "U_EMR_POLYLINE16 bounds (1 2 30 60) n 3: 1,2 30,4 5,60\nU_EMR_POLYGON16 bounds (1 2 30 60) n 3: 1,2 30,4 5,60\n"},
      {"long coordinates the 32-bit ones",
       [far](TN_MetafileDevice& d) {
         // The listing prints just the names of these records; their coordinates are covered by
         // the "points" and "paths" byte cases.
         d.Polyline(far, 3);
         d.Polygon(far, 3);
       },
       "U_EMR_POLYLINE\nU_EMR_POLYGON\n"},
      {"rectangle, round rect, modes and colours",
       [](TN_MetafileDevice& d) {
         d.Rectangle(1, 2, 3, 4);
         d.RoundRect(1, 2, 30, 40, 6, 8);
         d.SetTextColor(0x123456);
         // A background colour first writes the opaque mode (2) and then the colour; -1 writes the
         // transparent mode (1) and no colour.
         d.SetBkColor(0x654321);
         d.SetBkColor(-1);
       },
       "U_EMR_RECTANGLE (1 2 3 4)\nU_EMR_ROUNDRECT (1 2 30 40) corner 6x8\nU_EMR_SETTEXTCOLOR 123456\n"
       "U_EMR_SETBKMODE 2\nU_EMR_SETBKCOLOR 654321\nU_EMR_SETBKMODE 1\n"},
      {"in the advanced mode a call names its own last column and row: the box goes one past them",
       [](TN_MetafileDevice& d) {
         // The device adds the extra column and row itself: (1 2 3 4) is recorded as (1 2 4 5),
         // while the round rect's corner stays 6 x 8. Switching the mode writes no record, and
         // going back restores the plain corners.
         d.SetGraphicsMode(true);
         d.Rectangle(1, 2, 3, 4);
         d.RoundRect(1, 2, 30, 40, 6, 8);
         d.SetGraphicsMode(false);
         d.Rectangle(1, 2, 3, 4);
       },
       "U_EMR_RECTANGLE (1 2 4 5)\nU_EMR_ROUNDRECT (1 2 31 41) corner 6x8\nU_EMR_RECTANGLE (1 2 3 4)\n"},
      {"text alignment: a record when it changes, the one before answered",
       [](TN_MetafileDevice& d) {
         // A new device starts with TA_TOP, which is the answer to the first call. The repeated
         // baseline call answers the same value and writes nothing, hence two records for three
         // calls.
         EXPECT_EQ(d.SetTextAlign(TA_BASELINE), TA_TOP);
         EXPECT_EQ(d.SetTextAlign(TA_BASELINE), TA_BASELINE);
         EXPECT_EQ(d.SetTextAlign(TA_TOP), TA_BASELINE);
       },
       "U_EMR_SETTEXTALIGN 24\nU_EMR_SETTEXTALIGN 0\n"},
      {"world transform",
       [](TN_MetafileDevice& d) { d.SetWorldTransform({0.5f, 0.25f, -0.25f, 2, 3, 4}); },
       "U_EMR_SETWORLDTRANSFORM 0.5 0.25 -0.25 2 3 4\n"},
      {"fonts: a selected font is not deleted; 0 selects the default",
       [](TN_MetafileDevice& d) {
         LOGFONT f;
         f.lfHeight = -12;
         f.lfFaceName = p3::Ru("Шрифт");
         // The handle belongs to the caller: selecting another font does not delete this one,
         // unlike pens and brushes, which the device releases by itself.
         const int32_t h = d.CreateFont(f);
         d.SelectFont(h);
         // The refusal writes no record. Once font 0 has taken its place the deletion succeeds,
         // and a second one with the same handle fails because that font is gone.
         EXPECT_FALSE(d.DeleteFont(h));
         d.SelectFont(0);
         EXPECT_TRUE(d.DeleteFont(h));
         EXPECT_FALSE(d.DeleteFont(h));
       },
       "U_EMR_EXTCREATEFONTINDIRECTW ih 1 height -12 escapement 0 weight 400 charset 0 face Шрифт\n"
       "U_EMR_SELECTOBJECT 1\nU_EMR_SELECTOBJECT 8000000E\nU_EMR_DELETEOBJECT 1\n"},
      {"text advances: half the height, the extra spacing, the justification on the breaks",
       [](TN_MetafileDevice& d) {
         // Without a measure a character is half the height wide: 10 / 2 + 1 extra = 6. The 7
         // units for 2 breaks are split 4 and 3, earlier break first, so the advances are 6, 6 + 4
         // = 10, 6, 6 + 3 = 9, 6.
         LOGFONT f;
         f.lfHeight = 10;
         d.SelectFont(d.CreateFont(f));
         d.SetCharExtra(1);
         d.SetTextJustification(7, 2);
         d.TextOut(3, 4, "a b c");
         d.SetTextJustification(0, 0);
         // Empty text writes no record at all.
         d.TextOut(3, 4, "");
       },
       "U_EMR_EXTCREATEFONTINDIRECTW ih 1 height 10 escapement 0 weight 400 charset 0 face Arial\n"
       "U_EMR_SELECTOBJECT 1\nU_EMR_EXTTEXTOUTW at 3,4 mode 1 \"a b c\" dx 6 10 6 9 6\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallLines(c.calls), c.lines) << c.what;
}

// Text is measured by the measure given, with the extra spacing on top.
TEST_F(MetafileDeviceTest, TextMeasure) {
  TN_MetafileDevice d({10, 10}, {100, 100});
  // Half of the 16 pixels is 8 a character, so three take 24.
  EXPECT_EQ(d.TextExtent("abc"), (TPoint{24, 16}));  // no font: 16 pixels high
  LOGFONT f;
  // A negative height counts by its magnitude: 20 high, 10 a character, 30 for three.
  f.lfHeight = -20;
  d.SelectFont(d.CreateFont(f));
  EXPECT_EQ(d.TextExtent("abc"), (TPoint{30, 20}));
  // A given measure replaces the estimate in both directions; the selected LOGFONT is handed to it
  // with its height still negative.
  d.SetTextMeasure([](const LOGFONT& F, std::string_view T) { return TPoint{int32_t(T.size()) * 7, -F.lfHeight + 3}; });
  d.SetCharExtra(2);
  // 4 * 7 from the measure plus 4 * 2 extra spacing is 36; the height 20 + 3 = 23 is not affected
  // by the spacing.
  EXPECT_EQ(d.TextExtent("abcd"), (TPoint{36, 23}));
}

// The header: sizes as made, counts when closed; a closed device ignores
// drawing and a second Finish gives nothing.
TEST_F(MetafileDeviceTest, HeaderSizesAndCounts) {
  // 25400 hundredths of a millimetre are 254 mm. The frame keeps the hundredths and the device
  // size the whole millimetres, so both are in the table below.
  auto d = N_NewMetafileDevice({720, 360}, {25400, 12700});
  d->SelectPen({0, PS_SOLID, 1, {}});
  d->SelectPen({1, PS_SOLID, 1, {}});
  d->SelectPen({2, PS_SOLID, 1, {}});
  d->SelectBrush(5);  // slots 1 and 2 in use at most: three with slot 0
  const TPoint line[2] = {{0, 0}, {719, 359}};
  d->Polyline(line, 2);
  // Taken while the device is open; Finish adds the end record, hence the written + 1 further
  // down.
  const int32_t written = d->RecordCount();
  std::vector<uint8_t> b = d->Finish();
  EXPECT_TRUE(d->Finished());
  // The unchanged record count below is what shows that this call left no trace.
  d->Polyline(line, 2);
  EXPECT_TRUE(d->Finish().empty());
  EXPECT_EQ(d->RecordCount(), written + 1);
  ASSERT_GE(b.size(), 108u);
  EXPECT_EQ(U32(&b[48]), b.size());
  EXPECT_EQ(int32_t(U32(&b[52])), written + 1);
  // Three pens and a brush were created, yet the table needs two slots beside the reserved slot 0,
  // because a replaced pen's slot is used again.
  EXPECT_EQ(U32(&b[56]) & 0xFFFF, 3u);
  // Offsets from the start of the file, as the header is its first record. The right and bottom
  // bounds are 720 - 1 and 360 - 1, while the device size keeps the full 720 and 360.
  struct Field { size_t off; int32_t value; } fields[] = {
      {8, 0}, {12, 0}, {16, 719}, {20, 359},       // bounds, inclusive pixels
      {24, 0}, {28, 0}, {32, 25400}, {36, 12700},  // frame, 0.01 mm
      {72, 720}, {76, 360}, {80, 254}, {84, 127}};  // device pixels, millimetres
  for (const Field& f : fields) EXPECT_EQ(I32(&b[f.off]), f.value) << "offset " << f.off;
  // Read as a little-endian number; in the file the bytes are 20 45 4D 46.
  EXPECT_EQ(U32(&b[40]), 0x464D4520u);  // " EMF"

  // The drawing context's own sizes go over them.
  auto e = N_NewMetafileDevice({100, 50}, {1000, 500});
  std::vector<uint8_t> c = e->Finish();
  // 100 bytes are less than the 108 of the header, and the copy in notHeader loses its header type
  // in the next line. Both are taken before c is changed.
  std::vector<uint8_t> shortBytes(c.begin(), c.begin() + 100), notHeader = c;
  notHeader[0] = 2;
  // Sizes are passed in pixels and whole millimetres, so the frame's hundredths must come out as
  // 254 * 100. The new values are those of the first device, which lets the same table check them.
  ASSERT_TRUE(N_SetEMFHeaderSizes(c, {720, 360}, {254, 127}));
  // From offset 32 on the table holds the frame's right and bottom and the device sizes. The
  // entries before it, the bounds and the frame's zero corner, are left out.
  for (const Field& f : fields)
    if (f.off >= 32) {
      EXPECT_EQ(I32(&c[f.off]), f.value) << "offset " << f.off;
    }
  EXPECT_FALSE(N_SetEMFHeaderSizes(shortBytes, {1, 1}, {1, 1}));
  EXPECT_FALSE(N_SetEMFHeaderSizes(notHeader, {1, 1}, {1, 1}));
  // The refused call must not have written anything: the width is still the 100 pixels e was made
  // with.
  EXPECT_EQ(I32(&notHeader[72]), 100);
}

namespace {

// A packed DIB made from its fields: W x H pixels of Bits bits, ClrUsed
// colour entries (as the header says), rows filled with a pattern.
class PatternDIB : public TN_DIBBase {
public:
  // ClrUsed is stored in the header and also fixes how many colour entries the bytes hold. With 0
  // and few bits a pixel the header thus implies a table that the bytes do not contain, the case
  // PictureColourTables needs.
  PatternDIB(int32_t W, int32_t H, uint16_t Bits, uint32_t ClrUsed) : w_(W), h_(H), bits_(Bits), clrUsed_(ClrUsed) {}
  TPoint DIBSizeXY() const override { return {w_, h_}; }
  std::vector<uint8_t> PackedDIB() const override {
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes; 9 pixels of 1 bit take 4 bytes.
    const uint32_t rowSize = ((uint32_t(w_) * bits_ + 31) / 32) * 4;
    const uint32_t sizeImage = rowSize * uint32_t(h_);
    std::vector<uint8_t> b(40 + 4 * size_t(clrUsed_) + sizeImage, 0);
    const int32_t head[] = {40, w_, h_};
    std::memcpy(b.data(), head, 12);
    const uint16_t planes = 1;
    std::memcpy(b.data() + 12, &planes, 2);
    std::memcpy(b.data() + 14, &bits_, 2);
    std::memcpy(b.data() + 20, &sizeImage, 4);
    std::memcpy(b.data() + 32, &clrUsed_, 4);
    // Fills the colour entries and rows alike. The values differ from byte to byte (211 at 40, 248
    // at 41) and repeat after 256 bytes, so a copy shifted by a few bytes does not pass as equal.
    for (size_t i = 40; i < b.size(); ++i) b[i] = uint8_t(i * 37 + 11);
    return b;
  }

private:
  int32_t w_, h_;
  uint16_t bits_;
  uint32_t clrUsed_;
};

// Figures adds its moves and points between BeginPath and EndPath, so the recorder comes back with
// a finished path ready for DrawPath.
p3::PathRecorder MakePath(const std::function<void(p3::PathRecorder&)>& Figures) {
  p3::PathRecorder p;
  p.BeginPath();
  Figures(p);
  p.EndPath();
  return p;
}

// A measure unlike the estimate: 6 pixels a character plus one per code
// above 127, the height's magnitude plus 2.
TPoint OddMeasure(const LOGFONT& F, std::string_view T) {
  // The cast is needed where char is signed, as codes above 127 would be negative there and never
  // get their extra pixel. An ASCII character is 6 wide, one above 127 is 7.
  int32_t w = 0;
  for (char c : T) w += 6 + (uint8_t(c) > 127);
  return {w, std::abs(F.lfHeight) + 2};
}

struct BytesCase {
  // Also the name that failure messages give, so it must differ from case to case: two cases with
  // one name would share a recorded file.
  const char* file;  // tests/fixtures/draw/metafile_records/<file>.emf
  TPoint pix, size001mm;
  std::function<void(TN_MetafileDevice&)> calls;
};

// The list is built on the first call and kept. An empty calls function marks the scene, for which
// BytesOf uses DrawMetafileScene and its own device; the sizes written beside it are not used
// then.
const std::vector<BytesCase>& BytesCases() {
  static const std::vector<BytesCase> cases = {
      {"empty", {1, 1}, {26, 26}, [](TN_MetafileDevice&) {}},
      {"scene", {400, 300}, {10583, 7938}, nullptr},  // DrawMetafileScene
      {"pens", {200, 100}, {5292, 2646},
       [](TN_MetafileDevice& d) {
         const TPoint line[3] = {{1, 1}, {50, 20}, {90, 5}};
         const TN_DevPen pens[] = {
             {0x010203, PS_SOLID, 1, {}},                                  // cosmetic
             {0x0000FF, PS_DASH, 1, {}},                                   // cosmetic, styled
             {0x00FF00, PS_DOT | PS_ENDCAP_SQUARE, 0, {}},                 // width 0
             {0xFF0000, PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 6, {}},  // geometric by width
             {0x123456, PS_GEOMETRIC | PS_JOIN_BEVEL, 1, {}},              // geometric by flag
             {0x654321, PS_USERSTYLE, 2, {5, 3, -1, 2, 7}},                // user style, a negative dash
             {0x777777, PS_USERSTYLE | PS_GEOMETRIC, 4, {}},               // user style without dashes
             {-1, PS_SOLID, 3, {}},                                        // null
             {0x0A0B0C, PS_DASH, 9, {}},                                   // geometric, styled
         };
         for (const TN_DevPen& p : pens) {
           // Every pen is followed by the same line, so the drawing records are also compared
           // under each of them, the null pen included.
           d.SelectPen(p);
           d.Polyline(line, 3);
         }
       }},
      {"brushes_and_fills", {60, 40}, {1588, 1058},
       [](TN_MetafileDevice& d) {
         d.FillRect({1, 2, 11, 9}, 0x336699);
         d.FillRect({5, 5, 5, 9}, 0x336699);  // empty: nothing
         // No brush has been selected yet, so this fill depends on the brush a new device starts
         // with.
         d.FillRect({0, 0, 4, 4}, -2);         // the stock brush
         d.SelectBrush(0xABCDEF);
         d.FillRect({3, 4, 30, 20}, -2);
         // Reaches past the 60 x 40 picture on all sides; the recorded bytes hold what the device
         // makes of such corners.
         d.FillRect({-5, -6, 70, 50}, 0x010101);
         d.SelectBrush(0x00FFFF);
         d.Rectangle(2, 3, 40, 30);
         d.SelectBrush(-1);
         // The null brush is selected, so this adds nothing, while the round rect after it is
         // still drawn, with corners outside the picture.
         d.FillRect({3, 4, 30, 20}, -2);
         d.RoundRect(-4, -3, 50, 35, 10, 7);
       }},
      {"object_slots", {50, 50}, {1323, 1323},
       [](TN_MetafileDevice& d) {
         // Fonts, pens and brushes alive together and freed out of order:
         // a freed slot is taken again before a new one.
         LOGFONT f;
         f.lfHeight = -11;
         const int32_t a = d.CreateFont(f);
         f.lfWeight = 700;
         const int32_t b = d.CreateFont(f);
         d.SelectPen({0x11, PS_SOLID, 1, {}});
         d.SelectBrush(0x22);
         f.lfItalic = 1;
         // Five objects are alive here: three fonts, a pen and a brush. None of the fonts is
         // selected, which is why the deletions that follow are accepted.
         const int32_t c = d.CreateFont(f);
         d.DeleteFont(a);
         d.DeleteFont(c);
         d.SelectPen({0x33, PS_SOLID, 2, {}});
         // The brush for this colour lives during the fill alone, so a slot is taken and given
         // back in the middle of the sequence.
         d.FillRect({0, 0, 9, 9}, 0x44);
         d.DeleteFont(b);
         d.SelectBrush(0x55);
         f.lfUnderline = 1;
         d.SelectFont(d.CreateFont(f));
         // Pen and brush are released by selecting the null ones. The last font is just
         // deselected: no call here deletes it, so the recorded bytes also fix how a font still
         // alive at the end is handled.
         d.SelectPen({-1, PS_SOLID, 1, {}});
         d.SelectBrush(-1);
         d.SelectFont(0);
       }},
      {"points", {300, 200}, {7938, 5292},
       [](TN_MetafileDevice& d) {
         // The extreme values of a 16-bit number; one step further, 32768 or -32769, needs the
         // wide record, as the next two arrays test at either end.
         const TPoint edge[3] = {{-32768, 32767}, {32767, -32768}, {0, 0}};  // still 16-bit
         const TPoint past[2] = {{0, 0}, {32768, 5}};
         const TPoint below[2] = {{-32769, 0}, {5, 5}};
         const TPoint two[2] = {{10, 10}, {20, 30}};
         d.Polyline(edge, 3);
         d.Polygon(edge, 3);
         d.Polyline(past, 2);
         d.Polygon(below, 2);
         d.SelectPen({0x102030, PS_SOLID, 7, {}});
         // The same two points as line and polygon with a pen 7 wide, so these records are also
         // held under a geometric pen.
         d.Polyline(two, 2);
         d.Polygon(two, 2);
         d.Polyline(two, 1);  // too few: nothing
         d.Polygon(two, 0);
       }},
      {"paths", {200, 200}, {5292, 5292},
       [](TN_MetafileDevice& d) {
         const p3::PathRecorder mixed = MakePath([](p3::PathRecorder& p) {
           p.MoveTo(10, 10);
           // Two lines and one curve: Bezier points come in threes, two control points and the end
           // point. The figure is closed back to 10,10.
           const TPoint pts[5] = {{40, 10}, {40, 40}, {60, 50}, {70, 30}, {80, 10}};
           const uint8_t types[5] = {PT_LINETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
           p.PolyDraw(pts, types, 5);
           p.CloseFigure();
           // A second figure that stays open, followed by an ellipse as a third, so one path mixes
           // closed and open parts.
           p.MoveTo(100, 100);
           const TPoint more[4] = {{150, 100}, {160, 140}, {170, 120}, {150, 180}};
           const uint8_t moreTypes[4] = {PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
           p.PolyDraw(more, moreTypes, 4);
           p.Ellipse(20, 120, 60, 170);
         });
         // Coordinates beyond 16 bits in both directions, to reach the 32-bit line and curve
         // records that the mixed path cannot.
         const p3::PathRecorder wide = MakePath([](p3::PathRecorder& p) {
           p.MoveTo(-40000, 5);
           const TPoint pts[4] = {{50000, 5}, {60000, 70000}, {0, 80000}, {-5, 9}};
           const uint8_t types[4] = {PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
           p.PolyDraw(pts, types, 4);
           // The line returns to the starting point before the figure is closed, so here closing
           // has no gap to bridge.
           const TPoint back[1] = {{-40000, 5}};
           const uint8_t backType[1] = {PT_LINETO};
           p.PolyDraw(back, backType, 1);
           p.CloseFigure();
         });
         d.SelectPen({0x0000C0, PS_SOLID, 3, {}});
         d.SelectBrush(0xC0FFC0);
         // The three flag pairs that draw are all needed: stroking, filling and both together are
         // separate kinds of record, and the test demands each of them.
         d.DrawPath(mixed, true, false);
         d.DrawPath(mixed, false, true);
         d.DrawPath(mixed, true, true);
         d.DrawPath(mixed, false, false);  // nothing
         d.DrawPath(wide, true, true);
         d.DrawPath(p3::PathRecorder{}, true, true);  // no path: nothing
       }},
      {"text_estimated", {300, 100}, {7938, 2646},
       [](TN_MetafileDevice& d) {
         d.TextOut(5, 5, "no font");  // 16 pixels high
         LOGFONT f;
         f.lfHeight = -15;
         f.lfEscapement = 450;
         f.lfCharSet = 204;
         f.lfPitchAndFamily = 34;
         f.lfFaceName = "A face name longer than the thirty-one characters kept";
         d.SelectFont(d.CreateFont(f));
         d.SetTextColor(0x204060);
         d.SetBkColor(0xFFFFF0);
         d.TextOut(10, 20, p3::Ru("Карта"));  // odd length: the string is padded
         d.SetTextAlign(TA_BASELINE);
         d.SetCharExtra(2);
         d.TextOut(10, 60, "ab cd");
         // 9 units over the three breaks of "a b c d" divide evenly, 3 each. The next call takes 4
         // units away at a single break.
         d.SetTextJustification(9, 3);
         d.TextOut(10, 80, "a b c d");
         d.SetTextJustification(-4, 1);
         d.TextOut(10, 90, "x y");
         d.SetGraphicsMode(true);
         // The spacing outweighs the estimate of half of 15 pixels, so the sum for a character
         // falls below zero; the bytes fix what is recorded then.
         d.SetCharExtra(-9);
         d.SetBkColor(-1);
         d.TextOut(0, 0, "wq");
         d.SetTextAlign(TA_TOP);
         d.TextOut(0, 0, "");
       }},
      {"text_measured", {300, 100}, {7938, 2646},
       [](TN_MetafileDevice& d) {
         d.SetTextMeasure(OddMeasure);
         // The measure is called with no font selected too, so it has to cope with the LOGFONT the
         // device passes then.
         d.TextOut(1, 2, "measured without a font");
         LOGFONT f;
         f.lfHeight = 12;
         f.lfFaceName = p3::Ru("Шрифт");
         d.SelectFont(d.CreateFont(f));
         d.TextOut(3, 4, p3::Ru("Атлас 2026"));
         d.SetTextAlign(TA_BASELINE);
         d.SetTextJustification(5, 1);
         d.TextOut(3, 40, "one two");
       }},
      {"clip_and_state", {120, 90}, {3175, 2381},
       [](TN_MetafileDevice& d) {
         const TRect r{10, 20, 29, 39};
         d.SetClipRect(&r);
         // Larger than the 120 x 90 picture on every side, for comparison with the null clip that
         // follows.
         const TRect outside{-50, -60, 500, 400};
         d.SetClipRect(&outside);
         d.SetClipRect(nullptr);
         // The fractions are exact in binary floats, so the recorded bytes do not hang on
         // rounding.
         d.SetWorldTransform({0.5f, 0.25f, -0.25f, 2, 3.125f, -4});
         d.SetWorldTransform(XFORM{});
         d.SetTextAlign(TA_TOP);  // unchanged: no record
         d.SetTextAlign(TA_BASELINE);
         d.SetBkColor(0x010203);
         d.SetBkColor(-1);
         d.SetTextColor(0xFFFFFF);
       }},
      {"pictures", {200, 150}, {5292, 3969},
       [](TN_MetafileDevice& d) {
         // The sizes are chosen so that most rows need padding: 5 pixels of 24 bits are 15 bytes
         // in a row of 16, 6 pixels of 8 bits are 6 in 8.
         const PatternDIB rgb(5, 3, 24, 0), quad(3, 2, 32, 0), pal8(6, 4, 8, 256), pal4(7, 3, 4, 16);
         const PatternDIB pal1(9, 2, 1, 2), bare1(1, 2, 1, 0);
         d.StretchDIB(10, 10, 50, 30, 0, 0, 5, 3, rgb);
         d.StretchDIB(70, 10, 30, 20, 1, 1, 3, 2, rgb);     // a part
         // Asks for columns -2 to 6 and rows -1 to 4 of a 5 x 3 picture, so the source has to be
         // cut on all four sides.
         d.StretchDIB(10, 50, 40, 40, -2, -1, 9, 6, rgb);   // clipped to the DIB
         d.StretchDIB(120, 60, -30, 20, 0, 0, 5, 3, rgb);   // mirrored
         d.StretchDIB(10, 100, 20, 20, 0, 0, 3, 2, quad);
         d.StretchDIB(40, 100, 60, 40, 0, 0, 6, 4, pal8);
         d.StretchDIB(110, 100, 21, 9, 0, 1, 7, 2, pal4);
         d.StretchDIB(140, 100, 18, 4, 0, 0, 9, 2, pal1);
         d.StretchDIB(170, 100, 5, 10, 0, 0, 1, 2, bare1);  // no colour table given
         d.StretchDIB(0, 0, 10, 10, 5, 3, 2, 2, rgb);       // outside the DIB: nothing
         d.StretchDIB(0, 0, 0, 10, 0, 0, 5, 3, rgb);        // no width: nothing
       }},
  };
  return cases;
}

// Each call makes a fresh device, so the cases do not influence one another and their order does
// not matter.
std::vector<uint8_t> BytesOf(const BytesCase& C) {
  if (!C.calls) return DrawMetafileScene();
  TN_MetafileDevice d(C.pix, C.size001mm);
  C.calls(d);
  return d.Finish();
}

// Where two byte strings part: the record and its byte offset.
std::string FirstDifference(const std::vector<uint8_t>& Got, const std::vector<uint8_t>& Want) {
  // Stops at the first differing byte or at the end of the shorter string. The strings are the
  // same only if both ended there; a mere prefix is reported with i at the shorter length.
  size_t i = 0;
  while (i < Got.size() && i < Want.size() && Got[i] == Want[i]) ++i;
  if (i == Got.size() && i == Want.size()) return "same";
  std::string where = "past the records";
  // The place is looked up among the records of Want, so a surplus at the end of Got is named
  // "past the records".
  for (const EmfRec& r : EmfRecords(Want))
    if (i >= r.off && i < r.off + r.size) {
      where = p3::Format("%s at %zu, byte %zu of it", U_emr_names(r.type), r.off, i - r.off);
      break;
    }
  return p3::Format("%zu bytes against %zu; first difference at %zu (%s)", Got.size(), Want.size(), i,
                    where.c_str());
}

}  // namespace

// The bytes of call sequences reaching every record the device writes
// (both point widths, every kind of pen, fonts with and without a measure,
// clipping, paths, pictures) equal the recorded metafiles byte for byte
// (P3_UPDATE_GOLDEN=1 records them anew); every record passes libuemf's
// check and the header's counts hold.
TEST_F(MetafileDeviceTest, BytesEqualTheRecordedMetafiles) {
  const std::string dir = std::string(P3_FIXTURES) + "/draw/metafile_records/";
  // Collected over all cases and checked once after the loop, as no single case reaches every
  // kind.
  std::set<uint32_t> kinds;
  for (const BytesCase& c : BytesCases()) {
    const std::vector<uint8_t> b = BytesOf(c);
    const std::vector<EmfRec> recs = EmfRecords(b);
    // Ends the whole test, not just this case, since the checks below would say little about bytes
    // without a single record.
    ASSERT_FALSE(recs.empty()) << c.file;
    size_t end = 0;
    for (const EmfRec& r : recs) {
      EXPECT_NE(U_emf_record_safe(reinterpret_cast<const char*>(b.data() + r.off)), 0)
          << c.file << ": " << U_emr_names(r.type) << " at " << r.off;
      kinds.insert(r.type);
      end = r.off + r.size;
    }
    EXPECT_EQ(end, b.size()) << c.file;
    EXPECT_EQ(U32(&b[48]), b.size()) << c.file;
    EXPECT_EQ(U32(&b[52]), recs.size()) << c.file;
    const std::string path = dir + c.file + ".emf";
    // The file is written and closed before it is opened for reading below. The folder must
    // already exist, as an output stream does not create it.
    if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << path;
    const std::vector<uint8_t> want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Compares through the text of FirstDifference, so a failure names the record and byte instead
    // of printing two whole files.
    EXPECT_EQ(FirstDifference(b, want), "same") << c.file;
  }
  // Every kind of record the device can write is among them.
  const uint32_t every[] = {U_EMR_HEADER, U_EMR_SETMAPMODE, U_EMR_SETPOLYFILLMODE, U_EMR_SETTEXTALIGN,
                            U_EMR_SETBKMODE, U_EMR_SETSTRETCHBLTMODE, U_EMR_SETBKCOLOR, U_EMR_SETTEXTCOLOR,
                            U_EMR_SETWORLDTRANSFORM, U_EMR_EXTCREATEPEN, U_EMR_CREATEBRUSHINDIRECT,
                            U_EMR_EXTCREATEFONTINDIRECTW, U_EMR_SELECTOBJECT, U_EMR_DELETEOBJECT, U_EMR_MOVETOEX,
                            U_EMR_POLYLINE, U_EMR_POLYLINE16, U_EMR_POLYGON, U_EMR_POLYGON16, U_EMR_POLYLINETO,
                            U_EMR_POLYLINETO16, U_EMR_POLYBEZIERTO, U_EMR_POLYBEZIERTO16, U_EMR_RECTANGLE,
                            U_EMR_ROUNDRECT, U_EMR_BEGINPATH, U_EMR_ENDPATH, U_EMR_CLOSEFIGURE, U_EMR_STROKEPATH,
                            U_EMR_FILLPATH, U_EMR_STROKEANDFILLPATH, U_EMR_FILLRGN, U_EMR_EXTSELECTCLIPRGN,
                            U_EMR_EXTTEXTOUTW, U_EMR_STRETCHDIBITS, U_EMR_EOF};
  // Guards the list of cases: if a change to the sequences stops reaching a kind of record, this
  // fails although all bytes still match.
  for (uint32_t k : every) EXPECT_TRUE(kinds.count(k)) << U_emr_names(k);
}

// A picture's record holds the bitmap header with the colour entries it
// implies and then the rows: a header without a count, up to 8 bits a pixel,
// implies a full table (at most one entry a pixel); the bytes after the
// header stand in for it, and where the DIB's bytes end the entries are
// zeros (nothing is read past them).
TEST_F(MetafileDeviceTest, PictureColourTables) {
  // entries is clrUsed when that is given, 0 for 24 and 32 bits, and otherwise the smaller of the
  // full table and the pixel count: 4 x 3 at 8 bits gives 12 rather than 256, 20 x 20 gives 256,
  // 40 x 1 at 4 bits gives 16.
  struct Case {
    int32_t w, h;
    uint16_t bits;
    uint32_t clrUsed;
    uint32_t entries;  // colour entries in the record
  } cases[] = {
      {5, 3, 24, 0, 0},     {3, 2, 32, 0, 0},    {6, 4, 8, 256, 256}, {7, 3, 4, 16, 16}, {9, 2, 1, 2, 2},
      {1, 2, 1, 0, 2},      {1, 2, 4, 0, 2},     {4, 3, 8, 0, 12},    {20, 20, 8, 0, 256}, {40, 1, 4, 0, 16},
      {3, 3, 8, 5, 5},
  };
  for (const Case& c : cases) {
    const PatternDIB dib(c.w, c.h, c.bits, c.clrUsed);
    const std::vector<uint8_t> packed = dib.PackedDIB();
    TN_MetafileDevice d({100, 100}, {2646, 2646});
    d.StretchDIB(0, 0, 2 * c.w, 2 * c.h, 0, 0, c.w, c.h, dib);
    const std::vector<uint8_t> b = d.Finish();
    // Points into b, which lives to the end of the round. The device drew one picture, so there is
    // one such record to find.
    const uint8_t* rec = nullptr;
    for (const EmfRec& r : EmfRecords(b))
      if (r.type == U_EMR_STRETCHDIBITS) {
        rec = b.data() + r.off;
        EXPECT_NE(U_emf_record_safe(reinterpret_cast<const char*>(rec)), 0) << c.bits << " bits";
      }
    ASSERT_NE(rec, nullptr) << c.bits << " bits";
    const std::string what = p3::Format("%dx%d, %d bits, %u used", c.w, c.h, int(c.bits), c.clrUsed);
    const uint32_t offBmi = U32(rec + 48), cbBmi = U32(rec + 52), offBits = U32(rec + 56), cbBits = U32(rec + 60);
    EXPECT_EQ(cbBmi, 40 + 4 * c.entries) << what;
    EXPECT_EQ(offBits, offBmi + cbBmi) << what;
    // Where the rows start in the DIB's own bytes, after the entries it really holds. That differs
    // from the record's cbBmi when the count in the header is 0.
    const size_t bitsOff = 40 + 4 * size_t(c.clrUsed);
    ASSERT_EQ(cbBits, packed.size() - bitsOff) << what;
    // For 4 x 3 at 8 bits the DIB has 40 + 12 = 52 bytes and the record's header part 40 + 4 * 12
    // = 88: bytes 40 to 51 repeat the rows and 52 to 87 must be zero.
    for (uint32_t i = 0; i < cbBmi; ++i)
      ASSERT_EQ(rec[offBmi + i], i < packed.size() ? packed[i] : 0) << what << ", header byte " << i;
    // The rows are stored complete after the header part, even where some of their bytes already
    // stood in for colour entries.
    EXPECT_TRUE(std::equal(packed.begin() + std::ptrdiff_t(bitsOff), packed.end(), rec + offBits)) << what;
    // The record ends with its rows, its size rounded up to a multiple of 4 as EmfRecords
    // requires.
    EXPECT_EQ(U32(rec + 4), (offBits + cbBits + 3) / 4 * 4) << what;
  }
}
