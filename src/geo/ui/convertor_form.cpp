// The non-linear convertor window and its rectangle-dragging frame action.
// Node counts are checked on a temporary matrix before the component's
// matrix takes them, so a rejected count leaves the matrix and its nodes
// working; the window's state lives in the ini section "N_NLConvF".
#include "geo/ui/convertor_form.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/ini_values.h"
#include "base/text_scan.h"
#include "forms/ui/window_kit.h"
#include "geo/hooks.h"
#include "geom/envelopes.h"
#include "geom/text_forms.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"

// Lets the user drag an envelope, a source and a destination rectangle over a map and warps the
// map's layers accordingly. The frame action owns the three rectangles, changes them from mouse
// events and asks the window to show and redraw them; the window's controls decide which of them
// move together. The convert button turns the rectangles into a conversion, moves the matrix nodes
// by it and runs the layers through the matrix. The matrix belongs to the component, so its nodes
// outlast the window. One window exists at a time, held in the global pointer, and closing it
// detaches the action from the host before freeing it.
TN_NLConvForm* N_NLConvForm = nullptr;

namespace {

const char kSection[] = "N_NLConvF";
// The group and close action are registered with the host under these names and taken off again by
// the same names in FormClose.
const char kGroupName[] = "3RectsEdGroup";
const char kCloseActionName[] = "Close NLConvForm";
const char kRastCaption[] = "Non Linear Coords convertor";

// A pixel rectangle moved by (DX, DY) by hit flags: 16 alone shifts it,
// otherwise the flagged edges move (and the opposite ones the other way
// with a fixed centre).
TRect DragPixRect(TRect R, int32_t Flags, int32_t DX, int32_t DY, bool FixedCenter) {
  // A shift ignores FixedCenter, since moving the whole rectangle has to move its centre.
  if (Flags == 16) return N_ShiftIRect(R, DX, DY);
  // Bits 1, 2, 4 and 8 stand for top, right, bottom and left, and a corner sets two of them. With
  // a fixed centre, flag 2 and DX = 3 turn Left 10, Right 20 into 7 and 23.
  if (Flags & 1) {
    R.Top += DY;
    if (FixedCenter) R.Bottom -= DY;
  }
  if (Flags & 2) {
    R.Right += DX;
    if (FixedCenter) R.Left -= DX;
  }
  if (Flags & 4) {
    R.Bottom += DY;
    if (FixedCenter) R.Top -= DY;
  }
  if (Flags & 8) {
    R.Left += DX;
    if (FixedCenter) R.Right -= DX;
  }
  return R;
}

}  // namespace

int32_t N_EditColor(int32_t AColor) {
  if (const auto& edit = N_ColorDialogHooks().EditColor) return edit(AColor);
  // The colour is packed with red in the low byte: red 255, green 128, blue 0 is 255 + 128 * 256 =
  // 33023.
  const QColor c = QColorDialog::getColor(QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF));
  // A cancelled dialog gives an invalid colour, and the caller gets its old value back.
  if (!c.isValid()) return AColor;
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// ---- TN_Ed3RectsRFA ----

void TN_Ed3RectsRFA::SetActParams() { ActName = "Ed3Rects"; }

