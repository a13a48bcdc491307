// The few controls the non-visual base library drives: status bar, progress
// bar, a form that shows a progress bar, a combo box with its items, a window
// that can be asked to close. The Qt layer implements them; tests use fakes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/strings.h"
#include "platform/win_types.h"

class TN_StatusBarIntf {
public:
  virtual ~TN_StatusBarIntf() = default;
  virtual void SetSimpleText(const std::string& text) = 0;  // CP1251
};

class TN_ProgressBarIntf {
public:
  virtual ~TN_ProgressBarIntf() = default;
  virtual void SetPosition(int32_t position) = 0;  // 0..100
};

// A form the progress bar is painted on. Coordinates are the form window's,
// non-client area included; Left/Top place the window on the screen.
class TN_ProgressFormIntf {
public:
  virtual ~TN_ProgressFormIntf() = default;
  virtual int32_t Left() const = 0;
  virtual int32_t Top() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Size constraints: minimum width, minimum height, maximum width, maximum
  // height (0 means no constraint).
  virtual void GetConstraints(int32_t& minW, int32_t& minH, int32_t& maxW, int32_t& maxH) const = 0;
  virtual void SetConstraints(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) = 0;
  // Fills r (right and bottom included) with colour 0x00BBGGRR on the form's
  // window; nothing when the window cannot be drawn on.
  virtual void FillWindowRect(const TRect& r, int32_t colour) = 0;
  // Makes the screen area r (screen coordinates, right and bottom excluded)
  // repaint, child windows and windows beneath included.
  virtual void InvalidateScreenRect(const TRect& r) = 0;
  // Handles the form's pending paint requests now.
  virtual void ProcessPaint() = 0;
};

// A combo box: its items, its edit text and the selected item.
class TN_ComboBoxIntf {
public:
  virtual ~TN_ComboBoxIntf() = default;
  virtual void GetItems(p3::TStringList& items) const = 0;  // clears items first
  virtual void SetItems(const p3::TStringList& items) = 0;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // Selects item i (its text becomes the edit text); -1 selects nothing.
  virtual void SetItemIndex(int32_t i) = 0;
};

// A window that can be asked to close (it may refuse or close later).
class TN_ClosableFormIntf {
public:
  virtual ~TN_ClosableFormIntf() = default;
  virtual std::string ComponentName() const = 0;
  virtual void Close() = 0;
};
