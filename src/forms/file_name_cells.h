// File-name cells of the record-array grid: the parameter record
// TK_RAFFNamePars (base folder, base column, relative and folder modes,
// history section) with its parsing, the translations between a stored
// value and a full name, the file-name viewer and the two dialog editors.
// The grid frame creates them by name; SPL's "SelectFilePath" uses
// TK_RAFFNameEditor1 without a frame.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/field_cells.h"

class TK_FrameRAEditCore;

struct TK_RAFFNamePars {
  std::string BaseName;    // as written: a path or a "(#Macro#)" name; empty for "*"
  std::string BasePath;    // BaseName expanded and normalised, with a trailing "\" when not empty
  std::string BaseColumn;  // the column of the record that holds the base folder
  bool RelativeMode = false;
  int32_t BaseColumnIndex = -1;  // -1: not looked up
  bool FolderMode = false;
  std::string HistorySection;  // empty: no history
};

// The parameters from the next token (or from firstToken when given) and
// the history section from the token after it.
void K_ParseRAFFNamePars(TK_RAFFNamePars& pars, TK_RAFParamTokens& tokens, const std::string* firstToken = nullptr);
// With a base column and a frame: the column looked up (once), RelativeMode
// = whether it exists, BasePath = its cell's text in dataRow expanded.
void K_RAFFNameParsPrepBase(TK_RAFFNamePars& pars, TK_FrameRAEditCore* frame, int32_t dataRow);
// The full name of a stored value.
std::string K_RAFFNameFull(const TK_RAFFNamePars& pars, std::string_view value);
// The base folder (with its trailing "\") and base name of a stored value:
// the parameters' pair, or the value's own macro when it begins with one
// other than BaseName.
void K_RAFFNameBase(const TK_RAFFNamePars& pars, std::string_view value, std::string& basePath,
                    std::string& baseName);
// The stored value for a chosen file, by the base of the old value.
std::string K_RAFFNameStored(const TK_RAFFNamePars& pars, std::string_view oldValue, std::string_view chosen);
// The value moved to the top of the history section (at most 20 lines).
void K_RAFFNameAddToHistory(const TK_RAFFNamePars& pars, std::string_view value);

// Shows a stored name relative to its base or, with "!", in full ("!@":
// with the base name). Parameters: [!][@] and the file-name parameters.
class TK_RAFFNameViewer1 : public TK_RAFViewer {
public:
  TK_RAFFNameViewer1() { ClassName = "TK_RAFFNameViewer1"; }
  void SetContext(std::string_view params) override;
  void GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign, int32_t row,
               int32_t col) override;
  TK_RAFFNamePars Pars;
  bool ShowFull = false, KeepBaseName = false;
};

// Open-file dialog; the value relative to a fixed base folder. Parameters:
// the base folder ("*" none), then the dialog filter.
class TK_RAFFNameEditor : public TK_RAFEditor1 {
public:
  TK_RAFFNameEditor() { ClassName = "TK_RAFFNameEditor"; }
  void SetContext(std::string_view params) override;
  bool Edit(void* data) override;
  std::string BasePath;
  std::string Filter;
};

// Open-file dialog with the file-name parameters, files or folders and a
// history; without a frame it edits the string slot it is given.
// Parameters: the file-name parameters, then the dialog filter.
class TK_RAFFNameEditor1 : public TK_RAFEditor1 {
public:
  TK_RAFFNameEditor1() { ClassName = "TK_RAFFNameEditor1"; }
  void SetContext(std::string_view params) override;
  bool Edit(void* data) override;
  // The folder the dialog starts in for a full name: its nearest existing
  // folder upwards; when none exists up to the root or an empty name, the
  // base folder when it exists, else "" (the current folder).
  std::string StartFolder(const std::string& fullName) const;
  TK_RAFFNamePars Pars;
  std::string Filter;
};

// "SelectFilePath": the path edited by TK_RAFFNameEditor1 with the
// parameter text; the path unchanged when the dialog is cancelled.
std::string K_SelectFilePathByEditor(const std::string& params, const std::string& path);
