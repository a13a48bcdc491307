// The correlation portrait's hint action: the found point's text as the
// frame widget's hint and in the status line.
#include "raster/ui/portrait_hint_action.h"

#include "raster/component_search.h"
#include "raster/map_layer_search.h"
#include "raster/portrait_preparation.h"
#include "raster/ui/frame_widget.h"

// Turns the point under the mouse into text: the search group's current result gives an entry and
// a point index, and these pick a string from the picture context's plane texts for the widget's
// hint and the status line.
void TK_CorPictRFA::SetActParams() {
  ActName = "CorPictHint";
  TN_RFrameAction::SetActParams();
}

void TK_CorPictRFA::Execute() {
  TN_Rast1Frame& F = Frame();
  if (F.CurEvent != N_rfeMouseMove) return;
  auto* W = dynamic_cast<TN_Rast1FrameWidget*>(F.Screen);
  auto* G = dynamic_cast<TN_SGComp*>(ActGroup);
  const std::string* text = nullptr;
  int32_t entry = -1, point = -1;
  if (G && G->NumSR > 0 && G->CurSR.SRType == N_srtPoint && PictContext) {
    entry = G->CurSR.SRCompInd;
    point = G->CurSR.SRValues[N_srvItem];
    const auto& T = PictContext->PlaneTexts;
    if (entry >= 0 && entry < int32_t(T.size()) && point >= 0 && point < int32_t(T[size_t(entry)].size()))
      text = &T[size_t(entry)][size_t(point)];
  }
  if (!text) {
    if (W) W->SetShowHint(false);
    return;
  }
  if (W) {
    // With a hint already set, a move onto another point only hides it, and the next move on that
    // same point shows the new text. Going from point 3 to point 4 hides, a second move on 4
    // shows.
    if (W->Hint().empty() || (entry == LastEntry && point == LastPoint)) {
      W->SetHint(*text);
      W->SetShowHint(true);
    } else {
      W->SetShowHint(false);
    }
  }
  LastEntry = entry;
  LastPoint = point;
  F.ShowString(ActFlags, *text);
}

void K_RegCorPictRFAClass() {
  N_RFAClassRefs[75] = N_RFAClassRefOf<TK_CorPictRFA>();
}
