// Compound file streams (see compound_file.h).
#include "base/compound_file.h"

#include <cstring>
#include <vector>

#include "platform/format.h"

namespace {

// Extracts one named stream from a container held in memory. Constructing TCompoundFile checks the
// header and loads the allocation table, the directory and the mini stream, in that order because
// each step uses the one before. Stream then finds the directory entry and collects its sectors,
// from the mini stream for small sizes and from the file's own sectors otherwise. Damage found on
// the way leaves through Damaged as an exception.
constexpr char kCompoundSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kMaxRegular = 0xFFFFFFFAu;  // above: free, end of chain, table sectors
constexpr size_t kDirEntrySize = 128;
constexpr uint8_t kStreamEntry = 2;
constexpr uint8_t kRootEntry = 5;

[[noreturn]] void Damaged(const char* What) {
  throw ECompoundFileError(p3::Format("Damaged compound file: %s", What));
}

// Does no bounds check: the caller guarantees At + 4 bytes. Copying allows any alignment, and the
// value is taken in the byte order of the host, which has to be little-endian like the file.
uint32_t U32(std::string_view B, size_t At) {
  uint32_t V = 0;
  std::memcpy(&V, B.data() + At, 4);
  return V;
}
uint16_t U16(std::string_view B, size_t At) {
  uint16_t V = 0;
  std::memcpy(&V, B.data() + At, 2);
  return V;
}

class TCompoundFile {
 public:
  explicit TCompoundFile(std::string_view Bytes) : B_(Bytes) {
    // The 512 bytes cover every fixed header read that follows, up to the last of the 109 table
    // entries, which ends at 0x4C + 4 * 109 = 512.
    if (B_.size() < 512 || !N_IsCompoundFile(B_)) Damaged("no header");
    const uint16_t Shift = U16(B_, 0x1E), MiniShift = U16(B_, 0x20);
    if ((Shift != 9 && Shift != 12) || MiniShift != 6) Damaged("sector sizes");
    SectorSize_ = size_t(1) << Shift;
    MiniCutoff_ = U32(B_, 0x38);
    // Sectors that lie (even partly) inside the file: a last sector cut short
    // is read as far as it goes.
    Sectors_ = (B_.size() - 1) / SectorSize_;  // sector k starts at (k + 1) * size
    // The directory and the mini table are chains through Fat_, and ReadMiniFat also needs the
    // root entry at the start of Dir_, so these calls can't be reordered.
    ReadFat();
    ReadDirectory();
    ReadMiniFat();
  }

  // Scans the entries in stored order without following the directory tree, so the first stream
  // with a matching name wins, whichever storage holds it. Out is assigned only once the data is
  // complete and stays as it was on false or on an exception.
  bool Stream(std::u16string_view Name, std::string& Out) const {
    for (size_t e = 0; e + kDirEntrySize <= Dir_.size(); e += kDirEntrySize) {
      const std::string_view D(Dir_.data() + e, kDirEntrySize);
      if (uint8_t(D[0x42]) != kStreamEntry || !SameName(D, Name)) continue;
      const uint32_t Start = U32(D, 0x74);
      uint64_t Size = U32(D, 0x78);
      // Version 4 files (4096-byte sectors) keep 64 bits; in version 3 the
      // upper half may hold anything.
      if (SectorSize_ == 4096) Size |= uint64_t(U32(D, 0x7C)) << 32;
      // Has to precede the chain calls, which reserve Size bytes up front.
      if (Size > B_.size()) Damaged("stream larger than the file");
      // With a cutoff of 4096, a stream of 4095 bytes is in the mini stream and one of 4096 in
      // regular sectors.
      if (Size < MiniCutoff_) {
        Out = MiniChain(Start, size_t(Size));
      } else {
        Out = Chain(Start, size_t(Size));
      }
      return true;
    }
    return false;
  }

 private:
  std::string_view Sector(uint32_t K) const {
    // This test also keeps At inside B_, so substr shortens the last sector but can't throw.
    if (K >= Sectors_) Damaged("sector outside the file");
    const size_t At = (size_t(K) + 1) * SectorSize_;
    return B_.substr(At, SectorSize_);  // the last one may be short
  }

  void ReadFat() {
    std::vector<uint32_t> FatSectors;
    const uint32_t NumFat = U32(B_, 0x2C);
    if (NumFat > Sectors_) Damaged("allocation table larger than the file");
    for (size_t i = 0; i < 109 && FatSectors.size() < NumFat; ++i) FatSectors.push_back(U32(B_, 0x4C + 4 * i));
    uint32_t Dif = U32(B_, 0x44);
    size_t Steps = 0;
    // The header lists up to 109 table sectors; further ones come from list sectors, each ending
    // with the number of the next. A 512-byte list sector holds 127 entries and that link, so 200
    // table sectors take 109 from the header and 91 from one list sector. Steps ends a list that
    // loops.
    while (FatSectors.size() < NumFat) {
      if (Dif > kMaxRegular || ++Steps > Sectors_) Damaged("allocation table list");
      const std::string_view S = Sector(Dif);
      if (S.size() < SectorSize_) Damaged("allocation table list cut short");
      const size_t PerSector = SectorSize_ / 4 - 1;
      for (size_t i = 0; i < PerSector && FatSectors.size() < NumFat; ++i) FatSectors.push_back(U32(S, 4 * i));
      Dif = U32(S, 4 * PerSector);
    }
    Fat_.reserve(FatSectors.size() * (SectorSize_ / 4));
    for (uint32_t F : FatSectors) {
      if (F > kMaxRegular) Damaged("allocation table sector");
      const std::string_view S = Sector(F);
      // Entry k of the joined table holds the sector that follows sector k, so the table sectors
      // must be appended in list order.
      for (size_t i = 0; i + 4 <= S.size(); i += 4) Fat_.push_back(U32(S, i));
    }
  }

