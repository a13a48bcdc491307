// Blocks and rows of the tagged text buffer. Token blocks (values, arrays,
// binary data, string lists) go through AddValue/AddToken and obey width and
// indentation. Raw blocks (hexadecimal bytes, number and string rows,
// coordinates) are built as one text with CR LF between its lines, appended
// to Lines as one item, and read back character by character from the read
// position: white characters (codes up to 32) are skipped before each item
// and after the last one. Record arrays and map layers use the raw forms for
// their large numeric arrays.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/capacity.h"
#include "base/text_buffer.h"
#include "base/text_scan.h"
#include "platform/format.h"

namespace {

// Damaged text in a raw block is bad input, not our bug: it raises the load
// error of the buffer with the block's short text ("BadInteger!", ...).
void RawBlockCheck(bool ok, const char* text) {
  if (!ok) throw TK_LoadUDDataError(text);
}

bool IsWhite(char c) { return static_cast<unsigned char>(c) <= 32; }

// Array codes whose arrays exist (K_ValueArrayElemPtr serves them).
bool IsArrayCode(TK_ValueTypeCode c) { return c == 15 || c == 16 || c == 17 || c == 18 || c == 20 || c == 21; }

// The number starting at p, up to a white character or the end; null when
// the word is not such a number (the rows are read in one pass).
const char* IntWordAt(const char* p, const char* e, int32_t& v) {
  const char* r;
  if (p < e && *p == '$') {
    uint32_t u = 0;
    auto res = std::from_chars(p + 1, e, u, 16);
    if (res.ec != std::errc() || res.ptr - p > 9) return nullptr;
    v = int32_t(u);
    r = res.ptr;
  } else {
    if (p < e && *p == '+' && ++p < e && *p == '-') return nullptr;
    auto res = std::from_chars(p, e, v);
    if (res.ec != std::errc()) return nullptr;
    r = res.ptr;
  }
  return r == e || IsWhite(*r) ? r : nullptr;
}

// A double beyond the range reads as the largest of its sign, one too small
// as 0, as in every other reader of number texts (the writer's 15 digits
// put the largest double itself beyond the range); a float out of range is
// bad.
template <class T>
const char* FloatWordAt(const char* p, const char* e, T& v) {
  if (p < e && *p == '+' && ++p < e && *p == '-') return nullptr;
  auto res = std::from_chars(p, e, v, std::chars_format::general);
  if (std::is_same_v<T, double> && res.ec == std::errc::result_out_of_range) {
    double d = 0;
    if (!p3::TryFloatTextToFloat(std::string_view(p, size_t(res.ptr - p)), d)) return nullptr;
    v = T(d);
  } else if (res.ec != std::errc()) {
    return nullptr;
  }
  return res.ptr == e || IsWhite(*res.ptr) ? res.ptr : nullptr;
}

template <class T, class F>
int32_t ReadRowWords(std::string_view t, int32_t pos, T* out, int32_t n, F at, const char* error) {
  const char* e = t.data() + t.size();
  const char* p = t.data() + std::min<size_t>(size_t(pos < 1 ? 0 : pos - 1), t.size());
  for (int32_t i = 0; i < n; ++i) {
    while (p < e && IsWhite(*p)) ++p;
    p = at(p, e, out[i]);
    RawBlockCheck(p != nullptr, error);
  }
  while (p < e && IsWhite(*p)) ++p;
  return int32_t(p - t.data()) + 1;
}

template <class T>
bool ParseFloat(std::string_view w, T& v) {
  const char* b = w.data();
  const char* e = b + w.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  T x;
  auto r = std::from_chars(b, e, x, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) return false;
  v = x;
  return true;
}

bool ParseInt64(std::string_view w, int64_t& v) {
  const char* b = w.data();
  const char* e = b + w.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  return b != e && r.ec == std::errc() && r.ptr == e;
}

double Pow10(int32_t n) {
  static const double kP[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n < 0 || n > 22) throw p3::ERangeError();
  return kP[n];
}

void AppendInt(std::string& s, int32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

void AppendHexInt(std::string& s, int32_t v) {
  char buf[16];
  buf[0] = '$';
  auto r = std::to_chars(buf + 1, buf + sizeof buf, uint32_t(v), 16);
  for (char* p = buf + 1; p < r.ptr; ++p)
    if (*p >= 'a') *p = char(*p - 'a' + 'A');
  s.append(buf, r.ptr);
}

// Rows of integers and doubles: groups of ten, then five, then the rest; a
// row line may end only after a group of ten.
template <class F>
void BuildGroupedRow(std::string& item, int32_t n, int32_t width, F put) {
  size_t lineStart = 0;
  int32_t i = 0;
  for (int32_t g = 0; g < n / 10; ++g) {
    for (int32_t k = 0; k < 10; ++k) put(i++);
    if (1 + int64_t(item.size() - lineStart) > width) {
      item += "\r\n";
      lineStart = item.size();
    }
  }
  while (i < n) put(i++);
  if (item.size() < 2 || item.compare(item.size() - 2, 2, "\r\n") != 0) item += "\r\n";
}

[[noreturn]] void EndOfText() { throw TK_LoadUDDataError("Unexpected end of text!"); }

template <class T>
std::string FixedText(T v, int32_t decimals) {
  return p3::Format("%.*f", decimals, double(v));
}

template <class T>
bool FitsScaled(T v, double scale) {
  return std::fabs(std::nearbyint(double(v) * scale)) < 9.2e18;
}

template <class T>
void AppendScaled(std::string& s, T v, double scale) {
  const double x = std::nearbyint(double(v) * scale);
  if (!FitsScaled(v, scale)) throw p3::ERangeError();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, int64_t(x));
  s.append(buf, r.ptr);
}

}  // namespace

