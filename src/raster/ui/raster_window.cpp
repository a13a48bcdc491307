// The raster windows and their routines.
#include "raster/ui/raster_window.h"
#include "raster/ui/portrait_hint_action.h"

#include <QKeyEvent>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "comp/component_vis.h"
#include "comp/gui/picture_components.h"
#include "comp/picture_records.h"
#include "draw/map_editor_state.h"
#include "forms/ui/layout_kit.h"
#include "forms/ui/tree_icons.h"
#include "forms/ui/window_kit.h"
#include "geo/hooks.h"
#include "geo/ui/convertor_form.h"
#include "platform/exceptions.h"
#include "platform/ui/messages_qt.h"
#include "raster/conversion_actions.h"
#include "raster/frame_host.h"
#include "raster/ui/export_window.h"
#include "raster/ui/frame_options_window.h"
#include "raster/hooks.h"
#include "raster/ui/cartogram_view.h"
#include "raster/ui/vertex_menu.h"
#include "raster/ui/portrait_editor.h"

// Hosts a raster frame widget in a window with a tool bar and a status bar, and connects such
// windows to the program's hooks. N_ShowCompInRastVCTForm takes a kept window or creates one and
// hands the component to ShowComp, which makes it the frame's root, draws the buffer and shows the
// window; N_ViewRasterFile sends a picture file's component the same way into a given window.
// Status text from the frame comes back through StatusText to the status bar. N_InstallRasterUi
// sets the hooks through which other code opens these windows.
TN_RastVCTForm::TN_RastVCTForm() {
  setObjectName("RasterForm");
  p3::Column{ToolBar1 = p3::NewToolBar(this, "ToolBar1", 24), p3::Grow(RFrame = new TN_Rast1FrameWidget(this)),
             StatusBar = p3::NewStatusBar(this, "StatusBar", false)}
      .Margins(0)
      .Spacing(0)
      .AttachTo(this);
  TN_Rast1FrameWidget* F = RFrame;
  struct Button {
    QAction* action;
    const char* hint;  // nullptr keeps the action's
    int image;         // -1 keeps the action's
    bool check;
  };
  const Button group1[] = {{F->aShowOptionsForm, nullptr, -1, false}};
  const Button group2[] = {{F->aInitFrame, "(Old) View Full Image and Adjust Form Size", -1, false},
                           {F->aRedrawFrame, nullptr, -1, false}};
  const Button group3[] = {{F->aShowCompBorders, nullptr, -1, true}};
  const Button group4[] = {{F->aFitInWindow, "Fit in Window", -1, false},
                           {F->aFitInCompSize, "Set Resolution (+Shift - Scr or Prn, +Ctrl FullBufSize)", 213, false},
                           {F->aCopyToClipboard, "Copy Raster To Clipboard", -1, false},
                           {F->aZoomIn, nullptr, 210, false},
                           {F->aZoomOut, nullptr, 211, false}};
  auto add = [&](const Button* B, size_t N) {
    for (size_t i = 0; i < N; ++i) {
      QAction* a = B[i].action;
      if (B[i].hint) a->setToolTip(QString::fromLatin1(B[i].hint));
      if (B[i].image >= 0) {
        const QPixmap pic = N_ButtonPicture(B[i].image);
        if (!pic.isNull()) a->setIcon(QIcon(pic));
      }
      a->setCheckable(B[i].check);
      ToolBar1->addAction(a);
    }
    ToolBar1->addSeparator();
  };
  add(group1, 1);
  add(group2, 2);
  add(group3, 1);
  add(group4, 5);
  // three debugging buttons that do nothing, with pictures of their own
  int debugImage = 231;
  for (const char* n : {"tbDebug1", "tbDebug2", "tbDebug3"}) {
    QAction* a = p3::NewAction(ToolBar1, n, n);
    const QPixmap pic = N_ButtonPicture(debugImage++);
    if (!pic.isNull()) a->setIcon(QIcon(pic));
    ToolBar1->addAction(a);
  }
  StatusText.OnChange = [this](const std::string& S) { StatusBar->showMessage(p3::ToQString(S)); };
  RFrame->installEventFilter(this);
  RFrame->PaintBox->installEventFilter(this);
  resize(420, 380);
}

bool TN_RastVCTForm::event(QEvent* E) {
  // Activating the window makes its frame the current one before the base class handles the event.
  if (E->type() == QEvent::WindowActivate) RFrame->RFrame.SetAsCurFrame();
  return TN_BaseForm::event(E);
}