// Code 1 stores the start of a drag; code 2 looks for the rectangle under the cursor while the
// left button is up and drags it while the button is down. The choice made by the last move before
// the press therefore holds for the whole drag.
void TN_Ed3RectsRFA::Execute(const TN_RFrameEvent& AEvent) {
  TN_NLConvForm* F = ERForm;
  if (!F || !RFHost) return;
  const TN_AffCoefs4 u2p = RFHost->UserToPixCoefs();
  if (AEvent.Code == 1) {
    ERDownPoint = AEvent.CursorPix;
    // Every later move starts again from these pixel rectangles with the full offset from the
    // press, so rounding to pixels does not add up over a long drag.
    for (int32_t i = 0; i < 3; ++i) ERDownPixRects[i] = N_AffConvFRectToIRect(u2p, ERRects[i]);
    return;
  }
  if (AEvent.Code != 2) return;
  const int32_t mode = F->RectsToChange();
  if (!(AEvent.Shift & p3::ssLeft)) {
    for (int32_t i = 0; i < 3; ++i)
      ERHitFlags[i] = N_IPointNearRectEdges(N_AffConvFRectToIRect(u2p, ERRects[i]), AEvent.CursorPix, 2);
    // Outside the envelope nothing is chosen. Its edges win over the inner rectangles, and in mode
    // 3 it is chosen wherever the cursor is inside. Where source and destination overlap, mode 1
    // takes the destination and the other modes the source; inside the envelope but off both, the
    // envelope itself is taken.
    const int32_t E = ERHitFlags[0], S = ERHitFlags[1], D = ERHitFlags[2];
    const char* status = "Env Rect";
    if (E == 0) {
      ERCurRect = N_ERNone;
      status = "";
    } else if ((E & 15) || mode == 3) {
      ERCurRect = N_EREnv;
    } else if (D && mode == 1) {
      ERCurRect = N_ERDst, status = "Dst Rect";
    } else if (S) {
      ERCurRect = N_ERSrc, status = "Src Rect";
    } else if (D) {
      ERCurRect = N_ERDst, status = "Dst Rect";
    } else {
      ERCurRect = N_EREnv;
    }
    // The sign is tested first because no choice is a negative index, which must not reach
    // ERHitFlags.
    RFHost->SetCursorByHit(ERCurRect < 0 ? 0 : ERHitFlags[ERCurRect]);
    F->ShowStatus(status);
    return;
  }
  if (ERCurRect < 0) return;
  const int32_t DX = AEvent.CursorPix.X - ERDownPoint.X, DY = AEvent.CursorPix.Y - ERDownPoint.Y;
  // A press without movement leaves the rectangles as they are instead of passing them through
  // pixel rounding.
  if (DX == 0 && DY == 0) return;
  const TRect old = ERDownPixRects[ERCurRect];
  const TRect moved = DragPixRect(old, ERHitFlags[ERCurRect], DX, DY, F->cbFixedCenter->isChecked());
  const TN_AffCoefs4 p2u = RFHost->PixToUserCoefs();
  auto together = [&](std::initializer_list<int32_t> which) {
    // The change of the dragged rectangle, taken as one affine map, is applied to the other
    // rectangles too, so they keep their place and size relative to it. The map works in pixels,
    // hence the stored pixel rectangles as input and the conversion back to user coordinates at
    // the end.
    const TN_AffCoefs4 change = N_CalcAffCoefs4ByIRects(old, moved);
    for (int32_t i : which) ERRects[i] = N_AffConvFRectToFRect(p2u, N_AffConvIRectToFRect(change, ERDownPixRects[i]));
  };
  if (ERCurRect == N_EREnv && mode == 3)
    together({N_EREnv, N_ERSrc, N_ERDst});
  else if (ERCurRect != N_EREnv && mode == 2)
    together({N_ERSrc, N_ERDst});
  else
    ERRects[ERCurRect] = N_AffConvIRectToFRect(p2u, moved);

  // The envelope keeps a size; source and destination stay inside 99 % of it.
  TFRect& E = ERRects[N_EREnv];
  // The smallest size is a ten-thousandth of the largest coordinate: with Right = 5000 the width
  // is at least 0.5. This also catches an edge dragged past the opposite one, where the width is
  // negative.
  const float mx = std::max(std::abs(E.Right), std::abs(E.Left)) * 1e-4f;
  if (E.Right - E.Left < mx) E.Right = E.Left + mx;
  const float my = std::max(std::abs(E.Bottom), std::abs(E.Top)) * 1e-4f;
  if (E.Bottom - E.Top < my) E.Bottom = E.Top + my;
  // Worked out after the envelope has its final size. Both inner rectangles are shifted even when
  // only the envelope moved, because shrinking it can leave them outside.
  const TFRect inner = N_ZoomFRect(E, {0.5, 0.5}, 0.99);
  ERRects[N_ERSrc] = N_ShiftFRectInside(ERRects[N_ERSrc], inner);
  ERRects[N_ERDst] = N_ShiftFRectInside(ERRects[N_ERDst], inner);
  F->ShowParams();
  F->RedrawRectsAndMatr();
}

