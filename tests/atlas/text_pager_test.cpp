// The text viewer's paging without the widget: a missing file, the last
// page, a line longer than a block, exact row positions in CR LF, LF and CR
// files scrolling down and back up, jumps, and a 1 GB sparse file opened at
// its end through a reader that counts its reads.
#include "atlas/text_pager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/temp_folders.h"

namespace {

// The disk reader, counting blocks and bytes.
struct PagerCountingReader : TK_TextFileReader {
  TK_DiskTextReader disk;
  int32_t reads = 0;
  int64_t bytes = 0;
  int32_t largest = 0;
  bool Exists(const std::string& name) override { return disk.Exists(name); }
  bool ReadBlock(const std::string& name, int64_t pos, int32_t count, std::string& buf, int64_t& size) override {
    const bool ok = disk.ReadBlock(name, pos, count, buf, size);
    if (count > 0) {
      ++reads;
      bytes += int64_t(buf.size());
      largest = std::max(largest, count);
    }
    return ok;
  }
};

// Lines of varied lengths (0 to 200 bytes), so that terminators fall on
// and across every block bound; the text joined with the terminator and
// the start of every line.
struct PagerLines {
  std::string text;
  std::vector<int64_t> starts;
  std::vector<std::string> lines;
};

PagerLines PagerMakeLines(const std::string& term, int32_t count) {
  PagerLines r;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t len = (i * 37) % 201;  // 0, 37, 74, ... 200, 36, ...
    std::string l;
    for (int32_t k = 0; k < len; ++k) l += char('a' + (i + k) % 26);
    if (i % 7 == 3) l.clear();  // empty lines as well
    r.starts.push_back(int64_t(r.text.size()));
    r.lines.push_back(l);
    r.text += l + term;
  }
  return r;
}

// Every row of the window holds the file's bytes at its position and the
// rows follow each other without a gap.
void PagerExpectExact(const TK_TextPager& p, const std::string& text) {
  const auto& w = p.Window();
  for (size_t i = 0; i < w.size(); ++i) {
    const TK_TextRow& r = w[i];
    ASSERT_LE(r.End(), int64_t(text.size()));
    EXPECT_EQ(text.substr(size_t(r.Start), r.Text.size()), r.Text) << "row at " << r.Start;
    const std::string term = text.substr(size_t(r.Start) + r.Text.size(), r.TermLen);
    EXPECT_EQ(term, r.TermLen == 2 ? "\r\n" : r.TermLen == 0 ? "" : r.TermCR ? "\r" : "\n") << "row at " << r.Start;
    if (i + 1 < w.size()) {
      EXPECT_EQ(r.End(), w[i + 1].Start);
    }
  }
  if (!w.empty()) {
    EXPECT_EQ(p.WindowStart(), w.front().Start);
    EXPECT_EQ(p.WindowEnd(), w.back().End());
  }
}

}  // namespace

struct TextPagerTest : TempTree {
  PagerCountingReader reader;
  std::vector<std::string> TopTexts(TK_TextPager& p) {
    std::vector<std::string> r;
    for (const TK_TextRow& row : p.Page()) r.push_back(row.Text);
    return r;
  }
};

