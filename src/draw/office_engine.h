// The office engine process: one Python child per program run that drives a
// headless LibreOffice, spoken to in lines of tab-separated fields. Used by
// the office backend (draw/office_backend.cpp) and its tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/exceptions.h"

// A failed call of the engine: the engine's own error (a file it cannot
// read or write, a missing bookmark), or with Dead set the end of the
// process (killed, hung past the time limit), after which it is stopped.
class EOfficeError : public p3::Exception {
public:
  EOfficeError(std::string m, bool dead) : p3::Exception(std::move(m)), Dead(dead) {}
  bool Dead;
};

extern const char* const N_OfficeBridgeScript;

class TN_OfficeEngine {
public:
  TN_OfficeEngine() = default;
  ~TN_OfficeEngine();
  TN_OfficeEngine(const TN_OfficeEngine&) = delete;
  TN_OfficeEngine& operator=(const TN_OfficeEngine&) = delete;
  // Starts the process; false (with the reason in Error) when it cannot.
  bool Start(std::string& Error);
  bool Alive() const { return pid_ > 0; }
  // The engine's version text, as it answered at start.
  const std::string& Version() const { return version_; }
  // The process of the bridge (also its process group), 0 when stopped.
  pid_t Pid() const { return pid_; }
  // One call: fields (UTF-8) out, fields of the answer back. Raises
  // EOfficeError.
  std::vector<std::string> Call(const std::vector<std::string>& Fields);
  // Asks the process to end, then ends its whole group.
  void Stop();

private:
  void Kill();
  // False at the time limit or at the end of the answers (ended_ set: the
  // bridge has gone, as it does at once when the office dies).
  bool ReadLine(std::string& Line, int TimeoutMs);
  pid_t pid_ = 0;
  bool ended_ = false;
  int in_ = -1, out_ = -1;
  std::string buf_, version_, profile_;
};

// Whether the engine's programs are installed (the bridge's Python, its uno
// module and LibreOffice).
bool N_OfficeEngineInstalled();
// The time limit of a call and of the start, milliseconds (120 s by default: a busy machine starts LibreOffice slowly).
void N_SetOfficeCallTimeout(int32_t Ms);
int32_t N_OfficeCallTimeout();
