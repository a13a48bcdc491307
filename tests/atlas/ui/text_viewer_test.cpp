// The text viewer's frame and opener offscreen: a missing file shows
// nothing, resizing before a file is open reads and changes nothing, the
// memo holds a page with the scroll bar at its first row's byte position,
// the keys and scroll-bar steps move it, a taller frame gets more rows,
// and a file beyond the scroll bar's range is scaled onto it.
#include "atlas/ui/text_viewer.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/temp_folders.h"
#include "forms/ui/base_form.h"
#include "forms/ui/form_helpers.h"

namespace {

struct ViewerCountingReader : TK_TextFileReader {
  TK_DiskTextReader disk;
  int32_t reads = 0;
  bool Exists(const std::string& name) override { return disk.Exists(name); }
  bool ReadBlock(const std::string& name, int64_t pos, int32_t count, std::string& buf, int64_t& size) override {
    if (count > 0) ++reads;
    return disk.ReadBlock(name, pos, count, buf, size);
  }
};

QStringList ViewerMemoLines(const TK_FrameTextView& f) { return f.Memo->toPlainText().split('\n'); }

}  // namespace

struct TextViewerTest : TempTree {
  p3::TMemIniFile ini;
  std::string text;
  void SetUp() override {
    TempTree::SetUp();
    EnsureApp();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
    Write("log.txt", text);
  }
  void TearDown() override {
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    TempTree::TearDown();
  }
};

TEST_F(TextViewerTest, MissingFileShowsNothing) {
  TK_FrameTextView f;
  EXPECT_FALSE(f.OpenFile(Sys("none.txt"), 0));
  EXPECT_FALSE(f.Opened());
  EXPECT_TRUE(f.Memo->toPlainText().isEmpty());
  const size_t forms = K_AppForms().size();
  EXPECT_FALSE(K_ViewTextFile(Sys("none.txt"), "Log", nullptr, 1));
  EXPECT_EQ(K_AppForms().size(), forms);  // no window made
}

TEST_F(TextViewerTest, ResizingBeforeAFileIsOpenChangesNothing) {
  ViewerCountingReader reader;
  TK_FrameTextView f;
  f.SetReader(&reader);
  f.resize(300, 200);
  f.show();
  const int32_t lines = f.Pager().PageLines();
  f.resize(300, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.Pager().PageLines(), lines);
  EXPECT_TRUE(f.Memo->toPlainText().isEmpty());
  EXPECT_EQ(reader.reads, 0);
  // once open, a taller memo shows more rows
  ASSERT_TRUE(f.OpenFile(Sys("log.txt"), 0));
  const int32_t small = f.Pager().PageLines();
  EXPECT_EQ(small, f.MemoPageLines());
  EXPECT_EQ(ViewerMemoLines(f).size(), small);
  EXPECT_EQ(ViewerMemoLines(f).front(), "line 0");
  f.resize(300, 900);
  QCoreApplication::processEvents();
  EXPECT_GT(f.Pager().PageLines(), small);
  EXPECT_EQ(ViewerMemoLines(f).size(), f.Pager().PageLines());
  EXPECT_EQ(ViewerMemoLines(f).back(), QString("line %1").arg(f.Pager().PageLines() - 1));
  // a page at the file's end stays there when the memo shrinks
  f.Pager().MoveToEnd();
  f.ShowPage();
  EXPECT_EQ(ViewerMemoLines(f).back(), "line 199");
  f.resize(300, 300);
  QCoreApplication::processEvents();
  EXPECT_LT(f.Pager().PageLines(), small + 1);
  EXPECT_EQ(ViewerMemoLines(f).size(), f.Pager().PageLines());
  EXPECT_EQ(ViewerMemoLines(f).back(), "line 199");
}

