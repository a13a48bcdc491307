// Paths, files, directory search, atomic writes and file streams on POSIX
// (see files.h). System paths are CP1251 with "\"; the OS sees UTF-8 with "/".
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "platform/hooks.h"
#include "platform/text.h"

namespace p3 {

namespace {

bool IsDelim(char c) { return c == '\\' || c == '/'; }
// No separator is required after the colon, so "C:name" has a drive too.
bool IsDriveAt(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Index of the last '\', '/' or ':' (for a drive), or npos.
size_t LastFolderDelim(std::string_view s) {
  // Scans from the end. A colon counts only as the second character after a drive letter, so "C:a"
  // gives 1 and "ab:c" gives npos.
  for (size_t i = s.size(); i-- > 0;)
    if (IsDelim(s[i]) || (s[i] == ':' && i == 1 && IsDriveAt(s))) return i;
  return std::string_view::npos;
}

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

[[noreturn]] void RaiseOpen(std::string_view path, int err) {
  throw EFOpenError("Cannot open file " + Quoted(path) + ". " + OsErrorText(err), err);
}
[[noreturn]] void RaiseCreate(std::string_view path, int err) {
  throw EFCreateError("Cannot create file " + Quoted(path) + ". " + OsErrorText(err), err);
}

// The parts are views into the text given to Split, which must outlive them.
struct SplitPath {
  bool absolute = false;
  bool trailing = false;
  std::vector<std::string_view> parts;
};

// The drive letter is dropped and the rest taken as absolute, so "C:\a\\b\" gives absolute,
// trailing and the parts "a" and "b". "C:x" is absolute as well.
SplitPath Split(std::string_view s) {
  SplitPath r;
  if (IsDriveAt(s)) {
    r.absolute = true;
    s.remove_prefix(2);
  } else if (!s.empty() && IsDelim(s[0])) {
    r.absolute = true;
  }
  r.trailing = !s.empty() && IsDelim(s.back());
  size_t p = 0;
  while (p < s.size()) {
    size_t e = p;
    while (e < s.size() && !IsDelim(s[e])) ++e;
    if (e > p) r.parts.push_back(s.substr(p, e - p));
    p = e + 1;
  }
  return r;
}

bool LExists(const std::string& os) {
  struct stat st;
  // lstat does not follow links, so a link that leads nowhere still counts as an existing name.
  return ::lstat(os.c_str(), &st) == 0;
}

// Name of an entry of folder osDir (UTF-8) equal to the CP1251 name without
// regard to case; "" when none.
std::string FindNoCase(const std::string& osDir, std::string_view name) {
  DIR* d = ::opendir(osDir.empty() ? "." : osDir.c_str());
  if (!d) return std::string();
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // Several entries may differ only in case. The smallest in byte order is taken, so the choice
    // does not depend on the order in which readdir delivers them.
    if (AnsiSameText(Utf8ToCp1251(n), name) && (best.empty() || n < best)) best = n;
  }
  ::closedir(d);
  return best;
}

bool StatOs(const std::string& os, struct stat& st) { return !os.empty() && ::stat(os.c_str(), &st) == 0; }

// The system form of a plain name (ASCII, no drive, no empty name between
// two separators) is the name with "/" for every separator; empty when the
// name is not plain (then it is split and converted).
std::string PlainOsForm(std::string_view s) {
  if (s.empty() || IsDriveAt(s)) return std::string();
  std::string os(s);
  bool afterDelim = false;
  for (char& c : os) {
    // ASCII bytes are the same in CP1251 and UTF-8; from 0x80 up the name needs a real conversion.
    if (static_cast<unsigned char>(c) >= 0x80) return std::string();
    const bool delim = IsDelim(c);
    if (delim && afterDelim) return std::string();
    if (delim) c = '/';
    afterDelim = delim;
  }
  return os;
}

int64_t CivilDayNumber(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // The -3 is converted to unsigned and wraps, and the sum wraps back: month 3 gives 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}
// Negative (-25569), so subtracting it from a Unix day number adds: 01.01.1970 becomes 0 + 25569.
const int64_t kDateDelta = CivilDayNumber(1899, 12, 30);  // the platform's day 0

TDateTime UnixToDateTime(const struct timespec& ts) {
  time_t t = ts.tv_sec;
  struct tm tm;
  // -1 is also what FileAge returns for a missing file, so callers see one failure value.
  if (!::localtime_r(&t, &tm)) return -1;
  double days = double(CivilDayNumber(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)) - kDateDelta);
  double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9;
  return days + secs / 86400.0;
}

int CurrentUmask() {
  static int mask = [] {
    // The mask can be read only by setting it, so it is set and put back at once. This happens on
    // the first call alone; a later change of the process's mask is not noticed.
    mode_t m = ::umask(022);
    ::umask(m);
    return int(m);
  }();
  return mask;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // write may take only part of the data, so the loop goes on with the rest. On failure errno is
    // left for the caller.
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Opens an existing file for reading or writing; the descriptor, or -errno.
// The open does not block (a FIFO would wait for a writer) and anything but a
// regular file is refused: a folder with EISDIR, a FIFO, device or socket
// with ENODEV (reading /dev/zero would never end).
int OpenRegularFile(const std::string& os, int flags, struct stat& st) {
  // O_NOCTTY keeps a terminal opened by mistake from becoming the controlling one, and O_CLOEXEC
  // keeps the descriptor out of programs started later.
  int fd = ::open(os.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -errno;
  int err = 0;
  // The descriptor is examined, not the path, so the result describes the file actually opened
  // even if the name is replaced meanwhile. Once the file is known to be regular, O_NONBLOCK is
  // cleared again.
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = ENODEV;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err) {
    ::close(fd);
    return -err;
  }
  return fd;
}

void SaveStep(const char* step) {
  // Commit reports its steps in the order "file synced", "renamed", "folder synced"; without a
  // hook nothing is called.
  if (const TAtomicSaveHooks& h = AtomicSaveHooks(); h.StepDone) h.StepDone(step);
}

// Makes a rename in folder dir (OS path, "" for the current one) durable.
void SyncFolder(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename is done; only its durability is at stake
  ::fsync(fd);
  ::close(fd);
  SaveStep("folder synced");
}

// A file being written beside its target and renamed over it when done.
// Commit flushes the temporary file to the disk before the rename and the
// folder after it, so a power cut leaves either the old file or the new one,
// never an empty or partly written file under the target's name.
struct TempTarget {
  std::string target;  // OS path of the file to replace
  std::string tmp;     // OS path of the temporary file
  // Open from a successful Begin until Commit or Abort. There is no destructor: whoever calls
  // Begin must end with one of the two, or hand the fields on as TFileStream does.
  int fd = -1;

  // errno on failure, 0 on success.
  int Begin(std::string_view sysPath) {
    target = OsPath(sysPath);
    if (target.empty()) return ENOENT;
    struct stat st;
    // mkstemp creates files for the owner only, so the usual mode of a new file is worked out here
    // and applied afterwards: mask 022 gives 0644.
    int mode = 0666 & ~CurrentUmask();
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // Replace the file the link leads to, not the link.
      if (char* real = ::realpath(target.c_str(), nullptr)) {
        // When realpath fails because the link leads nowhere, target stays the link's own name and
        // the rename replaces the link.
        target = real;
        std::free(real);
      }
    }
    if (::stat(target.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      // The rename needs rights on the folder only and would replace a read-only file, so the
      // owner's write bit is tested here.
      if (!(st.st_mode & S_IWUSR)) return EACCES;  // read-only: the platform refuses
      // The new file takes the mode of the one it replaces.
      mode = int(st.st_mode & 07777);
    }
    size_t slash = target.rfind('/');
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Leaves room for the dot and the suffix: 1 + 200 + 11 = 212 bytes, below the usual limit of
    // 255 for a name.
    if (base.size() > 200) base.resize(200);
    tmp = dir + "." + base + ".tmp-XXXXXX";
    // mkstemp writes the chosen letters into tmp itself, so tmp then holds the real name.
    fd = ::mkstemp(tmp.data());
    if (fd < 0) {
      int e = errno;
      // No file was created, so Abort must find nothing to delete.
      tmp.clear();
      return e;
    }
    ::fchmod(fd, mode_t(mode));
    return 0;
  }
  int Commit() {
    int e = 0;
    // The data must reach the disk before the rename; otherwise a power cut could leave the new
    // name with missing contents.
    if (::fsync(fd) != 0 && errno != EINVAL) e = errno;  // EINVAL: a file system without sync
    if (e == 0) SaveStep("file synced");
    // close can still report a failed write. The descriptor counts as gone either way and must not
    // be closed again.
    if (::close(fd) != 0 && e == 0) e = errno;
    fd = -1;
    if (e == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) e = errno;
    // Up to here the target is untouched. Commit removes the temporary file itself, so callers
    // need no Abort after a failed Commit.
    if (e != 0) {
      ::unlink(tmp.c_str());
      tmp.clear();
      return e;
    }
    tmp.clear();
    SaveStep("renamed");
    size_t slash = target.rfind('/');
    // For a file directly under the root the folder is "/", not the empty string, which would mean
    // the current folder.
    SyncFolder(slash == std::string::npos ? std::string() : target.substr(0, slash == 0 ? 1 : slash));
    return 0;
  }
  // May follow a failed Begin or be repeated: fd and tmp show what is still left to release.
  void Abort() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!tmp.empty()) ::unlink(tmp.c_str());
    tmp.clear();
  }
};

std::string& ExeNameSlot() {
  // Built on first use, so it is ready even when called while other static objects are being set
  // up.
  static std::string name;
  return name;
}
std::string& TitleSlot() {
  static std::string title;
  return title;
}

}  // namespace

