// The info window of developers' diagnostic output (N_ShowInfoStr) and the
// "Watch Info" window of the info watch. The info window is one instance for
// the process, made on first use; closing it hides it. The watch window is
// a base form that the watch opens through its window factory.
#pragma once
#include <cstdint>
#include <string>

#include "base/info_watch.h"
#include "forms/ui/base_form.h"
#include "platform/strings.h"

class QAction;
class QPlainTextEdit;
class QToolBar;

class TN_InfoForm : public TN_BaseForm {
  Q_OBJECT
public:
  QToolBar* ToolBar;
  QAction *tbClearLines, *ToolButton2, *ToolButton4, *ToolButton5, *tbWrap;
  QPlainTextEdit* Memo;
  p3::TStringList HiddenLines;  // lines added while not showing
  bool RestoreFocus = false;
  bool Showing = true;

  explicit TN_InfoForm(QWidget* AParent = nullptr);
  // One text of N_ShowInfoStr (control texts included) and the lines of
  // N_ShowInfoStrings.
  void ShowStr(const std::string& AText);
  void ShowStrings(const p3::TStringList& ALines);
  // The memo's lines (CP1251).
  p3::TStringList Lines() const;

  void tbClearLinesClick();
  void ToolButton2Click();  // delete a_info.txt
  void ToolButton4Click();  // append to a_info.txt
  void ToolButton5Click();  // read a_info.txt
  void tbWrapClick(bool AWrap);
  void FormClose(TN_CloseAction& Action) override;  // hides

private:
  void Append(const std::string& ALine);
  void AfterAdd(QWidget* AFocus);
};

// The info window, created on first use.
TN_InfoForm* N_GetInfoForm();
// The info window when it exists and is shown; nullptr otherwise.
TN_InfoForm* N_OpenInfoForm();
// Frees the info window (at the end of the program and of tests).
void N_FreeInfoForm();

class TK_FormInfoWatch : public TN_BaseForm, public TK_IWWindowIntf {
  Q_OBJECT
public:
  QPlainTextEdit* Memo;
  explicit TK_FormInfoWatch(TK_InfoWatch* AWatch, QWidget* AParent = nullptr);
  // TK_IWWindowIntf
  void SetPlacement(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetPlacement(int32_t& ALeft, int32_t& ATop, int32_t& AWidth, int32_t& AHeight) const override;
  void ShowWindow() override;
  void AppendLine(const std::string& ALine) override;
  void DeleteFirstLine() override;
  void Release() override;
  // Closed by the user: the watch forgets the window, then the base close.
  void FormClose(TN_CloseAction& Action) override;
  p3::TStringList Lines() const;

private:
  TK_InfoWatch* watch_;
};

// Installs the window parts of the forms layer: the message form behind
// N_MessageDlg, the string dialogs, the Qt open dialogs, the info window as
// the sink of N_ShowInfoStr and the "Watch Info" window factory. Called by
// the program when it opens its windows; N_UninstallFormsUi undoes it.
void N_InstallFormsUi();
void N_UninstallFormsUi();
