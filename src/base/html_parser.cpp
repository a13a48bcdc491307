// HTML portion parser (see html_parser.h). Used by the text formatting of the
// drawing components.
#include "base/html_parser.h"

#include <cstring>

#include "base/info_watch.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// Cuts a zero-terminated markup source into portions through one moving cursor.
// N_GetNextHTMLPortion looks at the character under the cursor, gives '<' to the tag reader and
// anything else to the text reader, and skips text that comes out empty. Both readers fill the
// same record, whose blank flag carries over from one text run to the next. A tag's STYLE
// attribute goes on to ParseStyle, and a failure in either place becomes an error portion through
// SetError.
bool IsBlank(char C) { return C != 0 && uint8_t(C) <= 32; }

p3::TStringList& List(std::unique_ptr<p3::TStringList>& L) {
  if (!L) L = std::make_unique<p3::TStringList>();
  return *L;
}

// Pos is 1-based, so the OK line holds the portion up to and including the character at Pos. The
// minimum covers a Pos just past the end: the source "<a" fails with Pos 3 but has only 2
// characters to show.
void SetError(TN_HTMLPortion& P, int32_t Code, const char* PortionStart, int32_t Pos) {
  P.HPPortionType = N_hptError;
  P.HPErrCode = Code;
  P.HPErrPos = Pos;
  p3::TStringList& E = List(P.HPErrorSL);
  E.Clear();
  E.Add("");
  E.Add(p3::Format("HTML Parser Error %d  at Pos=%d", Code, Pos));
  E.Add(std::string("Last Src: ") + PortionStart);
  const size_t Len = std::strlen(PortionStart);
  E.Add("OK   Src: " + std::string(PortionStart, std::min<size_t>(Len, size_t(Pos))));
}

// Reads the STYLE value into the style list; returns an error code (0 when
// none) with ErrPos the 1-based position in the value.
int32_t ParseStyle(const std::string& S, p3::TStringList& Out, int32_t& ErrPos) {
  // Each pass takes one property, so "color: red; width:2" adds COLOR=red and WIDTH=2. A second
  // word before the colon is error 206: "a b:1" stops at position 3. Properties added before an
  // error stay in Out.
  size_t I = 0;
  const size_t N = S.size();
  while (true) {
    while (I < N && IsBlank(S[I])) ++I;
    if (I >= N) return 0;
    if (S[I] == ':') {
      ErrPos = int32_t(I + 1);
      return 201;
    }
    const size_t NameStart = I;
    while (I < N && !IsBlank(S[I]) && S[I] != ':') ++I;
    const std::string Name = S.substr(NameStart, I - NameStart);
    while (I < N && IsBlank(S[I])) ++I;
    if (I >= N) {
      ErrPos = int32_t(I + 1);
      return 205;
    }
    if (S[I] != ':') {
      ErrPos = int32_t(I + 1);
      return 206;
    }
    ++I;
    const size_t ValStart = I;
    while (I < N && S[I] != ';') ++I;
    Out.Add(p3::UpperCase(Name) + "=" + p3::Trim(S.substr(ValStart, I - ValStart)));
    if (I < N) ++I;  // the ";"
  }
}

void ProtocolTag(const TN_HTMLPortion& P) {
  N_AddProtStr(0, "");
  N_AddProtStr(0, p3::Format("*** HPPortionType:%d, HPText:%s", int(P.HPPortionType), P.HPText));
  const bool Channel0 = N_ProtChannels && !N_ProtChannels->empty();
  if (Channel0) (*N_ProtChannels)[0].Indent += 2;
  if (P.HPAttribsSL && P.HPAttribsSL->Count() > 0) {
    N_AddProtStr(0, "HPAttribsSL:");
    for (int i = 0; i < P.HPAttribsSL->Count(); ++i) N_AddProtStr(0, "  " + P.HPAttribsSL->Get(i));
  }
  if (P.HPStyleSL && P.HPStyleSL->Count() > 0) {
    N_AddProtStr(0, "HPStyleSL:");
    for (int i = 0; i < P.HPStyleSL->Count(); ++i) N_AddProtStr(0, "  " + P.HPStyleSL->Get(i));
  }
  if (Channel0) (*N_ProtChannels)[0].Indent -= 2;
  // Command 2 writes the buffered lines and closes the file, so the record of each tag is on disk
  // before parsing goes on.
  if (Channel0) N_ProtChannelCmd(0, 2, 0);
}

}  // namespace

void N_ParseHTMLText(const char*& Cur, TN_HTMLPortion& P) {
  // Starting from the flag of the previous text lets a blank at the end of one run swallow the
  // blanks that open the next, even with a tag between them.
  bool W = (P.HPFlags & N_hpfLastWasBlank) != 0;
  std::string T;
  const char* C = Cur;
  while (*C != 0 && *C != '<') {
    const char Ch = *C;
    if (Ch == '\r') {
      if (!W) T.push_back(' ');
      W = true;
      ++C;
      if (*C != 0) ++C;  // the line feed (or whatever follows the CR)
    } else if (Ch == ' ') {
      if (!W) T.push_back(' ');
      W = true;
      ++C;
    } else if (Ch == '&') {
      static const struct {
        const char* Name;
        char Out;
      } Ents[] = {{"nbsp", ' '}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}};
      bool Found = false;
      for (const auto& E : Ents) {
        const size_t L = std::strlen(E.Name);
        // strnlen keeps the view inside the source when it ends soon after the '&'. Nothing checks
        // what follows the name, and the semicolon is optional: "&ampx" gives "&x".
        if (p3::CompareText(std::string_view(C + 1, strnlen(C + 1, L)), E.Name) == 0) {
          T.push_back(E.Out);
          C += 1 + L;
          if (*C == ';') ++C;
          Found = true;
          break;
        }
      }
      if (!Found) {
        T.push_back('&');
        ++C;
      }
      // An entity counts as non-blank even when it yields a space, so "a &nbsp; b" keeps three
      // spaces between the letters.
      W = false;
    } else {
      T.push_back(Ch);
      W = false;
      ++C;
    }
  }
  Cur = C;
  P.HPPortionType = N_hptText;
  P.HPText = T;
  P.HPErrCode = 0;
  P.HPErrPos = 0;
  P.HPFlags = uint8_t((P.HPFlags & ~N_hpfLastWasBlank) | (W ? N_hpfLastWasBlank : 0));
  if (P.HPFlags & N_hpfProtocol) N_AddProtStr(0, p3::Format("TextPortion(%d):%s", int32_t(T.size()), T));
}

