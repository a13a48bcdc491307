// The metafile device: each record is written field by field, little-endian,
// into the device's own byte buffer; the device keeps the metafile's object
// table and completes the header when the metafile closes.
#include "draw/metafile_device.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/text.h"

namespace {

// Record types.
enum : uint32_t {
  kEmrHeader = 1,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrPolyBezierTo = 5,
  kEmrPolylineTo = 6,
  kEmrEof = 14,
  kEmrSetMapMode = 17,
  kEmrSetBkMode = 18,
  kEmrSetPolyFillMode = 19,
  kEmrSetStretchBltMode = 21,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrMoveToEx = 27,
  kEmrSetWorldTransform = 35,
  kEmrSelectObject = 37,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrRectangle = 43,
  kEmrRoundRect = 44,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64,
  kEmrFillRgn = 71,
  kEmrExtSelectClipRgn = 75,
  kEmrStretchDIBits = 81,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutW = 84,
  kEmrPolygon16 = 86,
  kEmrPolyline16 = 87,
  kEmrPolyBezierTo16 = 88,
  kEmrPolylineTo16 = 89,
  kEmrExtCreatePen = 95
};

// Field values.
constexpr uint32_t kSignature = 0x464D4520, kVersion = 0x00010000;  // " EMF", 1.0
constexpr uint32_t kMmText = 1, kAlternate = 1, kTransparent = 1, kOpaque = 2, kStretchDeleteScans = 3;
constexpr uint32_t kPsGeometric = 0x00010000, kBsSolid = 0, kRgnCopy = 5, kDibRgbColors = 0, kSrcCopy = 0x00CC0020;
constexpr uint32_t kGmCompatible = 1, kGmAdvanced = 2;
constexpr uint32_t kStockObject = 0x80000000, kNullBrush = 0x80000005, kNullPen = 0x80000008;
constexpr uint32_t kDeviceDefaultFont = 0x8000000E;
constexpr uint32_t kFaceChars = 32;  // a logical font's face name, UTF-16 units with the terminator

// Header field offsets (little-endian).
constexpr size_t kFrameRight = 32, kFrameBottom = 36, kBytes = 48, kRecords = 52, kHandles = 56;
constexpr size_t kDevice = 72, kMillimetres = 80, kMicrometres = 100, kHeaderSize = 108;

void PutU32(std::vector<uint8_t>& B, size_t Off, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[Off + size_t(i)] = uint8_t(V >> (8 * i));
}

uint32_t GetU32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

struct TRectL {
  int32_t l, t, r, b;
};

// The fields of one record, appended to the buffer after its type and a
// size that Close fills in.
class TRecordWriter {
public:
  TRecordWriter(std::vector<uint8_t>& Bytes, uint32_t Type) : b_(Bytes), start_(Bytes.size()) {
    U32(Type);
    U32(0);
  }
  void U8(uint8_t V) { b_.push_back(V); }
  void U16(uint16_t V) {
    b_.push_back(uint8_t(V));
    b_.push_back(uint8_t(V >> 8));
  }
  void U32(uint32_t V) {
    for (int i = 0; i < 4; ++i) b_.push_back(uint8_t(V >> (8 * i)));
  }
  void I32(int32_t V) { U32(uint32_t(V)); }
  void F32(float V) {
    uint32_t u;
    std::memcpy(&u, &V, 4);
    U32(u);
  }
  void Rect(const TRectL& R) {
    I32(R.l);
    I32(R.t);
    I32(R.r);
    I32(R.b);
  }
  void Bytes(const uint8_t* P, size_t N) { b_.insert(b_.end(), P, P + N); }
  void Zeros(size_t N) { b_.insert(b_.end(), N, 0); }
  // Zeros up to a multiple of four bytes.
  void Pad4() { Zeros((4 - (b_.size() - start_) % 4) % 4); }
  void Close() { PutU32(b_, start_ + 4, uint32_t(b_.size() - start_)); }

private:
  std::vector<uint8_t>& b_;
  size_t start_;
};

// A colour as the records hold it: red, green, blue and a zero byte.
uint32_t ColorRef(int32_t C) {
  return uint32_t(C) & 0xFFFFFF;
}

// The inclusive bounds of the points, grown by half the pen width.
TRectL PointBounds(const TPoint* P, int32_t N, int32_t PenWidth) {
  int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  for (int32_t i = 0; i < N; ++i) {
    l = std::min(l, P[i].X);
    t = std::min(t, P[i].Y);
    r = std::max(r, P[i].X);
    b = std::max(b, P[i].Y);
  }
  if (N <= 0) return {0, 0, -1, -1};
  const int32_t g = std::max(0, PenWidth / 2);
  return {l - g, t - g, r + g, b + g};
}

bool FitsShort(const TPoint* P, int32_t N) {
  for (int32_t i = 0; i < N; ++i)
    if (P[i].X < INT16_MIN || P[i].X > INT16_MAX || P[i].Y < INT16_MIN || P[i].Y > INT16_MAX) return false;
  return true;
}

// A one-rectangle region (right and bottom exclusive): its size, then the
// header (size, kind 1, count, bytes of rectangles, bounds) and the rectangle.
constexpr uint32_t kOneRectRegion = 48;
void OneRectRegion(TRecordWriter& W, const TRectL& R) {
  W.U32(32);
  W.U32(1);
  W.U32(1);
  W.U32(16);
  W.Rect(R);
  W.Rect(R);
}

// Colour-table entries of a DIB's header: the count it gives, else (none
// given, up to 8 bits a pixel) the most its bit count allows, at most one
// a pixel.
size_t ColorTableEntries(const uint8_t* Header) {
  const uint32_t used = GetU32(Header + 32);
  if (used != 0) return used;
  const uint16_t bits = uint16_t(Header[14] | Header[15] << 8);
  const int64_t area = std::abs(int64_t(int32_t(GetU32(Header + 4))) * int32_t(GetU32(Header + 8)));
  const int64_t most = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  return size_t(std::min(most, area));
}

// The object table: slot 0 is never used; a freed slot is taken again
// before a new one, the last freed first. Peak is the most slots in use at
// once (1 at least): the header's handle count is one more.
struct TObjectTable {
  std::vector<uint32_t> freed;
  uint32_t inUse = 0, peak = 1;
  uint32_t Take() {
    uint32_t ih = inUse + 1;
    if (!freed.empty()) {
      ih = freed.back();
      freed.pop_back();
    }
    peak = std::max(peak, ++inUse);
    return ih;
  }
  void Free(uint32_t Ih) {
    freed.push_back(Ih);
    --inUse;
  }
};

}  // namespace