void TN_Ed3RectsRFA::Redraw() {
  TN_NLConvForm* F = ERForm;
  if (!F || !RFHost) return;
  // Check keeps a matrix without valid counts or nodes from being read here; the rectangles below
  // are drawn regardless.
  if (F->cbMatrIsVisible->isChecked() && F->NLMatrConv && F->NLMatrConv->Check(true) == 0) {
    const TN_MatrConvObj& m = *F->NLMatrConv;
    const TN_PenAttr pen =
        N_PenAttrFromText(p3::FromQString(F->edMatrAttr->text()), TN_NLConvForm::ColorOfEdit(F->edMatrColor));
    std::vector<TDPoint> line;
    for (int32_t i = 0; i < m.MNY; ++i) {
      line.clear();
      // Nodes lie row by row, MNX to a row: with MNX = 4, row 2 and column 1 is node 9. The index
      // is widened to 64 bits before multiplying.
      for (int32_t j = 0; j < m.MNX; ++j) line.push_back(N_FPToDP(m.MPNodes[int64_t(i) * m.MNX + j]));
      RFHost->DrawPolyline(line.data(), int32_t(line.size()), pen);
    }
    for (int32_t j = 0; j < m.MNX; ++j) {
      line.clear();
      for (int32_t i = 0; i < m.MNY; ++i) line.push_back(N_FPToDP(m.MPNodes[int64_t(i) * m.MNX + j]));
      RFHost->DrawPolyline(line.data(), int32_t(line.size()), pen);
    }
  }
  if (!F->cbHideRects->isChecked()) {
    // The order matches the indexes of ERRects, and later rectangles are painted over earlier ones
    // where they coincide.
    QLineEdit* attrs[3] = {F->edEnvRectAttr, F->edSrcRectAttr, F->edDstRectAttr};
    QLineEdit* colors[3] = {F->edEnvRectColor, F->edSrcRectColor, F->edDstRectColor};
    for (int32_t i = 0; i < 3; ++i)
      RFHost->DrawRect(ERRects[i], N_PenAttrFromText(p3::FromQString(attrs[i]->text()),
                                                     TN_NLConvForm::ColorOfEdit(colors[i])));
  }
}

// ---- TN_NLConvForm ----

QVBoxLayout* TN_NLConvForm::NewPage(const char* ACaption) {
  // Created without a parent, the page is taken over by the tab widget in addTab.
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  PageControl->addTab(w, p3::ToQString(ACaption));
  return l;
}

TN_NLConvForm::TN_NLConvForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_NLConvForm");
  SetCaption("Non Linear Convertor");
  auto* top = new QVBoxLayout(this);
  PageControl = new QTabWidget;
  PageControl->setObjectName("PageControl");
  top->addWidget(PageControl);
  StatusBar = new QLabel;
  StatusBar->setObjectName("StatusBar");
  StatusBar->setFrameShape(QFrame::StyledPanel);
  top->addWidget(StatusBar);
  // The order of these calls is the order of the tabs, and PageControlChange relies on Coords
  // being index 2. ConnectControls comes last because it uses controls from every page.
  BuildMainPage();
  BuildViewPage();
  BuildCoordsPage();
  BuildColorsPage();
  BuildPopupMenu();
  ConnectControls();
}

void TN_NLConvForm::BuildMainPage() {
  QVBoxLayout* main = NewPage("Main");
  rgRectsToChange = new QGroupBox(p3::ToQString(" Change Rects "));
  rgRectsToChange->setObjectName("rgRectsToChange");
  auto* rl = new QVBoxLayout(rgRectsToChange);
  // The position of an item is the mode number that RectsToChange returns and
  // TN_Ed3RectsRFA::Execute compares with 1, 2 and 3, so the items can't be reordered on their
  // own.
  const char* items[4] = {"Src, Dst", "Dst, Src", "Src+Dst", "All Rects"};
  for (int32_t i = 0; i < 4; ++i) {
    rgRectsItems[i] = new QRadioButton(p3::ToQString(items[i]));
    rl->addWidget(rgRectsItems[i]);
  }
  rgRectsItems[0]->setChecked(true);
  main->addWidget(rgRectsToChange);
  cbFixedCenter = new QCheckBox(p3::ToQString("Fixed Center"));
  cbFixedCenter->setObjectName("cbFixedCenter");
  main->addWidget(cbFixedCenter);
  auto* buttons = new QHBoxLayout;
  bnConvert = new QPushButton(p3::ToQString("DO!"));
  bnConvert->setObjectName("bnConvert");
  bnShowMenu = new QPushButton(p3::ToQString("..."));
  bnShowMenu->setObjectName("bnShowMenu");
  buttons->addWidget(bnConvert, 1);
  buttons->addWidget(bnShowMenu);
  main->addLayout(buttons);
  main->addStretch(1);
}

void TN_NLConvForm::BuildViewPage() {
  QVBoxLayout* view = NewPage("View");
  cbStayOnTop = new QCheckBox(p3::ToQString("Stay On Top"));
  cbMatrIsVisible = new QCheckBox(p3::ToQString("Matr Is Visible"));
  cbHideRects = new QCheckBox(p3::ToQString("Hide Rects"));
  cbStayOnTop->setObjectName("cbStayOnTop");
  cbMatrIsVisible->setObjectName("cbMatrIsVisible");
  cbHideRects->setObjectName("cbHideRects");
  view->addWidget(cbStayOnTop);
  view->addWidget(cbMatrIsVisible);
  view->addWidget(cbHideRects);
  view->addStretch(1);
}

