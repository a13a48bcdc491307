// Text, section and whole-file operations of the N_ modules.
#include "base/text_ops.h"

#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The cast matters where char is signed: Cyrillic letters from 0xC0 up would be negative there and
// count as blanks.
bool IsBlankChar(char c) { return uint8_t(c) <= 32; }

}  // namespace

int32_t N_FindLineIndex(const p3::TStringList& Lines, std::string_view Text, int32_t StartIndex) {
  for (int32_t i = StartIndex < 0 ? 0 : StartIndex; i < Lines.Count(); ++i)
    if (Lines[i] == Text) return i;
  return -1;
}

int32_t N_GetTextSection(const p3::TStringList& SrcLines, p3::TStringList& DstLines, std::string_view Name,
                         int32_t StartIndex) {
  // Cleared before the search, so an absent section leaves no old lines behind; the two lists must
  // therefore be different objects.
  DstLines.Clear();
  const std::string open = "[[" + std::string(Name) + "]]";
  const std::string close = "[[/" + std::string(Name) + "]]";
  const int32_t begin = N_FindLineIndex(SrcLines, open, StartIndex);
  if (begin < 0) return -1;
  for (int32_t i = begin + 1; i < SrcLines.Count(); ++i) {
    // The result can serve as StartIndex for the next section; it equals Count() when the closing
    // line is the last one.
    if (SrcLines[i] == close) return i + 1;
    DstLines.Add(SrcLines[i]);
  }
  return -1;
}

std::string N_JoinStrings(const p3::TStringList& Lines, std::string_view Separator) {
  std::string r;
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    if (i > 0) r += Separator;
    r += Lines[i];
  }
  return r;
}

void N_FillStrings(p3::HString* Dst, int32_t N, const p3::HString* Src, int32_t SrcCount) {
  if (!Dst) return;
  // The source is repeated in a cycle: with SrcCount 2, Dst[0], Dst[1] and Dst[2] take Src[0],
  // Src[1] and Src[0].
  for (int32_t i = 0; i < N; ++i)
    Dst[i] = (Src && SrcCount > 0) ? Src[i % SrcCount] : p3::HString("Not Given!");
}

void N_CopyStrsWithStep(const p3::HString* Src, p3::HString* Dst, int32_t Step, int32_t N) {
  // The product is taken in 64 bits, because i * Step can pass the int32 range.
  for (int32_t i = 0; i < N; ++i) Dst[i] = Src[int64_t(i) * Step];
}

void N_ReplaceSameLengthStr(std::string& Text, std::string_view Old, std::string_view New) {
  if (Old.empty() || New.size() != Old.size() || Text.size() < Old.size()) return;
  for (size_t i = 0; i + Old.size() <= Text.size(); ++i)
    if (std::string_view(Text).substr(i, Old.size()) == Old) Text.replace(i, New.size(), New);
}

void N_ReplaceBRTags(std::string& Text, std::string_view FourChars) {
  // This return comes before the assertion, so a text of up to 3 characters is accepted with
  // FourChars of any length; N_ReplaceHTMLBreaks asserts first.
  if (Text.size() <= 3) return;
  P3_ASSERT(FourChars.size() == 4, "Bad A4Chars!");
  for (size_t i = 0; i + 4 <= Text.size(); ++i) {
    // Setting bit 0x20 turns "B" into "b" and "R" into "r", so one comparison covers both cases.
    if (Text[i] == '<' && (Text[i + 1] | 0x20) == 'b' && (Text[i + 2] | 0x20) == 'r' && Text[i + 3] == '>')
      Text.replace(i, 4, FourChars);
  }
}

void N_ReplaceHTMLBreaks(std::string& Text, std::string_view FourChars) {
  P3_ASSERT(FourChars.size() == 4, "Bad A4Chars!");
  N_ReplaceBRTags(Text, FourChars);
}

int32_t N_CountChar(std::string_view Text, int32_t From, int32_t To, char Char) {
  const int32_t n = int32_t(Text.size());
  if (From < 0) From = 0;
  // To is inclusive, hence n - 1. An empty text gives To = -1 and a count of 0, as does a From
  // beyond To.
  if (To == -1 || To >= n) To = n - 1;
  int32_t count = 0;
  for (int32_t i = From; i <= To; ++i) count += Text[size_t(i)] == Char;
  return count;
}

std::string N_RemoveCR(std::string_view Text) {
  std::string r;
  r.reserve(Text.size());
  for (char c : Text)
    if (c != '\r') r += c;
  return r;
}

