// String matrices: cells of every mode, padding rows, spreadsheet text with
// line breaks inside cells, matrices from text and from files.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <string>
#include <utility>
#include <vector>

#include "base/table_text.h"
#include "temp_folders.h"

using namespace p3;

namespace {
using KMatrix = HeapLeakCheck;

using Rows = std::vector<std::vector<std::string>>;

Rows MatrixRows(const TN_ASArray& m) {
  Rows r;
  for (const TN_SArray& row : m) {
    r.emplace_back();
    for (const HString& c : row) r.back().push_back(c.str());
  }
  return r;
}

TStringList LinesOf(std::initializer_list<const char*> l) {
  TStringList s;
  for (const char* x : l) s.Add(x);
  return s;
}

using KFiles = TempTree;
}  // namespace

TEST_F(KMatrix, LinesToCells) {
  struct Case { int32_t mode; const char* line; std::vector<std::string> cells; int cut = -1; } cases[] = {
      // mode 0: ";" field delimiters, quoted cells
      {0, ";x;;y;", {"", "x", "", "y"}},
      {0, "\"a;b\";c", {"a;b", "c"}},
      {0, "\"say \"\"hi\"\"\";z", {"say \"hi\"", "z"}},
      {0, "a;b", {"a", "b"}},
      {0, ";", {""}},
      {0, ";;", {"", ""}},
      {0, "ab\"cd\";e", {"ab"}, K_rcQuoteInCell},  // a quote inside a plain cell ends the row
      {0, "\"a\"x;b", {"a"}, K_rcAfterQuoted},  // a character after the closing quote ends the row
      {0, "\"open;x", {"open;x"}, K_rcQuoteNotClosed},  // never closed: runs to the end
      {0, "\"\";q", {"", "q"}},
      {0, "a;\"b\"", {"a", "b"}},
      {0, "a;b\"", {"a", "b"}, K_rcQuoteInCell},
      {0, " a ; b ", {" a ", " b "}},
      {0, "\"a\"\"b", {"a\"b"}, K_rcQuoteNotClosed},  // doubled quotes in a cell never closed
      {0, "x;\"\"\"\"", {"x", "\""}},
      // mode 1: TAB, quoted cells as in mode 0
      {1, "a\tb\t\tc", {"a", "b", "", "c"}},
      {1, "\"x\ty\"\tz", {"x\ty", "z"}},
      {1, "\ta", {"", "a"}},
      // mode 2: spreadsheet quoting
      {2, "\"x\"\"y\"\tz", {"\"x\"y\"", "z"}},
      {2, "\"a\"", {"\"a\""}},             // a closed last cell keeps both quotes
      {2, "\"a\"\t", {"\"a\""}},
      {2, "\"ab", {"\"ab"}},               // never closed: only the opening quote
      {2, "\"a\"b\tc", {"\"a\"b", "c"}},   // not followed by TAB: plain text, quotes and all
      {2, "x\"y\"\tz", {"x\"y\"", "z"}},   // quotes inside a plain cell are characters
      {2, "\t\"q\"\t\t", {"", "\"q\"", ""}},
      {2, "a\t\"\"\"\"\tb", {"a", "\"\"\"", "b"}},
      {2, "\"a\"\"b", {"\"a\"b"}},        // never closed, a doubled quote inside
      // other modes: runs of blanks
      {3, "a  b   c", {"a", "b", "c"}},
      {3, "  a b  ", {"", "a", "b"}},
      {7, "\"x y\"  z", {"x y", "z"}},
      {-1, "one", {"one"}},
  };
  for (const Case& c : cases) {
    TN_ASArray m;
    std::vector<TK_RowCut> cuts;
    const TStringList lines = LinesOf({"", c.line});
    K_LoadStrMatrFromStrings(m, lines, c.mode, &cuts);
    Rows r = MatrixRows(m);
    ASSERT_EQ(r.size(), 2u) << c.mode << " " << c.line;
    r[1].resize(c.cells.size());  // padded to the longest row
    EXPECT_EQ(r[1], c.cells) << c.mode << " " << c.line;
    // The cell table gives the same cells and cuts; a cell whose text stands
    // in the line as it is points into the line (no copy): all but those
    // with doubled quotes.
    TK_CellTable t;
    std::vector<TK_RowCut> tableCuts;
    K_LoadCellTableFromStrings(t, lines, c.mode, &tableCuts);
    ASSERT_EQ(t.Rows(), 2);
    EXPECT_EQ(t.RowLength(0), int32_t(m[0].Length()));
    EXPECT_EQ(t.RowLength(1), int32_t(m[1].Length()));
    const std::string_view line = lines[1];
    for (int32_t k = 0; k < t.RowLength(1); ++k) {
      const std::string_view cell = t.Cell(1, k);
      EXPECT_EQ(cell, m[1][k].view()) << c.mode << " " << c.line << " cell " << k;
      const bool inLine = cell.empty() || (cell.data() >= line.data() && cell.data() + cell.size() <= line.data() + line.size());
      const bool undone = cell.find('"') != std::string_view::npos && line.find("\"\"") != std::string_view::npos;
      EXPECT_EQ(inLine, !undone) << c.mode << " " << c.line << " cell " << k;
    }
    EXPECT_EQ(t.Cell(1, t.RowLength(1)), "");
    ASSERT_EQ(tableCuts.size(), cuts.size());
    for (size_t k = 0; k < cuts.size(); ++k)
      EXPECT_TRUE(tableCuts[k].Line == cuts[k].Line && tableCuts[k].Cell == cuts[k].Cell && tableCuts[k].Kind == cuts[k].Kind);
    // a row a quote ended early is reported with its line and last cell
    if (c.cut < 0) {
      EXPECT_TRUE(cuts.empty()) << c.mode << " " << c.line;
    } else {
      ASSERT_EQ(cuts.size(), 1u) << c.mode << " " << c.line;
      EXPECT_EQ(cuts[0].Line, 1);
      EXPECT_EQ(cuts[0].Cell, int32_t(c.cells.size()) - 1);
      EXPECT_EQ(cuts[0].Kind, c.cut) << c.line;
    }
  }
}

