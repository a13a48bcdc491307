// The calls the raster frame makes without linking the code that answers
// them: the memo window of its line-addressed status output. The help and
// memo window side fills the table at start-up; tests fill fakes.
#pragma once
#include <functional>

class TN_RFMemo;

// Memo window: the shared memo window that TN_Rast1Frame::ShowString
// writes numbered lines to and that ClearFlags bit 1 clears. Filled by
// nobody yet (the help and memo window); without it those lines are not
// written and nothing is cleared.
struct TN_RFMemoHooks {
  // The memo window: opened (and shown) when AOpen, else nullptr unless it
  // is open already.
  std::function<TN_RFMemo*(bool AOpen)> GetMemo;
};
// Installs a table; returns the one it replaces.
TN_RFMemoHooks N_SetRFMemoHooks(const TN_RFMemoHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_RFMemoHooks& N_RFMemoHooks();
