// Message boxes and questions through the message table, their batch
// answerer and the message log (see messages.h).
#include "platform/messages.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/text.h"

namespace p3 {

namespace {

struct ButtonInfo {
  TMsgDlgButtons button;
  int result;
  const char* name;
};
const ButtonInfo kButtons[] = {
    {mbYes, mrYes, "Yes"},          {mbNo, mrNo, "No"},
    {mbOK, mrOk, "OK"},             {mbCancel, mrCancel, "Cancel"},
    {mbAbort, mrAbort, "Abort"},    {mbRetry, mrRetry, "Retry"},
    {mbIgnore, mrIgnore, "Ignore"}, {mbAll, mrAll, "All"},
    {mbNoToAll, mrNoToAll, "No to All"}, {mbYesToAll, mrYesToAll, "Yes to All"},
    {mbHelp, mrNone, "Help"},
};

// Captions of the buttons in the program's language (UTF-8 here).
const struct {
  TMsgDlgButtons button;
  const char* caption;
} kCaptions[] = {
    {mbYes, "Да"},        {mbNo, "Нет"},         {mbOK, "OK"},          {mbCancel, "Отмена"},
    {mbAbort, "Прервать"}, {mbRetry, "Повторить"}, {mbIgnore, "Пропустить"}, {mbAll, "Все"},
    {mbNoToAll, "Нет для всех"}, {mbYesToAll, "Да для всех"}, {mbHelp, "Справка"},
};

std::vector<ScopedButtonCaptions::Caption>& WordedCaptions() {
  static std::vector<ScopedButtonCaptions::Caption> c;
  return c;
}

const char* KindName(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    default: return "Message";
  }
}

// One log line per message: line breaks shown as " | ".
std::string OneLine(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      r += " | ";
    } else {
      r += s[i];
    }
  }
  return r;
}

// A line for the hook and, without one or when it keeps stderr, the form the
// user reads on stderr.
void Emit(const std::string& hookLine, const std::string& shownCp1251, const char* arrowAnswer = nullptr) {
  if (const TMessageLogHooks& log = MessageLogHooks(); log.WriteLine) {
    log.WriteLine(hookLine);
    if (!log.KeepStderr) return;
  }
  std::string shown = Cp1251ToUtf8(shownCp1251);
  if (arrowAnswer) shown += std::string(" \xE2\x86\x92 ") + arrowAnswer;
  WriteStderrLine(Utf8ToTerminal(shown));
}

// Text with its line breaks as "\n" (a message box shows them as lines).
std::string Lines(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      r += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      r += s[i];
    }
  }
  while (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

}  // namespace

ScopedButtonCaptions::ScopedButtonCaptions(std::initializer_list<Caption> captions) : prev_(WordedCaptions()) {
  WordedCaptions().assign(captions.begin(), captions.end());
}

ScopedButtonCaptions::~ScopedButtonCaptions() { WordedCaptions() = std::move(prev_); }

std::string ButtonCaption(TMsgDlgButtons button) {
  for (const ScopedButtonCaptions::Caption& c : WordedCaptions())
    if (c.button == button) return c.text;
  for (const auto& c : kCaptions)
    if (c.button == button) return Utf8ToCp1251(c.caption);
  return std::string();
}

std::string ResultCaption(int modalResult) {
  for (const ButtonInfo& b : kButtons)
    if (b.result == modalResult && b.button != mbHelp) return ButtonCaption(b.button);
  return std::string();
}

int ButtonResult(TMsgDlgButtons button) {
  for (const ButtonInfo& b : kButtons)
    if (b.button == button) return b.result;
  return mrNone;
}

std::string ResultName(int modalResult) {
  for (const ButtonInfo& b : kButtons)
    if (b.result == modalResult && b.button != mbHelp) return b.name;
  return "None";
}

int SafeResult(TMsgDlgButtons buttons) {
  // Retry would repeat the failed step for ever in a run nobody watches; the
  // "yes" answers overwrite or delete. They come last.
  static const TMsgDlgButtons order[] = {mbNo, mbNoToAll, mbCancel, mbAbort, mbIgnore, mbOK,
                                         mbRetry, mbYes, mbAll, mbYesToAll};
  for (TMsgDlgButtons b : order)
    if (buttons & b) return ButtonResult(b);
  return mrCancel;  // no button: the window can only be closed
}

// ---- BatchMessageUi ----