// ----------------------------------------------------------- token blocks

void TK_SerialTextBuf::AddValues(int32_t ACount, int32_t AStep, const void* AP, TK_ValueTypeCode ACode,
                                 int32_t APerLine, std::string_view AFormat) {
  if (APerLine < 1) APerLine = 1;
  const uint8_t* p = static_cast<const uint8_t*>(AP);
  int32_t onLine = APerLine;
  for (int32_t i = 0; i < ACount; ++i, p += AStep) {
    if (onLine >= APerLine) {
      NewLine(false);
      onLine = 0;
    }
    ++onLine;
    AddValue(p, ACode, AFormat);
  }
}

int32_t TK_SerialTextBuf::GetValues(int32_t ACount, int32_t AStep, void* AP, TK_ValueTypeCode ACode) {
  uint8_t* p = static_cast<uint8_t*>(AP);
  int32_t n = 0;
  for (; n < ACount; ++n, p += AStep) {
    int32_t type;
    GetTagType(type);
    if (type != K_ttNotTag) break;
    GetValue(p, ACode);
  }
  return n;
}

void TK_SerialTextBuf::AddArray(const void* APArray, TK_ValueTypeCode ACode, std::string_view AFormat,
                                int32_t APerLine, std::string_view ATagName) {
  P3_ASSERT(IsArrayCode(ACode), "Bad array type code!");
  if (!ATagName.empty()) AddTag(ATagName, K_ttOpen);
  void* pa = const_cast<void*>(APArray);
  int32_t n = K_ValueArrayHigh(pa, ACode) + 1;
  AddTagAttr("ArrLength", &n, 0);
  if (n > 0) AddValues(n, K_ValueTypeSize(ACode), K_ValueArrayElemPtr(pa, ACode, 0), ACode, APerLine, AFormat);
  NewLine(false);
  if (!ATagName.empty()) AddTag(ATagName, K_ttClose);
}

void TK_SerialTextBuf::GetArray(void* APArray, TK_ValueTypeCode ACode, int32_t ACount, std::string_view ATagName) {
  P3_ASSERT(IsArrayCode(ACode), "Bad array type code!");
  if (ACount == -1) GetTagAttr("ArrLength", &ACount, 0);
  const bool given = ACount > 0;
  if (!given) {
    ACount = 10;
  } else {
    // A length read from the text sizes the first allocation: no more than
    // the rest of the text can hold (a value and its separator).
    const int64_t rest = int64_t(LoadedText().size()) - Tokenizer.CPos + 2;
    const int64_t most = rest / 2 + 1;
    if (ACount > most) ACount = int32_t(std::max<int64_t>(most, 1));
  }
  const int32_t esize = K_ValueTypeSize(ACode);
  int32_t cap = 0, nread = 0;
  for (;;) {
    if (K_NewCapacity(ACount, cap)) K_ValueArraySetLength(APArray, ACode, cap);
    const int32_t ask = cap - nread;
    if (ask <= 0) {  // more values than the given length: grow as without one
      ACount = p3::CheckedAdd32(cap, 1);
      continue;
    }
    const int32_t got = GetValues(ask, esize, K_ValueArrayElemPtr(APArray, ACode, nread), ACode);
    nread += got;
    if (!given) ACount = p3::CheckedAdd32(ACount, got);
    if (got < ask) break;
  }
  K_ValueArraySetLength(APArray, ACode, nread);
  if (!ATagName.empty()) GetSpecTag(ATagName, K_ttClose, true);
}

