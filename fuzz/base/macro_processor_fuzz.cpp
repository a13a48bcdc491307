// Fuzz target for the macro processor and the file-environment macros. The
// input, split at its first byte 1 into variables (name=value lines) and a
// text, is expanded with every unresolved-macro mode and run through the
// statement language, and the text is expanded as file-environment macros
// and file names. Damaged macros may only raise the system's exceptions;
// a text without the start marker comes back untouched.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/file_environment.h"
#include "base/macro_processor.h"
#include "platform/exceptions.h"
#include "platform/strings.h"

namespace macro_processor_fuzz {

namespace {
void CheckMacros(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const bool init = (K_AInit0(), true);
  (void)init;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\x01');
  const std::string_view vars = cut == std::string_view::npos ? std::string_view() : in.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? in : in.substr(cut + 1);
  p3::TStringList names;
  names.SetText(vars);
  for (uint8_t mode = 0; mode <= 4; ++mode) {
    try {
      const std::string r = K_MacroReplaceString(text, &names, mode);
      if (text.find("(#") == std::string_view::npos && text.find('{') == std::string_view::npos) CheckMacros(r == text);
    } catch (const p3::EAssertionFailed&) {
      std::abort();  // damaged input is no bug of ours
    } catch (const p3::Exception&) {
    }
  }
  try {
    K_MacroExecStatements(text, "", "", &names);
  } catch (const p3::EAssertionFailed&) {
    std::abort();  // damaged input is no bug of ours
  } catch (const p3::Exception&) {
  }
  try {
    K_ExpandFileEnvMacros(text);
    K_ExpandFileName(text);
    K_OptimizePath(text);
  } catch (const p3::EAssertionFailed&) {
    std::abort();  // damaged input is no bug of ours
  } catch (const p3::Exception&) {
  }
  return 0;
}

}  // namespace macro_processor_fuzz
