// The tagged text buffer: lines, tags, attributes and value tokens, the
// comment rule on loading and the line information of load errors. The
// blocks and rows are in text_buffer_blocks.cpp.
//
// Writing: the tokenizer's text is the current line, LinePos the next free
// character; NewLine appends the line to Lines and writes the indentation of
// the next one. Reading: the tokenizer walks the joined text with ValueDelims
// between tags; GetTag switches to WriteDelims for a tag's name and to
// AttrDelims for its attributes, and back.
#include "base/text_buffer.h"

#include <algorithm>
#include <cstring>

#include "base/capacity.h"

// The initializer list passes literals because the delimiter strings are declared after Tokenizer
// and have no values yet; Init runs in the body, where WriteDelims can be used.
TK_SerialTextBuf::TK_SerialTextBuf() : Tokenizer({}, " \r\n", "\"\"''{}") { Init(); }

void TK_SerialTextBuf::Init() {
  LineWidth = 60;
  Indent = 0;
  IndentStep = 2;
  LinePos = 1;
  Lines.Clear();
  Attrs.Clear();
  Tokenizer.SetSource({});
  Tokenizer.SetDelimiters(WriteDelims, 0);
  LastAddedTag.clear();
  LastReadTag.clear();
  SavedReadTag.clear();
  TagEndPos_ = 0;
  LastTagEmpty_ = false;
}

// Drops the current line without adding it to Lines. The old characters stay in the tokenizer's
// text and are overwritten, and no indentation is written.
void TK_SerialTextBuf::ResetLine() {
  LinePos = 1;
  Tokenizer.CPos = 1;
}

// ------------------------------------------------------------------ files

void TK_SerialTextBuf::SaveToFile(std::string_view AFileName) {
  NewLine(false);
  // Under K_txmNoLineBreaks NewLine keeps the line; it must still reach the file.
  if ((K_TextModeFlags & K_txmNoLineBreaks) && LinePos > Indent + 1) {
    // The text may be longer than the line, so LinePos - 1 gives the number of characters that
    // count.
    Lines.Add(Tokenizer.Text.substr(0, size_t(LinePos - 1)));
    LinePos = 1;
    AddBlanks(Indent);
  }
  if (!AFileName.empty()) K_SBufSaveStrings(Lines, AFileName);
  SetTextCapacity(-1000);
}

void TK_SerialTextBuf::LoadFromFile(std::string_view AFileName) {
  // Without a name, Lines is taken as the caller has filled it.
  if (!AFileName.empty()) {
    Lines.Clear();
    if (!K_SBufLoadStrings(Lines, AFileName))
      throw p3::EFOpenError("Cannot open file \"" + std::string(AFileName) + "\"");
  }
  PrepareForLoading();
}

namespace {
bool StartsWith2(const std::string& s, char a, char b) { return s.size() >= 2 && s[0] == a && s[1] == b; }
}  // namespace

void TK_SerialTextBuf::PrepareForLoading() {
  // Comment lines: "/*" opens (nesting), "*/" closes; both and all between go.
  bool any = false;
  for (int i = 0; i < Lines.Count() && !any; ++i) any = StartsWith2(Lines[i], '/', '*');
  if (any) {
    p3::TStringList kept;
    kept.SetCapacity(Lines.Count());
    int32_t depth = 0;
    for (int i = 0; i < Lines.Count(); ++i) {
      const std::string& s = Lines[i];
      if (StartsWith2(s, '/', '*')) {
        ++depth;
      } else if (depth > 0) {
        if (StartsWith2(s, '*', '/')) --depth;
      } else {
        kept.Add(s);
      }
    }
    Lines.Assign(kept);
  }
  SetTextFromLines();
  K_SBufProgressStart(LinePos);
}

