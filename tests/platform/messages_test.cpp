// Messages and questions in batch mode: nothing blocks, safe defaults,
// scripted answers, the caller's default and the lines written to the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "hooks_scope.h"
#include "platform/messages.h"
#include "platform/text.h"

using namespace p3;

namespace {
// Captures the log lines and installs a fresh batch interface for the test.
struct BatchMessages : ::testing::Test {
  // The hook below writes into this vector through the captured this, so it must be declared
  // before logScope. Members are destroyed in reverse order, and the hook is then out of use
  // before the vector goes.
  std::vector<std::string> log;
  BatchMessageUi ui;
  p3test::HooksScope<TMessageLogHooks> logScope{SetMessageLogHooks,
                                                TMessageLogHooks{[this](const std::string& l) { log.push_back(l); }}};
  // The table comes from a call on ui, so ui has to be constructed first; the declaration order of
  // these members must stay.
  p3test::HooksScope<TMessageHooks> uiScope{SetMessageHooks, ui.Hooks()};
  // This runs after each test body while both scopes are still in place. A test that queues more
  // answers than its calls use up fails here, even if all its own checks passed.
  void TearDown() override { EXPECT_EQ(ui.PendingAnswers(), 0u) << "scripted answers left over"; }
};
}  // namespace

TEST_F(BatchMessages, SafeDefaultsPerButtonSet) {
  struct Case { TMsgDlgType type; TMsgDlgButtons buttons; int want; const char* line; };
  // The choice follows the buttons, not the dialog type: No wins over Cancel, Cancel over OK, and
  // Abort over Retry and Ignore. No to All is taken only when plain No is absent, and an empty set
  // still answers mrCancel. The last column also fixes the log's word for each type; mtCustom is
  // written as "Message".
  Case cases[] = {
      {mtConfirmation, mbYesNo, mrNo, "Confirmation: Go? => No"},
      {mtConfirmation, mbYesNoCancel, mrNo, "Confirmation: Go? => No"},
      {mtWarning, mbOKCancel, mrCancel, "Warning: Go? => Cancel"},
      {mtError, mbOK, mrOk, "Error: Go? => OK"},
      {mtInformation, mbAbortRetryIgnore, mrAbort, "Information: Go? => Abort"},
      {mtCustom, mbYesAllNoAllCancel, mrNo, "Message: Go? => No"},
      {mtConfirmation, mbYes | mbYesToAll | mbNoToAll, mrNoToAll, "Confirmation: Go? => No to All"},
      {mtConfirmation, mbRetry | mbIgnore, mrIgnore, "Confirmation: Go? => Ignore"},
      {mtConfirmation, mbYes, mrYes, "Confirmation: Go? => Yes"},
      {mtConfirmation, 0, mrCancel, "Confirmation: Go? => Cancel"},
  };
  for (const Case& c : cases) {
    // The fixture's log lives through the whole loop, so it is emptied here; the size check then
    // proves that each call writes exactly one line.
    log.clear();
    EXPECT_EQ(MessageDlg("Go?", c.type, c.buttons), c.want) << c.line;
    // A fatal check, because log[0] below would read past the end of an empty vector.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], c.line);
  }
}

TEST_F(BatchMessages, CallerDefaultAndScriptedAnswers) {
  // The caller names the answer that is safe for its question.
  EXPECT_EQ(MessageDlg("Save changes?", mtConfirmation, mbYesNoCancel, mrCancel), mrCancel);
  // Scripted answers come first, in order; then the defaults again.
  ui.PushAnswer(mrYes);
  ui.PushAnswer(mrYesToAll);
  EXPECT_EQ(ui.PendingAnswers(), 2u);
  // The script beats the caller's default: mrNo is passed, but the queued mrYes comes back.
  EXPECT_EQ(MessageDlg("Overwrite?", mtConfirmation, mbYesNo, mrNo), mrYes);
  EXPECT_EQ(MessageDlg("Overwrite all?", mtConfirmation, mbYesAllNoAllCancel), mrYesToAll);
  // The queue is empty again and no default is passed, so the answer is derived from the buttons:
  // mbYesNo gives mrNo.
  EXPECT_EQ(MessageDlg("Delete?", mtConfirmation, mbYesNo), mrNo);
  // Both CRLF and a bare LF become " | " in the log, which keeps a message of three lines on one
  // log line.
  ShowMessage(Ru("Готово") + "\r\nline two\nthree");
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Confirmation: Save changes? => Cancel",
                     "Confirmation: Overwrite? => Yes",
                     "Confirmation: Overwrite all? => Yes to All",
                     "Confirmation: Delete? => No",
                     "Message: " + Ru("Готово") + " | line two | three => OK",
                 }));
  // A scripted answer queued for ShowMessage is used up by it.
  ui.PushAnswer(mrOk);
  // The result is checked in TearDown: if ShowMessage left the queue alone, one answer would still
  // be pending there.
  ShowMessage("x");
}

