// A recording fake of the document interface for the Word and Excel tests:
// documents are plain texts with bookmarks, variables, tables of contents
// and footnotes; workbooks hold sheets of cells and names. Every call is
// appended to one log in order; Copy and Paste go through the clipboard.
// Installed into the office hooks by OfficeFake::Install.
#pragma once
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clipboard_text.h"
#include "base/picture_files.h"
#include "draw/document_interface.h"
#include "draw/hooks.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "platform/files.h"

namespace p3test {

// Lets tests run code that drives Word and Excel with neither program present, then check both the
// calls it made and the state it left. After Install, the office hooks hand out a FakeWordApp or
// FakeExcelApp, which create documents or workbooks, and these in turn create tables, sheets and
// ranges. Such handles hold little themselves: they share one FakeDocData or FakeSheetData through
// a shared_ptr, so an edit through one handle shows in the others, and the data can still be
// inspected after Close. They also carry a raw pointer to the one FakeLog inside OfficeFake, which
// therefore has to outlive them.
struct FakeLog {
  std::vector<std::string> Calls;
  void Add(std::string S) { Calls.push_back(std::move(S)); }
  // Compares whole lines, so a test spells out the arguments as well: "X.Close 0" is not found by
  // asking for "X.Close".
  bool Has(const std::string& S) const { return std::find(Calls.begin(), Calls.end(), S) != Calls.end(); }
  // Index of the first call S, -1 when missing.
  int Pos(const std::string& S) const {
    // Only the first occurrence counts. To check an order, compare two positions after making sure
    // that neither is -1, since -1 would sort before every real call.
    auto It = std::find(Calls.begin(), Calls.end(), S);
    return It == Calls.end() ? -1 : int(It - Calls.begin());
  }
};

// State of one document, shared by its FakeWordDoc and by the tables and ranges made from it.
// Plain data without logging, so a test can prepare or inspect it and leave no trace in the log.
struct FakeDocData {
  std::string Name, FullName, Text;
  // Offsets into Text in bytes, End exclusive: in "abcdef" the mark 2..4 covers "cd".
  struct Mark { std::string Name; int32_t Start, End; };
  std::vector<Mark> Marks;
  std::map<std::string, std::string> Vars;
  std::map<int32_t, std::string> Footnotes;  // reference position -> text
  int32_t TOCs = 0;
  int32_t ViewType = 1;
  bool ShowHidden = false;
  // Cleared by SetText of a text range, set again by SaveAs, or put to either value by SetSaved.
  bool Saved = true;
  // Close only sets this flag. The document stays in FakeWordApp::Docs but drops out of Open, and
  // so out of DocumentCount and Document.
  bool Closed = false;
  std::string SavedAs;
  // Keys are {row, column}, both counted from 1. The map sorts by row first, which RowCount relies
  // on.
  std::map<std::pair<int32_t, int32_t>, std::string> Cells;  // of table 1
  TN_WordFont Font{"Times New Roman", 12};                   // of the text
  std::map<std::pair<int32_t, int32_t>, TN_WordFont> CellFonts;  // of table 1; the text's when missing
  // What TableCount reports. It is set on its own and not derived from Cells.
  int32_t Tables = 1;
  std::string Template;  // of Documents.Add
  // The last key has the highest row because the row is the first half of the key. A table without
  // cells has 0 rows.
  int32_t RowCount() const { return Cells.empty() ? 0 : Cells.rbegin()->first.first; }
  int32_t ColumnCount() const {
    int32_t N = 0;
    // The last key need not have the highest column, as with cells {1,3} and {2,1}, so all keys
    // are scanned; that example gives 3.
    for (auto& [RC, T] : Cells) N = std::max(N, RC.second);
    return N;
  }
  // A cell without its own entry follows the document font, including later changes to it.
  TN_WordFont CellFont(std::pair<int32_t, int32_t> Cell) const {
    auto It = CellFonts.find(Cell);
    return It == CellFonts.end() ? Font : It->second;
  }
};

// "name size bold italic" and " colour" when it was given.
inline std::string FakeFontText(const TN_WordFont& F, bool WithColor) {
  char B[32];
  // %g drops trailing zeros, so size 12 is logged as "12" and 10.5 as "10.5". Expected log lines
  // in tests depend on this form.
  std::snprintf(B, sizeof B, "%g", double(F.Size));
  return F.Name + " " + B + " " + std::to_string(int(F.Bold)) + " " + std::to_string(int(F.Italic)) +
         (WithColor ? " " + std::to_string(F.Color) : "");
}

// A range is a pair of byte offsets S_..E_, E_ exclusive, over the shared text. Edits adjust this
// range and the bookmarks, but another range object that already exists keeps its old offsets.
// Subclasses for cells and rows replace the methods that must work on table cells instead.
class FakeWordRange : public TN_WordRange {
public:
  FakeWordRange(std::shared_ptr<FakeDocData> D, FakeLog* L, int32_t S, int32_t E) : D_(std::move(D)), L_(L), S_(S), E_(E) {}
  std::string Text() override { return D_->Text.substr(S_, E_ - S_); }
  void SetText(std::string_view T) override {
    L_->Add(D_->Name + ".SetText " + std::to_string(S_) + " " + std::to_string(E_) + " " + std::string(T));
    D_->Text.replace(S_, E_ - S_, T);
    // E_ still holds the old end here, so the bookmarks are moved before E_ is updated. Replacing
    // 4..9 by "abc" shifts by 3 - 5 = -2: a bookmark 4..9 becomes 4..7 and one at 12 moves to 10.
    Shift(E_, int32_t(T.size()) - (E_ - S_));
    E_ = S_ + int32_t(T.size());
    D_->Saved = false;
  }
  int32_t Start() override { return S_; }
  int32_t End() override { return E_; }
  // Both ends are clamped to the text and the end is never before the start, so SetRange(8, 3) in
  // a long enough text gives the empty range 8..8.
  void SetRange(int32_t S, int32_t E) override { S_ = Clamp(S); E_ = std::max(S_, Clamp(E)); }
  void EndOf(int32_t Unit, bool Extend) override {
    // Unit only goes into the log: whatever it is, the range runs to the end of the whole text.
    E_ = int32_t(D_->Text.size());
    // Without Extend the range becomes empty at the end of the text; with it the old start is
    // kept.
    if (!Extend) S_ = E_;
    L_->Add(D_->Name + ".EndOf " + std::to_string(Unit));
  }
  void Collapse(bool ToStart) override { if (ToStart) E_ = S_; else S_ = E_; }
  void Move(int32_t Unit, int32_t Count) override {
    (void)Unit;
    // Collapses first, to the start for a negative Count and otherwise to the end, then moves.
    // From 3..7, Move by 1 gives 8..8 and Move by -1 gives 2..2. Each unit counts as one byte, and
    // the text's ends stop the move.
    if (Count < 0) E_ = S_; else S_ = E_;
    S_ = E_ = Clamp(S_ + Count);
  }
  bool FindExecute(std::string_view T) override {
    L_->Add(D_->Name + ".Find " + std::string(T));
    // The search starts at the range's start, so a hit before it is not seen.
    const size_t P = D_->Text.find(T, S_);
    // The hit must lie wholly inside the range. The first hit is also the earliest, so when it
    // ends past E_ no later one can fit. On failure the range stays as it was; on success it
    // becomes the hit.
    if (P == std::string::npos || int32_t(P + T.size()) > E_) return false;
    S_ = int32_t(P);
    E_ = S_ + int32_t(T.size());
    return true;
  }
  void Select() override { L_->Add(D_->Name + ".Select " + std::to_string(S_)); }
  void Copy() override {
    L_->Add(D_->Name + ".Copy " + std::to_string(S_) + " " + std::to_string(E_));
    // Text is virtual, so a cell or rows range copies its own cells through this same method,
    // although the logged offsets are then 0 0.
    K_PutTextToClipboard(Text(), false);
  }
  void Paste() override {
    L_->Add(D_->Name + ".Paste " + std::to_string(S_));
    // The pasted text replaces the range, and the range then covers it. The log gets the place but
    // not the text.
    SetTextQuiet(K_GetTextFromClipboard());
  }
  void PasteSpecial(int32_t IconIndex, bool Link) override {
    L_->Add(D_->Name + ".PasteSpecial " + std::to_string(IconIndex) + " " + std::to_string(int(Link)));
    // Replaces the range with the clipboard text just as Paste does; the icon index and link flag
    // show up only in the log.
    SetTextQuiet(K_GetTextFromClipboard());
  }
  void InsertFile(std::string_view F) override {
    L_->Add(D_->Name + ".InsertFile " + std::string(F));
    // The file's bytes go in unconverted, so a test can use a plain text file in place of a real
    // document.
    SetTextQuiet(p3::ReadFileBytes(F));
  }
  void InsertAfter(std::string_view T) override {
    L_->Add(D_->Name + ".InsertAfter " + std::string(T));
    D_->Text.insert(E_, T);
    // Done with the old end, before E_ grows. A bookmark ending exactly at E_ grows with the
    // inserted text, and one starting there moves behind it.
    Shift(E_, int32_t(T.size()));
    E_ += int32_t(T.size());
  }
  // Counts only the footnotes whose reference lies inside this range, not those of the whole
  // document.
  int32_t FootnoteCount() override { return int32_t(Notes().size()); }
  // The index counts from 0 among the range's own footnotes, unlike bookmarks, tables and
  // documents, which count from 1. An index out of range throws std::out_of_range.
  std::string FootnoteText(int32_t I) override { return Notes().at(I); }
  void InsertParagraphAfter() override {
    L_->Add(D_->Name + ".InsertParagraphAfter " + std::to_string(E_));
    // A paragraph ends with a single CR, as in the text Word itself reports. The range grows by
    // one to take it in.
    D_->Text.insert(size_t(E_), "\r");
    Shift(E_, 1);
    ++E_;
  }
  void MoveStart(int32_t Unit, int32_t Count) override {
    L_->Add(D_->Name + ".MoveStart " + std::to_string(Unit) + " " + std::to_string(Count));
    // The start cannot pass the end: from 2..5 a Count of 10 gives the empty range 5..5. A
    // negative Count extends the range to the left, at most to 0.
    S_ = std::min(Clamp(S_ + Count), E_);
  }
  void InsertBreak(int32_t Type) override {
    L_->Add(D_->Name + ".InsertBreak " + std::to_string(Type) + " at " + std::to_string(S_));
    // The break is a form feed that replaces the range's text, whatever the Type; collapse the
    // range first to keep the text.
    SetTextQuiet("\f");
  }
  TN_WordFont Font() override { return D_->Font; }
  // The font belongs to the whole document, so setting it through any plain text range changes
  // what the others report.
  void SetFont(const TN_WordFont& F, bool WithColor) override {
    L_->Add(D_->Name + ".Font " + FakeFontText(F, WithColor));
    // The old colour is kept aside because the next assignment overwrites the whole font. Without
    // WithColor it is put back, so F.Color has no effect.
    const int32_t Color = D_->Font.Color;
    D_->Font = F;
    if (!WithColor) D_->Font.Color = Color;
  }

private:
  int32_t Clamp(int32_t P) const { return std::clamp(P, 0, int32_t(D_->Text.size())); }
  // The replacement step of SetText without its log line and without touching Saved; callers log
  // their own line first.
  void SetTextQuiet(const std::string& T) {
    D_->Text.replace(S_, E_ - S_, T);
    Shift(E_, int32_t(T.size()) - (E_ - S_));
    E_ = S_ + int32_t(T.size());
  }
  // Bookmarks after the changed place move with the text.
  void Shift(int32_t From, int32_t By) {
    for (auto& M : D_->Marks) {
      if (M.Start >= From) M.Start += By;
      if (M.End >= From) M.End += By;
    }
  }
  std::vector<std::string> Notes() const {
    std::vector<std::string> R;
    // The map is ordered by position, so the footnotes come out in document order.
    for (auto& [P, T] : D_->Footnotes)
      if (P >= S_ && P < E_) R.push_back(T);
    return R;
  }
  std::shared_ptr<FakeDocData> D_;
  FakeLog* L_;
  int32_t S_, E_;
};

// A view of the cells in FakeDocData, which holds one table's worth: each table object made for a
// document works on the same cells.
class FakeWordTable : public TN_WordTable {
public:
  FakeWordTable(std::shared_ptr<FakeDocData> D, FakeLog* L) : D_(std::move(D)), L_(L) {}
  TN_WordRangeRef CellRange(int32_t Row, int32_t Col) override;
  void SelectCell(int32_t Row, int32_t Col) override {
    L_->Add(D_->Name + ".Table.Select " + std::to_string(Row) + " " + std::to_string(Col));
  }
  void Select() override { L_->Add(D_->Name + ".Table.Select"); }
  void SetLook(const TN_WordTableLook& K) override {
    char B[200];
    // The whole look becomes one log line and changes no cell or font. snprintf cuts the line at
    // 199 characters, so a very long font name would lose the tail of the line.
    std::snprintf(B, sizeof B, ".Table.Look %g %s align %d break %d borders %d row1 %d bold %d col1 bold %d fit %d",
                  double(K.FontSize), K.FontName.c_str(), K.RowsAlignment, int(K.AllowBreakAcrossPages),
                  int(K.Borders), K.FirstRowOrientation, int(K.FirstRowBold), int(K.FirstColumnBold), int(K.AutoFit));
    L_->Add(D_->Name + B);
  }
  int32_t RowCount() override { return D_->RowCount(); }
  int32_t ColumnCount() override { return D_->ColumnCount(); }
  TN_WordRangeRef RowsRange(int32_t First, int32_t Last) override;
  // The rows below move down; the new rows have empty cells in the text's
  // font.
  void InsertRowsBelow(int32_t Row, int32_t Count) override {
    L_->Add(D_->Name + ".Table.InsertRowsBelow " + std::to_string(Row) + " " + std::to_string(Count));
    // Taken from the old cells, since the new rows must be as wide as the table was before.
    const int32_t Cols = D_->ColumnCount();
    std::map<std::pair<int32_t, int32_t>, std::string> Cells;
    std::map<std::pair<int32_t, int32_t>, TN_WordFont> Fonts;
    // Rebuilt into a new map because renumbering in place could overwrite rows not yet moved. With
    // Row 2 and Count 3, row 3 becomes row 6, rows 1 and 2 stay, and rows 3 to 5 are new.
    for (auto& [RC, T] : D_->Cells) Cells[{RC.first > Row ? RC.first + Count : RC.first, RC.second}] = T;
    // Own fonts travel with their rows. The new rows get no entry here, so CellFont falls back to
    // the document font for them.
    for (auto& [RC, F] : D_->CellFonts) Fonts[{RC.first > Row ? RC.first + Count : RC.first, RC.second}] = F;
    for (int32_t R = Row + 1; R <= Row + Count; ++R)
      for (int32_t C = 1; C <= Cols; ++C) Cells[{R, C}] = "";
    D_->Cells = std::move(Cells);
    D_->CellFonts = std::move(Fonts);
  }
  // The columns to the right move left.
  void DeleteColumns(const std::vector<int32_t>& Cols) override {
    std::string Line = D_->Name + ".Table.DeleteColumns";
    for (int32_t C : Cols) Line += " " + std::to_string(C);
    L_->Add(Line);
    std::map<std::pair<int32_t, int32_t>, std::string> Cells;
    for (auto& [RC, T] : D_->Cells) {
      if (std::find(Cols.begin(), Cols.end(), RC.second) != Cols.end()) continue;
      const int32_t Col = RC.second;
      // The number of deleted columns to the left is the distance to move. With Cols {2, 4},
      // column 3 has one and becomes 2, column 5 has two and becomes 3.
      const auto Left = std::count_if(Cols.begin(), Cols.end(), [Col](int32_t C) { return C < Col; });
      Cells[{RC.first, Col - int32_t(Left)}] = T;
    }
    D_->Cells = std::move(Cells);
  }

private:
  std::shared_ptr<FakeDocData> D_;
  FakeLog* L_;
};

// A table cell as a range over its own text.
class FakeCellRange : public FakeWordRange {
public:
  FakeCellRange(std::shared_ptr<FakeDocData> D, FakeLog* L, std::pair<int32_t, int32_t> Cell)
      : FakeWordRange(D, L, 0, 0), D_(std::move(D)), L_(L), Cell_(Cell) {}
  // A cell that has no entry yet reads as empty, and the lookup adds the entry.
  std::string Text() override { return D_->Cells[Cell_]; }
  void SetText(std::string_view T) override {
    L_->Add(D_->Name + ".Cell " + std::to_string(Cell_.first) + " " + std::to_string(Cell_.second) + " " +
            std::string(T));
    D_->Cells[Cell_] = std::string(T);
  }
  // Logged as the ".Cell" line of SetText with the pasted text, so a paste into a cell and a
  // direct write look the same in the log.
  void Paste() override { SetText(K_GetTextFromClipboard()); }

private:
  std::shared_ptr<FakeDocData> D_;
  FakeLog* L_;
  std::pair<int32_t, int32_t> Cell_;
};

// Whole rows of the table as a range: pasted text fills their cells (TAB
// between cells, CR LF between rows), the font is set on every cell.
class FakeRowsRange : public FakeWordRange {
public:
  FakeRowsRange(std::shared_ptr<FakeDocData> D, FakeLog* L, int32_t First, int32_t Last)
      : FakeWordRange(D, L, 0, 0), D_(std::move(D)), L_(L), First_(First), Last_(Last) {}
  std::string Text() override {
    std::string T;
    for (int32_t R = First_; R <= Last_; ++R) {
      // TAB goes between cells only, so each row has ColumnCount - 1 of them, and no CR LF follows
      // the last row. Paste reads the same form back.
      for (int32_t C = 1; C <= D_->ColumnCount(); ++C) T += (C > 1 ? "\t" : "") + D_->Cells[{R, C}];
      if (R < Last_) T += "\r\n";
    }
    return T;
  }
  void Select() override { L_->Add(D_->Name + ".Rows.Select " + Span()); }
  void Paste() override {
    L_->Add(D_->Name + ".Rows.Paste " + Span());
    const std::string T = K_GetTextFromClipboard();
    int32_t R = First_;
    size_t P = 0;
    // Stops at the last row of the range or at the end of the text, whichever comes first: surplus
    // lines are ignored and rows without a line keep their cells. Pasting "a", TAB, "b", CR LF,
    // "c" into rows 2 to 3 of a two-column table gives row 2 "a" and "b", row 3 "c" and an empty
    // cell.
    while (R <= Last_) {
      size_t E = T.find("\r\n", P);
      const std::string Line = T.substr(P, E == std::string::npos ? std::string::npos : E - P);
      size_t Q = 0;
      for (int32_t C = 1; C <= D_->ColumnCount(); ++C) {
        const size_t Tab = Line.find('\t', Q);
        // Q past the end of the line means its fields are used up, so the remaining cells are
        // emptied. Q equal to the length is still a field, the empty one after a closing TAB.
        D_->Cells[{R, C}] =
            Q > Line.size() ? "" : Line.substr(Q, Tab == std::string::npos ? std::string::npos : Tab - Q);
        // Length + 1 marks the line as used up. Surplus fields beyond the last column are dropped.
        Q = Tab == std::string::npos ? Line.size() + 1 : Tab + 1;
      }
      ++R;
      if (E == std::string::npos) break;
      P = E + 2;
    }
  }
  // The first cell of the first row speaks for the whole range, even when other cells have
  // different fonts.
  TN_WordFont Font() override { return D_->CellFont({First_, 1}); }
  void SetFont(const TN_WordFont& F, bool WithColor) override {
    L_->Add(D_->Name + ".Rows.Font " + Span() + " " + FakeFontText(F, WithColor));
    for (int32_t R = First_; R <= Last_; ++R)
      for (int32_t C = 1; C <= D_->ColumnCount(); ++C) {
        TN_WordFont N = F;
        // Each cell keeps its own colour, so it is read per cell before the new font is stored
        // over the old one.
        if (!WithColor) N.Color = D_->CellFont({R, C}).Color;
        D_->CellFonts[{R, C}] = N;
      }
  }

private:
  std::string Span() const { return std::to_string(First_) + " " + std::to_string(Last_); }
  std::shared_ptr<FakeDocData> D_;
  FakeLog* L_;
  int32_t First_, Last_;
};

// Defined down here because make_shared needs the complete FakeCellRange, which is declared after
// the table class.
inline TN_WordRangeRef FakeWordTable::CellRange(int32_t Row, int32_t Col) {
  return std::make_shared<FakeCellRange>(D_, L_, std::make_pair(Row, Col));
}
inline TN_WordRangeRef FakeWordTable::RowsRange(int32_t First, int32_t Last) {
  return std::make_shared<FakeRowsRange>(D_, L_, First, Last);
}

// Handle to one document. Log lines start with the document's current name, so they change their
// prefix after SaveAs.
class FakeWordDoc : public TN_WordDoc {
public:
  FakeWordDoc(std::shared_ptr<FakeDocData> D, FakeLog* L) : D_(std::move(D)), L_(L) {}
  FakeDocData& Data() { return *D_; }
  void StartRunningHead(int32_t Position, const std::vector<std::string>& Values) override {
    std::string Line = D_->Name + ".StartRunningHead " + std::to_string(Position);
    for (const std::string& V : Values) Line += " " + V;
    L_->Add(Line);
  }
  std::string Name() override { return D_->Name; }
  std::string FullName() override { return D_->FullName; }
  TN_WordRangeRef Content() override { return Make(0, int32_t(D_->Text.size())); }
  TN_WordRangeRef Range() override { return Content(); }
  int32_t BookmarkCount() override { return int32_t(D_->Marks.size()); }
  // Counts from 1 in order of position, as AddBookmark sorts the marks. An index out of range
  // throws std::out_of_range.
  std::string BookmarkName(int32_t I) override { return D_->Marks.at(I - 1).Name; }
  TN_WordRangeRef BookmarkRange(std::string_view N) override {
    for (auto& M : D_->Marks)
      if (M.Name == N) return Make(M.Start, M.End);
    // The same exception type as a failing OLE call, so the tested code takes its normal error
    // path for a missing bookmark.
    throw EOleSysError("The requested member of the collection does not exist: " + std::string(N));
  }
  void AddBookmark(std::string_view N, const TN_WordRangeRef& R) override {
    L_->Add(D_->Name + ".AddBookmark " + std::string(N));
    // Names stay unique: adding a bookmark that exists moves it to the new place.
    Erase(N);
    D_->Marks.push_back({std::string(N), R->Start(), R->End()});
    // Keeps BookmarkName in document order. Marks a test pushes into the data itself stay unsorted
    // until the next AddBookmark.
    std::sort(D_->Marks.begin(), D_->Marks.end(), [](auto& A, auto& B) { return A.Start < B.Start; });
  }
  void DeleteBookmark(std::string_view N) override {
    L_->Add(D_->Name + ".DeleteBookmark " + std::string(N));
    Erase(N);
  }
  int32_t TOCCount() override { return D_->TOCs; }
  void UpdateTOC(int32_t I) override { L_->Add(D_->Name + ".UpdateTOC " + std::to_string(I)); }
  void UpdateTOCPageNumbers(int32_t I) override { L_->Add(D_->Name + ".UpdatePageNumbers " + std::to_string(I)); }
  // A variable never set throws std::out_of_range instead of reading as empty.
  std::string Variable(std::string_view N) override { return D_->Vars.at(std::string(N)); }
  void SetVariable(std::string_view N, std::string_view V) override {
    // Logs the length of the value, not the value, which keeps long contents out of the log; read
    // Vars to check the text.
    L_->Add(D_->Name + ".SetVariable " + std::string(N) + " (" + std::to_string(V.size()) + ")");
    D_->Vars[std::string(N)] = std::string(V);
  }
  void AddSubdocumentFromFile(std::string_view F) override { L_->Add(D_->Name + ".AddSubdocument " + std::string(F)); }
  int32_t ViewType() override { return D_->ViewType; }
  void SetViewType(int32_t T) override {
    L_->Add(D_->Name + ".ViewType " + std::to_string(T));
    D_->ViewType = T;
  }
  bool ShowHiddenText() override { return D_->ShowHidden; }
  void SetShowHiddenText(bool S) override {
    L_->Add(D_->Name + ".ShowHiddenText " + std::to_string(int(S)));
    D_->ShowHidden = S;
  }
  int32_t TableCount() override { return D_->Tables; }
  // The index is logged but picks nothing: the returned table works on the document's one set of
  // cells.
  TN_WordTableRef Table(int32_t I) override {
    L_->Add(D_->Name + ".Table " + std::to_string(I));
    return std::make_shared<FakeWordTable>(D_, L_);
  }
  // Headers have no text of their own, so a change through this range lands in the main text.
  TN_WordRangeRef HeaderRange() override { return Content(); }
  void SetFirstPageNumber(int32_t N) override { L_->Add(D_->Name + ".FirstPageNumber " + std::to_string(N)); }
  bool Saved() override { return D_->Saved; }
  void SetSaved(bool S) override {
    L_->Add(D_->Name + ".Saved " + std::to_string(int(S)));
    D_->Saved = S;
  }
  void SaveAs(std::string_view F) override;
  void Close(int32_t SaveChanges) override {
    L_->Add(D_->Name + ".Close " + std::to_string(SaveChanges));
    D_->Closed = true;
  }
  void Activate() override { L_->Add(D_->Name + ".Activate"); }
  // Only logs the size and place. Neither Tables nor the cells change, and the returned table
  // shows the cells already there.
  TN_WordTableRef AddTable(const TN_WordRangeRef& W, int32_t Rows, int32_t Cols) override {
    L_->Add(D_->Name + ".Tables.Add " + std::to_string(Rows) + " x " + std::to_string(Cols) + " at " +
            std::to_string(W->Start()) + ".." + std::to_string(W->End()));
    return std::make_shared<FakeWordTable>(D_, L_);
  }
  // Saving fails for this document (a refused write).
  bool FailSave = false;

private:
  // Each call gives a new range with its own offsets; moving it does not affect ranges handed out
  // earlier.
  TN_WordRangeRef Make(int32_t S, int32_t E) { return std::make_shared<FakeWordRange>(D_, L_, S, E); }
  void Erase(std::string_view N) {
    std::erase_if(D_->Marks, [&](auto& M) { return M.Name == N; });
  }
  std::shared_ptr<FakeDocData> D_;
  FakeLog* L_;
};

inline void FakeWordDoc::SaveAs(std::string_view F) {
  // Logged before the possible failure and still under the old name, so a refused save also leaves
  // its line.
  L_->Add(D_->Name + ".SaveAs " + std::string(F));
  // Thrown before anything is written or renamed, so the document keeps its name, path and Saved
  // state.
  if (FailSave) throw EOleSysError("The file could not be saved");
  p3::WriteFileAtomic(F, D_->Text);
  D_->SavedAs = std::string(F);
  D_->Name = p3::ExtractFileName(F);
  D_->FullName = std::string(F);
  D_->Saved = true;
}

// The application object: it keeps every document it made, closed ones included, and counts only
// the open ones for its callers.
class FakeWordApp : public TN_WordApp {
public:
  explicit FakeWordApp(FakeLog* L) : L_(L) {}
  // Visible by default, like a Word the user already runs; OfficeFake hides the ones it starts
  // itself.
  bool IsVisible = true;
  std::string BuildText = "16.0.4266";
  std::vector<std::shared_ptr<FakeWordDoc>> Docs;
  std::vector<std::string> AddIns;
  bool Quitted = false;
  // The content the parameters document gets from "N_InitVBA1".
  std::string PSDocText = "APIOK";
  // Set by NewDoc to the newest document and empty before the first one, so SelectionRange needs a
  // document to exist.
  std::shared_ptr<FakeWordDoc> Active;
  // The tables of the template files Documents.Add opens, by file name.
  std::map<std::string, FakeDocData> Tables;