struct TN_MetafileDevice::Impl {
  std::vector<uint8_t> bytes;
  TObjectTable objects;
  uint32_t pen = 0, brush = 0;  // the selected pen and brush we made (0: a stock object)
  int32_t penWidth = 1;
  std::map<int32_t, uint32_t> fontHandles;  // font handle -> metafile object index
  TPoint pixSize{0, 0};
  bool advanced = false;
  int32_t charExtra = 0, justExtra = 0, justCount = 0;
  uint32_t textAlign = TA_TOP;
};

// Writes one record of Type whose fields Fields writes (nothing once closed).
template <class F>
void TN_MetafileDevice::Write(uint32_t Type, F&& Fields) {
  if (finished_) return;
  TRecordWriter w(impl_->bytes, Type);
  Fields(w);
  w.Close();
  ++records_;
}

namespace {

// A record of one 32-bit value.
auto OneValue(uint32_t V) {
  return [V](TRecordWriter& W) { W.U32(V); };
}
auto NoFields() {
  return [](TRecordWriter&) {};
}
auto OneRect(const TRectL& R) {
  return [R](TRecordWriter& W) { W.Rect(R); };
}

// The bounds, the count and the points, 16-bit when Short, else 32-bit.
void PointsFields(TRecordWriter& W, const TRectL& Bounds, const TPoint* P, int32_t N, bool Short) {
  W.Rect(Bounds);
  W.U32(uint32_t(N));
  for (int32_t i = 0; i < N; ++i) {
    if (Short) {
      W.U16(uint16_t(int16_t(P[i].X)));
      W.U16(uint16_t(int16_t(P[i].Y)));
    } else {
      W.I32(P[i].X);
      W.I32(P[i].Y);
    }
  }
}

}  // namespace

void TN_MetafileDevice::WritePoints(uint32_t Short, uint32_t Long, int32_t BoundsPenWidth, const TPoint* P, int32_t N) {
  const TRectL bounds = PointBounds(P, N, BoundsPenWidth);
  const bool fits = FitsShort(P, N);
  Write(fits ? Short : Long, [&](TRecordWriter& W) { PointsFields(W, bounds, P, N, fits); });
}

