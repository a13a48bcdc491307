// The metafile device: libuemf builds each record (and keeps the object
// handle table); the records go into our byte buffer, whose header the
// device completes when the metafile closes.
#include "draw/metafile_device.h"

#include <uemf.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "platform/text.h"

namespace {

// Header field offsets (ENHMETAHEADER, little-endian).
constexpr size_t kFrameRight = 32, kFrameBottom = 36, kBytes = 48, kRecords = 52, kHandles = 56;
constexpr size_t kDevice = 72, kMillimetres = 80, kMicrometres = 100;

void PutU32(std::vector<uint8_t>& B, size_t Off, uint32_t V) { std::memcpy(B.data() + Off, &V, 4); }

U_COLORREF ColorRef(int32_t C) {
  return colorref3_set(uint8_t(C & 0xFF), uint8_t((C >> 8) & 0xFF), uint8_t((C >> 16) & 0xFF));
}

U_RECTL Rectl(int32_t L, int32_t T, int32_t R, int32_t B) { return rectl_set(point32_set(L, T), point32_set(R, B)); }

// The inclusive bounds of the points, grown by half the pen width.
U_RECTL PointBounds(const TPoint* P, int32_t N, int32_t PenWidth) {
  int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  for (int32_t i = 0; i < N; ++i) {
    l = std::min(l, P[i].X);
    t = std::min(t, P[i].Y);
    r = std::max(r, P[i].X);
    b = std::max(b, P[i].Y);
  }
  if (N <= 0) return Rectl(0, 0, -1, -1);
  const int32_t g = std::max(0, PenWidth / 2);
  return Rectl(l - g, t - g, r + g, b + g);
}

bool FitsShort(const TPoint* P, int32_t N) {
  for (int32_t i = 0; i < N; ++i)
    if (P[i].X < INT16_MIN || P[i].X > INT16_MAX || P[i].Y < INT16_MIN || P[i].Y > INT16_MAX) return false;
  return true;
}

std::vector<U_POINT16> Points16(const TPoint* P, int32_t N) {
  std::vector<U_POINT16> v(size_t(std::max(N, 0)));
  for (int32_t i = 0; i < N; ++i) v[size_t(i)] = point16_set(int16_t(P[i].X), int16_t(P[i].Y));
  return v;
}

std::vector<U_POINTL> Points32(const TPoint* P, int32_t N) {
  std::vector<U_POINTL> v(size_t(std::max(N, 0)));
  for (int32_t i = 0; i < N; ++i) v[size_t(i)] = point32_set(P[i].X, P[i].Y);
  return v;
}

// A points record of the 16-bit builder when the points fit, else of the
// 32-bit one.
using TBuild16 = char* (*)(U_RECTL, uint32_t, const U_POINT16*);
using TBuild32 = char* (*)(U_RECTL, uint32_t, const U_POINTL*);
char* PointsRecord(const U_RECTL& Bounds, const TPoint* P, int32_t N, TBuild16 Short, TBuild32 Long) {
  if (FitsShort(P, N)) return Short(Bounds, uint32_t(N), Points16(P, N).data());
  return Long(Bounds, uint32_t(N), Points32(P, N).data());
}

// A one-rectangle region (right and bottom exclusive); free() it.
PU_RGNDATA RectRegion(int32_t L, int32_t T, int32_t R, int32_t B) {
  U_RECTL r = Rectl(L, T, R, B);
  return rgndata_set(rgndataheader_set(1, r), &r);
}

}  // namespace

struct TN_MetafileDevice::Impl {
  std::vector<uint8_t> bytes;
  EMFHANDLES* handles = nullptr;
  uint32_t pen = 0, brush = 0;  // the selected pen and brush we made (0: a stock object)
  int32_t penWidth = 1;
  std::map<int32_t, uint32_t> fontHandles;  // font handle -> metafile object index
  TPoint pixSize{0, 0};
  bool advanced = false;
  int32_t charExtra = 0, justExtra = 0, justCount = 0;
  uint32_t textAlign = TA_TOP;
};

TN_MetafileDevice::TN_MetafileDevice(TPoint PixSize, TPoint Size001mm) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.pixSize = PixSize;
  if (emf_htable_create(128, 128, &m.handles) != 0) throw std::bad_alloc();
  const U_SIZEL mm = sizel_set(int32_t(std::lround(Size001mm.X / 100.0)), int32_t(std::lround(Size001mm.Y / 100.0)));
  Append(U_EMRHEADER_set(Rectl(0, 0, PixSize.X - 1, PixSize.Y - 1), Rectl(0, 0, Size001mm.X, Size001mm.Y), nullptr, 0,
                         nullptr, sizel_set(PixSize.X, PixSize.Y), mm, 0));
  // The states the canvas expects of a fresh device context.
  Append(U_EMRSETMAPMODE_set(U_MM_TEXT));
  Append(U_EMRSETPOLYFILLMODE_set(U_ALTERNATE));
  Append(U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT | U_TA_NOUPDATECP));
  Append(U_EMRSETBKMODE_set(U_TRANSPARENT));
  Append(U_EMRSETSTRETCHBLTMODE_set(U_STRETCH_DELETESCANS));
}

