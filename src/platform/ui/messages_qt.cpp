// Qt dialogs as the program's message table.
#include "platform/ui/messages_qt.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/files.h"
#include "platform/text.h"

namespace p3 {

// Shows the program's questions, input prompts and reports as modal Qt dialogs and hands them out
// as a hook table. Program text is CP1251 and is converted to QString on the way in and back on
// the way out. Message boxes with and without a caption share one routine, which stores the
// program's result code on each Qt button and reads it from the clicked one. The help handler is
// shared state that is looked up while a box is being built, so it must be set before a box can
// offer Help.
QString ToQString(std::string_view cp1251) {
  std::u16string u = Cp1251ToUtf16(cp1251);
  return QString::fromUtf16(u.data(), qsizetype(u.size()));
}

// Characters that CP1251 lacks come back as '?', so typed text may not survive unchanged.
std::string FromQString(const QString& s) {
  return Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())));
}

namespace {
struct ButtonMap {
  TMsgDlgButtons button;
  QMessageBox::StandardButton qt;
};
// Buttons are added to a box in this order. mbAll and mbYesToAll share one Qt button kind, which
// is why answers are told apart by a stored result and not by the Qt value.
const ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},           {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort},     {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore}, {mbAll, QMessageBox::YesToAll},    {mbNoToAll, QMessageBox::NoToAll},
    {mbYesToAll, QMessageBox::YesToAll}, {mbHelp, QMessageBox::Help},
};

QString Caption() { return ToQString(ApplicationTitle()); }

std::function<void(int)>& HelpHandler() {
  static std::function<void(int)> handler;
  return handler;
}

int QtCaptionMessageDlg(std::string_view caption, std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                        int defaultResult, int helpContext) {
  QMessageBox box;
  box.setObjectName("MessageBox");
  box.setWindowTitle(caption.empty() ? Caption() : ToQString(caption));
  box.setText(ToQString(text));
  switch (type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  if (buttons == 0) buttons = mbOK;
  // Help opens the box's help context and leaves the box open
  if (helpContext < 0 || !HelpHandler()) buttons &= ~mbHelp;
  else buttons |= mbHelp;
  // Worked out after the Help bit is settled, so SafeResult sees the final set. A positive
  // defaultResult takes precedence.
  int safe = defaultResult > 0 ? defaultResult : SafeResult(buttons);
  for (const ButtonMap& b : kButtons) {
    if (!(buttons & b.button)) continue;
    QAbstractButton* qb = box.addButton(b.qt);
    int result = ButtonResult(b.button);
    // the program's words, not Qt's English ones (worded answers first)
    qb->setText(ToQString(ButtonCaption(b.button)));
    qb->setProperty("p3result", result);
    if (b.button == mbHelp) {
      qb->setObjectName("HelpButton");
      qb->setProperty("p3help", true);
      // Help gets no result to return and can be neither the default nor the escape button.
      continue;
    }
    if (result == safe) box.setDefaultButton(static_cast<QPushButton*>(qb));
    // Escape means Cancel where the box has it, otherwise the safe answer. With Yes, No and Cancel
    // and mrYes as default, Enter answers Yes but Escape answers mrCancel.
    if (result == mrCancel || (result == safe && !(buttons & mbCancel))) box.setEscapeButton(qb);
  }
  // After Help the same box is shown again; any other outcome leaves the loop with a result.
  for (;;) {
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return safe;
    if (clicked->property("p3help").toBool()) {
      HelpHandler()(helpContext);
      continue;
    }
    bool ok = false;
    const int r = clicked->property("p3result").toInt(&ok);
    return ok ? r : safe;
  }
}

int QtMessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int defaultResult) {
  // The empty caption selects the program's title, and context -1 keeps the Help button out.
  return QtCaptionMessageDlg({}, text, type, buttons & ~mbHelp, defaultResult, -1);
}

// value is both the text first shown and the answer; it stays untouched when the dialog is not
// accepted.
bool QtInputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
  QInputDialog dlg;
  dlg.setWindowTitle(ToQString(caption));
  dlg.setLabelText(ToQString(prompt));
  dlg.setTextValue(ToQString(value));
  if (dlg.exec() != QDialog::Accepted) return false;
  value = FromQString(dlg.textValue());
  return true;
}

void QtShowReport(std::string_view caption, std::string_view text) {
  QDialog dlg;
  dlg.setWindowTitle(ToQString(caption.empty() ? ApplicationTitle() : std::string(caption)));
  // The layout and widgets are children of dlg, which deletes them when it goes out of scope.
  auto* layout = new QVBoxLayout(&dlg);
  auto* edit = new QPlainTextEdit(&dlg);
  edit->setReadOnly(true);
  edit->setPlainText(ToQString(text));
  layout->addWidget(edit);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
  // A Close button has the reject role, so the button box reports it as rejected; without this
  // link it would not close the dialog.
  QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(box);
  dlg.resize(600, 400);
  dlg.exec();
}
}  // namespace

TMessageHooks QtMessageHooks() {
  TMessageHooks h;
  h.MessageDlg = &QtMessageDlg;
  h.InputQuery = &QtInputQuery;
  h.ShowReport = &QtShowReport;
  h.CaptionMessageDlg = &QtCaptionMessageDlg;
  return h;
}

// An empty handler takes the Help button away from boxes built afterwards.
void SetHelpContextHandler(std::function<void(int helpContext)> handler) { HelpHandler() = std::move(handler); }

}  // namespace p3
