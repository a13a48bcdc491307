// Script-text maps to SVG and to line layers (see script_text_maps.h).
#include "raster/script_text_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "base/file_environment.h"
#include "geo/lines_layer.h"
#include "geo/status_texts.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/strings.h"
#include "platform/text.h"

namespace {

// Reads maps written as program text, joins string literals split over several lines, and turns
// the result into SVG text or into a line layer with region codes. Both converters walk the joined
// lines with the same two flags: "Lines" and "Regions" switch a section on, and "End" switches
// both off. Line definitions are numbered from 0 in reading order and regions refer to them by
// these numbers, so a region must come after its lines. The SVG path chains the lines into rings,
// while the layer path passes the region number to each line. Input beyond the limits raises an
// error with its line number.
constexpr int32_t kMaxLines = 106;
constexpr int32_t kMaxPoints = 2000;
constexpr int32_t kMaxRegionLines = 100;
constexpr size_t kMaxNameLength = 100;
constexpr size_t kSplitAt = 500;

const char kLineMarker[] = "\"iline";
const char kPolyMarker[] = "\"ipoly";
const char kRegionMarker[] = "\"lpoly lines";

// The limits of the input are bad input: the system's error for the line.
[[noreturn]] void InputError(int32_t LineNum) {
  p3::RaiseAssertion("Err!", "N_Tree\\N_Act1", LineNum);
}

// The text after Marker, or false when the line has none.
bool AfterMarker(const std::string& Line, const char* Marker, std::string& Rest) {
  const size_t P = Line.find(Marker);
  if (P == std::string::npos) return false;
  Rest = Line.substr(P + std::char_traits<char>::length(Marker));
  return true;
}

// Number tokens separated by blanks (tabs and commas too).
std::vector<std::string> Tokens(const std::string& S) {
  std::vector<std::string> T;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && (S[i] == ' ' || S[i] == '\t' || S[i] == ',')) ++i;
    size_t j = i;
    while (j < S.size() && S[j] != ' ' && S[j] != '\t' && S[j] != ',') ++j;
    if (j > i) T.push_back(S.substr(i, j - i));
    i = j;
  }
  return T;
}

// The whole token must be a finite number: strtod has to stop exactly at its end, so "12a", "inf"
// and "nan" fail. V may be overwritten even when the result is false.
bool ReadNumber(const std::string& Token, double& V) {
  if (Token.empty()) return false;
  char* End = nullptr;
  V = std::strtod(Token.c_str(), &End);
  return End == Token.c_str() + Token.size() && std::isfinite(V);
}

bool ReadInt(const std::string& Token, int32_t& V) {
  double D;
  // Whole values with decimals pass, so "3.0" gives 3 while "3.5" fails. The 1e9 limit keeps the
  // cast below inside the int32_t range.
  if (!ReadNumber(Token, D) || D != std::floor(D) || std::fabs(D) > 1e9) return false;
  V = int32_t(D);
  return true;
}

// A region definition: its line numbers, number and name.
struct TN_ScriptRegion {
  std::vector<int32_t> Lines;
  int32_t Number = -1;
  std::string Name;
};

TN_ScriptRegion DecodeRegion(const std::string& Text, int32_t LineNum) {
  TN_ScriptRegion R;
  const size_t Id = Text.find("id=");
  for (const std::string& T : Tokens(Text.substr(0, Id))) {
    int32_t N;
    if (!ReadInt(T, N)) break;
    if (int32_t(R.Lines.size()) >= kMaxRegionLines) InputError(LineNum);
    R.Lines.push_back(N);
  }
  if (Id == std::string::npos) InputError(LineNum);
  const size_t Pct = Text.find('%', Id);
  const std::vector<std::string> T =
      Tokens(Text.substr(Id + 3, Pct == std::string::npos ? std::string::npos : Pct - Id - 3));
  if (T.empty() || !ReadInt(T[0], R.Number)) InputError(LineNum);
  // The first percent sign after the id starts the name, which keeps its blanks and is cut to 100
  // characters.
  if (Pct != std::string::npos) R.Name = Text.substr(Pct + 1, kMaxNameLength);
  return R;
}

// The line with its first occurrence of the closing quote, parenthesis and
// semicolon removed.
std::string WithoutCloser(std::string S) {
  const size_t P = S.find("\");");
  if (P != std::string::npos) S.erase(P, 3);
  return S;
}

bool IsComment(const std::string& S) {
  return S.size() > 1 && S[0] == '/' && S[1] == '/';
}