TN_MetafileDevice::TN_MetafileDevice(TPoint PixSize, TPoint Size001mm) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.pixSize = PixSize;
  const int32_t mmX = int32_t(std::lround(Size001mm.X / 100.0)), mmY = int32_t(std::lround(Size001mm.Y / 100.0));
  Write(kEmrHeader, [&](TRecordWriter& W) {
    W.Rect({0, 0, PixSize.X - 1, PixSize.Y - 1});  // bounds, inclusive pixels
    W.Rect({0, 0, Size001mm.X, Size001mm.Y});      // frame, 0.01 mm
    W.U32(kSignature);
    W.U32(kVersion);
    W.U32(0);  // bytes, records, handles: filled in by Finish
    W.U32(0);
    W.U16(0);
    W.U16(0);  // reserved
    W.U32(0);  // no description
    W.U32(0);
    W.U32(0);          // no palette
    W.I32(PixSize.X);  // the reference device
    W.I32(PixSize.Y);
    W.I32(mmX);
    W.I32(mmY);
    W.U32(0);  // no pixel format
    W.U32(0);
    W.U32(0);  // no OpenGL
    W.U32(uint32_t(mmX) * 1000u);
    W.U32(uint32_t(mmY) * 1000u);
  });
  // The states the canvas expects of a fresh device context.
  Write(kEmrSetMapMode, OneValue(kMmText));
  Write(kEmrSetPolyFillMode, OneValue(kAlternate));
  Write(kEmrSetTextAlign, OneValue(TA_TOP));
  Write(kEmrSetBkMode, OneValue(kTransparent));
  Write(kEmrSetStretchBltMode, OneValue(kStretchDeleteScans));
}

TN_MetafileDevice::~TN_MetafileDevice() = default;

std::unique_ptr<TN_MetafileDevice> N_NewMetafileDevice(TPoint PixSize, TPoint Size001mm) {
  return std::make_unique<TN_MetafileDevice>(PixSize, Size001mm);
}

std::vector<uint8_t> TN_MetafileDevice::Finish() {
  if (finished_) return {};
  Impl& m = *impl_;
  // The end record: no palette, so the entries' offset points at the size
  // that closes the record.
  Write(kEmrEof, [](TRecordWriter& W) {
    W.U32(0);
    W.U32(16);
    W.U32(20);
  });
  finished_ = true;
  PutU32(m.bytes, kBytes, uint32_t(m.bytes.size()));
  PutU32(m.bytes, kRecords, uint32_t(records_));
  const uint32_t nh = std::min<uint32_t>(m.objects.peak + 1, UINT16_MAX);
  m.bytes[kHandles] = uint8_t(nh);
  m.bytes[kHandles + 1] = uint8_t(nh >> 8);
  return std::move(m.bytes);
}

bool N_SetEMFHeaderSizes(std::vector<uint8_t>& Bytes, TPoint DevicePix, TPoint Millimetres) {
  if (Bytes.size() < kHeaderSize) return false;
  const uint32_t type = GetU32(Bytes.data()), size = GetU32(Bytes.data() + 4);
  if (type != kEmrHeader || size < kHeaderSize || size > Bytes.size()) return false;
  PutU32(Bytes, kDevice, uint32_t(DevicePix.X));
  PutU32(Bytes, kDevice + 4, uint32_t(DevicePix.Y));
  PutU32(Bytes, kMillimetres, uint32_t(Millimetres.X));
  PutU32(Bytes, kMillimetres + 4, uint32_t(Millimetres.Y));
  PutU32(Bytes, kFrameRight, uint32_t(Millimetres.X * 100));
  PutU32(Bytes, kFrameBottom, uint32_t(Millimetres.Y * 100));
  PutU32(Bytes, kMicrometres, uint32_t(Millimetres.X * 1000));
  PutU32(Bytes, kMicrometres + 4, uint32_t(Millimetres.Y * 1000));
  return true;
}

// ---- state ----

void TN_MetafileDevice::SetGraphicsMode(bool Advanced) {
  impl_->advanced = Advanced;
}

void TN_MetafileDevice::SetWorldTransform(const XFORM& X) {
  Write(kEmrSetWorldTransform, [&](TRecordWriter& W) {
    for (float v : {X.eM11, X.eM12, X.eM21, X.eM22, X.eDx, X.eDy}) W.F32(v);
  });
}