// A plain cell ends at the first separator or quote wherever it stands in
// the line, among bytes of any value (those that differ from it in one bit
// too), and a cell runs to the line's end when neither comes.
TEST_F(KMatrix, PlainCellsEndAtTheFirstSeparatorOrQuote) {
  for (const int32_t mode : {0, 1}) {
    const char sep = mode == 0 ? ';' : '\t';
    for (const char fill : {'x', char(sep ^ 0x80), char(sep ^ 1), '\x80', '\xFF', char('"' ^ 0x80)}) {
      for (size_t p = 0; p <= 40; ++p) {
        const std::string a(p, fill), b(43 - p, fill);
        struct Case { std::string line; std::vector<std::string> cells; int cut; };
        const Case cases[] = {
            {a + sep + b, {a, b}, -1},
            // a separator at the very end adds no cell
            {a + sep + b + sep + a, a.empty() ? std::vector<std::string>{a, b} : std::vector<std::string>{a, b, a}, -1},
            {b + a, {b + a}, -1},
            {b + "\"" + a, {b}, K_rcQuoteInCell},
            {"q" + a + "\"" + sep + b, {"q" + a}, K_rcQuoteInCell},
        };
        for (const Case& c : cases) {
          const TStringList lines = LinesOf({c.line.c_str()});
          TK_CellTable t;
          std::vector<TK_RowCut> cuts;
          K_LoadCellTableFromStrings(t, lines, mode, &cuts);
          ASSERT_EQ(t.Rows(), 1);
          std::vector<std::string> cells;
          for (int32_t k = 0; k < t.RowLength(0); ++k) cells.emplace_back(t.Cell(0, k));
          EXPECT_EQ(cells, c.cells) << mode << " " << int(fill) << " " << p << " " << c.line;
          EXPECT_EQ(cuts.empty() ? -1 : int(cuts[0].Kind), c.cut) << mode << " " << p << " " << c.line;
        }
      }
    }
  }
}

// A table of some 600,000 cells (spans of 4.8 MB): the cells of every line
// read back, also from a copy and after a move. With ";" the room for the
// cells is taken at once; split at blanks the table grows into it from
// small sizes, its cells moved along.
TEST_F(KMatrix, LargeTablesKeepEveryCell) {
  struct Case { int32_t mode; char sep; } cases[] = {{0, ';'}, {3, ' '}};
  constexpr int kLines = 1200, kCells = 500;
  auto cellText = [](int i, int k) { return std::to_string(i) + "c" + std::to_string(k); };
  for (const Case& c : cases) {
    TStringList lines;
    for (int i = 0; i < kLines; ++i) {
      std::string line;
      for (int k = 0; k < kCells; ++k) line += (k ? std::string(1, c.sep) : std::string()) + cellText(i, k);
      lines.Add(line);
    }
    TK_CellTable t;
    K_LoadCellTableFromStrings(t, lines, c.mode);
    const TK_CellTable copy = t;
    const TK_CellTable moved = std::move(t);
    for (const TK_CellTable* x : {&copy, &moved}) {
      ASSERT_EQ(x->Rows(), kLines) << c.mode;
      int wrong = 0;
      for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(x->RowLength(i), kCells) << c.mode << " line " << i;
        for (int k = 0; k < kCells; ++k) wrong += x->Cell(i, k) != cellText(i, k);
      }
      EXPECT_EQ(wrong, 0) << c.mode;
    }
  }
}

