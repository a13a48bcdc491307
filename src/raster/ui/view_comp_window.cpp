// The component view window.
#include "raster/ui/view_comp_window.h"

#include <QKeyEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/ini_values.h"
#include "comp/component_vis.h"
#include "forms/ui/layout_kit.h"
#include "forms/ui/tree_icons.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"
#include "tree/type_codes.h"

namespace {

// A null hint falls back to the caption, and a null picture leaves the action without an icon.
QAction* ViewAction(QWidget* AOwner, const char* AName, const char* ACaption, const char* AHint, int AImage,
                    std::function<void()> ARun) {
  QAction* a =
      p3::NewAction(AOwner, AName, p3::RuQString(ACaption), p3::RuQString(AHint ? AHint : ACaption), std::move(ARun));
  const QPixmap pic = N_ButtonPicture(AImage);
  if (!pic.isNull()) a->setIcon(QIcon(pic));
  return a;
}

}  // namespace

TK_FormViewComp::TK_FormViewComp() {
  setObjectName("FormViewComp");
  p3::Column{ToolBar1 = p3::NewToolBar(this, "ToolBar1", 24),
             p3::Grow(RFrame = p3::Named(new TN_Rast1FrameWidget(this), "RFrame")),
             StatusBar = p3::NewStatusBar(this, "StatusBar", false)}
      .Margins(0)
      .Spacing(0)
      .AttachTo(this);

  // The action handlers keep this reference, so the frame must live as long as they can fire; its
  // widget is a child of this window.
  TN_Rast1Frame& F = RFrame->RFrame;
  FitInWindow = ViewAction(this, "FitInWindow", "Показать в соответствии с окном", nullptr, 212,
                           [&F] { F.aFitInWindowExecute(N_rfKeysSender); });
  ZoomToOriginalSize = ViewAction(this, "ZoomToOriginalSize", "Показать в разрешении принтера", nullptr, 213, [&F] {
    F.aFitInCompSizeExecute(N_rfKeysSender);
    F.OnResizeFrame();
  });
  ZoomIn = ViewAction(this, "ZoomIn", "Увеличить", nullptr, 210, [&F] { F.aZoomInExecute(); });
  ZoomOut = ViewAction(this, "ZoomOut", "Уменьшить", nullptr, 211, [&F] { F.aZoomOutExecute(); });
  ExportToClipBoard = ViewAction(this, "ExportToClipBoard", "Экспорт изображения в буфер обмена", nullptr, 215,
                                 [&F] { F.aCopyToClipboardExecute(); });
  SkipComponentChange = ViewAction(this, "SkipComponentChange", "Законсервировать состояние", nullptr, 214,
                                   [this] { SkipComponentChangeExecute(); });
  SaveComponentCopy = ViewAction(this, "SaveComponentCopy", "Сохранить копию изображения",
                                 "Сохранить копию изображения для последующего редактирования", 33,
                                 [this] { SaveComponentCopyExecute(); });
  // ExportButton and SkipButton are separate actions with their own texts that only trigger the
  // real ones. The toolbar shows them in place of ExportToClipBoard and SkipComponentChange, so
  // the work stays in one handler.
  ExportButton = ViewAction(this, "tbExportToClipBoard", "Экспортировать в буфер обмена",
                            "Экспортировать изображение в буфер обмена", 215, [this] { ExportToClipBoard->trigger(); });
  SkipButton = ViewAction(this, "tbSkipComponentChange", "Законсервировать изображение",
                          "Законсервировать изображение в окне ", 214, [this] { SkipComponentChange->trigger(); });
  for (QAction* a :
       {FitInWindow, ZoomToOriginalSize, ZoomIn, ZoomOut, ExportToClipBoard, SkipComponentChange, SaveComponentCopy})
    addAction(a);
  p3::FillToolBar(ToolBar1, {FitInWindow, ZoomToOriginalSize, ZoomIn, ZoomOut, nullptr, ExportButton, nullptr,
                             SkipButton, nullptr, SaveComponentCopy});
  // The buttons follow their actions' visibility and state.
  for (const std::pair<QAction*, QAction*>& p :
       {std::pair{ExportToClipBoard, ExportButton}, std::pair{SkipComponentChange, SkipButton}}) {
    QAction *act = p.first, *button = p.second;
    // The button is the context object, so the connection ends when it is destroyed. Only the
    // button is changed here, so the handler does not set off its own signal again.
    connect(act, &QAction::changed, button, [act, button] {
      button->setVisible(act->isVisible());
      button->setEnabled(act->isEnabled());
    });
  }

  StatusText.OnChange = [this](const std::string& S) { StatusBar->showMessage(p3::ToQString(S)); };

  // No coordinates in the status bar; dragging scrolls; small pictures
  // centred.
  F.MouseFlags = uint8_t((F.MouseFlags & ~1) | 4);
  F.CenterInDst = 1;
  // The type code is looked up once and used for both writing and reading SavedRFCState, which
  // keeps the two ini directions in the same layout.
  RFCStateType = K_GetSPLTypeCode("TN_RFCoordsState").TypeCode;
  resize(520, 420);
}