  // The common way in for opened, added and macro-made documents. Tests can call it directly to
  // set up a document without a log line.
  std::shared_ptr<FakeWordDoc> NewDoc(const std::string& FullName, const std::string& Text = "") {
    auto D = std::make_shared<FakeDocData>();
    D->FullName = FullName;
    D->Name = p3::ExtractFileName(FullName);
    D->Text = Text;
    auto Doc = std::make_shared<FakeWordDoc>(D, L_);
    Docs.push_back(Doc);
    Active = Doc;
    return Doc;
  }
  // Open documents only.
  std::vector<std::shared_ptr<FakeWordDoc>> Open() const {
    std::vector<std::shared_ptr<FakeWordDoc>> R;
    for (auto& D : Docs)
      if (!D->Data().Closed) R.push_back(D);
    return R;
  }

  bool Visible() override { return IsVisible; }
  void SetVisible(bool V) override {
    L_->Add("Word.Visible " + std::to_string(int(V)));
    IsVisible = V;
  }
  std::string Build() override { return BuildText; }
  int32_t DocumentCount() override { return int32_t(Open().size()); }
  // Numbers run from 1 over the open documents, so closing one renumbers those after it.
  TN_WordDocRef Document(int32_t I) override { return Open().at(I - 1); }
  TN_WordDocRef OpenDocument(std::string_view F, bool HasVisible, bool V) override {
    L_->Add("Word.Open " + std::string(F) + (HasVisible ? " Visible=" + std::to_string(int(V)) : ""));
    // A file that does not exist gives an empty document and no error, so tests need not create
    // each file.
    return NewDoc(std::string(F), p3::FileExists(F) ? p3::ReadFileBytes(F) : "");
  }
  // The file's bytes as the text; the table, fonts and table count of the
  // entry of Tables named like the file.
  TN_WordDocRef AddDocument(std::string_view T) override {
    L_->Add("Word.Add " + std::string(T));
    // Docs still holds the closed documents, so numbers are not reused: after two documents the
    // next is "Document3", even if both are closed.
    auto Doc = NewDoc("Document" + std::to_string(Docs.size() + 1), p3::FileExists(T) ? p3::ReadFileBytes(T) : "");
    FakeDocData& D = Doc->Data();
    D.Template = std::string(T);
    auto It = Tables.find(p3::ExtractFileName(T));
    if (It != Tables.end()) {
      // Copied, so edits to the new document leave the entry in Tables unchanged for the next use
      // of the template.
      D.Cells = It->second.Cells;
      D.CellFonts = It->second.CellFonts;
      D.Tables = It->second.Tables;
      D.Font = It->second.Font;
    }
    return Doc;
  }
  int32_t AddInCount() override { return int32_t(AddIns.size()); }
  // The list keeps the path given to AddAddIn, while callers see the file name alone.
  std::string AddInName(int32_t I) override { return p3::ExtractFileName(AddIns.at(I - 1)); }
  void AddAddIn(std::string_view F) override {
    L_->Add("Word.AddIn " + std::string(F));
    AddIns.emplace_back(F);
  }
  TN_WordDocRef ActiveDocument() override { return Active; }
  TN_WordRangeRef SelectionRange() override { return Active->Content(); }
  void SelectionCollapse(bool ToStart) override { L_->Add("Word.Selection.Collapse " + std::to_string(int(ToStart))); }
  void SelectionDelete(int32_t Count) override { L_->Add("Word.Selection.Delete " + std::to_string(Count)); }
  void SelectionInsertRows(int32_t Count) override { L_->Add("Word.Selection.InsertRows " + std::to_string(Count)); }
  void SetActivePrinter(std::string_view N) override { L_->Add("Word.ActivePrinter " + std::string(N)); }
  void PrintOut(int32_t B) override { L_->Add("Word.PrintOut " + std::to_string(B)); }
  void AddFaceIdBar(std::string_view C, int32_t First, int32_t Last) override {
    L_->Add("Word.CommandBar \"" + std::string(C) + "\" " + std::to_string(First) + ".." + std::to_string(Last));
  }
  void Run(std::string_view M) override {
    L_->Add("Word.Run " + std::string(M));
    // This macro alone has an effect: it leaves a new active document "PSDoc" whose text is
    // PSDocText. A test changes PSDocText beforehand to play a different answer.
    if (M == "N_InitVBA1") NewDoc("PSDoc", PSDocText);
  }
  void Quit() override {
    L_->Add("Word.Quit");
    // The object and its documents stay for inspection; the flag makes the next GetWord start a
    // new Word.
    Quitted = true;
  }

private:
  FakeLog* L_;
};

// One sheet's state, shared by the workbook and its sheet and range handles. Cell keys are {row,
// column}, counted from 1.
struct FakeSheetData {
  std::string Name;
  int32_t Type = N_xlWorksheet;
  std::map<std::pair<int32_t, int32_t>, std::string> Cells;
  std::vector<std::string> Charts;  // the names of the charts of its chart objects
};

class FakeExcelRange : public TN_ExcelRange {
public:
  FakeExcelRange(std::shared_ptr<FakeSheetData> S, FakeLog* L, int32_t Row, int32_t Col)
      : S_(std::move(S)), L_(L), Cell_(Row, Col) {}
  std::string Text() override { return S_->Cells[Cell_]; }
  void SetValue(std::string_view V) override {
    L_->Add(Where() + " := " + std::string(V));
    S_->Cells[Cell_] = std::string(V);
  }
  void SetDouble(double V) override {
    char B[40];
    // 17 significant digits bring back the exact double when read again, but show its binary form:
    // 0.1 is stored as "0.10000000000000001", which is what a test has to expect.
    std::snprintf(B, sizeof B, "%.17g", V);
    SetValue(B);
  }
  void Paste() override {
    L_->Add(Where() + ".Paste");
    // The whole clipboard text goes into this one cell; TABs and line ends are not spread over its
    // neighbours.
    S_->Cells[Cell_] = K_GetTextFromClipboard();
  }

private:
  std::string Where() const {
    return S_->Name + "(" + std::to_string(Cell_.first) + "," + std::to_string(Cell_.second) + ")";
  }
  std::shared_ptr<FakeSheetData> S_;
  FakeLog* L_;
  std::pair<int32_t, int32_t> Cell_;
};

class FakeExcelSheet : public TN_ExcelSheet {
public:
  FakeExcelSheet(std::shared_ptr<FakeSheetData> S, FakeLog* L) : S_(std::move(S)), L_(L) {}
  std::string Name() override { return S_->Name; }
  int32_t Type() override { return S_->Type; }
  TN_ExcelRangeRef Cells(int32_t Row, int32_t Col) override {
    return std::make_shared<FakeExcelRange>(S_, L_, Row, Col);
  }
  // The used cells as TAB and CR LF text.
  void CopyUsedRange() override {
    L_->Add(S_->Name + ".CopyUsedRange");
    std::string T;
    int32_t Row = 0;
    for (auto& [RC, V] : S_->Cells) {
      // Row 0 means that no cell has been seen yet, so no line end comes before the first row.
      // Each stored cell is followed by a TAB, the last of a row too: cells "x" and "y" in row 1
      // and "z" in row 2 give x TAB y TAB CR LF z TAB.
      if (Row && RC.first != Row) T += "\r\n";
      T += V + "\t";
      Row = RC.first;
    }
    K_PutTextToClipboard(T, false);
  }
  void CopyPicture() override {
    L_->Add(S_->Name + ".CopyPicture");
    // A text stands in for the picture, so a test can see after a paste which sheet it came from.
    K_PutTextToClipboard("picture of " + S_->Name, false);
  }
  void Paste(const TN_ExcelRangeRef& Dest) override {
    L_->Add(S_->Name + ".PasteAt");
    // Goes through SetValue, so the log shows ".PasteAt" and then the cell's own ":=" line.
    Dest->SetValue(K_GetTextFromClipboard());
  }
  std::string ChartName(int32_t I) override {
    // Checked by hand so that a wrong index fails with the OLE exception type and not with
    // std::out_of_range.
    if (I < 1 || I > int32_t(S_->Charts.size())) throw EOleSysError("No chart object " + std::to_string(I));
    return S_->Charts[size_t(I - 1)];
  }

private:
  std::shared_ptr<FakeSheetData> S_;
  FakeLog* L_;
};

class FakeWorkbook : public TN_Workbook {
public:
  FakeWorkbook(std::string Name, FakeLog* L) : BookName(std::move(Name)), L_(L) {}
  std::string BookName;
  std::vector<std::shared_ptr<FakeSheetData>> Sheets;
  // Sheet is an index into Sheets from 0, unlike the argument of Sheet(), which counts from 1: the
  // first sheet is 0 here. Row and Col count from 1.
  struct NameDef { std::string Name, RefersTo; int32_t Sheet, Row, Col; };
  std::vector<NameDef> Names;
  bool Closed = false, FailSave = false;

