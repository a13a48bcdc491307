// The line highlighting of the vector editing group drawn offscreen: with
// HighlightL 2 the line under the cursor is drawn with the system line
// attributes (a thin dark red line whose first half-segment is thick and
// bright red, small marks at its vertices and a bigger one at its first),
// compared with tests/fixtures/raster/highlighted_line.png within 2 per
// channel (P3_UPDATE_GOLDEN=1 writes the control anew); the picture is also
// left in <build>/artifacts/highlighted-line.png. Plain checks of the same
// picture say what the control must show.
#include <QDir>
#include <QImage>

#include <algorithm>

#include "draw/gui/control_image.h"
#include "vector_edit_fixture.h"

namespace {

// A picture's pixels of one colour (0xRRGGBB).
int CountColour(const QImage& Img, QRgb Colour) {
  int n = 0;
  for (int y = 0; y < Img.height(); ++y)
    for (int x = 0; x < Img.width(); ++x) n += (Img.pixel(x, y) & 0xFFFFFF) == Colour;
  return n;
}

struct HighlightImageTest : VectEditTest {
  // The buffer's pixels around line 2 (the vertical line from (50, 40)
  // through the node (50, 60) to (50, 80)), below the labels (no text in
  // the picture): lines 0 and 1 meet it at the node, the contours' fill
  // lies to the left of its lower half.
  QRect Around() const {
    const TPoint a = Pix({44, 84}), b = Pix({58, 39});
    return QRect(QPoint(std::min(a.X, b.X), std::min(a.Y, b.Y)), QPoint(std::max(a.X, b.X), std::max(a.Y, b.Y)));
  }
  QImage Buffer() const { return static_cast<TN_RasterDevice&>(F->OCanv->Device()).Image().copy(Around()); }
  // The pixel of a user point within the cropped picture.
  QPoint At(TDPoint U) const {
    const TPoint p = Pix(U);
    return QPoint(p.X, p.Y) - Around().topLeft();
  }
};

TEST_F(HighlightImageTest, AHighlightedLineShowsItsDirectionAndVertices) {
  const QRgb bright = 0xFF0000, dark = 0x880000, simple = 0x00DDFF;  // 0xRRGGBB of the BGR pens
  struct Row {
    const char* what;
    int32_t highlightL;
    bool changed;      // the picture differs from the one before the cursor came
    bool brightFirst;  // the first half-segment in the bright thick pen
    bool simplePen;
  };
  const Row rows[] = {
      {"not drawn", 0, false, false, false},
      {"the simple pen", 1, true, false, true},
      {"the line attributes", 2, true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    F->RedrawAllAndShow();
    Edit(mLines, 0);
    N_HighLineParams.HighlightL = r.highlightL;
    N_HighLineParams.HighlightSV = 0;  // neither the found segment nor the found vertex
    const QImage before = Buffer();
    EXPECT_EQ(CountColour(before, bright), 0);
    // The cursor on the line's second segment, away from its vertices.
    Move({50, 70});
    const QImage img = Buffer();
    EXPECT_EQ(img != before, r.changed);
    EXPECT_EQ(CountColour(img, simple) > 0, r.simplePen);
    const int brightPixels = CountColour(img, bright);
    EXPECT_EQ(brightPixels > 0, r.brightFirst);
    if (r.highlightL != 2) continue;
    // Thick and bright from the first vertex to the middle of the first
    // segment only (the thin dark line drawn over its middle), none on the
    // rest.
    const QPoint q = At({50, 43});
    EXPECT_EQ(img.pixel(q) & 0xFFFFFF, dark);
    for (int dx : {-1, 1}) EXPECT_EQ(img.pixel(q.x() + dx, q.y()) & 0xFFFFFF, bright) << dx;
    EXPECT_NE(img.pixel(q.x() + 2, q.y()) & 0xFFFFFF, bright);
    EXPECT_NE(img.pixel(At({50, 53}) + QPoint(1, 0)) & 0xFFFFFF, bright);  // past the half
    EXPECT_EQ(img.pixel(At({50, 55})) & 0xFFFFFF, dark);
    EXPECT_EQ(img.pixel(At({50, 70})) & 0xFFFFFF, dark);
    EXPECT_NE(img.pixel(At({50, 55}) + QPoint(1, 0)) & 0xFFFFFF, dark);
    // Vertex marks: a small one at the node and the last vertex, wider
    // than the line.
    for (TDPoint v : {TDPoint{50, 60}, TDPoint{50, 80}}) {
      EXPECT_EQ(img.pixel(At(v) + QPoint(1, 0)) & 0xFFFFFF, dark) << v;
      EXPECT_EQ(img.pixel(At(v) + QPoint(-1, 0)) & 0xFFFFFF, dark) << v;
    }
    QDir().mkpath(P3_ARTIFACTS_DIR);
    img.save(QString(P3_ARTIFACTS_DIR) + "/highlighted-line.png");
    p3test::ExpectControlImage(img, "raster/highlighted_line.png", "highlighted-line", 2, 0.0);
  }
}

}  // namespace
