// String matrices: table file reading, row filters, the delimited, aligned
// and tab forms (round-tripped through their readers).
#include "base/string_matrices.h"
#include "hooks_scope.h"
#include "platform/hooks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/table_text.h"
#include "platform/heap.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "resource_bound.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each row gets its own length, so ragged rows and rows without cells reach the tested routines as
// written; several tests depend on that.
TN_ASArray Matr(const Rows& rows) {
  TN_ASArray m;
  m.SetLength(int64_t(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    m[int64_t(r)].SetLength(int64_t(rows[r].size()));
    for (size_t k = 0; k < rows[r].size(); ++k) m[int64_t(r)][int64_t(k)] = p3::HString(rows[r][k]);
  }
  return m;
}
// Copies the cells row by row without evening out the lengths, so a comparison also catches wrong
// padding.
Rows ToRows(const TN_ASArray& m) {
  Rows rows;
  for (const TN_SArray& row : m) {
    rows.emplace_back();
    for (const p3::HString& c : row) rows.back().push_back(c.str());
  }
  return rows;
}
std::vector<std::string> Items(const p3::TStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

// Gives each test an empty folder of its own, named after the process and the test so that
// parallel runs don't meet, and checks that the test leaves as many live heap blocks as it found.
class StrMatrTest : public ::testing::Test {
protected:
  void SetUp() override {
    live_ = p3::HeapGetStats().liveBlocks;
    dir_ = fs::temp_directory_path() / ("p3_strmatr_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process number would otherwise bring in old
    // files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    // The locals of the test body are destroyed by now, so a higher count means blocks that
    // nothing released.
    EXPECT_EQ(p3::HeapGetStats().liveBlocks, live_) << "heap blocks leaked";
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  void Write(const std::string& p, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before a loader opens it.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
  fs::path dir_;
  size_t live_ = 0;
};

TEST_F(StrMatrTest, TableFileBetweenMarkers) {
  const std::string f = Path("table.txt");
  Write(f, "head\r\n#begin\r\n\r\na b \"c d\"\r\n* comment line\r\n#end\r\nmore text\r\n");
  // The old row must vanish: loading replaces the matrix instead of adding to it.
  TN_ASArray m = Matr({{"stale"}});
  EXPECT_EQ(N_LoadStrMatrFromFile(m, f, "#begin", "#end"), 0);
  // "head" stands before the begin marker and "more text" after the end marker, so neither is
  // read. The blank line gives no row, and the quoted "c d" stays one cell.
  EXPECT_EQ(ToRows(m), (Rows{{"a", "b", "c d"}, {"*", "comment", "line"}}));
  N_RemoveMatchingRows(m, "*", "", "");
  EXPECT_EQ(ToRows(m), (Rows{{"a", "b", "c d"}}));

  struct Case { std::string text, begin, end; Rows want; } cases[] = {
      {"x\n1\n1 2 3\n  \t \n1 2\n", "", "", {{"x", "", ""}, {"1", "", ""}, {"1", "2", "3"}, {"1", "2", ""}}},
      {"a\nb\n", "#none", "", {}},                                  // begin marker never found
      {"#beginning\nv w\n#endless\nz\n", "#begin", "#end", {{"v", "w"}}},  // markers match line starts
      {"a \"\" b\n", "", "", {{"a", "", "b"}}},                      // an empty quoted cell
      {"\"open cell\n", "", "", {{"open cell"}}},                    // a quote never closed
      {"lf\nand\rcr\r\nlines", "", "", {{"lf"}, {"and"}, {"cr"}, {"lines"}}},
  };
  // The file and the matrix are reused, so each case also shows that nothing of the one before
  // remains. In the first case the line of blanks is dropped and the four others are padded to
  // three cells, the length of the longest.
  for (const auto& c : cases) {
    Write(f, c.text);
    EXPECT_EQ(N_LoadStrMatrFromFile(m, f, c.begin, c.end), 0) << c.text;
    EXPECT_EQ(ToRows(m), c.want) << c.text;
  }
}

TEST_F(StrMatrTest, MissingTableFileWarns) {
  // Declared before the hook scope, because the hook holds a reference to it and locals are
  // destroyed in reverse order.
  std::vector<std::string> log;
  p3test::HooksScope old(p3::SetMessageLogHooks,
                         p3::TMessageLogHooks{[&](const std::string& line) { log.push_back(line); }});
  TN_ASArray m = Matr({{"x"}});
  // A missing file is reported by the result -1 and a warning, not by an exception, and the matrix
  // is emptied.
  EXPECT_EQ(N_LoadStrMatrFromFile(m, Path("none.txt"), "", ""), -1);
  EXPECT_EQ(m.Length(), 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Warning:  Error: File  \"" + Path("none.txt") + "\"  is absent."), std::string::npos) << log[0];
}

// A 240 KB table text (one line of 40,000 cells, 30,000 short lines) would
// pad to 1.2 billion cells: both table loaders and both padding routines
// refuse it before allocating, within a few seconds and 64 MB.
TEST_F(StrMatrTest, PaddingBeyondWhatTheTextHoldsIsRefused) {
  std::string text(40000, ';');
  text += "\r\n";
  for (int i = 0; i < 30000; ++i) text += "a\r\n";
  const std::string semi = Path("semi.txt");
  Write(semi, text);
  // The same shape for the reader that splits at blanks: one line of 40,000 cells, then 30,000
  // lines of one cell.
  std::string blanks;
  for (int i = 0; i < 40000; ++i) blanks += "x ";
  blanks += "\r\n";
  for (int i = 0; i < 30000; ++i) blanks += "a\r\n";
  const std::string words = Path("words.txt");
  Write(words, blanks);
  {
    // Created after the files are written, so that only the two loads are measured.
    p3test::ResourceBound rb;
    TN_ASArray m;
    EXPECT_THROW(K_LoadStrMatrFromFile(m, semi, 0), TK_MatrSizeError);
    EXPECT_THROW(N_LoadStrMatrFromFile(m, words, "", ""), TK_MatrSizeError);
    EXPECT_WITHIN_BOUNDS_OF(rb, 5.0);  // measured 0.5 s in the instrumented build
  }
  // The rule itself: refused only beyond both 2^24 cells and four times the
  // cells given; a refused padding leaves the matrix as it was.
  struct Case { int64_t rows, width, cells; bool refused; } cases[] = {
      {4096, 4096, 16, false},          // exactly 2^24 cells
      {4097, 4096, 16, true},
      {8192, 4096, 8192 * 1024, false}, // four times the cells given
      {8192, 4096, 8192 * 1024 - 1, true},
  };
  // 4096 x 4096 is 16,777,216, just 2^24, and passes; one more row exceeds both that and 4 x 16
  // cells. 8192 x 4096 is 33,554,432, which is four times 8,388,608 cells: with that many given it
  // passes, with one fewer the limit is 33,554,428 and it is refused.
  for (const Case& c : cases) {
    if (c.refused) EXPECT_THROW(K_CheckMatrPadding(c.rows, c.width, c.cells), TK_MatrSizeError) << c.rows;
    else EXPECT_NO_THROW(K_CheckMatrPadding(c.rows, c.width, c.cells)) << c.rows;
  }
  // One row of 5,000 cells and 4,999 empty rows: padding would make 25 million cells, above 2^24
  // and far above four times the 5,000 given.
  TN_ASArray m;
  m.SetLength(5000);
  m[0].SetLength(5000);
  p3test::ResourceBound rb;
  EXPECT_THROW(N_SetStrMatrRowsLength(m, 0), TK_MatrSizeError);
  EXPECT_THROW(K_SetMatrWidth(m, 0), TK_MatrSizeError);
  EXPECT_THROW(K_SetMatrWidth(m, -1), TK_MatrSizeError);
  EXPECT_WITHIN_BOUNDS(rb);
  // A refusal has to come before the first row is resized; otherwise the matrix would be left half
  // padded.
  EXPECT_EQ(m[0].Length(), 5000);
  EXPECT_EQ(m[1].Length(), 0);
  N_SetStrMatrRowsLength(m, 2);  // shrinking and modest padding still work
  EXPECT_EQ(m[4999].Length(), 2);
}

// Opening a FIFO for reading normally waits for a writer, and none comes here; /dev/zero never
// ends. Both loaders must therefore find out that the file is not a regular one before they wait
// or read.
TEST_F(StrMatrTest, NonRegularTableFilesAreRefused) {
  const std::string fifo = Path("fifo.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    p3test::ResourceBound rb;
    TN_ASArray m;
    EXPECT_THROW(N_LoadStrMatrFromFile(m, path, "", ""), p3::EFOpenError) << path;
    EXPECT_THROW(K_LoadStrMatrFromFile(m, path, 0), p3::EFOpenError) << path;
    EXPECT_WITHIN_BOUNDS(rb);
  }
}

// The first cell alone decides. A row goes if that cell starts with one of the prefixes; an empty
// second or third prefix matches only an empty cell, so "*" with two empty ones also removes the
// row {""}. With an empty first prefix the other two are not applied.
TEST_F(StrMatrTest, RemoveMatchingRowsRule) {
  const Rows rows = {{"*c"}, {""}, {"#h"}, {"!x"}, {"keep"}, {"*"}, {"ke"}};
  struct Case { const char *p1, *p2, *p3; std::vector<std::string> kept; } cases[] = {
      {"*", "", "", {"#h", "!x", "keep", "ke"}},
      {"", "*", "#", {"*c", "#h", "!x", "keep", "*", "ke"}},  // empty first prefix: only empty cells
      {"*", "#", "!", {"", "keep", "ke"}},                    // all three given: empty cells stay
      {"*", "#", "", {"!x", "keep", "ke"}},
      {"ke", "x", "y", {"*c", "", "#h", "!x", "*"}},         // prefixes are exact and case-sensitive
      {"KE", "x", "y", {"*c", "", "#h", "!x", "keep", "*", "ke"}},
  };
  for (const auto& c : cases) {
    TN_ASArray m = Matr(rows);
    N_RemoveMatchingRows(m, c.p1, c.p2, c.p3);
    std::vector<std::string> kept;
    for (const auto& r : ToRows(m)) kept.push_back(r[0]);
    EXPECT_EQ(kept, c.kept) << c.p1 << "|" << c.p2 << "|" << c.p3;
  }
  // A row without cells has no first cell to compare, which raises an error instead of keeping or
  // dropping the row.
  TN_ASArray bad = Matr({{"a"}, {}});
  EXPECT_THROW(N_RemoveMatchingRows(bad, "*", "", ""), p3::ERangeError);
}

// A positive length is taken as it is, 0 means the longest row and -1 the length of row 0. Rows of
// 2 and 5 cells thus become 5 and 5 with 0, but 2 and 2 with -1, which cuts three cells off.
TEST_F(StrMatrTest, RowsLength) {
  struct Case { Rows rows; int len; std::vector<size_t> want; } cases[] = {
      {{{"a", "b"}, {"1", "2", "3", "4", "5"}}, -1, {2, 2}},
      {{{"a", "b"}, {"1", "2", "3", "4", "5"}}, 0, {5, 5}},
      {{{"a", "b"}, {"1", "2", "3", "4", "5"}}, 3, {3, 3}},
      {{{"a"}, {"1", "2", "3"}, {"x", "y"}}, 0, {3, 3, 3}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    TN_ASArray m = Matr(c.rows);
    N_SetStrMatrRowsLength(m, c.len);
    Rows got = ToRows(m);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t r = 0; r < got.size(); ++r) {
      EXPECT_EQ(got[r].size(), c.want[r]);
      for (size_t k = 0; k < got[r].size(); ++k)
        EXPECT_EQ(got[r][k], k < c.rows[r].size() ? c.rows[r][k] : "") << "kept cells stay, new ones are empty";
    }
  }
}

// A cell is quoted if it holds the delimiter, ";", a quote, LF or CR, and quotes inside are
// doubled. Blanks alone don't cause quoting, nor does a TAB when the delimiter is ";". The
// delimiter follows the cell even if the cell is empty.
TEST_F(StrMatrTest, CellQuoting) {
  struct Case { std::string cell; char delim; std::string want; } cases[] = {
      {"plain", ';', "plain;"},
      {"a;b", ';', "\"a;b\";"},
      {"say \"hi\"", ';', "\"say \"\"hi\"\"\";"},
      {"two\nlines", ';', "\"two\nlines\";"},
      {"a;b", '\t', "\"a;b\"\t"},           // ";" is quoted whatever the delimiter
      {"a\tb", '\t', "\"a\tb\"\t"},         // the delimiter itself
      {"a\rb", '\t', "\"a\rb\"\t"},         // a lone CR
      {"a\tb", ';', "a\tb;"},
      {"", ';', ";"},
      {"with blank", '\t', "with blank\t"},
  };
  for (const auto& c : cases) {
    // The earlier text must be overwritten, not extended.
    std::string got = "stale";
    N_CellWithDelim(c.cell, c.delim, got);
    EXPECT_EQ(got, c.want) << c.cell;
  }
  p3::TStringList list;
  // In a whole line the delimiter after the last cell is missing, and a row without cells still
  // gives an empty line, so lines and rows keep matching.
  N_StrMatrToStrings(Matr({{"x;y", "z"}, {}, {"1", "", "3"}}), list, 0);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"\"x;y\";z", "", "1;;3"}));
}

// A column is as wide as its widest cell after quoting, plus one blank in modes 2 and 3 or three
// in mode 4; the last column gets one blank more. In the first case widths 3 and 2 give fields of
// 4 and 4, in mode 4 fields of 6 and 6.
TEST_F(StrMatrTest, AlignedColumns) {
  struct Case { Rows rows; int mode; std::vector<std::string> want; } cases[] = {
      {{{"a", "bb"}, {"ccc", "d"}}, 2, {"a   bb  ", "ccc d   "}},
      {{{"a", "bb"}, {"ccc", "d"}}, 4, {"a     bb    ", "ccc   d     "}},
      {{{"a b", "x"}, {"q\"", "yy"}}, 3, {"\"a b\" x   ", "\"q\"\"\" yy  "}},
      {{{"k", "v"}, {"long", "v", "ignored"}}, 2, {"k    v  ", "long v  "}},
      {{{"c\rr", "z"}}, 2, {"cr z  "}},  // CR removed after placing
      {{}, 2, {}},
  };
  for (const auto& c : cases) {
    p3::TStringList list;
    // Shows that the lines are added behind those already in the list.
    list.Add("before");
    N_StrMatrToStrings(Matr(c.rows), list, c.mode);
    std::vector<std::string> want = {"before"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(Items(list), want) << "mode " << c.mode;
  }
  p3::TStringList list;
  // Row 0 sets the number of columns: cells beyond it are ignored, as in the table above, but a
  // row with fewer raises an error.
  TN_ASArray shortRow = Matr({{"a", "b"}, {"c"}});
  EXPECT_THROW(N_StrMatrToAlignedStrings(shortRow, list, 1), p3::ERangeError);
}

// Every writing mode read back by the reader made for it: the delimited
// forms by the delimited-text reader, the aligned forms by the table file
// reader.
TEST_F(StrMatrTest, EveryModeRoundTripsThroughItsReader) {
  // All rows have four cells because the reader pads to the longest row; uneven rows would not
  // come back equal.
  const Rows delimRows = {{"plain", "a;b", "say \"hi\"", "tab\there"},
                          {"cr\rin", "", "x", "last"},
                          {"1", "2", "3", "4"}};
  for (int mode : {0, 1}) {
    p3::TStringList list;
    N_StrMatrToStrings(Matr(delimRows), list, mode);
    TN_ASArray back;
    K_LoadStrMatrFromStrings(back, list, mode);
    EXPECT_EQ(ToRows(back), delimRows) << "mode " << mode;

    // And through a file, for cells without line breaks.
    const Rows fileRows = {{"a;b", "c"}, {"d\te", "f \"g\""}};
    const std::string f = Path("delim.txt");
    N_SaveStrMatrToFile(Matr(fileRows), f, mode);
    p3::TStringList lines;
    lines.LoadFromFile(f);
    K_LoadStrMatrFromStrings(back, lines, mode);
    EXPECT_EQ(ToRows(back), fileRows) << "file, mode " << mode;
  }
  // Cells with blanks are the point here: the table file reader splits at blanks, so they survive
  // only because the writer quotes them.
  const Rows alignedRows = {{"code", "name with blanks", "x"}, {"12", "B", "long third cell"}, {"7", "C", "z"}};
  for (int mode : {2, 3, 4}) {
    const std::string f = Path("aligned.txt");
    N_SaveStrMatrToFile(Matr(alignedRows), f, mode);
    TN_ASArray back;
    ASSERT_EQ(N_LoadStrMatrFromFile(back, f, "", ""), 0);
    EXPECT_EQ(ToRows(back), alignedRows) << "mode " << mode;
  }
  // Tab text: read back as spreadsheet text.
  std::string text;
  const Rows tabRows = {{"a", "b c"}, {"d", ""}};
  N_StrMatrToTabText(Matr(tabRows), text);
  // Every row ends with CR LF, the last one too, and the empty last cell of "d" still leaves its
  // TAB.
  EXPECT_EQ(text, "a\tb c\r\nd\t\r\n");
  p3::TStringList lines;
  lines.SetText(text);
  TN_ASArray back;
  K_LoadStrMatrFromStrings(back, lines, 2);
  // A TAB at the end of a line adds no cell on reading, so "d" gets its empty second cell back
  // only by padding.
  K_SetMatrWidth(back, 2);
  EXPECT_EQ(ToRows(back), tabRows);
  // Unlike the delimited form, tab text has no line for a row without cells and raises an error.
  TN_ASArray empty = Matr({{"x"}, {}});
  EXPECT_THROW(N_StrMatrToTabText(empty, text), p3::ERangeError);
}

}  // namespace
