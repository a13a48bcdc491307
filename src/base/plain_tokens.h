// TK_PlainTokens: reads the next token straight from a tokenizer's text where
// the tokenizer's own NextTokenView would give the same token and leave the
// same state (a plain token between merged delimiters, or a quoted one
// without escapes), and says so; anything else is left to the tokenizer.
// TK_PlainTokens::Run reads a whole run of such tokens (a line of a known
// shape) and moves the tokenizer only when the run was read whole. Header
// only; used by the map layers' text readers on their long runs of lines.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/tokenizer.h"
#include "platform/short_decimals.h"

class TK_PlainTokens {
public:
  // Takes the tokenizer's delimiter and bracket sets as they are now; a
  // change of them afterwards needs a new reader.
  explicit TK_PlainTokens(const TK_Tokenizer& ATokenizer) {
    const std::string& set = ATokenizer.ScanSet;
    for (size_t i = set.size(); i-- > 0;) {  // the first occurrence wins, as in the tokenizer
      const int32_t k = int32_t(i) + 1;
      const unsigned char c = static_cast<unsigned char>(set[i]);
      if (k >= ATokenizer.BracketsStart) {
        // an opening character: a quote pair read here when it does not
        // nest, takes no doubled closing characters and is a real pair
        const int32_t close = 2 * (k - ATokenizer.BracketsStart + 1);
        const bool quote = close >= 2 && close <= int32_t(ATokenizer.Brackets.size()) &&
                           close <= ATokenizer.NestingStart && !ATokenizer.DoubledQuotes;
        class_[c] = quote ? kQuote : kOther;
        close_[c] = quote ? ATokenizer.Brackets[size_t(close - 1)] : '\0';
        closeInd_[c] = close;
      } else {
        class_[c] = k >= ATokenizer.FieldDelimsStart ? kOther : kMerged;
        close_[c] = '\0';
      }
    }
  }

  // The next token as ATokenizer.NextTokenView(false) gives it, with the
  // position moved as it moves it; false (and the tokenizer untouched) where
  // this reader cannot be sure of the same: a pending bracket or field
  // delimiter, a token ended by a bracket, a field delimiter or the text's
  // end, a quoted token holding a backslash or not closed.
  [[gnu::always_inline]] bool Next(TK_Tokenizer& ATokenizer, std::string_view& AToken) const {
    if (ATokenizer.BracketPending || ATokenizer.FieldDelimPending) return false;
    const int32_t end = ATokenizer.TextLength < int32_t(ATokenizer.Text.size()) ? ATokenizer.TextLength
                                                                                : int32_t(ATokenizer.Text.size());
    const char* t = ATokenizer.Text.data();  // t[p - 1] is character p
    int32_t p = ATokenizer.CPos < 1 ? 1 : ATokenizer.CPos;
    while (p <= end && class_[static_cast<unsigned char>(t[p - 1])] == kMerged) ++p;
    if (p > end) return false;
    const unsigned char first = static_cast<unsigned char>(t[p - 1]);
    if (class_[first] == kQuote) {
      const char closeCh = close_[first];
      const int32_t start = p + 1;
      int32_t q = start;
      while (q <= end && t[q - 1] != closeCh) {
        if (t[q - 1] == '\\') return false;
        ++q;
      }
      if (q > end) return false;
      AToken = std::string_view(t + start - 1, size_t(q - start));
      ATokenizer.CPos = q + 1;
      ATokenizer.CloseBracketInd = closeInd_[first];  // as the tokenizer notes it at the opening character
      return true;
    }
    if (class_[first] != kPlain) return false;
    const int32_t start = p;
    while (p <= end && class_[static_cast<unsigned char>(t[p - 1])] == kPlain) ++p;
    if (p > end || class_[static_cast<unsigned char>(t[p - 1])] != kMerged) return false;
    AToken = std::string_view(t + start - 1, size_t(p - start));
    ATokenizer.CPos = p + 1;
    return true;
  }

  // Next, or the tokenizer's own reading where Next cannot.
  std::string_view NextView(TK_Tokenizer& ATokenizer) const {
    std::string_view tok;
    return Next(ATokenizer, tok) ? tok : ATokenizer.NextTokenView(false);
  }

  // Whether the digits, the signs, the point, "$" and the hexadecimal
  // letters all stand inside plain tokens: Run's numbers need it.
  bool NumbersPlain() const {
    for (const char c : std::string_view("0123456789+-.$ABCDEFabcdef"))
      if (class_[static_cast<unsigned char>(c)] != kPlain) return false;
    return true;
  }