TEST_F(BatchMessages, InputAndReports) {
  std::string v = "old";
  // With nothing queued the query counts as cancelled: it returns false and leaves the caller's
  // string as it was.
  EXPECT_FALSE(InputQuery("Name", "Enter name", v));
  EXPECT_EQ(v, "old");
  ui.PushInput(Ru("Новое"));
  EXPECT_TRUE(InputQuery("Name", "Enter name", v));
  EXPECT_EQ(v, Ru("Новое"));
  ui.PushAnswer(mrOk);  // OK with the value as it stands
  EXPECT_TRUE(InputQuery("Name", "Enter name", v));
  EXPECT_EQ(v, Ru("Новое"));
  ui.PushAnswer(mrCancel);
  EXPECT_FALSE(InputQuery("Name", "Enter name", v));
  // The title gets a line of its own and each text line follows with two blanks before it. The
  // final LF ends "second" and adds no empty line.
  ShowReport("Errors", "first\r\nsecond\n");
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Input: Name: Enter name => Cancel",
                     "Input: Name: Enter name => OK \"" + Ru("Новое") + "\"",
                     "Input: Name: Enter name => OK \"" + Ru("Новое") + "\"",
                     "Input: Name: Enter name => Cancel",
                     "Report: Errors",
                     "  first",
                     "  second",
                 }));
}

TEST(MessageUiInstall, ScopedInterfaceAndNames) {
  // A recording table stands in for the dialogs; the scope restores the one
  // before.
  std::vector<std::string> seen;
  TMessageHooks rec;
  // Each call is kept as text/buttons/default, so the checks below can see what the free functions
  // pass on to the table.
  rec.MessageDlg = [&](std::string_view text, TMsgDlgType, TMsgDlgButtons b, int def) {
    seen.push_back(std::string(text) + "/" + std::to_string(b) + "/" + std::to_string(def));
    return mrRetry;
  };
  rec.InputQuery = [&](std::string_view c, std::string_view, std::string& v) {
    v = "typed";
    seen.push_back(std::string(c));
    return true;
  };
  rec.ShowReport = [&](std::string_view c, std::string_view) { seen.push_back(std::string(c)); };
  EXPECT_FALSE(MessageHooks().MessageDlg);  // the default batch answerer answers
  {
    // The inner block ends this scope before the table is looked at again, which makes the
    // restoring itself testable.
    p3test::HooksScope scope(SetMessageHooks, rec);
    EXPECT_TRUE(MessageHooks().MessageDlg && MessageHooks().InputQuery && MessageHooks().ShowReport);
    EXPECT_EQ(MessageDlg("q", mtError, mbAbortRetryIgnore), mrRetry);
    EXPECT_EQ(MessageDlg("q", mtError, mbYesNo, mrYes), mrRetry);
    ShowMessage("m");
    std::string v;
    EXPECT_TRUE(InputQuery("cap", "p", v));
    EXPECT_EQ(v, "typed");
    ShowReport("rep", "text");
  }
  EXPECT_FALSE(MessageHooks().MessageDlg);
  // In "q/112/0" the set mbAbortRetryIgnore arrives as 112, and 0 stands for a default the caller
  // left out. "q/3/6" carries mbYesNo and the given mrYes. "m/4/1" shows that ShowMessage has no
  // hook of its own but goes through MessageDlg.
  EXPECT_EQ(seen, (std::vector<std::string>{"q/112/0", "q/3/6", "m/4/1", "cap", "rep"}));
  EXPECT_FALSE(SetMessageHooks({}).MessageDlg);
  EXPECT_FALSE(MessageHooks().MessageDlg || MessageHooks().InputQuery || MessageHooks().ShowReport);

  struct Name { int result; const char* name; TMsgDlgButtons button; };
  Name names[] = {{mrOk, "OK", mbOK},          {mrCancel, "Cancel", mbCancel}, {mrAbort, "Abort", mbAbort},
                  {mrRetry, "Retry", mbRetry}, {mrIgnore, "Ignore", mbIgnore}, {mrYes, "Yes", mbYes},
                  {mrNo, "No", mbNo},          {mrAll, "All", mbAll},          {mrNoToAll, "No to All", mbNoToAll},
                  {mrYesToAll, "Yes to All", mbYesToAll}};
  // Each row ties a result code, its name in the log and its button together, so a new button
  // needs all three mappings to agree.
  for (const Name& n : names) {
    EXPECT_EQ(ResultName(n.result), n.name);
    EXPECT_EQ(ButtonResult(n.button), n.result);
    EXPECT_EQ(SafeResult(n.button), n.result);  // a lone button is the answer
  }
  EXPECT_EQ(ResultName(mrNone), "None");
}

