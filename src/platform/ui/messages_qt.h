// Windowed answers to the program's questions and messages: Qt dialogs with
// the program's title as caption and the buttons captioned in the program's
// language (ButtonCaption). Installed by the program when it opens its
// windows; batch runs and the logic tests keep the non-blocking BatchMessageUi.
#pragma once
#include "platform/messages.h"

namespace p3 {

class QtMessageUi : public MessageUi {
public:
  int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int defaultResult) override;
  bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value) override;
  void ShowReport(std::string_view caption, std::string_view text) override;
};

// Text conversions at the Qt edge (CP1251 <-> QString).
}  // namespace p3

#include <QString>
namespace p3 {
QString ToQString(std::string_view cp1251);
std::string FromQString(const QString& s);
}  // namespace p3
