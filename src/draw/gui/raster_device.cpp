// The raster device on QImage. Indexed and one-bit rasters, on which QPainter
// cannot draw, are drawn through a 32-bit copy mapped back to the nearest
// table entry. One-pixel solid lines follow the platform's rule (the last
// point's pixel left out) with a line stepper of their own.
#include "draw/gui/raster_device.h"

#include <utility>

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "base/colors.h"
#include "draw/hooks.h"
#include "geo/gui/path_replay.h"
#include "platform/exceptions.h"
#include "platform/text.h"

namespace {

// Draws figures, text and saved pixel blocks on a QImage that the device owns or borrows. Most
// drawing methods open a Paint, which supplies a prepared QPainter or, for pixels written by hand,
// just the target image; when it goes out of scope, an indexed raster receives its 32-bit work
// copy back. The device's own raster keeps one painter open between calls, so code that reads or
// replaces its pixels ends that painter first. Colours arrive with red in the lowest byte, while
// QRgb has blue there.
QColor ToQColor(int32_t C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

QString ToQ(std::string_view S) {
  const std::u16string u = p3::Cp1251ToUtf16(S);
  return QString::fromStdU16String(u);
}

// Nearest entry of the table (squared distance in RGB).
int NearestIndex(const QList<QRgb>& Table, QRgb C) {
  int best = 0;
  int64_t bd = INT64_MAX;
  for (int i = 0; i < Table.size(); ++i) {
    const int dr = qRed(Table[i]) - qRed(C), dg = qGreen(Table[i]) - qGreen(C), db = qBlue(Table[i]) - qBlue(C);
    const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
    // The strict comparison lets the first of equally near entries win. With a black and white
    // table, grey 127 is 48387 from black and 49152 from white, so it turns black.
    if (d < bd) {
      bd = d;
      best = i;
    }
  }
  return best;
}

// Walks the whole raster whatever was drawn, so the memo searches the table once per distinct
// colour, and a pixel is written just when its index changes.
void MapBack(const QImage& Work, QImage& Img) {
  const QList<QRgb> table = Img.colorTable();
  std::unordered_map<QRgb, int> memo;
  for (int y = 0; y < Img.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(Work.constScanLine(y));
    for (int x = 0; x < Img.width(); ++x) {
      // The top byte is forced to 0xFF so that equal colours share one memo key.
      const QRgb c = src[x] | 0xFF000000u;
      auto it = memo.find(c);
      if (it == memo.end()) it = memo.emplace(c, NearestIndex(table, c)).first;
      if (Img.pixelIndex(x, y) != it->second) Img.setPixel(x, y, uint(it->second));
    }
  }
}

// Copies the inclusive rectangle R of Src to the same place in Dst (same
// size and format), clipped to the raster.
void CopyRect(QImage& Dst, const QImage& Src, QRect R) {
  R = R.intersected(Src.rect());
  if (R.isEmpty()) return;
  const int depth = Src.depth();
  if (depth >= 8) {
    const int bpp = depth / 8;
    for (int y = R.top(); y <= R.bottom(); ++y)
      std::memcpy(Dst.scanLine(y) + R.left() * bpp, Src.constScanLine(y) + R.left() * bpp, size_t(R.width() * bpp));
    return;
  }
  // Pixels of one bit share bytes, so they are moved one by one as indexes.
  for (int y = R.top(); y <= R.bottom(); ++y)
    for (int x = R.left(); x <= R.right(); ++x) Dst.setPixel(x, y, uint(Src.pixelIndex(x, y)));
}

// The platform's line: from A toward B, B's pixel left out.
template <class Put>
void StepLine(TPoint A, TPoint B, const QRect& Box, Put put) {
  // Taken in 64 bits, as the distance between two int32 coordinates can exceed int32.
  const int64_t dx = std::llabs(int64_t(B.X) - A.X), dy = std::llabs(int64_t(B.Y) - A.Y);
  // The single pixel of a zero-length line is its end point, which is left out.
  if (dx == 0 && dy == 0) return;
  // A line whose bounding box misses Box is dropped here; any other is stepped in full and tested
  // pixel by pixel.
  if (std::max(A.X, B.X) < Box.left() || std::min(A.X, B.X) > Box.right() || std::max(A.Y, B.Y) < Box.top() ||
      std::min(A.Y, B.Y) > Box.bottom())
    return;
  const int sx = B.X > A.X ? 1 : -1, sy = B.Y > A.Y ? 1 : -1;
  int64_t x = A.X, y = A.Y;
  if (dx >= dy) {
    // The error term decides when the minor axis moves. From (0,0) to (4,2) it starts at 0 and the
    // pixels are (0,0), (1,0), (2,1) and (3,1).
    int64_t err = 2 * dy - dx;
    for (int64_t i = 0; i < dx; ++i) {
      if (x >= Box.left() && x <= Box.right() && y >= Box.top() && y <= Box.bottom()) put(int(x), int(y));
      if (err > 0) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    // The same stepping with the axes exchanged, for lines steeper than 45 degrees.
    int64_t err = 2 * dx - dy;
    for (int64_t i = 0; i < dy; ++i) {
      if (x >= Box.left() && x <= Box.right() && y >= Box.top() && y <= Box.bottom()) put(int(x), int(y));
      if (err > 0) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += sy;
    }
  }
}

}  // namespace

QImage::Format N_QImageFormat(uint8_t PixFmt) {
  switch (PixFmt) {
    case pf1bit: return QImage::Format_Mono;
    // QImage has no 4-bit format, so such a raster holds one index per byte.
    case pf4bit:
    case pf8bit: return QImage::Format_Indexed8;
    case pf16bit: return QImage::Format_RGB16;
    case pf24bit: return QImage::Format_BGR888;
    case pf32bit: return QImage::Format_RGB32;
  }
  P3_ASSERT(false, "Bad PixFmt");
  return QImage::Format_Invalid;
}

// Exchanges the red and blue bytes and sets full alpha: 0x00332211 becomes 0xFF112233.
uint32_t N_ColorRefToArgb(int32_t C) { return 0xFF000000u | uint32_t(C & 0xFF) << 16 | uint32_t(C & 0xFF00) | uint32_t(C >> 16 & 0xFF); }

void N_CopyPixRect(QImage& Dst, TPoint D, const QImage& Src, const TRect& R) {
  QRect s(QPoint(R.Left, R.Top), QPoint(R.Right, R.Bottom));
  const QPoint shift(D.X - R.Left, D.Y - R.Top);
  // Clips against both images, with the destination's bounds moved into source coordinates. For R
  // from column 10 to 19 and D.X = -3 the shift is -13, so columns 13 to 19 land on 0 to 6.
  s = s.intersected(Src.rect()).intersected(Dst.rect().translated(-shift));
  if (s.isEmpty()) return;
  if (Src.format() == Dst.format() && Src.depth() >= 8) {
    const int bpp = Src.depth() / 8;
    for (int y = s.top(); y <= s.bottom(); ++y)
      std::memcpy(Dst.scanLine(y + shift.y()) + (s.left() + shift.x()) * bpp, Src.constScanLine(y) + s.left() * bpp,
                  size_t(s.width() * bpp));
    return;
  }
  // For an indexed target setPixel expects an index, so the source's indexes pass through
  // unchanged; Src must then be indexed too and use the same table.
  const bool indexed = Dst.depth() < 8 || Dst.format() == QImage::Format_Indexed8;
  for (int y = s.top(); y <= s.bottom(); ++y)
    for (int x = s.left(); x <= s.right(); ++x)
      Dst.setPixel(x + shift.x(), y + shift.y(), indexed ? uint(Src.pixelIndex(x, y)) : Src.pixel(x, y));
}

// Moves the first N rectangles by one common offset; Rects must hold at least N, and each
// rectangle is clipped on its own.
void N_CopyPixRects(QImage& Dst, const QImage& Src, const TN_IRArray& Rects, int32_t N, int32_t DX, int32_t DY) {
  for (int32_t i = 0; i < N; ++i) {
    const TRect& r = Rects[i];
    N_CopyPixRect(Dst, {r.Left + DX, r.Top + DY}, Src, r);
  }
}

void N_StretchPixRect(QImage& Dst, const TRect& DR, const QImage& Src, const TRect& SR) {
  const int dw = DR.Right - DR.Left + 1, dh = DR.Bottom - DR.Top + 1;
  const int sw = SR.Right - SR.Left + 1, sh = SR.Bottom - SR.Top + 1;
  // Equal sizes need no scaling and keep their exact pixels. The scaling way below needs a Dst on
  // which QPainter can draw, so not an indexed or one-bit image.
  if (dw == sw && dh == sh) {
    N_CopyPixRect(Dst, {DR.Left, DR.Top}, Src, SR);
    return;
  }
  QPainter p(&Dst);
  // Replaces the target pixels instead of blending with them.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRect(DR.Left, DR.Top, dw, dh), Src, QRect(SR.Left, SR.Top, sw, sh));
}

void N_DrawPixelsGrid(QPainter& P, const TRect& R, int32_t X0, int32_t Y0, int32_t StepX, int32_t StepY) {
  if (StepX <= 0 || StepY <= 0) return;
  P.save();
  P.setRenderHint(QPainter::Antialiasing, false);
  // Width 0 is Qt's one-pixel pen at any scale. With the opaque background the gaps between the
  // white dots turn black, so the grid shows on light and dark pictures.
  QPen pen(Qt::white, 0, Qt::DotLine);
  pen.setCapStyle(Qt::FlatCap);
  P.setPen(pen);
  P.setBackgroundMode(Qt::OpaqueMode);
  P.setBackground(Qt::black);
  const double w = double(R.Right - R.Left + 1), h = double(R.Bottom - R.Top + 1);
  const int nx = int(std::floor(w / StepX));
  const int ny = int(std::nearbyint(h / StepY));  // half-way to even, as the grid always was
  // A flat cap leaves out the end point, as a line to (x, y) does.
  for (int i = 0; i < nx; ++i) {
    const int x = X0 + StepX * i;
    P.drawLine(x, R.Top, x, R.Bottom);
  }
  for (int j = 0; j < ny; ++j) {
    const int y = Y0 + StepY * j;
    P.drawLine(R.Left, y, R.Right, y);
  }
  P.restore();
}

void N_UseRasterCanvasDevice() {
  // Where Arial is not installed, requests for it resolve to the bundled family.
  QFont::insertSubstitution("Arial", N_BundledFontFamily);
  auto h = N_CanvasDeviceHooks();
  h.NewDevice = []() -> std::unique_ptr<TN_CanvasDevice> { return std::make_unique<TN_RasterDevice>(); };
  N_SetCanvasDeviceHooks(h);
}

// A QPainter on the raster (on a 32-bit copy for indexed rasters, mapped back
// when it ends), without antialiasing, with the clip and world transform.
class TN_RasterDevice::Paint {
public:
  // Without a painter the caller writes Target's pixels itself.
  explicit Paint(TN_RasterDevice& D, bool Transform = true, bool Painter = true) : d_(D) {
    QImage& img = *d_.img_;
    indexed_ = img.format() == QImage::Format_Mono || img.format() == QImage::Format_Indexed8;
    // The kept painter ends before the raster is converted or written directly, so that its
    // drawing is complete in the pixels.
    if (!Painter || indexed_) d_.EndPaint();
    if (indexed_) work_ = img.convertToFormat(QImage::Format_RGB32);
    Target = indexed_ ? &work_ : &img;
    if (!Painter) return;
    if (!indexed_ && d_.img_ == &d_.own_) {
      // The device's own raster keeps one painter between calls; each call
      // works on a saved state.
      P = &d_.ActivePainter();
      P->save();
      saved_ = true;
      // Done after the save, so the restore in the destructor brings the transform back for the
      // next call.
      if (!Transform) P->resetTransform();
      return;
    }
    // A borrowed raster or a work copy gets a painter that lives no longer than this Paint.
    own_.begin(Target);
    P = &own_;
    d_.SetUp(*P);
    if (!Transform) P->resetTransform();
  }
  // The painter has to end before MapBack reads the work copy. Changes made to the kept painter,
  // such as pen or font, are undone by the restore.
  ~Paint() {
    if (saved_) P->restore();
    if (own_.isActive()) own_.end();
    if (indexed_) MapBack(work_, *d_.img_);
  }
  // Stays null when the Paint was made without a painter.
  QPainter* P = nullptr;
  // The image to write to: the raster itself, or the 32-bit copy of an indexed one.
  QImage* Target;

private:
  TN_RasterDevice& d_;
  bool indexed_ = false, saved_ = false;
  QPainter own_;
  QImage work_;
};

void TN_RasterDevice::SetUp(QPainter& P) const {
  P.setRenderHint(QPainter::Antialiasing, false);
  P.setRenderHint(QPainter::TextAntialiasing, false);
  if (clipped_)
    P.setClipRect(ClipBox());
  else
    P.setClipping(false);
  const XFORM& x = xform_;
  if (!(x == XFORM{}))
    P.setWorldTransform(QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy));
  else
    P.resetTransform();
}

// Opens the kept painter at first use and sets it up again when its state was marked stale, which
// spares that work for a run of figures under one clip.
QPainter& TN_RasterDevice::ActivePainter() {
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(img_);
    stateDirty_ = true;
  }
  if (stateDirty_) {
    SetUp(*painter_);
    stateDirty_ = false;
  }
  return *painter_;
}