  std::shared_ptr<FakeSheetData> AddSheet(const std::string& Name) {
    Sheets.push_back(std::make_shared<FakeSheetData>());
    Sheets.back()->Name = Name;
    return Sheets.back();
  }
  std::string Name() override { return BookName; }
  int32_t NameCount() override { return int32_t(Names.size()); }
  std::string NameName(int32_t I) override { return Names.at(I - 1).Name; }
  std::string NameRefersTo(int32_t I) override { return Names.at(I - 1).RefersTo; }
  TN_ExcelRangeRef NameRange(int32_t I) override {
    const NameDef& N = Names.at(I - 1);
    return std::make_shared<FakeExcelRange>(Sheets.at(N.Sheet), L_, N.Row, N.Col);
  }
  TN_ExcelSheetRef Sheet(int32_t I) override { return std::make_shared<FakeExcelSheet>(Sheets.at(I - 1), L_); }
  TN_ExcelSheetRef SheetByName(std::string_view N) override {
    for (auto& S : Sheets)
      if (S->Name == N) return std::make_shared<FakeExcelSheet>(S, L_);
    throw EOleSysError("No sheet " + std::string(N));
  }
  TN_ExcelSheetRef ActiveSheet() override { return Sheet(1); }
  void SetSaved(bool S) override { L_->Add(BookName + ".Saved " + std::to_string(int(S))); }
  void SaveAs(std::string_view F) override {
    L_->Add(BookName + ".SaveAs " + std::string(F));
    if (FailSave) throw EOleSysError("The workbook could not be saved");
    // The file gets a short marker with the name from before the save, not the cells; it is enough
    // to show that a file was written.
    p3::WriteFileAtomic(F, "workbook " + BookName);
    // Renamed only after the write has worked, so a failed save leaves the old name.
    BookName = p3::ExtractFileName(F);
  }
  void Close() override {
    L_->Add(BookName + ".Close");
    Closed = true;
  }

private:
  FakeLog* L_;
};

class FakeExcelApp : public TN_ExcelApp {
public:
  explicit FakeExcelApp(FakeLog* L) : L_(L) {}
  std::vector<std::shared_ptr<FakeWorkbook>> Books;
  // What OpenWorkbook hands out by file name (else a new empty workbook).
  std::map<std::string, std::shared_ptr<FakeWorkbook>> Files;
  bool IsVisible = false;
  // The user's selection: columns and rows, 0 x 0 when nothing is selected.
  int32_t SelCols = 0, SelRows = 0;
  bool SelectionSize(int32_t& Cols, int32_t& Rows) override {
    L_->Add("Excel.Selection");
    Cols = SelCols;
    Rows = SelRows;
    // The sizes are filled in either way; the result tells whether both are above zero.
    return SelCols > 0 && SelRows > 0;
  }
  bool Visible() override { return IsVisible; }
  void SetVisible(bool V) override { IsVisible = V; }
  int32_t WorkbookCount() override { return int32_t(Open().size()); }
  TN_WorkbookRef Workbook(int32_t I) override { return Open().at(I - 1); }
  TN_WorkbookRef OpenWorkbook(std::string_view F) override {
    L_->Add("Excel.Open " + std::string(F));
    auto It = Files.find(std::string(F));
    // The prepared object itself is handed out, not a copy, so the test sees the changes made to
    // it.
    auto W = It != Files.end() ? It->second : std::make_shared<FakeWorkbook>(p3::ExtractFileName(F), L_);
    if (W->Sheets.empty()) W->AddSheet("Sheet1");
    // A prepared workbook may have been closed in an earlier round; without this, Open would leave
    // it out.
    W->Closed = false;
    Books.push_back(W);
    return W;
  }
  // A new workbook "Book<n>" with a copy of the sheets and names of the
  // template (of Files, else of the file's text as cell A1).
  TN_WorkbookRef AddWorkbook(std::string_view T) override {
    L_->Add("Excel.Add " + std::string(T));
    auto W = std::make_shared<FakeWorkbook>("Book" + std::to_string(Books.size() + 1), L_);
    auto It = Files.find(std::string(T));
    if (It != Files.end()) {
      // Each sheet is copied as a new object, so filling the new workbook does not alter the
      // template. The order stays the same, which keeps the sheet indexes in Names valid.
      for (auto& S : It->second->Sheets) W->Sheets.push_back(std::make_shared<FakeSheetData>(*S));
      W->Names = It->second->Names;
    } else if (!T.empty() && p3::FileExists(T)) {
      W->AddSheet("Sheet1")->Cells[{1, 1}] = p3::ReadFileBytes(T);
    }
    // ActiveSheet asks for sheet 1, so a workbook must not be handed out without sheets.
    if (W->Sheets.empty()) W->AddSheet("Sheet1");
    Books.push_back(W);
    return W;
  }
  // The first workbook still open counts as the active one; with none open this throws
  // std::out_of_range.
  TN_ExcelSheetRef ActiveSheet() override { return Open().at(0)->ActiveSheet(); }
  void AddFaceIdBar(std::string_view C, int32_t First, int32_t Last) override {
    L_->Add("Excel.CommandBar \"" + std::string(C) + "\" " + std::to_string(First) + ".." + std::to_string(Last));
  }
  std::vector<std::shared_ptr<FakeWorkbook>> Open() const {
    std::vector<std::shared_ptr<FakeWorkbook>> R;
    for (auto& W : Books)
      if (!W->Closed) R.push_back(W);
    return R;
  }

private:
  FakeLog* L_;
};

// The fake backend: the Word it hands out (running or new) and the log.
struct OfficeFake {
  FakeLog Log;
  std::shared_ptr<FakeWordApp> Word;       // the running Word, nullptr: none running
  std::vector<std::shared_ptr<FakeWordApp>> Created;  // Words started by requests
  std::shared_ptr<FakeExcelApp> Excel;
  // Declared last and so destroyed first, while the log and the applications that the hooks use
  // still exist.
  std::optional<HooksScope<TN_OfficeHooks>> Scope;

