// The help window and the memo window.
#include "editors/ui/help_window.h"

TN_HelpForm::TN_HelpForm(QWidget* AParent) : TN_BaseForm(AParent) {}
TN_HelpForm::~TN_HelpForm() = default;
void TN_HelpForm::ShowHelpTopic(const std::string&, const std::string&) {}
void TN_HelpForm::ShowTopic(QAction*) {}
void TN_HelpForm::ShowTopicOf(QMenu*, int32_t, bool) {}
void TN_HelpForm::bnCopyToClipboardClick() {}
std::string TN_HelpForm::TopicText() const { return {}; }
void TN_HelpForm::FormClose(TN_CloseAction& Action) { TN_BaseForm::FormClose(Action); }
void TN_HelpForm::CurStateToMemIni() { TN_BaseForm::CurStateToMemIni(); }
void TN_HelpForm::MemIniToCurState() { TN_BaseForm::MemIniToCurState(); }
TN_HelpForm* N_CreateHelpForm(TN_BaseForm*) { return nullptr; }
TN_HelpForm* N_ShowHelpTopic(const std::string&, const std::string&, TN_BaseForm*) { return nullptr; }
TN_HelpForm* N_ShowHelpByText(const std::string&, TN_BaseForm*) { return nullptr; }
void N_InstallHelpWindow() {}
TN_MemoForm::TN_MemoForm(QWidget* AParent) : QWidget(AParent) {}
void TN_MemoForm::AddLine(const std::string&) {}
TN_MemoForm* N_GetMemoForm() { return nullptr; }
