// Free-standing services of the base library (see table_text.h): capacities,
// list ownership, names, string matrices, files and folders, name=value lines,
// registries, searches in string lists and bit sets.
#include "base/table_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

std::string DecStr(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------- capacities

int32_t K_SetBArrayCapacity(TN_BArray& Bytes, int32_t N) {
  int32_t cap = N >= 0 ? Bytes.Length() : 0;
  int32_t need = N >= 0 ? N : p3::CheckedSub32(0, N);
  if (K_NewCapacity(need, cap)) Bytes.SetLength(cap);
  return Bytes.Length();
}

int32_t K_SetStringCapacity(std::string& Text, int32_t N) {
  int32_t cap = N >= 0 ? int32_t(Text.size()) : 0;
  int32_t need = N >= 0 ? N : p3::CheckedSub32(0, N);
  if (K_NewCapacity(need, cap)) Text.resize(size_t(cap), '\0');
  return int32_t(Text.size());
}

int32_t K_SetStringCapacity(p3::HString& Text, int32_t N) {
  int32_t cap = N >= 0 ? int32_t(Text.size()) : 0;
  int32_t need = N >= 0 ? N : p3::CheckedSub32(0, N);
  if (K_NewCapacity(need, cap)) Text.SetLength(size_t(cap));
  return int32_t(Text.size());
}

// ------------------------------------------------------- objects held by lists
// Destroyed objects' slots are cleared as well, so that no dangling pointer
// stays in a list that its owner keeps a moment longer.

void K_FreeTStringsObjects(p3::TStringList* Strings) {
  if (!Strings) return;
  for (int i = 0; i < Strings->Count(); ++i) {
    void* p = Strings->Objects(i);
    if (p3::IsObjectSlot(p)) delete static_cast<p3::TObject*>(p);
    Strings->PutObject(i, nullptr);
  }
}

void K_FreeTListObjects(p3::TList* List) {
  if (!List) return;
  for (int i = 0; i < List->Count(); ++i) {
    void* p = List->Get(i);
    if (p3::IsObjectSlot(p)) delete static_cast<p3::TObject*>(p);
    List->Put(i, nullptr);
  }
}

void K_FreeTObjectsArray(std::vector<p3::TObject*>& Objects, bool ClearArray) {
  for (p3::TObject*& p : Objects) {
    if (p3::IsObjectSlot(p)) delete p;
    p = nullptr;
  }
  if (ClearArray) Objects.clear();
}

int TK_TStringsList::AddString(int I, std::string_view Text) {
  if (I == -1) I = Add(new p3::TStringList);
  Lists(I)->Add(std::string(Text));
  return I;
}

int TK_TStringsList::AddStringObject(int I, std::string_view Text, void* Obj) {
  I = AddString(I, Text);
  p3::TStringList* l = Lists(I);
  l->PutObject(l->Count() - 1, Obj);
  return I;
}

void TK_TStringsList::Clear() {
  for (int i = 0; i < Count(); ++i) delete Lists(i);  // string lists are owned
  p3::TList::Clear();
}

int TK_TStringsList::GetTotalCount() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i) n += Lists(i)->Count();
  return n;
}

// ------------------------------------------------------- names and characters

void K_ReplaceChars(std::string& Text, std::string_view SrcChars, std::string_view DstChars) {
  if (DstChars.empty()) return;
  for (char& c : Text) {
    size_t p = SrcChars.find(c);
    if (p != std::string_view::npos) c = p < DstChars.size() ? DstChars[p] : DstChars.back();
  }
}

int32_t K_GetUniqNameBaseLength(std::string_view Name) {
  if (!Name.empty() && Name.back() == ')') {
    size_t p = Name.rfind('(');
    if (p != std::string_view::npos) return int32_t(p);
  }
  return int32_t(Name.size());
}

std::string K_BuildUniqName(std::string_view Name, int32_t N, int32_t Number) {
  std::string r;
  if (N > 0) r = std::string(Name.substr(0, size_t(N)));
  return r + "(" + DecStr(Number) + ")";
}

// ------------------------------------------------------------ string matrices