// ---- Path forms ----

std::string OsPathAsGiven(std::string_view sysPath) {
  if (sysPath.empty()) return std::string();
  if (std::string plain = PlainOsForm(sysPath); !plain.empty()) return plain;
  // Reached for names with a drive, doubled separators or bytes above ASCII: "C:\Data\\a.txt"
  // becomes "/Data/a.txt".
  SplitPath sp = Split(sysPath);
  std::string os = sp.absolute ? "/" : "";
  for (size_t i = 0; i < sp.parts.size(); ++i) {
    if (i > 0) os += '/';
    os += Cp1251ToUtf8(sp.parts[i]);
  }
  // With no parts the result is already "/", and a second slash is not wanted.
  if (sp.trailing && !sp.parts.empty()) os += '/';
  if (os.empty()) os = ".";
  return os;
}

std::string OsPath(std::string_view sysPath) {
  if (sysPath.empty()) return std::string();
  SplitPath sp = Split(sysPath);
  std::string os = OsPathAsGiven(sysPath);
  // An exact match wins, so folders are searched only for names that do not exist as written.
  if (sp.parts.empty() || LExists(os)) return os;

  // Walk the components, replacing each missing one by an existing entry
  // whose name differs only in case; the rest stays as given once one has no
  // such entry (a file or folder about to be created).
  std::string cur = sp.absolute ? "/" : "";
  // Cleared at the first component without a match; nothing below it can exist, so no more folders
  // are read. With a folder "data", "DATA\new.txt" gives "data/new.txt".
  bool found = true;
  for (size_t i = 0; i < sp.parts.size(); ++i) {
    std::string part = Cp1251ToUtf8(sp.parts[i]);
    if (found && part != "." && part != ".." && !LExists(cur + part)) {
      std::string alt = FindNoCase(cur, sp.parts[i]);
      if (alt.empty())
        found = false;
      else
        part = alt;
    }
    cur += part;
    if (i + 1 < sp.parts.size()) cur += '/';
  }
  if (sp.trailing) cur += '/';
  return cur;
}

