// The trace settings dialog of the script environment window
// (TK_FormDebParams, "Script Trace Mode Parameters"): the info watch's
// capacity, placement and dump file, the status bar and dump switches, and
// the drawing window's size. Made once by the script editor and kept.
#pragma once
#include <cstdint>
#include <string>

#include "forms/ui/base_form.h"

class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TK_FormDebParams : public TK_FormBase {
  Q_OBJECT
public:
  QTabWidget* PageControl1;
  QLineEdit *MEWWinCapacity, *MEWWinLeft, *MEWWinTop, *MEWWinWidth, *MEWWinHeight;
  QLineEdit* EdFileName;
  QPushButton* Button1;  // "..."
  QCheckBox *ChBShowDumpInStatusBar, *ChBDumpInitSection, *ChBShowDWindow;
  QLineEdit *MaskEditDWinWidth, *MaskEditDWinHeight;
  QPushButton *BtCancel1, *BtOK1, *BtCancel2, *BtOK2;  // one pair on each tab

  explicit TK_FormDebParams(QWidget* AParent = nullptr);
  void Button1Click();
  void FormShow();
  void ChBShowDWindowClick();
  // Closing hides the dialog: it is made once and kept.
  void FormClose(TN_CloseAction& Action) override;

  // A masked edit's text without blanks as an integer; ADefault when it is
  // not one.
  static int32_t EditInt(const QLineEdit* AEdit, int32_t ADefault);
  static void SetEditInt(QLineEdit* AEdit, int32_t AValue);

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  // The Cancel and OK buttons of a page, right-aligned at the bottom of its
  // layout.
  void AddPageButtons(QWidget* ATab, QBoxLayout* ALayout, QPushButton*& ACancel, QPushButton*& AOK);
  // The constructor's pages.
  void BuildTracePage();
  void BuildDrawingPage();
};

// The dialog, made on first use; K_FreeFormDebParams frees it (the end of
// the program).
TK_FormDebParams* K_GetFormDebParams();
void K_FreeFormDebParams();
