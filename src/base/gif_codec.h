// GIF codec of the picture-file services: reads GIF 87a/89a files (colour
// tables, the four extension blocks, interlaced images) and writes one
// true-colour picture as a single-image GIF with its own LZW coder. No Qt:
// pixels are 0x00BBGGRR or indexes; base/gui/picture_files_qt makes QImages
// of them and keeps the last GIF's transparency in N_GlobObj.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

namespace p3 { class TStream; }

P3_EXCEPTION_CLASS(EGifException, p3::Exception, "GIF error")
P3_EXCEPTION_CLASS(EIndexOutOfBounds, p3::Exception, "Dynamic array index out of bounds")
P3_EXCEPTION_CLASS(ENotEnoughMemory, p3::EOutOfMemory, "Not enough memory")

// A block of bytes addressed from 1. Allocation failure raises
// ENotEnoughMemory; Get/Set outside 1..Size raise EIndexOutOfBounds.
class TBigByteArray {
public:
  explicit TBigByteArray(int64_t Size);
  int64_t Size() const { return Size_; }
  uint8_t Get(int64_t I) const;
  void Set(int64_t I, uint8_t V);
  uint8_t* Data() { return Data_.get(); }
  const uint8_t* Data() const { return Data_.get(); }

private:
  struct Free {
    void operator()(uint8_t* P) const;
  };
  std::unique_ptr<uint8_t, Free> Data_;
  int64_t Size_ = 0;
};

// Width x Height bytes addressed (column, row) from 1, stored row by row.
class TByteArray2D {
public:
  TByteArray2D(int32_t Width, int32_t Height);
  int32_t Width() const { return Width_; }
  int32_t Height() const { return Height_; }
  uint8_t Get(int32_t Col, int32_t Row) const;
  void Set(int32_t Col, int32_t Row, uint8_t V);
  // Row is 1-based; Bytes must hold exactly Width bytes.
  void SetRow(int32_t Row, std::string_view Bytes);
  std::string GetRow(int32_t Row) const;
  uint8_t* Data() { return Arr_.Data(); }
  const uint8_t* Data() const { return Arr_.Data(); }

private:
  int32_t Width_, Height_;
  TBigByteArray Arr_;
};

// Up to 256 colours, as the file's red, green, blue bytes and as 0x00BBGGRR.
class TColorTable {
public:
  // Presets: 0 or 2 black and white (count stays as given), 16 the standard
  // sixteen colours, 256 the grey ramp; other counts no preset colours.
  explicit TColorTable(int32_t Count = 0);
  int32_t Count = 0;
  uint8_t RGB[256][3] = {};
  uint32_t Colors[256] = {};
  void SetColor(int32_t I, uint32_t Color);            // Color is 0x00BBGGRR
  void SetRGB(int32_t I, uint8_t R, uint8_t G, uint8_t B);
};

// One extension block as read. Kind: 0 graphic control, 1 plain text,
// 2 application, 3 comment. Header: the 6, 13 or 12 fixed bytes (none for
// a comment); SubBlocks: the data sub-blocks of the last three kinds.
struct TExtension {
  int32_t Kind = 0;
  std::string Header;
  std::vector<std::string> SubBlocks;
};
using TExtensionList = std::vector<std::unique_ptr<TExtension>>;

// Bytes collected in chunks of at most 255 (the data sub-blocks). Kept flat;
// Chunk(i) gives the i-th 255-byte piece.
class TByteBuffer {
public:
  void Clear() { Bytes.clear(); }
  void Add(std::string_view S) { Bytes.append(S); }
  void AddByte(uint8_t B) { Bytes.push_back(char(B)); }
  int32_t ChunkCount() const { return int32_t((Bytes.size() + 254) / 255); }
  std::string_view Chunk(int32_t I) const;
  std::string Bytes;
};

// A true-colour picture handed to the writer: Pixels are 0x00BBGGRR, row by
// row from the top.
struct TGifBitmap {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
};