std::string SysPath(std::string_view osUtf8Path) {
  // No drive is added: "/home/x" becomes "\home\x", which OsPath turns back.
  std::string s = Utf8ToCp1251(osUtf8Path);
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

std::string ShownPath(std::string_view sysPath) {
  // Only the separators change; the text stays in CP1251.
  std::string s(sysPath);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// ---- File names ----

std::string ExtractFilePath(std::string_view name) {
  size_t i = LastFolderDelim(name);
  return i == std::string_view::npos ? std::string() : std::string(name.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view name) {
  size_t i = LastFolderDelim(name);
  if (i == std::string_view::npos) return std::string();
  // Keep the separator of a root ("\", "C:\").
  if (i > 0 && IsDelim(name[i]) && !IsDelim(name[i - 1]) && name[i - 1] != ':') return std::string(name.substr(0, i));
  // Reached for "C:\b", which gives "C:\", for "C:b", which gives "C:", and after a doubled
  // separator. Elsewhere the separator is dropped: "C:\a\b" gives "C:\a".
  return std::string(name.substr(0, i + 1));
}

std::string ExtractFileDrive(std::string_view name) {
  return IsDriveAt(name) ? std::string(name.substr(0, 2)) : std::string();
}

std::string ExtractFileName(std::string_view name) {
  size_t i = LastFolderDelim(name);
  return std::string(i == std::string_view::npos ? name : name.substr(i + 1));
}

namespace {
// Index of the extension's dot in the file-name part, or npos.
size_t ExtDot(std::string_view name) {
  size_t d = name.rfind('.');
  size_t f = LastFolderDelim(name);
  // A dot in a folder name is no extension: "a.b\c" has none. A leading dot does count, so the
  // whole of ".profile" is its extension.
  if (d == std::string_view::npos || (f != std::string_view::npos && d < f)) return std::string_view::npos;
  return d;
}
}  // namespace

std::string ExtractFileExt(std::string_view name) {
  size_t d = ExtDot(name);
  return d == std::string_view::npos ? std::string() : std::string(name.substr(d));
}

std::string ChangeFileExt(std::string_view name, std::string_view ext) {
  // Only the last extension goes, and ext is added as it stands, so it must bring its own dot:
  // "a.tar.gz" with ".zip" gives "a.tar.zip". An empty ext just removes the old one.
  size_t d = ExtDot(name);
  std::string r(d == std::string_view::npos ? name : name.substr(0, d));
  r += ext;
  return r;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  // An empty path gets the separator too and so becomes "\".
  if (r.empty() || !IsDelim(r.back())) r += '\\';
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  // One separator is removed at most, and roots are not spared: "C:\" becomes "C:".
  if (!r.empty() && IsDelim(r.back())) r.pop_back();
  return r;
}

bool IsPathDelimiter(std::string_view s, int index) {
  return index >= 0 && size_t(index) < s.size() && IsDelim(s[size_t(index)]);
}

bool IsAbsolutePath(std::string_view path) { return IsDriveAt(path) || (!path.empty() && IsDelim(path[0])); }

std::string GetCurrentDir() {
  std::string buf(PATH_MAX, '\0');
  while (!::getcwd(buf.data(), buf.size())) {
    // ERANGE means that the buffer was too short, so it is doubled; other errors give an empty
    // name.
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return SysPath(buf);
}

bool SetCurrentDir(std::string_view dir) {
  std::string os = OsPath(dir);
  return !os.empty() && ::chdir(os.c_str()) == 0;
}

std::string ExpandFileName(std::string_view name) {
  if (name.empty()) return std::string();
  std::string prefix;
  std::string_view rest = name;
  if (IsDriveAt(name)) {
    // "C:x" is read as "C:\x"; no current folder is kept per drive.
    prefix = std::string(name.substr(0, 2)) + "\\";
    rest.remove_prefix(2);
  } else if (IsDelim(name[0])) {
    prefix = "\\";
  } else {
    // The joined name begins with a separator, even when the current folder is unknown and "\"
    // stands in for it, so the recursion goes one level deep.
    return ExpandFileName(IncludeTrailingPathDelimiter(GetCurrentDir()) + std::string(name));
  }
  SplitPath sp = Split(rest);
  std::vector<std::string_view> out;
  for (std::string_view p : sp.parts) {
    if (p == ".") continue;
    if (p == "..") {
      // At the root ".." has nothing to remove: "\a\..\..\b" gives "\b". This works on the text
      // alone, so links in the path are not resolved.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(p);
  }
  std::string r = prefix;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) r += '\\';
    r += out[i];
  }
  if (sp.trailing && !out.empty()) r += '\\';
  return r;
}

// ---- Files and folders ----

namespace {
// The entry a name stands for (OsPath's rules): the name as given is tried
// first, so that an existing entry costs one system call; the walk over
// letter case only when that finds nothing.
bool StatSys(std::string_view path, struct stat& st) {
  const std::string given = OsPathAsGiven(path);
  if (StatOs(given, st)) return true;
  return !given.empty() && StatOs(OsPath(path), st);
}
}  // namespace

bool FileExists(std::string_view path) {
  struct stat st;
  // stat follows links, so a link that leads nowhere does not exist here, while devices and FIFOs
  // count as files.
  return StatSys(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  return StatSys(path, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(std::string_view dir) {
  std::string os = OsPath(dir);
  return !os.empty() && ::mkdir(os.c_str(), 0777) == 0;
}

bool ForceDirectories(std::string_view dir) {
  // Climbs to the nearest existing folder and creates on the way back: with only "C:\a" present,
  // "C:\a\b\c" first makes "C:\a\b".
  std::string d = ExcludeTrailingPathDelimiter(dir);
  if (d.empty()) return false;
  if (DirectoryExists(d)) return true;
  std::string parent = ExtractFilePath(d);
  if (!parent.empty() && parent != d && ExcludeTrailingPathDelimiter(parent) != d &&
      !ForceDirectories(parent))
    return false;
  // The second test accepts a folder that another process created in the meantime.
  return CreateDir(d) || DirectoryExists(d);
}

bool RemoveDir(std::string_view dir) {
  std::string os = OsPath(dir);
  return !os.empty() && ::rmdir(os.c_str()) == 0;
}

bool DeleteFile(std::string_view path) {
  std::string os = OsPath(path);
  struct stat st;
  // lstat looks at the link itself, so deleting a link leaves the file behind it alone.
  if (os.empty() || ::lstat(os.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // A read-only file is not deleted, as on the platform.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return false;
  return ::unlink(os.c_str()) == 0;
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  std::string from = OsPath(oldName);
  struct stat a, b;
  if (from.empty() || ::lstat(from.c_str(), &a) != 0) return false;
  std::string existing = OsPath(newName);
  if (existing.empty()) return false;
  // rename would silently replace an existing file, so another entry under the new name is
  // refused. The same device and inode mean the file itself, as when only the case changes.
  if (::lstat(existing.c_str(), &b) == 0 && !(a.st_dev == b.st_dev && a.st_ino == b.st_ino)) return false;
  // The new name keeps its own case (renaming "a" to "A" is allowed).
  std::string to = OsPath(ExtractFilePath(newName));
  // Converted directly, not through OsPath, which could find the old entry and bring back its
  // spelling.
  std::string last = Cp1251ToUtf8(ExtractFileName(ExcludeTrailingPathDelimiter(newName)));
  if (!to.empty() && to.back() != '/') to += '/';
  to += last;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CopyFile(std::string_view src, std::string_view dst, bool failIfExists) {
  std::string from = OsPath(src);
  if (from.empty()) return false;
  if (failIfExists && FileExists(dst)) return false;
  struct stat st;
  // The source is opened before the target is prepared, so an unreadable source leaves the target
  // as it was.
  int in = OpenRegularFile(from, O_RDONLY, st);
  if (in < 0) return false;
  TempTarget t;
  if (t.Begin(dst) != 0) {
    ::close(in);
    return false;
  }
  std::string buf(1 << 16, '\0');
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ok = false;
    if (r <= 0) break;
    if (!WriteAll(t.fd, buf.data(), size_t(r))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok) {
    // The times were taken when the source was opened. They are set after the last write, which
    // would otherwise move the modification time. Permissions are not copied: Begin has already
    // chosen them.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(t.fd, times);
  }
  if (!ok) {
    t.Abort();
    return false;
  }
  return t.Commit() == 0;
}

TDateTime FileAge(std::string_view path) {
  struct stat st;
  if (!StatSys(path, st) || S_ISDIR(st.st_mode)) return -1;
  return UnixToDateTime(st.st_mtim);
}

bool FileSetAge(std::string_view path, TDateTime age) {
  std::string os = OsPath(path);
  // The limit keeps the conversion to int64_t in range; 31.12.9999 is day 2958465.
  if (os.empty() || !std::isfinite(age) || std::fabs(age) > 3e6) return false;
  double whole = std::floor(age);
  // kDateDelta is negative: day 25569 gives 0 + 719468, the count from 1 March of year 0 that the
  // steps below take apart.
  int64_t z = int64_t(whole) + kDateDelta + 719468;  // civil from days
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = int64_t(yoe) + era * 400 + (m <= 2);
  double secs = (age - whole) * 86400.0;
  // A time kept as a fraction of a day may come back slightly short, as 59.9999999 for 60. The
  // small addition stops floor from losing a whole second.
  int64_t isecs = int64_t(std::floor(secs + 1e-6));
  struct tm tm {};
  tm.tm_year = int(y - 1900);
  tm.tm_mon = int(m - 1);
  tm.tm_mday = int(d);
  tm.tm_hour = int(isecs / 3600);
  tm.tm_min = int(isecs / 60 % 60);
  tm.tm_sec = int(isecs % 60);
  // Lets mktime decide whether summer time applies on that date. It also carries hour 24, which
  // the rounding above can produce, into the next day.
  tm.tm_isdst = -1;
  time_t t = ::mktime(&tm);
  if (t == time_t(-1)) return false;
  long nsec = long(std::llround((secs - double(isecs)) * 1e9));
  // The addition before floor can leave a tiny negative remainder, and rounding can reach
  // 1000000000; utimensat accepts neither.
  if (nsec < 0) nsec = 0;
  if (nsec > 999999999) nsec = 999999999;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = nsec;
  return ::utimensat(AT_FDCWD, os.c_str(), times, 0) == 0;
}

int64_t FileSize(std::string_view path) {
  struct stat st;
  if (!StatSys(path, st) || S_ISDIR(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

namespace {
int AttrOf(const struct stat& st, std::string_view osName) {
  int a = 0;
  if (S_ISDIR(st.st_mode))
    a |= faDirectory;
  else
    a |= faArchive;
  // Read-only follows the owner's write bit, and hidden follows a leading dot, so osName must be
  // the bare name without its folder.
  if (!(st.st_mode & S_IWUSR)) a |= faReadOnly;
  if (!osName.empty() && osName[0] == '.' && osName != "." && osName != "..") a |= faHidden;
  return a;
}
std::string OsBaseName(const std::string& os) {
  std::string s = os;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  // Trailing slashes are gone by now, so "/a/b/" gives "b". The root gives an empty name, which
  // AttrOf accepts.
  size_t p = s.rfind('/');
  return p == std::string::npos ? s : s.substr(p + 1);
}
}  // namespace

int FileGetAttr(std::string_view path) {
  std::string os = OsPath(path);
  struct stat st;
  if (!StatOs(os, st)) return -1;
  return AttrOf(st, OsBaseName(os));
}

int FileSetAttr(std::string_view path, int attr) {
  std::string os = OsPath(path);
  struct stat st;
  if (!StatOs(os, st)) return ENOENT;
  mode_t m = st.st_mode & 07777;
  // Read-only takes the write right from owner, group and others, but clearing it gives it back to
  // the owner alone: 0664 becomes 0444 and then 0644. Other attributes in attr are ignored.
  m = (attr & faReadOnly) ? (m & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
  return ::chmod(os.c_str(), m) == 0 ? 0 : errno;
}

bool IsReadOnly(std::string_view path) {
  int a = FileGetAttr(path);
  // -1 for a missing file has each bit set, so the sign must be tested first.
  return a >= 0 && (a & faReadOnly);
}

bool SetReadOnly(std::string_view path, bool readOnly) {
  int a = FileGetAttr(path);
  if (a < 0) return false;
  return FileSetAttr(path, readOnly ? (a | faReadOnly) : (a & ~faReadOnly)) == 0;
}

// ---- Masks and search ----

namespace {
bool MatchAt(std::string_view n, std::string_view m, bool sets) {
  // Iterative wildcard match with one back-track point for the last '*'.
  size_t ni = 0, mi = 0, starM = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    bool step = false;
    if (mi < m.size()) {
      char c = m[mi];
      if (c == '*') {
        // Only the latest '*' is kept, since it can take in whatever an earlier one could. For
        // "abcbd" and "a*bd" the star first takes nothing, fails at 'c', then grows to "bc" and
        // matches.
        starM = mi++;
        starN = ni;
        continue;
      }
      if (c == '?') {
        step = true;
        ++mi;
      } else if (c == '[' && sets && m.find(']', mi + 1) != std::string_view::npos) {
        size_t close = m.find(']', mi + 1);
        std::string_view set = m.substr(mi + 1, close - mi - 1);
        // An empty set "[]" matches no character, while "[!]" matches any one.
        bool negate = !set.empty() && (set[0] == '!' || set[0] == '^');
        if (negate) set.remove_prefix(1);
        // The character and both ends of a range are put in upper case, so "[a-c]" accepts 'B'.
        // Unsigned values keep the letters from 0x80 up in order.
        unsigned char x = (unsigned char)AnsiUpChar(n[ni]);
        bool in = false;
        for (size_t k = 0; k < set.size(); ++k) {
          unsigned char lo = (unsigned char)AnsiUpChar(set[k]), hi = lo;
          // A '-' makes a range only with a character on both sides; first or last in the set it
          // stands for itself.
          if (k + 2 < set.size() && set[k + 1] == '-') {
            hi = (unsigned char)AnsiUpChar(set[k + 2]);
            k += 2;
          }
          if (x >= lo && x <= hi) in = true;
        }
        if (in != negate) {
          step = true;
          mi = close + 1;
        }
      } else if (AnsiUpChar(c) == AnsiUpChar(n[ni])) {
        step = true;
        ++mi;
      }
    }
    if (step) {
      ++ni;
    } else if (starM != std::string_view::npos) {
      // After a mismatch the last '*' takes one more character and the match resumes behind it.
      mi = starM + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  // The name is used up, so what is left of the mask may only have been stars.
  return mi == m.size();
}
}  // namespace

// Here "*.*" needs a real dot in the name, while FindFiles takes it to mean every entry.
bool MatchesMask(std::string_view name, std::string_view mask) { return MatchAt(name, mask, true); }

std::vector<TSearchRec> FindFiles(std::string_view dir, std::string_view mask, int attrMask) {
  std::vector<TSearchRec> out;
  std::string os = OsPath(dir.empty() ? std::string_view(".") : dir);
  DIR* d = ::opendir(os.c_str());
  if (!d) return out;
  if (os.back() != '/') os += '/';
  bool all = mask.empty() || mask == "*.*" || mask == "*";
  const int special = faHidden | faSysFile | faDirectory;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string full = os + std::string(n);
    struct stat st;
    // A link that leads nowhere is listed as itself. An entry deleted since readdir named it fails
    // both calls and is left out.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    TSearchRec r;
    r.Attr = AttrOf(st, n);
    // An entry is skipped when it has a special attribute the caller did not ask for. Read-only
    // and archive are not special, so ordinary files pass whatever attrMask is.
    if (r.Attr & special & ~attrMask) continue;
    r.Name = Utf8ToCp1251(n);
    // Search masks take '[' literally, as the platform's directory search does.
    if (!all && !MatchAt(r.Name, mask, false)) continue;
    r.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
    r.TimeStamp = UnixToDateTime(st.st_mtim);
    out.push_back(std::move(r));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const TSearchRec& a, const TSearchRec& b) {
    int c = AnsiCompareText(a.Name, b.Name);
    // Names equal but for case are ordered by the exact comparison, so the result does not depend
    // on the order of the folder.
    return c != 0 ? c < 0 : CompareStr(a.Name, b.Name) < 0;
  });
  return out;
}

// ---- Whole files ----

bool TryReadFileBytes(std::string_view path, std::string& bytes) {
  try {
    // When the read raises, the assignment does not happen and bytes keeps its old contents.
    bytes = ReadFileBytes(path);
    return true;
  } catch (const EInOutError&) {
    return false;
  }
}

std::string ReadFileBytes(std::string_view path) {
  std::string os = OsPath(path);
  if (os.empty()) RaiseOpen(path, ENOENT);
  struct stat st;
  int fd = OpenRegularFile(os, O_RDONLY, st);
  if (fd < 0) RaiseOpen(path, -fd);
  std::string r;
  // The size is only a hint for the buffer; the loop reads to the end, since the file may grow or
  // report size 0.
  if (st.st_size > 0) r.reserve(size_t(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno.
      int e = errno;
      ::close(fd);
      RaiseOpen(path, e);
    }
    if (n == 0) break;
    r.append(buf, size_t(n));
  }
  ::close(fd);
  return r;
}

void WriteFileAtomic(std::string_view path, std::string_view bytes) {
  TempTarget t;
  if (int e = t.Begin(path)) RaiseCreate(path, e);
  if (!WriteAll(t.fd, bytes.data(), bytes.size())) {
    // Saved before Abort, whose own system calls may change errno.
    int e = errno;
    t.Abort();
    RaiseCreate(path, e);
  }
  if (int e = t.Commit()) RaiseCreate(path, e);
}

bool AppendToOsFile(const std::string& osPath, std::string_view bytes) {
  if (osPath.empty()) return false;
  // Without O_CREAT a missing file is not created but gives false. O_APPEND puts each write at the
  // current end, even when others are appending too.
  const int fd = ::open(osPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) {
    ::close(fd);
    return false;
  }
  // O_NONBLOCK has no effect on a regular file: no fcntl to clear it
  const bool ok = WriteAll(fd, bytes.data(), bytes.size());
  ::close(fd);
  // False means that nothing was written; the exception means that part of the bytes may already
  // be in the file.
  if (!ok) throw EWriteError();
  return true;
}

std::string OsErrorText(int err) {
  switch (err) {
    case 0: return "The operation completed successfully";
    case ENOENT: return "The system cannot find the file specified";
    case ENOTDIR: return "The system cannot find the path specified";
    case EACCES:
    case EPERM:
    case EISDIR: return "Access is denied";
    case EROFS: return "The media is write protected";
    case EEXIST: return "The file exists";
    case ENOSPC:
    case EDQUOT: return "There is not enough space on the disk";
    case EMFILE:
    case ENFILE: return "The system cannot open the file";
    case ENAMETOOLONG: return "The filename or extension is too long";
    case EBUSY:
    case ETXTBSY: return "The process cannot access the file because it is being used by another process";
    case EIO: return "The request could not be performed because of an I/O device error";
    case ENOTEMPTY: return "The directory is not empty";
    case EXDEV: return "The system cannot move the file to a different disk drive";
    case EINVAL: return "The parameter is incorrect";
    case ENODEV:
    case ENXIO: return "The system cannot open the device or file specified";
    case ELOOP: return "The name of the file cannot be resolved by the system";
    default: return "System error, code " + std::to_string(err);
  }
}

// ---- Streams ----

int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  // Measured by moving to the end and back, so a stream that cannot seek needs its own version.
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buf, int64_t count) {
  // A short read raises, but the bytes it did get are already taken from the stream.
  if (count < 0 || (count != 0 && Read(buf, count) != count)) throw EReadError();
}

void TStream::WriteBuffer(const void* buf, int64_t count) {
  if (count < 0 || (count != 0 && Write(buf, count) != count)) throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& src, int64_t count) {
  if (count == 0) {
    // A count of 0 means the whole source from its beginning; any other count is taken from the
    // source's current position.
    src.SetPosition(0);
    count = src.Size();
  }
  std::string buf(size_t(std::min<int64_t>(count, 1 << 16)), '\0');
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, int64_t(buf.size()));
    // A source that ends early raises here, after the earlier blocks have been written.
    src.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buf, int64_t count) {
  // Seek may leave the position beyond the end, where there is nothing to read.
  if (count <= 0 || pos_ >= Size()) return 0;
  int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buf, data_.data() + pos_, size_t(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buf, int64_t count) {
  if (count <= 0) return 0;
  // Writing beyond the end fills the gap with zero bytes.
  if (pos_ + count > Size()) data_.resize(size_t(pos_ + count));
  std::memcpy(data_.data() + pos_, buf, size_t(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : Size();
  int64_t p = base + offset;
  // Only positions before the start are refused. One beyond the end is allowed, and the size
  // changes only when something is written there.
  if (p < 0) throw EStreamError("Invalid stream position");
  pos_ = p;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size");
  data_.resize(size_t(size));
  // Shrinking pulls the position back to the new end.
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::LoadFromFile(std::string_view path) {
  // If reading raises, the old contents and position remain.
  data_ = ReadFileBytes(path);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(std::string_view path) const { WriteFileAtomic(path, data_); }

TFileStream::TFileStream(std::string_view path, unsigned mode) : name_(path) {
  // Remembered so that the destructor can tell an exception raised during the stream's life from
  // one already under way when it was made.
  uncaught_ = std::uncaught_exceptions();
  if ((mode & fmCreate) == fmCreate) {
    TempTarget t;
    if (int e = t.Begin(path)) RaiseCreate(path, e);
    // The stream takes over the temporary file. Writes go there, and the target changes only when
    // Close commits.
    fd_ = t.fd;
    osName_ = t.target;
    tmpName_ = t.tmp;
    return;
  }
  osName_ = OsPath(path);
  if (osName_.empty()) RaiseOpen(path, ENOENT);
  unsigned access = mode & 3;
  int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  struct stat st;
  fd_ = OpenRegularFile(osName_, flags, st);
  // A negative result is the error code with its sign turned.
  if (fd_ < 0) {
    int e = -fd_;
    fd_ = -1;
    RaiseOpen(path, e);
  }
  int err = 0;
  if (access != fmOpenRead && !(st.st_mode & S_IWUSR))
    err = EACCES;  // read-only file, whoever runs the program
  // The destructor does not run for an object whose constructor raises, so the descriptor must be
  // closed here.
  if (err) {
    ::close(fd_);
    fd_ = -1;
    RaiseOpen(path, err);
  }
}

TFileStream::~TFileStream() {
  if (fd_ < 0) return;
  // An exception is unwinding past a file still being written, so its contents may be incomplete:
  // they are dropped and the old file stays.
  if (!tmpName_.empty() && std::uncaught_exceptions() > uncaught_) {
    Abandon();
    return;
  }
  try {
    // A destructor must not let an exception out, so code that has to know whether the file was
    // saved must call Close itself.
    Close();
  } catch (const Exception&) {
    // Close() reports failures to callers that want them; the old file stays.
  }
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  if (tmpName_.empty()) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  TempTarget t;
  t.fd = fd_;
  t.tmp = tmpName_;
  t.target = osName_;
  // Cleared before Commit, which closes the descriptor and removes the temporary file on failure.
  // If Close then raises, the destructor finds nothing left to do.
  fd_ = -1;
  tmpName_.clear();
  if (int e = t.Commit()) RaiseCreate(name_, e);
}

void TFileStream::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  // Only a file being created is undone; changes made to a file opened in place remain in it.
  if (!tmpName_.empty()) ::unlink(tmpName_.c_str());
  tmpName_.clear();
}

int64_t TFileStream::Read(void* buf, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  int64_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < count) {
    // One call may deliver less than asked, so the loop goes on until count, the end or an error.
    // An error looks like the end: the caller sees only a smaller number.
    ssize_t n = ::read(fd_, p + done, size_t(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buf, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  int64_t done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < count) {
    // Taken in pieces of at most 1 GiB, since one system call has an upper limit. A result below
    // count means failure, which WriteBuffer turns into EWriteError.
    ssize_t n = ::write(fd_, p + done, size_t(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Unlike Read and Write, which return 0 on a closed stream, this raises.
  if (fd_ < 0) throw EStreamError("Stream is closed");
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, off_t(offset), whence);
  if (r < 0) throw EStreamError("Invalid stream position");
  return int64_t(r);
}

void TFileStream::SetSize(int64_t size) {
  if (fd_ < 0 || size < 0 || ::ftruncate(fd_, off_t(size)) != 0) throw EWriteError();
  // ftruncate does not move the position, which would otherwise stay beyond the new end.
  if (Position() > size) Seek(size, soBeginning);
}

// ---- The program itself ----

void SetExeFileName(std::string_view argv0) {
  std::string a(argv0);
  // A bare name was found through the search path and says nothing about the folder. A relative
  // one is resolved against the current folder, so call this before that changes.
  if (a.find('/') != std::string::npos) {
    if (char* real = ::realpath(a.c_str(), nullptr)) {
      ExeNameSlot() = SysPath(real);
      std::free(real);
      return;
    }
  }
  // Empty makes ExeFileName ask the system instead.
  ExeNameSlot().clear();
}

std::string ExeFileName() {
  std::string& n = ExeNameSlot();
  if (n.empty()) {
    char buf[PATH_MAX + 1];
    ssize_t k = ::readlink("/proc/self/exe", buf, PATH_MAX);
    // readlink does not end the text with a zero, so the length is passed on. After a failure the
    // name stays empty and the next call tries again.
    if (k > 0) n = SysPath(std::string_view(buf, size_t(k)));
  }
  return n;
}

std::string ExeDir() { return ExtractFilePath(ExeFileName()); }

std::string ApplicationTitle() {
  if (!TitleSlot().empty()) return TitleSlot();
  // Without a title the program's file name without its extension serves: "\opt\tool.bin" gives
  // "tool".
  return ChangeFileExt(ExtractFileName(ExeFileName()), "");
}

// An empty title brings back the one made from the file name.
void SetApplicationTitle(std::string_view title) { TitleSlot() = std::string(title); }

}  // namespace p3
