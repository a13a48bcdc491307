// The component view window TK_FormViewComp: the atlas side shows a prepared
// visual component (a cartogram, a correlation portrait) in it as a raster
// picture. It keeps the frame's view in the program ini (section = its self
// name, key "RFCState"), lets a preparation context (TK_PrepCompContext)
// rebuild the component whenever the window is activated, and offers the view
// commands, conserving the picture and saving a copy of it to its owner.
//
// Use: K_CreateFormViewComp(owner, name), then set PrepContext, CloseNotify
// (the on-close procedure: AFlag true when the window closes, false when the
// picture is conserved) and OnSaveCopyProc as needed, then ShowComp.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/base_array.h"
#include "forms/ui/base_form.h"
#include "raster/raster_frame.h"
#include "raster/ui/frame_widget.h"

class QAction;
class QStatusBar;
class QToolBar;
class TN_UDCompVis;

// ShowComp flags.
enum : uint8_t {
  K_vcfOnlyRedraw = 0x01,  // redraw, do not show the window
  K_vcfRebind = 0x02,      // bind and restore the view even for the component shown
};

class TK_FormViewComp : public TK_FormBase {
  Q_OBJECT
public:
  TK_FormViewComp();
  ~TK_FormViewComp() override;

  TN_Rast1FrameWidget* RFrame;
  QToolBar* ToolBar1;
  QStatusBar* StatusBar;
  TN_RFStatusBar StatusText;
  QAction *FitInWindow, *ZoomToOriginalSize, *ZoomIn, *ZoomOut, *ExportToClipBoard, *SkipComponentChange,
      *SaveComponentCopy;
  // The tool bar's own buttons of ExportToClipBoard and SkipComponentChange
  // (their button captions and hints differ from the actions').
  QAction *ExportButton, *SkipButton;

  // Rebuilds the shown component; owned, freed when the window closes.
  std::unique_ptr<TK_PrepCompContext> PrepContext;
  std::function<void(void*)> OnActivateProc;
  void* ActivateData = nullptr;
  // Saves a copy of the picture: the component, the caption
  // Рисунок "<window caption>" and 0.
  std::function<void(TN_UDCompVis* AComp, const std::string& ACaption, int32_t AFlags)> OnSaveCopyProc;
  uint8_t SkipActivate = 0;
  TN_RFCoordsState SavedRFCState{};
  int32_t RFCStateType = 0;  // the script type code of TN_RFCoordsState
  uint8_t StateFrozen = 0;

  // Shows the component under the caption (K_vcf... flags); APState and
  // APCFlags nil: an all-zero view (the whole component fitted).
  void ShowComp(uint8_t AFlags, const std::string& ACaption, TN_UDCompVis* AComp,
                const TN_RFCoordsState* APState = nullptr, const TN_RFCoordsFlags* APCFlags = nullptr);
  // The activation: rebuilds and redraws unless the activation was caused
  // by showing.
  void FormActivate();
  void FormShow();
  void FormClose(TN_CloseAction& Action) override;
  void CurStateToMemIni() override;
  void MemIniToCurState() override;
  // Conserving: the context frozen; with an on-close procedure the view is
  // saved, the procedure told (AFlag false) and the ini no longer written.
  void SkipComponentChangeExecute();
  void SaveComponentCopyExecute();

protected:
  bool event(QEvent* E) override;
  void showEvent(QShowEvent* E) override;
};

// A new hidden window owned by the application, its self name (the ini name
// of its state) AName, registered with AOwner; the frame is the active
// control and its owner and status bar are the window's.
TK_FormViewComp* K_CreateFormViewComp(TN_BaseForm* AOwner, const std::string& AName);
