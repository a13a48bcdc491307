// The windowed message interface: caption, buttons and the answer returned
// for the button a user presses (driven through the offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

using namespace p3;

namespace {
// The application is created on the first call and shared by the tests, which call this before
// opening any dialog. argc and argv are static because QApplication keeps referring to them for
// its whole life.
QApplication& App() {
  static int argc = 1;
  static char arg0[] = "p3r_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Runs act on the modal dialog once it is shown.
void OnModal(std::function<void(QWidget*)> act) {
  // Call this before the dialog is opened: the dialog call blocks, and the timer then fires from
  // the dialog's own event loop.
  auto* timer = new QTimer;
  // act is captured by value because OnModal returns long before the timer fires.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Ticks that find no modal widget leave the timer running; the first that finds one stops it
      // before act runs, so each OnModal call answers a single dialog.
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start(10);
}

// The caption is read before the click, while the dialog is still open. The list in all ends with
// the pressed button, because the function returns there.
void Click(QWidget* dlg, const QString& text, QString* caption = nullptr, QStringList* all = nullptr) {
  if (caption) *caption = dlg->windowTitle();
  for (QPushButton* b : dlg->findChildren<QPushButton*>()) {
    // '&' marks a button's keyboard shortcut; text() returns a copy, so removing it leaves the
    // button itself unchanged.
    if (all) all->push_back(b->text().remove('&'));
    if (b->text().remove('&') == text) { b->click(); return; }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}
}  // namespace

TEST(QtMessages, ButtonsCaptionAndAnswers) {
  App();
  // The title is handed over in CP1251, while the window caption is compared as Unicode, so the
  // check also covers the conversion.
  SetApplicationTitle(Ru("Вururedav"));
  const TMessageHooks ui = QtMessageHooks();
  // the buttons speak the program's language, not Qt's English
  struct Case { TMsgDlgButtons buttons; const char* press; int expected; };
  const Case cases[] = {
      {mbYesNoCancel, "Да", mrYes}, {mbYesNoCancel, "Нет", mrNo}, {mbYesNoCancel, "Отмена", mrCancel},
      {mbOKCancel, "OK", mrOk}, {mbAbortRetryIgnore, "Повторить", mrRetry},
      {mbYesAllNoAllCancel, "Да для всех", mrYesToAll}, {mbAbortIgnore, "Пропустить", mrIgnore},
  };
  for (const Case& c : cases) {
    QString caption;
    // Capturing caption by reference is fine here, as MessageDlg returns only after the click,
    // within the same loop pass.
    OnModal([&](QWidget* w) { Click(w, QString::fromUtf8(c.press), &caption); });
    EXPECT_EQ(ui.MessageDlg(Ru("Файл уже существует. Перезаписать?"), mtWarning, c.buttons, mrNone), c.expected)
        << c.press;
    EXPECT_EQ(caption, QString::fromUtf8("Вururedav"));
  }
}

// A question whose answers are worded shows those words on its buttons.
TEST(QtMessages, WordedAnswersOnTheButtons) {
  App();
  const TMessageHooks ui = QtMessageHooks();
  ScopedButtonCaptions words({{mbYes, Ru("Продолжить")},
                              {mbAbort, Ru("Прервать")},
                              {mbYesToAll, Ru("Продолжить до конца файла")}});
  QStringList all;
  OnModal([&](QWidget* w) {
    // The captions are gathered here rather than through Click, whose list would stop at the
    // pressed button.
    for (QPushButton* b : w->findChildren<QPushButton*>()) all.push_back(b->text().remove('&'));
    Click(w, QString::fromUtf8("Продолжить до конца файла"));
  });
  EXPECT_EQ(ui.MessageDlg(Ru("Ваши действия? (продолжить, прервать, продолжить до конца файла)"), mtConfirmation,
                          mbYes | mbAbort | mbYesToAll, mrYesToAll),
            mrYesToAll);
  // Sorting keeps the check independent of the order in which findChildren returns the buttons.
  all.sort();
  EXPECT_EQ(all.join("|"), QString::fromUtf8("Прервать|Продолжить|Продолжить до конца файла"));
}

TEST(QtMessages, ClosingTheBoxGivesTheSafeAnswer) {
  App();
  const TMessageHooks ui = QtMessageHooks();
  // reject() ends the dialog without pressing a button; a Yes/No box must then answer mrNo,
  // although mrNone is passed as the last argument.
  OnModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(ui.MessageDlg("Delete?", mtConfirmation, mbYesNo, mrNone), mrNo);
}

TEST(QtMessages, InputQueryConvertsText) {
  App();
  const TMessageHooks ui = QtMessageHooks();
  std::string value = Ru("старое");
  // The CP1251 value must reach the edit field as Unicode, and the accepted text must come back in
  // CP1251.
  OnModal([](QWidget* w) {
    auto* dlg = static_cast<QInputDialog*>(w);
    EXPECT_EQ(dlg->textValue(), QString::fromUtf8("старое"));
    dlg->setTextValue(QString::fromUtf8("новое имя"));
    dlg->accept();
  });
  EXPECT_TRUE(ui.InputQuery("Name", "Enter", value));
  EXPECT_EQ(value, Ru("новое имя"));
  // A rejected dialog returns false and leaves value as the first, accepted call set it.
  OnModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_FALSE(ui.InputQuery("Name", "Enter", value));
  EXPECT_EQ(value, Ru("новое имя"));
}