TK_FormViewComp::~TK_FormViewComp() = default;

TK_FormViewComp* K_CreateFormViewComp(TN_BaseForm* AOwner, const std::string& AName) {
  auto* W = new TK_FormViewComp;
  W->setObjectName(p3::ToQString(AName));
  TN_BaseForm::BaseFormInit(W, AOwner);
  W->RFrame->setFocus();
  W->RFrame->RFrame.OwnerForm = W;
  // The frame writes its status to StatusText, whose OnChange set in the constructor passes it on
  // to the real status bar.
  W->RFrame->RFrame.StatusBar = &W->StatusText;
  return W;
}

// Binds the component when needed, then draws in one of three ways. With K_vcfOnlyRedraw only the
// buffer is redrawn, and a hidden window stays hidden. Without it, a hidden window is drawn, shown
// and then painted from the buffer, while a visible one is redrawn and shown in one call.
void TK_FormViewComp::ShowComp(uint8_t AFlags, const std::string& ACaption, TN_UDCompVis* AComp,
                               const TN_RFCoordsState* APState, const TN_RFCoordsFlags* APCFlags) {
  SetCaption(ACaption);
  TN_Rast1Frame& F = RFrame->RFrame;
  if (PrepContext) {
    PrepContext->PrepareComp();
    PrepContext->BuildUserInfo(F.RFUserInfo);
  }
  const bool visible = isVisible();
  // A visible window already holding this component keeps its current view, and APState and
  // APCFlags are ignored unless K_vcfRebind is set.
  if (!visible || AComp != F.RVCTreeRoot || (AFlags & K_vcfRebind)) {
    // a window not shown yet is laid out first: the view is fitted to the
    // frame the user sees
    if (!visible) RFrame->TakeLaidOutSize();
    F.SetRVCTreeRoot(AComp);
    // Null pointers stand for default-constructed state and flags, so a rebind without them does
    // not keep the previous view.
    const TN_RFCoordsState State = APState ? *APState : TN_RFCoordsState{};
    const TN_RFCoordsFlags Flags = APCFlags ? *APCFlags : TN_RFCoordsFlags{};
    F.SetCoordsState(Flags, State);
  }
  // Showing the window brings an activation event, and FormActivate would prepare and redraw the
  // component a second time. The flag makes it skip one activation and is cleared there.
  SkipActivate = 1;
  if (!visible || (AFlags & K_vcfOnlyRedraw)) {
    F.RedrawBuf();
    if (!(AFlags & K_vcfOnlyRedraw)) {
      show();
      F.ShowBufOnScreen();
    }
  } else {
    F.RedrawAllAndShow();
  }
}

