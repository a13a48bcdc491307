// The paged text-file viewer: TK_FrameTextView shows a text file of any
// size a page at a time (TK_TextPager reads the rows around the page), its
// scroll bar standing for byte positions; TK_FormViewTextFile holds one
// frame and K_ViewTextFile shows a file in it modally (the site editor's
// work log).
#pragma once
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "atlas/text_pager.h"
#include "forms/ui/base_form.h"

class QPlainTextEdit;
class QScrollBar;

class TK_FrameTextView : public QWidget {
  Q_OBJECT
public:
  explicit TK_FrameTextView(QWidget* AParent = nullptr);
  ~TK_FrameTextView() override;

  QPlainTextEdit* Memo = nullptr;   // read-only, no word wrap
  QScrollBar* ScrollBar = nullptr;  // byte positions of the file

  // False (nothing changes) when the file does not exist; else the page at
  // floor(size * RelPos) (0 start, 1 end) is shown.
  bool OpenFile(const std::string& AFileName, double RelPos);
  // Another reader (tests); the frame's own disk reader when null.
  void SetReader(TK_TextFileReader* AReader);
  TK_TextPager& Pager() { return *pager_; }
  bool Opened() const { return pager_->Opened(); }

  // Shows the page (nothing is repainted when its first and last rows are
  // those shown last, unless forced).
  void ShowPage(bool Force = false);
  // The scroll bar's actions and the memo's keys.
  void ScrollBarAction(int AAction);
  bool MemoKeyDown(int AKey, Qt::KeyboardModifiers AModifiers);
  // The memo's new height: the page gets the rows that fit, from the same
  // first row (a page showing the file's end stays at the end); nothing
  // before a file is open.
  void FrameResize();
  // Rows a page of the memo holds.
  int32_t MemoPageLines() const;
  // Scroll-bar units of a byte position (files beyond the scroll bar's
  // range are scaled down).
  int32_t BarPos(int64_t APos) const;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TK_DiskTextReader disk_;
  std::unique_ptr<TK_TextPager> pager_;
  int64_t lastFirst_ = -1, lastLast_ = -1;
  int64_t scale_ = 1;
  bool scrolling_ = false;
};

class TK_FormViewTextFile : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TK_FormViewTextFile(QWidget* AParent = nullptr);
  TK_FrameTextView* Frame = nullptr;
};

// Shows the file in a new viewer window owned by AOwner (caption kept when
// ACaption is empty), at RelPos (0 start, 1 end), modally; false without
// showing anything when the file does not exist.
bool K_ViewTextFile(const std::string& AFileName, const std::string& ACaption, TN_BaseForm* AOwner, double RelPos);
