// Line breaking and placement of text blocks (see text_layout.h).
#include "comp/text_layout.h"

#include <algorithm>
#include <cctype>

#include "base/layout_sizes.h"
#include "base/byte_blocks.h"
#include "comp/text_records.h"
#include "draw/canvas.h"
#include "draw/font_objects.h"
#include "geom/points.h"
#include "platform/exceptions.h"
#include "tree/record_array.h"

// ---------------------------------------------------------------- canvas metrics

void TN_CanvasTextMetrics::SelectBlockFont(const TN_OneTextBlock& B) {
  // A non-empty font record array in the block wins; the font object reference, taken at scale 1,
  // is only the fallback.
  if (TK_RArray* nf = B.OTBNFont.Get(); TK_RArray::ALength(nf) > 0)
    N_SetNFont(nf, C_, 0);
  else
    N_SetUDFont(dynamic_cast<TN_UDLogFont*>(K_GetUDRefAt(B.OTBUDFont)), C_, 1);
}

void TN_CanvasTextMetrics::SelectUDFont(TN_UDLogFont* Font, float Scale) {
  font_ = N_SetUDFont(Font, C_, Scale);
}

TN_CanvasTextMetrics::~TN_CanvasTextMetrics() {
  auto* E = static_cast<TN_NFont*>(TK_RArray::ElemPtr(wordFont_, 0));
  if (E && E->WinHandle != 0) C_.ReleaseFont(E->WinHandle);
  TK_RArray::ARelease(wordFont_);
}

// Touches only face, size and boldness of E. Without a font the size is scaled in place, so a
// second call on the same record scales it again.
void N_WordFontRecord(TN_NFont& E, const TN_UDLogFont* Font, float Scale) {
  if (Scale == 0) Scale = 1;
  if (const TN_LogFont* LF = Font ? Font->Font() : nullptr) {
    E.FaceName.Assign(LF->FaceName.Str());
    E.Size = LF->Size * Scale;
    E.Bold = LF->Style & 1;
  } else {
    E.Size = E.Size * Scale;
  }
}

void TN_CanvasTextMetrics::SelectWordFont(TN_UDLogFont* Font, float Scale) {
  SelectUDFont(Font, Scale);  // the row height stays the font object's
  if (!Font) return;
  if (!wordFont_) wordFont_ = K_RCreateByTypeName("TN_NFont", 1, 1);
  auto* E = static_cast<TN_NFont*>(wordFont_->ElemPtr(0));
  // A new handle for every selection: face and boldness may change where
  // the size does not.
  if (E->WinHandle != 0) C_.ReleaseFont(E->WinHandle);
  // The released handle must not stay in the record: the next selection and the destructor release
  // whatever non-zero value they find there.
  E->WinHandle = 0;
  E->LogFont.lfHeight = 0;
  N_WordFontRecord(*E, Font, Scale);
  N_SetNFont(wordFont_, C_, 0);
}

int32_t TN_CanvasTextMetrics::TextWidth(std::string_view S) {
  return S.empty() ? 0 : C_.Device().TextExtent(S).X;
}

void TN_CanvasTextMetrics::FontAscDesc(int32_t& Ascent, int32_t& Descent) {
  C_.Device().FontAscDesc(Ascent, Descent);
}

int32_t TN_CanvasTextMetrics::FontPixHeight() {
  // SelectUDFont alone sets font_; selecting a block font leaves it as it was. While it is null,
  // ascent plus descent stands in for the height.
  if (font_) return font_->GetPixHeight(C_);
  int32_t a = 0, d = 0;
  C_.Device().FontAscDesc(a, d);
  return a + d;
}

double TN_CanvasTextMetrics::PixPerLSU() const {
  return C_.FontLSUPix;
}

// ---------------------------------------------------------------- layout

void TN_SRTextLayout::Init(TN_OCanvas& C) {
  own_ = std::make_unique<TN_CanvasTextMetrics>(C);
  Metrics = own_.get();
  Reset();
}

void TN_SRTextLayout::Init(TN_TextMetrics& M) {
  // Drops the metrics of an earlier canvas. M itself is only pointed to, so it must outlive the
  // layout and placement calls.
  own_.reset();
  Metrics = &M;
  Reset();
}

// The vectors keep their size between layouts, so NumItems and CurRow, not size(), tell how much
// is valid. Only row 0 is cleared here; CloseRow clears each later row as it opens it.
void TN_SRTextLayout::Reset() {
  if (Items.size() < 10) Items.resize(10);
  if (Rows.size() < 10) Rows.resize(10);
  NumItems = 0;
  CurRow = 0;
  Rows[0] = TN_SRTLRow{};
}

