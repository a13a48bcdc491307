// Safe file writes of the data tree (see atomic_files.h).
#include "tree/atomic_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/file_environment.h"
#include "base/file_ops.h"
#include "platform/exceptions.h"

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

}  // namespace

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
  std::string tmp;
  for (int k = 0;; ++k) {
    tmp = name + ".~tmp" + std::to_string(::getpid()) + "_" + std::to_string(k);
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