uint32_t TN_MetafileDevice::NewObject() {
  return impl_->objects.Take();
}

void TN_MetafileDevice::DeleteObject(uint32_t Ih) {
  impl_->objects.Free(Ih);
  Write(kEmrDeleteObject, OneValue(Ih));
}

// The new object is selected before the one it replaces is deleted.
void TN_MetafileDevice::SelectMade(uint32_t& Slot, uint32_t Made) {
  Write(kEmrSelectObject, OneValue(Made));
  if (Slot) DeleteObject(Slot);
  Slot = (Made & kStockObject) ? 0 : Made;
}

void TN_MetafileDevice::SelectPen(const TN_DevPen& Pen) {
  if (finished_) return;
  Impl& m = *impl_;
  uint32_t ih = kNullPen;
  m.penWidth = Pen.Color == -1 ? 0 : std::max(1, Pen.Width);
  if (Pen.Color != -1) {
    const bool user = (Pen.Style & PS_STYLE_MASK) == PS_USERSTYLE && !Pen.Dashes.empty();
    const bool geometric = user || Pen.Width > 1 || (Pen.Style & PS_GEOMETRIC);
    uint32_t style = uint32_t(Pen.Style) & ~uint32_t(PS_GEOMETRIC);
    if (!user && (style & PS_STYLE_MASK) == PS_USERSTYLE) style &= ~uint32_t(PS_STYLE_MASK);
    if (geometric) style |= kPsGeometric;
    ih = NewObject();
    // The extended pen: no brush pattern, a solid brush of the colour, the
    // user style's entries (an unused zero entry without them).
    Write(kEmrExtCreatePen, [&](TRecordWriter& W) {
      W.U32(ih);
      W.Zeros(16);  // no pattern bitmap: its offsets and sizes
      W.U32(style);
      W.U32(uint32_t(geometric ? std::max(1, Pen.Width) : 1));
      W.U32(kBsSolid);
      W.U32(ColorRef(Pen.Color));
      W.U32(0);  // hatch
      W.U32(user ? uint32_t(Pen.Dashes.size()) : 0);
      if (user)
        for (int32_t d : Pen.Dashes) W.U32(uint32_t(std::max(d, 0)));
      else
        W.U32(0);
    });
  }
  SelectMade(m.pen, ih);
}

void TN_MetafileDevice::WriteBrush(uint32_t Ih, int32_t Color) {
  Write(kEmrCreateBrushIndirect, [&](TRecordWriter& W) {
    W.U32(Ih);
    W.U32(kBsSolid);
    W.U32(ColorRef(Color));
    W.U32(0);  // hatch
  });
}

void TN_MetafileDevice::SelectBrush(int32_t Color) {
  if (finished_) return;
  Impl& m = *impl_;
  uint32_t ih = kNullBrush;
  if (Color != -1) {
    ih = NewObject();
    WriteBrush(ih, Color);
  }
  SelectMade(m.brush, ih);
}

void TN_MetafileDevice::SetTextColor(int32_t Color) {
  Write(kEmrSetTextColor, OneValue(ColorRef(Color)));
}

void TN_MetafileDevice::SetBkColor(int32_t Color) {
  if (Color == -1) {
    Write(kEmrSetBkMode, OneValue(kTransparent));
    return;
  }
  Write(kEmrSetBkMode, OneValue(kOpaque));
  Write(kEmrSetBkColor, OneValue(ColorRef(Color)));
}

// Neither has a record of its own: both go into the advances of the text
// records.
void TN_MetafileDevice::SetTextJustification(int32_t Extra, int32_t Count) {
  impl_->justExtra = Extra;
  impl_->justCount = Count;
}

void TN_MetafileDevice::SetCharExtra(int32_t Extra) {
  impl_->charExtra = Extra;
}

uint32_t TN_MetafileDevice::SetTextAlign(uint32_t Align) {
  std::swap(Align, impl_->textAlign);
  if (!finished_ && Align != impl_->textAlign) Write(kEmrSetTextAlign, OneValue(impl_->textAlign));
  return Align;
}

