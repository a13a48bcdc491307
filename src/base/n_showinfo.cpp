// The info-window sink and the calls that feed it.
#include "base/n_showinfo.h"

namespace {
TN_ShowInfoSink& Sink() {
  static TN_ShowInfoSink sink;
  return sink;
}
}  // namespace

TN_ShowInfoSink N_SetShowInfoSink(TN_ShowInfoSink ASink) {
  TN_ShowInfoSink prev = std::move(Sink());
  Sink() = std::move(ASink);
  return prev;
}

void N_ShowInfoStr(const std::string& Text) {
  if (Sink()) Sink()(Text);
}

void N_ShowInfoStrings(const p3::TStringList& Lines) {
  if (!Sink()) return;
  for (int i = 0; i < Lines.Count(); ++i) Sink()(Lines[i]);
}
