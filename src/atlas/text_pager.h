// The paging of a text file of any size for the text-file viewer: a window
// of rows around the shown page, read from the file in blocks of 256 bytes
// forward or backward as the view moves, with the byte position of every
// row's start. A row is a line of the file, or a piece of a line longer than
// a block (cut at a block bound). A line ends with what the file holds:
// CR LF, LF or CR, so a row's start plus its text plus its terminator is the
// next row's start in every file. The file is opened for each block and
// closed again; the reader is an interface, so tests count what is read.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Reads blocks of a file: each call opens it read-only, takes its size,
// reads and closes it again.
class TK_TextFileReader {
public:
  virtual ~TK_TextFileReader() = default;
  virtual bool Exists(const std::string& FileName) = 0;
  // Up to Count bytes at Pos into Buf (fewer at the file end); Size gets the
  // file's size. False when the file cannot be opened.
  virtual bool ReadBlock(const std::string& FileName, int64_t Pos, int32_t Count, std::string& Buf,
                         int64_t& Size) = 0;
};

// The reader of files on disk (system paths).
class TK_DiskTextReader : public TK_TextFileReader {
public:
  bool Exists(const std::string& FileName) override;
  bool ReadBlock(const std::string& FileName, int64_t Pos, int32_t Count, std::string& Buf, int64_t& Size) override;
};

struct TK_TextRow {
  std::string Text;     // bytes of the row, without its terminator
  int64_t Start = 0;    // byte position of its first byte
  uint8_t TermLen = 0;  // 0 (cut at a block bound, or the file's last line), 1 (LF or CR), 2 (CR LF)
  bool TermCR = false;  // the terminator begins with CR
  int64_t End() const { return Start + int64_t(Text.size()) + TermLen; }
};

class TK_TextPager {
public:
  static constexpr int32_t BlockSize = 256;

  explicit TK_TextPager(TK_TextFileReader& AReader) : reader_(AReader) {}

  // False (nothing changed) when the file does not exist; else the window is
  // emptied and the view moves to floor(size * RelPos) (0 start, 1 end).
  bool OpenFile(const std::string& AFileName, double RelPos);
  bool Opened() const { return opened_; }
  const std::string& FileName() const { return fileName_; }
  // The file's size at the last access.
  int64_t FileSize() const { return size_; }

  // Rows a page shows (at least 1).
  void SetPageLines(int32_t N);
  int32_t PageLines() const { return pageLines_; }

  // Moves by rows (negative: up); the next Page resolves the top row.
  void MoveRows(int32_t Delta);
  void LineUp() { MoveRows(-1); }
  void LineDown() { MoveRows(1); }
  // One page less one row.
  void PageUp() { MoveRows(-PageStep()); }
  void PageDown() { MoveRows(PageStep()); }
  // To a byte position: outside the window the window restarts there (at
  // the file end the last page is read backward); inside it the row
  // holding the position becomes the top (the window's end: its last page).
  void MoveTo(int64_t Pos);
  void MoveToStart() { MoveTo(0); }
  void MoveToEnd() { MoveTo(size_); }

  // Reads what the page needs and gives its rows (fewer when the file has
  // fewer); empty before a file is opened.
  std::vector<TK_TextRow> Page();
  // Byte position of the first shown row (after Page), 0 without rows.
  int64_t TopPos() const;

  // The window, for tests and the display.
  const std::deque<TK_TextRow>& Window() const { return rows_; }
  int64_t WindowStart() const { return ws_; }
  int64_t WindowEnd() const { return we_; }
  int32_t TopLine() const { return top_; }

private:
  int32_t PageStep() const { return pageLines_ > 1 ? pageLines_ - 1 : 1; }
  // Reads blocks at the window's end while rows are wanted; rows added.
  int32_t ReadForward(int32_t Wanted);
  // Reads blocks before the window's start while rows are wanted; the
  // change in the row count (rows above the old first row).
  int32_t ReadBackward(int32_t Wanted);
  // Makes the top row and a page after it available.
  void MakePageAvailable();
  // Keeps at most a few pages around the top row.
  void Trim();
  bool Read(int64_t Pos, int32_t Count, std::string& Buf);
  void Clear(int64_t Pos);

  TK_TextFileReader& reader_;
  std::string fileName_;
  bool opened_ = false;
  int64_t size_ = 0;
  int32_t pageLines_ = 1;
  std::deque<TK_TextRow> rows_;
  int64_t ws_ = 0, we_ = 0;  // window start; position after its last row
  int32_t top_ = 0;
  // The window restarted at a position not known to begin a row.
  bool align_ = false;
};

// Rows of a page in a memo of the client height with the font height:
// (height + h) / h with h = |font height| + 3, rounded to the nearest
// integer (ties to even); at least 1.
int32_t K_TextViewPageLines(int32_t ClientHeight, int32_t FontHeight);