// Completes pending drawing and lets go of the image; harmless when no painter is open. The next
// ActivePainter call opens a new one.
void TN_RasterDevice::EndPaint() const {
  if (!painter_) return;
  painter_->end();
  painter_.reset();
}

QImage& TN_RasterDevice::Image() {
  // The caller gets the raster with all drawing completed and may write to it.
  EndPaint();
  return *img_;
}

QColor TN_RasterDevice::Q(int32_t C) const {
  if (img_->format() != QImage::Format_RGB16) return ToQColor(C);
  // The system's own 5-6-5 rounding, widened so that Qt's truncation to
  // 5-6-5 keeps its fields.
  const uint16_t w = N_ColorTo16Bit(C);
  // Red lies in the low five bits of this word. Repeating the top bits fills each byte: field 17
  // becomes 136 | 4 = 140, and 140 >> 3 is 17 again.
  const int r = w & 0x1F, g = (w >> 5) & 0x3F, b = w >> 11;
  return QColor(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
}

TN_RasterDevice::TN_RasterDevice() : img_(&own_) {}
// Target is borrowed, so it must outlive the device; SetRaster assigns the new image into it.
TN_RasterDevice::TN_RasterDevice(QImage* Target) : img_(Target) {}
TN_RasterDevice::~TN_RasterDevice() { EndPaint(); }

void TN_RasterDevice::SetRaster(int32_t Width, int32_t Height, uint8_t PixFmt) {
  EndPaint();
  QImage img(Width, Height, N_QImageFormat(PixFmt));
  P3_ASSERT(!img.isNull(), "Bad HMDS");
  if (PixFmt == pf1bit) img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  if (PixFmt == pf4bit || PixFmt == pf8bit) {
    QList<QRgb> t;
    const int n = PixFmt == pf4bit ? 16 : 256;
    // A grey ramp from black to white, in steps of 17 for 16 entries and of 1 for 256.
    for (int i = 0; i < n; ++i) t.push_back(qRgb(i * 255 / (n - 1), i * 255 / (n - 1), i * 255 / (n - 1)));
    img.setColorTable(t);
  }
  img.fill(0);
  *img_ = img;
  // An existing buffer follows the new size and format, because CopyRaster relies on both rasters
  // matching.
  if (!buf_.isNull()) {
    buf_ = img.copy();
    P3_ASSERT(!buf_.isNull(), "Bad HBDS");
  }
}

// A new buffer starts as a copy of the raster, while an existing one is kept with its contents.
// False means there is no raster yet or the copy failed.
bool TN_RasterDevice::MakeBuffer() {
  EndPaint();
  if (img_->isNull()) return false;
  if (buf_.isNull()) buf_ = img_->copy();
  return !buf_.isNull();
}

void TN_RasterDevice::CopyRaster(bool MainToBuffer, const TRect* R) {
  EndPaint();
  if (buf_.isNull()) return;
  QImage& dst = MainToBuffer ? buf_ : *img_;
  const QImage& src = MainToBuffer ? *img_ : buf_;
  if (!R) {
    // A deep copy, so the two rasters do not share pixel data afterwards.
    dst = src.copy();
    return;
  }
  CopyRect(dst, src, QRect(QPoint(R->Left, R->Top), QPoint(R->Right, R->Bottom)));
}

void TN_RasterDevice::SetClipRect(const TRect* R) {
  // The kept painter takes over the new clip at its next use.
  stateDirty_ = true;
  clipped_ = R != nullptr;
  if (R) clip_ = *R;
}

QRect TN_RasterDevice::ClipBox() const {
  QRect box = img_->rect();
  if (clipped_) {
    // Edges near the int32 limits are pulled in to half the range before they enter a QRect; the
    // raster lies well inside, so the intersection is the same.
    const int64_t l = std::max<int64_t>(clip_.Left, INT32_MIN / 2), t = std::max<int64_t>(clip_.Top, INT32_MIN / 2);
    const int64_t r = std::min<int64_t>(clip_.Right, INT32_MAX / 2), b = std::min<int64_t>(clip_.Bottom, INT32_MAX / 2);
    box = box.intersected(QRect(QPoint(int(l), int(t)), QPoint(int(r), int(b))));
  }
  return box;
}

// True for the lines that the device steps itself. The transform must be the identity, because
// Line takes its points as raster pixels.
bool TN_RasterDevice::Cosmetic() const {
  return pen_.Color != -1 && pen_.Width <= 1 && pen_.Dashes.empty() && (pen_.Style & PS_STYLE_MASK) == PS_SOLID &&
         xform_ == XFORM{};
}

void TN_RasterDevice::Line(QImage& img, TPoint A, TPoint B, uint32_t Argb) {
  // No painter is involved here, so the clip is applied by the stepper.
  const QRect box = ClipBox();
  if (rop_ == N_rop2Xor) {
    // Without the top byte the XOR touches colour alone. Applied twice it restores the pixel:
    // 0x123456 with 0xFFFFFF gives 0xEDCBA9, and once more 0x123456.
    const uint32_t x = Argb & 0xFFFFFFu;
    switch (img.format()) {
      case QImage::Format_RGB32:
      case QImage::Format_ARGB32:
        StepLine(A, B, box, [&](int px, int py) { reinterpret_cast<uint32_t*>(img.scanLine(py))[px] ^= x; });
        return;
      case QImage::Format_BGR888:
        StepLine(A, B, box, [&](int px, int py) {
          uint8_t* p = img.scanLine(py) + 3 * px;
          p[0] ^= uint8_t(x);
          p[1] ^= uint8_t(x >> 8);
          p[2] ^= uint8_t(x >> 16);
        });
        return;
      default:
        StepLine(A, B, box, [&](int px, int py) { img.setPixel(px, py, img.pixel(px, py) ^ x); });
        return;
    }
  }
  switch (img.format()) {
    case QImage::Format_RGB32:
      StepLine(A, B, box, [&](int x, int y) { reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = Argb; });
      return;
    case QImage::Format_BGR888: {
      const uint8_t r = uint8_t(Argb >> 16), g = uint8_t(Argb >> 8), b = uint8_t(Argb);
      StepLine(A, B, box, [&](int x, int y) {
        uint8_t* p = img.scanLine(y) + 3 * x;
        p[0] = b;  // blue first, as in a DIB
        p[1] = g;
        p[2] = r;
      });
      return;
    }
    default:
      StepLine(A, B, box, [&](int x, int y) { img.setPixel(x, y, Argb); });
  }
}

namespace {

QPen MakeQPen(const TN_DevPen& Pen, const QColor& Color) {
  // Colour -1 means no pen.
  if (Pen.Color == -1) return QPen(Qt::NoPen);
  QPen p(Color, std::max(1, Pen.Width));
  switch (Pen.Style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: p.setCapStyle(Qt::SquareCap); break;
    case PS_ENDCAP_FLAT: p.setCapStyle(Qt::FlatCap); break;
    default: p.setCapStyle(Qt::RoundCap);
  }
  switch (Pen.Style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: p.setJoinStyle(Qt::BevelJoin); break;
    case PS_JOIN_MITER: p.setJoinStyle(Qt::MiterJoin); break;
    default: p.setJoinStyle(Qt::RoundJoin);
  }
  if (!Pen.Dashes.empty()) {
    // Pixels here; QPen counts pen widths.
    QList<qreal> d;
    const qreal w = std::max(1, Pen.Width);
    // With a pen 2 wide, dashes of 6 and 4 pixels become 3 and 2. A dash of zero counts as one
    // pixel.
    for (int32_t v : Pen.Dashes) d.push_back(std::max(1, v) / w);
    // QPen wants pairs of dash and gap, so an odd list is repeated: 6, 2, 3 becomes 6, 2, 3, 6, 2,
    // 3.
    if (d.size() % 2) d.append(d);
    p.setDashPattern(d);
  }
  return p;
}


}  // namespace

void TN_RasterDevice::Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) {
  // R and B normally lie one past the last pixel; with advanced_ set they belong to the figure.
  const int32_t r = advanced_ ? R : R - 1, b = advanced_ ? B : B - 1;
  if (r < L || b < T) return;
  Paint pt(*this);
  if (brush_ != -1) pt.P->fillRect(QRect(QPoint(L, T), QPoint(r, b)), Q(brush_));
  if (pen_.Color == -1) return;
  // The frame: bands of the pen's width centred on the edge pixels.
  const int32_t w = std::max(1, pen_.Width), lo = w / 2;
  const QColor c = Q(pen_.Color);
  // Outer corners of the frame. A pen 3 wide has lo = 1, so with L = 10 and r = 20 the left band
  // covers 9 to 11 and the right one 19 to 21.
  const int32_t l0 = L - lo, t0 = T - lo, r1 = r - lo + w - 1, b1 = b - lo + w - 1;
  pt.P->fillRect(QRect(QPoint(l0, t0), QPoint(r1, t0 + w - 1)), c);
  pt.P->fillRect(QRect(QPoint(l0, b1 - w + 1), QPoint(r1, b1)), c);
  pt.P->fillRect(QRect(QPoint(l0, t0), QPoint(l0 + w - 1, b1)), c);
  pt.P->fillRect(QRect(QPoint(r1 - w + 1, t0), QPoint(r1, b1)), c);
}