void TK_SerialTextBuf::PrepareForLoading(std::string_view AText, bool ACRLFOnly) {
  Lines.Clear();
  // Every line of the joined text ends with CR LF: room for one more
  // character a line than the bytes hold.
  const size_t lines =
      1 + size_t(std::count(AText.begin(), AText.end(), '\n')) + size_t(std::count(AText.begin(), AText.end(), '\r'));
  std::string text;
  // For "a\nb" the result "a\r\nb\r\n" has 6 characters; the reserve is 3 + 2 + 2 = 7, so
  // appending does not reallocate.
  text.reserve(AText.size() + lines + 2);
  int32_t depth = 0;  // comment lines: "/*" opens (nesting), "*/" closes; both and all between go
  size_t p = 0;
  const size_t n = AText.size();
  while (p < n) {
    size_t e, next;
    if (ACRLFOnly) {
      e = AText.find("\r\n", p);
      if (e == std::string_view::npos) e = n;
      // For a last line without CR LF this goes past n, which ends the loop.
      next = e + 2;
    } else {
      e = AText.find_first_of("\r\n", p);
      if (e == std::string_view::npos) e = n;
      // CR LF, a lone CR and a lone LF are one line end each, but LF CR is two, with an empty line
      // between them. A line end at the very end of the text adds no empty line.
      next = e;
      if (next < n && AText[next] == '\r') ++next;
      if (next < n && AText[next] == '\n') ++next;
    }
    const std::string_view line = AText.substr(p, e - p);
    const bool opens = line.size() >= 2 && line[0] == '/' && line[1] == '*';
    if (opens) {
      ++depth;
    } else if (depth > 0) {
      if (line.size() >= 2 && line[0] == '*' && line[1] == '/') --depth;
    } else {
      text.append(line);
      text.append("\r\n", 2);
    }
    p = next;
  }
  TakeLoadText(std::move(text));
  K_SBufProgressStart(LinePos);
}

void TK_SerialTextBuf::TakeForLoading(std::string&& AText, bool ACRLFOnly) {
  const std::string_view t(AText);
  // Already the joined text: every line end a CR LF (at CR LF only, a lone
  // CR or LF stays inside its line) and no line opening a comment.
  bool joined = t.size() < 2 || t.compare(0, 2, "/*") != 0;
  if (joined && !ACRLFOnly) {
    const char* p = t.data();
    const size_t n = t.size();
    const size_t crs = size_t(std::count(p, p + n, '\r')), lfs = size_t(std::count(p, p + n, '\n'));
    // Equal counts alone do not suffice: "a\n\rb" has one of each. Together with the loop's test
    // that an LF follows each CR, they leave no LF without its CR.
    joined = crs == lfs;
    for (size_t i = t.find('\r'); joined && i != std::string_view::npos; i = t.find('\r', i + 2))
      joined = i + 1 < n && t[i + 1] == '\n';
  }
  if (joined && t.find("\r\n/*") != std::string_view::npos) joined = false;  // a comment line
  if (!joined) {
    // AText has not been moved from or changed yet, so the view t into it still holds.
    PrepareForLoading(t, ACRLFOnly);
    return;
  }
  Lines.Clear();
  // a last line without its line end gets one, as joined lines do
  if (!AText.empty() && !(AText.size() >= 2 && AText.compare(AText.size() - 2, 2, "\r\n") == 0)) AText += "\r\n";
  // From the append above on, t may point to freed memory and must not be used.
  TakeLoadText(std::move(AText));
  K_SBufProgressStart(LinePos);
}

void TK_SerialTextBuf::SetTextFromLines() {
  TakeLoadText(Lines.Text());
}

void TK_SerialTextBuf::TakeLoadText(std::string&& AText) {
  Tokenizer.TakeSource(std::move(AText));
  // With ValueDelims "<" is no delimiter, so GetTagType can still see it at the start of a token.
  Tokenizer.SetDelimiters(ValueDelims, 0);
  LinePos = Tokenizer.TextLength;
  LastReadTag.clear();
  // Zero means that no open tag was read from this text; GetStringList then finds its start by the
  // line information instead of a position from the previous text.
  TagEndPos_ = 0;
  LastTagEmpty_ = false;
}

void TK_SerialTextBuf::SetTextCapacity(int32_t N) {
  K_SetStringCapacity(Tokenizer.Text, N);
  Tokenizer.TextLength = int32_t(Tokenizer.Text.size());
  SetReadPos(1);
}

