// File-name cells: parsing TK_RAFFNamePars, the value and full-name
// translations, the history, the file-name viewer and the two dialog
// editors (the dialog goes through the form framework's file-dialog
// interface).
#include "forms/file_name_cells.h"

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "forms/dialog_routines.h"
#include "forms/grid_frame_core.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tree/record_array.h"

namespace {

// An empty path stays empty, because the callers test for "" to tell that there is no base folder;
// a lone delimiter would read as a root.
std::string WithDelimiter(const std::string& path) {
  return path.empty() ? path : p3::IncludeTrailingPathDelimiter(path);
}

std::string ExpandedFolder(std::string_view name) { return WithDelimiter(K_OptimizePath(K_ExpandFileName(name))); }

// The column's read-only flag (false without a frame).
bool CurColumnReadOnly(const TK_RAFViewer* ve) {
  TK_FrameRAEditCore* f = K_RAFCoreFrame(ve);
  const TK_RAFColumn* col = f ? f->ColumnAt(f->CurDataCol) : nullptr;
  return col && col->Flags.Has(K_racReadOnly);
}

}  // namespace

// The prefixes are taken once each and in this order: ".", "&", then "#". So ".&#Dir" gives
// relative mode, folder mode and BaseColumn "Dir", while "&.x" leaves ".x" as the base name. When
// firstToken is given, the caller has already taken it, and the next token read here is the
// history section.
void K_ParseRAFFNamePars(TK_RAFFNamePars& pars, TK_RAFParamTokens& tokens, const std::string* firstToken) {
  pars = TK_RAFFNamePars{};
  std::string t = firstToken ? *firstToken : tokens.Next();
  if (!t.empty() && t[0] == '.') {
    pars.RelativeMode = true;
    t.erase(0, 1);
  }
  if (!t.empty() && t[0] == '&') {
    pars.FolderMode = true;
    t.erase(0, 1);
  }
  // BasePath stays empty for a base column, since it differs by record; K_RAFFNameParsPrepBase
  // fills it in before each use.
  if (!t.empty() && t[0] == '#') {
    pars.BaseColumn = t.substr(1);
    pars.RelativeMode = true;
  } else {
    pars.BaseName = t == "*" ? std::string() : t;
    pars.BasePath = ExpandedFolder(pars.BaseName);
  }
  // "*" holds the place of the history section, so that a dialog filter can still follow it.
  const std::string h = tokens.Next();
  pars.HistorySection = h == "*" ? std::string() : h;
}

void K_RAFFNameParsPrepBase(TK_RAFFNamePars& pars, TK_FrameRAEditCore* frame, int32_t dataRow) {
  if (!frame || pars.BaseColumn.empty()) return;
  // Only the column index is kept between calls. The path below is read again each time, as each
  // record may name another folder.
  if (pars.BaseColumnIndex < 0) pars.BaseColumnIndex = frame->IndexOfColumn(pars.BaseColumn);
  pars.RelativeMode = pars.BaseColumnIndex >= 0;
  if (pars.RelativeMode)
    pars.BasePath = p3::IncludeTrailingPathDelimiter(
        K_ExpandFileName(K_RAFStringAt(frame->CellPtr(pars.BaseColumnIndex, dataRow))));
}

std::string K_RAFFNameFull(const TK_RAFFNamePars& pars, std::string_view value) {
  // A full path wins over every mode. An empty value yields BasePath itself, even outside relative
  // mode; with BasePath "C:\Data\" in relative mode, "a.txt" gives "C:\Data\a.txt".
  if (K_IsFullPath(value)) return std::string(value);
  if (pars.RelativeMode || value.empty()) return pars.BasePath + std::string(value);
  return K_ExpandFileName(value);
}

