// Rows are cut from each block as the file holds them: LF, CR LF and CR end
// a line; text reaching the block's end without a terminator is a row cut
// at the block bound. A terminator split by a block bound is joined again:
// forward, a CR that ended a block takes the LF the next block begins with,
// and a row cut at the bound takes the terminator the next block begins
// with; backward the same with the window's first row. Blocks are read at
// the window's ends, so a row's position is always known exactly.
#include "atlas/text_pager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/files.h"

// ---- the disk reader ----

bool TK_DiskTextReader::Exists(const std::string& FileName) { return p3::FileExists(FileName); }

bool TK_DiskTextReader::ReadBlock(const std::string& FileName, int64_t Pos, int32_t Count, std::string& Buf,
                                  int64_t& Size) {
  Buf.clear();
  const std::string os = p3::OsPath(FileName);
  const int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  Size = int64_t(st.st_size);
  if (Pos >= 0 && Count > 0 && Pos < Size) {
    Buf.resize(size_t(std::min<int64_t>(Count, Size - Pos)));
    size_t got = 0;
    while (got < Buf.size()) {
      const ssize_t r = ::pread(fd, Buf.data() + got, Buf.size() - got, off_t(Pos + int64_t(got)));
      if (r <= 0) break;
      got += size_t(r);
    }
    Buf.resize(got);
  }
  ::close(fd);
  return true;
}

// ---- rows of a block ----

namespace {

// The rows of Blk from offset From; Base is the block's file position.
void PagerCutRows(const std::string& Blk, size_t From, int64_t Base, std::vector<TK_TextRow>& Out) {
  Out.clear();
  size_t pos = From;
  while (pos < Blk.size()) {
    size_t j = pos;
    while (j < Blk.size() && Blk[j] != '\n' && Blk[j] != '\r') ++j;
    TK_TextRow r;
    r.Start = Base + int64_t(pos);
    r.Text.assign(Blk, pos, j - pos);
    if (j == Blk.size()) {
      Out.push_back(std::move(r));
      break;
    }
    if (Blk[j] == '\n') {
      r.TermLen = 1;
    } else {
      r.TermCR = true;
      r.TermLen = j + 1 < Blk.size() && Blk[j + 1] == '\n' ? 2 : 1;
    }
    pos = j + r.TermLen;
    Out.push_back(std::move(r));
  }
}

// How many leading bytes of Blk finish the terminator of Row: the whole
// terminator after a row cut at a block bound, the LF after a CR.
size_t PagerJoinTerminator(TK_TextRow& Row, const std::string& Blk) {
  if (Blk.empty()) return 0;
  if (Row.TermLen == 0) {
    if (Blk[0] == '\n') {
      Row.TermLen = 1;
      return 1;
    }
    if (Blk[0] == '\r') {
      Row.TermCR = true;
      Row.TermLen = Blk.size() > 1 && Blk[1] == '\n' ? 2 : 1;
      return Row.TermLen;
    }
    return 0;
  }
  if (Row.TermLen == 1 && Row.TermCR && Blk[0] == '\n') {
    Row.TermLen = 2;
    return 1;
  }
  return 0;
}

}  // namespace

// ---- the pager ----

bool TK_TextPager::Read(int64_t Pos, int32_t Count, std::string& Buf) {
  int64_t size = size_;
  if (!reader_.ReadBlock(fileName_, Pos, Count, Buf, size)) {
    Buf.clear();
    return false;
  }
  size_ = size;
  return true;
}

void TK_TextPager::Clear(int64_t Pos) {
  rows_.clear();
  ws_ = we_ = Pos;
  top_ = 0;
  align_ = false;
}

bool TK_TextPager::OpenFile(const std::string& AFileName, double RelPos) {
  if (!reader_.Exists(AFileName)) return false;
  opened_ = false;
  fileName_ = AFileName;
  Clear(0);
  std::string probe;
  if (!Read(0, 0, probe)) size_ = 0;
  opened_ = true;
  if (!(RelPos > 0)) RelPos = 0;  // NaN too
  if (RelPos > 1) RelPos = 1;
  MoveTo(int64_t(std::floor(double(size_) * RelPos)));
  return true;
}

void TK_TextPager::SetPageLines(int32_t N) { pageLines_ = N < 1 ? 1 : N; }

void TK_TextPager::MoveRows(int32_t Delta) {
  if (!opened_) return;
  top_ += Delta;
}

void TK_TextPager::MoveTo(int64_t Pos) {
  if (!opened_) return;
  Pos = std::clamp<int64_t>(Pos, 0, size_);
  if (rows_.empty() || Pos < ws_ || Pos > we_) {
    Clear(Pos);
    if (Pos > 0 && Pos >= size_) top_ = -pageLines_;  // the last page, read backward
    else align_ = Pos > 0;
    return;
  }
  if (Pos == we_) {
    top_ = int32_t(rows_.size()) - pageLines_;
  } else if (Pos == ws_) {
    top_ = 0;
  } else {
    // the last row whose start is not after Pos
    const auto it = std::upper_bound(rows_.begin(), rows_.end(), Pos,
                                     [](int64_t p, const TK_TextRow& r) { return p < r.Start; });
    top_ = int32_t(it - rows_.begin()) - 1;
  }
}

