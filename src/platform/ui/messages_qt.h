// Windowed answers to the program's questions and messages: Qt dialogs with
// the program's title as caption and the buttons captioned in the program's
// language (ButtonCaption), as a message table the program installs when it
// opens its windows; batch runs and the logic tests keep the non-blocking
// BatchMessageUi.
#pragma once
#include "platform/messages.h"

namespace p3 {

// MessageDlg (a message box), InputQuery (an input dialog) and ShowReport (a
// read-only text window); CaptionMessageDlg stays empty.
TMessageHooks QtMessageHooks();

// Text conversions at the Qt edge (CP1251 <-> QString).
}  // namespace p3

#include <QString>
namespace p3 {
QString ToQString(std::string_view cp1251);
std::string FromQString(const QString& s);
}  // namespace p3