void TK_SerialTextBuf::AddBinData(int32_t ACount, const void* AP) {
  if (ACount <= 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(AP);
  AddValues(ACount / 4, 4, p, 6, 10);
  if (const int32_t rest = ACount % 4) {
    int32_t w = 0;
    std::memcpy(&w, p + (ACount - rest), size_t(rest));
    AddValue(&w, 6);
  }
  NewLine(false);
}

void TK_SerialTextBuf::GetBinData(int32_t ACount, void* AP) {
  if (ACount <= 0) return;
  uint8_t* p = static_cast<uint8_t*>(AP);
  GetValues(ACount / 4, 4, p, 0);
  if (const int32_t rest = ACount % 4) {
    int32_t w = 0;
    if (GetValues(1, 4, &w, 0) == 1) std::memcpy(p + (ACount - rest), &w, size_t(rest));
  }
}

// String lists are kept line by line. A line that the loader would take for
// a comment ("/*", "*/" at its start) or that holds CR or LF cannot stand as
// it is; when the list has such a line, the attribute "EscapedLines" is
// written and every such line, and every line starting with "\", is written
// as "\" followed by the line with "\" doubled and CR and LF as "\r", "\n".
// Lists without such lines are written unchanged.
namespace {
bool NeedsEscape(const std::string& s) {
  if (s.size() >= 2 && ((s[0] == '/' && s[1] == '*') || (s[0] == '*' && s[1] == '/'))) return true;
  return s.find_first_of("\r\n") != std::string::npos;
}
std::string EscapeLine(const std::string& s) {
  std::string r = "\\";
  for (char c : s) {
    if (c == '\\') r += "\\\\";
    else if (c == '\r') r += "\\r";
    else if (c == '\n') r += "\\n";
    else r += c;
  }
  return r;
}
std::string UnescapeLine(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      char d = s[++i];
      r += d == 'r' ? '\r' : d == 'n' ? '\n' : d;
    } else {
      r += c;
    }
  }
  return r;
}
}  // namespace

void TK_SerialTextBuf::AddStringList(const p3::TStringList& AList, std::string_view ATagName) {
  if (!ATagName.empty()) AddTag(ATagName, K_ttOpen);
  const int32_t n = AList.Count();
  AddTagAttr("ArrLength", n);
  bool escape = false;
  for (int32_t i = 0; i < n && !escape; ++i) escape = NeedsEscape(AList[i]);
  if (escape) AddTagAttr("EscapedLines", 1);
  NewLine(false);
  for (int32_t i = 0; i < n; ++i) {
    const std::string& s = AList[i];
    if (escape && (NeedsEscape(s) || (!s.empty() && s[0] == '\\'))) AppendRawItem(EscapeLine(s));
    else AppendRawItem(std::string(s));
  }
  NewLine(false);
  if (!ATagName.empty()) AddTag(ATagName, K_ttClose);
}

