// The file environment, file-name expansion, path optimisation and relative
// paths; K_AInit0.
#include "base/file_environment.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/conditions.h"
#include "base/macro_processor.h"
#include "base/message_box.h"
#include "base/tokenizer.h"
#include "base/ini_values.h"
#include "platform/files.h"
#include "platform/text.h"

p3::THashedStringList* K_FilesEnv = nullptr;

void K_AInit0() {
  if (!K_MRProcessor) K_MRProcessor = new TK_MRProcess();
  if (!K_CondTokenizer) K_CondTokenizer = new TK_Tokenizer(std::string_view(), " ,", "\"\"");
  if (!K_FilesEnv) K_FilesEnv = new p3::THashedStringList();
}

void K_AFree0() {
  delete K_FilesEnv;
  K_FilesEnv = nullptr;
  delete K_CondTokenizer;
  K_CondTokenizer = nullptr;
  delete K_MRProcessor;
  K_MRProcessor = nullptr;
}

namespace {
std::string IniString(std::string_view section, std::string_view key) {
  return N_CurMemIni ? N_CurMemIni->ReadString(section, key, "") : std::string();
}

std::vector<std::string_view> SplitAtBackslash(std::string_view s) {
  std::vector<std::string_view> r;
  size_t i = 0;
  while (i <= s.size()) {
    size_t k = s.find('\\', i);
    if (k == std::string_view::npos) k = s.size();
    if (k > i) r.push_back(s.substr(i, k - i));
    i = k + 1;
  }
  return r;
}
}  // namespace

void K_SetFilesEnv(std::string_view ArchPath, std::string_view ArchFileName, std::string_view EnvSection) {
  K_AInit0();
  p3::THashedStringList& env = *K_FilesEnv;
  std::string exe;
  int i = env.IndexOfName("#Exe");
  if (i >= 0) {
    exe = env.ValueFromIndex(i);
  } else {
    std::string v = IniString("Application", "#Exe");
    exe = v.empty() ? p3::ExeDir() : K_ExpandFileName(v);
  }
  p3::TStringList lines;
  if (N_CurMemIni) N_CurMemIni->ReadSectionValues("FileGPaths", lines);
  env.BeginUpdate();
  env.Clear();
  env.AddStrings(lines);
  env.Insert(0, "#Exe=" + exe);
  if (!ArchPath.empty()) {
    env.Insert(1, "#Arch=" + std::string(ArchPath));
    if (!ArchFileName.empty())
      env.Insert(2, "#ArchDFiles=" + std::string(ArchPath) + p3::ChangeFileExt(ArchFileName, ".files"));
  }
  env.EndUpdate();
  if (!EnvSection.empty()) {
    if (N_CurMemIni && N_CurMemIni->SectionExists(EnvSection)) {
      N_CurMemIni->ReadSectionValues(EnvSection, lines);
      for (int j = 0; j < lines.Count(); ++j) {
        int k = env.IndexOfName(lines.Names(j));
        if (k >= 0)
          env.Put(k, lines[j]);
        else
          env.Add(lines[j]);
      }
    } else if (!IniString("Global", "NewArchFilesEnvID").empty()) {
      K_ShowMessage("Files Environment Section \"" + std::string(EnvSection) + "\" is absent", "", K_msWarning);
    }
  }
  K_MacroReplaceStrings(env, &env, 4);
  // Only the value is a path: optimising the whole line could let ".." take
  // the name away.
  for (int j = 0; j < env.Count(); ++j) {
    std::string line = env[j];
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string opt = line.substr(0, eq + 1) + K_OptimizePath(std::string_view(line).substr(eq + 1));
    if (opt != line) env.Put(j, std::move(opt));
  }
}