namespace {

// One line of a string matrix. Separator ';' or TAB is a field delimiter
// (two in a row enclose an empty cell); ' ' is merged (a run of blanks
// separates two cells). Quoted cells follow the rules of the mode.
class MatrLineReader {
public:
  MatrLineReader(char sep, bool spreadsheet) : sep_(sep), merged_(sep == ' '), sheet_(spreadsheet) {}

  void Read(std::string_view line, std::vector<std::string>& cells) {
    cells.clear();
    if (line.empty()) return;
    size_t i = 0, n = line.size();
    if (line[0] == sep_) {  // the line opens with an empty cell
      cells.emplace_back();
      i = 1;
    }
    for (;;) {
      if (merged_)
        while (i < n && line[i] == ' ') ++i;
      if (i >= n) return;  // a separator at the very end adds no cell
      std::string cell;
      bool goOn = sheet_ ? SheetCell(line, i, cell) : Cell(line, i, cell);
      cells.push_back(std::move(cell));
      if (!goOn) return;
    }
  }

private:
  // Reads a quoted value from the opening quote at i; doubled quotes give
  // one. Returns the position of the closing quote, or npos at line end.
  static size_t Quoted(std::string_view line, size_t i, std::string& inner) {
    for (size_t k = i + 1; k < line.size(); ++k) {
      if (line[k] != '"') {
        inner += line[k];
      } else if (k + 1 < line.size() && line[k + 1] == '"') {
        inner += '"';
        ++k;
      } else {
        return k;
      }
    }
    return std::string_view::npos;
  }

  // Modes 0, 1 and the blank-separated mode. Returns true when the row goes
  // on (the cell ended at a separator that is not the line's last character).
  bool Cell(std::string_view line, size_t& i, std::string& cell) {
    size_t n = line.size();
    if (line[i] == '"') {
      size_t close = Quoted(line, i, cell);
      if (close == std::string_view::npos || close + 1 >= n) {
        i = n;
        return false;
      }
      char endc = line[close + 1];  // passed over as the cell's end
      i = close + 2;
      return endc == sep_;
    }
    size_t k = i;
    while (k < n && line[k] != sep_ && line[k] != '"') ++k;
    cell.assign(line.substr(i, k - i));
    if (k >= n || line[k] == '"') {  // a quote inside a plain cell ends the row
      i = n;
      return false;
    }
    i = k + 1;
    return true;
  }

  // Spreadsheet mode: TAB separated, quotes are plain inside unquoted cells.
  bool SheetCell(std::string_view line, size_t& i, std::string& cell) {
    size_t n = line.size();
    if (line[i] == '"') {
      std::string inner;
      size_t close = Quoted(line, i, inner);
      if (close == std::string_view::npos) {  // never closed: opening quote kept
        cell = "\"" + inner;
        i = n;
        return false;
      }
      if (close + 1 >= n || line[close + 1] == '\t') {
        // Closed before a TAB or at the end of the line: quotes kept around
        // the inner text.
        cell = "\"" + inner + "\"";
        i = close + 2;
        return close + 1 < n;
      }
      // Anything else after the closing quote: the cell is plain text.
    }
    size_t k = line.find('\t', i);
    if (k == std::string_view::npos) k = n;
    cell.assign(line.substr(i, k - i));
    i = k + 1;
    return k < n;
  }

  char sep_;
  bool merged_, sheet_;
};

}  // namespace

void K_LoadStrMatrFromStrings(TN_ASArray& Matr, const p3::TStringList& Lines, int32_t Mode) {
  Matr = TN_ASArray();
  if (Lines.Count() == 0) return;
  Matr.SetLength(Lines.Count());
  char sep = Mode == 0 ? ';' : (Mode == 1 || Mode == 2) ? '\t' : ' ';
  MatrLineReader reader(sep, Mode == 2);
  std::vector<std::string> cells;
  for (int i = 0; i < Lines.Count(); ++i) {
    reader.Read(Lines[i], cells);
    TN_SArray row(int64_t(cells.size()));
    for (size_t k = 0; k < cells.size(); ++k) row[int64_t(k)] = p3::HString(cells[k]);
    Matr[i] = std::move(row);
  }
  K_SetMatrWidth(Matr, 0);
}

