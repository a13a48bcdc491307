// The document interface through which the drawing context drives a word
// processor and a spreadsheet program: applications, documents, ranges,
// bookmarks, tables, workbooks, sheets and cells, as the Word and Excel
// export calls them. A backend fills the office hooks (draw/hooks.h) with
// its servers; without one (the default) no application can be reached.
// Tests install a recording fake.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

class TN_WordRange;
class TN_WordDoc;
class TN_WordTable;
class TN_ExcelRange;
class TN_ExcelSheet;
class TN_Workbook;
using TN_WordRangeRef = std::shared_ptr<TN_WordRange>;
using TN_WordDocRef = std::shared_ptr<TN_WordDoc>;
using TN_WordTableRef = std::shared_ptr<TN_WordTable>;
using TN_ExcelRangeRef = std::shared_ptr<TN_ExcelRange>;
using TN_ExcelSheetRef = std::shared_ptr<TN_ExcelSheet>;
using TN_WorkbookRef = std::shared_ptr<TN_Workbook>;

// Word's units and view types as the export uses them.
enum : int32_t { N_wdCharacter = 1, N_wdStory = 6, N_wdMasterView = 5 };
// Word's break type of a page break.
constexpr int32_t N_wdPageBreak = 7;
// Excel's sheet type of a worksheet.
constexpr int32_t N_xlWorksheet = -4167;

// The character format of a range as the Word fragments carry it over
// (Font.Name, Size, Bold, Italic, Color).
struct TN_WordFont {
  std::string Name;
  float Size = 0;
  bool Bold = false, Italic = false;
  int32_t Color = 0;
};

// A span of a document's text, Start inclusive, End exclusive (characters).
class TN_WordRange {
public:
  virtual ~TN_WordRange() = default;
  virtual std::string Text() = 0;
  virtual void SetText(std::string_view Text) = 0;
  virtual int32_t Start() = 0;
  virtual int32_t End() = 0;
  virtual void SetRange(int32_t Start, int32_t End) = 0;
  // Extends (Extend) or moves the end to the end of the unit (6: story).
  virtual void EndOf(int32_t Unit, bool Extend) = 0;
  // Collapses to the start (Start) or to the end.
  virtual void Collapse(bool ToStart) = 0;
  // Collapses and moves Count units (1: characters) forward or back.
  virtual void Move(int32_t Unit, int32_t Count) = 0;
  // Find with Text, then Execute: on success the range becomes the match.
  virtual bool FindExecute(std::string_view Text) = 0;
  virtual void Select() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void PasteSpecial(int32_t IconIndex, bool Link) = 0;
  virtual void InsertFile(std::string_view FileName) = 0;
  virtual void InsertAfter(std::string_view Text) = 0;
  // The footnotes whose references lie in the range, their texts (0-based).
  virtual int32_t FootnoteCount() = 0;
  virtual std::string FootnoteText(int32_t Index) = 0;
  // The format of the range's first character; SetFont gives the whole
  // range the name, size, bold and italic, and the colour when WithColor.
  virtual TN_WordFont Font() = 0;
  virtual void SetFont(const TN_WordFont& F, bool WithColor) = 0;
  // A paragraph mark after the range (the range takes it in).
  virtual void InsertParagraphAfter() { N_OfficeUnsupported("InsertParagraphAfter"); }
  // Moves the start Count units (1: characters) forward or back.
  virtual void MoveStart(int32_t Unit, int32_t Count) { N_OfficeUnsupported("MoveStart"); }
  // A break of the type (7: page) in place of the range.
  virtual void InsertBreak(int32_t Type) { N_OfficeUnsupported("InsertBreak"); }

  // A backend without the operation raises this.
  [[noreturn]] static void N_OfficeUnsupported(const char* What) {
    throw p3::Exception(std::string("The office backend has no ") + What);
  }
};

// The look the Word table action gives a table: font size and name, rows
// alignment (1 centred) and breaking across pages, borders, the first row's
// text orientation (2 upward) and bold, the first column bold, the columns
// fitted to their contents.
struct TN_WordTableLook {
  float FontSize = 10;
  std::string FontName = "Arial";
  int32_t RowsAlignment = 1;
  bool AllowBreakAcrossPages = false;
  bool Borders = true;
  int32_t FirstRowOrientation = 2;
  bool FirstRowBold = true;
  bool FirstColumnBold = true;
  bool AutoFit = true;
};

