// The helpers of the Word connection that stand without a context: the
// passing-mode names, the first parameter string, the shared buffer of
// passing mode 3 and the close-mode choice. Used by the context's Word and
// Excel export (word_export.cpp) and by the tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"

// Parameter-string passing modes (GCParamsStrMode).
enum : uint8_t {
  N_psmNotGiven = 0, N_psmFile = 1, N_psmClipbAPI = 2, N_psmSharedMem = 3,
  N_psmDocVar = 4, N_psmDocText = 5, N_psmDocClb = 6
};
// WordFlags bits.
enum : uint8_t { N_wfVBA = 1, N_wfWin32API = 2, N_wfCloseAtEnd = 4, N_wfVisible = 8 };
// The largest string of the document variable and of the shared buffer.
constexpr int32_t N_MaxParamsStr = 64000;

// The mode's name as the connection's description shows it; "" outside 0..6.
std::string N_ParamsStrModeName(uint8_t Mode);
// Writes Text into Buf in the layout of mode 3: its length as a
// little-endian int32, then its bytes. Refuses (false, Buf untouched) a
// text over N_MaxParamsStr bytes; grows Buf only when shorter than the
// length + 8, which a buffer of N_MaxParamsStr + 8 bytes never is, so the
// address sent to the macros stays valid.
bool N_FillParamsStrBuf(std::vector<uint8_t>& Buf, std::string_view Text);
// The first string of a connection: the file of mode 1, the protocol file,
// the process id and the address of the shared buffer.
std::string N_FirstParamsStr(const std::string& TmpFilesDir, const std::string& OutFilesDir, int64_t ProcId,
                             uintptr_t BufAddress);

// Close modes of the question about a hidden Word left running (asked
// through the Word close-mode hooks, draw/hooks.h; N_cmAbort without them).
enum : int32_t { N_cmSaveAll = 0, N_cmCancelAll = 1, N_cmManually = 2, N_cmAbort = 3 };

// The lines GetWordServerInfo fills (process-wide, cleared on every call).
p3::TStringList& N_WordServerInfo();

// The data rows of a table's template row, whose cells name the columns.
// ValueFunc (the context's macro-value callback) gives a column's value
// as its cells, one a line (CR LF, LF or CR between them). Lines get one
// line a row, its cells joined by TAB, as many rows as the longest column
// has (a shorter column's missing cells empty), and NRows their count.
// Without ValueFunc: four placeholder rows of "(??name??)" cells.
void N_GetColumnMacroValues(const std::vector<std::string>& Names, p3::TStringList& Lines, int32_t& NRows,
                            const std::function<std::string(const std::string& Name)>& ValueFunc);
