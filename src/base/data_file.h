// The data-file container: every file the library writes as one block of
// bytes (program ini, binary archives, memory-block bodies, exported data) is
// stored bare or wrapped with a signature, a format value, two keyed check
// blocks (size and Adler-32) and an optional encryption of the body. Used by
// the ini loader, the archives, virtual files and the table writers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/strings.h"

// Encryption types of a data file.
enum : uint8_t {
  K_dfeNone = 0,       // container, body stored unchanged
  K_dfeBare = 1,       // bare data, no container
  K_dfeXorByte = 2,    // container, every body byte XORed with one key byte
  K_dfeScrambled = 3,  // container, body scrambled under a key text
};

// Create-parameter option bits.
enum : uint8_t {
  K_dfoEncryptInPlace = 1,  // encrypt the caller's buffer itself, not a copy
};

// Open flags of K_DFOpen.
enum : int32_t {
  K_dofBare = 1,           // read the file as bare data whatever it holds
  K_dofNeedContainer = 2,  // a file without the signature fails (code 2)
};

struct TK_DFCreateParams {
  uint8_t DFOptions = 0;         // K_dfo... bits
  uint8_t DFEncryptionType = 0;  // K_dfe...
  int32_t DFFormatVersion = 0;   // stored in the container (0 is written as 1)
  std::string DFKey;             // key for types 2 and 3; empty selects the default
};

extern const TK_DFCreateParams K_DFCreatePlain;             // bare data
extern const TK_DFCreateParams K_DFCreateProtected;         // container, no encryption
extern const TK_DFCreateParams K_DFCreateEncrypted;         // container, default key byte
extern const TK_DFCreateParams K_DFCreateEncryptedInPlace;  // as above, in the caller's buffer

// Error codes of a data file (TK_DFile::DFErrorCode).
enum : uint8_t {
  K_dfeOK = 0,
  K_dfeTooSmall = 1,       // signature, but shorter than the header
  K_dfeNoSignature = 2,    // no signature and a container was demanded
  K_dfeBadSize = 3,        // stored size + 59 is not the file length
  K_dfeBadChecksum = 4,    // body checksum differs from a check block
  K_dfeBadFormat = 5,      // format value other than 1
  K_dfeBadType = 6,        // encryption type above 3
  K_dfeBadCheckBlock = 7,  // a check block does not verify, or sizes differ
  K_dfeNotFound = 8,       // the file does not exist
  K_dfeTooLarge = 9,       // longer than 2^31 - 1 bytes: no container or bare body holds it
};

// State of a data file opened for reading.
struct TK_DFile {
  std::unique_ptr<p3::TStream> DFStream;  // null once closed
  bool DFIsBare = false;
  int32_t DFDataSize = -1;      // body size; -1 while nothing is open
  uint32_t DFChecksum = 0;      // Adler-32 from the opening check block
  int32_t DFFormatVersion = 0;
  uint8_t DFEncryptionType = 0;
  uint8_t DFErrorCode = 0;      // K_dfe... error code
};

// Keys of the container. The defaults are built in; a deployment may set its
// own before the first file is read or written (writer and reader must
// agree). The check-block keys are part of the file format: files written
// under other check-block keys do not open.
struct TK_DFKeySettings {
  uint8_t DefaultKeyByte;      // type 2 with an empty key
  std::string DefaultKeyText;  // type 3 with an empty key
  std::string OpenBlockKey;    // opening check block
  std::string CloseBlockKey;   // closing check block
};
TK_DFKeySettings& K_DFKeySettings();

constexpr int32_t K_DFHeaderSize = 43;    // signature, format value, check block, type
constexpr int32_t K_DFOverheadSize = 59;  // header and closing check block

// Creates (or replaces, through a temporary file) FileName holding Size bytes
// of Data in the form CreateParams selects. A file that cannot be created
// raises p3::EFCreateError.
void K_DFWriteAll(std::string_view FileName, const TK_DFCreateParams& CreateParams, void* Data,
                  int32_t Size);
// The same into any stream, from its current position.
void K_DFWriteToStream(p3::TStream& Stream, const TK_DFCreateParams& CreateParams, void* Data,
                       int32_t Size);