void TN_SRTextLayout::AddItem(int32_t BlockInd, int32_t First, int32_t Count, int32_t Leading, int32_t Width) {
  // Growth comes before T is taken, because a resize can leave references into the vector
  // dangling.
  if (size_t(NumItems) >= Items.size()) Items.resize(size_t(N_NewCapacity(int32_t(Items.size()), NumItems + 1)));
  TN_TextItem& T = Items[size_t(NumItems++)];
  T = TN_TextItem{};
  T.Kind = 0;
  T.BlockInd = BlockInd;
  T.First = First;
  T.Count = Count;
  T.LeadingBlanks = Leading;
  T.Width = Width;
  TN_SRTLRow& R = Rows[size_t(CurRow)];
  ++R.NumItems;
  R.Width += Width;
  R.LeadingBlanks += Leading;
  // asc_ and desc_ belong to the block being laid out, so a row shared by several blocks ends up
  // with the largest ascent and the largest descent among them.
  R.Ascent = std::max(R.Ascent, asc_);
  R.Descent = std::max(R.Descent, desc_);
  roomLeft_ -= Width;
}

void TN_SRTextLayout::CloseRow(uint8_t Mark) {
  TN_SRTLRow& R = Rows[size_t(CurRow)];
  R.NumItems = NumItems - R.FirstItem;
  R.ParaEnd |= Mark;
  ++CurRow;
  // Keeps the open row and one spare inside the vector: with 10 rows, opening row 9 already grows
  // it (9 + 2 > 10). R may dangle from here on.
  if (size_t(CurRow) + 2 > Rows.size()) Rows.resize(size_t(N_NewCapacity(int32_t(Rows.size()), CurRow + 2)));
  Rows[size_t(CurRow)] = TN_SRTLRow{};
  Rows[size_t(CurRow)].FirstItem = NumItems;
  roomLeft_ = GivenWidth;
}

void TN_SRTextLayout::LayoutTextBlocks(const TN_OneTextBlock* First, int32_t Count) {
  // GivenWidth must be set by now. The room is set once, not per block, so a block continues in
  // the row the previous one left open.
  roomLeft_ = GivenWidth;
  blocks_ = First;
  for (int32_t i = 0; i < Count; ++i) LayoutOneBlock(First[i], i, i == Count - 1);
}

namespace {
// The kinds of tokens: a word (ended by a blank), a forced break, a break
// whose continuation lies past the end, the end of the text.
enum TokenKind { tkWord, tkBreak, tkBreakAtEnd, tkEnd };

bool IsBR(const std::string& S, size_t P) {
  // The length test comes first to keep the reads inside S; the casts keep negative char values
  // away from toupper.
  return P + 4 <= S.size() && S[P] == '<' && std::toupper(uint8_t(S[P + 1])) == 'B' &&
         std::toupper(uint8_t(S[P + 2])) == 'R' && S[P + 3] == '>';
}
}  // namespace

// Cuts the text into tokens and places each one before scanning the next. A blank after a word
// ends the token but belongs to the next one: "ab cd" gives "ab" and " cd", the second with one
// leading blank.
void TN_SRTextLayout::LayoutOneBlock(const TN_OneTextBlock& B, int32_t BlockInd, bool Last) {
  const std::string S = B.OTBText.Str();
  if (S.empty()) return;
  TN_TextMetrics& M = *Metrics;
  M.SelectBlockFont(B);
  const int32_t hyphen = M.TextWidth("-");
  M.FontAscDesc(asc_, desc_);
  const size_t n = S.size();
  size_t pos = 0;
  for (;;) {
    // One token from pos: its leading blanks and word, and where scanning
    // goes on.
    size_t p = pos, next = n;
    int32_t leading = 0;
    bool word = false;
    TokenKind kind = tkEnd;
    for (; p < n; ++p) {
      const char c = S[p];
      if (IsBR(S, p)) {
        kind = tkBreak;
        next = p + 4;
        break;
      }
      if (c == '\r') {
        kind = tkBreak;
        // The break is taken as a two-character CR LF pair. A return in the last position puts
        // next past n, which the test after the loop also accepts.
        next = p + 2;
        break;
      }
      if (c == ' ') {
        if (word) {
          kind = tkWord;
          next = p;
          break;
        }
        ++leading;
      } else {
        word = true;
      }
    }
    // A break that ends the text closes its row and stops the scan, so no empty token follows it.
    if (kind == tkBreak && next >= n) kind = tkBreakAtEnd;
    // The end of a block that is not the last leaves the row open for the next block.
    const bool closes = kind == tkBreak || kind == tkBreakAtEnd || (kind == tkEnd && Last);
    // count can be 0, as between two breaks in a row; the zero-width item still gives the empty
    // row its font's height.
    int32_t first = int32_t(pos), count = int32_t(p - pos);
    int32_t width = M.TextWidth(std::string_view(S).substr(size_t(first), size_t(count)));
    // Placing the token, again after a split or a row closed before it.
    for (;;) {
      if (roomLeft_ >= width) {
        AddItem(BlockInd, first, count, leading, width);
        if (closes) CloseRow(1);
        break;
      }
      if (Flags & N_tlfSplitWords) {
        int32_t i = 1, ext = 0;
        // Looks for the first prefix that no longer fits beside a hyphen. With 50 left, a hyphen
        // of 5 and characters of 10, i stops at 5 (50 > 45) and four characters stay in this row.
        for (; i <= count; ++i) {
          ext = M.TextWidth(std::string_view(S).substr(size_t(first), size_t(i)));
          if (ext > roomLeft_ - hyphen) break;
        }
        // i of 1 means that not even one character fits, so nothing is split off. Otherwise each
        // pass takes at least one character and leaves at least one.
        if (i <= count && i > 1 && i > leading) {
          P3_ASSERT(count > 0, "Bad Split!");
          AddItem(BlockInd, first, i - 1, std::min(leading, i - 1), ext);
          first += i - 1;
          count -= i - 1;
          leading = 0;
          // The rest is measured on its own.
          width = M.TextWidth(std::string_view(S).substr(size_t(first), size_t(count)));
          CloseRow(0);
          continue;
        }
      }
      // The row already holds something with width: close it and try the same token again with the
      // full width. The new row has all its room, so this branch cannot repeat at once.
      if (roomLeft_ != GivenWidth) {
        CloseRow(0);
        continue;
      }
      // Wider than a whole row and not split: the token overflows a row of its own instead of
      // looping forever.
      AddItem(BlockInd, first, count, leading, width);
      CloseRow(closes ? 1 : 0);
      break;
    }
    if (kind == tkEnd || kind == tkBreakAtEnd) break;
    pos = next;
  }
}