void TK_SerialTextBuf::GetStringList(p3::TStringList& AList, std::string_view ATagName) {
  AList.Clear();
  int32_t n = 0, escaped = 0;
  GetTagAttr("ArrLength", n);
  GetTagAttr("EscapedLines", escaped);
  const std::string_view t = LoadedText();
  const size_t len = t.size();
  // The lines follow the line that ends the open tag holding "ArrLength".
  size_t pos;
  if (TagEndPos_ >= 1 && size_t(TagEndPos_ - 1) <= len) {
    pos = t.find('\n', size_t(TagEndPos_ - 1));
    pos = pos == std::string_view::npos ? len : pos + 1;
  } else {
    GetLineNumber(0);
    pos = size_t(ErrLineStart - 1);
    if (pos < len && t[pos] == '\n') ++pos;
  }
  for (int32_t i = 0; i < n && pos < len; ++i) {
    size_t e = t.find("\r\n", pos);
    size_t next = e == std::string_view::npos ? len : e + 2;
    if (e == std::string_view::npos) e = len;
    std::string_view line = t.substr(pos, e - pos);
    if (escaped && !line.empty() && line[0] == '\\') AList.Add(UnescapeLine(line));
    else AList.Add(std::string(line));
    pos = next;
  }
  SetReadPos(int32_t(pos) + 1);
  if (!ATagName.empty()) GetSpecTag(ATagName, K_ttClose, true);
}

// ------------------------------------------------------------- raw blocks

void TK_SerialTextBuf::AppendRawItem(std::string&& AItem) {
  // Under K_txmNoLineBreaks the current line is still pending: it goes first.
  if ((K_TextModeFlags & K_txmNoLineBreaks) && LinePos > Indent + 1) {
    Lines.Add(Tokenizer.Text.substr(0, size_t(LinePos - 1)));
    LinePos = 1;
    AddBlanks(Indent);
  }
  Lines.Add(std::move(AItem));
}

int32_t TK_SerialTextBuf::SkipWhite(int32_t APos) const {
  const std::string_view t = LoadedText();
  const int32_t len = int32_t(t.size());
  if (APos < 1) APos = 1;
  while (APos <= len && IsWhite(t[size_t(APos - 1)])) ++APos;
  return APos;
}

int32_t TK_SerialTextBuf::WordEnd(int32_t APos) const {
  const std::string_view t = LoadedText();
  const int32_t len = int32_t(t.size());
  while (APos <= len && !IsWhite(t[size_t(APos - 1)])) ++APos;
  return APos;
}

void TK_SerialTextBuf::AddHexBytes(const void* AP, int32_t ACount) {
  if (ACount <= 0) return;
  const int32_t perLine = std::max(1, LineWidth / 2);
  NewLine(false);
  std::string item;
  item.reserve(size_t(ACount) * 2 + size_t(ACount / perLine + 1) * 3);
  const uint8_t* p = static_cast<const uint8_t*>(AP);
  for (int32_t done = 0; done < ACount;) {
    const int32_t k = std::min(perLine, ACount - done);
    item += ' ';
    const size_t at = item.size();
    item.resize(at + size_t(k) * 2);
    N_BytesToHexChars(p + done, k, &item[at]);
    item += "\r\n";
    done += k;
  }
  AppendRawItem(std::move(item));
}

void TK_SerialTextBuf::GetHexBytes(void* AP, int32_t ACount) {
  const std::string_view t = LoadedText();
  uint8_t* p = static_cast<uint8_t*>(AP);
  int32_t pos = Tokenizer.CPos, got = 0;
  while (got < ACount) {
    pos = SkipWhite(pos);
    if (pos > int32_t(t.size())) EndOfText();
    const int32_t e = WordEnd(pos);
    const int32_t chars = e - pos;
    RawBlockCheck(chars % 2 == 0, "NumCharsNotEven!");
    RawBlockCheck(chars / 2 <= ACount - got, "TooManyHexChars!");
    N_HexCharsToBytes(t.data() + pos - 1, p + got, chars / 2);
    got += chars / 2;
    pos = e;
  }
  SetReadPos(SkipWhite(pos));
}

void TK_SerialTextBuf::AddRowInts(const int32_t* AP, int32_t ACount) {
  if (ACount <= 0) return;
  NewLine(false);
  std::string item;
  item.reserve(size_t(ACount) * 8);
  BuildGroupedRow(item, ACount, LineWidth, [&](int32_t i) {
    item += ' ';
    AppendInt(item, AP[i]);
  });
  AppendRawItem(std::move(item));
}

void TK_SerialTextBuf::AddRowHexInts(const int32_t* AP, int32_t ACount) {
  if (ACount <= 0) return;
  NewLine(false);
  std::string item;
  item.reserve(size_t(ACount) * 10);
  BuildGroupedRow(item, ACount, LineWidth, [&](int32_t i) {
    item += ' ';
    AppendHexInt(item, AP[i]);
  });
  AppendRawItem(std::move(item));
}