  void Install() {
    // Starts from the current hooks, so those not replaced below stay as they are.
    TN_OfficeHooks h = N_OfficeHooks();
    h.GetWord = [this](std::string_view ProgID, bool& WasCreated) -> std::shared_ptr<TN_WordApp> {
      Log.Add("GetWord " + std::string(ProgID));
      // A Word that has quit counts as not running, so the caller gets a new one and is told that
      // it was created.
      WasCreated = !Word || Word->Quitted;
      if (WasCreated) {
        Word = std::make_shared<FakeWordApp>(&Log);
        // Started by a request and so hidden until the code shows it, in contrast to the default
        // of a running Word.
        Word->IsVisible = false;
        // Keeps each started Word reachable for the test after Word has been replaced by a newer
        // one.
        Created.push_back(Word);
      }
      return Word;
    };
    h.GetExcel = [this](std::string_view ProgID, bool& WasCreated) -> std::shared_ptr<TN_ExcelApp> {
      Log.Add("GetExcel " + std::string(ProgID));
      // Excel has no quit state here, so one object serves all requests once it exists.
      WasCreated = !Excel;
      if (WasCreated) Excel = std::make_shared<FakeExcelApp>(&Log);
      return Excel;
    };
    Scope.emplace(N_SetOfficeHooks, h);
  }
};

}  // namespace p3test