void TK_SerialTextBuf::SetPos(int32_t APos) { SetReadPos(APos); }

void TK_SerialTextBuf::SetReadPos(int32_t APos) {
  // Positions below 1 become 1, but there is no upper limit here, so a position past the end is
  // kept and readers must compare it with the text length.
  Tokenizer.CPos = APos < 1 ? 1 : APos;
  Tokenizer.BracketPending = false;
  Tokenizer.FieldDelimPending = false;
}

void TK_SerialTextBuf::ShowProgress() { K_SBufProgressUpdate(Tokenizer.CPos); }

// The view points into the tokenizer's text and lasts until that text is changed or replaced.
std::string_view TK_SerialTextBuf::LoadedText() const {
  const int32_t n = std::min<int32_t>(Tokenizer.TextLength, int32_t(Tokenizer.Text.size()));
  return std::string_view(Tokenizer.Text.data(), size_t(n < 0 ? 0 : n));
}

// ---------------------------------------------------------------- writing

void TK_SerialTextBuf::ReserveLine(int32_t N) {
  // Callers write N characters straight into the text from LinePos on, so CPos is brought there
  // before room is made.
  Tokenizer.CPos = LinePos;
  Tokenizer.SetCapacity(N);
}

void TK_SerialTextBuf::PutRaw(std::string_view S) {
  const int32_t n = int32_t(S.size());
  ReserveLine(n);
  if (n) std::memcpy(&Tokenizer.Text[size_t(LinePos - 1)], S.data(), size_t(n));
  LinePos += n;
  Tokenizer.CPos = LinePos;
}

char TK_SerialTextBuf::LastWritten() const {
  // LinePos is 1-based and one past the last character, hence the 2: after "<a>" it is 4 and index
  // 2 holds ">". An empty line gives #0.
  return LinePos > 1 && LinePos - 2 < int32_t(Tokenizer.Text.size()) ? Tokenizer.Text[size_t(LinePos - 2)] : '\0';
}

void TK_SerialTextBuf::NewLine(bool AMoveTagEnd) {
  if ((K_TextModeFlags & K_txmNoBlankLines) && LinePos == Indent + 1) return;
  if (K_TextModeFlags & K_txmNoLineBreaks) return;
  // Takes a final ">" along to the next line so that AddTagAttr can go on with the tag there:
  // "<Node>" at indentation 2 leaves "<Node" in Lines and "  >" as the current line.
  const bool moveEnd = AMoveTagEnd && LastWritten() == '>';
  if (moveEnd) --LinePos;
  Lines.Add(Tokenizer.Text.substr(0, size_t(LinePos - 1)));
  LinePos = 1;
  AddBlanks(Indent);
  if (moveEnd) PutRaw(">");
}

int32_t TK_SerialTextBuf::AddBlanks(int32_t N) {
  if (N >= 0) {
    ReserveLine(N);
    std::memset(&Tokenizer.Text[size_t(LinePos - 1)], ' ', size_t(N));
    LinePos += N;
  } else {
    // A negative count moves back over what was written, at most to the line start; the sum is
    // 64-bit so that it cannot overflow.
    LinePos = std::max<int64_t>(1, int64_t(LinePos) + N);
  }
  Tokenizer.CPos = LinePos;
  return LinePos;
}

int32_t TK_SerialTextBuf::ShiftIndent(int32_t ADelta) {
  const int32_t old = Indent;
  int64_t ind = int64_t(Indent) + ADelta;
  // An indentation out of range restarts at 0 rather than stopping at the limit: with width 60, 58
  // + 4 gives 0.
  Indent = ind < 0 || ind > LineWidth ? 0 : int32_t(ind);
  // A line holding just its indentation is adjusted at once; one with text keeps its place, and
  // the new indentation starts with the next line.
  if (LinePos == old + 1) AddBlanks(Indent - old);
  return Indent;
}