  // A run of tokens read in turn as Next reads them, from the tokenizer's
  // position on, without moving it: each reader gives false where Next would
  // (or where the token is not of the reader's kind) and the run is then
  // left as it is; Commit moves the tokenizer past the tokens read, as
  // reading them one by one would have left it. Decimal and ShortDecimal
  // need NumbersPlain.
  class Run {
  public:
    Run(const TK_PlainTokens& APlain, const TK_Tokenizer& ATokenizer) : plain_(APlain) {
      ok_ = !ATokenizer.BracketPending && !ATokenizer.FieldDelimPending;
      t_ = ATokenizer.Text.data();
      end_ = ATokenizer.TextLength < int32_t(ATokenizer.Text.size()) ? ATokenizer.TextLength
                                                                     : int32_t(ATokenizer.Text.size());
      p_ = ATokenizer.CPos < 1 ? 0 : ATokenizer.CPos - 1;
    }
    // A plain token.
    [[gnu::always_inline]] bool Plain(std::string_view& AToken) {
      if (!Start()) return false;
      const int32_t start = p_;
      while (p_ < end_ && plain_.class_[At(p_)] == kPlain) ++p_;
      if (p_ == start || !EndOfPlain()) return false;
      AToken = std::string_view(t_ + start, size_t(p_ - start));
      ++p_;
      return true;
    }
    // A plain token of one to nine decimal digits, and its value.
    [[gnu::always_inline]] bool Decimal(uint32_t& AValue) {
      if (!Start()) return false;
      const int32_t start = p_;
      uint32_t v = 0;
      while (p_ < end_ && p_ - start < 10 && unsigned(t_[p_] - '0') <= 9) v = v * 10 + unsigned(t_[p_++] - '0');
      if (p_ == start || p_ - start > 9 || !EndOfPlain()) return false;  // a longer token or one of other characters
      AValue = v;
      ++p_;
      return true;
    }
    // A plain token that is a short fixed-point text, and its value: Plain
    // and then p3::TryShortDecimalToFloat on the token, in one pass (the
    // number's characters are plain: needs NumbersPlain). ShortDecimalParts
    // reads the same token to its parts (p3::ShortDecimalValue of them is
    // the value).
    [[gnu::always_inline]] bool ShortDecimalParts(p3::ShortDecimalParts& AParts) {
      if (!Start()) return false;
      p3::ShortDecimalParts parts;
      const char* const c = p3::ScanShortDecimalParts(t_ + p_, t_ + end_, parts);
      if (!c) return false;
      const int32_t q = int32_t(c - t_);
      if (q >= end_ || plain_.class_[At(q)] != kMerged) return false;  // more to the token
      AParts = parts;
      p_ = q + 1;
      return true;
    }
    [[gnu::always_inline]] bool ShortDecimal(double& AValue) {
      p3::ShortDecimalParts parts;
      if (!ShortDecimalParts(parts)) return false;
      AValue = p3::ShortDecimalValue(parts);
      return true;
    }
    // A quoted token of a pair Next reads (no backslash in it), and the
    // index of its closing character in the tokenizer's Brackets.
    [[gnu::always_inline]] bool Quoted(std::string_view& AToken) {
      if (!Start()) return false;
      const unsigned char first = At(p_);
      if (plain_.class_[first] != kQuote) return false;
      const char closeCh = plain_.close_[first];
      const int32_t start = p_ + 1;
      int32_t q = start;
      while (q < end_ && t_[q] != closeCh) {
        if (t_[q] == '\\') return false;
        ++q;
      }
      if (q >= end_) return false;
      AToken = std::string_view(t_ + start, size_t(q - start));
      closeInd_ = plain_.closeInd_[first];
      p_ = q + 1;
      return true;
    }
    // Moves the tokenizer past the tokens read (nothing when none was).
    void Commit(TK_Tokenizer& ATokenizer) const {
      ATokenizer.CPos = p_ + 1;
      if (closeInd_ != 0) ATokenizer.CloseBracketInd = closeInd_;
    }

  private:
    const TK_PlainTokens& plain_;
    const char* t_;
    int32_t end_, p_;  // p_: the next character, 0-based
    int32_t closeInd_ = 0;
    bool ok_;

    unsigned char At(int32_t APos) const { return static_cast<unsigned char>(t_[APos]); }
    // Past the merged delimiters before the next token; false at the end.
    bool Start() {
      if (!ok_) return false;
      while (p_ < end_ && plain_.class_[At(p_)] == kMerged) ++p_;
      return p_ < end_;
    }
    // A plain token ends here: at a merged delimiter inside the text.
    bool EndOfPlain() const { return p_ < end_ && plain_.class_[At(p_)] == kMerged; }
  };

private:
  enum : unsigned char { kPlain = 0, kMerged = 1, kQuote = 2, kOther = 3 };
  unsigned char class_[256] = {};
  char close_[256] = {};
  int32_t closeInd_[256] = {};
};