void TN_RasterDevice::FillRect(const TRect& R, int32_t Color) {
  // -2 stands for the current brush. A brush of -1 then fails the next test, so nothing is
  // painted.
  if (Color == -2) Color = brush_;
  if (Color < 0 || R.Right <= R.Left || R.Bottom <= R.Top) return;
  // The rectangle is in logical units: a world transform applies, as to
  // every other figure (a turned or mirrored component's panel fill).
  Paint pt(*this);
  // Right and Bottom are exclusive: 0 to 10 fills ten columns.
  pt.P->fillRect(QRect(QPoint(R.Left, R.Top), QPoint(R.Right - 1, R.Bottom - 1)), Q(Color));
}

void TN_RasterDevice::RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) {
  const int32_t r = advanced_ ? R : R - 1, b = advanced_ ? B : B - 1;
  if (r < L || b < T) return;
  Paint pt(*this);
  pt.P->setPen(MakeQPen(pen_, Q(pen_.Color)));
  pt.P->setBrush((brush_ == -1 ? QBrush(Qt::NoBrush) : QBrush(Q(brush_))));
  // The extent is r - L without + 1, as the outline runs through the edge pixels themselves. W and
  // H are full corner diameters and Qt takes radii, so 8 becomes 4.
  pt.P->drawRoundedRect(QRectF(L, T, r - L, b - T), W / 2.0, H / 2.0);
}