// A text table of a document; cells by 1-based row and column.
class TN_WordTable {
public:
  virtual ~TN_WordTable() = default;
  virtual TN_WordRangeRef CellRange(int32_t Row, int32_t Col) = 0;
  virtual void SelectCell(int32_t Row, int32_t Col) = 0;
  virtual void Select() { TN_WordRange::N_OfficeUnsupported("Table.Select"); }
  virtual void SetLook(const TN_WordTableLook& Look) { TN_WordRange::N_OfficeUnsupported("Table look"); }
  virtual int32_t RowCount() = 0;
  virtual int32_t ColumnCount() = 0;
  // Rows First to Last as one range; pasting text of TAB-separated cells
  // and CR LF-separated rows fills their cells.
  virtual TN_WordRangeRef RowsRange(int32_t First, int32_t Last) = 0;
  // Count empty rows below Row (Rows(Row).Select, InsertRowsBelow).
  virtual void InsertRowsBelow(int32_t Row, int32_t Count) = 0;
  // Removes the columns (1-based), the table keeping its width. A word
  // processor without the step keeps them.
  virtual void DeleteColumns(const std::vector<int32_t>& Cols) {}
};

class TN_WordDoc {
public:
  virtual ~TN_WordDoc() = default;
  virtual std::string Name() = 0;
  virtual std::string FullName() = 0;
  virtual TN_WordRangeRef Content() = 0;
  virtual TN_WordRangeRef Range() = 0;
  // Bookmarks by 1-based index or by name; Add replaces one of that name.
  virtual int32_t BookmarkCount() = 0;
  virtual std::string BookmarkName(int32_t Index) = 0;
  virtual TN_WordRangeRef BookmarkRange(std::string_view Name) = 0;
  virtual void AddBookmark(std::string_view Name, const TN_WordRangeRef& Range) = 0;
  virtual void DeleteBookmark(std::string_view Name) = 0;
  // Tables of contents, 1-based.
  virtual int32_t TOCCount() = 0;
  virtual void UpdateTOC(int32_t Index) = 0;
  virtual void UpdateTOCPageNumbers(int32_t Index) = 0;
  // Document variables (Variables.Item(Name).Value).
  virtual std::string Variable(std::string_view Name) = 0;
  virtual void SetVariable(std::string_view Name, std::string_view Value) = 0;
  virtual void AddSubdocumentFromFile(std::string_view FileName) = 0;
  // The active window's view.
  virtual int32_t ViewType() = 0;
  virtual void SetViewType(int32_t Type) = 0;
  virtual bool ShowHiddenText() = 0;
  virtual void SetShowHiddenText(bool Show) = 0;
  // Text tables (1-based) and the first section's first header.
  virtual int32_t TableCount() = 0;
  virtual TN_WordTableRef Table(int32_t Index) = 0;
  virtual TN_WordRangeRef HeaderRange() = 0;
  virtual void SetFirstPageNumber(int32_t N) = 0;
  virtual bool Saved() = 0;
  virtual void SetSaved(bool Saved) = 0;
  virtual void SaveAs(std::string_view FileName) = 0;
  // SaveChanges 0: without saving.
  virtual void Close(int32_t SaveChanges) = 0;
  virtual void Activate() = 0;
  // Tables.Add: a table of Rows x Cols at the range.
  virtual TN_WordTableRef AddTable(const TN_WordRangeRef& Where, int32_t Rows, int32_t Cols) {
    TN_WordRange::N_OfficeUnsupported("Tables.Add");
  }
  // From the paragraph at character Position on, the pages have running
  // heads of their own: the document's header whose "(#Name#)" macros take
  // the values of the Name=Value lines. Nothing where the header has no
  // macro, or where the word processor has no such step.
  virtual void StartRunningHead(int32_t Position, const std::vector<std::string>& Values) {}
};