bool K_LoadStrMatrFromFile(TN_ASArray& Matr, std::string_view FileName, int32_t Mode) {
  Matr = TN_ASArray();
  if (!p3::FileExists(FileName)) return false;
  p3::TStringList lines;
  lines.LoadFromFile(FileName);
  K_LoadStrMatrFromStrings(Matr, lines, Mode);
  return true;
}

void K_LoadStrMatrFromText(TN_ASArray& Matr, std::string_view Text, int32_t Mode) {
  p3::TStringList lines;
  if (Mode == 1 || Mode == 2)
    K_SplitSpreadsheetText(lines, Text);
  else
    lines.SetText(Text);
  K_LoadStrMatrFromStrings(Matr, lines, Mode);
}

namespace {

// The text of a quoted spreadsheet cell: between the opening and the closing
// quote, doubled quotes made single, anything after the closing quote dropped.
std::string DequoteCell(std::string_view cell) {
  std::string r;
  for (size_t k = 1; k < cell.size(); ++k) {
    if (cell[k] != '"') {
      r += cell[k];
    } else if (k + 1 < cell.size() && cell[k + 1] == '"') {
      r += '"';
      ++k;
    } else {
      break;
    }
  }
  return r;
}

// A row that holds line breaks inside cells: each cell holding an LF loses
// the spreadsheet's quoting.
std::string RewriteRow(std::string_view row) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t lf = row.find('\n', pos);
    if (lf == std::string_view::npos) break;
    size_t tab = row.rfind('\t', lf);
    size_t cs = tab == std::string_view::npos ? 0 : tab + 1;
    if (cs < pos) cs = pos;
    size_t ce = row.find('\t', lf);
    if (ce == std::string_view::npos) ce = row.size();
    out.append(row.substr(pos, cs - pos));
    std::string_view cell = row.substr(cs, ce - cs);
    if (!cell.empty() && cell[0] == '"')
      out += DequoteCell(cell);
    else
      out.append(cell);
    pos = ce;
  }
  out.append(row.substr(pos));
  return out;
}

}  // namespace

void K_SplitSpreadsheetText(p3::TStringList& Lines, std::string_view Text) {
  Lines.BeginUpdate();
  Lines.Clear();
  size_t s = 0, n = Text.size();
  while (s < n) {
    size_t cr = Text.find('\r', s);
    size_t e = cr == std::string_view::npos ? n : cr;
    std::string_view row = Text.substr(s, e - s);
    if (row.find('\n') != std::string_view::npos)
      Lines.Add(RewriteRow(row));
    else
      Lines.Add(std::string(row));
    s = e;
    if (s < n) {  // the CR and one LF right after it
      ++s;
      if (s < n && Text[s] == '\n') ++s;
    }
  }
  Lines.EndUpdate();
}

void K_CheckMatrPadding(int64_t Rows, int64_t Width, int64_t Cells) {
  const int64_t padded = Rows * Width;  // both below 2^31: no overflow
  if (padded > K_MatrPadMinCells && padded > K_MatrPadMaxFactor * Cells)
    throw TK_MatrSizeError(p3::Format("Table too large: %d rows of %d cells would hold %d cells, the text gives %d",
                                      Rows, Width, padded, Cells));
}

void K_SetMatrWidth(TN_ASArray& Matr, int32_t Width) {
  if (Width < 0) Width = Matr[0].Length();  // a caller error on an empty matrix: ERangeError
  const bool longest = Width == 0;
  int64_t cells = 0;
  for (const TN_SArray& row : Matr) {
    cells += row.Length();
    if (longest) Width = std::max(Width, row.Length());
  }
  K_CheckMatrPadding(Matr.Length(), Width, cells);
  for (TN_SArray& row : Matr)
    if (row.Length() != Width) row.SetLength(Width);
}

// ---------------------------------------------------------- files and folders

bool K_ForceDirPath(std::string_view Path) {
  try {
    return p3::ForceDirectories(Path);
  } catch (const std::exception&) {
    return false;
  }
}

bool K_ForceFilePath(std::string_view FileName) {
  std::string dir = p3::ExtractFilePath(FileName);
  if (dir.empty()) return true;  // the current folder
  return K_ForceDirPath(dir);
}