void K_RAFFNameBase(const TK_RAFFNamePars& pars, std::string_view value, std::string& basePath,
                    std::string& baseName) {
  basePath = pars.BasePath;
  baseName = pars.BaseName;
  // Only a "#" in second place counts as the start of a macro.
  if (value.size() < 3 || value[1] != '#') return;
  const size_t close = value.find('#', 2);
  if (close == std::string_view::npos) return;
  // The closing "#" and the character after it belong to the macro: in "(#Data#)\a.txt" close is
  // 6, so the first 8 characters "(#Data#)" are taken. The min covers a value that ends at the
  // "#".
  const std::string macro(value.substr(0, std::min(close + 2, value.size())));
  // Compared without case and only as a prefix, so BaseName "(#Data#)\Sub" also covers a value
  // that begins with "(#data#)", and the parameters' pair stays in force.
  if (pars.BaseName.size() >= macro.size() &&
      p3::AnsiSameText(macro, std::string_view(pars.BaseName).substr(0, macro.size())))
    return;
  basePath = ExpandedFolder(macro);
  baseName = macro;
}

std::string K_RAFFNameStored(const TK_RAFFNamePars& pars, std::string_view oldValue, std::string_view chosen) {
  std::string basePath, baseName;
  K_RAFFNameBase(pars, oldValue, basePath, baseName);
  std::string rel = basePath.empty() ? std::string(chosen) : K_GetRelativePath(basePath, chosen);
  // A name that is still full has no common base, and relative values are stored bare; a base name
  // in front would spoil either.
  if (K_IsFullPath(rel) || pars.RelativeMode) return rel;
  // Without this separator "(#Data#)" and "!" would join to "(#Data#)!", and
  // TK_RAFFNameEditor1::Edit, which cuts the name after the last delimiter, would lose the macro
  // too.
  if (pars.FolderMode && baseName.find('\\') == std::string::npos && rel.find('\\') == std::string::npos)
    rel = "\\" + rel;
  return baseName + rel;
}

void K_RAFFNameAddToHistory(const TK_RAFFNamePars& pars, std::string_view value) {
  if (pars.HistorySection.empty()) return;
  p3::TStringList lines;
  N_MemIniToStrings(pars.HistorySection, lines);
  N_AddToStringsHistory(lines, value, 20);
  N_StringsToMemIni(pars.HistorySection, lines);
}

// ---------------------------------------------------------------- viewer

void TK_RAFFNameViewer1::SetContext(std::string_view params) {
  TK_RAFViewer::SetContext(params);
  TK_RAFParamTokens t(params);
  std::string first = t.Next();
  // "!" must come before "@", and both before the file-name prefixes: "!@.x" sets both flags and
  // leaves ".x" for the parser.
  ShowFull = !first.empty() && first[0] == '!';
  if (ShowFull) first.erase(0, 1);
  KeepBaseName = !first.empty() && first[0] == '@';
  if (KeepBaseName) first.erase(0, 1);
  K_ParseRAFFNamePars(Pars, t, &first);
}

void TK_RAFFNameViewer1::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                                 int32_t row, int32_t col) {
  TK_RAFViewer::GetText(data, column, text, hAlign, row, col);
  // For a plain string field the slot's own text replaces the inherited one, since the
  // translations below need the value as stored.
  if (column.FieldType.TypeCode == K_isString && (column.FieldType.TypeFlags & K_ffLowMask) == 0)
    text = K_RAFStringAt(data);
  K_RAFFNameParsPrepBase(Pars, K_RAFCoreFrame(this), row);
  if (!Pars.RelativeMode) {
    if (text.empty()) {
      text = "*";
      return;
    }
    // The value is expanded first and then cut by its own base, so a macro it begins with does not
    // show. With ShowFull and KeepBaseName neither branch runs: the stored text already carries
    // its base name.
    if (!ShowFull) {
      std::string basePath, baseName;
      K_RAFFNameBase(Pars, text, basePath, baseName);
      const std::string full = K_RAFFNameFull(Pars, text);
      text = basePath.empty() ? full : K_GetRelativePath(basePath, full);
    } else if (!KeepBaseName) {
      text = K_RAFFNameFull(Pars, text);
    }
    return;
  }
  if (ShowFull) text = (KeepBaseName ? Pars.BaseName : Pars.BasePath) + text;
}

