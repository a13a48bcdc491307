// Scroll bars of zoomable views: a scroll-bar model with the platform
// control's rules, set up from a full and a visible rectangle, and the
// visible pixel rectangle moved to the bars' positions. The raster frame
// calls them after every zoom or pan; geo/ui binds a model to a QScrollBar.
#pragma once
#include <cstdint>
#include <functional>

#include "base/array_types.h"

// The properties of the platform's scroll-bar control that the views use.
class TScrollBarModel {
public:
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t PageSize() const { return page_; }
  int32_t Position() const { return pos_; }
  int32_t SmallChange() const { return small_; }
  int32_t LargeChange() const { return large_; }
  // Positions the thumb can take: Max - PageSize + 1.
  int32_t Range() const { return max_ - page_ + 1; }

  void SetMin(int32_t V);
  void SetMax(int32_t V);
  // A page size above Max (or below 0) is not accepted; the old one stays.
  void SetPageSize(int32_t V);
  // Kept within Min .. the largest position the page allows; a change calls
  // OnChange.
  void SetPosition(int32_t V);
  // Steps are 1 .. 32767; another value raises the range error.
  void SetSmallChange(int32_t V);
  void SetLargeChange(int32_t V);

  bool Visible = false;
  int32_t Width = 0, Height = 0;
  std::function<void(TScrollBarModel&)> OnChange;

private:
  int32_t min_ = 0, max_ = 100, page_ = 0, pos_ = 0, small_ = 1, large_ = 1;
};

// Shows or hides each bar and sets its page size, position and steps; the
// horizontal bar first. OnChange is not called meanwhile.
void N_SetupScrollBars(const TRect& Full, const TRect& Visible, TScrollBarModel& HBar, TScrollBarModel& VBar);
void N_SetupFScrollBars(const TFRect& Full, const TFRect& Visible, TScrollBarModel& HBar, TScrollBarModel& VBar);
// Moves Visible (keeping its size) to the positions of the bars.
void N_ScrollBarsToIRect(const TRect& Full, TRect& Visible, const TScrollBarModel& HBar, const TScrollBarModel& VBar);