// Questions go through the platform's message interface; the safe answer
// (batch runs, tests) is Cancel.
bool K_ForceDirPathDlg(std::string_view Path) {
  if (p3::DirectoryExists(Path)) return true;
  std::string q = p3::Ru("Путь ") + std::string(Path) + p3::Ru(" не найден. Создать?");
  if (p3::MessageDlg(q, p3::mtWarning, p3::mbOKCancel, p3::mrCancel) != p3::mrOk) return false;
  return K_ForceDirPath(Path);
}

bool K_OverwriteFileDlg(std::string_view FileName) {
  if (!p3::FileExists(FileName)) return true;
  std::string q = p3::Ru("Файл ") + std::string(FileName) + p3::Ru(" уже существует. Перезаписать?");
  return p3::MessageDlg(q, p3::mtWarning, p3::mbOKCancel, p3::mrCancel) == p3::mrOk;
}

int32_t K_CompareFileAge(std::string_view Src, std::string_view Dst) {
  if (!p3::FileExists(Src)) return 3;
  if (!p3::FileExists(Dst)) return 0;
  return p3::FileAge(Src) > p3::FileAge(Dst) ? 1 : 2;
}

namespace {
bool ClearReadOnlyAttr(std::string_view path) {
  int a = p3::FileGetAttr(path);
  return a >= 0 && p3::FileSetAttr(path, a & ~p3::faReadOnly) == 0;
}
}  // namespace

int32_t K_CopyFileEx(std::string_view Src, std::string_view Dst, int32_t Flags) {
  int32_t cmp = K_CompareFileAge(Src, Dst);
  if (cmp == 3) return 3;
  if (cmp == 2 && !(Flags & K_cfeCopyAlways)) return 2;
  if (cmp != 0 && p3::IsReadOnly(Dst)) {
    if (!(Flags & K_cfeClearReadOnly)) return 1;
    ClearReadOnlyAttr(Dst);
  }
  if (!K_ForceFilePath(Dst)) return 5;
  return p3::CopyFile(Src, Dst, false) ? 0 : 4;
}

bool K_DeleteFileEx(std::string_view FileName, bool ClearReadOnly) {
  if (ClearReadOnly) ClearReadOnlyAttr(FileName);
  // The system's deletion refuses read-only files; unlink would not.
  if (p3::IsReadOnly(FileName)) return false;
  return p3::DeleteFile(FileName);
}

namespace {
bool IsSymLink(std::string_view sysPath) {
  std::error_code ec;
  return std::filesystem::is_symlink(p3::OsPath(sysPath), ec);
}
}  // namespace

void K_DeleteFolderFiles(std::string_view Path, std::string_view Mask, int32_t Flags) {
  std::string dir = p3::IncludeTrailingPathDelimiter(Path);
  for (const p3::TSearchRec& e : p3::FindFiles(dir, Mask, p3::faAnyFile)) {
    if (e.Name.empty() || e.Name[0] == '.') continue;
    std::string full = dir + e.Name;
    if (IsSymLink(full)) {
      // A link is removed itself; what it points to is never entered.
      std::error_code ec;
      std::filesystem::remove(p3::OsPath(full), ec);
      continue;
    }
    if (e.Attr & p3::faDirectory) {
      if (Flags & K_dffRecurse) {
        K_DeleteFolderFiles(full + "\\", Mask, Flags);
        p3::RemoveDir(full);  // fails quietly when files stayed
      }
      continue;
    }
    K_DeleteFileEx(full, (Flags & K_dffClearReadOnly) != 0);
  }
}

// The extension's first character after the dot becomes "~" (sdt -> ~dt).
// A name without an extension gets ".~", a bare final dot gets "~".
std::string K_BackupFileName(std::string_view FileName) {
  std::string ext = p3::ExtractFileExt(FileName);
  std::string_view base = FileName.substr(0, FileName.size() - ext.size());
  if (ext.empty()) return std::string(FileName) + ".~";
  if (ext.size() == 1) return std::string(FileName) + "~";
  return std::string(base) + ".~" + ext.substr(2);
}

void K_RenameToBackup(std::string_view FileName) {
  if (!p3::FileExists(FileName)) return;
  std::string bak = K_BackupFileName(FileName);
  if (p3::FileExists(bak)) p3::DeleteFile(bak);
  p3::RenameFile(FileName, bak);
}