void TK_SerialTextBuf::AddRowDoubles(const double* AP, int32_t ACount) {
  if (ACount <= 0) return;
  NewLine(false);
  std::string item;
  item.reserve(size_t(ACount) * 12);
  BuildGroupedRow(item, ACount, LineWidth, [&](int32_t i) {
    item += ' ';
    item += p3::FloatToStr(AP[i]);
  });
  AppendRawItem(std::move(item));
}

void TK_SerialTextBuf::AddRowFloats(const float* AP, int32_t ACount) {
  if (ACount <= 0) return;
  NewLine(false);
  std::string item;
  item.reserve(size_t(ACount) * 10);
  size_t lineStart = 0;
  for (int32_t i = 0; i < ACount; ++i) {
    item += ' ';
    if (AP[i] == 0) item += '0';
    else item += p3::FloatToStr(N_Round7Digits(AP[i]));
    if (1 + int64_t(item.size() - lineStart) >= LineWidth) {
      item += "\r\n";
      lineStart = item.size();
    }
  }
  AppendRawItem(std::move(item));
}

void TK_SerialTextBuf::AddRowStrings(const p3::HString* AP, int32_t ACount) {
  if (ACount <= 0) return;
  NewLine(false);
  std::string item;
  // A first string starting with "*" would leave the reader on that "*";
  // the leading "*" of the row tells the two apart.
  if (!AP[0].empty() && AP[0].data()[0] == '*') item += '*';
  size_t lineStart = 0;
  for (int32_t i = 0; i < ACount; ++i) {
    item += '"';
    for (char c : AP[i].view()) {
      item += c;
      if (c == '"') item += '"';
    }
    item += "\" ";
    if (1 + int64_t(item.size() - lineStart) > LineWidth) {
      item += "\r\n";
      lineStart = item.size();
    }
  }
  AppendRawItem(std::move(item));
}

void TK_SerialTextBuf::GetRowInts(int32_t* AP, int32_t ACount) {
  SetReadPos(ReadRowWords(LoadedText(), Tokenizer.CPos, AP, ACount, IntWordAt, "BadInteger!"));
}

void TK_SerialTextBuf::GetRowFloats(float* AP, int32_t ACount) {
  SetReadPos(ReadRowWords(LoadedText(), Tokenizer.CPos, AP, ACount, FloatWordAt<float>, "BadFloat!"));
}

void TK_SerialTextBuf::GetRowDoubles(double* AP, int32_t ACount) {
  SetReadPos(ReadRowWords(LoadedText(), Tokenizer.CPos, AP, ACount, FloatWordAt<double>, "BadDouble!"));
}

void TK_SerialTextBuf::GetRowStrings(p3::HString* AP, int32_t ACount) {
  const std::string_view t = LoadedText();
  const int32_t len = int32_t(t.size());
  int32_t pos;
  if (Tokenizer.BracketPending) {
    pos = Tokenizer.CPos - 1;  // back on the opening quote the tokenizer passed
  } else {
    pos = SkipWhite(Tokenizer.CPos);
    if (pos <= len && t[size_t(pos - 1)] == '*') ++pos;
  }
  std::string s;
  for (int32_t i = 0; i < ACount; ++i) {
    pos = SkipWhite(pos);
    if (pos > len) EndOfText();
    const char q = t[size_t(pos - 1)];
    size_t k = size_t(pos);  // 0-based index of the first character inside
    s.clear();
    for (;;) {
      const size_t e = t.find(q, k);
      if (e == std::string_view::npos) EndOfText();
      s.append(t.substr(k, e - k));
      if (e + 1 < t.size() && t[e + 1] == q) {  // a doubled quote
        s += q;
        k = e + 2;
        continue;
      }
      pos = int32_t(e) + 3;  // past the quote and the separating character
      break;
    }
    AP[i] = p3::HString(s);
  }
  SetReadPos(SkipWhite(std::min(pos, len + 1)));
}

// ------------------------------------------------------------ coordinates

