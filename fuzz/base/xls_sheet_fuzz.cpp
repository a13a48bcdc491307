// Fuzz target for the ".xls" sheet reader. The input is written to a scratch
// file and read (sheet 1 or 2 by the input's length): a damaged workbook may
// only raise EXlsSheetError; a sheet that reads gives rows ended by CR LF.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/xls_sheet.h"

namespace xls_sheet_fuzz {

namespace {
void CheckXls(bool ok) {
  if (!ok) std::abort();
}

const std::string& ScratchXls() {
  static const std::string name = "/tmp/p3_xls_fuzz_" + std::to_string(::getpid()) + ".xls";
  static const bool cleanup = (std::atexit([] { std::remove(ScratchXls().c_str()); }), true);
  (void)cleanup;
  return name;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string& path = ScratchXls();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return 0;
  const int32_t sheet = 1 + int32_t(size & 1);
  try {
    const std::string text = N_ExcelSheetTextUtf8(path, sheet);
    CheckXls(text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0));
  } catch (const EXlsSheetError&) {
  }
  return 0;
}

}  // namespace xls_sheet_fuzz