void TN_MetafileDevice::SetClipRect(const TRect* R) {
  if (finished_) return;
  // Without clipping the whole picture is the region.
  const TRect whole{0, 0, impl_->pixSize.X - 1, impl_->pixSize.Y - 1};
  const TRect& c = R ? *R : whole;
  Write(kEmrExtSelectClipRgn, [&](TRecordWriter& W) {
    W.U32(kOneRectRegion);
    W.U32(kRgnCopy);
    OneRectRegion(W, {c.Left, c.Top, c.Right + 1, c.Bottom + 1});
  });
}

// ---- drawing ----

namespace {

// A rectangle's box goes out with its right and bottom edges outside the
// figure, as the readers take it (LibreOffice draws the box up to the pixel
// before them). A call in the advanced mode names its own last column and
// row (the raster device draws them), so the box is written one past them;
// a call in the compatible mode already names the edges past the figure.
TRectL DrawnBox(int32_t L, int32_t T, int32_t R, int32_t B, bool Advanced) {
  const int32_t e = Advanced ? 1 : 0;
  return {L, T, R < INT32_MAX ? R + e : R, B < INT32_MAX ? B + e : B};
}

}  // namespace

void TN_MetafileDevice::Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) {
  Write(kEmrRectangle, OneRect(DrawnBox(L, T, R, B, impl_->advanced)));
}

void TN_MetafileDevice::FillRect(const TRect& R, int32_t Color) {
  if (finished_ || R.Right <= R.Left || R.Bottom <= R.Top) return;
  Impl& m = *impl_;
  uint32_t ih = m.brush;
  if (Color == -2) {
    if (!ih) return;  // the null brush fills nothing
  } else {
    ih = NewObject();
    WriteBrush(ih, Color);
  }
  Write(kEmrFillRgn, [&](TRecordWriter& W) {
    W.Rect({R.Left, R.Top, R.Right - 1, R.Bottom - 1});
    W.U32(kOneRectRegion);
    W.U32(ih);
    OneRectRegion(W, {R.Left, R.Top, R.Right, R.Bottom});
  });
  if (Color != -2) DeleteObject(ih);
}

void TN_MetafileDevice::RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) {
  Write(kEmrRoundRect, [&](TRecordWriter& Rec) {
    Rec.Rect(DrawnBox(L, T, R, B, impl_->advanced));
    Rec.I32(W);
    Rec.I32(H);
  });
}

void TN_MetafileDevice::Polyline(const TPoint* P, int32_t N) {
  if (N >= 2) WritePoints(kEmrPolyline16, kEmrPolyline, impl_->penWidth, P, N);
}

void TN_MetafileDevice::Polygon(const TPoint* P, int32_t N) {
  if (N >= 2) WritePoints(kEmrPolygon16, kEmrPolygon, impl_->penWidth, P, N);
}

// The path goes out inside a path bracket as moves, runs of lines and of
// Beziers and figure closes (the records every reader knows), then
// stroked, filled or both.
void TN_MetafileDevice::DrawPath(const p3::PathRecorder& Path, bool Stroke, bool Fill) {
  if (finished_ || (!Stroke && !Fill)) return;
  const int32_t n = Path.GetPath(nullptr, nullptr, 0);
  if (n <= 0) return;
  std::vector<TPoint> pts(static_cast<size_t>(n));
  std::vector<uint8_t> types(static_cast<size_t>(n));
  if (Path.GetPath(pts.data(), types.data(), n) != n) return;
  const TRectL b = PointBounds(pts.data(), n, Stroke ? impl_->penWidth : 0);
  Write(kEmrBeginPath, NoFields());
  for (int32_t i = 0; i < n;) {
    const uint8_t kind = types[size_t(i)] & ~PT_CLOSEFIGURE;
    if (kind == PT_MOVETO) {
      const TPoint p = pts[size_t(i)];
      Write(kEmrMoveToEx, [p](TRecordWriter& W) {
        W.I32(p.X);
        W.I32(p.Y);
      });
      ++i;
      continue;
    }
    // A run of one kind up to and including a point that closes the figure.
    int32_t j = i;
    while (j < n && (types[size_t(j)] & ~PT_CLOSEFIGURE) == kind) {
      ++j;
      if (types[size_t(j - 1)] & PT_CLOSEFIGURE) break;
    }
    if (kind == PT_BEZIERTO)
      WritePoints(kEmrPolyBezierTo16, kEmrPolyBezierTo, 0, pts.data() + i, j - i);
    else
      WritePoints(kEmrPolylineTo16, kEmrPolylineTo, 0, pts.data() + i, j - i);
    if (types[size_t(j - 1)] & PT_CLOSEFIGURE) Write(kEmrCloseFigure, NoFields());
    i = j;
  }
  Write(kEmrEndPath, NoFields());
  Write(Stroke && Fill ? kEmrStrokeAndFillPath : Stroke ? kEmrStrokePath : kEmrFillPath, OneRect(b));
}

