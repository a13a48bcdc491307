// The info-window sinks, the debug switch and the calls that feed them.
#include "base/show_info.h"

#include "base/info_watch.h"
#include "platform/messages.h"

uint8_t N_MEDebFlags = 0;

namespace {
TN_ShowInfoSink& Sink() {
  static TN_ShowInfoSink sink;
  return sink;
}
TN_ShowInfoLinesSink& LinesSink() {
  static TN_ShowInfoLinesSink sink;
  return sink;
}
bool ShowInfoOn() { return (N_MEDebFlags & N_mdfShowInfo) != 0; }
}  // namespace

TN_ShowInfoSink N_SetShowInfoSink(TN_ShowInfoSink ASink) {
  TN_ShowInfoSink prev = std::move(Sink());
  Sink() = std::move(ASink);
  return prev;
}

TN_ShowInfoLinesSink N_SetShowInfoLinesSink(TN_ShowInfoLinesSink ASink) {
  TN_ShowInfoLinesSink prev = std::move(LinesSink());
  LinesSink() = std::move(ASink);
  return prev;
}

void N_ShowInfoStr(const std::string& Text) {
  if (!ShowInfoOn()) return;
  N_DumpStr(0, Text);
  if (Sink()) Sink()(Text);
}

void N_ShowInfoStrings(const p3::TStringList& Lines) {
  if (!ShowInfoOn()) return;
  for (int i = 0; i < Lines.Count(); ++i) N_DumpStr(0, Lines[i]);
  if (LinesSink()) {
    LinesSink()(Lines);
  } else if (Sink()) {
    for (int i = 0; i < Lines.Count(); ++i) Sink()(Lines[i]);
  }
}

void N_ShowWarning(const std::string& Text) { p3::MessageDlg("Warning:  " + Text, p3::mtWarning, p3::mbOK); }

namespace {
TN_InfoTextView* g_infoTextView = nullptr;
}  // namespace

TN_InfoTextView* N_SetInfoTextView(TN_InfoTextView* View) {
  TN_InfoTextView* prev = g_infoTextView;
  g_infoTextView = View;
  return prev;
}

TN_InfoTextView* N_InfoTextView() { return g_infoTextView; }
