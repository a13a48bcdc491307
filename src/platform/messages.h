// Message boxes, questions, input prompts and report windows: the platform's
// calls, which go to the installed message table (TMessageHooks in
// platform/hooks.h: Qt dialogs in the windowed program); in batch mode and in
// tests the BatchMessageUi answers, which never blocks, writes each question
// with the answer taken to the message log and answers the safe default or
// an answer scripted by a test.
#pragma once
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hooks.h"

namespace p3 {

enum TMsgDlgType : int { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

using TMsgDlgButtons = unsigned;
enum : TMsgDlgButtons {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
  mbYesNo = mbYes | mbNo,
  mbYesNoCancel = mbYes | mbNo | mbCancel,
  mbYesAllNoAllCancel = mbYes | mbYesToAll | mbNo | mbNoToAll | mbCancel,
  mbOKCancel = mbOK | mbCancel,
  mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore,
  mbAbortIgnore = mbAbort | mbIgnore,
};

enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// Result of a button, and the button's caption without accelerator.
int ButtonResult(TMsgDlgButtons button);
std::string ResultName(int modalResult);
// The caption a dialog shows on a button, in the program's language (CP1251):
// the one a ScopedButtonCaptions gives, else "Да", "Нет", "Прервать" ...
std::string ButtonCaption(TMsgDlgButtons button);
// The caption of the button that gives this result ("" for none).
std::string ResultCaption(int modalResult);

// Captions of the next questions' buttons, for a scope: a question whose
// answers are worded ("продолжить", "прервать") shows them on its buttons
// and in the batch line of its answer.
class ScopedButtonCaptions {
public:
  struct Caption {
    TMsgDlgButtons button;
    std::string text;  // CP1251
  };
  explicit ScopedButtonCaptions(std::initializer_list<Caption> captions);
  ~ScopedButtonCaptions();
  ScopedButtonCaptions(const ScopedButtonCaptions&) = delete;
  ScopedButtonCaptions& operator=(const ScopedButtonCaptions&) = delete;

private:
  std::vector<Caption> prev_;
};
// The answer that changes nothing among buttons: No, then No to All, Cancel,
// Abort, Ignore, OK, else the first button there is.
int SafeResult(TMsgDlgButtons buttons);

// Never blocks. Each call writes one line to the message log:
//   "<Kind>: <text> => <answer>"  (line breaks in text become " | ")
// Kind is Warning, Error, Information, Confirmation or Message; InputQuery
// writes "Input: <caption>: <prompt> => Cancel" or "=> OK \"value\"";
// ShowReport writes "Report: <caption>" and the text's lines indented.
// Without a log table the user reads them on stderr, in the terminal's character
// set: a message with only an OK button as its text alone; a question as
// "<question> → <answer's caption>" with the paths in it written with "/";
// an input as "<caption>: <prompt> → <value>"; a report as its caption and
// its lines indented.
class BatchMessageUi {
public:
  // defaultResult is the caller's safe answer (mrNone: SafeResult(buttons)).
  int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int defaultResult);
  bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value);
  void ShowReport(std::string_view caption, std::string_view text);
  // A message table answered by this object (which must outlive its use);
  // CaptionMessageDlg stays empty, so such boxes come to MessageDlg.
  TMessageHooks Hooks();

  // Scripted answers, taken in order before any default: a result for the
  // next MessageDlg (or mrOk / mrCancel for InputQuery), or a text that the
  // next InputQuery returns as entered.
  void PushAnswer(int modalResult);
  void PushInput(std::string value);
  size_t PendingAnswers() const { return script_.size(); }
  void ClearAnswers() { script_.clear(); }

private:
  struct Scripted {
    int result;
    std::optional<std::string> input;
  };
  std::deque<Scripted> script_;
};

// The process's batch answerer: it answers every call whose member of the
// message table is empty.
BatchMessageUi& DefaultBatchMessageUi();

// One line to the message log (TMessageLogHooks); without a log, stderr in
// the terminal's character set (see BatchMessageUi for the form the user
// reads).
void MessageLog(const std::string& line);

// The platform's calls, through the installed message table.
int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int safeDefault = -1);
void ShowMessage(std::string_view text);
bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value);
void ShowReport(std::string_view caption, std::string_view text);
int CaptionMessageDlg(std::string_view caption, std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                      int helpContext = -1, int safeDefault = -1);

}  // namespace p3