// ------------------------------------------------- name=value lines, registries

int32_t K_SetStringsValue(p3::TStringList& Strings, std::string_view Name, std::string_view Value) {
  std::string line = std::string(Name) + "=" + std::string(Value);
  int i = Strings.IndexOfName(Name);
  if (i >= 0) {
    Strings.Put(i, std::move(line));
    return i;
  }
  return Strings.Add(std::move(line));
}

int32_t K_IndexOfStringsName(const p3::TStringList& Strings, std::string_view Name) {
  std::string prefix = std::string(Name) + "=";
  for (int i = 0; i < Strings.Count(); ++i)
    if (std::string_view(Strings[i]).starts_with(prefix)) return i;
  return -1;
}

std::string K_GetStringsValue(const p3::TStringList& Strings, std::string_view Name, std::string_view Default) {
  int i = K_IndexOfStringsName(Strings, Name);
  if (i < 0) return std::string(Default);
  return Strings[i].substr(Name.size() + 1);
}

int32_t K_RegisterNamedObject(p3::THashedStringList*& List, std::string_view Name, void* Pointer) {
  if (!List) {
    List = new p3::THashedStringList;
    List->SetCaseSensitive(false);
  }
  int32_t i = K_SetStringsValue(*List, Name, "");
  List->PutObject(i, Pointer);
  return i;
}

// --------------------------------------------------- searches in string lists

bool K_StrStartsWith(std::string_view Prefix, std::string_view Text, bool IgnoreCase, int32_t MaxLen) {
  size_t n = Prefix.size();
  if (MaxLen > 0 && size_t(MaxLen) < n) n = size_t(MaxLen);
  if (Text.size() < n) return false;
  std::string_view a = Prefix.substr(0, n), b = Text.substr(0, n);
  return (IgnoreCase ? p3::AnsiCompareText(a, b) : p3::AnsiCompareStr(a, b)) == 0;
}

int32_t K_SearchInStrings(const p3::TStringList& Strings, std::string_view Text, int32_t Start, bool IgnoreCase,
                          bool WholeLine, int32_t Count) {
  int32_t last = Count <= 0 ? Strings.Count() - 1 : p3::CheckedAdd32(Start, Count - 1);
  for (int32_t i = Start; i <= last; ++i) {
    const std::string& line = Strings[i];  // outside the list: the list's index error
    bool hit = WholeLine ? (IgnoreCase ? p3::SameText(line, Text) : line == Text)
                         : K_StrStartsWith(Text, line, IgnoreCase);
    if (hit) return i;
  }
  return -1;
}

// ------------------------------------------------------------------- bit sets

bool K_SetOp(uint8_t* Dest, const uint8_t* A, const uint8_t* B, int32_t Op, int32_t N) {
  int32_t bytes = N > 0 ? int32_t((int64_t(N) + 7) / 8) : 0;
  bool any = false;
  for (int32_t i = 0; i < bytes; ++i) {
    uint8_t v = A ? A[i] : 0;
    if (B) {
      switch (Op) {
        case 0: v |= B[i]; break;
        case 1: v &= uint8_t(~B[i]); break;
        case 2: v &= B[i]; break;
        default: break;
      }
    }
    if (Dest) Dest[i] = v;
    if (v) {
      if (!Dest) return true;  // a test only
      any = true;
    }
  }
  return any;
}

int32_t K_SetToInds(void* Out, const uint8_t* Set, int32_t N, int32_t Step, int32_t Base) {
  if (!Set) return 0;
  uint8_t* out = static_cast<uint8_t*>(Out);
  int32_t count = 0;
  for (int32_t i = 0; i < N; ++i) {
    if (!(Set[i >> 3] & (1u << (i & 7)))) continue;
    ++count;
    if (out) {
      int32_t v = p3::CheckedAdd32(Base, i);
      std::memcpy(out, &v, sizeof v);
      out += Step;
    }
  }
  return count;
}

uint8_t K_BitMaskOfIndex(int32_t& V) {
  int32_t e = p3::CheckedAdd32(V, 1);
  if (e < 0) throw p3::ERangeError();
  V = e / 8;
  return uint8_t(1u << (e % 8));
}