TN_MetafileDevice::~TN_MetafileDevice() { emf_htable_free(&impl_->handles); }

std::unique_ptr<TN_MetafileDevice> N_NewMetafileDevice(TPoint PixSize, TPoint Size001mm) {
  return std::make_unique<TN_MetafileDevice>(PixSize, Size001mm);
}

void TN_MetafileDevice::Append(char* Rec) {
  if (!Rec) return;
  if (!finished_) {
    uint32_t size;
    std::memcpy(&size, Rec + 4, 4);
    impl_->bytes.insert(impl_->bytes.end(), reinterpret_cast<uint8_t*>(Rec), reinterpret_cast<uint8_t*>(Rec) + size);
    ++records_;
  }
  std::free(Rec);
}

std::vector<uint8_t> TN_MetafileDevice::Finish() {
  if (finished_) return {};
  Impl& m = *impl_;
  // The end record by hand: libuemf's builder wants its file writer's
  // tracking record. No palette: the entries' offset points at the size.
  const uint32_t eof[5] = {U_EMR_EOF, 20, 0, 16, 20};
  m.bytes.insert(m.bytes.end(), reinterpret_cast<const uint8_t*>(eof), reinterpret_cast<const uint8_t*>(eof) + 20);
  ++records_;
  finished_ = true;
  PutU32(m.bytes, kBytes, uint32_t(m.bytes.size()));
  PutU32(m.bytes, kRecords, uint32_t(records_));
  // Slot 0 of the table is reserved: the highest index used plus one.
  const uint16_t nh = uint16_t(std::min<uint32_t>(m.handles->peak + 1, UINT16_MAX));
  std::memcpy(m.bytes.data() + kHandles, &nh, 2);
  return std::move(m.bytes);
}

bool N_SetEMFHeaderSizes(std::vector<uint8_t>& Bytes, TPoint DevicePix, TPoint Millimetres) {
  uint32_t type = 0, size = 0;
  if (Bytes.size() < 108) return false;
  std::memcpy(&type, Bytes.data(), 4);
  std::memcpy(&size, Bytes.data() + 4, 4);
  if (type != U_EMR_HEADER || size < 108 || size > Bytes.size()) return false;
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

void TN_MetafileDevice::SetGraphicsMode(bool Advanced) { impl_->advanced = Advanced; }

void TN_MetafileDevice::SetWorldTransform(const XFORM& X) {
  Append(U_EMRSETWORLDTRANSFORM_set(xform_set(X.eM11, X.eM12, X.eM21, X.eM22, X.eDx, X.eDy)));
}

// The new object is selected before the one it replaces is deleted.
void TN_MetafileDevice::SelectMade(uint32_t& Slot, uint32_t Made) {
  Impl& m = *impl_;
  Append(selectobject_set(Made, m.handles));
  if (Slot) Append(deleteobject_set(&Slot, m.handles));
  Slot = (Made & U_STOCK_OBJECT) ? 0 : Made;
}

void TN_MetafileDevice::SelectPen(const TN_DevPen& Pen) {
  if (finished_) return;
  Impl& m = *impl_;
  uint32_t ih = U_NULL_PEN;
  m.penWidth = Pen.Color == -1 ? 0 : std::max(1, Pen.Width);
  if (Pen.Color != -1) {
    const bool user = (Pen.Style & PS_STYLE_MASK) == PS_USERSTYLE && !Pen.Dashes.empty();
    const bool geometric = user || Pen.Width > 1 || (Pen.Style & PS_GEOMETRIC);
    uint32_t style = uint32_t(Pen.Style) & ~uint32_t(PS_GEOMETRIC);
    if (!user && (style & PS_STYLE_MASK) == PS_USERSTYLE) style &= ~uint32_t(PS_STYLE_MASK);
    if (geometric) style |= U_PS_GEOMETRIC;
    std::vector<U_STYLEENTRY> dashes;
    if (user)
      for (int32_t d : Pen.Dashes) dashes.push_back(U_STYLEENTRY(std::max(d, 0)));
    PU_EXTLOGPEN elp = extlogpen_set(style, uint32_t(geometric ? std::max(1, Pen.Width) : 1), U_BS_SOLID,
                                     ColorRef(Pen.Color), 0, U_NUM_STYLEENTRY(dashes.size()),
                                     dashes.empty() ? nullptr : dashes.data());
    Append(extcreatepen_set(&ih, m.handles, nullptr, 0, nullptr, elp));
    std::free(elp);
  }
  SelectMade(m.pen, ih);
}

void TN_MetafileDevice::SelectBrush(int32_t Color) {
  if (finished_) return;
  Impl& m = *impl_;
  uint32_t ih = U_NULL_BRUSH;
  if (Color != -1) Append(createbrushindirect_set(&ih, m.handles, logbrush_set(U_BS_SOLID, ColorRef(Color), 0)));
  SelectMade(m.brush, ih);
}

void TN_MetafileDevice::SetTextColor(int32_t Color) {
  Append(U_EMRSETTEXTCOLOR_set(ColorRef(Color)));
}

void TN_MetafileDevice::SetBkColor(int32_t Color) {
  if (Color == -1) {
    Append(U_EMRSETBKMODE_set(U_TRANSPARENT));
    return;
  }
  Append(U_EMRSETBKMODE_set(U_OPAQUE));
  Append(U_EMRSETBKCOLOR_set(ColorRef(Color)));
}

// Neither has a record of its own: both go into the advances of the text
// records.
void TN_MetafileDevice::SetTextJustification(int32_t Extra, int32_t Count) {
  impl_->justExtra = Extra;
  impl_->justCount = Count;
}

void TN_MetafileDevice::SetCharExtra(int32_t Extra) { impl_->charExtra = Extra; }

uint32_t TN_MetafileDevice::SetTextAlign(uint32_t Align) {
  std::swap(Align, impl_->textAlign);
  if (!finished_ && Align != impl_->textAlign)
    Append(U_EMRSETTEXTALIGN_set(impl_->textAlign | U_TA_LEFT | U_TA_NOUPDATECP));
  return Align;
}

void TN_MetafileDevice::SetClipRect(const TRect* R) {
  if (finished_) return;
  // Without clipping the whole picture is the region.
  const TRect whole{0, 0, impl_->pixSize.X - 1, impl_->pixSize.Y - 1};
  const TRect& c = R ? *R : whole;
  PU_RGNDATA rgn = RectRegion(c.Left, c.Top, c.Right + 1, c.Bottom + 1);
  Append(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, rgn));
  std::free(rgn);
}