void N_ParseHTMLTag(const char*& Cur, TN_HTMLPortion& P) {
  p3::TStringList& Attrs = List(P.HPAttribsSL);
  p3::TStringList& Style = List(P.HPStyleSL);
  Attrs.Clear();
  Style.Clear();
  P.HPErrPos = 0;
  P.HPErrCode = 0;
  P.HPText.clear();
  const char* Start = Cur;
  const char* C = Cur;
  // The distance from Start is 0-based, hence the + 1. Cur moves to the failing character, and the
  // next call reads on from there.
  auto Fail = [&](int32_t Code) {
    SetError(P, Code, Start, int32_t(C - Start) + 1);
    Cur = C;
  };

  if (*C != '<') return Fail(102);
  ++C;
  P.HPPortionType = N_hptOpenTag;
  if (*C == '/') {
    P.HPPortionType = N_hptCloseTag;
    ++C;
  }
  // The zero terminator also counts as <= 32, so the scan for the name cannot run past the source.
  // If the source ends here, no branch below matches and the attribute loop reports 104.
  const char* NameStart = C;
  while (*C != '>' && !(uint8_t(*C) <= 32)) ++C;
  P.HPText = p3::UpperCase(std::string_view(NameStart, size_t(C - NameStart)));
  bool Done = false;
  bool Comment = false;
  if (*C == '>') {
    ++C;
    Done = true;
  } else if (*C == '\r') {
    ++C;
    if (*C) ++C;
  } else if (*C) {
    ++C;
  }

  if (!Done && P.HPText == "!--") {
    const char* E = std::strstr(C, "-->");
    if (!E) return Fail(103);
    C = E + 3;
    if (*C) ++C;
    P.HPPortionType = N_hptSingleTag;
    Comment = true;
    Done = true;
  }

  while (!Done) {
    while (IsBlank(*C)) ++C;
    if (*C == 0) return Fail(104);
    if (*C == '>') {
      ++C;
      break;
    }
    if (*C == '=') return Fail(101);
    const char* AStart = C;
    while (uint8_t(*C) > 32 && *C != '=' && *C != '>') ++C;
    std::string Text = p3::UpperCase(std::string_view(AStart, size_t(C - AStart))) + "=";
    while (IsBlank(*C)) ++C;
    if (*C == 0) return Fail(104);
    if (*C == '>') return Fail(105);
    if (*C != '=') return Fail(106);
    ++C;
    while (IsBlank(*C)) ++C;
    if (*C == 0) return Fail(104);
    if (*C == '>') return Fail(107);
    // The opening quote is remembered but not stored: a = "x y" becomes A=x y. Without a quote the
    // first blank ends the value.
    const char Quote = (*C == '"' || *C == '\'') ? *C : 0;
    if (Quote) ++C;
    while (true) {
      if (*C == 0) return Fail(104);
      if (*C == '>') {  // ends the value and the tag, even inside quotes
        ++C;
        Done = true;
        break;
      }
      if (Quote && *C == Quote) {
        ++C;
        break;
      }
      if (*C == '\r') {
        ++C;
        if (*C) ++C;
        // A line break ends an unquoted value but becomes a single space inside a quoted one.
        if (!Quote) break;
        Text.push_back(' ');
        continue;
      }
      if (!Quote && IsBlank(*C)) {
        ++C;
        break;
      }
      Text.push_back(*C);
      ++C;
    }
    Attrs.Add(Text);
  }
  Cur = C;
  // This overrides the open or close type set above, so "</br>" is a single tag too.
  if (!Comment && P.HPText == "BR") P.HPPortionType = N_hptSingleTag;

  const int StyleAt = Attrs.IndexOfName("STYLE");
  if (StyleAt >= 0) {
    int32_t Pos = 0;
    // Cur is already past the tag here, so after a style error the next call goes on with the
    // markup behind it. Pos counts within the STYLE value, not within the tag.
    const int32_t Code = ParseStyle(Attrs.ValueFromIndex(StyleAt), Style, Pos);
    if (Code != 0) {
      SetError(P, Code, Start, Pos);
      return;
    }
  }
  if (P.HPFlags & N_hpfProtocol) ProtocolTag(P);
}

void N_GetNextHTMLPortion(const char*& Cur, TN_HTMLPortion& P) {
  while (true) {
    if (*Cur == 0) {
      P.HPPortionType = N_hptEnd;
      P.HPText.clear();
      return;
    }
    if (*Cur == '<') return N_ParseHTMLTag(Cur, P);
    N_ParseHTMLText(Cur, P);
    // Text is empty when a run holds only blanks and the one before already ended in a blank. The
    // loop still ends, because the text reader consumes at least one character whenever it is
    // called here.
    if (!P.HPText.empty()) return;
  }
}