template <class TP>
void TK_SerialTextBuf::AddCoords(const TP* APoints, int32_t ACount, int32_t AMode, int32_t AWidth,
                                 int32_t ADecimals) {
  P3_ASSERT(AMode >= 0 && AMode <= 2, "Bad ACoordsFmtMode!");
  std::string item;
  if (AMode == 0) {
    if (ACount == 0) {
      AddToken("_Empty_Array_", true);
      NewLine(false);
    }
    for (int32_t i = 0; i < ACount; ++i) {
      std::string num = std::to_string(i);
      if (num.size() < 3) num.insert(0, 3 - num.size(), '0');
      item += num;
      for (auto v : {APoints[i].X, APoints[i].Y}) {
        std::string f = FixedText(v, ADecimals);
        item += ' ';
        if (int32_t(f.size()) < AWidth) item.append(size_t(AWidth) - f.size(), ' ');
        item += f;
      }
      item += "\r\n";
    }
    if (ACount > 0) AppendRawItem(std::move(item));
    AddToken("_End_of_Array_", true);
    NewLine(false);
    return;
  }
  if (ACount <= 0) return;
  const double scale = AMode == 2 ? Pow10(ADecimals) : 1;
  for (int32_t i = 0; i < ACount; ++i) {
    for (auto v : {APoints[i].X, APoints[i].Y}) {
      item += ' ';
      if (AMode == 1) item += FixedText(v, ADecimals);
      else AppendScaled(item, v, scale);
    }
    if (i % 5 == 4 || i == ACount - 1) item += "\r\n";
  }
  AppendRawItem(std::move(item));
}

void TK_SerialTextBuf::AddFPCoords(const TN_FPArray& APoints, int32_t AStart, int32_t ACount, int32_t AMode,
                                   int32_t AWidth, int32_t ADecimals) {
  if (ACount < 0) ACount = 0;
  if (ACount > 0) p3::CheckIndex(int64_t(AStart) + ACount - 1, APoints.Length());
  if (ACount > 0) p3::CheckIndex(AStart, APoints.Length());
  AddCoords(ACount ? APoints.data() + AStart : nullptr, ACount, AMode, AWidth, ADecimals);
}

void TK_SerialTextBuf::AddDPCoords(const TN_DPArray& APoints, int32_t AStart, int32_t ACount, int32_t AMode,
                                   int32_t AWidth, int32_t ADecimals) {
  if (ACount < 0) ACount = 0;
  if (ACount > 0) p3::CheckIndex(int64_t(AStart) + ACount - 1, APoints.Length());
  if (ACount > 0) p3::CheckIndex(AStart, APoints.Length());
  AddCoords(ACount ? APoints.data() + AStart : nullptr, ACount, AMode, AWidth, ADecimals);
}

namespace {
template <class TArr>
bool CoordsFitMode2(const TArr& APoints, int32_t AStart, int32_t ACount, int32_t ADecimals) {
  if (ACount <= 0) return true;
  p3::CheckIndex(int64_t(AStart) + ACount - 1, APoints.Length());
  p3::CheckIndex(AStart, APoints.Length());
  const double scale = Pow10(ADecimals);
  const auto* p = APoints.data() + AStart;
  for (int32_t i = 0; i < ACount; ++i)
    if (!FitsScaled(p[i].X, scale) || !FitsScaled(p[i].Y, scale)) return false;
  return true;
}
}  // namespace

bool TK_SerialTextBuf::FPCoordsFitMode2(const TN_FPArray& APoints, int32_t AStart, int32_t ACount, int32_t ADecimals) {
  return CoordsFitMode2(APoints, AStart, ACount, ADecimals);
}

bool TK_SerialTextBuf::DPCoordsFitMode2(const TN_DPArray& APoints, int32_t AStart, int32_t ACount, int32_t ADecimals) {
  return CoordsFitMode2(APoints, AStart, ACount, ADecimals);
}

