// Worksheets of ".xls" workbooks as the text a sheet copied to the clipboard
// gives: cells separated by TAB, each row ended by CR LF, a cell holding a
// quote, TAB or line break quoted with its quotes doubled. Read by our own
// reader of the compound file and the workbook's records.
// The sheet as lines is how the atlas run, the table import's file reader
// and the script routine that loads lines of text from a file read ".xls".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/strings.h"

P3_EXCEPTION_CLASS(EXlsSheetError, p3::Exception, "Workbook error")

// The used range of sheet SheetIndex (1-based) as clipboard text, UTF-8.
// Numbers without a date or time type go in the platform's general form
// (Format "%g"); dates "dd.mm.yyyy", date-times "dd.mm.yyyy hh:nn:ss",
// times "hh:nn:ss". An unreadable workbook or a missing sheet raises
// EXlsSheetError, as does a damaged or password-protected workbook. Excel 97
// and later workbooks are read, and Excel 5/95 ones in their code page.
std::string N_ExcelSheetTextUtf8(std::string_view FileName, int32_t SheetIndex);

// That text in CP1251 as Lines (cleared first), split at every line break:
// CR LF, CR or LF, a line break inside a quoted cell too. Raises what
// N_ExcelSheetTextUtf8 raises.
void N_ExcelSheetLines(std::string_view FileName, int32_t SheetIndex, p3::TStringList& Lines);

// Puts that text on the clipboard (as Unicode text). False, with nothing
// done, when the file does not exist; otherwise false as well: no
// spreadsheet program was started that the caller would have to quit.
bool N_CopyExcelSheetToClipboard(std::string_view FileName, int32_t SheetIndex);
