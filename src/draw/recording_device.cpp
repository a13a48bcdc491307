// The recording device: every call becomes one line of Calls.
#include "draw/recording_device.h"

#include <cstdlib>

namespace {

// Every point brings its own leading space, so the result joins straight onto the call's name; no
// points give an empty string.
std::string Pts(const TPoint* P, int32_t N) {
  std::string s;
  for (int32_t i = 0; i < N; ++i) s += " " + std::to_string(P[i].X) + "," + std::to_string(P[i].Y);
  return s;
}
std::string Ints(std::initializer_list<int32_t> V) {
  std::string s;
  for (int32_t v : V) s += " " + std::to_string(v);
  return s;
}

}  // namespace

// A line shorter than Prefix does not match, and an empty Prefix counts every line. The match may
// end inside a number: "SelectPen 25" also counts "SelectPen 255 0 1 []".
int32_t TN_RecordingDevice::Count(std::string_view Prefix) const {
  int32_t n = 0;
  for (const std::string& c : Calls) n += c.compare(0, Prefix.size(), Prefix) == 0;
  return n;
}

void TN_RecordingDevice::SetRaster(int32_t Width, int32_t Height, uint8_t Fmt) {
  Size = {Width, Height};
  PixFmt = Fmt;
  Add("SetRaster" + Ints({Width, Height, Fmt}));
}

// Needs an earlier SetRaster with a positive width; a refusal adds no line. Once made, the buffer
// stays reported by HasBuffer, even after another SetRaster.
bool TN_RecordingDevice::MakeBuffer() {
  if (Size.X <= 0) return false;
  buffer_ = true;
  Add("MakeBuffer");
  return true;
}

// Without a rect the line is the bare name, so counting by that name finds whole and partial
// copies alike.
void TN_RecordingDevice::CopyRaster(bool MainToBuffer, const TRect* R) {
  std::string s = MainToBuffer ? "CopyToBuffer" : "CopyToMain";
  if (R) s += Ints({R->Left, R->Top, R->Right, R->Bottom});
  Add(s);
}

void TN_RecordingDevice::SetGraphicsMode(bool A) {
  Advanced = A;
  Add(A ? "SetGraphicsMode advanced" : "SetGraphicsMode compatible");
}

void TN_RecordingDevice::SetWorldTransform(const XFORM& X) {
  Add("SetWorldTransform" + Ints({int32_t(X.eM11 * 1000), int32_t(X.eM12 * 1000), int32_t(X.eM21 * 1000),
                                  int32_t(X.eM22 * 1000), int32_t(X.eDx), int32_t(X.eDy)}));
}

// Counts every call, even one with the pen already selected, so a caller's missed cache shows in
// PensMade. Dashes of 4 and 2 end the line as "[4 2]".
void TN_RecordingDevice::SelectPen(const TN_DevPen& P) {
  Pen = P;
  ++PensMade;
  std::string d = " [";
  for (size_t i = 0; i < P.Dashes.size(); ++i) d += (i ? " " : "") + std::to_string(P.Dashes[i]);
  Add("SelectPen" + Ints({P.Color, P.Style, P.Width}) + d + "]");
}

void TN_RecordingDevice::SelectBrush(int32_t Color) {
  BrushColor = Color;
  ++BrushesMade;
  Add("SelectBrush" + Ints({Color}));
}

void TN_RecordingDevice::SetTextColor(int32_t Color) {
  TextColor = Color;
  Add("SetTextColor" + Ints({Color}));
}

void TN_RecordingDevice::SetBkColor(int32_t Color) {
  BkColor = Color;
  Add("SetBkColor" + Ints({Color}));
}

// Only listed: TextExtent does not widen the text by this extra, unlike that of SetCharExtra.
void TN_RecordingDevice::SetTextJustification(int32_t Extra, int32_t N) {
  Add("SetTextJustification" + Ints({Extra, N}));
}

void TN_RecordingDevice::SetCharExtra(int32_t Extra) {
  CharExtra = Extra;
  Add("SetCharExtra" + Ints({Extra}));
}

uint32_t TN_RecordingDevice::SetTextAlign(uint32_t Align) {
  Add("SetTextAlign" + Ints({int32_t(Align)}));
  // The line above already holds the new value; after the swap Align holds the old one, which is
  // the result.
  std::swap(Align, TextAlign);
  return Align;
}

void TN_RecordingDevice::SetROP2(int32_t Mode) {
  Rop2 = Mode;
  Add("SetROP2 " + std::to_string(Mode));
}