template <class TArr>
int32_t TK_SerialTextBuf::GetCoords(TArr& APoints, int32_t& AFreeIndex, int32_t ACount, int32_t AMode,
                                    int32_t ADecimals) {
  using Coord = decltype(APoints.data()->X);
  P3_ASSERT(AMode >= 0 && AMode <= 2, "Bad ACoordsFmtMode!");
  P3_ASSERT(AFreeIndex >= 0, "Bad free index!");
  const std::string_view t = LoadedText();
  const int32_t len = int32_t(t.size());
  auto at = [&](int32_t p) { return p <= len ? t[size_t(p - 1)] : '\0'; };
  auto word = [&](int32_t b, int32_t e) { return t.substr(size_t(b - 1), size_t(e - b)); };
  // Lengthened by the growth rule as points arrive, never ahead of the text.
  auto store = [&](Coord x, Coord y) {
    if (AFreeIndex >= APoints.Length()) {
      int32_t cap = APoints.Length();
      K_NewCapacity(p3::CheckedAdd32(AFreeIndex, 1), cap);
      APoints.SetLength(cap);
    }
    APoints.data()[AFreeIndex].X = x;
    APoints.data()[AFreeIndex].Y = y;
    ++AFreeIndex;
  };
  int32_t pos = Tokenizer.CPos, nread = 0, result = 0;

  if (AMode == 0) {
    static constexpr std::string_view kEnd = "_End_of_Array_", kEmpty = "_Empty_Array_";
    for (;;) {
      pos = SkipWhite(pos);
      if (pos > len) EndOfText();
      const std::string_view rest = t.substr(size_t(pos - 1));
      if (rest.starts_with(kEnd)) {
        pos += int32_t(kEnd.size());
        result = nread ? nread : -1;
        break;
      }
      if (rest.starts_with(kEmpty)) {
        pos += int32_t(kEmpty.size());
        result = 0;
        break;
      }
      int32_t p = pos;
      while (at(p) >= '0' && at(p) <= '9') ++p;  // the point's number, not used
      RawBlockCheck(at(p) == ' ', "Bad Coords Delimeter (2)!");
      Coord xy[2] = {0, 0};
      for (Coord& v : xy) {
        while (at(p) == ' ' || at(p) == '\t') ++p;
        const int32_t e = WordEnd(p);
        ParseFloat(word(p, e), v);  // unreadable numbers stay 0 in this form
        p = e;
      }
      if (at(p) == ' ' || at(p) == '\t') {  // a separator and an optional integer
        ++p;
        if (at(p) == '-' || at(p) == '+') ++p;
        while (at(p) >= '0' && at(p) <= '9') ++p;
      }
      RawBlockCheck(p > len || at(p) == '\r' || at(p) == '\n', "Bad Coords Delimeter (1)!");
      store(xy[0], xy[1]);
      ++nread;
      pos = p;
    }
  } else {
    if (ACount > 0) {  // one allocation for what the text can hold (4 characters a point)
      const int64_t most = (int64_t(len) - pos + 2) / 4 + 1;
      const int64_t want = int64_t(AFreeIndex) + std::min<int64_t>(ACount, most);
      if (want > APoints.Length()) APoints.SetLength(want);
    }
    const double scale = AMode == 2 ? Pow10(ADecimals) : 1;
    for (int32_t i = 0; i < ACount; ++i) {
      Coord xy[2];
      for (int k = 0; k < 2; ++k) {
        pos = SkipWhite(pos);
        const int32_t e = WordEnd(pos);
        bool ok;
        if (AMode == 1) {
          ok = ParseFloat(word(pos, e), xy[k]);
        } else {
          int64_t iv = 0;
          ok = ParseInt64(word(pos, e), iv);
          xy[k] = Coord(double(iv) / scale);
        }
        RawBlockCheck(ok, k == 0 ? "BadXCoord!" : "BadYCoord!");
        pos = e;
      }
      store(xy[0], xy[1]);
      ++nread;
    }
    result = nread;
  }
  SetReadPos(SkipWhite(pos));
  return result;
}

int32_t TK_SerialTextBuf::GetFPCoords(TN_FPArray& APoints, int32_t& AFreeIndex, int32_t ACount, int32_t AMode,
                                      int32_t ADecimals) {
  return GetCoords(APoints, AFreeIndex, ACount, AMode, ADecimals);
}

int32_t TK_SerialTextBuf::GetDPCoords(TN_DPArray& APoints, int32_t& AFreeIndex, int32_t ACount, int32_t AMode,
                                      int32_t ADecimals) {
  return GetCoords(APoints, AFreeIndex, ACount, AMode, ADecimals);
}