std::string N_TrimLineEnds(std::string_view Text) {
  size_t n = Text.size();
  while (n > 0 && (Text[n - 1] == '\0' || Text[n - 1] == '\n' || Text[n - 1] == '\r')) --n;
  return std::string(Text.substr(0, n));
}

std::string N_CorrectText(std::string_view Text) {
  std::string r;
  r.reserve(Text.size() + Text.size() / 16 + 2);
  // Line ends: CR LF, lone CR and lone LF all become CR LF; a last line
  // without a line end gets one.
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') {
      r += "\r\n";
      // The LF of a CR LF pair is skipped so that the pair counts once; LF followed by CR is two
      // line ends.
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      r += c;
    }
  }
  // An empty text stays empty.
  if (!r.empty() && r.back() != '\n') r += "\r\n";

  // The first word: Cyrillic look-alikes (either case) to Latin capitals.
  static const struct { uint8_t upper, lower; char latin; } kLookAlike[] = {
      {0xC0, 0xE0, 'A'}, {0xC2, 0xE2, 'B'}, {0xD1, 0xF1, 'C'}, {0xC5, 0xE5, 'E'}, {0xCD, 0xED, 'H'},
      {0xCA, 0xEA, 'K'}, {0xCC, 0xEC, 'M'}, {0xD0, 0xF0, 'P'}, {0xD2, 0xF2, 'T'}, {0xD5, 0xF5, 'X'}};
  // Only spaces are passed over. When a line end or a TAB comes next, the loop below stops at once
  // and no letter is changed.
  size_t i = 0;
  while (i < r.size() && r[i] == ' ') ++i;
  for (; i < r.size() && !IsBlankChar(r[i]); ++i) {
    for (const auto& l : kLookAlike)
      if (uint8_t(r[i]) == l.upper || uint8_t(r[i]) == l.lower) r[i] = l.latin;
  }
  // Typographic quotes of the code page to plain ones.
  for (char& c : r) {
    switch (uint8_t(c)) {
      case 147: case 148: case 171: case 187: c = '"'; break;
      case 145: case 146: c = '\''; break;
      default: break;
    }
  }
  return r;
}

bool N_IsClipboardName(std::string_view FileName) {
  const std::string name = p3::ChangeFileExt(p3::ExtractFileName(FileName), "");
  return p3::UpperCase(name) == "CLIPBOARD";
}

// Characters gather in cur, the line still open, which never grows beyond MaxLen; a full line is
// cut at its last blank and the rest is carried over. A text of blanks alone leaves Lines
// untouched.
void N_WrapTextToLines(std::string_view Text, int32_t MaxLen, p3::TStringList& Lines) {
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n && IsBlankChar(Text[i])) ++i;
  if (i == n) return;

  std::string cur;
  if (Lines.Count() > 0) {
    const std::string last = Lines[Lines.Count() - 1];
    if (last.empty()) {
      // An empty last line is replaced by the new text, not kept above it.
      Lines.Delete(Lines.Count() - 1);
    } else if (int64_t(last.size()) < int64_t(MaxLen) - 1) {
      Lines.Delete(Lines.Count() - 1);
      cur = last + " ";
    }
  }
  // With such a MaxLen the size test above has failed for every last line that is not empty, so
  // cur is empty here.
  if (MaxLen <= 0) {
    Lines.Add(cur + std::string(Text.substr(i)));
    return;
  }
  const size_t maxLen = size_t(MaxLen);
  auto addWithoutTrailingBlank = [&](std::string s) {
    if (!s.empty() && s.back() == ' ') s.pop_back();
    Lines.Add(s);
  };
  auto skipBlanks = [&] {
    while (i < n && IsBlankChar(Text[i])) ++i;
  };
  while (i < n) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') {
      addWithoutTrailingBlank(cur);
      cur.clear();
      // Line ends count as blanks too, so several in a row end one line only and empty lines of
      // the text disappear.
      skipBlanks();
      continue;
    }
    if (c == ' ' && !cur.empty() && cur.back() == ' ') {  // runs of blanks collapse
      ++i;
      continue;
    }
    if (cur.size() >= maxLen) {
      // The word ended exactly at the limit, so the whole line stands and the blanks after it are
      // dropped.
      if (c == ' ') {
        Lines.Add(cur);
        cur.clear();
        skipBlanks();
        continue;
      }
      // With MaxLen 6, "one two" reaches this point with cur "one tw" and c "o": "one" is added,
      // "tw" stays and grows to "two".
      const size_t brk = cur.rfind(' ');
      if (brk != std::string::npos) {
        Lines.Add(cur.substr(0, brk));
        cur.erase(0, brk + 1);
      } else {
        // A word that fills the whole line has no blank to break at and is cut at the limit.
        Lines.Add(cur.substr(0, maxLen));
        cur.erase(0, maxLen);
      }
    }
    cur += c;
    ++i;
  }
  if (!cur.empty()) addWithoutTrailingBlank(cur);
}