// "&", "<", ">" and the double quote as XML entities.
std::string XmlEscape(const std::string& S) {
  std::string R;
  for (char C : S) {
    switch (C) {
      case '&':
        R += "&amp;";
        break;
      case '<':
        R += "&lt;";
        break;
      case '>':
        R += "&gt;";
        break;
      case '"':
        R += "&quot;";
        break;
      default:
        R += C;
    }
  }
  return R;
}

std::string PathElement(const std::string& Id, const std::string& Data) {
  return "    <path id=\"" + XmlEscape(Id) + "\" d=\"" + Data + "\"/>";
}

// Adds Text to Out in lines of about 500 characters, each break at a blank
// at or after the 500th character (the blank starts the next line).
void AddSplit(p3::TStringList& Out, std::string Text) {
  // The search starts at index 499 and so passes over the blank that an earlier break left in
  // front. Each pass removes at least 499 characters, which ends the loop. Text with no blank from
  // there on stays whole, however long it is.
  while (Text.size() > kSplitAt) {
    const size_t B = Text.find(' ', kSplitAt - 1);
    if (B == std::string::npos || B == 0) break;
    Out.Add(Text.substr(0, B));
    Text.erase(0, B);
  }
  Out.Add(Text);
}

// Appends Line to Pts, reversed on request, without repeating a junction point.
void AppendLine(std::vector<TDPoint>& Pts, const std::vector<TDPoint>& Line, bool Reverse) {
  for (size_t k = 0; k < Line.size(); ++k) {
    const TDPoint& P = Reverse ? Line[Line.size() - 1 - k] : Line[k];
    // The comparison is exact and concerns the first point taken: equal neighbours inside a line
    // stay, and so does a last point equal to the ring's first.
    if (k == 0 && !Pts.empty() && Pts.back() == P) continue;
    Pts.push_back(P);
  }
}

// The closed ring of a region's lines.
std::vector<TDPoint> RegionRing(const TN_ScriptRegion& R, const std::vector<std::vector<TDPoint>>& Lines,
                                int32_t LineNum) {
  std::vector<TDPoint> Pts;
  // The line numbers are checked before the ring is built, since front() and back() below need
  // lines with points. An empty list passes and gives an empty ring.
  for (int32_t N : R.Lines)
    if (N < 0 || N >= int32_t(Lines.size()) || Lines[size_t(N)].empty()) InputError(LineNum);
  for (size_t k = 0; k < R.Lines.size(); ++k) {
    const std::vector<TDPoint>& L = Lines[size_t(R.Lines[k])];
    bool Reverse;
    if (k == 0) {
      const std::vector<TDPoint>* Second = R.Lines.size() > 1 ? &Lines[size_t(R.Lines[1])] : nullptr;
      // With three or more lines, the first is turned when its start touches the second, so that
      // its end becomes the junction. For example, (0,0)-(5,0) followed by (0,0)-(0,5) begins the
      // ring as (5,0), (0,0), (0,5). With two lines the first keeps its direction. The size test
      // also ensures that Second is not null.
      Reverse = R.Lines.size() > 2 && (L.front() == Second->front() || L.front() == Second->back());
    } else {
      // A line that does not start where the ring now ends is taken backwards, which expects its
      // last point to be the junction.
      Reverse = !(L.front() == Pts.back());
    }
    AppendLine(Pts, L, Reverse);
  }
  return Pts;
}

// Needs at least one point for the M command. Coordinates are printed without decimals: (0,0),
// (10,0), (10,5) give "M 0 0 L 10 0 10 5 z", where z closes the shape.
std::string RingPathData(const std::vector<TDPoint>& Pts) {
  std::string D = p3::Format("M %.0f %.0f L ", Pts[0].X, Pts[0].Y);
  for (size_t k = 1; k < Pts.size(); ++k) D += p3::Format("%.0f %.0f ", Pts[k].X, Pts[k].Y);
  return D + "z";
}

// Single precision, as the SVG conversion reads the coordinates.
std::vector<TDPoint> ToSingle(std::vector<TDPoint> Pts) {
  // The rounding also helps the exact junction tests in RegionRing: 0.1 + 0.2 and 0.3 differ as
  // doubles but are equal after it.
  for (TDPoint& P : Pts) P = TDPoint{double(float(P.X)), double(float(P.Y))};
  return Pts;
}

}  // namespace

