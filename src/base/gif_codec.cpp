// GIF codec: file structure, colour tables, the variable-length-code LZW
// decoder and encoder. Used by the picture-file services (picture_files).
//
// File layout (all 16-bit values little-endian):
//   0   6  "GIF87a" / "GIF89a"
//   6   7  screen descriptor: width, height, packed (7 global table,
//          4-6 colour resolution - 1, 0-2 table bits - 1), background, aspect
//   13  3*2^bits  global colour table (when flagged)
//   then blocks: "!" label ... (extensions), "," image, ";" trailer
//   image: 9-byte descriptor (left, top, width, height, packed: 7 local
//          table, 6 interlaced, 0-2 table bits - 1), local table, LZW
//          minimum code size, data sub-blocks (length byte + data, 0 ends)
#include "base/gif_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "base/picture_limit.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/messages.h"

TN_GlobObj N_GlobObj;

namespace {

const int32_t kMaxCodes = 4096;

[[noreturn]] void BadCode() { throw EGifException("Bad code"); }

uint16_t GetLE16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
void PutLE16(uint8_t* P, int32_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}

// Bounds-checked reader over the whole file held in memory.
class TGifReader {
public:
  TGifReader(const uint8_t* Data, int64_t Size) : D(Data), N(Size) {}
  bool Eof() const { return Pos >= N; }
  int64_t Position() const { return Pos; }
  void ReadExact(void* Buf, int64_t Count) {
    if (Count > N - Pos) {
      Pos = N;
      throw p3::EReadError("Stream read error");
    }
    std::memcpy(Buf, D + Pos, size_t(Count));
    Pos += Count;
  }
  uint8_t ReadByte() {
    uint8_t B;
    ReadExact(&B, 1);
    return B;
  }
  // The bytes the sub-blocks from the position hold (as ReadSubBlocks takes
  // them), without moving.
  int64_t SubBlocksSize() const {
    int64_t Total = 0;
    for (int64_t P = Pos; P < N;) {
      const int32_t Len = D[P++];
      if (Len == 0) break;
      const int64_t Take = std::min<int64_t>(Len, N - P);
      Total += Take;
      P += Take;
    }
    return Total;
  }
  // Length-prefixed sub-blocks up to a zero length; a block cut short by the
  // end of the data ends them. Each block is passed to Sink.
  template <class F>
  void ReadSubBlocks(F&& Sink) {
    while (Pos < N) {
      const int32_t Len = D[Pos++];
      if (Len == 0) return;
      const int64_t Take = std::min<int64_t>(Len, N - Pos);
      Sink(reinterpret_cast<const char*>(D + Pos), Take);
      Pos += Take;
    }
  }

private:
  const uint8_t* D;
  int64_t N;
  int64_t Pos = 0;
};

// Codes packed least significant bit first.
class TEncodedBytes {
public:
  explicit TEncodedBytes(std::string& Out) : Out_(Out) {}
  void Put(uint32_t Code, int32_t Width) {
    Acc_ |= uint64_t(Code) << Bits_;
    Bits_ += Width;
    if (Bits_ >= 32) {
      char B[4] = {char(Acc_), char(Acc_ >> 8), char(Acc_ >> 16), char(Acc_ >> 24)};
      Out_.append(B, 4);
      Acc_ >>= 32;
      Bits_ -= 32;
    }
  }
  void Flush() {
    while (Bits_ > 0) {
      Out_.push_back(char(Acc_));
      Acc_ >>= 8;
      Bits_ -= 8;
    }
    Bits_ = 0;
    Acc_ = 0;
  }

private:
  std::string& Out_;
  uint64_t Acc_ = 0;
  int32_t Bits_ = 0;
};

// The encoder's dictionary: (prefix code, appended byte) -> code, open
// addressing over 8192 slots (at most 4096 entries live). A slot holds the
// 20-bit key and the 12-bit generation of the table that wrote it, so a
// clear is a new generation; the slots are wiped once every 4095 clears.
class TCodeTable {
public:
  static const int32_t kSlots = 8192;
  void Clear() {
    if (++Gen_ == 4096) {
      std::memset(Slots_, 0, sizeof(Slots_));
      Gen_ = 1;
    }
  }
  static uint32_t Key(int32_t Prefix, uint8_t C) { return (uint32_t(Prefix) << 8) | C; }
  // Code of the string, or -1.
  int32_t Find(uint32_t K) const {
    const uint32_t Want = (Gen_ << 20) | K;
    uint32_t H = Hash(K);
    while (true) {
      const uint32_t S = Slots_[H];
      if (S == Want) return Codes_[H];
      if ((S >> 20) != Gen_) return -1;
      H = (H + 1) & (kSlots - 1);
    }
  }
  void Insert(uint32_t K, int32_t Code) {
    uint32_t H = Hash(K);
    while ((Slots_[H] >> 20) == Gen_) H = (H + 1) & (kSlots - 1);
    Slots_[H] = (Gen_ << 20) | K;
    Codes_[H] = uint16_t(Code);
  }

private:
  static uint32_t Hash(uint32_t K) { return ((K >> 12) ^ (K * 0x9E3779B1u >> 19)) & (kSlots - 1); }
  uint32_t Gen_ = 0;  // 1..4095 in use; slots of generation 0 are empty
  uint32_t Slots_[kSlots] = {};
  uint16_t Codes_[kSlots];
};

}  // namespace