namespace {

constexpr std::string_view kRunTmpPrefix = "p3tmp";

// The run's own folder as made: its path (no trailing "/") and identity.
struct RunTmpFolder {
  std::mutex Lock;
  std::string Path;
  dev_t Dev = 0;
  ino_t Ino = 0;
  pid_t Maker = 0;  // a forked child that leaves through exit keeps it
  bool Made = false, Swept = false, ExitHandler = false;
};

// Also used by the exit handler (a failed batch run leaves through exit):
// it outlives the statics.
RunTmpFolder& RunTmp() {
  static RunTmpFolder* f = new RunTmpFolder;
  return *f;
}

// A real folder (never a link followed) owned by this user.
bool OwnRealFolder(const std::string& Path, struct stat& St) {
  return ::lstat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::geteuid();
}

// Still the folder mkdtemp made for this run.
bool StillOurs(const RunTmpFolder& f) {
  struct stat St;
  return f.Made && f.Maker == ::getpid() && OwnRealFolder(f.Path, St) && St.st_dev == f.Dev &&
         St.st_ino == f.Ino;
}

// The process id of a run folder's name "p3tmp<pid>.XXXXXX", or 0.
pid_t RunTmpPid(std::string_view Name) {
  if (Name.substr(0, kRunTmpPrefix.size()) != kRunTmpPrefix) return 0;
  Name.remove_prefix(kRunTmpPrefix.size());
  const size_t dot = Name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9 || Name.size() - dot - 1 != 6) return 0;
  long pid = 0;
  for (char c : Name.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : Name.substr(dot + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  return pid > 0 ? pid_t(pid) : 0;
}

// The user's own run folders left by runs that ended without removing
// them (killed): a real folder owned by the user whose process has gone.
// The shared temporary folder may hold thousands of entries: each name is
// looked at as read, and only a run folder's name costs a path and a stat.
void SweepStaleRunFolders(const std::filesystem::path& Temp) {
  DIR* dir = ::opendir(Temp.c_str());
  if (!dir) return;
  const pid_t self = ::getpid();
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t pid = RunTmpPid(e->d_name);
    if (pid <= 0 || pid == self) continue;
    std::string path = (Temp / e->d_name).string();
    struct stat St;
    if (!OwnRealFolder(path, St)) continue;
    // a live process, or one of another user (no right to signal it)
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    stale.push_back(std::move(path));
  }
  ::closedir(dir);
  for (const std::string& path : stale) {
    std::error_code rc;
    std::filesystem::remove_all(path, rc);  // links inside are removed, not followed
  }
}

}  // namespace

std::string K_RunTmpFilesDir() {
  RunTmpFolder& f = RunTmp();
  std::lock_guard<std::mutex> lock(f.Lock);
  if (StillOurs(f)) return f.Path + "/";
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  const std::filesystem::path base = ec ? std::filesystem::path("/tmp") : temp;
  if (!f.Swept) {
    f.Swept = true;
    SweepStaleRunFolders(base);
  }
  std::string name =
      (base / (std::string(kRunTmpPrefix) + std::to_string(::getpid()) + ".XXXXXX")).string();
  f.Made = false;
  struct stat St;
  if (::mkdtemp(name.data()) && OwnRealFolder(name, St)) {
    f.Made = true;
    f.Maker = ::getpid();
    f.Dev = St.st_dev;
    f.Ino = St.st_ino;
    if (!f.ExitHandler) {
      f.ExitHandler = true;
      std::atexit(K_RemoveRunTmpFilesDir);
    }
  }
  // without a folder the unmade name stays: what is written there fails
  f.Path = name;
  return f.Path + "/";
}

bool K_IsRunTmpFilesDir(std::string_view Dir) {
  RunTmpFolder& f = RunTmp();
  std::lock_guard<std::mutex> lock(f.Lock);
  std::string d(Dir);
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return !f.Path.empty() && d == f.Path;
}

std::string K_TmpFilesDir() {
  const std::string dir = K_ExpandFileEnvMacros("(#TmpFiles#)");
  return p3::Trim(dir).empty() ? K_RunTmpFilesDir() : K_ExpandFileName(dir);
}

