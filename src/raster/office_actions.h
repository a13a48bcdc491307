// The Word and Excel action procedures: a Word table from a histogram's
// texts (WordCreateTable1), four Word operations (WordActions), the
// built-in button faces (WordIcons, ExcelIcons), the interactive Word test
// (WordDebActive1) and two that do nothing (ExcelDeb1, ExcelDeb2). They
// drive the run context's office servers through the document interface;
// without a reachable Word its error ends the procedure.
#pragma once
#include <string>
#include <vector>

#include "raster/action_args.h"

// The file's procedures by name, for the action-procedure list.
extern const std::vector<TN_ActProcName> N_OfficeActionProcs;

void N_WordIcons(TN_ActArgs& A);
void N_WordDebActive1(TN_ActArgs& A);
void N_WordCreateTable1(TN_ActArgs& A);
void N_WordActions(TN_ActArgs& A);
void N_ExcelIcons(TN_ActArgs& A);
void N_ExcelDeb1(TN_ActArgs& A);
void N_ExcelDeb2(TN_ActArgs& A);

// WordCreateTable1's table: its column and row counts and its text (cells
// by tabs, rows by CR LF), from the value texts (NC columns, NR rows), row
// and column names; Transpose swaps rows and columns. More than 63 columns
// become 63: the name column and the first 62 data columns.
struct TN_WordTableText {
  int32_t Cols = 0, Rows = 0;
  std::string Text;
};
TN_WordTableText N_WordTableText(const std::vector<std::string>& ValTexts, int32_t NC, int32_t NR,
                                 const std::vector<std::string>& RowNames, const std::vector<std::string>& ColNames,
                                 bool Transpose);
