// File lists of a folder by mask, and deletion by list or by mask through
// sub-folders; symbolic links are removed, never entered.
#include "base/file_lists.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/files.h"

// Listing and deletion work together here: N_GetFileList takes a snapshot of the matching entries,
// and the two deletion routines call each other to go down the tree, so each level removes entries
// from a finished list.
std::string N_FileDateFormat = N_DefFileDateFormat;

namespace {

// lstat examines the link itself, not its target; a name it cannot read counts as no link.
bool IsSymlink(const std::string& SysName) {
  struct stat St;
  return lstat(p3::OsPath(SysName).c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

}  // namespace

std::unique_ptr<TN_FileList> N_GetFileList(std::string_view APathMask) {
  const std::string Dir = p3::ExtractFilePath(APathMask);
  const std::string Mask = p3::ExtractFileName(APathMask);
  const std::string ListDir = Dir.empty() ? std::string(".") : Dir;
  if (!p3::DirectoryExists(ListDir)) return nullptr;
  const auto Found = p3::FindFiles(ListDir, Mask, p3::faAnyFile);
  if (Found.empty() && !p3::MatchesMask(".", Mask) && !p3::MatchesMask("..", Mask)) return nullptr;
  auto List = std::make_unique<TN_FileList>();
  for (const p3::TSearchRec& R : Found) {
    auto A = std::make_unique<TN_FileAttribs>();
    A->FullName = Dir + R.Name;
    A->Attribs = R.Attr;
    // Sizes wrap: 5 GB is stored as 1 GB, and 3 GB as a negative number.
    A->Size = int32_t(uint32_t(uint64_t(R.Size)));
    A->DateTime = R.TimeStamp;
    List->push_back(std::move(A));
  }
  return List;
}

void N_DeleteFilesByList(const TN_FileList& AList) {
  for (const auto& A : AList) {
    if ((A->Attribs & p3::faDirectory) && !IsSymlink(A->FullName)) {
      // The contents go first, because RemoveDir needs an empty folder.
      N_DeleteFiles(A->FullName + "\\*.*", 1);
      p3::RemoveDir(A->FullName);
    } else {
      p3::DeleteFile(A->FullName);
      // Catches a link that DeleteFile left in place.
      if (IsSymlink(A->FullName)) std::remove(p3::OsPath(A->FullName).c_str());
    }
  }
}

void N_DeleteFiles(std::string_view APathMask, int32_t AFlags) {
  if (auto L = N_GetFileList(APathMask)) N_DeleteFilesByList(*L);
  if (!(AFlags & 1)) return;
  const std::string Dir = p3::ExtractFilePath(APathMask);
  const std::string Mask = p3::ExtractFileName(APathMask);
  // Listed again after the deletion, and with "*.*", so that "*.tmp" also reaches sub-folders
  // whose own names do not match.
  auto All = N_GetFileList(Dir + "*.*");
  if (!All) return;
  for (const auto& A : *All)
    if ((A->Attribs & p3::faDirectory) && !IsSymlink(A->FullName)) N_DeleteFiles(A->FullName + "\\" + Mask, 1);
}