void K_RemoveRunTmpFilesDir() {
  RunTmpFolder& f = RunTmp();
  std::lock_guard<std::mutex> lock(f.Lock);
  // the folder made, by its name without a trailing "/" (a link at the name
  // is never followed), and only while it is the same real folder
  if (StillOurs(f)) {
    std::error_code ec;
    std::filesystem::remove_all(f.Path, ec);
  }
  f.Made = false;
}

std::string K_ExpandFileEnvMacros(std::string_view Text) {
  K_AInit0();
  return K_MacroReplaceString(Text, K_FilesEnv, 1);
}

std::string K_ExpandFileName(std::string_view FileName) {
  std::string r = K_ExpandFileEnvMacros(FileName);
  if (!K_IsFullPath(r)) r = p3::ExpandFileName(r);
  return r;
}

std::string K_ExpandFileNameByDirPath(std::string_view DirName, std::string_view FileName) {
  std::string r = K_ExpandFileEnvMacros(FileName);
  if (!K_IsFullPath(r)) r = K_GetFileEnvPath(DirName) + r;
  return r;
}

std::string K_GetFileEnvPath(std::string_view Name) {
  K_AInit0();
  int i = K_FilesEnv->IndexOfName(Name);
  return i < 0 ? std::string() : p3::ExpandFileName(K_FilesEnv->ValueFromIndex(i));
}

void K_ExpandComboBoxFileNames(p3::TStringList& Items, std::string& Text) {
  for (int i = 0; i < Items.Count(); ++i) Items.Put(i, K_ExpandFileName(Items[i]));
  Text = K_ExpandFileName(Text);
}

bool K_IsFullPath(std::string_view Text) {
  if (Text.size() < 3) return false;
  if (Text[1] == ':' || Text.substr(0, 2) == "//") return true;
  return (Text[0] == '\\' && Text[1] != '\\') || Text[0] == '/';
}

bool K_IsURL(std::string_view Text) { return Text.starts_with("http://") || Text.starts_with("https://"); }

bool K_IsNameInsideFolder(std::string_view Name) {
  if (Name.empty() || Name[0] == '\\' || Name[0] == '/' || Name.find(':') != std::string_view::npos) return false;
  size_t b = 0;
  for (size_t i = 0; i <= Name.size(); ++i) {
    if (i < Name.size() && Name[i] != '\\' && Name[i] != '/') continue;
    if (Name.substr(b, i - b) == "..") return false;
    b = i + 1;
  }
  return true;
}

std::string K_OptimizePath(std::string_view Path) {
  if (Path.empty()) return std::string();
  const bool trailing = Path.back() == '\\';
  const bool root = Path[0] == '\\' && (Path.size() < 2 || Path[1] != '\\');
  const size_t protect = !root && K_IsFullPath(Path) ? 1 : 0;
  std::vector<std::string_view> out;
  for (std::string_view seg : SplitAtBackslash(Path)) {
    if (seg == ".." && out.size() > protect && out.back() != "..")
      out.pop_back();
    else
      out.push_back(seg);
  }
  std::string r = root ? "\\" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) r += '\\';
    r += out[k];
  }
  if (trailing && !(root && out.empty())) r += '\\';
  return r;
}

std::string K_GetRelativePath(std::string_view BaseDir, std::string_view FileName) {
  if (p3::AnsiSameText(FileName, p3::ExcludeTrailingPathDelimiter(BaseDir))) return std::string();
  if (!p3::AnsiSameText(p3::ExtractFileDrive(BaseDir), p3::ExtractFileDrive(FileName))) return std::string(FileName);
  std::string basePath = p3::ExtractFilePath(BaseDir);
  std::string destPath = p3::ExtractFilePath(FileName);
  std::vector<std::string_view> b = SplitAtBackslash(basePath), d = SplitAtBackslash(destPath);
  size_t k = 0;
  while (k < b.size() && k < d.size() && p3::AnsiSameText(b[k], d[k])) ++k;
  std::string r;
  for (size_t j = k; j < b.size(); ++j) r += "..\\";
  for (size_t j = k; j < d.size(); ++j) {
    r += d[j];
    r += '\\';
  }
  r += p3::ExtractFileName(FileName);
  return r;
}