// ---------------------------------------------------------------------------
// Byte blocks

void TBigByteArray::Free::operator()(uint8_t* P) const { std::free(P); }

TBigByteArray::TBigByteArray(int64_t Size) {
  if (Size < 0 || Size > 0x7FFFFFFF) {
    throw ENotEnoughMemory(p3::Format(
        "error in TBigByteArray.create: Not enough contiguous memory available\r\n requested memory block: %d bytes",
        Size));
  }
  if (Size > 0) {
    // calloc: a large block comes zeroed from fresh pages, touched only when
    // written.
    Data_.reset(static_cast<uint8_t*>(std::calloc(size_t(Size), 1)));
    if (!Data_) {
      throw ENotEnoughMemory(p3::Format(
          "error in TBigByteArray.create: Not enough contiguous memory available\r\n requested memory block: %d bytes",
          Size));
    }
  }
  Size_ = Size;
}

uint8_t TBigByteArray::Get(int64_t I) const {
  if (I < 1 || I > Size_) throw EIndexOutOfBounds("Dynamic array index out of bounds");
  return Data_.get()[I - 1];
}

void TBigByteArray::Set(int64_t I, uint8_t V) {
  if (I < 1 || I > Size_) throw EIndexOutOfBounds("Dynamic array index out of bounds");
  Data_.get()[I - 1] = V;
}

TByteArray2D::TByteArray2D(int32_t Width, int32_t Height)
    : Width_(Width), Height_(Height), Arr_(int64_t(std::max(Width, 0)) * std::max(Height, 0)) {}

uint8_t TByteArray2D::Get(int32_t Col, int32_t Row) const {
  if (Col < 1 || Col > Width_ || Row < 1 || Row > Height_)
    throw EIndexOutOfBounds("Dynamic array index out of bounds");
  return Arr_.Data()[int64_t(Row - 1) * Width_ + Col - 1];
}

void TByteArray2D::Set(int32_t Col, int32_t Row, uint8_t V) {
  if (Col < 1 || Col > Width_ || Row < 1 || Row > Height_)
    throw EIndexOutOfBounds("Dynamic array index out of bounds");
  Arr_.Data()[int64_t(Row - 1) * Width_ + Col - 1] = V;
}

void TByteArray2D::SetRow(int32_t Row, std::string_view Bytes) {
  if (int64_t(Bytes.size()) != Width_)
    throw EGifException("Row doesn't have equal number of elements as Matrix row");
  if (Row < 1 || Row > Height_) throw EIndexOutOfBounds("Dynamic array index out of bounds");
  if (Width_ > 0) std::memcpy(Arr_.Data() + int64_t(Row - 1) * Width_, Bytes.data(), Bytes.size());
}

std::string TByteArray2D::GetRow(int32_t Row) const {
  if (Row < 1 || Row > Height_) throw EIndexOutOfBounds("Dynamic array index out of bounds");
  return std::string(reinterpret_cast<const char*>(Arr_.Data()) + int64_t(Row - 1) * Width_, size_t(Width_));
}

std::string_view TByteBuffer::Chunk(int32_t I) const {
  if (I < 0 || I >= ChunkCount()) throw EIndexOutOfBounds("Dynamic array index out of bounds");
  const size_t Start = size_t(I) * 255;
  return std::string_view(Bytes).substr(Start, std::min<size_t>(255, Bytes.size() - Start));
}

// ---------------------------------------------------------------------------
// Colour tables