void TN_MetafileDevice::StretchDIB(int32_t DX, int32_t DY, int32_t DW, int32_t DH, int32_t SX, int32_t SY, int32_t SW,
                                   int32_t SH, const TN_DIBBase& DIB) {
  if (finished_) return;
  const std::vector<uint8_t> packed = DIB.PackedDIB();
  if (packed.size() < 40) return;
  const int32_t height = int32_t(GetU32(packed.data() + 8));
  const uint32_t sizeImage = GetU32(packed.data() + 20), clrUsed = GetU32(packed.data() + 32);
  const size_t bitsOff = 40 + 4 * size_t(clrUsed);
  if (bitsOff + sizeImage > packed.size()) return;
  // As on the raster device: the source is clipped to the DIB and the
  // destination follows in proportion.
  const TPoint sz = DIB.DIBSizeXY();
  if (SW <= 0 || SH <= 0 || DW == 0 || DH == 0 || sz.X <= 0 || sz.Y != height) return;
  const double fx = double(DW) / SW, fy = double(DH) / SH;
  const int32_t sx0 = std::max(SX, 0), sy0 = std::max(SY, 0);
  const int32_t sx1 = int32_t(std::min<int64_t>(int64_t(SX) + SW, sz.X));
  const int32_t sy1 = int32_t(std::min<int64_t>(int64_t(SY) + SH, sz.Y));
  if (sx1 <= sx0 || sy1 <= sy0) return;
  const int32_t dx = DX + int32_t(std::lround((sx0 - SX) * fx)), dy = DY + int32_t(std::lround((sy0 - SY) * fy));
  const int32_t dw = int32_t(std::lround((sx1 - sx0) * fx)), dh = int32_t(std::lround((sy1 - sy0) * fy));
  // The rows lie bottom-up: the source's Y is counted from the bottom.
  const int32_t sy = height - sy1;
  // The bitmap header with as many colour entries as it implies (none
  // given, a DIB of up to 8 bits implies a full table: the bytes that
  // follow the header stand in for it, zeros past the end), then the rows.
  const size_t cbBmi = 40 + 4 * ColorTableEntries(packed.data());
  const size_t fromPacked = std::min(cbBmi, packed.size());
  constexpr uint32_t kFixed = 80;  // the record up to its bitmap
  Write(kEmrStretchDIBits, [&](TRecordWriter& W) {
    W.Rect({std::min(dx, dx + dw), std::min(dy, dy + dh), std::max(dx, dx + dw) - 1, std::max(dy, dy + dh) - 1});
    W.I32(dx);
    W.I32(dy);
    W.I32(sx0);
    W.I32(sy);
    W.I32(sx1 - sx0);
    W.I32(sy1 - sy0);
    W.U32(kFixed);  // the header's offset and size, the rows' offset and size
    W.U32(uint32_t(cbBmi));
    W.U32(kFixed + uint32_t(cbBmi));
    W.U32(sizeImage);
    W.U32(kDibRgbColors);
    W.U32(kSrcCopy);
    W.I32(dw);
    W.I32(dh);
    W.Bytes(packed.data(), fromPacked);
    W.Zeros(cbBmi - fromPacked);
    W.Bytes(packed.data() + bitsOff, sizeImage);
    W.Pad4();
  });
}

// ---- fonts and text ----

int32_t TN_MetafileDevice::CreateFont(const LOGFONT& F) {
  const int32_t h = fonts_.Create(F);
  if (finished_) return h;
  // The face name in UTF-16, up to its first NUL and at most 31 units,
  // zeros after it.
  uint16_t face[kFaceChars] = {};
  const std::u16string f16 = p3::Cp1251ToUtf16(F.lfFaceName);
  for (size_t i = 0; i < f16.size() && i < kFaceChars - 1 && f16[i] != 0; ++i) face[i] = uint16_t(f16[i]);
  const uint32_t ih = NewObject();
  Write(kEmrExtCreateFontIndirectW, [&](TRecordWriter& W) {
    W.U32(ih);
    for (int32_t v : {F.lfHeight, F.lfWidth, F.lfEscapement, F.lfOrientation, F.lfWeight}) W.I32(v);
    for (uint8_t v : {F.lfItalic, F.lfUnderline, F.lfStrikeOut, F.lfCharSet, F.lfOutPrecision, F.lfClipPrecision,
                      F.lfQuality, F.lfPitchAndFamily})
      W.U8(v);
    for (uint16_t c : face) W.U16(c);
  });
  impl_->fontHandles[h] = ih;
  return h;
}