// The first image of a file as a palette picture: one index per pixel, row
// by row, and 256 palette colours (0x00BBGGRR).
struct TGifIndexedBitmap {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Indexes;
  uint32_t Palette[256] = {};
};

class TGifFile;

class TGifSubImage {
public:
  // Colors must be a power of two from 2 to 256, else EGifException.
  TGifSubImage(int32_t Colors, TGifFile* Owner);

  int32_t GetTransparentColor() const;   // 0x00BBGGRR, or -1
  int32_t GetTransparentIndex() const;   // or -1
  int32_t Left() const, Top() const, Width() const, Height() const;
  void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height);

  uint8_t LZWCodeSize = 2;
  TByteBuffer EncodedData;
  TGifFile* Owner;
  std::unique_ptr<TGifBitmap> Bitmap;  // set by TGifFile::AddBitmap
  int32_t DisposalMethod = 0;
  TExtensionList Extensions;
  bool Transparent = false;
  uint8_t Descriptor[9] = {};  // left, top, width, height (LE 16-bit), packed
  bool Interlaced = false;
  bool HasLocalTable = false;
  int32_t BitsPerPixel = 1;
  std::unique_ptr<TByteArray2D> Pixels;
  TColorTable LocalColorTable;
};

class TGifFile {
public:
  TGifFile();
  ~TGifFile();
  TGifFile(const TGifFile&) = delete;
  TGifFile& operator=(const TGifFile&) = delete;

  void LoadFromFile(std::string_view FileName);
  void LoadFromStream(p3::TStream& Stream);  // from the stream's start
  void LoadFromBytes(const uint8_t* Data, int64_t Size);
  void SaveToFile(std::string_view FileName);  // written atomically
  void SaveToStream(p3::TStream& Stream);
  std::string SaveToBytes();

  // Takes the picture over; it is converted and encoded on the next write.
  void AddBitmap(std::unique_ptr<TGifBitmap> Bitmap);
  // 1-based; EIndexOutOfBounds outside 1..ImageCount.
  TGifSubImage& GetSubImage(int32_t Index);
  int32_t ImageCount() const { return int32_t(Images.size()); }
  // The first image with the palette of its local table, else of the global.
  TGifIndexedBitmap GetBitmap();
  void SetVersion(std::string_view V);  // "87a" or "89a"

  uint8_t Header[6];
  uint8_t ScreenDescriptor[7] = {};
  bool HasGlobalTable = true;
  TColorTable GlobalColorTable;
  int32_t BitsPerPixel = 1;
  std::vector<std::unique_ptr<TGifSubImage>> Images;

private:
  void ConvertBitmap(TGifSubImage& Img);
};

// The LZW coder on raw index buffers (also used by the benchmarks).
// Encode: Indexes in the order they go to the file; returns the code bytes
// (no sub-block framing). MinCodeSize 2..8.
std::string N_GifLZWEncode(const uint8_t* Indexes, int64_t Count, int32_t MinCodeSize);
// Decode: writes at most Count pixels to Out and returns how many came
// (fewer when the data ends early). Raises EGifException on bad codes.
int64_t N_GifLZWDecode(const uint8_t* Data, int64_t Size, int32_t MinCodeSize, uint8_t* Out, int64_t Count);
// The most pixels Bytes of LZW data of MinCodeSize can produce (every code
// at its real width, strings at their longest).
int64_t N_GifLZWMaxPixels(int64_t Bytes, int32_t MinCodeSize);
// Row index of the I-th stored row of an interlaced image of Height rows.
int32_t N_GifInterlacedRow(int32_t I, int32_t Height);

// What the last GIF load left: transparent colour and colour index, -1 none
// (the QImage loader of base/gui/picture_files_qt sets them).
class TN_GlobObj {
public:
  int32_t LastGIFTranspColor = -1;
  int32_t LastGIFTranspIndex = -1;
};
extern TN_GlobObj N_GlobObj;