void TN_NLConvForm::BuildCoordsPage() {
  QVBoxLayout* coords = NewPage("Coords");
  edNXNY = p3::AddLabelledEdit(coords, nullptr, "NX NY : ", "edNXNY");
  edEnvRect = p3::AddLabelledEdit(coords, nullptr, "Env : ", "edEnvRect");
  edSrcRect = p3::AddLabelledEdit(coords, nullptr, "Src : ", "edSrcRect");
  edDstRect = p3::AddLabelledEdit(coords, nullptr, "Dst : ", "edDstRect");
  // These fields only display the action's rectangles; ShowParams overwrites them after each
  // change.
  for (QLineEdit* e : {edEnvRect, edSrcRect, edDstRect}) e->setReadOnly(true);
  coords->addStretch(1);
}

void TN_NLConvForm::BuildColorsPage() {
  QVBoxLayout* colors = NewPage("Colors");
  auto attrRow = [&](const char* label, const char* attrName, const char* colorName, QLineEdit*& attr,
                     QLineEdit*& color) {
    attr = p3::AddLabelledEdit(colors, nullptr, p3::ToQString(label), attrName);
    color = new QLineEdit;
    color->setObjectName(colorName);
    color->setReadOnly(true);
    color->setMaximumWidth(40);
    // The colour field joins the row that AddLabelledEdit has just appended, found as the last
    // item of the page. The stretch must therefore be added after all rows.
    static_cast<QHBoxLayout*>(colors->itemAt(colors->count() - 1)->layout())->addWidget(color);
  };
  attrRow("Matr: ", "edMatrAttr", "edMatrColor", edMatrAttr, edMatrColor);
  attrRow("Env: ", "edEnvRectAttr", "edEnvRectColor", edEnvRectAttr, edEnvRectColor);
  attrRow("Src: ", "edSrcRectAttr", "edSrcRectColor", edSrcRectAttr, edSrcRectColor);
  attrRow("Dst: ", "edDstRectAttr", "edDstRectColor", edDstRectAttr, edDstRectColor);
  colors->addStretch(1);
}

// The actions and the popup menu of "...".
void TN_NLConvForm::BuildPopupMenu() {
  NLConvPopupMenu = new QMenu(this);
  aRectsCenterSrcDst = NLConvPopupMenu->addAction(p3::ToQString("Center Src, Dst Rects"));
  aRectsSameSrcDst = NLConvPopupMenu->addAction(p3::ToQString("Same Src, Dst Rects"));
  aRectsScaleDst = NLConvPopupMenu->addAction(p3::ToQString("Scale Dst by Src Rect"));
  connect(aRectsCenterSrcDst, &QAction::triggered, this, [this] { aRectsCenterSrcDstExecute(); });
  connect(aRectsSameSrcDst, &QAction::triggered, this, [this] { aRectsSameSrcDstExecute(); });
  connect(aRectsScaleDst, &QAction::triggered, this, [this] { aRectsScaleDstExecute(); });
}

