// TN_UDPicture, TN_UDDIB and N_CreateUDPicture: loading, packing and
// unpacking of pictures, the palette from a colour vector, the DIB's
// preparation and its two archive forms, and the classes' registration.
#include "comp/gui/picture_components.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/binary_buffer.h"
#include "base/file_environment.h"
#include "base/picture_limit.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "comp/comp_init.h"
#include "comp/hooks.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/tree_utils.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "tree/record_array.h"
#include "tree/text_archive.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

// Turns stored picture parameters into rasters and DIBs that can be drawn, and back into
// compressed or archived bytes. A picture's BeforeAction loads or unpacks its raster as the source
// kind asks, keeps it in Raster for later runs, recolours a palette from the colour vector and
// draws; the FileLoaded and Unpacked switches keep that work from being repeated. Packing and
// unpacking must agree on one byte order: image rows, mask, palette. The DIB component makes
// DIBObj when first needed from a file or a byte array, or carries it in its own archive data when
// neither flag is set.
const TN_UDClassRef TN_UDPicture::ClassRef = {"TN_UDPicture", &TN_UDPicture::NewInstance};
const TN_UDClassRef TN_UDDIB::ClassRef = {"TN_UDDIB", &TN_UDDIB::NewInstance};

namespace {

constexpr const char* kBadZPixels = "Bad PictAsZLibRA";

// A COLORREF as a palette entry (blue in the low byte) and back.
uint32_t SwapRedBlue(uint32_t C) {
  // Green and the top byte stay while the low and the third byte change places, so 0x00112233
  // becomes 0x00332211, and a second call restores the value.
  return (C & 0xFF00FF00u) | ((C & 0xFF) << 16) | ((C >> 16) & 0xFF);
}

// In these formats the pixels are palette indices: they get no mask, and only they are recoloured
// from a colour vector.
bool PaletteFormat(uint8_t F) {
  return F == pf1bit || F == pf4bit || F == pf8bit;
}
bool KnownFormat(uint8_t F) {
  return PaletteFormat(F) || F == pf16bit || F == pf24bit || F == pf32bit;
}

// Sizes of the three parts of a raster's compressed pixels.
struct PixelParts {
  // The counts are 64-bit so that sums of large parts can be compared with a limit before anything
  // is narrowed.
  int64_t Image = 0, Mask = 0, Pal = 0;
  int64_t Total() const { return Image + Mask + Pal; }
};

// What the description asks for, in 64 bits, or false when it describes no
// raster that can be made.
bool DescribedParts(const TN_Raster& D, PixelParts& Parts) {
  if (D.RType < N_rtBArray || D.RType > N_rtBitmap || !KnownFormat(D.RPixFmt)) return false;
  // One factor is widened first, so the product of two large sides cannot wrap round and slip
  // under the pixel limit.
  if (D.RWidth <= 0 || D.RHeight <= 0 || int64_t(D.RWidth) * D.RHeight > N_MaxPictPixels()) return false;
  if (D.RPalSize < 0 || D.RPalSize > 256) return false;
  const int64_t Bits = D.RPixFmt == pf1bit    ? 1
                       : D.RPixFmt == pf4bit  ? 4
                       : D.RPixFmt == pf8bit  ? 8
                       : D.RPixFmt == pf16bit ? 16
                       : D.RPixFmt == pf24bit ? 24
                                              : 32;
  // DIB rows are padded to whole 4-byte words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
  // gives 8 words, so 32 bytes.
  const int64_t RowSize = (int64_t(D.RWidth) * Bits + 31) / 32 * 4;
  Parts.Image = RowSize * D.RHeight;
  const bool Mask = D.RTranspColor != -1 && !PaletteFormat(D.RPixFmt);
  // The mask has one bit a pixel, its rows also padded to 4 bytes: a width of 32 gives 4 bytes a
  // row and a width of 33 gives 8.
  Parts.Mask = Mask ? ((int64_t(D.RWidth) - 1) / 32 * 4 + 4) * D.RHeight : 0;
  Parts.Pal = 4 * int64_t(D.RPalSize);
  // Below this limit each part fits the 32-bit counters of zlib that InflateInto sets.
  return Parts.Total() < INT32_MAX;
}

// The most bytes a deflate stream of Size bytes can give: one stored
// length/distance pair of 258 bytes per bit pair, 1032 to 1, plus slack for
// the header and a short stream.
int64_t MaxInflated(int64_t Size) {
  // A stream of 100 bytes is thus allowed at most 104224 bytes of output; a description asking for
  // more is refused before its raster is allocated.
  return Size * 1032 + 1024;
}

// Inflates exactly Count bytes of the stream into Out; false when the stream
// gives fewer.
bool InflateInto(z_stream& Z, uint8_t* Out, int64_t Count) {
  // Only the output side is set here. The input position stays in Z, so successive calls continue
  // through the same stream, and a Count of zero succeeds without reading.
  Z.next_out = Out;
  Z.avail_out = uInt(Count);
  while (Z.avail_out > 0) {
    const int R = inflate(&Z, Z_NO_FLUSH);
    if (R == Z_STREAM_END) return Z.avail_out == 0;
    // When the input runs out, inflate can make no progress and returns Z_BUF_ERROR, so a
    // truncated stream ends the loop here instead of spinning.
    if (R != Z_OK) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- raster descriptions

TN_Raster N_RasterFromRec(const TN_RasterRec& Rec) {
  TN_Raster R;
  R.RType = Rec.RType;
  R.RPixFmt = Rec.RPixFmt;
  R.RWidth = Rec.RWidth;
  R.RHeight = Rec.RHeight;
  R.RTranspColor = Rec.RTranspColor;
  R.RTranspIndex = Rec.RTranspIndex;
  R.RPalSize = Rec.RPalSize;
  R.RResX = Rec.RResX;
  R.RResY = Rec.RResY;
  // The arrays are shared, not copied: AAddRef adds a holder for the reference that Adopt takes
  // over, so the record keeps its own.
  R.RPixRArray.Adopt(TK_RArray::AAddRef(Rec.RPixRArray.Get()));
  R.RMaskRArray.Adopt(TK_RArray::AAddRef(Rec.RMaskRArray.Get()));
  R.RPalRArray.Adopt(TK_RArray::AAddRef(Rec.RPalRArray.Get()));
  return R;
}

// Not the full reverse of N_RasterFromRec: the three array slots of Rec are left as they were, and
// only the description is written.
void N_RasterToRec(const TN_Raster& R, TN_RasterRec& Rec) {
  Rec.RType = R.RType;
  Rec.RPixFmt = R.RPixFmt;
  Rec.RWidth = R.RWidth;
  Rec.RHeight = R.RHeight;
  Rec.RTranspColor = R.RTranspColor;
  Rec.RTranspIndex = R.RTranspIndex;
  Rec.RPalSize = R.RPalSize;
  Rec.RResX = R.RResX;
  Rec.RResY = R.RResY;
}

// ---------------------------------------------------------------- compressed pixels

std::vector<uint8_t> N_PackRasterPixels(const TN_RasterObj& R, int32_t Level) {
  z_stream Z{};
  if (deflateInit(&Z, Level) != Z_OK) throw p3::Exception("Compression error");
  // Frees zlib's state on every way out, including the exceptions thrown from Feed below.
  const p3::ScopeExit end([&Z] { deflateEnd(&Z); });
  std::vector<uint8_t> Out;
  // The row buffer serves rasters without directly reachable pixels; the lower bound of 0 keeps a
  // negative RowSize from becoming a huge unsigned size.
  std::vector<uint8_t> Row(size_t(std::max(R.RowSize, 0)));
  // Pushes N bytes through deflate and appends whatever comes out. Calls share Z, so the parts
  // join into one continuous stream.
  auto Feed = [&](const uint8_t* P, int64_t N, int Flush) {
    Z.next_in = const_cast<uint8_t*>(P);
    Z.avail_in = uInt(N);
    // A completely filled Buf may mean that more output is pending, so the loop goes on until a
    // call leaves room in it and all input is taken.
    do {
      uint8_t Buf[65536];
      Z.next_out = Buf;
      Z.avail_out = sizeof(Buf);
      const int Ret = deflate(&Z, Flush);
      // Z_BUF_ERROR is not a fault here: deflate returns it when a further call finds nothing left
      // to do, for instance after output that filled Buf exactly.
      if (Ret == Z_STREAM_ERROR) throw p3::Exception("Compression error");
      Out.insert(Out.end(), Buf, Buf + (sizeof(Buf) - Z.avail_out));
    } while (Z.avail_out == 0 || Z.avail_in > 0);
  };
  const int32_t H = R.RR.RHeight;
  // Both branches must give the same bytes, because the unpacker picks its own branch by the
  // raster it has made, not by the one packed.
  if (R.PixPtr) {
    Feed(R.PixPtr, R.ImageSize, Z_NO_FLUSH);
  } else {
    for (int32_t Y = 0; Y < H; ++Y) {
      R.GetDIBRow(Y, Row.data());
      Feed(Row.data(), int64_t(Row.size()), Z_NO_FLUSH);
    }
  }
  if (R.MaskPtr) Feed(R.MaskPtr, R.MaskSize, Z_NO_FLUSH);
  if (R.PalPtr && R.RR.RPalSize > 0)
    Feed(reinterpret_cast<const uint8_t*>(R.PalPtr), 4 * int64_t(R.RR.RPalSize), Z_NO_FLUSH);
  // A last call without input makes deflate write out what it still holds and the stream's
  // trailer.
  Feed(nullptr, 0, Z_FINISH);
  return Out;
}

// Fills a new raster from one z_stream in the order N_PackRasterPixels wrote it. Ok carries the
// first failure past the remaining steps to a single assertion at the end, and the half-filled
// raster is freed by its owner.
std::unique_ptr<TN_RasterObj> N_UnpackRasterPixels(const TN_Raster& Descr, const uint8_t* Data, int64_t Size) {
  PixelParts Parts;
  // Nothing is made for a description the stream cannot fill.
  if (!Data || Size <= 0 || !DescribedParts(Descr, Parts) || Parts.Total() > MaxInflated(Size))
    P3_ASSERT(false, kBadZPixels);
  TN_Raster D = Descr;
  // The array references are dropped from the copy so that the new raster does not write into
  // arrays shared with the description.
  D.RPixRArray = TN_RArrayRef();
  D.RMaskRArray = TN_RArrayRef();
  D.RPalRArray = TN_RArrayRef();
  auto R = std::make_unique<TN_RasterObj>(D);
  // InflateInto writes Parts.Image and Parts.Mask bytes through the raster's pointers, so the
  // raster's own sizes must match the computed ones exactly.
  P3_ASSERT(R->ImageSize == Parts.Image && R->MaskSize == Parts.Mask, kBadZPixels);

  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) throw p3::Exception("Decompression error");
  const p3::ScopeExit end([&Z] { inflateEnd(&Z); });
  Z.next_in = const_cast<uint8_t*>(Data);
  Z.avail_in = uInt(Size);
  bool Ok;
  if (R->PixPtr) {
    Ok = InflateInto(Z, R->PixPtr, Parts.Image);
  } else {
    // Without direct access to the pixels, each row is inflated into a buffer and handed over only
    // when it is complete.
    std::vector<uint8_t> Row(size_t(R->RowSize));
    Ok = true;
    for (int32_t Y = 0; Ok && Y < D.RHeight; ++Y) {
      Ok = InflateInto(Z, Row.data(), R->RowSize);
      if (Ok) R->PutDIBRow(Y, Row.data());
    }
  }
  // A mask that the description calls for but the raster does not have counts as a failure;
  // skipping it would read its bytes as the palette.
  if (Ok && Parts.Mask > 0) Ok = R->MaskPtr && InflateInto(Z, R->MaskPtr, Parts.Mask);
  if (Ok && Parts.Pal > 0) {
    // The stream holds entries with blue in the low byte, as PalPtr does, while SetPalette takes
    // red there, hence the buffer and the swap.
    std::vector<int32_t> Pal(static_cast<size_t>(D.RPalSize));
    Ok = InflateInto(Z, reinterpret_cast<uint8_t*>(Pal.data()), Parts.Pal);
    // Through SetPalette, so that a bitmap's colour table follows.
    for (int32_t& C : Pal) C = int32_t(SwapRedBlue(uint32_t(C)));
    if (Ok) R->SetPalette(Pal.data(), D.RPalSize);
  }
  // The stream must end right there, with nothing left over.
  if (Ok) {
    // One spare byte of room lets inflate go on to the trailer and its checksum. If the stream
    // held another byte, avail_out would drop to 0 and the test would fail.
    uint8_t Extra;
    Z.next_out = &Extra;
    Z.avail_out = 1;
    Ok = inflate(&Z, Z_FINISH) == Z_STREAM_END && Z.avail_out == 1 && Z.avail_in == 0;
  }
  P3_ASSERT(Ok, kBadZPixels);
  return R;
}

// ---------------------------------------------------------------- picture

TN_UDPicture::TN_UDPicture() {
  // Only the class code bits are replaced; the other flags set by the base constructor stay.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDPictureCI) | N_CompClassBit;
  ImgInd = 41;
}

TN_UDPicture::~TN_UDPicture() = default;

TN_CPicture* TN_UDPicture::GetStaticCPicture() const {
  TN_RPicture* P = GetStaticParams();
  return P ? &P->CPicture : nullptr;
}

TN_CPicture* TN_UDPicture::GetCurCPicture() const {
  TN_RPicture* P = GetCurParams();
  return P ? &P->CPicture : nullptr;
}

void TN_UDPicture::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  // Nothing is packed yet, so a run has nothing to unpack. PackRaster clears the switch when it
  // stores a stream.
  Unpacked = true;
  TN_CPicture* P = GetStaticCPicture();
  if (!P) return;
  P->PSrcRect = TRect{0, 0, -1, -1};
  P->PDrawValue = 0;
  P->PDrawMode = 0;
}

void TN_UDPicture::CopyFields(const TN_UDBase* src) {
  TN_UDCompVis::CopyFields(src);
  const auto* S = dynamic_cast<const TN_UDPicture*>(src);
  TN_CPicture* D = GetStaticCPicture();
  const TN_CPicture* SP = S ? S->GetStaticCPicture() : nullptr;
  // With a source of another class, only the fields of the base are copied.
  if (!D || !SP) return;
  TK_MoveScope scope;
  // The parameter record is copied deeply. Raster and its switches are not part of it and stay as
  // they are in this object.
  K_MoveSPLData(SP, D, K_GetSPLTypeCode("TN_CPicture"), K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

TPoint TN_UDPicture::GetPixSize() {
  TN_CPicture* P = GetStaticCPicture();
  if (!P || P->PSrcKind == N_pskNone) return {-1, -1};
  // The description of a file picture gets its size from LoadFromFile, so the file has to be read
  // before the size can be returned.
  if (P->PSrcKind == N_pskFile && !FileLoaded) LoadFromFile(P);
  return {P->PRaster.RWidth, P->PRaster.RHeight};
}

TFRect TN_UDPicture::SetPixSizeParams() {
  const TPoint S = GetPixSize();
  TN_CompCoords* C = GetStaticCompVis();
  if (S.X <= 0 || S.Y <= 0 || !C) return TFRect{0, 0, -1, -1};
  const float W = float(S.X), H = float(S.Y);
  // The half-pixel shift puts pixel centres on whole coordinates: an image of 100 by 50 runs from
  // -0.5 to 99.5 and from -0.5 to 49.5.
  C->CCPos = TFPoint{-0.5f, -0.5f};
  C->CCFarPos = TFPoint{W - 0.5f, H - 0.5f};
  C->CCPosUnitX = C->CCPosUnitY = C->CCFarUnitX = C->CCFarUnitY = 1;
  C->CCSizeUnitX = C->CCSizeUnitY = 0;
  return TFRect{-0.5f, -0.5f, W - 0.5f, H - 0.5f};
}

void TN_UDPicture::LoadFromFile(TN_CPicture* P) {
  if (!P) P = GetStaticCPicture();
  if (!P || P->PSrcKind == N_pskNone) return;
  const std::string Name = K_ExpandFileName(P->PFileName.Str());
  const uint8_t Storage = P->PRaster.RType != N_rtNone ? P->PRaster.RType : uint8_t(N_rtBArray);
  // The transparent colour is passed in from the parameters, and the resulting description then
  // overwrites the one in P.
  Raster = std::make_unique<TN_RasterObj>(Storage, uint8_t(0), int32_t(P->PRaster.RTranspColor), Name);
  N_RasterToRec(Raster->RR, P->PRaster);
  // Set last, so an exception on the way leaves the switch off and the next run tries the file
  // again.
  FileLoaded = true;
}

void TN_UDPicture::UnpackRaster(TN_CPicture* P) {
  if (!P) P = GetStaticCPicture();
  P3_ASSERT(P, kBadZPixels);
  TK_RArray* Z = P->PZPixels.Get();
  P3_ASSERT(TK_RArray::ALength(Z) > 0, kBadZPixels);
  const TN_Raster D = N_RasterFromRec(P->PRaster);
  // The assignment happens only after unpacking has succeeded; when it raises, the former Raster
  // and the switch are unchanged.
  Raster = N_UnpackRasterPixels(D, static_cast<const uint8_t*>(Z->FirstElemPtr()), Z->ALength());
  Unpacked = true;
}

void TN_UDPicture::PackRaster(const TN_RasterObj& R, int32_t Level) {
  TN_CPicture* P = GetStaticCPicture();
  if (!P) return;
  // Compression comes before any change to the parameters, so a failure in it leaves them whole.
  const std::vector<uint8_t> Bytes = N_PackRasterPixels(R, Level);
  TK_RArray* A = K_RCreateByTypeName("Byte", int32_t(Bytes.size()));
  if (!Bytes.empty()) std::memcpy(A->FirstElemPtr(), Bytes.data(), Bytes.size());
  // The old array is fetched before its slot is overwritten and released after, otherwise its
  // holder would be lost.
  TK_RArray* Old = P->PZPixels.Get();
  K_PutRArrayAt(P->PZPixels.Raw, A);  // the slot takes the creation's holder
  TK_RArray::ARelease(Old);
  P->PSrcKind = N_pskZPixels;
  N_RasterToRec(R.RR, P->PRaster);
  if (P->PRaster.RType == N_rtNone || P->PRaster.RType == N_rtExternal) P->PRaster.RType = N_rtBArray;
  // R may be this very Raster, so the reset has to follow the last use of R. With Unpacked off,
  // the next run rebuilds the raster from the stored stream.
  Raster.reset();
  Unpacked = false;
}

void TN_UDPicture::SetPaletteFromVector(TN_CPicture& P) {
  // An empty map means that palette index i takes element i of the vector.
  PalIndMap.clear();
  TN_UDBase* VObj = P.PColorVector.Get();
  auto* Arr = dynamic_cast<TK_UDRArray*>(VObj);
  if (!Arr || !Raster || !Raster->PalPtr) return;
  TK_UDVector* V = K_AsUDVector(VObj);
  TK_RArray* Values = V ? V->Values() : Arr->R.get();
  // The elements are copied as raw 4-byte colours below, so an array of another element size is
  // ignored.
  if (!Values || Values->ElemSize != 4) return;
  const int32_t N = Values->ALength();
  if (V && P.PPalCSpace.Get()) {
    // Entries start at -1, meaning no element. If the two code spaces cannot be matched, the map
    // stays so and the picture keeps its own colours.
    PalIndMap.assign(255, -1);
    TK_UDDCSSpace* Pal = K_AsDCSSpace(P.PPalCSpace.Get());
    TK_UDDCSSpace* Own = V->GetDCSSpace();
    if (Pal && Own) {
      // At least 255 entries long because 255 are copied out, and longer when the palette's space
      // has more codes.
      std::vector<int32_t> Inds(size_t(std::max(Pal->VLength(), 255)), -1);
      if (K_BuildDCSSpacesConvInds(Own, Pal, Inds.data()))
        std::copy(Inds.begin(), Inds.begin() + 255, PalIndMap.begin());
    }
  }
  const int32_t PalSize = Raster->RR.RPalSize;
  std::vector<int32_t> Colors(static_cast<size_t>(PalSize));
  // Starting from the present colours lets the entries without a vector value keep them; the mask
  // clears the unused top byte.
  for (int32_t i = 0; i < PalSize; ++i) Colors[size_t(i)] = int32_t(SwapRedBlue(Raster->PalPtr[i]) & 0xFFFFFF);
  for (int32_t i = 0; i < std::min(PalSize, 255); ++i) {
    const int32_t E = PalIndMap.empty() ? i : PalIndMap[size_t(i)];
    // A vector of 3 colours without a map changes entries 0 to 2 of a 16-colour palette; entries 3
    // to 15 fail this test and stay.
    if (E < 0 || E >= N) continue;
    int32_t C;
    std::memcpy(&C, Values->ElemPtr(E), 4);
    Colors[size_t(i)] = C;
  }
  Raster->SetPalette(Colors.data(), PalSize);
}

void TN_UDPicture::BeforeAction() {
  TN_CPicture* P = GetCurCPicture();
  if (!P || P->PHidden) return;
  if (P->PSrcKind == N_pskZPixels && !Unpacked) UnpackRaster(P);
  if (P->PSrcKind == N_pskFile && !FileLoaded) LoadFromFile(P);
  if (P->PSrcKind == N_pskNone) return;
  // Reached with no raster when the source is the description itself; its pixel arrays are then
  // shared with the parameters. The result is kept, so this happens once.
  if (!Raster) {
    TN_Raster D = N_RasterFromRec(P->PRaster);
    PixelParts Parts;
    if (!DescribedParts(D, Parts)) return;  // no raster to draw
    Raster = std::make_unique<TN_RasterObj>(D);
  }
  // Applied at every run that gets here, so a changed colour vector shows without loading the
  // picture again.
  if (PaletteFormat(Raster->RR.RPixFmt) && P->PColorVector.Get()) SetPaletteFromVector(*P);
  if (!GCont || !GCont->GCDrawOnCanvas || !GCont->DstOCanv) return;
  if (Raster->RR.RWidth <= 0 || Raster->RR.RHeight <= 0) return;
  Raster->Draw(GCont->DstOCanv->Device(), CompIntPixRect, P->PDrawMode, float(int32_t(P->PDrawValue)),
               P->PSrcRect.Get());
}

TN_UDPicture* N_CreateUDPicture(uint8_t SrcKind, uint8_t StorageType, const std::string& FileName,
                                int32_t TranspColor) {
  auto* C = new TN_UDPicture;
  C->SetDefParams();
  TN_CPicture* P = C->GetStaticCPicture();
  P->PSrcKind = SrcKind;
  // A storage type of 0 is replaced by the one that suits the source kind, before LoadFromFile
  // reads it.
  P->PRaster.RType = StorageType != 0 ? StorageType : uint8_t(SrcKind == N_pskRaster ? N_rtRArray : N_rtBArray);
  if (!FileName.empty()) {
    P->PFileName.Assign(FileName);
    P->PRaster.RTranspColor = TranspColor;
    // "C:\pics\map.bmp" gives the name "map".
    C->ObjName = p3::HString(p3::ChangeFileExt(p3::ExtractFileName(FileName), ""));
    C->LoadFromFile(P);
    C->SetPixSizeParams();
  }
  return C;
}

// ---------------------------------------------------------------- DIB

TN_UDDIB::TN_UDDIB() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDDIBCI) | N_CompClassBit;
  ImgInd = 41;
}

TN_UDDIB::~TN_UDDIB() {
  TN_CDIB* P = GetStaticCDIB();
  // The flag and the name live in the parameters, which still exist here because the base
  // destructor runs after this body.
  if (P && (P->DIBFlags & N_dibfDeleteFile)) {
    const std::string Name = GetFileName();
    if (!Name.empty() && p3::FileExists(Name)) p3::DeleteFile(Name);
  }
}

TN_CDIB* TN_UDDIB::GetStaticCDIB() const {
  TN_RDIB* P = GetStaticParams();
  return P ? &P->CDIB : nullptr;
}

std::string TN_UDDIB::GetFileName() const {
  TN_CDIB* P = GetStaticCDIB();
  if (!P) return {};
  const std::string Name = P->DIBFileName.Str();
  if (P->DIBFlags & N_dibfAbsName) return K_ExpandFileName(Name);
  const std::string Dir = N_GetArchFilesDir();
  // Without this test an empty name would give the path of the folder itself; callers treat an
  // empty result as no file.
  if (Dir.empty() || Name.empty()) return {};
  return Dir + "\\" + Name;
}

bool TN_UDDIB::DIBInside() const {
  TN_CDIB* P = GetStaticCDIB();
  // Writers and readers of both archive forms all ask this, so the flags alone decide whether a
  // DIB is expected in the data.
  return P && !(P->DIBFlags & (N_dibfFile | N_dibfBArray));
}

void TN_UDDIB::PrepDIB() {
  TN_CDIB* P = GetStaticCDIB();
  if (!P || DIBObj) return;
  if (P->DIBFlags & N_dibfFile) {
    auto D = std::make_unique<TN_DIBObj>();
    // A file that cannot be loaded raises nothing: DIBObj stays empty, nothing is drawn, and the
    // next run tries again.
    if (D->LoadFromFile(GetFileName()) == 0 && D->HasDIB()) DIBObj = std::move(D);
  } else if (P->DIBFlags & N_dibfBArray) {
    TK_RArray* A = P->DIBBArray.Get();
    P3_ASSERT(TK_RArray::ALength(A) > 10, "UDDIB: Bad BArray!");
    auto D = std::make_unique<TN_DIBObj>();
    // A packed DIB that does not check out against the array is the same
    // inconsistency.
    P3_ASSERT(D->LoadFromMem(A->FirstElemPtr(), size_t(A->ALength())), "UDDIB: Bad BArray!");
    DIBObj = std::move(D);
  }
  if (DIBObj) P->DIBInfo.Assign(DIBObj->GetInfoStr());
}

void TN_UDDIB::CopyFields(const TN_UDBase* src) {
  TN_UDCompVis::CopyFields(src);
  const auto* S = dynamic_cast<const TN_UDDIB*>(src);
  TN_CDIB* D = GetStaticCDIB();
  const TN_CDIB* SP = S ? S->GetStaticCDIB() : nullptr;
  if (!D || !SP) return;
  TK_MoveScope scope;
  K_MoveSPLData(SP, D, K_GetSPLTypeCode("TN_CDIB"), K_mdfFreeDest | K_mdfCountUDRef | K_mdfDeepCopy);
}

void TN_UDDIB::BeforeAction() {
  PrepDIB();
  // The DIB is prepared from the static parameters, while the user rectangle comes from those of
  // the current run.
  TN_RDIB* P = GetCurParams();
  if (!DIBObj || !P || !GCont || !GCont->GCDrawOnCanvas || !GCont->DstOCanv) return;
  GCont->DstOCanv->DrawUserDIB(*DIBObj, P->CDIB.DIBUserRect.Get(), TRect{0, 0, -1, -1});
}

// The binary form: the packed DIB, or a zero word for none (a packed DIB
// starts with its header size, 40).
void N_AddDIBToSBuf(TN_SerialBuf& SBuf, const TN_DIBObj* DIB) {
  if (!DIB || !DIB->HasDIB()) {
    SBuf.AddInteger(0);
    return;
  }
  const std::vector<uint8_t> Bytes = DIB->PackedDIB();
  // No length is written: the reader learns the size from the DIB's own header.
  SBuf.AddBytes(int32_t(Bytes.size()), Bytes.data());
}

std::unique_ptr<TN_DIBObj> N_GetDIBFromSBuf(TN_SerialBuf& SBuf) {
  const int64_t Left = int64_t(SBuf.WriteOfs) - SBuf.ReadOfs;
  if (Left < 4) throw TK_LoadUDDataError("UDDIB: no DIB data");
  int32_t First;
  // The word is only looked at, since for a real DIB it is the start of the header; memcpy avoids
  // an unaligned read.
  std::memcpy(&First, SBuf.GetPtr(SBuf.ReadOfs), 4);
  if (First == 0) {
    SBuf.ReadOfs += 4;
    return nullptr;
  }
  auto D = std::make_unique<TN_DIBObj>();
  if (!D->LoadFromMem(SBuf.GetPtr(SBuf.ReadOfs), size_t(Left))) throw TK_LoadUDDataError("UDDIB: Bad DIB data");
  // Left also covers whatever follows the DIB, so the offset moves on by the DIB's own size only.
  SBuf.ReadOfs += D->GetMemSize();
  return D;
}

void N_AddDIBToText(TK_SerialTextBuf& SBuf, const TN_DIBObj& DIB) {
  const std::vector<uint8_t> Bytes = DIB.PackedDIB();
  const BITMAPINFOHEADER& H = DIB.DIBInfo.bmiHeader;
  const int32_t Pal = 4 * int32_t(H.biClrUsed);
  SBuf.AddTag("DIBData");
  // Header, palette and pixels are written as three separate runs, and N_GetDIBFromText reads them
  // back with the same three lengths.
  SBuf.AddHexBytes(Bytes.data(), 40);
  if (Pal > 0) SBuf.AddHexBytes(Bytes.data() + 40, Pal);
  SBuf.AddHexBytes(Bytes.data() + 40 + Pal, int32_t(H.biSizeImage));
  SBuf.NewLine();
  SBuf.AddTag("DIBData", K_ttClose);
}

std::unique_ptr<TN_DIBObj> N_GetDIBFromText(TK_SerialTextBuf& SBuf) {
  SBuf.GetSpecTag("DIBData", K_ttOpen);
  // Every byte takes two characters: a size beyond the text left is damage,
  // found before anything is made.
  auto Fits = [&SBuf](int64_t Bytes) { return Bytes * 2 <= int64_t(SBuf.LinePos) - SBuf.GetPos() + 1; };
  std::vector<uint8_t> Packed(40);
  SBuf.GetHexBytes(Packed.data(), 40);
  BITMAPINFOHEADER H;
  std::memcpy(&H, Packed.data(), 40);
  const int64_t Pal = 4 * int64_t(H.biClrUsed);
  // The sizes come from the text, so they are checked before the buffer grows: 256 colours and
  // 1000 pixel bytes need (1024 + 1000) * 2 = 4048 characters.
  if (H.biSize != 40 || H.biClrUsed > 256 || !Fits(Pal + int64_t(H.biSizeImage)))
    throw TK_LoadUDDataError(SBuf.AddErrLineInfo("DIBObj: Bad BitmapInfo!"));
  Packed.resize(size_t(40 + Pal + int64_t(H.biSizeImage)));
  if (Pal > 0) SBuf.GetHexBytes(Packed.data() + 40, int32_t(Pal));
  if (H.biSizeImage > 0) SBuf.GetHexBytes(Packed.data() + 40 + Pal, int32_t(H.biSizeImage));
  auto D = std::make_unique<TN_DIBObj>();
  if (!D->LoadFromMem(Packed.data(), Packed.size()))
    throw TK_LoadUDDataError(SBuf.AddErrLineInfo("DIBObj: Bad BitmapInfo!"));
  SBuf.GetSpecTag("DIBData", K_ttClose);
  return D;
}

void TN_UDDIB::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  // The base fields must come first, because the reader needs the DIB flags among them to know
  // whether a DIB follows.
  TN_UDCompVis::AddFieldsToSBuf(sbuf);
  if (DIBInside()) N_AddDIBToSBuf(sbuf, DIBObj.get());
}

