// File and folder operations; questions go through the platform's message
// interface.
#include "base/file_ops.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"

bool K_ForceDirPath(std::string_view Path) {
  try {
    return p3::ForceDirectories(Path);
  } catch (const std::exception&) {
    return false;
  }
}

bool K_ForceFilePath(std::string_view FileName) {
  std::string dir = p3::ExtractFilePath(FileName);
  if (dir.empty()) return true;  // the current folder
  return K_ForceDirPath(dir);
}

// Questions go through the platform's message interface; the safe answer
// (batch runs, tests) is Cancel.
bool K_ForceDirPathDlg(std::string_view Path) {
  if (p3::DirectoryExists(Path)) return true;
  std::string q = p3::Ru("Путь ") + std::string(Path) + p3::Ru(" не найден. Создать?");
  if (p3::MessageDlg(q, p3::mtWarning, p3::mbOKCancel, p3::mrCancel) != p3::mrOk) return false;
  return K_ForceDirPath(Path);
}

bool K_OverwriteFileDlg(std::string_view FileName) {
  if (!p3::FileExists(FileName)) return true;
  std::string q = p3::Ru("Файл ") + std::string(FileName) + p3::Ru(" уже существует. Перезаписать?");
  return p3::MessageDlg(q, p3::mtWarning, p3::mbOKCancel, p3::mrCancel) == p3::mrOk;
}

int32_t K_CompareFileAge(std::string_view Src, std::string_view Dst) {
  if (!p3::FileExists(Src)) return 3;
  if (!p3::FileExists(Dst)) return 0;
  return p3::FileAge(Src) > p3::FileAge(Dst) ? 1 : 2;
}

namespace {
bool ClearReadOnlyAttr(std::string_view path) {
  int a = p3::FileGetAttr(path);
  return a >= 0 && p3::FileSetAttr(path, a & ~p3::faReadOnly) == 0;
}
}  // namespace

int32_t K_CopyFileEx(std::string_view Src, std::string_view Dst, int32_t Flags) {
  int32_t cmp = K_CompareFileAge(Src, Dst);
  if (cmp == 3) return 3;
  if (cmp == 2 && !(Flags & K_cfeCopyAlways)) return 2;
  if (cmp != 0 && p3::IsReadOnly(Dst)) {
    if (!(Flags & K_cfeClearReadOnly)) return 1;
    ClearReadOnlyAttr(Dst);
  }
  if (!K_ForceFilePath(Dst)) return 5;
  return p3::CopyFile(Src, Dst, false) ? 0 : 4;
}

bool K_DeleteFileEx(std::string_view FileName, bool ClearReadOnly) {
  if (ClearReadOnly) ClearReadOnlyAttr(FileName);
  // The system's deletion refuses read-only files; unlink would not.
  if (p3::IsReadOnly(FileName)) return false;
  return p3::DeleteFile(FileName);
}

namespace {
bool IsSymLink(std::string_view sysPath) {
  std::error_code ec;
  return std::filesystem::is_symlink(p3::OsPath(sysPath), ec);
}
}  // namespace

bool K_IsPathInsideFolder(std::string_view Folder, std::string_view Name) {
  namespace fs = std::filesystem;
  auto resolve = [](std::string_view n) {
    std::string s(n);
    while (s.size() > 1 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(p3::OsPath(s)), ec);
    fs::path c = fs::weakly_canonical(p, ec);
    if (ec) c = p.lexically_normal();
    return c;
  };
  const fs::path f = resolve(Folder), n = resolve(Name);
  auto fi = f.begin(), ni = n.begin();
  for (; fi != f.end(); ++fi, ++ni) {
    if (fi->empty() && std::next(fi) == f.end()) break;  // a trailing separator
    if (ni == n.end() || *fi != *ni) return false;
  }
  return true;
}

bool K_RemoveFolderLink(std::string_view Path) {
  std::string p(Path);
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (p.empty() || !IsSymLink(p)) return false;
  std::error_code ec;
  std::filesystem::remove(p3::OsPath(p), ec);
  return true;
}

void K_DeleteFolderFiles(std::string_view Path, std::string_view Mask, int32_t Flags) {
  // A link given as the folder itself is never followed either: its target
  // was never the folder asked for.
  std::string top(Path);
  while (top.size() > 1 && (top.back() == '\\' || top.back() == '/')) top.pop_back();
  if (top.empty() || IsSymLink(top)) return;
  std::string dir = p3::IncludeTrailingPathDelimiter(Path);
  for (const p3::TSearchRec& e : p3::FindFiles(dir, Mask, p3::faAnyFile)) {
    if (e.Name.empty() || e.Name[0] == '.') continue;
    std::string full = dir + e.Name;
    if (IsSymLink(full)) {
      // A link is removed itself; what it points to is never entered.
      std::error_code ec;
      std::filesystem::remove(p3::OsPath(full), ec);
      continue;
    }
    if (e.Attr & p3::faDirectory) {
      if (Flags & K_dffRecurse) {
        K_DeleteFolderFiles(full + "\\", Mask, Flags);
        p3::RemoveDir(full);  // fails quietly when files stayed
      }
      continue;
    }
    K_DeleteFileEx(full, (Flags & K_dffClearReadOnly) != 0);
  }
}

// The extension's first character after the dot becomes "~" (sdt -> ~dt).
// A name without an extension gets ".~", a bare final dot gets "~".
std::string K_BackupFileName(std::string_view FileName) {
  std::string ext = p3::ExtractFileExt(FileName);
  std::string_view base = FileName.substr(0, FileName.size() - ext.size());
  if (ext.empty()) return std::string(FileName) + ".~";
  if (ext.size() == 1) return std::string(FileName) + "~";
  return std::string(base) + ".~" + ext.substr(2);
}

void K_RenameToBackup(std::string_view FileName) {
  if (!p3::FileExists(FileName)) return;
  std::string bak = K_BackupFileName(FileName);
  if (p3::FileExists(bak)) p3::DeleteFile(bak);
  p3::RenameFile(FileName, bak);
}

void N_CopyFile(std::string_view ASrcName, std::string_view ADestName) {
  p3::TFileStream src(ASrcName, p3::fmOpenRead);
  p3::TFileStream dst(ADestName, p3::fmCreate);
  try {
    dst.CopyFrom(src, 0);
  } catch (...) {
    dst.Abandon();
    throw;
  }
  dst.Close();
}
