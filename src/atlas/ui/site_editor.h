// The web-site editor: the site object's record in the grid, and the
// actions that publish the site with the form's own builder, open the
// published atlas in the desktop's browser, show the work log in the text
// viewer and print the atlas as a Word document (TK_MSWDocBuilder; until a
// word processor is installed that run reports none found). While a build or a document run is
// going (the progress reporter lets pending input through), the actions
// are disabled and the window refuses to close, so nothing frees or
// re-enters the builder under the run.
#pragma once
#include <QAction>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "atlas/js_writers.h"
#include "atlas/ui/editor_forms.h"
#include "base/message_sink.h"
#include "base/progress.h"
#include "base/ui_controls.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QStatusBar;
class TN_UDBase;

class TK_FormUDQzWebSite : public TK_FormQzBase, public TN_StatusBarIntf, public TN_ProgressFormIntf {
  Q_OBJECT
public:
  explicit TK_FormUDQzWebSite(QWidget* AParent = nullptr);
  ~TK_FormUDQzWebSite() override;

  QToolBar* ToolBar = nullptr;
  QAction *BuildSite = nullptr, *ViewSite = nullptr, *WatchDump = nullptr, *CreateMSDocument = nullptr;
  QGroupBox* GBHTM = nullptr;
  QComboBox *CmBHTMEncode = nullptr, *CmBHTMPack = nullptr;
  QCheckBox* ChBCharset = nullptr;
  QStatusBar* StatusBar = nullptr;

  TN_UDBase* WSite = nullptr;  // the edited site object (null: a bare record)
  int32_t EncodeIndex = 0;     // 0 Windows-1251, 1 UTF-8, 2 Unicode, 3 KOI8-R
  int32_t PackIndex = 2;       // 0 none, 1 full, 2 optimal
  std::unique_ptr<TK_WebSiteBuilder1> Builder;  // made on show, freed on close
  // Called with every message after the form handled it (tests act from
  // inside a run through it).
  TK_MessageSink OnMessage;

  void FormShow() override;
  bool FormCloseQuery() override;
  void FormClose(TN_CloseAction& Action) override;
  void CurStateToMemIni() override;
  void MemIniToCurState() override;

  void BuildSiteExecute();
  void ViewSiteExecute();
  void WatchDumpExecute();
  void CreateMSDocumentExecute();
  void CmBHTMEncodeChange();
  void CmBHTMPackChange();

  // The message callback of the builder and the actions: the info log with
  // its level; level 2 also in a message box.
  void ShowMessage(const std::string& AText, int32_t ALevel);
  // True while a build or a document run is going.
  bool IsRunning() const { return running_; }
  // The published atlas's start page: the output name resolved against
  // "OutFiles", with "index.htm" inside it unless it names an ".htm" page.
  std::string StartPageName() const;
  std::string StatusText() const;

  // TN_StatusBarIntf
  void SetSimpleText(const std::string& text) override;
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

protected:
  void paintEvent(QPaintEvent* AEvent) override;

private:
  // Runs a build or a document run: actions and buttons disabled, the
  // progress bar on this form, all put back afterwards.
  void RunGuarded(const std::function<void()>& AWork);
  void UpdateActions();
  // A text or reference field of the site's record.
  std::string SiteStr(int32_t AOffset) const;
  TN_UDBase* SiteRef(int32_t AOffset) const;

  bool running_ = false;
  QRect bar_;
  int32_t barColour_ = 0;
};

// The encoding index [HTM] TextEncoding names: "UTF8" 1, "UNICODE" 2, a
// text beginning with "KOI" 3, anything else 0 (any case).
int32_t K_QzEncodeIndexOfText(const std::string& AText);