int32_t TN_MetafileDevice::SelectFont(int32_t H) {
  const int32_t prev = fonts_.Select(H);
  auto it = impl_->fontHandles.find(H);
  Write(kEmrSelectObject, OneValue(it != impl_->fontHandles.end() ? it->second : kDeviceDefaultFont));
  return prev;
}

bool TN_MetafileDevice::DeleteFont(int32_t H) {
  if (!fonts_.Delete(H)) return false;
  auto it = impl_->fontHandles.find(H);
  if (it != impl_->fontHandles.end()) {
    DeleteObject(it->second);
    impl_->fontHandles.erase(it);
  }
  return true;
}

bool TN_MetafileDevice::GetFont(int32_t H, LOGFONT& F) const {
  return fonts_.Get(H, F);
}

// Advance of one character without a measure: half the font's height.
TPoint TN_MetafileDevice::MeasureText(std::string_view Text) const {
  LOGFONT f;
  const bool hasFont = fonts_.Get(fonts_.Selected(), f);
  if (measure_ && hasFont) return measure_(f, Text);
  const int32_t h = hasFont && f.lfHeight != 0 ? std::abs(f.lfHeight) : 16;
  return {int32_t(Text.size()) * std::max(1, h / 2), h};
}

TPoint TN_MetafileDevice::TextExtent(std::string_view Text) {
  TPoint e = MeasureText(Text);
  e.X += int32_t(Text.size()) * impl_->charExtra;
  return e;
}

void TN_MetafileDevice::FontAscDesc(int32_t& Ascent, int32_t& Descent) {
  const int32_t h = MeasureText("X").Y;
  Descent = h / 5;
  Ascent = h - Descent;
}

void TN_MetafileDevice::TextOut(int32_t X, int32_t Y, std::string_view Text) {
  if (finished_ || Text.empty()) return;
  Impl& m = *impl_;
  const std::u16string chars = p3::Cp1251ToUtf16(Text);
  // Advances: each character's own width plus the extra spacing; the
  // justification's extra pixels go to the break characters, the
  // remainder one by one from the first.
  std::vector<uint32_t> dx(chars.size());
  int32_t breaks = 0;
  for (char c : Text) breaks += c == ' ';
  int32_t left = m.justCount > 0 ? m.justExtra : 0, total = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    int32_t a = MeasureText(Text.substr(i, 1)).X + m.charExtra;
    if (Text[i] == ' ' && breaks > 0 && m.justCount > 0) {
      const int32_t share = left / breaks + (left % breaks ? 1 : 0);
      a += share;
      left -= share;
      --breaks;
    }
    dx[i] = uint32_t(std::max(a, 0));
    total += a;
  }
  const int32_t height = MeasureText(Text).Y;
  // On the baseline the box reaches about a height above the point.
  const int32_t top = m.textAlign == TA_BASELINE ? Y - std::max(height, 1) + 1 : Y;
  const uint32_t n = uint32_t(chars.size());
  constexpr uint32_t kStringAt = 76;  // the record up to its characters
  Write(kEmrExtTextOutW, [&](TRecordWriter& W) {
    W.Rect({X, top, X + std::max(total, 1) - 1, top + std::max(height, 1) - 1});
    W.U32(m.advanced ? kGmAdvanced : kGmCompatible);
    W.F32(1.0f);  // scales
    W.F32(1.0f);
    W.I32(X);  // the text: reference point, count, where the characters lie, no options
    W.I32(Y);
    W.U32(n);
    W.U32(kStringAt);
    W.U32(0);
    W.Rect({0, 0, -1, -1});  // no clipping or opaque rectangle
    W.U32(kStringAt + (2 * n + 3) / 4 * 4);
    for (char16_t c : chars) W.U16(uint16_t(c));
    W.Pad4();
    for (uint32_t a : dx) W.U32(a);
  });
}