void TN_SRTextLayout::PlaceRows() {
  const int32_t gap = ngeom::Round(double(LineGap) * (Metrics ? Metrics->PixPerLSU() : 1.0));
  // With no closed rows the content width stays -1 and the content height 0.
  int32_t y = 0, contentW = -1;
  for (int32_t r = 0; r < CurRow; ++r) {
    TN_SRTLRow& R = Rows[size_t(r)];
    // Ascents 10, descents 3 and a gap of 2 give baselines 10 and 25 and a content height of 28.
    y += R.Ascent;
    if (r > 0) y += gap;
    R.BaseY = y;
    y += R.Descent;
    contentW = std::max(contentW, R.Width);
  }
  const int32_t contentH = y;
  // The content flag wins over the maximum flag; with neither, the given size stands even if the
  // content is larger, and the free space below is then negative.
  ResWidth = (Flags & N_tlfContentWidth) ? contentW : (Flags & N_tlfMaxWidth) ? std::max(contentW, GivenWidth)
                                                                                : GivenWidth;
  ResHeight = (Flags & N_tlfContentHeight) ? contentH : (Flags & N_tlfMaxHeight) ? std::max(contentH, GivenHeight)
                                                                                   : GivenHeight;
  TN_GapParams V{VertMode, ResHeight - contentH, CurRow};
  int32_t shift = 0;
  for (int32_t r = 0; r < CurRow; ++r) {
    TN_SRTLRow& R = Rows[size_t(r)];
    // Gaps add up, so each row also moves by those of the rows above it.
    shift += N_GetGapSize(V, r);
    R.BaseY += shift;
    // Only rows wrapped for lack of room keep mode 3; a row that ends a paragraph falls back to
    // mode 0.
    const bool spread = !(HorMode == 3 && (R.ParaEnd & 1));
    TN_GapParams H{spread ? HorMode : 0, ResWidth - R.Width, R.NumItems};
    // Item places are relative to the layout's own left and top, not to the canvas.
    int32_t x = 0;
    for (int32_t k = 0; k < R.NumItems; ++k) {
      TN_TextItem& T = Items[size_t(R.FirstItem + k)];
      x += N_GetGapSize(H, k);
      T.X = x;
      T.BaseY = R.BaseY;
      x += T.Width;
    }
  }
}

void N_LayoutParaBoxText(TN_SRTextLayout& L, const TN_CParaBox& P, const TRect& R) {
  L.Flags = P.PBFlags;
  L.HorMode = P.PBHorMode;
  L.VertMode = P.PBVertMode;
  L.LineGap = P.PBLineGap;
  // Both edges belong to the rect: Left 10 and Right 109 give 100. The width must be set before
  // the blocks are laid out, as the row room is taken from it.
  L.GivenWidth = R.Right - R.Left + 1;
  L.GivenHeight = R.Bottom - R.Top + 1;
  TK_RArray* A = P.PBTextBlocks.Get();
  if (const int32_t n = TK_RArray::ALength(A); n > 0)
    L.LayoutTextBlocks(static_cast<const TN_OneTextBlock*>(A->ElemPtr(0)), n);
  // Runs without blocks too, so that the result size is set.
  L.PlaceRows();
}
