// Worksheet text of ".xls" workbooks through FreeXL (see xls_sheet.h).
#include "base/xls_sheet.h"

#include <fcntl.h>
#include <freexl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"

#if defined(__SANITIZE_ADDRESS__)
#define P3_XLS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define P3_XLS_SANITIZED 1
#endif
#endif
#ifdef P3_XLS_SANITIZED
extern "C" void __sanitizer_set_death_callback(void (*Callback)(void));
#endif

namespace {

struct TXlsHandle {
  const void* H = nullptr;
  ~TXlsHandle() {
    if (H) freexl_close(H);
  }
};

// "YYYY-MM-DD" / "YYYY-MM-DD HH:MM:SS" -> "DD.MM.YYYY" / "DD.MM.YYYY HH:MM:SS".
std::string DateText(const char* T) {
  const std::string S(T ? T : "");
  if (S.size() < 10 || S[4] != '-' || S[7] != '-') return S;
  return S.substr(8, 2) + "." + S.substr(5, 2) + "." + S.substr(0, 4) + S.substr(10);
}

std::string CellText(const FreeXL_CellValue& V) {
  switch (V.type) {
    case FREEXL_CELL_INT: return p3::IntToStr(V.value.int_value);
    case FREEXL_CELL_DOUBLE: return p3::Format("%g", V.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return V.value.text_value ? V.value.text_value : "";
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME: return DateText(V.value.text_value);
    case FREEXL_CELL_TIME: return V.value.text_value ? V.value.text_value : "";
    default: return "";
  }
}

void AppendCell(std::string& Out, const std::string& T) {
  if (T.find_first_of("\"\t\r\n") == std::string::npos) {
    Out += T;
    return;
  }
  Out.push_back('"');
  for (char C : T) {
    if (C == '"') Out.push_back('"');
    Out.push_back(C);
  }
  Out.push_back('"');
}

std::u16string Utf8ToUtf16(std::string_view S) {
  std::u16string R;
  R.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    const uint8_t C = uint8_t(S[i]);
    uint32_t Cp = 0xFFFD;
    size_t N = 1;
    if (C < 0x80) {
      Cp = C;
    } else if ((C >> 5) == 6 && i + 1 < S.size()) {
      Cp = ((C & 0x1Fu) << 6) | (uint8_t(S[i + 1]) & 0x3Fu);
      N = 2;
    } else if ((C >> 4) == 14 && i + 2 < S.size()) {
      Cp = ((C & 0x0Fu) << 12) | ((uint8_t(S[i + 1]) & 0x3Fu) << 6) | (uint8_t(S[i + 2]) & 0x3Fu);
      N = 3;
    } else if ((C >> 3) == 30 && i + 3 < S.size()) {
      Cp = ((C & 0x07u) << 18) | ((uint8_t(S[i + 1]) & 0x3Fu) << 12) | ((uint8_t(S[i + 2]) & 0x3Fu) << 6) |
           (uint8_t(S[i + 3]) & 0x3Fu);
      N = 4;
    }
    if (Cp >= 0x10000 && Cp <= 0x10FFFF) {
      Cp -= 0x10000;
      R.push_back(char16_t(0xD800 + (Cp >> 10)));
      R.push_back(char16_t(0xDC00 + (Cp & 0x3FF)));
    } else {
      R.push_back(char16_t(Cp));
    }
    i += N;
  }
  return R;
}

// The reading itself, in the process that runs it.
std::string XlsSheetTextHere(std::string_view FileName, int32_t SheetIndex) {
  TXlsHandle X;
  const std::string Os = p3::OsPath(FileName);
  int Rc = freexl_open(Os.c_str(), &X.H);
  if (Rc != FREEXL_OK) {
    if (X.H) freexl_close(X.H);
    X.H = nullptr;
    throw EXlsSheetError(p3::Format("Cannot read workbook %s (error %d)", std::string(FileName), Rc));
  }
  unsigned int Sheets = 0;
  if (freexl_get_info(X.H, FREEXL_BIFF_SHEET_COUNT, &Sheets) != FREEXL_OK || SheetIndex < 1 ||
      uint32_t(SheetIndex) > Sheets)
    throw EXlsSheetError(p3::Format("Workbook %s has no sheet %d", std::string(FileName), SheetIndex));
  unsigned int Rows = 0;
  unsigned short Cols = 0;
  if (freexl_select_active_worksheet(X.H, uint16_t(SheetIndex - 1)) != FREEXL_OK ||
      freexl_worksheet_dimensions(X.H, &Rows, &Cols) != FREEXL_OK)
    throw EXlsSheetError(p3::Format("Workbook %s has no sheet %d", std::string(FileName), SheetIndex));
  // An ".xls" sheet holds at most 65536 rows of 256 columns; a damaged
  // dimension record must not make the text that large or larger.
  if (uint64_t(Rows) * Cols > (uint64_t(1) << 24))
    throw EXlsSheetError(p3::Format("Workbook %s: sheet %d of %d x %d cells is damaged", std::string(FileName),
                                    SheetIndex, int64_t(Rows), int32_t(Cols)));
  std::string Out;
  for (unsigned int r = 0; r < Rows; ++r) {
    for (unsigned short c = 0; c < Cols; ++c) {
      if (c > 0) Out.push_back('\t');
      FreeXL_CellValue V;
      if (freexl_get_cell_value(X.H, r, c, &V) != FREEXL_OK)
        throw EXlsSheetError(p3::Format("Cannot read workbook %s (cell %d, %d)", std::string(FileName),
                                        int32_t(r + 1), int32_t(c + 1)));
      AppendCell(Out, CellText(V));
    }
    Out += "\r\n";
  }
  return Out;
}

bool XlsWriteAll(int Fd, const char* P, size_t N) {
  while (N > 0) {
    const ssize_t W = ::write(Fd, P, N);
    if (W < 0 && errno == EINTR) continue;
    if (W <= 0) return false;
    P += W;
    N -= size_t(W);
  }
  return true;
}

}  // namespace

