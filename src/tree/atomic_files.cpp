// Safe file writes of the data tree (see atomic_files.h).
#include "tree/atomic_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/file_environment.h"
#include "base/file_ops.h"
#include "platform/exceptions.h"
#include "platform/text.h"

namespace {

int32_t g_faultStep = 0;
int32_t g_steps = 0;

void Step() {
  ++g_steps;
  if (g_faultStep > 0 && g_steps == g_faultStep) throw p3::EWriteError();
}

// Counts every write as a step of the save, so that tests can fail any one.
class TStepStream : public p3::TStream {
public:
  explicit TStepStream(p3::TStream& s) : s_(s) {}
  int64_t Read(void* buf, int64_t count) override { return s_.Read(buf, count); }
  int64_t Write(const void* buf, int64_t count) override {
    Step();
    return s_.Write(buf, count);
  }
  int64_t Seek(int64_t offset, p3::TSeekOrigin origin) override { return s_.Seek(offset, origin); }
  int64_t Size() override { return s_.Size(); }
  void SetSize(int64_t size) override { s_.SetSize(size); }

private:
  p3::TStream& s_;
};

// The temporary files of a save of name (the content being written, the
// content complete, the old file's second name):
//   <name>.~tmp<pid>_<k>, .<name>.~tmp<pid>_<k>.tmp-XXXXXX, <name>.~tmp<pid>_<k>~bak
std::string TemporaryName(const std::string& name, int k) {
  return name + ".~tmp" + std::to_string(::getpid()) + "_" + std::to_string(k);
}

// Removes the temporary files of name that processes no longer running left.
void RemoveStaleTemporaries(const std::string& name) {
  const std::string dir = p3::ExtractFilePath(name), file = p3::ExtractFileName(name);
  for (const p3::TSearchRec& e : p3::FindFiles(dir, "*", p3::faAnyFile & ~p3::faDirectory)) {
    const long pid = K_SaveTemporaryOwner(file, e.Name);
    if (pid > 0 && pid != long(::getpid()) && !K_ProcessRuns(pid)) p3::DeleteFile(dir + e.Name);
  }
}

}  // namespace

bool K_ProcessRuns(long pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

long K_SaveTemporaryOwner(std::string_view fileName, std::string_view entryName) {
  std::string_view e = entryName;
  constexpr std::string_view kStream = ".tmp-";  // the stream's own scratch name: 6 characters follow
  if (!e.empty() && e.front() == '.' && e.size() > kStream.size() + 6 &&
      e.substr(e.size() - 6 - kStream.size(), kStream.size()) == kStream)
    e = e.substr(1, e.size() - 1 - 6 - kStream.size());
  const std::string prefix = std::string(fileName) + ".~tmp";
  if (e.size() <= prefix.size() || !p3::AnsiSameText(e.substr(0, prefix.size()), prefix)) return 0;
  e.remove_prefix(prefix.size());
  if (e.size() >= 4 && e.substr(e.size() - 4) == "~bak") e.remove_suffix(4);
  const size_t bar = e.find('_');
  if (bar == 0 || bar == std::string_view::npos || bar + 1 == e.size() || bar > 9) return 0;
  for (size_t i = 0; i < e.size(); ++i)
    if (i != bar && (e[i] < '0' || e[i] > '9')) return 0;
  return std::strtol(std::string(e.substr(0, bar)).c_str(), nullptr, 10);
}

int32_t K_UDSetFileFaultStep(int32_t step) {
  const int32_t n = g_steps;
  g_faultStep = step;
  g_steps = 0;
  return n;
}

void K_UDWriteFileSafe(std::string_view fileName, const std::function<void(p3::TStream&)>& write, bool backup) {
  const std::string name = K_ExpandFileName(fileName);
  // The new content is complete in the temporary file (written and closed,
  // which renames the stream's own scratch file to it) before the old file
  // is touched.
  {
    struct stat st;
    const std::string os = p3::OsPath(name);
    if (!os.empty() && ::stat(os.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)))
      throw p3::EFCreateError("Cannot create file \"" + name + "\"");
  }
  RemoveStaleTemporaries(name);
  std::string tmp;
  for (int k = 0;; ++k) {
    tmp = TemporaryName(name, k);
    if (!p3::FileExists(tmp)) break;
  }
  std::string bakTmp;
  try {
    {
      p3::TFileStream f(tmp, p3::fmCreate);
      try {
        TStepStream s(f);
        write(s);
        Step();
        f.Close();
      } catch (...) {
        f.Abandon();
        throw;
      }
    }
    const bool hadOld = p3::FileExists(name);
    if (backup && hadOld) {
      Step();
      // The old file gets a second name first; the previous backup is
      // replaced only once the new file is in place, so a failure at any
      // step leaves both the file and its backup as they were.
      bakTmp = tmp + "~bak";
      if (::link(p3::OsPath(name).c_str(), p3::OsPath(bakTmp).c_str()) != 0 && !p3::CopyFile(name, bakTmp, false))
        throw p3::EFCreateError("Cannot create file \"" + K_BackupFileName(name) + "\"");
    }
    Step();
    if (::rename(p3::OsPath(tmp).c_str(), p3::OsPath(name).c_str()) != 0)
      throw p3::EFCreateError("Cannot create file \"" + name + "\"");
    if (!bakTmp.empty()) {
      const std::string bak = K_BackupFileName(name);
      bool ok = true;
      try {
        Step();
      } catch (...) {
        ok = false;
      }
      if (!ok || ::rename(p3::OsPath(bakTmp).c_str(), p3::OsPath(bak).c_str()) != 0) {
        // put the old file back under its name
        ::rename(p3::OsPath(bakTmp).c_str(), p3::OsPath(name).c_str());
        if (!ok) throw p3::EWriteError();
        throw p3::EFCreateError("Cannot create file \"" + bak + "\"");
      }
    }
  } catch (...) {
    if (p3::FileExists(tmp)) p3::DeleteFile(tmp);
    if (!bakTmp.empty() && p3::FileExists(bakTmp)) p3::DeleteFile(bakTmp);
    throw;
  }
}