// Writes one container into a seekable stream piece by piece, for bodies
// made while they are written: the header goes first with its check block
// still open, then the body's pieces as they come (checksummed, then
// encrypted in their own buffers), and at the end the first HeadSize bytes
// of the body (known last, their room kept) and both check blocks. The bytes
// are those K_DFWriteToStream writes for the whole body. Types: no
// encryption or the key byte (K_dfeNone, K_dfeXorByte).
class TK_DFPieceWriter {
public:
  TK_DFPieceWriter(p3::TStream& Stream, const TK_DFCreateParams& CreateParams, int32_t HeadSize);
  TK_DFPieceWriter(const TK_DFPieceWriter&) = delete;
  TK_DFPieceWriter& operator=(const TK_DFPieceWriter&) = delete;
  // Appends Count bytes of the body after the head; Data may be changed.
  void Add(void* Data, int32_t Count);
  // Body bytes so far, the head's room included.
  int32_t Size() const { return size_; }
  // Writes the head (HeadSize bytes, may be changed) and the check blocks;
  // the stream is left after the closing block.
  void Finish(void* Head);

private:
  p3::TStream& s_;
  int64_t start_;
  int32_t head_, size_;
  uint32_t restSum_ = 1;  // checksum of the body after the head
  uint8_t type_, key_;
};

// Opens a file for reading; CreateParams (when given) gets the form found.
bool K_DFOpen(std::string_view FileName, TK_DFile& DFile, int32_t OpenFlags,
              TK_DFCreateParams* CreateParams = nullptr);
// The same over a stream holding a data file from position 0 (the DFile
// takes it over).
bool K_DFOpenStream(std::unique_ptr<p3::TStream> Stream, TK_DFile& DFile, int32_t OpenFlags,
                    TK_DFCreateParams* CreateParams = nullptr);
// Reads, decrypts and checks the whole body (Buffer holds DFDataSize bytes),
// then closes the file. True when every check passed.
bool K_DFReadAll(void* Buffer, TK_DFile& DFile, std::string_view Key);
// The body of a disk file mapped into the process's own memory and
// decrypted there (see K_DFMapAll); unmapped by Reset or the destructor.
class TK_DFMappedData {
public:
  TK_DFMappedData() = default;
  ~TK_DFMappedData() { Reset(); }
  TK_DFMappedData(const TK_DFMappedData&) = delete;
  TK_DFMappedData& operator=(const TK_DFMappedData&) = delete;
  uint8_t* Data() const { return data_; }
  int32_t Size() const { return size_; }
  void Reset();

private:
  friend bool K_DFMapAll(TK_DFile& DFile, std::string_view Key, TK_DFMappedData& Map);
  void* base_ = nullptr;
  size_t length_ = 0;
  uint8_t* data_ = nullptr;
  int32_t size_ = 0;
};
// Bodies from this size on are mapped rather than read (K_DFMapAll).
constexpr int32_t K_DFMapAtLeast = 64 * 1024;
// K_DFReadAll for the body of a container on disk of K_DFMapAtLeast bytes
// or more: the file is mapped privately instead of read into a buffer,
// which spares the process as many fresh pages as the body fills (each
// costs a fault and a clearing). True when every check passed: Map holds
// the body, the file is closed. False with nothing read and the file open
// as it was when the body is smaller, bare or not on disk, cannot be mapped
// whole or fails a check: the caller reads it then (K_DFReadAll), which
// gives a damaged file its error.
bool K_DFMapAll(TK_DFile& DFile, std::string_view Key, TK_DFMappedData& Map);
// Reads and decrypts the first Count bytes; closes when CloseAfter or on
// failure, else returns to the first body byte. True when the body holds
// Count bytes.
bool K_DFRead(void* Buffer, int32_t Count, TK_DFile& DFile, std::string_view Key, bool CloseAfter);
// Text of DFile's error code; empty for 0.
std::string K_GetDFErrorText(const TK_DFile& DFile);
std::string K_GetDFErrorText(uint8_t ErrorCode);

// A string list's text (every line followed by CR LF) through K_DFWriteAll.
void K_DFSaveStrings(const p3::TStringList& Strings, std::string_view FileName,
                     const TK_DFCreateParams& CreateParams);
// Reads a data file into Strings (split at CR LF, CR or LF); on success stores
// Key into CreateParams->DFKey.
bool K_DFLoadStrings(p3::TStringList& Strings, std::string_view FileName,
                     TK_DFCreateParams* CreateParams, std::string_view Key, int32_t OpenFlags);
