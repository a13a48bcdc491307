// Progress reporting: the process-wide progress caller N_PBCaller turns "how
// far" into a percentage text at most every MinInterval seconds and hands it
// to a display (status bar and progress bar, or a bar painted on a form),
// letting pending messages through so the window stays alive. Also the key
// state test N_KeyIsDown. Used by every long operation.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "base/ui_controls.h"
#include "platform/win_types.h"

// The display: a text and a percent; a percent of 0 or below clears it.
using TN_PBCallback = std::function<void(const std::string& Text, float Percent)>;

// Left of a last bar when nothing is drawn.
constexpr int32_t N_PBNothingDrawn = -1234567890;

struct TN_PBCParams {
  std::string Format;
  TN_PBCallback Callback;
  float MinInterval = 0;
  int32_t BarColor = 0;
  TRect BarRect;
  TN_ProgressFormIntf* Form = nullptr;
  std::string StatusPrefix;
  TN_StatusBarIntf* StatusBar = nullptr;
  TN_ProgressBarIntf* ProgressBar = nullptr;
};

class TN_ProgressBarCaller {
public:
  uint64_t LastTick = 0;       // N_CPUCounter of the last report (or Start)
  TRect LastBar{N_PBNothingDrawn, 0, 0, 0};
  bool SizeFixed = false;
  bool Shown = false;          // a report reached the display since the last Finish
  int32_t SavedConstraints[4] = {0, 0, 0, 0};  // min width, min height, max width, max height
  std::string Format = "%2.1f %%";
  double Maximum = 0;
  TN_PBCallback Callback;
  float MinInterval = 0.2f;    // seconds
  int32_t BarColor = 0;
  TRect BarRect;               // negative coordinates count from the right or bottom edge
  TN_ProgressFormIntf* Form = nullptr;
  std::string StatusPrefix;
  TN_StatusBarIntf* StatusBar = nullptr;
  TN_ProgressBarIntf* ProgressBar = nullptr;

  // Keeps the current callback when ACallback is empty.
  void Start(double AMaximum, TN_PBCallback ACallback = {});
  // True when the display was (or, without one, would have been) called.
  bool Update(double Current);
  bool SetMaxAndUpdate(double Current, double AMaximum);
  void Finish();

  void SetStatusBarProgress(const std::string& Prefix, TN_StatusBarIntf* AStatusBar,
                            TN_ProgressBarIntf* AProgressBar);
  void SetFormProgress(TN_ProgressFormIntf* AForm, const TRect& ARect, int32_t AColor);
  void GetParams(TN_PBCParams* Params) const;  // nullptr ignored
  void SetParams(const TN_PBCParams* Params);  // nullptr ignored

  // The two built-in displays.
  void ShowStatusBarProgress(const std::string& Text, float Percent);
  void DrawFormProgress(const std::string& Text, float Percent);

private:
  void EraseLastBar();
};

// The global caller, created by N_InitProgress, never replaced until
// N_FreeProgress.
extern TN_ProgressBarCaller* N_PBCaller;
void N_InitProgress();
void N_FreeProgress();

// True while the key is down at the moment of the call (VK_SHIFT, VK_CONTROL,
// VK_MENU ...), from the windowing system, or the test key table without one.
bool N_KeyIsDown(int32_t VirtualKey);