// What the controls do, and their first state.
void TN_NLConvForm::ConnectControls() {
  connect(bnConvert, &QPushButton::clicked, this, [this] { bnConvertClick(); });
  connect(bnShowMenu, &QPushButton::clicked, this, [this] { bnShowMenuClick(); });
  // The clicked signal is sent for the user's clicks but not for setChecked, so setting the box
  // from code does not run cbStayOnTopClick.
  connect(cbStayOnTop, &QCheckBox::clicked, this, [this] { cbStayOnTopClick(); });
  connect(cbMatrIsVisible, &QCheckBox::clicked, this, [this] { RedrawRectsAndMatr(); });
  connect(cbHideRects, &QCheckBox::clicked, this, [this] { RedrawRectsAndMatr(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
  // The filter gives these fields their behaviour: Enter applies a text field, and a mouse press
  // on a colour field opens the colour choice.
  for (QLineEdit* e : {edNXNY, edMatrAttr, edEnvRectAttr, edSrcRectAttr, edDstRectAttr, edMatrColor, edEnvRectColor,
                       edSrcRectColor, edDstRectColor})
    e->installEventFilter(this);
  for (QLineEdit* e : {edMatrAttr, edEnvRectAttr, edSrcRectAttr, edDstRectAttr}) e->setText("1");
  for (QLineEdit* e : {edMatrColor, edEnvRectColor, edSrcRectColor, edDstRectColor}) SetEditColor(e, 0);
  cbStayOnTop->setChecked(true);
}

TN_NLConvForm::~TN_NLConvForm() {
  // The global is cleared only if it still points here, so destroying an older window can't drop a
  // newer one.
  if (N_NLConvForm == this) N_NLConvForm = nullptr;
}

int32_t TN_NLConvForm::RectsToChange() const {
  for (int32_t i = 0; i < 4; ++i)
    if (rgRectsItems[i]->isChecked()) return i;
  return 0;
}

// An index out of range is brought to the nearest mode: -1 becomes 0 and 7 becomes 3.
void TN_NLConvForm::SetRectsToChange(int32_t AIndex) { rgRectsItems[std::clamp(AIndex, 0, 3)]->setChecked(true); }

// The field's property holds the colour and its background merely shows it. A field without the
// property reads as 0, which is black.
int32_t TN_NLConvForm::ColorOfEdit(const QLineEdit* AEdit) { return AEdit->property("nlColor").toInt(); }

void TN_NLConvForm::SetEditColor(QLineEdit* AEdit, int32_t AColor) {
  AEdit->setProperty("nlColor", AColor);
  QPalette pal = AEdit->palette();
  pal.setColor(QPalette::Base, QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF));
  AEdit->setPalette(pal);
}

std::string TN_NLConvForm::StatusText() const { return p3::FromQString(StatusBar->text()); }

void TN_NLConvForm::ShowStatus(const std::string& AText) { StatusBar->setText(p3::ToQString(AText)); }

bool TN_NLConvForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  auto* ed = qobject_cast<QLineEdit*>(AWatched);
  if (ed && AEvent->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(AEvent);
    const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
    if (enter && ed == edNXNY) {
      // Shift and Ctrl are passed on because edNXNYKeyDown gives each its own meaning; other
      // modifiers are dropped.
      p3::TShiftState sh = 0;
      if (ke->modifiers() & Qt::ShiftModifier) sh |= p3::ssShift;
      if (ke->modifiers() & Qt::ControlModifier) sh |= p3::ssCtrl;
      edNXNYKeyDown(p3::VK_RETURN, sh);
      // Returning true ends the event here, so neither the field nor the window handles the key
      // again.
      return true;
    }
    if (enter && (ed == edMatrAttr || ed == edEnvRectAttr || ed == edSrcRectAttr || ed == edDstRectAttr)) {
      edRedrawOnKeyDown(p3::VK_RETURN);
      return true;
    }
  }
  if (ed && AEvent->type() == QEvent::MouseButtonPress &&
      (ed == edMatrColor || ed == edEnvRectColor || ed == edSrcRectColor || ed == edDstRectColor)) {
    EditColor(ed);
    return true;
  }
  return TN_BaseForm::eventFilter(AWatched, AEvent);
}

void TN_NLConvForm::ShowParams() {
  // Written in the form that edNXNYKeyDown scans, two numbers with spaces between. Counts typed
  // but not confirmed with Enter are replaced by the matrix's own.
  if (NLMatrConv) edNXNY->setText(p3::ToQString(p3::Format("  %d  %d", NLMatrConv->MNX, NLMatrConv->MNY)));
  if (!NLRFAction) return;
  edEnvRect->setText(p3::ToQString(N_FRectToStrPrec(NLRFAction->ERRects[N_EREnv], 1)));
  edSrcRect->setText(p3::ToQString(N_FRectToStrPrec(NLRFAction->ERRects[N_ERSrc], 1)));
  edDstRect->setText(p3::ToQString(N_FRectToStrPrec(NLRFAction->ERRects[N_ERDst], 1)));
}

void TN_NLConvForm::RedrawRectsAndMatr() {
  if (!NLHost || !NLRFAction) return;
  // Putting the saved picture back removes the outlines drawn before; without it, each step of a
  // drag would leave its rectangles behind. The map itself is not drawn again, unlike with
  // RedrawAllAndShow.
  NLHost->RestoreBufCopy();
  NLRFAction->Redraw();
  NLHost->ShowBufOnScreen();
}

// Needs the action and both conversion objects, which bnConvertClick checks for before the call.
// The nodes are moved from where they are now, not from a regular grid, so repeated conversions
// build on each other.
void TN_NLConvForm::UpdateMatrByRects() {
  const TFRect* r = NLRFAction->ERRects;
  NLRectsConv->Init(r[N_EREnv], r[N_ERSrc], r[N_ERDst]);
  NLMatrConv->ConvNodes(NLRectsConv->ConvFunc());
}

void TN_NLConvForm::ConvertLayers() {
  // The layers go through the matrix rather than the rectangles, so a change of the nodes shows up
  // in them only after this call.
  N_ConvUObjsCoords(NLSrcDir, NLDstDir, NLMapRoot, nullptr, NLZoomCoef, 0, NLMatrConv->ConvFunc());
}

void TN_NLConvForm::bnConvertClick() {
  if (!NLMatrConv || !NLRFAction) return;
  // A matrix without valid counts and nodes is never warped or applied.
  if (const int32_t code = NLMatrConv->Check(true)) {
    ShowStatus(p3::Format("MatrConv Error = %d", code));
    return;
  }
  // The nodes must move first, since the layers are converted through them.
  UpdateMatrByRects();
  ConvertLayers();
  if (NLHost) NLHost->RedrawAllAndShow();
}

// Enter rebuilds the matrix with the typed counts. Shift also takes the dragged envelope as the
// matrix's new one, and Ctrl leaves the new nodes regular; without Ctrl the previous warp is
// carried over to them.
void TN_NLConvForm::edNXNYKeyDown(int32_t AKey, p3::TShiftState AShift) {
  if (AKey != p3::VK_RETURN || !NLConvComp || !NLMatrConv) return;
  TN_NLConvActParams& par = NLConvComp->CurActParams();
  if ((AShift & p3::ssShift) && NLRFAction) {
    NLConvComp->StaticActParams().EnvRect = NLRFAction->ERRects[N_EREnv];
    par.EnvRect = NLRFAction->ERRects[N_EREnv];
  }
  // The old warp on a copy of the nodes, over the envelope they were made for.
  std::vector<TFPoint> oldNodes;
  TN_MatrConvObj oldWarp;
  const bool oldValid = NLMatrConv->Check(true) == 0;
  if (oldValid) {
    // The copy has to be made before the node array is resized below, because MPNodes points into
    // storage that the resize may change. oldWarp refers to oldNodes, which therefore has to live
    // until the last ConvNodes.
    oldNodes.assign(NLMatrConv->MPNodes, NLMatrConv->MPNodes + int64_t(NLMatrConv->MNX) * NLMatrConv->MNY);
    oldWarp.Init(NLMatrConv->MNX, NLMatrConv->MNY, NLMatrConv->MEnvRect, oldNodes.data());
  }
  par.NXNYText = p3::FromQString(edNXNY->text());
  // Scanning works on a copy and takes each number off its front, so the parameter keeps the whole
  // text and ny is read after nx.
  std::string s = par.NXNYText;
  const int32_t nx = N_ScanInteger(s), ny = N_ScanInteger(s);
  TN_MatrConvObj counts;
  // The trial Init gets no nodes and only judges the counts and the envelope; any code but 0 ends
  // the call before the node array is touched.
  if (const int32_t code = counts.Init(nx, ny, par.EnvRect, nullptr)) {
    ShowStatus(p3::Format("MatrConv Error = %d", code));
    return;
  }
  if (!par.Nodes) par.Nodes = K_RCreateByTypeName("TFPoint", 0);
  par.Nodes->ASetColsRows(nx, ny);
  // The element pointer is fetched only after the resize, which may have moved the elements.
  NLMatrConv->Init(nx, ny, par.EnvRect, static_cast<TFPoint*>(par.Nodes->FirstElemPtr()));
  NLMatrConv->SetRegularNodes();
  // The regular nodes are sent through the old warp, which keeps the shape at a new density: going
  // from 3 x 3 to 5 x 5, all 25 new nodes are placed by the warp of the old 9.
  if (!(AShift & p3::ssCtrl) && oldValid) NLMatrConv->ConvNodes(oldWarp.ConvFunc());
  ShowStatus("");
  ShowParams();
  ConvertLayers();
  if (NLHost) NLHost->RedrawAllAndShow();
}

void TN_NLConvForm::edRedrawOnKeyDown(int32_t AKey) {
  // Nothing has to be stored: Redraw reads the pen texts straight from the fields.
  if (AKey == p3::VK_RETURN && NLHost) NLHost->RedrawAllAndShow();
}

void TN_NLConvForm::aRectsCenterSrcDstExecute() {
  TFRect* r = NLRFAction->ERRects;
  const TDPoint c = N_FRectCenter(r[N_EREnv]);
  for (int32_t i : {N_ERSrc, N_ERDst}) {
    const TDPoint ci = N_FRectCenter(r[i]);
    // Only the position changes: with the envelope's centre at (50, 50) and a rectangle's at (30,
    // 40), it moves by (20, 10) and keeps its size.
    r[i] = N_ShiftFRect(r[i], c.X - ci.X, c.Y - ci.Y);
  }
  ShowParams();
  RedrawRectsAndMatr();
}

void TN_NLConvForm::aRectsSameSrcDstExecute() {
  TFRect* r = NLRFAction->ERRects;
  r[N_ERSrc] = N_ZoomFRect(r[N_EREnv], {0.5, 0.5}, 0.5);
  r[N_ERDst] = r[N_ERSrc];
  // Mode 2 makes later drags move both rectangles together, so they stay equal until the user
  // picks another mode.
  SetRectsToChange(2);
  ShowParams();
  RedrawRectsAndMatr();
}

void TN_NLConvForm::aRectsScaleDstExecute() {
  std::string answer;
  N_MemIniToString(kSection, "NLConvF_Scale", "100 100 100 100", answer);
  if (!p3::InputQuery("Scale coefs in %", "Left Top Right Bottom :", answer)) return;
  // The answer is stored before it is scanned, so the next query offers the same text again, even
  // if it could not be read.
  N_StringToMemIni(kSection, "NLConvF_Scale", answer);
  TFRect p;
  std::string s = answer;
  N_ScanFRect(s, p);
  // Text that does not scan leaves the destination as it was.
  if (p.Left == N_NotAFloat) return;
  TFRect* r = NLRFAction->ERRects;
  const TFRect S = r[N_ERSrc];
  const double w = double(S.Right) - S.Left, h = double(S.Bottom) - S.Top;
  // Each percentage scales the distance of one edge from the opposite edge of the source. With
  // Left 10 and Right 20, a left value of 150 gives 20 - 15 = 5 and a right value of 50 gives 10 +
  // 5 = 15; four times 100 reproduces the source.
  r[N_ERDst] = {float(S.Right - w * p.Left / 100), float(S.Bottom - h * p.Top / 100),
                float(S.Left + w * p.Right / 100), float(S.Top + h * p.Bottom / 100)};
  ShowParams();
  RedrawRectsAndMatr();
}

void TN_NLConvForm::bnShowMenuClick() {
  const QPoint c = QCursor::pos();
  // The menu opens 40 pixels left of the cursor but not left of 0: a cursor at x = 25 gives 0.
  NLConvPopupMenu->popup(QPoint(std::max(0, c.x() - 40), c.y()));
}

void TN_NLConvForm::EditColor(QLineEdit* ASender) {
  SetEditColor(ASender, N_EditColor(ColorOfEdit(ASender)));
  if (NLHost) NLHost->RedrawAllAndShow();
}

void TN_NLConvForm::cbStayOnTopClick() {
  // Visibility is read before the flag changes, because the change itself hides the window; a
  // window that was hidden stays hidden.
  const bool vis = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, cbStayOnTop->isChecked());
  if (vis) show();  // changing the flags hides the window
}