bool TN_RastVCTForm::eventFilter(QObject* O, QEvent* E) {
  // While OnChildKey is set it takes over the keyboard: returning true stops the key press from
  // reaching the frame or its paint box. Without a handler, keys go their normal way.
  if (OnChildKey && E->type() == QEvent::KeyPress) {
    const int32_t vk = TN_Rast1FrameWidget::VirtualKeyOf(static_cast<QKeyEvent*>(E)->key());
    // A key for which VirtualKeyOf gives 0 is passed on with its Qt key code instead.
    K_RunGuarded([&] { OnChildKey(vk ? vk : static_cast<QKeyEvent*>(E)->key()); });
    return true;
  }
  return TN_BaseForm::eventFilter(O, E);
}

void TN_RastVCTForm::ShowComp(TN_UDCompVis* AComp) {
  TN_Rast1Frame& F = RFrame->RFrame;
  // a window not shown yet is laid out first: the view is fitted to the
  // frame the user sees
  if (!isVisible()) RFrame->TakeLaidOutSize();
  F.SetRVCTreeRootAndSize(AComp, 0, 0);
  // A visible window only needs a redraw. For a hidden one the buffer is drawn first, so the
  // picture is ready when the window appears.
  if (isVisible()) {
    F.RedrawAllAndShow();
    return;
  }
  F.RedrawBuf();
  // In modal mode ShowModal returns only after the window has closed, and its result is left in
  // the global object for the caller to read.
  if (N_MEGlobObj && N_MEGlobObj->ModalForms) {
    N_MEGlobObj->ModalResult = ShowModal();
  } else {
    show();
    F.ShowBufOnScreen();
  }
}

void TN_RastVCTForm::FormClose(TN_CloseAction& Action) {
  // The close actions run while the frame's objects still exist; freeing the objects first would
  // leave the actions a frame already taken apart.
  N_RunRFrameCloseActions(RFrame->RFrame);
  RFrame->RFrame.FreeRFrameObjects();
  TN_BaseForm::FormClose(Action);
}

TN_RastVCTForm* N_CreateRastVCTForm(TN_BaseForm* AOwner) {
  auto* W = new TN_RastVCTForm;
  TN_BaseForm::BaseFormInit(W, AOwner);
  W->RFrame->setFocus();
  W->RFrame->RFrame.OwnerForm = W;
  // The frame keeps a pointer to a member of the window, and the OnChange handler set in the
  // constructor passes each new text to the visible status bar.
  W->RFrame->RFrame.StatusBar = &W->StatusText;
  return W;
}

TN_RastVCTForm* N_GetRastVCTFormInVar(TN_RastVCTForm** AVar, TN_BaseForm* AOwner) {
  P3_ASSERT(AVar, "APRForm=nil!");
  // A filled variable means its window is reused, and AOwner is then ignored.
  if (*AVar) return *AVar;
  *AVar = N_CreateRastVCTForm(AOwner);
  // The variable's address is registered with the window, so the variable must not move or go away
  // while the window exists.
  TN_BaseForm::AddClearVarAction(*AVar, AVar, nullptr, "_RastVCTForm");
  return *AVar;
}

TN_RastVCTForm* N_ShowCompInRastVCTForm(TN_UDBase* AComp, TN_RastVCTForm** AVar, TN_BaseForm* AOwner,
                                        const std::string& ACaption) {
  auto* C = dynamic_cast<TN_UDCompVis*>(AComp);
  // A component that is not a visual one is refused before any window is created.
  if (!C) return nullptr;
  TN_RastVCTForm* W;
  if (AVar) {
    W = N_GetRastVCTFormInVar(AVar, AOwner);
  } else {
    W = N_CreateRastVCTForm(AOwner);
    // A window not kept in a variable is shifted on creation, from 100, 80 to 116, 96 for example;
    // a kept window stays where it is.
    W->SetLeftTop(W->Left() + 16, W->Top() + 16);
  }
  W->SetCaption(ACaption.empty() ? C->ObjName.str() : ACaption);
  W->ShowComp(C);
  return W;
}

bool N_ViewRasterFile(TN_RastVCTForm* AForm, const std::string& AFileName) {
  if (!AForm) return false;
  TN_UDPicture* P = N_CreateUDPicture(N_pskFile, 0, AFileName, -1);
  if (!P) return false;
  const TPoint size = P->GetPixSize();
  // An empty picture is refused before the form is touched, so the form goes on showing what it
  // had.
  if (size.X <= 0 || size.Y <= 0) {
    TN_UDBase::ReleaseRef(P);  // nobody holds it yet
    return false;
  }
  // Shown as a root, the picture gives its size in pixels.
  if (TN_CompCoords* C = P->GetStaticCompVis()) {
    C->CCSize = TFPoint{float(size.X), float(size.Y)};
    C->CCSizeUnitX = C->CCSizeUnitY = 6;
  }
  // The picture has to be the frame's root before the initial view is set, since that view is
  // taken from the root's size.
  AForm->ShowComp(P);
  // Mode 2: the frame takes the picture's pixel size, at zoom 1.
  AForm->RFrame->RFrame.aInitFrameExecute(2);
  return true;
}