std::vector<TN_ScriptLine> N_JoinScriptLines(const p3::TStringList& Lines) {
  std::vector<TN_ScriptLine> Res;
  auto Continues = [](const std::string& S) {
    return S.size() > 2 && S[S.size() - 2] == '"' && S[S.size() - 1] == '+';
  };
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string& S = Lines[i];
    TN_ScriptLine L{S, i + 1};
    if (Continues(S)) {
      L.Text = S.substr(0, S.size() - 2);
      int j = i + 1;
      // A middle line loses its opening quote in front and the quote and plus sign at its end. No
      // blank is inserted, so the literals must carry their own: "1 2"+ followed by "3 4" would
      // read as 1 23 4.
      for (; j < Lines.Count() && Continues(Lines[j]); ++j) L.Text += Lines[j].substr(1, Lines[j].size() - 3);
      if (j < Lines.Count()) L.Text += Lines[j].empty() ? std::string() : Lines[j].substr(1);
      // Moves past the last line used. If the input ends while still continuing, j equals Count()
      // and the outer loop ends too.
      i = j;
    }
    Res.push_back(std::move(L));
  }
  return Res;
}

// Cur holds the running sum: "10 20 1 0 0 5" gives (10,20), (11,20) and (11,25). A single token
// left at the end is ignored, and text without a readable pair gives an empty result, not an
// error.
std::vector<TDPoint> N_DecodeScriptLine(const std::string& Text, int32_t LineNum) {
  std::vector<TDPoint> Pts;
  const std::vector<std::string> T = Tokens(Text);
  TDPoint Cur{0, 0};
  for (size_t k = 0; k + 1 < T.size(); k += 2) {
    double X, Y;
    if (!ReadNumber(T[k], X) || !ReadNumber(T[k + 1], Y)) break;
    if (int32_t(Pts.size()) >= kMaxPoints) InputError(LineNum);
    Cur = Pts.empty() ? TDPoint{X, Y} : TDPoint{Cur.X + X, Cur.Y + Y};
    Pts.push_back(Cur);
  }
  return Pts;
}

// Output is emptied before Input is read, so the two must be different lists.
void N_ScriptMapToSVG(const p3::TStringList& Input, p3::TStringList& Output) {
  Output.Clear();
  std::vector<std::vector<TDPoint>> Lines;
  std::map<int32_t, std::pair<std::string, TDPoint>> Regions;  // number: name and centre
  bool InLines = false, InRegions = false;
  for (const TN_ScriptLine& L : N_JoinScriptLines(Input)) {
    const std::string S = WithoutCloser(L.Text);
    if (IsComment(S)) continue;
    if (S == "Lines") {
      InLines = true;
      Output.Add("***Lines");
      continue;
    }
    if (S == "Regions") {
      InRegions = true;
      Output.Add("***Regions");
      continue;
    }
    // There is no continue here: with both flags off, "End" falls through to the last branch and
    // is copied to the output.
    if (S == "End") InLines = InRegions = false;
    std::string Rest;
    // InLines takes precedence over InRegions, so an "End" must stand between the two sections for
    // the regions to be read.
    if (InLines) {
      if (!AfterMarker(S, kLineMarker, Rest)) continue;
      if (int32_t(Lines.size()) >= kMaxLines) InputError(L.LineNum);
      // A definition without readable points is stored as an empty entry, which keeps the numbers
      // of later lines right. A region that uses it raises the error in RegionRing.
      Lines.push_back(ToSingle(N_DecodeScriptLine(Rest, L.LineNum)));
    } else if (InRegions) {
      if (!AfterMarker(S, kRegionMarker, Rest)) continue;
      const TN_ScriptRegion R = DecodeRegion(Rest, L.LineNum);
      if (R.Number < 0 || R.Number > 24) InputError(L.LineNum);
      const std::vector<TDPoint> Ring = RegionRing(R, Lines, L.LineNum);
      if (Ring.empty()) continue;
      TDPoint C{0, 0};
      // The centre is the plain mean of the ring's points, with a repeated closing point counted
      // twice: (0,0), (4,0), (4,4), (0,0) give (2,1).
      for (const TDPoint& P : Ring) C = TDPoint{C.X + P.X, C.Y + P.Y};
      C = TDPoint{C.X / double(Ring.size()), C.Y / double(Ring.size())};
      // A repeated region number replaces the earlier name and centre, though both definitions
      // still add their paths.
      Regions[R.Number] = {R.Name, C};
      AddSplit(Output, PathElement(R.Name, RingPathData(Ring)));
    } else if (AfterMarker(S, kLineMarker, Rest) || AfterMarker(S, kPolyMarker, Rest)) {
      // Outside the sections the tokens are copied as text, not parsed. The differences fit the
      // relative SVG command l directly, so "10 20 1 0" becomes "M 10 20 l 1 0".
      const std::vector<std::string> W = Tokens(Rest);
      std::string D = "M ";
      if (W.size() > 0) D += W[0];
      if (W.size() > 1) D += " " + W[1];
      D += " l";
      for (size_t k = 2; k < W.size(); ++k) D += " " + W[k];
      AddSplit(Output, PathElement("", D));
    } else {
      AddSplit(Output, S);
    }
  }
  // Writes a row for each number from 0 to 24, so a row's position tells its region. An undefined
  // region gets an empty name and zero coordinates.
  for (int32_t N = 0; N <= 24; ++N) {
    const auto It = Regions.find(N);
    const std::string Name = It == Regions.end() ? std::string() : It->second.first;
    const TDPoint C = It == Regions.end() ? TDPoint{0, 0} : It->second.second;
    Output.Add(p3::Format(" Name=%s %f, %f", Name, C.X, C.Y));
  }
}

