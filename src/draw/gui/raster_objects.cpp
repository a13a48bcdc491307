// The raster object: storage and pixel access, the BMP side through the
// base codec and draw/raster_files, QImage exchange, palette and code
// rasters, one-code runs and drawing (see raster_objects.h).
#include "draw/gui/raster_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "base/array_helpers.h"
#include "base/gif_codec.h"
#include "base/gui/picture_files_qt.h"
#include "draw/gui/raster_device.h"
#include "draw/raster_files.h"
#include "geom/points.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tree/record_array.h"

namespace {

// COLORREF <-> blue-first value (the fourth byte cleared).
uint32_t SwapRB(int32_t C) {
  // Exchanging the outer bytes undoes itself, so one function serves both directions: 0x0000FF
  // (red as a COLORREF) gives 0xFF0000 and back again.
  const uint32_t U = uint32_t(C);
  return ((U & 0xFF) << 16) | (U & 0xFF00) | ((U >> 16) & 0xFF);
}

uint32_t LE16(const uint8_t* P) { return uint32_t(P[0]) | (uint32_t(P[1]) << 8); }
uint32_t LE32(const uint8_t* P) {
  // The value is put together byte by byte, so P needs no alignment and the result does not depend
  // on the machine's byte order.
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

// A 5-6-5 pixel as a blue-first colour, and a colour as 5-6-5.
uint32_t Color565(uint32_t V) {
  // Each channel is stretched to 0..255 with rounding, half the divisor being added first: 31
  // gives 255, and 16 gives (4080 + 15) / 31 = 132. Blue lands in the low byte.
  const uint32_t R = (V >> 11) & 31, G = (V >> 5) & 63, B = V & 31;
  return ((B * 255 + 15) / 31) | (((G * 255 + 31) / 63) << 8) | (((R * 255 + 15) / 31) << 16);
}
// The low bits of each channel are cut off, not rounded. This still gives back the exact pixel for
// a colour made by Color565, but several 24-bit colours fall on one value: red 0xF8 to 0xFF all
// become 31.
uint32_t To565(uint32_t C) { return (((C >> 16) & 0xFF) >> 3) << 11 | (((C >> 8) & 0xFF) >> 2) << 5 | ((C & 0xFF) >> 3); }

int32_t BitCount(uint8_t Fmt) { return N_BitCountOfPixFmt(Fmt); }
bool PaletteFmt(uint8_t Fmt) { return Fmt == pf1bit || Fmt == pf4bit || Fmt == pf8bit; }

int32_t PixPerMetre(float Dpi) {
  // 96 dpi gives 9600 / 2.54 = 3779.5, rounded to 3780.
  const double V = std::nearbyint(double(Dpi) * 100.0 / 2.54);
  // The test is written as a negated "in range" so that a NaN, which fails both comparisons,
  // throws too instead of reaching the cast.
  if (!(V >= -2147483648.0 && V <= 2147483647.0)) throw p3::ERangeError("Range check error");
  return int32_t(V);
}

// A QImage handed to a device as a DIB.
class TImageDIB : public TN_DIBBase, public TN_QImageSource {
public:
  // The image is moved in and lives as long as this object, so Draw can build one on the stack
  // around a single StretchDIB call. A device gets the size through one base class and the pixels
  // through the other.
  explicit TImageDIB(QImage I) : img_(std::move(I)) {}
  TPoint DIBSizeXY() const override { return {img_.width(), img_.height()}; }
  const QImage& SourceImage() const override { return img_; }

private:
  QImage img_;
};

// A lookup of 24-bit colours that remembers the last one asked.
template <class V>
class TColorMap {
public:
  explicit TColorMap(size_t Reserve) { map_.reserve(Reserve); }
  // A run of equal colours costs one comparison per pixel instead of a hash lookup. A miss is not
  // remembered, so a colour added right after a failed Find is found by the next one.
  const V* Find(uint32_t C) {
    if (has_ && C == lastKey_) return last_;
    auto It = map_.find(C);
    if (It == map_.end()) return nullptr;
    has_ = true;
    lastKey_ = C;
    last_ = &It->second;
    return last_;
  }
  // Adds C unless present (the first value stays).
  void Add(uint32_t C, V Value) { map_.emplace(C, Value); }
  size_t Size() const { return map_.size(); }

private:
  std::unordered_map<uint32_t, V> map_;
  // Needed beside lastKey_ because 0 is a real colour (black) and cannot stand for "nothing asked
  // yet".
  bool has_ = false;
  uint32_t lastKey_ = 0;
  // Stays valid while Add grows the map: an unordered_map does not move its elements when it
  // rehashes, and nothing here erases one.
  const V* last_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Record-array references

TN_RArrayRef::TN_RArrayRef(const TN_RArrayRef& O) : a_(TK_RArray::AAddRef(O.a_)) {}
TN_RArrayRef& TN_RArrayRef::operator=(const TN_RArrayRef& O) {
  if (this != &O) {
    TK_RArray* Old = a_;
    // The new reference is taken and stored before the old one is released, so this object does
    // not point at a released array while the release runs.
    a_ = TK_RArray::AAddRef(O.a_);
    if (Old) TK_RArray::ARelease(Old);
  }
  return *this;
}
TN_RArrayRef::~TN_RArrayRef() {
  if (a_) TK_RArray::ARelease(a_);
}
// Takes over the caller's reference without adding one, as for an array fresh from
// K_RCreateByTypeName. The array held before is released first, so A must carry a reference of its
// own.
void TN_RArrayRef::Adopt(TK_RArray* A) {
  if (a_) TK_RArray::ARelease(a_);
  a_ = A;
}

// ---------------------------------------------------------------------------
// Life cycle and storage

TN_RasterObj::TN_RasterObj(uint8_t RType) { Clear(RType); }

TN_RasterObj::TN_RasterObj(const TN_Raster& R) {
  RR = R;
  // Storage that already has the right size is kept with its pixels; AllocPixels then only works
  // out the row sizes and sets the pointers. A header of type N_rtNone fails its assertion.
  AllocPixels();
}

TN_RasterObj::TN_RasterObj(uint8_t RType, uint8_t PixFmt, int32_t TranspColor, std::string_view FileName) {
  Clear(RType);
  // Format and transparent colour are set before loading because the loaders read them: pf32bit
  // makes a 24-bit BMP widen to 32 bits, and a colour of -2 asks for the transparency of a GIF. A
  // failed load shows only as a cleared raster.
  RR.RPixFmt = PixFmt;
  RR.RTranspColor = TranspColor;
  LoadFromFile(FileName);
}

TN_RasterObj::TN_RasterObj(TN_OCanvas& Canvas) {
  Clear(N_rtExternal);
  auto* Dev = dynamic_cast<TN_RasterDevice*>(&Canvas.Device());
  P3_ASSERT(Dev != nullptr, "No raster canvas");
  // The pixels stay the device's: this object only points at its image, so the device must outlive
  // it. Image() finishes the pending painters at this moment only, not for later drawing.
  ext_ = &Dev->Image();
  RR.RWidth = Canvas.CCRSize.X;
  RR.RHeight = Canvas.CCRSize.Y;
  RR.RPixFmt = Canvas.CPixFmt;
  AllocPixels();
}

TN_RasterObj::~TN_RasterObj() { Clear(N_rtNone); }

// Everything goes back to defaults, the transparent colour and pixel format included, so loaders
// that must keep one of them save it before the call.
void TN_RasterObj::Clear(uint8_t RType) {
  RR = TN_Raster{};
  RR.RType = RType;
  // Assigning a new RR has let go of the storage these pointers led into, so they must not survive
  // it.
  PixPtr = MaskPtr = nullptr;
  PalPtr = nullptr;
  ImageSize = RowBytes = RowSize = MaskSize = MaskRowBytes = MaskRowSize = 0;
  RBMInfo = BITMAPINFO{};
}

// Brings row sizes, storage and pointers in line with the header fields. Storage of the right size
// is left alone with its contents, so the other methods call this freely before touching pixels,
// also after a field such as RTranspColor or RPalSize has changed.
void TN_RasterObj::AllocPixels() {
  const uint8_t T = RR.RType;
  P3_ASSERT(T != N_rtNone, "Bad RType");
  const int32_t W = RR.RWidth, H = RR.RHeight;
  N_CalcRowSize(W, RR.RPixFmt, RowBytes, RowSize);
  ImageSize = p3::CheckedMul32(RowSize, H);
  // One byte more than the pixels need: element 0 is left out and the rows begin at element 1,
  // which is why PixPtr is taken one past the start. The mask arrays are laid out the same way.
  const int32_t Need = p3::CheckedAdd32(ImageSize, 1);
  switch (T) {
    case N_rtBArray:
      if (RR.RPixBArray.Length() != Need) RR.RPixBArray.SetLength(Need);
      PixPtr = RR.RPixBArray.data() + 1;
      break;
    case N_rtRArray:
      if (TK_RArray::ALength(RR.RPixRArray.Get()) != Need) RR.RPixRArray.Adopt(K_RCreateByTypeName("Byte", Need));
      PixPtr = static_cast<uint8_t*>(RR.RPixRArray.Get()->ElemPtr(1));
      break;
    case N_rtBitmap: {
      const QImage::Format F = N_QImageFormat(RR.RPixFmt);
      if (RR.RBitmap.width() != W || RR.RBitmap.height() != H || RR.RBitmap.format() != F) {
        RR.RBitmap = W > 0 && H > 0 ? QImage(W, H, F) : QImage();
        if (W > 0 && H > 0 && RR.RBitmap.isNull()) throw p3::EOutOfMemory("Out of memory");
        if (!RR.RBitmap.isNull()) {
          // A new QImage has undefined pixels. The colour table set next is provisional, since
          // PalPtr is only settled at the end of this method; whoever fills the palette calls
          // SyncBitmapTable again.
          RR.RBitmap.fill(0);
          SyncBitmapTable();
        }
      }
      // A null PixPtr tells the save methods that the rows are not in one DIB-ordered block and
      // must be fetched through GetDIBRow.
      PixPtr = nullptr;
      break;
    }
    default:
      break;  // external rows: nothing to make
  }

  MaskPtr = nullptr;
  MaskSize = 0;
  const uint8_t F = RR.RPixFmt;
  // Only direct-colour formats get a mask; palette formats mark transparency by RTranspIndex
  // instead.
  if (RR.RTranspColor != -1 && (F == pf16bit || F == pf24bit || F == pf32bit)) {
    MaskRowBytes = W > 0 ? (W - 1) / 8 + 1 : 0;
    // Mask rows hold one bit per pixel and are padded to four bytes: a width of 33 uses 32 / 8 + 1
    // = 5 bytes in a row of 32 / 32 * 4 + 4 = 8.
    MaskRowSize = W > 0 ? ((W - 1) / 32) * 4 + 4 : 0;
    MaskSize = p3::CheckedMul32(MaskRowSize, H);
    if (T == N_rtRArray) {
      if (TK_RArray::ALength(RR.RMaskRArray.Get()) != MaskSize + 1)
        RR.RMaskRArray.Adopt(K_RCreateByTypeName("Byte", MaskSize + 1));
      MaskPtr = static_cast<uint8_t*>(RR.RMaskRArray.Get()->ElemPtr(1));
    } else {
      if (RR.RMaskBArray.Length() != MaskSize + 1) RR.RMaskBArray.SetLength(MaskSize + 1);
      MaskPtr = RR.RMaskBArray.data() + 1;
    }
  }

  PalPtr = nullptr;
  // Unlike pixels and mask, the palette starts at the first element of its array. An external
  // raster gets none.
  if (RR.RPalSize > 0 && T != N_rtExternal) {
    if (T == N_rtRArray) {
      if (TK_RArray::ALength(RR.RPalRArray.Get()) != RR.RPalSize)
        RR.RPalRArray.Adopt(K_RCreateByTypeName("Integer", RR.RPalSize));
      PalPtr = static_cast<uint32_t*>(RR.RPalRArray.Get()->FirstElemPtr());
    } else {
      if (RR.RPalIArray.Length() != RR.RPalSize) RR.RPalIArray.SetLength(RR.RPalSize);
      PalPtr = reinterpret_cast<uint32_t*>(RR.RPalIArray.data());
    }
  }
}

// A QImage keeps a colour table of its own, so this must run after each change made through
// PalPtr, or the bitmap goes on showing the old colours. Other raster types are left alone.
void TN_RasterObj::SyncBitmapTable() {
  if (RR.RType != N_rtBitmap || RR.RBitmap.isNull() || !PaletteFmt(RR.RPixFmt)) return;
  const int32_t N = RR.RPixFmt == pf1bit ? 2 : RR.RPalSize > 0 ? RR.RPalSize : 1 << BitCount(RR.RPixFmt);
  QList<QRgb> Table(N);
  for (int32_t i = 0; i < N; ++i) {
    // Entries come from the palette if there is one; with a palette size set but no entry to read
    // they are black, and with no palette at all they are greys. A 4-bit raster without a palette
    // gets 16 of them.
    const uint32_t C = PalPtr && i < RR.RPalSize ? PalPtr[i] : RR.RPalSize > 0 ? 0 : N_RasterGrey(i);
    Table[i] = 0xFF000000u | (C & 0xFFFFFF);
  }
  RR.RBitmap.setColorTable(Table);
}

uint8_t* TN_RasterObj::Row(int32_t Y) {
  switch (RR.RType) {
    case N_rtBitmap: return RR.RBitmap.scanLine(RR.RHeight - 1 - Y);
    case N_rtExternal: return ext_->scanLine(RR.RHeight - 1 - Y);
    default: return PixPtr + int64_t(Y) * RowSize;
  }
}

void TN_RasterObj::GetDIBRow(int32_t Y, uint8_t* Out) const {
  // Out must hold RowSize bytes. Clearing it first gives zero padding and a zero fourth byte in
  // 32-bit QImage rows, and the 4-bit branch needs it because it ORs its halves in.
  std::memset(Out, 0, size_t(RowSize));
  const uint8_t* S = Row(Y);
  if (!QRows()) {
    std::memcpy(Out, S, size_t(RowBytes));
  } else if (RR.RPixFmt == pf4bit) {
    // A QImage row has one byte per 4-bit pixel, a DIB row two pixels per byte with the left one
    // in the high half: pixels 3 and 10 become 0x3A.
    for (int32_t x = 0; x < RR.RWidth; ++x) Out[x / 2] |= uint8_t((S[x] & 15) << (x % 2 ? 0 : 4));
  } else if (RR.RPixFmt == pf32bit) {
    for (int32_t x = 0; x < RR.RWidth; ++x) std::memcpy(Out + 4 * x, S + 4 * x, 3);
  } else {
    std::memcpy(Out, S, size_t(RowBytes));
  }
}

// The reverse of GetDIBRow. Only the bytes that hold pixels are written, so the row's padding
// keeps what it had.
void TN_RasterObj::PutDIBRow(int32_t Y, const uint8_t* In) {
  uint8_t* D = Row(Y);
  if (!QRows()) {
    std::memcpy(D, In, size_t(RowBytes));
  } else if (RR.RPixFmt == pf4bit) {
    for (int32_t x = 0; x < RR.RWidth; ++x) D[x] = uint8_t(x % 2 ? In[x / 2] & 15 : In[x / 2] >> 4);
  } else if (RR.RPixFmt == pf32bit) {
    for (int32_t x = 0; x < RR.RWidth; ++x) {
      std::memcpy(D + 4 * x, In + 4 * x, 3);
      // QImage rows carry full alpha in the fourth byte. The reading methods strip it again, so it
      // does not show up in pixel values.
      D[4 * x + 3] = 0xFF;
    }
  } else {
    std::memcpy(D, In, size_t(RowBytes));
  }
}

// ---------------------------------------------------------------------------
// Pixels

uint32_t TN_RasterObj::GetPixValue(int32_t X, int32_t Y) const {
  p3::CheckIndex(X, RR.RWidth);
  p3::CheckIndex(Y, RR.RHeight);
  const uint8_t* R = Row(Y);
  switch (RR.RPixFmt) {
    // The leftmost pixel is the highest bit: X = 10 reads byte 1 and shifts by 7 - 2 = 5.
    case pf1bit: return (R[X / 8] >> (7 - X % 8)) & 1;
    case pf4bit: return QRows() ? R[X] & 15u : (X % 2 ? R[X / 2] & 15u : uint32_t(R[X / 2] >> 4));
    case pf8bit: return R[X];
    case pf16bit: return LE16(R + 2 * X);
    case pf24bit: return uint32_t(R[3 * X]) | (uint32_t(R[3 * X + 1]) << 8) | (uint32_t(R[3 * X + 2]) << 16);
    // Rows in an array return their fourth byte as stored; for QImage rows it is only alpha and is
    // masked off.
    case pf32bit: return QRows() ? LE32(R + 4 * X) & 0xFFFFFF : LE32(R + 4 * X);
  }
  P3_ASSERT(false, "Bad PixelFormat");
  return 0;
}

// Turns a palette index into its colour, and an index past the palette into 0. Direct formats come
// back raw, so a 16-bit pixel is still its 5-6-5 value here; RowColour is the one that expands it.
uint32_t TN_RasterObj::GetPixColor(int32_t X, int32_t Y) const {
  const uint32_t V = GetPixValue(X, Y);
  if (!PaletteFmt(RR.RPixFmt)) return V;
  if (RR.RPalSize <= 0 || !PalPtr) return N_RasterGrey(int32_t(V));
  return int32_t(V) < RR.RPalSize ? PalPtr[V] : 0;
}

void TN_RasterObj::SetPixValue(int32_t X, int32_t Y, uint32_t Value) {
  p3::CheckIndex(X, RR.RWidth);
  p3::CheckIndex(Y, RR.RHeight);
  const int32_t Bits = BitCount(RR.RPixFmt);
  // A value too wide for the format throws rather than spill into neighbouring pixels: 16 is
  // refused for 4 bits. 32-bit formats skip the test because shifting a 32-bit value by 32 is
  // undefined.
  if (Bits < 32 && (Value >> Bits) != 0) throw p3::ERangeError("Range check error");
  uint8_t* R = Row(Y);
  switch (RR.RPixFmt) {
    case pf1bit: {
      // Only this pixel's bit changes; the other seven in the byte keep their values.
      const uint8_t M = uint8_t(0x80 >> (X % 8));
      R[X / 8] = uint8_t(Value ? R[X / 8] | M : R[X / 8] & ~M);
      break;
    }
    case pf4bit:
      if (QRows())
        R[X] = uint8_t(Value);
      else
        R[X / 2] = uint8_t(X % 2 ? (R[X / 2] & 0xF0) | Value : (R[X / 2] & 0x0F) | (Value << 4));
      break;
    case pf8bit: R[X] = uint8_t(Value); break;
    case pf16bit:
      R[2 * X] = uint8_t(Value);
      R[2 * X + 1] = uint8_t(Value >> 8);
      break;
    case pf24bit:
      R[3 * X] = uint8_t(Value);
      R[3 * X + 1] = uint8_t(Value >> 8);
      R[3 * X + 2] = uint8_t(Value >> 16);
      break;
    case pf32bit: {
      const uint32_t V = QRows() ? (Value & 0xFFFFFF) | 0xFF000000u : Value;
      for (int i = 0; i < 4; ++i) R[4 * X + i] = uint8_t(V >> (8 * i));
      break;
    }
  }
}

// R must be the start of row Y. Direct formats read through it without a range check or a new row
// lookup, which suits loops over whole rows; palette formats ignore R and go through GetPixColor.
// The result is always a 24-bit blue-first colour.
uint32_t TN_RasterObj::RowColour(const uint8_t* R, int32_t X, int32_t Y) const {
  switch (RR.RPixFmt) {
    case pf24bit: return uint32_t(R[3 * X]) | (uint32_t(R[3 * X + 1]) << 8) | (uint32_t(R[3 * X + 2]) << 16);
    case pf32bit: return LE32(R + 4 * X) & 0xFFFFFF;
    case pf16bit: return Color565(LE16(R + 2 * X));
    default: return GetPixColor(X, Y) & 0xFFFFFF;
  }
}

// ---------------------------------------------------------------------------
// Header and palette

void TN_RasterObj::SetByBMInfoHeader() {
  const BITMAPINFOHEADER& H = RBMInfo.bmiHeader;
  const uint8_t F = N_PixFmtOfBitCount(H.biBitCount);
  P3_ASSERT(F != 0, "Bad biBitCount");
  RR.RWidth = H.biWidth;
  // A negative height marks a top-down DIB; only its size is kept, since rows are addressed from
  // the bottom here.
  RR.RHeight = H.biHeight < 0 ? -H.biHeight : H.biHeight;
  RR.RPixFmt = F;
  RR.RPalSize = int32_t(H.biClrUsed);
  // A colour count of 0 in a palette format means the full table, so 4 bits give 16 entries.
  if (RR.RPalSize == 0 && PaletteFmt(F)) RR.RPalSize = 1 << H.biBitCount;
  // 3780 pixels per metre become 96.012 dpi, which PixPerMetre rounds back to 3780.
  RR.RResX = float(H.biXPelsPerMeter * 2.54 / 100);
  RR.RResY = float(H.biYPelsPerMeter * 2.54 / 100);
  AllocPixels();
}

void TN_RasterObj::PrepBMInfo() {
  // Comes first because ImageSize and PalPtr, both used below, are settled there.
  AllocPixels();
  RBMInfo = BITMAPINFO{};
  BITMAPINFOHEADER& H = RBMInfo.bmiHeader;
  H.biSize = 40;
  H.biWidth = RR.RWidth;
  H.biHeight = RR.RHeight;
  H.biPlanes = 1;
  H.biCompression = BI_RGB;
  H.biClrUsed = uint32_t(RR.RPalSize);
  H.biSizeImage = uint32_t(ImageSize);
  H.biXPelsPerMeter = PixPerMetre(RR.RResX);
  H.biYPelsPerMeter = PixPerMetre(RR.RResY);
  const int32_t Bits = BitCount(RR.RPixFmt);
  P3_ASSERT(Bits != 0, "Bad PixelFormat");
  H.biBitCount = uint16_t(Bits);
  if (RR.RPixFmt == pf16bit) {
    // 16-bit pixels under BI_RGB would be read as 5-5-5, so the three channel masks are given
    // explicitly in the first colour entries.
    H.biCompression = BI_BITFIELDS;
    RBMInfo.bmiColors[0] = 0xF800;
    RBMInfo.bmiColors[1] = 0x07E0;
    RBMInfo.bmiColors[2] = 0x001F;
  }
  if (RR.RPalSize > 0 && PalPtr) {
    // The header has room for 256 colours, hence the limit. Draw and CreateTBitmap read their
    // colours from this copy, not from the palette itself.
    std::memcpy(RBMInfo.bmiColors, PalPtr, 4 * size_t(std::min(RR.RPalSize, 256)));
  } else if (PaletteFmt(RR.RPixFmt)) {
    for (int32_t i = 0; i < 256; ++i) RBMInfo.bmiColors[i] = N_RasterGrey(i);
  }
}

// Colors are COLORREFs and are stored blue-first. Colours beyond the palette's size are ignored,
// entries beyond Count keep their old value, and without a palette nothing happens.
void TN_RasterObj::SetPalette(const int32_t* Colors, int32_t Count) {
  if (!PalPtr) return;
  const int32_t N = std::min(Count, RR.RPalSize);
  for (int32_t i = 0; i < N; ++i) PalPtr[i] = SwapRB(Colors[i]);
  SyncBitmapTable();
}

void TN_RasterObj::SetTranspIndex() {
  RR.RTranspIndex = -1;
  if (!PaletteFmt(RR.RPixFmt)) return;
  const uint32_t T = SwapRB(RR.RTranspColor);
  if (PalPtr)
    for (int32_t i = 0; i < RR.RPalSize; ++i)
      if ((PalPtr[i] & 0xFFFFFF) == T) {
        // The first match wins when a colour stands in the palette more than once.
        RR.RTranspIndex = i;
        return;
      }
  // No entry has the transparent colour, so it is dropped and Draw takes the opaque way.
  RR.RTranspColor = -1;
}

// Marks pixels of the transparent colour in the mask and blackens them. It is meant to run once on
// freshly loaded pixels: a second pass would clear the mask and no longer find the blackened ones.
// Palette formats only look up their index. A colour of -2 is left for LoadFromFile to replace.
void TN_RasterObj::PrepMask() {
  if (RR.RTranspColor == -1 || RR.RTranspColor == -2) return;
  const uint8_t F = RR.RPixFmt;
  if (PaletteFmt(F)) {
    SetTranspIndex();
    return;
  }
  if (F != pf16bit && F != pf24bit && F != pf32bit) return;
  AllocPixels();
  // For 16-bit pixels the transparent colour is cut to 5-6-5 first, so every colour that shares
  // its upper bits counts as transparent.
  const uint32_t T = F == pf16bit ? To565(SwapRB(RR.RTranspColor)) : SwapRB(RR.RTranspColor);
  const int32_t W = RR.RWidth;
  for (int32_t y = 0; y < RR.RHeight; ++y) {
    uint8_t* M = MaskPtr + int64_t(y) * MaskRowSize;
    std::memset(M, 0, size_t(MaskRowSize));
    uint8_t* R = Row(y);
    for (int32_t x = 0; x < W; ++x) {
      bool Hit;
      if (F == pf16bit) {
        Hit = LE16(R + 2 * x) == T;
        if (Hit) R[2 * x] = R[2 * x + 1] = 0;
      } else if (F == pf24bit) {
        Hit = (uint32_t(R[3 * x]) | (uint32_t(R[3 * x + 1]) << 8) | (uint32_t(R[3 * x + 2]) << 16)) == T;
        if (Hit) R[3 * x] = R[3 * x + 1] = R[3 * x + 2] = 0;
      } else {
        // In an array row the fourth byte takes part in the comparison, so a pixel matches only
        // when that byte is 0; in a QImage row it is alpha and is masked off.
        const uint32_t V = QRows() ? LE32(R + 4 * x) & 0xFFFFFF : LE32(R + 4 * x);
        Hit = V == T;
        if (Hit) R[4 * x] = R[4 * x + 1] = R[4 * x + 2] = 0;
      }
      if (Hit) M[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
}

bool TN_RasterObj::MaskedAt(int32_t X, int32_t Y) const {
  // Without a mask no pixel counts as masked. X and Y are not range-checked, and Y counts from the
  // bottom as in Row.
  if (!MaskPtr) return false;
  return (MaskPtr[int64_t(Y) * MaskRowSize + X / 8] >> (7 - X % 8)) & 1;
}

// ---------------------------------------------------------------------------
// BMP files

std::string TN_RasterObj::BMPHead() {
  PrepBMInfo();
  // Works on a copy, so the colour count put in for a missing palette goes to the file but not
  // into RBMInfo.
  BITMAPINFO Info = RBMInfo;
  int32_t Table = RR.RPalSize;
  if (RR.RPixFmt == pf16bit) {
    // The three entries are the channel masks that PrepBMInfo put where the colours would be.
    Table = 3;
  } else if (PaletteFmt(RR.RPixFmt) && RR.RPalSize <= 0) {
    // Without a palette the grey table goes into the file, so that a reader
    // finds a table for the pixels.
    Table = 1 << BitCount(RR.RPixFmt);
    Info.bmiHeader.biClrUsed = uint32_t(Table);
  }
  std::string Head;
  N_AddBMPFileHead(Head, Info, std::min(Table, 256), ImageSize);
  return Head;
}

std::string TN_RasterObj::SaveToBMPBytes() {
  std::string Out = BMPHead();
  Out.reserve(Out.size() + size_t(ImageSize));
  // Array storage is already laid out as the file wants it, bottom row first with padding, and
  // goes out in one piece; other storage is converted row by row.
  if (PixPtr) {
    Out.append(reinterpret_cast<const char*>(PixPtr), size_t(ImageSize));
  } else {
    std::vector<uint8_t> R(static_cast<size_t>(RowSize));
    for (int32_t y = 0; y < RR.RHeight; ++y) {
      GetDIBRow(y, R.data());
      Out.append(reinterpret_cast<const char*>(R.data()), R.size());
    }
  }
  return Out;
}

void TN_RasterObj::SaveToBMPFile(std::string_view FileName) {
  // Must come before PixPtr is tested, since the pointer is set by the AllocPixels call inside.
  const std::string Head = BMPHead();
  if (!PixPtr) {
    p3::WriteFileAtomic(FileName, SaveToBMPBytes());
    return;
  }
  // The rows go to the file straight from the pixel array.
  p3::TFileStream F(FileName, p3::fmCreate);
  F.WriteBuffer(Head.data(), int64_t(Head.size()));
  F.WriteBuffer(PixPtr, ImageSize);
  F.Close();
}

bool TN_RasterObj::LoadFromBMPBytes(const uint8_t* Data, int64_t Size) {
  const uint8_t T = RR.RType;
  const int32_t Transp = RR.RTranspColor;
  // Read before Clear wipes the format: a raster preset to pf32bit asks for 24-bit files to be
  // widened.
  const bool Was32 = RR.RPixFmt == pf32bit;
  Clear(T);
  RR.RTranspColor = Transp;
  try {
    // A canvas's raster keeps its own size and format.
    if (T == N_rtExternal) return false;
    const TN_BMPInfo I = N_ReadBMPInfo(Data, Size);
    if (!N_RasterTakesBMP(I)) return false;
    const bool Widen = Was32 && I.BitCount == 24;
    BITMAPINFOHEADER& H = RBMInfo.bmiHeader;
    H.biWidth = I.Width;
    H.biHeight = I.Height;
    H.biBitCount = uint16_t(Widen ? 32 : I.BitCount);
    H.biClrUsed = I.BitCount <= 8 ? I.ClrUsed : 0;
    // A resolution beyond 25400 dpi is taken as none: what a float keeps of
    // it would not give the file's value back.
    const bool Res = I.PpmX > 0 && I.PpmY > 0 && I.PpmX <= 1000000 && I.PpmY <= 1000000;
    H.biXPelsPerMeter = Res ? I.PpmX : 0;
    H.biYPelsPerMeter = Res ? I.PpmY : 0;
    SetByBMInfoHeader();
    // Entries the file does not supply become black.
    for (int32_t i = 0; i < RR.RPalSize && PalPtr; ++i) PalPtr[i] = i < I.PalCount ? I.Palette[i] : 0;
    const int32_t W = RR.RWidth;
    const bool Q = QRows();
    // Rows arrive by number in any order the decoder chooses and are placed through Row, so the
    // same code serves every storage type.
    N_DecodeBMPRows(Data, Size, I, [&](int32_t Y, const uint8_t* Src) {
      if (!Widen) {
        PutDIBRow(Y, Src);
        return;
      }
      uint8_t* D = Row(Y);
      for (int32_t x = 0; x < W; ++x) {
        D[4 * x] = Src[3 * x];
        D[4 * x + 1] = Src[3 * x + 1];
        D[4 * x + 2] = Src[3 * x + 2];
        D[4 * x + 3] = Q ? 0xFF : 0;
      }
    });
    // The order matters: the bitmap's table needs the palette filled above, and PrepMask needs
    // both the palette and the decoded pixels.
    SyncBitmapTable();
    PrepMask();
    return true;
  } catch (const std::exception&) {
    // Decoding may have stopped halfway, so the partly filled picture is dropped; only type and
    // transparent colour survive a failure.
    Clear(T);
    RR.RTranspColor = Transp;
    return false;
  }
}

bool TN_RasterObj::LoadFromBMPFile(std::string_view FileName) {
  std::string Bytes;
  bool Read = false;
  try {
    Read = p3::TryReadFileBytes(FileName, Bytes);
  } catch (const std::exception&) {
    Read = false;
  }
  // An unreadable file leaves the same state as an undecodable one: cleared, with type and
  // transparent colour kept.
  if (!Read) {
    const int32_t Transp = RR.RTranspColor;
    Clear(RR.RType);
    RR.RTranspColor = Transp;
    return false;
  }
  return LoadFromBMPBytes(reinterpret_cast<const uint8_t*>(Bytes.data()), int64_t(Bytes.size()));
}

// ---------------------------------------------------------------------------
// QImages and picture files

QImage TN_RasterObj::CreateTBitmap() {
  PrepBMInfo();
  const int32_t W = RR.RWidth, H = RR.RHeight;
  const uint8_t F = RR.RPixFmt;
  if (W <= 0 || H <= 0) return QImage();
  QImage B(W, H, N_QImageFormat(F));
  if (B.isNull()) throw p3::EOutOfMemory("Out of memory");
  if (PaletteFmt(F)) {
    const int32_t N = F == pf1bit ? 2 : RR.RPalSize > 0 ? RR.RPalSize : 1 << BitCount(F);
    QList<QRgb> Table(N);
    for (int32_t i = 0; i < N; ++i) Table[i] = 0xFF000000u | (RBMInfo.bmiColors[i] & 0xFFFFFF);
    B.setColorTable(Table);
  }
  // Each row passes through DIB layout, so the unpacking below need not know how this raster
  // stores its pixels. Image row 0 is raster row H - 1.
  std::vector<uint8_t> Dib(static_cast<size_t>(RowSize));
  for (int32_t r = 0; r < H; ++r) {
    const int32_t Y = H - 1 - r;
    uint8_t* D = B.scanLine(r);
    GetDIBRow(Y, Dib.data());
    if (F == pf4bit) {
      for (int32_t x = 0; x < W; ++x) D[x] = uint8_t(x % 2 ? Dib[x / 2] & 15 : Dib[x / 2] >> 4);
    } else if (F == pf32bit) {
      for (int32_t x = 0; x < W; ++x) {
        std::memcpy(D + 4 * x, Dib.data() + 4 * x, 3);
        D[4 * x + 3] = 0xFF;
      }
    } else {
      std::memcpy(D, Dib.data(), size_t(RowBytes));
    }
    // Transparent pixels take the transparent colour.
    if (MaskPtr && RR.RTranspColor >= 0)
      for (int32_t x = 0; x < W; ++x)
        if (MaskedAt(x, Y)) B.setPixel(x, r, N_ColorRefToArgb(RR.RTranspColor));
  }
  // The resolution is set only when both axes have one; otherwise the QImage keeps its default.
  if (RR.RResX > 0 && RR.RResY > 0) {
    B.setDotsPerMeterX(int(std::lround(RR.RResX * 100 / 2.54)));
    B.setDotsPerMeterY(int(std::lround(RR.RResY * 100 / 2.54)));
  }
  return B;
}

void TN_RasterObj::SetFromTBitmap(const QImage& Bitmap, uint8_t DefPixFmt) {
  const uint8_t T = RR.RType;
  const int32_t Transp = RR.RTranspColor;
  Clear(T);
  RR.RTranspColor = Transp;
  if (Bitmap.isNull() || T == N_rtExternal) return;
  uint8_t F;
  switch (Bitmap.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: F = pf1bit; break;
    case QImage::Format_Indexed8: F = pf8bit; break;
    case QImage::Format_RGB16: F = pf16bit; break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: F = pf24bit; break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: F = pf32bit; break;
    // DefPixFmt counts only for image formats not listed above. pf4bit is not accepted and falls
    // back to 32 bits.
    default: F = DefPixFmt && DefPixFmt != pf4bit ? DefPixFmt : pf32bit; break;
  }
  // The conversion also settles bit and channel order, so MonoLSB and BGR888 images reach the row
  // copies below in the one layout they expect.
  const QImage B = Bitmap.convertToFormat(N_QImageFormat(F));
  RR.RWidth = B.width();
  RR.RHeight = B.height();
  RR.RPixFmt = F;
  if (B.dotsPerMeterX() > 0 && B.dotsPerMeterY() > 0) {
    RR.RResX = float(B.dotsPerMeterX() * 2.54 / 100);
    RR.RResY = float(B.dotsPerMeterY() * 2.54 / 100);
  }
  const QList<QRgb> Table = PaletteFmt(F) ? B.colorTable() : QList<QRgb>();
  RR.RPalSize = int32_t(std::min<qsizetype>(Table.size(), 256));
  // Set before AllocPixels, which then finds an image of the right size and format and keeps its
  // pixels instead of making a blank one.
  if (T == N_rtBitmap) RR.RBitmap = B;
  AllocPixels();
  for (int32_t i = 0; i < RR.RPalSize; ++i) PalPtr[i] = Table[i] & 0xFFFFFF;
  if (T == N_rtBitmap) return;
  std::vector<uint8_t> Dib(static_cast<size_t>(RowSize));
  for (int32_t r = 0; r < RR.RHeight; ++r) {
    const uint8_t* S = B.constScanLine(r);
    if (F == pf32bit) {
      for (int32_t x = 0; x < RR.RWidth; ++x) {
        std::memcpy(Dib.data() + 4 * x, S + 4 * x, 3);
        // Alpha is cleared because PrepMask compares all four bytes of a 32-bit pixel in an array
        // row.
        Dib[size_t(4 * x + 3)] = 0;
      }
    } else {
      std::memcpy(Dib.data(), S, size_t(RowBytes));
    }
    PutDIBRow(RR.RHeight - 1 - r, Dib.data());
  }
  PrepMask();
}

bool TN_RasterObj::LoadFromFile(std::string_view FileName) {
  const std::string Ext = p3::UpperCase(p3::ExtractFileExt(FileName));
  if (Ext == ".BMP" || Ext == ".BMPZ") return LoadFromBMPFile(FileName);
  // While the colour is -2, PrepMask does nothing during the load, so the pixels are still whole
  // when the real transparent colour is known.
  const bool FromGif = RR.RTranspColor == -2;
  try {
    std::unique_ptr<QImage> B = N_LoadBitmapFromFile(FileName);
    SetFromTBitmap(*B, 0);
  } catch (const std::exception&) {
    const int32_t Transp = RR.RTranspColor;
    Clear(RR.RType);
    RR.RTranspColor = Transp;
    return false;
  }
  if (FromGif) {
    RR.RTranspColor = N_GlobObj.LastGIFTranspColor;
    RR.RTranspIndex = N_GlobObj.LastGIFTranspIndex;
    // The file's own index stands: its colour may repeat in the table.
    const bool OwnIndex = PaletteFmt(RR.RPixFmt) && RR.RTranspIndex >= 0 && RR.RTranspIndex < RR.RPalSize;
    // PrepMask would search the palette and take the first match: with the same colour at entries
    // 2 and 7 and the file naming 7, it would choose 2. It therefore runs only when the file's
    // index cannot be used directly.
    if (RR.RTranspIndex >= 0 && !OwnIndex) PrepMask();
  }
  return true;
}

void TN_RasterObj::SaveToFile(std::string_view FileName, TRect Rect, const TN_ImageFilePar* Par) {
  TN_ImageFilePar P;
  if (Par) {
    P = *Par;
  } else {
    P = N_DefImageFilePar;
    P.IFPResDPI[0] = RR.RResX;
    P.IFPResDPI[1] = RR.RResY;
    P.IFPTranspColor = RR.RTranspColor;
  }
  (void)N_ResolveNegIRect(Rect, RR.RWidth, RR.RHeight);  // the whole picture is saved
  // A format of 0 leaves the choice to the file name's extension.
  if (P.IFPFormat == 0) P.IFPFormat = uint8_t(N_GetFileFmtByExt(FileName));
  if (P.IFPFormat == N_fmtBMP) {
    SaveToBMPFile(FileName);
    return;
  }
  QImage B;
  if (P.IFPFormat == N_fmtGIF && !PaletteFmt(RR.RPixFmt)) {
    // GIF needs a palette, so a direct-colour raster is first turned into an 8-bit one; that
    // fails, with a null result, beyond 256 colours.
    std::unique_ptr<TN_RasterObj> Pal(CreatePalRaster(N_rtBArray));
    if (!Pal) throw p3::Exception("More than 256 colors, cannot convert to gif!");
    B = Pal->CreateTBitmap();
  } else {
    B = CreateTBitmap();
  }
  N_SaveBitmapToFile(B, FileName, P);
}

// ---------------------------------------------------------------------------
// Copies, palette and code rasters

TN_RasterObj* TN_RasterObj::CreateCopy(uint8_t RType) {
  // An RType of 0 keeps the source's type. The caller owns the returned raster.
  uint8_t T = RType ? RType : RR.RType;
  if (T == N_rtExternal) T = N_rtBArray;  // a copy needs memory of its own
  auto R = std::make_unique<TN_RasterObj>(T);
  R->RR.RPixFmt = RR.RPixFmt;
  R->RR.RWidth = RR.RWidth;
  R->RR.RHeight = RR.RHeight;
  R->RR.RTranspColor = RR.RTranspColor;
  R->RR.RTranspIndex = RR.RTranspIndex;
  R->RR.RPalSize = RR.RPalSize;
  R->AllocPixels();
  AllocPixels();
  std::vector<uint8_t> Dib(static_cast<size_t>(RowSize));
  for (int32_t y = 0; y < RR.RHeight; ++y) {
    // Rows travel in DIB layout because the two storage types may pack pixels differently, as
    // 4-bit arrays and QImages do.
    GetDIBRow(y, Dib.data());
    R->PutDIBRow(y, Dib.data());
  }
  // The mask is copied, not rebuilt: PrepMask has already blackened the transparent pixels, so
  // their colour can no longer be searched for.
  if (MaskSize && R->MaskSize == MaskSize) std::memcpy(R->MaskPtr, MaskPtr, size_t(MaskSize));
  if (PalPtr && R->PalPtr) std::memcpy(R->PalPtr, PalPtr, 4 * size_t(RR.RPalSize));
  R->SyncBitmapTable();
  return R.release();
}

// Numbers the colours in the order they are met, from the bottom row up, and writes the numbers as
// 8-bit pixels. The caller owns the result.
TN_RasterObj* TN_RasterObj::CreatePalRaster(uint8_t RType) {
  const uint8_t F = RR.RPixFmt;
  if (PaletteFmt(F)) return CreateCopy(RType);
  AllocPixels();
  auto R = std::make_unique<TN_RasterObj>(RType ? RType : RR.RType == N_rtExternal ? uint8_t(N_rtBArray) : RR.RType);
  R->RR.RWidth = RR.RWidth;
  R->RR.RHeight = RR.RHeight;
  R->RR.RPixFmt = pf8bit;
  R->RR.RTranspColor = RR.RTranspColor;
  R->AllocPixels();
  TColorMap<uint8_t> Map(512);
  uint32_t Colors[256];
  int32_t N = 0;
  const int32_t W = RR.RWidth;
  for (int32_t y = 0; y < RR.RHeight; ++y) {
    const uint8_t* S = Row(y);
    uint8_t* D = R->Row(y);
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t C = RowColour(S, x, y);
      const uint8_t* I = Map.Find(C);
      if (!I) {
        // A 257th colour has no index left; the unfinished raster is freed on return.
        if (N == 256) return nullptr;
        Colors[N] = C;
        Map.Add(C, uint8_t(N));
        I = Map.Find(C);
        ++N;
      }
      D[x] = *I;
    }
  }
  R->RR.RPalSize = N;
  // The palette size is known only now. This second call adds the palette and keeps the indices
  // just written, since the pixel storage already has the right size.
  R->AllocPixels();
  if (N > 0) std::memcpy(R->PalPtr, Colors, 4 * size_t(N));
  R->SyncBitmapTable();
  R->PrepMask();
  return R.release();
}

TN_RasterObj* TN_RasterObj::CreateCodeRaster(uint8_t RType, const int32_t* ObjColors, int32_t NObj,
                                             const int32_t* OtherColors, int32_t NOther, int32_t Color255,
                                             int32_t Color254, int32_t Flags) {
  const uint8_t F = RR.RPixFmt;
  // Unless bit 0 of Flags is set, this raster itself is changed: pixels of object colours are
  // painted over with the transparent colour.
  const bool Repaint = (Flags & 1) == 0;
  uint32_t RepaintValue = 0;
  if (Repaint) {
    if (F == pf24bit || F == pf32bit) {
      RepaintValue = SwapRB(RR.RTranspColor);
    } else if (PaletteFmt(F)) {
      // Without a transparent index there is nothing to paint with, so no raster is made.
      if (RR.RTranspIndex < 0) return nullptr;
      RepaintValue = uint32_t(RR.RTranspIndex);
    } else {
      P3_ASSERT(false, "Not implemented!");
    }
  }
  AllocPixels();
  auto R = std::make_unique<TN_RasterObj>(RType ? RType : RR.RType == N_rtExternal ? uint8_t(N_rtBArray) : RR.RType);
  R->RR.RWidth = RR.RWidth;
  R->RR.RHeight = RR.RHeight;
  R->RR.RPixFmt = pf8bit;
  R->RR.RPalSize = 256;
  R->RR.RTranspColor = RR.RTranspColor;
  R->RR.RTranspIndex = 255;
  R->AllocPixels();
  // Entry i holds the number i as its colour, so GetPixColor on the result returns the code
  // itself, which is what CollectOPCRows reads. For that use the colours of 254 and 255 must come
  // out as values of 254 or more, or they would be taken for object codes.
  for (int32_t i = 0; i < 254; ++i) R->PalPtr[i] = uint32_t(i);
  R->PalPtr[254] = SwapRB(Color254);
  R->PalPtr[255] = SwapRB(Color255);
  R->SyncBitmapTable();

  // Codes by 24-bit colour: object colour k gives k, another colour 254.
  TColorMap<uint8_t> Codes(2 * size_t(std::max(NObj, 0)) + 64);
  // Only codes 0 to 253 are free for objects; further colours are not entered. Add keeps the first
  // value, so a repeated object colour keeps its lower code and an object colour outranks the same
  // colour in OtherColors, whose list may end early with -1.
  for (int32_t k = 0; k < NObj && k < 254; ++k) Codes.Add(SwapRB(ObjColors[k]), uint8_t(k));
  for (int32_t k = 0; OtherColors && k < NOther && OtherColors[k] != -1; ++k) Codes.Add(SwapRB(OtherColors[k]), 254);

  const int32_t W = RR.RWidth;
  const bool Q = QRows();
  for (int32_t y = 0; y < RR.RHeight; ++y) {
    uint8_t* S = Row(y);
    uint8_t* D = R->Row(y);
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t* Code = Codes.Find(RowColour(S, x, y));
      const uint8_t V = Code ? *Code : 255;
      D[x] = V;
      // Only object pixels are painted over; those coded 254 or 255 keep their colour. The code
      // was looked up before this, from the original colour.
      if (V < 254 && Repaint) {
        if (F == pf24bit) {
          S[3 * x] = uint8_t(RepaintValue);
          S[3 * x + 1] = uint8_t(RepaintValue >> 8);
          S[3 * x + 2] = uint8_t(RepaintValue >> 16);
        } else if (F == pf32bit) {
          const uint32_t V32 = Q ? RepaintValue | 0xFF000000u : RepaintValue;
          for (int i = 0; i < 4; ++i) S[4 * x + i] = uint8_t(V32 >> (8 * i));
        } else {
          SetPixValue(x, y, RepaintValue);
        }
      }
    }
  }
  return R.release();
}

// Gives one record per run of a code in each row, rows counted from the top. X1 to X2 span the
// run's own pixels; XL to XR widen that over neighbours with an equal or higher code, stopping at
// SpecCode. With codes 3 3 5 255 2 and SpecCode 255, the run of 3 has X1..X2 = 0..1 and XL..XR =
// 0..2, while the run of 5 stays 2..2.
int32_t TN_RasterObj::CollectOPCRows(int32_t SpecCode, TN_OPCRowArray& Runs) {
  Runs.clear();
  AllocPixels();
  const int32_t W = RR.RWidth, H = RR.RHeight;
  const uint32_t Z = uint32_t(SpecCode);
  std::vector<uint32_t> Codes(size_t(std::max(W, 0)));
  // A pixel of code C lets a run of code Run pass when C >= Run and C != Z.
  auto Passes = [&](int32_t X, uint32_t Run) { return Codes[size_t(X)] >= Run && Codes[size_t(X)] != Z; };
  for (int32_t r = 0; r < H; ++r) {
    const int32_t Y = H - 1 - r;
    // The whole row is read first because Finish looks both back and ahead of the run.
    for (int32_t x = 0; x < W; ++x) Codes[size_t(x)] = GetPixColor(x, Y);
    // 64 bits wide, so that -1 for "no run yet" differs from each 32-bit code.
    int64_t Cur = -1;
    int32_t X1 = 0, X2 = 0;
    auto Finish = [&] {
      const uint32_t C = uint32_t(Cur);
      TN_OPCRow Run;
      Run.OPCCode = int32_t(C);
      Run.OPCRow = r;
      Run.OPCX1 = X1;
      Run.OPCX2 = X2;
      int32_t L = X1 - 1;
      while (L >= 0 && Passes(L, C)) --L;
      Run.OPCXL = L + 1;
      int32_t Rt = X2 + 1;
      while (Rt < W && Passes(Rt, C)) ++Rt;
      Run.OPCXR = Rt - 1;
      if (Runs.size() == Runs.capacity())
        Runs.reserve(size_t(N_NewLength(int32_t(Runs.size()) + 1)));
      Runs.push_back(Run);
    };
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t C = Codes[size_t(x)];
      // Codes from 254 up neither start nor end a run, so one run can bridge them: 5 5 255 5 is a
      // single run with X1 = 0 and X2 = 3.
      if (C >= 254) continue;
      if (Cur == int64_t(C)) {
        X2 = x;
        continue;
      }
      if (Cur >= 0) Finish();
      Cur = C;
      X1 = X2 = x;
    }
    // The last run has no following code to close it.
    if (Cur >= 0) Finish();
  }
  return int32_t(Runs.size());
}

// ---------------------------------------------------------------------------
// Drawing

QImage TN_RasterObj::SourceImage(const TRect& S, int32_t DW, int32_t DH, bool Transparent) const {
  const int32_t SW = S.Right - S.Left + 1, SH = S.Bottom - S.Top + 1;
  const int32_t OW = Transparent ? DW : SW, OH = Transparent ? DH : SH;
  QImage Out(OW, OH, Transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (Out.isNull()) throw p3::EOutOfMemory("Out of memory");
  const bool Pal = PaletteFmt(RR.RPixFmt);
  for (int32_t j = 0; j < OH; ++j) {
    const int32_t Sy = S.Top + int32_t(Transparent ? int64_t(j) * SH / DH : j);
    auto* D = reinterpret_cast<QRgb*>(Out.scanLine(j));
    for (int32_t i = 0; i < OW; ++i) {
      // Takes the nearest source pixel at or before the spot: 4 source pixels drawn 8 wide give 5
      // * 4 / 8 = 2 for column 5. The product is 64-bit so that large sizes do not overflow.
      const int32_t Sx = S.Left + int32_t(Transparent ? int64_t(i) * SW / DW : i);
      if (Sx < 0 || Sy < 0 || Sx >= RR.RWidth || Sy >= RR.RHeight) {
        // Parts of the source rectangle outside the raster come out clear, or black when drawing
        // opaque.
        D[i] = Transparent ? 0 : 0xFF000000u;
        continue;
      }
      const int32_t Y = RR.RHeight - 1 - Sy;
      const uint32_t V = GetPixValue(Sx, Y);
      // Palette rasters compare the index, so another entry of the same colour stays visible;
      // direct formats ask the mask.
      if (Transparent && (Pal ? int32_t(V) == RR.RTranspIndex : MaskedAt(Sx, Y))) {
        D[i] = 0;
        continue;
      }
      uint32_t C;
      if (Pal)
        C = RBMInfo.bmiColors[V & 255];
      else if (RR.RPixFmt == pf16bit)
        C = Color565(V);
      else
        C = V;
      D[i] = 0xFF000000u | (C & 0xFFFFFF);
    }
  }
  return Out;
}

void TN_RasterObj::Draw(TN_CanvasDevice& DC, TRect D, int32_t Mode, float Scale, TRect Src) {
  PrepBMInfo();
  const TRect S = N_ResolveNegIRect(Src, RR.RWidth, RR.RHeight);
  const int32_t SW = S.Right - S.Left + 1, SH = S.Bottom - S.Top + 1;
  if (SW <= 0 || SH <= 0) return;
  // A right or bottom edge of -1 means "as large as the scaled picture". Such an open rectangle
  // gives nothing to centre in or tile over, so the mode is dropped, and a scale of 0 becomes 1.
  if (D.Right == -1 || D.Bottom == -1) {
    Mode = 0;
    if (Scale == 0) Scale = 1;
  }
  const int32_t DW0 = int32_t(std::nearbyint(double(SW) * Scale));
  const int32_t DH0 = int32_t(std::nearbyint(double(SH) * Scale));
  // Rectangles are inclusive: 100 pixels at scale 1.5 from Left = 10 end at 10 + 150 - 1 = 159.
  if (D.Right == -1) D.Right = D.Left + DW0 - 1;
  if (D.Bottom == -1) D.Bottom = D.Top + DH0 - 1;
  int32_t DW = DW0, DH = DH0;
  // With both edges given, a scale of 0 stretches the picture to fill D.
  if (Scale == 0) {
    DW = D.Right - D.Left + 1;
    DH = D.Bottom - D.Top + 1;
    Mode = 0;
  }
  if (Mode == 2) {
    // A tile of size 0 would never advance the loops below. Each tile is drawn by a call in mode 0
    // with a closed rectangle, so the recursion goes one level deep.
    if (DW0 <= 0 || DH0 <= 0) return;
    for (int32_t X = 0; X <= D.Right; X += DW0)
      for (int32_t Y = 0; Y <= D.Bottom; Y += DH0) Draw(DC, {X, Y, X + DW0 - 1, Y + DH0 - 1}, 0, Scale, Src);
    return;
  }
  if (Mode == 1) {
    const int32_t W = D.Right - D.Left + 1, H = D.Bottom - D.Top + 1;
    // Each axis is centred only if the picture is smaller than D there: 40 pixels in 100 move
    // right by 30. A larger picture stays at the left or top edge.
    if (DW0 < W) D.Left += (W - DW0) / 2;
    if (DH0 < H) D.Top += (H - DH0) / 2;
  }
  if (DW <= 0 || DH <= 0) return;
  const bool Transparent = RR.RTranspColor != -1;
  if (Transparent) {
    // Transparent pixels leave the destination as it is: the picture goes
    // to the device at the drawn size with alpha 0 on them.
    const TImageDIB Dib(SourceImage(S, DW, DH, true));
    DC.StretchDIB(D.Left, D.Top, DW, DH, 0, 0, DW, DH, Dib);
  } else {
    const TImageDIB Dib(SourceImage(S, DW, DH, false));
    DC.StretchDIB(D.Left, D.Top, DW, DH, 0, 0, SW, SH, Dib);
  }
}