namespace {
// The convertor window's rectangles action as a class of the table.
class TN_Ed3RectsClassRFA : public TN_RFAIntfAdapter {
public:
  TN_Ed3RectsClassRFA() {
    auto* A = new TN_Ed3RectsRFA;
    // SetActParams fills in the inner action's name, so it must run before the name is copied. The
    // adapter then owns the action.
    A->SetActParams();
    ActName = A->ActName;
    Owned.reset(A);
  }
};
}  // namespace

// Only step 2 fills slots 63 and 75 of the class table; a call with another step changes nothing.
void N_RegRasterUiRFAClasses(int Step) {
  if (Step == 2) N_RFAClassRefs[63] = N_RFAClassRefOf<TN_Ed3RectsClassRFA>();
  // The correlation portrait's hint action, class 75.
  if (Step == 2) K_RegCorPictRFAClass();
}

void N_InstallRasterUi() {
  // Each hook set is read whole, changed in one member and written back. Starting from an empty
  // set would drop the hooks that other modules have already installed.
  TN_RastWindowHooks h = N_RastWindowHooks();
  h.ShowCompInRastWindow = [](TN_UDBase* AComp, const std::string& ACaption, TN_BaseForm* AOwner) -> TN_RastFrameHost* {
    TN_RastVCTForm* W = N_ShowCompInRastVCTForm(AComp, nullptr, AOwner, ACaption);
    // The hook's caller gets the frame's host, not the window, and null when the component is not
    // a visual one.
    return W ? N_RFrameHost(W->RFrame->RFrame) : nullptr;
  };
  N_SetRastWindowHooks(h);
  N_InstallExportUi();
  // "Options  ..." of every frame: its options window.
  N_InstallRFrameOptionsUi();
  TN_SysActionHooks sys = N_SysActionHooks();
  sys.FillScreenRect = [](const TRect& ARect, int32_t AColor) { N_FlashScreenRect(ARect, AColor, 500); };
  N_SetSysActionHooks(sys);
  // The action procedures' non-linear convertor: the convertor window of a
  // conversion component.
  TN_ActionWindowHooks a = N_ActionWindowHooks();
  a.ShowNLConvForm = [](TN_UDBase* AComp, TN_BaseForm* AOwner) {
    // The component itself is tried first, then the convertor found through an action component;
    // if neither yields an interface, no window opens.
    TN_NLConvCompIntf* Intf = dynamic_cast<TN_NLConvCompIntf*>(AComp);
    if (!Intf) Intf = N_ActNLConvComp(AComp);  // an action component's parameters
    if (Intf) N_GetNLConvForm(AOwner, Intf);
  };
  N_SetActionWindowHooks(a);
  // The cartogram editor's map view.
  K_InstallCartogramView();
  // The vector editing actions' context menu and item-codes dialog.
  N_InstallVectEditUi();
  // The correlation portrait's editor (modeless, by the portrait's class).
  K_InstallCorPictEditor();
}

// Returns at once, and the window closes later from a timer, so it needs a running event loop. The
// window deletes itself on closing, so the returned pointer must not be used after AMilliseconds
// have passed.
QWidget* N_FlashScreenRect(const TRect& ARect, int32_t AColor, int32_t AMilliseconds) {
  // No drawing straight on the screen here: a frameless window of the
  // colour covers the rectangle (both corners included) for a moment.
  auto* W = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::ToolTip);
  W->setObjectName("FlashScreenRect");
  W->setAttribute(Qt::WA_DeleteOnClose);
  W->setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette P = W->palette();
  // The lowest byte of AColor is red and the third is blue: 0x0000FF gives red, 0xFF0000 gives
  // blue.
  P.setColor(QPalette::Window, QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF));
  W->setPalette(P);
  W->setAutoFillBackground(true);
  // A rectangle from Left 10 to Right 19 gives a window 10 pixels wide.
  W->setGeometry(ARect.Left, ARect.Top, ARect.Right - ARect.Left + 1, ARect.Bottom - ARect.Top + 1);
  W->show();
  // Passing the window as the timer's context cancels the call if the window is destroyed earlier.
  QTimer::singleShot(AMilliseconds, W, &QWidget::close);
  return W;
}
