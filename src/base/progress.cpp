// The progress caller, its two displays, and the key state test.
#include "base/progress.h"

#include <cmath>

#include "base/timers.h"
#include "platform/format.h"
#include "platform/window_system.h"

// Passes a job's progress to a callback, holding back positive updates that come sooner than
// MinInterval, and supplies two displays as callbacks: status and progress bars, and a bar painted
// on a form. A job calls Start, then Update repeatedly, then Finish. A negative percent marks the
// end, on which the displays clear themselves and the form gets back its size limits.
TN_ProgressBarCaller* N_PBCaller = nullptr;

void N_InitProgress() {
  if (!N_PBCaller) N_PBCaller = new TN_ProgressBarCaller();
}

void N_FreeProgress() {
  delete N_PBCaller;
  N_PBCaller = nullptr;
}

bool N_KeyIsDown(int32_t VirtualKey) { return p3::AsyncKeyDown(VirtualKey); }

void TN_ProgressBarCaller::Start(double AMaximum, TN_PBCallback ACallback) {
  Maximum = AMaximum;
  if (ACallback) Callback = std::move(ACallback);
  // The interval counts from here, so the first positive Update reports only once MinInterval has
  // passed.
  LastTick = N_CPUCounter();
}

bool TN_ProgressBarCaller::Update(double Current) {
  // Zero and negative values skip the interval test and are passed on unscaled, with empty text
  // and LastTick unchanged.
  if (Current <= 0) {
    Shown = true;
    if (Callback) Callback(std::string(), float(Current));
    return true;
  }
  const uint64_t now = N_CPUCounter();
  const double elapsed = double(int64_t(now - LastTick)) / N_CPUFrequency;
  if (elapsed < MinInterval) return false;
  LastTick = now;
  Shown = true;
  if (!(Maximum > 0)) {
    // No maximum yet (an update before Start): no percent to show.
    if (Callback) Callback(std::string(), 0.0f);
    return true;
  }
  const float percent = float(Current * 100 / Maximum);
  if (Callback) Callback(p3::Format(Format, percent), percent);
  return true;
}

bool TN_ProgressBarCaller::SetMaxAndUpdate(double Current, double AMaximum) {
  Maximum = AMaximum;
  return Update(Current);
}

// Nothing to clear when no report reached the display: a quick job that
// ends inside its first interval leaves the display (and its window's
// events) alone.
void TN_ProgressBarCaller::Finish() {
  if (!Shown) return;
  // Cleared before the callback, which may process window messages, so a second Finish reached
  // from there does nothing.
  Shown = false;
  if (Callback) Callback(std::string(), -1.0f);
}

void TN_ProgressBarCaller::SetStatusBarProgress(const std::string& Prefix, TN_StatusBarIntf* AStatusBar,
                                                TN_ProgressBarIntf* AProgressBar) {
  StatusPrefix = Prefix + "  ";
  StatusBar = AStatusBar;
  ProgressBar = AProgressBar;
  // The callback stays bound to this object even when GetParams and SetParams carry it to another
  // caller, so this object must outlive its use.
  Callback = [this](const std::string& t, float p) { ShowStatusBarProgress(t, p); };
}

void TN_ProgressBarCaller::SetFormProgress(TN_ProgressFormIntf* AForm, const TRect& ARect, int32_t AColor) {
  Form = AForm;
  BarRect = ARect;
  BarColor = AColor;
  Callback = [this](const std::string& t, float p) { DrawFormProgress(t, p); };
}

void TN_ProgressBarCaller::GetParams(TN_PBCParams* Params) const {
  if (!Params) return;
  Params->Format = Format;
  Params->Callback = Callback;
  Params->MinInterval = MinInterval;
  Params->BarColor = BarColor;
  Params->BarRect = BarRect;
  Params->Form = Form;
  Params->StatusPrefix = StatusPrefix;
  Params->StatusBar = StatusBar;
  Params->ProgressBar = ProgressBar;
}