// FreeXL trusts the lengths a workbook states, so a damaged file can make it
// read outside its buffers (found by fuzzing). The sheet is therefore read in
// a child process that sends back "T" and the text or "E" and the error
// text; a child that dies or sends anything else means a damaged workbook,
// and the program goes on unharmed.
std::string N_ExcelSheetTextUtf8(std::string_view FileName, int32_t SheetIndex) {
  int Fds[2];
  if (::pipe2(Fds, O_CLOEXEC) != 0) return XlsSheetTextHere(FileName, SheetIndex);
  const pid_t Child = ::fork();
  if (Child < 0) {
    ::close(Fds[0]);
    ::close(Fds[1]);
    return XlsSheetTextHere(FileName, SheetIndex);
  }
  if (Child == 0) {
    ::close(Fds[0]);
    // What goes wrong in the child is reported by the parent alone.
    const int Null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (Null >= 0) ::dup2(Null, 2);
#ifdef P3_XLS_SANITIZED
    __sanitizer_set_death_callback(nullptr);  // a fuzzer's crash hook belongs to the parent
#endif
    std::string Msg;
    try {
      Msg = "T" + XlsSheetTextHere(FileName, SheetIndex);
    } catch (const std::exception& E) {
      Msg = std::string("E") + E.what();
    } catch (...) {
      Msg = "E";
    }
    ::_exit(XlsWriteAll(Fds[1], Msg.data(), Msg.size()) ? 0 : 1);
  }
  ::close(Fds[1]);
  std::string Got;
  char Buf[1 << 16];
  for (;;) {
    const ssize_t R = ::read(Fds[0], Buf, sizeof Buf);
    if (R < 0 && errno == EINTR) continue;
    if (R <= 0) break;
    Got.append(Buf, size_t(R));
  }
  ::close(Fds[0]);
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Got.empty() || (Got[0] != 'T' && Got[0] != 'E'))
    throw EXlsSheetError(p3::Format("Cannot read workbook %s (damaged file)", std::string(FileName)));
  if (Got[0] == 'E')
    throw EXlsSheetError(Got.size() > 1 ? Got.substr(1) : "Cannot read workbook " + std::string(FileName));
  return Got.substr(1);
}

void N_ExcelSheetLines(std::string_view FileName, int32_t SheetIndex, p3::TStringList& Lines) {
  Lines.Clear();
  Lines.SetText(p3::Utf8ToCp1251(N_ExcelSheetTextUtf8(FileName, SheetIndex)));
}

bool N_CopyExcelSheetToClipboard(std::string_view FileName, int32_t SheetIndex) {
  if (!p3::FileExists(FileName)) return false;
  p3::GetClipboard().SetUnicodeText(Utf8ToUtf16(N_ExcelSheetTextUtf8(FileName, SheetIndex)));
  return false;
}
