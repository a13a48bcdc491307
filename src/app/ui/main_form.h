// The atlas generator's main window TK_FormKovra: the source table (a file
// or the clipboard), the settings file with its sections, the atlas to
// produce and "Создать Атлас", which hands them to K_KovraCreateAtlas
// (../atlas_run.h), shows its messages and opens the atlas it wrote. The
// windowed program makes it first; closing it ends the program
// (app_window.h).
#pragma once
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "app/atlas_run.h"
#include "base/ui_controls.h"
#include "forms/ui/base_form.h"
#include "platform/ini_file.h"
#include "platform/strings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QStatusBar;
class QVBoxLayout;
class TN_FileNameFrame;
class TN_MemTextFragms;
class TN_UDBase;

// The form's fixed height and its minimum width.
constexpr int32_t K_KovraHeight = 313;
constexpr int32_t K_KovraMinWidth = 485;

// The form is the work of its runs (TK_KovraRunWork: the snapshot taken at
// the first show, the tree-view window, the work ini, the source lines and
// their kind of the last run).
class TK_FormKovra : public TN_BaseForm,
                     public TN_StatusBarIntf,
                     public TN_ProgressFormIntf,
                     public TK_KovraRunWork {
  Q_OBJECT
public:
  QGroupBox* GBSource;
  TN_FileNameFrame* TabFileFrame;
  QCheckBox* ChBUseClipBoard;
  QCheckBox* ChBVerticalData;
  QCheckBox* ChBIgnoreWarnings;
  QGroupBox* GBIni;
  TN_FileNameFrame* IniFileFrame;
  QComboBox* CmBIniStruct;
  QPushButton* BtEditIniSect;
  QGroupBox* GBAtlas;
  TN_FileNameFrame* ResFileFrame;
  QCheckBox* ChBUseIE;
  QPushButton* BtOk;
  QPushButton* BtArchive;  // "Архив …": the archive window
  QStatusBar* StatusBar;

  // The settings file's sections and the flags word of the last run.
  std::unique_ptr<TN_MemTextFragms> IniFragms;
  uint16_t Flags = 0;
  uint8_t EncodeMode = 0;  // of the published atlas: [Kovra] EncodeMode when made

  // Called with every message of the sink after the form handled it (tests
  // act from inside a run through it).
  TK_MessageSink OnMessage;

  explicit TK_FormKovra(QWidget* AParent = nullptr);
  ~TK_FormKovra() override;

  // The message sink of a run: status bar, typed info-log line, and for any
  // type other than 0 a warning box.
  void ShowMessage(const std::string& AText, int32_t AType);

  void FormShow();
  void ChBUseClipBoardClick();
  void IniFileChanged();
  void BtEditIniSectClick();
  void BtOkClick();
  // True while "Создать Атлас" runs (the button is disabled) and while the
  // start loads the working archive or the command line's archive: the
  // window refuses to close.
  bool IsRunning() const { return running_; }
  // The archive the command line names (Archive=), opened in the archive
  // window once the start is done: still part of the start, the form is
  // busy while the archive loads (its progress lets the window's events
  // through, and a close would free what the load works in).
  void ShowStartArchive(const std::string& AFileName);

  void CurStateToMemIni() override;
  void MemIniToCurState() override;
  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;

  // TN_StatusBarIntf
  void SetSimpleText(const std::string& text) override;
  std::string StatusText() const;
  // TN_ProgressFormIntf
  int32_t Left() const override { return TN_BaseForm::Left(); }
  int32_t Top() const override { return TN_BaseForm::Top(); }
  int32_t Width() const override { return TN_BaseForm::Width(); }
  int32_t Height() const override { return TN_BaseForm::Height(); }
  void GetConstraints(int32_t& minW, int32_t& minH, int32_t& maxW, int32_t& maxH) const override;
  void SetConstraints(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) override;
  void FillWindowRect(const TRect& r, int32_t colour) override;
  void InvalidateScreenRect(const TRect& r) override;
  void ProcessPaint() override;

  // The flags word the three check boxes give.
  uint16_t FlagsFromCheckBoxes() const;
  // The settings file's name as the frame shows it, macros expanded ("" for
  // none; the open dialog is never started).
  std::string IniFileName() const;

protected:
  void showEvent(QShowEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  // Gathers the inputs, runs K_KovraCreateAtlas and opens what it wrote.
  void Run();
  // The constructor's groups, top to bottom.
  void BuildSourcePanel(QVBoxLayout* main);
  void BuildIniPanel(QVBoxLayout* main);
  void BuildAtlasPanel(QVBoxLayout* main);
  bool shown_ = false;
  bool running_ = false;
  QRect bar_;  // the progress bar drawn last (empty: none)
  int32_t barColour_ = 0;
};

// Makes the main form (registered with the form framework, not shown yet).
TK_FormKovra* K_GetFormKovra();