void N_JavaToSVG1(TN_ActArgs& A) {
  const std::string InName = K_ExpandFileName(A.CAStr4);
  const std::string OutName = K_ExpandFileName(A.CAStr5);
  p3::TStringList Input, Output;
  Input.LoadFromFile(InName);
  // The conversion comes before the first save, so an input error leaves both output files as they
  // were.
  N_ScriptMapToSVG(Input, Output);
  Output.SaveToFile(OutName);
  Output.SaveToFile(OutName + "1");
}

void N_JavaToULines(TN_ActArgs& A) {
  auto* Dst = dynamic_cast<TN_ULines*>(A.CAUDBase1);
  if (!Dst) {
    N_ShowStatusText("JavaToULines: no destination ULines");
    return;
  }
  p3::TStringList Input;
  Input.LoadFromFile(K_ExpandFileName(A.CAStr4));
  // The destination changes only once the whole input was read.
  TN_ULines* Tmp = TN_ULines::CreateLike(*Dst);
  Tmp->RefCounter = 1;
  // Releases the temporary layer when the function ends, also when InputError throws halfway
  // through the input.
  struct Release {
    TN_ULines* T;
    ~Release() { TN_UDBase::ReleaseRef(T, nullptr); }
  } Guard{Tmp};
  Tmp->InitItems(110, 10000);
  int32_t NumLines = 0;
  bool InLines = false, InRegions = false;
  for (const TN_ScriptLine& L : N_JoinScriptLines(Input)) {
    const std::string S = WithoutCloser(L.Text);
    if (IsComment(S)) continue;
    if (S == "Lines")
      InLines = true;
    else if (S == "Regions")
      InRegions = true;
    else if (S == "End")
      InLines = InRegions = false;
    std::string Rest;
    // The marker is part of this condition, so a region line reaches the next branch even while
    // InLines is set. Unlike in N_ScriptMapToSVG, the regions need no "End" before them.
    if (InLines && AfterMarker(S, kLineMarker, Rest)) {
      if (NumLines >= kMaxLines) InputError(L.LineNum);
      const std::vector<TDPoint> Pts = N_DecodeScriptLine(Rest, L.LineNum);
      TN_DPArray Buf;
      Buf.SetLength(int32_t(Pts.size()));
      for (size_t k = 0; k < Pts.size(); ++k) Buf[int32_t(k)] = Pts[k];
      int32_t Item = NumLines, Part = -1;
      Tmp->SetPartDCoords(Item, Part, int32_t(Pts.size()), Buf);
      // A line without points is counted too, so the numbers in the region lists still match.
      ++NumLines;
    } else if (InRegions && AfterMarker(S, kRegionMarker, Rest)) {
      const TN_ScriptRegion R = DecodeRegion(Rest, L.LineNum);
      // Regions run from 1 to 26 here, against 0 to 24 in the SVG conversion.
      if (R.Number < 1 || R.Number > 26) InputError(L.LineNum);
      for (int32_t N : R.Lines) {
        // A region can name just the lines read so far. They need not touch, as no ring is built,
        // and a border shared by two regions is passed both numbers in separate calls.
        if (N < 0 || N >= NumLines) InputError(L.LineNum);
        Tmp->MergeItemCodes(N, &R.Number, 1, false);
      }
    }
  }
  Dst->CopyContent(Tmp);
}

namespace {
P3_ACTION_PROC(JavaToSVG1)
P3_ACTION_PROC(JavaToULines)
}  // namespace

const std::vector<TN_ActProcName> N_ScriptMapActionProcs = {{"JavaToSVG1", &JavaToSVG1},
                                                            {"JavaToULines", &JavaToULines}};
