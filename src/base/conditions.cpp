// Name conditions, wildcard masks, name flags, the message box, combinations,
// colour paths, text fitting and cell drawing, clipboard text.
#include "base/conditions.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "base/tokenizer.h"
#include "base/table_text.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/strings.h"
#include "platform/text.h"

TK_Tokenizer* K_CondTokenizer = nullptr;

// ---- conditions and masks ----

bool K_CheckTextByCondition(std::string_view Text, std::string_view Condition) {
  P3_ASSERT(K_CondTokenizer != nullptr, "K_AInit0 was not called");
  TK_Tokenizer& t = *K_CondTokenizer;
  t.SetSource(Condition);
  const std::string u = p3::UpperCase(Text);
  bool result = false, andOp = false, neg = false, afterOperand = false;
  std::string w;
  while (t.HasMoreTokens()) {
    t.NextToken(false, w);
    if (p3::SameText(w, "not")) {
      neg = !neg;
      continue;
    }
    if (afterOperand) {
      if (p3::SameText(w, "or") || p3::SameText(w, "and")) {
        andOp = p3::SameText(w, "and");
        neg = false;
        afterOperand = false;
        continue;
      }
      andOp = false;
    }
    if (andOp == result) {  // or with false, and with true: the operand counts
      bool v;
      if (!w.empty() && w[0] == '#')
        v = K_MatchMask(u, std::string_view(w).substr(1), false);
      else if (!w.empty() && w[0] == '.')
        v = p3::SameText(std::string_view(w).substr(1), Text);
      else
        v = u.find(p3::UpperCase(w)) != std::string::npos;
      if (neg) v = !v;
      result = andOp ? (result && v) : (result || v);
    }
    afterOperand = true;
    neg = false;
  }
  return result;
}