void TK_SerialTextBuf::AddTag(std::string_view AName, int32_t ATagType) {
  const bool close = ATagType == K_ttClose;
  if (close) {
    // Done before the tag is written, so that a close tag starting its line stands under its open
    // tag.
    ShiftIndent(-IndentStep);
    if (LastAddedTag == AName && LinePos > 1 && LastWritten() == '>') {
      // The open tag is the last thing on the line: an empty element.
      Tokenizer.Text[size_t(LinePos - 2)] = ' ';
      PutRaw("/>");
      LastAddedTag.clear();
      NewLine(false);
      return;
    }
  } else {
    LastAddedTag.assign(AName);
  }
  // The 2 fits both tag forms: with width 60 and a name of 4 characters, position 54 still holds
  // "</name>" up to column 60, while 55 starts a new line.
  if (int64_t(LinePos) + int64_t(AName.size()) + 2 > LineWidth) NewLine(false);
  PutRaw(close ? "</" : "<");
  PutRaw(AName);
  PutRaw(">");
  if (close) {
    LastAddedTag.clear();
    NewLine(false);
  } else {
    ShiftIndent(IndentStep);
  }
}

void TK_SerialTextBuf::AddTagAttr(std::string_view AName, const void* APValue, TK_ValueTypeCode ACode,
                                  std::string_view AFormat) {
  P3_ASSERT(LastWritten() == '>', "Attribute without its tag!");
  const int64_t nameLen = int64_t(AName.size());
  if (LinePos + nameLen > LineWidth || (K_TextModeFlags & K_txmAttrOnNewLine)) NewLine(true);
  // The ">" becomes the blank before the attribute: "<a>" turns into "<a ", then "<a n=5 ", and at
  // the end "<a n=5>", ready for the next attribute.
  Tokenizer.Text[size_t(LinePos - 2)] = ' ';
  if (LinePos - 1 + nameLen > LineWidth) NewLine(false);
  PutRaw(AName);
  // The "=" may start a new line, since AttrDelims skips line ends and "=" alike between name and
  // value.
  if (LinePos > LineWidth) NewLine(false);
  PutRaw("=");
  AddValue(APValue, ACode, AFormat);
  Tokenizer.Text[size_t(LinePos - 2)] = '>';  // over the blank after the value
}

void TK_SerialTextBuf::AddTagAttrStr(std::string_view AName, std::string_view AValue) {
  // Value code 1 is read through the pointer as a p3::HString, so the view needs a string object
  // that lives through the call.
  p3::HString v(AValue);
  AddTagAttr(AName, &v, 1);
}

void TK_SerialTextBuf::AddToken(std::string_view AToken, bool ABare, char ADelimiter) {
  // The line is broken once it has passed the width, not before a token that would pass it, so a
  // line can run over by its last token.
  if (LinePos - 1 > LineWidth) NewLine(false);
  Tokenizer.CPos = LinePos;
  Tokenizer.AddToken(AToken, ABare, -1, ADelimiter ? ADelimiter : ' ');
  LinePos = Tokenizer.CPos;
}

void TK_SerialTextBuf::AddValue(const void* APValue, TK_ValueTypeCode ACode, std::string_view AFormat) {
  const bool bare = !(ACode == 1 || ACode == 16 || ACode == 12 || ACode == 13);
  AddToken(K_ValueToString(APValue, ACode, AFormat), bare);
}

// ---------------------------------------------------------------- reading

void TK_SerialTextBuf::RaiseLoad(std::string_view AMessage) {
  // GetTag may raise while its own delimiters are set. The read position is left alone, because
  // the line information is taken from it.
  Tokenizer.SetDelimiters(ValueDelims, 0);
  throw TK_LoadUDDataError(AddErrLineInfo(AMessage));
}

void TK_SerialTextBuf::GetTagType(int32_t& ATagType) {
  // HasMoreTokens also skips the delimiters before the next token, so CPos then stands on its
  // first character. The token itself stays unread, which lets GetValues stop before a tag.
  if (!Tokenizer.HasMoreTokens()) {
    ATagType = K_ttEnd;
    return;
  }
  // The opening quote or brace is already passed, so what follows is a value even if it starts
  // with "<".
  if (Tokenizer.BracketPending) {
    ATagType = K_ttNotTag;
    return;
  }
  const std::string_view t = LoadedText();
  const size_t i = size_t(Tokenizer.CPos - 1);
  if (t[i] != '<') ATagType = K_ttNotTag;
  else ATagType = i + 1 < t.size() && t[i + 1] == '/' ? K_ttClose : K_ttOpen;
}