int32_t TK_TextPager::ReadForward(int32_t Wanted) {
  int32_t got = 0;
  std::string blk;
  std::vector<TK_TextRow> cut;
  while (Wanted > 0 && we_ < size_) {
    size_t from = 0;
    int64_t base = we_;
    if (rows_.empty() && align_) {
      // The window restarted inside the file: the block begins one byte
      // early, to tell whether the position begins a row.
      base = we_ - 1;
      if (!Read(base, int32_t(std::min<int64_t>(BlockSize, size_ - base)), blk) || blk.size() < 2) break;
      from = 1;
      if (blk[0] == '\r' && blk[1] == '\n') {
        from = 2;  // inside a CR LF
      } else if (blk[0] != '\n' && blk[0] != '\r') {
        // inside a line: the next row begins after its terminator; a line
        // running past the block is cut at the position itself
        size_t j = 1;
        while (j < blk.size() && blk[j] != '\n' && blk[j] != '\r') ++j;
        if (j == blk.size() && base + int64_t(blk.size()) >= size_) {
          // inside the file's last line: its page is read backward
          align_ = false;
          ws_ = we_ = size_;
          break;
        }
        if (j < blk.size()) {
          if (blk[j] == '\n') {
            from = j + 1;
          } else if (j + 1 < blk.size()) {
            from = blk[j + 1] == '\n' ? j + 2 : j + 1;
          } else {
            // a CR ends the block: whether an LF follows is for the next block
            ws_ = we_ = base + int64_t(j) + 1;
            continue;
          }
        }
      }
      align_ = false;
      ws_ = we_ = base + int64_t(from);
    } else {
      if (!Read(base, int32_t(std::min<int64_t>(BlockSize, size_ - base)), blk) || blk.empty()) break;
      if (!rows_.empty()) {
        from = PagerJoinTerminator(rows_.back(), blk);
        we_ += int64_t(from);
      }
    }
    PagerCutRows(blk, from, base, cut);
    const bool atEnd = base + int64_t(blk.size()) >= size_;
    // a line running past the block is read again from its start, unless it
    // is the block's only row (then it is cut at the block bound)
    if (!atEnd && cut.size() > 1 && cut.back().TermLen == 0) cut.pop_back();
    for (TK_TextRow& r : cut) {
      we_ = r.End();
      rows_.push_back(std::move(r));
      ++got;
      --Wanted;
    }
  }
  return got;
}

int32_t TK_TextPager::ReadBackward(int32_t Wanted) {
  int32_t change = 0;
  std::string blk;
  std::vector<TK_TextRow> cut;
  while (Wanted > 0 && ws_ > 0) {
    const int32_t n = int32_t(std::min<int64_t>(BlockSize, ws_));
    const int64_t base = ws_ - n;
    if (!Read(base, n, blk) || int32_t(blk.size()) != n) break;
    PagerCutRows(blk, 0, base, cut);
    // Above the file's start the first row may begin before the block: it
    // is read again with the next block, unless it is the block's only row.
    if (base > 0 && cut.size() > 1) cut.erase(cut.begin());
    // a terminator split by the window's start belongs to the block's last row
    if (!rows_.empty() && rows_.front().Text.empty() && !cut.empty()) {
      TK_TextRow& last = cut.back();
      const TK_TextRow& first = rows_.front();
      if (last.TermLen == 0) {
        // cut at the window's start: the line ends with the first row's terminator
        last.TermLen = first.TermLen;
        last.TermCR = first.TermCR;
        rows_.pop_front();
        --change;
      } else if (last.TermLen == 1 && last.TermCR && first.TermLen == 1 && !first.TermCR) {
        last.TermLen = 2;  // CR | LF
        rows_.pop_front();
        --change;
      }
    }
    ws_ = cut.front().Start;
    for (auto it = cut.rbegin(); it != cut.rend(); ++it) {
      rows_.push_front(std::move(*it));
      ++change;
      --Wanted;
    }
    we_ = rows_.back().End();
    align_ = false;
  }
  return change;
}

void TK_TextPager::MakePageAvailable() {
  if (top_ < 0) {
    top_ += ReadBackward(-top_);
    if (top_ < 0) top_ = 0;
  }
  const int32_t need = top_ + pageLines_;
  if (int32_t(rows_.size()) < need) ReadForward(need - int32_t(rows_.size()));
  if (int32_t(rows_.size()) < need) {
    // the file ended first: the last page
    top_ = int32_t(rows_.size()) - pageLines_;
    if (top_ < 0) {
      top_ += ReadBackward(-top_);
      if (top_ < 0) top_ = 0;
    }
  }
  Trim();
}

void TK_TextPager::Trim() {
  const int32_t slack = pageLines_ + 16;
  if (top_ > slack) {
    const int32_t drop = top_ - pageLines_;
    rows_.erase(rows_.begin(), rows_.begin() + drop);
    top_ -= drop;
    ws_ = rows_.front().Start;
  }
  const int32_t keep = top_ + pageLines_ + slack;
  if (int32_t(rows_.size()) > keep + pageLines_) {
    rows_.erase(rows_.begin() + keep, rows_.end());
    we_ = rows_.back().End();
  }
}

std::vector<TK_TextRow> TK_TextPager::Page() {
  std::vector<TK_TextRow> r;
  if (!opened_) return r;
  MakePageAvailable();
  for (int32_t i = top_; i < int32_t(rows_.size()) && i < top_ + pageLines_; ++i) r.push_back(rows_[size_t(i)]);
  return r;
}

int64_t TK_TextPager::TopPos() const {
  if (rows_.empty()) return ws_;
  const int32_t t = std::clamp<int32_t>(top_, 0, int32_t(rows_.size()) - 1);
  return rows_[size_t(t)].Start;
}

int32_t K_TextViewPageLines(int32_t ClientHeight, int32_t FontHeight) {
  const int32_t h = (FontHeight < 0 ? -FontHeight : FontHeight) + 3;
  const double lines = std::nearbyint(double(ClientHeight + h) / double(h));  // ties to even
  return lines < 1 ? 1 : int32_t(lines);
}