// Draws the figure on a transparent layer, then XORs each covered pixel into the target once, so
// overlapping parts of one figure do not cancel out. On a direct-colour raster the same figure
// drawn again restores the pixels.
void TN_RasterDevice::XorPaint(const std::function<void(QPainter&)>& Draw) {
  Paint pt(*this, true, false);
  QImage& T = *pt.Target;
  QImage layer(T.size(), QImage::Format_ARGB32);
  layer.fill(0);
  {
    QPainter lp(&layer);
    // The layer is as large as the target and gets the same clip and transform, so the pixels
    // correspond one to one.
    SetUp(lp);
    Draw(lp);
  }
  for (int y = 0; y < T.height(); ++y) {
    const auto* l = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    for (int x = 0; x < T.width(); ++x) {
      if (qAlpha(l[x]) == 0) continue;
      const uint32_t v = l[x] & 0xFFFFFFu;
      switch (T.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
          reinterpret_cast<uint32_t*>(T.scanLine(y))[x] ^= v;
          break;
        case QImage::Format_BGR888: {
          uint8_t* p = T.scanLine(y) + 3 * x;
          p[0] ^= uint8_t(v);
          p[1] ^= uint8_t(v >> 8);
          p[2] ^= uint8_t(v >> 16);
          break;
        }
        default:
          T.setPixel(x, y, T.pixel(x, y) ^ v);
      }
    }
  }
}