TEST_F(KMatrix, RowsArePaddedToTheLongest) {
  TN_ASArray m;
  K_LoadStrMatrFromStrings(m, LinesOf({"a;b;c", "d", "", "e;f"}), 0);
  EXPECT_EQ(MatrixRows(m), (Rows{{"a", "b", "c"}, {"d", "", ""}, {"", "", ""}, {"e", "f", ""}}));
  K_LoadStrMatrFromStrings(m, TStringList(), 0);
  EXPECT_EQ(m.Length(), 0);
}

TEST_F(KMatrix, SetMatrWidth) {
  TN_ASArray m;
  K_LoadStrMatrFromStrings(m, LinesOf({"a;b", "c;d;e"}), 0);
  K_SetMatrWidth(m, 1);
  EXPECT_EQ(MatrixRows(m), (Rows{{"a"}, {"c"}}));
  K_SetMatrWidth(m, 3);
  EXPECT_EQ(MatrixRows(m), (Rows{{"a", "", ""}, {"c", "", ""}}));
  m[0].SetLength(2);
  K_SetMatrWidth(m, -1);  // the length of row 0
  EXPECT_EQ(MatrixRows(m), (Rows{{"a", ""}, {"c", ""}}));
  TN_ASArray empty;
  EXPECT_THROW(K_SetMatrWidth(empty, -1), ERangeError);
}

TEST(KSplitSpreadsheet, RowsAndCellsWithLineBreaks) {
  struct Case { const char* name; std::string text; std::vector<std::string> rows; } cases[] = {
      {"quoted cell with LF", "a\t\"b\nc\"\r\nd", {"a\tb\nc", "d"}},
      {"plain rows", "a\tb\r\nc\td\r\n", {"a\tb", "c\td"}},
      {"CR alone ends a row", "a\rb", {"a", "b"}},
      {"empty row inside", "a\r\n\r\nb", {"a", "", "b"}},
      {"doubled quote and tail", "\"x\"\"y\nz\"tail\tq", {"x\"y\nz\tq"}},
      {"unquoted cell with LF stays", "p\nq\tr", {"p\nq\tr"}},
      {"two cells with LF", "\"a\nb\"\t\"c\nd\"\tx", {"a\nb\tc\nd\tx"}},
      {"LF before CR is the last character", "\"a\n\r\nb", {"a\n", "b"}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.Add("old");
    K_SplitSpreadsheetText(l, c.text);
    ASSERT_EQ(l.Count(), int(c.rows.size())) << c.name;
    for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l[i], c.rows[size_t(i)]) << c.name;
  }
}

TEST_F(KMatrix, FromText) {
  TN_ASArray m;
  K_LoadStrMatrFromText(m, "n\t\"multi\nline\"\r\n\"q\"\"x\"\tz\r\n", 2);
  EXPECT_EQ(MatrixRows(m), (Rows{{"n", "multi\nline"}, {"\"q\"x\"", "z"}}));
  K_LoadStrMatrFromText(m, "a;b\nc\r\nd;e;f", 0);
  EXPECT_EQ(MatrixRows(m), (Rows{{"a", "b", ""}, {"c", "", ""}, {"d", "e", "f"}}));
}

TEST_F(KFiles, MatrixFromFile) {
  HeapStats before = HeapGetStats();
  {
    TN_ASArray m;
    K_LoadStrMatrFromStrings(m, LinesOf({"x"}), 0);
    EXPECT_FALSE(K_LoadStrMatrFromFile(m, Sys("missing.txt"), 0));
    EXPECT_EQ(m.Length(), 0);
    Write("t.txt", "a;b\r\nc\n");
    EXPECT_TRUE(K_LoadStrMatrFromFile(m, Sys("t.txt"), 0));
    EXPECT_EQ(MatrixRows(m), (Rows{{"a", "b"}, {"c", ""}}));
  }
  EXPECT_EQ(HeapGetStats().liveBlocks, before.liveBlocks);
}