void TN_NLConvForm::PageControlChange() {
  if (PageControl->currentIndex() == 2) edNXNY->setFocus();
}

void TN_NLConvForm::CloseSelf() { close(); }

void TN_NLConvForm::FormClose(TN_CloseAction& Action) {
  if (N_NLConvForm == this) N_NLConvForm = nullptr;
  if (NLHost) {
    // The host holds a plain pointer to the action and a callback with a pointer to this window,
    // so both are taken off before the action is freed. Clearing NLHost then turns later redraw
    // requests into no-ops.
    NLHost->DisableCloseAction(kCloseActionName);
    NLHost->RemoveSearchGroup(kGroupName);
    NLHost = nullptr;
  }
  NLRFAction.reset();
  NLRectsConv.reset();
  TN_BaseForm::FormClose(Action);
}

void TN_NLConvForm::CurStateToMemIni() {
  TN_BaseForm::CurStateToMemIni();
  N_BoolToMemIni(kSection, "cbStayOnTop", cbStayOnTop->isChecked());
  const std::pair<const char*, QLineEdit*> attrs[] = {{"edMatrAttr", edMatrAttr},
                                                       {"edEnvRectAttr", edEnvRectAttr},
                                                       {"edSrcRectAttr", edSrcRectAttr},
                                                       {"edDstRectAttr", edDstRectAttr}};
  // The keys have to match those in MemIniToCurState; a key that differs would load its default
  // there.
  for (const auto& [key, ed] : attrs) N_StringToMemIni(kSection, key, p3::FromQString(ed->text()));
  const std::pair<const char*, QLineEdit*> colors[] = {{"edMatrColor", edMatrColor},
                                                        {"edEnvRectColor", edEnvRectColor},
                                                        {"edSrcRectColor", edSrcRectColor},
                                                        {"edDstRectColor", edDstRectColor}};
  for (const auto& [key, ed] : colors) N_HexToMemIni(kSection, key, ColorOfEdit(ed), 6);
}