TEST_F(TextPagerTest, AMissingFileIsRefusedAndChangesNothing) {
  Write("log.txt", "one\r\ntwo\r\n");
  TK_TextPager p(reader);
  p.SetPageLines(5);
  EXPECT_FALSE(p.OpenFile(Sys("none.txt"), 0));
  EXPECT_FALSE(p.Opened());
  EXPECT_TRUE(p.Page().empty());
  EXPECT_EQ(reader.reads, 0);
  ASSERT_TRUE(p.OpenFile(Sys("log.txt"), 0));
  EXPECT_EQ(TopTexts(p), (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(p.OpenFile(Sys("none.txt"), 1));
  EXPECT_EQ(p.FileName(), Sys("log.txt"));
  EXPECT_EQ(TopTexts(p), (std::vector<std::string>{"one", "two"}));
}

// Before a file is open, nothing is read whatever the page size.
TEST_F(TextPagerTest, NothingHappensBeforeAFileIsOpen) {
  TK_TextPager p(reader);
  p.SetPageLines(40);
  p.PageDown();
  p.MoveToEnd();
  EXPECT_TRUE(p.Page().empty());
  EXPECT_EQ(reader.reads, 0);
}

TEST_F(TextPagerTest, RelativePositionOneShowsTheLastPage) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  Write("log.txt", text);
  TK_TextPager p(reader);
  p.SetPageLines(10);
  ASSERT_TRUE(p.OpenFile(Sys("log.txt"), 1));
  const std::vector<std::string> page = TopTexts(p);
  ASSERT_EQ(page.size(), 10u);
  EXPECT_EQ(page.front(), "line 91");
  EXPECT_EQ(page.back(), "line 100");
  EXPECT_EQ(p.TopPos(), int64_t(text.find("line 91")));
  // a file shorter than a page shows from its start
  Write("short.txt", "a\nb\n");
  ASSERT_TRUE(p.OpenFile(Sys("short.txt"), 1));
  EXPECT_EQ(TopTexts(p), (std::vector<std::string>{"a", "b"}));
  // and halfway shows the line starting at or after the middle
  ASSERT_TRUE(p.OpenFile(Sys("log.txt"), 0.5));
  const int64_t mid = int64_t(text.size()) / 2;
  const int64_t next = int64_t(text.find("line ", size_t(mid)));
  EXPECT_EQ(p.Page().front().Start, next);
}

TEST_F(TextPagerTest, ALineLongerThanABlockIsCutAtBlockBounds) {
  const std::string longLine(300, 'x');
  const std::string text = "short\r\n" + longLine + "\r\nend\r\n";
  Write("long.txt", text);
  TK_TextPager p(reader);
  p.SetPageLines(10);
  ASSERT_TRUE(p.OpenFile(Sys("long.txt"), 0));
  const std::vector<TK_TextRow> page = p.Page();
  PagerExpectExact(p, text);
  ASSERT_EQ(page.size(), 4u);
  EXPECT_EQ(page[0].Text, "short");
  EXPECT_EQ(page[1].Text.size(), size_t(TK_TextPager::BlockSize));  // a whole block
  EXPECT_EQ(page[1].TermLen, 0);
  EXPECT_EQ(page[1].Text + page[2].Text, longLine);
  EXPECT_EQ(page[2].TermLen, 2);
  EXPECT_EQ(page[3].Text, "end");
  EXPECT_LE(reader.largest, TK_TextPager::BlockSize);
  // read backward from the end the line is cut at the bounds of those blocks
  ASSERT_TRUE(p.OpenFile(Sys("long.txt"), 1));
  const std::vector<TK_TextRow> back = p.Page();
  PagerExpectExact(p, text);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[1].Text + back[2].Text, longLine);
  for (const TK_TextRow& r : back) EXPECT_LE(r.Text.size(), size_t(TK_TextPager::BlockSize));
}