// Without a log table the user reads the batch answers on stderr: a message
// as its text alone, a question with the answer taken after an arrow and
// its paths written with "/", in the terminal's character set.
TEST(BatchMessagesOnStderr, TheFormTheUserReads) {
  struct Locale {
    const char* lcAll;
    const char* arrow;
    std::string (*encode)(const std::string&);
  } locales[] = {
      {"C.UTF-8", "\xE2\x86\x92", [](const std::string& s) { return Cp1251ToUtf8(s); }},
      {"ru_RU.CP1251", "->", [](const std::string& s) { return s; }},
  };
  // The value is copied into a string at once, since the pointer from getenv may not outlive the
  // setenv calls below.
  const std::string prevLcAll = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  p3test::HooksScope noLog(SetMessageLogHooks, TMessageLogHooks{});
  BatchMessageUi ui;
  p3test::HooksScope scope(SetMessageHooks, ui.Hooks());
  // LC_ALL changes between the rounds within one process, so the second round passes only if the
  // character set is worked out again and not kept from the first.
  for (const Locale& l : locales) {
    ::setenv("LC_ALL", l.lcAll, 1);
    const std::string a = std::string(" ") + l.arrow + " ";
    // Capturing starts anew in each round, so the text compared below belongs to one locale alone.
    testing::internal::CaptureStderr();
    ShowMessage("Hello from p3r: 10! = 3628800");
    MessageDlg(Ru("Готово:\r\nвсе файлы записаны"), mtWarning, mbOK);
    MessageDlg(Ru("Каталог C:\\Out\\atlas\\ не существует. Создать?"), mtWarning, mbOKCancel, mrOk);
    MessageDlg("Use old C:\\a\\s.sdt section version?", mtConfirmation, mbYesNoCancel);
    {
      // The captions replace the words printed for the buttons, so mrYesToAll appears as the
      // caption given for mbYesToAll. The block ends them before InputQuery, whose Cancel then
      // prints with its usual word.
      ScopedButtonCaptions words({{mbYes, Ru("Продолжить")},
                                  {mbAbort, Ru("Прервать")},
                                  {mbYesToAll, Ru("Продолжить до конца файла")}});
      MessageDlg(Ru("Ваши действия?"), mtConfirmation, mbYes | mbAbort | mbYesToAll, mrYesToAll);
    }
    std::string v = "x";
    InputQuery("Name", "Enter name", v);
    const std::string err = testing::internal::GetCapturedStderr();
    // The messages with OK alone print no arrow, and the CRLF inside one of them comes out as LF.
    // Answers use Russian words here, such as "Нет" for mrNo, while the log table gets "No".
    EXPECT_EQ(err, "Hello from p3r: 10! = 3628800\n" + l.encode(Ru("Готово:\nвсе файлы записаны\n")) +
                       l.encode(Ru("Каталог C:/Out/atlas/ не существует. Создать?")) + a + "OK\n" +
                       "Use old C:/a/s.sdt section version?" + a + l.encode(Ru("Нет")) + "\n" +
                       l.encode(Ru("Ваши действия?")) + a + l.encode(Ru("Продолжить до конца файла")) + "\n" +
                       "Name: Enter name" + a + l.encode(Ru("Отмена")) + "\n")
        << l.lcAll;
  }
  if (prevLcAll.empty())
    ::unsetenv("LC_ALL");
  else
    ::setenv("LC_ALL", prevLcAll.c_str(), 1);
}