void TK_SerialTextBuf::GetTag(std::string& AName, int32_t& ATagType) {
  GetTagType(ATagType);
  AName.clear();
  if (ATagType == K_ttEnd) return;
  // The type had to be found first: from here on "<" and "/" are skipped as delimiters and the
  // token is the bare name.
  Tokenizer.SetDelimiters(WriteDelims, 0);
  Tokenizer.NextToken(false, AName);
  if (ATagType == K_ttNotTag) RaiseLoad("Found \"" + AName + "\" instead of tag start while loading line");

  const std::string_view t = LoadedText();
  const int32_t len = int32_t(t.size());
  auto terminatorError = [&] {
    RaiseLoad("Tag terminator for tag \"" + AName + "\" not found while loading line");
  };
  LastReadTag = AName;
  const int32_t nameEnd = Tokenizer.CPos - 1;  // the character that ended the name
  if (nameEnd > len) terminatorError();
  const bool endsAtGt = t[size_t(nameEnd - 1)] == '>';

  if (ATagType == K_ttClose) {
    if (!endsAtGt) {
      // Accepts characters between the name and ">", as in "</a >"; the index found is 0-based, so
      // + 2 is the position after ">".
      const size_t gt = t.find('>', size_t(Tokenizer.CPos - 1));
      if (gt == std::string_view::npos) terminatorError();
      SetReadPos(int32_t(gt) + 2);
    }
    LastReadTag.clear();
    Tokenizer.SetDelimiters(ValueDelims, 0);
    return;
  }

  int32_t i = 0;  // attributes read
  if (endsAtGt) {
    TagEndPos_ = Tokenizer.CPos;
  } else {
    Tokenizer.SetDelimiters(AttrDelims, 0);
    // HasMoreTokens would skip the ">" and offer the first value after the tag as an attribute
    // name, so the stretch from the last token's end is searched. In "<a n=5> 7" the value ends at
    // position 7 and the next token starts at 9; ">" is found at 7 and TagEndPos_ becomes 8.
    int32_t remembered = nameEnd;
    std::string attrName, attrValue;
    for (;;) {
      const bool more = Tokenizer.HasMoreTokens();
      // Did the skipped delimiters hold the tag's ">"?
      const int32_t hi = std::min(Tokenizer.CPos - 1, len);
      size_t gt = std::string_view::npos;
      if (remembered <= hi) {
        const size_t k = t.substr(size_t(remembered - 1), size_t(hi - remembered + 1)).find('>');
        if (k != std::string_view::npos) gt = size_t(remembered - 1) + k;
      }
      if (gt != std::string_view::npos) {
        TagEndPos_ = int32_t(gt) + 2;
        break;
      }
      if (!more) terminatorError();
      Tokenizer.NextToken(false, attrName);
      if (!Tokenizer.HasMoreTokens()) terminatorError();
      Tokenizer.NextToken(false, attrValue);
      remembered = Tokenizer.CPos - 1;
      std::string entry = attrName + "=" + attrValue;
      // Entries of the previous tag are overwritten in place; those left over are deleted after
      // the loop.
      if (i < Attrs.Count()) Attrs.Put(i, std::move(entry));
      else Attrs.Add(std::move(entry));
      ++i;
    }
  }
  while (Attrs.Count() > i) Attrs.Delete(Attrs.Count() - 1);
  // TagEndPos_ - 3 is the 0-based index of the character before ">": in "<a />" TagEndPos_ is 6
  // and index 3 holds "/".
  LastTagEmpty_ = TagEndPos_ >= 3 && t[size_t(TagEndPos_ - 3)] == '/';
  Tokenizer.SetDelimiters(ValueDelims, 0);
}