// ---- drawing ----

void TN_MetafileDevice::Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) {
  Append(U_EMRRECTANGLE_set(Rectl(L, T, R, B)));
}

void TN_MetafileDevice::FillRect(const TRect& R, int32_t Color) {
  if (finished_ || R.Right <= R.Left || R.Bottom <= R.Top) return;
  Impl& m = *impl_;
  uint32_t ih = m.brush;
  if (Color == -2) {
    if (!ih) return;  // the null brush fills nothing
  } else {
    Append(createbrushindirect_set(&ih, m.handles, logbrush_set(U_BS_SOLID, ColorRef(Color), 0)));
  }
  PU_RGNDATA rgn = RectRegion(R.Left, R.Top, R.Right, R.Bottom);
  // (libuemf's fillrgn_set would take a new table slot for the brush.)
  Append(U_EMRFILLRGN_set(Rectl(R.Left, R.Top, R.Right - 1, R.Bottom - 1), ih, rgn));
  std::free(rgn);
  if (Color != -2) Append(deleteobject_set(&ih, m.handles));
}

void TN_MetafileDevice::RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) {
  Append(U_EMRROUNDRECT_set(Rectl(L, T, R, B), sizel_set(W, H)));
}

void TN_MetafileDevice::Polyline(const TPoint* P, int32_t N) {
  if (N >= 2)
    Append(PointsRecord(PointBounds(P, N, impl_->penWidth), P, N, U_EMRPOLYLINE16_set, U_EMRPOLYLINE_set));
}

void TN_MetafileDevice::Polygon(const TPoint* P, int32_t N) {
  if (N >= 2)
    Append(PointsRecord(PointBounds(P, N, impl_->penWidth), P, N, U_EMRPOLYGON16_set, U_EMRPOLYGON_set));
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
  const U_RECTL b = PointBounds(pts.data(), n, Stroke ? impl_->penWidth : 0);
  Append(U_EMRBEGINPATH_set());
  for (int32_t i = 0; i < n;) {
    const uint8_t kind = types[size_t(i)] & ~PT_CLOSEFIGURE;
    if (kind == PT_MOVETO) {
      Append(U_EMRMOVETOEX_set(point32_set(pts[size_t(i)].X, pts[size_t(i)].Y)));
      ++i;
      continue;
    }
    // A run of one kind up to and including a point that closes the figure.
    int32_t j = i;
    while (j < n && (types[size_t(j)] & ~PT_CLOSEFIGURE) == kind) {
      ++j;
      if (types[size_t(j - 1)] & PT_CLOSEFIGURE) break;
    }
    const TPoint* p = pts.data() + i;
    const int32_t m = j - i;
    const U_RECTL rb = PointBounds(p, m, 0);
    if (kind == PT_BEZIERTO)
      Append(PointsRecord(rb, p, m, U_EMRPOLYBEZIERTO16_set, U_EMRPOLYBEZIERTO_set));
    else
      Append(PointsRecord(rb, p, m, U_EMRPOLYLINETO16_set, U_EMRPOLYLINETO_set));
    if (types[size_t(j - 1)] & PT_CLOSEFIGURE) Append(U_EMRCLOSEFIGURE_set());
    i = j;
  }
  Append(U_EMRENDPATH_set());
  if (Stroke && Fill)
    Append(U_EMRSTROKEANDFILLPATH_set(b));
  else if (Stroke)
    Append(U_EMRSTROKEPATH_set(b));
  else
    Append(U_EMRFILLPATH_set(b));
}