void TN_RasterDevice::Polyline(const TPoint* P, int32_t N) {
  if (N < 2 || pen_.Color == -1) return;
  // Wide, dashed or transformed lines need the layer for XOR; plain one-pixel lines go on to Line,
  // which does its own XOR.
  if (rop_ == N_rop2Xor && !Cosmetic()) {
    XorPaint([&](QPainter& p) {
      p.setPen(MakeQPen(pen_, Q(pen_.Color)));
      std::vector<QPoint> q(static_cast<size_t>(N));
      for (int32_t i = 0; i < N; ++i) q[size_t(i)] = QPoint(P[i].X, P[i].Y);
      p.drawPolyline(q.data(), N);
    });
    return;
  }
  if (Cosmetic()) {
    Paint pt(*this, false, false);
    const uint32_t argb = Q(pen_.Color).rgb();
    // Each segment omits its end and the next one starts there, so a joint is drawn once, which
    // matters under XOR. The last point of the whole line stays undrawn.
    for (int32_t i = 0; i + 1 < N; ++i) Line(*pt.Target, P[i], P[i + 1], argb);
    return;
  }
  Paint pt(*this);
  pt.P->setPen(MakeQPen(pen_, Q(pen_.Color)));
  // qpts_ keeps its storage between calls, which saves an allocation per line.
  qpts_.resize(static_cast<size_t>(N));
  for (int32_t i = 0; i < N; ++i) qpts_[size_t(i)] = QPoint(P[i].X, P[i].Y);
  pt.P->drawPolyline(qpts_.data(), N);
}