// Null removes the clipping but leaves the last rect in ClipRect, so Clipped has to be read first.
void TN_RecordingDevice::SetClipRect(const TRect* R) {
  Clipped = R != nullptr;
  if (R) ClipRect = *R;
  Add(R ? "SetClipRect" + Ints({R->Left, R->Top, R->Right, R->Bottom}) : "SetClipRect none");
}

void TN_RecordingDevice::Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) {
  Add("Rectangle" + Ints({L, T, R, B}));
}

void TN_RecordingDevice::FillRect(const TRect& R, int32_t Color) {
  Add("FillRect" + Ints({R.Left, R.Top, R.Right, R.Bottom, Color}));
}

void TN_RecordingDevice::RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) {
  Add("RoundRect" + Ints({L, T, R, B, W, H}));
}

void TN_RecordingDevice::Polyline(const TPoint* P, int32_t N) { Add("Polyline" + Pts(P, N)); }

void TN_RecordingDevice::Polygon(const TPoint* P, int32_t N) { Add("Polygon" + Pts(P, N)); }

void TN_RecordingDevice::DrawPath(const p3::PathRecorder& Path, bool Stroke, bool Fill) {
  Add(std::string("DrawPath") + (Stroke ? " stroke" : "") + (Fill ? " fill" : "") +
      Ints({Path.GetPath(nullptr, nullptr, 0)}));
}

// Lists the two rectangles only; the bitmap itself leaves no trace in the line.
void TN_RecordingDevice::StretchDIB(int32_t DX, int32_t DY, int32_t DW, int32_t DH, int32_t SX, int32_t SY, int32_t SW,
                                    int32_t SH, const TN_DIBBase&) {
  Add("StretchDIB" + Ints({DX, DY, DW, DH, SX, SY, SW, SH}));
}

// The new handle comes first in the line, so later SelectFont, DeleteFont and TextOut lines can be
// matched to it.
int32_t TN_RecordingDevice::CreateFont(const LOGFONT& F) {
  const int32_t h = Fonts.Create(F);
  ++FontsMade;
  Add("CreateFont" + Ints({h, F.lfHeight, F.lfEscapement}));
  return h;
}

int32_t TN_RecordingDevice::SelectFont(int32_t H) {
  Add("SelectFont" + Ints({H}));
  return Fonts.Select(H);
}

// A deletion the font table refuses is neither counted nor listed.
bool TN_RecordingDevice::DeleteFont(int32_t H) {
  if (!Fonts.Delete(H)) return false;
  ++FontsDeleted;
  Add("DeleteFont" + Ints({H}));
  return true;
}

bool TN_RecordingDevice::GetFont(int32_t H, LOGFONT& F) const { return Fonts.Get(H, F); }

// With lfHeight -20, CharWidth 50 and CharExtra 1, "abc" measures 3 * (10 + 1) = 33 by 20. The
// length is in bytes, so a multi-byte character counts more than once.
TPoint TN_RecordingDevice::TextExtent(std::string_view Text) {
  LOGFONT f;
  int32_t h = 16;
  if (GetFont(Fonts.Selected(), f) && f.lfHeight != 0) h = std::abs(f.lfHeight);
  const int32_t w = std::max(1, h * CharWidth / 100);
  return {int32_t(Text.size()) * (w + CharExtra), h};
}

void TN_RecordingDevice::FontAscDesc(int32_t& Ascent, int32_t& Descent) {
  LOGFONT f;
  int32_t h = 16;
  if (GetFont(Fonts.Selected(), f) && f.lfHeight != 0) h = std::abs(f.lfHeight);
  // The ascent is the remainder, so both add up to the full height despite the rounding: 16 gives
  // 3 and 13.
  Descent = h / 5;
  Ascent = h - Descent;
}

// The text goes last and unquoted, after the selected font's handle, so spaces in it do not
// disturb the numbers.
void TN_RecordingDevice::TextOut(int32_t X, int32_t Y, std::string_view Text) {
  Add("TextOut" + Ints({X, Y, Fonts.Selected()}) + " " + std::string(Text));
}

// Keeps no pixels; it hands out 1, 2, 3 and so on, so a PutBits line can be traced to its
// SaveBits.
int32_t TN_RecordingDevice::SaveBits(const TRect& R) {
  Add("SaveBits" + Ints({R.Left, R.Top, R.Right, R.Bottom}));
  return nextBits_++;
}

void TN_RecordingDevice::PutBits(int32_t H, int32_t X, int32_t Y) { Add("PutBits" + Ints({H, X, Y})); }