// Whether the open tag ended with "/>" is noted when the tag is read: a
// search back from the read position would also find a "/>" inside a value
// read since (a string such as "x<y/>" right before the close tag).
bool TK_SerialTextBuf::IsEmptyElement(std::string_view AName) {
  if (LastReadTag != AName || !LastTagEmpty_) return false;
  // The "/>" stands for one close tag; clearing the name makes a second request for it read the
  // text.
  LastReadTag.clear();
  return true;
}

bool TK_SerialTextBuf::GetSpecTag(std::string_view AName, int32_t ATagType, bool ARaise) {
  SavedReadTag = LastReadTag;
  const bool savedEmpty = LastTagEmpty_;
  // Nothing is read for an empty element, as its close tag does not exist in the text.
  if (ATagType == K_ttClose && IsEmptyElement(AName)) return true;
  std::string name;
  int32_t type;
  // A value in place of a tag raises here even when ARaise is false.
  GetTag(name, type);
  if (name != AName) {
    if (ARaise)
      RaiseLoad("Found \"" + name + "\" instead of \"" + std::string(AName) + "\" while loading line");
    // Just the tag state is put back; the read position and Attrs stay as GetTag left them.
    LastReadTag = SavedReadTag;
    LastTagEmpty_ = savedEmpty;
    return false;
  }
  if (type != ATagType) {
    if (ARaise) RaiseLoad("Wrong tag type for \"" + std::string(AName) + "\" while loading line");
    return false;
  }
  return true;
}

bool TK_SerialTextBuf::GetTagAttr(std::string_view AName, void* APValue, TK_ValueTypeCode ACode) {
  const int i = Attrs.IndexOfName(AName);
  if (i < 0) return false;
  const std::string v = Attrs.ValueFromIndex(i);
  // An empty value counts as missing. The target is then untouched, so a default set by the caller
  // stands, such as the 0 for "ArrLength" in GetStringList.
  if (v.empty()) return false;
  K_ValueFromString(v, APValue, ACode);
  return true;
}

bool TK_SerialTextBuf::GetTagAttr(std::string_view AName, std::string& AValue) {
  const int i = Attrs.IndexOfName(AName);
  if (i < 0) return false;
  std::string v = Attrs.ValueFromIndex(i);
  if (v.empty()) return false;
  AValue = std::move(v);
  return true;
}

void TK_SerialTextBuf::GetValue(void* APValue, TK_ValueTypeCode ACode) {
  std::string tok;
  // The end of the text and tags are not checked here; GetValues asks GetTagType before each call.
  Tokenizer.NextToken(false, tok);
  K_ValueFromString(tok, APValue, ACode);
}

void TK_SerialTextBuf::GetTokenString(std::string& AText) { Tokenizer.NextToken(false, AText); }

int32_t TK_SerialTextBuf::GetLineNumber(int32_t ADelta) {
  const std::string_view t = LoadedText();
  const int64_t len = int64_t(t.size());
  // Looks one character back, because after a token the read position is already past the
  // character that ended it.
  int64_t p = int64_t(Tokenizer.CPos) + ADelta - 1;
  if (p < 1) p = len;
  if (p > len) p = len;
  // Reached for an empty text only, since p was set to the length above.
  if (p < 1) {
    ErrLineStart = 1;
    ErrLineLength = 0;
    return 1;
  }
  return K_GetTextLineInfo(t, ErrLineLength, ErrLineStart, 1, int32_t(p));
}

std::string TK_SerialTextBuf::AddErrLineInfo(std::string_view AMessage) {
  // Must come first: it sets ErrLineStart and ErrLineLength, from which the line's text is cut
  // below.
  const int32_t line = GetLineNumber(0);
  const std::string_view t = LoadedText();
  std::string r(AMessage);
  r += ' ';
  r += std::to_string(line);
  r += " - ";
  if (ErrLineStart >= 1 && size_t(ErrLineStart - 1) <= t.size())
    r += t.substr(size_t(ErrLineStart - 1), size_t(ErrLineLength));
  return r;
}