void TK_FormViewComp::FormActivate() {
  if (SkipActivate) {
    SkipActivate = 0;
    return;
  }
  // The activation callback runs first, so whatever it changes is in place before the component is
  // prepared and redrawn. A frame without a root is not redrawn but still becomes the current one.
  if (OnActivateProc) OnActivateProc(ActivateData);
  if (PrepContext) PrepContext->PrepareComp();
  TN_Rast1Frame& F = RFrame->RFrame;
  if (F.RVCTreeRoot) F.RedrawAllAndShow();
  F.SetAsCurFrame();
}

// Each of the two actions is offered only when its callback is set. This runs from showEvent, so
// the callbacks must be assigned before the window is shown.
void TK_FormViewComp::FormShow() {
  SkipComponentChange->setVisible(bool(CloseNotify));
  SaveComponentCopy->setVisible(bool(OnSaveCopyProc));
}

// The order matters: the owner is notified, the view is saved, and only then are the context and
// the frame's objects released. The second argument of CloseNotify is true here and false when the
// window is frozen but stays open.
void TK_FormViewComp::FormClose(TN_CloseAction& Action) {
  // The owner reads the view while the frame still holds it.
  if (CloseNotify) CloseNotify(this, true);
  // The view is taken while the frame still has its buffer: the state is
  // written to the ini by the framework's close, after the frame's objects
  // are freed.
  if (!StateFrozen && RFrame->RFrame.HasBuf()) RFrame->RFrame.GetCoordsState(SavedRFCState);
  PrepContext.reset();
  RFrame->RFrame.FreeRFrameObjects();
  TK_FormBase::FormClose(Action);
}

void TK_FormViewComp::CurStateToMemIni() {
  // Once the state is frozen nothing more is written, including what the base class would store,
  // so the values saved at the moment of freezing remain.
  if (StateFrozen) return;
  TK_FormBase::CurStateToMemIni();
  if (!N_CurMemIni || BFIniName.empty()) return;
  // During closing the buffer is already freed, so this is skipped and the view that FormClose put
  // in SavedRFCState is written instead.
  if (RFrame->RFrame.HasBuf()) RFrame->RFrame.GetCoordsState(SavedRFCState);
  N_SPLValueToMemIni(BFIniName, "RFCState", &SavedRFCState, RFCStateType);
}

void TK_FormViewComp::MemIniToCurState() {
  TK_FormBase::MemIniToCurState();
  if (!N_CurMemIni || BFIniName.empty()) return;
  // Only SavedRFCState is filled here; the frame itself is not touched.
  N_MemIniToSPLValue(BFIniName, "RFCState", &SavedRFCState, RFCStateType);
  K_PlaceFormBySibling(this, 16, 16);
}

void TK_FormViewComp::SkipComponentChangeExecute() {
  SkipComponentChange->setVisible(false);
  // The parameters are frozen before the owner is told, so the window no longer depends on what
  // the owner does with them afterwards.
  if (PrepContext) {
    PrepContext->FreezeParams();
    PrepContext->Frozen = true;
  }
  if (!CloseNotify) return;
  // This must come before StateFrozen is set, because CurStateToMemIni returns at once when
  // frozen.
  CurStateToMemIni();
  CloseNotify(this, false);
  StateFrozen = 1;
}

void TK_FormViewComp::SaveComponentCopyExecute() {
  if (!OnSaveCopyProc) return;
  // The copy's name is a fixed word followed by the caption in quotes: a window captioned Map
  // gives Рисунок "Map".
  OnSaveCopyProc(RFrame->RFrame.RVCTreeRoot, p3::FromQString(p3::RuQString("Рисунок")) + " \"" + Caption() + "\"", 0);
}

bool TK_FormViewComp::event(QEvent* E) {
  // FormActivate runs inside K_RunGuarded because it calls outside callbacks and drawing from
  // within Qt's event delivery, which exceptions must not pass through. The event still goes on to
  // the base class.
  if (E->type() == QEvent::WindowActivate) K_RunGuarded([this] { FormActivate(); });
  return TK_FormBase::event(E);
}

void TK_FormViewComp::showEvent(QShowEvent* E) {
  // The actions' visibility is settled before the base class handles the show event.
  FormShow();
  TK_FormBase::showEvent(E);
}
