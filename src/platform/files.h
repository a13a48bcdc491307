// Paths and files. Inside the system a path is CP1251 text with "\" between
// names, maybe a drive letter ("C:\x") and maybe a leading "\" or "/" (a full
// path); OsPath turns it into the operating system's UTF-8 "/" form at the one
// place where a file is opened. Also the platform's file-name functions,
// directory search, attributes, atomic writes and file streams.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "platform/win_types.h"

namespace p3 {

P3_EXCEPTION_CLASS(EStreamError, Exception, "Stream error")
P3_EXCEPTION_CLASS(EReadError, EStreamError, "Stream read error")
P3_EXCEPTION_CLASS(EWriteError, EStreamError, "Stream write error")

// ---- Path forms ----
// System path -> OS path. "\" and "/" both separate names; a drive letter
// ("C:") stands for the root "/"; a path without a leading separator or drive
// is relative to the current folder. When the exact name does not exist, each
// missing component is looked up without regard to case (Cyrillic too).
std::string OsPath(std::string_view sysPath);
// The OS path of exactly the names given (no look-up without regard to
// case, no system call).
std::string OsPathAsGiven(std::string_view sysPath);
// OS path (UTF-8, "/") -> system path (CP1251, "\"). Characters CP1251 cannot
// hold become '?'.
std::string SysPath(std::string_view osUtf8Path);
// A system path as the user reads it: "/" between names, as the operating
// system writes them (still CP1251). Also for a text holding paths.
std::string ShownPath(std::string_view sysPath);

// ---- File names (pure text; "\", "/" and a drive's ":" end a folder part) ----
std::string ExtractFilePath(std::string_view name);  // folder part with its trailing "\"
std::string ExtractFileDir(std::string_view name);   // folder part without it (except a root)
std::string ExtractFileDrive(std::string_view name); // "C:" or ""
std::string ExtractFileName(std::string_view name);
std::string ExtractFileExt(std::string_view name);   // with the dot, "" when none
std::string ChangeFileExt(std::string_view name, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
bool IsPathDelimiter(std::string_view s, int index);  // '\' or '/' at that 0-based index
bool IsAbsolutePath(std::string_view path);           // drive letter or leading "\" or "/"
// Full path in system form with "." and ".." resolved and separators made "\".
std::string ExpandFileName(std::string_view name);
std::string GetCurrentDir();  // system form, no trailing "\"
bool SetCurrentDir(std::string_view dir);

// ---- Files and folders ----
bool FileExists(std::string_view path);       // an existing file, not a folder
bool DirectoryExists(std::string_view path);
bool CreateDir(std::string_view dir);
bool ForceDirectories(std::string_view dir);  // creates every missing level
bool RemoveDir(std::string_view dir);         // an empty folder
bool DeleteFile(std::string_view path);
// Fails (false) when newName exists, as the platform's rename does.
bool RenameFile(std::string_view oldName, std::string_view newName);
// Copies bytes and modification time; the target is replaced atomically.
bool CopyFile(std::string_view src, std::string_view dst, bool failIfExists);
TDateTime FileAge(std::string_view path);  // modification time, -1 when missing
bool FileSetAge(std::string_view path, TDateTime age);
int64_t FileSize(std::string_view path);   // -1 when missing

enum : int {
  faReadOnly = 0x01,   // no write permission for the owner
  faHidden = 0x02,     // name starts with "."
  faSysFile = 0x04,    // never set here
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,    // every regular file
  faAnyFile = 0x3F,
};
int FileGetAttr(std::string_view path);  // -1 when missing
// Only faReadOnly can be changed; returns 0 or the error code.
int FileSetAttr(std::string_view path, int attr);
bool IsReadOnly(std::string_view path);
bool SetReadOnly(std::string_view path, bool readOnly);

struct TSearchRec {
  std::string Name;  // CP1251, no folder
  int64_t Size = 0;
  int Attr = 0;
  TDateTime TimeStamp = 0;
};
// '*' any run, '?' one character, "[a-z]" / "[!a-z]" sets; case-insensitive
// (Cyrillic too).
bool MatchesMask(std::string_view name, std::string_view mask);
// Entries of dir whose names match mask ("*.*" or "" match all). Folders,
// hidden entries and system files are listed only when attrMask names them;
// "." and ".." are never listed. Sorted by name without regard to case.
std::vector<TSearchRec> FindFiles(std::string_view dir, std::string_view mask, int attrMask = faAnyFile & ~faDirectory);

// ---- Whole files ----
// Files are opened without blocking and must be regular files: a folder, a
// FIFO or a device raises EFOpenError like a missing file.
// Raises EFOpenError "Cannot open file "X". reason".
std::string ReadFileBytes(std::string_view path);
bool TryReadFileBytes(std::string_view path, std::string& bytes);
// Writes a temporary file in the same folder and renames it over path, so a
// failure leaves any old file as it was. A read-only target is not replaced.
// Raises EFCreateError "Cannot create file "X". reason".
void WriteFileAtomic(std::string_view path, std::string_view bytes);
// Appends bytes to an existing regular file given by its OS path, opened,
// written and closed in this call (four system calls): true when written.
// False, with nothing written, when the file cannot be opened for writing or
// is not a writable regular file (missing, a folder, a device, read-only):
// the caller then takes its own way, which reports the cause. A failed
// write raises EWriteError.
bool AppendToOsFile(const std::string& osPath, std::string_view bytes);
// Every atomic save (WriteFileAtomic, SaveToFile, CopyFile, fmCreate
// streams) flushes the temporary file ("file synced"), renames it over the
// target ("renamed") and flushes the folder ("folder synced"), and tells each
// step to the atomic-save table (TAtomicSaveHooks in platform/hooks.h).

// Text of an errno value in the platform's words (English, locale-free).
std::string OsErrorText(int err);

// ---- Streams ----
enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
  virtual ~TStream() = default;
  // Return the number of bytes moved (less than count at the end).
  virtual int64_t Read(void* buf, int64_t count) = 0;
  virtual int64_t Write(const void* buf, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t size) = 0;
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  // All or raise EReadError / EWriteError.
  void ReadBuffer(void* buf, int64_t count);
  void WriteBuffer(const void* buf, int64_t count);
  // Copies count bytes from src (all of src from its start when count is 0).
  int64_t CopyFrom(TStream& src, int64_t count);
};

class TMemoryStream : public TStream {
public:
  int64_t Read(void* buf, int64_t count) override;
  int64_t Write(const void* buf, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return int64_t(data_.size()); }
  void SetSize(int64_t size) override;
  void Clear() { data_.clear(); pos_ = 0; }
  const std::string& Bytes() const { return data_; }
  char* Memory() { return data_.data(); }
  void LoadFromFile(std::string_view path);
  void SaveToFile(std::string_view path) const;  // atomic

private:
  std::string data_;
  int64_t pos_ = 0;
};

enum : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,  // share modes are accepted and ignored
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// A file opened as a stream. fmCreate writes a temporary file in the same
// folder that replaces the target on Close() (or on destruction when no
// exception is unwinding); an abandoned stream leaves any old file intact.
// Open errors raise EFOpenError, create errors EFCreateError.
class TFileStream : public TStream {
public:
  TFileStream(std::string_view path, unsigned mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buf, int64_t count) override;
  int64_t Write(const void* buf, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  // Closes the file; for fmCreate renames the written file into place
  // (raises EFCreateError on failure, leaving the old file).
  void Close();
  // Drops a file being created; the old file stays.
  void Abandon();
  const std::string& FileName() const { return name_; }

private:
  std::string name_, osName_, tmpName_;
  int fd_ = -1;
  int uncaught_ = 0;
};

// ---- The program itself ----
// Set from argv[0] at start-up; until then (or when argv[0] does not lead to
// the program) the running executable's path.
void SetExeFileName(std::string_view argv0);
std::string ExeFileName();  // system form
std::string ExeDir();       // with trailing "\"
// Caption of the program's windows and messages; the program's name without
// extension until set.
std::string ApplicationTitle();
void SetApplicationTitle(std::string_view title);

}  // namespace p3