// ---------------------------------------------------------------- editors

void TK_RAFFNameEditor::SetContext(std::string_view params) {
  TK_RAFParamTokens t(params);
  const std::string base = t.Next();
  BasePath = base == "*" || base.empty() ? std::string() : ExpandedFolder(base);
  // The filter is taken as the whole rest of the text, since it may contain blanks.
  Filter = t.Rest();
}

bool TK_RAFFNameEditor::Edit(void* data) {
  if (!data) return false;
  TN_FileDlgParams p;
  p.InitialDir = BasePath.empty() ? K_ExpandFileName("") : BasePath;
  p.Filter = Filter;
  p.FilterIndex = 1;
  p.FileName = K_RAFStringAt(data);
  // The read-only test comes after the dialog: in a read-only column the user can still browse,
  // but the choice is dropped and the slot stays as it was.
  if (!N_ExecuteFileDialog(p) || CurColumnReadOnly(this)) return false;
  K_RAFSetStringAt(data, BasePath.empty() ? p.FileName : K_GetRelativePath(BasePath, p.FileName));
  return true;
}

void TK_RAFFNameEditor1::SetContext(std::string_view params) {
  TK_RAFParamTokens t(params);
  K_ParseRAFFNamePars(Pars, t);
  Filter = t.Rest();
}

std::string TK_RAFFNameEditor1::StartFolder(const std::string& fullName) const {
  std::string dir = p3::ExtractFileDir(fullName);
  // Climbs until a folder exists. For "C:\A\B\f.txt" with only "C:\A" present, "C:\A\B" fails and
  // "C:\A" is returned. At the root the parent equals the folder itself, which ends the loop.
  while (!dir.empty()) {
    const std::string up = p3::ExtractFileDir(dir);
    if (up == dir) break;  // the root is no start
    if (p3::DirectoryExists(dir)) return dir;
    dir = up;
  }
  if (!Pars.BasePath.empty() && p3::DirectoryExists(Pars.BasePath)) return p3::ExcludeTrailingPathDelimiter(Pars.BasePath);
  return {};
}

bool TK_RAFFNameEditor1::Edit(void* data) {
  if (!data) return false;
  TK_FrameRAEditCore* f = K_RAFCoreFrame(this);
  K_RAFFNameParsPrepBase(Pars, f, f ? f->CurDataRow : 0);
  const std::string value = K_RAFStringAt(data);
  std::string full = K_RAFFNameFull(Pars, value);
  // "!" stands in for a file name, so that a file dialog can choose a folder: "C:\Data" becomes
  // "C:\Data\!", the dialog starts in "C:\Data", and the name chosen there is cut off again before
  // storing.
  if (Pars.FolderMode) full = p3::IncludeTrailingPathDelimiter(full) + "!";
  TN_FileDlgParams p;
  p.InitialDir = StartFolder(full);
  p.FileName = p3::ExtractFileName(full);
  p.Filter = Filter;
  p.FilterIndex = 1;
  if (!N_ExecuteFileDialog(p) || CurColumnReadOnly(this)) return false;
  // The old value decides the base, so a value written under its own macro stays under that macro.
  std::string stored = K_RAFFNameStored(Pars, value, p.FileName);
  if (Pars.FolderMode) stored = p3::ExcludeTrailingPathDelimiter(p3::ExtractFilePath(stored));
  K_RAFSetStringAt(data, stored);
  K_RAFFNameAddToHistory(Pars, stored);
  return true;
}

std::string K_SelectFilePathByEditor(const std::string& params, const std::string& path) {
  TK_RAFFNameEditor1 ed;
  ed.SetContext(params);
  // The slot must start as a null reference, because the assignment releases whatever it holds.
  uint8_t slot[4] = {0, 0, 0, 0};
  K_RAFSetStringAt(slot, path);
  const std::string r = ed.Edit(slot) ? K_RAFStringAt(slot) : path;
  // The slot is a bare reference without a destructor, so the string it holds has to be released
  // by hand.
  K_RAFSetStringAt(slot, "");
  return r;
}