void TN_UDDIB::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDCompVis::GetFieldsFromSBuf(sbuf);
  DIBObj.reset();
  if (DIBInside()) DIBObj = N_GetDIBFromSBuf(sbuf);
}

bool TN_UDDIB::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDCompVis::AddFieldsToText(sbuf, addObjFlags);
  if (DIBInside() && DIBObj && DIBObj->HasDIB()) N_AddDIBToText(sbuf, *DIBObj);
  return true;
}

int TN_UDDIB::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  // Taken before the base reads its fields, which may change this global state; it is put back at
  // the end.
  const bool Empty = K_TextElemIsEmpty();
  const int R = TN_UDCompVis::GetFieldsFromText(sbuf);
  DIBObj.reset();
  if (Empty || !DIBInside()) return R;
  // A component saved without a DIB has no "DIBData" block: what follows
  // is read by the caller.
  const int32_t Pos = sbuf.GetPos();
  // The tag is read only to look ahead, so the position and both remembered tags are restored
  // whatever it turns out to be.
  const std::string LastTag = sbuf.LastReadTag, SavedTag = sbuf.SavedReadTag;
  std::string Name;
  int32_t Type;
  sbuf.GetTag(Name, Type);
  sbuf.SetPos(Pos);
  sbuf.LastReadTag = LastTag;
  sbuf.SavedReadTag = SavedTag;
  if (Name == "DIBData" && Type == K_ttOpen) DIBObj = N_GetDIBFromText(sbuf);
  K_SetTextElemEmpty(Empty);
  return R;
}

// ---------------------------------------------------------------- registration

void N_RegisterPictureClasses() {
  K_RegisterUDClass(N_UDPictureCI, TN_UDPicture::ClassRef, "Picture");
  K_RegisterUDClass(N_UDDIBCI, TN_UDDIB::ClassRef, "DIB");
}

void N_InstallPictureClasses() {
  // Working on a copy of the present hooks and setting one field keeps those installed by others.
  TN_CompGuiClassHooks H = N_CompGuiClassHooks();
  H.RegisterClasses = &N_RegisterPictureClasses;
  N_SetCompGuiClassHooks(H);
  if (N_CompLayerInitDone) N_RegisterPictureClasses();
}
