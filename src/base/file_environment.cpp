// The file environment, file-name expansion, path optimisation and relative
// paths; K_AInit0.
#include "base/file_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

std::string K_RunTmpFilesDir() {
  // also gone when a run ends early (a failed batch run leaves through
  // exit); the name outlives the statics the exit handlers may follow
  static const std::string* dir = [] {
    auto* d = new std::string(
        (std::filesystem::temp_directory_path() / ("p3tmp" + std::to_string(::getpid()))).string() + "/");
    std::atexit(K_RemoveRunTmpFilesDir);
    return d;
  }();
  return *dir;
}

std::string K_TmpFilesDir() {
  const std::string dir = K_ExpandFileEnvMacros("(#TmpFiles#)");
  return p3::Trim(dir).empty() ? K_RunTmpFilesDir() : K_ExpandFileName(dir);
}

void K_RemoveRunTmpFilesDir() {
  std::error_code ec;
  std::filesystem::remove_all(K_RunTmpFilesDir(), ec);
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
