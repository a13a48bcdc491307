// Developers' diagnostic lines (timer reports and the like): while bit 1 of
// the debug-flags byte is set, each line goes to debug dump channel 0 and to
// the info window, which the form framework installs as the sink here;
// without a window (batch runs, tests) the dump alone gets them. Also the
// warning box of the picture-file operations and editors, and the info
// window as a viewer of whole texts (the run protocol of the drawing side).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/strings.h"

// The map editor's debug flags ("MEDebFlags" of [GlobalFlags]), set by the
// drawing library's start-up; tests set it. Bit 1 (value 2) enables
// N_ShowInfoStr and N_ShowInfoStrings.
extern uint8_t N_MEDebFlags;
constexpr uint8_t N_mdfShowInfo = 2;

// One text (control texts "\0F", "\0S" included); the lines of a list.
using TN_ShowInfoSink = std::function<void(const std::string& Text)>;
using TN_ShowInfoLinesSink = std::function<void(const p3::TStringList& Lines)>;
// Install the sinks (empty: none); return the previous ones.
TN_ShowInfoSink N_SetShowInfoSink(TN_ShowInfoSink Sink);
TN_ShowInfoLinesSink N_SetShowInfoLinesSink(TN_ShowInfoLinesSink Sink);

// Nothing while the switch is off. Else the text goes to dump channel 0 and
// then to the sink; a two-character text starting with the zero character is
// a control text for the window ("\0F" toggles keeping the focus, "\0S" the
// showing of the window), which the sink alone reads.
void N_ShowInfoStr(const std::string& Text);
// Every line to dump channel 0, then all of them to the lines sink (or, when
// only a text sink is set, line by line); no control texts.
void N_ShowInfoStrings(const p3::TStringList& Lines);

// "Warning:  " followed by Text in a warning box (through the platform's
// message interface, so batch runs log it).
void N_ShowWarning(const std::string& Text);

// The info window as a viewer of whole texts; the form framework installs
// it. AddLineIfOpen appends a line only while the window is shown; ShowText
// creates and shows the window with the caption and the lines as its text.
class TN_InfoTextView {
public:
  virtual ~TN_InfoTextView() = default;
  virtual void AddLineIfOpen(const std::string& Line) = 0;
  virtual void ShowText(const std::string& Caption, const p3::TStringList& Lines) = 0;
};
// Installs the view (nullptr: none); returns the previous one.
TN_InfoTextView* N_SetInfoTextView(TN_InfoTextView* View);
TN_InfoTextView* N_InfoTextView();
