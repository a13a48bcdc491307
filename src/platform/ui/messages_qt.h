// Windowed answers to the program's questions and messages: Qt dialogs with
// the program's title as caption and the buttons captioned in the program's
// language (ButtonCaption), as a message table the program installs when it
// opens its windows; batch runs and the logic tests keep the non-blocking
// BatchMessageUi.
#pragma once
#include <functional>

#include "platform/messages.h"

namespace p3 {

// MessageDlg (a message box), InputQuery (an input dialog), ShowReport (a
// read-only text window) and CaptionMessageDlg (a message box with the
// caller's caption, the program's title for none, and a Help button for a
// help context >= 0).
TMessageHooks QtMessageHooks();

// What a box's Help button does with its help context (the window start-up
// sets it to the help window); without it the Help button is not shown.
void SetHelpContextHandler(std::function<void(int helpContext)> handler);

// Text conversions at the Qt edge (CP1251 <-> QString).
}  // namespace p3

#include <QString>
namespace p3 {
QString ToQString(std::string_view cp1251);
std::string FromQString(const QString& s);
}  // namespace p3