// A terminator split by a block bound is joined to its row: a CR ending a
// block takes the LF the next begins with, and a row cut at the bound takes
// the terminator that follows it; no empty row appears in between.
TEST_F(TextPagerTest, TerminatorsSplitByABlockBoundAreJoined) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
    bool sameBackward;  // every line with its terminator within a block: the same rows from the end
  };
  const std::string a250(250, 'a'), b255(255, 'b'), c256(256, 'c'), f254(254, 'f');
  const Case cases[] = {
      {"CR|LF after rows", "abc\r\n" + a250 + "\r\nend\r\n", {"abc", a250, "end"}, true},
      {"CR|LF after one row", b255 + "\r\nend", {b255, "end"}, false},
      {"cut|CR LF", c256 + "\r\nend", {c256, "end"}, false},
      {"cut|LF", c256 + "\nend", {c256, "end"}, false},
      {"cut|CR", c256 + "\rend", {c256, "end"}, false},
      {"CR CR|LF", f254 + "\r\r\ng", {f254, "", "g"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("t.txt", c.text);
    TK_TextPager p(reader);
    p.SetPageLines(10);
    ASSERT_TRUE(p.OpenFile(Sys("t.txt"), 0));
    std::vector<std::string> rows = TopTexts(p);
    EXPECT_EQ(rows, c.rows);
    PagerExpectExact(p, c.text);
    ASSERT_TRUE(p.OpenFile(Sys("t.txt"), 1));
    rows = TopTexts(p);
    PagerExpectExact(p, c.text);
    if (c.sameBackward) {
      EXPECT_EQ(rows, c.rows);
    }
  }
}

// In files with CR LF, LF and CR line ends every line's start is exact
// scrolling down line by line to the end and back up to the start, and by
// pages; the window stays a few pages long.
TEST_F(TextPagerTest, LineStartsAreExactScrollingDownAndUp) {
  struct Case {
    const char* name;
    std::string term;
  };
  const Case cases[] = {{"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PagerLines f = PagerMakeLines(c.term, 300);
    Write(std::string(c.name) + ".txt", f.text);
    TK_TextPager p(reader);
    const int32_t page = 7;
    p.SetPageLines(page);
    ASSERT_TRUE(p.OpenFile(Sys(std::string(c.name) + ".txt"), 0));
    const int32_t lastTop = int32_t(f.starts.size()) - page;
    for (int32_t i = 0; i <= lastTop + 2; ++i) {  // two more: the last page stays
      const std::vector<TK_TextRow> rows = p.Page();
      const int32_t want = std::min(i, lastTop);
      ASSERT_EQ(rows.size(), size_t(page));
      ASSERT_EQ(rows.front().Start, f.starts[size_t(want)]) << "down " << i;
      ASSERT_EQ(rows.front().Text, f.lines[size_t(want)]);
      ASSERT_EQ(rows.back().Start, f.starts[size_t(want + page - 1)]);
      PagerExpectExact(p, f.text);
      ASSERT_LE(p.Window().size(), size_t(4 * page + 32));
      p.LineDown();
    }
    for (int32_t i = lastTop; i >= -2; --i) {
      p.LineUp();
      const std::vector<TK_TextRow> rows = p.Page();
      const int32_t want = std::max(i, 0);
      ASSERT_EQ(rows.front().Start, f.starts[size_t(want)]) << "up " << i;
      ASSERT_EQ(rows.front().Text, f.lines[size_t(want)]);
      PagerExpectExact(p, f.text);
      ASSERT_LE(p.Window().size(), size_t(4 * page + 32));
    }
    // from the end, by pages (one row of the last page kept)
    p.MoveToEnd();
    EXPECT_EQ(p.Page().front().Start, f.starts[size_t(lastTop)]);
    for (int32_t top = lastTop - (page - 1); top >= 0; top -= page - 1) {
      p.PageUp();
      ASSERT_EQ(p.Page().front().Start, f.starts[size_t(top)]) << "page up to " << top;
      PagerExpectExact(p, f.text);
    }
    p.MoveToStart();
    EXPECT_EQ(p.Page().front().Start, 0);
    for (int32_t top = page - 1; top <= lastTop; top += page - 1) {
      p.PageDown();
      ASSERT_EQ(p.Page().front().Start, f.starts[size_t(top)]) << "page down to " << top;
    }
  }
}

// A jump outside the window shows the line starting at or after the
// position (whatever byte it lands on: in a line, on a CR, between CR and
// LF); inside the window the line holding it.
TEST_F(TextPagerTest, JumpsLandOnLineStarts) {
  for (const std::string term : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(term.size() == 2 ? "crlf" : term == "\n" ? "lf" : "cr");
    const PagerLines f = PagerMakeLines(term, 200);
    Write("j.txt", f.text);
    TK_TextPager p(reader);
    const int32_t page = 5;
    p.SetPageLines(page);
    ASSERT_TRUE(p.OpenFile(Sys("j.txt"), 0));
    p.Page();
    const int64_t lastTopStart = f.starts[f.starts.size() - size_t(page)];
    for (int64_t pos = 1000; pos < int64_t(f.text.size()); pos += 977) {
      p.MoveToStart();
      p.Page();
      p.MoveTo(pos);  // far outside the first page's window
      const std::vector<TK_TextRow> rows = p.Page();
      int64_t want = int64_t(f.text.size());
      for (int64_t s : f.starts)
        if (s >= pos) {
          want = s;
          break;
        }
      if (want > lastTopStart) want = lastTopStart;
      ASSERT_EQ(rows.front().Start, want) << "jump to " << pos;
      PagerExpectExact(p, f.text);
      // inside the window now: the row holding a position one byte on
      // (while a page still follows that row)
      const size_t at = size_t(std::find(f.starts.begin(), f.starts.end(), rows[2].Start) - f.starts.begin());
      if (at + size_t(page) + 1 >= f.starts.size()) continue;
      p.MoveTo(rows[2].Start + 1);
      ASSERT_EQ(p.Page().front().Start, rows[2].Text.empty() && rows[2].TermLen == 1 ? rows[3].Start : rows[2].Start);
    }
  }
}

// Opening a 1 GB sparse file at its end reads the few blocks of its last
// page and never the start; without any line end the page is cut into
// blocks, one read each.
TEST_F(TextPagerTest, AHugeSparseFileOpensAtItsEndReadingAFewBlocks) {
  const int64_t gb = int64_t(1) << 30;
  std::string tail;
  for (int i = 0; i < 40; ++i) tail += "entry " + std::to_string(i) + "\r\n";
  for (const bool withTail : {true, false}) {
    SCOPED_TRACE(withTail ? "lines at the end" : "no line end");
    const std::string name = withTail ? "big.log" : "zeros.log";
    const int fd = ::open(Os(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(gb)), 0);
    if (withTail) {
      ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(gb - int64_t(tail.size()))), ssize_t(tail.size()));
    }
    ::close(fd);
    reader = PagerCountingReader();
    TK_TextPager p(reader);
    const int32_t page = 12;
    p.SetPageLines(page);
    ASSERT_TRUE(p.OpenFile(Sys(name), 1));
    const std::vector<TK_TextRow> rows = p.Page();
    EXPECT_EQ(p.FileSize(), gb);
    ASSERT_EQ(rows.size(), size_t(page));
    if (withTail) {
      EXPECT_EQ(rows.back().Text, "entry 39");
      EXPECT_EQ(rows.front().Text, "entry 28");
      EXPECT_LE(reader.reads, 3);
    } else {
      EXPECT_EQ(rows.front().Start, gb - int64_t(page) * TK_TextPager::BlockSize);
      EXPECT_LE(reader.reads, page + 1);
    }
    EXPECT_LE(reader.largest, TK_TextPager::BlockSize);
    EXPECT_LE(reader.bytes, int64_t(page + 1) * TK_TextPager::BlockSize);
    EXPECT_EQ(rows.back().End(), gb);
    std::filesystem::remove(Os(name));
  }
}

TEST(TextPagerLines, PageLinesRoundHalvesToEven) {
  struct Case {
    int32_t height, font, lines;
  };
  const Case cases[] = {
      {0, 13, 1},    // (0 + 16) / 16
      {200, -13, 14},  // 216 / 16 = 13.5 -> 14
      {184, 13, 12},   // 200 / 16 = 12.5 -> 12
      {-100, 13, 1},   // never below one
  };
  for (const Case& c : cases) EXPECT_EQ(K_TextViewPageLines(c.height, c.font), c.lines) << c.height;
}