void TN_RasterDevice::Polygon(const TPoint* P, int32_t N) {
  if (N < 2) return;
  std::vector<QPoint> q(static_cast<size_t>(N));
  for (int32_t i = 0; i < N; ++i) q[size_t(i)] = QPoint(P[i].X, P[i].Y);
  if (rop_ == N_rop2Xor) {
    // Fill and outline share one layer, so the outline replaces the fill beneath it before the
    // XOR.
    XorPaint([&](QPainter& p) {
      p.setPen(pen_.Color == -1 ? QPen(Qt::NoPen) : MakeQPen(pen_, Q(pen_.Color)));
      p.setBrush(brush_ == -1 ? QBrush(Qt::NoBrush) : QBrush(Q(brush_)));
      p.drawPolygon(q.data(), N, Qt::OddEvenFill);
    });
    return;
  }
  {
    // This Paint has to be gone before Polyline opens its own. On an indexed raster, its MapBack
    // would otherwise come last and wipe out the outline.
    Paint pt(*this);
    if (brush_ != -1) {
      pt.P->setPen(Qt::NoPen);
      pt.P->setBrush((brush_ == -1 ? QBrush(Qt::NoBrush) : QBrush(Q(brush_))));
      pt.P->drawPolygon(q.data(), N, Qt::OddEvenFill);
    }
    if (pen_.Color != -1 && !Cosmetic()) {
      pt.P->setPen(MakeQPen(pen_, Q(pen_.Color)));
      pt.P->setBrush(Qt::NoBrush);
      pt.P->drawPolygon(q.data(), N, Qt::OddEvenFill);
    }
  }
  if (Cosmetic()) {
    std::vector<TPoint> ring(P, P + N);
    // Repeating the first point closes the ring, and each corner is drawn as the start of a
    // segment.
    ring.push_back(P[0]);
    Polyline(ring.data(), N + 1);
  }
}

void TN_RasterDevice::DrawPath(const p3::PathRecorder& Path, bool Stroke, bool Fill) {
  QPainterPath path = N_PathToQPainterPath(Path);
  // Under the odd-even rule an area enclosed twice stays empty, so a contour inside another cuts a
  // hole.
  path.setFillRule(Qt::OddEvenFill);
  if (rop_ == N_rop2Xor) {
    XorPaint([&](QPainter& p) {
      p.setPen(Stroke ? MakeQPen(pen_, Q(pen_.Color)) : QPen(Qt::NoPen));
      p.setBrush(Fill ? (brush_ == -1 ? QBrush(Qt::NoBrush) : QBrush(Q(brush_))) : QBrush(Qt::NoBrush));
      p.drawPath(path);
    });
    return;
  }
  Paint pt(*this);
  pt.P->setPen(Stroke ? MakeQPen(pen_, Q(pen_.Color)) : QPen(Qt::NoPen));
  pt.P->setBrush(Fill ? (brush_ == -1 ? QBrush(Qt::NoBrush) : QBrush(Q(brush_))) : QBrush(Qt::NoBrush));
  pt.P->drawPath(path);
}

