// The debug switch and the calls that feed the info window's table.
#include "base/show_info.h"

#include "base/hooks.h"
#include "base/info_watch.h"
#include "platform/messages.h"

// Diagnostic lines pass one bit test, made anew on each call, then go to the dump and to whichever
// window hook is filled.
uint8_t N_MEDebFlags = 0;

namespace {
bool ShowInfoOn() { return (N_MEDebFlags & N_mdfShowInfo) != 0; }
}  // namespace

void N_ShowInfoStr(const std::string& Text) {
  if (!ShowInfoOn()) return;
  N_DumpStr(0, Text);
  if (const auto& f = N_ShowInfoHooks().Text) f(Text);
}

void N_ShowInfoStrings(const p3::TStringList& Lines) {
  if (!ShowInfoOn()) return;
  for (int i = 0; i < Lines.Count(); ++i) N_DumpStr(0, Lines[i]);
  const TN_ShowInfoHooks& h = N_ShowInfoHooks();
  // Lines takes precedence, so a table with both members filled doesn't show the text twice.
  if (h.Lines) {
    h.Lines(Lines);
  } else if (h.Text) {
    for (int i = 0; i < Lines.Count(); ++i) h.Text(Lines[i]);
  }
}

// This ignores the debug switch, so warnings appear even with diagnostics off.
void N_ShowWarning(const std::string& Text) { p3::MessageDlg("Warning:  " + Text, p3::mtWarning, p3::mbOK); }