void N_WrapTextLines(std::string_view Text, int32_t MaxWidth, std::string& Result) {
  if (MaxWidth <= 0) {
    Result.assign(Text);
    return;
  }
  const size_t w = size_t(MaxWidth);
  // Built apart and moved into Result at the end, so Text may be a view of Result's own
  // characters.
  std::string r;
  r.reserve(Text.size() + Text.size() / w * 2 + 2);
  bool first = true;
  auto addLine = [&](std::string_view line) {
    if (!first) r += "\r\n";
    first = false;
    r += line;
  };
  size_t pos = 0;
  const size_t n = Text.size();
  for (;;) {
    size_t end = pos;
    while (end < n && Text[end] != '\r' && Text[end] != '\n') ++end;
    std::string_view para = Text.substr(pos, end - pos);
    bool wrapped = false;
    while (para.size() > w) {
      wrapped = true;
      // the last blank at an index <= w: the line before it fits
      size_t brk = para.rfind(' ', w);
      // All blanks before the break go too: for width 5, "ab  cdef" has brk 3 and cut 2, giving
      // "ab" and then "cdef".
      size_t cut = brk;
      while (cut != std::string_view::npos && cut > 0 && para[cut - 1] == ' ') --cut;
      // A cut of 0 means that only blanks stand before the break. Cutting at the width then avoids
      // adding an empty line.
      if (brk == std::string_view::npos || cut == 0) {
        addLine(para.substr(0, w));
        para.remove_prefix(w);
      } else {
        addLine(para.substr(0, cut));
        para.remove_prefix(brk);
      }
      size_t k = 0;
      while (k < para.size() && para[k] == ' ') ++k;
      para.remove_prefix(k);
      if (para.empty()) break;
    }
    // Nothing left after a break means the rest was blanks, which add no line of their own.
    if (!para.empty() || !wrapped) addLine(para);  // an empty line of the text stays
    if (end >= n) break;
    // When the text ends with a line break, pos becomes n and one more round adds an empty line:
    // "a" with CR LF keeps its CR LF.
    pos = end + ((Text[end] == '\r' && end + 1 < n && Text[end + 1] == '\n') ? 2 : 1);
  }
  Result = std::move(r);
}

std::string N_WrapText(std::string_view Text, int32_t MaxLen) {
  p3::TStringList lines;
  // The list starts empty, so there is no earlier line to continue.
  N_WrapTextToLines(Text, MaxLen, lines);
  std::string r;
  for (int32_t k = 0; k < lines.Count(); ++k) {
    r += lines[k];
    r += "\r\n";
  }
  return r;
}

void N_GetBracketsInfo(std::string_view Text, TN_BracketsInfo& Infos) {
  Infos.clear();
  size_t from = 0;
  for (;;) {
    const size_t p = Text.find("(#", from);
    if (p == std::string_view::npos) break;
    const size_t e = Text.find("#)", p);  // may share the "#" of "(#"
    TN_BracketInfo info;
    info.Start = int32_t(p + 1);
    if (e == std::string_view::npos) {
      info.Name = "???";
      info.End = int32_t(p + 2);
      from = p + 2;
    } else {
      // In "(#)" e is p + 1, and e - p - 2 would wrap around, so the name is empty. For "a(#Xy#)"
      // p is 1 and e is 5: Start 2, Name "Xy", End 7.
      info.Name = e >= p + 2 ? std::string(Text.substr(p + 2, e - p - 2)) : std::string();
      info.End = int32_t(e + 2);
      from = e + 2;
    }
    // The scan position has already moved on, so skipping the entry cannot repeat it. A name of
    // "!" alone is kept.
    if (info.Name.size() > 1 && info.Name[0] == '!') continue;  // escaped macro
    Infos.push_back(std::move(info));
  }
}

void N_WriteStrToFile(std::string_view FileName, std::string_view Text) { p3::WriteFileAtomic(FileName, Text); }

std::string N_ReadStrFromFile(std::string_view FileName) { return N_TrimLineEnds(p3::ReadFileBytes(FileName)); }

void N_AppendStrToFile(std::string_view FileName, std::string_view Text) {
  // The whole file is read and rewritten. Its trailing line ends are lost, so Text must begin with
  // CR LF to start on a new line.
  if (p3::FileExists(FileName)) N_WriteStrToFile(FileName, N_ReadStrFromFile(FileName) + std::string(Text));
  else N_WriteStrToFile(FileName, Text);
}