// Wildcard match with backtracking to the last star: a star takes the
// shortest run that lets the rest of the mask match.
bool K_MatchMask(std::string_view Text, std::string_view Mask, bool FileNameMode) {
  std::string withDot;
  if (FileNameMode && Text.find('.') == std::string_view::npos && Mask.find('.') != std::string_view::npos) {
    withDot.assign(Text);
    withDot += '.';
    Text = withDot;
  }
  constexpr size_t npos = std::string_view::npos;
  size_t t = 0, m = 0, starM = npos, starT = 0;
  while (t < Text.size()) {
    if (m < Mask.size() && Mask[m] != '*' && (Mask[m] == '?' || Mask[m] == Text[t])) {
      ++t, ++m;
    } else if (m < Mask.size() && Mask[m] == '*') {
      starM = m++;
      starT = t;
    } else if (starM != npos) {
      m = starM + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (m < Mask.size() && Mask[m] == '*') ++m;
  return m == Mask.size();
}

uint32_t K_SetFromNames(std::string_view Names, std::string_view AllNames) {
  p3::TStringList names, all;
  names.SetCommaText(Names);
  all.SetCommaText(AllNames);
  uint32_t r = 0;
  for (int i = 0; i < names.Count(); ++i) {
    int k = all.IndexOf(names[i]);
    if (k >= 0) r |= 1u << (k % 32);
  }
  return r;
}

void K_ShowMessage(std::string_view Text, std::string_view Caption, int32_t Kind, int32_t HelpContext) {
  std::string caption(Caption);
  if (caption.empty()) caption = p3::ChangeFileExt(p3::ExtractFileName(p3::ExeFileName()), "");
  p3::TMsgDlgType type = Kind == K_msInfo ? p3::mtInformation : Kind == K_msError ? p3::mtError : p3::mtWarning;
  p3::CaptionMessageDlg(caption, Text, type, p3::mbOK, HelpContext < 0 ? -1 : HelpContext, p3::mrOk);
}

// ---- combinations ----

int32_t K_CombinationsCount(int32_t N, int32_t K) {
  if (K < 0 || K > N) return 0;
  int32_t k = std::min(K, N - K);
  double x = 1;
  for (int32_t i = 0; i < k; ++i) x = x * double(N - i) / double(k - i);
  double r = std::nearbyint(x);  // the default rounding: halves to even
  if (!(r <= double(INT32_MAX))) throw p3::ERangeError();
  return int32_t(r);
}

int32_t K_BuildCombinations(void* Data, int32_t RowBytes, int32_t N, int32_t K) {
  if (K < 1 || K > N) return 0;
  if (int64_t(RowBytes) * 8 < N) throw p3::ERangeError("Combination rows are too short for the elements");
  uint8_t* data = static_cast<uint8_t*>(Data);
  std::vector<int32_t> c(static_cast<size_t>(K));
  for (int32_t i = 0; i < K; ++i) c[size_t(i)] = i;
  int32_t rows = 0;
  for (;;) {
    uint8_t* row = data + int64_t(rows) * RowBytes;
    for (int32_t e : c) row[e >> 3] |= uint8_t(1u << (e & 7));
    rows = p3::CheckedAdd32(rows, 1);
    // Next combination in lexicographic order.
    int32_t i = K - 1;
    while (i >= 0 && c[size_t(i)] == N - K + i) --i;
    if (i < 0) break;
    ++c[size_t(i)];
    for (int32_t j = i + 1; j < K; ++j) c[size_t(j)] = c[size_t(j - 1)] + 1;
  }
  return rows;
}

int32_t K_SelectSetsByCondition(int32_t* Out, const void* Sets, int32_t SetStep, int32_t SetCount,
                                const void* Conds, int32_t CondStep, int32_t CondCount, int32_t N,
                                TK_SetTestFunc Test) {
  const uint8_t* sets = static_cast<const uint8_t*>(Sets);
  const uint8_t* conds = static_cast<const uint8_t*>(Conds);
  int32_t n = 0;
  for (int32_t i = 0; i < SetCount; ++i) {
    const uint8_t* s = sets + int64_t(i) * SetStep;
    bool ok = true;
    for (int32_t j = 0; ok && j < CondCount; ++j) ok = Test(s, conds + int64_t(j) * CondStep, N);
    if (ok) Out[n++] = i;
  }
  return n;
}

bool K_SetNotContains(const uint8_t* S, const uint8_t* T, int32_t N) { return K_SetOp(nullptr, T, S, 1, N); }

bool K_SetDisjoint(const uint8_t* S, const uint8_t* T, int32_t N) { return !K_SetOp(nullptr, S, T, 2, N); }

// ---- colour paths ----

void K_BuildColorPath(TK_ColorPath& Path, const void* Colors, int32_t N, int32_t Step, bool Even) {
  Path.assign(size_t(std::max(N, 0)), TK_ColorPathPoint{});
  if (N <= 0) return;
  const uint8_t* src = static_cast<const uint8_t*>(Colors);
  for (int32_t i = 0; i < N; ++i) {
    int32_t c;
    std::memcpy(&c, src + int64_t(i) * Step, 4);
    TK_ColorPathPoint& p = Path[size_t(i)];
    p.R = c & 0xFF, p.G = (c >> 8) & 0xFF, p.B = (c >> 16) & 0xFF;
  }
  std::vector<double> len(size_t(N), 0.0);  // len[i]: segment i to i + 1
  double total = 0;
  for (int32_t i = 0; i + 1 < N; ++i) {
    TK_ColorPathPoint& p = Path[size_t(i)];
    const TK_ColorPathPoint& q = Path[size_t(i + 1)];
    p.dR = q.R - p.R, p.dG = q.G - p.G, p.dB = q.B - p.B;
    len[size_t(i)] = Even ? 1.0 : std::sqrt(double(p.dR) * p.dR + double(p.dG) * p.dG + double(p.dB) * p.dB);
    total += len[size_t(i)];
  }
  if (total == 0) {  // all colours equal: spread them evenly
    std::fill(len.begin(), len.end() - 1, 1.0);
    total = N - 1;
  }
  double acc = 0;
  for (int32_t i = 1; i < N; ++i) {
    acc += len[size_t(i - 1)];
    Path[size_t(i)].Pos = i == N - 1 ? 100.0 : 100.0 * acc / total;
  }
  if (N == 1) Path[0].Pos = 0;
}

int32_t K_ColorPathGetColor(const TK_ColorPath& Path, double Pos) {
  if (Path.empty()) return 0;
  const TK_ColorPathPoint* p = &Path[0];
  double t = 0;
  if (Path.size() > 1) {
    Pos = std::clamp(Pos, 0.0, 100.0);
    size_t i = 0;
    while (i + 2 < Path.size() && Pos > Path[i + 1].Pos) ++i;
    p = &Path[i];
    double d = Path[i + 1].Pos - p->Pos;
    t = d > 0 ? std::clamp((Pos - p->Pos) / d, 0.0, 1.0) : 0.0;  // coinciding points: the first colour
  }
  auto ch = [t](int32_t c, int32_t dc) { return int32_t(std::floor(c + t * dc)) & 0xFF; };
  return ch(p->R, p->dR) | ch(p->G, p->dG) << 8 | ch(p->B, p->dB) << 16;
}

void K_ColorPathGetColors(const TK_ColorPath& Path, void* Out, int32_t N, int32_t Step, double From, double To,
                          const double* Positions) {
  uint8_t* out = static_cast<uint8_t*>(Out);
  const double a = std::max(0.0, From), b = std::min(100.0, To);
  for (int32_t k = 0; k < N; ++k) {
    double pos = Positions ? Positions[k] : N == 1 ? a : a + k * (b - a) / (N - 1);
    int32_t c = K_ColorPathGetColor(Path, pos);
    std::memcpy(out + int64_t(k) * Step, &c, 4);
  }
}

void K_BuildColorScale(const int32_t* Colors, int32_t M, int32_t* Out, int32_t N, bool Even) {
  TK_ColorPath path;
  K_BuildColorPath(path, Colors, M, 4, Even);
  K_ColorPathGetColors(path, Out, N, 4, 0, 100, nullptr);
}

void K_InterpolateColorPath(const int32_t* PathColors, int32_t M, int32_t* Out, int32_t N, bool Exact) {
  if (N <= 0) return;
  if (M <= 1) {
    // a path of one point keeps no colour of its own: fill directly
    std::fill(Out, Out + N, M == 1 ? PathColors[0] : 0);
    return;
  }
  K_BuildColorScale(PathColors, M, Out, N, Exact);
}

// ---- texts in a width ----

int32_t K_GetFitCharCount(TK_TextDC& DC, std::string_view Text, int32_t Width) {
  if (Width < 0) return 0;
  int32_t lo = 0, hi = int32_t(std::min<size_t>(Text.size(), INT32_MAX));
  while (lo < hi) {
    int32_t mid = lo + (hi - lo + 1) / 2;
    int32_t w = DC.TextWidth(Text.substr(0, size_t(mid)));
    if (w == Width) return mid;
    if (w < Width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

std::string K_FitText(TK_TextDC& DC, std::string_view Text, std::string_view Suffix, int32_t Width, bool CutSuffix) {
  if (DC.TextWidth(Text) <= Width) return std::string(Text);
  int32_t room = Width - DC.TextWidth(Suffix);
  if (room < 0 && CutSuffix) return std::string(Suffix.substr(0, size_t(K_GetFitCharCount(DC, Suffix, Width))));
  std::string r(Text.substr(0, size_t(K_GetFitCharCount(DC, Text, room))));
  r += Suffix;
  return r;
}

void K_DrawCellText(std::string_view Text, const TRect& Rect, int32_t HAlign, int32_t VAlign, TK_TextCanvas& Canvas,
                    int32_t Margin, int32_t FontColor, uint8_t FontStyle) {
  const int32_t oldColor = Canvas.FontColor();
  const uint8_t oldStyle = Canvas.FontStyle();
  if (FontColor != -1) Canvas.SetFontColor(FontColor);
  if (FontStyle != 255) Canvas.SetFontStyle(FontStyle);
  std::string s = K_FitText(Canvas, Text, "...", Rect.Right - Rect.Left - 2 * Margin, false);
  const int32_t w = Canvas.TextWidth(s), h = Canvas.TextHeight(s);
  auto half = [](int32_t v) { return int32_t(std::nearbyint(v / 2.0)); };
  int32_t x = HAlign == 2 ? half(Rect.Left + Rect.Right - w) : HAlign == 3 ? Rect.Right - w - Margin : Rect.Left + Margin;
  int32_t y = VAlign == 2 ? half(Rect.Top + Rect.Bottom - h) : VAlign == 3 ? Rect.Bottom - h - Margin : Rect.Top + Margin;
  if (HAlign < 1 || HAlign > 3) x = Rect.Left;
  if (VAlign < 1 || VAlign > 3) y = Rect.Top;
  Canvas.TextRect(Rect, x, y, s);
  if (FontColor != -1) Canvas.SetFontColor(oldColor);
  if (FontStyle != 255) Canvas.SetFontStyle(oldStyle);
}

// ---- clipboard ----

void K_PutTextToClipboard(std::string_view Text, bool AsAnsi) {
  if (Text.empty() || AsAnsi)
    p3::GetClipboard().SetText8(Text);
  else
    p3::GetClipboard().SetUnicodeText(p3::Cp1251ToUtf16(Text));
}

std::string K_GetTextFromClipboard() {
  p3::Clipboard& c = p3::GetClipboard();
  if (c.HasUnicodeText()) return p3::Utf16ToCp1251(c.GetUnicodeText());
  return c.GetText8();
}