  // The sectors of the chain from Start, at most Limit of them (each sector
  // may appear once: a loop is damage).
  std::vector<uint32_t> ChainSectors(uint32_t Start, const std::vector<uint32_t>& Table, size_t Count,
                                     size_t Limit) const {
    std::vector<uint32_t> Out;
    std::vector<bool> Seen(Count, false);
    // Reaching Limit stops the walk before the next link is checked; a chain that ends earlier is
    // returned short, and Chain and MiniChain compare the length themselves. With Table[3] = 7 and
    // Table[7] = kEndOfChain, Start 3 gives 3, 7, or just 3 when Limit is 1. Limit 0 never looks
    // at Start, so an empty stream may have any start value.
    for (uint32_t K = Start; K != kEndOfChain && Out.size() < Limit;) {
      if (K >= Count || K >= Table.size() || Seen[K]) Damaged("sector chain");
      Seen[K] = true;
      Out.push_back(K);
      K = Table[K];
    }
    return Out;
  }

  std::string Chain(uint32_t Start, size_t Size) const {
    // Rounds up: 1000 bytes in 512-byte sectors need 2, and the 1024 bytes read are cut back to
    // 1000.
    const size_t Need = (Size + SectorSize_ - 1) / SectorSize_;
    std::string Out;
    Out.reserve(Size);
    for (uint32_t K : ChainSectors(Start, Fat_, Sectors_, Need)) Out.append(Sector(K));
    if (Out.size() < Size) Damaged("stream shorter than its size");
    Out.resize(Size);
    return Out;
  }

  void ReadDirectory() {
    // The directory's size is not stated: its chain as far as it goes.
    for (uint32_t K : ChainSectors(U32(B_, 0x30), Fat_, Sectors_, Sectors_)) {
      const std::string_view S = Sector(K);
      if (S.size() < SectorSize_) Damaged("directory cut short");
      Dir_.append(S);
    }
    if (Dir_.size() < kDirEntrySize || uint8_t(Dir_[0x42]) != kRootEntry) Damaged("no root entry");
  }

  void ReadMiniFat() {
    const uint32_t Start = U32(B_, 0x3C), Num = U32(B_, 0x40);
    // Without a mini table MiniStream_ stays empty, and a later request for a small stream that
    // isn't empty raises in MiniChain.
    if (Num == 0 || Start > kMaxRegular) return;
    if (Num > Sectors_) Damaged("mini allocation table larger than the file");
    for (uint32_t K : ChainSectors(Start, Fat_, Sectors_, Num)) {
      const std::string_view S = Sector(K);
      for (size_t i = 0; i + 4 <= S.size(); i += 4) MiniFat_.push_back(U32(S, i));
    }
    const std::string_view Root(Dir_.data(), kDirEntrySize);
    const uint64_t RootSize = U32(Root, 0x78);
    if (RootSize > B_.size()) Damaged("mini stream larger than the file");
    // The root entry's start and size describe the mini stream, which is itself stored in regular
    // sectors.
    MiniStream_ = Chain(U32(Root, 0x74), size_t(RootSize));
  }

  std::string MiniChain(uint32_t Start, size_t Size) const {
    constexpr size_t kMini = 64;
    // Counts whole 64-byte pieces only, so a mini stream of 100 bytes has just piece 0. Pieces
    // start at K * 64, with no header to skip as in Sector.
    const size_t Count = MiniStream_.size() / kMini;
    std::string Out;
    Out.reserve(Size);
    for (uint32_t K : ChainSectors(Start, MiniFat_, Count, (Size + kMini - 1) / kMini))
      Out.append(MiniStream_, size_t(K) * kMini, kMini);
    if (Out.size() < Size) Damaged("stream shorter than its size");
    Out.resize(Size);
    return Out;
  }

  static bool SameName(std::string_view D, std::u16string_view Name) {
    // "Workbook" is stored as 18 bytes, and 18 / 2 - 1 gives its 8 characters. The limit of 64
    // keeps the loop inside the name field.
    const uint16_t Bytes = U16(D, 0x40);  // with the closing zero
    if (Bytes < 2 || Bytes > 64 || size_t(Bytes / 2 - 1) != Name.size()) return false;
    for (size_t i = 0; i < Name.size(); ++i) {
      char16_t A = char16_t(U16(D, 2 * i)), C = Name[i];
      if (A >= u'a' && A <= u'z') A = char16_t(A - 32);
      if (C >= u'a' && C <= u'z') C = char16_t(C - 32);
      if (A != C) return false;
    }
    return true;
  }

  // Not owned: the caller's bytes must outlive this object.
  std::string_view B_;
  size_t SectorSize_ = 512;
  uint32_t MiniCutoff_ = 4096;
  // Includes a partial last sector: with 512-byte sectors, 1536 bytes give 2 and 1537 bytes give
  // 3.
  size_t Sectors_ = 0;
  std::vector<uint32_t> Fat_, MiniFat_;
  std::string Dir_, MiniStream_;
};

}  // namespace

bool N_IsCompoundFile(std::string_view Bytes) {
  return Bytes.size() >= sizeof kCompoundSignature && std::memcmp(Bytes.data(), kCompoundSignature, sizeof kCompoundSignature) == 0;
}

// Parses the whole container again on each call; the result is a copy and doesn't depend on Bytes
// afterwards.
bool N_ReadCompoundStream(std::string_view Bytes, std::u16string_view Name, std::string& Stream) {
  return TCompoundFile(Bytes).Stream(Name, Stream);
}