void TN_RasterDevice::StretchDIB(int32_t DX, int32_t DY, int32_t DW, int32_t DH, int32_t SX, int32_t SY, int32_t SW,
                                 int32_t SH, const TN_DIBBase& DIB) {
  const auto* src = dynamic_cast<const TN_QImageSource*>(&DIB);
  // A DIB that offers no QImage is not drawn, and neither is an empty source or destination.
  if (!src || SW <= 0 || SH <= 0 || DW == 0 || DH == 0) return;
  const QImage& img = src->SourceImage();
  // The source is clipped to the DIB; the destination follows in proportion.
  const double fx = double(DW) / SW, fy = double(DH) / SH;
  const double sx0 = std::max<double>(SX, 0), sy0 = std::max<double>(SY, 0);
  const double sx1 = std::min<double>(double(SX) + SW, img.width()), sy1 = std::min<double>(double(SY) + SH, img.height());
  if (sx1 <= sx0 || sy1 <= sy0) return;
  const QRectF s(sx0, sy0, sx1 - sx0, sy1 - sy0);
  // With SX = -10, SW = 100 and DW = 200 the factor is 2: the source starts at 0, and the
  // destination moves 20 to the right and is 180 wide, given an image of at least 90 columns.
  const QRectF d(DX + (sx0 - SX) * fx, DY + (sy0 - SY) * fy, (sx1 - sx0) * fx, (sy1 - sy0) * fy);
  Paint pt(*this);
  // Pictures at their own size are drawn without smoothing and stay sharp; the tolerance absorbs
  // rounding in the factors.
  const bool scaled = std::fabs(fx - 1) > 1e-9 || std::fabs(fy - 1) > 1e-9;
  pt.P->setRenderHint(QPainter::SmoothPixmapTransform, scaled);
  pt.P->drawImage(d, img, s);
}

QFont TN_RasterDevice::MakeQFont(const LOGFONT& F) const {
  // Text is drawn antialiased: without it the hinted bold of the bundled
  // font keeps the 1-pixel stems of the regular weight at 11-12 px, and
  // bold labels and headers would read as regular.
  QFont f(ToQ(F.lfFaceName));
  f.setStyleStrategy(QFont::PreferAntialias);
  // Without kerning a character's advance does not depend on its neighbour, so text drawn in
  // pieces keeps its width.
  f.setKerning(false);
  // Used when lfHeight is 0; a negative height below is the character height in pixels.
  int px = 16;
  if (F.lfHeight < 0) {
    px = -F.lfHeight;
  } else if (F.lfHeight > 0) {
    // A cell height: the character height is its share of ascent + descent.
    QFont probe = f;
    // A large probe keeps rounding small. If ascent and descent add up to 1150 at 1000 pixels, a
    // cell height of 23 gives 20.
    probe.setPixelSize(1000);
    const QFontMetricsF m(probe);
    px = std::max(1, int(std::lround(F.lfHeight * 1000.0 / (m.ascent() + m.descent()))));
  }
  f.setPixelSize(px);
  // A weight of 0 leaves Qt's default; others are held to the range that QFont accepts.
  if (F.lfWeight > 0) f.setWeight(QFont::Weight(std::clamp(int(F.lfWeight), 1, 1000)));
  f.setItalic(F.lfItalic != 0);
  f.setUnderline(F.lfUnderline != 0);
  f.setStrikeOut(F.lfStrikeOut != 0);
  f.setLetterSpacing(QFont::AbsoluteSpacing, charExtra_);
  return f;
}

int32_t TN_RasterDevice::CreateFont(const LOGFONT& F) { return fonts_.Create(F); }
int32_t TN_RasterDevice::SelectFont(int32_t H) { return fonts_.Select(H); }
bool TN_RasterDevice::DeleteFont(int32_t H) { return fonts_.Delete(H); }
bool TN_RasterDevice::GetFont(int32_t H, LOGFONT& F) const { return fonts_.Get(H, F); }

TN_TextMeasure N_RasterTextMeasure() {
  // Copies of the returned function share this device. Measuring needs no raster, so none is set.
  auto dev = std::make_shared<TN_RasterDevice>();
  return [dev](const LOGFONT& F, std::string_view Text) {
    const int32_t h = dev->CreateFont(F);
    dev->SelectFont(h);
    const TPoint e = dev->TextExtent(Text);
    // The font is deselected before its deletion, so the device does not keep a deleted handle
    // selected.
    dev->SelectFont(0);
    dev->DeleteFont(h);
    return e;
  };
}