void TN_NLConvForm::MemIniToCurState() {
  TN_BaseForm::MemIniToCurState();
  cbStayOnTop->setChecked(N_MemIniToBool(kSection, "cbStayOnTop", true));
  // Set directly because setChecked does not run the click handler. Unlike cbStayOnTopClick, this
  // does not show the window again.
  setWindowFlag(Qt::WindowStaysOnTopHint, cbStayOnTop->isChecked());
  const std::pair<const char*, QLineEdit*> attrs[] = {{"edMatrAttr", edMatrAttr},
                                                       {"edEnvRectAttr", edEnvRectAttr},
                                                       {"edSrcRectAttr", edSrcRectAttr},
                                                       {"edDstRectAttr", edDstRectAttr}};
  for (const auto& [key, ed] : attrs) {
    std::string v;
    N_MemIniToString(kSection, key, "1", v);
    ed->setText(p3::ToQString(v));
  }
  const std::pair<const char*, QLineEdit*> colors[] = {{"edMatrColor", edMatrColor},
                                                        {"edEnvRectColor", edEnvRectColor},
                                                        {"edSrcRectColor", edSrcRectColor},
                                                        {"edDstRectColor", edDstRectColor}};
  for (const auto& [key, ed] : colors) SetEditColor(ed, N_MemIniToHex(kSection, key, 0));
}