void TN_ProgressBarCaller::SetParams(const TN_PBCParams* Params) {
  if (!Params) return;
  Format = Params->Format;
  Callback = Params->Callback;
  MinInterval = Params->MinInterval;
  BarColor = Params->BarColor;
  BarRect = Params->BarRect;
  Form = Params->Form;
  StatusPrefix = Params->StatusPrefix;
  StatusBar = Params->StatusBar;
  ProgressBar = Params->ProgressBar;
}

void TN_ProgressBarCaller::ShowStatusBarProgress(const std::string& Text, float Percent) {
  if (StatusBar) StatusBar->SetSimpleText(Percent > 0 ? StatusPrefix + Text : std::string());
  if (ProgressBar) ProgressBar->SetPosition(Percent > 0 ? int32_t(std::lround(Percent)) : 0);
  p3::ProcessMessages();
}

void TN_ProgressBarCaller::EraseLastBar() {
  if (LastBar.Left == N_PBNothingDrawn) return;
  if (Form) {
    const int32_t dx = Form->Left(), dy = Form->Top();
    // LastBar is relative to the form and includes its last pixels, so the form's position is
    // added and the far edges grow by 1: 10..50 on a form at 100 becomes 110..151.
    Form->InvalidateScreenRect(
        TRect{LastBar.Left + dx, LastBar.Top + dy, LastBar.Right + 1 + dx, LastBar.Bottom + 1 + dy});
    p3::ProcessMessages();
  }
  LastBar.Left = N_PBNothingDrawn;
}

void TN_ProgressBarCaller::DrawFormProgress(const std::string& Text, float Percent) {
  if (StatusBar || ProgressBar) ShowStatusBarProgress(Text, Percent);
  if (!Form) return;
  if (Percent < 0) {
    // The end: the bar goes and the size comes back, if a bar showed at all
    // (an end without a bar leaves the form as it is).
    EraseLastBar();
    if (SizeFixed)
      Form->SetConstraints(SavedConstraints[0], SavedConstraints[1], SavedConstraints[2], SavedConstraints[3]);
    SizeFixed = false;
    return;
  }
  const int32_t w = Form->Width(), h = Form->Height();
  // Only the first report saves the limits; saving again would store the pinned size and lose the
  // form's own.
  if (!SizeFixed) {
    Form->GetConstraints(SavedConstraints[0], SavedConstraints[1], SavedConstraints[2], SavedConstraints[3]);
    Form->SetConstraints(w, h, w, h);
    SizeFixed = true;
  }
  TRect r = BarRect;
  // Negative edges count back from the far side: -1 in a width of 400 becomes 399, the last pixel.
  if (r.Left < 0) r.Left += w;
  if (r.Right < 0) r.Right += w;
  if (r.Top < 0) r.Top += h;
  if (r.Bottom < 0) r.Bottom += h;
  if (r.Left < 0) r.Left = 0;
  if (r.Top < 0) r.Top = 0;
  if (r.Right < 0) r.Right = w / 2;
  if (r.Bottom < 0) r.Bottom = h / 2;
  if (r.Left >= w) r.Left = w / 2;
  if (r.Top >= h) r.Top = h / 2;
  if (r.Right >= w) r.Right = w - 1;
  if (r.Bottom >= h) r.Bottom = h - 1;
  // Halves go to even, as the platform's rounding does.
  const int32_t n = int32_t(std::nearbyint(double(Percent) * double(r.Right - r.Left + 1) * 0.01));
  // A bar area from 10 to 209 at 25 percent gives 50 pixels, 10 to 59. With n = 0, Right is Left -
  // 1, an empty bar that is not painted.
  r.Right = r.Left + n - 1;
  // A bar that only grows is painted over the old one; a moved or shorter one needs the old one
  // erased first, or its pixels would stay.
  if (LastBar.Left != r.Left || LastBar.Top != r.Top || r.Right < LastBar.Right) EraseLastBar();
  if (r.Right >= r.Left) {
    Form->FillWindowRect(r, BarColor);
    Form->ProcessPaint();
    p3::ProcessMessages();
  }
  LastBar = r;
}