const QFontMetrics& TN_RasterDevice::SelectedMetrics() {
  const int32_t h = fonts_.Selected();
  // The metrics are kept for repeated measuring and built anew when the selected handle or the
  // character spacing changes.
  if (!metrics_ || metricsFont_ != h || metricsExtra_ != charExtra_) {
    LOGFONT lf;
    GetFont(h, lf);
    metrics_ = std::make_unique<QFontMetrics>(MakeQFont(lf));
    metricsFont_ = h;
    metricsExtra_ = charExtra_;
  }
  return *metrics_;
}

TPoint TN_RasterDevice::TextExtent(std::string_view Text) {
  const QFontMetrics& m = SelectedMetrics();
  // The width is the advance of the text, not the extent of its ink, and leaves out the
  // justification that TextOut adds. The height has no line gap.
  return {m.horizontalAdvance(ToQ(Text)), m.ascent() + m.descent()};
}

void TN_RasterDevice::FontAscDesc(int32_t& Ascent, int32_t& Descent) {
  const QFontMetrics& m = SelectedMetrics();
  Ascent = m.ascent();
  Descent = m.descent();
}

void TN_RasterDevice::TextOut(int32_t X, int32_t Y, std::string_view Text) {
  if (Text.empty()) return;
  LOGFONT lf;
  GetFont(fonts_.Selected(), lf);
  const QFont f = MakeQFont(lf);
  const QFontMetrics m(f);
  const QString s = ToQ(Text);
  Paint pt(*this);
  pt.P->setFont(f);
  // The text point becomes the origin, so the rotation turns about it.
  pt.P->translate(X, Y);
  // lfEscapement counts tenths of a degree anticlockwise, while Qt turns clockwise: 900 becomes
  // -90.
  if (lf.lfEscapement != 0) pt.P->rotate(-lf.lfEscapement / 10.0);
  // Top alignment: Qt's baseline lies an ascent below the point.
  const int32_t base = textAlign_ == TA_BASELINE ? 0 : m.ascent();
  // Justification: the text in pieces that end after each blank, each blank
  // widened by its share of the break extra (the remainder one by one from
  // the first), as the metafile device's advances do.
  int32_t breaks = 0;
  for (char c : Text) breaks += c == ' ';
  std::vector<std::pair<int32_t, QString>> pieces;  // x, text
  int32_t width = 0;
  if (justCount_ > 0 && justExtra_ != 0 && breaks > 0) {
    int32_t left = justExtra_;
    size_t b = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
      // A piece ends at a blank or at the last character.
      if (Text[i] != ' ' && i + 1 < Text.size()) continue;
      const QString piece = ToQ(Text.substr(b, i + 1 - b));
      pieces.emplace_back(width, piece);
      width += m.horizontalAdvance(piece);
      if (Text[i] == ' ') {
        // The share is taken from what is left: an extra of 7 over 3 blanks gives 3, then 2, then
        // 2, so the whole extra is used up.
        const int32_t share = left / breaks + (left % breaks ? 1 : 0);
        width += share;
        left -= share;
        --breaks;
      }
      b = i + 1;
    }
  } else {
    pieces.emplace_back(0, s);
    width = m.horizontalAdvance(s);
  }
  // Painted once over the full width, widened blanks included, and before the text, so that no
  // background covers a neighbouring piece.
  if (bkColor_ >= 0) pt.P->fillRect(QRect(0, base - m.ascent(), width, m.ascent() + m.descent()), Q(bkColor_));
  pt.P->setPen(Q(textColor_));
  for (const auto& [x, piece] : pieces) pt.P->drawText(x, base, piece);
}

int32_t TN_RasterDevice::SaveBits(const TRect& R) {
  // Drawing still held by the painter must be in the raster before it is copied.
  EndPaint();
  const int32_t h = nextBits_++;
  bits_[h] = img_->copy(QRect(QPoint(R.Left, R.Top), QPoint(R.Right, R.Bottom)));
  return h;
}

void TN_RasterDevice::PutBits(int32_t H, int32_t X, int32_t Y) {
  auto it = bits_.find(H);
  if (it == bits_.end()) return;
  // The transform is off because the block holds raster pixels and X, Y is a raster position; the
  // clip still applies.
  Paint pt(*this, false);
  pt.P->setCompositionMode(QPainter::CompositionMode_Source);
  pt.P->drawImage(X, Y, it->second);
}

int32_t TN_RasterDevice::GetPixel(int32_t X, int32_t Y) const {
  EndPaint();
  // Outside the raster the answer is -1; the clip plays no part here.
  if (!img_->valid(X, Y)) return -1;
  if (img_->format() == QImage::Format_RGB16) {
    // The 5-6-5 fields read as the system's own 16-bit colours read them.
    const uint16_t w = reinterpret_cast<const uint16_t*>(img_->constScanLine(Y))[X];
    // Exchanges the outer fields, since the image has red on top and the conversion takes it at
    // the bottom, as Q reads it: pure red 0xF800 becomes 0x001F.
    return N_16BitToColor(uint16_t((w >> 11) | (w & 0x07E0) | (w & 0x1F) << 11));
  }
  const QRgb c = img_->pixel(X, Y);
  return qRed(c) | qGreen(c) << 8 | qBlue(c) << 16;
}
