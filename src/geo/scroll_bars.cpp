// The scroll-bar model and the two directions of the view mapping.
#include "geo/scroll_bars.h"

#include <algorithm>

#include "geom/checked_math.h"
#include "platform/exceptions.h"

// Keeps a scroll bar's numbers consistent and converts between a visible rectangle and bar
// positions. Changes of limits or page size end in SetPosition, which pulls the position back into
// range and calls OnChange only if it really moved. The setup functions derive page, position and
// steps from the rectangles, and N_ScrollBarsToIRect goes the other way, keeping the rectangle's
// size.
void TScrollBarModel::SetMin(int32_t V) {
  min_ = V;
  SetPosition(pos_);
}
void TScrollBarModel::SetMax(int32_t V) {
  max_ = V;
  SetPosition(pos_);
}
void TScrollBarModel::SetPageSize(int32_t V) {
  if (V < 0 || V > max_) return;
  page_ = V;
  SetPosition(pos_);
}
void TScrollBarModel::SetPosition(int32_t V) {
  // With a page the last position is Max - PageSize + 1, so Max 100 and page 25 allow up to 76;
  // without a page it is Max itself.
  const int32_t Hi = page_ > 0 ? std::max(min_, Range()) : max_;
  V = std::clamp(V, min_, std::max(min_, Hi));
  if (V == pos_) return;
  pos_ = V;
  if (OnChange) OnChange(*this);
}
void TScrollBarModel::SetSmallChange(int32_t V) {
  if (V < 1 || V > 32767) throw p3::ERangeError();
  small_ = V;
}
void TScrollBarModel::SetLargeChange(int32_t V) {
  if (V < 1 || V > 32767) throw p3::ERangeError();
  large_ = V;
}

namespace {

// One bar: FW, VW the full and visible extents, Offset the visible start
// less the full start, Thick and Track as the caller measures them, and
// StepDiv the length that one small step covers.
void SetupBar(TScrollBarModel& Bar, double FW, double VW, double Offset, double Thick, double Track, double StepDiv) {
  using ngeom::Round;
  auto Saved = std::move(Bar.OnChange);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly.
  Bar.OnChange = nullptr;
  // The page must be set before Range is read. The second term keeps the thumb at least Thick long
  // on the track. With Max 100, FW 400, VW 100 and a small Thick the page is 25, Range is 76, and
  // Offset 150 gives position 38.
  Bar.SetPageSize(Round(std::max(Bar.Max() * VW / FW, Bar.Max() * Thick / Track)));
  const double Range = Bar.Range();
  Bar.SetPosition(Round(Range * Offset / (FW - VW)));
  // Both steps are kept at 1 or more, since the setters raise an error for 0.
  Bar.SetSmallChange(std::max(1, Round(Range / StepDiv + 0.5)));
  Bar.SetLargeChange(std::max(1, Round(Range * 0.9 * VW / FW)));
  Bar.OnChange = std::move(Saved);
}

}  // namespace

void N_SetupScrollBars(const TRect& Full, const TRect& Vis, TScrollBarModel& H, TScrollBarModel& V) {
  using ngeom::Sub;
  H.SetMin(std::min(H.Min(), 0));
  const int32_t FW = Sub(Full.Right, Full.Left), VW = Sub(Vis.Right, Vis.Left);
  H.Visible = FW != VW;
  if (H.Visible)
    SetupBar(H, FW, VW, double(Vis.Left) - Full.Left, H.Height, double(H.Width) - 2.0 * V.Width,
             double(H.Width) - H.Height);
  V.SetMin(std::min(V.Min(), 0));
  const int32_t FH = Sub(Full.Bottom, Full.Top), VH = Sub(Vis.Bottom, Vis.Top);
  // The bar's height is the divisor for its small step, so a bar of height 0 is left hidden and
  // not set up.
  V.Visible = FH != VH && V.Height != 0;
  if (V.Visible)
    SetupBar(V, FH, VH, double(Vis.Top) - Full.Top, V.Width, double(V.Height) - 2.0 * H.Height, V.Height);
}

void N_SetupFScrollBars(const TFRect& Full, const TFRect& Vis, TScrollBarModel& H, TScrollBarModel& V) {
  H.SetMin(std::min(H.Min(), 0));
  const double FW = double(Full.Right) - Full.Left, VW = double(Vis.Right) - Vis.Left;
  // The factor absorbs rounding in the float edges: a view that is the full width but for a tiny
  // difference hides the bar.
  H.Visible = !(0.99999999999999 * FW < VW);
  if (H.Visible)
    SetupBar(H, FW, VW, double(Vis.Left) - Full.Left, H.Height, double(H.Width) - 2.0 * H.Height,
             double(H.Width) - H.Height);
  V.SetMin(std::min(V.Min(), 0));
  const double FH = double(Full.Bottom) - Full.Top, VH = double(Vis.Bottom) - Vis.Top;
  V.Visible = !(0.99999999999999 * FH < VH);
  if (V.Visible)
    SetupBar(V, FH, VH, double(Vis.Top) - Full.Top, V.Width, double(V.Height) - 2.0 * V.Width, V.Height);
}

void N_ScrollBarsToIRect(const TRect& Full, TRect& Vis, const TScrollBarModel& H, const TScrollBarModel& V) {
  using namespace ngeom;
  auto Axis = [](int32_t FullNear, int32_t FullFar, int32_t& Near, int32_t& Far, const TScrollBarModel& Bar) {
    // Edges are inclusive here, hence the 1 added to each size. Full 0..400 and visible 150..250
    // at position 38 of range 76 give 300 * 38 / 76 = 150, the same start again.
    const int32_t FW = Add(Sub(FullFar, FullNear), 1), VW = Add(Sub(Far, Near), 1);
    Near = Add(FullNear, Round(double(Mul(Sub(FW, VW), Bar.Position())) / Bar.Range()));
    Far = Sub(Add(Near, VW), 1);
  };
  Axis(Full.Left, Full.Right, Vis.Left, Vis.Right, H);
  Axis(Full.Top, Full.Bottom, Vis.Top, Vis.Bottom, V);
}