// The scroll bar runs over the bytes and stands at the first shown row;
// line steps, page keys and Ctrl with Page Down and Up move the page.
TEST_F(TextViewerTest, KeysAndScrollBarMoveThePage) {
  TK_FrameTextView f;
  f.resize(300, 240);
  f.show();
  ASSERT_TRUE(f.OpenFile(Sys("log.txt"), 0));
  const int32_t page = f.Pager().PageLines();
  ASSERT_GT(page, 2);
  EXPECT_EQ(f.ScrollBar->maximum(), int(text.size()));
  EXPECT_EQ(f.ScrollBar->value(), 0);
  auto top = [&] { return ViewerMemoLines(f).front(); };
  auto posOf = [&](const std::string& l) { return int(text.find(l + "\r\n")); };
  f.ScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(top(), "line 1");
  EXPECT_EQ(f.ScrollBar->value(), posOf("line 1"));
  QTest::keyClick(f.Memo, Qt::Key_PageDown);
  EXPECT_EQ(top(), QString("line %1").arg(1 + page - 1));
  QTest::keyClick(f.Memo, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(ViewerMemoLines(f).back(), "line 199");
  EXPECT_EQ(f.ScrollBar->value(), posOf("line " + std::to_string(200 - page)));
  QTest::keyClick(f.Memo, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(top(), "line 0");
  // Down moves the caret until the last memo line, then the page
  for (int i = 0; i < page - 1; ++i) QTest::keyClick(f.Memo, Qt::Key_Down);
  EXPECT_EQ(top(), "line 0");
  EXPECT_EQ(f.Memo->textCursor().blockNumber(), page - 1);
  QTest::keyClick(f.Memo, Qt::Key_Down);
  EXPECT_EQ(top(), "line 1");
  EXPECT_EQ(f.Memo->textCursor().blockNumber(), page - 1);  // the caret stays on its memo line
  // the thumb moved to a byte position shows the line starting there
  f.ScrollBar->setSliderPosition(posOf("line 100"));
  EXPECT_EQ(top(), "line 100");
}

// A file beyond the scroll bar's range (3 GB, sparse) is scaled onto it:
// the bar's end is the file's end and its middle the file's middle.
TEST_F(TextViewerTest, FilesBeyondTheScrollBarRangeAreScaled) {
  const int64_t size = int64_t(3) << 30;
  const std::string tail = "last line\r\n";
  const int fd = ::open(Os("big.log").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(size - int64_t(tail.size()))), ssize_t(tail.size()));
  ::close(fd);
  TK_FrameTextView f;
  f.resize(300, 200);
  f.show();
  ASSERT_TRUE(f.OpenFile(Sys("big.log"), 1));
  EXPECT_GT(f.ScrollBar->maximum(), 0);
  EXPECT_EQ(f.ScrollBar->maximum(), f.BarPos(size));
  EXPECT_LT(int64_t(f.ScrollBar->maximum()), size);
  EXPECT_EQ(f.ScrollBar->value(), f.BarPos(f.Pager().TopPos()));
  QString last;
  for (const QString& l : ViewerMemoLines(f))
    if (!l.trimmed().isEmpty()) last = l;
  EXPECT_EQ(last.trimmed(), "last line");  // its row begins at a block bound, in the zeros
  f.ScrollBar->setSliderPosition(f.ScrollBar->maximum() / 2);
  const int64_t top = f.Pager().TopPos();
  EXPECT_GT(top, size / 2 - size / 100);
  EXPECT_LT(top, size / 2 + size / 100);
  std::filesystem::remove(Os("big.log"));
}

// The opener shows the file at its end in a modal window with the caption.
TEST_F(TextViewerTest, ViewTextFileShowsTheEndModally) {
  QString caption, last;
  WhenModal([&] {
    TK_FormViewTextFile* v = nullptr;
    for (QWidget* w : K_AppForms())
      if (auto* x = qobject_cast<TK_FormViewTextFile*>(w); x && !x->IsClosed()) v = x;
    ASSERT_NE(v, nullptr);
    caption = v->windowTitle();
    const QStringList lines = ViewerMemoLines(*v->Frame);
    for (const QString& l : lines)
      if (!l.isEmpty()) last = l;
    v->close();
  });
  EXPECT_TRUE(K_ViewTextFile(Sys("log.txt"), "Log", nullptr, 1));
  EXPECT_EQ(caption, "Log");
  EXPECT_EQ(last, "line 199");
}