TColorTable::TColorTable(int32_t N) : Count(N) {
  static const uint8_t k16[16][3] = {
      {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
      {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  if (N == 0 || N == 2) {
    SetRGB(0, 0, 0, 0);
    SetRGB(1, 255, 255, 255);
  } else if (N == 16) {
    for (int i = 0; i < 16; ++i) SetRGB(i, k16[i][0], k16[i][1], k16[i][2]);
  } else if (N == 256) {
    for (int i = 0; i < 256; ++i) SetRGB(i, uint8_t(i), uint8_t(i), uint8_t(i));
  }
}

void TColorTable::SetRGB(int32_t I, uint8_t R, uint8_t G, uint8_t B) {
  if (I < 0 || I > 255) throw EIndexOutOfBounds("Dynamic array index out of bounds");
  RGB[I][0] = R;
  RGB[I][1] = G;
  RGB[I][2] = B;
  Colors[I] = uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16);
}

void TColorTable::SetColor(int32_t I, uint32_t Color) {
  SetRGB(I, uint8_t(Color), uint8_t(Color >> 8), uint8_t(Color >> 16));
}

// ---------------------------------------------------------------------------
// LZW

namespace {
// Pix holds the rows of an interlaced image in stored order; moves each to
// its place in natural order, in place (stored row r goes to row
// N_GifInterlacedRow(r)), following each cycle of the permutation with one
// spare row. Rows never decoded are zero wherever they land.
void PutInterlacedRows(uint8_t* Pix, int32_t W, int32_t H) {
  if (W <= 0 || H <= 1) return;
  std::vector<int32_t> From(static_cast<size_t>(H));  // natural row -> stored row
  for (int32_t r = 0; r < H; ++r) From[size_t(N_GifInterlacedRow(r, H))] = r;
  std::vector<uint8_t> Done(static_cast<size_t>(H), 0), Spare(static_cast<size_t>(W));
  for (int32_t Start = 0; Start < H; ++Start) {
    if (Done[size_t(Start)]) continue;
    Done[size_t(Start)] = 1;
    if (From[size_t(Start)] == Start) continue;
    std::memcpy(Spare.data(), Pix + int64_t(Start) * W, size_t(W));
    for (int32_t Row = Start;;) {
      const int32_t Src = From[size_t(Row)];
      Done[size_t(Row)] = 1;
      if (Src == Start) {
        std::memcpy(Pix + int64_t(Row) * W, Spare.data(), size_t(W));
        break;
      }
      std::memcpy(Pix + int64_t(Row) * W, Pix + int64_t(Src) * W, size_t(W));
      Row = Src;
    }
  }
}
}  // namespace

int64_t N_GifLZWMaxPixels(int64_t Bytes, int32_t MinCodeSize) {
  MinCodeSize = std::clamp(MinCodeSize, 2, 9);
  // One run of codes between clears at its longest: code i of the run
  // (from 0) writes at most i + 1 pixels, since the run's table holds no
  // string longer than that; the run ends when the table is full. Pixels per
  // bit of a run grow with its length, so the full run's ratio bounds any
  // stream (a clear code only costs more bits).
  const int32_t Clear = 1 << MinCodeSize;
  int32_t Width = MinCodeSize + 1, NextFree = Clear + 2, Limit = 1 << Width;
  int64_t RunBits = Width, RunPixels = 1;  // code 0 adds no entry
  for (int64_t i = 1;; ++i) {
    RunBits += Width;
    RunPixels += i + 1;
    if (++NextFree == Limit) {
      if (Width == 12) break;
      ++Width;
      Limit <<= 1;
    }
  }
  const int64_t Bits = std::max<int64_t>(Bytes, 0) * 8;
  // Bits x RunPixels / RunBits, rounded up, without overflow.
  return Bits / RunBits * RunPixels + (Bits % RunBits * RunPixels + RunBits - 1) / RunBits;
}

int32_t N_GifInterlacedRow(int32_t I, int32_t Height) {
  // Passes: every 8th row from 0, every 8th from 4, every 4th from 2,
  // every 2nd from 1.
  static const int32_t Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p) {
    const int32_t InPass = Height > Start[p] ? (Height - Start[p] + Step[p] - 1) / Step[p] : 0;
    if (I < InPass) return Start[p] + I * Step[p];
    I -= InPass;
  }
  return -1;
}

// Each code's string is a copy of output already written: a new entry is
// the previous code's string (where it was last written) plus the next
// byte, which is the first byte written after it. So an entry is an offset
// into Out and a length, and emitting a code copies bytes forward (the
// copy may overlap its own source by design: prefix + its first byte).
int64_t N_GifLZWDecode(const uint8_t* Data, int64_t Size, int32_t MinCodeSize, uint8_t* Out, int64_t Count) {
  if (MinCodeSize < 2 || MinCodeSize > 9) throw EGifException("Bad code Size");
  const int32_t Clear = 1 << MinCodeSize, End = Clear + 1;
  int64_t Off[kMaxCodes];
  uint16_t Len[kMaxCodes];
  int32_t Width = MinCodeSize + 1, NextFree = End + 1, Limit = 1 << Width, Prev = -1;
  bool Full = false;
  uint64_t Acc = 0;
  int32_t Bits = 0;
  int64_t In = 0, Pos = 0, PrevPos = 0;

  auto ReadCode = [&](int32_t& Code) -> bool {
    if (Bits < Width) {
      if (Size - In >= 8) {
        uint64_t W;
        std::memcpy(&W, Data + In, 8);
        Acc |= W << Bits;  // little-endian load
        In += (63 - Bits) >> 3;
        Bits |= 56;
      } else {
        while (Bits < Width) {
          if (In >= Size) return false;
          Acc |= uint64_t(Data[In++]) << Bits;
          Bits += 8;
        }
      }
    }
    Code = int32_t(Acc & ((1u << Width) - 1));
    Acc >>= Width;
    Bits -= Width;
    return true;
  };
  // Writes the string of Code at Pos; the part beyond Count is dropped.
  auto Emit = [&](int32_t Code) {
    PrevPos = Pos;
    if (Code < Clear) {
      Out[Pos++] = uint8_t(Code);
      return;
    }
    const int64_t L = Len[Code];
    const uint8_t* Src = Out + Off[Code];
    uint8_t* Dst = Out + Pos;
    // Forward copies in 8- or 4-byte pieces, the last piece ending at the
    // string's end (never past it); a piece reads only bytes already final
    // while the source lies at least a piece's size before the destination.
    const int64_t Dist = Dst - Src;
    if (L >= 8 && Dist >= 8 && Pos + L <= Count) {
      int64_t k = 0;
      for (; k + 8 <= L; k += 8) std::memcpy(Dst + k, Src + k, 8);
      if (k < L) std::memcpy(Dst + L - 8, Src + L - 8, 8);
    } else if (L >= 4 && Dist >= 4 && Pos + L <= Count) {
      std::memcpy(Dst, Src, 4);
      std::memcpy(Dst + L - 4, Src + L - 4, 4);
    } else {
      const int64_t Take = std::min(L, Count - Pos);
      for (int64_t k = 0; k < Take; ++k) Dst[k] = Src[k];
    }
    Pos += L;
  };
  // The new entry: the previous string and the first byte written after it.
  auto AddEntry = [&]() {
    Off[NextFree] = PrevPos;
    Len[NextFree] = uint16_t((Prev < Clear ? 1 : Len[Prev]) + 1);
    ++NextFree;
    if (NextFree == Limit) {
      if (Width < 12) {
        ++Width;
        Limit <<= 1;
      } else {
        Full = true;
      }
    }
  };

  int32_t Code;
  while (Pos < Count && ReadCode(Code)) {
    if (Code == Clear) {
      Width = MinCodeSize + 1;
      NextFree = End + 1;
      Limit = 1 << Width;
      Full = false;
      do {
        if (!ReadCode(Code)) return std::min(Pos, Count);
      } while (Code == Clear);
      if (Code == End) BadCode();
      if (Code >= NextFree) Code = 0;
      Emit(Code);
      Prev = Code;
      continue;
    }
    if (Code == End) break;
    if (Full) throw EGifException("Code size overflow");
    if (Code < NextFree) {
      if (Prev >= 0) AddEntry();
    } else if (Code == NextFree && Prev >= 0) {
      AddEntry();
    } else {
      BadCode();
    }
    Emit(Code);
    Prev = Code;
  }
  return std::min(Pos, Count);
}

std::string N_GifLZWEncode(const uint8_t* Idx, int64_t N, int32_t MinCodeSize) {
  P3_ASSERT(MinCodeSize >= 2 && MinCodeSize <= 8, "Bad LZW code size");
  const int32_t Clear = 1 << MinCodeSize, End = Clear + 1;
  const uint8_t Mask = uint8_t(Clear - 1);
  std::string Out;
  // Room for an incompressible picture: at most one code per index, each at
  // most 12 bits, plus the clear codes (one per 4096 - Clear codes) and the
  // end. Pages past what is written are never touched.
  Out.reserve(size_t(N + N / 1024 + 8) * 3 / 2 + 64);
  TEncodedBytes Enc(Out);
  std::unique_ptr<TCodeTable> Table(new TCodeTable);
  Table->Clear();
  int32_t Width = MinCodeSize + 1, NextFree = Clear + 2;
  bool Full = false;

  Enc.Put(uint32_t(Clear), Width);
  if (N > 0) {
    int32_t Prev = Idx[0] & Mask;
    Enc.Put(uint32_t(Prev), Width);
    int64_t i = 1;
    while (i < N) {
      if (Full) {
        Enc.Put(uint32_t(Clear), Width);
        Table->Clear();
        Width = MinCodeSize + 1;
        NextFree = Clear + 2;
        Full = false;
        Prev = Idx[i++] & Mask;
        Enc.Put(uint32_t(Prev), Width);
        continue;
      }
      const uint8_t C = Idx[i++] & Mask;
      Table->Insert(TCodeTable::Key(Prev, C), NextFree);
      ++NextFree;
      if (NextFree >= kMaxCodes) {
        Full = true;
      } else if (NextFree > (1 << Width)) {
        ++Width;
      }
      int32_t Cur = C;
      while (i < N) {
        const int32_t Next = Table->Find(TCodeTable::Key(Cur, Idx[i] & Mask));
        if (Next < 0) break;
        Cur = Next;
        ++i;
      }
      Enc.Put(uint32_t(Cur), Width);
      Prev = Cur;
    }
    if (!Full && NextFree == (1 << Width) && Width < 12) ++Width;
  }
  Enc.Put(uint32_t(End), Width);
  Enc.Flush();
  return Out;
}

// ---------------------------------------------------------------------------
// Images

TGifSubImage::TGifSubImage(int32_t Colors, TGifFile* AOwner) : Owner(AOwner) {
  int32_t Bpp = 0;
  while (Bpp < 8 && (1 << (Bpp + 1)) <= Colors) ++Bpp;
  if (Colors < 2 || Colors > 256 || (1 << Bpp) != Colors)
    throw EGifException(p3::Format("Number of colors (%d) wrong; must be a power of 2", Colors));
  BitsPerPixel = Bpp;
  LZWCodeSize = uint8_t(std::max(Bpp, 2));
  LocalColorTable = TColorTable(Colors);
}

int32_t TGifSubImage::Left() const { return GetLE16(Descriptor); }
int32_t TGifSubImage::Top() const { return GetLE16(Descriptor + 2); }
int32_t TGifSubImage::Width() const { return GetLE16(Descriptor + 4); }
int32_t TGifSubImage::Height() const { return GetLE16(Descriptor + 6); }

void TGifSubImage::SetBounds(int32_t L, int32_t T, int32_t W, int32_t H) {
  PutLE16(Descriptor, L);
  PutLE16(Descriptor + 2, T);
  PutLE16(Descriptor + 4, W);
  PutLE16(Descriptor + 6, H);
}

int32_t TGifSubImage::GetTransparentIndex() const {
  for (const auto& E : Extensions)
    if (E->Kind == 0 && E->Header.size() >= 5 && (uint8_t(E->Header[1]) & 1)) return uint8_t(E->Header[4]);
  return -1;
}

int32_t TGifSubImage::GetTransparentColor() const {
  const int32_t I = GetTransparentIndex();
  if (I < 0) return -1;
  if (HasLocalTable) return int32_t(LocalColorTable.Colors[I]);
  if (Owner) return int32_t(Owner->GlobalColorTable.Colors[I]);
  return -1;
}

// ---------------------------------------------------------------------------
// Files

TGifFile::TGifFile() {
  std::memcpy(Header, "GIF87a", 6);
}

TGifFile::~TGifFile() = default;

void TGifFile::SetVersion(std::string_view V) {
  P3_ASSERT(V.size() == 3, "Bad GIF version");
  std::memcpy(Header + 3, V.data(), 3);
}

TGifSubImage& TGifFile::GetSubImage(int32_t Index) {
  if (Index < 1 || Index > ImageCount()) throw EIndexOutOfBounds("Dynamic array index out of bounds");
  return *Images[size_t(Index - 1)];
}

void TGifFile::AddBitmap(std::unique_ptr<TGifBitmap> Bmp) {
  P3_ASSERT(Bmp && int64_t(Bmp->Pixels.size()) == int64_t(Bmp->Width) * Bmp->Height, "Bad GIF bitmap");
  auto Img = std::make_unique<TGifSubImage>(2, this);
  Img->Bitmap = std::move(Bmp);
  Images.push_back(std::move(Img));
}

void TGifFile::LoadFromFile(std::string_view FileName) {
  const std::string Bytes = p3::ReadFileBytes(FileName);
  LoadFromBytes(reinterpret_cast<const uint8_t*>(Bytes.data()), int64_t(Bytes.size()));
}

void TGifFile::LoadFromStream(p3::TStream& Stream) {
  std::string Bytes(size_t(std::max<int64_t>(Stream.Size(), 0)), '\0');
  Stream.SetPosition(0);
  const int64_t Got = Stream.Read(Bytes.data(), int64_t(Bytes.size()));
  Bytes.resize(size_t(std::max<int64_t>(Got, 0)));
  LoadFromBytes(reinterpret_cast<const uint8_t*>(Bytes.data()), int64_t(Bytes.size()));
}

void TGifFile::LoadFromBytes(const uint8_t* Data, int64_t Size) {
  TGifReader R(Data, Size);
  R.ReadExact(Header, 6);
  const std::string Ver(reinterpret_cast<const char*>(Header + 3), 3);
  if (Ver != "87a" && Ver != "89a" && Ver != "87A" && Ver != "89A")
    throw EGifException("Gif Version must be 87a or 89a");
  R.ReadExact(ScreenDescriptor, 7);
  const uint8_t Packed = ScreenDescriptor[4];
  HasGlobalTable = (Packed & 0x80) != 0;
  BitsPerPixel = (Packed & 7) + 1;
  const int32_t GlobalCount = 1 << BitsPerPixel;
  if (HasGlobalTable) {
    GlobalColorTable = TColorTable(GlobalCount);
    uint8_t T[256 * 3];
    R.ReadExact(T, GlobalCount * 3);
    for (int32_t i = 0; i < GlobalCount; ++i) GlobalColorTable.SetRGB(i, T[3 * i], T[3 * i + 1], T[3 * i + 2]);
  }

  if (R.Eof()) return;
  uint8_t B = R.ReadByte();
  int64_t LastPos = -1;
  while (B != ';' && R.Position() != LastPos) {
    LastPos = R.Position();
    TExtensionList Exts;
    while (B == '!') {
      const uint8_t Label = R.ReadByte();
      auto E = std::make_unique<TExtension>();
      int32_t HeaderLen = 0;
      switch (Label) {
        case 0xF9: E->Kind = 0; HeaderLen = 6; break;
        case 0x01: E->Kind = 1; HeaderLen = 13; break;
        case 0xFF: E->Kind = 2; HeaderLen = 12; break;
        case 0xFE: E->Kind = 3; break;
        default:
          throw EGifException("Unrecognized extension block.\r\nCode = $" + p3::IntToHex(Label, 2));
      }
      E->Header.resize(size_t(HeaderLen));
      R.ReadExact(E->Header.data(), HeaderLen);
      if (E->Kind != 0)
        R.ReadSubBlocks([&](const char* P, int64_t L) { E->SubBlocks.emplace_back(P, size_t(L)); });
      Exts.push_back(std::move(E));
      if (R.Eof()) return;
      B = R.ReadByte();
    }
    if (B != ',') continue;  // an unknown byte: the position stays, the loop ends

    auto Img = std::make_unique<TGifSubImage>(GlobalCount, this);
    Img->Extensions = std::move(Exts);
    for (const auto& E : Img->Extensions) {
      if (E->Kind != 0 || E->Header.size() < 2) continue;
      Img->DisposalMethod = (uint8_t(E->Header[1]) >> 2) & 7;
      Img->Transparent = (uint8_t(E->Header[1]) & 1) != 0;
    }
    TGifSubImage& I = *Img;
    R.ReadExact(I.Descriptor, 9);
    const uint8_t IP = I.Descriptor[8];
    I.HasLocalTable = (IP & 0x80) != 0;
    I.Interlaced = (IP & 0x40) != 0;
    I.BitsPerPixel = (IP & 7) + 1;
    const int32_t LocalCount = 1 << I.BitsPerPixel;
    if (I.HasLocalTable) {
      I.LocalColorTable = TColorTable(LocalCount);
      uint8_t T[256 * 3];
      R.ReadExact(T, LocalCount * 3);
      for (int32_t i = 0; i < LocalCount; ++i) I.LocalColorTable.SetRGB(i, T[3 * i], T[3 * i + 1], T[3 * i + 2]);
    }
    I.LZWCodeSize = R.ReadByte();
    I.EncodedData.Bytes.reserve(size_t(R.SubBlocksSize()));
    R.ReadSubBlocks([&](const char* P, int64_t L) { I.EncodedData.Add(std::string_view(P, size_t(L))); });

    // The image may claim no more pixels than the picture-size setting
    // allows, nor more than its data can produce. Small images are always
    // allocated (a cut file keeps its rows).
    const int32_t W = I.Width(), H = I.Height();
    const int64_t Pixels = int64_t(W) * H;
    if (Pixels > N_MaxPictPixels())
      throw EGifException(p3::Format("Image size %dx%d is more than the largest picture allowed (%d pixels)", W, H,
                                     N_MaxPictPixels()));
    if (Pixels > (1 << 24) && Pixels > N_GifLZWMaxPixels(int64_t(I.EncodedData.Bytes.size()), I.LZWCodeSize))
      throw EGifException(p3::Format("Image size %dx%d is more than the file's data can hold", W, H));
    I.Pixels = std::make_unique<TByteArray2D>(W, H);
    Images.push_back(std::move(Img));

    const auto* Src = reinterpret_cast<const uint8_t*>(I.EncodedData.Bytes.data());
    const int64_t SrcLen = int64_t(I.EncodedData.Bytes.size());
    if (Pixels > 0) {
      uint8_t* Dst = I.Pixels->Data();
      const int64_t Got = N_GifLZWDecode(Src, SrcLen, I.LZWCodeSize, Dst, Pixels);
      // Only whole rows are kept; the rest of the block is still zero.
      const int64_t Kept = Got / W * W;
      std::memset(Dst + Kept, 0, size_t(Got - Kept));
      if (I.Interlaced) PutInterlacedRows(Dst, W, H);
    }
    if (R.Eof()) return;
    B = R.ReadByte();
  }
}

TGifIndexedBitmap TGifFile::GetBitmap() {
  TGifSubImage& I = GetSubImage(1);
  TGifIndexedBitmap Bmp;
  if (!I.Pixels) throw EGifException("Image has no pixels");
  Bmp.Width = I.Pixels->Width();
  Bmp.Height = I.Pixels->Height();
  const size_t N = size_t(Bmp.Width) * size_t(Bmp.Height);
  Bmp.Indexes.assign(I.Pixels->Data(), I.Pixels->Data() + N);
  const TColorTable& T = I.HasLocalTable ? I.LocalColorTable : GlobalColorTable;
  std::memcpy(Bmp.Palette, T.Colors, sizeof(Bmp.Palette));
  return Bmp;
}

void TGifFile::ConvertBitmap(TGifSubImage& Img) {
  const TGifBitmap& Bmp = *Img.Bitmap;
  const int32_t W = Bmp.Width, H = Bmp.Height;
  auto Pixels = std::make_unique<TByteArray2D>(W, H);
  std::unordered_map<uint32_t, uint8_t> Index;
  uint32_t Colors[256];
  int32_t NColors = 0;
  uint32_t LastColor = 0;
  uint8_t LastIndex = 0;
  bool HaveLast = false;
  uint8_t* Out = Pixels->Data();
  const size_t N = Bmp.Pixels.size();
  for (size_t p = 0; p < N; ++p) {
    const uint32_t C = Bmp.Pixels[p] & 0xFFFFFF;
    if (!HaveLast || C != LastColor) {
      auto It = Index.find(C);
      if (It == Index.end()) {
        if (NColors == 256) throw EGifException("More than 256 colors in the picture; GIF can not hold it");
        Colors[NColors] = C;
        It = Index.emplace(C, uint8_t(NColors++)).first;
      }
      LastColor = C;
      LastIndex = It->second;
      HaveLast = true;
    }
    Out[p] = LastIndex;
  }
  int32_t Count = 2;
  while (Count < NColors) Count *= 2;

  auto New = std::make_unique<TGifSubImage>(Count, this);
  for (int32_t i = 0; i < NColors; ++i) New->LocalColorTable.SetColor(i, Colors[i]);
  New->Pixels = std::move(Pixels);
  New->SetBounds(0, 0, W, H);
  if (GlobalColorTable.Count == 0) {
    GlobalColorTable = New->LocalColorTable;
    HasGlobalTable = true;
    New->HasLocalTable = false;
  } else {
    New->HasLocalTable = true;
  }
  New->Descriptor[8] = uint8_t(New->HasLocalTable ? 0x80 | (New->BitsPerPixel - 1) : 0);
  while ((1 << BitsPerPixel) < GlobalColorTable.Count && BitsPerPixel < 8) ++BitsPerPixel;
  if (GetLE16(ScreenDescriptor) < W) PutLE16(ScreenDescriptor, W);
  if (GetLE16(ScreenDescriptor + 2) < H) PutLE16(ScreenDescriptor + 2, H);
  Img.LZWCodeSize = New->LZWCodeSize;
  Img.BitsPerPixel = New->BitsPerPixel;
  Img.LocalColorTable = New->LocalColorTable;
  Img.HasLocalTable = New->HasLocalTable;
  Img.Pixels = std::move(New->Pixels);
  std::memcpy(Img.Descriptor, New->Descriptor, 9);
  Img.Interlaced = false;
  Img.EncodedData.Clear();
  Img.Bitmap.reset();
}

void TGifFile::SaveToStream(p3::TStream& Stream) {
  const std::string Bytes = SaveToBytes();
  Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
}

void TGifFile::SaveToFile(std::string_view FileName) {
  p3::WriteFileAtomic(FileName, SaveToBytes());
}

std::string TGifFile::SaveToBytes() {
  if (!Images.empty() && Images[0]->Bitmap && !Images[0]->Pixels) ConvertBitmap(*Images[0]);

  std::string Out;
  Out.append(reinterpret_cast<const char*>(Header), 6);
  uint8_t SD[7];
  std::memcpy(SD, ScreenDescriptor, 7);
  int32_t Resolution = BitsPerPixel;
  if (HasGlobalTable) {
    Resolution = 0;
    for (int32_t b = 1; b <= 8; ++b)
      if (GlobalColorTable.Count == (1 << b)) Resolution = b;
    if (Resolution == 0) throw EGifException("unexpected number of colors");
  }
  SD[4] = uint8_t((HasGlobalTable ? 0x80 : 0) | ((Resolution - 1) << 4) | ((BitsPerPixel - 1) & 7));
  Out.append(reinterpret_cast<const char*>(SD), 7);
  if (HasGlobalTable) {
    // The table written holds 2^BitsPerPixel entries, as the packed byte says.
    for (int32_t i = 0; i < (1 << BitsPerPixel); ++i)
      Out.append(reinterpret_cast<const char*>(GlobalColorTable.RGB[i]), 3);
  }

  for (auto& P : Images) {
    TGifSubImage& I = *P;
    Out.push_back(',');
    const uint8_t Packed = uint8_t((I.HasLocalTable ? 0x80 : 0) | (I.Interlaced ? 0x40 : 0) |
                                   (I.HasLocalTable ? ((I.BitsPerPixel - 1) & 7) : 0));
    if (Packed != I.Descriptor[8]) {
      p3::MessageDlg("PackedFields value has been changed", p3::mtInformation, p3::mbOK);
      I.Descriptor[8] = Packed;
    }
    Out.append(reinterpret_cast<const char*>(I.Descriptor), 9);
    if (I.HasLocalTable)
      for (int32_t i = 0; i < (1 << I.BitsPerPixel); ++i)
        Out.append(reinterpret_cast<const char*>(I.LocalColorTable.RGB[i]), 3);
    if (I.EncodedData.Bytes.empty()) {
      const int32_t W = I.Pixels ? I.Pixels->Width() : 0, H = I.Pixels ? I.Pixels->Height() : 0;
      const int32_t CodeSize = std::clamp<int32_t>(I.LZWCodeSize, 2, 8);
      I.LZWCodeSize = uint8_t(CodeSize);
      if (!I.Interlaced || H == 0) {
        I.EncodedData.Bytes = N_GifLZWEncode(I.Pixels ? I.Pixels->Data() : nullptr, int64_t(W) * H, CodeSize);
      } else {
        TBigByteArray Tmp(int64_t(W) * H);
        for (int32_t r = 0; r < H; ++r)
          std::memcpy(Tmp.Data() + int64_t(r) * W, I.Pixels->Data() + int64_t(N_GifInterlacedRow(r, H)) * W,
                      size_t(W));
        I.EncodedData.Bytes = N_GifLZWEncode(Tmp.Data(), int64_t(W) * H, CodeSize);
      }
    }
    const size_t Encoded = I.EncodedData.Bytes.size();
    Out.reserve(Out.size() + Encoded + Encoded / 255 + 4);  // one copy of the data, framed
    Out.push_back(char(I.LZWCodeSize));
    for (int32_t c = 0, n = I.EncodedData.ChunkCount(); c < n; ++c) {
      const std::string_view Ch = I.EncodedData.Chunk(c);
      Out.push_back(char(Ch.size()));
      Out.append(Ch);
    }
    Out.push_back('\0');
  }
  Out.push_back(';');
  return Out;
}
