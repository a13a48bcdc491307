// The help window TN_HelpForm (plain-text topics with a content menu from
// the main help file, see-also links and a history) and the memo window
// TN_MemoForm the raster frame writes lines into. The record-array editor,
// the component views and the grid's help items open them; the windowed
// install fills the forms layer's help hook with N_ShowHelpByText.
#pragma once
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "editors/help_topics.h"
#include "forms/ui/base_form.h"
#include "raster/raster_frame.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QTextEdit;
class QToolBar;
class QToolButton;

class TN_HelpForm : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TN_HelpForm(QWidget* AParent = nullptr);
  ~TN_HelpForm() override;

  QToolBar* ToolBar1 = nullptr;
  QToolButton *tbContent = nullptr, *tbSeeAlso = nullptr, *tbHistory = nullptr, *tbOther = nullptr,
              *bnCopyToClipboard = nullptr;
  QMenu *ContentMenu = nullptr, *SeeAlsoMenu = nullptr, *HistoryMenu = nullptr, *OtherMenu = nullptr;
  QTextEdit* RichEdit = nullptr;
  // The entries of each menu in its order (file names and topics).
  std::vector<TN_HelpEntry> ContentEntries, SeeAlsoEntries, HistoryEntries;
  std::string CurFileName, CurTopic;

  // Shows a topic (nothing for an empty file name).
  void ShowHelpTopic(const std::string& AFileName, const std::string& ATopic);
  // A menu item chosen: ContentMenu, SeeAlsoMenu or HistoryMenu and its
  // index; with Shift a new window owned by this one shows the topic.
  void ShowTopic(QAction* AItem);
  void ShowTopicOf(QMenu* AMenu, int32_t AIndex, bool AShift);
  void bnCopyToClipboardClick();
  // The window's text (tests and the clipboard).
  std::string TopicText() const;

  void FormClose(TN_CloseAction& Action) override;
  void CurStateToMemIni() override;
  void MemIniToCurState() override;
};

// A new help window registered under the owner, its content menu built.
TN_HelpForm* N_CreateHelpForm(TN_BaseForm* AOwner);
// A new help window showing the topic; returns it.
TN_HelpForm* N_ShowHelpTopic(const std::string& AFileName, const std::string& ATopic, TN_BaseForm* AOwner);
// The text holds a file name and a topic as two tokens.
TN_HelpForm* N_ShowHelpByText(const std::string& AText, TN_BaseForm* AOwner);
// Fills the forms layer's help hook with N_ShowHelpByText.
void N_InstallHelpWindow();

// The single memo window: plain text, at the bottom of the work area,
// shown without taking the focus; closing destroys it. It is the raster
// frame's memo (TN_RFMemo): the frame edits its lines, then LinesChanged
// shows them.
class TN_MemoForm : public QWidget, public TN_RFMemo {
  Q_OBJECT
public:
  explicit TN_MemoForm(QWidget* AParent = nullptr);
  QPlainTextEdit* Memo = nullptr;
  void AddLine(const std::string& ALine);
  std::vector<std::string>& Lines() override { return MemoLines; }
  void LinesChanged() override;

private:
  std::vector<std::string> MemoLines;
};
TN_MemoForm* N_GetMemoForm();
// The memo window when it is open, else nullptr.
TN_MemoForm* N_MemoFormIfOpen();