void TN_MetafileDevice::StretchDIB(int32_t DX, int32_t DY, int32_t DW, int32_t DH, int32_t SX, int32_t SY,
                                   int32_t SW, int32_t SH, const TN_DIBBase& DIB) {
  if (finished_) return;
  std::vector<uint8_t> packed = DIB.PackedDIB();
  if (packed.size() < 40) return;
  int32_t height = 0;
  uint32_t clrUsed = 0, sizeImage = 0;
  std::memcpy(&height, packed.data() + 8, 4);
  std::memcpy(&sizeImage, packed.data() + 20, 4);
  std::memcpy(&clrUsed, packed.data() + 32, 4);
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
  const U_RECTL b = Rectl(std::min(dx, dx + dw), std::min(dy, dy + dh), std::max(dx, dx + dw) - 1,
                          std::max(dy, dy + dh) - 1);
  Append(U_EMRSTRETCHDIBITS_set(b, point32_set(dx, dy), point32_set(dw, dh), point32_set(sx0, sy),
                                point32_set(sx1 - sx0, sy1 - sy0), U_DIB_RGB_COLORS, U_SRCCOPY,
                                reinterpret_cast<PU_BITMAPINFO>(packed.data()), sizeImage,
                                reinterpret_cast<char*>(packed.data() + bitsOff)));
}

// ---- fonts and text ----

int32_t TN_MetafileDevice::CreateFont(const LOGFONT& F) {
  const int32_t h = fonts_.Create(F);
  if (finished_) return h;
  uint16_t face[U_LF_FACESIZE] = {};
  const std::u16string f16 = p3::Cp1251ToUtf16(F.lfFaceName);
  for (size_t i = 0; i < f16.size() && i < U_LF_FACESIZE - 1; ++i) face[i] = uint16_t(f16[i]);
  U_LOGFONT lf = logfont_set(F.lfHeight, F.lfWidth, F.lfEscapement, F.lfOrientation, F.lfWeight, F.lfItalic,
                             F.lfUnderline, F.lfStrikeOut, F.lfCharSet, F.lfOutPrecision, F.lfClipPrecision,
                             F.lfQuality, F.lfPitchAndFamily, face);
  uint32_t ih = 0;
  Append(extcreatefontindirectw_set(&ih, impl_->handles, reinterpret_cast<const char*>(&lf), nullptr));
  impl_->fontHandles[h] = ih;
  return h;
}

int32_t TN_MetafileDevice::SelectFont(int32_t H) {
  const int32_t prev = fonts_.Select(H);
  auto it = impl_->fontHandles.find(H);
  Append(selectobject_set(it != impl_->fontHandles.end() ? it->second : U_DEVICE_DEFAULT_FONT, impl_->handles));
  return prev;
}

bool TN_MetafileDevice::DeleteFont(int32_t H) {
  if (!fonts_.Delete(H)) return false;
  auto it = impl_->fontHandles.find(H);
  if (it != impl_->fontHandles.end()) {
    uint32_t ih = it->second;
    Append(deleteobject_set(&ih, impl_->handles));
    impl_->fontHandles.erase(it);
  }
  return true;
}

bool TN_MetafileDevice::GetFont(int32_t H, LOGFONT& F) const { return fonts_.Get(H, F); }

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
  const std::u16string t = p3::Cp1251ToUtf16(Text);
  std::vector<uint16_t> chars(t.begin(), t.end());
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
  const U_RECTL box = Rectl(X, top, X + std::max(total, 1) - 1, top + std::max(height, 1) - 1);
  char* et = emrtext_set(point32_set(X, Y), U_NUM_STR(chars.size()), 2, chars.data(), U_ETO_NONE,
                         Rectl(0, 0, -1, -1), dx.data());
  Append(U_EMREXTTEXTOUTW_set(box, m.advanced ? U_GM_ADVANCED : U_GM_COMPATIBLE, 1.0f, 1.0f,
                              reinterpret_cast<PU_EMRTEXT>(et)));
  std::free(et);
}