class TN_WordApp {
public:
  virtual ~TN_WordApp() = default;
  virtual bool Visible() = 0;
  virtual void SetVisible(bool Visible) = 0;
  virtual std::string Build() = 0;
  // Open documents, 1-based.
  virtual int32_t DocumentCount() = 0;
  virtual TN_WordDocRef Document(int32_t Index) = 0;
  // Documents.Open; Visible is passed only when HasVisible.
  virtual TN_WordDocRef OpenDocument(std::string_view FileName, bool HasVisible, bool Visible) = 0;
  // Documents.Add with the file as Template.
  virtual TN_WordDocRef AddDocument(std::string_view Template) = 0;
  virtual int32_t AddInCount() = 0;
  virtual std::string AddInName(int32_t Index) = 0;
  virtual void AddAddIn(std::string_view FileName) = 0;
  virtual TN_WordDocRef ActiveDocument() = 0;
  virtual TN_WordRangeRef SelectionRange() = 0;
  virtual void SelectionCollapse(bool ToStart) = 0;
  // Deletes Count characters before the selection (Count < 0) or after.
  virtual void SelectionDelete(int32_t Count) = 0;
  virtual void SelectionInsertRows(int32_t Count) = 0;
  virtual void Run(std::string_view Macro) = 0;
  virtual void Quit() = 0;
  // ActivePrinter and PrintOut(Background).
  virtual void SetActivePrinter(std::string_view Name) { TN_WordRange::N_OfficeUnsupported("ActivePrinter"); }
  virtual void PrintOut(int32_t Background) { TN_WordRange::N_OfficeUnsupported("PrintOut"); }
  // A new visible command bar with the caption and one button per built-in
  // face First..Last (style 1, the number as caption and face).
  virtual void AddFaceIdBar(std::string_view Caption, int32_t First, int32_t Last) {
    TN_WordRange::N_OfficeUnsupported("CommandBars.Add");
  }
};

class TN_ExcelRange {
public:
  virtual ~TN_ExcelRange() = default;
  virtual std::string Text() = 0;
  virtual void SetValue(std::string_view Value) = 0;
  virtual void SetDouble(double Value) = 0;
  virtual void Paste() = 0;
};

class TN_ExcelSheet {
public:
  virtual ~TN_ExcelSheet() = default;
  virtual std::string Name() = 0;
  virtual int32_t Type() = 0;
  virtual TN_ExcelRangeRef Cells(int32_t Row, int32_t Col) = 0;
  virtual void CopyUsedRange() = 0;
  virtual void CopyPicture() = 0;
  // Pastes the clipboard at Dest.
  virtual void Paste(const TN_ExcelRangeRef& Dest) = 0;
  // The name of the chart of the sheet's chart object I (1-based);
  // raises when there is none.
  virtual std::string ChartName(int32_t I) = 0;
};

class TN_Workbook {
public:
  virtual ~TN_Workbook() = default;
  virtual std::string Name() = 0;
  // Names, 1-based: Name, RefersTo and RefersToRange.
  virtual int32_t NameCount() = 0;
  virtual std::string NameName(int32_t Index) = 0;
  virtual std::string NameRefersTo(int32_t Index) = 0;
  virtual TN_ExcelRangeRef NameRange(int32_t Index) = 0;
  virtual TN_ExcelSheetRef Sheet(int32_t Index) = 0;
  virtual TN_ExcelSheetRef SheetByName(std::string_view Name) = 0;
  virtual TN_ExcelSheetRef ActiveSheet() = 0;
  virtual void SetSaved(bool Saved) = 0;
  virtual void SaveAs(std::string_view FileName) = 0;
  virtual void Close() = 0;
};

class TN_ExcelApp {
public:
  virtual ~TN_ExcelApp() = default;
  virtual bool Visible() = 0;
  virtual void SetVisible(bool Visible) = 0;
  virtual int32_t WorkbookCount() = 0;
  virtual TN_WorkbookRef Workbook(int32_t Index) = 0;
  virtual TN_WorkbookRef OpenWorkbook(std::string_view FileName) = 0;
  // Workbooks.Add with the file as Template; an empty name: no template.
  virtual TN_WorkbookRef AddWorkbook(std::string_view Template) = 0;
  virtual TN_ExcelSheetRef ActiveSheet() = 0;
  // The size of the user's current selection (Selection.Columns.Count and
  // Rows.Count); false when nothing is selected.
  virtual bool SelectionSize(int32_t& Cols, int32_t& Rows) { TN_WordRange::N_OfficeUnsupported("Selection"); }
  // As TN_WordApp::AddFaceIdBar.
  virtual void AddFaceIdBar(std::string_view Caption, int32_t First, int32_t Last) {
    TN_WordRange::N_OfficeUnsupported("CommandBars.Add");
  }
};
