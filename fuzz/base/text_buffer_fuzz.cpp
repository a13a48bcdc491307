// Fuzz target for the tagged text reader. The input is loaded as a text
// archive and walked with every reader (tags, tokens, arrays, rows, hex
// bytes, coordinates, string lists), the first byte choosing the order,
// until the text ends or a few errors were met: damaged text may only raise
// the system's own exceptions, every step stays inside the text and the walk
// ends. Then the input, cut into strings at
// byte 1, is written as tokens, a string row and a string list and read
// back (the first 256 bytes of it): every string must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_buffer.h"
#include "platform/exceptions.h"

namespace text_buffer_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// One reading step; kind picks the reader.
void Step(TK_SerialTextBuf& b, uint32_t kind) {
  std::string s;
  int32_t type = 0;
  switch (kind % 12) {
    case 0: b.GetTag(s, type); break;
    case 1: b.GetTokenString(s); break;
    case 2: { int32_t v[3]; b.GetRowInts(v, 3); break; }
    case 3: { float v[2]; b.GetRowFloats(v, 2); break; }
    case 4: { double v[2]; b.GetRowDoubles(v, 2); break; }
    case 5: { uint8_t v[7]; b.GetHexBytes(v, 7); break; }
    case 6: { p3::HString v[2]; b.GetRowStrings(v, 2); break; }
    case 7: { TN_FPArray p; int32_t f = 0; b.GetFPCoords(p, f, 3, int32_t(kind / 12 % 3), 2); break; }
    case 8: { TN_IArray a; b.GetArray(&a, 15, -1); break; }
    case 9: { TN_SArray a; b.GetArray(&a, 16, -1); break; }
    case 10: { p3::TStringList l; b.GetStringList(l); break; }
    default: { uint8_t v[9]; b.GetBinData(9, v); b.IsEmptyElement(b.LastReadTag); break; }
  }
}

constexpr int kMaxWalkErrors = 8;
// The round trip's cost grows with the strings written; a short head of the
// input covers every way of writing them.
constexpr size_t kMaxRoundTrip = 256;
constexpr int kMaxWalkSteps = 256;

void WalkText(std::string_view text, uint32_t seed) {
  TK_SerialTextBuf b;
  b.Lines.SetText(text);
  b.PrepareForLoading();
  const int32_t len = b.LinePos;  // reading: the text's length
  uint32_t kind = seed;
  int errors = 0;
  // Every step moves on, so a walk of a short text must end within 4 steps a
  // character; longer texts are walked for a bounded number of steps only.
  const int bound = 4 * len + 16;
  const int steps = bound < kMaxWalkSteps ? bound : kMaxWalkSteps;
  for (int n = 0; n < steps; ++n) {
    int32_t type = 0;
    b.GetTagType(type);
    if (type == K_ttEnd) return;
    const int32_t before = b.GetPos();
    try {
      Step(b, kind);
    } catch (const p3::EAssertionFailed&) {
      std::abort();  // damaged input is no bug of ours
    } catch (const p3::Exception&) {
      // A loader stops at its first error; a few more show that reading
      // goes on safely after one. Each error costs a walk of the text for
      // its line number, so an input full of errors is not walked further.
      if (++errors == kMaxWalkErrors) return;
    }
    Check(b.GetPos() >= 1 && b.GetPos() <= len + 2);
    if (b.GetPos() <= before) {
      std::string tok;
      b.GetTokenString(tok);  // always moves on while tokens remain
    }
    kind = kind * 1103515245u + 12345u;
    kind ^= kind >> 16;
  }
  Check(steps < bound);  // a text short enough to walk whole must have ended
}

void RoundTrip(std::string_view input) {
  std::vector<std::string> strs;
  size_t start = 0;
  for (size_t i = 0; i <= input.size(); ++i)
    if (i == input.size() || input[i] == '\x01') {
      strs.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  std::vector<p3::HString> row(strs.begin(), strs.end());
  p3::TStringList list;
  for (const std::string& s : strs) list.Add(s);

  // Tokens and a row, read from the written lines.
  TK_SerialTextBuf w;
  w.AddTag("Doc");
  std::vector<bool> written;
  for (const std::string& s : strs) {
    p3::HString h(s);
    try {
      w.AddValue(&h, 1);
      written.push_back(true);
    } catch (const TK_TokenizerError&) {  // a "\" before every closing bracket
      written.push_back(false);
    }
  }
  w.AddTag("Row");
  w.AddRowStrings(row.data(), int32_t(row.size()));
  w.AddTag("Row", K_ttClose);
  w.AddTag("Doc", K_ttClose);
  w.NewLine(false);
  TK_SerialTextBuf r;
  r.Lines.Assign(w.Lines);
  r.SetTextFromLines();
  Check(r.GetSpecTag("Doc", K_ttOpen));
  for (size_t i = 0; i < strs.size(); ++i) {
    if (!written[i]) continue;
    p3::HString h;
    r.GetValue(&h, 1);
    Check(h.view() == strs[i]);
  }
  Check(r.GetSpecTag("Row", K_ttOpen));
  std::vector<p3::HString> back(strs.size());
  r.GetRowStrings(back.data(), int32_t(back.size()));
  for (size_t i = 0; i < strs.size(); ++i) Check(back[i].view() == strs[i]);
  Check(r.GetSpecTag("Row", K_ttClose));
  Check(r.GetSpecTag("Doc", K_ttClose));

  // A string list through the loader's line splitting and comment rule, as
  // from a file: any line comes back.
  TK_SerialTextBuf lw;
  lw.AddTag("Doc");
  lw.AddStringList(list, "List");
  lw.AddTag("Doc", K_ttClose);
  lw.NewLine(false);
  TK_SerialTextBuf lr;
  lr.Lines.SetText(lw.Lines.Text());
  lr.PrepareForLoading();
  Check(lr.GetSpecTag("Doc", K_ttOpen));
  Check(lr.GetSpecTag("List", K_ttOpen));
  p3::TStringList lback;
  lr.GetStringList(lback, "List");
  Check(lback.Count() == list.Count());
  for (int i = 0; i < list.Count(); ++i) Check(lback[i] == list[i]);
  Check(lr.GetSpecTag("Doc", K_ttClose));
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 12)) return 0;
  static bool init = (K_InitSerialBufs(), true);
  (void)init;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  WalkText(in, size ? data[0] : 0);
  RoundTrip(in.substr(0, kMaxRoundTrip));
  return 0;
}

}  // namespace text_buffer_fuzz