// ---- opening ----

TN_NLConvForm* N_GetNLConvForm(TN_BaseForm* AOwner, TN_NLConvCompIntf* AComp) {
  // An open window is returned as it is, still bound to the component it was opened for, whatever
  // AComp is now.
  if (N_NLConvForm) return N_NLConvForm;
  if (!AComp) return nullptr;
  TN_NLConvActParams& par = AComp->CurActParams();
  TN_RastFrameHost* host = N_ShowCompInRastWindow(par.DispComp, kRastCaption, AOwner);
  // The host is obtained before the window is created, so a failure here leaves nothing to undo.
  if (!host) return nullptr;

  auto* F = new TN_NLConvForm;
  TN_BaseForm::BaseFormInit(F, AOwner);
  F->NLOwnerForm = AOwner;
  F->NLHost = host;
  host->AddCloseAction(kCloseActionName, [F] { F->CloseSelf(); });

  F->NLRFAction = std::make_unique<TN_Ed3RectsRFA>();
  TN_Ed3RectsRFA& a = *F->NLRFAction;
  a.SetActParams();
  // The action gets its window and host before it is registered, since Execute and Redraw do
  // nothing while either is null.
  a.ERForm = F;
  a.RFHost = host;
  host->AddSearchGroup(kGroupName, &a);
  a.ERRects[N_EREnv] = N_ZoomFRect(host->CompUserRect(), {0.2, 0.2}, 0.5);
  // Source and destination are centred in the envelope at 80 and 60 percent of its size, so both
  // start within the 99 percent that Execute keeps them in.
  a.ERRects[N_ERSrc] = N_ZoomFRect(a.ERRects[N_EREnv], {0.5, 0.5}, 0.8);
  a.ERRects[N_ERDst] = N_ZoomFRect(a.ERRects[N_EREnv], {0.5, 0.5}, 0.6);

  F->NLConvComp = AComp;
  F->NLSrcDir = par.SrcDir;
  F->NLDstDir = par.DstDir;
  F->NLMapRoot = par.MapRoot;
  // Scanning consumes its text, so a copy is used and the component's parameter stays whole; only
  // the first number is taken.
  std::string coefs = par.CoefsText;
  F->NLZoomCoef = float(N_ScanDouble(coefs));
  // This points at the component's own matrix, not at a copy, so the component has to outlive the
  // window's use of it.
  F->NLMatrConv = &AComp->MatrConv();
  F->NLRectsConv = std::make_unique<TN_RectsConvObj>();
  N_NLConvForm = F;

  // A matrix that already has valid nodes is applied at once, so the map opens with the warp from
  // earlier work; a new one waits until counts are entered.
  if (F->NLMatrConv->Check(true) == 0) F->ConvertLayers();
  F->ShowParams();
  // This sets aside the picture that RedrawRectsAndMatr puts back before each drawing of the
  // rectangles.
  host->CopyBufAside();
  host->RedrawAllAndShow();
  F->show();
  return F;
}