void BatchMessageUi::PushAnswer(int modalResult) { script_.push_back({modalResult, std::nullopt}); }

void BatchMessageUi::PushInput(std::string value) { script_.push_back({mrOk, std::move(value)}); }

int BatchMessageUi::MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int defaultResult) {
  int r;
  if (!script_.empty()) {
    r = script_.front().result;
    script_.pop_front();
  } else {
    r = defaultResult != mrNone ? defaultResult : SafeResult(buttons);
  }
  const std::string hookLine = std::string(KindName(type)) + ": " + OneLine(text) + " => " + ResultName(r);
  if ((buttons & ~mbHelp) == mbOK || (buttons & ~mbHelp) == 0) {
    Emit(hookLine, Lines(text));  // a plain message: nothing was asked
  } else {
    // the paths in the question in the system's own form
    const std::string answer = Cp1251ToUtf8(ResultCaption(r));
    Emit(hookLine, ShownPath(OneLine(text)), answer.c_str());
  }
  return r;
}

bool BatchMessageUi::InputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
  bool ok = false;
  if (!script_.empty()) {
    Scripted s = std::move(script_.front());
    script_.pop_front();
    ok = s.result == mrOk;
    if (ok && s.input) value = std::move(*s.input);
  }
  std::string line = "Input: " + OneLine(caption) + ": " + OneLine(prompt) + " => ";
  line += ok ? "OK \"" + OneLine(value) + "\"" : std::string("Cancel");
  const std::string answer = Cp1251ToUtf8(ok ? "\"" + OneLine(value) + "\"" : ButtonCaption(mbCancel));
  Emit(line, OneLine(caption) + ": " + OneLine(prompt), answer.c_str());
  return ok;
}

void BatchMessageUi::ShowReport(std::string_view caption, std::string_view text) {
  Emit("Report: " + OneLine(caption), OneLine(caption));
  size_t p = 0;
  while (p < text.size()) {
    size_t e = p;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
    const std::string line = "  " + std::string(text.substr(p, e - p));
    Emit(line, line);
    p = e;
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
}

TMessageHooks BatchMessageUi::Hooks() {
  TMessageHooks h;
  h.MessageDlg = [this](std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int defaultResult) {
    return MessageDlg(text, type, buttons, defaultResult);
  };
  h.InputQuery = [this](std::string_view caption, std::string_view prompt, std::string& value) {
    return InputQuery(caption, prompt, value);
  };
  h.ShowReport = [this](std::string_view caption, std::string_view text) { ShowReport(caption, text); };
  return h;
}

// ---- The default answerer and the log ----

BatchMessageUi& DefaultBatchMessageUi() {
  static BatchMessageUi ui;
  return ui;
}

void MessageLog(const std::string& line) {
  if (const TMessageLogHooks& log = MessageLogHooks(); log.WriteLine) {
    log.WriteLine(line);
    if (!log.KeepStderr) return;
  }
  WriteStderrLine(Cp1251ToTerminal(line));
}

// ---- The platform's calls ----
// Each call runs a copy of the member: a dialog's own event loop may run code
// that installs another table while the box is open.

int MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int safeDefault) {
  const int defaultResult = safeDefault < 0 ? mrNone : safeDefault;
  if (const auto f = MessageHooks().MessageDlg) return f(text, type, buttons, defaultResult);
  return DefaultBatchMessageUi().MessageDlg(text, type, buttons, defaultResult);
}

void ShowMessage(std::string_view text) { MessageDlg(text, mtCustom, mbOK, mrOk); }

bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
  if (const auto f = MessageHooks().InputQuery) return f(caption, prompt, value);
  return DefaultBatchMessageUi().InputQuery(caption, prompt, value);
}

void ShowReport(std::string_view caption, std::string_view text) {
  if (const auto f = MessageHooks().ShowReport) return f(caption, text);
  DefaultBatchMessageUi().ShowReport(caption, text);
}

int CaptionMessageDlg(std::string_view caption, std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                      int helpContext, int safeDefault) {
  if (helpContext >= 0) buttons |= mbHelp;
  const int defaultResult = safeDefault < 0 ? mrNone : safeDefault;
  if (const auto f = MessageHooks().CaptionMessageDlg)
    return f(caption, text, type, buttons, defaultResult, helpContext);
  // without its own answer the box goes as a plain one, without caption and Help
  return MessageDlg(text, type, buttons & ~mbHelp, defaultResult);
}

}  // namespace p3
